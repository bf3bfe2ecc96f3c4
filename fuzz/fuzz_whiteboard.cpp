// Feeds whiteboard packets built from arbitrary bytes to one receiving whiteboard manager:
// single packets and large-transfer chunks from four senders, in any order, with any flags,
// sizes and lengths.
// Invariants: nothing is read outside a packet (AddressSanitizer); every message reported is no
// larger than the announced-size limit; no more transfers are open than the manager allows.
//
// Input: records of [class selector][flags][sender][length hi][length lo][payload...]; a record
// whose selector is 0xFF hands its payload to the manager as raw packet bytes (header included).

#include "core/packetpool.h"
#include "core/whiteboardchannel.h"

#include <QLoggingCategory>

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

class CountingSink : public RefCountObject, public IWhiteboardEvents
{
public:
    CountingSink() : RefCountObject(QStringLiteral("CountingSink")) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IWhiteboardEvents)
            return AnswerInterface(static_cast<IWhiteboardEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    HRESULT OnWhiteboardData(const zbuid &, const QByteArray &data, bool) override
    {
        Check(data.size() <= WhiteboardMgr::kDefaultMaxMessageBytes);
        ++events;
        return S_OK;
    }
    int events = 0;
};

const zbuid kSenders[4] = {
    QUuid(0x11111111, 0x1111, 0x4111, 0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11),
    QUuid(0x22222222, 0x2222, 0x4222, 0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22),
    QUuid(0x33333333, 0x3333, 0x4333, 0x83, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33),
    QUuid(),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("telarix.*=false"));
        return true;
    }();
    (void)quiet;

    RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("PacketAllocator")));
    RefPtr<WhiteboardMgr> manager(new WhiteboardMgr(QStringLiteral("WhiteboardMgr")));
    RefPtr<CountingSink> sink(new CountingSink);
    zbuint32 cookie = 0;
    RefCountObject::AdviseSink(static_cast<IWhiteboardEvents *>(manager.get()),
                               static_cast<IWhiteboardEvents *>(sink.get()), IID_IWhiteboardEvents,
                               &cookie);

    size_t at = 0;
    while (at + 5 <= size) {
        const uint8_t selector = data[at];
        const uint8_t flags = data[at + 1];
        const zbuid &sender = kSenders[data[at + 2] & 3];
        size_t length = (size_t(data[at + 3]) << 8) | data[at + 4];
        at += 5;
        length = std::min(length, size - at);

        RefPtr<IPacket> packet;
        if (FAILED(pool->Allocate(packet.put())))
            break;
        uchar *buffer = nullptr;
        int capacity = 0;
        Check(SUCCEEDED(packet->GetFrameBuffer(&buffer, &capacity)));
        if (selector == 0xFF) {
            std::memcpy(buffer, data + at, std::min(length, size_t(capacity)));
        } else {
            const size_t payload = std::min(length, size_t(capacity - kPacketHeaderSize));
            PacketHeader header;
            header.packetClass = (selector & 1) ? zbuint8(EPacketClass::WhiteboardBulk)
                                                : zbuint8(EPacketClass::ChannelData);
            if (selector & 2)
                header.packetClass = zbuint8(selector >> 2);
            header.flags = flags;
            header.totalLength = zbuint16(kPacketHeaderSize + payload);
            header.id = sender;
            header.Write(buffer);
            std::memcpy(buffer + kPacketHeaderSize, data + at, payload);
        }
        at += length;
        uint total = 0;
        packet->GetBuffer(&buffer, &total);
        manager->ParseWhiteboardPacket(packet.get());
        Check(manager->GetOpenTransferCount() <= WhiteboardMgr::kMaxOpenTransfers);
    }

    RefCountObject::UnadviseSink(static_cast<IWhiteboardEvents *>(manager.get()),
                                 IID_IWhiteboardEvents, &cookie);
    return 0;
}
