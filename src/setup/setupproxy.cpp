// The proxy fields of the Network tab: the proxy type, the trial hand-over to the proxy
// registry, the restoration of the fields on Cancel and the prompt for proxy credentials.

#include "setup/setup.h"
#include "setup/setupinternal.h"

#include "foundation/utils.h"
#include "net/zbproxy.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <utility>

void Setup::on_cmbProxyType_currentIndexChanged(int iValue)
{
    const bool manual = iValue == ZbProxyList::ModeManual;
    for (QWidget* field : {static_cast<QWidget*>(ui.editProxyHttpAddress), static_cast<QWidget*>(ui.editProxyHttpPort),
                           static_cast<QWidget*>(ui.editProxyHttpsAddress),
                           static_cast<QWidget*>(ui.editProxyHttpsPort)})
        field->setEnabled(manual);
}

void Setup::ParseProxyAddress(QString& address, int& port)
{
    address.remove(QLatin1Char('/'));
    address.remove(QLatin1Char('\\'));
    if (address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        address.remove(0, 6);
    if (address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
        address.remove(0, 5);
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    bool ok = false;
    const int value = address.mid(colon + 1).toInt(&ok, 10);
    port = ok ? value : 0;
    address.truncate(colon);
}

namespace {

// A stored or typed number that is no TCP port means no port, never another port.
quint16 ProxyPort(int port)
{
    return port >= 1 && port <= 65535 ? quint16(port) : quint16(0);
}

} // namespace

void Setup::ApplyProxySettings()
{
    QString httpAddress = Pref::GetText(Key("pref_proxyHttpAddress"), false);
    int httpPort = Pref::GetInt(Key("pref_proxyHttpPort"), false);
    QString httpsAddress = Pref::GetText(Key("pref_proxyHttpsAddress"), false);
    int httpsPort = Pref::GetInt(Key("pref_proxyHttpsPort"), false);
    ParseProxyAddress(httpAddress, httpPort);
    ParseProxyAddress(httpsAddress, httpsPort);
    const int mode = Pref::GetInt(Key("pref_proxyConfig"), false);
    ZbProxyList::SetManualProxies(mode, httpAddress, ProxyPort(httpPort), httpsAddress, ProxyPort(httpsPort));
    Q_EMIT SignalNewProxy();
}

void Setup::RevertProxyWidgets()
{
    auto show = [](const char* key, const QVariant& value) { Pref::SetValue(Key(key), value, false, -1, false); };
    int mode = 0;
    if (SUCCEEDED(ZbProxyList::GetProxyMode(mode)))
        show("pref_proxyConfig", mode);
    ZbProxyInfo* entry = nullptr;
    if (SUCCEEDED(ZbProxyList::GetManualProxy(false, &entry)) && entry) {
        show("pref_proxyHttpAddress", entry->GetAddress());
        show("pref_proxyHttpPort", int(entry->GetPort()));
    }
    entry = nullptr;
    if (SUCCEEDED(ZbProxyList::GetManualProxy(true, &entry)) && entry) {
        show("pref_proxyHttpsAddress", entry->GetAddress());
        show("pref_proxyHttpsPort", int(entry->GetPort()));
    }
    Q_EMIT SignalNewProxy();
}

void Setup::SlotPromptForCredentials()
{
    // The prompter opens its one prompt from the event loop; until new credentials arrive the
    // failures of requests through the proxy are not reported.
    m_credentialPromptPending = true;
    SetBusyCursor(false);
}

void Setup::SlotHasNewCredentials()
{
    m_networkTestRunning = false;
    m_credentialPromptPending = false;
    m_heldTestEnd = false;
    m_heldValidationFailure = false;
    SlotTestNetwork();
}

void Setup::SlotCredentialPromptCancelled()
{
    m_credentialPromptPending = false;
    const bool held = std::exchange(m_heldTestEnd, false);
    // Taken first: the failed test told below validates again, which would drop it.
    const bool heldValidation = std::exchange(m_heldValidationFailure, false);
    // Without credentials nothing starts the test again: the end it met behind the prompt is
    // told now, unless another test has begun meanwhile and will tell its own.
    if (held && !m_networkTestRunning)
        FailNetworkTest(m_heldTestContext, m_heldTestError);
    if (heldValidation)
        TellAccountUnreachable(m_heldValidationServer, m_heldValidationRefusal);
}

void Setup::SlotPromptForProxyInfo()
{
    ui.setupTabWidget->setCurrentWidget(ui.tabNetwork);
    ShowDialog(nullptr);
}
