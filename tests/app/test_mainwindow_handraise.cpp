// Raising a hand in a moderated session with voice: the window joins the data-server fixture with
// the real sharing library, the guest presses Alt+H, the request goes to the session and, once the
// server has passed it round (back to its sender too), the guest's own button reads "Lower &Hand".

#include "joinedwindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>

namespace {

using namespace joinedtest;

constexpr int kHandRequestClass = 32;

// The action buttons of the window that are shown, by text.
QStringList ShownButtons(kn4& w)
{
    QStringList out;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().contains(QLatin1String("Hand")))
            out << b->text();
    return out;
}

} // namespace

TEST(MainWindowHandRaise, AltHRaisesTheHandAndTheGuestsButtonTurnsToLowerHand)
{
    JoinedWindow joined(false);
    ASSERT_TRUE(joined.Join());
    kn4& w = *joined.window;
    // The guest's voice leg is up and the voice bridge holds its microphone muted: it may not
    // unmute itself in this session, so the actions column offers the hand instead.
    joined.phone.connected = true;
    joined.phone.muted = false;
    ASSERT_EQ(w.SetMicMute(true), S_OK);
    CParticipant* own = joined.Own();
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->Flag(eFlagMuted));
    w.UpdateGUI(false);
    // The window the person types into: the call information box that joining opened is put away.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != &w && other->isVisible())
            other->hide();
    w.show();
    w.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ShownButtons(w), QStringList{QStringLiteral("Raise &Hand")}, kWaitMs);

    // One keystroke, one thing: Alt+H is the hand's, and no menu title answers it.
    for (QAction* menu : w.menuBar()->actions())
        EXPECT_NE(QKeySequence::mnemonic(menu->text()), QKeySequence(Qt::ALT | Qt::Key_H)) << qPrintable(menu->text());
    const int before = joined.server.Count(kHandRequestClass, QStringLiteral("control"));
    QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(joined.server.Count(kHandRequestClass, QStringLiteral("control")) > before, kWaitMs);
    EXPECT_EQ(w.menuBar()->activeAction(), nullptr);

    // The request came back from the server: the guest's own entry and button show the hand.
    QTRY_VERIFY_WITH_TIMEOUT(joined.Own() && joined.Own()->Flag(eFlagHandRaised), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ShownButtons(w), QStringList{QStringLiteral("Lower &Hand")}, kWaitMs);

    // Pressed again, the hand goes down and the button offers it again.
    QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(joined.Own() && !joined.Own()->Flag(eFlagHandRaised), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ShownButtons(w), QStringList{QStringLiteral("Raise &Hand")}, kWaitMs);
    w.hide();
}
