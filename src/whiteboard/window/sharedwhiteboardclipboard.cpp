// Cut, copy and paste of whiteboard items, pictures from files and the clipboard, the slide's
// background picture and saving a slide as a picture.
//
// Copied items travel as "WBCOPY": framed command messages with all four ids -1, one per item,
// and nothing else, as every reader of that format expects.
// A copied picture item names its picture by its key in the image cache of the workbook it came
// from, which means nothing in another workbook or another program; so the pictures the items
// name travel beside them as image messages in a format of this program's own, and a paste
// stores them in the target workbook's cache (an identical picture keeps the entry it has) and
// points the items at them. They are not among the "WBCOPY" messages: a reader that applies an
// image message there stores it over the target workbook's own picture of that number.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/htmlbounds.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/item.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/model/text.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include "foundation/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QTextDocument>
#include <QUrl>

#include <set>

namespace ZB {

namespace {

// copy() writes this format and paste() and clipboardDataChanged() look for it under the same
// name, so changing the string in one place only would break the exchange.
const QString kCopyFormat = QStringLiteral("WBCOPY");
// Left off the clipboard when none of the copied items has picture bytes in the cache, so a reader
// has to accept that it is absent.
const QString kCopyPicturesFormat = QStringLiteral("application/x-telarix-wbcopy-pictures");

// Replays "WBCOPY" into a slide: pictures go into the target workbook's cache first, and the
// items that name them are pointed at the entries they got there.
class PasteReader : public IZB_WhiteboardNetworkCallback
{
public:
    // The messages on the clipboard carry ids of -1, so the target comes from here: m_apply is
    // bound to the given workbook and slide. One reader has to serve both the picture replay and
    // the item replay, because the first fills m_keys and the second uses it.
    PasteReader(IWbBoard *board, int workbookId, int slideId)
        : m_board(board), m_apply(board, false, workbookId, slideId), m_workbookId(workbookId)
    {
    }
    // Stores one picture that came along and notes under which key. If the source workbook kept it
    // as 3 and addImage() returns 8 here, m_keys[3] becomes 8 and an item with "ck" 3 is later
    // changed to 8.
    void OnImage(short, short imageId, const QString &format, const QByteArray &bytes) override
    {
        // The workbook is looked up by id for each picture instead of being held as a pointer. If
        // it cannot be found, or the message has no bytes, no key is noted and the items naming
        // that picture get -1.
        Workbook *workbook = m_board->findWorkbook(m_workbookId);
        if (!workbook || bytes.isEmpty())
            return;
        // A negative result counts as not stored and is kept out of m_keys, so that OnCommand()
        // handles it like a picture that was not sent at all.
        const int key = workbook->imageCache().addImage(-1, bytes, format);
        if (key >= 0)
            m_keys[imageId] = key;
    }
    void OnCommand(short workbookId, short slideId, int itemId, int undoIndex,
                   const QVariantMap &map) override
    {
        // The map arrives as a const reference, so the key is changed in a copy. Maps without "ck"
        // pass through with their contents unchanged.
        QVariantMap copy = map;
        const QString keyName = QStringLiteral("ck");
        if (copy.contains(keyName)) {
            const int from = copy.value(keyName).toInt();
            // A picture that did not come along is not taken from whatever this workbook
            // keeps under the same number.
            copy.insert(keyName, m_keys.contains(from) ? m_keys.value(from) : -1);
        }
        m_apply.OnCommand(workbookId, slideId, itemId, undoIndex, copy);
    }
    // These overrides do nothing, so pasted data can add pictures and apply item commands, but
    // other kinds of message in it have no effect on the slide or the session.
    void OnCallState(WbCallState) override {}
    void OnHello(const QVariantMap &) override {}
    void OnPointer(short, short, signed char, bool, const QVariantMap &) override {}
    void OnCurrentSlide(short, short, bool) override {}
    void OnRemove(short, short) override {}
    void OnUndoIndex(short, short, int, bool) override {}
    void OnInfo(short, short, const QVariantMap &) override {}
    void OnMap(const QVariantMap &) override {}
    void OnImageReference(short, short, short, bool) override {}
    void OnBatch(short, short, bool) override {}

private:
    IWbBoard *m_board;
    WhiteboardNetworkCallback m_apply;
    int m_workbookId;
    // From the picture key in the source workbook to the key in the target workbook. It lives as
    // long as the reader, that is for one paste.
    QMap<int, int> m_keys;
};

// A free function has no tr() of its own, so the texts go through SharedWhiteBoard::tr() and are
// looked up in that class's translation context.
void cannotPaste(QWidget *parent)
{
    ShowMessageBox(QMessageBox::Warning, SharedWhiteBoard::tr("Cannot Paste"),
                   SharedWhiteBoard::tr("Cannot paste the information from the clipboard."), parent,
                   QMessageBox::Ok);
}

// Gives a null pixmap for a remote address, a folder, a missing file and a file that cannot be
// read as a picture. Callers need to test isNull() and nothing else.
QPixmap localPicture(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile())
        return {};
    QPixmap picture;
    picture.load(path);
    return picture;
}

} // namespace

