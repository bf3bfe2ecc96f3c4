/*
 * Keeps one listener and at most one current call behind a single object and passes what they
 * report on to its own sinks. Connect and an accepting AcceptCall first end the current call, then
 * put the new one in m_pCall and advise this object on it through AdviseCall; Disconnect undoes
 * that and is also their cleanup after a failure. Initialize has to run before StartListening and
 * AcceptCall, since it creates the listener they need. Separately, PostWork and DrainWork form a
 * locked queue that is emptied from the event loop.
 */
#include "core/networkmanager.h"

#include "core/call.h"
#include "core/listener.h"
#include "core/moderation.h"
#include "core/packetpool.h"
#include "core/streamer.h"
#include "core/trace.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZbNetworkMgr, "telarix.core.networkmgr", QtWarningMsg)

namespace ZB {

namespace {

} // namespace

NetworkMgr::NetworkMgr(const QString &name)
    : QObject(nullptr),
      EventContainer(name),
      m_context(QStringLiteral("NetworkContext"))
{
    RegisterModerationFactory();
    AddEventSource(IID_INetworkNotification, &m_pNetworkMap,
                   QStringLiteral("NetworkMgr.m_pNetworkMap"));
}

NetworkMgr::~NetworkMgr()
{
    // The listener and the calls made by Connect were given a pointer to m_context. Members are
    // destroyed only after this body ends, so the context still exists while these references are
    // dropped.
    m_pListener.reset();
    m_pCall.reset();
    RemoveEventSource(IID_INetworkNotification, &m_pNetworkMap);
    CAutoLock lock(&m_workLock);
    m_workQueue.clear();
}

HRESULT NetworkMgr::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Each branch casts to the requested interface first: with several bases, the interfaces lie
    // at different addresses inside the object, and the caller uses the pointer as exactly that
    // one. A new interface base needs its own branch, or its id falls through to EventContainer.
    if (iid == IID_INetworkMgr)
        return AnswerInterface(static_cast<INetworkMgr *>(this), out);
    if (iid == IID_IListenerEvents)
        return AnswerInterface(static_cast<IListenerEvents *>(this), out);
    if (iid == IID_INetworkCallNotification)
        return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
    if (iid == IID_INetworkModerationNotification)
        return AnswerInterface(static_cast<INetworkModerationNotification *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

HRESULT NetworkMgr::Initialize()
{
    Uninitialize();
    RefPtr<PacketAllocator> pool(new (std::nothrow) PacketAllocator(QStringLiteral("PacketAllocator")));
    if (!pool) {
        Uninitialize();
        return E_FAIL;
    }
    m_context.SetPacketAllocator(static_cast<IPacketAllocator *>(pool.get()));
    // A repeated Initialize replaces the listener; the one it replaces stops first.
    if (m_pListener)
        StopListening();
    RefPtr<Listener> listener(new (std::nothrow) Listener(QStringLiteral("Listener")));
    if (!listener) {
        // Drops the pool set above. An earlier listener, already stopped at this point, stays in
        // m_pListener.
        Uninitialize();
        return E_FAIL;
    }
    listener->SetNetworkContext(&m_context);
    listener->SetProxy(m_proxy);
    // Hidden setting: how long a caller may take over its handshake, TLS included. Very slow
    // links (and sanitizer builds on a loaded machine) can need more than the default.
    const int handshakeMs = SettingsGetInt(QStringLiteral("custom_handshakeTimeoutMs"), 0, false);
    // Zero, the default, and negative values keep the listener's own limits. A value of 20000 sets
    // the time to 20000 ms and passes the listener's own constant for the number of unfinished
    // handshakes.
    if (handshakeMs > 0)
        listener->SetHandshakeLimits(Listener::kMaxUnfinishedHandshakes, handshakeMs);
    m_pListener = std::move(listener);
    return S_OK;
}

HRESULT NetworkMgr::Uninitialize()
{
    Disconnect();
    m_context.SetPacketAllocator(nullptr);
    return S_OK;
}

HRESULT NetworkMgr::StartListening(zbuint16 port)
{
    if (!m_pListener) {
        StopListening();
        return E_UNEXPECTED;
    }
    // The cookie doubles as the listening flag. A second call returns S_FALSE even for another
    // port, so changing the port takes a StopListening first.
    if (m_listenerCookie)
        return S_FALSE;
    StopListening();
    // A peer set up to accept TLS (certificate and key in its settings) takes TLS callers only:
    // a caller that asked for TLS refuses a plain acceptance, and a plain caller is told to
    // start TLS.
    m_pListener->SetEncryptionRequired(TlsServerIdentityConfigured());
    // Advised before Listen, so a caller that arrives at once already finds a sink. If Listen
    // fails, StopListening takes the advice back; a cookie left set would make later calls answer
    // S_FALSE with nothing listening.
    HRESULT hr = AdviseSink(static_cast<IListener *>(m_pListener.get()),
                            static_cast<IListenerEvents *>(this), IID_IListenerEvents,
                            &m_listenerCookie);
    if (SUCCEEDED(hr))
        hr = m_pListener->Listen(port);
    if (FAILED(hr)) {
        StopListening();
        return hr;
    }
    return hr;
}

HRESULT NetworkMgr::StopListening()
{
    if (!m_pListener)
        return S_FALSE;
    // Stops before unadvising, so that whatever the listener reports while stopping can still
    // arrive here. The listener object is kept for the next StartListening.
    m_pListener->StopListening();
    return UnadviseSink(static_cast<IListener *>(m_pListener.get()), IID_IListenerEvents,
                        &m_listenerCookie);
}

HRESULT NetworkMgr::GetProxy(QNetworkProxy *out)
{
    if (!out)
        return E_POINTER;
    *out = m_proxy;
    return S_OK;
}

HRESULT NetworkMgr::SetProxy(const QNetworkProxy &proxy)
{
    // Only stored: Connect hands it to the next call and Initialize to the next listener. A call
    // already running keeps the proxy it was given.
    m_proxy = proxy;
    return S_OK;
}

HRESULT NetworkMgr::AdviseCall()
{
    if (!m_pCall)
        return E_UNEXPECTED;
    // Needs m_pCall set. The call has two event sources, each with its own cookie; when the second
    // advice fails, the first stays in place and the caller's Disconnect removes it.
    HRESULT hr = AdviseSink(m_pCall.get(), static_cast<INetworkCallNotification *>(this),
                            IID_INetworkCallNotification, &m_callCookie);
    if (SUCCEEDED(hr))
        hr = AdviseSink(m_pCall.get(), static_cast<INetworkModerationNotification *>(this),
                        IID_INetworkModerationNotification, &m_moderationCookie);
    return hr;
}

HRESULT NetworkMgr::Connect(const QString &host, zbuint16 port, bool ssl, const QString &password)
{
    // The password itself never reaches a trace.
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("%1 Connect (%2://%3:%4 %5)")
                                 .arg(GetDebugName(),
                                      ssl ? QStringLiteral("ssl") : QStringLiteral("tcp"), host)
                                 .arg(port)
                                 .arg(password.isEmpty() ? QStringLiteral("<empty>")
                                                         : QStringLiteral("<set>")));
    // Comes before the steps that can fail, so a failed Connect leaves the manager without a call
    // and does not bring the previous one back.
    Disconnect();
    m_host = host;
    m_port = port;
    m_bSsl = ssl;

    RefPtr<Call> call(new (std::nothrow) Call(QStringLiteral("Call")));
    if (!call)
        return E_OUTOFMEMORY;
    // Made current before it is set up, because AdviseCall works on m_pCall and the failure path
    // relies on Disconnect finding the call there.
    m_pCall.reset(static_cast<INetworkCall *>(call.get()));

    HRESULT hr = call->SetNetworkContext(&m_context);
    if (SUCCEEDED(hr))
        hr = call->SetHostName(host);
    if (SUCCEEDED(hr))
        hr = call->SetPort(port);
    if (SUCCEEDED(hr)) {
        call->SetEncryptionRequested(ssl);
        hr = call->SetPassword(password);
    }
    if (SUCCEEDED(hr)) {
        call->SetProxy(m_proxy);
        // A null call id makes the call create a fresh one, so two calls never share an id.
        EndpointDescriptor *local = m_context.GetLocalEndpoint();
        // This changes the context's own endpoint, not a copy, so an id left there by an earlier
        // call is cleared before the endpoint is handed over.
        local->SetCallId(zbuid());
        hr = call->SetLocalEndpoint(*local);
    }
    // Must precede m_pCall->Connect, or state changes raised during that call would reach no sink.
    if (SUCCEEDED(hr))
        hr = AdviseCall();
    if (SUCCEEDED(hr))
        hr = m_pCall->Connect();
    if (FAILED(hr)) {
        Disconnect();
        return hr;
    }
    return hr;
}

HRESULT NetworkMgr::AcceptCall(bool accept)
{
    if (!m_pListener)
        return E_UNEXPECTED;
    // Refusing a waiting caller leaves the current call untouched.
    if (!accept)
        return m_pListener->RejectCall();
    // The current call ends before the listener is asked, so it is gone even when accepting then
    // fails.
    Disconnect();
    RefPtr<INetworkCall> call;
    HRESULT hr = m_pListener->AcceptCall(call.put());
    // A success code without a call counts as a failure, since AdviseCall and later users need the
    // object.
    if (SUCCEEDED(hr) && !call)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
        m_pCall = std::move(call);
        hr = AdviseCall();
    }
    if (FAILED(hr)) {
        Disconnect();
        return hr;
    }
    return S_OK;
}

