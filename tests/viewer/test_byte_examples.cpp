// Every worked byte example for the decoding side in one table: QEP tiles, palette sections,
// JPEG pixel layouts, zlib tile sizes and the stream records. Each row computes bytes through
// the real code and compares them with the bytes written down for the format.

#include "decodertestutil.h"

#include "capture/coderbase.h"
#include "capture/palette.h"
#include "viewer/fullframezipdecoder.h"
#include "viewer/jpegdecoder.h"
#include "viewer/qepdecoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <functional>

using namespace telarix::test;

namespace {

// Deflates the index stream and decodes it with the caller's decoder, so palette state can carry
// over from one call to the next. The result is the pixel bytes, or the text "failed". S_FALSE
// counts as success here, so a caller that must tell it from S_OK passes hr.
QByteArray Qep(ZB::QepDecoder &qep, const QByteArray &inflated, int w, int h, int depth, HRESULT *hr = nullptr)
{
    const int rowBytes = w * depth / 8;
    // Filled with AA so that bytes the decoder leaves unwritten show up in the comparison instead
    // of passing as black.
    QByteArray out(rowBytes * h, '\xAA');
    const QByteArray payload = Deflate(inflated);
    const HRESULT r = qep.DecodePayload(U(payload), zbuint32(payload.size()), w, h, depth,
                                        reinterpret_cast<uchar *>(out.data()), zbuint32(rowBytes));
    if (hr)
        *hr = r;
    return SUCCEEDED(r) ? out : QByteArray("failed");
}

// A new decoder for each call keeps a palette loaded by one row from helping another row to pass.
QByteArray QepFresh(const QByteArray &inflated, int w, int h, int depth)
{
    ZB::QepDecoder qep;
    return Qep(qep, inflated, w, h, depth);
}

// A 1 x 1 JPEG of one colour through Qt's writer, decoded by our decoder at a depth. Qt's JPEG
// plugin and libjpeg agree on flat colours to within rounding; pure primaries survive exactly at
// the quality used.
QByteArray JpegPixel(QRgb colour, int depth)
{
    // 8 x 8 is one whole JPEG block, and filling it with one colour leaves no edges to blur the
    // pixel under test.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    if (!writer.write(img))
        return "no jpeg writer";
    ZB::JpegDecoder decoder;
    const int rowBytes = 8 * depth / 8;
    QByteArray out(rowBytes * 8, '\0');
    zbuint32 written = 0;
    if (FAILED(decoder.DecodeImage(U(jpeg), zbuint32(jpeg.size()), 8, 8, depth, reinterpret_cast<uchar *>(out.data()),
                                   zbuint32(rowBytes), &written)))
        return "failed";
    // All pixels have the same colour, so the first one stands for the image: 2 bytes at 16 bits,
    // 4 at 32.
    return out.left(depth / 8);
}

// Parses a palette section and returns the three bytes of one entry. An entry past the count gives
// "failed" just as a parse error does, and the count is asked for only after a successful read.
QByteArray PaletteSectionColour(const QByteArray &section, int entry)
{
    ZB::Palette palette;
    const uchar *cursor = U(section);
    zbuint32 left = zbuint32(section.size());
    int read = 0;
    if (FAILED(palette.Read(&cursor, &left, &read)) || entry >= palette.GetCount())
        return "failed";
    const ZB::PaletteEntry &e = palette.GetEntry(entry);
    // Built from a list of characters so that zero bytes survive: F8 00 00 stays three bytes long,
    // where a C string would end after the first.
    return QByteArray::fromStdString(std::string{char(e.c0), char(e.c1), char(e.c2)});
}

// Writes a one-colour palette with 2-byte entries. Each component keeps its top five bits, the
// first one highest: FF, 80, 07 become 31, 16, 0, and 31 * 1024 + 16 * 32 = 0x7E00. With the three
// header bytes the section is 5 bytes long.
QByteArray PaletteWrite2(uchar c0, uchar c1, uchar c2)
{
    ZB::Palette palette;
    palette.AddColour(c0, c1, c2);
    palette.SetFlags(ZB::Palette::FlagEntries2);
    uchar buffer[16] = {};
    uchar *cursor = buffer;
    zbuint32 room = sizeof(buffer);
    int written = 0;
    if (FAILED(palette.Write(&cursor, &room, &written)))
        return "failed";
    return QByteArray(reinterpret_cast<const char *>(buffer), written);
}

// The display format has to be decoded first, because the tile record carries no dimensions. 512
// pixels over 32 tiles make 16 x 16 tiles, and 16 * 16 * 3 = 768 is also the size of the payload
// before compression.
QByteArray ZlibTileSize()
{
    RecordingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("t"));
    const QByteArray format = DisplayFormat(24, 512, 512);
    decoder.Decode(U(format), 16, 4);
    const QByteArray tile = TileRecord(2, 0, false, Deflate(QByteArray(768, '\x01')));
    decoder.Decode(U(tile), zbuint32(tile.size()), 4);
    if (sink.tiles.size() != 1)
        return "no tile";
    return QByteArray::number(sink.tiles[0].image.width() * sink.tiles[0].image.height() * 3);
}

