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

#include <gtest/gtest.h>

#include <QRegularExpression>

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
    void StartIdle(const QString& lookupBody)
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
        service = std::make_unique<apitest::FakeApi>(PinLookupReplies(lookupBody));
        ASSERT_TRUE(service->started());
        WriteServiceSettings(desktop, service->url());
        env = desktop.Environment(true);
        started = std::make_unique<Program>(desktop, QStringList{}, true);
        started->Start();
        ASSERT_TRUE(started->WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")))
            << qPrintable(started->Errors());
    }

    // Dials a code the way a user does: F1 (the program's global key) brings the window forward
    // with the number field focused, the code is typed and Enter pressed, and the user watches
    // for the program to act on it. A key press can be lost while the window manager is still
    // handing the focus over, so a user who sees nothing happen empties the field and dials
    // again. Returns once the service was asked about a code.
    void Dial(Program& program, const QString& text)
    {
        const auto lookups = [this] {
            return service->queries().filter(QStringLiteral("getSessionGuidFromPin")).size();
        };
        const qsizetype before = lookups();
        // The window, minimised so that F1 brings it back with the number field focused.
        const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
        for (int dial = 0; dial < 4; ++dial) {
            // The window may still count itself active when the key arrives (F1 then leaves it
            // alone): minimise and press again until the window holds the focus.
            bool focused = false;
            for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
                Xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}, env);
                Xdotool({QStringLiteral("key"), QStringLiteral("F1")}, env);
                focused = QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) == window; },
                                          15000);
            }
            ASSERT_TRUE(focused) << "F1 did not bring the window forward\n" << qPrintable(program.Errors());
            Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}, env);
            Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text}, env);
            Xdotool({QStringLiteral("key"), QStringLiteral("Return")}, env);
            if (QTest::qWaitFor([&] { return lookups() > before; }, 45000))
                return;
        }
        FAIL() << "the typed code was never looked up\n" << qPrintable(program.Errors());
    }

    // Presses a key in the program's main window as a user does: once the window holds the
    // focus (a box that was just shown and closed may still hold it), and again if nothing
    // happened for a while, since a key can be lost while the focus is handed over.
    void PressInMainWindow(Program& program, const QString& key, const std::function<bool()>& done)
    {
        const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
        for (int press = 0; press < 4; ++press) {
            QTest::qWaitFor(
                [&] {
                    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, env);
                    return Xdotool({QStringLiteral("getwindowfocus")}, env) == window;
                },
                15000);
            Xdotool({QStringLiteral("key"), key}, env);
            if (QTest::qWaitFor(done, 30000))
                return;
        }
        FAIL() << qPrintable(key) << " did nothing\n" << qPrintable(program.Errors());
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
    const apitest::FakeApi& api = *service;

    ASSERT_NO_FATAL_FAILURE(Dial(program, QStringLiteral("123456789")));

    // The fixture sees the connect request; the status line and the buttons show the call.
    QTRY_VERIFY_WITH_TIMEOUT(server.Count(1, QStringLiteral("control")) >= 1, kLongWaitMs);
    EXPECT_TRUE(api.queries().filter(QStringLiteral("getSessionGuidFromPin")).value(0).contains(QStringLiteral("pin=123456789")))
        << qPrintable(api.queries().join('\n'));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());
    EXPECT_TRUE(program.WaitFor(QStringLiteral("Gui: Action Buttons: Presentation Settings, Start Presenting")))
        << qPrintable(program.Errors());
    EXPECT_TRUE(program.Errors().contains(QRegularExpression(QStringLiteral("Action Buttons: [^\\n]*, Disconnect\\n"))))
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

// A code the service does not know is dialled as a phone number. Here the phone cannot place
// that call (no audio device): the attempt ends at once and the user is told, instead of a
// call that stays "being set up" with nothing left to end it.
TEST_F(X11Program, UnknownAccessCodeThatCannotBeDialledEndsWithAMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartIdle(QStringLiteral("<zorbeth><error>100 Invalid Access Code</error></zorbeth>")));
    Program& program = *started;
    const qsizetype mark = program.Errors().size();
    const auto since = [&](qsizetype from) { return program.Errors().mid(from); };
    ASSERT_NO_FATAL_FAILURE(Dial(program, QStringLiteral("987654321")));

    const QString failed = QStringLiteral("VoIP: Call to '987654321' Failed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return since(mark).contains(failed); }, kLongWaitMs)) << qPrintable(since(mark));
    EXPECT_TRUE(since(mark).contains(QStringLiteral("VoIP: Point-To-Point Call to '987654321'"))) << qPrintable(since(mark));
    // The message that tells of it, not one the start-up network test may have shown before.
    const qsizetype failedAt = program.Errors().indexOf(failed, mark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return since(failedAt).contains(QStringLiteral("Gui: Error Dialog: ")); },
                                kLongWaitMs))
        << qPrintable(since(mark));

    TerminateAndExpectCleanExit(program);
}

} // namespace
