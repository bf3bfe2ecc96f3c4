// Data-session events: the session client's reports about the own connection, presentation,
// remote control and participants, and the chat dock's way back into the session.

#include "app/kn4.h"
#include "app/kn4media.h"

#include "api/orv.h"
#include "app/phoneport.h"
#include "app/themeicons.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "session/chatdock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QUuid>

// Just emits; the text goes out through whatever is connected to the signal.
void kn4::SendChat(const QString& callGuid, const QString& text)
{
    Q_EMIT SignalTLSendChat(callGuid, text);
}

void kn4::SendChatToModerators(const QString& text)
{
    if (ui.dockParticipants)
        ui.dockParticipants->SendChatToModerators(text);
}

void kn4::SendChatToAll(const QString& text)
{
    if (ui.dockParticipants)
        ui.dockParticipants->SendChatToEach(text);
}

// An empty id stands for the user at this window: the text appears in the own chat and nothing is
// sent. Otherwise the id must parse as a non-null UUID, and text for an id that does not is
// dropped silently.
void kn4::SendChatReply(const QString& callGuid, const QString& text)
{
    if (callGuid.isEmpty()) {
        if (ui.dockChat)
            ui.dockChat->AddOwnMessage(nullptr, text);
        return;
    }
    if (!QUuid::fromString(callGuid).isNull())
        SendChat(callGuid, text);
}

// False means either that there is no client or that the client did not do it; the caller can't
// tell the two apart.
bool kn4::ShareWindow(WId window, bool share)
{
    return m_session ? m_session->SetApplicationShared(static_cast<int>(window), share) : false;
}

bool kn4::HideWindow(WId window, bool hide)
{
    return m_session ? m_session->SetApplicationHidden(static_cast<int>(window), hide) : false;
}

QSettings* kn4::GetSettings()
{
    return SettingsObject();
}

// Names a participant for the log. The argument is normalized before the comparison but
// ownCallGuid is not, so the client must hand that out in normalized form. Text that is not a UUID
// parses to the null one and gives the same label as a null id.
QString kn4::ParticipantLabel(const QString& callGuid) const
{
    if (m_session && session::NormalizeGuidText(callGuid) == m_session->ownCallGuid())
        return QStringLiteral("*ME*");
    if (QUuid::fromString(callGuid).isNull())
        return QStringLiteral("<null>");
    return callGuid;
}

// Returns null for an unknown id, which the callers must expect. The answer callbacks in this file
// capture the id and not this pointer, since the participant may leave while a question is open.
CParticipant* kn4::FindParticipant(const QString& callGuid) const
{
    CParticipant* p = nullptr;
    if (FAILED(ui.dockParticipants->FindByCall(callGuid, &p)))
        return nullptr;
    return p;
}

QString kn4::ParticipantName(const QString& callGuid) const
{
    CParticipant* p = FindParticipant(callGuid);
    return p ? p->displayName : QString();
}

void kn4::SlotTLIncoming(const QString&, const QString&)
{
    // Incoming calls are announced by the phone, which this report would only repeat.
}

