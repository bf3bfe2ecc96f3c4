// Encoding a whole 1920 x 1080 frame (all 1024 tiles, as after every start) through the encoding
// choice, per kind of screen and quality. Baselines measured in the same run on the same tiles:
//  - BM_Choice: the plain libjpeg-turbo and zlib calls that the choice made (same qualities, same
//    tiles, same order), replayed directly, plus its palette-codec attempts timed where they ran.
//    "overhead_pct" is the choice's time beyond them.
//  - BM_PaletteVsJpeg: the palette-codec attempt of every tile against one plain libjpeg-turbo
//    compression of the same tile at the level's start quality ("ratio").

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "generated_picture.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ZB;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

enum Kind { UI, Text, Photo, Generated };
const char *const kKindNames[] = {"ui", "text", "photo", "generated"};

void put(std::vector<uchar> &f, int x, int y, int r, int g, int b)
{
    uchar *p = f.data() + (size_t(y) * kWidth + x) * 3;
    p[0] = uchar(b);
    p[1] = uchar(g);
    p[2] = uchar(r);
}

std::vector<uchar> makeFrame(Kind kind)
{
    std::vector<uchar> f(size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(42 + kind);
    switch (kind) {
    case UI: {
        // A desktop of windows: flat fills, borders, title bars with a short gradient, buttons.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                put(f, x, y, 58, 110, 165);
        for (int w = 0; w < 14; ++w) {
            const int x0 = int(rng() % (kWidth - 400)), y0 = int(rng() % (kHeight - 300));
            const int ww = 300 + int(rng() % 600), hh = 200 + int(rng() % 400);
            for (int y = y0; y < std::min(kHeight, y0 + hh); ++y)
                for (int x = x0; x < std::min(kWidth, x0 + ww); ++x) {
                    const bool border = x == x0 || y == y0 || x == x0 + ww - 1 || y == y0 + hh - 1;
                    if (border)
                        put(f, x, y, 90, 90, 90);
                    else if (y < y0 + 24)
                        put(f, x, y, 200 - (y - y0) * 2, 200 - (y - y0) * 2, 210);
                    else if ((x - x0) % 120 < 80 && (y - y0) % 60 > 40)
                        put(f, x, y, 225, 225, 225);
                    else
                        put(f, x, y, 246, 246, 246);
                }
        }
        break;
    }
    case Text: {
        // Black anti-aliased strokes on white in lines of text.
        for (auto &b : f)
            b = 255;
        const int greys[] = {0, 64, 128, 192};
        for (int line = 0; line * 18 + 16 < kHeight; ++line)
            for (int x = 8; x < kWidth - 10; x += 8) {
                if (rng() % 9 == 0)
                    continue;
                const unsigned glyph = unsigned(rng());
                for (int gy = 0; gy < 12; ++gy)
                    for (int gx = 0; gx < 7; ++gx)
                        if ((glyph >> ((gy * 7 + gx) % 31)) & 1 && (gy + gx) % 3) {
                            const int v = greys[(gx + gy + glyph) % 4];
                            put(f, x + gx, line * 18 + 3 + gy, v, v, v);
                        }
            }
        break;
    }
    case Photo: {
        // Smooth colour fields with sensor-like noise: thousands of colours per tile.
        std::normal_distribution<double> grain(0.0, 4.0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double r = 128 + 90 * std::sin(x / 170.0) * std::cos(y / 130.0) + grain(rng);
                const double g = 120 + 80 * std::sin((x + y) / 210.0) + grain(rng);
                const double b = 110 + 100 * std::cos(x / 90.0 - y / 250.0) + grain(rng);
                put(f, x, y, std::clamp(int(r), 0, 255), std::clamp(int(g), 0, 255), std::clamp(int(b), 0, 255));
            }
        break;
    }
    case Generated: {
        // A rendered pattern: banded rings and a chequer, a few hundred colours per tile.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int d = int(std::hypot(x - 960, y - 540));
                const int band = (d / 6) % 64;
                const bool chequer = ((x / 40) + (y / 40)) % 2;
                put(f, x, y, band * 4, chequer ? 200 - band * 2 : 40 + band, (x * 255 / kWidth));
            }
        break;
    }
    }
    return f;
}

TileCodecSettings settingsFor(int quality, bool useQep)
{
    TileCodecSettings s;
    s.quality = quality;
    s.useQep = useQep;
    switch (quality) {
    case 8:
        s.paletteType = -1, s.sourceBits = 24, s.channelBits = 8, s.mode = 0;
        break;
    case 4:
        s.paletteType = -1, s.sourceBits = 16, s.channelBits = 5, s.mode = 7;
        break;
    case 2:
        s.paletteType = 0, s.sourceBits = 24, s.channelBits = 8;
        break;
    default:
        s.paletteType = 3, s.sourceBits = 24, s.channelBits = 8;
        break;
    }
    return s;
}

