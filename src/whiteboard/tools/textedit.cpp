/*
 * Edits rich text in a small non-modal window with a floating format bar beside it. Signals from
 * the bar change the format at the selection or the caret, and the editor's own signals travel
 * back to show that format on the bar. While m_loading is set, changes to the text do not count as
 * the user's; m_highlighting makes each move of the caret mark text until a key is typed. Done and
 * Cancel both end in finish(), which reports the result and then hides the window. setContent()
 * fills it and shows it again.
 */
#include "whiteboard/tools/textedit.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ZB {

TextEditContent::TextEditContent(QWidget *parent)
    : QTextEdit(parent)
{
}

void TextEditContent::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The modifiers must match exactly. Shift+Return and the keypad's Enter accept, while plain
    // Return goes on to the editor as a new paragraph, as does Enter on the keypad with Shift
    // held.
    if (enter && (event->modifiers() == Qt::ShiftModifier || event->modifiers() == Qt::KeypadModifier)) {
        Q_EMIT accepted();
        return;
    }
    QTextEdit::keyPressEvent(event);
    // Sent once the editor has dealt with the key. It is connected to textHighlight(), so typing
    // ends the highlighter mode.
    Q_EMIT highlighting(false);
}

TextEdit::TextEdit(QWidget *parent, const QString &html)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextEdit"));
    setModal(false);
    resize(218, 107);
    setAcceptDrops(false);
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    setAutoFillBackground(true);
    setSizeGripEnabled(true);
    setWindowTitle(tr("Text Editor"));
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 6, 6);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFixedSize(60, 26);
    auto *buttons = new QHBoxLayout(frame);
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_cancelButton = new QPushButton(frame);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    ToolIcons::set(m_cancelButton, QStringLiteral("exit-wb.png"));
    m_cancelButton->setIconSize(QSize(20, 20));
    m_cancelButton->setFlat(true);
    m_cancelButton->setAutoDefault(true);
    SetToolTipAndName(m_cancelButton, tr("Cancel"));
    m_acceptButton = new QPushButton(frame);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    ToolIcons::set(m_acceptButton, QStringLiteral("filesave.png"));
    m_acceptButton->setIconSize(QSize(20, 20));
    m_acceptButton->setFlat(true);
    m_acceptButton->setDefault(false);
    SetToolTipAndName(m_acceptButton, tr("Done"));
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_acceptButton);
    grid->addWidget(frame, 1, 0);

    m_toolbar = new TextMiniToolbar(this);
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    m_editor = new TextEditContent(this);
    m_editor->setAccessibleName(tr("Text"));
    grid->addWidget(m_editor, 2, 0);
    // Giving the window the focus puts the caret in the text.
    setFocusProxy(m_editor);

    connect(m_acceptButton, &QPushButton::clicked, this, &TextEdit::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &TextEdit::reject);
    connect(m_toolbar, &TextMiniToolbar::boldChanged, this, &TextEdit::textBold);
    connect(m_toolbar, &TextMiniToolbar::italicChanged, this, &TextEdit::textItalic);
    connect(m_toolbar, &TextMiniToolbar::strikeoutChanged, this, &TextEdit::textStrikeout);
    connect(m_toolbar, &TextMiniToolbar::underlineChanged, this, &TextEdit::textUnderline);
    connect(m_toolbar, &TextMiniToolbar::highlighterChanged, this, &TextEdit::textHighlight);
    connect(m_toolbar, &TextMiniToolbar::fontFamilyChanged, this, &TextEdit::textFamily);
    connect(m_toolbar, &TextMiniToolbar::fontSizeComboboxChanged, this, &TextEdit::textSize);
    connect(m_toolbar, &TextMiniToolbar::alignmentChanged, this, &TextEdit::textAlign);
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &TextEdit::currentCharFormatChanged);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TextEdit::cursorPositionChanged);
    connect(m_editor, &TextEditContent::accepted, this, &TextEdit::accept);
    connect(m_toolbar, &TextMiniToolbar::foregroundColorChanged, this, &TextEdit::textColor);
    connect(m_toolbar, &TextMiniToolbar::backgroundColorChanged, this, &TextEdit::highlighterColorChanged);
    connect(m_editor, &QTextEdit::selectionChanged, this, &TextEdit::setDirty);
    connect(m_editor, &QTextEdit::textChanged, this, &TextEdit::setDirty);

    m_editor->setHtml(html);
    m_editor->selectAll();
    // From here on, changes of text and selection mark the content as modified. The signals are
    // already connected while the text above is loaded, which is why the flag is needed.
    m_loading = false;
    m_boldShortcut = new QShortcut(QKeySequence::Bold, this, nullptr, nullptr, Qt::WindowShortcut);
    m_italicShortcut = new QShortcut(QKeySequence::Italic, this, nullptr, nullptr, Qt::WindowShortcut);
    m_underlineShortcut = new QShortcut(QKeySequence::Underline, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_boldShortcut, &QShortcut::activated, this, &TextEdit::boldShortCut);
    connect(m_italicShortcut, &QShortcut::activated, this, &TextEdit::italicShortCut);
    connect(m_underlineShortcut, &QShortcut::activated, this, &TextEdit::underlineShortCut);
    // The highlighter starts out yellow on the bar's swatch; nothing is painted yet.
    m_toolbar->showHighlighterColor(m_highlightColor);
    connect(m_editor, &TextEditContent::highlighting, this, &TextEdit::textHighlight);
}

