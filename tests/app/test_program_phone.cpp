// The real telarix program with its phone: the scripted IAX2 telephone and iaxmodem call it,
// Shift+F1 answers, the number field's keys reach the caller as DTMF during the call, Alt+F1
// passes the call on; a call goes on through the death of its sound server, a call answered
// without one, or while it hangs, is told so and gets its sound when the server returns, and a
// hung server never holds the window;
// and the exit
// sequence tells the presence service that the program stops before the process ends. The program's state is read from its log lines (stderr in the
// message-box test mode).

#include "foundation/settings.h"
#include "platform/x11strut.h"
#include "program_support.h"
#include "support/pulseserver.h"
#include "support/testsupport.h"
#include "voip/test_iax2support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using namespace programtest;
using telarix::voip::test::Peer;

// A stand-in web and presence service whose every request is kept in a folder.
class Service
{
public:
    Service()
        : m_fixture(QStringLiteral("fakeservice.py"),
                    {QStringLiteral("--log-dir"), m_dir.path(), QStringLiteral("--replies"),
                     telarix::test::fixturePath(QStringLiteral("api"))})
    {
        m_started = m_fixture.start();
    }
    bool started() const { return m_started; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_fixture.port()); }
    // The request lines received so far.
    QStringList requests() const
    {
        QStringList lines;
        QDirIterator it(m_dir.path(), {QStringLiteral("request-*.head")});
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(file.readLine()).trimmed();
        }
        return lines;
    }
    bool received(const QString& text) const { return requests().join(QLatin1Char('\n')).contains(text); }

private:
    QTemporaryDir m_dir;
    telarix::test::PythonFixture m_fixture;
    bool m_started = false;
};

// The program's settings: the fake service, the silent audio driver (no sound card here) and
// an installation identifier.
void WritePhoneSettings(const Desktop& desktop, const QString& service)
{
    QDir().mkpath(desktop.Config() + QStringLiteral("/Zorbeth"));
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("custom_webserver_url"), service);
    ini.setValue(QStringLiteral("custom_voipSilentAudio"), true);
    ini.setValue(QStringLiteral("pref_loginGuid"), EncodeScrambledText(QUuid::createUuid().toString()));
    ini.setValue(QStringLiteral("pref_loginKey"), 4711);
    ini.sync();
}

// The UDP port the program's voice library listens on, from its log.
int VoicePort(Program& program)
{
    if (!program.WaitFor(QStringLiteral("VoIP: listening on UDP port ")))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("VoIP: listening on UDP port (-?\\d+)")).match(program.Errors());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST(Program, ExitTellsThePresenceServiceAndEndsASecondLater)
{
    Desktop desktop;
    Service service;
    ASSERT_TRUE(service.started());
    WritePhoneSettings(desktop, service.url());

    Program program(desktop, {});
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    EXPECT_FALSE(service.received(QStringLiteral("command=presence.stop")));

    // The desktop's quit request runs the exit sequence.
    program.Signal(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.received(QStringLiteral("command=presence.stop")); }, kLongWaitMs))
        << qPrintable(service.requests().join(QLatin1Char('\n'))) << qPrintable(program.Errors());
    QElapsedTimer sinceStop;
    sinceStop.start();
    ASSERT_TRUE(program.Finish());
    // The loop ends a second after the stop went out; it can only be later on a busy machine.
    EXPECT_GE(sinceStop.elapsed(), 500);
    EXPECT_EQ(0, program.ExitCode());
    ExpectCleanShutdown(program.Errors());
}

class X11ProgramPhone : public WindowManagerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
        ASSERT_TRUE(service.started());
        WritePhoneSettings(desktop, service.url());
        program = std::make_unique<Program>(desktop, QStringList(), true);
        program->Start();
        ASSERT_TRUE(program->WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")))
            << qPrintable(program->Errors());
        port = VoicePort(*program);
        ASSERT_GT(port, 0) << qPrintable(program->Errors());
        window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program->Errors());
    }
    void TearDown() override
    {
        if (!program)
            return;
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->Finish());
        EXPECT_EQ(0, program->ExitCode());
        ExpectCleanShutdown(program->Errors());
    }

    Desktop desktop;
    Service service;
    const QProcessEnvironment env = desktop.Environment(true);
    std::unique_ptr<Program> program;
    int port = -1;
    QString window;
};

