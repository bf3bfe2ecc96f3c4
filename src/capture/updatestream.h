#pragma once

// Writer side of the screen update stream: the records a presenter sends in class-16 "KMRP"
// packets on the data channel of its call, and the packet header they travel under.
//
// Stream layout (all integers big-endian), records start at offset 26 of a packet:
//   DisplayFormat (10): 16 bytes - depth, width, height, tiles across/down, tile width,
//                       last-column width, tile height, last-row height.
//   Region (11):         9 bytes - left, top, right + 1, bottom + 1 (exclusive edges).
//   EndOfPresentation (12): 1 byte.
//   Tile (2 zlib, 3 JPEG, 4 QEP): 5-byte header - type, (last << 15 | tile number), length -
//                       then the payload, continued at offset 26 of the following packets when
//                       it does not fit.
// Packet flags: 4 = the data begins with a record header, 8 = the data ends at a record end.
// Writers never build packets above 4096 bytes.
//
// Pure functions; no state, any thread.

#include "foundation/zbtypes.h"

#include <QRect>

namespace ZB {

class DisplayContext;

enum KmrpRecordType : zbuint8 {
    KmrpFullFrame = 0,
    KmrpZlibTile = 2,
    KmrpJpegTile = 3,
    KmrpQepTile = 4,
    KmrpDisplayFormat = 10,
    KmrpRegion = 11,
    KmrpEndOfPresentation = 12,
};

namespace UpdateStream {

// Where the records begin: the 22-byte session header, then the tag "KMRP".
constexpr int kRecordOffset = 26;
// Largest packet a writer sends (the pooled payload buffer).
constexpr int kMaxPacketBytes = 4096;
// Room for records in an empty packet.
constexpr int kPacketRoom = kMaxPacketBytes - kRecordOffset; // 4070
constexpr int kTileHeaderBytes = 5;
constexpr int kDisplayFormatBytes = 16;
constexpr int kRegionBytes = 9;
constexpr zbuint8 kFlagRecordStart = 4;
constexpr zbuint8 kFlagRecordEnd = 8;
// Bit 15 of a tile header's second field.
constexpr zbuint16 kLastTileMark = 0x8000;

// Writes the 22-byte header (magic, class 16, flags, total length, an all-zero id: the call
// stamps its own) and the tag "KMRP" at 22. dst holds at least 26 bytes.
void WritePacketStart(zbuint8 *dst, zbuint8 flags, zbuint16 totalLength);
// Patches flags and total length of a packet started by WritePacketStart.
void SetPacketFlags(zbuint8 *packet, zbuint8 flags);
void SetPacketLength(zbuint8 *packet, zbuint16 totalLength);

// Each writes one record at dst (which holds the record's size) and returns its size.
int WriteDisplayFormat(zbuint8 *dst, const DisplayContext &context);
// rect has inclusive edges; each field keeps the low 16 bits of its value.
int WriteRegion(zbuint8 *dst, const QRect &rect);
int WriteEndOfPresentation(zbuint8 *dst);
int WriteTileHeader(zbuint8 *dst, int type, int tileNumber, bool last, zbuint16 length);

} // namespace UpdateStream
} // namespace ZB