// Returns a separate list, so callers can push commands that change the scene or its selection
// while they walk through it. The list is empty when there is no scene, and graphics items for
// which toItem() gives null are left out.
QList<Item *> SharedWhiteBoard::selectedShapes() const
{
    QList<Item *> shapes;
    GraphicsScene *scene = currentScene();
    if (!scene)
        return shapes;
    for (QGraphicsItem *graphics : scene->selectedItems()) {
        if (Item *item = scene->toItem(graphics))
            shapes << item;
    }
    return shapes;
}

// QUndoStack::push() takes ownership of the command and runs its redo() at once, so this call is
// what carries out the change. There is no null test: callers must make sure that a slide is open
// first.
void SharedWhiteBoard::pushOnCurrent(QUndoCommand *command)
{
    currentScene()->undoStack()->push(command);
}

// Puts the selection on the clipboard twice: as whiteboard messages that keep all the items, and
// as ordinary picture, HTML and plain text for other programs. The ordinary formats hold one value
// each, so with two pictures and a text selected they carry the picture visited last and the text,
// while "WBCOPY" carries all three.
void SharedWhiteBoard::copy()
{
    Document *document = currentDocument();
    if (!viewAcceptsInput(document))
        return;
    WbSave2Array array(this);
    WbSave2Array pictures(this);
    QImage image;
    QString html, plain;
    // Starts the offset afresh for the new copy: the first paste() after it moves the offset to
    // (10, 10), the second to (20, 20).
    m_pasteOffset = QPointF(0, 0);
    Workbook *workbook = findWorkbook(document->workbookId());
    std::set<int> picturesWritten;
    for (Item *item : selectedShapes()) {
        QVariantMap map = item->toMap();
        map.insert(QStringLiteral("commandId"), 1);
        if (auto *picture = dynamic_cast<Image *>(item)) {
            const int key = picture->cacheKey();
            // insert().second is true only the first time a key is seen. Two items that show
            // picture 7 therefore send its bytes once, and both find it on paste through the same
            // key.
            if (workbook && key >= 0 && picturesWritten.insert(key).second) {
                const WbImageEntry entry = workbook->imageCache().entry(key);
                // The image message carries the key of the source cache, the same number by which
                // PasteReader matches it to the items' "ck" values.
                if (!entry.bytes.isEmpty())
                    pictures.SendImage(-1, key, entry.format, entry.bytes);
            }
            image = picture->pixmap().toImage();
        }
        if (auto *text = dynamic_cast<Text *>(item)) {
            html = text->toHtml();
            plain = text->toPlainText();
        }
        array.SendCommand(-1, -1, -1, -1, map);
    }
    auto *data = new QMimeData;
    data->setData(kCopyFormat, array.Data());
    if (!pictures.IsEmpty())
        data->setData(kCopyPicturesFormat, pictures.Data());
    data->setImageData(image);
    data->setHtml(html);
    data->setText(plain);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// The copy has to come first, since it reads the selection that the loop then removes. The undo
// index is read again for every command, so each one carries the position the stack has just
// before its own push.
void SharedWhiteBoard::cut()
{
    Document *document = currentDocument();
    if (!viewAcceptsInput(document))
        return;
    copy();
    for (Item *item : selectedShapes())
        pushOnCurrent(new RemoveShapeCommand(document, item, true, document->undoStack()->index()));
}

// Tries the formats from the richest to the plainest: "WBCOPY", file addresses, picture, HTML,
// plain text. The order matters because copy() also offers a picture and text beside "WBCOPY";
// testing those first would reduce a copy of several items to one of them.
void SharedWhiteBoard::paste()
{
    Document *document = currentDocument();
    if (!viewAcceptsInput(document))
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        cannotPaste(this);
        return;
    }
    const QByteArray copied = data->data(kCopyFormat);
    m_pasteOffset += QPointF(10.0, 10.0);
    if (!copied.isEmpty()) {
        Workbook *workbook = m_workbookBar->currentWorkbook();
        if (!workbook)
            return;
        PasteReader reader(this, workbook->workbookId(), document->slideId());
        // The pictures first, so the items find them (a copy made by an older version carries
        // them among the "WBCOPY" messages, in front of their items, which works the same).
        WbSave2Array pictures(this, data->data(kCopyPicturesFormat));
        // The reader must be connected before Replay(), which delivers the stored messages to it.
        // Without the pictures format data() returns an empty array, so there is nothing to
        // deliver.
        pictures.ConnectToServer(&reader);
        pictures.Replay();
        WbSave2Array array(this, copied);
        array.ConnectToServer(&reader);
        array.Replay();
        // The pictures the pasted items brought along follow their commands to the session.
        workbook->imageCache().sendSlideImages(this, document->slideId());
        return;
    }
    if (data->hasUrls()) {
        // One readable picture among the addresses is enough for success; the others are skipped
        // without a message. The warning appears only if none could be loaded.
        bool added = false;
        for (const QUrl &url : data->urls()) {
            const QPixmap picture = localPicture(url);
            if (!picture.isNull()) {
                document->addImage(picture, true, QString(), QPointF(0, 0));
                added = true;
            }
        }
        if (!added)
            cannotPaste(this);
        return;
    }
    if (!data->hasImage()) {
        if (!data->hasHtml() && !data->hasText()) {
            cannotPaste(this);
            return;
        }
        const QString html = data->hasHtml() ? data->html() : data->text();
        // Used for measuring only. A QTextDocument without a text width breaks lines just where
        // the text itself does, so its size gives the natural width.
        QTextDocument measure;
        if (data->hasHtml())
            measure.setHtml(boundedHtml(html));
        else
            measure.setPlainText(html);
        Text *text = document->createText(html, 1.0);
        // Text wider than the slide is wrapped at the slide's width. On a slide 800 wide, text
        // measuring 1200 is set to 800, while text measuring 300 keeps its natural width.
        if (measure.size().width() > document->sceneRect().width())
            text->setTextWidth(document->sceneRect().width());
        pushOnCurrent(new AddShapeCommand(document, text, true, document->undoStack()->index()));
        return;
    }
    const QPixmap picture = QPixmap::fromImage(qvariant_cast<QImage>(data->imageData()));
    if (picture.isNull()) {
        cannotPaste(this);
        return;
    }
    document->addImage(picture, true, QString(), QPointF(0, 0));
}

