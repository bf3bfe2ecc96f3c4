/*
 * Drives a transfer window as a connection would, and watches its widgets, its completion signal
 * and its upload reports. StartTransfer resets the state, ProgressTotal and ProgressStart supply
 * length and paths, ProgressAdd counts bytes and ProgressMessage brings the status. A download
 * completes once all bytes and an ok status are in. An upload that has started first reports its
 * outcome to the reporter, and signals completion after the reply. The reporter is set for the
 * class, not for one window, so the fixture installs it before each test and clears it afterwards.
 */
#include "foundation/zbprogressbar.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

namespace {

// Stands in for the web service: records each report, answers when told to.
class FakeReporter : public IUploadOutcomeReporter
{
public:
    // The receiver is the window that expects the reply. Nothing here calls it back; the tests
    // play the service by calling SlotOrvUploadFileSuccess themselves.
    struct Report { QString remote; bool success; ZbProgressBar* receiver; };
    QList<Report> reports;
    void UploadFileSuccess(const QString& remote, bool success, ZbProgressBar* receiver) override
    {
        reports.append({remote, success, receiver});
    }
};

class ZbProgressBarTest : public ::testing::Test
{
protected:
    void SetUp() override { ZbProgressBar::SetUploadReporter(&reporter); }
    // The class keeps a pointer to a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    void TearDown() override { ZbProgressBar::SetUploadReporter(nullptr); }

    // Arguments of every SignalFileComplete as (success, remote, local, upload).
    static QList<QVariantList> Completions(const QSignalSpy& spy)
    {
        QList<QVariantList> out;
        for (const auto& args : spy)
            out.append(args);
        return out;
    }

    FakeReporter reporter;
    ZbProgressBar bar;
};

TEST_F(ZbProgressBarTest, DownloadWaitsForLengthAndStatus)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("Getting file"), QStringLiteral("/tmp/x.bin"), false);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.OpenButton()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.OpenButton()->isEnabled());
    EXPECT_EQ(bar.InfoLabel()->text(), QStringLiteral("Getting file"));

    // Bytes before the length is known move nothing.
    EXPECT_TRUE(bar.ProgressAdd(100));
    EXPECT_EQ(bar.Bar()->value(), 0);
    bar.ProgressTotal(1000);
    bar.ProgressStart(1000, QStringLiteral("/tmp/x.bin"), QStringLiteral("/files/x.bin"));
    // The 100 bytes that came before the length were counted although not drawn: 100 + 400 = 500
    // of 1000, which gives the 50 below. The next 500 then make the transfer whole.
    EXPECT_TRUE(bar.ProgressAdd(400));
    EXPECT_EQ(bar.Bar()->value(), 50);
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("50% Downloaded"));

    // All bytes but no status yet: the last drawn value stays, nothing completes.
    EXPECT_TRUE(bar.ProgressAdd(500));
    EXPECT_EQ(bar.Bar()->value(), 50);
    EXPECT_EQ(done.count(), 0);
    bar.ProgressMessage(QStringLiteral("<status>ok</status>"));
    EXPECT_EQ(bar.Bar()->value(), 100);
    EXPECT_TRUE(bar.OpenButton()->isEnabled());
    EXPECT_TRUE(bar.OkButton()->isEnabled());
    EXPECT_FALSE(bar.CancelButton()->isEnabled());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0), QVariantList({true, QStringLiteral("/files/x.bin"), QStringLiteral("/tmp/x.bin"), false}));

    // Stop or close after completion do nothing more.
    bar.CancelButton()->setEnabled(true);
    bar.CancelButton()->click();
    bar.close();
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(bar.IsCompleted());
}

TEST_F(ZbProgressBarTest, StatusWithoutOkNeverCompletes)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("t"), QString(), false);
    bar.ProgressTotal(10);
    bar.ProgressStart(10, QString(), QStringLiteral("/r"));
    bar.ProgressAdd(5);
    bar.ProgressAdd(5);
    // All 10 bytes are in by now, so the missing ok alone holds completion back, and the bar stays
    // at the 50 drawn after the first 5.
    bar.ProgressMessage(QStringLiteral("<error>error</error>"));
    EXPECT_EQ(bar.Bar()->value(), 50);
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(bar.IsCompleted());
}

TEST_F(ZbProgressBarTest, StopCancelsTheTransferAndReportsFailure)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("t"), QStringLiteral("/l"), false);
    bar.ProgressTotal(10);
    bar.ProgressStart(10, QString(), QStringLiteral("/r"));
    EXPECT_TRUE(bar.ProgressAdd(3));
    bar.CancelButton()->click();
    // The false return tells the caller to stop sending data; before the stop the same call
    // returned true.
    EXPECT_FALSE(bar.ProgressAdd(3));
    EXPECT_FALSE(bar.CancelButton()->isEnabled());
    EXPECT_TRUE(bar.OkButton()->isEnabled());
    EXPECT_FALSE(bar.isVisible());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toBool(), false);
}

