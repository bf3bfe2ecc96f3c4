// Menu and tool-bar actions.

#include "app/dialoginfo.h"
#include "app/kn4.h"

#include "api/orv.h"
#include "app/phoneport.h"
#include "foundation/dialogs.h"
#include "foundation/dialogshortcut.h"
#include "foundation/zbmac.h"
#include "setup/setup.h"
#include "foundation/logwindow.h"
#include "session/telarixclient.h"

void kn4::HangUpCall(int call)
{
    if (m_phone)
        m_phone->HangUp(call);
    // Direct: the data session is left when the emission returns.
    Q_EMIT SignalTLHangUp();
}

void kn4::SlotActionShortcut()
{
    DialogShortcut dialog(this);
    dialog.exec();
}

void kn4::on_btnDisconnect_clicked()
{
    HangUpCall(-1);
}

void kn4::SlotActionSystemInfo()
{
    ZbMac::ShowSystemInfo();
}

void kn4::SlotActionCallInfo()
{
    DialogInfo* info = CallInfoDialog();
    info->ShowAndActivate();
    // Opened together with the "Connected" box, which is application-modal and holds the focus:
    // once that box is answered Qt gives the focus back to the box's parent, not to this dialog.
    WhenNoBoxWaits(info, [info] {
        if (info->isVisible() && !info->isActiveWindow())
            info->ShowAndActivate();
    });
}

void kn4::SlotActionDisconnectAll()
{
    if (!AskYesNo(tr("End session and disconnect everyone from session?"), EnterAnswers::No, nullptr, true))
        return;
    // The close command names the session by the codes the session client holds, and hanging
    // up clears them: it goes out first.
    if (Orv* orv = Orv::Instance())
        orv->EndSession(nullptr);
    HangUpCall(-1);
}

void kn4::SlotActionDisconnect()
{
    HangUpCall(-1);
}

void kn4::SlotActionPreferences()
{
    Setup* setup = Setup::Instance();
    if (!setup)
        return;
    // The audio device lists may have changed since the dialog was last open.
    setup->UpdateGuiFromPrefs();
    setup->ShowDialog(this);
}

void kn4::SlotActionConfigureProxy()
{
    Setup* setup = Setup::Instance();
    if (!setup)
        return;
    SlotActionPreferences();
    setup->SlotPromptForProxyInfo();
}

void kn4::SlotActionShowLogWindow()
{
    if (!m_logWindow)
        return;
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void kn4::SlotActionLoadPresenterModule()
{
    // The presenter module is built in: there is nothing to load.
    if (ui.actionLoadPresenterModule)
        ui.actionLoadPresenterModule->setEnabled(false);
}


bool kn4::IsPresenter() const
{
    return m_session && m_session->iAmPresenter();
}

bool kn4::IsPresenting() const
{
    return m_session && m_session->iAmPresenting();
}
