// The X11 grabbers against a real X server (Xvfb, 1440 x 900 x 24): frames compared pixel by
// pixel with `xwd -root`, decoded by an independent Python reader; the grabber factory; the
// transmit depths; and a change of screen size.

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "capture/grabberx11.h"
#include "core/refptr.h"
#include "test_grabber_helpers.h"
#include "platform/x11screen.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstring>

using namespace ZB;
using namespace grabbertest;

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// A borderless window over the whole screen showing pseudo-random pixels, so that a swapped
// channel, a shifted row or a cropped column shows up in the comparison.
class PatternWindow : public QWidget
{
public:
    PatternWindow() : m_image(kWidth, kHeight, QImage::Format_RGB32)
    {
        // A fixed start value gives the same pattern on every run, so a reported pixel can be
        // looked up again. The 32-bit arithmetic wraps, which is well defined for an unsigned
        // type.
        quint32 state = 0x1234567u;
        for (int y = 0; y < kHeight; ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                // The low eight bits, the least random ones of such a generator, are dropped. A
                // state of 0x12345678 gives 0xFF123456: red 0x12, green 0x34, blue 0x56, with the
                // alpha byte always full.
                line[x] = 0xFF000000u | (state >> 8);
            }
        }
        // No window manager may move or decorate the window: pixel (0, 0) of the image has to be
        // pixel (0, 0) of the root window.
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // The image covers the whole widget, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, kWidth, kHeight);
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// The 24-bit blue, green, red bytes the pattern should produce.
QByteArray PatternBgr(const QImage &image)
{
    // Left uninitialised because the loops write every byte, 1440 * 900 * 3 = 3888000 for the
    // pattern. Rows follow each other without padding, as in a 24-bit frame.
    QByteArray bytes(image.width() * image.height() * 3, Qt::Uninitialized);
    char *out = bytes.data();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            *out++ = char(qBlue(line[x]));
            *out++ = char(qGreen(line[x]));
            *out++ = char(qRed(line[x]));
        }
    }
    return bytes;
}

// The root window as `xwd` dumps it, decoded to blue, green, red bytes by the Python reader.
bool XwdRoot(QByteArray *bgr, QSize *size)
{
    // Removed with the dump in it on every return path, so the file has to be read before this
    // function ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("root.xwd"));
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), file});
    if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0)
        return false;
    QByteArray out;
    if (telarix::test::runPython(QStringLiteral("xwd_to_bgr.py"), {file}, &out) != 0)
        return false;
    // The reader answers with a text line, "width height", and then the raw pixels. Only the first
    // newline separates the two, since a pixel byte may have the value of a newline as well.
    const int newline = out.indexOf('\n');
    if (newline < 0)
        return false;
    const QList<QByteArray> dims = out.left(newline).split(' ');
    if (dims.size() != 2)
        return false;
    *size = QSize(dims[0].toInt(), dims[1].toInt());
    *bgr = out.mid(newline + 1);
    return true;
}

// What one factory call gave back. The result starts as a failure and the holder empty, so nothing
// looks like success before the factory has answered.
struct Made {
    RefPtr<CaptureX11> grabber;
    bool usingDriver = false;
    int across = 0;
    int down = 0;
    HRESULT hr = E_FAIL;
};

Made MakeGrabber(CaptureConfig *config, ICaptureEvent *sink)
{
    Made made;
    // Deliberately not the 32 by 32 the tests expect, so a factory that leaves the tile counts
    // alone is noticed.
    made.across = 5;
    made.down = 6;
    ICapture *capture = nullptr;
    made.hr = CaptureMac::CreateInstance(config, sink, &capture, &made.usingDriver, &made.across, &made.down);
    if (capture) {
        // CreateInstance handed over the only reference; the holder adopts it.
        made.grabber = RefPtr<CaptureX11>::adopt(dynamic_cast<CaptureX11 *>(capture));
    }
    return made;
}

