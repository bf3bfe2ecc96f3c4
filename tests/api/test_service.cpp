// The web-service client against the fake service: framing, sign-in, session lookup, the move
// to another address and failures of the transport.

#include "api_testsupport.h"

#include <QTcpServer>

using namespace apitest;

namespace {

// The braces are already percent-encoded, %7B for { and %7D for }, because the value is compared
// with the raw query text, where it appears as locationkey.
const QString kGuid = QStringLiteral("%7B11111111-2222-3333-4444-555555555555%7D");

// Fills the empty authurl element of the stored login reply. The replacement matches that exact
// text, so if the reply file stopped containing <authurl></authurl>, the body would come back
// unchanged and the tests of moving would see a plain login.
QString LoginReplyNaming(const QString& authurl)
{
    QString body = ReplyFile(QStringLiteral("validateLogin.xml"));
    body.replace(QStringLiteral("<authurl></authurl>"), QStringLiteral("<authurl>%1</authurl>").arg(authurl));
    return body;
}

// Each test gets its own environment and log capture. Members are built in the order declared and
// destroyed in reverse, so the environment exists for as long as the capture does.
class Service : public testing::Test
{
protected:
    ApiEnvironment env;
    telarix::test::LogCapture log{LogAll};
};

TEST_F(Service, RequestsAreFramedInOrderAndNumbered)
{
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Requester requester;

    // Returns of zero or more are accepted as success here, while 1 from the setters below means
    // that nothing changed or was sent.
    ASSERT_GE(orv->ValidateAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), &requester,
                                   QStringLiteral("ctx")),
              0);
    ASSERT_TRUE(requester.waitFor(1));
    // The leading '!' is dropped and the inner blank is kept, so "!123 456" travels as
    // pin=123%20456. The one-time password "o t&p" becomes o%20t%26p, or its '&' would start a new
    // parameter.
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("!123 456"), QStringLiteral("o t&p"), &requester), 0);
    ASSERT_TRUE(requester.waitFor(2));

    // In a session the setMyInfo query carries curac. After SetInSession(false) further down, the
    // last query has none.
    orv->SetInSession(true);
    // The first call returns 0 for a changed server and the second returns 1 for the same one. Its
    // name then appears as server= in the later queries.
    EXPECT_EQ(orv->SetDataServer(CServer{3, QStringLiteral("Ber lin/\u00e9"), QString()}), 0);
    EXPECT_EQ(orv->SetDataServer(CServer{3, QStringLiteral("Ber lin/\u00e9"), QString()}), 1);
    ASSERT_GE(orv->SetMyInfo(QStringLiteral("Ada"), QStringLiteral("L ove"), QStringLiteral("Al & B"), QString(),
                             QStringLiteral("+1 2"), QStringLiteral("t/x"), 1000, true, false, true, 7, false,
                             &requester),
              0);
    // The count covers every kind of answer together: one sign-in, one session lookup and now one
    // setMyInfo.
    ASSERT_TRUE(requester.waitFor(3));
    // The same details again: nothing is sent.
    EXPECT_EQ(orv->SetMyInfo(QStringLiteral("Ada"), QStringLiteral("L ove"), QStringLiteral("Al & B"), QString(),
                             QStringLiteral("+1 2"), QStringLiteral("t/x"), 1000, true, false, true, 7, false,
                             &requester),
              1);

    // Another address restarts the numbering; the same address again changes nothing.
    QUrl based = fake.url();
    // Only the path differs from the old address, and that is enough to count as another address
    // and restart cmdseq at 0.
    based.setPath(QStringLiteral("/base"));
    EXPECT_EQ(orv->SetWebServerUrl(based), 0);
    EXPECT_EQ(orv->SetWebServerUrl(based), 1);
    orv->SetInSession(false);
    QString path;
    ASSERT_GE(orv->BuildAccountRequest(path, QStringLiteral("a b&c=d/\u00e9"), QStringLiteral("&raw=a b")), 0);
    // No requester is given, so the query that reaches the fake service is the only evidence of
    // this command.
    ASSERT_GE(orv->SendCommand(path, 99, nullptr, QVariant()), 0);

    // Each entry is the host the request reached, a blank and the raw query. The text is compared
    // whole, so a change in parameter order or encoding shows up here. An empty company is still
    // sent as c=. Of the three flags true, false, true given to SetMyInfo, the false appears as
    // pr=0 ahead of the two ones, so query order is not argument order.
    const QStringList expected{
        QStringLiteral("127.0.0.1 cmdseq=0&command=validateLogin&skin=kn&version=4.3.8.7&locationkey=%1"
                       "&eMail=ada%40example.org&voip=1")
            .arg(kGuid),
        QStringLiteral("127.0.0.1 cmdseq=1&command=getSessionGuidFromPin&skin=kn&version=4.3.8.7&locationkey=%1"
                       "&eMail=ada%40example.org&pin=123%20456&fn=ada%40example.org&e=ada%40example.org"
                       "&otp=o%20t%26p")
            .arg(kGuid),
        QStringLiteral("127.0.0.1 cmdseq=2&command=setMyInfo&skin=kn&version=4.3.8.7&curac=123456789&locationkey=%1"
                       "&server=Ber%20lin%2F%C3%A9&eMail=ada%40example.org&fn=Ada&ln=L%20ove&a=Al%20%26%20B&c="
                       "&p=%2B1%202&t=t%2Fx&us=1000&pr=0&pu=1&l=1&OS_ID=7&fs=0")
            .arg(kGuid),
        // The connection turns blanks of the path into '+': the command's own parameters are
        // appended as the builder gave them.
        QStringLiteral("127.0.0.1 cmdseq=0&command=a%20b%26c%3Dd%2F%C3%A9&skin=kn&version=4.3.8.7&locationkey=%1"
                       "&server=Ber%20lin%2F%C3%A9&eMail=ada%40example.org&raw=a+b")
            .arg(kGuid),
    };
    EXPECT_EQ(fake.queries(4), expected);
    ASSERT_EQ(requester.myInfo.size(), 1u);
    EXPECT_TRUE(requester.myInfo.front());
}

