#pragma once

// One session call: two connections (control, channel 0; data, channel 1) to a data server or to
// another client, each optionally under TLS.
//
// Outgoing: the network manager configures a call and calls Connect; the call resolves and opens
// the control connection, sends the connect request, handles the reply (password, TLS upgrade,
// refusals), opens the data connection, sends the open-channel request and becomes established.
// Incoming: the listener attaches the accepted connections, answers the requests itself and calls
// EnterEstablished.
//
// Encryption asked for is never skipped: when the call asks for TLS, the password never goes out
// on a control connection that is not encrypted, an accepting reply on a connection that is not
// encrypted ends the call with CallEncryptionUnavailable, and CallEstablishedEncrypted means that
// both connections are encrypted.
//
// Threads: the handshake, the receive handlers, Connect and Disconnect run on the thread that runs
// the sockets (the GUI thread). SendPacket may be called from any thread: the call's lock is held
// while it picks and references a connection, and Disconnect releases the connections under the
// same lock. GetState reads under the lock.
//
// Re-entry: notifications are raised synchronously, and a sink may disconnect the call or drop
// its last reference to it from inside one. Every operation that raises keeps the call alive
// until it returns, and one that runs in the moderation object keeps that object alive too:
// Disconnect ends the moderation object at once (it raises nothing more) but it is deleted only
// when the last operation running in it has returned.

#include "core/callinterfaces.h"
#include "core/connection.h"
#include "core/endpoint.h"
#include "core/eventsource.h"
#include "core/refptr.h"

#include <QNetworkProxy>
#include <QString>

#include <deque>
#include <memory>

namespace ZB {

class ICallModeration;
class IPacket;
class IPacketAllocator;
class NetworkContext;

class Call : public EventContainer,
             public INetworkCall,
             public INetworkCallInternal,
             public INetworkModeration,
             public INetworkCallDelivery,
             public INetworkCallStatistics
{
public:
    // Hidden setting holding the session password sent when a server asks for one. Never traced.
    static const QString kSessionPasswordKey;
    // Its default.
    static const QString kDefaultSessionPassword;
    static constexpr zbuint16 kDefaultPort = 443;
    // Packets kept for replay per connection while the call is not established; a peer that
    // sends more before establishment loses the excess.
    static constexpr size_t kMaxQueuedPackets = 256;

    class CallConnectionStateSink;

    // Creators name it "Call". The password is read from the settings.
    explicit Call(const QString &name);
    ~Call() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // INetworkCall
    HRESULT GetRemoteName(QString *out) override;
    HRESULT GetAddress(INetworkAddress **out) override;
    HRESULT GetState(int *state, int *error) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT Close() override;
    HRESULT GetCallId(zbuid *out) override;
    HRESULT IsRemoteType2(bool *out) override;

    // INetworkCallInternal
    HRESULT SendKeepAlive() override;

    // INetworkModeration
    HRESULT RequestPresentation(bool bRequest) override;
    HRESULT GrantPresentation(const zbuid &client, bool bGrant) override;
    HRESULT RequestControl(bool bRequest) override;
    HRESULT GrantControl(const zbuid &client, bool bGrant) override;
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) override;
    HRESULT GrantMedia(const zbuid &client, zbuint32 ulFourCC, bool bGrant) override;

    // INetworkCallDelivery
    HRESULT SendPacket(int channel, IPacket *packet) override;

    // INetworkCallStatistics
    HRESULT GetControlQueue(int *packets, int *bytes) override;
    HRESULT GetDataQueue(int *packets, int *bytes) override;

    // Configuration by the creators (no lock taken).
    // Null gives E_FAIL (and is stored); otherwise takes the context's packet allocator.
    HRESULT SetNetworkContext(NetworkContext *context);
    HRESULT SetHostName(const QString &name);
    HRESULT SetPort(zbuint16 port);
    HRESULT SetPassword(const QString &password);
    void SetEncryptionRequested(bool requested) { m_bEncryptionRequested = requested; }
    bool IsEncryptionRequested() const { return m_bEncryptionRequested; }
    void SetProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }
    QNetworkProxy GetProxy() const { return m_proxy; }
    // Copies the descriptor; a null call id is replaced by a fresh one (in the call only).
    HRESULT SetLocalEndpoint(const EndpointDescriptor &endpoint);
    HRESULT SetRemoteEndpoint(const EndpointDescriptor &endpoint);
    EndpointDescriptor *GetLocalEndpoint() { return &m_localEndpoint; }
    EndpointDescriptor *GetRemoteEndpoint() { return &m_remoteEndpoint; }
    // Attach accepted connections (the listener). SetControlConnection makes the call incoming.
    HRESULT SetControlConnection(IBaseObject *connection);
    HRESULT SetDataConnection(IBaseObject *connection);
    // Tells the call that the connection of channel already finished its TLS handshake before it
    // was attached (accepted connections). E_INVALIDARG for another channel.
    HRESULT SetChannelEncrypted(int channel);

    // Both connections are up: creates the moderation object, resumes reading and raises
    // CallEstablished or CallEstablishedEncrypted, then replays the packets queued before. A sink
    // that disconnects while the moderation object starts ends it there: S_FALSE, and the call is
    // never reported as established.
    HRESULT EnterEstablished();

    // An unchanged state gives S_FALSE without storing the error or notifying; otherwise
    // stores both and raises OnCallState. The result is the raise's.
    HRESULT SetState(int state, int error);

    // Receive handlers, reached through the connection sinks (and the fuzzer).
    HRESULT OnControlConnectionState(int state, int error);
    HRESULT OnDataConnectionState(int state, int error);
    // Either connection closing or failing ends the call alike; any other state answers
    // `otherwise` and changes nothing.
    HRESULT OnConnectionEnded(int state, int error, HRESULT otherwise);
    HRESULT OnControlPacket(IPacket *packet);
    HRESULT OnDataPacket(IPacket *packet);
    // An established control packet: rate control, participants and rights packets are consumed
    // here; S_FALSE hands the packet to the sinks.
    HRESULT DispatchControlPacket(IPacket *packet);

    // Raised on behalf of the moderation object.
    HRESULT RaiseMediaRequested(const zbuid &call, zbuint32 fourCC, bool bRequested);
    HRESULT RaiseMediaGranted(const zbuid &call, zbuint32 fourCC, bool bGranted);
    HRESULT RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                  const QString &name);
    HRESULT RaiseRateControl(zbuint32 rate);
    HRESULT RaiseParticipantLeave(const zbuid &call);

    // For the owner and tests.
    bool IsIncoming() const { return m_bIncoming; }
    bool IsOutgoing() const { return m_bOutgoing; }
    bool IsEncrypted() const { return m_bEncrypted; }
    ICallModeration *GetModeration() const { return m_pModeration.get(); }
    size_t GetQueuedControlPackets() const { return m_controlQueue.size(); }
    size_t GetQueuedDataPackets() const { return m_dataQueue.size(); }

