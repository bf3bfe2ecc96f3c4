#pragma once

// What a call needs of its moderation object, and how it gets one.
//
// A call creates its moderation object when it becomes established: the master kind when it was
// placed by this endpoint and the remote end is a conference client (terminal type 1), the
// participant kind otherwise. The call owns the object, hands it every received rights packet
// (classes 32, 35, 37) and forwards INetworkModeration to it; at Disconnect it calls
// Uninitialize and takes its packet allocator away, and deletes it once no operation runs in it
// any more (a sink may disconnect from inside a notification the object raised).
//
// The moderation classes implement ICallModeration and register their constructor with
// SetCallModerationFactory. Until one is registered, calls get CallModerationPlaceholder, which
// consumes request and grant packets without effect, passes status packets on and refuses every
// rights operation.

#include "core/baseobject.h"

#include <QString>

#include <functional>

namespace ZB {

class Call;
class IPacket;
class IPacketAllocator;

class ICallModeration
{
public:
    virtual ~ICallModeration() = default;

    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
    // Holds p (one reference), releasing the allocator held before; null only releases.
    virtual HRESULT SetPacketAllocator(IPacketAllocator *p) = 0;

    // Received packets of classes 32, 35 and 37. S_FALSE means "not consumed": the call then
    // passes the packet on to its sinks.
    virtual HRESULT OnRequestPacket(IPacket *packet) = 0;
    virtual HRESULT OnGrantPacket(IPacket *packet) = 0;
    virtual HRESULT OnStatusPacket(IPacket *packet) = 0;

    virtual HRESULT RequestPresentation(bool request) = 0;
    virtual HRESULT GrantPresentation(const zbuid &id, bool grant) = 0;
    virtual HRESULT RequestControl(bool request) = 0;
    virtual HRESULT GrantControl(const zbuid &id, bool grant) = 0;
    virtual HRESULT RequestMedia(zbuint32 code, bool request) = 0;
    virtual HRESULT GrantMedia(const zbuid &id, zbuint32 code, bool grant) = 0;

    // The call learnt that a participant is in the session (participant information) or left it.
    virtual void OnParticipant(const zbuid &id, bool present)
    {
        Q_UNUSED(id);
        Q_UNUSED(present);
    }
};

// Builds the moderation object of call: master when master is true. The debug name is
// "ModerationMaster" or "ModerationSlave". Returns null when it cannot be built.
using CallModerationFactory = std::function<ICallModeration *(Call *call, bool master)>;

// Replaces the factory every call uses from now on; an empty one restores the placeholder.
// Set it once at start-up, before calls exist (it is read without a lock).
void SetCallModerationFactory(CallModerationFactory factory);
ICallModeration *CreateCallModeration(Call *call, bool master);

// Stands in for the moderation classes until they are registered.
class CallModerationPlaceholder : public ICallModeration, public DebugObject
{
public:
    CallModerationPlaceholder(Call *call, bool master);
    ~CallModerationPlaceholder() override;

    bool IsMaster() const { return m_bMaster; }
    Call *GetCall() const { return m_pCall; }

    HRESULT Initialize() override;
    HRESULT Uninitialize() override;
    HRESULT SetPacketAllocator(IPacketAllocator *p) override;
    // S_OK: consumed, no effect.
    HRESULT OnRequestPacket(IPacket *packet) override;
    HRESULT OnGrantPacket(IPacket *packet) override;
    // S_FALSE: the sinks see it.
    HRESULT OnStatusPacket(IPacket *packet) override;
    // E_NOTIMPL.
    HRESULT RequestPresentation(bool request) override;
    HRESULT GrantPresentation(const zbuid &id, bool grant) override;
    HRESULT RequestControl(bool request) override;
    HRESULT GrantControl(const zbuid &id, bool grant) override;
    HRESULT RequestMedia(zbuint32 code, bool request) override;
    HRESULT GrantMedia(const zbuid &id, zbuint32 code, bool grant) override;

private:
    Call *m_pCall;
    bool m_bMaster;
    IPacketAllocator *m_pAllocator = nullptr; // one reference
};

} // namespace ZB
