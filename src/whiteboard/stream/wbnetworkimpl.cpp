/*
 * Encodes each whiteboard operation as one framed message and turns received messages back into
 * callback calls. Sends that go through Transmit are appended to the open batch with the same key,
 * or handed to SendData at once if there is none; pointer and map messages skip that step.
 * SendBatch opens a batch and later flushes it as one packet. Decode mirrors the senders field by
 * field, so the write order in a Send method and the read order in its case must change together.
 */
#include "whiteboard/stream/wbnetworkimpl.h"

#include "whiteboard/stream/wbmessagestream.h"

#include "foundation/log.h"

namespace ZB {

namespace {

// Pointer settings only the presenter may change for everybody; "gpp" (a request for them)
// may come from anyone.
bool isPresenterPointerSetting(short workbookId, short slideId, bool shown, const QVariantMap &map)
{
    // A setting is addressed to no slide and has the flag off, the same test OnPointer uses. With
    // workbook 3, slide 2 the message is a position, whatever keys its map holds.
    if (workbookId != -1 || slideId != -1 || shown)
        return false;
    // The request is tested first because OnPointer also handles it first and returns: a map with
    // both "gpp" and "cp" is only answered there and clears nothing.
    if (map.contains(QStringLiteral("gpp")))
        return false;
    return map.contains(QStringLiteral("cp")) || map.contains(QStringLiteral("lp"))
           || map.contains(QStringLiteral("pn"));
}

// Messages that change the shared workbooks for everybody, and the hello, whose reply keys
// ("rcv", "rcp") tell this client it cannot take part: a participant's own claim must not.
bool isPresenterOnly(quint8 type)
{
    // Pointer, map and batch messages are left out. For a pointer the type alone does not decide,
    // so Decode checks it after reading its body.
    switch (type) {
    case WbMsgHello:
    case WbMsgCommand:
    case WbMsgCurrentSlide:
    case WbMsgUndoIndex:
    case WbMsgImage:
    case WbMsgInfo:
    case WbMsgImageReference:
    case WbMsgRemove:
        return true;
    default:
        return false;
    }
}

void logDropped(int type)
{
    LogMessage(QStringLiteral("Whiteboard: message of type %1 from a participant who does not "
                              "present the whiteboard ignored")
                   .arg(type),
               LogMore);
}

} // namespace

WbNetworkImpl::WbNetworkImpl(IWbBoard *board) : m_board(board) {}

WbNetworkImpl::~WbNetworkImpl() = default;

bool WbNetworkImpl::Listen(IZB_WhiteboardNetworkCallback *callback)
{
    // Stored before the hook runs, so an override of DoListen already finds the callback in place.
    m_callback = callback;
    return DoListen();
}

bool WbNetworkImpl::IsConnected()
{
    return false;
}

bool WbNetworkImpl::ConnectToServer(IZB_WhiteboardNetworkCallback *callback)
{
    m_callback = callback;
    return DoConnectToServer();
}

QString WbNetworkImpl::BatchKey(int workbookId, int slideId)
{
    // Ids are narrowed to the 16 bits they have on the wire, so equal wire ids give equal keys.
    // Workbook 3 with slide 2 gives "3:2"; slide -1, or 65535 which narrows to -1, gives "3", as
    // does any other negative slide.
    const short wb = short(workbookId);
    const short slide = short(slideId);
    if (slide >= 0)
        return QStringLiteral("%1:%2").arg(wb).arg(slide);
    return QString::number(wb);
}

void WbNetworkImpl::Transmit(int workbookId, int slideId, const QByteArray &packet)
{
    // Only an exact key match holds a message back: an open batch "3" does not catch a message for
    // "3:2", which goes out at once and so overtakes what the batch holds. The result of SendData
    // is not passed on.
    auto open = m_batches.find(BatchKey(workbookId, slideId));
    if (open != m_batches.end()) {
        open->second.append(packet);
        return;
    }
    SendData(packet);
}

bool WbNetworkImpl::SendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                                const QVariantMap &map)
{
    WbMessageStream s;
    // The type byte comes first because Decode picks the layout of everything after it by that
    // byte.
    s.WriteUInt8(WbMsgCommand).WriteInt16(workbookId).WriteInt16(slideId).WriteInt32(itemId);
    s.WriteInt32(undoIndex).WriteVariantMap(map);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

// Does nothing here; a transport that has a hello to send overrides it.
void WbNetworkImpl::SendHello(const QString &) {}

bool WbNetworkImpl::SendPointer(int workbookId, int slideId, int pointerId, bool flag,
                                const QVariantMap &map)
{
    // Receivers take pointer byte 0 of a position message as their own slide pointer; a
    // participant whose id ends in a zero byte points under a fixed other byte instead.
    const bool settings = workbookId == -1 && slideId == -1 && !flag;
    // An id of 768 (0x300) has low byte 0 and is sent as 0xFF, the same byte as id 255. Settings
    // keep their byte, since OnPointer acts on them without looking at the id.
    if (!settings && (pointerId & 0xFF) == 0)
        pointerId = kZeroPointerSubstitute;
    WbMessageStream s;
    s.WriteUInt8(WbMsgPointer).WriteInt16(workbookId).WriteInt16(slideId);
    s.WriteUInt8(quint8(pointerId)).WriteBool(flag).WriteVariantMap(map);
    // Sent past Transmit, so a pointer moves at once even while a batch for its slide is open.
    SendData(s.Framed());
    return true;
}

bool WbNetworkImpl::SendCurrentSlide(int workbookId, int slideId, bool flag)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgCurrentSlide).WriteInt16(workbookId).WriteInt16(slideId).WriteBool(flag);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

