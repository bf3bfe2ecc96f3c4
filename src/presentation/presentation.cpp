#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "core/call.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/repeatwarning.h"
#include "foundation/settings.h"
#include "platform/x11input.h"
#include "viewer/outline.h"
#include "viewer/remotescreenwindow.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace ZB {

namespace {

Q_LOGGING_CATEGORY(lcPresentation, "telarix.presentation")

// Offsets of the session packet header: the flags byte (the class is read through the packet), the
// big-endian total length, and the tag right after the header or after the 16-byte target id.
constexpr int kFlagsOffset = 3;
constexpr uchar kFlagTargetId = 0x01;
constexpr int kTagOffset = kPacketHeaderSize;
constexpr int kTargetIdSize = 16;

constexpr int kClassChannelData = 16;
constexpr int kClassWhiteboardBulk = 18;

constexpr int kStateResolving = 1;
constexpr int kStateConnecting = 3;
constexpr int kStateEstablished = 7;
constexpr int kStateEstablishedEncrypted = 8;
constexpr int kStateDisconnected = 9;
constexpr int kFirstFailureCode = 100;
// A connect that could not even start is reported with the catch-all failure code.
constexpr int kConnectStartFailure = 200;

// The user name the local endpoint carries until the application sets its own.
const QString kInitialUserName = QStringLiteral("zorbeth client!!!");

} // namespace

// ---------------------------------------------------------------------------------------------
// Input manager's view of the capture configuration

bool CPresentation::InputConfigView::GetClipboard() const
{
    return m_capture->Config()->GetClipboard();
}

bool CPresentation::InputConfigView::GetShareDesktop() const
{
    return m_capture->Config()->GetShareDesktop();
}

