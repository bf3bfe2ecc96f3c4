// Feeds arbitrary packets to a call's receive handlers in arbitrary states (no sockets): the
// connect and channel replies of the handshake, the queues of packets that arrive early, and the
// dispatch of the established control channel (rate control, participants, rights, status) into
// the real moderation classes: the participant kind through the call, the master kind directly.
// The sink may hang up or answer requests from inside the notifications, as the application's
// synchronous events do.
// Invariants: nothing is read outside a packet and nothing is used after its release
// (AddressSanitizer), the queues stay bounded, the presenter's request queue stays within its
// limit, the sinks only ever see packets whose bytes lie inside the frame buffer, and once the
// call is gone every packet is back in the pool.
//
// Input: records of [selector][length high][length low][bytes]. The selector picks the connection
// the packet arrives on (bit 0), the state the call is put in (bits 1-3), whether a control packet
// goes to the master instead of the call (bit 4), and what the sink does at its next moderation
// notification (bit 5: disconnect the call, bit 6: grant control to whoever asks). The bytes
// become the packet after its magic, with the total length set to the record's length (as the
// framing guarantees).

#include "core/call.h"
#include "core/callmoderation.h"
#include "core/moderation.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace ZB;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Looks at everything the call raises, as the network manager would.
class Sink : public RefCountObject, public INetworkCallNotification, public INetworkModerationNotification
{
public:
    Sink() : RefCountObject(QStringLiteral("FuzzSink")) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCallNotification)
            return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
        if (iid == IID_INetworkModerationNotification)
            return AnswerInterface(static_cast<INetworkModerationNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    HRESULT OnCallState(int, int) override { return S_OK; }
    // Re-entry from the notifications below.
    INetworkCall *call = nullptr;
    bool disconnectNext = false;
    bool grantRequests = false;
    HRESULT OnCallPacket(int channel, IPacket *packet) override
    {
        Check(packet && (channel == ChannelControl || channel == ChannelData));
        uchar *buffer = nullptr;
        uint length = 0;
        Check(SUCCEEDED(packet->GetBuffer(&buffer, &length)));
        Check(length >= 22 && length <= 5120);
        // Touch every byte the sink is told about.
        uint sum = 0;
        for (uint i = 0; i < length; ++i)
            sum += buffer[i];
        m_sum += sum;
        return S_OK;
    }
    HRESULT OnMediaRequested(const zbuid &id, zbuint32 code, bool requested) override
    {
        Reenter();
        if (grantRequests && requested && code == kRightControl && call) {
            RefPtr<INetworkModeration> moderation;
            if (SUCCEEDED(QueryInterfaceTo(call, IID_INetworkModeration, moderation)))
                moderation->GrantControl(id, true);
        }
        return S_OK;
    }
    HRESULT OnMediaGranted(const zbuid &, zbuint32, bool) override
    {
        Reenter();
        return S_OK;
    }
    HRESULT OnRateControl(zbuint32) override { return S_OK; }
    HRESULT OnParticipantEnter(const zbuid &, const zbuid &, ETerminalType, const QString &name) override
    {
        Check(name.toUtf8().size() <= 984 * 3);
        return S_OK;
    }
    HRESULT OnParticipantLeave(const zbuid &) override { return S_OK; }

private:
    void Reenter()
    {
        if (std::exchange(disconnectNext, false) && call)
            call->Disconnect();
    }

    uint m_sum = 0;
};

const int kStates[] = {CallIdle,        CallRequesting,           CallAccepted,    CallOpeningChannel,
                       CallEstablished, CallEstablishedEncrypted, CallDisconnected, CallFailed};
static_assert(std::size(kStates) == 8, "three selector bits pick the state");

