/*
 * Takes callers from an acceptor, sees them through their handshake and turns one of them into a
 * call. An arrival gets a connection and a sink in m_incoming; the sink passes the connection's
 * reports to the Handle methods, which turn away sinks no longer in that list. A connect request
 * makes its sender m_pPending until it is answered, and an open-channel request with the accepted
 * call's id then supplies the data connection. Where encryption is required, a request in the
 * clear is refused, TLS is started and the request is expected again. A timer and a trimming pass
 * bound the unfinished handshakes.
 */
#include "core/listener.h"

#include "core/call.h"
#include "core/connectioninitiator.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "core/repeatwarning.h"
#include "core/connectiontls.h"
#include "core/trace.h"

#include <QLoggingCategory>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <tuple>

// Refused callers and failed replies; never user names or ids. A caller can cause these at will,
// so each kind is summarised once it repeats.
Q_LOGGING_CATEGORY(lcZbListener, "telarix.core.listener", QtWarningMsg)

namespace ZB {

namespace {

// Status values of the connect and channel replies. The two NeedsTls values are sent by
// RequireEncryption, one for each kind of request; unlike a plain refusal they leave the
// connection open so that TLS can start on it.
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
    // The lambda carries its own reference, so the connection still exists when the event loop
    // gets round to closing it, even if the sink and the listener have dropped theirs by then.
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
}

HandshakeActivity Listener::IncomingConnectionSink::GetActivity() const
{
    // A connection that offers no statistics, or fails to give them, yields a default
    // HandshakeActivity, so the callers of this method need no error path. The reset after a
    // failure discards whatever may have been half filled in.
    HandshakeActivity activity;
    RefPtr<INetworkStreamStatistics> statistics;
    if (m_pConnection
        && SUCCEEDED(m_pConnection->QueryInterface(IID_INetworkStreamStatistics,
                                                   reinterpret_cast<void **>(statistics.put())))
        && statistics
        && FAILED(statistics->GetHandshakeActivity(&activity)))
        activity = HandshakeActivity();
    return activity;
}

void Listener::IncomingConnectionSink::NoteStep(qint64 now, bool advanced)
{
    // A request counts as a step but not as an advance; a handshake that moved on counts as both.
    // The byte count taken now is the mark WeighHandshakes compares with later: if 300 bytes were
    // taken at this step and 340 are taken then, the last 40 led to no step.
    ++m_steps;
    m_lastStepMs = now;
    if (advanced)
        m_advancedMs = now;
    m_bytesAtStep = GetActivity().bytesTaken;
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
    // One pointer serves both registrations, because a raise asks the sink for the event interface
    // it needs through QueryInterface. If the second registration fails, the first stays in place
    // until Detach removes it.
    IBaseObject *self = static_cast<IConnectionEvents *>(this);
    HRESULT hr = AdviseSink(m_pConnection.get(), self, IID_IServerConnectionNotification,
                            &m_notificationCookie);
    if (SUCCEEDED(hr))
        hr = AdviseSink(m_pConnection.get(), self, IID_IConnectionEvents, &m_eventsCookie);
    return hr;
}

void Listener::IncomingConnectionSink::Detach()
{
    // Cleared first, so a report that still reaches this sink ends with E_UNEXPECTED instead of
    // touching a listener that may be gone. The connection pointer is kept, because Forget closes
    // the connection after detaching.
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
    NoteStep(m_pListener->Now(), false);
    // Handling the request may end in Forget, which drops the list's reference on this sink. This
    // one keeps the sink alive until the call has returned; the other handlers below hold one for
    // the same reason.
    RefPtr<IncomingConnectionSink> self(this);
    return m_pListener->HandleConnectRequest(this, call, client, session, terminalType, name);
}

HRESULT Listener::IncomingConnectionSink::OnOpenChannel(const QUuid &call, int channel)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    NoteStep(m_pListener->Now(), false);
    RefPtr<IncomingConnectionSink> self(this);
    return m_pListener->HandleOpenChannel(this, call, channel);
}

