#pragma once

// The accepting side of direct point-to-point calls. An Acceptor listens on a port; every accepted
// socket becomes a ServerConnection that the listener watches through a sink of its own, so it
// always knows which connection spoke or closed:
//  - the first caller's connect request becomes the pending call: OnIncomingCall asks the network
//    manager, whose answer comes back as AcceptCall (reply 0 and a new Call around the connection)
//    or RejectCall (reply 1);
//  - a caller that arrives while another one waits for an answer gets reply 1 and is closed;
//  - the accepted caller's open-channel request on a second connection attaches that connection
//    to the call (reply 0) and establishes it; any other open-channel request gets reply 1 and
//    its connection is closed;
//  - a connection that closes drops only itself, never the pending call of another connection
//    nor an established call.
// Every accepted socket is taken at once, so the acceptor always goes on accepting.
//
// A caller has a bounded time to finish its handshake (its request answered, or its TLS
// handshake done and its request answered), and only a bounded number of callers may be in their
// handshake at once, in all and from one address (while other addresses have callers in theirs):
// once newcomers pass either number, the callers least along in their handshake are closed to
// make room (see Standing), and a caller whose handshake moved on within the last second is
// never one of them; when every one did, the newcomers go. A caller that was refused (reply 1)
// is closed by the listener; a caller whose request waits for the user's answer is subject to
// none of these rules.
//
// With encryption required, a request on a connection without TLS is answered with status 11
// (connect request) or 2 (open-channel request), the accepting side of TLS is started on that
// connection (its TLS layer comes up once the caller's first TLS record is in, so a caller that
// stalls before then costs no TLS context), and the caller's repeated request is handled once it
// is encrypted.
//
// Threads: everything runs on the thread that runs the sockets (the GUI thread); no lock.

#include "core/connection.h"
#include "core/endpoint.h"
#include "core/eventsource.h"
#include "core/listenerinterfaces.h"
#include "core/refptr.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTimer>

#include <functional>
#include <tuple>
#include <vector>

namespace ZB {

class Acceptor;
class Call;
class IPacket;
class NetworkContext;

// A request that arrived after the listener started TLS on its connection but before the
// connection reported that it is encrypted (decrypted data can overtake that report). It is
// handled once the report comes.
struct ListenerWaitingRequest
{
    bool openChannel = false;
    QUuid call;
    QUuid client;
    QUuid session;
    int terminalType = 0;
    QString name;
    int channel = 0;
};

class Listener : public EventContainer,
                 public IListener,
                 public IConnectorEvents,
                 public IServerConnectionNotification,
                 public IConnectionEvents
{
public:
    class IncomingConnectionSink;

    static constexpr zbuint16 kDefaultPort = 443;
    // Callers in their handshake at once. A direct call needs two connections; a few more leave
    // room for callers that overlap and for a TLS handshake or two, and a flood of silent
    // connections costs no more than this many sockets and streams.
    static constexpr int kMaxUnfinishedHandshakes = 16;
    // Callers in their handshake at once from one address while other addresses have callers in
    // theirs. A caller needs at most two connections in their handshake at a time; the rest of
    // the room stays for other addresses, so one address that opens connections without end
    // cannot push everybody else out. Alone, an address has all the room.
    static constexpr int kMaxUnfinishedHandshakesPerSource = 4;
    // Time from the accepted connection to the answer of its request, TLS handshake included. A
    // caller sends its request as soon as it is connected; 15 s covers a slow TLS handshake on a
    // poor link many times over.
    static constexpr int kDefaultHandshakeTimeoutMs = 15000;
    // A caller whose handshake moved on this recently is not closed to make room for another: it
    // is in the middle of a TLS handshake whose next flight is on its way. A second is many
    // round trips, even for a caller behind the same busy address as a flood.
    static constexpr qint64 kHandshakeAdvanceGraceMs = 1000;

    // The network manager names it "Listener".
    explicit Listener(const QString &name);
    ~Listener() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // Null, or the context already held, gives E_FAIL. Set before Listen.
    HRESULT SetNetworkContext(NetworkContext *context);
    void SetProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }
    QNetworkProxy GetProxy() const { return m_proxy; }
    // Callers must run both connections under TLS (the certificate and key come from the
    // settings of the accepting side of TLS).
    void SetEncryptionRequired(bool required) { m_bEncryptionRequired = required; }
    bool IsEncryptionRequired() const { return m_bEncryptionRequired; }
    // The port the acceptor listens on (the system's choice after Listen(0)); 0 when idle.
    zbuint16 GetListeningPort() const;
    // The caller identity of the pending call (null ids when none).
    const EndpointDescriptor &GetRememberedIdentity() const { return m_identity; }
    // Connections accepted and not yet handed to a call or closed; for diagnostics and tests.
    int GetWatchedConnectionCount() const { return int(m_incoming.size()); }
    // Changes the handshake limits (for tests); the time-out applies to connections accepted
    // from now on. Values below 1 keep the current one.
    void SetHandshakeLimits(int maxUnfinished, int timeoutMs, int maxPerSource = 0);
    // The clock (milliseconds, steady) that stamps when handshakes move on; for tests. Null: the
    // system's steady clock again.
    void SetClock(std::function<qint64()> clock);
    qint64 Now() const;

