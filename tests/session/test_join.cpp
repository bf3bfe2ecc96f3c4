// Joining a session: the access-code grammar, the lookup through the web-service client, the
// call time-out and late replies, the data connection with the real sharing library against the
// data-server fixture, and the failure reports.

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "foundation/logcapture.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "session/telarixclient.h"
#include "support/testsupport.h"
#include "test_session_fakes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace sessiontest;

namespace {

constexpr int kWaitMs = 90000;

CActiveSession Session(const QString& ipdns, int port)
{
    CActiveSession s;
    s.pin = QStringLiteral("123456789");
    s.requestedPin = s.pin;
    s.title = QStringLiteral("Plan");
    s.ipdns = ipdns;
    s.port = port;
    s.guid = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    s.clientGuid = QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
    s.alias = QStringLiteral("Ada");
    return s;
}

// ---------------------------------------------------------------------------------------------

struct CodeRow
{
    const char* input;
    bool numericOnly;
    HRESULT result;
    const char* number;
    const char* fullNumber;
    const char* otp;
};

TEST(SessionJoin, AccessCodeGrammar)
{
    apitest::ApiEnvironment env;
    const CodeRow rows[] = {
        {"`  12 ab:c", false, S_OK, "  12 ab:c", "`  12 ab:c", ""},
        {"!(555) 123-4567", false, S_OK, "!15551234567", "!15551234567", ""},
        {"+(555) 123-4567", false, S_OK, "+5551234567", "+5551234567", ""},
        {"TeLaRiX:123456", false, S_OK, "123456", "123456", ""},
        {"abcdefghijklmno:12345", false, E_FAIL, "", "", ""},
        {"abcdefghijklmn:12345", false, S_OK, "12345", "abcdefghijklmn:12345", ""},
        {"telarix:123:456", false, E_FAIL, "", "", ""},
        {"123456;Secret1", false, S_OK, "123456", "123456", "Secret1"},
        {"123", true, S_OK, "", "", ""},
        {"123", false, S_OK, "123", "123", ""},
        {"sales", false, S_OK, "sales", "sales", ""},
        {" 1234 ", false, S_OK, "1234", "1234", ""},
        {"123456789012345678901234567890", false, S_OK, "123456789012345678901234567890",
         "123456789012345678901234567890", ""},
        {"1234567890123456789012345678901", false, E_FAIL, "-", "-", ""},
    };
    for (const CodeRow& row : rows) {
        SCOPED_TRACE(row.input);
        FakeTelarix fake;
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        QString number = QStringLiteral("-");
        QString full = QStringLiteral("-");
        EXPECT_EQ(client.ParseAccessCode(QString::fromUtf8(row.input), number, full, row.numericOnly), row.result);
        if (row.result == S_OK || QByteArray(row.number) == "-") {
            EXPECT_EQ(number, QString::fromUtf8(row.number));
            EXPECT_EQ(full, QString::fromUtf8(row.fullNumber));
        }
        EXPECT_EQ(client.pendingOtp(), QString::fromUtf8(row.otp));
    }
}

// ---------------------------------------------------------------------------------------------

// A web service that takes requests and answers each only when told.
class HeldService : public QTcpServer
{
public:
    QList<QTcpSocket*> held;

    HeldService()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                held << socket;
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    void Answer(int index, const QString& body)
    {
        const QByteArray bytes = body.toUtf8();
        QTcpSocket* socket = held.at(index);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes);
        socket->flush();
    }
};

