// Reply screening and delivery, driven through the reply slot with canned bodies.

#include "api_testsupport.h"

#include "foundation/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>

using namespace apitest;

namespace {

// Each test gets a fresh Orv, a Requester that records what is delivered to it, and a capture of
// the log. Reply feeds one finished reply into Orv, which screens it for messages and errors,
// parses it by command id and hands the result to the requester, all before the call returns, so
// the tests read the records straight away without waiting. The records pile up in vectors, so
// loops clear them before each reply and check the size before reading front().
class Dispatch : public testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the environment is in place
    // before Orv is constructed and outlives it.
    ApiEnvironment env;
    Orv orv;
    Requester requester;
    telarix::test::LogCapture log{LogAll};

    // A null callback stands for the fixture's requester, so a reply without any callback can't be
    // sent through this helper. The data argument carries what the request remembered, for lookups
    // the code that was asked for. The address is fixed, so a test that cares about the logged
    // address calls the slot itself.
    void Reply(int cmd, const QString& body, int status = 200, const QVariant& data = QVariant(),
               QObject* callback = nullptr)
    {
        orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control?cmdseq=0"), status, body, cmd,
                                   callback ? callback : &requester, data);
    }
};

TEST_F(Dispatch, SessionLookupResultCodes)
{
    struct Case
    {
        const char* error; // null: no error element
        int status;
        // The number delivered as the response: 0 for success, the leading number of the error
        // text if it is well formed, otherwise 99.
        int code;
        // What ToSessionResponse makes of that code. Codes it has no entry for give 900.
        int kn4;
        // The error text after its code. Without a usable code the whole text is the reason.
        const char* reason;
    };
    // A code counts only as three digits, not all zero, followed by a message. So "12 short code"
    // and "1234 long code" keep their digits in the reason and become 99, while "418 teapot" is
    // well formed and delivered as 418, though it too maps to 900.
    const Case cases[] = {
        {nullptr, 200, 0, 0, ""},
        {"100 voice only", 200, 100, 701, "voice only"},
        {"101 not yet", 200, 101, 702, "not yet"},
        {"102 elsewhere", 200, 102, 703, "elsewhere"},
        {"103 here", 200, 103, 704, "here"},
        {"403 invalid account", 200, 403, 705, "invalid account"},
        {"410 data server", 200, 410, 706, "data server"},
        {"411 bad otp", 200, 411, 707, "bad otp"},
        {"413 too many", 200, 413, 709, "too many"},
        {"414 invalid session", 200, 414, 802, "invalid session"},
        {"415 no file", 200, 415, 711, "no file"},
        {"416 update", 200, 416, 712, "update"},
        {"417 not now", 200, 417, 713, "not now"},
        // The error text is read trimmed, so a code without a message has no blank after it.
        {"500 ", 200, 99, 900, "500"},
        {"just words", 200, 99, 900, "just words"},
        {"000 zero code", 200, 99, 900, "000 zero code"},
        {"12 short code", 200, 99, 900, "12 short code"},
        {"1234 long code", 200, 99, 900, "1234 long code"},
        {"418 teapot", 200, 418, 900, "teapot"},
        // An error element is read whatever the status.
        {"410 down", 503, 410, 706, "down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "(none)");
        requester.lookups.clear();
        // The error body also carries a pin of 9, which must not reach the session in any of the
        // error cases.
        const QString body = c.error ? QStringLiteral("<zorbeth><error>%1</error><pin>9</pin></zorbeth>").arg(QString::fromUtf8(c.error))
                                     : ReplyFile(QStringLiteral("getSessionGuidFromPin.xml"));
        Reply(Orv::CmdSessionGuid, body, c.status, QStringLiteral("!42"));
        ASSERT_EQ(requester.lookups.size(), 1u);
        const auto& got = requester.lookups.front();
        EXPECT_EQ(int(got.response), c.code);
        EXPECT_EQ(Orv::ToSessionResponse(got.response), c.kn4);
        EXPECT_EQ(got.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(got.session.requestedPin, QStringLiteral("!42"));
        // On success the pin comes from the reply file. Code 100 is the one error that still
        // yields a pin, and it is taken from the requested "!42" without its mark, not from the 9
        // in the body.
        EXPECT_EQ(got.session.pin, c.code == 0 ? QStringLiteral("123456789")
                                   : c.code == 100 ? QStringLiteral("42") : QString());
        EXPECT_EQ(got.session.s, c.code == 0 ? 1 : 2);
    }
    // Values the table doesn't reach: -1, the response for no reply, has its own result 700, and
    // 412, the gap between 411 and 413, falls to the general 900.
    EXPECT_EQ(Orv::ToSessionResponse(Orv::EOrvRsp(-1)), 700);
    EXPECT_EQ(Orv::ToSessionResponse(Orv::EOrvRsp(99)), 900);
    EXPECT_EQ(Orv::ToSessionResponse(Orv::EOrvRsp(412)), 900);
    // A text without a code is logged as received. For a text with a code that wording must not
    // appear.
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Error 'just words'")));
    EXPECT_FALSE(log.Has(QStringLiteral("Orv: Error 'invalid account'")));
}

TEST_F(Dispatch, HttpFailureWithoutErrorElementIsAFailure)
{
    // The redirect 302 counts as a failure just like the 4xx and 5xx statuses.
    for (int status : {404, 500, 407, 302}) {
        requester.lookups.clear();
        requester.myInfo.clear();
        // The body is a perfectly good lookup reply, so only the status can cause the failure, and
        // nothing from the body may get into the session.
        Reply(Orv::CmdSessionGuid, ReplyFile(QStringLiteral("getSessionGuidFromPin.xml")), status, QStringLiteral("5"));
        ASSERT_EQ(requester.lookups.size(), 1u);
        EXPECT_EQ(int(requester.lookups.front().response), 99) << status;
        // With no error element to quote, the reason is made from the status, for example "HTTP
        // status 404".
        EXPECT_EQ(requester.lookups.front().reason, QStringLiteral("HTTP status %1").arg(status));
        EXPECT_TRUE(requester.lookups.front().session.pin.isEmpty());
        Reply(Orv::CmdSetMyInfo, QStringLiteral("<html>error page</html>"), status);
        ASSERT_EQ(requester.myInfo.size(), 1u);
        EXPECT_FALSE(requester.myInfo.front());
    }
    requester.myInfo.clear();
    // Success is not tied to 200: a 204 without an error element passes as well.
    Reply(Orv::CmdSetMyInfo, QStringLiteral("<zorbeth></zorbeth>"), 204);
    ASSERT_EQ(requester.myInfo.size(), 1u);
    EXPECT_TRUE(requester.myInfo.front());
}

TEST_F(Dispatch, NoReplyKeepsTheCodeAsPinAndLogsWithoutSecrets)
{
    // Calls the slot directly because the address is what ends up in the log line. Status -1 means
    // the request got no reply.
    orv.SlotConnectionResponse(nullptr,
                               QStringLiteral("https://127.0.0.1:1/Control?cmdseq=3&command=getSessionGuidFromPin"
                                              "&pin=77&otp=one%20time&vp=1234&vg=5678&key=k3y"),
                               -1, QString(), Orv::CmdSessionGuid, &requester, QStringLiteral("!77"));
    ASSERT_EQ(requester.lookups.size(), 1u);
    EXPECT_EQ(int(requester.lookups.front().response), -1);
    // The requested "!77" loses its mark and stands in as the session's pin.
    EXPECT_EQ(requester.lookups.front().session.pin, QStringLiteral("77"));
    EXPECT_TRUE(requester.lookups.front().reason.isEmpty());
    // Connected, but no status line came: no reply either, yet the code is not taken as the
    // session's.
    requester.lookups.clear();
    orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 0, QString(),
                               Orv::CmdSessionGuid, &requester, QStringLiteral("!77"));
    ASSERT_EQ(requester.lookups.size(), 1u);
    EXPECT_EQ(int(requester.lookups.front().response), -1);
    EXPECT_TRUE(requester.lookups.front().session.pin.isEmpty());
    EXPECT_EQ(requester.lookups.front().session.requestedPin, QStringLiteral("!77"));

    const QStringList lines = log.Messages();
    // The values of otp, vp, vg and key are masked in full, while the command, its sequence number
    // and the pin stay readable. The whole message is compared, so a change to any part of the
    // line fails here.
    const QString expected = QStringLiteral("Orv: Timeout Sending 'https://127.0.0.1:1/Control?cmdseq=3&command="
                                            "getSessionGuidFromPin&pin=77&otp=***&vp=***&vg=***&key=***'");
    EXPECT_TRUE(lines.contains(expected)) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(Redaction, SecretsNeverReachTheLogLine)
{
    // A parameter without a name is masked as a whole, because a key may stand there alone. The
    // named id is kept.
    EXPECT_EQ(Orv::RedactSecrets(QStringLiteral("http://h:80/file/abc?s3cr3tkey&id=4")),
              QStringLiteral("http://h:80/file/abc?***&id=4"));
    // Parameter names are matched whatever their case, so OTP is masked like otp. The extra secret
    // doesn't occur in this address, so the masking here comes from the names.
    EXPECT_EQ(Orv::RedactSecrets(QStringLiteral("/Control?command=x&eMail=a%40b&pw=p&password=q&OTP=z"),
                                 {QStringLiteral("hunter 2")}),
              QStringLiteral("/Control?command=x&eMail=a%40b&pw=***&password=***&OTP=***"));
    // Here the name note is harmless, and the value is masked because it is the given secret in
    // percent-encoded form.
    EXPECT_EQ(Orv::RedactSecrets(QStringLiteral("/Control?command=x&note=hunter%202"), {QStringLiteral("hunter 2")}),
              QStringLiteral("/Control?command=x&note=***"));
    EXPECT_EQ(Orv::RedactSecrets(QStringLiteral("/Control")), QStringLiteral("/Control"));
}

TEST_F(Dispatch, NotLoggedInBecomesAFailedLogin)
{
    // The spies show which signal Orv emits, independently of what reaches the requester.
    QSignalSpy lookups(&orv, &Orv::SignalOrvSessionGuid);
    QSignalSpy accounts(&orv, &Orv::SignalOrvAccountInfo);
    // The text is recognised with and without its code, and both forms give the same result.
    for (const char* error : {"not logged in", "401 not logged in"}) {
        requester.validations.clear();
        // The request was a lookup, yet the answer arrives as a login validation and no lookup
        // result is delivered.
        Reply(Orv::CmdSessionGuid, QStringLiteral("<zorbeth><error>%1</error></zorbeth>").arg(QString::fromUtf8(error)),
              200, QStringLiteral("123"));
        ASSERT_EQ(requester.validations.size(), 1u) << error;
        // The server code reported is 421 in both rounds, even where the text said 401. The HTTP
        // status is passed on separately.
        EXPECT_EQ(requester.validations.front().server, 421);
        EXPECT_EQ(requester.validations.front().http, 200);
        EXPECT_TRUE(requester.validations.front().data.isEmpty());
        EXPECT_FALSE(requester.validations.front().account.validated);
    }
    EXPECT_EQ(lookups.count(), 0);
    // One account signal for each of the two rounds.
    EXPECT_EQ(accounts.count(), 2);
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Error '421'")));
    EXPECT_TRUE(log.Has(QStringLiteral("Orv: Validate Login failed 'not logged in'")));
    EXPECT_TRUE(requester.lookups.empty());
}

TEST_F(Dispatch, SuccessfulLookupWithoutValidClientGuidGetsARandomOne)
{
    // Three ways to have no usable identifier: empty, unreadable, and well formed but null.
    for (const char* guid : {"", "not-a-guid", "{00000000-0000-0000-0000-000000000000}"}) {
        requester.lookups.clear();
        const QString body = QStringLiteral("<zorbeth><pin>5</pin><clientGuid>%1</clientGuid></zorbeth>")
                                 .arg(QString::fromUtf8(guid));
        Reply(Orv::CmdSessionGuid, body, 200, QStringLiteral("5"));
        ASSERT_EQ(requester.lookups.size(), 1u);
        const QString made = requester.lookups.front().session.clientGuid;
        // Braces are checked as text because QUuid::fromString also accepts the form without them.
        EXPECT_TRUE(made.startsWith(QLatin1Char('{')) && made.endsWith(QLatin1Char('}'))) << made.toStdString();
        EXPECT_FALSE(QUuid::fromString(made).isNull());
        EXPECT_EQ(requester.lookups.front().session.s, 0);
    }
    requester.lookups.clear();
    // The counterpart: a valid identifier from the reply is kept unchanged.
    Reply(Orv::CmdSessionGuid, ReplyFile(QStringLiteral("getSessionGuidFromPin.xml")), 200, QStringLiteral("5"));
    EXPECT_EQ(requester.lookups.front().session.clientGuid, QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"));
}

TEST_F(Dispatch, LookupRecordFromTheReply)
{
    // Must be set before the reply is fed in, because the session record is built during that
    // call.
    SettingsSetValue(QStringLiteral("pref_encryption"), true);
    Reply(Orv::CmdSessionGuid, ReplyFile(QStringLiteral("getSessionGuidFromPin.xml")), 200, QStringLiteral("!123"));
    ASSERT_EQ(requester.lookups.size(), 1u);
    // A reference into the requester's vector, valid only as long as no further lookup is
    // delivered or cleared.
    const CActiveSession& s = requester.lookups.front().session;
    EXPECT_EQ(s.pin, QStringLiteral("123456789"));
    EXPECT_EQ(s.requestedPin, QStringLiteral("!123"));
    EXPECT_EQ(s.title, QStringLiteral("Weekly & planning"));
    EXPECT_EQ(s.port, 5050);
    EXPECT_EQ(s.userType, 3);
    EXPECT_EQ(s.accountType, 3);
    EXPECT_TRUE(s.ar && s.pu && s.host && s.mod && s.v && s.moj && s.adv && s.l);
    EXPECT_FALSE(s.cid || s.rec || s.pr || s.fm || s.unmuteSelf || s.spareFlag);
    EXPECT_EQ(s.vt, 2);
    EXPECT_EQ(s.s, 1);
    EXPECT_TRUE(s.encryption);
    EXPECT_EQ(s.cvn2, QString());
    // The record handed to the requester is also the one Orv keeps as its active session.
    EXPECT_EQ(orv.GetActiveSession(), s);
}

TEST_F(Dispatch, IdsWithoutHandlingStillShowMessagesAndLogErrors)
{
    Listener listener(orv);
    // None of these ids leads to a delivery, but messages and errors are screened before the id
    // matters.
    for (int cmd : {0, 2, 24, 25, 47, -3}) {
        log.Clear();
        // Element names are matched with their case, so the odd spelling of the message element
        // has to be exact.
        Reply(cmd, QStringLiteral("<zorbeth><iNbOuNdMsgAlways>Hello</iNbOuNdMsgAlways><error>oops</error></zorbeth>"));
        EXPECT_TRUE(log.Has(QStringLiteral("Gui: Error Dialog: Hello"))) << cmd;
        EXPECT_TRUE(log.Has(QStringLiteral("Orv: Error 'oops'"))) << cmd;
    }
    EXPECT_TRUE(listener.events.isEmpty());
    EXPECT_EQ(requester.total(), 0u);
}

// Every reply of the service may carry a message of its own, so its box is one per kind of
// message at a time and runs no loop inside the reply's handling: the replies behind it are
// delivered while it waits for the user, and once it is answered the next message shows.
TEST_F(Dispatch, ServiceMessagesShowOneBoxAtATimeAndHoldNoReplyBack)
{
    // Keeps message boxes open for this test. The destructor puts the variable back however the
    // test is left, so later tests don't inherit the held boxes.
    struct HoldBoxes
    {
        HoldBoxes() { qputenv("TELARIX_DIALOG_TEST", "hold"); }
        ~HoldBoxes() { qputenv("TELARIX_DIALOG_TEST", "1"); }
    } hold;
    // Compared as a difference, so dialogs already counted don't disturb the result.
    const int before = OpenDialogCount();
    // Sorted because topLevelWidgets() promises no order.
    const auto held = [] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                texts << box->text();
        texts.sort();
        return texts;
    };
    // Every reply carries both kinds of message. The first opens "Once 0" and "Always 0", and the
    // other 199 find a box of each kind still open and add none.
    for (int i = 0; i < 200; ++i)
        Reply(Orv::CmdSessionGuid,
              QStringLiteral("<zorbeth><iNbOuNdMsgOnce>Once %1</iNbOuNdMsgOnce>"
                             "<iNbOuNdMsgAlways>Always %1</iNbOuNdMsgAlways><error>413 busy</error></zorbeth>")
                  .arg(i));
    // No event loop ran in between, so all results were delivered while the boxes were waiting.
    EXPECT_EQ(requester.lookups.size(), 200u);
    EXPECT_EQ(held(), QStringList({"Always 0", "Once 0"}));
    EXPECT_EQ(OpenDialogCount(), before + 2);

    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->button(QMessageBox::Ok)->click();
    // Polled, as a box may need the event loop to finish closing.
    QTRY_VERIFY(held().isEmpty());
    Reply(Orv::CmdSessionGuid, QStringLiteral("<zorbeth><iNbOuNdMsgAlways>Later</iNbOuNdMsgAlways></zorbeth>"));
    EXPECT_EQ(held(), QStringList({"Later"}));
    // The last box is answered too, so none is left over for the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(held().isEmpty());
}

} // namespace
