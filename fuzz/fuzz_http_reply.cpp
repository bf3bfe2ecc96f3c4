// Feeds arbitrary bytes, cut into arbitrary pieces, to the HTTP reply reader in both body modes.
// Invariants: the reader touches only the bytes it is given (AddressSanitizer); the body kept or
// handed out is the same whatever the pieces, never longer than an announced length nor than
// the bytes after the header; a kept body stays within its limit; once failed, the reader takes
// nothing more; the completion answer never goes back from complete to incomplete.

#include "net/httpreply.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using net::HttpReplyReader;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Result
{
    HttpReplyReader::Step step = HttpReplyReader::Step::NeedMore;
    QByteArray body;
    int status = 0;
    qint64 length = 0;
};

// The first byte picks the body mode and the end rule; the next 8 bytes give piece sizes.
Result Run(const uint8_t* data, size_t size, HttpReplyReader::BodyMode mode, HttpReplyReader::EndRule rule,
           const uint8_t* sizes, size_t sizeCount)
{
    HttpReplyReader reader(mode, rule);
    Result result;
    bool wasComplete = false;
    size_t at = 0;
    size_t piece = 0;
    while (at < size) {
        const size_t step = sizeCount ? size_t(sizes[piece++ % sizeCount]) * 7 + 1 : size;
        const size_t n = step < size - at ? step : size - at;
        QByteArrayView passed;
        const qint64 bodyBefore = reader.BodyBytes();
        result.step = reader.Feed(reinterpret_cast<const char*>(data + at), qsizetype(n), &passed);
        if (mode == HttpReplyReader::BodyMode::PassThrough) {
            // A view into the piece just given, of exactly the body bytes it brought.
            Check(passed.isEmpty()
                  || (passed.data() >= reinterpret_cast<const char*>(data + at)
                      && passed.data() + passed.size() <= reinterpret_cast<const char*>(data + at + n)));
            Check(passed.size() == reader.BodyBytes() - bodyBefore);
            result.body += passed;
        }
        if (result.step == HttpReplyReader::Step::Failed) {
            Check(reader.HasFailed());
            const qint64 received = reader.BytesReceived();
            Check(reader.Feed("x", 1) == HttpReplyReader::Step::Failed && reader.BytesReceived() == received);
            break;
        }
        Check(!wasComplete || result.step == HttpReplyReader::Step::Complete);
        wasComplete = result.step == HttpReplyReader::Step::Complete;
        Check(reader.IsComplete() == wasComplete);
        at += n;
    }
    if (mode == HttpReplyReader::BodyMode::Keep) {
        result.body = reader.Body();
        Check(result.body.size() <= net::kMaxKeptReplyBody);
    }
    if (reader.HeaderComplete() && reader.ContentLength() >= 0) {
        Check(reader.BodyBytes() <= reader.ContentLength());
        Check(reader.Remaining() == reader.ContentLength() - reader.BodyBytes());
    }
    Check(reader.BodyBytes() <= reader.BytesReceived());
    Check(reader.BodyBytes() == result.body.size() || mode == HttpReplyReader::BodyMode::PassThrough);
    result.status = reader.Status();
    result.length = reader.ContentLength();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    const auto mode = (data[0] & 1) ? HttpReplyReader::BodyMode::PassThrough : HttpReplyReader::BodyMode::Keep;
    const auto rule = (data[0] & 2) ? HttpReplyReader::EndRule::CloseOnly : HttpReplyReader::EndRule::LengthOrTag;
    const uint8_t* sizes = data + 1;
    data += 9;
    size -= 9;
    const Result pieces = Run(data, size, mode, rule, sizes, 8);
    const Result whole = Run(data, size, mode, rule, nullptr, 0);
    // Where the reply splits never changes what it says, unless a closing tag decided the end:
    // that answer depends on where a read ended, as it does on the wire.
    if (pieces.step != HttpReplyReader::Step::Failed && whole.step != HttpReplyReader::Step::Failed) {
        Check(pieces.status == whole.status);
        Check(pieces.length == whole.length);
        if (pieces.length >= 0 || mode == HttpReplyReader::BodyMode::PassThrough)
            Check(pieces.body == whole.body);
    }
    return 0;
}
