#include "viewer/inputmanager.h"

#include "core/callinterfaces.h"
#include "core/hresult.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "platform/x11input.h"
#include "viewer/remoteinputevents.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZbInput, "telarix.viewer.input")

namespace ZB {

namespace {

// Key codes that are modifiers by themselves: Shift, Control, Alt (menu), the Windows keys, the
// Applications key, and the left and right forms of the first three.
bool IsModifierVk(int vk)
{
    switch (vk) {
    case 16: case 17: case 18: case 91: case 92: case 93:
    case 160: case 161: case 162: case 163: case 164: case 165:
        return true;
    default:
        return false;
    }
}

bool IsPressEvent(int event)
{
    switch (event) {
    case MouseWheel:
    case MouseLeftDown:
    case MouseLeftDouble:
    case MouseMiddleDown:
    case MouseMiddleDouble:
    case MouseRightDown:
    case MouseRightDouble:
        return true;
    default:
        return false;
    }
}

const char *TypeName(EInputType type)
{
    switch (type) {
    case EInputType::Cursor: return "cursor";
    case EInputType::Clipboard: return "clipboard";
    case EInputType::Mouse: return "mouse";
    case EInputType::Key: return "key";
    }
    return "unknown";
}

} // namespace

InputMgr::InputMgr(IInputCaptureConfig *config, const QString &name, platform::IInputInjection *desktop)
    : QObject(nullptr), DebugObject(name), m_config(config), m_desktop(desktop)
{
    setObjectName(name);
    m_clock = [timer = std::make_shared<QElapsedTimer>()]() {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
    m_clock(); // start the default clock now, so its readings are never negative
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_clipboard = QGuiApplication::clipboard();
    if (m_desktop)
        m_desktop->SetRefusalHandler([this] { OnDesktopRefused(); });
}

InputMgr::~InputMgr()
{
    if (m_desktop)
        m_desktop->SetRefusalHandler({});
    Stop();
    m_clipboard = nullptr;
}

void InputMgr::SetClock(std::function<qint64()> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

HRESULT InputMgr::SetNetworkContext(NetworkContext *context)
{
    if (!context)
        return E_POINTER;
    if (context == m_networkContext)
        return S_FALSE;
    m_networkContext = context;
    return S_OK;
}

HRESULT InputMgr::SetInternalEvents(ITelarixInternalEvents *events)
{
    if (events == m_internalEvents)
        return S_FALSE;
    m_internalEvents = events;
    return S_OK;
}

HRESULT InputMgr::Start(INetworkCall *call)
{
    Stop();
    m_cursorUnsent = true;
    m_mouseUnsent = true;
    if (!call)
        return E_POINTER;

    if (!m_networkContext)
        return E_FAIL;
    HRESULT hr = m_networkContext->GetPacketAllocator(m_allocator.put());
    if (FAILED(hr)) {
        Stop();
        return hr;
    }
    // The first cursor message and the first move of a call pass the throttle.
    m_cursorThrottle = kThrottleOpen;
    m_mouseThrottle = kThrottleOpen;

    hr = QueryInterfaceTo(call, IID_INetworkCallDelivery, m_delivery);
    if (FAILED(hr) || !m_delivery) {
        Stop();
        return FAILED(hr) ? hr : E_FAIL;
    }
    QUuid own;
    const HRESULT hrId = call->GetCallId(&own);
    if (SUCCEEDED(hrId))
        m_ownCallId = own;

    if (m_clipboard && m_config && m_config->GetClipboard())
        ConnectClipboardWatcher();

    if (FAILED(hrId)) {
        Stop();
        return hrId;
    }
    return hrId;
}

HRESULT InputMgr::Stop()
{
    DisconnectClipboardWatcher();
    const bool released = m_allocator || m_delivery;
    m_allocator.reset();
    m_delivery.reset();
    m_ownCallId = QUuid();
    // Rights belong to one call: a controller of an earlier call must not stay authorised, and
    // this client's own control ends with the call it was granted in.
    m_presenterId = QUuid();
    m_controllerId = QUuid();
    m_presenting = false;
    m_controlActive = false;
    m_refusalTold = false;
    m_desktopRefusalTold = false;
    return released ? S_OK : S_FALSE;
}

void InputMgr::SetRefusalNotifier(std::function<void(const QUuid &, InputRefusal)> notifier)
{
    m_refusalNotifier = std::move(notifier);
}

void InputMgr::OnDesktopRefused()
{
    qCDebug(lcZbInput) << "InputMgr: the desktop refused a pointer position of the controller";
    // Only what was injected for a controller while presenting can come back refused.
    if (m_desktopRefusalTold || m_controllerId.isNull() || !m_presenting)
        return;
    m_desktopRefusalTold = true;
    if (m_refusalNotifier)
        m_refusalNotifier(m_controllerId, InputRefusal::DesktopPosition);
}

void InputMgr::SetControlActive(bool active)
{
    m_controlActive = active;
}

HRESULT InputMgr::SetPresentationGranted(const QUuid &call, bool granted)
{
    if (granted) {
        m_presenterId = call;
        return S_OK;
    }
    if (m_presenterId == call)
        m_presenterId = QUuid();
    return S_FALSE;
}

HRESULT InputMgr::SetControlGranted(const QUuid &call, bool granted)
{
    if (granted) {
        m_controllerId = call;
        // A new grant is told again, as the controller may have forgotten (or be somebody else).
        m_refusalTold = false;
        m_desktopRefusalTold = false;
    } else if (m_controllerId == call) {
        m_controllerId = QUuid();
    }
    return S_FALSE;
}

HRESULT InputMgr::OnPresentationStarted()
{
    m_presenting = true;
    return S_FALSE;
}

HRESULT InputMgr::OnPresentationStopped()
{
    m_presenting = false;
    return S_FALSE;
}

bool InputMgr::ThrottlePassed(qint64 last) const
{
    return last == kThrottleOpen || m_clock() - last > kThrottleMs;
}

HRESULT InputMgr::SendMessage(const InputMessage &msg)
{
    if (!m_allocator)
        return E_FAIL;
    RefPtr<IPacket> packet;
    HRESULT hr = m_allocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    if (!packet)
        return E_FAIL;
    uchar *buffer = nullptr;
    int capacity = 0;
    hr = packet->GetPayloadBuffer(&buffer, &capacity);
    if (FAILED(hr))
        return hr;
    hr = WriteInputMessage(buffer, capacity, msg);
    if (FAILED(hr))
        return hr;
    // Marks the written bytes as used, so the pool clears them whatever happens next.
    uint length = 0;
    hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    return m_delivery->SendPacket(ChannelControl, packet.get());
}

HRESULT InputMgr::SendCursor(int shape, int x, int y)
{
    if (!m_cursorUnsent && shape == m_lastCursor[0] && x == m_lastCursor[1] && y == m_lastCursor[2])
        return S_FALSE;
    if (!ThrottlePassed(m_cursorThrottle))
        return S_FALSE;
    m_cursorThrottle = m_clock();
    if (!m_delivery)
        return S_FALSE;
    if (!m_allocator)
        return E_FAIL;
    InputMessage msg;
    msg.type = EInputType::Cursor;
    msg.sender = m_ownCallId;
    msg.shape = shape;
    msg.x = x;
    msg.y = y;
    const HRESULT hr = SendMessage(msg);
    if (SUCCEEDED(hr)) {
        m_lastCursor[0] = shape;
        m_lastCursor[1] = x;
        m_lastCursor[2] = y;
        m_cursorUnsent = false;
    }
    return hr;
}

HRESULT InputMgr::SendMouse(int event, int x, int y, int data)
{
    if (!m_delivery || !m_controlActive || m_presenterId.isNull())
        return S_FALSE;
    if (!m_mouseUnsent && event == m_lastMouse[0] && x == m_lastMouse[1] && y == m_lastMouse[2]
        && data == m_lastMouse[3])
        return S_FALSE;
    if (event == MouseMove) {
        if (!ThrottlePassed(m_mouseThrottle))
            return S_FALSE;
        m_mouseThrottle = m_clock();
    }
    if (!m_allocator)
        return E_FAIL;
    InputMessage msg;
    msg.type = EInputType::Mouse;
    msg.sender = m_ownCallId;
    msg.target = m_presenterId;
    msg.event = event;
    msg.x = x;
    msg.y = y;
    msg.data = data;
    const HRESULT hr = SendMessage(msg);
    if (SUCCEEDED(hr)) {
        m_lastMouse[0] = event;
        m_lastMouse[1] = x;
        m_lastMouse[2] = y;
        m_lastMouse[3] = data;
        m_mouseUnsent = false;
    }
    return hr;
}

HRESULT InputMgr::SendKey(int msg, int ascii, int flags, int vk)
{
    // A modifier whose message claims to be down and up at once is never sent.
    if (msg != KeyMsgReset && (flags & 3) == 3 && IsModifierVk(vk))
        return E_FAIL;
    if (!m_delivery || !m_controlActive || m_presenterId.isNull())
        return S_FALSE;
    if (!m_allocator)
        return E_FAIL;
    InputMessage m;
    m.type = EInputType::Key;
    m.sender = m_ownCallId;
    m.target = m_presenterId;
    m.msg = msg;
    m.ascii = ascii;
    m.flags = flags;
    m.vk = vk;
    return SendMessage(m);
}

HRESULT InputMgr::SendClipboardText(const QString &text)
{
    // Only the two ends of the control pair exchange clipboards, each with the other: a viewer
    // that is neither must never hand its clipboard to the controller.
    QUuid target;
    if (!m_controllerId.isNull() && !m_presenterId.isNull() && m_controllerId != m_presenterId
        && !m_ownCallId.isNull()) {
        if (m_ownCallId == m_controllerId)
            target = m_presenterId;
        else if (m_ownCallId == m_presenterId)
            target = m_controllerId;
    }
    if (!m_delivery || target.isNull())
        return S_FALSE;
    if (!m_allocator)
        return E_FAIL;
    InputMessage msg;
    msg.type = EInputType::Clipboard;
    msg.sender = m_ownCallId;
    msg.target = target;
    msg.format = kClipboardFormatUtf8;
    msg.text = text.toUtf8();
    if (msg.text.size() > kMaxClipboardBytes) {
        // Cutting would leave a partial text (or a broken character) on the other side; a
        // clipboard that does not fit is not shared at all.
        qCInfo(lcZbInput) << "InputMgr: clipboard text of" << msg.text.size()
                          << "bytes exceeds" << kMaxClipboardBytes << "and is not sent";
        return E_UNEXPECTED;
    }
    return SendMessage(msg);
}

void InputMgr::ClipboardDataChanged()
{
    if (!m_clipboard || m_applyingClipboard)
        return;
    const QString text = m_clipboard->text(QClipboard::Clipboard);
    if (!text.isEmpty())
        SendClipboardText(text);
}

void InputMgr::ConnectClipboardWatcher()
{
    DisconnectClipboardWatcher();
    if (m_clipboard)
        m_clipboardWatch = connect(m_clipboard.data(), &QClipboard::dataChanged, this,
                                   &InputMgr::ClipboardDataChanged, Qt::QueuedConnection);
}

void InputMgr::DisconnectClipboardWatcher()
{
    if (m_clipboardWatch)
        disconnect(m_clipboardWatch);
    m_clipboardWatch = {};
}

bool InputMgr::IsInjectionTarget(const InputMessage &msg) const
{
    return m_presenting && msg.hasTarget && !m_ownCallId.isNull() && msg.target == m_ownCallId;
}

HRESULT InputMgr::IsKeyInjectionAllowed(int msg) const
{
    // Key-ups and resets always pass: a key whose press went through must not stay held. The
    // release of a refused press finds the key up and does nothing.
    if (msg == KeyMsgUp || msg == KeyMsgReset)
        return S_OK;
    const bool shareDesktop = !m_config || m_config->GetShareDesktop();
    if (msg != KeyMsgDown)
        return shareDesktop ? S_OK : E_FAIL;
    if (!m_config)
        return S_OK;
    // A key goes to the window that holds the keyboard: a menu of this program grabs it while it
    // is open; otherwise the focus window (under the pointer where focus follows the pointer). A
    // click the controller aimed into a hidden window was refused, so it never moved the focus.
    zbuint32 keyboard = m_config->KeyboardGrabWindow();
    if (!keyboard && m_desktop)
        keyboard = zbuint32(m_desktop->FocusTopLevel());
    if (m_config->IsWindowHidden(keyboard))
        return E_FAIL;
    if (shareDesktop)
        return S_OK;
    return m_config->IsWindowNotShared(keyboard) ? E_FAIL : S_OK;
}

HRESULT InputMgr::IsMouseInjectionAllowed(int event, int x, int y) const
{
    const bool shareDesktop = !m_config || m_config->GetShareDesktop();
    // Moves and releases always pass: a release must never leave a button held. Presses and wheel
    // turns act on the window under the pointer, which must be one the controller can see.
    if (!IsPressEvent(event) || !m_config)
        return shareDesktop ? S_OK : S_FALSE;
    // The window where the press lands: the position is one of the shared picture.
    zbuint32 window = 0;
    if (m_desktop) {
        const QPoint at = platform::SharedToDesktop(m_desktop->PrimaryOutput(), x, y);
        window = zbuint32(m_desktop->TopLevelAt(at.x(), at.y()));
    }
    if (m_config->IsWindowHidden(window))
        return E_FAIL;
    if (shareDesktop)
        return S_OK;
    return m_config->IsWindowNotShared(window) ? E_FAIL : S_FALSE;
}

bool InputMgr::IsWindowHidden(quint64 window) const
{
    return m_config && window != 0 && window <= std::numeric_limits<zbuint32>::max()
        && m_config->IsWindowHidden(zbuint32(window));
}

HRESULT InputMgr::Refuse(const char *what)
{
    qCDebug(lcZbInput) << "InputMgr:" << what << "of the controller refused: aimed at a window it cannot see";
    if (!m_refusalTold && !m_controllerId.isNull()) {
        m_refusalTold = true;
        if (m_refusalNotifier)
            m_refusalNotifier(m_controllerId, InputRefusal::HiddenWindow);
    }
    return E_FAIL;
}

HRESULT InputMgr::ApplyClipboardMessage(const InputMessage &msg)
{
    if (!m_clipboard || !m_config || !m_config->GetClipboard() || msg.format != kClipboardFormatUtf8)
        return S_OK;
    const QString text = QString::fromUtf8(msg.text);
    if (text.isEmpty())
        return S_OK;
    // The watcher is off while the text is written, so it is not sent straight back.
    m_applyingClipboard = true;
    DisconnectClipboardWatcher();
    m_clipboard->setText(text, QClipboard::Clipboard);
    ConnectClipboardWatcher();
    m_applyingClipboard = false;
    return S_OK;
}

HRESULT InputMgr::OnInputPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    uchar *buffer = nullptr;
    uint length = 0;
    const HRESULT hrBuffer = packet->GetBuffer(&buffer, &length);
    if (FAILED(hrBuffer))
        return hrBuffer;
    if (length <= uint(kPacketHeaderSize - 1) || !buffer)
        return hrBuffer;

    InputMessage msg;
    if (ReadInputMessage(buffer, length, &msg) != S_OK) {
        qCInfo(lcZbInput) << "InputMgr: dropped a malformed remote input packet of" << length << "bytes";
        return hrBuffer;
    }

    switch (msg.type) {
    case EInputType::Cursor:
        if (m_presenterId.isNull() || msg.sender != m_presenterId) {
            qCDebug(lcZbInput) << "InputMgr: cursor from" << msg.sender << "who does not present";
            return hrBuffer;
        }
        if (m_internalEvents)
            m_internalEvents->ShowRemoteCursor(msg.shape, msg.x, msg.y);
        return hrBuffer;

    case EInputType::Clipboard: {
        const bool fromController = !m_controllerId.isNull() && msg.sender == m_controllerId
            && m_ownCallId == m_presenterId;
        const bool fromPresenter = !m_presenterId.isNull() && msg.sender == m_presenterId
            && m_ownCallId == m_controllerId;
        if (m_ownCallId.isNull() || m_presenterId == m_controllerId || !(fromController || fromPresenter)
            || !msg.hasTarget || msg.target != m_ownCallId) {
            qCInfo(lcZbInput) << "InputMgr: clipboard from" << msg.sender
                              << "outside the control pair dropped";
            return hrBuffer;
        }
        return ApplyClipboardMessage(msg);
    }

    case EInputType::Mouse:
    case EInputType::Key: {
        if (m_controllerId.isNull() || msg.sender != m_controllerId || !IsInjectionTarget(msg)) {
            qCInfo(lcZbInput) << "InputMgr:" << TypeName(msg.type) << "input from" << msg.sender
                              << "dropped (not the controller, not for this call, or not presenting)";
            return hrBuffer;
        }
        if (msg.type == EInputType::Mouse) {
            if (FAILED(IsMouseInjectionAllowed(msg.event, msg.x, msg.y)))
                return Refuse(msg.event == MouseWheel ? "a wheel turn" : "a button press");
            return m_internalEvents ? m_internalEvents->InjectMouse(msg.event, msg.x, msg.y, msg.data)
                                    : hrBuffer;
        }
        if (FAILED(IsKeyInjectionAllowed(msg.msg)))
            return msg.msg == KeyMsgDown ? Refuse("a key") : E_FAIL;
        return m_internalEvents ? m_internalEvents->InjectKey(msg.msg, msg.ascii, msg.flags, msg.vk)
                                : hrBuffer;
    }
    }
    return hrBuffer;
}

} // namespace ZB
