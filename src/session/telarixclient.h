#pragma once

// TelarixClient: the application's one holder of the screen-sharing library.
//
// It creates the library object, registers itself as the library's event sink and turns every
// library event into a Qt signal on the GUI thread; it turns an access code into a session (web
// service lookup, voice leg, data connection), keeps the state of the current data call (roles,
// who presents, who controls) and passes the user's commands into the library.
//
// Threads: the object lives on the GUI thread and every slot and operation runs there. The
// library calls the ITelarixEvents side on whatever thread raised the event; those handlers only
// build values and emit a relay signal (SEvent...) that is connected queued to the matching
// QEvent... slot, so state changes happen on the GUI thread in the order the events were raised.
// Events 26 to 34 go straight to the state engine, which locks itself. Call and client ids travel
// as upper-case braced text (session::CallGuidText); every text that enters is normalised.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "api/orv.h"
#include "capture/portalcontrol.h"
#include "presentation/telarixinterfaces.h"
#include "session/rosterhost.h"
#include "session/sessiontypes.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

class ZbStateEngine;
namespace ZB {
class PortalScreenCast;
}
class ZbProxyInfo;
class TelarixClient;

// Lets qobject_cast (and a cast by the name "ITelarixEvents") reach the client's sink part.
Q_DECLARE_INTERFACE(ITelarixEvents, "telarix.ITelarixEvents")

// The presenter-module installer thread. Nothing starts it; it exists for its signal.
class TelarixPresenter : public QThread
{
    Q_OBJECT

public:
    explicit TelarixPresenter(QObject* parent = nullptr);
    ~TelarixPresenter() override;

    // The one instance while it exists, else null.
    static TelarixPresenter* Instance();

    bool installerRunning = false;

Q_SIGNALS:
    void SignalTelarixPresenterInstallerCompleted(bool bSuccess);

protected:
    void run() override;
};

namespace session {
// One session lookup under way. Orv delivers its reply to this object, which hands it to the
// client only while it is the client's current lookup: hang-up and the call time-out drop it, so
// a late reply is ignored (Orv skips a requester that was destroyed meanwhile).
class SessionLookup : public QObject
{
    Q_OBJECT

public:
    SessionLookup(TelarixClient* client, quint64 token);
    quint64 token() const { return m_token; }

public Q_SLOTS:
    void SlotOrvSessionGuid(Orv::EOrvRsp eResponse, QString strReason, CActiveSession rActiveSession);

private:
    TelarixClient* m_client;
    quint64 m_token;
};
} // namespace session

class TelarixClient : public QObject, public ITelarixEvents, public ICurrentSession, public IRosterSessionClient
{
    Q_OBJECT
    Q_INTERFACES(ITelarixEvents)

public:
    // Makes the library object; the default is the library's own factory.
    using LibraryFactory = std::function<HRESULT(QWidget* parent, ITelarix** out)>;

    // The library is created at once (a failure leaves an object whose library operations fail).
    // orv and stateEngine may be null (nothing is then sent there).
    TelarixClient(QWidget* parent, Orv* orv, ZbStateEngine* stateEngine, LibraryFactory factory = {});
    ~TelarixClient() override;

    // Collaborators; null leaves the calls to them out (the setup falls back to the defaults).
    void SetPhone(ISessionPhone* phone) { m_phone = phone; }
    void SetRoster(ISessionRoster* roster) { m_roster = roster; }
    void SetSetup(ISessionSetup* setup) { m_setup = setup; }
    // Asked before each call whether a software update must come first.
    void SetUpdateRequiredCheck(std::function<bool()> check) { m_updateRequired = std::move(check); }

    // ---- Library binding
    HRESULT CreateLibrary();
    // Shuts the library down and releases it: S_OK, or S_FALSE when there was none.
    HRESULT Disconnect();

    // ---- Result codes
    static QString ResultText(EKn4Result value);
    // What the user is shown for a failure with its reason: the reason alone for an unknown
    // error, the message and below it the reason for a refused certificate, else the message.
    static QString FailureText(EKn4Result value, const QString& reason);
    static EKn4Result MapDataServerStatus(int status);

