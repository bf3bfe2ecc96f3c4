// The X11 injection layer against Xvfb: pointer, buttons, keysym levels, modifier state and the
// top-level window lookups.

#include "platform/x11input.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <X11/keysym.h>

namespace {

TEST(X11Input, PointerMovesWhereAsked)
{
    platform::X11Input input;
    ASSERT_TRUE(input.IsAvailable());
    ASSERT_TRUE(input.MovePointer(321, 123));
    int x = 0, y = 0;
    ASSERT_TRUE(input.QueryPointer(&x, &y));
    EXPECT_EQ(321, x);
    EXPECT_EQ(123, y);
    EXPECT_FALSE(input.PostButton(0, true));
    EXPECT_FALSE(input.PostButton(6, true));
}

TEST(X11Input, KeysymLevelsAndModifiers)
{
    platform::X11Input input;
    ASSERT_TRUE(input.IsAvailable());
    EXPECT_EQ(0, input.KeysymLevel(XK_a));
    EXPECT_EQ(1, input.KeysymLevel(XK_A));
    EXPECT_EQ(1, input.KeysymLevel(XK_exclam));
    EXPECT_EQ(0, input.KeysymLevel(XK_Shift_L));
    EXPECT_EQ(-1, input.KeysymLevel(XK_Thai_kokai));
    EXPECT_FALSE(input.PostKeysym(XK_Thai_kokai, true));

    ASSERT_TRUE(input.PostKeysym(XK_Shift_L, true));
    EXPECT_TRUE(input.ModifierState() & platform::ModShift);
    ASSERT_TRUE(input.PostKeysym(XK_Control_L, true));
    EXPECT_EQ(platform::ModShift | platform::ModControl, input.ModifierState());
    input.PostKeysym(XK_Control_L, false);
    input.PostKeysym(XK_Shift_L, false);
    EXPECT_EQ(0u, input.ModifierState());
}

TEST(X11Input, TopLevelWindows)
{
    platform::X11Input input;
    QWidget top;
    top.setGeometry(600, 400, 200, 100);
    QWidget child(&top);
    child.setGeometry(10, 10, 50, 50);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    top.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));

    const QPoint inside = top.mapToGlobal(QPoint(20, 20));
    QTRY_COMPARE_WITH_TIMEOUT(input.TopLevelAt(inside.x(), inside.y()), quint64(top.winId()), 3000);
    EXPECT_NE(quint64(top.winId()), input.TopLevelAt(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(input.FocusTopLevel(), quint64(top.winId()), 3000);
}

TEST(X11Input, NoDisplayNoInput)
{
    platform::X11Input input("unix:/nonexistent-display:97");
    EXPECT_FALSE(input.IsAvailable());
    EXPECT_FALSE(input.MovePointer(1, 1));
    EXPECT_FALSE(input.PostButton(1, true));
    EXPECT_FALSE(input.PostKeysym(XK_a, true));
    EXPECT_EQ(-1, input.KeysymLevel(XK_a));
    int x = 7, y = 7;
    EXPECT_FALSE(input.QueryPointer(&x, &y));
    EXPECT_EQ(7, x);
    EXPECT_EQ(0u, input.ModifierState());
    EXPECT_EQ(0u, input.FocusTopLevel());
    EXPECT_EQ(0u, input.TopLevelAt(1, 1));
}

} // namespace
