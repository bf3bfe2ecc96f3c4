#pragma once
// The main window: the hub of the application side. It holds the form (ui_kn4.h) with its docks
// and tool bar, points to the process-wide components, owns the dialogs it opens and carries the
// signals through which it drives the session client, the presence client, the whiteboard, the
// menu-bar icon and the annotation tool.
//
// One instance per process: main creates it, calls Initialize once before the event loop and
// deletes it after the loop has returned. Everything here runs on the GUI thread; signals from
// the state engine's thread reach it only through queued connections.
//
// The window keeps its place by itself: its event filter stores the geometry on every move or
// resize of a visible, floating window (settings key "mem_geometry"), and while it is docked to
// a screen edge it puts itself back into the dock rectangle.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "app/annotationengine.h"
#include "app/ui_kn4.h"
#include "foundation/zbtypes.h"
#include "session/chathost.h"
#include "core/callinterfaces.h" // ZB::ETerminalType
#include "foundation/zbdockwidget.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class AnnotationToolbar;
class DialogAbout;
class DialogFiles;
class DialogSupport;
class WizardInvite;
class DialogBeGuest;
class DialogGuestPrompt;
class HelpBubble;
class ISessionHost;
class SessionRosterAccess;
class IRosterMainWindow;
class QStandardItemModel;
class WizardHostSession;
class CAppBar;
class DialogRecord;
class IAnnotationHost;
class PhonePort;
class Presence;
class InComingDialog;
class DialogTransfer;
class DialogInfo;
class DialogVoipTuner;
class IVoipTunerHost;
class ZbPushButton;
class QAbstractButton;
class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QMenu;
class LogWindow;
class LogWindowServices;
class TelarixClient;
namespace platform {
class PortalScreenshot;
}
namespace ZB {
class SharedWhiteBoard;
}
class TelarixPresenter;
class ZbActionsWidget;
class ZbSystemTray;
class ZbToolButton;
class knApp;

// Where the main window sits: values 0 to 3 are screen edges (only 0 left and 2 right are
// offered), 4 and 5 float.
enum DockPosition : int {
    eDockLeft = 0,
    eDockRight = 2,
    eDockFloatOnTop = 4,
    eDockFloat = 5,
};

// What the start-up decision of Initialize reads, and what it decides.
struct StartupInputs
{
    bool guestEdition = false;  // the current edition's guest flag
    bool hostAccount = false;   // the stored account may host sessions
    QString userName;           // committed pref_acctUsername
    QString dial;               // dial string of the command line
    QString storedDial;         // dial string kept from the start options
    QStringList args;           // program arguments, the program path first
};

struct StartupDecision
{
    bool guestPrompt = false;      // ask the guest for a session instead of docking
    bool dock = false;             // dock (or float) the window 10 ms after start-up
    bool accountPrompt = false;    // ask for the account once the window is docked
    bool commandLineDial = false;  // dial the command line's dial string at once
};

// A guest edition without a host account and without any dial string prompts the guest;
// everything else docks the window, a host account without a user name (and no arguments)
// asks for the account after docking, and a dial string is dialled.
StartupDecision DecideStartup(const StartupInputs& in);

// One connection Initialize made: what to what, with which type, and whether Qt accepted it.
struct WiredConnection
{
    QPointer<QObject> sender;
    QByteArray signal;
    QPointer<QObject> receiver;
    QByteArray method;
    Qt::ConnectionType type;
    bool made;
};

class kn4 : public QMainWindow, public CAnnotationEngine, public IChatHost
{
    Q_OBJECT
public:
    // Creates the window without parent (title bar, system menu, minimise button; no maximise
    // button). Takes the process-wide menu-bar icon, creating it with this window as parent when
    // none exists yet. application may be null (tests); it is not owned.
    explicit kn4(knApp* application);
    ~kn4() override;

    // The one main window while it exists, else null.
    static kn4* Instance();

    // Builds the form and wires the window to the components that exist; schedules the
    // deferred start-up work. dial: the normalised dial string of the command line (may be
    // empty); args: the program's arguments, the program path first. Returns 0.
    int Initialize(const QString& dial, const QStringList& args, bool restarted);

    Ui::kn4Class& Form() { return ui; }
    // The connections Initialize made, in order.
    const QVector<WiredConnection>& Wiring() const { return m_wiring; }
    ZbSystemTray* Tray() const { return m_tray; }
    // The session client of the run while a main window holds it, else null.
    static TelarixClient* SessionClient();
    // The window made next adopts this session client (and deletes it) instead of making its
    // own; tests hand in one over a fake sharing library.
    static void UseSessionClient(TelarixClient* client);

    // ---- Frame operations
    // 1 when seconds equals the stored limit (nothing changes), else stores it and returns 0.
    int SetUserIdleTime(int seconds);
    int UserIdleTime() const { return m_userIdleLimit; }
    // SIP calls are not available: disables actionEnableSip and returns E_FAIL.
    HRESULT DisableSipAction();
    HRESULT SetAccountPromptPending();
    bool IsAccountPromptPending() const { return m_accountPromptPending; }
    // Takes back the state engine's 17 connections (on the way to exit); the number undone.
    int DisconnectStateEvents();
    // The planned sessions the sessions dock holds, in the table's row order; E_FAIL when there
    // is no such list.
    virtual HRESULT GetPlannedSessions(CPlannedSessionVector& out);

    // ---- Planned sessions and the join prompts (kn4sessions.cpp)
    // The item model of the planned-session table (0 key, 1 name with icon, 2 number).
    QStandardItemModel* GetPlannedSessionModel();
    // 0 and the record when the sessions dock holds the code, else E_FAIL; Lookup also fills the
    // record's dial-in texts.
    HRESULT FindPlannedSession(const QString& accessCode, CPlannedSession& out);
    HRESULT LookupPlannedSession(const QString& accessCode, CPlannedSession& out);
    // The session editor for a new session; an accepted one goes to the service.
    void EditPlannedSession(QWidget* parent);
    DialogBeGuest* JoinDialog() const { return m_dialogBeGuest; }
    DialogGuestPrompt* GuestPrompt() const { return m_guestPrompt; }
    WizardHostSession* HostWizard() const;

