// Tiles and the tile pool: growth, limits, reuse order, buffer clearing and the tile operations.

#include "capture/tile.h"
#include "core/refptr.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstring>
#include <vector>

using namespace ZB;

namespace {

RefPtr<TileAllocator> makePool(int maximum)
{
    return RefPtr<TileAllocator>(new TileAllocator(maximum, QStringLiteral("TileAllocator")));
}

} // namespace

TEST(TilePool, GrowsInBatchesUpToItsMaximum)
{
    struct Case
    {
        int maximum, allocations, createdAfter;
        HRESULT lastResult;
    };
    // A new pool already holds its first batch of 128 tiles, or fewer if its maximum is lower. The
    // 129th allocation adds a second batch, and a batch is cut short at the maximum.
    const Case cases[] = {
        {1024, 128, 128, S_OK},
        {1024, 129, 256, S_OK},
        {1024, 1024, 1024, S_OK},
        {1024, 1025, 1024, E_OUTOFMEMORY},
        {100, 100, 100, S_OK},
        {100, 101, 100, E_OUTOFMEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << ", allocations " << c.allocations);
        RefPtr<TileAllocator> pool = makePool(c.maximum);
        EXPECT_EQ(pool->GetCreatedCount(), std::min(c.maximum, 128));
        // Holding on to the tiles keeps them from going back to the free list, so each allocation
        // needs another one.
        std::vector<RefPtr<ITile>> held;
        HRESULT hr = S_OK;
        for (int i = 0; i < c.allocations; ++i) {
            RefPtr<ITile> tile;
            // After the loop hr is the result of the last allocation, the one the case is about. A
            // refused allocation must leave the pointer null.
            hr = pool->Allocate(tile.put());
            if (SUCCEEDED(hr))
                held.push_back(tile);
            else
                EXPECT_EQ(tile.get(), nullptr);
        }
        EXPECT_EQ(hr, c.lastResult);
        EXPECT_EQ(pool->GetCreatedCount(), c.createdAfter);
    }
}

