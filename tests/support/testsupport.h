#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace telarix::test {

// Absolute path of the source tree and of a file under tests/fixtures.
QString sourceDir();
QString fixturePath(const QString &name);

// Points XDG_CONFIG_HOME (and the documents folder through HOME) at a fresh temporary
// folder for the lifetime of the object, then restores the previous values.
class TempConfigHome
{
public:
    TempConfigHome();
    ~TempConfigHome();
    TempConfigHome(const TempConfigHome &) = delete;
    TempConfigHome &operator=(const TempConfigHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldHome;
    bool m_hadConfig = false;
    bool m_hadHome = false;
};

// Runs a Python fixture from tests/fixtures. The fixture prints "PORT <n>" as its first line
// on standard output once it listens on 127.0.0.1; start() waits for that line (bounded).
class PythonFixture
{
public:
    explicit PythonFixture(const QString &script, const QStringList &args = {});
    ~PythonFixture();
    PythonFixture(const PythonFixture &) = delete;
    PythonFixture &operator=(const PythonFixture &) = delete;

    // Starts the fixture and waits up to timeoutMs for its PORT line (a loaded machine can take
    // seconds to start Python). False on failure, with the reason in errorString().
    bool start(int timeoutMs = 60000);
    void stop();
    // A command that runs the interpreter in its stead, e.g. {"ip", "netns", "exec", name}; set
    // before start().
    void setLauncher(const QStringList &command) { m_launcher = command; }

    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }
    QString errorString() const { return m_error; }
    // What the fixture wrote on stdout after the PORT line, and on stderr, so far.
    QByteArray readOutput();
    QByteArray readErrors();

private:
    QString m_script;
    QStringList m_args;
    QStringList m_launcher;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_pending;
};

// Runs a Python script to completion (bounded) and returns its exit code; stdout in *out.
int runPython(const QString &script, const QStringList &args, QByteArray *out = nullptr,
              const QByteArray &input = {}, int timeoutMs = 30000, QByteArray *err = nullptr);

// Sets an environment variable (a null pointer unsets it) until the end of the scope, then puts
// back what the process had, for the tests that share the process.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { qputenv(name, value); }
    ScopedEnv(const char *name, const char *value) : ScopedEnv(name)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    explicit ScopedEnv(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
    }
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace telarix::test
