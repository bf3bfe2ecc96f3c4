// The data-session road into the roster: participants entering and leaving the data session,
// the own entry, the playback and recording terminals, and chat to every listed participant.

#include "session/participantroster.h"

#include "session/zblistmodel.h"
#include "foundation/log.h"

namespace {

// FindDataMatch's answer for an enter that names a record it may not touch.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

bool IsPseudoGroupGuid(const QUuid& guid)
{
    const QString text = GuidText(guid);
    return text == kPublicChatGuid || text == kAllModeratorsGuid;
}

// A record that stands for the chat groups rather than for a person.
bool IsGroupRecord(const CParticipant* participant)
{
    return IsPseudoGroupGuid(participant->callGuid) || IsPseudoGroupGuid(participant->clientGuid);
}

// The stand-in a line from an unknown call made (see the chat dock): its client id is a
// placeholder that the call's own enter replaces.
bool HasPlaceholderClient(const CParticipant* participant)
{
    return participant->clientGuid.isNull() || GuidText(participant->clientGuid) == kEarlyChatClientGuid;
}

} // namespace

HRESULT ParticipantListDockWidget::SlotParticipantEnter(const QString& strCallGuid, const QString& strClientGuid,
                                                        ETerminalType eTerminalType, const QString& strAlias)
{
    CParticipantInfo info;
    info.name = strAlias;
    info.terminalType = eTerminalType;
    info.clientGuid = QUuid::fromString(strClientGuid.trimmed());
    info.callGuid = QUuid::fromString(strCallGuid.trimmed());
    AddDataParticipant(false, info);
    return S_OK;
}

HRESULT ParticipantListDockWidget::AddDataParticipant(bool local, const CParticipantInfo& info, CParticipant** out)
{
    if (out)
        *out = nullptr;
    if (m_logDetails)
        LogMessage(QStringLiteral("Data: Participant Enter: %1").arg(info.Description()), LogMinimum);
    CParticipant* match = nullptr;
    const HRESULT matched = FindDataMatch(info, &match);
    if (matched == S_OK) {
        if (out)
            *out = match;
        // The own record is ours to shape (AddLocalParticipant); an enter from the session
        // only renames its call's record and fills in what a stand-in did not know.
        if (local)
            return ApplyDataInfo(info, match);
        CParticipantInfo limited = info;
        limited.clientGuid = HasPlaceholderClient(match) ? info.clientGuid : match->clientGuid;
        if (match->callGuid.isNull())
            limited.clientGuid = info.clientGuid;
        return ApplyDataInfo(limited, match);
    }
    if (matched == E_ACCESSDENIED) {
        LogMessage(QStringLiteral("Data: an enter for another participant's record was refused"), LogMinimum);
        return E_FAIL;
    }
    if (RosterFull(local))
        return E_FAIL;
    QString displayName;
    if (FAILED(MakeUniqueName(info.name, &displayName)))
        return E_FAIL;
    auto* participant = new CParticipant(local, info.name, displayName);
    IndexInsert(Index::Name, displayName, participant);
    ApplyDataInfo(info, participant);
    if (!IsPseudoGroupGuid(info.callGuid))
        AddParticipantRow(participant);
    if (out)
        *out = participant;
    if (!local)
        Q_EMIT SignalParticipantEnter(participant);
    return S_OK;
}