    // ---- Forwarders (the library's operation of the same name; see the .cpp for the answers
    // without a library object)
    HRESULT GetPresentationVisible(bool& visible, bool& minimized);
    HRESULT SetUseDriver(bool b);
    HRESULT SetUseQep(bool b);
    HRESULT SetUseJp2k(bool b);
    HRESULT SetColorTolerance(int value);
    HRESULT HangUpSession();
    HRESULT SetViewerSize(int w, int h);
    bool SetApplicationShared(int id, bool share);
    bool SetApplicationHidden(int id, bool hide);
    bool CanPresent() override;
    bool IsDriverAvailable();
    bool IsDriverInstalled();
    bool IsDriverPermitted();
    bool GetAutoRecord();
    bool GetAllowRecord();
    bool GetScaled();
    bool GetHideMe();
    bool RequestRefresh();
    HRESULT SetPlaybackDuration(qint64 duration);
    HRESULT PlayRecording(bool b);
    HRESULT PausePlayback(bool b);
    HRESULT PlayFast(bool b);
    HRESULT JumpTo(int position);
    HRESULT StepPlayback(bool b);
    HRESULT RequestDuration();
    HRESULT PlayChat(bool b);
    HRESULT SetScaled(bool b);
    HRESULT SetShareClipboard(bool b);
    HRESULT SetAutoRecord(bool b);
    HRESULT SetAllowRecord(bool b);
    HRESULT SetQuality(int quality);
    HRESULT SetQualityMask(int mask);
    HRESULT SetViewerTitle(const QString& title);
    // A data-only session to which a voice leg could be added.
    bool CanAddVoice() const;

