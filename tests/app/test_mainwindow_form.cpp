// The main window's form built on a bare window: sizes, actions, menus, tool bar, the column of
// docks, and the by-name connection of the dial pad and call buttons.

#include "app/kn4.h"
#include "app/ui_kn4.h"
#include "foundation/zbdockwidget.h"
#include "foundation/zblineedit.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "sessions/recordingdocks.h"
#include "foundation/zbtextbrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A window with the slots the form connects by name; it counts what reaches it.
class SlotWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Filled in delivery order and never cleared by the slots, so a test can compare both which
    // signals arrived and how often. A test that looks at one button at a time clears it first.
    QStringList calls;

public Q_SLOTS:
    // The name carries the connection: Qt's by-name lookup splits it into the object "btn1" and
    // its signal "pressed". Renaming the slot or the button drops the connection without a compile
    // error, and the key then records nothing.
    void on_btn1_pressed() { calls << "1"; }
    void on_btn2_pressed() { calls << "2"; }
    void on_btn3_pressed() { calls << "3"; }
    void on_btn4_pressed() { calls << "4"; }
    void on_btn5_pressed() { calls << "5"; }
    void on_btn6_pressed() { calls << "6"; }
    void on_btn7_pressed() { calls << "7"; }
    void on_btn8_pressed() { calls << "8"; }
    void on_btn9_pressed() { calls << "9"; }
    void on_btn0_pressed() { calls << "0"; }
    void on_btnStar_pressed() { calls << "*"; }
    void on_btnPound_pressed() { calls << "#"; }
    void on_btnMute_pressed() { calls << "mute"; }
    void on_btnAccept_pressed() { calls << "accept"; }
    // From here the signal is clicked, which needs a press and a release on the button, where the
    // keys above already answer to the press.
    void on_btnDial_clicked() { calls << "dial"; }
    void on_btnDisconnect_clicked() { calls << "hangup"; }
    // Here the sender is the number field rather than a button; the same naming rule ties it to
    // the line edit's returnPressed.
    void on_editNumber_returnPressed() { calls << "return"; }
};

// Gives each test a freshly built form, so a state changed by one test can't leak into the next.
struct FormFixture
{
    FormFixture()
    {
        // The form's pictures are registered by the main window's library.
        kn4 registerResources(nullptr);
        // Has to come after the kn4 above, since the icons are looked up by resource path while
        // the form is built.
        form.setupUi(&window);
    }
    // Declared before the form, so it is destroyed after it; the form's pointers refer to objects
    // that live under this window.
    SlotWindow window;
    Ui::kn4Class form;
};

// Flattens one level of a menu, menu bar or tool bar into names, in display order, so that a whole
// layout can be compared as one list. Submenus are named but not entered: the language menu inside
// the File menu gives the single entry "menuSelect_Language".
QStringList entries(const QWidget* menuOrBar)
{
    QStringList names;
    for (QAction* action : menuOrBar->actions()) {
        // Separators and submenus are tested before the plain case because both are QActions too.
        // For a submenu the name is taken from the QMenu, not from the action that opens it.
        if (action->isSeparator())
            names << "|";
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

} // namespace

TEST(MainWindowForm, WindowIsAFixedWidthColumnWithItsProperties)
{
    FormFixture f;
    // SlotWindow arrives without an object name, so this one comes from the form; the end of this
    // test covers a window that brings its own.
    EXPECT_EQ(f.window.objectName(), "kn4Class");
    EXPECT_EQ(f.window.size(), QSize(214, 500));
    // Minimum and maximum share the width 214, which is what fixes the column's width; only the
    // height can change, between 470 and 2000.
    EXPECT_EQ(f.window.minimumSize(), QSize(214, 470));
    EXPECT_EQ(f.window.maximumSize(), QSize(214, 2000));
    EXPECT_EQ(f.window.windowTitle(), "KN4");
    EXPECT_EQ(f.window.iconSize(), QSize(24, 24));
    EXPECT_EQ(f.window.contextMenuPolicy(), Qt::PreventContextMenu);
    // Compared as a whole, so an additional option such as nested docks would fail here as well as
    // a missing one.
    EXPECT_EQ(f.window.dockOptions(), QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    EXPECT_FALSE(f.window.windowIcon().isNull());
    EXPECT_EQ(f.window.centralWidget(), f.form.centralWidget);

    // A window that is named already keeps its name.
    QMainWindow named;
    // Must be set before setupUi, which is the call that would otherwise give the name.
    named.setObjectName("mine");
    Ui::kn4Class other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), "mine");
}

