// The main window and the tray on a real X server with a light window manager (openbox) and,
// for the tray, a tray host (trayer). Both helpers are started for the suite and stopped after
// it, so that other X11 suites find the bare server they expect.

#include "program_support.h"
#include "test_mainwindow_support.h"
#include "support/accesssupport.h"

#include "app/dialoginfo.h"
#include "app/zbsystemtray.h"
#include "foundation/dialogs.h"
#include "foundation/hotkeymgr.h"
#include "foundation/log.h"
#include "foundation/logcapture.h"
#include "foundation/zbbuttons.h"
#include "foundation/zbdockwidget.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "platform/x11hotkeys.h"
#include "platform/x11strut.h"
#include "voip/phonedockwidget.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QFontMetrics>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using programtest::DisplayHelper;

} // namespace

class X11MainWindow : public MainWindowFixture
{
public:
    static void SetUpTestSuite() { programtest::StartWindowManager(); }
    static void TearDownTestSuite() { programtest::StopWindowManager(); }

protected:
    // A window of an edition that docks at start-up (not a guest edition), shown and placed.
    kn4& StartDocking()
    {
        Store("file__skin", "rvk");
        MakeSkin();
        window = std::make_unique<kn4>(nullptr);
        QSignalSpy restore(window.get(), &kn4::SignalRestoreWindow);
        window->Initialize(QString(), {"telarix"}, false);
        EXPECT_TRUE(restore.wait(30000));
        // The restore request is queued: the window shows once it has run.
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        return *window;
    }
    // Minimises the window as the user does, through the window manager, once it holds the
    // focus (a window the manager has not taken in yet ignores the request), and waits until the
    // server has taken the focus from it. Handles no event of this process after the request.
    ::testing::AssertionResult MinimiseThroughTheWindowManager(kn4& w)
    {
        const WId id = w.windowHandle()->winId();
        w.activateWindow();
        if (!QTest::qWaitFor([id] { return platform::X11HasInputFocus(id).value_or(false); }, 30000))
            return ::testing::AssertionFailure() << "the window never held the focus";
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(id)})
            != 0)
            return ::testing::AssertionFailure() << "xdotool is needed (scripts/setup.sh)";
        // The server's answer only: waiting through Qt would let the window handle the news.
        QDeadlineTimer deadline(30000);
        while (platform::X11HasInputFocus(id) != std::optional<bool>(false)) {
            if (deadline.hasExpired())
                return ::testing::AssertionFailure() << "the minimised window kept the focus";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionSuccess();
    }
    void Stop()
    {
        window.reset();
        skin.reset();
    }
};

TEST_F(X11MainWindow, StartsAsA214PixelColumnWithMenusToolBarAndDialPad)
{
    kn4& w = StartDocking();
    QTRY_COMPARE_WITH_TIMEOUT(w.width(), 214, 30000);
    EXPECT_EQ(w.height(), 500);
    EXPECT_EQ(w.minimumWidth(), 214);
    EXPECT_EQ(w.maximumWidth(), 214);
    // The title carries the version once the window has its texts.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KN %1").arg(kn4::GetVersion()));
    ASSERT_TRUE(w.menuBar()->isVisible());
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Tools", "&Queues", "Help"}));
    EXPECT_TRUE(w.Form().toolBar->isVisible());
    EXPECT_TRUE(w.Form().statusBar->isVisible());
    // The window manager decorates it: the frame is larger than the client area.
    EXPECT_GT(w.frameGeometry().height(), w.height());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The clock and a signed-in account's number fit the status line of the narrow column.
    const QString line = QStringLiteral("12:00PM  My Number: 15550001");
    EXPECT_LE(QFontMetrics(w.Form().statusBar->font()).horizontalAdvance(line) + 8, w.Form().statusBar->width())
        << w.Form().statusBar->width();
}

