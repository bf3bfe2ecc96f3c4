/*
 * Builds a small frameless tool window of formatting controls and turns clicks, menu picks and
 * list changes into signals with plain values, such as a point size, a colour or an alignment. The
 * constructor fills the lists before it connects them, so building the bar reports nothing. A
 * user's choice goes from the control's own signal, directly or through a private slot, to a
 * public signal. In the other direction the show functions write a format into the controls
 * without reporting it, and keep the current text and highlighter colours, which callers read
 * back.
 */
#include "whiteboard/tools/textminitoolbar.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/colorpickerdropdown.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace ZB {

namespace {

// The family box is filled from this list in this order, so an index found here is used directly
// as an index into the box. Sorting or extending one without the other would select the wrong
// entry.
const QStringList kFamilies = {QStringLiteral("Arial"), QStringLiteral("Courier New"), QStringLiteral("Times New Roman")};
const QStringList kSizes = {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};
// An index into kSizes, not a size: entries 0 to 3 are 6, 7, 8 and 9, so 4 is "10". Inserting a
// smaller size into the list means moving this along.
constexpr int kDefaultSizeIndex = 4; // "10"

// The plain QToolButton rule at the end does not cancel the borders above it, because rules with a
// state such as :pressed or :checked are more specific and win whatever their order.
const char *const kToolButtonStyle =
    "QToolButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #dadbde, stop: 1 "
    "#f6f7fa); border-radius: 4px; border: 1px inset darkgray; padding: 1px;}"
    "QToolButton:open { background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #dadbde, stop: 1 "
    "#f6f7fa); border-radius: 4px; border: 1px inset darkgray; padding: 1px;}"
    "QToolButton::menu-indicator { position: absolute; top: 12px; left: 20px; }"
    "QToolButton:checked {background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #dadbde, stop: 1 "
    "#f6f7fa);  border-radius: 4px; border: 1px inset darkgray; padding: 2px; margin-right: 1px; margin-bottom: 1px}"
    "QToolButton { border: none;}";

QPixmap filled(int side, const QColor &color)
{
    // A new QPixmap holds undefined pixels until it is filled, so the fill must cover the whole
    // picture before it is returned.
    QPixmap picture(side, side);
    picture.fill(color);
    return picture;
}

} // namespace

