// The pointer panel: what each control asks of the whiteboard window, the stored defaults
// (read once, written only by "Set as Default") and the panel's place and size.

#include "whiteboard/model/boardservices.h"
#include "whiteboard/tools/pointerdialog.h"
#include "whiteboard/tools/toolbarbutton.h"

#include "foundation/settings.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Runs real PointerDialog panels against an owner that writes down what it is asked to do. Each
// void call appends one string with a short name and, where there is one, its argument, a bool
// being printed as 1 or 0. Comparing the whole list therefore checks the order of the calls and
// that nothing extra was asked. The fixture opens the settings before a test and closes them
// afterwards, so stored values outlive a single panel within one test.
struct FakePanelOwner : IPointerPanelOwner
{
    void setPointerMode(int mode) override { calls << QStringLiteral("mode %1").arg(mode); }
    void sendPointerNamesShown(bool shown) override { calls << QStringLiteral("names %1").arg(shown); }
    void repaintCurrentSlide() override { calls << QStringLiteral("repaint"); }
    void setGuestPointersAllowed(bool allowed) override { calls << QStringLiteral("guests %1").arg(allowed); }
    void clearPointers(bool all) override { calls << QStringLiteral("clear %1").arg(all); }
    void sendClearPointers(bool all) override { calls << QStringLiteral("sendClear %1").arg(all); }
    void sendAllPointers() override { calls << QStringLiteral("sendAll"); }
    void sendPointersLocked(bool locked) override { calls << QStringLiteral("locked %1").arg(locked); }
    void leavePointerMode() override { calls << QStringLiteral("leave"); }
    // The three queries from here on leave no entry in calls, so a panel may ask them at will
    // without upsetting the list comparisons.
    bool isClosing() const override { return closing; }
    bool isPresenter() const override { return presenter; }
    QPoint windowPosition() const override { return QPoint(300, 200); }
    QStringList calls;
    bool closing = false;
    bool presenter = true;
};

class PointerPanel : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no panel runs without
    // open settings.
    void SetUp() override { ASSERT_EQ(SettingsInit(), 0); }
    void TearDown() override { SettingsClose(); }
    // Members are built before SetUp and destroyed after TearDown, so the home outlasts the open
    // settings and the owner outlasts the panels that point to it.
    telarix::test::TempConfigHome home;
    FakePanelOwner owner;
};

TEST_F(PointerPanel, DefaultsAreReadOnceAndWrittenOnlyOnRequest)
{
    {
        PointerDialog panel(nullptr, &owner, true);
        panel.readDefaultSettings();
        EXPECT_TRUE(owner.calls.isEmpty()); // nothing stored: nothing sent
        EXPECT_EQ(panel.pointerState(), 1);
        EXPECT_FALSE(panel.namesShown());
        EXPECT_EQ(ToolIcons::nameOf(panel.lockButton()), QStringLiteral("openlock.png"));
        // With no stored place the panel sits 20 to the left of the owner's window position: 300 -
        // 20 = 280, at the same height.
        EXPECT_EQ(panel.pos(), QPoint(280, 200));
    }
    // Each stored value differs from what the first panel showed, so a setting that was not
    // applied would be noticed.
    SettingsSetValue(QStringLiteral("wb_LockedPointers"), true);
    SettingsSetValue(QStringLiteral("wb_ShowPointerNames"), true);
    SettingsSetValue(QStringLiteral("wb_PointersClickToMove"), false);
    SettingsSetValue(QStringLiteral("wb_PointerDialogPos"), QPoint(40, 60));
    PointerDialog panel(nullptr, &owner, true);
    panel.readDefaultSettings();
    // Showing names also asks for a repaint; the stored place produces no call. "mode 0" is the
    // state that follows the mouse, 1 being click to point.
    EXPECT_EQ(owner.calls, QStringList({"names 1", "repaint", "locked 1", "mode 0"}));
    EXPECT_TRUE(panel.isLocked());
    EXPECT_EQ(ToolIcons::nameOf(panel.lockButton()), QStringLiteral("closelock.png"));
    EXPECT_TRUE(panel.showNames()->isChecked());
    EXPECT_TRUE(panel.followsMouse()->isChecked());
    EXPECT_EQ(panel.pos(), QPoint(40, 60));
    owner.calls.clear();
    panel.readDefaultSettings();
    EXPECT_TRUE(owner.calls.isEmpty());

    // Restore Defaults changes the panel but not the store.
    QTest::mouseClick(panel.restoreDefaultsButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.isLocked());
    // These reads pass the opposite of the expected answer as second argument, so a result that
    // merely echoed it would fail.
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("wb_LockedPointers"), false, false));
    QTest::mouseClick(panel.setDefaultButton(), Qt::LeftButton);
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("wb_LockedPointers"), true, false));
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("wb_PointersClickToMove"), false, false));
}

