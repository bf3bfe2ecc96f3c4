/*
 * Runs a text annotation from click to placed frame. A click creates a frame numbered -1 and opens
 * the editor for it; a confirm renders the editor's text into the frame, lists it in m_frames,
 * numbers it and emits signalTextReady, while a cancel drops it. A placed frame can reopen the
 * editor on itself and keeps its number. m_current is the frame the editor works for, and an
 * unplaced frame is reachable through it alone, so it must be discarded before m_current is
 * pointed elsewhere.
 */
#include "annotation/textinput.h"

#include "annotation/annotationhost.h"
#include "annotation/annotationtoolbar.h"
#include "annotation/texteditool.h"
#include "annotation/whiteboard.h"
#include "foundation/accessibility.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPopUpAbove = 27;     // the pop-up opens this far above the click, over its row
constexpr int kPopUpExtra = 300;    // added to the row's width and the font's size

} // namespace

// ---- TextInput

TextInput::TextInput(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_host(host),
      m_toolbar(toolbar)
{
    setModal(true);
    setAutoFillBackground(false);
    m_fontBar = new TextEditTool(host, toolbar, this);
    m_editor = new QTextEdit(this);
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->ensureCursorVisible();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_buttonRow = new QWidget(this);
    m_buttonRow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(500);
    m_cancelButton = new QToolButton(m_buttonRow);
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setIcon(QIcon(QStringLiteral(":/Images/Resources/cancel.png")));
    m_cancelButton->setMinimumHeight(20);
    row->addWidget(m_cancelButton);
    // The bar was built with the pop-up as parent to get its alignment connections; here it just
    // moves into the row.
    m_fontBar->setParent(m_buttonRow);
    m_fontBar->setMinimumWidth(0);
    m_fontBar->setMaximumHeight(24);
    row->addWidget(m_fontBar);
    m_doneButton = new QToolButton(m_buttonRow);
    m_doneButton->setAutoRaise(true);
    m_doneButton->setIcon(QIcon(QStringLiteral(":/Images/Resources/check.png")));
    m_doneButton->setMinimumHeight(20);
    row->addWidget(m_doneButton);
    layout->addWidget(m_buttonRow);
    layout->addWidget(m_editor);
    Retranslate();

    connect(m_cancelButton, &QToolButton::clicked, this, &TextInput::SlotCancelTextEdit);
    connect(m_doneButton, &QToolButton::clicked, this, &TextInput::SlotDoneTextEdit);
    connect(m_fontBar, &TextEditTool::signalNewFont, this, &TextInput::SlotFontChanged);

    setMouseTracking(true);
    // The pop-up filters its own events, so eventFilter() sees them before QDialog's handlers do.
    installEventFilter(this);
    hide();
}

// A placed frame under edit has a number of 0 or more and is in m_frames, so it is deleted once,
// with the list. An unplaced one is not in the list and is deleted on its own.
TextInput::~TextInput()
{
    // Directly: a parentless frame left for the event loop might never be deleted.
    if (m_current && m_current->Number() == -1)
        delete m_current;
    m_current = nullptr;
    const QList<TextDisplayFrame*> frames = std::exchange(m_frames, {});
    qDeleteAll(frames);
}

void TextInput::Retranslate()
{
    SetToolTipAndName(m_cancelButton, tr("Cancel Edit"));
    SetToolTipAndName(m_doneButton, tr("Edit Done"));
}

void TextInput::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

// Number -1 marks a frame that was never confirmed. A placed frame under edit is left alone and
// stays in m_current.
void TextInput::DiscardUnplaced()
{
    if (m_current && m_current->Number() == -1) {
        TextDisplayFrame* frame = std::exchange(m_current, nullptr);
        frame->hide();
        frame->deleteLater();
    }
}

void TextInput::PrepareEditor()
{
    // A fresh document owned by the editor; the previous one (a child of the editor) goes.
    m_editor->setDocument(new QTextDocument(m_editor));
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->ensureCursorVisible();
    m_editor->setFocus(Qt::OtherFocusReason);
    // Yellow stands when there is no toolbar to ask.
    QColor color = Qt::yellow;
    if (m_toolbar)
        m_toolbar->GetColor(color);
    m_editor->clear();
    m_editor->setCurrentFont(m_fontBar->CurrentFont());
    // The font is set twice: above for the text typed next, here as the document's default, which
    // goes along with clones and is read again on a re-edit.
    m_editor->document()->setDefaultFont(m_fontBar->CurrentFont());
    m_editor->setAlignment(m_fontBar->CurrentAlignment());
    m_editor->setTextColor(color);
}

void TextInput::showTextEditor(const QPoint& point)
{
    DiscardUnplaced();
    // The frame keeps the click point itself; the upward shift below moves just the pop-up. If the
    // pop-up is not dragged, the text lands at the click.
    auto* frame = new TextDisplayFrame(m_host, m_toolbar, point, this);
    frame->SetNumber(-1);
    m_current = frame;
    PrepareEditor();
    QPoint at(point.x(), point.y() - kPopUpAbove);
    // A click at (200, 100) opens at (200, 73). A click at (200, 10) would give y = -17, and then
    // both coordinates become 0, not just y.
    if (at.x() < 0 || at.y() < 0)
        at = QPoint(0, 0);
    QFont font;
    if (m_toolbar)
        m_toolbar->GetFont(font);
    // With a row 250 wide and a 12 point font the pop-up is 550 by 312.
    const int rowWidth = qMax(m_buttonRow->minimumWidth(), m_buttonRow->minimumSizeHint().width());
    setGeometry(QRect(at, QSize(rowWidth + kPopUpExtra, font.pointSize() + kPopUpExtra)));
    show();
    activateWindow();
    ShareAnnotationWindow(m_host, this);
    ShareAnnotationWindow(m_host, frame);
}

void TextInput::showTextEditor(TextDisplayFrame* frame)
{
    if (!frame)
        return;
    // Must come before m_current is overwritten, or an unplaced frame would lose its last pointer
    // and leak.
    DiscardUnplaced();
    PrepareEditor();
    ShareAnnotationWindow(m_host, m_editor);
    m_current = frame;
    // The editor works on its own copy; the frame keeps its text until a confirm.
    if (const QTextDocument* document = frame->Document()) {
        QTextDocument* copy = document->clone(m_editor);
        m_editor->setDocument(copy);
        // The copy replaces the document that PrepareEditor() set up, so the font has to be set
        // again, this time from the text itself.
        m_editor->setCurrentFont(copy->defaultFont());
    }
    // The colour is valid once SetContent() has run with a toolbar. Nothing is selected yet, so it
    // applies to text typed next and leaves the loaded text's colours as they are.
    if (frame->TextColor().isValid())
        m_editor->setTextColor(frame->TextColor());
    setGeometry(QRect(QPoint(frame->Position().x(), frame->Position().y() - kPopUpAbove), frame->size()));
    show();
    activateWindow();
}

void TextInput::SlotFontChanged(const QFont& font)
{
    if (!m_editor)
        return;
    QColor color = Qt::yellow;
    if (m_toolbar)
        m_toolbar->GetColor(color);
    m_editor->setCurrentFont(font);
    m_editor->setTextColor(color);
    m_editor->document()->setDefaultFont(font);
    // Handing the font back to the toolbar lets the next pop-up take its height from it.
    if (m_toolbar)
        m_toolbar->SetFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QBrush(color));
    QTextCursor cursor = m_editor->textCursor();
    // With a selection this restyles the selected text; without one it affects what is typed next.
    // textCursor() returns a copy, so the changed cursor has to be set again.
    cursor.mergeCharFormat(format);
    m_editor->setTextCursor(cursor);
}