HRESULT Listener::IncomingConnectionSink::OnHandshakeAdvanced()
{
    if (!m_pListener)
        return E_UNEXPECTED;
    NoteStep(m_pListener->Now(), true);
    return S_OK;
}

HRESULT Listener::IncomingConnectionSink::OnConnectionState(int state, int error)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    // Finishing TLS is progress the caller cannot fake by merely sending data, so it renews the
    // grace that protects it from trimming. Other states are passed on without being counted as a
    // step.
    if (state == ConnectionEncrypted)
        NoteStep(m_pListener->Now(), true);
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
    // One timer serves all callers: ScheduleHandshakeTimer sets it to the nearest deadline, and
    // ExpireHandshakes sets it again for those that are left.
    m_handshakeTimer.setSingleShot(true);
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, [this] { ExpireHandshakes(); });
}

Listener::~Listener()
{
    // As StopListening, without the reference on itself that a live listener takes there.
    m_handshakeTimer.stop();
    if (m_pAcceptor) {
        // Unadvised before the abort, so that the acceptor's closing is not reported to a listener
        // that is being destroyed.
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
    // The context can be replaced by another one but not taken away: null is refused, and so is
    // the context already set. The pointer is handed to acceptors, connections and calls as they
    // are made, so a change does not reach those that exist.
    if (!context || context == m_pContext)
        return E_FAIL;
    m_pContext = context;
    return S_OK;
}

zbuint16 Listener::GetListeningPort() const
{
    return m_pAcceptor ? m_pAcceptor->GetListeningPort() : 0;
}

void Listener::SetClock(std::function<qint64()> clock)
{
    // The clock drives the step times and the grace used in weighing callers. Handshake deadlines
    // run on QDeadlineTimer and do not follow it. An empty function brings back the steady clock.
    m_clock = std::move(clock);
}

qint64 Listener::Now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Listener::SetHandshakeLimits(int maxUnfinished, int timeoutMs, int maxPerSource)
{
    // Zero or a negative value leaves that limit as it is, so one limit can be changed alone. A
    // new timeout applies to callers that arrive later; those already watched keep the deadline
    // they were given.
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
    // Listening again starts from nothing: the former acceptor, the callers it brought and an
    // accepted call still held here are let go before the new port is opened.
    StopListening();
    m_port = port;
    m_pAcceptor.reset();
    // Callers' handshakes count against their time limit from the moment they are taken.
    PrepareConnectionTls(true);

    auto *acceptor = new (std::nothrow) Acceptor(QStringLiteral("Acceptor"));
    if (!acceptor)
        return E_OUTOFMEMORY;
    m_pAcceptor.reset(acceptor);
    acceptor->SetNetworkContext(m_pContext);
    acceptor->SetPort(port);
    // Registered before Open, so no arrival can be reported while nobody listens. The acceptor is
    // already in m_pAcceptor at this point; if this or Open fails it stays there until the next
    // Listen or StopListening takes it down.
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
    // Moved out of the member before anything is torn down, so a nested call to StopListening
    // finds no acceptor and returns S_FALSE at once. The reference on the listener itself covers
    // the case that the teardown drops the last one from outside.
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
    // An arrival is the only acceptor state acted on. OpenPendingConnection then takes the new
    // connection over from the acceptor, which serves as its connector.
    if (state != ConnectorConnected)
        return S_FALSE;
    ZBTrace(kTraceLevel, QStringLiteral("A new incoming connection has been opened!!!"));
    return OpenPendingConnection();
}

HRESULT Listener::OpenPendingConnection()
{
    if (!m_pAcceptor)
        return E_UNEXPECTED;
    // Kept with the sink, because the limit for one address groups the callers by it.
    const QHostAddress source = m_pAcceptor->GetPeerAddress();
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
    sink->SetSource(source);
    sink->NoteStep(Now(), false);
    // The deadline is fixed on arrival and no later step extends it, so a caller cannot stay
    // unanswered for longer by keeping its handshake moving.
    sink->SetDeadline(QDeadlineTimer(m_handshakeTimeoutMs));
    // Listed before Advise and Open, since either may already bring a report and the handlers
    // accept only sinks found in this list. On failure Forget takes the entry out again.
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
    // Room is made once the burst of connections the system had waiting is taken and the event
    // loop has gone round once, and normally before their requests are answered: by then each
    // newcomer has had its chance to say something (a caller slower to speak than a flood, whose
    // first bytes come from its own program's event loop, is not closed before it could), and no
    // TLS is started for connections about to be closed.
    if (!m_bTrimPosted) {
        // One pass serves a whole burst: if 50 callers are taken in a row, the first posts the
        // trimming and the other 49 find the flag set. The flag is cleared before the pass runs,
        // so arrivals during it post a new one. The call is bound to m_trimContext, a member, so
        // Qt drops it if the listener is destroyed first.
        m_bTrimPosted = true;
        QMetaObject::invokeMethod(
            &m_trimContext,
            [this] {
                m_bTrimPosted = false;
                TrimHandshakes();
            },
            Qt::QueuedConnection);
    }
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
    // Gathered before the encryption check because RequireEncryption may have to keep the request
    // until TLS is complete.
    ListenerWaitingRequest request;
    request.call = call;
    request.client = client;
    request.session = session;
    request.terminalType = terminalType;
    request.name = name;
    // S_FALSE means go on. Any other result ends the matter for now: the request was put aside, or
    // the caller was told to come back over TLS, or it was let go.
    const HRESULT tls = RequireEncryption(from, kReplyConnectNeedsTls, false, request);
    if (tls != S_FALSE)
        return tls;
    // The pending caller itself passes this test, so when it asks again its new identity replaces
    // the old one and the event is raised again. Somebody else is refused and the pending caller
    // is not disturbed.
    if (from->IsAnswered() || (m_pPending && m_pPending.get() != from)) {
        // One caller at a time: a newcomer is told no and let go.
        static RepeatWarning s_warning(lcZbListener, "refused a caller while another one waits");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "refused a caller while another one waits for an answer";
        SendConnectReply(from, kReplyRefused);
        Forget(from, CloseMode::CloseLater);
        return E_FAIL;
    }
    // Pending caller and identity are complete before the event is raised, because a sink may
    // answer with AcceptCall or RejectCall from inside it. The result of the raise does not matter
    // to the connection, hence the plain S_OK.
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
    // The listener's own form of the event names no connection, so it is applied to the pending
    // caller; without one there is nothing to apply it to. OnOpenChannel and OnConnectionState
    // below work the same way.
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
    // The listener keeps one accepted call, the one that may still get its data channel. An
    // earlier one loses the listener's reference here and can no longer be matched by
    // HandleOpenChannel.
    m_pAcceptedCall.reset();

    auto *raw = new (std::nothrow) Call(QStringLiteral("Call"));
    if (!raw)
        return E_OUTOFMEMORY;
    m_pAcceptedCall.reset(raw);
    Call *call = raw;
    RefPtr<IncomingConnectionSink> pending = m_pPending;
    call->SetNetworkContext(m_pContext);
    HRESULT hr = call->SetControlConnection(pending->GetConnection());
    // On this and the later early returns the caller is still pending and its connection is still
    // watched, so RejectCall or StopListening can deal with it.
    if (FAILED(hr))
        return hr;
    // TLS was completed before the call existed, so the call could not see that report and has to
    // be told.
    if (pending->IsEncrypted())
        call->SetChannelEncrypted(ChannelControl);
    call->SetRemoteEndpoint(m_identity);
    call->SetProxy(m_proxy);

    if (m_pContext) {
        // The local endpoint is shared with every later call: it keeps the caller's session.
        EndpointDescriptor *local = m_pContext->GetLocalEndpoint();
        zbuid id;
        // The reply below is written from the call's local endpoint, so the session id set here is
        // also the one the caller gets back. The call id is taken over only when the local
        // terminal type is 2.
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
    // The result is returned at the end, but a failed send does not stop the handover: *out is set
    // all the same. Whoever calls this must look at both the result and the pointer, and release
    // the call in either case.
    hr = SendReply(pending->GetConnection(), reply.get());

    // The call watches the connection from now on.
    pending->SetAnswered();
    m_pPending.reset();
    // Keep detaches the sink and leaves the connection open. The sink must be off the list, or the
    // listener would treat the end of the call as the loss of a waiting caller and close the
    // connection itself.
    Forget(pending.get(), CloseMode::Keep);
    void *view = nullptr;
    // The view brings a reference for the caller of AcceptCall; m_pAcceptedCall keeps its own,
    // which the match of the data channel needs.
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
        // Without a context this points at m_identity, so the identity may be cleared only after
        // the reply is written. If the reply cannot be written, the connection stays watched and
        // the failure is returned.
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
    // The value -1 stands for no accepted call, so the state test below cannot succeed by
    // accident.
    int callState = -1;
    int callError = 0;
    if (m_pAcceptedCall) {
        m_pAcceptedCall->GetRemoteEndpoint()->GetCallId(&expected);
        m_pAcceptedCall->GetState(&callState, &callError);
    }
    // The null test matters because a request with a null id would otherwise match a call whose
    // remote id was never set. The call must still be idle: once it has left that state, a second
    // connection with the right id is refused. The pending caller cannot open a channel either,
    // since its connection is meant for control.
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
    // Checked after the match, so TLS is not started for a request that would be refused anyway.
    const HRESULT tls = RequireEncryption(from, kReplyChannelNeedsTls, true, request);
    if (tls != S_FALSE)
        return tls;

    // Forget drops the list's reference on the sink, and EnterEstablished may lead others to let
    // go of the call or the listener. These three references keep all of them in place until the
    // method returns.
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
    // The reply is handed to the connection before EnterEstablished, so it goes ahead of anything
    // the call sends once it is established. The call is established even if this send fails; the
    // failure is only returned.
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
    // Gives S_FALSE when the request may be handled now, S_OK when it was put aside until TLS is
    // complete, and E_FAIL when it was refused in the clear. A connect request in the clear thus
    // runs through twice: first E_FAIL with TLS started, then, repeated over TLS, S_FALSE.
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
    // The order matters: the caller learns from the reply, still in the clear, that TLS comes
    // next. Only when both steps succeeded is the sink marked; if either fails the caller could
    // not go on, and it is let go.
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
    // Handled before the comparison below, which would otherwise decide by the numeric value of
    // the state. SetEncrypted comes before the waiting request is replayed, so that
    // RequireEncryption now lets it through.
    if (state == ConnectionEncrypted) {
        from->SetEncrypted();
        if (from->HasWaitingRequest()) {
            // The replayed request may be refused and its sink forgotten, so the sink is held
            // until the handler is back.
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
    // States up to established need no action. Those beyond it are taken as the end of the
    // connection, and the sink is dropped with them.
    if (state <= ConnectionEstablished)
        return S_FALSE;
    ZBTrace(kTraceLevel, QStringLiteral("Closing incoming connection"));
    RefPtr<Listener> self(this);
    // The identity describes the pending caller, so it goes with that caller. If another
    // connection ends, the one waiting for an answer keeps its place and its identity.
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
        // Moved out first, so that no pending caller is seen by anything that runs while its
        // connection closes.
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

// Compares addresses only and does not look into the sink. The handlers start with it, so a report
// that comes in after Forget has no effect on the listener.
bool Listener::IsWatched(IncomingConnectionSink *sink) const
{
    return std::any_of(m_incoming.begin(), m_incoming.end(),
                       [sink](const RefPtr<IncomingConnectionSink> &s) { return s.get() == sink; });
}

bool Listener::IsInHandshake(const IncomingConnectionSink *sink) const
{
    // The pending caller has done its part and waits for an answer from this side, so neither the
    // limits nor the deadline apply to it.
    return sink && sink != m_pPending.get() && !sink->IsAnswered();
}

int Listener::CountInHandshake(const std::function<bool(const IncomingConnectionSink *)> &match) const
{
    return int(std::count_if(m_incoming.begin(), m_incoming.end(),
                             [this, &match](const RefPtr<IncomingConnectionSink> &s) {
                                 return IsInHandshake(s.get()) && match(s.get());
                             }));
}

// With limits of 20 in all and 5 for one address, a single busy address may have 20 callers in
// their handshake; as soon as a second address has one too, each may have 5. The smaller of the
// two limits is used, so a limit per address set above the total has no effect.
int Listener::PerSourceLimit(int sources) const
{
    // The limit of one address keeps room for the others; while no other address has a caller
    // in its handshake it would only shrink the room of the callers that share the busy address
    // (one NAT, one office), flood or not.
    return sources > 1 ? qMin(m_maxHandshakesPerSource, m_maxUnfinishedHandshakes) : m_maxUnfinishedHandshakes;
}

bool Listener::IsOverHandshakeLimit() const
{
    if (CountInHandshake([](const IncomingConnectionSink *) { return true; }) > m_maxUnfinishedHandshakes)
        return true;
    // Only callers in their handshake are counted, so an address whose one connection is pending
    // does not count as a second source and does not tighten the limit for the others.
    QHash<QHostAddress, int> perSource;
    for (const RefPtr<IncomingConnectionSink> &sink : m_incoming) {
        if (IsInHandshake(sink.get()))
            ++perSource[sink->GetSource()];
    }
    const int limit = PerSourceLimit(int(perSource.size()));
    return std::any_of(perSource.cbegin(), perSource.cend(), [limit](int n) { return n > limit; });
}

void Listener::TrimHandshakes()
{
    RefPtr<Listener> self(this);
    if (!IsOverHandshakeLimit()) {
        MarkHadTheirChance();
        return;
    }
    // Weighed once each: what a caller sent is asked of the system, which costs a little.
    std::vector<Standing> standings = WeighHandshakes();
    // The lowest rank is closed first, so the list runs from the caller least along to the one
    // most along.
    std::sort(standings.begin(), standings.end(),
              [](const Standing &a, const Standing &b) { return a.rank < b.rank; });
    // Closes up to the given number of matching callers and returns how many it could not close
    // because the rest had moved on. Entries stay in the vector and are only marked, so the
    // ranking and the counts taken from it keep their meaning.
    auto closeLeastAdvanced = [&](const std::function<bool(const Standing &)> &match, int over) {
        for (Standing &standing : standings) {
            if (over <= 0)
                break;
            if (standing.closed || standing.movedOn || !match(standing))
                continue;
            standing.closed = true;
            --over;
            Forget(standing.sink.get(), CloseMode::CloseNow);
        }
        return over;
    };
    std::vector<QHostAddress> sources;
    for (const Standing &standing : standings) {
        if (std::find(sources.begin(), sources.end(), standing.sink->GetSource()) == sources.end())
            sources.push_back(standing.sink->GetSource());
    }
    // Follows how many callers remain while addresses are trimmed one after another, so that the
    // pass over all of them closes no more than is still needed.
    int left = int(standings.size());
    for (const QHostAddress &source : sources) {
        const auto sameSource = [&source](const Standing &s) { return s.sink->GetSource() == source; };
        const int over = int(std::count_if(standings.begin(), standings.end(), sameSource))
            - PerSourceLimit(int(sources.size()));
        if (over <= 0)
            continue;
        // What was really closed is the excess minus the part that could not be closed. With 12
        // callers from one address, a limit of 5 and 9 that moved on, the excess is 7, 3 are
        // closed, 4 is returned, and left falls by 3.
        left -= over - closeLeastAdvanced(sameSource, over);
        static RepeatWarning s_warning(lcZbListener, "too many callers in their handshake from one address");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "too many callers in their handshake from one address: closed those least along";
    }
    // The addresses can each be within their limit and still add up to too many: six addresses
    // with 5 callers each make 30 against a total of 20, so 10 more are closed here, whatever
    // their address.
    if (left > m_maxUnfinishedHandshakes) {
        closeLeastAdvanced([](const Standing &) { return true; }, left - m_maxUnfinishedHandshakes);
        static RepeatWarning s_warning(lcZbListener, "too many callers in their handshake");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "too many callers in their handshake: closed those least along";
    }
    // Marked after the weighing and not before it. A silent newcomer is therefore weighed as one
    // that may still speak in its first pass, and as one that never spoke from the next pass on.
    MarkHadTheirChance();
    if (IsOverHandshakeLimit()) {
        // Every one left moved on within the grace; they are weighed again at the next arrival.
        static RepeatWarning s_warning(lcZbListener, "more callers in their handshake than the limit, all moving on");
        if (s_warning.Admit())
            qCWarning(lcZbListener) << "more callers in their handshake than the limit, every one of them moving on";
    }
    // Closing callers may have removed the nearest deadline, so the timer is set anew.
    ScheduleHandshakeTimer();
}

bool Listener::IsDataChannelOfAcceptedCall(const QByteArray &head) const
{
    // Looks at bytes the connection has not read yet, to spot the data channel of the accepted
    // call before its request is handled. A head shorter than a frame header is not examined,
    // which keeps the reads below within the data.
    if (!m_pAcceptedCall || head.size() < FrameReader::kHeaderSize)
        return false;
    zbuid expected;
    int state = -1;
    int error = 0;
    m_pAcceptedCall->GetRemoteEndpoint()->GetCallId(&expected);
    m_pAcceptedCall->GetState(&state, &error);
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    constexpr uchar kOpenChannelClass = 3;
    // The id read at offset 6 must be that of the accepted call, and the call must still be idle.
    // Frame bytes alone are not enough, or anybody could earn this protection by sending a
    // well-formed request.
    return state == CallIdle && !expected.isNull() && bytes[0] == 0x42 && bytes[1] == 0x5A
        && bytes[2] == kOpenChannelClass && Wire::GetUid(bytes + 6) == expected;
}

void Listener::MarkHadTheirChance()
{
    for (const RefPtr<IncomingConnectionSink> &sink : m_incoming)
        sink->SetHadItsChance();
}

std::vector<Listener::Standing> Listener::WeighHandshakes() const
{
    // Not the one that has been silent longest: a flood keeps its connections talking (a request,
    // the first bytes of a TLS record), while a real caller in the middle of a TLS handshake is
    // silent while it waits for its own side. What tells them apart is whether what the caller
    // sent made its handshake move on.
    enum Kind { NeverSpoke, Stalled, Waiting };
    const qint64 now = Now();
    std::vector<Standing> standings;
    for (size_t i = 0; i < m_incoming.size(); ++i) {
        IncomingConnectionSink *sink = m_incoming[i].get();
        if (!IsInHandshake(sink))
            continue;
        const HandshakeActivity activity = sink->GetActivity();
        Standing standing;
        standing.sink.reset(sink);
        // A caller that moved on is not closed by trimming, whatever its rank. That holds within
        // the grace after an advance, while an answer is waiting, and for the data channel the
        // accepted call needs. The advance time is negative until there has been one, hence the
        // first test.
        standing.movedOn = (sink->GetAdvancedMs() >= 0 && now - sink->GetAdvancedMs() < kHandshakeAdvanceGraceMs)
            || activity.answerWaiting || IsDataChannelOfAcceptedCall(activity.unreadHead);
        // Waiting is what remains when nothing speaks against the caller. It becomes stalled if
        // bytes were taken since its last step without a new one, if an incomplete record is all
        // that has come since, or if nothing is unread and the grace has passed since that step.
        Kind kind = Waiting;
        if (activity.bytesTaken + activity.bytesUnread == 0 && sink->HadItsChance())
            kind = NeverSpoke;
        else if (activity.bytesTaken > sink->GetBytesAtStep()
                 || (activity.bytesTaken == sink->GetBytesAtStep() && activity.unreadRecordIncomplete)
                 || (activity.bytesUnread == 0 && now - sink->GetLastStepMs() >= kHandshakeAdvanceGraceMs))
            kind = Stalled;
        // Those that may still be answering keep their place against later ones: first come,
        // first served. The others go oldest first.
        const bool firstComeFirstServed = kind == Waiting;
        // Compared from left to right: kind, then steps, so fewer steps go first, then time, then
        // arrival. The negated time turns the order round for waiting callers: last steps at 1000
        // and 1200 become -1000 and -1200, so the later one is closed first. For stalled callers
        // 1000 sorts before 1200 and the older one goes.
        standing.rank = std::make_tuple(int(kind), sink->GetSteps(),
                                        firstComeFirstServed ? -sink->GetLastStepMs() : sink->GetLastStepMs(),
                                        firstComeFirstServed ? -qint64(i) : qint64(i));
        standings.push_back(std::move(standing));
    }
    return standings;
}

void Listener::ExpireHandshakes()
{
    RefPtr<Listener> self(this);
    // A copy, because Forget erases from m_incoming while the loop runs. Closing one caller can
    // also lead to others being dropped, so each is checked against the live list before it is
    // judged.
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
    // The timer may have fired with nobody overdue, for instance when the caller it was set for
    // has been answered meanwhile, since Forget does not touch it. Setting it again here covers
    // those still in their handshake.
    ScheduleHandshakeTimer();
}

void Listener::ScheduleHandshakeTimer()
{
    // The value -1 means that no deadline was found. With 4000 and 1500 ms left the timer is set
    // to 1500; a deadline already past has 0 left and lets the timer fire on the next round of the
    // event loop.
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
    // The remaining time is 64 bits wide and the timer takes an int, so it is capped. A timer that
    // fires early because of the cap finds nobody expired and is simply set again.
    m_handshakeTimer.start(int(qMin<qint64>(next, std::numeric_limits<int>::max())));
}

void Listener::Forget(IncomingConnectionSink *sink, CloseMode mode)
{
    if (!sink)
        return;
    // The erase below may drop the last other reference on the sink, which is still needed
    // afterwards to reach its connection.
    RefPtr<IncomingConnectionSink> held(sink);
    // Detached before the connection is closed, so the closing is not reported back into the
    // listener.
    sink->Detach();
    m_incoming.erase(std::remove_if(m_incoming.begin(), m_incoming.end(),
                                    [sink](const RefPtr<IncomingConnectionSink> &s) {
                                        return s.get() == sink;
                                    }),
                     m_incoming.end());
    if (m_pPending.get() == sink)
        m_pPending.reset();
    // CloseNow is for places outside a report of this connection, such as the timer and the
    // trimming; CloseLater is for the handlers, which run inside one. Keep does neither, because
    // the call has taken the connection over.
    if (mode == CloseMode::CloseNow && sink->GetConnection())
        sink->GetConnection()->Close();
    else if (mode == CloseMode::CloseLater)
        CloseLater(sink->GetConnection());
}

void Listener::ForgetAll()
{
    // Takes the last entry until none is left instead of iterating, since the list changes under
    // each Forget. Every round removes at least that entry, so the loop ends.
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
    // The packet comes from the context's allocator, so without a context no reply can be written,
    // and *out stays null on each failure.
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
    // The ids are those of the endpoint passed in: the call's local endpoint when a caller is
    // accepted, otherwise the context's.
    local.GetCallId(&fields.id);
    local.GetClientId(&fields.clientId);
    local.GetSessionId(&fields.sessionId);
    int type = 0;
    local.GetTerminalType(&type);
    fields.terminalType = zbuint16(type);
    QString name;
    local.GetUserName(&name);
    fields.userName = name.toUtf8();
    // The packet is handed out only after it was written completely; until then the smart pointer
    // gives it back on an early return. Detaching passes its reference on to the caller.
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
    // A channel reply carries a status and no identity, so unlike the connect reply it needs no
    // endpoint.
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
    // Nothing was sent in this case. The failure is returned so that RequireEncryption does not
    // start TLS with a caller that was never told about it; the refusing handlers close the
    // connection either way.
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
