/*
 * Serialises packet headers and screen update records into memory the caller owns.
 * WritePacketStart opens a packet, the record writers return their size so that the caller can
 * advance, and SetPacketFlags and SetPacketLength patch the header once the contents are known.
 * The caller must ensure there is room, as no function is told the size of dst.
 */
#include "capture/updatestream.h"

#include "capture/displaycontext.h"
#include "core/packet.h"

namespace ZB::UpdateStream {

void WritePacketStart(zbuint8 *dst, zbuint8 flags, zbuint16 totalLength)
{
    PacketHeader header;
    header.packetClass = zbuint8(EPacketClass::ChannelData);
    header.flags = flags;
    header.totalLength = totalLength;
    header.Write(dst);
    Wire::Put32(dst + kPacketHeaderSize, TagPresentation);
}

// Offset 3 here and offset 4 below must match the layout PacketHeader::Write produces, because the
// header is patched in place.
void SetPacketFlags(zbuint8 *packet, zbuint8 flags) { packet[3] = flags; }

void SetPacketLength(zbuint8 *packet, zbuint16 totalLength) { Wire::Put16(packet + 4, totalLength); }

int WriteDisplayFormat(zbuint8 *dst, const DisplayContext &context)
{
    dst[0] = KmrpDisplayFormat;
    dst[1] = zbuint8(context.GetBitsPerPixel());
    Wire::Put16(dst + 2, zbuint16(context.GetWidth()));
    Wire::Put16(dst + 4, zbuint16(context.GetHeight()));
    // The tile counts get one byte each, so only values up to 255 survive.
    dst[6] = zbuint8(context.GetTilesAcross());
    dst[7] = zbuint8(context.GetTilesDown());
    Wire::Put16(dst + 8, zbuint16(context.GetTileWidth()));
    Wire::Put16(dst + 10, zbuint16(context.GetLastColumnWidth()));
    Wire::Put16(dst + 12, zbuint16(context.GetTileHeight()));
    Wire::Put16(dst + 14, zbuint16(context.GetLastRowHeight()));
    return kDisplayFormatBytes;
}

int WriteRegion(zbuint8 *dst, const QRect &rect)
{
    dst[0] = KmrpRegion;
    Wire::Put16(dst + 1, zbuint16(rect.left()));
    Wire::Put16(dst + 3, zbuint16(rect.top()));
    // QRect::right() is left + width - 1: a rectangle at 64 with width 32 has right 95 and is sent
    // as 96.
    Wire::Put16(dst + 5, zbuint16(rect.right() + 1));
    Wire::Put16(dst + 7, zbuint16(rect.bottom() + 1));
    return kRegionBytes;
}

int WriteEndOfPresentation(zbuint8 *dst)
{
    dst[0] = KmrpEndOfPresentation;
    return 1;
}

int WriteTileHeader(zbuint8 *dst, int type, int tileNumber, bool last, zbuint16 length)
{
    dst[0] = zbuint8(type);
    // The mask keeps the tile number out of bit 15, which carries the last mark: tile 5 is written
    // as 0x0005, or as 0x8005 when last.
    Wire::Put16(dst + 1, zbuint16((last ? kLastTileMark : 0) + (tileNumber & 0x7FFF)));
    Wire::Put16(dst + 3, length);
    return kTileHeaderBytes;
}

} // namespace ZB::UpdateStream
