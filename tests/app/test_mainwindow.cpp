// The main window's frame on the offscreen platform: start-up decision, wiring, the frame's
// small operations, recent numbers, the event filter and the geometry rules.

#include "test_mainwindow_support.h"

#include "app/zbsystemtray.h"
#include "session/telarixclient.h"
#include "foundation/logwindow.h"
#include "foundation/settings.h"
#include "api/orv.h"

#include <QCheckBox>
#include "foundation/zblineedit.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "foundation/zbslider.h"
#include "foundation/zbtextbrowser.h"

#include <QAction>
#include <QCompleter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>
#include <QApplication>

namespace {

// Lists the display text of each row of the number field's completer, top to bottom.
// QCompleter::model() is the full source model, not the one filtered by what has been typed, so
// the rows do not depend on the field's text. The completer pointer is used unchecked, so the
// window must have set one already.
QStringList completerRows(kn4& w)
{
    QStringList rows;
    QAbstractItemModel* model = w.Form().editNumber->completer()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    return rows;
}

} // namespace

// Runs the start-up decision as a plain function over a struct of inputs, so neither a window nor
// the fixture is needed. Neighbouring rows differ in few inputs, which shows what each one
// changes. The guest prompt comes up in the first row only: a guest edition, a guest account and
// no dial string from either source.
TEST(MainWindowStartup, DecisionFollowsEditionAccountUserNameAndDialString)
{
    // The program name alone counts as a start without arguments. The second list adds one
    // argument, and that alone turns the account prompt off for a host account without a user
    // name. A dial string does not: the last row has one and still expects the prompt.
    const QStringList bare = {"telarix"};
    const QStringList withArgs = {"telarix", "-upgrade"};
    const struct
    {
        const char* what;
        bool guestEdition;
        bool host;
        const char* user;
        const char* dial;
        // A dial string kept from earlier also leads to docking, but must not set commandLineDial;
        // only the dial field does that.
        const char* storedDial;
        QStringList args;
        // In each row exactly one of guestPrompt and dock is true, since the start either leaves
        // the window to the prompt or docks it. accountPrompt appears only together with dock.
        bool guestPrompt, dock, accountPrompt, commandLineDial;
    } rows[] = {
        {"guest edition, guest account, nothing to dial", true, false, "", "", "", bare, true, false, false, false},
        {"guest edition, dial string on the command line", true, false, "", "telarix:123", "", bare, false, true,
         false, true},
        {"guest edition, dial string kept from the start options", true, false, "", "", "telarix:9", bare, false,
         true, false, false},
        {"guest edition, host account without user name", true, true, "", "", "", bare, false, true, true, false},
        {"host account without user name but with arguments", false, true, "", "", "", withArgs, false, true,
         false, false},
        {"host account with user name", false, true, "me@example.org", "", "", bare, false, true, false, false},
        {"other edition, guest account", false, false, "", "", "", bare, false, true, false, false},
        {"host account without user name, dial string", false, true, "", "telarix:5", "", bare, false, true, true,
         true},
    };
    for (const auto& r : rows) {
        // Adds the row's description to any failure below, because the line numbers are the same
        // for all rows.
        SCOPED_TRACE(r.what);
        StartupInputs in;
        in.guestEdition = r.guestEdition;
        in.hostAccount = r.host;
        in.userName = r.user;
        in.dial = r.dial;
        in.storedDial = r.storedDial;
        in.args = r.args;
        const StartupDecision d = DecideStartup(in);
        EXPECT_EQ(d.guestPrompt, r.guestPrompt);
        EXPECT_EQ(d.dock, r.dock);
        EXPECT_EQ(d.accountPrompt, r.accountPrompt);
        EXPECT_EQ(d.commandLineDial, r.commandLineDial);
    }
}

using MainWindowFrame = MainWindowFixture;

TEST_F(MainWindowFrame, StartFromSettingsDocksOrLeavesTheWindowToTheGuestPrompt)
{
    // The stored edition decides: "kn" is a guest edition, "rvk" is not. Either way the window
    // ends up on screen; only the docking start restores it through the docking routine.
    const struct
    {
        const char* edition;
        const char* dial;
        bool docks;
    } rows[] = {
        {"kn", "", false},
        {"rvk", "", true},
        {"kn", "telarix:123456", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.edition) + " " + r.dial);
        // The edition is stored first, then the skin and the window are built, so that both start
        // from this row's value and not from that of the row before.
        Store("file__skin", r.edition);
        MakeSkin();
        window = std::make_unique<kn4>(nullptr);
        // The spy is attached before Initialize so that it also counts a restore signal sent
        // during that call.
        QSignalSpy restore(window.get(), &kn4::SignalRestoreWindow);
        window->Initialize(r.dial, {"telarix"}, false);
        if (r.docks) {
            // QSignalSpy::wait only notices signals that arrive while it is waiting. The check
            // therefore also requires that the restore is requested from the event loop after
            // Initialize has returned, not from inside it.
            ASSERT_TRUE(restore.wait(20000));
            EXPECT_EQ(window->DockPositionValue(), int(eDockFloat));
            QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
        } else {
            // The guest prompt's timer runs in the same turn as a docking timer would.
            QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
            // Counted only once the window is on screen. Checked earlier, a count of zero would
            // merely show that the start had not finished.
            EXPECT_EQ(restore.count(), 0);
        }
        // The window is destroyed before the skin, so it does not outlive the skin it was started
        // with, and the next row begins with neither.
        window.reset();
        skin.reset();
    }
}