    // ---- Commands and rights
    HRESULT SendClientCommand(const QString& strCallGuid, const QString& key, const QString& value);
    HRESULT SendClientCommandInt(const QString& strCallGuid, const QString& key, int value);
    HRESULT SendStatus(const QString& strToCallGuid, const QString& status);
    HRESULT RequestPresentation();
    HRESULT RequestControl(bool bRequest);
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest);
    // Granting control to another call is refused (E_NOTIMPL, nothing sent, the handler of
    // SetControlRefusedHandler called with the call) where this desktop cannot take remote input
    // (a Wayland session: viewer input does not reach its windows). Where the desktop would have
    // granted control unasked with the share (ZB::DesktopGrantsControlUnasked), control is given
    // and the desktop asked for it then; a refusal takes the grant back and calls the handler.
    HRESULT GrantControl(const QString& strCallGuid, bool bGrant);
    enum class ControlRefusal {
        Unavailable,      // this desktop takes no remote input at all
        DesktopRefused,   // the desktop was asked at the grant and refused (or stopped it)
    };
    // Who tells both sides that control cannot be given here; GUI thread.
    void SetControlRefusedHandler(std::function<void(const QString& call, ControlRefusal why)> handler)
    {
        m_controlRefused = std::move(handler);
    }
    HRESULT GrantMedia(const QString& strCallGuid, zbuint32 ulFourCC, bool bGrant);
    HRESULT StopAndReleasePresentation();
    HRESULT EndPresenting();
    HRESULT EmitPresentationInformation();

    // ---- Joining
    HRESULT ParseAccessCode(const QString& input, QString& number, QString& fullNumber, bool numericOnly);
    int SetPinAndVoice(const QString& code, bool voice);
    HRESULT StartSession();
    HRESULT StartVoiceOnlyCall();
    HRESULT StartPointToPointVoice();
    HRESULT StartConferenceVoice(ESpeed speed);
    HRESULT ConnectDataSession();
    QString BuildJoinUrl(bool member, bool support, bool unused, const QString& code);
    int ResetCallState();

    // ---- Session events
    HRESULT AddModerator(const QString& clientGuid);
    HRESULT RemoveModerator(const QString& clientGuid);
    // The client command "c:moderator:<value>" sent to the user by the call strCallGuid: applied
    // to the own role only when that call's roster entry is a moderator or the host.
    HRESULT ApplyModeratorCommand(const QString& strCallGuid, bool bModerator);
    // Whether the web service made the participant of that call a moderator of this session
    // (its answer to a moderator request). A participant's own status string never counts.
    bool IsConferredModerator(const QString& strCallGuid) const;

    // ---- Settings, capture restart, proxy
    // Clears the state engine's media errors, waits (a single-shot timer, 2000 ms) and restarts
    // the capture; done(restarted) runs afterwards, at once with false without a library object.
    void RestartCaptureAfterWait(std::function<void(bool)> done);
    HRESULT GetProxyInfo(ZbProxyInfo** out);

    // ---- IRosterSessionClient (the roster asks about the local user)
    bool IsModerator() const override { return m_isModerator; }
    bool IsHost() const override { return m_isHost; }

    // ---- ICurrentSession (read by the web-service client for "zap")
    QString CurrentAccessCode() const override { return m_accessCode; }
    QString CurrentSessionId() const override { return m_sessionGuid; }

    // ---- Read access for the main window
    bool connected() const { return m_connected; }
    bool locked() const { return m_locked; }
    bool pointToPoint() const { return m_pointToPoint; }
    QString ownCallGuid() const { return m_ownCallGuid; }
    QString ownClientGuid() const { return m_ownClientGuid; }
    QString sessionGuid() const { return m_sessionGuid; }
    QString accessCode() const { return m_accessCode; }
    bool isHost() const { return m_isHost; }
    bool isModerator() const { return m_isModerator; }
    bool iHaveControl() const { return m_iHaveControl; }
    bool iAmPresenter() const { return m_iAmPresenter; }
    bool iAmPresenting() const { return m_iAmPresenting; }
    bool iAmPresentingDesktop() const { return m_iAmPresentingDesktop; }
    bool someoneHasControl() const { return m_someoneHasControl; }
    bool hasPresenter() const { return m_hasPresenter; }
    const CActiveSession& activeSession() const { return m_activeSession; }
    QString presenterCall() const { return m_presenterCall; }
    QString controllerCall() const { return m_controllerCall; }
    // The stream a share on a Wayland desktop published in the library (none while it shares
    // nothing there); SignalSharedStreamChanged tells when it may have changed.
    std::optional<ZB::PortalControlTarget> SharedStream() const;
    bool lookupPending() const { return m_lookupPending; }
    bool dataConnecting() const { return m_dataConnecting; }
    bool hasData() const { return m_hasData; }
    bool voiceStarted() const { return m_voiceStarted; }
    bool prefVoice() const { return m_prefVoice; }
    ESpeed speed() const { return m_speed; }
    QString pendingOtp() const { return m_pendingOtp; }
    QString voiceServer() const { return m_voiceServer; }
    bool presenterModulePending() const { return m_presenterModulePending; }
    bool presentChecked() const { return m_presentChecked; }
    ITelarix* library() const { return m_library; }

    // Tests shorten the waits; the application keeps the defaults (30000, 2000 and 2000 ms).
    QTimer* CallTimer() { return m_callTimer; }
    void SetCaptureRestartDelay(int ms) { m_captureRestartDelayMs = ms; }
    void SetAutoShareDelay(int ms) { m_autoShareDelayMs = ms; }

    // ---- ITelarixEvents (any thread)
    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp) override;
    void EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom) override;
    void EventIncoming(const QUuid& call, const QString& name) override;
    void EventResolving() override;
    void EventConnecting() override;
    void EventConnected(const QUuid& call, bool bEncrypted) override;
    void EventDisconnected() override;
    void EventConnectionFailed(int status) override;
    void EventPresentationRequested(const QUuid& call, bool bRequested) override;
    void EventControlRequested(const QUuid& call, bool bRequested) override;
    void EventMediaRequested(const QUuid& call, zbuint32 ulFourCC, bool bRequested) override;
    void EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) override;
    void EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized) override;
    void EventPresentationGranted(const QUuid& call, bool bGranted) override;
    void EventControlGranted(const QUuid& call, bool bGranted) override;
    void EventMediaGranted(const QUuid& call, zbuint32 ulFourCC, bool bGranted) override;
    void EventRateControl(zbuint32 uSendRate) override;
    void EventParticipantEnter(const QUuid& call, const QUuid& client, ZB::ETerminalType eTerminalType,
                               const QString& strUserName) override;
    void EventParticipantLeave(const QUuid& call) override;
    void EventServerCommandReceived(const QString& strCommand, bool bPrivate) override;
    void EventChatReceived(const QUuid& call, const QString& strMessage, bool bPrivate) override;
    void EventWhiteboardDataReceived(const QUuid& call, const QByteArray& buf, bool bPrivate) override;
    void EventClientCommandReceived(const QUuid& call, const QString& strCommand, bool bPrivate) override;
    void EventEndOfPresentation() override;
    void EventPausePresentation() override;
    void EventGetAppWindow(WId* out) override;
    void EventUnrecognizedMedia() override;
    void EventCorruptMedia(const QString& strMessage) override;
    void EventReBootRequired(const QString& strMessage) override;
    void EventDriverDisabled(const QString& strMessage) override;
    void EventDriverNotFound(const QString& strMessage) override;
    void EventUsingDriver(bool bUsingDriver) override;
    void EventLocalBitmap(const QImage& image) override;
    void EventTryCloseWindow() override;
    void EventChatReset() override;

