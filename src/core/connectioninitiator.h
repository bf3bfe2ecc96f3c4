#pragma once

// Connection initiators: they produce a connected TCP socket and hand it to a new stream.
// Connector is the outgoing side of a client connection (resolve, connect through the proxy, tune
// the socket); Acceptor is the listener's incoming side (listen, wrap each accepted descriptor in
// a QSslSocket).
//
// Threads: used on the thread that runs the network objects. Socket and server signals reach the
// slots queued, from the event loop, never inside the socket's own emission; a slot may lead the
// owner to release the initiator. No lock of their own.

#include "core/eventsource.h"
#include "core/networkaddress.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QObject>
#include <QSslSocket>
#include <QSocketNotifier>
#include <QTcpServer>

#include <deque>

namespace ZB {

class INetworkStream;
class NetworkContext;

enum EConnectorState : int {
    ConnectorIdle = 0,         // no socket; initial, and again after Close
    ConnectorOpening = 1,      // connector: registered on its resolver and asked it to resolve
    ConnectorResolving = 2,    // connector: the resolver is resolving
    ConnectorResolved = 3,     // connector: the host info arrived
    ConnectorListening = 4,    // acceptor: listening, no accepted socket waiting
    ConnectorConnecting = 5,   // connector: the socket is connecting
    ConnectorConnected = 6,    // a connected socket waits for CreateStream
    ConnectorDisconnected = 7, // connector: its socket disconnected before the hand-over
    ConnectorFailed = 9,       // resolution, socket creation, connect, socket error, failed accept
};

class IConnector : public virtual IBaseObject
{
public:
    // No lock. S_OK.
    virtual HRESULT GetState(int *state, int *error) = 0;
    // Starts resolving and connecting (connector) or listening (acceptor).
    virtual HRESULT Open() = 0;
    // Drops the socket (and the resolver or the server) and returns to ConnectorIdle.
    virtual HRESULT Close() = 0;
    // Close.
    virtual HRESULT Abort() = 0;
    // In ConnectorConnected only (else E_UNEXPECTED): a new stream that owns the socket; the
    // caller owns the reference handed out.
    virtual HRESULT CreateStream(INetworkStream **out, bool control) = 0;

protected:
    ~IConnector() = default;
};

// Sink of an initiator, implemented by the client connection and the listener. Results ignored.
class IConnectorEvents : public virtual IBaseObject
{
public:
    virtual HRESULT OnConnectorState(int state, int error) = 0;

protected:
    ~IConnectorEvents() = default;
};

class ConnectionInitiator : public QObject, public EventContainer, public IConnector
{
    Q_OBJECT

public:
    explicit ConnectionInitiator(const QString &debugName);
    ~ConnectionInitiator() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // S_FALSE when null or unchanged.
    HRESULT SetNetworkContext(NetworkContext *context);

    HRESULT GetState(int *state, int *error) override;
    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT Abort() override;
    HRESULT CreateStream(INetworkStream **out, bool control) override;

protected:
    // S_FALSE when the state is unchanged (the error is not updated either); otherwise stores
    // both and raises OnConnectorState. S_OK whatever the raise returned.
    HRESULT SetState(int state, int error);
    // Streams created for sockets that this initiator accepted run the accepting side of TLS.
    virtual bool IsAcceptingSide() const { return false; }
    // Deletes the socket without closing it first, and forgets it.
    void DeleteSocket();

    NetworkContext *m_pContext = nullptr;
    int m_state = ConnectorIdle;
    int m_error = -2;
    QSslSocket *m_pSocket = nullptr; // owned until CreateStream hands it over
    Dispatcher *m_pNetworkInitiatorMap = nullptr;
    bool m_destroying = false;
};

class Connector : public ConnectionInitiator, public INetworkAddressNotification
{
    Q_OBJECT

public:
    // SO_SNDBUF and SO_RCVBUF of every connected session socket: 5 and 20 segments of 1460 bytes.
    // Linux doubles both for its bookkeeping, so getsockopt reads 14600 and 58400.
    static constexpr int kSendBufferSize = 5 * 1460;
    static constexpr int kReceiveBufferSize = 20 * 1460;

    explicit Connector(const QString &debugName);
    ~Connector() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // S_FALSE when unchanged; null gives E_POINTER. Copies the resolver's host name.
    HRESULT SetAddress(INetworkAddress *address);
    // S_FALSE when unchanged.
    HRESULT SetPort(zbuint16 port);
    // Applied to each socket before it connects; its user name and password are the only proxy
    // credentials ever used (no authentication request is answered). Through an HTTP proxy the
    // connector asks for the tunnel itself (CONNECT, with the credentials when there are any)
    // and hands on the socket once the proxy answered 200; any other answer, a proxy that
    // cannot be reached or closes the connection first, fails the connector after noting the
    // proxy's refusal in words for the user (NoteProxyRefusal), as a SOCKS5 proxy's refusal is.
    void SetProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }
    QNetworkProxy GetProxy() const { return m_proxy; }