TEST_F(Service, SignInDeliversTheAccountThenItsQueues)
{
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // Two servers are offered and the second is the one expected in use, so simply taking the head
    // of the list would fail this test.
    orv->SetClosestServers({CServer{5, QStringLiteral("lon"), QStringLiteral("London")},
                            CServer{7, QStringLiteral("fra"), QStringLiteral("Frankfurt")}});
    Listener listener(*orv);
    Requester requester;

    // The blanks around the e-mail are removed on the way; the username checked below has none.
    ASSERT_GE(orv->ValidateAccount(QStringLiteral(" ada@example.org "), QStringLiteral("pw"), &requester,
                                   QStringLiteral("setup")),
              0);
    ASSERT_TRUE(requester.waitFor(1));
    // The number after q is the queue count at the moment of each event. The sign-in is announced
    // with q0, then the three queues arrive, and the account is announced again with q3. Listeners
    // that need queues cannot rely on the first event.
    EXPECT_EQ(listener.events, (QStringList{QStringLiteral("ValidateAccount 200 0 q0"), QStringLiteral("VoiceQueues 3 q3"),
                                            QStringLiteral("AccountInfo q3")}));
    ASSERT_EQ(requester.validations.size(), 1u);
    const auto& got = requester.validations.front();
    EXPECT_EQ(got.data, QStringLiteral("setup"));
    EXPECT_EQ(got.server, 0);
    // The requester's account was delivered before the queues were known, so its count stays 0
    // while GetAccount() shows 3.
    EXPECT_EQ(got.account.queueCount, 0);

    const CAccountInfo& a = orv->GetAccount();
    EXPECT_TRUE(a.validated);
    EXPECT_TRUE(a.host);
    EXPECT_EQ(a.username, QStringLiteral("ada@example.org"));
    EXPECT_EQ(a.eMail, a.username);
    // XML entities are decoded once, so the text holds a plain '&' here and plain angle brackets
    // in the company.
    EXPECT_EQ(a.lastname, QStringLiteral("L&ovelace"));
    EXPECT_EQ(a.company, QStringLiteral("Analytical <Engines>"));
    EXPECT_TRUE(a.ge && a.sal && a.createAdhoc && a.voipMailbox && a.voipEnabled && a.voipToll && a.fm);
    EXPECT_EQ(a.alias, QStringLiteral("Ada"));
    EXPECT_EQ(a.s, 3);
    EXPECT_EQ(a.seats, 25);
    EXPECT_EQ(a.OS_ID, 7);
    EXPECT_EQ(a.skin, QStringLiteral("kn"));
    EXPECT_EQ(a.queueCount, 3);
    EXPECT_EQ(orv->GetDataServer(), (CServer{7, QStringLiteral("fra"), QStringLiteral("Frankfurt")}));
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Using data server: fra")));

    ASSERT_EQ(listener.queues.size(), 3);
    EXPECT_EQ(listener.queues[0], (CVoipQueue{QStringLiteral("q1"), QStringLiteral("Sales"), QStringLiteral("sales"),
                                              QStringLiteral("vm1"), 2, 3, 4, 5, true}));
    EXPECT_EQ(listener.queues[1].d, QStringLiteral("Support & Help"));
    EXPECT_FALSE(listener.queues[1].l);
    EXPECT_EQ(listener.queues[2].ac, 0);
    // A value below zero is kept, so code that reads vc has to cope with negatives.
    EXPECT_EQ(listener.queues[2].vc, -2);
    EXPECT_TRUE(listener.queues[2].l);

    // Signing in also writes settings, including the SIP details, which are read back through the
    // scrambled-text functions.
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("file__host"), false, false));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipUser"), QString()), QStringLiteral("ada-sip"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipPassword"), QString()), QStringLiteral("sip-pw"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipCallerid"), QString()), QStringLiteral("2001"));
    // The default "x" is not returned, which shows that the key was stored with an empty value and
    // was not simply left out.
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipFixedAlias"), QStringLiteral("x")), QString());

    // Clearing the account afterwards leaves what was stored.
    orv->ResetAccount();
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipUser"), QString()), QStringLiteral("ada-sip"));
}

