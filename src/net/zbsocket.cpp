/*
 * Runs one TCP or TLS connection on a QSslSocket and passes its events to the owning ZbConnection
 * as queued signals. Connect opens the socket, and StartEncryption can later turn an open plain
 * connection into a TLS one. Both start the same timer, and SignalConnected, a socket error or the
 * time-out concludes the attempt. Received data stays in the Qt socket until Read or ReadLine
 * takes it, while written bytes are counted until Qt reports them sent. The time-out value, the
 * last local address and the last logged cipher are shared by all sockets of the process.
 */
#include "net/zbsocket.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/tlsprepare.h"
#include "foundation/utils.h"
#include "net/nettypes.h"
#include "net/zbconnection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <atomic>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Hidden setting: a PEM file of certificate authorities trusted beside the system store (private
// servers, test servers). The session network stack reads the same setting.
const QString kTrustedCaFileKey = QStringLiteral("custom_trustedCaFile");

// Read each time a connect timer starts, so a new value leaves a timer that is already running as
// it was.
std::atomic<int> g_connectTimeoutMs{10000};

// The local address of the most recent connected socket; GUI thread only.
QHostAddress g_lastLocalAddress;
bool g_haveLocalAddress = false;

// Guards g_lastCipher: the cipher line is logged when it differs from the last one logged.
QMutex g_cipherLock;
QString g_lastCipher;

} // namespace

ZbSocket::ZbSocket(ZbConnection* owner, const QString& host, quint16 port, bool tls)
    : m_owner(owner), m_host(host), m_port(port), m_tls(tls)
{
    m_connectTimer.setSingleShot(true);
    if (m_owner) {
        qRegisterMetaType<QSslError>("QSslError");
        qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
        qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
        qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
        // Queued, so the owner's slots run from the event loop and not inside the call that emits.
        // When Connect finds the connection already open, for example, it returns S_FALSE before
        // the owner's SlotConnected runs.
        connect(this, &ZbSocket::SignalConnected, m_owner, &ZbConnection::SlotConnected, Qt::QueuedConnection);
        connect(this, &ZbSocket::SignalDisconnected, m_owner, &ZbConnection::SlotDisconnected, Qt::QueuedConnection);
        connect(this, &ZbSocket::SignalError, m_owner, &ZbConnection::SlotError, Qt::QueuedConnection);
        connect(this, &ZbSocket::SignalReadyRead, m_owner, &ZbConnection::SlotReadyRead, Qt::QueuedConnection);
        connect(this, &ZbSocket::SignalReadyWrite, m_owner, &ZbConnection::SlotReadyWrite, Qt::QueuedConnection);
    }
    connect(&m_connectTimer, &QTimer::timeout, this, &ZbSocket::SlotTimeout, Qt::QueuedConnection);
}

ZbSocket::~ZbSocket()
{
    m_connectTimer.stop();
    if (m_owner)
        disconnect(this, nullptr, m_owner, nullptr);
    disconnect(&m_connectTimer, nullptr, this, nullptr);
    DestroySocket();
}

void ZbSocket::SetConnectTimeout(int milliseconds)
{
    g_connectTimeoutMs.store(milliseconds);
}

int ZbSocket::ConnectTimeout()
{
    return g_connectTimeoutMs.load();
}

// Changes only the configuration passed in; the caller has to set it on a socket before the
// handshake for it to count.
void ApplyServiceTls(QSslConfiguration& config)
{
    // TLS 1.2 or later; the server's certificate must verify for the name we asked for.
    config.setProtocol(QSsl::SecureProtocols);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Without a trusted-CA file the system store serves as Qt loads it; with one, the system
    // store and the file together.
    const QString caFile = SettingsGetText(kTrustedCaFileKey, QString(), false);
    if (!caFile.isEmpty()) {
        // A file without a usable certificate is only logged. Peer verification stays on in that
        // case too.
        bool none = false;
        config.setCaCertificates(TrustedAuthorities(caFile, &none));
        if (none)
            LogMessage(QStringLiteral("TCP: no certificate in the trusted-CA file '%1'").arg(caFile), LogMinimum);
    }
}