// The plain library calls: libjpeg-turbo reading the BGR tile directly into a fixed buffer, and
// deflate with the same settings.
class RawCodecs
{
public:
    RawCodecs() : m_out(1 << 20)
    {
        m_info.err = jpeg_std_error(&m_err);
        jpeg_create_compress(&m_info);
        m_dest.init_destination = [](j_compress_ptr) {};
        m_dest.empty_output_buffer = [](j_compress_ptr) -> boolean { return TRUE; };
        m_dest.term_destination = [](j_compress_ptr) {};
        std::memset(&m_zs, 0, sizeof m_zs);
        deflateInit2(&m_zs, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    }
    ~RawCodecs()
    {
        jpeg_destroy_compress(&m_info);
        deflateEnd(&m_zs);
    }
    size_t jpeg(const uchar *pixels, int w, int h, int stride, int quality)
    {
        m_dest.next_output_byte = m_out.data();
        m_dest.free_in_buffer = m_out.size();
        m_info.dest = &m_dest;
        m_info.image_width = JDIMENSION(w);
        m_info.image_height = JDIMENSION(h);
        m_info.input_components = 3;
        m_info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&m_info);
        jpeg_set_quality(&m_info, quality, TRUE);
        jpeg_start_compress(&m_info, TRUE);
        for (int y = 0; y < h; ++y) {
            JSAMPROW row = const_cast<uchar *>(pixels + size_t(y) * stride);
            jpeg_write_scanlines(&m_info, &row, 1);
        }
        jpeg_finish_compress(&m_info);
        return m_out.size() - m_dest.free_in_buffer;
    }
    size_t zlib(const uchar *pixels, size_t length)
    {
        m_zs.next_in = const_cast<uchar *>(pixels);
        m_zs.avail_in = uInt(length);
        m_zs.next_out = m_out.data();
        m_zs.avail_out = uInt(m_out.size());
        deflate(&m_zs, Z_FINISH);
        const size_t n = m_out.size() - m_zs.avail_out;
        deflateReset(&m_zs);
        return n;
    }

private:
    std::vector<uchar> m_out;
    jpeg_compress_struct m_info;
    jpeg_error_mgr m_err;
    jpeg_destination_mgr m_dest;
    z_stream m_zs;
};

struct Frame
{
    DisplayContext context;
    std::vector<uchar> pixels;
    zbuint32 budget = 0;

    explicit Frame(Kind kind) : pixels(makeFrame(kind))
    {
        context.Initialize(24, kWidth, kHeight, 32, 32);
        context.AllocateFrame();
        std::memcpy(context.GetFrame(), pixels.data(), pixels.size());
        context.SetFrameLength(context.GetOwnedBytes());
        const zbuint32 l = context.GetMaxTileBytes();
        budget = std::min(l - l / 8, 3996u);
    }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_Choice(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    const int quality = int(state.range(1));
    const bool useQep = state.range(2) != 0;
    state.SetLabel(std::string(kKindNames[kind]) + (useQep ? " palette on" : " palette off"));
    Frame frame(kind);
    TileEncodingChoice choice;
    RawCodecs raw;
    const TileCodecSettings settings = settingsFor(quality, useQep);
    std::vector<TileEncodingChoice::Attempt> attempts;
    attempts.reserve(16);
    double choiceTime = 0, rawTime = 0, paletteTime = 0;
    size_t bytes = 0;
    int byType[5] = {};
    for (auto _ : state) {
        bytes = 0;
        std::fill(std::begin(byType), std::end(byType), 0);
        choice.ReserveFrame(frame.context.GetMaxTileBytes());
        Clock::duration inChoice{}, inRaw{}, inPalette{};
        for (zbuint32 t = 0; t < frame.context.GetTiles(); ++t) {
            const zbuint32 col = t % 32, row = t / 32;
            TileBuffer &tile = choice.GetTileBuffer();
            tile.Load(&frame.context, col, row);
            int type = 0;
            zbuint32 length = 0;
            const uchar *data = nullptr;
            // One untimed pass first, so the choice and the replayed library calls both find the
            // tile and the coders' tables in the cache.
            choice.EncodeTile(&frame.context, int(t), frame.budget, settings, &type, &length, &data);
            attempts.clear();
            choice.SetAttemptLog(&attempts);
            const auto t0 = Clock::now();
            choice.EncodeTile(&frame.context, int(t), frame.budget, settings, &type, &length, &data);
            const auto t1 = Clock::now();
            inChoice += t1 - t0;
            choice.SetAttemptLog(nullptr);
            bytes += length;
            byType[type]++;
            // Replay the library calls the choice made on this tile.
            const auto r0 = Clock::now();
            for (const auto &a : attempts) {
                if (a.type == TileTypeQep)
                    inPalette += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(a.seconds));
                if (a.type == TileTypeJpeg)
                    benchmark::DoNotOptimize(raw.jpeg(tile.GetData(), tile.GetWidth(), tile.GetHeight(), tile.GetStride(), a.quality));
                else if (a.type == TileTypeZlib)
                    benchmark::DoNotOptimize(raw.zlib(tile.GetData(), tile.GetLength()));
            }
            const auto r1 = Clock::now();
            inRaw += r1 - r0;
        }
        choiceTime += seconds(inChoice);
        rawTime += seconds(inRaw);
        paletteTime += seconds(inPalette);
        state.SetIterationTime(seconds(inChoice));
    }
    const double n = double(state.iterations());
    state.counters["choice_ms"] = 1000 * choiceTime / n;
    state.counters["codec_ms"] = 1000 * rawTime / n;
    state.counters["palette_ms"] = 1000 * paletteTime / n;
    // The choice's own cost beyond the codecs it runs: the library calls it made, replayed, and
    // its palette-codec attempts, timed where they ran (colour gathering included; their cost
    // against JPEG is BM_PaletteVsJpeg's business).
    state.counters["overhead_pct"] = 100.0 * (choiceTime - paletteTime - rawTime) / (rawTime + paletteTime);
    state.counters["kbytes"] = double(bytes) / 1024;
    state.counters["zlib"] = byType[2];
    state.counters["jpeg"] = byType[3];
    state.counters["qep"] = byType[4];
}