    HRESULT Open() override;
    HRESULT Close() override;

    // INetworkAddressNotification
    HRESULT OnAddressState(int state, int error) override;
    HRESULT OnAddressResolved(const QHostInfo &hostInfo) override;
    HRESULT OnAddressError(int error) override;

private Q_SLOTS:
    void SlotSocketConnected();
    void SlotSocketDisconnected();
    void SlotSocketError(QAbstractSocket::SocketError eSocketError);
    void SlotSocketProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *authenticator);
    void SlotTunnelReadyRead();

private:
    enum class Tunnel { None, AwaitingReply, Open };
    // The longest answer to CONNECT read before the proxy's answer is given up as unusable.
    static constexpr qsizetype kMaxTunnelReplyBytes = 16 * 1024;

    void ReleaseAddress();
    bool ThroughHttpProxy() const;
    void WriteTunnelRequest();
    // The socket is ready for the stream: tuned, and the connector connected.
    void HandOver();
    // Notes why the proxy turned the connection away and fails the connector with `error`.
    void FailAtProxy(const QString &text, bool wantsLogin, QAbstractSocket::SocketError error);
    QString ProxyName() const;
    QString TargetName() const;

    INetworkAddress *m_pAddress = nullptr; // one reference
    zbuint32 m_addressCookie = 0;
    QString m_hostName;
    zbuint16 m_port = 0;
    QString m_connectName;
    QNetworkProxy m_proxy;
    Tunnel m_tunnel = Tunnel::None;
    // The socket to the proxy came up (whatever the proxy then said).
    bool m_proxyReached = false;
    bool m_proxyLoginSent = false;
};

// The acceptor's server. Each accepted descriptor becomes exactly one QSslSocket, built here, so
// no second socket object ever watches the descriptor; sockets not yet taken belong to the server.
// It takes connections from the system's queue itself, a bounded number each time the event loop
// comes round: QTcpServer's own loop takes them until the queue is empty, which under a flood
// faster than this side can take them never happens, and the event loop would hang in it.
class AcceptorServer : public QTcpServer
{
    Q_OBJECT

public:
    // Accepted connections that may wait to be taken. One more closes the oldest waiting
    // connection of the address that has most of them waiting, so a burst from one address does
    // not turn away the callers of another.
    static constexpr size_t kMaxWaiting = 64;
    // Connections taken from the system's queue each time the event loop comes round, and
    // those closed at once because their caller already hung up. No more than the listener has
    // room for in the handshake: a larger batch would be trimmed by the order its connections
    // came in (none has said anything yet), not by what each caller then does.
    static constexpr int kMaxAcceptsPerPass = 16;
    static constexpr int kMaxGonePerPass = 16 * kMaxAcceptsPerPass;

    explicit AcceptorServer(QObject *parent);
    ~AcceptorServer() override;

    // Listens, with this server taking the connections (not QTcpServer's own loop).
    bool Listen(const QHostAddress &address, quint16 port);

    // True when an accepted connection waits (its socket may be null when wrapping it failed).
    bool HasAccepted() const { return !m_accepted.empty(); }
    // The oldest accepted connection; the caller owns the socket (null when wrapping failed).
    QSslSocket *TakeAccepted();

signals:
    // A connection was taken from the system's queue (one signal each).
    void Accepted();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Waiting
    {
        QSslSocket *socket; // null when wrapping the descriptor failed
        QHostAddress source;
    };
    void AcceptSome();
    // True when the caller of a connection just taken from the queue has hung up already.
    static bool IsClosedByPeer(int descriptor);
    void DropOneOfBusiestSource();

    // How long accepting rests when the process is out of descriptors.
    static constexpr int kAcceptRetryMs = 100;

    std::deque<Waiting> m_accepted;
    QSocketNotifier *m_pNotifier = nullptr;
};

class Acceptor : public ConnectionInitiator
{
    Q_OBJECT

public:
    // Connections the system completes and queues for the acceptor before it takes them (capped
    // by the system's somaxconn). Qt's default of 50 overflows under a burst of connections, and
    // a caller whose connection does not fit waits a second or more for the system to retry;
    // the listener sheds surplus callers itself once it has taken them.
    static constexpr int kListenBacklog = 1024;

    explicit Acceptor(const QString &debugName);
    ~Acceptor() override;

    // S_FALSE when unchanged.
    HRESULT SetPort(zbuint16 port);
    // The port the server listens on (the one asked for, or the system's choice for port 0).
    zbuint16 GetListeningPort() const;
    // Of the accepted socket that waits for CreateStream: the caller's address (null when none).
    QHostAddress GetPeerAddress() const;

    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT CreateStream(INetworkStream **out, bool control) override;

protected:
    bool IsAcceptingSide() const override { return true; }

private Q_SLOTS:
    void SlotNewConnection();

private:
    AcceptorServer *m_pServer = nullptr; // child of the acceptor
    zbuint16 m_port = 0;
};

} // namespace ZB
