#include "foundation/zbbuttons.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A hold timer the test fires by hand: "1000 ms later" is whenever the test says so.
class ManualHoldTimer : public ZbHoldTimer
{
public:
    int startedWith = 0;
    bool active = false;
    void Start(int ms) override { startedWith = ms; active = true; }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    void Fire()
    {
        ASSERT_TRUE(active);
        active = false;
        Q_EMIT Expired();
    }
};

struct PushFixture
{
    explicit PushFixture(bool menu, bool emitTriggered = true)
        : button(nullptr, 120, 30, QIcon(), menu, emitTriggered, QStringLiteral("Call"))
        , timer(new ManualHoldTimer)
        , triggered(&button, &ZbPushButton::SignalTriggered)
        , menuSignal(&button, &ZbPushButton::SignalMenuSelected)
        , clicked(&button, &QPushButton::clicked)
    {
        button.SetHoldTimer(timer);
        button.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&button));
    }
    ZbPushButton button;
    ManualHoldTimer* timer; // owned by the button
    QSignalSpy triggered;
    QSignalSpy menuSignal;
    QSignalSpy clicked;
};

TEST(ZbPushButton, HoldingOneSecondAsksForTheMenuAtTheLowerLeftCorner)
{
    for (bool menu : {true, false}) {
        PushFixture f(menu);
        EXPECT_EQ(f.button.size(), QSize(120, 30));
        QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(40, 15));
        EXPECT_EQ(f.timer->startedWith, 1000);
        f.timer->Fire();
        ASSERT_EQ(f.menuSignal.count(), 1) << menu;
        EXPECT_EQ(f.menuSignal.at(0).at(1).toPoint(), f.button.mapToGlobal(QPoint(2, 28)));
        QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(40, 15));
    }
}

TEST(ZbPushButton, ReleaseBeforeTheHoldEndsIsAClick)
{
    PushFixture f(true);
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_FALSE(f.timer->active);
    EXPECT_EQ(f.menuSignal.count(), 0);
    EXPECT_EQ(f.clicked.count(), 1);
    ASSERT_EQ(f.triggered.count(), 1);
    EXPECT_FALSE(f.triggered.at(0).at(0).toBool());

    QTest::mouseClick(&f.button, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 15));
    ASSERT_EQ(f.triggered.count(), 2);
    EXPECT_TRUE(f.triggered.at(1).at(0).toBool());

    // Without emit-triggered a release only clicks.
    PushFixture quiet(true, false);
    QTest::mouseClick(&quiet.button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(quiet.clicked.count(), 1);
    EXPECT_EQ(quiet.triggered.count(), 0);
}

TEST(ZbPushButton, PressInTheMenuAreaAsksAtOnceAndDoesNotClick)
{
    PushFixture f(true);
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(110, 15));
    ASSERT_EQ(f.menuSignal.count(), 1);
    EXPECT_EQ(f.menuSignal.at(0).at(1).toPoint(), f.button.mapToGlobal(QPoint(110, 15)));
    EXPECT_FALSE(f.timer->active);
    QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(110, 15));
    EXPECT_EQ(f.clicked.count(), 0);
    EXPECT_EQ(f.triggered.count(), 0);
    EXPECT_EQ(f.menuSignal.count(), 1);

    // Disabled menus have no area.
    f.button.SetMenuEnabled(false);
    EXPECT_FALSE(f.button.InMenuArea(QPoint(110, 15)));
}

TEST(ZbPushButton, PressNearTheEdgesIsNoClick)
{
    struct Case { QPoint p; bool clicks; };
    const Case cases[] = {{QPoint(40, 6), false}, {QPoint(4, 15), false}, {QPoint(116, 15), false},
                          {QPoint(40, 7), true}, {QPoint(5, 15), true}};
    for (const Case& c : cases) {
        PushFixture f(false);
        QTest::mouseClick(&f.button, Qt::LeftButton, {}, c.p);
        EXPECT_EQ(f.clicked.count(), c.clicks ? 1 : 0) << c.p.x() << "," << c.p.y();
    }
}

TEST(ZbPushButton, HoverOverTheMenuAreaIsTracked)
{
    PushFixture f(true);
    QTest::mouseMove(&f.button, QPoint(110, 15));
    EXPECT_TRUE(f.button.MenuHover());
    QTest::mouseMove(&f.button, QPoint(40, 15));
    EXPECT_FALSE(f.button.MenuHover());
}

struct ToolFixture
{
    explicit ToolFixture(bool menu)
        : button(nullptr, QSize(24, 24), QIcon(), menu)
        , timer(new ManualHoldTimer)
        , triggered(&button, &ZbToolButton::SignalTriggered)
        , menuSignal(&button, &ZbToolButton::SignalMenuSelected)
    {
        button.SetHoldTimer(timer);
        button.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&button));
    }
    ZbToolButton button;
    ManualHoldTimer* timer;
    QSignalSpy triggered;
    QSignalSpy menuSignal;
};

TEST(ZbToolButton, AlternativeClicksAndTheShiftHold)
{
    ToolFixture f(true);
    EXPECT_EQ(f.button.size(), QSize(30, 30));
    QTest::mouseClick(&f.button, Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_EQ(f.triggered.count(), 1);
    EXPECT_TRUE(f.triggered.at(0).at(0).toBool());

    // Shift-click: triggered(true) at once, and the hold still runs out into the menu.
    QTest::mouseClick(&f.button, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    ASSERT_EQ(f.triggered.count(), 2);
    EXPECT_TRUE(f.triggered.at(1).at(0).toBool());
    EXPECT_TRUE(f.timer->active);
    f.timer->Fire();
    ASSERT_EQ(f.menuSignal.count(), 1);
    EXPECT_EQ(f.menuSignal.at(0).at(1).toPoint(), f.button.mapToGlobal(QPoint(2, 28)));
}

TEST(ZbToolButton, HoldWithoutMenuAndReleaseOutside)
{
    ToolFixture f(false);
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(10, 10));
    f.timer->Fire();
    EXPECT_EQ(f.menuSignal.count(), 0);
    QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(45, 10));
    EXPECT_EQ(f.triggered.count(), 0);
}