// Counts over the full tile range, not just the grid in use. With 32 by 32 tiles a completely
// dirty frame gives 1024.
int DirtyTiles(const DisplayContext &context)
{
    int count = 0;
    for (zbuint32 tile = 0; tile < DisplayContext::kMaxTiles; ++tile)
        count += context.IsTileDirty(tile) ? 1 : 0;
    return count;
}

} // namespace

TEST(X11Grabber, FactoryFollowsUseDriver)
{
    CaptureConfig config;
    for (bool driver : {true, false}) {
        config.SetUseDriver(driver);
        Made made = MakeGrabber(&config, nullptr);
        ASSERT_EQ(made.hr, S_OK);
        ASSERT_TRUE(made.grabber);
        // Shows that adopting took over the factory's reference without adding one; with 2 the
        // grabber would outlive its holder.
        EXPECT_EQ(made.grabber->GetRefCount(), 1);
        EXPECT_EQ(made.usingDriver, driver);
        EXPECT_EQ(made.across, 32);
        EXPECT_EQ(made.down, 32);
        EXPECT_EQ(made.grabber->GetMethod(), driver ? platform::X11ScreenGrabber::Method::SharedMemory
                                                    : platform::X11ScreenGrabber::Method::GetImage);
        made.grabber->SetDesktopImage(nullptr);
    }

    // A display that cannot be reached: the shared-memory grabber cannot be made, the factory
    // falls back to the plain one, and its grabs fail without harm.
    platform::SetCaptureDisplayName(QStringLiteral(":9987"));
    // The driver is asked for on purpose, so that usingDriver coming back false proves the
    // fallback and not just the setting.
    config.SetUseDriver(true);
    config.SetUseQep(true);
    Made fallback = MakeGrabber(&config, nullptr);
    ASSERT_EQ(fallback.hr, S_OK);
    EXPECT_FALSE(fallback.usingDriver);
    EXPECT_EQ(fallback.grabber->GetMethod(), platform::X11ScreenGrabber::Method::GetImage);
    fallback.grabber->SetDesktopImage(nullptr);
    fallback.grabber->Open(0, 0, 64, 64);
    QRect dirty;
    DisplayContext *context = nullptr;
    EXPECT_EQ(fallback.grabber->Capture(&context, &dirty), E_FAIL);
    fallback.grabber->Close();
    // The display name is shared by all grabbers in the process. Left at the unreachable server,
    // it would make the grabs of the later tests fail.
    platform::SetCaptureDisplayName(QString());
}

