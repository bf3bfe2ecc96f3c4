// Encoded tiles decoded by an independent Python reading of the payload formats
// (tests/fixtures/tile_encode_check.py): zlib and palette-codec payloads at every source depth,
// palette form and code packing, including the coloured 16-bit layout.

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "support/testsupport.h"
#include "tilehelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace ZB;
using namespace telarix::test;

namespace {

// A UI-like tile: a few flat colours in bands and boxes, at most `colours` of them.
Bytes uiTile(int bpp, int width, int height, int colours)
{
    Bytes out;
    const int bytes = bpp / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Blocks of 3 x 2 pixels share a colour. In the 60 x 33 case with 200 colours, the
            // number reaches 19 * 7 + 16 * 3 = 181, far enough past 127 to need two-byte codes.
            const int c = ((x / 3) * 7 + (y / 2) * 3) % colours;
            if (bpp == 16) {
                // Three 5-bit fields at bits 10, 5 and 0, written high byte first as 16-bit tiles
                // expect.
                const int word = ((c * 5) % 32) << 10 | ((c * 11) % 32) << 5 | ((c * 3 + 1) % 32);
                out.push_back(uchar(word >> 8));
                out.push_back(uchar(word));
            } else {
                out.push_back(uchar(c * 37));
                out.push_back(uchar(255 - c * 11));
                out.push_back(uchar(c * 5 + 17));
                if (bytes == 4)
                    out.push_back(0);
            }
        }
    return out;
}

// Pixels drawn from `colours` random colours, each used about as often: many colours, yet
// repeated enough that they are no photograph's.
Bytes repeatedColours(int pixels, int colours, unsigned seed)
{
    const Bytes palette = noise(size_t(colours) * 3, seed);
    Bytes out;
    for (int i = 0; i < pixels; ++i) {
        // 7 and 1200 have no common factor, so 1200 consecutive pixels visit each colour once. The
        // 3420 pixels of the 60 x 57 case therefore use a colour two or three times.
        const size_t c = size_t(i * 7 % colours) * 3;
        out.insert(out.end(), palette.begin() + std::ptrdiff_t(c), palette.begin() + std::ptrdiff_t(c + 3));
    }
    return out;
}

// One tile with the settings to encode it and the type that must come out. The check name tells
// the script how to compare the decoded pixels with the source.
struct Case
{
    QString name;
    int bpp, width, height;
    Bytes pixels;
    TileCodecSettings settings;
    int expectedType;
    QString check;
    int tolerance = 0; // -1: the tolerance the reduction settled on
};

// Settings with the palette codec switched on. Type -1 asks for an adaptive palette, 0 for the
// cube and 3 for the greys.
TileCodecSettings palette(int quality, int type, int sourceBits, int channelBits, int mode)
{
    TileCodecSettings s;
    s.useQep = true;
    s.quality = quality;
    s.paletteType = type;
    s.sourceBits = sourceBits;
    s.channelBits = channelBits;
    s.mode = mode;
    return s;
}

} // namespace

