// Connection state: what the window does when the data channel, the voice channel or the
// call as a whole connects or goes, and the session client's session and failure reports.

#include "app/kn4.h"

void kn4::SlotRunningAsAdmin(bool running)
{
    m_runningAsAdmin = running;
}

void kn4::SlotSslAvailable(bool available)
{
    m_sslAvailable = available;
}

void kn4::SlotRecordStarted(bool)
{
}

void kn4::SlotVoipConnected(int, bool, bool)
{
}

void kn4::SlotVoipDisconnected(int, bool)
{
}

void kn4::SlotVoipMicMuteChanged(bool)
{
}

void kn4::SlotTLMyStatusPresenter(bool, bool, bool)
{
}

void kn4::SlotTLPresentationInformation(bool, bool, bool, bool)
{
}

void kn4::SlotTLDisconnected()
{
}

void kn4::SlotConnectedData(bool, bool, bool)
{
}

void kn4::SlotConnectedVoip(bool, bool, bool)
{
}

void kn4::SlotConnectedCall(bool)
{
}

void kn4::SlotSessionAccessCode(const QString&)
{
}

void kn4::SlotSessionTitle(const QString&)
{
}

void kn4::SlotSessionDialInNumbers(const QString&, const QString&)
{
}

void kn4::SlotTLActiveSession(EAccountType, bool, bool, bool, bool, bool, bool, bool, bool, ESpeed)
{
}

void kn4::SlotTLConnectionFailed(EKn4Result, const QString&)
{
}
