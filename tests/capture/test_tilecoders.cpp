// Tile coders: the byte examples of the display context, the coders and the encoding choice in one
// table, then each encoder's contracts and failure paths.

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "capture/jpegencoder.h"
#include "capture/paletteimage.h"
#include "capture/qepencoder.h"
#include "capture/zlibencoder.h"
#include "tilehelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace ZB;
using namespace telarix::test;

namespace {

// Gathers a tile into a fresh histogram and encodes it with the palette codec.
Bytes qepPayload(int bpp, int width, int height, const Bytes &pixels, int tolerance, int sourceBits,
                 int fixedType = -1, uchar mask = 0xFF)
{
    // A failed encode comes back as an empty result, and a fixedType of -1 keeps the adaptive
    // palette that the gathering produced.
    TileBuffer tile;
    loadTile(tile, bpp, width, height, pixels);
    Histogram histogram;
    // The index image holds one 16-bit index per pixel, hence two bytes for each. The same figure
    // goes to SetLength once the pixels are gathered.
    histogram.Reserve(zbuint32(width * height * 2));
    // Rows carry no padding, so pixels must hold exactly height runs of this many bytes.
    const int stride = width * bpp / 8;
    if (bpp == 24)
        histogram.Collect24(pixels.data(), width, height, stride, mask);
    else if (bpp == 32)
        histogram.Collect32(pixels.data(), width, height, stride, mask);
    else
        histogram.Collect16(pixels.data(), width, height, stride, mask);
    histogram.SetLength(zbuint32(width * height * 2));
    // For a fixed set, the gathered colours stay but each entry's index is replaced by the
    // position of its nearest colour in the set. The flags and kind must come from the same set,
    // because they end up in the payload header, such as 09 03 for the greys.
    if (fixedType >= 0) {
        FixedPalette fixed;
        fixed.Load(fixedType);
        for (int i = 0; i < histogram.GetCount(); ++i) {
            PaletteEntry &e = histogram.GetEntry(i);
            zbuint16 position = 0;
            fixed.FindColour(e.c0, e.c1, e.c2, &position);
            e.index = position;
        }
        histogram.SetFlags(fixed.GetFlags());
        histogram.SetKind(fixed.GetKind());
    }
    QepEncoder encoder(32767);
    // An empty result can't equal a non-empty expectation, so a codec failure shows up as a
    // mismatch in the calling test.
    if (FAILED(encoder.EncodeTile(&tile, tolerance, sourceBits, &histogram)))
        return {};
    return inflateAll(encoder.GetData(), encoder.GetLength());
}

// Joins header and code runs in the order given, so an expected payload can be written section by
// section.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes repeat(unsigned char b, size_t n)
{
    // The parentheses pick the count-and-value constructor; braces would be read as a list of two
    // elements.
    return Bytes(n, b);
}

// Converts a single pixel to 32 bits. The source stride is the size of the pixel itself, so the
// vector must hold exactly one pixel of the given depth.
Bytes convert(int bpp, const Bytes &pixel)
{
    Bytes out(4);
    DisplayContext::ConvertPixels(1, 1, pixel.data(), bpp, int(pixel.size()), out.data(), 32, 4);
    return out;
}

// Qualities the JPEG ladder tries when nothing fits.
Bytes ladder(int quality)
{
    TileEncodingChoice choice;
    DisplayContext frame;
    frame.Initialize(24, 64, 64, 32, 32);
    // The buffers are sized from the largest tile of the frame before the 2 x 2 tile is loaded.
    choice.ReserveFrame(frame.GetMaxTileBytes());
    loadTile(choice.GetTileBuffer(), 24, 2, 2, noise(12, 1));
    std::vector<TileEncodingChoice::Attempt> log;
    // The log is a local that the choice writes through a pointer, so it has to live until
    // EncodeTile has returned.
    choice.SetAttemptLog(&log);
    TileCodecSettings settings;
    settings.quality = quality;
    int type;
    zbuint32 length;
    const uchar *data;
    // A limit of one byte can't be met, which drives the ladder down to its last step. The result
    // is ignored because the log holds the answer.
    choice.EncodeTile(&frame, 0, 1, settings, &type, &length, &data);
    Bytes qualities;
    // Attempts of other tile types are skipped, leaving the JPEG qualities in the order they were
    // tried.
    for (const auto &a : log)
        if (a.type == TileTypeJpeg)
            qualities.push_back(uchar(a.quality));
    return qualities;
}

// One row of the table. The bytes are produced when the row is checked, not when the table is
// built, so a failure is reported under the row's own name.
struct ByteExample
{
    const char *what;
    std::function<Bytes()> produce;
    Bytes expected;
};

} // namespace