TextMiniToolbar::TextMiniToolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TextMiniToolbar"));
    // The two rows are 26 high each; with the 2 pixel margins they need 56 of the 62 pixels.
    resize(234, 62);
    auto *rows = new QVBoxLayout(this);
    rows->setSpacing(0);
    rows->setContentsMargins(2, 2, 2, 2);

    auto *top = new QFrame(this);
    top->setFrameShape(QFrame::NoFrame);
    auto *topRow = new QHBoxLayout(top);
    topRow->setSpacing(2);
    topRow->setContentsMargins(2, 0, 0, 0);
    m_textColorButton = new QPushButton(top);
    m_textColorButton->setObjectName(QStringLiteral("textColor"));
    m_textColorButton->setFixedSize(26, 26);
    m_textColorButton->setStyleSheet(QStringLiteral("QPushButton {\n\tborder: 1px solid grey;\nbackground-color: white;\n}"));
    m_textColorButton->setIconSize(QSize(20, 20));
    m_textColorButton->setFlat(true);
    m_family = new QComboBox(top);
    m_family->setObjectName(QStringLiteral("comboBox"));
    m_family->setFixedHeight(26);
    m_size = new QComboBox(top);
    m_size->setObjectName(QStringLiteral("fontSizeComboBox"));
    m_size->setFixedHeight(26);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->addItems(kSizes);
    m_size->setCurrentIndex(kDefaultSizeIndex);
    topRow->addWidget(m_textColorButton);
    topRow->addWidget(m_family);
    topRow->addWidget(m_size);

    auto *bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::NoFrame);
    // The 234 pixel width less the two side margins of 2 leaves 230. The seven controls take 26 +
    // 40 + 4 * 26 + 30 = 200 and the six gaps 12, so the row has 18 pixels to spare.
    bottom->setFixedWidth(230);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setSpacing(2);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    m_highlighterSwatch = new QLabel(bottom);
    m_highlighterSwatch->setObjectName(QStringLiteral("highlighterColor"));
    m_highlighterSwatch->setFixedSize(26, 26);
    m_highlighterSwatch->setStyleSheet(QStringLiteral("QLabel {\n\tborder: 1px solid grey;\nbackground-color: white;\n}"));
    m_highlighterSwatch->setAlignment(Qt::AlignCenter);
    m_highlighterButton = new QToolButton(bottom);
    m_highlighterButton->setObjectName(QStringLiteral("highlighterButton"));
    m_highlighterButton->setFixedSize(40, 26);
    ToolIcons::set(m_highlighterButton, QStringLiteral("highlighter.png"));
    m_highlighterButton->setIconSize(QSize(20, 20));
    m_highlighterButton->setCheckable(true);
    m_highlighterButton->setAutoRaise(true);
    m_highlighterButton->setArrowType(Qt::NoArrow);
    // The style buttons are created with the bar itself as parent; adding them to the bottom row's
    // layout below moves them into that row's frame.
    m_bold = makeStyleButton(QStringLiteral("text_bold.png"));
    m_bold->setObjectName(QStringLiteral("bold"));
    m_italic = makeStyleButton(QStringLiteral("text_italics.png"));
    m_italic->setObjectName(QStringLiteral("italic"));
    m_underline = makeStyleButton(QStringLiteral("text_underlined.png"));
    m_underline->setObjectName(QStringLiteral("underline"));
    m_strikeout = makeStyleButton(QStringLiteral("text_strikethrough.png"));
    m_strikeout->setObjectName(QStringLiteral("strikeout"));
    m_align = new QToolButton(bottom);
    m_align->setObjectName(QStringLiteral("align"));
    m_align->setFixedSize(30, 26);
    ToolIcons::set(m_align, QStringLiteral("text_align_left.png"));
    m_align->setIconSize(QSize(20, 20));
    // A click opens the menu at once, as this button has no state of its own. Its menu is made by
    // Qt from the actions that alignAction adds to the button.
    m_align->setPopupMode(QToolButton::InstantPopup);
    m_align->setAutoRaise(true);
    // The order of this list is the order of the controls from left to right.
    for (QWidget *w : std::initializer_list<QWidget *>{m_highlighterSwatch, m_highlighterButton, m_bold, m_italic,
                                                      m_underline, m_strikeout, m_align})
        bottomRow->addWidget(w);
    rows->addWidget(top);
    rows->addWidget(bottom);

    m_family->addItems(kFamilies);
    m_family->setCurrentIndex(0);
    // With Qt::Tool the bar is a window of its own even though it has a parent, so it can lie
    // outside the parent's edges. The parent still owns it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    // These use toggled rather than clicked, so a change made by setChecked is reported too. That
    // is why showFont has to block the buttons' signals.
    connect(m_bold, &QPushButton::toggled, this, &TextMiniToolbar::boldChanged);
    connect(m_italic, &QPushButton::toggled, this, &TextMiniToolbar::italicChanged);
    connect(m_underline, &QPushButton::toggled, this, &TextMiniToolbar::underlineChanged);
    connect(m_strikeout, &QPushButton::toggled, this, &TextMiniToolbar::strikeoutChanged);
    connect(m_highlighterButton, &QToolButton::toggled, this, &TextMiniToolbar::highlighterClicked);
    // A button's shortcut acts as a click on it, so the key press also flips the checked state and
    // is reported through toggled like a mouse click.
    m_bold->setShortcut(QKeySequence::Bold);
    m_italic->setShortcut(QKeySequence::Italic);
    m_underline->setShortcut(QKeySequence::Underline);

    m_alignGroup = new QActionGroup(this);
    m_alignGroup->setExclusive(true);
    // Makes one entry of the alignment menu. The group keeps at most one entry checked and reports
    // the pick, while adding the action to m_align puts it into that button's menu. The bar owns
    // the action.
    auto alignAction = [this](const QString &icon) {
        auto *action = new QAction(this);
        ToolIcons::set(action, icon);
        action->setCheckable(true);
        m_alignGroup->addAction(action);
        m_align->addAction(action);
        return action;
    };
    m_left = alignAction(QStringLiteral("text_align_left.png"));
    m_center = alignAction(QStringLiteral("text_align_center.png"));
    m_right = alignAction(QStringLiteral("text_align_right.png"));
    m_justify = alignAction(QStringLiteral("text_align_justified.png"));
    connect(m_alignGroup, &QActionGroup::triggered, this, &TextMiniToolbar::alignmentActionTriggered);
    // Connected after the lists were filled and their first entries selected; connected earlier,
    // those steps would be reported as font choices.
    connect(m_size, &QComboBox::currentIndexChanged, this, &TextMiniToolbar::fontSizeChanged);
    connect(m_family, &QComboBox::currentTextChanged, this, &TextMiniToolbar::fontFamilyChanged);
    connect(m_textColorButton, &QPushButton::clicked, this, &TextMiniToolbar::foregroundColorClicked);
    // A short click switches the highlighter on or off, and holding the button down opens the
    // colour drop-down.
    m_highlighterButton->setPopupMode(QToolButton::DelayedPopup);
    m_highlighterButton->setStyleSheet(QLatin1String(kToolButtonStyle));
    m_align->setStyleSheet(QLatin1String(kToolButtonStyle));

    m_dropdown = new ColorPickerDropdown(this);
    // setMenu does not take ownership; the drop-down is deleted with the bar, its parent.
    m_highlighterButton->setMenu(m_dropdown);
    connect(m_dropdown, &ColorPickerDropdown::changeColor, this, &TextMiniToolbar::highlighterColorChanged);
    connect(m_dropdown, &ColorPickerDropdown::noColor, this, &TextMiniToolbar::highlighterNoColor);
    connect(m_dropdown, &ColorPickerDropdown::stopHighlighting, this, &TextMiniToolbar::highlighterStopHighlighting);
    // Comes last because it writes to the buttons, boxes and alignment actions, which must exist
    // by then.
    retranslate();
}

