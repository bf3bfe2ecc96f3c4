#include "foundation/hotkeymgr.h"

#include "foundation/log.h"
#include "platform/displayserver.h"
#include "platform/x11hotkeys.h"

#include <QCoreApplication>

#include <X11/keysym.h>

namespace {

struct HotKey {
    int id;
    quint32 keysym;
    unsigned modifiers;
    quint32 modifierKeysym; // 0: none
};

// Registration order; the modifier key goes down first and up last when a stroke is re-posted.
constexpr HotKey kTable[] = {
    {0, XK_F1, 0, 0},
    {4, XK_F1, platform::HotKeyShift, XK_Shift_L},
    {5, XK_F1, platform::HotKeyAlt, XK_Alt_L},
    {1, XK_Escape, platform::HotKeyAlt, XK_Alt_L},
    {2, XK_Escape, platform::HotKeyShift, XK_Shift_L},
};

const HotKey *Find(int id)
{
    for (const HotKey &key : kTable) {
        if (key.id == id)
            return &key;
    }
    return nullptr;
}

} // namespace

HotKeyMgr::HotKeyMgr()
    : QWidget(nullptr)
{
    // On a Wayland session the grabs are XWayland's: they see keys only while a window of this
    // program has the keyboard, so they are no global hot keys there (Preferences says so).
    const bool wayland = platform::IsWaylandSession();
    platform::SetDesktopFeatureMissing(platform::DesktopGlobalHotKeys, wayland);
    if (wayland)
        LogMessage(QStringLiteral("Gui: global hot keys are not available on a Wayland session; they work only while a "
                                  "window of the program has the keyboard"),
                   LogMinimum);
    if (SUCCEEDED(InstallHandler()))
        RegisterAll();
}

HotKeyMgr::~HotKeyMgr()
{
    UnregisterAll();
    RemoveHandler();
}

HRESULT HotKeyMgr::InstallHandler()
{
    if (m_handler)
        return S_FALSE;
    m_keys = std::make_unique<platform::X11HotKeys>();
    if (!m_keys->IsAvailable()) {
        m_keys.reset();
        LogMessage(QStringLiteral("Gui: global hot keys need an X11 display"), LogMinimum);
        return E_FAIL;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_handler = true;
    return S_OK;
}

HRESULT HotKeyMgr::RemoveHandler()
{
    if (!m_handler)
        return S_FALSE;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    m_keys.reset();
    m_handler = false;
    return S_OK;
}

HRESULT HotKeyMgr::RegisterHotKey(int id)
{
    const HotKey *key = Find(id);
    if (!key || m_taken[id] || !m_keys)
        return E_FAIL;
    if (!m_keys->Grab(key->keysym, key->modifiers)) {
        LogMessage(QStringLiteral("Gui: hot key %1 is held by another application").arg(id), LogMinimum);
        return E_FAIL;
    }
    m_taken[id] = true;
    return S_OK;
}

HRESULT HotKeyMgr::UnregisterHotKey(int id)
{
    if (id < 0 || id >= kHotKeyCount || !m_taken[id])
        return E_FAIL;
    if (const HotKey *key = Find(id); key && m_keys)
        m_keys->Ungrab(key->keysym, key->modifiers);
    m_taken[id] = false;
    return S_OK;
}

HRESULT HotKeyMgr::RegisterAll()
{
    if (m_registered)
        return E_FAIL;
    m_registered = true;
    for (const HotKey &key : kTable)
        RegisterHotKey(key.id);
    return S_OK;
}

HRESULT HotKeyMgr::UnregisterAll()
{
    if (!m_registered)
        return E_FAIL;
    m_registered = false;
    for (int id : {0, 4, 5, 1, 2, 3})
        UnregisterHotKey(id);
    return S_OK;
}

void HotKeyMgr::HandleHotKey(int id, quint32 time)
{
    Q_EMIT SignalHotKey(id);
    if (m_keys)
        m_keys->ReleaseKeyboard(time);
    UnregisterAll();
    if (const HotKey *key = Find(id); key && m_keys) {
        QList<std::pair<quint32, bool>> stroke;
        if (key->modifierKeysym)
            stroke.append({key->modifierKeysym, true});
        stroke.append({key->keysym, true});
        stroke.append({key->keysym, false});
        if (key->modifierKeysym)
            stroke.append({key->modifierKeysym, false});
        m_keys->PostKeys(stroke);
    }
    RegisterAll();
}

bool HotKeyMgr::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_keys || eventType != "xcb_generic_event_t")
        return false;
    quint32 keysym = 0, time = 0;
    unsigned modifiers = 0;
    if (!m_keys->DecodeKeyPress(message, &keysym, &modifiers, &time))
        return false;
    for (const HotKey &key : kTable) {
        if (key.keysym == keysym && key.modifiers == modifiers && m_taken[key.id]) {
            HandleHotKey(key.id, time);
            return true;
        }
    }
    return false;
}