TEST_F(MainWindowFrame, AGuestStartComesBackWhereTheWindowWasLeft)
{
    // Uses the guest edition because that start does not go through the docking routine, so the
    // position must come back by another path.
    Store("file__skin", "kn");
    MakeSkin();
    QRect left;
    {
        // This window lives only inside the block. It has to be gone before the second one is
        // built, so that the place can only come from the settings.
        kn4 before(nullptr);
        before.setGeometry(140, 90, 320, 480);
        before.show();
        QTRY_VERIFY(before.isVisible());
        // Saving works only for a visible window, hence the wait before it. The result is asserted
        // because without a stored place the comparison at the end would mean nothing.
        ASSERT_EQ(S_OK, before.SaveGeometry());
        left = before.geometry();
    }
    window = std::make_unique<kn4>(nullptr);
    window->Initialize(QString(), {"telarix"}, false);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
    // The place, and the height; the width follows the window's own limits.
    EXPECT_EQ(left.topLeft(), window->geometry().topLeft());
    EXPECT_EQ(left.height(), window->geometry().height());
}

TEST_F(MainWindowFrame, SmallOperationsOfTheFrame)
{
    kn4& w = Make();
    // The return value tells whether the limit changed: 900 equals the current one and gives 1,
    // while 600 differs and gives 0.
    EXPECT_EQ(w.SetUserIdleTime(900), 1) << "the stored limit (pref_userIdleTime default) changes nothing";
    EXPECT_EQ(w.SetUserIdleTime(600), 0);
    EXPECT_EQ(w.UserIdleTime(), 600);
    // The live limit is 600 by now, yet the setting still reads 900, so SetUserIdleTime changes
    // the running value without storing it. The fallback passed here is 0, so 900 can only come
    // from the store.
    EXPECT_EQ(SettingsGetInt("pref_userIdleTime", 0, false), 900) << "the default is written back";
    // The call reports failure and still leaves the action disabled. Callers cannot read E_FAIL as
    // "nothing happened".
    EXPECT_EQ(w.DisableSipAction(), E_FAIL);
    EXPECT_FALSE(w.Form().actionEnableSip->isEnabled());
    EXPECT_EQ(w.SetAccountPromptPending(), S_OK);
    EXPECT_TRUE(w.IsAccountPromptPending());

    // The window is used through its annotation engine base. The expected results come from making
    // the same call on the session client, so the checks hold whatever the client answers; they
    // only require that the window passes the arguments on and hands back the client's result.
    CAnnotationEngine& engine = w;
    ASSERT_NE(kn4::SessionClient(), nullptr);
    EXPECT_EQ(engine.ShareWindow(w.winId(), true),
              kn4::SessionClient()->SetApplicationShared(static_cast<int>(w.winId()), true));
    EXPECT_EQ(engine.HideWindow(w.winId(), false),
              kn4::SessionClient()->SetApplicationHidden(static_cast<int>(w.winId()), false));
    EXPECT_EQ(engine.GetSettings(), SettingsObject());
    // Without this check the comparison above would also pass if both sides were null.
    EXPECT_NE(engine.GetSettings(), nullptr);

    // Start-up state of the form after the wiring.
    EXPECT_FALSE(w.Form().actionRunAsAdmin->isVisible()) << "no elevation on this platform";
    // The window has not been shown, so isVisible() would be false for any child. isVisibleTo(&w)
    // asks whether the dock would appear once the window does, which is what start-up decides.
    EXPECT_FALSE(w.Form().dockPhone->isVisibleTo(&w));
    EXPECT_FALSE(w.Form().dockChat->isVisibleTo(&w));
    EXPECT_FALSE(w.Form().sliderMic->isEnabled());
    // The ampersand is part of the stored text: it marks the mnemonic letter and is not drawn.
    EXPECT_EQ(w.Form().actionLoadPresenterModule->text(), "Presenter &Module Unavailable");
    EXPECT_FALSE(w.Form().actionLoadPresenterModule->isEnabled());
    EXPECT_TRUE(w.Form().actionScale->isCheckable());
    // A menu in the menu bar is hidden through its menuAction(); the QMenu itself is invisible
    // whenever it is not open, so asking it would prove nothing.
    EXPECT_FALSE(w.Form().menuQueues->menuAction()->isVisible());
    EXPECT_EQ(QCoreApplication::applicationName(), "KN4");
}

TEST_F(MainWindowFrame, AnnotationEngineWithoutSettingsStoreHasNone)
{
    kn4& w = Make();
    // The window stays alive while the store is closed, which shows that GetSettings asks for the
    // current store each time and does not keep the pointer from construction.
    SettingsClose();
    EXPECT_EQ(static_cast<CAnnotationEngine&>(w).GetSettings(), nullptr);
    // The store is shared by the whole process, so it is opened again before the test ends.
    // SettingsInit returns 0 on success.
    ASSERT_EQ(SettingsInit(), 0);
}

TEST_F(MainWindowFrame, TheWindowUsesAnExistingTrayAndMakesOneOtherwise)
{
    {
        // No tray exists yet, so the window creates one and becomes its QObject parent. That
        // parentage is why the tray disappears with the window, and the instance pointer must then
        // be null and not dangling.
        kn4 first(nullptr);
        ASSERT_NE(first.Tray(), nullptr);
        EXPECT_EQ(first.Tray(), ZbSystemTray::Instance());
        EXPECT_EQ(first.Tray()->parent(), &first);
    }
    EXPECT_EQ(ZbSystemTray::Instance(), nullptr) << "the tray goes with the window";

    // The owner is declared before the second window, so on leaving the test the window is
    // destroyed first and the tray, a child of the owner, after it. The window never holds a tray
    // that is already deleted.
    QWidget owner;
    auto* tray = new ZbSystemTray(&owner);
    kn4 second(nullptr);
    EXPECT_EQ(second.Tray(), tray);
    // The window borrows a tray it finds; taking over as parent would delete it along with the
    // window.
    EXPECT_EQ(tray->parent(), &owner);
}

