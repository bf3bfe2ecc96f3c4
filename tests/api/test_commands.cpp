// The command builders against the fake service: every command's query as it arrives, and the
// reply handling of each id driven through the reply slot.

#include "api_testsupport.h"

#include <QSignalSpy>

#include <functional>

using namespace apitest;

namespace {

// Pins both directions of Orv: which query a call puts on the wire, and which signal values a
// reply turns into. For queries, calls go to a FakeApi and Split() cuts the logged line into
// command word and own parameters. For replies, CommandReplies feeds XML text straight into the
// reply slot and signal spies read what comes out, so no network is needed. The meeting round trip
// joins both, with a requester object collecting the answers. An ApiEnvironment has to exist
// before the Orv, since it opens the settings and sets the client version.
class FakeSession : public ICurrentSession
{
public:
    QString CurrentAccessCode() const override { return accessCode; }
    QString CurrentSessionId() const override { return sessionId; }
    // The blank is deliberate: it must reach the wire as %20 in the commands that send the access
    // code.
    QString accessCode = QStringLiteral("123 456");
    // The braces matter too, as they have to be percent-encoded like the ones of any other GUID.
    QString sessionId = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
};

// What follows the common parameters of a logged query, and its command word.
struct Query
{
    QString command;
    QString own;
};

// The command is the text between "&command=" and the next "&"; the own part is all that follows
// the encoded login GUID. A line with "&command=lock", the login GUID and then "&session=x" gives
// "lock" and "&session=x". This relies on the login GUID being the last common parameter.
Query Split(const QString& line)
{
    Query q;
    const qsizetype start = line.indexOf(QStringLiteral("&command="));
    // The search starts one character further on, otherwise it would find the "&" that opens
    // "&command=" itself.
    const qsizetype end = line.indexOf(QLatin1Char('&'), start + 1);
    // 9 is the length of "&command=", so the word starts there and the same 9 is taken off its
    // length.
    q.command = line.mid(start + 9, end - start - 9);
    // The GUID is encoded with the client's own UrlEncode, so the anchor matches the form in which
    // the query carries it. When it is not found, the own part stays empty.
    const QString anchor = QStringLiteral("&locationkey=") + Orv::UrlEncode(kLoginGuid);
    const qsizetype key = line.indexOf(anchor);
    q.own = key < 0 ? QString() : line.mid(key + anchor.size());
    return q;
}

// One row of the table: a label for failure messages, the call to make and the exact command word
// and parameters it must send.
struct GoldenCase
{
    const char* name;
    // Receives the Orv to call, so a row describes its call without making it while the table is
    // being built.
    std::function<HRESULT(Orv&)> send;
    QString command;
    QString own;
};

TEST(Commands, EachCommandSendsItsGoldenQuery)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    FakeSession session;
    // Zap, lock, unlock and closeSession take no session argument; they read the access code and
    // session id from this object.
    orv->SetCurrentSession(&session);

