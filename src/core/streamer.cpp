#include "core/streamer.h"

#include "core/connectionslotguard.h"
#include "core/connectiontls.h"
#include "core/netcontext.h"
#include "core/packetpool.h"
#include "core/repeatwarning.h"
#include "core/trace.h"
#include "foundation/settings.h"
#include "foundation/tlsprepare.h"
#include "foundation/utils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

Q_LOGGING_CATEGORY(lcZbNet, "telarix.core.net", QtWarningMsg)

namespace ZB {

namespace {

constexpr uchar kMagic0 = 0x42;
constexpr uchar kMagic1 = 0x5A;

// Hidden settings for TLS. The trusted-CA file is added to the system store when a client verifies
// its peer (private relays, test servers); the certificate and key serve the accepting side.
const QString kTrustedCaFileKey = QStringLiteral("custom_trustedCaFile");
const QString kCertificateFileKey = QStringLiteral("custom_tlsCertificateFile");
const QString kPrivateKeyFileKey = QStringLiteral("custom_tlsPrivateKeyFile");

QString HiddenSetting(const QString &key)
{
    return SettingsGetText(key, QString(), false);
}

QSslKey LoadPrivateKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSslKey();
    const QByteArray pem = file.readAll();
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return QSslKey();
}

// The certificate chain and private key of the accepting side of TLS.
struct ServerIdentity
{
    QList<QSslCertificate> chain;
    QSslKey key;
};

// A file as last seen: changed when either differs.
struct FileStamp
{
    QString path;
    QDateTime modified;
    qint64 size = -1;

    static FileStamp Of(const QString &path)
    {
        const QFileInfo info(path);
        return {path, info.exists() ? info.lastModified() : QDateTime(), info.exists() ? info.size() : -1};
    }
    bool operator==(const FileStamp &other) const
    {
        return path == other.path && modified == other.modified && size == other.size;
    }
};

// Read and parsed again only when the settings name other files or the files changed: parsing
// them takes milliseconds, and a flood of callers that each get TLS started would otherwise spend
// the network thread's time on it instead of on the handshakes of real callers.
ServerIdentity LoadServerIdentity()
{
    static QMutex mutex;
    static FileStamp certificateStamp;
    static FileStamp keyStamp;
    static ServerIdentity cached;
    const FileStamp certificate = FileStamp::Of(HiddenSetting(kCertificateFileKey));
    const FileStamp key = FileStamp::Of(HiddenSetting(kPrivateKeyFileKey));
    QMutexLocker lock(&mutex);
    if (!(certificate == certificateStamp && key == keyStamp)) {
        cached.chain = certificate.path.isEmpty() ? QList<QSslCertificate>()
                                                  : QSslCertificate::fromPath(certificate.path);
        cached.key = key.path.isEmpty() ? QSslKey() : LoadPrivateKey(key.path);
        certificateStamp = certificate;
        keyStamp = key;
    }
    return cached;
}

} // namespace

void PrepareConnectionTls(bool accepting)
{
    if (!accepting) {
        PrepareTls(HiddenSetting(kTrustedCaFileKey));
        return;
    }
    PrepareTls(QString());
    if (TlsServerIdentityConfigured())
        LoadServerIdentity();
}

bool TlsServerIdentityConfigured()
{
    return !HiddenSetting(kCertificateFileKey).isEmpty() && !HiddenSetting(kPrivateKeyFileKey).isEmpty();
}

// ---------------------------------------------------------------------------------------------
// FrameReader

FrameReader::~FrameReader()
{
    Reset();
}

void FrameReader::SetPool(IPacketAllocator *pool)
{
    if (pool == m_pPool)
        return;
    if (pool)
        pool->AddRef();
    IPacketAllocator *old = std::exchange(m_pPool, pool);
    if (old)
        old->Release();
}