TEST(MainWindowForm, ActionsCarryTheirTextsIconsAndCheckability)
{
    FormFixture f;
    // Rows stand in the order in which the form creates the actions, and the loop pairs them by
    // index. A new action needs its row at the matching place and a higher count in both the
    // assertion and the loop.
    const struct
    {
        const char* name;
        // Read as UTF-8 below, which matters for the Polish and Portuguese names. An ampersand
        // marks the shortcut letter and is part of the compared text.
        const char* text;
        const char* icon; // null: no icon
        bool checkable;
    } rows[] = {
        {"actionPreferences", "&Preferences", "gears.png", false},
        {"actionExit", "E&xit", "error.png", false},
        {"actionShowLogWindow", "Show &Logs", "window_gear.png", false},
        {"actionPhone", "&Call", "mobilephone1.png", false},
        {"actionPList", "Show Participant List", "users3.png", false},
        {"actionHandList", "Show Hand Raise List", "hand_stop.png", false},
        {"actionTextChat", "&Text Chat", "message.png", false},
        {"actionStartPresentation", "&Share", "scroll_add.png", false},
        {"actionCheckForUpdate", "Check for &New Version", "zorbeth-new-logo.png", false},
        {"actionRemoteControl", "Remote &Control", "remotecontrol.png", false},
        {"actionVoicemail", "Voicemail", "mailbox_empty.png", false},
        {"actionLock", "Click to Lock Session", "lock_open.png", false},
        {"actionViewPresentation", "Show Remote View", "console_network.png", false},
        {"actionHandRaise", "Click to Raise Your Hand", "hand_offer.png", false},
        {"actionDisconnectAll", "End Session", "stop.png", false},
        {"actionPausePresentation", "Pause Sharing", "scroll_pause.png", false},
        {"actionDockLeft", "Dock Left", nullptr, true},
        {"actionDockRight", "Dock Right", nullptr, true},
        {"actionDockFloat", "Floating Window", nullptr, true},
        {"actionDockFloatOnTop", "Floating Window On Top", nullptr, true},
        {"actionTestQueue", "Test Q", "user1_telephone.png", false},
        {"actionNoQueue", "No Queue Memberships", "user1_telephone_not.png", false},
        {"actionValidateAccount", "V&alidate Account", "document_certificate.png", false},
        {"actionInvite", "Invite", "businessman_add.png", false},
        {"actionAnnotate", "Annotate", "monitor_brush2.png", false},
        {"actionSystemInfo", "System &Information", "server_information.png", false},
        {"actionSupport", "&Support", "help.png", false},
        {"actionSpeakerPhone", "Speaker Phone", "headset.png", true},
        {"actionLoadPresenterModule", "Load Presenter &Module", "scroll.png", false},
        {"actionEnableSip", "&SIP (Experimental)", nullptr, true},
        {"actionEnableVoip", "Enable &VoIP", "user_headset.png", true},
        {"actionAudioWizard", "Audio Tuning Wizard", "headset.png", false},
        {"actionCallInfo", "Call Info", "info.png", false},
        {"actionWhatsNew", "What's New...", "lightbulb_on.png", false},
        {"actionUploadLogs", "Upload Logs to Support Team", "window_gear_support.png", false},
        {"actionUploadScreenShot", "Upload Screen Shot to Support Team", "monitor_support.png", false},
        {"actionShowSending", "What Am I Sending", "scroll_view.png", false},
        {"actionFiles", "Files", "disk_blue.png", false},
        {"actionScale", "Viewer S&caling", "fit_to_size.png", false},
        {"actionShortcut", "Create Shortcut", "blank.png", false},
        {"actionRunAsAdmin", "Run as Administrator", "magician.png", false},
        {"actionLangPolish", "j\u0119zyk polski", "flag_poland.png", true},
        {"actionLangEnglish", "English", "flag_usa.png", true},
        {"actionLangNew", "New Translation", "blank.png", true},
        {"actionLangPortuguese", "Portugu\u00eas", "flag_portugal.png", true},
        {"actionManage_Account_Profiles", "Manage Account Profiles", nullptr, false},
    };
    QList<QAction*> created;
    // children() lists the actions in the order they were added, which is what makes the creation
    // order testable. Only direct children whose names begin with "action" are kept.
    for (QObject* child : f.window.children())
        if (auto* action = qobject_cast<QAction*>(child); action && action->objectName().startsWith("action"))
            created << action;
    // Fatal on purpose: the loop indexes both lists up to 45, and a shorter list would be read
    // past its end.
    ASSERT_EQ(created.size(), 46);
    for (int i = 0; i < 46; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(created[i]->objectName(), row.name) << "creation order";
        EXPECT_EQ(created[i]->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(created[i]->isCheckable(), row.checkable);
        // Holds for the checkable rows too: the form itself picks no dock position and no
        // language.
        EXPECT_FALSE(created[i]->isChecked());
        // Checks both directions: a row with a null icon, such as actionDockLeft, must have no
        // icon at all, and every other row must have one.
        EXPECT_EQ(created[i]->icon().isNull(), row.icon == nullptr);
        if (row.icon) {
            const QString file = QStringLiteral(":/Images/Resources/") + row.icon;
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
            // A QIcon made from a file name is not null even when the file can't be read, so only
            // a rendered pixmap shows that the picture loads.
            EXPECT_FALSE(created[i]->icon().pixmap(24, 24).isNull());
        }
    }
}

TEST(MainWindowForm, MenusAndToolBarHoldTheirEntriesInOrder)
{
    FormFixture f;
    EXPECT_EQ(entries(f.form.menuBar), QStringList({"menuOptions", "menuSetup", "menuQueues", "menuHelp"}));
    // Exact list comparison: a missing, added or moved entry fails, and so does a misplaced
    // separator.
    EXPECT_EQ(entries(f.form.menuOptions),
              QStringList({"actionDockLeft", "actionDockRight", "actionDockFloat", "actionDockFloatOnTop", "|",
                           "menuSelect_Language", "|", "menuProfileManage", "|", "actionExit"}));
    // The menu order is independent of the creation order: Portuguese comes first here but is
    // created after the other three languages.
    EXPECT_EQ(entries(f.form.menuSelect_Language),
              QStringList({"actionLangPortuguese", "actionLangPolish", "actionLangEnglish", "|", "actionLangNew"}));
    EXPECT_EQ(entries(f.form.menuSetup),
              QStringList({"actionLoadPresenterModule", "actionScale", "actionEnableSip", "actionEnableVoip",
                           "actionAudioWizard", "actionValidateAccount", "actionShowLogWindow", "actionPreferences"}));
    EXPECT_EQ(entries(f.form.menuQueues), QStringList({"actionNoQueue"}));
    EXPECT_EQ(entries(f.form.menuHelp),
              QStringList({"actionWhatsNew", "actionRunAsAdmin", "actionShowSending", "actionCheckForUpdate",
                           "actionUploadLogs", "actionUploadScreenShot", "actionSystemInfo", "actionSupport"}));
    EXPECT_EQ(entries(f.form.toolBar),
              QStringList({"actionPhone", "actionSpeakerPhone", "actionPList", "actionHandList", "actionTextChat",
                           "actionShowSending", "actionFiles", "actionPreferences", "actionCallInfo",
                           "actionSupport"}));
    const QStringList titles = {f.form.menuOptions->title(), f.form.menuSelect_Language->title(),
                                f.form.menuProfileManage->title(), f.form.menuSetup->title(),
                                f.form.menuQueues->title(), f.form.menuHelp->title()};
    EXPECT_EQ(titles, QStringList({"&File", "Select &Language", "Select Account &Profile", "&Tools", "&Queues",
                                   "Help"}));
    // The profile submenu starts empty and disabled, yet it still counts as an entry of
    // menuOptions above, because entries() names a submenu whatever it holds.
    EXPECT_FALSE(f.form.menuProfileManage->isEnabled());
    EXPECT_TRUE(f.form.menuProfileManage->actions().isEmpty());
    EXPECT_EQ(f.window.toolBarArea(f.form.toolBar), Qt::LeftToolBarArea);
    // Follows from the left tool bar area, where QMainWindow lays a tool bar out vertically.
    EXPECT_EQ(f.form.toolBar->orientation(), Qt::Vertical);
    EXPECT_FALSE(f.form.toolBar->isMovable());
    EXPECT_EQ(f.form.toolBar->windowTitle(), "Toolbar Menu");

    // Shared actions: one enabled state shows in both places.
    f.form.actionSupport->setEnabled(false);
    // widgetForAction returns the button the tool bar made for this action. Disabling the action
    // must grey out that button without anyone touching it.
    EXPECT_FALSE(f.form.toolBar->widgetForAction(f.form.actionSupport)->isEnabled());
    // Compares pointers, so it proves that the menu holds the very same action and not a second
    // one with an equal name.
    EXPECT_TRUE(f.form.menuHelp->actions().contains(f.form.actionSupport));
}

TEST(MainWindowForm, ColumnStacksSevenDocksWithTheirContents)
{
    FormFixture f;
    // Listed from top to bottom; the titles below use the same order, and the loop matches both
    // against the layout by index.
    const QList<QDockWidget*> docks = {f.form.dockPhone, f.form.dockRecordings, f.form.dockVideos,
                                        f.form.dockSessions, f.form.dockParticipants, f.form.dockHandRaise,
                                        f.form.dockChat};
    const char* titles[] = {"KnPhone", "My Recordings", "How-to Videos", "My Sessions", "Participant List",
                            "Hand Raise", "Chat"};
    // Stops the test on a wrong count, because itemAt returns null past the last item and the loop
    // dereferences its result.
    ASSERT_EQ(f.form.vboxLayout->count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(f.form.vboxLayout->itemAt(i)->widget(), docks[i]);
        EXPECT_EQ(docks[i]->windowTitle(), titles[i]);
        EXPECT_EQ(docks[i]->allowedAreas(), Qt::TopDockWidgetArea);
        EXPECT_FALSE(docks[i]->isFloating());
        EXPECT_EQ(docks[i]->minimumWidth(), 170);
    }
    // The width repeats the 170 checked for each dock; the heights are particular to these two
    // docks.
    EXPECT_EQ(f.form.dockPhone->minimumSize(), QSize(170, 168));
    EXPECT_EQ(f.form.dockChat->minimumSize(), QSize(170, 129));
    EXPECT_FALSE(f.form.btnAccept->isEnabled());
    EXPECT_TRUE(f.form.chkAutoAccept->isChecked());
    EXPECT_EQ(f.form.cmbChatTo->count(), 0);
    // Tab leaves the chat input for the next field instead of typing a tab character into the
    // message.
    EXPECT_TRUE(f.form.editChatInput->tabChangesFocus());
    EXPECT_TRUE(f.form.browserChat->isReadOnly());
    // A label's buddy is the field that receives the focus when the label's shortcut is used.
    EXPECT_EQ(f.form.lbl->buddy(), f.form.editNumber);
    EXPECT_EQ(f.form.lblChat->buddy(), f.form.editChatInput);

    // Dial-pad keys sit as on a telephone, with the letters in their tool tips.
    const struct
    {
        QPushButton* key;
        // Top-left corner within the key's parent. Columns start at 10, 30 and 50, rows at 60, 80,
        // 100 and 120.
        QPoint at;
        const char* text;
        const char* tip;
    } keys[] = {
        {f.form.btn1, {10, 60}, "1", "1"},       {f.form.btn2, {30, 60}, "2", "2 abc"},
        {f.form.btn3, {50, 60}, "3", "3 def"},   {f.form.btn4, {10, 80}, "4", "4 ghi"},
        {f.form.btn5, {30, 80}, "5", "5 jkl"},   {f.form.btn6, {50, 80}, "6", "6 mno"},
        {f.form.btn7, {10, 100}, "7", "7 pqrs"}, {f.form.btn8, {30, 100}, "8", "8 tuv"},
        {f.form.btn9, {50, 100}, "9", "9 wxyz"}, {f.form.btnStar, {10, 120}, "*", "*"},
        {f.form.btn0, {30, 120}, "0", "0"},      {f.form.btnPound, {50, 120}, "#", "#"},
    };
    for (const auto& k : keys) {
        // Keys are 21 pixels wide on a step of 20, so neighbours share one pixel line: "1" covers
        // x 10 to 30 and "2" begins at 30.
        EXPECT_EQ(k.key->geometry(), QRect(k.at, QSize(21, 21))) << k.text;
        EXPECT_EQ(k.key->text(), k.text);
        EXPECT_EQ(k.key->toolTip(), k.tip);
    }
}

TEST(MainWindowForm, KeysReachTheWindowOnceAtThePressAndButtonsOnTheClick)
{
    FormFixture f;
    // The mouse and key events below go to real widgets, which should be visible, and the number
    // field can only take the focus in a shown window.
    f.window.show();
    const struct
    {
        // btnAccept has no row: the form leaves it disabled, and a disabled button emits nothing
        // when pressed.
        QPushButton* button;
        const char* expected;
    } presses[] = {
        {f.form.btn1, "1"}, {f.form.btn2, "2"}, {f.form.btn3, "3"}, {f.form.btn4, "4"},
        {f.form.btn5, "5"}, {f.form.btn6, "6"}, {f.form.btn7, "7"}, {f.form.btn8, "8"},
        {f.form.btn9, "9"}, {f.form.btn0, "0"}, {f.form.btnStar, "*"}, {f.form.btnPound, "#"},
        {f.form.btnMute, "mute"},
    };
    for (const auto& p : presses) {
        // Without this the list would carry over the earlier keys, and the comparison with a
        // single entry would fail from the second row on.
        f.window.calls.clear();
        QTest::mousePress(p.button, Qt::LeftButton);
        EXPECT_EQ(f.window.calls, QStringList({p.expected})) << "at the press";
        QTest::mouseRelease(p.button, Qt::LeftButton);
        // A second connection of the same signal would already give two entries at the press; this
        // check also catches a slot that is wired to the release or the click.
        EXPECT_EQ(f.window.calls, QStringList({p.expected})) << "only once";
    }
    f.window.calls.clear();
    QTest::mousePress(f.form.btnDial, Qt::LeftButton);
    // Still empty while the button is held down, which shows that dialling waits for the click.
    EXPECT_TRUE(f.window.calls.isEmpty());
    QTest::mouseRelease(f.form.btnDial, Qt::LeftButton);
    QTest::mouseClick(f.form.btnDisconnect, Qt::LeftButton);
    f.form.editNumber->setFocus();
    QTest::keyClick(f.form.editNumber, Qt::Key_Return);
    // The list was not cleared since the press on btnDial, so this one comparison covers the order
    // of the three actions and that each arrived once.
    EXPECT_EQ(f.window.calls, QStringList({"dial", "hangup", "return"}));
}

TEST(MainWindowForm, RetranslatingKeepsTheChatAndEveryState)
{
    FormFixture f;
    // Text added at run time, unknown to the form; a retranslation that set the browser's content
    // again would wipe it.
    f.form.browserChat->append("hello there");
    // This state and the next are the opposite of what the form starts with, so a retranslation
    // that restored the defaults would be noticed.
    f.form.actionLangPolish->setChecked(true);
    f.form.actionSupport->setEnabled(false);
    // Called directly, in place of a real language change. The test installs no translator, so the
    // texts come back as their English sources.
    f.form.retranslateUi(&f.window);
    // A language change mid-session leaves the conversation on screen.
    EXPECT_TRUE(f.form.browserChat->toPlainText().contains("hello there"));
    EXPECT_TRUE(f.form.actionLangPolish->isChecked());
    EXPECT_FALSE(f.form.actionSupport->isEnabled());
    // Shows that the texts survive being set again, shortcut mark included.
    EXPECT_EQ(f.form.actionExit->text(), "E&xit");
}

#include "test_mainwindow_form.moc"
