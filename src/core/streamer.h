#pragma once

// Framing of session packets over one TCP socket, plain or TLS. The streamer is the only place
// where the library touches socket bytes: its reader turns the incoming bytes into pooled packets
// and hands each complete packet to its sinks, its writer queues packets and writes them in order.
//
// Threads: the socket, its signals and the reader live on the thread that runs the network
// objects (the GUI thread); Send is called there too. The four locks make Send and the
// statistics safe from other threads as well; nested, they are taken in the order reader, state,
// writer, queue.

#include "core/eventsource.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <atomic>
#include <deque>

namespace ZB {

class IPacket;
class IPacketAllocator;
class NetworkContext;

// Stream states raised through INetworkStreamNotification::OnStreamState.
enum EStreamState : int {
    StreamDisconnected = 0,      // the socket disconnected
    StreamEncrypted = 1,         // the TLS handshake finished and the peer was verified
    // The accepting side answered a flight of the peer's TLS handshake: the handshake moved on.
    // Raised from inside the socket's own signal, so a sink only takes note; nothing changes state.
    StreamHandshakeAdvanced = 2,
    StreamFramingFailed = -1,    // the peer sent a malformed header; the socket was closed
    StreamEncryptionFailed = -2,   // TLS could not start, or its handshake failed
    StreamCertificateRefused = -3, // the peer's certificate did not verify; the reason is noted
                                   // (NoteCertificateRefusal)
};

class INetworkStream : public virtual IBaseObject
{
public:
    // Takes the pool from the context, hooks the socket's signals and starts streaming. A failure
    // closes the stream.
    virtual HRESULT Open() = 0;
    // Stops streaming, drops every queued packet and deletes the socket. S_OK.
    virtual HRESULT Close() = 0;
    // Kept for callers that pause reading; it pauses nothing. S_FALSE.
    virtual HRESULT EnableReading(bool enable) = 0;
    // Queues the packet (the stream takes its own reference) and writes what the socket takes.
    // S_FALSE when everything queued went to the socket; E_FAIL without a socket. Called from a
    // thread other than the socket's, it counts the packet and returns S_OK; the socket's thread
    // writes it.
    virtual HRESULT Send(IPacket *packet) = 0;
    // Starts TLS on the socket (version unused). The outcome arrives as StreamEncrypted,
    // StreamCertificateRefused or StreamEncryptionFailed. On the accepting side the framing
    // reads nothing more from then on, and the TLS layer starts once the peer's first TLS record
    // has arrived whole.
    virtual HRESULT StartEncryption(int version) = 0;

protected:
    ~INetworkStream() = default;
};

// What the peer of a stream has sent so far, for a listener that weighs callers that are still in
// their handshake: whether a caller said nothing, or said something this side took in without its
// handshake moving on.
struct HandshakeActivity
{
    // Bytes of the peer that this side's reader (the framing, or the TLS layer) has taken in.
    qint64 bytesTaken = 0;
    // Bytes of the peer that arrived and wait for this side: in the system's buffer, or read from
    // the socket and not yet looked at. They tell nothing about the peer yet.
    qint64 bytesUnread = 0;
    // The TLS layer produced its answer to the peer's flight and it is on its way out.
    bool answerWaiting = false;
    // During a TLS handshake (or while the accepting side waits for the peer's first record):
    // the bytes waiting, read as the start of a TLS record, hold only part of it; what arrived
    // cannot move the handshake on by itself.
    bool unreadRecordIncomplete = false;
    // Before TLS, while this side has taken nothing yet: the first bytes waiting, up to a packet
    // header.
    QByteArray unreadHead;
};

class INetworkStreamStatistics : public virtual IBaseObject
{
public:
    virtual HRESULT GetQueuedPackets(int *out) = 0;
    // Bytes accepted for sending and not yet reported written by the socket.
    virtual HRESULT GetQueuedBytes(int *out) = 0;
    // Last measured rates in kbit/s.
    virtual HRESULT GetWriteRate(int *out) = 0;
    virtual HRESULT GetReadRate(int *out) = 0;
    // On the socket's thread only.
    virtual HRESULT GetHandshakeActivity(HandshakeActivity *out) = 0;

protected:
    ~INetworkStreamStatistics() = default;
};

// Sink of a stream, implemented by the connections.
class INetworkStreamNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnStreamState(int state) = 0;
    // A received packet; a sink that keeps it takes its own reference.
    virtual HRESULT OnPacket(IPacket *packet) = 0;

protected:
    ~INetworkStreamNotification() = default;
};

