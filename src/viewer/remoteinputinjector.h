#pragma once

// The presenter's half of remote control inside the remote-screen window: posting the
// controller's accepted mouse and key messages as real input on this desktop, and polling the
// local pointer so that viewers can draw the presenter's cursor.
//
// The remote-screen window (ZbViewer) owns the one RemoteInputInjector of the application and
// forwards to it:
//   ITelarixInternalEvents::InjectMouse -> InjectMouse (after SetScreenGeometry with the window's
//                                          primary screen geometry)
//   ITelarixInternalEvents::InjectKey   -> InjectKey (on msg 3 the window also clears its own
//                                          modifier state word of the sending side)
//   SetPresenting(bool)                 -> SetCursorPollInterval(kCursorPollMs or 0)
//   a session change                    -> ForceNextMouse
// Polled cursor positions go to the cursor sink, which the window points at the input manager.
// It also offers the window the Windows key table for the sending side (WinTable) and the Alt
// and Windows exchange setting (keymap.h), which both directions share.
//
// Which received input may be injected at all (sender, target, shared windows) is decided before
// it gets here, by the input manager. What it cannot decide is where the desktop's auto-repeat of
// a key the controller holds goes once the presenter moves the focus: a key held while a visible
// window had the focus would go on repeating into a hidden one (the presenter's chat field). So
// the keys the controller holds are released here, as if let go, as soon as the focus or the
// pointer's focus enters a hidden window of this program, and a repeat or release of such a key
// that reaches a hidden window is dropped before it is handled.
//
// Thread: GUI thread only. The posting itself goes through platform::IInputInjection.

#include "viewer/keymap.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace platform {
class IInputInjection;
}

namespace ZB {

class InputMgr;

class RemoteInputInjector : public QObject
{
    Q_OBJECT

public:
    // How often the presenter's pointer is read while presenting.
    static constexpr int kCursorPollMs = 250;

    // input: not owned, must outlive this object (null: nothing is posted or polled). Builds the
    // Windows table, then the X table, then the four modifier records. The screen geometry
    // starts as the primary screen's.
    explicit RemoteInputInjector(platform::IInputInjection *input, QObject *parent = nullptr);
    ~RemoteInputInjector() override;

    // Where input is posted and the pointer read (not owned; null: nothing is posted or polled).
    void SetInput(platform::IInputInjection *input) { m_input = input; }
    platform::IInputInjection *Input() const { return m_input; }

    // Where polled cursor positions go: the sink is called with (shape, x, y) of every changed
    // position. An empty sink sends them nowhere.
    using CursorSink = std::function<HRESULT(int shape, int x, int y)>;
    void SetCursorSink(CursorSink sink);
    // A sink that calls inputMgr->SendCursor while that input manager exists (null: nowhere).
    void SetInputMgr(InputMgr *inputMgr);
    // The primary screen's geometry as the window knows it; while it is empty every mouse message
    // is refused. Received positions are positions in the shared picture, the primary output the
    // desktop reports (IInputInjection::PrimaryOutput): they are offset by its top-left corner and
    // kept inside it. This geometry stands in when the desktop cannot tell.
    void SetScreenGeometry(const QRect &geometry);
    QRect ScreenGeometry() const { return m_screen; }
    void SetExchangeAltAndWindows(bool exchange) { m_exchange = exchange; }
    bool GetExchangeAltAndWindows() const { return m_exchange; }

    // Tells which windows of this program the controller cannot see (the input manager's view);
    // empty: none, and held keys are never released early.
    void SetHiddenWindowCheck(std::function<bool(quint64 window)> check);
    // Posts the release of every key the controller holds down here. S_FALSE when none is held.
    HRESULT ReleaseHeldKeys();
    // The keysyms the controller holds down on this desktop, in the order pressed.
    std::vector<quint32> HeldKeys() const;

    // A session change: the next mouse message is posted even when it repeats the last one, and
    // no button counts as held.
    void ForceNextMouse();
    // Forgets the held buttons (msg 3 of a key message does this too).
    void ResetButtons();

