// Decoding a full 1920 x 1080 update (UI, text and photographic content) through the screen update
// decoder, against the bare library calls on the same tiles: inflate for zlib and palette-codec
// tiles, libjpeg decompression for JPEG tiles. The decoder's extra work (gathering across packets,
// conversion to the tile image, placing the tile in the frame; for palette-codec tiles also the
// palette and one lookup per pixel) should stay within 20 % of the bare calls.

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "viewer/fullframezipdecoder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <jpeglib.h>
#include <zlib.h>

namespace {

// Builds synthetic frames, cuts each into a grid of 32 by 32 tiles, compresses every tile and
// wraps the results in a packet stream, then times how fast that stream decodes. Build does the
// preparation and Cached keeps its result, so none of it falls inside a timed loop. An Update
// carries the same compressed tiles twice: RawFrame reads the bare payloads, while the decoder
// reads the packets and hands its tiles to CountingSink. Tile numbers run row by row from 0 to
// 1023, and Tile is the one place that turns a number into a rectangle.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The most tile data Build puts in one packet; a longer record is split over several.
constexpr int kRoom = 4070;

// The order of the values matters here and in Codec: Args passes them as plain numbers 0 to 2 and
// the benchmarks cast them back.
enum class Content { Ui, Text, Photo };
enum class Codec { Zlib, Jpeg, Qep };

// Returns the pixels as blue, green, red bytes, top row first, with no padding between rows;
// TilePixels computes its offsets from that layout.
QByteArray MakeFrame(Content content)
{
    QByteArray frame(kWidth * kHeight * 3, '\0');
    // The fixed seed gives the same noise on each run, so compressed sizes and timings stay
    // comparable.
    QRandomGenerator rng(42);
    uchar *p = reinterpret_cast<uchar *>(frame.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, p += 3) {
            uchar r, g, b;
            switch (content) {
            case Content::Ui:
                if (y < 40) {
                    r = 0x33; g = 0x66; b = 0x99;
                } else if ((x / 200 + y / 120) % 4 == 0) {
                    // Draws flat boxes with a one-pixel darker edge along their left and top,
                    // where x is a multiple of 200 or y a multiple of 120.
                    r = g = b = (x % 200 && y % 120) ? 0xEE : 0x80;
                } else {
                    r = 0xD4; g = 0xD0; b = 0xC8;
                }
                break;
            case Content::Text: {
                const int gx = x % 7, gy = y % 14;
                // Each 7 x 14 cell has ink only in its top ten rows, which leaves a gap between
                // lines. The cell's own column and row enter the sum, so neighbouring cells get
                // different patterns instead of one repeated glyph.
                const bool ink = gy < 10 && ((gx * 5 + gy * 3 + (x / 7) * 11 + (y / 14) * 7) % 9 < 3);
                r = g = ink ? 0x10 : 0xFF;
                b = ink ? 0x20 : 0xFF;
                break;
            }
            default: {
                // Noise from -6 to 6, added to red and blue but subtracted from green. Near the
                // edges the sum can leave the byte range, as with x = 0 and n = -4, hence the
                // clamping before the cast.
                const int n = int(rng.bounded(13)) - 6;
                r = uchar(qBound(0, x * 255 / kWidth + n, 255));
                g = uchar(qBound(0, y * 255 / kHeight - n, 255));
                b = uchar(qBound(0, (x + y) * 127 / (kWidth + kHeight) + 64 + n, 255));
                break;
            }
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return frame;
}

struct TileGeometry
{
    int x, y, w, h;
};

// Maps a tile number to its rectangle; the last column and row take whatever the division leaves
// over. Here tiles are 60 x 33, but 1080 - 31 * 33 makes the bottom row 57 high, so tile 1023 is
// {1860, 1023, 60, 57}.
TileGeometry Tile(int n)
{
    const int tw = (kWidth / 32) & ~1, th = kHeight / 32;
    const int col = n % 32, row = n / 32;
    return {col * tw, row * th, col == 31 ? kWidth - 31 * tw : tw, row == 31 ? kHeight - 31 * th : th};
}

// Copies the tile row by row into one packed block, so a row of the result is t.w * 3 bytes and no
// longer the frame's stride.
QByteArray TilePixels(const QByteArray &frame, const TileGeometry &t)
{
    QByteArray out;
    for (int r = 0; r < t.h; ++r)
        out += frame.mid((t.y + r) * kWidth * 3 + t.x * 3, t.w * 3);
    return out;
}

QByteArray CompressJpeg(const QByteArray &bgr, int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard error handler ends the process on a fatal libjpeg error, so no return codes are
    // checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null buffer with size 0 makes libjpeg allocate and grow the memory itself; it belongs to
    // the caller afterwards and is released with free.
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so this must come after in_color_space is
    // set, and before the quality, which it would otherwise reset.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    QByteArray row(w * 3, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar *s = reinterpret_cast<const uchar *>(bgr.constData()) + y * w * 3;
        for (int x = 0; x < w; ++x) {
            // Swaps blue and red, because the frame is stored blue first and JCS_RGB expects red
            // first.
            row[x * 3] = char(s[x * 3 + 2]);
            row[x * 3 + 1] = char(s[x * 3 + 1]);
            row[x * 3 + 2] = char(s[x * 3]);
        }
        JSAMPROW r = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last bytes and sets mem and size to their final values, so the copy
    // below has to wait for it.
    jpeg_finish_compress(&c);
    QByteArray out(reinterpret_cast<const char *>(mem), int(size));
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// The palette-codec payloads of every tile, as the capture side encodes them at High quality
// (adaptive palette, 3-byte entries, colours merged as far as needed to fit 255).
QList<QByteArray> EncodeQep(const QByteArray &frame)
{
    ZB::DisplayContext context;
    context.Initialize(24, kWidth, kHeight, 32, 32);
    context.AllocateFrame();
    std::copy(frame.constBegin(), frame.constEnd(), reinterpret_cast<char *>(context.GetFrame()));
    context.SetFrameLength(context.GetOwnedBytes());
    ZB::TileEncodingChoice choice;
    choice.ReserveFrame(context.GetMaxTileBytes());
    ZB::TileCodecSettings settings;
    settings.useQep = true;
    settings.quality = 8;
    // One entry per tile, in tile order. An empty entry marks a tile the palette codec refused,
    // and Build then sends that tile as zlib.
    QList<QByteArray> payloads;
    for (int n = 0; n < 1024; ++n) {
        ZB::TileBuffer &tile = choice.GetTileBuffer();
        tile.Load(&context, zbuint32(n % 32), zbuint32(n / 32));
        const TileGeometry t = Tile(n);
        // Build and RawFrame rely on Tile for the size of these payloads, so a different split in
        // the capture code would make the results meaningless.
        if (tile.GetWidth() != t.w || tile.GetHeight() != t.h) {
            std::fprintf(stderr, "tile %d: geometry differs from the decoder's\n", n);
            std::abort();
        }
        int type = 0;
        zbuint32 length = 0;
        const uchar *data = nullptr;
        // A tile the palette codec refuses (its exact colour table has no room) goes as zlib, as
        // the encoding choice would send it after the palette codec.
        if (FAILED(choice.EncodePalette(n, 0xFFFF, settings, &type, &length, &data)))
            payloads.append(QByteArray());
        else
            payloads.append(QByteArray(reinterpret_cast<const char *>(data), int(length)));
    }
    return payloads;
}

struct Update
{
    QList<QByteArray> payloads;        // per tile, in tile order
    // The flags byte and the data of each packet, in sending order. Flag 4 means the packet starts
    // at a record's start, 8 that it ends at a record's end.
    QList<QPair<uchar, QByteArray>> packets;
};

Update Build(Content content, Codec codec)
{
    const QByteArray frame = MakeFrame(content);
    Update u;
    // The stream opens with this format record: bits per pixel in byte 1, then width and height
    // with the high byte first, so 1920 becomes 0x07 0x80. It is a packet of its own, whose flags
    // 12 are 4 | 8.
    QByteArray format(16, '\0');
    format[0] = 10;
    format[1] = 24;
    format[2] = char(kWidth >> 8);
    format[3] = char(kWidth);
    format[4] = char(kHeight >> 8);
    format[5] = char(kHeight);
    u.packets.append({12, format});
    QByteArray current;
    uchar flags = 4;
    const QList<QByteArray> qep = codec == Codec::Qep ? EncodeQep(frame) : QList<QByteArray>();
    for (int n = 0; n < 1024; ++n) {
        const TileGeometry t = Tile(n);
        const QByteArray pixels = TilePixels(frame, t);
        QByteArray payload;
        int type = codec == Codec::Zlib ? 2 : codec == Codec::Jpeg ? 3 : 4;
        if (codec == Codec::Qep && !qep[n].isEmpty()) {
            payload = qep[n];
        } else if (codec != Codec::Jpeg) {
            // Also reached by palette tiles with an empty payload, so the record must be marked as
            // zlib again.
            type = 2;
            // compressBound is the worst case for this input, so compress2 cannot run out of room.
            // It then overwrites size with the real length, to which the payload is cut.
            uLongf size = compressBound(uLong(pixels.size()));
            payload.resize(int(size));
            compress2(reinterpret_cast<Bytef *>(payload.data()), &size,
                      reinterpret_cast<const Bytef *>(pixels.constData()), uLong(pixels.size()), 9);
            payload.resize(int(size));
        } else {
            payload = CompressJpeg(pixels, t.w, t.h);
        }
        u.payloads.append(payload);
        QByteArray record(5, '\0');
        // The top bit marks the update's last tile, the low bits hold its number: tile 1023 is
        // sent as 0x83FF.
        const int word = (n == 1023 ? 0x8000 : 0) | n;
        record[0] = char(type);
        record[1] = char(word >> 8);
        record[2] = char(word);
        // The length has 16 bits. The largest tile is 60 * 57 * 3 = 10260 bytes raw, and deflate
        // adds only a few bytes at worst.
        record[3] = char(payload.size() >> 8);
        record[4] = char(payload.size());
        record += payload;
        // A record that does not fit in the rest of a started packet begins a new one, so only
        // records longer than kRoom are ever split.
        if (!current.isEmpty() && kRoom - current.size() < record.size()) {
            u.packets.append({uchar(flags | 8), current});
            current.clear();
            flags = 4;
        }
        // A 10000-byte record goes out as 4070 bytes with flag 4, 4070 with no flags, and 1860
        // that stay in current, where later records may join them. A full packet is emitted at
        // once, so k is never 0 and the loop ends.
        while (!record.isEmpty()) {
            const int k = qMin(int(record.size()), kRoom - int(current.size()));
            current += record.left(k);
            record.remove(0, k);
            if (current.size() == kRoom) {
                u.packets.append({uchar(flags | (record.isEmpty() ? 8 : 0)), current});
                current.clear();
                flags = record.isEmpty() ? 4 : 0;
            }
        }
    }
    if (!current.isEmpty())
        u.packets.append({uchar(flags | 8), current});
    return u;
}

// Builds each combination on first use and shares it between the benchmarks. Appending may move
// the stored entries, so a returned reference holds only until the next call that adds one; each
// benchmark calls this once, before its loop.
const Update &Cached(Content content, Codec codec)
{
    static QList<QPair<int, Update>> cache;
    const int key = int(content) * 3 + int(codec);
    for (const auto &e : cache)
        if (e.first == key)
            return e.second;
    cache.append({key, Build(content, codec)});
    return cache.last().second;
}

// Accepts every callback and only counts tiles, so the measured time is the decoder's and not that
// of a display.
class CountingSink : public ZB::IRemoteDrawEvent
{
public:
    HRESULT OnDisplayChanged(const QSize *, int, int, int, int, int, int, int) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    HRESULT OnTile(int, const QRect *, bool, QImage *, zbuint32) override
    {
        ++tiles;
        return S_OK;
    }
    int tiles = 0;
};

void BM_Decoder(benchmark::State &state)
{
    const Update &u = Cached(Content(state.range(0)), Codec(state.range(1)));
    CountingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, nullptr, QStringLiteral("bench"));
    for (auto _ : state) {
        for (const auto &p : u.packets)
            decoder.Decode(reinterpret_cast<const uchar *>(p.second.constData()), zbuint32(p.second.size()), p.first);
    }
    // The results of Decode are not looked at, so this count is what reveals lost tiles: each pass
    // over the packets must deliver exactly 1024.
    if (sink.tiles != int(state.iterations()) * 1024)
        state.SkipWithError("not every tile was delivered");
    state.SetItemsProcessed(state.iterations() * 1024);
}

// The least any palette-codec decoder does after inflating: read a section of 3-byte entries and
// turn each one- or two-byte code into its three pixel bytes, with no checks at all.
void ExpandPlain(const QByteArray &inflated, uLong length, const TileGeometry &t, QByteArray &pixels)
{
    const uchar *p = reinterpret_cast<const uchar *>(inflated.constData());
    const uchar *end = p + length;
    // Data that is too short or does not begin with a 0x04 section is left alone and costs only
    // its inflation.
    if (length < 3 || p[0] != 0x04)
        return;
    // The entry count is stored high byte first: 0x01 0x2C gives 300 entries, and the codes start
    // 900 bytes after them.
    const int count = p[1] << 8 | p[2];
    const uchar *entries = p + 3;
    p = entries + 3 * count;
    uchar *d = reinterpret_cast<uchar *>(pixels.data());
    for (int i = 0; i < t.w * t.h && p < end; ++i, d += 3) {
        unsigned code = *p++;
        // A set top bit means a second byte follows with the next seven bits: 0x85 0x01 gives 5 |
        // 1 << 7 = 133.
        if (code >= 0x80)
            code = (code & 0x7F) | unsigned(*p++ & 0x7F) << 7;
        const uchar *e = entries + 3 * code;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    }
    // Nothing reads the pixels, so without this the compiler could drop the work being timed.
    benchmark::DoNotOptimize(pixels.data());
}

// The bare library calls of one update: inflate (zlib and palette-codec tiles) or libjpeg
// decompression of each tile. With expand, palette-codec tiles are also expanded to pixels the
// plainest way.
void RawFrame(const Update &u, Codec codec, z_stream &z, QByteArray &out, bool expand = false)
{
    // Static, so that no allocation is timed; 256 x 256 pixels is far more than the largest tile
    // needs.
    static QByteArray pixels(256 * 256 * 3, '\0');
        for (int n = 0; n < 1024; ++n) {
            const QByteArray &payload = u.payloads[n];
            if (codec != Codec::Jpeg) {
                // Reuses the stream's state and window for each tile instead of allocating them
                // anew, and sets total_out back to 0, so that it gives this tile's length below.
                inflateReset(&z);
                z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.constData()));
                z.avail_in = uInt(payload.size());
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                benchmark::DoNotOptimize(inflate(&z, Z_NO_FLUSH));
                if (expand && codec == Codec::Qep)
                    ExpandPlain(out, z.total_out, Tile(n), pixels);
            } else {
                jpeg_decompress_struct d;
                jpeg_error_mgr err;
                d.err = jpeg_std_error(&err);
                jpeg_create_decompress(&d);
                jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(payload.constData()),
                             static_cast<unsigned long>(payload.size()));
                jpeg_read_header(&d, TRUE);
                // jpeg_read_header fills in default output settings, so the colour space can be
                // chosen only after it and before decompression starts.
                d.out_color_space = JCS_RGB;
                jpeg_start_decompress(&d);
                // jpeg_read_scanlines advances output_scanline; all rows must be read before
                // jpeg_finish_decompress, which treats missing ones as an error.
                while (d.output_scanline < d.output_height) {
                    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.data()) + d.output_scanline * d.output_width * 3;
                    jpeg_read_scanlines(&d, &row, 1);
                }
                jpeg_finish_decompress(&d);
                jpeg_destroy_decompress(&d);
            }
        }
}

