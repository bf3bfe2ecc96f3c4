/*
 * Encodes typed values into a list of fixed-size chunks and decodes them from one current message.
 * The writer appends at the end of the last chunk, and the length is worked out only when the
 * message is framed. The reader alternates between a header and a body, with the pending length as
 * its only state between pieces, and its typed reads move one shared position forward. Reads must
 * therefore follow the order of the writes. Variants, lists and maps are built on the primitives,
 * and lists recurse through variants with a depth count.
 */
#include "whiteboard/stream/wbmessagestream.h"

#include "foundation/log.h"

#include <cstring>

namespace ZB {

namespace {

// Bool is left out because it has its own tag; WriteVariant tests this first, so a bool listed
// here would be written as an integer.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

void logUnwritable(const QVariant &value)
{
    // An invalid variant's type has no name, so the null pointer is replaced before it reaches the
    // string.
    LogMessage(QStringLiteral("Whiteboard: a value of type %1 has no tag in the message stream")
                   .arg(QLatin1String(value.metaType().name() ? value.metaType().name() : "invalid")),
               LogMore);
}

} // namespace

WbMessageStream::WbMessageStream()
{
    // The writing methods use m_chunks.back() unchecked, so there must be a chunk from the start.
    NewChunk();
}

WbMessageStream::~WbMessageStream() = default;

void WbMessageStream::NewChunk()
{
    m_chunks.push_back(std::make_unique<Chunk>());
}

char *WbMessageStream::Reserve(int width)
{
    Chunk *chunk = m_chunks.back().get();
    // With 4090 bytes filled and a width of 8, 4090 > 4088 starts a new chunk; at 4088 the value
    // still fits exactly. The bytes left over at the end of a chunk never reach the message, since
    // only the fill count is copied out. The width must not exceed the chunk size.
    if (chunk->fill > kChunkSize - width) {
        NewChunk();
        chunk = m_chunks.back().get();
    }
    char *at = chunk->bytes.data() + chunk->fill;
    chunk->fill = quint16(chunk->fill + width);
    return at;
}

void WbMessageStream::WriteBigEndian(quint64 value, int width)
{
    char *at = Reserve(width);
    // The highest byte goes first: 0x0102 with width 2 shifts by 8, then by 0, and gives 01 02.
    // Bits above the width are dropped.
    for (int i = 0; i < width; ++i)
        at[i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

WbMessageStream &WbMessageStream::WriteUInt8(quint8 value)
{
    WriteBigEndian(value, 1);
    return *this;
}

WbMessageStream &WbMessageStream::WriteBool(bool value)
{
    WriteBigEndian(value ? 1 : 0, 1);
    return *this;
}

WbMessageStream &WbMessageStream::WriteInt16(int value)
{
    WriteBigEndian(quint16(value), 2);
    return *this;
}

WbMessageStream &WbMessageStream::WriteInt32(qint32 value)
{
    WriteBigEndian(quint32(value), 4);
    return *this;
}

WbMessageStream &WbMessageStream::WriteInt64(qint64 value)
{
    WriteBigEndian(quint64(value), 8);
    return *this;
}

WbMessageStream &WbMessageStream::WriteDouble(double value)
{
    quint64 bits = 0;
    // Copies the bit pattern, then shifts it out lowest byte first, so the result does not depend
    // on the machine's byte order. 1.0 is 0x3FF0000000000000 and is written as six zero bytes, F0,
    // 3F.
    std::memcpy(&bits, &value, sizeof bits);
    char *at = Reserve(8);
    for (int i = 0; i < 8; ++i)
        at[i] = char((bits >> (8 * i)) & 0xFF);
    return *this;
}

WbMessageStream &WbMessageStream::WriteByteArray(const QByteArray &bytes)
{
    WriteBigEndian(quint64(bytes.size()), 8);
    const char *from = bytes.constData();
    qsizetype left = bytes.size();
    // Unlike fixed-width values, the bytes may be split over chunks, and each chunk is filled to
    // its end. With the fill at 4008 after the length, 5000 bytes are split into 88, 4096 and 816.
    // An empty array writes its length alone.
    while (left > 0) {
        Chunk *chunk = m_chunks.back().get();
        if (chunk->fill == kChunkSize) {
            NewChunk();
            chunk = m_chunks.back().get();
        }
        const qsizetype room = kChunkSize - chunk->fill;
        const qsizetype part = std::min(room, left);
        std::memcpy(chunk->bytes.data() + chunk->fill, from, size_t(part));
        chunk->fill = quint16(chunk->fill + part);
        from += part;
        left -= part;
    }
    return *this;
}

WbMessageStream &WbMessageStream::WriteString(const QString &text)
{
    return WriteByteArray(text.toUtf8());
}

WbMessageStream &WbMessageStream::WriteColor(const QColor &colour)
{
    WriteBigEndian(quint16(colour.red()), 2);
    WriteBigEndian(quint16(colour.green()), 2);
    WriteBigEndian(quint16(colour.blue()), 2);
    WriteBigEndian(quint16(colour.alpha()), 2);
    return *this;
}

WbMessageStream &WbMessageStream::WritePointF(const QPointF &point)
{
    return WriteDouble(point.x()).WriteDouble(point.y());
}

WbMessageStream &WbMessageStream::WriteRectF(const QRectF &rect)
{
    return WriteDouble(rect.x()).WriteDouble(rect.y()).WriteDouble(rect.width()).WriteDouble(
        rect.height());
}

WbMessageStream &WbMessageStream::WriteLineF(const QLineF &line)
{
    return WriteDouble(line.x1()).WriteDouble(line.y1()).WriteDouble(line.x2()).WriteDouble(
        line.y2());
}

// Must accept the same kinds as WriteVariant: lists and maps count entries with this test, and a
// kind accepted here without a case there would go out as tag 0.
bool WbMessageStream::IsWritable(const QVariant &value)
{
    const int type = value.typeId();
    if (isIntegral(type))
        return true;
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::QColor:
    case QMetaType::QString:
    case QMetaType::QRectF:
    case QMetaType::QLineF:
    case QMetaType::QByteArray:
    case QMetaType::QPointF:
    case QMetaType::QVariantList:
        return true;
    default:
        return false;
    }
}

WbMessageStream &WbMessageStream::WriteVariant(const QVariant &value)
{
    const int type = value.typeId();
    if (isIntegral(type)) {
        WriteUInt8(WbValueInt);
        const bool isUnsigned = type == QMetaType::UInt || type == QMetaType::ULongLong
                                || type == QMetaType::UShort || type == QMetaType::ULong
                                || type == QMetaType::UChar;
        // The 64 bits are kept as they are, so an unsigned value above the signed 64-bit maximum
        // reads back as negative.
        return WriteInt64(isUnsigned ? qint64(value.toULongLong()) : value.toLongLong());
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return WriteUInt8(WbValueDouble).WriteDouble(value.toDouble());
    case QMetaType::Bool:
        return WriteUInt8(WbValueBool).WriteBool(value.toBool());
    case QMetaType::QColor:
        return WriteUInt8(WbValueColor).WriteColor(value.value<QColor>());
    case QMetaType::QString:
        return WriteUInt8(WbValueString).WriteString(value.toString());
    case QMetaType::QRectF:
        return WriteUInt8(WbValueRectF).WriteRectF(value.toRectF());
    case QMetaType::QLineF:
        return WriteUInt8(WbValueLineF).WriteLineF(value.toLineF());
    case QMetaType::QByteArray:
        return WriteUInt8(WbValueByteArray).WriteByteArray(value.toByteArray());
    case QMetaType::QPointF:
        return WriteUInt8(WbValuePointF).WritePointF(value.toPointF());
    case QMetaType::QVariantList:
        return WriteUInt8(WbValueList).WriteVariantList(value.toList());
    default:
        logUnwritable(value);
        // The tag stands alone without a payload. ReadVariantAt consumes nothing more for it
        // either, so the values that follow stay in step.
        return WriteUInt8(0);
    }
}

WbMessageStream &WbMessageStream::WriteVariantList(const QVariantList &list)
{
    // The count precedes the elements and written bytes are not revisited, so a first pass counts
    // and a second writes. A list of a number, a nested map and a string gives a count of 2, then
    // the number and the string.
    int count = 0;
    for (const QVariant &v : list) {
        if (count == kMaxEntries)
            break;
        if (IsWritable(v))
            ++count;
        else
            logUnwritable(v);
    }
    WriteBigEndian(quint16(count), 2);
    int written = 0;
    for (const QVariant &v : list) {
        // Stops at the count, as more writable elements may follow once the limit of 65535 is
        // reached.
        if (written == count)
            break;
        if (IsWritable(v)) {
            WriteVariant(v);
            ++written;
        }
    }
    return *this;
}

WbMessageStream &WbMessageStream::WriteVariantMap(const QVariantMap &map)
{
    int count = 0;
    for (auto it = map.cbegin(); it != map.cend() && count < kMaxEntries; ++it) {
        if (IsWritable(it.value()))
            ++count;
        else
            logUnwritable(it.value());
    }
    WriteBigEndian(quint16(count), 2);
    int written = 0;
    for (auto it = map.cbegin(); it != map.cend() && written < count; ++it) {
        if (!IsWritable(it.value()))
            continue;
        // The key is a plain string without a tag; only the value carries one.
        WriteString(it.key());
        WriteVariant(it.value());
        ++written;
    }
    return *this;
}

quint64 WbMessageStream::BodyLength() const
{
    quint64 total = 0;
    for (const auto &chunk : m_chunks)
        total += chunk->fill;
    return total;
}

QByteArray WbMessageStream::Framed() const
{
    const quint64 body = BodyLength();
    QByteArray out;
    out.reserve(qsizetype(8 + body));
    // The length covers the body without its own 8 bytes: a body of 300 bytes (0x012C) gets six
    // zero bytes, then 01 2C.
    for (int i = 7; i >= 0; --i)
        out.append(char((body >> (8 * i)) & 0xFF));
    for (const auto &chunk : m_chunks)
        out.append(chunk->bytes.data(), chunk->fill);
    return out;
}

// ---- Reader ----

quint64 WbMessageStream::NeededBytes() const
{
    return m_pending != 0 ? m_pending : 8;
}

// The pending length decides how the piece is taken. Each call replaces the current message, so a
// body must be read before the next piece is fed. The size is not compared with the length asked
// for; that is left to the caller's cutting.
bool WbMessageStream::Feed(const QByteArray &piece)
{
    m_message = piece;
    m_size = piece.size();
    m_pos = 0;
    if (m_pending != 0) {
        // Cleared before returning, so that the piece after this body is taken as a header.
        m_pending = 0;
        return true;
    }
    // Reading the header uses up its 8 bytes, so nothing is left to read until the body arrives. A
    // length of 0 leaves nothing pending, and the next piece is again taken as a header.
    m_pending = ReadBigEndian(8);
    return false;
}

void WbMessageStream::Exhaust()
{
    // The pending length is untouched, so the next piece is fed as usual.
    m_size = 0;
    m_pos = 0;
}

quint64 WbMessageStream::ReadBigEndian(int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        quint8 byte = 0;
        if (m_pos < m_size)
            byte = quint8(m_message.at(m_pos++));
        // A missing byte still shifts the value: if only 05 is left and two bytes are wanted, the
        // result is 0x0500, which is 1280.
        value = (value << 8) | byte;
    }
    return value;
}

quint8 WbMessageStream::ReadUInt8()
{
    return quint8(ReadBigEndian(1));
}

qint8 WbMessageStream::ReadInt8()
{
    return qint8(ReadBigEndian(1));
}

bool WbMessageStream::ReadBool()
{
    return ReadBigEndian(1) != 0;
}

qint16 WbMessageStream::ReadInt16()
{
    return qint16(ReadBigEndian(2));
}

quint16 WbMessageStream::ReadUInt16()
{
    return quint16(ReadBigEndian(2));
}

qint32 WbMessageStream::ReadInt32()
{
    return qint32(quint32(ReadBigEndian(4)));
}

qint64 WbMessageStream::ReadInt64()
{
    return qint64(ReadBigEndian(8));
}

double WbMessageStream::ReadDouble()
{
    // Least significant byte first; missing bytes count as zero, as for integers.
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) {
        quint8 byte = 0;
        if (m_pos < m_size)
            byte = quint8(m_message.at(m_pos++));
        bits |= quint64(byte) << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray WbMessageStream::ReadByteArray()
{
    const quint64 length = ReadBigEndian(8);
    // A length over the cap ends the whole message. Past this check the length fits the signed
    // types used below, so the casts keep its value.
    if ((length >> 32) != 0 || length > kMaxByteArray) {
        Exhaust();
        return QByteArray();
    }
    // Only the length has been consumed here, so the next read continues directly behind it.
    if (qint64(length) > BytesLeft())
        return QByteArray();
    const QByteArray bytes = m_message.mid(m_pos, qsizetype(length));
    m_pos += qint64(length);
    return bytes;
}

QString WbMessageStream::ReadString()
{
    const QByteArray bytes = ReadByteArray();
    // The whole array has been consumed by now, so cutting at the zero byte does not shift what is
    // read next.
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QColor WbMessageStream::ReadColor()
{
    // All four components are read before the check, so a rejected colour still consumes its 8
    // bytes.
    const int r = ReadUInt16();
    const int g = ReadUInt16();
    const int b = ReadUInt16();
    const int a = ReadUInt16();
    // Components above 255 make no colour (QColor would warn for each).
    if (r > 255 || g > 255 || b > 255 || a > 255)
        return QColor();
    return QColor(r, g, b, a);
}

QPointF WbMessageStream::ReadPointF()
{
    // Read into locals because C++ leaves the evaluation order of function arguments open; reading
    // inside the constructor call could swap the coordinates. The other readers of several values
    // do the same.
    const double x = ReadDouble();
    const double y = ReadDouble();
    return QPointF(x, y);
}

QRectF WbMessageStream::ReadRectF()
{
    const double x = ReadDouble();
    const double y = ReadDouble();
    const double w = ReadDouble();
    const double h = ReadDouble();
    return QRectF(x, y, w, h);
}

QLineF WbMessageStream::ReadLineF()
{
    const double x1 = ReadDouble();
    const double y1 = ReadDouble();
    const double x2 = ReadDouble();
    const double y2 = ReadDouble();
    return QLineF(x1, y1, x2, y2);
}

QVariant WbMessageStream::ReadVariant()
{
    return ReadVariantAt(0);
}

// The depth is the number of lists around the value. At the end of the message the tag reads as 0,
// which gives a null string.
QVariant WbMessageStream::ReadVariantAt(int depth)
{
    switch (ReadUInt8()) {
    case WbValueInt:
        return QVariant::fromValue<qlonglong>(ReadInt64());
    case WbValueDouble:
        return QVariant(ReadDouble());
    case WbValueBool:
        return QVariant(ReadBool());
    case WbValueColor:
        return QVariant::fromValue(ReadColor());
    case WbValueString:
        return QVariant(ReadString());
    case WbValueRectF:
        return QVariant(ReadRectF());
    case WbValueLineF:
        return QVariant(ReadLineF());
    case WbValueByteArray:
        return QVariant(ReadByteArray());
    case WbValuePointF:
        return QVariant(ReadPointF());
    case WbValueList:
        // A list directly in a map or read by ReadVariant has depth 1, so four levels are read and
        // a fifth ends the message.
        return QVariant(ReadVariantListAt(depth + 1));
    default:
        return QVariant(QString());
    }
}

QVariantList WbMessageStream::ReadVariantList()
{
    return ReadVariantListAt(1);
}

QVariantList WbMessageStream::ReadVariantListAt(int depth)
{
    QVariantList list;
    const int count = ReadUInt16();
    if (depth > kMaxListDepth) {
        LogMessage(QStringLiteral("Whiteboard: lists nested deeper than %1 in a message; the rest "
                                  "of the message is ignored")
                       .arg(kMaxListDepth),
                   LogMore);
        // With no bytes left, the loops of all enclosing lists and maps end too, and they return
        // what they have read so far.
        Exhaust();
        return list;
    }
    // Each element consumes at least its tag byte, so a count of 65535 with 3 bytes left gives at
    // most 3 elements.
    for (int i = 0; i < count && BytesLeft() > 0; ++i)
        list.append(ReadVariantAt(depth));
    return list;
}

QVariantMap WbMessageStream::ReadVariantMap()
{
    QVariantMap map;
    const int count = ReadUInt16();
    for (int i = 0; i < count && BytesLeft() > 0; ++i) {
        // The key must be read before its value, hence the separate statement. When a key is
        // repeated, the last value wins; a key that uses up the message gets a null string as its
        // value.
        const QString key = ReadString();
        map.insert(key, ReadVariantAt(0));
    }
    return map;
}

} // namespace ZB
