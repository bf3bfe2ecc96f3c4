/*
 * Shows a primary and a secondary colour swatch, an opacity slider and a two-row grid of colours,
 * and reports what the user picks. Colours chosen by click, digit shortcut, drop or swap go
 * through setPrimaryColor() or setSecondaryColor(), which repaint the swatch and pass the colour
 * on. The palette of each swatch and colour cell holds its colour, which is read back from there.
 * The grid has a standard and a highlighter set, and clearColorGrid() has to empty one before the
 * other is built. Slider changes go out as pressed, moved and released signals.
 */
#include "whiteboard/tools/colorpicker.h"

#include "whiteboard/tools/toolbarbutton.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolTip>
#include <qdrawutil.h>

namespace ZB {

namespace {

constexpr int kCellSide = 18;
constexpr int kSwatchSide = 23;
// The opacity caption and slider right of the swatches, and the room of each colour set's grid.
constexpr int kCaptionLeft = 40;
constexpr int kCaptionWidth = 61;
// Sized for the 18-pixel cells: ten standard columns take 180 of these 185 pixels, seven
// highlighter columns 126 of the 130.
constexpr int kStandardGridRoom = 185;
constexpr int kHighlighterGridRoom = 130;

QString cellStyle(const QColor &background, bool whiteText)
{
    return QStringLiteral("QFrame, QLabel {background-color: rgb(%1,%2,%3); border: 1px solid black; color : %4}")
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue())
        .arg(whiteText ? QStringLiteral("white") : QStringLiteral("black"));
}

QPixmap noFillPicture()
{
    return ToolIcons::noFillPicture(kSwatchSide);
}

// Polishing comes first because a grid cell gets its colour from a style sheet, which reaches the
// palette only once the widget is polished. A cell not yet shown could otherwise report another
// colour.
QColor windowColour(const QWidget *widget)
{
    const_cast<QWidget *>(widget)->ensurePolished();
    return widget->palette().color(QPalette::Window);
}

void setSwatch(QLabel *swatch, const QColor &background)
{
    QPalette palette = swatch->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(background, Qt::SolidPattern));
    swatch->setPalette(palette);
    swatch->update();
}

// The primary and secondary colour: the colour (the palette's Window brush) over the whole
// square, the no-fill picture on top when set, and a sunken frame. Painted here rather than
// left to autoFillBackground and the frame style: under the whiteboard window's style sheet
// the style paints a frame's inside in window grey, which left the colour a one-pixel rim.
class Swatch : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect box = rect();
        painter.fillRect(box, palette().brush(QPalette::Window));
        const QPixmap picture = pixmap();
        if (!picture.isNull()) {
            // Device independent, so that a picture made for a high-density screen is centred by
            // the room it takes and not by its pixel count. A 23-pixel picture in the 23-pixel
            // swatch shares its centre (11, 11) and lands at the origin.
            const QSize size = picture.deviceIndependentSize().toSize();
            painter.drawPixmap(QRect(QPoint(0, 0), size).translated(box.center() - QRect(QPoint(0, 0), size).center()),
                               picture);
        }
        qDrawShadePanel(&painter, box, palette(), true, 1);
    }
};

} // namespace

// ---- Cells ----

ColorLabel::ColorLabel(QWidget *parent, const QString &name)
    : QLabel(parent)
{
    setToolTip(name);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    // No menu on a right click: the right button picks the secondary colour.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFixedSize(kCellSide, kCellSide);
    setFrameShape(QFrame::NoFrame);
}

QColor ColorLabel::color() const
{
    return windowColour(this);
}

// Not passed on to QLabel: the event stays accepted, so the cell keeps the mouse and gets the
// matching release.
void ColorLabel::mousePressEvent(QMouseEvent *event)
{
    if (m_dragEnabled && (event->buttons() & Qt::LeftButton))
        m_pressPosition = event->position().toPoint();
}

// A release outside the cell is no click, so the user can back out by sliding off it. The member
// is written after the signal, so a slot of clicked() must leave the cell alive; clearColorGrid()
// deletes cells at once and must not run from there.
void ColorLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (QRect(0, 0, width(), height()).contains(event->position().toPoint()))
        Q_EMIT clicked(event->button());
    m_pressPosition = QPoint();
}

void ColorLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragEnabled || !(event->buttons() & Qt::LeftButton))
        return;
    // A small tremor stays a click: with Qt's default distance of 10, a move of 6 across and 4
    // down is not yet a drag, 6 and 5 is.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() <= QApplication::startDragDistance())
        return;
    auto *mime = new QMimeData;
    mime->setColorData(color());
    QPixmap picture(30, 25);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(color());
        painter.drawRect(QRect(0, 0, 29, 24));
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // A negative hot spot puts the picture 10 pixels right of and below the pointer, so the point
    // aimed at stays visible.
    drag->setHotSpot(QPoint(-10, -10));
    drag->exec(Qt::CopyAction);
}

// The drag flag, the text and the picture choose between four looks: a draggable colour cell is
// filled and framed; picture and text together show the text over the picture; a cell without text
// shows its picture alone; one with text only, such as the "..." cell, gets both frames and the
// text.
void ColorLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width(), h = height();
    // drawRect() with a one-pixel pen covers one pixel more than the given size: in an 18-pixel
    // cell black runs from 0 to 17 and white from 1 to 16.
    const QRect whiteFrame(1, 1, w - 3, h - 3), blackFrame(0, 0, w - 1, h - 1);
    auto frames = [&](bool white) {
        painter.setBrush(Qt::NoBrush);
        if (white) {
            painter.setPen(QPen(Qt::white, 1.0));
            painter.drawRect(whiteFrame);
        }
        painter.setPen(QPen(Qt::black, 1.0));
        painter.drawRect(blackFrame);
    };
    auto centredPixmap = [&] {
        if (!m_cellPixmap.isNull())
            painter.drawPixmap(rect().center() - m_cellPixmap.rect().center(), m_cellPixmap);
    };
    auto centredText = [&] {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    };
    // Null, not empty: a text that was set and later emptied still counts, so the cell keeps its
    // frame.
    const bool hasText = !text().isNull();
    if (m_dragEnabled) {
        painter.fillRect(rect(), color());
        frames(true);
        if (hasText)
            centredText();
    } else if (hasText && !m_cellPixmap.isNull()) {
        centredPixmap();
        centredText();
        frames(false);
    } else if (!hasText) {
        centredPixmap();
    } else {
        frames(true);
        centredText();
    }
}

// ---- Palette ----

