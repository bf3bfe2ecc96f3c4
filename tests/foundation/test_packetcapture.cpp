// Packet capture on the loopback adapter, read back with Wireshark's own tools. Opening a
// capture device needs CAP_NET_RAW; without it the tests are skipped.

#include "foundation/packetcapture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QDeadlineTimer>
#include <QUdpSocket>

#include <unistd.h>

namespace {

// Upper bound in milliseconds for a single wait. The waits end as soon as their condition holds,
// so a large value costs time when something fails, not when it passes.
constexpr int kCaptureWaitMs = 30000;

// Records what the capture reports, in order of arrival, so that a test can compare whole
// sequences and not just the last value.
class CaptureReceiver : public QObject
{
    Q_OBJECT
public:
    QList<zbuint32> started, progress;
    QList<std::tuple<zbuint32, zbuint32, QString>> stopped;
Q_SIGNALS:
    // Emitted after the record is appended, so whoever is woken by it can read the entry in
    // stopped straight away.
    void Stopped();
public Q_SLOTS:
    void SlotPacketCaptureStart(zbuint32 requested) { started << requested; }
    void SlotPacketCaptureProgress(zbuint32 captured) { progress << captured; }
    void SlotPacketCaptureStop(zbuint32 requested, zbuint32 actual, const QString &error)
    {
        stopped << std::make_tuple(requested, actual, error);
        Q_EMIT Stopped();
    }
};

// A receiver written for the two-value stop slot still gets the stop.
class PlainReceiver : public QObject
{
    Q_OBJECT
public:
    int stops = 0;
public Q_SLOTS:
    void SlotPacketCaptureStart(zbuint32) {}
    void SlotPacketCaptureProgress(zbuint32) {}
    void SlotPacketCaptureStop(zbuint32, zbuint32) { ++stops; }
};

// Returns the tool's standard output. A tool that cannot start, times out or exits with a non-zero
// code gives a "<failed: ...>" text instead, which fails the content checks of the caller and is
// printed by them.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(kCaptureWaitMs) || process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PacketCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing below is
        // set up in that case.
        if (geteuid() != 0)
            GTEST_SKIP() << "capturing needs CAP_NET_RAW";
        ASSERT_TRUE(m_dir.isValid());
        // Port 0 lets the system choose a free port. The socket stays bound during the test, which
        // keeps the port reserved while the filter built from it is in use.
        ASSERT_TRUE(m_target.bind(QHostAddress::LocalHost, 0));
        m_port = m_target.localPort();
        m_filter = QStringLiteral("udp dst port %1").arg(m_port);
    }

    // Sends datagrams until the capture has seen n of them (a datagram sent before the
    // filter is in place may be missed, so sending goes on until progress says so).
    void SendUntilCaptured(CaptureReceiver &receiver, int n)
    {
        QUdpSocket sender;
        // Bounded by time, not by a count: opening the adapter can take seconds on a busy machine.
        const QDeadlineTimer deadline(120000);
        // More than n datagrams may go out, so callers must not assume that the first payload in
        // the file is number 0. When the deadline passes the loop just ends, and the caller's own
        // checks then fail.
        for (int i = 0; !deadline.hasExpired() && receiver.progress.size() < n; ++i) {
            const QByteArray payload = QStringLiteral("telarix-probe-%1").arg(i).toLatin1();
            sender.writeDatagram(payload, QHostAddress::LocalHost, m_port);
            // qWait runs the event loop, which lets progress reports from the capture thread reach
            // the receiver. A plain sleep would leave progress.size() unchanged.
            QTest::qWait(50);
        }
    }

    QTemporaryDir m_dir;
    QUdpSocket m_target;
    quint16 m_port = 0;
    QString m_filter;
};

