// The account, its planned sessions and recordings, presence, voice queues and languages.

#include "api/orv.h"
#include "app/kn4.h"
#include "app/phoneport.h"
#include "foundation/settings.h"
#include "net/presence.h"
#include "net/zbconnection.h"
#include "setup/setup.h"

#include <QTimer>

namespace {

// The presence service sits beside the web service's command endpoint.
QString PresenceBase()
{
    QString base = Setup::GetWebServerAddress();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString LoginGuid()
{
    const Orv* orv = Orv::Instance();
    return orv ? orv->GetLoginGuid() : QString();
}

} // namespace

void kn4::CreatePresence()
{
    if (m_presence)
        return;
    // Until an account is validated the service hears only that the program runs and stops.
    Presence::SetConnectionInfo(PresenceBase(), QString(), QString(), LoginGuid(), ZbConnection::GetUserAgent());
    m_presence = new Presence(nullptr, this);
    m_presence->ConnectWindow(this);
}

void kn4::SlotNewLoginLocation(const QString&)
{
}

void kn4::SlotQueueInfo(const QString&)
{
}

void kn4::SlotOrvAccountInfo(const CAccountInfo& account)
{
    static bool s_sessionHelpScheduled = false;
    m_account = account;
    if (account.validated) {
        if (!s_sessionHelpScheduled) {
            s_sessionHelpScheduled = true;
            QTimer::singleShot(kDeferMs, this, &kn4::SlotShowHelp_SessionButton);
        }
        Presence::SetConnectionInfo(PresenceBase(), account.username, account.password, LoginGuid(),
                                    ZbConnection::GetUserAgent());
        Q_EMIT SignalPresenceLogin(SettingsGetText(QStringLiteral("pref_locationDescription"), QString(), false));
    } else {
        Q_EMIT SignalPresenceClearLogin();
    }
    SlotNewSkin();
    m_defaultCallInfoText.clear();
    if (m_phone && !m_phone->IsOutgoingOnly() && account.voipEnabled) {
        SetRegister(true, true);
        if (!account.voipCallerid.isEmpty())
            m_defaultCallInfoText = tr("My Number: %1").arg(account.voipCallerid);
    }
    if (!m_callConnected)
        SetCallInfoText(m_defaultCallInfoText);
    Q_EMIT SignalAccountValidation(account.validated, account.host);
    const bool first = !m_accountInfoReceived;
    m_accountInfoReceived = true;
    // A dial that arrived before the account was known goes out now, with voice and data.
    if (first)
        DialDeferred();
}

void kn4::SlotOrvGetSessions(bool, const CPlannedSessionVector&)
{
}

void kn4::SlotOrvPresenceEventLogin(const QString&, const QString&)
{
}

void kn4::SlotOrvLock(bool, const QString&)
{
}

void kn4::SlotOrvUnLock(bool, const QString&)
{
}

void kn4::SlotOrvVoiceParticipants(bool, const CVoiceParticipantList&)
{
}

void kn4::SlotOrvVoiceQueues(const CAccountInfo&, const CVoipQueueList&)
{
}

void kn4::SlotOrvDownloadFile(bool, const CProgressInfo&)
{
}

void kn4::SlotJoinSession(const CRecordedSession&)
{
}

void kn4::SlotEditSession(const CRecordedSession&)
{
}

void kn4::SlotRemoveSession(const CRecordedSession&)
{
}

void kn4::SlotEditSession(const CPlannedSession&)
{
}

void kn4::SlotRemoveSession(const CPlannedSession&)
{
}

void kn4::SlotCrashSendComplete(const QStringList&)
{
}

void kn4::SlotSetupChanged()
{
}

void kn4::SlotActionVoicemail(bool)
{
}

void kn4::SlotVoiceMailMenu(QToolButton*, QPoint)
{
}

void kn4::SlotActionQueue(QAction*)
{
}

void kn4::SlotAccountProfiles(const QList<QString>&, int, bool)
{
}

void kn4::SlotAccountProfileTrigger()
{
}

void kn4::SlotEditPlannedSession(CPlannedSession&, QWidget*)
{
}

void kn4::SlotCapturingPackets(bool)
{
}

void kn4::SlotActionValidateAccount()
{
}

void kn4::SlotActionLangEnglish()
{
}

void kn4::SlotActionLangPortuguese()
{
}

void kn4::SlotActionLangPolish()
{
}

void kn4::SlotActionLangNew()
{
}

void kn4::SlotActionAccountSetup()
{
}