bool CPresentation::InputConfigView::IsWindowNotShared(zbuint32 windowId) const
{
    return m_capture->Config()->IsSharedWindow(windowId) != S_OK;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CPresentation::CPresentation(QWidget *parent, const QString &name)
    : CPresentation(parent, name, CreateDefaultPresentationServices())
{
}

CPresentation::CPresentation(QWidget *parent, const QString &name, PresentationServices services)
    : QWidget(parent),
      RefCountObject(name),
      // The same hidden setting, and the same default, that a call sends when the server asks.
      m_password(SettingsGetText(Call::kSessionPasswordKey, Call::kDefaultSessionPassword, false)),
      m_chatMgr(new ChatMgr(QStringLiteral("ChatMgr"))),
      m_whiteboardMgr(new WhiteboardMgr(QStringLiteral("WhiteboardMgr"))),
      m_network(std::move(services.network)),
      m_capture(std::move(services.capture)),
      m_render(std::move(services.render)),
      m_injection(std::move(services.injection)),
      m_inputConfig(m_capture.get()),
      m_inputMgr(&m_inputConfig, QStringLiteral("InputMgr"), m_injection.get())
{
    Q_ASSERT(m_network && m_capture && m_render);
    // The window's playback buttons act through the hub's own ITelarix side.
    m_viewer = new ZbViewer(&m_inputMgr, static_cast<ITelarix *>(this));
    // The window posts on the desktop the input manager asks about windows and the primary output.
    if (m_injection)
        m_viewer->SetDesktop(m_injection.get());
    m_inputMgr.SetInternalEvents(m_viewer);
    m_viewer->ShowViewer(false);
    m_viewer->SetPlaybackMode(m_playbackMode, false);
    m_viewer->SetScaled(false, false);
}

CPresentation::~CPresentation()
{
    if (m_viewer)
        m_viewer->ShowViewer(false);
    Uninitialize();
    m_inputMgr.SetInternalEvents(nullptr);
    if (m_viewer) {
        m_viewer->ShowViewer(false);
        delete m_viewer;
        m_viewer = nullptr;
    }
    if (m_overlay) {
        m_overlay->hide();
        delete m_overlay;
        m_overlay = nullptr;
    }
    m_networkContext = nullptr;
}

HRESULT CPresentation::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkNotification)
        return AnswerInterface(static_cast<INetworkNotification *>(this), out);
    if (iid == IID_IChatEvents)
        return AnswerInterface(static_cast<IChatEvents *>(this), out);
    if (iid == IID_IWhiteboardEvents)
        return AnswerInterface(static_cast<IWhiteboardEvents *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

HRESULT CPresentation::Initialize()
{
    HRESULT hr = m_network->Start();
    if (FAILED(hr))
        return hr;

    m_networkContext = m_network->GetNetworkContext();
    if (SUCCEEDED(m_chatMgr->SetNetworkContext(m_networkContext))
        && SUCCEEDED(m_whiteboardMgr->SetNetworkContext(m_networkContext))) {
        SetClientGuid(QUuid());
        SetUserName(kInitialUserName);
        if (!m_overlay)
            m_overlay = new Overlay(nullptr);
        m_overlay->UpdateOutline();
    }
    m_capture->SetNetworkContext(m_networkContext);
    m_render->SetOwner(this, this);
    m_render->Start();
    m_inputMgr.SetNetworkContext(m_networkContext);
    if (m_viewer)
        m_viewer->ShowViewer(false);
    SetKeepAliveInterval(kKeepAliveMs);
    return AdviseSinks();
}

HRESULT CPresentation::Uninitialize()
{
    SetKeepAliveInterval(0);
    HangUp();
    if (m_viewer)
        m_viewer->ShowViewer(false);
    Config()->Save();
    m_capture->Uninitialize();
    m_render->Stop();
    m_chatMgr->Detach();
    m_whiteboardMgr->Detach();
    // The manager must not go with the hub still registered on it.
    if (m_networkCookie) {
        if (IBaseObject *source = m_network->GetNotificationSource())
            UnadviseSink(source, IID_INetworkNotification, &m_networkCookie);
    }
    m_network->Stop();
    // The context lived in the manager that Stop released.
    m_networkContext = nullptr;
    UnadviseSinks();
    return S_OK;
}

HRESULT CPresentation::AdviseSinks()
{
    UnadviseSinks();
    HRESULT hr = AdviseSink(static_cast<IChatEvents *>(m_chatMgr.get()), static_cast<IChatEvents *>(this),
                            IID_IChatEvents, &m_chatCookie);
    if (FAILED(hr))
        return hr;
    hr = AdviseSink(static_cast<IWhiteboardEvents *>(m_whiteboardMgr.get()),
                    static_cast<IWhiteboardEvents *>(this), IID_IWhiteboardEvents, &m_whiteboardCookie);
    if (FAILED(hr))
        return hr;
    return AdviseSink(m_network->GetNotificationSource(), static_cast<INetworkNotification *>(this),
                      IID_INetworkNotification, &m_networkCookie);
}

HRESULT CPresentation::UnadviseSinks()
{
    bool undone = false;
    if (m_chatCookie) {
        UnadviseSink(static_cast<IChatEvents *>(m_chatMgr.get()), IID_IChatEvents, &m_chatCookie);
        undone = true;
    }
    if (m_whiteboardCookie) {
        UnadviseSink(static_cast<IWhiteboardEvents *>(m_whiteboardMgr.get()), IID_IWhiteboardEvents,
                     &m_whiteboardCookie);
        undone = true;
    }
    if (m_networkCookie) {
        // After Stop the manager is gone together with its registrations: only the cookie is left.
        if (IBaseObject *source = m_network->GetNotificationSource())
            UnadviseSink(source, IID_INetworkNotification, &m_networkCookie);
        m_networkCookie = 0;
        undone = true;
    }
    return undone ? S_OK : S_FALSE;
}

HRESULT CPresentation::SetEventSink(ITelarixEvents *sink)
{
    m_sink = sink;
    if (m_viewer)
        m_viewer->SetEventSink(sink);
    m_capture->SetEventSink(&m_captureSink);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Connection settings

HRESULT CPresentation::GetServer(QString *out)
{
    if (!out)
        return E_POINTER;
    *out = m_server;
    return S_OK;
}

HRESULT CPresentation::SetServer(const QString &host)
{
    m_server = host;
    return S_OK;
}

HRESULT CPresentation::GetPort(zbuint16 *out)
{
    if (!out)
        return E_POINTER;
    *out = m_port;
    return S_OK;
}

HRESULT CPresentation::SetPort(zbuint16 port)
{
    if (port == m_port)
        return S_FALSE;
    m_port = port;
    return S_OK;
}

HRESULT CPresentation::GetUseSsl(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_useSsl;
    return S_OK;
}

HRESULT CPresentation::SetUseSsl(bool bUseSsl)
{
    if (bUseSsl == m_useSsl)
        return S_FALSE;
    m_useSsl = bUseSsl;
    return S_OK;
}

HRESULT CPresentation::GetPassword(QString *out)
{
    if (!out)
        return E_POINTER;
    *out = m_password;
    return S_OK;
}

HRESULT CPresentation::SetPassword(const QString &password)
{
    m_password = password;
    return S_OK;
}

HRESULT CPresentation::GetUserName(QString *out)
{
    if (!out)
        return E_POINTER;
    if (!m_networkContext)
        return E_UNEXPECTED;
    const HRESULT hr = m_networkContext->GetLocalEndpoint()->GetUserName(&m_userName);
    *out = m_userName;
    return hr;
}

HRESULT CPresentation::SetUserName(const QString &name)
{
    m_userName = name;
    if (!m_networkContext)
        return E_UNEXPECTED;
    return m_networkContext->GetLocalEndpoint()->SetUserName(name);
}

HRESULT CPresentation::GetApplicationName(QString *out)
{
    if (!out)
        return E_POINTER;
    if (!m_networkContext)
        return E_UNEXPECTED;
    *out = m_applicationName;
    return S_OK;
}

HRESULT CPresentation::SetApplicationName(const QString &name)
{
    m_applicationName = name;
    return m_networkContext ? S_OK : E_UNEXPECTED;
}

HRESULT CPresentation::GetViewerTitle(QString *out)
{
    if (!out)
        return E_POINTER;
    *out = m_viewerTitle;
    return S_OK;
}

HRESULT CPresentation::SetViewerTitle(const QString &title)
{
    m_viewerTitle = title;
    // The application names the session right after Connect, usually before the call is up;
    // a window already showing a session takes the title at once.
    if (m_viewer && !title.isEmpty() && !m_ownCallId.isNull())
        m_viewer->SetSessionName(title);
    return S_OK;
}

HRESULT CPresentation::GetClientGuid(QUuid *out)
{
    if (!out)
        return E_POINTER;
    *out = m_clientId;
    return S_OK;
}

HRESULT CPresentation::SetClientGuid(const QUuid &client)
{
    m_clientId = client.isNull() ? QUuid::createUuid() : client;
    if (!m_networkContext)
        return E_UNEXPECTED;
    return m_networkContext->GetLocalEndpoint()->SetClientId(m_clientId);
}

HRESULT CPresentation::GetSessionGuid(QUuid *out)
{
    if (!out)
        return E_POINTER;
    *out = m_sessionId;
    return S_OK;
}

HRESULT CPresentation::SetSessionGuid(const QUuid &session)
{
    if (session.isNull())
        return E_INVALIDARG;
    m_sessionId = session;
    if (!m_networkContext)
        return E_UNEXPECTED;
    m_networkContext->GetLocalEndpoint()->SetSessionId(session);
    return S_OK;
}

HRESULT CPresentation::GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password)
{
    if (!type || !host || !port || !user || !password)
        return E_POINTER;
    const HRESULT hr = m_network->GetProxy(&m_proxy);
    if (FAILED(hr))
        return hr;
    switch (m_proxy.type()) {
    case QNetworkProxy::NoProxy:
        *type = 0;
        break;
    case QNetworkProxy::Socks5Proxy:
        *type = 1;
        break;
    case QNetworkProxy::HttpProxy:
        *type = 2;
        break;
    default:
        *type = -1;
        break;
    }
    *host = m_proxy.hostName();
    *port = m_proxy.port();
    *user = m_proxy.user();
    *password = m_proxy.password();
    return hr;
}

HRESULT CPresentation::SetProxy(int type, const QString &host, zbuint16 port, const QString &user,
                                const QString &password)
{
    switch (type) {
    case 0:
        m_proxy.setType(QNetworkProxy::NoProxy);
        break;
    case 1:
        m_proxy.setType(QNetworkProxy::Socks5Proxy);
        break;
    case 2:
        m_proxy.setType(QNetworkProxy::HttpProxy);
        break;
    default:
        m_proxy.setType(QNetworkProxy::DefaultProxy);
        break;
    }
    m_proxy.setHostName(host);
    m_proxy.setPort(port);
    m_proxy.setUser(user);
    m_proxy.setPassword(password);
    return m_network->SetProxy(m_proxy);
}

HRESULT CPresentation::GetInfoText(QString *)
{
    return S_FALSE;
}

HRESULT CPresentation::GetConnected(bool *)
{
    // The facade answers from its own flag.
    return E_NOTIMPL;
}

HRESULT CPresentation::GetReady(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_ready;
    return S_OK;
}

HRESULT CPresentation::GetReservedFlag(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_reservedFlag;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Session operations

HRESULT CPresentation::Connect()
{
    if (m_inSession) {
        HangUp();
        if (m_inSession)
            return E_FAIL;
    }
    m_inSession = true;
    m_acceptedCall = false;
    Config()->SetShareDesktop(true);
    const HRESULT hr = m_network->Connect(m_server, m_port, m_useSsl, m_password);
    if (SUCCEEDED(hr))
        return hr;
    qCWarning(lcPresentation, "Connect to %s port %u could not start (0x%08x)", qUtf8Printable(m_server),
              unsigned(m_port), unsigned(hr));
    if (m_sink)
        m_sink->EventConnectionFailed(kConnectStartFailure);
    // The session flag stays set: the next Connect or HangUp ends it.
    return S_FALSE;
}

HRESULT CPresentation::AcceptCall(bool bAccept)
{
    if (m_inSession)
        return E_FAIL;
    m_inSession = true;
    m_acceptedCall = bAccept;
    return m_network->AcceptCall(bAccept);
}

HRESULT CPresentation::EnableListening(bool bEnable)
{
    if (!bEnable)
        return m_network->StopListening();
    const HRESULT hr = m_network->StartListening(m_port);
    if (FAILED(hr))
        qCWarning(lcPresentation,
                  "Cannot listen for direct calls on port %u (0x%08x)%s", unsigned(m_port), unsigned(hr),
                  m_port < 1024 ? "; ports below 1024 need privileges on this system" : "");
    return hr;
}

HRESULT CPresentation::HangUp()
{
    if (!m_inSession)
        return S_FALSE;
    if (m_sink)
        m_sink->EventMyStatusPresenter(false, false, false);
    if (m_viewer)
        m_viewer->SetSessionActive(false);
    // From here on the call states caused by the teardown find no session.
    m_inSession = false;
    StopPresentation();
    // The control right ends with the session, and sending local input with it.
    StopControl();
    m_chatMgr->Detach();
    m_whiteboardMgr->Detach();
    m_inputMgr.Stop();
    m_network->Disconnect();
    if (m_viewer) {
        m_viewer->SetConnected(false);
        m_viewer->SetPresenting(false);
    }
    m_ownCallId = QUuid();
    m_presenter = false;
    m_control = false;
    m_acceptedCall = false;
    m_noServer = false;
    LeaveFullScreen();
    if (m_sink)
        m_sink->EventDisconnected();
    return S_OK;
}

HRESULT CPresentation::OnIncomingCall(const zbuid &call, const QString &name)
{
    if (!m_sink)
        return S_FALSE;
    m_sink->EventIncoming(call, name);
    return S_OK;
}

HRESULT CPresentation::OnCallState(int state, int)
{
    if (state == kStateResolving) {
        if (m_sink)
            m_sink->EventResolving();
    } else if (state == kStateConnecting) {
        if (m_sink)
            m_sink->EventConnecting();
    } else if (state == kStateEstablished || state == kStateEstablishedEncrypted) {
        OnCallConnected(state == kStateEstablishedEncrypted);
    } else if (state == kStateDisconnected) {
        // HangUp reports the disconnection itself; the sink hears it once more for the call.
        if (HangUp() == S_OK && m_sink)
            m_sink->EventDisconnected();
    } else if (state >= kFirstFailureCode) {
        if (HangUp() == S_OK && m_sink)
            m_sink->EventConnectionFailed(state);
    }
    return S_OK;
}

bool CPresentation::IsRemoteAClient(INetworkCall *call)
{
    auto *real = dynamic_cast<Call *>(call);
    if (!real)
        return false;
    int type = 0;
    real->GetRemoteEndpoint()->GetTerminalType(&type);
    return type == kClientTerminalType;
}

HRESULT CPresentation::OnCallConnected(bool bEncrypted)
{
    m_recorderCallId = QUuid();
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    if (!call)
        return E_UNEXPECTED;
    hr = call->GetCallId(&m_ownCallId);
    if (FAILED(hr))
        return hr;
    // A call this client accepted is a direct call: only the caller is at the other end, whatever
    // terminal type it declared. A call this client placed has a server behind it unless the
    // other end answered as a conference client.
    m_noServer = m_acceptedCall || IsRemoteAClient(call.get());

    if (SUCCEEDED(m_chatMgr->Attach(call.get())) && SUCCEEDED(m_whiteboardMgr->Attach(call.get())))
        m_inputMgr.Start(call.get());

    QString name;
    hr = call->GetRemoteName(&name);
    if (m_viewer) {
        if (SUCCEEDED(hr)) {
            m_viewer->SetSessionActive(true);
            // The window carries the session's title the application gave; the remote end's
            // name (a data server's host name) only stands in when there is none.
            m_viewer->SetSessionName(m_viewerTitle.isEmpty() ? name : m_viewerTitle);
        }
        m_viewer->SetConnected(true);
    }
    call.reset();
    if (FAILED(hr))
        return hr;

    m_inSession = true;
    m_encrypted = bEncrypted;
    if (m_sink)
        m_sink->EventConnected(m_ownCallId, bEncrypted);
    return S_OK;
}

HRESULT CPresentation::OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType terminalType,
                                          const QString &name)
{
    if (terminalType == kRecorderTerminalType)
        m_recorderCallId = call;
    if (m_sink)
        m_sink->EventParticipantEnter(call, client, terminalType, name);
    return S_OK;
}

HRESULT CPresentation::OnParticipantLeave(const zbuid &call)
{
    if (call == m_recorderCallId)
        m_recorderCallId = QUuid();
    if (m_sink)
        m_sink->EventParticipantLeave(call);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

HRESULT CPresentation::SetKeepAliveInterval(int ms)
{
    if (ms == m_keepAliveMs)
        return S_FALSE;
    m_keepAliveMs = ms;
    if (ms != 0) {
        if (!m_keepAliveTimer) {
            m_keepAliveTimer = new (std::nothrow) QTimer();
            if (!m_keepAliveTimer)
                return E_OUTOFMEMORY;
            m_keepAliveTimer->setSingleShot(false);
            // Queued, so a tick can be waiting in the event queue when the timer goes; such a
            // tick finds no timer and sends nothing.
            connect(
                m_keepAliveTimer, &QTimer::timeout, this,
                [this] {
                    if (m_keepAliveTimer)
                        SlotTimeOut();
                },
                Qt::QueuedConnection);
        }
        m_keepAliveTimer->setInterval(ms);
        m_keepAliveTimer->start();
        return S_OK;
    }
    if (m_keepAliveTimer) {
        m_keepAliveTimer->disconnect(this);
        m_keepAliveTimer->stop();
        delete m_keepAliveTimer;
        m_keepAliveTimer = nullptr;
    }
    return S_OK;
}

void CPresentation::SlotTimeOut()
{
    RefPtr<INetworkCall> call;
    if (FAILED(m_network->GetCall(call.put())) || !call)
        return;
    RefPtr<INetworkCallInternal> internal;
    if (SUCCEEDED(QueryInterfaceTo(call.get(), IID_INetworkCallInternal, internal)) && internal)
        internal->SendKeepAlive();
    m_chatMgr->SendKeepAlive();
}

// ---------------------------------------------------------------------------------------------
// Routing of received packets and channel texts

HRESULT CPresentation::OnPacket(int, IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    // Held for the whole call; a receiver that keeps the packet takes its own reference.
    RefPtr<IPacket> hold(packet);

    int packetClass = 0;
    HRESULT hr = packet->GetClass(&packetClass);
    if (FAILED(hr))
        return hr;
    if (packetClass != kClassChannelData && packetClass != kClassWhiteboardBulk)
        return S_OK;

    uchar *buffer = nullptr;
    uint total = 0;
    hr = packet->GetBuffer(&buffer, &total);
    if (FAILED(hr))
        return hr;
    if (!buffer || total < uint(kTagOffset + 4))
        return E_INVALIDARG;
    const bool targeted = (buffer[kFlagsOffset] & kFlagTargetId) != 0;
    const uint tagAt = uint(kTagOffset + (targeted ? kTargetIdSize : 0));
    if (total < tagAt + 4)
        return E_INVALIDARG;
    const zbuint32 tag = (zbuint32(buffer[tagAt]) << 24) | (zbuint32(buffer[tagAt + 1]) << 16)
                         | (zbuint32(buffer[tagAt + 2]) << 8) | zbuint32(buffer[tagAt + 3]);

    if (packetClass == kClassWhiteboardBulk) {
        if (tag != kTagWhiteboard)
            return E_INVALIDARG;
        return m_whiteboardMgr->ParseWhiteboardPacket(packet);
    }
    switch (tag) {
    case kTagInput:
        return m_inputMgr.OnInputPacket(packet);
    case kTagPresentation:
        return m_render->QueuePacket(packet);
    case kTagChat:
        return m_chatMgr->ParseChatPacket(packet);
    case kTagWhiteboard:
        return m_whiteboardMgr->ParseWhiteboardPacket(packet);
    default:
        return E_INVALIDARG;
    }
}

HRESULT CPresentation::OnChat(const zbuid &sender, const QString &text, bool bPrivate)
{
    if (text.isEmpty() || !m_sink)
        return E_FAIL;
    if (sender.isNull()) {
        // A null sender id stands for the server, but in a direct call to another client there is
        // no server: the only sender is the peer, which must not pose as one.
        if (m_noServer) {
            // The peer can send these as fast as it likes: summarised once they repeat.
            static RepeatWarning s_warning(lcPresentation, "server commands from the peer of a direct call");
            if (s_warning.Admit())
                qCWarning(lcPresentation, "Dropped a server command from the peer of a direct call");
            return S_FALSE;
        }
        m_sink->EventServerCommandReceived(text, bPrivate);
    } else if (text.at(0) == QLatin1Char(' ')) {
        m_sink->EventChatReceived(sender, text.mid(1), bPrivate);
    } else {
        m_sink->EventClientCommandReceived(sender, text, bPrivate);
    }
    return S_OK;
}

HRESULT CPresentation::OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate)
{
    if (!m_sink)
        return E_FAIL;
    m_sink->EventWhiteboardDataReceived(sender, data, bPrivate);
    return S_OK;
}

HRESULT CPresentation::SendChat(const QUuid &to, const QString &text)
{
    // The leading space marks a chat message, as opposed to a client command.
    return m_chatMgr->SendChat(to, QLatin1Char(' ') + text, !to.isNull());
}

HRESULT CPresentation::SendCommand(const QUuid &to, const QString &command)
{
    return m_chatMgr->SendChat(to, command, !to.isNull());
}

HRESULT CPresentation::SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket)
{
    return m_whiteboardMgr->SendWhiteboardData(to, data, bHelloPacket, !to.isNull());
}