TEST(X11Grabber, FrameEqualsXwdForBothGrabbers)
{
    // On another Qt platform the pattern window would not be on the X server that is grabbed.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    PatternWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    const QByteArray expected = PatternBgr(window.image());

    for (bool driver : {true, false}) {
        SCOPED_TRACE(driver ? "XShmGetImage" : "XGetImage");
        CaptureConfig config;
        config.SetUseDriver(driver);
        config.SetUseQep(true); // 24-bit frames
        RecordingSink sink;
        Made made = MakeGrabber(&config, &sink);
        ASSERT_TRUE(made.grabber);
        CaptureX11 &g = *made.grabber;
        g.SetDesktopImage(nullptr);
        ASSERT_EQ(g.Open(0, 0, kWidth, kHeight), S_OK);
        // Open raises the mode-changed state and a successful grab clears it, which is checked
        // again after the loop.
        EXPECT_TRUE(g.IsModeChanged());
        ASSERT_EQ(g.Start(), S_OK);

        // The window may still be painting: wait (bounded) until the grabbed frame shows it.
        DisplayContext *context = nullptr;
        QRect dirty;
        HRESULT hr = E_FAIL;
        QElapsedTimer timer;
        timer.start();
        // Each round lets Qt handle pending paint events, grabs, and compares all bytes. A
        // mismatch is no failure yet: after 30 seconds the loop ends with the last frame, and the
        // checks below report what is wrong with it.
        do {
            QCoreApplication::processEvents();
            hr = g.Capture(&context, &dirty);
            if (SUCCEEDED(hr) && context &&
                std::memcmp(context->GetFrame(), expected.constData(), size_t(expected.size())) == 0)
                break;
            QTest::qWait(20);
        } while (timer.elapsed() < 30000);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(context, nullptr);
        EXPECT_FALSE(g.IsModeChanged());
        // These hold for whichever grab ended the loop, so a repeated grab is expected to report
        // the whole screen just as the first does.
        EXPECT_EQ(dirty, QRect(0, 0, kWidth, kHeight));
        EXPECT_EQ(DirtyTiles(*context), 1024);
        EXPECT_EQ(context->GetTilesAcross(), 32u);
        EXPECT_EQ(context->GetBitsPerPixel(), 24u);
        EXPECT_EQ(context->GetFrameLength(), zbuint32(kWidth * kHeight * 3));
        // This constructor copies the bytes. The copy is needed because a later grab writes into
        // the same frame.
        const QByteArray frame(reinterpret_cast<const char *>(context->GetFrame()), kWidth * kHeight * 3);
        EXPECT_TRUE(frame == expected) << "grabbed frame differs from the pattern shown";

        QByteArray dumped;
        QSize size;
        ASSERT_TRUE(XwdRoot(&dumped, &size));
        ASSERT_EQ(size, QSize(kWidth, kHeight));
        // Must be settled before the loop below, which indexes the dump with the frame's length.
        ASSERT_EQ(dumped.size(), frame.size());
        qsizetype firstDiff = -1;
        for (qsizetype i = 0; i < frame.size(); ++i) {
            if (frame[i] != dumped[i]) {
                firstDiff = i;
                break;
            }
        }
        // A byte index divided by 3 is the pixel, counted row by row: byte 4323 is pixel 1441,
        // which is column 1 of row 1 at 1440 pixels a row.
        EXPECT_EQ(firstDiff, -1) << "first difference at pixel " << firstDiff / 3;

        // The next grab reuses the frame and still answers S_OK; a requested local bitmap is
        // made from it.
        g.Refresh();
        EXPECT_EQ(g.Capture(&context, &dirty), S_OK);
        ASSERT_EQ(sink.bitmaps, 1);
        EXPECT_EQ(sink.last.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(sink.last.pixel(17, 23), window.image().pixel(17, 23));

        // Close and Open again: the first grab is a full one again.
        g.Close();
        // A closed grabber answers E_UNEXPECTED, which keeps a wrong order of calls apart from a
        // grab that failed with E_FAIL.
        EXPECT_EQ(g.Capture(&context, &dirty), E_UNEXPECTED);
        // Start is not called again: Open alone is enough for Capture to work.
        ASSERT_EQ(g.Open(0, 0, kWidth, kHeight), S_OK);
        EXPECT_EQ(g.Capture(&context, &dirty), S_OK);
        EXPECT_EQ(DirtyTiles(*context), 1024);
        g.Close();
    }
}

// The transmit depth the configuration derives is what the frame holds: 16 bits in the
// decoders' layout, 8-bit palette indices; 4 bits is not grabbed.
TEST(X11Grabber, FramesAtTheConfiguredTransmitDepth)
{
    PatternWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));

    CaptureConfig config24;
    config24.SetUseQep(true);
    Made reference = MakeGrabber(&config24, nullptr);
    reference.grabber->SetDesktopImage(nullptr);
    reference.grabber->Open(0, 0, kWidth, kHeight);
    DisplayContext *frame24 = nullptr;
    QRect dirty;
    QElapsedTimer timer;
    timer.start();
    const QByteArray expected = PatternBgr(window.image());
    // Waits until the pattern is really on the screen, so that the blocks below can each judge a
    // single grab. The S_OK test comes first because frame24 is still null until a grab succeeds.
    while (timer.elapsed() < 30000) {
        QCoreApplication::processEvents();
        if (reference.grabber->Capture(&frame24, &dirty) == S_OK &&
            std::memcmp(frame24->GetFrame(), expected.constData(), size_t(expected.size())) == 0)
            break;
        QTest::qWait(20);
    }
    ASSERT_NE(frame24, nullptr);

    {
        CaptureConfig config; // the defaults: quality 4 without the palette codec
        config.Validate();
        ASSERT_EQ(config.GetBitsPerPixel(), 16);
        Made made = MakeGrabber(&config, nullptr);
        made.grabber->SetDesktopImage(nullptr);
        made.grabber->Open(0, 0, kWidth, kHeight);
        DisplayContext *frame = nullptr;
        ASSERT_EQ(made.grabber->Capture(&frame, &dirty), S_OK);
        ASSERT_EQ(frame->GetBitsPerPixel(), 16u);
        // Back through the viewer's conversion: each channel keeps its top five bits.
        std::vector<zbuint8> rgb32(size_t(kWidth) * kHeight * 4);
        // The strides are in bytes: 1440 * 2 = 2880 for a 16-bit row and 1440 * 4 = 5760 for a
        // 32-bit one.
        ASSERT_EQ(DisplayContext::ConvertPixels(kWidth, kHeight, frame->GetFrame(), 16, kWidth * 2, rgb32.data(), 32,
                                                kWidth * 4),
                  S_OK);
        int mismatches = 0;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Both sides run blue, green, red; the fourth byte of the converted pixel is not
                // compared. The mask clears the three bits that 16-bit colour loses: 0xB7 has to
                // come back as 0xB0.
                if (rgb32[i * 4 + size_t(c)] != (zbuint8(expected[qsizetype(i * 3) + c]) & 0xF8))
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    {
        CaptureConfig config;
        config.SetQualityMask(15);
        config.SetQuality(2);
        ASSERT_EQ(config.GetBitsPerPixel(), 8);
        Made made = MakeGrabber(&config, nullptr);
        made.grabber->SetDesktopImage(nullptr);
        made.grabber->Open(0, 0, kWidth, kHeight);
        DisplayContext *frame = nullptr;
        ASSERT_EQ(made.grabber->Capture(&frame, &dirty), S_OK);
        ASSERT_EQ(frame->GetBitsPerPixel(), 8u);
        // Every index names a palette colour close to the screen's colour.
        int far = 0;
        // A sample of 13361 pixels is enough here. 97 has no factor in common with 1440, so the
        // samples wander through all columns instead of staying in a few.
        for (int i = 0; i < kWidth * kHeight; i += 97) {
            // Palette entries run red, green, blue while the expected bytes run blue, green, red,
            // hence the crossed indices below.
            const zbuint8 *entry = StandardPalette256[frame->GetFrame()[i]];
            const int db = std::abs(int(entry[2]) - int(zbuint8(expected[i * 3])));
            const int dg = std::abs(int(entry[1]) - int(zbuint8(expected[i * 3 + 1])));
            const int dr = std::abs(int(entry[0]) - int(zbuint8(expected[i * 3 + 2])));
            // The palette is coarse, so each channel may be off by up to 80; 81 in any one of them
            // counts the pixel as far.
            if (db > 80 || dg > 80 || dr > 80)
                ++far;
        }
        EXPECT_EQ(far, 0);
    }
    {
        CaptureConfig config;
        config.SetQualityMask(15);
        config.SetQuality(1);
        ASSERT_EQ(config.GetBitsPerPixel(), 4);
        Made made = MakeGrabber(&config, nullptr);
        made.grabber->SetDesktopImage(nullptr);
        made.grabber->Open(0, 0, kWidth, kHeight);
        DisplayContext *frame = nullptr;
        // The depth is a valid setting, as the assertion above shows; it is the grab that refuses
        // it.
        EXPECT_EQ(made.grabber->Capture(&frame, &dirty), E_FAIL);
    }
}

