// TelarixClient: the session events on the GUI thread (connected, disconnected, failed, server
// and client commands) and the moderator changes that go through the web service.

#include "session/telarixclient.h"

#include "foundation/zbstateengine.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "core/moderation.h"

namespace {
// Roster flag indexes.
constexpr int kFlagModerator = 4;
} // namespace

// Stores the normalized own call id before anything is announced, because later grants are
// recognised as own by comparing against it.
void TelarixClient::QEventConnected(QString strCallGuid, bool bEncrypted)
{
    m_callTimer->stop();
    m_connected = true;
    m_ownCallGuid = session::NormalizeGuidText(strCallGuid);
    m_encrypted = bEncrypted;
    if (m_orv)
        m_orv->SetInSession(true);
    if (m_stateEngine)
        m_stateEngine->SetConnection(m_ownCallGuid, m_ownClientGuid, 1, true, m_outgoing, m_encrypted);
    Q_EMIT SignalConnected(m_ownCallGuid, bEncrypted);
    m_dataConnecting = false;

    // Only the host of a conference shares by itself, and the preference counts as on when it was
    // never set. The delay leaves time after the connection before SlotExecAutoShare looks for a
    // presenter.
    if (!m_pointToPoint && m_isHost && Pref::GetBool(QStringLiteral("pref_autoShare"), true))
        QTimer::singleShot(m_autoShareDelayMs, this, [this] { SlotExecAutoShare(); });
}

void TelarixClient::QEventDisconnected()
{
    m_callTimer->stop();
    m_connected = false;
    if (m_orv)
        m_orv->SetInSession(false);
    // Comes before m_outgoing and m_encrypted are cleared, so the state engine still gets the
    // values of the call that ended.
    if (m_stateEngine)
        m_stateEngine->SetConnection(QString(), QString(), 1, false, m_outgoing, m_encrypted);
    m_outgoing = false;
    m_encrypted = false;

    SlotShowPresentation(false);
    ClearPresentationState();
    m_isModerator = false;
    m_presentationVisible = false;
    m_presentationMinimized = false;

    // Emitted before ResetCallState, so a directly connected listener can still see the ids of the
    // ended call. The presentation information goes out with m_connected already false.
    Q_EMIT SignalDisconnected();
    EmitPresentationInformation();
    ResetCallState();
}

// Like a disconnection, but for a call that never came up. The signal goes out before
// ResetCallState wipes the call's data.
void TelarixClient::QEventConnectionFailed(EKn4Result eResult, QString strReason)
{
    m_callTimer->stop();
    m_dataConnecting = false;
    m_connected = false;
    m_encrypted = false;
    Q_EMIT SignalConnectionFailed(eResult, strReason);
    if (m_orv)
        m_orv->SetInSession(false);
    if (m_stateEngine)
        m_stateEngine->SetConnection(QString(), QString(), 1, false, m_outgoing, false);
    ResetCallState();
}

// "zap" is swallowed, and "lock" and "unlock" become SignalLockStatus. Any other command is passed
// on unchanged.
void TelarixClient::QEventServerCommandReceived(QString strCommand, bool bPrivate)
{
    if (strCommand == QLatin1String("zap"))
        return;
    if (strCommand == QLatin1String("lock") || strCommand == QLatin1String("unlock")) {
        m_locked = strCommand == QLatin1String("lock");
        Q_EMIT SignalLockStatus(m_locked);
        return;
    }
    Q_EMIT SignalServerCommandReceived(strCommand, bPrivate);
}

void TelarixClient::QEventClientCommandReceived(QString strCallGuid, QString strCommand, bool bPrivate)
{
    Q_EMIT SignalClientCommandReceived(strCallGuid, strCommand, bPrivate);
}

