// The real program's first start on the test's X server with openbox, with boxes shown for real
// (message-box test mode off): the join prompt comes before the main window is shown, and the
// start-up network test fails meanwhile (the test server is this machine, where nothing answers). Each box stands in view, not on the screen's top-left
// corner, and the error box comes only once the prompt has been answered.

#include "api/api_testsupport.h"
#include "program_support.h"

namespace {

using namespace programtest;

// A window's place and size on the screen as xdotool reads them.
QRect WindowGeometry(const QString& window, const QProcessEnvironment& env)
{
    QHash<QString, int> values;
    const QString shell = Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, env);
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair[0].trimmed(), pair[1].toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

QRect ScreenGeometry(const QProcessEnvironment& env)
{
    const QStringList size = Xdotool({QStringLiteral("getdisplaygeometry")}, env).split(QLatin1Char(' '));
    return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

QString VisibleWindow(const QString& namePattern, const QProcessEnvironment& env)
{
    return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern},
                   env)
        .section(QLatin1Char('\n'), 0, 0);
}

class X11ProgramFirstStart : public WindowManagerSuite
{
};

TEST_F(X11ProgramFirstStart, JoinPromptAndFailedNetworkTestStandInViewOneAfterTheOther)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
    Desktop desktop;
    apitest::FakeApi service;
    ASSERT_TRUE(service.started());
    WriteServiceSettings(desktop, service.url());
    Program program(desktop, {}, true);
    QProcessEnvironment env = desktop.Environment(true);
    env.remove(QStringLiteral("TELARIX_DIALOG_TEST"));
    program.SetEnvironment(env);
    program.Start();
    const QRect screen = ScreenGeometry(env);
    ASSERT_FALSE(screen.isEmpty());
    const auto onScreen = [&screen](const QRect& place) { return screen.contains(place); };
    const auto near = [](int a, int b) { return std::abs(a - b) <= 60; };

    const QString prompt = FindVisibleWindow(QStringLiteral("^Join a Session$"), env);
    ASSERT_FALSE(prompt.isEmpty()) << qPrintable(program.Errors());
    const QRect promptPlace = WindowGeometry(prompt, env);
    // The main window is not shown yet: the prompt stands in the middle of the screen.
    EXPECT_TRUE(onScreen(promptPlace) && near(promptPlace.center().x(), screen.center().x()) &&
                near(promptPlace.center().y(), screen.center().y()))
        << "prompt at " << promptPlace.x() << "," << promptPlace.y();

    // The network test of the start and its retry each ask the service for the nearest servers
    // before they probe the test server, which is this machine, where nothing answers: after the
    // second request the test has failed, and the error box, if it were shown beside the prompt,
    // comes right after. No event of the program tells that it is held back: a while is given.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service.queries().filter(QStringLiteral("getNearestServer")).size() >= 2; }, kLongWaitMs))
        << qPrintable(program.Errors());
    EXPECT_FALSE(QTest::qWaitFor([&] { return !VisibleWindow(QStringLiteral("^KN4$"), env).isEmpty(); }, 10000))
        << "the error box was shown while the prompt waited for its answer";
    EXPECT_FALSE(VisibleWindow(QStringLiteral("^Join a Session$"), env).isEmpty());

    // The user cancels the prompt: now the error box.
    ASSERT_TRUE(FocusWindow(prompt, env)) << qPrintable(program.Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}, env);
    const QString box = FindVisibleWindow(QStringLiteral("^KN4$"), env);
    ASSERT_FALSE(box.isEmpty()) << qPrintable(program.Errors());
    EXPECT_TRUE(VisibleWindow(QStringLiteral("^Join a Session$"), env).isEmpty());
    // In the middle of the screen, or over the main window, now shown.
    const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
    ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
    const QRect windowPlace = WindowGeometry(window, env);
    const QRect boxPlace = WindowGeometry(box, env);
    const bool centred = near(boxPlace.center().x(), screen.center().x()) && near(boxPlace.center().y(), screen.center().y());
    const bool overWindow = boxPlace.intersects(windowPlace) && near(boxPlace.center().y(), windowPlace.center().y());
    EXPECT_TRUE(onScreen(boxPlace) && (centred || overWindow))
        << "error box at " << boxPlace.x() << "," << boxPlace.y() << " " << boxPlace.width() << "x" << boxPlace.height()
        << ", main window at " << windowPlace.x() << "," << windowPlace.y() << " " << windowPlace.width() << "x"
        << windowPlace.height();

    // It is answered as a person does, and the program ends cleanly.
    ASSERT_TRUE(FocusWindow(box, env)) << qPrintable(program.Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")}, env);
    EXPECT_TRUE(QTest::qWaitFor([&] { return VisibleWindow(QStringLiteral("^KN4$"), env).isEmpty(); }, kLongWaitMs));
    TerminateAndExpectCleanExit(program);
}

} // namespace