TEST_F(X11MainWindow, PositionIsRestoredAfterARestart)
{
    {
        kn4& w = StartDocking();
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint place(a.left() + 230, a.top() + 140);
        w.move(place);
        QTRY_COMPARE_WITH_TIMEOUT(w.pos(), place, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!SettingsObject()->value("mem_geometry").toByteArray().isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(w.saveGeometry(), SettingsObject()->value("mem_geometry").toByteArray(), 30000);
        Stop();
    }
    kn4& again = StartDocking();
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(again.pos(), QPoint(a.left() + 230, a.top() + 140), 30000);
    EXPECT_EQ(again.height(), 500);
}

TEST_F(X11MainWindow, DockedWindowSnapsBackToItsEdge)
{
    kn4& w = StartDocking();
    ASSERT_GE(w.SetDockPosition(eDockLeft), 0);
    EXPECT_TRUE(w.IsDockedToEdge());
    QTRY_VERIFY_WITH_TIMEOUT(w.DockRect().isValid(), 30000);
    const QRect dock = w.DockRect();
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dock.left(), a.left());
    QTRY_COMPARE_WITH_TIMEOUT(w.pos(), dock.topLeft(), 30000);
    EXPECT_EQ(SettingsGetInt("pref_dockPostition", -1, false), 0);

    SettingsObject()->remove("mem_geometry");
    w.move(dock.left() + 300, dock.top() + 100);
    QTRY_COMPARE_WITH_TIMEOUT(w.pos(), dock.topLeft(), 30000);
    w.resize(w.width(), dock.height() - 150);
    QTRY_COMPARE_WITH_TIMEOUT(w.height(), dock.height(), 30000);
    EXPECT_TRUE(SettingsObject()->value("mem_geometry").toByteArray().isEmpty()) << "a docked window stores nothing";

    // Floating again: moves are the user's and are stored.
    ASSERT_GE(w.SetDockPosition(eDockFloat), 0);
    EXPECT_FALSE(w.IsDockedToEdge());
    w.move(a.left() + 400, a.top() + 50);
    QTRY_COMPARE_WITH_TIMEOUT(w.pos(), QPoint(a.left() + 400, a.top() + 50), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!SettingsObject()->value("mem_geometry").toByteArray().isEmpty(), 30000);
}

// F1 puts the number field of the phone dock in front of the user, who types right away; the
// account's information can arrive meanwhile (the start-up check of the service ends then), and
// for an account that may not host it hides the dock of an idle window. Not under the user's
// fingers: every key typed goes to the field, and the dock goes only once they have left it.
TEST_F(X11MainWindow, AccountNewsWhileANumberIsTypedAfterF1LeavesTheFieldItsKeys)
{
    ZbStateEngine engine; // idle, with no call: the phone dock may be shown
    kn4& w = StartDocking();
    QTRY_VERIFY_WITH_TIMEOUT(engine.Event(), 30000);
    QWidget* dock = w.Form().dockPhone;
    QLineEdit* field = w.Form().editNumber;
    const CAccountInfo guest; // not validated, no host rights
    w.SlotOrvAccountInfo(guest);
    ASSERT_FALSE(dock->isVisible());

    ASSERT_TRUE(MinimiseThroughTheWindowManager(w));
    w.SlotHotKey(0);
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), 30000);
    ASSERT_EQ(w.focusWidget(), field);
    QWindow* handle = w.windowHandle();
    ASSERT_TRUE(handle);
    // Keys to the window, not to a widget: Qt hands them to the window's focus widget.
    const auto type = [handle](const char* text) {
        for (; *text; ++text)
            QTest::keyClick(handle, *text);
    };
    type("123");
    w.SlotOrvAccountInfo(guest);
    w.SlotUpdateActionsWidget();
    type("456");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(field->text().toStdString(), "123456");

    // Done with the field: the next news hides the dock as before.
    w.Form().listSessions->setFocus(Qt::OtherFocusReason);
    w.SlotOrvAccountInfo(guest);
    EXPECT_FALSE(dock->isVisible());
    Stop();
}

// A window the window manager minimised a moment before F1 still counts itself active until it
// has handled the news (and Qt keeps a lost focus for a moment in case it comes back): F1 must
// bring it back rather than take it for the window in front and hide it.
TEST_F(X11MainWindow, F1BringsBackAWindowMinimisedJustBefore)
{
    kn4& w = StartDocking();
    // This thread handles no event between the minimising and F1.
    ASSERT_TRUE(MinimiseThroughTheWindowManager(w));
    w.SlotHotKey(0);
    QTRY_VERIFY_WITH_TIMEOUT(platform::X11HasInputFocus(w.windowHandle()->winId()).value_or(false), 30000);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
}