// Sets up the window for a new data session. The own participant comes first, because the flags
// set further down are put on the entry that OwnParticipant finds.
void kn4::SlotTLConnected(const QString& callGuid, bool encrypted)
{
    m_callGuid = callGuid;
    ui.dockParticipants->AddLocalParticipant(callGuid, m_session ? m_session->ownClientGuid() : QString(),
                                             Pref::GetText(QStringLiteral("pref_acctAlias"), true));
    // Applied before the muted flag is set below, which reads the microphone's state back from the
    // phone.
    SetMicMute(InitialMicMute());
    UpdateGUI(false);
    if (Orv* orv = Orv::Instance(); orv && m_session)
        orv->GetVoiceParticipants(m_session->accessCode(), this);
    // The session can connect while a phone call is already up, so the own entry gets its call and
    // mute flags here.
    if (!callGuid.isEmpty() && IsCallConnectedOnPhone()) {
        if (CParticipant* own = ui.dockParticipants->OwnParticipant()) {
            ui.dockParticipants->SetParticipantFlag(own, kFlagInCall, true);
            ui.dockParticipants->SetParticipantFlag(own, kFlagMuted, m_phone->IsMicMuted());
        }
    }
    if (Options::CopyLinkOnConnect())
        CopyJoinLinkToClipboard();
    if (m_statusLabel) {
        if (encrypted) {
            m_statusLabel->setPixmap(ThemePixmap(QStringLiteral(":/Images/Resources/key_small.png"), QSize(20, 20)));
            m_statusLabel->setToolTip(tr("Encrypted Chat and Presentation"));
            m_statusLabel->setVisible(true);
        } else {
            // The label may still show the key of an earlier, encrypted session.
            m_statusLabel->hide();
        }
    }
    RefreshLogWindowSoon();
    Q_EMIT SignalWhiteboardCallState(true, m_iAmModerator, false, false);
}

// Handles both directions for the own side and for others. A grant to this side leads to a
// presentation, at once or after a question; a grant to someone else is just shown. An id missing
// from the participant list ends the work after the log line and the reset of the remote control
// state.
void kn4::SlotTLPresentationGranted(const QString& callGuid, bool granted)
{
    LogMessage(QStringLiteral("Data: Presentation %1: %2")
                   .arg(granted ? QStringLiteral("Granted") : QStringLiteral("Revoked"), ParticipantLabel(callGuid)),
               LogMinimum);
    // A change of presenter ends remote control by this side. Cleared here, the flag also keeps
    // SlotTLControlGranted from announcing the end of control when the revocation follows.
    m_doingRemoteControl = false;
    CParticipant* p = FindParticipant(callGuid);
    if (!p)
        return;
    const QString guid = session::NormalizeGuidText(callGuid);
    // The stored ids are tested for being empty first, so that an unset one can't match an empty
    // incoming id.
    const bool player = !m_playerCallGuid.isEmpty() && guid == session::NormalizeGuidText(m_playerCallGuid);
    const bool recorder = !m_recorderCallGuid.isEmpty() && guid == session::NormalizeGuidText(m_recorderCallGuid);
    if (granted) {
        // A support offer is for this side's next presentation grant: a grant that goes to
        // anyone else ends it, and so does its sender leaving or losing the moderator role; it
        // never turns the question of a later grant into one about support.
        const QString supporter = m_supportRequester;
        // Taken over into a local and cleared before anything else, so the offer is used up by
        // this grant whichever branch follows.
        m_supportRequester.clear();
        // Null in three cases: there was no offer, its sender may no longer moderate, or the
        // sender is not in the list. The grant is then handled like an ordinary one.
        CParticipant* requester = supporter.isEmpty() || !SenderMayModerate(supporter) ? nullptr : FindParticipant(supporter);
        // For the own side the cases rank: a support offer first, then being the host, then
        // automatic acceptance, and last the question. A host is therefore not asked whether to
        // show the desktop.
        if (p->local) {
            if (requester) {
                if (Options::AutoAccept()) {
                    AnswerSupportOffer(supporter, true);
                } else {
                    // The answer can come after the window is gone; the guarded pointer is null
                    // then and the callback does nothing.
                    QPointer<kn4> self(this);
                    // Filed under the supporter's normalized id, the same form in which
                    // SlotTLParticipantLeave drops the requests of someone who left.
                    OpenNetworkBoxAbout(QStringLiteral("remotesupport-offer"),
                                        {session::NormalizeGuidText(supporter)}, QMessageBox::Question,
                                        tr("Allow %1 to provide you with remote support?").arg(requester->displayName),
                                        this, QMessageBox::Yes | QMessageBox::No, [self, supporter](int answer) {
                                       // Control goes only to the moderator the question named,
                                       // while it still is one.
                                       if (self)
                                           self->AnswerSupportOffer(supporter, answer == QMessageBox::Yes
                                                                                   && self->SenderMayModerate(supporter));
                                   });
                }
            } else if (m_session && m_session->activeSession().host) {
                // With the preference unset, the presentation starts at once; switched off, the
                // host chooses in the share dialog.
                if (Pref::GetBool(QStringLiteral("pref_autoShare"), true))
                    Q_EMIT SignalTLStartPresentation(true);
                else
                    Q_EMIT SignalTLShowShareDialog();
            } else if (Options::AutoAccept()) {
                Q_EMIT SignalTLStartPresentation(true);
            } else {
                QPointer<kn4> self(this);
                OpenNetworkBox(QStringLiteral("show-desktop"), QMessageBox::Question,
                               tr("Show desktop to everyone in session?"), this, QMessageBox::Yes | QMessageBox::No,
                               [self](int answer) {
                                   if (!self)
                                       return;
                                   // A refusal gives the own presentation right back instead of
                                   // leaving this side as a presenter who shows nothing. The own
                                   // id is read when the answer comes, and is empty if the client
                                   // is gone by then.
                                   if (answer == QMessageBox::Yes)
                                       Q_EMIT self->SignalTLStartPresentation(true);
                                   else
                                       Q_EMIT self->SignalTLGrantPresentation(
                                           self->m_session ? self->m_session->ownCallGuid() : QString(), false);
                               });
            }
        } else {
            ui.dockChat->SetPresentationGranted(callGuid, true);
        }
        // The player and the recorder take part as participants of their own, so a grant to one of
        // them also means that playback or recording has begun.
        if (player) {
            ui.dockChat->DisplayMessage(callGuid, tr("Playback In Progress"));
            Q_EMIT SignalPlaybackStarted(true);
        } else if (recorder) {
            ui.dockChat->DisplayMessage(callGuid, tr("Presenter"));
            Q_EMIT SignalRecordStarted(true);
        } else {
            ui.dockChat->DisplayMessage(callGuid, tr("Presenter"));
        }
        return;
    }
    // The client's scaling is stored before the presentation view is told to go.
    if (m_session)
        Pref::SetValue(QStringLiteral("pref_scale"), m_session->GetScaled(), true, -1, false);
    Q_EMIT SignalTLShowPresentation(false);
    if (player) {
        ui.dockChat->DisplayMessage(callGuid, tr("Playback Stopped"));
        Q_EMIT SignalPlaybackStarted(false);
    } else if (recorder) {
        ui.dockChat->DisplayMessage(callGuid, tr("Not Presenter"));
        Q_EMIT SignalRecordStarted(false);
    } else {
        ui.dockChat->DisplayMessage(callGuid, tr("Not Presenter"));
    }
}

