// The main window's call handling on a real state engine, a session client over a fake sharing
// library and a fake phone: dial strings and what they start, the hang-up before a new dial
// (in order, without a nested event loop), the phone's refusal, and the action refresh as one
// table of (connection, roles, edition, account) -> buttons; besides, the help bubbles, the hand-raise
// list, the profile menu, the text sizes and the language switch.

#include "app_testsupport.h"
#include "mainwindow_fakes.h"
#include "test_mainwindow_support.h"

#include "app/dialoginfo.h"
#include "app/phoneport.h"
#include "app/themeicons.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/settings.h"
#include "voip/incomingdialog.h"
#include "foundation/zbactionswidget.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "foundation/zbtextbrowser.h"
#include "session/handraisedock.h"
#include "session/participant.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "setup/setup.h"
#include "tools/aboutdialog.h"
#include "tools/filemanager.h"
#include "tools/invitewizard.h"
#include "tools/supportdialog.h"
#include "session/test_session_fakes.h"

#include <QApplication>
#include <QFile>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>

#include <functional>

namespace {

// Fixture for the tests below: Open() makes a window over the fake library and gives it the fake
// phone, and a test then drives the window through its slots. What happened is read back from
// signal spies, phone.calls, library.calls() and Boxes(). These logs grow until emptied, so a test
// clears them just before the step it wants to judge.
class MainWindowCalls : public MainWindowOverLibrary
{
protected:
    // A window of the given edition whose session client runs over `library`, with the phone.
    kn4& Open(const QString& edition = QStringLiteral("kn"))
    {
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(OpenOverLibrary(edition));
        kn4& w = *window;
        w.SetPhone(&phone);
        // A dial that has to hang up first waits this long before it goes on. The wait has to end
        // well within the 30000 ms that ANewDialHangsUpFirstAndGoesOnAfterTheWaitInOrder allows
        // for both of its dials.
        w.SetHangUpWait(50);
        // Without this a dial is parked in DeferredDial() until the account information arrives.
        // ADialBeforeTheAccountIsKnownWaitsForIt sets it back to false to test just that.
        w.SetAccountInfoReceived(true);
        return w;
    }

    // The shown action buttons by their texts, in order.
    static QStringList Shown(const kn4& w)
    {
        // The texts keep their "&" shortcut marks, so an expected list has to carry them too, as
        // in "&Disconnect".
        QStringList out;
        for (ZbPushButton* b : w.ShownActionButtons())
            out << b->text();
        return out;
    }

    // Both input and record: a test sets serverAddress, connected, duration or muted to decide
    // what the window sees, and reads the window's requests from calls as texts such as
    // "Dial(15551234567)". The list keeps growing through a test unless it is cleared.
    FakePhone phone;
};

// One dial string, the road it arrives by and what it must start. A row expects either a call or a
// configuration code or nothing; callNow and configCode have different marks for "none" because an
// empty configuration code would itself be a result.
struct DialRow
{
    const char* name;
    const char* input;        // what arrives
    // Field goes through the number field and its Return key, Link through SlotBrowserDial and
    // CommandLine through SlotCommandLineDial. The road matters: "5551234" by Link starts nothing
    // because it has no scheme, while plain digits typed into the field are dialled.
    enum Road { Field, Link, CommandLine } road;
    const char* answers;      // answers to the boxes, in order ("y"/"n")
    const char* callNow;      // expected SignalTLCallNow "number,audio", "" none
    const char* configCode;   // what reached the preferences, "-" none
    int boxes;                // boxes shown
};

TEST_F(MainWindowCalls, DialStringsStartWhatTheySayAndSettingsCommandsFromLinksAsk)
{
    // Ten digits come out with a leading 1 and shorter numbers unchanged: "telarix:1234567890|v-"
    // gives "11234567890,0", where v- turned the audio flag to 0, and "TELARIX:555123" gives
    // "555123,1". A config string asks first when it comes by a link, but is taken at once when
    // typed.
    const DialRow rows[] = {
        {"typed code", "123456789", DialRow::Field, "", "123456789,1", "-", 0},
        {"typed config code", "Config1234", DialRow::Field, "", "", "1234", 0},
        {"link config, refused", "telarix:config99", DialRow::Link, "n", "", "-", 1},
        {"link config, agreed", "telarix:config99", DialRow::Link, "y", "", "99", 1},
        {"link code without voice", "telarix:1234567890|v-", DialRow::Link, "", "11234567890,0", "-", 0},
        {"capital scheme", "TELARIX:555123", DialRow::Link, "", "555123,1", "-", 0},
        {"command line code", "telarix:987654", DialRow::CommandLine, "", "987654,1", "-", 0},
        {"plain number to the link road", "5551234", DialRow::Link, "", "", "-", 0},
        // A code typed with a dial string's option letters: the number is dialled, the letters
        // are the options (here: no voice), never a scheme and its number.
        {"typed code with option letters", "123456789:v-", DialRow::Field, "", "123456789,0", "-", 0},
    };
    for (const DialRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Options are set through a static call and not through the window, so a new window alone
        // would not clear what was set before.
        Options::Set(QString());
        kn4& w = Open();
        // The dash differs from any code in the table, so a handler that was not called can be
        // told from one called with an empty text. The handler writes to this local by reference,
        // and the window holding the handler is destroyed at the end of the turn, before the local
        // goes.
        QString config = QStringLiteral("-");
        w.SetConfigCodeHandler([&config](const QString& code) { config = code; });
        QSignalSpy callNow(&w, &kn4::SignalTLCallNow);
        // Boxes() hands out the texts recorded since the last call and empties the record. Calling
        // it and dropping the result keeps boxes from opening the window out of the count.
        Boxes();
        // Answers are queued before the dial, in the order in which the boxes will ask, because a
        // box takes its answer while it opens, inside the call being tested.
        for (const char* a = row.answers; *a; ++a)
            PushDialogTestAnswer(*a == 'y' ? QMessageBox::Yes : QMessageBox::No);
        switch (row.road) {
        case DialRow::Field:
            w.Form().editNumber->setText(QString::fromLatin1(row.input));
            w.on_editNumber_returnPressed();
            break;
        case DialRow::Link:
            w.SlotBrowserDial(QString::fromLatin1(row.input));
            break;
        case DialRow::CommandLine:
            w.SlotCommandLineDial(QString::fromLatin1(row.input));
            break;
        }
        // A link is dialled on a later turn of the loop: wait for what the row expects.
        const QString expected = QString::fromLatin1(row.callNow);
        // The wait below evaluates its condition again and again, and each Boxes() call empties
        // the record. The texts are therefore collected here; comparing Boxes().size() directly
        // would lose a box seen in an earlier round.
        QStringList boxes;
        QTRY_VERIFY_WITH_TIMEOUT(((boxes += Boxes()), boxes.size() >= row.boxes)
                                     && callNow.size() == (expected.isEmpty() ? 0 : 1)
                                     && config == QString::fromLatin1(row.configCode),
                                 30000);
        if (!expected.isEmpty()) {
            ASSERT_EQ(callNow.size(), 1);
            // The signal carries the number and the audio flag; the flag is written as 0 or 1, so
            // a call with voice to 555123 reads "555123,1".
            EXPECT_EQ(callNow.at(0).at(0).toString() + "," + QString::number(callNow.at(0).at(1).toBool()), expected);
            EXPECT_FALSE(w.Form().btnDial->isEnabled()) << "the dial controls wait for the call";
            EXPECT_TRUE(w.Form().editNumber->isReadOnly());
        }
        // By now the number must have left the queue of waiting dials, whether it became a call, a
        // configuration code or nothing.
        EXPECT_TRUE(w.PendingDial().isEmpty());
        EXPECT_EQ(config, QString::fromLatin1(row.configCode));
        EXPECT_EQ(boxes.size(), row.boxes);
        // Both are released so that the next row's Open() builds its window from the start, with
        // the dial controls free again. The signal spy of this row still exists here, but it has
        // been read.
        window.reset();
        skin.reset();
    }
}

TEST_F(MainWindowCalls, APhoneThatRefusesTheCallIsReportedAndTheDialControlsComeBack)
{
    kn4& w = Open();
    // With no server address the fake phone answers a dial with a refusal, which it records as
    // "Refused(...)" in place of "Dial(...)".
    phone.serverAddress.clear();
    QSignalSpy callNow(&w, &kn4::SignalTLCallNow);
    // The third argument decides the road here: false makes it a phone call, true, as in the tests
    // that follow, a data session announced by SignalTLCallNow. The ten digits reach the phone as
    // 15551234567.
    w.DialNumber(QStringLiteral("5551234567"), true, false, false);
    EXPECT_EQ(callNow.size(), 0);
    // The sound comes before the attempt, so it is heard for a refused call as well; the order in
    // the list is part of the check.
    EXPECT_EQ(phone.calls, QStringList({"Sound(ping2.raw)", "Refused(15551234567)"}));
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("could not be placed")) << boxes.first().toStdString();
    EXPECT_TRUE(w.Form().btnDial->isEnabled());
    EXPECT_FALSE(w.Form().editNumber->isReadOnly());