// ---------------------------------------------------------------------------------------------
// Rights, presenting and remote control

HRESULT CPresentation::WithModeration(const std::function<HRESULT(INetworkModeration *)> &op)
{
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    RefPtr<INetworkModeration> moderation;
    hr = QueryInterfaceTo(call.get(), IID_INetworkModeration, moderation);
    if (FAILED(hr))
        return hr;
    if (!moderation)
        return E_UNEXPECTED;
    return op(moderation.get());
}

HRESULT CPresentation::RequestPresentation(bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestPresentation(bRequest); });
}

HRESULT CPresentation::GrantPresentation(const QUuid &call, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantPresentation(call, bGrant); });
}

HRESULT CPresentation::RequestControl(bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestControl(bRequest); });
}

HRESULT CPresentation::GrantControl(const QUuid &call, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantControl(call, bGrant); });
}

HRESULT CPresentation::RequestMedia(zbuint32 ulFourCC, bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestMedia(ulFourCC, bRequest); });
}

HRESULT CPresentation::GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantMedia(call, ulFourCC, bGrant); });
}

HRESULT CPresentation::OnMediaRequested(const zbuid &call, zbuint32 code, bool requested)
{
    if (!m_sink)
        return S_OK;
    if (code == kTagPresentation)
        m_sink->EventPresentationRequested(call, requested);
    else if (code == kTagInput)
        m_sink->EventControlRequested(call, requested);
    else
        m_sink->EventMediaRequested(call, code, requested);
    return S_OK;
}

