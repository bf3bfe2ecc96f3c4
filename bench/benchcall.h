#pragma once

// What the benchmarks that place calls share: a network context of their own and a watch of a
// call's state.

#include "core/baseobject.h"
#include "core/call.h"
#include "core/netcontext.h"
#include "core/packetpool.h"

#include <QString>
#include <QUuid>

namespace benchsupport {

// A network context with a packet pool and a local endpoint of its own, named `user`.
inline ZB::NetworkContext *MakeContext(const QString &user)
{
    auto *context = new ZB::NetworkContext(QStringLiteral("NetworkContext"));
    auto *pool = new ZB::PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    context->SetPacketAllocator(pool);
    pool->Release();
    ZB::EndpointDescriptor *local = context->GetLocalEndpoint();
    local->SetClientId(QUuid::createUuid());
    local->SetSessionId(QUuid::createUuid());
    local->SetUserName(user);
    return context;
}

// The state a call last reported.
class CallStateWatch : public ZB::RefCountObject, public ZB::INetworkCallNotification
{
public:
    CallStateWatch() : RefCountObject(QStringLiteral("CallStateWatch")) {}
    HRESULT QueryInterface(const ZB::GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == ZB::IID_INetworkCallNotification)
            return AnswerInterface(static_cast<ZB::INetworkCallNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }
    HRESULT OnCallState(int s, int) override
    {
        state = s;
        return S_OK;
    }
    HRESULT OnCallPacket(int, ZB::IPacket *) override { return S_OK; }
    int state = -1;
};

} // namespace benchsupport