    // With a server the same dial is a phone call and never a data session.
    phone.serverAddress = QStringLiteral("voip.example");
    // The refusal would otherwise still stand in front of the new entries and the exact comparison
    // below would fail.
    phone.calls.clear();
    w.DialNumber(QStringLiteral("5551234567"), true, false, false);
    EXPECT_EQ(phone.calls, QStringList({"Sound(ping2.raw)", "Dial(15551234567)"}));
    EXPECT_EQ(callNow.size(), 0);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(MainWindowCalls, ADialBeforeTheAccountIsKnownWaitsForIt)
{
    kn4& w = Open();
    // Undoes what Open() set, so that the window believes the account information is still on its
    // way.
    w.SetAccountInfoReceived(false);
    QSignalSpy callNow(&w, &kn4::SignalTLCallNow);
    w.DialNumber(QStringLiteral("123456"), true, true, true);
    EXPECT_EQ(callNow.size(), 0);
    EXPECT_EQ(w.DeferredDial(), "123456");
    CAccountInfo account;
    account.validated = true;
    account.alias = QStringLiteral("ann");
    account.id = QStringLiteral("4711");
    // The account's arrival releases the parked number within this call: the signal is counted on
    // the next line without a turn of the event loop, and DeferredDial() is empty afterwards.
    w.SlotOrvAccountInfo(account);
    ASSERT_EQ(callNow.size(), 1);
    EXPECT_EQ(callNow.at(0).at(0).toString(), "123456");
    EXPECT_TRUE(w.DeferredDial().isEmpty());
    // The whiteboard pointer takes the account's alias and id.
    if (ZB::SharedWhiteBoard *whiteboard = w.Whiteboard()) {
        EXPECT_EQ(whiteboard->pointerName(), "ann");
        // The account carries its id as text and the whiteboard as a number, so "4711" must arrive
        // as 4711.
        EXPECT_EQ(whiteboard->localPointerId(), 4711);
    }
}

TEST_F(MainWindowCalls, ANewDialHangsUpFirstAndGoesOnAfterTheWaitInOrder)
{
    kn4& w = Open();
    // In these calls the third argument names the connection, 1 for the data session and 0 for the
    // voice call, and the fourth says whether it is up. An existing data session is what makes the
    // next dial ask whether to hang up.
    engine->SetConnection(QString(), QString(), 1, true, true, false);
    QSignalSpy hangUp(&w, &kn4::SignalTLHangUp);
    QSignalSpy callNow(&w, &kn4::SignalTLCallNow);

    // The first dial is declined. It must leave no trace, neither a hang-up nor a waiting number,
    // or 111111 would turn up among the two calls counted at the end.
    PushDialogTestAnswer(QMessageBox::No);
    w.DialNumber(QStringLiteral("111111"), true, true, false);
    EXPECT_EQ(hangUp.size(), 0) << "declined: nothing ends";
    EXPECT_EQ(callNow.size(), 0);
    EXPECT_EQ(Boxes(), QStringList({"Do you want to hang up the current call to dial another call?"}));

    PushDialogTestAnswer(QMessageBox::Yes);
    w.DialNumber(QStringLiteral("222222"), true, true, false);
    // The hang-up happened at once and the slot returned: the GUI thread never waited.
    EXPECT_EQ(hangUp.size(), 1);
    // The hang-up is signalled inside DialNumber, but the new call is not: it is kept until the
    // wait set in Open() has passed. IsWaitingForHangUp() is what tells later dials that one is
    // ahead of them.
    EXPECT_EQ(callNow.size(), 0);
    EXPECT_TRUE(w.IsWaitingForHangUp());
    // The old session is now gone, so the dial of 333333 has nothing to hang up and no answer is
    // queued for it. It must still not overtake 222222, whose wait is not over.
    engine->SetConnection(QString(), QString(), 1, false, true, false);
    // A dial asked for meanwhile follows the first one.
    w.DialNumber(QStringLiteral("333333"), true, true, false);
    EXPECT_EQ(callNow.size(), 0);
    // Both dials come out of timers, so the loop has to run. Waiting for the count of two and
    // checking the order afterwards shows that the second was neither lost nor sent first.
    QTRY_COMPARE_WITH_TIMEOUT(callNow.size(), 2, 30000);
    EXPECT_EQ(callNow.at(0).at(0).toString(), "222222");
    EXPECT_EQ(callNow.at(1).at(0).toString(), "333333");
}

TEST_F(MainWindowCalls, ConnectionFailureReleasesTheFieldAndReportsTheResult)
{
    kn4& w = Open();
    w.DialNumber(QStringLiteral("123456"), true, true, false);
    // The failure can release the controls only if the dial really locked them; without this check
    // the two lines after the failure would pass on a window that had never dialled.
    ASSERT_FALSE(w.Form().btnDial->isEnabled());
    Boxes();
    w.SlotTLConnectionFailed(EKn4Result(901), QString());
    EXPECT_TRUE(w.Form().btnDial->isEnabled());
    EXPECT_FALSE(w.Form().editNumber->isReadOnly());
    EXPECT_TRUE(Boxes().isEmpty()) << "a required update says nothing here";
    // Result 900 without a text from the server shows the client's own text for that result. When
    // the server sends a text, as in the next call, that text is shown in its place and not beside
    // it.
    w.SlotTLConnectionFailed(EKn4Result(900), QString());
    EXPECT_EQ(Boxes(), QStringList({TelarixClient::ResultText(EKn4Result(900))}));
    w.SlotTLConnectionFailed(EKn4Result(900), QStringLiteral("Server said no"));
    EXPECT_EQ(Boxes(), QStringList({"Server said no"}));
    // The phone is told to hang up as well, although the failed call was a data session.
    EXPECT_TRUE(phone.calls.contains("HangUp(-1)"));
}

TEST_F(MainWindowCalls, StatusLineShowsTheDurationForEightSecondsOfTenAndTheIdleMark)
{
    kn4& w = Open();
    w.SetClock([] { return QTime(14, 5); });
    w.SetDefaultCallInfoText(QStringLiteral("Ready"));
    w.SetCallInfoText(QStringLiteral("Session: 123"));
    // The last digit of the duration decides: 125 seconds end in 5 and show "00:02:05", 128 and
    // 129 end in 8 and 9 and show the clock, 130 starts the next ten with "00:02:10". A duration
    // of -1 means there is no call, which leaves the clock.
    const struct
    {
        int duration;
        const char* line;
    } rows[] = {{-1, "02:05PM  Session: 123"}, {125, "00:02:05  Session: 123"}, {128, "02:05PM  Session: 123"},
                {129, "02:05PM  Session: 123"}, {130, "00:02:10  Session: 123"}};
    for (const auto& row : rows) {
        phone.duration = row.duration;
        w.SlotShowTime();
        EXPECT_EQ(w.Form().statusBar->currentMessage(), QString::fromLatin1(row.line)) << row.duration;
    }
    phone.duration = -1;
    // An empty text does not blank the line; it brings back the default text set above.
    w.SetCallInfoText(QString());
    EXPECT_EQ(w.Form().statusBar->currentMessage(), "02:05PM  Ready");
}

// The status line's timer is armed only for a change the user can see: the shown clock's next
// minute, joined to a session or not, and the call's next second while its duration shows; not
// while the window is hidden or minimised, and the line is right at once when it is back. Each
// step: what happens, then the call's duration and the clocks, the line, and the timer's delay
// (-1: not armed). The real timer runs once, only to show that it keeps the duration current.
TEST_F(MainWindowCalls, TheStatusLineWakesOnlyForAChangeTheUserCanSee)
{
    kn4& w = Open();
    // The wall clock stands still through all the steps, so the next minute is 30 seconds away
    // each time; the expected delay of 30050 is those 30000 ms and 50 more.
    QTime wall(14, 5, 30);
    // Seconds of a call are timed from this clock's whole seconds, with 20 ms added. At 7000250
    // the next one is 750 ms away, giving 770; at 7042600 it is 400 ms away, giving 420; at
    // 7058990 it is 10 ms away, giving 30.
    qint64 monotonicMs = 7000250;
    w.SetClock([&wall] { return wall; });
    w.SetCallClock([&monotonicMs] { return monotonicMs; });
    auto* clockTimer = w.findChild<QTimer*>(QStringLiteral("clockTimer"));
    ASSERT_NE(clockTimer, nullptr);
    w.SetCallInfoText(QStringLiteral("Session: 123"));
    // The steps build on one another, so their order matters. "hidden" expects the old "00:00:01"
    // although the call has reached 41 seconds, because nothing rewrites the line on hiding; the
    // next step sets the text and the line becomes right without the timer being armed.
    const struct
    {
        const char* step;
        std::function<void()> act;
        int duration;
        qint64 atMs;
        const char* line;
        int armedMs;
    } steps[] = {
        {"shown, nothing going on", [&w] { w.show(); }, -1, 7000250, "02:05PM  Session: 123", 30050},
        {"joined to a session without a call",
         [this] { engine->SetConnection(QString(), QString(), 1, true, true, false); }, -1, 7000250,
         "02:05PM  Session: 123", 30050},
        {"a call connects", [this] { Q_EMIT phone.SignalVoipConnected(1, true, false); }, 0, 7000250,
         "00:00:00  Session: 123", 770},
        {"the timer shows its next second",
         [&] { QTRY_COMPARE_WITH_TIMEOUT(w.Form().statusBar->currentMessage(), "00:00:01  Session: 123", 30000); },
         1, 7001020, "00:00:01  Session: 123", 1000},
        {"hidden", [&w] { w.hide(); }, 41, 7041900, "00:00:01  Session: 123", -1},
        {"the line's text changes while hidden", [&w] { w.SetCallInfoText(QStringLiteral("Session: 123")); }, 41,
         7041900, "00:00:41  Session: 123", -1},
        {"shown again", [&w] { w.show(); }, 42, 7042600, "00:00:42  Session: 123", 420},
        {"minimised", [&w] { w.showMinimized(); }, 43, 7043000, "00:00:43  Session: 123", -1},
        {"restored", [&w] { w.showNormal(); }, 58, 7058990, "02:05PM  Session: 123", 30},
        {"the call ends", [this] { Q_EMIT phone.SignalVoipDisconnected(1, true); }, -1, 7060000,
         "02:05PM  Session: 123", 30050},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // The phone and the clock are set before the act, since the act makes the window read them
        // to write the line and to work out the delay. The wait for the next second relies on this
        // too: the real timer fires and finds duration 1 and the new time already there.
        phone.duration = step.duration;
        phone.connected = step.duration >= 0;
        monotonicMs = step.atMs;
        step.act();
        EXPECT_EQ(w.Form().statusBar->currentMessage(), QString::fromLatin1(step.line));
        // A stopped QTimer keeps its last interval, so the interval means something only while the
        // timer is active; the stopped timer is written as -1.
        EXPECT_EQ(clockTimer->isActive() ? clockTimer->interval() : -1, step.armedMs);
    }
    engine->SetConnection(QString(), QString(), 1, false, true, false);
    w.hide();
}

// A status line wider than the status bar is cut after a whole word and marked so; the tool tip
// holds it whole.
TEST_F(MainWindowCalls, ALongStatusLineIsCutAfterAWholeWord)
{
    kn4& w = Open();
    w.SetClock([] { return QTime(14, 5); });
    w.show();
    // The place of the cut is worked out from the bar's width, so the text must not be set before
    // the bar has one.
    QTRY_VERIFY(w.Form().statusBar->width() > 0);
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("The keyring is locked: type your password in Preferences. ");
    // Each sentence ends in a blank. The last one is taken off so that the full line built below
    // is exactly the text given to the window.
    text = text.trimmed();
    w.SetCallInfoText(text);
    const QString full = QStringLiteral("02:05PM  ") + text;
    const QString shown = w.Form().statusBar->currentMessage();
    // The line must really have been cut, or the checks on the ellipsis and on the character after
    // the cut would have nothing to look at.
    ASSERT_NE(shown, full);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
    // Without the ellipsis the rest has to be an unchanged beginning of the full line.
    const QString kept = shown.chopped(1);
    ASSERT_TRUE(full.startsWith(kept)) << qPrintable(shown);
    // The first character left out tells whether the cut was clean: a blank or a punctuation mark
    // means the word before it is whole, a letter means it was split.
    const QChar next = full.at(kept.size());
    EXPECT_TRUE(next.isSpace() || next.isPunct()) << "cut inside a word: " << qPrintable(shown);
    // Measured with the ellipsis, since the mark needs room too; a cut that counted the words
    // alone could still run over the edge.
    EXPECT_LE(w.Form().statusBar->fontMetrics().horizontalAdvance(shown), w.Form().statusBar->width());
    EXPECT_EQ(w.Form().statusBar->toolTip(), full);
    w.SetCallInfoText(QStringLiteral("Ready"));
    EXPECT_EQ(w.Form().statusBar->currentMessage(), QStringLiteral("02:05PM  Ready"));
    // A line that fits must also clear the tool tip, or the long text would stay behind under a
    // short line.
    EXPECT_TRUE(w.Form().statusBar->toolTip().isEmpty());
    w.hide();
}

// ---- The action refresh

struct RefreshRow
{
    const char* name;
    const char* edition;
    bool accountHost;
    bool data;
    bool voice;
    bool moderator;
    int accountType;     // 2: the session opens everything to its moderators
    bool pointToPoint;
    bool recording;      // the session's rec
    bool sessionVoice;   // the session's v
    bool unmuteSelf;
    bool muteOnJoin;     // the session's moj
    bool micMuted;
    const char* buttons; // texts shown, "|"-separated
};

TEST_F(MainWindowCalls, ActionRefreshTable)
{
    // Rows are best read in pairs that differ in one flag. With unmuteSelf a muted participant
    // gets "Unmute My &Mic" where the other gets "Raise &Hand"; recording takes "&Invite Others"
    // from a moderator; point to point turns "Disconnect &Everyone" into "&Disconnect"; account
    // type 0 takes away both inviting and locking.
    const RefreshRow rows[] = {
        {"idle guest", "kn", false, false, false, false, 0, false, false, false, false, false, true,
         "Audio Tuning &Wizard|&Join a Session|Network Settings"},
        {"idle host account", "kn", true, false, false, false, 0, false, false, false, false, false, true,
         "Audio Tuning &Wizard|&Join a Session|Account Settings|Network Settings"},
        {"idle, edition without joining", "rvk", false, false, false, false, 0, false, false, false, false, false, true,
         "Audio Tuning &Wizard|Network Settings"},
        {"participant muted without unmute right", "kn", false, true, false, false, 0, false, false, true, false, true, true,
         "Presentation Settin&gs|&Start Presenting|Raise &Hand|&Disconnect"},
        {"participant who may unmute", "kn", false, true, false, false, 0, false, false, true, true, true, true,
         "Presentation Settin&gs|&Start Presenting|Unmute My &Mic|&Disconnect"},
        {"moderator of an open session", "kn", false, true, false, true, 2, false, false, true, false, false, false,
         "Presentation Settin&gs|&Start Presenting|&Invite Others|&Lock Session|Mute My &Mic|Disconnect &Everyone"},
        {"moderator of a recorded session", "kn", false, true, false, true, 2, false, true, true, false, false, false,
         "Presentation Settin&gs|&Start Presenting|&Lock Session|Mute My &Mic|Disconnect &Everyone"},
        {"moderator point to point", "kn", false, true, false, true, 2, true, false, true, false, false, false,
         "Presentation Settin&gs|&Start Presenting|&Invite Others|&Lock Session|Mute My &Mic|&Disconnect"},
        {"moderator, session not open", "kn", false, true, false, true, 0, false, false, true, false, false, false,
         "Presentation Settin&gs|&Start Presenting|Mute My &Mic|&Disconnect"},
        {"phone call only", "kn", false, false, true, false, 0, false, false, false, false, false, true,
         "Unmute My &Mic|&Disconnect"},
    };
    for (const RefreshRow& row : rows) {
        SCOPED_TRACE(row.name);
        kn4& w = Open(QString::fromLatin1(row.edition));
        CAccountInfo account;
        account.host = row.accountHost;
        w.SetAccountInfo(account);
        // Set before the refresh, because the microphone button takes its wording from the phone:
        // muted shows "Unmute My &Mic", not muted "Mute My &Mic".
        phone.muted = row.micMuted;
        TelarixClient* client = kn4::SessionClient();
        if (row.data) {
            // A data session is built in the order of a real join: the session data goes to the
            // client, the library reports the connection, the window learns the session's rights,
            // and last the engine marks the data connection as up.
            CActiveSession s;
            s.pin = QStringLiteral("123456789");
            s.ipdns = QStringLiteral("127.0.0.1");
            s.port = 5000;
            s.guid = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
            s.clientGuid = QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
            s.mod = row.moderator;
            s.cid = row.pointToPoint;
            s.rec = row.recording;
            s.v = row.sessionVoice;
            s.unmuteSelf = row.unmuteSelf;
            s.moj = row.muteOnJoin;
            s.userType = EAccountType(row.accountType);
            client->SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), s);
            // Taking the session must have made the client register itself with the library; the
            // connection event on the next line goes through that pointer.
            ASSERT_TRUE(library.sink);
            library.sink->EventConnected(QUuid::createUuid(), false);
            QTRY_VERIFY_WITH_TIMEOUT(client->connected(), 30000);
            w.SlotTLActiveSession(EAccountType(row.accountType), false, row.moderator, row.pointToPoint, row.sessionVoice,
                                  true, false, false, false, ESpeed(2));
            engine->SetConnection(QString(), QString(), 1, true, true, false);
        }
        // A voice call alone needs no session data, only the engine's connection 0.
        if (row.voice)
            engine->SetConnection(QString(), QString(), 0, true, true, false);
        w.UpdateGUI(false);
        // Joined into one text, so that a missing, an extra and a misplaced button all show up in
        // the same comparison.
        EXPECT_EQ(Shown(w).join('|').toStdString(), row.buttons);
        const bool busy = row.data || row.voice;
        EXPECT_EQ(w.Form().btnDial->isEnabled(), !busy);
        EXPECT_EQ(w.Form().btnDisconnect->isEnabled(), busy);
        EXPECT_EQ(w.Form().editNumber->isReadOnly(), busy);
        EXPECT_EQ(w.Form().actionStartPresentation->isVisible(), row.data);
        // Both connections are ended before the window goes, so that the next row does not start
        // with a call or a session left over from this one.
        engine->SetConnection(QString(), QString(), 0, false, true, false);
        engine->SetConnection(QString(), QString(), 1, false, true, false);
        window.reset();
        skin.reset();
        // Cleared so that the check for a sink in a later row can be met only by the new window's
        // client and not by this row's pointer.
        library.sink = nullptr;
    }
}