    const QDate from(2024, 3, 5);
    const QDate to(2024, 3, 9);
    // Only file.share writes dates as words, in the system's locale. The expected text therefore
    // has to be built at run time with the same format, while the other file commands use the
    // fixed form 2024-03-05.
    const QString shareFrom = Orv::UrlEncode(QLocale::system().toString(from, QStringLiteral("ddd MMM d yyyy")));
    const QString shareTo = Orv::UrlEncode(QLocale::system().toString(to, QStringLiteral("ddd MMM d yyyy")));
    const QString guid = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}");
    const QString encGuid = Orv::UrlEncode(guid);
    const QString encSession = Orv::UrlEncode(session.sessionId);

    // The name has an "&" so that a value left unencoded would split the query, and the access
    // code says "never sent" because neither addMeeting nor updateMeeting may contain it.
    CPlannedSession meeting;
    meeting.id = 42;
    meeting.name = QStringLiteral("Team & co");
    meeting.voiceType = 6;
    meeting.moderatorPin = QStringLiteral("1234");
    meeting.voiceOptions = QStringLiteral("cmqx");
    meeting.guestsPublicChat = true;
    meeting.accessCode = QStringLiteral("never sent");

    // Blank, "&", "/" and "+" are spread over the fields, so the rows show %20, %26, %2F and %2B
    // in turn.
    CRecordedSession recording;
    recording.accessCode = QStringLiteral("12 34");
    recording.name = QStringLiteral("Talk & more");
    recording.description = QStringLiteral("d/e");
    recording.key = QStringLiteral("k+1");

    // The own parameters are compared as one string, so their order and the empty ones count as
    // well. Starting and stopping a recording share the word recorder.record and differ in their
    // parameters. Zap picks its session value by the first character of the GUID: "{bbbb..." sends
    // the session id, whereas " {x}" starts with a blank and sends the access code. In muteAll the
    // excluded entries are joined with a comma, which is encoded as %2C.
    const std::vector<GoldenCase> cases = {
        {"nearestServer", [&](Orv& o) { return o.GetClosestServers(QStringLiteral("Ber lin"), QStringLiteral("c")); },
         QStringLiteral("getNearestServer"), QStringLiteral("&server=Ber%20lin")},
        {"moduleDetails",
         [&](Orv& o) { return o.GetModuleInfo(QStringLiteral("kn4 setup"), QStringLiteral("kn&"), nullptr); },
         QStringLiteral("getModuleDetails"), QStringLiteral("&module=kn4%20setup&skin=kn%26&host=0&preview=0")},
        {"uploadSuccessFalse", [&](Orv& o) { return o.UploadFileSuccess(QStringLiteral("/h 1"), false, nullptr); },
         QStringLiteral("file.uploadSuccess"), QStringLiteral("&l=0&h=%2Fh%201&b=0")},
        {"uploadSuccessTrue", [&](Orv& o) { return o.UploadFileSuccess(QStringLiteral("/h"), true, nullptr); },
         QStringLiteral("file.uploadSuccess"), QStringLiteral("&l=0&h=%2Fh&b=1")},
        {"getDownloadKey",
         [&](Orv& o) { return o.DownloadFile(7, QStringLiteral("h 1"), QStringLiteral("/nonexistent/x"), nullptr, nullptr); },
         QStringLiteral("file.getDownloadKey"), QStringLiteral("&did=7&h=h%201")},
        {"getVideos", [&](Orv& o) { return o.GetVideos(nullptr); }, QStringLiteral("getVideos"), QString()},
        {"myRecordings", [&](Orv& o) { return o.GetRecordings(nullptr); }, QStringLiteral("recorder.myRecordings"),
         QString()},
        {"startRecording", [&](Orv& o) { return o.StartRecording(recording, nullptr); },
         QStringLiteral("recorder.record"), QStringLiteral("&p=12%2034&d=d%2Fe&n=Talk%20%26%20more")},
        {"stopRecording", [&](Orv& o) { return o.StopRecording(recording, nullptr); },
         QStringLiteral("recorder.record"), QStringLiteral("&p=12%2034&recordingkey=k%2B1")},
        {"stopRecordingEmpty", [&](Orv& o) { return o.StopRecording(CRecordedSession(), nullptr); },
         QStringLiteral("recorder.record"), QStringLiteral("&p=&recordingkey=")},
        {"deleteRecording", [&](Orv& o) { return o.DeleteRecording(recording, nullptr); },
         QStringLiteral("recorder.deleteRecording"), QStringLiteral("&k=k%2B1")},
        {"updateRecording", [&](Orv& o) { return o.UpdateRecording(recording, nullptr); },
         QStringLiteral("recorder.updateRecording"), QStringLiteral("&k=k%2B1&n=Talk%20%26%20more&d=d%2Fe")},
        {"durationsFalse", [&](Orv& o) { return o.UpdateRecordingDurations(false, nullptr); },
         QStringLiteral("recorder.updateDurations"), QStringLiteral("&all=false")},
        {"durationsTrue", [&](Orv& o) { return o.UpdateRecordingDurations(true, nullptr); },
         QStringLiteral("recorder.updateDurations"), QStringLiteral("&all=true")},
        {"play", [&](Orv& o) { return o.PlayRecordingIntoSession(QStringLiteral("55"), QStringLiteral("k&"), nullptr); },
         QStringLiteral("recorder.play"), QStringLiteral("&p=55&k=k%26")},
        {"getMeetings", [&](Orv& o) { return o.GetSessions(nullptr); }, QStringLiteral("getMeetings"), QString()},
        {"addMeeting", [&](Orv& o) { return o.AddSession(meeting, nullptr); }, QStringLiteral("addMeeting"),
         QStringLiteral("&vtn=6&unmuteSelf=1&l=0&pr=0&pu=1&s=2&n=Team%20%26%20co&vp=1234&vn=&vg=&vf=cmqx")},
        {"addMeetingEmpty", [&](Orv& o) { return o.AddSession(CPlannedSession(), nullptr); },
         QStringLiteral("addMeeting"), QStringLiteral("&vtn=0&unmuteSelf=1&l=0&pr=0&pu=0&s=2&n=&vp=&vn=&vg=&vf=")},
        {"updateMeeting", [&](Orv& o) { return o.UpdateSession(meeting, nullptr); }, QStringLiteral("updateMeeting"),
         QStringLiteral("&i=42&vtn=6&unmuteSelf=1&l=0&pr=0&pu=1&s=2&n=Team%20%26%20co&vp=1234&vn=&vg=&vf=cmqx")},
        {"removeMeeting", [&](Orv& o) { return o.RemoveSession(meeting, nullptr); }, QStringLiteral("removeMeeting"),
         QStringLiteral("&i=42")},
        {"addModerator", [&](Orv& o) { return o.AddModerator(guid, QStringLiteral("s 1"), nullptr); },
         QStringLiteral("addModerator"), QStringLiteral("&guid=%1&session=s%201").arg(encGuid)},
        {"addModeratorEmpty", [&](Orv& o) { return o.AddModerator(QString(), QString(), nullptr); },
         QStringLiteral("addModerator"), QStringLiteral("&guid=&session=")},
        {"removeModerator", [&](Orv& o) { return o.RemoveModerator(guid, QStringLiteral("s"), nullptr); },
         QStringLiteral("removeModerator"), QStringLiteral("&guid=%1&session=s").arg(encGuid)},
        {"mute", [&](Orv& o) { return o.Mute(QStringLiteral("12 34"), guid, true, nullptr); }, QStringLiteral("mute"),
         QStringLiteral("&guid=%1&session=12%2034&b=1").arg(encGuid)},
        {"muteAllNoExclude", [&](Orv& o) { return o.MuteAll(QStringLiteral("1234"), false, true, {}, nullptr); },
         QStringLiteral("muteAll"), QStringLiteral("&session=1234&b=0&moderators=1&exclude=")},
        {"muteAllExclude",
         [&](Orv& o) { return o.MuteAll(QStringLiteral("1234"), true, false, {QStringLiteral("a&b"), guid}, nullptr); },
         QStringLiteral("muteAll"), QStringLiteral("&session=1234&b=1&moderators=0&exclude=a%26b%2C") + encGuid},
        {"zapBraced", [&](Orv& o) { return o.Zap(guid, nullptr); }, QStringLiteral("zap"),
         QStringLiteral("&guid=%1&session=%2").arg(encGuid, encSession)},
        {"zapBlankBraced", [&](Orv& o) { return o.Zap(QStringLiteral(" {x}"), nullptr); }, QStringLiteral("zap"),
         QStringLiteral("&guid=%20%7Bx%7D&session=123%20456")},
        {"lock", [&](Orv& o) { return o.Lock(nullptr); }, QStringLiteral("lock"),
         QStringLiteral("&session=%1&pin=123%20456").arg(encSession)},
        {"unlock", [&](Orv& o) { return o.UnLock(nullptr); }, QStringLiteral("unlock"),
         QStringLiteral("&session=%1&pin=123%20456").arg(encSession)},
        {"closeSession", [&](Orv& o) { return o.EndSession(nullptr); }, QStringLiteral("closeSession"),
         QStringLiteral("&session=%1&pin=123%20456").arg(encSession)},
        {"joinQ", [&](Orv& o) { return o.JoinQueue(QStringLiteral("q 1"), nullptr); }, QStringLiteral("asterisk.joinQ"),
         QStringLiteral("&q=q%201")},
        {"leaveQ", [&](Orv& o) { return o.LeaveQueue(QStringLiteral("q2"), nullptr); },
         QStringLiteral("asterisk.leaveQ"), QStringLiteral("&q=q2")},
        {"getParticipants", [&](Orv& o) { return o.GetVoiceParticipants(QStringLiteral("987"), nullptr); },
         QStringLiteral("asterisk.getParticipants"), QStringLiteral("&pin=987")},
        {"four11", [&](Orv& o) { return o.Four11Lookup(QStringLiteral("+1 555"), true, QVariant(), nullptr); },
         QStringLiteral("four11.lookup"), QStringLiteral("&number=%2B1%20555&quick=1")},
        {"emailInvite",
         [&](Orv& o) {
             // The addresses go out as the one string they came in: the comma and blank between
             // them become %2C%20 and nothing is split.
             return o.SendEmailInvite(QStringLiteral("777"), QStringLiteral("a@x.org, b@y.org"), true, true, true,
                                      nullptr);
         },
         QStringLiteral("emailInvite"),
         QStringLiteral("&ac=777&e=a%40x.org%2C%20b%40y.org&ask=1&conf=1&support=1")},
        {"supportRequest",
         [&](Orv& o) {
             // This call has no requester argument. The plus sign in the address must become %2B,
             // since many servers read a bare "+" in a query as a blank.
             return o.SupportRequest(3, QStringLiteral("a+b&c@x.org"), QStringLiteral("Sub j"), QStringLiteral("d"));
         },
         QStringLiteral("supportRequest"), QStringLiteral("&t=3&e=a%2Bb%26c%40x.org&s=Sub%20j&d=d")},
        {"listAll", [&](Orv& o) { return o.ListAllMyFiles(nullptr); }, QStringLiteral("file.list"), QString()},
        {"listNullDates", [&](Orv& o) { return o.ListMyFiles(0, 2, QDate(), QDate(), nullptr); },
         QStringLiteral("file.list"), QStringLiteral("&t=0&a=2&df=&dt=")},
        {"listDates", [&](Orv& o) { return o.ListMyFiles(0, 1, from, to, nullptr); }, QStringLiteral("file.list"),
         QStringLiteral("&t=0&a=1&df=2024-03-05&dt=2024-03-09")},
        {"shareNoFrom",
         [&](Orv& o) { return o.FileVisibleTo(0, 0, QDate(), to, {QStringLiteral("5")}, {QStringLiteral("9")}, nullptr); },
         QStringLiteral("file.share"), QStringLiteral("&t=0&a=0&did=5&mid=9")},
        {"shareFromOnly",
         [&](Orv& o) {
             // With a valid start date both date parameters are sent, the end one empty here.
             // Without a start date, as in the row before, both are left out although an end date
             // was given. Several file ids repeat the did parameter.
             return o.FileVisibleTo(0, 1, from, QDate(), {QStringLiteral("5"), QStringLiteral("6")}, {}, nullptr);
         },
         QStringLiteral("file.share"), QStringLiteral("&t=0&a=1&df=%1&dt=&did=5&did=6").arg(shareFrom)},
        {"shareBoth",
         [&](Orv& o) { return o.FileVisibleTo(0, 1, from, to, {QStringLiteral("5")}, {}, nullptr); },
         QStringLiteral("file.share"), QStringLiteral("&t=0&a=1&df=%1&dt=%2&did=5").arg(shareFrom, shareTo)},
        {"unshare",
         [&](Orv& o) {
             // Taking a share back differs from sharing: the dates are in the numeric form, and
             // the blank in the member value shows that it is encoded.
             return o.FileHiddenFrom(0, 0, from, QDate(), {QStringLiteral("5")}, {QStringLiteral("9 1")}, nullptr);
         },
         QStringLiteral("file.unshare"), QStringLiteral("&t=0&a=0&df=2024-03-05&dt=&did=5&mid=9%201")},
        {"archive", [&](Orv& o) { return o.FileArchive(0, 0, from, to, true, {QStringLiteral("5")}, nullptr); },
         QStringLiteral("file.archive"), QStringLiteral("&t=0&a=0&df=2024-03-05&dt=2024-03-09&b=1&did=5")},
        {"delete",
         [&](Orv& o) { return o.FileDelete(-1, 0, QDate(), QDate(), {QStringLiteral("5"), QStringLiteral("7")}, nullptr); },
         QStringLiteral("file.delete"), QStringLiteral("&t=-1&a=0&df=&dt=&did=5&did=7")},
        {"edit",
         [&](Orv& o) {
             // The largest unsigned 64-bit number, 2^64 - 1. Passed through a signed type it would
             // be sent as -1.
             return o.FileEditInfo(18446744073709551615ull, QStringLiteral("/h 1"), QStringLiteral("N&m"),
                                   QStringLiteral("d"), nullptr);
         },
         QStringLiteral("file.edit"), QStringLiteral("&did=18446744073709551615&h=%2Fh%201&n=N%26m&desc=d")},
    };

    for (size_t i = 0; i < cases.size(); ++i) {
        // Names the row in each failure message, as the checks below are the same for the whole
        // table.
        SCOPED_TRACE(cases[i].name);
        // A result of 0 or more only says that the request was accepted; what was sent is learned
        // from the log.
        ASSERT_GE(cases[i].send(*orv), 0);
        // One at a time, so the log's order is the table's.
        const QStringList lines = fake.queries(int(i) + 1);
        // Row 0 waits for one line, row 1 for two and so on. An exact count also shows that each
        // call sent one query, and it stops the test if the wait ran out.
        ASSERT_EQ(lines.size(), qsizetype(i) + 1);
        const Query q = Split(lines.last());
        EXPECT_EQ(q.command, cases[i].command);
        EXPECT_EQ(q.own, cases[i].own) << lines.last().toStdString();
    }
}

