// CPresentation: construction, start-up and shut-down, the event sinks and the connection
// settings. The session, sharing, viewer and capture-settings parts are in presentation*.cpp.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "capture/ownwindows.h"
#include "capture/portalcontrol.h"
#include "core/call.h"
#include "core/netcontext.h"
#include "core/streamer.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "platform/x11input.h"
#include "viewer/outline.h"
#include "viewer/remotescreenwindow.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>

namespace ZB {

namespace {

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

bool CPresentation::InputConfigView::IsWindowHidden(zbuint32 windowId) const
{
    if (!windowId)
        return false;
    const std::vector<unsigned long> hidden = WindowsToHide(m_capture->Config());
    return std::find(hidden.begin(), hidden.end(), (unsigned long)windowId) != hidden.end();
}

zbuint32 CPresentation::InputConfigView::KeyboardGrabWindow() const
{
    // An open menu (a popup) holds the keyboard and the pointer by a grab until it closes.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return 0;
    const QWidget *popup = QApplication::activePopupWidget();
    const QWindow *window = popup ? popup->windowHandle() : nullptr;
    return window && window->handle() ? zbuint32(window->winId()) : 0;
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
      m_portal(services.portal ? std::move(services.portal) : std::make_shared<PortalShare>()),
      m_inputConfig(m_capture.get()),
      m_inputMgr(&m_inputConfig, QStringLiteral("InputMgr"), m_injection.get())
{
    Q_ASSERT(m_network && m_capture && m_render);
    // Set before any grabber is made: a Wayland share publishes its stream there.
    if (CaptureConfig *config = Config())
        config->SetPortalShare(m_portal);
    // The program's windows are known to the grab from the first one on, menus and dialogs
    // opened later included.
    OwnWindowTracker::Install();
    // The window's playback buttons act through the hub's own ITelarix side.
    m_viewer = new ZbViewer(&m_inputMgr, static_cast<ITelarix *>(this));
    // The window posts on the desktop the input manager asks about windows and the primary output.
    if (m_injection)
        m_viewer->SetDesktop(m_injection.get());
    m_inputMgr.SetInternalEvents(m_viewer);
    // A controller whose click or key went nowhere would only see nothing happen: it is told why,
    // in the presenter's name, as the presenter would answer it.
    m_inputMgr.SetRefusalNotifier([this](const QUuid &controller, InputRefusal why) {
        if (why == InputRefusal::DesktopPosition) {
            LogMessage(QStringLiteral("Presentation: the desktop refused a pointer position of %1; told once")
                           .arg(controller.toString(QUuid::WithoutBraces)),
                       LogMinimum);
            SendChat(controller, tr("My desktop refused a pointer position you sent, so my pointer may not be where "
                                    "you aimed it."));
            return;
        }
        LogMessage(QStringLiteral("Presentation: input of %1 aimed at a window hidden from it was not passed on")
                       .arg(controller.toString(QUuid::WithoutBraces)),
                   LogMore);
        SendChat(controller, tr("Your clicks and keys do not reach the parts of my screen that you see as solid "
                                "green: they are hidden from you."));
    });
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
        m_overlay->Hide();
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

// A path that died after a keep-alive goes unnoticed until the next one is sent and then left
// unacknowledged for the stream's limit; the README promises about a minute and a half.
static_assert(CPresentation::kKeepAliveMs + Streamer::kUnacknowledgedTimeoutMs <= 90000,
              "a dead path must end a quiet session within about a minute and a half");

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

} // namespace ZB