void TextMiniToolbar::retranslate()
{
    setWindowTitle(tr("Form"));
    SetToolTipAndName(m_textColorButton, tr("Text Color"));
    SetToolTipAndName(m_family, tr("Font Family"));
    SetToolTipAndName(m_size, tr("Font Size"));
    m_highlighterSwatch->setToolTip(tr("Highlighter Color"));
    SetToolTipAndName(m_highlighterButton, tr("Highlighter"));
    SetToolTipAndName(m_strikeout, tr("Strike out"));
    SetToolTipAndName(m_align, tr("Alignment"));
    m_left->setText(tr("Align Left"));
    m_center->setText(tr("Align Center"));
    m_right->setText(tr("Align Right"));
    m_justify->setText(tr("Justify"));
    // Adds the key to the tip, for instance "Bold (Ctrl+B)". The key is taken from the same
    // standard key as the button's shortcut, so the two agree.
    const auto keyTip = [](const QString &what, QKeySequence::StandardKey key) {
        return QStringLiteral("%1 (%2)").arg(what, QKeySequence(key).toString(QKeySequence::PortableText));
    };
    SetToolTipAndName(m_bold, keyTip(tr("Bold"), QKeySequence::Bold));
    SetToolTipAndName(m_italic, keyTip(tr("Italic"), QKeySequence::Italic));
    SetToolTipAndName(m_underline, keyTip(tr("Underline"), QKeySequence::Underline));
}

void TextMiniToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so the texts change while the
    // bar is open. Texts set elsewhere than in retranslate would stay in the old language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The controls, frames and actions have the bar or one of its frames as parent, so Qt deletes them
// and nothing is left to do here.
TextMiniToolbar::~TextMiniToolbar() = default;

QPushButton *TextMiniToolbar::makeStyleButton(const QString &icon)
{
    auto *button = new QPushButton(this);
    button->setFixedSize(26, 26);
    ToolIcons::set(button, icon);
    button->setIconSize(QSize(20, 20));
    button->setCheckable(true);
    button->setFlat(true);
    return button;
}

QList<QAction *> TextMiniToolbar::alignmentActions() const
{
    return {m_left, m_center, m_right, m_justify};
}

bool TextMiniToolbar::showFont(const QFont &font)
{
    const QString family = font.family();
    int familyIndex = kFamilies.indexOf(family);
    // A shorter name can still match: "Courier" is part of "Courier New" and gives index 1. The
    // reverse does not hold, so "Arial Black" is not found in "Arial" and the result is false.
    if (familyIndex < 0) {
        for (int i = 0; i < m_family->count(); ++i) {
            if (m_family->itemText(i).contains(family, Qt::CaseInsensitive)) {
                familyIndex = i;
                break;
            }
        }
    }
    const bool found = familyIndex >= 0;
    // A font sized in pixels has a point size of -1, which is not in the list and so falls back to
    // the default entry. The fallback changes only what is shown; the result speaks of the family
    // alone.
    int sizeIndex = kSizes.indexOf(QString::number(font.pointSize()));
    if (sizeIndex < 0)
        sizeIndex = kDefaultSizeIndex;
    // What the caret stands on is shown, never reported: reporting it would merge the format
    // at the caret into the whole selection.
    const QSignalBlocker b1(m_family), b2(m_size), b3(m_bold), b4(m_italic), b5(m_underline), b6(m_strikeout);
    m_family->setCurrentIndex(found ? familyIndex : 0);
    m_size->setCurrentIndex(sizeIndex);
    // Weights between normal and bold, such as medium and demi-bold, also show as bold.
    m_bold->setChecked(font.weight() > QFont::Normal);
    m_italic->setChecked(font.style() != QFont::StyleNormal);
    m_underline->setChecked(font.underline());
    m_strikeout->setChecked(font.strikeOut());
    return found;
}

