// The frameless frame with its title bar, and the sharing outline overlay.

#include "viewer/outline.h"
#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"


#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {

// Sends one mouse event straight to the widget and returns after it is handled, so a test can
// check the result on the next line. The position is local and is mapped to the screen at the
// moment of the call: once the frame has moved, the same local position means another point on the
// screen.
void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    // A release reports no button as held any more; a press or a move reports the given one, and
    // NoButton makes a move a mere hover.
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The entries in order, with a separator written as "-", so that a whole menu can be compared as
// one list.
QStringList MenuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

} // namespace

TEST(TitleBar, RestoreTogglesBetweenMaximumAndSavedSize)
{
    ZB::customframe frame(50, 34);
    ZB::titlebar *bar = frame.TitleBar();
    EXPECT_EQ(bar->height(), 38);
    // Maximising means growing to the frame's own maximum size, not to the screen, so the test
    // sets a maximum that it can recognise.
    frame.setMaximumSize(900, 700);
    frame.resize(400, 300);
    frame.show();
    bar->SlotBtnRestore();
    EXPECT_TRUE(bar->IsMaximized());
    EXPECT_EQ(frame.size(), QSize(900, 700));
    bar->SlotBtnRestore();
    EXPECT_FALSE(bar->IsMaximized());
    EXPECT_EQ(frame.size(), QSize(400, 300));

    // Resizing a maximised frame below its maximum leaves the maximised state.
    bar->SlotBtnRestore();
    // The caller owns the menu that BuildMenu() returns. Its texts reflect the state at the time
    // of building, so it is built again after the state has changed.
    std::unique_ptr<QMenu> menu(bar->BuildMenu());
    EXPECT_TRUE(MenuTexts(menu.get()).contains(QStringLiteral("Restore")));
    // Only the width falls below the maximum; the height is still 700. One direction is enough to
    // leave the maximised state.
    frame.resize(850, 700);
    EXPECT_FALSE(bar->IsMaximized());
    menu.reset(bar->BuildMenu());
    EXPECT_TRUE(MenuTexts(menu.get()).contains(QStringLiteral("Maximize")));
}