TEST_F(X11ProgramPhone, ShiftF1AnswersTheDialPadSendsTonesAndAltF1TransfersTheCall)
{
    Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
               QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane"),
               QStringLiteral("--callerid"), QStringLiteral("5550100")},
              QStringLiteral("iax2_phone_peer.py"));
    ASSERT_GT(peer.port, 0);
    ASSERT_TRUE(program->WaitFor(QStringLiteral("VoIP: In Coming Call from 'Jane'"))) << qPrintable(program->Errors());

    Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
    ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
    // The call stays an incoming one.
    ASSERT_TRUE(program->WaitFor(QStringLiteral("Gui: Call Info: Call From: 5550100"))) << qPrintable(program->Errors());

    // The connected call brings its information forward in a window of its own; once that holds
    // the focus, the user goes back to the main window, where Shift+F1 left the number field
    // focused: during the call its keys are the dial pad, each pressed once.
    const QString info = FindVisibleWindow(QStringLiteral("^Call Information$"), env);
    ASSERT_FALSE(info.isEmpty()) << qPrintable(program->Errors());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) == info; }, kLongWaitMs))
        << qPrintable(program->Errors());
    ASSERT_TRUE(FocusWindow(window, env)) << qPrintable(program->Errors());
    for (const char* key : {"5", "numbersign"}) {
        const QString tone = QStringLiteral("RX DTMF ") + (QLatin1String(key) == QLatin1String("5") ? "5" : "#");
        Xdotool({QStringLiteral("key"), QString::fromLatin1(key)}, env);
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.lines().contains(tone); }, kLongWaitMs))
            << qPrintable(tone) << "\n" << qPrintable(peer.lines().join(QLatin1Char('\n')));
    }

    // Alt+F1 asks for the number and passes the call on to it.
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+F1")}, env);
    const QString dialog = FindVisibleWindow(QStringLiteral("^Transfer Call$"), env);
    ASSERT_FALSE(dialog.isEmpty()) << qPrintable(program->Errors());
    ASSERT_TRUE(FocusWindow(dialog, env));
    Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}, env);
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("5551234")}, env);
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")}, env);
    const QString transfer = peer.waitLine(QStringLiteral("RX "), QStringLiteral("1=") + QByteArray("5551234").toHex());
    EXPECT_FALSE(transfer.isEmpty()) << qPrintable(peer.lines().join(QLatin1Char('\n')));
    EXPECT_TRUE(program->WaitFor(QStringLiteral("VoIP: Call Transfered to '5551234'"))) << qPrintable(program->Errors());
}

TEST_F(X11ProgramPhone, ACallFromIaxmodemIsAnsweredAndCarriesVoice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("iaxmodem")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/bin/iaxmodem")))
        GTEST_SKIP() << "iaxmodem (scripts/setup.sh)";
    Peer modem({QStringLiteral("--server-port"), QString::number(port), QStringLiteral("--codec"), QStringLiteral("ulaw")},
               QStringLiteral("iaxmodem_peer.py"));
    ASSERT_GT(modem.port, 0);
    modem.send(QStringLiteral("ATDT2915"));
    ASSERT_TRUE(program->WaitFor(QStringLiteral("VoIP: In Coming Call from 'Modem'"))) << qPrintable(program->Errors());

    Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
    EXPECT_FALSE(modem.waitLine(QStringLiteral("LOG Rx-Frame"), QStringLiteral("Subclass: ANSWER")).isEmpty())
        << qPrintable(program->Errors());
    EXPECT_TRUE(program->WaitFor(QStringLiteral("VoIP: Call In Connected"))) << qPrintable(program->Errors());
    // The modem's voice goes to the answered call (the program's silent audio driver has
    // nothing to say back).
    EXPECT_FALSE(modem.waitLine(QStringLiteral("LOG Tx-Frame"), QStringLiteral("Type: VOICE")).isEmpty())
        << qPrintable(program->Errors());
}

