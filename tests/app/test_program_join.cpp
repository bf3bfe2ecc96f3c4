// The real telarix program joining sessions: the fake web service answers the lookup and the
// data-server fixture plays the data server. On the test's X server (with openbox) the access
// code is typed into the number field with xdotool; offscreen, a second start hands a link over.
// The program's state is read from its log lines (stderr in the message-box test mode).

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "foundation/settings.h"
#include "platform/x11strut.h"
#include "session/telarixclient.h"
#include "program_support.h"
#include "voip/test_iax2support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>

#include <functional>

namespace {

using namespace programtest;

TEST(Program, HandedOverLinkReachesTheSessionClient)
{
    Desktop desktop;
    apitest::FakeApi api(PinLookupReplies(QStringLiteral("<zorbeth><error>413 busy</error></zorbeth>")));
    ASSERT_TRUE(api.started());
    WriteServiceSettings(desktop, api.url());

    Program first(desktop, {});
    first.Start();
    ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());

    Program later(desktop, {QStringLiteral("telarix:1234567890|v-")});
    later.Start();
    ASSERT_TRUE(later.Finish());
    EXPECT_EQ(0, later.ExitCode()) << qPrintable(later.Errors());

    // Ten digits become the code with its country prefix; "v-" makes the call data only.
    // The start-up network test may ask the service first: only the lookups count here.
    QStringList queries;
    QTRY_VERIFY_WITH_TIMEOUT(!(queries = api.queries().filter(QStringLiteral("getSessionGuidFromPin"))).isEmpty(),
                             kLongWaitMs);
    ASSERT_EQ(queries.size(), 1) << qPrintable(first.Errors());
    EXPECT_TRUE(queries.first().contains(QStringLiteral("getSessionGuidFromPin"))) << qPrintable(queries.first());
    EXPECT_TRUE(queries.first().contains(QStringLiteral("pin=11234567890"))) << qPrintable(queries.first());
    // The refusal of the service is the user's message, and the dial controls come back.
    EXPECT_TRUE(first.WaitFor(QStringLiteral("Gui: Error Dialog: ") + TelarixClient::ResultText(EKn4Result(709))))
        << qPrintable(first.Errors());

    TerminateAndExpectCleanExit(first);
}

class X11Program : public WindowManagerSuite
{
protected:
    // Starts the program on the test's display against a fake service whose session lookup
    // answers `lookupBody`, and waits for its idle window.
    // voiceServer: the phone's voice server ("host:port"), else the local one of the settings.
    void StartIdle(const QString& lookupBody, const QString& voiceServer = QString())
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
        service = std::make_unique<apitest::FakeApi>(PinLookupReplies(lookupBody));
        ASSERT_TRUE(service->started());
        WriteServiceSettings(desktop, service->url());
        if (!voiceServer.isEmpty()) {
            QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("pref_voipServerAddress"), voiceServer);
        }
        env = desktop.Environment(true);
        started = std::make_unique<Program>(desktop, QStringList{}, true);
        started->Start();
        ASSERT_TRUE(started->WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")))
            << qPrintable(started->Errors());
        // A guest's start asks for a session to join, and whatever the answer, the window comes
        // back on screen after it: a window minimised before that would not stay so. The start-up
        // network test ends after it (it fails here: nothing answers on the test server's port),
        // by when the window's requests have reached the window manager.
        ASSERT_TRUE(started->WaitFor(QStringLiteral("Gui: Test Prompt: Join a Session"))) << qPrintable(started->Errors());
        ASSERT_TRUE(started->WaitFor(QStringLiteral("Failed Initial Connectivity Test to Server")))
            << qPrintable(started->Errors());
    }

    // Dials a code the way a user does: F1 (the program's global key) brings the minimised
    // window forward with the number field focused; once the window holds the focus, the code is
    // typed and Enter pressed, once. Returns when the service was asked about a code.
    void Dial(Program& program, const QString& text)
    {
        const auto lookups = [this] {
            return service->queries().filter(QStringLiteral("getSessionGuidFromPin")).size();
        };
        const qsizetype before = lookups();
        const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
        Xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}, env);
        // F1 on the window in front hides it: the key waits until the server has taken the focus
        // from the minimised window, which the window manager does a moment after.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) != window; },
                                    kLongWaitMs))
            << "the minimised window kept the focus\n" << qPrintable(program.Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("F1")}, env);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) == window; },
                                    kLongWaitMs))
            << "F1 did not bring the window forward\n" << qPrintable(program.Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}, env);
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text}, env);
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")}, env);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lookups() > before; }, kLongWaitMs))
            << "the typed code was not looked up\n" << qPrintable(program.Errors());
        EXPECT_TRUE(service->queries().filter(QStringLiteral("getSessionGuidFromPin")).value(before).contains(
            QStringLiteral("pin=") + text))
            << qPrintable(service->queries().join('\n'));
    }

    // Presses a key in the program's main window as a user does: once the window holds the
    // focus, and once.
    void PressInMainWindow(Program& program, const QString& key, const std::function<bool()>& done)
    {
        const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
        ASSERT_TRUE(FocusWindow(window, env)) << "the window did not take the focus\n" << qPrintable(program.Errors());
        Xdotool({QStringLiteral("key"), key}, env);
        ASSERT_TRUE(QTest::qWaitFor(done, kLongWaitMs)) << qPrintable(key) << " did nothing\n" << qPrintable(program.Errors());
    }

    Desktop desktop;
    std::unique_ptr<apitest::FakeApi> service;
    QProcessEnvironment env;
    std::unique_ptr<Program> started;
};

