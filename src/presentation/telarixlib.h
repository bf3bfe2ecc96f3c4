#pragma once

// The sharing library's entry points and the one object they hand out: the facade TelarixLib.
//
// The facade owns one presentation hub and passes every ITelarix operation to the hub's operation
// of the same name, returning the hub's result unchanged; it is also the hub's only event sink and
// passes every event on to the application's sink, synchronously and on the thread that raised it.
// Its own additions: a connected flag (GetConnected; chat, commands and whiteboard data are refused
// outside a connected session), the outline overlay following EventMyStatusPresenter, the remote
// screen hidden on EventEndOfPresentation, and its own answers to Initialize, Uninitialize and
// SetEventSink.
//
// Threads: every ITelarix operation, CreateTelarix and ReleaseTelarix run on the GUI thread. Events
// arrive on the GUI thread, except the five capture-status events, which come from the capture
// thread. A capture-thread event is passed on under a read lock that SetEventSink takes for
// writing, so once SetEventSink(nullptr) has returned no event is still inside the old sink.

#include "presentation/telarixinterfaces.h"

#include <QPointer>
#include <QReadWriteLock>
#include <QWidget>

#include <atomic>
#include <functional>

class QThread;

namespace ZB {

class CPresentation;

// What the facade holds of its hub: the hub's ITelarix side (count 0 or more when made; the facade
// adds its own reference) and the hub's outline operation. The library's hub is a CPresentation;
// an embedder or a test may supply another.
struct TelarixHub
{
    ITelarix *telarix = nullptr;
    std::function<void(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop)> showOutline;
};
using TelarixHubFactory = std::function<TelarixHub(QWidget *parent)>;

class TelarixLib : public RefCountObject, public ITelarix, public ITelarixEvents
{
public:
    // Creates and initialises the library's own hub (a CPresentation), parented on parent.
    TelarixLib(QWidget *parent, const QString &name);
    // The same with a hub made by factory; an empty result means "no hub".
    TelarixLib(QWidget *parent, const QString &name, TelarixHubFactory factory);
    ~TelarixLib() override;

    // IBaseObject: IID_ITelarix gives the ITelarix side; the rest is RefCountObject's.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // ITelarix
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
    HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user, const QString &password) override;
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

    // ITelarixEvents (raised by the hub)
    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp) override;
    void EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom) override;
    void EventIncoming(const QUuid &call, const QString &name) override;
    void EventResolving() override;
    void EventConnecting() override;
    void EventConnected(const QUuid &call, bool bEncrypted) override;
    void EventDisconnected() override;
    void EventConnectionFailed(int eResult) override;
    void EventPresentationRequested(const QUuid &call, bool bRequested) override;
    void EventControlRequested(const QUuid &call, bool bRequested) override;
    void EventMediaRequested(const QUuid &call, zbuint32 ulFourCC, bool bRequested) override;
    void EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) override;
    void EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized) override;
    void EventPresentationGranted(const QUuid &call, bool bGranted) override;
    void EventControlGranted(const QUuid &call, bool bGranted) override;
    void EventMediaGranted(const QUuid &call, zbuint32 ulFourCC, bool bGranted) override;
    void EventRateControl(zbuint32 uSendRate) override;
    void EventParticipantEnter(const QUuid &call, const QUuid &client, ETerminalType eTerminalType,
                               const QString &strUserName) override;
    void EventParticipantLeave(const QUuid &call) override;
    void EventServerCommandReceived(const QString &strCommand, bool bPrivate) override;
    void EventChatReceived(const QUuid &call, const QString &strMessage, bool bPrivate) override;
    void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool bPrivate) override;
    void EventClientCommandReceived(const QUuid &call, const QString &strCommand, bool bPrivate) override;
    void EventEndOfPresentation() override;
    void EventPausePresentation() override;
    void EventGetAppWindow(WId *out) override;
    void EventUnrecognizedMedia() override;
    void EventCorruptMedia(const QString &strMessage) override;
    void EventReBootRequired(const QString &strMessage) override;
    void EventDriverDisabled(const QString &strMessage) override;
    void EventDriverNotFound(const QString &strMessage) override;
    void EventUsingDriver(bool bUsingDriver) override;
    void EventLocalBitmap(const QImage &rLocalBitmap) override;
    void EventTryCloseWindow() override;
    void EventChatReset() override;

    // The hub's ITelarix side, or null; for diagnostics and tests.
    ITelarix *GetHub() const { return m_pHub; }

private:
    HRESULT CreatePresentation();
    HRESULT ReleasePresentation();
    // Passes an event on to the registered sink, if any.
    template<class F>
    void ToSink(F &&raise);
    // The same for the events of the capture thread: under the sink lock.
    template<class F>
    void ToSinkFromCapture(F &&raise);

    QPointer<QWidget> m_pParent;   // not owned; QPointer only to notice its early destruction
    TelarixHubFactory m_factory;
    ITelarix *m_pHub = nullptr;    // one reference
    std::function<void(bool, bool, bool)> m_showOutline;
    std::atomic<ITelarixEvents *> m_pSink{nullptr};
    QReadWriteLock m_sinkLock;
    std::atomic<bool> m_bConnected{false};
};

} // namespace ZB

// Creates the facade with the hub initialised; *ppOut receives its ITelarix side with one reference.
// E_POINTER for a null ppOut (nothing is handed out), E_OUTOFMEMORY when the facade cannot be made.
// A hub that could not be made does not fail the call: the facade's operations then answer without it.
HRESULT CreateTelarix(QWidget *parent, ITelarix **ppOut);
// Releases *pp and clears it. E_FAIL when *pp is null (or pp itself is).
HRESULT ReleaseTelarix(ITelarix **pp);
