// Framing of session packets: the reader against an independent Python peer, the reader's state
// machine on byte arrays, the writer's queue accounting and the rate windows.

#include "test_netsupport.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <thread>

using namespace ZB;
using namespace ZB::testnet;
using telarix::test::PythonFixture;

namespace {

// A client connection to 127.0.0.1:port with a recorder on its events.
struct Client
{
    // A default-constructed QNetworkProxy stands for the application-wide proxy setting, so the
    // default argument names NoProxy to ask for a direct connection to the loopback peer.
    explicit Client(quint16 port, const QNetworkProxy &proxy = QNetworkProxy(QNetworkProxy::NoProxy),
                    const QString &host = QStringLiteral("127.0.0.1"))
    {
        address.reset(new NetworkAddress(QStringLiteral("NetworkAddress")));
        address->SetHostName(host);
        connection.reset(new ClientConnection(QStringLiteral("ClientConnection")));
        recorder.reset(new Recorder);
        connection->SetNetworkContext(&ctx.context);
        connection->SetAddress(static_cast<INetworkAddress *>(address.get()));
        connection->SetPort(port);
        connection->SetProxy(proxy);
        // The recorder is advised here, before Open can be called, so that it is in place for the
        // first state change. The cookie filled in here is what the destructor needs to take the
        // same sink off again.
        EXPECT_EQ(S_OK, RefCountObject::AdviseSink(static_cast<IConnection *>(connection.get()),
                                                   static_cast<IConnectionEvents *>(recorder.get()),
                                                   IID_IConnectionEvents, &cookie));
    }
    ~Client()
    {
        // The sink comes off before Close, so that closing the connection does not add states to a
        // recorder that is about to go away.
        RefCountObject::UnadviseSink(static_cast<IConnection *>(connection.get()), IID_IConnectionEvents, &cookie);
        connection->Close();
        Spin(20);
    }
    HRESULT Open() { return connection->Open(true); }
    bool WaitConnected() { return WaitFor([this] { return recorder->HasState(ConnectionConnected); }); }

    // Declared first and therefore destroyed last: the connection was given a plain pointer to
    // ctx.context and takes its packets from that pool, so both must outlive it.
    ContextWithPool ctx;
    RefPtr<NetworkAddress> address;
    RefPtr<ClientConnection> connection;
    RefPtr<Recorder> recorder;
    zbuint32 cookie = 0;
};

struct PeerCase
{
    // Passed to the Python script and also used as the suffix of the test name, so it must consist
    // of letters, digits and underscores, as gtest demands.
    const char *scenario;
    // Expected deliveries: class and total length each, and whether the stream then fails.
    std::vector<std::pair<int, int>> packets;
    // When true, the packets listed are those that come before the malformed header.
    bool fails;
};

class StreamerPeerTest : public ::testing::TestWithParam<PeerCase>
{
};

} // namespace

// The Python peer writes the bytes; the client connection's stream must frame them exactly, and a
// malformed header must end the connection with a failure, delivering nothing after it.
TEST_P(StreamerPeerTest, FramesWhatThePeerSends)
{
    const PeerCase &c = GetParam();
    PythonFixture peer(QStringLiteral("framing_peer.py"), {QStringLiteral("--scenario"), QString::fromLatin1(c.scenario)});
    ASSERT_TRUE(peer.start()) << peer.errorString().toStdString();
    Client client(peer.port());
    ASSERT_TRUE(SUCCEEDED(client.Open()));
    ASSERT_TRUE(client.WaitConnected());

    // Both branches keep running after the awaited condition holds. A surplus packet would
    // otherwise arrive after the count was compared and go unnoticed.
    if (c.fails) {
        ASSERT_TRUE(WaitFor([&] { return client.recorder->HasState(ConnectionFailed); }));
        Spin(300);
    } else {
        // The comparison is >= and not ==, so that a reader that delivers too much ends the wait
        // at once and is reported by the exact comparison below, not by a time-out.
        ASSERT_TRUE(WaitFor([&] { return client.recorder->packets.size() >= c.packets.size(); }));
        Spin(200);
    }
    // This has to be an ASSERT: the loop below indexes the recorder's list by the expected count.
    ASSERT_EQ(c.packets.size(), client.recorder->packets.size());
    for (size_t i = 0; i < c.packets.size(); ++i) {
        const QByteArray &p = client.recorder->packets[i];
        // Byte 2 of the header, after the two magic bytes, is the packet class. The cast to uchar
        // keeps classes above 127 from turning negative where char is signed.
        EXPECT_EQ(c.packets[i].first, uchar(p[2])) << i;
        EXPECT_EQ(c.packets[i].second, p.size()) << i;
    }
    // A broken stream must end as failed and not as an orderly disconnect, so the two states are
    // checked separately, in failing and in good scenarios alike.
    EXPECT_EQ(c.fails, client.recorder->HasState(ConnectionFailed));
    EXPECT_FALSE(client.recorder->HasState(ConnectionDisconnected));
    if (c.fails) {
        // The failed stream closed its socket: the peer sees the connection end.
        EXPECT_TRUE(WaitFor([&] { return peer.process().readAllStandardOutput().contains("CLOSED") || peer.process().state() != QProcess::Running; }));
    }
}