// The remote end's call id: the only participant id, besides the server's null id, whose grants
// the moderation honours.
const zbuid kRemoteId = QUuid::fromRfc4122(QByteArray(16, '\x11'));

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The call logs every malformed packet; the fuzzer makes nothing else.
    QLoggingCategory::setFilterRules(QStringLiteral("telarix.*=false"));
    // Established calls get the real moderation classes, as the network manager arranges.
    RegisterModerationFactory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NetworkContext context(QStringLiteral("NetworkContext"));
    auto *poolObject = new PacketAllocator(QStringLiteral("PacketAllocator"));
    RefPtr<PacketAllocator> pool(poolObject);
    context.SetPacketAllocator(poolObject);

    RefPtr<Sink> sink(new Sink);
    {
        RefPtr<Call> call(new Call(QStringLiteral("Call")));
        call->SetNetworkContext(&context);
        call->SetLocalEndpoint(*context.GetLocalEndpoint());
        EndpointDescriptor remote(QStringLiteral("EndpointDescriptor"));
        remote.SetCallId(kRemoteId);
        remote.SetTerminalType(1);
        call->SetRemoteEndpoint(remote);
        sink->call = call.get();
        // The master kind belongs to calls this side placed; it is driven directly, through the
        // same call for its notifications.
        ModerationMaster master(call.get(), QStringLiteral("ModerationMaster"));
        master.SetPacketAllocator(poolObject);
        master.Initialize();
        zbuint32 callCookie = 0, moderationCookie = 0;
        IBaseObject *source = static_cast<INetworkCall *>(call.get());
        RefCountObject::AdviseSink(source, static_cast<INetworkCallNotification *>(sink.get()),
                                   IID_INetworkCallNotification, &callCookie);
        RefCountObject::AdviseSink(source, static_cast<INetworkModerationNotification *>(sink.get()),
                                   IID_INetworkModerationNotification, &moderationCookie);

        size_t pos = 0;
        while (pos + 3 <= size) {
            const uint8_t selector = data[pos];
            size_t length = (size_t(data[pos + 1]) << 8) | data[pos + 2];
            pos += 3;
            length = std::min(length, size - pos);
            const uint8_t *bytes = data + pos;
            pos += length;

            sink->disconnectNext = (selector & 0x20) != 0;
            sink->grantRequests = (selector & 0x40) != 0;
            // The state: establishment goes through EnterEstablished, so a moderation object
            // exists as it would in a real call.
            const int state = kStates[(selector >> 1) & 7];
            if (state == CallEstablished || state == CallEstablishedEncrypted) {
                int now = -1, error = 0;
                call->GetState(&now, &error);
                if (now != CallEstablished && now != CallEstablishedEncrypted)
                    call->EnterEstablished();
            } else {
                call->SetState(state, -2);
            }

            RefPtr<IPacket> packet;
            if (FAILED(poolObject->Allocate(packet.put())))
                break;
            uchar *buffer = nullptr;
            int capacity = 0;
            Check(SUCCEEDED(packet->GetFrameBuffer(&buffer, &capacity)));
            const size_t total = std::clamp<size_t>(length + 2, 22, size_t(capacity));
            std::memcpy(buffer + 2, bytes, std::min(length, total - 2));
            buffer[0] = 0x42;
            buffer[1] = 0x5A;
            buffer[4] = uchar(total >> 8);
            buffer[5] = uchar(total);
            uint checked = 0;
            Check(SUCCEEDED(packet->GetBuffer(&buffer, &checked)));

            if (selector & 1) {
                call->OnDataPacket(packet.get());
            } else if (selector & 0x10) {
                int cls = 0;
                packet->GetClass(&cls);
                if (cls == int(EPacketClass::ModerationRequest))
                    master.OnRequestPacket(packet.get());
                else if (cls == int(EPacketClass::ModerationGrant))
                    master.OnGrantPacket(packet.get());
                else
                    master.OnStatusPacket(packet.get());
            } else {
                call->OnControlPacket(packet.get());
            }
            Check(call->GetQueuedControlPackets() <= Call::kMaxQueuedPackets);
            Check(call->GetQueuedDataPackets() <= Call::kMaxQueuedPackets);
            if (auto *participant = dynamic_cast<ModerationSlave *>(call->GetModeration()))
                Check(participant->GetRequestCount() <= kMaxControlRequests);
        }
        master.Uninitialize();
        sink->call = nullptr;
        call->Disconnect();
        RefCountObject::UnadviseSink(source, IID_INetworkCallNotification, &callCookie);
        RefCountObject::UnadviseSink(source, IID_INetworkModerationNotification, &moderationCookie);
    }
    // The call is gone with its queues: every packet is back in the pool.
    Check(poolObject->GetFreeCount() == poolObject->GetCreatedCount());
    context.SetPacketAllocator(nullptr);
    return 0;
}
