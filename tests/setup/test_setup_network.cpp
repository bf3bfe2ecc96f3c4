// The network test, the account requests and the apply gates against real peers: the fake web
// service (tests/fixtures/fakeservice.py) for nearest servers and sign-ins, a socat echo server
// as the test server, and tinyproxy demanding Basic credentials as the configured proxy.

#include "support/freeport.h"
#include "setup_testsupport.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/secretstore.h"
#include "foundation/utils.h"
#include "net/proxycredentials.h"
#include "net/proxylogindialog.h"
#include "net/test_netsupport.h"
#include "net/zbconnection.h"
#include "net/zbproxy.h"
#include "net/zbsocket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <optional>

using namespace setuptest;
using nettest::LoginFiller;
using telarix::test::LogCapture;
using telarix::test::PythonFixture;

using telarix::test::FreeListenPort;

namespace {

constexpr int kWaitMs = 60000;

// socat echoing every connection back on a loopback port: the test server the probe reaches.
class EchoServer
{
public:
    EchoServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            return;
        for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
            m_port = FreeListenPort();
            m_process.start(QStringLiteral("socat"),
                            {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(m_port),
                             QStringLiteral("EXEC:cat")});
            if (!m_process.waitForStarted(30000))
                continue;
            m_started = QTest::qWaitFor(
                [&] {
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, m_port);
                    return socket.waitForConnected(500);
                },
                kWaitMs);
        }
    }
    ~EchoServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    bool started() const { return m_started; }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};

// The fake web service answering commands from a script; the dialog and the API client point
// at it, the probe at `testPort`.
class ServiceSetup
{
public:
    // `host` names the web service (the proxy is bypassed for a host equal to its own).
    explicit ServiceSetup(const QJsonObject& commands, quint16 testPort,
                          const QString& host = QStringLiteral("127.0.0.1"))
    {
        QJsonObject script = commands;
        const QString path = m_dir.filePath(QStringLiteral("commands.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(script).toJson());
        file.close();
        QDir(m_dir.path()).mkpath(QStringLiteral("log"));
        m_service = std::make_unique<PythonFixture>(
            QStringLiteral("fakeservice.py"),
            QStringList{QStringLiteral("--log-dir"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("--commands"),
                        path, QStringLiteral("--replies"), telarix::test::fixturePath(QStringLiteral("api"))});
        m_started = m_service->start(kWaitMs);
        if (!m_started)
            return;
        ZbProxyList::Reset();
        m_list = std::make_unique<ZbProxyList>();
        ZbConnection::SetInactivityTimeout(kWaitMs);
        ZbSocket::SetConnectTimeout(kWaitMs);
        ZbConnection::SetApplicationRunning(true);
        SettingsSetValue(QStringLiteral("custom_webserver_url"), QStringLiteral("http://%1:%2").arg(host).arg(m_service->port()));
        SettingsSetValue(QStringLiteral("pref_proxyConfig"), 0);
        // The test server is this machine from the start: a probe made before the service has
        // named it (its request refused by a proxy) looks up no name of the service.
        SettingsSetValue(QStringLiteral("custom_testserver_dns"), QStringLiteral("127.0.0.1"));
        m_orv = std::make_unique<Orv>();
        m_orv->SetTestLinkPort(testPort);
        setup = MakeSetup();
        StoreStartValues();
    }
    ~ServiceSetup()
    {
        setup.reset();
        m_orv.reset();
        ZbConnection::DeleteReleasedConnections();
        m_list.reset();
        ZbProxyList::Reset();
    }
    bool started() const { return m_started; }
    quint16 port() const { return m_service->port(); }
    Orv& orv() { return *m_orv; }
    int count(const QString& word) const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/counts.json")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(word).toInt();
    }

    // How many connections came to the service from `address` (a proxy's own, for those that
    // came through it).
    int connectionsFrom(const QString& address) const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/peers.json")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(address).toInt();
    }

    // The logged command queries, one a line.
    QString queries() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/queries.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<Setup> setup;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PythonFixture> m_service;
    std::unique_ptr<ZbProxyList> m_list;
    std::unique_ptr<Orv> m_orv;
    bool m_started = false;
};

QJsonObject Body(const QString& body)
{
    return QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), body}};
}

// A nearest-servers reply naming the test server on the loopback address.
QString NearestReply(const QString& servers)
{
    return QStringLiteral("<zorbeth><ipdns>127.0.0.1</ipdns><ip>127.0.0.1</ip><port>443</port><natip>192.0.2.7</natip>"
                          "<servers>%1</servers></zorbeth>")
        .arg(servers);
}

QString Server(int id, const QString& name, const QString& shown)
{
    return QStringLiteral("<server><OS_ID>%1</OS_ID><OS_NAME>%2</OS_NAME><OS_NAMESHOW>%3</OS_NAMESHOW></server>")
        .arg(id)
        .arg(name, shown);
}

QJsonArray Repeat(const QJsonObject& entry, int times)
{
    QJsonArray out;
    for (int i = 0; i < times; ++i)
        out.append(entry);
    return out;
}