// Calls without a required argument must report an error, and file commands without file ids must
// report success. In both cases nothing may be sent, which the log proves at the end.
TEST(Commands, RequiredArgumentsMissingSendNothing)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // The usual HRESULT for an invalid argument. Its top bit is set, so as a signed number it is
    // negative and counts as a failure.
    const HRESULT invalid = static_cast<HRESULT>(0x80070057u);
    // Where two arguments are required, each is left empty in turn, so that one check cannot hide
    // the other.
    EXPECT_EQ(orv->Mute(QString(), QStringLiteral("g"), true, nullptr), invalid);
    EXPECT_EQ(orv->Mute(QStringLiteral("s"), QString(), true, nullptr), invalid);
    EXPECT_EQ(orv->MuteAll(QString(), true, true, {}, nullptr), invalid);
    EXPECT_EQ(orv->Zap(QString(), nullptr), invalid);
    EXPECT_EQ(orv->JoinQueue(QString(), nullptr), invalid);
    EXPECT_EQ(orv->LeaveQueue(QString(), nullptr), invalid);
    EXPECT_EQ(orv->GetVoiceParticipants(QString(), nullptr), invalid);
    EXPECT_EQ(orv->Four11Lookup(QString(), false, QVariant(), nullptr), invalid);
    EXPECT_EQ(orv->StartRecording(CRecordedSession(), nullptr), invalid);
    EXPECT_EQ(orv->DeleteRecording(CRecordedSession(), nullptr), invalid);
    EXPECT_EQ(orv->UpdateRecording(CRecordedSession(), nullptr), invalid);
    EXPECT_EQ(orv->PlayRecordingIntoSession(QString(), QStringLiteral("k"), nullptr), invalid);
    EXPECT_EQ(orv->PlayRecordingIntoSession(QStringLiteral("1"), QString(), nullptr), invalid);
    EXPECT_EQ(orv->SendEmailInvite(QString(), QStringLiteral("a@b"), false, false, false, nullptr), invalid);
    EXPECT_EQ(orv->SendEmailInvite(QStringLiteral("1"), QString(), false, false, false, nullptr), invalid);
    // A command for no files has nothing to do, so it succeeds quietly. Here a member is named but
    // no file, which is still nothing to share.
    EXPECT_GE(orv->FileVisibleTo(0, 0, QDate(), QDate(), {}, {QStringLiteral("1")}, nullptr), 0);
    EXPECT_GE(orv->FileHiddenFrom(0, 0, QDate(), QDate(), {}, {}, nullptr), 0);
    EXPECT_GE(orv->FileArchive(0, 0, QDate(), QDate(), true, {}, nullptr), 0);
    EXPECT_GE(orv->FileDelete(0, 0, QDate(), QDate(), {}, nullptr), 0);
    // A marker command: when it arrives first, nothing went before it.
    ASSERT_GE(orv->JoinQueue(QStringLiteral("marker"), nullptr), 0);
    const QStringList lines = fake.queries(1);
    // The log is only appended to, and the calls above were made first. One line holding the
    // marker's command therefore rules out an earlier query.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(Split(lines.first()).command, QStringLiteral("asterisk.joinQ"));

    // Without a login identifier nothing can be framed.
    orv->SetLoginGuid(QString());
    EXPECT_LT(orv->Lock(nullptr), 0);
    EXPECT_LT(orv->ListAllMyFiles(nullptr), 0);
}

// Replies of each id, fed to the reply slot.
class CommandReplies : public testing::Test
{
protected:
    // Declared before the Orv, so it is built first and destroyed last: settings and proxy list
    // are there for the whole life of the Orv.
    ApiEnvironment env;
    Orv orv;

    // Plays the part of the HTTP client. The command id chooses the reply handling, and data is
    // the value that was attached when the request was made, which many signals hand back. No
    // requester is given, so results are read from the signals of the Orv. The status can be set
    // to imitate a failed connection.
    void Reply(int cmd, const QString& body, const QVariant& data = QVariant(), int status = 200)
    {
        orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control?cmdseq=0"), status, body, cmd,
                                   nullptr, data);
    }
};

// Unlike the simple replies, the absence of an error is not enough here: the result element has to
// say true. The signal carries success, the GUID from the request data and whether this was an add
// or a remove.
TEST_F(CommandReplies, ModeratorStatusNeedsATrueResult)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvModeratorStatus);
    Reply(Orv::CmdAddModerator, QStringLiteral("<zorbeth><result>true</result></zorbeth>"), QStringLiteral("g1"));
    Reply(Orv::CmdAddModerator, QStringLiteral("<zorbeth><result>false</result></zorbeth>"), QStringLiteral("g2"));
    Reply(Orv::CmdRemoveModerator, QStringLiteral("<zorbeth><result>true</result></zorbeth>"), QStringLiteral("g3"));
    // An error outweighs a true result, so this one has to be reported as failed.
    Reply(Orv::CmdRemoveModerator,
          QStringLiteral("<zorbeth><error>no</error><result>true</result></zorbeth>"), QStringLiteral("g4"));
    ASSERT_EQ(spy.size(), 4);
    // The third value is true for the two adds and false for the two removes, whatever the
    // outcome.
    const QList<QVariantList> expected{{true, QStringLiteral("g1"), true},
                                       {false, QStringLiteral("g2"), true},
                                       {true, QStringLiteral("g3"), false},
                                       {false, QStringLiteral("g4"), false}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spy.at(i), expected.at(i)) << i;
}

