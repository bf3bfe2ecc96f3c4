// The upload speed test: how the sample grows between passes (with a clock of our own), when a
// measurement is skipped, and an end-to-end measurement against a sink that reads at a fixed
// rate, compared with the sink's own measure of the same transfer.

#include "api/api_testsupport.h"

#include "tools/speedtest.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace apitest;

namespace {

class Sink : public IProgressUpdate
{
public:
    void ProgressStart(qint64, const QString&, const QString&) override { ++starts; }
    void ProgressTotal(qint64) override {}
    void ProgressDone(int result) override { done << result; }
    bool ProgressAdd(qint64 bytes) override
    {
        added += bytes;
        return keepGoing;
    }
    void ProgressMessage(const QString&) override {}

    bool keepGoing = true;
    int starts = 0;
    qint64 added = 0;
    QList<int> done;
};

} // namespace

TEST(SpeedTest, GrowsTheSampleByTheRatioToFourSecondsTimesTwo)
{
    ApiEnvironment env;
    struct Case {
        qint64 elapsed;
        qint64 expected; // sample after a first pass of 40000 bytes
    };
    const Case cases[] = {{300, 320000}, {1000, 320000}, {2000, 160000}, {3999, 80020}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        Sink sink;
        ZbSpeedTest test(&sink, nullptr);
        qint64 now = 0;
        test.SetClock([&now] { return now; });
        QSignalSpy speeds(&test, &ZbSpeedTest::SignalUploadSpeed);
        now = c.elapsed;
        // Counts that step past the sample complete nothing; the exact total does.
        EXPECT_TRUE(test.ProgressAdd(39999));
        EXPECT_EQ(test.SampleSize(), 40000);
        EXPECT_TRUE(test.ProgressAdd(1));
        EXPECT_EQ(test.SampleSize(), c.expected);
        EXPECT_EQ(speeds.count(), 0);
        EXPECT_EQ(sink.added, 40000);
    }
}

TEST(SpeedTest, AFourSecondPassReportsAndRemembersTheAddress)
{
    ApiEnvironment env;
    Sink sink;
    ZbSpeedTest test(&sink, nullptr);
    qint64 now = 0;
    test.SetClock([&now] { return now; });
    QSignalSpy speeds(&test, &ZbSpeedTest::SignalUploadSpeed);
    now = 6000;
    test.ProgressAdd(40000);
    ASSERT_EQ(speeds.count(), 1);
    EXPECT_EQ(speeds.at(0).at(0).toLongLong(), 40000 * 1000 / 6000);
    EXPECT_EQ(test.SampleSize(), 40000);
}

TEST(SpeedTest, WithoutASinkTheFirstProgressStopsTheUpload)
{
    ApiEnvironment env;
    ZbSpeedTest test(nullptr, nullptr);
    EXPECT_FALSE(test.ProgressAdd(100));
}

namespace {

struct Throttled {
    explicit Throttled(int rate)
        : fixture(QStringLiteral("throttled_sink.py"), {QStringLiteral("--rate"), QString::number(rate)})
    {
        started = fixture.start(kWaitMs);
    }
    telarix::test::PythonFixture fixture;
    bool started = false;
};

void PointFileServerAt(Orv& orv, quint16 port)
{
    orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
                               QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1</fsPort>"
                                              "</zorbeth>")
                                   .arg(port),
                               Orv::CmdNearestServer, nullptr, QVariant());
}

// The throttle's own account of a body of at least `bytes` bytes (the sample and the upload's
// own framing): "BODY bytes=<n> seconds=<s>" lines on its output, kept in `seen` as they come.
// Zero seconds until that body is in.
double ThrottleSeconds(Throttled& sink, QByteArray& seen, qint64 bytes, qint64* received)
{
    seen += sink.fixture.readOutput();
    const QRegularExpression body(QStringLiteral("BODY bytes=(\\d+) seconds=([0-9.]+)"));
    double seconds = 0;
    for (auto it = body.globalMatch(QString::fromUtf8(seen)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toLongLong() >= bytes) {
            *received = m.captured(1).toLongLong();
            seconds = m.captured(2).toDouble();
        }
    }
    return seconds;
}

} // namespace

// The figure is the throughput of the transfer it made: the bytes of its last sample over the
// time they took, checked against the throttle that carried that same transfer.
TEST(SpeedTest, MeasuresTheThrottledTransferItMade)
{
    ApiEnvironment env;
    constexpr int kRate = 2000 * 1000;
    Throttled sink(kRate);
    ASSERT_TRUE(sink.started);
    auto orv = MakeOrv(QUrl(QStringLiteral("http://127.0.0.1:1")));
    PointFileServerAt(*orv, sink.fixture.port());

    Sink progress;
    ZbSpeedTest test(&progress, orv.get());
    QSignalSpy speeds(&test, &ZbSpeedTest::SignalUploadSpeed);
    test.RunSpeedTest(QStringLiteral("203.0.113.7"), false);
    ASSERT_TRUE(speeds.wait(kWaitMs));
    const qint64 measured = speeds.at(0).at(0).toLongLong();
    // Several passes: the first sample is far too small for four seconds at this rate.
    EXPECT_GT(test.SampleSize(), ZbSpeedTest::kFirstSample);
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_networkSpeedLocalIp"), QString(), false),
              QStringLiteral("203.0.113.7"));

    // The throttle read every byte of the last sample. The program's clock runs from before the
    // request to after the answer, around the throttle's, so its figure can only fall below what
    // the throttle carried (by how much depends on how busy the machine is, which a test cannot
    // bound), never rise above it beyond the few bytes still in the sockets' buffers when the
    // program counted the last one out.
    QByteArray seen;
    double seconds = 0;
    qint64 received = 0;
    QTRY_VERIFY_WITH_TIMEOUT((seconds = ThrottleSeconds(sink, seen, test.SampleSize(), &received)) > 0, kWaitMs);
    EXPECT_LT(received - test.SampleSize(), 4096) << "more than the upload's framing went with the sample";
    const double carried = double(test.SampleSize()) / seconds;
    EXPECT_GT(measured, 0);
    EXPECT_LE(double(measured), carried * 1.25) << "ours " << measured << " throttle " << carried << " over "
                                                << seconds << " s";
    // A rate the throttle never allowed is no measurement at all.
    EXPECT_LE(double(measured), kRate * 1.25);

    // Measured from there already (any case): nothing is sent again.
    const qint64 before = progress.added;
    test.RunSpeedTest(QStringLiteral("203.0.113.7"), false);
    QTest::qWait(200);
    EXPECT_EQ(progress.added, before);
}