bool Logged(LogCapture& log, const QString& part)
{
    for (const QString& line : log.Messages()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

TEST(SetupProxyAddress, TypedAddressesBecomeHostAndPort)
{
    struct Row
    {
        const char* typed;
        int portField;
        const char* host;
        int port;
    };
    const Row rows[] = {
        {"http://proxy.example:3128/", 8080, "proxy.example", 3128},
        {"HTTPS:\\\\proxy.example\\", 443, "proxy.example", 443},
        {"HTTP:\\\\127.0.0.1:8888\\", 0, "127.0.0.1", 8888},
        {"proxy.example:abc", 80, "proxy.example", 0},
        {"plain.example", 81, "plain.example", 81},
    };
    for (const Row& row : rows) {
        QString address = QString::fromLatin1(row.typed);
        int port = row.portField;
        Setup::ParseProxyAddress(address, port);
        EXPECT_EQ(address, QString::fromLatin1(row.host)) << row.typed;
        EXPECT_EQ(port, row.port) << row.typed;
    }
}

TEST(SetupProxyAddress, TypeTwoEnablesTheFieldsAndCancelShowsTheRegistrysValues)
{
    SetupEnvironment env;
    ZbProxyList::Reset();
    ZbProxyList list;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    ui.cmbProxyType->setCurrentIndex(2);
    EXPECT_TRUE(ui.editProxyHttpAddress->isEnabled());
    QTest::keyClicks(ui.editProxyHttpAddress, QStringLiteral("kept.example"));
    ui.cmbProxyType->setCurrentIndex(1);
    EXPECT_FALSE(ui.editProxyHttpsPort->isEnabled());
    EXPECT_EQ(ui.editProxyHttpAddress->text(), QStringLiteral("kept.example"));

    // A trial that no test accepted: Cancel shows what the registry uses, stores nothing and
    // tells the connections.
    ui.cmbProxyType->setCurrentIndex(2);
    ui.editProxyHttpAddress->setText(QStringLiteral("http://trial.example:3128"));
    setup->ApplyProxySettings();
    QSignalSpy announced(setup.get(), &Setup::SignalNewProxy);
    const QByteArray stored = env.FileBytes();
    setup->reject();
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(ui.cmbProxyType->currentIndex(), 2);
    EXPECT_EQ(ui.editProxyHttpAddress->text(), QStringLiteral("trial.example"));
    EXPECT_EQ(ui.editProxyHttpPort->text(), QStringLiteral("3128"));
    EXPECT_EQ(env.FileBytes(), stored);
    ZbProxyList::Reset();
}

// What Ok and Apply do with each kind of edit: the question asked (and its answer), whether
// anything is stored, whether a request goes out, whether SignalSetupChanged is emitted and
// whether Ok closes the dialog.
TEST(SetupApplyGate, QuestionsDecideWhatIsStoredAndSent)
{
    const QString validateQ = QStringLiteral("You must validate your account first.  Validate now?");
    const QString testQ = QStringLiteral("You must test your network settings first.  Test now?");
    struct Row
    {
        const char* name;
        std::function<void(Ui::SetupClass&)> edit;
        QMessageBox::StandardButton answer;
        QString question;   // empty: none asked
        const char* key;    // what the edit would store
        QString value;      // its stored value when the edit went through
        bool stored;
        const char* sent;   // "validate", "test" or ""
        bool changed;       // SignalSetupChanged
    };
    const Row rows[] = {
        {"first name", [](Ui::SetupClass& ui) { QTest::keyClicks(ui.editFirstname, QStringLiteral("Ada")); },
         QMessageBox::No, QString(), "pref_acctFirstname", QStringLiteral("Ada"), true, "", true},
        {"password, no", [](Ui::SetupClass& ui) { QTest::keyClicks(ui.editPassword, QStringLiteral("pw")); },
         QMessageBox::No, validateQ, "pref_acctPassword", QStringLiteral("pw"), false, "", false},
        {"user and password, yes",
         [](Ui::SetupClass& ui) {
             QTest::keyClicks(ui.editUserName, QStringLiteral("ada@example.org"));
             QTest::keyClicks(ui.editPassword, QStringLiteral("pw"));
         },
         QMessageBox::Yes, validateQ, "pref_acctPassword", QStringLiteral("pw"), false, "validate", false},
        {"proxy port, no", [](Ui::SetupClass& ui) { ui.editProxyHttpPort->setText(QStringLiteral("3128")); },
         QMessageBox::No, testQ, "pref_proxyHttpPort", QStringLiteral("3128"), false, "", false},
        {"proxy port, yes", [](Ui::SetupClass& ui) { ui.editProxyHttpPort->setText(QStringLiteral("3128")); },
         QMessageBox::Yes, testQ, "pref_proxyHttpPort", QStringLiteral("3128"), false, "test", false},
        {"password and proxy",
         [](Ui::SetupClass& ui) {
             QTest::keyClicks(ui.editPassword, QStringLiteral("pw"));
             ui.editProxyHttpPort->setText(QStringLiteral("3128"));
         },
         QMessageBox::No, validateQ, "pref_proxyHttpPort", QStringLiteral("3128"), false, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetupEnvironment env;
        // A web service that never answers: requests go out and stay under way.
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        ZbProxyList::Reset();
        ZbProxyList list;
        ZbConnection::SetApplicationRunning(true);
        SettingsSetValue(QStringLiteral("custom_webserver_url"), QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        Orv orv;
        auto setup = MakeSetup();
        StoreStartValues();
        Ui::SetupClass& ui = setup->Form();
        setup->ShowDialog(nullptr);
        LogCapture log;
        QSignalSpy changed(setup.get(), &Setup::SignalSetupChanged);
        row.edit(ui);
        if (!row.question.isEmpty())
            PushDialogTestAnswer(row.answer);
        QTest::mouseClick(ui.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);

        const bool asked = Logged(log, QStringLiteral("Gui: Test Dialog: ") + row.question);
        EXPECT_EQ(asked, !row.question.isEmpty());
        if (row.question == validateQ)
            EXPECT_FALSE(Logged(log, testQ));
        const QString key = QString::fromLatin1(row.key);
        const QString stored = Pref::Find(key) && Pref::Find(key)->IsScrambled() ? SettingsGetScrambledText(key, QString())
                                                                                 : SettingsGetText(key, QString(), false);
        EXPECT_EQ(stored == row.value, row.stored) << stored.toStdString();
        const std::string sent = row.sent;
        EXPECT_EQ(!ui.btnValidateAccount->isEnabled() && sent == "validate", sent == "validate");
        EXPECT_EQ(setup->IsNetworkTestRunning(), sent == "test");
        EXPECT_EQ(changed.count(), row.changed ? 1 : 0);
        EXPECT_EQ(setup->isVisible(), !row.changed);
        setup.reset();
        ZbConnection::CloseAllConnections();
        ZbConnection::DeleteReleasedConnections();
        ZbProxyList::Reset();
    }
}

TEST(SetupNetworkTest, NearestServersPutTheTestServerLastAndTheProbeReportsSuccess)
{
    SetupEnvironment env;
    EchoServer echo;
    if (!echo.started())
        GTEST_SKIP() << "socat is not available";
    const QString servers = Server(3, QStringLiteral("east"), QStringLiteral("East Coast"))
        + Server(9, QStringLiteral("TEST"), QStringLiteral("Testing")) + Server(5, QStringLiteral("west"), QStringLiteral("West Coast"));
    ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(servers)), 3)}},
                         echo.port());
    ASSERT_TRUE(service.started());
    SettingsSetValue(QStringLiteral("pref_location"), QStringLiteral("west"));
    Pref::Find(QStringLiteral("pref_location"))->Load();
    ::Setup& setup = *service.setup;
    LogCapture log;

    EXPECT_TRUE(SUCCEEDED(setup.TestNetwork(QStringLiteral("test"), true)));
    // A second test while one runs is refused.
    EXPECT_EQ(setup.TestNetwork(QStringLiteral("test"), true), E_FAIL);
    EXPECT_FALSE(setup.Form().btnTestNetwork->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
    EXPECT_TRUE(setup.LastNetworkTestPassed());
    EXPECT_TRUE(setup.Form().btnTestNetwork->isEnabled());
    EXPECT_EQ(ComboTexts(setup.Form().cmbDataServer),
              (QStringList{"Automatic", "East Coast", "West Coast", "Testing"}));
    // The stored location is chosen again and the client uses it.
    EXPECT_EQ(setup.Form().cmbDataServer->currentIndex(), 2);
    EXPECT_EQ(service.orv().GetDataServer().id, 5);
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Your connection was successful")), kWaitMs);
}

