// The menu-bar icon: its menu follows the main window's state, the host submenu lists the planned
// sessions, and messages fall back to a box where no tray exists (offscreen has none).

#include "test_mainwindow_support.h"

#include "app/zbsystemtray.h"
#include "foundation/log.h"
#include "net/zbconnection.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

namespace {

// A main window whose session state the test sets, and which records what the tray asks of it.
class StateWindow : public kn4
{
public:
    StateWindow()
        : kn4(nullptr)
    {
    }
    // The tray reads these flags when it asks, so changing one has no effect on the menu until a
    // signal makes the tray look again.
    bool IsConnected() const override { return connected; }
    bool IsModerator() const override { return moderator; }
    bool IsPresenter() const override { return presenter; }
    bool IsPresenting() const override { return presenting; }
    HRESULT GetPlannedSessions(CPlannedSessionVector& out) override
    {
        // Hands out the test's list as it stands, unnamed sessions included; leaving those out is
        // up to the tray.
        out = sessions;
        return S_OK;
    }
    void DialNumber(const QString& number, bool voice, bool data, bool remember) override
    {
        // The three flags are written as digits in the order voice, data, remember, so a call with
        // all of them set reads "code4 111".
        dialled << QStringLiteral("%1 %2%3%4").arg(number).arg(voice).arg(data).arg(remember);
    }

    bool connected = false;
    bool moderator = false;
    bool presenter = false;
    bool presenting = false;
    CPlannedSessionVector sessions;
    QStringList dialled;
};

CPlannedSession session(const QString& name, const QString& code)
{
    CPlannedSession s;
    s.name = name;
    s.accessCode = code;
    return s;
}

// Gives the entries in menu order with "|" for a separator, so that one comparison covers texts,
// order and grouping.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

} // namespace

using Tray = MainWindowFixture;

TEST_F(Tray, MenuHoldsTheCommandsInOrderWithTheIdleIcon)
{
    StateWindow w;
    ZbSystemTray* tray = w.Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(ZbSystemTray::Instance(), tray);
    EXPECT_EQ(menuTexts(tray->ContextMenu()),
              QStringList({"&Hide", "S&how", "&Join", "&Host...", "Disconnect Myself", "Disconnect All",
                           "&Annotate", "&Start Presentation", "&Pause Presentation", "&Resume Presentation", "|",
                           "&Quit"}));
    EXPECT_EQ(tray->Icon()->toolTip(), "KN4");
    EXPECT_EQ(tray->IconName(), "zorbeth-new-logo.png");
    EXPECT_EQ(tray->Icon()->contextMenu(), tray->ContextMenu());
    // ConnectMainWindow has not been called, so no state rule has been applied yet: even Start,
    // Pause and Resume are all visible together.
    for (QAction* a : tray->ContextMenu()->actions()) {
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    }
}

