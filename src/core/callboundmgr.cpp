/*
 * Binds a manager to one call at a time, pairing the context's packet allocator with the call's
 * delivery interface; the context must be set first.
 */
#include "core/callboundmgr.h"

#include "core/callinterfaces.h"
#include "core/netcontext.h"
#include "core/packet.h"

namespace ZB {

CallBoundMgr::CallBoundMgr(const QString &name) : EventContainer(name) {}

CallBoundMgr::~CallBoundMgr() = default;

HRESULT CallBoundMgr::SetNetworkContext(NetworkContext *context)
{
    if (!context)
        return E_FAIL;
    m_pContext = context;
    return S_OK;
}

HRESULT CallBoundMgr::Attach(INetworkCall *call)
{
    // Runs before the checks, so even a refused Attach ends the previous binding.
    Detach();
    if (!m_pContext)
        return E_FAIL;
    if (!call)
        return E_POINTER;
    HRESULT hr = m_pContext->GetPacketAllocator(m_pAllocator.put());
    if (SUCCEEDED(hr))
        hr = QueryInterfaceTo(call, IID_INetworkCallDelivery, m_pDelivery);
    if (FAILED(hr)) {
        // Drops an allocator already taken when the delivery query fails.
        Detach();
        return hr;
    }
    return S_OK;
}

HRESULT CallBoundMgr::Detach()
{
    const bool held = m_pAllocator || m_pDelivery;
    m_pAllocator.reset();
    m_pDelivery.reset();
    return held ? S_OK : S_FALSE;
}

} // namespace ZB
