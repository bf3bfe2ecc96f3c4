// Connection state: what the window does when the data channel, the voice channel or the
// call as a whole connects or goes, and the session client's session and failure reports.
// Reports are edge-triggered: one equal to the state last recorded changes nothing, so balloons,
// presence reports and dock moves happen once per transition.

#include "app/kn4.h"

#include "api/orv.h"
#include "app/phoneport.h"
#include "app/themeicons.h"
#include "app/zbsystemtray.h"
#include "sessions/recorddialog.h"
#include "sessions/recordingdocks.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/skin.h"
#include "foundation/utils.h"
#include "foundation/zbbuttons.h"
#include "foundation/zbstateengine.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kReconnectDelayMs = 30000;
// The wait runs from the recording report to the SlotRecordState call, not from the moment
// recording was asked for.
constexpr int kRecordStateDelayMs = 1000;
constexpr int kHangUpSoundVolume = 10;
constexpr int kRecordSoundVolume = 10;

} // namespace

// ContinueDial clears m_callIsIncoming on an outgoing dial, so from then on presence reports carry
// the number RememberLastNumber stored, not the last caller's.
QString kn4::PresenceAccessCode() const
{
    return m_callIsIncoming ? m_lastIncomingNumber : m_lastNumber;
}

void kn4::SlotConnectedData(bool bConnected, bool bOutGoing, bool bEncrypted)
{
    // Only bConnected is compared: a report that differs just in direction or encryption stops
    // here.
    if (bConnected == m_dataConnected)
        return;
    // Stored before the signal goes out, so a receiver that causes the same report again is
    // stopped by the guard above.
    m_dataConnected = bConnected;
    m_dataEncrypted = bEncrypted;
    // The voice state comes before the data state in this signal. Here voice is the remembered
    // value and data the new one; SlotConnectedVoip does the reverse.
    Q_EMIT SignalPresenceCallStatus(PresenceAccessCode(), m_voiceConnected, bConnected, bOutGoing);
    WhiteboardDataSessionChanged(bConnected);

    // Losing the data channel makes this false whatever the edition, so the same four lines both
    // open and close text chat.
    const bool chatWanted = bConnected && EditionFlag(3);
    ui.dockChat->SetSuppressed(!chatWanted);
    ui.dockChat->setVisible(chatWanted);
    ui.actionTextChat->setVisible(chatWanted);
    ui.actionTextChat->setEnabled(chatWanted);

    if (!m_tray)
        return;
    // The wording depends on the other channel. If data ends while voice is still up, the balloon
    // says "Disconnecting" and names only the data session; if voice is already gone, it says
    // "Disconnected" for the call as a whole.
    if (bConnected)
        m_tray->ShowInfoMessage(tr("Connected"), m_voiceConnected ? tr("A Data Session has been added to your Phone Call")
                                                                  : tr("You are now Connected to your Data Session"));
    else if (m_voiceConnected)
        m_tray->ShowInfoMessage(tr("Disconnecting"), tr("A Data Session has been removed from your Phone Call"));
    else
        m_tray->ShowInfoMessage(tr("Disconnected"), tr("Your Call is Disconnected"));
}

// Counterpart of SlotConnectedData for the voice channel. It also keeps the call's direction, but
// switches no docks or actions.
void kn4::SlotConnectedVoip(bool bConnected, bool bOutGoing, bool bEncrypted)
{
    if (bConnected == m_voiceConnected)
        return;
    m_voiceConnected = bConnected;
    m_voiceOutgoing = bOutGoing;
    m_voiceEncrypted = bEncrypted;
    Q_EMIT SignalPresenceCallStatus(PresenceAccessCode(), bConnected, m_dataConnected, bOutGoing);
    if (!m_tray)
        return;
    if (bConnected)
        m_tray->ShowInfoMessage(tr("Connected"), m_dataConnected ? tr("A Phone Call has been added to your Data Session")
                                                                 : tr("You are now Connected to your Phone Call"));
    else if (m_dataConnected)
        m_tray->ShowInfoMessage(tr("Disconnecting"), tr("A Phone Call has been removed from your Data Session"));
    else
        m_tray->ShowInfoMessage(tr("Disconnected"), tr("Your Call is Disconnected"));
}

// Keeps the kind and the bare argument beside the finished text. For example, true with "100"
// shows "Call From: 100", and false with "100" shows "Session: 100".
void kn4::ShowConnectedInfo(bool caller, const QString& argument)
{
    m_connectedInfoIsCaller = caller;
    m_connectedInfoArgument = argument;
    m_connectedInfoShown = caller ? tr("Call From: %1").arg(argument) : tr("Session: %1").arg(argument);
    SetCallInfoText(m_connectedInfoShown);
}

