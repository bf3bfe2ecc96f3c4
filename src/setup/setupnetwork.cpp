// The network test of the dialog: the request (nearest data servers, then the connectivity
// probe of the test server), the answers, the network initialisation the main window schedules,
// and the choice of data server that follows the list of nearest servers.

#include "setup/setup.h"
#include "setup/setupinternal.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "net/zbproxy.h"
#include "foundation/zblineedit.h"

#include <optional>

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kTest = QStringLiteral("test");

// "address:port" of the web proxy a test went through when the user set one by hand (the one
// for TLS and the test link first); empty otherwise.
QString ManualProxyName()
{
    int mode = ZbProxyList::ModeNone;
    if (FAILED(ZbProxyList::GetProxyMode(mode)) || mode != ZbProxyList::ModeManual)
        return QString();
    for (const bool https : {true, false}) {
        ZbProxyInfo* entry = nullptr;
        if (FAILED(ZbProxyList::GetManualProxy(https, &entry)) || !entry || entry->GetAddress().isEmpty())
            continue;
        const quint16 port = entry->GetPort() != 0 ? entry->GetPort() : quint16(https ? 443 : 80);
        return QStringLiteral("%1:%2").arg(entry->GetAddress(), QString::number(port));
    }
    return QString();
}

// The proxy the network test's link goes through, in any mode (a SOCKS5 entry of the stored list
// too), for the message of a failed test: "kind address:port"; empty when it goes directly.
QString TestLinkProxyName()
{
    ZbProxyInfo* entry = nullptr;
    if (FAILED(ZbProxyList::GetProxy(true, &entry)) || !entry || entry->GetAddress().isEmpty())
        return QString();
    const quint16 port = entry->GetPort() != 0 ? entry->GetPort() : quint16(443);
    return QStringLiteral("%1:%2").arg(entry->GetAddress(), QString::number(port));
}

bool TestLinkGoesThroughSocks()
{
    ZbProxyInfo* entry = nullptr;
    return SUCCEEDED(ZbProxyList::GetProxy(true, &entry)) && entry && entry->GetType() == ZbProxyInfo::Socks5;
}

} // namespace

HRESULT Setup::TestNetwork(const QString& context, bool interactive)
{
    if (m_networkTestRunning)
        return E_FAIL;
    m_networkTestRunning = true;
    m_networkTestProbing = false;
    if (interactive) {
        ui.btnTestNetwork->setEnabled(false);
        SetBusyCursor(true);
    }
    ApplyProxySettings();
    const QString location = Pref::GetText(Key("pref_location"), false);
    const HRESULT sent = m_orv ? m_orv->GetClosestServers(location, context) : E_FAIL;
    if (FAILED(sent)) {
        // No answer will ever end this test: end it now as a failed one, so the button, the
        // cursor and later tests are not held up.
        FailNetworkTest(context, tr("Could Not Connect to the Web Server"));
    }
    return sent;
}

HRESULT Setup::TestNetworkFromGui()
{
    return TestNetwork(kGui, true);
}

HRESULT Setup::TestNetworkAtStartup()
{
    return TestNetwork(kStartup, false);
}

void Setup::SlotTestNetwork()
{
    TestNetwork(kTest, true);
}

void Setup::RetryTestWithProxyList()
{
    // Proxy discovery is a trial: the choice is stored only when the retry through it passes
    // (the proxy group is saved with the successful answer), so a machine that was merely
    // offline at start keeps the user's own proxy setting.
    m_proxyDiscoveryTrial = true;
    Pref::SetValue(Key("pref_proxyConfig"), int(ZbProxyList::ModeRotate), false, -1, false);
    TestNetworkFromGui();
}

void Setup::FailNetworkTest(const QString& context, const QString& error)
{
    // The running test's own end.
    m_networkTestProbing = true;
    bool retry = false;
    SlotOrvTestNetwork(false, error, context, retry);
}

void Setup::SlotNetworkInit()
{
    const bool gui = m_networkInitGui;
    m_networkInitPending = false;
    m_networkInitGui = false;
    // Saving and applying here must not commit what the user is editing without the questions
    // of Ok and Apply: while the dialog is open (or a proxy trial is under way) only the test
    // runs, unless the web-service address itself moved.
    const bool editing = isVisible() || m_proxyDiscoveryTrial;
    if (gui || !editing) {
        Pref::SaveAll();
        ApplySettings();
    }
    if (gui)
        TestNetworkFromGui();
    else
        TestNetworkAtStartup();
}