// For these commands success just means that the reply has no error element. The second signal
// value is the request's own data, passed back unchanged so that a listener can tell which request
// was answered.
TEST_F(CommandReplies, SimpleRepliesCarryTheRequestData)
{
    QSignalSpy mute(&orv, &Orv::SignalOrvMute);
    QSignalSpy muteAll(&orv, &Orv::SignalOrvMuteAll);
    QSignalSpy zap(&orv, &Orv::SignalOrvZap);
    QSignalSpy lock(&orv, &Orv::SignalOrvLock);
    QSignalSpy unlock(&orv, &Orv::SignalOrvUnLock);
    QSignalSpy end(&orv, &Orv::SignalOrvEndSession);
    QSignalSpy invite(&orv, &Orv::SignalOrvSendEmailInvite);
    QSignalSpy support(&orv, &Orv::SignalOrvSupportRequest);
    QSignalSpy get(&orv, &Orv::SignalOrvGet);
    // An empty root element already counts as a success, because nothing in it says otherwise.
    const QString ok = QStringLiteral("<zorbeth></zorbeth>");
    const QString failed = QStringLiteral("<zorbeth><error>410 down</error></zorbeth>");
    Reply(Orv::CmdMute, ok, true);
    Reply(Orv::CmdMuteAll, failed, true);
    Reply(Orv::CmdZap, ok, QStringLiteral("{g}"));
    Reply(Orv::CmdLock, ok, QStringLiteral("111"));
    Reply(Orv::CmdUnLock, failed, QStringLiteral("222"));
    Reply(Orv::CmdEndSession, ok, QStringLiteral("333"));
    Reply(Orv::CmdEmailInvite, failed, QStringLiteral("444"));
    Reply(Orv::CmdSupportRequest, ok, 0);
    Reply(Orv::CmdSupportRequest, failed, 0);
    // Holds an entity on purpose: CmdGet hands on the reply as it came, so "&amp;" must not be
    // decoded.
    const QString raw = QStringLiteral("<zorbeth><a>x &amp; y</a></zorbeth>");
    Reply(Orv::CmdGet, raw);

    // value(0) gives an empty list when nothing was emitted, so a silent handler shows up as a
    // failed comparison and not as an access out of range.
    EXPECT_EQ(mute.value(0), (QVariantList{true, true}));
    EXPECT_EQ(muteAll.value(0), (QVariantList{false, true}));
    EXPECT_EQ(zap.value(0), (QVariantList{true, QStringLiteral("{g}")}));
    EXPECT_EQ(lock.value(0), (QVariantList{true, QStringLiteral("111")}));
    EXPECT_EQ(unlock.value(0), (QVariantList{false, QStringLiteral("222")}));
    EXPECT_EQ(end.value(0), (QVariantList{true, QStringLiteral("333")}));
    // The email reply is the exception: it reports success or failure only and drops the "444" of
    // the request.
    EXPECT_EQ(invite.value(0), (QVariantList{false}));
    const QString thanks = QStringLiteral("Thank You.  Your submission was successful.");
    ASSERT_EQ(support.size(), 2);
    // The text is the same for both replies, including the failed one. Only the first value tells
    // them apart.
    EXPECT_EQ(support.at(0), (QVariantList{true, thanks}));
    EXPECT_EQ(support.at(1), (QVariantList{false, thanks}));
    EXPECT_EQ(get.value(0), (QVariantList{true, raw}));
}

// The list ends at the first participant element without content, and whatever follows it is
// dropped. An error in the reply gives an empty list.
TEST_F(CommandReplies, VoiceParticipantsStopAtAnEmptyElement)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvVoiceParticipants);
    const QString uuid = QStringLiteral("{cccccccc-0000-0000-0000-000000000003}");
    // Both %1 places take the same GUID: once as a name and once in the g element. The participant
    // called Late comes after the empty element and must not appear.
    Reply(Orv::CmdVoiceParticipants,
          QStringLiteral("<zorbeth><p><n>%1</n><i>555</i><c>SIP/1</c><m>true</m></p><p><n>Ada</n><g>%1</g></p>"
                         "<p></p><p><n>Late</n></p></zorbeth>")
              .arg(uuid));
    Reply(Orv::CmdVoiceParticipants, QStringLiteral("<zorbeth><p><n>Bob</n></p><p></p><p><n>Cy</n></p></zorbeth>"));
    Reply(Orv::CmdVoiceParticipants, QStringLiteral("<zorbeth><error>x</error><p><n>Bob</n></p></zorbeth>"));
    ASSERT_EQ(spy.size(), 3);

    const auto first = spy.at(0).at(1).value<CVoiceParticipantList>();
    ASSERT_EQ(first.size(), 2);
    // A name that is itself a GUID is not shown as a name. It moves to clientGuid and the caller
    // name becomes "$:".
    EXPECT_EQ(first[0].callerName, QStringLiteral("$:"));
    EXPECT_EQ(first[0].clientGuid, QUuid::fromString(uuid));
    EXPECT_EQ(first[0].callerId, QStringLiteral("555"));
    EXPECT_EQ(first[0].channel, QStringLiteral("SIP/1"));
    EXPECT_TRUE(first[0].muted);
    EXPECT_EQ(first[1].callerName, QStringLiteral("Ada"));
    // Here the name is an ordinary one, so it is kept and the GUID comes from the g element.
    EXPECT_EQ(first[1].clientGuid, QUuid::fromString(uuid));
    EXPECT_FALSE(first[1].muted);

    const auto second = spy.at(1).at(1).value<CVoiceParticipantList>();
    // Bob stands before the empty element and Cy after it, so one participant remains.
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].callerName, QStringLiteral("Bob"));
    EXPECT_TRUE(second[0].clientGuid.isNull());

    EXPECT_FALSE(spy.at(2).at(0).toBool());
    // Bob was in this reply as well, but next to an error no participant is read.
    EXPECT_TRUE(spy.at(2).at(1).value<CVoiceParticipantList>().isEmpty());
}

TEST_F(CommandReplies, CallerLookup)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvFour11);
    // The request data "KEY" comes back as the second signal value, ahead of the record, so the
    // answer can be matched to its lookup.
    Reply(Orv::CmdFour11,
          QStringLiteral("<zorbeth><id>7</id><number>555</number><company>A &amp; B</company><fname>Ada</fname>"
                         "<lname>L</lname><type>m</type><city>c</city><state>s</state><zip>z</zip>"
                         "<country>de</country><show>1</show></zorbeth>"),
          QStringLiteral("KEY"));
    Reply(Orv::CmdFour11, QStringLiteral("<zorbeth><error>no</error><id>7</id></zorbeth>"), QStringLiteral("K2"));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("KEY"));
    const auto r = spy.at(0).at(2).value<CFour11>();
    EXPECT_EQ(r.id, QStringLiteral("7"));
    // The reply has no such element, so the field stays empty while the others are filled.
    EXPECT_EQ(r.cnam, QString());
    // Unlike the raw CmdGet reply, values read from elements have their entities decoded.
    EXPECT_EQ(r.company, QStringLiteral("A & B"));
    EXPECT_EQ(r.country, QStringLiteral("de"));
    EXPECT_EQ(r.show, QStringLiteral("1"));
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_EQ(spy.at(1).at(1).toString(), QStringLiteral("K2"));
    // The failed reply did contain the id 7. That it stays empty shows that the fields are not
    // read beside an error.
    EXPECT_EQ(spy.at(1).at(2).value<CFour11>().id, QString());
}