// The lengths include the 22-byte header: 122 is a payload of 100 bytes, 72 one of 50, and 22 a
// packet without payload. In the two failing scenarios a good packet of 52 bytes comes first,
// which shows that what preceded the bad header is still delivered.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, StreamerPeerTest,
    ::testing::Values(PeerCase{"split", {{16, 122}}, false}, PeerCase{"batch", {{16, 72}, {17, 22}}, false},
                      PeerCase{"keepalive", {{17, 22}}, false}, PeerCase{"badmagic", {{16, 52}}, true},
                      PeerCase{"badlength", {{16, 52}}, true}),
    [](const ::testing::TestParamInfo<PeerCase> &info) { return std::string(info.param.scenario); });

// The split packet's payload arrives intact across three socket reads.
TEST(StreamerPeer, SplitHeaderPayloadIntact)
{
    PythonFixture peer(QStringLiteral("framing_peer.py"), {QStringLiteral("--scenario"), QStringLiteral("split")});
    ASSERT_TRUE(peer.start());
    Client client(peer.port());
    ASSERT_TRUE(SUCCEEDED(client.Open()));
    ASSERT_TRUE(WaitFor([&] { return client.recorder->packets.size() == 1; }));
    const QByteArray p = client.recorder->packets[0];
    // The first six header bytes: magic 42 5a, class 0x10 = 16, flags 0x0c = 12, and the total
    // length 0x007a = 122 with its high byte first.
    EXPECT_EQ(QByteArray::fromHex("425a100c007a"), p.left(6));
    // The payload starts right after the 22-byte header, so mid(22) must give back the 100 pattern
    // bytes.
    EXPECT_EQ(Pattern(100, 1), p.mid(22));
}

// What the writer puts on the wire is decoded by the peer independently and echoed back.
TEST(StreamerPeer, WriterFramesArePeerReadable)
{
    PythonFixture peer(QStringLiteral("framing_peer.py"), {QStringLiteral("--scenario"), QStringLiteral("echo")});
    ASSERT_TRUE(peer.start());
    Client client(peer.port());
    ASSERT_TRUE(SUCCEEDED(client.Open()));
    ASSERT_TRUE(client.WaitConnected());
    // With the header of 22 bytes added, these give totals of 22, 23, 122, 4096 and 5120. The
    // first is the smallest and the last the largest total that the reader accepts.
    const std::vector<int> sizes{0, 1, 100, 4074, 5098};
    std::vector<QByteArray> sent;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The index is the pattern's seed, so payloads differ in content as well as in length.
        RefPtr<IPacket> packet = MakePacket(client.ctx.allocator(), 16, Pattern(sizes[i], int(i)), 12);
        ASSERT_TRUE(packet);
        uchar *b = nullptr;
        uint n = 0;
        packet->GetBuffer(&b, &n);
        // The bytes are copied before the packet is sent, so the later comparison does not depend
        // on what becomes of the packet's buffer.
        sent.emplace_back(reinterpret_cast<const char *>(b), int(n));
        EXPECT_TRUE(SUCCEEDED(client.connection->SendPacket(packet.get())));
    }
    ASSERT_TRUE(WaitFor([&] { return client.recorder->packets.size() == sent.size(); }));
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], client.recorder->packets[i]) << i;
    QByteArray out;
    // The peer's lines may come in several pieces, so the output is gathered until it holds one
    // RECV per packet. The result of the wait is not checked here: if lines are missing, the
    // checks below fail and print what did arrive.
    WaitFor([&] {
        out += peer.readOutput();
        return out.count("RECV") == int(sent.size());
    });
    // 5120 is 5098 + 22 and the 22 below is the empty payload, so the peer's own parsing is
    // checked at both ends of the range.
    EXPECT_TRUE(out.contains("RECV class=16 flags=12 len=5120")) << out.constData();
    EXPECT_TRUE(out.contains("RECV class=16 flags=12 len=22")) << out.constData();
    int queued = -1;
    // Bytes handed to the socket stay in the count until the socket reports them written, which
    // takes the event loop. The count is therefore polled, and it starts at -1 so that a call that
    // fills in nothing cannot pass for an empty queue.
    EXPECT_TRUE(WaitFor([&] {
        client.connection->GetQueuedBytes(&queued);
        return queued == 0;
    }));
}

