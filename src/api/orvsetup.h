#pragma once

// What the web-service client reads of the preferences and of the main window: the service's
// endpoints, the stored account, the client version and two program-wide switches. These read
// the settings store directly, under the keys and with the defaults the preferences use; the
// main window provides the version while it exists.
//
// GUI thread.

#include "api/orvrecords.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace OrvSetup {

// Built-in endpoints of the service, used when no setting names others.
inline constexpr char kDefaultWebServerUrl[] = "https://www.telarix.example";
inline constexpr char kDefaultFileServerDns[] = "files.telarix.example";
inline constexpr char kDefaultTestServerDns[] = "test.telarix.example";
// The two host names of the web service the client knows before the service names others.
inline constexpr char kBuiltInServerHost1[] = "www.telarix.example";
inline constexpr char kBuiltInServerHost2[] = "api.telarix.example";

// custom_webserver_url (normalised), else the built-in address.
QUrl GetWebServerUrl();
QString GetFileServerDns();  // custom_fileserver_dns
QString GetFileServerIp();   // custom_fileserver_ip, default empty
quint16 GetFileServerPort(); // custom_fileserver_port, default 80
QString GetTestServerDns();  // custom_testserver_dns
QString GetTestServerIp();   // custom_testserver_ip, default empty
quint16 GetTestServerPort(); // custom_testserver_port, default 443

// Stores the address named by a login reply as the configured web-service address
// (custom_webserver_url and its host as custom_webserver_dns) for later starts. 1 when it is
// stored already, 0 after storing, E_FAIL for an empty address (never stored).
int StoreWebServerUrl(const QString& address);

// Built-in voice features (always on) and the encryption preference (pref_encryption).
bool IsVoipAvailable();
bool IsEncryptionEnabled();

// A new account record filled from the preferences (see Orv::LoadAccountFromSettings).
void ReadAccount(CAccountInfo& account);

// The client's version text: the setting "version" when it holds a text (the setting is then
// removed), else the released version; worked out once. A provider set here (tests, the main
// window) answers instead.
QString GetVersion();
void SetVersionProvider(std::function<QString()> provider);

// The brand of an edition, or the key itself when no edition table exists.
QString BrandName(const QString& skin);

} // namespace OrvSetup
