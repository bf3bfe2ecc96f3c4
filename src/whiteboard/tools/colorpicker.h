#pragma once

// The whiteboard's colour palette: the primary (pen) and secondary (fill) swatches, the
// default-colours and swap buttons, the opacity slider and a two-row grid of colour cells (the
// standard set with a no-fill cell, or the highlighter set), plus a "..." cell that asks the
// window for more colours. A left click on a cell picks the primary colour, a right click the
// secondary; cells can be dragged onto either swatch; digit keys pick cells by number.
//
// No fill is QColor(Qt::transparent).
//
// Threads: the GUI thread only.

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QGridLayout;
class QSlider;

namespace ZB {

// What the palette asks of the whiteboard window.
class IColorPickerOwner
{
public:
    virtual ~IColorPickerOwner() = default;
    // True while the window loads a selected item's colours into its controls.
    virtual bool isUpdatingControls() const = 0;
    // The window's fill colour; called directly when a secondary colour is set.
    virtual void setCurrentSecondaryColor(const QColor &color) = 0;
};

// One cell of the palette. Clicks are reported on release inside the cell, for any button.
class ColorLabel : public QLabel
{
    Q_OBJECT

public:
    ColorLabel(QWidget *parent, const QString &name);

    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    bool isDragEnabled() const { return m_dragEnabled; }
    void setCellPixmap(const QPixmap &pixmap) { m_cellPixmap = pixmap; }
    QPixmap cellPixmap() const { return m_cellPixmap; }
    // The colour the cell's style sheet gives its background.
    QColor color() const;

Q_SIGNALS:
    void clicked(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dragEnabled = true;
    QPoint m_pressPosition;
    QPixmap m_cellPixmap;
};

class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    // owner: the whiteboard window (not owned; may be null in which case nothing is updating
    // and secondary colours reach nobody).
    ColorPicker(QWidget *parent, IColorPickerOwner *owner);
    ~ColorPicker() override;

    bool isHighlighterPalette() const { return m_highlighterPalette; }
    void clearColorGrid();
    void createStandardColorGrid();
    void createHighlighterColorGrid();
    // Tool tip "N%", then the value (a change is reported as press, move, release).
    void setPrimarySliderValue(int percent);
    // The no-fill look on the secondary swatch; nothing is reported.
    void setSecondaryColorTransparent();
    QColor primaryColor() const;
    QColor secondaryColor() const;
    bool secondaryShowsNoFill() const;
    void pickPrimaryByShortcut(int digit, int row);
    void pickSecondaryByShortcut(int digit, int row);
    // Digit labels on the top row (true) or the bottom row (false, standard set only). The bottom
    // row's labels stay until a key is released anywhere in the program with no modifier held,
    // or the program loses the keyboard.
    void labelShortcutRow(bool topRow);

    // For tests and the window's layout.
    ColorLabel *cellAt(int row, int column) const;
    ColorLabel *noFillCell() const { return m_topRow[9]; }
    ColorLabel *moreColorsCell() const { return m_moreColors; }
    ColorLabel *defaultColorsCell() const { return m_defaultColors; }
    ColorLabel *swapCell() const { return m_swap; }
    QLabel *primarySwatch() const { return m_primary; }
    QLabel *secondarySwatch() const { return m_secondary; }
    QSlider *slider() const { return m_slider; }

Q_SIGNALS:
    void primarySliderPressed();
    void primarySliderMoved(int);
    void primarySliderReleased();
    void primaryColorChanged(QColor);
    void secondaryColorChanged(QColor);
    void moreButtonPressed(Qt::MouseButton);

public Q_SLOTS:
    void setPrimaryColor(QColor color);
    void setSecondaryColor(QColor color, bool transparent);
    void setSecondaryColor(QColor color) { setSecondaryColor(color, false); }
    void switchColors();
    void resetToBlackAndWhite();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private Q_SLOTS:
    void primarySliderPressing();
    void primarySliderMoving(int value);
    void primarySliderReleasing();
    void primarySliderValueChanged(int value);
    void gridColorPressed(Qt::MouseButton button);
    void moreColorsPressed(Qt::MouseButton button);

private:
    struct CellColour
    {
        const char *name;
        QRgb colour;
        bool whiteText;
    };
    void buildRow(int row, const CellColour *cells, int count, ColorLabel **out);
    // The texts in the language now loaded, and the sizes the opacity caption's length sets.
    void retranslate();
    void setNoFill();
    // Which swatch a palette position falls on: 1 primary, 2 secondary, 0 neither.
    int swatchAt(const QPoint &pos) const;
    bool acceptsDrag(const QDropEvent *event) const;
    ColorLabel *gridCell(int row, int column) const;

    ColorLabel *m_topRow[10] = {};
    ColorLabel *m_bottomRow[9] = {};
    // The colour set the rows were built from, for their names.
    const CellColour *m_topSet = nullptr;
    const CellColour *m_bottomSet = nullptr;
    int m_topCount = 0;
    int m_bottomCount = 0;
    ColorLabel *m_moreColors = nullptr;
    ColorLabel *m_defaultColors = nullptr;
    ColorLabel *m_swap = nullptr;
    IColorPickerOwner *m_owner;
    bool m_highlighterPalette = false;
    bool m_sliderPressed = false;
    // Untouched after construction, then a colour or the no-fill look.
    enum SecondaryState { SecondaryUntouched, SecondaryColour, SecondaryNoFill };
    SecondaryState m_secondaryState = SecondaryUntouched;
    QWidget *m_swatchFrame = nullptr;
    QWidget *m_gridFrame = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_primary = nullptr;
    QLabel *m_secondary = nullptr;
    QLabel *m_caption = nullptr;
    QSlider *m_slider = nullptr;
};

} // namespace ZB