// A lookup whose reply comes after the time-out (or after the user hung up) is ignored: the
// user was told the call failed, and nothing may start behind his back.
TEST(SessionJoin, TimeOutAndHangUpDropTheLookupSoALateReplyIsIgnored)
{
    for (const bool byHangUp : {false, true}) {
        SCOPED_TRACE(byHangUp ? "hang-up" : "time-out");
        apitest::ApiEnvironment env;
        HeldService service;
        Orv orv;
        orv.SetWebServerUrl(service.url());
        orv.SetLoginGuid(apitest::kLoginGuid);
        FakeTelarix fake;
        FakePhone phone;
        TelarixClient client(nullptr, &orv, nullptr, FactoryOf(&fake));
        client.SetPhone(&phone);
        QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);
        QSignalSpy active(&client, &TelarixClient::SignalActiveSession);
        QSignalSpy replies(&orv, &Orv::SignalOrvSessionGuid);

        if (!byHangUp)
            client.CallTimer()->setInterval(1);
        ASSERT_GE(client.SlotCallNow(QStringLiteral("123456789"), true), 0);
        QTRY_COMPARE_WITH_TIMEOUT(service.held.size(), 1, kWaitMs);
        if (byHangUp) {
            client.SlotHangUp();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
            EXPECT_EQ(failed.at(0).at(0).toInt(), 700);
        }
        EXPECT_FALSE(client.lookupPending());

        service.Answer(0, LookupReply(QStringLiteral("127.0.0.1"), 4000, QStringLiteral("<v>1</v>")));
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, kWaitMs);
        QCoreApplication::processEvents();
        EXPECT_EQ(active.size(), 0);
        EXPECT_TRUE(phone.dials.isEmpty());
        EXPECT_TRUE(fake.callsOf({QStringLiteral("Connect"), QStringLiteral("SetServer")}).isEmpty());
        EXPECT_EQ(failed.size(), byHangUp ? 0 : 1);

        // The next call is accepted and its reply is used.
        client.CallTimer()->setInterval(60000);
        ASSERT_GE(client.SlotCallNow(QStringLiteral("123456789"), false), 0);
        QTRY_COMPARE_WITH_TIMEOUT(service.held.size(), 2, kWaitMs);
        service.Answer(1, LookupReply(QStringLiteral("127.0.0.1"), 4000));
        QTRY_COMPARE_WITH_TIMEOUT(active.size(), 1, kWaitMs);
        EXPECT_EQ(fake.callsOf({QStringLiteral("Connect")}).size(), 1);
    }
}

// One failure, one report: without a data server the 706 with its reason is all the user sees.
TEST(SessionJoin, NoDataServerIsReportedOnceAs706)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), Session(QString(), 5000));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toInt(), 706);
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Data: Error: No Data Server Specified!"));
    EXPECT_TRUE(fake.callsOf({QStringLiteral("Connect")}).isEmpty());
}

