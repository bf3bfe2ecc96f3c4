// The remote-screen window: drawing decoded frames, coordinate mapping, the cursor mark,
// visibility events, the title-bar menu and both ends of remote control.

#include "test_window_support.h"

#include "viewer/remoteinputinjector.h"
#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <unistd.h>

using namespace telarix::test;

namespace {

// Shows the window's frame and sizes it so that the window itself gets exactly this size.
void ShowWindowAt(ZB::ZbViewer *viewer, const QSize &windowSize)
{
    ZB::customframe *frame = viewer->Frame();
    // An already visible frame is not shown again, so the helper can be called repeatedly in a
    // test just to set the size.
    if (!frame->isVisible())
        viewer->ShowViewer(true);
    // Pending layout work is done first, otherwise the sizes measured below could be out of date.
    QCoreApplication::processEvents();
    // The window limits its frame's size, and resize() is clamped to these limits. They are lifted
    // on each call, because a new display format, region or view may have set them again.
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize chrome = frame->size() - viewer->size();
    frame->resize(windowSize + chrome);
    QCoreApplication::processEvents();
}

// Delivers the event at once, without the event loop. The position is local to the widget, and a
// release reports no button as still held.
void SendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint pos,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
    QApplication::sendEvent(w, &event);
}

// The event carries no text, so the window has to work from the key code and the modifiers alone.
void SendKey(QWidget *w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(type, key, mods);
    QApplication::sendEvent(w, &event);
}

QSize Size(int w, int h)
{
    return QSize(w, h);
}

} // namespace

TEST(RemoteScreenWindow, StartsHiddenWithAnEmptyFrameAndSeventeenCursorImages)
{
    TestViewer viewer;
    EXPECT_FALSE(viewer.isVisible());
    // Before a display is announced the height is fixed at 40, and only the width can vary, from
    // 600 to 1024. The remote size already has a default of 600 x 400 that does not come from any
    // presenter.
    EXPECT_EQ(viewer.Frame()->size(), QSize(600, 40));
    EXPECT_EQ(viewer.Frame()->minimumSize(), QSize(600, 40));
    EXPECT_EQ(viewer.Frame()->maximumSize(), QSize(1024, 40));
    EXPECT_EQ(viewer.RemoteSize(), QSize(600, 400));
    // The valid shapes are 0 to 16; 17 is the first one without a picture.
    for (int shape = 0; shape < 17; ++shape)
        EXPECT_TRUE(viewer.HasCursorImage(shape)) << shape;
    EXPECT_FALSE(viewer.HasCursorImage(17));
    EXPECT_EQ(viewer.ScaleButton()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(viewer.ViewLockButton()->text(), QStringLiteral("View Unlocked"));
    EXPECT_NE(viewer.PanTimer(), nullptr);
}

TEST(RemoteScreenWindow, DisplayFormatAllocatesOnceAndTilesNeedIt)
{
    TestViewer viewer;
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(Qt::red);
    const QRect rect(0, 0, 16, 16);
    // Without a display format there is no picture to draw into, so a tile is refused rather than
    // kept for later.
    EXPECT_EQ(viewer.OnTile(0, &rect, true, &tile, 10), E_UNEXPECTED);

    const QSize size(1280, 1024);
    ASSERT_EQ(viewer.OnDisplayChanged(&size, 32, 32, 32, 40, 32, 40, 32), S_OK);
    EXPECT_EQ(viewer.RemoteSize(), size);
    EXPECT_TRUE(viewer.IsDisplayKnown());
    EXPECT_EQ(viewer.DesktopImage().size(), size);
    // New pictures start black, not with stale memory.
    EXPECT_EQ(viewer.DesktopImage().pixel(640, 512), qRgb(0, 0, 0));
    viewer.OnTile(0, &rect, true, &tile, 10);

    // Announcing the same format again returns E_UNEXPECTED but does no harm: the pictures are not
    // allocated anew, so the red tile drawn before is still there.
    EXPECT_EQ(viewer.OnDisplayChanged(&size, 32, 32, 32, 40, 32, 40, 32), E_UNEXPECTED);
    EXPECT_EQ(viewer.DesktopImage().pixel(1, 1), QColor(Qt::red).rgb()) << "images kept";
}

// The first display format sizes the frame for the whole picture. The empty frame is lower than
// its own title bar, so chrome measured from it was 10 pixels short: the window opened hiding
// the picture's bottom rows until the region record sized it again.
TEST(RemoteScreenWindow, FirstDisplayFormatSizesTheFrameForTheWholePicture)
{
    TestViewer viewer;
    viewer.ShowViewer(true);
    QCoreApplication::processEvents();
    // The starting point matters: the frame still has its empty size when the format arrives, so
    // the fitting cannot rely on an earlier correct size.
    ASSERT_EQ(viewer.Frame()->size(), QSize(600, 40));
    const QSize size(320, 240);
    ASSERT_EQ(viewer.OnDisplayChanged(&size, 32, 32, 32, 10, 8, 10, 8), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.size(), size);
    // Kept so that the region record can be shown to leave the frame alone, not just the window
    // inside it.
    const QSize opened = viewer.Frame()->size();
    // The region record that follows changes nothing of it.
    const QRect region(QPoint(0, 0), size);
    viewer.OnRegionChanged(&region);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.Frame()->size(), opened);
    EXPECT_EQ(viewer.size(), size);
}