TEST_F(PointerPanel, ControlsCallTheWindow)
{
    PointerDialog panel(nullptr, &owner, true);
    panel.show();
    // A plain mouseClick aims at the widget's centre, which can miss the sensitive part of a wide
    // radio button; x = 5 aims near its left end.
    QTest::mouseClick(panel.followsMouse(), Qt::LeftButton, {}, QPoint(5, panel.followsMouse()->height() / 2));
    EXPECT_EQ(panel.pointerState(), 0);
    panel.guestPointers()->setChecked(true);
    panel.visibleToOthers()->setChecked(true);
    EXPECT_TRUE(panel.pointersVisibleToOthers());
    panel.visibleToOthers()->setChecked(false);
    QTest::mouseClick(panel.clearButton(), Qt::LeftButton);
    QTest::mouseClick(panel.lockButton(), Qt::LeftButton);
    EXPECT_EQ(owner.calls, QStringList({"mode 0", "guests 1", "sendAll", "clear 1", "sendClear 1", "locked 1"}));
    owner.calls.clear();
    panel.setPointerState(1); // silent
    EXPECT_TRUE(panel.clickToPoint()->isChecked());
    panel.setPointerNamesShown(true);
    panel.setPointerNamesShown(false);
    EXPECT_FALSE(panel.namesShown());
    EXPECT_TRUE(panel.hideNames()->isChecked());
    // The list starts with the names calls, which proves that setPointerState(1) sent nothing,
    // while each change of the names reports and repaints.
    EXPECT_EQ(owner.calls, QStringList({"names 1", "repaint", "names 0", "repaint"}));
}

TEST_F(PointerPanel, SizePlaceAndClosing)
{
    PointerDialog viewer(nullptr, &owner, false);
    EXPECT_EQ(viewer.size(), QSize(253, 76));
    // The owner still says presenter here, so the hidden frame follows from the constructor
    // argument. isVisible would be false anyway before the panel is shown.
    EXPECT_TRUE(viewer.guestFrame()->isHidden());
    viewer.show();
    viewer.move(50, 10);
    // Asked for y = 10, the shown panel ends at 22.
    EXPECT_EQ(viewer.pos().y(), 22);

    owner.presenter = false;
    viewer.close();
    EXPECT_FALSE(viewer.isVisible());
    // For a non-presenter the pointers are cleared with false before pointer mode is left, and no
    // sendClear goes out.
    EXPECT_EQ(owner.calls, QStringList({"clear 0", "leave"}));
    // Once the owner itself is closing, the panel must still close but ask nothing more of it.
    owner.closing = true;
    owner.calls.clear();
    viewer.show();
    EXPECT_TRUE(viewer.close());
    EXPECT_TRUE(owner.calls.isEmpty());
}

TEST(PointerRecord, CopiesKeepEveryField)
{
    WbPointerRecord record = WbPointerRecord::make(7, QPointF(1, 2), QStringLiteral("Ann"), 3, 4);
    EXPECT_FALSE(record.sent);
    // A default QString is null, so the record has to set its name to an empty, non-null string.
    EXPECT_TRUE(WbPointerRecord().name.isEmpty() && !WbPointerRecord().name.isNull());
    // These three are not arguments of make, so they get values of their own before the copy is
    // taken.
    record.lastSentPosition = QPointF(5, 6);
    record.sent = true;
    record.fromPresenter = true;
    const WbPointerRecord copy = record;
    EXPECT_EQ(copy.id, 7);
    EXPECT_EQ(copy.workbookId, 3);
    EXPECT_EQ(copy.slideId, 4);
    EXPECT_EQ(copy.lastSentPosition, QPointF(5, 6));
    EXPECT_TRUE(copy.sent && copy.fromPresenter);
}

} // namespace
