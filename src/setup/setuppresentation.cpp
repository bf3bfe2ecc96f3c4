// Showing, cancelling and closing the dialog, and the Ok and Apply buttons.

#include "setup/setup.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

void Setup::SetButtonTexts()
{
    SetDialogButtonText(ui.buttonBox, QMessageBox::Ok);
    SetDialogButtonText(ui.buttonBox, QMessageBox::Apply);
    SetDialogButtonText(ui.buttonBox, QMessageBox::Cancel);
}

void Setup::ShowDialog(QWidget* parent)
{
    ui.chkDirectSound->setChecked(Pref::GetBool(QStringLiteral("pref_audioDirectSound"), true));
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    if (!m_listedAsOpen) {
        m_listedAsOpen = true;
        RegisterOpenDialog(this, QStringLiteral("Setup"), false);
    }
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setVisible(true);
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void Setup::SlotPromptForAccountInfo()
{
    ui.setupTabWidget->setCurrentWidget(ui.tabAccount);
    ShowDialog(nullptr);
}

void Setup::Unlist()
{
    if (!m_listedAsOpen)
        return;
    m_listedAsOpen = false;
    UnregisterOpenDialog(this);
}

void Setup::SlotCancel()
{
    reject();
}

void Setup::reject()
{
    Pref::RefreshAllWidgets();
    // The converters re-check the UDP radio buttons; the close option has none of its own.
    hide();
    Unlist();
    QDialog::reject();
}

void Setup::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}

void Setup::SlotOk()
{
    ApplySettings();
    if (m_accepted)
        accept();
}

void Setup::SlotApply()
{
    ApplySettings();
}

void Setup::accept()
{
    m_accepted = true;
    hide();
    Unlist();
    QDialog::accept();
}

void Setup::ApplySettings()
{
    // Until the full apply step (validation and network-test questions, proxies, devices) is
    // built, applying commits every preference and signs in again when the account changed.
    m_accepted = true;
    const bool accountChanged = Pref::IsGroupModified(Pref::GroupAccount);
    // The address goes to the client before it is committed: committing first would make it
    // look current already.
    if (accountChanged)
        SetWebServerUrl(Pref::GetText(QStringLiteral("custom_webserver_url"), false));
    Pref::SaveAll();
    if (accountChanged)
        SlotValidateAccount();
    Q_EMIT SignalSetupChanged();
}

void Setup::SlotValidateAccount()
{
    Orv* orv = Orv::Instance();
    if (!orv)
        return;
    ui.btnValidateAccount->setEnabled(false);
    const HRESULT sent = orv->ValidateAccount(Pref::GetText(QStringLiteral("pref_acctUsername"), false),
                                              Pref::GetText(QStringLiteral("pref_acctPassword"), false), this,
                                              QStringLiteral("gui"));
    if (FAILED(sent))
        ui.btnValidateAccount->setEnabled(true);
}

void Setup::SlotOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, CAccountInfo rAccountInfo,
                                   QString strData)
{
    // Until the dialog's account validation exists the answer only ends the request.
    ui.btnValidateAccount->setEnabled(true);
    LogMessage(QStringLiteral("Setup: Account validation answered (%1, %2, %3)")
                   .arg(iHttpResponseCode)
                   .arg(iServerResponseCode)
                   .arg(rAccountInfo.validated ? QStringLiteral("validated") : QStringLiteral("not validated")),
               LogMore);
    Q_UNUSED(strData);
}