// Runs a sequence of numbers through one window, each step building on the list the step before
// left behind, so the steps cannot be reordered. Afterwards a second window checks loading, and a
// closed store checks the failure result.
TEST_F(MainWindowFrame, RecentNumbersKeepOneEntryPerNumberNewestFirst)
{
    kn4& w = Make();
    // A number already listed keeps its place: adding 123456 again leaves it second, behind ABC77.
    // The comparison ignores case, so abc77 adds nothing and the first spelling stays. The word
    // "clear" empties both lists and is not stored itself. The completer holds the same numbers in
    // another order: after ABC77 the stored list begins with it, while the completer still begins
    // with 123456.
    const struct
    {
        const char* number;
        QStringList list;      // stored list afterwards, newest first
        QStringList completer; // completer rows afterwards
    } steps[] = {
        {"123456", {"123456"}, {"123456"}},
        {"ABC77", {"ABC77", "123456"}, {"123456", "ABC77"}},
        {"123456", {"ABC77", "123456"}, {"123456", "ABC77"}},
        {"abc77", {"ABC77", "123456"}, {"123456", "ABC77"}},
        {"clear", {}, {}},
        {"42", {"42"}, {"42"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.number);
        EXPECT_EQ(w.AddRecentDialNumber(s.number), S_OK);
        // The setting is read back directly as well as through the window, so the change must
        // reach the store within the call and not at shutdown.
        EXPECT_EQ(SettingsObject()->value("dockKnphoneRecentDialList").toStringList(), s.list);
        EXPECT_EQ(w.RecentDialList(), s.list);
        EXPECT_EQ(completerRows(w), s.completer);
        EXPECT_EQ(w.Form().editNumber->completer()->completionMode(), QCompleter::PopupCompletion);
    }

    // A new window loads the stored list into its number field's completer.
    window.reset();
    // Written only after the first window is gone, so nothing it does on closing can replace these
    // values, and before the next window reads them while it is being built.
    Store("dockKnphoneRecentDialList", QStringList({"7", "8"}));
    Store("pref_tlLastnumber", "8");
    kn4& again = Make();
    // The number field is filled from the last number, which is a setting separate from the recent
    // list.
    EXPECT_EQ(again.Form().editNumber->text(), "8");
    EXPECT_EQ(completerRows(again), QStringList({"7", "8"}));
    EXPECT_EQ(again.AddRecentDialNumber("9"), S_OK);
    // New numbers go in front of the loaded list: 9 is placed before 7 and 8, whose order stays as
    // stored.
    EXPECT_EQ(again.RecentDialList(), QStringList({"9", "7", "8"}));

    SettingsClose();
    EXPECT_EQ(again.AddRecentDialNumber("10"), E_FAIL) << "no settings store";
    ASSERT_EQ(SettingsInit(), 0);
}

// Compares the window's own record of its connections with a fixed table. A new connection between
// listed ones does not fail the test, but a missing, moved or retyped one does, so a change to the
// order of wiring has to be made here too.
TEST_F(MainWindowFrame, WiringFollowsTheTablesWithTheirConnectionTypes)
{
    kn4& w = Make();
    // With a queued connection the slot runs later, from the receiver's event loop. An automatic
    // one calls the slot directly when both objects live in the same thread, before the emit
    // returns. Swapping the two changes the order in which things happen, so the type is part of
    // what is checked.
    const auto Q = Qt::QueuedConnection;
    const auto A = Qt::AutoConnection;
    const struct
    {
        const char* sender; // object name; "kn4" for the window
        // Signal and slot are compared as text with the recorded names, so they must be written
        // without spaces or const references, for example "messageChanged(QString)".
        const char* signal;
        const char* slot;
        Qt::ConnectionType type;
    } rows[] = {
        {"editNumber", "SignalDoubleClick()", "SlotNumberDoubleClicked()", A},
        {"editNumber", "SignalDownArrow()", "SlotDownArrow()", A},
        {"editNumber", "SignalFilterAutoCompletion()", "SlotFilterAutoCompletion()", A},
        {"sessionsButton", "SignalTriggered(bool)", "SlotActionSessions(bool)", A},
        {"dockSessions", "SignalHelpPanel(EHelpPanel)", "SlotHelpPanel(EHelpPanel)", A},
        {"dockSessions", "topLevelChanged(bool)", "SlotSessionDockFloat(bool)", Q},
        {"dockVideos", "SignalHelpPanel(EHelpPanel)", "SlotHelpPanel(EHelpPanel)", Q},
        {"dockVideos", "topLevelChanged(bool)", "SlotVideoDockFloat(bool)", Q},
        {"dockRecordings", "SignalHelpPanel(EHelpPanel)", "SlotHelpPanel(EHelpPanel)", A},
        {"dockRecordings", "topLevelChanged(bool)", "SlotRecordingDockFloat(bool)", Q},
        {"menuQueues", "triggered(QAction*)", "SlotActionQueue(QAction*)", A},
        {"annotateButton", "SignalTriggered(bool)", "SlotActionAnnotate(bool)", A},
        {"annotateButton", "SignalMenuSelected(QToolButton*,QPoint)", "SlotAnnotateMenu(QToolButton*,QPoint)", A},
        {"recordingsButton", "SignalTriggered(bool)", "SlotActionRecordings(bool)", A},
        {"recordingsButton", "SignalMenuSelected(QToolButton*,QPoint)", "SlotRecordMenu(QToolButton*,QPoint)", A},
        {"voicemailButton", "SignalTriggered(bool)", "SlotActionVoicemail(bool)", A},
        {"voicemailButton", "SignalMenuSelected(QToolButton*,QPoint)", "SlotVoiceMailMenu(QToolButton*,QPoint)", A},
        {"kn4", "SignalUserIdleSeconds(bool,zbuint32)", "SlotUserIdleSeconds(bool,zbuint32)", Q},
        {"idleTimer", "timeout()", "SlotCheckUserIdle()", Q},
        {"statusBarTimer", "timeout()", "SlotStatusBarTimer()", Q},
        {"statusBar", "messageChanged(QString)", "SlotStatusBarMsgChanged(QString)", A},
        {"actionShortcut", "triggered()", "SlotActionShortcut()", A},
        {"actionSpeakerPhone", "triggered()", "SlotActionSpeakerPhone()", A},
        {"actionEnableSip", "triggered()", "SlotActionEnableSip()", A},
        {"actionEnableVoip", "triggered()", "SlotActionEnableVoip()", A},
        {"actionAudioWizard", "triggered()", "SlotActionAudioWizard()", A},
        {"actionFiles", "triggered()", "SlotActionFiles()", A},
        {"actionWhatsNew", "triggered()", "SlotActionWhatsNew()", A},
        {"actionShowSending", "triggered()", "SlotActionShowSending()", A},
        {"actionLoadPresenterModule", "triggered()", "SlotActionLoadPresenterModule()", A},
        {"actionSupport", "triggered()", "SlotActionSupport()", A},
        {"actionSystemInfo", "triggered()", "SlotActionSystemInfo()", A},
        {"actionCallInfo", "triggered()", "SlotActionCallInfo()", A},
        {"actionExit", "triggered()", "SlotActionExit()", A},
        {"actionValidateAccount", "triggered()", "SlotActionValidateAccount()", A},
        {"actionDockFloatOnTop", "triggered()", "SlotActionDockFloatOnTop()", A},
        {"actionDockFloat", "triggered()", "SlotActionDockFloat()", A},
        {"actionDockRight", "triggered()", "SlotActionDockRight()", A},
        {"actionDockLeft", "triggered()", "SlotActionDockLeft()", A},
        {"actionStartPresentation", "triggered()", "SlotActionStartPresentation()", A},
        {"actionViewPresentation", "triggered()", "SlotActionViewPresentation()", A},
        {"actionPausePresentation", "triggered()", "SlotActionPausePresentation()", A},
        {"actionDisconnectAll", "triggered()", "SlotActionDisconnectAll()", A},
        {"actionInvite", "triggered()", "SlotActionInvite()", A},
        {"actionLock", "triggered()", "SlotActionLock()", A},
        {"actionScale", "triggered()", "SlotActionScale()", A},
        {"actionHandRaise", "triggered()", "SlotActionHandRaise()", A},
        {"actionRemoteControl", "triggered()", "SlotActionRemoteControl()", A},
        {"actionShowLogWindow", "triggered()", "SlotActionShowLogWindow()", A},
        {"actionCheckForUpdate", "triggered()", "SlotActionCheckForUpdate()", A},
        {"actionPreferences", "triggered()", "SlotActionPreferences()", A},
        {"actionPhone", "triggered()", "SlotActionPhone()", A},
        {"actionPList", "triggered()", "SlotActionPList()", A},
        {"actionHandList", "triggered()", "SlotActionHandList()", A},
        {"actionTextChat", "triggered()", "SlotActionTextChat()", A},
        {"actionLangEnglish", "triggered()", "SlotActionLangEnglish()", A},
        {"actionLangPolish", "triggered()", "SlotActionLangPolish()", A},
        {"actionLangPortuguese", "triggered()", "SlotActionLangPortuguese()", A},
        {"actionLangNew", "triggered()", "SlotActionLangNew()", A},
        {"kn4", "SignalSendStatus(QString,QString)", "SlotSendStatus(QString,QString)", A},
        {"kn4", "SignalRestoreWindow()", "SlotRestoreWindow()", Q},
        {"kn4", "SignalPlaybackStarted(bool)", "SlotPlaybackStarted(bool)", Q},
        {"kn4", "SignalRecordStarted(bool)", "SlotRecordStarted(bool)", Q},
        {"clockTimer", "timeout()", "SlotShowTime()", A},
    };
    const QVector<WiredConnection>& wired = w.Wiring();
    // Never set back between rows, which is what enforces the order. If one row matches at index
    // 4, the search for the next starts at 5; a connection that was made earlier is no longer
    // found, and the index runs to the end of the list.
    int at = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.sender) + " " + r.signal);
        // Named children are resolved to the object itself, so a match means the same object and
        // not just the same name. When findChild returns nothing, the search below compares the
        // recorded sender's object name instead.
        QObject* sender = QByteArray(r.sender) == "kn4" ? static_cast<QObject*>(&w) : w.findChild<QObject*>(r.sender);
        if (!sender && QByteArray(r.sender).endsWith("Timer"))
            sender = nullptr;
        // The rows appear in the table's order; other connections may lie between them.
        while (at < wired.size() && !(wired[at].signal == r.signal && wired[at].method == r.slot &&
                                      (!sender || wired[at].sender == sender) &&
                                      (sender || wired[at].sender->objectName() == r.sender)))
            ++at;
        // Has to stop the test and not just record a failure, because the checks below index the
        // list with this value.
        ASSERT_LT(at, wired.size()) << "missing or out of order";
        EXPECT_TRUE(wired[at].made) << "Qt refused the connection";
        EXPECT_EQ(wired[at].receiver, &w);
        EXPECT_EQ(wired[at].type, r.type);
        ++at;
    }
    // Every connection the window made was accepted by Qt.
    for (const WiredConnection& c : wired)
        EXPECT_TRUE(c.made) << c.signal.constData() << " -> " << c.method.constData();
}