TEST(TileReference, PayloadsDecodeIndependently)
{
    // Default settings, used by the cases that must end up as zlib.
    TileCodecSettings plain;
    const Case cases[] = {
        {"zlib 16-bit noise", 16, 40, 30, noise(40 * 30 * 2, 1), plain, TileTypeZlib, "exact"},
        {"zlib 16-bit", 16, 30, 20, uiTile(16, 30, 20, 9), plain, TileTypeZlib, "exact"},
        {"adaptive 24-bit, 3-byte entries", 24, 44, 28, uiTile(24, 44, 28, 40), palette(8, -1, 24, 8, 0), TileTypeQep, "exact"},
        {"adaptive 32-bit", 32, 44, 28, uiTile(32, 44, 28, 40), palette(8, -1, 24, 8, 0), TileTypeQep, "exact"},
        {"adaptive 24-bit, 200 colours, two-byte codes", 24, 60, 33, uiTile(24, 60, 33, 200), palette(8, -1, 24, 8, 0),
         TileTypeQep, "exact"},
        {"16-bit frame, 2-byte entries", 16, 44, 28, uiTile(16, 44, 28, 31), palette(8, -1, 16, 8, 0), TileTypeQep, "exact"},
        {"16-bit frame, 3-byte entries", 16, 44, 28, uiTile(16, 44, 28, 31), palette(8, -1, 24, 8, 0), TileTypeQep, "exact"},
        {"reduced from 1200 colours", 24, 60, 57, repeatedColours(60 * 57, 1200, 2), palette(8, -1, 24, 8, 0), TileTypeQep, "tolerance", -1},
        {"quality 4 pairing: 5 channel bits, 2-byte entries, mode 7", 24, 44, 28, uiTile(24, 44, 28, 60),
         palette(4, -1, 16, 5, 7), TileTypeQep, "tolerance", 7},
        {"cube, odd last-column tile", 24, 33, 29, noise(33 * 29 * 3, 3), palette(2, 0, 24, 8, 0), TileTypeQep, "cube"},
        {"greys, odd last-column tile", 24, 33, 29, noise(33 * 29 * 3, 4), palette(1, 3, 24, 8, 0), TileTypeQep, "greys"},
    };

    // The directory is deleted when this object goes out of scope, so it has to outlive the script
    // run.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonArray manifest;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new choice for each case keeps buffers and the last mode of one tile from reaching the
        // next.
        TileEncodingChoice choice;
        DisplayContext frame;
        // The frame is 32 tiles wide and high, so the room reserved from it suits the size of the
        // case's tile.
        frame.Initialize(zbuint32(c.bpp), zbuint32(c.width) * 32, zbuint32(c.height) * 32, 32, 32);
        choice.ReserveFrame(frame.GetMaxTileBytes());
        loadTile(choice.GetTileBuffer(), c.bpp, c.width, c.height, c.pixels);
        int type = 0;
        zbuint32 length = 0;
        const uchar *data = nullptr;
        if (c.bpp == 16 && c.expectedType == TileTypeQep) {
            // The choice sends 16-bit frames through zlib and JPEG; the palette codec's 16-bit
            // gathering is driven directly.
            Histogram &histogram = choice.GetHistogram();
            // The order matters: the old colours are dropped, room for two bytes per pixel is
            // made, the pixels are gathered, and the length is set before the encoder reads the
            // indices.
            histogram.Reset();
            histogram.Reserve(zbuint32(c.width * c.height * 2));
            ASSERT_EQ(histogram.Collect16(c.pixels.data(), c.width, c.height, c.width * 2, 0xFF), S_OK);
            histogram.SetLength(zbuint32(c.width * c.height * 2));
            QepEncoder &encoder = choice.GetQepEncoder();
            // Tolerance 0 merges no colours, which is what lets these cases be checked as exact.
            ASSERT_EQ(encoder.EncodeTile(&choice.GetTileBuffer(), 0, c.settings.sourceBits, &histogram), S_OK);
            type = TileTypeQep;
            length = encoder.GetLength();
            // The bytes belong to the encoder inside choice, so they are written to disk before
            // this iteration ends.
            data = encoder.GetData();
        } else {
            // The limit of 1 << 20 bytes is far above the size of these tiles, so the settings and
            // the content decide the type, not the limit.
            ASSERT_EQ(choice.EncodeTile(&frame, n, 1 << 20, c.settings, &type, &length, &data), S_OK);
        }
        // Stops here on a wrong type, since the script would otherwise decode the payload by the
        // wrong rules.
        ASSERT_EQ(type, c.expectedType);
        const QString payload = QStringLiteral("payload%1.bin").arg(n);
        const QString source = QStringLiteral("source%1.raw").arg(n);
        // Both files close at the end of the iteration, which flushes them before the script reads
        // them.
        QFile p(dir.filePath(payload)), s(dir.filePath(source));
        ASSERT_TRUE(p.open(QIODevice::WriteOnly) && s.open(QIODevice::WriteOnly));
        p.write(toQByteArray(data, length));
        s.write(toQByteArray(c.pixels.data(), c.pixels.size()));
        // The script learns about a tile from this entry alone. A tolerance of -1 is replaced by
        // the mode the choice settled on, which is known only after encoding. The mask lets the
        // comparison allow for dropped channel bits.
        QJsonObject entry{{"name", c.name},
                          {"type", type},
                          {"bpp", c.bpp},
                          {"width", c.width},
                          {"height", c.height},
                          {"payload", payload},
                          {"source", source},
                          {"check", c.check},
                          {"tolerance", c.tolerance < 0 ? choice.GetLastMode() : c.tolerance},
                          {"mask", int(TileEncodingChoice::ChannelMask(c.settings.channelBits))}};
        manifest.append(entry);
        ++n;
    }
    QFile m(dir.filePath("manifest.json"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(QJsonDocument(manifest).toJson());
    // This file object lives until the end of the test, so without the explicit close the script
    // could find an incomplete manifest.
    m.close();

    QByteArray out, err;
    const int code = runPython(QStringLiteral("tile_encode_check.py"), {dir.path()}, &out, {}, 120000, &err);
    EXPECT_EQ(code, 0) << out.toStdString() << err.toStdString();
    // The exit code alone wouldn't reveal cases the script passed over. The number is that of the
    // rows in the table above and must change with them.
    EXPECT_TRUE(out.contains("checked 11 cases, 0 failed")) << out.toStdString();
}