// Carries out the answer to a support offer, given automatically or in the box. Acceptance starts
// the presentation first and then hands control to the supporter.
void kn4::AnswerSupportOffer(const QString& supporter, bool accept)
{
    if (!m_session)
        return;
    // The supporter shares the clipboard only when the user let them in.
    m_session->SetShareClipboard(accept);
    if (accept) {
        m_session->SlotStartPresentation(true);
        m_session->GrantControl(supporter, true);
    } else {
        // Refusing undoes what led to the question: the presentation is released, the support
        // media given up and the supporter told. Without the command the supporter would get no
        // word of the refusal from here.
        m_session->StopAndReleasePresentation();
        m_session->RequestMedia(kSupportMedia, false);
        m_session->SendClientCommand(supporter, QStringLiteral("remotesupport"), QStringLiteral("reject"));
    }
}

void kn4::SlotTLParticipantEnter(const QString& callGuid, const QString& clientGuid, ZB::ETerminalType type,
                                 const QString& userName)
{
    if (m_mayListParticipants)
        LogMessage(QStringLiteral("Data: Participant Enter: '%1' client-guid:'%2' call-guid:'%3'")
                       .arg(userName, clientGuid, ParticipantLabel(callGuid)),
                   LogMinimum);
    // Compared as a number: 3 is the player, 4 the recorder and 1 an ordinary participant. The
    // first two have their ids remembered, so that later grants and their leaving can be
    // recognized. Other types are logged at most and not listed.
    switch (int(type)) {
    case 3:
        m_playerCallGuid = callGuid;
        ui.dockParticipants->AddPlayerParticipant(callGuid);
        Q_EMIT SignalPlaybackStarted(true);
        break;
    case 4:
        m_recorderCallGuid = callGuid;
        ui.dockParticipants->AddRecorderParticipant(callGuid);
        Q_EMIT SignalRecordStarted(true);
        break;
    case 1:
        ui.dockParticipants->SlotParticipantEnter(callGuid, clientGuid, ETerminalType(type), userName);
        // Sent to the newcomer, who was not there for earlier status messages.
        SendMyStatus(callGuid);
        break;
    default:
        break;
    }
}

