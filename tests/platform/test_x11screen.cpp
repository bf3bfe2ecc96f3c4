/*
 * Exercises screen grabbing against a live X server, then pixel conversion on buffers built by
 * hand. The server tests open a grabber, by shared memory or by plain image requests, and expect
 * one 1440x900 screen of depth 24, so they fail on a server of another size. The conversion tests
 * fill an X11Pixels with a data pointer, a layout and channel masks, and need no server. The
 * buffer they point at has to stay alive until the row is converted.
 */
#include "platform/x11screen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

using platform::X11Pixels;
using platform::X11ScreenGrabber;
using platform::X11ScreenMode;

namespace {

// Tests that loop over this hold both ways of reading the screen to the same results.
const X11ScreenGrabber::Method kMethods[] = {X11ScreenGrabber::Method::SharedMemory,
                                             X11ScreenGrabber::Method::GetImage};

// Labels a failed assertion with the loop pass it came from.
const char *MethodName(X11ScreenGrabber::Method method)
{
    return method == X11ScreenGrabber::Method::SharedMemory ? "shm" : "getimage";
}

} // namespace

TEST(X11Screen, GeometryOfTheTestServer)
{
    for (auto method : kMethods) {
        X11ScreenGrabber grabber(method);
        ASSERT_TRUE(grabber.isConnected()) << grabber.lastError().toStdString();
        EXPECT_TRUE(grabber.sharedMemoryUsable()) << grabber.lastError().toStdString();
        X11ScreenMode mode;
        ASSERT_TRUE(grabber.queryMode(&mode, true)) << grabber.lastError().toStdString();
        // With a single output covering the root, root and primary are the same rectangle.
        EXPECT_EQ(mode.root, QRect(0, 0, 1440, 900));
        EXPECT_EQ(mode.primary, QRect(0, 0, 1440, 900));
        EXPECT_EQ(mode.depth, 24);

        X11Pixels pixels;
        ASSERT_TRUE(grabber.grab(QRect(10, 20, 64, 32), &pixels)) << MethodName(method);
        EXPECT_EQ(pixels.width, 64);
        EXPECT_EQ(pixels.height, 32);
        EXPECT_TRUE(pixels.isBgrx());
        // At least 256 bytes for 64 pixels; a longer row is accepted because rows may be padded.
        EXPECT_GE(pixels.bytesPerLine, 64 * 4);
    }
}

// A request the server refuses (an area reaching past the root gives BadMatch) fails the grab
// instead of ending the process; the connection stays usable.
TEST(X11Screen, ProtocolErrorFailsTheGrabOnly)
{
    for (auto method : kMethods) {
        X11ScreenGrabber grabber(method);
        X11Pixels pixels;
        // The area ends at 1500x980, beyond the 1440x900 root on both axes.
        EXPECT_FALSE(grabber.grab(QRect(1400, 880, 100, 100), &pixels)) << MethodName(method);
        EXPECT_EQ(pixels.data, nullptr);
        EXPECT_TRUE(grabber.lastError().contains(QStringLiteral("BadMatch"))) << grabber.lastError().toStdString();
        // An area of zero width is refused as well, though its height is valid.
        EXPECT_FALSE(grabber.grab(QRect(0, 0, 0, 5), &pixels));
        // The same grabber has now failed twice, so success here shows that neither failure stuck.
        EXPECT_TRUE(grabber.grab(QRect(0, 0, 100, 100), &pixels)) << grabber.lastError().toStdString();
    }
}

TEST(X11Screen, PointerPosition)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("123"), QStringLiteral("234")});
    // The pointer is read only after xdotool has exited, otherwise the old position could be
    // returned.
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    X11ScreenGrabber grabber(X11ScreenGrabber::Method::GetImage);
    QPoint position;
    ASSERT_TRUE(grabber.queryPointer(&position));
    EXPECT_EQ(position, QPoint(123, 234));
}

TEST(X11Screen, SnapshotOfThePrimaryOutput)
{
    QImage image;
    QString error;
    ASSERT_TRUE(platform::GrabPrimaryScreen(&image, &error)) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(1440, 900));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
}