    // One accepted mouse message (a position of the shared picture). E_UNEXPECTED (nothing
    // posted) without a screen geometry and for an exact repeat of the last one; otherwise
    // PostMouse's result.
    HRESULT InjectMouse(int event, int x, int y, int data);
    // Posts the mouse message: a wheel click, a double-click as one full click, or the point with
    // the three button states. Over one of this application's own window frames only releases are
    // posted (the frame would otherwise start a move or resize of our own window), and a press
    // refused there holds no button down. S_OK; E_FAIL when the display refused the events.
    HRESULT PostMouse(bool overOwnFrame, int event, int x, int y, int data);
    // One accepted key message: msg 3 forgets the held buttons (S_OK); msg 1 posts the key down
    // wrapped in the modifiers its flags ask for; msg 2 posts the key up. E_UNEXPECTED for any
    // other msg and for a key in neither table; E_FAIL when the display has no key for it.
    HRESULT InjectKey(int msg, int ascii, int flags, int vk);

    // 0 stops the poll; another value (re)starts it with that interval. S_FALSE when unchanged.
    HRESULT SetCursorPollInterval(int ms);
    int GetCursorPollInterval() const { return m_pollInterval; }
    // Ticks of the poll so far (diagnostics and tests).
    int GetPollTicks() const { return m_pollTicks; }
    // The poll's timer while the poll runs, else null (tests).
    QTimer *PollTimer() const { return m_pollTimer.get(); }

    bool IsLeftDown() const { return m_left; }
    bool IsMiddleDown() const { return m_middle; }
    bool IsRightDown() const { return m_right; }

    const WinKeyDefMap &WinTable() const { return m_winTable; }
    const X11KeyDefMap &X11Table() const { return m_x11Table; }

    // True when the point of the root window (device pixels) lies on the frame (not the inside)
    // of one of this application's main windows.
    static bool IsOverOwnFrame(int x, int y);

public Q_SLOTS:
    // One poll tick: reads the pointer and hands a changed position, in the coordinates of the
    // shared picture, to the cursor sink.
    void SlotTimeOut();

private:
    class HeldKeyGuard;
    friend class HeldKeyGuard;
    bool PostButtonState(bool left, bool middle, bool right);
    void NoteKey(quint32 keysym, bool down);
    // The guard's test of one key event or focus change of this program's windows: true drops it.
    bool FilterOwnWindowEvent(bool focusIn, bool keyRelease, quint32 keycode, quint32 time, quint64 window);
    // The shared picture on the desktop: the desktop's primary output, else the screen geometry.
    QRect SharedOutput() const;

    platform::IInputInjection *m_input;
    CursorSink m_cursorSink;
    QRect m_screen;
    bool m_exchange = kExchangeAltAndWindows;

    // Buttons this window holds down on the desktop for the controller.
    bool m_left = false;
    bool m_middle = false;
    bool m_right = false;
    // What the display was last told, so that a new state posts only the changes.
    bool m_postedLeft = false;
    bool m_postedMiddle = false;
    bool m_postedRight = false;

    bool m_force = false;
    bool m_hasLastMouse = false;
    int m_lastMouse[4] = {0, 0, 0, 0};

    std::unique_ptr<QTimer> m_pollTimer;
    int m_pollInterval = 0;
    int m_pollTicks = 0;
    int m_lastPolled[3] = {0, 32767, 32767};

    // Keys the controller holds down here: keysym and the code the display gives its events.
    struct HeldKey
    {
        quint32 keysym;
        quint32 keycode;
    };
    std::vector<HeldKey> m_held;
    // Keys released early whose release has not yet reached a hidden window; bounded.
    struct ReleasedKey
    {
        quint32 keycode;
        bool releaseSeen;
        quint32 releaseTime; // the X server's time stamp of the last release seen
    };
    std::vector<ReleasedKey> m_releasedEarly;
    std::function<bool(quint64)> m_hidden;
    std::unique_ptr<HeldKeyGuard> m_guard;

    WinKeyDefMap m_winTable;
    X11KeyDefMap m_x11Table;
    KeyDef m_controlKey;
    KeyDef m_altKey;
    KeyDef m_shiftKey;
    KeyDef m_metaKey;
};

} // namespace ZB
