#pragma once

// The whiteboard message stream: the one binary format of the shared whiteboard, spoken on the
// session's whiteboard channel and stored in workbook files, clipboard data and pause buffers.
//
// A framed message is an 8-byte big-endian body length followed by the body. Integers are
// big-endian, doubles are IEEE 754 binary64 least significant byte first. Values in maps and
// lists carry a one-byte tag (WbValueTag). The stream has two independent halves:
//  - a writer that appends typed primitives to the body of one message, in 4096-byte chunks so
//    nothing already written moves, and hands the message out framed;
//  - a reader that is fed input cut to exactly NeededBytes() bytes (a header, then the body it
//    announced) and reads typed primitives from the current message.
//
// The reader is for outside input (peers, files, the clipboard) and never fails: a read past
// the end of the message yields zero bytes, a byte array longer than the message or the
// 0x0C7FFFFF cap yields empty, an unknown tag a null string. Lists and maps stop reading
// entries once the message is used up, and lists nest at most kMaxListDepth deep, so no input
// can recurse without bound or make the reader allocate more entries than it has bytes.
//
// Threads: one thread at a time (the whiteboard window's); no locks.

#include <QByteArray>
#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <vector>

namespace ZB {

// The value tags of the stream: the ten kinds a map or list can carry.
enum WbValueTag : quint8 {
    WbValueInt = 1,
    WbValueDouble = 2,
    WbValueBool = 3,
    WbValueColor = 4,
    WbValueString = 5,
    WbValueRectF = 6,
    WbValueLineF = 7,
    WbValueByteArray = 8,
    WbValuePointF = 9,
    WbValueList = 10,
};

class WbMessageStream
{
public:
    // A writer chunk holds this many bytes; a fixed-width value never straddles two chunks.
    static constexpr int kChunkSize = 4096;
    // The longest byte array or string the reader accepts (one byte short of 200 MiB).
    static constexpr quint64 kMaxByteArray = 0x0C7FFFFF;
    // How deep lists may nest inside lists. Point lists need one level; deeper input is treated
    // as a used-up message.
    static constexpr int kMaxListDepth = 4;
    // The count field of a list or map is 16 bits.
    static constexpr int kMaxEntries = 0xFFFF;

    WbMessageStream();
    ~WbMessageStream();
    WbMessageStream(const WbMessageStream &) = delete;
    WbMessageStream &operator=(const WbMessageStream &) = delete;

    // ---- Writer: each call appends to the body and returns the stream. ----
    WbMessageStream &WriteUInt8(quint8 value);
    WbMessageStream &WriteBool(bool value);
    // The low 16 bits of the value.
    WbMessageStream &WriteInt16(int value);
    WbMessageStream &WriteInt32(qint32 value);
    WbMessageStream &WriteInt64(qint64 value);
    WbMessageStream &WriteDouble(double value);
    WbMessageStream &WriteByteArray(const QByteArray &bytes);
    // UTF-8 as a byte array; a null or empty string has length 0.
    WbMessageStream &WriteString(const QString &text);
    WbMessageStream &WriteColor(const QColor &colour);
    WbMessageStream &WritePointF(const QPointF &point);
    WbMessageStream &WriteRectF(const QRectF &rect);
    WbMessageStream &WriteLineF(const QLineF &line);
    // A tag and its payload. Integral values of every width take the integer tag (the payload is
    // 64-bit), so maps read back (which hold 64-bit integers) are written unchanged; a float
    // takes the double tag. A kind the format has no tag for (a nested map, a string list, an
    // invalid variant) is written as tag 0, which readers take as a null string, and logged.
    WbMessageStream &WriteVariant(const QVariant &value);
    // The count, then each element. Elements without a tag are left out (and logged), so the
    // count always matches what follows; beyond 65535 elements the rest are left out too.
    WbMessageStream &WriteVariantList(const QVariantList &list);
    // The count, then key and value per entry in ascending key order, with the same rules.
    WbMessageStream &WriteVariantMap(const QVariantMap &map);

    // Whether the stream can carry this value with its own tag.
    static bool IsWritable(const QVariant &value);

    // The sum of the chunks' fill counts.
    quint64 BodyLength() const;
    // The 8-byte length and the body as one array; the stream is unchanged.
    QByteArray Framed() const;

    // ---- Reader. ----
    // The bytes the reader wants next: the pending body length, else 8 for a header.
    quint64 NeededBytes() const;
    // True when a body length is pending (the next piece is a body).
    bool HasPendingBody() const { return m_pending != 0; }
    // Takes the next piece, cut by the caller to exactly NeededBytes(). Returns true when the
    // piece is a complete body, now the current message; false when it was a header.
    bool Feed(const QByteArray &piece);

    quint8 ReadUInt8();
    qint8 ReadInt8();
    bool ReadBool();
    qint16 ReadInt16();
    quint16 ReadUInt16();
    qint32 ReadInt32();
    qint64 ReadInt64();
    double ReadDouble();
    QByteArray ReadByteArray();
    // A byte array decoded as UTF-8 up to its first zero byte.
    QString ReadString();
    QColor ReadColor();
    QPointF ReadPointF();
    QRectF ReadRectF();
    QLineF ReadLineF();
    QVariant ReadVariant();
    QVariantList ReadVariantList();
    QVariantMap ReadVariantMap();

    // Bytes of the current message not read yet.
    qint64 BytesLeft() const { return m_size - m_pos; }

private:
    struct Chunk
    {
        std::array<char, kChunkSize> bytes;
        quint16 fill = 0;
    };

    // Makes room for a fixed-width value of width bytes in the current chunk and returns where
    // it goes.
    char *Reserve(int width);
    void WriteBigEndian(quint64 value, int width);
    void NewChunk();
    quint64 ReadBigEndian(int width);
    // The message counts as used up: every later read yields zero or empty.
    void Exhaust();
    QVariant ReadVariantAt(int depth);
    QVariantList ReadVariantListAt(int depth);

    std::vector<std::unique_ptr<Chunk>> m_chunks;

    QByteArray m_message;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    quint64 m_pending = 0;
};

} // namespace ZB