    // ---- Geometry, event filter, recent numbers
    bool eventFilter(QObject* watched, QEvent* event) override;
    // mem_geometry := saveGeometry() for a visible window not docked to an edge; else E_FAIL.
    HRESULT SaveGeometry();
    // Applies mem_geometry (0) or places the window at the available area's top-left, shrunk to
    // fit (E_FAIL).
    HRESULT RestoreGeometry();
    // The window's least height: what the column's shown docks need, within its screen.
    void KeepColumnWhole();
    HRESULT RestoreWindow(bool force);
    // Remembers number (newest first) in dockKnphoneRecentDialList and the number field's
    // completer; "clear" empties both. E_FAIL without a settings store or completer.
    HRESULT AddRecentDialNumber(const QString& number);
    QStringList RecentDialList() const { return m_recentDialList ? *m_recentDialList : QStringList(); }
    // The relaunch with administrator rights; this platform never offers it.
    HRESULT RestartAsAdministrator(const QStringList& extraArgs);

    // ---- Window state used by the frame, the tray and the docking routine
    // Docks the window to edge 0-3, or floats it (4, 5), through the screen-edge service.
    HRESULT SetDockPosition(int position);
    int DockPositionValue() const { return m_dockPosition; }
    bool IsDockedToEdge() const { return m_dockedToEdge; }
    QRect DockRect() const { return m_dockRect; }
    bool IsDockingReleased() const { return m_dockingReleased; }
    // Gives the docking routine its screen-edge service (the application object when it exists);
    // not owned. Without one the window uses a service of its own.
    void SetScreenEdgeService(CAppBar* service);
    // The screen-edge docking is given back on the way to exit; moves are refused from then on.
    HRESULT ReleaseDocking();
    HRESULT GetDesktopGeometry(QRect& desktop, QRect& available, bool allScreens) const;
    void SetStaysOnTop(bool onTop);
    void SetMinimizedState(bool minimized);
    virtual bool IsMinimized() const { return m_hiddenToTray; }
    // A call (data or voice) is connected.
    virtual bool IsConnected() const { return m_callConnected; }
    virtual bool IsModerator() const { return m_iAmModerator; }
    // The presentation right held by the session client.
    virtual bool IsPresenter() const;
    virtual bool IsPresenting() const;
    ZB::SharedWhiteBoard* Whiteboard() const { return m_whiteboard; }
    bool MinimizeWindow();
    int RestoreFromTray();
    void ReportUserActivity();
    void HideToTray(bool exit, bool balloon);
    // Hides the window unless it counts as minimised to the tray already (then it stays as it
    // is); exit and balloon change nothing. Returns 1.
    int HideWindowToTray(bool exit, bool balloon);
    // Not minimised and not forced: 1, nothing changes. Else the window no longer counts as
    // minimised or hidden by the tray; 0.
    int ClearMinimizedState(bool force);
    // minimize: HideWindowToTray; else, unless a wizard hides the window, shows and activates
    // it as no longer minimised. E_FAIL either way (nobody relies on the result).
    HRESULT SetTrayState(bool minimize, bool exit, bool balloon);
    bool IsHiddenByTray() const { return m_hiddenByTray; }
    // Returns remote control to the own call while someone else holds it; true when asked.
    bool TakeBackControl();
    // The sharing library's colour tolerance (text command colortolerance); E_FAIL without a
    // session client.
    HRESULT SetColorTolerance(int tolerance);

    // ---- Qt's own messages
    // The log text of one Qt message at time now: "### Qt <type>: <ms within the minute> <text> ###",
    // framed by two rows of '#' for everything but debug messages.
    static QString QtMessageText(QtMsgType type, const QTime& now, const QString& message);
    // Installed by the window: warnings, critical and fatal messages go to the log at level 99
    // while Qt messages are routed there (custom_debug_to_log, read when the window is wired);
    // otherwise they go where they went before (stderr), debug messages included.
    static void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void SetQtMessagesToLog(bool on);
    // Installs HandleQtMessage, keeping the handler before it for messages not routed to the log;
    // RemoveQtMessageHandler puts that one back.
    static void InstallQtMessageHandler();
    static void RemoveQtMessageHandler();
    // Asks "Disconnect from Call and Close Application?" while connected; true: may close.
    bool ConfirmExit();
    // Hangs up the phone call (-1: every call) and the data session: the session client's
    // hang-up runs before this returns.
    void HangUpCall(int call = -1);

    // ---- Phone (see app/phoneport.h); not owned, may be null.
    void SetPhone(PhonePort* phone);
    PhonePort* Phone() const { return m_phone; }

    // ---- Phone calls, dial pad, transfer and reports (kn4phone.cpp, kn4calls.cpp, kn4report.cpp)
    // A dial-pad key: a DTMF tone into the connected call (0), else typed into the number field
    // (1, also when the field is read-only); E_FAIL for a key that is not on the pad.
    HRESULT PressDialPadKey(char key);
    // Created on first use, answering through SlotActionAcceptCall.
    InComingDialog* GetIncomingCallDialog();
    DialogTransfer* TransferDialog() const { return m_transferDialog; }
    void RememberIncomingCall(const QString& number, const QString& description);
    QString LastIncomingNumber();
    bool CallIsIncoming() const { return m_callIsIncoming; }
    void ReadVoiceGains();
    bool IsSpeakerPhoneChecked() const;
    // Hot key 5 during a call: asks for a number and passes the call on to it.
    void TransferCall();
    // Hot key 5 without a call: the quick-access page for the last caller.
    void OpenQuickAccessPage();
    // The text report of the call, the account, the program, the network, audio and presentation.
    QString GetSystemInformation(const QString& separator);
    static QString AccountText(const CAccountInfo& account);
    // Asks question while a channel is busy; false when declined. Syncs the settings, hangs up
    // and, when asked, unregisters the phone.
    bool Logout(const QString& question, bool unregister);
    void SetHiddenForDialog(bool hide);
    void MinimizeToTray(bool force);
    // Seconds since the user's last input (the X screen saver's idle time); tests inject it.
    void SetIdleSource(std::function<qint64()> source) { m_idleSource = std::move(source); }
    // In how long the idle time is looked at next; -1 when no look is due.
    int IdleCheckDueMs() const { return m_idleTimer.isActive() ? m_idleTimer.interval() : -1; }
    bool IsUserIdle() const { return m_userIsIdle; }
    // How long the exit sequence waits before it leaves the event loop (1000 ms).
    void SetQuitDelay(int ms) { m_quitDelayMs = ms; }
    // The presence poller, a child of the window made by Initialize.
    void CreatePresence();
    // Loads the language's translation and re-translates the window and its dialogs.
    void SwitchLanguage(const QString& language);
    void ApplyLanguageChange();
    // "<name> (<n> new voicemail(s))".
    QString VoicemailMenuText(const QString& name, int count) const;
    // Runs the voicemail pop-up menu instead of exec() (tests choose an entry).
    void SetVoicemailMenuChoice(std::function<QAction*(QMenu*)> choose) { m_voicemailMenuChoice = std::move(choose); }
    const QMap<QString, CVoipQueue>& VoiceQueues() const { return m_voiceQueues; }
    // The call information window, created on first use and kept.
    DialogInfo* CallInfoDialog();

