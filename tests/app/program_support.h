#pragma once

// The telarix program as a process for the tests: temporary XDG folders shared by every process
// of one test, and a started program whose stderr (the log lines of the message-box test mode)
// is searched.

#include "app/knapp.h"
#include "foundation/settings.h"
#include "platform/singleinstance.h"
#include "platform/x11strut.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <csignal>
#include <memory>

namespace programtest {

constexpr int kLongWaitMs = 120000; // a sanitizer build on a loaded machine starts slowly

// Temporary XDG folders shared by every process of one test.
class Desktop
{
public:
    Desktop()
    {
        for (const char *sub : {"config", "data", "runtime", "cache"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PointServiceAtThisMachine();
    }
    // The service's built-in addresses, in the settings store of that name (an account profile's
    // is "Telarix-<alias>"), are this machine, where nothing answers on those ports: a test never
    // looks up a name of the service. The test server is probed at every start; the web service
    // is the one a test's own fake service replaces.
    void PointServiceAtThisMachine(const QString& store = QStringLiteral("Telarix")) const
    {
        QDir().mkpath(Config() + QStringLiteral("/Zorbeth"));
        QSettings ini(Config() + QStringLiteral("/Zorbeth/") + store + QStringLiteral(".conf"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("custom_testserver_dns"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("custom_webserver_url"), QStringLiteral("http://127.0.0.1:1"));
    }
    QString Runtime() const { return m_root.path() + QStringLiteral("/runtime"); }
    // The program's HOME.
    QString Home() const { return m_root.path(); }
    QString Config() const { return m_root.path() + QStringLiteral("/config"); }
    QString Data() const { return m_root.path() + QStringLiteral("/data"); }

    // The program's environment: offscreen, or on the test's X display when onDisplay is set.
    QProcessEnvironment Environment(bool onDisplay = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("HOME"), m_root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("1"));
        // No keyring and no desktop session: the settings file alone. A bus address that leads
        // nowhere rather than none: without one, the program forks dbus-launch to look for a
        // bus through the display, from a process already running threads, where a sanitizer
        // build's child could hang before its exec, and the program with it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/telarix-test-bus"));
        if (!onDisplay)
            env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // The running instance as the program would see it, played by this test.
    std::unique_ptr<platform::SingleInstance> Instance() const
    {
        return std::make_unique<platform::SingleInstance>(QString::fromLatin1(knApp::kApplicationId), Runtime());
    }

private:
    QTemporaryDir m_root;
};

class Program
{
public:
    Program(const Desktop &desktop, const QStringList &arguments, bool onDisplay = false)
    {
        m_process.setProcessEnvironment(desktop.Environment(onDisplay));
        m_process.setProgram(QStringLiteral(TELARIX_PROGRAM_PATH));
        m_process.setArguments(arguments);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kLongWaitMs);
        }
    }

    void Start() { m_process.start(); }
    // Starts the program through another one (setpriv, for instance) that runs it with its
    // arguments after its own.
    void RunThrough(const QString &launcher, const QStringList &launcherArguments)
    {
        m_process.setArguments(launcherArguments + QStringList{m_process.program()} + m_process.arguments());
        m_process.setProgram(launcher);
    }
    void SetEnvironment(const QProcessEnvironment &env) { m_process.setProcessEnvironment(env); }
    // Another copy of the program, an installed one for instance.
    void SetProgram(const QString &path) { m_process.setProgram(path); }

    // Waits with the event loop running, so that this process can answer hand-overs.
    bool Finish()
    {
        QSignalSpy finished(&m_process, &QProcess::finished);
        if (m_process.state() == QProcess::NotRunning)
            return true;
        return finished.wait(kLongWaitMs) || m_process.state() == QProcess::NotRunning;
    }

    // Waits until stderr holds text.
    bool WaitFor(const QString &text)
    {
        for (int i = 0; i < kLongWaitMs / 100; ++i) {
            m_errors += m_process.readAllStandardError();
            if (QString::fromUtf8(m_errors).contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable())
                return QString::fromUtf8(m_errors + m_process.readAllStandardError()).contains(text);
            QSignalSpy more(&m_process, &QProcess::readyReadStandardError);
            more.wait(100);
        }
        return false;
    }

    void Signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    int ExitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1000; }
    QString Errors()
    {
        m_errors += m_process.readAllStandardError();
        return QString::fromUtf8(m_errors);
    }

private:
    QProcess m_process;
    QByteArray m_errors;
};

// The web service's lookup reply for the session 123456789 on a data server at port; the host
// named does not exist, so only "custom_dataIp" leads to the fixture.
inline QString SessionReply(int port)
{
    return QStringLiteral("<zorbeth><pin>123456789</pin><voippin>4242</voippin><title>Plan</title>"
                          "<ipdns>data.invalid</ipdns><port>%1</port>"
                          "<guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                          "<clientGuid>{7c9e6679-7425-40de-944b-e07fc1f90ae7}</clientGuid>"
                          "<alias>Ada</alias></zorbeth>")
        .arg(port);
}

// The same lookup reply for a user the web service names the session's host and moderator.
inline QString ModeratorSessionReply(int port)
{
    QString reply = SessionReply(port);
    reply.replace(QStringLiteral("</zorbeth>"), QStringLiteral("<host>true</host><mod>true</mod></zorbeth>"));
    return reply;
}

// The fake web service's commands: the session lookup answers `body` (status 200), `count` times.
inline QJsonObject PinLookupReplies(const QString &body, int count = 1)
{
    const QJsonObject reply{{QStringLiteral("status"), 200}, {QStringLiteral("body"), body}};
    QJsonArray replies;
    for (int i = 0; i < count; ++i)
        replies.append(reply);
    return QJsonObject{{QStringLiteral("getSessionGuidFromPin"), replies}};
}

// The program's settings before it starts: the fake service, the fixture's address for data
// calls and an installation identifier.
inline void WriteServiceSettings(const Desktop &desktop, const QUrl &service)
{
    QDir().mkpath(desktop.Config() + QStringLiteral("/Zorbeth"));
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("custom_webserver_url"), service.toString());
    ini.setValue(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    // The phone starts without a sound device too, and registers with its voice server.
    ini.setValue(QStringLiteral("pref_voipServerAddress"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("pref_loginGuid"), EncodeScrambledText(QUuid::createUuid().toString()));
    ini.setValue(QStringLiteral("pref_loginKey"), 4711);
    ini.sync();
}

// Sanitizer reports and Qt's complaints about objects outliving their thread or application.
inline void ExpectCleanShutdown(const QString &errors)
{
    for (const char *bad : {"AddressSanitizer", "LeakSanitizer", "runtime error", "QObject", "QEventLoop", "QSocketNotifier",
                            "QThread", "QTimer", "QApplication", "QWidget"})
        EXPECT_FALSE(errors.contains(QLatin1String(bad))) << bad << "\n" << qPrintable(errors);
}

// Ends the program as the desktop's logout would (SIGTERM): it must exit with 0, cleanly.
inline void TerminateAndExpectCleanExit(Program &program)
{
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Finish()) << qPrintable(program.Errors());
    EXPECT_EQ(0, program.ExitCode()) << qPrintable(program.Errors());
    ExpectCleanShutdown(program.Errors());
}

// A helper program on the test's display, ended by its own process id when the suite is over.
class DisplayHelper
{
public:
    // On another display than the test's: the helper's environment names it.
    void SetEnvironment(const QProcessEnvironment& env) { m_process.setProcessEnvironment(env); }
    bool Start(const QString& program, const QStringList& args)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        return m_process.waitForStarted(30000);
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    ~DisplayHelper() { Stop(); }

private:
    QProcess m_process;
};

// Runs a command to its end (bounded); its standard output, trimmed.
inline QString RunCommand(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(kLongWaitMs))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString Xdotool(const QStringList& args, const QProcessEnvironment& env)
{
    return RunCommand(QStringLiteral("xdotool"), args, env);
}

// The first visible window whose name matches namePattern, once there is one (empty when none
// came within the limit). xdotool's search reads every window on the display and gives up at the
// first X error, which a window closing meanwhile (a tooltip, a box that goes) raises; it is asked
// again until it answers.
inline QString FindVisibleWindow(const QString& namePattern, const QProcessEnvironment& env)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern},
                            env)
                        .section(QLatin1Char('\n'), 0, 0);
            return !found.isEmpty();
        },
        kLongWaitMs);
    return found;
}