TEST_F(MainWindowCalls, ActionColumnRepaintsOnlyForAnUnchangedListAndSizesItself)
{
    kn4& w = Open();
    w.UpdateGUI(false);
    const std::vector<ZbPushButton*> all = w.ActionButtons();
    // The numbers used below are places in the creation order, so a button added or removed has to
    // be followed here and in the indices.
    ASSERT_EQ(all.size(), 17u);
    w.ShowActionButtons({all[0], all[13]});
    EXPECT_EQ(w.ActionsWidget()->sizeHint(), QSize(180, 60));
    w.ShowActionButtons({all[13], all[0], all[8]});
    EXPECT_EQ(w.ActionsWidget()->sizeHint(), QSize(180, 72));
    // Creation order, whatever the order asked.
    EXPECT_EQ(w.ShownActionButtons(), std::vector<ZbPushButton*>({all[0], all[8], all[13]}));
    for (ZbPushButton* b : all)
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    // A size the column would not choose for itself. If the same list were laid out again, the
    // hint would go back to 180 by 72; that 1 by 1 survives shows the call stopped at repainting.
    w.ActionsWidget()->SetSize(QSize(1, 1));
    w.ShowActionButtons({all[0], all[8], all[13]});
    EXPECT_EQ(w.ActionsWidget()->sizeHint(), QSize(1, 1)) << "an unchanged list only repaints";
}