// The HTTP status is 200, yet the body's "not logged in" turns a session lookup into a sign-in
// outcome with server code 421. The requester gets it through its validation answer and no lookup
// answer follows, so callers of GetSessionGuid must handle both.
TEST_F(Service, NotLoggedInReachesTheRequesterAsAFailedLogin)
{
    FakeApi fake(QJsonObject{
        {QStringLiteral("getSessionGuidFromPin"),
         QJsonArray{Body(QStringLiteral("<zorbeth><error>not logged in</error></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Listener listener(*orv);
    Requester requester;
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("123"), QString(), &requester), 0);
    ASSERT_TRUE(requester.waitFor(1));
    ASSERT_EQ(requester.validations.size(), 1u);
    EXPECT_EQ(requester.validations.front().server, 421);
    EXPECT_TRUE(requester.lookups.empty());
    EXPECT_EQ(listener.events, (QStringList{QStringLiteral("ValidateAccount 200 421 q0"), QStringLiteral("AccountInfo q0")}));
}

TEST_F(Service, LoginFollowsTheAccountAddressOfAKnownHost)
{
    FakeApi fake(QJsonObject{{QStringLiteral("validateLogin"),
                              QJsonArray{Body(LoginReplyNaming(QStringLiteral("127.0.0.2"))),
                                         File(QStringLiteral("validateLogin.xml"))}}},
                 {QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // Listing the address makes the host known. Over plain HTTP that decides whether the reply is
    // followed, as the next test shows by leaving this out.
    orv->SetServerIps({QStringLiteral("127.0.0.2")});
    Listener listener(*orv);
    Requester requester;
    ASSERT_GE(orv->ValidateAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), &requester,
                                   QStringLiteral("ctx")),
              0);
    ASSERT_TRUE(requester.waitFor(1));
    const QStringList queries = fake.queries(2);
    ASSERT_EQ(queries.size(), 2);
    // Both queries carry cmdseq=0 because moving to another address restarts the numbering.
    EXPECT_TRUE(queries[0].startsWith(QStringLiteral("127.0.0.1 cmdseq=0&command=validateLogin&"))) << queries[0].toStdString();
    EXPECT_TRUE(queries[1].startsWith(QStringLiteral("127.0.0.2 cmdseq=0&command=validateLogin&"))) << queries[1].toStdString();

    // Only the outcome at the new address reached anyone.
    ASSERT_EQ(requester.validations.size(), 1u);
    EXPECT_EQ(requester.validations.front().server, 0);
    EXPECT_EQ(requester.validations.front().data, QStringLiteral("ctx"));
    // Three events are what a single sign-in produces, so the first reply was not announced to
    // listeners.
    EXPECT_EQ(listener.events.size(), 3);
    EXPECT_TRUE(orv->GetAccount().validated);
    EXPECT_EQ(orv->WebServerUrl().host(), QStringLiteral("127.0.0.2"));
    // The reply gave a bare host, so the port is carried over from the address used before.
    EXPECT_EQ(orv->WebServerUrl().port(), int(fake.port()));
    // Kept for the next start is the address the client moved to, with its own scheme and port,
    // not the reply's bare host (which would read as another scheme and port).
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false),
              QStringLiteral("http://127.0.0.2:%1").arg(fake.port()));
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_webserver_dns"), QString(), false), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(OrvSetup::GetWebServerUrl(), orv->WebServerUrl());
}

// Here the named host is not in the server list. The login itself still succeeds at the old
// address; the client neither asks the other host nor stores it for the next start.
TEST_F(Service, LoginOverPlainHttpDoesNotFollowAnUnknownHost)
{
    FakeApi fake(QJsonObject{{QStringLiteral("validateLogin"), QJsonArray{Body(LoginReplyNaming(QStringLiteral("127.0.0.2")))}}},
                 {QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Requester requester;
    ASSERT_GE(orv->ValidateAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), &requester, QString()), 0);
    ASSERT_TRUE(requester.waitFor(1));
    // A single query proves that the login was not repeated elsewhere.
    EXPECT_EQ(fake.queries().size(), 1);
    EXPECT_TRUE(requester.validations.front().account.validated);
    EXPECT_EQ(requester.validations.front().account.authurl, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(orv->WebServerUrl(), fake.url());
    EXPECT_TRUE(SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false).isEmpty());
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Staying at 127.0.0.1: the login reply's address '127.0.0.2' is not followed")));
}

TEST_F(Service, LoginMovesAtMostTwice)
{
    FakeApi fake(QJsonObject{{QStringLiteral("validateLogin"),
                              QJsonArray{Body(LoginReplyNaming(QStringLiteral("127.0.0.2"))),
                                         Body(LoginReplyNaming(QStringLiteral("127.0.0.1"))),
                                         Body(LoginReplyNaming(QStringLiteral("127.0.0.2")))}}},
                 {QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // Both addresses are known, so it is the limit that stops the client and not an unknown host.
    orv->SetServerIps({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    Requester requester;
    ASSERT_GE(orv->ValidateAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), &requester, QString()), 0);
    ASSERT_TRUE(requester.waitFor(1));
    const QStringList queries = fake.queries(3);
    ASSERT_EQ(queries.size(), 3);
    EXPECT_TRUE(queries[2].startsWith(QStringLiteral("127.0.0.1 ")));
    // The two replies that were followed stay silent; only the third is delivered, and it counts
    // as a valid sign-in.
    EXPECT_EQ(requester.validations.size(), 1u);
    EXPECT_TRUE(orv->GetAccount().validated);
    EXPECT_EQ(orv->WebServerUrl().host(), QStringLiteral("127.0.0.1"));
}

TEST_F(Service, RawTcpAddressAnswersEveryCommandWithAFailure)
{
    auto orv = MakeOrv(QUrl(QStringLiteral("tcp://127.0.0.1:9")));
    Requester requester;
    // The return is 1 and no connection is opened, but the requester is still answered for each
    // command. A caller can therefore wait for its answer as usual and finds -1 in it.
    EXPECT_EQ(orv->GetSessionGuid(QStringLiteral("!55"), QString(), &requester), 1);
    EXPECT_EQ(orv->ValidateAccount(QStringLiteral("a@b.c"), QStringLiteral("pw"), &requester, QStringLiteral("c")), 1);
    EXPECT_EQ(ZbConnection::ActiveCount(), 0);
    ASSERT_TRUE(requester.waitFor(2));
    ASSERT_EQ(requester.lookups.size(), 1u);
    EXPECT_EQ(int(requester.lookups.front().response), -1);
    // The pin in the failed lookup has already lost its '!', so the caller can match the answer to
    // its request.
    EXPECT_EQ(requester.lookups.front().session.pin, QStringLiteral("55"));
    ASSERT_EQ(requester.validations.size(), 1u);
    EXPECT_EQ(requester.validations.front().server, -1);
    EXPECT_EQ(requester.validations.front().account.authurl, QStringLiteral("tcp://127.0.0.1:443"));
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: The web-service address 'tcp://127.0.0.1:9' names a raw TCP link, which "
                                       "cannot carry commands")));
}

TEST_F(Service, NoReplyIsLoggedWithoutTheOneTimePassword)
{
    quint16 port = 0;
    {
        // The probe listens only to learn a free port. It closes at the end of this block, so
        // nothing listens there when the client connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto orv = MakeOrv(NormalizeUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    Requester requester;
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("9"), QStringLiteral("my otp"), &requester), 0);
    ASSERT_TRUE(requester.waitFor(1));
    EXPECT_EQ(int(requester.lookups.front().response), -1);
    QString line;
    // Keeps the last matching message; if none is found the line stays empty and the checks below
    // fail.
    for (const QString& message : log.Messages()) {
        if (message.startsWith(QLatin1String("Orv: Timeout Sending")))
            line = message;
    }
    // The pin stays readable for diagnosis while the one-time password is replaced by ***. The
    // next check looks for its first word, so a mask that stopped at the blank or covered only the
    // end would be noticed.
    EXPECT_TRUE(line.contains(QLatin1String("&pin=9&otp=***'"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1String("my"))) << line.toStdString();
    // The log line also names the route, here a direct connection without a proxy.
    EXPECT_TRUE(line.contains(QStringLiteral("\n\tvia: http://127.0.0.1:%1 via DIRECT CONNECTION").arg(port)))
        << line.toStdString();
}

TEST_F(Service, ScriptedHttpFailureIsAFailure)
{
    // The first body is a normal success reply, so only the status 500 can make it fail, which
    // gives code 99 and the status as reason. The second body carries its own error: "411 wrong
    // password" is split into code 411 and the text after it, and both take precedence over the
    // status.
    FakeApi fake(QJsonObject{{QStringLiteral("getSessionGuidFromPin"),
                              QJsonArray{Body(ReplyFile(QStringLiteral("getSessionGuidFromPin.xml")), 500),
                                         Body(QStringLiteral("<zorbeth><error>411 wrong password</error></zorbeth>"), 500)}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Requester requester;
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("1"), QString(), &requester), 0);
    ASSERT_TRUE(requester.waitFor(1));
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("1"), QStringLiteral("x"), &requester), 0);
    ASSERT_TRUE(requester.waitFor(2));
    EXPECT_EQ(int(requester.lookups[0].response), 99);
    EXPECT_EQ(requester.lookups[0].reason, QStringLiteral("HTTP status 500"));
    EXPECT_EQ(int(requester.lookups[1].response), 411);
    EXPECT_EQ(requester.lookups[1].reason, QStringLiteral("wrong password"));
}

