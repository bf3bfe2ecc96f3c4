#pragma once

// "Custom Rotation": sets the rotation of the selected shape of a slide to a whole number of
// degrees from 0 to 359 with a slider and a spin box. Every change turns the shape at once
// about the centre of its rectangle; holding Shift while the slider moves snaps to multiples
// of 15. OK records the change as one rotate command (which sends it); Cancel turns the shape
// back to its former angle.
//
// Threads: the GUI thread only; run modally by the whiteboard window.

#include <QDialog>
#include <QPointF>

class QSlider;
class QSpinBox;

namespace ZB {

class GraphicsScene;
class Item;

class RotateDialog : public QDialog
{
    Q_OBJECT

public:
    // oldAngle and oldPos: the selected item's rotation and position as the dialog opens. The
    // angle shown is oldAngle brought into [0, 360) and truncated to whole degrees.
    RotateDialog(QWidget *parent, GraphicsScene *scene, double oldAngle, QPointF oldPos);
    ~RotateDialog() override;

    QSlider *slider() const { return m_slider; }
    QSpinBox *spinBox() const { return m_spinBox; }
    bool isSnapping() const { return m_snapping; }

    // Any angle in degrees as the equal angle in [0, 360).
    static double normalizedAngle(double degrees);

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void sliderValueChanged(int value);
    void spinBoxValueChanged(int value);

private:
    // The item acted on: the slide's first selected item; null without one.
    Item *selectedItem() const;
    void previewRotation(Item *item, int angle);

    GraphicsScene *m_scene;
    double m_oldAngle;
    QPointF m_oldPos;
    bool m_snapping = false;
    QSlider *m_slider = nullptr;
    QSpinBox *m_spinBox = nullptr;
};

} // namespace ZB
