// Fitting the frame to the picture and panning over it: keys, edge zones with the hover delay
// (driven by the injected clock, never by sleeping) and dragging.

#include "test_window_support.h"

#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace telarix::test;

namespace {

// A window of the given size over a remote desktop of the given size, normal view.
void SetUpViewer(TestViewer &viewer, QSize remote, QSize window)
{
    viewer.ShowViewer(true);
    // The display is a grid of 32 by 32 tiles, and the last column and row take what integer
    // division leaves over: at 1920 x 1200 a tile is 60 x 37 and the last one 60 x 53, as 1200 -
    // 31 * 37 = 53.
    viewer.OnDisplayChanged(&remote, 32, 32, 32, remote.width() / 32, remote.height() / 32,
                            remote.width() - 31 * (remote.width() / 32), remote.height() - 31 * (remote.height() / 32));
    ZB::customframe *frame = viewer.Frame();
    // The size limits must be lifted before the resize, or Qt would clamp it to the limits the
    // frame has at that moment.
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The frame is larger than the viewer by its chrome, so the difference is added for the viewer
    // itself to end up at the wanted size.
    frame->resize(window + (frame->size() - viewer.size()));
    ASSERT_EQ(viewer.size(), window);
}

// sendEvent delivers the event before it returns, so a test can check the effect on its next line
// without an event loop, and the event can live on the stack.
void Key(QWidget *w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(type, key, mods);
    QApplication::sendEvent(w, &event);
}

// The button goes in both as the changed one and as the held ones, except on release, when
// buttons() must no longer hold it. A move with NoButton is therefore a hover, and a move with
// LeftButton a drag.
void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The offset is the picture's top left corner in window coordinates, so it runs from 0 down to
// window minus remote: 1000 - 1920 = -920 across and 700 - 1200 = -500 down. PanByKey answers
// whether the picture moved, hence false at a bound as well as for a key that does not pan.
TEST(Panning, KeysPanWithinTheSourceBounds)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {1000, 700});
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_End, Qt::ShiftModifier));
    EXPECT_EQ(viewer.PanOffset(), QPoint(-920, 0));
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_PageDown, Qt::ShiftModifier));
    EXPECT_EQ(viewer.PanOffset(), QPoint(-920, -500));
    EXPECT_FALSE(viewer.PanByKey(Qt::Key_PageDown, Qt::NoModifier)) << "already at the bottom";
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(viewer.PanOffset(), QPoint(-900, -500));
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_Up, Qt::ShiftModifier)) << "Shift does not change arrows";
    EXPECT_EQ(viewer.PanOffset(), QPoint(-900, -495));
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_Home, Qt::ShiftModifier));
    EXPECT_TRUE(viewer.PanByKey(Qt::Key_PageUp, Qt::ShiftModifier));
    EXPECT_EQ(viewer.PanOffset(), QPoint(0, 0));
    EXPECT_FALSE(viewer.PanByKey(Qt::Key_A, Qt::NoModifier));

    struct Row
    {
        // The low four bits are directions: 1 up, 2 right, 4 down, 8 left. 0x40 asks for the 20
        // pixel step and 0x80 for the jump to the edge; with neither the step is 5 pixels.
        // Shift+End is 0x80 | 2 = 0x82.
        int key, mods, flags;
    };
    for (const Row &r : {Row{Qt::Key_Up, 0, 1}, Row{Qt::Key_Right, 0, 2}, Row{Qt::Key_Down, 0, 4}, Row{Qt::Key_Left, 0, 8},
                         Row{Qt::Key_PageUp, 0, 0x41}, Row{Qt::Key_PageUp, Qt::ShiftModifier, 0x81},
                         Row{Qt::Key_PageDown, 0, 0x44}, Row{Qt::Key_PageDown, Qt::ShiftModifier, 0x84},
                         Row{Qt::Key_Home, 0, 0x48}, Row{Qt::Key_Home, Qt::ShiftModifier, 0x88}, Row{Qt::Key_End, 0, 0x42},
                         Row{Qt::Key_End, Qt::ShiftModifier, 0x82}, Row{Qt::Key_Escape, Qt::ShiftModifier, 0}})
        EXPECT_EQ(viewer.KeyToPanFlags(r.key, r.mods), r.flags) << r.key;

    // No panning in the scaled view or with the view locked.
    viewer.SetPanEnabled(false, false);
    // The picture is back at (0, 0) here, so Shift+End would have 920 pixels to go: the refusal
    // comes from the lock, not from a bound.
    EXPECT_FALSE(viewer.PanByKey(Qt::Key_End, Qt::ShiftModifier));
    EXPECT_FALSE(viewer.SetPanPosition(QPoint(-5, -5)));
    viewer.SetPanEnabled(true, false);
    viewer.SetScaled(true, false);
    EXPECT_FALSE(viewer.PanStep(0x82));
}

