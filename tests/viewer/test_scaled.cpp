// The scale factor and switching between the scaled and the normal view.

#include "test_window_support.h"

#include "viewer/scaledview.h"
#include "viewer/viewerframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace telarix::test;
using ZB::ZbScaler;

// Each row gives ZbScaler a source size, a room and one tile size used for all four tile
// arguments. The factor is the smaller of the two ratios, and a tile edge is multiplied by it and
// cut to a whole number: 800 / 1600 is 0.5 and 500 / 1200 about 0.4167, so a tile of 50 becomes
// 20, not 21. An invalid scaler keeps its tile sizes unscaled.
TEST(ScaledView, ScalerTable)
{
    struct Row
    {
        int srcW, srcH, dstW, dstH, tile;
        bool scaled;
        bool valid;
        // Checked for invalid rows too. It is 1.0 in three of them, but the row whose factor is
        // too small still reports the computed 0.0005, so only IsValid() tells whether the factor
        // may be used.
        double factor;
        int scaledTile;
    };
    const Row rows[] = {
        {1600, 1200, 800, 500, 50, true, true, 500.0 / 1200.0, 20},  // the height limits
        {1024, 768, 256, 192, 32, true, true, 0.25, 8},              // both ratios equal
        {800, 600, 1600, 1200, 25, true, true, 2.0, 50},             // growing is allowed
        {1600, 1200, 800, 500, 50, false, false, 1.0, 50},           // normal view: never valid
        {1600, 1200, 0, 500, 50, true, false, 1.0, 50},              // a size below 1
        {100000, 100, 50, 100, 40, true, false, 0.0005, 40},         // factor not above 0.001
        {1600, 1200, 16, 12, 50, true, false, 1.0, 50},              // a tile would vanish: restored
    };
    for (const Row &r : rows) {
        const ZbScaler s(r.srcW, r.srcH, r.dstW, r.dstH, r.tile, r.tile, r.tile, r.tile, QRect(), r.scaled);
        EXPECT_EQ(s.IsValid(), r.valid) << r.srcW << "x" << r.srcH << " into " << r.dstW << "x" << r.dstH;
        EXPECT_DOUBLE_EQ(s.Factor(), r.factor) << r.srcW << " " << r.dstW;
        EXPECT_EQ(s.tileWidth, r.scaledTile) << r.srcW << " " << r.dstW;
        EXPECT_EQ(s.lastRowHeight, r.scaledTile);
    }
    // DrawFactor() need not equal Factor(): 256 / 1024 = 0.25 is drawn with 0.251, while 0.5 stays
    // 0.5.
    const ZbScaler quarter(1024, 768, 256, 192, 32, 32, 32, 32, QRect(), true);
    EXPECT_DOUBLE_EQ(quarter.DrawFactor(), 0.251);
    const ZbScaler half(1024, 768, 512, 384, 32, 32, 32, 32, QRect(), true);
    EXPECT_DOUBLE_EQ(half.DrawFactor(), 0.5);
}

TEST(ScaledView, ScalersDifferOnlyBySizesValidityOrAThousandth)
{
    const ZbScaler a(1000, 1000, 500, 500, 10, 10, 10, 10, QRect(), true);
    const ZbScaler same(1000, 1000, 500, 500, 10, 10, 10, 10, QRect(1, 2, 3, 4), true);
    EXPECT_FALSE(a.Differs(same)) << "the region is not compared";
    // One more pixel of width leaves the factor at min(0.501, 0.5) = 0.5, so here the size alone
    // has to make the difference.
    const ZbScaler wider(1000, 1000, 501, 500, 10, 10, 10, 10, QRect(), true);
    EXPECT_TRUE(a.Differs(wider));
    const ZbScaler unscaled(1000, 1000, 500, 500, 10, 10, 10, 10, QRect(), false);
    EXPECT_TRUE(a.Differs(unscaled));
}

