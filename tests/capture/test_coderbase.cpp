// Coder buffers and the coder base: the reservation rule, growth, append bounds, and the
// argument checks of the encode/decode entry points.

#include "capture/coderbase.h"

#include <gtest/gtest.h>

#include <cstring>

using ZB::BaseCoder;
using ZB::CoderBuffer;

namespace {

// Checks the coder buffer's sizing, growth and append bounds, then the argument checks that a
// coder runs before it reaches the codec itself. The coder here stands in for a codec by copying
// its input and counting the copies, so a count still at zero proves that a refused call stopped
// before any coding. The tile class wraps a buffer, which lets the same copy be driven through the
// tile entry point as well as with a plain pointer and length.
class CountingCoder : public BaseCoder
{
public:
    using BaseCoder::BaseCoder;
    using BaseCoder::Decode;
    using BaseCoder::Encode;
    HRESULT EncodeBuffer(const void *src, zbuint32 len, uchar *dst, zbuint32 *dstLen) override
    {
        ++calls;
        // The length comes in as the room at the destination and goes out as the bytes written, so
        // the copy is cut to that room.
        const zbuint32 n = qMin(len, *dstLen);
        std::memcpy(dst, src, n);
        *dstLen = n;
        return S_OK;
    }
    int calls = 0;
};

class Tile : public ZB::ICoderTile
{
public:
    explicit Tile(ZB::ICoderBuffer *buffer) : m_buffer(buffer) {}
    // The geometry is one 24-bit pixel, 3 bytes, yet the test expects 5 bytes back: the length
    // coded is the buffer's, not the geometry's.
    int GetBitsPerPixel() override { return 24; }
    int GetWidth() override { return 1; }
    int GetHeight() override { return 1; }
    int GetStride() override { return 3; }
    zbuint32 GetChecksum() override { return 0; }
    ZB::ICoderBuffer *GetBuffer() override { return m_buffer; }

private:
    // Borrowed: the buffer must outlive the tile.
    ZB::ICoderBuffer *m_buffer;
};

} // namespace

TEST(CoderBuffer, ReservedSizes)
{
    // The rows fit rounding up to 128, plus another 128 where that lands on 2048, 4096 or 65536:
    // 1921 rounds to 2048 and gives 2176, while 3000 stays at 3072.
    const std::pair<zbuint32, zbuint32> rows[] = {{1, 128},       {128, 128},     {1920, 1920},   {1921, 2176},
                                                  {2048, 2176},   {3000, 3072},   {4096, 4224},   {65535, 65664},
                                                  {65536, 65664}, {0xFFFFFFFFu, 0}};
    for (const auto &[n, size] : rows)
        EXPECT_EQ(CoderBuffer::ReservedSize(n), size) << n;
}

TEST(CoderBuffer, ReserveKeepsOrGrows)
{
    CoderBuffer b;
    EXPECT_EQ(b.Reserve(0), E_FAIL);
    EXPECT_EQ(b.Reserve(100), S_OK);
    EXPECT_EQ(b.GetCapacity(), 128u);
    uchar *data = b.GetData();
    ASSERT_EQ(b.Append("abc", 3), S_OK);
    // 120 fits the 128 already held, so S_FALSE reports that the pointer and the 3 bytes stay.
    EXPECT_EQ(b.Reserve(120), S_FALSE);
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(b.GetLength(), 3u);

    CoderBuffer c;
    EXPECT_EQ(c.Reserve(2048), S_OK);
    EXPECT_EQ(c.GetCapacity(), 2176u);
    EXPECT_EQ(c.Reserve(2049), S_FALSE);
    EXPECT_EQ(c.Reserve(4000), S_OK);
    EXPECT_EQ(c.GetLength(), 0u);
    EXPECT_EQ(c.Free(), S_OK);
    EXPECT_EQ(c.Free(), S_FALSE);
    EXPECT_EQ(c.GetCapacity(), 0u);
    EXPECT_EQ(c.GetData(), nullptr);
    // A size that cannot be represented is refused without wrapping to a small buffer.
    EXPECT_EQ(c.Reserve(0xFFFFFFF0u), E_OUTOFMEMORY);
    EXPECT_EQ(c.GetCapacity(), 0u);
}

TEST(CoderBuffer, AppendRespectsCapacity)
{
    CoderBuffer b(128);
    const QByteArray bytes(120, 'x');
    ASSERT_EQ(b.Append(bytes.constData(), 120), S_OK);
    // 120 + 10 exceeds 128, and the append is refused whole rather than cut; 8 more fill it
    // exactly.
    EXPECT_EQ(b.Append(bytes.constData(), 10), E_FAIL);
    EXPECT_EQ(b.GetLength(), 120u);
    EXPECT_EQ(b.Append(nullptr, 1), E_FAIL);
    EXPECT_EQ(b.Append(bytes.constData(), 8), S_OK);
    EXPECT_EQ(b.GetLength(), 128u);
    EXPECT_EQ(b.Reset(), S_OK);
    EXPECT_EQ(b.GetLength(), 0u);

    CoderBuffer empty;
    EXPECT_EQ(empty.Append("a", 1), E_FAIL);
}

TEST(BaseCoder, EncodeChecksArgumentsBeforeCoding)
{
    CountingCoder noStorage;
    EXPECT_EQ(noStorage.Encode("abc", 3), E_INVALIDARG);
    EXPECT_EQ(noStorage.Decode("abc", 3), E_INVALIDARG);
    EXPECT_EQ(noStorage.calls, 0);

    CountingCoder coder(64);
    EXPECT_EQ(coder.Encode(nullptr, 3), E_INVALIDARG);
    EXPECT_EQ(coder.Encode("abc", 0), E_INVALIDARG);
    EXPECT_EQ(coder.EncodeTile(nullptr), E_INVALIDARG);
    EXPECT_EQ(coder.Encode(static_cast<ZB::ICoderBuffer *>(nullptr)), E_INVALIDARG);
    EXPECT_EQ(coder.calls, 0);
    EXPECT_EQ(coder.Encode("abcd", 4), S_OK);
    EXPECT_EQ(coder.GetLength(), 4u);

    CoderBuffer source(16);
    source.Append("hello", 5);
    Tile tile(&source);
    EXPECT_EQ(coder.EncodeTile(&tile), S_OK);
    // Five, not nine: the new output replaces the four bytes of the previous encode.
    EXPECT_EQ(coder.GetLength(), 5u);
    EXPECT_EQ(std::memcmp(coder.GetData(), "hello", 5), 0);

    // The base's own coding produces nothing.
    BaseCoder base(64);
    // Success alone does not promise output, so the length has to be checked too.
    EXPECT_EQ(base.Encode("abc", 3), S_OK);
    EXPECT_EQ(base.GetLength(), 0u);
    EXPECT_EQ(base.Decode(&source), S_OK);
    EXPECT_EQ(base.GetLength(), 0u);
    base.SetError(E_ABORT);
    EXPECT_EQ(base.GetError(), E_ABORT);
    EXPECT_EQ(base.Reset(), S_OK);
    EXPECT_EQ(base.GetError(), S_OK);
}