TEST(TileCoders, ByteExamplesTable)
{
    // 201 colours in a 201 x 1 tile: codes 0 to 200 in the variable form.
    Bytes colours201;
    // The first component differs for each i, so no two colours merge and pixel i gets code i.
    for (int i = 0; i < 201; ++i)
        colours201.insert(colours201.end(), {uchar(i), uchar(255 - i), uchar(i / 2)});
    Bytes greys3x3;
    // The greys are 00, 11, 22 up to 88, which have codes 0 to 8 in the set of 16. Nine half-byte
    // codes fill four bytes and the high half of a fifth: 01 23 45 67 80.
    for (int i = 0; i < 9; ++i)
        greys3x3.insert(greys3x3.end(), 3, uchar(0x11 * i));

    const ByteExample examples[] = {
        {"16-bit pixel 7C 00 converts to F8 00 00 FF", [] { return convert(16, {0x7C, 0x00}); }, {0xF8, 0x00, 0x00, 0xFF}},
        {"16-bit pixel 00 1F converts to 00 00 F8 FF", [] { return convert(16, {0x00, 0x1F}); }, {0x00, 0x00, 0xF8, 0xFF}},
        {"8-bit index 9 converts to F0 CA A6 FF", [] { return convert(8, {9}); }, {0xF0, 0xCA, 0xA6, 0xFF}},
        {"1440 x 900: tile 44, last column 76, tile height 28, last row 32",
         [] {
             DisplayContext dc;
             // With 32 columns, 31 of them take 31 * 44 = 1364 pixels and the last takes the
             // remaining 76. For the rows, 31 * 28 = 868 leaves 32.
             dc.Initialize(24, 1440, 900, 32, 32);
             return Bytes{uchar(dc.GetTileWidth()), uchar(dc.GetLastColumnWidth()), uchar(dc.GetTileHeight()),
                          uchar(dc.GetLastRowHeight())};
         },
         {44, 76, 28, 32}},
        {"1025 wide: tile 32, last column 33",
         [] {
             DisplayContext dc;
             // Here 31 * 32 = 992, so the last column gets 33 pixels, one more than the others.
             dc.Initialize(24, 1025, 64, 32, 32);
             return Bytes{uchar(dc.GetTileWidth()), uchar(dc.GetLastColumnWidth())};
         },
         {32, 33}},
        {"one colour at 24 source bits: 04 00 01, the colour, then 00 codes",
         [] { return qepPayload(24, 4, 2, solid(4, 2, 3, {0x10, 0x20, 0x30}), 0, 24); },
         concat({{0x04, 0x00, 0x01, 0x10, 0x20, 0x30}, repeat(0, 8)})},
        {"one colour at 16 source bits: 02 00 01, the 2-byte entry, then 00 codes",
         // 16-bit pixel 0x7E00: components (0xF8, 0xC0, 0x00) -> entry (31 << 10) | (24 << 5) = 0x7F00
         [] { return qepPayload(16, 4, 2, solid(4, 2, 2, {0x7F, 0x00}), 0, 16); },
         concat({{0x02, 0x00, 0x01, 0x7F, 0x00}, repeat(0, 8)})},
        {"adaptive palette of 201 colours: code 128 is 80 01, code 200 is C8 01",
         [colours201] {
             Bytes p = qepPayload(24, 201, 1, colours201, 0, 24);
             // The codes start after the 3 header bytes and 201 entries of 3 bytes, at offset 606.
             const size_t codes = 3 + 201 * 3;
             // Codes 0 to 127 take one byte and the 73 codes from 128 to 200 take two. The size is
             // checked first because the offsets below would otherwise point at other codes or
             // past the end.
             if (p.size() != codes + 128 + 73 * 2)
                 return Bytes{};
             // A two-byte code holds the low seven bits with the top bit set, then the rest. 128
             // gives 80 01, and 200 is 1 * 128 + 72, which gives C8 01.
             return Bytes{p[codes + 127], p[codes + 128], p[codes + 129], p[p.size() - 2], p[p.size() - 1]};
         },
         {0x7F, 0x80, 0x01, 0xC8, 0x01}},
        {"16 greys, 3 x 3: 09 03 00 then 5 code bytes, the last low nibble 0",
         [greys3x3] { return qepPayload(24, 3, 3, greys3x3, 0, 24, 3); },
         {0x09, 0x03, 0x00, 0x01, 0x23, 0x45, 0x67, 0x80}},
        {"cube: header 01 00 00, pixel (1A, 4C, FF) has code 47",
         [] { return qepPayload(24, 1, 1, {0x1A, 0x4C, 0xFF}, 0, 24, 0); },
         {0x01, 0x00, 0x00, 47}},
        {"cube levels: 25 is level 0, 26 is level 1",
         [] {
             // The cube has six levels per component, 51 apart. 25 is nearer to 0 and 26 is nearer
             // to 51. The position is c0 * 36 + c1 * 6 + c2 in levels, so three times level 1
             // gives 43, and the levels 1, 1, 5 of the pixel in the row above give 47.
             FixedPalette cube;
             cube.Load(0);
             zbuint16 a = 0, b = 0;
             cube.FindColour(25, 25, 25, &a);
             cube.FindColour(26, 26, 26, &b);
             return Bytes{uchar(a), uchar(b)};
         },
         {0, 43}},
        {"nearest colour ties give the lower index",
         [] {
             FixedPalette sixteen;
             sixteen.Load(2);
             // Starting from 99 shows that the search really writes 0 and doesn't just leave the
             // variable alone.
             zbuint16 a = 99;
             sixteen.FindColour(0x40, 0x00, 0x00, &a); // 0x40 from both 000000 and 800000
             return Bytes{uchar(a)};
         },
         {0}},
        {"ladder from quality 8", [] { return ladder(8); }, {70, 60, 50, 40, 30, 20, 10}},
        {"ladder from quality 4", [] { return ladder(4); }, {70, 60, 50, 40, 30, 20, 10}},
        {"ladder from quality 2", [] { return ladder(2); }, {50, 40, 30, 20, 10}},
        {"ladder from quality 1", [] { return ladder(1); }, {25, 15}},
    };
    for (const ByteExample &e : examples) {
        SCOPED_TRACE(e.what);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(e.produce(), e.expected);
    }
}

