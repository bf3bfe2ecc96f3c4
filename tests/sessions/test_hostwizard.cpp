// The host-a-session wizard over the planned-session model: its list follows the model, the
// details come from the records, and "Host Now" dials what the controls say.

#include "api/api_testsupport.h"
#include "foundation/pref.h"
#include "sessions/hostwizard.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"
#include "sessions_testsupport.h"
#include "support/drawntext.h"
#include "support/x11keys.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>

using namespace apitest;

namespace {

CPlannedSession Record(const char* name, const char* code, bool voip, const char* letters)
{
    CPlannedSession s;
    s.name = QLatin1String(name);
    s.accessCode = QLatin1String(code);
    s.voip = voip;
    s.voiceType = voip ? CPlannedSession::VoiceVoip : 0;
    s.voiceOptions = QLatin1String(letters);
    s.dialInText = QStringLiteral("<b>555</b>");
    s.moderatorCodeText = QStringLiteral("%1#").arg(s.accessCode);
    return s;
}

class HostWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::disconnect(&orv, nullptr, &dock, nullptr);
        dock.SetTableView(&table);
        table.SetSorting(true);
        host.model = dock.Model();
    }
    void Fill(const CPlannedSessionVector& sessions)
    {
        dock.SlotOrvGetSessions(true, sessions);
        host.sessions.assign(sessions.begin(), sessions.end());
    }
    // The user picks an entry of the combo box.
    void Choose(WizardHostSessionPage1* page, int index)
    {
        page->Sessions()->setCurrentIndex(index);
        QMetaObject::invokeMethod(page->Sessions(), "activated", Q_ARG(int, index));
    }
    QStringList Entries(WizardHostSessionPage1* page) const
    {
        QStringList out;
        for (int i = 0; i < page->Sessions()->count(); ++i)
            out << page->Sessions()->itemText(i);
        return out;
    }

    ApiEnvironment env;
    Orv orv;
    sessionstest::FakeHost host;
    SessionListDockWidget dock;
    SessionTableView table;
};

} // namespace

TEST_F(HostWizard, HostNowDialsTheChosenSessionWithVoiceOnlyWhenTheBoxIsUsable)
{
    Fill({Record("Beta", "222", false, "Mw1"), Record("Alpha", "111", true, "Mw1m")});
    for (const bool voipAccount : {true, false}) {
        SCOPED_TRACE(voipAccount ? "VoIP account" : "account without VoIP");
        sessionstest::SignIn(orv, true, voipAccount);
        host.dials.clear();
        WizardHostSession wizard(&host, nullptr);
        WizardHostSessionPage1* page = wizard.Page();
        EXPECT_EQ(Entries(page), (QStringList{"Select...", "Alpha", "Beta"}));
        QTRY_VERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());

        Choose(page, 1);
        QTRY_VERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
        EXPECT_EQ(page->Detail(1)->text(), QStringLiteral("111"));
        EXPECT_TRUE(page->VoipBox()->isChecked()) << "the first session shown checks the box";
        EXPECT_EQ(page->VoipBox()->isEnabled(), voipAccount);
        EXPECT_EQ(page->Detail(7)->text(), QStringLiteral("Yes")) << "mute on entry from the letter m";
        // A number from the service shows as typed.
        EXPECT_EQ(page->Detail(9)->textFormat(), Qt::PlainText);
        EXPECT_EQ(page->Detail(9)->text(), QStringLiteral("<b>555</b>"));
        EXPECT_EQ(page->Detail(10)->text(), QStringLiteral("111#"));

        // The check boxes have no words of their own: a screen reader reads their captions.
        for (const auto& [box, name] : {std::pair{static_cast<QWidget*>(page->VoipBox()), "Dial using VoIP"},
                                        std::pair{static_cast<QWidget*>(page->ShareBox()), "Start sharing immediately"}}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->text(QAccessible::Name), QLatin1String(name));
        }
        page->ShareBox()->setChecked(false);
        wizard.accept();
        ASSERT_EQ(host.dials.size(), 1u);
        EXPECT_EQ(host.dials[0].number, QStringLiteral("111"));
        EXPECT_EQ(host.dials[0].voice, voipAccount) << "a disabled VoIP box never dials voice";
        EXPECT_TRUE(host.dials[0].data);
        EXPECT_FALSE(Pref::GetBool(QStringLiteral("pref_autoShare"), true));
    }
}