HRESULT FrameReader::PrepareReadPacket()
{
    if (!m_pPool) {
        ZBTrace(kTraceLevel, QStringLiteral("Packet allocator is not defined  !!!"));
        return E_FAIL;
    }
    DropReadPacket();
    IPacket *packet = nullptr;
    HRESULT hr = m_pPool->Allocate(&packet);
    if (FAILED(hr))
        return hr;
    if (!packet)
        return E_UNEXPECTED;
    uchar *buffer = nullptr;
    int capacity = 0;
    hr = packet->GetFrameBuffer(&buffer, &capacity);
    if (FAILED(hr) || !buffer || capacity < kHeaderSize + m_payloadExpected) {
        packet->Release();
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    std::memcpy(buffer, m_header, size_t(m_headerRead));
    m_pReadPacket = packet;
    m_pReadBuffer = buffer;
    m_readCapacity = qMin(capacity, kMaxPacketSize);
    return S_OK;
}

void FrameReader::DropReadPacket()
{
    IPacket *packet = std::exchange(m_pReadPacket, nullptr);
    m_pReadBuffer = nullptr;
    m_readCapacity = 0;
    if (packet)
        packet->Release();
}

void FrameReader::ReleaseReadPacket()
{
    DropReadPacket();
    m_headerRead = 0;
    m_payloadExpected = 0;
    m_payloadRead = 0;
}

void FrameReader::Reset()
{
    ReleaseReadPacket();
    SetPool(nullptr);
    m_failed = false;
}

HRESULT FrameReader::ReadPackets(IFrameSource &source, IFrameSink &sink)
{
    for (;;) {
        if (m_failed)
            return E_FAIL;

        if (m_headerRead < kHeaderSize) {
            int n = 0;
            const HRESULT hr = source.ReadSome(m_header + m_headerRead, kHeaderSize - m_headerRead, &n);
            if (hr != S_OK)
                return hr;
            m_headerRead += qBound(0, n, kHeaderSize - m_headerRead);
            if (m_headerRead < kHeaderSize)
                continue;

            // The header is checked as soon as it is in, before any payload is waited for and
            // before a packet is taken for it.
            const int total = (int(m_header[4]) << 8) | m_header[5];
            if (m_header[0] != kMagic0 || m_header[1] != kMagic1 || total < kHeaderSize
                || total > kMaxPacketSize) {
                m_failed = true;
                return E_FAIL;
            }
            m_payloadExpected = total - kHeaderSize;
            m_payloadRead = 0;
        }

        if (!m_pReadPacket) {
            const HRESULT hr = PrepareReadPacket();
            if (FAILED(hr))
                return hr;
        }

        while (m_payloadRead < m_payloadExpected) {
            int n = 0;
            const int missing = m_payloadExpected - m_payloadRead;
            const HRESULT hr = source.ReadSome(m_pReadBuffer + kHeaderSize + m_payloadRead, missing, &n);
            if (hr != S_OK)
                return hr;
            m_payloadRead += qBound(0, n, missing);
        }

        // Complete: mark the whole packet as used (so it is cleared on return to the pool) and
        // deliver it. The extra reference keeps it valid should a sink close the stream.
        IPacket *packet = m_pReadPacket;
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        packet->AddRef();
        const HRESULT hr = sink.OnFrame(packet);
        ReleaseReadPacket();
        packet->Release();
        if (FAILED(hr))
            return E_FAIL;
    }
}

// ---------------------------------------------------------------------------------------------
// RateWindow

qint64 RateWindow::NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool RateWindow::Add(int n, qint64 elapsedMs, bool writing)
{
    bytes += n;
    if (elapsedMs < 1000 || (writing && bytes <= 1000))
        return false;
    rate = int(bytes * 8.0 / double(elapsedMs));
    ZBTrace(kTraceLevel, QStringLiteral("%1 bytes %2 kbps").arg(bytes).arg(bytes * 8.0 / double(elapsedMs), 0, 'f', 2));
    bytes = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Streamer

Streamer::Streamer(const QString &debugName) : QObject(nullptr), EventContainer(debugName)
{
    AddEventSource(IID_INetworkStreamNotification, &m_pNetworkStreamMap,
                   QStringLiteral("Streamer.m_pNetworkStreamMap"));
    qRegisterMetaType<QSslSocket::SslMode>("QSslSocket::SslMode");
    qRegisterMetaType<QSslError>("QSslError");
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &Streamer::SlotWriteStalled);
}

namespace {
std::atomic<int> g_writeStallTimeoutMs{Streamer::kWriteStallTimeoutMs};
// Set by tests before their streams open, read as each stream opens.
QMutex g_livenessLock;
Streamer::PathLiveness g_liveness;

// Asks the system to notice a path that stopped answering. Results are logged, not acted on: a
// socket that keeps the system's defaults still carries the session.
void ApplyPathLiveness(qintptr descriptor)
{
    Streamer::PathLiveness liveness;
    {
        QMutexLocker lock(&g_livenessLock);
        liveness = g_liveness;
    }
    const int fd = int(descriptor);
    const int on = 1;
    const unsigned int unacknowledged = unsigned(liveness.unacknowledgedMs);
    const bool applied = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0
        && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &liveness.idleS, sizeof liveness.idleS) == 0
        && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &liveness.intervalS, sizeof liveness.intervalS) == 0
        && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &liveness.probes, sizeof liveness.probes) == 0
        && ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged) == 0;
    if (!applied) {
        static RepeatWarning s_warning(lcZbNet, "streams without a path check");
        if (s_warning.Admit())
            qCWarning(lcZbNet) << "Streamer: the system's keep-alive could not be set:" << std::strerror(errno)
                               << "; a path that stops answering may go unnoticed";
    }
}
} // namespace

void Streamer::SetPathLivenessForTests(const PathLiveness &liveness)
{
    QMutexLocker lock(&g_livenessLock);
    g_liveness = liveness;
}

void Streamer::SetWriteStallTimeoutForTests(int ms)
{
    g_writeStallTimeoutMs = ms > 0 ? ms : kWriteStallTimeoutMs;
}