private:
    HRESULT CreateSinks();
    HRESULT CreateModeration();
    HRESULT ReleaseModeration();
    // Runs op on the moderation object (E_UNEXPECTED without one), holding the call and the
    // object until it returns.
    template<class Op>
    HRESULT WithModeration(Op &&op);
    void DetachSinks();
    void ReleaseConnections();
    HRESULT CreateClientConnection(RefPtr<IConnection> *connection,
                                   RefPtr<INetworkStreamStatistics> *statistics);
    HRESULT AttachConnection(IBaseObject *object, bool control);

    HRESULT SendConnectRequest(bool withPassword);
    HRESULT SendOpenChannel(int channel);
    HRESULT OnConnectReply(IPacket *packet);
    HRESULT OnChannelReply(IPacket *packet);
    HRESULT ParseConnectReply(IPacket *packet);
    HRESULT OnRateControlPacket(IPacket *packet);
    HRESULT OnParticipantInfoPacket(IPacket *packet);
    HRESULT OnParticipantGonePacket(IPacket *packet);

    bool IsEstablished() const;
    // Replays what waited while the call was not established, if it still is.
    void ReplayControlQueue();
    void ReplayDataQueue();
    HRESULT RaiseCallPacket(int channel, IPacket *packet);
    HRESULT NotifyCallState(int state, int error);
    static void Enqueue(std::deque<IPacket *> &queue, IPacket *packet, const char *which);
    static void ClearQueue(std::deque<IPacket *> &queue);

    NetworkContext *m_pContext = nullptr;
    // Owned; shared only with the operations running in it (WithModeration).
    std::shared_ptr<ICallModeration> m_pModeration;
    QString m_password;
    QString m_hostName;
    zbuint16 m_port = kDefaultPort;
    bool m_bEncryptionRequested = false;
    bool m_bEncrypted = false;
    bool m_bControlEncrypted = false;
    bool m_bDataEncrypted = false;
    // The password went out on the current control connection; a TLS upgrade starts a new
    // conversation with the server, which may ask again.
    bool m_bPasswordSent = false;
    int m_state = CallIdle;
    int m_error = -2;
    bool m_bIncoming = false;
    bool m_bOutgoing = false;
    QNetworkProxy m_proxy;
    zbuid m_callId;
    EndpointDescriptor m_localEndpoint;
    EndpointDescriptor m_remoteEndpoint;
    RefPtr<IPacketAllocator> m_pAllocator;
    RefPtr<INetworkAddress> m_pAddress;
    RefPtr<IConnection> m_pControl;
    RefPtr<IConnection> m_pData;
    RefPtr<INetworkStreamStatistics> m_pControlStatistics;
    RefPtr<INetworkStreamStatistics> m_pDataStatistics;
    RefPtr<CallConnectionStateSink> m_pControlSink;
    RefPtr<CallConnectionStateSink> m_pDataSink;
    Dispatcher *m_pNetworkCallMap = nullptr;
    Dispatcher *m_pNetworkModerationMap = nullptr;
    std::deque<IPacket *> m_controlQueue; // each holds one reference
    std::deque<IPacket *> m_dataQueue;
};

// The call's IConnectionEvents sink for one of its connections. While attached it holds the
// connection and a reference on the call; Detach ends both (and so the reference cycle).
class Call::CallConnectionStateSink : public RefCountObject, public IConnectionEvents
{
public:
    // Named "Control Connections State Sink" or "Stream Connections State Sink".
    explicit CallConnectionStateSink(const QString &name);
    ~CallConnectionStateSink() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // Stores both without a reference.
    HRESULT SetOwner(bool control, Call *call);
    // Releases a connection held before; null gives E_POINTER. Holds the connection and the
    // call, and advises itself on the connection.
    HRESULT SetConnection(IConnection *connection);
    // S_FALSE when no connection is held; otherwise unadvises and releases call and connection.
    HRESULT Detach();

    HRESULT OnConnectionState(int state, int error) override;
    HRESULT OnPacket(IPacket *packet) override;

private:
    IConnection *m_pConnection = nullptr; // one reference while attached
    zbuint32 m_cookie = 0;
    bool m_bControl = false;
    Call *m_pCall = nullptr; // one reference while attached
    bool m_bCallHeld = false;
};

} // namespace ZB
