// The recorder dialog against the fake web service: the exact requests of start, stop, play,
// rename and delete, and faults that must never leave a request marked pending.

#include "recorder_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zblineedit.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordinginfo.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

using namespace apitest;
using namespace rectest;

namespace {

// The own part of a logged query: what follows the command word.
QString Own(const QString& line)
{
    // The location key is the last of the parameters that come before a command's own. It must be
    // encoded just as in the query, or it would not be found.
    const QString anchor = QStringLiteral("&locationkey=") + Orv::UrlEncode(kLoginGuid);
    const qsizetype at = line.indexOf(anchor);
    // A line without the anchor gives an empty text, which then fails the comparison in the test
    // instead of stopping it.
    return at < 0 ? QString() : line.mid(at + anchor.size());
}

// A recorder dialog wired to a fake service and a fake session. The constructor takes the
// service's replies by command name, each an ordered list, so a second request of the same command
// gets the second reply. Tests play the outside world by calling the dialog's slots and read what
// was sent through Sent() or the session's lists.
struct RecorderFixture
{
    explicit RecorderFixture(const QJsonObject& commands = QJsonObject())
        : fake(commands)
    {
        orv = MakeOrv(fake.url());
        session.moderator = true;
        // Markup characters and an ampersand in the title make the tests notice a name that is not
        // encoded in the query or is shown as rich text.
        session.active.title = QStringLiteral("Team <b>& co");
        dialog = std::make_unique<DialogRecord>(nullptr, orv.get(), &session);
        // Passes the account in directly, so no sign-in has to run against the fake service first.
        dialog->SlotOrvAccountInfo(HostAccount());
    }
    // The logged query lines of one command, once n are there.
    QStringList Sent(const QString& command, int n)
    {
        QStringList hits;
        (void)QTest::qWaitFor(
            [&] {
                // The whole log is scanned again at each poll, so the earlier hits must go or they
                // would be counted twice.
                hits.clear();
                for (const QString& line : fake.queries())
                    if (line.contains(QStringLiteral("command=") + command + QLatin1Char('&'))
                        || line.endsWith(QStringLiteral("command=") + command))
                        hits << Own(line);
                return hits.size() >= n;
            },
            kWaitMs);
        // Also returned after a timeout, possibly with fewer than n lines; callers use value(),
        // which gives an empty text for a missing one.
        return hits;
    }

    // The dialog is declared last and so destroyed first, while the Orv and the session it points
    // to still exist.
    ApiEnvironment env;
    FakeApi fake;
    std::unique_ptr<Orv> orv;
    FakeSession session;
    std::unique_ptr<DialogRecord> dialog;
};

} // namespace