// Deleting answers with the same kind of record list as listing, so one test covers both. The list
// ends at an empty record, and a reply without records is a success with an empty list.
TEST_F(CommandReplies, FileListsStopAtAnEmptyRecord)
{
    QSignalSpy list(&orv, &Orv::SignalOrvListMyFiles);
    QSignalSpy del(&orv, &Orv::SignalOrvFileDelete);
    // The record with id 13 follows an empty one and must be dropped. The values are chosen to
    // test the readers: a guest id that is no number, a negative size and two nested pins.
    Reply(Orv::CmdListMyFiles,
          QStringLiteral("<zorbeth><records><record><id>12</id><h>/f/1</h><oid>3</oid><gid>x</gid><on>o</on>"
                         "<of>O F</of><ou>ou</ou><n>N &amp; M</n><fn>a.txt</fn><s>-5</s><desc>d</desc>"
                         "<date>today</date><ms><mac>111</mac><mac>222</mac></ms></record><record></record>"
                         "<record><id>13</id></record></records></zorbeth>"));
    Reply(Orv::CmdListMyFiles, QStringLiteral("<zorbeth></zorbeth>"));
    Reply(Orv::CmdFileDelete,
          QStringLiteral("<zorbeth><error>x</error><records><record><id>1</id></record></records></zorbeth>"));
    ASSERT_EQ(list.size(), 2);
    const auto files = list.at(0).at(1).value<CArchiveList>();
    ASSERT_EQ(files.size(), 1);
    const CArchive& a = files[0];
    EXPECT_EQ(a.id, 12u);
    EXPECT_EQ(a.handle, QStringLiteral("/f/1"));
    EXPECT_EQ(a.ownerId, 3u);
    // "x" is no number and reads as 0, which does not stop the rest of the record from being read.
    EXPECT_EQ(a.guestId, 0u);
    EXPECT_EQ(a.name, QStringLiteral("N & M"));
    // The size is signed and taken as it stands, with no cut-off at zero.
    EXPECT_EQ(a.size, -5);
    // The mac elements inside ms are collected in the order of the reply.
    EXPECT_EQ(a.pins, (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
    // The spacing is part of the text: two blanks precede the date and one follows it. With an
    // empty date they meet, which explains the three blanks before "Remote" in the empty record at
    // the end.
    EXPECT_EQ(a.ToString(), QStringLiteral(" [Owner:3 'o' FullName: 'O F' UserName: 'ou'] [Guest:0 Pins: 111, 222]"
                                           " [File:12 'N & M' -5 bytes  today Remote: '/f/1' Local: 'a.txt']"));
    EXPECT_TRUE(list.at(1).at(0).toBool());
    EXPECT_TRUE(list.at(1).at(1).value<CArchiveList>().isEmpty());
    ASSERT_EQ(del.size(), 1);
    EXPECT_FALSE(del.at(0).at(0).toBool());
    // The reply held a record, but with an error the list is delivered empty.
    EXPECT_TRUE(del.at(0).at(1).value<CArchiveList>().isEmpty());

    EXPECT_EQ(CArchive().ToString(), QStringLiteral(" [Owner:0 '' FullName: '' UserName: ''] [Guest:0 Pins: ]"
                                                    " [File:0 '' 0 bytes   Remote: '' Local: '']"));
}

TEST_F(CommandReplies, FailedEditDeliversTheRequestedRecord)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvFileEditInfo);
    // Attached to the request, as the caller's copy of the record being edited.
    CArchive sent;
    sent.id = 9;
    sent.name = QStringLiteral("n");
    Reply(Orv::CmdFileEditInfo, QStringLiteral("<zorbeth><error>no</error><id>4</id></zorbeth>"),
          QVariant::fromValue(sent));
    // The request data is an int and not an archive record, so an empty record with id 0 is
    // delivered. It is still a success, since the reply has no error.
    Reply(Orv::CmdFileEditInfo, QStringLiteral("<zorbeth></zorbeth>"), QVariant(5));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    // 9 is the id that was sent. The 4 in the failed reply is ignored, so the receiver gets back
    // the record it asked about.
    EXPECT_EQ(spy.at(0).at(1).value<CArchive>().id, 9u);
    EXPECT_EQ(spy.at(0).at(1).value<CArchive>().name, QStringLiteral("n"));
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_EQ(spy.at(1).at(1).value<CArchive>().id, 0u);
}

// A recorder of the meeting replies, as the sessions dock has them.
class MeetingRequester : public QObject
{
    Q_OBJECT

public:
    // One entry for each answer to GetSessions(), success flag first, in order of arrival.
    std::vector<std::pair<bool, CPlannedSessionVector>> lists;
    // Adding, updating and removing all append here. The test counts through one sequence: add is
    // entry 0, update 1, the first remove 2 and the second remove 3.
    std::vector<std::pair<bool, CPlannedSession>> records;

public Q_SLOTS:
    // Lists have a vector of their own, so waiting for a list is not satisfied by the answer to
    // another command.
    void SlotOrvGetSessions(bool bSuccess, const CPlannedSessionVector& rSessions)
    {
        lists.emplace_back(bSuccess, rSessions);
    }
    void SlotOrvAddSession(bool bSuccess, const CPlannedSession& rSession) { records.emplace_back(bSuccess, rSession); }
    void SlotOrvUpdateSession(bool bSuccess, const CPlannedSession& rSession)
    {
        records.emplace_back(bSuccess, rSession);
    }
    void SlotOrvRemoveSession(bool bSuccess, const CPlannedSession& rSession)
    {
        records.emplace_back(bSuccess, rSession);
    }
};

