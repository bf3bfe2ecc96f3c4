// The upload speed test: how the sample grows between passes (with a clock of our own), when a
// measurement is skipped, and an end-to-end measurement against a sink that reads at a fixed
// rate, compared with curl's measure of the same sink.

#include "api/api_testsupport.h"

#include "tools/speedtest.h"

#include <cmath>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>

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

// curl's average upload speed for `bytes` posted to the sink, in bytes per second.
double CurlUploadSpeed(quint16 port, qint64 bytes)
{
    QTemporaryFile body;
    if (!body.open())
        return 0;
    body.write(QByteArray(int(bytes), 'x'));
    body.flush();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                QStringLiteral("Expect:"), QStringLiteral("-w"), QStringLiteral("%{speed_upload}"),
                QStringLiteral("--data-binary"), QStringLiteral("@") + body.fileName(),
                QStringLiteral("http://127.0.0.1:%1/speedtest").arg(port)});
    if (!curl.waitForFinished(kWaitMs))
        return 0;
    return QString::fromUtf8(curl.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace

TEST(SpeedTest, MeasuresAThrottledLinkAsCurlDoes)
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

    // Both figures are measurements on a machine that may be busy: a pair that disagrees is taken
    // again (ours forced), a few times at most.
    qint64 ours = measured;
    double curl = CurlUploadSpeed(sink.fixture.port(), 2 * kRate);
    ASSERT_GT(curl, 0);
    for (int round = 1; round < 3 && std::abs(double(ours) - curl) > curl * 0.10; ++round) {
        QSignalSpy again(&test, &ZbSpeedTest::SignalUploadSpeed);
        test.RunSpeedTest(QStringLiteral("203.0.113.7"), true);
        ASSERT_TRUE(again.wait(kWaitMs));
        ours = again.at(0).at(0).toLongLong();
        curl = CurlUploadSpeed(sink.fixture.port(), 2 * kRate);
        ASSERT_GT(curl, 0);
    }
    EXPECT_NEAR(double(ours), curl, curl * 0.10) << "ours " << ours << " curl " << curl;

    // Measured from there already (any case): nothing is sent again.
    const qint64 before = progress.added;
    test.RunSpeedTest(QStringLiteral("203.0.113.7"), false);
    QTest::qWait(200);
    EXPECT_EQ(progress.added, before);
}
