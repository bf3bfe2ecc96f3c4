#pragma once

// One running instance per user and application id. The first process to take a lock file in
// the user's runtime folder listens on a local socket next to it; later processes hand their
// text to it there and usually exit.
//
// Wire format of one hand-over (one connection per message): a 4-byte big-endian length, then
// that many bytes of UTF-8 text (at most kMaxMessageBytes); the listener answers one byte,
// kAck, once it has the whole text, then emits messageReceived and closes the connection.
//
// Both files are named from the application id and the user id, so two users of one machine
// (or one user with two ids) never meet. The runtime folder belongs to the user alone (Qt
// creates and checks it with mode 0700), and the socket itself is made user-only.
//
// Threads: GUI thread (or any one thread with an event loop for the listening side).

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Longest text taken; a dial string is a few dozen bytes, so a longer announcement is
    // someone else's and the connection is dropped.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    static constexpr char kAck = '\x01';
    // How long a listener waits for a connected sender to finish its message.
    static constexpr int kReceiveTimeoutMs = 5000;

    // What became of a hand-over: taken by the running instance; nobody runs (this process
    // may become the running instance); or a running instance exists but did not take it
    // (busy, no answer, text too long), when this process must not start as a second one.
    enum class HandOver { Delivered, NoInstance, Refused };

    // folder: where the lock file and socket live; empty means the user's runtime folder
    // (QStandardPaths::RuntimeLocation, i.e. $XDG_RUNTIME_DIR), or, when there is no usable
    // one, PrivateFolder().
    explicit SingleInstance(const QString &appId, const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    QString id() const { return m_id; }
    QString lockFilePath() const;
    QString serverName() const;

    // Whether another process is the running instance. When none is, this process becomes it:
    // it takes the lock, removes a server name left by a process that died holding it, and
    // listens; from then on the answer is false. A lock held by a dead process is taken over.
    bool isRunning();
    // Whether this process holds the lock and listens.
    bool isPrimary() const { return m_listening; }

    // Hands message to the running instance and waits for its acknowledgement, blocking for at
    // most timeoutMs in all. False when nobody listens, the listener does not answer in time,
    // the text is too long, or this process is itself the running instance.
    bool sendMessage(const QString &message, int timeoutMs);
    // The same with the reason of a failure.
    HandOver handOver(const QString &message, int timeoutMs);

    // A folder of this user alone for the lock and the socket when the desktop gives no runtime
    // folder: "<tmp>/telarix-<uid>", else "<cache>/telarix-runtime" in the home folder (the
    // folders above it made as needed, as on a fresh account without a cache folder yet); made
    // with mode 0700, and taken only when it is a real folder (no link) owned by this user
    // with no access for others. A path found taken otherwise (another user may have planted a
    // link or a folder in the shared temporary folder) is refused with a log line. Empty when
    // neither can be had.
    static QString PrivateFolder();
    // Whether path is such a folder, created (0700, with any missing folder above it) when
    // missing.
    static bool MakePrivateFolder(const QString &path);

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    void AcceptConnections();
    void ReadFrom(QLocalSocket *socket);
    // The name to listen on and connect to: serverName(), or, when that passes the 107 bytes a
    // local socket's path may have (a deep home folder), the same file reached through this
    // process's descriptor of the folder ("/proc/self/fd/<n>/<file>"), which is short.
    QString SocketAddress();

    QString m_id;
    QString m_folder;
    QString m_baseName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_listening = false;
    // The folder opened for SocketAddress (O_PATH), or -1.
    int m_folderFd = -1;
};

} // namespace platform