// The program on ALSA's default device, which a sound server of the test's own serves (as most
// desktops have it), and a call that the server's death interrupts.
class X11ProgramSoundServer : public WindowManagerSuite
{
protected:
    void SetUp() override
    {
        if (const QString missing = telarix::test::PulseServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing) << " (scripts/setup.sh)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(service.started());
        QDir().mkpath(desktop.Config() + QStringLiteral("/Zorbeth"));
        {
            QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("custom_webserver_url"), service.url());
            ini.setValue(QStringLiteral("pref_loginGuid"), EncodeScrambledText(QUuid::createUuid().toString()));
            ini.setValue(QStringLiteral("pref_loginKey"), 4711);
        }
        server.Direct(env, desktop.Home());
        program = std::make_unique<Program>(desktop, QStringList(), true);
        program->SetEnvironment(env);
        program->Start();
        ASSERT_TRUE(program->WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard")))
            << qPrintable(program->Errors());
        port = VoicePort(*program);
        ASSERT_GT(port, 0) << qPrintable(program->Errors());
        window = FindVisibleWindow(QStringLiteral("^KN "), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(program->Errors());
    }
    void TearDown() override
    {
        if (!program)
            return;
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->Finish()) << "the program did not end:\n" << qPrintable(program->Errors());
        EXPECT_EQ(0, program->ExitCode());
        ExpectCleanShutdown(program->Errors());
    }

    // A call that connects brings its information forward in a window of its own, which takes
    // the focus; the user goes back to the main window once it has.
    void BackToMainWindow()
    {
        const QString info = FindVisibleWindow(QStringLiteral("^Call Information$"), env);
        ASSERT_FALSE(info.isEmpty()) << qPrintable(program->Errors());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}, env) == info; }, kLongWaitMs))
            << qPrintable(program->Errors());
        ASSERT_TRUE(FocusWindow(window, env)) << qPrintable(program->Errors());
    }

    // Voice frames the telephone has received from the program so far.
    static int VoiceFrames(Peer& peer)
    {
        int frames = 0;
        for (const QString& line : peer.lines())
            frames += line.startsWith(QLatin1String("RX MINI")) || line.startsWith(QLatin1String("RX VOICE")) ? 1 : 0;
        return frames;
    }

    telarix::test::PulseServer server;
    Desktop desktop;
    Service service;
    QProcessEnvironment env = desktop.Environment(true);
    std::unique_ptr<Program> program;
    int port = -1;
    QString window;
};

TEST_F(X11ProgramSoundServer, ACallGoesOnThroughTheDeathOfItsSoundServer)
{
    Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
               QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane")},
              QStringLiteral("iax2_phone_peer.py"));
    ASSERT_GT(peer.port, 0);
    ASSERT_TRUE(program->WaitFor(QStringLiteral("VoIP: In Coming Call from 'Jane'"))) << qPrintable(program->Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
    ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
    ASSERT_NO_FATAL_FAILURE(BackToMainWindow());
    // The microphone's tone goes out as the call's voice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= 50; }, kLongWaitMs))
        << "no voice from the program\n" << qPrintable(program->Errors());

    server.Kill();
    ASSERT_TRUE(program->WaitFor(QStringLiteral("Sound Device Lost: ")))
        << "the user was not told that the sound stopped\n" << qPrintable(program->Errors());

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(program->WaitFor(QStringLiteral("Sound Device Restored: ")))
        << "the sound did not come back with its server\n" << qPrintable(program->Errors());
    const int before = VoiceFrames(peer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= before + 50; }, kLongWaitMs))
        << "the call's voice did not go out again\n" << qPrintable(program->Errors());
    EXPECT_EQ(program->Errors().count(QStringLiteral("Sound Device Lost: ")), 1);
    EXPECT_EQ(program->Errors().count(QStringLiteral("Sound Device Restored: ")), 1);

    // Alt+D in the main window ends the call: the telephone gets the hang-up.
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+d")}, env);
    EXPECT_FALSE(peer.waitLine(QStringLiteral("RX HANGUP")).isEmpty())
        << "Alt+D did not end the call\n" << qPrintable(peer.lines().join(QLatin1Char('\n'))) << qPrintable(program->Errors());
}