// The steps build on each other, because the service keeps the meeting between calls: add, list,
// update, list, remove, remove again, list. Each answer is awaited before the next request, so the
// order of the recorded entries is certain.
TEST(Meetings, AddListUpdateRemoveAgainstTheService)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    MeetingRequester requester;
    // n is the total since the start of the test and not the number of new answers, so the
    // argument has to grow with each step.
    auto records = [&](size_t n) { return QTest::qWaitFor([&] { return requester.records.size() >= n; }, kWaitMs); };
    auto lists = [&](size_t n) { return QTest::qWaitFor([&] { return requester.lists.size() >= n; }, kWaitMs); };

    // Left out on purpose are id and access code, which the service assigns, and the fields that
    // should keep the defaults of a new record.
    CPlannedSession added;
    added.name = QStringLiteral("Weekly & <review>");
    added.voiceType = CPlannedSession::VoiceOwnService;
    added.dialInNumber = QStringLiteral("+49 30 1");
    added.moderatorPin = QStringLiteral("9876");
    added.guestPin = QStringLiteral("5432");
    added.voiceOptions = QStringLiteral("1m");
    added.guestsSeeParticipants = true;
    ASSERT_GE(orv->AddSession(added, &requester), 0);
    ASSERT_TRUE(records(1));
    ASSERT_TRUE(requester.records[0].first);
    // The answer to adding is the record that was sent, completed with the id and access code the
    // service gave it.
    const CPlannedSession created = requester.records[0].second;
    EXPECT_NE(created.id, 0u);
    EXPECT_FALSE(created.accessCode.isEmpty());
    EXPECT_EQ(created.name, added.name);

    ASSERT_GE(orv->GetSessions(&requester), 0);
    ASSERT_TRUE(lists(1));
    ASSERT_TRUE(requester.lists[0].first);
    ASSERT_EQ(requester.lists[0].second.size(), 1);
    const CPlannedSession listed = requester.lists[0].second[0];
    EXPECT_EQ(listed.id, created.id);
    EXPECT_EQ(listed.accessCode, created.accessCode);
    // The name contains "&" and angle brackets, so it only survives if it is encoded in the query
    // and decoded from the XML of the list.
    EXPECT_EQ(listed.name, added.name);
    EXPECT_TRUE(listed.guestsSeeParticipants);
    // Neither this nor s below was set before sending. They come back as true and 2, the values a
    // new record starts with, which addMeeting sends.
    EXPECT_TRUE(listed.unmuteSelf);
    EXPECT_EQ(listed.s, 2);
    EXPECT_EQ(listed.voiceOptions, QStringLiteral("1m"));
    // Derived on reading: the own teleconferencing service's number and codes.
    EXPECT_EQ(listed.dialInText, QStringLiteral("+49 30 1"));
    EXPECT_EQ(listed.moderatorCodeText, QStringLiteral("9876"));
    EXPECT_EQ(listed.guestCodeText, QStringLiteral("5432"));
    EXPECT_TRUE(listed.dialInAvailable);

    // Copied from the listed record, so it has the id by which the service finds the meeting to
    // change.
    CPlannedSession changed = listed;
    changed.name = QStringLiteral("Renamed");
    // Takes away the dial-in service. The dial-in number stays in the record, so the later check
    // shows that availability follows the voice type and not the number alone.
    changed.voiceType = 0;
    ASSERT_GE(orv->UpdateSession(changed, &requester), 0);
    ASSERT_TRUE(records(2));
    EXPECT_TRUE(requester.records[1].first);
    EXPECT_EQ(requester.records[1].second.id, created.id);

    ASSERT_GE(orv->GetSessions(&requester), 0);
    ASSERT_TRUE(lists(2));
    ASSERT_EQ(requester.lists[1].second.size(), 1);
    EXPECT_EQ(requester.lists[1].second[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(requester.lists[1].second[0].voiceType, 0);
    EXPECT_FALSE(requester.lists[1].second[0].dialInAvailable);

    ASSERT_GE(orv->RemoveSession(changed, &requester), 0);
    ASSERT_TRUE(records(3));
    EXPECT_TRUE(requester.records[2].first);
    // Removing it again fails and hands back the record as it was sent.
    ASSERT_GE(orv->RemoveSession(changed, &requester), 0);
    ASSERT_TRUE(records(4));
    EXPECT_FALSE(requester.records[3].first);
    // removeMeeting sends nothing but the id, so name and access code in this failed answer can
    // only come from the request's own record.
    EXPECT_EQ(requester.records[3].second.name, changed.name);
    EXPECT_EQ(requester.records[3].second.accessCode, changed.accessCode);

    ASSERT_GE(orv->GetSessions(&requester), 0);
    ASSERT_TRUE(lists(3));
    // An account without meetings is still a successful answer with an empty list.
    EXPECT_TRUE(requester.lists[2].first);
    EXPECT_TRUE(requester.lists[2].second.isEmpty());
}

// The texts depend on the voice type and on the numbers handed in. Each row gives the type, toll
// and toll-free number and then the flag and texts expected from them.
TEST(Meetings, DialInTextsByVoiceType)
{
    struct Case
    {
        qint32 voiceType;
        QString toll;
        QString tollfree;
        bool voip;
        // An empty text means that no dial-in is offered; dialInAvailable has to agree with it in
        // each row.
        QString dialIn;
        QString moderatorCode;
        QString guestCode;
    };
    const QString basic = QStringLiteral("+1 800 BASIC");
    // Type 0 offers nothing. Type 3 uses the basic number and the access code with "#" for both
    // roles. Type 6 shows the toll number and sets voip. Type 12 joins toll and toll-free as "A or
    // B", shows equal numbers once and skips an empty one. Type 64 takes number and codes from the
    // record itself, and still does so when bit 2 is set as well.
    const std::vector<Case> cases = {
        {0, QStringLiteral("A"), QStringLiteral("B"), false, QString(), QString(), QStringLiteral("listed")},
        {3, QStringLiteral("A"), QStringLiteral("B"), false, basic, QStringLiteral("1234#"), QStringLiteral("1234#")},
        {6, QStringLiteral("A"), QStringLiteral("B"), true, QStringLiteral("A"), QString(), QStringLiteral("listed")},
        {12, QStringLiteral("A"), QStringLiteral("B"), false, QStringLiteral("A or B"), QString(),
         QStringLiteral("listed")},
        {12, QStringLiteral("A"), QStringLiteral("A"), false, QStringLiteral("A"), QString(), QStringLiteral("listed")},
        {12, QString(), QStringLiteral("B"), false, QStringLiteral("B"), QString(), QStringLiteral("listed")},
        {12, QString(), QString(), false, QString(), QString(), QStringLiteral("listed")},
        {64, QStringLiteral("A"), QStringLiteral("B"), false, QStringLiteral("own"), QStringLiteral("mp"),
         QStringLiteral("gp")},
        {64 | 2, QStringLiteral("A"), QStringLiteral("B"), false, QStringLiteral("own"), QStringLiteral("mp"),
         QStringLiteral("gp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voiceType << " " << c.toll.toStdString() << "/" << c.tollfree.toStdString());
        CPlannedSession m;
        m.voiceType = c.voiceType;
        // Source of the "1234#" expected for type 3; the other rows must not show it.
        m.accessCode = QStringLiteral("1234");
        m.dialInNumber = QStringLiteral("own");
        m.moderatorPin = QStringLiteral("mp");
        m.guestPin = QStringLiteral("gp");
        // Marks a guest code that was read from a list. Rows that do not set a code of their own
        // must leave it alone, so "listed" is expected for types 0, 6 and 12.
        m.guestCodeText = QStringLiteral("listed");
        // Planted so that the check below can see it being cleared, which has to happen for each
        // voice type.
        m.moderatorPinText = QStringLiteral("stale");
        m.UpdateDialInInfo(basic, c.toll, c.tollfree);
        EXPECT_EQ(m.voip, c.voip);
        EXPECT_EQ(m.dialInText, c.dialIn);
        EXPECT_EQ(m.dialInAvailable, !c.dialIn.isEmpty());
        EXPECT_EQ(m.moderatorCodeText, c.moderatorCode);
        EXPECT_EQ(m.guestCodeText, c.guestCode);
        EXPECT_TRUE(m.moderatorPinText.isEmpty());
        // Nothing that goes to the service changes.
        EXPECT_EQ(m.moderatorPin, QStringLiteral("mp"));
        EXPECT_EQ(m.voiceType, c.voiceType);
    }
    // Own-service texts follow the codes also when they are empty.
    CPlannedSession empty;
    // With no codes in the record, the guest code has to change from "listed" to empty. The
    // earlier text must not stay behind as a fallback.
    empty.voiceType = 64;
    empty.guestCodeText = QStringLiteral("listed");
    empty.UpdateDialInInfo(basic, QString(), QString());
    EXPECT_TRUE(empty.dialInText.isEmpty());
    EXPECT_TRUE(empty.guestCodeText.isEmpty());
}

// The list ends at the first item without content, and numbers that cannot be read become 0.
TEST_F(CommandReplies, MeetingListStopsAtAnEmptyItemAndReadsDefaults)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvGetSessions);
    // The second item holds only blanks and counts as empty, so the meeting with id 8 after it is
    // not read. The voice type "x" of the first one reads as 0.
    Reply(Orv::CmdGetSessions,
          QStringLiteral("<zorbeth><r><i>7</i><n>A</n><vtn>x</vtn></r><r>  </r><r><i>8</i></r></zorbeth>"));
    Reply(Orv::CmdGetSessions, QStringLiteral("<zorbeth></zorbeth>"));
    Reply(Orv::CmdGetSessions, QStringLiteral("<zorbeth><error>no</error><r><i>7</i></r></zorbeth>"));
    ASSERT_EQ(spy.size(), 3);
    const auto first = spy.at(0).at(1).value<CPlannedSessionVector>();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].id, 7u);
    EXPECT_EQ(first[0].name, QStringLiteral("A"));
    EXPECT_EQ(first[0].voiceType, 0);
    // A listed session starts from the readers' defaults, not the new record's.
    EXPECT_FALSE(first[0].unmuteSelf);
    // A new record would have 2 here, as the addMeeting queries show; an item without the element
    // gives 0.
    EXPECT_EQ(first[0].s, 0);
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    // No items and no error is a success, unlike the third reply, whose item is dropped because of
    // its error.
    EXPECT_TRUE(spy.at(1).at(1).value<CPlannedSessionVector>().isEmpty());
    EXPECT_FALSE(spy.at(2).at(0).toBool());
    EXPECT_TRUE(spy.at(2).at(1).value<CPlannedSessionVector>().isEmpty());
}

