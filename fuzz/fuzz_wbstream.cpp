// Feeds arbitrary bytes to the whiteboard message stream reader and decoder three ways: as a
// workbook file read by the file transport, as session packets cut at points the input chooses
// (with and without the sender's presenter right), and as one message body read value by value.
// Invariants: nothing is read outside the input (AddressSanitizer); no stack overflow from
// nested lists; every decoded map and list holds no more entries than its message had bytes.

#include "whiteboard/stream/wbmessagestream.h"
#include "whiteboard/stream/wbtransports.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

using namespace ZB;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Touches every decoded value, so a broken one shows under the sanitizers.
class TouchingCallback : public IZB_WhiteboardNetworkCallback
{
public:
    explicit TouchingCallback(qsizetype limit) : m_limit(limit) {}
    void OnCallState(WbCallState) override {}
    void OnHello(const QVariantMap &m) override { touch(m); }
    void OnCommand(short, short, int, int, const QVariantMap &m) override { touch(m); }
    void OnPointer(short, short, signed char, bool, const QVariantMap &m) override { touch(m); }
    void OnCurrentSlide(short, short, bool) override { ++calls; }
    void OnRemove(short, short) override { ++calls; }
    void OnUndoIndex(short, short, int, bool) override { ++calls; }
    void OnImage(short, short, const QString &f, const QByteArray &b) override
    {
        Check(b.size() <= m_limit);
        sum += f.size() + b.size();
    }
    void OnInfo(short, short, const QVariantMap &m) override { touch(m); }
    void OnMap(const QVariantMap &m) override { touch(m); }
    void OnImageReference(short, short, short, bool) override { ++calls; }
    void OnBatch(short, short, bool) override { ++calls; }

    void touch(const QVariantMap &m)
    {
        Check(m.size() <= m_limit);
        ++calls;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            touchValue(it.value(), 0);
    }
    void touchValue(const QVariant &v, int depth)
    {
        Check(depth <= WbMessageStream::kMaxListDepth + 1);
        if (v.typeId() == QMetaType::QVariantList) {
            const QVariantList list = v.toList();
            Check(list.size() <= m_limit);
            for (const QVariant &e : list)
                touchValue(e, depth + 1);
        } else {
            sum += v.toString().size();
        }
    }

    qsizetype m_limit;
    int calls = 0;
    qsizetype sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TouchingCallback callback(input.size());

    // A workbook file.
    {
        QByteArray copy = input;
        QBuffer file(&copy);
        file.open(QIODevice::ReadOnly);
        WbSave2File reader(nullptr, &file);
        reader.ConnectToServer(&callback);
        reader.Read(&file);
        reader.Read(&file);
    }

    // Session packets: the first byte picks the cut length (1 to 256 bytes).
    {
        WbNetworking session(nullptr, &callback);
        const qsizetype step = qsizetype(quint8(input.at(0))) + 1;
        for (qsizetype at = 1; at < input.size(); at += step)
            session.PacketReceived(input.mid(at, step), (at / step) % 2 == 0);
        session.PacketReceived(input.mid(1));
    }

    // One body read as every kind of value in turn.
    {
        WbMessageStream stream;
        QByteArray header(8, '\0');
        const quint64 n = quint64(input.size());
        for (int i = 0; i < 8; ++i)
            header[i] = char((n >> (8 * (7 - i))) & 0xFF);
        stream.Feed(header);
        Check(stream.Feed(input));
        int guard = 0;
        while (stream.BytesLeft() > 0 && guard++ < 4096) {
            const QVariantMap map = stream.ReadVariantMap();
            callback.touch(map);
            callback.touchValue(stream.ReadVariant(), 0);
            callback.touchValue(stream.ReadVariantList(), 1);
            callback.sum += stream.ReadString().size() + stream.ReadColor().alpha();
            callback.sum += qsizetype(stream.ReadRectF().width() != 0);
        }
    }
    return 0;
}
