// The account requests of the dialog (validation, clearing, configuration codes), the validate
// controls that follow the account fields, and what the dialog does with the service's answer
// to a validation.

#include "setup/setup.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"
#include "setup/setupinternal.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

QWidget* Setup::QuestionParent()
{
    return isVisible() ? this : nullptr;
}

void Setup::SetValidateEnabled(bool enabled)
{
    if (ISetupWindow* window = SetupWindow())
        window->SetValidateActionEnabled(enabled);
    ui.btnValidateAccount->setEnabled(enabled);
}

HRESULT Setup::ValidateAccount(const QString& context, bool byUser)
{
    QString server = Pref::GetText(Key("custom_webserver_url"), false);
    if (server.isEmpty())
        server = SettingsGetText(Key("pref_acctServer"), QString(), false);
    if (server.isEmpty())
        server = GetWebServerAddress();
    const QString user = Pref::GetText(Key("pref_acctUsername"), false);
    const QString password = Pref::GetText(Key("pref_acctPassword"), false);

    HRESULT result = E_FAIL;
    const QString field = ui.editAuthenticationServer->text().trimmed();
    if (!field.isEmpty()) {
        result = SetWebServerUrl(field);
        // The address moved: the network initialisation scheduled for it tests, then validates.
        if (result == S_OK)
            return S_OK;
    }
    // A slow keyring (loading, or asking for its own password) has not handed over the stored
    // password yet: validating without it would fail, and clearing the account would lose it.
    // The window says so, and dials go on meanwhile; a password typed now signs in for this run.
    const QString passwordKey = Key("pref_acctPassword");
    const Pref* passwordPref = Pref::Find(passwordKey);
    const bool withheld = password.isEmpty() && SettingsSecretWithheld(passwordKey);
    if (password.isEmpty() && !withheld
        && (passwordPref ? passwordPref->AwaitsKeyring() : SettingsSecretPending(passwordKey))) {
        m_awaitingValidationContext = context;
        m_awaitingValidationByUser = byUser;
        if (!m_validationAwaitsKeyring) {
            m_validationAwaitsKeyring = true;
            LogMessage(QStringLiteral("Setup: The account waits for its password from the keyring"), LogMinimum);
            TellKeyringState(tr("Waiting for the keyring…"), tr("Waiting for the keyring…"));
            SettingsWhenSecretsKnown(this, [this] {
                m_validationAwaitsKeyring = false;
                TellKeyringState(QString(), QString());
                Pref::ReloadAwaited();
                ValidateAccount(m_awaitingValidationContext, m_awaitingValidationByUser);
            });
        }
        return S_FALSE;
    }
    // The person refused the keyring (left its unlock prompt): the stored password is still
    // there, only not for this run. The account stays; the user types the password to sign in.
    if (withheld && !user.isEmpty()) {
        LogMessage(QStringLiteral("Setup: The keyring withheld the account's password; it waits to be typed"), LogMinimum);
        TellKeyringState(tr("The keyring is locked: type your password in Preferences"),
                         tr("The keyring is locked: type your password"));
        // Unlocked later by another program, the keyring hands the password over after all.
        if (!m_validationAwaitsUnlock) {
            m_validationAwaitsUnlock = true;
            m_awaitingValidationContext = context;
            SettingsWhenKeyringUnlocked(this, [this] {
                m_validationAwaitsUnlock = false;
                LogMessage(QStringLiteral("Setup: The keyring was unlocked; the account signs in"), LogMinimum);
                Pref::ReloadAwaited();
                TellKeyringState(QString(), QString());
                // A password typed and signed in with meanwhile has done that already.
                if (!CurrentAccount().validated)
                    ValidateAccount(m_awaitingValidationContext);
            });
        }
        return S_FALSE;
    }
    if (!user.isEmpty() && !password.isEmpty()) {
        SetValidateEnabled(false);
        ui.btnClearAccount->setEnabled(false);
        Pref::SetValue(Key("custom_webserver_url"), server, true, -1, false);
        // This validation tells its own end; an earlier one held behind the proxy's prompt is over.
        m_heldValidationFailure = false;
        return m_orv ? m_orv->ValidateAccount(user, password, this, context) : E_FAIL;
    }
    // A test that ends while the user is typing a name or password into the open dialog must
    // not empty the fields under their fingers: what they type is validated by Ok or Apply.
    if (!byUser && isVisible()
        && (Pref::IsKeyModified(Key("pref_acctUsername")) || Pref::IsKeyModified(Key("pref_acctPassword")))) {
        LogMessage(QStringLiteral("Setup: The account being typed is left for Ok or Apply"), LogMore);
        return result;
    }
    // A stored user name whose password is missing (a keyring that never took it, or one that
    // lost it): the account stays, and the user is asked for the password. Clearing it would
    // lose the account without a word.
    if (!byUser && !user.isEmpty() && password.isEmpty()) {
        LogMessage(QStringLiteral("Setup: The account has no password; it waits to be typed"), LogMinimum);
        TellKeyringState(tr("Type your password in Preferences to sign in"), tr("Type your password"));
        return S_FALSE;
    }
    // No credentials: a guest. The service address is the user's (typed, or from a link or a
    // profile) and is what the next start dials, so only the account is cleared here.
    ClearAccount(false);
    return result;
}

