// The two join prompts: the recent-number list, the last accepted code and the OK rules.

#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/zblineedit.h"
#include "sessions/guestjoin.h"
#include "sessions_testsupport.h"
#include "support/testsupport.h"
#include "foundation/logcapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QPushButton>
#include <QSettings>
#include <QTest>

// Gives each test an open settings store and takes it down again. The config home is a member, so
// it is constructed before SetUp opens the settings and destroyed only after TearDown has closed
// them.
class GuestJoin : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsInit(), 0); }
    void TearDown() override
    {
        // The drivers are lambdas that capture a test's locals by reference, so none may stay
        // installed once that test has returned.
        guestjoin::SetPromptDriver(nullptr);
        SettingsClose();
    }
    // Reads the stored value directly instead of asking the prompt code, so the tests see what was
    // really saved, newest code first.
    QStringList Recent() const { return SettingsObject()->value("dockKnphoneRecentDialList").toStringList(); }
    telarix::test::TempConfigHome home;
};

TEST_F(GuestJoin, RecentListKeepsOneEntryPerCodeAndClearEmptiesIt)
{
    // Each step starts from the list the step before left behind, so the order matters. A new code
    // goes to the front with S_OK, and a repeat gives S_FALSE. The last "clear" also gives
    // S_FALSE, yet it empties the list and is not stored itself, which is why "222" then stands
    // alone.
    const struct
    {
        const char* code;
        int result;
        QStringList after;
    } steps[] = {
        {"111", S_OK, {"111"}},
        {"abc", S_OK, {"abc", "111"}},
        {"ABC", S_FALSE, {"abc", "111"}}, // already there in another letter case: unchanged
        {"111", S_FALSE, {"abc", "111"}}, // keeps its place
        {"CLEAR", S_OK, {"CLEAR", "abc", "111"}}, // only the exact word clears
        {"clear", S_FALSE, {}},
        {"222", S_OK, {"222"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(guestjoin::AddRecentNumber(QLatin1String(s.code)), s.result);
        EXPECT_EQ(Recent(), s.after);
    }
    SettingsClose();
    EXPECT_EQ(guestjoin::AddRecentNumber(QStringLiteral("333")), E_FAIL) << "no settings store";
    // Opened again so that TearDown closes an open store, as it does after the other tests.
    ASSERT_EQ(SettingsInit(), 0);
}

TEST_F(GuestJoin, AccessCodePromptRemembersAcceptedCodesOnly)
{
    // Has to be stored before the dialog is constructed: the field is checked right after
    // construction, with no prompt run yet.
    SettingsSetText(QStringLiteral("pref_tlLastnumber"), QStringLiteral("555"));
    DialogBeGuest dialog;
    EXPECT_EQ(dialog.editAccessCode->text(), QStringLiteral("555"));

    // OK with a code typed over the old one (blanks trimmed).
    bool okEnabledWhenEmpty = true;
    // The driver runs inside Prompt() while the dialog is up and plays the user; the checks after
    // Prompt() see what it left behind.
    guestjoin::SetPromptDriver([&](QDialog&) {
        EXPECT_TRUE(dialog.editAccessCode->completer() != nullptr) << "completion from the recent list";
        dialog.editAccessCode->clear();
        // Typing a character and erasing it empties the field through key input too; QLineEdit
        // emits textEdited for that but not for clear().
        QTest::keyClicks(dialog.editAccessCode, QStringLiteral("x"));
        QTest::keyClick(dialog.editAccessCode, Qt::Key_Backspace);
        okEnabledWhenEmpty = dialog.btnOk->isEnabled();
        QTest::keyClicks(dialog.editAccessCode, QStringLiteral(" 777 "));
        EXPECT_TRUE(dialog.btnOk->isEnabled());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.Prompt());
    EXPECT_FALSE(okEnabledWhenEmpty) << "OK waits for a code";
    EXPECT_EQ(dialog.AccessCode(), QStringLiteral("777"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_tlLastnumber"), QString(), false), QStringLiteral("777"));
    EXPECT_EQ(Recent(), QStringList{"777"});
    EXPECT_EQ(dialog.editAccessCode->completer(), nullptr) << "the completer lives only while prompting";

    // Cancel and Escape put the last accepted code back and store nothing.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // Each pass puts 999 in the field and then backs out, so a 999 in the field or the list
        // afterwards would mean that a cancelled code was kept.
        guestjoin::SetPromptDriver([&](QDialog&) {
            dialog.editAccessCode->setText(QStringLiteral("999"));
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(dialog.Prompt());
        EXPECT_EQ(dialog.editAccessCode->text(), QStringLiteral("777"));
        EXPECT_EQ(Recent(), QStringList{"777"});
    }

    // "clear" empties the list but is still the code.
    guestjoin::SetPromptDriver([&](QDialog&) {
        dialog.editAccessCode->setText(QStringLiteral(" clear "));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.Prompt());
    EXPECT_EQ(dialog.AccessCode(), QStringLiteral("clear"));
    EXPECT_TRUE(Recent().isEmpty());

    // Down drops the whole recent list, whatever was typed.
    guestjoin::AddRecentNumber(QStringLiteral("111"));
    guestjoin::AddRecentNumber(QStringLiteral("222"));
    // No completion count is negative, so -1 at the end shows that the driver never got as far as
    // counting.
    int offered = -1;
    guestjoin::SetPromptDriver([&](QDialog&) {
        dialog.editAccessCode->clear();
        // Only "222" begins with "2", so a filtered list would offer one entry; the expected count
        // of 2 proves that the filter is off.
        QTest::keyClicks(dialog.editAccessCode, QStringLiteral("2"));
        QTest::keyClick(dialog.editAccessCode, Qt::Key_Down);
        QCoreApplication::processEvents();
        QCompleter* completer = dialog.editAccessCode->completer();
        // ASSERT_NE returns from the lambda only, so the test goes on after Prompt() and the count
        // stays at -1.
        ASSERT_NE(completer, nullptr);
        EXPECT_EQ(completer->completionMode(), QCompleter::UnfilteredPopupCompletion);
        offered = completer->completionCount();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(dialog.Prompt());
    EXPECT_EQ(offered, 2);
}

// The Join box opened by Alt+J: a code typed while the recent numbers are offered, then Return,
// joins; the offer had Return reach the field alone, and the box stayed open with the code.
TEST_F(GuestJoin, AccessCodePromptTakesReturnWhileRecentNumbersAreOffered)
{
    // The typed "1234" is the start of 123456789 but not of 123000, so one entry is still offered,
    // while "987" matches neither and brings up no popup. With the last digit added the results
    // must be 12345 and 9876: Return takes the typed text, not the offered 123456789.
    guestjoin::AddRecentNumber(QStringLiteral("123456789"));
    guestjoin::AddRecentNumber(QStringLiteral("123000"));
    DialogBeGuest dialog;
    struct Case {
        const char* name;
        bool offered; // Return while the recent numbers are offered
    };
    for (const Case c : {Case{"offered", true}, Case{"plain", false}}) {
        SCOPED_TRACE(c.name);
        bool popupShown = false;
        guestjoin::SetPromptDriver([&](QDialog&) {
            EXPECT_EQ(QApplication::activeModalWidget(), &dialog) << "the box came up leaving other windows the keys";
            dialog.editAccessCode->clear();
            QTest::keyClicks(dialog.editAccessCode, c.offered ? QStringLiteral("1234") : QStringLiteral("987"));
            QCoreApplication::processEvents();
            // The completer exists only while the prompt runs, so its popup has to be fetched in
            // here.
            QWidget* popup = dialog.editAccessCode->completer()->popup();
            popupShown = popup->isVisible();
            // An open popup receives the keys in Qt, and QCompleter passes typing on to the line
            // edit. Sending the keys to the popup when it shows follows that path; sending them
            // straight to the field would bypass it.
            QTest::keyClicks(popupShown ? popup : static_cast<QWidget*>(dialog.editAccessCode),
                             c.offered ? QStringLiteral("5") : QStringLiteral("6"));
            QTest::keyClick(popupShown ? popup : static_cast<QWidget*>(dialog.editAccessCode), Qt::Key_Return);
        });
        EXPECT_TRUE(dialog.Prompt());
        EXPECT_EQ(popupShown, c.offered);
        EXPECT_EQ(dialog.AccessCode(), c.offered ? QStringLiteral("12345") : QStringLiteral("9876"));
    }
}

TEST_F(GuestJoin, GuestPromptNeedsCodeAndNameAndReturnPresses)
{
    // Name and address are stored before the dialog is built, and the driver finds both already
    // filled in.
    Pref::SetValue(QStringLiteral("pref_acctAlias"), QStringLiteral("Ada"), true, -1, false);
    Pref::SetValue(QStringLiteral("pref_acctEMail"), QStringLiteral("ada@example.org"), true, -1, false);
    sessionstest::FakeHost host;
    DialogGuestPrompt prompt(&host);

    // Return with a blank name does nothing; with both filled it presses OK.
    guestjoin::SetPromptDriver([&](QDialog&) {
        EXPECT_EQ(prompt.GuestName(), QStringLiteral("Ada"));
        EXPECT_EQ(prompt.GuestEMail(), QStringLiteral("ada@example.org"));
        EXPECT_TRUE(prompt.btnOk->isEnabled());
        prompt.editName->clear();
        // A space rather than an empty field, so the check covers a name that only looks filled
        // in.
        QTest::keyClicks(prompt.editName, QStringLiteral(" "));
        EXPECT_FALSE(prompt.btnOk->isEnabled()) << "a blank name";
        QTest::keyClick(prompt.editAccessCode, Qt::Key_Return);
        EXPECT_TRUE(prompt.isVisible()) << "Return with a blank name does nothing";
        // The space typed earlier is still there, so the field holds " Grace"; the expected
        // "Grace" below shows that the name is trimmed.
        QTest::keyClicks(prompt.editName, QStringLiteral("Grace"));
        prompt.chkKeep->setChecked(true);
        QTest::keyClick(prompt.editName, Qt::Key_Return);
    });
    EXPECT_TRUE(prompt.Prompt(QStringLiteral("4242")));
    EXPECT_EQ(prompt.AccessCode(), QStringLiteral("4242"));
    EXPECT_EQ(prompt.GuestName(), QStringLiteral("Grace"));
    EXPECT_TRUE(prompt.IsFrequentGuest());
    EXPECT_EQ(Recent(), QStringList{"4242"});
    EXPECT_GE(host.hiddenForDialogCalls, 1) << "the main window comes back after the prompt";

    // Closing the window counts as cancel, and so does a prompt the driver leaves open.
    guestjoin::SetPromptDriver([&](QDialog&) { prompt.close(); });
    EXPECT_FALSE(prompt.Prompt(QStringLiteral("5151")));
    guestjoin::SetPromptDriver([&](QDialog&) {});
    EXPECT_FALSE(prompt.Prompt(QStringLiteral("5151")));
    // Both refused prompts were given 5151, yet the code is back to 4242, the last one accepted.
    EXPECT_EQ(prompt.AccessCode(), QStringLiteral("4242"));
    EXPECT_EQ(Recent(), QStringList{"4242"});
}

TEST_F(GuestJoin, TestModeAnswersThePromptsAsItAnswersBoxes)
{
    // Without a driver the test mode presses what Return would: OK while it is enabled, which
    // accepts a filled-in prompt, and Cancel otherwise; each answer is logged.
    telarix::test::LogCapture log;
    sessionstest::FakeHost host;
    DialogGuestPrompt guest(&host);
    // Stored after the dialog was constructed, so the prompt can be accepted only if it picks up
    // the name later than its constructor.
    Pref::SetValue(QStringLiteral("pref_acctAlias"), QStringLiteral("Grace"), true, -1, false);
    EXPECT_TRUE(guest.Prompt(QStringLiteral("4242")));
    EXPECT_EQ(Recent(), QStringList{"4242"});
    // The name is still stored, so the missing code alone disables OK.
    EXPECT_FALSE(guest.Prompt(QString())) << "no code: OK is disabled";

    // This is the plain access code dialog, not a session host. With no driver to type, the code
    // is set beforehand.
    DialogBeGuest host2;
    host2.SetAccessCode(QStringLiteral("5151"));
    EXPECT_TRUE(host2.Prompt());
    EXPECT_EQ(host2.AccessCode(), QStringLiteral("5151"));
    // Newest first; the cancelled prompt in between added nothing.
    EXPECT_EQ(Recent(), (QStringList{"5151", "4242"}));
    // Both dialogs log under the same title, so the filter catches all three answers in order:
    // accepted, cancelled for want of a code, accepted. The comparison is retried because the
    // messages may not have been captured yet.
    QTRY_COMPARE_WITH_TIMEOUT(log.Messages().filter(QStringLiteral("Gui: Test Prompt: Join a Session -> ")),
                              (QStringList{QStringLiteral("Gui: Test Prompt: Join a Session -> Ok"),
                                           QStringLiteral("Gui: Test Prompt: Join a Session -> Cancel"),
                                           QStringLiteral("Gui: Test Prompt: Join a Session -> Ok")}),
                              30000);
}