// The same record is attached to three replies. On success id and access code are taken from the
// reply even when it lacks them; on failure the record stays as sent.
TEST_F(CommandReplies, MeetingRecordRepliesTakeIdAndPinOnlyOnSuccess)
{
    QSignalSpy add(&orv, &Orv::SignalOrvAddSession);
    CPlannedSession sent;
    sent.id = 5;
    sent.accessCode = QStringLiteral("old");
    Reply(Orv::CmdAddSession, QStringLiteral("<zorbeth></zorbeth>"), QVariant::fromValue(sent));
    Reply(Orv::CmdAddSession, QStringLiteral("<zorbeth><id>9</id><pin>777</pin></zorbeth>"), QVariant::fromValue(sent));
    Reply(Orv::CmdAddSession, QStringLiteral("<zorbeth><error>x</error><id>9</id><pin>777</pin></zorbeth>"),
          QVariant::fromValue(sent));
    ASSERT_EQ(add.size(), 3);
    const auto r0 = add.at(0).at(1).value<CPlannedSession>();
    // The reply was a success without an id, so the 5 that was sent is replaced by 0 and the
    // access code by an empty one.
    EXPECT_EQ(r0.id, 0u);
    EXPECT_TRUE(r0.accessCode.isEmpty());
    const auto r1 = add.at(1).at(1).value<CPlannedSession>();
    EXPECT_EQ(r1.id, 9u);
    EXPECT_EQ(r1.accessCode, QStringLiteral("777"));
    const auto r2 = add.at(2).at(1).value<CPlannedSession>();
    EXPECT_FALSE(add.at(2).at(0).toBool());
    // 9 and 777 were in this reply too, but the error keeps the sent values 5 and "old".
    EXPECT_EQ(r2.id, 5u);
    EXPECT_EQ(r2.accessCode, QStringLiteral("old"));
}

TEST_F(CommandReplies, RecordingListsAndSingleRecordings)
{
    QSignalSpy recordings(&orv, &Orv::SignalOrvGetRecordings);
    QSignalSpy videos(&orv, &Orv::SignalOrvGetVideos);
    QSignalSpy start(&orv, &Orv::SignalOrvStartRecording);
    QSignalSpy durations(&orv, &Orv::SignalOrvUpdateRecordingDurations);
    QSignalSpy play(&orv, &Orv::SignalOrvPlayRecordingIntoSession);
    // Four record elements, of which two count. The second holds only an unknown element, which is
    // content enough to make it an item. The third is empty and ends the list, so k4 is never
    // reached.
    Reply(Orv::CmdGetRecordings,
          QStringLiteral("<zorbeth><records><record><h>k1</h><n>A</n><t>-1</t><hd>false</hd><o>1</o></record>"
                         "<record><x/></record><record></record><record><h>k4</h></record></records></zorbeth>"));
    Reply(Orv::CmdGetVideos, QStringLiteral("<zorbeth><records><record><t>abc</t></record></records></zorbeth>"));
    Reply(Orv::CmdGetVideos, QStringLiteral("<zorbeth><error>x</error><records><record><h>k</h></record></records>"
                                            "</zorbeth>"));
    ASSERT_EQ(recordings.size(), 1);
    const auto list = recordings.at(0).at(1).value<CRecordedSessionVector>();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].key, QStringLiteral("k1"));
    // A negative duration is passed on as it is.
    EXPECT_EQ(list[0].duration, -1);
    // The flags accept words and digits: "false" is false and "1" is true. hv is not in the item
    // and therefore takes its default, true.
    EXPECT_FALSE(list[0].hd);
    EXPECT_TRUE(list[0].hv);
    EXPECT_TRUE(list[0].o);
    // An item with none of the elements.
    EXPECT_TRUE(list[1].key.isEmpty());
    EXPECT_EQ(list[1].duration, 0);
    EXPECT_FALSE(list[1].au || list[1].o || list[1].mp);
    // An item that names no flags has hd and hv on, and au, o and mp off.
    EXPECT_TRUE(list[1].hd && list[1].hv);
    ASSERT_EQ(videos.size(), 2);
    EXPECT_EQ(videos.at(0).at(1).value<CRecordedSessionVector>().value(0).duration, 0);
    EXPECT_FALSE(videos.at(1).at(0).toBool());
    // The failed reply contained a record, yet the list arrives empty.
    EXPECT_TRUE(videos.at(1).at(1).value<CRecordedSessionVector>().isEmpty());

    // The key "old" is there to show whether the reply's key replaces it.
    CRecordedSession sent;
    sent.accessCode = QStringLiteral("99");
    sent.key = QStringLiteral("old");
    Reply(Orv::CmdStartRecording, QStringLiteral("<zorbeth><key>new</key></zorbeth>"), QVariant::fromValue(sent));
    Reply(Orv::CmdStartRecording, QStringLiteral("<zorbeth></zorbeth>"), QVariant::fromValue(sent));
    ASSERT_EQ(start.size(), 2);
    EXPECT_EQ(start.at(0).at(1).value<CRecordedSession>().key, QStringLiteral("new"));
    // Only the key is taken from the reply; the access code is still that of the request.
    EXPECT_EQ(start.at(0).at(1).value<CRecordedSession>().accessCode, QStringLiteral("99"));
    EXPECT_TRUE(start.at(1).at(0).toBool());
    // A success without a key element clears the key, so "old" must not remain as if it belonged
    // to the new recording.
    EXPECT_TRUE(start.at(1).at(1).value<CRecordedSession>().key.isEmpty());

    // The request's own flag comes back as the second value, so both settings are sent once to
    // show that it is not fixed.
    Reply(Orv::CmdUpdateRecordingDurations, QStringLiteral("<zorbeth></zorbeth>"), false);
    Reply(Orv::CmdUpdateRecordingDurations, QStringLiteral("<zorbeth></zorbeth>"), true);
    EXPECT_EQ(durations.value(0), (QVariantList{true, false}));
    EXPECT_EQ(durations.value(1), (QVariantList{true, true}));

    Reply(Orv::CmdPlayRecordingIntoSession, QStringLiteral("<zorbeth></zorbeth>"), QStringLiteral("55"));
    // The values are success, the request data "55" and a text that is empty here.
    EXPECT_EQ(play.value(0), (QVariantList{true, QStringLiteral("55"), QString()}));
}