HRESULT ParticipantListDockWidget::FindDataMatch(const CParticipantInfo& info, CParticipant** participant)
{
    // The data server relays whatever a participant announces, so an enter may carry somebody
    // else's ids. It may merge into the record of its own call (a rename), or into a record
    // that has no call yet (the same person's voice leg, matched by client id); never into
    // the chat groups, never into the user's own entry, never into another person's call.
    *participant = nullptr;
    CParticipant* byCall = nullptr;
    if (!info.callGuid.isNull() && FindByCall(GuidText(info.callGuid), &byCall) == S_OK && byCall) {
        // The chat dock enters the groups again under their own names; nobody renames them.
        const bool sameGroup = IsGroupRecord(byCall) && info.name == byCall->name
            && GuidText(info.clientGuid) == GuidText(byCall->clientGuid);
        if (byCall->local || (IsGroupRecord(byCall) && !sameGroup))
            return E_ACCESSDENIED;
        *participant = byCall;
        return S_OK;
    }
    CParticipant* byClient = nullptr;
    if (!info.clientGuid.isNull() && SUCCEEDED(FindByClient(GuidText(info.clientGuid), &byClient)) && byClient) {
        if (byClient->local)
            return E_ACCESSDENIED;
        if (byClient->callGuid.isNull() && !IsGroupRecord(byClient)) {
            *participant = byClient;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ParticipantListDockWidget::ApplyDataInfo(const CParticipantInfo& info, CParticipant* participant)
{
    if (!participant)
        return E_FAIL;
    bool changed = false;
    // A record the voice bridge named first takes the data-session name; not a change.
    if (!info.name.isEmpty())
        RenameParticipant(participant, info.name);
    if (info.terminalType != participant->terminalType) {
        participant->terminalType = info.terminalType;
        changed = true;
    }
    if (info.clientGuid != participant->clientGuid) {
        IndexRemove(Index::Client, GuidText(participant->clientGuid), participant);
        participant->clientGuid = info.clientGuid;
        IndexInsert(Index::Client, GuidText(info.clientGuid), participant);
        changed = true;
    }
    if (info.callGuid != participant->callGuid) {
        IndexRemove(Index::Call, GuidText(participant->callGuid), participant);
        participant->callGuid = info.callGuid;
        IndexInsert(Index::Call, GuidText(info.callGuid), participant);
        changed = true;
    }
    if (participant->local) {
        const bool inData = !info.callGuid.isNull() && !info.clientGuid.isNull();
        if (participant->inData != inData) {
            SetParticipantFlag(participant, eFlagInData, inData);
            changed = true;
        }
    }
    return changed ? S_OK : S_FALSE;
}

HRESULT ParticipantListDockWidget::AddLocalParticipant(const QString& callGuid, const QString& clientGuid,
                                                       const QString& name)
{
    if (m_ownParticipant)
        return E_FAIL;
    CParticipantInfo info;
    info.name = name;
    info.terminalType = eTerminalClient;
    info.clientGuid = QUuid::fromString(clientGuid.trimmed());
    info.callGuid = QUuid::fromString(callGuid.trimmed());
    CParticipant* own = nullptr;
    const HRESULT hr = AddDataParticipant(true, info, &own);
    if (!own)
        return FAILED(hr) ? hr : E_FAIL;
    if (!own->local) {
        // The own voice leg reached the roster before the data session connected, so the
        // record was made as somebody else's: it is the user's own from now on. It was
        // announced as a chat target; the own entry is none.
        own->local = true;
        Q_EMIT SignalParticipantLeave(own);
        const bool inData = !info.callGuid.isNull() && !info.clientGuid.isNull();
        if (own->inData != inData)
            SetParticipantFlag(own, eFlagInData, inData);
    }
    m_ownParticipant = own;
    if (m_logDetails)
        LogMessage(QStringLiteral("Data: Participant Enter: %1").arg(info.Description()), LogMinimum);
    if (m_sessionClient) {
        SetParticipantFlag(own, eFlagModerator, m_sessionClient->IsModerator());
        SetParticipantFlag(own, eFlagHost, m_sessionClient->IsHost());
        SetParticipantFlag(own, eFlagCanPresent, m_sessionClient->CanPresent());
    }
    SetParticipantFlag(own, eFlagCanModerate, true);
    SetParticipantFlag(own, eFlagCanControl, true);
    Q_EMIT SignalInit(this);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Terminals

HRESULT ParticipantListDockWidget::IsTerminalCall(CParticipant* terminal, const QString& callGuid) const
{
    if (!terminal || callGuid.isEmpty())
        return E_FAIL;
    const QUuid guid = QUuid::fromString(callGuid.trimmed());
    return (!guid.isNull() && guid == terminal->callGuid) ? S_OK : E_FAIL;
}

HRESULT ParticipantListDockWidget::IsPlayerCall(const QString& callGuid)
{
    return IsTerminalCall(m_playerParticipant, callGuid);
}

HRESULT ParticipantListDockWidget::IsRecorderCall(const QString& callGuid)
{
    return IsTerminalCall(m_recorderParticipant, callGuid);
}

HRESULT ParticipantListDockWidget::AddTerminal(bool player, const QString& callGuid)
{
    CParticipant*& terminal = player ? m_playerParticipant : m_recorderParticipant;
    if (IsTerminalCall(terminal, callGuid) == S_OK)
        return S_FALSE;
    delete terminal;
    terminal = nullptr;
    const QString name = player ? QStringLiteral("Player") : QStringLiteral("Recorder");
    if (m_logDetails)
        LogMessage(QStringLiteral("Data: Participant Enter: %1 %2)").arg(name, callGuid), LogMinimum);
    terminal = new CParticipant(false, name);
    terminal->callGuid = QUuid::fromString(callGuid.trimmed());
    terminal->clientGuid = terminal->callGuid;
    terminal->SetFlag(player ? eFlagPlayer : eFlagRecorder, true);
    return S_OK;
}

HRESULT ParticipantListDockWidget::RemoveTerminal(bool player, const QString& callGuid)
{
    CParticipant*& terminal = player ? m_playerParticipant : m_recorderParticipant;
    const HRESULT hr = IsTerminalCall(terminal, callGuid);
    if (FAILED(hr))
        return hr;
    if (m_logDetails)
        LogMessage(QStringLiteral("Data: Participant Leave: %1 %2)").arg(terminal->name, callGuid), LogMinimum);
    delete terminal;
    terminal = nullptr;
    return S_OK;
}

HRESULT ParticipantListDockWidget::AddPlayerParticipant(const QString& callGuid)
{
    return AddTerminal(true, callGuid);
}

HRESULT ParticipantListDockWidget::AddRecorderParticipant(const QString& callGuid)
{
    return AddTerminal(false, callGuid);
}

HRESULT ParticipantListDockWidget::RemovePlayerParticipant(const QString& callGuid)
{
    return RemoveTerminal(true, callGuid);
}

HRESULT ParticipantListDockWidget::RemoveRecorderParticipant(const QString& callGuid)
{
    return RemoveTerminal(false, callGuid);
}

// ---------------------------------------------------------------------------------------------
// Leaving and chat to each

HRESULT ParticipantListDockWidget::SlotParticipantLeave(const QString& strCallGuid)
{
    CParticipant* participant = nullptr;
    const HRESULT hr = FindByCall(strCallGuid, &participant);
    if (FAILED(hr))
        return hr;
    return RemoveParticipant(participant);
}

HRESULT ParticipantListDockWidget::SendChatToEach(const QString& text)
{
    if (!m_model)
        return E_FAIL;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        CParticipant* p = nullptr;
        // The own entry is no recipient; a caller only on the voice bridge has no call to
        // chat with, and a null call would address everybody.
        if (SUCCEEDED(GetParticipant(row, &p)) && !p->local && !p->callGuid.isNull() && m_mainWindow)
            m_mainWindow->SendChat(GuidText(p->callGuid), text);
    }
    return S_OK;
}

HRESULT ParticipantListDockWidget::SendChatToModerators(const QString& text)
{
    if (!m_model)
        return E_FAIL;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        CParticipant* p = nullptr;
        if (SUCCEEDED(GetParticipant(row, &p)) && p->moderator && !p->local && !p->callGuid.isNull() && m_mainWindow)
            m_mainWindow->SendChat(GuidText(p->callGuid), text);
    }
    return S_OK;
}
