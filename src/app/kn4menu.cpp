// Menu and tool-bar actions.

#include "app/kn4.h"

#include "foundation/logwindow.h"

void kn4::HangUpCall()
{
    Q_EMIT SignalTLHangUp();
}

void kn4::SlotActionSupport()
{
}

void kn4::SlotActionPacketCapture()
{
}

void kn4::SlotActionShortcut()
{
}

void kn4::SlotDisconnectMenu(QPushButton*, QPoint)
{
}

void kn4::SlotActionAddSession()
{
}

void kn4::on_btnDisconnect_clicked()
{
}

void kn4::SlotActionFiles()
{
}

void kn4::SlotActionRecordings(bool)
{
}

void kn4::SlotActionSessions(bool)
{
}

void kn4::SlotActionSystemInfo()
{
}

void kn4::SlotActionCallInfo()
{
}

void kn4::SlotActionHostSession()
{
}

void kn4::SlotActionInvite()
{
}

void kn4::SlotActionDisconnectAll()
{
}

void kn4::SlotActionDisconnect()
{
}

void kn4::SlotActionHandRaise()
{
}

void kn4::SlotActionCheckForUpdate()
{
}

void kn4::SlotActionPreferences()
{
}

void kn4::SlotActionConfigureProxy()
{
}

void kn4::SlotActionShowLogWindow()
{
    if (!m_logWindow)
        return;
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void kn4::SlotActionShowSessions()
{
}

void kn4::SlotActionShowVideos()
{
}

void kn4::SlotActionShowRecordings()
{
}

void kn4::SlotActionPList()
{
}

void kn4::SlotActionHandList()
{
}

void kn4::SlotActionTextChat()
{
}

void kn4::SlotActionLoadPresenterModule()
{
}

void kn4::SlotActionWhatsNew()
{
}