// The test passes only when the web service answers: a web service whose certificate is refused
// fails it with the reason, though the test server beside it would echo.
TEST(SetupNetworkTest, ARefusedWebServiceCertificateFailsTheTestWithItsReason)
{
    SetupEnvironment env;
    EchoServer echo;
    if (!echo.started())
        GTEST_SKIP() << "socat is not available";
    // The test server of an earlier start: reachable whatever the web service answers.
    OrvSetup::SetTestServerDns(QStringLiteral("127.0.0.1"));
    OrvSetup::SetTestServerIp(QStringLiteral("127.0.0.1"));
    ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 2)}},
                         echo.port());
    ASSERT_TRUE(service.started());
    nettest::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    const nettest::FakeService::Options rogueOptions = nettest::UntrustedOptions(certificates);
    nettest::FakeService rogue(rogueOptions);
    ASSERT_TRUE(rogue.started()) << rogue.error().toStdString();
    struct Case {
        const char* name;
        QString address;
        bool passes;
        QString shown;
    };
    const Case cases[] = {
        {"the service answers", SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false), true,
         QStringLiteral("Gui: Info Dialog: Your connection was successful")},
        {"refused certificate", QStringLiteral("https://localhost:%1").arg(rogue.port()), false,
         QStringLiteral("Gui: Error Dialog: Could Not Connect to the Web Server\n'https://localhost:%1'\n\n"
                        "The certificate of localhost was refused: it is not trusted.")
             .arg(rogue.port())},
    };
    ::Setup& setup = *service.setup;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        service.orv().SetWebServerUrl(NormalizeUrl(c.address));
        ASSERT_TRUE(SUCCEEDED(setup.TestNetwork(QStringLiteral("test"), true)));
        QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
        EXPECT_EQ(setup.LastNetworkTestPassed(), c.passes);
        QTRY_VERIFY_WITH_TIMEOUT(Logged(log, c.shown), kWaitMs);
        EXPECT_EQ(Logged(log, QStringLiteral("Your connection was successful")), c.passes);
        EXPECT_TRUE(setup.Form().btnTestNetwork->isEnabled());
    }
}

TEST(SetupNetworkTest, AStartupFailureRetriesThroughProxyDiscoveryAndStoresItOnlyWhenThatPasses)
{
    SetupEnvironment env;
    EchoServer echo;
    if (!echo.started())
        GTEST_SKIP() << "socat is not available";
    ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 4)}},
                         echo.port());
    ASSERT_TRUE(service.started());
    ::Setup& setup = *service.setup;
    LogCapture log;

    // The start-up probe failed (the machine was offline): the retry is a trial of discovery.
    bool retry = false;
    setup.SlotOrvTestNetwork(false, QStringLiteral("offline"), QStringLiteral("startup"), retry);
    EXPECT_TRUE(retry);
    EXPECT_FALSE(Logged(log, QStringLiteral("offline")));
    EXPECT_EQ(setup.Form().cmbProxyType->currentIndex(), 1);
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("pref_proxyConfig"), QVariant(), false).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
    EXPECT_TRUE(setup.LastNetworkTestPassed());
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_proxyConfig"), 0, false), 1);
    EXPECT_EQ(service.count(QStringLiteral("getNearestServer")), 1);
}