Streamer::~Streamer()
{
    Close();
    RemoveEventSource(IID_INetworkStreamNotification, &m_pNetworkStreamMap);
}

HRESULT Streamer::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkStream)
        return AnswerInterface(static_cast<INetworkStream *>(this), out);
    if (iid == IID_INetworkStreamStatistics)
        return AnswerInterface(static_cast<INetworkStreamStatistics *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

QString Streamer::Describe() const
{
    return QStringLiteral("%1").arg(quintptr(this), 0, 16);
}

HRESULT Streamer::SetContext(NetworkContext *context)
{
    if (!context)
        return E_POINTER;
    if (context == m_pContext)
        return S_FALSE;
    m_pContext = context;
    return S_OK;
}

HRESULT Streamer::SetSocket(QSslSocket *socket, bool control)
{
    ZBTrace(kTraceLevel, QStringLiteral("(0x%1 type:%2 seq:%3 )")
                             .arg(quintptr(socket), 0, 16)
                             .arg(control ? QStringLiteral("control") : QStringLiteral("data"))
                             .arg(socket && socket->isEncrypted() ? QStringLiteral("true")
                                                                  : QStringLiteral("false")));
    if (!socket || socket == m_pSocket)
        return E_POINTER;
    m_pSocket = socket;
    m_control = control;
    m_pSocket->setReadBufferSize(kSocketReadBufferSize);
    return S_OK;
}

HRESULT Streamer::Open()
{
    if (m_pPool) {
        m_pPool->Release();
        m_pPool = nullptr;
    }
    HRESULT hr = m_pContext ? m_pContext->GetPacketAllocator(&m_pPool) : E_UNEXPECTED;
    if (FAILED(hr)) {
        Close();
        return hr;
    }

    if (m_pSocket) {
        if (m_pSocket->socketDescriptor() != -1)
            ApplyPathLiveness(m_pSocket->socketDescriptor());
        connect(m_pSocket, &QAbstractSocket::bytesWritten, this, &Streamer::SlotSocketBytesWritten,
                Qt::QueuedConnection);
        connect(m_pSocket, &QIODevice::readyRead, this, &Streamer::SlotSocketReadyRead, Qt::QueuedConnection);
        connect(m_pSocket, &QIODevice::aboutToClose, this, &Streamer::SlotSocketAboutToClose,
                Qt::QueuedConnection);
        connect(m_pSocket, &QAbstractSocket::disconnected, this, &Streamer::SlotSocketDisconnected,
                Qt::QueuedConnection);
        connect(m_pSocket, &QAbstractSocket::errorOccurred, this, &Streamer::SlotSocketError,
                Qt::QueuedConnection);
        connect(m_pSocket, &QSslSocket::sslErrors, this, &Streamer::SlotSocketSslErrors,
                Qt::DirectConnection);
        connect(m_pSocket, &QSslSocket::peerVerifyError, this, &Streamer::SlotSocketPeerVerifyError,
                Qt::DirectConnection);
        connect(this, &Streamer::SignalEncryptClient, m_pSocket, &QSslSocket::startClientEncryption,
                Qt::QueuedConnection);
        connect(this, &Streamer::SignalEncryptServer, m_pSocket, &QSslSocket::startServerEncryption,
                Qt::QueuedConnection);
    }

    {
        // No packet is taken yet: the reader takes one when a header has arrived.
        CAutoLock lock(&m_readerLock);
        m_reader.SetPool(m_pPool);
    }

    {
        CAutoLock lock(&m_stateLock);
        m_writeWindow.bytes = 0;
        m_inFlightBytes = 0;
        m_streaming = true;
    }
    m_stallTimer.setInterval(g_writeStallTimeoutMs.load());

    // Bytes that arrived before the stream was hooked up raised their readyRead to nobody; read
    // them from the event loop as if they had just come.
    if (m_pSocket && m_pSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Streamer::SlotSocketReadyRead, Qt::QueuedConnection);
    return S_OK;
}

HRESULT Streamer::Close()
{
    if (m_pSocket) {
        disconnect(m_pSocket, &QAbstractSocket::bytesWritten, this, nullptr);
        disconnect(m_pSocket, &QIODevice::readyRead, this, nullptr);
    }
    {
        CAutoLock lock(&m_stateLock);
        m_writeWindow.bytes = 0;
        m_inFlightBytes = 0;
        m_streaming = false;
        m_encrypting = false;
    }
    m_helloHeld = false;
    m_heldChain.clear();
    m_heldKey.clear();
    m_stallTimer.stop();
    if (m_pSocket) {
        // Nothing of the socket reaches the stream any more; the owner closed it on purpose.
        m_pSocket->disconnect(this);
        m_pSocket->disconnectFromHost();
    }
    if (m_pPool) {
        m_pPool->Release();
        m_pPool = nullptr;
    }
    ReleaseWritePacket();
    {
        CAutoLock lock(&m_readerLock);
        m_reader.Reset();
    }
    {
        CAutoLock lock(&m_queueLock);
        for (const QueuedPacket &queued : m_writeQueue)
            queued.packet->Release();
        m_writeQueue.clear();
        m_queuedPackets = 0;
        m_queuedBytes = 0;
    }
    delete std::exchange(m_pSocket, nullptr);
    return S_OK;
}

HRESULT Streamer::EnableReading(bool enable)
{
    ZBTrace(kTraceLevel, enable ? QStringLiteral("true") : QStringLiteral("false"));
    return S_FALSE;
}

HRESULT Streamer::Send(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    {
        CAutoLock lock(&m_queueLock);
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        packet->AddRef();
        const int counted = buffer ? int(qMin<uint>(length, uint(FrameReader::kMaxPacketSize))) : 0;
        m_writeQueue.push_back({packet, counted});
        ++m_queuedPackets;
        m_queuedBytes += counted;
    }
    if (QThread::currentThread() != thread()) {
        // Qt sockets may be used only in their own thread: a sender elsewhere has its packet
        // counted now and written from the socket's event loop.
        AddRef();
        QMetaObject::invokeMethod(
            this,
            [this]() {
                SlotReference<Streamer> guard(this);
                Release();
                WritePackets();
            },
            Qt::QueuedConnection);
        return S_OK;
    }
    return WritePackets();
}

HRESULT Streamer::StartEncryption(int version)
{
    Q_UNUSED(version);
    const bool supported = QSslSocket::supportsSsl();
    ZBTrace(kTraceLevel, QStringLiteral("SSL Supported:%1").arg(supported ? QStringLiteral("true") : QStringLiteral("false")));
    if (supported && m_pSocket) {
        connect(m_pSocket, &QSslSocket::modeChanged, this, &Streamer::SlotSocketModeChanged,
                Qt::QueuedConnection);
        connect(m_pSocket, &QSslSocket::encrypted, this, &Streamer::SlotSocketEncrypted,
                Qt::QueuedConnection);
        // Direct: the moment the answer leaves is the moment the handshake moved on; the slot
        // only reports it.
        if (m_serverSide)
            connect(m_pSocket, &QSslSocket::encryptedBytesWritten, this,
                    &Streamer::SlotHandshakeBytesWritten,
                    Qt::ConnectionType(Qt::UniqueConnection | Qt::DirectConnection));

        if (m_serverSide) {
            const ServerIdentity identity = LoadServerIdentity();
            if (identity.chain.isEmpty() || identity.key.isNull()) {
                qCWarning(lcZbNet) << "Streamer: no certificate or key for the accepting side of TLS";
            } else {
                m_heldChain = identity.chain;
                m_heldKey = identity.key;
                {
                    CAutoLock lock(&m_stateLock);
                    m_encrypting = true;
                }
                // The accepting side of TLS costs a TLS context of its own, built when it starts;
                // it starts once the caller's first record is in (see SlotSocketReadyRead), so a
                // caller that never sends one costs none. The record may be in already.
                m_helloHeld = true;
                if (WeighHeldHello() != HeldHello::Incomplete)
                    StartHeldServerEncryption();
                return S_OK;
            }
        } else {
            // TLS 1.2 or later, and the peer's certificate must verify: against the system store
            // plus the trusted-CA file of the settings, for the host name this socket connected to.
            // Without that file the system store serves as Qt loads it, a certificate when it is
            // needed: reading the whole store would keep this side from answering for seconds.
            QSslConfiguration config = m_pSocket->sslConfiguration();
            config.setProtocol(QSsl::SecureProtocols);
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            const QString caFile = HiddenSetting(kTrustedCaFileKey);
            if (!caFile.isEmpty()) {
                bool none = false;
                config.setCaCertificates(TrustedAuthorities(caFile, &none));
                if (none)
                    qCWarning(lcZbNet) << "Streamer: no certificate in the trusted-CA file" << caFile;
            }
            m_pSocket->setSslConfiguration(config);
            {
                CAutoLock lock(&m_stateLock);
                m_encrypting = true;
            }
            // A socket tunnelled through a web proxy is connected to the proxy: its connector
            // named the server it reaches already.
            if (m_pSocket->peerVerifyName().isEmpty())
                m_pSocket->setPeerVerifyName(m_pSocket->peerName());
            m_pSocket->startClientEncryption();
            return S_OK;
        }
    } else {
        ZBTrace(kTraceLevel, QStringLiteral("QSslSocket does not support SSL"));
    }
    bool streaming = false;
    {
        CAutoLock lock(&m_stateLock);
        streaming = m_streaming;
    }
    if (streaming)
        RaiseOnStreamState(StreamEncryptionFailed);
    return E_FAIL;
}

void Streamer::StartHeldServerEncryption()
{
    m_helloHeld = false;
    if (!m_pSocket)
        return;
    // TLS 1.2 or later; the caller is not asked for a certificate.
    QSslConfiguration config = m_pSocket->sslConfiguration();
    config.setProtocol(QSsl::SecureProtocols);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setLocalCertificateChain(std::exchange(m_heldChain, {}));
    config.setPrivateKey(std::exchange(m_heldKey, {}));
    m_pSocket->setSslConfiguration(config);
    // The TLS layer takes the waiting record from the plain socket at once.
    m_pSocket->startServerEncryption();
}

QTcpSocket *Streamer::PlainSocket() const
{
    // The TLS socket reads the network through a plain socket of its own, its child; in plain mode
    // what the reader has not taken waits there, and only there does the TLS layer look for
    // the caller's first record once it starts. Peeking at it leaves the bytes in place, where
    // peeking through the TLS socket would move them into that socket's own buffer, out of the
    // TLS layer's reach.
    return m_pSocket ? m_pSocket->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Streamer::HeldHello Streamer::WeighHeldHello() const
{
    QTcpSocket *plain = PlainSocket();
    if (!plain)
        return HeldHello::StartNow;
    // A TLS record header: type, version, and the length of what follows it. What the plain
    // socket has not read yet waits in the system's buffer, behind what it has.
    uchar header[5] = {};
    qint64 have = plain->peek(reinterpret_cast<char *>(header), sizeof header);
    if (have < 0)
        have = 0;
    const qint64 buffered = plain->bytesAvailable();
    // Bytes the TLS socket holds in its own buffer (read ahead with a request) would never reach
    // the TLS layer, whenever it starts.
    if (m_pSocket->bytesAvailable() != buffered)
        return HeldHello::StartNow;
    qint64 queued = 0;
    const int fd = int(m_pSocket->socketDescriptor());
    if (fd >= 0) {
        int n = 0;
        if (::ioctl(fd, SIOCINQ, &n) == 0 && n > 0)
            queued = n;
        if (have < qint64(sizeof header) && queued > 0) {
            const ssize_t got = ::recv(fd, header + have, sizeof header - size_t(have), MSG_PEEK | MSG_DONTWAIT);
            if (got > 0)
                have += got;
        }
    }
    if (have < qint64(sizeof header))
        return HeldHello::Incomplete;
    constexpr uchar kHandshakeRecord = 0x16;
    const qint64 record = qint64(sizeof header) + ((qint64(header[3]) << 8) | header[4]);
    // Not the start of a handshake: the TLS layer refuses it. A record larger than the plain
    // socket buffers would not fit there whole, and the TLS layer reads it as it comes.
    if (header[0] != kHandshakeRecord || record > kSocketReadBufferSize)
        return HeldHello::StartNow;
    return buffered + queued >= record ? HeldHello::Complete : HeldHello::Incomplete;
}

HRESULT Streamer::GetQueuedPackets(int *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(&m_queueLock);
    *out = m_queuedPackets;
    return S_OK;
}

HRESULT Streamer::GetQueuedBytes(int *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    CAutoLock lock(&m_queueLock);
    *out = int(zbint64(m_queuedBytes) + m_inFlightBytes);
    return S_OK;
}

HRESULT Streamer::GetWriteRate(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_writeWindow.rate;
    return S_OK;
}

HRESULT Streamer::GetReadRate(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_readWindow.rate;
    return S_OK;
}

HRESULT Streamer::GetHandshakeActivity(HandshakeActivity *out)
{
    if (!out)
        return E_POINTER;
    *out = HandshakeActivity();
    if (!m_pSocket)
        return E_UNEXPECTED;
    // What the socket object holds unread: plain bytes the framing has not read yet, and bytes
    // not yet handed to the TLS layer.
    qint64 unread = m_pSocket->bytesAvailable() + m_pSocket->encryptedBytesAvailable();
    const int fd = int(m_pSocket->socketDescriptor());
    qint64 received = unread;
    bool encrypting = false;
    {
        CAutoLock lock(&m_stateLock);
        encrypting = m_encrypting;
    }
    if (fd >= 0) {
        // The system counts every byte the peer sent that arrived, and keeps those not read yet.
        int queued = 0;
        if (::ioctl(fd, SIOCINQ, &queued) == 0 && queued > 0) {
            if (encrypting && unread == 0 && !m_helloHeld) {
                // A TLS record header: type, version, and the length of what follows it.
                uchar header[5] = {};
                const ssize_t got = ::recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
                const int stated = got == ssize_t(sizeof header) ? (int(header[3]) << 8) | header[4] : 0;
                out->unreadRecordIncomplete = got >= 0 && (got < ssize_t(sizeof header) || queued < int(sizeof header) + stated);
            }
            unread += queued;
        }
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
            && size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            received = qMax<qint64>(unread, qint64(info.tcpi_bytes_received));
    }
    out->bytesUnread = unread;
    out->bytesTaken = received - unread;
    // Before the accepting side of TLS starts, the caller's first record waits whole for it, or
    // only part of it does.
    if (m_helloHeld && unread > 0)
        out->unreadRecordIncomplete = WeighHeldHello() == HeldHello::Incomplete;
    if (!encrypting && m_pSocket->mode() == QSslSocket::UnencryptedMode && out->bytesTaken == 0 && unread > 0) {
        // Peeking leaves the bytes where they are for the reader.
        QByteArray head = m_pSocket->peek(FrameReader::kHeaderSize);
        if (head.size() < FrameReader::kHeaderSize && fd >= 0 && m_pSocket->bytesAvailable() == head.size()) {
            QByteArray more(FrameReader::kHeaderSize, '\0');
            const ssize_t got = ::recv(fd, more.data(), size_t(more.size()), MSG_PEEK | MSG_DONTWAIT);
            if (got > 0)
                head += more.left(int(qMin<ssize_t>(got, FrameReader::kHeaderSize - head.size())));
        }
        out->unreadHead = head;
    }
    out->answerWaiting = encrypting && m_pSocket->encryptedBytesToWrite() > 0;
    return S_OK;
}

// --- reader ---

HRESULT Streamer::ReadPackets()
{
    RefPtr<Streamer> self(this);
    CAutoLock lock(&m_readerLock);
    const HRESULT hr = m_reader.ReadPackets(*this, *this);
    if (m_reader.IsFailed()) {
        // Any peer can send this as often as it connects.
        static RepeatWarning s_warning(lcZbNet, "malformed packet header from the peer");
        if (s_warning.Admit())
            qCWarning(lcZbNet) << "Streamer" << Describe() << ": malformed packet header from the peer";
    }
    return hr;
}

HRESULT Streamer::ReadSome(uchar *buffer, int length, int *read)
{
    *read = 0;
    if (!m_pSocket || !buffer || length < 1)
        return E_FAIL;
    // A request that asked for TLS may be followed by the caller's first record: not framing.
    if (m_helloHeld)
        return S_FALSE;
    if (m_readWindow.bytes == 0)
        m_readWindow.Restart();
    const qint64 n = m_pSocket->read(reinterpret_cast<char *>(buffer), length);
    if (n < 0)
        return E_FAIL;
    if (n == 0)
        return S_FALSE;
    m_readWindow.Add(int(n), m_readWindow.ElapsedMs(), false);
    *read = int(n);
    return S_OK;
}

HRESULT Streamer::OnFrame(IPacket *packet)
{
    // The reader lock is let go while the packet is handed on: the sinks take the locks of the
    // connection and the call (a reply, a hang-up that closes this stream), which senders on
    // other threads hold while they take this streamer's locks. Holding it here would order the
    // locks both ways. The reader itself is used on this thread only.
    m_readerLock.Unlock();
    const HRESULT hr = RaiseOnPacket(packet);
    m_readerLock.Lock();
    return hr;
}

HRESULT Streamer::RaiseOnPacket(IPacket *packet)
{
    return Raise<INetworkStreamNotification>(m_pNetworkStreamMap, IID_INetworkStreamNotification,
                                             [packet](INetworkStreamNotification *sink) {
                                                 return sink->OnPacket(packet);
                                             });
}

HRESULT Streamer::RaiseOnStreamState(int state)
{
    return Raise<INetworkStreamNotification>(m_pNetworkStreamMap, IID_INetworkStreamNotification,
                                             [state](INetworkStreamNotification *sink) {
                                                 return sink->OnStreamState(state);
                                             });
}

// --- writer ---

HRESULT Streamer::WritePackets()
{
    // Lock order: state, writer, queue (WriteSome counts in-flight bytes under the state lock).
    CAutoLock state(&m_stateLock);
    CAutoLock lock(&m_writerLock);
    for (;;) {
        HRESULT hr = NextWritePacket();
        if (hr != S_OK)
            return hr;
        int n = 0;
        hr = WriteSome(m_pWriteBuffer + m_writeDone, m_writeLength - m_writeDone, &n);
        if (FAILED(hr) || n <= 0) {
            ZBTrace(kTraceLevel, QStringLiteral("Graceful shutdown detected from stream (0x%1) while writing data").arg(Describe()));
            // The rest of the dropped packet will never be written: stop counting it.
            m_queuedBytes -= m_writeLength - m_writeDone;
            ReleaseWritePacket();
            return FAILED(hr) ? hr : E_FAIL;
        }
        m_queuedBytes -= n;
        m_writeDone += n;
        if (m_writeDone >= m_writeLength) {
            const bool flush = m_writeFlush;
            ReleaseWritePacket();
            if (flush && m_pSocket)
                m_pSocket->flush();
        }
    }
}

HRESULT Streamer::NextWritePacket()
{
    // The caller (the writer) holds the writer lock.
    if (m_pWritePacket)
        return S_OK;
    CAutoLock queue(&m_queueLock);
    while (!m_writeQueue.empty()) {
        const QueuedPacket next = m_writeQueue.front();
        m_writeQueue.pop_front();
        --m_queuedPackets;
        uchar *buffer = nullptr;
        uint length = 0;
        const HRESULT hr = next.packet->GetBuffer(&buffer, &length);
        // A packet whose header states more than its buffer holds is never written: that would
        // read past the buffer.
        if (SUCCEEDED(hr) && buffer && length > 0 && int(length) == next.length) {
            bool flush = false;
            next.packet->GetFlush(&flush);
            m_pWritePacket = next.packet;
            m_pWriteBuffer = buffer;
            m_writeLength = int(length);
            m_writeDone = 0;
            m_writeFlush = flush;
            return S_OK;
        }
        m_queuedBytes -= next.length;
        next.packet->Release();
    }
    return S_FALSE;
}

void Streamer::ReleaseWritePacket()
{
    CAutoLock lock(&m_writerLock);
    IPacket *packet = std::exchange(m_pWritePacket, nullptr);
    m_pWriteBuffer = nullptr;
    m_writeLength = 0;
    m_writeDone = 0;
    m_writeFlush = false;
    if (packet)
        packet->Release();
}

HRESULT Streamer::WriteSome(const uchar *buffer, int length, int *written)
{
    *written = 0;
    if (!m_pSocket || !buffer || length < 1)
        return E_FAIL;
    // The caller (the writer) holds the state lock.
    if (m_writeWindow.bytes == 0)
        m_writeWindow.Restart();
    const qint64 n = m_pSocket->write(reinterpret_cast<const char *>(buffer), length);
    if (n < 0)
        return E_FAIL;
    if (n == 0)
        return S_FALSE;
    m_inFlightBytes += n;
    if (!m_stallTimer.isActive())
        m_stallTimer.start();
    m_writeWindow.Add(int(n), m_writeWindow.ElapsedMs(), true);
    *written = int(n);
    return S_OK;
}

// --- failure ---

void Streamer::DisconnectCloseSignals()
{
    if (!m_pSocket)
        return;
    disconnect(m_pSocket, &QIODevice::aboutToClose, this, nullptr);
    disconnect(m_pSocket, &QAbstractSocket::disconnected, this, nullptr);
}

void Streamer::FailStream(int state)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stallTimer.stop();
    {
        CAutoLock lock(&m_stateLock);
        m_streaming = false;
        m_encrypting = false;
    }
    m_helloHeld = false;
    if (m_pSocket) {
        m_pSocket->disconnect(this);
        m_pSocket->abort();
    }
    RaiseOnStreamState(state);
}

// --- socket slots ---

void Streamer::SlotSocketReadyRead()
{
    SlotReference<Streamer> guard(this);
    bool streaming = false;
    {
        CAutoLock lock(&m_stateLock);
        streaming = m_streaming;
    }
    if (!streaming)
        return;
    if (m_helloHeld) {
        // The framing reads nothing while the accepting side of TLS waits for the caller's first
        // record: those bytes are the TLS layer's. Part of a record keeps waiting for the rest.
        if (WeighHeldHello() != HeldHello::Incomplete)
            StartHeldServerEncryption();
        return;
    }
    const HRESULT hr = ReadPackets();
    if (FAILED(hr)) {
        ZBTrace(kTraceLevel, QStringLiteral("Error in stream (0x%1) while reading data").arg(Describe()));
        bool framingFailed = false;
        {
            CAutoLock lock(&m_readerLock);
            framingFailed = m_reader.IsFailed();
        }
        // A peer that breaks the framing cannot be resynchronised: close the connection and say
        // so, rather than leaving it open and deaf.
        if (framingFailed)
            FailStream(StreamFramingFailed);
    }
}

void Streamer::SlotSocketBytesWritten(qint64 llWriten)
{
    SlotReference<Streamer> guard(this);
    CAutoLock lock(&m_stateLock);
    m_inFlightBytes -= llWriten;
    if (m_inFlightBytes < 0)
        m_inFlightBytes = 0;
    // The peer takes bytes: the stall time starts again for what still waits.
    if (m_inFlightBytes > 0)
        m_stallTimer.start();
    else
        m_stallTimer.stop();
    if (!m_streaming)
        return;
    const HRESULT hr = WritePackets();
    if (FAILED(hr))
        ZBTrace(kTraceLevel, QStringLiteral("Error in stream (0x%1) while writing data").arg(Describe()));
}

void Streamer::SlotSocketDisconnected()
{
    SlotReference<Streamer> guard(this);
    DisconnectCloseSignals();
    bool encrypting = false;
    {
        CAutoLock lock(&m_stateLock);
        encrypting = m_encrypting;
    }
    // A socket that closes during the TLS handshake failed to encrypt.
    if (encrypting) {
        FailStream(StreamEncryptionFailed);
        return;
    }
    if (m_finished)
        return;
    m_finished = true;
    RaiseOnStreamState(StreamDisconnected);
}

void Streamer::SlotSocketAboutToClose()
{
    DisconnectCloseSignals();
}

void Streamer::SlotSocketEncrypted()
{
    SlotReference<Streamer> guard(this);
    {
        CAutoLock lock(&m_stateLock);
        if (!m_encrypting)
            return;
        m_encrypting = false;
        m_tlsUp = true;
    }
    if (m_pSocket && ZBTraceSettings::Instance().IsOn(kTraceLevel)) {
        const QSslCipher cipher = m_pSocket->sessionCipher();
        ZBTrace(kTraceLevel, QStringLiteral("Connection Encrypted %1 %2 %3 %4")
                                 .arg(cipher.name(), cipher.keyExchangeMethod(),
                                      cipher.authenticationMethod(), cipher.encryptionMethod()));
    }
    RaiseOnStreamState(StreamEncrypted);
}

void Streamer::SlotSocketModeChanged(QSslSocket::SslMode newMode)
{
    ZBTrace(kTraceLevel, QStringLiteral("mode:%1").arg(int(newMode)));
}

void Streamer::SlotSocketSslErrors(QList<QSslError> lstErrors)
{
    // Runs inside the socket's own emission: only record, and end the stream from the event loop.
    // A peer can fail handshakes on purpose as often as it connects. Only the calling side
    // verifies a certificate: its refusal is told to the user as one, with its reason.
    if (m_pSocket && !m_serverSide) {
        const QString refusal = CertificateRefusalText(m_pSocket->peerVerifyName(), lstErrors);
        if (!refusal.isEmpty()) {
            m_certificateRefused = true;
            NoteCertificateRefusal(refusal);
        }
    }
    static RepeatWarning s_warning(lcZbNet, "TLS errors");
    if (s_warning.Admit()) {
        for (int i = 0; i < lstErrors.size(); ++i) {
            qCWarning(lcZbNet).noquote() << QStringLiteral("%1: %2 '%3'").arg(i).arg(int(lstErrors[i].error())).arg(lstErrors[i].errorString());
        }
    }
    QMetaObject::invokeMethod(this, &Streamer::SlotEncryptionFailed, Qt::QueuedConnection);
}

void Streamer::SlotSocketPeerVerifyError(QSslError eSslError)
{
    ZBTrace(kTraceLevel, QStringLiteral("%1: %2 '%3'").arg(0).arg(int(eSslError.error())).arg(eSslError.errorString()));
}

void Streamer::SlotSocketError(QAbstractSocket::SocketError eSocketError)
{
    SlotReference<Streamer> guard(this);
    bool encrypting = false;
    {
        CAutoLock lock(&m_stateLock);
        encrypting = m_encrypting;
    }
    ZBTrace(kTraceLevel, QStringLiteral("socket error:%1").arg(int(eSocketError)));
    if (encrypting) {
        static RepeatWarning s_warning(lcZbNet, "TLS handshake failed");
        if (s_warning.Admit())
            qCWarning(lcZbNet) << "Streamer" << Describe() << ": TLS handshake failed, socket error"
                               << eSocketError;
        FailStream(m_certificateRefused ? StreamCertificateRefused : StreamEncryptionFailed);
        return;
    }
    // After the handshake a record that does not decrypt means the stream cannot be trusted any
    // more; the socket is not closed by it, so the stream ends here.
    const bool tlsError = eSocketError == QAbstractSocket::SslInternalError
        || eSocketError == QAbstractSocket::SslInvalidUserDataError
        || eSocketError == QAbstractSocket::SslHandshakeFailedError;
    bool tlsUp = false;
    {
        CAutoLock lock(&m_stateLock);
        tlsUp = m_tlsUp;
    }
    if (tlsUp && tlsError) {
        static RepeatWarning s_warning(lcZbNet, "TLS stream errors");
        if (s_warning.Admit())
            qCWarning(lcZbNet) << "Streamer" << Describe() << ": TLS error on an encrypted stream, closed:"
                               << eSocketError;
        FailStream(StreamDisconnected);
    }
}

void Streamer::SlotWriteStalled()
{
    SlotReference<Streamer> guard(this);
    {
        CAutoLock lock(&m_stateLock);
        if (!m_streaming || m_inFlightBytes <= 0)
            return;
    }
    static RepeatWarning s_warning(lcZbNet, "peers that stopped reading");
    if (s_warning.Admit())
        qCWarning(lcZbNet) << "Streamer" << Describe() << ": the peer took nothing for"
                           << m_stallTimer.interval() << "ms; closed";
    FailStream(StreamDisconnected);
}

void Streamer::SlotHandshakeBytesWritten(qint64 written)
{
    // The accepting side writes during the handshake only to answer a complete flight of the
    // peer; once encrypted these are the records of the session.
    bool encrypting = false;
    {
        CAutoLock lock(&m_stateLock);
        encrypting = m_encrypting && m_streaming;
    }
    if (encrypting && written > 0)
        RaiseOnStreamState(StreamHandshakeAdvanced);
}

void Streamer::SlotEncryptionFailed()
{
    SlotReference<Streamer> guard(this);
    FailStream(m_certificateRefused ? StreamCertificateRefused : StreamEncryptionFailed);
}

} // namespace ZB