// paste() works on whichever slide is current when it runs, so the new one has to be made before
// it.
void SharedWhiteBoard::pasteIntoNew()
{
    newDocument();
    paste();
}

// Tests for the same formats as paste(), and a format added there has to be added here too.
// Enabled means that a format is present, not that it can be read: the address of a text file
// enables the action, and paste() then shows its warning.
void SharedWhiteBoard::clipboardDataChanged()
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const bool usable = data
                        && (!data->data(kCopyFormat).isEmpty() || data->hasUrls()
                            || data->hasImage() || data->hasHtml() || data->hasText());
    m_ui->actionPaste->setEnabled(usable);
}

// ---- Pictures and background ----

QPixmap SharedWhiteBoard::askPicture(const QString &caption, QString *fileName)
{
    *fileName = askOpenFile(caption, m_picturesDir.path(),
                            tr("Images (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.svg *.mng)"));
    QPixmap picture;
    // A cancelled dialog and an unreadable file both give a null pixmap; the empty file name tells
    // the first from the second.
    if (fileName->isEmpty())
        return picture;
    // Remembered before loading, so the next dialog opens in this folder even if the file turns
    // out to be no picture. saveCurrentSlideAsImage() shares the same folder.
    m_picturesDir = QFileInfo(*fileName).absoluteDir();
    picture.load(*fileName);
    return picture;
}