TEST_F(Tray, EnablingRulesFollowCallModeratorAndPresenterState)
{
    StateWindow w;
    ZbSystemTray* tray = w.Tray();
    tray->ConnectMainWindow(&w);

    // In these rows Disconnect Myself follows the call, and Disconnect All needs a moderator as
    // well. Join and Host need the call to be absent. Start is for a connected moderator who is
    // not yet presenter; a presenter sees Pause while presenting and Resume otherwise.
    const struct
    {
        const char* what;
        bool connected, moderator, presenter, presenting;
        bool disconnectSelf, disconnectAll, join, host, start, pause, resume;
    } rows[] = {
        {"not connected", false, false, false, false, false, false, true, true, false, false, false},
        {"connected, no moderator", true, false, false, false, true, false, false, false, false, false, false},
        {"connected moderator", true, true, false, false, true, true, false, false, true, false, false},
        {"moderator presenting", true, true, true, true, true, true, false, false, false, true, false},
        {"presenter paused", true, false, true, false, true, false, false, false, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        w.connected = r.connected;
        w.moderator = r.moderator;
        w.presenter = r.presenter;
        w.presenting = r.presenting;
        // The flags are set first because the tray reads them while handling this signal. The
        // checks follow with no event loop in between, so the handling must be immediate.
        Q_EMIT w.SignalConnectedCall(r.connected);
        EXPECT_EQ(tray->DisconnectSelfAction()->isEnabled(), r.disconnectSelf);
        EXPECT_EQ(tray->DisconnectAllAction()->isEnabled(), r.disconnectAll);
        EXPECT_EQ(tray->JoinAction()->isEnabled(), r.join);
        EXPECT_EQ(tray->HostMenu()->isEnabled(), r.host);
        EXPECT_EQ(tray->StartPresentationAction()->isVisible(), r.start);
        EXPECT_EQ(tray->PausePresentationAction()->isVisible(), r.pause);
        EXPECT_EQ(tray->ResumePresentationAction()->isVisible(), r.resume);
        // Join is only greyed out during a call and never hidden in these states, unlike the three
        // presentation commands.
        EXPECT_TRUE(tray->JoinAction()->isVisible());
        EXPECT_TRUE(tray->AnnotateAction()->isEnabled());
        EXPECT_TRUE(tray->QuitAction()->isEnabled());
    }

    // An account that cannot host disables the submenu until the next call-state change.
    w.connected = false;
    // Brings the tray back to the state without a call, where Host is enabled, so that the next
    // signal alone accounts for its being disabled.
    Q_EMIT w.SignalConnectedCall(false);
    Q_EMIT w.SignalAccountValidation(true, false);
    EXPECT_FALSE(tray->HostMenu()->isEnabled());
    // A second validation with both arguments turned round enables the submenu again, with no
    // call-state change in between.
    Q_EMIT w.SignalAccountValidation(false, true);
    EXPECT_TRUE(tray->HostMenu()->isEnabled());

    // Show and Hide follow the hidden-to-tray state.
    Q_EMIT w.SignalIsMinimized(true);
    EXPECT_TRUE(tray->ShowAction()->isVisible());
    EXPECT_FALSE(tray->HideAction()->isVisible());
    Q_EMIT w.SignalIsMinimized(false);
    EXPECT_FALSE(tray->ShowAction()->isVisible());
    EXPECT_TRUE(tray->HideAction()->isVisible());
}

TEST_F(Tray, IconShowsWhatIsPresented)
{
    StateWindow w;
    ZbSystemTray* tray = w.Tray();
    tray->ConnectMainWindow(&w);
    // The third row has no presenter and still gets the red icon, the fourth has one and gets the
    // idle icon. The presenting flag decides whether the icon is red, and the desktop flag decides
    // which red one it is.
    const struct
    {
        bool presenter, presenting, desktop;
        const char* icon;
    } rows[] = {
        {true, true, true, "kn4agentred.png"},
        {true, true, false, "kn4agentredapp.png"},
        {false, true, true, "kn4agentred.png"},
        {true, false, true, "zorbeth-new-logo.png"},
    };
    for (const auto& r : rows) {
        Q_EMIT w.SignalMyStatusPresenter(r.presenter, r.presenting, r.desktop);
        EXPECT_EQ(tray->IconName(), r.icon);
    }
    // A call-state change refreshes the presenter rule without the desktop flag.
    Q_EMIT w.SignalMyStatusPresenter(true, true, true);
    w.connected = true;
    w.presenter = true;
    w.presenting = true;
    // The signal before this one had the desktop flag set, which gives "kn4agentred.png" as in the
    // first row. The call signal carries no such flag, so the icon changes to the application one
    // although presenting goes on.
    Q_EMIT w.SignalConnectedCall(true);
    EXPECT_EQ(tray->IconName(), "kn4agentredapp.png");
}

TEST_F(Tray, HostSubmenuNumbersNamedSessionsAndDialsTheChosenOne)
{
    StateWindow w;
    ZbSystemTray* tray = w.Tray();
    tray->ConnectMainWindow(&w);
    // Eleven sessions go in, ten named and one without a name after the third, so the menu must
    // end up with ten entries.
    for (int i = 1; i <= 10; ++i) {
        w.sessions << session(QStringLiteral("Meeting %1").arg(i), QStringLiteral("code%1").arg(i));
        if (i == 3)
            w.sessions << session(QString(), "unnamed");
    }
    // The submenu is filled when it is about to open; emitting the signal stands in for opening
    // it.
    Q_EMIT tray->HostMenu()->aboutToShow();
    const QStringList texts = menuTexts(tray->HostMenu());
    // Must hold before the fixed positions below are read, as an index past the end of the list is
    // not allowed.
    ASSERT_EQ(texts.size(), 10);
    EXPECT_EQ(texts[0], "&1 Meeting 1");
    EXPECT_EQ(texts[3], "&4 Meeting 4") << "the unnamed session takes no number";
    EXPECT_EQ(texts[7], "&8 Meeting 8");
    // The mark for a keyboard shortcut stops after the eighth entry; from the ninth on the number
    // is plain text.
    EXPECT_EQ(texts[8], "9 Meeting 9");
    EXPECT_EQ(texts[9], "10 Meeting 10");

    // Position 3 in the menu is Meeting 4, but position 3 in the sessions is the unnamed one.
    // Dialling "code4" shows that an entry keeps its own session's code and does not use its menu
    // position to look it up.
    tray->HostMenu()->actions()[3]->trigger();
    EXPECT_EQ(w.dialled, QStringList({"code4 111"}));

    // Opening again rebuilds the list from scratch.
    w.sessions = {session("Only", "x")};
    Q_EMIT tray->HostMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(tray->HostMenu()), QStringList({"&1 Only"}));
    // With no sessions left the old entry must go too, leaving an empty menu.
    w.sessions.clear();
    Q_EMIT tray->HostMenu()->aboutToShow();
    EXPECT_TRUE(tray->HostMenu()->actions().isEmpty());
}

