// Microphones, raised hands and media rights: the mute and hand buttons, muting other
// participants as moderator, and the session's media requests and grants.

#include "app/kn4.h"
#include "app/kn4media.h"

#include "api/orv.h"
#include "app/phoneport.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QPointer>

// Entry for muting one participant, whoever it is. The local participant goes to ApplyMute; the
// others go through the web service and the data session in MuteOtherParticipant, which needs host
// or moderator rights. Null gives E_FAIL.
HRESULT kn4::SetParticipantMute(CParticipant* participant, bool muted)
{
    if (!participant)
        return E_FAIL;
    if (participant->local)
        return ApplyMute(participant, muted, false);
    return MuteOtherParticipant(participant, muted);
}

// Mutes or unmutes a remote participant by two routes: the web service by channel and, when the
// participant is also in the data session, a "mute" client command carrying 1 or 0. The result is
// the command's when one was sent, otherwise the web service's.
HRESULT kn4::MuteOtherParticipant(CParticipant* p, bool mute)
{
    Orv* orv = Orv::Instance();
    // Being host or moderator is checked before anything is sent or flagged, so a refused call
    // leaves the roster as it was.
    if (!p || !m_session || !orv || !(m_iAmHost || m_iAmModerator))
        return E_FAIL;
    HRESULT result = orv->Mute(m_session->sessionGuid(), p->channel, mute, nullptr);
    // The roster shows what was asked for, whatever the web service answers.
    ui.dockParticipants->SetParticipantFlag(p, eFlagMuted, mute);
    if (m_session->connected() && p->Flag(eFlagInData)) {
        // Where participants may not unmute themselves, the right to speak travels as the hand
        // grant: unmuting grants it and muting takes it back. Point-to-point sessions, and those
        // with unmuteSelf, need no grant. The grant goes out before the mute command.
        const QString call = session::CallGuidText(p->callGuid);
        if (!m_session->pointToPoint() && !m_session->activeSession().unmuteSelf)
            GrantHandRaise(call, !mute);
        result = m_session->SendClientCommandInt(call, QStringLiteral("mute"), mute ? 1 : 0);
    }
    return result;
}

// Behind both the hand and the mute controls, since SlotActionMute and on_btnMute_pressed end
// here. With an own roster entry the request goes through SetParticipantMute; without one, only
// the phone's microphone is toggled.
void kn4::SlotActionHandRaise()
{
    CParticipant* own = ui.dockParticipants->OwnParticipant();
    if (own) {
        // Unmuting is asked for only when roster and phone both say muted and no hand is raised or
        // accepted. For example, muted in both but with the hand already raised gives false, so
        // the call below asks for mute.
        const bool unmute = own->Flag(eFlagMuted) && m_phone && m_phone->IsMicMuted()
            && !own->Flag(eFlagHandRaised) && !own->Flag(eFlagHandAccepted);
        SetParticipantMute(own, !unmute);
        return;
    }
    if (m_phone)
        SetMicMute(!m_phone->IsMicMuted());
}

void kn4::SlotActionMute()
{
    SlotActionHandRaise();
}

void kn4::on_btnMute_pressed()
{
    SlotActionHandRaise();
}

// Sends one request for the whole session, named by its access code, with an empty list of names.
// No roster flag is set here, and the actions are refreshed whether or not the request succeeded.
// Only a moderator gets past the check.
HRESULT kn4::MuteAllParticipants(bool mute, bool alsoModerators)
{
    Orv* orv = Orv::Instance();
    if (!orv || !m_session || !m_session->isModerator())
        return E_FAIL;
    const HRESULT r = orv->MuteAll(m_session->accessCode(), mute, alsoModerators, QStringList(), nullptr);
    SlotUpdateActionsWidget(false);
    return r;
}

void kn4::SlotActionMuteAll()
{
    // Muting everybody leaves the moderators their voice; unmuting includes them.
    MuteAllParticipants(true, false);
}

void kn4::SlotActionUnMuteAll()
{
    MuteAllParticipants(false, true);
}

