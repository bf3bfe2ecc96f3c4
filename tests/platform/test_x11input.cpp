// The X11 injection layer against Xvfb: pointer, buttons, keysym levels, modifier state, the
// top-level window lookups and the primary output.

#include "platform/x11input.h"
#include "platform/x11screen.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <X11/keysym.h>

// Last: Xlib's macros would clash with the headers above.
#include "platform/x11_offset_primary.h"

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

// Remote positions are positions of the grabbed picture, so input and the screen grab must agree on
// the primary output: on the shared display, where it covers the root, and on one where it sits
// away from the origin and then moves.
TEST(X11Input, PrimaryOutputIsTheGrabbedOne)
{
    const auto grabbedPrimary = [](const QString &display) {
        platform::SetCaptureDisplayName(display);
        platform::X11ScreenGrabber grabber(platform::X11ScreenGrabber::Method::GetImage);
        platform::X11ScreenMode mode;
        const bool ok = grabber.queryMode(&mode, true);
        platform::SetCaptureDisplayName(QString());
        return ok ? mode.primary : QRect();
    };

    platform::X11Input input;
    ASSERT_TRUE(input.IsAvailable());
    EXPECT_FALSE(input.PrimaryOutput().isEmpty());
    EXPECT_EQ(grabbedPrimary(QString()), input.PrimaryOutput());

    telarix::x11test::OffsetPrimaryDisplay display(QSize(1600, 600), QRect(800, 100, 640, 480));
    ASSERT_FALSE(display.name().isEmpty()) << qPrintable(display.error());
    platform::X11Input offset(display.name().toLocal8Bit().constData());
    EXPECT_EQ(QRect(800, 100, 640, 480), offset.PrimaryOutput());
    EXPECT_EQ(grabbedPrimary(display.name()), offset.PrimaryOutput());

    // A layout change reaches a reader that has already answered.
    ASSERT_TRUE(display.Move(QRect(0, 0, 800, 600))) << qPrintable(display.error());
    EXPECT_TRUE(QTest::qWaitFor([&] { return offset.PrimaryOutput() == QRect(0, 0, 800, 600); }, 30000))
        << "still " << offset.PrimaryOutput().x() << "," << offset.PrimaryOutput().y();
    EXPECT_EQ(grabbedPrimary(display.name()), offset.PrimaryOutput());
}

// A desktop that makes two monitors of one wide screen (RandR 1.5 monitors, one of them marked
// primary): the grab and input both take the primary monitor, not the whole screen, and a reader
// that has answered follows a new layout.
TEST(X11Input, PrimaryMonitorOfAWideScreenIsTheGrabbedOne)
{
    telarix::x11test::OffsetPrimaryDisplay display(QSize(1824, 1368), QRect(0, 0, 1824, 1368));
    ASSERT_FALSE(display.name().isEmpty()) << qPrintable(display.error());
    platform::X11Input input(display.name().toLocal8Bit().constData());
    ASSERT_TRUE(input.IsAvailable());
    EXPECT_EQ(QRect(0, 0, 1824, 1368), input.PrimaryOutput());

    using Monitor = telarix::x11test::OffsetPrimaryDisplay::Monitor;
    const QRect small(0, 0, 800, 600), large(800, 0, 1024, 768), below(0, 600, 1024, 768);
    const struct
    {
        const char *name;
        std::vector<Monitor> monitors;
        QRect primary;
    } layouts[] = {
        {"primary on the right, larger", {{"L", small, false}, {"R", large, true}}, large},
        {"primary on the left, smaller", {{"L", small, true}, {"R", large, false}}, small},
        {"primary below", {{"T", small, false}, {"B", below, true}}, below},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_TRUE(display.SetMonitors(layout.monitors)) << qPrintable(display.error());
        platform::SetCaptureDisplayName(display.name());
        QRect queried;
        const bool ok = platform::QueryPrimaryMonitor(&queried);
        platform::X11ScreenGrabber grabber(platform::X11ScreenGrabber::Method::GetImage);
        platform::X11ScreenMode mode;
        const bool read = grabber.queryMode(&mode, true);
        platform::SetCaptureDisplayName(QString());
        ASSERT_TRUE(ok && read);
        EXPECT_EQ(layout.primary, queried);
        EXPECT_EQ(layout.primary, mode.primary);
        EXPECT_EQ(QRect(0, 0, 1824, 1368), mode.root);
        EXPECT_TRUE(QTest::qWaitFor([&] { return input.PrimaryOutput() == layout.primary; }, 30000))
            << "input still takes " << input.PrimaryOutput().x() << "," << input.PrimaryOutput().y() << " "
            << input.PrimaryOutput().width() << "x" << input.PrimaryOutput().height();
    }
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
    EXPECT_TRUE(input.PrimaryOutput().isEmpty());
}

} // namespace