HRESULT CPresentation::OnMediaGranted(const zbuid &call, zbuint32 code, bool granted)
{
    const bool mine = !m_ownCallId.isNull() && call == m_ownCallId;
    if (code == kTagPresentation) {
        if (mine)
            m_presenter = granted;
        if (!granted) {
            StopPresentation();
            StopControl();
        }
        m_inputMgr.SetPresentationGranted(call, granted);
        if (m_sink)
            m_sink->EventPresentationGranted(call, granted);
    } else if (code == kTagInput) {
        const bool had = m_control;
        m_control = mine ? granted : false;
        if (had && !m_control)
            StopControl();
        m_inputMgr.SetControlGranted(call, granted);
        if (m_sink)
            m_sink->EventControlGranted(call, granted);
    } else if (m_sink) {
        m_sink->EventMediaGranted(call, code, granted);
    }
    return S_OK;
}

bool CPresentation::IsSendingScreen() const
{
    return m_capture->IsRunning() && m_capture->IsCapturing();
}

CaptureConfig *CPresentation::Config() const
{
    return m_capture->Config();
}

HRESULT CPresentation::StartPresentation(bool bAutoShare)
{
    if (!m_presenter)
        return E_FAIL;
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    hr = m_capture->SetCall(call.get());
    if (FAILED(hr))
        return hr;
    CaptureConfig *config = Config();
    config->SetShareDesktop(true);
    if (bAutoShare) {
        if (!config->GetShareDesktop() && config->HasSharedApplications() != S_OK)
            config->SetShareDesktop(true);
        hr = m_capture->StartCapture();
    } else {
        hr = m_capture->StartThread();
    }
    if (SUCCEEDED(hr)) {
        m_presentationStarted = true;
        if (m_viewer)
            m_viewer->SetPresenting(true);
        // The controller's input is posted only while the screen is being sent: a presentation
        // started without sharing waits for the share chooser, and the controller sees nothing.
        if (IsSendingScreen())
            m_inputMgr.OnPresentationStarted();
        else
            m_inputMgr.OnPresentationStopped();
        m_presenting = bAutoShare;
        if (m_sink)
            m_sink->EventMyStatusPresenter(m_presenter, m_presenting, config->GetShareDesktop());
    }
    return hr;
}