// Must run before the handshake starts. The peer name is the one the certificate is checked
// against and need not be m_host; it is also kept for the refusal text in SlotSocketSslErrors.
void ZbSocket::ConfigureTls(const QString& peerName)
{
    QSslConfiguration config = m_socket->sslConfiguration();
    ApplyServiceTls(config);
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(peerName);
    m_peerName = peerName;
}

HRESULT ZbSocket::Connect()
{
    // An open connection is reused: the owner gets the same notice as for a new one, and S_FALSE
    // tells the caller that nothing was opened.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        Q_EMIT SignalConnected();
        return S_FALSE;
    }
    DestroySocket();
    m_closed = false;
    m_awaitingAck = 0;
    m_certificateRefusal.clear();
    // The server may ask for TLS once connected, and gives its handshake a limited time: what
    // the first handshake of a run would make on the spot is made before the connection opens.
    PrepareTls(SettingsGetText(kTrustedCaFileKey, QString(), false));
    m_socket = new QSslSocket();
    if (!m_socket)
        return E_FAIL;
    // Our own proxy logic decides the route; an application-wide Qt proxy must not add a hop.
    m_socket->setProxy(m_socksProxy);

    // For TLS from the start, this one period covers both the TCP connection and the handshake,
    // because the timer is stopped on success only after `encrypted`.
    m_connectTimer.start(ConnectTimeout());

    // Queued, so these slots run outside the socket's own calls. The state may have changed by
    // then, which is why SlotSocketConnected checks it again. The two certificate signals are
    // direct instead, so that the refusal text is set before the queued error notice is handled.
    connect(m_socket, &QAbstractSocket::disconnected, this, &ZbSocket::SlotSocketDisconnected, Qt::QueuedConnection);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ZbSocket::SlotSocketError, Qt::QueuedConnection);
    connect(m_socket, &QSslSocket::sslErrors, this, &ZbSocket::SlotSocketSslErrors, Qt::DirectConnection);
    connect(m_socket, &QSslSocket::peerVerifyError, this, &ZbSocket::SlotSocketPeerVerifyError, Qt::DirectConnection);
    connect(m_socket, &QIODevice::readyRead, this, &ZbSocket::SlotSocketReadyRead, Qt::QueuedConnection);
    connect(m_socket, &QIODevice::bytesWritten, this, &ZbSocket::SlotSocketBytesWritten, Qt::QueuedConnection);

    if (m_tls) {
        connect(m_socket, &QSslSocket::encrypted, this, &ZbSocket::SlotSocketConnected, Qt::QueuedConnection);
        ConfigureTls(m_host);
        m_socket->connectToHostEncrypted(m_host, m_port, QIODevice::ReadWrite);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &ZbSocket::SlotSocketConnected, Qt::QueuedConnection);
        m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite);
    }
    return S_OK;
}