// A sender on another thread has its packet counted at once and written by the socket's thread.
TEST(StreamerPeer, SendFromAnotherThread)
{
    PythonFixture peer(QStringLiteral("framing_peer.py"), {QStringLiteral("--scenario"), QStringLiteral("echo")});
    ASSERT_TRUE(peer.start());
    Client client(peer.port());
    ASSERT_TRUE(SUCCEEDED(client.Open()));
    ASSERT_TRUE(client.WaitConnected());
    RefPtr<IPacket> packet = MakePacket(client.ctx.allocator(), 16, Pattern(500, 3), 12);
    HRESULT hr = E_FAIL;
    int queuedPackets = -1;
    // This thread runs no event loop between starting the sender and joining it, so the packet
    // cannot be written meanwhile. That makes the queue length of 1 read in the sender a fixed
    // result and not a race.
    std::thread sender([&] {
        hr = client.connection->SendPacket(packet.get());
        client.connection->GetQueuedPackets(&queuedPackets);
    });
    // The join also orders the sender's writes to hr and queuedPackets before the reads below;
    // neither variable is atomic.
    sender.join();
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(1, queuedPackets);
    ASSERT_TRUE(WaitFor([&] { return client.recorder->packets.size() == 1; }));
    EXPECT_EQ(Pattern(500, 3), client.recorder->packets[0].mid(22));
}

// ---------------------------------------------------------------------------------------------
// The reader's state machine on byte arrays, without a socket.

