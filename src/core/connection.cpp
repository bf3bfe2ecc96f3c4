/*
 * Carries packets between a socket's stream and the sinks of a connection, and turns connector and
 * stream events into connection states. BaseConnection does the shared work: OpenStream asks the
 * connector for a stream, registers for its events and opens it, and CloseStream undoes this in
 * reverse. ClientConnection starts a connector and opens the stream once that connector reports
 * success. ServerConnection is given its connector, opens the stream in Open and answers the first
 * request itself before it lets packets through. Sinks run inside SetState and may close or
 * release the connection, so several methods hold a reference to themselves while they raise.
 */
#include "core/connection.h"

#include "core/connectionslotguard.h"
#include "core/packet.h"
#include "core/trace.h"

namespace ZB {

// ---------------------------------------------------------------------------------------------
// BaseConnection

BaseConnection::BaseConnection(const QString &debugName) : EventContainer(debugName)
{
    AddEventSource(IID_IConnectionEvents, &m_pConnectionMap, QStringLiteral("BaseConnection.m_pConnectionMap"));
    AddEventSource(IID_IServerConnectionNotification, &m_pServerConnectionMap,
                   QStringLiteral("BaseConnection.m_pServerConnectionMap"));
}

BaseConnection::~BaseConnection()
{
    // The stream is closed while the event sources still exist; closing unregisters from the
    // stream, so no stream event can arrive once the maps below are gone.
    BaseConnection::Close();
    RemoveEventSource(IID_IConnectionEvents, &m_pConnectionMap);
    RemoveEventSource(IID_IServerConnectionNotification, &m_pServerConnectionMap);
    // This releases the connector of a ServerConnection, whose own destructor does nothing. A
    // ClientConnection has already given up its connector and its address by now.
    if (IConnector *connector = std::exchange(m_pConnector, nullptr))
        connector->Release();
    if (INetworkAddress *address = std::exchange(m_pAddress, nullptr))
        address->Release();
}

HRESULT BaseConnection::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkStreamNotification)
        return AnswerInterface(static_cast<INetworkStreamNotification *>(this), out);
    if (iid == IID_INetworkStreamStatistics)
        return AnswerInterface(static_cast<INetworkStreamStatistics *>(this), out);
    if (iid == IID_IConnection)
        return AnswerInterface(static_cast<IConnection *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

// The pointer is kept without a reference, so the context has to stay valid for as long as a
// connector may still be started with it.
HRESULT BaseConnection::SetNetworkContext(NetworkContext *context)
{
    if (context == m_pContext)
        return S_FALSE;
    m_pContext = context;
    return S_OK;
}

HRESULT BaseConnection::GetAddress(INetworkAddress **out)
{
    if (!out)
        return E_POINTER;
    *out = m_pAddress;
    if (!m_pAddress)
        return E_FAIL;
    m_pAddress->AddRef();
    return S_OK;
}

HRESULT BaseConnection::GetState(int *state, int *error)
{
    if (!state || !error)
        return E_POINTER;
    *state = m_state;
    *error = m_error;
    return S_OK;
}

HRESULT BaseConnection::Open(bool control)
{
    if (control == m_control)
        return S_FALSE;
    m_control = control;
    return S_OK;
}

HRESULT BaseConnection::Close()
{
    return CloseStream();
}

HRESULT BaseConnection::EnableReading(bool enable)
{
    INetworkStream *stream = m_pStream;
    if (!stream)
        return E_UNEXPECTED;
    return stream->EnableReading(enable);
}

// The lock is held during the whole Send, so a CloseStream on another thread waits and cannot
// release the stream in the middle of it.
HRESULT BaseConnection::SendPacket(IPacket *packet)
{
    CAutoLock lock(&m_connectionLock);
    if (!m_pStream)
        return E_UNEXPECTED;
    return m_pStream->Send(packet);
}

HRESULT BaseConnection::StartEncryption(int version)
{
    ZBTrace(kTraceLevel, QStringLiteral("version:%1").arg(version));
    CAutoLock lock(&m_connectionLock);
    if (!m_pStream)
        return E_UNEXPECTED;
    return m_pStream->StartEncryption(version);
}

// Stores the state before raising it, so a sink that calls GetState sees the new values. A
// repeated state is dropped together with its error: after ConnectionFailed with error 5, a second
// ConnectionFailed with -2 leaves 5 in place. The sinks' results do not influence the return
// value.
HRESULT BaseConnection::SetState(int state, int error)
{
    if (state == m_state)
        return S_FALSE;
    m_state = state;
    m_error = error;
    Raise<IConnectionEvents>(m_pConnectionMap, IID_IConnectionEvents,
                             [state, error](IConnectionEvents *sink) {
                                 return sink->OnConnectionState(state, error);
                             });
    return S_OK;
}

HRESULT BaseConnection::RaisePacket(IPacket *packet)
{
    return Raise<IConnectionEvents>(m_pConnectionMap, IID_IConnectionEvents,
                                    [packet](IConnectionEvents *sink) { return sink->OnPacket(packet); });
}

HRESULT BaseConnection::OpenStream()
{
    CAutoLock lock(&m_connectionLock);
    // Drops a stream left from an earlier opening. CloseStream takes the connection lock again on
    // this thread, so the lock has to be recursive.
    CloseStream();
    if (!m_pConnector)
        return E_UNEXPECTED;
    INetworkStream *stream = nullptr;
    HRESULT hr = m_pConnector->CreateStream(&stream, m_control);
    if (FAILED(hr))
        return hr;
    if (!stream)
        return E_UNEXPECTED;
    // The reference returned by CreateStream now belongs to the member. It is stored ahead of the
    // steps that can still fail because both callers answer a failure with Close, which finds the
    // half-opened stream here and releases it.
    m_pStream = stream;
    hr = stream->QueryInterface(IID_INetworkStreamStatistics, reinterpret_cast<void **>(&m_pStreamStatistics));
    if (FAILED(hr))
        return hr;
    // Registration comes before Open, so that a state or packet reported while the stream opens
    // already reaches this connection.
    hr = RefCountObject::AdviseSink(stream, static_cast<INetworkStreamNotification *>(this),
                                    IID_INetworkStreamNotification, &m_streamCookie);
    if (FAILED(hr))
        return hr;
    ZBTrace(kTraceLevel, QStringLiteral("Opening stream"));
    return stream->Open();
}

// Takes both pointers out of the members under the lock, so a second or nested call finds null and
// returns S_FALSE instead of releasing twice.
HRESULT BaseConnection::CloseStream()
{
    INetworkStream *stream = nullptr;
    INetworkStreamStatistics *statistics = nullptr;
    {
        CAutoLock lock(&m_connectionLock);
        stream = std::exchange(m_pStream, nullptr);
        statistics = std::exchange(m_pStreamStatistics, nullptr);
        if (stream) {
            // Unregistering first keeps the stream's closing from coming back as
            // ConnectionDisconnected. A deliberate Close thus leaves the connection state as it
            // was.
            RefCountObject::UnadviseSink(stream, IID_INetworkStreamNotification, &m_streamCookie);
            stream->Close();
        }
    }
    // Released outside the lock: the stream's last reference deletes it, and unadvising may have
    // dropped a reference on this connection.
    if (statistics)
        statistics->Release();
    if (stream)
        stream->Release();
    return (stream || statistics) ? S_OK : S_FALSE;
}

// Translates stream states into connection states, with -2 as the error throughout. A value not
// listed here counts as a failure of the connection.
HRESULT BaseConnection::OnStreamState(int state)
{
    switch (state) {
    case StreamDisconnected:
        return SetState(ConnectionDisconnected, -2);
    case StreamEncrypted:
        return SetState(ConnectionEncrypted, -2);
    case StreamEncryptionFailed:
        return SetState(ConnectionEncryptionFailed, -2);
    case StreamCertificateRefused:
        return SetState(ConnectionCertificateRefused, -2);
    case StreamHandshakeAdvanced:
        // Only news for whoever weighs callers in their handshake; the state stays.
        return Raise<IServerConnectionNotification>(
            m_pServerConnectionMap, IID_IServerConnectionNotification,
            [](IServerConnectionNotification *sink) { return sink->OnHandshakeAdvanced(); });
    default:
        return SetState(ConnectionFailed, -2);
    }
}

HRESULT BaseConnection::OnPacket(IPacket *packet)
{
    return RaisePacket(packet);
}

namespace {
// The shared body of the integer statistics. The statistics pointer is passed by reference so that
// it is read only after the lock is taken; passed by value, it would be copied before the lock,
// and a concurrent CloseStream could release the object before it is used. The out-value is zeroed
// before the null check, so a closed connection yields 0 along with E_UNEXPECTED.
template<class Get>
HRESULT ForwardStatistic(SimpleLock *lock, INetworkStreamStatistics *const &statistics, int *out, Get get)
{
    if (!out)
        return E_POINTER;
    CAutoLock guard(lock);
    *out = 0;
    if (!statistics)
        return E_UNEXPECTED;
    return get(statistics, out);
}
} // namespace

HRESULT BaseConnection::GetQueuedPackets(int *out)
{
    return ForwardStatistic(&m_connectionLock, m_pStreamStatistics, out,
                            [](INetworkStreamStatistics *s, int *o) { return s->GetQueuedPackets(o); });
}

HRESULT BaseConnection::GetQueuedBytes(int *out)
{
    return ForwardStatistic(&m_connectionLock, m_pStreamStatistics, out,
                            [](INetworkStreamStatistics *s, int *o) { return s->GetQueuedBytes(o); });
}

HRESULT BaseConnection::GetWriteRate(int *out)
{
    return ForwardStatistic(&m_connectionLock, m_pStreamStatistics, out,
                            [](INetworkStreamStatistics *s, int *o) { return s->GetWriteRate(o); });
}

HRESULT BaseConnection::GetHandshakeActivity(HandshakeActivity *out)
{
    if (!out)
        return E_POINTER;
    *out = HandshakeActivity();
    CAutoLock guard(&m_connectionLock);
    if (!m_pStreamStatistics)
        return E_UNEXPECTED;
    return m_pStreamStatistics->GetHandshakeActivity(out);
}

HRESULT BaseConnection::GetReadRate(int *out)
{
    return ForwardStatistic(&m_connectionLock, m_pStreamStatistics, out,
                            [](INetworkStreamStatistics *s, int *o) { return s->GetReadRate(o); });
}

// ---------------------------------------------------------------------------------------------
// ClientConnection

ClientConnection::ClientConnection(const QString &debugName) : BaseConnection(debugName)
{
    SetNameSuffix(QStringLiteral("ClientConnection"));
}

// Closes at this level because the base destructor can no longer reach this class's Close: the
// connector must be unregistered and aborted while the IConnectorEvents part still exists.
ClientConnection::~ClientConnection()
{
    ZBTrace(kTraceLevel, QStringLiteral("(port:%1)").arg(m_port));
    ClientConnection::Close();
    SetAddress(nullptr);
}

HRESULT ClientConnection::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IConnectorEvents)
        return AnswerInterface(static_cast<IConnectorEvents *>(this), out);
    return BaseConnection::QueryInterface(iid, out);
}

