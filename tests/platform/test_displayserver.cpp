#include "platform/displayserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <string>

namespace {

struct EnvCase {
    const char *sessionType;
    const char *display;
    const char *wayland;
    platform::DisplayServer expected;
};

using telarix::test::ScopedEnv;

} // namespace

// Off the xcb platform the session is read from the environment alone; a Wayland session that
// offers an X display is XWayland, never plain X11, so the parts that read or drive the screen
// take the desktop's portals there.
TEST(DisplayServer, ChosenFromEnvironmentOnNonX11Platform)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    using platform::DisplayServer;
    const EnvCase cases[] = {
        {nullptr, nullptr, nullptr, DisplayServer::None},
        {nullptr, ":5", nullptr, DisplayServer::X11},
        {"x11", ":5", nullptr, DisplayServer::X11},
        {"tty", ":5", nullptr, DisplayServer::X11},
        {nullptr, ":5", "wayland-0", DisplayServer::XWayland},
        {"wayland", ":5", "wayland-0", DisplayServer::XWayland},
        // The session's type alone: a program started with WAYLAND_DISPLAY taken away.
        {"wayland", ":5", nullptr, DisplayServer::XWayland},
        {nullptr, nullptr, "wayland-0", DisplayServer::WaylandOnly},
        {"wayland", nullptr, nullptr, DisplayServer::WaylandOnly},
        {"wayland", nullptr, "wayland-1", DisplayServer::WaylandOnly},
    };
    for (const EnvCase &c : cases) {
        ScopedEnv session("XDG_SESSION_TYPE", c.sessionType);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        const DisplayServer found = platform::CurrentDisplayServer();
        const std::string where = std::string("XDG_SESSION_TYPE=") + (c.sessionType ? c.sessionType : "")
            + " DISPLAY=" + (c.display ? c.display : "") + " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "");
        EXPECT_EQ(found, c.expected) << where;
        // Both questions give one answer: the session is Wayland exactly where the server is not
        // an X server of its own or none at all.
        EXPECT_EQ(platform::IsWaylandSession(),
                  c.expected == DisplayServer::XWayland || c.expected == DisplayServer::WaylandOnly)
            << where;
        const QString description = platform::DisplayServerDescription(found);
        EXPECT_EQ(description.contains(QStringLiteral("Wayland")), platform::IsWaylandSession())
            << where << ": " << description.toStdString();
    }
}

// Runs against the Xvfb server of the test fixture: proves the display harness itself works.
// On a Wayland session with XWayland, Qt is sent to the X display, also where the environment
// asked for native Wayland (and the log says so); a platform chosen otherwise (offscreen, xcb) and
// a session without XWayland are left as they are.
TEST(DisplayServer, WaylandSessionRunsThroughXWaylandWhereItExists)
{
    const struct {
        const char *sessionType;
        const char *display;
        const char *asked;
        const char *chosen;
        bool said;
    } cases[] = {
        {"wayland", ":5", nullptr, "xcb", true},
        {"wayland", ":5", "wayland", "xcb", true},
        {"wayland", ":5", "wayland-egl", "xcb", true},
        {"wayland", ":5", "offscreen", "offscreen", false},
        {"wayland", nullptr, "wayland", "wayland", false},
        {"x11", ":5", nullptr, nullptr, false},
    };
    for (const auto &c : cases) {
        ScopedEnv session("XDG_SESSION_TYPE", c.sessionType);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv platformName("QT_QPA_PLATFORM", c.asked);
        const QString said = platform::PreferXWayland();
        const std::string where = std::string(c.sessionType) + " DISPLAY=" + (c.display ? c.display : "")
            + " QT_QPA_PLATFORM=" + (c.asked ? c.asked : "");
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.chosen)) << where;
        EXPECT_EQ(!said.isEmpty(), c.said) << where;
        if (c.asked && c.said)
            EXPECT_TRUE(said.contains(QLatin1String(c.asked))) << where;
    }
}

TEST(X11DisplayServer, RealServerReachable)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ScopedEnv session("XDG_SESSION_TYPE", "x11");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(platform::CurrentDisplayServer(), platform::DisplayServer::X11);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1440, 900));
    QWidget widget;
    widget.resize(100, 80);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, 5000));
}
