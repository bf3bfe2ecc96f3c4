/*
 * Answers where the service's servers are, which account is stored and which version the client
 * reports, from the settings store and the preferences. Setters compare a new value with what the
 * matching getter returns and write only a difference. A move to another web address goes through
 * ChangeWebServerUrl, which prefers an installed handler to StoreWebServerUrl; GetVersion prefers
 * an installed provider in the same way. Handler and provider are held in function-local statics
 * without a lock, so the calls belong on one thread.
 */
#include "api/orvsetup.h"

#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"

namespace OrvSetup {

namespace {

const QString kWebServerUrlKey = QStringLiteral("custom_webserver_url");
const QString kWebServerDnsKey = QStringLiteral("custom_webserver_dns");
const QString kFileServerDnsKey = QStringLiteral("custom_fileserver_dns");
const QString kFileServerIpKey = QStringLiteral("custom_fileserver_ip");
const QString kFileServerPortKey = QStringLiteral("custom_fileserver_port");
const QString kTestServerDnsKey = QStringLiteral("custom_testserver_dns");
const QString kTestServerIpKey = QStringLiteral("custom_testserver_ip");
const QString kTestServerPortKey = QStringLiteral("custom_testserver_port");

// Being local to the function, the object is built at first use and is ready however early a
// caller comes. It stays empty until SetVersionProvider fills it.
std::function<QString()>& VersionProvider()
{
    static std::function<QString()> provider;
    return provider;
}

WebServerUrlHandler& UrlHandler()
{
    static WebServerUrlHandler handler;
    return handler;
}

// The web host of the start options file (file__orv), the built-in address when absent.
QString StartFileWebHost()
{
    return SettingsGetText(QStringLiteral("file__orv"), QString::fromLatin1(kDefaultWebServerUrl), false);
}

// Whether the text names its scheme as http or https, in any letter case ("HTTPS://host" is an
// https address, not a host called "HTTPS").
bool HasWebScheme(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int SetText(const QString& key, const QString& current, const QString& value)
{
    // `current` is the getter's answer, built-in default included. Setting the default while the
    // key is absent therefore returns S_FALSE and stores nothing, and blanks around an unchanged
    // text do not count as a change.
    if (value.trimmed() == current)
        return S_FALSE;
    return SettingsSetText(key, value);
}

int SetPort(const QString& key, int current, int value)
{
    // With no file-server port stored the getter says 80, so setting 80 writes nothing and setting
    // 8080 creates the key.
    if (value == current)
        return S_FALSE;
    return SettingsSetValue(key, value);
}

QUrl ServerUrl(const char* scheme, const QString& dns, const QString& ip, int port)
{
    // The IP address stands in only while the DNS name is empty; with both set it is not used.
    const QString host = dns.isEmpty() ? ip : dns;
    return QUrl(QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), host).arg(port));
}

} // namespace

QString GetWebServerAddressWithStartFileHost(const QString& host)
{
    // The first source that holds a text wins, and `host` is the last resort. Trimming comes
    // before the test, so a field of blanks counts as empty.
    QString address = Pref::GetText(kWebServerUrlKey, false).trimmed();
    if (address.isEmpty())
        address = SettingsGetText(QStringLiteral("pref_acctServer"), QString(), false);
    if (address.isEmpty())
        address = host;
    if (!HasWebScheme(address))
        address.prepend(QStringLiteral("https://"));
    return address;
}

QString GetWebServerAddress()
{
    return GetWebServerAddressWithStartFileHost(StartFileWebHost());
}

QUrl GetWebServerUrl()
{
    return NormalizeUrl(GetWebServerAddress());
}

QString WebServerAddressText(const QUrl& url)
{
    const QString scheme = url.scheme();
    const int port = url.port();
    QString text = QStringLiteral("%1://%2").arg(scheme, url.host());
    // A port is dropped only beside its own scheme: https with 443 loses it, http with 443 keeps
    // ":443". QUrl reports -1 when the URL names no port. Query and fragment are not carried over.
    const bool defaultPort = (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && port == 80)
        || (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && port == 443);
    if (port != -1 && !defaultPort)
        text += QStringLiteral(":%1").arg(port);
    return text + url.path();
}

QString GetFileServerDns()
{
    return SettingsGetText(kFileServerDnsKey, QString::fromLatin1(kDefaultFileServerDns), false);
}

QString GetFileServerIp()
{
    return SettingsGetText(kFileServerIpKey, QString(), false);
}

int GetFileServerPort()
{
    return SettingsGetInt(kFileServerPortKey, kDefaultFileServerPort, false);
}

QString GetTestServerDns()
{
    return SettingsGetText(kTestServerDnsKey, QString::fromLatin1(kDefaultTestServerDns), false);
}

