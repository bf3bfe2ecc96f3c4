// Encoding a frame's tiles on several threads: the packets the capture thread makes of them are
// the very bytes a single thread's encoding gives, for frames of many changed tiles of mixed
// kinds with the real codecs, tiles sent again to sharpen them included.

#include "capture/captureengine.h"
#include "capture/capturethread.h"
#include "capture/encodingchoice.h"
#include "core/netcontext.h"
#include "core/packetpool.h"
#include "support/testsupport.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <set>
#include <vector>

using namespace ZB;
using namespace enginetest;

namespace {

// Hands every tile of its engine straight to a capture thread object, which packs it into the
// packets its call records.
class PackingSink : public CaptureEventIgnorer
{
public:
    PackingSink()
    {
        auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
        pool->AddRef();
        context.SetPacketAllocator(pool);
        pool->Release();
        call = new FakeCall;
        call->AddRef();
        thread = new CaptureThread(QStringLiteral("packer"));
        thread->AddRef();
        thread->SetNetworkContext(&context);
        thread->SetCall(static_cast<INetworkCall *>(call));
    }
    ~PackingSink()
    {
        thread->Uninitialize();
        CaptureThread::JoinEnding(QDeadlineTimer(30000));
        thread->Release();
        call->Release();
    }
    HRESULT OnTile(ITile *tile) override
    {
        int index = -1;
        int type = 0;
        if (SUCCEEDED(tile->GetData(&index, &type, nullptr, nullptr, nullptr, nullptr)))
            types.insert(type);
        thread->PackTile(tile);
        return S_OK;
    }

    NetworkContext context{QStringLiteral("NetworkContext")};
    FakeCall *call = nullptr;
    CaptureThread *thread = nullptr;
    std::set<int> types;
};

struct EncodingRun
{
    explicit EncodingRun(int workers)
    {
        ConfigureForExactTiles(config);
        config.SetQuality(4); // JPEG from 75
        engine = new CaptureEngine(&config, &sink);
        engine->AddRef();
        engine->SetGrabberFactory(&FakeGrabber::Create);
        engine->SetClock(clock.Get());
        engine->SetEncodeWorkers(workers);
    }
    ~EncodingRun() { engine->Release(); }

    CaptureConfig config;
    PackingSink sink;
    ManualClock clock;
    CaptureEngine *engine = nullptr;
};

// Bands of eight tile rows: text (few colours), a photograph (smooth with grain), noise
// (no codec but JPEG fits) and flat blocks. seed changes the picture where mask(x, y) holds.
void Paint(int seed, const std::function<bool(int, int)> &mask)
{
    FakeScreen &screen = Screen();
    std::lock_guard<std::mutex> lock(screen.mutex);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            if (!mask(x, y))
                continue;
            zbuint8 *p = &screen.pixels[(size_t(y) * size_t(screen.width) + size_t(x)) * 3];
            const zbuint32 h = zbuint32(x) * 73856093u ^ zbuint32(y) * 19349663u ^ zbuint32(seed) * 83492791u;
            const zbuint32 noise = (h * 2654435761u) >> 24;
            const int band = y * 4 / screen.height;
            if (band == 0) { // text: dark strokes on light paper
                const bool ink = ((x + seed) % 7 < 2 && y % 21 > 5) || (y % 21 == 15 && (x / 5 + seed) % 3 == 0);
                p[0] = p[1] = p[2] = ink ? 0x20 : 0xF0;
                if (ink && (x / 40) % 2)
                    p[0] = 0xC0;
            } else if (band == 1) { // photograph
                p[0] = zbuint8((x + seed * 3) & 0xFF);
                p[1] = zbuint8((y * 2 + (noise & 15)) & 0xFF);
                p[2] = zbuint8(((x + y) / 2 + (noise & 7)) & 0xFF);
            } else if (band == 2) { // noise of 200 colours: too many bytes for the palette codec
                const zbuint32 colour = noise % 200;
                p[0] = zbuint8(colour);
                p[1] = zbuint8(colour * 7);
                p[2] = zbuint8(colour * 13);
            } else { // flat blocks
                const zbuint8 v = zbuint8(((x / 60 + y / 30 + seed) % 4) * 60);
                p[0] = v;
                p[1] = zbuint8(255 - v);
                p[2] = 0x80;
            }
        }
}