// The record holds left 10, top 20, right 110 and bottom 220 as 16-bit values. Its right and
// bottom lie just outside the region, while QRect's are the last pixels inside, hence 109 and 219.
QByteArray RegionRecord()
{
    RecordingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("t"));
    const QByteArray record = QByteArray::fromHex("0B000A0014006E00DC");
    decoder.Decode(U(record), 9, 4);
    // If no region was reported, value(0) gives a null rectangle instead of reading past the list,
    // and the row fails on its text.
    const QRect r = sink.regions.value(0);
    return QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom()).toLatin1();
}

// After the grid, the record holds tile width 44, last column 76, tile height 28 and last row 32,
// whereas the sink lists both tile sizes first. The numbers add up: 31 * 44 + 76 = 1440 and 31 *
// 28 + 32 = 900.
QByteArray FormatRecord()
{
    RecordingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("t"));
    const QByteArray record = QByteArray::fromHex("0A1805A00384202000" "2C004C001C0020");
    decoder.Decode(U(record), 16, 4);
    QByteArray out = QByteArray::number(sink.lastSize.width()) + "x" + QByteArray::number(sink.lastSize.height());
    for (int v : sink.grid)
        out += " " + QByteArray::number(v);
    return out;
}

// The rows expect rounding up to a multiple of 128, with 128 more where that lands on 2048, 4096
// or 65536: 1921 goes to 2048 and then 2176, but 3000 stops at 3072.
QByteArray Reserved(zbuint32 n)
{
    ZB::CoderBuffer buffer;
    buffer.Reserve(n);
    return QByteArray::number(buffer.GetCapacity());
}

struct Example
{
    const char *name;
    // Deferred so that the work runs inside the loop, under the trace that names its row.
    std::function<QByteArray()> actual;
    QByteArray expected;
};

// The second byte selects the built-in palette; the rows for kinds 1 and 4 differ from this only
// there.
const QByteArray kBuiltIn0 = QByteArray::fromHex("010000");

} // namespace