TEST_F(X11Program, TypedAccessCodeJoinsAndHangingUpReturnsToIdle)
{
    ZB::calltest::DataServer server({QStringLiteral("--verbose")});
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(StartIdle(SessionReply(server.Port())));
    Program& program = *started;

    ASSERT_NO_FATAL_FAILURE(Dial(program, QStringLiteral("123456789")));

    // The fixture sees the connect request; the status line and the buttons show the call.
    QTRY_VERIFY_WITH_TIMEOUT(server.Count(1, QStringLiteral("control")) >= 1, kLongWaitMs);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());
    EXPECT_TRUE(program.WaitFor(QStringLiteral("Gui: Action Buttons: Presentation Settings, Start Presenting")))
        << qPrintable(program.Errors());
    EXPECT_TRUE(program.Errors().contains(QRegularExpression(QStringLiteral("Action Buttons: [^\\n]*, Disconnect\\n"))))
        << qPrintable(program.Errors());

    // A guest's join brings the call's information forward in a window of its own; the user goes
    // back to the main window once that window holds the focus.
    const QString info = FindVisibleWindow(QStringLiteral("^Call Information$"), env);
    ASSERT_FALSE(info.isEmpty()) << qPrintable(program.Errors());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) == info; }, kLongWaitMs))
        << qPrintable(program.Errors());

    // Alt+D is the disconnect button: back to the idle column, and the server sees the leave.
    const int before = int(program.Errors().count(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")));
    ASSERT_NO_FATAL_FAILURE(PressInMainWindow(program, QStringLiteral("alt+d"), [&] {
        return program.Errors().count(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")) > before;
    }));
    EXPECT_TRUE(program.WaitFor(QStringLiteral("Your Call is Disconnected"))) << qPrintable(program.Errors());
    QTRY_VERIFY_WITH_TIMEOUT(server.Connections(QStringLiteral("control")).empty(), kLongWaitMs);

    TerminateAndExpectCleanExit(program);
}

// A code the service does not know is dialled as a phone number, to the voice server, which
// refuses the call: the attempt ends as a failed call, instead of one that stays "being set up"
// with nothing left to end it. The phone runs without a sound device, as here.
TEST_F(X11Program, UnknownAccessCodeThatCannotBeDialledEndsWithAMessage)
{
    telarix::voip::test::Peer voiceServer({QStringLiteral("--mode"), QStringLiteral("reject")});
    ASSERT_GT(voiceServer.port, 0);
    ASSERT_NO_FATAL_FAILURE(StartIdle(QStringLiteral("<zorbeth><error>100 Invalid Access Code</error></zorbeth>"),
                                      QStringLiteral("127.0.0.1:%1").arg(voiceServer.port)));
    Program& program = *started;
    const qsizetype mark = program.Errors().size();
    const auto since = [&](qsizetype from) { return program.Errors().mid(from); };
    ASSERT_NO_FATAL_FAILURE(Dial(program, QStringLiteral("987654321")));

    EXPECT_FALSE(voiceServer.waitLine(QStringLiteral("RX NEW")).isEmpty()) << qPrintable(since(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return since(mark).contains(QStringLiteral("VoIP: Call Out Failed")); },
                                kLongWaitMs))
        << qPrintable(since(mark));
    EXPECT_TRUE(since(mark).contains(QStringLiteral("VoIP: Point-To-Point Call to '987654321'"))) << qPrintable(since(mark));

    TerminateAndExpectCleanExit(program);
}

} // namespace
