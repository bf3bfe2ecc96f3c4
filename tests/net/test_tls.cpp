// TLS requests: verified against a test CA named by custom_trustedCaFile, refused for a
// certificate nobody vouches for, and tunnelled through a proxy with CONNECT so that nothing but
// the CONNECT request is readable on the way.

#include "test_netsupport.h"

#include "foundation/logcapture.h"

using namespace nettest;

namespace {

const QString kTrustedCaFileKey = QStringLiteral("custom_trustedCaFile");
const QByteArray kReply = "HTTP/1.0 200 OK\r\nContent-Length: 27\r\n\r\n<zorbeth>secure</zorbeth>\r\n";

FakeService::Options TlsService(const TestCertificates& certificates, const QString& name)
{
    FakeService::Options options;
    options.routes = QJsonObject{{"/Control", Steps({Send(QString::fromLatin1(kReply))})}};
    options.tlsCert = certificates.path(name + QStringLiteral(".pem"));
    options.tlsKey = certificates.path(name + QStringLiteral(".key"));
    return options;
}

TEST(HttpTls, TrustedThroughTheCaSettingAndRefusedOtherwise)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    FakeService trusted(TlsService(certificates, QStringLiteral("server")));
    FakeService rogue(TlsService(certificates, QStringLiteral("rogue")));
    ASSERT_TRUE(trusted.started()) << trusted.error().toStdString();
    ASSERT_TRUE(rogue.started()) << rogue.error().toStdString();

    // Without the setting the test CA is nobody's: the handshake fails and no request is sent.
    EXPECT_EQ(-1, Get(QStringLiteral("localhost"), trusted.port(), QStringLiteral("/Control"), true).returnCode);

    SettingsSetValue(kTrustedCaFileKey, certificates.path(QStringLiteral("ca.pem")));
    const Reply reply = Get(QStringLiteral("localhost"), trusted.port(), QStringLiteral("/Control"), true,
                            QStringLiteral("a@b.c"), QStringLiteral("pw"));
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_EQ(QStringLiteral("<zorbeth>secure</zorbeth>\r\n"), reply.response);
    EXPECT_EQ(QStringLiteral("https://localhost:%1/Control").arg(trusted.port()), reply.socketInfo);
    EXPECT_TRUE(trusted.requestHead(1).startsWith("GET /Control HTTP/1.0\r\n"));

    EXPECT_EQ(-1, Get(QStringLiteral("localhost"), rogue.port(), QStringLiteral("/Control"), true).returnCode);
    EXPECT_EQ(0, rogue.requestCount());
}

// A certificate the CA of the settings does not vouch for fails the request like any failed
// connection, and the connection tells why, logged at the lowest level so every log holds it.
TEST(HttpTls, ARefusedCertificateIsToldWithItsReason)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    SettingsSetValue(kTrustedCaFileKey, certificates.path(QStringLiteral("ca.pem")));
    struct Case
    {
        const char* certificate;
        const char* reason; // "" when the certificate is accepted
    };
    const Case cases[] = {
        {"server", ""},
        {"rogue", "it is not trusted"},
        {"expired", "it has expired"},
        {"elsewhere", "it was made out for another host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certificate);
        FakeService service(TlsService(certificates, QString::fromLatin1(c.certificate)));
        ASSERT_TRUE(service.started()) << service.error().toStdString();
        telarix::test::LogCapture log(LogMinimum);
        const Reply reply = Get(QStringLiteral("localhost"), service.port(), QStringLiteral("/Control"), true);
        if (!*c.reason) {
            EXPECT_EQ(200, reply.returnCode);
            EXPECT_EQ(QString(), reply.certificateRefusal);
            continue;
        }
        const QString told = QStringLiteral("The certificate of localhost was refused: %1.").arg(QLatin1String(c.reason));
        EXPECT_EQ(-1, reply.returnCode);
        EXPECT_EQ(told, reply.certificateRefusal);
        EXPECT_EQ(0, service.requestCount());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !log.Messages().filter(told).isEmpty(); }, kWaitMs))
            << log.Messages().join(QLatin1Char('\n')).toStdString();
    }
}