// Where the frame reader gets its bytes: the streamer's socket, or a byte array in the fuzzer.
class IFrameSource
{
public:
    virtual ~IFrameSource() = default;
    // Up to length bytes into buffer: S_OK with *read > 0, S_FALSE with 0 when nothing is
    // available now, a failure when the source is broken.
    virtual HRESULT ReadSome(uchar *buffer, int length, int *read) = 0;
};

// Receives the packets that the frame reader completes.
class IFrameSink
{
public:
    virtual ~IFrameSink() = default;
    // The reader keeps its reference until the call returns.
    virtual HRESULT OnFrame(IPacket *packet) = 0;
};

// The bounded, resumable reader of the session framing, apart from any socket. It reads a
// 22-byte header into a buffer of its own, checks the magic and the total length (22..5120) as
// soon as the header is in, and only then takes a packet from the pool and reads the payload
// straight into the packet's buffer. A peer that is silent, or sends part of a header, holds no
// pool packet, so idle connections cannot starve the senders that share the pool. A bad header
// leaves it failed until Reset. Not locked: its owner serializes the calls.
class FrameReader
{
public:
    static constexpr int kHeaderSize = 22;
    // The frame buffer of a pooled packet; the largest total length a peer may state.
    static constexpr int kMaxPacketSize = 5120;

    FrameReader() = default;
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // Keeps pool (with a reference) as the source of read packets; null lets it go.
    void SetPool(IPacketAllocator *pool);
    // Releases the read packet and resets the counters (the failed mark stays).
    void ReleaseReadPacket();
    // Reads and delivers packets until the source has nothing more: S_FALSE then; E_FAIL after a
    // framing error (IsFailed() tells it apart from a source failure, which is returned as is) or
    // when a sink fails. When the pool has no packet for a complete header (or there is no pool)
    // the pool's failure is returned and the header kept: the next pass goes on from there.
    HRESULT ReadPackets(IFrameSource &source, IFrameSink &sink);
    // True while a packet is taken for the payload being read; for tests.
    bool HoldsPacket() const { return m_pReadPacket != nullptr; }
    bool IsFailed() const { return m_failed; }
    // Forgets the failure, the read packet and the pool, for a stream that is closed.
    void Reset();

private:
    // Takes a packet from the pool for the header that is in and copies the header into it.
    HRESULT PrepareReadPacket();
    // Releases the read packet; the counters stay.
    void DropReadPacket();

    IPacketAllocator *m_pPool = nullptr; // one reference held
    IPacket *m_pReadPacket = nullptr; // one reference held
    uchar *m_pReadBuffer = nullptr;
    int m_readCapacity = 0;
    uchar m_header[kHeaderSize] = {};
    int m_headerRead = 0;
    int m_payloadExpected = 0;
    int m_payloadRead = 0;
    bool m_failed = false;
};

// A throughput window: bytes counted until at least a second has passed (and, for writes, more
// than 1000 bytes were seen), then the rate in kbit/s is taken and the window restarts.
struct RateWindow
{
    int bytes = 0;
    int rate = 0;
    qint64 startMs = 0;

    // Opens the window now.
    void Restart() { startMs = NowMs(); }
    qint64 ElapsedMs() const { return NowMs() - startMs; }
    // Adds n bytes seen elapsedMs after the window opened. Returns true when the rate was updated
    // (and the window restarted).
    bool Add(int n, qint64 elapsedMs, bool writing);
    // A monotonic clock in milliseconds. The coarse system clock (a few milliseconds of
    // resolution) is plenty for one-second windows and costs far less per socket read and write.
    static qint64 NowMs();
};