// Records a raised or lowered hand, by SlotTLMediaRequested for hand media. The own hand changes
// the flag and the buttons; another's hand also goes to the hand-raise dock and the chat.
HRESULT kn4::SetParticipantHandRaised(CParticipant* participant, bool raised)
{
    if (!participant)
        return E_FAIL;
    if (participant->local)
        return OwnHandRaised(participant, raised);
    return OtherHandRaised(participant, raised);
}

// Returns 0 when the flag was handed to the roster and 1 when participant, phone or session is
// missing. As 1 is not negative, SUCCEEDED does not tell the two apart.
HRESULT kn4::OwnHandRaised(CParticipant* own, bool raised)
{
    if (!own || !m_phone || !m_session)
        return 1;
    ui.dockParticipants->SetParticipantFlag(own, eFlagHandRaised, raised);
    // The raise-hand button turns into lower-hand and back.
    SlotUpdateActionsWidget(false);
    return 0;
}

// Sets the roster flag first, then the hand-raise dock. The chat line and the automatic acceptance
// follow only when the dock took the change, so a refused hand is neither announced nor accepted.
HRESULT kn4::OtherHandRaised(CParticipant* p, bool raised)
{
    if (!p || !Orv::Instance() || !m_session)
        return E_FAIL;
    const QString call = session::CallGuidText(p->callGuid);
    HRESULT r = ui.dockParticipants->SetParticipantFlagByCall(call, eFlagHandRaised, raised);
    if (!ui.dockHandRaise)
        return r;
    if (raised) {
        r = ui.dockHandRaise->AddHand(p);
        if (SUCCEEDED(r)) {
            if (ui.dockChat)
                ui.dockChat->DisplayMessage(call, tr("Hand Raised"));
            // Accepting automatically means unmuting: MuteOtherParticipant also sends the hand
            // grant where the session needs one. Its result then replaces that of AddHand.
            if (ui.dockHandRaise->IsAutoAccept())
                r = MuteOtherParticipant(p, false);
        }
    } else {
        r = ui.dockHandRaise->RemoveHand(p);
        if (SUCCEEDED(r) && ui.dockChat)
            ui.dockChat->DisplayMessage(call, tr("Hand Lowered"));
    }
    return r;
}

// Counterpart of SetParticipantHandRaised for the moderator's answer: the own grant goes to
// AcceptHand, another's only changes the accepted flag in the roster.
HRESULT kn4::SetParticipantHandGranted(CParticipant* participant, bool granted)
{
    if (!participant)
        return E_FAIL;
    if (participant->local)
        return AcceptHand(participant, granted);
    return OtherHandGranted(participant, granted);
}

HRESULT kn4::OtherHandGranted(CParticipant* p, bool granted)
{
    if (!p || !Orv::Instance() || !m_session)
        return E_FAIL;
    return ui.dockParticipants->SetParticipantFlagByCall(session::CallGuidText(p->callGuid), eFlagHandAccepted, granted);
}

void kn4::AskParticipantRequest(const QString& kind, const CParticipant* participant, const QString& callGuid,
                                const QString& text, std::function<void(int)> answered)
{
    // Requests wait for their turn only from participants the roster lists, which bounds them;
    // one from an id nobody announced is asked only when no question of its kind is open.
    const QString sender = session::NormalizeGuidText(callGuid);
    // Kind and normalized GUID together identify a waiting request. SlotTLMediaRequested passes
    // the same pair to DropNetworkRequest when the sender withdraws, so both sides must normalize
    // the GUID.
    if (participant)
        AskNetworkRequest(kind, sender, text, this, std::move(answered));
    else
        OpenNetworkBoxAbout(kind, {sender}, QMessageBox::Question, text, this, QMessageBox::Yes | QMessageBox::No,
                            std::move(answered));
}