TEST(TileCoders, JpegOfSixteenBitTileUsesTheFrameLayout)
{
    // Big-endian word 0x7C1F: blue 31 (bits 10-14), green 0, red 31 -> samples R F8, G 00, B F8.
    // Further colours check each channel on its own.
    struct Case
    {
        // The two bytes of the word, high byte first. The expected values are the samples as a
        // JPEG decoder returns them, red first.
        Bytes pixel;
        int r, g, b;
    };
    // A 5-bit component is shifted up by three, so 31 becomes F8 and not FF. In 0x2108 each of the
    // three components is 8, which becomes 40.
    const Case cases[] = {
        {{0x7C, 0x1F}, 0xF8, 0x00, 0xF8},
        {{0x7C, 0x00}, 0x00, 0x00, 0xF8},
        {{0x03, 0xE0}, 0x00, 0xF8, 0x00},
        {{0x00, 0x1F}, 0xF8, 0x00, 0x00},
        {{0x21, 0x08}, 0x40, 0x40, 0x40},
    };
    // One encoder serves all cases, so a tile must not be affected by the one before it.
    JpegEncoder encoder(32767);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.pixel[0]) << " " << int(c.pixel[1]));
        TileBuffer tile;
        // A single flat colour leaves almost nothing for JPEG to lose, so checking the first pixel
        // within a few steps is enough.
        loadTile(tile, 16, 16, 16, solid(16, 16, 2, c.pixel));
        ASSERT_EQ(encoder.EncodeTile(&tile, 100), S_OK);
        int w = 0, h = 0;
        Bytes rgb = decodeJpeg(encoder.GetData(), encoder.GetLength(), &w, &h);
        ASSERT_EQ(w, 16);
        ASSERT_EQ(h, 16);
        EXPECT_NEAR(rgb[0], c.r, 3);
        EXPECT_NEAR(rgb[1], c.g, 3);
        EXPECT_NEAR(rgb[2], c.b, 3);
        // The viewer's conversion of the same pixel: blue, green, red in memory.
        Bytes shown = convert(16, c.pixel);
        // The conversion loses nothing further, so these comparisons are exact where the JPEG ones
        // allow 3.
        EXPECT_EQ(shown[2], c.r);
        EXPECT_EQ(shown[1], c.g);
        EXPECT_EQ(shown[0], c.b);
    }
}