ColorPicker::ColorPicker(QWidget *parent, IColorPickerOwner *owner)
    : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("ColorPicker"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *swatches = new QFrame(this);
    m_swatchFrame = swatches;
    swatches->setFrameShape(QFrame::NoFrame);
    auto swatch = [swatches](const QPoint &at) {
        auto *label = new Swatch(swatches);
        label->setGeometry(QRect(at, QSize(kSwatchSide, kSwatchSide)));
        label->setFixedSize(kSwatchSide, kSwatchSide);
        return label;
    };
    m_secondary = swatch(QPoint(15, 14));
    m_caption = new QLabel(swatches);
    m_caption->setAlignment(Qt::AlignCenter);
    m_slider = new QSlider(Qt::Horizontal, swatches);
    m_slider->setRange(1, 100);
    m_slider->setValue(100);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Created after the secondary swatch, so it stacks above it where the two overlap.
    m_primary = swatch(QPoint(5, 4));
    layout->addWidget(swatches);

    m_gridFrame = new QFrame(this);
    static_cast<QFrame *>(m_gridFrame)->setFrameShape(QFrame::NoFrame);
    m_gridFrame->setContextMenuPolicy(Qt::NoContextMenu);
    m_grid = new QGridLayout(m_gridFrame);
    m_grid->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gridFrame);

    setSwatch(m_primary, Qt::black);
    QPalette primaryPalette = m_primary->palette();
    primaryPalette.setColor(QPalette::WindowText, Qt::white);
    m_primary->setPalette(primaryPalette);
    setSwatch(m_secondary, Qt::white);

    // Connected after the starting value of 100 is set, so building the palette announces no
    // opacity change.
    connect(m_slider, &QSlider::sliderPressed, this, &ColorPicker::primarySliderPressing);
    connect(m_slider, &QSlider::sliderMoved, this, &ColorPicker::primarySliderMoving);
    connect(m_slider, &QSlider::sliderReleased, this, &ColorPicker::primarySliderReleasing);
    connect(m_slider, &QSlider::valueChanged, this, &ColorPicker::primarySliderValueChanged);

    m_defaultColors = new ColorLabel(swatches, QString());
    m_defaultColors->setDragEnabled(false);
    m_defaultColors->setGeometry(3, 27, kCellSide, kCellSide);
    // Put below the swatches, which overlap both small cells: the swap cell covers x 29 to 46, and
    // the secondary swatch reaches x 37.
    m_defaultColors->lower();
    m_swap = new ColorLabel(swatches, QString());
    m_swap->setDragEnabled(false);
    m_swap->setGeometry(29, 4, kCellSide, kCellSide);
    m_swap->setCellPixmap(ToolIcons::icon(QStringLiteral("switchArrow.png")).pixmap(9, 9));
    m_swap->lower();
    connect(m_defaultColors, &ColorLabel::clicked, this, &ColorPicker::resetToBlackAndWhite);
    connect(m_swap, &ColorLabel::clicked, this, &ColorPicker::switchColors);

    m_moreColors = new ColorLabel(m_gridFrame, QString());
    m_moreColors->setText(QStringLiteral("..."));
    m_moreColors->setStyleSheet(QStringLiteral("QFrame, QLabel {border: 1px solid black; color : black}"));
    m_moreColors->setDragEnabled(false);
    connect(m_moreColors, &ColorLabel::clicked, this, &ColorPicker::moreColorsPressed);

    // Before the grid, which takes its place beside the swatches as wide as their caption.
    retranslate();
    createStandardColorGrid();
    setAcceptDrops(true);
    m_slider->setToolTip(QStringLiteral("100%"));
}

ColorPicker::~ColorPicker() = default;

// Also runs from the constructor before there is a grid, so it relies on the row counts starting
// at 0 and the cell pointers at null. It sets the widths that follow from the caption too: at the
// minimum of 61 the swatch frame is 40 + 61 + 4 = 105 pixels wide and the standard palette 290; a
// caption needing 80 makes them 124 and 309.
void ColorPicker::retranslate()
{
    setWindowTitle(tr("Form"));
    m_primary->setToolTip(tr("Primary Color"));
    m_secondary->setToolTip(tr("Secondary Color"));
    m_defaultColors->setToolTip(tr("Default Colors"));
    m_swap->setToolTip(tr("Swap Colors"));
    m_moreColors->setToolTip(tr("More Colors"));
    // Its tool tip says only its value.
    m_slider->setAccessibleName(tr("Primary Color Opacity"));
    for (int column = 0; column < m_topCount; ++column) {
        if (m_topRow[column])
            m_topRow[column]->setToolTip(tr(m_topSet[column].name));
    }
    for (int column = 0; column < m_bottomCount; ++column) {
        if (m_bottomRow[column])
            m_bottomRow[column]->setToolTip(tr(m_bottomSet[column].name));
    }
    if (!m_highlighterPalette && m_topRow[9])
        m_topRow[9]->setToolTip(tr("Transparent"));

    m_caption->setText(tr("Opacity:"));
    // A translated caption longer than the English one widens the caption, its slider and
    // the palette rather than losing its end; a shorter one gives the room back.
    m_caption->ensurePolished();
    const int captionWidth = qMax(kCaptionWidth, m_caption->minimumSizeHint().width());
    m_swatchFrame->setFixedSize(kCaptionLeft + captionWidth + 4, 43);
    m_caption->setGeometry(kCaptionLeft, 0, captionWidth, 20);
    m_slider->setGeometry(kCaptionLeft, 15, captionWidth, 21);
    setFixedSize(m_swatchFrame->width() + (m_highlighterPalette ? kHighlighterGridRoom : kStandardGridRoom), 44);
}

void ColorPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Fills out[0] to out[count - 1] without freeing cells already there, so clearColorGrid() must
// come first. Only row 0 starts with digits; the lower row gets its own from labelShortcutRow().
void ColorPicker::buildRow(int row, const CellColour *cells, int count, ColorLabel **out)
{
    for (int column = 0; column < count; ++column) {
        const CellColour &entry = cells[column];
        auto *cell = new ColorLabel(m_gridFrame, tr(entry.name));
        if (row == 0)
            cell->setText(QString::number(column + 1));
        cell->setStyleSheet(cellStyle(QColor(entry.colour), entry.whiteText));
        connect(cell, &ColorLabel::clicked, this, &ColorPicker::gridColorPressed);
        m_grid->addWidget(cell, row, column);
        out[column] = cell;
    }
}

void ColorPicker::createStandardColorGrid()
{
    // Static because m_topSet and m_bottomSet keep pointing at the tables, and retranslate() reads
    // them after this call has returned.
    static const CellColour top[] = {
        {QT_TR_NOOP("Black"), 0x000000, true},    {QT_TR_NOOP("White"), 0xFFFFFF, false},
        {QT_TR_NOOP("Red"), 0xFF0000, false},     {QT_TR_NOOP("Orange"), 0xFF7F00, false},
        {QT_TR_NOOP("Yellow"), 0xFFFF00, false},  {QT_TR_NOOP("Green"), 0x00FF00, false},
        {QT_TR_NOOP("Cyan"), 0x00FFFF, false},    {QT_TR_NOOP("Blue"), 0x0000FF, true},
        {QT_TR_NOOP("Pink"), 0xFF00FF, false},
    };
    static const CellColour bottom[] = {
        {QT_TR_NOOP("Gray"), 0x404040, true},         {QT_TR_NOOP("Light Gray"), 0xC0C0C0, false},
        {QT_TR_NOOP("Dark Red"), 0x7F0000, true},     {QT_TR_NOOP("Dark Orange"), 0x7F3F00, true},
        {QT_TR_NOOP("Dark Yellow"), 0x7F7F00, true},  {QT_TR_NOOP("Dark Green"), 0x007F00, true},
        {QT_TR_NOOP("Dark Cyan"), 0x007F7F, true},    {QT_TR_NOOP("Dark Blue"), 0x00007F, true},
        {QT_TR_NOOP("Dark Pink"), 0x7F007F, true},
    };
    m_highlighterPalette = false;
    m_topSet = top;
    m_topCount = 9;
    m_bottomSet = bottom;
    m_bottomCount = 9;
    setFixedSize(m_swatchFrame->width() + kStandardGridRoom, 44);
    setGeometry(QRect(QPoint(0, 0), size()));
    buildRow(0, top, 9, m_topRow);
    buildRow(1, bottom, 9, m_bottomRow);
    // The same cell serves both palettes. It is in neither row array, so clearColorGrid() leaves
    // it alive, and adding it again moves it to its new place.
    m_grid->addWidget(m_moreColors, 1, 9);
    auto *noFill = new ColorLabel(m_gridFrame, tr("Transparent"));
    noFill->setCellPixmap(noFillPicture());
    noFill->setText(QStringLiteral("0"));
    // It has no colour to drag, and with drags off paintEvent() shows its picture instead of a
    // plain fill.
    noFill->setDragEnabled(false);
    connect(noFill, &ColorLabel::clicked, this, &ColorPicker::gridColorPressed);
    m_grid->addWidget(noFill, 0, 9);
    m_topRow[9] = noFill;
    m_defaultColors->setCellPixmap(ToolIcons::icon(QStringLiteral("balckandwhite.png")).pixmap(12, 12));
}

