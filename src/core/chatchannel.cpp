/*
 * Sends and receives the text messages of a call, one packet per message. Both send methods take
 * an empty packet from the allocator, let WritePacket fill it and pass it to the delivery object
 * on ChannelControl, and both give up with E_FAIL while either object is not set. Receiving runs
 * the other way: ParseChatPacket checks and decodes the raw buffer, then calls this object's own
 * OnChat, which raises the message to the sinks on m_pChatMap. Whoever calls OnChat directly
 * therefore reaches the same sinks as a received packet.
 */
#include "core/chatchannel.h"

#include "core/callinterfaces.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/trace.h"

namespace ZB {

namespace {

// A null id reads as public, so a private message addressed to nobody is traced the way SendChat
// really sends it.
QString TargetText(const zbuid &id)
{
    return id.isNull() ? QStringLiteral("<public>") : id.toString(QUuid::WithBraces).toUpper();
}

} // namespace

ChatMgr::ChatMgr(const QString &name) : CallBoundMgr(name)
{
    AddEventSource(IID_IChatEvents, &m_pChatMap, QStringLiteral("ChatMgr.m_pChatMap"));
}

ChatMgr::~ChatMgr()
{
    RemoveEventSource(IID_IChatEvents, &m_pChatMap);
    Detach();
}

HRESULT ChatMgr::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IChatEvents)
        return AnswerInterface(static_cast<IChatEvents *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

HRESULT ChatMgr::SendChat(const zbuid &to, const QString &text, bool bPrivate)
{
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("%1 SendChat (call:%2) = '%3'")
                                 .arg(GetDebugName(), TargetText(bPrivate ? to : zbuid()), text));
    if (!m_pDelivery || !m_pAllocator)
        return E_FAIL;
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ChatFields f;
    // A private message to nobody in particular goes to everybody.
    if (bPrivate && !to.isNull())
        f.targetId = to;
    f.text = text.toUtf8();
    // Messages are never split: one that does not fit in a packet is refused (E_UNEXPECTED).
    hr = WritePacket(packet.get(), f);
    if (FAILED(hr))
        return hr;
    return m_pDelivery->SendPacket(ChannelControl, packet.get());
}

HRESULT ChatMgr::SendKeepAlive()
{
    if (!m_pDelivery || !m_pAllocator)
        return E_FAIL;
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    hr = WritePacket(packet.get(), KeepAliveFields());
    if (FAILED(hr))
        return hr;
    return m_pDelivery->SendPacket(ChannelControl, packet.get());
}

HRESULT ChatMgr::ParseChatPacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    uchar *buffer = nullptr;
    uint total = 0;
    const HRESULT hr = packet->GetBuffer(&buffer, &total);
    if (FAILED(hr))
        return hr;
    // At least 22 bytes are required because the sender id is read from bytes 6 to 21 and because
    // the unsigned subtraction of the header size below would wrap on less. A packet of another
    // class is dropped with the success code of GetBuffer.
    if (!buffer || total <= 21 || buffer[2] != zbuint8(EPacketClass::ChannelData))
        return hr;
    const zbuid sender = Wire::GetUid(buffer + 6);
    size_t p = kPacketHeaderSize;
    size_t remaining = total - kPacketHeaderSize;
    bool isPrivate = false;
    // A TargetId flag without room for the id is read as a public message after the header.
    if (HasFlag(buffer[3], EPacketFlag::TargetId) && remaining >= size_t(kPacketTargetIdSize)) {
        p += kPacketTargetIdSize;
        remaining -= kPacketTargetIdSize;
        isPrivate = true;
    }
    if (remaining < 4)
        return hr;
    p += 4; // the tag; the hub routed by it
    remaining -= 4;
    if (remaining < 2)
        return hr;
    const size_t length = Wire::Get16(buffer + p);
    // The check above keeps this subtraction from wrapping. In a public packet of 33 bytes, 11
    // follow the header and 7 follow the tag, so a length of up to 5 is accepted; bytes beyond the
    // stated length are ignored.
    if (length > remaining - 2)
        return hr;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(buffer + p + 2), qsizetype(length));
    OnChat(sender, text, isPrivate);
    return hr;
}

HRESULT ChatMgr::OnChat(const zbuid &from, const QString &text, bool bPrivate)
{
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("%1 OnChat (call:%2) = \n'%3'")
                                 .arg(GetDebugName(), bPrivate ? TargetText(from)
                                                               : QStringLiteral("<public>"),
                                      text));
    return Raise<IChatEvents>(m_pChatMap, IID_IChatEvents, [&](IChatEvents *sink) {
        return sink->OnChat(from, text, bPrivate);
    });
}

} // namespace ZB