// The first-run hint shows unasked, a moment after a sign-in: it must leave the display's pointer
// and keyboard to the user. A what's-this popup grabbed both until the next click or key, which
// then only closed it: the user's first click anywhere on the desktop, or F1, was lost.
TEST_F(X11MainWindow, TheFirstRunHintLeavesThePointerAndKeyboardFree)
{
    kn4& w = StartDocking();
    w.SlotShowHelp_SessionButton();
    QWidget* hint = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("HelpBubble"))
            hint = top;
    ASSERT_TRUE(hint);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hint, 30000));

    // Another client of the display, as the window manager or any program would be.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto status = [](auto* reply) {
        const int got = reply ? reply->status : -1;
        std::free(reply);
        return got;
    };
    EXPECT_EQ(status(xcb_grab_pointer_reply(other,
                                            xcb_grab_pointer(other, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                            nullptr)),
              XCB_GRAB_STATUS_SUCCESS);
    EXPECT_EQ(status(xcb_grab_keyboard_reply(
                  other, xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                  nullptr)),
              XCB_GRAB_STATUS_SUCCESS);
    xcb_ungrab_pointer(other, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_disconnect(other);

    // Like a tool tip, it goes at the user's next click or key in the program.
    QPointer<QWidget> shown(hint);
    QTest::mouseClick(hint, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), 30000);
    w.SlotShowHelp_SessionButton();
    shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("HelpBubble"))
            shown = top;
    ASSERT_TRUE(shown);
    QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), 30000);
    Stop();
}

namespace {

// The docked one of the three side docks that share a place.
QWidget* SideDockInPlace(kn4& w)
{
    for (const char* name : {"dockSessions", "dockVideos", "dockRecordings"}) {
        auto* dock = w.findChild<QWidget*>(QLatin1String(name));
        if (dock && dock->isVisible())
            return dock;
    }
    return nullptr;
}

// Presses Tab, once at a time, until `target` has the keys (at most `steps` times).
bool TabTo(QWidget* target, int steps)
{
    for (int i = 0; i < steps && QApplication::focusWidget() != target; ++i) {
        QWidget* before = QApplication::focusWidget();
        if (telarix::test::TabOnce(target->window()) == before)
            return false;
    }
    return QApplication::focusWidget() == target;
}

QWidget* VisibleWindowTitled(const QString& title)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == title)
            return top;
    return nullptr;
}

} // namespace

namespace {

// Asks that the window be closed as a window manager does, from a connection of its own: the
// protocol's WM_DELETE_WINDOW message to the window itself, or the desktop's _NET_CLOSE_WINDOW
// request to the root, which the window manager turns into the former.
bool AskToClose(WId window, bool throughTheWindowManager)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return found;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    if (throughTheWindowManager) {
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // a pager or taskbar asks, as wmctrl -c does
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has it
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// Whether the server shows the window (it may be gone altogether).
bool ShownByTheServer(WId window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    xcb_disconnect(c);
    return shown;
}

} // namespace

// A dock floated into a window of its own and closed by the window manager (its frame's close
// button, a taskbar's Close, wmctrl -c) docks back into the column and stays shown, as its own
// close button does: the user is never left without it, and no window of it stays on the screen.
TEST_F(X11MainWindow, AFloatingDockClosedThroughTheWindowManagerDocksBackShown)
{
    kn4& w = StartDocking();
    auto* dock = qobject_cast<ZbDockWidget*>(SideDockInPlace(w));
    ASSERT_TRUE(dock);
    for (const bool throughTheWindowManager : {false, true}) {
        SCOPED_TRACE(throughTheWindowManager ? "_NET_CLOSE_WINDOW to the window manager" : "WM_DELETE_WINDOW");
        dock->setFloating(true);
        dock->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!dock->IsRestorePending(), 30000);
        const WId floating = dock->winId();
        // The window manager has taken the window in once it set its state.
        QTRY_VERIFY_WITH_TIMEOUT(ShownByTheServer(floating), 30000);
        ASSERT_TRUE(AskToClose(floating, throughTheWindowManager));
        QTRY_VERIFY_WITH_TIMEOUT(!dock->isFloating(), 30000);
        EXPECT_TRUE(dock->isVisible());
        EXPECT_EQ(dock->window(), &w);
        QTRY_VERIFY_WITH_TIMEOUT(!ShownByTheServer(floating), 30000);
        // Still docked and shown once everything the close set going has run.
        QTRY_VERIFY_WITH_TIMEOUT(dock->IsRestorePending(), 30000);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dock->isFloating());
        EXPECT_TRUE(dock->isVisible());
    }
    Stop();
}

