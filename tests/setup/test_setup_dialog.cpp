// Showing, cancelling and closing the dialog: Cancel after edits on every tab stores nothing and
// shows the committed values again; the dialog is listed once among the open dialogs.

#include "setup_testsupport.h"

#include "foundation/dialogs.h"
#include "platform/displayserver.h"

#include <QLabel>

using namespace setuptest;

namespace {

// What the widgets of every tab show, keyed by object name.
QMap<QString, QVariant> Snapshot(Ui::SetupClass& ui)
{
    // Keyed by object name, so two widgets sharing a name would leave one entry, the later one.
    QMap<QString, QVariant> out;
    // The search starts at the tab widget, which leaves out the dialog's own button box.
    QWidget* root = ui.setupTabWidget;
    for (QComboBox* box : root->findChildren<QComboBox*>())
        out.insert(box->objectName(), box->currentIndex());
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // Qt gives the line edits inside its compound widgets, such as spin boxes, names starting
        // with "qt_"; they are not fields of the form.
        if (!edit->objectName().startsWith(QLatin1String("qt_")))
            out.insert(edit->objectName(), edit->text());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons pass this test; plain push buttons hold no state worth
        // comparing.
        if (button->isCheckable())
            out.insert(button->objectName(), button->isChecked());
    }
    for (QSlider* slider : root->findChildren<QSlider*>())
        out.insert(slider->objectName(), slider->value());
    return out;
}

// Edits one or more fields of each tab through the keyboard and mouse, as a user would. The
// sign-in and proxy fields only with `gated`: Ok and Apply store those only after a validation
// or a network test.
void EditEveryTab(Ui::SetupClass& ui, bool gated = true)
{
    ui.setupTabWidget->setCurrentWidget(ui.tabGeneral);
    // The combo rows picked here are compared later as stored numbers: row 3 of the log level must
    // come back as 3.
    ui.cmbLogLevel->setCurrentIndex(3);
    QTest::mouseClick(ui.chkScaling, Qt::LeftButton);
    QTest::keyClicks(ui.editQuickAccess, QStringLiteral("http://quick.example"));

    ui.setupTabWidget->setCurrentWidget(ui.tabAccount);
    if (gated) {
        QTest::keyClicks(ui.editUserName, QStringLiteral("ada@example.org"));
        QTest::keyClicks(ui.editPassword, QStringLiteral("secret"));
    }
    QTest::keyClicks(ui.editFirstname, QStringLiteral("Ada"));
    QTest::mouseClick(ui.chkInComingCalls, Qt::LeftButton);

    ui.setupTabWidget->setCurrentWidget(ui.tabAudio);
    QTest::mouseClick(ui.chkAudioAgc, Qt::LeftButton);
    QTest::mouseClick(ui.chkRingSpeaker, Qt::LeftButton);
    ui.sliderOutlatency->setValue(900);

    ui.setupTabWidget->setCurrentWidget(ui.tabNetwork);
    ui.cmbNetSpeed->setCurrentIndex(3);
    if (gated) {
        ui.cmbProxyType->setCurrentIndex(2);
        QTest::keyClicks(ui.editProxyHttpAddress, QStringLiteral("proxy.example"));
    }
    // Only the radio button is clicked and no port is typed; the Ok test expects 4444 to be stored
    // for it.
    QTest::mouseClick(ui.radioUdpPortSpecific, Qt::LeftButton);
    QTest::mouseClick(ui.chkDataServerForce, Qt::LeftButton);
}

} // namespace