TextEdit::~TextEdit() = default;

void TextEdit::setFinishedHandler(std::function<void(int)> handler)
{
    m_finished = std::move(handler);
}

QString TextEdit::plainText() const
{
    return m_editor->document()->toPlainText();
}

QString TextEdit::html() const
{
    // The text travels and is stored as a string: no encoding is declared inside it.
    QString out = m_editor->document()->toHtml();
    out.remove(QStringLiteral("<meta charset=\"utf-8\" />"));
    return out;
}

double TextEdit::textWidth() const
{
    return m_editor->document()->textWidth();
}

// Merging changes only the properties set in the given format, so making a selection bold leaves
// its colours and sizes alone. The cursor is a copy that works on the same document and formats
// the selection; the second call also covers the case without a selection, where the format
// applies to the text typed next.
void TextEdit::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.mergeCharFormat(format);
    m_editor->mergeCurrentCharFormat(format);
}

void TextEdit::textBold(bool b)
{
    QTextCharFormat format;
    format.setFontWeight(b ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
}

void TextEdit::textItalic(bool b)
{
    QTextCharFormat format;
    format.setFontItalic(b);
    mergeFormat(format);
}

void TextEdit::textUnderline(bool b)
{
    QTextCharFormat format;
    format.setUnderlineStyle(b ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    mergeFormat(format);
}

void TextEdit::textStrikeout(bool b)
{
    QTextCharFormat format;
    format.setFontStrikeOut(b);
    mergeFormat(format);
}

void TextEdit::textFamily(const QString &f)
{
    QTextCharFormat format;
    format.setFontFamilies({f});
    mergeFormat(format);
}

void TextEdit::textSize(int size)
{
    // A point size has to be positive; with anything else the text keeps its size.
    if (size <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    mergeFormat(format);
}

void TextEdit::textAlign(Qt::Alignment alignment)
{
    m_editor->setAlignment(alignment);
}

// Like the other two shortcuts, takes the present state from the bar's button and asks for the
// opposite. The bar is current because currentCharFormatChanged() shows it the format at the
// caret.
void TextEdit::boldShortCut()
{
    textBold(!m_toolbar->isBoldChecked());
}

void TextEdit::italicShortCut()
{
    textItalic(!m_toolbar->isItalicChecked());
}

void TextEdit::underlineShortCut()
{
    textUnderline(!m_toolbar->isUnderlineChecked());
}

void TextEdit::textColor(const QColor &color)
{
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(color, Qt::SolidPattern));
    mergeFormat(format);
    m_editor->mergeCurrentCharFormat(format);
    m_toolbar->showTextColor(color);
    // With the selection dropped the text shows in its new colour instead of the selection's. The
    // focus then returns from the bar to the editor.
    QTextCursor cursor = m_editor->textCursor();
    cursor.clearSelection();
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
}

// Marks the selection, or takes the mark off. Transparent always removes the background and leaves
// both the selection and the remembered highlighter colour as they were; another colour is
// remembered and drops the selection.
void TextEdit::textBackgroundColor(const QColor &color)
{
    if (!color.isValid())
        return;
    QTextCharFormat format;
    bool clearSelection = false;
    if (color == QColor(Qt::transparent)) {
        format.setBackground(Qt::NoBrush);
    } else {
        const QBrush current = m_editor->currentCharFormat().background();
        const QColor currentColor = current.style() == Qt::NoBrush ? QColor(Qt::black) : current.color();
        // Choosing the colour already there removes it: yellow on yellow gives no background,
        // yellow on green gives yellow. The format at the caret decides for the whole selection.
        format.setBackground(currentColor == color ? QBrush(Qt::NoBrush) : QBrush(color, Qt::SolidPattern));
        m_highlightColor = color;
        clearSelection = true;
    }
    mergeFormat(format);
    QTextCursor cursor = m_editor->textCursor();
    if (clearSelection)
        cursor.clearSelection();
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
}

void TextEdit::textHighlight(bool b)
{
    const bool was = m_highlighting;
    // Changed before the work below, so that a call coming back here with false finds the mode
    // already off and leaves the text alone.
    m_highlighting = b;
    if (b) {
        // Turning the mode on marks the current selection at once; later ones are marked by
        // cursorPositionChanged().
        textBackgroundColor(m_highlightColor);
        return;
    }
    // Leaving highlighter mode: text typed next gets no background. Outside that mode every
    // key lands here, and nothing of the text may change.
    if (was) {
        QTextCharFormat format;
        format.setBackground(Qt::NoBrush);
        m_editor->mergeCurrentCharFormat(format);
    }
    m_toolbar->setHighlighterChecked(false);
}

// Only remembers the colour; the text is first touched when the highlighter is next switched on.
void TextEdit::highlighterColorChanged(const QColor &c)
{
    m_highlightColor = c;
}

void TextEdit::cursorPositionChanged()
{
    if (m_highlighting)
        textBackgroundColor(m_toolbar->currentHighlighterColor());
    // Alignment belongs to the paragraph and not to the character format, so it is read again
    // whenever the caret moves.
    alignmentChanged(m_editor->alignment());
}

void TextEdit::currentCharFormatChanged(const QTextCharFormat &format)
{
    // An empty text has no characters to take a format from. The bar's own size, bold and italic
    // are used, so showing the result does not undo what the user chose before typing; only the
    // family comes from the format, and is empty if it names none.
    if (m_editor->document()->isEmpty()) {
        QFont font(format.fontFamilies().toStringList().value(0), m_toolbar->currentFontSize());
        if (m_toolbar->isBoldChecked())
            font.setWeight(QFont::Bold);
        font.setItalic(m_toolbar->isItalicChecked());
        fontChanged(font);
        return;
    }
    fontChanged(format.font());
    // Text without a colour of its own shows as black, the colour of a default brush.
    m_toolbar->showTextColor(format.foreground().color());
}

void TextEdit::fontChanged(const QFont &f)
{
    // Shown only: the format at the caret is no choice of the user's.
    m_toolbar->showFont(f);
}

void TextEdit::alignmentChanged(Qt::Alignment a)
{
    m_toolbar->showAlignment(a);
}

void TextEdit::setDirty()
{
    if (!m_loading)
        m_modified = true;
}

// For a new item, font and alignment are applied to the whole text. For an existing one both
// arguments are ignored and the text keeps the formatting in its HTML.
void TextEdit::setContent(const QString &text, bool selectAll, const QFont &font, int alignment)
{
    m_loading = true;
    m_toolbar->setHighlighterChecked(false);
    m_editor->setFocus();
    m_editor->setHtml(text);
    QTextCursor cursor = m_editor->textCursor();
    if (selectAll)
        cursor.select(QTextCursor::Document);
    else
        cursor.setPosition(m_editor->document()->toPlainText().size());
    if (m_newItem) {
        // The formatting is done in an editor that is never shown, and the real one receives the
        // finished HTML.
        QTextEdit scratch;
        scratch.setHtml(text);
        scratch.selectAll();
        scratch.setAlignment(Qt::Alignment(alignment));
        QTextCharFormat format;
        format.setFont(font);
        QTextCursor scratchCursor = scratch.textCursor();
        scratchCursor.mergeCharFormat(format);
        scratch.mergeCurrentCharFormat(format);
        m_editor->setHtml(scratch.document()->toHtml());
        currentCharFormatChanged(scratch.textCursor().charFormat());
        // Taken anew because setHtml() has replaced the content. A new item's text ends up wholly
        // selected, whatever selectAll says, so the first key typed replaces it.
        cursor = m_editor->textCursor();
        cursor.select(QTextCursor::Document);
        alignmentChanged(Qt::Alignment(alignment));
    } else {
        currentCharFormatChanged(cursor.charFormat());
    }
    // Set while m_loading still holds; otherwise the selection would count as a change by the
    // user.
    m_editor->setTextCursor(cursor);
    m_loading = false;
    show();
}

// The result is 1 for Done and 0 for Cancel. The handler and the listeners run before the window
// is hidden, because hideEvent() resets m_modified. QDialog::done() is not called, so accepted()
// and rejected() are not emitted.
void TextEdit::finish(int result)
{
    if (m_finished)
        m_finished(result);
    Q_EMIT finished(result);
    QWidget::hide();
}

void TextEdit::accept()
{
    finish(1);
}

void TextEdit::reject()
{
    finish(0);
}

void TextEdit::placeToolbar()
{
    // Left of the editor, else right of it, and always inside the screen's free area: the bar
    // is a window without a title to drag it by, so a bar off the screen is out of reach.
    const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = on ? on->availableGeometry() : QRect();
    const QRect editor = frameGeometry();
    const QSize bar = m_toolbar->frameGeometry().size();
    QPoint at(editor.left() - bar.width(), editor.top());
    if (area.isValid()) {
        // With a free area starting at 0, a bar 200 wide and an editor spanning 50 to 267, the
        // left place would be -150, so the bar goes to 268 instead.
        if (at.x() < area.left())
            at.setX(editor.right() + 1);
        // qBound needs a lower limit no greater than the upper one. The qMax ensures this for a
        // bar wider than the area, which then starts at the left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - bar.width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - bar.height())));
    }
    m_toolbar->move(at);
}

void TextEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placed before it is mapped, so that the window manager gets the bar with its place and
    // does not choose one of its own for a window that has none yet.
    m_toolbar->adjustSize();
    placeToolbar();
    m_toolbar->show();
}

void TextEdit::resizeEvent(QResizeEvent *event)
{
    placeToolbar();
    QDialog::resizeEvent(event);
    // A resize of the visible window is a change of content, since textWidth() follows the width
    // of the editor. Sizes set before it is shown are not counted.
    if (!m_loading && QWidget::isVisible())
        m_modified = true;
}

// The bar is a window of its own, so it has to be moved along each time the editor moves.
void TextEdit::moveEvent(QMoveEvent *event)
{
    placeToolbar();
    QDialog::moveEvent(event);
}

void TextEdit::hideEvent(QHideEvent *event)
{
    m_toolbar->hide();
    // The window is reused, and the next text must start out unmodified.
    m_modified = false;
    QDialog::hideEvent(event);
}

} // namespace ZB