// Sets the window up for a call and takes that down again when the call ends. What the first half
// hides or disables, the second half must restore, so a change to one usually needs its match in
// the other.
void kn4::SlotConnectedCall(bool bConnected)
{
    if (bConnected == m_callConnected)
        return;
    m_callConnected = bConnected;
    Q_EMIT SignalConnectedCall(bConnected);
    ui.dockChat->SlotConnectedCall(bConnected);
    ui.dockParticipants->SlotConnectedCall(bConnected);
    ui.dockHandRaise->SlotConnectedCall(bConnected);

    if (bConnected) {
        ui.actionAudioWizard->setEnabled(false);
        // Sampled before ShowPhoneDock can run below, so it holds the user's own layout from
        // before the call. The disconnect half reads it to decide whether the phone dock comes
        // back.
        m_phoneDockWasShown = ui.dockPhone->isVisible() || ui.dockPhone->isFloating();
        if (m_sessionsButtonAction)
            m_sessionsButtonAction->setVisible(false);
        // These three docks stay suppressed for the length of the call; the disconnect half
        // releases the same three.
        for (ZbDockWidget* dock : std::initializer_list<ZbDockWidget*>{ui.dockSessions, ui.dockRecordings, ui.dockVideos})
            dock->SetSuppressed(true);
        // An incoming phone call shows the remote number and skips the access code, the
        // participant list help and the phone dock step.
        if (m_phone && m_phone->IsIncomingCall()) {
            ShowConnectedInfo(true, m_phone->GetRemoteNumber());
        } else {
            if (m_session && !m_session->accessCode().isEmpty())
                ShowConnectedInfo(false, m_session->accessCode());
            // Channel 1 is data and channel 0 is voice, as in HangUpBeforeDial. Without an engine
            // both count as not connected, and neither step below runs.
            ZbStateEngine* engine = ZbStateEngine::Instance();
            const bool data = engine && engine->IsConnected(1);
            const bool voice = engine && engine->IsConnected(0);
            // A host with data gets the participant list help. The phone dock opens only for a
            // voice-only, point-to-point session that prefers voice; a guest with data gets
            // neither.
            if (data && m_account.host)
                QTimer::singleShot(kDeferMs, this, &kn4::SlotShowHelp_ParticipantList);
            else if (!data && voice && m_session && m_session->pointToPoint() && m_session->prefVoice())
                ShowPhoneDock(false);
        }
        UpdateVoipActions();
        DisableSipAction();
        // Started by a timer so that this slot can finish its dock and action changes before the
        // call information opens.
        if (!m_account.host && !EditionFlag(2) && !Options::AutoAccept())
            QTimer::singleShot(kDeferMs, this, &kn4::SlotActionCallInfo);
        return;
    }

    ui.actionAudioWizard->setEnabled(true);
    SetCallInfoText(QString());
    UpdateVoipActions();
    DisableSipAction();
    // The docks that belong to a running call go away here, before the ones hidden during the call
    // return.
    for (ZbDockWidget* dock : {static_cast<ZbDockWidget*>(ui.dockChat), static_cast<ZbDockWidget*>(ui.dockHandRaise),
                               static_cast<ZbDockWidget*>(ui.dockParticipants)})
        dock->SetSuppressed(true);
    if (m_phoneDockWasShown)
        ui.dockPhone->SetSuppressed(false);
    for (ZbDockWidget* dock : std::initializer_list<ZbDockWidget*>{ui.dockVideos, ui.dockRecordings, ui.dockSessions})
        dock->SetSuppressed(false);
    if (m_sessionsButtonAction)
        m_sessionsButtonAction->setVisible(true);
    // SlotDialNumberInGui reads the number field when the timer fires, not now. A number edited
    // within the 30 seconds is the one dialled, and an empty field dials nothing.
    if (Options::Reconnect())
        QTimer::singleShot(kReconnectDelayMs, this, &kn4::SlotDialNumberInGui);
    // Sent without asking whether anything was playing or recording. SlotTLDisconnected sends the
    // same pair, so receivers must accept a repeated false.
    Q_EMIT SignalPlaybackStarted(false);
    Q_EMIT SignalRecordStarted(false);
    if (m_phone)
        m_phone->PlaySound(QStringLiteral(":/Sounds/Resources/hangup.raw"), true, true, kHangUpSoundVolume);
}

