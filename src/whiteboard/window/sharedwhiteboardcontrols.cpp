// The controls the whiteboard window builds in code: the "Colors" tool bar (where the palette
// goes) and the "Properties" tool bar with the text-format and paint-property controls, all
// hidden until a tool or a text asks for them.

#include "whiteboard/window/sharedwhiteboard.h"

#include "foundation/accessibility.h"
#include "whiteboard/model/item.h"
#include "whiteboard/tools/wbicons.h"
#include "whiteboard/window/wbwindowform.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace ZB {

namespace {

// Makes the strip that holds a group of format buttons. The layout is installed on the frame by
// its constructor, which is what lets formatButton() reach it through row->layout().
QFrame *rowFrame(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignLeft);
    return frame;
}

// The row must already have a layout, as one from rowFrame() does. The button is checkable because
// it shows a state, such as bold being on, and because an exclusive button group works through
// checked buttons.
QPushButton *formatButton(QFrame *row, const char *icon)
{
    auto *button = new QPushButton(row);
    button->setCheckable(true);
    button->setMaximumSize(25, 25);
    button->setIcon(wbIcon(QString::fromLatin1(icon)));
    row->layout()->addWidget(button);
    return button;
}

// A label over a control in a column frame of its own, hidden at first.
QFrame *labelledColumn(QWidget *parent, QLabel *label, QWidget *control)
{
    auto *frame = new QFrame(parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setAlignment(Qt::AlignLeft);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Callers create the label and the control without a parent; from here on the frame owns both
    // and deletes them with itself.
    label->setParent(frame);
    control->setParent(frame);
    label->setBuddy(control);
    layout->addWidget(label, 0, Qt::AlignCenter);
    layout->addWidget(control, 0, Qt::AlignCenter);
    // Hiding the frame hides the label and the control together, so a caller has one widget to
    // show or hide per property.
    frame->hide();
    return frame;
}

} // namespace

// Needs the form's actions to exist already, since createPaintPropertyControls() uses one of them.
// The properties bar has to be created before the two helper calls, which use it as parent and add
// their frames to it; the text controls come first and so stand to the left.
void SharedWhiteBoard::createToolbars()
{
    m_colorsToolbar = new QToolBar;
    // QMainWindow identifies tool bars by object name when it saves and restores their layout, so
    // a changed name would lose the stored position.
    m_colorsToolbar->setObjectName(QStringLiteral("m_colorsToolbar"));
    addToolBar(Qt::TopToolBarArea, m_colorsToolbar);
    // The break goes in front of the colors bar and starts a new row there. The properties bar is
    // added later without a break, so it follows in the same row.
    insertToolBarBreak(m_colorsToolbar);

    m_propertiesToolbar = new QToolBar;
    m_propertiesToolbar->setObjectName(QStringLiteral("m_propertiesToolbar"));
    m_propertiesToolbar->setMinimumHeight(47);
    // This narrow frame stays visible and holds the height of 47 while the other controls are
    // hidden, so the bar does not change height as they come and go.
    auto *spacer = new QFrame(m_propertiesToolbar);
    spacer->setMinimumSize(1, 47);
    m_propertiesToolbar->addWidget(spacer);
    createTextFormatControls();
    createPaintPropertyControls();
    addToolBar(Qt::TopToolBarArea, m_propertiesToolbar);
    for (QToolBar *bar : {m_propertiesToolbar, m_colorsToolbar})
        bar->setIconSize(QSize(24, 24));
}

