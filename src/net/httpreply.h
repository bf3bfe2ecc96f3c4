#pragma once

// Framing of one HTTP/1.0 reply as the service sends it: a header block ended by an empty
// line, then a body that ends at its Content-Length, at the closing root tag of an element-only
// reply, or when the server closes. Transfer codings are not interpreted.
//
// The reader is fed the bytes as they arrive, in pieces of any size, and answers after each
// piece whether the reply is complete. It is bounded: the header block may not exceed
// kMaxReplyHeaderBytes and a body kept in memory may not exceed kMaxKeptReplyBody; the length
// is checked as soon as the header block is in. Work per piece is proportional to the piece:
// nothing already read is scanned again.
//
// Pure and single-threaded; no Qt event loop needed.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace net {

// A header block longer than this is not a reply of the service.
inline constexpr qsizetype kMaxReplyHeaderBytes = 64 * 1024;
// Replies read into memory (the service's element-only texts, a few MB for the longest lists)
// stay below this; larger bodies are only accepted when they go to a file. A reader can be held
// to less (SetBodyLimit): what the request it answers can need.
inline constexpr qint64 kMaxKeptReplyBody = qint64(64) * 1024 * 1024;

class HttpReplyReader
{
public:
    enum class BodyMode {
        Keep,        // the body is collected in memory (Body())
        PassThrough, // each Feed hands its body bytes out; nothing is kept
    };
    enum class EndRule {
        LengthOrTag, // complete at Content-Length, or without one at the closing root tag
        CloseOnly,   // never complete before the server closes (replies to uploads)
    };
    enum class Step { NeedMore, Complete, Failed };
    enum class Failure { None, HeaderTooLarge, BadContentLength, BodyTooLarge };

    explicit HttpReplyReader(BodyMode mode = BodyMode::Keep, EndRule rule = EndRule::LengthOrTag);

    // The most body bytes a Keep reader holds before it fails with BodyTooLarge (an announced
    // length above it fails at once). Clamped to 1 .. kMaxKeptReplyBody; set before the first Feed.
    void SetBodyLimit(qint64 bytes);
    qint64 BodyLimit() const { return m_bodyLimit; }

    // Takes the next bytes. In PassThrough mode *passed is set to the body bytes among them: a
    // view into `data`, valid as long as `data` is (empty when there are none; may be null in
    // Keep mode). Bytes past an announced length, and anything but white space after the
    // closing tag of a reply without length, are dropped. Once Failed, every later call answers
    // Failed and takes nothing.
    Step Feed(const char* data, qsizetype size, QByteArrayView* passed = nullptr);

    // The completion test on what has been read so far (the answer Feed gave last).
    bool IsComplete() const;
    bool HasFailed() const { return m_failure != Failure::None; }
    Failure FailureReason() const { return m_failure; }

    bool HeaderComplete() const { return m_headerComplete; }
    // True when the last Feed finished the header block.
    bool HeaderCompletedByLastFeed() const { return m_headerJustCompleted; }
    // The number of body bytes the last Feed delivered (also 0 when it finished the header).
    qint64 BodyBytesOfLastFeed() const { return m_lastBodyBytes; }

    // HTTP status: 0 until a header line gives a number above 0.
    int Status() const { return m_status; }
    // 0 before the header block, -1 when it had no Content-Length, else the announced length.
    qint64 ContentLength() const { return m_contentLength; }
    // Body bytes still expected (meaningful with a Content-Length).
    qint64 Remaining() const { return m_remaining; }
    // Body bytes taken (kept or passed through), and every byte fed so far.
    qint64 BodyBytes() const { return m_bodyBytes; }
    qint64 BytesReceived() const { return m_bytesReceived; }

    const QByteArray& Body() const { return m_body; }

    // Parses the value of a Content-Length header: decimal digits only, no sign, fitting in 63
    // bits. -1 when it is anything else.
    static qint64 ParseContentLength(QByteArrayView value);

private:
    void ParseHeaderBlock(QByteArrayView block);
    void TakeBody(const char* data, qsizetype size, QByteArrayView* passed);
    void Fail(Failure failure);

    BodyMode m_mode;
    EndRule m_rule;
    QByteArray m_header;
    QByteArray m_body;
    bool m_headerComplete = false;
    bool m_headerJustCompleted = false;
    int m_status = 0;
    qint64 m_contentLength = 0;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_lastBodyBytes = 0;
    bool m_tagSeen = false;
    bool m_pastTag = false;
    // Kept body only: where the run of white space that ends the body begins, so the closing
    // tag test looks at the last few bytes instead of the whole body.
    qsizetype m_trailingSpaceStart = 0;
    Failure m_failure = Failure::None;
    qint64 m_bodyLimit = kMaxKeptReplyBody;
};

} // namespace net
