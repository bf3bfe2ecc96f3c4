/*
 * Keeps one counted reference to the packet allocator, hands out further ones on request, and sets
 * up the embedded local endpoint.
 */
#include "core/netcontext.h"

#include "core/packet.h"

namespace ZB {

NetworkContext::NetworkContext(const QString &debugName)
    : DebugObject(debugName), m_localEndpoint(QStringLiteral("EndpointDescriptor"))
{
    m_localEndpoint.SetTerminalType(kLocalTerminalType);
}

NetworkContext::~NetworkContext()
{
    SetPacketAllocator(nullptr);
}

HRESULT NetworkContext::SetPacketAllocator(IPacketAllocator *p)
{
    // Tested before the Release: dropping what may be the last reference would destroy the very
    // allocator that is to be kept.
    if (p == m_pAllocator)
        return S_FALSE;
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = p;
    if (!p)
        return S_FALSE;
    p->AddRef();
    return S_OK;
}

HRESULT NetworkContext::GetPacketAllocator(IPacketAllocator **out)
{
    if (!out)
        return E_POINTER;
    *out = m_pAllocator;
    if (!m_pAllocator)
        return E_FAIL;
    m_pAllocator->AddRef();
    return S_OK;
}

} // namespace ZB