    // ---- Dialing and joining (kn4dial.cpp)
    // The central dial routine: voice asks for a phone leg, data for the data session, remember
    // stores the code as the last number and in the recent list.
    virtual void DialNumber(const QString& number, bool voice, bool data, bool remember);
    // How long a new dial waits after hanging up the running call (3000 ms; tests shorten it).
    void SetHangUpWait(int ms) { m_hangUpWaitMs = ms; }
    // A dial waits for the hang-up of the previous call.
    bool IsWaitingForHangUp() const;
    // The trimmed text of the number field.
    QString GetNumberFieldText() const;
    // Stores pref_tlLastnumber and pref_tlLastOutgoingDesc.
    void RememberLastNumber(const QString& number, const QString& display);
    QString PendingDial() const { return m_pendingDial; }
    QString DeferredDial() const { return m_deferredDial; }
    void SetAccountInfoReceived(bool received) { m_accountInfoReceived = received; }
    void SetVoiceOnGuiDial(bool voice) { m_voiceOnGuiDial = voice; }
    // Where a configuration code goes (the preferences); without one it is only logged.
    void SetConfigCodeHandler(std::function<void(const QString&)> handler);
    // Asked before each dial whether a software update must come first.
    void SetUpdateRequiredCheck(std::function<bool()> check) { m_updateRequired = std::move(check); }
    // Runs the "Join a Session" dialog and answers its code (empty when cancelled).
    void SetJoinDialog(std::function<QString()> dialog) { m_joinDialog = std::move(dialog); }
    // Dials the code kept until the account information arrived.
    void DialDeferred();
    void EmitCallNow(const QString& number, bool audio);
    HRESULT SetRegister(bool enable, bool force);
    static ESpeed NetworkSpeed();
    // Shows the phone dock (suppressed docks come back), focusing the number field when asked.
    void ShowPhoneDock(bool focusNumber);
    // Whether the user is typing a number: the shown phone dock's field holds the window's
    // focus and takes keys.
    bool TypingANumber() const;
    // Whether the preferences hold speakerphone devices besides the headset.
    void SetSpeakerPhoneDevicesCheck(std::function<bool()> check) { m_speakerPhoneDevices = std::move(check); }

    // ---- Action refresh and texts (kn4actions.cpp)
    void LoadTranslatedTexts();
    // Sets the texts that tell a state (the mute button and microphone picture, the presenter
    // module, VoIP and administrator actions) from that state: retranslateUi puts each back to
    // its first form.
    void ApplyStateTexts();
    void UpdatePresenterModuleAction();
    void ShowMicMute(bool muted);
    void UpdateGUI(bool recreate);
    void UpdateSpeakerPhoneAction();
    HRESULT UpdateVoipActions();
    HRESULT DisableVoip(int mode);
    HRESULT SetUseQep(bool on);
    HRESULT SetUseJp2k(bool on);
    HRESULT SetUseDriver(bool on);
    // The account the window refreshes from (normally the web-service client's).
    void SetAccountInfo(const CAccountInfo& account) { m_account = account; }
    const CAccountInfo& AccountInfo() const { return m_account; }
    // ---- Action-button column
    ZbPushButton* CreateActionButton(const QString& text, const char* clickedSlot, const QString& shortcut,
                                     const QString& iconPath, const char* menuSlot);
    void ShowActionButtons(const std::vector<ZbPushButton*>& wanted);
    const std::vector<ZbPushButton*>& ActionButtons() const { return m_actionButtons; }
    const std::vector<ZbPushButton*>& ShownActionButtons() const { return m_shownActionButtons; }
    ZbActionsWidget* ActionsWidget() const { return m_actionsWidget; }
    ZbToolButton* VoicemailToolButton() const { return m_voicemailButton; }

    // ---- Status line and messages (kn4status.cpp)
    void SetCallInfoText(const QString& text);
    // The connected call's status text: "Call From: argument" for a caller, else "Session: argument".
    void ShowConnectedInfo(bool caller, const QString& argument);
    void SetDefaultCallInfoText(const QString& text) { m_defaultCallInfoText = text; }
    // What the preferences say of the keyring the account waits for (empty: nothing): shown in
    // the status line while no account information has come; dials need not wait for it.
    void SetKeyringNotice(const QString& text);
    QString CallInfoText() const { return m_callInfoText; }
    void ResetSessionInfo();
    void BuildLanguageMenu();
    // The clock of the status line (tests fix it).
    void SetClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // Milliseconds of the monotonic clock a call's duration counts whole seconds of (tests fix it).
    void SetCallClock(std::function<qint64()> clock) { m_callClock = std::move(clock); }
    static QString GetVersion();
    static QString GetVersionBase();
    static QString GetVersionText();

    // ---- Session permissions and microphone rules (kn4permissions.cpp)
    void UpdateGuestPermissions();
    bool InitialMicMute();
    bool CanUnmuteSelf();
    HRESULT SetMicMute(bool mute);
    HRESULT GetMicMute(bool& out);
    HRESULT GrantHandRaise(const QString& callGuid, bool grant);
    void SendMyStatus(const QString& toCallGuid);
    void CopyJoinLinkToClipboard();
    HRESULT CheckForSessionInformation(const QString& text);
    void SetSessionNumber(const QString& text);
    bool MayListParticipants() const { return m_mayListParticipants; }
    bool MayChatPrivately() const { return m_mayChatPrivately; }
    bool MayChatPublicly() const { return m_mayChatPublicly; }

    // ---- Data-session events (kn4session.cpp)
    HRESULT ApplyMute(CParticipant* participant, bool mute, bool ordered);
    HRESULT SetLocalMute(bool mute);
    HRESULT AcceptHand(CParticipant* participant, bool accepted);
    QString CallGuid() const { return m_callGuid; }
    bool DoingRemoteControl() const { return m_doingRemoteControl; }
    QString SupportRequester() const { return m_supportRequester; }
    void SetSupportRequester(const QString& callGuid) { m_supportRequester = callGuid; }

