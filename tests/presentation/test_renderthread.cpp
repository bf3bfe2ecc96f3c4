// The render thread: queueing and draining of screen-update packets, the decoder's lifetime on the
// hub's thread, packets without a decoder, and packets that carry a target id. The stream is made
// by the capture side's own encoders and decoded into a recording draw sink.

#include "viewer/decodertestutil.h"

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"
#include "core/packet.h"
#include "presentation/renderthread.h"
#include "viewer/fullframezipdecoder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <thread>

using namespace telarix::test;

namespace {

// The stream's grid is always 32 x 32 tiles: 4 x 3 pixels each here.
constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kTiles = 1024;
constexpr int kDepth = 24;

// A packet whose bytes the test writes itself, counting its references.
class FakePacket : public ZB::IPacket
{
public:
    explicit FakePacket(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    HRESULT QueryInterface(const ZB::GUID &, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    zbint32 AddRef() override
    {
        ++addRefs;
        return ++refs;
    }
    zbint32 Release() override
    {
        ++releases;
        return --refs;
    }
    HRESULT GetSenderId(QUuid *) override { return E_NOTIMPL; }
    HRESULT GetClass(int *out) override
    {
        *out = uchar(m_bytes[2]);
        return S_OK;
    }
    HRESULT GetPayloadBuffer(uchar **, int *) override { return E_NOTIMPL; }
    HRESULT GetFrameBuffer(uchar **, int *) override { return E_NOTIMPL; }
    HRESULT GetBuffer(uchar **buffer, uint *length) override
    {
        if (failBuffer)
            return E_POINTER;
        *buffer = reinterpret_cast<uchar *>(m_bytes.data());
        *length = uint(ZB::Wire::Get16(reinterpret_cast<const uchar *>(m_bytes.constData()) + 4));
        return *length > uint(m_bytes.size()) ? E_UNEXPECTED : S_OK;
    }
    HRESULT SetFlush(bool) override { return S_OK; }
    HRESULT GetFlush(bool *out) override
    {
        *out = false;
        return S_OK;
    }

    std::atomic<int> refs{1};   // the test's own reference
    std::atomic<int> addRefs{0};
    std::atomic<int> releases{0};
    bool failBuffer = false;

private:
    QByteArray m_bytes;
};

// A session packet laid out by hand: magic, class, flags, total length, sender id, the optional
// target id, the tag and the data.
QByteArray SessionPacket(int packetClass, uchar flags, const QByteArray &data, const QUuid &target = QUuid(),
                         const char *tag = "KMRP")
{
    QByteArray p;
    p.append('\x42').append('\x5A').append(char(packetClass)).append(char(flags)).append(2, '\0');
    p.append(QUuid::createUuid().toRfc4122());
    if (!target.isNull())
        p.append(target.toRfc4122());
    p.append(tag, 4);
    p.append(data);
    p[4] = char(p.size() >> 8);
    p[5] = char(p.size());
    return p;
}

// The records of one frame at 24 bits: display format, region, every tile encoded by the capture
// side's zlib encoder (lossless, so pixels compare exactly), and end of presentation.
struct Stream
{
    QImage source;
    QList<QByteArray> records;   // one record each
};

Stream MakeStream()
{
    Stream s;
    s.source = QImage(kWidth, kHeight, QImage::Format_RGB32);
    QByteArray frame(kWidth * kHeight * 3, '\0');
    uchar *p = reinterpret_cast<uchar *>(frame.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, p += 3) {
            const QRgb c = qRgb(x * 4, y * 5, (x ^ y) * 3);
            s.source.setPixel(x, y, c);
            p[0] = uchar(qBlue(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qRed(c));
        }
    }

    const QByteArray format = DisplayFormat(kDepth, kWidth, kHeight);
    ZB::DisplayContext ctx;
    EXPECT_EQ(ctx.SetFormat(U(format)), S_OK);
    EXPECT_EQ(ctx.AllocateFrame(), S_OK);
    std::memcpy(ctx.GetFrame(), frame.constData(), size_t(frame.size()));
    ctx.SetFrameLength(ctx.GetOwnedBytes());

    ZB::TileEncodingChoice choice;
    EXPECT_EQ(choice.ReserveFrame(ctx.GetMaxTileBytes()), S_OK);
    s.records.append(format);
    s.records.append(QByteArray::fromHex("0B00000000008000" "60"));
    ZB::TileBuffer &tile = choice.GetTileBuffer();
    for (int n = 0; n < kTiles; ++n) {
        EXPECT_EQ(tile.Load(&ctx, zbuint32(n % 32), zbuint32(n / 32)), S_OK);
        ZB::ZlibEncoder &zlib = choice.GetZlibEncoder();
        EXPECT_EQ(zlib.Encode(tile.GetData(), tile.GetLength()), S_OK);
        const QByteArray payload(reinterpret_cast<const char *>(zlib.GetData()), int(zlib.GetLength()));
        s.records.append(TileRecord(2, n, n == kTiles - 1, payload));
    }
    s.records.append(QByteArray(1, '\x0C'));
    return s;
}

// Record start and end flags: packets carry whole records here.
constexpr uchar kWholeRecord = 4 | 8;

// Whole records gathered into packets of at most about 4000 bytes; a record that is not a tile
// travels alone, as the capture side sends it.
QList<QByteArray> Pack(const QList<QByteArray> &records)
{
    QList<QByteArray> packets;
    QByteArray current;
    for (const QByteArray &r : records) {
        const bool tile = r[0] >= 2 && r[0] <= 4;
        if (!current.isEmpty() && (!tile || current.size() + r.size() > 4000)) {
            packets.append(current);
            current.clear();
        }
        if (!tile) {
            packets.append(r);
            continue;
        }
        current += r;
    }
    if (!current.isEmpty())
        packets.append(current);
    return packets;
}

class RecordingDraw : public ZB::IRemoteDrawEvent, public ZB::IDecoderError
{
public:
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int, int, int, int, int, int) override
    {
        Note(QStringLiteral("display %1x%2x%3").arg(size->width()).arg(size->height()).arg(bpp));
        canvas = QImage(*size, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *r) override
    {
        Note(QStringLiteral("region %1,%2,%3,%4").arg(r->left()).arg(r->top()).arg(r->right()).arg(r->bottom()));
        return S_OK;
    }
    HRESULT OnEndOfPresentation() override
    {
        Note(QStringLiteral("end"));
        return S_OK;
    }
    HRESULT OnTile(int n, const QRect *rect, bool last, QImage *image, zbuint32) override
    {
        Note(QStringLiteral("tile %1%2").arg(n).arg(last ? " last" : ""));
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                canvas.setPixel(rect->left() + x, rect->top() + y, image->pixel(x, y));
        return S_OK;
    }
    HRESULT OnUnsupportedData() override
    {
        Note(QStringLiteral("unsupported"));
        return S_OK;
    }
    HRESULT OnDecodeError(const QString &text) override
    {
        Note(QStringLiteral("error ") + text);
        return S_OK;
    }

    void Note(const QString &what)
    {
        calls.append(what);
        threads.append(QThread::currentThread());
    }

    QStringList calls;
    QList<QThread *> threads;
    QImage canvas;
};

std::string Joined(const QStringList &calls)
{
    return calls.join(QLatin1Char('\n')).toStdString();
}

// Pixels that differ, with the first one, for a readable failure.
::testing::AssertionResult SamePicture(const QImage &got, const QImage &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size differs";
    int diff = 0;
    QString first;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF) && diff++ == 0)
                first = QStringLiteral("(%1,%2) %3 != %4").arg(x).arg(y).arg(got.pixel(x, y), 0, 16).arg(want.pixel(x, y), 0, 16);
    if (diff)
        return ::testing::AssertionFailure() << diff << " pixels differ, first " << first.toStdString();
    return ::testing::AssertionSuccess();
}

const QStringList kWholeFrame = [] {
    QStringList calls{"display 128x96x24", "region 0,0,127,95"};
    for (int n = 0; n < kTiles; ++n)
        calls.append(QStringLiteral("tile %1%2").arg(n).arg(n == kTiles - 1 ? " last" : ""));
    calls.append(QStringLiteral("end"));
    return calls;
}();

class RenderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stream = MakeStream();
        render.SetSinks(&draw, &draw);
    }
    void TearDown() override
    {
        render.Stop();
        QCoreApplication::removePostedEvents(&render);
    }

    std::unique_ptr<FakePacket> Make(const QByteArray &record, const QUuid &target = QUuid(), int cls = 16)
    {
        return std::make_unique<FakePacket>(SessionPacket(cls, kWholeRecord, record, target));
    }

    // The whole frame, several records to a packet.
    std::vector<std::unique_ptr<FakePacket>> FramePackets(const QUuid &target = QUuid())
    {
        std::vector<std::unique_ptr<FakePacket>> packets;
        for (const QByteArray &data : Pack(stream.records))
            packets.push_back(Make(data, target));
        return packets;
    }

    Stream stream;
    RecordingDraw draw;
    ZB::RenderThread render{QStringLiteral("ZB TL Rendering Thread")};
};

} // namespace