void TextInput::SlotDoneTextEdit()
{
    hide();
    if (!m_current)
        return;
    TextDisplayFrame* frame = m_current;
    if (m_editor->document()->isEmpty()) {
        // For an unplaced frame nothing is removed here: it stays in m_current, hidden, until a
        // later DiscardUnplaced() or the destructor takes it.
        if (frame->Number() >= 0) {
            // A placed text emptied by its edit goes, record included.
            m_current = nullptr;
            RemoveFrame(frame->Number());
        }
        return;
    }
    frame->SetContent(m_editor->document(), m_editor->alignment());
    // This must follow SetContent(), which puts the frame back at its stored position. The text
    // goes where the editor showed it: a pop-up at (300, 200) with the editor at (0, 29) inside it
    // gives (300, 229). The position is stored as well as applied, because SetMovable() moves the
    // frame to the stored one.
    if (m_moved) {
        m_moved = false;
        const QPoint at = pos() + m_editor->pos();
        frame->SetPosition(at);
        frame->move(at);
    }
    frame->SetMovable();
    frame->show();
    // First confirm only; a re-edited frame is already listed. Numbers run 0, 1, 2 and are not
    // reused after a deletion. The geometry is read after the size and place are final.
    if (frame->Number() == -1) {
        m_frames.append(frame);
        frame->SetNumber(m_nextNumber++);
        Q_EMIT signalTextReady(QSharedPointer<QTextDocument>(m_editor->document()->clone()), frame->geometry(),
                               frame->Number());
    }
    m_current = nullptr;
}

