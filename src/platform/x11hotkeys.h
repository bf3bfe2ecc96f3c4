#pragma once

// System-wide hot keys on X11: passive key grabs on the root window, made on Qt's own display
// connection so the presses arrive through Qt's native event filter as XCB_KEY_PRESS events.
// Each grab is made four times, with and without Lock (CapsLock) and Mod2 (NumLock), since the
// server matches the modifier state exactly. A key that another program holds already answers
// BadAccess and stays ungrabbed.
//
// Re-posting a key to the application in front goes through XTEST on a second connection of
// our own; PostKeys waits until the server has handled the posted events, so a grab made right
// after cannot catch them.
//
// Threads: GUI thread only. Needs the xcb platform; elsewhere IsAvailable is false.

#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace platform {

// Modifier bits of a hot key: the X core masks.
enum HotKeyModifier : unsigned {
    HotKeyShift = 1u << 0, // ShiftMask
    HotKeyAlt = 1u << 3,   // Mod1Mask
};

class X11HotKeys
{
public:
    X11HotKeys();
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys &) = delete;
    X11HotKeys &operator=(const X11HotKeys &) = delete;

    bool IsAvailable() const;
    // Grabs keysym with modifiers (HotKeyModifier bits) on the root window. False when the key
    // has no keycode or another program holds the combination (then nothing stays grabbed).
    bool Grab(quint32 keysym, unsigned modifiers);
    void Ungrab(quint32 keysym, unsigned modifiers);
    // Ends the keyboard grab a grabbed press started, so that posted keys reach the focus.
    void ReleaseKeyboard(quint32 time);
    // Presses (true) or releases (false) the keys of keysyms in order, then waits for the server.
    bool PostKeys(const QList<std::pair<quint32, bool>> &keys);

    // A key press of the native event filter: the keysym of its key (as our grabs know it) and
    // its HotKeyModifier bits, with Lock and NumLock left out. False for any other event.
    bool DecodeKeyPress(const void *xcbEvent, quint32 *keysym, unsigned *modifiers, quint32 *time) const;

private:
    struct Private;
    Private *d;
};

// Whether the server gives the keyboard focus to window now. A hot key's handler asks this rather
// than Qt's active window, which Qt keeps for a moment after the focus went (it waits for the
// focus to come back) and updates only once the window's queued events are handled. Empty
// without X11.
std::optional<bool> X11HasInputFocus(quint64 window);

} // namespace platform