// True when the settings name both a certificate file and a private-key file for the accepting
// side of TLS: a listener then requires its callers to run under TLS.
bool TlsServerIdentityConfigured();

class Streamer : public QObject,
                 public EventContainer,
                 public INetworkStream,
                 public INetworkStreamStatistics,
                 private IFrameSource,
                 private IFrameSink
{
    Q_OBJECT

public:
    // Bytes the socket buffers for the reader; a stalled reader holds the sender back through TCP
    // flow control. Ten full-sized 1460-byte segments.
    static constexpr int kSocketReadBufferSize = 14600;
    // A peer that takes none of the bytes written to it for this long is dropped: every
    // connection carries a keep-alive once a minute, so a live peer never stays this long
    // without reading, and one that stopped would make the socket's write buffer grow for ever.
    static constexpr int kWriteStallTimeoutMs = 60000;
    // For tests: the stall time of streams opened from now on (below 1: the default again).
    static void SetWriteStallTimeoutForTests(int ms);
    // How long a path that stopped answering goes unnoticed. The write-stall limit above sees
    // only a peer that stops reading while bytes wait; a path that drops everything (a router
    // gone, a firewall that started dropping) leaves a quiet stream waiting for ever, as the
    // keep-alive packets of the protocol expect no answer. The system's own keep-alive probes
    // the path of an idle stream after kKeepAliveIdleS, every kKeepAliveIntervalS, and gives up
    // after kKeepAliveProbes unanswered ones; bytes the peer has not acknowledged for
    // kUnacknowledgedTimeoutMs end the stream too, and the system applies that limit to its
    // probes as well. The protocol's keep-alive (once a minute) puts bytes in flight, and from
    // then the unacknowledged limit counts: a quiet session is told 60 + 30 s after its path died
    // at the latest (with 90 s it was 126-136 s), a sending one after 30 s and the retry
    // backoff. Either way a dead path is told within about a minute and a half, as any lost
    // connection is.
    static constexpr int kKeepAliveIdleS = 30;
    static constexpr int kKeepAliveIntervalS = 10;
    static constexpr int kKeepAliveProbes = 6;
    static constexpr int kUnacknowledgedTimeoutMs = 30000;
    struct PathLiveness
    {
        int idleS = kKeepAliveIdleS;
        int intervalS = kKeepAliveIntervalS;
        int probes = kKeepAliveProbes;
        int unacknowledgedMs = kUnacknowledgedTimeoutMs;
    };
    // For tests: the liveness limits of streams opened from now on; a default-made value puts
    // the defaults back.
    static void SetPathLivenessForTests(const PathLiveness &liveness);

    explicit Streamer(const QString &debugName);
    ~Streamer() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // Set-up by the initiator that creates the stream, before Open.
    // Null: E_POINTER; the context already set: S_FALSE.
    HRESULT SetContext(NetworkContext *context);
    // Takes the socket over (the stream deletes it in Close). Null or the held socket: E_POINTER.
    HRESULT SetSocket(QSslSocket *socket, bool control);
    // True for a socket accepted by a listener: StartEncryption then runs the server side of the
    // handshake with the local certificate and key named by the settings.
    void SetServerSide(bool serverSide) { m_serverSide = serverSide; }

    // INetworkStream
    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT EnableReading(bool enable) override;
    HRESULT Send(IPacket *packet) override;
    HRESULT StartEncryption(int version) override;

    // INetworkStreamStatistics
    HRESULT GetQueuedPackets(int *out) override;
    HRESULT GetQueuedBytes(int *out) override;
    HRESULT GetWriteRate(int *out) override;
    HRESULT GetReadRate(int *out) override;
    HRESULT GetHandshakeActivity(HandshakeActivity *out) override;

Q_SIGNALS:
    void SignalEncryptClient();
    void SignalEncryptServer();

private Q_SLOTS:
    void SlotSocketBytesWritten(qint64 llWriten);
    void SlotSocketReadyRead();
    void SlotSocketEncrypted();
    void SlotSocketAboutToClose();
    void SlotSocketDisconnected();
    void SlotSocketModeChanged(QSslSocket::SslMode newMode);
    void SlotSocketSslErrors(QList<QSslError> lstErrors);
    void SlotSocketPeerVerifyError(QSslError eSslError);
    void SlotSocketError(QAbstractSocket::SocketError eSocketError);
    void SlotEncryptionFailed();
    void SlotWriteStalled();
    void SlotHandshakeBytesWritten(qint64 written);

private:
    HRESULT ReadPackets();
    HRESULT WritePackets();
    HRESULT NextWritePacket();
    void ReleaseWritePacket();
    HRESULT WriteSome(const uchar *buffer, int length, int *written);
    HRESULT RaiseOnPacket(IPacket *packet);
    HRESULT RaiseOnStreamState(int state);
    // Ends the stream after a framing or TLS failure: stops streaming, closes the socket without
    // its disconnect being reported, and raises the failure state once.
    void FailStream(int state);
    void DisconnectCloseSignals();
    // The accepting side of TLS, held until the peer's first record is in (see StartEncryption).
    enum class HeldHello {
        Incomplete, // nothing yet, or part of the record: keep holding
        Complete,   // the whole record waits for the TLS layer
        StartNow,   // not what a held start can wait for (no record, too large): start anyway
    };
    HeldHello WeighHeldHello() const;
    void StartHeldServerEncryption();
    QTcpSocket *PlainSocket() const;
    QString Describe() const;

    // IFrameSource, IFrameSink
    HRESULT ReadSome(uchar *buffer, int length, int *read) override;
    HRESULT OnFrame(IPacket *packet) override;

    IPacketAllocator *m_pPool = nullptr; // one reference, taken at Open
    NetworkContext *m_pContext = nullptr;
    QSslSocket *m_pSocket = nullptr;     // owned from SetSocket until Close
    Dispatcher *m_pNetworkStreamMap = nullptr;
    bool m_control = false;
    bool m_serverSide = false;

    SimpleLock m_stateLock;  // guards the streaming flag, in-flight bytes and the write window
    bool m_streaming = false;
    bool m_encrypting = false; // StartEncryption began a handshake that has not finished
    bool m_finished = false;   // a terminal state (disconnect or failure) has been raised
    bool m_tlsUp = false;      // a TLS handshake finished on the socket
    bool m_certificateRefused = false; // the handshake failed on the peer's certificate
    // The accepting side asked for TLS and waits for the peer's first record to start it, with
    // this certificate chain and key (socket thread only).
    bool m_helloHeld = false;
    QList<QSslCertificate> m_heldChain;
    QSslKey m_heldKey;

    SimpleLock m_writerLock; // guards the packet being written; serializes writers
    SimpleLock m_readerLock; // guards the frame reader
    SimpleLock m_queueLock;  // guards the write queue and its two counters

    struct QueuedPacket
    {
        IPacket *packet; // one reference
        int length;      // the bytes it added to the queued bytes
    };
    std::deque<QueuedPacket> m_writeQueue;
    IPacket *m_pWritePacket = nullptr;  // one reference
    const uchar *m_pWriteBuffer = nullptr;
    int m_writeLength = 0;
    int m_writeDone = 0;
    bool m_writeFlush = false;

    // Changed under the queue lock when packets are queued or taken; the writer also lowers the
    // bytes as the socket takes them, which needs no lock since the count is atomic.
    std::atomic<zbint32> m_queuedPackets{0};
    std::atomic<zbint32> m_queuedBytes{0};
    zbint64 m_inFlightBytes = 0;

    // Runs while written bytes wait for the peer; each progress of the socket restarts it.
    QTimer m_stallTimer;

    FrameReader m_reader;
    RateWindow m_readWindow;
    RateWindow m_writeWindow;
};

} // namespace ZB
