// The real program on a private X server with a keyring on a private session bus: the user
// opens Preferences from the main window's Tools menu, types the fake service's address, a user
// name and a password, and presses OK. The service then sees the sign-in with what was typed,
// and the password sits in the keyring, not in the settings file.
//
// The dialog is driven with the keyboard through xdotool (XTEST); its focus order is fixed by
// the form, so no screen coordinates are involved.

#include "setup_testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

using telarix::test::PythonFixture;

namespace {

constexpr int kLongWaitMs = 120000; // a sanitizer build on a loaded machine starts slowly

bool Have(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Polls `done` with the event loop running until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kLongWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (done())
            return true;
        QTest::qWait(200);
    }
    return done();
}

// A process ended by its own id when the test is over.
class Child
{
public:
    ~Child() { Stop(); }
    QProcess& Process() { return m_process; }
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

private:
    QProcess m_process;
};

class ProgramDesktop
{
public:
    ProgramDesktop()
    {
        for (const char* sub : {"config", "data", "runtime", "cache", "service"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A first start, but the service's built-in addresses are this machine, where nothing
        // answers on those ports: the test looks up no name of the service. The user types the
        // fake service's address.
        QDir(Path("config")).mkpath(QStringLiteral("Zorbeth"));
        QSettings ini(Path("config") + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("custom_testserver_dns"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("custom_webserver_url"), QStringLiteral("http://127.0.0.1:1"));
        // The phone starts without a sound device too, and registers with its voice server.
        ini.setValue(QStringLiteral("pref_voipServerAddress"), QStringLiteral("127.0.0.1"));
    }
    QString Path(const char* sub) const { return m_root.path() + QLatin1Char('/') + QLatin1String(sub); }

    // Xvfb of its own, so no other test's windows take the keyboard.
    bool StartDisplay()
    {
        m_xvfb.Process().setProgram(QStringLiteral("Xvfb"));
        m_xvfb.Process().setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("XTEST")});
        m_xvfb.Process().start();
        if (!m_xvfb.Process().waitForStarted(30000))
            return false;
        QByteArray number;
        if (!WaitUntil([&] {
                number += m_xvfb.Process().readAllStandardOutput();
                return number.contains('\n');
            }))
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    // The program inside a private session bus with an unlocked gnome-keyring; the bus address
    // is written to bus.txt so the test can ask the keyring afterwards.
    bool StartProgram()
    {
        const QString script = QStringLiteral(
            "echo keyring-test-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90; "
            "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '%1'; echo $$ > '%2'; exec '%3'")
                                   .arg(Path("bus.txt"), Path("program.pid"), QStringLiteral(TELARIX_PROGRAM_PATH));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), m_root.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Path("cache"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("1"));
        m_program.Process().setProcessEnvironment(env);
        m_program.Process().setProcessChannelMode(QProcess::MergedChannels);
        m_program.Process().start(QStringLiteral("dbus-run-session"),
                                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        return m_program.Process().waitForStarted(30000);
    }

    // xdotool on the private display; its standard output.
    QString Xdo(const QStringList& args)
    {
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        xdo.setProcessEnvironment(env);
        xdo.start(QStringLiteral("xdotool"), args);
        xdo.waitForFinished(30000);
        return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    }
    // The first window whose name is exactly `name`, or empty.
    QString Window(const QString& name)
    {
        return Xdo({QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')})
            .section(QLatin1Char('\n'), 0, 0);
    }
    void Keys(const QString& keys, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys});
    }
    void Type(const QString& text)
    {
        Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // What the keyring holds for the settings key, asked on the program's bus.
    QString KeyringEntry(const QString& key)
    {
        QFile file(Path("bus.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QProcess lookup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(file.readAll().trimmed()));
        lookup.setProcessEnvironment(env);
        lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                                      QStringLiteral("Telarix"), QStringLiteral("user"), key});
        lookup.waitForFinished(30000);
        return QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
    }

    QString Output() { return QString::fromUtf8(m_program.Process().readAll()); }

    // Ends the program as the desktop would (a termination signal to its own process id); the
    // session bus and the keyring on it end with it.
    void StopProgram()
    {
        const qint64 pid = ReadPid();
        if (pid > 0 && m_program.Process().state() != QProcess::NotRunning) {
            ::kill(pid_t(pid), SIGTERM);
            m_program.Process().waitForFinished(kLongWaitMs);
        }
        m_program.Stop();
    }
    ~ProgramDesktop() { StopProgram(); }

private:
    qint64 ReadPid() const
    {
        QFile file(Path("program.pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    QTemporaryDir m_root;
    Child m_xvfb;
    Child m_program;
    QString m_display;
};

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(SetupProgram, PreferencesTypedByTheUserSignInAndKeepThePasswordInTheKeyring)
{
    for (const char* tool : {"Xvfb", "xdotool", "dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    ProgramDesktop desktop;
    const QString log = desktop.Path("service");
    const QString user = QStringLiteral("ada@example.org");
    const QString password = QStringLiteral("Typed-s3cret");
    // The service confirms the account with the password that was typed; the dialog keeps what
    // the service confirms.
    QString reply = ReadAll(telarix::test::fixturePath(QStringLiteral("api/validateLogin.xml")));
    reply.replace(QStringLiteral("<password>s3cret pass</password>"), QStringLiteral("<password>%1</password>").arg(password));
    QJsonArray replies;
    for (int i = 0; i < 4; ++i)
        replies.append(QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), reply}});
    const QString commands = desktop.Path("commands.json");
    {
        QFile file(commands);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("validateLogin"), replies}}).toJson());
    }
    PythonFixture service(QStringLiteral("fakeservice.py"),
                          {QStringLiteral("--log-dir"), log, QStringLiteral("--commands"), commands});
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    ASSERT_TRUE(desktop.StartDisplay());
    ASSERT_TRUE(desktop.StartProgram());

    QString window;
    ASSERT_TRUE(WaitUntil([&] { return !(window = desktop.Window(QStringLiteral("KN4"))).isEmpty(); }))
        << desktop.Output().toStdString();
    // Tools, Preferences.
    QString dialog;
    ASSERT_TRUE(WaitUntil([&] {
        desktop.Xdo({QStringLiteral("windowfocus"), window});
        desktop.Keys(QStringLiteral("alt+t"));
        desktop.Keys(QStringLiteral("p"));
        return WaitUntil([&] { return !(dialog = desktop.Window(QStringLiteral("Preferences"))).isEmpty(); }, 5000);
    })) << desktop.Output().toStdString();

    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    desktop.Xdo({QStringLiteral("windowfocus"), dialog});
    // The Account Setup tab with profiles off opens with the user name taking the keys; Tab goes
    // on to the password, then (the server field being locked) to Advanced Settings, which
    // unlocks the field and selects its text.
    desktop.Type(user);
    desktop.Keys(QStringLiteral("Tab"));
    desktop.Type(password);
    desktop.Keys(QStringLiteral("Tab"));
    desktop.Keys(QStringLiteral("space"));
    desktop.Type(address);
    // Back from the server field past the account fields, the profile box and the tab bar to
    // the dialog's buttons: Apply, Cancel, OK.
    desktop.Keys(QStringLiteral("shift+Tab"), 7);
    desktop.Keys(QStringLiteral("space"));

    ASSERT_TRUE(WaitUntil([&] { return ReadAll(log + QStringLiteral("/queries.log")).contains(QLatin1String("command=validateLogin")); }))
        << desktop.Output().toStdString();
    const QString queries = ReadAll(log + QStringLiteral("/queries.log"));
    EXPECT_TRUE(queries.contains(QStringLiteral("eMail=ada%40example.org"))) << queries.toStdString();
    bool passwordSent = false;
    for (const QString& head : QDir(log).entryList({QStringLiteral("request-*.head")})) {
        const QString text = ReadAll(log + QLatin1Char('/') + head);
        if (text.contains(QLatin1String("command=validateLogin")) && text.contains(password))
            passwordSent = true;
    }
    EXPECT_TRUE(passwordSent);

    ASSERT_TRUE(WaitUntil([&] { return desktop.KeyringEntry(QStringLiteral("pref_acctPassword")) == password; }))
        << desktop.Output().toStdString();
    const QString ini = ReadAll(desktop.Path("config") + QStringLiteral("/Zorbeth/Telarix.conf"));
    EXPECT_FALSE(ini.contains(QLatin1String("pref_acctPassword"))) << ini.toStdString();
    EXPECT_FALSE(ini.contains(password));
    EXPECT_FALSE(ini.contains(EncodeScrambledText(password)));
    EXPECT_TRUE(ini.contains(QStringLiteral("custom_webserver_url=") + address)) << ini.toStdString();

    desktop.StopProgram();
    const QString output = desktop.Output();
    for (const char* bad : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_FALSE(output.contains(QLatin1String(bad))) << output.toStdString();
    // The keyring answered, so no start-up step may claim there was none.
    EXPECT_FALSE(output.contains(QLatin1String("No keyring available"))) << output.toStdString();
}