// Handles a participant asking for a right or withdrawing the request. Hands are recorded without
// a question; remote support and the whiteboard are put to a moderator, and a withdrawal drops the
// pending question. Other codes are ignored. A hand from an unlisted participant is ignored too,
// while the other two ask under the name "Unknown".
void kn4::SlotTLMediaRequested(const QString& strCallGuid, zbuint32 ulFourCC, bool bRequested)
{
    CParticipant* p = FindParticipant(strCallGuid);
    const QString name = p ? p->displayName : tr("Unknown");
    switch (ulFourCC) {
    case kHandMedia:
        if (!p)
            return;
        // Support reads from the log who asked to speak and when.
        LogMessage(QStringLiteral("Data: Hand %1: '%2' call-guid:'%3'")
                       .arg(bRequested ? QStringLiteral("Raised") : QStringLiteral("Lowered"), name,
                            ParticipantLabel(strCallGuid)),
                   LogMinimum);
        SetParticipantHandRaised(p, bRequested);
        return;
    case kSupportMedia: {
        if (!bRequested) {
            DropNetworkRequest(QStringLiteral("remotesupport"), session::NormalizeGuidText(strCallGuid));
            return;
        }
        // Only moderators are asked. The withdrawal above is handled before this check, so a
        // question still goes away if the moderator role was lost meanwhile.
        if (!m_session || !m_session->isModerator())
            return;
        // One question at a time; another participant's request waits for its turn.
        QPointer<kn4> self(this);
        AskParticipantRequest(QStringLiteral("remotesupport"), p, strCallGuid,
                              tr("Provide remote support to %1").arg(name), [self, strCallGuid](int answer) {
                                  // The answer arrives later, when the window may be gone; the
                                  // QPointer is then null and nothing is touched.
                                  if (!self)
                                      return;
                                  const bool yes = answer == QMessageBox::Yes;
                                  self->m_supportedCallGuid = yes ? strCallGuid : QString();
                                  if (!self->m_session)
                                      return;
                                  // Yes and No take the same path: clipboard sharing, presentation
                                  // and the support right are all switched by the one answer, so a
                                  // refusal is sent as a grant of false.
                                  self->m_session->SetShareClipboard(yes);
                                  self->m_session->SlotGrantPresentation(strCallGuid, yes);
                                  self->m_session->GrantMedia(strCallGuid, kSupportMedia, yes);
                              });
        return;
    }
    case kWhiteboardMedia: {
        if (!bRequested) {
            DropNetworkRequest(QStringLiteral("whiteboard-sharing"), session::NormalizeGuidText(strCallGuid));
            return;
        }
        if (!m_session || !m_session->isModerator())
            return;
        // The moderator's own whiteboard request is granted without a question. While the own call
        // GUID is still empty, no request counts as own.
        const bool own = !m_callGuid.isEmpty()
            && session::NormalizeGuidText(strCallGuid) == session::NormalizeGuidText(m_callGuid);
        if (own) {
            m_session->GrantMedia(strCallGuid, kWhiteboardMedia, true);
            return;
        }
        QPointer<kn4> self(this);
        AskParticipantRequest(QStringLiteral("whiteboard-sharing"), p, strCallGuid,
                              tr("Allow %1 Whiteboard Sharing").arg(name), [self, strCallGuid](int answer) {
                                  if (self && self->m_session)
                                      self->m_session->GrantMedia(strCallGuid, kWhiteboardMedia,
                                                                  answer == QMessageBox::Yes);
                              });
        return;
    }
    default:
        return;
    }
}

// Reports of granted or withdrawn rights. Hand and support are settled here against the roster;
// each remaining code goes to WhiteboardMediaGranted.
void kn4::SlotTLMediaGranted(const QString& callGuid, zbuint32 fourCC, bool granted)
{
    if (fourCC == kHandMedia) {
        if (CParticipant* p = FindParticipant(callGuid))
            SetParticipantHandGranted(p, granted);
        return;
    }
    if (fourCC == kSupportMedia) {
        ui.dockParticipants->SetParticipantFlagByCall(callGuid, eFlagRemoteSupport, granted);
        // Only a withdrawal for the participant being supported ends the support; one for somebody
        // else leaves m_supportedCallGuid alone. Both GUIDs are normalized, as their spelling may
        // differ.
        if (!granted && !m_supportedCallGuid.isEmpty()
            && session::NormalizeGuidText(callGuid) == session::NormalizeGuidText(m_supportedCallGuid))
            m_supportedCallGuid.clear();
        return;
    }
    WhiteboardMediaGranted(callGuid, fourCC, granted);
}