TEST_F(RenderThreadTest, StartAndStopAnswerOnceAndRunTheThread)
{
    EXPECT_EQ(render.Start(), S_OK);
    EXPECT_EQ(render.Start(), S_FALSE);
    EXPECT_TRUE(render.IsStarted());
    QTRY_VERIFY_WITH_TIMEOUT(render.isRunning(), 5000);
    EXPECT_EQ(render.Stop(), S_OK);
    EXPECT_FALSE(render.isRunning());
    EXPECT_EQ(render.Stop(), S_FALSE);
    EXPECT_EQ(render.GetDebugName(), QStringLiteral("ZB TL Rendering Thread"));
}

TEST_F(RenderThreadTest, DecoderIsMadeUsedAndDeletedOnTheOwnersThread)
{
    QThread *const gui = QThread::currentThread();
    for (int run = 0; run < 2; ++run) {
        draw.calls.clear();
        draw.threads.clear();
        ASSERT_EQ(render.Start(), S_OK);
        ZB::FullFrameZipDecoder *decoder = render.GetDecoder();
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->thread(), gui);
        EXPECT_EQ(decoder->GetDebugName(), QStringLiteral("FullFrameZipDecoder"));

        QThread *deletedOn = nullptr;
        QObject::connect(decoder, &QObject::destroyed, decoder, [&] { deletedOn = QThread::currentThread(); },
                         Qt::DirectConnection);

        // Queued from another thread, as the network side may; decoded here all the same.
        auto packets = FramePackets();
        std::thread producer([&] {
            for (auto &p : packets)
                render.QueuePacket(p.get());
        });
        producer.join();
        QTRY_COMPARE_WITH_TIMEOUT(draw.calls.size(), kWholeFrame.size(), 5000);
        EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
        for (QThread *t : draw.threads)
            EXPECT_EQ(t, gui);

        ASSERT_EQ(render.Stop(), S_OK);
        EXPECT_EQ(render.GetDecoder(), nullptr);
        EXPECT_EQ(deletedOn, gui);
        for (auto &p : packets) {
            EXPECT_EQ(p->refs, 1);
            EXPECT_EQ(p->releases, 1);
        }
    }
}

