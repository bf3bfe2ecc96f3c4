// Windows on a desktop of two monitors (a private Xvfb with two RandR 1.5 monitors; the test
// binary runs itself once more on it): a window with a place of its own on the second monitor
// stays there and keeps its size, at its first showing and when shown again, while a dialog Qt
// centres over its parent opens on the parent's monitor.

#include "foundation/windowfit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <memory>

namespace windowfitmonitors {

constexpr int kWaitMs = 60000;

// The parent's monitor, the primary one, and a larger second monitor on its right.
const QRect kFirst(0, 0, 1280, 1024);
const QRect kSecond(1280, 0, 1920, 1200);

QString RunCommand(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(kWaitMs))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A private X server as wide as both monitors; the monitors outlive the command that made them.
class TwoMonitorServer
{
public:
    TwoMonitorServer()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("3200x1200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(30000))
            return;
        (void)QTest::qWaitFor([&] { return m_server.canReadLine() || m_server.state() != QProcess::Running; }, kWaitMs);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        const auto monitor = [](const QRect& r) {
            return QStringLiteral("%1/300x%2/200+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        RunCommand(QStringLiteral("xrandr"),
                   {QStringLiteral("--setmonitor"), QStringLiteral("*FIRST"), monitor(kFirst), QStringLiteral("screen")}, m_env);
        RunCommand(QStringLiteral("xrandr"),
                   {QStringLiteral("--setmonitor"), QStringLiteral("SECOND"), monitor(kSecond), QStringLiteral("none")}, m_env);
        m_ready = RunCommand(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, m_env).contains(QStringLiteral("SECOND"));
    }
    ~TwoMonitorServer()
    {
        // Ended as a server expects, so that it removes its lock file and socket.
        m_server.terminate();
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }
    bool Ready() const { return m_ready; }
    QProcessEnvironment Environment() const { return m_env; }

private:
    QProcess m_server;
    QProcessEnvironment m_env;
    bool m_ready = false;
};

struct PlaceCase
{
    const char* name;
    Qt::WindowType type;
    QRect placed; // where the program put it; null: nowhere (Qt or the window manager places it)
    QRect expected; // its geometry once shown, both times
};


// Runs only as the child of the test below, on its two-monitor server.
TEST(WindowFitTwoMonitorsChild, Run)
{
    if (qgetenv("TELARIX_WINDOWFIT_CHILD") != "1")
        GTEST_SKIP() << "runs only as the child of WindowFitTwoMonitors";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    std::unique_ptr<QObject> placement(PlaceWindowsInView(qApp));
    QWidget parent;
    parent.setGeometry(100, 100, 400, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kWaitMs));

    const QRect big(1300, 50, 1800, 1100);
    const PlaceCase cases[] = {
        // The recorder, a tool bar: larger than the parent's monitor, standing on the second.
        {"window of its own", Qt::Window, big, big},
        {"tool window", Qt::Tool, big, big},
        {"dialog the program placed", Qt::Dialog, QRect(1500, 200, 600, 400), QRect(1500, 200, 600, 400)},
        // Centred by Qt over its parent, on the parent's monitor.
        {"dialog over its parent", Qt::Dialog, QRect(), QRect()},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>(&parent, c.type);
        if (c.placed.isNull()) {
            window->resize(300, 200);
        } else {
            window->setGeometry(c.placed);
        }
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE(showing);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
            const QRect got = window->geometry();
            if (c.expected.isNull()) {
                EXPECT_TRUE(kFirst.contains(got)) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
                EXPECT_EQ(window->screen(), parent.screen());
            } else {
                EXPECT_EQ(got, c.expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
                EXPECT_TRUE(kSecond.contains(got));
            }
            window->hide();
            QCoreApplication::processEvents();
        }
    }
}

TEST(WindowFitTwoMonitors, AWindowWithAPlaceOfItsOwnStaysOnItsMonitor)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xrandr";
    TwoMonitorServer server;
    ASSERT_TRUE(server.Ready());
    QProcessEnvironment env = server.Environment();
    env.insert(QStringLiteral("TELARIX_WINDOWFIT_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TELARIX_TEST_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowFitTwoMonitorsChild.Run")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool finished = child.waitForFinished(180000);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace windowfitmonitors
