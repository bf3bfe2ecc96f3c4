#pragma once

// The presentation hub: the one object behind the sharing library's facade. It owns and wires the
// network thread (manager and current call), the chat and whiteboard channels, the capture thread,
// the render thread, the input manager, the remote-screen window and the sharing outline; runs the
// session; routes every received packet by its tag; and reports everything through one
// ITelarixEvents sink (the facade).
//
// Ownership: the facade creates the hub and holds one reference; the hub owns all its parts.
// Threads: the hub belongs to the GUI thread and takes no lock of its own. Network, chat,
// whiteboard, decoder and keep-alive notifications arrive there; the five capture-status events
// arrive on the capture thread and are passed straight to the sink.

#include "capture/captureinterfaces.h"
#include "core/chatchannel.h"
#include "core/networkmanager.h"
#include "core/whiteboardchannel.h"
#include "presentation/presentationservices.h"
#include "presentation/telarixinterfaces.h"
#include "viewer/idecoder.h"
#include "viewer/inputmanager.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QSize>
#include <QUuid>
#include <QWidget>

#include <functional>

class QTimer;

namespace ZB {

class CaptureConfig;
class Overlay;
class ZbViewer;

class CPresentation : public QWidget,
                      public RefCountObject,
                      public ITelarix,
                      public INetworkNotification,
                      public IChatEvents,
                      public IWhiteboardEvents,
                      public IDecoderError,
                      public IRemoteDrawEvent
{
    Q_OBJECT

public:
    // The keep-alive period Initialize starts with.
    static constexpr int kKeepAliveMs = 60000;
    // Four-character codes read as big-endian numbers: packet tags and moderation rights.
    static constexpr zbuint32 kTagPresentation = 0x4B4D5250; // "KMRP"
    static constexpr zbuint32 kTagInput = 0x4B4D4F49;        // "KMOI"
    static constexpr zbuint32 kTagChat = 0x54414843;         // "TAHC"
    static constexpr zbuint32 kTagWhiteboard = 0x5A425742;   // "ZBWB"
    // Terminal type of the recorder participant that plays recordings into a session.
    static constexpr int kRecorderTerminalType = 3;
    // Terminal type of a conference client: a placed call whose remote end answers as one has no
    // server behind it.
    static constexpr int kClientTerminalType = 1;
    // The most the screen updates of participants not yet granted the presentation may hold in
    // all: room for the full frame of a busy large desktop as the capture sends it.
    static constexpr qint64 kEarlyUpdateBytes = 8 * 1024 * 1024;

    // The library's own threads and X11 input. Nothing is started.
    CPresentation(QWidget *parent, const QString &name);
    // With the given services (tests hand in fakes). Null members are not allowed.
    CPresentation(QWidget *parent, const QString &name, PresentationServices services);
    ~CPresentation() override;

    // --- IBaseObject: the network, chat and whiteboard event sides, then RefCountObject's.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // --- ITelarix
    HRESULT Initialize() override;
    HRESULT Uninitialize() override;
    HRESULT RestartCapture() override;
    HRESULT GetPortalShare(std::shared_ptr<ZB::PortalShare> *out) override;
    HRESULT SetEventSink(ITelarixEvents *sink) override;
    HRESULT GetInfoText(QString *out) override;
    HRESULT GetUserName(QString *out) override;
    HRESULT SetUserName(const QString &name) override;
    HRESULT GetPassword(QString *out) override;
    HRESULT SetPassword(const QString &password) override;
    HRESULT GetApplicationName(QString *out) override;
    HRESULT SetApplicationName(const QString &name) override;
    HRESULT GetViewerTitle(QString *out) override;
    HRESULT SetViewerTitle(const QString &title) override;
    HRESULT GetServer(QString *out) override;
    HRESULT SetServer(const QString &host) override;
    HRESULT GetPort(zbuint16 *out) override;
    HRESULT SetPort(zbuint16 port) override;
    HRESULT GetUseSsl(bool *out) override;
    HRESULT SetUseSsl(bool bUseSsl) override;
    HRESULT GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password) override;
    HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user,
                     const QString &password) override;
    HRESULT Connect() override;
    HRESULT EnableListening(bool bEnable) override;
    HRESULT AcceptCall(bool bAccept) override;
    HRESULT HangUp() override;
    HRESULT GetSessionGuid(QUuid *out) override;
    HRESULT SetSessionGuid(const QUuid &session) override;
    HRESULT GetClientGuid(QUuid *out) override;
    HRESULT SetClientGuid(const QUuid &client) override;
    HRESULT GetConnected(bool *out) override;
    HRESULT GetReady(bool *out) override;
    HRESULT GetIAmPresenter(bool *out) override;
    HRESULT GetIAmPresenting(bool *out) override;
    HRESULT GetReservedFlag(bool *out) override;
    HRESULT GetIHaveControl(bool *out) override;
    HRESULT GetViewerSize(int *w, int *h) override;
    HRESULT SetViewerSize(int w, int h) override;
    HRESULT GetPresentationVisible(bool *visible, bool *minimized) override;
    HRESULT ShowPresentation(bool bShow) override;
    HRESULT GetBitsPerPixel(zbuint32 *out) override;
    HRESULT SetBitsPerPixel(zbuint32 bpp) override;
    HRESULT GetScaled(bool *out) override;
    HRESULT SetScaled(bool bScaled) override;
    HRESULT GetCanPresent(bool *out) override;
    HRESULT GetDriverAvailable(bool *out) override;
    HRESULT GetDriverInstalled(bool *out) override;
    HRESULT GetDriverPermitted(bool *out) override;
    HRESULT GetShareClipboard(bool *out) override;
    HRESULT SetShareClipboard(bool bShare) override;
    HRESULT GetAutoRecord(bool *out) override;
    HRESULT SetAutoRecord(bool bAuto) override;
    HRESULT GetAllowRecord(bool *out) override;
    HRESULT SetAllowRecord(bool bAllow) override;
    HRESULT GetFullScreen(bool *out) override;
    HRESULT SetFullScreen(bool bFull) override;
    HRESULT GetDesktopSize(int *w, int *h) override;
    HRESULT ChooseShare() override;
    HRESULT StartPresentation(bool bAutoShare) override;
    HRESULT StopPresentation() override;
    HRESULT StartControl() override;
    HRESULT StopControl() override;
    HRESULT RequestPresentation(bool bRequest) override;
    HRESULT GrantPresentation(const QUuid &call, bool bGrant) override;
    HRESULT RequestControl(bool bRequest) override;
    HRESULT GrantControl(const QUuid &call, bool bGrant) override;
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) override;
    HRESULT GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant) override;
    HRESULT SendChat(const QUuid &to, const QString &text) override;
    HRESULT SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket) override;
    HRESULT SendCommand(const QUuid &to, const QString &command) override;
    HRESULT SetViewerInfo(const QString &text) override;
    HRESULT GetUseQep(bool *out) override;
    HRESULT SetUseQep(bool bUse) override;
    HRESULT GetUseJp2k(bool *out) override;
    HRESULT SetUseJp2k(bool bUse) override;
    HRESULT GetUseDriver(bool *out) override;
    HRESULT SetUseDriver(bool bUse) override;
    HRESULT GetColorTolerance(zbuint32 *out) override;
    HRESULT SetColorTolerance(zbuint32 value) override;
    HRESULT GetQualityMask(int *out) override;
    HRESULT SetQualityMask(int mask) override;
    HRESULT GetQuality(int *out) override;
    HRESULT SetQuality(int quality) override;
    HRESULT GetHideMe(bool *out) override;
    HRESULT SetHideMe(bool bHide) override;
    HRESULT RequestRefresh() override;
    HRESULT IsApplicationShared(zbuint32 windowId, bool *out) override;
    HRESULT SetApplicationShared(zbuint32 windowId, bool bShare) override;
    HRESULT IsApplicationHidden(zbuint32 windowId, bool *out) override;
    HRESULT SetApplicationHidden(zbuint32 windowId, bool bHide) override;
    HRESULT GetFullFrameInterval(int *out) override;
    HRESULT SetFullFrameInterval(int n) override;
    HRESULT GetPlaybackMode(bool *out) override;
    HRESULT SetPlaybackMode(bool bPlayback) override;
    HRESULT SetPlaybackDuration(qint64 duration) override;
    HRESULT SetDedicatedRecorder(bool b) override;
    HRESULT PlayRecording(bool bPlay) override;
    HRESULT PausePlayback(bool bPause) override;
    HRESULT PlayFast(bool bFast) override;
    HRESULT JumpTo(int position) override;
    HRESULT StepPlayback(bool bForward) override;
    HRESULT RequestDuration() override;
    HRESULT PlayChat(bool bPlay) override;

    // --- INetworkNotification
    HRESULT OnIncomingCall(const zbuid &call, const QString &name) override;
    HRESULT OnCallState(int state, int error) override;
    HRESULT OnPacket(int channel, IPacket *packet) override;
    HRESULT OnMediaRequested(const zbuid &call, zbuint32 code, bool requested) override;
    HRESULT OnMediaGranted(const zbuid &call, zbuint32 code, bool granted) override;
    HRESULT OnRateControl(zbuint32 sendRate) override;
    HRESULT OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType terminalType,
                               const QString &name) override;
    HRESULT OnParticipantLeave(const zbuid &call) override;

    // --- IChatEvents, IWhiteboardEvents
    HRESULT OnChat(const zbuid &sender, const QString &text, bool bPrivate) override;
    HRESULT OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate) override;

    // --- IDecoderError
    HRESULT OnUnsupportedData() override;
    HRESULT OnDecodeError(const QString &text) override;

    // --- IRemoteDrawEvent
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                             int tileHeight, int lastColumnWidth, int lastRowHeight) override;
    HRESULT OnRegionChanged(const QRect *region) override;
    HRESULT OnEndOfPresentation() override;
    HRESULT OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes) override;

    // --- ICaptureEvent, reached through CaptureSink (IRemoteDrawEvent has an OnRegionChanged of
    // the same signature, so the capture side cannot be a base of the hub itself). Called on the
    // capture thread; the status events go straight to the sink (E_UNEXPECTED without one), the
    // three geometry events are the capture thread's own business (S_FALSE).
    HRESULT OnRebootRequired(const QString &text);
    HRESULT OnDriverDisabled(const QString &text);
    HRESULT OnDriverNotFound(const QString &text);
    HRESULT OnUsingDriver(bool usingDriver);
    HRESULT OnLocalBitmap(const QImage &image);
    ICaptureEvent *GetCaptureEventSink() { return &m_captureSink; }

    // --- the hub's own operations
    // Shows the red outline while the whole desktop is being sent and the Outline option is on;
    // the facade calls it with every EventMyStatusPresenter it passes on. bIAmPresenter is unused.
    virtual void ShowOutline(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop);
    HRESULT AdviseSinks();
    HRESULT UnadviseSinks();
    // 0 stops and deletes the timer; S_FALSE when unchanged; E_OUTOFMEMORY when no timer can be made.
    HRESULT SetKeepAliveInterval(int ms);
    HRESULT EnterFullScreen();
    HRESULT LeaveFullScreen();
    HRESULT SendRecorderCommand(const QString &command);

    // --- read-outs for the facade and tests
    ZbViewer *Viewer() const { return m_viewer; }
    Overlay *OutlineOverlay() const { return m_overlay; }
    InputMgr *InputManager() { return &m_inputMgr; }
    ChatMgr *Chat() const { return m_chatMgr.get(); }
    WhiteboardMgr *Whiteboard() const { return m_whiteboardMgr.get(); }
    IPresentationCapture *Capture() const { return m_capture.get(); }
    QTimer *KeepAliveTimer() const { return m_keepAliveTimer; }
    int KeepAliveInterval() const { return m_keepAliveMs; }
    bool InSession() const { return m_inSession; }
    bool IsEncrypted() const { return m_encrypted; }
    const QUuid &OwnCallId() const { return m_ownCallId; }
    const QUuid &RecorderCallId() const { return m_recorderCallId; }
    WId ApplicationWindow() const { return m_appWindow; }
    QSize RemoteDesktopSize() const { return m_remoteSize; }

