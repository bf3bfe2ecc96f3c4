#pragma once

// The client's global hot keys: F1 and Escape with or without a modifier, seen even when
// another application is in front. Each press is reported as SignalHotKey(id) and then passed
// on: the hot keys are released, the key stroke is posted again so the application in front
// still gets it, and the hot keys are taken again.
//
// ids: 0 F1, 4 Shift+F1, 5 Alt+F1, 1 Alt+Escape, 2 Shift+Escape; 3 is reserved (never taken,
// released with the others). A combination that another program holds stays unregistered with
// a log line; the others still work. Without an X11 display nothing is registered.
//
// On a Wayland session an X11 grab sees keys only while a window of this program has the
// keyboard, so the keys are bound through the desktop's GlobalShortcuts portal where it offers
// one: a press there is the same SignalHotKey(id), and the desktop passes the key on itself.
// Until the portal has bound them, and where it offers none, the X11 grabs stay and the desktop
// feature DesktopGlobalHotKeys is marked missing for Preferences.
//
// Threads: GUI thread only; presses arrive through Qt's native event filter.

#include "foundation/zbtypes.h"

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <array>
#include <memory>

namespace platform {
class PortalGlobalShortcuts;
class X11HotKeys;
}

class HotKeyMgr : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static constexpr int kHotKeyCount = 6;

    HotKeyMgr();
    // As on a Wayland session, with the keys bound through portal (taken; null: no portal).
    explicit HotKeyMgr(std::unique_ptr<platform::PortalGlobalShortcuts> portal);
    ~HotKeyMgr() override;

    // 1 when the filter is installed already, E_FAIL without an X11 display.
    HRESULT InstallHandler();
    HRESULT RemoveHandler();
    // 0 when the key is taken; E_FAIL when the id is taken already, unknown, or held elsewhere.
    HRESULT RegisterHotKey(int id);
    HRESULT UnregisterHotKey(int id);
    // E_FAIL when the table is registered already (nothing is taken again); else 0, whatever
    // single keys could not be taken.
    HRESULT RegisterAll();
    // E_FAIL when the table is not registered; else 0.
    HRESULT UnregisterAll();
    bool IsRegistered(int id) const { return id >= 0 && id < kHotKeyCount && m_taken[id]; }
    // Whether the desktop's portal holds the keys.
    bool IsBoundByPortal() const { return m_portalBound; }

    // A press of hot key id: the signal, then release, re-post and take again.
    void HandleHotKey(int id, quint32 time);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void SignalHotKey(int iHotKey);
    // The portal's outcome, once: bound is whether the desktop took the keys.
    void SignalPortalFinished(bool bound);

private:
    void StartPortal(std::unique_ptr<platform::PortalGlobalShortcuts> portal);

    std::unique_ptr<platform::PortalGlobalShortcuts> m_portal;
    bool m_portalBound = false;
    std::unique_ptr<platform::X11HotKeys> m_keys;
    bool m_handler = false;
    bool m_registered = false;
    std::array<bool, kHotKeyCount> m_taken{};
};
