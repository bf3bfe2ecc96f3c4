// The encoding choice: order of attempts by depth, acceptance at the budget, the palette
// reduction and fixed sets, and the refusal of palette overflows.

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "tilehelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ZB;
using namespace telarix::test;

namespace {

struct ChoiceRun
{
    HRESULT hr = E_FAIL;
    int type = 0;
    zbuint32 length = 0;
    const uchar *data = nullptr;
    std::vector<TileEncodingChoice::Attempt> attempts;

    std::vector<int> types() const
    {
        std::vector<int> t;
        for (const auto &a : attempts)
            t.push_back(a.type);
        return t;
    }
};

ChoiceRun encode(TileEncodingChoice &choice, int bpp, int width, int height, const Bytes &pixels, zbuint32 budget,
           const TileCodecSettings &settings)
{
    DisplayContext frame;
    frame.Initialize(zbuint32(bpp), zbuint32(width) * 32, zbuint32(height) * 32, 32, 32);
    choice.ReserveFrame(frame.GetMaxTileBytes());
    loadTile(choice.GetTileBuffer(), bpp, width, height, pixels);
    ChoiceRun run;
    choice.SetAttemptLog(&run.attempts);
    run.hr = choice.EncodeTile(&frame, 7, budget, settings, &run.type, &run.length, &run.data);
    choice.SetAttemptLog(nullptr);
    return run;
}

TileCodecSettings qep(int quality, int paletteType, int sourceBits, int channelBits, int mode)
{
    TileCodecSettings s;
    s.useQep = true;
    s.quality = quality;
    s.paletteType = paletteType;
    s.sourceBits = sourceBits;
    s.channelBits = channelBits;
    s.mode = mode;
    return s;
}

// A tile of n colours spread over the whole cube (far apart), n <= 4096.
Bytes spreadColours(int width, int height, int n)
{
    Bytes out;
    for (int i = 0; i < width * height; ++i) {
        const int c = i % n;
        out.insert(out.end(), {uchar((c * 37) & 0xFF), uchar((c * 91) & 0xFF), uchar((c * 13 + c / 7) & 0xFF)});
    }
    return out;
}

// The reduction loop run with the plain tolerance palette, for comparison.
int referenceReduction(const Bytes &pixels, int mode)
{
    Palette histogram;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        histogram.AddColour(pixels[i], pixels[i + 1], pixels[i + 2]);
    int m = mode;
    for (;;) {
        Palette reduction;
        reduction.SetTolerance(m);
        for (int i = 0; i < histogram.GetCount(); ++i)
            reduction.AddColour(histogram.GetEntry(i).c0, histogram.GetEntry(i).c1, histogram.GetEntry(i).c2);
        if (reduction.GetCount() <= 255 || m + 4 > 127)
            return m;
        m += 4;
    }
}

} // namespace

TEST(EncodingChoice, ShallowFramesTryZlibThenTheLadder)
{
    TileEncodingChoice choice;
    TileCodecSettings settings;
    settings.quality = 4;
    // Compressible 16-bit tile: zlib, and JPEG is never called.
    ChoiceRun flat = encode(choice, 16, 30, 20, solid(30, 20, 2, {0x12, 0x34}), 1000, settings);
    EXPECT_EQ(flat.hr, S_OK);
    EXPECT_EQ(flat.type, TileTypeZlib);
    EXPECT_EQ(flat.types(), (std::vector<int>{TileTypeZlib}));
    EXPECT_EQ(inflateAll(flat.data, flat.length), solid(30, 20, 2, {0x12, 0x34}));

    // Noise over a tiny budget: zlib, the ladder from 75 down, then nothing more.
    ChoiceRun noisy = encode(choice, 16, 30, 20, noise(30 * 20 * 2, 3), 40, settings);
    EXPECT_EQ(noisy.hr, E_OUTOFMEMORY);
    ASSERT_EQ(noisy.attempts.size(), 8u);
    EXPECT_EQ(noisy.attempts.front().type, TileTypeZlib);
    for (size_t i = 1; i < noisy.attempts.size(); ++i) {
        EXPECT_EQ(noisy.attempts[i].type, TileTypeJpeg);
        EXPECT_EQ(noisy.attempts[i].quality, 75 - int(i - 1) * 10);
    }
}