HRESULT CPresentation::StopPresentation()
{
    m_presenting = IsSendingScreen();
    // A presentation started without sharing (its capture thread waiting for the share chooser)
    // is as much to stop as one that sends, also once the right has gone.
    if (!m_presenting && !m_presenter && !m_presentationStarted)
        return S_OK;
    m_presenting = false;
    m_presentationStarted = false;
    if (m_viewer)
        m_viewer->SetPresenting(false);
    m_capture->StopCapture();
    // Input of a controller is posted only while this client presents.
    m_inputMgr.OnPresentationStopped();
    if (m_sink)
        m_sink->EventMyStatusPresenter(m_presenter, false, false);
    return S_OK;
}

HRESULT CPresentation::ChooseShare()
{
    if (!m_presenter)
        return E_FAIL;
    const bool wasSending = IsSendingScreen();
    const HRESULT hr = m_capture->ChooseShare(m_appWindow, m_applicationName);
    if (hr != S_OK && !wasSending) {
        StopPresentation();
        return hr;
    }
    const HRESULT started = StartPresentation(true);
    return FAILED(started) ? started : S_OK;
}

HRESULT CPresentation::GetIAmPresenter(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_presenter;
    return S_OK;
}

HRESULT CPresentation::GetIAmPresenting(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = IsSendingScreen();
    return *out ? S_OK : S_FALSE;
}

