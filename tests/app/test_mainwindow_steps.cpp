// Main-window steps in the order the window takes them: no hang-up question while the audio
// tuning wizard is open, a "host" dial that waits for its session is let go by any later account
// information, and a chat line for a window the tray hid clears the window's minimised state.

#include "mainwindow_fakes.h"

#include "foundation/dialogs.h"
#include "foundation/zbstateengine.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"
#include "voip/dialogvoiptuner.h"
#include "voip/knphone.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QSignalSpy>

namespace {

class MainWindowSteps : public MainWindowOverLibrary
{
protected:
    kn4& Open()
    {
        EXPECT_TRUE(OpenOverLibrary());
        kn4& w = *window;
        w.SetPhone(&phone);
        w.SetHangUpWait(50);
        w.SetAccountInfoReceived(true);
        return w;
    }

    FakePhone phone;
};

CPlannedSession Planned(const QString& name, const QString& code)
{
    CPlannedSession s;
    s.name = name;
    s.accessCode = code;
    return s;
}

TEST_F(MainWindowSteps, TheAudioTuningWizardHangsUpTheRunningCallWithoutAQuestion)
{
    kn4& w = Open();
    engine->SetConnection(QString(), QString(), 1, true, true, false);
    knphone voice;
    QuietTunerHost host;
    auto* tuner = new DialogVoipTuner(&w, &voice, &host);
    tuner->show();
    QSignalSpy hangUp(&w, &kn4::SignalTLHangUp);
    QSignalSpy callNow(&w, &kn4::SignalTLCallNow);

    w.DialNumber(QStringLiteral("222222"), true, true, false);
    EXPECT_TRUE(Boxes().filter(QStringLiteral("hang up")).isEmpty()) << "no question while the wizard is open";
    EXPECT_EQ(hangUp.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(callNow.size(), 1, 30000);
    EXPECT_EQ(callNow.at(0).at(0).toString(), QStringLiteral("222222"));

    // Without the wizard on screen the user is asked again.
    tuner->hide();
    engine->SetConnection(QString(), QString(), 1, true, true, false);
    PushDialogTestAnswer(QMessageBox::No);
    w.DialNumber(QStringLiteral("333333"), true, true, false);
    EXPECT_EQ(Boxes().filter(QStringLiteral("hang up")),
              QStringList({"Do you want to hang up the current call to dial another call?"}));
    delete tuner;
}

TEST_F(MainWindowSteps, AHostDialWaitingForItsSessionGoesOutWithLaterAccountInformation)
{
    kn4& w = Open();
    QSignalSpy callNow(&w, &kn4::SignalTLCallNow);
    w.DialNumber(QStringLiteral("host"), true, true, false);
    EXPECT_EQ(w.DeferredDial(), QStringLiteral("host")) << "no session yet";
    EXPECT_EQ(callNow.size(), 0);

    // The sessions arrive without the list telling the window (its signals held back), then the
    // service reports the account again: the waiting dial goes out now.
    auto* dock = qobject_cast<SessionListDockWidget*>(w.Form().dockSessions);
    auto* table = qobject_cast<SessionTableView*>(w.Form().listSessions);
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(table, nullptr);
    {
        const QSignalBlocker quietDock(dock);
        const QSignalBlocker quietTable(table);
        dock->SlotOrvGetSessions(true, {Planned(QStringLiteral("Beta"), QStringLiteral("222")),
                                        Planned(QStringLiteral("Alpha"), QStringLiteral("111"))});
    }
    ASSERT_EQ(w.DeferredDial(), QStringLiteral("host"));
    CAccountInfo account;
    account.validated = true;
    account.host = true;
    w.SlotOrvAccountInfo(account);
    ASSERT_EQ(callNow.size(), 1);
    EXPECT_EQ(callNow.at(0).at(0).toString(), QStringLiteral("111")) << "the first session of the list";
    EXPECT_TRUE(w.DeferredDial().isEmpty());
}

TEST_F(MainWindowSteps, AChatLineForAWindowTheTrayHidClearsItsMinimisedState)
{
    kn4& w = Open();
    w.show();
    w.HideToTray(false, false);
    ASSERT_TRUE(w.IsHiddenByTray());
    QSignalSpy minimized(&w, &kn4::SignalIsMinimized);

    w.SlotTLChatReceived(QStringLiteral("{00000000-0000-0000-0000-000000000042}"), QStringLiteral("are you there?"), false);
    ASSERT_EQ(minimized.size(), 1);
    EXPECT_FALSE(minimized.at(0).at(0).toBool());
    EXPECT_FALSE(w.IsHiddenByTray());

    // A window that is on screen has nothing to clear.
    w.show();
    minimized.clear();
    w.SlotTLChatReceived(QStringLiteral("{00000000-0000-0000-0000-000000000042}"), QStringLiteral("again"), false);
    EXPECT_TRUE(minimized.isEmpty());
}

} // namespace
