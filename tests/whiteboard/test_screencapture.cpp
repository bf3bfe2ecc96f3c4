// The screen-capture region selector: resizing by its handles, moving, cancelling, and under a
// real X server the picture it takes compared with what `xwd -root` reads from the same area.

#include "whiteboard/tools/screencapturewidget.h"

#include "support/testsupport.h"

#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Exercises the region selector by sending its handles' signals and mouse events, then compares a
// captured picture with the X server's own root window. The enumerators are the numbers handle()
// takes, and they do not run in order around the frame. The X11 tests show a window of four known
// colours, lay the frame across its middle and accept with a double click. They then wait for
// closing() before reading the pixmap, because the picture is not ready until then.
enum { TopLeft = 0, TopMiddle = 1, TopRight = 2, LeftMiddle = 3, BottomRight = 4, BottomMiddle = 5, BottomLeft = 6,
       RightMiddle = 7 };

TEST(ScreenCapture, HandlesMoveTheirEdgesAndKeepThirtyPixels)
{
    struct Row
    {
        const char *name;
        int handle;
        // The pointer's position on the screen, and where inside the handle it was pressed.
        QPoint pos, offset;
        QRect expected; // from a frame at (100, 100), 450 by 450
    };
    // The frame starts as 100 to 549 both ways; QRect's two-point form includes its last pixel.
    // Handles are 8 wide, so bottom-right gives 600 + 8 - 5 = 603, and top-left gives 150 - 3 =
    // 147. The right-middle and top-right rows expect 601 for the same 600 and 5, so that first
    // sum does not carry over to them. A left edge dragged to 700 pushes the right one to 700 + 30
    // - 1 = 729.
    const Row rows[] = {
        {"bottom-right at offset 5", BottomRight, {600, 700}, {5, 5}, QRect(QPoint(100, 100), QPoint(603, 703))},
        {"right-middle at offset 5", RightMiddle, {600, 300}, {5, 5}, QRect(QPoint(100, 100), QPoint(601, 549))},
        {"top-right at offset 5", TopRight, {600, 50}, {5, 5}, QRect(QPoint(100, 45), QPoint(601, 549))},
        {"right-middle at offset 2", RightMiddle, {600, 300}, {2, 2}, QRect(QPoint(100, 100), QPoint(606, 549))},
        {"top-left", TopLeft, {150, 160}, {3, 3}, QRect(QPoint(147, 157), QPoint(549, 549))},
        {"bottom-middle", BottomMiddle, {0, 400}, {1, 6}, QRect(QPoint(100, 100), QPoint(549, 402))},
        {"left-middle past the right edge pushes it", LeftMiddle, {700, 300}, {0, 0},
         QRect(QPoint(700, 100), QPoint(729, 549))},
        {"top-left past both edges pushes them", TopLeft, {900, 900}, {0, 0}, QRect(QPoint(900, 900), QSize(30, 30))},
        {"bottom-right narrower than thirty", BottomRight, {105, 105}, {4, 4}, QRect(QPoint(100, 100), QSize(30, 30))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScreenCaptureWidget selector(nullptr, QPoint(100, 100));
        // Sends the handle's signal directly, so the arithmetic is checked without showing a
        // window or moving the mouse.
        Q_EMIT selector.handle(row.handle)->handleMoved(row.pos, row.offset);
        EXPECT_EQ(selector.geometry(), row.expected);
        // The handles and buttons follow the new size.
        const QSize size = selector.size();
        // An 8 pixel handle sits flush in the corner, and the buttons keep fixed distances from
        // the right edge.
        EXPECT_EQ(selector.handle(BottomRight)->pos(), QPoint(size.width() - 8, size.height() - 8));
        EXPECT_EQ(selector.acceptButton()->pos(), QPoint(size.width() - 36, 0));
        EXPECT_EQ(selector.cancelButton()->pos(), QPoint(size.width() - 61, 0));
    }
}

TEST(ScreenCapture, FirstFrameLayout)
{
    ScreenCaptureWidget selector(nullptr, QPoint(10, 20));
    EXPECT_EQ(selector.geometry(), QRect(10, 20, 450, 450));
    // The top and bottom handles start at 220 and the side ones at 221, which is (450 - 8) / 2.
    // The far edges give 450 - 8 = 442.
    EXPECT_EQ(selector.handle(TopMiddle)->pos(), QPoint(220, 0));
    EXPECT_EQ(selector.handle(LeftMiddle)->pos(), QPoint(0, 221));
    EXPECT_EQ(selector.handle(RightMiddle)->pos(), QPoint(442, 221));
    EXPECT_EQ(selector.handle(BottomMiddle)->pos(), QPoint(220, 442));
    EXPECT_EQ(selector.handle(TopLeft)->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(selector.handle(BottomLeft)->cursor().shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(selector.acceptButton()->toolTip(), QStringLiteral("Accept (Return)"));
    EXPECT_EQ(selector.cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
}

TEST(ScreenCapture, LeftDragMovesRightButtonDoesNot)
{
    ScreenCaptureWidget selector(nullptr, QPoint(100, 100));
    selector.show();
    // The right button goes first, while the frame is still at its starting place, so a wrong move
    // would show.
    QTest::mousePress(&selector, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseMove(&selector, QPoint(80, 90));
    QTest::mouseRelease(&selector, Qt::RightButton, {}, QPoint(80, 90));
    EXPECT_EQ(selector.pos(), QPoint(100, 100));
    QTest::mousePress(&selector, Qt::LeftButton, {}, QPoint(50, 50));
    // The closed hand lasts while the button is down; the release brings back the open one.
    EXPECT_EQ(selector.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&selector, QPoint(80, 90));
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, QPoint(80, 90));
    // Moved by the drag's distance, (80 - 50, 90 - 50) = (30, 40). The release adds nothing more.
    EXPECT_EQ(selector.pos(), QPoint(130, 140));
    EXPECT_EQ(selector.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(selector.size(), QSize(450, 450));
}

TEST(ScreenCapture, CancelGivesNullAndClosing)
{
    ScreenCaptureWidget selector(nullptr, QPoint(0, 0));
    // The spy is connected before the click, since the signal is counted straight after it.
    QSignalSpy closing(&selector, &ScreenCaptureWidget::closing);
    selector.show();
    EXPECT_TRUE(selector.handle(TopLeft)->isVisible());
    selector.cancelButton()->click();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(selector.isVisible());
    EXPECT_TRUE(selector.capturedPixmap().isNull());
    // Shown again, the controls come back.
    selector.show();
    EXPECT_TRUE(selector.acceptButton()->isVisible());
}

// A window with four solid quarters, so that any tint of the selector would show.
class Pattern : public QWidget
{
public:
    Pattern()
    {
        // Without a window frame the painted area starts at the screen's origin, so screen and
        // pattern coordinates agree.
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, 320, 240);
    }

protected:
    // The colours meet at (160, 120); the frames below are laid across that point.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 160, 120, QColor(200, 30, 40));
        painter.fillRect(160, 0, 160, 120, QColor(20, 180, 60));
        painter.fillRect(0, 120, 160, 120, QColor(250, 250, 250));
        painter.fillRect(160, 120, 160, 120, QColor(10, 10, 10));
    }
};

QByteArray toBgr(const QImage &source)
{
    // RGB32 stores one QRgb per pixel, which is what allows the scan lines to be read through a
    // QRgb pointer below.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    // Goes row by row with no padding, three bytes a pixel in the order blue, green, red, so the
    // result can be compared byte for byte with xwdArea().
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            bytes += char(qBlue(line[x])), bytes += char(qGreen(line[x])), bytes += char(qRed(line[x]));
    }
    return bytes;
}

QByteArray xwdArea(const QRect &area)
{
    // The directory and the dump in it are deleted on return, so the script has to read the file
    // before then.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("root.xwd"));
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), file});
    // A failure to start, a timeout or an error code gives an empty array, which the callers catch
    // by checking the size.
    if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0)
        return {};
    QByteArray out;
    if (telarix::test::runPython(QStringLiteral("xwd_to_bgr.py"),
                                 {file, QString::number(area.x()), QString::number(area.y()),
                                  QString::number(area.width()), QString::number(area.height())},
                                 &out) != 0)
        return {};
    // Drops the first line of the script's output; the pixel bytes follow it.
    return out.mid(out.indexOf('\n') + 1);
}

