// Keyboard, drag and drop and picture insertion of the ordinary slide.

#include "whiteboard/model/document.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/htmlbounds.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QUndoStack>
#include <QUrl>

#include <cmath>

namespace ZB {

namespace {

// Scan codes of the digit row as a PC keyboard reports them: 2 to 10 for '1' to '9', 11 for '0'.
// X servers report XKB key codes, which are those codes plus 8; other platforms report the PC
// codes themselves.
int pcScanCode(const QKeyEvent *event)
{
    // Zero, which Qt reports when an event has no native code, ends up outside both digit ranges
    // in keyPressEvent().
    const int native = int(event->nativeScanCode());
#ifdef Q_OS_LINUX
    // The '1' key arrives as 10 and becomes 2. Anything below 8 cannot be a shifted PC code and
    // counts as no key.
    return native >= 8 ? native - 8 : 0;
#else
    return native;
#endif
}

int digitOf(int key)
{
    // Works because Qt numbers Key_0 to Key_9 consecutively; -1 tells the caller that the key is
    // no digit.
    return key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
}

} // namespace

// The key groups are tried in turn and a claimed key returns, so the base class sees just what
// falls through to the last branch. Nudges and width changes are applied live here, but their undo
// commands are pushed by keyReleaseEvent().
void Document::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Exact comparison: Alt combined with another modifier does not set the flag. The release of
    // any key clears it.
    if (mods == Qt::AltModifier)
        m_optionFlag = true;
    IWhiteboardWindow *window = board();
    const int key = event->key();

    if (key == Qt::Key_Escape) {
        m_escape = true;
        // Escape undoes one thing at a time: a preview on the slide is taken off first, and only
        // without one does it reach the selection. removeItem() hands the preview back to its
        // smart pointer, so it can be shown again.
        if (m_polygonPreview->scene() == this) {
            removeItem(m_polygonPreview.get());
            m_polygonPreview->setClosed(false);
            // The preview object outlives its removal, so the old corners are emptied in both
            // places.
            m_freehandPoints.clear();
            m_polygonPreview->setPolygon(QPolygonF());
        } else if (m_arrowPreview->scene() == this) {
            removeItem(m_arrowPreview.get());
        } else if (m_ellipsePreview->scene() == this) {
            removeItem(m_ellipsePreview.get());
        } else if (m_strokePreview->scene() == this) {
            removeItem(m_strokePreview.get());
        } else {
            if (window)
                window->selectShape(true);
            clearSelection();
        }
        return;
    }

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // This test must precede the plain Key_Enter one, which would otherwise claim Shift with
        // keypad Enter and close the polygon. Shift leaves it open and no modifier closes it;
        // Return with other modifiers does nothing.
        if (mods == (Qt::ShiftModifier | Qt::KeypadModifier))
            m_polygonPreview->setClosed(false);
        else if (key == Qt::Key_Enter)
            m_polygonPreview->setClosed(true);
        else if (mods == Qt::ShiftModifier)
            m_polygonPreview->setClosed(false);
        else if (mods == Qt::NoModifier)
            m_polygonPreview->setClosed(true);
        else
            return;
        finishFreehandPolygon();
        return;
    }

    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        const QList<QGraphicsItem *> chosen = selectedItems();
        if (chosen.isEmpty())
            return;
        // Scene y grows downwards, hence -1 for Up. Shift makes the step 5 units.
        QPointF offset(key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0,
                       key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0);
        if (mods == Qt::ShiftModifier)
            offset *= 5;
        // Start positions are saved once per run. Holding Right for ten events from x = 100 keeps
        // 100 as the saved value while the item reaches 110, and the release records a single
        // move.
        if (!m_nudging) {
            for (QGraphicsItem *graphics : chosen)
                if (Item *item = toItem(graphics))
                    item->setSavedPos(item->pos());
            m_nudging = true;
        }
        // Moved through the QGraphicsItem pointer on purpose: DocumentItem::setPos() would
        // overwrite the saved start position with each step.
        for (QGraphicsItem *graphics : chosen)
            if (toItem(graphics))
                graphics->setPos(graphics->pos() + offset);
        setItemHandles();
        return;
    }

    // Equal and Underscore share keys with plus and minus on common layouts, so Shift with the
    // minus key arrives as Underscore and gives -5.
    if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus
        || key == Qt::Key_Underscore) {
        int step = (key == Qt::Key_Plus || key == Qt::Key_Equal) ? 1 : -1;
        if (mods == Qt::ShiftModifier || mods == (Qt::ShiftModifier | Qt::KeypadModifier))
            step *= 5;
        // The current pen limits the step. At width 98 a step of 5 is cut to 2; at width 3 a step
        // of -5 becomes 0 rather than stopping at 1.
        const int w = currentPen().width();
        if (w + step < 1)
            step = 0;
        else if (w + step > 100)
            step = 100 - w;
        const QList<QGraphicsItem *> chosen = selectedItems();
        if (w + step >= 1 && w + step <= 100 && !chosen.isEmpty()) {
            for (QGraphicsItem *graphics : chosen) {
                Item *item = toItem(graphics);
                if (!item)
                    continue;
                QPen pen = item->pen();
                // The saved-position slot holds a width during this run, taken on the real press
                // and not on repeats. Width 2 held for four plus events ends at 6 with 2 still
                // saved, which keyReleaseEvent() reads back as an integer.
                if (!event->isAutoRepeat())
                    item->setSavedPos(pen.width());
                m_widthKeys = true;
                pen.setWidth(pen.width() + step);
                // Selected items may have widths far from the current pen's, so each is checked
                // itself and keeps its pen if the result leaves 1 to 100.
                if (pen.width() >= 1 && pen.width() <= 100)
                    item->setPen(pen);
            }
            setItemHandles();
        } else if (chosen.isEmpty() && window) {
            window->stepLineWidth(step);
        }
        return;
    }

    const int digit = digitOf(key);
    if (digit >= 0) {
        if (!window)
            return;
        if (mods == Qt::ControlModifier) {
            window->pickSecondaryColor(digit, 0);
        } else if (mods == Qt::ShiftModifier) {
            window->pickPrimaryColor(digit, 1);
        } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            window->showColorShortcuts(false);
            window->pickSecondaryColor(digit, 1);
        } else {
            // Keypad digits come here too, because their KeypadModifier fails the exact
            // comparisons above.
            window->pickPrimaryColor(digit, 0);
        }
        return;
    }

    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (window)
            window->showColorShortcuts(false);
    } else if (mods == Qt::ShiftModifier) {
        if (!window)
            return;
        window->showColorShortcuts(false);
        // With Shift the digit row yields other characters, so the physical key decides.
        const int s = pcScanCode(event);
        // Codes 2 to 10 map to 1 to 9 by subtracting one; '0' sits after '9' on the row, so its
        // code 11 needs its own case.
        if (s >= 1 && s <= 10)
            window->pickPrimaryColor(s - 1, 1);
        else if (s == 11)
            window->pickPrimaryColor(0, 1);
    } else {
        QGraphicsScene::keyPressEvent(event);
    }
}

