// Feeds arbitrary bytes to every session packet reader, directly and through a pooled packet.
// Invariants: no reader reads outside the given bytes (AddressSanitizer), a packet a reader accepts
// has a total length within 22..5120 and within the data, and a packet written back from what was
// read is read again to the same fields.

#include "core/packet.h"
#include "core/packetpool.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <algorithm>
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

template<class F>
bool ReadOk(const uchar *data, size_t size, F *f)
{
    if (FAILED(ReadFields(data, size, f)))
        return false;
    Check(f->totalLength >= kPacketHeaderSize && f->totalLength <= kPacketFrameSize);
    Check(f->totalLength <= size);
    return true;
}

// Writes f back and reads it again with a fresh F; returns the re-read fields through out.
template<class F>
bool Rewrite(const F &f, F *out)
{
    uchar buffer[kPacketFrameSize] = {};
    uint total = 0;
    if (FAILED(WriteFields(buffer, kPacketPayloadSize, f, &total)))
        return false;
    Check(total <= uint(kPacketPayloadSize));
    Check(SUCCEEDED(ReadFields(buffer, total, out)));
    return true;
}

void ReadAll(const uchar *data, size_t size)
{
    PacketHeader header;
    if (SUCCEEDED(PacketHeader::Read(data, size, &header)))
        Check(header.totalLength >= kPacketHeaderSize && header.totalLength <= kPacketFrameSize);

    ConnectRequestFields req, req2;
    if (ReadOk(data, size, &req)) {
        Check(req.userName.size() <= kMaxUserNameBytes);
        if (req.password.size() <= kMaxPasswordBytes && Rewrite(req, &req2))
            Check(req2.userName == req.userName && req2.password == req.password
                  && req2.clientId == req.clientId && req2.sessionId == req.sessionId);
    }
    ConnectReplyFields reply, reply2;
    if (ReadOk(data, size, &reply)) {
        Check(reply.userName.size() <= kMaxUserNameBytes);
        if (Rewrite(reply, &reply2))
            Check(reply2.userName == reply.userName && reply2.status == reply.status);
    }
    OpenChannelFields open;
    ReadOk(data, size, &open);
    ChannelReplyFields channelReply;
    if (ReadOk(data, size, &channelReply))
        Check(channelReply.totalLength == 24);
    RateControlFields rate, rate2;
    if (ReadOk(data, size, &rate) && Rewrite(rate, &rate2))
        Check(rate2.rate == rate.rate && rate2.targetId == rate.targetId);
    ParticipantInfoFields info, info2;
    if (ReadOk(data, size, &info) && Rewrite(info, &info2))
        Check(info2.userName == info.userName && info2.clientId == info.clientId);
    ParticipantGoneFields gone;
    ReadOk(data, size, &gone);
    ChannelDataFields channelData, channelData2;
    if (ReadOk(data, size, &channelData) && Rewrite(channelData, &channelData2))
        Check(channelData2.data == channelData.data && channelData2.tag == channelData.tag);
    ChatFields chat, chat2;
    if (ReadOk(data, size, &chat) && Rewrite(chat, &chat2))
        // A null target id is written as no target at all, so the message comes back public.
        Check(chat2.text == chat.text && chat2.isPrivate == (chat.isPrivate && !chat.targetId.isNull()));
    KeepAliveFields keepAlive;
    ReadOk(data, size, &keepAlive);
    WhiteboardChunkFields chunk, chunk2;
    if (ReadOk(data, size, &chunk) && Rewrite(chunk, &chunk2))
        Check(chunk2.data == chunk.data && chunk2.messageSize == chunk.messageSize);
    ModerationRequestFields request, request2;
    if (ReadOk(data, size, &request) && Rewrite(request, &request2))
        Check(request2.code == request.code && request2.value == request.value);
    ModerationGrantFields grant, grant2;
    if (ReadOk(data, size, &grant) && Rewrite(grant, &grant2))
        Check(grant2.subjectId == grant.subjectId && grant2.revoke == grant.revoke);
    ModerationStatusFields status;
    ReadOk(data, size, &status);
}

PacketAllocator *Pool()
{
    static PacketAllocator *pool = [] {
        auto *p = new PacketAllocator(QStringLiteral("PacketAllocator"));
        p->AddRef();
        return p;
    }();
    return pool;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("telarix.core.packet.warning=false"));
        return true;
    }();
    (void)quiet;

    ReadAll(data, size);

    // The same bytes as a stream would leave them in a pooled packet.
    IPacket *packet = nullptr;
    if (SUCCEEDED(Pool()->Allocate(&packet))) {
        uchar *frame = nullptr;
        int capacity = 0;
        if (SUCCEEDED(packet->GetFrameBuffer(&frame, &capacity))) {
            std::memcpy(frame, data, std::min(size, size_t(capacity)));
            ChatFields chat;
            ReadPacket(packet, &chat);
            ChannelDataFields channelData;
            ReadPacket(packet, &channelData);
        }
        packet->Release();
        // Every packet comes back zeroed.
        Check(SUCCEEDED(Pool()->Allocate(&packet)));
        packet->Release();
    }
    return 0;
}