// Lays out a grid with the labels in row 0 and their controls in row 1, one column per property.
// The texts stay empty until retranslateControls() fills them in.
void SharedWhiteBoard::createTextFormatControls()
{
    m_textFormatFrame = new QFrame(m_propertiesToolbar);
    auto *grid = new QGridLayout(m_textFormatFrame);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter);

    m_fontFamilyLabel = new QLabel(m_textFormatFrame);
    m_fontFamilyCombo = new QComboBox(m_textFormatFrame);
    // Equal minimum and maximum fix the width, whatever the length of the chosen font name.
    m_fontFamilyCombo->setMinimumWidth(115);
    m_fontFamilyCombo->setMaximumWidth(115);
    m_fontFamilyCombo->addItems({QStringLiteral("Arial"), QStringLiteral("Courier New"),
                                 QStringLiteral("Times New Roman")});
    m_fontFamilyCombo->setCurrentIndex(0);
    m_fontSizeLabel = new QLabel(m_textFormatFrame);
    m_fontSizeCombo = new QComboBox(m_textFormatFrame);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_fontSizeCombo->addItem(QString::number(size));
    // An index, not a size: entries 0, 1 and 2 are 8, 9 and 10, so the initial size is 10. Adding
    // a size at the front of the list would change it.
    m_fontSizeCombo->setCurrentIndex(2);
    m_fontFamilyLabel->setBuddy(m_fontFamilyCombo);
    m_fontSizeLabel->setBuddy(m_fontSizeCombo);

    m_fontStyleLabel = new QLabel(m_textFormatFrame);
    m_fontStyleFrame = rowFrame(m_textFormatFrame);
    m_boldButton = formatButton(m_fontStyleFrame, "text_bold.png");
    m_italicButton = formatButton(m_fontStyleFrame, "text_italics.png");
    m_underlineButton = formatButton(m_fontStyleFrame, "text_underlined.png");
    m_strikeOutButton =
        formatButton(m_fontStyleFrame, "text_strikethrough.png");
    m_alignmentLabel = new QLabel(m_textFormatFrame);
    m_alignmentFrame = rowFrame(m_textFormatFrame);
    m_alignLeftButton = formatButton(m_alignmentFrame, "text_align_left.png");
    m_alignCenterButton =
        formatButton(m_alignmentFrame, "text_align_center.png");
    m_alignRightButton = formatButton(m_alignmentFrame, "text_align_right.png");
    m_alignJustifyButton =
        formatButton(m_alignmentFrame, "text_align_justified.png");

    auto *styles = new QButtonGroup(m_textFormatFrame);
    // Styles combine, so bold and italic can be down together.
    styles->setExclusive(false);
    for (QPushButton *button : {m_boldButton, m_italicButton, m_underlineButton, m_strikeOutButton})
        styles->addButton(button);
    auto *alignments = new QButtonGroup(m_textFormatFrame);
    // Pressing one alignment releases the previous one. None is checked at first, so the group
    // shows no alignment until one is set.
    alignments->setExclusive(true);
    for (QPushButton *button :
         {m_alignLeftButton, m_alignCenterButton, m_alignRightButton, m_alignJustifyButton})
        alignments->addButton(button);

    const QList<QPair<QWidget *, QWidget *>> columns = {
        {m_fontFamilyLabel, m_fontFamilyCombo},
        {m_fontSizeLabel, m_fontSizeCombo},
        {m_fontStyleLabel, m_fontStyleFrame},
        {m_alignmentLabel, m_alignmentFrame}};
    for (int column = 0; column < columns.size(); ++column) {
        grid->addWidget(columns[column].first, 0, column, Qt::AlignCenter);
        grid->addWidget(columns[column].second, 1, column, Qt::AlignCenter);
        // The parts are hidden one by one and not through m_textFormatFrame, since the visibility
        // of a widget added to a QToolBar is governed by the action addWidget() returns. To show a
        // property, both its label and its control must be shown.
        columns[column].first->hide();
        columns[column].second->hide();
    }
    m_propertiesToolbar->addWidget(m_textFormatFrame);
}