    // ---- Text commands and the three text channels (kn4commands.cpp)
    // The value of key in a server-command record ("\n" + key + ":" at a line start, after the
    // first line), trimmed; empty when absent.
    static QString ValueOf(const QString& record, const QString& key);
    static bool BoolOf(const QString& record, const QString& key);
    static QString VoiceParticipantText(const CVoiceParticipant& record);
    HRESULT HandleClientCommandKey(const QString& callGuid, const QString& key, const QString& value, bool isPrivate);
    HRESULT SendReply(const QString& callGuid, const QString& key, const QString& value);

    // ---- Mute, hand raise and media rights (kn4moderation.cpp)
    HRESULT MuteOtherParticipant(CParticipant* participant, bool mute);
    HRESULT SetParticipantHandRaised(CParticipant* participant, bool raised);
    // The local entry's raised hand, with the action buttons following; 1 (nothing) without an
    // entry, a phone or a session client.
    HRESULT OwnHandRaised(CParticipant* own, bool raised);
    HRESULT OtherHandRaised(CParticipant* participant, bool raised);
    HRESULT SetParticipantHandGranted(CParticipant* participant, bool granted);
    HRESULT OtherHandGranted(CParticipant* participant, bool granted);
    // The user's answer to "log in from this location instead?".
    void AnswerPresenceLogin(bool yes, const QString& kn4Text, const QString& location);
    // Asks about a participant's request of a kind (a right it wants) without dropping another
    // participant's request of the same kind while one is open: see AskNetworkRequest.
    void AskParticipantRequest(const QString& kind, const CParticipant* participant, const QString& callGuid,
                               const QString& text, std::function<void(int)> answered);
    HRESULT MuteAllParticipants(bool mute, bool alsoModerators);
    QString SupportedCallGuid() const { return m_supportedCallGuid; }

    // ---- Presentation, lock and playback (kn4presentation.cpp)
    HRESULT StartPresentation();
    HRESULT StopPresentation();
    // Shows the session lock (icon and button text); returns locked.
    bool ShowLockState(bool locked);
    HRESULT StartStopPresentation();
    HRESULT PlaybackStarted(bool playback);
    bool PlaybackRunning() const { return m_playbackRunning; }
    bool CapturingPackets() const { return m_capturingPackets; }
    QDialog* SnapshotDialog() const { return m_snapshotDialog; }

    // ---- Connection state (kn4connection.cpp), as last reported
    bool DataConnected() const { return m_dataConnected; }
    // Whether the X server gives the keyboard focus to one of the program's windows (a global
    // key's press was made here, not in another program); Qt's active window without X11.
    bool HasKeyboardFocus() const;
    // A dialog of the program's own shown (not minimised) beside the main window, or null.
    QWidget* OpenDialogOverTheWindow() const;
    // The voice-mail button's tool tip for the last count reported, in the language shown.
    QString VoicemailTip() const;
    // The status line as it fits the status bar.
    QString FitStatusLine(const QString& line) const;
    // Names, tool tips and hints of the tool-bar buttons the window makes itself, in the
    // language shown: made at start and again at each change of language.
    void RetranslateToolButtons();
    bool VoiceConnected() const { return m_voiceConnected; }
    bool SessionOpensAll() const { return m_sessionOpensAll; }
    bool IAmHost() const { return m_iAmHost; }
    bool Recording() const { return m_recording; }
    // The recorder dialog (kn4recordings.cpp); null before Initialize has made it.
    DialogRecord* Recorder() const { return m_recorder; }
    // While a wizard has hidden the window it refuses activation and restore requests.
    void SetHiddenForWizard(bool hidden) { m_hiddenForWizard = hidden; }
    void SetCapturePending(bool pending) { m_capturePending = pending; }
    void SetCaptureAwaitsBitmap(bool awaits) { m_captureAwaitsBitmap = awaits; }
    bool CaptureAwaitsBitmap() const { return m_captureAwaitsBitmap; }
    void SetAnnotationVisible(bool visible) { m_annotationVisible = visible; }
    // The screen annotation tool window; null before Initialize.
    AnnotationToolbar* AnnotationTools() const { return m_annotationToolbar; }
    // ---- Support, packet capture, crash reports and invitations (kn4support.cpp)
    DialogSupport* SupportDialog() const { return m_dialogSupport; }
    DialogAbout* PacketCaptureDialog() const { return m_dialogAbout; }
    WizardInvite* InviteWizard() const { return m_wizardInvite; }
    // Uploads or deletes the crash archives of the data folder, at most once per run; the
    // planned-session list asks for it each time it has arrived.
    void SendCrashReports(bool check);
    // Replaces an open invitation wizard by a new one for this session (empty: choose).
    void ShowInvite(const QString& accessCode, const QString& sessionLabel);
    bool IsShiftHeld() const { return m_shiftHeld; }

    // ---- IChatHost: the chat dock's way into the session
    void SendChat(const QString& callGuid, const QString& text) override;
    void SendChatToModerators(const QString& text) override;
    void SendChatToAll(const QString& text) override;
    // Control could not be given to the call on this desktop (TelarixClient::GrantControl): the
    // presenter is told in a box, the participant in a private chat line.
    void TellControlUnavailable(const QString& callGuid, bool refusedByDesktop = false);
    void SendChatReply(const QString& callGuid, const QString& text) override;
    HRESULT ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply) override;
    HRESULT SetParticipantMute(CParticipant* participant, bool muted) override;

    // ---- CAnnotationEngine
    bool ShareWindow(WId window, bool share) override;
    bool HideWindow(WId window, bool hide) override;
    QSettings* GetSettings() override;