TEST(SetupNetworkTest, AFailedRetryKeepsTheUsersProxySettingAndIsReported)
{
    SetupEnvironment env;
    const quint16 closed = FreeListenPort();
    ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 4)}},
                         closed);
    ASSERT_TRUE(service.started());
    ::Setup& setup = *service.setup;
    LogCapture log;

    EXPECT_TRUE(SUCCEEDED(setup.TestNetworkAtStartup()));
    // Start-up fails quietly, the retry in "gui" fails loudly and then validates quietly.
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Gui: Error Dialog: Failed Initial Connectivity Test")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
    EXPECT_EQ(service.count(QStringLiteral("getNearestServer")), 2);
    EXPECT_FALSE(setup.LastNetworkTestPassed());
    EXPECT_EQ(setup.Form().cmbProxyType->currentIndex(), 0);
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("pref_proxyConfig"), QVariant(), false).isValid());
    EXPECT_FALSE(Pref::IsGroupModified(Pref::GroupProxy));
    int mode = -1;
    ZbProxyList::GetProxyMode(mode);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(setup.Form().btnTestNetwork->isEnabled());
}

// A program told to use a proxy never connects around it. A start-up test that fails through the
// proxy the user set is that proxy's failure: the user is told so, with the proxy's own reason,
// and the test is not tried again through proxy discovery, which finds no proxy on this system
// and would go straight to the service. tinyproxy makes its own connections from 127.0.0.2, so
// any connection from 127.0.0.1 went around it.
TEST(SetupNetworkTest, AStartupFailureThroughTheUsersProxyIsToldAsItsAndNeverGoesAroundIt)
{
    EchoServer echo;
    if (!echo.started())
        GTEST_SKIP() << "socat is not available";
    const quint16 closed = FreeListenPort();
    PythonFixture tinyproxy(QStringLiteral("tinyproxy_wrapper.py"),
                            {QStringLiteral("--connect-port"), QString::number(closed), QStringLiteral("--bind"),
                             QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(tinyproxy.start(kWaitMs)) << tinyproxy.errorString().toStdString();
    struct Row
    {
        const char* name;
        quint16 proxyPort;
        QString reason;
    };
    const Row rows[] = {
        {"a proxy that cannot be reached", closed,
         QStringLiteral("The web proxy localhost:%1 could not be reached.").arg(closed)},
        {"a proxy that refuses the test's tunnel", tinyproxy.port(),
         QStringLiteral("The web proxy localhost:%1 refused the connection to 127.0.0.1:%2 (HTTP status 403).")
             .arg(tinyproxy.port())
             .arg(echo.port())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetupEnvironment env;
        ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 4)}},
                             echo.port());
        ASSERT_TRUE(service.started());
        ::Setup& setup = *service.setup;
        Ui::SetupClass& ui = setup.Form();
        LogCapture log;
        // Both proxies: the web requests' and the one for TLS and the test's own link.
        ui.cmbProxyType->setCurrentIndex(2);
        for (QLineEdit* address : {ui.editProxyHttpAddress, ui.editProxyHttpsAddress})
            address->setText(QStringLiteral("localhost"));
        for (QLineEdit* port : {ui.editProxyHttpPort, ui.editProxyHttpsPort})
            port->setText(QString::number(row.proxyPort));

        EXPECT_TRUE(SUCCEEDED(setup.TestNetworkAtStartup()));
        const QString told = QStringLiteral("Gui: Error Dialog: The network test through the web proxy localhost:%1 failed.")
                                 .arg(row.proxyPort);
        QTRY_VERIFY_WITH_TIMEOUT(Logged(log, told), kWaitMs);
        EXPECT_TRUE(Logged(log, row.reason)) << qPrintable(log.Messages().join('\n'));
        QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
        EXPECT_FALSE(setup.LastNetworkTestPassed());
        EXPECT_EQ(ui.cmbProxyType->currentIndex(), 2);
        int mode = -1;
        ZbProxyList::GetProxyMode(mode);
        EXPECT_EQ(mode, int(ZbProxyList::ModeManual));
        EXPECT_EQ(service.connectionsFrom(QStringLiteral("127.0.0.1")), 0);
        EXPECT_EQ(log.Messages().filter(QStringLiteral("Gui: Error Dialog: ")).size(), 1)
            << qPrintable(log.Messages().join('\n'));
    }
}

// The same through a SOCKS5 entry of the stored proxy list: the failure is told as that proxy's,
// naming it, whether the proxy itself or the test server behind it could not be reached.
TEST(SetupNetworkTest, AStartupFailureThroughASocks5EntryNamesTheProxy)
{
    EchoServer echo;
    if (!echo.started())
        GTEST_SKIP() << "socat is not available";
    PythonFixture socks(QStringLiteral("socks5_proxy.py"), {});
    ASSERT_TRUE(socks.start(kWaitMs)) << socks.errorString().toStdString();
    const quint16 closed = FreeListenPort();
    struct Row
    {
        const char* name;
        quint16 proxyPort;
        quint16 testPort;
    };
    const Row rows[] = {
        {"a proxy that cannot be reached", closed, echo.port()},
        {"a test server the proxy cannot reach", socks.port(), closed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetupEnvironment env;
        ServiceSetup service(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 4)}},
                             row.testPort);
        ASSERT_TRUE(service.started());
        SettingsSetValue(QStringLiteral("proxy_count"), 1);
        SettingsSetValue(QStringLiteral("proxyType0"), int(ZbProxyInfo::Socks5));
        // By name: a proxy at the test server's own address is not used for it.
        SettingsSetValue(QStringLiteral("proxyAddress0"), QStringLiteral("localhost"));
        SettingsSetValue(QStringLiteral("proxyPort0"), int(row.proxyPort));
        SettingsSetValue(QStringLiteral("proxyIsHttps0"), true);
        // As a start reads the list.
        ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
        ::Setup& setup = *service.setup;
        setup.Form().cmbProxyType->setCurrentIndex(1);
        LogCapture log;

        EXPECT_TRUE(SUCCEEDED(setup.TestNetworkAtStartup()));
        QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Gui: Error Dialog: ")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!setup.IsNetworkTestRunning(), kWaitMs);
        const QStringList told = log.Messages().filter(QStringLiteral("Gui: Error Dialog: "));
        ASSERT_EQ(told.size(), 1) << qPrintable(log.Messages().join('\n'));
        EXPECT_TRUE(told.at(0).startsWith(
            QStringLiteral("Gui: Error Dialog: The network test through the SOCKS5 proxy localhost:%1 failed.")
                .arg(row.proxyPort)))
            << qPrintable(told.at(0));
        EXPECT_FALSE(setup.LastNetworkTestPassed());
    }
}

