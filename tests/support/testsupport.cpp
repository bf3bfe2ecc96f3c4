/*
 * Gives tests a throwaway configuration and home folder, and runs Python scripts from the fixtures
 * folder, either as background servers or to completion. For a server, start() blocks until the
 * child announces its port; from then on port() is valid and the output readers return what has
 * arrived since. stop() ends the child and also runs from the destructor, so a failed start() may
 * leave the child to it.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>

namespace telarix::test {

QString sourceDir()
{
    return QStringLiteral(TELARIX_SOURCE_DIR);
}

QString fixturePath(const QString &name)
{
    return QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + name);
}

TempConfigHome::TempConfigHome()
{
    // qgetenv() returns an empty array both for an unset variable and for one set to nothing; the
    // flag tells them apart, so the destructor can restore either state.
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_hadHome = qEnvironmentVariableIsSet("HOME");
    m_oldHome = qgetenv("HOME");
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    qputenv("XDG_CONFIG_HOME", configPath().toLocal8Bit());
    qputenv("HOME", QDir(m_dir.path()).filePath(QStringLiteral("home")).toLocal8Bit());
}

// The body runs before m_dir is destroyed, so the variables stop naming the temporary folder
// before it is removed.
TempConfigHome::~TempConfigHome()
{
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}

QString TempConfigHome::configPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("config"));
}

PythonFixture::PythonFixture(const QString &script, const QStringList &args)
    : m_script(script), m_args(args)
{
}

PythonFixture::~PythonFixture()
{
    stop();
}

bool PythonFixture::start(int timeoutMs)
{
    // -u turns off Python's output buffering; on a pipe the PORT line could otherwise sit in the
    // child's buffer until the wait below ran out.
    QStringList args{QStringLiteral("-u"), fixturePath(m_script)};
    args += m_args;
    if (m_launcher.isEmpty())
        m_process.start(QStringLiteral(TELARIX_PYTHON), args);
    else
        m_process.start(m_launcher.first(), m_launcher.mid(1) + QStringList{QStringLiteral(TELARIX_PYTHON)} + args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Buffered lines are taken before the exit check below, so a port printed just before the
        // child ends is still found.
        if (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                bool ok = false;
                const uint port = line.mid(5).toUInt(&ok);
                // Checked before the cast because quint16 would wrap: 65537 would become port 1.
                if (!ok || port == 0 || port > 65535) {
                    m_error = QStringLiteral("bad PORT line: ") + QString::fromUtf8(line);
                    return false;
                }
                m_port = static_cast<quint16>(port);
                return true;
            }
            continue;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(100);
    }
    m_error = QStringLiteral("fixture %1 gave no PORT line: %2")
                  .arg(m_script, QString::fromUtf8(m_process.readAllStandardError()));
    return false;
}

void PythonFixture::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QByteArray PythonFixture::readOutput()
{
    return m_process.readAllStandardOutput();
}

QByteArray PythonFixture::readErrors()
{
    return m_process.readAllStandardError();
}

int runPython(const QString &script, const QStringList &args, QByteArray *out, const QByteArray &input,
              int timeoutMs, QByteArray *err)
{
    QProcess process;
    QStringList all{fixturePath(script)};
    all += args;
    process.start(QStringLiteral(TELARIX_PYTHON), all);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    // Sends end of file once the input is written; a script that reads to the end would otherwise
    // wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // A crash gives -1, as do a failed start and a timeout, but those two return before *out and
    // *err are touched.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace telarix::test
