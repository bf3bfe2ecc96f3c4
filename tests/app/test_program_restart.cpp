// The real telarix program across restarts and hide-and-show: a guest's service address is
// still the one it gave after an exit and a new start (the dial of the second run reaches that
// service), and F1 hides the window and F1 brings it back where it was (on the test's X server
// with openbox). The program's state is read from its log lines (stderr in the message-box test
// mode) and from its settings file.

#include "api/api_testsupport.h"
#include "program_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>

namespace {

using namespace programtest;

QString StoredServiceAddress(const Desktop& desktop)
{
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    return ini.value(QStringLiteral("custom_webserver_url")).toString();
}

TEST(ProgramRestart, AGuestDialsTheServiceItGaveAfterARestart)
{
    Desktop desktop;
    apitest::FakeApi api(PinLookupReplies(QStringLiteral("<zorbeth><error>413 busy</error></zorbeth>")));
    ASSERT_TRUE(api.started());
    // A guest: the service address and nothing of an account.
    WriteServiceSettings(desktop, api.url());
    const QString address = api.url().toString();

    {
        Program first(desktop, {});
        first.Start();
        ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());
        // The start-up network test and the account check that follows it both run: the check
        // finds no credentials and clears the account (right after the failed test's message
        // when the test server cannot be reached, as here).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QString errors = first.Errors();
                return errors.contains(QLatin1String("Setup: Account cleared"))
                    || errors.contains(QLatin1String("Gui: Test Dialog: Failed Initial Connectivity Test"));
            },
            kLongWaitMs))
            << qPrintable(first.Errors());
        TerminateAndExpectCleanExit(first);
    }
    EXPECT_EQ(StoredServiceAddress(desktop), address);

    Program second(desktop, {});
    second.Start();
    ASSERT_TRUE(second.WaitFor(QStringLiteral("App: running"))) << qPrintable(second.Errors());
    Program link(desktop, {QStringLiteral("telarix:123456789")});
    link.Start();
    ASSERT_TRUE(link.Finish());
    EXPECT_EQ(0, link.ExitCode()) << qPrintable(link.Errors());
    // The dial of the second run asks the service the guest gave, not the built-in one.
    QStringList lookups;
    QTRY_VERIFY_WITH_TIMEOUT(!(lookups = api.queries().filter(QStringLiteral("getSessionGuidFromPin"))).isEmpty(),
                             kLongWaitMs);
    EXPECT_TRUE(lookups.first().contains(QStringLiteral("pin=123456789"))) << qPrintable(lookups.first());
    EXPECT_EQ(StoredServiceAddress(desktop), address);
    TerminateAndExpectCleanExit(second);
}

// The client-area position of a window, from xdotool ("X=..", "Y=..").
QPoint WindowPosition(const QString& window, const QProcessEnvironment& env)
{
    const QString shell = Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, env);
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("X=(-?\\d+)")).match(shell);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Y=(-?\\d+)")).match(shell);
    if (!x.hasMatch() || !y.hasMatch())
        return QPoint(-1, -1);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

// Asked of the window itself: a search of the whole display gives up at the first X error (any
// window closing meanwhile), which would read as hidden.
bool IsViewable(const QString& window, const QProcessEnvironment& env)
{
    return RunCommand(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, env)
        .contains(QStringLiteral("Map State: IsViewable"));
}

class X11ProgramWindow : public WindowManagerSuite
{
};

TEST_F(X11ProgramWindow, F1HidesTheWindowAndF1BringsItBackWhereItWas)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
    Desktop desktop;
    apitest::FakeApi api;
    ASSERT_TRUE(api.started());
    WriteServiceSettings(desktop, api.url());
    const QProcessEnvironment env = desktop.Environment(true);
    Program program(desktop, {}, true);
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard"))) << qPrintable(program.Errors());
    const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
    ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());

    // The user puts the window somewhere away from the corner.
    Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("300"), QStringLiteral("200")}, env);
    QPoint placed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (placed = WindowPosition(window, env)).x() >= 250; }, 30000))
        << "at " << placed.x() << "," << placed.y();

    // F1 on the window that holds the focus hides it; F1 again brings it back.
    ASSERT_TRUE(FocusWindow(window, env)) << qPrintable(program.Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("F1")}, env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IsViewable(window, env); }, kLongWaitMs)) << qPrintable(program.Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("F1")}, env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsViewable(window, env); }, 30000)) << qPrintable(program.Errors());

    QPoint restored;
    const bool same = QTest::qWaitFor(
        [&] {
            restored = WindowPosition(window, env);
            return (restored - placed).manhattanLength() <= 4;
        },
        30000);
    EXPECT_TRUE(same) << "placed at " << placed.x() << "," << placed.y() << ", back at " << restored.x() << ","
                      << restored.y();
    TerminateAndExpectCleanExit(program);
}

} // namespace