TEST(RecorderDialog, StartAndStopSendTheExactQueriesAndFollowTheReplies)
{
    // Start and stop are the same command, so one list serves both: the first reply hands out the
    // key, the second merely confirms the stop.
    RecorderFixture f(QJsonObject{{QStringLiteral("recorder.record"),
                                   QJsonArray{Body(QStringLiteral("<zorbeth><key>87654321</key></zorbeth>")),
                                              Body(QStringLiteral("<zorbeth></zorbeth>"))}}});
    ASSERT_TRUE(f.fake.started());
    DialogRecord& d = *f.dialog;
    d.SlotTLConnected(QString(), false);
    ASSERT_TRUE(d.CanStartRecording());
    // Zero or more means that the request went out; refusals are negative.
    ASSERT_GE(d.StartRecording(false), 0);
    // The mark is set within the call, before a reply can arrive, and it blocks a second start in
    // the meantime.
    EXPECT_TRUE(d.IsRequestPending(DialogRecord::eRequestStart));
    EXPECT_FALSE(d.CanStartRecording());
    const QString name = QStringLiteral("Recording of \"Team <b>& co\" (55512345)");
    // The description is sent even when empty, and the name contains quotes, "<" and "&", which
    // must all be encoded to stay inside their parameter.
    EXPECT_EQ(f.Sent(QStringLiteral("recorder.record"), 1).value(0),
              QStringLiteral("&p=55512345&d=&n=") + Orv::UrlEncode(name));
    QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
    EXPECT_EQ(d.RecordingKey(), QStringLiteral("87654321"));

    // The service's recorder joins: the clock runs and shows the name as typed, never as markup.
    d.SlotRecordStartConfirmed(true);
    // The reply alone does not count as recording; this state begins when the recorder is reported
    // in the session.
    ASSERT_TRUE(d.IsRecording());
    // One tick by hand stands for one second, so the label can be checked against
    // FormatDuration(1) without waiting.
    d.SlotRecordTimer();
    EXPECT_EQ(d.RecordLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.RecordStatus(), QStringLiteral("Recording '%1': %2").arg(name, FormatDuration(1)));

    ASSERT_TRUE(d.CanStopRecording());
    ASSERT_GE(d.StopRecording(), 0);
    // The key stays until the service confirms the stop.
    EXPECT_EQ(d.RecordingKey(), QStringLiteral("87654321"));
    EXPECT_EQ(d.RecordStatus(), QStringLiteral("Stopping Recording"));
    // A stop is told from a start by its recordingkey, which is why the key from the first reply
    // must be kept.
    EXPECT_EQ(f.Sent(QStringLiteral("recorder.record"), 2).value(1),
              QStringLiteral("&p=55512345&recordingkey=87654321"));
    QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(DialogRecord::eRequestStop), kWaitMs);
    EXPECT_TRUE(d.RecordingKey().isEmpty());
    EXPECT_FALSE(d.IsRecording());
    EXPECT_EQ(d.RecordStatus(), QStringLiteral("Not Recording"));
}