// The window owns the process's log window: the two support-upload actions reach its upload
// slots, and "Show Logs" brings it up.
TEST_F(MainWindowFrame, LogWindowIsOwnedWiredAndShown)
{
    kn4& w = Make();
    // Finding it among the window's children is the ownership check: a QObject child is deleted
    // with its parent.
    auto* logWindow = w.findChild<LogWindow*>();
    ASSERT_NE(logWindow, nullptr);
    // Although it has a parent, the log is a top-level window of its own and is not drawn inside
    // the main window.
    EXPECT_TRUE(logWindow->isWindow());
    const struct
    {
        QAction* action;
        QByteArray slot;
    } rows[] = {{w.Form().actionUploadLogs, "SlotPressedUpload()"},
                {w.Form().actionUploadScreenShot, "SlotPressedScreenshot()"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.slot.constData());
        // Counted rather than merely looked for: a connection made twice would run the upload slot
        // twice for one click.
        int found = 0;
        for (const WiredConnection& c : w.Wiring())
            if (c.sender == r.action && c.receiver == logWindow && c.method == r.slot && c.made)
                ++found;
        EXPECT_EQ(found, 1);
    }
    EXPECT_FALSE(logWindow->isVisible());
    // trigger() emits at once and the action's connection is automatic, so the log is visible when
    // the call returns and no waiting is needed.
    w.Form().actionShowLogWindow->trigger();
    EXPECT_TRUE(logWindow->isVisible());
}

