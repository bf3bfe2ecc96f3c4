#pragma once

// What a slide needs of the whiteboard window and of its workbook. Both live in higher layers
// (the window and the workbooks are built on top of the document model), so the slide reaches
// them only through these interfaces; the window and the workbook implement them.
//
// Threads: the GUI thread only.

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>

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