// Copies the session's facts into members that later slots read; SlotTLPresentationInformation,
// for one, builds its moderation rights from m_iAmModerator and m_sessionOpensAll.
void kn4::SlotTLActiveSession(EAccountType eAccountType, bool bIAmHost, bool bIAmModerator, bool bPointToPoint,
                              bool bVoip, bool bHasData, bool bGuestParticipantList, bool bGuestPrivateChat,
                              bool bGuestPublicChat, ESpeed eSpeed)
{
    Q_UNUSED(bVoip);
    Q_UNUSED(bHasData);
    m_accountType = eAccountType;
    m_sessionOpensAll = int(eAccountType) == 2;
    m_iAmHost = bIAmHost;
    m_iAmModerator = bIAmModerator;
    m_pointToPoint = bPointToPoint;
    m_guestParticipantList = bGuestParticipantList;
    m_guestPrivateChat = bGuestPrivateChat;
    m_guestPublicChat = bGuestPublicChat;
    m_sessionSpeed = eSpeed;
    // The refreshes come last because they should work from the values just stored.
    UpdateGuestPermissions();
    SetMicMute(InitialMicMute());
    UpdateGUI(false);
}

void kn4::SlotTLConnectionFailed(EKn4Result eResult, const QString& strReason)
{
    // A failed data session must not end an incoming phone call, so only the window is refreshed
    // and the call is left alone.
    if (m_phone && m_phone->IsIncomingCall()) {
        UpdateGUI(false);
        return;
    }
    ResetSessionInfo();
    // ContinueDial disabled the dial button and made the number field read-only; without this the
    // user could not dial again after a failure.
    ReleaseDialControls();
    HangUpCall(-1);
    // Result 901 gets the full clean-up above but no message box.
    if (int(eResult) == 901)
        return;
    const QString text = TelarixClient::FailureText(eResult, strReason);
    // The server's refusal: however often it comes, one box at a time.
    OpenNetworkBox(QStringLiteral("connection-failed"), QMessageBox::Critical, text, this);
}

void kn4::SlotTLDisconnected()
{
    m_whiteboardRequester.clear();
    // The participants who asked are gone with the session.
    ClearNetworkRequests();
    // Either the session's preference for voice or a call actually connected on the phone is
    // enough.
    const bool phoneLeg = (m_session && m_session->prefVoice()) || IsCallConnectedOnPhone();
    if (phoneLeg) {
        // An incoming phone call outlives the data session it carried.
        if (m_phone && m_phone->IsIncomingCall())
            return;
        // For an incoming call the return above skips this hang-up and also everything below, so
        // docks, signals and the status label keep their in-call state.
        if (m_phone)
            m_phone->HangUp(-1);
    }
    UpdateGUI(false);
    ui.dockHandRaise->SlotConnectedCall(false);
    ui.dockChat->SlotConnectedCall(false);
    Q_EMIT SignalPlaybackStarted(false);
    Q_EMIT SignalRecordStarted(false);
    if (m_statusLabel)
        m_statusLabel->hide();
    RefreshLogWindowSoon();
    Q_EMIT SignalWhiteboardCallState(false, false, false, false);
}

void kn4::SlotTLPresentationInformation(bool inSession, bool bHasPresenter, bool bIAmPresenter, bool bIAmPresenting)
{
    Q_UNUSED(bIAmPresenting);
    // Viewing needs someone else to present: with no presenter, or when the user is the presenter,
    // both viewing actions are off.
    const bool viewing = inSession && bHasPresenter && !bIAmPresenter;
    ui.actionViewPresentation->setEnabled(viewing);
    ui.actionRemoteControl->setEnabled(viewing);
    const bool moderation = inSession && m_iAmModerator && m_sessionOpensAll;
    ui.actionDisconnectAll->setEnabled(moderation);
    ui.actionLock->setEnabled(moderation);
    ui.actionInvite->setEnabled(moderation);
    // A missing session counts as not point-to-point, so a connected phone alone makes this true.
    const bool phone = IsCallConnectedOnPhone() && !(m_session && m_session->pointToPoint());
    // The list of raised hands needs moderation and the phone, while raising a hand needs only the
    // session and the phone. A participant without moderation on a conference call can therefore
    // raise a hand but gets no automatic accept.
    m_handListAvailable = moderation && phone;
    ui.dockHandRaise->SetAutoAcceptEnabled(m_handListAvailable);
    ui.actionHandRaise->setEnabled(inSession && phone);
    UpdateGUI(false);
    // The remote support command waits until someone else is presenter. Clearing the stored id
    // afterwards keeps later reports from sending it again.
    if (bHasPresenter && !bIAmPresenter && !m_supportedCallGuid.isEmpty()) {
        if (m_session)
            m_session->SendClientCommand(m_supportedCallGuid, QStringLiteral("remotesupport"), m_session->ownCallGuid());
        m_supportedCallGuid.clear();
    }
}

