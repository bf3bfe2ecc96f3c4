#pragma once

// The text chat of the current call: "TAHC" tagged ChannelData packets on the control channel, to
// every participant or to one, and the control channel's keep-alive.
//
// The presentation hub owns one ChatMgr ("ChatMgr"), gives it the network context once, attaches it
// to the call when the call is established and detaches it when the call ends, routes received
// "TAHC" packets to ParseChatPacket and is the sink of its IChatEvents.
//
// Threads: the GUI thread only (the thread that runs the call's sockets). No lock of its own; the
// call's send path is thread-safe.

#include "core/callboundmgr.h"

#include <QString>

namespace ZB {

class IPacket;

class IChatEvents : public virtual IBaseObject
{
public:
    // A received message; bPrivate when it was addressed to this participant alone.
    virtual HRESULT OnChat(const zbuid &sender, const QString &text, bool bPrivate) = 0;

protected:
    ~IChatEvents() = default;
};

class ChatMgr : public CallBoundMgr, public IChatEvents
{
public:
    // Header plus tag plus the 16-bit length; the text follows.
    static constexpr int kChatOverhead = 28;

    explicit ChatMgr(const QString &name);
    // Removes the event source, then detaches.
    ~ChatMgr() override;

    // Answers IChatEvents, then what EventContainer answers.
    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // SetNetworkContext, Attach, Detach and IsAttached are CallBoundMgr's.

    // One ChannelData packet (flags 14) tagged "TAHC" with the UTF-8 text, on the control channel;
    // private (flag TargetId and the target id) when bPrivate and `to` is not null. E_FAIL when
    // detached; E_UNEXPECTED, nothing sent, when the packet would pass 4096 bytes (4068 text
    // bytes to everybody, 4052 privately).
    HRESULT SendChat(const zbuid &to, const QString &text, bool bPrivate);
    // Header only: class KeepAlive, flags 12, 22 bytes, on the control channel. E_FAIL when
    // detached.
    HRESULT SendKeepAlive();
    // Reads a received chat packet and raises OnChat. A malformed packet raises nothing; the result
    // is then that of reading the packet's buffer (its failure, or success).
    HRESULT ParseChatPacket(IPacket *packet);

    // IChatEvents: raises OnChat to the sinks; the raise result (E_FAIL without a source).
    HRESULT OnChat(const zbuid &from, const QString &text, bool bPrivate) override;

private:
    Dispatcher *m_pChatMap = nullptr;
};

} // namespace ZB