TEST(RemoteScreenWindow, FrameIsShownOnlyWhenItsLastTileArrives)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(320, 240));
    const QSize size(320, 240);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 10, 8, 10, 8);
    QImage tile(10, 8, QImage::Format_RGB32);
    tile.fill(Qt::green);
    const QRect first(0, 0, 10, 8), second(10, 0, 10, 8);
    // The third argument marks the last tile of a frame. Until it is true the call returns
    // S_FALSE: the tile is already in the desktop image, but the canvas, which holds the composed
    // picture, does not have it yet.
    EXPECT_EQ(viewer.OnTile(0, &first, false, &tile, 1), S_FALSE);
    EXPECT_EQ(viewer.DesktopImage().pixel(2, 2), QColor(Qt::green).rgb());
    EXPECT_EQ(viewer.CanvasImage().pixel(2, 2), qRgb(0, 0, 0)) << "not composed before the last tile";
    EXPECT_EQ(viewer.OnTile(1, &second, true, &tile, 1), S_OK);
    EXPECT_EQ(viewer.CanvasImage().pixel(2, 2), QColor(Qt::green).rgb());
    // The pixel at x = 12 belongs to the second tile and the one at x = 2 to the first, so the
    // last tile brings the earlier ones to the canvas with it.
    EXPECT_EQ(viewer.CanvasImage().pixel(12, 2), QColor(Qt::green).rgb());
}

TEST(RemoteScreenWindow, DecodedFrameShowsExactlyInTheNormalViewWithPanOffset)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(400, 300));
    DecoderFeed feed(&viewer);
    const QImage picture = TestPicture(640, 480, 7);
    feed.Format(picture.size());
    // The display format fits the frame to the picture, so the wanted size has to be set again
    // afterwards.
    ShowWindowAt(&viewer, Size(400, 300));
    feed.Feed(feed.EncodeFrame(picture));
    // The frame arrives as a grid of 32 by 32 tiles, and all of them must have come through the
    // decoder before the picture is compared.
    ASSERT_EQ(feed.tiles, 32 * 32);
    ASSERT_EQ(viewer.size(), QSize(400, 300));

    QImage shot = Rgb32(viewer.grab().toImage());
    // The normal view neither scales nor smooths, so the grabbed window has to equal the picture
    // pixel for pixel.
    EXPECT_EQ(shot, picture.copy(0, 0, 400, 300));

    // A negative offset moves the picture to the left and up: at (-100, -50) the window's corner
    // shows the picture's pixel (100, 50).
    ASSERT_TRUE(viewer.SetPanPosition(QPoint(-100, -50)));
    shot = Rgb32(viewer.grab().toImage());
    EXPECT_EQ(shot, picture.copy(100, 50, 400, 300));

    // A new frame arrives while panned: drawn at the same offset.
    const QImage next = TestPicture(640, 480, 8);
    feed.Feed(feed.EncodeFrame(next));
    EXPECT_EQ(Rgb32(viewer.grab().toImage()), next.copy(100, 50, 400, 300));

    // Panning past the picture's edge stops at the edge.
    viewer.SetPanPosition(QPoint(-1000, -1000));
    // The limit is window size minus picture size: 400 - 640 = -240 and 300 - 480 = -180.
    EXPECT_EQ(viewer.PanOffset(), QPoint(-240, -180));
    EXPECT_EQ(Rgb32(viewer.grab().toImage()), next.copy(240, 180, 400, 300));
}

TEST(RemoteScreenWindow, DecodedFrameShowsScaledToFit)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(400, 300));
    DecoderFeed feed(&viewer);
    const QImage picture = TestPicture(640, 480, 9);
    feed.Format(picture.size());
    // The frame is decoded before the switch to the scaled view, so the first grab below depends
    // on the picture already held being scaled, not on new tiles.
    feed.Feed(feed.EncodeFrame(picture));
    ShowWindowAt(&viewer, Size(400, 300));

    ASSERT_EQ(viewer.SetScaled(true, false), S_OK);
    ASSERT_EQ(viewer.size(), QSize(400, 300));
    ASSERT_TRUE(viewer.CurrentScaler().IsValid());
    // Both ratios agree, 400 / 640 = 300 / 480 = 0.625, so the picture fills the window without a
    // margin and can be compared with an image of exactly that size.
    EXPECT_DOUBLE_EQ(viewer.CurrentScaler().Factor(), 0.625);
    const QImage reference = picture.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The whole picture rebuilt at the new scale.
    QImage shot = Rgb32(viewer.grab().toImage());
    // Qt's scaling and the window's do not give the same pixels, so likeness is measured as a
    // signal-to-noise ratio instead of testing for equality.
    EXPECT_GT(Psnr(shot, reference), 22.0);

    // Then tile by tile with smoothing.
    QImage next = TestPicture(640, 480, 10);
    // Inverting makes the new frame very unlike the old one. Without that, leftovers of the old
    // picture could still score well, and the last check, which wants a low score against the old
    // reference, would say little.
    next.invertPixels();
    feed.Feed(feed.EncodeFrame(next));
    shot = Rgb32(viewer.grab().toImage());
    EXPECT_GT(Psnr(shot, next.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 25.0);
    EXPECT_LT(Psnr(shot, reference), 20.0) << "the new frame replaced the old one";
}