TEST(EncodingChoice, DeepFramesWithoutPaletteTryTheLadderThenZlib)
{
    TileEncodingChoice choice;
    TileCodecSettings settings;
    settings.quality = 2;
    // Noise: every JPEG is over the budget; zlib comes last and fails too.
    ChoiceRun run = encode(choice, 32, 16, 16, noise(16 * 16 * 4, 9), 60, settings);
    EXPECT_EQ(run.hr, E_OUTOFMEMORY);
    EXPECT_EQ(run.types(), (std::vector<int>{3, 3, 3, 3, 3, 2}));
    // A flat tile fits at the first quality.
    ChoiceRun flat = encode(choice, 32, 16, 16, solid(16, 16, 4, {1, 2, 3, 0}), 3996, settings);
    EXPECT_EQ(flat.type, TileTypeJpeg);
    EXPECT_EQ(flat.attempts.size(), 1u);
    EXPECT_EQ(flat.attempts[0].quality, 50);
}

TEST(EncodingChoice, AcceptanceAtTheBudget)
{
    TileEncodingChoice choice;
    const Bytes pixels = spreadColours(24, 24, 40);
    const TileCodecSettings palette = qep(8, -1, 24, 8, 0);
    ChoiceRun unlimited = encode(choice, 24, 24, 24, pixels, 100000, palette);
    ASSERT_EQ(unlimited.type, TileTypeQep);
    // A palette output exactly at the budget is taken...
    ChoiceRun exact = encode(choice, 24, 24, 24, pixels, unlimited.length, palette);
    EXPECT_EQ(exact.type, TileTypeQep);
    EXPECT_EQ(exact.length, unlimited.length);
    // ...one byte less and JPEG follows.
    ChoiceRun under = encode(choice, 24, 24, 24, pixels, unlimited.length - 1, palette);
    EXPECT_NE(under.type, TileTypeQep);
    EXPECT_EQ(under.attempts.front().result, E_OUTOFMEMORY);

    // JPEG exactly at the budget is refused.
    TileCodecSettings jpegOnly;
    jpegOnly.quality = 8;
    const Bytes photo = noise(24 * 24 * 3, 4);
    ChoiceRun jpeg = encode(choice, 24, 24, 24, photo, 100000, jpegOnly);
    ASSERT_EQ(jpeg.type, TileTypeJpeg);
    ASSERT_EQ(jpeg.attempts.size(), 1u);
    ChoiceRun atBudget = encode(choice, 24, 24, 24, photo, jpeg.length, jpegOnly);
    EXPECT_EQ(atBudget.attempts[0].result, E_OUTOFMEMORY);
    EXPECT_EQ(atBudget.attempts[0].quality, TileEncodingChoice::kFirstSendQuality);
    EXPECT_EQ(atBudget.attempts[1].quality, TileEncodingChoice::kFirstSendQuality - 10);
}

TEST(EncodingChoice, PaletteOverflowFallsBackToJpeg)
{
    // 120 x 67 (a tile of a 3840 x 2160 screen) with more than 4096 colours: the palette codec
    // must not ship it with colours replaced; JPEG takes it.
    const int w = 120, h = 67;
    Bytes pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), {uchar(i & 0xFF), uchar((i >> 8) * 8), 0x80});
    TileEncodingChoice choice;
    ChoiceRun run = encode(choice, 24, w, h, pixels, 3996, qep(8, -1, 24, 8, 0));
    EXPECT_EQ(run.attempts.front().type, TileTypeQep);
    EXPECT_EQ(run.attempts.front().result, E_ABORT);
    EXPECT_EQ(run.hr, S_OK);
    EXPECT_EQ(run.type, TileTypeJpeg);
}

