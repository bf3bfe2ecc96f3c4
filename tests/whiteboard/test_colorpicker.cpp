// The colour palette as the user and the window drive it: clicks on cells with each button,
// swatch operations, the opacity slider's reports, digit shortcuts and drops onto the swatches.

#include "whiteboard/tools/colorpicker.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Drives a visible colour palette with simulated clicks, slider moves, shortcuts and drops, then
// checks what it stores and what it reports. Changes leave the palette by two routes: signals,
// which the rig's spies record, and calls on its owner, which a fake collects in a list. A colour
// picked as secondary arrives at the owner, while the no-fill choice arrives as the secondary
// signal. The fake writes nothing back into the palette, so after a secondary pick its list is
// what gets checked.
struct FakeOwner : IColorPickerOwner
{
    bool isUpdatingControls() const override { return updating; }
    void setCurrentSecondaryColor(const QColor &color) override { secondaries << color; }
    bool updating = false;
    QList<QColor> secondaries;
};

// The order of the members matters: the palette is built with the owner's address and the spies
// with the palette's, so each must come after what it refers to. Destruction runs backwards and
// removes the spies first, the owner last.
struct PaletteRig
{
    PaletteRig() { palette.show(); }
    void click(QWidget *cell, Qt::MouseButton button) { QTest::mouseClick(cell, button, {}, QPoint(9, 9)); }
    FakeOwner owner;
    ColorPicker palette{nullptr, &owner};
    QSignalSpy primary{&palette, &ColorPicker::primaryColorChanged};
    QSignalSpy secondary{&palette, &ColorPicker::secondaryColorChanged};
    QSignalSpy more{&palette, &ColorPicker::moreButtonPressed};
};