TEST(SetupDialog, CancelAfterEditsOnEveryTabStoresNothing)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    setup->ShowDialog(nullptr);
    // Taken after the dialog is shown, so whatever creating and showing it writes belongs to the
    // baseline and only the edits and Cancel are measured.
    const QByteArray stored = env.FileBytes();
    // An empty file would make the later byte comparison prove nothing.
    ASSERT_FALSE(stored.isEmpty());
    const QMap<QString, QVariant> committed = Snapshot(ui);

    EditEveryTab(ui);
    // Guards the test itself: if the simulated input had not reached the widgets, the comparison
    // after Cancel would pass without showing anything.
    ASSERT_NE(Snapshot(ui), committed);
    EXPECT_TRUE(Pref::IsGroupModified(Pref::GroupAccount));
    // Forgets the ports reported so far, so that the one checked at the end can only come from
    // Cancel.
    env.phone.ports.clear();
    QTest::mouseClick(ui.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    EXPECT_FALSE(setup->isVisible());
    EXPECT_FALSE(setup->IsListedAsOpen());
    EXPECT_EQ(env.FileBytes(), stored);
    EXPECT_EQ(Snapshot(ui), committed);
    // Restoring the widgets must also clear the group's modified mark, which the edits had set.
    EXPECT_FALSE(Pref::IsGroupModified(Pref::GroupAccount));
    // The phone is back on the committed (random) port.
    ASSERT_FALSE(env.phone.ports.empty());
    // Only the last port counts; the ASSERT before it matters because back() on an empty container
    // is undefined.
    EXPECT_EQ(env.phone.ports.back(), 0);
}

TEST(SetupDialog, ClosingTheWindowIsCancel)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    setup->ShowDialog(nullptr);
    const QByteArray stored = env.FileBytes();
    const QMap<QString, QVariant> committed = Snapshot(ui);
    EditEveryTab(ui);
    // close() answers true only when the close event was accepted, so the dialog must cancel and
    // still let the window go.
    EXPECT_TRUE(setup->close());
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(env.FileBytes(), stored);
    EXPECT_EQ(Snapshot(ui), committed);
}

TEST(SetupDialog, OkStoresTheEditsAndTheNextDialogShowsThem)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    StoreStartValues();
    Ui::SetupClass& ui = setup->Form();
    setup->ShowDialog(nullptr);
    // With the gated fields edited, Ok would ask to validate or test first, and the dialog could
    // stay open with nothing stored.
    EditEveryTab(ui, false);
    const QMap<QString, QVariant> edited = Snapshot(ui);
    QTest::mouseClick(ui.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_miscLogLevel"), 0, false), 3);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 0, false), 4444);
    // The name is kept scrambled, so it is read with the matching reader; the log level and the
    // port above are plain numbers.
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctFirstname"), QString()), QStringLiteral("Ada"));
    // The old dialog goes first, then the preferences, so the new dialog can take its values only
    // from the store.
    setup.reset();
    Pref::Clear();
    setup = MakeSetup();
    QMap<QString, QVariant> again = Snapshot(setup->Form());
    // The proxy type row is the proxy list's business at start; the audio slider is stored.
    EXPECT_EQ(again.value(QStringLiteral("cmbLogLevel")), edited.value(QStringLiteral("cmbLogLevel")));
    EXPECT_EQ(again.value(QStringLiteral("editFirstname")), edited.value(QStringLiteral("editFirstname")));
    EXPECT_EQ(again.value(QStringLiteral("radioUdpPortSpecific")), QVariant(true));
    EXPECT_EQ(again.value(QStringLiteral("sliderOutlatency")), QVariant(900));
}

TEST(SetupDialog, ShownTwiceIsListedOnceAndParentsMessageBoxes)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    // Counts are compared with this starting value, not with zero, so dialogs already listed do
    // not matter.
    const int before = OpenDialogCount();
    setup->ShowDialog(nullptr);
    // The second call on a visible dialog must not add an entry: the count stays at one above the
    // start.
    setup->ShowDialog(nullptr);
    EXPECT_EQ(OpenDialogCount(), before + 1);
    EXPECT_EQ(TopDialogParent(), setup.get());
    EXPECT_TRUE(setup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    setup->reject();
    EXPECT_EQ(OpenDialogCount(), before);
    // Called while the dialog is hidden: it has to show the dialog again as well as turn to the
    // account page.
    setup->SlotPromptForAccountInfo();
    EXPECT_EQ(setup->Form().setupTabWidget->currentWidget(), setup->Form().tabAccount);
    EXPECT_TRUE(setup->isVisible());
    // The dialog is destroyed while still visible, without reject(), so its destruction alone must
    // take it off the list.
    setup.reset();
    EXPECT_EQ(OpenDialogCount(), before);
}