TEST(RecorderDialog, FailedRepliesNeverLeaveTheDialogStuck)
{
    struct Case
    {
        const char* name;
        QJsonObject reply;
    };
    // Two ways to fail: a readable answer that reports an error, and an HTTP error whose body
    // cannot be parsed. The dialog must end up in the same state after both.
    const Case cases[] = {
        {"statusNotOk", Body(QStringLiteral("<zorbeth><error>no</error></zorbeth>"))},
        {"http500", Body(QStringLiteral("broken"), 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three replies for recorder.record follow the steps below: a refused start, a good
        // start, then a failed stop.
        RecorderFixture f(QJsonObject{
            {QStringLiteral("recorder.record"),
             QJsonArray{c.reply, Body(QStringLiteral("<zorbeth><key>87654321</key></zorbeth>")), c.reply}},
            {QStringLiteral("recorder.play"), QJsonArray{c.reply}},
            {QStringLiteral("recorder.updateRecording"), QJsonArray{c.reply}},
            {QStringLiteral("recorder.deleteRecording"), QJsonArray{c.reply}}});
        ASSERT_TRUE(f.fake.started());
        // Set up before the first failure, since the messages for the user are looked up in the
        // log.
        telarix::test::LogCapture log;
        DialogRecord& d = *f.dialog;
        d.SlotTLConnected(QString(), false);

        // A refused start: back to idle with a message, ready for another try.
        ASSERT_GE(d.StartRecording(false), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
        EXPECT_FALSE(d.IsRecording());
        // The cleared mark is what makes a new attempt possible, and the next step relies on it.
        EXPECT_TRUE(d.CanStartRecording());
        QTRY_VERIFY_WITH_TIMEOUT(log.Messages().join('\n').contains(QStringLiteral("Could not start Recording")),
                                 kWaitMs);

        // A failed stop: the error shows, the recording and its key stay.
        ASSERT_GE(d.StartRecording(false), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
        d.SlotRecordStartConfirmed(true);
        ASSERT_GE(d.StopRecording(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
        EXPECT_TRUE(d.IsRecording());
        // Without the key another stop could not name its recording, so a failed one must not
        // clear it.
        EXPECT_EQ(d.RecordingKey(), QStringLiteral("87654321"));
        EXPECT_TRUE(d.CanStopRecording());
        QTRY_VERIFY_WITH_TIMEOUT(log.Messages().join('\n').contains(QStringLiteral("Could not stop Recording")),
                                 kWaitMs);

        // Play, rename and delete: each reply clears its own mark.
        d.NameEdit()->setText(QStringLiteral("12345678"));
        d.SlotPlayGo();
        EXPECT_TRUE(d.IsRequestPending(DialogRecord::eRequestPlay));
        QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
        EXPECT_FALSE(d.IsPlaybackSession());
        EXPECT_EQ(d.PlayStatus(), QStringLiteral("Could not start Playing 12345678 into Session 55512345"));

        CRecordedSession record;
        record.key = QStringLiteral("12345678");
        // EditRecording() runs the info dialog modally, so the click is queued first and fires
        // inside the dialog's own event loop. The delete below needs its answer queued ahead for
        // the same reason.
        QTimer::singleShot(0, d.InfoDialog()->SaveButton(), &QPushButton::click);
        ASSERT_GE(d.EditRecording(record), 0);
        PushDialogTestAnswer(QMessageBox::Yes);
        ASSERT_GE(d.DeleteRecording(record), 0);
        // Rename and delete may both be under way here. The call without an argument asks about
        // all kinds of request, so it turns false once both replies have cleared their marks.
        QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
    }
}

TEST(RecorderDialog, RequestsTheClientRefusesLeaveNoMark)
{
    RecorderFixture f;
    ASSERT_TRUE(f.fake.started());
    DialogRecord& d = *f.dialog;
    d.SlotTLConnected(QString(), false);
    // The standard HRESULT for an invalid argument; as a signed value it is negative, like other
    // failures.
    const HRESULT invalid = static_cast<HRESULT>(0x80070057u);

    // No access code: the client sends nothing.
    f.session.accessCode.clear();
    EXPECT_EQ(d.StartRecording(false), invalid);
    EXPECT_FALSE(d.IsRequestPending());
    EXPECT_TRUE(d.CanStartRecording());

    // No key of a recording started here: no stop goes out.
    d.SlotRecordStartConfirmed(true);
    // The recorder was reported as joined, but no start was sent from here, so there is no key to
    // stop it with. The dialog refuses and goes on showing the recording.
    EXPECT_EQ(d.StopRecording(), recordings::kFailed);
    EXPECT_FALSE(d.IsRequestPending());
    EXPECT_TRUE(d.IsRecording());

    // A rename and a delete without a key.
    CRecordedSession keyless;
    // Save is pressed this time, so the refusal comes from the missing key and not from a
    // cancelled dialog.
    QTimer::singleShot(0, d.InfoDialog()->SaveButton(), &QPushButton::click);
    EXPECT_EQ(d.EditRecording(keyless), invalid);
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_EQ(d.DeleteRecording(keyless), invalid);
    EXPECT_FALSE(d.IsRequestPending());

    // Nothing reached the service.
    d.SlotRefresh();
    // The refresh is sent last and does reach the service. Once it is in the log, the zero counts
    // below say more than that nothing has arrived yet.
    ASSERT_EQ(f.Sent(QStringLiteral("recorder.myRecordings"), 1).size(), 1);
    EXPECT_EQ(f.fake.count(QStringLiteral("recorder.record")), 0);
    EXPECT_EQ(f.fake.count(QStringLiteral("recorder.updateRecording")), 0);
    EXPECT_EQ(f.fake.count(QStringLiteral("recorder.deleteRecording")), 0);
}

TEST(RecorderDialog, CancelInRecordingInfoStartsAndSendsNothing)
{
    RecorderFixture f;
    ASSERT_TRUE(f.fake.started());
    DialogRecord& d = *f.dialog;
    d.SlotTLConnected(QString(), false);
    CRecordedSession record;
    record.key = QStringLiteral("12345678");
    record.name = QStringLiteral("Old");

    QTimer::singleShot(0, d.InfoDialog()->CancelButton(), &QPushButton::click);
    // With true the info dialog comes up first, so cancelling it ends the start before a request
    // is made.
    EXPECT_EQ(d.StartRecording(true), recordings::kNothingDone);
    // Cancelling must also release the Record button, or it would look as if a recording were
    // running.
    EXPECT_FALSE(d.RecordButton()->isChecked());
    QTimer::singleShot(0, d.InfoDialog()->CancelButton(), &QPushButton::click);
    EXPECT_EQ(d.EditRecording(record), recordings::kNothingDone);
    EXPECT_FALSE(d.IsRequestPending());

    // Saving sends the trimmed texts.
    QTimer::singleShot(0, [&] {
        // Blanks at the ends are cut, while the inner ones stay and are encoded: "New & name"
        // becomes "New%20%26%20name", and the slash in "D/e" becomes "%2F".
        d.InfoDialog()->NameEdit()->setText(QStringLiteral("  New & name "));
        d.InfoDialog()->DescriptionEdit()->setText(QStringLiteral(" D/e"));
        d.InfoDialog()->SaveButton()->click();
    });
    ASSERT_GE(d.EditRecording(record), 0);
    EXPECT_EQ(f.Sent(QStringLiteral("recorder.updateRecording"), 1).value(0),
              QStringLiteral("&k=12345678&n=New%20%26%20name&d=D%2Fe"));
    PushDialogTestAnswer(QMessageBox::No);
    // The "No" comes before the "Yes", so the final count of one delete proves that this call sent
    // nothing.
    EXPECT_EQ(d.DeleteRecording(record), recordings::kNothingDone);
    PushDialogTestAnswer(QMessageBox::Yes);
    ASSERT_GE(d.DeleteRecording(record), 0);
    EXPECT_EQ(f.Sent(QStringLiteral("recorder.deleteRecording"), 1).value(0), QStringLiteral("&k=12345678"));
    EXPECT_EQ(f.fake.count(QStringLiteral("recorder.record")), 0);
    EXPECT_EQ(f.fake.count(QStringLiteral("recorder.deleteRecording")), 1);
}

TEST(RecorderDialog, PlayIntoTheSessionDrivesThePlayer)
{
    RecorderFixture f(QJsonObject{{QStringLiteral("recorder.play"),
                                   QJsonArray{Body(QStringLiteral("<zorbeth><key>12345678</key></zorbeth>"))}}});
    ASSERT_TRUE(f.fake.started());
    DialogRecord& d = *f.dialog;
    d.SlotTLConnected(QString(), false);

    // Only the matched key is dialled and remembered.
    d.NameEdit()->setText(QStringLiteral(" talk 12345678 today "));
    d.SlotPlayGo();
    EXPECT_EQ(f.Sent(QStringLiteral("recorder.play"), 1).value(0), QStringLiteral("&p=55512345&k=12345678"));
    // The list keeps the key that was matched and not the whole text typed into the field.
    EXPECT_EQ(DialogRecord::RecentList(), QStringList{QStringLiteral("12345678")});
    QTRY_VERIFY_WITH_TIMEOUT(!d.IsRequestPending(), kWaitMs);
    EXPECT_EQ(d.PlayStatus(), QStringLiteral("Playback of 12345678 into 55512345 starting..."));

    // The player joins.
    d.SlotPlayStartConfirmed(true);
    // Once the player has joined, it is told to play and then asked for the length, in that order;
    // the length comes back later as a command of its own.
    EXPECT_EQ(f.session.commands, (QStringList{QStringLiteral("recorder:playchat:0"),
                                               QStringLiteral("recorder:getduration")}));
    qint64 seconds = 0;
    ASSERT_TRUE(recordings::ParseDurationCommand(QStringLiteral("recorder:duration:600"), seconds));
    d.SetPlaybackDuration(seconds);
    // The slider counts in seconds, so a length of 600 becomes its maximum.
    EXPECT_EQ(d.Slider()->maximum(), 600);
    d.SlotPlayTimer();
    EXPECT_EQ(d.PlayStatus(), QStringLiteral("Playing: %1 - %2").arg(FormatDuration(1), FormatDuration(600)));
    EXPECT_EQ(d.Slider()->value(), 1);

    f.session.commands.clear();
    d.StepBackButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.session.commands, QStringList{QStringLiteral("recorder:jumpback")}, kWaitMs);
    // The tick above left the position at 1, and stepping back takes off 30 seconds: 1 - 30 = -29.
    // The value is not held at zero.
    EXPECT_EQ(d.PlaybackPosition(), -29);

    // A second press on Play pauses, a third resumes.
    f.session.commands.clear();
    // The clear above leaves room for just these two presses, which must come out as a pause and
    // then a resume.
    d.SlotBtnPlayStart();
    d.SlotBtnPlayStart();
    EXPECT_EQ(f.session.commands,
              (QStringList{QStringLiteral("recorder:pause"), QStringLiteral("recorder:unpause")}));
    // Stop into the session stops the player and stays in the session.
    f.session.commands.clear();
    d.SlotBtnPlayStop();
    EXPECT_EQ(f.session.commands, QStringList{QStringLiteral("recorder:stop")});
}

TEST(RecorderDialog, PlayAloneDialsTheKey)
{
    RecorderFixture f;
    ASSERT_TRUE(f.fake.started());
    DialogRecord& d = *f.dialog;
    // Outside a call there is no session to play into, so Play dials the recording itself.
    f.session.inCall = false;
    d.SlotTLDisconnected();
    // One digit too few, one too many, and nothing at all: none of them may lead to a call.
    for (const QString& wrong : {QStringLiteral("1234567"), QStringLiteral("123456789"), QString()}) {
        d.NameEdit()->setText(wrong);
        d.SlotPlayGo();
    }
    EXPECT_TRUE(f.session.dials.isEmpty());
    // The "#" and the leading zero are dropped, so the nine digits still give the key 12345678,
    // whereas "123456789" above gives none.
    d.NameEdit()->setText(QStringLiteral("#012345678"));
    d.SlotPlayGo();
    // The number is set before dialling starts, and both steps use the cleaned key.
    EXPECT_EQ(f.session.dials, (QStringList{QStringLiteral("number 12345678"), QStringLiteral("dial 12345678 1 1 1")}));
    EXPECT_TRUE(d.IsPlaybackSession());
    EXPECT_FALSE(d.IsIntoSession());
}

TEST(RecorderRecentList, NewestFirstWithoutCaseDuplicates)
{
    ApiEnvironment env;
    EXPECT_EQ(DialogRecord::AddToRecentList(QStringLiteral("Abc")), recordings::kDone);
    EXPECT_EQ(DialogRecord::AddToRecentList(QStringLiteral("def")), recordings::kDone);
    // Differs from "Abc" in case alone, so nothing changes: the first spelling stays, and so does
    // its place behind "def".
    EXPECT_EQ(DialogRecord::AddToRecentList(QStringLiteral("ABC")), recordings::kNothingDone);
    EXPECT_EQ(DialogRecord::AddToRecentList(QStringLiteral("ghi")), recordings::kDone);
    EXPECT_EQ(DialogRecord::RecentList(),
              (QStringList{QStringLiteral("ghi"), QStringLiteral("def"), QStringLiteral("Abc")}));
}

TEST(RecorderKeys, OnlyAnEightDigitMatchIsAKey)
{
    // Letters and blanks around the key do not matter, but its length does: a run of nine digits
    // is refused, except that a leading zero may precede the eight.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("12345678"), QStringLiteral("12345678")},
        {QStringLiteral(" x12345678y "), QStringLiteral("12345678")},
        {QStringLiteral("012345678"), QStringLiteral("12345678")},
        {QStringLiteral("1234567"), QString()},
        {QStringLiteral("123456789"), QString()},
        {QStringLiteral("abc"), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(recordings::MatchRecordingKey(text), key) << text.toStdString();
    qint64 seconds = -1;
    // A length must be a number, and the command must begin with "recorder"; each of these two
    // calls breaks one of the rules.
    EXPECT_FALSE(recordings::ParseDurationCommand(QStringLiteral("recorder:duration:x"), seconds));
    EXPECT_FALSE(recordings::ParseDurationCommand(QStringLiteral("chat:duration:5"), seconds));
    EXPECT_TRUE(recordings::ParseDurationCommand(QStringLiteral("recorder:duration:42"), seconds));
    EXPECT_EQ(seconds, 42);
}

TEST(RecorderKeys, DurationsAreTakenOnlyFromThePlayerOrRecorder)
{
    const QString player = QStringLiteral("{5a000000-0000-4000-8000-000000000001}");
    const QString recorder = QStringLiteral("{5a000000-0000-4000-8000-000000000002}");
    const QString stranger = QStringLiteral("{5a000000-0000-4000-8000-000000000003}");
    // The sender must equal the known player or recorder. Braces and upper or lower case make no
    // difference, as the second row shows, and an empty sender is refused even when both known ids
    // are empty too.
    const struct
    {
        QString from;
        QString player;
        QString recorder;
        bool accepted;
    } cases[] = {
        {player, player, QString(), true},
        {QStringLiteral("5A000000-0000-4000-8000-000000000001"), player, QString(), true},
        {recorder, QString(), recorder, true},
        {stranger, player, recorder, false},
        {QString(), QString(), QString(), false},
        {stranger, QString(), QString(), false},
    };
    for (const auto& c : cases) {
        qint64 seconds = 0;
        EXPECT_EQ(recordings::AcceptDurationCommand(c.from, QStringLiteral("recorder:duration:600"), c.player,
                                                    c.recorder, seconds),
                  c.accepted)
            << c.from.toStdString();
        // A refused command must leave the caller's value untouched, here the 0 it started with.
        EXPECT_EQ(seconds, c.accepted ? 600 : 0);
    }
}

TEST(RecordingInfo, TheHideChoiceIsRememberedAndTextsAreTrimmed)
{
    ApiEnvironment env;
    CRecordedSession record;
    record.name = QStringLiteral("Old");
    bool hide = false;
    {
        // The inner block ends this dialog before the next one is created, so the second can learn
        // the choice from the settings alone.
        DialogRecordInfo info;
        info.SetInfo(true, record);
        EXPECT_TRUE(info.HideBox()->isChecked());
        // Queued before exec(), which blocks until the dialog closes; the lambda runs inside that
        // loop and ends it with the Save click.
        QTimer::singleShot(0, [&] {
            info.NameEdit()->setText(QStringLiteral("  New  "));
            info.HideBox()->setChecked(false);
            info.SaveButton()->click();
        });
        ASSERT_EQ(info.exec(), QDialog::Accepted);
        // Hands back the choice and writes the edited texts into the record, trimmed: "  New  "
        // becomes "New".
        info.GetInfo(&hide, record);
        EXPECT_FALSE(hide);
        EXPECT_EQ(record.name, QStringLiteral("New"));
    }
    // The fallback is true, so a setting that was never written would fail the check.
    EXPECT_FALSE(SettingsObject()->value(QStringLiteral("pref_hide_start_record"), true).toBool());
    // The next dialog starts unticked; editing an existing recording hides the box.
    DialogRecordInfo next;
    next.SetInfo(false, record);
    EXPECT_FALSE(next.HideBox()->isChecked());
    // isHidden() tells whether the box itself was hidden; isVisible() would be false anyway, as
    // this dialog is never shown.
    EXPECT_TRUE(next.HideBox()->isHidden());
}
