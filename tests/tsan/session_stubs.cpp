// Stand-ins for what the session client's sources call outside the tsan_checks list: the
// web-service client, the proxy registry, the preference store, the log, the dialogs and the
// sharing library's factory. The relay test hands the client a fake library and no web-service
// client, so none of these does more than answer in the simplest way its contract allows.

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "net/proxycredentials.h"
#include "net/zbproxy.h"
#include "presentation/telarixlib.h"

// ---- Web-service client
Orv::Orv() = default;
Orv::~Orv() = default;
void Orv::OnReadyRead(ZbConnection*, const QVariant&) {}
void Orv::OnConnected(ZbConnection*, const QVariant&) {}
void Orv::OnClosed(ZbConnection*, const QVariant&) {}
void Orv::SlotSslAvailable(bool) {}
void Orv::SlotSslEnabled(bool) {}
void Orv::SlotConnectionResponse(const ZbConnection*, QString, int, QString, int, QObject*, QVariant) {}
int Orv::SetInSession(bool) { return 1; }
HRESULT Orv::AddModerator(const QString&, const QString&, QObject*) { return E_FAIL; }
HRESULT Orv::RemoveModerator(const QString&, const QString&, QObject*) { return E_FAIL; }
HRESULT Orv::GetSessionGuid(const QString&, const QString&, QObject*) { return E_FAIL; }
int Orv::ToSessionResponse(EOrvRsp eResponse) { return eResponse == 0 ? 0 : 900; }

// A connection never exists here; the web-service client's meta-object only names the type of its
// pointer argument.
const QMetaObject ZbConnection::staticMetaObject = QObject::staticMetaObject;

// ---- Proxy registry: no list, so nothing is joined and no proxy is known
ZbProxyInfo::ZbProxyInfo() = default;
ZbProxyInfo::ZbProxyInfo(int type, const QString&, quint16, bool, const QString&, const QString&) : m_type(type) {}
ZbProxyInfo::~ZbProxyInfo() = default;
HRESULT ZbProxyInfo::GetSettings(int& type, QString& address, quint16& port, QString& user, QString& password) const
{
    type = m_type;
    address.clear();
    port = 0;
    user.clear();
    password.clear();
    return S_OK;
}
void ZbProxyInfo::SlotPromptHasNewCredentials(QString, QString) {}
// No proxy asks for a login in these checks: there is no prompter to ask.
ProxyCredentialPrompter::ProxyCredentialPrompter(QObject* parent) : QObject(parent) {}
ProxyCredentialPrompter::~ProxyCredentialPrompter() = default;
ProxyCredentialPrompter* ProxyCredentialPrompter::ProcessPrompter() { return nullptr; }
void ProxyCredentialPrompter::SlotPromptForCredentials(const QString&) {}
ZbProxyList::ZbProxyList() = default;
ZbProxyList::~ZbProxyList() = default;
HRESULT ZbProxyList::GetProxy(bool, ZbProxyInfo** out)
{
    *out = nullptr;
    return E_FAIL;
}
HRESULT ZbProxyList::ConnectProxyUpdated(QObject* receiver)
{
    return receiver ? E_FAIL : E_INVALIDARG;
}

// ---- Preferences, log, dialogs: empty store, nothing written, defaults answered
Pref* Pref::Find(const QString&) { return nullptr; }
QVariant Pref::GetValue(const QString&, bool) { return QVariant(); }
bool Pref::GetBool(const QString&, bool) { return false; }
QString Pref::GetText(const QString&, bool) { return QString(); }
int Pref::SetValue(const QString&, const QVariant&, bool, int, bool) { return 1; }
void LogMessage(const QString&, int) {}
void ShowErrorDialog(const QString&, QWidget*, bool) {}
bool AskYesNo(const QString&, EnterAnswers, QWidget*, bool) { return false; }
QWidget* MainWindowWidget() { return nullptr; }

// ---- The sharing library's factory: the check always hands in its own fake
HRESULT CreateTelarix(QWidget*, ITelarix** out)
{
    if (out)
        *out = nullptr;
    return E_FAIL;
}
HRESULT ReleaseTelarix(ITelarix** pp)
{
    if (!pp || !*pp)
        return E_FAIL;
    (*pp)->Release();
    *pp = nullptr;
    return S_OK;
}