TEST(SetupNetworkTest, ARequestThatCannotBeSentEndsTheTestAsFailed)
{
    SetupEnvironment env;
    auto setup = MakeSetup(); // no web-service client: nothing can be sent
    LogCapture log;
    EXPECT_EQ(setup->TestNetwork(QStringLiteral("test"), true), E_FAIL);
    EXPECT_FALSE(setup->IsNetworkTestRunning());
    EXPECT_TRUE(setup->Form().btnTestNetwork->isEnabled());
    EXPECT_TRUE(Logged(log, QStringLiteral("Gui: Error Dialog: Could Not Connect to the Web Server")));
    // The next test is not refused.
    EXPECT_EQ(setup->TestNetwork(QStringLiteral("test"), true), E_FAIL);
    EXPECT_EQ(log.Messages().filter(QStringLiteral("Gui: Error Dialog: Could Not Connect")).size(), 2);
}

TEST(SetupNetworkTest, NetworkReturnWhileEditingSavesNothing)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    StoreStartValues();
    setup->ShowDialog(nullptr);
    QTest::keyClicks(setup->Form().editUserName, QStringLiteral("ada@example.org"));
    QTest::keyClicks(setup->Form().editPassword, QStringLiteral("typed"));
    setup->Form().cmbLogLevel->setCurrentIndex(2);
    QSignalSpy changed(setup.get(), &Setup::SignalSetupChanged);
    setup->ScheduleNetworkInit(false, 10);
    QTest::qWait(100);
    // The test ran (and failed: there is no service), but none of the edits was stored.
    EXPECT_FALSE(setup->IsNetworkTestRunning());
    for (const char* key : {"pref_acctUsername", "pref_acctPassword", "pref_miscLogLevel"})
        EXPECT_FALSE(SettingsGetValue(QString::fromLatin1(key), QVariant(), false).isValid()) << key;
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(setup->Form().editPassword->text(), QStringLiteral("typed"));
    EXPECT_EQ(setup->Form().cmbLogLevel->currentIndex(), 2);

    // Hidden, nothing is pending: the settings are applied.
    setup->reject();
    setup->ScheduleNetworkInit(false, 10);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWaitMs);
}

TEST(SetupValidation, AnswersOfTheServiceReachTheForm)
{
    SetupEnvironment env;
    const QString fixed = QStringLiteral(
        "<zorbeth><authurl>http://elsewhere.example</authurl><username>ada@example.org</username><password>pw</password>"
        "<firstname>Ada</firstname><lastname>Lovelace</lastname><fixedAlias>Countess</fixedAlias><sal>1</sal>"
        "<company>Engines</company><skin>kn</skin></zorbeth>");
    ServiceSetup service(
        QJsonObject{{QStringLiteral("validateLogin"),
                     QJsonArray{Body(fixed), Body(QStringLiteral("<zorbeth><error>403 Forbidden</error></zorbeth>")),
                                Body(QStringLiteral("<zorbeth><error>not logged in</error></zorbeth>"))}}},
        FreeListenPort());
    ASSERT_TRUE(service.started());
    ::Setup& setup = *service.setup;
    Ui::SetupClass& ui = setup.Form();
    LogCapture log;
    ui.editUserName->setText(QStringLiteral("ada@example.org"));
    ui.editPassword->setText(QStringLiteral("pw"));

    setup.SlotValidateAccount();
    EXPECT_FALSE(ui.btnValidateAccount->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Your login information was validated")), kWaitMs);
    EXPECT_TRUE(ui.btnValidateAccount->isEnabled());
    EXPECT_TRUE(Setup::CurrentAccount().validated);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QString()), QStringLiteral("Countess"));
    EXPECT_FALSE(ui.editAlias->isEnabled());
    EXPECT_FALSE(ui.btnManageOnline->isHidden());
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctFirstname"), QString()), QStringLiteral("Ada"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()), QStringLiteral("ada@example.org"));
    // The reply named an address over plain HTTP that the client did not follow: it is not kept.
    EXPECT_TRUE(SettingsGetText(QStringLiteral("pref_acctServer"), QString(), false).isEmpty());
    EXPECT_EQ(service.count(QStringLiteral("validateLogin")), 1);
    EXPECT_FALSE(ui.txtAccountType->text().isEmpty());

    setup.SlotValidateAccount();
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Invalid User Name or Password")), kWaitMs);
    setup.ValidateAccount(QStringLiteral("startup"));
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Invalid Credentials.  Please enter your User Name and Password again.")),
                             kWaitMs);
    // A refusal writes nothing.
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QString()), QStringLiteral("Countess"));
}