// One reply updates several things: the server list for the signal, the endpoints kept in the Orv
// and in the settings, the support choices, the version limits and the list of addresses. The
// later replies show which of these survive when a reply says nothing about them.
TEST_F(CommandReplies, NearestServerReplySetsEndpointsChoicesAndServers)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvGetClosestServers);
    QStringList limits;
    // Called with the minimum and the recommended version; both are recorded in that order.
    orv.SetVersionLimitsReceiver([&](const QString& minimum, const QString& recommended) {
        limits << minimum << recommended;
    });
    // Remembered because the first reply has an empty ips element, which must leave the address
    // list as it was.
    const QStringList before = orv.GetServerIps();
    // The awkward parts are deliberate: a port that is no number, a support choice id used twice,
    // an empty choice in the middle and servers lacking an id or a name.
    Reply(Orv::CmdNearestServer,
          QStringLiteral("<zorbeth><ipdns>test.example</ipdns><ip>10.0.0.1</ip><port>abc</port>"
                         "<minversion>4.0</minversion><recversion>4.3</recversion><natip>1.2.3.4</natip>"
                         "<fsDns>fs.example</fsDns><fsIp>10.0.0.2</fsIp><fsPort>8080</fsPort>"
                         "<supportOptions><supportOption><id>3</id><reason>A</reason></supportOption>"
                         "<supportOption><id>3</id><reason>B</reason></supportOption><supportOption></supportOption>"
                         "<supportOption><id>4</id><reason>C</reason></supportOption></supportOptions>"
                         "<servers><server><OS_ID>5</OS_ID><OS_NAME>lon</OS_NAME><OS_NAMESHOW>London</OS_NAMESHOW>"
                         "</server><server><OS_NAME>x</OS_NAME></server><server><OS_ID>7</OS_ID></server></servers>"
                         "<ips></ips></zorbeth>"),
          QStringLiteral("ctx"));
    // The signal's values are success, the servers, the text given with the request and an error
    // message.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(2).toString(), QStringLiteral("ctx"));
    EXPECT_TRUE(spy.at(0).at(3).toString().isEmpty());
    const auto servers = spy.at(0).at(1).value<CServerList>();
    // Incomplete servers are kept, so all three are listed and the second, which has no id, gets
    // 0.
    ASSERT_EQ(servers.size(), 3);
    EXPECT_EQ(servers[0], (CServer{5, QStringLiteral("lon"), QStringLiteral("London")}));
    EXPECT_EQ(servers[1].id, 0);
    EXPECT_EQ(orv.GetTestServerDns(), QStringLiteral("test.example"));
    EXPECT_EQ(orv.GetTestServerIp(), QStringLiteral("10.0.0.1"));
    // "abc" reads as port 0, while the file server's 8080 in the same reply is stored normally.
    EXPECT_EQ(orv.GetTestServerPort(), 0);
    EXPECT_EQ(orv.GetFileServerPort(), 8080);
    EXPECT_EQ(orv.GetNatIp(), QStringLiteral("1.2.3.4"));
    // The endpoints are written to the settings too. The default of -1 could not be mistaken for a
    // stored port.
    EXPECT_EQ(SettingsGetInt(QStringLiteral("custom_fileserver_port"), -1, false), 8080);
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_testserver_dns"), QString(), false), QStringLiteral("test.example"));
    // Id 3 appears twice and the later reason "B" wins. The empty choice ends the list, so id 4
    // behind it is not taken.
    const QHash<int, QString> choices{{3, QStringLiteral("B")}};
    EXPECT_EQ(orv.GetSupportOptions(), choices);
    EXPECT_EQ(orv.GetServerIps(), before);
    EXPECT_EQ(limits, (QStringList{QStringLiteral("4.0"), QStringLiteral("4.3")}));

    // A reply without endpoints keeps them; without choices it empties them.
    Reply(Orv::CmdNearestServer, QStringLiteral("<zorbeth><ips><ip>a</ip><ip>b</ip></ips></zorbeth>"));
    EXPECT_EQ(orv.GetTestServerDns(), QStringLiteral("test.example"));
    EXPECT_EQ(orv.GetFileServerDns(), QStringLiteral("fs.example"));
    // Choices are replaced with each reply, so the earlier entry for id 3 has to go, while the
    // endpoints above stay.
    EXPECT_TRUE(orv.GetSupportOptions().isEmpty());
    EXPECT_EQ(orv.GetServerIps(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The first "ip" of the whole reply is the test server's.
    EXPECT_EQ(orv.GetTestServerIp(), QStringLiteral("a"));

    Reply(Orv::CmdNearestServer, QStringLiteral("<zorbeth><error>410 none</error></zorbeth>"), QStringLiteral("c2"));
    ASSERT_EQ(spy.size(), 3);
    EXPECT_FALSE(spy.at(2).at(0).toBool());
    // The service's own "410 none" is not shown; a fixed text takes its place.
    EXPECT_EQ(spy.at(2).at(3).toString(), QStringLiteral("No Data Servers Available"));
    EXPECT_EQ(spy.at(2).at(1).value<CServerList>().size(), 0);
    // Status -1 with an empty body stands for a request that got no answer from the server, which
    // has to be told apart from an answer with an error.
    Reply(Orv::CmdNearestServer, QString(), QStringLiteral("c3"), -1);
    ASSERT_EQ(spy.size(), 4);
    // Only the start of the message is compared; what follows the quote is left open.
    EXPECT_TRUE(spy.at(3).at(3).toString().startsWith(QStringLiteral("Could Not Connect to the Web Server\n'")))
        << spy.at(3).at(3).toString().toStdString();
}

TEST_F(CommandReplies, ModuleDetails)
{
    QSignalSpy spy(&orv, &Orv::SignalOrvModuleInfo);
    // The file record attached to the request. A successful reply overwrites its values, a failed
    // one hands it back.
    CFileInfo sent;
    sent.fileName = QStringLiteral("mod");
    Reply(Orv::CmdModuleDetails,
          QStringLiteral("<zorbeth><filename>m.tgz</filename><version>5</version><last-modified>x</last-modified>"
                         "<size>3000000000</size><minversion>4</minversion><recversion>5</recversion></zorbeth>"),
          QVariant::fromValue(sent));
    Reply(Orv::CmdModuleDetails, QStringLiteral("<zorbeth><error>e</error><version>5</version></zorbeth>"),
          QVariant::fromValue(sent));
    ASSERT_EQ(spy.size(), 2);
    const auto info = spy.at(0).at(1).value<CFileInfo>();
    EXPECT_EQ(info.fileName, QStringLiteral("m.tgz"));
    EXPECT_EQ(info.version, QStringLiteral("5"));
    // 3000000000 is above 2147483647, the largest signed 32-bit number, and comes out as 0 and not
    // as a wrapped negative size.
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.recVersion, QStringLiteral("5"));
    const auto failed = spy.at(1).at(1).value<CFileInfo>();
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    // The failed reply carried version 5, but the record is the one that was sent: its own file
    // name and no version.
    EXPECT_EQ(failed.fileName, QStringLiteral("mod"));
    EXPECT_TRUE(failed.version.isEmpty());
}

TEST(Commands, WebPagesNameTheLanguageAndTheUser)
{
    ApiEnvironment env;
    Orv orv;
    // The base has a port and a path, and both must be kept when a page name is added to it.
    orv.SetWebServerUrl(QUrl(QStringLiteral("https://svc.example:8443/base")));
    // The language is asked for through this function, so the test does not depend on the locale
    // of the machine it runs on.
    orv.SetLanguageProvider([] { return QStringLiteral("pt_BR"); });
    QStringList opened;
    // Collects the addresses instead of opening a browser, and keeps them in call order:
    // recordings first, then the account page.
    orv.SetPageOpener([&](const QString& address) { opened << address; });
    EXPECT_EQ(orv.OpenMyRecordingsPage(), 0);
    EXPECT_EQ(orv.OpenAccountPage(), 0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QStringLiteral("https://svc.example:8443/base/recordings?kn4=true&locale=pt_BR&eMail="));
    // Nobody signed in: the user name stands empty.
    EXPECT_EQ(opened[1], QStringLiteral("https://svc.example:8443/base/account?kn4=true&locale=pt_BR&eMail="));
}

} // namespace

#include "test_commands.moc"