// Needs an empty grid, as the standard set does. The lower row has six colours and the "..." cell
// takes its seventh column, so digit 7 on that row asks for more colours. There is no transparent
// cell here.
void ColorPicker::createHighlighterColorGrid()
{
    static const CellColour top[] = {
        {QT_TR_NOOP("Yellow"), 0xFFFF00, false}, {QT_TR_NOOP("Magenta"), 0xFF00FF, false},
        {QT_TR_NOOP("Cyan"), 0x00FFFF, false},   {QT_TR_NOOP("Green"), 0x00FF00, false},
        {QT_TR_NOOP("Orange"), 0xFF7F00, false}, {QT_TR_NOOP("Red"), 0xFF0000, false},
        {QT_TR_NOOP("Blue"), 0x0000FF, true},
    };
    static const CellColour bottom[] = {
        {QT_TR_NOOP("Dark Yellow"), 0x7F7F00, true},   {QT_TR_NOOP("Dark Magenta"), 0x7F007F, false},
        {QT_TR_NOOP("Dark Cyan"), 0x007F7F, true},     {QT_TR_NOOP("Dark Green"), 0x007F00, true},
        {QT_TR_NOOP("Dark Orange"), 0x7F3F00, true},   {QT_TR_NOOP("Dark Red"), 0x7F0000, true},
    };
    m_highlighterPalette = true;
    m_topSet = top;
    m_topCount = 7;
    m_bottomSet = bottom;
    m_bottomCount = 6;
    setFixedSize(m_swatchFrame->width() + kHighlighterGridRoom, 44);
    setGeometry(QRect(QPoint(0, 0), size()));
    buildRow(0, top, 7, m_topRow);
    buildRow(1, bottom, 6, m_bottomRow);
    m_grid->addWidget(m_moreColors, 1, 6);
    m_defaultColors->setCellPixmap(ToolIcons::icon(QStringLiteral("yellowandmagenta.png")).pixmap(10, 10));
}

void ColorPicker::clearColorGrid()
{
    // Taking the pointer by reference clears the array slot itself; retranslate() and
    // labelShortcutRow() test the slots before they use them.
    auto drop = [this](ColorLabel *&cell) {
        if (!cell)
            return;
        m_grid->removeWidget(cell);
        disconnect(cell, &ColorLabel::clicked, this, &ColorPicker::gridColorPressed);
        delete cell;
        cell = nullptr;
    };
    for (ColorLabel *&cell : m_topRow)
        drop(cell);
    for (ColorLabel *&cell : m_bottomRow)
        drop(cell);
}

ColorLabel *ColorPicker::cellAt(int row, int column) const
{
    return gridCell(row, column);
}

ColorLabel *ColorPicker::gridCell(int row, int column) const
{
    QLayoutItem *item = m_grid->itemAtPosition(row, column);
    return item ? qobject_cast<ColorLabel *>(item->widget()) : nullptr;
}

QColor ColorPicker::primaryColor() const
{
    return m_primary->palette().color(QPalette::Window);
}

// With no fill the result depends on how it was set: transparent after setNoFill(), which also
// sends a signal, but white after setSecondaryColorTransparent(), which is silent.
// secondaryShowsNoFill() tells both from a real colour.
QColor ColorPicker::secondaryColor() const
{
    return m_secondary->palette().color(QPalette::Window);
}

bool ColorPicker::secondaryShowsNoFill() const
{
    return m_secondaryState == SecondaryNoFill;
}

void ColorPicker::setNoFill()
{
    m_secondary->setPixmap(noFillPicture());
    setSwatch(m_secondary, QColor(Qt::transparent));
    m_secondaryState = SecondaryNoFill;
    Q_EMIT secondaryColorChanged(QColor(Qt::transparent));
}

// Finds the cell through sender(), so it is meant only as a slot of clicked(). The transparent
// cell comes first and takes any mouse button; on a colour cell only left and right act.
void ColorPicker::gridColorPressed(Qt::MouseButton button)
{
    auto *cell = qobject_cast<ColorLabel *>(sender());
    if (!cell)
        return;
    if (cell == m_topRow[9] && !m_highlighterPalette) {
        setNoFill();
    } else if (button == Qt::LeftButton) {
        setPrimaryColor(cell->color());
    } else if (button == Qt::RightButton) {
        setSecondaryColor(cell->color(), false);
    }
}

// The button goes along so that the receiver can tell a primary pick (left) from a secondary one
// (right); the shortcut methods pass the same two.
void ColorPicker::moreColorsPressed(Qt::MouseButton button)
{
    Q_EMIT moreButtonPressed(button);
}

// While the owner is updating its controls the swatch changes silently, so showing a state does
// not come back as a new choice. Without an owner the signal goes out each time.
void ColorPicker::setPrimaryColor(QColor color)
{
    setSwatch(m_primary, color);
    if (!m_owner || !m_owner->isUpdatingControls())
        Q_EMIT primaryColorChanged(color);
}