// A sign-in that got no reply says why: a server that cannot be reached may be blocked on the
// way, but a refused certificate is told as one, with its reason, and not blamed on a firewall.
TEST(SetupValidation, ASignInWithoutReplySaysWhy)
{
    SetupEnvironment env;
    ServiceSetup service(QJsonObject{}, FreeListenPort());
    ASSERT_TRUE(service.started());
    nettest::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    const nettest::FakeService::Options rogueOptions = nettest::UntrustedOptions(certificates);
    nettest::FakeService rogue(rogueOptions);
    ASSERT_TRUE(rogue.started()) << rogue.error().toStdString();
    struct Case {
        const char* name;
        QString address;
        QString reason;
    };
    const Case cases[] = {
        {"nothing listens", QStringLiteral("http://127.0.0.1:%1").arg(FreeListenPort()),
         QStringLiteral("This might be blocked by your firewall or content filter.")},
        {"refused certificate", QStringLiteral("https://localhost:%1").arg(rogue.port()),
         QStringLiteral("The certificate of localhost was refused: it is not trusted.")},
    };
    ::Setup& setup = *service.setup;
    Ui::SetupClass& ui = setup.Form();
    ui.editUserName->setText(QStringLiteral("ada@example.org"));
    ui.editPassword->setText(QStringLiteral("pw"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        service.orv().SetWebServerUrl(NormalizeUrl(c.address));
        setup.SlotValidateAccount();
        QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Gui: Error Dialog: Could Not Connect to Server")), kWaitMs);
        const QStringList shown = log.Messages().filter(QStringLiteral("Gui: Error Dialog: Could Not Connect to Server"));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.front().endsWith(QStringLiteral("'\n\n") + c.reason)) << shown.front().toStdString();
        EXPECT_FALSE(Setup::CurrentAccount().validated);
        EXPECT_TRUE(ui.btnValidateAccount->isEnabled());
    }
}

// The account's address is kept as the client uses it: a reply naming the same service by its
// bare host (or with another scheme) must not become the address a later start file restores.
TEST(SetupValidation, TheAccountAddressKeptIsTheClientsOwn)
{
    SetupEnvironment env;
    const QString reply = QStringLiteral(
        "<zorbeth><authurl>127.0.0.1</authurl><username>ada@example.org</username><password>pw</password>"
        "<firstname>Ada</firstname><skin>kn</skin></zorbeth>");
    ServiceSetup service(QJsonObject{{QStringLiteral("validateLogin"), QJsonArray{Body(reply)}}}, FreeListenPort());
    ASSERT_TRUE(service.started());
    const QString client = SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false);
    ASSERT_TRUE(client.startsWith(QStringLiteral("http://127.0.0.1:")));
    LogCapture log;
    service.setup->Form().editUserName->setText(QStringLiteral("ada@example.org"));
    service.setup->Form().editPassword->setText(QStringLiteral("pw"));
    service.setup->SlotValidateAccount();
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Your login information was validated")), kWaitMs);
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_acctServer"), QString(), false), client);
}

namespace {

// A keyring that holds every operation until Release (a keyring that is loading, or asking for
// its own password), then answers from its entries.
class HeldKeyring : public SecretBackend
{
public:
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        Hold([this, id = service + QLatin1Char('/') + key, done] {
            const auto it = m_entries.constFind(id);
            done(it == m_entries.constEnd() ? SecretAnswer{SecretStatus::NotFound, QString(), QString()}
                                            : SecretAnswer{SecretStatus::Ok, *it, QString()});
        });
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        Hold([this, id = service + QLatin1Char('/') + key, value, done] {
            m_entries.insert(id, value);
            done(SecretAnswer{SecretStatus::Ok, QString(), QString()});
        });
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        Hold([this, id = service + QLatin1Char('/') + key, done] {
            done(SecretAnswer{m_entries.remove(id) > 0 ? SecretStatus::Ok : SecretStatus::NotFound, QString(), QString()});
        });
    }
    void Put(const QString& key, const QString& value) { m_entries.insert(QStringLiteral("Telarix/") + key, value); }
    QString Entry(const QString& key)
    {
        QMutexLocker locker(&m_lock);
        return m_entries.value(QStringLiteral("Telarix/") + key);
    }
    // Answers what is held, and from now on everything at once. Any thread.
    void Release()
    {
        std::vector<std::function<void()>> held;
        {
            QMutexLocker locker(&m_lock);
            m_released = true;
            held.swap(m_held);
        }
        for (auto& answer : held) {
            QMutexLocker locker(&m_lock);
            answer();
        }
    }

private:
    void Hold(std::function<void()> answer)
    {
        QMutexLocker locker(&m_lock);
        if (m_released)
            answer();
        else
            m_held.push_back(std::move(answer));
    }

    QMutex m_lock; // guards the members below; held while an answer runs
    QHash<QString, QString> m_entries;
    std::vector<std::function<void()>> m_held;
    bool m_released = false;
};

} // namespace

// A start whose keyring answers late (loading, or asking for its own password): the start-up
// sign-in waits for the stored password instead of clearing the account for want of one, nothing
// saved meanwhile touches the password, and the sign-in goes on once the keyring answers.
TEST(SetupValidation, AStartupSignInWaitsForAKeyringThatAnswersLate)
{
    SetupEnvironment env;
    // The keyring of the store's first opening has answered before another takes its place.
    ASSERT_TRUE(QTest::qWaitFor([] { return !SecretStoreReadsPending(); }, kWaitMs));
    auto keyring = std::make_shared<HeldKeyring>();
    keyring->Put(QStringLiteral("pref_acctPassword"), QStringLiteral("stored-pw"));
    SecretStoreSetBackend(keyring);
    struct Restore {
        std::shared_ptr<HeldKeyring> keyring;
        ~Restore()
        {
            keyring->Release();
            SettingsClose();
            SecretStoreSetBackend(nullptr);
        }
    } restore{keyring};
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("ada@example.org")), S_OK);
    // A start: the store asks the keyring for the password, which holds the question.
    SettingsClose();
    ASSERT_EQ(SettingsInit(), S_OK);
    ServiceSetup service(QJsonObject{}, FreeListenPort());
    ASSERT_TRUE(service.started());
    LogCapture log;

    EXPECT_EQ(service.setup->ValidateAccount(QStringLiteral("startup")), S_FALSE);
    EXPECT_TRUE(Logged(log, QStringLiteral("Setup: The account waits for its password from the keyring")));
    // Saved as at the start (every preference), the account stays as it was.
    StoreStartValues();
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()), QStringLiteral("ada@example.org"));
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("_keyringRemovals")));
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_acctPassword")));
    EXPECT_FALSE(Logged(log, QStringLiteral("Setup: Account cleared")));
    EXPECT_EQ(service.count(QStringLiteral("validateLogin")), 0);

    keyring->Release();
    QTRY_COMPARE_WITH_TIMEOUT(service.count(QStringLiteral("validateLogin")), 1, kWaitMs);
    EXPECT_EQ(service.setup->Form().editPassword->text(), QStringLiteral("stored-pw"));
    EXPECT_FALSE(Logged(log, QStringLiteral("Setup: Account cleared")));
    EXPECT_EQ(keyring->Entry(QStringLiteral("pref_acctPassword")), QStringLiteral("stored-pw"));
}

