// Joining through the web proxy the user set, with the real sharing library: the lookup and the
// data connection both go through it (tinyproxy, whose own connections to servers come from
// 127.0.0.2), with the credentials typed at its prompt whatever the last network test said; and
// a proxy that turns the lookup or the data connection away is named to the user with its
// reason, and asks again for credentials it refused.

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "net/test_netsupport.h"
#include "session/telarixclient.h"
#include "support/freeport.h"
#include "support/testsupport.h"
#include "test_session_fakes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

using nettest::LoginFiller;
using telarix::test::PythonFixture;

constexpr int kWaitMs = 90000;

// The service's answers to `count` lookups: the session on the data server at `port`, which only
// "custom_dataIp" leads to.
QJsonObject Lookups(int port, int count)
{
    QJsonArray replies;
    for (int i = 0; i < count; ++i)
        replies.append(QJsonObject{{QStringLiteral("status"), 200},
                                   {QStringLiteral("body"), sessiontest::LookupReply(QStringLiteral("data.invalid"), port)}});
    return QJsonObject{{QStringLiteral("getSessionGuidFromPin"), replies}};
}

// tinyproxy on a free port, its own connections made from 127.0.0.2.
QStringList TinyproxyArgs(const QStringList& more)
{
    return QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.2")} + more;
}

// The proxy the session library was handed, as the client reports it.
struct LibraryProxy
{
    quint16 port = 0;
    QString user;
};

LibraryProxy ProxyOfTheLibrary(TelarixClient& client)
{
    ZbProxyInfo* info = nullptr;
    if (FAILED(client.GetProxyInfo(&info)) || !info)
        return {};
    std::unique_ptr<ZbProxyInfo> owner(info);
    return {info->GetPort(), info->GetUser()};
}

// The web-service client for the service at `url` and the session client on it, with the real
// sharing library or the fake given, and what the session client reports.
struct Caller
{
    explicit Caller(const QUrl& url, sessiontest::FakeTelarix* fake = nullptr)
        : client(nullptr, &orv, nullptr, fake ? sessiontest::FactoryOf(fake) : TelarixClient::LibraryFactory())
    {
        orv.SetWebServerUrl(url);
        orv.SetLoginGuid(apitest::kLoginGuid);
    }
    bool Dial() { return client.SlotCallNow(QStringLiteral("123456789"), false) >= 0; }

    Orv orv;
    TelarixClient client;
    QSignalSpy failed{&client, &TelarixClient::SignalConnectionFailed};
    QSignalSpy connected{&client, &TelarixClient::SignalConnected};
};

class SessionJoinThroughProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prompter exists before the proxy entries, which take what it hands out.
        ProxyCredentialPrompter::SetProcessPrompter(&prompter);
        ZbProxyInfo::ForgetRememberedCredentials();
        SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    }
    void TearDown() override
    {
        ProxyCredentialPrompter::SetProcessPrompter(nullptr);
        ZbProxyInfo::ForgetRememberedCredentials();
    }
    // Credentials typed at an earlier prompt, as the settings keep them.
    static void Remember(const QString& user, const QString& password)
    {
        ZbProxyInfo::ForgetRememberedCredentials();
        SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), user);
        SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), password);
    }

    apitest::ApiEnvironment env;
    ProxyCredentialPrompter prompter;
};

