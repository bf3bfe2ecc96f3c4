// Parsing a large element-only reply with the web-service client's readers, against one
// QXmlStreamReader pass over the same body (every element and its text visited), at 1000 and
// 10000 records so that the growth with size shows. Two shapes: a file list (records of four
// fields inside "records", read the way the list handlings read them: the container cut out
// once, entries taken one by one, fields read from each entry) and the account's voice queues
// (the real queue parser). Compare the per-record times of a parse with its baseline's.

#include "api/orv.h"
#include "api/replyelements.h"
#include "benchsupport.h"

#include <QApplication>
#include <QXmlStreamReader>

namespace {

// About 400 bytes of description per record, so 10000 records make about 5 MB.
const QString kFiller = QStringLiteral("the quick brown fox jumps over the lazy dog, ").repeated(9);

QString FileListBody(int count)
{
    QString body = QStringLiteral("<zorbeth><records>");
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<record><id>%1</id><name>F\u00e4hre \u20ac %1</name><size>%2</size>"
                               "<description>record number %1 of the list: %3</description></record>")
                    .arg(i)
                    .arg(qint64(i) * 37)
                    .arg(kFiller);
    body += QStringLiteral("</records></zorbeth>\n");
    return body;
}

QString QueueBody(int count)
{
    QString body = QStringLiteral("<zorbeth><qs>");
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<q><i>q%1</i><d>Queue %1: %2</d><n>n%1</n><vm>vm</vm><ac>%1</ac><vc>2</vc><vco>3</vco>"
                               "<hc>4</hc><l>true</l></q>")
                    .arg(i)
                    .arg(kFiller);
    body += QStringLiteral("</qs></zorbeth>\n");
    return body;
}

struct FileRecord
{
    int id = 0;
    QString name;
    qint64 size = 0;
    QString description;
};

void XmlPass(benchmark::State& state, const QString& body)
{
    for (auto _ : state) {
        QXmlStreamReader reader(body);
        qsizetype characters = 0;
        int elements = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                ++elements;
                break;
            case QXmlStreamReader::Characters:
                characters += reader.text().size();
                break;
            default:
                break;
            }
        }
        benchmark::DoNotOptimize(characters);
        benchmark::DoNotOptimize(elements);
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FileList_XmlStreamReader(benchmark::State& state)
{
    XmlPass(state, FileListBody(int(state.range(0))));
}

void BM_FileList_Readers(benchmark::State& state)
{
    const QString body = FileListBody(int(state.range(0)));
    for (auto _ : state) {
        QVector<FileRecord> records;
        const QString container = api::ElementRaw(u"records", body, QString());
        api::ElementCursor cursor(container);
        for (;;) {
            const QStringView entry = cursor.Pop(u"record");
            if (entry.isEmpty())
                break;
            FileRecord record;
            record.id = api::ElementInt(u"id", entry, 0);
            record.name = api::ElementText(u"name", entry, QString());
            record.size = api::ElementText(u"size", entry, QString()).toLongLong();
            record.description = api::ElementText(u"description", entry, QString());
            records.append(record);
        }
        if (records.size() != state.range(0))
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(records);
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Queues_XmlStreamReader(benchmark::State& state)
{
    XmlPass(state, QueueBody(int(state.range(0))));
}

void BM_Queues_ParseVoiceQueues(benchmark::State& state)
{
    const QString body = QueueBody(int(state.range(0)));
    Orv orv;
    for (auto _ : state) {
        CVoipQueueList queues;
        orv.ParseVoiceQueues(body, queues);
        if (queues.size() != state.range(0))
            state.SkipWithError("wrong queue count");
        benchmark::DoNotOptimize(queues);
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FileList_XmlStreamReader)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileList_Readers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queues_XmlStreamReader)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queues_ParseVoiceQueues)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
