/*
 * Lets transport tests drive Qt's event loop by hand, collect what the transport reports and build
 * packets to feed into it. WaitFor and Spin run the loop in the calling thread, while the
 * callbacks of a Recorder append to plain vectors, so a test can wait on a predicate that reads
 * them. The optional hooks of a Recorder run inside the reporting call, after the event has been
 * stored. MakePacket and Pattern supply frames and predictable payloads, and ContextWithPool ties
 * a NetworkContext to an allocator that such packets can come from.
 */
#pragma once

// Shared pieces of the transport tests: a sink that records every event it receives, bounded
// waits on the event loop, and packet helpers.

#include "core/connection.h"
#include "core/connectioninitiator.h"
#include "core/netcontext.h"
#include "core/networkaddress.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "core/streamer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <functional>
#include <vector>

namespace ZB::testnet {

// Runs the event loop until pred() holds or timeoutMs passed; returns pred(). The default limit
// is generous: a sanitizer build on a machine busy with other work is slow, and a wait ends as
// soon as its condition holds.
inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // The limit is looked at only after pred() failed, and pred() is asked once more at
        // expiry, so a condition met at the last moment still counts. A pass can call pred()
        // several times, so it must tolerate repeated calls.
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns early when nothing is pending. The short sleep keeps an idle wait
        // from using a full core, and asking pred() first avoids delaying a success.
        if (!pred())
            QThread::msleep(1);
    }
    return true;
}

// Spins the event loop for ms milliseconds (for "nothing more happens" checks).
inline void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The loop is entered again until the time is used up, because one processEvents call ends as
    // soon as the queue is empty. A slow handler can make the spin last longer than ms.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Records what the transport objects report. Packets are copied (class and bytes).
class Recorder : public RefCountObject,
                 public IConnectionEvents,
                 public IServerConnectionNotification,
                 public IConnectorEvents,
                 public INetworkAddressNotification,
                 public INetworkStreamNotification
{
public:
    Recorder() : RefCountObject(QStringLiteral("Recorder")) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        // The result is cleared before any comparison, so no branch leaves the caller's old
        // pointer in place. Each interface is a separate base with its own address inside the
        // object, so the cast must name the requested one before the pointer is passed on as void.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IConnectionEvents)
            return AnswerInterface(static_cast<IConnectionEvents *>(this), out);
        if (iid == IID_IServerConnectionNotification)
            return AnswerInterface(static_cast<IServerConnectionNotification *>(this), out);
        if (iid == IID_IConnectorEvents)
            return AnswerInterface(static_cast<IConnectorEvents *>(this), out);
        if (iid == IID_INetworkAddressNotification)
            return AnswerInterface(static_cast<INetworkAddressNotification *>(this), out);
        if (iid == IID_INetworkStreamNotification)
            return AnswerInterface(static_cast<INetworkStreamNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }

    // IConnectionEvents
    HRESULT OnConnectionState(int state, int error) override
    {
        // Stored before the hook runs, so a hook that reads the vectors sees the new entry. Both
        // vectors grow together: errors[i] belongs to states[i].
        states.push_back(state);
        errors.push_back(error);
        if (onState)
            onState(state);
        return S_OK;
    }
    HRESULT OnPacket(IPacket *packet) override
    {
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        // The bytes are copied before the hook gets the live packet, so nothing the hook does to
        // the buffer changes the record.
        packets.push_back(QByteArray(reinterpret_cast<const char *>(buffer), int(length)));
        if (onPacket)
            onPacket(packet);
        return S_OK;
    }
    // IServerConnectionNotification
    HRESULT OnConnectRequest(const QUuid &call, const QUuid &client, const QUuid &session, int terminalType,
                             const QString &name) override
    {
        // The first arg call fills %1 to %3 at once, and the next two fill the lowest marker left,
        // %4 and then %5. The name goes in last so that a percent sequence inside it is not taken
        // for a marker.
        requests.push_back(QStringLiteral("connect %1 %2 %3 %4 %5")
                               .arg(call.toString(), client.toString(), session.toString())
                               .arg(terminalType)
                               .arg(name));
        // The request is already logged here, so refused requests appear in the list as well.
        return refuseRequests ? E_FAIL : S_OK;
    }
    HRESULT OnOpenChannel(const QUuid &call, int channel) override
    {
        requests.push_back(QStringLiteral("channel %1 %2").arg(call.toString()).arg(channel));
        return refuseRequests ? E_FAIL : S_OK;
    }
    HRESULT OnHandshakeAdvanced() override { return S_OK; }
    // IConnectorEvents
    HRESULT OnConnectorState(int state, int error) override
    {
        connectorStates.push_back(state);
        connectorErrors.push_back(error);
        if (onConnectorState)
            onConnectorState(state);
        return S_OK;
    }
    // INetworkAddressNotification
    HRESULT OnAddressState(int state, int error) override
    {
        addressEvents.push_back(QStringLiteral("state %1 %2").arg(state).arg(error));
        return S_OK;
    }
    HRESULT OnAddressResolved(const QHostInfo &info) override
    {
        QStringList addresses;
        for (const QHostAddress &a : info.addresses())
            addresses << a.toString();
        addressEvents.push_back(QStringLiteral("resolved %1 %2").arg(info.hostName(), addresses.join(',')));
        return S_OK;
    }
    HRESULT OnAddressError(int error) override
    {
        addressEvents.push_back(QStringLiteral("error %1").arg(error));
        return S_OK;
    }
    // INetworkStreamNotification
    HRESULT OnStreamState(int state) override
    {
        streamStates.push_back(state);
        return S_OK;
    }

    // Searches the whole history, so it stays true after the state has been left again.
    bool HasState(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }

    std::vector<int> states;
    std::vector<int> errors;
    std::vector<QByteArray> packets;
    std::vector<QString> requests;
    std::vector<int> connectorStates;
    std::vector<int> connectorErrors;
    std::vector<QString> addressEvents;
    std::vector<int> streamStates;
    bool refuseRequests = false;
    std::function<void(int)> onState;
    std::function<void(int)> onConnectorState;
    std::function<void(IPacket *)> onPacket;
};