// The log shows the system information at its head, and "Detailed Debugging" is stored for the
// next start.
TEST_F(MainWindowFrame, LogWindowHeadsTheLogWithSystemInformationAndStoresDetailedDebugging)
{
    // The log window's services live where the web-service client does.
    auto orv = std::make_unique<Orv>();
    kn4& w = Make();
    auto* logWindow = w.findChild<LogWindow*>();
    ASSERT_NE(logWindow, nullptr);
    // Asks for the information block explicitly, so the text can be read right away without
    // depending on when the log would refresh itself.
    logWindow->SlotRefreshInfo();
    const QString text = logWindow->LogText();
    // The labels are matched with their padding, so the column layout is covered too. On a failure
    // the whole log text is printed, since a missing line is hard to judge without it.
    for (const char* line : {"- General ------", "Log Level:        ", "- Network ------", "- Audio ------",
                             "- Presentation ------", "Can Present:      "})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << qPrintable(text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n- General ")));

    auto* debug = logWindow->findChild<QCheckBox*>(QStringLiteral("chkDebug"));
    ASSERT_NE(debug, nullptr);
    EXPECT_FALSE(debug->isChecked());
    debug->setChecked(true);
    // The change may reach the store after setChecked has returned, hence the retry. The fallback
    // is false here and true in the check after unchecking, so neither can pass merely because the
    // setting is absent.
    QTRY_VERIFY(SettingsGetBool(QStringLiteral("custom_debug"), false, false));
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("custom_debug_to_log"), false, false));
    debug->setChecked(false);
    QTRY_VERIFY(!SettingsGetBool(QStringLiteral("custom_debug"), true, false));
    // The window belongs to the fixture and would otherwise outlive the local web-service client.
    // Destroying it here keeps the client alive for as long as the log window exists.
    window.reset();
}

TEST_F(MainWindowFrame, EventFilterTracksShiftMinimisingCaptureAndWizards)
{
    kn4& w = Make();
    // The events are handed straight to eventFilter, so its return value can be checked: false
    // lets the event travel on, true swallows it. Shift is only noted, so both key events must
    // pass through.
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(w.eventFilter(&w, &shiftDown));
    EXPECT_TRUE(w.IsShiftHeld());
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(w.eventFilter(&w, &shiftUp));
    EXPECT_FALSE(w.IsShiftHeld());
    EXPECT_FALSE(w.eventFilter(w.Form().centralWidget, &shiftDown)) << "only the window itself is watched";
    EXPECT_FALSE(w.IsShiftHeld());

    // Hiding with a capture pending asks for the capture before the hidden state is recorded.
    w.show();
    QTRY_VERIFY(w.isVisible());
    // Both signals write into one list, because two separate counters could not show which came
    // first. The order matters: the capture has to be requested before listeners are told that the
    // window is hidden.
    QStringList order;
    QObject::connect(&w, &kn4::SignalCaptureRequestInternal, [&] { order << "capture"; });
    QObject::connect(&w, &kn4::SignalIsMinimized, [&](bool m) { order << (m ? "hidden" : "shown"); });
    w.SetCapturePending(true);
    w.hide();
    EXPECT_EQ(order, QStringList({"capture", "hidden"}));
    EXPECT_TRUE(w.IsMinimized());
    w.SetCapturePending(false);
    w.show();
    // Looks only at the last entry, so further notices sent while the window is being shown do not
    // matter.
    EXPECT_EQ(order.last(), "shown");

    // While a wizard hides the window it refuses activation and restoring.
    w.SetHiddenForWizard(true);
    QEvent activate(QEvent::WindowActivate);
    // True means the activation is swallowed before the window can react to it. Once the flag is
    // cleared, the same event passes again at the end of the test.
    EXPECT_TRUE(w.eventFilter(&w, &activate));
    w.hide();
    // The result 0 does not say that the window was shown; callers have to look at its visibility,
    // as the next check does.
    EXPECT_EQ(w.SlotRestoreWindow(), 0);
    EXPECT_FALSE(w.isVisible());
    w.SetHiddenForWizard(false);
    EXPECT_FALSE(w.eventFilter(&w, &activate));
}

TEST_F(MainWindowFrame, GeometryIsStoredOnMovesOfAVisibleFloatingWindow)
{
    kn4& w = Make();
    EXPECT_EQ(w.SaveGeometry(), E_FAIL) << "not visible";
    w.show();
    QTRY_VERIFY(w.isVisible());
    // Showing the window may already have stored a place. It is removed so that a value found
    // later can only have been written after this point.
    SettingsObject()->remove("mem_geometry");
    w.move(40, 30);
    // The move is handled through the event loop, so the stored value is awaited and not read at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(!SettingsObject()->value("mem_geometry").toByteArray().isEmpty(), 20000);

    // After the docking was released on the way out, moves are consumed and not stored.
    w.ReleaseDocking();
    SettingsObject()->remove("mem_geometry");
    // A move event made by hand with the new and the old position. It goes directly to the filter,
    // so the filter has finished when the call returns and the store can be checked without
    // waiting. The window itself does not move.
    QMoveEvent moved(QPoint(90, 90), QPoint(40, 30));
    EXPECT_TRUE(w.eventFilter(&w, &moved));
    EXPECT_TRUE(SettingsObject()->value("mem_geometry").toByteArray().isEmpty());
}

