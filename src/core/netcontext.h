#pragma once

// The shared environment of the network objects: the packet pool every sender takes its packets
// from, and the local user's endpoint descriptor. The network manager embeds exactly one and hands
// out plain (uncounted) pointers to it.
//
// No lock: changed on the thread that runs the network objects. The capture thread only takes
// the allocator through GetPacketAllocator; the allocator itself is safe across threads.

#include "core/baseobject.h"
#include "core/endpoint.h"

namespace ZB {

class IPacketAllocator;

class NetworkContext : public DebugObject
{
public:
    // Terminal type of the local endpoint from construction on: a conference client.
    static constexpr int kLocalTerminalType = 1;

    // No allocator; the local endpoint is named "EndpointDescriptor" and has terminal type 1.
    explicit NetworkContext(const QString &debugName);
    // Drops the allocator (SetPacketAllocator(nullptr)).
    ~NetworkContext() override;

    NetworkContext(const NetworkContext &) = delete;
    NetworkContext &operator=(const NetworkContext &) = delete;

    // The pointer already held: S_FALSE, nothing changes. Otherwise releases the held allocator
    // and keeps p: S_FALSE for null, S_OK (with a reference taken) for an allocator.
    HRESULT SetPacketAllocator(IPacketAllocator *p);
    // *out = the held allocator with a reference for the caller; E_FAIL (and null) when none.
    HRESULT GetPacketAllocator(IPacketAllocator **out);
    // The embedded local endpoint; never null, lives as long as the context.
    EndpointDescriptor *GetLocalEndpoint() { return &m_localEndpoint; }

private:
    IPacketAllocator *m_pAllocator = nullptr; // one reference held
    EndpointDescriptor m_localEndpoint;
};

} // namespace ZB
