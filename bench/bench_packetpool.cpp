// Cost of taking a packet from the pool and giving it back, the step every sent and received
// packet pays. Baseline: a plain heap allocation of a zeroed 5120-byte buffer, which is what the
// pool saves per packet.

#include "core/packet.h"
#include "core/packetpool.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace ZB;

namespace {

void BM_AllocateRelease(benchmark::State &state)
{
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    for (auto _ : state) {
        IPacket *packet = nullptr;
        pool->Allocate(&packet);
        benchmark::DoNotOptimize(packet);
        packet->Release();
    }
    pool->Release();
}
BENCHMARK(BM_AllocateRelease);

// A keep-alive written, marked as sent and released: allocate, write 22 bytes, clear 22 bytes.
void BM_AllocateWriteRelease(benchmark::State &state)
{
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    KeepAliveFields keepAlive;
    for (auto _ : state) {
        IPacket *packet = nullptr;
        pool->Allocate(&packet);
        WritePacket(packet, keepAlive);
        packet->Release();
    }
    pool->Release();
}
BENCHMARK(BM_AllocateWriteRelease);

// A full 4096-byte packet: the clearing on return grows with what was written.
void BM_AllocateFullWriteRelease(benchmark::State &state)
{
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    ChannelDataFields data;
    data.tag = TagPresentation;
    data.data = QByteArray(kPacketPayloadSize - 26, 'x');
    for (auto _ : state) {
        IPacket *packet = nullptr;
        pool->Allocate(&packet);
        WritePacket(packet, data);
        packet->Release();
    }
    pool->Release();
}
BENCHMARK(BM_AllocateFullWriteRelease);

// Several threads sharing one pool. The pool lives for the whole run, so no thread can outlive it.
PacketAllocator *SharedPool()
{
    static PacketAllocator *pool = [] {
        auto *p = new PacketAllocator(QStringLiteral("PacketAllocator"));
        p->AddRef();
        return p;
    }();
    return pool;
}

void BM_AllocateReleaseShared(benchmark::State &state)
{
    PacketAllocator *pool = SharedPool();
    for (auto _ : state) {
        IPacket *packet = nullptr;
        pool->Allocate(&packet);
        benchmark::DoNotOptimize(packet);
        packet->Release();
    }
}
BENCHMARK(BM_AllocateReleaseShared)->Threads(4)->UseRealTime();

void BM_BaselineHeapBuffer(benchmark::State &state)
{
    for (auto _ : state) {
        auto buffer = std::make_unique<uchar[]>(kPacketFrameSize); // zero-filled
        benchmark::DoNotOptimize(buffer.get());
    }
}
BENCHMARK(BM_BaselineHeapBuffer);

} // namespace

BENCHMARK_MAIN();