// The tool bar from the keyboard, keys through the X server: Tab reaches each of its buttons in
// turn, top to bottom, Files and Call Info (in no menu) among them, and Space or Enter on a
// button does what its click does. Qt's tool-bar buttons took no focus; the buttons the window
// adds (the docks' cycle, Annotate, Recordings, voicemail) took it but ignored every key.
TEST_F(X11MainWindow, TabReachesEveryToolBarButtonAndSpaceOrEnterPressesIt)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    kn4& w = StartDocking();
    CAccountInfo account;
    account.validated = true;
    account.fm = true;
    w.SlotOrvAccountInfo(account);
    QToolBar* bar = w.Form().toolBar;
    QWidget* files = bar->widgetForAction(w.Form().actionFiles);
    QWidget* callInfo = bar->widgetForAction(w.Form().actionCallInfo);
    // The tool bar lays the account's buttons out once the event loop is back.
    QTRY_VERIFY_WITH_TIMEOUT(files->isVisible(), 30000);
    QList<QWidget*> buttons;
    for (QAction* action : bar->actions()) {
        QWidget* button = bar->widgetForAction(action);
        if (button && button->isVisible())
            buttons << button;
    }
    ASSERT_TRUE(buttons.contains(files) && buttons.contains(callInfo));
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&w));
    QList<QWidget*> reached;
    for (const QPointer<QWidget>& focused : telarix::test::TabWalk(&w, 120)) {
        if (focused && bar->isAncestorOf(focused) && !reached.contains(focused))
            reached << focused;
    }
    EXPECT_EQ(reached, buttons) << "every button of the tool bar, top to bottom";

    // The docks' cycle: Space, then Enter, each turns to the next dock.
    auto* cycle = w.findChild<ZbToolButton*>(QStringLiteral("sessionsButton"));
    ASSERT_TRUE(cycle && cycle->isVisible());
    ASSERT_TRUE(TabTo(cycle, 120));
    for (const char* key : {"space", "Return"}) {
        QWidget* before = SideDockInPlace(w);
        ASSERT_TRUE(telarix::test::PressKeysIn(&w, QLatin1String(key)));
        QTRY_VERIFY_WITH_TIMEOUT(SideDockInPlace(w) != before, 30000) << key;
    }

    // Files and Call Info open their windows from the keyboard.
    const struct
    {
        QWidget* button;
        QString title;
    } opens[] = {{files, QStringLiteral("File Manager")}, {callInfo, QStringLiteral("Call Information")}};
    for (const auto& o : opens) {
        ASSERT_TRUE(telarix::test::WaitForInputFocus(&w));
        ASSERT_TRUE(TabTo(o.button, 120)) << qPrintable(o.title);
        ASSERT_TRUE(telarix::test::PressKeysIn(&w, QStringLiteral("space")));
        QTRY_VERIFY_WITH_TIMEOUT(VisibleWindowTitled(o.title), 30000) << qPrintable(o.title);
        // Escape closes it again, once it has the keys.
        QWidget* opened = VisibleWindowTitled(o.title);
        ASSERT_NE(opened, nullptr);
        ASSERT_TRUE(telarix::test::PressKeysIn(opened, QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!opened->isVisible(), 30000) << qPrintable(o.title);
    }
    Stop();
}

