// Session permissions, microphone rules, chat replies and the local status string.

#include "app/kn4.h"

void kn4::SlotSelectSession(const CRecordedSession&)
{
}

void kn4::SlotSelectSession(const CPlannedSession&)
{
}

void kn4::SlotSendStatus(const QString&, const QString&)
{
}

void kn4::SlotTLResolving()
{
}

void kn4::SlotTLConnecting()
{
}

void kn4::SlotTLRateControl(zbuint32)
{
}

void kn4::SlotChatReset()
{
}
