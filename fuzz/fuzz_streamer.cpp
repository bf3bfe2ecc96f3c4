// Feeds arbitrary bytes, cut into arbitrary chunks, to the stream's frame reader (no socket).
// Invariants: the reader writes and reads only inside the packet's frame buffer (AddressSanitizer),
// every delivered packet has the magic and a total length within 22..5120 that it spans exactly,
// the delivered packets are the prefix of the input cut at their lengths, and after a failure the
// reader reads nothing more. Packets go back to the pool, so its size stays bounded.

#include "core/packetpool.h"
#include "core/streamer.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ZB;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Hands out the input in chunks whose sizes come from the first bytes of the input itself.
class FuzzSource : public IFrameSource
{
public:
    FuzzSource(const uint8_t *data, size_t size, const uint8_t *sizes, size_t sizeCount)
        : m_data(data), m_size(size), m_sizes(sizes), m_sizeCount(sizeCount)
    {
    }

    // Makes the next chunk available; false when the input is used up.
    bool NextChunk()
    {
        if (m_available < m_size) {
            size_t step = m_sizeCount ? size_t(m_sizes[m_chunk++ % m_sizeCount]) * 23 + 1 : m_size;
            m_available = std::min(m_size, m_available + step);
            return true;
        }
        return false;
    }
    HRESULT ReadSome(uchar *buffer, int length, int *read) override
    {
        Check(length > 0);
        const size_t n = std::min(size_t(length), m_available - m_position);
        *read = int(n);
        if (n == 0)
            return S_FALSE;
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return S_OK;
    }
    size_t position() const { return m_position; }

private:
    const uint8_t *m_data;
    size_t m_size;
    const uint8_t *m_sizes;
    size_t m_sizeCount;
    size_t m_available = 0;
    size_t m_position = 0;
    size_t m_chunk = 0;
};

class CheckingSink : public IFrameSink
{
public:
    explicit CheckingSink(const uint8_t *input) : m_input(input) {}
    HRESULT OnFrame(IPacket *packet) override
    {
        uchar *buffer = nullptr;
        uint length = 0;
        Check(SUCCEEDED(packet->GetBuffer(&buffer, &length)));
        Check(length >= 22 && length <= 5120);
        Check(buffer[0] == 0x42 && buffer[1] == 0x5A);
        Check(std::memcmp(buffer, m_input + m_consumed, length) == 0);
        m_consumed += length;
        return S_OK;
    }
    size_t consumed() const { return m_consumed; }

private:
    const uint8_t *m_input;
    size_t m_consumed = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static IPacketAllocator *pool = [] {
        auto *p = new PacketAllocator(QStringLiteral("PacketAllocator"));
        p->AddRef();
        return static_cast<IPacketAllocator *>(p);
    }();
    if (size < 1)
        return 0;
    // The first byte says how many of the following bytes give chunk sizes.
    const size_t sizeCount = std::min<size_t>(data[0] % 8, size - 1);
    const uint8_t *sizes = data + 1;
    const uint8_t *stream = data + 1 + sizeCount;
    const size_t streamSize = size - 1 - sizeCount;

    FrameReader reader;
    reader.SetPool(pool);
    FuzzSource source(stream, streamSize, sizes, sizeCount);
    CheckingSink sink(stream);
    while (source.NextChunk()) {
        const HRESULT hr = reader.ReadPackets(source, sink);
        if (reader.IsFailed()) {
            Check(hr == E_FAIL);
            const size_t position = source.position();
            Check(reader.ReadPackets(source, sink) == E_FAIL);
            Check(source.position() == position);
            break;
        }
        Check(hr == S_FALSE);
        // Everything offered was taken: delivered packets plus the part of the one in progress.
        Check(source.position() >= sink.consumed());
        Check(source.position() - sink.consumed() < 5120);
    }
    reader.Reset();
    return 0;
}
