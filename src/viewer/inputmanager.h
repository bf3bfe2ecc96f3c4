#pragma once

// The input manager: the one object that writes and reads remote input messages
// (viewer/remoteinput.h). The presentation hub owns it, attaches it to each established call,
// routes received "KMOI" packets to it and tells it who presents and who controls. The remote-screen
// window calls its Send* operations with the local user's input and receives accepted input of
// others through ITelarixInternalEvents.
//
// Who may do what (the safety rules of remote control):
//  - cursor messages are shown only when they come from the presenter;
//  - mouse and key messages are injected only while this client presents, only when they come
//    from the controller and only when they name this client's call as their target;
//  - key-downs, button presses and wheel turns are refused where the controller cannot see what
//    they do: on a window the shared picture keeps out (shown solid green), and, while only
//    chosen windows are shared, on a window that is not one of them. A press acts on the window
//    under the pointer; a key on the window that holds the keyboard (a menu of this program that
//    grabbed it, else the focus window). Moves, key-ups and button releases always pass, so that
//    nothing injected stays held. The controller is told once per grant of control, by a private
//    chat line the hub sends (SetRefusalNotifier);
//  - a pointer position the desktop itself refuses after it was posted (a Wayland desktop's
//    portal answers later) is told to the controller the same way, once per grant;
//  - clipboard text is taken only from the other end of the presenter/controller pair, and this
//    client's clipboard goes out only while it is one end of that pair.
// Presenter and controller ids, and whether this client's control is active, belong to one call:
// Start and Stop forget them.
//
// Thread: GUI thread only (packets are dispatched there, the window calls from its handlers, the
// clipboard signal arrives queued). No lock.

#include "core/baseobject.h"
#include "core/refptr.h"
#include "viewer/remoteinput.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <limits>

class ITelarixInternalEvents;
class QClipboard;

namespace platform {
class IInputInjection;
}

namespace ZB {

class INetworkCall;
class INetworkCallDelivery;
class IPacket;
class IPacketAllocator;
class NetworkContext;

// What the input manager reads of the capture configuration. The hub passes its configuration
// through this interface; it must outlive the input manager.
class IInputCaptureConfig
{
public:
    // The Clipboard option: clipboard text is exchanged within the control pair.
    virtual bool GetClipboard() const = 0;
    // True while the whole desktop is shared, false while only chosen windows are.
    virtual bool GetShareDesktop() const = 0;
    // True when windowId is not in the set of shared windows.
    virtual bool IsWindowNotShared(zbuint32 windowId) const = 0;
    // True when windowId is kept out of the shared picture: the program's own windows while
    // HideMe is on, and windows hidden on purpose. 0 (no window) is never hidden.
    virtual bool IsWindowHidden(zbuint32 windowId) const = 0;
    // The program's own window that holds the keyboard by a grab (an open menu), which takes
    // every key wherever the focus is; 0 when none does.
    virtual zbuint32 KeyboardGrabWindow() const = 0;

protected:
    ~IInputCaptureConfig() = default;
};

// Why the controller's input did not reach the presenter's desktop.
enum class InputRefusal {
    HiddenWindow,    // aimed at a window kept out of the picture (or not shared)
    DesktopPosition, // the desktop refused a pointer position
};

class InputMgr : public QObject, public DebugObject
{
    Q_OBJECT

public:
    // Moves and cursor messages are sent at most once per this many milliseconds (the next one
    // passes once more than this has gone by).
    static constexpr qint64 kThrottleMs = 50;

    // config: not owned, must outlive this object. desktop: not owned; tells which window has
    // the keyboard focus and which window a position of the shared picture falls on, through its
    // primary output (null: no window known, so nothing is let through while only chosen windows
    // are shared). This is the one place that decides which received input may be injected; the
    // remote-screen window posts what passes, on the same desktop (ZbViewer::SetDesktop).
    explicit InputMgr(IInputCaptureConfig *config, const QString &name = QStringLiteral("InputMgr"),
                      platform::IInputInjection *desktop = nullptr);
    ~InputMgr() override;

    // Null: E_POINTER; the same context again: S_FALSE. Not owned.
    HRESULT SetNetworkContext(NetworkContext *context);
    // The window that shows cursors and injects input; null detaches it (before it is deleted),
    // after which received cursor, mouse and key messages are dropped. The same one: S_FALSE.
    HRESULT SetInternalEvents(ITelarixInternalEvents *events);

    // Attaches to an established call: packet allocator, the call's delivery, own call id, the
    // clipboard watcher when the Clipboard option is on. Forgets presenter and controller.
    // S_OK, or the first failing step's error (with everything released again).
    HRESULT Start(INetworkCall *call);
    // Detaches and forgets presenter, controller, the presenting state and active control. S_OK
    // when it released anything, else S_FALSE.
    HRESULT Stop();

