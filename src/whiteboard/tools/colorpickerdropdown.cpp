/*
 * Lays out the menu as a five-column grid of flat swatch buttons built from one static table, with
 * two full-width text buttons below. The same table supplies the tool tips: the group's buttons
 * are paired with it by index, at construction and again on a language change. A swatch click
 * arrives through the button group, and its colour is read from the button's palette, not from the
 * table. The two wide buttons stay outside the group and have handlers of their own.
 */
#include "whiteboard/tools/colorpickerdropdown.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>

namespace ZB {

namespace {

struct SwatchSpec
{
    // Source text only: the macro marks it for extraction and retranslate looks it up under the
    // same context string, so the two contexts must match.
    const char *name;     // tool tip
    // The constructor also compares this with "green" to choose the style, so renaming that entry
    // would change its look.
    const char *object;   // object name
    // Zero-based grid cell. Rows 0 to 2 hold five swatches each; rows 3 and 4 belong to the wide
    // buttons.
    int row, column;
    // Written without alpha: QColor built from a QRgb ignores that byte and is opaque.
    QRgb colour;
};

// Creation order, which is also the button group's.
constexpr SwatchSpec kSwatches[] = {
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Blue"), "blue", 0, 4, 0x0000FF},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Red"), "red", 1, 0, 0xFF0000},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Yellow"), "yellow", 0, 0, 0xFFFF00},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Green"), "green", 0, 1, 0x00FF00},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Dark Blue"), "darkblue", 1, 1, 0x00007F},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Turquoise"), "turquoise", 0, 2, 0x00FFFF},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Teal"), "pushButton", 1, 2, 0x007F7F},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Pink"), "pink", 0, 3, 0xFF00FF},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Dark Green"), "darkgreen", 1, 3, 0x007F00},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Dark Red"), "darkred", 2, 0, 0x7F0000},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Dark Yellow"), "darkyellow", 2, 1, 0x7F7F00},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Gray"), "darkgray", 2, 2, 0x7F7F7F},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Light Gray"), "lightgray", 2, 3, 0xBEBEBE},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Violet"), "purple", 1, 4, 0x7F007F},
    {QT_TRANSLATE_NOOP("ColorPickerDropdown", "Black"), "black", 2, 4, 0x000000},
};

// Fills the markers in turn: blue, 0x0000FF, gives rgb(0, 0, 255). Without padding the last marker
// becomes an empty string.
QString swatchStyle(const QColor &c, bool padding)
{
    return QStringLiteral("QPushButton {\n\tborder: 1px solid grey;\n\tbackground-color: rgb(%1, %2, %3);\n%4 }\n"
                          "QPushButton:default { border-color: grey; }\nQPushButton:hover { border-color: red; }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(padding ? QStringLiteral("\tpadding: 1px;\n") : QString());
}

} // namespace

ColorPickerDropdown::ColorPickerDropdown(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("ColorPickerDropdown"));
    setWindowIcon(ToolIcons::icon(QStringLiteral("colorwheel.png")));
    // The width fits the grid exactly: five swatches of 24, four gaps of 4 and two margins of 4
    // make 144.
    resize(144, 142);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);
    m_colorButtonGroup = new QButtonGroup(this);
    for (const SwatchSpec &swatch : kSwatches) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(swatch.object));
        button->setFixedSize(24, 24);
        button->setAutoFillBackground(false);
        button->setFlat(true);
        button->setIconSize(QSize(25, 25));
        // The green swatch has no padding line; otherwise the swatches are alike.
        button->setStyleSheet(swatchStyle(QColor(swatch.colour), qstrcmp(swatch.object, "green") != 0));
        m_colorButtonGroup->addButton(button);
        grid->addWidget(button, swatch.row, swatch.column);
    }
    m_noColor = new QPushButton(this);
    m_noColor->setObjectName(QStringLiteral("noColor"));
    m_noColor->setIconSize(QSize(20, 20));
    m_noColor->setStyleSheet(
        QStringLiteral("QPushButton {\n\tborder-bottom: 1px solid grey;\n }\nQPushButton:default { border-color: grey; }"));
    grid->addWidget(m_noColor, 3, 0, 1, 5);
    m_stopHighlighting = new QPushButton(this);
    m_stopHighlighting->setObjectName(QStringLiteral("stopHighlighting"));
    grid->addWidget(m_stopHighlighting, 4, 0, 1, 5);

    // Must follow the filling of the group and the creation of both text buttons, since it uses
    // them all.
    retranslate();

    connect(m_colorButtonGroup, &QButtonGroup::buttonClicked, this, &ColorPickerDropdown::clickedColor);
    connect(m_noColor, &QPushButton::clicked, this, &ColorPickerDropdown::noColorClicked);
    connect(m_stopHighlighting, &QPushButton::clicked, this, &ColorPickerDropdown::stopHighlightingClicked);
}

ColorPickerDropdown::~ColorPickerDropdown() = default;

void ColorPickerDropdown::retranslate()
{
    setWindowTitle(tr("Colorpicker"));
    // One table entry is read per button, so a button added to the group without an entry of its
    // own would read past the table's end.
    const QList<QAbstractButton *> swatches = m_colorButtonGroup->buttons();
    for (int i = 0; i < swatches.size(); ++i)
        SetToolTipAndName(swatches[i], QCoreApplication::translate("ColorPickerDropdown", kSwatches[i].name));
    m_noColor->setText(tr("No Color"));
    m_stopHighlighting->setText(tr("Stop Highlighting"));
}

void ColorPickerDropdown::changeEvent(QEvent *event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

QList<QAbstractButton *> ColorPickerDropdown::buttons() const
{
    QList<QAbstractButton *> all = m_colorButtonGroup->buttons();
    // Appended to a copy of the group's list, so these two do not join the group.
    all << m_noColor << m_stopHighlighting;
    return all;
}

QColor ColorPickerDropdown::buttonColor(QAbstractButton *button)
{
    // The style sheet's background reaches the palette once the style has polished the button.
    button->ensurePolished();
    return button->palette().color(QPalette::Window);
}

// The buttons are child widgets, not menu actions, so QMenu does not close by itself when one is
// clicked; each handler has to hide it.
void ColorPickerDropdown::clickedColor(QAbstractButton *button)
{
    setVisible(false);
    Q_EMIT changeColor(buttonColor(button));
}

void ColorPickerDropdown::noColorClicked()
{
    setVisible(false);
    Q_EMIT noColor();
}

void ColorPickerDropdown::stopHighlightingClicked()
{
    setVisible(false);
    Q_EMIT stopHighlighting();
}

} // namespace ZB