TEST_F(RenderThreadTest, OneDrainTakesEveryQueuedPacketInOrder)
{
    ASSERT_EQ(render.Start(), S_OK);
    auto packets = FramePackets();
    for (auto &p : packets)
        ASSERT_EQ(render.QueuePacket(p.get()), S_OK);
    EXPECT_EQ(render.GetQueueLength(), int(packets.size()));
    for (auto &p : packets)
        EXPECT_EQ(p->refs, 2);

    // The first drain event decodes everything; the later ones find the queue empty.
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
    EXPECT_EQ(render.GetQueueLength(), 0);
    EXPECT_TRUE(SamePicture(draw.canvas, stream.source));
    for (auto &p : packets)
        EXPECT_EQ(p->refs, 1);
}

TEST_F(RenderThreadTest, PacketWithTargetIdIsDecodedAfterTheTargetId)
{
    ASSERT_EQ(render.Start(), S_OK);
    const QUuid target = QUuid::createUuid();
    auto packets = FramePackets(target);
    for (auto &p : packets) {
        uchar *b = nullptr;
        uint len = 0;
        ASSERT_EQ(p->GetBuffer(&b, &len), S_OK);
        b[3] |= 1;   // the target-id flag
        render.QueuePacket(p.get());
    }
    QTRY_COMPARE_WITH_TIMEOUT(draw.calls.size(), kWholeFrame.size(), 5000);
    EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
    EXPECT_TRUE(SamePicture(draw.canvas, stream.source));
}

