// Streams built by the independent Python reference (tests/fixtures/tile_reference.py) from a
// known image: our decoder must rebuild the image byte for byte for zlib and QEP tiles, and for
// JPEG tiles give exactly what djpeg decodes from the same bytes, close to the source.

#include "decodertestutil.h"
#include "support/testsupport.h"

#include "capture/displaycontext.h"
#include "viewer/fullframezipdecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace telarix::test;

namespace {

struct Packet
{
    uchar flags;
    QByteArray data;
};

// A record is a flags byte, a two byte length with the high byte first, and the data: a length of
// 0F E6 is 15 * 256 + 230 = 4070. A file that cannot be opened gives an empty list, which Build()
// turns into a failure.
QList<Packet> ReadStream(const QString &path)
{
    QFile f(path);
    QList<Packet> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray blob = f.readAll();
    int pos = 0;
    // Fewer than 3 bytes cannot hold a header and end the loop. If a length runs past the end,
    // mid() returns what is there and pos leaves the blob.
    while (pos + 3 <= blob.size()) {
        const uchar flags = uchar(blob[pos]);
        // Without the casts a byte from 0x80 up would be negative where char is signed, and would
        // spoil the length.
        const int n = (uchar(blob[pos + 1]) << 8) | uchar(blob[pos + 2]);
        out.append({flags, blob.mid(pos + 3, n)});
        pos += 3 + n;
    }
    return out;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The result is in decibels: a mean squared error of 65.025 gives 10 * log10(65025 / 65.025) = 30.
// Unequal sizes and empty data give 0 and so miss the limit; equal data gives 99 instead of a
// division by 0.
double Psnr(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i) {
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        sum += d * d;
    }
    const double mse = sum / a.size();
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Built
{
    QList<Packet> packets;
    QByteArray frame;      // the source image at the stream's depth
    QByteArray expected;   // the source with JPEG tiles as djpeg decodes them
};

// A failing script is reported here with its error text. An output file that is missing reads as
// empty, and without packets or a source frame the result is false, on which the caller stops.
bool Build(const QTemporaryDir &dir, const QStringList &args, Built *out)
{
    QByteArray log, err;
    const int rc = runPython(QStringLiteral("tile_reference.py"),
                             QStringList{QStringLiteral("build"), QStringLiteral("--out"), dir.path()} + args, &log,
                             {}, 120000, &err);
    if (rc != 0) {
        ADD_FAILURE() << "tile_reference.py failed: " << err.toStdString();
        return false;
    }
    out->packets = ReadStream(dir.filePath(QStringLiteral("stream.bin")));
    out->frame = ReadAll(dir.filePath(QStringLiteral("frame.raw")));
    out->expected = ReadAll(dir.filePath(QStringLiteral("expected.raw")));
    return !out->packets.isEmpty() && !out->frame.isEmpty();
}

struct Case
{
    const char *codec;
    int depth;
    int width;
    int height;
    int packet;
    const char *image;
};

// GoogleTest finds this overload through the type's namespace and prints the parameter with it;
// without it the output would show raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.codec << "/" << c.depth << "/" << c.width << "x" << c.height << "/" << c.packet << "/" << c.image;
}

class ReferenceStream : public ::testing::TestWithParam<Case>
{
};

bool HaveJpegTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("cjpeg")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
}

} // namespace