TEST(ColorPalette, CellsPickByButton)
{
    PaletteRig rig;
    EXPECT_EQ(rig.palette.size(), QSize(290, 44));
    EXPECT_EQ(rig.palette.primaryColor(), QColor(Qt::black));
    rig.click(rig.palette.cellAt(0, 3), Qt::LeftButton); // Orange
    ASSERT_EQ(rig.primary.count(), 1);
    EXPECT_EQ(rig.primary[0][0].value<QColor>(), QColor(255, 127, 0));
    EXPECT_EQ(rig.palette.primaryColor(), QColor(255, 127, 0));
    rig.click(rig.palette.cellAt(1, 0), Qt::RightButton); // Gray, secondary only
    EXPECT_EQ(rig.primary.count(), 1);
    // The whole list is compared, so a second call on the owner would fail here as well as a wrong
    // colour.
    EXPECT_EQ(rig.owner.secondaries, QList<QColor>{QColor(64, 64, 64)});
    EXPECT_EQ(rig.secondary.count(), 0);
    rig.click(rig.palette.cellAt(0, 1), Qt::MiddleButton);
    EXPECT_EQ(rig.primary.count(), 1);
    // A release outside the cell is no click.
    QTest::mousePress(rig.palette.cellAt(0, 2), Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseRelease(rig.palette.cellAt(0, 2), Qt::LeftButton, {}, QPoint(40, 9));
    EXPECT_EQ(rig.primary.count(), 1);
    // Any button on the no-fill cell: no fill.
    rig.click(rig.palette.noFillCell(), Qt::MiddleButton);
    ASSERT_EQ(rig.secondary.count(), 1);
    EXPECT_EQ(rig.secondary[0][0].value<QColor>(), QColor(Qt::transparent));
    EXPECT_TRUE(rig.palette.secondaryShowsNoFill());
    // Swapping with no fill changes nothing.
    rig.click(rig.palette.swapCell(), Qt::LeftButton);
    EXPECT_EQ(rig.palette.primaryColor(), QColor(255, 127, 0));
    rig.click(rig.palette.moreColorsCell(), Qt::RightButton);
    ASSERT_EQ(rig.more.count(), 1);
    EXPECT_EQ(rig.more[0][0].value<Qt::MouseButton>(), Qt::RightButton);
}

TEST(ColorPalette, SwatchOperations)
{
    PaletteRig rig;
    rig.palette.switchColors(); // untouched secondary: nothing
    EXPECT_EQ(rig.primary.count(), 0);
    rig.palette.setSecondaryColor(QColor(10, 20, 30));
    rig.palette.setPrimaryColor(QColor(200, 0, 0));
    rig.palette.switchColors();
    EXPECT_EQ(rig.palette.primaryColor(), QColor(10, 20, 30));
    EXPECT_EQ(rig.palette.secondaryColor(), QColor(200, 0, 0));
    // While the owner reports an update in progress, setting the primary still stores the colour
    // but emits no signal. The spy is cleared first because the swap above may have filled it.
    rig.owner.updating = true;
    rig.primary.clear();
    rig.palette.setPrimaryColor(Qt::green);
    EXPECT_EQ(rig.primary.count(), 0);
    EXPECT_EQ(rig.palette.primaryColor(), QColor(Qt::green));
    rig.owner.updating = false;
    rig.palette.resetToBlackAndWhite();
    EXPECT_EQ(rig.palette.primaryColor(), QColor(0, 0, 0));
    EXPECT_EQ(rig.palette.secondaryColor(), QColor(255, 255, 255));
    rig.palette.setSecondaryColorTransparent();
    EXPECT_TRUE(rig.palette.secondaryShowsNoFill());
    // No fill is a state kept beside the stored colour: the white from the reset is still returned
    // while the swatch shows no fill.
    EXPECT_EQ(rig.palette.secondaryColor(), QColor(255, 255, 255));

    // The old cells go before the highlighter grid is built. The palette then narrows from 290 to
    // 235, and the same reset call gives yellow and magenta instead of black and white.
    rig.palette.clearColorGrid();
    rig.palette.createHighlighterColorGrid();
    EXPECT_TRUE(rig.palette.isHighlighterPalette());
    EXPECT_EQ(rig.palette.size(), QSize(235, 44));
    rig.palette.resetToBlackAndWhite();
    EXPECT_EQ(rig.palette.primaryColor(), QColor(255, 255, 0));
    EXPECT_EQ(rig.palette.secondaryColor(), QColor(255, 0, 255));
}

TEST(ColorPalette, SliderReportsWholeGestures)
{
    PaletteRig rig;
    QStringList events;
    QObject::connect(&rig.palette, &ColorPicker::primarySliderPressed, [&] { events << "press"; });
    QObject::connect(&rig.palette, &ColorPicker::primarySliderMoved, [&](int v) { events << QString::number(v); });
    QObject::connect(&rig.palette, &ColorPicker::primarySliderReleased, [&] { events << "release"; });
    // A value set from code is reported as a whole gesture, so a listener that waits for the
    // release hears of it too.
    rig.palette.setPrimarySliderValue(40);
    EXPECT_EQ(events, QStringList({"press", "40", "release"}));
    EXPECT_EQ(rig.palette.slider()->toolTip(), QStringLiteral("40%"));
    events.clear();
    rig.palette.setPrimarySliderValue(40); // unchanged: nothing
    EXPECT_TRUE(events.isEmpty());
    // A drag: one press, the moves, one release.
    QSlider *slider = rig.palette.slider();
    slider->setSliderDown(true);
    slider->setSliderPosition(50);
    slider->setSliderPosition(60);
    slider->setSliderDown(false);
    EXPECT_EQ(events, QStringList({"press", "50", "60", "release"}));
}

TEST(ColorPalette, DigitShortcutsAndLabels)
{
    PaletteRig rig;
    // Digit d picks column d - 1, and the second argument names the row: 3 with row 0 reaches cell
    // (0, 2), which is red, while cell (0, 3) is the orange one.
    rig.palette.pickPrimaryByShortcut(3, 0);
    EXPECT_EQ(rig.palette.primaryColor(), QColor(255, 0, 0));
    rig.palette.pickPrimaryByShortcut(3, 1);
    EXPECT_EQ(rig.palette.primaryColor(), QColor(127, 0, 0));
    rig.palette.pickSecondaryByShortcut(8, 0);
    EXPECT_EQ(rig.owner.secondaries.last(), QColor(0, 0, 255));
    rig.palette.pickPrimaryByShortcut(0, 1); // Shift+0: more colours for the primary
    rig.palette.pickSecondaryByShortcut(0, 0);
    ASSERT_EQ(rig.more.count(), 2);
    EXPECT_EQ(rig.more[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(rig.more[1][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(rig.secondary.count(), 0);
    rig.palette.pickPrimaryByShortcut(0, 0); // 0: no fill
    EXPECT_EQ(rig.secondary.count(), 1);

    rig.palette.labelShortcutRow(false);
    EXPECT_EQ(rig.palette.cellAt(1, 4)->text(), QStringLiteral("5"));
    EXPECT_EQ(rig.palette.cellAt(0, 4)->text(), QString());
    EXPECT_EQ(rig.palette.moreColorsCell()->text(), QStringLiteral(".0."));
    rig.palette.labelShortcutRow(true);
    EXPECT_EQ(rig.palette.cellAt(0, 4)->text(), QStringLiteral("5"));
    EXPECT_EQ(rig.palette.noFillCell()->text(), QStringLiteral("0"));

    rig.palette.clearColorGrid();
    rig.palette.createHighlighterColorGrid();
    const QColor before = rig.palette.primaryColor();
    rig.palette.pickPrimaryByShortcut(8, 0);
    EXPECT_EQ(rig.palette.primaryColor(), before);
    rig.palette.pickPrimaryByShortcut(7, 1); // the "..." cell asks for more colours
    EXPECT_EQ(rig.more.count(), 3);
    EXPECT_EQ(rig.palette.primaryColor(), before);
    // Here false puts the digits on row 0, whereas on the standard grid above it put them on row
    // 1.
    rig.palette.labelShortcutRow(false);
    EXPECT_EQ(rig.palette.cellAt(0, 0)->text(), QStringLiteral("1"));
}

TEST(ColorPalette, DropsOntoTheSwatches)
{
    PaletteRig rig;
    auto drop = [&rig](const QPoint &at, const QColor &colour) {
        QMimeData mime;
        mime.setColorData(colour);
        // A drop is delivered to the widget the drag entered.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::CopyAction);
        QApplication::sendEvent(&rig.palette, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(Qt::CopyAction);
        // The event is ignored beforehand, so a true result means that a handler accepted it. The
        // mime data may live in this lambda because sendEvent delivers before it returns.
        event.ignore();
        QApplication::sendEvent(&rig.palette, &event);
        return event.isAccepted();
    };
    // The drop goes to the palette and not to a swatch, so the point is mapped to palette
    // coordinates. Where the two swatches overlap, the primary one takes the colour.
    const QPoint corner = rig.palette.primarySwatch()->mapTo(&rig.palette, QPoint(20, 20)); // overlap
    EXPECT_TRUE(drop(corner, Qt::magenta));
    EXPECT_EQ(rig.palette.primaryColor(), QColor(Qt::magenta));
    const QPoint back = rig.palette.secondarySwatch()->mapTo(&rig.palette, QPoint(20, 20));
    EXPECT_TRUE(drop(back, Qt::cyan));
    EXPECT_EQ(rig.owner.secondaries.last(), QColor(Qt::cyan));
    const QPoint elsewhere = rig.palette.cellAt(0, 5)->mapTo(&rig.palette, QPoint(5, 5));
    EXPECT_FALSE(drop(elsewhere, Qt::yellow));
    EXPECT_EQ(rig.palette.primaryColor(), QColor(Qt::magenta));
}

} // namespace