TEST_F(Tray, MessagesAreLoggedAndFallBackToABoxWithoutATray)
{
    // With a real tray the message would not take the path through the box, so the test stops
    // here.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    StateWindow w;
    ProgramLog::Instance()->Open();
    // Attached after Open, so lines written while opening are not recorded.
    QSignalSpy lines(ProgramLog::Instance(), &ProgramLog::SignalAddMessage);
    w.Tray()->ShowInfoMessage("Call", "Connected");
    ProgramLog::Instance()->Close();
    QStringList seen;
    for (const QList<QVariant>& l : lines)
        seen << l.at(0).toString();
    // One message leaves two different lines: the log entry with title and text, and the one from
    // the box. The end anchor and the exact count catch an entry that is written twice.
    EXPECT_TRUE(seen.filter(QRegularExpression(" Call: Connected$")).size() == 1) << seen.join("\n").toStdString();
    EXPECT_TRUE(seen.filter(QRegularExpression("Gui: Test Dialog: Connected")).size() == 1)
        << seen.join("\n").toStdString();
}

TEST_F(Tray, ShutdownHidesTheIconAndTakesItsMenu)
{
    StateWindow w;
    ZbSystemTray* tray = w.Tray();
    // Only hides the icon and detaches the menu; the tray object lives on, which is why it can
    // still be asked afterwards.
    tray->Shutdown();
    EXPECT_FALSE(tray->Icon()->isVisible());
    EXPECT_EQ(tray->Icon()->contextMenu(), nullptr);

    // The final quit deletes the tray and forgets it.
    QPointer<ZbSystemTray> watch(tray);
    // A QPointer turns null when its object is deleted, so the deletion can be checked without
    // touching the dead tray.
    w.SlotQuitApplication();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(w.Tray(), nullptr);
    EXPECT_EQ(ZbSystemTray::Instance(), nullptr);
    // The quit also told the HTTP layer that the program ends; later tests need it running.
    ZbConnection::SetApplicationRunning(true);
}

TEST_F(Tray, ExitHangsUpShutsTheTrayDownAndQuitsASecondLater)
{
    // Uses the fixture's own window, not a StateWindow, so the real exit path runs with nothing
    // overridden.
    Make();
    kn4& w = *window;
    QPointer<ZbSystemTray> tray(w.Tray());
    ASSERT_FALSE(tray.isNull());
    // Both spies are attached before the exit starts, because the signals are sent while
    // SlotActionExit runs.
    QSignalSpy hangUp(&w, &kn4::SignalTLHangUp);
    QSignalSpy presence(&w, &kn4::SignalPresenceRunning);
    w.SlotActionExit();
    EXPECT_EQ(hangUp.count(), 1);
    // Needs exactly one signal before its argument is read on the next line.
    ASSERT_EQ(presence.count(), 1);
    EXPECT_FALSE(presence.at(0).at(0).toBool());
    EXPECT_TRUE(w.IsDockingReleased());
    EXPECT_EQ(tray->Icon()->contextMenu(), nullptr) << "the tray is shut down at once";
    EXPECT_FALSE(tray.isNull()) << "and deleted only by the final quit";
    // Runs the event loop until the delayed quit has deleted the tray. The 30 seconds are only an
    // upper limit; the wait ends as soon as the pointer is null.
    QTRY_VERIFY_WITH_TIMEOUT(tray.isNull(), 30000);
    EXPECT_EQ(ZbSystemTray::Instance(), nullptr);
    ZbConnection::SetApplicationRunning(true);
}
