#pragma once

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the GUI thread: the handler only writes a byte
// into a socket pair, whose other end a QSocketNotifier watches (the one async-signal-safe way
// to reach the event loop). At most one object exists at a time.
//
// Threads: construct, destroy and receive on the GUI thread.

#include <QObject>

class QSocketNotifier;

class TerminationNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TerminationNotifier(QObject *parent = nullptr);
    // Puts the previous handlers back.
    ~TerminationNotifier() override;

Q_SIGNALS:
    // The number of the signal that arrived.
    void SignalTerminate(int signalNumber);

private:
    void ReadPending();
    QSocketNotifier *m_notifier = nullptr;
};