void Setup::SlotOrvGetClosestServers(bool bSuccess, CServerList servers, QString strContext, QString strError,
                                     QString strRefusal)
{
    if (bSuccess) {
        m_serversLoaded = false;
        m_rowNames.clear();
        m_rowServers.clear();
        ui.cmbDataServer->clear();
        int row = 0;
        auto add = [&](const CServer& server) {
            m_rowNames.insert(row, server.name);
            m_rowServers.insert(row, server);
            ui.cmbDataServer->addItem(server.displayName);
            ++row;
        };
        add(m_automaticServer);
        std::optional<CServer> testServer;
        for (const CServer& server : servers) {
            if (server.name.compare(QLatin1String("test"), Qt::CaseInsensitive) == 0)
                testServer = server;
            else
                add(server);
        }
        if (testServer)
            add(*testServer);
        m_serversLoaded = true;
        if (Pref* location =
                Pref::SetCallbackFor(Key("pref_location"), new TCallback<Setup>(this, &Setup::ConvertLocation)))
            location->RefreshWidget();
    } else if (!strRefusal.isEmpty() || m_credentialPromptPending) {
        // The web service itself was refused, or the proxy asks for credentials before it lets
        // the request through: a probe of the test server passing beside it would tell the user
        // the connection works. The test ends with the refusal instead, as a failed probe would
        // end it; while the proxy's prompt is open that end is not reported, and the prompt's
        // answer starts the test again.
        FailNetworkTest(strContext, strError);
        return;
    } else if (!strError.isEmpty()) {
        LogMessage(QStringLiteral("Setup: Nearest servers not loaded: %1").arg(strError), LogMore);
    }
    m_networkTestProbing = true;
    const HRESULT probe = m_orv ? m_orv->TestNetwork(strContext, this) : E_FAIL;
    if (FAILED(probe) && m_networkTestRunning)
        FailNetworkTest(strContext, strError);
}

void Setup::on_cmbDataServer_currentIndexChanged(int iValue)
{
    if (!m_serversLoaded)
        return;
    const auto it = m_rowServers.constFind(iValue);
    if (it == m_rowServers.constEnd())
        return;
    Pref::SetValue(Key("pref_locationId"), it->id, false, -1, false);
    Pref::SetValue(Key("pref_location"), it->name, false, -1, false);
    Pref::SetValue(Key("pref_locationDesc"), it->displayName, false, -1, false);
    if (m_orv && m_orv->SetDataServer(*it) == S_OK)
        SendMyInfo();
}

void Setup::SlotOrvTestNetwork(bool bSuccess, QString strErrorMessage, QString strContext, bool& bRetry)
{
    bRetry = false;
    if (m_networkTestRunning && !m_networkTestProbing) {
        // The probe of a test that new proxy credentials replaced, ending while the new test
        // still waits for its list of servers: its failure is not the new test's, and telling the
        // user of it would put an error box beside a test that may well pass.
        LogMessage(QStringLiteral("Setup: The answer of an earlier network test is ignored"), LogMore);
        return;
    }
    m_networkTestRunning = false;
    m_networkTestProbing = false;
    bRetry = false;
    SetBusyCursor(false);
    bool retryThroughDiscovery = false;
    if (m_testLock.tryLock()) {
        m_lastNetworkTestPassed = bSuccess;
        const bool trial = m_proxyDiscoveryTrial;
        m_proxyDiscoveryTrial = false;
        if (bSuccess) {
            m_credentialPromptPending = false;
            m_heldTestEnd = false;
            Pref::SaveModified(Pref::GroupProxy);
            ZbProxyList::AcceptProxyChange(true);
            Q_EMIT SignalNewProxy();
            if (!CurrentAccount().validated)
                ValidateAccount(strContext);
            if (strContext == kTest)
                OpenNetworkBox(QStringLiteral("network-test"), QMessageBox::Information,
                               tr("Your connection was successful"), QuestionParent());
        } else {
            // The proxy the test went through, taken before a failed trial puts the user's own
            // setting back.
            const QString linkProxy = TestLinkProxyName();
            const bool linkSocks = TestLinkGoesThroughSocks();
            if (trial) {
                // The discovery trial failed: the user's own proxy setting stays.
                if (Pref* mode = Pref::Find(Key("pref_proxyConfig")))
                    mode->RefreshWidget();
                ZbProxyList::AcceptProxyChange(false);
            }
            // A program told to use a proxy never goes around it: a test that failed through the
            // user's own proxy is that proxy's failure, told as such, and never tried again
            // through discovery, which here finds no proxy and would connect directly.
            const QString proxy = ManualProxyName();
            if (m_credentialPromptPending) {
                m_heldTestEnd = true;
                m_heldTestContext = strContext;
                m_heldTestError = strErrorMessage;
            } else {
                if (strContext == kStartup && proxy.isEmpty()) {
                    bRetry = true;
                    retryThroughDiscovery = true;
                } else {
                    if (!strErrorMessage.isEmpty())
                        LogMessage(strErrorMessage, LogMinimum);
                    else
                        LogMessage(QStringLiteral("Failed Initial Connectivity Test"), LogMinimum);
                    QString text = strErrorMessage.isEmpty() ? tr("Failed Initial Connectivity Test") : strErrorMessage;
                    // The proxy the user set, or the entry of the stored list the test went
                    // through (it may be a SOCKS5 proxy).
                    const QString through = proxy.isEmpty() ? linkProxy : proxy;
                    if (!through.isEmpty() && proxy.isEmpty() && linkSocks)
                        text = tr("The network test through the SOCKS5 proxy %1 failed.").arg(through)
                            + QStringLiteral("\n\n") + text;
                    else if (!through.isEmpty())
                        text = tr("The network test through the web proxy %1 failed.").arg(through)
                            + QStringLiteral("\n\n") + text;
                    OpenNetworkBox(QStringLiteral("network-test"), QMessageBox::Critical, text, QuestionParent());
                    ValidateAccount(kTest);
                }
            }
        }
        m_testLock.unlock();
    }
    ui.btnTestNetwork->setEnabled(true);
    // After the lock is free, so the retry's own answer is handled like any other.
    if (retryThroughDiscovery)
        RetryTestWithProxyList();
}