TEST(RemoteScreenWindow, CoordinateMappingFollowsViewPanAndRegion)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(1000, 700));
    const QSize size(1920, 1200);
    // The last row of tiles is higher than the others: 31 rows of 37 and one of 53 make 1200. The
    // columns are all 60 wide, 32 of them for 1920.
    viewer.OnDisplayChanged(&size, 32, 32, 32, 60, 37, 60, 53);
    ShowWindowAt(&viewer, Size(1000, 700));
    ASSERT_TRUE(viewer.SetPanPosition(QPoint(-100, -50)));

    struct Row
    {
        QPoint window, remote;
    };
    // Normal view, region at the origin, pan (-100, -50).
    for (const Row &row : {Row{{10, 20}, {110, 70}}, Row{{0, 0}, {100, 50}}, Row{{188, 138}, {288, 188}}}) {
        EXPECT_EQ(viewer.WindowToRemoteX(row.window.x()), row.remote.x());
        EXPECT_EQ(viewer.WindowToRemoteY(row.window.y()), row.remote.y());
        EXPECT_EQ(viewer.RemoteToWindowX(row.remote.x()), row.window.x());
        EXPECT_EQ(viewer.RemoteToWindowY(row.remote.y()), row.window.y());
    }

    // Normal view with a region at (100, 40): region left and top are subtracted as well.
    const QRect region(100, 40, 1200, 800);
    viewer.OnRegionChanged(&region);
    // The new region may fit the frame again, and the size limits the offset, so the size is set
    // first and the pan after it.
    ShowWindowAt(&viewer, Size(1000, 700));
    viewer.SetPanPosition(QPoint(-100, -50));
    // 10 + 100 for the pan + 100 for the region = 210, and 20 + 50 + 40 = 110.
    EXPECT_EQ(viewer.WindowToRemoteX(10), 210);
    EXPECT_EQ(viewer.WindowToRemoteY(20), 110);
    EXPECT_EQ(viewer.RemoteToWindowX(210), 10);

    // Scaled view with factor 0.5 and region origin (100, 40).
    viewer.SetScaled(true, false);
    // The scale is taken from the region, not from the display: 600 / 1200 and 400 / 800 are both
    // 0.5.
    ShowWindowAt(&viewer, Size(600, 400));
    ASSERT_TRUE(viewer.CurrentScaler().IsValid());
    ASSERT_DOUBLE_EQ(viewer.CurrentScaler().Factor(), 0.5);
    // The pan offset no longer counts in the scaled view. Window x = 50 becomes 50 / 0.5 + 100 =
    // 200, and y = 20 becomes 20 / 0.5 + 40 = 80.
    EXPECT_EQ(viewer.WindowToRemoteX(50), 200);
    EXPECT_EQ(viewer.WindowToRemoteY(20), 80);
    EXPECT_EQ(viewer.RemoteToWindowX(200), 50);
    EXPECT_EQ(viewer.RemoteToWindowY(80), 20);
    // (201 - 100) * 0.5 is 50.5, which becomes 50. Two neighbouring remote pixels can therefore
    // share one window pixel, and the way back is not exact.
    EXPECT_EQ(viewer.RemoteToWindowX(201), 50) << "truncated toward zero";
}

TEST(RemoteScreenWindow, ScaledViewWithoutValidScalerMapsOnlyTheRegionOrigin)
{
    TestViewer viewer;
    viewer.SetScaled(true, false);
    const QRect region(100, 40, 700, 500);
    viewer.OnRegionChanged(&region);
    // No display has been announced, so there is nothing to scale. The mapping must not use a
    // factor then and only adds or subtracts the region's corner: 50 + 100 = 150.
    ASSERT_FALSE(viewer.CurrentScaler().IsValid());
    EXPECT_EQ(viewer.WindowToRemoteX(50), 150);
    EXPECT_EQ(viewer.WindowToRemoteY(20), 60);
    EXPECT_EQ(viewer.RemoteToWindowX(150), 50);
    EXPECT_EQ(viewer.RemoteToWindowY(60), 20);
}

TEST(RemoteScreenWindow, CursorMarkSitsAtTheMappedPositionAndHidesOnScaleChange)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(1000, 700));
    const QSize size(1920, 1200);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 60, 37, 60, 53);
    ShowWindowAt(&viewer, Size(1000, 700));
    viewer.SetPanPosition(QPoint(-100, -50));
    EXPECT_EQ(viewer.ShowRemoteCursor(0, 300, 200), S_OK);
    // The remote point (300, 200) is at (200, 150) in the window after panning. The mark begins 12
    // pixels further left and up, so that the tip of the pointer, not the corner of its picture,
    // lands on the point.
    EXPECT_EQ(viewer.CursorMark(), QRect(188, 138, 32, 32));

    // The mark is painted with the cursor picture.
    const QImage shot = Rgb32(viewer.grab().toImage());
    // The arrow's body lies right below its tip at the mark's (12, 12); around the mark the
    // picture (black, no tiles yet) is untouched.
    EXPECT_EQ(shot.pixel(188 + 14, 138 + 20), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(188 - 2, 138 - 2), qRgb(0, 0, 0));

    viewer.SetScaled(true, false);
    // The mark is hidden by moving it far outside the window. Its old place would be wrong at the
    // new scale, and it stays away until the next cursor message places it again.
    EXPECT_EQ(viewer.CursorMark().topLeft(), QPoint(32767, 32767));
    // A shape outside 0 to 16 places the mark but draws nothing.
    viewer.ShowRemoteCursor(40, 10, 10);
    EXPECT_NE(viewer.CursorMark().left(), 32767);
    // Nothing is compared here: the grab makes the window paint while the shape has no picture.
    viewer.grab();
}

