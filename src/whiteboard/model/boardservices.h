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

#include <functional>

class QFont;
class QRect;

namespace ZB {

class ITextEditor;
class Text;

// One shared pointer as the window keeps it (its table maps pointer ids to these).
struct WbPointerRecord
{
    QPointF position;        // in slide coordinates
    QString name{QLatin1String("")}; // drawn beside the pointer when names are shown
    int id = 0;              // the participant's pointer id (one byte on the wire)
    int workbookId = 0;      // where the pointer is (16 bits each on the wire)
    int slideId = 0;
    QPointF lastSentPosition; // the position last relayed to the others
    bool sent = false;        // lastSentPosition is valid
    bool fromPresenter = false;

    static WbPointerRecord make(int id, const QPointF &position, const QString &name, int workbookId, int slideId)
    {
        WbPointerRecord record;
        record.id = id;
        record.position = position;
        record.name = name;
        record.workbookId = workbookId;
        record.slideId = slideId;
        return record;
    }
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

    // ---- What the interactive ordinary slide (ZB::Document) asks of the window. ----
    // The pointer state: the presenter locked the pointers, the window runs without a session,
    // guests may show pointers, the presenter paused sharing.
    virtual bool arePointersLocked() const = 0;
    virtual bool isStandAlone() const = 0;
    virtual bool areGuestPointersAllowed() const = 0;
    virtual bool isPresentationPaused() const = 0;
    // A workbook file is being opened (also while the window is being built).
    virtual bool isLoadingDocument() const = 0;
    // The local pointer's name and id, from the account information.
    virtual QString pointerName() const = 0;
    virtual quint8 pointerId() const = 0;
    // Sets the pointer-mode button and the current slide's mode (0 follow, 1 click, 2 off).
    virtual void setPointerMode(int mode) = 0;
    // Pointer mode 1, the pointer action unchecked and turned off.
    virtual void leavePointerMode() = 0;
    // Removes the other participants' pointers (all of them with true) / as presenter, tells
    // the others to do so.
    virtual void clearPointers(bool all) = 0;
    virtual void sendClearPointers(bool all) = 0;
    // Adapts the colour, pen, opacity and width controls to a tool / the fill controls to a style.
    virtual void applyToolSettings(int tool) = 0;
    virtual void applyFillStyle(int style) = 0;
    // Switches the window to the select tool.
    virtual void selectShape(bool on) = 0;
    virtual void setFontControlsEnabled(bool enabled) = 0;
    // While suppressed, the window's line-width control changes nothing.
    virtual void setLineWidthSuppressed(bool suppressed) = 0;
    // Adds the step to the line-width control (which keeps it within 1 to 100).
    virtual void stepLineWidth(int step) = 0;
    // Number 1 to 9 takes the colour of column number - 1 of the grid row; 0 is the picker's own.
    virtual void pickPrimaryColor(int number, int row) = 0;
    virtual void pickSecondaryColor(int number, int row) = 0;
    // Labels the first row's colour cells with digits (true) or the second row's (false).
    virtual void showColorShortcuts(bool firstRow) = 0;
    // The screen-capture selector / the "Add Image" dialog; pictures come back through
    // Document::addImage.
    virtual void captureScreen() = 0;
    virtual void addImage() = 0;
    // Writes a pointer message through the session transport when it exists and is connected;
    // otherwise nothing. Not held back by a pause.
    virtual void sendPointer(quint16 workbookId, quint16 slideId, quint8 pointerId, bool flag,
                             const QVariantMap &map) = 0;
    // A text editor dialog parented on the window, which owns it and outlives its slides.
    virtual ITextEditor *createTextEditor() = 0;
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

    // ---- What the interactive ordinary slide (ZB::Document) asks of the workbook. ----
    // Sets the modified mark (and the window title with it).
    virtual void setModified(bool modified) = 0;
};

// ---- The text editor dialog in which a Document's texts are typed. ----
class ITextEditor
{
public:
    virtual ~ITextEditor() = default;

    // Called with 1 when the user accepts and 0 when the user rejects, while the dialog is still
    // visible; the dialog hides itself afterwards. An empty handler detaches the slide.
    virtual void setFinishedHandler(std::function<void(int)> handler) = 0;
    // Loads the HTML; selectAll selects everything, else the cursor goes to the end. For a new
    // text the font and alignment apply to the whole content. Then the dialog shows with the
    // focus in its text field.
    virtual void setContent(const QString &text, bool selectAll, const QFont &font,
                            int alignment) = 0;
    virtual void setNewItem(bool isNew) = 0;
    virtual bool isNewItem() const = 0;
    virtual void setTextItem(Text *text) = 0;
    virtual Text *textItem() const = 0;
    virtual bool isModified() const = 0;
    virtual QString plainText() const = 0;
    virtual QString html() const = 0;
    virtual double textWidth() const = 0;
    // Global screen geometry of the dialog.
    virtual void setGeometry(const QRect &geometry) = 0;
    virtual bool isVisible() const = 0;
    virtual void hide() = 0;
};

} // namespace ZB
