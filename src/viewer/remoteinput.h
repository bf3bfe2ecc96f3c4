#pragma once

// Remote input messages: class-16 session packets tagged "KMOI" that carry remote control and the
// clipboard between participants, always on the call's control channel.
//
// Layout after the 22-byte header (multi-byte fields big-endian):
//   [16-byte target id, with header flag bit 0]  "KMOI"  type  body
//   type 0 cursor     flags 12, no target: shape u8, x u16, y u16                     total 32
//   type 1 clipboard  flags 13: format u32 (1 = UTF-8 text), n u16, n bytes of text   total 49+n
//   type 2 mouse      flags 13: event u8, x u16, y u16, data i32 (wheel delta)        total 52
//   type 3 key        flags 13: msg u8, ascii u8, flags u16, vk u8 (Windows key code) total 48
//
// The reader and writer here are pure functions over bytes; who may send what, and what a
// receiver does with it, is the input manager's business (viewer/inputmanager.h).

#include "core/packet.h"

#include <QByteArray>
#include <QUuid>

namespace ZB {

enum class EInputType : zbuint8 {
    Cursor = 0,
    Clipboard = 1,
    Mouse = 2,
    Key = 3,
};

// Mouse event codes.
enum EMouseEvent : int {
    MouseMove = 1,
    MouseWheel = 2,
    MouseLeftDown = 3,
    MouseLeftDouble = 4,
    MouseLeftUp = 5,
    MouseMiddleDown = 6,
    MouseMiddleDouble = 7,
    MouseMiddleUp = 8,
    MouseRightDown = 9,
    MouseRightDouble = 10,
    MouseRightUp = 11,
};

// Key message kinds.
enum EKeyMsg : int {
    KeyMsgDown = 1,
    KeyMsgUp = 2,
    KeyMsgReset = 3, // the receiver forgets held modifiers and buttons; no key is posted
};

constexpr zbuint32 kClipboardFormatUtf8 = 1;
// Bytes of the header, target id, tag, type byte and the clipboard fields before the text.
constexpr int kClipboardOverhead = 49;
// The packet buffer holds 4096 bytes, which leaves this much clipboard text.
constexpr int kMaxClipboardBytes = kPacketPayloadSize - kClipboardOverhead;

constexpr int kCursorMessageSize = 32;
constexpr int kMouseMessageSize = 52;
constexpr int kKeyMessageSize = 48;

struct InputMessage
{
    zbuid sender;          // header id
    bool hasTarget = false;
    zbuid target;          // with hasTarget
    EInputType type = EInputType::Cursor;

    // Cursor: shape, x, y. Mouse: event, x, y, data.
    int shape = 0;
    int event = 0;
    int x = 0;
    int y = 0;
    int data = 0;
    // Key.
    int msg = 0;
    int ascii = 0;
    int flags = 0;
    int vk = 0;
    // Clipboard.
    zbuint32 format = 0;
    QByteArray text; // exactly n bytes as received
};

// Reads one received packet of size bytes. S_OK: *out holds a message. S_FALSE: the bytes are no
// usable input message (not a well-formed class-16 packet, too short for its type, an unknown
// type, a clipboard length that does not match exactly); *out is then unspecified. E_POINTER for
// null arguments. Never reads outside [data, data + size) nor past the packet's total length;
// bytes beyond a cursor, mouse or key body are ignored. The tag itself is not examined: packets
// reach this reader because their tag is "KMOI".
HRESULT ReadInputMessage(const uchar *data, size_t size, InputMessage *out);

// Writes the message of msg.type into buffer (zeroed, capacity bytes): header with class 16,
// flags 12 and id msg.sender, then for every type but the cursor the target id (and flag bit 0)
// when msg.target is not null, then the tag and the body. Coordinates are clamped to the 16-bit field. *total receives the packet length.
// E_UNEXPECTED when it would not fit (a clipboard text over kMaxClipboardBytes), nothing written;
// E_INVALIDARG for an unknown type.
HRESULT WriteInputMessage(uchar *buffer, int capacity, const InputMessage &msg, uint *total = nullptr);

} // namespace ZB