TEST(TitleBar, DraggingMovesTheFrameWithinTheBounds)
{
    ZB::customframe frame(50, 34);
    ZB::titlebar *bar = frame.TitleBar();
    frame.resize(300, 200);
    frame.move(100, 100);
    frame.show();
    // Built from two corners, so right is 1023 and bottom 767. The frame may leave the bounds on
    // these sides until 20 pixels remain, which gives 1003 and 747, but it stops at 0 on the left.
    frame.SetBounds(QRect(QPoint(0, 0), QPoint(1023, 767)));

    const QPoint press(40, 10);
    const QPoint pressGlobal = bar->mapToGlobal(press);
    // Where the mouse holds the frame. The frame's corner plus this point is the mouse position on
    // the screen, which lets moveTo() name the corner it wants.
    const QPoint inFrame = frame.mapFromGlobal(pressGlobal);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(press), QPointF(pressGlobal), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    auto moveTo = [&](QPoint corner) {
        const QPoint global = corner + inFrame;
        // The bar moves along with the frame, so the local position is worked out anew for each
        // event. A move has no button of its own, only the one held.
        QMouseEvent move(QEvent::MouseMove, QPointF(bar->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };
    moveTo(QPoint(200, 150));
    EXPECT_EQ(frame.pos(), QPoint(200, 150));
    moveTo(QPoint(1010, 150));
    EXPECT_EQ(frame.pos(), QPoint(1003, 150));
    moveTo(QPoint(-30, 800));
    EXPECT_EQ(frame.pos(), QPoint(0, 747));

    // A maximised frame: the first move only leaves the maximised state.
    frame.setMaximumSize(500, 400);
    // The button has been held since the press above, so the frame becomes maximised in the middle
    // of a drag.
    bar->SlotBtnRestore();
    ASSERT_TRUE(bar->IsMaximized());
    const QPoint before = frame.pos();
    moveTo(QPoint(300, 300));
    EXPECT_FALSE(bar->IsMaximized());
    EXPECT_EQ(frame.pos(), before);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press), QPointF(pressGlobal), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
}

TEST(TitleBar, MenuTakesItsTopFromAReceiverWhenOneIsConnected)
{
    ZB::customframe frame(50, 34);
    ZB::titlebar *bar = frame.TitleBar();
    frame.SetTitle(QStringLiteral("Title"));
    frame.SetInfo(QStringLiteral("Info"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Info"));
    // With nobody connected to SignalAddMenuAction the bar fills the top itself with title, info
    // text and a separator. A connected receiver replaces all three, the separator included.
    std::unique_ptr<QMenu> menu(bar->BuildMenu());
    EXPECT_EQ(MenuTexts(menu.get()), (QStringList{"Title", "Info", "-", "Minimize", "Maximize", "Close"}));

    QObject receiver;
    const QAction *executed = nullptr;
    QObject::connect(bar, &ZB::titlebar::SignalAddMenuAction, &receiver,
                     [](QMenu *m) { m->addAction(QStringLiteral("Own")); });
    QObject::connect(bar, &ZB::titlebar::SignalExecuteMenuAction, &receiver, [&](const QAction *a) { executed = a; });
    menu.reset(bar->BuildMenu());
    EXPECT_EQ(MenuTexts(menu.get()), (QStringList{"Own", "Minimize", "Maximize", "Close"}));
    // An entry added by the receiver is handed back through SignalExecuteMenuAction, while the bar
    // carries out its own entries, such as Close, itself.
    bar->ExecuteMenuChoice(menu.get(), menu->actions().at(0));
    EXPECT_EQ(executed, menu->actions().at(0));

    // Shown first, as a frame that was never visible would pass the check after Close as well.
    frame.show();
    bar->ExecuteMenuChoice(menu.get(), menu->actions().at(3));
    EXPECT_FALSE(frame.isVisible()) << "Close closes the frame";
}

TEST(TitleBar, StretchAndActivation)
{
    ZB::customframe frame(50, 34);
    ZB::titlebar *bar = frame.TitleBar();
    int index = -1;
    QHBoxLayout *layout = bar->GetLayout(&index);
    EXPECT_EQ(index, 1);
    const int items = layout->count();
    // Setting the same state twice must not add a second stretch item, and clearing it has to
    // bring the layout back to its earlier count.
    bar->SetStretch(true);
    EXPECT_EQ(layout->count(), items + 1);
    bar->SetStretch(true);
    EXPECT_EQ(layout->count(), items + 1);
    bar->SetStretch(false);
    EXPECT_EQ(layout->count(), items);

    EXPECT_EQ(bar->backgroundRole(), QPalette::Highlight);
    // The bar starts with the highlighted look, so it is made active first and then inactive to
    // have a real change to observe.
    bar->SetActive(true);
    bar->SetActive(false);
    EXPECT_EQ(bar->backgroundRole(), QPalette::Dark);
}

TEST(ViewerFrame, EdgeCursorsAndResizingByEdges)
{
    ZB::customframe frame(50, 34);
    frame.setGeometry(100, 100, 400, 300);
    frame.show();
    // Near two edges at once the cursor is a diagonal one: (8, 3) is the top left corner and (5,
    // 295) the bottom left. At (12, 12) the mouse is already past the border.
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {8, 3});
    EXPECT_EQ(frame.cursor().shape(), Qt::SizeFDiagCursor);
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {12, 12});
    EXPECT_EQ(frame.cursor().shape(), Qt::ArrowCursor);
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {395, 150});
    EXPECT_EQ(frame.cursor().shape(), Qt::SizeHorCursor);
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {5, 295});
    EXPECT_EQ(frame.cursor().shape(), Qt::SizeBDiagCursor);

    // The right edge, 40 pixels wider; the left side stays.
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {398, 150});
    Mouse(&frame, QEvent::MouseButtonPress, Qt::LeftButton, {398, 150});
    Mouse(&frame, QEvent::MouseMove, Qt::LeftButton, {438, 150});
    EXPECT_EQ(frame.geometry(), QRect(100, 100, 440, 300));
    Mouse(&frame, QEvent::MouseButtonRelease, Qt::LeftButton, {438, 150});

    // The left edge: the left side follows the mouse, the right side stays.
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {2, 150});
    Mouse(&frame, QEvent::MouseButtonPress, Qt::LeftButton, {2, 150});
    // Twenty pixels to the left of the press: the left side goes from 100 to 80 and the width from
    // 440 to 460, so the right side stays at 539. The frame now starts at 80, and local x = 2 is
    // the same screen position as this move.
    Mouse(&frame, QEvent::MouseMove, Qt::LeftButton, {-18, 150});
    EXPECT_EQ(frame.geometry(), QRect(80, 100, 460, 300));
    // The same position again changes nothing.
    Mouse(&frame, QEvent::MouseMove, Qt::LeftButton, {2, 150});
    EXPECT_EQ(frame.geometry(), QRect(80, 100, 460, 300));
    Mouse(&frame, QEvent::MouseButtonRelease, Qt::LeftButton, {2, 150});

    // With bounds the left side stops at the bounds.
    frame.SetBounds(QRect(50, 50, 800, 600));
    Mouse(&frame, QEvent::MouseMove, Qt::NoButton, {2, 150});
    Mouse(&frame, QEvent::MouseButtonPress, Qt::LeftButton, {2, 150});
    // A hundred pixels to the left would put the side at -20; it stops at 50 while the right side
    // remains at 539.
    Mouse(&frame, QEvent::MouseMove, Qt::LeftButton, {-98, 150});
    EXPECT_EQ(frame.geometry().left(), 50);
    EXPECT_EQ(frame.geometry().right(), 80 + 460 - 1);
    Mouse(&frame, QEvent::MouseButtonRelease, Qt::LeftButton, {-98, 150});
}

TEST(Outline, MaskIsATwoPixelRingAroundTheScreen)
{
    ZB::Overlay overlay(ZB::Overlay::Form::Ring, nullptr);
    EXPECT_EQ(overlay.UpdateOutline(), S_OK);
    overlay.Show();
    ASSERT_EQ(overlay.Windows().size(), 1);
    QWidget *ring = overlay.Windows().front();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(ring->geometry(), screen);
    EXPECT_TRUE(ring->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(ring->windowFlags() & Qt::WindowStaysOnTopHint);
    // Mouse input passes through the outline to whatever lies beneath it.
    EXPECT_TRUE(ring->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(ring->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    const QRegion mask = ring->mask();
    const int w = screen.width(), h = screen.height();
    for (const QPoint &p : {QPoint(0, 0), QPoint(1, h / 2), QPoint(w - 1, h / 2), QPoint(w - 2, 5), QPoint(w / 2, 1),
                            QPoint(w / 2, h - 2), QPoint(w - 1, h - 1)})
        EXPECT_TRUE(mask.contains(p)) << p.x() << "," << p.y();
    // These points lie just inside the ring or in the middle: columns 0 and 1 belong to it, column
    // 2 does not, and likewise w - 2 does but w - 3 does not.
    for (const QPoint &p : {QPoint(2, 2), QPoint(w / 2, h / 2), QPoint(w - 3, h - 3), QPoint(2, h / 2)})
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
    // Painting is red wherever the ring shows.
    const QImage shot = ring->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(w - 1, h - 1)), QColor(Qt::red));
}