TEST_F(Service, ReplyThatNeverEndsFailsAtWhatItsCommandCanNeed)
{
    // A reply without length that never ends, of a success and of a failure status: each fails
    // once it outgrows what the command's reply can hold, as a reply that never came.
    const QJsonObject endless{{QStringLiteral("endless"), QStringLiteral("<session><id>1</id></session>")}};
    // A copy of the endless reply with status 500 added, so the size limit is tested on the error
    // path too.
    QJsonObject failing = endless;
    failing.insert(QStringLiteral("status"), 500);
    FakeApi fake(QJsonObject{{QStringLiteral("getSessionGuidFromPin"), QJsonArray{endless, failing}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Requester requester;
    // n selects the scripted reply and also the log file sent-n.txt, in which the fake service
    // notes how much it wrote.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_GE(orv->GetSessionGuid(QStringLiteral("1"), QString(), &requester), 0);
        ASSERT_TRUE(requester.waitFor(size_t(n)));
        EXPECT_EQ(int(requester.lookups.back().response), -1);
        // The server wrote until the client let go: the limit and what the sockets hold on the
        // way, far below what a list reply may be.
        const qint64 sent = fake.logFile(QStringLiteral("sent-%1.txt").arg(n)).toLongLong();
        // The lower bound shows that the client read up to its limit before giving up. The upper
        // bound of 32 MiB leaves room for data buffered in the sockets, so the exact amount must
        // not be tested.
        EXPECT_GT(sent, Orv::kCommandReplyBytes);
        EXPECT_LT(sent, 32 * 1024 * 1024);
    }
    // One entry per command: each oversized reply is reported as a timeout and also with the limit
    // it broke.
    EXPECT_EQ(log.Messages().filter(QStringLiteral("Orv: Timeout Sending")).size(), 2);
    EXPECT_EQ(log.Messages().filter(QStringLiteral("longer than %1 bytes").arg(Orv::kCommandReplyBytes)).size(), 2);
}

// Listeners still get the outcome of the lookup when the object that asked for it is gone. The
// client must therefore notice the deletion before it delivers to the requester.
TEST_F(Service, RequesterDestroyedBeforeItsReplyIsSkipped)
{
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Listener listener(*orv);
    auto requester = std::make_unique<Requester>();
    ASSERT_GE(orv->GetSessionGuid(QStringLiteral("77"), QString(), requester.get()), 0);
    // The requester is deleted before the test runs the event loop again, so the reply is still
    // outstanding at this point.
    requester.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.events.isEmpty(); }, kWaitMs));
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("SessionGuid 0")});
}