// Byte equality depends on using the same settings in the same libjpeg on both sides. A change to
// the encoder's quality handling, sampling or Huffman setting must be mirrored here.
TEST(TileCoders, JpegMatchesPlainLibjpegOnTheSameSamples)
{
    // The encoder's stream is what libjpeg writes for the RGB samples of the tile, byte for byte.
    const int w = 40, h = 24;
    // Neither 40 nor 24 is a multiple of 16, so the partial blocks at the right and bottom edges
    // are compared too.
    Bytes bgr = noise(size_t(w) * h * 3, 7);
    TileBuffer tile;
    loadTile(tile, 24, w, h, bgr);
    JpegEncoder encoder(65536);
    ASSERT_EQ(encoder.EncodeTile(&tile, 75), S_OK);

    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which already reports its
    // errors through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    // With a null pointer and zero length, jpeg_mem_dest allocates the output itself with malloc
    // and leaves it to the caller to free.
    unsigned char *out = nullptr;
    unsigned long outLength = 0;
    jpeg_mem_dest(&info, &out, &outLength);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before this call. The quality and the
    // Huffman option come after it, since it would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    // Huffman tables fitted to the tile: smaller, and read by any baseline decoder.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    Bytes row(w * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The tile stores blue, green, red; libjpeg is told JCS_RGB, so the outer two samples
            // are swapped.
            row[x * 3] = bgr[(y * w + x) * 3 + 2];
            row[x * 3 + 1] = bgr[(y * w + x) * 3 + 1];
            row[x * 3 + 2] = bgr[(y * w + x) * 3];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    // The output pointer and length are final only after this call. Destroying the compressor
    // doesn't release the buffer, so it can still be compared below.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    EXPECT_EQ(toQByteArray(encoder.GetData(), encoder.GetLength()), toQByteArray(out, outLength));
    // The same pixels at 32 bits (a fourth byte that must not matter) give the same stream.
    Bytes bgrx;
    // The fourth byte changes from pixel to pixel, so any use of it would alter the stream.
    for (size_t i = 0; i < bgr.size(); i += 3)
        bgrx.insert(bgrx.end(), {bgr[i], bgr[i + 1], bgr[i + 2], uchar(i)});
    TileBuffer tile32;
    loadTile(tile32, 32, w, h, bgrx);
    ASSERT_EQ(encoder.EncodeTile(&tile32, 75), S_OK);
    EXPECT_EQ(toQByteArray(encoder.GetData(), encoder.GetLength()), toQByteArray(out, outLength));
    // Freed after the second comparison, which still reads it.
    free(out);
}

