// The network side under ThreadSanitizer: two network threads (managers, listeners, calls and
// streamers on the GUI thread, as the library runs them) in a direct call over loopback, while
// worker threads send packets on both channels of each side's call and read its queues - the
// back-pressure the capture side waits for. Each round ends the call from inside a notification
// (the receiving side disconnects from OnPacket while the workers still send), and the next round
// calls again through the listener's handshake; the network threads are stopped and started again
// in the middle.

#include "core/callinterfaces.h"
#include "core/iids.h"
#include "core/listener.h"
#include "core/netcontext.h"
#include "core/networkthread.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "core/refptr.h"
#include "tsan_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace ZB;
using telarix::tsan::Clock;

namespace {

// The hub's side of the notifications; every notification arrives on the GUI thread.
class Hub : public RefCountObject, public INetworkNotification
{
public:
    explicit Hub(NetworkThread *thread) : RefCountObject(QStringLiteral("TsanHub")), m_thread(thread)
    {
        RefCountObject::AdviseSink(static_cast<INetworkMgr *>(thread->GetNetworkMgr()),
                                   static_cast<INetworkNotification *>(this), IID_INetworkNotification, &m_cookie);
    }
    void Unadvise()
    {
        if (m_thread->GetNetworkMgr())
            RefCountObject::UnadviseSink(static_cast<INetworkMgr *>(m_thread->GetNetworkMgr()),
                                         IID_INetworkNotification, &m_cookie);
    }
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkNotification)
            return AnswerInterface(static_cast<INetworkNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    HRESULT OnIncomingCall(const zbuid &, const QString &) override
    {
        ++incoming;
        return S_OK;
    }
    HRESULT OnCallState(int state, int) override
    {
        if (state == CallEstablished || state == CallEstablishedEncrypted)
            established = true;
        else if (state == CallDisconnected || state > 99)
            established = false;
        return S_OK;
    }
    HRESULT OnPacket(int, IPacket *) override
    {
        ++packets;
        // The call ends from inside its own notification, as a hub does on a leave message.
        if (hangUpAfter > 0 && packets >= hangUpAfter) {
            hangUpAfter = 0;
            m_thread->Disconnect();
        }
        return S_OK;
    }
    HRESULT OnMediaRequested(const zbuid &, zbuint32, bool) override { return S_OK; }
    HRESULT OnMediaGranted(const zbuid &, zbuint32, bool) override { return S_OK; }
    HRESULT OnRateControl(zbuint32) override { return S_OK; }
    HRESULT OnParticipantEnter(const zbuid &, const zbuid &, ETerminalType, const QString &) override { return S_OK; }
    HRESULT OnParticipantLeave(const zbuid &) override { return S_OK; }

    int incoming = 0;
    bool established = false;
    int packets = 0;
    int hangUpAfter = 0;

private:
    NetworkThread *m_thread;
    zbuint32 m_cookie = 0;
};

struct Side
{
    explicit Side(const QString &user) { Start(user); }
    ~Side() { Stop(); }
    void Start(const QString &user)
    {
        EXPECT_EQ(thread.Start(), S_OK);
        EndpointDescriptor *local = thread.GetNetworkContext()->GetLocalEndpoint();
        local->SetClientId(QUuid::createUuid());
        local->SetSessionId(Session());
        local->SetUserName(user);
        hub.reset(new Hub(&thread));
    }
    void Stop()
    {
        if (hub) {
            hub->Unadvise();
            hub.reset();
        }
        thread.Stop();
    }
    static zbuid Session()
    {
        static const zbuid id = QUuid::createUuid();
        return id;
    }
    // The current call, or null.
    RefPtr<INetworkCall> Call()
    {
        RefPtr<INetworkCall> call;
        thread.GetCall(call.put());
        return call;
    }

