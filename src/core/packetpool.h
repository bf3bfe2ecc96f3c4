#pragma once

// The packet pool: every packet the library sends or receives comes from here, so no buffer is
// allocated per packet. Packets are created 20 at a time up to 500 and reused first in, first out.
//
// Threads: safe from any thread. The free list, the count of packets created and the buffer
// allocations change only under the pool lock (m_pool's); packet counts are atomic.

#include "core/baseobject.h"
#include "core/objectpool.h"
#include "core/packet.h"

namespace ZB {

class PacketAllocator : public RefCountObject, public IPacketAllocator
{
public:
    static constexpr int kInitialBatch = 20;
    static constexpr int kGrowthBatch = 20;
    static constexpr int kMaxPackets = 500;

    // Creates the first 20 packets. The pool starts at count 0; its owner adds the first reference.
    explicit PacketAllocator(const QString &name);
    // Purges the free list. Cannot run while a packet is in use: each holds a pool reference.
    ~PacketAllocator() override;

    // Answers IPacketAllocator, then what RefCountObject answers.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }
    QString *Dump(QString &text) override;

    HRESULT Purge() override;
    HRESULT Allocate(IPacket **out) override;
    HRESULT GetAvailability(zbint8 *out) override;

    // Adds up to count packets to the back of the free list, stopping at 500.
    // E_OUTOFMEMORY when 500 exist already or count is not positive.
    HRESULT Grow(int count);
    // A zero-filled buffer of size bytes, or null when it cannot be had. Virtual so a test can
    // simulate a failed allocation.
    virtual uchar *AllocBuffer(uint size);
    void FreeBuffer(uchar *buffer);
    // Puts a packet whose count dropped to 0 at the back of the free list.
    void ReturnPacket(Packet *packet);

    // For diagnostics and tests: packets on the free list and packets that exist.
    int GetFreeCount();
    int GetCreatedCount();

private:
    // Its lock also guards buffer allocation; purged in batches of kGrowthBatch.
    ObjectPool<Packet> m_pool{kMaxPackets, kGrowthBatch};
};

} // namespace ZB