void kn4::SlotTLParticipantLeave(const QString& callGuid)
{
    if (m_mayListParticipants)
        LogMessage(QStringLiteral("Data: Participant Leave: %1").arg(ParticipantLabel(callGuid)), LogMinimum);
    const QString guid = session::NormalizeGuidText(callGuid);
    // Whoever left asks nothing any more, and no open question about it can still be answered.
    DropNetworkRequests(guid);
    // Nor does it hold a right here: the same id coming back is a newcomer.
    const auto left = [&guid](const QString& held) {
        return !held.isEmpty() && session::NormalizeGuidText(held) == guid;
    };
    if (left(m_supportedCallGuid))
        m_supportedCallGuid.clear();
    if (left(m_supportRequester))
        m_supportRequester.clear();
    // Goes through the handler for a withdrawn whiteboard grant instead of clearing the member
    // here, so whatever that handler does on a withdrawal happens for a presenter who left as
    // well.
    if (left(m_whiteboardPresenterGuid))
        WhiteboardMediaGranted(guid, kWhiteboardMedia, false);
    // The playback or recording state is ended before the entry is removed from the list.
    if (!m_playerCallGuid.isEmpty() && guid == session::NormalizeGuidText(m_playerCallGuid)) {
        SlotPlaybackStarted(false);
        ui.dockParticipants->RemovePlayerParticipant(callGuid);
    } else if (!m_recorderCallGuid.isEmpty() && guid == session::NormalizeGuidText(m_recorderCallGuid)) {
        SlotRecordStarted(false);
        ui.dockParticipants->RemoveRecorderParticipant(callGuid);
    }
    // Emitted last, when this window's own records of the participant have been dealt with.
    Q_EMIT SignalParticipantLeave(callGuid);
}

// The flag in the list follows the report for whoever it names. Remote control by this side begins
// just when the report names the local participant and this side is not the presenter; a report
// about someone else clears the state.
void kn4::SlotTLControlGranted(const QString& callGuid, bool granted)
{
    CParticipant* p = FindParticipant(callGuid);
    if (!p) {
        m_doingRemoteControl = false;
        return;
    }
    ui.dockParticipants->SetParticipantFlag(p, kFlagControl, granted);
    if (p->local && !(m_session && m_session->iAmPresenter())) {
        if (granted) {
            if (m_session)
                m_session->StartControl();
            OpenNetworkBox(QStringLiteral("control"), QMessageBox::Information, tr("You are now doing remote control"),
                           this);
        } else if (m_doingRemoteControl) {
            // Shown if control was really being exercised. A revocation that follows a change of
            // presenter finds the flag already cleared and passes without a box.
            OpenNetworkBox(QStringLiteral("control"), QMessageBox::Information, tr("Remote control was terminated"),
                           this);
        }
        // Set after the test above, which needs the old value.
        m_doingRemoteControl = granted;
        return;
    }
    m_doingRemoteControl = false;
}