// The user's proxy is on trial only (no network test passed). The first lookup meets the proxy's
// demand for credentials, which the user types at the prompt; from then on the lookup and both
// connections of the call go through the proxy with them, and nothing goes around it.
TEST_F(SessionJoinThroughProxy, TheLoginTypedAtThePromptCarriesTheLookupAndTheDataConnection)
{
    ZB::calltest::DataServer server({});
    ASSERT_TRUE(server.Start());
    PythonFixture proxy(QStringLiteral("tinyproxy_wrapper.py"),
                        TinyproxyArgs({QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                                       QStringLiteral("Proxy-Pw"), QStringLiteral("--connect-port"),
                                       QString::number(server.Port())}));
    ASSERT_TRUE(proxy.start(kWaitMs)) << proxy.errorString().toStdString();
    apitest::FakeApi api(Lookups(server.Port(), 2));
    ASSERT_TRUE(api.started());
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), proxy.port(),
                                  QStringLiteral("localhost"), proxy.port());
    Caller caller(api.url());
    TelarixClient& client = caller.client;
    QSignalSpy& failed = caller.failed;
    ASSERT_NE(client.library(), nullptr);
    LoginFiller filler(QStringLiteral("pat"), QStringLiteral("Proxy-Pw"));

    ASSERT_TRUE(caller.Dial());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    const QString asked = QStringLiteral("The web proxy localhost:%1 asks for a user name and password.").arg(proxy.port());
    EXPECT_EQ(failed.at(0).at(1).toString().toStdString(), asked.toStdString());
    EXPECT_EQ(TelarixClient::FailureText(EKn4Result(failed.at(0).at(0).toInt()), asked), asked);
    QTRY_COMPARE_WITH_TIMEOUT(filler.shown, 1, kWaitMs);
    // The session library has the proxy and the login, though no test accepted the proxy.
    QTRY_COMPARE_WITH_TIMEOUT(ProxyOfTheLibrary(client).user, QStringLiteral("pat"), kWaitMs);
    EXPECT_EQ(ProxyOfTheLibrary(client).port, proxy.port());

    ASSERT_TRUE(caller.Dial());
    QTRY_COMPARE_WITH_TIMEOUT(caller.connected.size(), 1, kWaitMs);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(filler.shown, 1);
    // The control and the data connection both came from the proxy; the service saw only it.
    EXPECT_EQ(server.Command(QStringLiteral("PEERS")), QStringLiteral("OK 127.0.0.2 127.0.0.2"));
    const QJsonObject peers = QJsonDocument::fromJson(api.logFile(QStringLiteral("peers.json"))).object();
    EXPECT_GE(peers.value(QStringLiteral("127.0.0.2")).toInt(), 1);
    EXPECT_EQ(peers.value(QStringLiteral("127.0.0.1")).toInt(), 0);
    client.SlotHangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!client.connected(), kWaitMs);
}

// A proxy that turns the lookup away is no data-call time-out and no HTTP status of the
// service: the user reads which proxy, and why.
TEST_F(SessionJoinThroughProxy, AProxyThatTurnsTheLookupAwayIsNamedWithItsReason)
{
    const quint16 closed = telarix::test::FreeListenPort();
    // It tunnels to another port only.
    PythonFixture tinyproxy(QStringLiteral("tinyproxy_wrapper.py"),
                            TinyproxyArgs({QStringLiteral("--connect-port"),
                                           QString::number(telarix::test::FreeListenPort())}));
    ASSERT_TRUE(tinyproxy.start(kWaitMs)) << tinyproxy.errorString().toStdString();
    // A tunnelling proxy that answers 502 when the server cannot be reached, and one that closes
    // the connection at the request.
    apitest::FakeApi gateway;
    ASSERT_TRUE(gateway.started());
    apitest::FakeApi closing(QJsonObject(), QStringList(),
                             QJsonObject{{QStringLiteral("CONNECT"), QJsonArray{nettest::Close()}}});
    ASSERT_TRUE(closing.started());
    struct Row
    {
        const char* name;
        quint16 proxyPort;
        QString reason;
    };
    const QString service = QStringLiteral("127.0.0.1:%1").arg(closed);
    const Row rows[] = {
        {"forbidden", tinyproxy.port(),
         QStringLiteral("The web proxy localhost:%1 refused the connection to %2 (HTTP status 403).")
             .arg(tinyproxy.port())
             .arg(service)},
        {"bad gateway", gateway.port(),
         QStringLiteral("The web proxy localhost:%1 refused the connection to %2 (HTTP status 502).")
             .arg(gateway.port())
             .arg(service)},
        {"closed", closing.port(),
         QStringLiteral("The web proxy localhost:%1 closed the connection to %2 without an answer.")
             .arg(closing.port())
             .arg(service)},
        {"unreachable", closed, QStringLiteral("The web proxy localhost:%1 could not be reached.").arg(closed)},
    };
    sessiontest::FakeTelarix fake;
    // The service over TLS, so every request asks the proxy for a tunnel.
    Caller caller(NormalizeUrl(QStringLiteral("https://%1").arg(service)), &fake);
    QSignalSpy& failed = caller.failed;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QString(), 0, QStringLiteral("localhost"), row.proxyPort);
        const qsizetype before = failed.size();
        ASSERT_TRUE(caller.Dial());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), before + 1, kWaitMs);
        const EKn4Result result = EKn4Result(failed.at(before).at(0).toInt());
        const QString reason = failed.at(before).at(1).toString();
        EXPECT_EQ(reason.toStdString(), row.reason.toStdString());
        EXPECT_EQ(TelarixClient::FailureText(result, reason).toStdString(), row.reason.toStdString());
    }
    EXPECT_TRUE(fake.callsOf({QStringLiteral("Connect")}).isEmpty());
}