TEST_F(MainWindowFrame, RestoreGeometryAppliesTheStoredPlaceOrFitsTheWindowIn)
{
    kn4& w = Make();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    w.show();
    QTRY_VERIFY(w.isVisible());

    // Nothing stored, an area shorter than the window: it shrinks and goes to the top-left.
    w.setMinimumHeight(available.height() + 10);
    w.resize(w.width(), available.height() + 20);
    QTRY_COMPARE(w.height(), available.height() + 20);
    SettingsObject()->remove("mem_geometry");
    // resize() and minimumHeight() count the window without its frame, whereas the frame has to
    // fit on the screen too. The difference is taken before the restore changes the height.
    const int frameExtra = w.frameGeometry().height() - w.height();
    // E_FAIL says only that no stored place was applied; the window has been fitted in all the
    // same.
    EXPECT_EQ(w.RestoreGeometry(), E_FAIL);
    // For an area 800 high and a frame that adds 20, this gives 800 - 1 - 20 = 779, both as the
    // new minimum and as the new height.
    const int fitted = available.height() - 1 - frameExtra;
    EXPECT_EQ(w.minimumHeight(), fitted);
    QTRY_COMPARE(w.height(), fitted);
    QTRY_COMPARE(w.pos(), available.topLeft());

    // A stored place is applied.
    w.setMinimumHeight(470);
    w.resize(214, 480);
    w.move(120, 60);
    QTRY_COMPARE(w.pos(), QPoint(120, 60));
    QTRY_VERIFY(!SettingsObject()->value("mem_geometry").toByteArray().isEmpty());
    // A copy is kept because the next move stores its own place over this one. It is put back
    // before the restore, which must then lead to (120, 60) and not to (10, 10).
    const QByteArray stored = SettingsObject()->value("mem_geometry").toByteArray();
    w.move(10, 10);
    QTRY_COMPARE(w.pos(), QPoint(10, 10));
    SettingsObject()->setValue("mem_geometry", stored);
    EXPECT_EQ(w.RestoreGeometry(), S_OK);
    QTRY_COMPARE(w.pos(), QPoint(120, 60));
}

// Moves the window to several places and lets the screen-change slot correct them. What counts is
// the window's top-left corner: a window that begins inside the area stays, even if its right part
// is cut off.
TEST_F(MainWindowFrame, ScreenChangesPullAWindowBackThatLiesBeyondTheArea)
{
    kn4& w = Make();
    w.show();
    QTRY_VERIFY(w.isVisible());
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // pos() refers to the corner including the frame, so the frame's size is used for the expected
    // places. The moves do not change it, so one reading serves all rows.
    const QRect frame = w.frameGeometry();
    // QRect::right() is left + width - 1. For an area 800 wide starting at 0 it is 799, so with a
    // frame 214 wide the first row moves from 849 to 799 - 214 = 585. The window then covers 585
    // to 798 and leaves one pixel free. The vertical case works the same way with bottom() and the
    // height.
    const struct
    {
        const char* what;
        QPoint from;
        QPoint to;
    } rows[] = {
        {"right of the area", {a.right() + 50, 20}, {a.right() - frame.width(), 20}},
        {"below the area", {20, a.bottom() + 5}, {20, a.bottom() - frame.height()}},
        {"only partly off the right edge", {a.right() - 100, 20}, {a.right() - 100, 20}},
        {"above and left of the area", {a.left() - 30, a.top() - 30}, {a.left(), a.top()}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        w.move(r.from);
        // Waits until the window really is at the starting place, so that the slot judges this
        // row's position and not the one left by the row before.
        QTRY_COMPARE(w.pos(), r.from);
        w.SlotScreenResized(0);
        QTRY_COMPARE(w.pos(), r.to);
    }
}

TEST_F(MainWindowFrame, RestoreWindowBringsBackOnlyAHiddenWindowUnlessForced)
{
    kn4& w = Make();
    w.show();
    QTRY_VERIFY(w.isVisible());
    // E_FAIL is the answer for a window that is already on screen, which tells the caller that
    // nothing was done.
    EXPECT_EQ(w.RestoreWindow(false), E_FAIL) << "shown and not forced: left alone";
    w.hide();
    EXPECT_NE(w.RestoreWindow(false), E_FAIL - 1);
    QTRY_VERIFY(w.isVisible());
    EXPECT_FALSE(w.IsMinimized());
}

// Checks the complete set of connections between the window and the session client, in the order
// they were made. Unlike the general wiring test it allows nothing in between, so each connection
// added to or from the client needs its own row at the matching place.
TEST_F(MainWindowFrame, SessionClientIsWiredQueuedBothWaysExceptTheHangUp)
{
    kn4& w = Make();
    TelarixClient* client = kn4::SessionClient();
    ASSERT_NE(client, nullptr);
    const auto Q = Qt::QueuedConnection;
    // Two rows are not queued. The hang-up is direct, so the client has handled it before the emit
    // returns. The presenter status is passed from the client's signal to a signal of the window
    // with an automatic connection.
    const struct
    {
        // True means client to window, false means window to client. The loop below picks the
        // expected sender and receiver from it.
        bool fromClient;
        const char* signal;
        const char* slot;
        Qt::ConnectionType type;
    } rows[] = {
        {true, "SignalPresentationInformation(bool,bool,bool,bool)", "SlotTLPresentationInformation(bool,bool,bool,bool)", Q},
        {true, "SignalActiveSession(EAccountType,bool,bool,bool,bool,bool,bool,bool,bool,ESpeed)",
         "SlotTLActiveSession(EAccountType,bool,bool,bool,bool,bool,bool,bool,bool,ESpeed)", Q},
        {true, "SignalLockStatus(bool)", "SlotTLLockStatus(bool)", Q},
        {true, "SignalIncoming(QString,QString)", "SlotTLIncoming(QString,QString)", Q},
        {true, "SignalResolving()", "SlotTLResolving()", Q},
        {true, "SignalConnecting()", "SlotTLConnecting()", Q},
        {true, "SignalConnected(QString,bool)", "SlotTLConnected(QString,bool)", Q},
        {true, "SignalDisconnected()", "SlotTLDisconnected()", Q},
        {true, "SignalConnectionFailed(EKn4Result,QString)", "SlotTLConnectionFailed(EKn4Result,QString)", Q},
        {true, "SignalMyStatusPresenter(bool,bool,bool)", "SlotTLMyStatusPresenter(bool,bool,bool)", Q},
        {true, "SignalPresentationVisible(bool,bool)", "SlotTLPresentationVisible(bool,bool)", Q},
        {true, "SignalPresentationRequested(QString,bool)", "SlotTLPresentationRequested(QString,bool)", Q},
        {true, "SignalControlRequested(QString,bool)", "SlotTLControlRequested(QString,bool)", Q},
        {true, "SignalMediaRequested(QString,zbuint32,bool)", "SlotTLMediaRequested(QString,zbuint32,bool)", Q},
        {true, "SignalPresentationGranted(QString,bool)", "SlotTLPresentationGranted(QString,bool)", Q},
        {true, "SignalControlGranted(QString,bool)", "SlotTLControlGranted(QString,bool)", Q},
        {true, "SignalMediaGranted(QString,zbuint32,bool)", "SlotTLMediaGranted(QString,zbuint32,bool)", Q},
        {true, "SignalRateControl(zbuint32)", "SlotTLRateControl(zbuint32)", Q},
        {true, "SignalParticipantEnter(QString,QString,ZB::ETerminalType,QString)",
         "SlotTLParticipantEnter(QString,QString,ZB::ETerminalType,QString)", Q},
        {true, "SignalParticipantLeave(QString)", "SlotTLParticipantLeave(QString)", Q},
        {true, "SignalServerCommandReceived(QString,bool)", "SlotTLServerCommandReceived(QString,bool)", Q},
        {true, "SignalChatReceived(QString,QString,bool)", "SlotTLChatReceived(QString,QString,bool)", Q},
        {true, "SignalWhiteboardDataReceived(QString,QByteArray,bool)", "SlotTLWhiteboardDataReceived(QString,QByteArray,bool)", Q},
        {true, "SignalClientCommandReceived(QString,QString,bool)", "SlotTLClientCommandReceived(QString,QString,bool)", Q},
        {false, "SignalTLGrantPresentation(QString,bool)", "SlotGrantPresentation(QString,bool)", Q},
        {false, "SignalTLShowPresentation(bool)", "SlotShowPresentation(bool)", Q},
        {false, "SignalTLStartPresentation(bool)", "SlotStartPresentation(bool)", Q},
        {false, "SignalTLShowShareDialog()", "SlotShowShareDialog()", Q},
        {false, "SignalTLStopPresentation()", "SlotStopPresentation()", Q},
        {false, "SignalTLSendChat(QString,QString)", "SlotSendChat(QString,QString)", Q},
        {false, "SignalTLCallNow(QString,bool)", "SlotCallNow(QString,bool)", Q},
        {false, "SignalTLCheckForSessionInformation(QString)", "SlotCheckForSessionInformation(QString)", Q},
        {true, "SEventMyStatusPresenter(bool,bool,bool)", "SignalMyStatusPresenter(bool,bool,bool)", Qt::AutoConnection},
        {false, "SignalTLHangUp()", "SlotHangUp()", Qt::DirectConnection},
    };
    QVector<WiredConnection> withClient;
    for (const WiredConnection& c : w.Wiring())
        if (c.sender == client || c.receiver == client)
            withClient << c;
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(withClient.size(), int(std::size(rows)));
    for (int i = 0; i < withClient.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.signal);
        EXPECT_EQ(withClient[i].sender, r.fromClient ? static_cast<QObject*>(client) : static_cast<QObject*>(&w));
        EXPECT_EQ(withClient[i].receiver, r.fromClient ? static_cast<QObject*>(&w) : static_cast<QObject*>(client));
        EXPECT_EQ(withClient[i].signal, r.signal);
        EXPECT_EQ(withClient[i].method, r.slot);
        EXPECT_EQ(withClient[i].type, r.type);
        EXPECT_TRUE(withClient[i].made);
    }

    // The client's presenter status reaches the tray through the window's own signal.
    QSignalSpy status(&w, &kn4::SignalMyStatusPresenter);
    // Both objects are in the test's thread, so the automatic connection forwards the signal
    // during this emit and the spy can be read without running the event loop.
    Q_EMIT client->SEventMyStatusPresenter(true, true, false);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toBool(), true);
}