TEST_F(PacketCaptureTest, LimitedCaptureWritesExactlyThatManyPackets)
{
    PacketCapture capture;
    CaptureReceiver receiver;
    QSignalSpy stopped(&receiver, &CaptureReceiver::Stopped);
    // The accented letter and the space check that such a file name survives the whole way to the
    // capture file and to the tools.
    const QString file = m_dir.filePath(QStringLiteral("caf\u00e9 capture.pcap"));

    // The same object captures twice; the second run counts from 1 again and replaces the file.
    for (int round = 0; round < 2; ++round) {
        // The records are emptied so that a size of 1 and index 0 refer to this round and not to
        // the previous one.
        receiver.progress.clear();
        receiver.started.clear();
        receiver.stopped.clear();
        stopped.clear();
        ASSERT_EQ(S_OK, capture.StartCapture(QHostAddress::LocalHost, m_filter, file, 3, &receiver));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.started.size(), 1, kCaptureWaitMs);
        EXPECT_EQ(3u, receiver.started[0]);
        SendUntilCaptured(receiver, 3);
        // qWaitFor tests its condition first, so a stop that already arrived while datagrams were
        // being sent counts. Waiting for a new signal would miss it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.size() == 1; }, kCaptureWaitMs));
        // One report per packet with the running total. Datagrams sent beyond the limit of 3 must
        // not add a fourth entry.
        EXPECT_EQ((QList<zbuint32>{1, 2, 3}), receiver.progress);
        EXPECT_EQ(3u, std::get<0>(receiver.stopped[0]));
        EXPECT_EQ(3u, std::get<1>(receiver.stopped[0]));
        EXPECT_TRUE(std::get<2>(receiver.stopped[0]).isEmpty());
        // The thread has to be finished before its final state is checked and the file is handed
        // to the tools.
        ASSERT_TRUE(capture.wait(kCaptureWaitMs));
        EXPECT_FALSE(capture.IsMarkedRunning());
        EXPECT_EQ("lo", capture.AdapterName());

        const QString info = RunTool(QStringLiteral("capinfos"), {QStringLiteral("-c"), QStringLiteral("-M"), file});
        // The word boundary after the 3 keeps a count such as 30 from matching.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Number of packets:\\s+3\\b")))) << qPrintable(info);
        const QString payloads = RunTool(QStringLiteral("tshark"), {QStringLiteral("-r"), file, QStringLiteral("-T"),
                                                                QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("data")});
        const QStringList lines = payloads.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(3, lines.size()) << qPrintable(payloads);
        // tshark prints the data field as hex digits, so the line is decoded before the probe
        // prefix is compared.
        for (const QString &line : lines)
            EXPECT_TRUE(QByteArray::fromHex(line.trimmed().toLatin1()).startsWith("telarix-probe-")) << qPrintable(line);
    }
    // The capture ended by itself at its limit, so there is nothing left to stop and the result is
    // S_FALSE.
    EXPECT_EQ(S_FALSE, capture.StopCapture());
}

TEST_F(PacketCaptureTest, UnlimitedCaptureEndsOnStopWithoutTraffic)
{
    PacketCapture capture;
    CaptureReceiver receiver;
    const QString file = m_dir.filePath(QStringLiteral("idle.pcap"));
    // A packet count of 0 means no limit, and it is reported back as 0 in both the start and the
    // stop.
    ASSERT_EQ(S_OK, capture.StartCapture(QHostAddress::LocalHost, m_filter, file, 0, &receiver));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.started.size(), 1, kCaptureWaitMs);
    EXPECT_EQ(0u, receiver.started[0]);
    // No packet matches the filter: only the break (or the read time-out) can end the loop.
    EXPECT_EQ(S_FALSE, capture.StopCapture()); // the thread closed everything itself
    EXPECT_TRUE(capture.isFinished());
    // The thread has finished, but its report still needs the event loop to reach the slot, hence
    // the polling.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.stopped.size(), 1, kCaptureWaitMs);
    EXPECT_EQ(0u, std::get<0>(receiver.stopped[0]));
    EXPECT_EQ(0u, std::get<1>(receiver.stopped[0]));
    // The file is created even though no packet was written to it.
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(PacketCaptureTest, TheFileIsTheUsersAloneAndALinkAtItsNameIsNotFollowed)
{
    // Somebody planted a link where the capture goes, pointing at a file of the user's.
    const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("precious");
    victimFile.close();
    const QString file = m_dir.filePath(QStringLiteral("linked.pcap"));
    // Creates the link at the capture's name with the victim as its target. Writing through it
    // would overwrite "precious".
    ASSERT_TRUE(QFile::link(victim, file));

    PacketCapture capture;
    CaptureReceiver receiver;
    ASSERT_EQ(S_OK, capture.StartCapture(QHostAddress::LocalHost, m_filter, file, 0, &receiver));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.started.size(), 1, kCaptureWaitMs);
    capture.StopCapture();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.stopped.size(), 1, kCaptureWaitMs);
    EXPECT_TRUE(std::get<2>(receiver.stopped[0]).isEmpty());

    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ("precious", victimFile.readAll());
    const QFileInfo info(file);
    // The link itself must have been replaced by a regular file, which is why the victim keeps its
    // content.
    EXPECT_FALSE(info.isSymLink());
    EXPECT_TRUE(info.isFile());
    // Masking with the nine owner, group and other bits drops the separate user bits that Qt also
    // reports. What remains must be exactly read and write for the owner, 0600.
    EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner,
              info.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                    | QFile::ExeOther));
}

