// Framing of replies by HttpReplyReader, fed in pieces of every size: where a reply ends, what
// its status and body are, and which replies are refused.

#include "net/httpreply.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ostream>
#include <string>

using net::HttpReplyReader;

namespace {

struct Outcome
{
    HttpReplyReader::Step step = HttpReplyReader::Step::NeedMore;
    int status = 0;
    qint64 length = 0;
    QByteArray body;
    // The number of bytes after which the reader first said Complete (-1: never).
    qsizetype completeAfter = -1;
};

// Feeds `bytes` in pieces of `piece` bytes (the whole at once for 0).
Outcome FeedInPieces(const QByteArray& bytes, qsizetype piece, HttpReplyReader::BodyMode mode = HttpReplyReader::BodyMode::Keep,
                     HttpReplyReader::EndRule rule = HttpReplyReader::EndRule::LengthOrTag)
{
    HttpReplyReader reader(mode, rule);
    Outcome outcome;
    QByteArray passed;
    QByteArrayView view;
    const qsizetype step = piece > 0 ? piece : qMax<qsizetype>(1, bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const qsizetype n = qMin(step, bytes.size() - at);
        outcome.step = reader.Feed(bytes.constData() + at, n, &view);
        passed += view;
        if (outcome.step == HttpReplyReader::Step::Complete && outcome.completeAfter < 0)
            outcome.completeAfter = at + n;
        if (outcome.step == HttpReplyReader::Step::Failed)
            break;
    }
    outcome.status = reader.Status();
    outcome.length = reader.ContentLength();
    outcome.body = mode == HttpReplyReader::BodyMode::Keep ? reader.Body() : passed;
    return outcome;
}

struct FramingCase
{
    const char* name;
    QByteArray reply;
    HttpReplyReader::Step step; // after every byte has been fed
    int status;
    QByteArray body;
    qsizetype completeAfter; // bytes fed when the reply first counted as complete; -1 never
};

void PrintTo(const FramingCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpReplyFraming : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(HttpReplyFraming, SameOutcomeForEveryPieceSize)
{
    const FramingCase& c = GetParam();
    // Every split point of the header and body must give the same reply as one piece.
    for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(7),
                            qsizetype(64)}) {
        SCOPED_TRACE(piece);
        const Outcome outcome = FeedInPieces(c.reply, piece);
        EXPECT_EQ(c.step, outcome.step);
        EXPECT_EQ(c.status, outcome.status);
        EXPECT_EQ(c.body, outcome.body);
        if (c.completeAfter >= 0 && piece == 1)
            EXPECT_EQ(c.completeAfter, outcome.completeAfter);
        if (c.completeAfter < 0)
            EXPECT_EQ(-1, outcome.completeAfter);
    }
}

const QByteArray kTagged = "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n<zorbeth><a>1</a></zorbeth>";