// Tells both sides: the participant by chat and the user by a box. The two cases share one box key
// and differ in whether control was taken back after the grant or not given at all. A participant
// no longer listed gets a general name in the box.
void kn4::TellControlUnavailable(const QString& callGuid, bool refusedByDesktop)
{
    CParticipant* p = FindParticipant(callGuid);
    if (refusedByDesktop) {
        // Asked at the grant: the presenter's desktop (or the presenter in its dialog) said no.
        SendChatReply(callGuid, tr("Remote control was taken back: the presenter's desktop did not allow another "
                                   "computer to control it."));
        OpenNetworkBox(QStringLiteral("control-unavailable"), QMessageBox::Information,
                       tr("The desktop did not allow remote control, so control was taken back from %1.")
                           .arg(p ? p->displayName : tr("the participant")),
                       this);
        return;
    }
    SendChatReply(callGuid, tr("Remote control is not available: the presenter's Wayland desktop does not let another "
                               "computer control it."));
    OpenNetworkBox(QStringLiteral("control-unavailable"), QMessageBox::Information,
                   tr("Remote control is not available on this Wayland desktop, so %1 was not given control.")
                       .arg(p ? p->displayName : tr("the participant")),
                   this);
}

void kn4::SlotTLControlRequested(const QString& callGuid, bool requested)
{
    if (!requested) {
        // The request was withdrawn, so its open question goes too, looked up by the normalized
        // id.
        DropNetworkRequest(QStringLiteral("control-request"), session::NormalizeGuidText(callGuid));
        return;
    }
    CParticipant* p = FindParticipant(callGuid);
    // Two cases share this branch, and the option's value is the answer to both. Switched on, it
    // grants without asking; switched off, the code gets here just for an unknown participant, and
    // the request is refused.
    if (Options::AutoAccept() || !p) {
        if (m_session)
            m_session->GrantControl(callGuid, Options::AutoAccept());
        return;
    }
    QPointer<kn4> self(this);
    AskParticipantRequest(QStringLiteral("control-request"), p, callGuid,
                          tr("Grant remote control to '%1'?").arg(p->displayName), [self, callGuid](int answer) {
                              if (self && self->m_session)
                                  self->m_session->GrantControl(callGuid, answer == QMessageBox::Yes);
                          });
}

// Unlike a request for control, this one is put to the user even with automatic acceptance on.
// Requests from unknown ids and from the own participant are ignored.
void kn4::SlotTLPresentationRequested(const QString& callGuid, bool requested)
{
    if (!requested) {
        DropNetworkRequest(QStringLiteral("presentation-request"), session::NormalizeGuidText(callGuid));
        return;
    }
    CParticipant* p = FindParticipant(callGuid);
    if (!p || p->local)
        return;
    QPointer<kn4> self(this);
    AskParticipantRequest(QStringLiteral("presentation-request"), p, callGuid,
                          tr("Make %1 the presenter").arg(p->displayName), [self, callGuid](int answer) {
                              if (!self || !self->m_session)
                                  return;
                              if (answer != QMessageBox::Yes) {
                                  self->m_session->SlotGrantPresentation(callGuid, false);
                                  return;
                              }
                              // The own presentation is stopped before the right passes on. The
                              // client is tested again afterwards, because slots connected to the
                              // signal may run before the emit returns.
                              if (self->m_session->iAmPresenting())
                                  Q_EMIT self->SignalTLStopPresentation();
                              if (self->m_session)
                                  self->m_session->SlotGrantPresentation(callGuid, true);
                          });
}