TEST(TileCoders, JpegFailuresLeaveTheEncoderUsable)
{
    JpegEncoder encoder(32767);
    Bytes pixels = noise(64 * 64 * 3, 3);
    uchar *dst = encoder.GetData();
    // The length goes in as the room available at dst, so it must be valid before each call.
    zbuint32 length = encoder.GetCapacity();
    EXPECT_EQ(encoder.EncodeImage(nullptr, 24, 8, 8, 24, dst, &length, 75), E_INVALIDARG);
    EXPECT_EQ(encoder.EncodeImage(pixels.data(), 24, 0, 8, 24, dst, &length, 75), E_INVALIDARG);
    EXPECT_EQ(encoder.GetLength(), 0u);
    // An unsupported depth has its own answer, distinct from that for a bad pointer or size.
    EXPECT_EQ(encoder.EncodeImage(pixels.data(), 8, 8, 8, 8, dst, &length, 75), E_NOTIMPL);

    // A stream that outgrows the room.
    length = 300;
    // Noise at quality 100 can't shrink 12288 bytes to 300. On failure the caller's length keeps
    // the value it had.
    EXPECT_EQ(encoder.EncodeImage(pixels.data(), 24, 64, 64, 64 * 3, dst, &length, 100), E_ABORT);
    EXPECT_EQ(length, 300u);

    // A fatal library error (an image wider than JPEG allows) jumps back and answers E_ABORT.
    Bytes wide(70000 * 3, 0x80);
    // The length still holds 300 from the call above; without restoring it, the abort could come
    // from lack of room instead of the width.
    length = encoder.GetCapacity();
    EXPECT_EQ(encoder.EncodeImage(wide.data(), 24, 70000, 1, 70000 * 3, dst, &length, 50), E_ABORT);
    EXPECT_EQ(encoder.GetError(), E_ABORT);

    TileBuffer tile;
    loadTile(tile, 24, 64, 64, pixels);
    // The same encoder must now write a complete stream, although its last two runs were broken
    // off midway.
    ASSERT_EQ(encoder.EncodeTile(&tile, 50), S_OK);
    int w = 0, h = 0;
    EXPECT_FALSE(decodeJpeg(encoder.GetData(), encoder.GetLength(), &w, &h).empty());
    EXPECT_EQ(w, 64);
    EXPECT_EQ(encoder.EncodeTile(nullptr, 50), E_INVALIDARG);
    // An encoder made with capacity 0 refuses even a valid tile.
    JpegEncoder unbuffered(0);
    EXPECT_EQ(unbuffered.EncodeTile(&tile, 50), E_INVALIDARG);
}

TEST(TileCoders, ZlibStreamPerTileAndRecoveryAfterOverflow)
{
    // 128 bytes are far too few for 4096 bytes of noise, yet enough for the 3072 repeating bytes
    // of the flat tile used afterwards.
    ZlibEncoder encoder(128);
    EXPECT_EQ(encoder.Encode(nullptr, 10), E_INVALIDARG);
    Bytes random = noise(4096, 11);
    EXPECT_EQ(encoder.Encode(random.data(), zbuint32(random.size())), E_ABORT);
    // The next tile is a complete stream of its own, with or without a Reset in between.
    Bytes plain = solid(32, 32, 3, {1, 2, 3});
    ASSERT_EQ(encoder.Encode(plain.data(), zbuint32(plain.size())), S_OK);
    // Inflating to exactly the input shows that nothing of the aborted stream is left in front of
    // or inside this one.
    EXPECT_EQ(inflateAll(encoder.GetData(), encoder.GetLength()), plain);
    EXPECT_EQ(encoder.GetData()[0], 0x78); // zlib header, deflate with a 32 KiB window
    EXPECT_EQ(encoder.GetData()[1], 0xDA); // level 9
    encoder.Reset();
    ASSERT_EQ(encoder.Encode(plain.data(), zbuint32(plain.size())), S_OK);
    EXPECT_EQ(inflateAll(encoder.GetData(), encoder.GetLength()), plain);
}