TEST_F(HostWizard, ListFollowsInsertedRemovedAndResetRows)
{
    sessionstest::SignIn(orv, true, true);
    Fill({Record("Alpha", "111", true, "Mw1"), Record("Beta", "222", true, "Mwcm")});
    WizardHostSession wizard(&host, nullptr);
    WizardHostSessionPage1* page = wizard.Page();
    Choose(page, 2);
    EXPECT_EQ(page->Detail(1)->text(), QStringLiteral("222"));
    EXPECT_EQ(page->Detail(7)->text(), QStringLiteral("Yes"));

    // A session added on the service arrives as a new row and becomes the current entry.
    CPlannedSession gamma = Record("Gamma", "333", false, "Mw1");
    dock.SlotOrvAddSession(true, gamma);
    host.sessions.push_back(gamma);
    EXPECT_EQ(Entries(page), (QStringList{"Select...", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(page->Sessions()->currentIndex(), 3);

    // The chosen session deleted on the service leaves the list: it can no longer be hosted.
    Choose(page, 2);
    QTRY_VERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    dock.SlotOrvRemoveSession(true, Record("Beta", "222", true, ""));
    EXPECT_EQ(Entries(page), (QStringList{"Select...", "Alpha", "Gamma"}));
    EXPECT_EQ(page->Sessions()->currentIndex(), 0);
    EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_EQ(page->Detail(1)->text(), QString());

    // Another session removed keeps the choice; a reset of the whole list is followed too.
    Choose(page, 2);
    dock.SlotOrvRemoveSession(true, Record("Alpha", "111", true, ""));
    EXPECT_EQ(Entries(page), (QStringList{"Select...", "Gamma"}));
    EXPECT_EQ(page->Sessions()->currentText(), QStringLiteral("Gamma"));
    dock.SlotOrvGetSessions(true, {Record("Delta", "444", false, "Mw1")});
    EXPECT_EQ(Entries(page), (QStringList{"Select...", "Delta"}));
    // The refilled row is made current by the program, which leaves "Host Now" as it was.
    EXPECT_EQ(page->Sessions()->currentIndex(), 1);
    EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isEnabled());
}

TEST_F(HostWizard, CustomButtonsCreateAndEdit)
{
    sessionstest::SignIn(orv, true, true);
    Fill({Record("Alpha", "111", true, "Mw1")});
    WizardHostSession wizard(&host, nullptr);
    Q_EMIT wizard.customButtonClicked(QWizard::CustomButton1);
    EXPECT_EQ(host.createRequests, 1);
    Q_EMIT wizard.customButtonClicked(QWizard::CustomButton2);
    EXPECT_EQ(host.editRequests, 0) << "nothing to edit on the placeholder";
    Choose(wizard.Page(), 1);
    Q_EMIT wizard.customButtonClicked(QWizard::CustomButton2);
    EXPECT_EQ(host.editRequests, 1);
}

namespace {

class X11HostWizard : public HostWizard
{
};

// A name of 200 characters, as the service may send it, with a word too long to wrap.
const char kLongName[] =
    "Quarterly planning of the regional offices with every team lead and the whole board, "
    "followed by questions from the floor: Nordwestdeutschlandvertriebsleitungsbesprechungsprotokollentwurf "
    "review notes";

} // namespace

// The sessions box sized itself to its longest entry: with a session of 200 characters the
// wizard was 2208 pixels wide on a 1280-pixel screen, its buttons and close box off the screen.
// The name is elided in the box (whole in its text) and the wizard stays on the screen. The
// wizard opens with the box focused, and Tab, pressed on the real X server, follows the page
// down to the wizard's buttons, left to right.
TEST_F(X11HostWizard, ALongSessionNameFitsTheScreenAndTabFollowsThePage)
{
    if (!telarix::test::HaveXdotool())
        GTEST_SKIP() << "needs xdotool";
    sessionstest::SignIn(orv, true, true);
    CPlannedSession longOne = Record(kLongName, "111", true, "Mw1");
    longOne.dialInText = QStringLiteral("+1 555 0100 ").repeated(12);
    Fill({longOne, Record("Beta", "222", true, "Mw1")});
    WizardHostSession wizard(&host, nullptr);
    WizardHostSessionPage1* page = wizard.Page();
    Choose(page, 2);
    ASSERT_EQ(page->Sessions()->currentText(), QString::fromUtf8(kLongName));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard, 60000));
    QTRY_VERIFY(wizard.button(QWizard::FinishButton)->isEnabled());

    const QRect area = wizard.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(wizard.frameGeometry()))
        << wizard.frameGeometry().width() << "x" << wizard.frameGeometry().height() << " on " << area.width();
    for (int id : {int(QWizard::FinishButton), int(QWizard::CancelButton), int(QWizard::CustomButton1)}) {
        QAbstractButton* button = wizard.button(QWizard::WizardButton(id));
        EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            << button->text().toStdString();
    }
    const QString shown = telarix::test::DrawnText(page->Sessions());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(page->Detail(9)->text(), longOne.dialInText);
    EXPECT_TRUE(telarix::test::DrawnText(page->Detail(9)).endsWith(QChar(0x2026)));

    // Opened with the sessions box focused; each Tab moves on as the page reads.
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&wizard));
    EXPECT_EQ(QApplication::focusWidget(), page->Sessions());
    QList<QWidget*> expected{page->VoipBox(), page->ShareBox()};
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : wizard.findChildren<QAbstractButton*>()) {
        if (!page->isAncestorOf(button) && button->isVisible() && button->isEnabled())
            buttons << button;
    }
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* button : buttons)
        expected << button;
    expected << page->Sessions();
    for (QWidget* next : expected) {
        ASSERT_TRUE(telarix::test::PressKeysIn(&wizard, QStringLiteral("Tab")));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), next, 30000);
    }
}