    // IListener
    HRESULT Listen(zbuint16 port) override;
    HRESULT StopListening() override;
    HRESULT AcceptCall(INetworkCall **out) override;
    HRESULT RejectCall() override;

    // IConnectorEvents: a socket was accepted.
    HRESULT OnConnectorState(int state, int error) override;

    // IServerConnectionNotification and IConnectionEvents of the listener itself act on the
    // pending connection; the connections it watches report through their own sinks.
    HRESULT OnConnectRequest(const QUuid &call, const QUuid &client, const QUuid &session,
                             int terminalType, const QString &name) override;
    HRESULT OnOpenChannel(const QUuid &call, int channel) override;
    HRESULT OnHandshakeAdvanced() override { return S_OK; }
    HRESULT OnConnectionState(int state, int error) override;
    HRESULT OnPacket(IPacket *packet) override;

    // Drops the pending connection (closing it) and the accepted call. S_FALSE when there was
    // neither.
    HRESULT DropPendingConnection();

private:
    friend class IncomingConnectionSink;

    HRESULT OpenPendingConnection();
    HRESULT HandleConnectRequest(IncomingConnectionSink *from, const QUuid &call,
                                 const QUuid &client, const QUuid &session, int terminalType,
                                 const QString &name);
    HRESULT HandleOpenChannel(IncomingConnectionSink *from, const QUuid &call, int channel);
    HRESULT HandleConnectionState(IncomingConnectionSink *from, int state, int error);
    // With encryption required and the connection not yet encrypted: starts TLS (reply first)
    // and gives E_FAIL, or, when TLS is already under way, keeps the request for later and gives
    // S_OK. S_FALSE when the request can be handled now.
    HRESULT RequireEncryption(IncomingConnectionSink *from, zbuint16 tlsStatus, bool openChannel,
                              const ListenerWaitingRequest &request);

    // Reply packets, from the context's allocator. Identity fields come from the accepted call's
    // local endpoint, or from the context's when no call is concerned.
    HRESULT WriteConnectReply(zbuint16 status, const EndpointDescriptor &local, IPacket **out);
    HRESULT WriteChannelReply(zbuint16 status, IPacket **out);
    HRESULT SendReply(IConnection *connection, IPacket *packet);
    HRESULT SendConnectReply(IncomingConnectionSink *to, zbuint16 status);
    HRESULT SendChannelReply(IncomingConnectionSink *to, zbuint16 status);

    enum class CloseMode {
        Keep,       // handed over to a call, or left for the caller to close
        CloseNow,   // not in the middle of reporting: closed at once
        CloseLater, // reporting right now (its stream may be inside a read): closed from the event loop
    };
    // Stops watching a connection: unadvises its sink and forgets it.
    void Forget(IncomingConnectionSink *sink, CloseMode mode);
    void ForgetAll();
    bool IsWatched(IncomingConnectionSink *sink) const;
    // True for a watched connection whose request is neither answered nor waiting for the user.
    bool IsInHandshake(const IncomingConnectionSink *sink) const;
    int CountInHandshake(const std::function<bool(const IncomingConnectionSink *)> &match) const;
    // The limit of one address while this many addresses have callers in their handshake.
    int PerSourceLimit(int sources) const;
    // True when more connections are in their handshake than either limit allows.
    bool IsOverHandshakeLimit() const;
    // Closes connections in their handshake until each address, and then all of them, are within
    // the limits: those least along (see Standing). Those whose handshake moved on within the
    // grace are never closed here, so a newcomer (which has not) goes instead when all others did.
    void TrimHandshakes();
    // How far along in its handshake a connection is, when room must be made.
    struct Standing
    {
        RefPtr<IncomingConnectionSink> sink;
        // Least along first: one that never sent a byte, though it had its chance (the event
        // loop went round since it was accepted); one that sent bytes this side took in
        // without its handshake moving on (a request or a TLS record it never completes), whose
        // waiting bytes hold only part of a TLS record, or that has said nothing for the grace
        // since its last step; then one that the caller may still be answering, or whose bytes
        // this side has not looked at yet. Then the one that took fewer steps. Among those that
        // may still be answering the earlier keeps its place (first come, first served); among
        // the others the one whose last step is oldest goes first.
        std::tuple<int, int, qint64, qint64> rank;
        // Its handshake moved on within the grace, or it brings the data channel of the accepted
        // call: never closed for room.
        bool movedOn = false;
        bool closed = false;
    };
    std::vector<Standing> WeighHandshakes() const;
    // True when head starts the open-channel request of the call the user accepted, which
    // waits for its data channel: that caller is let in, not weighed against a flood.
    bool IsDataChannelOfAcceptedCall(const QByteArray &head) const;
    // Every connection watched now has had its chance to say something.
    void MarkHadTheirChance();
    // Closes the connections whose handshake time ran out, and sets the timer for the next one.
    void ExpireHandshakes();
    void ScheduleHandshakeTimer();