void Setup::TellKeyringState(const QString& status, const QString& placeholder)
{
    ui.editPassword->setPlaceholderText(placeholder);
    Q_EMIT SignalKeyringNotice(status);
}

void Setup::SlotValidateAccount()
{
    CurrentAccount().validated = false;
    ValidateAccount(kGui, true);
}

void Setup::ValidateAccountAtStartup()
{
    ValidateAccount(kStartup);
}

void Setup::ShowAccountType()
{
    if (!m_shownAccount)
        return;
    // Made in the language shown, and again when it changes.
    QString summary = m_shownAccount->ToString();
    if (Skin* skin = Skin::Instance()) {
        const bool otherEdition = Skin::AccountSkinName() != Skin::FileSkinName();
        if (otherEdition || Skin::AccountRoleName() != Skin::EditionRoleName())
            summary += tr("  *[Installed: %1 %2] ").arg(skin->BrandName(Skin::FileSkinName()), Skin::EditionRoleName());
    }
    ui.txtAccountType->setText(summary);
    ui.txtAccountType->setToolTip(summary);
}

void Setup::SlotClearAccount()
{
    ClearAccount(true);
}

void Setup::ClearAccount(bool forgetServer)
{
    LogMessage(forgetServer ? QStringLiteral("Setup: Account cleared, with its service address")
                            : QStringLiteral("Setup: Account cleared; the service address stays"),
               LogMinimum);
    ui.txtAccountType->clear();
    m_shownAccount.reset();
    ui.btnManageOnline->hide();
    TellKeyringState(QString(), QString());
    if (forgetServer)
        SetWebServerUrl(QString());
    ui.editAlias->setEnabled(true);
    for (const char* key : {"custom_webserver_url", "pref_acctServer", "pref_acctUsername", "pref_acctPassword"}) {
        if (forgetServer || qstrcmp(key, "custom_webserver_url") != 0)
            Pref::SetValue(Key(key), QString(), true, -1, false);
    }
    Pref::SaveModified(Pref::GroupAccount);
    if (ISetupPhone* phone = SetupPhone())
        phone->SetRegister(false, false);
    SetValidateEnabled(false);
    if (m_orv)
        m_orv->ClearAccount(QString(), nullptr);
}

void Setup::ApplyConfigCode(const QString& code)
{
    for (const char* key : {"custom_webserver_url", "pref_acctServer", "pref_acctUsername", "pref_acctPassword"})
        Pref::SetValue(Key(key), QString(), true, -1, false);
    if (m_orv)
        m_orv->ValidateAccount(QStringLiteral("config"), code, this, kGui);
}

void Setup::SlotManageOnline()
{
    if (m_orv)
        m_orv->OpenAccountPage();
}

void Setup::ValidateControlsFollowFields(const QString& user, const QString& password, bool clearType)
{
    const bool ready = !user.trimmed().isEmpty() && !password.trimmed().isEmpty();
    if (clearType)
        ui.txtAccountType->clear();
    SetValidateEnabled(ready);
    if (ready)
        ui.btnValidateAccount->setDefault(true);
}

void Setup::on_editUserName_textChanged(QString strText)
{
    ValidateControlsFollowFields(strText, ui.editPassword->text(), true);
}

void Setup::on_editPassword_textChanged(QString strText)
{
    ValidateControlsFollowFields(ui.editUserName->text(), strText, true);
}

void Setup::on_editAuthenticationServer_textChanged(QString)
{
    ValidateControlsFollowFields(ui.editUserName->text(), ui.editPassword->text(), false);
}

QString Setup::AcceptedAccountServer(const CAccountInfo& account) const
{
    // The web-service client follows a reply's address only over TLS or to a server it knows;
    // an address it did not follow must not become the address of later sign-ins either.
    const QString named = account.authurl.trimmed();
    if (named.isEmpty() || !m_orv)
        return QString();
    QString current;
    m_orv->GetWebServerUrl(current);
    const QUrl currentUrl = NormalizeUrl(current);
    QUrl target = NormalizeUrl(named);
    target.setScheme(currentUrl.scheme());
    target.setPort(currentUrl.port());
    // The client's own text is kept, not the reply's: the reply may name the same host with
    // "http://" or none, and a start file then makes the stored text the address again.
    if (target == currentUrl)
        return current;
    LogMessage(QStringLiteral("Setup: The account's address '%1' is not kept: the client stays at %2").arg(named, current),
               LogMinimum);
    return QString();
}