TEST(TileCoders, NibbleStateStartsFreshForEveryTile)
{
    // An odd-sized last-column tile (33 x 29 greys) leaves half a byte; the next tile must not
    // start with it.
    Bytes odd;
    // 33 * 29 is 957, an odd count. The components are equal multiples of 0x11, so pixel i has the
    // code i % 16 exactly.
    for (int i = 0; i < 33 * 29; ++i)
        odd.insert(odd.end(), 3, uchar(0x11 * (i % 16)));
    Bytes next = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22};

    // The encoder is passed by reference so that its state carries over between calls, while tile,
    // histogram and palette are new each time.
    auto encodeWith = [](QepEncoder &encoder, int w, int h, const Bytes &pixels) {
        TileBuffer tile;
        loadTile(tile, 24, w, h, pixels);
        Histogram histogram;
        histogram.Reserve(zbuint32(w * h * 2));
        histogram.Collect24(pixels.data(), w, h, w * 3, 0xFF);
        histogram.SetLength(zbuint32(w * h * 2));
        FixedPalette greys;
        greys.Load(3);
        for (int i = 0; i < histogram.GetCount(); ++i) {
            zbuint16 position = 0;
            greys.FindColour(histogram.GetEntry(i).c0, histogram.GetEntry(i).c1, histogram.GetEntry(i).c2, &position);
            histogram.GetEntry(i).index = position;
        }
        histogram.SetFlags(greys.GetFlags());
        histogram.SetKind(3);
        EXPECT_EQ(encoder.EncodeTile(&tile, 0, 24, &histogram), S_OK);
        return inflateAll(encoder.GetData(), encoder.GetLength());
    };
    QepEncoder shared(32767), fresh(32767);
    Bytes first = encodeWith(shared, 33, 29, odd);
    // 957 half-byte codes round up to 479 bytes after the 3 header bytes.
    ASSERT_EQ(first.size(), 3u + (33 * 29 + 1) / 2);
    EXPECT_EQ(first.back() & 0x0F, 0);
    // The last code is 956 % 16 = 12, so the final byte is C0.
    EXPECT_EQ(first.back() >> 4, (33 * 29 - 1) % 16);
    Bytes second = encodeWith(shared, 2, 2, next);
    // If the leftover half byte survived, the codes from the shared encoder would be shifted
    // against those from the fresh one.
    EXPECT_EQ(second, encodeWith(fresh, 2, 2, next));
    // Black, white, 11 and 22 have codes 0, F, 1 and 2, packed high half first as 0F 12.
    EXPECT_EQ(second, (Bytes{0x09, 0x03, 0x00, 0x0F, 0x12}));
}

TEST(TileCoders, QepRefusesPixelsWithoutColour)
{
    // 80 x 64 pixels of 5120 distinct colours: the gathering overflows at 4096, and the codec
    // refuses the tile instead of painting the rest with colour 0.
    const int w = 80, h = 64;
    Bytes pixels;
    // The first two components together spell out i, which makes each pixel's colour unique.
    for (int i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), {uchar(i & 0xFF), uchar(i >> 8), 0x40});
    TileBuffer tile;
    loadTile(tile, 24, w, h, pixels);
    Histogram histogram;
    histogram.Reserve(w * h * 2);
    // The gathering itself returns S_OK even when the table is full. The overflow is visible
    // through GetError, so a caller that looks at the result alone would miss it.
    ASSERT_EQ(histogram.Collect24(pixels.data(), w, h, w * 3, 0xFF), S_OK);
    histogram.SetLength(w * h * 2);
    EXPECT_EQ(histogram.GetCount(), 4096);
    EXPECT_EQ(histogram.GetError(), E_ABORT);
    // The buffer is far larger than this tile's data, so the refusal below can't be caused by lack
    // of room.
    QepEncoder encoder(5 * w * h * 3);
    EXPECT_EQ(encoder.EncodeTile(&tile, 0, 24, &histogram), E_ABORT);
    // A tolerance doesn't rescue the tile either, since the pixels past the limit have no colour
    // to merge.
    EXPECT_EQ(encoder.EncodeTile(&tile, 8, 24, &histogram), E_ABORT);
}