// Passing null releases the current resolver and still returns S_FALSE, so the result does not
// tell whether an old one was dropped.
HRESULT ClientConnection::SetAddress(INetworkAddress *address)
{
    if (address == m_pAddress)
        return S_FALSE;
    if (INetworkAddress *old = std::exchange(m_pAddress, nullptr))
        old->Release();
    if (!address)
        return S_FALSE;
    address->AddRef();
    m_pAddress = address;
    return S_OK;
}

HRESULT ClientConnection::SetPort(zbuint16 port)
{
    if (port == m_port)
        return S_FALSE;
    m_port = port;
    return S_OK;
}

// Starts connecting only from ConnectionIdle, though the control flag is recorded in any state.
// Close does not reset the state, and no path here returns to ConnectionIdle, so a connection that
// has reported progress cannot be opened a second time. One that failed before its first state
// can.
HRESULT ClientConnection::Open(bool control)
{
    ZBTrace(kTraceLevel, QStringLiteral("type:%1").arg(ConnectionTypeName(control)));
    m_control = control;
    if (m_state != ConnectionIdle)
        return S_FALSE;
    // States are raised while the connector starts, and a sink may drop the last outside reference
    // in response; the Close below still needs the object.
    RefPtr<ClientConnection> self(this);
    const HRESULT hr = StartConnector();
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT ClientConnection::Close()
{
    const HRESULT hrStream = BaseConnection::Close();
    const HRESULT hrConnector = ReleaseConnector();
    return (hrStream == S_OK || hrConnector == S_OK) ? S_OK : S_FALSE;
}

HRESULT ClientConnection::StartConnector()
{
    ReleaseConnector();
    if (!m_pAddress)
        return E_UNEXPECTED;
    auto *created = new (std::nothrow) Connector(QStringLiteral("Connector"));
    if (!created)
        return E_OUTOFMEMORY;
    // This local reference is separate from the one stored in m_pConnector. It keeps the connector
    // alive to the end of this method even when a sink closes the connection during Open and the
    // member's reference is released.
    RefPtr<Connector> connector(created);
    // Everything is set before Open, because with a name that is already resolved Open goes
    // straight on to connecting and uses the port and the proxy at once.
    connector->SetNetworkContext(m_pContext);
    connector->SetAddress(m_pAddress);
    connector->SetPort(m_port);
    connector->SetProxy(m_proxy);
    {
        CAutoLock lock(&m_connectionLock);
        connector.get()->AddRef();
        m_pConnector = static_cast<IConnector *>(connector.get());
    }
    HRESULT hr = RefCountObject::AdviseSink(static_cast<IConnector *>(connector.get()),
                                            static_cast<IConnectorEvents *>(this), IID_IConnectorEvents,
                                            &m_connectorCookie);
    if (FAILED(hr)) {
        CAutoLock lock(&m_connectionLock);
        // Released only if the member still holds this connector. If a Close has taken it
        // meanwhile, it has released that reference as well, and a second Release would be one too
        // many.
        if (m_pConnector == static_cast<IConnector *>(connector.get())) {
            m_pConnector = nullptr;
            connector.get()->Release();
        }
        return hr;
    }
    hr = connector->Open();
    if (FAILED(hr))
        ReleaseConnector();
    return hr;
}

// Clears the member under the lock but aborts outside it. Since the pointer is already null by
// then, a nested call returns S_FALSE and does no harm.
HRESULT ClientConnection::ReleaseConnector()
{
    IConnector *connector = nullptr;
    {
        CAutoLock lock(&m_connectionLock);
        connector = std::exchange(m_pConnector, nullptr);
    }
    if (!connector)
        return S_FALSE;
    // Unregister first, so nothing the connector does from now on reaches this connection.
    RefCountObject::UnadviseSink(connector, IID_IConnectorEvents, &m_connectorCookie);
    connector->Abort();
    connector->Release();
    return S_OK;
}

// Follows the connector through to the open stream. The connector holds the socket until
// OpenStream has taken it, so it may be released only after that, and it is released in the
// failing cases too.
HRESULT ClientConnection::OnConnectorState(int state, int error)
{
    RefPtr<ClientConnection> self(this);
    switch (state) {
    case ConnectorResolving:
        return SetState(ConnectionResolving, error);
    case ConnectorResolved:
        return SetState(ConnectionResolved, error);
    case ConnectorConnecting:
        return SetState(ConnectionConnecting, error);
    case ConnectorConnected: {
        const HRESULT hr = OpenStream();
        if (FAILED(hr)) {
            // A socket that cannot be streamed (no packet pool, for instance) is a failed
            // connection, not one that waits forever in ConnectionConnecting.
            Close();
            SetState(ConnectionFailed, -2);
        } else {
            // Raised after the stream is open, so a sink may send or start encryption directly
            // from this notification.
            SetState(ConnectionConnected, error);
        }
        return ReleaseConnector();
    }
    case ConnectorFailed:
        SetState(ConnectionFailed, error);
        return ReleaseConnector();
    default:
        if (state == ConnectorDisconnected || state > ConnectorFailed)
            return ReleaseConnector();
        return S_OK;
    }
}

// ---------------------------------------------------------------------------------------------
// ServerConnection

ServerConnection::ServerConnection(const QString &debugName) : BaseConnection(debugName) {}

ServerConnection::~ServerConnection() = default;

// Replaces the connector, taking a reference. Null drops the old one, returns E_POINTER and leaves
// the state alone.
HRESULT ServerConnection::SetConnector(IConnector *connector)
{
    if (IConnector *old = std::exchange(m_pConnector, nullptr))
        old->Release();
    if (!connector)
        return E_POINTER;
    connector->AddRef();
    m_pConnector = connector;
    // Comes after the pointer is stored: a sink that calls Open in response needs both the
    // connector and this state.
    SetState(ConnectionConnecting, -2);
    return S_OK;
}

HRESULT ServerConnection::Open(bool control)
{
    ZBTrace(kTraceLevel, QStringLiteral("type:%1").arg(ConnectionTypeName(control)));
    const HRESULT hr = BaseConnection::Open(control);
    // S_FALSE from the base only means that the flag did not change, and it must not stop the
    // opening. Open(false) on a new connection gets S_FALSE, since the flag starts as false, and
    // still opens the stream when the state is ConnectionConnecting.
    if (FAILED(hr) || m_state != ConnectionConnecting)
        return hr;
    ZBTrace(kTraceLevel, QStringLiteral("Starting streaming"));
    RefPtr<ServerConnection> self(this);
    const HRESULT hrStream = OpenStream();
    if (FAILED(hrStream))
        Close();
    return hrStream;
}

HRESULT ServerConnection::OnPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    // ConnectionHandshake is 6, so packets go to the sinks from ConnectionEstablished, 7, upwards.
    // Up to and including 6, just the two opening requests are handled. A refused caller stays at
    // 6 and may therefore send another request.
    if (m_state > ConnectionHandshake)
        return RaisePacket(packet);
    int packetClass = 0;
    HRESULT hr = packet->GetClass(&packetClass);
    if (FAILED(hr))
        return hr;
    RefPtr<ServerConnection> self(this);
    if (packetClass == int(EPacketClass::ConnectRequest))
        hr = HandleConnectRequest(packet);
    else if (packetClass == int(EPacketClass::OpenChannel))
        hr = HandleOpenChannel(packet);
    else
        return E_UNEXPECTED;
    // Reached only when the handler succeeded, which includes the listener's consent. A refusal or
    // a malformed request returns its error without this state.
    if (SUCCEEDED(hr))
        SetState(ConnectionEstablished, -2);
    return hr;
}

