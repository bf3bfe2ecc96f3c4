// What an idle program costs a laptop's battery: the real telarix program left alone for a fixed
// time, signed in with the stand-in service of tests/fixtures (presence, the phone started),
// beside the same program with nothing signed in. Reported: CPU time (user and system, every
// thread) and wake-ups (voluntary context switches of every thread) per second of each, and their
// ratios. The program runs on Qt's offscreen platform with private folders and settings; nothing
// leaves the machine (the service's built-in addresses point at 127.0.0.1).
//
// The program: TELARIX_PROGRAM, else src/app/telarix beside this benchmark's build folder. The
// fixtures: TELARIX_SOURCE_DIR/tests/fixtures, else found from this source file's path.

#include "foundation/settings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <memory>

namespace {

constexpr int kStartMs = 120000;
// The time each program is watched once it has settled.
constexpr int kWatchMs = 10000;
// After the program says it runs, its start-up work (service replies, the phone's start) is let
// finish before the watch begins.
constexpr int kSettleMs = 5000;

QString ProgramPath()
{
    const QString fromEnv = qEnvironmentVariable("TELARIX_PROGRAM");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/telarix");
}

// tests/fixtures: beside this source file, which the compiler may have been given relative to the
// build folder (the bench's parent folder).
QString FixturesDir()
{
    const QString relative = QStringLiteral("/../tests/fixtures");
    const QString source = QFileInfo(QStringLiteral(__FILE__)).path();
    for (const QString &candidate : {qEnvironmentVariable("TELARIX_SOURCE_DIR") + QStringLiteral("/tests/fixtures"),
                                     source + relative,
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/../") + source + relative}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/fakeservice.py")))
            return QDir(candidate).canonicalPath();
    }
    return {};
}

// CPU time in clock ticks and voluntary context switches, summed over the process's threads.
struct Usage
{
    qint64 ticks = 0;
    qint64 wakeups = 0;
};

Usage ReadUsage(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // After the command name in parentheses: fields 3 on; utime and stime are 14 and 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                usage.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return usage;
}

// A stand-in of tests/fixtures that prints "PORT <n>" once it accepts connections.
class Fixture
{
public:
    Fixture(const QString &script, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"), QStringList{script} + arguments);
        QDeadlineTimer deadline(kStartMs);
        while (m_port == 0 && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (!m_process.canReadLine()) {
                m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                continue;
            }
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
    }
    ~Fixture()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Where the program finds the stand-ins: the web and presence service, and the test server its
// connectivity test reaches (without which it drops the account).
struct Endpoints
{
    QString serviceUrl;
    int testServerPort = 0;
};

// One run of the program in folders of its own; signedIn gives it an account on the service.
class IdleProgram
{
public:
    IdleProgram(const Endpoints &endpoints, bool signedIn)
    {
        for (const char *sub : {"config/Zorbeth", "data", "runtime", "cache"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(m_root.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings ini(m_root.path() + QStringLiteral("/config/Zorbeth/Telarix.conf"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("custom_testserver_dns"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("custom_webserver_url"), endpoints.serviceUrl);
        ini.setValue(QStringLiteral("custom_testserver_port"), endpoints.testServerPort);
        ini.setValue(QStringLiteral("custom_voipSilentAudio"), true);
        if (signedIn) {
            // A login the stand-in service accepts, in the scrambled form the settings file keeps
            // without a keyring.
            ini.setValue(QStringLiteral("pref_loginGuid"), EncodeScrambledText(QUuid::createUuid().toString()));
            ini.setValue(QStringLiteral("pref_loginKey"), 4711);
        }
        ini.sync();
        m_signedIn = signedIn;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("HOME"), m_root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~IdleProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }
    // Starts it and waits until it runs; false with the reason in error.
    bool Start(const QString &program, QString *error)
    {
        m_process.start(program, {});
        if (!m_process.waitForStarted(kStartMs)) {
            *error = QStringLiteral("cannot start ") + program;
            return false;
        }
        QDeadlineTimer deadline(kStartMs);
        while (!m_errors.contains("App: running")) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                *error = QStringLiteral("the program did not come up: ") + QString::fromUtf8(m_errors.right(2000));
                return false;
            }
            m_process.waitForReadyRead(100);
            m_errors += m_process.readAllStandardError();
        }
        QThread::msleep(kSettleMs);
        m_errors += m_process.readAllStandardError();
        if (m_signedIn && m_errors.contains("Account cleared")) {
            *error = QStringLiteral("the program dropped its account: ") + QString::fromUtf8(m_errors.right(2000));
            return false;
        }
        return true;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_errors;
    bool m_signedIn = false;
};

struct Rates
{
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

// Watches one program for kWatchMs; false with the reason in error.
bool Watch(const Endpoints &endpoints, bool signedIn, Rates *rates, QString *error)
{
    IdleProgram program(endpoints, signedIn);
    if (!program.Start(ProgramPath(), error))
        return false;
    const Usage before = ReadUsage(program.pid());
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(kWatchMs);
    const Usage after = ReadUsage(program.pid());
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    rates->cpuPercent = 100.0 * double(after.ticks - before.ticks) / ticksPerSecond / seconds;
    rates->wakeupsPerSecond = double(after.wakeups - before.wakeups) / seconds;
    return true;
}

void BM_IdleSignedInBesideNothingRegistered(benchmark::State &state)
{
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) {
        state.SkipWithError("tests/fixtures not found (set TELARIX_SOURCE_DIR)");
        return;
    }
    if (!QFileInfo(ProgramPath()).isExecutable()) {
        state.SkipWithError("the telarix program not found (set TELARIX_PROGRAM)");
        return;
    }
    QTemporaryDir requests;
    Fixture service(fixtures + QStringLiteral("/fakeservice.py"),
                    {QStringLiteral("--log-dir"), requests.path(), QStringLiteral("--replies"),
                     fixtures + QStringLiteral("/api")});
    Fixture testServer(fixtures + QStringLiteral("/connectivity_server.py"), {QStringLiteral("--port"), QStringLiteral("0")});
    if (service.port() <= 0 || testServer.port() <= 0) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    const Endpoints url{QStringLiteral("http://127.0.0.1:%1/").arg(service.port()), testServer.port()};
    Rates bare;
    Rates signedIn;
    for (auto _ : state) {
        QString error;
        if (!Watch(url, false, &bare, &error) || !Watch(url, true, &signedIn, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(2.0 * kWatchMs / 1000.0);
    }
    state.counters["bare_cpu_pct"] = bare.cpuPercent;
    state.counters["bare_wakeups_per_s"] = bare.wakeupsPerSecond;
    state.counters["signed_cpu_pct"] = signedIn.cpuPercent;
    state.counters["signed_wakeups_per_s"] = signedIn.wakeupsPerSecond;
    state.counters["cpu_ratio"] = bare.cpuPercent > 0 ? signedIn.cpuPercent / bare.cpuPercent : 0.0;
    state.counters["wakeup_ratio"] = bare.wakeupsPerSecond > 0 ? signedIn.wakeupsPerSecond / bare.wakeupsPerSecond : 0.0;
}
BENCHMARK(BM_IdleSignedInBesideNothingRegistered)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