TEST_F(MainWindowCalls, EveryIconOfTheTableComesFromTheDesktopTheme)
{
    for (const QString& resource : ThemeIconResources()) {
        SCOPED_TRACE(resource.toStdString());
        const QIcon icon = ThemeIcon(resource);
        ASSERT_FALSE(icon.isNull());
        // A theme icon carries its freedesktop name; a resource picture carries none.
        EXPECT_TRUE(icon.name().startsWith(ThemeIconName(resource))) << icon.name().toStdString();
    }
    // The logo is ours.
    EXPECT_TRUE(ThemeIconName(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")).isEmpty());
}

// ---- Session events, permissions and messages

TEST_F(MainWindowCalls, RemoteControlMessagesFollowTheGrantsToTheLocalUser)
{
    // Stored before the window is opened, so that the name is already there when the window and
    // its session client are made.
    Store("pref_acctAlias", "Ada");
    kn4& w = Open();
    const QString own = QStringLiteral("{11111111-0000-0000-0000-000000000001}");
    // Joining under this id makes the local user a participant of the roster. The grants below are
    // matched against that participant, so without it they would be grants to somebody unknown.
    w.SlotTLConnected(own, true);
    ASSERT_NE(w.Form().dockParticipants->OwnParticipant(), nullptr);
    EXPECT_EQ(w.CallGuid(), own);
    Boxes();

    // Revoked before anything was granted: nothing to say.
    w.SlotTLControlGranted(own, false);
    EXPECT_TRUE(Boxes().isEmpty());
    w.SlotTLControlGranted(own, true);
    EXPECT_EQ(Boxes(), QStringList({"You are now doing remote control"}));
    EXPECT_TRUE(w.DoingRemoteControl());
    // The library is asked to start control once: by the grant, and not by the revocation that
    // came before it.
    EXPECT_TRUE(library.callsOf({"StartControl"}).size() == 1);
    w.SlotTLControlGranted(own, false);
    EXPECT_EQ(Boxes(), QStringList({"Remote control was terminated"}));
    EXPECT_FALSE(w.DoingRemoteControl());
    // A participant the roster does not know changes nothing but the flag.
    w.SlotTLControlGranted(QStringLiteral("{22222222-0000-0000-0000-000000000002}"), true);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(w.DoingRemoteControl());
}

TEST_F(MainWindowCalls, PresentationGrantWithAPendingSupportRequestAndAutoAcceptAsksNothing)
{
    Store("pref_acctAlias", "Ada");
    kn4& w = Open();
    const QString own = QStringLiteral("{11111111-0000-0000-0000-000000000001}");
    const QString helper = QStringLiteral("{33333333-0000-0000-0000-000000000003}");
    w.SlotTLConnected(own, false);
    // The helper has two ids, one as a participant and one as a client. The moderator role is
    // conferred by the client id, while the support request and the control grant use the
    // participant id.
    w.SlotTLParticipantEnter(helper, QStringLiteral("{44444444-0000-0000-0000-000000000004}"), ZB::ETerminalType(1),
                             QStringLiteral("Helper"));
    // Support is offered by a moderator, whom the web service made one.
    ASSERT_TRUE(SUCCEEDED(
        kn4::SessionClient()->SlotOrvModeratorStatus(true, QStringLiteral("{44444444-0000-0000-0000-000000000004}"), true)));
    // With option s the question is skipped, so no answer is queued here; a box would appear in
    // the record and fail the test.
    Options::Set(QStringLiteral("s"));
    w.SetSupportRequester(helper);
    Boxes();
    library.clear();
    w.SlotTLPresentationGranted(own, true);
    EXPECT_TRUE(Boxes().isEmpty()) << "option s accepts without a question";
    EXPECT_TRUE(w.SupportRequester().isEmpty());
    // The local user was granted the presentation, and the pending request turns that into handing
    // control on to the helper. The request is used up by it, as the line before shows, which is
    // why the second half sets it again.
    EXPECT_EQ(library.callsOf({"GrantControl"}), QStringList({QStringLiteral("GrantControl(%1,1)").arg(helper)}));

    // Without option s the question comes, and No gives the right back to the requester's refusal.
    Options::Set(QString());
    w.SetSupportRequester(helper);
    library.clear();
    PushDialogTestAnswer(QMessageBox::No);
    w.SlotTLPresentationGranted(own, true);
    EXPECT_EQ(Boxes(), QStringList({"Allow Helper to provide you with remote support?"}));
    EXPECT_TRUE(library.callsOf({"GrantControl"}).isEmpty());
    // A refusal is not silent: exactly one command goes out, carrying "c:remotesupport:reject",
    // and no control is granted.
    EXPECT_EQ(library.callsOf({"SendCommand"}).size(), 1) << library.calls().join(' ').toStdString();
    EXPECT_TRUE(library.callsOf({"SendCommand"}).value(0).contains("c:remotesupport:reject"));
}

// An offer of remote support stands only from a moderator the web service conferred, naming
// itself, and only for the presentation grant that follows it. An offer from anyone else, one
// whose grant went to another participant, or one whose sender left or lost the role never turns
// the question of a later grant into one about support, nor, with option s, hands anyone control.
TEST_F(MainWindowCalls, OnlyAStandingSupportOfferTurnsAPresentationGrantIntoSupport)
{
    Store("pref_acctAlias", "Ada");
    kn4& w = Open();
    const QString own = QStringLiteral("{11111111-0000-0000-0000-000000000001}");
    const QString helper = QStringLiteral("{33333333-0000-0000-0000-000000000003}");
    const QString helperClient = QStringLiteral("{44444444-0000-0000-0000-000000000004}");
    const QString guest = QStringLiteral("{55555555-0000-0000-0000-000000000005}");
    w.SlotTLConnected(own, false);
    w.SlotTLParticipantEnter(helper, helperClient, ZB::ETerminalType(1), QStringLiteral("Helper"));
    w.SlotTLParticipantEnter(guest, QStringLiteral("{66666666-0000-0000-0000-000000000006}"), ZB::ETerminalType(1),
                             QStringLiteral("Guest"));
    // The role is given or taken under the helper's client id, as the web service would report it.
    // An ASSERT in a lambda leaves just the lambda, so a failure here is recorded but does not
    // stop the test.
    const auto confer = [&](bool moderator) {
        ASSERT_TRUE(SUCCEEDED(kn4::SessionClient()->SlotOrvModeratorStatus(true, helperClient, moderator)));
    };
    // The sender and the supporter named in the command are separate arguments, so that a row can
    // make them disagree: offer(helper, guest) comes from a moderator but names another, and must
    // not stand.
    const auto offer = [&](const QString& from, const QString& supporter) {
        w.SlotTLClientCommandReceived(from, QStringLiteral("c:remotesupport:") + supporter, true);
    };
    // In the last two rows the offer is valid at first and is then lost, by a grant to the guest
    // or by the end of the role. Both assert that it stood before, since otherwise they would pass
    // merely because it had never been accepted.
    const struct
    {
        const char* name;
        std::function<void()> before;
        bool support; // the grant is about support
    } rows[] = {
        {"a conferred moderator's offer", [&] { offer(helper, helper); }, true},
        {"an offer from a participant who is no moderator", [&] { offer(guest, guest); }, false},
        {"a moderator's offer naming another", [&] { offer(helper, guest); }, false},
        {"an offer whose grant went to another",
         [&] {
             offer(helper, helper);
             ASSERT_EQ(w.SupportRequester(), helper);
             w.SlotTLPresentationGranted(guest, true);
         },
         false},
        {"an offer whose sender is no moderator any more",
         [&] {
             offer(helper, helper);
             ASSERT_EQ(w.SupportRequester(), helper);
             confer(false);
         },
         false},
    };
    // Each row runs with the question and with option s, because the second case would hand over
    // control with nobody asked.
    for (const bool autoAccept : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (autoAccept ? " (option s)" : ""));
            // The options are emptied while the row prepares its state and set to the wanted value
            // afterwards, so that the grant to the guest inside one row is not already handled
            // under option s.
            Options::Set(QString());
            // The last row takes the role away, so it is given back before each row; the requester
            // is cleared for the same reason.
            confer(true);
            w.SetSupportRequester(QString());
            row.before();
            Options::Set(autoAccept ? QStringLiteral("s") : QString());
            Boxes();
            library.clear();
            // Queued only where a question will come. An answer left unused would be taken by a
            // box of a later row.
            if (!autoAccept)
                PushDialogTestAnswer(QMessageBox::No);
            w.SlotTLPresentationGranted(own, true);
            EXPECT_TRUE(w.SupportRequester().isEmpty());
            if (autoAccept) {
                EXPECT_TRUE(Boxes().isEmpty());
            } else {
                EXPECT_EQ(Boxes(), QStringList({row.support ? QStringLiteral("Allow Helper to provide you with remote support?")
                                                            : QStringLiteral("Show desktop to everyone in session?")}));
            }
            const QStringList granted = library.callsOf({"GrantControl"});
            // Control is handed over in one of the two combinations of a standing offer, the one
            // with option s. Without the option the queued No refuses it, and without a standing
            // offer there is nobody to hand it to.
            if (row.support && autoAccept)
                EXPECT_EQ(granted, QStringList({QStringLiteral("GrantControl(%1,1)").arg(helper)}));
            else
                EXPECT_TRUE(granted.isEmpty()) << granted.join(' ').toStdString();
        }
    }
    // Options outlive the window, so the s of the last turn must not be left for the tests that
    // follow.
    Options::Set(QString());
}

struct PermissionRow
{
    const char* name;
    int accountType;
    bool host, moderator, guestList, guestPrivate, guestPublic;
    bool mayList, mayPrivate, mayPublic;
};