// The server dies, or hangs, and the call is hung up at once, before anything could notice: by
// the user (Alt+D) or by the telephone. Either way the call ends and shows as ended, and the next
// call is answered. The last server hangs on while the program ends (TearDown): the end waits for
// no device.
TEST_F(X11ProgramSoundServer, HangingUpRightAfterTheServerFailedEndsTheCall)
{
    struct Case
    {
        const char* name;
        bool userHangsUp;
        bool hangs;
    };
    const Case cases[] = {
        {"the server dies, the user hangs up", true, false},
        {"the server dies, the telephone hangs up", false, false},
        {"the server hangs, the user hangs up", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane")},
                  QStringLiteral("iax2_phone_peer.py"));
        ASSERT_GT(peer.port, 0);
        const qsizetype start = program->Errors().size();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program->Errors().indexOf(QStringLiteral("VoIP: In Coming Call from 'Jane'"), start) >= 0; },
            kLongWaitMs))
            << qPrintable(program->Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
        ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
        ASSERT_NO_FATAL_FAILURE(BackToMainWindow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= 20; }, kLongWaitMs))
            << "no voice from the program\n" << qPrintable(program->Errors());

        if (c.hangs)
            server.Freeze();
        else
            server.Kill();
        const qsizetype mark = program->Errors().size();
        if (c.userHangsUp) {
            Xdotool({QStringLiteral("key"), QStringLiteral("alt+d")}, env);
            EXPECT_FALSE(peer.waitLine(QStringLiteral("RX HANGUP")).isEmpty())
                << "Alt+D did not end the call\n" << qPrintable(program->Errors());
        } else {
            peer.send(QStringLiteral("hangup"));
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return program->Errors().indexOf(QStringLiteral("Disconnected: Your Call is Disconnected"), mark) >= 0; },
            kLongWaitMs))
            << "the end of the call was not shown\n" << qPrintable(program->Errors().mid(mark));
        if (!c.hangs)
            ASSERT_TRUE(server.Start());
    }
}

// The server hangs during a call and the user hangs up (Alt+D): the call ends, and with it the
// hang-up sound is played to the hung server, which must not take the window with it: Tools,
// Preferences opens while the server still hangs. The program then ends on SIGTERM (TearDown)
// while the server still hangs.
TEST_F(X11ProgramSoundServer, HangingUpWhileTheServerHangsLeavesTheWindowAnswering)
{
    Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
               QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane")},
              QStringLiteral("iax2_phone_peer.py"));
    ASSERT_GT(peer.port, 0);
    ASSERT_TRUE(program->WaitFor(QStringLiteral("VoIP: In Coming Call from 'Jane'"))) << qPrintable(program->Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
    ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
    ASSERT_NO_FATAL_FAILURE(BackToMainWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= 20; }, kLongWaitMs))
        << "no voice from the program\n" << qPrintable(program->Errors());

    server.Freeze();
    const qsizetype mark = program->Errors().size();
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+d")}, env);
    ASSERT_FALSE(peer.waitLine(QStringLiteral("RX HANGUP")).isEmpty())
        << "Alt+D did not end the call\n" << qPrintable(program->Errors());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return program->Errors().indexOf(QStringLiteral("Disconnected: Your Call is Disconnected"), mark) >= 0; },
        kLongWaitMs))
        << "the end of the call was not shown\n" << qPrintable(program->Errors().mid(mark));

    ASSERT_TRUE(FocusWindow(window, env)) << "the main window did not take the focus\n" << qPrintable(program->Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+t")}, env);
    Xdotool({QStringLiteral("key"), QStringLiteral("p")}, env);
    EXPECT_FALSE(FindVisibleWindow(QStringLiteral("^Preferences$"), env).isEmpty())
        << "the window did not answer while the sound server hangs\n" << qPrintable(program->Errors().mid(mark));
    // A window held by a request to the hung server comes back only once the sound server's
    // client library gives the request up (after half a minute) and says so.
    EXPECT_LT(program->Errors().indexOf(QStringLiteral("Connection failure"), mark), 0)
        << "the window answered only once its request to the hung sound server had timed out\n"
        << qPrintable(program->Errors().mid(mark));
}