TEST(ScreenPixels, ConversionByChannelMasks)
{
    // 16-bit 5-6-5 pixels, least significant byte first: pure red, pure green, pure blue, white.
    const unsigned char rgb565[] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
    // The first pixel is bytes 00 F8, read as 0xF800: all five red bits set, so B, G, R come out
    // as 0, 0, 255. Full channels must reach 255, which a bare shift of 31 to 248 would miss.
    X11Pixels p16;
    p16.data = rgb565;
    p16.width = 4;
    p16.height = 1;
    p16.bytesPerLine = 8;
    p16.bitsPerPixel = 16;
    p16.redMask = 0xF800;
    p16.greenMask = 0x07E0;
    p16.blueMask = 0x001F;
    unsigned char out[16] = {};
    ASSERT_TRUE(platform::ConvertRowToBgr24(p16, 0, out));
    const unsigned char expect16[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 12), std::vector<unsigned char>(expect16, expect16 + 12));

    // 32-bit pixels, most significant byte first, red in the low byte.
    const unsigned char msb[] = {0x00, 0x11, 0x22, 0x33};
    // Read with the high byte first, the pixel is 0x00112233. The masks pick red 0x33, green 0x22
    // and blue 0x11, and the unused fourth output byte is set to 0xFF.
    X11Pixels p32;
    p32.data = msb;
    p32.width = 1;
    p32.height = 1;
    p32.bytesPerLine = 4;
    p32.bitsPerPixel = 32;
    p32.msbFirst = true;
    p32.redMask = 0xFF;
    p32.greenMask = 0xFF00;
    p32.blueMask = 0xFF0000;
    ASSERT_TRUE(platform::ConvertRowToBgrx32(p32, 0, out));
    EXPECT_EQ(out[0], 0x11); // blue
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0x33); // red
    EXPECT_EQ(out[3], 0xFF);

    // Without channel masks a pixel value says nothing about its colour, so the conversion has to
    // refuse it.
    X11Pixels palette = p32;
    palette.redMask = palette.greenMask = palette.blueMask = 0;
    palette.bitsPerPixel = 8;
    EXPECT_FALSE(platform::ConvertRowToBgr24(palette, 0, out));
    EXPECT_FALSE(platform::ConvertRowToBgr24(p32, 1, out)); // row outside the image
}

// The usual 32-bit layout takes the fast paths; every width (remainders of the 4-pixel steps)
// must give the same bytes as the plain per-pixel rule.
TEST(ScreenPixels, FastBgrxConversionAtEveryWidth)
{
    for (int width = 1; width <= 37; ++width) {
        std::vector<unsigned char> source(size_t(width) * 4 + 8);
        // Steps of 37 modulo 256 do not repeat within the 156 bytes of the longest buffer, so a
        // swapped channel or shifted pixel shows up.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 37 + width);
        X11Pixels p;
        p.data = source.data();
        p.width = width;
        p.height = 1;
        p.bytesPerLine = width * 4;
        p.bitsPerPixel = 32;
        p.redMask = 0xFF0000;
        p.greenMask = 0xFF00;
        p.blueMask = 0xFF;
        ASSERT_TRUE(p.isBgrx());
        // Four marker bytes follow the row: at width 5 the pixels fill bytes 0 to 14 and bytes 15
        // to 18 must stay 0xAB.
        std::vector<unsigned char> out(size_t(width) * 3 + 4, 0xAB);
        ASSERT_TRUE(platform::ConvertRowToBgr24(p, 0, out.data()));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out[size_t(x) * 3 + size_t(c)], source[size_t(x) * 4 + size_t(c)]) << width << " " << x;
        }
        for (size_t i = size_t(width) * 3; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xAB) << "wrote past the row at width " << width;
        std::vector<unsigned char> out32(size_t(width) * 4);
        ASSERT_TRUE(platform::ConvertRowToBgrx32(p, 0, out32.data()));
        // The last pixel is the one a remainder step would handle; its fourth byte is 0xFF
        // whatever the source held.
        EXPECT_EQ(out32[size_t(width - 1) * 4 + 3], 0xFF);
        EXPECT_EQ(out32[size_t(width - 1) * 4 + 2], source[size_t(width - 1) * 4 + 2]);
    }
}