Q_SIGNALS:
    void SignalTLReady();
    void SignalPresentationInformation(bool bInSession, bool bHasPresenter, bool bIAmPresenter, bool bIAmPresenting);
    void SignalLockStatus(bool b);
    void SignalActiveSession(EAccountType eAccountType, bool bHost, bool bModerator, bool bPointToPoint, bool bPrefVoice,
                             bool bHasData, bool bGuestParticipantList, bool bGuestPrivateChat, bool bGuestPublicChat,
                             ESpeed eSpeed);
    void SignalDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp);
    void SignalROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom);
    void SignalIncoming(QString strCallGuid, QString name);
    void SignalResolving();
    void SignalConnecting();
    void SignalConnected(QString strCallGuid, bool bEncrypted);
    void SignalDisconnected();
    void SignalConnectionFailed(EKn4Result eResult, QString strReason);
    void SignalPresentationRequested(QString strCallGuid, bool bRequested);
    void SignalControlRequested(QString strCallGuid, bool bRequested);
    void SignalMediaRequested(QString strCallGuid, zbuint32 ulFourCC, bool bRequested);
    void SignalMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop);
    void SignalPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized);
    void SignalPresentationGranted(QString strCallGuid, bool bGranted);
    void SignalControlGranted(QString strCallGuid, bool bGranted);
    void SignalSharedStreamChanged();
    void SignalMediaGranted(QString strCallGuid, zbuint32 ulFourCC, bool bGranted);
    void SignalRateControl(zbuint32 uSendRate);
    void SignalParticipantEnter(QString strCallGuid, QString strClientGuid, ZB::ETerminalType eTerminalType,
                                QString strUserName);
    void SignalParticipantLeave(QString strCallGuid);
    void SignalServerCommandReceived(QString strCommand, bool bPrivate);
    void SignalChatReceived(QString strCallGuid, QString strMessage, bool bPrivate);
    void SignalWhiteboardDataReceived(QString strCallGuid, QByteArray buf, bool bPrivate);
    void SignalClientCommandReceived(QString strCallGuid, QString strCommand, bool bPrivate);

    // Relay signals: emitted on the raising thread, delivered queued to the QEvent slots.
    void SEventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp);
    void SEventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom);
    void SEventIncoming(QString strCallGuid, QString name);
    void SEventResolving();
    void SEventConnecting();
    void SEventConnected(QString strCallGuid, bool bEncrypted);
    void SEventDisconnected();
    void SEventConnectionFailed(EKn4Result eResult, QString strReason);
    void SEventPresentationRequested(QString strCallGuid, bool bRequested);
    void SEventControlRequested(QString strCallGuid, bool bRequested);
    void SEventMediaRequested(QString strCallGuid, zbuint32 ulFourCC, bool bRequested);
    void SEventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop);
    void SEventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized);
    void SEventPresentationGranted(QString strCallGuid, bool bGranted);
    void SEventControlGranted(QString strCallGuid, bool bGranted);
    void SEventMediaGranted(QString strCallGuid, zbuint32 ulFourCC, bool bGranted);
    void SEventRateControl(zbuint32 uSendRate);
    void SEventParticipantEnter(QString strCallGuid, QString strClientGuid, ZB::ETerminalType eTerminalType,
                                QString strUserName);
    void SEventParticipantLeave(QString strCallGuid);
    void SEventServerCommandReceived(QString strCommand, bool bPrivate);
    void SEventChatReceived(QString strCallGuid, QString strMessage, bool bPrivate);
    void SEventWhiteboardDataReceived(QString strCallGuid, QByteArray buf, bool bPrivate);
    void SEventClientCommandReceived(QString strCallGuid, QString strCommand, bool bPrivate);
    void SEventEndOfPresentation();
    void SEventPausePresentation();