HRESULT CPresentation::GetIHaveControl(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_control;
    return S_OK;
}

HRESULT CPresentation::StartControl()
{
    if (!m_control)
        return E_UNEXPECTED;
    if (m_viewer)
        m_viewer->SetControlActive(true);
    m_inputMgr.SetControlActive(true);
    return S_OK;
}

HRESULT CPresentation::StopControl()
{
    if (m_viewer)
        m_viewer->SetControlActive(false);
    m_inputMgr.SetControlActive(false);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Recording playback

HRESULT CPresentation::SendRecorderCommand(const QString &command)
{
    if (m_recorderCallId.isNull())
        return E_FAIL;
    return SendCommand(m_recorderCallId, command);
}

HRESULT CPresentation::SetDedicatedRecorder(bool)
{
    return SendRecorderCommand(QStringLiteral("recorder:dedicated"));
}

HRESULT CPresentation::PlayRecording(bool bPlay)
{
    return SendRecorderCommand(bPlay ? QStringLiteral("recorder:playfromstart") : QStringLiteral("recorder:stop"));
}

HRESULT CPresentation::PausePlayback(bool bPause)
{
    return SendRecorderCommand(bPause ? QStringLiteral("recorder:pause") : QStringLiteral("recorder:unpause"));
}

HRESULT CPresentation::PlayFast(bool bFast)
{
    return SendRecorderCommand(bFast ? QStringLiteral("recorder:playfast") : QStringLiteral("recorder:playnormal"));
}

HRESULT CPresentation::JumpTo(int position)
{
    const HRESULT hr = SendRecorderCommand(QStringLiteral("recorder:jumpto:%1").arg(position));
    if (SUCCEEDED(hr) && m_sink)
        m_sink->EventChatReset();
    return hr;
}

HRESULT CPresentation::StepPlayback(bool bForward)
{
    const HRESULT hr = SendRecorderCommand(bForward ? QStringLiteral("recorder:jumpforward")
                                                    : QStringLiteral("recorder:jumpback"));
    if (SUCCEEDED(hr) && m_sink)
        m_sink->EventChatReset();
    return hr;
}

HRESULT CPresentation::RequestDuration()
{
    return SendRecorderCommand(QStringLiteral("recorder:getduration"));
}

HRESULT CPresentation::PlayChat(bool bPlay)
{
    return SendRecorderCommand(QStringLiteral("recorder:playchat:%1").arg(bPlay ? 1 : 0));
}

HRESULT CPresentation::SetPlaybackMode(bool bPlayback)
{
    m_playbackMode = bPlayback;
    if (m_viewer)
        m_viewer->SetPlaybackMode(bPlayback, false);
    return S_OK;
}

HRESULT CPresentation::GetPlaybackMode(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_playbackMode;
    return S_OK;
}

HRESULT CPresentation::SetPlaybackDuration(qint64 duration)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetPlaybackDuration(duration);
}