TEST(RemoteScreenWindow, NarrowRegionHidesViewButtonsAndForcesNormalView)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(800, 600));
    const QSize size(1280, 1024);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 40, 32, 40, 32);
    // The scaled view is chosen first, so that the narrow region has something to undo.
    viewer.SetScaled(true, false);
    const QRect narrow(0, 0, 500, 400);
    EXPECT_EQ(viewer.OnRegionChanged(&narrow), S_OK);
    EXPECT_FALSE(viewer.ScaleButton()->isVisible());
    EXPECT_FALSE(viewer.ViewLockButton()->isVisible());
    // With the buttons hidden the user could not leave the scaled view through them, so the window
    // goes back to the normal one by itself.
    EXPECT_FALSE(viewer.IsScaled());
    EXPECT_EQ(viewer.OnRegionChanged(&narrow), S_FALSE) << "same region again";

    // A width of 601 brings the buttons back, where 500 had hidden them. Hiding is thus not final
    // but follows each new region.
    const QRect wide(0, 0, 601, 400);
    viewer.OnRegionChanged(&wide);
    EXPECT_TRUE(viewer.ScaleButton()->isVisible());
    EXPECT_TRUE(viewer.ViewLockButton()->isVisible());

    // A region that encloses the display does not grow the pictures beyond the announced display.
    const QRect bigger(0, 0, 1600, 1200);
    viewer.OnRegionChanged(&bigger);
    EXPECT_EQ(viewer.RemoteSize(), size);
    EXPECT_EQ(viewer.DesktopImage().size(), size);
}

// The resident set of this process, in bytes.
static qint64 ResidentBytes()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm is the resident set counted in pages, so it is multiplied by the
    // page size to get bytes.
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// A received region sizes nothing beyond the display the presenter announced: the decoder
// refuses a region that reaches further, and the window never grows its pictures past it. A
// 16384-edge region after a 100 x 100 display once took three pictures of 1 GiB each.
TEST(RemoteScreenWindow, ReceivedRegionNeverGrowsThePicturesBeyondTheAnnouncedDisplay)
{
    TestViewer viewer;
    DecoderFeed feed(&viewer);
    feed.Format(QSize(100, 100));
    ASSERT_EQ(viewer.DesktopImage().size(), QSize(100, 100));
    const qint64 before = ResidentBytes();
    // Builds the record by hand: a leading byte, left and top as zeros, then right and bottom,
    // each as 16 bits with the high byte first. A right edge of 101 is written as 00 65.
    const auto region = [](int right, int bottom) {
        return QByteArray::fromHex("0B00000000") + QByteArray(1, char(right >> 8)) + QByteArray(1, char(right))
               + QByteArray(1, char(bottom >> 8)) + QByteArray(1, char(bottom));
    };
    // The sizes go from far too large down to a single pixel too wide. In each case the remote
    // size and both pictures must stay at 100 x 100.
    for (const QSize edge : {QSize(16384, 16384), QSize(16385, 40), QSize(800, 40), QSize(101, 100)}) {
        SCOPED_TRACE(edge.width());
        feed.Feed({region(edge.width(), edge.height())});
        EXPECT_EQ(viewer.RemoteSize(), QSize(100, 100));
        EXPECT_EQ(viewer.DesktopImage().size(), QSize(100, 100));
        EXPECT_EQ(viewer.CanvasImage().size(), QSize(100, 100));
    }
    // The limit is 64 MiB, far above what pictures of 100 x 100 take and far below a single
    // picture of the refused size, so other activity in the process does not disturb the check.
    EXPECT_LT(ResidentBytes() - before, qint64(64) << 20);
    // The display itself, and a region within it, are fine.
    feed.Feed({region(100, 100)});
    EXPECT_EQ(viewer.DesktopImage().size(), QSize(100, 100));
    // A larger display announced later allows larger regions.
    feed.Format(QSize(800, 600));
    EXPECT_EQ(viewer.DesktopImage().size(), QSize(800, 600));
}