// A proxy that turns the data connection away is named with its reason, not told as a data-call
// error or time-out; one that refuses the credentials it was given (tinyproxy answers 401) opens
// the prompt again. The lookup goes straight to the service here: only the proxy for TLS and the
// data connections is set.
TEST_F(SessionJoinThroughProxy, AProxyThatTurnsTheDataConnectionAwayIsNamedWithItsReason)
{
    ZB::calltest::DataServer server({});
    ASSERT_TRUE(server.Start());
    const QString target = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    PythonFixture forbidding(QStringLiteral("tinyproxy_wrapper.py"),
                             TinyproxyArgs({QStringLiteral("--connect-port"), QString::number(telarix::test::FreeListenPort())}));
    ASSERT_TRUE(forbidding.start(kWaitMs)) << forbidding.errorString().toStdString();
    PythonFixture guarded(QStringLiteral("tinyproxy_wrapper.py"),
                          TinyproxyArgs({QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                                         QStringLiteral("Proxy-Pw"), QStringLiteral("--connect-port"),
                                         QString::number(server.Port())}));
    ASSERT_TRUE(guarded.start(kWaitMs)) << guarded.errorString().toStdString();
    apitest::FakeApi closing(QJsonObject(), QStringList(),
                             QJsonObject{{QStringLiteral("CONNECT"), QJsonArray{nettest::Close()}}});
    ASSERT_TRUE(closing.started());
    struct Row
    {
        const char* name;
        quint16 proxyPort;
        QString remembered; // the password typed before, for the user "pat"
        QString reason;
        bool prompts;
    };
    const Row rows[] = {
        {"forbidden", forbidding.port(), QString(),
         QStringLiteral("The web proxy localhost:%1 refused the connection to %2 (HTTP status 403).")
             .arg(forbidding.port())
             .arg(target),
         false},
        {"wrong password", guarded.port(), QStringLiteral("wrong"),
         QStringLiteral("The web proxy localhost:%1 did not accept the user name and password.").arg(guarded.port()),
         true},
        {"closed", closing.port(), QString(),
         QStringLiteral("The web proxy localhost:%1 closed the connection to %2 without an answer.")
             .arg(closing.port())
             .arg(target),
         false},
    };
    apitest::FakeApi api(Lookups(server.Port(), int(std::size(rows))));
    ASSERT_TRUE(api.started());
    Caller caller(api.url());
    TelarixClient& client = caller.client;
    QSignalSpy& failed = caller.failed;
    ASSERT_NE(client.library(), nullptr);
    QSignalSpy prompted(&prompter, &ProxyCredentialPrompter::SignalPromptRequested);
    LoginFiller canceller{QString(), QString()};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remember(row.remembered.isEmpty() ? QString() : QStringLiteral("pat"), row.remembered);
        ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QString(), 0, QStringLiteral("localhost"), row.proxyPort);
        QTRY_COMPARE_WITH_TIMEOUT(ProxyOfTheLibrary(client).port, row.proxyPort, kWaitMs);
        const qsizetype before = failed.size();
        const qsizetype promptsBefore = prompted.size();
        ASSERT_TRUE(caller.Dial());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), before + 1, kWaitMs);
        const EKn4Result result = EKn4Result(failed.at(before).at(0).toInt());
        const QString reason = failed.at(before).at(1).toString();
        EXPECT_EQ(reason.toStdString(), row.reason.toStdString());
        EXPECT_EQ(TelarixClient::FailureText(result, reason).toStdString(), row.reason.toStdString());
        if (row.prompts) {
            QTRY_COMPARE_WITH_TIMEOUT(prompted.size(), promptsBefore + 1, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!prompter.IsPrompting(), kWaitMs);
        }
        EXPECT_EQ(prompted.size(), promptsBefore + (row.prompts ? 1 : 0));
        QTRY_VERIFY_WITH_TIMEOUT(!client.dataConnecting(), kWaitMs);
    }
    EXPECT_EQ(caller.connected.size(), 0);
    // Nothing reached the data server but through a proxy.
    const QString peers = server.Command(QStringLiteral("PEERS"));
    EXPECT_FALSE(peers.contains(QStringLiteral("127.0.0.1"))) << peers.toStdString();
}

} // namespace