void BM_PaletteVsJpeg(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    const int quality = int(state.range(1));
    state.SetLabel(kKindNames[kind]);
    Frame frame(kind);
    TileEncodingChoice choice;
    RawCodecs raw;
    const TileCodecSettings settings = settingsFor(quality, true);
    const int q0 = TileEncodingChoice::StartQuality(quality);
    double paletteTime = 0, jpegTime = 0, deflateTime = 0;
    int accepted = 0;
    for (auto _ : state) {
        choice.ReserveFrame(frame.context.GetMaxTileBytes());
        Clock::duration inPalette{}, inJpeg{}, inDeflate{};
        accepted = 0;
        for (zbuint32 t = 0; t < frame.context.GetTiles(); ++t) {
            TileBuffer &tile = choice.GetTileBuffer();
            tile.Load(&frame.context, t % 32, t / 32);
            int type = 0;
            zbuint32 length = 0;
            const uchar *data = nullptr;
            const auto p0 = Clock::now();
            if (SUCCEEDED(choice.EncodePalette(int(t), frame.budget, settings, &type, &length, &data)))
                ++accepted;
            const auto p1 = Clock::now();
            benchmark::DoNotOptimize(raw.jpeg(tile.GetData(), tile.GetWidth(), tile.GetHeight(), tile.GetStride(), q0));
            const auto p2 = Clock::now();
            // The palette codec's own deflate (level 9, memory level 9) of the same bytes.
            CoderBuffer &inner = choice.GetQepEncoder().GetIntermediate();
            if (inner.GetLength())
                benchmark::DoNotOptimize(raw.zlib(inner.GetData(), inner.GetLength()));
            const auto p3 = Clock::now();
            inPalette += p1 - p0;
            inJpeg += p2 - p1;
            inDeflate += p3 - p2;
        }
        paletteTime += seconds(inPalette);
        jpegTime += seconds(inJpeg);
        deflateTime += seconds(inDeflate);
        state.SetIterationTime(seconds(inPalette));
    }
    const double n = double(state.iterations());
    state.counters["palette_ms"] = 1000 * paletteTime / n;
    state.counters["jpeg_ms"] = 1000 * jpegTime / n;
    state.counters["ratio"] = paletteTime / jpegTime;
    // Of the palette attempt, the part that is the deflate the format asks for.
    state.counters["deflate_ms"] = 1000 * deflateTime / n;
    state.counters["ratio_wo_deflate"] = (paletteTime - deflateTime) / jpegTime;
    state.counters["qep_tiles"] = accepted;
}

// The end-to-end bench's generated photo-like picture (its "picture" scenario), as the X server
// hands it over: 32 bits a pixel.
struct PictureFrame
{
    DisplayContext context;
    zbuint32 budget = 0;