// A packet from pool: class, flags, payload; the header's id is id.
inline RefPtr<IPacket> MakePacket(IPacketAllocator *pool, int packetClass, const QByteArray &payload,
                                  zbuint8 flags = 0, const QUuid &id = QUuid())
{
    RefPtr<IPacket> packet;
    // A failed allocation gives an empty RefPtr, which the caller has to check before using the
    // packet.
    if (FAILED(pool->Allocate(packet.put())))
        return {};
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetFrameBuffer(&buffer, &capacity);
    PacketHeader header;
    header.packetClass = zbuint8(packetClass);
    header.flags = flags;
    // The length counts header and payload together, so 10 payload bytes give kPacketHeaderSize +
    // 10. The caller must keep that sum within zbuint16 and within the capacity of the frame.
    header.totalLength = zbuint16(kPacketHeaderSize + payload.size());
    header.id = id;
    header.Write(buffer);
    memcpy(buffer + kPacketHeaderSize, payload.constData(), size_t(payload.size()));
    uint length = 0;
    packet->GetBuffer(&buffer, &length);
    return packet;
}

// The bytes the Python peer's pattern() makes: (seed + i * 7) & 0xFF.
inline QByteArray Pattern(int n, int seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // Every byte is written here, which is why the array may start uninitialized. Seed 1 gives 1,
    // 8, 15 and so on; values wrap at 256, so with seed 0 byte 37 is 259 & 0xFF = 3. The sequence
    // repeats every 256 bytes.
    for (int i = 0; i < n; ++i)
        bytes[i] = char((seed + i * 7) & 0xFF);
    return bytes;
}

// A network context with a pool of its own.
struct ContextWithPool
{
    ContextWithPool() : context(QStringLiteral("NetworkContext"))
    {
        pool.reset(new PacketAllocator(QStringLiteral("PacketAllocator")));
        context.SetPacketAllocator(static_cast<IPacketAllocator *>(pool.get()));
    }
    // The pool is declared after the context and is therefore destroyed first. Taking the
    // allocator out here, while both still exist, keeps the context from holding on to it during
    // that teardown.
    ~ContextWithPool() { context.SetPacketAllocator(nullptr); }
    IPacketAllocator *allocator() { return static_cast<IPacketAllocator *>(pool.get()); }

    NetworkContext context;
    RefPtr<PacketAllocator> pool;
};

} // namespace ZB::testnet