// Every control of the main window reads as what the eye sees: a picture-only button by its tool
// tip, a field by its label, and no description in markup (the cycle button's tool tip is rich
// text). None of the picture-only buttons, the chat's or the phone dock's sliders had a name.
TEST_F(X11MainWindow, EveryControlHasANameOfItsOwn)
{
    kn4& w = StartDocking();
    const struct
    {
        const char* object;
        const char* name;
    } rows[] = {
        {"sessionsButton", "Cycle through My Sessions, How-to Videos and My Recordings"},
        {"annotateButton", "Annotate"},
        {"recordingsButton", "Recordings"},
        {"btnSendChat", "Click here to send your text chat"},
        {"btnScroll", "Click here to always view most recent chat"},
        {"editChatInput", "Enter Chat Here:"},
        {"sliderSpeaker", "Speaker Volume"},
        {"sliderMic", "Microphone Volume"},
        // The lists, by their docks' titles.
        {"listSessions", "My Sessions"},
        {"listParticipants", "Participant List"},
        {"listRecordings", "My Recordings"},
    };
    for (const auto& r : rows) {
        auto* control = w.findChild<QWidget*>(QLatin1String(r.object));
        ASSERT_NE(control, nullptr) << r.object;
        EXPECT_EQ(telarix::test::SpokenName(control), QLatin1String(r.name)) << r.object;
    }
    EXPECT_TRUE(telarix::test::EveryControlNamed(&w));
    Stop();
}

class X11Tray : public MainWindowFixture
{
public:
    static void SetUpTestSuite() { programtest::StartWindowManager(); }
    static void TearDownTestSuite() { programtest::StopWindowManager(); }
};

TEST_F(X11Tray, IconSitsInATrayHostAndBalloonsReplaceTheBox)
{
    DisplayHelper trayHost;
    ASSERT_TRUE(trayHost.Start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request"}))
        << "trayer is needed (scripts/setup.sh)";
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 60000);

    kn4 w(nullptr);
    ZbSystemTray* tray = w.Tray();
    ASSERT_NE(tray, nullptr);
    // Embedded: the icon has a place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(tray->Icon()->geometry().isValid(), 60000);
    EXPECT_TRUE(tray->Icon()->isVisible());

    ProgramLog::Instance()->Open();
    QSignalSpy lines(ProgramLog::Instance(), &ProgramLog::SignalAddMessage);
    tray->ShowInfoMessage("Call", "Connected");
    ProgramLog::Instance()->Close();
    QStringList seen;
    for (const QList<QVariant>& l : lines)
        seen << l.at(0).toString();
    EXPECT_EQ(seen.filter(QRegularExpression(" Call: Connected$")).size(), 1);
    EXPECT_TRUE(seen.filter("Test Dialog").isEmpty()) << "a tray exists: no box";

    tray->Shutdown();
    EXPECT_FALSE(tray->Icon()->isVisible());
}

TEST_F(X11Tray, WithoutATrayHostMessagesComeAsABox)
{
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 60000);
    kn4 w(nullptr);
    ProgramLog::Instance()->Open();
    QSignalSpy lines(ProgramLog::Instance(), &ProgramLog::SignalAddMessage);
    w.Tray()->ShowCriticalMessage("Presenter", "Installation failed");
    ProgramLog::Instance()->Close();
    QStringList seen;
    for (const QList<QVariant>& l : lines)
        seen << l.at(0).toString();
    EXPECT_EQ(seen.filter(QRegularExpression(" Presenter: Installation failed$")).size(), 1);
    EXPECT_EQ(seen.filter("Gui: Test Dialog: Installation failed").size(), 1);
}

// Joining opens Call Information a moment after the "Connected" box, which is application-modal
// and holds the keyboard: once the box is answered, Call Information holds it, as the server
// sees, not the main window behind it.
TEST_F(X11MainWindow, CallInformationOpenedBehindTheConnectedBoxTakesTheFocusOnceTheBoxIsAnswered)
{
    kn4& w = StartDocking();
    w.activateWindow();
    const WId main = w.windowHandle()->winId();
    ASSERT_TRUE(QTest::qWaitFor([main] { return platform::X11HasInputFocus(main).value_or(false); }, 30000));
    telarix::test::ScopedEnv held("TELARIX_DIALOG_TEST", "hold");
    const QString kind = QStringLiteral("tray-message");
    ASSERT_TRUE(OpenNetworkBox(kind, QMessageBox::Information, QStringLiteral("You are now Connected to your Data Session"),
                               nullptr));
    QMessageBox* box = NetworkBox(kind);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 30000));
    const WId boxWindow = box->windowHandle()->winId();
    ASSERT_TRUE(QTest::qWaitFor([boxWindow] { return platform::X11HasInputFocus(boxWindow).value_or(false); }, 30000));

    w.SlotActionCallInfo();
    DialogInfo* info = w.CallInfoDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(info, 30000));
    box->button(QMessageBox::Ok)->click();
    const WId infoWindow = info->windowHandle()->winId();
    EXPECT_TRUE(QTest::qWaitFor([infoWindow] { return platform::X11HasInputFocus(infoWindow).value_or(false); }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == info, 30000);
    info->hide();
}