TEST(TileCoders, QepHeaderAndCodeFailures)
{
    Bytes pixels = solid(4, 4, 3, {9, 9, 9});
    TileBuffer tile;
    loadTile(tile, 24, 4, 4, pixels);
    Histogram histogram;
    histogram.Reserve(32);
    histogram.Collect24(pixels.data(), 4, 4, 12, 0xFF);
    histogram.SetLength(32);
    QepEncoder encoder(32767);
    EXPECT_EQ(encoder.EncodeTile(nullptr, 0, 24, &histogram), E_INVALIDARG);
    // Source bits other than 16 and 24 give no palette form.
    EXPECT_EQ(encoder.EncodeTile(&tile, 0, 8, &histogram), E_NOTIMPL);
    // A code beyond the byte packing of a fixed set is refused.
    histogram.SetFlags(0x01);
    histogram.SetKind(1);
    // 300 doesn't fit in one byte, so writing it would cut it down to another colour's code.
    histogram.GetEntry(0).index = 300;
    EXPECT_EQ(encoder.EncodeTile(&tile, 0, 24, &histogram), E_ABORT);
    QepEncoder empty(0);
    // The histogram still holds the bad code, so this answer shows that the missing buffer is
    // noticed before any code is looked at.
    EXPECT_EQ(empty.EncodeTile(&tile, 0, 24, &histogram), E_INVALIDARG);
    // A palette section larger than the buffers (64 colours of 3 bytes into 128 bytes).
    Bytes many;
    // The first component steps by 4, giving 64 different colours and a palette of 192 bytes.
    for (int i = 0; i < 64; ++i)
        many.insert(many.end(), {uchar(i * 4), uchar(i), uchar(255 - i)});
    TileBuffer manyTile;
    loadTile(manyTile, 24, 8, 8, many);
    Histogram manyColours;
    manyColours.Reserve(128);
    manyColours.Collect24(many.data(), 8, 8, 24, 0xFF);
    manyColours.SetLength(128);
    // A requested size of 1 still yields 128 bytes, unlike 0, which leaves the encoder unable to
    // encode.
    QepEncoder tiny(1);
    EXPECT_EQ(tiny.GetCapacity(), 128u);
    EXPECT_EQ(tiny.EncodeTile(&manyTile, 0, 24, &manyColours), E_ABORT);
}

TEST(TileCoders, ToleranceLookupMatchesTheLinearPaletteSearch)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 60; ++round) {
        const int tolerance = round < 2 ? 1 : 1 + int(rng() % 130);
        // Two rounds hold more than 4096 distinct colours, to compare the overflow too.
        const int colours = round < 2 ? 4200 : 1 + int(rng() % 1500);
        // Clustered components lie between 108 and 147, so a colour is often within tolerance of
        // several entries, and both searches must then pick the same one.
        const bool clustered = round >= 2 && round % 2 == 0;
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << ", colours " << colours);
        Palette linear;
        linear.SetTolerance(tolerance);
        ToleranceLookup fast;
        fast.Reset(tolerance);
        for (int i = 0; i < colours; ++i) {
            uchar c[3];
            for (uchar &v : c)
                v = clustered ? uchar(128 + int(rng() % 40) - 20) : uchar(rng() & 0xFF);
            const zbuint16 expected = linear.AddColour(c[0], c[1], c[2]);
            // Comparing after each colour stops at the first divergence; later indices would
            // differ merely as a consequence.
            ASSERT_EQ(fast.Add(c[0], c[1], c[2]), expected) << "colour " << i;
        }
        ASSERT_EQ(fast.GetCount(), linear.GetCount());
        EXPECT_EQ(fast.Overflowed(), linear.GetError() == E_ABORT);
        for (int i = 0; i < fast.GetCount(); ++i) {
            const PaletteEntry &e = linear.GetEntry(i);
            // The lookup hands out its colours packed as c0, c1, c2 from the high byte down.
            ASSERT_EQ(fast.GetColour(i), zbuint32(e.c0) << 16 | zbuint32(e.c1) << 8 | e.c2);
        }
    }
}