Q_SIGNALS:
    void SignalPresenceLogin(QString strLocation);
    void SignalPresenceClearLogin();
    void SignalPresenceRunning(bool bIsRunning);
    void SignalPresenceCallStatus(QString strAccessCode, bool bVoice, bool bData, bool bInComing);
    void SignalPresenceAtKeyboard(bool bIsAtKeyboard);
    void SignalWhiteboardCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter, bool bIsPresenter);
    void SignalWhiteboardRequestPresenterResponse(bool bGranted);
    void SignalWhiteboardPacketReceived(QByteArray buf);
    void SignalAccountValidation(bool bValidAccount, bool bCanHost);
    void SignalConnectedCall(bool bConnected);
    void SignalMyStatusPresenter(bool bIsPresenter, bool bIsPresenting, bool bIAmPresentingDesktop);
    void SignalIsMinimized(bool bIsMinimized);
    void SignalParticipantLeave(QString strCallGuid);
    void SignalTLShowPresentation(bool bShow);
    void SignalTLGrantPresentation(QString strCallGuid, bool bGrant);
    void SignalTLShowShareDialog();
    void SignalTLStartPresentation(bool bAutoShare);
    void SignalTLStopPresentation();
    void SignalTLSendChat(QString strCallGuid, QString strMessage);
    void SignalTLCallNow(QString strAccessCode, bool bUseAudioIfPossible);
    void SignalTLHangUp();
    void SignalTLCheckForSessionInformation(QString strText);
    void SignalRestoreWindow();
    void SignalPlaybackStarted(bool bPlayback);
    void SignalRecordStarted(bool bRecord);
    void SignalSendStatus(QString strToCallGuid, QString strStatus);
    void SignalCaptureConfirm(QPixmap rScreen);
    // No picture of the screen for annotation (reason: for the log; refused: the desktop refused it).
    void SignalCaptureFailed(QString reason, bool refused);
    void SignalCaptureRequestInternal();
    void SignalPromptForAccountInfo();
    void SignalUserIdleSeconds(bool bUserIdle, zbuint32 ulIdleSeconds);