// An edit that is cancelled must leave m_current null and, for a placed frame, show it again,
// since SlotGetEditor() hid it.
void TextInput::SlotCancelTextEdit()
{
    hide();
    if (!m_current)
        return;
    if (m_current->Number() == -1) {
        DiscardUnplaced();
        return;
    }
    // The frame's own text was never touched by the edit.
    m_current->SetMovable();
    m_current->show();
    m_current = nullptr;
}

// setAlignment() works on the paragraph of the cursor, or on the selected paragraphs, not on the
// whole document.
void TextInput::SlotTextLeft()
{
    m_editor->setAlignment(Qt::AlignLeft);
}

void TextInput::SlotTextRight()
{
    m_editor->setAlignment(Qt::AlignRight);
}

void TextInput::SlotTextCenter()
{
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    m_editor->setAlignment(centred);
    QTextBlockFormat format;
    format.setAlignment(centred);
    m_editor->textCursor().mergeBlockFormat(format);
}

void TextInput::SlotTextJustify()
{
    m_editor->setAlignment(Qt::AlignJustify);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignJustify);
    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.mergeBlockFormat(format);
    m_editor->setTextCursor(cursor);
}

// Returning true keeps an event from the dialog's own handlers. Mouse and key events of child
// widgets arrive here when the child ignores them and Qt passes them up.
bool TextInput::eventFilter(QObject* object, QEvent* event)
{
    if (object != this)
        return QDialog::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Keeps the grabbed point under the pointer. Pressed at (510, 310) with the window at
            // (500, 300), the offset is (10, 10); a pointer at (530, 320) then puts the window at
            // (520, 310).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            event->accept();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            // Tells SlotDoneTextEdit() to place the text by the pop-up instead of the stored
            // position.
            m_moved = true;
            event->accept();
        }
        return true;
    }
    case QEvent::ShortcutOverride:
        // Escape in a text frame ends the text, not the whole annotation (the overlay's shortcut).
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, handled
            // below, instead of triggering a shortcut.
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            SlotCancelTextEdit();
        }
        // Swallows the other keys too, so QDialog's handling of Escape and Return does not run.
        // Its reject() would hide the pop-up without settling m_current.
        return true;
    default:
        return false;
    }
}

void TextInput::RemoveFrame(int number)
{
    for (int i = 0; i < m_frames.size(); ++i) {
        TextDisplayFrame* frame = m_frames[i];
        if (frame->Number() != number)
            continue;
        // The frame leaves the list and m_current before the signal goes out, so receivers find
        // the pop-up without it. The index is not used after the removal.
        m_frames.removeAt(i);
        if (m_current == frame)
            m_current = nullptr;
        // Later: this may run inside the frame's own menu action.
        frame->hide();
        frame->deleteLater();
        Q_EMIT signalTextDelete(number);
        return;
    }
}

// Emits no signalTextDelete, so whoever keeps records by number must clear them itself. An
// unplaced frame is not in the list and survives, still current.
void TextInput::RemoveAllFrames()
{
    if (m_current && m_frames.contains(m_current))
        m_current = nullptr;
    while (!m_frames.isEmpty()) {
        TextDisplayFrame* frame = m_frames.takeFirst();
        frame->hide();
        frame->deleteLater();
    }
}

// Returns whether there is a placed frame at all.
bool TextInput::SetFramesMovable()
{
    for (TextDisplayFrame* frame : std::as_const(m_frames))
        frame->SetMovable();
    return !m_frames.isEmpty();
}

void TextInput::SetFramesFixed()
{
    for (TextDisplayFrame* frame : std::as_const(m_frames))
        frame->SetFixed();
}

// ---- TextDisplayFrame

TextDisplayFrame::TextDisplayFrame(IAnnotationHost* host, AnnotationToolbar* toolbar, const QPoint& position,
                                   TextInput* input)
    : QWidget(nullptr), m_host(host), m_toolbar(toolbar), m_input(input), m_position(position)
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("TextEditPopUp"));
    // The actions start without text; Retranslate() fills it in, now and after a language change.
    m_editAction = m_menu->addAction(QString(), this, &TextDisplayFrame::SlotGetEditor);
    m_editAction->setObjectName(QStringLiteral("actionEdit"));
    QFont bold = m_editAction->font();
    bold.setWeight(QFont::Bold);
    m_editAction->setFont(bold);
    m_deleteAction = m_menu->addAction(QString(), this, &TextDisplayFrame::SlotDeleteFrame);
    m_deleteAction->setObjectName(QStringLiteral("actionDelete"));
    Retranslate();
    ShareAnnotationWindow(m_host, m_menu);
}

