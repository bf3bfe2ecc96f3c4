/*
 * FakeWindow answers a slide's questions from public fields that a test sets, and records its
 * requests as text in calls or as structs in sent and pointerMessages. It also creates and owns
 * the text editors a slide asks for; the test then plays the user through type(), accept() and
 * reject(), which run the handler installed on the editor. FakeWorkbook serves image bytes from a
 * map the test fills and counts modification reports. Slide and DiagramSlide are the smallest
 * concrete scenes of their kinds, and pngBytes makes picture data for the cache.
 */
#pragma once

// Stand-ins for the whiteboard window and a workbook, recording what a slide asks of them, and
// slides of both kinds for items to enter.

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/graphicsscene.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace wbtest {

// ---- The text editor dialog as the interactive slide sees it. ----
class FakeTextEditor : public ZB::ITextEditor
{
public:
    void setFinishedHandler(std::function<void(int)> handler) override { finished = std::move(handler); }
    // Stands for opening the dialog: it stores the arguments for inspection, clears the modified
    // flag and shows the editor. html() returns the given text at once, while plainText() changes
    // only through type().
    void setContent(const QString &text, bool selectAll, const QFont &font, int alignment) override
    {
        content = text;
        selectedAll = selectAll;
        contentFont = font;
        contentAlignment = alignment;
        edited = text;
        modified = false;
        visible = true;
        ++opened;
    }
    void setNewItem(bool isNew) override { newItem = isNew; }
    bool isNewItem() const override { return newItem; }
    void setTextItem(ZB::Text *text) override { item = text; }
    ZB::Text *textItem() const override { return item; }
    bool isModified() const override { return modified; }
    QString plainText() const override { return editedPlain; }
    QString html() const override { return edited; }
    double textWidth() const override { return width; }
    void setGeometry(const QRect &rect) override { geometry = rect; }
    bool isVisible() const override { return visible; }
    void hide() override { visible = false; }

    // The user types: the editor now holds this text (plain and as HTML).
    void type(const QString &plain)
    {
        editedPlain = plain;
        // The text is escaped before it is wrapped in a paragraph, so characters such as an
        // ampersand stay text and don't turn into markup. Empty input gives an empty string and
        // not an empty paragraph.
        edited = plain.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(plain.toHtmlEscaped());
        modified = true;
    }
    // The dialog's own OK / Cancel: the handler runs while visible, then the dialog hides.
    void accept() { close(1); }
    void reject() { close(0); }
    // The result is 1 for accept() and 0 for reject(). The handler stays installed afterwards, so
    // a reused editor calls it again on the next close.
    void close(int result)
    {
        // Calling an empty std::function throws, so closing an editor without a handler must skip
        // the call.
        if (finished)
            finished(result);
        // Cleared after the handler returns, so isVisible() is still true inside it unless the
        // handler hides the editor itself.
        visible = false;
    }

    std::function<void(int)> finished;
    QString content, edited, editedPlain;
    bool selectedAll = false;
    QFont contentFont;
    int contentAlignment = -1;
    bool modified = false;
    bool newItem = false;
    ZB::Text *item = nullptr;
    // The width textWidth() reports. setGeometry() only stores its rectangle and leaves this
    // alone, so a test that needs another width sets it here.
    double width = 200;
    QRect geometry;
    bool visible = false;
    // Counts setContent() calls, which tells reopening the same editor apart from creating a new
    // one.
    int opened = 0;
};

class FakeWindow : public ZB::IWhiteboardWindow
{
public:
    QSize defaultCanvasSize() const override { return canvas; }
    void setDefaultCanvasSize(const QSize &size) override { canvas = size; }
    bool isPresenter() const override { return presenter; }
    bool isPointerModeOn() const override { return pointerMode; }
    QList<ZB::WbPointerRecord> pointers() const override { return pointerList; }
    bool pointerNamesShown() const override { return namesShown; }

    int zoomCount() const override { return int(zoomEntries.size()); }
    // An index outside the list gives an invalid QVariant, because value() falls back to a default
    // pair.
    QVariant zoomData(int index) const override { return zoomEntries.value(index).second; }
    QString zoomCurrentText() const override { return zoomEntries.value(zoomCurrent).first; }
    // The list must not be empty. zoomCurrent isn't adjusted: with three entries and index 2
    // current, removing the last makes zoomCurrentText() return an empty string.
    void zoomRemoveLast() override { zoomEntries.removeLast(); }
    void zoomAppend(const QString &text, const QVariant &data) override
    {
        zoomEntries.append({text, data});
    }
    void zoomSetCurrent(int index) override
    {
        // An index outside the list is ignored and the earlier choice stays; with three entries
        // only 0 to 2 are accepted.
        if (index >= 0 && index < zoomCount())
            zoomCurrent = index;
    }

    void moveSlideTab(int workbookId, int slideId, int position) override
    {
        calls << QStringLiteral("move %1 %2 %3").arg(workbookId).arg(slideId).arg(position);
    }
    void renameSlide(int workbookId, int slideId, const QString &name) override
    {
        calls << QStringLiteral("rename %1 %2 %3").arg(workbookId).arg(slideId).arg(name);
    }

    // Filled by brace initialisation in sendCommand, so the field order here must match the
    // argument order there.
    struct SentCommand
    {
        int workbookId;
        int slideId;
        int itemId;
        int undoIndex;
        QVariantMap map;
    };
    void sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override
    {
        sent.append({workbookId, slideId, itemId, undoIndex, map});
    }
    // Records only the picture's size and stores nothing. For a FakeWorkbook to return bytes for
    // the key, the test must put them into its cache under that key.
    int cacheImage(int workbookId, int slideId, const QPixmap &picture) override
    {
        calls << QStringLiteral("cacheImage %1 %2 %3x%4")
                     .arg(workbookId)
                     .arg(slideId)
                     .arg(picture.width())
                     .arg(picture.height());
        return nextImageKey;
    }
    int cacheImageFile(int workbookId, int slideId, const QString &fileName) override
    {
        calls << QStringLiteral("cacheImageFile %1 %2 %3").arg(workbookId).arg(slideId).arg(fileName);
        return nextImageKey;
    }

    QList<SentCommand> sent;
    // The key returned by both cacheImage and cacheImageFile. It doesn't advance by itself: set to
    // 4, two calls in a row both return 4.
    int nextImageKey = -1;
    QSize canvas{800, 600};
    bool presenter = false;
    bool pointerMode = false;
    bool namesShown = false;
    QList<ZB::WbPointerRecord> pointerList;
    QList<QPair<QString, QVariant>> zoomEntries;
    int zoomCurrent = 0;
    QStringList calls;

    // ---- What the interactive ordinary slide asks of the window. ----
    struct PointerMessage
    {
        quint16 workbookId;
        quint16 slideId;
        quint8 pointerId;
        bool flag;
        QVariantMap map;
    };
    bool arePointersLocked() const override { return pointersLocked; }
    bool isStandAlone() const override { return standAlone; }
    bool areGuestPointersAllowed() const override { return guestPointers; }
    bool isPresentationPaused() const override { return paused; }
    bool isLoadingDocument() const override { return loading; }
    QString pointerName() const override { return myPointerName; }
    quint8 pointerId() const override { return myPointerId; }
    void setPointerMode(int mode) override { calls << QStringLiteral("pointerMode %1").arg(mode); }
    void leavePointerMode() override { calls << QStringLiteral("leavePointerMode"); }
    // The flag is written as a digit, so clearing with all set gives "clearPointers 1" and without
    // it "clearPointers 0".
    void clearPointers(bool all) override { calls << QStringLiteral("clearPointers %1").arg(all); }
    void sendClearPointers(bool all) override { calls << QStringLiteral("sendClearPointers %1").arg(all); }
    void applyToolSettings(int tool) override { calls << QStringLiteral("toolSettings %1").arg(tool); }
    void applyFillStyle(int style) override { calls << QStringLiteral("fillStyle %1").arg(style); }
    void selectShape(bool on) override { calls << QStringLiteral("selectShape %1").arg(on); }
    // Kept as state and not as a line in calls, so a test sees only the last value set.
    void setFontControlsEnabled(bool enabled) override { fontControls = enabled; }
    void setLineWidthSuppressed(bool suppressed) override { lineWidthSuppressed = suppressed; }
    void stepLineWidth(int step) override { calls << QStringLiteral("stepLineWidth %1").arg(step); }
    void pickPrimaryColor(int number, int row) override
    {
        calls << QStringLiteral("primary %1 %2").arg(number).arg(row);
    }
    void pickSecondaryColor(int number, int row) override
    {
        calls << QStringLiteral("secondary %1 %2").arg(number).arg(row);
    }
    void showColorShortcuts(bool firstRow) override
    {
        calls << QStringLiteral("shortcuts %1").arg(firstRow);
    }
    void captureScreen() override { calls << QStringLiteral("captureScreen"); }
    void addImage() override { calls << QStringLiteral("addImage"); }
    void sendPointer(quint16 workbookId, quint16 slideId, quint8 pointerId, bool flag,
                     const QVariantMap &map) override
    {
        pointerMessages.append({workbookId, slideId, pointerId, flag, map});
    }
    // The window keeps ownership and the caller gets a plain pointer. Earlier editors stay alive
    // until the window is destroyed, and growth of the vector moves only the owning pointers, so
    // pointers already handed out remain valid.
    ZB::ITextEditor *createTextEditor() override
    {
        editors.push_back(std::make_unique<FakeTextEditor>());
        return editors.back().get();
    }
    // The most recently created editor, or null while none has been requested.
    FakeTextEditor *editor() const { return editors.empty() ? nullptr : editors.back().get(); }
    // The calls whose text starts with the prefix, in order.
    QStringList callsStarting(const QString &prefix) const
    {
        // Command names can share a beginning: "cacheImage" also finds "cacheImageFile" lines,
        // while "cacheImage " with a trailing space doesn't.
        QStringList found;
        for (const QString &call : calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }

    bool pointersLocked = false;
    bool standAlone = false;
    bool guestPointers = true;
    bool paused = false;
    bool loading = false;
    QString myPointerName = QStringLiteral("Ann");
    quint8 myPointerId = 5;
    bool fontControls = true;
    // Starts as true, so finding it false proves that setLineWidthSuppressed(false) was called.
    bool lineWidthSuppressed = true;
    QList<PointerMessage> pointerMessages;
    // A std::vector because unique_ptr can't be copied, which QList requires of its elements.
    std::vector<std::unique_ptr<FakeTextEditor>> editors;
};

class FakeWorkbook : public ZB::IWorkbook
{
public:
    int id() const override { return workbookId; }
    bool isEditingDisabled() const override { return editingDisabled; }
    // A key that isn't in the cache gives an empty byte array.
    QByteArray imageBytes(int key) const override { return cache.value(key); }

    int workbookId = 3;
    bool editingDisabled = false;
    QMap<int, QByteArray> cache;

    // ---- What the interactive ordinary slide asks of the workbook. ----
    void setModified(bool on) override
    {
        modified = on;
        // Counts each call, including repeats and calls with false, so a test can tell an
        // untouched workbook from one reported again with the same value.
        ++modifiedCalls;
    }
    bool modified = false;
    int modifiedCalls = 0;
};

// An ordinary slide until the interactive document exists.
class Slide : public ZB::GraphicsScene
{
public:
    // Both pointers default to null; pass a FakeWindow and a FakeWorkbook when the test needs to
    // see what the slide asks of them.
    Slide(ZB::IWhiteboardWindow *board = nullptr, ZB::IWorkbook *workbook = nullptr,
          const QRectF &rect = QRectF(0, 0, 800, 600))
        : GraphicsScene(board, workbook, 7, rect)
    {
    }
    int slideType() const override { return OrdinarySlide; }
};

class DiagramSlide : public ZB::GraphicsScene
{
public:
    // Always built without a window or workbook, so nothing this slide asks for can be recorded.
    DiagramSlide() : GraphicsScene(nullptr, nullptr, 8, QRectF(0, 0, 800, 600)) {}
    int slideType() const override { return ProcessDiagramSlide; }
};

// A picture of one colour as PNG bytes, for image items and the workbook's image cache.
inline QByteArray pngBytes(int w, int h, const QColor &colour = Qt::red)
{
    // The format has an alpha channel and PNG is lossless, so a translucent colour survives the
    // round trip. A zero width or height makes a null image, whose save fails and leaves the
    // result empty.
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill is what makes the content predictable.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace wbtest
