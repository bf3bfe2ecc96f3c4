// The voice-bridge road into the roster: caller records from the bridge's server commands and
// the web service's participant list, merged by client GUID or channel, and the names of
// telephone callers from the caller directory.

#include "session/participantroster.h"

#include "session/zblistmodel.h"

namespace {

// Members of the bridge itself, which are no participants.
bool IsBridgeMember(const CVoiceParticipant& record)
{
    // The whole name must match, ignoring case: "kn4" is a bridge member, while "KN4 Voice" is
    // not.
    for (const char* name : {"KN4", "serverlink", "brimlet"}) {
        if (record.callerName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return record.callerId.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The client GUID is tried first and the channel second, so a caller whose channel changed is
// still recognised by the GUID. When both fail, the result is that of the channel search.
HRESULT ParticipantListDockWidget::FindVoiceMatch(const CVoiceParticipant& record, CParticipant** participant)
{
    if (SUCCEEDED(FindByClient(GuidText(record.clientGuid), participant)))
        return S_OK;
    return FindByChannel(record.channel, participant);
}

// Merges the record into a participant who is already known, or else creates one. A merge passes
// on the result of ApplyVoiceRecord, so S_FALSE means the caller was known and nothing changed.
// Where out is given, it is null after a failure.
HRESULT ParticipantListDockWidget::AddVoiceParticipant(bool local, const CVoiceParticipant& record,
                                                       CParticipant** out)
{
    if (out)
        *out = nullptr;
    CParticipant* match = nullptr;
    const HRESULT matched = FindVoiceMatch(record, &match);
    if (SUCCEEDED(matched)) {
        if (out)
            *out = match;
        return ApplyVoiceRecord(record, match);
    }
    // Tested only after the search, so the bridge's own members create no entry and the failed
    // search result goes back to the caller.
    if (IsBridgeMember(record))
        return matched;
    // The limit concerns new entries only; a known participant was already updated above even if
    // the roster is full.
    if (RosterFull(local))
        return E_FAIL;
    QString name = record.callerId.trimmed();
    if (name.isEmpty())
        name = record.channel.startsWith(QLatin1String("sip"), Qt::CaseInsensitive) ? QStringLiteral("Phone")
                                                                                     : QStringLiteral("KN4 Voice");
    QString displayName;
    if (FAILED(MakeUniqueName(name, &displayName)))
        return E_UNEXPECTED;
    auto* participant = new CParticipant(local, name, displayName);
    IndexInsert(Index::Name, displayName, participant);
    // Besides copying the fields, this enters the participant in the channel and client indexes
    // wherever the record differs from the fresh object.
    ApplyVoiceRecord(record, participant);
    const QString client = GuidText(record.clientGuid);
    // The two reserved chat GUIDs get neither a row nor a directory lookup, but they are still
    // indexed and announced by the signal.
    if (client != kPublicChatGuid && client != kAllModeratorsGuid) {
        AddParticipantRow(participant);
        if (!record.callerId.isEmpty() && !participant->inData)
            StartCallerLookup(participant);
    }
    if (out)
        *out = participant;
    Q_EMIT SignalParticipantEnter(participant);
    return S_OK;
}

void ParticipantListDockWidget::StartCallerLookup(CParticipant* participant)
{
    // The reply is matched by channel, so one for a caller who left meanwhile finds nothing.
    if (m_callerLookup)
        m_callerLookup(participant->callerId, false, QVariant(participant->channel.toUpper()), this);
}

// Copies only what differs and returns S_OK for a change, S_FALSE for none. The channel and client
// GUID are also index keys, so each is removed under its old value before the field is
// overwritten; in the other order the stale entry would remain.
HRESULT ParticipantListDockWidget::ApplyVoiceRecord(const CVoiceParticipant& record, CParticipant* participant)
{
    if (!participant)
        return E_FAIL;
    bool changed = false;
    if (participant->channel.compare(record.channel, Qt::CaseInsensitive) != 0) {
        IndexRemove(Index::Channel, participant->channel.toUpper(), participant);
        participant->channel = record.channel;
        participant->UpdateClientKind();
        IndexInsert(Index::Channel, record.channel.toUpper(), participant);
        changed = true;
    }
    if (participant->callerId.compare(record.callerId, Qt::CaseInsensitive) != 0) {
        participant->callerId = record.callerId;
        changed = true;
    }
    if (participant->clientGuid != record.clientGuid) {
        IndexRemove(Index::Client, GuidText(participant->clientGuid), participant);
        participant->clientGuid = record.clientGuid;
        IndexInsert(Index::Client, GuidText(record.clientGuid), participant);
        changed = true;
    }
    // Being on voice is derived from the channel: a record with an empty channel takes the
    // participant off voice.
    const bool onVoice = !record.channel.isEmpty();
    if (participant->onVoice != onVoice) {
        SetParticipantFlag(participant, eFlagOnVoice, onVoice);
        changed = true;
    }
    if (participant->local && m_mainWindow) {
        // The bridge decides the own mute state.
        bool micMuted = true;
        m_mainWindow->GetMicMute(&micMuted);
        // The microphone and the roster entry can disagree, so a mismatch in either one is enough
        // to push the bridge's state to the main window.
        if (micMuted != record.muted || participant->muted != record.muted)
            m_mainWindow->SetMicMute(record.muted);
    }
    if (participant->muted != record.muted) {
        SetParticipantFlag(participant, eFlagMuted, record.muted);
        return S_OK;
    }
    return changed ? S_OK : S_FALSE;
}

// An unknown caller is added as a remote participant, since local is passed as false.
void ParticipantListDockWidget::UpdateVoiceParticipant(const CVoiceParticipant& record)
{
    CParticipant* match = nullptr;
    if (SUCCEEDED(FindVoiceMatch(record, &match)))
        ApplyVoiceRecord(record, match);
    else
        AddVoiceParticipant(false, record);
}

// Leaving voice removes the participant only if they are not in the data session too. Someone
// still there keeps their entry, marked as muted and off voice.
HRESULT ParticipantListDockWidget::RemoveVoiceParticipant(const CVoiceParticipant& record)
{
    CParticipant* match = nullptr;
    const HRESULT found = FindVoiceMatch(record, &match);
    if (FAILED(found))
        return found;
    SetParticipantFlag(match, eFlagMuted, true);
    const HRESULT hr = SetParticipantFlag(match, eFlagOnVoice, false);
    if (!match->inData)
        RemoveParticipant(match);
    return hr;
}

// The key is the upper-cased channel that StartCallerLookup handed over. An unsuccessful lookup
// for a caller still present returns the success code of the search and changes nothing.
HRESULT ParticipantListDockWidget::SlotOrvFour11(bool bSuccess, const QString& strLookupKey, const CFour11& rFour11)
{
    CParticipant* participant = nullptr;
    HRESULT hr = FindByChannel(strLookupKey, &participant);
    if (FAILED(hr) || !bSuccess)
        return hr;
    participant->callerInfo = rFour11;
    // A participant in the data session keeps their name unless it is empty; the directory names
    // the others.
    if (!participant->inData || participant->displayName.isEmpty()) {
        // The cnam field wins over first and last name. One addition follows, with number before
        // company before country: "Ann", "Lee" and number 555 give "Ann Lee (555)", and a company
        // would then be ignored.
        QString name = rFour11.cnam;
        if (name.isEmpty()) {
            name = rFour11.fname;
            if (!name.isEmpty() && !rFour11.lname.isEmpty())
                name += QLatin1Char(' ');
            name += rFour11.lname;
        }
        if (!name.isEmpty()) {
            if (!rFour11.number.isEmpty())
                name += QStringLiteral(" (") + rFour11.number + QLatin1Char(')');
            else if (!rFour11.company.isEmpty())
                name += QLatin1Char(' ') + tr("at") + QLatin1Char(' ') + rFour11.company;
            else if (!rFour11.country.isEmpty())
                name += QLatin1Char(' ') + tr("in") + QLatin1Char(' ') + rFour11.country;
            hr = RenameParticipant(participant, name);
        }
    }
    QModelIndex cell;
    // The tooltip is set even when the name was kept, but only if the participant has a cell in
    // the model.
    if (FindParticipantCell(participant, &cell, 1)) {
        const QString text = GetCallerInfoText(rFour11, QStringLiteral(":"), QStringLiteral("\n"));
        if (!text.isEmpty())
            m_model->setData(cell, PlainToolTip(text), Qt::ToolTipRole);
    }
    return hr;
}
