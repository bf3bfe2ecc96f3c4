#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kHeaderBytes = 4;

// The longest path a local socket may be bound or connected at: sun_path holds 108 bytes with
// the terminating NUL (unix(7)).
constexpr int kMaxSocketPathBytes = 107;

// Letters, digits, "-" and "_" survive; everything else of the id becomes "_".
QString FileSafe(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return out;
}

} // namespace

bool SingleInstance::MakePrivateFolder(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    // mkdir -p: a fresh account has no cache folder yet. What exists on the way is left as it is;
    // only the last folder must be this user's alone.
    for (qsizetype slash = name.indexOf('/', 1); slash > 0; slash = name.indexOf('/', slash + 1)) {
        const QByteArray above = name.left(slash);
        if (::mkdir(above.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat: a link planted under the name is refused, never followed.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        qWarning("SingleInstance: %s is a link, not a folder, or not this user's own: not used", name.constData());
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return true;
}

QString SingleInstance::PrivateFolder()
{
    const QString uid = QString::number(::geteuid());
    const QStringList candidates = {
        QDir::tempPath() + QStringLiteral("/telarix-") + uid,
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/telarix-runtime"),
    };
    for (const QString &candidate : candidates) {
        if (MakePrivateFolder(candidate))
            return candidate;
    }
    return QString();
}

SingleInstance::SingleInstance(const QString &appId, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_id(appId)
    , m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder)
    , m_baseName(FileSafe(appId) + QLatin1Char('-') + QString::number(::getuid()))
{
    // Qt gives no runtime folder when XDG_RUNTIME_DIR is unset and its own fallback belongs to
    // somebody else; the files then need a private folder rather than "/" or the shared /tmp.
    if (m_folder.isEmpty()) {
        m_folder = PrivateFolder();
        if (m_folder.isEmpty())
            qWarning("SingleInstance: no private folder for the lock and socket; running alone");
        return;
    }
    QDir().mkpath(m_folder);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    // QLockFile removes the lock file when it is destroyed while locked.
}

QString SingleInstance::lockFilePath() const
{
    return m_folder + QLatin1Char('/') + m_baseName + QStringLiteral(".lock");
}

QString SingleInstance::serverName() const
{
    return m_folder + QLatin1Char('/') + m_baseName + QStringLiteral(".socket");
}

QString SingleInstance::SocketAddress()
{
    const QString path = serverName();
    if (QFile::encodeName(path).size() <= kMaxSocketPathBytes)
        return path;
    // Otherwise binding fails with a long home folder, and every later start would find the
    // lock held and nobody to answer. The folder is this user's own (0700), opened without
    // following a link in its place.
    if (m_folderFd < 0)
        m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0)
        return path;
    return QStringLiteral("/proc/self/fd/%1/").arg(m_folderFd) + QFileInfo(path).fileName();
}

bool SingleInstance::isRunning()
{
    if (m_listening || m_folder.isEmpty())
        return false;
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockFilePath());
        // Only a lock whose process is gone counts as stale, never an old one.
        m_lock->setStaleLockTime(0);
    }
    if (!m_lock->tryLock(0))
        return true;
    // The lock is ours, so a socket file left behind belongs to a process that died.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
    if (!m_server->listen(SocketAddress())) {
        qWarning("SingleInstance: cannot listen on %s: %s", qPrintable(serverName()),
                 qPrintable(m_server->errorString()));
        // Still the only instance: nobody else can take the lock while this process lives.
        return false;
    }
    m_listening = true;
    return false;
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    return handOver(message, timeoutMs) == HandOver::Delivered;
}

SingleInstance::HandOver SingleInstance::handOver(const QString &message, int timeoutMs)
{
    if (m_listening || m_folder.isEmpty())
        return HandOver::NoInstance;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(SocketAddress());
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        // Nobody listens. A live process holding the lock is a running instance all the same
        // (one still starting, or one whose socket went): this start must not become another.
        if (m_lock && m_lock->isLocked())
            return HandOver::NoInstance;
        QLockFile probe(lockFilePath());
        probe.setStaleLockTime(0);
        if (!probe.tryLock(0))
            return probe.error() == QLockFile::LockFailedError ? HandOver::Refused : HandOver::NoInstance;
        probe.unlock();
        return HandOver::NoInstance;
    }
    const QByteArray payload = message.toUtf8();
    if (payload.size() > kMaxMessageBytes)
        return HandOver::Refused;
    QByteArray frame(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return HandOver::Refused;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return HandOver::Refused;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == kAck ? HandOver::Delivered : HandOver::Refused;
}

void SingleInstance::AcceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        // A sender that connects and then says nothing does not keep the connection for ever.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
        ReadFrom(socket);
    }
}

void SingleInstance::ReadFrom(QLocalSocket *socket)
{
    if (socket->property("done").toBool() || socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > quint32(kMaxMessageBytes)) {
        qWarning("SingleInstance: dropped a hand-over of %u bytes", length);
        socket->setProperty("done", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->skip(kHeaderBytes);
    const QString text = QString::fromUtf8(socket->read(length));
    socket->setProperty("done", true);
    socket->putChar(kAck);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT messageReceived(text);
}

} // namespace platform