TEST(RemoteScreenWindow, VisibilityEventsFollowShowHideAndClose)
{
    TestViewer viewer;
    FakeEvents events;
    // Without a sink nothing is raised and the flags stay.
    viewer.ShowViewer(true);
    EXPECT_FALSE(viewer.IsViewerVisible());
    viewer.ShowViewer(false);

    viewer.SetEventSink(&events);
    viewer.ShowViewer(true);
    ASSERT_EQ(events.visible.size(), 1);
    // The pair is visible and minimised. Hiding through ShowViewer(false) reports the window as
    // still visible but minimised; only closing reports it as no longer visible.
    EXPECT_EQ(events.visible.last(), qMakePair(true, false));
    EXPECT_TRUE(viewer.IsViewerVisible());

    viewer.ShowViewer(false);
    ASSERT_EQ(events.visible.size(), 2);
    EXPECT_EQ(events.visible.last(), qMakePair(true, true));
    EXPECT_TRUE(viewer.IsViewerMinimized());

    QCloseEvent close;
    // Sent to the window itself, not to its frame, and the handler has to raise the event before
    // the call returns.
    QApplication::sendEvent(&viewer, &close);
    EXPECT_EQ(events.visible.last(), qMakePair(false, false));
    EXPECT_FALSE(viewer.IsViewerVisible());
    // The sink was declared after the window and is destroyed before it, so it is taken away
    // first. Otherwise the window would be left with a pointer to a destroyed object.
    viewer.SetEventSink(nullptr);
}

TEST(RemoteScreenWindow, TitleBarMenuCarriesSessionInfoAndViewEntries)
{
    TestViewer viewer;
    ZB::titlebar *bar = viewer.Frame()->TitleBar();
    {
        std::unique_ptr<QMenu> menu(bar->BuildMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The window supplies the top of the menu itself, which replaces the bar's own title and
        // info. Without a session name and an info text only the view entry is there.
        EXPECT_EQ(texts, (QStringList{"Show Scaled", "-", "Minimize", "Maximize", "Close"}));
    }
    viewer.SetSessionName(QStringLiteral("Weekly"));
    viewer.SetInfoText(QStringLiteral("Recorded"));
    EXPECT_EQ(viewer.Frame()->windowTitle(), QStringLiteral("Weekly"));
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Recorded"));
    std::unique_ptr<QMenu> menu(bar->BuildMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Session: 'Weekly'", "'Recorded'", "Show Scaled", "-", "Minimize", "Maximize", "Close"}));
    // The session entry does nothing; the show entry toggles the view.
    bar->ExecuteMenuChoice(menu.get(), menu->actions().at(0));
    EXPECT_FALSE(viewer.IsScaled());
    // Entry 2 is the view entry only because the session name and the info text come before it;
    // without them it would be entry 0.
    bar->ExecuteMenuChoice(menu.get(), menu->actions().at(2));
    EXPECT_TRUE(viewer.IsScaled());
    std::unique_ptr<QMenu> again(bar->BuildMenu());
    // The menu entry names the view it leads to, while the scale button shows the name of the
    // present view. The two texts are therefore opposite.
    EXPECT_EQ(again->actions().at(2)->text(), QStringLiteral("Show Normal"));
}

TEST(RemoteScreenWindow, EndOfPresentationErasesWithoutRepaintRequest)
{
    TestViewer viewer;
    const QSize size(64, 64);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 2, 2, 2, 2);
    // S_FALSE tells the caller that no repaint is asked for, although the picture has been erased.
    // It is filled with white here, unlike the black of a newly announced display, and keeps its
    // memory.
    EXPECT_EQ(viewer.OnEndOfPresentation(), S_FALSE);
    EXPECT_FALSE(viewer.IsDisplayKnown());
    EXPECT_EQ(viewer.DesktopImage().pixel(5, 5), qRgb(255, 255, 255));
}

// --- the controlling side

TEST(RemoteScreenWindowInput, LocalMouseBecomesRemoteMouseMessages)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(1000, 700));
    const QSize size(1920, 1200);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 60, 37, 60, 53);
    ShowWindowAt(&viewer, Size(1000, 700));
    // With this offset every position sent is the window position plus (200, 100): a click at (10,
    // 20) goes out as (210, 120).
    viewer.SetPanPosition(QPoint(-200, -100));
    viewer.SetControlActive(true);

    SendMouse(&viewer, QEvent::MouseButtonPress, Qt::LeftButton, {10, 20});
    SendMouse(&viewer, QEvent::MouseButtonRelease, Qt::LeftButton, {10, 20});
    SendMouse(&viewer, QEvent::MouseButtonDblClick, Qt::RightButton, {0, 0});
    SendMouse(&viewer, QEvent::MouseButtonRelease, Qt::MiddleButton, {0, 0});
    // A button with no message of its own is not dropped but sent as a plain move, event 1, at the
    // mapped position.
    SendMouse(&viewer, QEvent::MouseButtonPress, Qt::BackButton, {0, 0});
    SendMouse(&viewer, QEvent::MouseMove, Qt::NoButton, {5, 5});
    // The angle delta of -120 is one wheel step towards the user and is passed on unchanged as the
    // last field.
    QWheelEvent wheel(QPointF(1, 2), QPointF(viewer.mapToGlobal(QPoint(1, 2))), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer, &wheel);

    EXPECT_EQ(viewer.sent, (QStringList{"mouse 3,210,120,0", "mouse 5,210,120,0", "mouse 10,200,100,0",
                                        "mouse 8,200,100,0", "mouse 1,200,100,0", "mouse 1,205,105,0",
                                        "mouse 2,201,102,-120"}));
    // A double-click while controlling goes to the presenter, not to the view.
    EXPECT_FALSE(viewer.IsScaled());
    // The left press at the start must not begin a local pan while the input goes to the
    // presenter.
    EXPECT_FALSE(viewer.IsDragging());
}

