// Session permissions, microphone rules, chat replies and the local status string.

#include "app/kn4.h"
#include "app/kn4media.h"

#include "app/phoneport.h"
#include "foundation/options.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "sessions/guestjoin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUuid>

// Derives what the user may see and write. An open session, the host and a moderator get
// everything; others get each right by its guest setting. With only m_guestPublicChat set, a guest
// may chat publicly but neither privately nor see the list. Must run again when one of these
// inputs changes.
void kn4::UpdateGuestPermissions()
{
    const bool all = m_sessionOpensAll || m_iAmHost || m_iAmModerator;
    m_mayListParticipants = all || m_guestParticipantList;
    ui.dockParticipants->SetLogDetails(m_mayListParticipants);
    m_mayChatPrivately = all || m_guestPrivateChat;
    m_mayChatPublicly = all || m_guestPublicChat;
    ui.dockChat->SetChatPermissions(m_mayChatPrivately, m_mayChatPublicly);
    // Follows the host role alone: a moderator who is not host does not get it, nor does an open
    // session give it.
    ui.dockHandRaise->SetAutoAcceptEnabled(m_iAmHost);
}

// Tells whether the microphone starts muted. The order of the checks decides: a missing session or
// voice preference mutes even the host, while host, moderator and point-to-point calls come before
// the session's moj setting and so are not muted by it.
bool kn4::InitialMicMute()
{
    if (!m_session || !m_session->prefVoice())
        return true;
    if (m_iAmHost || m_iAmModerator || m_pointToPoint)
        return false;
    const CActiveSession& session = m_session->activeSession();
    if (session.moj)
        return true;
    if (!session.unmuteSelf)
        SetMicMute(false);
    return false;
}

bool kn4::CanUnmuteSelf()
{
    if (!m_session || !m_session->prefVoice())
        return false;
    // These roles override the session's unmuteSelf setting, which decides only for the rest.
    if (m_iAmHost || m_iAmModerator || m_session->iAmPresenter() || m_pointToPoint)
        return true;
    return m_session->activeSession().unmuteSelf;
}

HRESULT kn4::SetMicMute(bool mute)
{
    if (!m_phone)
        return E_FAIL;
    const HRESULT r = m_phone->SetMicMute(mute);
    // The roster follows the phone only on exactly S_OK, so a failed switch does not show a state
    // the microphone is not in.
    if (r == S_OK) {
        if (CParticipant* own = ui.dockParticipants->OwnParticipant())
            ui.dockParticipants->SetParticipantFlag(own, kFlagMuted, mute);
    }
    return r;
}

HRESULT kn4::GetMicMute(bool& out)
{
    // Without a phone the microphone counts as muted.
    out = m_phone ? m_phone->IsMicMuted() : true;
    return E_FAIL;
}

HRESULT kn4::GrantHandRaise(const QString& callGuid, bool grant)
{
    // Taking the right back clears the accepted flag at once, even without a session. Granting
    // leaves the flag alone; it is set when the grant is reported to SlotTLMediaGranted.
    if (!grant)
        ui.dockParticipants->SetParticipantFlagByCall(callGuid, kFlagHandAccepted, false);
    if (!m_session)
        return E_FAIL;
    return m_session->GrantMedia(callGuid, kHandMedia, grant);
}

void kn4::SendMyStatus(const QString& toCallGuid)
{
    QString status;
    if (FAILED(ui.dockParticipants->BuildStatusString(&status)))
        return;
    Q_EMIT SignalSendStatus(toCallGuid, status);
}

void kn4::SlotSendStatus(const QString& strToCallGuid, const QString& strStatus)
{
    if (m_session && !strStatus.isEmpty())
        m_session->SendStatus(strToCallGuid, strStatus);
}

void kn4::CopyJoinLinkToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !m_session)
        return;
    clipboard->setText(m_session->BuildJoinUrl(!Options::GuestLink(), false, false, QString()));
}

HRESULT kn4::CheckForSessionInformation(const QString& text)
{
    Q_EMIT SignalTLCheckForSessionInformation(text);
    return S_OK;
}

// Clears the chat only while connected and only if the session's rec is set; otherwise the lines
// stay.
void kn4::SlotChatReset()
{
    ZbStateEngine* engine = ZbStateEngine::Instance();
    if (engine && engine->IsConnected(1) && m_session && m_session->activeSession().rec)
        ui.dockChat->Clear();
}

// Keeps the number field and the two guest dialogs on the same access code. Either dialog may be
// absent.
void kn4::SetSessionNumber(const QString& text)
{
    ui.editNumber->setText(text);
    if (m_dialogBeGuest)
        m_dialogBeGuest->SetAccessCode(text);
    if (m_guestPrompt)
        m_guestPrompt->SetAccessCode(text);
}

void kn4::SlotSelectSession(const CPlannedSession& session)
{
    SetSessionNumber(session.accessCode);
}

// The connection progress and the send-rate reports carry nothing the window shows.
void kn4::SlotTLResolving()
{
}

void kn4::SlotTLConnecting()
{
}

void kn4::SlotTLRateControl(zbuint32)
{
}
