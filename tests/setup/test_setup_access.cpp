// Preferences for keyboard and screen-reader users: every field reads as the label beside it,
// the page shown opens with its first field taking the keys, and Tab goes through the page as
// it is laid out, then to the dialog's buttons and the page tabs, and round again.

#include "setup_testsupport.h"
#include "support/accesssupport.h"

#include <gtest/gtest.h>

#include <QTabBar>

using namespace setuptest;
using telarix::test::ComesAfter;
using telarix::test::SpokenName;
using telarix::test::TabWalk;
using telarix::test::EveryControlNamed;

// No field had a label tied to it: User Name and Password both read "Login Details", the seven
// account fields "Account Information", the device boxes nothing but their value.
TEST(SetupAccess, EveryFieldReadsAsTheLabelBesideIt)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    // Each field and the label that stands beside it (some labels' texts change as the dialog
    // runs: the latency sliders' say their value).
    const struct
    {
        QWidget* field;
        QLabel* label;
    } rows[] = {
        {ui.cmbUpdateLevel, ui.lblCheckForUpdates},
        {ui.cmbLogLevel, ui.lblLogDetails},
        {ui.cmbWatchdog, ui.lblErrorReporting},
        {ui.editCalleridUrl, ui.lblCalleridUrl},
        {ui.editUserName, ui.lblUserName},
        {ui.editPassword, ui.lblPassword},
        {ui.editAuthenticationServer, ui.lblAuthenticationServer},
        {ui.editFirstname, ui.lblFirstname},
        {ui.editLastname, ui.lblLastName},
        {ui.editAlias, ui.lblAlias},
        {ui.editCompany, ui.lblCompany},
        {ui.editTitle, ui.lblTitle},
        {ui.editPhone, ui.lblPhone},
        {ui.editLocation, ui.lblLocation},
        {ui.cmbMic, ui.lblInput},
        {ui.cmbSpeaker, ui.lblOutput},
        {ui.cmbSpeakerSP, ui.lblOutputSP},
        {ui.cmbRinger, ui.lblRingOnInComingCall},
        {ui.sliderInlatency, ui.lblInlatency},
        {ui.sliderOutlatency, ui.lblOutlatency},
        {ui.cmbProxyType, ui.lblConnectionType},
        {ui.editProxyHttpAddress, ui.lblProxyHttpAddress},
        {ui.cmbNetSpeed, ui.lblNetSpeed},
        {ui.cmbDataServer, ui.lblDataServer},
    };
    for (const auto& r : rows) {
        ASSERT_FALSE(r.label->text().trimmed().isEmpty()) << qPrintable(r.label->objectName());
        EXPECT_EQ(SpokenName(r.field).toStdString(), r.label->text().toStdString()) << qPrintable(r.field->objectName());
    }
    // The fields beside a picture or after another field, with no label of their own.
    const std::pair<QWidget*, const char*> unlabelled[] = {
        {ui.btnSpeakerPhone, "Speaker Phone"},
        {ui.editProxyHttpPort, "HTTP Proxy Port"},
        {ui.editProxyHttpsPort, "HTTPS Proxy Port"},
    };
    for (const auto& [field, name] : unlabelled)
        EXPECT_EQ(SpokenName(field).toStdString(), name) << qPrintable(field->objectName());
    EXPECT_TRUE(EveryControlNamed(setup.get()));
}

// On the X server, keys from the keyboard: the dialog opened with no control focused, and Tab
// went from the page's last field to a check box at its top.
TEST(X11SetupAccess, OpensOnTheFirstFieldAndTabFollowsThePageThenTheButtons)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    for (QWidget* page : {ui.tabGeneral, ui.tabAccount}) {
        SCOPED_TRACE(qPrintable(page->objectName()));
        ui.setupTabWidget->setCurrentWidget(page);
        setup->ShowDialog(nullptr);
        ASSERT_TRUE(telarix::test::WaitForInputFocus(setup.get()));
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr) << "no control has the keys";
        EXPECT_EQ(first, page == ui.tabAccount ? static_cast<QWidget*>(ui.editUserName) : ui.cmbUpdateLevel)
            << qPrintable(first->objectName());

        const QList<QPointer<QWidget>> walk = TabWalk(setup.get(), 60);
        ASSERT_FALSE(walk.isEmpty());
        ASSERT_EQ(walk.last(), first) << "Tab did not come round to the first field";
        // Round from the tab bar: the page in reading order, the dialog's buttons, the tab bar.
        auto* tabs = ui.setupTabWidget->findChild<QTabBar*>();
        const qsizetype at = walk.indexOf(tabs);
        ASSERT_GE(at, 0) << "Tab never reached the page tabs";
        QList<QPointer<QWidget>> round = walk.mid(at) + walk.mid(0, at);
        QList<QWidget*> onPage;
        int buttons = 0;
        for (qsizetype i = 1; i < round.size(); ++i) {
            QWidget* w = round[i];
            ASSERT_TRUE(w && w->isVisible()) << i;
            if (page->isAncestorOf(w)) {
                EXPECT_EQ(buttons, 0) << qPrintable(w->objectName()) << " came after the dialog's buttons";
                if (!onPage.isEmpty())
                    EXPECT_TRUE(ComesAfter(onPage.last(), w, setup.get()))
                        << qPrintable(onPage.last()->objectName()) << " then " << qPrintable(w->objectName());
                onPage << w;
            } else {
                EXPECT_TRUE(ui.buttonBox->isAncestorOf(w)) << qPrintable(w->objectName()) << " is no control of the page";
                ++buttons;
            }
        }
        EXPECT_EQ(buttons, 3) << "OK, Apply and Cancel";
        // Every control of the page that Tab can reach, it reaches (of a group of radio buttons,
        // Tab stops at the chosen one).
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const auto* radio = qobject_cast<QRadioButton*>(w);
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
                && !(radio && !radio->isChecked()))
                EXPECT_TRUE(onPage.contains(w)) << qPrintable(w->objectName()) << " is never reached";
        }
        setup->reject();
    }
}