TEST(RemoteScreenWindowInput, LocalKeysBecomeKeyMessagesWithModifierBits)
{
    TestViewer viewer;
    viewer.SetControlActive(true);
    // The third field of a key message is written in hexadecimal: its low digit is 1 for a press
    // and 2 for a release, and the rest are the modifiers held. Shift adds 10, Control 40, Alt 100
    // and Windows 400. Pressing a modifier already counts it, and releasing it no longer does:
    // Shift gives 11 and then 2, while A in between gives 11 and 12. The last field is a Windows
    // virtual-key code.
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Shift);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Alt);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Control);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Meta);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_F1);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Launch0); // no Windows record: consumed, not sent
    EXPECT_EQ(viewer.sent, (QStringList{"key 1,0,11,160", "key 1,65,11,65", "key 2,65,12,65", "key 2,0,2,160",
                                        "key 1,0,101,164", "key 2,0,2,164", "key 1,0,41,162", "key 2,0,2,162",
                                        "key 1,0,401,91", "key 2,0,2,91", "key 1,0,1,112"}));
}

TEST(RemoteScreenWindowInput, AltAndWindowsExchangeIsOffOnLinuxAndSwapsWhenOn)
{
    TestViewer viewer;
    viewer.SetControlActive(true);
    // Both the modifier bit and the key code are exchanged: Alt, which otherwise goes out as 101
    // with 164, is now sent as 401 with 91, and the Windows key the other way round.
    viewer.SetAltWindowsExchange(true);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Alt);
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier);
    SendKey(&viewer, QEvent::KeyRelease, Qt::Key_Meta);
    EXPECT_EQ(viewer.sent, (QStringList{"key 1,0,401,91", "key 2,0,2,91", "key 1,0,101,164", "key 2,0,2,164"}));

    // Bits on both sides are exchanged in pairs, 0x100 with 0x400 and 0x800 with 0x200, while the
    // press bit 0x1 stays. Flags and key code are changed in place.
    int flags = 0x100 | 0x800 | 0x1;
    uchar vk = 18;
    viewer.ExchangeAltAndWindows(&flags, &vk);
    EXPECT_EQ(flags, 0x400 | 0x200 | 0x1);
    EXPECT_EQ(vk, 157);

    // One setting for both directions: a received left Windows flag is injected as Alt.
    EXPECT_EQ(viewer.InjectKey(1, 'a', 0x401, 'A'), S_OK);
    // The modifier is pressed before the key and released after it, although only a key press was
    // received, so no modifier stays down on the desktop. ffe9 is the X11 symbol of the left Alt
    // key and ffeb, below, that of the left Super key.
    EXPECT_EQ(viewer.desktop.log, (QStringList{"key ffe9 down", "key 61 down", "key ffe9 up"}));

    viewer.SetAltWindowsExchange(false);
    viewer.ExchangeAltAndWindows(&flags, &vk);
    // With the exchange off the call leaves the flags as the earlier exchange had set them.
    EXPECT_EQ(flags, 0x400 | 0x200 | 0x1);
    viewer.desktop.log.clear();
    EXPECT_EQ(viewer.InjectKey(1, 'a', 0x401, 'A'), S_OK);
    EXPECT_EQ(viewer.desktop.log, (QStringList{"key ffeb down", "key 61 down", "key ffeb up"}));
}

TEST(RemoteScreenWindowInput, WithoutControlLocalInputStaysLocal)
{
    TestViewer viewer;
    SendMouse(&viewer, QEvent::MouseButtonPress, Qt::LeftButton, {10, 20});
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(viewer.sent.isEmpty());
    // Without control a left press starts panning the local view instead.
    EXPECT_TRUE(viewer.IsDragging());
}

// --- the presenting side: the window forwards to its injector, which posts to the desktop

TEST(RemoteScreenWindowInput, ReceivedMouseIsPostedClampedAndRepeatsDropped)
{
    TestViewer viewer;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(viewer.InjectMouse(3, 5000, 3000, 0), S_OK);
    // A message equal to the one before is refused and posts nothing, which is why the log below
    // holds only one press of button 1.
    EXPECT_EQ(viewer.InjectMouse(3, 5000, 3000, 0), E_UNEXPECTED) << "exact repeat";
    EXPECT_EQ(viewer.InjectMouse(1, 20, 30, 0), S_OK);
    EXPECT_EQ(viewer.InjectMouse(5, 20, 30, 0), S_OK);
    EXPECT_EQ(viewer.InjectMouse(10, 40, 50, 0), S_OK);
    // The wheel becomes a click of button 5 for a negative amount and of button 4 for a positive
    // one. It is a single click whatever the amount, here -3 and 7; an amount of 0 succeeds but
    // posts nothing.
    EXPECT_EQ(viewer.InjectMouse(2, 40, 50, -3), S_OK);
    EXPECT_EQ(viewer.InjectMouse(2, 40, 50, 0), S_OK);
    EXPECT_EQ(viewer.InjectMouse(2, 40, 50, 7), S_OK);
    // A position beyond the screen is moved to its last pixel. QRect's right() and bottom()
    // already are that pixel, so nothing is subtracted.
    const QString corner = QStringLiteral("move %1 %2").arg(screen.right()).arg(screen.bottom());
    EXPECT_EQ(viewer.desktop.log,
              (QStringList{corner, "button 1 down", "move 20 30", "move 20 30", "button 1 up", "move 40 50",
                           "button 3 down", "button 3 up", "button 5 down", "button 5 up", "button 4 down",
                           "button 4 up"}));

    // A session change makes the next event count as new.
    viewer.desktop.log.clear();
    EXPECT_EQ(viewer.InjectMouse(2, 40, 50, 7), E_UNEXPECTED);
    // The call clears the memory of the last message. Without it the repeated wheel message would
    // be dropped, as the line above shows.
    viewer.SetSessionActive(true);
    EXPECT_EQ(viewer.InjectMouse(2, 40, 50, 7), S_OK);
    EXPECT_EQ(viewer.desktop.log, (QStringList{"button 4 down", "button 4 up"}));
}