// The press only records the key, and the ticks move the picture. SlotPanTimeOut is called by hand
// and no event loop runs in between, so the real timer cannot add steps to the 20 * 5 = 100
// pixels.
TEST(Panning, HeldKeysPanOnEveryTick)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {1000, 700});
    Key(&viewer, QEvent::KeyPress, Qt::Key_Right);
    for (int tick = 0; tick < 20; ++tick)
        viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-100, 0)) << "one second of ticks at 5 pixels";
    Key(&viewer, QEvent::KeyRelease, Qt::Key_Right);
    Key(&viewer, QEvent::KeyPress, Qt::Key_PageDown);
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-100, -20));
    Key(&viewer, QEvent::KeyRelease, Qt::Key_PageDown);
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-100, -20));
    // The real pan timer delivers the ticks too.
    Key(&viewer, QEvent::KeyPress, Qt::Key_Left);
    // From -100 this takes 20 ticks of 5 pixels. The offset stops at 0, so a late check still
    // finds the condition true.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return viewer.PanOffset().x() == 0; }, 30000));
    Key(&viewer, QEvent::KeyRelease, Qt::Key_Left);
}

// The pan timer ticks only while a key is held or the pointer is over the window: a viewer left
// alone, hidden or not, wakes the program no more.
TEST(Panning, ThePanTimerRunsOnlyWhileThereIsSomethingToPanBy)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {1000, 700});
    QTimer *timer = viewer.PanTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());

    struct Step
    {
        const char *name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    // Each step pairs a way to start the timer with a way to let it run out. The pointer goes to
    // the middle of the window, outside the edge zones, so the timer must run although there is
    // nothing to pan yet.
    const Step steps[] = {
        {"pointer", [&] { Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {500, 350}); },
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&viewer, &leave);
         }},
        {"key", [&] { Key(&viewer, QEvent::KeyPress, Qt::Key_Right); },
         [&] { Key(&viewer, QEvent::KeyRelease, Qt::Key_Right); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.begin();
        EXPECT_TRUE(timer->isActive());
        step.end();
        // The next tick finds nothing to do and stops the timer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 30000));
    }
}

// Distances count from the edge pixels 0, 999 and 699: up to 50 gives the big step, up to 100 the
// small one, beyond that nothing. In a corner both directions are set, and being near one edge
// makes the step big for both: (919, 30) is 80 from the right but 30 from the top, hence 0x43,
// while (919, 80) gives 0x03.
TEST(Panning, EdgeZoneFlags)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {1000, 700});
    struct Row
    {
        QPoint pos;
        int flags;
    };
    for (const Row &r : {Row{{500, 30}, 0x41}, Row{{500, 80}, 0x01}, Row{{500, 101}, 0}, Row{{500, 699 - 50}, 0x44},
                         Row{{500, 699 - 100}, 0x04}, Row{{999 - 10, 350}, 0x42}, Row{{10, 350}, 0x48},
                         Row{{999 - 80, 30}, 0x43}, Row{{999 - 30, 80}, 0x43}, Row{{999 - 80, 80}, 0x03},
                         Row{{500, 350}, 0}})
        EXPECT_EQ(viewer.EdgePanFlags(r.pos), r.flags) << r.pos.x() << "," << r.pos.y();
}

TEST(Panning, EdgePanningStartsOnlyAfterTheHoverDelay)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {1000, 700});
    // This offset leaves room in all four directions, so a missing move below cannot come from a
    // bound.
    viewer.SetPanPosition(QPoint(-400, -300));
    Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {500, 30});
    ASSERT_TRUE(viewer.IsHovering());

    viewer.now = 10000;
    viewer.SlotPanTimeOut(); // enters the zone: the hover clock starts
    viewer.now = 10500;
    viewer.SlotPanTimeOut();
    viewer.now = 11000;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-400, -300)) << "not before more than one second";
    EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);

    // The delay must be exceeded, not just reached: 11000 - 10000 = 1000 does nothing, while 11001
    // pans on its first tick.
    viewer.now = 11001;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-400, -280)) << "big step near the edge";
    // Qt reports BitmapCursor for a cursor made from a pixmap. The hot spot follows the direction:
    // (24, 0) for up, (47, 0) for the top right corner.
    EXPECT_EQ(viewer.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(viewer.cursor().hotSpot(), QPoint(24, 0));
    viewer.now = 11051;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-400, -260));

    // Further from the edge the step is small.
    Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {500, 80});
    // The clock still stands at 11051, so moving from one zone to another does not start the delay
    // anew: -260 + 5 = -255 at once.
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-400, -255));

    // The top-right corner pans both ways with one step size.
    Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {990, 20});
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-420, -235));
    EXPECT_EQ(viewer.cursor().hotSpot(), QPoint(47, 0));

    // Leaving all zones resets the delay.
    Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {500, 350});
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);
    Mouse(&viewer, QEvent::MouseMove, Qt::NoButton, {500, 30});
    viewer.now = 20000;
    viewer.SlotPanTimeOut();
    viewer.now = 20900;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-420, -235));

    // While controlling, the picture still pans and the pointer's remote position is sent.
    viewer.SetControlActive(true);
    viewer.now = 21001;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-420, -215));
    // The remote position is the pointer minus the offset after the step: 500 + 420 = 920 and 30 +
    // 215 = 245.
    EXPECT_EQ(viewer.sent.last(), QStringLiteral("mouse 1,920,245,0"));

    // A leave event ends hovering: no more edge panning.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&viewer, &leave);
    // The delay is long over and the last pointer position lies in the top zone, so it is the end
    // of hovering that keeps the picture still.
    viewer.now = 30000;
    viewer.SlotPanTimeOut();
    EXPECT_EQ(viewer.PanOffset(), QPoint(-420, -215));
}