TEST(SetupValidation, EmptyPasswordClearsTheAccountInsteadOfAsking)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    ui.editUserName->setText(QStringLiteral("ada@example.org"));
    EXPECT_FALSE(ui.btnValidateAccount->isEnabled());
    ui.editPassword->setText(QStringLiteral("pw"));
    EXPECT_TRUE(ui.btnValidateAccount->isEnabled());
    ui.editPassword->clear();
    setup->SlotValidateAccount();
    EXPECT_FALSE(ui.btnValidateAccount->isEnabled());
    EXPECT_TRUE(ui.btnManageOnline->isHidden());
    EXPECT_TRUE(ui.txtAccountType->text().isEmpty());
    EXPECT_TRUE(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty());
}

// A real tinyproxy that asks for the user "pat" and the password "Proxy-Pw", in front of the fake
// web service, which is named by host name so that the proxy is not bypassed.
class SetupProxyThroughTinyproxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty())
            GTEST_SKIP() << "tinyproxy is not installed";
        if (!echo.started())
            GTEST_SKIP() << "socat is not available";
        // Credentials typed earlier in the process would be sent, and refused, without a prompt.
        ZbProxyInfo::ForgetRememberedCredentials();
        ASSERT_TRUE(proxy.start(kWaitMs)) << proxy.errorString().toStdString();
        service.emplace(QJsonObject{{QStringLiteral("getNearestServer"), Repeat(Body(NearestReply(QString())), 4)}},
                        echo.port(), QStringLiteral("localhost"));
        ASSERT_TRUE(service->started());
    }

    // The manual proxy typed in: the fixture's tinyproxy.
    void UseTheProxy(Ui::SetupClass& ui)
    {
        ui.cmbProxyType->setCurrentIndex(2);
        ui.editProxyHttpAddress->setText(QStringLiteral("127.0.0.1"));
        ui.editProxyHttpPort->setText(QString::number(proxy.port()));
    }

    SetupEnvironment env;
    EchoServer echo;
    PythonFixture proxy{QStringLiteral("tinyproxy_wrapper.py"),
                        {QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                         QStringLiteral("Proxy-Pw")}};
    std::optional<ServiceSetup> service;
};

