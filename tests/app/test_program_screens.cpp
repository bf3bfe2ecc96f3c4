// The real program's first start on a desktop of two monitors whose primary one is on the right
// (a private Xvfb with two RandR monitors, and openbox): the main window's frame, title bar
// included, stands inside the primary monitor. Its client area had been put at the monitor's
// corner, so the title bar stood 20 pixels above the screen's top edge.

#include "program_support.h"

namespace {

using namespace programtest;

// The monitors: 1280x1024 on the left, the primary 1920x1080 on the right.
const QRect kLeft(0, 0, 1280, 1024);
const QRect kPrimary(1280, 0, 1920, 1080);

// A private X server of both monitors' width, whose layout outlives the command that made it.
class TwoMonitorDisplay
{
public:
    TwoMonitorDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("3200x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("+extension"), QStringLiteral("XTEST"), QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(30000))
            return;
        (void)QTest::qWaitFor([&] { return m_server.canReadLine() || m_server.state() != QProcess::Running; }, kLongWaitMs);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        const auto monitor = [](const QRect& r) {
            return QStringLiteral("%1/300x%2/200+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        RunCommand(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), monitor(kLeft),
                                              QStringLiteral("screen")},
                   m_env);
        RunCommand(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("*RIGHT"), monitor(kPrimary),
                                              QStringLiteral("none")},
                   m_env);
        m_ready = RunCommand(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, m_env).contains(QStringLiteral("*RIGHT"));
    }
    ~TwoMonitorDisplay()
    {
        m_windowManager.Stop();
        // Ended as a server expects, so that it removes its lock file and socket: a lock left
        // behind by a killed server is one that servers starting later may race to take over.
        m_server.terminate();
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }
    bool Ready() const { return m_ready; }
    QProcessEnvironment Environment() const { return m_env; }
    bool StartWindowManager()
    {
        m_windowManager.SetEnvironment(m_env);
        return m_windowManager.Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")})
            && QTest::qWaitFor(
                [&] {
                    return RunCommand(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                                      m_env)
                        .contains(QStringLiteral("window id"));
                },
                kLongWaitMs);
    }

private:
    QProcess m_server;
    QProcessEnvironment m_env;
    DisplayHelper m_windowManager;
    bool m_ready = false;
};

// The frame of a top-level window as the X server and the window manager tell it: the window's
// place on the root with the frame's extents around it; empty while it has no frame yet.
QRect FrameOf(const QString& window, const QProcessEnvironment& env)
{
    QHash<QString, int> values;
    for (const QString& line : RunCommand(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, env).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
        values.insert(key, line.section(QLatin1Char(':'), 1).trimmed().toInt());
    }
    const QString extents =
        RunCommand(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}, env);
    const QStringList parts = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!extents.contains(QLatin1Char('=')) || parts.size() != 4)
        return QRect();
    const int left = parts[0].trimmed().toInt(), right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt(), bottom = parts[3].trimmed().toInt();
    return QRect(values.value(QStringLiteral("Absolute upper-left X")) - left,
                 values.value(QStringLiteral("Absolute upper-left Y")) - top,
                 values.value(QStringLiteral("Width")) + left + right, values.value(QStringLiteral("Height")) + top + bottom);
}

TEST(ProgramOnTwoMonitors, AtTheFirstStartTheMainWindowsFrameStandsInsideThePrimaryMonitor)
{
    for (const char* tool : {"Xvfb", "xrandr", "openbox", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is needed (scripts/setup.sh)";
    }
    TwoMonitorDisplay display;
    ASSERT_TRUE(display.Ready()) << "the two monitors could not be made";
    ASSERT_TRUE(display.StartWindowManager());
    Desktop desktop;
    Program program(desktop, {}, true);
    QProcessEnvironment env = desktop.Environment(true);
    env.insert(QStringLiteral("DISPLAY"), display.Environment().value(QStringLiteral("DISPLAY")));
    program.SetEnvironment(env);
    program.Start();

    const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
    ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
    // The window manager frames the window, and the program may place it once more when it
    // learns the frame: the place it ends at is the one checked.
    QRect frame;
    const bool inside = QTest::qWaitFor(
        [&] {
            frame = FrameOf(window, env);
            return !frame.isEmpty() && kPrimary.contains(frame);
        },
        30000);
    EXPECT_TRUE(inside) << "frame at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.top(), kPrimary.top()) << "at the primary monitor's top";
    TerminateAndExpectCleanExit(program);
}

} // namespace