TEST(ScaledView, SwitchingViewsManagesButtonsAndThePanTimer)
{
    // The pan timer exists only in the normal view: it is gone after the switch to the scaled view
    // and there again after the switch back. A pointer from PanTimer() therefore must not be kept
    // across SetScaled().
    TestViewer viewer;
    QSignalSpy localResize(&viewer, &ZB::ZbViewer::SignalLocalResize);
    ASSERT_NE(viewer.PanTimer(), nullptr);
    EXPECT_EQ(viewer.PanTimer()->interval(), 50);
    EXPECT_FALSE(viewer.PanTimer()->isActive()) << "nothing to pan by yet";

    EXPECT_EQ(viewer.SetScaled(true, false), S_OK);
    EXPECT_EQ(viewer.ScaleButton()->text(), QStringLiteral("Scaled"));
    EXPECT_FALSE(viewer.ViewLockButton()->isEnabled());
    EXPECT_EQ(viewer.ViewLockButton()->text(), QStringLiteral("View Locked"));
    EXPECT_EQ(viewer.PanTimer(), nullptr);
    EXPECT_EQ(localResize.count(), 1);
    EXPECT_FALSE(localResize.at(0).at(0).toBool());

    // Asking for the view already shown returns S_FALSE and emits nothing, unless the second
    // argument forces the switch, as it does further down.
    EXPECT_EQ(viewer.SetScaled(true, false), S_FALSE);
    EXPECT_EQ(localResize.count(), 1) << "nothing emitted when unchanged";

    EXPECT_EQ(viewer.SetScaled(false, false), S_OK);
    EXPECT_EQ(viewer.ScaleButton()->text(), QStringLiteral("Normal"));
    EXPECT_TRUE(viewer.ViewLockButton()->isEnabled());
    EXPECT_EQ(viewer.ViewLockButton()->text(), QStringLiteral("View Unlocked"));
    ASSERT_NE(viewer.PanTimer(), nullptr);
    int panTimers = 0;
    // findChildren() searches all descendants, so an old pan timer still parented to the window
    // would raise the count to 2.
    for (QTimer *timer : viewer.findChildren<QTimer *>())
        panTimers += timer->interval() == 50 ? 1 : 0;
    EXPECT_EQ(panTimers, 1) << "exactly one pan timer";
    EXPECT_EQ(viewer.SetScaled(false, true), S_OK) << "forced";
    // One signal for each of the three calls that returned S_OK: to scaled, back to normal, and
    // the forced one.
    EXPECT_EQ(localResize.count(), 3);

    // The scale button names the view shown and toggles it (queued).
    viewer.ScaleButton()->click();
    // The click returns before the view has changed. Waiting runs the event loop, which delivers
    // the queued call.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return viewer.IsScaled(); }, 30000));
}

TEST(ScaledView, DoubleClickTogglesTheViewUnlessControlling)
{
    TestViewer viewer;
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&viewer, &dbl);
    EXPECT_TRUE(viewer.IsScaled());
    // With control active the same event is sent on as input instead of toggling the view. The
    // single entry in the sent list is this second double-click; the first one left nothing there.
    viewer.SetControlActive(true);
    QApplication::sendEvent(&viewer, &dbl);
    EXPECT_TRUE(viewer.IsScaled());
    EXPECT_EQ(viewer.sent.size(), 1);
}