namespace {

// Stands in for the socket: tests push bytes in pieces of their choice and the reader takes them
// in order. An empty source answers S_FALSE with a length of 0, meaning nothing for now, as
// opposed to an error.
class ChunkSource : public IFrameSource
{
public:
    void Push(const QByteArray &bytes) { m_data += bytes; }
    HRESULT ReadSome(uchar *buffer, int length, int *read) override
    {
        const int n = qMin(length, int(m_data.size()));
        *read = n;
        if (n == 0)
            return S_FALSE;
        memcpy(buffer, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        ++reads;
        return S_OK;
    }
    // Counts the calls that handed out bytes, not those that found the source empty. A test that
    // wants to prove that nothing was read must therefore have bytes waiting.
    int reads = 0;

private:
    QByteArray m_data;
};

class CollectSink : public IFrameSink
{
public:
    HRESULT OnFrame(IPacket *packet) override
    {
        uchar *b = nullptr;
        uint n = 0;
        packet->GetBuffer(&b, &n);
        // The bytes are copied because the packet goes back to the pool after delivery and its
        // buffer is used again.
        frames.emplace_back(reinterpret_cast<const char *>(b), int(n));
        return S_OK;
    }
    std::vector<QByteArray> frames;
};

// Builds a frame whose header may lie: total and magic can be set independently of the payload. A
// negative total means the true one, 22 + payload size.
QByteArray Frame(int packetClass, const QByteArray &payload, int total = -1, const QByteArray &magic = QByteArray("\x42\x5a", 2))
{
    if (total < 0)
        total = 22 + payload.size();
    QByteArray f = magic;
    f += char(packetClass);
    f += char(0);
    // High byte first: a total of 5121 = 0x1401 is written as 14 01.
    f += char(total >> 8);
    f += char(total & 0xFF);
    // Two bytes of magic, one of class, one of flags and two of length make six; these sixteen
    // fill the header up to 22.
    f += QByteArray(16, '\x11');
    return f + payload;
}

} // namespace

TEST(FrameReader, HeaderInTwoReadsIsCompletedByTheSecondPass)
{
    ContextWithPool ctx;
    FrameReader reader;
    reader.SetPool(ctx.allocator());
    ChunkSource source;
    CollectSink sink;
    const QByteArray frame = Frame(16, Pattern(30, 9));
    // Ten bytes are not yet a header, so the pass ends with S_FALSE and the reader has to remember
    // them for the next one.
    source.Push(frame.left(10));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_TRUE(sink.frames.empty());
    // Twelve more bytes complete the header, but the 30 bytes of payload are still missing, so
    // nothing may be delivered yet.
    source.Push(frame.mid(10, 12));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_TRUE(sink.frames.empty());
    source.Push(frame.mid(22));
    // S_FALSE again, although a frame is delivered in this pass: the result says that the source
    // ran dry, not that nothing was found.
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    ASSERT_EQ(1u, sink.frames.size());
    EXPECT_EQ(frame, sink.frames[0]);
}

TEST(FrameReader, BoundariesOfTheTotalLength)
{
    struct Row
    {
        int total;
        bool accepted;
    };
    // Pairs on both sides of each limit: 21 is one byte less than a header, 5120 the largest
    // packet, and 0xFFFF the most the 16-bit field can state.
    for (const Row &row : {Row{21, false}, Row{22, true}, Row{5120, true}, Row{5121, false}, Row{0xFFFF, false}}) {
        ContextWithPool ctx;
        FrameReader reader;
        reader.SetPool(ctx.allocator());
        ChunkSource source;
        CollectSink sink;
        // The payload is kept within 0 and 5098 bytes whatever the header states. For 0xFFFF far
        // fewer bytes follow than announced, so the reader must refuse on the header alone and not
        // wait for the rest.
        const int payload = qMax(0, qMin(row.total, 5120) - 22);
        // The second frame shows that an accepted packet ends at the right byte, and that a
        // refused one stops the frames behind it as well.
        source.Push(Frame(16, Pattern(payload, 1), row.total) + Frame(17, {}));
        const HRESULT hr = reader.ReadPackets(source, sink);
        if (row.accepted) {
            EXPECT_EQ(S_FALSE, hr) << row.total;
            EXPECT_EQ(2u, sink.frames.size()) << row.total;
        } else {
            EXPECT_EQ(E_FAIL, hr) << row.total;
            EXPECT_TRUE(reader.IsFailed());
            EXPECT_TRUE(sink.frames.empty()) << row.total;
            // Failed for good: later bytes are not even read.
            source.Push(Frame(17, {}));
            // A fresh frame is waiting in the source at this point, so a single attempt to read
            // would raise the counter.
            const int readsBefore = source.reads;
            EXPECT_EQ(E_FAIL, reader.ReadPackets(source, sink));
            EXPECT_EQ(readsBefore, source.reads);
        }
    }
}

TEST(FrameReader, WrongMagicFails)
{
    ContextWithPool ctx;
    FrameReader reader;
    reader.SetPool(ctx.allocator());
    ChunkSource source;
    CollectSink sink;
    // The two magic bytes are swapped, so a check of their values without their order would let
    // this header pass.
    source.Push(Frame(16, {}, -1, QByteArray("\x5a\x42", 2)));
    EXPECT_EQ(E_FAIL, reader.ReadPackets(source, sink));
    EXPECT_TRUE(reader.IsFailed());
    // Reset is what ends the failed state; another call of ReadPackets does not.
    reader.Reset();
    EXPECT_FALSE(reader.IsFailed());
}

TEST(FrameReader, NoPoolFails)
{
    FrameReader reader;
    ChunkSource source;
    CollectSink sink;
    source.Push(Frame(17, {}));
    EXPECT_EQ(E_FAIL, reader.ReadPackets(source, sink));
    // E_FAIL from ReadPackets does not by itself mean a broken stream. IsFailed stays false here
    // because no malformed header was seen.
    EXPECT_FALSE(reader.IsFailed());
}

// Delivered packets go back to the pool cleared: the reader does not keep them.
TEST(FrameReader, DeliveredPacketsReturnToThePool)
{
    ContextWithPool ctx;
    FrameReader reader;
    reader.SetPool(ctx.allocator());
    ChunkSource source;
    CollectSink sink;
    for (int i = 0; i < 100; ++i)
        source.Push(Frame(16, Pattern(200, i)));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_EQ(100u, sink.frames.size());
    // One hundred frames went through with 20 packets ever created, which is possible only if
    // packets are used again during the pass.
    EXPECT_EQ(20, ctx.pool->GetCreatedCount());
}

// A reader takes a pool packet only once a well-formed header is in, and gives it back with the
// delivered packet: a peer that says nothing, or only part of a header, holds no packet.
TEST(FrameReader, HoldsAPacketOnlyForAHeaderThatIsIn)
{
    ContextWithPool ctx;
    FrameReader reader;
    reader.SetPool(ctx.allocator());
    ChunkSource source;
    CollectSink sink;
    // Packets created so far minus those lying free in the pool: the ones that somebody holds.
    auto inUse = [&] { return ctx.pool->GetCreatedCount() - ctx.pool->GetFreeCount(); };
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_EQ(0, inUse());
    const QByteArray frame = Frame(16, Pattern(100, 4));
    // One byte short of a header, the closest a peer can come without costing a packet.
    source.Push(frame.left(21));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_EQ(0, inUse());
    // The first of these 40 bytes completes the header and 39 belong to the payload, so the reader
    // now holds one packet while 61 of the 122 bytes are still to come.
    source.Push(frame.mid(21, 40));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    EXPECT_EQ(1, inUse());
    source.Push(frame.mid(61));
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    ASSERT_EQ(1u, sink.frames.size());
    EXPECT_EQ(frame, sink.frames[0]);
    EXPECT_EQ(0, inUse());

    // A header that the pool cannot serve waits for the next pass, and nothing is lost.
    std::vector<RefPtr<IPacket>> held(PacketAllocator::kMaxPackets);
    // Takes as many packets as the pool may create, so the reader's own request has to fail.
    for (auto &p : held)
        ASSERT_EQ(S_OK, ctx.allocator()->Allocate(p.put()));
    source.Push(frame);
    EXPECT_TRUE(FAILED(reader.ReadPackets(source, sink)));
    EXPECT_FALSE(reader.IsFailed());
    // Dropping one reference gives a single packet back, which is enough for the reader. No bytes
    // are pushed again: the second frame must come from those supplied before the failure.
    held.pop_back();
    EXPECT_EQ(S_FALSE, reader.ReadPackets(source, sink));
    ASSERT_EQ(2u, sink.frames.size());
    EXPECT_EQ(frame, sink.frames[1]);
}

// ---------------------------------------------------------------------------------------------
// Rates and the writer's accounting

TEST(RateWindow, MeasuresOverAtLeastOneSecond)
{
    RateWindow w;
    // An arbitrary start value, so that a window that is not yet complete can be seen to leave the
    // rate alone.
    w.rate = 77;
    EXPECT_FALSE(w.Add(900, 1200, true)); // writes need more than 1000 bytes
    EXPECT_EQ(77, w.rate);
    // The rate is in bits per millisecond: 1500 * 8 / 1200 = 10. The second argument is the age of
    // the window and is not added up; two times 1200 ms would have given 5.
    EXPECT_TRUE(w.Add(600, 1200, true)); // 1500 bytes in 1200 ms
    EXPECT_EQ(10, w.rate);
    EXPECT_EQ(0, w.bytes);
    // One millisecond too early, but the 5000 bytes stay in the window. The next call adds none
    // and completes it: 5000 * 8 / 1000 = 40.
    EXPECT_FALSE(w.Add(5000, 999, false));
    EXPECT_TRUE(w.Add(0, 1000, false)); // reads: one second is enough
    EXPECT_EQ(40, w.rate);
}

TEST(StreamerWriter, ZeroLengthPacketIsDroppedAndClosedStreamRefuses)
{
    ContextWithPool ctx;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto *socket = new QSslSocket;
    socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(socket->waitForConnected(60000));
    // The connection may already be pending when this line is reached, and waiting for a new one
    // would then run into the time-out, so that is asked first.
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(60000));
    QTcpSocket *peer = server.nextPendingConnection();

