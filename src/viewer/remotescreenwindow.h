#pragma once

// The remote-screen window: where a participant watches the presenter's screen and, holding the
// control right, controls it; on the presenting side it also posts the controller's input.
//
// The decoder (through the hub) draws tiles into the window's picture of the remote desktop
// (IRemoteDrawEvent); the input manager hands it the presenter's cursor and, on the presenting
// side, received input (ITelarixInternalEvents). The window lives in a frameless frame with its
// own title bar, shows the picture at full size with panning or scaled to fit, and carries the
// recording playback controls in the title bar.
//
// The pictures (the remote desktop, the scaled one and the canvas the window shows) count device
// pixels: at full size one pixel of the presenter's screen is one pixel of this screen, also on a
// desktop scaled to 200 %, where the window's own (logical) pixels are two device pixels wide.
// The pan offset, the scale factor and the canvas are in device pixels; sizes of the frame and
// positions of events are logical and converted through PixelRatio.
//
// Thread: everything runs on the GUI thread (the decoder's calls included). The image lock guards
// the three images and the scaler while drawing; the pan lock the pan offset, drag state and held
// keys; the playback lock the playback clock. When a frame is composed the pan lock is taken inside
// the image lock, and when the pan timer moves the picture the image lock inside the pan lock: both
// are recursive and single-threaded, so this nesting is safe.

#include "foundation/zbtypes.h"
#include "viewer/idecoder.h"
#include "viewer/remoteinputevents.h"
#include "viewer/scaledview.h"

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QRecursiveMutex>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ITelarix;
class ITelarixEvents;
class QAction;
class QBoxLayout;
class QClipboard;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QVBoxLayout;

namespace platform {
class IInputInjection;
}

namespace ZB {

class InputMgr;
class RemoteInputInjector;
class customframe;

class ZbViewer : public QWidget, public IRemoteDrawEvent, public ITelarixInternalEvents
{
    Q_OBJECT

public:
    // input and library are the hub's and not owned; either may be null in tests.
    ZbViewer(InputMgr *input, ITelarix *library);
    ~ZbViewer() override;

    // --- operations the hub calls
    HRESULT SetEventSink(ITelarixEvents *sink);
    HRESULT SetSessionName(const QString &name);
    HRESULT SetInfoText(const QString &text);
    HRESULT SetControlActive(bool on);
    HRESULT SetConnected(bool on);
    HRESULT SetSessionActive(bool on);
    HRESULT SetPresenting(bool on);
    HRESULT ShowViewer(bool show);
    HRESULT SetScaled(bool scaled, bool force);
    HRESULT SetPanEnabled(bool on, bool force);
    HRESULT SetPlaybackMode(bool on, bool force);
    HRESULT SetPlaybackDuration(qint64 seconds);
    bool IsViewerVisible() const { return m_visible; }
    bool IsViewerMinimized() const { return m_minimized; }
    void SetFullScreenFlag(bool on) { m_fullScreen = on; }
    bool IsFullScreenFlag() const { return m_fullScreen; }
    bool IsScaled() const { return m_scaled; }
    bool IsPanEnabled() const { return m_panEnabled; }
    bool IsPlaybackMode() const { return m_playbackMode; }