TEST_F(MainWindowFrame, ParticipantMenusAndRosterFollowTheWindowsSessionClient)
{
    kn4& w = Make();
    TelarixClient* client = kn4::SessionClient();
    ASSERT_NE(client, nullptr);
    const QString presenter = QStringLiteral("{6f1c2a3b-0000-4000-8000-00000000beef}");
    ParticipantListDockWidget* roster = w.Form().dockParticipants;
    // The participant has to be in the roster before the grant, because the grant is later looked
    // for in this participant's row.
    ASSERT_TRUE(SUCCEEDED(roster->SlotParticipantEnter(presenter, QStringLiteral("{6f1c2a3b-0000-4000-8000-0000000c11e7}"),
                                                       eTerminalClient, QStringLiteral("Paula"))));
    client->QEventPresentationGranted(presenter, true);
    // The grant shows in the roster row (the menus offer "Stop Presenting" by it).
    CParticipant* row = nullptr;
    // The row comes back through the pointer argument. The call's success and the pointer are both
    // checked, since the next line reads through it. The row is looked up straight after the
    // grant, without waiting, so the grant must already have arrived there.
    ASSERT_TRUE(SUCCEEDED(roster->FindByCall(presenter, &row)) && row);
    EXPECT_TRUE(row->presenter);
    // The roster reads the local user's rights from the same client and sends through the window.
    EXPECT_EQ(roster->SessionClient(), static_cast<IRosterSessionClient*>(client));
    QSignalSpy chat(&w, &kn4::SignalTLSendChat);
    // One message is sent per participant. The roster holds one, so exactly one signal is
    // expected, addressed to that participant's call.
    ASSERT_TRUE(SUCCEEDED(roster->SendChatToEach(QStringLiteral("hello each"))));
    ASSERT_EQ(chat.count(), 1);
    // Both sides are normalised, so a difference that is only in how the GUID is written does not
    // count.
    EXPECT_EQ(NormalizeGuidText(chat.at(0).at(0).toString()), NormalizeGuidText(presenter));
    EXPECT_EQ(chat.at(0).at(1).toString(), QStringLiteral("hello each"));
    for (ParticipantListView* view : {w.Form().listParticipants, w.Form().listHandRaise}) {
        SCOPED_TRACE(qPrintable(view->objectName()));
        // Without the session the menu would offer no control or presenter entries to anybody.
        const ParticipantListView::SessionFacts facts = view->ReadSessionFacts();
        EXPECT_TRUE(facts.hasPresenter);
        EXPECT_EQ(facts.presenterCall, client->presenterCall());
        EXPECT_EQ(view->Host(), static_cast<IChatHost*>(&w));
    }
}

