// Both ends of remote control in the remote-screen window: local input turned into remote input
// messages while this user controls the presenter; received input and the poll of the local
// pointer while this user presents, which the window hands to its RemoteInputInjector.

#include "viewer/inputmanager.h"
#include "viewer/keymap.h"
#include "viewer/remoteinput.h"
#include "viewer/remoteinputinjector.h"
#include "viewer/remotescreenwindow.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace ZB {

namespace {

// The window's modifier state word holds key-message flag bits (keymap.h); the local Meta key
// counts as the left Windows key.
void SetBit(zbuint32 *word, int flag, bool on)
{
    const auto bit = static_cast<zbuint32>(flag);
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

} // namespace

HRESULT ZbViewer::InputSendMouse(int event, int x, int y, int data)
{
    return m_input ? m_input->SendMouse(event, x, y, data) : E_UNEXPECTED;
}

HRESULT ZbViewer::InputSendKey(int msg, int ascii, int flags, int vk)
{
    return m_input ? m_input->SendKey(msg, ascii, flags, vk) : E_UNEXPECTED;
}

HRESULT ZbViewer::InputSendCursor(int shape, int x, int y)
{
    return m_input ? m_input->SendCursor(shape, x, y) : E_UNEXPECTED;
}

bool ZbViewer::SendLocalInput(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Unrounded: at a desktop scale above 100 % a logical position falls between device pixels.
        const QPointF pos = mouse->position();
        const int x = WindowToRemoteX(pos.x());
        const int y = WindowToRemoteY(pos.y());
        int code = 1;
        if (event->type() != QEvent::MouseMove) {
            code = event->type() == QEvent::MouseButtonPress ? 3
                : event->type() == QEvent::MouseButtonDblClick ? 4
                                                                : 5;
            switch (mouse->button()) {
            case Qt::LeftButton:
                break;
            case Qt::MiddleButton:
                code += 3;
                break;
            case Qt::RightButton:
                code += 6;
                break;
            default:
                code = 1;
                break;
            }
        }
        InputSendMouse(code, x, y, 0);
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF pos = wheel->position();
        const QPoint delta = wheel->angleDelta();
        InputSendMouse(2, WindowToRemoteX(pos.x()), WindowToRemoteY(pos.y()), delta.y() != 0 ? delta.y() : delta.x());
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int msg = event->type() == QEvent::KeyPress ? 1 : 2;
        const bool down = msg == 1;
        int ascii = 0;
        int vk = 0;
        switch (key->key()) {
        case Qt::Key_Shift:
            SetBit(&m_modifiers, KeyFlagLeftShift, down);
            vk = 160;
            break;
        case Qt::Key_Alt:
            SetBit(&m_modifiers, KeyFlagLeftAlt, down);
            vk = 164;
            break;
        case Qt::Key_Control:
            SetBit(&m_modifiers, KeyFlagLeftControl, down);
            vk = 162;
            break;
        case Qt::Key_Meta:
            SetBit(&m_modifiers, KeyFlagLeftWindows, down);
            vk = 91;
            break;
        default: {
            const Qt::KeyboardModifiers mods = key->modifiers();
            SetBit(&m_modifiers, KeyFlagLeftShift, mods & Qt::ShiftModifier);
            SetBit(&m_modifiers, KeyFlagLeftControl, mods & Qt::ControlModifier);
            SetBit(&m_modifiers, KeyFlagLeftAlt, mods & Qt::AltModifier);
            SetBit(&m_modifiers, KeyFlagLeftWindows, mods & Qt::MetaModifier);
            SetBit(&m_modifiers, KeyFlagKeypad, mods & Qt::KeypadModifier);
            KeyDef def;
            if (!m_injector->WinTable().Lookup(key->key(), static_cast<int>(mods), &def))
                return true; // a key the peer has no name for is consumed, not sent
            ascii = static_cast<uchar>(def.ch);
            vk = def.nativeCode;
            break;
        }
        }
        SendKeyMessage(msg, ascii, msg, vk);
        return true;
    }
    default:
        return false;
    }
}

HRESULT ZbViewer::SendKeyMessage(int msg, int ascii, int flags, int vk)
{
    flags |= static_cast<int>(m_modifiers);
    uchar code = static_cast<uchar>(vk);
    ExchangeAltAndWindows(&flags, &code);
    return InputSendKey(msg, ascii, flags, code);
}

void ZbViewer::ExchangeAltAndWindows(int *flags, uchar *vk) const
{
    if (!m_injector->GetExchangeAltAndWindows())
        return;
    ZB::ExchangeAltAndWindows(flags, vk);
}

HRESULT ZbViewer::InjectMouse(int event, int x, int y, int data)
{
    // The window's primary screen geometry is the one the injector clamps to (and without which
    // it refuses mouse input).
    m_injector->SetScreenGeometry(m_screenGeometry);
    EnsureDesktop();
    return m_injector->InjectMouse(event, x, y, data);
}

HRESULT ZbViewer::PostMouse(bool overOwnFrame, int event, int x, int y, int data)
{
    m_injector->SetScreenGeometry(m_screenGeometry);
    EnsureDesktop();
    return m_injector->PostMouse(overOwnFrame, event, x, y, data);
}

HRESULT ZbViewer::InjectKey(int msg, int ascii, int flags, int vk)
{
    // A reset also forgets the modifiers this window tracks for what it sends.
    if (msg == KeyMsgReset)
        m_modifiers = 0;
    EnsureDesktop();
    return m_injector->InjectKey(msg, ascii, flags, vk);
}

HRESULT ZbViewer::SetClipboardText(const QString &text)
{
    if (!m_clipboard)
        return E_UNEXPECTED;
    m_clipboard->setText(text, QClipboard::Clipboard);
    return S_OK;
}

HRESULT ZbViewer::SetCursorPollInterval(int ms)
{
    if (ms != 0)
        EnsureDesktop();
    return m_injector->SetCursorPollInterval(ms);
}

void ZbViewer::SlotTimeOut()
{
    m_injector->SlotTimeOut();
}

} // namespace ZB