TEST_F(MainWindowCalls, GuestRightsFollowTheSessionAndTheRoles)
{
    // Host, moderator and account type 2 each open all three rights whatever the guest flags say.
    // Without them the flags count one by one: guestPublic alone gives public chat and neither the
    // list nor private chat.
    const PermissionRow rows[] = {
        {"guest with public chat only", 0, false, false, false, false, true, false, false, true},
        {"same user as moderator", 0, false, true, false, false, true, true, true, true},
        {"host", 0, true, false, false, false, false, true, true, true},
        {"session open to all", 2, false, false, false, false, false, true, true, true},
        {"guest who may see the list", 0, false, false, true, false, false, true, false, false},
    };
    // One window serves all rows. Each row sends the complete session and rights again, so a right
    // that stuck from the row before would show as a failure.
    kn4& w = Open();
    for (const PermissionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The window takes the moderator flag from the session client at every refresh.
        CActiveSession s;
        s.pin = QStringLiteral("123456789");
        s.ipdns = QStringLiteral("127.0.0.1");
        s.port = 5000;
        s.mod = row.moderator;
        s.host = row.host;
        kn4::SessionClient()->SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), s);
        w.SlotTLActiveSession(EAccountType(row.accountType), row.host, row.moderator, false, false, true, row.guestList,
                              row.guestPrivate, row.guestPublic, ESpeed(2));
        EXPECT_EQ(w.MayListParticipants(), row.mayList);
        EXPECT_EQ(w.MayChatPrivately(), row.mayPrivate);
        EXPECT_EQ(w.MayChatPublicly(), row.mayPublic);
        // The participants' log tells details exactly to those who may see the list, so it has to
        // follow the same right.
        EXPECT_EQ(w.Form().dockParticipants->LogDetails(), row.mayList);
    }
}

TEST_F(MainWindowCalls, MicrophoneStartsMutedOnlyWhereTheSessionSaysSo)
{
    kn4& w = Open();
    TelarixClient* client = kn4::SessionClient();
    CActiveSession s;
    s.pin = QStringLiteral("123456789");
    s.ipdns = QStringLiteral("127.0.0.1");
    s.port = 5000;
    s.v = true;
    s.moj = true;
    client->SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), s);
    // Starts not muted, so that the muted state seen after the participant's join can only come
    // from the join.
    phone.muted = false;
    w.SlotTLActiveSession(EAccountType(0), false, false, false, true, true, false, false, false, ESpeed(2));
    EXPECT_TRUE(phone.muted) << "a participant joins muted";
    // The second argument now makes the user the host. The phone is still muted from the step
    // before, so this shows that the host's microphone is opened and not merely left alone.
    w.SlotTLActiveSession(EAccountType(0), true, false, false, true, true, false, false, false, ESpeed(2));
    EXPECT_FALSE(phone.muted) << "the host does not";
    // Setting the state it already has answers S_FALSE.
    EXPECT_EQ(w.SetMicMute(false), S_FALSE);
}

TEST_F(MainWindowCalls, ChatRepliesGoPrivatelyOnlyToARealCall)
{
    kn4& w = Open();
    QSignalSpy sent(&w, &kn4::SignalTLSendChat);
    // Of the three replies in this test the middle one alone is sent. The count is taken after
    // each of the others, and it stays at 0 here and at 1 at the end.
    w.SendChatReply(QStringLiteral("{00000000-0000-0000-0000-000000000000}"), QStringLiteral("nowhere"));
    EXPECT_EQ(sent.size(), 0);
    w.SendChatReply(QStringLiteral("{55555555-0000-0000-0000-000000000005}"), QStringLiteral("hello"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(1).toString(), "hello");
    w.SendChatReply(QString(), QStringLiteral("only here"));
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(MainWindowCalls, ConnectionReportsAreEdgeTriggered)
{
    kn4& w = Open();
    QSignalSpy presence(&w, &kn4::SignalPresenceCallStatus);
    Boxes();
    // Voice first, then data: the session's message speaks of being added to a phone call, so the
    // call has to be up already. The repeated data report is no change, which is why two presence
    // reports come out of three calls.
    w.SlotConnectedVoip(true, true, false);
    w.SlotConnectedData(true, true, false);
    w.SlotConnectedData(true, true, false);
    EXPECT_EQ(presence.size(), 2);
    const QStringList boxes = Boxes();
    EXPECT_EQ(boxes.filter("A Data Session has been added to your Phone Call").size(), 1) << boxes.join('|').toStdString();
    // Data goes first, while the call still stands, and gives the message about removal; ending
    // the voice call then leaves nothing connected and gives the final one. Two more changes bring
    // the presence count to 4.
    w.SlotConnectedData(false, true, false);
    w.SlotConnectedVoip(false, true, false);
    const QStringList after = Boxes();
    EXPECT_EQ(after.filter("A Data Session has been removed from your Phone Call").size(), 1);
    EXPECT_EQ(after.filter("Your Call is Disconnected").size(), 1);
    EXPECT_EQ(presence.size(), 4);
}

TEST_F(MainWindowCalls, VoicemailIndicatorAndErrorMessages)
{
    kn4& w = Open();
    w.SetDefaultCallInfoText(QStringLiteral("Ready"));
    // An account without voice mail: nothing changes.
    w.SlotVoipMail(0, 1);
    EXPECT_EQ(w.CallInfoText(), QString());
    CAccountInfo account;
    account.validated = true;
    account.voipEnabled = true;
    account.st = true;
    w.SetAccountInfo(account);
    // The arguments are old messages, then new ones. The tool tip tells of both, while the status
    // text speaks up only for new ones: 2 old and 3 new give the same words in both places, 1 old
    // and none new leaves "Ready".
    const struct
    {
        int oldMessages, newMessages;
        const char* tip;
        const char* info;
    } rows[] = {{0, 1, "Listen to 1 new voicemail", "1 new voicemail"},
                {2, 3, "Listen to 3 new and 2 old voicemails", "3 new and 2 old voicemails"},
                {1, 0, "Listen to 1 old voicemail", "Ready"},
                {0, 0, "No voicemails", "Ready"}};
    for (const auto& row : rows) {
        w.SlotVoipMail(row.oldMessages, row.newMessages);
        EXPECT_EQ(w.VoicemailToolButton()->toolTip(), QString::fromLatin1(row.tip));
        EXPECT_EQ(w.CallInfoText(), QString::fromLatin1(row.info));
    }
    Boxes();
    w.SlotUnrecognizedMedia();
    w.SlotVoipOutBlocked(0);
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(0).startsWith("Unknown CODEC detected."));
    EXPECT_EQ(boxes.at(1), "Voice features disabled because UDP Traffic appears to be blocked.");
}

} // namespace

TEST_F(MainWindowCalls, DialPadKeysToneIntoACallOrTypeIntoTheField)
{
    kn4& w = Open();
    w.Form().editNumber->clear();
    // S_FALSE stands for a key that made no tone, whether it was typed into the field, as here, or
    // dropped because the field is read-only. S_OK is a tone sent into a call, and E_FAIL a
    // character that is no key of the pad.
    EXPECT_EQ(w.PressDialPadKey('#'), S_FALSE);
    EXPECT_EQ(w.PressDialPadKey('D'), S_FALSE);
    EXPECT_EQ(w.Form().editNumber->text(), QStringLiteral("#D"));
    EXPECT_EQ(w.PressDialPadKey('E'), E_FAIL);
    w.Form().editNumber->setReadOnly(true);
    EXPECT_EQ(w.PressDialPadKey('1'), S_FALSE);
    EXPECT_EQ(w.Form().editNumber->text(), QStringLiteral("#D"));

    // With a call connected the same keys go to the phone. The field is still read-only and must
    // keep "#D", so the keys are neither typed nor refused.
    phone.connected = true;
    phone.calls.clear();
    EXPECT_EQ(w.PressDialPadKey('5'), S_OK);
    EXPECT_EQ(w.PressDialPadKey('D'), S_OK);
    EXPECT_EQ(w.PressDialPadKey('1'), S_OK);
    EXPECT_EQ(phone.calls, (QStringList{QStringLiteral("Tone(-1,9)"), QStringLiteral("Tone(-1,19)"),
                                        QStringLiteral("Tone(-1,4)")}));
    EXPECT_EQ(w.Form().editNumber->text(), QStringLiteral("#D"));
}

TEST_F(MainWindowCalls, IncomingCallsAreRememberedAnsweredOrRefusedWhileInASession)
{
    kn4& w = Open();
    // Stored after the window was opened and still obeyed below, so the setting is looked up when
    // a call rings and not once at the start.
    Store("pref_autoAnswer", true);
    phone.calls.clear();
    w.SlotVoipInRinging(3, true, QStringLiteral("Ann"), QStringLiteral("42"), QString(), QStringLiteral("sales"));
    EXPECT_TRUE(w.CallIsIncoming());
    EXPECT_EQ(w.LastIncomingNumber(), QStringLiteral("42"));
    // The stored description is put together from the caller's name, the caller id and the number
    // that was called, in the order "Ann", "42", "sales".
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_tlLastInComingDesc"), QString(), false),
              QStringLiteral("InComing Call from 'Ann' [caller-id 42] to [sales]"));
    EXPECT_TRUE(w.Form().btnAccept->isEnabled());
    EXPECT_EQ(w.GetIncomingCallDialog()->GetCallId(), 3);
    ASSERT_FALSE(phone.calls.isEmpty());
    // Checked as the last entry, because accepting comes after anything else the ringing made the
    // phone do, and by its beginning, so that just the call's id matters.
    EXPECT_TRUE(phone.calls.last().startsWith(QStringLiteral("Accept(3,")));

    // The same call no longer ringing only disables the answer button; an empty caller id keeps
    // the remembered one.
    phone.calls.clear();
    w.SlotVoipInRinging(3, false, QString(), QString(), QString(), QString());
    EXPECT_FALSE(w.Form().btnAccept->isEnabled());
    EXPECT_TRUE(phone.calls.isEmpty());
    EXPECT_EQ(w.LastIncomingNumber(), QStringLiteral("42"));

    // During a data session the caller hears busy and nothing is remembered.
    engine->SetConnection(QString(), QString(), 1, true, true, false);
    w.SlotVoipInRinging(4, true, QString(), QStringLiteral("77"), QString(), QString());
    // The busy answer is the sole request to the phone: although automatic answering is still on,
    // the call is not accepted.
    EXPECT_EQ(phone.calls, QStringList{QStringLiteral("Busy(4)")});
    EXPECT_EQ(w.LastIncomingNumber(), QStringLiteral("42"));
}