// Builds the three labelled columns in one frame and puts the restore action after them. The
// labels and controls start without a parent and pass to their column frames in labelledColumn().
void SharedWhiteBoard::createPaintPropertyControls()
{
    auto *frame = new QFrame(m_propertiesToolbar);
    auto *row = new QHBoxLayout(frame);
    row->setSpacing(3);
    row->setContentsMargins(2, 0, 2, 0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter);

    m_lineWidthLabel = new QLabel;
    m_lineWidthSpin = new QSpinBox;
    m_lineWidthSpin->setRange(1, 100);
    m_lineWidthSpin->setValue(2);
    m_lineWidthFrame = labelledColumn(frame, m_lineWidthLabel, m_lineWidthSpin);
    m_sidesLabel = new QLabel;
    m_sidesSpin = new QSpinBox;
    // No value is set, so the range itself raises the spin box's initial 0 to 3, the smallest
    // number of sides a polygon can have.
    m_sidesSpin->setRange(3, 25);
    m_sidesFrame = labelledColumn(frame, m_sidesLabel, m_sidesSpin);
    m_fillStyleLabel = new QLabel;
    m_fillStyleCombo = new QComboBox;
    // Each entry carries its style, as its text is translated.
    for (int style : {Item::StyleOutline, Item::StyleFilled, Item::StyleSolid})
        m_fillStyleCombo->addItem(QString(), style);
    m_fillStyleCombo->setCurrentIndex(0);
    m_fillStyleFrame = labelledColumn(frame, m_fillStyleLabel, m_fillStyleCombo);
    for (QFrame *column : {m_lineWidthFrame, m_sidesFrame, m_fillStyleFrame})
        row->addWidget(column);
    m_propertiesToolbar->addWidget(frame);
    m_propertiesToolbar->addAction(m_ui->actionRestoreImageToOriginalSize);
    // Visibility belongs to the action, so this hides it in every menu or tool bar that holds it,
    // not just in this one.
    m_ui->actionRestoreImageToOriginalSize->setVisible(false);
}

// Sets texts only, so it can run again whenever the language changes without disturbing values or
// visibility. It must run after createToolbars(), because it uses the controls without testing for
// null.
void SharedWhiteBoard::retranslateControls()
{
    m_colorsToolbar->setWindowTitle(tr("Colors"));
    m_propertiesToolbar->setWindowTitle(tr("Properties"));
    m_fontFamilyLabel->setText(tr("Font:"));
    m_fontFamilyCombo->setToolTip(tr("Font Family"));
    m_fontSizeLabel->setText(tr("Size:"));
    m_fontSizeCombo->setToolTip(tr("Font Size"));
    m_fontStyleLabel->setText(tr("Style:"));
    // The format buttons show an icon and no text, so these words are what describes them to the
    // user.
    SetToolTipAndName(m_boldButton, tr("Bold"));
    SetToolTipAndName(m_italicButton, tr("Italic"));
    SetToolTipAndName(m_underlineButton, tr("Underline"));
    SetToolTipAndName(m_strikeOutButton, tr("Strikethrough"));
    m_alignmentLabel->setText(tr("Alignment:"));
    SetToolTipAndName(m_alignLeftButton, tr("Align Left"));
    SetToolTipAndName(m_alignCenterButton, tr("Align Center"));
    SetToolTipAndName(m_alignRightButton, tr("Align Right"));
    SetToolTipAndName(m_alignJustifyButton, tr("Justified"));
    m_lineWidthLabel->setText(tr("Width:"));
    m_lineWidthSpin->setToolTip(tr("Pen line width"));
    m_sidesLabel->setText(tr("Sides:"));
    m_sidesSpin->setToolTip(tr("Number of polygon's sides"));
    m_fillStyleLabel->setText(tr("Style:"));
    // The item texts are replaced in place, which keeps the chosen entry and the style stored with
    // it.
    m_fillStyleCombo->setItemText(0, tr("Outline"));
    m_fillStyleCombo->setItemText(1, tr("Filled"));
    m_fillStyleCombo->setItemText(2, tr("Solid"));
    m_fillStyleCombo->setToolTip(tr("Fill style"));
}

} // namespace ZB