public Q_SLOTS:
    // The keep-alive tick: a header-only packet on the data channel, then on the control channel.
    void SlotTimeOut();

private:
    // Forwards the capture thread's notifications to the hub.
    class CaptureSink final : public ICaptureEvent
    {
    public:
        explicit CaptureSink(CPresentation *hub) : m_hub(hub) {}
        HRESULT OnRebootRequired(const QString &message) override { return m_hub->OnRebootRequired(message); }
        HRESULT OnDriverDisabled(const QString &message) override { return m_hub->OnDriverDisabled(message); }
        HRESULT OnDriverNotFound(const QString &message) override { return m_hub->OnDriverNotFound(message); }
        HRESULT OnUsingDriver(bool on) override { return m_hub->OnUsingDriver(on); }
        HRESULT OnLocalBitmap(const QImage &image) override { return m_hub->OnLocalBitmap(image); }
        HRESULT OnDisplayChanged(const DisplayContext *) override { return S_FALSE; }
        HRESULT OnRegionChanged(const QRect *) override { return S_FALSE; }
        HRESULT OnTile(ITile *) override { return S_FALSE; }

    private:
        CPresentation *m_hub;
    };

    // What the input manager reads of the capture configuration.
    class InputConfigView final : public IInputCaptureConfig
    {
    public:
        explicit InputConfigView(IPresentationCapture *capture) : m_capture(capture) {}
        bool GetClipboard() const override;
        bool GetShareDesktop() const override;
        bool IsWindowNotShared(zbuint32 windowId) const override;
        bool IsWindowHidden(zbuint32 windowId) const override;
        zbuint32 KeyboardGrabWindow() const override;

    private:
        IPresentationCapture *m_capture;
    };

    HRESULT OnCallConnected(bool bEncrypted);
    bool IsSendingScreen() const;
    // Whether a received screen update (flags, and the data after its tag) counts: from the
    // participant who holds the presentation, or from the server of a call that has one.
    bool IsFromPresenter(IPacket *packet, uchar flags, const uchar *data, uint length) const;
    // Keeps a screen update of a participant that the grants do not name as presenter (yet), from
    // the display format that begins a presentation on; true when it was kept.
    bool HoldEarlyUpdate(IPacket *packet, uchar flags, const uchar *data, uint length);
    // The updates kept of the participant now granted the presentation go to the render queue in
    // their order; those of everybody else are let go.
    void ReleaseEarlyUpdates(const QUuid &presenter);
    CaptureConfig *Config() const;
    HRESULT WithModeration(const std::function<HRESULT(INetworkModeration *)> &op);
    // True when the call's remote end declared itself a conference client.
    static bool IsRemoteAClient(INetworkCall *call);
    IBaseObject *BaseObject() { return static_cast<INetworkNotification *>(this); }

    // Connection settings and session state.
    ITelarixEvents *m_sink = nullptr;
    WId m_appWindow = 0;
    QString m_server = QStringLiteral("localhost");
    zbuint16 m_port = 443;
    bool m_useSsl = false;
    QNetworkProxy m_proxy;
    QUuid m_clientId;
    QUuid m_sessionId;
    QUuid m_ownCallId;
    QUuid m_recorderCallId;
    bool m_inSession = false;
    bool m_encrypted = false;
    // The session's call is one this client accepted (AcceptCall), not one it placed (Connect).
    bool m_acceptedCall = false;
    // Nothing in the current call speaks for a server: a null sender id is nobody's.
    bool m_noServer = false;
    bool m_playbackMode = false;
    QString m_password;
    QString m_userName = QStringLiteral("Unknown");
    QString m_applicationName;
    QString m_viewerTitle;
    bool m_ready = true;
    bool m_presenter = false;
    bool m_presenting = false;
    // StartPresentation succeeded and no StopPresentation followed: the capture thread runs and
    // the window follows the local cursor, even while nothing is sent yet.
    bool m_presentationStarted = false;
    // The participant whose presentation was taken back last, while nobody presents since: the
    // end of its stream may still be on its way.
    QUuid m_formerPresenter;
    // Screen updates that came before the grant naming their sender presenter: the server sends
    // the grant on the control connection and relays the stream on the data connection, so the
    // beginning of a new presenter's stream (its display format and its only full frame) can come
    // first. Kept for each sender, kEarlyUpdateBytes in all.
    // Copies: the packets themselves belong to the pool every send and receive draws on.
    struct EarlyUpdates
    {
        QList<QByteArray> packets;
        qint64 bytes = 0;
    };
    QHash<QUuid, EarlyUpdates> m_earlyUpdates;
    qint64 m_earlyUpdateBytes = 0;
    bool m_reservedFlag = false;
    bool m_control = false;
    NetworkContext *m_networkContext = nullptr;

    // Members, in construction order. The chat and whiteboard managers are reference counted: the
    // hub holds one reference on each, dropped when it is destroyed.
    RefPtr<ChatMgr> m_chatMgr;
    RefPtr<WhiteboardMgr> m_whiteboardMgr;
    std::unique_ptr<IPresentationNetwork> m_network;
    std::unique_ptr<IPresentationCapture> m_capture;
    std::unique_ptr<IPresentationRender> m_render;
    std::unique_ptr<platform::IInputInjection> m_injection;
    std::shared_ptr<PortalShare> m_portal; // handed to the grabbers (their configuration) and the application
    InputConfigView m_inputConfig;
    InputMgr m_inputMgr;
    CaptureSink m_captureSink{this};

    zbuint32 m_chatCookie = 0;
    zbuint32 m_whiteboardCookie = 0;
    zbuint32 m_networkCookie = 0;

    ZbViewer *m_viewer = nullptr;
    bool m_fullScreen = false;
    QSize m_remoteSize{0, 0};
    QTimer *m_keepAliveTimer = nullptr;
    int m_keepAliveMs = 0;
    Overlay *m_overlay = nullptr;
};

} // namespace ZB