public Q_SLOTS:
    HRESULT SlotOrvSessionGuid(Orv::EOrvRsp eResponse, QString strReason, CActiveSession rActiveSession);
    HRESULT SlotOrvModeratorStatus(bool bSuccess, QString strClientGuid, bool bModerator);
    HRESULT SlotTLReady();
    HRESULT SlotTelarixPresenterInstallerCompleted(bool success);
    HRESULT SlotExecAutoShare();
    HRESULT SlotAddVoiceToDataCall();
    HRESULT SlotNetworkProxyUpdated();
    HRESULT SlotGrantPresentation(QString strCallGuid, bool bGrant);
    HRESULT SlotStartPresentation(bool bAutoShare);
    HRESULT SlotStopPresentation();
    HRESULT SlotSendChat(QString strCallGuid, QString strMessage);
    HRESULT SlotSendWhiteboardData(QUuid guidCall, QByteArray buf, bool bHelloPacket);
    HRESULT SlotSendCommand(QString strCallGuid, QString strCommand);
    HRESULT SlotShowShareDialog();
    HRESULT SlotCallNow(QString strAccessCode, bool useAudioIfPossible);
    HRESULT SlotHangUp();
    HRESULT SlotCheckForSessionInformation(QString strText);
    HRESULT StartControl();
    HRESULT StopControl();
    HRESULT SlotCallTimedOut();
    HRESULT SlotShowPresentation(bool b);

    void QEventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp);
    void QEventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom);
    void QEventIncoming(QString strCallGuid, QString name);
    void QEventResolving();
    void QEventConnecting();
    void QEventConnected(QString strCallGuid, bool bEncrypted);
    void QEventDisconnected();
    void QEventConnectionFailed(EKn4Result eResult, QString strReason);
    void QEventPresentationRequested(QString strCallGuid, bool bRequested);
    void QEventControlRequested(QString strCallGuid, bool bRequested);
    void QEventMediaRequested(QString strCallGuid, zbuint32 ulFourCC, bool bRequested);
    void QEventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop);
    void QEventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized);
    void QEventPresentationGranted(QString strCallGuid, bool bGranted);
    void QEventControlGranted(QString strCallGuid, bool bGranted);
    void QEventMediaGranted(QString strCallGuid, zbuint32 ulFourCC, bool bGranted);
    void QEventRateControl(zbuint32 uSendRate);
    void QEventParticipantEnter(QString strCallGuid, QString strClientGuid, ZB::ETerminalType eTerminalType,
                                QString strUserName);
    void QEventParticipantLeave(QString strCallGuid);
    void QEventServerCommandReceived(QString strCommand, bool bPrivate);
    void QEventChatReceived(QString strCallGuid, QString strMessage, bool bPrivate);
    void QEventWhiteboardDataReceived(QString strCallGuid, QByteArray buf, bool bPrivate);
    void QEventClientCommandReceived(QString strCallGuid, QString strCommand, bool bPrivate);
    void QEventEndOfPresentation();
    void QEventPausePresentation();