HRESULT NetworkMgr::Disconnect()
{
    if (!m_pCall)
        return S_OK;
    // Close can reach sinks that call back into this manager and clear m_pCall. This second
    // reference keeps the call alive until both sinks are unadvised.
    const RefPtr<INetworkCall> call = m_pCall;
    // Still advised here, so the sinks see the call's final state.
    call->Close();
    UnadviseSink(call.get(), IID_INetworkCallNotification, &m_callCookie);
    UnadviseSink(call.get(), IID_INetworkModerationNotification, &m_moderationCookie);
    m_pCall.reset();
    return S_OK;
}

HRESULT NetworkMgr::GetCall(INetworkCall **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_pCall)
        return E_UNEXPECTED;
    m_pCall.copyTo(out);
    return S_OK;
}

HRESULT NetworkMgr::OnIncomingCall(const zbuid &call, const QString &name)
{
    // The lambda captures the arguments by reference, which holds because Raise runs it before
    // returning.
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnIncomingCall(call, name);
                                       });
}

HRESULT NetworkMgr::OnCallState(int state, int error)
{
    // During Disconnect this runs from inside Close while m_pCall is still set, so a sink that
    // asks GetCall then still gets the closing call.
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnCallState(state, error);
                                       });
}

HRESULT NetworkMgr::OnCallPacket(int channel, IPacket *packet)
{
    // No reference is taken on the packet here; it is passed on as received.
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnPacket(channel, packet);
                                       });
}