TEST(TileCoders, HistogramCountsAndResetsLikeAFreshPalette)
{
    // The histogram's quick reset must leave the same empty exact table as a full one: the same
    // colours gathered again get the same indices and counts.
    Histogram histogram;
    Palette reference;
    Bytes pixels = noise(48 * 48 * 3, 5);
    // Three bits per component leave at most 512 colours for 2304 pixels, so the counts exceed one
    // and the table can't overflow.
    for (auto &b : pixels)
        b &= 0xE0;
    histogram.Reserve(48 * 48 * 2);
    // The first pass runs on a new table; the second and third would expose entries left behind by
    // a reset.
    for (int pass = 0; pass < 3; ++pass) {
        histogram.Reset();
        reference.Reset();
        ASSERT_EQ(histogram.Collect24(pixels.data(), 48, 48, 48 * 3, 0xFF), S_OK);
        const zbuint16 *indices = histogram.GetIndexImage();
        for (int i = 0; i < 48 * 48; ++i)
            ASSERT_EQ(indices[i], reference.AddColour(pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]));
        ASSERT_EQ(histogram.GetCount(), reference.GetCount());
        for (int i = 0; i < histogram.GetCount(); ++i)
            ASSERT_EQ(histogram.GetEntry(i).count, reference.GetEntry(i).count);
    }
    EXPECT_EQ(histogram.Collect24(nullptr, 4, 4, 12, 0xFF), E_INVALIDARG);
    Histogram small;
    // Room for four indices, far from the 4608 bytes that 48 x 48 pixels need.
    small.Reserve(8);
    EXPECT_EQ(small.Collect24(pixels.data(), 48, 48, 48 * 3, 0xFF), E_INVALIDARG);
}

TEST(TileCoders, GreyLookupMatchesTheLinearNearestSearch)
{
    // The fixed set of 16 greys answers through the middle of the colour's range; it must agree
    // with the nearest-colour search over the 16 entries for every colour.
    FixedPalette greys;
    greys.Load(3);
    std::mt19937 rng(99);
    for (int i = 0; i < 300000; ++i) {
        // Every third colour repeats its first component in the second. List elements are
        // evaluated in order, so c[0] is already set when it is read.
        const uchar c[3] = {uchar(rng()), uchar(i % 3 ? rng() : c[0]), uchar(rng())};
        zbuint16 position = 0;
        ASSERT_NE(greys.FindColour(c[0], c[1], c[2], &position), nullptr);
        int best = 0, bestDistance = 256;
        for (int g = 0; g < 16; ++g) {
            // The distance is the largest difference in any component. It is smallest for the grey
            // nearest the middle between the lowest and highest component: for (0, 34, 34) that is
            // 17, so position 1.
            const int d = std::max({std::abs(c[0] - 17 * g), std::abs(c[1] - 17 * g), std::abs(c[2] - 17 * g)});
            // The strict comparison keeps the lower position on a tie, which is the rule
            // FindColour has to follow.
            if (d < bestDistance) {
                bestDistance = d;
                best = g;
            }
        }
        ASSERT_EQ(position, best) << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }
}