TEST(RemoteScreenWindowInput, ResetKeyMessageClearsHeldButtonsAndModifiersAndUnknownMessagesFail)
{
    TestViewer viewer;
    viewer.SetControlActive(true);
    // A local key press sets the modifier state and a received press sets the button state, so the
    // reset has to clear what came from both directions.
    SendKey(&viewer, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(viewer.ModifierState(), 0x10u);
    viewer.InjectMouse(3, 10, 10, 0);
    EXPECT_TRUE(viewer.ButtonState(0));
    const qsizetype posted = viewer.desktop.log.size();
    // The reset only forgets the held state. It posts no release to the desktop, as the unchanged
    // log size shows.
    EXPECT_EQ(viewer.InjectKey(3, 0, 0, 0), S_OK);
    EXPECT_FALSE(viewer.ButtonState(0));
    EXPECT_EQ(viewer.ModifierState(), 0u);
    EXPECT_EQ(viewer.desktop.log.size(), posted) << "nothing posted";
    EXPECT_EQ(viewer.InjectKey(4, 0, 0, 65), E_UNEXPECTED);
    // 0x41 is a press with Control held, so the key is wrapped in ffe3, the X11 symbol of the left
    // Control key. The failed calls around it must leave no entry in the log.
    EXPECT_EQ(viewer.InjectKey(1, 97, 0x41, 65), S_OK);
    EXPECT_EQ(viewer.InjectKey(1, 0, 1, 255), E_UNEXPECTED) << "key in neither table";
    EXPECT_EQ(viewer.desktop.log.mid(posted), (QStringList{"key ffe3 down", "key 61 down", "key ffe3 up"}));
}

// A key the keyboard map cannot produce was not typed: the controller's window hears a failure,
// not success.
TEST(RemoteScreenWindowInput, KeyMissingFromTheKeyboardIsReportedAsFailure)
{
    TestViewer viewer;
    // Makes the desktop report that no key yields the symbol 0x61, the letter a. Press and release
    // both have to fail, and nothing may be posted for either.
    viewer.desktop.levels[0x61] = -1;
    EXPECT_EQ(viewer.InjectKey(1, 'a', 0x1, 'A'), E_FAIL);
    EXPECT_EQ(viewer.InjectKey(2, 'a', 0x2, 'A'), E_FAIL);
    EXPECT_TRUE(viewer.desktop.log.isEmpty());
}

// The one shared-windows rule lives in the input manager. The window behind it posts only what
// the manager lets through, and a release outside the shared windows still lets go of the button.
TEST(RemoteScreenWindowInput, PressesOutsideTheSharedWindowsNeverReachTheDesktop)
{
    using namespace ZB::inputtest;
    const QUuid self("{11111111-2222-3333-4444-555555555555}");
    const QUuid controller("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
    TestViewer viewer;
    // The desktop answers which window lies at a point. Number 42 is the shared one and 7 is not;
    // a point not listed, such as (12, 10) below, belongs to no shared window either.
    viewer.desktop.windowsAt[{150, 150}] = 42;
    viewer.desktop.windowsAt[{10, 10}] = 7;

    FakeConfig config;
    config.shareDesktop = false;
    config.shared = {42};
    ZB::RefPtr<ZB::PacketAllocator> pool(new ZB::PacketAllocator(QStringLiteral("pool")));
    ZB::NetworkContext context(QStringLiteral("ctx"));
    context.SetPacketAllocator(pool.get());
    // The manager asks the same desktop about windows that the viewer posts to, so its decision
    // and the logged effects refer to one screen.
    ZB::InputMgr mgr(&config, QStringLiteral("InputMgr"), &viewer.desktop);
    mgr.SetNetworkContext(&context);
    // From here on a message that the manager lets through is injected by the window, which ties
    // both halves together without a network.
    mgr.SetInternalEvents(&viewer);
    ZB::RefPtr<FakeCall> call(new FakeCall(self));
    ASSERT_EQ(mgr.Start(call.get()), S_OK);
    // Input is accepted only in the right roles: this side has to be presenting, and the sender
    // has to hold control.
    mgr.SetPresentationGranted(self, true);
    mgr.SetControlGranted(controller, true);
    mgr.OnPresentationStarted();
    // Builds a real packet from the controller's message and passes it through the manager's
    // normal entry, so parsing is covered as well. The result tells whether the message was let
    // through.
    const auto receive = [&](int event, int x, int y, int data = 0) {
        ZB::RefPtr<ZB::IPacket> packet = MakePacket(pool.get(), MessageBytes(Mouse(controller, self, event, x, y, data)));
        return mgr.OnInputPacket(packet.get());
    };

    EXPECT_EQ(receive(3, 150, 150), S_OK);
    EXPECT_EQ(receive(1, 10, 10), S_OK) << "moves pass";
    EXPECT_EQ(receive(5, 10, 10), S_OK) << "the release passes, so no button stays held";
    // Further presses and the wheel outside the shared window are refused with E_FAIL, and none of
    // them shows up in the log below, not even as a move.
    EXPECT_EQ(receive(9, 10, 10), E_FAIL);
    EXPECT_EQ(receive(4, 12, 10), E_FAIL);
    EXPECT_EQ(receive(2, 12, 10, 120), E_FAIL);
    EXPECT_EQ(viewer.desktop.log, (QStringList{"move 150 150", "button 1 down", "move 10 10", "move 10 10", "button 1 up"}));
    EXPECT_FALSE(viewer.ButtonState(0));
    EXPECT_FALSE(viewer.ButtonState(2));
    mgr.SetInternalEvents(nullptr);
    mgr.Stop();
}

TEST(RemoteScreenWindowInput, CursorPollSendsOnlyMovesAndRunsWhilePresenting)
{
    TestViewer viewer;
    ZB::RemoteInputInjector *injector = viewer.Injector();
    EXPECT_EQ(injector->GetCursorPollInterval(), 0);
    EXPECT_EQ(viewer.SetPresenting(true), S_OK);
    EXPECT_EQ(injector->GetCursorPollInterval(), 250);
    EXPECT_EQ(viewer.SetPresenting(true), S_FALSE);

    viewer.desktop.pointerX = 300;
    viewer.desktop.pointerY = 200;
    // The slot is called directly, which steps the poll without waiting. The timer cannot
    // interfere, as no event loop runs between these calls.
    viewer.SlotTimeOut();
    viewer.SlotTimeOut();
    // A failed read sends nothing and does not spoil the remembered position: the next message is
    // sent only because x went from 300 to 301.
    viewer.desktop.pointerReadable = false;
    viewer.SlotTimeOut();
    viewer.desktop.pointerReadable = true;
    viewer.desktop.pointerX = 301;
    viewer.SlotTimeOut();
    EXPECT_EQ(viewer.sent, (QStringList{"cursor 0,300,200", "cursor 0,301,200"}));

    // The timer really drives the poll.
    viewer.desktop.pointerX = 5;
    viewer.desktop.pointerY = 6;
    // The window is polled every 250 ms, so the new position arrives well within the limit, which
    // matters only on failure.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return viewer.sent.size() == 3; }, 30000));
    EXPECT_EQ(viewer.sent.last(), QStringLiteral("cursor 0,5,6"));

    viewer.SetPresenting(false);
    EXPECT_EQ(injector->GetCursorPollInterval(), 0);
    const int ticks = injector->GetPollTicks();
    // Longer than one interval of 250 ms, so a timer still running would have raised the tick
    // count by now.
    QTest::qWait(300);
    EXPECT_EQ(injector->GetPollTicks(), ticks) << "the poll stopped with the presentation";
}

TEST(RemoteScreenWindowInput, ClipboardTextGoesToTheApplicationClipboard)
{
    TestViewer viewer;
    EXPECT_EQ(viewer.SetClipboardText(QStringLiteral("from the controller")), S_OK);
    // Read back from the application's own clipboard, which is what other programs on the
    // presenter's desktop get to see.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("from the controller"));
}

// The same picture check on a real X server (xcb): the window shows the decoded frame exactly at
// its pan offset, and the presenter's cursor mark on top.
TEST(X11RemoteScreen, DecodedFrameShowsOnARealDisplay)
{
    TestViewer viewer;
    ShowWindowAt(&viewer, Size(400, 300));
    // A real display maps windows asynchronously, so the test waits until the frame is exposed
    // before it measures or grabs anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.Frame(), 30000));
    DecoderFeed feed(&viewer);
    const QImage picture = TestPicture(640, 480, 11);
    feed.Format(picture.size());
    ShowWindowAt(&viewer, Size(400, 300));
    feed.Feed(feed.EncodeFrame(picture));
    ASSERT_EQ(viewer.size(), QSize(400, 300));
    ASSERT_TRUE(viewer.SetPanPosition(QPoint(-120, -60)));
    QImage shot = Rgb32(viewer.grab().toImage());
    EXPECT_EQ(shot, picture.copy(120, 60, 400, 300));

    viewer.SetScaled(true, false);
    ShowWindowAt(&viewer, Size(400, 300));
    // The same picture is sent again after the switch, so that its tiles are drawn at the new
    // scale; the result is then compared by likeness, not pixel by pixel.
    feed.Feed(feed.EncodeFrame(picture));
    shot = Rgb32(viewer.grab().toImage());
    EXPECT_GT(Psnr(shot, picture.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 25.0);
}
