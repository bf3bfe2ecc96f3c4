#include "api/orvsetup.h"

#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"

namespace OrvSetup {

namespace {

std::function<QString()>& VersionProvider()
{
    static std::function<QString()> provider;
    return provider;
}

} // namespace

QUrl GetWebServerUrl()
{
    const QString address = SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false);
    return NormalizeUrl(address.isEmpty() ? QString::fromLatin1(kDefaultWebServerUrl) : address);
}

QString GetFileServerDns()
{
    return SettingsGetText(QStringLiteral("custom_fileserver_dns"), QString::fromLatin1(kDefaultFileServerDns), false);
}

QString GetFileServerIp()
{
    return SettingsGetText(QStringLiteral("custom_fileserver_ip"), QString(), false);
}

quint16 GetFileServerPort()
{
    return quint16(SettingsGetInt(QStringLiteral("custom_fileserver_port"), 80, false));
}

QString GetTestServerDns()
{
    return SettingsGetText(QStringLiteral("custom_testserver_dns"), QString::fromLatin1(kDefaultTestServerDns), false);
}

QString GetTestServerIp()
{
    return SettingsGetText(QStringLiteral("custom_testserver_ip"), QString(), false);
}

quint16 GetTestServerPort()
{
    return quint16(SettingsGetInt(QStringLiteral("custom_testserver_port"), 443, false));
}

int StoreWebServerUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return E_FAIL;
    if (SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false) == trimmed)
        return S_FALSE;
    SettingsSetValue(QStringLiteral("custom_webserver_url"), trimmed);
    SettingsSetValue(QStringLiteral("custom_webserver_dns"), NormalizeUrl(trimmed).host());
    return S_OK;
}

bool IsVoipAvailable()
{
    return true;
}

bool IsEncryptionEnabled()
{
    return SettingsGetBool(QStringLiteral("pref_encryption"), false, false);
}

void ReadAccount(CAccountInfo& account)
{
    account = CAccountInfo();
    auto scrambled = [](const char* key, const QString& def = QString()) {
        return SettingsGetScrambledText(QString::fromLatin1(key), def);
    };
    account.host = SettingsGetBool(QStringLiteral("file__host"), false, false);
    account.username = scrambled("pref_acctUsername");
    account.password = scrambled("pref_acctPassword");
    account.firstname = scrambled("pref_acctFirstname");
    account.lastname = scrambled("pref_acctLastname");
    account.eMail = scrambled("pref_acctEMail");
    account.company = scrambled("pref_acctCompany");
    account.title = scrambled("pref_acctTitle");
    account.phone = scrambled("pref_acctPhone");
    account.skin = Skin::CurrentSkinName();
    account.skinLabel = BrandName(account.skin);
    account.alias = scrambled("pref_acctAlias", QStringLiteral("Guest"));
    account.fixedAlias = scrambled("pref_voipFixedAlias");
    account.voipUser = scrambled("pref_voipUser");
    account.voipPassword = scrambled("pref_voipPassword");
    account.voipCallerid = scrambled("pref_voipCallerid");
    account.OS_ID = scrambled("pref_locationId", QStringLiteral("0")).toInt();
    if (!account.fixedAlias.isEmpty())
        account.alias = account.fixedAlias;
    else if (account.alias.isEmpty())
        account.alias = account.firstname.isEmpty() ? QStringLiteral("Guest") : account.firstname;
    if (account.voipUser.isEmpty()) {
        account.voipPassword.clear();
        account.voipCallerid.clear();
    }
}

QString GetVersion()
{
    if (VersionProvider())
        return VersionProvider()();
    static const QString version = [] {
        const QString stored = SettingsGetText(QStringLiteral("version"), QString(), false);
        if (!stored.isEmpty()) {
            SettingsRemove(QStringLiteral("version"));
            return stored;
        }
        return QStringLiteral("4.3.8.7");
    }();
    return version;
}

void SetVersionProvider(std::function<QString()> provider)
{
    VersionProvider() = std::move(provider);
}

QString BrandName(const QString& skin)
{
    if (Skin* table = Skin::Instance())
        return table->BrandName(skin);
    return skin;
}

} // namespace OrvSetup
