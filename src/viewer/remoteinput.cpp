/*
 * Converts remote input messages between packet bytes and InputMessage. Both directions leave the
 * packet framing to ReadFields and WriteFields and deal only with the body, whose first byte is
 * the type and selects the layout. The offsets in the reader's and the writer's switch mirror each
 * other, so a layout change has to be made in both. No state is kept between calls.
 */
#include "viewer/remoteinput.h"

#include "core/hresult.h"

#include <algorithm>

namespace ZB {

namespace {

// Out-of-range coordinates stick to the nearest limit instead of wrapping: -5 becomes 0 and 70000
// becomes 65535.
zbuint16 Clamp16(int v)
{
    return zbuint16(std::clamp(v, 0, 0xFFFF));
}

} // namespace

// Checks the framing, then the packet class, then the length the type needs, before reading a
// field. Only the fields of the received type are filled in, so callers must look at type first.
HRESULT ReadInputMessage(const uchar *data, size_t size, InputMessage *out)
{
    if (!data || !out)
        return E_POINTER;
    // The header reader checks magic and length bounds; a target id flag on a packet too short
    // for one is read as if the flag were clear, and at least the tag must follow.
    ChannelDataFields fields;
    if (FAILED(ReadFields(data, size, &fields)))
        return S_FALSE;
    if (fields.packetClass != EPacketClass::ChannelData)
        return S_FALSE;
    // "remaining" in the message rules: the type byte and what follows it.
    const QByteArray &body = fields.data;
    const qsizetype remaining = body.size();
    if (remaining < 1)
        return S_FALSE;
    const auto *p = reinterpret_cast<const uchar *>(body.constData());

    // Written before the type is checked, so a later S_FALSE can leave *out partly changed.
    out->sender = fields.id;
    out->hasTarget = fields.hasTarget;
    out->target = fields.hasTarget ? fields.targetId : zbuid();
    switch (p[0]) {
    case zbuint8(EInputType::Cursor):
        // The minimum lengths count the type byte: here 1 + 1 + 2 + 2 = 6.
        if (remaining < 6)
            return S_FALSE;
        out->type = EInputType::Cursor;
        out->shape = p[1];
        out->x = Wire::Get16(p + 2);
        out->y = Wire::Get16(p + 4);
        return S_OK;
    case zbuint8(EInputType::Clipboard): {
        if (remaining < 7)
            return S_FALSE;
        const int n = Wire::Get16(p + 5);
        // The 7 bytes are type, format and length, so a 3-byte text needs exactly 10. Unlike the
        // fixed layouts, extra bytes are refused here.
        if (n + 7 != remaining)
            return S_FALSE;
        out->type = EInputType::Clipboard;
        out->format = Wire::Get32(p + 1);
        // Copies the text, since the body it is read from goes away with fields on return.
        out->text = QByteArray(reinterpret_cast<const char *>(p + 7), n);
        return S_OK;
    }
    case zbuint8(EInputType::Mouse):
        if (remaining < 10)
            return S_FALSE;
        out->type = EInputType::Mouse;
        out->event = p[1];
        out->x = Wire::Get16(p + 2);
        out->y = Wire::Get16(p + 4);
        // The cast restores the sign, so a wheel delta of -120 arrives as such.
        out->data = zbint32(Wire::Get32(p + 6));
        return S_OK;
    case zbuint8(EInputType::Key):
        if (remaining < 6)
            return S_FALSE;
        out->type = EInputType::Key;
        out->msg = p[1];
        out->ascii = p[2];
        out->flags = Wire::Get16(p + 3);
        out->vk = p[5];
        return S_OK;
    default:
        return S_FALSE;
    }
}

// Builds the body for the type first and lets WriteFields add the framing, so the refusals in the
// switch leave the buffer untouched.
HRESULT WriteInputMessage(uchar *buffer, int capacity, const InputMessage &msg, uint *total)
{
    ChannelDataFields fields;
    fields.packetClass = EPacketClass::ChannelData;
    fields.flags = EPacketFlag::RecordStart | EPacketFlag::RecordEnd;
    fields.id = msg.sender;
    fields.tag = TagInput;

    QByteArray body;
    // Sized for the largest fixed body, the mouse message; clipboard text is appended separately.
    uchar b[10] = {};
    switch (msg.type) {
    case EInputType::Cursor:
        b[0] = zbuint8(EInputType::Cursor);
        // Only the low byte is sent; unlike the coordinates, the one-byte fields are not clamped.
        b[1] = uchar(msg.shape);
        Wire::Put16(b + 2, Clamp16(msg.x));
        Wire::Put16(b + 4, Clamp16(msg.y));
        body = QByteArray(reinterpret_cast<const char *>(b), 6);
        break;
    case EInputType::Clipboard:
        // Tested before the length is narrowed to 16 bits below, so the length field matches the
        // text that follows.
        if (msg.text.size() > kMaxClipboardBytes)
            return E_UNEXPECTED;
        b[0] = zbuint8(EInputType::Clipboard);
        Wire::Put32(b + 1, msg.format);
        Wire::Put16(b + 5, zbuint16(msg.text.size()));
        body = QByteArray(reinterpret_cast<const char *>(b), 7) + msg.text;
        break;
    case EInputType::Mouse:
        b[0] = zbuint8(EInputType::Mouse);
        b[1] = uchar(msg.event);
        Wire::Put16(b + 2, Clamp16(msg.x));
        Wire::Put16(b + 4, Clamp16(msg.y));
        Wire::Put32(b + 6, zbuint32(msg.data));
        body = QByteArray(reinterpret_cast<const char *>(b), 10);
        break;
    case EInputType::Key:
        b[0] = zbuint8(EInputType::Key);
        b[1] = uchar(msg.msg);
        b[2] = uchar(msg.ascii);
        Wire::Put16(b + 3, zbuint16(msg.flags));
        b[5] = uchar(msg.vk);
        body = QByteArray(reinterpret_cast<const char *>(b), 6);
        break;
    default:
        return E_INVALIDARG;
    }
    // Every message but the cursor names its one receiver (the writer adds flag bit 0 and the
    // id; the input manager sends none of them without a target).
    if (msg.type != EInputType::Cursor)
        fields.targetId = msg.target;
    fields.data = body;
    return WriteFields(buffer, capacity, fields, total);
}

} // namespace ZB