// An empty id means this client itself. No mark changes here; that is left to
// SlotOrvModeratorStatus.
HRESULT TelarixClient::AddModerator(const QString& clientGuid)
{
    if (!m_orv)
        return E_FAIL;
    const QString id = clientGuid.isEmpty() ? m_ownClientGuid : session::NormalizeGuidText(clientGuid);
    return m_orv->AddModerator(id, m_sessionGuid, this);
}

HRESULT TelarixClient::RemoveModerator(const QString& clientGuid)
{
    if (!m_orv)
        return E_FAIL;
    const QString id = clientGuid.isEmpty() ? m_ownClientGuid : session::NormalizeGuidText(clientGuid);
    return m_orv->RemoveModerator(id, m_sessionGuid, this);
}

// Applies a confirmed moderator change. An empty id or the own one changes this client's role. Any
// other id must be in the roster, where the participant is marked, entered among the conferred
// moderators and told by a client command.
HRESULT TelarixClient::SlotOrvModeratorStatus(bool bSuccess, QString strClientGuid, bool bModerator)
{
    if (!bSuccess)
        return E_FAIL;
    const QString client = session::NormalizeGuidText(strClientGuid);
    if (!client.isEmpty() && client != m_ownClientGuid) {
        if (!m_roster)
            return E_FAIL;
        CParticipant* participant = nullptr;
        const HRESULT found = m_roster->FindByClient(client, &participant);
        // A lookup may succeed and still give no participant. That case is turned into E_FAIL so
        // that no caller takes it for a change made.
        if (FAILED(found) || !participant)
            return FAILED(found) ? found : E_FAIL;
        m_roster->SetParticipantFlag(participant, kFlagModerator, bModerator);
        // The web service's answer is what confers the role; a status string only shows it.
        const QString conferredCall = session::NormalizeGuidText(m_roster->CallGuidText(participant));
        if (bModerator)
            m_conferredModerators.insert(conferredCall);
        else
            m_conferredModerators.remove(conferredCall);
        PublishConferredModerators();
        SendClientCommand(m_roster->CallGuidText(participant), QStringLiteral("moderator"),
                          bModerator ? QStringLiteral("true") : QStringLiteral("false"));
        return S_OK;
    }
    // The own role lives in m_isModerator and the own roster flag; it is not entered in
    // m_conferredModerators.
    m_isModerator = bModerator;
    if (m_roster) {
        if (CParticipant* own = m_roster->OwnParticipant())
            m_roster->SetParticipantFlag(own, kFlagModerator, bModerator);
    }
    EmitPresentationInformation();
    return S_OK;
}

bool TelarixClient::IsConferredModerator(const QString& strCallGuid) const
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    return !call.isEmpty() && m_conferredModerators.contains(call);
}

// Hands over the whole set each time instead of a single change, so an empty set from
// ResetCallState also withdraws every role of the last call.
void TelarixClient::PublishConferredModerators()
{
    QSet<zbuid> calls;
    for (const QString& call : std::as_const(m_conferredModerators))
        calls.insert(QUuid::fromString(call));
    ZB::ConferredModerators::Set(calls);
}

HRESULT TelarixClient::ApplyModeratorCommand(const QString& strCallGuid, bool bModerator)
{
    // Only the web service or a moderator it confirmed decides who moderates. The moderator
    // and host marks of a record come from that participant's own status string, so they
    // prove nothing: the sender counts only when the web service made it moderator.
    const QString call = session::NormalizeGuidText(strCallGuid);
    CParticipant* sender = nullptr;
    if (!m_roster || call.isEmpty() || FAILED(m_roster->FindByCall(call, &sender)) || !sender
        || !m_conferredModerators.contains(call)) {
        LogMessage(QStringLiteral("Data: Ignoring Moderator Change from %1").arg(call), LogMinimum);
        return E_FAIL;
    }
    // The empty client id selects the own branch of SlotOrvModeratorStatus, so a command from a
    // conferred moderator can change only this client's role and not a third person's.
    return SlotOrvModeratorStatus(true, QString(), bModerator);
}