    void SetControlActive(bool active);
    bool GetControlActive() const { return m_controlActive; }
    // Granted: call becomes the presenter (S_OK). Revoked: cleared when it names the same call
    // (S_FALSE).
    HRESULT SetPresentationGranted(const QUuid &call, bool granted);
    // The same for the controller; always S_FALSE.
    HRESULT SetControlGranted(const QUuid &call, bool granted);
    // Local presenting started or stopped; received mouse and key messages are injected only in
    // between. S_FALSE.
    HRESULT OnPresentationStarted();
    HRESULT OnPresentationStopped();

    // One received "KMOI" packet. Dropped messages (malformed, wrong sender, wrong target, not
    // presenting) give S_OK; a refused key-down, button press or wheel turn gives E_FAIL; an
    // injected message gives the window's result. GetBuffer's error is returned unchanged.
    HRESULT OnInputPacket(IPacket *packet);

    // Called with the controller's call id at the first refused press or key-down after each grant
    // of control (and after each Start), so that the controller learns why once, not at every key;
    // and, apart from it, at the first pointer position the desktop refused after each grant.
    void SetRefusalNotifier(std::function<void(const QUuid &controller, InputRefusal why)> notifier);

    // The presenter's cursor, to everybody. S_FALSE when unchanged, throttled or detached.
    HRESULT SendCursor(int shape, int x, int y);
    // The controller's mouse, to the presenter. S_FALSE when detached, control inactive, no
    // presenter, an exact repeat, or a move within the throttle.
    HRESULT SendMouse(int event, int x, int y, int data);
    // The controller's key, to the presenter. E_FAIL for a bare modifier press/release carried
    // with both key flags; S_FALSE when detached, control inactive or no presenter.
    HRESULT SendKey(int msg, int ascii, int flags, int vk);
    // Clipboard text to the other end of the control pair. S_FALSE without a target (this client
    // is neither presenter nor controller, or they are the same call) or when detached;
    // E_UNEXPECTED, nothing sent, for more than kMaxClipboardBytes of UTF-8.
    HRESULT SendClipboardText(const QString &text);

    // True when the window is kept out of the shared picture (IInputCaptureConfig::IsWindowHidden).
    bool IsWindowHidden(quint64 window) const;

    const QUuid &GetOwnCallId() const { return m_ownCallId; }
    const QUuid &GetPresenterId() const { return m_presenterId; }
    const QUuid &GetControllerId() const { return m_controllerId; }
    bool IsPresenting() const { return m_presenting; }

    // Milliseconds of a monotonic clock; tests replace it to step time.
    void SetClock(std::function<qint64()> clock);

public Q_SLOTS:
    // The application clipboard changed: its plain text goes to the other end of the pair.
    void ClipboardDataChanged();

private:
    HRESULT SendMessage(const InputMessage &msg);
    HRESULT ApplyClipboardMessage(const InputMessage &msg);
    HRESULT IsKeyInjectionAllowed(int msg) const;
    HRESULT IsMouseInjectionAllowed(int event, int x, int y) const;
    // A refusal: the controller is told the first time after its grant. Returns E_FAIL.
    HRESULT Refuse(const char *what);
    // The message names this client's call and this client presents.
    bool IsInjectionTarget(const InputMessage &msg) const;
    void ConnectClipboardWatcher();
    void DisconnectClipboardWatcher();
    bool ThrottlePassed(qint64 last) const;

    IInputCaptureConfig *m_config;
    platform::IInputInjection *m_desktop;
    NetworkContext *m_networkContext = nullptr;
    RefPtr<IPacketAllocator> m_allocator;
    RefPtr<INetworkCallDelivery> m_delivery;
    bool m_controlActive = false;
    bool m_presenting = false;
    QUuid m_ownCallId;
    QUuid m_presenterId;
    QUuid m_controllerId;
    ITelarixInternalEvents *m_internalEvents = nullptr;
    std::function<void(const QUuid &, InputRefusal)> m_refusalNotifier;
    // The controller was told why its input was refused since its grant.
    bool m_refusalTold = false;
    bool m_desktopRefusalTold = false;
    // The desktop refused a pointer position posted earlier.
    void OnDesktopRefused();

    std::function<qint64()> m_clock;
    // Clock readings of the last cursor message and mouse move that passed the throttle;
    // kThrottleOpen lets the next one through.
    static constexpr qint64 kThrottleOpen = std::numeric_limits<qint64>::min();
    qint64 m_cursorThrottle = kThrottleOpen;
    bool m_cursorUnsent = true;
    int m_lastCursor[3] = {0, 0, 0};
    qint64 m_mouseThrottle = kThrottleOpen;
    bool m_mouseUnsent = true;
    int m_lastMouse[4] = {0, 0, 0, 0};

    QPointer<QClipboard> m_clipboard;
    QMetaObject::Connection m_clipboardWatch;
    bool m_applyingClipboard = false;
};

} // namespace ZB