void SharedWhiteBoard::addImage()
{
    Document *document = currentDocument();
    if (!document)
        return;
    // Done before the dialog opens, so the selection is gone even if the user cancels.
    document->clearSelection();
    QString fileName;
    const QPixmap picture = askPicture(tr("Add Image"), &fileName);
    if (picture.isNull())
        return;
    document->addImage(picture, true, fileName, QPointF(0, 0));
    document->setItemHandles();
    selectShape(true);
}

// Hides the window so that it does not cover what is to be captured, then shows the capture
// widget. screenCaptureWidgetClosing() is the other half and brings the window back.
void SharedWhiteBoard::captureScreen()
{
    Document *document = currentDocument();
    // Alt held alone at the last key press keeps the window on screen.
    if (!document || !document->optionFlag())
        hide();
    m_screenCaptureWidget->show();
    // The flag counts for one capture; left set, it would keep the window on screen the next time
    // as well.
    if (document)
        document->clearOptionFlag();
}

// Each way out calls show(), because captureScreen() may have hidden the window. A null pixmap
// means there is nothing to add, and the clipboard then keeps its contents.
void SharedWhiteBoard::screenCaptureWidgetClosing()
{
    Document *document = currentDocument();
    if (!document) {
        show();
        return;
    }
    const QPixmap picture = m_screenCaptureWidget->capturedPixmap();
    if (!picture.isNull()) {
        document->clearSelection();
        document->addImage(picture, true, QString(), QPointF(0, 0));
        // The capture replaces what was on the clipboard and is offered as a picture alone, so a
        // following paste() takes its picture branch.
        auto *data = new QMimeData;
        data->setImageData(picture.toImage());
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    show();
    if (Workbook *workbook = findWorkbook(document->workbookId()))
        workbook->setModified(true);
}

void SharedWhiteBoard::backgroundFromFile()
{
    Document *document = currentDocument();
    if (!document)
        return;
    QString fileName;
    const QPixmap picture = askPicture(tr("New Background Image"), &fileName);
    if (picture.isNull())
        return;
    document->changeBackgroundImage(picture, fileName);
    updateActions();
}

// Takes the first address only, and does not fall back to picture data when addresses are present.
// A copied picture item works here too, without reading "WBCOPY", because copy() also offers its
// pixels as ordinary picture data.
void SharedWhiteBoard::backgroundFromClipboard()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    bool done = false;
    if (data && data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        const QPixmap picture = urls.isEmpty() ? QPixmap() : localPicture(urls.first());
        if (!picture.isNull()) {
            document->changeBackgroundImage(picture, QString());
            done = true;
        }
    } else if (data && data->hasImage()) {
        const QPixmap picture = QPixmap::fromImage(qvariant_cast<QImage>(data->imageData()));
        if (!picture.isNull()) {
            document->changeBackgroundImage(picture, QString());
            done = true;
        }
    }
    if (done)
        updateActions();
    else
        ShowMessageBox(QMessageBox::Warning, tr("Cannot Paste"),
                       tr("There is no image on the clipboard to paste into the background."),
                       this, QMessageBox::Ok);
}