INSTANTIATE_TEST_SUITE_P(
    Table, HttpReplyFraming,
    ::testing::Values(
        FramingCase{"Length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", HttpReplyReader::Step::Complete, 200,
                    "hello", 43},
        FramingCase{"LowerCaseLength", "HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nhello",
                    HttpReplyReader::Step::Complete, 200, "hello", 43},
        FramingCase{"BytesPastLengthDropped", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA",
                    HttpReplyReader::Step::Complete, 200, "hello", 43},
        FramingCase{"ZeroLengthCompleteAfterHeader", "HTTP/1.0 204 No\r\nContent-Length: 0\r\n\r\n",
                    HttpReplyReader::Step::Complete, 204, "", 38},
        FramingCase{"NoLengthEndTag", kTagged, HttpReplyReader::Step::Complete, 200, "<zorbeth><a>1</a></zorbeth>",
                    kTagged.size()},
        FramingCase{"EndTagWithTrailingSpace", kTagged + " \r\n\t", HttpReplyReader::Step::Complete, 200,
                    "<zorbeth><a>1</a></zorbeth> \r\n\t", kTagged.size()},
        FramingCase{"EndTagIsCaseSensitive", "HTTP/1.0 200 OK\r\n\r\n<Zorbeth></ZORBETH>", HttpReplyReader::Step::NeedMore,
                    200, "<Zorbeth></ZORBETH>", -1},
        FramingCase{"NoBlankAfterColonIsNoLength", "HTTP/1.0 200 OK\r\nContent-Length:5\r\n\r\nhello",
                    HttpReplyReader::Step::NeedMore, 200, "hello", -1},
        FramingCase{"HeaderOnlyWithoutEnd", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", HttpReplyReader::Step::NeedMore,
                    0, "", -1},
        FramingCase{"StatusFromALaterLine", "garbage\r\nHTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n",
                    HttpReplyReader::Step::Complete, 404, "", 54},
        FramingCase{"NoNumberGivesZero", "HTTP/1.0 abc\r\nServer: fake\r\n\r\n<zorbeth></zorbeth>",
                    HttpReplyReader::Step::Complete, 0, "<zorbeth></zorbeth>", 49},
        // The status is taken from the first line that yields a number: here the length's.
        FramingCase{"StatusFromTheLengthLine", "HTTP/1.0 abc\r\nContent-Length: 2\r\n\r\nok",
                    HttpReplyReader::Step::Complete, 2, "ok", 37},
        FramingCase{"UnparsableLength", "HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nhello",
                    HttpReplyReader::Step::Failed, 200, "", -1},
        FramingCase{"NegativeLength", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nhello", HttpReplyReader::Step::Failed,
                    200, "", -1},
        FramingCase{"EmptyLengthIsNoLength", "HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\nhello",
                    HttpReplyReader::Step::NeedMore, 200, "hello", -1},
        FramingCase{"ChunkedIsNotDecoded", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                    HttpReplyReader::Step::NeedMore, 200, "5\r\nhello\r\n0\r\n\r\n", -1}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(HttpReply, LengthBeyondThirtyTwoBitsIsKeptExactly)
{
    // 5 GiB: a 32-bit count would wrap to 1 GiB or read as 0 and end the download at once.
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 5368709120\r\n\r\n";
    HttpReplyReader reader(HttpReplyReader::BodyMode::PassThrough);
    QByteArrayView passed;
    EXPECT_EQ(HttpReplyReader::Step::NeedMore, reader.Feed(head.constData(), head.size(), &passed));
    EXPECT_EQ(Q_INT64_C(5368709120), reader.ContentLength());
    EXPECT_EQ(Q_INT64_C(5368709120), reader.Remaining());
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 8; ++i)
        reader.Feed(block.constData(), block.size(), &passed);
    EXPECT_EQ(Q_INT64_C(5368709120) - 8 * (1 << 20), reader.Remaining());
    EXPECT_FALSE(reader.IsComplete());
}

TEST(HttpReply, ContentLengthValues)
{
    struct Row
    {
        const char* text;
        qint64 expected;
    };
    const Row rows[] = {{"0", 0},
                        {"  17 ", 17},
                        {"2147483648", Q_INT64_C(2147483648)},
                        {"999999999999999999", Q_INT64_C(999999999999999999)},
                        {"9999999999999999999", -1}, // past 63 bits
                        {"+5", -1},
                        {"-1", -1},
                        {"5 5", -1},
                        {"0x10", -1},
                        {"", -1}};
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, HttpReplyReader::ParseContentLength(row.text)) << row.text;
}