TEST_F(RenderThreadTest, PacketsWithoutDecoderAreReleasedUndecoded)
{
    // Not started: no decoder. The packets are taken, released once and never decoded.
    auto early = FramePackets();
    for (auto &p : early)
        render.QueuePacket(p.get());
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_TRUE(draw.calls.isEmpty());
    for (auto &p : early) {
        EXPECT_EQ(p->refs, 1);
        EXPECT_EQ(p->releases, 1);
    }

    // A started run decodes its own packets from a clean decoder.
    ASSERT_EQ(render.Start(), S_OK);
    auto later = FramePackets();
    for (auto &p : later)
        render.QueuePacket(p.get());
    QTRY_COMPARE_WITH_TIMEOUT(draw.calls.size(), kWholeFrame.size(), 5000);
    EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
}

TEST_F(RenderThreadTest, StopReleasesQueuedPacketsOnceWithoutDecoding)
{
    ASSERT_EQ(render.Start(), S_OK);
    auto packets = FramePackets();
    for (auto &p : packets)
        render.QueuePacket(p.get());
    ASSERT_EQ(render.Stop(), S_OK);
    for (auto &p : packets) {
        EXPECT_EQ(p->refs, 1);
        EXPECT_EQ(p->releases, 1);
    }
    // The drain events still pending find nothing to do.
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_TRUE(draw.calls.isEmpty());
    for (auto &p : packets)
        EXPECT_EQ(p->releases, 1);
}

TEST_F(RenderThreadTest, DestroyingReleasesPacketsQueuedWhileStopped)
{
    auto packet = Make(stream.records[0]);
    {
        ZB::RenderThread local(QStringLiteral("local"));
        local.QueuePacket(packet.get());
        EXPECT_EQ(packet->refs, 2);
    }
    EXPECT_EQ(packet->refs, 1);
}

TEST_F(RenderThreadTest, OnlyWholeChannelDataPacketsReachTheDecoder)
{
    ASSERT_EQ(render.Start(), S_OK);
    std::vector<std::unique_ptr<FakePacket>> refused;
    // Another class with a display-format record inside.
    refused.push_back(Make(stream.records[0], QUuid(), 17));
    // A buffer the packet cannot hand out.
    refused.push_back(Make(stream.records[0]));
    refused.back()->failBuffer = true;
    // A total length beyond the bytes that exist.
    refused.push_back(Make(stream.records[0]));
    {
        uchar *b = nullptr;
        uint len = 0;
        refused.back()->GetBuffer(&b, &len);
        ZB::Wire::Put16(b + 4, zbuint16(len + 40));
    }
    // Shorter than a header.
    refused.push_back(std::make_unique<FakePacket>(QByteArray::fromHex("425A10040014")));
    for (auto &p : refused)
        render.QueuePacket(p.get());
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_TRUE(draw.calls.isEmpty());
    for (auto &p : refused)
        EXPECT_EQ(p->refs, 1);

    // A packet of only header and tag reaches the decoder as an empty piece and harms nothing.
    auto empty = Make(QByteArray());
    render.QueuePacket(empty.get());
    auto frame = FramePackets();
    for (auto &p : frame)
        render.QueuePacket(p.get());
    QTRY_COMPARE_WITH_TIMEOUT(draw.calls.size(), kWholeFrame.size(), 5000);
    EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
}