TEST(X11ScreenCapture, GrabEqualsTheRootWindowAndHoldsNoFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform on an X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        GTEST_SKIP() << "needs xwd";
    Pattern pattern;
    pattern.show();
    // The pattern must be on the screen before the capture, or the colours compared below would
    // not be there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern, 30000));

    ScreenCaptureWidget selector(nullptr, QPoint(100, 60));
    // Shrinks the first frame from 450 by 450 to 120 by 100. With an offset of 8 the handle's
    // width cancels out, so the position is the last pixel inside: 219 + 8 - 8 = 219.
    Q_EMIT selector.handle(BottomRight)->handleMoved(QPoint(100 + 120 - 1, 60 + 100 - 1), QPoint(8, 8));
    ASSERT_EQ(selector.geometry(), QRect(100, 60, 120, 100));
    QSignalSpy closing(&selector, &ScreenCaptureWidget::closing);
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector, 30000));
    // A double click accepts the region. The selector hides at once, but the picture is taken
    // later.
    QTest::mouseDClick(&selector, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_FALSE(selector.isVisible());
    // wait() counts a signal that arrives during the wait, so closing() has to come from the event
    // loop and not from within the double click.
    ASSERT_TRUE(closing.wait(30000));

    const QImage captured = selector.capturedPixmap().toImage();
    ASSERT_EQ(captured.size(), QSize(120, 100));
    // Untinted pattern colours on either side of the pattern's middle.
    EXPECT_EQ(captured.pixel(10, 10), qRgb(200, 30, 40));
    // Frame pixel (100, 10) is screen pixel (200, 70), right of the colour change at 160; (10, 90)
    // is (110, 150), below the one at 120.
    EXPECT_EQ(captured.pixel(100, 10), qRgb(20, 180, 60));
    EXPECT_EQ(captured.pixel(10, 90), qRgb(250, 250, 250));
    const QByteArray root = xwdArea(selector.geometry());
    // Three bytes for each pixel; the empty array of a failed dump stops the test here.
    ASSERT_EQ(root.size(), 120 * 100 * 3);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both byte arrays.
    EXPECT_TRUE(root == toBgr(captured));

    // A cancel after a capture leaves nothing to read.
    selector.show();
    selector.cancelButton()->click();
    // One signal from the capture and one from the cancel.
    EXPECT_EQ(closing.count(), 2);
    EXPECT_TRUE(selector.capturedPixmap().isNull());
}

