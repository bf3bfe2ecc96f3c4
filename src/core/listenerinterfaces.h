#pragma once

// The accepting side of direct calls as the network manager drives it, and the event through which
// it asks whether to take a call.

#include "core/baseobject.h"

#include <QString>

namespace ZB {

class INetworkCall;

class IListener : public virtual IBaseObject
{
public:
    // Listens on port on every local address; stops listening first.
    virtual HRESULT Listen(zbuint16 port) = 0;
    // Stops listening and drops the connections that wait for an answer and the accepted call.
    // S_FALSE when not listening.
    virtual HRESULT StopListening() = 0;
    // Accepts the caller that waits for an answer: out gets the new call (with a reference),
    // which becomes established when the caller opens its data channel. E_UNEXPECTED when
    // nobody waits.
    virtual HRESULT AcceptCall(INetworkCall **out) = 0;
    // Refuses the caller that waits for an answer. E_UNEXPECTED when nobody waits.
    virtual HRESULT RejectCall() = 0;

protected:
    ~IListener() = default;
};

// Raised by the listener when a caller's connect request arrived; results are ignored.
class IListenerEvents : public virtual IBaseObject
{
public:
    virtual HRESULT OnIncomingCall(const zbuid &call, const QString &name) = 0;

protected:
    ~IListenerEvents() = default;
};

} // namespace ZB
