/*
 * Turns the selected shape live while the user picks a whole degree, then keeps the turn as one
 * undo command or sets the old angle back. The slider and the spin box drive each other: a change
 * in either previews the angle on the shape and is then written to the other. That exchange ends
 * by itself because Qt emits valueChanged only when a value really differs. Key events merely
 * switch the snapping flag, which the slider's slot reads.
 */
#include "whiteboard/tools/rotatedialog.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/resources.h"

#include <QDialogButtonBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ZB {

namespace {
// Step of the Shift snapping, in degrees.
constexpr int kSnapStep = 15;
} // namespace

RotateDialog::RotateDialog(QWidget *parent, GraphicsScene *scene, double oldAngle, QPointF oldPos)
    : QDialog(parent), m_scene(scene), m_oldAngle(oldAngle), m_oldPos(oldPos)
{
    initWhiteboardResources();
    setWindowTitle(tr("Custom Rotation"));
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    resize(421, 139);

    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    auto *title = new QLabel(tr("Angle (Degrees)"), box);
    QFont big = title->font();
    big.setPointSize(12);
    title->setFont(big);
    grid->addWidget(title, 0, 0, 1, 5);
    m_slider = new QSlider(Qt::Horizontal, box);
    m_slider->setRange(0, 359);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(45);
    grid->addWidget(m_slider, 1, 0, 1, 5);
    const QStringList scale = {QStringLiteral("0°"), QStringLiteral(" 90°"), QStringLiteral(" 180°"),
                               QStringLiteral("270°"), QStringLiteral("  359°")};
    for (int i = 0; i < scale.size(); ++i)
        grid->addWidget(new QLabel(scale.at(i), box), 2, i);
    m_spinBox = new QSpinBox(box);
    m_spinBox->setRange(0, 359);
    m_spinBox->setSingleStep(1);
    // Stepping up from 359 gives 0, and stepping down from 0 gives 359.
    m_spinBox->setWrapping(true);
    // Each typed digit counts as a change, so typing 270 previews 2, then 27, then 270.
    m_spinBox->setKeyboardTracking(true);
    m_spinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_spinBox->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    grid->addWidget(m_spinBox, 1, 5);
    grid->addWidget(new QLabel(tr("Hint: hold shift key to snap to 15° increments "), box), 3, 0, 1, 6);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &RotateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RotateDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);

    connect(m_slider, &QSlider::valueChanged, this, &RotateDialog::sliderValueChanged);
    connect(m_spinBox, &QSpinBox::valueChanged, this, &RotateDialog::spinBoxValueChanged);
    // Angles outside [0, 360) (a negative one, or one of several turns) show as the same
    // angle within it; an angle of 0 previews nothing.
    const int shown = int(normalizedAngle(oldAngle));
    // Runs the slots connected above, so the slider follows. An old angle of -90 arrives here as
    // 270.
    if (shown != 0)
        m_spinBox->setValue(shown);
    m_spinBox->setFocus(Qt::OtherFocusReason);
    m_spinBox->selectAll();
}

RotateDialog::~RotateDialog() = default;

double RotateDialog::normalizedAngle(double degrees)
{
    // NaN and infinity have no equal angle, and fmod of infinity is NaN, which the constructor
    // could not convert to int.
    if (!std::isfinite(degrees))
        return 0;
    // fmod keeps the sign of its first argument: 725 gives 5, while -450 gives -90, which the next
    // step lifts to 270.
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    // fmod of a tiny negative angle plus 360 rounds to 360 itself.
    return angle >= 360.0 ? 0.0 : angle;
}

// Looked up afresh on each call, so the dialog holds no item pointer between events. Callers must
// expect null.
Item *RotateDialog::selectedItem() const
{
    if (!m_scene)
        return nullptr;
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    return selected.isEmpty() ? nullptr : m_scene->toItem(selected.first());
}

// Keeps the centre still whatever point the item turns about, by measuring the centre in the scene
// before and after and moving the item by the difference. For a 100 by 50 rectangle at (0, 0)
// turned to 90 about its top-left corner, the centre goes from (50, 25) to (-25, 50), so the item
// moves by (75, -25). Repeating the same angle moves nothing, which makes the second preview from
// the paired control harmless.
void RotateDialog::previewRotation(Item *item, int angle)
{
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    if (!graphics)
        return;
    const QPointF before = graphics->mapToScene(item->rect().center());
    item->setRotation(angle);
    const QPointF after = graphics->mapToScene(item->rect().center());
    item->setPos(item->pos() + (before - after));
    m_scene->setItemHandles();
}

void RotateDialog::spinBoxValueChanged(int value)
{
    if (Item *item = selectedItem())
        previewRotation(item, value);
    m_slider->setValue(value);
}

void RotateDialog::sliderValueChanged(int value)
{
    // Rounds to the nearest step: 52 becomes 45 and 53 becomes 60.
    if (m_snapping) {
        // 353 and above snap to 360, which the scale holds at its last degree (the wrapping
        // spin box would otherwise turn it into 0).
        value = std::min(int(std::floor(value / double(kSnapStep) + 0.5)) * kSnapStep, m_slider->maximum());
        // Enters this slot again with the snapped value. That value snaps to itself, so the
        // nesting stops there.
        m_slider->setValue(value);
    }
    if (Item *item = selectedItem())
        previewRotation(item, value);
    m_spinBox->setValue(value);
}

void RotateDialog::keyPressEvent(QKeyEvent *event)
{
    // The comparison is exact: Shift together with Ctrl or Alt does not start snapping.
    if (event->modifiers() == Qt::ShiftModifier)
        m_snapping = true;
    QDialog::keyPressEvent(event);
}

void RotateDialog::keyReleaseEvent(QKeyEvent *event)
{
    m_snapping = false;
    QWidget::keyReleaseEvent(event);
}

void RotateDialog::accept()
{
    if (!m_scene) {
        QDialog::reject();
        return;
    }
    if (Item *item = selectedItem()) {
        UndoStack *stack = m_scene->undoStack();
        // Position goes along with angle because the preview has moved the item to hold its
        // centre. The old position is the one given to the constructor, since the item no longer
        // has it.
        stack->push(new SetShapeRotateAngleCommand(m_scene, item, m_oldAngle, double(m_spinBox->value()), m_oldPos,
                                                   item->pos(), true, stack->count()));
        m_scene->setItemHandles();
    }
    QDialog::accept();
}

// QDialog also brings Escape and the closing of the window here. The angle set back is the exact
// one from the constructor, fractions included, and no command is pushed.
void RotateDialog::reject()
{
    if (Item *item = selectedItem()) {
        item->setRotation(m_oldAngle);
        if (m_scene)
            m_scene->setItemHandles();
    }
    QDialog::reject();
}

} // namespace ZB