// Decides what a mute request means for a participant. The branches rank: no phone call, a voice
// call without data session, an order, a participant who may unmute freely, and last one who must
// raise a hand to speak. Without a participant, client, phone or Orv it fails and changes nothing.
HRESULT kn4::ApplyMute(CParticipant* p, bool mute, bool ordered)
{
    if (!p || !m_session || !Orv::Instance() || !m_phone)
        return E_FAIL;
    Orv* orv = Orv::Instance();
    HRESULT result = S_OK;
    // Mutes the channel at the service and the microphone here, so the two agree. The result is
    // the microphone's; the service's is not looked at.
    auto muteBoth = [&](bool value) {
        orv->Mute(m_session->sessionGuid(), p->channel, value, nullptr);
        result = SetMicMute(value);
    };
    if (!IsCallConnectedOnPhone()) {
        // With no call on the phone the microphone is muted whatever was asked, even for mute
        // false.
        result = SetMicMute(true);
    } else if (!(m_session->connected())) {
        // Raised hands travel over the data session, so without one the request is applied as it
        // is.
        muteBoth(mute);
    } else if (ordered) {
        // An order settles the matter, so a raised hand is taken down in both directions. Muting
        // also withdraws an accepted hand and reports the turn as done.
        if (p->handRaised)
            m_session->RequestMedia(kHandMedia, false);
        muteBoth(mute);
        if (mute) {
            if (p->handAccepted)
                m_session->GrantMedia(session::CallGuidText(p->callGuid), kHandMedia, false);
            m_session->SendClientCommand(QString(), QStringLiteral("hand"), QStringLiteral("done"));
        }
    } else if (m_session->pointToPoint() || m_session->activeSession().unmuteSelf || m_session->isHost()
               || m_session->isModerator()) {
        // In a two-party session, with free unmuting, or as host or moderator, nobody has to be
        // asked and hands play no part.
        muteBoth(mute);
    } else if (mute) {
        // Muting oneself gives up the turn. With both hand flags cleared, the next unmute finds
        // neither set and has to ask again.
        muteBoth(true);
        if (p->handRaised)
            m_session->RequestMedia(kHandMedia, false);
        if (p->handAccepted)
            m_session->GrantMedia(session::CallGuidText(p->callGuid), kHandMedia, false);
        // The flags are lowered after the tests above, which need their old values to know what to
        // withdraw.
        ui.dockParticipants->SetParticipantFlag(p, kFlagHandRaised, false);
        ui.dockParticipants->SetParticipantFlag(p, kFlagHandAccepted, false);
        m_session->SendClientCommand(QString(), QStringLiteral("hand"), QStringLiteral("done"));
    } else if (!p->handRaised && !p->handAccepted) {
        // A participant without the right to speak asks for it instead.
        result = m_session->RequestMedia(kHandMedia, true);
    } else if (p->handAccepted) {
        // The hand was accepted, so the request has served its purpose and the participant may
        // speak.
        if (p->handRaised)
            m_session->RequestMedia(kHandMedia, false);
        muteBoth(false);
    } else {
        // The hand is up but not yet accepted: the participant keeps waiting, and no second
        // request goes out.
        result = E_FAIL;
    }
    // Also done when a branch above failed, so that the buttons show the state as it is now.
    SlotUpdateActionsWidget(false);
    return result;
}

// Applied as an order, so unmuting here does not turn into a request to speak. Fails when there is
// no own entry in the list.
HRESULT kn4::SetLocalMute(bool mute)
{
    CParticipant* own = ui.dockParticipants->OwnParticipant();
    return own ? ApplyMute(own, mute, true) : E_FAIL;
}

// Acts on acceptance alone; a declined hand changes nothing here.
HRESULT kn4::AcceptHand(CParticipant* p, bool accepted)
{
    if (!accepted || !p || !m_session)
        return E_FAIL;
    // Taken down before ApplyMute runs, which would otherwise withdraw the request itself.
    if (p->handRaised) {
        ui.dockParticipants->SetParticipantFlag(p, kFlagHandRaised, false);
        m_session->RequestMedia(kHandMedia, false);
    }
    // Must be set before the unmute. For a participant without the right to speak, ApplyMute then
    // finds handRaised false and handAccepted true and opens the microphone; with both false it
    // would send a new request instead.
    ui.dockParticipants->SetParticipantFlag(p, kFlagHandAccepted, true);
    ApplyMute(p, false, false);
    SlotUpdateActionsWidget(false);
    return E_FAIL;
}