TEST(Panning, DraggingPansInNormalViewAndMovesTheFrameWhenScaled)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1920, 1200}, {600, 400});
    viewer.SetPanPosition(QPoint(-300, -300));
    Mouse(&viewer, QEvent::MouseButtonPress, Qt::LeftButton, {100, 100});
    EXPECT_TRUE(viewer.IsDragging());
    EXPECT_EQ(viewer.cursor().shape(), Qt::ClosedHandCursor);
    Mouse(&viewer, QEvent::MouseMove, Qt::LeftButton, {130, 90});
    EXPECT_EQ(viewer.PanOffset(), QPoint(-270, -310));
    Mouse(&viewer, QEvent::MouseButtonRelease, Qt::LeftButton, {130, 90});
    EXPECT_FALSE(viewer.IsDragging());

    viewer.SetScaled(true, false);
    ZB::customframe *frame = viewer.Frame();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    frame->move(available.topLeft() + QPoint(50, 50));
    const QPoint before = frame->pos();
    Mouse(&viewer, QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    Mouse(&viewer, QEvent::MouseMove, Qt::LeftButton, {40, 25});
    // The frame moves by the pointer minus the press point: (40 - 20, 25 - 5) = (20, 5).
    EXPECT_EQ(frame->pos(), before + QPoint(20, 5));
    Mouse(&viewer, QEvent::MouseMove, Qt::LeftButton, {40, -5000});
    EXPECT_EQ(frame->pos().y(), available.top()) << "never above the available area";
    Mouse(&viewer, QEvent::MouseMove, Qt::LeftButton, {40, 5000});
    EXPECT_EQ(frame->pos().y(), available.bottom() - 20) << "never below its bottom minus 20";
    Mouse(&viewer, QEvent::MouseButtonRelease, Qt::LeftButton, {40, 25});
}

TEST(Panning, FrameFitsThePictureAndTheScreen)
{
    TestViewer viewer;
    ZB::customframe *frame = viewer.Frame();
    EXPECT_EQ(frame->size(), QSize(600, 40));
    EXPECT_EQ(frame->maximumSize(), QSize(1024, 40)) << "can be widened, not made taller";

    viewer.ShowViewer(true);
    const QSize remote(800, 600);
    viewer.OnDisplayChanged(&remote, 32, 32, 32, 25, 18, 25, 42);
    // The chrome is measured from the frame as it is; the empty 600 x 40 frame is lower than its
    // own title bar, so the fit is exact from the second remote resize on.
    Q_EMIT viewer.SignalRemoteResize();
    const QSize chrome = frame->size() - frame->Content()->size();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int largestH = available.height() - chrome.height();
    // This is the whole picture plus the chrome, cut to the screen: with a chrome 40 high on an
    // area 600 high, largestH would be 560 and the maximum height 600, not 640.
    const QSize expectedMax(chrome.width() + qMin(available.width() - chrome.width(), 800),
                            chrome.height() + qMin(largestH, 600));
    EXPECT_EQ(frame->maximumSize(), expectedMax);
    EXPECT_EQ(frame->minimumSize(), QSize(100 + chrome.width(), 75 + chrome.height()));
    EXPECT_EQ(frame->size(), expectedMax);
}

TEST(Panning, ScaledViewKeepsTheAspectWhenTheUserResizes)
{
    TestViewer viewer;
    SetUpViewer(viewer, {1000, 500}, {400, 200});
    viewer.SetScaled(true, false);
    ZB::customframe *frame = viewer.Frame();
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize chrome = frame->size() - viewer.size();
    ASSERT_EQ(viewer.size(), QSize(400, 200));

    // Growing the width: the height follows the picture's aspect.
    frame->resize(QSize(600, 200) + chrome);
    // 600 * 500 / 1000 = 300 replaces the 200 asked for. The correction is made within resize(),
    // as no event loop runs before the check.
    EXPECT_EQ(viewer.size(), QSize(600, 300));

    // Shrinking the height: the width is cut down to the scaled picture.
    frame->resize(QSize(600, 250) + chrome);
    // The width stays at 600 and the height falls from 300 to 250, so the height leads: 250 * 1000
    // / 500 = 500.
    EXPECT_EQ(viewer.size(), QSize(500, 250));
}
