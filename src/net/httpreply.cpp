#include "net/httpreply.h"

#include <QByteArrayView>

namespace net {

namespace {

// The root element of every element-only reply of the service ends with this tag; a reply
// without Content-Length is complete once its body, without trailing white space, ends with it.
constexpr QByteArrayView kClosingTag("</zorbeth>");
constexpr QByteArrayView kHeaderEnd("\r\n\r\n");
constexpr QByteArrayView kLengthHeader("content-length: ");

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsSpace(text.back()))
        text.chop(1);
    return text;
}

bool StartsWithIgnoringCase(QByteArrayView text, QByteArrayView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The three characters after the line's first blank (its first three without a blank), read as
// a decimal number; 0 when they are not one.
int StatusOfLine(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    const QByteArrayView after = line.sliced(blank < 0 ? 0 : blank + 1);
    const QByteArrayView digits = after.first(qMin<qsizetype>(3, after.size()));
    if (digits.isEmpty())
        return 0;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpReplyReader::HttpReplyReader(BodyMode mode, EndRule rule)
    : m_mode(mode), m_rule(rule)
{
}

void HttpReplyReader::SetBodyLimit(qint64 bytes)
{
    m_bodyLimit = qBound<qint64>(1, bytes, kMaxKeptReplyBody);
}

qint64 HttpReplyReader::ParseContentLength(QByteArrayView value)
{
    value = Trimmed(value);
    if (value.isEmpty() || value.size() > 18)
        return -1;
    qint64 length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

void HttpReplyReader::Fail(Failure failure)
{
    if (m_failure == Failure::None)
        m_failure = failure;
}

HttpReplyReader::Step HttpReplyReader::Feed(const char* data, qsizetype size, QByteArrayView* passed)
{
    m_headerJustCompleted = false;
    m_lastBodyBytes = 0;
    if (passed)
        *passed = QByteArrayView();
    if (HasFailed())
        return Step::Failed;
    if (size <= 0 || !data)
        return IsComplete() ? Step::Complete : Step::NeedMore;
    m_bytesReceived += size;

    if (!m_headerComplete) {
        // Look for the empty line only where it can newly appear: the last three bytes already
        // held may start it.
        const qsizetype from = qMax<qsizetype>(0, m_header.size() - 3);
        const qsizetype heldBefore = m_header.size();
        m_header.append(data, size);
        const qsizetype end = QByteArrayView(m_header).indexOf(kHeaderEnd, from);
        if (end < 0) {
            // Past this size the empty line could only end beyond the limit.
            if (m_header.size() > kMaxReplyHeaderBytes + kHeaderEnd.size() - 1)
                Fail(Failure::HeaderTooLarge);
            return HasFailed() ? Step::Failed : Step::NeedMore;
        }
        if (end > kMaxReplyHeaderBytes) {
            Fail(Failure::HeaderTooLarge);
            return Step::Failed;
        }
        m_headerComplete = true;
        m_headerJustCompleted = true;
        ParseHeaderBlock(QByteArrayView(m_header).first(end));
        if (HasFailed())
            return Step::Failed;
        // Everything after the empty line came with this piece: the body starts inside `data`.
        const qsizetype bodyStart = end + kHeaderEnd.size() - heldBefore;
        m_header.clear();
        m_header.squeeze();
        TakeBody(data + bodyStart, size - bodyStart, passed);
    } else {
        TakeBody(data, size, passed);
    }
    if (HasFailed())
        return Step::Failed;
    return IsComplete() ? Step::Complete : Step::NeedMore;
}

void HttpReplyReader::ParseHeaderBlock(QByteArrayView block)
{
    m_contentLength = -1;
    qsizetype start = 0;
    while (start <= block.size()) {
        qsizetype end = block.indexOf(QByteArrayView("\r\n"), start);
        if (end < 0)
            end = block.size();
        const QByteArrayView line = Trimmed(block.sliced(start, end - start));
        start = end + 2;
        if (line.isEmpty())
            continue;
        if (m_status <= 0)
            m_status = StatusOfLine(line);
        if (StartsWithIgnoringCase(line, kLengthHeader)) {
            const qint64 length = ParseContentLength(line.sliced(kLengthHeader.size()));
            if (length < 0) {
                Fail(Failure::BadContentLength);
                return;
            }
            if (m_mode == BodyMode::Keep && length > m_bodyLimit) {
                Fail(Failure::BodyTooLarge);
                return;
            }
            m_contentLength = length;
            m_remaining = length;
        }
    }
}

void HttpReplyReader::TakeBody(const char* data, qsizetype size, QByteArrayView* passed)
{
    if (size <= 0)
        return;
    qsizetype take = size;
    if (m_contentLength >= 0) {
        // Bytes past the announced length are not part of the reply.
        take = qsizetype(qMin<qint64>(take, qMax<qint64>(0, m_remaining)));
        m_remaining -= take;
    } else if (m_tagSeen) {
        // After the closing tag only white space still belongs to the reply.
        qsizetype spaces = 0;
        while (!m_pastTag && spaces < size && IsSpace(data[spaces]))
            ++spaces;
        take = spaces;
        if (spaces < size)
            m_pastTag = true;
    }
    if (take <= 0)
        return;
    m_bodyBytes += take;
    m_lastBodyBytes = take;

    if (m_mode == BodyMode::PassThrough) {
        if (passed)
            *passed = QByteArrayView(data, take);
        return;
    }
    if (m_body.size() + take > m_bodyLimit) {
        Fail(Failure::BodyTooLarge);
        return;
    }
    const qsizetype oldSize = m_body.size();
    m_body.append(data, take);
    if (m_contentLength >= 0 || m_rule != EndRule::LengthOrTag)
        return;
    // Keep track of where the trailing white space begins, looking only at the new bytes.
    qsizetype lastNonSpace = -1;
    for (qsizetype i = take - 1; i >= 0; --i) {
        if (!IsSpace(data[i])) {
            lastNonSpace = oldSize + i;
            break;
        }
    }
    if (lastNonSpace >= 0)
        m_trailingSpaceStart = lastNonSpace + 1;
    if (m_trailingSpaceStart >= kClosingTag.size()
        && QByteArrayView(m_body).sliced(m_trailingSpaceStart - kClosingTag.size(), kClosingTag.size()) == kClosingTag)
        m_tagSeen = true;
}

bool HttpReplyReader::IsComplete() const
{
    if (!m_headerComplete || HasFailed() || m_rule == EndRule::CloseOnly)
        return false;
    if (m_contentLength < 0)
        return m_tagSeen;
    return m_remaining <= 0;
}

} // namespace net
