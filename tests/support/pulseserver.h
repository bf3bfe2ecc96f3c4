#pragma once

// A sound server of the test's own: a PulseAudio daemon of this user on a socket in a temporary
// folder, with a silent speaker (a null sink) and a microphone that hears a 440 Hz tone, and the
// environment that sends a program's ALSA default device to it through ALSA's PulseAudio plug-in.
// No sound card and nothing of the machine's own sound set-up is used. The test can kill the
// server (as a crash would) and start it again on the same socket.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>

namespace telarix::test {

class PulseServer
{
public:
    PulseServer() { QDir(m_dir.path()).mkpath(QStringLiteral("runtime")); }
    ~PulseServer() { Kill(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when the machine can run one; else what is missing (scripts/setup.sh installs it).
    static QString Missing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return QStringLiteral("pulseaudio");
        for (const char* dir : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/alsa-lib", "/usr/lib64/alsa-lib"})
            if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("/libasound_module_pcm_pulse.so")))
                return {};
        return QStringLiteral("ALSA's PulseAudio plug-in (libasound2-plugins)");
    }

    QString Socket() const { return m_dir.path() + QStringLiteral("/native"); }

    // Starts the daemon and waits until it answers on its socket.
    bool Start()
    {
        Kill();
        const QString runtime = m_dir.path() + QStringLiteral("/runtime");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"), QStringLiteral("-n"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                         QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--load=module-null-sink sink_name=speaker"),
                         QStringLiteral("--load=module-sine-source source_name=microphone frequency=440"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + Socket()});
        if (!m_process.waitForStarted(30000))
            return false;
        return QTest::qWaitFor([this] { return Answers() || m_process.state() == QProcess::NotRunning; }, 120000)
            && Answers();
    }

    // A server that hangs: it stops answering, its clients stay connected.
    void Freeze()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGSTOP);
    }

    // A hung server goes on where it stopped.
    void Resume()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGCONT);
    }

    // As a crash would end it: no client is told.
    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(60000);
    }

    // A program's environment that makes ALSA's default device this server: a home folder's
    // ALSA configuration (written into `home`, which must be the program's HOME) and the
    // server's address, speaker and microphone.
    void Direct(QProcessEnvironment& env, const QString& home) const
    {
        QFile asoundrc(home + QStringLiteral("/.asoundrc"));
        if (asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            asoundrc.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("speaker"));
        env.insert(QStringLiteral("PULSE_SOURCE"), QStringLiteral("microphone"));
        // A client looks for the server's cookie here; the server asks for none.
        env.insert(QStringLiteral("PULSE_COOKIE"), m_dir.path() + QStringLiteral("/cookie"));
    }

private:
    bool Answers() const
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
        env.insert(QStringLiteral("PULSE_COOKIE"), m_dir.path() + QStringLiteral("/cookie"));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace telarix::test