TEST(ZbToolButton, MenuAreaIsTheCornerOrTheWholeButtonForAMenuOnlyButton)
{
    ToolFixture f(true);
    EXPECT_TRUE(f.button.InMenuArea(QPoint(25, 25)));
    EXPECT_FALSE(f.button.InMenuArea(QPoint(10, 10)));

    // Only the menu signal has a receiver: a press anywhere asks for the menu.
    ZbToolButton menuOnly(nullptr, QSize(24, 24), QIcon(), false);
    QSignalSpy menuSignal(&menuOnly, &ZbToolButton::SignalMenuSelected);
    menuOnly.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menuOnly));
    QTest::mousePress(&menuOnly, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(menuSignal.count(), 1);
}

} // namespace

// From the keyboard, a focused button acts as Qt's own buttons do: Space, Enter or Return press
// it down, their release clicks it once (Shift for the alternative click), a held key's repeats
// add nothing, and the menu key or Shift+F10 asks for its menu below it. Before, the buttons
// took the focus and ignored every key: they acted only on a mouse release.
TEST(ZbButtons, SpaceEnterAndReturnClickOnTheirReleaseAndTheMenuKeyAsksForTheMenu)
{
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        ZbToolButton tool(nullptr, QSize(24, 24), QIcon(), true);
        QSignalSpy triggered(&tool, &ZbToolButton::SignalTriggered);
        QSignalSpy menu(&tool, &ZbToolButton::SignalMenuSelected);
        tool.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
        QTest::keyPress(&tool, key);
        EXPECT_TRUE(tool.isDown());
        EXPECT_EQ(triggered.count(), 0) << "acts on the release, as a button does";
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&tool, &repeat);
        QTest::keyRelease(&tool, key);
        EXPECT_FALSE(tool.isDown());
        ASSERT_EQ(triggered.count(), 1);
        EXPECT_FALSE(triggered.at(0).at(0).toBool());
        QTest::keyClick(&tool, key, Qt::ShiftModifier);
        ASSERT_EQ(triggered.count(), 2);
        EXPECT_TRUE(triggered.at(1).at(0).toBool()) << "Shift is the alternative click";
        EXPECT_EQ(menu.count(), 0);

        PushFixture push(true);
        QTest::keyClick(&push.button, key);
        EXPECT_EQ(push.clicked.count(), 1);
        EXPECT_EQ(push.triggered.count(), 1);
    }

    ZbToolButton tool(nullptr, QSize(24, 24), QIcon(), true);
    QSignalSpy menu(&tool, &ZbToolButton::SignalMenuSelected);
    QSignalSpy triggered(&tool, &ZbToolButton::SignalTriggered);
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    QTest::keyClick(&tool, Qt::Key_Menu);
    QTest::keyClick(&tool, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu.at(0).at(1).toPoint(), tool.mapToGlobal(QPoint(0, tool.height())));
    EXPECT_EQ(triggered.count(), 0);
    // A key that went down and lost the focus before its release clicks nothing; a disabled
    // button takes no key.
    QTest::keyPress(&tool, Qt::Key_Space);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&tool, &out);
    QTest::keyRelease(&tool, Qt::Key_Space);
    tool.setEnabled(false);
    QTest::keyClick(&tool, Qt::Key_Return);
    QTest::keyClick(&tool, Qt::Key_Menu);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_EQ(menu.count(), 2);

    PushFixture push(true);
    QTest::keyClick(&push.button, Qt::Key_Menu);
    EXPECT_EQ(push.menuSignal.count(), 1);
    EXPECT_EQ(push.clicked.count(), 0);
}

// A screen reader's actions on a tool button: a press clicks it (or opens the menu of a button
// that is only a menu), and "show menu" asks for the menu below it wherever the button has one;
// a disabled button offers neither. Qt's own tool button offered the menu only for a QMenu set
// on it, which ours never have.
TEST(ZbToolButton, AScreenReaderPressesTheButtonAndOpensItsMenu)
{
    const struct
    {
        const char* name;
        bool cornerMenu;
        bool clickListener;
        bool enabled;
        bool offersMenu;
        int clicksOnPress, menusOnPress;
    } rows[] = {
        {"a button with a corner menu", true, true, true, true, 1, 0},
        {"a button without a menu", false, true, true, false, 1, 0},
        {"a button that is only a menu", false, false, true, true, 0, 1},
        {"a disabled button", true, true, false, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ZbToolButton tool(nullptr, QSize(24, 24), QIcon(), row.cornerMenu);
        QSignalSpy menu(&tool, &ZbToolButton::SignalMenuSelected);
        int clicks = 0;
        if (row.clickListener)
            QObject::connect(&tool, &ZbToolButton::SignalTriggered, [&clicks](bool) { ++clicks; });
        tool.setEnabled(row.enabled);
        tool.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&tool);
        ASSERT_TRUE(access && access->actionInterface());
        QAccessibleActionInterface* actions = access->actionInterface();
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), row.enabled);
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()), row.offersMenu);

        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, row.clicksOnPress);
        EXPECT_EQ(menu.count(), row.menusOnPress);
        menu.clear();
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        ASSERT_EQ(menu.count(), row.offersMenu ? 1 : 0);
        if (row.offersMenu)
            EXPECT_EQ(menu.at(0).at(1).toPoint(), tool.mapToGlobal(QPoint(0, tool.height())));
    }
}
