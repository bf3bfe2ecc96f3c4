#include "viewer/remoteinputinjector.h"

#include "core/hresult.h"
#include "platform/screengeometry.h"
#include "platform/x11input.h"
#include "viewer/inputmanager.h"
#include "viewer/remoteinput.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include <xcb/xcb.h>

namespace ZB {

namespace {

// X pointer buttons.
constexpr int kButtonLeft = 1;
constexpr int kButtonMiddle = 2;
constexpr int kButtonRight = 3;
constexpr int kButtonWheelUp = 4;
constexpr int kButtonWheelDown = 5;

// Keys released early whose release is still on its way; more are never held at once.
constexpr size_t kMaxReleasedEarly = 16;

} // namespace

// Sees this program's X events before Qt handles them: the focus entering one of its windows and
// the keys reaching them.
class RemoteInputInjector::HeldKeyGuard : public QAbstractNativeEventFilter
{
public:
    explicit HeldKeyGuard(RemoteInputInjector *owner) : m_owner(owner) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_FOCUS_IN: {
            const auto *focus = static_cast<const xcb_focus_in_event_t *>(message);
            return m_owner->FilterOwnWindowEvent(true, false, 0, 0, focus->event);
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto *key = static_cast<const xcb_key_press_event_t *>(message);
            return m_owner->FilterOwnWindowEvent(false, (event->response_type & 0x7f) == XCB_KEY_RELEASE,
                                                 key->detail, key->time, key->event);
        }
        default:
            return false;
        }
    }

private:
    RemoteInputInjector *m_owner;
};

RemoteInputInjector::RemoteInputInjector(platform::IInputInjection *input, QObject *parent)
    : QObject(parent), m_input(input)
{
    m_winTable.Fill();
    m_x11Table.Fill();
    m_x11Table.FindControlKey(&m_controlKey);
    m_x11Table.FindAltKey(&m_altKey);
    m_x11Table.FindShiftKey(&m_shiftKey);
    m_x11Table.FindMetaKey(&m_metaKey);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_screen = screen->geometry();
    }
}

RemoteInputInjector::~RemoteInputInjector()
{
    SetHiddenWindowCheck({});
    SetCursorPollInterval(0);
}

void RemoteInputInjector::SetHiddenWindowCheck(std::function<bool(quint64)> check)
{
    m_hidden = std::move(check);
    if (m_hidden && !m_guard && QCoreApplication::instance()) {
        m_guard = std::make_unique<HeldKeyGuard>(this);
        QCoreApplication::instance()->installNativeEventFilter(m_guard.get());
    } else if (!m_hidden && m_guard) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_guard.get());
        m_guard.reset();
    }
}

std::vector<quint32> RemoteInputInjector::HeldKeys() const
{
    std::vector<quint32> keys;
    for (const HeldKey &held : m_held)
        keys.push_back(held.keysym);
    return keys;
}

void RemoteInputInjector::NoteKey(quint32 keysym, bool down)
{
    // The controller types again: what it let go of early has long arrived.
    m_releasedEarly.clear();
    const quint32 code = m_input ? m_input->KeycodeOf(keysym) : 0;
    // One key, whatever level the controller named it by ('a' down, 'A' up after Shift).
    const auto same = [&](const HeldKey &held) {
        return held.keysym == keysym || (code != 0 && held.keycode == code);
    };
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), same), m_held.end());
    if (down)
        m_held.push_back({keysym, code});
}

HRESULT RemoteInputInjector::ReleaseHeldKeys()
{
    if (m_held.empty())
        return S_FALSE;
    const std::vector<HeldKey> held = std::move(m_held);
    m_held.clear();
    for (const HeldKey &key : held) {
        if (m_input)
            m_input->PostKeysym(key.keysym, false);
        if (key.keycode == 0)
            continue;
        m_releasedEarly.erase(std::remove_if(m_releasedEarly.begin(), m_releasedEarly.end(),
                                             [&](const ReleasedKey &k) { return k.keycode == key.keycode; }),
                              m_releasedEarly.end());
        if (m_releasedEarly.size() >= kMaxReleasedEarly)
            m_releasedEarly.erase(m_releasedEarly.begin());
        m_releasedEarly.push_back({key.keycode, false, 0});
    }
    return S_OK;
}

