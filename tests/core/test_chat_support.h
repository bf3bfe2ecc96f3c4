#pragma once

// A stand-in for a call as the chat and whiteboard channels see it: it records every packet sent
// through its delivery interface (channel, bytes, flush mark), stamping its call id into the
// header as a call does, and can hand the packets to a receiving side as received packets. Also
// what both channels' fixtures share: a recording sink and attaching a manager to a call.

#include "core/callboundmgr.h"
#include "core/callinterfaces.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace ZB::channeltest {

struct SentPacket
{
    int channel = -1;
    QByteArray bytes;
    bool flush = false;

    int Class() const { return uchar(bytes.at(2)); }
    int Flags() const { return uchar(bytes.at(3)); }
    int Total() const { return (uchar(bytes.at(4)) << 8) | uchar(bytes.at(5)); }
};

class FakeDeliveryCall : public RefCountObject, public INetworkCall, public INetworkCallDelivery
{
public:
    explicit FakeDeliveryCall(const zbuid &callId)
        : RefCountObject(QStringLiteral("FakeDeliveryCall")),
          m_callId(callId)
    {
    }

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCall)
            return AnswerInterface(static_cast<INetworkCall *>(this), out);
        if (iid == IID_INetworkCallDelivery && !refuseDelivery)
            return AnswerInterface(static_cast<INetworkCallDelivery *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }

    HRESULT GetRemoteName(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT GetAddress(INetworkAddress **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT GetState(int *state, int *error) override
    {
        *state = CallEstablished;
        *error = -2;
        return S_OK;
    }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetCallId(zbuid *out) override
    {
        *out = m_callId;
        return S_OK;
    }
    HRESULT IsRemoteType2(bool *out) override
    {
        *out = false;
        return S_OK;
    }

    HRESULT SendPacket(int channel, IPacket *packet) override
    {
        if (channel != ChannelControl && channel != ChannelData)
            return E_UNEXPECTED;
        uchar *buffer = nullptr;
        uint length = 0;
        HRESULT hr = packet->GetBuffer(&buffer, &length);
        if (FAILED(hr))
            return hr;
        Wire::PutUid(buffer + 6, m_callId);
        SentPacket p;
        p.channel = channel;
        p.bytes = QByteArray(reinterpret_cast<const char *>(buffer), int(length));
        packet->GetFlush(&p.flush);
        sent.push_back(p);
        return sendResult;
    }

    std::vector<SentPacket> sent;
    HRESULT sendResult = S_OK;
    bool refuseDelivery = false;

private:
    zbuid m_callId;
};

// A received packet holding bytes, from pool.
inline RefPtr<IPacket> ReceivedPacket(IPacketAllocator *pool, const QByteArray &bytes)
{
    RefPtr<IPacket> packet;
    if (FAILED(pool->Allocate(packet.put())))
        return {};
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetFrameBuffer(&buffer, &capacity);
    const int n = qMin(int(bytes.size()), capacity);
    memcpy(buffer, bytes.constData(), size_t(n));
    uint length = 0;
    packet->GetBuffer(&buffer, &length);
    return packet;
}

// A network context with a pool of its own.
struct PoolContext
{
    PoolContext() : context(QStringLiteral("NetworkContext"))
    {
        pool.reset(new PacketAllocator(QStringLiteral("PacketAllocator")));
        context.SetPacketAllocator(Pool());
    }
    ~PoolContext() { context.SetPacketAllocator(nullptr); }
    IPacketAllocator *Pool() { return static_cast<IPacketAllocator *>(pool.get()); }

    NetworkContext context;
    RefPtr<PacketAllocator> pool;
};

// A sink of the event interface Events (answered for iid) that keeps what it was told in
// `events`; the test's subclass implements the event method.
template <typename Events, typename Event>
class RecordingSink : public RefCountObject, public Events
{
public:
    RecordingSink(const QString &name, const GUID &iid) : RefCountObject(name), m_iid(iid) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == m_iid)
            return AnswerInterface(static_cast<Events *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    std::vector<Event> events;

private:
    const GUID m_iid;
};

// Gives a chat or whiteboard manager the context and attaches it to call.
inline void AttachToCall(CallBoundMgr *mgr, PoolContext &ctx, FakeDeliveryCall *call)
{
    EXPECT_EQ(mgr->SetNetworkContext(&ctx.context), S_OK);
    EXPECT_EQ(mgr->Attach(static_cast<INetworkCall *>(call)), S_OK);
}

} // namespace ZB::channeltest