// The cipher lines the log received, in order.
QStringList CipherLines(telarix::test::LogCapture& log)
{
    return log.Messages().filter(QRegularExpression(QStringLiteral("^TCP: Connection Encrypted")));
}

TEST(HttpTls, TheNegotiatedCipherIsLoggedAtLevelOneWhenItChanges)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    FakeService::Options aesOptions = TlsService(certificates, QStringLiteral("server"));
    aesOptions.tlsCiphers = QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256");
    FakeService::Options chachaOptions = TlsService(certificates, QStringLiteral("server"));
    chachaOptions.tlsCiphers = QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305");
    FakeService aes(aesOptions);
    FakeService chacha(chachaOptions);
    ASSERT_TRUE(aes.started()) << aes.error().toStdString();
    ASSERT_TRUE(chacha.started()) << chacha.error().toStdString();
    SettingsSetValue(kTrustedCaFileKey, certificates.path(QStringLiteral("ca.pem")));
    const QString host = QStringLiteral("localhost");
    const QString path = QStringLiteral("/Control");

    const QString aesLine = QStringLiteral("TCP: Connection Encrypted: ECDHE-ECDSA-AES128-GCM-SHA256 'TLSv1.2' "
                                           "key-exchange:ECDH authentication:ECDSA encryption:AESGCM(128)");
    const QString chachaLine = QStringLiteral("TCP: Connection Encrypted: ECDHE-ECDSA-CHACHA20-POLY1305 'TLSv1.2' "
                                              "key-exchange:ECDH authentication:ECDSA encryption:CHACHA20/POLY1305(256)");
    {
        // A log kept at level 0 does not show the line, yet the cipher counts as the last one.
        telarix::test::LogCapture quiet(LogMinimum);
        ASSERT_EQ(200, Get(host, chacha.port(), path, true).returnCode);
        EXPECT_EQ(QStringList(), CipherLines(quiet));
    }
    EXPECT_EQ((QJsonArray{QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"), QStringLiteral("TLSv1.2")}),
              chacha.requestSummary(1).value(QStringLiteral("tls")).toArray());

    telarix::test::LogCapture log(LogMore);
    ASSERT_EQ(200, Get(host, aes.port(), path, true).returnCode);
    EXPECT_EQ((QJsonArray{QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"), QStringLiteral("TLSv1.2")}),
              aes.requestSummary(1).value(QStringLiteral("tls")).toArray());
    EXPECT_EQ(QStringList{aesLine}, CipherLines(log));

    // The same cipher again, from a second connection: nothing new.
    ASSERT_EQ(200, Get(host, aes.port(), path, true).returnCode);
    EXPECT_EQ(QStringList{aesLine}, CipherLines(log));

    // A different cipher is logged, and so is the first one when it comes back.
    ASSERT_EQ(200, Get(host, chacha.port(), path, true).returnCode);
    ASSERT_EQ(200, Get(host, aes.port(), path, true).returnCode);
    EXPECT_EQ((QStringList{aesLine, chachaLine, aesLine}), CipherLines(log));

    // A plain connection logs no cipher and leaves the last one as it was.
    FakeService plain({QJsonObject{{"/Control", Steps({Send(QString::fromLatin1(kReply))})}}});
    ASSERT_TRUE(plain.started()) << plain.error().toStdString();
    ASSERT_EQ(200, Get(QStringLiteral("127.0.0.1"), plain.port(), path).returnCode);
    ASSERT_EQ(200, Get(host, aes.port(), path, true).returnCode);
    EXPECT_EQ((QStringList{aesLine, chachaLine, aesLine}), CipherLines(log));
}

TEST(HttpTls, ThroughAProxyTheRequestTravelsInsideATunnel)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    FakeService server(TlsService(certificates, QStringLiteral("server")));
    FakeService::Options proxyOptions;
    proxyOptions.proxyAuth = QStringLiteral("tunnel-user:tunnel-pass");
    FakeService proxy(proxyOptions);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    SettingsSetValue(kTrustedCaFileKey, certificates.path(QStringLiteral("ca.pem")));

    // The https-kind proxy of the configured pair, with its own credentials.
    SettingsSetValue(QStringLiteral("proxyTypeHttps"), 2);
    SettingsSetValue(QStringLiteral("proxyAddressHttps"), QStringLiteral("127.0.0.1"));
    SettingsSetValue(QStringLiteral("proxyPortHttps"), int(proxy.port()));
    SettingsSetScrambledText(QStringLiteral("proxyUsernameHttps"), QStringLiteral("tunnel-user"));
    SettingsSetScrambledText(QStringLiteral("proxyPasswordHttps"), QStringLiteral("tunnel-pass"));
    ASSERT_EQ(S_OK, ZbProxyList::LoadSettings(ZbProxyList::ModeManual));

    const QString password = QStringLiteral("Account-Secret-42");
    ReplyRecorder recorder;
    ZbConnection* connection =
        ZbConnection::Create(&recorder, QStringLiteral("localhost"), server.port(), true, false, nullptr, {});
    EXPECT_TRUE(connection->UsesProxy());
    EXPECT_EQ(QStringLiteral("https://localhost:%1 via http://127.0.0.1:%2").arg(server.port()).arg(proxy.port()),
              connection->GetRouteText());
    connection->SetCredentials(QStringLiteral("user@example.com"), password);
    connection->SendRequest(QStringLiteral("/Control?cmdseq=3"), 1, nullptr, {});
    ASSERT_TRUE(WaitForReplies(recorder, 1));
    const Reply& reply = recorder.replies[0];
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_EQ(QStringLiteral("<zorbeth>secure</zorbeth>\r\n"), reply.response);
    EXPECT_EQ(QStringLiteral("[proxy 127.0.0.1:%1] https://localhost:%2/Control?cmdseq=3").arg(proxy.port()).arg(server.port()),
              reply.socketInfo);

    // The proxy saw a CONNECT with its own credentials, then only TLS records.
    const QByteArray authority = "localhost:" + QByteArray::number(server.port());
    EXPECT_EQ("CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority
                  + "\r\nProxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic "
                  + QByteArray("tunnel-user:tunnel-pass").toBase64() + "\r\n\r\n",
              proxy.requestHead(1));
    const QByteArray tunnel = proxy.tunnelBytes(1);
    ASSERT_FALSE(tunnel.isEmpty());
    EXPECT_EQ(char(0x16), tunnel[0]); // a TLS handshake record
    EXPECT_FALSE(tunnel.contains(password.toUtf8()));
    EXPECT_FALSE(tunnel.contains("X-Zorbeth"));
    EXPECT_FALSE(tunnel.contains("tunnel-pass"));

    // The server got the request in origin form, with the account's headers and nothing of the
    // proxy's.
    const QByteArray head = server.requestHead(1);
    EXPECT_TRUE(head.startsWith("GET /Control?cmdseq=3 HTTP/1.0\r\n"));
    EXPECT_TRUE(head.contains("X-Zorbeth-pAssword: " + password.toUtf8() + "\r\n"));
    EXPECT_FALSE(head.contains("Proxy-"));
}

TEST(HttpTls, ATunnelTheProxyRefusesDeliversItsStatus)
{
    NetTestEnvironment env;
    FakeService::Options proxyOptions;
    proxyOptions.proxyAuth = QStringLiteral("someone:else");
    FakeService proxy(proxyOptions);
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    ASSERT_EQ(S_OK, ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QString(), 0, QStringLiteral("127.0.0.1"),
                                                  proxy.port()));
    const Reply reply = Get(QStringLiteral("localhost"), 443, QStringLiteral("/Control"), true, QStringLiteral("a@b.c"),
                            QStringLiteral("pw"));
    EXPECT_EQ(407, reply.returnCode);
    EXPECT_TRUE(reply.response.isEmpty());
    EXPECT_FALSE(proxy.requestHead(1).contains("X-Zorbeth"));
}

} // namespace