// ---------------------------------------------------------------------------------------------
// Drawing, decoder and capture notifications

HRESULT CPresentation::OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                                        int tileHeight, int lastColumnWidth, int lastRowHeight)
{
    if (!size)
        return E_POINTER;
    m_remoteSize = *size;
    ShowPresentation(true);
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnDisplayChanged(size, bpp, tilesAcross, tilesDown, tileWidth, tileHeight,
                                        lastColumnWidth, lastRowHeight);
    if (!m_sink)
        return hr;
    m_sink->EventDisplayChanged(zbuint32(size->width()), zbuint32(size->height()), zbuint32(bpp));
    return S_OK;
}

HRESULT CPresentation::OnRegionChanged(const QRect *region)
{
    if (!region)
        return E_POINTER;
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnRegionChanged(region);
    if (m_sink)
        m_sink->EventROIChanged(region->left(), region->top(), region->right(), region->bottom());
    return hr;
}

HRESULT CPresentation::OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->OnTile(tileNumber, rect, last, image, encodedBytes);
}

HRESULT CPresentation::OnEndOfPresentation()
{
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnEndOfPresentation();
    if (m_sink)
        m_sink->EventEndOfPresentation();
    return hr;
}

HRESULT CPresentation::OnUnsupportedData()
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventUnrecognizedMedia();
    return S_OK;
}

HRESULT CPresentation::OnDecodeError(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventCorruptMedia(text);
    return S_OK;
}

HRESULT CPresentation::OnRebootRequired(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventReBootRequired(text);
    return S_OK;
}

HRESULT CPresentation::OnDriverDisabled(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventDriverDisabled(text);
    return S_OK;
}

HRESULT CPresentation::OnDriverNotFound(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventDriverNotFound(text);
    return S_OK;
}

HRESULT CPresentation::OnUsingDriver(bool usingDriver)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventUsingDriver(usingDriver);
    return S_OK;
}

HRESULT CPresentation::OnLocalBitmap(const QImage &image)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventLocalBitmap(image);
    return S_OK;
}

HRESULT CPresentation::OnRateControl(zbuint32 sendRate)
{
    m_capture->SetSendRate(int(sendRate));
    if (m_sink)
        m_sink->EventRateControl(sendRate);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Remote-screen window

HRESULT CPresentation::ShowPresentation(bool bShow)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (bShow) {
        if (m_sink)
            m_sink->EventGetAppWindow(&m_appWindow);
        else
            hr = E_UNEXPECTED;
    } else {
        m_appWindow = 0;
    }
    if (m_fullScreen)
        return hr;
    if (bShow) {
        QWidget *top = m_viewer->window();
        top->showNormal();
        top->activateWindow();
        m_viewer->setFocus();
    }
    m_viewer->ShowViewer(bShow);
    return hr;
}

HRESULT CPresentation::GetPresentationVisible(bool *visible, bool *minimized)
{
    if (!visible || !minimized)
        return E_POINTER;
    if (!m_viewer) {
        *visible = false;
        *minimized = false;
        return S_FALSE;
    }
    *visible = m_viewer->IsViewerVisible();
    *minimized = m_viewer->IsViewerMinimized();
    return (*visible && !*minimized) ? S_OK : S_FALSE;
}

HRESULT CPresentation::EnterFullScreen()
{
    if (m_fullScreen)
        return S_FALSE;
    if (!m_viewer)
        return E_UNEXPECTED;
    if (m_sink)
        m_sink->EventGetAppWindow(&m_appWindow);
    m_viewer->window()->showFullScreen();
    m_viewer->SetFullScreenFlag(true);
    m_fullScreen = true;
    return S_OK;
}

HRESULT CPresentation::LeaveFullScreen()
{
    if (!m_fullScreen || !m_viewer)
        return S_FALSE;
    m_viewer->window()->showNormal();
    m_viewer->SetFullScreenFlag(false);
    m_fullScreen = false;
    return S_OK;
}

HRESULT CPresentation::SetFullScreen(bool bFull)
{
    if (bFull)
        EnterFullScreen();
    else
        LeaveFullScreen();
    return S_OK;
}

HRESULT CPresentation::GetFullScreen(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_fullScreen;
    return S_OK;
}

HRESULT CPresentation::SetScaled(bool bScaled)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetScaled(bScaled, false);
}

HRESULT CPresentation::GetScaled(bool *out)
{
    if (!out)
        return E_POINTER;
    if (!m_viewer) {
        *out = false;
        return E_UNEXPECTED;
    }
    *out = m_viewer->IsScaled();
    return *out ? S_OK : S_FALSE;
}

HRESULT CPresentation::SetViewerSize(int w, int h)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    if (m_fullScreen)
        return S_FALSE;
    m_viewer->resize(std::min(w, m_remoteSize.width()), std::min(h, m_remoteSize.height()));
    return S_OK;
}