// Tells the owner directly instead of sending a signal, and does not ask isUpdatingControls().
// When transparent is set, the colour is ignored and the owner is not called.
void ColorPicker::setSecondaryColor(QColor color, bool transparent)
{
    if (transparent) {
        setSecondaryColorTransparent();
        return;
    }
    setSwatch(m_secondary, color);
    m_secondary->setPixmap(QPixmap());
    m_secondaryState = SecondaryColour;
    if (m_owner)
        m_owner->setCurrentSecondaryColor(color);
}

void ColorPicker::setSecondaryColorTransparent()
{
    m_secondary->setPixmap(noFillPicture());
    setSwatch(m_secondary, Qt::white);
    m_secondaryState = SecondaryNoFill;
}

void ColorPicker::resetToBlackAndWhite()
{
    if (m_highlighterPalette) {
        setPrimaryColor(QColor(255, 255, 0));
        setSecondaryColor(QColor(255, 0, 255), false);
    } else {
        setPrimaryColor(QColor(0, 0, 0));
        setSecondaryColor(QColor(255, 255, 255), false);
    }
}

void ColorPicker::switchColors()
{
    // Only a secondary that holds a colour can change places; no fill is no pen colour.
    if (m_secondaryState != SecondaryColour)
        return;
    // Both are read before either is set, because the swatches are the only store and setting the
    // primary would lose its old colour. Black and white become white and black.
    const QColor oldPrimary = primaryColor();
    const QColor oldSecondary = secondaryColor();
    setPrimaryColor(oldSecondary);
    setSecondaryColor(oldPrimary, false);
}

// Outside a drag, a value that differs from the slider's goes out as pressed, moved and released
// by way of valueChanged; an equal one sends nothing. The tool tip is set here because that path
// does not touch it.
void ColorPicker::setPrimarySliderValue(int percent)
{
    m_slider->setToolTip(QStringLiteral("%1%").arg(percent));
    m_slider->setValue(percent);
}

// The flag must be up before the first move: Qt sends both sliderMoved and valueChanged during a
// drag, and primarySliderValueChanged() would report each step again.
void ColorPicker::primarySliderPressing()
{
    m_sliderPressed = true;
    Q_EMIT primarySliderPressed();
}

void ColorPicker::primarySliderMoving(int value)
{
    m_slider->setToolTip(QStringLiteral("%1%").arg(value));
    QToolTip::showText(mapToGlobal(m_slider->mapTo(this, QPoint(0, 0)) + QPoint(10, 10)), m_slider->toolTip());
    Q_EMIT primarySliderMoved(value);
}

// The flag drops after the signal, so a slot that sets the slider in response does not start
// another round of signals.
void ColorPicker::primarySliderReleasing()
{
    Q_EMIT primarySliderReleased();
    m_sliderPressed = false;
}

void ColorPicker::primarySliderValueChanged(int value)
{
    if (m_sliderPressed)
        return;
    // A change without a drag (wheel, a click in the groove, the window) arrives whole.
    Q_EMIT primarySliderPressed();
    Q_EMIT primarySliderMoved(value);
    Q_EMIT primarySliderReleased();
}

// Digits 1 to 9 mean columns 0 to 8: in the standard palette 3 picks red on row 0 and dark red on
// row 1. Digit 0 asks for more colours on row 1 and otherwise sets the secondary colour to no
// fill. With the highlighter colours 8 and 9 do nothing.
void ColorPicker::pickPrimaryByShortcut(int digit, int row)
{
    if (m_highlighterPalette && digit > 7)
        return;
    if (digit == 0) {
        if (row == 1)
            moreColorsPressed(Qt::LeftButton);
        else
            setNoFill();
        return;
    }
    ColorLabel *cell = gridCell(row, digit - 1);
    if (cell == m_moreColors)
        moreColorsPressed(Qt::LeftButton);
    else if (cell)
        setPrimaryColor(cell->color());
}

// Works like the primary's method, except that 0 asks for more colours on both rows.
void ColorPicker::pickSecondaryByShortcut(int digit, int row)
{
    if (m_highlighterPalette && digit > 7)
        return;
    if (digit == 0) {
        moreColorsPressed(Qt::RightButton);
        return;
    }
    ColorLabel *cell = gridCell(row, digit - 1);
    if (cell == m_moreColors)
        moreColorsPressed(Qt::RightButton);
    else if (cell)
        setSecondaryColor(cell->color(), false);
}