public Q_SLOTS:
    // Declared in the order of the meta-object. Slots whose behaviour belongs to parts of the
    // window not built yet have empty bodies.
    void SlotNewLoginLocation(const QString&);
    void SlotQueueInfo(const QString&);
    void SlotWhiteboardRequestPresenter(bool);
    void SlotWhiteboardPacketSend(const QByteArray&, bool);
    void SlotOrvAccountInfo(const CAccountInfo&);
    void SlotOrvGetSessions(bool, const CPlannedSessionVector&);
    void SlotOrvPresenceEventLogin(const QString&, const QString&);
    void SlotOrvLock(bool, const QString&);
    void SlotOrvUnLock(bool, const QString&);
    void SlotOrvVoiceParticipants(bool, const CVoiceParticipantList&);
    void SlotOrvVoiceQueues(const CAccountInfo&, const CVoipQueueList&);
    void SlotOrvDownloadFile(bool, const CProgressInfo&);
    void SlotSelectSession(const CRecordedSession&);
    void SlotJoinSession(const CRecordedSession&);
    void SlotEditSession(const CRecordedSession&);
    void SlotRemoveSession(const CRecordedSession&);
    void SlotSelectSession(const CPlannedSession&);
    void SlotJoinSession(const CPlannedSession&);
    void SlotEditSession(const CPlannedSession&);
    void SlotRemoveSession(const CPlannedSession&);
    void SlotCrashSendComplete(const QStringList&);
    void SlotCreateLocalBitmapDialog();
    void SlotDestroyLocalBitmapDialog();
    void SlotPlaybackStarted(bool);
    void SlotRecordStarted(bool);
    void SlotGuestPrompt();
    void SlotShowHandRaiseList(bool);
    void SlotHotKey(int);
    void SlotDockPosition(const QRect&);
    void SlotBrowserDial(const QString&);
    void SlotCommandLineDial(const QString&);
    void SlotDial(const QString&);
    void SlotDialNow();
    void SlotDialNumberInGui();
    void SlotTuneGUI();
    void SlotUpdateActionsWidget(bool);
    void SlotUpdateActionsWidget();
    void SlotAddVoiceToCall();
    void SlotQuitApplication();
    int SlotRestoreWindow();
    void SlotSetupChanged();
    void SlotAutoViewLocalBitmap();
    void SlotShowTime();
    void SlotVoipSubsystemFailure();
    void SlotVoipAudioLost(bool lost);
    void SlotUpdatePlannedSessions();
    void SlotActionSupport();
    void SlotActionPacketCapture();
    void SlotActionRestartAsAdministrator();
    void SlotActionAudioWizard();
    void SlotActionShortcut();
    void SlotActionSpeakerPhone();
    void SlotActionSpeakerPhoneOff();
    void SlotNewSkin();
    void SlotActionVoicemail(bool);
    void SlotVoiceMailMenu(QToolButton*, QPoint);
    void SlotRecordMenu(QToolButton*, QPoint);
    void SlotAnnotateMenu(QToolButton*, QPoint);
    void SlotMuteMenu(QPushButton*, QPoint);
    void SlotDisconnectMenu(QPushButton*, QPoint);
    void SlotPresentationMenu(QPushButton*, QPoint);
    void SlotActionQueue(QAction*);
    void SlotAccountProfiles(const QList<QString>&, int, bool);
    void SlotAccountProfileTrigger();
    void SlotNumberDoubleClicked();
    void SlotTelarixPresenterInstallerCompleted(bool);
    void SlotTLActiveSession(EAccountType, bool, bool, bool, bool, bool, bool, bool, bool, ESpeed);
    void SlotStatusBarTimer();
    void SlotStatusBarMsgChanged(const QString&);
    void SlotEditPlannedSession(CPlannedSession&, QWidget*);
    void SlotSendStatus(const QString&, const QString&);
    void SlotRecordState();
    void SlotCapturingPackets(bool);
    void SlotDownArrow();
    void SlotFilterAutoCompletion();
    void SlotScreenResized(int);
    void SlotCaptureRequest();
    void SlotCaptureRequestInternal();
    void SlotShowAnnotationToolBar();
    void SlotHelpPanel(EHelpPanel);
    void SlotHideLocalBitmap();
    void SlotTimerUpdateBitmap();
    void SlotActionAddSession();
    void SlotActionAcceptCall(int);
    void SlotActionMute();
    void SlotActionMuteAll();
    void SlotActionUnMuteAll();
    void on_editNumber_returnPressed();
    void on_btnMute_pressed();
    void on_btnAccept_pressed();
    void on_btnPound_pressed();
    void on_btn0_pressed();
    void on_btnStar_pressed();
    void on_btn9_pressed();
    void on_btn8_pressed();
    void on_btn7_pressed();
    void on_btn6_pressed();
    void on_btn5_pressed();
    void on_btn4_pressed();
    void on_btn3_pressed();
    void on_btn2_pressed();
    void on_btn1_pressed();
    void on_btnDisconnect_clicked();
    void on_btnDial_clicked();
    void SlotSessionDockFloat(bool);
    void SlotVideoDockFloat(bool);
    void SlotRecordingDockFloat(bool);
    void SlotActionFiles();
    void SlotActionRecordings(bool);
    void SlotActionSessions(bool);
    void SlotActionSystemInfo();
    void SlotActionCallInfo();
    void SlotActionEnableVoip();
    void SlotActionEnableSip();
    void SlotReInitializeVoIP();
    void SlotActionExit();
    void SlotActionJoinSession();
    void SlotActionHostSession();
    void SlotActionInvite();
    void SlotActionDisconnectAll();
    void SlotActionDisconnect();
    void SlotAnnotationVisible(bool);
    void SlotActionAnnotate(bool);
    void SlotActionValidateAccount();
    void SlotActionDockFloatOnTop();
    void SlotActionDockFloat();
    void SlotActionDockRight();
    void SlotActionDockLeft();
    void SlotActionPausePresentation();
    void SlotActionStartPresentation();
    void SlotActionStartStopPresentation();
    void SlotActionStopPresentation();
    void SlotActionChooseApps();
    void SlotActionViewPresentation();
    void SlotActionLock();
    void SlotActionScale();
    void SlotActionHandRaise();
    void SlotActionRemoteControl();
    void SlotActionCheckForUpdate();
    void SlotActionPreferences();
    void SlotActionConfigureProxy();
    void SlotActionShowLogWindow();
    void SlotActionShowSessions();
    void SlotActionShowVideos();
    void SlotActionShowRecordings();
    void SlotActionPhone();
    void SlotActionPList();
    void SlotActionHandList();
    void SlotActionTextChat();
    void SlotActionLoadPresenterModule();
    void SlotActionWhatsNew();
    void SlotActionShowSending();
    void SlotVoipMail(int, int);
    void SlotVoipConnected(int, bool, bool);
    void SlotVoipDisconnected(int, bool);
    void SlotVoipOutRinging(int);
    void SlotVoipOutBlocked(int);
    void SlotVoipInRinging(int, bool, const QString&, const QString&, const QString&, const QString&);
    void SlotVoipRecvText(int, const QString&);
    void SlotVoipRecvUrl(int, const QString&);
    void SlotVoipMicMuteChanged(bool);
    void SlotVoipMicGainChanged(int);
    void SlotVoipSetMicGain(int);
    void SlotVoipSpeakerGainChanged(int);
    void SlotVoipSetSpeakerGain(int);
    void SlotInternetAvailable(bool);
    void SlotTLMyStatusPresenter(bool, bool, bool);
    // The desktop's portal shares a monitor, or no longer: the presenter is told which.
    void SlotSharedMonitorChanged();
    void SlotTLPresentationVisible(bool, bool);
    void SlotTLPresentationInformation(bool, bool, bool, bool);
    void SlotTLLockStatus(bool);
    void SlotTLIncoming(const QString&, const QString&);
    void SlotTLResolving();
    void SlotTLConnecting();
    void SlotTLConnected(const QString&, bool);
    void SlotTLDisconnected();
    void SlotTLConnectionFailed(EKn4Result, const QString&);
    void SlotTLPresentationRequested(const QString&, bool);
    void SlotTLControlRequested(const QString&, bool);
    void SlotTLMediaRequested(const QString&, zbuint32, bool);
    void SlotTLPresentationGranted(const QString&, bool);
    void SlotTLControlGranted(const QString&, bool);
    void SlotTLMediaGranted(const QString&, zbuint32, bool);
    void SlotTLRateControl(zbuint32);
    void SlotTLParticipantEnter(const QString&, const QString&, ZB::ETerminalType, const QString&);
    void SlotTLParticipantLeave(const QString&);
    void SlotTLServerCommandReceived(const QString&, bool);
    void SlotTLClientCommandReceived(const QString&, const QString&, bool);
    void SlotTLChatReceived(const QString&, const QString&, bool);
    void SlotTLWhiteboardDataReceived(const QString&, const QByteArray&, bool);
    void SlotShowHelp_ParticipantList();
    void SlotShowHelp_SessionButton();
    void SlotHideHelp();
    void SlotCheckUserIdle();
    void SlotUserIdleSeconds(bool, zbuint32);
    void SlotRunningAsAdmin(bool);
    void SlotSslAvailable(bool);
    void SlotConnectedData(bool, bool, bool);
    void SlotConnectedVoip(bool, bool, bool);
    void SlotConnectedCall(bool);
    void SlotSessionAccessCode(const QString&);
    void SlotSessionTitle(const QString&);
    void SlotSessionDialInNumbers(const QString&, const QString&);
    void SlotUnrecognizedMedia();
    void SlotCorruptMedia(const QString&);
    void SlotReBootRequired(const QString&);
    void SlotDriverDisabled(const QString&);
    void SlotDriverNotFound(const QString&);
    void SlotUsingDriver(bool);
    void SlotLocalBitmap(const QImage&);
    void SlotTryCloseWindow();
    void SlotChatReset();
    void SlotActionLangEnglish();
    void SlotActionLangPortuguese();
    void SlotActionLangPolish();
    void SlotActionLangNew();
    void SlotActionAccountSetup();
    void SlotDockWindow();
    void SlotPromptForAccountInfo();
    void SlotPressDialPadKey(QChar key);
    void SlotVoipDialRefused(const QString& reason);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Asks the desktop portal for the screen's picture (answered as SignalCaptureConfirm or
    // SignalCaptureFailed).
    void RequestPortalScreenshot();
    struct Texts
    {
        QString hangUpQuestion, addSession, hostSession, joinSession, accountSettings,
            networkSettings, audioWizard, invite, lock, unlock, updating, raiseHand, lowerHand, muteMic, unmuteMic,
            muteAll, unmuteAll, disconnect, disconnectMyself, disconnectAll, exitApplication, viewPresentation,
            hidePresentation, startPresenting, stopPresenting, presentationSettings, pausePresentation,
            resumePresentation;
    };
    // Whether the way is free to dial now (Free), the user declined (Declined), or the running
    // call was hung up and the dial goes on after the hang-up wait (AfterHangUp).
    enum class DialWay { Free, Declined, AfterHangUp };
    DialWay HangUpBeforeDial();
    // Arms the status line's next showing: just after the call's next second while its duration
    // shows, else at the shown clock's next minute; not at all while the window is hidden or
    // minimised (it is shown anew when the window is).
    void ScheduleShowTime(bool callGoing);
    // Arms the next look at the user's idle time (`idle` seconds now, -1 unknown; `userIdle`
    // whether that is past the limit): at the soonest moment it can reach the limit, often while
    // the user is idle or the answer is one look old, and not at all where no idle time can come.
    void ScheduleIdleCheck(qint64 idle, bool userIdle);
    // How often the idle time is looked at when it must be, and the longest wait between looks.
    static constexpr int kIdleCheckMs = 2000;
    static constexpr qint64 kLongestIdleCheckMs = 3600 * 1000;
    // Runs what must follow the hang-up wait, in the order asked.
    void RunAfterHangUp(std::function<void()> step);
    void SlotHangUpWaitOver();
    void ContinueDial(QString number, QString display, bool voice, bool data, bool remember);
    void ReleaseDialControls();
    bool ConfirmLinkCommand(const QString& text);
    void CreateActionButtons();
    void DestroyActionButtons();
    bool EditionFlag(int index) const;
    bool IsCallConnectedOnPhone() const;
    // ---- Recordings (kn4recordings.cpp)
    // Makes the recorder dialog and attaches the recordings and videos docks.
    void InitializeRecordings();
    // Whether the call is the session's player or recorder participant.
    bool IsRecorderParticipant(const QString& callGuid) const;
    QString ParticipantLabel(const QString& callGuid) const;
    CParticipant* FindParticipant(const QString& callGuid) const;
    QString PresenceAccessCode() const;
    QString ParticipantName(const QString& callGuid) const;

    // A pop-up menu of a button: runs at the point, then acts on the chosen entry.
    struct PopupEntry
    {
        QString text;
        const char* icon;     // under ":/Images/Resources/"
        const char* shortcut;
        const char* slot;     // SLOT() of this window
    };
    void RunPopupMenu(QAbstractButton* button, const QPoint& at, const QString& title,
                      const std::vector<PopupEntry>& entries);
    // Text commands: where one came from decides which words it may run.
    enum class CommandOrigin { Local, Server, Participant };
    HRESULT RunTextCommand(CommandOrigin origin, const QString& callerGuid, const QString& command, QString* reply);
    // The roster knows the call as another participant who is host or moderator.
    bool SenderMayModerate(const QString& callGuid) const;
    // The user's answer to a participant's offer of remote support, after the presentation grant.
    void AnswerSupportOffer(const QString& supporter, bool accept);
    void ApplyPlaybackDuration(const QString& text);

    // Deferred start-up work, the account prompt after docking and the dial of a link run this
    // long after their cause.
    static constexpr int kDeferMs = 10;

    void ConnectFormActions();
    void WireApplication();
    void WireSessionClient();
    void InitNumberField(QLineEdit* field);
    void UpdateVoipAction();
    void CreateAnnotationAndWhiteboard();
    // The annotation tool window and its capture handshake (kn4annotation.cpp).
    void CreateAnnotationTools();
    void DestroyAnnotationTools();
    // Whiteboard (kn4whiteboard.cpp): the call-state reports of the data session and of the
    // "ZBWB" right.
    void WhiteboardDataSessionChanged(bool connected);
    void WhiteboardMediaGranted(const QString& callGuid, zbuint32 fourCC, bool granted);
    CAppBar* ScreenEdge();
    // The join prompts (constructor) and the sessions dock's wiring (Initialize).
    void CreateJoinDialogs();
    void CreateSessionTools();
    void DestroySessionTools();
    bool Wire(QObject* sender, const char* signal, QObject* receiver, const char* method,
              Qt::ConnectionType type = Qt::AutoConnection);
    void ConnectToolButtons();
    QStringList* RecentList();

    ZbSystemTray* m_tray = nullptr;
    Ui::kn4Class ui;
    knApp* m_application = nullptr;
    TelarixPresenter* m_presenter = nullptr;
    LogWindow* m_logWindow = nullptr;
    // The log window's uploads and their confirmations to the web service; null without Orv.
    LogWindowServices* m_logServices = nullptr;
    void CreateSupportDialogs();
    DialogSupport* m_dialogSupport = nullptr; // child of the window
    DialogAbout* m_dialogAbout = nullptr;     // child of the window
    QPointer<DialogFiles> m_filesDialog;     // made on first use, kept for the run
    WizardInvite* m_wizardInvite = nullptr;   // child of the window
    bool m_crashReportsChecked = false;
    TelarixClient* m_session = nullptr;
    // The session client's way to the roster's flags (presenter, moderator, host).
    std::unique_ptr<SessionRosterAccess> m_rosterAccess;
    // The roster's way back into the window.
    std::unique_ptr<IRosterMainWindow> m_rosterWindow;
    // The window installed its Qt message handler (and puts the previous one back when it goes).
    bool m_qtHandlerInstalled = false;
    DialogRecord* m_recorder = nullptr; // child of the window
    CAppBar* m_screenEdge = nullptr;                 // the application's, or m_ownScreenEdge
    std::unique_ptr<CAppBar> m_ownScreenEdge;

    ZbToolButton* m_voicemailButton = nullptr;
    QAction* m_voicemailButtonAction = nullptr;
    ZbToolButton* m_annotateButton = nullptr;
    QAction* m_annotateButtonAction = nullptr;
    ZbToolButton* m_recordingsButton = nullptr;
    QAction* m_recordingsButtonAction = nullptr;
    // Shows a widget's what's-this text beside it for a while.
    void ShowHelpBubble(QWidget* widget);
    ZbToolButton* m_sessionsButton = nullptr;
    // The first-run hint on screen, if any.
    QPointer<HelpBubble> m_helpBubble;
    QAction* m_sessionsButtonAction = nullptr;
    QLabel* m_statusLabel = nullptr;
    ZbActionsWidget* m_actionsWidget = nullptr;

    bool m_quitting = false;
    bool m_runningAsAdmin = false;
    // The microphone's state as the phone last reported it (it starts muted).
    bool m_micMuteShown = true;
    bool m_internetAvailable = true;
    bool m_sslAvailable = true;
    bool m_shiftHeld = false;
    bool m_firstDockingDone = false;
    bool m_accountPromptPending = false;
    bool m_dockedToEdge = false;
    bool m_dockingReleased = false;
    QRect m_dockRect;
    int m_dockPosition = eDockFloat;
    bool m_hiddenToTray = false;
    // Hidden by HideWindowToTray (the tray's hide, a wizard), cleared by ClearMinimizedState.
    bool m_hiddenByTray = false;
    bool m_hiddenForWizard = false;
    bool m_annotationVisible = false;
    bool m_capturePending = false;
    // The next local bitmap of the presentation answers the capture (guarded by m_snapshotLock).
    bool m_captureAwaitsBitmap = false;
    bool m_annotationCaptured = false;              // the first grab hid the window already
    IAnnotationHost* m_annotationHost = nullptr;    // owned
    // The desktop portal's picture of the screen on a Wayland session; made at the first use.
    platform::PortalScreenshot* m_portalScreenshot = nullptr;  // child of the window
    AnnotationToolbar* m_annotationToolbar = nullptr;  // owned (also a child of the window)

    QStringList* m_recentDialList = nullptr;        // owned; loaded on first use

    PhonePort* m_phone = nullptr;
    Texts m_text;

    // Dialing and joining
    QString m_pendingDial;
    QString m_deferredDial;
    bool m_accountInfoReceived = false;
    bool m_voiceOnGuiDial = true;
    bool m_callIsIncoming = false;
    // The dial string being carried out came from a link or another start.
    bool m_dialFromLink = false;
    bool m_pendingDialFromLink = false;
    bool m_commandLineFromLink = false;
    bool m_runningAfterHangUp = false;
    std::function<void(const QString&)> m_applyConfigCode;
    std::function<bool()> m_updateRequired;
    std::function<QString()> m_joinDialog;
    std::function<bool()> m_speakerPhoneDevices;
    static bool s_dialFromBrowser;
    int m_hangUpWaitMs = 3000;
    QTimer m_hangUpTimer;
    QList<std::function<void()>> m_afterHangUp;
    QString m_lastNumber;
    QString m_lastIncomingNumber;

    // Data session
    QString m_callGuid;
    QString m_playerCallGuid;
    QString m_recorderCallGuid;
    QString m_supportRequester;
    QString m_supportedCallGuid;
    QString m_whiteboardRequester;
    bool m_playbackRunning = false;
    // The snapshot of what the others see, created on demand.
    QDialog* m_snapshotDialog = nullptr;
    QLabel* m_snapshotLabel = nullptr;
    QCheckBox* m_snapshotAutoView = nullptr;
    QTimer* m_snapshotTimer = nullptr;
    bool m_capturingPackets = false;
    bool m_doingRemoteControl = false;

    // Connection state and roles
    bool m_dataConnected = false;
    bool m_dataEncrypted = false;
    bool m_voiceConnected = false;
    bool m_voiceOutgoing = false;
    bool m_voiceEncrypted = false;
    bool m_callConnected = false;
    bool m_phoneDockWasShown = false;
    EAccountType m_accountType = EAccountType(0);
    bool m_sessionOpensAll = false;
    bool m_iAmHost = false;
    bool m_iAmModerator = false;
    bool m_pointToPoint = false;
    bool m_guestParticipantList = false;
    bool m_guestPrivateChat = false;
    bool m_guestPublicChat = false;
    ESpeed m_sessionSpeed = ESpeed(2);
    bool m_handListAvailable = false;
    bool m_recording = false;
    bool m_mayListParticipants = false;
    bool m_mayChatPrivately = false;
    bool m_mayChatPublicly = false;

    // Action buttons, in creation order
    std::vector<ZbPushButton*> m_actionButtons;
    std::vector<ZbPushButton*> m_shownActionButtons;
    ZbPushButton* m_btnAudioWizard = nullptr;
    ZbPushButton* m_btnPresentationSettings = nullptr;
    ZbPushButton* m_btnStartPresenting = nullptr;
    ZbPushButton* m_btnPausePresentation = nullptr;
    ZbPushButton* m_btnResumePresentation = nullptr;
    ZbPushButton* m_btnViewPresentation = nullptr;
    ZbPushButton* m_btnHostSession = nullptr;
    ZbPushButton* m_btnInvite = nullptr;
    ZbPushButton* m_btnJoinSession = nullptr;
    ZbPushButton* m_btnAddSession = nullptr;
    ZbPushButton* m_btnLock = nullptr;
    ZbPushButton* m_btnHandRaise = nullptr;
    ZbPushButton* m_btnMute = nullptr;
    ZbPushButton* m_btnDisconnect = nullptr;
    ZbPushButton* m_btnDisconnectAll = nullptr;
    ZbPushButton* m_btnAccountSettings = nullptr;
    ZbPushButton* m_btnNetworkSettings = nullptr;

    // Status line
    QString m_callInfoText;
    // The line SlotShowTime last showed, cut to the status bar's width.
    QString m_statusLineShown;
    QString m_sharedMonitorText; // which monitor the desktop's portal shares; empty when none
    QString m_defaultCallInfoText;
    // The connected call's status text ("Session: …", "Call From: …") as shown, and how to make
    // it again in a language chosen while the call lasts.
    QString m_connectedInfoShown;
    QString m_connectedInfoArgument;
    bool m_connectedInfoIsCaller = false;
    QString m_keyringNotice;
    int m_voicemailCount = 0;
    int m_voicemailOldCount = 0;
    bool m_voicemailReported = false;
    std::function<QTime()> m_clock;
    std::function<qint64()> m_callClock;

    ZB::SharedWhiteBoard* m_whiteboard = nullptr;   // kept for the whole run
    QString m_whiteboardPresenterGuid;              // holder of the "ZBWB" right, if any

    QTimer m_statusBarTimer;
    CAccountInfo m_account;

    QMutex m_snapshotLock;
    QTimer m_idleTimer;
    QTime m_lastActivity;
    int m_userIdleLimit = 900;
    int m_idleSecondsReported = 0;
    bool m_userIsIdle = false;
    QTimer* m_clockTimer = nullptr;                 // child of the window
    QVector<WiredConnection> m_wiring;

    // Phone calls
    InComingDialog* m_incomingDialog = nullptr;     // child of the window, made on first ring
    DialogTransfer* m_transferDialog = nullptr;     // child of the window, made on first transfer
    DialogInfo* m_infoDialog = nullptr;             // child of the window, made on first use
    DialogVoipTuner* m_tuner = nullptr;
    std::unique_ptr<IVoipTunerHost> m_tunerHost;
    QString m_lastIncomingDesc;
    int m_micGain = -1;
    int m_speakerGain = -1;
    bool m_hiddenForDialog = false;
    std::function<qint64()> m_idleSource;
    int m_quitDelayMs = 1000;
    Presence* m_presence = nullptr;
    QMap<QString, CVoipQueue> m_voiceQueues;
    std::function<QAction*(QMenu*)> m_voicemailMenuChoice;

    // Planned sessions and the join prompts (kn4sessions.cpp); all children of the window.
    ISessionHost* m_sessionHost = nullptr;          // owned
    DialogBeGuest* m_dialogBeGuest = nullptr;
    DialogGuestPrompt* m_guestPrompt = nullptr;
    QPointer<WizardHostSession> m_hostWizard;
};