// Acts only when exactly one item is selected and it is a picture. The command receives the
// picture's cache key, not its pixels, so the background refers to the entry the workbook already
// has.
void SharedWhiteBoard::changeBackground()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const QList<QGraphicsItem *> selected = document->selectedItems();
    auto *picture = selected.size() == 1 ? dynamic_cast<Image *>(document->toItem(selected.first()))
                                         : nullptr;
    if (picture)
        pushOnCurrent(new SetBackgroundImageCommand(document, picture->cacheKey(), true,
                                                    document->undoStack()->index()));
}

void SharedWhiteBoard::backgroundStyleChanged()
{
    Document *document = currentDocument();
    if (!document)
        return;
    // sender() is set only while a signal is being delivered to this slot. Called directly, or
    // from an action not named below, the function falls through to style 4.
    const QObject *from = sender();
    int style = 4;
    if (from == m_ui->actionBackgroundScaled)
        style = 3;
    else if (from == m_ui->actionBackgroundStretched)
        style = 0;
    else if (from == m_ui->actionBackgroundCentered)
        style = 2;
    else if (from == m_ui->actionBackgroundTiled)
        style = 1;
    // Choosing the style already in use must not leave an undo step that changes nothing.
    if (style == document->backgroundStyle())
        return;
    pushOnCurrent(new SetBackgroundImageStyleCommand(document, style, true,
                                                     document->undoStack()->index()));
}

void SharedWhiteBoard::clearBackGroundImage()
{
    // This window's copy only: no command, nothing sent.
    if (Document *document = currentDocument())
        document->setBackgroundImage(-1);
    updateActions();
}

void SharedWhiteBoard::setImageOriginalSize()
{
    Document *document = currentDocument();
    if (!document)
        return;
    for (Item *item : selectedShapes()) {
        auto *picture = dynamic_cast<Image *>(item);
        if (!picture)
            continue;
        // The new rectangle starts at (0, 0) and takes the pixmap's size: a 640 by 480 picture
        // gets (0, 0, 640, 480). A null pixmap measures 0 by 0 and is skipped, which keeps the
        // item from collapsing to nothing.
        const QRectF original(QPointF(0, 0), QSizeF(picture->pixmap().size()));
        if (original.width() > 0 && original.height() > 0)
            pushOnCurrent(new SetShapeRectCommand(document, item, item->rect(), original, true,
                                                  document->undoStack()->index()));
    }
}

void SharedWhiteBoard::saveCurrentSlideAsImage()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const QString fileName = askSaveFile(tr("Add Image"), m_picturesDir.path(),
                                         tr("*.png;;*.jpg;;*.jpeg;;*.bmp"));
    if (fileName.isEmpty())
        return;
    // Comes after the cancel test, so cancelling keeps the selection, and before the rendering, so
    // the slide is drawn with nothing selected.
    document->clearSelection();
    m_picturesDir = QFileInfo(fileName).absoluteDir();
    const QPixmap picture = document->renderToPixmap();
    // The text after the last dot selects the file format: "slide.v2.png" gives "png". save()
    // returns false for a format Qt cannot write, which leads to the message below.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString format = dot < 0 ? fileName : fileName.mid(dot + 1);
    if (!picture.save(fileName, format.toLatin1().constData()))
        ShowMessageBox(QMessageBox::Warning, tr("Error Saving Image"),
                       tr("There was an error saving the slide as in the selected format."),
                       this, QMessageBox::Ok);
    document->update();
}

} // namespace ZB
