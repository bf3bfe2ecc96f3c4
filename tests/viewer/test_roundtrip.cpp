// The capture side's tile encoders feeding the viewer's decoder, for each codec and depth, on flat
// UI, text and photographic images made here: zlib and QEP must come back byte for byte, JPEG
// close to the source. One stream per case, packed into packets as the presenting side packs them;
// one case is also decoded by the independent Python reference.

#include "decodertestutil.h"
#include "support/testsupport.h"

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "viewer/fullframezipdecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace telarix::test;

namespace {

// With 32 tiles each way, every tile is 20 x 15 pixels with nothing left over.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The most bytes of tile records that Packed puts into one packet.
constexpr int kRoom = 4070;

// PrintTo() uses these values and those of Codec as indexes into its name tables, so a change of
// order must be made there too.
enum class Content { Ui, Text, Photo };
enum class Codec { Zlib, Jpeg, Qep };

// The colour depends on the position alone, except for Photo, which draws one random number per
// pixel: there the same image needs the same seed and the same order of pixels.
QRgb SourcePixel(Content content, int x, int y, QRandomGenerator &rng)
{
    switch (content) {
    case Content::Ui:
        if (y < 24)
            return qRgb(0x33, 0x66, 0x99);
        // A cell of 90 x 60 is a light panel when its column and row numbers add up to a multiple
        // of 4, with a grey line at its left and top: (90, 180) gives 1 + 3 = 4, and 90 % 90 = 0
        // makes it part of the line.
        if ((x / 90 + y / 60) % 4 == 0)
            return (x % 90 && y % 60) ? qRgb(0xEE, 0xEE, 0xEE) : qRgb(0x80, 0x80, 0x80);
        return qRgb(0xD4, 0xD0, 0xC8);
    case Content::Text: {
        const int gx = x % 7, gy = y % 12;
        // Cells are 7 x 12 with ink in their upper 9 rows, and the cell numbers in the sum vary
        // the pattern between cells. At (0, 0) the sum is 0, which is ink; at (1, 0) it is 5,
        // which is paper.
        const bool ink = gy < 9 && ((gx * 5 + gy * 3 + (x / 7) * 11 + (y / 12) * 7) % 9 < 3);
        return ink ? qRgb(0x10, 0x10, 0x20) : qRgb(0xFF, 0xFF, 0xFF);
    }
    default: {
        // bounded(9) gives 0 to 8, so the noise is -4 to 4; qBound keeps the sums within a byte.
        const int n = int(rng.bounded(9)) - 4;
        return qRgb(qBound(0, x * 255 / kWidth + n, 255), qBound(0, y * 255 / kHeight - n, 255),
                    qBound(0, (x + y) * 127 / (kWidth + kHeight) + 64 + n, 255));
    }
    }
}

// The source frame at a depth, in the frame's pixel format.
QByteArray MakeFrame(Content content, int depth)
{
    // The fixed seed makes the image the same in every run.
    QRandomGenerator rng(99);
    const int bpp = depth / 8;
    QByteArray frame(kWidth * kHeight * bpp, '\0');
    uchar *p = reinterpret_cast<uchar *>(frame.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, p += bpp) {
            const QRgb c = SourcePixel(content, x, y, rng);
            // Each colour keeps 5 bits, blue highest and red lowest, and the high byte comes
            // first: the bar colour 33 66 99 gives 19 << 10 | 12 << 5 | 6 = 0x4D86, stored as 4D
            // 86.
            if (depth == 16) {
                const unsigned w = unsigned(qBlue(c) >> 3) << 10 | unsigned(qGreen(c) >> 3) << 5 | unsigned(qRed(c) >> 3);
                p[0] = uchar(w >> 8);
                p[1] = uchar(w);
            } else {
                p[0] = uchar(qBlue(c));
                p[1] = uchar(qGreen(c));
                p[2] = uchar(qRed(c));
                if (depth == 32)
                    p[3] = 0;
            }
        }
    }
    return frame;
}

// Flag 4 says that a packet begins with the start of a record, flag 8 that it ends with the end of
// one. A record of 9000 bytes becomes 4070 bytes with flags 4, 4070 with 0 and the last 860 with
// 8; later records that fit may join that last packet.
struct Packed
{
    QList<QPair<uchar, QByteArray>> packets;
    QByteArray current;
    uchar flags = 4;

