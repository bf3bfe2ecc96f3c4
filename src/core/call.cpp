/*
 * Runs one call over two connections: a connect request and its reply pass over the control
 * connection, then a channel request and its reply over the data connection, and only then is the
 * call established. Connection states and packets come in through two sink objects, which pass
 * them to the call marked as control or data. The call's state decides what a packet means: a
 * handshake reply, something to queue, or traffic for the moderation object and the event sinks.
 * The network context has to be set before anything is sent, since it supplies the packet
 * allocator, and the local endpoint supplies the id stamped into outgoing packets.
 */
#include "core/call.h"

#include "core/callmoderation.h"
#include "core/connection.h"
#include "core/netcontext.h"
#include "core/networkaddress.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "core/repeatwarning.h"
#include "core/connectiontls.h"
#include "core/trace.h"
#include "foundation/settings.h"

#include <QLoggingCategory>

#include <new>

// Handshake failures and dropped outside input; never packet contents or the password.
Q_LOGGING_CATEGORY(lcZbCall, "telarix.core.call", QtWarningMsg)

namespace ZB {

namespace {

// Connect reply statuses.
enum EConnectStatus : int {
    // OnConnectReply turns these into call states. The value 6 has no entry, so a reply carrying
    // it takes the default branch and fails the call.
    ConnectAccepted = 0,
    ConnectRejected = 1,
    ConnectSessionFull = 2,
    ConnectSessionLocked = 3,
    ConnectPasswordRequired = 4,
    ConnectWrongPassword = 5,
    ConnectInvalidSession = 7,
    ConnectServerFull = 8,
    ConnectProviderUnreachable = 9,
    ConnectProviderUnreachable2 = 10,
    ConnectEncryptionRequired = 11,
};

// Channel reply statuses.
enum EChannelStatus : int {
    // Any value other than these two fails the call in OnChannelReply.
    ChannelOpen = 0,
    ChannelEncryptionRequired = 2,
};

// The connect reply has a lower bound and may be longer, while the channel reply must match its
// length exactly. Both checks run before the 16-bit status at offset 22 is read; it fills bytes 22
// and 23, so 24 bytes are just enough.
constexpr int kConnectReplyMinLength = 60;
constexpr int kChannelReplyLength = 24;

// The payload a writer fills through the packet's payload buffer, then sends through the call.
template<class F>
HRESULT AllocateAndWrite(IPacketAllocator *allocator, const F &fields, RefPtr<IPacket> *out)
{
    // The caller's pointer is assigned only once the packet is completely written, so a failure on
    // the way leaves it as it was. A missing allocator means that no network context has supplied
    // one.
    if (!allocator)
        return E_UNEXPECTED;
    RefPtr<IPacket> packet;
    HRESULT hr = allocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    // An allocator that reports success but yields no packet is treated as an error, because
    // WritePacket is handed the bare pointer.
    if (!packet)
        return E_UNEXPECTED;
    hr = WritePacket(packet.get(), fields);
    if (FAILED(hr))
        return hr;
    *out = std::move(packet);
    return S_OK;
}

} // namespace

const QString Call::kSessionPasswordKey = QStringLiteral("custom_sessionPassword");
const QString Call::kDefaultSessionPassword = QStringLiteral("pinewolf");

// ---------------------------------------------------------------------------------------------
// Connection sinks

Call::CallConnectionStateSink::CallConnectionStateSink(const QString &name) : RefCountObject(name) {}

Call::CallConnectionStateSink::~CallConnectionStateSink()
{
    Detach();
}

HRESULT Call::CallConnectionStateSink::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IConnectionEvents)
        return AnswerInterface(static_cast<IConnectionEvents *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

// Keeps a plain pointer without a reference. The reference on the call is taken by SetConnection
// and lasts only while a connection is attached, so an idle sink does not keep its own call alive.
HRESULT Call::CallConnectionStateSink::SetOwner(bool control, Call *call)
{
    m_bControl = control;
    m_pCall = call;
    return S_OK;
}

// The old connection is let go first, so passing null amounts to a detach that answers E_POINTER.
// While attached, the sink holds the call and the call holds the sink; this cycle keeps the call
// alive as long as a connection can report to it, and Detach has to break it.
HRESULT Call::CallConnectionStateSink::SetConnection(IConnection *connection)
{
    Detach();
    if (!connection)
        return E_POINTER;
    m_pConnection = connection;
    m_pConnection->AddRef();
    if (m_pCall) {
        m_pCall->AddRef();
        // Remembers that a reference was really taken, so that Detach gives back exactly that one
        // and none when there was no owner.
        m_bCallHeld = true;
    }
    return AdviseSink(connection, static_cast<IConnectionEvents *>(this), IID_IConnectionEvents,
                      &m_cookie);
}

// May be called repeatedly: without a connection it returns S_FALSE and changes nothing.
HRESULT Call::CallConnectionStateSink::Detach()
{
    if (!m_pConnection)
        return S_FALSE;
    // Dropping the call may destroy it, and with it the call's reference on this sink.
    RefPtr<CallConnectionStateSink> self(this);
    // The member is emptied before any outside call, so a nested Detach, for instance from the
    // call being torn down, finds nothing left to release. The subscription ends before the
    // references go.
    IConnection *connection = std::exchange(m_pConnection, nullptr);
    UnadviseSink(connection, IID_IConnectionEvents, &m_cookie);
    if (std::exchange(m_bCallHeld, false) && m_pCall)
        m_pCall->Release();
    connection->Release();
    return S_OK;
}

HRESULT Call::CallConnectionStateSink::OnConnectionState(int state, int error)
{
    if (!m_pCall)
        return E_UNEXPECTED;
    // The handler may disconnect, which detaches this sink and drops its reference on the call.
    // The local reference keeps the call valid until the handler has returned.
    RefPtr<Call> call(m_pCall);
    return m_bControl ? call->OnControlConnectionState(state, error)
                      : call->OnDataConnectionState(state, error);
}

HRESULT Call::CallConnectionStateSink::OnPacket(IPacket *packet)
{
    if (!m_pCall)
        return E_UNEXPECTED;
    // Held for the same reason as in OnConnectionState: a packet may lead an event sink to hang up
    // while the call is still working on it.
    RefPtr<Call> call(m_pCall);
    return m_bControl ? call->OnControlPacket(packet) : call->OnDataPacket(packet);
}

// ---------------------------------------------------------------------------------------------
// Construction

Call::Call(const QString &name)
    : EventContainer(name),
      m_password(SettingsGetText(kSessionPasswordKey, kDefaultSessionPassword, false)),
      m_localEndpoint(QStringLiteral("EndpointDescriptor")),
      m_remoteEndpoint(QStringLiteral("EndpointDescriptor"))
{
    AddEventSource(IID_INetworkCallNotification, &m_pNetworkCallMap,
                   QStringLiteral("Call.m_pNetworkCallMap"));
    AddEventSource(IID_INetworkModerationNotification, &m_pNetworkModerationMap,
                   QStringLiteral("Call.m_pNetworkModerationMap"));
    // The result is not looked at here. A sink that could not be created shows up later, when
    // Connect or AttachConnection answers E_OUTOFMEMORY.
    CreateSinks();
}

// The connection sinks are counted objects that others may still hold, so each is detached and
// then loses its pointer to the call; an event arriving later gets E_UNEXPECTED instead of
// reaching a destroyed object.
Call::~Call()
{
    RemoveEventSource(IID_INetworkCallNotification, &m_pNetworkCallMap);
    RemoveEventSource(IID_INetworkModerationNotification, &m_pNetworkModerationMap);
    ReleaseModeration();
    for (RefPtr<CallConnectionStateSink> *sink : {&m_pControlSink, &m_pDataSink}) {
        if (*sink) {
            (*sink)->Detach();
            (*sink)->SetOwner(sink == &m_pControlSink, nullptr);
        }
    }
    // The queues hold bare pointers that each own a reference, so destroying the containers alone
    // would leak the packets.
    ClearQueue(m_controlQueue);
    ClearQueue(m_dataQueue);
}

// Failing to create one sink does not stop the attempt at the other; the result is E_OUTOFMEMORY
// if either is missing.
HRESULT Call::CreateSinks()
{
    HRESULT hr = S_OK;
    auto *control = new (std::nothrow)
        CallConnectionStateSink(QStringLiteral("Control Connections State Sink"));
    if (control) {
        m_pControlSink.reset(control);
        control->SetOwner(true, this);
    } else {
        hr = E_OUTOFMEMORY;
    }
    auto *data = new (std::nothrow)
        CallConnectionStateSink(QStringLiteral("Stream Connections State Sink"));
    if (data) {
        m_pDataSink.reset(data);
        data->SetOwner(false, this);
    } else {
        hr = E_OUTOFMEMORY;
    }
    return hr;
}

// The casts matter: each interface is a separate base with its own address inside the object, so
// the pointer handed out must be the one for the interface asked for. Identifiers not listed go to
// the base class.
HRESULT Call::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkCall)
        return AnswerInterface(static_cast<INetworkCall *>(this), out);
    if (iid == IID_INetworkCallInternal)
        return AnswerInterface(static_cast<INetworkCallInternal *>(this), out);
    if (iid == IID_INetworkModeration)
        return AnswerInterface(static_cast<INetworkModeration *>(this), out);
    if (iid == IID_INetworkCallDelivery)
        return AnswerInterface(static_cast<INetworkCallDelivery *>(this), out);
    if (iid == IID_INetworkCallStatistics)
        return AnswerInterface(static_cast<INetworkCallStatistics *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// Configuration

HRESULT Call::SetNetworkContext(NetworkContext *context)
{
    // The pointer is stored before the null test, so null clears the context and still returns
    // E_FAIL. With a valid context the old allocator is released before the new one is fetched.
    m_pContext = context;
    if (!context)
        return E_FAIL;
    m_pAllocator.reset();
    return context->GetPacketAllocator(m_pAllocator.put());
}

// Takes effect at the next Connect that really starts, which copies the name into the address
// object. An unchanged name returns S_FALSE, which still counts as success.
HRESULT Call::SetHostName(const QString &name)
{
    if (name == m_hostName)
        return S_FALSE;
    m_hostName = name;
    return S_OK;
}

// Read when Connect creates the two client connections, so a later change does not touch
// connections that already exist.
HRESULT Call::SetPort(zbuint16 port)
{
    if (port == m_port)
        return S_FALSE;
    m_port = port;
    return S_OK;
}

// The password is read when the request carrying it is written, not at Connect. A change made
// during the handshake therefore still counts, provided the password has not yet been sent on this
// connection.
HRESULT Call::SetPassword(const QString &password)
{
    if (password == m_password)
        return S_FALSE;
    m_password = password;
    return S_OK;
}

HRESULT Call::SetLocalEndpoint(const EndpointDescriptor &endpoint)
{
    m_localEndpoint.Assign(endpoint);
    zbuid id;
    m_localEndpoint.GetCallId(&id);
    // An endpoint without an id gets a fresh one, which is written back so that GetCallId and the
    // id stamped by SendPacket agree. An id that came with the endpoint is kept.
    if (id.isNull()) {
        id = QUuid::createUuid();
        m_localEndpoint.SetCallId(id);
    }
    m_callId = id;
    return S_OK;
}

HRESULT Call::SetRemoteEndpoint(const EndpointDescriptor &endpoint)
{
    m_remoteEndpoint.Assign(endpoint);
    return S_OK;
}

// Replaces one of the two connections; the references below pick the control or the data set of
// members. The sink lets go of the old connection before the pointer is dropped. A null object
// leaves the slot empty and returns E_POINTER.
HRESULT Call::AttachConnection(IBaseObject *object, bool control)
{
    RefPtr<IConnection> &connection = control ? m_pControl : m_pData;
    RefPtr<INetworkStreamStatistics> &statistics = control ? m_pControlStatistics : m_pDataStatistics;
    RefPtr<CallConnectionStateSink> &sink = control ? m_pControlSink : m_pDataSink;
    if (sink)
        sink->Detach();
    {
        // Only the pointer change is done under the lock, matching SendPacket, which copies the
        // pointer under the same lock.
        CAutoLock lock(this);
        connection.reset();
    }
    statistics.reset();
    if (!object)
        return E_POINTER;
    RefPtr<IConnection> newConnection;
    HRESULT hr = QueryInterfaceTo(object, IID_IConnection, newConnection);
    if (FAILED(hr))
        return hr;
    // The statistics interface is required: an object without it is refused before its connection
    // becomes visible to senders.
    hr = QueryInterfaceTo(object, IID_INetworkStreamStatistics, statistics);
    if (FAILED(hr))
        return hr;
    {
        CAutoLock lock(this);
        connection = newConnection;
    }
    if (!sink)
        return E_OUTOFMEMORY;
    return sink->SetConnection(newConnection.get());
}

HRESULT Call::SetControlConnection(IBaseObject *connection)
{
    const HRESULT hr = AttachConnection(connection, true);
    // From here on the call is the answering side: it sends neither connect nor channel requests
    // when its connections report that they are up. Attaching a data connection does not change
    // this flag.
    if (SUCCEEDED(hr))
        m_bIncoming = true;
    return hr;
}

HRESULT Call::SetDataConnection(IBaseObject *connection)
{
    return AttachConnection(connection, false);
}

// For a connection whose TLS was finished before it was attached, so that no ConnectionEncrypted
// event reaches the call. EnterEstablished reads both flags to decide whether the call counts as
// encrypted.
HRESULT Call::SetChannelEncrypted(int channel)
{
    if (channel == ChannelControl)
        m_bControlEncrypted = true;
    else if (channel == ChannelData)
        m_bDataEncrypted = true;
    else
        return E_INVALIDARG;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// INetworkCall

HRESULT Call::GetRemoteName(QString *out)
{
    if (!out)
        return E_POINTER;
    // The name given by the remote endpoint wins, then the host name of the address. With neither,
    // for example on an unnamed incoming call, the answer is an empty string and S_OK.
    QString name;
    m_remoteEndpoint.GetUserName(&name);
    if (!name.isEmpty()) {
        *out = name;
        return S_OK;
    }
    if (m_pAddress)
        return m_pAddress->GetHostName(out);
    out->clear();
    return S_OK;
}

HRESULT Call::GetAddress(INetworkAddress **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The address exists from Connect until Disconnect; outside that span the result is E_FAIL.
    if (!m_pAddress)
        return E_FAIL;
    m_pAddress.copyTo(out);
    return S_OK;
}

HRESULT Call::GetState(int *state, int *error)
{
    if (!state || !error)
        return E_POINTER;
    // SetState writes the pair under the same lock, so a reader does not get the state of one
    // change with the error of another.
    CAutoLock lock(this);
    *state = m_state;
    *error = m_error;
    return S_OK;
}

// Builds a configured but unopened connection. The caller's connection pointer is filled last and
// under the lock, after both interfaces were found, so a failure leaves it untouched.
HRESULT Call::CreateClientConnection(RefPtr<IConnection> *connection,
                                     RefPtr<INetworkStreamStatistics> *statistics)
{
    auto *raw = new (std::nothrow) ClientConnection(QStringLiteral("ClientConnection"));
    if (!raw)
        return E_OUTOFMEMORY;
    RefPtr<ClientConnection> client(raw);
    client->SetNetworkContext(m_pContext);
    client->SetAddress(m_pAddress.get());
    client->SetPort(m_port);
    client->SetProxy(m_proxy);
    RefPtr<IConnection> view;
    HRESULT hr = QueryInterfaceTo(static_cast<IConnection *>(client.get()), IID_IConnection, view);
    if (FAILED(hr))
        return hr;
    hr = QueryInterfaceTo(static_cast<IConnection *>(client.get()), IID_INetworkStreamStatistics,
                          *statistics);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(this);
    *connection = std::move(view);
    return S_OK;
}

HRESULT Call::Connect()
{
    // Only an idle call connects. In any other state, including after a Disconnect, this returns
    // S_OK without doing anything.
    if (m_state != CallIdle)
        return S_OK;
    // Opening the control connection may report states at once (a literal address needs no
    // lookup), and a sink may let go of the call there.
    RefPtr<Call> self(this);
    ZBTrace(kTraceLevel, QStringLiteral("Connect (%1:%2 ssl:%3)")
                             .arg(m_hostName)
                             .arg(m_port)
                             .arg(m_bEncryptionRequested ? 1 : 0));
    if (!m_pAddress) {
        auto *address = new (std::nothrow) NetworkAddress(QStringLiteral("NetworkAddress"));
        if (!address)
            return E_OUTOFMEMORY;
        m_pAddress.reset(address);
    }
    m_pAddress->SetHostName(m_hostName);
    // Either side may ask for TLS once connected, and the listener's time limit for the
    // handshake runs from then on.
    PrepareConnectionTls(false);

    // The sinks are detached before the old connections are released, so nothing those connections
    // report while going away can change the state of the new attempt.
    DetachSinks();
    ReleaseConnections();
    m_pControlStatistics.reset();
    m_pDataStatistics.reset();
    m_bEncrypted = m_bControlEncrypted = m_bDataEncrypted = false;
    m_bPasswordSent = false;

    HRESULT hr = CreateClientConnection(&m_pControl, &m_pControlStatistics);
    if (FAILED(hr))
        return hr;
    // The data connection is only prepared here, with its sink already attached. It is opened in
    // OnConnectReply once the server has accepted the control side.
    hr = CreateClientConnection(&m_pData, &m_pDataStatistics);
    if (FAILED(hr))
        return hr;
    if (!m_pControlSink || !m_pDataSink)
        return E_OUTOFMEMORY;
    hr = m_pControlSink->SetConnection(m_pControl.get());
    if (FAILED(hr))
        return hr;
    hr = m_pDataSink->SetConnection(m_pData.get());
    if (FAILED(hr))
        return hr;
    // Set before Open, because Open may already report states. CreateModeration reads the flag
    // later to choose the role of this side.
    m_bOutgoing = true;
    return m_pControl->Open(true);
}

void Call::DetachSinks()
{
    if (m_pControlSink)
        m_pControlSink->Detach();
    if (m_pDataSink)
        m_pDataSink->Detach();
}

// The pointers are moved out under the lock, but the local references end after the inner block.
// The last release of a connection therefore does not run under the lock taken here.
void Call::ReleaseConnections()
{
    RefPtr<IConnection> control;
    RefPtr<IConnection> data;
    {
        CAutoLock lock(this);
        control = std::move(m_pControl);
        data = std::move(m_pData);
    }
}

HRESULT Call::Disconnect()
{
    RefPtr<Call> self(this);
    // Declared after the self reference so that it is unlocked first: detaching the sinks may
    // leave that reference as the last one, and the lock belongs to the object it would destroy.
    // The lock has to be recursive, since SetState and ReleaseConnections take it again.
    CAutoLock lock(this);
    ZBTrace(kTraceLevel, QStringLiteral("Disconnect (state:%1)").arg(m_state));
    // The state is set before the connections are closed. If closing reports
    // ConnectionDisconnected, SetState sees no change, so the event sinks hear of the hang-up once
    // and the error stays the one set here.
    SetState(CallDisconnected, -2);
    if (m_pControl)
        m_pControl->Close();
    if (m_pData)
        m_pData->Close();
    // The sinks go after Close and before the connections are released, while each still has a
    // live connection to unsubscribe from.
    DetachSinks();
    ReleaseConnections();
    m_pAddress.reset();
    ReleaseModeration();
    m_bOutgoing = false;
    m_bEncrypted = m_bControlEncrypted = m_bDataEncrypted = false;
    return S_OK;
}

HRESULT Call::Close()
{
    return Disconnect();
}

HRESULT Call::GetCallId(zbuid *out)
{
    if (!out)
        return E_POINTER;
    return m_localEndpoint.GetCallId(out);
}

HRESULT Call::IsRemoteType2(bool *out)
{
    if (!out)
        return E_POINTER;
    // Stays 0 if the endpoint gives no type, so the answer is then false. The remote type is
    // filled in by the connect reply or by SetRemoteEndpoint.
    int type = 0;
    m_remoteEndpoint.GetTerminalType(&type);
    *out = type == 2;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// State

HRESULT Call::SetState(int state, int error)
{
    {
        CAutoLock lock(this);
        // Only the state is compared. Reporting the same state again with another error returns
        // S_FALSE, raises nothing and keeps the first error: a call failed with error 5 that fails
        // again with error 7 still reports 5.
        if (state == m_state)
            return S_FALSE;
        m_state = state;
        m_error = error;
    }
    ZBTrace(kTraceLevel, QStringLiteral("State %1 (error:%2)").arg(state).arg(error));
    // Raised after the block above has given up its lock, so a sink called from here may query or
    // disconnect the call. The caller must expect the state to have moved on when this returns.
    return NotifyCallState(state, error);
}

HRESULT Call::NotifyCallState(int state, int error)
{
    return Raise<INetworkCallNotification>(
        m_pNetworkCallMap, IID_INetworkCallNotification,
        [state, error](INetworkCallNotification *sink) { return sink->OnCallState(state, error); });
}

bool Call::IsEstablished() const
{
    return m_state == CallEstablished || m_state == CallEstablishedEncrypted;
}

// Drives the first half of the handshake. The calling side sends a connect request without the
// password as soon as the connection is up, and once more after TLS has started; the answering
// side only follows the states.
HRESULT Call::OnControlConnectionState(int state, int error)
{
    RefPtr<Call> self(this);
    switch (state) {
    case ConnectionResolving:
        return SetState(CallResolving, -2);
    case ConnectionResolved:
        return SetState(CallResolved, -2);
    case ConnectionConnecting:
        return SetState(CallConnecting, -2);
    case ConnectionConnected: {
        // The state has to be CallRequesting before the request goes out, because OnControlPacket
        // recognises the reply by that state alone.
        const HRESULT hr = SetState(CallRequesting, -2);
        return m_bIncoming ? hr : SendConnectRequest(false);
    }
    case ConnectionEncrypted:
        // The call state is left as it is, so the answer to the repeated request is again taken as
        // a connect reply.
        m_bControlEncrypted = true;
        // The server treats the upgraded connection as a new one and may ask for the password
        // again: it is offered once per connection, not once per call.
        m_bPasswordSent = false;
        // An accepted connection finishes its TLS before the call gets it; only the calling side
        // asks again.
        return m_bIncoming ? S_OK : SendConnectRequest(false);
    default:
        return OnConnectionEnded(state, error, S_OK);
    }
}

HRESULT Call::OnDataConnectionState(int state, int error)
{
    RefPtr<Call> self(this);
    switch (state) {
    case ConnectionConnected: {
        // Set before the channel request is sent, as OnDataPacket takes a packet for the channel
        // reply only in this state.
        const HRESULT hr = SetState(CallOpeningChannel, -2);
        return m_bIncoming ? hr : SendOpenChannel(ChannelData);
    }
    case ConnectionEncrypted:
        m_bDataEncrypted = true;
        return m_bIncoming ? S_OK : SendOpenChannel(ChannelData);
    // Resolving and connecting on the data side do not show in the call state; they end up here
    // and return S_FALSE.
    default:
        return OnConnectionEnded(state, error, S_FALSE);
    }
}

// The end of either connection ends the whole call, with the connection's own error passed on. The
// last argument is the answer for states that are not an end: S_OK from the control side, S_FALSE
// from the data side.
HRESULT Call::OnConnectionEnded(int state, int error, HRESULT otherwise)
{
    switch (state) {
    case ConnectionDisconnected:
        return SetState(CallDisconnected, error);
    case ConnectionFailed:
        return SetState(CallFailed, error);
    case ConnectionEncryptionFailed:
        return SetState(CallEncryptionUnavailable, error);
    case ConnectionCertificateRefused:
        return SetState(CallCertificateRefused, error);
    default:
        return otherwise;
    }
}

// ---------------------------------------------------------------------------------------------
// Handshake

HRESULT Call::SendConnectRequest(bool withPassword)
{
    // Sent up to twice per connection: first without the password, then with it if the server
    // asks. The TLS wish is included each time, so the server can answer with a demand for
    // encryption.
    ConnectRequestFields fields;
    m_localEndpoint.GetClientId(&fields.clientId);
    m_localEndpoint.GetSessionId(&fields.sessionId);
    int type = 0;
    m_localEndpoint.GetTerminalType(&type);
    fields.terminalType = zbuint16(type);
    QString name;
    m_localEndpoint.GetUserName(&name);
    fields.userName = name.toUtf8();
    fields.ssl = m_bEncryptionRequested;
    if (withPassword)
        fields.password = m_password.toUtf8();
    ZBTrace(kTraceLevel, QStringLiteral("Connect request (ssl:%1 password:%2)")
                             .arg(fields.ssl ? 1 : 0)
                             .arg(withPassword ? QStringLiteral("<set>") : QStringLiteral("<none>")));

    RefPtr<IPacket> packet;
    const HRESULT hr = AllocateAndWrite(m_pAllocator.get(), fields, &packet);
    if (FAILED(hr))
        return hr;
    return SendPacket(ChannelControl, packet.get());
}

HRESULT Call::SendOpenChannel(int channel)
{
    // The request travels over the very channel it names, so the connection for that channel must
    // already be up.
    OpenChannelFields fields;
    fields.channel = zbuint16(channel);
    RefPtr<IPacket> packet;
    const HRESULT hr = AllocateAndWrite(m_pAllocator.get(), fields, &packet);
    if (FAILED(hr))
        return hr;
    return SendPacket(channel, packet.get());
}

// Works through class, length and status in that order. A packet failing the first two checks is
// dropped without a state change, so the call goes on waiting for a proper reply.
HRESULT Call::OnConnectReply(IPacket *packet)
{
    int cls = 0;
    HRESULT hr = packet->GetClass(&cls);
    if (FAILED(hr))
        return hr;
    if (cls != int(EPacketClass::ConnectReply)) {
        static RepeatWarning s_warning(lcZbCall, "packets other than the connect reply");
        if (s_warning.Admit())
            qCWarning(lcZbCall) << "dropped a packet of class" << cls << "while waiting for the connect reply";
        return E_UNEXPECTED;
    }
    uchar *buffer = nullptr;
    uint length = 0;
    hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    if (length < uint(kConnectReplyMinLength)) {
        static RepeatWarning s_warning(lcZbCall, "short connect replies");
        if (s_warning.Admit())
            qCWarning(lcZbCall) << "dropped a connect reply of" << length << "bytes";
        return E_UNEXPECTED;
    }
    // The status is read straight from the buffer, because the remaining fields are needed only
    // when the call is accepted.
    const int status = Wire::Get16(buffer + 22);
    ZBTrace(kTraceLevel, QStringLiteral("Connect reply (status:%1)").arg(status));
    // A call that asked for TLS never runs, nor sends its password, over a plain connection.
    const bool clearWhereTlsAsked = m_bEncryptionRequested && !m_bControlEncrypted;

    // A full exchange with TLS and a password gives statuses 11, 4, 0: the first request brings 11
    // and TLS starts, the repeated request brings 4, and the request with the password brings 0.
    switch (status) {
    case ConnectAccepted:
        if (clearWhereTlsAsked) {
            qCWarning(lcZbCall) << "the server accepted without TLS although TLS was asked for";
            return SetState(CallEncryptionUnavailable, -2);
        }
        if (FAILED(ParseConnectReply(packet)))
            return SetState(CallFailed, -2);
        // In this state control packets are queued until the data channel is open. A sink told of
        // it may hang up, which empties both connection pointers, hence the tests below.
        SetState(CallAccepted, -2);
        if (m_pControl)
            m_pControl->EnableReading(true);
        return m_pData ? m_pData->Open(false) : E_UNEXPECTED;
    case ConnectRejected:
        return SetState(CallRejected, -2);
    case ConnectSessionFull:
        return SetState(CallSessionFull, -2);
    case ConnectSessionLocked:
        return SetState(CallSessionLocked, -2);
    case ConnectPasswordRequired:
        // With no password to offer there is nothing to try, so the call stops in a state that
        // tells the user side to supply one.
        if (m_password.isEmpty())
            return SetState(CallPasswordRequired, -2);
        // The password is offered once per connection: asked for again, it was not the right one.
        if (m_bPasswordSent)
            return SetState(CallInvalidPassword, -2);
        if (clearWhereTlsAsked) {
            qCWarning(lcZbCall) << "the server asked for the password before TLS was started";
            return SetState(CallEncryptionUnavailable, -2);
        }
        // Marked before sending, so that the next status 4 on this connection is read as a wrong
        // password rather than answered with the same one again.
        m_bPasswordSent = true;
        return SendConnectRequest(true);
    case ConnectWrongPassword:
        return SetState(CallInvalidPassword, -2);
    case ConnectInvalidSession:
        return SetState(CallInvalidSession, -2);
    case ConnectServerFull:
        return SetState(CallServerFull, -2);
    case ConnectProviderUnreachable:
    case ConnectProviderUnreachable2:
        return SetState(CallProviderUnreachable, -2);
    case ConnectEncryptionRequired:
        // A second request for TLS on a connection already under TLS would go round forever.
        if (m_bControlEncrypted)
            return SetState(CallFailed, -2);
        // The outcome comes later through the control sink: ConnectionEncrypted repeats the
        // request, ConnectionEncryptionFailed ends the call.
        return m_pControl ? m_pControl->StartEncryption(0) : E_UNEXPECTED;
    default:
        return SetState(CallFailed, -2);
    }
}

HRESULT Call::ParseConnectReply(IPacket *packet)
{
    ConnectReplyFields fields;
    const HRESULT hr = ReadPacket(packet, &fields);
    if (FAILED(hr))
        return E_FAIL;
    // The remote endpoint is touched only after the whole reply was read, so a malformed one
    // leaves no half-filled endpoint. The terminal type stored here later decides the moderation
    // role.
    m_remoteEndpoint.SetCallId(fields.id);
    m_remoteEndpoint.SetClientId(fields.clientId);
    m_remoteEndpoint.SetSessionId(fields.sessionId);
    m_remoteEndpoint.SetTerminalType(fields.terminalType);
    m_remoteEndpoint.SetUserName(QString::fromUtf8(fields.userName));
    return S_OK;
}

// The data counterpart of OnConnectReply: the channel is either open, needs TLS first, or fails
// the call. Packets that do not fit are dropped and the wait goes on.
HRESULT Call::OnChannelReply(IPacket *packet)
{
    int cls = 0;
    HRESULT hr = packet->GetClass(&cls);
    if (FAILED(hr))
        return hr;
    uchar *buffer = nullptr;
    uint length = 0;
    // The buffer is fetched only for the right class, so the warning for any other class shows a
    // length of 0.
    if (cls == int(EPacketClass::ChannelReply)) {
        hr = packet->GetBuffer(&buffer, &length);
        if (FAILED(hr))
            return hr;
    }
    if (cls != int(EPacketClass::ChannelReply) || length != uint(kChannelReplyLength)) {
        static RepeatWarning s_warning(lcZbCall, "packets other than the channel reply");
        if (s_warning.Admit())
            qCWarning(lcZbCall) << "dropped a packet of class" << cls << "and" << length
                                << "bytes while waiting for the channel reply";
        return E_UNEXPECTED;
    }
    const int status = Wire::Get16(buffer + 22);
    ZBTrace(kTraceLevel, QStringLiteral("Channel reply (status:%1)").arg(status));
    switch (status) {
    case ChannelOpen:
        // TLS is settled for each connection separately; an encrypted control connection does not
        // make up for a plain data channel when encryption was asked for.
        if (m_bEncryptionRequested && !m_bDataEncrypted) {
            qCWarning(lcZbCall) << "the data channel was opened without TLS although TLS was asked for";
            return SetState(CallEncryptionUnavailable, -2);
        }
        return EnterEstablished();
    case ChannelEncryptionRequired:
        // A second demand on a channel already under TLS would repeat without end, so it fails the
        // call.
        if (m_bDataEncrypted)
            return SetState(CallFailed, -2);
        return m_pData ? m_pData->StartEncryption(0) : E_UNEXPECTED;
    default:
        return SetState(CallFailed, -2);
    }
}

HRESULT Call::EnterEstablished()
{
    RefPtr<Call> self(this);
    // The moderation has to exist before the state becomes established, because from then on
    // control packets are dispatched and DispatchControlPacket needs it.
    CreateModeration();
    // The master announces the remote participant while it starts; a sink may hang up there.
    if (m_state == CallDisconnected)
        return S_FALSE;
    if (m_pControl)
        m_pControl->EnableReading(false);
    // The call counts as encrypted only if both channels are. With TLS on control and a plain data
    // channel it becomes CallEstablished, not CallEstablishedEncrypted.
    m_bEncrypted = m_bControlEncrypted && m_bDataEncrypted;
    const HRESULT hr = SetState(m_bEncrypted ? CallEstablishedEncrypted : CallEstablished, -2);
    // Whatever arrived during the handshake reaches the sinks now, not only when a later packet
    // happens to come on the same connection.
    ReplayControlQueue();
    // Data follows control, so queued news of participants is raised before the queued data
    // packets.
    ReplayDataQueue();
    return hr;
}

template<class Op>
HRESULT Call::WithModeration(Op &&op)
{
    // An operation may raise an event in which a sink hangs up, and that empties m_pModeration.
    // The two local references keep the call and the moderation alive until the operation returns.
    // Without a moderation the answer is E_UNEXPECTED.
    RefPtr<Call> self(this);
    const std::shared_ptr<ICallModeration> moderation = m_pModeration;
    return moderation ? op(moderation.get()) : E_UNEXPECTED;
}

HRESULT Call::CreateModeration()
{
    ReleaseModeration();
    int remoteType = 0;
    m_remoteEndpoint.GetTerminalType(&remoteType);
    // This side is the master only when it placed the call and the remote terminal type is 1. The
    // same remote type on an incoming call gives false.
    const bool master = remoteType == 1 && m_bOutgoing;
    m_pModeration.reset(CreateCallModeration(this, master));
    if (!m_pModeration)
        return E_OUTOFMEMORY;
    m_pModeration->SetPacketAllocator(m_pAllocator.get());
    // Goes through WithModeration because initialising may already reach sinks, and one of them
    // may release the moderation.
    return WithModeration([](ICallModeration *moderation) { return moderation->Initialize(); });
}

HRESULT Call::ReleaseModeration()
{
    // Taken out of the member first, so a nested release during Uninitialize finds nothing and
    // returns S_FALSE. The allocator is withdrawn only after Uninitialize has finished with it.
    const std::shared_ptr<ICallModeration> moderation = std::exchange(m_pModeration, nullptr);
    if (!moderation)
        return S_FALSE;
    moderation->Uninitialize();
    moderation->SetPacketAllocator(nullptr);
    // Deleted here, or when the operation that a sink interrupted to get here returns.
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Sending

HRESULT Call::SendPacket(int channel, IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    // The pointer is copied under the lock and used outside it. A disconnect on another thread can
    // then empty the member without freeing the connection during the send. An unknown channel
    // leaves the copy null and returns E_UNEXPECTED.
    RefPtr<IConnection> connection;
    {
        CAutoLock lock(this);
        if (channel == ChannelControl)
            connection = m_pControl;
        else if (channel == ChannelData)
            connection = m_pData;
    }
    if (!connection)
        return E_UNEXPECTED;
    uchar *buffer = nullptr;
    uint length = 0;
    const HRESULT hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    if (!buffer)
        return E_UNEXPECTED;
    // Stamps the call id into the packet itself, so the writers need not know it. The id takes 16
    // bytes, from offset 6 through 21, and a packet passed in must be at least that long.
    Wire::PutUid(buffer + 6, m_callId);
    return connection->SendPacket(packet);
}

HRESULT Call::SendKeepAlive()
{
    RefPtr<IPacket> packet;
    const HRESULT hr = AllocateAndWrite(m_pAllocator.get(), KeepAliveFields(), &packet);
    if (FAILED(hr))
        return hr;
    return SendPacket(ChannelData, packet.get());
}

// Both counts are zeroed first and stay zero if there are no statistics. Each is asked for
// separately, so one may be filled while the other is 0; the returned result is that of the byte
// count.
HRESULT Call::GetControlQueue(int *packets, int *bytes)
{
    if (!packets || !bytes)
        return E_POINTER;
    *packets = 0;
    *bytes = 0;
    if (!m_pControlStatistics)
        return E_UNEXPECTED;
    int n = 0;
    HRESULT hr = m_pControlStatistics->GetQueuedPackets(&n);
    if (SUCCEEDED(hr))
        *packets += n;
    n = 0;
    hr = m_pControlStatistics->GetQueuedBytes(&n);
    if (SUCCEEDED(hr))
        *bytes += n;
    return hr;
}

// Follows the rules of GetControlQueue, for the data connection.
HRESULT Call::GetDataQueue(int *packets, int *bytes)
{
    if (!packets || !bytes)
        return E_POINTER;
    *packets = 0;
    *bytes = 0;
    if (!m_pDataStatistics)
        return E_UNEXPECTED;
    int n = 0;
    HRESULT hr = m_pDataStatistics->GetQueuedPackets(&n);
    if (SUCCEEDED(hr))
        *packets += n;
    n = 0;
    hr = m_pDataStatistics->GetQueuedBytes(&n);
    if (SUCCEEDED(hr))
        *bytes += n;
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void Call::Enqueue(std::deque<IPacket *> &queue, IPacket *packet, const char *which)
{
    // At the limit the new packet is dropped and the older ones stay, so what is replayed later is
    // the unbroken beginning of what arrived.
    if (queue.size() >= kMaxQueuedPackets) {
        // The peer decides how many it sends before the call is established: summarised.
        static RepeatWarning s_warning(lcZbCall, "packets dropped before the call was established");
        if (s_warning.Admit())
            qCWarning(lcZbCall) << "dropped a" << which << "packet: too many arrived before the call was established";
        return;
    }
    // The queue owns this reference; the replay and ClearQueue are what give it back.
    packet->AddRef();
    queue.push_back(packet);
}

void Call::ClearQueue(std::deque<IPacket *> &queue)
{
    while (!queue.empty()) {
        IPacket *packet = queue.front();
        // Removed before the release, so the queue no longer shows a packet that may already be
        // gone.
        queue.pop_front();
        packet->Release();
    }
}

HRESULT Call::RaiseCallPacket(int channel, IPacket *packet)
{
    return Raise<INetworkCallNotification>(
        m_pNetworkCallMap, IID_INetworkCallNotification,
        [channel, packet](INetworkCallNotification *sink) { return sink->OnCallPacket(channel, packet); });
}

void Call::ReplayControlQueue()
{
    // The state is tested again on each round, because a sink may hang up while handling a packet.
    // The rest then stays queued and is released with the call.
    while (IsEstablished() && !m_controlQueue.empty()) {
        IPacket *packet = m_controlQueue.front();
        // Taken off before delivery: a sink that causes another packet to come in starts a nested
        // replay, which must not deliver this one a second time.
        m_controlQueue.pop_front();
        // S_FALSE means that the packet was not taken as a control message, so the event sinks get
        // it as it is.
        if (DispatchControlPacket(packet) == S_FALSE)
            RaiseCallPacket(ChannelControl, packet);
        packet->Release();
    }
}

void Call::ReplayDataQueue()
{
    // Works like the control replay, but data packets go to the event sinks without being
    // dispatched.
    while (IsEstablished() && !m_dataQueue.empty()) {
        IPacket *packet = m_dataQueue.front();
        m_dataQueue.pop_front();
        RaiseCallPacket(ChannelData, packet);
        packet->Release();
    }
}

// The state picks the route: a connect reply while requesting, dispatch once established, the
// queue otherwise. A participant notice that arrives in CallAccepted is thus queued and handled as
// soon as the data channel opens.
HRESULT Call::OnControlPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    RefPtr<Call> self(this);
    if (m_state == CallRequesting)
        return OnConnectReply(packet);
    if (IsEstablished()) {
        // Older packets go first, so the order of arrival is kept even if a new packet comes in
        // while some are still queued.
        ReplayControlQueue();
        const HRESULT hr = DispatchControlPacket(packet);
        // Anything but S_FALSE, errors included, means the packet was dealt with and is not passed
        // on to the event sinks.
        if (hr != S_FALSE)
            return hr;
        RaiseCallPacket(ChannelControl, packet);
        return S_OK;
    }
    ZBTrace(kTraceLevel, QStringLiteral("Invalid state %1").arg(m_state));
    Enqueue(m_controlQueue, packet, "control");
    return S_FALSE;
}

HRESULT Call::OnDataPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    RefPtr<Call> self(this);
    // While the channel is being opened, whatever arrives on the data connection goes to the reply
    // check, not to the queue.
    if (m_state == CallOpeningChannel)
        return OnChannelReply(packet);
    if (IsEstablished()) {
        ReplayDataQueue();
        RaiseCallPacket(ChannelData, packet);
        return S_OK;
    }
    ZBTrace(kTraceLevel, QStringLiteral("Invalid state %1").arg(m_state));
    Enqueue(m_dataQueue, packet, "data");
    return S_FALSE;
}

// Sorts control packets by class. S_FALSE tells the callers to raise the packet to the event
// sinks; a handler that returns S_FALSE itself has the same effect, so new handlers must choose
// their result with that in mind.
HRESULT Call::DispatchControlPacket(IPacket *packet)
{
    if (!packet || !m_pModeration)
        return E_UNEXPECTED;
    RefPtr<Call> self(this);
    int cls = 0;
    const HRESULT hr = packet->GetClass(&cls);
    if (FAILED(hr))
        return hr;
    switch (EPacketClass(cls)) {
    case EPacketClass::RateControl:
        return OnRateControlPacket(packet);
    case EPacketClass::ParticipantInfo:
        return OnParticipantInfoPacket(packet);
    case EPacketClass::ParticipantGone:
        return OnParticipantGonePacket(packet);
    case EPacketClass::ModerationRequest:
        // Moderation packets go through WithModeration, since handling one may raise events in
        // which a sink ends the call.
        return WithModeration([packet](ICallModeration *m) { return m->OnRequestPacket(packet); });
    case EPacketClass::ModerationGrant:
        return WithModeration([packet](ICallModeration *m) { return m->OnGrantPacket(packet); });
    case EPacketClass::ModerationStatus:
        return WithModeration([packet](ICallModeration *m) { return m->OnStatusPacket(packet); });
    default:
        return S_FALSE;
    }
}

HRESULT Call::OnRateControlPacket(IPacket *packet)
{
    RateControlFields fields;
    const HRESULT hr = ReadPacket(packet, &fields);
    if (FAILED(hr))
        return hr;
    // The rate is only passed to the moderation listeners. SendPacket does not look at it.
    return RaiseRateControl(fields.rate);
}

HRESULT Call::OnParticipantInfoPacket(IPacket *packet)
{
    ParticipantInfoFields fields;
    const HRESULT hr = ReadPacket(packet, &fields);
    if (FAILED(hr))
        return hr;
    // The moderation hears of the participant before the listeners do, so a listener that answers
    // at once with a grant meets a moderation that has already been told. The result is ignored:
    // the event is raised even if there is no moderation.
    WithModeration([&fields](ICallModeration *m) {
        m->OnParticipant(fields.id, true);
        return S_OK;
    });
    return RaiseParticipantEnter(fields.id, fields.clientId, fields.terminalType,
                                 QString::fromUtf8(fields.userName));
}

HRESULT Call::OnParticipantGonePacket(IPacket *packet)
{
    ParticipantGoneFields fields;
    const HRESULT hr = ReadPacket(packet, &fields);
    if (FAILED(hr))
        return hr;
    // The same order as on entry: the moderation is told of the departure first, then the
    // listeners.
    WithModeration([&fields](ICallModeration *m) {
        m->OnParticipant(fields.id, false);
        return S_OK;
    });
    return RaiseParticipantLeave(fields.id);
}

// ---------------------------------------------------------------------------------------------
// Moderation

HRESULT Call::RequestPresentation(bool bRequest)
{
    // This and the five calls after it pass straight to the moderation, which exists only from
    // EnterEstablished until it is released, at Disconnect for instance. Outside that span they
    // return E_UNEXPECTED.
    return WithModeration([&](ICallModeration *m) { return m->RequestPresentation(bRequest); });
}

HRESULT Call::GrantPresentation(const zbuid &client, bool bGrant)
{
    return WithModeration([&](ICallModeration *m) { return m->GrantPresentation(client, bGrant); });
}

HRESULT Call::RequestControl(bool bRequest)
{
    return WithModeration([&](ICallModeration *m) { return m->RequestControl(bRequest); });
}

HRESULT Call::GrantControl(const zbuid &client, bool bGrant)
{
    return WithModeration([&](ICallModeration *m) { return m->GrantControl(client, bGrant); });
}

HRESULT Call::RequestMedia(zbuint32 ulFourCC, bool bRequest)
{
    return WithModeration([&](ICallModeration *m) { return m->RequestMedia(ulFourCC, bRequest); });
}

HRESULT Call::GrantMedia(const zbuid &client, zbuint32 ulFourCC, bool bGrant)
{
    return WithModeration([&](ICallModeration *m) { return m->GrantMedia(client, ulFourCC, bGrant); });
}

HRESULT Call::RaiseMediaRequested(const zbuid &call, zbuint32 fourCC, bool bRequested)
{
    // The arguments are captured by reference here and in the similar methods below, so the lambda
    // must have run for the last sink before Raise returns.
    return Raise<INetworkModerationNotification>(
        m_pNetworkModerationMap, IID_INetworkModerationNotification,
        [&](INetworkModerationNotification *sink) { return sink->OnMediaRequested(call, fourCC, bRequested); });
}

HRESULT Call::RaiseMediaGranted(const zbuid &call, zbuint32 fourCC, bool bGranted)
{
    return Raise<INetworkModerationNotification>(
        m_pNetworkModerationMap, IID_INetworkModerationNotification,
        [&](INetworkModerationNotification *sink) { return sink->OnMediaGranted(call, fourCC, bGranted); });
}

HRESULT Call::RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                    const QString &name)
{
    return Raise<INetworkModerationNotification>(
        m_pNetworkModerationMap, IID_INetworkModerationNotification,
        [&](INetworkModerationNotification *sink) {
            return sink->OnParticipantEnter(call, client, type, name);
        });
}

HRESULT Call::RaiseRateControl(zbuint32 rate)
{
    return Raise<INetworkModerationNotification>(
        m_pNetworkModerationMap, IID_INetworkModerationNotification,
        [rate](INetworkModerationNotification *sink) { return sink->OnRateControl(rate); });
}

HRESULT Call::RaiseParticipantLeave(const zbuid &call)
{
    return Raise<INetworkModerationNotification>(
        m_pNetworkModerationMap, IID_INetworkModerationNotification,
        [&](INetworkModerationNotification *sink) { return sink->OnParticipantLeave(call); });
}

} // namespace ZB