HRESULT ServerConnection::HandleConnectRequest(IPacket *packet)
{
    uchar *buffer = nullptr;
    uint length = 0;
    HRESULT hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    ConnectRequestFields request;
    hr = ReadFields(buffer, length, &request);
    if (FAILED(hr))
        return E_FAIL;
    // Entered once the request has been parsed, so a malformed one leaves the state unchanged.
    SetState(ConnectionHandshake, -2);
    QUuid call;
    packet->GetSenderId(&call);
    const QString name = QString::fromUtf8(request.userName);
    const QUuid client = request.clientId;
    const QUuid session = request.sessionId;
    const int terminalType = request.terminalType;
    // SinkResultCounts brings the sink's answer back as the result, and OnPacket relies on it to
    // tell an accepted request from a refused one.
    return Raise<IServerConnectionNotification>(
        m_pServerConnectionMap, IID_IServerConnectionNotification,
        [&](IServerConnectionNotification *sink) {
            return sink->OnConnectRequest(call, client, session, terminalType, name);
        },
        RaiseMode::SinkResultCounts);
}

HRESULT ServerConnection::HandleOpenChannel(IPacket *packet)
{
    uchar *buffer = nullptr;
    uint length = 0;
    HRESULT hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    // The channel number lies at 22..23: a shorter request carries none and is refused.
    if (!buffer || length < uint(kPacketHeaderSize + 2))
        return E_FAIL;
    QUuid call;
    packet->GetSenderId(&call);
    SetState(ConnectionHandshake, -2);
    const int channel = Wire::Get16(buffer + kPacketHeaderSize);
    return Raise<IServerConnectionNotification>(
        m_pServerConnectionMap, IID_IServerConnectionNotification,
        [&](IServerConnectionNotification *sink) { return sink->OnOpenChannel(call, channel); },
        RaiseMode::SinkResultCounts);
}

} // namespace ZB
