#include "platform/displayserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

struct EnvCase {
    const char *display;
    const char *wayland;
    platform::DisplayServer expected;
};

using telarix::test::ScopedEnv;

} // namespace

TEST(DisplayServer, ChosenFromEnvironmentOnNonX11Platform)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const EnvCase cases[] = {
        {nullptr, nullptr, platform::DisplayServer::None},
        {":5", nullptr, platform::DisplayServer::X11},
        {":5", "wayland-0", platform::DisplayServer::X11}, // XWayland present
        {nullptr, "wayland-0", platform::DisplayServer::WaylandOnly},
    };
    for (const EnvCase &c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::CurrentDisplayServer(), c.expected)
            << "DISPLAY=" << (c.display ? c.display : "") << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "");
        EXPECT_FALSE(platform::DisplayServerDescription(c.expected).isEmpty());
    }
}

// Runs against the Xvfb server of the test fixture: proves the display harness itself works.
TEST(X11DisplayServer, RealServerReachable)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_EQ(platform::CurrentDisplayServer(), platform::DisplayServer::X11);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1440, 900));
    QWidget widget;
    widget.resize(100, 80);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, 5000));
}