TEST_F(Service, NothingIsSentWithoutALoginGuidOrAnAccessCode)
{
    // Built directly and not with MakeOrv, so this client has no login GUID.
    Orv orv;
    orv.SetWebServerUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    Requester requester;
    // 0x80070057 is E_INVALIDARG. The empty access code is rejected with it before the missing
    // GUID is looked at, since a usable code gives E_FAIL in the next call.
    EXPECT_EQ(orv.GetSessionGuid(QString(), QString(), &requester), static_cast<HRESULT>(0x80070057u));
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Empty Pin in GetSessionGuid")));
    EXPECT_EQ(orv.GetSessionGuid(QStringLiteral("1"), QString(), &requester), E_FAIL);
    EXPECT_EQ(orv.ValidateAccount(QStringLiteral("a@b.c"), QString(), &requester, QString()), E_FAIL);
    EXPECT_EQ(ZbConnection::ActiveCount(), 0);

    // A blank e-mail clears the account and answers at once.
    orv.ValidateAccount(QStringLiteral("  "), QString(), &requester, QStringLiteral("ctx"));
    ASSERT_EQ(requester.validations.size(), 1u);
    EXPECT_EQ(requester.validations.front().http, 0);
    EXPECT_EQ(requester.validations.front().data, QStringLiteral("ctx"));
}

