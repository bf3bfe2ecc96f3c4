// Text editing in the editor dialog, and the shared pointer with its throttled messages.

#include "whiteboard/model/document.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/text.h"

#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QUndoStack>

#include <cmath>
#include <optional>

namespace ZB {

namespace {

// Process-wide: every document's pointer shares one last-sent time, so switching slides does
// not let a burst of messages through.
std::optional<qint64> g_lastPointerSent;

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

std::function<qint64()> &pointerClock()
{
    static std::function<qint64()> clock = monotonicMs;
    return clock;
}

constexpr int kPointerIntervalMs = 100;

} // namespace

void Document::setPointerClock(std::function<qint64()> clock)
{
    pointerClock() = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
}

void Document::resetPointerThrottle()
{
    g_lastPointerSent.reset();
}

// ---- Text editor ----

void Document::openTextEditor(Item *item, bool existing)
{
    if (!item || item->itemType() != Item::ItemText || !m_textEditor)
        return;
    auto *text = static_cast<Text *>(item);
    // A new text still waiting in the editor is dropped when the editor moves to another.
    if (m_textEditor->isNewItem() && editedText() && editedText() != text)
        delete editedText();
    m_textEditor->setNewItem(!existing);
    m_textEditor->setTextItem(text);
    m_editedText = text;

    // Over the text where the view shows it: zoomed and scrolled, in the view's viewport.
    QGraphicsView *v = view();
    const QPoint g = v ? v->viewport()->mapToGlobal(v->mapFromScene(text->pos()))
                       : QPoint(int(std::lround(text->pos().x())), int(std::lround(text->pos().y())));
    const QRectF box = (m_textBox.width() != 0 || m_textBox.height() != 0) ? m_textBox : text->rect();
    // The editor starts 28 pixels above the text and is that much taller, so its title bar
    // leaves the text itself in view.
    m_textEditor->setGeometry(QRect(g.x(), g.y() - 28, int(box.width()), int(box.height() + 28)));
    if (!existing)
        m_textEditor->setContent(text->toPlainText(), true, m_textFont, m_textAlignment);
    else
        m_textEditor->setContent(text->toHtml(), false, QFont(), Qt::AlignLeft);
    if (board())
        board()->setFontControlsEnabled(false);
}

Text *Document::editedText() const
{
    if (!m_textEditor || !m_editedText)
        return nullptr;
    Text *text = m_textEditor->textItem();
    return text && static_cast<QGraphicsTextItem *>(text) == m_editedText.data() ? text : nullptr;
}

void Document::hideTextEditor()
{
    if (!m_textEditor)
        return;
    if (m_textEditor->isNewItem() && editedText())
        delete editedText();
    m_textEditor->setTextItem(nullptr);
    m_editedText.clear();
    m_textEditor->hide();
}

void Document::removeShape(Item *item)
{
    GraphicsScene::removeShape(item);
    if (!item || !m_textEditor || m_textEditor->isNewItem() || editedText() != item)
        return;
    m_textEditor->setTextItem(nullptr);
    m_editedText.clear();
    m_textEditor->hide();
    if (board())
        board()->setFontControlsEnabled(true);
}

bool Document::textEditClosed(int result)
{
    bool closed = false;
    ITextEditor *editor = m_textEditor;
    if (editor && editor->isVisible()) {
        Text *text = editedText();
        const bool isNew = editor->isNewItem();
        if (!text && editor->textItem()) {
            // The text was destroyed while it was edited (its add command discarded): nothing
            // to apply, the editor just closes.
            editor->setTextItem(nullptr);
            editor->hide();
            closed = true;
        } else if (result != 1) {
            if (text) {
                if (isNew)
                    delete text;
                editor->setTextItem(nullptr);
                editor->hide();
                closed = true;
            }
        } else if (text) {
            text->setTextWidth(editor->textWidth());
            if (editor->plainText().isEmpty()) {
                if (!isNew) {
                    // The emptied text leaves the slide once; the editor closes with it, so a
                    // later press cannot remove the same text again.
                    pushRemove(text);
                    editor->setTextItem(nullptr);
                    editor->hide();
                    closed = true;
                }
            } else {
                if (editor->isModified()) {
                    if (isNew) {
                        text->setHtml(editor->html());
                        pushAdd(text);
                    } else {
                        pushText(text, text->toHtml(), editor->html());
                    }
                } else if (isNew) {
                    delete text;
                }
                editor->setTextItem(nullptr);
                editor->hide();
                closed = true;
            }
        }
    }
    if (QGraphicsView *first = firstView())
        first->setFocus(Qt::ActiveWindowFocusReason);
    if (closed && board())
        board()->setFontControlsEnabled(true);
    return closed;
}

// ---- Shared pointer ----

bool Document::pointerPress(QGraphicsSceneMouseEvent *event)
{
    IWhiteboardWindow *window = board();
    if (window->arePointersLocked())
        return true;
    if (m_pointerMode == 1) {
        m_myPointer = event->scenePos();
        movePointer(m_myPointer);
        update();
        return true;
    }
    if (m_pointerMode == 0) {
        window->setPointerMode(1);
        update();
        return true;
    }
    return false;
}

bool Document::pointerMove(QGraphicsSceneMouseEvent *event)
{
    IWhiteboardWindow *window = board();
    if (window->isPresentationPaused())
        return false;
    if (window->arePointersLocked())
        return true;
    if (m_pointerMode == 0) {
        movePointer(event->scenePos());
        return true;
    }
    return false;
}

void Document::movePointer(const QPointF &q)
{
    m_pointerTimer.stop();
    if (!g_lastPointerSent) {
        m_myPointer = q;
        pointerTimerTimeout();
        return;
    }
    const bool moved = std::fabs(q.x() - m_myPointer.x()) > 1e-12
                       || std::fabs(q.y() - m_myPointer.y()) > 1e-12;
    m_myPointer = q;
    if (moved && pointerClock()() - *g_lastPointerSent > kPointerIntervalMs) {
        pointerTimerTimeout();
        return;
    }
    m_pointerTimer.start(kPointerIntervalMs);
}

void Document::pointerTimerTimeout()
{
    IWhiteboardWindow *window = board();
    if (!window || (m_pointerMode != 0 && m_pointerMode != 1))
        return;
    if (!window->areGuestPointersAllowed() && !window->isPresenter())
        return;
    g_lastPointerSent = pointerClock()();
    QVariantMap message;
    message.insert(QStringLiteral("p"), m_myPointer);
    if (window->isPresenter())
        message.insert(QStringLiteral("pr"), true);
    message.insert(QStringLiteral("name"), window->isStandAlone() ? QStringLiteral("Stand Alone")
                                                                  : window->pointerName());
    window->sendPointer(quint16(workbookId()), quint16(slideId()), window->pointerId(), true,
                        message);
    update();
}

} // namespace ZB
