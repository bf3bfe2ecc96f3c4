#pragma once

// Connections: one TCP channel of a call (control or data), optionally under TLS. A connection
// owns the stream that frames packets over its socket, reports its state and every received
// packet to its sinks, and sends packets through the stream.
//
// ClientConnection is the calling side: its Connector resolves and connects, then the connection
// takes the socket into its stream. ServerConnection is the accepting side: created by the
// listener for a socket its Acceptor accepted; until established it handles the connect request
// (class 1) and the open-channel request (class 3) itself.
//
// Threads: sockets, initiators and stream signals live on the thread that runs the network
// objects; states, events and received packets all run there. The connection lock keeps the stream
// pointer safe against a concurrent OpenStream/CloseStream; it is taken before the stream's own
// locks and is not held while events are raised.

#include "core/connectioninitiator.h"
#include "core/eventsource.h"
#include "core/streamer.h"

#include <QNetworkProxy>
#include <QUuid>

namespace ZB {

class IPacket;
class NetworkContext;

enum EConnectionState : int {
    ConnectionIdle = 0,
    ConnectionResolving = 1,
    ConnectionResolved = 2,
    ConnectionConnecting = 3, // client: TCP connect under way; server: socket attached
    ConnectionConnected = 4,  // client: connected and the stream is open
    ConnectionEncrypted = 5,
    ConnectionHandshake = 6,   // server: a connect or open-channel request is being handled
    ConnectionEstablished = 7, // server: the listener accepted the request
    ConnectionDisconnected = 8,
    ConnectionFailed = 9, // the connector failed, or the stream failed (malformed data, unknown state)
    ConnectionEncryptionFailed = 12,
    ConnectionCertificateRefused = 13, // the peer's certificate did not verify
};

class IConnection : public virtual IBaseObject
{
public:
    // The resolver with a reference; E_FAIL and null when none (always on a server connection).
    virtual HRESULT GetAddress(INetworkAddress **out) = 0;
    // No lock. S_OK.
    virtual HRESULT GetState(int *state, int *error) = 0;
    virtual HRESULT Open(bool control) = 0;
    // Closes the stream (and the client's connector). The state does not change, nothing is
    // raised. S_FALSE when there was nothing to close.
    virtual HRESULT Close() = 0;
    // No connection lock. E_UNEXPECTED without a stream.
    virtual HRESULT EnableReading(bool enable) = 0;
    // E_UNEXPECTED without a stream.
    virtual HRESULT SendPacket(IPacket *packet) = 0;
    // The outcome arrives as ConnectionEncrypted or ConnectionEncryptionFailed. E_UNEXPECTED
    // without a stream.
    virtual HRESULT StartEncryption(int version) = 0;

protected:
    ~IConnection() = default;
};

// Sink of a connection (the call, the listener). Results are ignored.
class IConnectionEvents : public virtual IBaseObject
{
public:
    virtual HRESULT OnConnectionState(int state, int error) = 0;
    // The sink takes a reference if it keeps the packet.
    virtual HRESULT OnPacket(IPacket *packet) = 0;

protected:
    ~IConnectionEvents() = default;
};

// Requests that open a conversation on a server connection, for the listener. A negative result
// refuses the request and the connection stays in ConnectionHandshake.
class IServerConnectionNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnConnectRequest(const QUuid &call, const QUuid &client, const QUuid &session,
                                     int terminalType, const QString &name) = 0;
    virtual HRESULT OnOpenChannel(const QUuid &call, int channel) = 0;
    // The TLS handshake of the connection moved on: this side answered a flight of the caller's.
    // Raised from inside the socket's signal: a sink takes note and closes nothing.
    virtual HRESULT OnHandshakeAdvanced() = 0;

protected:
    ~IServerConnectionNotification() = default;
};

class BaseConnection : public EventContainer,
                       public IConnection,
                       public INetworkStreamNotification,
                       public INetworkStreamStatistics
{
public:
    explicit BaseConnection(const QString &debugName);
    // Closes, removes both event sources, releases the connector and the resolver.
    ~BaseConnection() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // Kept for the initiator, which hands it to the stream. S_FALSE when unchanged.
    HRESULT SetNetworkContext(NetworkContext *context);

    // IConnection
    HRESULT GetAddress(INetworkAddress **out) override;
    HRESULT GetState(int *state, int *error) override;
    // Base: records the control flag; S_FALSE when unchanged.
    HRESULT Open(bool control) override;
    HRESULT Close() override;
    HRESULT EnableReading(bool enable) override;
    HRESULT SendPacket(IPacket *packet) override;
    HRESULT StartEncryption(int version) override;

    // INetworkStreamNotification
    HRESULT OnStreamState(int state) override;
    HRESULT OnPacket(IPacket *packet) override;

    // INetworkStreamStatistics: the out-value is 0 unless the stream answers. E_UNEXPECTED
    // without a stream.
    HRESULT GetQueuedPackets(int *out) override;
    HRESULT GetQueuedBytes(int *out) override;
    HRESULT GetWriteRate(int *out) override;
    HRESULT GetReadRate(int *out) override;
    HRESULT GetHandshakeActivity(HandshakeActivity *out) override;

protected:
    // S_FALSE (nothing stored, nothing raised) when the state is unchanged.
    HRESULT SetState(int state, int error);
    HRESULT OpenStream();
    HRESULT CloseStream();
    HRESULT RaisePacket(IPacket *packet);

    NetworkContext *m_pContext = nullptr;
    SimpleLock m_connectionLock; // guards the stream, its statistics and the connector
    INetworkStream *m_pStream = nullptr;                  // one reference
    INetworkStreamStatistics *m_pStreamStatistics = nullptr; // one reference
    IConnector *m_pConnector = nullptr;                   // one reference
    INetworkAddress *m_pAddress = nullptr;                // one reference (client only)
    zbuint32 m_streamCookie = 0;
    int m_state = ConnectionIdle;
    int m_error = -2;
    bool m_control = false;
    Dispatcher *m_pConnectionMap = nullptr;
    Dispatcher *m_pServerConnectionMap = nullptr;
};

class ClientConnection : public BaseConnection, public IConnectorEvents
{
public:
    explicit ClientConnection(const QString &debugName);
    ~ClientConnection() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // S_FALSE when unchanged or null; keeps a reference on the resolver.
    HRESULT SetAddress(INetworkAddress *address);
    // S_FALSE when unchanged.
    HRESULT SetPort(zbuint16 port);
    // Assigned by the call before Open; copied into the connector.
    void SetProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }

    HRESULT Open(bool control) override;
    HRESULT Close() override;

    // IConnectorEvents
    HRESULT OnConnectorState(int state, int error) override;

private:
    HRESULT StartConnector();
    HRESULT ReleaseConnector();

    zbuint16 m_port = 0;
    zbuint32 m_connectorCookie = 0;
    QNetworkProxy m_proxy;
};

class ServerConnection : public BaseConnection
{
public:
    // The largest user name a connect request may carry, in UTF-8 bytes.
    static constexpr int kMaxNameLength = 984;

    explicit ServerConnection(const QString &debugName);
    ~ServerConnection() override;

    // The listener's acceptor, which holds the accepted socket. Null gives E_POINTER; otherwise
    // enters ConnectionConnecting.
    HRESULT SetConnector(IConnector *connector);

    HRESULT Open(bool control) override;
    HRESULT OnPacket(IPacket *packet) override;

private:
    HRESULT HandleConnectRequest(IPacket *packet);
    HRESULT HandleOpenChannel(IPacket *packet);
};

} // namespace ZB