// The screen the grabber reads changes size (the capture display is switched to a second X
// server of another size): exactly one grab fails, the next has the new geometry.
TEST(X11Grabber, ScreenSizeChangeGivesOneFailedGrab)
{
    QProcess xvfb;
    // Keeps the server's messages on stderr out of the display number read from stdout.
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1 the server picks a free display number itself and writes it to stdout once
    // it is ready, so it cannot clash with the server the tests already run on.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(30000));
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number may arrive in pieces, and only the newline tells that it is complete: "1" might
    // still become "12". The text "12" and a newline then give the display ":12".
    while (!number.contains('\n') && timer.elapsed() < 20000) {
        xvfb.waitForReadyRead(500);
        number += xvfb.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "second Xvfb did not start";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    for (bool driver : {true, false}) {
        SCOPED_TRACE(driver ? "XShmGetImage" : "XGetImage");
        CaptureConfig config;
        config.SetUseQep(true);
        config.SetUseDriver(driver);
        Made made = MakeGrabber(&config, nullptr);
        CaptureX11 &g = *made.grabber;
        g.SetDesktopImage(nullptr);
        g.Open(0, 0, kWidth, kHeight);
        DisplayContext *frame = nullptr;
        QRect dirty;
        ASSERT_EQ(g.Capture(&frame, &dirty), S_OK);
        ASSERT_EQ(frame->GetWidth(), zbuint32(kWidth));

        // Switched under an open grabber, without Close or Open: the grabber has to notice the new
        // size by itself.
        platform::SetCaptureDisplayName(display);
        // Cleared so that the check below can tell that the failed grab handed out no frame, not
        // even the old one.
        frame = nullptr;
        EXPECT_EQ(g.Capture(&frame, &dirty), E_FAIL);
        EXPECT_EQ(frame, nullptr);
        // The failed grab already reports the new size, so a caller learns the geometry before the
        // next frame arrives.
        EXPECT_EQ(dirty, QRect(0, 0, 1024, 768));
        ASSERT_EQ(g.Capture(&frame, &dirty), S_OK);
        EXPECT_EQ(frame->GetWidth(), 1024u);
        EXPECT_EQ(frame->GetHeight(), 768u);
        // The grid keeps its 32 by 32 tiles and the tiles shrink instead, from 1440 / 32 = 45
        // pixels wide to 1024 / 32 = 32.
        EXPECT_EQ(frame->GetTilesAcross(), 32u);
        EXPECT_EQ(frame->GetTilesDown(), 32u);
        EXPECT_EQ(DirtyTiles(*frame), 1024);
        // A further grab shows that the change is reported once only.
        EXPECT_EQ(g.Capture(&frame, &dirty), S_OK);

        // The way back, to a larger screen, follows the same pattern of one failure and then a
        // good frame. It also restores the display for the next round and the later tests.
        platform::SetCaptureDisplayName(QString());
        EXPECT_EQ(g.Capture(&frame, &dirty), E_FAIL);
        ASSERT_EQ(g.Capture(&frame, &dirty), S_OK);
        EXPECT_EQ(frame->GetWidth(), zbuint32(kWidth));
        g.Close();
    }
    xvfb.terminate();
    // A server that ignores the polite request is killed, and waited for again so that it is gone
    // before the test ends.
    if (!xvfb.waitForFinished(10000)) {
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }
}

TEST(X11Grabber, DesktopSnapshot)
{
    QPixmap pixmap;
    // 0 is the answer expected here. A pixmap that was never filled has size 0 x 0 and would fail
    // the next check.
    EXPECT_EQ(GrabDesktopPixmap(pixmap), 0);
    EXPECT_EQ(pixmap.size(), QSize(kWidth, kHeight));
}