HRESULT NetworkMgr::OnMediaRequested(const zbuid &call, zbuint32 code, bool requested)
{
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnMediaRequested(call, code, requested);
                                       });
}

HRESULT NetworkMgr::OnMediaGranted(const zbuid &call, zbuint32 code, bool granted)
{
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnMediaGranted(call, code, granted);
                                       });
}

HRESULT NetworkMgr::OnRateControl(zbuint32 sendRate)
{
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnRateControl(sendRate);
                                       });
}

HRESULT NetworkMgr::OnParticipantEnter(const zbuid &call, const zbuid &client,
                                       ETerminalType terminalType, const QString &name)
{
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnParticipantEnter(call, client,
                                                                           terminalType, name);
                                       });
}

HRESULT NetworkMgr::OnParticipantLeave(const zbuid &call)
{
    return Raise<INetworkNotification>(m_pNetworkMap, IID_INetworkNotification,
                                       [&](INetworkNotification *sink) {
                                           return sink->OnParticipantLeave(call);
                                       });
}

HRESULT NetworkMgr::PostWork(std::function<HRESULT()> item)
{
    // An empty function is refused here, because calling it in DrainWork would throw.
    if (!item)
        return E_POINTER;
    {
        CAutoLock lock(&m_workLock);
        m_workQueue.push_back(std::move(item));
    }
    // Posted after the item is queued, so the event cannot be handled before its item is there. Qt
    // takes ownership of the event, and postEvent may be called from any thread.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kWorkEventType)));
    return S_OK;
}

HRESULT NetworkMgr::DrainWork()
{
    // One pass empties the queue: with three items posted, the first event runs all three and the
    // other two events find nothing and get S_FALSE. A failing item does not stop the loop, so
    // E_FAIL followed by S_OK returns S_OK.
    HRESULT result = S_FALSE;
    for (;;) {
        std::function<HRESULT()> item;
        {
            CAutoLock lock(&m_workLock);
            if (m_workQueue.empty())
                break;
            // Moved out and removed under the lock, so the item belongs to this pass alone before
            // it runs.
            item = std::move(m_workQueue.front());
            m_workQueue.pop_front();
        }
        // Runs without the lock, so an item may queue more work.
        result = item();
    }
    return result;
}

void NetworkMgr::customEvent(QEvent *event)
{
    // Qt delivers event types from QEvent::User (1000) upwards here, which includes 1001. Other
    // types are ignored, and the result of DrainWork is dropped.
    if (event->type() == QEvent::Type(kWorkEventType))
        DrainWork();
}

} // namespace ZB