// In the variable-length row, 85 01 carries seven bits per byte, lowest first: 5 + 128 = 133. With
// two entries in the palette, the expected pixel is entry 0, not 133 modulo 2.
TEST(ByteExamples, Table)
{
    // Entries 0 to 7 of the built-in cube, whose components step by 33 hex with the third changing
    // fastest: entry 7 is 0 * 36 + 1 * 6 + 1, so 00 33 33.
    const QByteArray cubePixels = QByteArray::fromHex("000000" "000033" "000066" "000099" "0000CC" "0000FF" "003300" "003333");
    const Example examples[] = {
        // QEP tiles.
        {"qep 4x2 kind 0, byte indices", [&] { return QepFresh(kBuiltIn0 + QByteArray::fromHex("0001020304050607"), 4, 2, 24); },
         cubePixels},
        {"qep 4x2 kind 0, 4-bit indices", [&] { return QepFresh(QByteArray::fromHex("090000" "01234567"), 4, 2, 24); },
         cubePixels},
        {"qep variable index 133 beyond 2 entries",
         [] { return QepFresh(QByteArray::fromHex("040002" "102030" "405060" "8501"), 1, 1, 24); },
         QByteArray::fromHex("102030")},
        {"qep 32-bit pixel", [] { return QepFresh(QByteArray::fromHex("040001" "102030" "00"), 1, 1, 32); },
         QByteArray::fromHex("10203000")},
        {"qep 16-bit pixel", [] { return QepFresh(QByteArray::fromHex("040001" "F88008" "00"), 1, 1, 16); },
         QByteArray::fromHex("7E01")},
        {"qep only palette section fails", [] { return QepFresh(QByteArray::fromHex("040001102030"), 1, 1, 24); },
         "failed"},
        {"qep 8-bit stream fails", [] { return QepFresh(kBuiltIn0 + QByteArray(1, '\0'), 1, 1, 8); }, "failed"},
        {"qep too few index bytes fails", [] { return QepFresh(kBuiltIn0 + QByteArray(7, '\0'), 4, 2, 24); }, "failed"},
        // Palette sections.
        {"palette 2-byte entry 7C00", [] { return PaletteSectionColour(QByteArray::fromHex("0200017C00"), 0); },
         QByteArray::fromHex("F80000")},
        {"palette write (FF,80,07) 2-byte", [] { return PaletteWrite2(0xFF, 0x80, 0x07); },
         QByteArray::fromHex("0200017E00")},
        {"palette 3-byte count 2, 5 entry bytes", [] { return PaletteSectionColour(QByteArray::fromHex("0400020102030405"), 0); },
         "failed"},
        {"palette kind 4", [] { return PaletteSectionColour(QByteArray::fromHex("010400"), 0); }, "failed"},
        {"palette kind 0 entry 215", [] { return PaletteSectionColour(kBuiltIn0, 215); }, QByteArray::fromHex("FFFFFF")},
        {"palette kind 1 entry 9", [] { return PaletteSectionColour(QByteArray::fromHex("010100"), 9); },
         QByteArray::fromHex("A6CAF0")},
        // JPEG pixel layouts of a decoded (red 255, green 0, blue 0) scanline pixel.
        {"jpeg red at 24 bits", [] { return JpegPixel(qRgb(255, 0, 0), 24); }, QByteArray::fromHex("0000FE")},
        {"jpeg red at 32 bits", [] { return JpegPixel(qRgb(255, 0, 0), 32); }, QByteArray::fromHex("0000FE00")},
        // 16 bits: blue in bits 10-14, red in bits 0-4, high byte first (the frame's layout).
        {"jpeg red at 16 bits", [] { return JpegPixel(qRgb(255, 0, 0), 16); }, QByteArray::fromHex("001F")},
        {"jpeg blue at 16 bits", [] { return JpegPixel(qRgb(0, 0, 255), 16); }, QByteArray::fromHex("7C00")},
        // Zlib tile and records.
        {"zlib 16x16 tile at 24 bits", ZlibTileSize, "768"},
        {"region record", RegionRecord, "10 20 109 219"},
        {"display format 1440x900", FormatRecord, "1440x900 32 32 44 28 76 32"},
        // Reservation rule.
        {"reserve 1", [] { return Reserved(1); }, "128"},
        {"reserve 1920", [] { return Reserved(1920); }, "1920"},
        {"reserve 1921", [] { return Reserved(1921); }, "2176"},
        {"reserve 2048", [] { return Reserved(2048); }, "2176"},
        {"reserve 3000", [] { return Reserved(3000); }, "3072"},
        {"reserve 4096", [] { return Reserved(4096); }, "4224"},
        {"reserve 65535", [] { return Reserved(65535); }, "65664"},
    };
    for (const Example &e : examples) {
        SCOPED_TRACE(e.name);
        // Both sides are compared as hex, so a helper's text result appears in a mismatch as its
        // character codes: "failed" reads 6661696c6564.
        EXPECT_EQ(e.actual().toHex().toStdString(), e.expected.toHex().toStdString());
    }
}

// Decodes one tile to load the built-in palette, then has the decoder's own palette read the same
// section again. S_FALSE marks the repeat, and the count must stay at 6 * 6 * 6 = 216 rather than
// grow.
TEST(ByteExamples, QepBuiltInLoadedOncePerKind)
{
    ZB::QepDecoder qep;
    HRESULT hr = S_OK;
    // The section's three bytes, then a single index byte for the one pixel.
    const QByteArray tile = kBuiltIn0 + QByteArray::fromHex("00");
    Qep(qep, tile, 1, 1, 24, &hr);
    EXPECT_EQ(hr, S_OK);
    // The palette is still the cube after a second tile naming kind 0: Read reported S_FALSE.
    const uchar *cursor = U(kBuiltIn0);
    zbuint32 left = 3;
    int read = 0;
    EXPECT_EQ(qep.GetPalette().Read(&cursor, &left, &read), S_FALSE);
    EXPECT_EQ(qep.GetPalette().GetCount(), 216);
}