TEST_F(RenderThreadTest, NullArgumentsAndForeignEvents)
{
    EXPECT_EQ(render.QueuePacket(nullptr), E_POINTER);
    EXPECT_EQ(render.GetQueueLength(), 0);
    EXPECT_EQ(ZB::RenderThread::PostEvent(nullptr, ZB::RenderThread::kDrainEventType), E_FAIL);
    EXPECT_EQ(render.SetOwner(nullptr), S_FALSE);

    // An event of another type does not drain.
    render.SetSinks(&draw, &draw);
    ASSERT_EQ(render.Start(), S_OK);
    auto packet = Make(stream.records[0]);
    render.QueuePacket(packet.get());
    QCoreApplication::removePostedEvents(&render, ZB::RenderThread::kDrainEventType);
    ZB::RenderThread::PostEvent(&render, QEvent::User + 7);
    QCoreApplication::sendPostedEvents(&render, 0);
    EXPECT_EQ(render.GetQueueLength(), 1);
    EXPECT_EQ(render.DrainQueue(), S_OK);
    EXPECT_EQ(draw.calls, QStringList{"display 128x96x24"});
}

TEST_F(RenderThreadTest, StopFromInsideADecoderCallbackKeepsTheDecoderUntilTheDrainEnds)
{
    // A sink that stops the render thread while the decoder is inside it (as a nested event loop
    // of the application could): the decoder must outlive its own call, and the remaining
    // packets are dropped.
    class StoppingDraw : public RecordingDraw
    {
    public:
        ZB::RenderThread *render = nullptr;
        HRESULT OnRegionChanged(const QRect *r) override
        {
            RecordingDraw::OnRegionChanged(r);
            render->Stop();
            return S_OK;
        }
    } stopping;
    stopping.render = &render;
    render.SetSinks(&stopping, &stopping);
    ASSERT_EQ(render.Start(), S_OK);
    auto packets = FramePackets();
    for (auto &p : packets)
        render.QueuePacket(p.get());
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_EQ(Joined(stopping.calls), Joined({"display 128x96x24", "region 0,0,127,95"}));
    for (auto &p : packets)
        EXPECT_EQ(p->refs, 1);
}

// Display formats queued one after another size the pictures once, for the last of them, and a
// format followed by the frame that needs it still comes first. 200 formats flipping between
// two sizes once cost the sink 200 resizes, each a fresh set of pictures.
TEST_F(RenderThreadTest, QueuedDisplayFormatsSizeThePicturesOnceForTheLast)
{
    ASSERT_EQ(render.Start(), S_OK);
    std::vector<std::unique_ptr<FakePacket>> packets;
    for (int n = 0; n < 200; ++n)
        packets.push_back(Make(DisplayFormat(32, 1920, n % 2 ? 1079 : 1080)));
    for (auto &p : packets)
        ASSERT_EQ(render.QueuePacket(p.get()), S_OK);
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_EQ(Joined(draw.calls), Joined({"display 1920x1079x32"}));
    ASSERT_NE(render.GetDecoder(), nullptr);
    EXPECT_EQ(render.GetDecoder()->GetFormatsApplied(), 1);
    EXPECT_EQ(render.GetDecoder()->GetFrameWidth(), 1920);
    EXPECT_EQ(render.GetDecoder()->GetFrameHeight(), 1079);

    // Formats in front of a frame: only the last sizes anything, before the frame's records.
    draw.calls.clear();
    std::vector<std::unique_ptr<FakePacket>> more;
    for (int n = 0; n < 50; ++n)
        more.push_back(Make(DisplayFormat(32, 640, 480 + n)));
    for (const QByteArray &data : Pack(stream.records))
        more.push_back(Make(data));
    for (auto &p : more)
        ASSERT_EQ(render.QueuePacket(p.get()), S_OK);
    QCoreApplication::sendPostedEvents(&render, ZB::RenderThread::kDrainEventType);
    EXPECT_EQ(Joined(draw.calls), Joined(kWholeFrame));
    EXPECT_TRUE(SamePicture(draw.canvas, stream.source));
    EXPECT_EQ(render.GetDecoder()->GetFormatsApplied(), 2);
}
