#pragma once

// What the chat and whiteboard managers share: the network context they are given once, and while
// attached to a call, the context's packet allocator and the call's INetworkCallDelivery.
//
// Threads: the GUI thread only, as its users.

#include "core/eventsource.h"
#include "core/refptr.h"

#include <QString>

namespace ZB {

class INetworkCall;
class INetworkCallDelivery;
class IPacketAllocator;
class NetworkContext;

class CallBoundMgr : public EventContainer
{
public:
    // Null gives E_FAIL and keeps the context held; otherwise stores it (no reference), S_OK.
    HRESULT SetNetworkContext(NetworkContext *context);
    // Detaches, then takes the context's packet allocator and the call's INetworkCallDelivery.
    // E_FAIL without a network context; any failure leaves the manager detached.
    HRESULT Attach(INetworkCall *call);
    // Releases allocator and delivery: S_OK when either was held, S_FALSE when neither. A manager
    // that keeps more per call drops it here too.
    virtual HRESULT Detach();
    bool IsAttached() const { return m_pDelivery && m_pAllocator; }

protected:
    explicit CallBoundMgr(const QString &name);
    ~CallBoundMgr() override;

    NetworkContext *m_pContext = nullptr;
    RefPtr<IPacketAllocator> m_pAllocator;
    RefPtr<INetworkCallDelivery> m_pDelivery;
};

} // namespace ZB