    NetworkContext *m_pContext = nullptr;
    RefPtr<Acceptor> m_pAcceptor;
    QNetworkProxy m_proxy;
    zbuint16 m_port = kDefaultPort;
    zbuint32 m_acceptorCookie = 0;
    RefPtr<IncomingConnectionSink> m_pPending; // the caller that waits for AcceptCall/RejectCall
    RefPtr<Call> m_pAcceptedCall;
    EndpointDescriptor m_identity;
    Dispatcher *m_pListenerMap = nullptr;
    bool m_bEncryptionRequired = false;
    std::vector<RefPtr<IncomingConnectionSink>> m_incoming; // in the order they were accepted
    int m_maxUnfinishedHandshakes = kMaxUnfinishedHandshakes;
    int m_handshakeTimeoutMs = kDefaultHandshakeTimeoutMs;
    int m_maxHandshakesPerSource = kMaxUnfinishedHandshakesPerSource;
    QTimer m_handshakeTimer; // fires at the earliest handshake deadline
    // TrimHandshakes is posted to it after each burst of accepted connections (destroyed with
    // the listener, and what was posted to it with it).
    QObject m_trimContext;
    bool m_bTrimPosted = false;
    std::function<qint64()> m_clock; // null: the steady clock
};

// The listener's sink on one accepted connection.
class Listener::IncomingConnectionSink : public RefCountObject,
                                         public IServerConnectionNotification,
                                         public IConnectionEvents
{
public:
    IncomingConnectionSink(Listener *listener, IConnection *connection);
    ~IncomingConnectionSink() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // Advises this sink on the connection for both interfaces.
    HRESULT Advise();
    // Unadvises and forgets the listener; the connection is kept until destruction.
    void Detach();

    IConnection *GetConnection() const { return m_pConnection.get(); }
    bool IsEncrypted() const { return m_bEncrypted; }
    void SetEncrypted() { m_bEncrypted = true; }
    bool IsTlsStarted() const { return m_bTlsStarted; }
    void SetTlsStarted() { m_bTlsStarted = true; }
    bool HasWaitingRequest() const { return m_bWaiting; }
    void SetWaitingRequest(const ListenerWaitingRequest &request)
    {
        m_waiting = request;
        m_bWaiting = true;
    }
    ListenerWaitingRequest TakeWaitingRequest()
    {
        m_bWaiting = false;
        return m_waiting;
    }
    // Set once the connection carried a connect or open-channel request that was answered.
    bool IsAnswered() const { return m_bAnswered; }
    void SetAnswered() { m_bAnswered = true; }
    // When the handshake time of this connection runs out.
    const QDeadlineTimer &GetDeadline() const { return m_deadline; }
    void SetDeadline(const QDeadlineTimer &deadline) { m_deadline = deadline; }
    void SetSource(const QHostAddress &address) { m_source = address; }
    const QHostAddress &GetSource() const { return m_source; }

    // The handshake took a step at the listener's time now: accepted (the first), a request
    // read, or, when advanced, a TLS flight answered or the TLS handshake done. Remembers how
    // much of the caller this side had taken in by then.
    void NoteStep(qint64 now, bool advanced);
    // Steps after acceptance; when the last one was; when the handshake last moved on (-1: never).
    int GetSteps() const { return m_steps; }
    qint64 GetLastStepMs() const { return m_lastStepMs; }
    qint64 GetAdvancedMs() const { return m_advancedMs; }
    // Bytes of the caller taken in by the last step.
    qint64 GetBytesAtStep() const { return m_bytesAtStep; }
    // Set once the event loop went round after the connection was accepted: from then on it
    // has had its chance to say something.
    bool HadItsChance() const { return m_bHadItsChance; }
    void SetHadItsChance() { m_bHadItsChance = true; }
    // What the caller has sent so far (all zero when the connection has no stream).
    HandshakeActivity GetActivity() const;

    HRESULT OnConnectRequest(const QUuid &call, const QUuid &client, const QUuid &session,
                             int terminalType, const QString &name) override;
    HRESULT OnOpenChannel(const QUuid &call, int channel) override;
    HRESULT OnHandshakeAdvanced() override;
    HRESULT OnConnectionState(int state, int error) override;
    HRESULT OnPacket(IPacket *packet) override;

private:
    Listener *m_pListener; // no reference; cleared by Detach
    RefPtr<IConnection> m_pConnection;
    zbuint32 m_notificationCookie = 0;
    zbuint32 m_eventsCookie = 0;
    bool m_bEncrypted = false;
    bool m_bTlsStarted = false;
    bool m_bAnswered = false;
    bool m_bWaiting = false;
    ListenerWaitingRequest m_waiting;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    QHostAddress m_source;
    int m_steps = -1;
    qint64 m_lastStepMs = 0;
    qint64 m_advancedMs = -1;
    qint64 m_bytesAtStep = 0;
    bool m_bHadItsChance = false;
};

} // namespace ZB