bool RemoteInputInjector::FilterOwnWindowEvent(bool focusIn, bool keyRelease, quint32 keycode, quint32 time,
                                               quint64 window)
{
    if (m_held.empty() && m_releasedEarly.empty())
        return false;
    const bool hidden = m_hidden && m_hidden(window);
    if (focusIn) {
        if (hidden) {
            // The focus is entering a hidden window: no repeat may follow it there.
            ReleaseHeldKeys();
        } else {
            // Keys released early went wherever they went; from here on a key is the user's.
            m_releasedEarly.clear();
        }
        return false;
    }
    const bool held = std::any_of(m_held.begin(), m_held.end(), [&](const HeldKey &k) { return k.keycode == keycode; });
    if (!hidden || (!held && std::none_of(m_releasedEarly.begin(), m_releasedEarly.end(),
                                          [&](const ReleasedKey &k) { return k.keycode == keycode; })))
        return false;
    // A repeat of a held key reaching a hidden window (the keys go where the pointer is, or the
    // focus moved without telling this program): let go of it.
    if (held)
        ReleaseHeldKeys();
    const auto released = std::find_if(m_releasedEarly.begin(), m_releasedEarly.end(),
                                       [&](const ReleasedKey &k) { return k.keycode == keycode; });
    if (released == m_releasedEarly.end())
        return true;
    // Until the release posted here arrives, what arrives of the key was sent before it. The
    // desktop repeats a key as a release and a press of one time stamp: a press no later than
    // the last release seen is one of those; a later press is a new one of the user's.
    if (keyRelease) {
        released->releaseSeen = true;
        released->releaseTime = time;
        return true;
    }
    if (!released->releaseSeen || time <= released->releaseTime)
        return true;
    m_releasedEarly.erase(released);
    return false;
}

void RemoteInputInjector::SetCursorSink(CursorSink sink)
{
    m_cursorSink = std::move(sink);
}

void RemoteInputInjector::SetInputMgr(InputMgr *inputMgr)
{
    if (!inputMgr) {
        m_cursorSink = nullptr;
        return;
    }
    QPointer<InputMgr> mgr(inputMgr);
    m_cursorSink = [mgr](int shape, int x, int y) { return mgr ? mgr->SendCursor(shape, x, y) : S_FALSE; };
}

void RemoteInputInjector::SetScreenGeometry(const QRect &geometry)
{
    m_screen = geometry;
}

void RemoteInputInjector::ForceNextMouse()
{
    ResetButtons();
    m_force = true;
}

void RemoteInputInjector::ResetButtons()
{
    m_left = m_middle = m_right = false;
}

bool RemoteInputInjector::IsOverOwnFrame(int x, int y)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // Qt's windows are placed in logical pixels; x, y is a position of the root window.
    const QPoint point = platform::DeviceToLogical(QPoint(x, y));
    auto *window = qobject_cast<QMainWindow *>(QApplication::widgetAt(point));
    return window && window->frameGeometry().contains(point) && !window->geometry().contains(point);
}

QRect RemoteInputInjector::SharedOutput() const
{
    const QRect output = m_input ? m_input->PrimaryOutput() : QRect();
    return output.isEmpty() ? m_screen : output;
}

HRESULT RemoteInputInjector::InjectMouse(int event, int x, int y, int data)
{
    if (m_screen.isEmpty())
        return E_UNEXPECTED;
    if (!m_force && m_hasLastMouse && event == m_lastMouse[0] && x == m_lastMouse[1]
        && y == m_lastMouse[2] && data == m_lastMouse[3])
        return E_UNEXPECTED;
    m_force = false;
    m_hasLastMouse = true;
    m_lastMouse[0] = event;
    m_lastMouse[1] = x;
    m_lastMouse[2] = y;
    m_lastMouse[3] = data;
    const QPoint at = platform::SharedToDesktop(SharedOutput(), x, y);
    return PostMouse(IsOverOwnFrame(at.x(), at.y()), event, x, y, data);
}

bool RemoteInputInjector::PostButtonState(bool left, bool middle, bool right)
{
    bool ok = true;
    const auto post = [&](bool want, bool &posted, int button) {
        if (want == posted)
            return;
        if (m_input && m_input->PostButton(button, want))
            posted = want;
        else
            ok = false;
    };
    post(left, m_postedLeft, kButtonLeft);
    post(middle, m_postedMiddle, kButtonMiddle);
    post(right, m_postedRight, kButtonRight);
    return ok;
}