// The server hangs (stopped, not gone) while the program is idle, and a call comes in and is
// answered: the device's opening hangs with it, and the user is told all the same that the call
// has no sound, while the server still hangs; once it goes on, the call's voice goes out and the
// user is told so. The server hangs again during the call and the telephone hangs up while it
// does: nothing is told of the device after the call has ended. Then the server dies while the
// program is idle, and the next call answered is told at once and gets its sound when the server
// returns, in the same call.
TEST_F(X11ProgramSoundServer, ACallAnsweredWithoutItsServerGetsSoundWhenTheServerReturns)
{
    const auto count = [&](const QString& text) { return program->Errors().count(text); };
    const QString lost = QStringLiteral("Sound Device Lost: ");
    const QString restored = QStringLiteral("Sound Device Restored: ");
    {
        SCOPED_TRACE("the server hangs");
        server.Freeze();
        Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane")},
                  QStringLiteral("iax2_phone_peer.py"));
        ASSERT_GT(peer.port, 0);
        ASSERT_TRUE(program->WaitFor(QStringLiteral("VoIP: In Coming Call from 'Jane'"))) << qPrintable(program->Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
        ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(lost) == 1; }, kLongWaitMs))
            << "the user was not told while the server hangs\n" << qPrintable(program->Errors());

        server.Resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(restored) == 1; }, kLongWaitMs))
            << "the return of the sound was not told\n" << qPrintable(program->Errors());
        ASSERT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= 50; }, kLongWaitMs))
            << "the call's voice did not go out\n" << qPrintable(program->Errors());

        // It hangs again; the telephone hangs up before it goes on.
        server.Freeze();
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(lost) == 2; }, kLongWaitMs))
            << "the user was not told that the server hangs\n" << qPrintable(program->Errors());
        const qsizetype mark = program->Errors().size();
        peer.send(QStringLiteral("hangup"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program->Errors().indexOf(QStringLiteral("Disconnected: Your Call is Disconnected"), mark) >= 0; },
            kLongWaitMs))
            << "the end of the call was not shown\n" << qPrintable(program->Errors().mid(mark));
        server.Resume();
    }
    SCOPED_TRACE("the server dies");
    server.Kill();
    Peer peer({QStringLiteral("--dial"), QStringLiteral("2915"), QStringLiteral("--target"),
               QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--name"), QStringLiteral("Jane")},
              QStringLiteral("iax2_phone_peer.py"));
    ASSERT_GT(peer.port, 0);
    const qsizetype mark = program->Errors().size();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return program->Errors().indexOf(QStringLiteral("VoIP: In Coming Call from 'Jane'"), mark) >= 0; },
        kLongWaitMs))
        << qPrintable(program->Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("shift+F1")}, env);
    ASSERT_FALSE(peer.waitLine(QStringLiteral("ANSWERED")).isEmpty()) << qPrintable(program->Errors());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(lost) == 3; }, kLongWaitMs))
        << "the user was not told that the call has no sound\n" << qPrintable(program->Errors());
    EXPECT_FALSE(program->Errors().mid(mark).contains(QStringLiteral("ignored text from the caller")))
        << qPrintable(program->Errors().mid(mark));

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(restored) >= 2; }, kLongWaitMs))
        << "the sound did not come with its server\n" << qPrintable(program->Errors());
    const int before = VoiceFrames(peer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return VoiceFrames(peer) >= before + 50; }, kLongWaitMs))
        << "the call's voice did not go out\n" << qPrintable(program->Errors());
    EXPECT_EQ(count(lost), 3);
    // One for each call that was told of a loss during it: none for the call that ended first.
    EXPECT_EQ(count(restored), 2) << qPrintable(program->Errors());
}

} // namespace
