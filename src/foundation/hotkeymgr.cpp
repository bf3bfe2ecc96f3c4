#include "foundation/hotkeymgr.h"

#include "foundation/log.h"
#include "platform/displayserver.h"
#include "platform/portalshortcuts.h"
#include "platform/x11hotkeys.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <X11/keysym.h>

namespace {

struct HotKey {
    int id;
    quint32 keysym;
    unsigned modifiers;
    quint32 modifierKeysym; // 0: none
    const char *portalId;   // the id the desktop's portal knows the key by
    const char *trigger;    // the key as the XDG shortcuts format writes it
};

// Registration order; the modifier key goes down first and up last when a stroke is re-posted.
constexpr HotKey kTable[] = {
    {0, XK_F1, 0, 0, "show-dial-field", "F1"},
    {4, XK_F1, platform::HotKeyShift, XK_Shift_L, "answer-or-leave", "SHIFT+F1"},
    {5, XK_F1, platform::HotKeyAlt, XK_Alt_L, "transfer-or-quick-access", "ALT+F1"},
    {1, XK_Escape, platform::HotKeyAlt, XK_Alt_L, "sound-settings", "ALT+Escape"},
    {2, XK_Escape, platform::HotKeyShift, XK_Shift_L, "take-back-control", "SHIFT+Escape"},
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
    : HotKeyMgr(platform::IsWaylandSession()
                    ? std::make_unique<platform::PortalGlobalShortcuts>(QDBusConnection::sessionBus())
                    : nullptr)
{
}

HotKeyMgr::HotKeyMgr(std::unique_ptr<platform::PortalGlobalShortcuts> portal)
    : QWidget(nullptr)
{
    // The X11 grabs are taken either way: on a Wayland session they are XWayland's and see keys
    // only while a window of this program has the keyboard, which is better than nothing until
    // (and unless) the desktop's portal binds the keys.
    if (SUCCEEDED(InstallHandler()))
        RegisterAll();
    if (portal)
        StartPortal(std::move(portal));
}

void HotKeyMgr::StartPortal(std::unique_ptr<platform::PortalGlobalShortcuts> portal)
{
    // Missing until the desktop says otherwise (Preferences may open before it answers).
    platform::SetDesktopFeatureMissing(platform::DesktopGlobalHotKeys, true);
    m_portal = std::move(portal);
    connect(m_portal.get(), &platform::PortalGlobalShortcuts::SignalBound, this, [this] {
        m_portalBound = true;
        platform::SetDesktopFeatureMissing(platform::DesktopGlobalHotKeys, false);
        // The desktop now sees the keys everywhere; a grab would report a press in our own
        // window twice.
        UnregisterAll();
        LogMessage(QStringLiteral("Gui: global hot keys are bound through the desktop's portal"), LogMinimum);
        Q_EMIT SignalPortalFinished(true);
    });
    connect(m_portal.get(), &platform::PortalGlobalShortcuts::SignalUnavailable, this, [this](const QString &reason) {
        if (m_portalBound) {
            // The desktop closed the session it had bound the keys on: the program's own grabs
            // are all that is left, as on a desktop without the portal.
            m_portalBound = false;
            platform::SetDesktopFeatureMissing(platform::DesktopGlobalHotKeys, true);
            RegisterAll();
            LogMessage(QStringLiteral("Gui: global hot keys are no longer bound through the desktop's portal (%1); "
                                      "they work only while a window of the program has the keyboard")
                           .arg(reason),
                       LogMinimum);
            return;
        }
        LogMessage(QStringLiteral("Gui: global hot keys are not available on a Wayland session without the desktop's "
                                  "shortcuts portal (%1); they work only while a window of the program has the keyboard")
                       .arg(reason),
                   LogMinimum);
        Q_EMIT SignalPortalFinished(false);
    });
    connect(m_portal.get(), &platform::PortalGlobalShortcuts::SignalActivated, this, [this](const QString &portalId) {
        for (const HotKey &key : kTable) {
            if (QLatin1String(key.portalId) == portalId) {
                Q_EMIT SignalHotKey(key.id);
                return;
            }
        }
    });
    const QString descriptions[] = {
        tr("Show the dial field, or hide the window in front"),
        tr("Answer a ringing call, or hang up"),
        tr("Transfer the call, or open the quick access page"),
        tr("Open the sound settings"),
        tr("Take back control of the screen"),
    };
    QList<platform::PortalGlobalShortcuts::Shortcut> shortcuts;
    int row = 0;
    for (const HotKey &key : kTable)
        shortcuts.append({QLatin1String(key.portalId), descriptions[row++], QLatin1String(key.trigger)});
    // The name of the program's .desktop file (data/telarix.desktop), where the desktop asks.
    m_portal->SetApplicationId(QStringLiteral("telarix"));
    m_portal->Bind(shortcuts);
}

HotKeyMgr::~HotKeyMgr()
{
    m_portal.reset();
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
