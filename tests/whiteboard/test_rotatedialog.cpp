// The custom rotation dialog on a selected shape: the angle it opens at, the live preview about
// the shape's centre, Shift snapping, and what OK and Cancel leave behind.

#include "wbfakes.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/tools/rotatedialog.h"

#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Opens RotateDialog on one selected ellipse and follows the angle through the spin box, the
// slider, the shape and the undo stack. The rig leaves exactly one command on the stack, so a
// count of 1 means the dialog recorded nothing. The dialog is given the shape's angle and position
// as they are before it opens, and changes to its widgets turn the shape at once, before OK or
// Cancel settles the result.
struct RotateRig
{
    explicit RotateRig(double angle)
    {
        shape = new Ellipse(-1, Item::StyleOutline, &slide, QRectF(0, 0, 100, 40));
        slide.undoStack()->push(new AddShapeCommand(&slide, shape, false, 0));
        // Position and angle are set directly on the shape, past the undo stack, so the count
        // stays at 1.
        shape->setPos(QPointF(200, 100));
        shape->setRotation(angle);
        shape->setSelected(true);
        // Taken last, since position and rotation both affect the mapping. At angle 0 the centre
        // is (200 + 50, 100 + 20) = (250, 120).
        centre = shape->mapToScene(shape->rect().center());
    }
    wbtest::Slide slide;
    Ellipse *shape = nullptr;
    QPointF centre;
};

TEST(RotateDialog, OpensAtTheAngleBroughtIntoOneTurn)
{
    const struct
    {
        // Whole turns are added or removed and the fraction is then cut off: -400 + 720 = 320, 725
        // - 720 = 5, and -0.25 becomes 359.75, shown as 359.
        double angle;
        int shown;
    } rows[] = {{30.7, 30}, {-45, 315}, {725, 5}, {-400, 320}, {360, 0}, {-0.25, 359}, {0, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.angle);
        RotateRig rig(row.angle);
        RotateDialog dialog(nullptr, &rig.slide, rig.shape->rotation(), rig.shape->pos());
        EXPECT_EQ(dialog.spinBox()->value(), row.shown);
        EXPECT_EQ(dialog.slider()->value(), row.shown);
        // Opening already turns the shape to the whole angle shown, 30.7 to 30. When 0 is shown
        // the shape keeps what it had, such as 360.
        if (row.shown != 0)
            EXPECT_DOUBLE_EQ(rig.shape->rotation(), row.shown);
        else
            EXPECT_DOUBLE_EQ(rig.shape->rotation(), row.angle); // no preview
        dialog.reject();
        // Cancel brings back the exact angle, with its fraction and whole turns.
        EXPECT_DOUBLE_EQ(rig.shape->rotation(), row.angle);
        EXPECT_EQ(rig.slide.undoStack()->count(), 1);
    }
}

TEST(RotateDialog, ShiftSnapsTheSliderToFifteenDegrees)
{
    RotateRig rig(0);
    RotateDialog dialog(nullptr, &rig.slide, 0, rig.shape->pos());
    QTest::keyPress(&dialog, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(dialog.isSnapping());
    // The nearest multiple of 15 wins: 37 is below the midpoint 37.5 and 38 above it. 353 would go
    // to 360, past the end of the range, so it stops at 359.
    const int rows[][2] = {{37, 30}, {38, 45}, {352, 345}, {353, 359}};
    for (const auto &row : rows) {
        dialog.slider()->setValue(row[0]);
        EXPECT_EQ(dialog.slider()->value(), row[1]) << row[0];
        EXPECT_EQ(dialog.spinBox()->value(), row[1]) << row[0];
    }
    dialog.spinBox()->setValue(37); // the spin box moves the slider, which snaps
    EXPECT_EQ(dialog.spinBox()->value(), 30);
    QTest::keyRelease(&dialog, Qt::Key_A, Qt::NoModifier); // any key ends the snapping
    EXPECT_FALSE(dialog.isSnapping());
    dialog.slider()->setValue(37);
    EXPECT_EQ(dialog.spinBox()->value(), 37);
}

TEST(RotateDialog, OkRecordsOneCommandAndKeepsTheCentre)
{
    RotateRig rig(0);
    RotateDialog dialog(nullptr, &rig.slide, 0, rig.shape->pos());
    dialog.spinBox()->setValue(90);
    const QPointF centre = rig.shape->mapToScene(rig.shape->rect().center());
    // With Qt's default transform origin, a bare setRotation(90) would swing the centre from (250,
    // 120) to (180, 150), so the position has to change along with the angle.
    EXPECT_NEAR(centre.x(), rig.centre.x(), 1e-9);
    EXPECT_NEAR(centre.y(), rig.centre.y(), 1e-9);
    dialog.accept();
    ASSERT_EQ(rig.slide.undoStack()->count(), 2);
    auto *command = dynamic_cast<const SetShapeRotateAngleCommand *>(rig.slide.undoStack()->command(1));
    ASSERT_NE(command, nullptr);
    EXPECT_DOUBLE_EQ(command->oldAngle(), 0);
    EXPECT_DOUBLE_EQ(command->newAngle(), 90);
    rig.slide.undoStack()->undo();
    EXPECT_DOUBLE_EQ(rig.shape->rotation(), 0);

    // Unchanged, OK still records one command; without a selection, none.
    RotateDialog same(nullptr, &rig.slide, 0, rig.shape->pos());
    // The undone command still counts until the next push, which drops it and puts the new one in
    // its place: 2 again.
    same.accept();
    EXPECT_EQ(rig.slide.undoStack()->count(), 2);
    rig.shape->setSelected(false);
    RotateDialog none(nullptr, &rig.slide, 0, rig.shape->pos());
    none.spinBox()->setValue(45);
    none.accept();
    EXPECT_EQ(rig.slide.undoStack()->count(), 2);
}

} // namespace
