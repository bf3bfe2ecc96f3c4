/*
 * Lends out reference-counted packets from m_pool and takes them back for reuse. Allocate draws a
 * packet and gives the pool a way to call Grow for another batch; ReturnPacket puts it back later.
 * Growth, the availability figure and the raw buffers share the pool's lock.
 */
#include "core/packetpool.h"

#include <new>

namespace ZB {

PacketAllocator::PacketAllocator(const QString &name)
    : RefCountObject(name)
{
    Grow(kInitialBatch);
}

PacketAllocator::~PacketAllocator()
{
    Purge();
}

HRESULT PacketAllocator::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IPacketAllocator)
        return AnswerInterface(static_cast<IPacketAllocator *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

QString *PacketAllocator::Dump(QString &text)
{
    return RefCountObject::Dump(text);
}

HRESULT PacketAllocator::Grow(int count)
{
    CAutoLock lock(m_pool.Lock());
    qCDebug(lcZbPacket)
        << QStringLiteral("Have %1 objects; adding %2 more").arg(m_pool.CreatedCount()).arg(count);
    if (m_pool.IsFull()) {
        qCDebug(lcZbPacket) << "*** out of packets";
        return E_OUTOFMEMORY;
    }
    // Each new packet gets a pointer to this allocator.
    return m_pool.Grow(count, [this] { return new Packet(this, QStringLiteral("Packet")); });
}

HRESULT PacketAllocator::Allocate(IPacket **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr = S_OK;
    Packet *packet = m_pool.Take(kGrowthBatch, [this](int count) { return Grow(count); }, &hr);
    if (!packet)
        return hr;
    *out = packet;
    // The caller owns this reference and must release it; on failure *out stays null.
    packet->AddRef();
    return S_OK;
}

HRESULT PacketAllocator::Purge()
{
    m_pool.Purge();
    return S_OK;
}

HRESULT PacketAllocator::GetAvailability(zbint8 *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(m_pool.Lock());
    // Percentage of the maximum not in use, so packets not yet created count as available. With
    // 100 created and 40 free, (-60 * 100 + 50000) / 500 gives 88.
    const zbint32 freeCount = m_pool.FreeCount();
    *out = zbint8(((freeCount - m_pool.CreatedCount()) * 100 + 50000) / 500);
    return S_OK;
}

uchar *PacketAllocator::AllocBuffer(uint size)
{
    CAutoLock lock(m_pool.Lock());
    // The parentheses zero the bytes; nothrow turns exhaustion into null.
    return new (std::nothrow) uchar[size]();
}

void PacketAllocator::FreeBuffer(uchar *buffer)
{
    CAutoLock lock(m_pool.Lock());
    delete[] buffer;
}

void PacketAllocator::ReturnPacket(Packet *packet)
{
    m_pool.Return(packet);
}

int PacketAllocator::GetFreeCount()
{
    return m_pool.FreeCount();
}

int PacketAllocator::GetCreatedCount()
{
    return m_pool.CreatedCount();
}

} // namespace ZB