// At a desktop scale of 200 % the frame's geometry counts logical pixels, each two device pixels
// wide: the capture holds the device pixels of the framed area, as `xwd -root` reads them. The
// scale is read when the application starts, so the check runs in a child of this binary.
TEST(X11ScreenCapture, AtDoubleScaleTheCaptureHoldsTheFramedDevicePixels)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform on an X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        GTEST_SKIP() << "needs xwd";
    // Has to match this test's suite and name exactly, as it is the filter that makes the child
    // run this test.
    const char *const kName = "X11ScreenCapture.AtDoubleScaleTheCaptureHoldsTheFramedDevicePixels";
    // The parent takes this branch, starts the child with the scale set and returns; in the child
    // the variable is already 2, so it goes on to the real check.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != QLatin1String("2")) {
        // Starts from a copy of the parent's environment, so the child keeps the settings it needs
        // to reach the same display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        QProcess child;
        child.setProcessEnvironment(env);
        // Error output joins the normal output, so a failure in the child is shown in full by the
        // parent.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(kName)});
        ASSERT_TRUE(child.waitForFinished(600000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        // A child that skips the test also exits with 0, but then reports no passed test, so the
        // exit code alone is not enough.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        return;
    }
    // Everything below relies on the scale being in force, so the test stops here if it is not.
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    Pattern pattern; // logical 320 x 240 at the origin: device pixels 640 x 480
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern, 30000));

    ScreenCaptureWidget selector(nullptr, QPoint(100, 60));
    // Handle positions count logical pixels too, so the numbers are the same as at normal scale.
    Q_EMIT selector.handle(BottomRight)->handleMoved(QPoint(100 + 120 - 1, 60 + 100 - 1), QPoint(8, 8));
    ASSERT_EQ(selector.geometry(), QRect(100, 60, 120, 100));
    QSignalSpy closing(&selector, &ScreenCaptureWidget::closing);
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector, 30000));
    QTest::mouseDClick(&selector, Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_TRUE(closing.wait(30000));

    // The framed device pixels: 200, 120 to 439, 319 of the root, across the pattern's middle
    // (device 320, 240).
    const QImage captured = selector.capturedPixmap().toImage();
    // 120 by 100 logical pixels, doubled each way.
    ASSERT_EQ(captured.size(), QSize(240, 200));
    EXPECT_EQ(captured.pixel(10, 10), qRgb(200, 30, 40));
    // These three pixels touch the pattern's middle: (119, 119) is device pixel (319, 239), the
    // last one of the first colour, and one step right or down is already the next colour. A
    // capture enlarged from logical pixels or shifted by one would show here.
    EXPECT_EQ(captured.pixel(119, 119), qRgb(200, 30, 40));
    EXPECT_EQ(captured.pixel(120, 119), qRgb(20, 180, 60));
    EXPECT_EQ(captured.pixel(119, 120), qRgb(250, 250, 250));
    EXPECT_EQ(captured.pixel(230, 190), qRgb(10, 10, 10));
    // The root window is measured in device pixels, so the area is given doubled and not taken
    // from the selector's logical geometry.
    const QByteArray root = xwdArea(QRect(200, 120, 240, 200));
    ASSERT_EQ(root.size(), 240 * 200 * 3);
    EXPECT_TRUE(root == toBgr(captured));
}

} // namespace