TEST(SessionJoin, TheOneTimePasswordGoesToTheServiceButNeverToTheLog)
{
    apitest::ApiEnvironment env;
    telarix::test::LogCapture log;
    QJsonObject commands{{QStringLiteral("getSessionGuidFromPin"),
                          QJsonArray{QJsonObject{{QStringLiteral("status"), 200},
                                                 {QStringLiteral("body"),
                                                  QStringLiteral("<zorbeth><error>411 wrong code</error></zorbeth>")}}}}};
    apitest::FakeApi api(commands);
    ASSERT_TRUE(api.started());
    Orv orv;
    orv.SetWebServerUrl(api.url());
    orv.SetLoginGuid(apitest::kLoginGuid);
    FakeTelarix fake;
    TelarixClient client(nullptr, &orv, nullptr, FactoryOf(&fake));
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);

    QString number, full;
    ASSERT_EQ(client.ParseAccessCode(QStringLiteral("123456;Zx9Secret"), number, full, false), S_OK);
    ASSERT_GE(client.SlotCallNow(number, false), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    EXPECT_EQ(failed.at(0).at(0).toInt(), 707);
    EXPECT_TRUE(api.queries(1).value(0).contains(QStringLiteral("otp=Zx9Secret"))) << api.queries(1).value(0).toStdString();
    const QStringList lines = log.Messages();
    EXPECT_TRUE(lines.filter(QStringLiteral("Invalid OTP")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Zx9Secret")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(client.pendingOtp().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// End to end: the fake web service answers the lookup, the real library connects to the data
// server fixture at the address of "custom_dataIp" and the port of the reply.

// A web service whose certificate is refused is no time-out: the lookup fails at once as an
// invalid certificate, the user reads why, and the log says so where it said "Timeout Sending".
TEST(SessionJoin, AServiceWhoseCertificateIsRefusedIsReportedAsSuch)
{
    apitest::ApiEnvironment env;
    const ZB::calltest::TlsMaterial& tls = ZB::calltest::TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(false);
    apitest::FakeApi api(QJsonObject(), QStringList(), QJsonObject(),
                         {QStringLiteral("--tls-cert"), tls.Path(QStringLiteral("server.pem")),
                          QStringLiteral("--tls-key"), tls.Path(QStringLiteral("server.key"))});
    ASSERT_TRUE(api.started());
    Orv orv;
    orv.SetWebServerUrl(NormalizeUrl(QStringLiteral("https://127.0.0.1:%1").arg(api.port())));
    orv.SetLoginGuid(apitest::kLoginGuid);
    FakeTelarix fake;
    TelarixClient client(nullptr, &orv, nullptr, FactoryOf(&fake));
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);
    telarix::test::LogCapture log(LogMinimum);

    ASSERT_GE(client.SlotCallNow(QStringLiteral("123456789"), false), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    const QString reason = QStringLiteral("The certificate of 127.0.0.1 was refused: it is not trusted.");
    EXPECT_EQ(failed.at(0).at(0).toInt(), 809);
    EXPECT_EQ(failed.at(0).at(1).toString(), reason);
    EXPECT_EQ(TelarixClient::FailureText(EKn4Result(809), reason), QStringLiteral("Invalid Certificate.\n") + reason);
    EXPECT_TRUE(fake.callsOf({QStringLiteral("Connect")}).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!log.Messages().filter(QStringLiteral("Orv: Certificate Refused Sending")).isEmpty(),
                             kWaitMs);
    const QStringList lines = log.Messages().filter(QStringLiteral("Orv: "));
    EXPECT_TRUE(lines.filter(QStringLiteral("Timeout Sending")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(reason).size(), 1) << lines.join('\n').toStdString();
}

struct ConnectRow
{
    const char* script;  // the data server's connect-reply statuses
    bool trustCa;        // the client trusts the fixture's certificate authority
    int expected;        // 0: connected, else the result reported
    const char* reason = ""; // the reason reported with it
};

TEST(SessionJoin, EndToEndConnectReplyStatusesBecomeResults)
{
    apitest::ApiEnvironment env;
    const ZB::calltest::TlsMaterial& tls = ZB::calltest::TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    // Status 4 asks for the session password: the library offers its configured one, and a
    // server that asks again has refused it. Status 11 asks for TLS: a certificate the library
    // does not trust is reported as an invalid certificate, with the reason; once under TLS the
    // same request again is an error, and an acceptance over TLS connects.
    const ConnectRow rows[] = {{"1", true, 801},  {"2", true, 804},  {"3", true, 805},  {"4", true, 807},
                               {"5", true, 807},  {"6", true, 811},  {"7", true, 802},  {"8", true, 803},
                               {"9", true, 808},  {"10", true, 808},
                               {"11", false, 809, "The certificate of 127.0.0.1 was refused: it is not trusted."},
                               {"11", true, 811}, {"11,0", true, 0}};
    QJsonArray replies;
    std::vector<std::unique_ptr<telarix::test::PythonFixture>> servers;
    for (const ConnectRow& row : rows) {
        auto server = std::make_unique<telarix::test::PythonFixture>(
            QStringLiteral("data_server.py"),
            QStringList{QStringLiteral("--connect"), QString::fromLatin1(row.script), QStringLiteral("--verbose"),
                        QStringLiteral("--cert"), tls.Path(QStringLiteral("server.pem")), QStringLiteral("--key"),
                        tls.Path(QStringLiteral("server.key"))});
        ASSERT_TRUE(server->start(kWaitMs)) << server->errorString().toStdString();
        // The reply names a host that does not exist: only "custom_dataIp" leads to the fixture.
        replies.append(QJsonObject{{QStringLiteral("status"), 200},
                                   {QStringLiteral("body"), LookupReply(QStringLiteral("data.invalid"), server->port())}});
        servers.push_back(std::move(server));
    }
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    apitest::FakeApi api(QJsonObject{{QStringLiteral("getSessionGuidFromPin"), replies}});
    ASSERT_TRUE(api.started());
    Orv orv;
    orv.SetWebServerUrl(api.url());
    orv.SetLoginGuid(apitest::kLoginGuid);
    TelarixClient client(nullptr, &orv, nullptr);
    ASSERT_NE(client.library(), nullptr);
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);
    QSignalSpy connected(&client, &TelarixClient::SignalConnected);

    int reported = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const ConnectRow& row = rows[i];
        SCOPED_TRACE(row.script);
        SCOPED_TRACE(row.trustCa);
        tls.Install(row.trustCa);
        ASSERT_GE(client.SlotCallNow(QStringLiteral("123456789"), false), 0);
        if (row.expected == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWaitMs);
            EXPECT_TRUE(client.connected());
            EXPECT_EQ(client.ownCallGuid(), client.ownCallGuid().toUpper());
            EXPECT_EQ(client.ownClientGuid(), QStringLiteral("{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), reported + 1, kWaitMs);
            EXPECT_EQ(failed.at(reported).at(0).toInt(), row.expected);
            EXPECT_EQ(failed.at(reported).at(1).toString(), QString::fromUtf8(row.reason));
            ++reported;
            QTRY_VERIFY_WITH_TIMEOUT(!client.dataConnecting(), kWaitMs);
        }
        // The fixture saw the connect request on the port the reply named.
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += servers[i]->readOutput()).contains(" class=1 "), kWaitMs);
    }
    EXPECT_EQ(failed.size(), reported);
    EXPECT_EQ(api.queries(int(std::size(rows))).size(), int(std::size(rows)));
    client.SlotHangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!client.connected(), kWaitMs);
}

} // namespace