    // --- IRemoteDrawEvent
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                             int tileHeight, int lastColumnWidth, int lastRowHeight) override;
    HRESULT OnRegionChanged(const QRect *region) override;
    HRESULT OnEndOfPresentation() override;
    HRESULT OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes) override;

    // --- ITelarixInternalEvents
    HRESULT DrawTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes) override;
    HRESULT ShowRemoteCursor(int shape, int x, int y) override;
    HRESULT InjectMouse(int event, int x, int y, int data) override;
    HRESULT SetClipboardText(const QString &text) override;
    HRESULT InjectKey(int msg, int ascii, int flags, int vk) override;

    // --- coordinate mapping between the window (logical pixels) and the remote desktop, whose
    // pixels the normal view shows one to one device pixel of the screen (truncated toward zero)
    int RemoteToWindowX(int x) const;
    int RemoteToWindowY(int y) const;
    int WindowToRemoteX(qreal x) const;
    int WindowToRemoteY(qreal y) const;
    // Device pixels of the window's screen per logical pixel (2 at a desktop scale of 200 %).
    qreal PixelRatio() const;
    // A length or position of the window in device pixels, rounded.
    int DevicePixels(qreal logical) const;

    // --- sizing and panning
    HRESULT GetDesktopGeometry(QRect *screen, QRect *available, bool allScreens);
    bool SetPanPosition(const QPoint &offset);
    bool PanStep(int flags);
    bool PanByKey(int key, int modifiers);
    int KeyToPanFlags(int key, int modifiers) const;
    int EdgePanFlags(const QPoint &pos) const;
    bool EdgePan(const QPoint &pos);
    bool HandleLocalEvent(QEvent *event);

    // --- input
    bool SendLocalInput(QEvent *event);
    HRESULT SendKeyMessage(int msg, int ascii, int flags, int vk);
    void ExchangeAltAndWindows(int *flags, uchar *vk) const;
    // The presenting side lives in the window's RemoteInputInjector; these forward to it.
    HRESULT PostMouse(bool overOwnFrame, int event, int x, int y, int data);
    HRESULT SetCursorPollInterval(int ms);

    // --- playback
    void BuildPlaybackControls(QWidget *titleBar, QBoxLayout *titleLayout, int position);
    QPushButton *MakePlaybackButton(QWidget *parent, QBoxLayout *layout, const QString &icon, const QString &toolTip);
    static QString FormatPlayTime(int seconds);
    void SetPlaybackLabel(const QString &text);

    // --- seams and read-outs for the hub and for tests
    customframe *Frame() const { return m_frame; }
    // Where received input is posted and the pointer is read: not owned, must outlive the window
    // (the hub passes the desktop its input manager also asks about windows; tests a fake). Null:
    // nothing is posted or polled. Until this is called the window opens its own X11 connection
    // the first time it needs one.
    void SetDesktop(platform::IInputInjection *desktop);
    // The presenter-side injector the window forwards received input and the cursor poll to.
    RemoteInputInjector *Injector() const { return m_injector.get(); }
    // Milliseconds of a monotonic clock; the hover delay of edge panning reads it.
    void SetClock(std::function<qint64()> clock);
    // The Alt and Windows exchange of key messages, sent and injected alike. Off on Linux: Qt
    // already names Control, Alt and Super the way the Windows peer expects.
    void SetAltWindowsExchange(bool on);
    QImage DesktopImage() const;
    QImage CanvasImage() const;
    QImage ScaledImage() const;
    ZbScaler CurrentScaler() const;
    QPoint PanOffset() const;
    QSize RemoteSize() const { return m_remoteSize; }
    QRect RemoteArea() const { return m_remoteArea; }
    QRect Region() const { return m_region; }
    bool IsRegionSet() const { return m_regionSet; }
    bool IsDisplayKnown() const { return m_displayKnown; }
    QRect CursorMark() const { return m_cursorMark; }
    int CursorShape() const { return m_cursorShape; }
    bool HasCursorImage(int shape) const;
    QTimer *PanTimer() const { return m_panTimer; }
    QTimer *PlayClock() const { return m_playClock; }
    QPushButton *ScaleButton() const { return m_btnScale; }
    QPushButton *ViewLockButton() const { return m_btnPanEnabled; }
    QPushButton *PlayButton(int index) const;
    QSlider *PlaySlider() const { return m_sliderPlay; }
    QLabel *PlayLabel() const { return m_labelPlay; }
    qint64 PlaybackPosition() const;
    qint64 PlaybackDuration() const;
    void SetPlaybackPosition(qint64 seconds);
    bool IsPaused() const { return m_paused; }
    bool IsDragging() const { return m_dragging; }
    bool IsHovering() const { return m_hovering; }
    bool ButtonState(int button) const; // 0 left, 1 middle, 2 right
    zbuint32 ModifierState() const { return m_modifiers; }

Q_SIGNALS:
    void SignalCanvasResize();
    void SignalLocalResize(bool bGrow);
    void SignalRemoteResize();