bool WbNetworkImpl::SendRemove(int workbookId, int slideId)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgRemove).WriteInt16(workbookId).WriteInt16(slideId);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

bool WbNetworkImpl::SendUndoIndex(int workbookId, int slideId, int undoIndex, bool flag)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgUndoIndex).WriteInt16(workbookId).WriteInt16(slideId);
    s.WriteInt32(undoIndex).WriteBool(flag);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

bool WbNetworkImpl::SendImage(int workbookId, int imageId, const QString &format,
                              const QByteArray &bytes)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgImage).WriteInt16(workbookId).WriteInt16(imageId);
    s.WriteString(format).WriteByteArray(bytes);
    // An image belongs to the workbook and not to one slide, so it waits only in a batch opened
    // with a negative slide id.
    Transmit(workbookId, -1, s.Framed());
    return true;
}

bool WbNetworkImpl::SendImageReference(int workbookId, int slideId, int imageId, bool add)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgImageReference).WriteInt16(workbookId).WriteInt16(slideId);
    s.WriteInt16(imageId).WriteBool(add);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

bool WbNetworkImpl::SendInfo(int workbookId, int slideId, const QVariantMap &map)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgInfo).WriteInt16(workbookId).WriteInt16(slideId).WriteVariantMap(map);
    Transmit(workbookId, slideId, s.Framed());
    return true;
}

bool WbNetworkImpl::SendMap(const QVariantMap &map)
{
    WbMessageStream s;
    s.WriteUInt8(WbMsgMap).WriteVariantMap(map);
    SendData(s.Framed());
    return true;
}

// The batch is opened before the begin marker is transmitted and closed after the end marker, so
// both markers travel inside the packet, around the held messages. Batches do not nest: a second
// begin for an open key keeps the bytes and adds another marker, and the first end flushes
// everything. An end with no open batch is sent alone.
bool WbNetworkImpl::SendBatch(int workbookId, int slideId, bool begin)
{
    const QString key = BatchKey(workbookId, slideId);
    if (begin && m_batches.find(key) == m_batches.end())
        m_batches.emplace(key, QByteArray());
    WbMessageStream s;
    s.WriteUInt8(WbMsgBatch).WriteInt16(workbookId).WriteInt16(slideId).WriteBool(begin);
    Transmit(workbookId, slideId, s.Framed());
    if (!begin) {
        auto open = m_batches.find(key);
        if (open != m_batches.end()) {
            // The bytes are taken out and the entry erased before sending, so anything sent for
            // this key from within SendData starts outside the finished batch and cannot disturb
            // the iterator.
            const QByteArray packet = open->second;
            m_batches.erase(open);
            if (!packet.isEmpty())
                SendData(packet);
        }
    }
    return true;
}