    RefPtr<Streamer> stream(new Streamer(QStringLiteral("Streamer")));
    EXPECT_EQ(E_POINTER, stream->SetContext(nullptr));
    EXPECT_EQ(S_OK, stream->SetContext(&ctx.context));
    // Setting a context a second time is reported as S_FALSE, while a second socket below is
    // refused with an error.
    EXPECT_EQ(S_FALSE, stream->SetContext(&ctx.context));
    EXPECT_EQ(S_OK, stream->SetSocket(socket, false));
    EXPECT_EQ(E_POINTER, stream->SetSocket(socket, false));
    ASSERT_EQ(S_OK, stream->Open());
    EXPECT_EQ(S_FALSE, stream->EnableReading(false));

    // A packet whose header states length 0 is released without writing.
    RefPtr<IPacket> empty;
    ASSERT_EQ(S_OK, ctx.allocator()->Allocate(empty.put()));
    EXPECT_EQ(S_FALSE, stream->Send(empty.get()));
    // Starting from -1 shows that the getters really wrote the zeros expected below.
    int packets = -1, bytes = -1;
    stream->GetQueuedPackets(&packets);
    stream->GetQueuedBytes(&bytes);
    EXPECT_EQ(0, packets);
    EXPECT_EQ(0, bytes);

    RefPtr<IPacket> keepAlive = MakePacket(ctx.allocator(), 17, {}, 12);
    EXPECT_EQ(S_FALSE, stream->Send(keepAlive.get()));
    stream->GetQueuedBytes(&bytes);
    EXPECT_EQ(22, bytes); // in flight until the socket reports it written
    // The peer's socket is served by this same thread, so the predicate also lets it wait briefly
    // for data by itself.
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 22 || peer->waitForReadyRead(10); }));
    EXPECT_TRUE(WaitFor([&] {
        stream->GetQueuedBytes(&bytes);
        return bytes == 0;
    }));

    EXPECT_EQ(S_OK, stream->Close());
    stream->GetQueuedPackets(&packets);
    stream->GetQueuedBytes(&bytes);
    EXPECT_EQ(0, packets);
    EXPECT_EQ(0, bytes);
    // A refused packet must not be counted either, or the queue of a closed stream would never
    // drain; the byte count below is read again for that reason.
    EXPECT_EQ(E_FAIL, stream->Send(keepAlive.get()));
    stream->GetQueuedBytes(&bytes);
    EXPECT_EQ(0, bytes);
    // The null check comes before the check for a closed stream: the result is E_POINTER although
    // the stream is closed by now.
    EXPECT_EQ(E_POINTER, stream->Send(nullptr));
}

TEST(StreamerWriter, OpenWithoutPoolFails)
{
    // This context gets no packet pool. It is declared before the stream, so it is still there
    // when the stream is released.
    NetworkContext context(QStringLiteral("NetworkContext"));
    RefPtr<Streamer> stream(new Streamer(QStringLiteral("Streamer")));
    stream->SetContext(&context);
    stream->SetSocket(new QSslSocket, true);
    EXPECT_EQ(E_FAIL, stream->Open());
    RefPtr<INetworkStream> view;
    // The interfaces can be queried whether or not Open succeeded, so a caller can reach them on a
    // stream that is not running.
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_INetworkStream, view.putVoid()));
    RefPtr<INetworkStreamStatistics> stats;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_INetworkStreamStatistics, stats.putVoid()));
    RefPtr<IEventSourceContainer> container;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_IEventSourceContainer, container.putVoid()));
    // Without a socket TLS cannot start.
    EXPECT_EQ(E_FAIL, stream->StartEncryption(0));
}