TEST_F(ZbProgressBarTest, ProgressDoneClosesOrFails)
{
    // Zero and negative results just close the window, while positive ones mark a failure whose
    // title names the direction. An empty title means that the title is not checked.
    struct Case { int result; bool upload; QString title; };
    const Case cases[] = {
        {0, false, QString()},
        {-1, true, QString()},
        {1, false, QStringLiteral("Download Failed")},
        {2, true, QStringLiteral("Upload Failed")},
    };
    for (const Case& c : cases) {
        ZbProgressBar b;
        b.StartTransfer(QStringLiteral("t"), QString(), c.upload);
        b.ProgressStart(10, QString(), QStringLiteral("/r"));
        b.ProgressDone(c.result);
        EXPECT_FALSE(b.isVisible()) << c.result;
        EXPECT_FALSE(b.ProgressAdd(1)) << c.result;
        if (!c.title.isEmpty()) {
            EXPECT_EQ(b.windowTitle(), c.title);
        }
    }
}

TEST_F(ZbProgressBarTest, AFailureIsShownOnceAndNotAfterTheTransferEnded)
{
    // The connection and the window's owner may both report the same failure; a transfer the
    // user stopped or that completed has nothing more to report.
    struct Case { const char* name; std::function<void(ZbProgressBar&)> before; int boxes; };
    const Case cases[] = {
        {"running", [](ZbProgressBar&) {}, 1},
        {"stopped", [](ZbProgressBar& b) { b.CancelButton()->click(); }, 0},
        {"completed",
         [](ZbProgressBar& b) {
             b.ProgressTotal(10);
             // Here the status comes before the bytes, the reverse of the download test, and
             // ProgressAdd is what completes the transfer. If it did not, the ProgressDone(1)
             // calls below would show a box and this row would fail.
             b.ProgressMessage(QStringLiteral("<status>ok</status>"));
             b.ProgressAdd(10);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        telarix::test::LogCapture log;
        ZbProgressBar b;
        b.StartTransfer(QStringLiteral("t"), QString(), false);
        b.ProgressStart(10, QString(), QStringLiteral("/r"));
        c.before(b);
        b.ProgressDone(1);
        b.ProgressDone(1);
        // Error boxes are counted by the line they leave in the log. Two identical failures are
        // reported above, so a running transfer must give 1 and not 2.
        EXPECT_EQ(log.Messages().filter(QStringLiteral("Gui: Error Dialog: Download Failed")).size(), c.boxes);
    }
}

TEST_F(ZbProgressBarTest, UploadIsConfirmedOnceEvenWhenOkIsPressedEarly)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("Uploading logs"), QString(), true);
    EXPECT_FALSE(bar.OpenButton()->isVisibleTo(&bar));
    bar.ProgressStart(200, QString(), QStringLiteral("/upload/77"));
    // Nothing is drawn while the body goes out.
    bar.ProgressAdd(100);
    bar.ProgressAdd(100);
    EXPECT_EQ(bar.Bar()->value(), 0);
    // For an upload the length arrives after the 200 body bytes and does not match them. The ok
    // status still completes it, without 30 more bytes being added.
    bar.ProgressTotal(30);
    bar.ProgressMessage(QStringLiteral("<reply><status>ok</status></reply>"));
    EXPECT_EQ(bar.Bar()->value(), 100);
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("100% Uploaded"));
    ASSERT_EQ(reporter.reports.size(), 1);
    EXPECT_EQ(reporter.reports[0].remote, QStringLiteral("/upload/77"));
    EXPECT_TRUE(reporter.reports[0].success);
    EXPECT_EQ(done.count(), 0);

    // OK (or closing) before the service answers must not report a failure as well.
    bar.OkButton()->click();
    bar.close();
    EXPECT_EQ(reporter.reports.size(), 1);
    EXPECT_EQ(done.count(), 0);

    // The service's reply releases the completion signal. Pressing OK and closing did not lose it,
    // so the window must still take the reply while hidden.
    bar.SlotOrvUploadFileSuccess(true);
    bar.SlotOrvUploadFileSuccess(false); // a stray second reply changes nothing
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0), QVariantList({true, QStringLiteral("/upload/77"), QString(), true}));
    EXPECT_TRUE(bar.IsCompleted());
}

TEST_F(ZbProgressBarTest, UploadThatNeverStartedReportsNothingToTheService)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("Uploading logs"), QStringLiteral("/tmp/l"), true);
    // ProgressStart was not called, so there is no remote path to report on. The failure is
    // signalled directly, with an empty remote path and the local one from StartTransfer, without
    // waiting for any reply.
    bar.ProgressDone(-1);
    EXPECT_TRUE(reporter.reports.isEmpty());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0), QVariantList({false, QString(), QStringLiteral("/tmp/l"), true}));
}

TEST_F(ZbProgressBarTest, StoppedUploadReportsFailureOnce)
{
    QSignalSpy done(&bar, &ZbProgressBar::SignalFileComplete);
    bar.StartTransfer(QStringLiteral("u"), QString(), true);
    bar.ProgressStart(200, QString(), QStringLiteral("/upload/9"));
    bar.ProgressAdd(50);
    bar.CancelButton()->click();
    // The stop has already reported the failure, so closing must not send a second report.
    bar.close();
    ASSERT_EQ(reporter.reports.size(), 1);
    EXPECT_FALSE(reporter.reports[0].success);
    bar.SlotOrvUploadFileSuccess(false);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_FALSE(bar.IsCompleted());

    // A new transfer starts from a clean state.
    bar.StartTransfer(QStringLiteral("u"), QString(), true);
    // Adding zero bytes changes no count; the true return shows that the earlier stop no longer
    // applies.
    EXPECT_TRUE(bar.ProgressAdd(0));
    EXPECT_FALSE(bar.IsCompleted());
    EXPECT_TRUE(bar.CancelButton()->isEnabled());
}

} // namespace