TEST_F(SetupProxyThroughTinyproxy, TheTypedProxyAsksOnceForCredentialsThenTestsAgain)
{
    ::Setup& setup = *service->setup;
    Ui::SetupClass& ui = setup.Form();
    LogCapture log;

    ui.cmbProxyType->setCurrentIndex(2);
    ui.editProxyHttpAddress->clear();
    QTest::keyClicks(ui.editProxyHttpAddress, QStringLiteral("HTTP:\\\\127.0.0.1:%1\\").arg(proxy.port()));
    ui.editProxyHttpPort->setText(QStringLiteral("1"));
    QSignalSpy credentials(&setup, &Setup::SignalPromptHasNewCredentials);

    // Two requests through the proxy, both answered 407 before anybody typed anything.
    LoginFiller* filler = nullptr;
    QTimer::singleShot(0, &setup, [&] { ui.btnTestNetwork->click(); });
    QTimer::singleShot(0, &setup, [&] {
        service->orv().ValidateAccount(QStringLiteral("x@example.org"), QStringLiteral("pw"), nullptr, QStringLiteral("other"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(setup.IsCredentialPromptPending(), kWaitMs);
    ZbProxyInfo* http = nullptr;
    ASSERT_EQ(ZbProxyList::GetManualProxy(false, &http), S_OK);
    EXPECT_EQ(http->GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(http->GetPort(), proxy.port());
    filler = new LoginFiller(QStringLiteral("pat"), QStringLiteral("Proxy-Pw"));
    std::unique_ptr<LoginFiller> owner(filler);

    // The prompt's answer starts one new test in "test", which now passes through the proxy.
    QTRY_COMPARE_WITH_TIMEOUT(credentials.count(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Your connection was successful")), kWaitMs);
    EXPECT_EQ(filler->shown, 1);
    EXPECT_EQ(credentials.at(0).at(0).toString(), QStringLiteral("pat"));
    EXPECT_FALSE(setup.IsCredentialPromptPending());
    EXPECT_EQ(service->count(QStringLiteral("getNearestServer")), 1);
    // The accepted trial is stored with the proxy group.
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_proxyConfig"), 0, false), 2);
    // No failure was reported while the prompt was pending.
    EXPECT_FALSE(Logged(log, QStringLiteral("Gui: Error Dialog")));
}

// The proxy's login was stored, its password in a keyring that answers late: a 407 meanwhile
// waits for the keyring instead of asking the user, and the test goes on with the stored login.
TEST_F(SetupProxyThroughTinyproxy, TheStoredLoginOfALateKeyringIsTriedBeforeAsking)
{
    ::Setup& setup = *service->setup;
    Ui::SetupClass& ui = setup.Form();
    ASSERT_TRUE(QTest::qWaitFor([] { return !SecretStoreReadsPending(); }, kWaitMs));
    auto keyring = std::make_shared<HeldKeyring>();
    keyring->Put(QStringLiteral("mem_proxyPassword"), QStringLiteral("Proxy-Pw"));
    SecretStoreSetBackend(keyring);
    struct Restore {
        std::shared_ptr<HeldKeyring> keyring;
        ~Restore()
        {
            keyring->Release();
            SettingsClose();
            SecretStoreSetBackend(nullptr);
            ZbProxyInfo::ForgetRememberedCredentials();
        }
    } restore{keyring};
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("pat")), S_OK);
    // A start: the store asks the keyring for the password, which holds the question.
    SettingsClose();
    ASSERT_EQ(SettingsInit(), S_OK);
    ZbProxyInfo::ForgetRememberedCredentials();
    LogCapture log;
    UseTheProxy(ui);
    LoginFiller canceller{QString(), QString()};

    QTimer::singleShot(0, &setup, [&] { ui.btnTestNetwork->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(setup.IsCredentialPromptPending(), kWaitMs);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(canceller.shown, 0);
    EXPECT_FALSE(Logged(log, QStringLiteral("Gui: Error Dialog")));

    keyring->Release();
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Your connection was successful")), kWaitMs);
    EXPECT_EQ(canceller.shown, 0);
    EXPECT_EQ(service->count(QStringLiteral("getNearestServer")), 1);
    EXPECT_FALSE(Logged(log, QStringLiteral("Gui: Error Dialog")));
}

// Cancelling the prompt leaves nothing to start the test again: the failure it held back is told
// then, once, and later failures are told as usual.
TEST_F(SetupProxyThroughTinyproxy, ACancelledPromptReportsTheFailedTest)
{
    ::Setup& setup = *service->setup;
    Ui::SetupClass& ui = setup.Form();
    LogCapture log;
    UseTheProxy(ui);
    QSignalSpy credentials(&setup, &Setup::SignalPromptHasNewCredentials);
    const auto failures = [&] { return log.Messages().filter(QStringLiteral("Gui: Error Dialog")).size(); };

    QTimer::singleShot(0, &setup, [&] { ui.btnTestNetwork->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(setup.IsCredentialPromptPending(), kWaitMs);
    // Nothing is told while the prompt is open.
    EXPECT_EQ(failures(), 0);
    LoginFiller canceller{QString(), QString()};
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 1, kWaitMs);
    EXPECT_EQ(canceller.shown, 1);
    EXPECT_FALSE(setup.IsCredentialPromptPending());
    EXPECT_EQ(credentials.count(), 0);
    EXPECT_EQ(service->count(QStringLiteral("getNearestServer")), 0);
    EXPECT_FALSE(Logged(log, QStringLiteral("Your connection was successful")));

    // The next test through the same proxy meets the prompt again; cancelled, it fails once more.
    ui.btnTestNetwork->click();
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 2, kWaitMs);
    EXPECT_EQ(canceller.shown, 2);
    EXPECT_FALSE(setup.IsCredentialPromptPending());
}

// The user's validation that cannot reach the service while the proxy's prompt is open is held
// back like the test's end: cancelling the prompt tells both, each once.
TEST_F(SetupProxyThroughTinyproxy, ACancelledPromptReportsTheValidationItHeldBack)
{
    ::Setup& setup = *service->setup;
    Ui::SetupClass& ui = setup.Form();
    LogCapture log;
    UseTheProxy(ui);
    const auto told = [&](const char* text) { return log.Messages().filter(QLatin1String(text)).size(); };

    ui.editUserName->setText(QStringLiteral("ada@example.org"));
    ui.editPassword->setText(QStringLiteral("pw"));

    // The prompt runs its own loop: what happens while it is open is driven from a timer there.
    // A loopback address goes around the proxy: nothing listens there, so the validation fails
    // outright while the prompt is still open; once it has ended the prompt is cancelled.
    int toldWhileOpen = -1;
    QSet<const QWidget*> prompts;
    bool validating = false;
    QTimer driver;
    driver.callOnTimeout([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<ProxyLoginDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            prompts.insert(dialog);
            if (!validating) {
                validating = true;
                service->orv().SetWebServerUrl(NormalizeUrl(QStringLiteral("http://127.0.0.1:%1").arg(FreeListenPort())));
                setup.SlotValidateAccount();
            } else if (ui.btnValidateAccount->isEnabled()) {
                toldWhileOpen = told("Gui: Error Dialog");
                dialog->CancelButton()->click();
            }
        }
    });
    driver.start(20);
    QTimer::singleShot(0, &setup, [&] { ui.btnTestNetwork->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(told("Gui: Error Dialog: Could Not Connect to Server"), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(told("Gui: Error Dialog"), 2, kWaitMs);
    EXPECT_EQ(toldWhileOpen, 0);
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_FALSE(setup.IsCredentialPromptPending());
    EXPECT_FALSE(Setup::CurrentAccount().validated);
}

TEST(SetupValidation, AConfigurationCodeSignsInAsConfigWithEmptiedAccountKeys)
{
    SetupEnvironment env;
    SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("old@example.org"));
    ServiceSetup service(QJsonObject{{QStringLiteral("validateLogin"),
                                      QJsonArray{Body(QStringLiteral("<zorbeth><error>403 Forbidden</error></zorbeth>"))}}},
                         FreeListenPort());
    ASSERT_TRUE(service.started());
    ::Setup& setup = *service.setup;
    LogCapture log;
    setup.ApplyConfigCode(QStringLiteral("CODE-42"));
    EXPECT_TRUE(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(service.count(QStringLiteral("validateLogin")), 1, kWaitMs);
    EXPECT_TRUE(service.queries().contains(QStringLiteral("eMail=config"))) << service.queries().toStdString();
    EXPECT_FALSE(service.queries().contains(QStringLiteral("old%40example.org")));
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Invalid User Name or Password")), kWaitMs);
}