public Q_SLOTS:
    void SlotSetViewerVisible();
    void SlotCanvasResize();
    void SlotLocalResize(bool bGrow);
    void SlotRemoteResize();
    void SlotDesktopResize(int iScreen);
    // The window moved to another screen: fitted again when that screen's scale differs.
    void ScreenChanged();
    // Starts the pan timer, which stops itself once no key is held and the pointer has left.
    void WakePanTimer();
    void SlotParentResized(QSize sizeOld, QSize sizeNew);
    void SlotBtnPanEnabled();
    void SlotBtnScale();
    void SlotCmbScale(QString strScale);
    void SlotBtnChat();
    void SlotPanTimeOut();
    void SlotTimeOut();
    void SlotPlayTimer();
    void SlotBtnPlayStepBack();
    void SlotBtnPlayFastBack();
    void SlotBtnPlayStart();
    void SlotBtnPlayStop();
    void SlotBtnPlayGotoBegin();
    void SlotBtnPlayGotoEnd();
    void SlotBtnPlayFastForward();
    void SlotBtnPlayStepForward();
    void SlotSliderPlayPressed();
    void SlotSliderPlayReleased();
    void SlotSliderPlayMoved(int iPosition);
    void SlotSliderPlayAction(int iAction);
    void SlotAddMenuAction(QMenu *pMenu);
    void SlotExecuteMenuAction(const QAction *pAction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The input manager's send operations; tests override them to record what is sent.
    virtual HRESULT InputSendMouse(int event, int x, int y, int data);
    virtual HRESULT InputSendKey(int msg, int ascii, int flags, int vk);
    virtual HRESULT InputSendCursor(int shape, int x, int y);

private:
    HRESULT ApplyVisibility();
    void ComposeFrame();
    void LoadCursorImages();
    void ReplaceImages(const QSize &size);
    QSize SourceSize() const;
    void SetPanCursor(int flags);
    void ResizeFrameGuarded(const QSize &size);
    // What the frame's border, margins and title bar add around the picture.
    QSize FrameChrome() const;
    // The desktop for posting: the one given to SetDesktop, else the window's own connection,
    // opened here on first use (a viewer that never presents needs none).
    void EnsureDesktop();

    // Sizes for the frame: spare value and title-bar button height (also the playback bar height).
    const int m_frameSpare = 50;
    const int m_buttonHeight = 34;

    // References (not owned) and the frame's parts.
    InputMgr *m_input;
    ITelarix *m_library;
    ITelarixEvents *m_sink = nullptr;
    customframe *m_frame = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPushButton *m_btnScale = nullptr;
    QPushButton *m_btnPanEnabled = nullptr;
    QHBoxLayout *m_playGroup = nullptr;
    QPushButton *m_btnPlay[6] = {};
    QSlider *m_sliderPlay = nullptr;
    QLabel *m_labelPlay = nullptr;
    QAction *m_actionSession = nullptr;
    QAction *m_actionInfo = nullptr;
    QAction *m_actionShow = nullptr;

    // Guards the desktop image, the scaled image, the canvas and the scaler while drawing.
    mutable QRecursiveMutex m_imageLock;
    QImage m_desktop;
    QImage m_scaledImage;
    QImage m_canvas;
    ZbScaler m_scaler;

    QRect m_screenGeometry;
    QRect m_availableGeometry;
    // The pixel ratio SlotRemoteResize last fitted the window for.
    qreal m_fittedRatio = 0;
    QRect m_displayRect;
    bool m_displayKnown = false;
    QSize m_announcedSize; // of the last display format; the pictures never exceed it
    QRect m_region;
    bool m_regionSet = false;
    bool m_selfResize = false;

    bool m_playbackMode = false;
    // Guards the pan offset, the drag and hover state and the held navigation keys.
    mutable QRecursiveMutex m_panLock;
    bool m_scaled = false;
    bool m_panEnabled = true;
    int m_panX = 0;
    int m_panY = 0;
    bool m_dragging = false;
    bool m_hovering = false;
    int m_lastEdgeFlags = 0;
    qint64 m_hoverStart = 0;
    QPoint m_lastDragPos;
    QPoint m_pressOffset;
    QPoint m_lastMousePos;
    QTimer *m_panTimer = nullptr;
    const int m_outerZone = 100;
    const int m_innerZone = 50;
    const int m_bigStep = 20;
    const int m_smallStep = 5;
    QMap<int, int> m_heldKeys;

    bool m_controlActive = false;

    QSize m_remoteSize{600, 400};
    QRect m_remoteArea{0, 0, 600, 400};
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    int m_lastColumnWidth = 0;
    int m_lastRowHeight = 0;

    QImage m_cursorImages[17];
    int m_cursorShape = 0;
    QRect m_cursorMark{32767, 32767, 32, 32};

    // The desktop the window opened itself (declared before the injector, which points at it).
    std::unique_ptr<platform::IInputInjection> m_ownDesktop;
    bool m_desktopChosen = false;
    // The presenting side: posting received input, held buttons, repeats, the cursor poll.
    std::unique_ptr<RemoteInputInjector> m_injector;

    // Local modifier bits of the key messages this window sends.
    zbuint32 m_modifiers = 0;

    QClipboard *m_clipboard = nullptr;
    QString m_sessionName;
    QString m_infoText;

    bool m_sessionActive = false;
    bool m_wantVisible = false;
    bool m_visibilityPending = false;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_fullScreen = false;
    bool m_connected = false;
    bool m_presenting = false;

    // Guards the playback duration, position and slider-held flag.
    mutable QMutex m_playLock;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    int m_ticks = 0;
    bool m_sliderHeld = false;
    bool m_paused = false;
    bool m_fast = false;
    QTimer *m_playClock = nullptr;
    QString m_labelText;

    std::function<qint64()> m_clock;
};

} // namespace ZB