TEST_F(Service, EndpointsAndCredentials)
{
    Orv orv;
    QString shown;
    // A port is shown only if it differs from the scheme's default: 8443 stays, while 443 with
    // https and 80 with http are dropped.
    orv.SetWebServerUrl(QUrl(QStringLiteral("https://svc.example:8443/x")));
    orv.GetWebServerUrl(shown);
    EXPECT_EQ(shown, QStringLiteral("https://svc.example:8443/x"));
    orv.SetWebServerUrl(QUrl(QStringLiteral("https://svc.example:443/x")));
    orv.GetWebServerUrl(shown);
    EXPECT_EQ(shown, QStringLiteral("https://svc.example/x"));
    orv.SetWebServerUrl(QUrl(QStringLiteral("http://svc.example:80")));
    orv.GetWebServerUrl(shown);
    EXPECT_EQ(shown, QStringLiteral("http://svc.example"));

    QString eMail;
    QString password;
    orv.GetCredentials(eMail, password);
    EXPECT_TRUE(eMail.isEmpty() && password.isEmpty());
    orv.SetEMail(QStringLiteral(" me@example.org "));
    EXPECT_EQ(orv.SetEMail(QStringLiteral("other@example.org")), QStringLiteral("me@example.org"));
    orv.GetCredentials(eMail, password);
    EXPECT_EQ(eMail, QStringLiteral("me@example.org"));

    // A blank alias falls back to "Guest"; any other is trimmed.
    EXPECT_EQ(orv.SetAlias(QStringLiteral("  ")), QStringLiteral("Guest"));
    EXPECT_EQ(orv.SetAlias(QStringLiteral(" Bo ")), QStringLiteral("Bo"));

    // A name of blanks counts as no server, and the log then says "default". The number 1 and the
    // display name do not change that.
    EXPECT_EQ(orv.SetDataServer(CServer{1, QStringLiteral("  "), QStringLiteral("x")}), 0);
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Using data server: default")));
}

} // namespace