void TextDisplayFrame::Retranslate()
{
    m_menu->setTitle(tr("Text Edit"));
    m_editAction->setText(tr("Edit"));
    m_deleteAction->setText(tr("Delete"));
}

void TextDisplayFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

// Defined here, where QTextDocument is a complete type, as the unique_ptr member needs for
// deleting it.
TextDisplayFrame::~TextDisplayFrame() = default;

// Clones the document, sizes and paints a picture from the clone, and places the frame at
// m_position. paintEvent() then draws just that picture, so a change of text needs another call.
void TextDisplayFrame::SetContent(const QTextDocument* document, Qt::Alignment editorAlignment)
{
    if (!document)
        return;
    m_document.reset(document->clone());
    QSize size;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    // Centred and right-aligned text is positioned within the document's full width, so the
    // picture needs all of it. Other text is cut to its ideal width plus 5: at an ideal width of
    // 80.6 in a document 540 wide, the picture is 85 wide instead of 540.
    if (editorAlignment == centred || editorAlignment == Qt::AlignRight) {
        const QSizeF full = m_document->size();
        size = QSize(qRound(full.width()), qRound(full.height()));
    } else {
        size = QSize(int(m_document->idealWidth()) + 5, qRound(m_document->size().height()));
    }
    // Lets the next SetMovable() do its work instead of returning early. Its event filter may
    // still be installed; Qt does not add the same filter twice.
    m_movable = false;
    QWidget* overlay = m_toolbar ? m_toolbar->GetWhiteBoard() : nullptr;
    // The frame is created without a parent and joins the overlay at its first content.
    // setParent() hides a widget, so the caller has to show it afterwards.
    if (overlay && parentWidget() != overlay)
        setParent(overlay);
    setAutoFillBackground(false);
    // Taken once and then kept, so a re-edit starts with the frame's colour and not the toolbar's
    // present one.
    if (m_toolbar && !m_textColor.isValid())
        m_toolbar->GetColor(m_textColor);
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    // An empty size gives a null pixmap, which cannot be painted on.
    if (!picture.isNull()) {
        QPainter painter(&picture);
        painter.setFont(document->defaultFont());
        m_document->drawContents(&painter);
    }
    m_picture = picture;
    setGeometry(QRect(m_position, m_picture.size()));
    m_angle = 0;
}

// Dragging, the menu and the double-click all depend on the filter installed here; SetFixed()
// removes it.
void TextDisplayFrame::SetMovable()
{
    if (m_movable)
        return;
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    installEventFilter(this);
    move(m_position);
    m_movable = true;
    ShareAnnotationWindow(m_host, this);
}

void TextDisplayFrame::SetFixed()
{
    if (!m_movable)
        return;
    unsetCursor();
    removeEventFilter(this);
    m_movable = false;
}

void TextDisplayFrame::SlotGetEditor()
{
    // Hidden while its text is in the editor; a confirm with text or a cancel shows it again.
    hide();
    if (m_input)
        m_input->showTextEditor(this);
}

void TextDisplayFrame::SlotDeleteFrame()
{
    close();
    // The frame is still alive when this returns, because RemoveFrame() uses deleteLater().
    if (m_input)
        m_input->RemoveFrame(m_number);
}

void TextDisplayFrame::SlotAddTextAngle()
{
    // Not wrapped at 360, which draws the same as 0. New content resets the angle.
    m_angle += 45;
    update();
}

void TextDisplayFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Turns the picture about the frame's top-left corner; the widget's geometry stays as it is.
    painter.rotate(m_angle);
    painter.drawPixmap(0, 0, m_picture);
}

bool TextDisplayFrame::eventFilter(QObject* object, QEvent* event)
{
    if (object != this)
        return QWidget::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            setCursor(Qt::ClosedHandCursor);
            // The pointer is in screen and the frame in parent coordinates, but the constant
            // difference cancels out in the move. Frame at (40, 30), pointer at (145, 230): offset
            // (105, 200). Pointer at (155, 235): frame at (50, 35).
            m_dragOffset = mouse->globalPosition().toPoint() - geometry().topLeft();
            event->accept();
        } else if (mouse->button() == Qt::RightButton) {
            // popup, not exec: no nested event loop, and the menu's actions may delete the frame.
            m_menu->popup(mouse->globalPosition().toPoint());
            event->accept();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            setCursor(Qt::OpenHandCursor);
            // A drag is stored on release; until then m_position holds the old place. Later
            // content, SetMovable() and a re-edit start from the stored one.
            m_position = geometry().topLeft();
            event->accept();
        }
        return true;
    case QEvent::MouseButtonDblClick:
        SlotGetEditor();
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            event->accept();
        }
        return true;
    }
    default:
        return false;
    }
}
