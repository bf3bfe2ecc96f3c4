#pragma once

// Single-producer/single-consumer byte ring between an audio callback and the processing
// thread. One thread writes, one thread reads; neither blocks nor allocates. The size is a
// power of two; one byte stays free to tell a full ring from an empty one.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace telarix::voip {

class ByteRing
{
public:
    explicit ByteRing(size_t sizePowerOfTwo) : m_buffer(sizePowerOfTwo), m_mask(sizePowerOfTwo - 1) {}

    size_t size() const { return m_buffer.size(); }
    size_t mask() const { return m_mask; }
    size_t writeIndex() const { return m_write.load(std::memory_order_acquire); }
    size_t readIndex() const { return m_read.load(std::memory_order_acquire); }

    size_t readable() const
    {
        return (m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)) & m_mask;
    }
    size_t writable() const { return m_mask - readable(); }

    // Writer side. Returns the bytes written (at most writable()).
    size_t write(const void* data, size_t count)
    {
        const size_t w = m_write.load(std::memory_order_relaxed);
        count = std::min(count, m_mask - ((w - m_read.load(std::memory_order_acquire)) & m_mask));
        const size_t first = std::min(count, m_buffer.size() - w);
        std::memcpy(m_buffer.data() + w, data, first);
        std::memcpy(m_buffer.data(), static_cast<const uint8_t*>(data) + first, count - first);
        m_write.store((w + count) & m_mask, std::memory_order_release);
        return count;
    }

    // Reader side. Returns the bytes read (at most readable()).
    size_t read(void* data, size_t count)
    {
        const size_t r = m_read.load(std::memory_order_relaxed);
        count = std::min(count, (m_write.load(std::memory_order_acquire) - r) & m_mask);
        const size_t first = std::min(count, m_buffer.size() - r);
        std::memcpy(data, m_buffer.data() + r, first);
        std::memcpy(static_cast<uint8_t*>(data) + first, m_buffer.data(), count - first);
        m_read.store((r + count) & m_mask, std::memory_order_release);
        return count;
    }

    // Reader side, or with both sides stopped: drops everything queued.
    void flush() { m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_mask;
    std::atomic<size_t> m_write{0};
    std::atomic<size_t> m_read{0};
};

} // namespace telarix::voip
