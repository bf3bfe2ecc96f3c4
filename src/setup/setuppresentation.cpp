// Showing, cancelling and closing the dialog, and the Ok and Apply buttons.

#include "setup/setup.h"

#include "api/orv.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "setup/setupinternal.h"
#include "api/orvsetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

namespace {

// The window's width in English, where every page fits.
constexpr int kSetupWidth = 566;

// A layout caches its minimum until told otherwise, and a change of its widgets' texts tells only
// the top layout of their page, and only while the page shows: nested rows of a page not shown
// keep the minimum of texts set before, in English.
void ForgetMinimumSizes(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayoutItem* item = layout->itemAt(i)) {
            ForgetMinimumSizes(item->layout());
            if (QWidget* widget = item->widget())
                ForgetMinimumSizes(widget->layout());
        }
    }
    layout->invalidate();
}

} // namespace

void Setup::SetButtonTexts()
{
    SetDialogButtonText(ui.buttonBox, QMessageBox::Ok);
    SetDialogButtonText(ui.buttonBox, QMessageBox::Apply);
    SetDialogButtonText(ui.buttonBox, QMessageBox::Cancel);
}

void Setup::ShowDialog(QWidget* parent)
{
    // A keyring left locked at the start may have been unlocked since, without a word of it.
    if (m_validationAwaitsUnlock)
        SettingsCheckKeyringUnlocked();
    ui.chkDirectSound->setChecked(Pref::GetBool(QStringLiteral("pref_audioDirectSound"), true));
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    if (!m_listedAsOpen) {
        m_listedAsOpen = true;
        RegisterOpenDialog(this, QStringLiteral("Setup"), false);
    }
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    FitToPages();
    setVisible(true);
    raise();
    activateWindow();
    // Typing goes to the first field of the page shown.
    FocusFirstField(ui.setupTabWidget->currentWidget());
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
    RevertProxyWidgets();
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
    accept();
    SaveCurrentProfile(QString());
}

void Setup::SlotApply()
{
    ApplySettings();
    SaveCurrentProfile(QString());
}

void Setup::accept()
{
    m_accepted = true;
    ApplySettings();
    if (!m_accepted)
        return;
    hide();
    Unlist();
    QDialog::accept();
}

void Setup::ApplySettings()
{
    const QString key = QStringLiteral("custom_webserver_url");
    const QString stored = SettingsGetText(key, QString::fromLatin1(OrvSetup::kDefaultWebServerUrl), false);
    const QString typed = ui.editAuthenticationServer->text().trimmed();
    // A moved address is tested first; the network initialisation it schedules applies.
    if ((typed.isEmpty() || typed != stored) && SetWebServerUrl(typed) == S_OK)
        return;

    const bool accountChanged = Pref::IsGroupModified(Pref::GroupAccount);
    const bool proxyChanged = Pref::IsGroupModified(Pref::GroupProxy);
    if (accountChanged) {
        const QString user = ui.editUserName->text().trimmed();
        const QString password = ui.editPassword->text().trimmed();
        ui.editUserName->setText(user);
        ui.editPassword->setText(password);
        const bool anyGiven = !user.isEmpty() || !password.isEmpty() || !typed.isEmpty();
        const bool credentialsChanged = Pref::IsKeyModified(QStringLiteral("pref_acctUsername"))
            || Pref::IsKeyModified(QStringLiteral("pref_acctPassword")) || Pref::IsKeyModified(key);
        if (anyGiven && credentialsChanged) {
            m_accepted = false;
            if (AskYesNo(tr("You must validate your account first.  Validate now?"), EnterAnswers::Yes,
                         QuestionParent()))
                SlotValidateAccount();
            return;
        }
    }
    if (proxyChanged) {
        m_accepted = false;
        if (AskYesNo(tr("You must test your network settings first.  Test now?"), EnterAnswers::Yes, QuestionParent()))
            SlotTestNetwork();
        return;
    }

    Pref::SaveAll();
    // A port field the store refused (empty, 0) shows the stored choice again, so the dialog
    // never shows a choice that was not taken.
    if (Pref* voipPort = Pref::Find(QStringLiteral("pref_voipPort")))
        voipPort->RefreshWidget();
    if (ISetupSession* session = SetupSession()) {
        session->SetUseQep(UseQep2());
        session->SetUseJp2k(UseJp2k());
        session->SetUseDriver(IsGdiCaptureOff());
        session->SetScaled(SettingsGetBool(QStringLiteral("pref_scale"), false, false));
    }
    RefreshVoiceWidgets();
    if (ISetupWindow* window = SetupWindow())
        window->UpdateSpeakerPhoneAction();
    if (accountChanged)
        SendMyInfo();
    const int port = Pref::GetInt(QStringLiteral("pref_voipPort"), true);
    if (ISetupPhone* phone = SetupPhone())
        phone->SetSourcePort(port == kDefaultUdpPort ? -1 : port);
    SetLogLevel(Pref::GetInt(QStringLiteral("pref_miscLogLevel"), true));
    RefreshLogWindowSoon();
    Q_EMIT SignalSetupChanged();
}

void Setup::Retranslate()
{
    ui.retranslateUi(this);
    SetButtonTexts();
    // Texts the dialog set itself, in the language they were made in.
    m_serverFieldTooltip = tr("Do not change the Authentication Server unless directed to by your service provider.");
    ui.editAuthenticationServer->setToolTip(m_serverFieldTooltip);
    ShowAccountType();
    FitToPages();
}

void Setup::FitToPages()
{
    // The pages' own width in the language shown: Polish and Portuguese texts are longer than the
    // English ones the window's width of 566 pixels was made for. Below their minimum the pages
    // scroll sideways and cut texts.
    QWidget* pages = ui.scrollPages->widget();
    if (!pages)
        return;
    for (int i = 0; i < ui.setupTabWidget->count(); ++i)
        ForgetMinimumSizes(ui.setupTabWidget->widget(i)->layout());
    if (QLayout* own = layout())
        own->activate();
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    int needed = pages->minimumSizeHint().width() + margins.left() + margins.right() + 2 * ui.scrollPages->frameWidth();
    // The pages scroll up and down on a screen lower than they are: room for that scroll bar too.
    needed += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui.scrollPages->verticalScrollBar());
    if (const QScreen* shown = screen())
        needed = std::min(needed, shown->availableGeometry().width());
    const int wanted = std::max(kSetupWidth, needed);
    setMaximumWidth(wanted);
    // Wider or, after a longer language, narrower again; never narrower than the English width.
    if (width() != wanted)
        resize(wanted, height());
}
