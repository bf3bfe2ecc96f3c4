// The status line, the voicemail indicator, network availability and the messages shown for
// media, driver and audio failures.

#include "app/kn4.h"

void kn4::SlotInternetAvailable(bool available)
{
    m_internetAvailable = available;
}

void kn4::SlotShowTime()
{
}

void kn4::SlotVoipSubsystemFailure()
{
}

void kn4::SlotTelarixPresenterInstallerCompleted(bool)
{
}

void kn4::SlotStatusBarTimer()
{
}

void kn4::SlotStatusBarMsgChanged(const QString&)
{
}

void kn4::SlotVoipMail(int, int)
{
}

void kn4::SlotVoipOutBlocked(int)
{
}

void kn4::SlotUnrecognizedMedia()
{
}

void kn4::SlotCorruptMedia(const QString&)
{
}

void kn4::SlotReBootRequired(const QString&)
{
}

void kn4::SlotDriverDisabled(const QString&)
{
}

void kn4::SlotDriverNotFound(const QString&)
{
}

void kn4::SlotPromptForAccountInfo()
{
}