TEST(TilePool, ReturnedTileIsClearedAndReusedLast)
{
    RefPtr<TileAllocator> pool = makePool(1024);
    // Empty the free list but for one tile we keep handling.
    std::vector<RefPtr<ITile>> others;
    // 127 tiles here and one more below use up the first batch, so the tile released later is the
    // only one free.
    for (int i = 0; i < 127; ++i) {
        RefPtr<ITile> t;
        ASSERT_EQ(pool->Allocate(t.put()), S_OK);
        others.push_back(t);
    }
    // A raw pointer makes the release explicit and leaves an address to compare with afterwards.
    ITile *raw = nullptr;
    ASSERT_EQ(pool->Allocate(&raw), S_OK);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    // A tile that is handed out holds a reference on the pool, so releasing it must lower this
    // count by one.
    const zbint32 poolRefs = pool->GetRefCount();

    ASSERT_EQ(raw->Reserve(100), S_OK);
    std::vector<uchar> payload(80, 0xAB);
    ASSERT_EQ(raw->SetData(17, 4, payload.data(), 80, 1, true), S_OK);
    // Looking into the tile after its release works because it goes back to the pool instead of
    // being deleted.
    auto *tile = static_cast<Tile *>(raw);
    EXPECT_EQ(tile->GetCapacity(), 100u);
    raw->Release();
    EXPECT_EQ(pool->GetFreeCount(), 1);
    EXPECT_EQ(pool->GetRefCount(), poolRefs - 1);
    // The whole buffer is zero, the capacity kept.
    EXPECT_EQ(tile->GetCapacity(), 100u);
    std::vector<uchar> zeros(100, 0);
    // The 80 bytes of AB are gone, and the 20 bytes never written are zero as well.
    EXPECT_EQ(std::memcmp(tile->GetBuffer(), zeros.data(), 100), 0);

    RefPtr<ITile> again;
    ASSERT_EQ(pool->Allocate(again.put()), S_OK);
    EXPECT_EQ(again.get(), raw);
    // Reserve clears the previous user's state.
    int index = -1;
    // Release clears the buffer but not the index; that is left to Reserve.
    again->GetIndex(&index);
    EXPECT_EQ(index, 17);
    // S_FALSE means the existing buffer was large enough. The tile's state is still reset, so
    // GetData fails until new data is set.
    EXPECT_EQ(again->Reserve(50), S_FALSE);
    again->GetIndex(&index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(again->GetData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
}

TEST(TilePool, TileOperations)
{
    RefPtr<TileAllocator> pool = makePool(4);
    RefPtr<ITile> tile;
    ASSERT_EQ(pool->Allocate(tile.put()), S_OK);
    std::vector<uchar> bytes(9000, 0x11);
    EXPECT_EQ(tile->SetData(1, 2, bytes.data(), 10, 0, false), E_FAIL); // no buffer yet
    ASSERT_EQ(tile->Reserve(8000), S_OK);
    // A smaller request never shrinks the buffer, as the unchanged capacity shows.
    EXPECT_EQ(tile->Reserve(4000), S_FALSE);
    EXPECT_EQ(static_cast<Tile *>(tile.get())->GetCapacity(), 8000u);
    ASSERT_EQ(tile->Reserve(9000), S_OK);
    EXPECT_EQ(static_cast<Tile *>(tile.get())->GetCapacity(), 9000u);
    // The last byte of the enlarged buffer is zero, so growing leaves no stale content there.
    EXPECT_EQ(static_cast<Tile *>(tile.get())->GetBuffer()[8999], 0);

    ASSERT_EQ(tile->Reserve(4000), S_FALSE);
    // A second tile is needed because the first keeps its 9000 bytes, and the bound is to be
    // tested at exactly 4000.
    RefPtr<ITile> small;
    ASSERT_EQ(pool->Allocate(small.put()), S_OK);
    ASSERT_EQ(small->Reserve(4000), S_OK);
    EXPECT_EQ(small->SetData(3, 2, bytes.data(), 4001, 0, false), E_FAIL);
    // The rejected SetData leaves the tile without data.
    EXPECT_EQ(small->GetData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(small->SetData(3, 2, nullptr, 10, 0, false), E_FAIL);
    ASSERT_EQ(small->SetData(3, 2, bytes.data(), 4000, 1, false), S_OK);
    int index = 0, type = 0;
    const void *data = nullptr;
    zbuint32 length = 0;
    uchar first = 0;
    // Starts as true so that the false below must have been written by GetData.
    bool last = true;
    ASSERT_EQ(small->GetData(&index, &type, &data, &length, &first, &last), S_OK);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(length, 4000u);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(last);
    EXPECT_EQ(static_cast<const uchar *>(data)[3999], 0x11);

    EXPECT_EQ(small->SetLast(true), S_OK);
    // S_FALSE reports that the value was already set. The same goes for index 3, which came in
    // through SetData.
    EXPECT_EQ(small->SetLast(true), S_FALSE);
    EXPECT_EQ(small->SetIndex(3), S_FALSE);
    EXPECT_EQ(small->SetIndex(4), S_OK);

    void *view = nullptr;
    EXPECT_EQ(small->QueryInterface(IID_ITile, &view), S_OK);
    EXPECT_EQ(view, static_cast<void *>(small.get()));
    // QueryInterface added a reference that has to be given back here.
    static_cast<ITile *>(view)->Release();
    EXPECT_EQ(small->QueryInterface(IID_IPacket, &view), E_NOINTERFACE);
    // A failed query overwrites the pointer left from the successful one with null.
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(small->QueryInterface(IID_ITile, nullptr), E_POINTER);

    RefPtr<ITileAllocator> allocator;
    EXPECT_EQ(pool->QueryInterface(IID_ITileAllocator, allocator.putVoid()), S_OK);
    EXPECT_EQ(static_cast<TileAllocator *>(allocator.get()), pool.get());
}

TEST(TilePool, TileHeldAcrossThreadsKeepsPoolAlive)
{
    // The engine drops its pool reference while the capture thread object still holds a tile: the
    // tile's reference keeps the pool, and the last release on another thread frees both.
    ITile *tile = nullptr;
    {
        // The pool's last outside reference ends with this block, before the tile is used again.
        RefPtr<TileAllocator> pool = makePool(8);
        ASSERT_EQ(pool->Allocate(&tile), S_OK);
        ASSERT_EQ(tile->Reserve(64), S_OK);
        uchar b[4] = {1, 2, 3, 4};
        ASSERT_EQ(tile->SetData(1, 2, b, 4, 1, true), S_OK);
    }
    // The lambda takes over the tile's one reference, so nothing may touch the tile after the
    // thread has started.
    QThread *thread = QThread::create([tile] {
        int index = 0;
        tile->GetData(&index, nullptr, nullptr, nullptr, nullptr, nullptr);
        tile->Release();
    });
    thread->start();
    // The thread must have finished before it is deleted, hence ASSERT.
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
}

TEST(TilePool, PurgeDeletesOnlyFreeTiles)
{
    RefPtr<TileAllocator> pool = makePool(300);
    RefPtr<ITile> held;
    ASSERT_EQ(pool->Allocate(held.put()), S_OK);
    // Of the 128 tiles created at the start, the 127 free ones are deleted and the held one stays
    // counted.
    ASSERT_EQ(pool->Purge(), S_OK);
    EXPECT_EQ(pool->GetCreatedCount(), 1);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    // A tile that was out during the purge returns to the free list as usual.
    held = nullptr;
    EXPECT_EQ(pool->GetFreeCount(), 1);
}