    NetworkThread thread;
    RefPtr<Hub> hub;
};

// A session packet of class 16 with `bytes` payload bytes from the context's pool.
RefPtr<IPacket> MakePacket(NetworkContext *context, int bytes, int seed)
{
    RefPtr<IPacketAllocator> pool;
    if (!context || FAILED(context->GetPacketAllocator(pool.put())) || !pool)
        return {};
    RefPtr<IPacket> packet;
    if (FAILED(pool->Allocate(packet.put())) || !packet)
        return {};
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetPayloadBuffer(&buffer, &capacity);
    bytes = std::min(bytes, capacity - 22);
    const int total = 22 + bytes;
    buffer[0] = 0x42;
    buffer[1] = 0x5A;
    buffer[2] = 16;
    buffer[3] = 4 | 8;
    buffer[4] = uchar(total >> 8);
    buffer[5] = uchar(total);
    std::memset(buffer + 6, 0, 16);
    for (int i = 0; i < bytes; ++i)
        buffer[22 + i] = uchar(seed + i);
    uint length = 0;
    packet->GetBuffer(&buffer, &length);
    return packet;
}

// Worker threads that send on the call of their side until told to stop. The call is taken on
// the GUI thread and handed over with a reference, as the capture side gets its call.
class Senders
{
public:
    void Run(RefPtr<INetworkCall> call, NetworkContext *context)
    {
        for (int t = 0; t < 2; ++t) {
            m_threads.emplace_back([this, call, context, t] {
                RefPtr<INetworkCallDelivery> delivery;
                RefPtr<INetworkCallStatistics> statistics;
                QueryInterfaceTo(call.get(), IID_INetworkCallDelivery, delivery);
                QueryInterfaceTo(call.get(), IID_INetworkCallStatistics, statistics);
                for (int n = 0; !m_stop.load(); ++n) {
                    int packets = 0, bytes = 0;
                    if (statistics && SUCCEEDED(statistics->GetDataQueue(&packets, &bytes)) && packets > 64) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // back-pressure
                        continue;
                    }
                    RefPtr<IPacket> packet = MakePacket(context, 200 + (n * 37) % 3000, n + t);
                    if (packet && delivery)
                        delivery->SendPacket(n % 5 == 0 ? ChannelControl : ChannelData, packet.get());
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
    }
    void Stop()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
        m_stop = false;
    }
    ~Senders() { Stop(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// One call: Bob calls Alice, Alice accepts, both send for `seconds`, then Alice hangs up from a
// notification. False when the call did not come up.
bool OneCall(Side &alice, Side &bob, double seconds)
{
    const zbuint16 port = alice.thread.GetNetworkMgr()->GetListener()->GetListeningPort();
    const int incoming = alice.hub->incoming;
    if (FAILED(bob.thread.Connect(QStringLiteral("127.0.0.1"), port, false, QString())))
        return false;
    if (!telarix::tsan::SpinEvents([&] { return alice.hub->incoming > incoming; }, 60))
        return false;
    alice.thread.AcceptCall(true);
    if (!telarix::tsan::SpinEvents([&] { return alice.hub->established && bob.hub->established; }, 60))
        return false;
    Senders fromAlice, fromBob;
    fromAlice.Run(alice.Call(), alice.thread.GetNetworkContext());
    fromBob.Run(bob.Call(), bob.thread.GetNetworkContext());
    telarix::tsan::RunEvents(seconds);
    alice.hub->hangUpAfter = alice.hub->packets + 1;
    const bool ended =
        telarix::tsan::SpinEvents([&] { return !alice.hub->established && !bob.hub->established; }, 60);
    telarix::tsan::RunEvents(0.1); // the workers keep sending on the ended call
    fromAlice.Stop();
    fromBob.Stop();
    EXPECT_TRUE(ended) << "the call did not end";
    EXPECT_GT(alice.hub->packets + bob.hub->packets, 0);
    return ended;
}

TEST(TsanNetwork, DirectCallsSendersHangUpFromANotificationAndRestart)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Side alice(QStringLiteral("Alice"));
    Side bob(QStringLiteral("Bob"));
    ASSERT_EQ(alice.thread.StartListening(0), S_OK);
    for (Clock clock(2.0); !clock.Over();)
        ASSERT_TRUE(OneCall(alice, bob, 0.5));
    // Restart both network threads, then call again.
    alice.Stop();
    bob.Stop();
    alice.Start(QStringLiteral("Alice"));
    bob.Start(QStringLiteral("Bob"));
    ASSERT_EQ(alice.thread.StartListening(0), S_OK);
    ASSERT_TRUE(OneCall(alice, bob, 1.0));
}

} // namespace