TEST_F(MainWindowCalls, AccountTextDescribesTheAccount)
{
    CAccountInfo account;
    // A new account is not validated, and that outweighs everything else: the text names no role
    // until validated is set.
    EXPECT_EQ(kn4::AccountText(account), QStringLiteral("Not Validated"));
    account.validated = true;
    account.skinLabel = QStringLiteral("Brand");
    account.host = true;
    account.st = true;
    account.voipEnabled = true;
    account.queueCount = 2;
    EXPECT_EQ(kn4::AccountText(account), QStringLiteral("Brand Host, Zorbeth Employee, VoIP, 2 Queues"));
    // Starts again from an empty account, so that no role or label of the one before takes part.
    // Validated with nothing else gives "Guest".
    account = CAccountInfo();
    account.validated = true;
    EXPECT_EQ(kn4::AccountText(account), QStringLiteral("Guest"));
}

TEST_F(MainWindowCalls, SystemReportEndsEveryLineWithTheSeparator)
{
    kn4& w = Open();
    const QString report = w.GetSystemInformation(QStringLiteral("\r\n"));
    EXPECT_TRUE(report.startsWith(QStringLiteral("\r\n- General ---")));
    EXPECT_TRUE(report.endsWith(QString(79, QLatin1Char('-')) + QStringLiteral("\r\n\r\n\r\n")));
    EXPECT_FALSE(report.contains(QStringLiteral("- Current Call ")));
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nAccount Info:     Not Validated")));
    // After splitting at the separator no line may still hold a carriage return or a line feed.
    // One left over would mean that some part of the report ended its lines in its own way and
    // ignored the separator passed in.
    for (const QString& line : report.split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
}

// The report from fixed settings, account and phone, against tests/fixtures/app/system_information.txt
// (values of this machine, such as the version, the system and the path, are masked). No
// password of the account appears.
TEST_F(MainWindowCalls, SystemReportMatchesTheGoldenFile)
{
    // This setting is kept scrambled, so it is written in the same form; the devices beside it are
    // plain texts. All are stored before the window is opened.
    Store("pref_loginGuid", EncodeScrambledText(QStringLiteral("{6f1c3a52-1d2b-4c3e-9f00-1234567890ab}")));
    Store("pref_voiceInputdevice", "Headset Mic");
    Store("pref_voiceOutputdevice", "Headset");
    Store("pref_voiceRingdevice", "Speakers");
    kn4& w = Open();
    CAccountInfo account;
    account.validated = true;
    account.host = true;
    account.skinLabel = QStringLiteral("Brand");
    account.voipEnabled = true;
    account.queueCount = 3;
    account.username = QStringLiteral("ada@example.org");
    account.password = QStringLiteral("s3cret-Passw0rd");
    account.voipPassword = QStringLiteral("v0ip-Secret");
    w.SetAccountInfo(account);

    QString report = w.GetSystemInformation(QStringLiteral("\r\n"));
    // Searched in the report as built, before any line is masked, since masking could hide a
    // password on one of those lines.
    EXPECT_FALSE(report.contains(account.password));
    EXPECT_FALSE(report.contains(account.voipPassword));
    QStringList lines = report.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        // The value starts at column 18 whatever the label: "Account Info:" has 13 characters and
        // 5 blanks. Keeping 18 characters leaves the label and its padding under comparison and
        // replaces only what differs between machines.
        for (const char* label : {"Version:", "OS:", "Path:", "Private IPs:", "Log Level:", "Options:", "DirectSound:",
                                  "Out Latency:", "Can Present:", "Driver Available:", "Driver Permitted:",
                                  "Driver Installed:"})
            if (line.startsWith(QLatin1String(label)))
                line = line.left(18) + QStringLiteral("<this machine>");
    }
    report = lines.join(QStringLiteral("\r\n"));
    const QString golden = telarix::test::fixturePath(QStringLiteral("app/system_information.txt"));
    // With this variable set the golden file is written from the present report, and the
    // comparison below then reads that same text back. Such a run renews the file and tests
    // nothing about the report. The inner scope closes the file, so its contents are on disk
    // before it is read.
    if (qEnvironmentVariableIsSet("TELARIX_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(report.toUtf8());
    }
    QFile file(golden);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(golden);
    EXPECT_EQ(report, QString::fromUtf8(file.readAll()));
}

TEST_F(MainWindowCalls, VoiceQueuesFillTheMenuAndAnnounceCallersOnHoldOnce)
{
    kn4& w = Open();
    CAccountInfo account;
    account.validated = true;
    account.voipEnabled = true;
    CVoipQueue sales{QStringLiteral("17"), QStringLiteral("Sales"), QStringLiteral("q1"), QStringLiteral("801")};
    sales.hc = 2;
    // Counts over the whole log of the test, so the expected numbers are running totals: a repeat
    // leaves the total as it was, and news raises it by one.
    const auto onHoldNotices = [&] {
        return int(log->Messages().filter(QStringLiteral("Sales Update: Currently on hold:")).size());
    };

    // Without VoIP the menu stays hidden whatever is listed.
    CAccountInfo noVoip = account;
    noVoip.voipEnabled = false;
    w.SlotOrvVoiceQueues(noVoip, {sales});
    EXPECT_FALSE(w.Form().menuQueues->menuAction()->isVisible());
    EXPECT_TRUE(w.VoiceQueues().isEmpty());

    // A user not in the queue hears of two callers on hold once; a third caller is news again.
    w.SlotOrvVoiceQueues(account, {sales});
    EXPECT_TRUE(w.Form().menuQueues->menuAction()->isVisible());
    ASSERT_EQ(w.Form().menuQueues->actions().size(), 1);
    EXPECT_EQ(w.Form().menuQueues->actions()[0]->text(), QStringLiteral("&1 Sales"));
    EXPECT_EQ(w.Form().menuQueues->actions()[0]->data().toString(), QStringLiteral("17"));
    EXPECT_EQ(onHoldNotices(), 1);
    // The same two callers again. The window has to remember the number it last told of, since
    // this list arrives repeatedly and would otherwise give a notice each time.
    w.SlotOrvVoiceQueues(account, {sales});
    EXPECT_EQ(onHoldNotices(), 1);
    sales.hc = 3;
    w.SlotOrvVoiceQueues(account, {sales});
    EXPECT_EQ(onHoldNotices(), 2);
    // A member who is not in a call is not told.
    sales.hc = 4;
    sales.l = true;
    w.SlotOrvVoiceQueues(account, {sales});
    EXPECT_EQ(onHoldNotices(), 2);
    EXPECT_TRUE(w.Form().menuQueues->actions()[0]->isChecked());

    // A staff account without queues sees that it has none.
    account.st = true;
    // The staff flag makes the difference to an empty menu: one entry tells the user that there
    // are no queues.
    w.SlotOrvVoiceQueues(account, {});
    ASSERT_EQ(w.Form().menuQueues->actions().size(), 1);
    EXPECT_EQ(w.Form().menuQueues->actions()[0]->text(), QStringLiteral("No queue membership"));
}

TEST_F(MainWindowCalls, VoicemailMenuCountsMessagesAndDialsTheChosenMailbox)
{
    kn4& w = Open();
    CAccountInfo account;
    account.voipEnabled = true;
    CVoipQueue sales{QStringLiteral("17"), QStringLiteral("Sales"), QStringLiteral("q1"), QStringLiteral("801")};
    sales.vc = 1;
    w.SlotOrvVoiceQueues(account, {sales});
    w.SlotVoipMail(0, 0);
    QStringList texts;
    // Takes the place of showing the menu: it notes the entries and returns the one to be chosen.
    // Entry 0 is the user's own mailbox, so value(1) is the Sales queue, and value() gives null if
    // that entry is missing.
    w.SetVoicemailMenuChoice([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            texts << a->text();
        return menu->actions().value(1);
    });
    phone.calls.clear();
    w.SlotVoiceMailMenu(nullptr, QPoint());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("My Voice Mail (0 new voicemails)"), QStringLiteral("Sales (1 new voicemail)")}));
    // The chosen entry dials 801, the last of the four texts the queue was made from. The dial is
    // waited for, as it need not have happened when the menu's slot returns.
    QTRY_VERIFY_WITH_TIMEOUT(phone.calls.contains(QStringLiteral("Dial(801)")), 10000);
}

// A queue's name from the service is shown as sent in the Queues and voice-mail menus: an "&" in
// it is no shortcut's mark ("Support & Help" read "Support  Help").
TEST_F(MainWindowCalls, AQueueNameIsShownInItsMenusAsSent)
{
    kn4& w = Open();
    CAccountInfo account;
    account.validated = true;
    account.voipEnabled = true;
    CVoipQueue support{QStringLiteral("18"), QStringLiteral("Support & Help"), QStringLiteral("q2"), QStringLiteral("802")};
    support.vc = 1;
    w.SlotOrvVoiceQueues(account, {support});
    ASSERT_EQ(w.Form().menuQueues->actions().size(), 1);
    // The text shown: the menu takes a lone "&" away and shows "&&" as "&".
    EXPECT_EQ(w.Form().menuQueues->actions()[0]->iconText(), QStringLiteral("1 Support & Help"));
    QStringList shown;
    // Returns no entry, as when the user closes the menu without a choice, so nothing is dialled
    // and only the texts are looked at.
    w.SetVoicemailMenuChoice([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            shown << a->iconText();
        return nullptr;
    });
    w.SlotVoiceMailMenu(nullptr, QPoint());
    EXPECT_TRUE(shown.contains(QStringLiteral("Support & Help (1 new voicemail)"))) << qPrintable(shown.join(QLatin1Char('|')));
}