HRESULT ZbSocket::StartEncryption(const QString& peerName)
{
    // Needs an established connection; one that is already encrypted gives S_FALSE and no further
    // SignalConnected.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return E_UNEXPECTED;
    if (m_socket->isEncrypted())
        return S_FALSE;
    // From here on SlotSocketConnected answers to the end of the handshake, so the owner gets a
    // second SignalConnected for the same socket. The unique connection keeps a repeated call
    // during the handshake from doubling that notice.
    disconnect(m_socket, &QAbstractSocket::connected, this, &ZbSocket::SlotSocketConnected);
    connect(m_socket, &QSslSocket::encrypted, this, &ZbSocket::SlotSocketConnected,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // Set before the handshake: a plain `connected` notice still in the queue is then turned away
    // in SlotSocketConnected, because the socket is not encrypted yet.
    m_tls = true;
    m_certificateRefusal.clear();
    ConfigureTls(peerName);
    // The handshake gets a full period of its own, whatever time the TCP connection took.
    m_connectTimer.start(ConnectTimeout());
    m_socket->startClientEncryption();
    return S_OK;
}

HRESULT ZbSocket::Close()
{
    // The socket object outlives Close, so a later Read fails with E_FAIL for a closed device, not
    // with E_UNEXPECTED for a missing one.
    if (m_closed || !m_socket)
        return S_FALSE;
    m_closed = true;
    m_connectTimer.stop();
    m_socket->close();
    return S_OK;
}

HRESULT ZbSocket::DestroySocket()
{
    if (!m_socket)
        return S_FALSE;
    Close();
    QSslSocket* socket = m_socket;
    // Cleared and disconnected before the delete, so signals raised while the socket is torn down
    // reach no slot here.
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    delete socket;
    return S_OK;
}

HRESULT ZbSocket::Write(const char* data, qint64 length)
{
    if (!m_socket)
        return E_UNEXPECTED;
    m_awaitingAck += length;
    return m_socket->write(data, length) == length ? S_OK : E_FAIL;
}

HRESULT ZbSocket::Read(char* buffer, qint64 offset, qint64 size, qint64& count)
{
    count = 0;
    // `size` is the length of the whole buffer and `offset` the place to start filling, so at most
    // size - offset bytes are read.
    if (size <= 0 || !buffer || offset < 0 || offset >= size)
        return net::kInvalidArg;
    if (!m_socket)
        return E_UNEXPECTED;
    if (!m_socket->isOpen())
        return E_FAIL;
    const qint64 got = m_socket->read(buffer + offset, size - offset);
    // No data at the moment counts as a failure too, so E_FAIL alone does not mean that the
    // connection has ended.
    if (got <= 0)
        return E_FAIL;
    count = got;
    // The terminator is written only where room is left. With size 100 and offset 20, 30 bytes
    // read put it at index 50; 80 bytes fill the buffer and leave it unterminated.
    if (offset + count < size)
        buffer[offset + count] = '\0';
    return S_OK;
}

HRESULT ZbSocket::ReadLine(QString& line)
{
    line.clear();
    if (!m_socket)
        return E_UNEXPECTED;
    QByteArray bytes;
    HRESULT result = E_FAIL;
    char c = 0;
    // Takes only bytes that have already arrived and does not wait. If they run out before a
    // newline, the result is E_FAIL, and `line` holds the partial text, which is no longer in the
    // socket.
    while (m_socket->isOpen() && m_socket->getChar(&c)) {
        bytes.append(c);
        if (c == '\n') {
            result = S_OK;
            break;
        }
    }
    // Trimming removes the line end and outer blanks, so "\r\n" gives an empty line with S_OK.
    line = QString::fromUtf8(bytes).trimmed();
    return result;
}

QByteArray ZbSocket::Peek(qint64 maxSize) const
{
    // The bytes stay in the socket, and the next Read or ReadLine returns them again.
    return m_socket && m_socket->isOpen() ? m_socket->peek(maxSize) : QByteArray();
}

qint64 ZbSocket::BytesAvailable() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

bool ZbSocket::IsEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}

HRESULT ZbSocket::GetLocalAddress(QHostAddress& address)
{
    if (!g_haveLocalAddress)
        return E_FAIL;
    address = g_lastLocalAddress;
    return S_OK;
}

void ZbSocket::ForgetLocalAddress()
{
    g_lastLocalAddress.clear();
    g_haveLocalAddress = false;
}