    explicit PictureFrame(int variant)
    {
        context.Initialize(32, kWidth, kHeight, 32, 32);
        context.AllocateFrame();
        const QImage picture = GeneratedPicture(kWidth, kHeight, variant);
        uchar *p = context.GetFrame();
        for (int y = 0; y < kHeight; ++y, p += kWidth * 4) {
            std::memcpy(p, picture.constScanLine(y), size_t(kWidth) * 4);
            // The X server's padding byte is zero, not QImage's opaque alpha.
            for (int x = 0; x < kWidth; ++x)
                p[x * 4 + 3] = 0;
        }
        context.SetFrameLength(context.GetOwnedBytes());
        const zbuint32 l = context.GetMaxTileBytes();
        budget = std::min(l - l / 8, 3996u);
    }
};

// Where a changed full-screen picture's bytes and time go: every tile's first send through the
// choice (quality High, palette codec on, as the presenter shares), then every tile sent lossy
// sent again once settled. Per codec of the payload that went out: tiles, kilobytes and the
// milliseconds of the calls that ended with it (failed attempts before it included); "tries"
// counts every codec call.
void BM_PictureSettle(benchmark::State &state)
{
    const int variant = int(state.range(0));
    state.SetLabel(variant < 2 ? "generated picture" : "photo");
    PictureFrame picture(variant % 2);
    Frame photo(Photo);
    const DisplayContext &frame = variant < 2 ? picture.context : photo.context;
    const zbuint32 budget = variant < 2 ? picture.budget : photo.budget;
    TileEncodingChoice choice;
    const TileCodecSettings settings = settingsFor(8, true);
    std::vector<TileEncodingChoice::Attempt> attempts;
    struct Sum
    {
        int tiles = 0;
        double bytes = 0, seconds = 0;
    };
    Sum first[5], again[5];
    int tries = 0;
    for (auto _ : state) {
        for (auto *sums : {first, again})
            for (int k = 0; k < 5; ++k)
                sums[k] = Sum();
        tries = 0;
        std::vector<int> sentQuality(frame.GetTiles(), 0);
        Clock::duration total{};
        choice.ReserveFrame(frame.GetMaxTileBytes());
        for (int pass = 0; pass < 2; ++pass) {
            for (zbuint32 t = 0; t < frame.GetTiles(); ++t) {
                if (pass == 1 && sentQuality[t] == 0)
                    continue;
                choice.GetTileBuffer().Load(&frame, t % 32, t / 32);
                int type = 0;
                zbuint32 length = 0;
                const uchar *data = nullptr;
                attempts.clear();
                choice.SetAttemptLog(&attempts);
                const auto t0 = Clock::now();
                const HRESULT hr = pass == 0
                    ? choice.EncodeTile(&frame, int(t), budget, settings, &type, &length, &data)
                    : choice.RefineTile(&frame, int(t), budget, sentQuality[t], &type, &length, &data);
                const auto took = Clock::now() - t0;
                choice.SetAttemptLog(nullptr);
                total += took;
                tries += int(attempts.size());
                if (FAILED(hr))
                    continue;
                Sum &sum = (pass == 0 ? first : again)[type];
                ++sum.tiles;
                sum.bytes += length;
                sum.seconds += seconds(took);
                if (pass == 0)
                    sentQuality[t] = type == TileTypeJpeg ? choice.GetLastJpegQuality()
                                     : type == TileTypeQep && choice.GetLastMode() > 0 ? 90 : 0;
            }
        }
        state.SetIterationTime(seconds(total));
    }
    static const char *const names[5] = {"", "", "zlib", "jpeg", "qep"};
    for (int k = 2; k < 5; ++k) {
        const std::string n = names[k];
        state.counters["1st_" + n] = first[k].tiles;
        state.counters["1st_" + n + "_kb"] = first[k].bytes / 1024;
        state.counters["1st_" + n + "_ms"] = 1000 * first[k].seconds;
        state.counters["re_" + n] = again[k].tiles;
        state.counters["re_" + n + "_kb"] = again[k].bytes / 1024;
        state.counters["re_" + n + "_ms"] = 1000 * again[k].seconds;
    }
    state.counters["tries"] = tries;
}

void choiceArgs(benchmark::internal::Benchmark *b)
{
    for (int kind = 0; kind < 4; ++kind)
        for (int quality : {8, 4, 2, 1})
            for (int qep : {0, 1})
                b->Args({kind, quality, qep});
}

void paletteArgs(benchmark::internal::Benchmark *b)
{
    for (int kind = 0; kind < 4; ++kind)
        for (int quality : {8, 4, 2, 1})
            b->Args({kind, quality});
}

} // namespace

BENCHMARK(BM_Choice)->Apply(choiceArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_PaletteVsJpeg)->Apply(paletteArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_PictureSettle)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
