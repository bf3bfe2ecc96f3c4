/*
 * Starts a Python script as a child process, reads its standard output line by line, and opens a
 * D-Bus connection to the address it prints. The constructor blocks until that address arrives, so
 * a test checks Ready() before it uses Bus(). Later output lines carry recorded calls, which
 * Calls(), Methods() and Arguments() collect on demand into one growing list. Send() goes the
 * other way, over the script's standard input.
 */
#pragma once

// The stand-in desktop portal (tests/fixtures/portal_standin.py) on a session bus of its own,
// run for one test: the bus to talk to it on, and the calls it recorded.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace telarix::test {

// Debian's interpreter: the stand-in needs python3-dbus and python3-gi (scripts/setup.sh).
inline const char *kSystemPython = "/usr/bin/python3";

class StandInPortal
{
public:
    explicit StandInPortal(const QStringList &options)
    {
        m_process.setProgram(QString::fromLatin1(kSystemPython));
        m_process.setArguments(QStringList{QStringLiteral(TELARIX_SOURCE_DIR "/tests/fixtures/portal_standin.py"),
                                           m_folder.path()}
                               + options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QElapsedTimer waited;
        waited.start();
        // Waiting in slices of at most a second lets the loop notice the 60 s limit or a script
        // that exited early; m_bus then stays null.
        while (m_address.isEmpty() && waited.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(1000);
            Read();
        }
        if (!m_address.isEmpty())
            m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_folder.path()));
    }

    ~StandInPortal()
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_folder.path());
        m_bus.reset();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    bool Ready() const { return m_bus && m_bus->isConnected(); }
    // A command line on the stand-in's stdin ("CLOSE", "REFUSE", ...).
    void Send(const QByteArray &line) { m_process.write(line + '\n'); m_process.waitForBytesWritten(30000); }
    // Dereferences m_bus, so call it only once Ready() has returned true.
    QDBusConnection Bus() const { return *m_bus; }

    // The calls recorded so far: method name and its arguments.
    QList<QPair<QString, QJsonArray>> Calls()
    {
        // Takes only what QProcess has already buffered and does not wait: the event loop must run
        // before a new call shows up.
        Read();
        return m_calls;
    }
    QStringList Methods()
    {
        QStringList names;
        for (const auto &call : Calls())
            names << call.first;
        return names;
    }
    // Gives the first recorded call of that name; an empty array can also mean it was never
    // called.
    QJsonArray Arguments(const QString &method)
    {
        for (const auto &call : Calls())
            if (call.first == method)
                return call.second;
        return {};
    }

private:
    void Read()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("BUS ")))
                m_address = line.mid(4);
            else if (line.startsWith(QLatin1String("CALL "))) {
                // For "CALL Start [1]" the space is at 10: the name is the 5 characters from 5,
                // the JSON starts at 11.
                const int space = line.indexOf(QLatin1Char(' '), 5);
                m_calls.append({line.mid(5, space - 5), QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).array()});
            }
        }
    }

    // Declared before m_process, so the folder is removed only after the process object is gone.
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    QList<QPair<QString, QJsonArray>> m_calls;
};

inline bool HaveSystemDBusPython()
{
    return QProcess::execute(QString::fromLatin1(kSystemPython),
                             {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) == 0;
}

} // namespace telarix::test