// Shows which row the digit keys address: true puts the digits on the upper row, false on the
// lower one. The highlighter palette keeps its digits on the upper row.
void ColorPicker::labelShortcutRow(bool topRow)
{
    const int columns = m_highlighterPalette ? 7 : 9;
    // The bottom row's labels follow Shift held over a slide; the release may reach another
    // window (a dialog the same keys opened, as Ctrl+Shift+R does), so any release in the
    // program with no modifier left, or the program losing the keyboard, brings them back.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        // Repeated calls in the same direction are harmless: Qt holds a filter installed twice
        // only once, and removing one that is not installed does nothing.
        if (topRow)
            application->removeEventFilter(this);
        else if (!m_highlighterPalette)
            application->installEventFilter(this);
    }
    if (topRow) {
        for (int i = 0; i < columns; ++i) {
            if (m_topRow[i])
                m_topRow[i]->setText(QString::number(i + 1));
            if (i < 9 && m_bottomRow[i])
                m_bottomRow[i]->setText(QLatin1String(""));
        }
        if (!m_highlighterPalette && m_topRow[9])
            m_topRow[9]->setText(QStringLiteral("0"));
        m_moreColors->setText(QStringLiteral("..."));
        return;
    }
    if (m_highlighterPalette)
        return;
    for (int i = 0; i < 9; ++i) {
        if (m_bottomRow[i])
            m_bottomRow[i]->setText(QString::number(i + 1));
        if (m_topRow[i])
            m_topRow[i]->setText(QLatin1String(""));
    }
    if (m_topRow[9])
        m_topRow[9]->setText(QLatin1String(""));
    // On the lower row 0 leads to this cell, as pickPrimaryByShortcut() has it.
    m_moreColors->setText(QStringLiteral(".0."));
}

// Only watches: the base class returns false, so events still reach their receivers. Restoring the
// labels also uninstalls this filter, so it happens once for each switch to the lower row.
bool ColorPicker::eventFilter(QObject *watched, QEvent *event)
{
    bool restore = false;
    if (event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Letting go of a letter while Shift or Ctrl is still down leaves the labels alone, and so
        // do the releases that key repeat produces.
        restore = !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier;
    } else if (event->type() == QEvent::ApplicationStateChange && watched == QCoreApplication::instance()) {
        restore = static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive;
    }
    if (restore)
        labelShortcutRow(true);
    return QWidget::eventFilter(watched, event);
}

// The primary swatch is tested first because it lies on top: point (20, 20) of the swatch frame is
// inside both squares and counts as primary. The swatches are children of that frame, so their
// corners are mapped to this widget, whose coordinates the drag positions use.
int ColorPicker::swatchAt(const QPoint &pos) const
{
    const QRect primary(m_primary->mapTo(this, QPoint(0, 0)), m_primary->size());
    const QRect secondary(m_secondary->mapTo(this, QPoint(0, 0)), m_secondary->size());
    if (primary.contains(pos))
        return 1;
    if (secondary.contains(pos))
        return 2;
    return 0;
}

bool ColorPicker::acceptsDrag(const QDropEvent *event) const
{
    return event->mimeData()->hasColor() && event->dropAction() == Qt::CopyAction;
}

void ColorPicker::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event) && swatchAt(event->position().toPoint()) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Asked again at each move, because the whole palette is one drop target and only its swatches
// take a colour.
void ColorPicker::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event) && swatchAt(event->position().toPoint()) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColorPicker::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void ColorPicker::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event))
        return;
    const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
    // The swatch under the pointer decides, and a drop takes the same setters as a click on a
    // cell. Elsewhere nothing changes.
    switch (swatchAt(event->position().toPoint())) {
    case 1:
        event->acceptProposedAction();
        setPrimaryColor(dropped);
        break;
    case 2:
        event->acceptProposedAction();
        setSecondaryColor(dropped, false);
        break;
    default:
        break;
    }
}

} // namespace ZB
