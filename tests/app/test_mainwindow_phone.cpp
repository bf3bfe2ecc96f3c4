// The phone's part of the main window on a real X server, during a data session with a call: the
// tool bar's phone button as a screen reader presses it, and the phone dock's keys and sliders
// standing whole and apart from the docks below them in the window's column.

#include "mainwindow_fakes.h"

#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantroster.h"
#include "voip/phonedockwidget.h"
#include "foundation/zbbuttons.h"
#include "support/x11keys.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>
#include <QScreen>
#include <QSignalSpy>

namespace {

class X11MainWindowPhone : public MainWindowOverLibrary
{
};

QRect InWindow(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// What is wrong with `control` in the window's column, or an empty string: cut by the phone
// dock's edge, or lying under another dock of the column.
QString Obscured(kn4& w, QWidget* control)
{
    const QRect at = InWindow(control, &w);
    const QRegion shown = control->visibleRegion();
    if (shown != QRegion(control->rect())) {
        int area = 0;
        for (const QRect& part : shown)
            area += part.width() * part.height();
        return QStringLiteral("%1 shows %2 of its %3 pixels").arg(control->objectName()).arg(area).arg(control->width() * control->height());
    }
    for (QWidget* other : w.Form().centralWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == w.Form().dockPhone || !other->isVisible())
            continue;
        if (InWindow(other, &w).intersects(at))
            return QStringLiteral("%1 at y=%2..%3 lies under %4 from y=%5")
                .arg(control->objectName())
                .arg(at.top())
                .arg(at.bottom())
                .arg(other->objectName().isEmpty() ? QString::fromLatin1(other->metaObject()->className())
                                                   : other->objectName())
                .arg(InWindow(other, &w).top());
    }
    return QString();
}

// A window in a data session with a call: Bob in the participant list.
kn4& InACall(kn4& w)
{
    w.Form().dockParticipants->SlotParticipantEnter(QStringLiteral("{B0B00000-0000-4000-8000-000000000001}"),
                                                    QStringLiteral("{B0B00000-0000-4000-8000-000000000002}"),
                                                    eTerminalClient, QStringLiteral("Bob"));
    w.SlotConnectedCall(true);
    w.show();
    return w;
}

// Presses the tool bar's phone button as a screen reader does, through its press action.
::testing::AssertionResult PressPhoneButton(kn4& w)
{
    QWidget* button = w.Form().toolBar->widgetForAction(w.Form().actionPhone);
    QAccessibleInterface* access = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
    if (!access || !access->actionInterface())
        return ::testing::AssertionFailure() << "the phone button has no accessible actions";
    const QStringList actions = access->actionInterface()->actionNames();
    if (!actions.contains(QAccessibleActionInterface::pressAction()))
        return ::testing::AssertionFailure() << "the phone button offers " << actions.join(QLatin1Char(',')).toStdString();
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return ::testing::AssertionSuccess();
}

// The account's news puts away the phone dock of a window that has not shown it yet; during a
// call the phone button must still bring the dock, and take it away again.
TEST_F(X11MainWindowPhone, ThePhoneButtonOpensAndClosesThePhoneDockDuringACall)
{
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = InACall(*window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 30000));
    w.SlotOrvAccountInfo(CAccountInfo()); // no host rights: the idle dock is put away
    ASSERT_FALSE(w.Form().dockPhone->isVisible());
    ASSERT_TRUE(PressPhoneButton(w));
    EXPECT_TRUE(w.Form().dockPhone->isVisible());
    ASSERT_TRUE(PressPhoneButton(w));
    EXPECT_FALSE(w.Form().dockPhone->isVisible());
    ASSERT_TRUE(PressPhoneButton(w));
    EXPECT_TRUE(w.Form().dockPhone->isVisible());
}

// A first start's window (as high as the form makes it) in a data session with a call, the
// participants, hands and chat docks shown, and the phone dock opened by its button: the column
// needs more than that height, and had squeezed the docks onto the phone dock's last row.
TEST_F(X11MainWindowPhone, ThePhoneDocksKeysStandWholeBesideTheSessionsDocks)
{
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = InACall(*window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 30000));
    const Ui::kn4Class& f = w.Form();
    const QList<QDockWidget*> sessionDocks = {f.dockParticipants, f.dockHandRaise, f.dockChat};
    for (QDockWidget* dock : sessionDocks)
        dock->show();
    ASSERT_TRUE(PressPhoneButton(w));
    ASSERT_TRUE(f.dockPhone->isVisible());

    QWidget* const controls[] = {f.btnStar, f.btn0, f.btnPound, f.sliderMic, f.sliderSpeaker, f.btnMute};
    const auto problems = [&] {
        QStringList found;
        for (QWidget* control : controls)
            if (const QString problem = Obscured(w, control); !problem.isEmpty())
                found << problem;
        return found;
    };
    // The window takes its new height through the window system.
    QTest::qWaitFor([&] { return problems().isEmpty(); }, 10000);
    EXPECT_EQ(problems().join(QLatin1String("; ")).toStdString(), "");
    EXPECT_LE(w.height(), w.screen()->availableGeometry().height());
    // So grown, the window still fits the least screen the program is made for.
    EXPECT_LE(w.frameGeometry().height(), 768);

    // The docks gone again, the window may stand as low as the form makes it.
    for (QDockWidget* dock : sessionDocks)
        dock->hide();
    QTRY_COMPARE_WITH_TIMEOUT(w.minimumHeight(), std::max(w.baseSize().height(), w.layout()->totalMinimumSize().height()),
                              10000);
}

// The voice mail button of an account with voice queues, reached by Tab and pressed as a
// keyboard presses keys: the menu key and Shift+F10 open its menu of mailboxes, Space is a click
// (the user's own mailbox); a screen reader finds and uses the same two actions.
TEST_F(X11MainWindowPhone, TheVoicemailButtonsMenuOpensFromTheKeyboardAndForAScreenReader)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    CAccountInfo account;
    account.validated = true;
    account.voipEnabled = true;
    account.st = true;
    w.SetAccountInfo(account);
    CVoipQueue sales{QStringLiteral("17"), QStringLiteral("Sales"), QStringLiteral("q1"), QStringLiteral("801")};
    sales.vc = 5;
    w.SlotOrvVoiceQueues(account, {sales});
    w.UpdateGUI(false);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 30000));
    ZbToolButton* button = w.VoicemailToolButton();
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    ASSERT_TRUE(button->focusPolicy() & Qt::TabFocus);
    int menus = 0;
    w.SetVoicemailMenuChoice([&](QMenu*) {
        ++menus;
        return nullptr;
    });
    QSignalSpy clicks(button, &ZbToolButton::SignalTriggered);

    const struct
    {
        const char* keys;
        int menus, clicks;
    } presses[] = {{"Menu", 1, 0}, {"shift+F10", 1, 0}, {"space", 0, 1}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.keys);
        button->setFocus(Qt::TabFocusReason);
        menus = 0;
        clicks.clear();
        ASSERT_TRUE(telarix::test::PressKeysIn(button, QString::fromLatin1(press.keys)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menus + clicks.size() > 0; }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(menus, press.menus);
        EXPECT_EQ(clicks.size(), press.clicks);
    }

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(access && access->actionInterface());
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()))
        << actions->actionNames().join(QLatin1Char(',')).toStdString();
    menus = 0;
    clicks.clear();
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(menus, 1);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(menus, 1);
}

} // namespace