TEST_P(ReferenceStream, RebuildsImage)
{
    const Case c = GetParam();
    // Mixed streams are treated as JPEG: they need the same tools and are held to the same limit
    // instead of an exact match.
    const bool jpeg = QByteArray(c.codec) == "jpeg" || QByteArray(c.codec) == "mixed";
    if (jpeg && !HaveJpegTools())
        GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Built built;
    ASSERT_TRUE(Build(dir,
                      {QStringLiteral("--codec"), QString::fromLatin1(c.codec), QStringLiteral("--depth"),
                       QString::number(c.depth), QStringLiteral("--width"), QString::number(c.width),
                       QStringLiteral("--height"), QString::number(c.height), QStringLiteral("--packet"),
                       QString::number(c.packet), QStringLiteral("--image"), QString::fromLatin1(c.image)},
                      &built));

    RecordingSink sink;
    sink.canvas = QImage(c.width, c.height, QImage::Format_RGB32);
    // A pixel that no tile paints stays magenta and shows up in the comparison with the wanted
    // image.
    sink.canvas.fill(Qt::magenta);
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("reference"));
    for (const Packet &p : built.packets)
        decoder.Decode(U(p.data), zbuint32(p.data.size()), p.flags);

    EXPECT_EQ(sink.unsupported, 0);
    EXPECT_TRUE(sink.decodeErrors.isEmpty()) << sink.decodeErrors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sink.ends, 1);
    ASSERT_FALSE(sink.tiles.isEmpty());
    EXPECT_TRUE(sink.tiles.last().last);
    // This is an ASSERT because the next line reads that many bytes from the decoder's own buffer.
    ASSERT_EQ(decoder.GetFrameBytes(), zbuint32(built.frame.size()));
    const QByteArray frame(reinterpret_cast<const char *>(decoder.GetFrame()), built.frame.size());
    EXPECT_TRUE(frame == built.expected) << "decoded frame differs from the reference";
    // The delivered tile images, painted together, are the frame converted to 32 bits.
    QImage want(c.width, c.height, QImage::Format_RGB32);
    // The frame's rows lie without padding, so a row has width * depth / 8 bytes: 331 * 24 / 8 =
    // 993. The image may pad its rows, hence bytesPerLine().
    ASSERT_EQ(ZB::DisplayContext::ConvertPixels(c.width, c.height, U(frame), c.depth, c.width * c.depth / 8,
                                                want.bits(), 32, int(want.bytesPerLine())),
              S_OK);
    EXPECT_TRUE(sink.canvas == want);

    if (jpeg) {
        // Compared as colours: packed 16-bit words are no measure of visual error.
        QImage source(c.width, c.height, QImage::Format_RGB32);
        ZB::DisplayContext::ConvertPixels(c.width, c.height, U(built.frame), c.depth, c.width * c.depth / 8,
                                          source.bits(), 32, int(source.bytesPerLine()));
        const double psnr = Psnr(QByteArray(reinterpret_cast<const char *>(want.constBits()), int(want.sizeInBytes())),
                                 QByteArray(reinterpret_cast<const char *>(source.constBits()), int(source.sizeInBytes())));
        EXPECT_GE(psnr, 30.0) << "PSNR " << psnr;
        RecordProperty("psnr", QByteArray::number(psnr, 'f', 2).toStdString());
    } else {
        // The comparison above was with the reference's expected frame; a lossless codec must also
        // give back the source itself.
        EXPECT_TRUE(frame == built.frame);
    }
}

// On a 32 by 32 grid, 331 x 224 has a last column of 331 - 31 * 10 = 21 pixels and tiles 7 high:
// 147 pixels, so 4-bit data ends in the middle of a byte. The smaller packet sizes, 300 to 2000,
// spread the data over more packets.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ReferenceStream,
    ::testing::Values(Case{"zlib", 24, 640, 480, 4070, "all"}, Case{"zlib", 32, 320, 200, 4070, "photo"},
                      Case{"zlib", 16, 320, 200, 4070, "all"}, Case{"zlib", 8, 320, 200, 4070, "ui"},
                      Case{"zlib", 24, 1440, 900, 1000, "photo"}, Case{"qep", 24, 640, 480, 4070, "all"},
                      Case{"qep", 32, 320, 200, 4070, "all"}, Case{"qep", 16, 320, 200, 4070, "all"},
                      // Odd-width last column with odd tile height: 4-bit tiles of an odd pixel count.
                      Case{"qep", 24, 331, 224, 4070, "ui"}, Case{"qep", 24, 331, 224, 300, "text"},
                      Case{"jpeg", 24, 640, 480, 4070, "photo"}, Case{"jpeg", 32, 320, 200, 4070, "all"},
                      Case{"jpeg", 16, 320, 200, 4070, "photo"}, Case{"mixed", 24, 800, 600, 2000, "all"}));