void Setup::TellAccountUnreachable(const QString& server, const QString& refusal)
{
    // A refused certificate is no firewall's doing: the user is told whose and why.
    OpenNetworkBox(QStringLiteral("account-unreachable"), QMessageBox::Critical,
                   QStringLiteral("%1\n'%2'\n\n%3")
                       .arg(tr("Could Not Connect to Server"), server,
                            refusal.isEmpty() ? tr("This might be blocked by your firewall or content filter") + QLatin1Char('.')
                                              : refusal),
                   QuestionParent());
}

void Setup::SlotOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, CAccountInfo rAccountInfo,
                                   QString strData, QString strRefusal)
{
    SetValidateEnabled(true);
    ui.btnClearAccount->setEnabled(true);
    ui.btnManageOnline->setVisible(rAccountInfo.sal);
    CAccountInfo& account = CurrentAccount();
    account = rAccountInfo;
    RefreshVoiceWidgets();

    m_heldValidationFailure = false;
    if (iHttpResponseCode <= 0) {
        if (strData == kGui && !rAccountInfo.authurl.isEmpty()) {
            if (m_credentialPromptPending) {
                m_heldValidationFailure = true;
                m_heldValidationServer = rAccountInfo.authurl;
                m_heldValidationRefusal = strRefusal;
            } else {
                TellAccountUnreachable(rAccountInfo.authurl, strRefusal);
            }
        }
    } else {
        if (ISetupWindow* window = SetupWindow(); window && !window->CheckRequiredUpdate())
            window->CheckForUpdateNow(false);
        if (!rAccountInfo.validated) {
            if (iServerResponseCode == 403)
                OpenNetworkBox(QStringLiteral("account-refused"), QMessageBox::Information,
                               tr("Invalid User Name or Password"), QuestionParent());
            else if (iServerResponseCode == Orv::kNotLoggedIn)
                OpenNetworkBox(QStringLiteral("account-refused"), QMessageBox::Information,
                               tr("Invalid Credentials.  Please enter your User Name and Password again."),
                               QuestionParent());
        } else {
            TellKeyringState(QString(), QString());
            auto set = [](const char* key, const QVariant& value, bool save) {
                Pref::SetValue(Key(key), value, save, -1, false);
            };
            SettingsSetText(Key("pref_acctServer"), AcceptedAccountServer(rAccountInfo));
            set("pref_acctPassword", rAccountInfo.password, false);
            SaveCurrentProfile(rAccountInfo.username);
            set("pref_acctUsername", rAccountInfo.username, false);
            Pref::SaveModified(Pref::GroupAccount);

            QString alias;
            if (!rAccountInfo.fixedAlias.isEmpty()) {
                m_fixedAlias = rAccountInfo.fixedAlias;
                Pref::SetValue(Key("pref_acctAlias"), rAccountInfo.fixedAlias, true, 0, false);
                alias = rAccountInfo.alias;
            } else {
                if (!m_fixedAlias.isNull())
                    m_fixedAlias = QString();
                const QString name = rAccountInfo.alias.isEmpty() ? rAccountInfo.firstname : rAccountInfo.alias;
                alias = m_orv ? m_orv->SetAlias(name) : (name.trimmed().isEmpty() ? DefaultAlias() : name.trimmed());
                Pref::SetValue(Key("pref_acctAlias"), alias, true, 1, false);
            }
            set("pref_acctFirstname", rAccountInfo.firstname, true);
            set("pref_acctLastname", rAccountInfo.lastname, true);
            set("pref_acctCompany", rAccountInfo.company, true);
            set("pref_acctTitle", rAccountInfo.title, true);
            set("pref_acctPhone", rAccountInfo.phone, true);

            SettingsSetValue(Key("file__host"), rAccountInfo.host);
            SettingsSetValue(Key("pref_acctHost"), rAccountInfo.host);
            SettingsSetValue(Key("pref_acctSkin"), rAccountInfo.skin);
            Skin* skin = Skin::Instance();
            if (skin)
                skin->SetSkin(rAccountInfo.skin);

            m_shownAccount = rAccountInfo;
            ShowAccountType();
            account.alias = alias;

            if (strData == kGui) {
                const QString text = tr("Your login information was validated");
                if (QMessageBox* open = NetworkBox(QStringLiteral("account-validated")))
                    open->setText(text);
                else
                    OpenNetworkBox(QStringLiteral("account-validated"), QMessageBox::Information, text, nullptr);
            }
        }
    }
    if (strData == kStartup)
        ApplyAudioDevices();
}