    void Single(const QByteArray &record)
    {
        // Pending tile data goes out first, which keeps the records in stream order.
        Flush();
        packets.append({12, record});
    }
    void Flush()
    {
        if (!current.isEmpty())
            packets.append({uchar(flags | 8), current});
        current.clear();
        flags = 4;
    }
    void Tile(int type, int number, bool last, const QByteArray &payload)
    {
        QByteArray record = TileRecord(type, number, last, payload);
        // A record that does not fit into the rest of a packet starts a new one: with 3000 bytes
        // used 1070 are left, too few for 1200. So only a record above 4070 bytes is split.
        if (!current.isEmpty() && kRoom - current.size() < record.size())
            Flush();
        // A full packet is sent and cleared at once, so there is room on each pass and k is at
        // least 1.
        while (!record.isEmpty()) {
            const int k = qMin(int(record.size()), kRoom - int(current.size()));
            current += record.left(k);
            record.remove(0, k);
            if (current.size() == kRoom) {
                packets.append({uchar(flags | (record.isEmpty() ? 8 : 0)), current});
                current.clear();
                flags = record.isEmpty() ? 4 : 0;
            }
        }
        if (last)
            Flush();
    }
};

struct Encoded
{
    Packed stream;
    int fallbacks = 0;   // tiles the requested codec refused, sent as zlib
};

Encoded Encode(const QByteArray &frame, int depth, Codec codec)
{
    Encoded out;
    ZB::DisplayContext ctx;
    const QByteArray format = DisplayFormat(depth, kWidth, kHeight);
    // The order matters: the format comes before the allocation, and the frame must be allocated
    // before the source is copied into it.
    EXPECT_EQ(ctx.SetFormat(U(format)), S_OK);
    EXPECT_EQ(ctx.AllocateFrame(), S_OK);
    std::memcpy(ctx.GetFrame(), frame.constData(), size_t(frame.size()));
    ctx.SetFrameLength(ctx.GetOwnedBytes());

    ZB::TileEncodingChoice choice;
    EXPECT_EQ(choice.ReserveFrame(ctx.GetMaxTileBytes()), S_OK);
    ZB::TileCodecSettings settings;
    settings.useQep = true;
    settings.sourceBits = depth == 16 ? 16 : 24;

    out.stream.Single(format);
    out.stream.Single(QByteArray::fromHex("0B0000000002800" "1E0"));
    ZB::TileBuffer &tile = choice.GetTileBuffer();
    for (int n = 0; n < 1024; ++n) {
        // Tiles are numbered row by row: number 33 is column 1, row 1.
        EXPECT_EQ(tile.Load(&ctx, zbuint32(n % 32), zbuint32(n / 32)), S_OK);
        QByteArray payload;
        int type = 2;
        if (codec == Codec::Jpeg) {
            ZB::JpegEncoder &jpeg = choice.GetJpegEncoder();
            // A tile that the encoder refuses leaves the payload empty and goes on to zlib below.
            if (SUCCEEDED(jpeg.EncodeTile(&tile, 75))) {
                payload = QByteArray(reinterpret_cast<const char *>(jpeg.GetData()), int(jpeg.GetLength()));
                type = 3;
            }
        } else if (codec == Codec::Qep) {
            int t = 0;
            zbuint32 length = 0;
            const uchar *data = nullptr;
            // EncodePalette() reports the type it chose in t. A result other than 4 is not taken,
            // and the tile counts as a fallback.
            if (SUCCEEDED(choice.EncodePalette(n, 0xFFFF, settings, &t, &length, &data)) && t == 4) {
                payload = QByteArray(reinterpret_cast<const char *>(data), int(length));
                type = 4;
            }
        }
        if (payload.isEmpty()) {
            if (codec != Codec::Zlib)
                ++out.fallbacks;
            ZB::ZlibEncoder &zlib = choice.GetZlibEncoder();
            EXPECT_EQ(zlib.Encode(tile.GetData(), tile.GetLength()), S_OK);
            payload = QByteArray(reinterpret_cast<const char *>(zlib.GetData()), int(zlib.GetLength()));
            type = 2;
        }
        out.stream.Tile(type, n, n == 1023, payload);
    }
    out.stream.Single(QByteArray(1, '\x0C'));
    return out;
}

QImage ToImage(const QByteArray &frame, int depth)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    ZB::DisplayContext::ConvertPixels(kWidth, kHeight, U(frame), depth, kWidth * depth / 8, img.bits(), 32,
                                      int(img.bytesPerLine()));
    return img;
}

// Three colour values are counted per pixel; the fourth byte of the 32-bit image is left out. Both
// images must have the same size, and equal ones give 99 instead of a division by 0.
double Psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (int v : d)
                sum += v * v;
            n += 3;
        }
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

struct Case
{
    Codec codec;
    int depth;
    Content content;
};

void PrintTo(const Case &c, std::ostream *os)
{
    static const char *codecs[] = {"zlib", "jpeg", "qep"};
    static const char *contents[] = {"ui", "text", "photo"};
    *os << codecs[int(c.codec)] << "/" << c.depth << "/" << contents[int(c.content)];
}