void Document::keyReleaseEvent(QKeyEvent *event)
{
    // A held key can produce release events marked as auto-repeat; acting on them would split one
    // nudge into many undo steps.
    if (m_nudging && !event->isAutoRepeat()) {
        m_nudging = false;
        const QList<QGraphicsItem *> chosen = selectedItems();
        for (QGraphicsItem *graphics : chosen)
            if (Item *item = toItem(graphics))
                pushMove(item, item->savedPos().toPointF(), item->pos());
    } else if (m_widthKeys && !event->isAutoRepeat()) {
        m_widthKeys = false;
        const QList<QGraphicsItem *> chosen = selectedItems();
        for (QGraphicsItem *graphics : chosen) {
            Item *item = toItem(graphics);
            if (!item)
                continue;
            // Only the width is put back in the copy, so colour and line style are equal in both
            // pens of the command.
            QPen before = item->pen();
            before.setWidth(item->savedPos().toInt());
            pushPen(item, before, item->pen());
        }
    }
    IWhiteboardWindow *window = board();
    // Waits until the last modifier is up, so letting go of Ctrl while Shift is still held changes
    // nothing here.
    if (event->modifiers() == Qt::NoModifier && window)
        window->showColorShortcuts(true);
    m_optionFlag = false;
    if (window)
        window->setLineWidthSuppressed(false);
    QGraphicsScene::keyReleaseEvent(event);
}

// ---- Drag and drop ----

void Document::acceptProposedIfUseful(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && (data->hasHtml() || data->hasText() || data->hasImage() || data->hasUrls()))
        event->acceptProposedAction();
}

void Document::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    acceptProposedIfUseful(event);
}

// The base class would offer the drag to the items under the cursor; here the slide answers for
// its whole area.
void Document::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    acceptProposedIfUseful(event);
}

