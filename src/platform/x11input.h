#pragma once

// Posting input as if it came from this machine's own mouse and keyboard, and reading the pointer,
// the held modifiers and the focused window: what a presenter needs to be remote-controlled.
//
// IInputInjection is the seam: the viewer's injector talks only to it, tests give it a fake, and
// X11Input is the real thing on an X display through the XTEST extension. Wayland without
// XWayland offers no equivalent to an ordinary client (see platform/displayserver.h).
//
// Positions are root-window pixels (device pixels, whatever the desktop's scale). What a presenter
// shares is the primary monitor (the screen grab's picture, platform/x11screen.h), which need not
// start at the root's origin when there are several monitors: SharedToDesktop turns a position of
// the shared picture into a root one.
//
// Threads: an X11Input belongs to the thread that uses it (the GUI thread); it has its own display
// connection, independent of the one Qt uses, and flushes after every posted event.

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <functional>

namespace platform {

// Bits of ModifierState(): the X core modifier masks of the held keys.
enum InputModifier : unsigned {
    ModShift = 1u << 0,   // ShiftMask
    ModControl = 1u << 2, // ControlMask
    ModAlt = 1u << 3,     // Mod1Mask
    ModSuper = 1u << 6,   // Mod4Mask
};

class IInputInjection
{
public:
    virtual ~IInputInjection() = default;

    // False when no display could be opened or it lacks XTEST; every post then fails.
    virtual bool IsAvailable() const = 0;
    // Moves the pointer to a global position (pixels of the whole X screen).
    virtual bool MovePointer(int x, int y) = 0;
    // Presses or releases an X pointer button: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down.
    virtual bool PostButton(int button, bool down) = 0;
    // Shift level of keysym on the key that produces it: 0 plain, 1 with Shift, 2 or more for
    // other levels, -1 when no key of the current keyboard map produces it.
    virtual int KeysymLevel(quint32 keysym) = 0;
    // Presses or releases the key that produces keysym, without touching any modifier.
    // False when no key produces it.
    virtual bool PostKeysym(quint32 keysym, bool down) = 0;
    // The key code PostKeysym presses for keysym, as the display's key events carry it; 0 when
    // no key produces it or the desktop has no such codes.
    virtual quint32 KeycodeOf(quint32 keysym)
    {
        static_cast<void>(keysym);
        return 0;
    }
    // The held modifiers (InputModifier bits) as the X keyboard state has them now.
    virtual unsigned ModifierState() = 0;
    // The pointer position; false when it cannot be read (then x and y are untouched).
    virtual bool QueryPointer(int *x, int *y) = 0;
    // The top-level client window that has the keyboard focus, 0 when none.
    virtual quint64 FocusTopLevel() = 0;
    // The top-level client window shown at a global position, 0 when only the root is there.
    virtual quint64 TopLevelAt(int x, int y) = 0;
    // The primary monitor in root-window coordinates, found as the screen grab finds it (RandR's
    // primary monitor or output, else the first, else the whole root). Empty when unknown.
    virtual QRect PrimaryOutput() = 0;
    // Who hears, on this object's thread, that the desktop refused a pointer position posted
    // earlier (its answer comes after the post returned); empty: nobody. A desktop that answers
    // every post at once, as XTest does, never calls it.
    virtual void SetRefusalHandler(std::function<void()> handler) { static_cast<void>(handler); }
};

// Where position x, y of the shared picture lies on the desktop: offset by the output's top-left
// corner and kept inside the output, so that a remote position never reaches a monitor beside
// it. An empty output (unknown) leaves the position as it is.
inline QPoint SharedToDesktop(const QRect &output, int x, int y)
{
    if (output.isEmpty())
        return QPoint(x, y);
    return QPoint(output.x() + std::clamp(x, 0, output.width() - 1), output.y() + std::clamp(y, 0, output.height() - 1));
}

class X11Input final : public IInputInjection
{
public:
    // Opens a connection to displayName (null: $DISPLAY). IsAvailable tells whether it worked.
    explicit X11Input(const char *displayName = nullptr);
    ~X11Input() override;
    X11Input(const X11Input &) = delete;
    X11Input &operator=(const X11Input &) = delete;

    bool IsAvailable() const override;
    bool MovePointer(int x, int y) override;
    bool PostButton(int button, bool down) override;
    int KeysymLevel(quint32 keysym) override;
    bool PostKeysym(quint32 keysym, bool down) override;
    quint32 KeycodeOf(quint32 keysym) override;
    unsigned ModifierState() override;
    bool QueryPointer(int *x, int *y) override;
    quint64 FocusTopLevel() override;
    quint64 TopLevelAt(int x, int y) override;
    // Read once and again only after a notification says the layout changed.
    QRect PrimaryOutput() override;

private:
    struct Private;
    Private *d;
};

} // namespace platform