// Gives window the input focus through the window manager, as a user's click does, and waits
// until the X server says it holds it: a key pressed after that goes to the window. The window
// manager may still be busy with a window that came or went, so the request is made again until
// it is carried out; the key itself is then pressed once.
inline bool FocusWindow(const QString& window, const QProcessEnvironment& env)
{
    return QTest::qWaitFor(
        [&] {
            Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, env);
            return Xdotool({QStringLiteral("getwindowfocus")}, env) == window;
        },
        kLongWaitMs);
}

// openbox as the test's X server's window manager, for one suite: started in its
// SetUpTestSuite and stopped in its TearDownTestSuite, so that other X11 suites find the bare
// server they expect.
inline DisplayHelper*& WindowManagerProcess()
{
    static DisplayHelper* process = nullptr;
    return process;
}

inline void StartWindowManager()
{
    WindowManagerProcess() = new DisplayHelper;
    ASSERT_TRUE(WindowManagerProcess()->Start("openbox", {"--sm-disable"})) << "openbox is needed (scripts/setup.sh)";
    QTRY_VERIFY_WITH_TIMEOUT(platform::HasEwmhWindowManager(), 60000);
}

inline void StopWindowManager()
{
    delete WindowManagerProcess();
    WindowManagerProcess() = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!platform::HasEwmhWindowManager(), 60000);
}

// A test suite on the test's X server with openbox as its window manager.
class WindowManagerSuite : public ::testing::Test
{
public:
    static void SetUpTestSuite() { StartWindowManager(); }
    static void TearDownTestSuite() { StopWindowManager(); }
};

} // namespace programtest