TEST(HttpReply, OversizedHeaderAndKeptBodyAreRefused)
{
    QByteArray header = "HTTP/1.0 200 OK\r\n";
    while (header.size() <= net::kMaxReplyHeaderBytes + 100)
        header += "X-Filler: 0123456789012345678901234567890123456789\r\n";
    EXPECT_EQ(HttpReplyReader::Step::Failed, FeedInPieces(header, 4096).step);
    EXPECT_EQ(HttpReplyReader::Step::Failed, FeedInPieces(header + "\r\n", 0).step);

    // A header block that ends exactly at the limit is still taken, whatever the pieces.
    QByteArray fits = "HTTP/1.0 200 OK\r\nX-Filler: ";
    fits += QByteArray(net::kMaxReplyHeaderBytes - fits.size(), 'f');
    fits += "\r\n\r\n";
    for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(4096)})
        EXPECT_EQ(HttpReplyReader::Step::NeedMore, FeedInPieces(fits, piece).step) << piece;

    // A body kept in memory may not be announced beyond the limit; a download may.
    const QByteArray big = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(net::kMaxKeptReplyBody + 1)
        + "\r\n\r\n";
    EXPECT_EQ(HttpReplyReader::Step::Failed, FeedInPieces(big, 0).step);
    EXPECT_EQ(HttpReplyReader::Step::NeedMore, FeedInPieces(big, 0, HttpReplyReader::BodyMode::PassThrough).step);
}

TEST(HttpReply, UploadRepliesEndOnlyAtClose)
{
    const Outcome outcome = FeedInPieces("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 0,
                                         HttpReplyReader::BodyMode::Keep, HttpReplyReader::EndRule::CloseOnly);
    EXPECT_EQ(HttpReplyReader::Step::NeedMore, outcome.step);
    EXPECT_EQ("ok", outcome.body);
}

TEST(HttpReply, PassThroughHandsOutBodyAndCountsFirstBytes)
{
    HttpReplyReader reader(HttpReplyReader::BodyMode::PassThrough);
    QByteArrayView passed;
    const QByteArray first = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nab";
    reader.Feed(first.constData(), first.size(), &passed);
    EXPECT_TRUE(reader.HeaderCompletedByLastFeed());
    EXPECT_EQ(2, reader.BodyBytesOfLastFeed());
    EXPECT_EQ(QByteArrayView("ab"), passed);
    // The body bytes are handed out where they lie in the piece, not copied.
    EXPECT_EQ(first.constData() + first.size() - 2, passed.data());
    EXPECT_TRUE(reader.Body().isEmpty());
    const QByteArray second = "cdefgh";
    reader.Feed(second.constData(), second.size(), &passed);
    EXPECT_FALSE(reader.HeaderCompletedByLastFeed());
    EXPECT_EQ(4, reader.BodyBytesOfLastFeed());
    EXPECT_EQ(QByteArrayView("cdef"), passed);
    EXPECT_TRUE(reader.IsComplete());
    EXPECT_EQ(first.size() + 6, reader.BytesReceived());
}

TEST(HttpReply, DownloadWithoutLengthNeverEndsAtTag)
{
    // A file that happens to end with the tag is still a file: only the close ends it.
    const Outcome outcome = FeedInPieces(kTagged, 1, HttpReplyReader::BodyMode::PassThrough);
    EXPECT_EQ(HttpReplyReader::Step::NeedMore, outcome.step);
    EXPECT_EQ("<zorbeth><a>1</a></zorbeth>", outcome.body);
}

TEST(HttpReply, TagTestLooksOnlyAtTheNewBytes)
{
    // A long reply fed a byte at a time: linear work is what keeps this fast; the assertion is
    // about the outcome, the test's run time about the work.
    QByteArray reply = "HTTP/1.0 200 OK\r\n\r\n<zorbeth>";
    reply += QByteArray(2 * 1024 * 1024, 'a');
    reply += "</zorbeth>";
    HttpReplyReader reader;
    HttpReplyReader::Step step = HttpReplyReader::Step::NeedMore;
    for (qsizetype at = 0; at < reply.size(); at += 3)
        step = reader.Feed(reply.constData() + at, qMin<qsizetype>(3, reply.size() - at));
    EXPECT_EQ(HttpReplyReader::Step::Complete, step);
}

} // namespace