TEST(ScaledView, NormalViewKeepsAnInvalidScalerAndClampsThePanOffset)
{
    TestViewer viewer;
    viewer.ShowViewer(true);
    const QSize size(1024, 768);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 32, 24, 32, 24);
    ZB::customframe *frame = viewer.Frame();
    // A widget clamps resize() to its minimum and maximum size, so the limits are lifted before
    // the frame is given a size of the test's choosing.
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // What the frame needs around the window. Adding it to a wanted window size gives the frame
    // size to ask for.
    const QSize chrome = frame->size() - viewer.size();
    frame->resize(QSize(512, 384) + chrome);
    ASSERT_EQ(viewer.size(), QSize(512, 384));
    // In the normal view the scaler is invalid but still records the room it was built for.
    EXPECT_FALSE(viewer.CurrentScaler().IsValid());
    EXPECT_EQ(viewer.CurrentScaler().dstW, 512);
    // The offset may run from window size minus picture size up to 0, here from 512 - 1024 = -512
    // and 384 - 768 = -384, so this one is accepted as it is. At 800 x 600 the lowest values are
    // -224 and -168.
    viewer.SetPanPosition(QPoint(-500, -300));
    EXPECT_EQ(viewer.PanOffset(), QPoint(-500, -300));
    // Growing the window pulls the offset back into range.
    frame->resize(QSize(800, 600) + chrome);
    EXPECT_EQ(viewer.PanOffset(), QPoint(-224, -168));

    viewer.SetScaled(true, false);
    // The limits are lifted a second time, as switching the view may have fitted the frame again.
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame->resize(QSize(256, 192) + chrome);
    ASSERT_TRUE(viewer.CurrentScaler().IsValid());
    EXPECT_DOUBLE_EQ(viewer.CurrentScaler().Factor(), 0.25);
    EXPECT_EQ(viewer.CurrentScaler().tileWidth, 8);
}

// The scaled view fills the window's room on one side, and the window keeps its size when the
// picture's frame is fitted again (a region, the playback mode, another monitor): the fitting once
// scaled the whole frame, title bar included, by the present factor, so that each fitting shrank
// the window and the picture with it, down to a quarter with black beside it.
TEST(ScaledView, TheScaledPictureFillsItsRoomAndRefittingKeepsIt)
{
    TestViewer viewer;
    viewer.ShowViewer(true);
    const QSize size(1600, 1000);
    viewer.OnDisplayChanged(&size, 32, 32, 32, 50, 42, 32, 8);
    ZB::customframe *frame = viewer.Frame();
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize chrome = frame->size() - viewer.size();
    // Well inside the screen, so that the fitting is bound by the picture alone.
    frame->resize(QSize(480, 400) + chrome);
    ASSERT_EQ(viewer.SetScaled(true, false), S_OK);
    // True once the scaled picture touches the room in at least one direction. The factor counts
    // device pixels and the widget size logical ones, hence the division by the pixel ratio; one
    // pixel is allowed for rounding. With a room of 480 x 400 and a ratio of 1, the factor is 0.3
    // and the picture 480 x 300: the width matches and that is enough.
    const auto fills = [&] {
        const ZB::ZbScaler scaler = viewer.CurrentScaler();
        if (!scaler.IsValid())
            return false;
        const QSize picture(qRound(size.width() * scaler.Factor() / viewer.PixelRatio()),
                            qRound(size.height() * scaler.Factor() / viewer.PixelRatio()));
        const QSize room = viewer.size();
        return qAbs(picture.width() - room.width()) <= 1 || qAbs(picture.height() - room.height()) <= 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(fills, 30000));
    // Measured once, before the loop, so that small losses in each of the three fittings add up
    // against the same reference instead of hiding within the tolerance.
    const QSize room = viewer.size();
    const double factor = viewer.CurrentScaler().Factor();
    for (int fitting = 1; fitting <= 3; ++fitting) {
        SCOPED_TRACE(fitting);
        Q_EMIT viewer.SignalRemoteResize();
        EXPECT_TRUE(QTest::qWaitFor(fills, 30000));
        EXPECT_NEAR(viewer.CurrentScaler().Factor(), factor, 0.01);
        EXPECT_LE(qAbs(viewer.width() - room.width()), 2) << viewer.width() << " was " << room.width();
        EXPECT_LE(qAbs(viewer.height() - room.height()), 2) << viewer.height() << " was " << room.height();
    }
}