void ZbSocket::SlotSocketSslErrors(const QList<QSslError>& lstErrors)
{
    // Noted only: the handshake fails and the socket reports it as an error. Nothing is ignored.
    // The refusal is what the user needs to tell an interception from a network fault.
    m_certificateRefusal = CertificateRefusalText(m_peerName, lstErrors);
    if (!m_certificateRefusal.isEmpty())
        LogMessage(QStringLiteral("TCP: %1 (%2:%3)").arg(m_certificateRefusal, m_host).arg(m_port), LogMinimum);
    for (const QSslError& error : lstErrors)
        LogMessage(QStringLiteral("TCP: TLS error %1: %2").arg(int(error.error())).arg(error.errorString()), LogAll);
}

void ZbSocket::SlotSocketPeerVerifyError(const QSslError& eSslError)
{
    LogMessage(QStringLiteral("TCP: TLS peer verification %1: %2").arg(int(eSslError.error())).arg(eSslError.errorString()),
               LogAll);
}

void ZbSocket::LogCipher()
{
    const QSslCipher cipher = m_socket->sessionCipher();
    const QString text = QStringLiteral("TCP: Connection") + QStringLiteral(" Encrypted: ") + cipher.name()
        + QStringLiteral(" '") + cipher.protocolString() + QStringLiteral("' key-exchange:") + cipher.keyExchangeMethod()
        + QStringLiteral(" authentication:") + cipher.authenticationMethod() + QStringLiteral(" encryption:")
        + cipher.encryptionMethod();
    bool changed = false;
    {
        // Comparing and storing under one lock lets a single caller see each change; the logging
        // itself happens after the lock is released.
        QMutexLocker locker(&g_cipherLock);
        changed = (text != g_lastCipher);
        g_lastCipher = text;
    }
    if (changed)
        LogMessage(text, LogMore);
}

void ZbSocket::SlotSocketConnected()
{
    // The notice is queued: the time-out may have aborted the socket meanwhile.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_tls && !m_socket->isEncrypted())
        return;
    if (m_tls)
        LogCipher();
    const QHostAddress local = m_socket->localAddress();
    if (!g_haveLocalAddress || g_lastLocalAddress != local) {
        g_lastLocalAddress = local;
        g_haveLocalAddress = true;
    }
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0) {
        // Keep-alive makes the system probe an idle connection, so a vanished peer is noticed in
        // the end. TCP_NODELAY sends small writes at once instead of holding them back to be
        // merged.
        const int one = 1;
        ::setsockopt(int(fd), SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one));
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    m_connectTimer.stop();
    Q_EMIT SignalConnected();
}

void ZbSocket::SlotSocketDisconnected()
{
    Q_EMIT SignalDisconnected();
}

void ZbSocket::SlotSocketError(QAbstractSocket::SocketError eSocketError)
{
    m_connectTimer.stop();
    Q_EMIT SignalError(eSocketError);
}

void ZbSocket::SlotSocketReadyRead()
{
    Q_EMIT SignalReadyRead();
}

void ZbSocket::SlotSocketBytesWritten(qint64 llWritten)
{
    if (llWritten > 0) {
        if (m_awaitingAck == 0)
            return;
        // SignalReadyWrite comes once for all outstanding writes. After writes of 100 and 50 bytes
        // the count is 150; a notice of 100 leaves 50 and stays silent, and the next of 50 reaches
        // 0 and signals.
        m_awaitingAck -= llWritten;
        if (m_awaitingAck <= 0) {
            m_awaitingAck = 0;
            Q_EMIT SignalReadyWrite();
        }
    } else if (llWritten == 0 && m_awaitingAck == 0) {
        Q_EMIT SignalReadyWrite();
    }
}

void ZbSocket::SlotTimeout()
{
    if (!m_socket)
        return;
    // The time-out notice is queued too: a socket that came up in between is left alone.
    if (m_socket->state() == QAbstractSocket::ConnectedState && (!m_tls || m_socket->isEncrypted()))
        return;
    // Aborting may also raise `disconnected`, but that notice goes through the queue, so the owner
    // gets the time-out error first.
    m_socket->abort();
    Q_EMIT SignalError(QAbstractSocket::SocketTimeoutError);
}
