#pragma once

// What the web-service client reads of the preferences: the service's endpoints (web service,
// file server, test server), the stored account, the client version (the main window
// provides it while it exists) and two program-wide switches.
//
// The endpoint getters and setters are the preferences' own: they read and write the settings
// store (and the preference registry, once the preferences dialog has declared its keys), so
// they work before the dialog exists and the client can call them while it is constructed. The
// preferences dialog (src/setup) answers for them as Setup's class-level operations; the one
// that needs the dialog object, moving the client to another web-service address, reaches it
// through the handler the dialog installs here.
//
// GUI thread.

#include "api/orvrecords.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace OrvSetup {

// Built-in endpoints of the service, used when no setting names others. The web address is
// https: the service offers it, and the account's password travels with every sign-in.
inline constexpr char kDefaultWebServerUrl[] = "https://www.telarix.example";
inline constexpr char kDefaultFileServerDns[] = "files.telarix.example";
inline constexpr char kDefaultTestServerDns[] = "test.telarix.example";
inline constexpr int kDefaultFileServerPort = 80;
inline constexpr int kDefaultTestServerPort = 443;
// The two host names of the web service the client knows before the service names others.
inline constexpr char kBuiltInServerHost1[] = "www.telarix.example";
inline constexpr char kBuiltInServerHost2[] = "api.telarix.example";

// The web-service address, always beginning with "http" (any letter case): custom_webserver_url
// as the registry holds it uncommitted (what the dialog's server field shows), else
// pref_acctServer, else file__orv (default kDefaultWebServerUrl); "https://" is put in front of
// an address without an http or https scheme, as the built-in address has it: a host alone
// (an edition's, the start file's, a link's) never means plain HTTP.
QString GetWebServerAddress();
// GetWebServerAddress as it reads once `host` is stored as file__orv.
QString GetWebServerAddressWithStartFileHost(const QString& host);
// NormalizeUrl of GetWebServerAddress (port 443 added for https, 80 otherwise).
QUrl GetWebServerUrl();
// "scheme://host[:port][path]" of a web-service URL, the port left out where it is the
// scheme's own: the text that stands for the URL in the store and the server field.
QString WebServerAddressText(const QUrl& url);

QString GetFileServerDns(); // custom_fileserver_dns, default kDefaultFileServerDns
QString GetFileServerIp();  // custom_fileserver_ip, default empty
int GetFileServerPort();    // custom_fileserver_port, default 80
QString GetTestServerDns(); // custom_testserver_dns, default kDefaultTestServerDns
QString GetTestServerIp();  // custom_testserver_ip, default empty
int GetTestServerPort();    // custom_testserver_port, default 443
// "http://host:port" and "tcp://host:port": the host is the DNS name, or the IP address while
// the DNS name reads empty.
QUrl GetFileServerUrl();
QUrl GetTestServerUrl();

// 1 when the value is current already (an absent key compares as its default) and nothing is
// written; otherwise the store's result: 0, or E_FAIL when no store is open. Texts are trimmed;
// an empty text removes the key, which then reads as its default again.
int SetFileServerDns(const QString& dns);
int SetFileServerIp(const QString& ip);
int SetFileServerPort(int port);
int SetTestServerDns(const QString& dns);
int SetTestServerIp(const QString& ip);
int SetTestServerPort(int port);

// The stored half of moving to another web-service address. 1 when `text` equals the stored
// custom_webserver_url (nothing happens). Otherwise stores `text` under custom_webserver_url
// and the host of its normalised form under custom_webserver_dns (for a text without a host the
// previously stored address, else file__orv, takes its place), sets *handOn to the URL the
// client should use and returns 0.
int StoreWebServerUrl(const QString& text, QUrl* handOn);

// The preferences dialog's own operation for a new web-service address (it also updates its
// server field and re-initialises the network); installed by the dialog while it exists.
using WebServerUrlHandler = std::function<int(const QString& text)>;
void SetWebServerUrlHandler(WebServerUrlHandler handler);
// What the client calls when the service names another address: the dialog's handler, or,
// without a dialog, StoreWebServerUrl alone. The result is the handler's, or StoreWebServerUrl's.
int ChangeWebServerUrl(const QString& text);

// Built-in voice features (always on) and the encryption preference (pref_encryption, what its
// check box shows).
bool IsVoipAvailable();
bool IsEncryptionEnabled();

// A new account record filled from the stored preferences: the account fields, the edition,
// the alias (the fixed alias when there is one, else the alias, the first name or DefaultAlias()) and
// the voice identity (emptied, with no voice queues, when there is no voice user). Store-only,
// so the client reads it before any dialog exists (Orv::LoadAccountFromSettings); the
// preferences dialog answers for it as Setup::ReadAccountFromSettings.
void ReadAccount(CAccountInfo& account);

// The client's version text: the setting "version" when it holds a text (the setting is then
// removed), else the released version; worked out once. A provider set here (tests, the main
// window) answers instead.
QString GetVersion();
void SetVersionProvider(std::function<QString()> provider);

// The brand of an edition, or the key itself when no edition table exists.
QString BrandName(const QString& skin);

} // namespace OrvSetup
