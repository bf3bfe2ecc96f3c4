// Throughput of framed packets (4096 payload bytes each) from a client connection to a server
// connection over loopback, against the same bytes through a bare QTcpSocket pair, measured in the
// same run. Counters: framed and bare MB/s and their ratio (framed / bare).

#include "benchsupport.h"
#include "core/connection.h"
#include "core/connectioninitiator.h"
#include "core/netcontext.h"
#include "core/networkaddress.h"
#include "core/packet.h"
#include "core/packetpool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace ZB;

namespace {

constexpr int kPayload = 4096;
constexpr int kPacketSize = kPacketHeaderSize + kPayload;
constexpr int kPacketsPerRound = 2000; // about 8 MB per round

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    return benchsupport::WaitFor(done, timeoutMs);
}

// Counts received packets; keeps none.
class CountingSink : public RefCountObject, public IConnectionEvents, public IConnectorEvents
{
public:
    CountingSink() : RefCountObject(QStringLiteral("CountingSink")) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IConnectionEvents)
            return AnswerInterface(static_cast<IConnectionEvents *>(this), out);
        if (iid == IID_IConnectorEvents)
            return AnswerInterface(static_cast<IConnectorEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    HRESULT OnConnectionState(int state, int) override
    {
        lastState = state;
        return S_OK;
    }
    HRESULT OnPacket(IPacket *) override
    {
        ++packets;
        return S_OK;
    }
    HRESULT OnConnectorState(int state, int) override
    {
        if (state == ConnectorConnected && onConnected)
            onConnected();
        return S_OK;
    }
    int lastState = -1;
    long packets = 0;
    std::function<void()> onConnected;
};

// A client connection and an established server connection on loopback.
struct ConnectionPair
{
    ConnectionPair() : clientContext(QStringLiteral("Client")), serverContext(QStringLiteral("Server"))
    {
        pool.reset(new PacketAllocator(QStringLiteral("PacketAllocator")));
        clientContext.SetPacketAllocator(static_cast<IPacketAllocator *>(pool.get()));
        serverContext.SetPacketAllocator(static_cast<IPacketAllocator *>(pool.get()));

        acceptor.reset(new Acceptor(QStringLiteral("Acceptor")));
        acceptor->SetNetworkContext(&serverContext);
        acceptorSink.reset(new CountingSink);
        acceptorSink->onConnected = [this] {
            server.reset(new ServerConnection(QStringLiteral("ServerConnection")));
            server->SetNetworkContext(&serverContext);
            server->SetConnector(static_cast<IConnector *>(acceptor.get()));
            RefCountObject::AdviseSink(static_cast<IConnection *>(server.get()),
                                       static_cast<IConnectionEvents *>(serverSink.get()), IID_IConnectionEvents,
                                       &serverCookie);
            server->Open(true);
        };
        serverSink.reset(new CountingSink);
        clientSink.reset(new CountingSink);
        RefCountObject::AdviseSink(static_cast<IConnector *>(acceptor.get()),
                                   static_cast<IConnectorEvents *>(acceptorSink.get()), IID_IConnectorEvents,
                                   &acceptorCookie);
        acceptor->Open();

        address.reset(new NetworkAddress(QStringLiteral("NetworkAddress")));
        address->SetHostName(QStringLiteral("127.0.0.1"));
        client.reset(new ClientConnection(QStringLiteral("ClientConnection")));
        client->SetNetworkContext(&clientContext);
        client->SetAddress(static_cast<INetworkAddress *>(address.get()));
        client->SetPort(acceptor->GetListeningPort());
        client->SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        RefCountObject::AdviseSink(static_cast<IConnection *>(client.get()),
                                   static_cast<IConnectionEvents *>(clientSink.get()), IID_IConnectionEvents,
                                   &clientCookie);
        client->Open(false);
        ok = WaitFor([this] { return clientSink->lastState == ConnectionConnected && server; });
        // Established by a connect request, so every later packet reaches the sink.
        RefPtr<IPacket> request;
        pool->Allocate(request.put());
        ConnectRequestFields f;
        f.userName = "bench";
        WritePacket(request.get(), f);
        client->SendPacket(request.get());
        ok = ok && WaitFor([this] { return serverSink->lastState == ConnectionEstablished; });
    }
    ~ConnectionPair()
    {
        RefCountObject::UnadviseSink(static_cast<IConnection *>(client.get()), IID_IConnectionEvents, &clientCookie);
        client->Close();
        if (server) {
            RefCountObject::UnadviseSink(static_cast<IConnection *>(server.get()), IID_IConnectionEvents, &serverCookie);
            server->Close();
        }
        RefCountObject::UnadviseSink(static_cast<IConnector *>(acceptor.get()), IID_IConnectorEvents, &acceptorCookie);
        acceptor->Close();
        WaitFor([] { return false; }, 20);
        clientContext.SetPacketAllocator(nullptr);
        serverContext.SetPacketAllocator(nullptr);
    }