namespace {

QPointF pictureCentre(const QPixmap &picture)
{
    // QRect::center() uses integers and the inclusive right edge: a 100 by 50 picture gives (49,
    // 24), so a drop at (300, 200) places its corner at (251, 176).
    const QPoint c = QRect(0, 0, picture.width(), picture.height()).center();
    return QPointF(c);
}

// Only URLs that name local files are read: a path taken from a web address would make the
// slide read (and publish) a local file the dragged page merely named.
QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

void Document::dropUrls(QGraphicsSceneDragDropEvent *event, const QMimeData *data)
{
    bool failed = false;
    for (const QString &file : localFiles(data)) {
        // A vanished file is skipped without counting as a failure.
        if (!QFileInfo::exists(file))
            continue;
        QPixmap picture;
        if (!picture.load(file)) {
            failed = true;
            continue;
        }
        // All files of one drop are centred on the same point, and the last one added ends up as
        // the selected one.
        addImage(picture, true, file, event->scenePos() - pictureCentre(picture));
    }
    // One message covers the whole drop, however many files failed to load.
    if (failed)
        showDropError();
}

void Document::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    clearSelection();
    if (workbook() && workbook()->isEditingDisabled())
        return;
    const QMimeData *data = event->mimeData();
    if (!data)
        return;
    // Files win over picture data offered in the same drop, which lets addImage() cache them by
    // file name.
    const bool files = data->hasUrls() && !localFiles(data).isEmpty();
    if (files) {
        dropUrls(event, data);
    } else if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        const QPixmap picture = QPixmap::fromImage(image);
        if (!picture.isNull())
            addImage(picture, true, QString(), event->scenePos() - pictureCentre(picture));
    } else if (data->hasUrls()) {
        // Web addresses without picture data: nothing on the slide names them.
    } else if (data->hasHtml() || data->hasText()) {
        const bool html = data->hasHtml();
        const QString content = html ? data->html() : data->text();
        // Plain text keeps its blanks and line breaks as the HTML of the new text.
        Text *text = createText(html ? content : Qt::convertFromPlainText(content, Qt::WhiteSpacePre),
                                1.0);
        const QRectF r = text->rect();
        text->setPos(event->scenePos() - QPointF(r.x() + r.width() / 2, r.y() + r.height() / 2));
        // A separate document without a set width measures the content unwrapped. Only content
        // wider than the slide gets a fixed text width and wraps; narrower content keeps its
        // natural width.
        SafeTextDocument layout;
        if (html)
            layout.setHtml(boundedHtml(content));
        else
            layout.setPlainText(content);
        if (layout.idealWidth() > sceneRect().width() || layout.size().width() > sceneRect().width())
            text->setTextWidth(sceneRect().width());
        pushAdd(text);
    }
    event->acceptProposedAction();
}

// ---- Pictures ----

void Document::showDropError()
{
    const QString text = tr("Not all of the dropped items couldn't be processed into images.\n"
                            "Please only drop image files.");
    // Logged before the test mode check, so the error leaves a trace even when no modal box may
    // open.
    LogMessage(QStringLiteral("Gui: Error Dialog: %1").arg(text), LogMinimum);
    if (IsDialogTestMode())
        return;
    QMessageBox::critical(view(), tr("Error dropping"), text, QMessageBox::Ok);
}

void Document::addImage(const QPixmap &picture, bool select, const QString &fileName,
                        const QPointF &position)
{
    // Every command of the insertion carries the index the stack has when it is made, so a
    // peer never reads the picture's add as replacing the slide's new size.
    QRectF target;
    const QRectF slide = sceneRect();
    // Slide sizes can be fractional: 799.6 rounds to 800, so a picture 800 pixels wide still fits
    // without a question.
    if (std::lround(slide.width()) < picture.width()
        || std::lround(slide.height()) < picture.height()) {
        switch (askSlideNotLargeEnough()) {
        case EnlargeSlide:
            // Pushed ahead of the picture's add, so undo takes the picture away before restoring
            // the slide's size.
            pushSlideRect(slide, QRectF(0, 0, picture.width(), picture.height()));
            break;
        case ScaleContents:
            target = slide;
            break;
        case NoAnswer:
            break;
        }
    }
    Image *image = createImage(picture, 1.0, -1);
    // An empty target means the picture's own size. That covers a picture that fits, an enlarged
    // slide and NoAnswer, which still inserts the picture.
    if (target.width() == 0 && target.height() == 0)
        target = QRectF(0, 0, picture.width(), picture.height());
    if (IWhiteboardWindow *window = board()) {
        const int key = fileName.isEmpty() ? window->cacheImage(workbookId(), slideId(), picture)
                                           : window->cacheImageFile(workbookId(), slideId(), fileName);
        image->setCacheKey(key);
    }
    // The qualified call skips setPos() overrides, such as DocumentItem's, which also records the
    // saved position.
    image->QGraphicsItem::setPos(position);
    image->setRect(target);
    image->setOpacity(1.0);
    pushAdd(image);
    // Selected after the add, when the picture can replace the slide's previous selection.
    if (select) {
        clearSelection();
        image->setSelected(true);
    }
}

} // namespace ZB