TEST_F(MainWindowCalls, ProfileMenuListsTheAccountsOrOffersToRevert)
{
    kn4& w = Open();
    QMenu* menu = w.Form().menuProfileManage;
    // Writes the menu as a list of texts, with "-" for a separator and "*" after the checked
    // entry, so that order, separators and the current profile are compared at once.
    const auto entries = [menu] {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
        return out;
    };
    // The current profile is given by its place counted from 0, while the shortcut digits count
    // from 1: place 1 is "&2 Home".
    w.SlotAccountProfiles({QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Club")}, 1, false);
    // Each entry has its Alt key: the profiles, named by the user, their places' digits.
    EXPECT_EQ(entries(), (QStringList{"&1 Work", "&2 Home*", "&3 Club", "-", "&Manage Account Profiles"}));
    // The last argument switches the menu to its other form, in which the profiles passed in are
    // not listed and "&Revert" is offered.
    w.SlotAccountProfiles({QStringLiteral("Work")}, 0, true);
    EXPECT_EQ(entries(), (QStringList{"-", "&Revert", "-", "&Manage Account Profiles"}));
}

TEST_F(MainWindowCalls, IdleReportsUnregisterAndRegisterOnlyOnChange)
{
    kn4& w = Open();
    QSignalSpy atKeyboard(&w, &kn4::SignalPresenceAtKeyboard);
    // The second report, at 903 seconds, finds the user already idle and changes nothing. Two
    // signals therefore come from three reports: false when the user leaves the keyboard, true on
    // the return.
    w.SlotUserIdleSeconds(true, 901);
    w.SlotUserIdleSeconds(true, 903);
    w.SlotUserIdleSeconds(false, 1);
    ASSERT_EQ(atKeyboard.size(), 2);
    EXPECT_FALSE(atKeyboard[0][0].toBool());
    EXPECT_TRUE(atKeyboard[1][0].toBool());
    EXPECT_EQ(log->Messages().filter(QStringLiteral("User has been IDLE for 901 seconds")).size(), 1);
    EXPECT_EQ(log->Messages().filter(QStringLiteral("User is no longer IDLE.")).size(), 1);

    // The idle check compares the display's idle time with the limit.
    qint64 idle = 10;
    w.SetIdleSource([&] { return idle; });
    w.SetUserIdleTime(60);
    QSignalSpy reports(&w, &kn4::SignalUserIdleSeconds);
    w.SlotCheckUserIdle();
    EXPECT_EQ(reports.size(), 0);
    idle = 61;
    w.SlotCheckUserIdle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0][0].toBool());
}

// The user's idle time is looked at when it can first reach the limit, since it grows no faster
// than the clock; often while the user is idle, to see the return at once; and not at all with
// no limit, or in a program without an X display, where no idle time can come. Each step: the
// limit, the idle time the display tells (-1: the program's own source), then when the next look
// is due (-1: none).
TEST_F(MainWindowCalls, TheIdleTimeIsLookedAtWhenItCanFirstReachTheLimit)
{
    kn4& w = Open();
    qint64 idle = 0;
    // With a limit of 60 and 10 seconds idle the limit is 50 seconds off, giving 50000. At 59 it
    // is one second off, but the next look is 2000 away, the shortest in the table, used also
    // while idle. A limit of 100000 seconds is held to one hour.
    const struct
    {
        const char* step;
        int limit;
        qint64 idle;
        int dueMs;
        bool idleAfter;
    } steps[] = {
        {"at the keyboard", 60, 10, 50000, false},
        {"a second before the limit", 60, 59, 2000, false},
        {"idle", 60, 61, 2000, true},
        {"still idle", 60, 90, 2000, true},
        {"back, just now", 60, 0, 60000, false},
        {"a long limit", 100000, 0, 3600 * 1000, false},
        {"no limit", 0, 5, -1, false},
        {"the display tells nothing yet", 60, -1, 2000, false},
        {"no X display", 60, -2, -1, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        w.SetUserIdleTime(step.limit);
        idle = step.idle;
        // Two cases that look alike: with -1 there is a source that knows nothing yet, so it is
        // asked again after 2000; with -2 there is no source at all, and no further look is
        // planned.
        if (step.idle == -2)
            w.SetIdleSource(nullptr);
        else
            w.SetIdleSource([&idle] { return idle; });
        w.SlotCheckUserIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.IdleCheckDueMs(), step.dueMs);
        EXPECT_EQ(w.IsUserIdle(), step.idleAfter);
    }
}

TEST_F(MainWindowCalls, CallerTextsLeadToASessionOnlyFromTheConnectedCallAndTheServiceHost)
{
    kn4& w = Open();
    QSignalSpy checks(&w, &kn4::SignalTLCheckForSessionInformation);
    // The address the window itself works with, without its port, so that the test follows the
    // configured host and does not repeat it.
    const QString service = Setup::GetWebServerUrl().toString(QUrl::RemovePort);
    w.SlotVoipRecvUrl(0, service + QStringLiteral("/join?p=123"));
    EXPECT_EQ(checks.size(), 0) << "no connected call";
    phone.connected = true;
    // None of the three may lead to a session even though the call is now connected: another host,
    // a script text with a host name placed behind it, and words that are no address.
    for (const QString& foreign : {QStringLiteral("https://evil.example/join?p=123"),
                                   QStringLiteral("javascript:alert(1)//www.telarix.example/join?p=1"),
                                   QStringLiteral("just some words")})
        w.SlotVoipRecvText(0, foreign);
    EXPECT_EQ(checks.size(), 0);
    w.SlotVoipRecvText(0, service + QStringLiteral("/join?p=123"));
    ASSERT_EQ(checks.size(), 1);
    // The address is passed on whole, with its path and query, since the session's number is in
    // the query.
    EXPECT_EQ(checks[0][0].toString(), service + QStringLiteral("/join?p=123"));
}

TEST_F(MainWindowCalls, CallInformationFollowsTheSessionAndOffersVoiceOnlyWhenItIsMissing)
{
    kn4& w = Open();
    DialogInfo* info = w.CallInfoDialog();
    EXPECT_EQ(w.CallInfoDialog(), info) << "made once";
    for (QLabel* value : {info->editAccessCode, info->editTitle, info->txtNumber1, info->txtNumber2})
        EXPECT_EQ(value->text(), QStringLiteral("N/A"));
    EXPECT_FALSE(info->btnDialNow->isEnabled());
    info->SlotConnectedData(true, true, false);
    EXPECT_FALSE(info->btnDialNow->isEnabled()) << "a session without voice";
    // The outer blanks are dropped and the inner ones stay, so the copy on the clipboard reads as
    // the code is written.
    info->SlotSessionAccessCode(QStringLiteral("  123 456 789  "));
    ASSERT_NE(QGuiApplication::clipboard(), nullptr);
    info->on_btnCopyAccessCode_clicked();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123 456 789"));
}

TEST_F(MainWindowCalls, AccountInformationDecidesWhatTheAccountMayUseAndTellsPresence)
{
    kn4& w = Open();
    QSignalSpy login(&w, &kn4::SignalPresenceLogin);
    QSignalSpy cleared(&w, &kn4::SignalPresenceClearLogin);
    QSignalSpy validation(&w, &kn4::SignalAccountValidation);
    CAccountInfo account;
    account.validated = true;
    account.fm = true;
    account.voipEnabled = true;
    account.st = true;
    w.SlotOrvAccountInfo(account);
    EXPECT_EQ(login.size(), 1);
    EXPECT_TRUE(w.Form().actionFiles->isEnabled());
    EXPECT_TRUE(w.Form().menuQueues->menuAction()->isEnabled());
    EXPECT_FALSE(w.Form().actionEnableVoip->isVisible());
    EXPECT_FALSE(w.Form().actionEnableSip->isEnabled());

    // An empty account must take back what the full one allowed, and presence is told to clear the
    // login where it was told to log in before.
    w.SlotOrvAccountInfo(CAccountInfo());
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_FALSE(w.Form().actionFiles->isEnabled());
    EXPECT_FALSE(w.Form().menuQueues->menuAction()->isEnabled());
    // Validation is reported for both accounts, the second time with false; a listener hears of
    // the loss too.
    ASSERT_EQ(validation.size(), 2);
    EXPECT_TRUE(validation[0][0].toBool());
    EXPECT_FALSE(validation[1][0].toBool());
}