HRESULT RemoteInputInjector::PostMouse(bool overOwnFrame, int event, int x, int y, int data)
{
    if (event == MouseWheel) {
        // One wheel click per message, whatever the size of the controller's turn.
        if (data == 0)
            return S_OK;
        const int button = data > 0 ? kButtonWheelUp : kButtonWheelDown;
        const bool ok = m_input && m_input->PostButton(button, true) && m_input->PostButton(button, false);
        return ok ? S_OK : E_FAIL;
    }

    const QPoint at = platform::SharedToDesktop(SharedOutput(), x, y);
    const int px = at.x();
    const int py = at.y();

    if (event == MouseLeftDouble || event == MouseMiddleDouble || event == MouseRightDouble) {
        ResetButtons();
        bool ok = m_input && m_input->MovePointer(px, py);
        ok = PostButtonState(event == MouseLeftDouble, event == MouseMiddleDouble,
                             event == MouseRightDouble) && ok;
        ok = PostButtonState(false, false, false) && ok;
        return ok ? S_OK : E_FAIL;
    }

    // Refused before the button states change: a press that was never posted must not count as
    // held, or the next move elsewhere would post it.
    const bool isRelease = event == MouseLeftUp || event == MouseMiddleUp || event == MouseRightUp;
    if (overOwnFrame && !isRelease)
        return S_OK;
    switch (event) {
    case MouseLeftDown: m_left = true; break;
    case MouseLeftUp: m_left = false; break;
    case MouseMiddleDown: m_middle = true; break;
    case MouseMiddleUp: m_middle = false; break;
    case MouseRightDown: m_right = true; break;
    case MouseRightUp: m_right = false; break;
    default: break;
    }
    bool ok = m_input && m_input->MovePointer(px, py);
    ok = PostButtonState(m_left, m_middle, m_right) && ok;
    return ok ? S_OK : E_FAIL;
}

HRESULT RemoteInputInjector::InjectKey(int msg, int ascii, int flags, int vk)
{
    if (msg == KeyMsgReset) {
        ResetButtons();
        return S_OK;
    }
    if (msg != KeyMsgDown && msg != KeyMsgUp)
        return E_UNEXPECTED;
    if (m_exchange) {
        uchar code = uchar(vk);
        ExchangeAltAndWindows(&flags, &code);
        vk = code;
    }
    KeyDef winDef;
    if (!m_winTable.FindByVirtualKey(ascii, flags, vk, &winDef))
        return E_UNEXPECTED;
    KeyDef x11Def;
    if (!m_x11Table.Lookup(winDef.qtKey, winDef.qtMods, &x11Def))
        return E_UNEXPECTED;
    OsKey key(m_input, x11Def);

    if (msg == KeyMsgUp) {
        key.Release();
        NoteKey(quint32(x11Def.nativeCode), false);
        return key.Posted() ? S_OK : E_FAIL;
    }

    {
        // Destroyed in reverse order (Meta, Shift, Alt, Control), each releasing what it pressed.
        OsShiftKey control(m_input, m_controlKey);
        OsShiftKey alt(m_input, m_altKey);
        OsShiftKey shift(m_input, m_shiftKey);
        OsShiftKey meta(m_input, m_metaKey);
        if (!(x11Def.qtMods & QtControl) && (flags & (KeyFlagLeftControl | KeyFlagRightControl)))
            control.PressAround();
        if (!(x11Def.qtMods & QtAlt) && (flags & (KeyFlagLeftAlt | KeyFlagRightAlt)))
            alt.PressAround();
        if (!(x11Def.qtMods & QtShift) && (flags & (KeyFlagLeftShift | KeyFlagRightShift)))
            shift.PressAround();
        if (!(x11Def.qtMods & QtMeta) && (flags & (KeyFlagLeftWindows | KeyFlagRightWindows)))
            meta.PressAround();
        key.Press();
    }
    if (key.Posted())
        NoteKey(quint32(x11Def.nativeCode), true);
    return key.Posted() ? S_OK : E_FAIL;
}

HRESULT RemoteInputInjector::SetCursorPollInterval(int ms)
{
    ms = std::max(ms, 0);
    if (ms == m_pollInterval)
        return S_FALSE;
    m_pollInterval = ms;
    if (ms != 0) {
        if (!m_pollTimer) {
            m_pollTimer = std::make_unique<QTimer>();
            // Queued, so a tick can be waiting in the event queue when the poll stops; such a
            // tick finds no timer and does nothing.
            connect(
                m_pollTimer.get(), &QTimer::timeout, this,
                [this] {
                    if (m_pollTimer)
                        SlotTimeOut();
                },
                Qt::QueuedConnection);
        }
        m_pollTimer->setInterval(ms);
        m_pollTimer->start();
    } else if (m_pollTimer) {
        disconnect(m_pollTimer.get(), nullptr, this, nullptr);
        m_pollTimer->stop();
        m_pollTimer.reset();
    }
    return S_OK;
}

void RemoteInputInjector::SlotTimeOut()
{
    ++m_pollTicks;
    int x = 0, y = 0;
    if (!m_input || !m_input->QueryPointer(&x, &y))
        return;
    // Viewers place the cursor on the shared picture, whose top-left is the output's.
    const QRect output = SharedOutput();
    x -= output.x();
    y -= output.y();
    const int shape = 0;
    if (shape == m_lastPolled[0] && x == m_lastPolled[1] && y == m_lastPolled[2])
        return;
    m_lastPolled[0] = shape;
    m_lastPolled[1] = x;
    m_lastPolled[2] = y;
    if (m_cursorSink)
        m_cursorSink(shape, x, y);
}

} // namespace ZB