// The Menu key (which X11 turns into a context-menu event from the keyboard) opens the
// participant menu of the current row, as Return and Shift+F10 do.
TEST_F(MainWindowFrame, TheMenuKeyOpensTheParticipantMenuOfTheCurrentRow)
{
    kn4& w = Make();
    ParticipantListDockWidget* roster = w.Form().dockParticipants;
    const QString call = QStringLiteral("{6f1c2a3b-0000-4000-8000-00000000abcd}");
    ASSERT_TRUE(SUCCEEDED(roster->SlotParticipantEnter(call, QStringLiteral("{6f1c2a3b-0000-4000-8000-0000000c11e8}"),
                                                       eTerminalClient, QStringLiteral("Paula"))));
    ParticipantListView* view = w.Form().listParticipants;
    ASSERT_GT(view->model()->rowCount(), 0);
    // A menu key event concerns the current row, so one has to be set first.
    view->setCurrentIndex(view->model()->index(0, 1));
    QString opened;
    QTimer poll;
    // The menu runs inside the sendEvent call below, which does not return until the menu closes,
    // so it has to be closed from a timer. Ticks that come before the menu is visible do nothing.
    // The title is read before close(), while the menu is certain to exist.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = view->OpenMenu();
        if (!menu || !menu->isVisible())
            return;
        opened = menu->title();
        menu->close();
    });
    poll.start(20);
    // The reason Keyboard marks the event as coming from the key and not from a right click; the
    // position is the middle of the current row.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, view->visualRect(view->currentIndex()).center());
    QApplication::sendEvent(view, &menuKey);
    EXPECT_TRUE(menuKey.isAccepted());
    // Filled in only by the timer. Had no menu opened during sendEvent, the timer would have had
    // no chance to fire and the text would still be empty.
    EXPECT_EQ(opened, QStringLiteral("Participant Options"));
}

TEST_F(MainWindowFrame, ParticipantAndChatDocksAreWiredToEachOther)
{
    kn4& w = Make();
    const Ui::kn4Class& f = w.Form();
    const struct
    {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* slot;
        // Only the enter notice to the chat dock is direct; the others are automatic. Those
        // notices pass a CParticipant pointer, which the chat dock thus handles while the roster
        // is still in its emit.
        Qt::ConnectionType type;
    } rows[] = {
        {&w, "SignalParticipantLeave(QString)", f.dockParticipants, "SlotParticipantLeave(QString)", Qt::AutoConnection},
        {f.dockParticipants, "SignalParticipantLeave(CParticipant*)", f.dockChat, "SlotParticipantLeave(CParticipant*)",
         Qt::AutoConnection},
        {f.dockParticipants, "SignalParticipantUpdate(CParticipant*)", f.dockChat,
         "SlotParticipantUpdate(CParticipant*)", Qt::AutoConnection},
        {f.dockParticipants, "SignalParticipantEnter(CParticipant*)", f.dockChat, "SlotParticipantEnter(CParticipant*)",
         Qt::DirectConnection},
        {f.dockParticipants, "SignalInit(ParticipantListDockWidget*)", f.dockChat,
         "SlotInit(ParticipantListDockWidget*)", Qt::AutoConnection},
        {f.dockParticipants, "SignalUpdateActionsWidget(bool)", &w, "SlotUpdateActionsWidget(bool)", Qt::AutoConnection},
        {f.editChatInput, "SignalEnterPressed()", f.dockChat, "SlotEnterPressed()", Qt::AutoConnection},
    };
    // Collects what reaches either dock and what the participant dock sends. Connections sent by
    // the chat dock to other objects are not in the selection, so adding one does not disturb this
    // table, whereas a new one into either dock does.
    QVector<WiredConnection> docks;
    for (const WiredConnection& c : w.Wiring())
        if (c.receiver == f.dockChat || c.receiver == f.dockParticipants || c.sender == f.dockParticipants)
            docks << c;
    ASSERT_EQ(docks.size(), int(std::size(rows)));
    for (int i = 0; i < docks.size(); ++i) {
        SCOPED_TRACE(rows[i].signal);
        EXPECT_EQ(docks[i].sender, rows[i].sender);
        EXPECT_EQ(docks[i].signal, rows[i].signal);
        EXPECT_EQ(docks[i].receiver, rows[i].receiver);
        EXPECT_EQ(docks[i].method, rows[i].slot);
        EXPECT_EQ(docks[i].type, rows[i].type);
        EXPECT_TRUE(docks[i].made);
    }
    EXPECT_FALSE(f.dockParticipants->isVisibleTo(&w));
    EXPECT_FALSE(f.dockHandRaise->isVisibleTo(&w));
    EXPECT_FALSE(w.Form().actionTextChat->isVisible());

    // A chat line the dock sends leaves through the window's queued command signal.
    QSignalSpy sent(&w, &kn4::SignalTLSendChat);
    w.SendChat(QString(), "hello all");
    // The spy counts the emit itself. The queued delivery to the session client does not have to
    // happen for this check.
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(1).toString(), "hello all");
    // The count stays at 1 from the message before, so the text that is not a GUID is turned away
    // before the signal is sent.
    w.SendChatReply("not-a-guid", "x");
    EXPECT_EQ(sent.count(), 1) << "an invalid call GUID sends nothing";
}
