// Binds the moderation classes to ZB::Call. Kept apart from moderation.cpp so that the classes can
// be used (and tested) against any IModerationHost without linking the call.

#include "core/call.h"
#include "core/moderation.h"

namespace ZB {

namespace {

// Forwards to the call that owns the moderation object; the call outlives it.
class CallModerationHost final : public IModerationHost
{
public:
    explicit CallModerationHost(Call *call) : m_pCall(call) {}

    EndpointDescriptor *GetLocalEndpoint() override { return m_pCall->GetLocalEndpoint(); }
    EndpointDescriptor *GetRemoteEndpoint() override { return m_pCall->GetRemoteEndpoint(); }
    HRESULT SendPacket(int channel, IPacket *packet) override
    {
        return m_pCall->SendPacket(channel, packet);
    }
    HRESULT RaiseMediaRequested(const zbuid &call, zbuint32 code, bool requested) override
    {
        return m_pCall->RaiseMediaRequested(call, code, requested);
    }
    HRESULT RaiseMediaGranted(const zbuid &call, zbuint32 code, bool granted) override
    {
        return m_pCall->RaiseMediaGranted(call, code, granted);
    }
    HRESULT RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                  const QString &name) override
    {
        return m_pCall->RaiseParticipantEnter(call, client, type, name);
    }

private:
    // A plain pointer without a reference: the call owns the moderation object, which owns this
    // adapter, so a counted reference would tie the call into a cycle.
    Call *m_pCall;
};

} // namespace

// The adapter is made first and kept in m_ownedHost, and m_pHost only borrows it. ReadOwnId comes
// last because it reaches the local descriptor through m_pHost. For a null call both pointers stay
// null.
Moderation::Moderation(Call *call, const QString &debugName)
    : DebugObject(debugName),
      m_ownedHost(MakeCallModerationHost(call))
{
    m_pHost = m_ownedHost.get();
    ReadOwnId();
}

// The peer's call id is read once, here, and kept. Without a host or a remote descriptor
// m_remoteId keeps its default value, so the remote descriptor must be in place before the call
// creates its master.
ModerationMaster::ModerationMaster(Call *call, const QString &debugName)
    : Moderation(call, debugName)
{
    if (Host() && Host()->GetRemoteEndpoint())
        Host()->GetRemoteEndpoint()->GetCallId(&m_remoteId);
}

ModerationSlave::ModerationSlave(Call *call, const QString &debugName)
    : Moderation(call, debugName)
{
}

std::unique_ptr<IModerationHost> MakeCallModerationHost(Call *call)
{
    if (!call)
        return nullptr;
    return std::make_unique<CallModerationHost>(call);
}

void RegisterModerationFactory()
{
    // The lambda captures nothing, so it depends on no object's lifetime. The caller gets a raw
    // pointer to delete, or null when the memory for the object can't be had.
    SetCallModerationFactory([](Call *call, bool master) -> ICallModeration * {
        if (master)
            return new (std::nothrow) ModerationMaster(call, QStringLiteral("ModerationMaster"));
        return new (std::nothrow) ModerationSlave(call, QStringLiteral("ModerationSlave"));
    });
}

} // namespace ZB