bool WbNetworkImpl::Decode(WbMessageStream &stream, bool senderMayPresent)
{
    // The cast makes the byte unsigned before the range check: 0xFF becomes 255 and is refused,
    // where -1 would pass as not greater than the last type.
    const quint8 type = quint8(stream.ReadInt8());
    if (type > kLastWbMessageType)
        return false;
    // True means that the type is known, not that a callback ran; a dropped message gives the same
    // answer.
    if (!m_callback)
        return true;
    const bool gated = !senderMayPresent;
    // Dropped by type before any of the body is read.
    if (gated && isPresenterOnly(type)) {
        logDropped(type);
        return true;
    }
    switch (type) {
    case WbMsgHello:
        m_callback->OnHello(stream.ReadVariantMap());
        break;
    case WbMsgCommand: {
        // Fields are read into locals one statement at a time because C++ does not fix the order
        // in which call arguments are evaluated; reads placed inside the call could swap fields.
        // Messages with a single field can read it in the call.
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const int item = stream.ReadInt32();
        const int undo = stream.ReadInt32();
        const QVariantMap map = stream.ReadVariantMap();
        m_callback->OnCommand(wb, slide, item, undo, map);
        break;
    }
    case WbMsgPointer: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        // The byte comes back signed: the substitute 0xFF arrives as -1 and 200 as -56. OnPointer
        // only needs it to differ from 0.
        const signed char id = stream.ReadInt8();
        const bool shown = stream.ReadBool();
        const QVariantMap map = stream.ReadVariantMap();
        // The whole body has to be read first, since ids, flag and map keys together tell a
        // setting from a position.
        if (gated && isPresenterPointerSetting(wb, slide, shown, map))
            logDropped(type);
        else
            m_callback->OnPointer(wb, slide, id, shown, map);
        break;
    }
    case WbMsgCurrentSlide: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const bool flag = stream.ReadBool();
        m_callback->OnCurrentSlide(wb, slide, flag);
        break;
    }
    case WbMsgUndoIndex: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const int undo = stream.ReadInt32();
        const bool flag = stream.ReadBool();
        m_callback->OnUndoIndex(wb, slide, undo, flag);
        break;
    }
    case WbMsgImage: {
        const short wb = stream.ReadInt16();
        const short image = stream.ReadInt16();
        const QString format = stream.ReadString();
        const QByteArray bytes = stream.ReadByteArray();
        m_callback->OnImage(wb, image, format, bytes);
        break;
    }
    case WbMsgInfo: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const QVariantMap map = stream.ReadVariantMap();
        m_callback->OnInfo(wb, slide, map);
        break;
    }
    case WbMsgMap:
        m_callback->OnMap(stream.ReadVariantMap());
        break;
    case WbMsgImageReference: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const short image = stream.ReadInt16();
        const bool add = stream.ReadBool();
        m_callback->OnImageReference(wb, slide, image, add);
        break;
    }
    case WbMsgRemove: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        m_callback->OnRemove(wb, slide);
        break;
    }
    case WbMsgBatch: {
        const short wb = stream.ReadInt16();
        const short slide = stream.ReadInt16();
        const bool begin = stream.ReadBool();
        // Only the marker is reported; the messages between begin and end arrive through their own
        // Decode calls.
        m_callback->OnBatch(wb, slide, begin);
        break;
    }
    // Every type up to kLastWbMessageType has a case, so this is reached only when the enum grows
    // without a case being added here.
    default:
        return false;
    }
    return true;
}

} // namespace ZB
