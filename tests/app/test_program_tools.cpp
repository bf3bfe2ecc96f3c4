// The real telarix program's tools that only run inside the whole program: the audio tuning
// wizard starts the upload speed test (a POST to the file server's speed-test address), the
// voice library listens on a port the kernel chose when the user left "Random", and an option
// command handed over by a second start is asked about, then carried out, by the running
// program. The program's state is read from its log lines (stderr in the message-box test
// mode) and from what the fake service received.

#include "foundation/settings.h"
#include "platform/x11strut.h"
#include "program_support.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using namespace programtest;

constexpr int kStandardIaxPort = 4569;

// The fake web service, file server and presence service, with the scripted replies of
// `commands` and every request kept in a folder.
class Service
{
public:
    explicit Service(const QJsonObject& commands = QJsonObject())
    {
        QStringList args{QStringLiteral("--log-dir"), m_dir.path(), QStringLiteral("--replies"),
                         telarix::test::fixturePath(QStringLiteral("api"))};
        if (!commands.isEmpty()) {
            QFile file(m_dir.filePath(QStringLiteral("commands.json")));
            if (file.open(QIODevice::WriteOnly))
                file.write(QJsonDocument(commands).toJson());
            args << QStringLiteral("--commands") << file.fileName();
        }
        m_fixture = std::make_unique<telarix::test::PythonFixture>(QStringLiteral("fakeservice.py"), args);
        m_started = m_fixture->start(kLongWaitMs);
    }
    bool started() const { return m_started; }
    int port() const { return m_fixture->port(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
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
    std::unique_ptr<telarix::test::PythonFixture> m_fixture;
    bool m_started = false;
};

void WriteSettings(const Desktop& desktop, const QList<QPair<QString, QVariant>>& values)
{
    QDir().mkpath(desktop.Config() + QStringLiteral("/Zorbeth"));
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("pref_loginGuid"), EncodeScrambledText(QUuid::createUuid().toString()));
    ini.setValue(QStringLiteral("pref_loginKey"), 4711);
    for (const auto& [key, value] : values)
        ini.setValue(key, value);
    ini.sync();
}

QString StoredSetting(const Desktop& desktop, const QString& key)
{
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    return ini.value(key).toString();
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

// A second start hands an option command over; the running program asks, then carries it out.
TEST(Program, OptionCommandFromASecondStartIsAskedThenApplied)
{
    Desktop desktop;
    Service service;
    ASSERT_TRUE(service.started());
    WriteSettings(desktop, {{QStringLiteral("custom_webserver_url"), service.url()}});

    // The question answers No unless the user says Yes, as this test does.
    Program first(desktop, {});
    QProcessEnvironment env = desktop.Environment();
    env.insert(QStringLiteral("TELARIX_DIALOG_ANSWERS"),
               QStringLiteral("A link asks to change the program's settings -> Yes"));
    first.SetEnvironment(env);
    first.Start();
    ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());

    Program later(desktop, {QStringLiteral("telarix:c=dataip|127.0.0.9")});
    later.Start();
    ASSERT_TRUE(later.Finish());
    EXPECT_EQ(0, later.ExitCode()) << qPrintable(later.Errors());

    EXPECT_TRUE(first.WaitFor(QStringLiteral("Gui: Test Dialog: A link asks to change the program's settings with "
                                             "\"c=dataip|127.0.0.9\". Allow this? -> Yes")))
        << qPrintable(first.Errors());
    EXPECT_TRUE(first.WaitFor(QStringLiteral("Gui: Test Dialog: Forcing all data calls to: 127.0.0.9")))
        << qPrintable(first.Errors());
    TerminateAndExpectCleanExit(first);
    EXPECT_EQ(StoredSetting(desktop, QStringLiteral("custom_dataIp")), QStringLiteral("127.0.0.9"));
}

class X11ProgramTools : public WindowManagerSuite
{
};

// The question a link's settings command raises, on the screen of the real program: Enter, then
// Escape, each pressed once on it, answer No, and the setting stays as it was.
TEST_F(X11ProgramTools, ALinksSettingsQuestionAnswersNoToEnterAndEscape)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
    Desktop desktop;
    Service service;
    ASSERT_TRUE(service.started());
    WriteSettings(desktop, {{QStringLiteral("custom_webserver_url"), service.url()}});
    QProcessEnvironment env = desktop.Environment(true);
    const QString question = QStringLiteral("A link asks to change the program's settings");
    env.insert(QStringLiteral("TELARIX_DIALOG_ANSWERS"), question + QStringLiteral(" -> held"));
    Program first(desktop, {}, true);
    first.SetEnvironment(env);
    first.Start();
    ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());

    int refusals = 0;
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        Program later(desktop, {QStringLiteral("telarix:c=dataip|127.0.0.9")}, true);
        later.Start();
        ASSERT_TRUE(later.Finish());
        const QString asked = QStringLiteral("Gui: Test Dialog: %1").arg(question);
        QTRY_COMPARE_WITH_TIMEOUT(first.Errors().count(asked), refusals + 1, kLongWaitMs);
        const QString box = FindVisibleWindow(QStringLiteral("^KN4$"), env);
        ASSERT_FALSE(box.isEmpty()) << qPrintable(first.Errors());
        ASSERT_TRUE(FocusWindow(box, env)) << qPrintable(first.Errors());
        Xdotool({QStringLiteral("key"), QString::fromLatin1(key)}, env);
        ++refusals;
        const QString refused = QStringLiteral("a link's settings command was refused");
        QTRY_COMPARE_WITH_TIMEOUT(first.Errors().count(refused), refusals, kLongWaitMs);
        const QRegularExpression answeredNo(
            QStringLiteral("Gui: Test Dialog Answered: %1.* -> No\n").arg(QRegularExpression::escape(question)));
        EXPECT_EQ(first.Errors().count(answeredNo), refusals)
            << qPrintable(first.Errors());
    }
    EXPECT_FALSE(first.Errors().contains(QStringLiteral("Forcing all data calls to"))) << qPrintable(first.Errors());
    TerminateAndExpectCleanExit(first);
    EXPECT_TRUE(StoredSetting(desktop, QStringLiteral("custom_dataIp")).isEmpty());
}