TEST(EncodingChoice, PaletteReductionTolerances)
{
    struct Case
    {
        int colours, mode;
    };
    const Case cases[] = {{300, 0}, {300, 7}, {1000, 0}, {1500, 7}, {255, 7}, {200, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, mode " << c.mode);
        const Bytes pixels = spreadColours(64, 64, c.colours);
        TileEncodingChoice choice;
        ChoiceRun run = encode(choice, 24, 64, 64, pixels, 1 << 20, qep(8, -1, 24, 8, c.mode));
        ASSERT_EQ(run.type, TileTypeQep);
        const int expected = c.colours > 255 ? referenceReduction(pixels, c.mode) : c.mode;
        EXPECT_EQ(choice.GetLastMode(), expected);
        EXPECT_EQ((choice.GetLastMode() - c.mode) % 4, 0);
        EXPECT_LE(choice.GetLastMode(), 127);
        // The payload lists the colours that survived the merge, at most 255 unless the
        // tolerance ran out.
        Bytes inflated = inflateAll(run.data, run.length);
        ASSERT_GE(inflated.size(), 3u);
        const int listed = inflated[1] << 8 | inflated[2];
        if (choice.GetLastMode() + 4 <= 127) {
            EXPECT_LE(listed, 255);
        }
    }
}

TEST(EncodingChoice, FixedSetIsLoadedOnlyWhenTheTypeChanges)
{
    TileEncodingChoice choice;
    const Bytes pixels = spreadColours(8, 8, 20);
    ChoiceRun cube = encode(choice, 24, 8, 8, pixels, 4000, qep(2, 0, 24, 8, 0));
    EXPECT_EQ(cube.type, TileTypeQep);
    EXPECT_EQ(choice.GetFixedPaletteLoads(), 1);
    ChoiceRun greys = encode(choice, 24, 8, 8, pixels, 4000, qep(1, 3, 24, 8, 0));
    EXPECT_EQ(greys.type, TileTypeQep);
    EXPECT_EQ(choice.GetFixedPaletteLoads(), 2);
    encode(choice, 24, 8, 8, pixels, 4000, qep(1, 3, 24, 8, 0));
    encode(choice, 24, 8, 8, pixels, 4000, qep(1, 3, 24, 8, 0));
    EXPECT_EQ(choice.GetFixedPaletteLoads(), 2);
    Bytes inflated = inflateAll(greys.data, greys.length);
    ASSERT_EQ(inflated.size(), 3u + 32);
    EXPECT_EQ(inflated[0], 0x09);
    EXPECT_EQ(inflated[1], 0x03);
    // An unknown set finds no colours: the palette codec gives up and JPEG takes the tile.
    ChoiceRun unknown = encode(choice, 24, 8, 8, pixels, 4000, qep(1, 7, 24, 8, 0));
    EXPECT_EQ(unknown.attempts.front().result, E_ABORT);
    EXPECT_EQ(unknown.type, TileTypeJpeg);
}

TEST(EncodingChoice, SixteenBitSourcePaletteAndChannelMask)
{
    // Quality 4 pairs: 16 source bits, 5 channel bits, mode 7.
    const Bytes pixels = spreadColours(16, 16, 30);
    TileEncodingChoice choice;
    ChoiceRun run = encode(choice, 24, 16, 16, pixels, 4000, qep(4, -1, 16, 5, 7));
    ASSERT_EQ(run.type, TileTypeQep);
    Bytes inflated = inflateAll(run.data, run.length);
    EXPECT_EQ(inflated[0], 0x02);
    EXPECT_EQ(TileEncodingChoice::ChannelMask(5), 0xF8);
    EXPECT_EQ(TileEncodingChoice::ChannelMask(8), 0xFF);
    EXPECT_EQ(TileEncodingChoice::ChannelMask(1), 0x80);
}

TEST(EncodingChoice, MissingBuffersFailTheirCodecOnly)
{
    TileEncodingChoice choice;
    DisplayContext frame;
    frame.Initialize(24, 64, 64, 32, 32);
    loadTile(choice.GetTileBuffer(), 24, 2, 2, solid(2, 2, 3, {5, 5, 5}));
    choice.FreeBuffers();
    loadTile(choice.GetTileBuffer(), 24, 2, 2, solid(2, 2, 3, {5, 5, 5}));
    int type = 0;
    zbuint32 length = 0;
    const uchar *data = nullptr;
    TileCodecSettings settings;
    EXPECT_EQ(choice.EncodeTile(&frame, 0, 3996, settings, &type, &length, &data), E_INVALIDARG);
    EXPECT_EQ(choice.EncodeTile(nullptr, 0, 3996, settings, &type, &length, &data), E_POINTER);
    ASSERT_EQ(choice.ReserveFrame(frame.GetMaxTileBytes()), S_OK);
    EXPECT_EQ(choice.GetQepEncoder().GetCapacity(), CoderBuffer::ReservedSize(5 * frame.GetMaxTileBytes()));
    EXPECT_EQ(choice.GetJpegEncoder().GetCapacity(), CoderBuffer::ReservedSize(2 * frame.GetMaxTileBytes()));
    EXPECT_EQ(choice.EncodeTile(&frame, 0, 3996, settings, &type, &length, &data), S_OK);
}

namespace {

// Deterministic pixels without std distributions (their output differs between libraries).
struct Lcg
{
    zbuint32 s;
    zbuint32 next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// The kinds of tiles a screen shows, bpp bytes a pixel, colour components blue first.
enum class Look { Text, Photo, Gradient, FewColours, ManyColours, Noise, Flat, Ui };

Bytes paint(Look look, int bpp, int width, int height, zbuint32 seed)
{
    const int bytes = bpp / 8;
    Bytes out(size_t(width) * height * bytes, 0);
    Lcg rng{seed};
    auto put = [&](int x, int y, int r, int g, int b) {
        uchar *p = out.data() + (size_t(y) * width + x) * bytes;
        if (bytes == 2) {
            const unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
            p[0] = uchar(v >> 8), p[1] = uchar(v);
            return;
        }
        p[0] = uchar(b), p[1] = uchar(g), p[2] = uchar(r);
        if (bytes == 4)
            p[3] = uchar(rng.next());   // the unused byte must not matter, and varies
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            switch (look) {
            case Look::Text: {
                // Dark glyph strokes with antialiased greys on white, a coloured link every third line.
                const int cell = (x / 7) * 31 + (y / 13) * 17;
                const bool ink = ((cell * 2654435761u >> (x % 7 + (y % 13) % 5)) & 3) == 0 && y % 13 < 10;
                const int edge = int((zbuint32(x * 73 + y * 151) * 2654435761u) >> 29);
                if (!ink)
                    put(x, y, 255, 255, 255);
                else if ((y / 13) % 3 == 2)
                    put(x, y, 20 + edge * 20, 60 + edge * 20, 200);
                else
                    put(x, y, 30 * edge, 30 * edge, 30 * edge);
                break;
            }
            case Look::Photo: {
                // Smooth waves (integer, so every machine paints the same) with grain.
                auto wave = [](int v) { return std::abs(v % 200 - 100); };
                const int r = 70 + wave(x * 11 + y * 5) + int(rng.next() % 9);
                const int g = 60 + wave(x * 7 + y * 9 + 50) + int(rng.next() % 9);
                const int b = 50 + wave((x + y) * 13 + 20) + int(rng.next() % 9);
                put(x, y, r, g, b);
                break;
            }
            case Look::Gradient:
                put(x, y, x * 255 / std::max(width - 1, 1), y * 255 / std::max(height - 1, 1), 128);
                break;
            case Look::FewColours: {
                static const int colours[4][3] = {{240, 240, 240}, {58, 110, 165}, {0, 0, 0}, {200, 40, 40}};
                const int *c = colours[((x / 9) + (y / 5) * 3) % 4];
                put(x, y, c[0], c[1], c[2]);
                break;
            }
            case Look::ManyColours: {
                // A few hundred distinct colours, close to each other: the palette gets reduced.
                const int i = int(rng.next() % 600);
                put(x, y, 100 + i % 25 * 2, 80 + i / 25 * 3, 60 + i % 7);
                break;
            }
            case Look::Noise:
                put(x, y, int(rng.next() & 0xFF), int(rng.next() & 0xFF), int(rng.next() & 0xFF));
                break;
            case Look::Flat:
                put(x, y, 58, 110, 165);
                break;
            case Look::Ui: {
                const bool border = x == 3 || y == 2 || x == width - 4;
                const bool title = y < 12;
                if (border)
                    put(x, y, 90, 90, 90);
                else if (title)
                    put(x, y, 200 - y * 6, 210 - y * 5, 230 - y * 2);
                else
                    put(x, y, 236, 236, 236);
                break;
            }
            }
        }
    }
    return out;
}

// FNV-1a over everything the choice hands on: result, record type, length, the bytes, and the
// attempts (type, quality, result, length) that led there.
struct Digest
{
    zbuint64 h = 1469598103934665603ull;
    void add(const void *data, size_t n)
    {
        const uchar *p = static_cast<const uchar *>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    template<class T>
    void add(T v)
    {
        add(&v, sizeof v);
    }
};

} // namespace

TEST(EncodingChoice, OutputBytesStayTheSame)
{
    // The bytes on the wire for the same pixels and settings, recorded from the encoder (last
    // changed on purpose for fitted JPEG tables, photographs straight to JPEG at the first-send
    // quality and sharper resends): any change to a codec's choices or output shows here. Every row encodes the
    // same sequence of tiles through one choice, so state left by one tile reaching the next shows
    // too. A mismatch prints the new digest; only a deliberate change of the wire may update it.
    struct Row
    {
        const char *name;
        bool useQep;
        int quality, paletteType, sourceBits, channelBits, mode;
        zbuint64 digest;
    };
    const Row rows[] = {
        {"high", true, 8, -1, 24, 8, 0, 0xfacca099971a2832ull},
        {"good", true, 4, -1, 16, 5, 7, 0x77546e37c28a7e49ull},
        {"medium cube", true, 2, 0, 24, 8, 0, 0xb6e60d5f053daacdull},
        {"low greys", true, 1, 3, 24, 8, 0, 0x5e9f742c1390d558ull},
        {"sixteen colours", true, 1, 2, 24, 8, 0, 0x87b207e8d92743f3ull},
        {"standard 256", true, 2, 1, 24, 8, 0, 0xd0e767c5a569aaf7ull},
        {"high tolerance", true, 8, -1, 24, 6, 40, 0x9c7b80d8f858ccd8ull},
        {"no palette", false, 4, -1, 24, 8, 0, 0x1c7a1a78402fdca6ull},
    };
    struct Shape
    {
        int bpp, width, height;
    };
    // Full tiles of 1080p and 4K screens, and the edge tiles at the right and bottom.
    const Shape shapes[] = {{32, 60, 34}, {24, 60, 34}, {32, 120, 67}, {32, 60, 26}, {24, 7, 34}, {32, 1, 1},
                            {16, 60, 34}, {32, 33, 5}};
    const Look looks[] = {Look::Text, Look::Photo, Look::Gradient, Look::FewColours,
                          Look::ManyColours, Look::Noise, Look::Flat, Look::Ui};
    for (const Row &row : rows) {
        TileCodecSettings settings = qep(row.quality, row.paletteType, row.sourceBits, row.channelBits, row.mode);
        settings.useQep = row.useQep;
        TileEncodingChoice choice;
        Digest digest;
        zbuint32 seed = 1;
        for (const Shape &shape : shapes) {
            DisplayContext frame;
            frame.Initialize(zbuint32(shape.bpp), zbuint32(shape.width) * 32, zbuint32(shape.height) * 32, 32, 32);
            choice.ReserveFrame(frame.GetMaxTileBytes());
            const zbuint32 l = frame.GetMaxTileBytes();
            for (const Look look : looks) {
                // The screen's budget, and a tight one that sends the choice down its ladders.
                for (const zbuint32 budget : {std::min(l - l / 8, 3996u), 300u}) {
                    loadTile(choice.GetTileBuffer(), shape.bpp, shape.width, shape.height,
                             paint(look, shape.bpp, shape.width, shape.height, seed++));
                    std::vector<TileEncodingChoice::Attempt> attempts;
                    choice.SetAttemptLog(&attempts);
                    int type = 0;
                    zbuint32 length = 0;
                    const uchar *data = nullptr;
                    const HRESULT hr = choice.EncodeTile(&frame, 3, budget, settings, &type, &length, &data);
                    digest.add(hr);
                    digest.add(type);
                    digest.add(length);
                    if (data)
                        digest.add(data, length);
                    // A settled lossy tile is sent again sharper.
                    if (SUCCEEDED(hr) && type == TileTypeJpeg) {
                        const HRESULT refined =
                            choice.RefineTile(&frame, 3, budget, choice.GetLastJpegQuality(), &type, &length, &data);
                        digest.add(refined);
                        digest.add(type);
                        digest.add(length);
                        if (data)
                            digest.add(data, length);
                    }
                    choice.SetAttemptLog(nullptr);
                    for (const auto &a : attempts) {
                        digest.add(a.type);
                        digest.add(a.quality);
                        digest.add(a.result);
                        digest.add(a.length);
                    }
                    digest.add(choice.GetLastMode());
                }
            }
        }
        EXPECT_EQ(digest.h, row.digest) << row.name << ": 0x" << std::hex << digest.h << "ull";
    }
}

namespace {

// Squared error of a decoded RGB tile against the BGRX source, summed over the three colours.
double squaredError(const Bytes &bgrx, const Bytes &rgb)
{
    double sum = 0;
    for (size_t p = 0; p * 4 + 3 < bgrx.size() && p * 3 + 2 < rgb.size(); ++p)
        for (int c = 0; c < 3; ++c) {
            const double d = double(bgrx[p * 4 + 2 - c]) - double(rgb[p * 3 + c]);
            sum += d * d;
        }
    return sum;
}

} // namespace

TEST(EncodingChoice, CharacteristicTilesAndTheirSettledResend)
{
    // A full tile of a 1920 x 1080 screen at quality High with the palette codec, as shared: what
    // each kind of tile costs first (codec calls, bytes), and what its settled resend costs.
    // Pictures go straight to JPEG at the first-send quality; a resend tries zlib only where the
    // bytes repeat (the gradient), and a photograph's resend is closer to the source.
    const int w = 60, h = 34;
    const zbuint32 budget = 3996;
    struct Case
    {
        const char *name;
        Look look;
        std::vector<int> firstTries; // codec of each call, in order
        int firstType;
        zbuint32 maxFirstBytes;
        std::vector<int> resendTries; // empty: sent losslessly at once, nothing to resend
    };
    const Case cases[] = {
        {"text", Look::Text, {TileTypeQep}, TileTypeQep, 1200, {}},
        {"flat", Look::Flat, {TileTypeQep}, TileTypeQep, 40, {}},
        {"user interface", Look::Ui, {TileTypeQep}, TileTypeQep, 200, {}},
        {"a few hundred colours", Look::ManyColours, {TileTypeQep}, TileTypeQep, 3996,
         {TileTypeJpeg, TileTypeJpeg, TileTypeJpeg, TileTypeJpeg}},
        {"gradient", Look::Gradient, {TileTypeQep, TileTypeJpeg}, TileTypeJpeg, 900, {TileTypeZlib, TileTypeJpeg}},
        {"photograph", Look::Photo, {TileTypeQep, TileTypeJpeg}, TileTypeJpeg, 1800, {TileTypeJpeg, TileTypeJpeg}},
    };
    TileEncodingChoice choice;
    DisplayContext frame;
    frame.Initialize(32, w * 32, h * 32, 32, 32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pixels = paint(c.look, 32, w, h, 5);
        choice.ReserveFrame(frame.GetMaxTileBytes());
        loadTile(choice.GetTileBuffer(), 32, w, h, pixels);
        ChoiceRun first;
        choice.SetAttemptLog(&first.attempts);
        first.hr = choice.EncodeTile(&frame, 0, budget, qep(8, -1, 24, 8, 0), &first.type, &first.length, &first.data);
        choice.SetAttemptLog(nullptr);
        ASSERT_EQ(first.hr, S_OK);
        EXPECT_EQ(first.types(), c.firstTries);
        EXPECT_EQ(first.type, c.firstType);
        EXPECT_LE(first.length, c.maxFirstBytes);
        int sentQuality = 0;
        if (first.type == TileTypeJpeg) {
            sentQuality = choice.GetLastJpegQuality();
            EXPECT_EQ(sentQuality, TileEncodingChoice::kFirstSendQuality);
        } else if (choice.GetLastMode() > 0) {
            sentQuality = 90;
        }
        ASSERT_EQ(sentQuality != 0, !c.resendTries.empty());
        if (!sentQuality)
            continue;
        const double firstError =
            first.type == TileTypeJpeg ? squaredError(pixels, decodeJpeg(first.data, first.length)) : -1;

        ChoiceRun again;
        choice.SetAttemptLog(&again.attempts);
        again.hr = choice.RefineTile(&frame, 0, budget, sentQuality, &again.type, &again.length, &again.data);
        choice.SetAttemptLog(nullptr);
        ASSERT_EQ(again.hr, S_OK);
        EXPECT_EQ(again.types(), c.resendTries);
        if (again.type == TileTypeZlib) {
            EXPECT_EQ(inflateAll(again.data, again.length), pixels);
        } else {
            ASSERT_EQ(again.type, TileTypeJpeg);
            EXPECT_GE(choice.GetLastJpegQuality(), 95);
            EXPECT_LT(again.length, budget);
            if (firstError >= 0) {
                EXPECT_LT(squaredError(pixels, decodeJpeg(again.data, again.length)), firstError / 2);
            }
        }
    }
}