TEST(EngineThreads, PacketsAreTheSameWhateverTheThreadsThatEncodedThem)
{
    // Tiles of 30 x 21 pixels: big enough for a JPEG within a tile's budget.
    Screen().Reset(960, 672);
    Paint(1, [](int, int) { return true; });
    EncodingRun serial(0);
    EncodingRun parallel(3);
    for (EncodingRun *run : {&serial, &parallel}) {
        ASSERT_EQ(run->engine->Open(0, 0, 960, 672), S_OK);
        ASSERT_EQ(run->engine->Start(), S_OK);
    }

    struct Step
    {
        const char *name;
        bool palette; // the palette codec first; without it JPEG comes first
        std::function<void()> change;
        qint64 advanceMs;
    };
    const Step steps[] = {
        {"the whole first frame", true, [] {}, 0},
        {"the left half changes in every band", true, [] { Paint(2, [](int x, int) { return x < 480; }); }, 40},
        {"settled: merged palettes are sent again", true, [] {}, CaptureEngine::kSettleMs + 1},
        {"scattered tiles change, as JPEG", false,
         [] { Paint(3, [](int x, int y) { return (x / 30 + y / 21) % 3 == 0; }); }, 40},
        {"settled: more tiles to send again than one frame may", false, [] {}, CaptureEngine::kSettleMs + 1},
        {"a change while others are sent again", false,
         [] { Paint(4, [](int x, int y) { return x >= 700 && y < 300; }); }, 40},
    };
    int refined = 0;
    int mostThreads = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (EncodingRun *run : {&serial, &parallel}) {
            run->config.SetUseQep(step.palette);
            run->clock.Advance(step.advanceMs);
            ASSERT_EQ(run->engine->CaptureFrame(), S_OK);
        }
        EXPECT_EQ(serial.engine->GetTilesRefined(), parallel.engine->GetTilesRefined());
        EXPECT_EQ(serial.engine->GetTilesSent(), parallel.engine->GetTilesSent());
        EXPECT_EQ(serial.engine->GetEncodeThreads(), 1);
        refined += serial.engine->GetTilesRefined();
        mostThreads = std::max(mostThreads, parallel.engine->GetEncodeThreads());
    }

    const std::vector<SentPacket> &one = serial.sink.call->packets;
    const std::vector<SentPacket> &many = parallel.sink.call->packets;
    ASSERT_EQ(one.size(), many.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].bytes, many[i].bytes) << "packet " << i;
        EXPECT_EQ(one[i].flush, many[i].flush) << "packet " << i;
    }
    // The frames held every kind of tile, and more tiles to sharpen than one frame may send again.
    EXPECT_EQ(serial.sink.types, (std::set<int>{TileTypeZlib, TileTypeJpeg, TileTypeQep}));
    EXPECT_GT(refined, 0);
    EXPECT_GT(serial.engine->GetTilesToRefine(), 0);
    EXPECT_GT(mostThreads, 1);
}

// A smaller share of tiles sent again per frame (a slow link) sends the same tiles, in more
// frames, none of which carries much more than its share.
TEST(EngineThreads, RefinementShareSpreadsTheSameTilesOverMoreFrames)
{
    Screen().Reset(960, 672);
    Paint(1, [](int, int) { return true; });
    struct Share
    {
        zbuint32 bytes;
        int tilesRefined = 0;
        int frames = 0;
        qint64 largestFrameBytes = 0;
    };
    Share shares[] = {{CaptureEngine::kRefineBytes}, {8 * 1024}};
    for (Share &share : shares) {
        SCOPED_TRACE(share.bytes);
        EncodingRun run(2);
        run.config.SetUseQep(false); // JPEG first: the tiles that need sharpening
        run.engine->SetRefineBytes(share.bytes);
        ASSERT_EQ(run.engine->GetRefineBytes(), share.bytes);
        ASSERT_EQ(run.engine->Open(0, 0, 960, 672), S_OK);
        ASSERT_EQ(run.engine->Start(), S_OK);
        ASSERT_EQ(run.engine->CaptureFrame(), S_OK);
        ASSERT_GT(run.engine->GetTilesToRefine(), 0);
        run.clock.Advance(CaptureEngine::kSettleMs + 1);
        // Each frame sends at least one tile again, so the screen is sharp within a frame a tile.
        for (int bound = 1024; run.engine->GetTilesToRefine() > 0 && bound > 0; --bound) {
            const std::vector<SentPacket> &packets = run.sink.call->packets;
            const size_t before = packets.size();
            ASSERT_EQ(run.engine->CaptureFrame(), S_OK);
            ASSERT_GT(run.engine->GetTilesRefined(), 0);
            qint64 bytes = 0;
            for (size_t i = before; i < packets.size(); ++i)
                bytes += packets[i].bytes.size();
            share.largestFrameBytes = std::max(share.largestFrameBytes, bytes);
            share.tilesRefined += run.engine->GetTilesRefined();
            ++share.frames;
        }
        EXPECT_EQ(run.engine->GetTilesToRefine(), 0);
        // The share closes with the tile that reaches it: one tile's budget, and the frame's
        // records around them.
        EXPECT_LT(share.largestFrameBytes, qint64(share.bytes) + 2 * 3996 + 2048);
    }
    EXPECT_EQ(shares[0].tilesRefined, shares[1].tilesRefined);
    EXPECT_GT(shares[1].frames, shares[0].frames);
}

} // namespace