namespace {

TEST_F(Service, HttpsStaysEncryptedDuringACapture)
{
    auto orv = MakeOrv(QUrl(QStringLiteral("https://127.0.0.1:8443")));
    // Switching SSL off must not turn an https address into a plain connection: the route text
    // still starts with https.
    orv->SlotSslEnabled(false);
    ZbConnection* connection = nullptr;
    ASSERT_EQ(orv->CreateWebConnection(&connection), S_OK);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->GetRouteText().startsWith(QLatin1String("https://127.0.0.1:8443 ")))
        << connection->GetRouteText().toStdString();
    // The caller owns the connection it got from CreateWebConnection and gives it back with
    // Release.
    ZbConnection::Release(connection);

    orv->SlotSslAvailable(false);
    // With TLS unavailable the client refuses instead of falling back to plain HTTP. The out
    // parameter must be null after the failure, so the caller is not left with the connection
    // released above.
    EXPECT_EQ(orv->CreateWebConnection(&connection), E_FAIL);
    EXPECT_EQ(connection, nullptr);
    Requester requester;
    // Commands fail the same way, at the call itself, so the caller has to check the return value.
    EXPECT_EQ(orv->GetSessionGuid(QStringLiteral("1"), QString(), &requester), E_FAIL);
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: No TLS support for '127.0.0.1'; nothing is sent")));
}

} // namespace
