#include "core/listener.h"

#include "core/call.h"
#include "core/connectioninitiator.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "core/repeatwarning.h"
#include "core/trace.h"

#include <QLoggingCategory>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

// Refused callers and failed replies; never user names or ids. A caller can cause these at will,
// so each kind is summarised once it repeats.
Q_LOGGING_CATEGORY(lcZbListener, "telarix.core.listener", QtWarningMsg)

namespace ZB {

namespace {

constexpr int kTraceLevel = 2;

constexpr zbuint16 kReplyAccepted = 0;
constexpr zbuint16 kReplyRefused = 1;
constexpr zbuint16 kReplyChannelNeedsTls = 2;
constexpr zbuint16 kReplyConnectNeedsTls = 11;

// A connection may be in the middle of reporting (its stream deletes the socket on Close), so it
// is closed from the event loop.
void CloseLater(IConnection *connection)
{
    if (!connection)
        return;
    RefPtr<IConnection> held(connection);
    QTimer::singleShot(0, [held]() { held->Close(); });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The sink on one accepted connection

Listener::IncomingConnectionSink::IncomingConnectionSink(Listener *listener, IConnection *connection)
    : RefCountObject(QStringLiteral("IncomingConnectionSink")),
      m_pListener(listener),
      m_pConnection(connection)
{
    m_heard.start();
}

qint64 Listener::IncomingConnectionSink::SilentForMs() const
{
    qint64 silent = m_heard.elapsed();
    // The connection reports nothing while a TLS handshake or a request is under way, but the
    // system knows when the caller's bytes last came in. The descriptor belongs to the
    // connection, which stays open while the listener watches it.
    if (m_descriptor >= 0) {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(int(m_descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
            && size >= offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv)
            silent = qMin<qint64>(silent, qint64(info.tcpi_last_data_recv));
    }
    return silent;
}

Listener::IncomingConnectionSink::~IncomingConnectionSink()
{
    Detach();
}

HRESULT Listener::IncomingConnectionSink::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IServerConnectionNotification)
        return AnswerInterface(static_cast<IServerConnectionNotification *>(this), out);
    if (iid == IID_IConnectionEvents)
        return AnswerInterface(static_cast<IConnectionEvents *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

HRESULT Listener::IncomingConnectionSink::Advise()
{
    IBaseObject *self = static_cast<IConnectionEvents *>(this);
    HRESULT hr = AdviseSink(m_pConnection.get(), self, IID_IServerConnectionNotification,
                            &m_notificationCookie);
    if (SUCCEEDED(hr))
        hr = AdviseSink(m_pConnection.get(), self, IID_IConnectionEvents, &m_eventsCookie);
    return hr;
}

void Listener::IncomingConnectionSink::Detach()
{
    m_pListener = nullptr;
    if (m_pConnection) {
        UnadviseSink(m_pConnection.get(), IID_IServerConnectionNotification, &m_notificationCookie);
        UnadviseSink(m_pConnection.get(), IID_IConnectionEvents, &m_eventsCookie);
    }
}

HRESULT Listener::IncomingConnectionSink::OnConnectRequest(const QUuid &call, const QUuid &client,
                                                           const QUuid &session, int terminalType,
                                                           const QString &name)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    m_heard.start();
    RefPtr<IncomingConnectionSink> self(this);
    return m_pListener->HandleConnectRequest(this, call, client, session, terminalType, name);
}

HRESULT Listener::IncomingConnectionSink::OnOpenChannel(const QUuid &call, int channel)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    m_heard.start();
    RefPtr<IncomingConnectionSink> self(this);
    return m_pListener->HandleOpenChannel(this, call, channel);
}

HRESULT Listener::IncomingConnectionSink::OnConnectionState(int state, int error)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    m_heard.start();
    RefPtr<IncomingConnectionSink> self(this);
    return m_pListener->HandleConnectionState(this, state, error);
}

HRESULT Listener::IncomingConnectionSink::OnPacket(IPacket *)
{
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Construction

Listener::Listener(const QString &name)
    : EventContainer(name), m_identity(QStringLiteral("EndpointDescriptor"))
{
    AddEventSource(IID_IListenerEvents, &m_pListenerMap, QStringLiteral("Listener.m_pListenerMap"));
    m_handshakeTimer.setSingleShot(true);
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, [this] { ExpireHandshakes(); });
}

Listener::~Listener()
{
    // As StopListening, without the reference on itself that a live listener takes there.
    m_handshakeTimer.stop();
    if (m_pAcceptor) {
        UnadviseSink(static_cast<IConnector *>(m_pAcceptor.get()), IID_IConnectorEvents,
                     &m_acceptorCookie);
        m_pAcceptor->Abort();
        m_pAcceptor.reset();
    }
    ForgetAll();
    m_pPending.reset();
    m_pAcceptedCall.reset();
    RemoveEventSource(IID_IListenerEvents, &m_pListenerMap);
}

HRESULT Listener::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IListener)
        return AnswerInterface(static_cast<IListener *>(this), out);
    if (iid == IID_IConnectorEvents)
        return AnswerInterface(static_cast<IConnectorEvents *>(this), out);
    if (iid == IID_IServerConnectionNotification)
        return AnswerInterface(static_cast<IServerConnectionNotification *>(this), out);
    if (iid == IID_IConnectionEvents)
        return AnswerInterface(static_cast<IConnectionEvents *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

HRESULT Listener::SetNetworkContext(NetworkContext *context)
{
    if (!context || context == m_pContext)
        return E_FAIL;
    m_pContext = context;
    return S_OK;
}

zbuint16 Listener::GetListeningPort() const
{
    return m_pAcceptor ? m_pAcceptor->GetListeningPort() : 0;
}

void Listener::SetHandshakeLimits(int maxUnfinished, int timeoutMs, int maxPerSource)
{
    if (maxUnfinished > 0)
        m_maxUnfinishedHandshakes = maxUnfinished;
    if (timeoutMs > 0)
        m_handshakeTimeoutMs = timeoutMs;
    if (maxPerSource > 0)
        m_maxHandshakesPerSource = maxPerSource;
}

// ---------------------------------------------------------------------------------------------
// Listening

HRESULT Listener::Listen(zbuint16 port)
{
    ZBTrace(kTraceLevel, QStringLiteral("(%1)").arg(port));
    StopListening();
    m_port = port;
    m_pAcceptor.reset();

    auto *acceptor = new (std::nothrow) Acceptor(QStringLiteral("Acceptor"));
    if (!acceptor)
        return E_OUTOFMEMORY;
    m_pAcceptor.reset(acceptor);
    acceptor->SetNetworkContext(m_pContext);
    acceptor->SetPort(port);
    const HRESULT hr = AdviseSink(static_cast<IConnector *>(acceptor),
                                  static_cast<IConnectorEvents *>(this), IID_IConnectorEvents,
                                  &m_acceptorCookie);
    if (FAILED(hr))
        return hr;
    return acceptor->Open();
}

HRESULT Listener::StopListening()
{
    if (!m_pAcceptor)
        return S_FALSE;
    RefPtr<Listener> self(this);
    RefPtr<Acceptor> acceptor = std::move(m_pAcceptor);
    UnadviseSink(static_cast<IConnector *>(acceptor.get()), IID_IConnectorEvents, &m_acceptorCookie);
    acceptor->Abort();
    acceptor.reset();
    // Connections not handed to a call yet go with the listening.
    m_handshakeTimer.stop();
    ForgetAll();
    return DropPendingConnection();
}

HRESULT Listener::OnConnectorState(int state, int)
{
    if (state != ConnectorConnected)
        return S_FALSE;
    ZBTrace(kTraceLevel, QStringLiteral("A new incoming connection has been opened!!!"));
    return OpenPendingConnection();
}

HRESULT Listener::OpenPendingConnection()
{
    if (!m_pAcceptor)
        return E_UNEXPECTED;
    const QHostAddress source = m_pAcceptor->GetPeerAddress();
    const qintptr descriptor = m_pAcceptor->GetSocketDescriptor();
    MakeRoomForHandshake(source);
    auto *raw = new (std::nothrow) ServerConnection(QStringLiteral("ServerConnection"));
    if (!raw)
        return E_OUTOFMEMORY;
    RefPtr<ServerConnection> connection(raw);
    connection->SetNetworkContext(m_pContext);
    HRESULT hr = connection->SetConnector(static_cast<IConnector *>(m_pAcceptor.get()));
    if (FAILED(hr))
        return hr;

    auto *sinkRaw = new (std::nothrow) IncomingConnectionSink(this, connection.get());
    if (!sinkRaw)
        return E_OUTOFMEMORY;
    RefPtr<IncomingConnectionSink> sink(sinkRaw);
    sink->SetSource(source, descriptor);
    sink->SetDeadline(QDeadlineTimer(m_handshakeTimeoutMs));
    m_incoming.push_back(sink);
    hr = sink->Advise();
    if (SUCCEEDED(hr)) {
        ZBTrace(kTraceLevel, QStringLiteral("Starting new connection"));
        hr = connection->Open(true);
    }
    if (FAILED(hr)) {
        static RepeatWarning s_warning(lcZbListener, "could not start an accepted connection");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "could not start an accepted connection";
        Forget(sink.get(), CloseMode::CloseNow);
        return hr;
    }
    ScheduleHandshakeTimer();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Requests

HRESULT Listener::HandleConnectRequest(IncomingConnectionSink *from, const QUuid &call,
                                       const QUuid &client, const QUuid &session,
                                       int terminalType, const QString &name)
{
    if (!IsWatched(from))
        return E_UNEXPECTED;
    ListenerWaitingRequest request;
    request.call = call;
    request.client = client;
    request.session = session;
    request.terminalType = terminalType;
    request.name = name;
    const HRESULT tls = RequireEncryption(from, kReplyConnectNeedsTls, false, request);
    if (tls != S_FALSE)
        return tls;
    if (from->IsAnswered() || (m_pPending && m_pPending.get() != from)) {
        // One caller at a time: a newcomer is told no and let go.
        static RepeatWarning s_warning(lcZbListener, "refused a caller while another one waits");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "refused a caller while another one waits for an answer";
        SendConnectReply(from, kReplyRefused);
        Forget(from, CloseMode::CloseLater);
        return E_FAIL;
    }
    m_pPending.reset(from);
    m_identity.SetCallId(call);
    m_identity.SetClientId(client);
    m_identity.SetSessionId(session);
    m_identity.SetTerminalType(terminalType);
    m_identity.SetUserName(name);
    Raise<IListenerEvents>(m_pListenerMap, IID_IListenerEvents,
                           [&call, &name](IListenerEvents *sink) { return sink->OnIncomingCall(call, name); });
    return S_OK;
}

HRESULT Listener::OnConnectRequest(const QUuid &call, const QUuid &client, const QUuid &session,
                                   int terminalType, const QString &name)
{
    if (!m_pPending)
        return E_UNEXPECTED;
    RefPtr<IncomingConnectionSink> pending = m_pPending;
    return HandleConnectRequest(pending.get(), call, client, session, terminalType, name);
}

HRESULT Listener::AcceptCall(INetworkCall **out)
{
    ZBTrace(kTraceLevel, QStringLiteral("Connection accepted"));
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_pPending)
        return E_UNEXPECTED;
    RefPtr<Listener> self(this);
    m_pAcceptedCall.reset();

    auto *raw = new (std::nothrow) Call(QStringLiteral("Call"));
    if (!raw)
        return E_OUTOFMEMORY;
    m_pAcceptedCall.reset(raw);
    Call *call = raw;
    RefPtr<IncomingConnectionSink> pending = m_pPending;
    call->SetNetworkContext(m_pContext);
    HRESULT hr = call->SetControlConnection(pending->GetConnection());
    if (FAILED(hr))
        return hr;
    if (pending->IsEncrypted())
        call->SetChannelEncrypted(ChannelControl);
    call->SetRemoteEndpoint(m_identity);
    call->SetProxy(m_proxy);

    if (m_pContext) {
        // The local endpoint is shared with every later call: it keeps the caller's session.
        EndpointDescriptor *local = m_pContext->GetLocalEndpoint();
        zbuid id;
        m_identity.GetSessionId(&id);
        local->SetSessionId(id);
        int localType = 0;
        local->GetTerminalType(&localType);
        if (localType == 2) {
            m_identity.GetCallId(&id);
            local->SetCallId(id);
        }
        call->SetLocalEndpoint(*local);
    } else {
        call->SetLocalEndpoint(*call->GetLocalEndpoint());
    }

    RefPtr<IPacket> reply;
    hr = WriteConnectReply(kReplyAccepted, *call->GetLocalEndpoint(), reply.put());
    if (FAILED(hr))
        return hr;
    hr = SendReply(pending->GetConnection(), reply.get());

    // The call watches the connection from now on.
    pending->SetAnswered();
    m_pPending.reset();
    Forget(pending.get(), CloseMode::Keep);
    void *view = nullptr;
    call->QueryInterface(IID_INetworkCall, &view);
    *out = static_cast<INetworkCall *>(view);
    return hr;
}

HRESULT Listener::RejectCall()
{
    HRESULT hr = E_UNEXPECTED;
    if (m_pPending) {
        RefPtr<IncomingConnectionSink> pending = m_pPending;
        RefPtr<IPacket> reply;
        EndpointDescriptor *local = m_pContext ? m_pContext->GetLocalEndpoint() : &m_identity;
        hr = WriteConnectReply(kReplyRefused, *local, reply.put());
        if (SUCCEEDED(hr)) {
            hr = SendReply(pending->GetConnection(), reply.get());
            // Nothing more is to be said to a refused caller: its connection is closed once the
            // refusal is on its way, rather than left open for as long as the caller likes.
            pending->SetAnswered();
            m_pPending.reset();
            Forget(pending.get(), CloseMode::CloseLater);
        }
    }
    m_identity.Clear();
    return hr;
}

HRESULT Listener::HandleOpenChannel(IncomingConnectionSink *from, const QUuid &call, int channel)
{
    if (!IsWatched(from))
        return E_UNEXPECTED;
    ZBTrace(kTraceLevel, QStringLiteral("Open channel %1").arg(channel));

    // Only the accepted caller, still waiting for its data channel, may open one; the call
    // never belongs to a caller that was refused or replaced.
    zbuid expected;
    int callState = -1;
    int callError = 0;
    if (m_pAcceptedCall) {
        m_pAcceptedCall->GetRemoteEndpoint()->GetCallId(&expected);
        m_pAcceptedCall->GetState(&callState, &callError);
    }
    const bool matches = m_pAcceptedCall && !expected.isNull() && call == expected
        && callState == CallIdle && from != m_pPending.get() && !from->IsAnswered();
    if (!matches) {
        static RepeatWarning s_warning(lcZbListener, "refused an open-channel request");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "refused an open-channel request that belongs to no accepted call";
        const HRESULT hr = SendChannelReply(from, kReplyRefused);
        Forget(from, CloseMode::CloseLater);
        return hr;
    }
    ListenerWaitingRequest request;
    request.openChannel = true;
    request.call = call;
    request.channel = channel;
    const HRESULT tls = RequireEncryption(from, kReplyChannelNeedsTls, true, request);
    if (tls != S_FALSE)
        return tls;

    RefPtr<Listener> self(this);
    RefPtr<Call> accepted = m_pAcceptedCall;
    RefPtr<IncomingConnectionSink> sink(from);
    HRESULT hr = accepted->SetDataConnection(from->GetConnection());
    if (FAILED(hr))
        return hr;
    if (from->IsEncrypted())
        accepted->SetChannelEncrypted(ChannelData);
    RefPtr<IPacket> reply;
    hr = WriteChannelReply(kReplyAccepted, reply.put());
    if (FAILED(hr))
        return hr;
    hr = SendReply(from->GetConnection(), reply.get());
    from->SetAnswered();
    Forget(from, CloseMode::Keep);
    accepted->EnterEstablished();
    return hr;
}

HRESULT Listener::OnOpenChannel(const QUuid &call, int channel)
{
    if (!m_pPending)
        return E_UNEXPECTED;
    RefPtr<IncomingConnectionSink> pending = m_pPending;
    return HandleOpenChannel(pending.get(), call, channel);
}

HRESULT Listener::RequireEncryption(IncomingConnectionSink *from, zbuint16 tlsStatus,
                                    bool openChannel,
                                    const ListenerWaitingRequest &request)
{
    if (!m_bEncryptionRequired || from->IsEncrypted())
        return S_FALSE;
    if (from->IsTlsStarted()) {
        // Only the TLS handshake can have brought this request; it is decided on once the
        // connection reports that it is encrypted (or dropped when it fails instead).
        from->SetWaitingRequest(request);
        return S_OK;
    }
    // The refusal leaves the connection waiting for the request again, over TLS.
    HRESULT hr = openChannel ? SendChannelReply(from, tlsStatus) : SendConnectReply(from, tlsStatus);
    if (SUCCEEDED(hr))
        hr = from->GetConnection()->StartEncryption(0);
    if (SUCCEEDED(hr))
        from->SetTlsStarted();
    else
        Forget(from, CloseMode::CloseLater);
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Closing

HRESULT Listener::HandleConnectionState(IncomingConnectionSink *from, int state, int)
{
    if (!IsWatched(from))
        return S_FALSE;
    if (state == ConnectionEncrypted) {
        from->SetEncrypted();
        if (from->HasWaitingRequest()) {
            RefPtr<IncomingConnectionSink> held(from);
            const ListenerWaitingRequest request = from->TakeWaitingRequest();
            if (request.openChannel)
                HandleOpenChannel(from, request.call, request.channel);
            else
                HandleConnectRequest(from, request.call, request.client, request.session,
                                     request.terminalType, request.name);
        }
        return S_FALSE;
    }
    if (state <= ConnectionEstablished)
        return S_FALSE;
    ZBTrace(kTraceLevel, QStringLiteral("Closing incoming connection"));
    RefPtr<Listener> self(this);
    if (m_pPending.get() == from) {
        m_pPending.reset();
        m_identity.Clear();
    }
    Forget(from, CloseMode::CloseLater);
    return S_OK;
}

HRESULT Listener::OnConnectionState(int state, int error)
{
    if (!m_pPending)
        return S_FALSE;
    RefPtr<IncomingConnectionSink> pending = m_pPending;
    return HandleConnectionState(pending.get(), state, error);
}

HRESULT Listener::OnPacket(IPacket *)
{
    return S_OK;
}

HRESULT Listener::DropPendingConnection()
{
    bool dropped = false;
    if (m_pPending) {
        RefPtr<IncomingConnectionSink> pending = std::move(m_pPending);
        Forget(pending.get(), CloseMode::CloseNow);
        dropped = true;
    }
    if (m_pAcceptedCall) {
        m_pAcceptedCall.reset();
        m_identity.Clear();
        dropped = true;
    }
    return dropped ? S_OK : S_FALSE;
}

bool Listener::IsWatched(IncomingConnectionSink *sink) const
{
    return std::any_of(m_incoming.begin(), m_incoming.end(),
                       [sink](const RefPtr<IncomingConnectionSink> &s) { return s.get() == sink; });
}

bool Listener::IsInHandshake(const IncomingConnectionSink *sink) const
{
    return sink && sink != m_pPending.get() && !sink->IsAnswered();
}

void Listener::MakeRoomForHandshake(const QHostAddress &source)
{
    auto count = [this](const std::function<bool(const IncomingConnectionSink *)> &match) {
        return int(std::count_if(m_incoming.begin(), m_incoming.end(),
                                 [this, &match](const RefPtr<IncomingConnectionSink> &s) {
                                     return IsInHandshake(s.get()) && match(s.get());
                                 }));
    };
    auto sameSource = [&source](const IncomingConnectionSink *s) { return s->GetSource() == source; };
    auto any = [](const IncomingConnectionSink *) { return true; };
    const int perSource = qMin(m_maxHandshakesPerSource, m_maxUnfinishedHandshakes);
    for (int n = count(sameSource); n >= perSource && CloseSilentLongest(sameSource); --n) {
        static RepeatWarning s_warning(lcZbListener, "too many callers in their handshake from one address");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "too many callers in their handshake from one address: closed its most silent one";
    }
    for (int n = count(any); n >= m_maxUnfinishedHandshakes && CloseSilentLongest(any); --n) {
        static RepeatWarning s_warning(lcZbListener, "too many callers in their handshake");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "too many callers in their handshake: closed the most silent one";
    }
}

bool Listener::CloseSilentLongest(const std::function<bool(const IncomingConnectionSink *)> &match)
{
    // Not the oldest: a caller whose handshake advances (a TLS handshake takes a few round trips)
    // is newer in its silence than one that stalled, however long ago either arrived. On a tie
    // the older one goes.
    IncomingConnectionSink *victim = nullptr;
    qint64 longest = -1;
    for (const RefPtr<IncomingConnectionSink> &sink : m_incoming) {
        if (!IsInHandshake(sink.get()) || !match(sink.get()))
            continue;
        const qint64 silent = sink->SilentForMs();
        if (silent > longest) {
            longest = silent;
            victim = sink.get();
        }
    }
    if (!victim)
        return false;
    Forget(victim, CloseMode::CloseNow);
    return true;
}

void Listener::ExpireHandshakes()
{
    RefPtr<Listener> self(this);
    const std::vector<RefPtr<IncomingConnectionSink>> watched = m_incoming;
    for (const RefPtr<IncomingConnectionSink> &sink : watched) {
        if (!IsWatched(sink.get()) || !IsInHandshake(sink.get()) || !sink->GetDeadline().hasExpired())
            continue;
        static RepeatWarning s_warning(lcZbListener, "a caller did not finish its handshake in time");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "closed a caller that did not finish its handshake in time";
        // From the timer, not from inside a report of the connection: closed at once.
        Forget(sink.get(), CloseMode::CloseNow);
    }
    ScheduleHandshakeTimer();
}

void Listener::ScheduleHandshakeTimer()
{
    qint64 next = -1;
    for (const RefPtr<IncomingConnectionSink> &sink : m_incoming) {
        if (!IsInHandshake(sink.get()) || sink->GetDeadline().isForever())
            continue;
        const qint64 left = sink->GetDeadline().remainingTime();
        if (next < 0 || left < next)
            next = left;
    }
    if (next < 0) {
        m_handshakeTimer.stop();
        return;
    }
    m_handshakeTimer.start(int(qMin<qint64>(next, std::numeric_limits<int>::max())));
}

void Listener::Forget(IncomingConnectionSink *sink, CloseMode mode)
{
    if (!sink)
        return;
    RefPtr<IncomingConnectionSink> held(sink);
    sink->Detach();
    m_incoming.erase(std::remove_if(m_incoming.begin(), m_incoming.end(),
                                    [sink](const RefPtr<IncomingConnectionSink> &s) {
                                        return s.get() == sink;
                                    }),
                     m_incoming.end());
    if (m_pPending.get() == sink)
        m_pPending.reset();
    if (mode == CloseMode::CloseNow && sink->GetConnection())
        sink->GetConnection()->Close();
    else if (mode == CloseMode::CloseLater)
        CloseLater(sink->GetConnection());
}

void Listener::ForgetAll()
{
    while (!m_incoming.empty()) {
        RefPtr<IncomingConnectionSink> sink = m_incoming.back();
        Forget(sink.get(), CloseMode::CloseNow);
    }
}

// ---------------------------------------------------------------------------------------------
// Replies

HRESULT Listener::WriteConnectReply(zbuint16 status, const EndpointDescriptor &local, IPacket **out)
{
    *out = nullptr;
    if (!m_pContext)
        return E_UNEXPECTED;
    RefPtr<IPacketAllocator> allocator;
    HRESULT hr = m_pContext->GetPacketAllocator(allocator.put());
    if (FAILED(hr))
        return hr;
    RefPtr<IPacket> packet;
    hr = allocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ConnectReplyFields fields;
    fields.status = status;
    local.GetCallId(&fields.id);
    local.GetClientId(&fields.clientId);
    local.GetSessionId(&fields.sessionId);
    int type = 0;
    local.GetTerminalType(&type);
    fields.terminalType = zbuint16(type);
    QString name;
    local.GetUserName(&name);
    fields.userName = name.toUtf8();
    hr = WritePacket(packet.get(), fields);
    if (FAILED(hr))
        return hr;
    *out = packet.detach();
    return S_OK;
}

HRESULT Listener::WriteChannelReply(zbuint16 status, IPacket **out)
{
    *out = nullptr;
    if (!m_pContext)
        return E_UNEXPECTED;
    RefPtr<IPacketAllocator> allocator;
    HRESULT hr = m_pContext->GetPacketAllocator(allocator.put());
    if (FAILED(hr))
        return hr;
    RefPtr<IPacket> packet;
    hr = allocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ChannelReplyFields fields;
    fields.status = status;
    hr = WritePacket(packet.get(), fields);
    if (FAILED(hr))
        return hr;
    *out = packet.detach();
    return S_OK;
}

HRESULT Listener::SendReply(IConnection *connection, IPacket *packet)
{
    if (!connection || !packet)
        return E_UNEXPECTED;
    // Pushed out at once: a TLS handshake or a close may follow right behind it.
    packet->SetFlush(true);
    return connection->SendPacket(packet);
}

HRESULT Listener::SendConnectReply(IncomingConnectionSink *to, zbuint16 status)
{
    RefPtr<IPacket> reply;
    EndpointDescriptor *local = m_pContext ? m_pContext->GetLocalEndpoint() : &m_identity;
    HRESULT hr = WriteConnectReply(status, *local, reply.put());
    if (FAILED(hr)) {
        static RepeatWarning s_warning(lcZbListener, "could not write a connect reply");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "could not write a connect reply";
        return hr;
    }
    return SendReply(to->GetConnection(), reply.get());
}

HRESULT Listener::SendChannelReply(IncomingConnectionSink *to, zbuint16 status)
{
    RefPtr<IPacket> reply;
    HRESULT hr = WriteChannelReply(status, reply.put());
    if (FAILED(hr)) {
        static RepeatWarning s_warning(lcZbListener, "could not write a channel reply");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "could not write a channel reply";
        return hr;
    }
    return SendReply(to->GetConnection(), reply.get());
}

} // namespace ZB