TEST_F(PacketCaptureTest, StopRightAfterStartIsNotLost)
{
    PacketCapture capture;
    CaptureReceiver receiver;
    // There is deliberately no wait for the start report, so the stop request may come before the
    // capture loop has begun. It must still end the thread.
    ASSERT_EQ(S_OK, capture.StartCapture(QHostAddress::LocalHost, m_filter, m_dir.filePath("early.pcap"), 0, &receiver));
    capture.StopCapture();
    EXPECT_TRUE(capture.isFinished());
    EXPECT_FALSE(capture.IsMarkedRunning());
}

TEST_F(PacketCaptureTest, FailuresAreReportedWithTheReason)
{
    struct Case {
        const char *name;
        QHostAddress local;
        QString filter;
        QString file;
        HRESULT stopAfter; // StopCapture's result: the failed lookup leaves the object marked running
    };
    // The first two rows use this existing file as their capture file; the third uses a directory
    // that does not exist.
    const QString old = m_dir.filePath(QStringLiteral("old.pcap"));
    const QList<Case> cases = {
        {"invalid filter", QHostAddress::LocalHost, QStringLiteral("udp port and and"), old, S_FALSE},
        {"no adapter", QHostAddress(QStringLiteral("192.0.2.77")), QString(), old, S_OK},
        {"file not creatable", QHostAddress::LocalHost, m_filter, m_dir.filePath("missing/dir/x.pcap"), S_FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, so the result of one row cannot hide what the next one does
        // to the file.
        QFile previous(old);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("keep");
        previous.close();

        PacketCapture capture;
        CaptureReceiver receiver;
        QSignalSpy stopped(&receiver, &CaptureReceiver::Stopped);
        capture.StartCapture(c.local, c.filter, c.file, 3, &receiver);
        ASSERT_TRUE(stopped.wait(kCaptureWaitMs));
        // A failed capture reports no start, just a stop with the requested count 3, the actual
        // count 0 and a reason.
        EXPECT_TRUE(receiver.started.isEmpty());
        EXPECT_EQ(3u, std::get<0>(receiver.stopped[0]));
        EXPECT_EQ(0u, std::get<1>(receiver.stopped[0]));
        EXPECT_FALSE(std::get<2>(receiver.stopped[0]).isEmpty());
        ASSERT_TRUE(capture.wait(kCaptureWaitMs));
        // Whichever result the row expects, the object must no longer be marked running after this
        // call.
        EXPECT_EQ(c.stopAfter, capture.StopCapture());
        EXPECT_FALSE(capture.IsMarkedRunning());
        // A failure before the file's turn leaves an older file alone.
        EXPECT_TRUE(QFile::exists(old));
    }
}

TEST_F(PacketCaptureTest, TwoValueStopSlotIsServed)
{
    PacketCapture capture;
    PlainReceiver receiver;
    // The invalid filter brings about a stop without any traffic, which is all this test needs.
    capture.StartCapture(QHostAddress::LocalHost, QStringLiteral("not a filter ("), m_dir.filePath("p.pcap"), 3, &receiver);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.stops, 1, kCaptureWaitMs);
    capture.StopCapture();
}

} // namespace

#include "test_packetcapture.moc"