HRESULT CPresentation::GetViewerSize(int *w, int *h)
{
    if (!w || !h)
        return E_POINTER;
    *w = 0;
    *h = 0;
    return S_FALSE;
}

HRESULT CPresentation::SetViewerInfo(const QString &text)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetInfoText(text);
}

HRESULT CPresentation::GetDesktopSize(int *w, int *h)
{
    if (!w || !h)
        return E_POINTER;
    *w = DisplayContext::GetDesktopWidth();
    *h = DisplayContext::GetDesktopHeight();
    return S_OK;
}

void CPresentation::ShowOutline(bool, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    if (!m_overlay)
        return;
    if (bIAmPresenting && bIAmPresentingDesktop && Config()->GetOutline()) {
        m_overlay->show();
        m_overlay->raise();
        m_overlay->activateWindow();
    } else {
        m_overlay->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Capture settings

HRESULT CPresentation::GetBitsPerPixel(zbuint32 *out)
{
    if (!out)
        return E_POINTER;
    *out = zbuint32(Config()->GetBitsPerPixel());
    return S_OK;
}

HRESULT CPresentation::SetBitsPerPixel(zbuint32 bpp)
{
    if (bpp != 8 && bpp != 16 && bpp != 24)
        return E_INVALIDARG;
    Config()->SetBitsPerPixel(int(bpp));
    return S_OK;
}

HRESULT CPresentation::GetQuality(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetQuality();
    return S_OK;
}

HRESULT CPresentation::SetQuality(int quality)
{
    if (quality != 1 && quality != 2 && quality != 4 && quality != 8)
        return E_INVALIDARG;
    Config()->SetQuality(quality);
    return S_OK;
}

HRESULT CPresentation::GetQualityMask(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetQualityMask();
    return S_OK;
}

HRESULT CPresentation::SetQualityMask(int mask)
{
    return Config()->SetQualityMask(mask);
}

HRESULT CPresentation::GetUseQep(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseQep();
    return S_OK;
}

HRESULT CPresentation::SetUseQep(bool bUse)
{
    Config()->SetUseQep(bUse);
    return S_OK;
}

HRESULT CPresentation::GetUseJp2k(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseJp2k();
    return S_OK;
}

HRESULT CPresentation::SetUseJp2k(bool bUse)
{
    Config()->SetUseJp2k(bUse);
    return S_OK;
}

HRESULT CPresentation::GetUseDriver(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseDriver();
    return S_OK;
}

HRESULT CPresentation::SetUseDriver(bool bUse)
{
    return m_capture->SetUseDriver(bUse);
}

HRESULT CPresentation::GetColorTolerance(zbuint32 *out)
{
    if (!out)
        return E_POINTER;
    *out = zbuint32(Config()->GetQepMode());
    return S_OK;
}

HRESULT CPresentation::SetColorTolerance(zbuint32 value)
{
    Config()->SetQepMode(int(value));
    return S_OK;
}

HRESULT CPresentation::GetShareClipboard(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetClipboard();
    return S_OK;
}

HRESULT CPresentation::SetShareClipboard(bool bShare)
{
    Config()->SetClipboard(bShare);
    return S_OK;
}

HRESULT CPresentation::GetAutoRecord(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetAutoRecord();
    return S_OK;
}

HRESULT CPresentation::SetAutoRecord(bool bAuto)
{
    Config()->SetAutoRecord(bAuto);
    return S_OK;
}

HRESULT CPresentation::GetAllowRecord(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetAllowRecord();
    return S_OK;
}

HRESULT CPresentation::SetAllowRecord(bool bAllow)
{
    Config()->SetAllowRecord(bAllow);
    return S_OK;
}

HRESULT CPresentation::GetHideMe(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetHideMe();
    return S_OK;
}

HRESULT CPresentation::SetHideMe(bool bHide)
{
    Config()->SetHideMe(bHide);
    return S_OK;
}

HRESULT CPresentation::IsApplicationShared(zbuint32 windowId, bool *out)
{
    if (!out)
        return E_POINTER;
    return Config()->GetWindowShared(windowId, out);
}

HRESULT CPresentation::SetApplicationShared(zbuint32 windowId, bool bShare)
{
    return Config()->SetWindowShared(windowId, bShare);
}

HRESULT CPresentation::IsApplicationHidden(zbuint32 windowId, bool *out)
{
    if (!out)
        return E_POINTER;
    return Config()->GetWindowHidden(windowId, out);
}

HRESULT CPresentation::SetApplicationHidden(zbuint32 windowId, bool bHide)
{
    return Config()->SetWindowHidden(windowId, bHide);
}

HRESULT CPresentation::GetFullFrameInterval(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetFullFrameInterval();
    return S_OK;
}

HRESULT CPresentation::SetFullFrameInterval(int n)
{
    Config()->SetFullFrameInterval(n);
    return S_OK;
}

HRESULT CPresentation::RestartCapture()
{
    return m_capture->Restart();
}

HRESULT CPresentation::RequestRefresh()
{
    return m_capture->RequestRefresh();
}

HRESULT CPresentation::GetCanPresent(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = true;
    return S_OK;
}

HRESULT CPresentation::GetDriverAvailable(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

HRESULT CPresentation::GetDriverInstalled(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

HRESULT CPresentation::GetDriverPermitted(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

} // namespace ZB
