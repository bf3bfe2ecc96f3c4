/*
 * Carries opaque whiteboard messages over a call in both directions. A send goes out at once as
 * one packet or joins m_outgoing, which PumpTransfers empties from the front, cutting large
 * messages into chunks. When the packet pool runs low the pump returns, and the back-pressure
 * timer calls it again. Received packets enter at ParseWhiteboardPacket; bulk chunks are collected
 * per sender in m_incoming by OnBulkChunk, and complete messages reach the sinks through
 * OnWhiteboardData. Sending needs the allocator and delivery to be held, and Detach drops whatever
 * is still queued.
 */
#include "core/whiteboardchannel.h"

#include "core/callinterfaces.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/repeatwarning.h"
#include "core/trace.h"
#include "foundation/settings.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcZbWhiteboard, "telarix.core.whiteboard", QtWarningMsg)

namespace ZB {

namespace {

constexpr int kTagSize = 4;
constexpr int kSizeFieldSize = 8;

} // namespace

const QString WhiteboardMgr::kMaxMessageKey = QStringLiteral("custom_whiteboardMaxBytes");

WhiteboardMgr::WhiteboardMgr(const QString &name) : CallBoundMgr(name)
{
    AddEventSource(IID_IWhiteboardEvents, &m_pWhiteboardMap,
                   QStringLiteral("WhiteboardMgr.m_pWhiteboardMap"));
    m_backPressureTimer.setSingleShot(true);
    m_backPressureTimer.setTimerType(Qt::PreciseTimer);
    m_backPressureTimer.setInterval(kBackPressureWaitMs);
    // The lambda holds a bare this, which is enough because the timer is a member and its
    // connections end with it.
    QObject::connect(&m_backPressureTimer, &QTimer::timeout, [this] { PumpTransfers(); });
}

WhiteboardMgr::~WhiteboardMgr()
{
    RemoveEventSource(IID_IWhiteboardEvents, &m_pWhiteboardMap);
    Detach();
    m_incoming.clear();
}

HRESULT WhiteboardMgr::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IWhiteboardEvents)
        return AnswerInterface(static_cast<IWhiteboardEvents *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

HRESULT WhiteboardMgr::Detach()
{
    // Without this a pending wake-up would still call PumpTransfers after the call has gone.
    m_backPressureTimer.stop();
    if (!m_outgoing.empty())
        qCWarning(lcZbWhiteboard, "%s: %d unsent message(s) dropped with the call",
                  qPrintable(GetDebugName()), int(m_outgoing.size()));
    m_outgoing.clear();
    ResetLargeTransfer();
    return CallBoundMgr::Detach();
}

HRESULT WhiteboardMgr::SendWhiteboardData(const zbuid &to, const QByteArray &data, bool bHello,
                                          bool bPrivate)
{
    if (!m_pDelivery || !m_pAllocator)
        return E_FAIL;
    const zbuid target = bPrivate ? to : zbuid();
    // The size field of a transfer is 32-bit on every peer; nothing near that size is sent.
    if (data.size() > qsizetype(std::numeric_limits<int>::max()))
        return E_INVALIDARG;
    // At the 4000-byte threshold, 3999 bytes go as a single packet and 4000 as bulk.
    const bool large = data.size() >= kWhiteboardBulkThreshold;
    // True while a send further up the stack is running or a transfer waits for the timer. In both
    // cases the queue will be pumped later, so the message is only appended; pumping here would
    // re-enter the loop or cut the pause short.
    const bool busy = m_bPumping || !m_outgoing.empty();
    if (large || busy) {
        // Large data always travels as WhiteboardBulk, hello or not. Anything sent while earlier
        // messages wait goes out after them, whatever its size: a sender's messages leave in the
        // order the application sent them.
        Outgoing message;
        message.target = target;
        message.data = data;
        message.single = !large;
        message.hello = bHello;
        m_outgoing.push_back(std::move(message));
        if (busy)
            return S_OK;
        return PumpTransfers();
    }
    return SendSinglePacket(target, data, bHello);
}

HRESULT WhiteboardMgr::SendSinglePacket(const zbuid &target, const QByteArray &data, bool bHello)
{
    if (!m_pDelivery || !m_pAllocator)
        return E_FAIL;
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ChannelDataFields f;
    f.packetClass = bHello ? EPacketClass::WhiteboardHello : EPacketClass::ChannelData;
    f.flags = EPacketFlag::RecordStart | EPacketFlag::RecordEnd;
    f.targetId = target;
    f.tag = TagWhiteboard;
    f.data = data;
    hr = WritePacket(packet.get(), f);
    if (FAILED(hr))
        return hr;
    return m_pDelivery->SendPacket(ChannelControl, packet.get());
}

// Returns S_FALSE for an empty queue, S_OK when it pauses for the pool, otherwise the result of
// the last message handled. A failed message is logged and the loop moves on to the next.
// m_bPumping stays set while the loop runs, so a send made from inside a delivery call only
// appends and a later round picks it up.
HRESULT WhiteboardMgr::PumpTransfers()
{
    HRESULT result = S_FALSE;
    m_bPumping = true;
    while (!m_outgoing.empty()) {
        // Taken off the queue while it is sent, so that a Detach from inside a send cannot pull
        // it away underneath.
        Outgoing t = std::move(m_outgoing.front());
        m_outgoing.pop_front();
        if (t.single) {
            // Small messages do not wait for the pool: only chunks of large transfers do.
            const HRESULT hr = SendSinglePacket(t.target, t.data, t.hello);
            if (FAILED(hr))
                qCWarning(lcZbWhiteboard, "%s: queued message of %d bytes not sent (0x%08x)",
                          qPrintable(GetDebugName()), int(t.data.size()), unsigned(hr));
            result = hr;
            continue;
        }
        const int size = int(t.data.size());
        HRESULT hr = S_OK;
        while (SUCCEEDED(hr) && (!t.started || t.offset < size)) {
            // Tested for every chunk because a send may have led to Detach, which ends this
            // transfer with E_FAIL.
            if (!m_pAllocator || !m_pDelivery) {
                hr = E_FAIL;
                break;
            }
            zbint8 availability = 100;
            // If the availability cannot be read, the chunk is not held back. Three waits of 500
            // ms hold one chunk for about 1.5 seconds; after that it is tried however low the pool
            // is.
            if (SUCCEEDED(m_pAllocator->GetAvailability(&availability))
                && availability <= kBackPressureAvailability && t.waits < kBackPressureMaxWaits) {
                // The pool is nearly exhausted: give the other senders time, without blocking.
                ++t.waits;
                // Goes back to the front with its offset, so the transfer resumes at the same
                // chunk and nothing queued behind overtakes it. New sends still count as busy once
                // m_bPumping is cleared, because the queue is not empty.
                m_outgoing.push_front(std::move(t));
                m_backPressureTimer.start();
                m_bPumping = false;
                return S_OK;
            }
            t.waits = 0;
            hr = BeginLargeTransfer(t.target);
            if (FAILED(hr))
                break;
            if (!t.started) {
                // Flags can be added only after BeginLargeTransfer, which writes a fresh header.
                // The size field takes room from the first chunk alone, and started keeps later
                // rounds from writing it again.
                m_pChunkBuffer[3] |= zbuint8(EPacketFlag::RecordStart);
                // Sizes are 32-bit, so the high half is 0.
                Wire::Put64(m_pChunkBuffer + m_writePosition, zbuint64(zbuint32(size)));
                m_writePosition += kSizeFieldSize;
                m_spaceLeft -= kSizeFieldSize;
                t.started = true;
            }
            // If the first chunk had room for 4050 bytes and 5000 were to be sent, 4050 would go
            // now and the remaining 950 in the next chunk, which then gets RecordEnd.
            const int n = std::min(m_spaceLeft, size - t.offset);
            if (n > 0)
                std::memcpy(m_pChunkBuffer + m_writePosition, t.data.constData() + t.offset,
                            size_t(n));
            m_writePosition += n;
            m_spaceLeft -= n;
            t.offset += n;
            m_pChunkBuffer[2] = zbuint8(EPacketClass::WhiteboardBulk);
            // The length counts the whole packet, header included, so it is written once the data
            // is in place. A transfer that fits in one chunk carries both RecordStart and
            // RecordEnd.
            Wire::Put16(m_pChunkBuffer + 4, zbuint16(m_writePosition));
            if (t.offset >= size)
                m_pChunkBuffer[3] |= zbuint8(EPacketFlag::RecordEnd);
            hr = SendLargeChunk();
        }
        ResetLargeTransfer();
        if (FAILED(hr))
            qCWarning(lcZbWhiteboard, "%s: large transfer stopped after %d of %d bytes (0x%08x)",
                      qPrintable(GetDebugName()), t.offset, size, unsigned(hr));
        result = hr;
    }
    m_bPumping = false;
    return result;
}

void WhiteboardMgr::ResetLargeTransfer()
{
    m_pChunk.reset();
    m_pChunkBuffer = nullptr;
    m_chunkCapacity = 0;
    m_writePosition = 0;
    m_spaceLeft = 0;
}

HRESULT WhiteboardMgr::BeginLargeTransfer(const zbuid &target)
{
    ResetLargeTransfer();
    if (!m_pAllocator)
        return E_FAIL;
    HRESULT hr = m_pAllocator->Allocate(m_pChunk.put());
    if (FAILED(hr))
        return hr;
    uchar *buffer = nullptr;
    int capacity = 0;
    hr = m_pChunk->GetPayloadBuffer(&buffer, &capacity);
    // The least capacity counts the target id and size field plus one byte, so even a private
    // first chunk carries some data and the loop in PumpTransfers moves forward.
    if (FAILED(hr) || !buffer
        || capacity < kPacketHeaderSize + kPacketTargetIdSize + kTagSize + kSizeFieldSize + 1) {
        ResetLargeTransfer();
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    capacity = std::min(capacity, kPacketPayloadSize);
    PacketHeader header;
    header.packetClass = zbuint8(EPacketClass::WhiteboardBulk);
    header.Write(buffer);
    int position = kPacketHeaderSize;
    // For a null target both flag and id are left out and the tag follows the header directly. The
    // receiver locates the tag by this flag, so flag and id must go together.
    if (!target.isNull()) {
        buffer[3] |= zbuint8(EPacketFlag::TargetId);
        Wire::PutUid(buffer + position, target);
        position += kPacketTargetIdSize;
    }
    Wire::Put32(buffer + position, TagWhiteboard);
    position += kTagSize;
    m_pChunkBuffer = buffer;
    m_chunkCapacity = capacity;
    m_writePosition = position;
    m_spaceLeft = capacity - position;
    return S_OK;
}

HRESULT WhiteboardMgr::SendLargeChunk()
{
    if (!m_pChunk || !m_pDelivery)
        return E_UNEXPECTED;
    m_pChunk->SetFlush(true);
    return m_pDelivery->SendPacket(ChannelData, m_pChunk.get());
}

zbuint32 WhiteboardMgr::MaxMessageBytes()
{
    const int value = SettingsGetInt(kMaxMessageKey, kDefaultMaxMessageBytes, false);
    // Zero and negative settings fall back to the default, so the limit is never 0 and a negative
    // value cannot turn into a huge unsigned one.
    return value > 0 ? zbuint32(value) : zbuint32(kDefaultMaxMessageBytes);
}

HRESULT WhiteboardMgr::ParseWhiteboardPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    uchar *buffer = nullptr;
    uint total = 0;
    const HRESULT hr = packet->GetBuffer(&buffer, &total);
    if (FAILED(hr))
        return hr;
    // The 16-byte sender id read below starts at offset 6 and ends with byte 21, so a packet needs
    // at least 22 bytes. Shorter ones return hr as it is, since the result tells only whether the
    // buffer could be read.
    if (!buffer || total <= 21)
        return hr;
    const zbuint8 cls = buffer[2];
    if (cls != zbuint8(EPacketClass::ChannelData) && cls != zbuint8(EPacketClass::WhiteboardBulk))
        return hr;
    const zbuint8 flags = buffer[3];
    const zbuid sender = Wire::GetUid(buffer + 6);
    size_t p = kPacketHeaderSize;
    size_t remaining = total - kPacketHeaderSize;
    bool isPrivate = false;
    if (HasFlag(flags, EPacketFlag::TargetId) && remaining >= size_t(kPacketTargetIdSize)) {
        p += kPacketTargetIdSize;
        remaining -= kPacketTargetIdSize;
        isPrivate = true;
    }
    if (cls == zbuint8(EPacketClass::ChannelData)) {
        // A payload shorter than the tag gives empty data.
        QByteArray data;
        if (remaining > size_t(kTagSize))
            data = QByteArray(reinterpret_cast<const char *>(buffer + p + kTagSize),
                              qsizetype(remaining - kTagSize));
        OnWhiteboardData(sender, data, isPrivate);
        return hr;
    }
    if (remaining < size_t(kTagSize)) {
        static RepeatWarning s_warning(lcZbWhiteboard, "chunk without its tag");
        if (s_warning.Admit())
            qCWarning(lcZbWhiteboard, "%s: chunk without its tag dropped", qPrintable(GetDebugName()));
        return hr;
    }
    OnBulkChunk(sender, flags, buffer + p + kTagSize, remaining - kTagSize, isPrivate);
    return hr;
}

// Each sender has at most one open transfer, keyed by its id. No sequence number is checked here:
// chunks are appended in the order they arrive.
void WhiteboardMgr::OnBulkChunk(const zbuid &sender, zbuint8 flags, const uchar *data, size_t size,
                                bool isPrivate)
{
    auto it = m_incoming.find(sender);
    if (HasFlag(flags, EPacketFlag::RecordStart)) {
        // A first chunk always restarts this sender's reassembly.
        if (it != m_incoming.end()) {
            static RepeatWarning s_warning(lcZbWhiteboard, "incomplete transfer discarded");
            if (s_warning.Admit())
                qCWarning(lcZbWhiteboard, "%s: incomplete transfer discarded (%d of %u bytes)",
                          qPrintable(GetDebugName()), int(it->second.buffer.size()),
                          it->second.expected);
            // Done before the new size is checked, so a refused restart leaves the sender with no
            // open transfer and its later chunks are ignored.
            m_incoming.erase(it);
        }
        if (size < size_t(kSizeFieldSize)) {
            static RepeatWarning s_warning(lcZbWhiteboard, "first chunk without its size");
            if (s_warning.Admit())
                qCWarning(lcZbWhiteboard, "%s: first chunk without its size dropped",
                          qPrintable(GetDebugName()));
            return;
        }
        const zbuint64 announced = Wire::Get64(data);
        const zbuint32 limit = MaxMessageBytes();
        // With the default limit, 67108864 bytes are accepted and 67108865 refused. Passing this
        // test also means the cast to 32 bits below loses nothing.
        if (announced > limit) {
            static RepeatWarning s_warning(lcZbWhiteboard, "transfer larger than the limit");
            if (s_warning.Admit())
                qCWarning(lcZbWhiteboard, "%s: transfer of %llu bytes refused (limit %u)",
                          qPrintable(GetDebugName()), static_cast<unsigned long long>(announced),
                          limit);
            return;
        }
        // Room for the new transfer: at most kMaxOpenTransfers at once, and together they may
        // announce no more than one message may, so many senders cannot multiply the limit.
        zbuint64 announcedOpen = 0;
        for (const auto &open : m_incoming)
            announcedOpen += open.second.expected;
        // Ends at the latest with an empty map, where the new transfer fits because announced is
        // within the limit. With a limit of 64 MiB and 40 and 20 MiB open, a new 30 MiB makes 90:
        // if the 40 is older it is discarded, the sum becomes 50 and the loop stops.
        while (!m_incoming.empty()
               && (m_incoming.size() >= kMaxOpenTransfers || announcedOpen + announced > limit)) {
            auto oldest = std::min_element(m_incoming.begin(), m_incoming.end(),
                                           [](const auto &a, const auto &b) {
                                               return a.second.order < b.second.order;
                                           });
            static RepeatWarning s_warning(lcZbWhiteboard, "open transfer discarded for a newer one");
            if (s_warning.Admit())
                qCWarning(lcZbWhiteboard, "%s: too many open transfers, the oldest is discarded",
                          qPrintable(GetDebugName()));
            announcedOpen -= oldest->second.expected;
            m_incoming.erase(oldest);
        }
        Incoming transfer;
        transfer.expected = zbuint32(announced);
        transfer.order = m_nextOrder++;
        it = m_incoming.emplace(sender, std::move(transfer)).first;
        data += kSizeFieldSize;
        size -= kSizeFieldSize;
    } else if (it == m_incoming.end()) {
        // A continuation with no transfer open (lost first chunk, or after completion).
        qCDebug(lcZbWhiteboard, "%s: continuation chunk without a transfer ignored",
                qPrintable(GetDebugName()));
        return;
    }
    Incoming &t = it->second;
    const size_t received = size_t(t.buffer.size());
    // This test precedes every append, so received never exceeds expected and the subtraction
    // cannot wrap. With 10000 bytes announced and 8000 held, 2000 more complete the message and
    // 2001 drop it.
    if (size > size_t(t.expected) - received) {
        static RepeatWarning s_warning(lcZbWhiteboard, "transfer passes its announced size");
        if (s_warning.Admit())
            qCWarning(lcZbWhiteboard, "%s: transfer passes its announced %u bytes, dropped",
                      qPrintable(GetDebugName()), t.expected);
        m_incoming.erase(it);
        return;
    }
    t.buffer.append(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size_t(t.buffer.size()) != size_t(t.expected))
        return;
    // The bytes are moved out and the entry erased before the sinks run, so a sink that leads back
    // into this class finds no finished transfer. The reference t is invalid after the erase.
    const QByteArray message = std::move(t.buffer);
    m_incoming.erase(it);
    OnWhiteboardData(sender, message, isPrivate);
}

// Single packets and reassembled transfers both end here. The trace gives the sender's id only for
// private messages.
HRESULT WhiteboardMgr::OnWhiteboardData(const zbuid &from, const QByteArray &data, bool bPrivate)
{
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("%1 OnWhiteboardData (call:%2)")
                                 .arg(GetDebugName(),
                                      bPrivate ? from.toString(QUuid::WithBraces).toUpper()
                                               : QStringLiteral("<public>")));
    return Raise<IWhiteboardEvents>(m_pWhiteboardMap, IID_IWhiteboardEvents,
                                    [&](IWhiteboardEvents *sink) {
                                        return sink->OnWhiteboardData(from, data, bPrivate);
                                    });
}

} // namespace ZB
