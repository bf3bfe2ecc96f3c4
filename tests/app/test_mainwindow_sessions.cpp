// The main window's planned sessions: the form's dock and table, the look-ups the rest of the
// window uses, the join prompts that follow the current number and the host wizard.

#include "test_mainwindow_support.h"

#include "sessions/guestjoin.h"
#include "sessions/hostwizard.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"

#include "foundation/zblineedit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

// Fills only the name and the access code; other fields keep what the default constructor gives
// them. The text is read as Latin-1, so pass plain ASCII literals.
CPlannedSession Planned(const char* name, const char* code)
{
    CPlannedSession s;
    s.name = QLatin1String(name);
    s.accessCode = QLatin1String(code);
    return s;
}

} // namespace

class MainWindowSessions : public MainWindowFixture
{
};

TEST_F(MainWindowSessions, DockTableAndLookUps)
{
    kn4& w = Make();
    auto* dock = qobject_cast<SessionListDockWidget*>(w.Form().dockSessions);
    auto* table = qobject_cast<SessionTableView*>(w.Form().listSessions);
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(dock->TableView(), table);
    EXPECT_EQ(w.GetPlannedSessionModel(), dock->Model());

    // The list is handed over in reverse name order on purpose: Beta/222 comes first, so finding
    // 111 in row 0 below can only come from sorting, not from the order of arrival.
    dock->SlotOrvGetSessions(true, {Planned("Beta", "222"), Planned("Alpha", "111")});
    // Sorted by name from the start: the first row is the session the word "host" dials.
    CPlannedSessionVector sessions;
    ASSERT_EQ(w.GetPlannedSessions(sessions), S_OK);
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].accessCode, QStringLiteral("111"));
    EXPECT_EQ(table->DefaultSessionNumber(), QStringLiteral("111"));
    CPlannedSession found;
    EXPECT_EQ(w.FindPlannedSession(QStringLiteral("222"), found), S_OK);
    EXPECT_EQ(found.name, QStringLiteral("Beta"));
    // An unknown code is reported through the return value; the test makes no claim about what is
    // left in found, which held Beta from the look-up before.
    EXPECT_EQ(w.FindPlannedSession(QStringLiteral("333"), found), E_FAIL);

    // Selecting a session puts its code into the number field and both join prompts.
    w.SlotSelectSession(Planned("Beta", "222"));
    EXPECT_EQ(w.GetNumberFieldText(), QStringLiteral("222"));
    ASSERT_NE(w.JoinDialog(), nullptr);
    ASSERT_NE(w.GuestPrompt(), nullptr);
    EXPECT_EQ(w.JoinDialog()->AccessCode(), QStringLiteral("222"));
    EXPECT_EQ(w.GuestPrompt()->AccessCode(), QStringLiteral("222"));
}

TEST_F(MainWindowSessions, OneHostWizardAtATimeOverTheWindowsSessions)
{
    kn4& w = Make();
    auto* dock = qobject_cast<SessionListDockWidget*>(w.Form().dockSessions);
    ASSERT_NE(dock, nullptr);
    dock->SlotOrvGetSessions(true, {Planned("Alpha", "111")});

    w.SlotActionHostSession();
    // A QPointer becomes null when its object is destroyed, so the old wizard can be checked after
    // the second call without touching freed memory. The check follows that call directly, so the
    // first wizard must be gone by the time the slot returns; a deletion still queued then would
    // fail it.
    QPointer<WizardHostSession> first = w.HostWizard();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Page()->Sessions()->count(), 2) << "\"Select...\" and the one session";
    w.SlotActionHostSession();
    EXPECT_TRUE(first.isNull()) << "opening again replaces the wizard";
    EXPECT_NE(w.HostWizard(), nullptr);
}

TEST_F(MainWindowSessions, GuestPromptAcceptedStoresTheGuestAndComesBack)
{
    kn4& w = Make();
    DialogGuestPrompt* prompt = w.GuestPrompt();
    ASSERT_NE(prompt, nullptr);
    // The driver has to be in place before SlotGuestPrompt() runs, since the results are checked
    // as soon as that slot returns. It types into the window's own prompt through the captured
    // pointer and ignores the dialog it is passed.
    guestjoin::SetPromptDriver([&](QDialog&) {
        QTest::keyClicks(prompt->editAccessCode, QStringLiteral("4242"));
        QTest::keyClicks(prompt->editName, QStringLiteral("Grace"));
        QTest::keyClicks(prompt->editEMail, QStringLiteral("grace@example.org"));
        prompt->btnOk->click();
    });
    w.SlotGuestPrompt();
    // The lambda refers to a local of this test, so it must not stay installed once the test ends.
    // Keep ASSERT macros out of the lines between: an early return would skip this reset.
    guestjoin::SetPromptDriver(nullptr);
    EXPECT_EQ(w.GetNumberFieldText(), QStringLiteral("4242"));
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_acctAlias"), true), QStringLiteral("Grace"));
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_acctEMail"), true), QStringLiteral("grace@example.org"));
    // The prompt is still used after OK, so accepting it has to hide it and not delete it.
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_TRUE(w.isVisible());
}
