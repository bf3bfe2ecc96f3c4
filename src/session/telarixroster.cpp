// The session client's access to the participant roster.

#include "session/participant.h"
#include "session/participantroster.h"
#include "session/sessiontypes.h"

// The roster set on this object wins over the global instance. Both may be null, so the forwarding
// methods test the result before each use.
ParticipantListDockWidget* SessionRosterAccess::Roster() const
{
    return m_roster ? m_roster : ParticipantListDockWidget::Instance();
}

// Without a roster this returns E_FAIL and leaves *out as it was, so callers should initialise it
// and check the result before using it.
HRESULT SessionRosterAccess::FindByCall(const QString& callGuid, CParticipant** out)
{
    ParticipantListDockWidget* roster = Roster();
    return roster ? roster->FindByCall(callGuid, out) : E_FAIL;
}

HRESULT SessionRosterAccess::FindByClient(const QString& clientGuid, CParticipant** out)
{
    ParticipantListDockWidget* roster = Roster();
    return roster ? roster->FindByClient(clientGuid, out) : E_FAIL;
}

HRESULT SessionRosterAccess::SetParticipantFlag(CParticipant* participant, int index, bool value)
{
    ParticipantListDockWidget* roster = Roster();
    return roster ? roster->SetParticipantFlag(participant, index, value) : E_FAIL;
}

HRESULT SessionRosterAccess::SetParticipantFlagByCall(const QString& callGuid, int index, bool value)
{
    ParticipantListDockWidget* roster = Roster();
    return roster ? roster->SetParticipantFlagByCall(callGuid, index, value) : E_FAIL;
}

// Null means either that no roster exists or that the roster returned no own participant; the
// caller can't tell which.
CParticipant* SessionRosterAccess::OwnParticipant()
{
    ParticipantListDockWidget* roster = Roster();
    return roster ? roster->OwnParticipant() : nullptr;
}

// Like the two helpers below, it accepts a null participant, so the outcome of a failed search can
// be passed straight in.
QString SessionRosterAccess::DisplayName(CParticipant* participant)
{
    return participant ? participant->displayName : QString();
}

QString SessionRosterAccess::CallGuidText(CParticipant* participant)
{
    return participant ? GuidText(participant->callGuid) : QString();
}

bool SessionRosterAccess::Flag(CParticipant* participant, int index)
{
    return participant && participant->Flag(index);
}