TEST(SetupDialog, ButtonTextsAreTheApplicationsOwn)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    QDialogButtonBox* box = setup->Form().buttonBox;
    // Compared with the application's own text function instead of literals, so the test holds
    // whatever wording that function returns.
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), StandardButtonText(QMessageBox::Ok));
    EXPECT_EQ(box->button(QDialogButtonBox::Apply)->text(), StandardButtonText(QMessageBox::Apply));
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), StandardButtonText(QMessageBox::Cancel));
}

TEST(SetupDialog, IsAProgressReceiver)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    // qt_metacast returns a void pointer, and casting that back does no adjustment. The result is
    // right only if it already points at the IProgressUpdate part, whose address may differ from
    // that of the dialog object.
    EXPECT_EQ(static_cast<IProgressUpdate*>(setup->qt_metacast("IProgressUpdate")),
              static_cast<IProgressUpdate*>(setup.get()));
    // The same question asked through qobject_cast, which finds an interface by its declared
    // identifier and starts here from a plain QObject pointer.
    EXPECT_EQ(qobject_cast<IProgressUpdate*>(static_cast<QObject*>(setup.get())),
              static_cast<IProgressUpdate*>(setup.get()));
}

// What the desktop lacks is said once, in one line of the General page, and only what it lacks;
// the line follows what the parts found by the time the dialog shows again.
TEST(SetupDialog, TheGeneralPageSaysWhatThisDesktopDoesNotOffer)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    struct Case {
        unsigned missing;
        bool hotKeysNamed;
        bool idleNamed;
    };
    // The rows run in order on one dialog. The last repeats the first, so the line must disappear
    // again after having been shown; it also leaves both features marked as present once the loop
    // completes.
    const Case cases[] = {
        {0, false, false},
        {platform::DesktopGlobalHotKeys, true, false},
        {platform::DesktopIdleTime, false, true},
        {platform::DesktopGlobalHotKeys | platform::DesktopIdleTime, true, true},
        {0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Both features are set in every round, to true or false, so no mark is carried over from
        // the row before.
        for (const auto feature : {platform::DesktopGlobalHotKeys, platform::DesktopIdleTime})
            platform::SetDesktopFeatureMissing(feature, c.missing & feature);
        // The flags are set before this call because the line is brought up to date when the
        // dialog shows.
        setup->ShowDialog(nullptr);
        auto* line = setup->findChild<QLabel*>(QStringLiteral("lblDesktopLimits"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->parentWidget(), setup->Form().tabGeneral);
        // isVisibleTo asks whether the line would show if the General page did, so the answer does
        // not depend on which tab is in front.
        EXPECT_EQ(line->isVisibleTo(setup->Form().tabGeneral), c.hotKeysNamed || c.idleNamed);
        EXPECT_EQ(line->text().contains(QStringLiteral("hot keys")), c.hotKeysNamed) << line->text().toStdString();
        EXPECT_EQ(line->text().contains(QStringLiteral("idle detection")), c.idleNamed) << line->text().toStdString();
        // Said once: no other widget of the dialog says it.
        int saying = 0;
        // Hidden labels are counted too: with nothing missing, the sentence must not even remain
        // as the text of a hidden line.
        for (QLabel* label : setup->findChildren<QLabel*>())
            saying += label->text().startsWith(QStringLiteral("Not available on this desktop")) ? 1 : 0;
        EXPECT_EQ(saying, c.hotKeysNamed || c.idleNamed ? 1 : 0);
        // Hides the dialog so that the next round is a real new showing.
        setup->reject();
    }
}
