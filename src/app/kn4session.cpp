// Data-session events: the session client's reports about the own connection, presentation,
// remote control and participants, and the chat dock's way back into the session.

#include "app/kn4.h"

#include "foundation/settings.h"
#include "session/chatdock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QSettings>
#include <QUuid>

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

HRESULT kn4::SetParticipantMute(CParticipant* participant, bool muted)
{
    // Muting needs the phone and the moderation of the call handling, not written yet.
    Q_UNUSED(participant);
    Q_UNUSED(muted);
    return E_FAIL;
}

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

void kn4::SlotTLIncoming(const QString&, const QString&)
{
}

void kn4::SlotTLConnected(const QString&, bool)
{
}

void kn4::SlotTLPresentationRequested(const QString&, bool)
{
}

void kn4::SlotTLControlRequested(const QString&, bool)
{
}

void kn4::SlotTLPresentationGranted(const QString&, bool)
{
}

void kn4::SlotTLControlGranted(const QString&, bool)
{
}

void kn4::SlotTLParticipantLeave(const QString&)
{
}

void kn4::SlotTLParticipantEnter(const QString&, const QString&, ZB::ETerminalType, const QString&)
{
}
