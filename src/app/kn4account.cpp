// The account, its planned sessions and recordings, presence, voice queues and languages.

#include "app/kn4.h"

void kn4::SlotNewLoginLocation(const QString&)
{
}

void kn4::SlotQueueInfo(const QString&)
{
}

void kn4::SlotOrvAccountInfo(const CAccountInfo& account)
{
    m_account = account;
    const bool first = !m_accountInfoReceived;
    m_accountInfoReceived = true;
    SlotNewSkin();
    // A dial that arrived before the account was known goes out now, with voice and data.
    if (first)
        DialDeferred();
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