// Depth 8 goes through zlib alone, which makes 3 contents * (4 + 2 * 3) = 30 cases.
std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Content content : {Content::Ui, Content::Text, Content::Photo}) {
        for (int depth : {8, 16, 24, 32})
            cases.push_back({Codec::Zlib, depth, content});
        for (int depth : {16, 24, 32}) {
            cases.push_back({Codec::Jpeg, depth, content});
            cases.push_back({Codec::Qep, depth, content});
        }
    }
    return cases;
}

class RoundTrip : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(RoundTrip, EncoderToDecoder)
{
    const Case c = GetParam();
    const QByteArray source = MakeFrame(c.content, c.depth);
    const Encoded encoded = Encode(source, c.depth, c.codec);

    RecordingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("roundtrip"));
    for (const auto &p : encoded.stream.packets)
        decoder.Decode(U(p.second), zbuint32(p.second.size()), p.first);
    EXPECT_EQ(sink.unsupported, 0);
    EXPECT_TRUE(sink.decodeErrors.isEmpty()) << sink.decodeErrors.join(QLatin1Char('|')).toStdString();
    // A count of 1024 shows that records split over packets arrived as one tile each.
    EXPECT_EQ(sink.tiles.size(), 1024);
    EXPECT_EQ(sink.ends, 1);
    ASSERT_EQ(decoder.GetFrameBytes(), zbuint32(source.size()));
    const QByteArray decoded(reinterpret_cast<const char *>(decoder.GetFrame()), source.size());

    const double psnr = Psnr(ToImage(decoded, c.depth), ToImage(source, c.depth));
    if (c.codec == Codec::Jpeg) {
        // Sharp glyph edges cost JPEG more than flat panels or smooth photographs.
        EXPECT_GE(psnr, c.content == Content::Text ? 26.0 : 30.0) << "PSNR " << psnr;
        // No tile fell back to zlib, so the ratio measures JPEG alone.
        EXPECT_EQ(encoded.fallbacks, 0);
    } else if (c.codec == Codec::Qep && c.content == Content::Photo) {
        // Many-colour tiles have their palette reduced by the encoder: close, not exact.
        EXPECT_GE(psnr, 30.0) << "PSNR " << psnr;
    } else {
        EXPECT_TRUE(decoded == source) << "decoded frame differs from the source";
    }
    // On photographs a refused tile is allowed; elsewhere QEP must take every tile, or the exact
    // match would partly be zlib's.
    if (c.codec == Codec::Qep && c.content != Content::Photo) {
        EXPECT_EQ(encoded.fallbacks, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::ValuesIn(AllCases()));

// The encoders' output read by the independent Python reference decoder (JPEG through djpeg).
TEST(RoundTripReference, PythonDecodesEncoderOutput)
{
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
    const std::pair<Codec, Content> cases[] = {
        {Codec::Qep, Content::Text}, {Codec::Qep, Content::Photo}, {Codec::Jpeg, Content::Text}};
    for (const auto &[codec, content] : cases) {
        // The trace number has the codec in the tens and the content in the units: 21 is QEP with
        // text.
        SCOPED_TRACE(int(codec) * 10 + int(content));
        const QByteArray source = MakeFrame(content, 24);
        const Encoded encoded = Encode(source, 24, codec);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("stream.bin")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto &p : encoded.stream.packets) {
            // The layout is the one ReadStream() in test_reference_stream.cpp reads: flags, high
            // byte, low byte. Packets of at most 4070 bytes fit the two byte length.
            const char head[3] = {char(p.first), char(p.second.size() >> 8), char(p.second.size())};
            f.write(head, 3);
            f.write(p.second);
        }
        // Closing writes out what is still buffered, which must happen before the script opens the
        // file.
        f.close();
        QByteArray log, err;
        ASSERT_EQ(runPython(QStringLiteral("tile_reference.py"),
                            {QStringLiteral("decode"), QStringLiteral("--in"), f.fileName(), QStringLiteral("--out"),
                             dir.filePath(QStringLiteral("frame.raw"))},
                            &log, {}, 120000, &err),
                  0)
            << err.toStdString();
        QFile out(dir.filePath(QStringLiteral("frame.raw")));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray reference = out.readAll();

        RecordingSink sink;
        ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("roundtrip"));
        for (const auto &p : encoded.stream.packets)
            decoder.Decode(U(p.second), zbuint32(p.second.size()), p.first);
        const QByteArray decoded(reinterpret_cast<const char *>(decoder.GetFrame()), int(decoder.GetFrameBytes()));
        // JPEG and reduced palettes lose detail, but both decoders must arrive at the same bytes,
        // so they are compared with each other; QEP text alone is also held against the source.
        EXPECT_TRUE(decoded == reference);
        if (codec == Codec::Qep && content == Content::Text) {
            EXPECT_TRUE(reference == source);
        }
    }
}