// Shift+F1 is grabbed from every program on the display and passed on to the one in front,
// where it is often "help": pressed there during a session, it asks before leaving the session
// (Enter and the test mode's default answer No), and the program in front still gets the key.
// Pressed in the program's own window it leaves at once, as the Disconnect button does.
TEST_F(X11MainWindow, ShiftF1PressedInAnotherProgramAsksBeforeLeavingTheSession)
{
    kn4& w = StartDocking();
    HotKeyMgr hotKeys;
    ASSERT_TRUE(hotKeys.IsRegistered(4)) << "Shift+F1 is held by another program";
    QObject::connect(&hotKeys, &HotKeyMgr::SignalHotKey, &w, &kn4::SlotHotKey, Qt::QueuedConnection);
    QSignalSpy hangUps(&w, &kn4::SignalTLHangUp);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(QStringLiteral("python3"), {telarix::test::fixturePath(QStringLiteral("key_recorder.py")),
                                               QStringLiteral("Key Recorder")});
    ASSERT_TRUE(recorder.waitForStarted(30000));
    QByteArray recorded;
    const auto recorderSaid = [&](const QByteArray& line) {
        return QTest::qWaitFor(
            [&] {
                recorded += recorder.readAllStandardOutput();
                return recorded.contains(line);
            },
            60000);
    };
    ASSERT_TRUE(recorderSaid("READY\n"));
    const QString other = programtest::FindVisibleWindow(QStringLiteral("^Key Recorder$"), env);
    ASSERT_FALSE(other.isEmpty());

    const QString question = QStringLiteral("Shift+F1 was pressed in another program. Leave the session?");
    const struct
    {
        bool pressedElsewhere;
        QMessageBox::StandardButton answer; // NoButton: the box's default
        bool asked;
        bool left;
    } cases[] = {
        {true, QMessageBox::NoButton, true, false},
        {true, QMessageBox::Yes, true, true},
        {false, QMessageBox::NoButton, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressedElsewhere ? "pressed in another program" : "pressed in the main window");
        w.SlotConnectedData(true, true, false);
        hangUps.clear();
        recorded.clear();
        if (c.answer != QMessageBox::NoButton)
            PushDialogTestAnswer(c.answer);
        telarix::test::LogCapture log;
        if (c.pressedElsewhere) {
            ASSERT_TRUE(programtest::FocusWindow(other, env));
        } else {
            ASSERT_TRUE(programtest::FocusWindow(QString::number(w.windowHandle()->winId()), env));
        }
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+F1")}), 0);
        if (c.pressedElsewhere) {
            // The program in front got the key, with Shift held (state bit 1).
            EXPECT_TRUE(recorderSaid("KEY F1 1\n")) << recorded.constData();
        }
        const QString asked = QStringLiteral("Gui: Test Dialog: %1 -> ").arg(question);
        if (c.asked) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return log.Messages().join(QLatin1Char('\n')).contains(asked); }, 60000));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !hangUps.isEmpty(); }, 60000));
            EXPECT_FALSE(log.Messages().join(QLatin1Char('\n')).contains(asked));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hangUps.isEmpty() == c.left; }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(hangUps.size(), c.left ? 1 : 0);
        w.SlotConnectedData(false, true, false);
    }
    recorder.terminate();
    if (!recorder.waitForFinished(30000)) {
        recorder.kill();
        recorder.waitForFinished(30000);
    }
}
