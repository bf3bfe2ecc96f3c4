#pragma once

// What a slide needs of the whiteboard window and of its workbook. Both live in higher layers
// (the window and the workbooks are built on top of the document model), so the slide reaches
// them only through these interfaces; the window and the workbook implement them.
//
// Threads: the GUI thread only.

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ZB {

// One shared pointer as the window keeps it.
struct WbPointerRecord
{
    QPointF position;
    QString name;
};

class IWhiteboardWindow
{
public:
    virtual ~IWhiteboardWindow() = default;

    // The default canvas size (setting wb_DefaultCanvasSize).
    virtual QSize defaultCanvasSize() const = 0;
    virtual void setDefaultCanvasSize(const QSize &size) = 0;
    // Whether this participant presents.
    virtual bool isPresenter() const = 0;
    // Whether the pointer tool is active (views let clicks through on read-only slides).
    virtual bool isPointerModeOn() const = 0;
    // The shared pointers to draw, and whether names are drawn next to them.
    virtual QList<WbPointerRecord> pointers() const = 0;
    virtual bool pointerNamesShown() const = 0;

    // The zoom list: entries carry a percentage as data and end with the fit entries.
    virtual int zoomCount() const = 0;
    virtual QVariant zoomData(int index) const = 0;
    virtual QString zoomCurrentText() const = 0;
    virtual void zoomRemoveLast() = 0;
    virtual void zoomAppend(const QString &text, const QVariant &data) = 0;
    // Ignored when index is negative or not below zoomCount().
    virtual void zoomSetCurrent(int index) = 0;

    // Moves the tab of a slide's view to a position / renames a slide (non-empty names only).
    virtual void moveSlideTab(int workbookId, int slideId, int position) = 0;
    virtual void renameSlide(int workbookId, int slideId, const QString &name) = 0;

    // Publishes one command message of a slide (the only way a command leaves the slide). The
    // window finds the slide itself; a message it cannot deliver is dropped without a word.
    virtual void sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                             const QVariantMap &map) = 0;
    // Stores a picture in the workbook's image cache as PNG (an identical entry is reused) and
    // answers its key; -1 without such a workbook.
    virtual int cacheImage(int workbookId, int slideId, const QPixmap &picture) = 0;
    // The same for an image file, whose bytes and format are stored as read.
    virtual int cacheImageFile(int workbookId, int slideId, const QString &fileName) = 0;
};

// A medium whiteboard messages are written to: the session transport, a workbook file, a byte
// array. Each call writes one message and answers whether it was written.
class IWbMessageWriter
{
public:
    virtual ~IWbMessageWriter() = default;

    // A command message (message type 1).
    virtual bool SendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                             const QVariantMap &map) = 0;
    // An undo-index message (message type 4).
    virtual bool SendUndoIndex(int workbookId, int slideId, int index, bool flag) = 0;
    // An image-reference message (message type 8).
    virtual bool SendImageReference(int workbookId, int slideId, int imageKey, bool add) = 0;
};

class IWorkbook
{
public:
    virtual ~IWorkbook() = default;

    virtual int id() const = 0;
    // True when the workbook was made with editing disabled; its slides are read-only.
    virtual bool isEditingDisabled() const = 0;
    // The picture bytes of an image-cache entry; empty when there is none.
    virtual QByteArray imageBytes(int key) const = 0;
};

} // namespace ZB
