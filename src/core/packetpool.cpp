#include "core/packetpool.h"

#include <new>

namespace ZB {

PacketAllocator::PacketAllocator(const QString &name)
    : RefCountObject(name)
{
    CAutoLock lock(&m_poolLock);
    Grow(m_initialBatch);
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
    CAutoLock lock(&m_poolLock);
    qCDebug(lcZbPacket) << QStringLiteral("Have %1 objects; adding %2 more").arg(m_created).arg(count);
    if (m_created >= m_maximum) {
        qCDebug(lcZbPacket) << "*** out of packets";
        return E_OUTOFMEMORY;
    }
    if (count <= 0)
        return E_OUTOFMEMORY;
    for (int added = 0; added < count && m_created < m_maximum; ++added) {
        m_freeList.push_back(new Packet(this, QStringLiteral("Packet")));
        ++m_created;
    }
    return S_OK;
}

HRESULT PacketAllocator::Allocate(IPacket **out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(&m_poolLock);
    *out = nullptr;
    if (m_freeList.empty()) {
        const HRESULT hr = Grow(m_growthBatch);
        if (FAILED(hr))
            return hr;
    }
    Packet *packet = m_freeList.front();
    m_freeList.pop_front();
    *out = packet;
    packet->AddRef();
    return S_OK;
}

HRESULT PacketAllocator::Purge()
{
    CAutoLock lock(&m_poolLock);
    while (!m_freeList.empty()) {
        // Batches of 20 keep each step short; the lock is recursive and held throughout.
        for (int i = 0; i < kGrowthBatch && !m_freeList.empty(); ++i) {
            Packet *packet = m_freeList.front();
            m_freeList.pop_front();
            delete packet;
            --m_created;
        }
    }
    return S_OK;
}

HRESULT PacketAllocator::GetAvailability(zbint8 *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(&m_poolLock);
    const zbint32 freeCount = zbint32(m_freeList.size());
    *out = zbint8(((freeCount - m_created) * 100 + 50000) / 500);
    return S_OK;
}

uchar *PacketAllocator::AllocBuffer(uint size)
{
    CAutoLock lock(&m_poolLock);
    return new (std::nothrow) uchar[size]();
}

void PacketAllocator::FreeBuffer(uchar *buffer)
{
    CAutoLock lock(&m_poolLock);
    delete[] buffer;
}

void PacketAllocator::ReturnPacket(Packet *packet)
{
    CAutoLock lock(&m_poolLock);
    m_freeList.push_back(packet);
}

int PacketAllocator::GetFreeCount()
{
    CAutoLock lock(&m_poolLock);
    return int(m_freeList.size());
}

int PacketAllocator::GetCreatedCount()
{
    CAutoLock lock(&m_poolLock);
    return m_created;
}

} // namespace ZB