void BM_RawLibrary(benchmark::State &state)
{
    const Codec codec = Codec(state.range(1));
    const Update &u = Cached(Content(state.range(0)), codec);
    QByteArray out(256 * 256 * 3, '\0');
    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own, and
    // next_in.
    z_stream z{};
    inflateInit2(&z, 15);
    for (auto _ : state)
        RawFrame(u, codec, z, out);
    inflateEnd(&z);
    state.SetItemsProcessed(state.iterations() * 1024);
}

// Decoder and bare calls alternately on the same update, so machine load hits both alike; the
// "ratio" counter is decoder time / bare time (the target is at most 1.20). For the palette codec,
// whose library call (inflate) yields codes rather than pixels, "ratio_expanded" compares with
// inflate plus the plainest expansion of the codes.
void BM_DecoderVsRaw(benchmark::State &state)
{
    const Codec codec = Codec(state.range(1));
    const Update &u = Cached(Content(state.range(0)), codec);
    QByteArray out(256 * 256 * 3, '\0');
    z_stream z{};
    inflateInit2(&z, 15);
    CountingSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, nullptr, QStringLiteral("bench"));
    std::vector<double> ratios, expandedRatios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Each round runs the bare calls first, then the decoder, then for palette tiles the
        // expansion, so both ratios of a round share one decoder time.
        RawFrame(u, codec, z, out);
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto &p : u.packets)
            decoder.Decode(reinterpret_cast<const uchar *>(p.second.constData()), zbuint32(p.second.size()), p.first);
        const auto t2 = std::chrono::steady_clock::now();
        const double raw = std::chrono::duration<double>(t1 - t0).count();
        const double ours = std::chrono::duration<double>(t2 - t1).count();
        ratios.push_back(ours / raw);
        if (codec == Codec::Qep) {
            const auto t3 = std::chrono::steady_clock::now();
            RawFrame(u, codec, z, out, true);
            const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - t3).count();
            expandedRatios.push_back(ours / plain);
        }
        // Reports the decoder's share alone; the bare runs in the same round would otherwise count
        // too. It takes effect through UseManualTime at the registration.
        state.SetIterationTime(ours);
    }
    inflateEnd(&z);
    std::sort(ratios.begin(), ratios.end());
    // The median, so a few disturbed rounds do not shift the result; with an even count it is the
    // upper of the two middle values.
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    // Palette codec: against inflate plus the plainest expansion of codes to pixels.
    if (!expandedRatios.empty()) {
        std::sort(expandedRatios.begin(), expandedRatios.end());
        state.counters["ratio_expanded"] = expandedRatios[expandedRatios.size() / 2];
    }
}

// Registers all nine pairs; the first argument arrives as state.range(0), the content, and the
// second as state.range(1), the codec.
void Args(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"content", "codec"});
    for (int content = 0; content < 3; ++content)
        for (int codec = 0; codec < 3; ++codec)
            b->Args({content, codec});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_RawLibrary)->Apply(Args);
BENCHMARK(BM_Decoder)->Apply(Args);
BENCHMARK(BM_DecoderVsRaw)->Apply(Args)->UseManualTime();

BENCHMARK_MAIN();