QString GetTestServerIp()
{
    return SettingsGetText(kTestServerIpKey, QString(), false);
}

int GetTestServerPort()
{
    return SettingsGetInt(kTestServerPortKey, kDefaultTestServerPort, false);
}

QUrl GetFileServerUrl()
{
    return ServerUrl("http", GetFileServerDns(), GetFileServerIp(), GetFileServerPort());
}

QUrl GetTestServerUrl()
{
    return ServerUrl("tcp", GetTestServerDns(), GetTestServerIp(), GetTestServerPort());
}

int SetFileServerDns(const QString& dns)
{
    // Passing the getter's answer is what lets SetText recognise an unchanged value; getter and
    // setter must use the same key.
    return SetText(kFileServerDnsKey, GetFileServerDns(), dns);
}

int SetFileServerIp(const QString& ip)
{
    return SetText(kFileServerIpKey, GetFileServerIp(), ip);
}

int SetFileServerPort(int port)
{
    return SetPort(kFileServerPortKey, GetFileServerPort(), port);
}

int SetTestServerDns(const QString& dns)
{
    return SetText(kTestServerDnsKey, GetTestServerDns(), dns);
}

int SetTestServerIp(const QString& ip)
{
    return SetText(kTestServerIpKey, GetTestServerIp(), ip);
}

int SetTestServerPort(int port)
{
    return SetPort(kTestServerPortKey, GetTestServerPort(), port);
}

int StoreWebServerUrl(const QString& text, QUrl* handOn)
{
    // Read before anything is written, because the old address is also the fallback for a text
    // without a host.
    const QString stored = SettingsGetText(kWebServerUrlKey, QString(), false);
    // An exact comparison: a text that differs in letter case or blanks alone is stored as a new
    // address.
    if (text == stored)
        return S_FALSE;
    QUrl url = NormalizeUrl(text);
    QString host = url.host();
    if (host.isEmpty()) {
        host = stored.isEmpty() ? StartFileWebHost() : stored;
        url = NormalizeUrl(host);
    }
    // The text is stored as given, even when the host beside it came from the fallback.
    SettingsSetText(kWebServerUrlKey, text);
    SettingsSetText(kWebServerDnsKey, host);
    // The caller may pass null when it does not need the URL, as ChangeWebServerUrl does.
    if (handOn)
        *handOn = url;
    return S_OK;
}

void SetWebServerUrlHandler(WebServerUrlHandler handler)
{
    // Passing an empty handler brings back the plain store; a dialog must do so before it goes
    // away, or later calls would reach a destroyed object.
    UrlHandler() = std::move(handler);
}

int ChangeWebServerUrl(const QString& text)
{
    // The handler replaces the store step, it does not follow it: storing the address is then the
    // handler's task.
    if (UrlHandler())
        return UrlHandler()(text);
    return StoreWebServerUrl(text, nullptr);
}

bool IsVoipAvailable()
{
    return true;
}

bool IsEncryptionEnabled()
{
    return Pref::GetBool(QStringLiteral("pref_encryption"), false);
}

void ReadAccount(CAccountInfo& account)
{
    // Emptying the record also sets validated to false, so ToString says "Not Validated" until
    // other code sets the flag.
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
    // Needs the skin name set on the line before.
    account.skinLabel = BrandName(account.skin);
    account.alias = scrambled("pref_acctAlias", DefaultAlias());
    account.fixedAlias = scrambled("pref_voipFixedAlias");
    account.voipUser = scrambled("pref_voipUser");
    account.voipPassword = scrambled("pref_voipPassword");
    account.voipCallerid = scrambled("pref_voipCallerid");
    // The location is kept as scrambled text like its neighbours; a text that is not a number
    // gives 0.
    account.OS_ID = scrambled("pref_locationId", QStringLiteral("0")).toInt();
    // The fixed alias beats the stored one. With both empty and the first name "Ann", the alias
    // becomes "Ann".
    if (!account.fixedAlias.isEmpty())
        account.alias = account.fixedAlias;
    else if (account.alias.isEmpty())
        account.alias = account.firstname.isEmpty() ? DefaultAlias() : account.firstname;
    // Password and caller ID mean nothing without a voice user, so leftovers in the store are not
    // passed on.
    if (account.voipUser.isEmpty()) {
        account.voipPassword.clear();
        account.voipCallerid.clear();
        account.queueCount = 0;
    }
}

QString GetVersion()
{
    // Asked before the static below, so a provider installed late still takes over, and while one
    // is set the stored "version" is neither read nor removed.
    if (VersionProvider())
        return VersionProvider()();
    // Runs once per process. The result is kept because the setting is removed as it is read; a
    // second look would find the built-in version instead.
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