private:
    friend class session::SessionLookup;
    void HandleLookupReply(quint64 token, Orv::EOrvRsp eResponse, const QString& strReason,
                           const CActiveSession& rActiveSession);
    // Ends the current lookup: its reply, when it comes, is ignored.
    void CancelLookup();
    // Hides the remote-screen window, then runs the capability checks and answers their result.
    // When the capture must be restarted first it answers kPrepareDeferred instead and runs
    // next(S_OK) once the restart is over, so presenting still follows the restart.
    static constexpr HRESULT kPrepareDeferred = 2;
    HRESULT PrepareToPresent(std::function<void(HRESULT)> next);
    HRESULT StartPresentationPrepared(HRESULT prepared, bool bAutoShare);
    HRESULT ShowShareDialogPrepared(HRESULT prepared);
    void ClearPresentationState();
    // Whether a grant of that right may go to the call: only to someone the roster lists
    // (logged when not).
    bool MayGrantTo(const QString& call, const QString& right) const;
    void EmitActiveSession();
    ISessionSetup& Setup();

    QWidget* m_parentWidget;
    ITelarix* m_library = nullptr;
    QPointer<Orv> m_orv;
    ZbStateEngine* m_stateEngine;
    LibraryFactory m_factory;
    ISessionPhone* m_phone = nullptr;
    ISessionRoster* m_roster = nullptr;
    ISessionSetup* m_setup = nullptr;
    SessionSetupDefaults m_defaultSetup;
    std::function<bool()> m_updateRequired;

    CActiveSession m_activeSession;
    bool m_prefVoice = false;
    bool m_hasData = false;
    bool m_guestParticipantList = false;
    bool m_guestPrivateChat = false;
    bool m_guestPublicChat = false;
    ESpeed m_speed = ESpeed(2);
    QTimer* m_callTimer = nullptr;
    bool m_useIpAddress = false;
    bool m_lookupPending = false;
    bool m_connected = false;
    bool m_outgoing = true;
    bool m_encrypted = false;
    bool m_dataConnecting = false;
    bool m_voiceStarted = false;
    bool m_locked = false;
    bool m_pointToPoint = false;
    bool m_playback = false;
    bool m_useAudio = true;
    bool m_libraryCanPresent = false;
    QString m_voiceServer;
    QString m_accessCode;
    QString m_pendingOtp;
    QString m_ownCallGuid;
    std::function<void(const QString& call, ControlRefusal why)> m_controlRefused;
    // The desktop's remote-desktop session asked for at a grant, for m_portalControlCall, on the
    // share's stream m_portalControlStream.
    void AskDesktopForControl(const QString& call);
    void EndDesktopControl();
    // The share's stream was published or withdrawn: the desktop's control session goes with
    // the share it was asked on, and a grant still standing asks again on the next share.
    void FollowSharedStream();
    std::optional<ZB::PortalControlTarget> SharedControl() const;
    // The library's, where its stream is published (null before a library, or where it has none).
    std::shared_ptr<ZB::PortalShare> m_portalShare;
    std::unique_ptr<ZB::PortalScreenCast> m_portalControl;
    QString m_portalControlCall;
    QString m_portalControlStream;
    QString m_ownClientGuid;
    QString m_sessionGuid;
    QString m_presenterCall;
    QString m_controllerCall;
    QString m_lastPublicStatus;
    qint32 m_accountType = 0;
    bool m_isHost = false;
    bool m_isModerator = false;
    // The calls the web service made moderator at this client's request (normalised GUID
    // texts): the only senders whose "moderator" client command counts.
    QSet<QString> m_conferredModerators;
    // Hands the conferred moderators to the call's moderation, which accepts their grants.
    void PublishConferredModerators();
    bool m_iHaveControl = false;
    bool m_iAmPresenter = false;
    bool m_iAmPresenting = false;
    bool m_iAmPresentingDesktop = false;
    bool m_someoneHasControl = false;
    bool m_hasPresenter = false;
    bool m_presenterModulePending = false;
    bool m_presentChecked = false;
    bool m_presentationVisible = false;
    bool m_presentationMinimized = false;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    int m_displayBpp = 0;
    // The presenting pair last reported by SignalMyStatusPresenter; iAmPresenting is also
    // refreshed by polling the library, so it cannot tell whether the report went out.
    bool m_reportedPresenting = false;
    bool m_reportedDesktop = false;

    // The lookup under way (null when none) and the token of the newest one.
    QPointer<session::SessionLookup> m_lookup;
    quint64 m_lookupToken = 0;
    int m_captureRestartDelayMs = 2000;
    int m_autoShareDelayMs = 2000;
};