namespace {

// Stands in for the desktop's browser: records what it is asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds its handler by name through the meta-object, which is why this class
    // needs Q_OBJECT and a slot taking one QUrl, and why the moc file is included further down.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST_F(MainWindowCalls, QuickAccessPageTakesOnlyTheCallersDigitsAndOnlyWebAddresses)
{
    kn4& w = Open();
    OpenedUrls browser;
    // The schemes that must not be opened are caught as well. If one got through, it would be
    // recorded here and fail its row; without a handler it would go to the desktop unnoticed.
    const QStringList schemes{"http", "https", "file", "ftp", "javascript"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    struct Row
    {
        const char* callerId;
        const char* pattern;
        const char* opened; // "" nothing
    } rows[] = {
        {"555-0100", "https://lookup.example/find?n=%1", "https://lookup.example/find?n=5550100"},
        {"42&x=1 #frag", "http://lookup.example/%1/card", "http://lookup.example/421/card"},
        {"5550100", "https://lookup.example/find", ""},            // no place for the number
        {"5550100", "file:///tmp/%1", ""},                         // not a web page
        {"5550100", "javascript:alert(%1)", ""},
        {"Anonymous", "https://lookup.example/find?n=%1", ""},     // no digits at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        browser.opened.clear();
        Store("pref_quickAccessUrl", QString::fromUtf8(row.pattern));
        w.RememberIncomingCall(QString::fromUtf8(row.callerId), QStringLiteral("InComing Call"));
        w.SlotHotKey(5);
        if (*row.opened) {
            ASSERT_EQ(browser.opened.size(), 1);
            EXPECT_EQ(browser.opened[0].toString(QUrl::FullyEncoded), QString::fromUtf8(row.opened));
        } else {
            EXPECT_TRUE(browser.opened.isEmpty());
        }
    }
    // The handler object is a local of this test, so later tests must not find it registered any
    // more.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "test_mainwindow_calls.moc"

// The first-run help bubble, when one shows (a top-level widget of its own).
static bool HelpBubbleShown()
{
    // The bubble is known by its class name through the meta-object, so the test needs no access
    // to the class. A bubble that exists but is hidden does not count.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("HelpBubble"))
            return true;
    return false;
}

TEST_F(MainWindowCalls, HelpBubblesShowThreeTimesAndTheParticipantOneOnlyToAHostInACall)
{
    kn4& w = Open();
    for (int i = 1; i <= 4; ++i) {
        w.SlotShowHelp_SessionButton();
        EXPECT_EQ(HelpBubbleShown(), i <= 3) << "showing " << i;
        w.SlotHideHelp();
        QTRY_VERIFY_WITH_TIMEOUT(!HelpBubbleShown(), 10000);
    }
    // The fourth request showed nothing and was counted all the same: the counter holds requests,
    // and the bubble comes while it is at most 3.
    EXPECT_EQ(SettingsGetInt(QStringLiteral("count_sessionButton"), 0, false), 4);

    // A guest, or a host with nothing connected, is neither shown nor counted.
    const auto hostData = [] { return SettingsGetInt(QStringLiteral("count_hostData"), 0, false); };
    w.SlotShowHelp_ParticipantList();
    phone.connected = true;
    w.SlotShowHelp_ParticipantList();
    EXPECT_EQ(hostData(), 0);
    CAccountInfo host;
    host.host = true;
    // Now a host but with no call, the other half of the condition: the two calls before it were a
    // guest without and with a call. The counter must stay at 0 in all three, or a hint would be
    // used up unseen.
    w.SlotOrvAccountInfo(host);
    phone.connected = false;
    w.SlotShowHelp_ParticipantList();
    EXPECT_EQ(hostData(), 0);
    EXPECT_FALSE(HelpBubbleShown());
    phone.connected = true;
    w.SlotShowHelp_ParticipantList();
    EXPECT_EQ(hostData(), 1);
    EXPECT_TRUE(HelpBubbleShown());
    w.SlotHideHelp();
}

// A sign-in or a join brings its hint a moment later, when the program's own box ("Your login
// information was validated", "Connected") may be waiting for an answer: the hint, which stands
// above every window, covered the box's title and first words. It waits until no box waits, and
// comes once the box is answered; a box that comes while it shows sends it away.
TEST_F(MainWindowCalls, TheFirstRunHintWaitsUntilNoBoxWaitsForAnAnswer)
{
    kn4& w = Open();
    // Boxes are normally answered by the test's queue at once; in this mode they stay open until
    // the test closes them, which is what a waiting box needs here.
    telarix::test::ScopedEnv held("TELARIX_DIALOG_TEST", "hold");
    const QString kind = QStringLiteral("account-validated");
    // Opening does not wait for the answer, so the test goes on while the box stands. The kind is
    // the key by which NetworkBox() finds it again.
    ASSERT_TRUE(OpenNetworkBox(kind, QMessageBox::Information, QStringLiteral("Your login information was validated"),
                               nullptr));
    QMessageBox* box = NetworkBox(kind);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    w.SlotShowHelp_SessionButton();
    EXPECT_FALSE(HelpBubbleShown()) << "the hint came while the box waited";
    box->button(QMessageBox::Ok)->click();
    // The hint was asked for once, before the click, and must now come without a second request.
    QTRY_VERIFY_WITH_TIMEOUT(HelpBubbleShown(), 30000);

    // A box that comes while the hint shows is not covered.
    ASSERT_TRUE(OpenNetworkBox(kind, QMessageBox::Information, QStringLiteral("Connected"), nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(!HelpBubbleShown(), 30000);
    // The held box has to be closed by the test itself, as nothing else answers it.
    CloseMessageBox(NetworkBox(kind));
}

// The first start opens Preferences for the sign-in, and the hint of the sign-in came over it,
// covering Validate Account and pointing at a button behind the dialog. It waits until the
// dialog has closed.
TEST_F(MainWindowCalls, TheFirstRunHintWaitsUntilPreferencesCloses)
{
    kn4& w = Open();
    w.show();
    // A plain dialog owned by the main window and shown without blocking, so the test can go on:
    // the hint has to wait for any such open dialog, not for a box of the kind tested above.
    QDialog preferences(&w);
    preferences.setWindowTitle(QStringLiteral("Preferences"));
    preferences.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preferences));
    w.SlotShowHelp_SessionButton();
    // Gives a wrongly early hint its chance to appear; without a turn of the loop its absence
    // would say little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(HelpBubbleShown()) << "the hint came over Preferences";
    preferences.hide();
    QTRY_VERIFY_WITH_TIMEOUT(HelpBubbleShown(), 30000);
    w.SlotHideHelp();
}

// The hint's picture is the one its button shows, from the icon theme, not the resource the
// theme stands in for (a green square).
TEST_F(MainWindowCalls, TheHintShowsTheIconOfItsButton)
{
    kn4& w = Open();
    auto* button = w.findChild<ZbToolButton*>(QStringLiteral("sessionsButton"));
    ASSERT_NE(button, nullptr);
    const QString text = button->whatsThis();
    EXPECT_FALSE(text.contains(QLatin1String(":/Images/Resources/recycle.png"))) << qPrintable(text);
    // The picture is embedded in the help text as base64 PNG data, so it can be taken out and
    // compared point by point.
    static const QRegularExpression source(QStringLiteral("src=\"data:image/png;base64,([^\"]+)\""));
    const QRegularExpressionMatch match = source.match(text);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(text.left(200));
    QImage shown;
    ASSERT_TRUE(shown.loadFromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG"));
    const QImage own = ThemeIcon(QStringLiteral(":/Images/Resources/recycle.png")).pixmap(QSize(20, 20)).toImage();
    // Both are brought to one format first, because QImage treats pictures of different formats as
    // unequal even where their points agree.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(MainWindowCalls, HandRaiseListFollowsOnlyAChangeOfAvailability)
{
    kn4& w = Open();
    QWidget* dock = w.Form().dockHandRaise;
    w.SlotShowHandRaiseList(true);
    // isHidden() reads the dock's own state. isVisible() would be false in any case while the main
    // window itself is not shown.
    EXPECT_FALSE(dock->isHidden());
    // The user closed it: the same report again leaves it closed.
    dock->hide();
    w.SlotShowHandRaiseList(true);
    EXPECT_TRUE(dock->isHidden());
    // The pair of reports makes a change again: going through false is what lets the next true
    // open the dock that the user had closed.
    w.SlotShowHandRaiseList(false);
    w.SlotShowHandRaiseList(true);
    EXPECT_FALSE(dock->isHidden());
    w.SlotShowHandRaiseList(false);
    EXPECT_TRUE(dock->isHidden());
}

TEST_F(MainWindowCalls, ManageAccountProfilesAsksForTheAccountAndAProfileEntryDoesNot)
{
    kn4& w = Open();
    QSignalSpy prompt(&w, &kn4::SignalPromptForAccountInfo);
    w.SlotAccountProfiles({QStringLiteral("Work"), QStringLiteral("Home")}, 0, false);
    const QList<QAction*> entries = w.Form().menuProfileManage->actions();
    // Two profiles, a separator and the entry for managing them, so entry 1 is a profile and entry
    // 3 the management.
    ASSERT_EQ(entries.size(), 4);
    entries[1]->trigger();
    EXPECT_EQ(prompt.size(), 0);
    entries[3]->trigger();
    EXPECT_EQ(prompt.size(), 1);
}

TEST_F(MainWindowCalls, WindowTextsTakeTheirSizesAndDockingActionsStayOffTheMenus)
{
    kn4& w = Open();
    w.SlotUpdateActionsWidget(true);
    auto& ui = w.Form();
    // A font set by point size reports a pixel size of -1, so these numbers also show that the
    // sizes are set in pixels.
    const struct {
        QWidget* widget;
        int pixels;
    } rows[] = {{ui.statusBar, 11}, {ui.editNumber, 11}, {ui.listParticipants, 11}, {ui.editChatInput, 11},
                {ui.btnDial, 10}, {ui.btnDisconnect, 10}, {ui.btnMute, 9}, {ui.btnAccept, 9}};
    for (const auto& row : rows)
        EXPECT_EQ(row.widget->font().pixelSize(), row.pixels) << row.widget->objectName().toStdString();
    ASSERT_FALSE(w.ActionButtons().empty());
    for (ZbPushButton* button : w.ActionButtons())
        EXPECT_EQ(button->font().pixelSize(), 10) << button->text().toStdString();
    for (QAction* a : {ui.actionSystemInfo, ui.actionDockLeft, ui.actionDockRight, ui.actionDockFloat,
                       ui.actionDockFloatOnTop})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
}

TEST_F(MainWindowCalls, ALanguageSwitchRetranslatesTheDialogsAlreadyMade)
{
    kn4& w = Open();
    w.ShowInvite(QString(), QString());
    w.SlotActionFiles();
    // The support and packet capture dialogs are reached through their accessors, the invitation
    // and the files dialog after the two calls above have opened them. The switch must find all
    // four.
    QList<QWidget*> dialogs{w.SupportDialog(), w.PacketCaptureDialog(), w.InviteWizard(), w.findChild<DialogFiles*>()};
    QStringList titles;
    for (QWidget* dialog : dialogs) {
        ASSERT_NE(dialog, nullptr);
        titles << dialog->windowTitle();
        // The switch goes to the language already in use, so the right title would stand there
        // even if nothing happened. Overwriting it first makes the restored title proof that the
        // dialog was translated again.
        dialog->setWindowTitle(QStringLiteral("stale"));
    }
    w.SlotActionLangEnglish();
    for (int i = 0; i < dialogs.size(); ++i)
        EXPECT_EQ(dialogs[i]->windowTitle(), titles[i]) << i;
    for (QWidget* dialog : dialogs)
        dialog->close();
}
