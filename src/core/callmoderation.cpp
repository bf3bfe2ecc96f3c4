#include "core/callmoderation.h"

#include "core/packetpool.h"

namespace ZB {

namespace {

CallModerationFactory &Factory()
{
    // Built on first use, so registration during another file's static initialisation finds it
    // constructed.
    static CallModerationFactory factory;
    return factory;
}

} // namespace

void SetCallModerationFactory(CallModerationFactory factory)
{
    Factory() = std::move(factory);
}

ICallModeration *CreateCallModeration(Call *call, bool master)
{
    if (const CallModerationFactory &factory = Factory())
        return factory(call, master);
    // A failed allocation gives null here, as the factory contract allows, instead of throwing.
    return new (std::nothrow) CallModerationPlaceholder(call, master);
}

CallModerationPlaceholder::CallModerationPlaceholder(Call *call, bool master)
    : DebugObject(master ? QStringLiteral("ModerationMaster") : QStringLiteral("ModerationSlave")),
      m_pCall(call),
      m_bMaster(master)
{
}

CallModerationPlaceholder::~CallModerationPlaceholder()
{
    SetPacketAllocator(nullptr);
}

HRESULT CallModerationPlaceholder::Initialize()
{
    return m_pAllocator ? S_OK : E_UNEXPECTED;
}

HRESULT CallModerationPlaceholder::Uninitialize()
{
    SetPacketAllocator(nullptr);
    return S_OK;
}

HRESULT CallModerationPlaceholder::SetPacketAllocator(IPacketAllocator *p)
{
    // Referencing before releasing keeps the allocator alive when the same one is set again.
    if (p)
        p->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = p;
    // Null still releases the old allocator; E_FAIL only reports that none is held now.
    return p ? S_OK : E_FAIL;
}

HRESULT CallModerationPlaceholder::OnRequestPacket(IPacket *packet)
{
    return packet ? S_OK : E_POINTER;
}

HRESULT CallModerationPlaceholder::OnGrantPacket(IPacket *packet)
{
    return packet ? S_OK : E_POINTER;
}

HRESULT CallModerationPlaceholder::OnStatusPacket(IPacket *packet)
{
    return packet ? S_FALSE : E_POINTER;
}

HRESULT CallModerationPlaceholder::RequestPresentation(bool)
{
    // Refused for master and slave alike, as are the five operations below.
    return E_NOTIMPL;
}

HRESULT CallModerationPlaceholder::GrantPresentation(const zbuid &, bool)
{
    return E_NOTIMPL;
}

HRESULT CallModerationPlaceholder::RequestControl(bool)
{
    return E_NOTIMPL;
}

HRESULT CallModerationPlaceholder::GrantControl(const zbuid &, bool)
{
    return E_NOTIMPL;
}

HRESULT CallModerationPlaceholder::RequestMedia(zbuint32, bool)
{
    return E_NOTIMPL;
}

HRESULT CallModerationPlaceholder::GrantMedia(const zbuid &, zbuint32, bool)
{
    return E_NOTIMPL;
}

} // namespace ZB