void kn4::SlotTLMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    activateWindow();
    // The user may not be in the participant list yet, so the entry can be null.
    if (CParticipant* own = ui.dockParticipants->OwnParticipant()) {
        own->sharingDesktop = bIAmPresentingDesktop;
        own->presenting = bIAmPresenting;
    }
    // A presenter of a session that records automatically starts the recording.
    if (bIAmPresenter && m_recorder && m_session && m_session->GetAllowRecord() && m_session->GetAutoRecord()
        && m_recorder->CanStartRecording())
        m_recorder->StartRecording(false);
    // Being presenter is not yet presenting: such a report may start the recording above, but it
    // stops here and shows no presentation.
    if (!bIAmPresenting)
        return;
    if (m_session)
        Pref::SetValue(QStringLiteral("pref_scale"), m_session->GetScaled(), true, -1, false);
    Q_EMIT SignalTLShowPresentation(false);
}

// False without a phone, so callers need no check of their own.
bool kn4::IsCallConnectedOnPhone() const
{
    return m_phone && m_phone->IsCallConnected(-1);
}

void kn4::SlotVoipConnected(int, bool, bool)
{
    UpdateGUI(false);
    // The duration shows from the call's first second, and the line keeps it current.
    SlotShowTime();
    RefreshLogWindowSoon();
}

void kn4::SlotVoipDisconnected(int iCall, bool bOut)
{
    Q_UNUSED(bOut);
    // A call that has gone can no longer be answered, so the accept button goes off first.
    ui.btnAccept->setEnabled(false);
    HangUpCall(iCall);
    UpdateGUI(false);
    SlotShowTime();
}

// Passes the mute state on to the user's own participant entry, the window's controls and, through
// SendMyStatus, the status report. Repeated reports are not filtered here.
void kn4::SlotVoipMicMuteChanged(bool bMute)
{
    if (m_session)
        ui.dockParticipants->SetParticipantFlagByCall(m_session->ownCallGuid(), 2, bMute);
    m_micMuteShown = bMute;
    ShowMicMute(bMute);
    SendMyStatus(QString());
}

// The picture shows the present state, while the buttons show what a click would do. When muted,
// imageMic has the "off" image, but m_btnMute has the plain microphone and the unmute text.
void kn4::ShowMicMute(bool muted)
{
    ui.btnMute->setText(muted ? tr("Unmute") : tr("Mute"));
    ui.imageMic->setPixmap(ThemePixmap(muted ? QStringLiteral(":/Images/Resources/microphone2_off.png")
                                             : QStringLiteral(":/Images/Resources/microphone2.png"),
                                       ui.imageMic->size()));
    if (m_btnMute) {
        m_btnMute->setIcon(ThemeIcon(muted ? QStringLiteral(":/Images/Resources/microphone2.png")
                                           : QStringLiteral(":/Images/Resources/microphone2_off.png")));
        m_btnMute->setText(muted ? m_text.unmuteMic : m_text.muteMic);
    }
}

void kn4::SlotRecordStarted(bool bRecord)
{
    if (bRecord == m_recording)
        return;
    m_recording = bRecord;
    // The recorder is told of stops as well as starts, with bRecord telling them apart.
    if (m_recorder)
        m_recorder->SlotRecordStartConfirmed(bRecord);
    if (m_phone)
        m_phone->PlaySound(bRecord ? QStringLiteral(":/Sounds/Resources/startrec.raw")
                                   : QStringLiteral(":/Sounds/Resources/stoprec.raw"),
                           true, false, kRecordSoundVolume);
    ui.dockChat->DisplayMessage(m_callGuid, bRecord ? tr("Recording In Progress") : tr("Recording Stopped"));
    QTimer::singleShot(kRecordStateDelayMs, this, &kn4::SlotRecordState);
}

void kn4::SlotSslAvailable(bool available)
{
    // Only a change refreshes the log window, but the Orv instance below is given each report,
    // repeated or not.
    if (available != m_sslAvailable) {
        m_sslAvailable = available;
        RefreshLogWindowSoon();
    }
    if (Orv* orv = Orv::Instance())
        orv->SlotSslAvailable(available);
}

void kn4::SlotRunningAsAdmin(bool running)
{
    // Stored before the visibility check, so the state is kept even when the action is hidden and
    // its text stays as it was.
    m_runningAsAdmin = running;
    if (!ui.actionRunAsAdmin->isVisible())
        return;
    ui.actionRunAsAdmin->setText(running ? tr("Running as Administrator") : tr("Run as Administrator"));
    ui.actionRunAsAdmin->setEnabled(!running);
}

// The call information dialog follows the session's code, title and numbers itself.
void kn4::SlotSessionAccessCode(const QString&)
{
}

void kn4::SlotSessionTitle(const QString&)
{
}

void kn4::SlotSessionDialInNumbers(const QString&, const QString&)
{
}
