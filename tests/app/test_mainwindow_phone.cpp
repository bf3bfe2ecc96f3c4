// The phone's part of the main window on a real X server, during a data session with a call: the
// tool bar's phone button as a screen reader presses it.

#include "mainwindow_fakes.h"

#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantroster.h"
#include "voip/phonedockwidget.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDockWidget>
#include <QToolBar>
#include <QScreen>

namespace {

class X11MainWindowPhone : public MainWindowOverLibrary
{
};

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

} // namespace