    NetworkContext clientContext;
    NetworkContext serverContext;
    RefPtr<PacketAllocator> pool;
    RefPtr<Acceptor> acceptor;
    RefPtr<ServerConnection> server;
    RefPtr<ClientConnection> client;
    RefPtr<NetworkAddress> address;
    RefPtr<CountingSink> acceptorSink, serverSink, clientSink;
    zbuint32 acceptorCookie = 0, serverCookie = 0, clientCookie = 0;
    bool ok = false;
};

// Seconds for one round of framed packets: each packet is built in a pooled packet and sent, as
// the capture side does, then the round ends when the server has delivered all of them.
double FramedRound(ConnectionPair &pair)
{
    const long target = pair.serverSink->packets + kPacketsPerRound;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPacketsPerRound; ++i) {
        RefPtr<IPacket> packet;
        pair.pool->Allocate(packet.put());
        uchar *buffer = nullptr;
        int capacity = 0;
        packet->GetFrameBuffer(&buffer, &capacity);
        PacketHeader header;
        header.packetClass = 16;
        header.totalLength = kPacketSize;
        header.Write(buffer);
        std::memset(buffer + kPacketHeaderSize, i & 0xFF, kPayload);
        pair.client->SendPacket(packet.get());
        // Let the event loop drain the socket now and then, as it would between frames.
        if ((i & 63) == 63)
            QCoreApplication::processEvents();
    }
    if (!WaitFor([&] { return pair.serverSink->packets >= target; }))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// The same bytes through a bare socket pair: written in packet-sized pieces, read until all arrived.
double BareRound(QTcpSocket &sender, QTcpSocket &receiver)
{
    const qint64 total = qint64(kPacketsPerRound) * kPacketSize;
    QByteArray chunk(kPacketSize, 'x');
    QByteArray sink(16384, Qt::Uninitialized);
    qint64 received = 0;
    QObject context;
    QObject::connect(&receiver, &QIODevice::readyRead, &context, [&] {
        qint64 n;
        while ((n = receiver.read(sink.data(), sink.size())) > 0)
            received += n;
    });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPacketsPerRound; ++i) {
        std::memset(chunk.data(), i & 0xFF, size_t(chunk.size()));
        sender.write(chunk.constData(), chunk.size());
        if ((i & 63) == 63)
            QCoreApplication::processEvents();
    }
    if (!WaitFor([&] { return received >= total; }))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void BM_FramedConnectionVsBareSocket(benchmark::State &state)
{
    ConnectionPair pair;
    if (!pair.ok) {
        state.SkipWithError("connection pair not established");
        return;
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
    sender.waitForConnected(5000);
    server.waitForNewConnection(5000);
    QTcpSocket *receiver = server.nextPendingConnection();
    if (!receiver) {
        state.SkipWithError("bare socket pair not connected");
        return;
    }
    // The baseline gets the session sockets' settings, so the ratio shows what framing costs:
    // the connector's kernel buffers and options on the sending side, a 14600-byte read buffer on
    // the receiving side. TELARIX_BENCH_DEFAULT_SOCKETS=1 keeps the system's defaults instead.
    if (qEnvironmentVariableIntValue("TELARIX_BENCH_DEFAULT_SOCKETS") == 0) {
        const int fd = int(sender.socketDescriptor());
        const int sendBuffer = Connector::kSendBufferSize;
        const int receiveBuffer = Connector::kReceiveBufferSize;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        receiver->setReadBufferSize(14600);
    }

    double framed = 0, bare = 0;
    for (auto _ : state) {
        const double f = FramedRound(pair);
        const double b = BareRound(sender, *receiver);
        if (f <= 0 || b <= 0) {
            state.SkipWithError("a round timed out");
            return;
        }
        framed += f;
        bare += b;
        state.SetIterationTime(f);
    }
    const double bytes = double(state.iterations()) * kPacketsPerRound * kPacketSize;
    state.counters["framed_MBps"] = bytes / framed / 1e6;
    state.counters["bare_MBps"] = bytes / bare / 1e6;
    state.counters["ratio"] = bare / framed;
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_FramedConnectionVsBareSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // The sockets need an event loop; the benchmark drives it by hand.
    QCoreApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