void TextMiniToolbar::showAlignment(Qt::Alignment alignment)
{
    QAction *action = nullptr;
    // The whole value is compared, not single flags, so horizontal centring without the vertical
    // flag matches none of these.
    if (alignment == Qt::AlignLeft)
        action = m_left;
    else if (alignment == Qt::AlignCenter)
        action = m_center;
    else if (alignment == Qt::AlignRight)
        action = m_right;
    else if (alignment == Qt::AlignJustify)
        action = m_justify;
    if (!action)
        return;
    // Checking an action by code emits toggled but not triggered, and the bar listens to the
    // group's triggered signal, so nothing is reported. The exclusive group unchecks the previous
    // entry.
    action->setChecked(true);
    ToolIcons::set(m_align, ToolIcons::nameOf(action));
}

void TextMiniToolbar::showTextColor(const QColor &color)
{
    m_textColorButton->setIcon(QIcon(filled(23, color)));
    m_textColor = color;
}

void TextMiniToolbar::showHighlighterColor(const QColor &color)
{
    // This compares the colour channels as well as alpha. Qt::transparent is black with alpha 0,
    // so white with alpha 0 would take the other branch.
    if (color == QColor(Qt::transparent)) {
        m_highlighterSwatch->setPixmap(ToolIcons::noFillPicture(20));
        m_highlighterSwatch->setProperty("wbIcon", QStringLiteral("opaque.png"));
    } else {
        m_highlighterSwatch->setPixmap(filled(20, color));
        // An invalid QVariant removes the property, so the swatch no longer carries the name of
        // the no-colour picture once a real colour is shown.
        m_highlighterSwatch->setProperty("wbIcon", QVariant());
    }
    m_highlighterColor = color;
}

void TextMiniToolbar::setHighlighterChecked(bool checked)
{
    // toggled is emitted only if the state really changes, so setting the present state again
    // reports nothing.
    m_highlighterButton->setChecked(checked);
}

bool TextMiniToolbar::isBoldChecked() const { return m_bold->isChecked(); }
bool TextMiniToolbar::isItalicChecked() const { return m_italic->isChecked(); }
bool TextMiniToolbar::isUnderlineChecked() const { return m_underline->isChecked(); }
bool TextMiniToolbar::isStrikeoutChecked() const { return m_strikeout->isChecked(); }
bool TextMiniToolbar::isHighlighterChecked() const { return m_highlighterButton->isChecked(); }

int TextMiniToolbar::currentFontSize() const
{
    return m_size->currentText().toInt();
}

QString TextMiniToolbar::currentFontFamily() const
{
    return m_family->currentText();
}

void TextMiniToolbar::highlighterClicked(bool b)
{
    Q_EMIT highlighterChanged(b);
}

void TextMiniToolbar::fontSizeChanged(int index)
{
    Q_EMIT fontSizeComboboxChanged(m_size->itemText(index).toInt());
}

void TextMiniToolbar::foregroundColorClicked()
{
    // The dialog blocks until it is closed and returns an invalid colour if cancelled, which is
    // passed on as it is. m_textColor is not touched here; it changes through showTextColor.
    Q_EMIT foregroundColorChanged(QColorDialog::getColor(m_textColor, this));
}

void TextMiniToolbar::backgroundColorClicked()
{
    const QColor color = QColorDialog::getColor(m_highlighterColor, this);
    Q_EMIT backgroundColorChanged(color);
    showHighlighterColor(color);
}

void TextMiniToolbar::alignmentActionTriggered(QAction *action)
{
    Qt::Alignment value = Qt::AlignLeft;
    if (action == m_right)
        value = Qt::AlignRight;
    else if (action == m_center)
        value = Qt::AlignCenter;
    else if (action == m_justify)
        value = Qt::AlignJustify;
    if (action == m_left || action == m_right || action == m_center || action == m_justify)
        ToolIcons::set(m_align, ToolIcons::nameOf(action));
    Q_EMIT alignmentChanged(value);
}

void TextMiniToolbar::highlighterColorChanged(QColor color)
{
    // The colour is stored before the button is checked, so a receiver of highlighterChanged that
    // reads currentHighlighterColor gets the new one. If the button was already checked, this slot
    // emits nothing.
    showHighlighterColor(color);
    m_highlighterButton->setChecked(true);
}

void TextMiniToolbar::highlighterNoColor()
{
    // While this signal is handled, currentHighlighterColor still gives the former colour; it is
    // transparent by the time checking the button reports highlighterChanged.
    Q_EMIT backgroundColorChanged(QColor(Qt::transparent));
    showHighlighterColor(QColor(Qt::transparent));
    m_highlighterButton->setChecked(true);
}

void TextMiniToolbar::highlighterStopHighlighting()
{
    m_highlighterButton->setChecked(false);
    // Unchecking a button that is already off emits nothing, so this call makes sure that stopping
    // is reported. If the button was on, receivers get false twice and must cope with the repeat.
    highlighterClicked(false);
}

} // namespace ZB
