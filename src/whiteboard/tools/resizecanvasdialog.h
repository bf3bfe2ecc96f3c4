#pragma once

// "Resize Canvas": changes the size of a slide (its scene rectangle, which starts at (0, 0)) by a
// percentage of its size, to fit its contents, or to a width and height (typed or a preset).
// Every change shows at once on the slide; OK records it as a background-rectangle command
// (which sends it), for the slide or for every slide of the workbook; Cancel puts the slide
// back. "Make Default" stores the size as the default for new slides.
//
// Threads: the GUI thread only; run modally by the whiteboard window.

#include <QDialog>
#include <QRectF>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ZB {

class GraphicsScene;

// What "Apply to All Slides" asks of the slide's workbook (a ZB::Workbook is adapted to it).
class ISlideSet
{
public:
    virtual ~ISlideSet() = default;
    // Resizes every slide from old to new through one command each, after asking when parts of
    // the shapes would be hidden (or puts the current slide back when the user declines).
    virtual void resizeAllSlides(const QRectF &oldRect, const QRectF &newRect) = 0;
    // The workbook's slides in its own order, and the one shown.
    virtual QList<GraphicsScene *> slideScenes() const = 0;
    virtual GraphicsScene *currentSlideScene() const = 0;
};

class ResizeCanvasDialog : public QDialog
{
    Q_OBJECT

public:
    // currentSize: the slide's size as the window rounds it; it picks the preset shown.
    ResizeCanvasDialog(GraphicsScene *scene, const QSize &currentSize);
    ~ResizeCanvasDialog() override;

    QRadioButton *fitButton() const { return m_fit; }
    QRadioButton *percentageButton() const { return m_byPercentage; }
    QRadioButton *sizeButton() const { return m_bySize; }
    QSpinBox *percentageBox() const { return m_percentage; }
    QComboBox *presetBox() const { return m_presets; }
    QSpinBox *widthBox() const { return m_width; }
    QSpinBox *heightBox() const { return m_height; }
    QCheckBox *applyToAll() const { return m_applyToAll; }
    QPushButton *makeDefaultButton() const { return m_makeDefault; }
    QString newSizeText() const;
    QString defaultSizeText() const;

    static QString sizeText(const QSize &size);

public Q_SLOTS:
    void accept() override;
    void reject() override;

private Q_SLOTS:
    void sizeComboBoxValueChanged(int index);
    void spinboxWidthChanged(int width);
    void spinboxHeightChanged(int height);
    void spinboxPercentageChanged(int percentage);
    void currentRadioButtonChanged(int id);
    void updateWidgetStates(int id);
    void setCurrentValuesAsDefault();

private:
    void sizeChanged(int width, int height);
    void preview();
    // The slide's extent: the default size for a slide without shapes, else its contents.
    static QRectF fittedRect(GraphicsScene *scene);
    static bool hasShapes(GraphicsScene *scene);

    GraphicsScene *m_scene;
    bool m_updatingSizeBox = false;
    int m_initialWidth = 0;
    int m_initialHeight = 0;
    QButtonGroup *m_group = nullptr;
    QRadioButton *m_fit = nullptr;
    QRadioButton *m_byPercentage = nullptr;
    QRadioButton *m_bySize = nullptr;
    QSpinBox *m_percentage = nullptr;
    QComboBox *m_presets = nullptr;
    QSpinBox *m_width = nullptr;
    QSpinBox *m_height = nullptr;
    QCheckBox *m_applyToAll = nullptr;
    QPushButton *m_makeDefault = nullptr;
    QLabel *m_originalValue = nullptr;
    QLabel *m_newValue = nullptr;
    QLabel *m_defaultValue = nullptr;
};

} // namespace ZB