// With "Random" (no stored port) the voice library listens where the kernel put it, and the
// audio tuning wizard starts the upload speed test: its POST reaches the file server.
TEST_F(X11ProgramTools, TuningWizardRunsTheSpeedTestAndRandomIsNotTheStandardPort)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
    // The network test reports the public address the speed test is measured for.
    QJsonArray nearest;
    for (int i = 0; i < 10; ++i)
        nearest.append(QJsonObject{{QStringLiteral("status"), 200},
                                   {QStringLiteral("body"), QStringLiteral("<zorbeth><natip>198.51.100.7</natip></zorbeth>")}});
    Service service(QJsonObject{{QStringLiteral("getNearestServer"), nearest}});
    ASSERT_TRUE(service.started());
    Desktop desktop;
    WriteSettings(desktop, {{QStringLiteral("custom_webserver_url"), service.url()},
                            {QStringLiteral("custom_voipSilentAudio"), true},
                            {QStringLiteral("custom_fileserver_dns"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("custom_fileserver_port"), service.port()}});
    const QProcessEnvironment env = desktop.Environment(true);
    Program program(desktop, {}, true);
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Action Buttons: Audio Tuning Wizard"))) << qPrintable(program.Errors());
    const int port = VoicePort(program);
    EXPECT_GT(port, 0) << qPrintable(program.Errors());
    EXPECT_NE(port, kStandardIaxPort) << qPrintable(program.Errors());

    // The public address is known once the start-up network test has read the service's answer;
    // its test server (the built-in name) cannot be reached here, so the test ends in its message.
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Failed Initial Connectivity Test"))) << qPrintable(program.Errors());
    EXPECT_FALSE(service.received(QStringLiteral("POST /speedtest")));
    const QString window = FindVisibleWindow(QStringLiteral("^KN "), env);
    ASSERT_FALSE(window.isEmpty()) << qPrintable(program.Errors());
    // Alt+W is the wizard's button, pressed once the window holds the focus.
    ASSERT_TRUE(FocusWindow(window, env)) << qPrintable(program.Errors());
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+w")}, env);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Orv: Speed Test Uploading"))) << qPrintable(program.Errors());
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.received(QStringLiteral("POST /speedtest")); }, kLongWaitMs))
        << qPrintable(service.requests().join(QLatin1Char('\n')));
    TerminateAndExpectCleanExit(program);
}

} // namespace
