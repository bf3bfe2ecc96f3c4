// The packet-capture dialog: a real capture on the loopback adapter while the client talks to
// the fake web service, checked with Wireshark's own readers, and sent to support; the driver
// check and the capture thread's failure.

#include "tools/aboutdialog.h"
#include "tools/supportdialog.h"
#include "tools_testsupport.h"

#include "foundation/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace apitest;
using namespace toolstest;

namespace {

// Runs a program to its end; its standard output, or a null text when it could not run.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // waitForFinished also returns false when the program could not be started, so a missing tool,
    // a timeout, a crash and a nonzero exit code all end in the same null text.
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A parent with the main window's slot.
class CaptureListener : public QWidget
{
    Q_OBJECT
public:
    // Kept in order of arrival. The tests compare the whole list, so a repeated or extra
    // notification fails them as well as a missing one.
    QList<bool> states;
public Q_SLOTS:
    void SlotCapturingPackets(bool capturing) { states << capturing; }
};

} // namespace

TEST(PacketCapture, LoopbackCaptureIsCountedReadableAndSentByteForByte)
{
    if (QStandardPaths::findExecutable(QStringLiteral("capinfos")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
        GTEST_SKIP() << "capinfos and tshark are needed";
    QString probeError;
    if (!ProbePacketCapture(&probeError))
        GTEST_SKIP() << "no capture rights here: " << probeError.toStdString();

    ApiEnvironment env;
    // Declared before the fake service that writes into it: locals are destroyed in reverse order,
    // so the directory is removed after the service object is gone.
    QTemporaryDir store;
    // The service on a loopback address of its own: the filter then keeps out every other
    // program's loopback traffic (whose uploads could carry the same multipart boundary).
    const QString address = QStringLiteral("127.0.0.57");
    FakeApi fake({}, {address}, {},
                 {QStringLiteral("--upload-status"), QStringLiteral("ok"), QStringLiteral("--store-dir"), store.path()});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url(address));
    orv->SetServerIps({address});
    // The services refer to the client and the scope points at the services, so the three are
    // declared in this order and go away in the opposite one.
    LogWindowServices services(*orv);
    ReporterScope scope(&services);
    // One command first, so the client has a connected socket whose local address names the
    // adapter.
    ASSERT_GE(orv->JoinQueue(QStringLiteral("warm-up"), nullptr), 0);
    // This warm-up query stays in the fake's count, which is why the loop below expects one query
    // more than it has sent.
    ASSERT_EQ(fake.queries(1).size(), 1);

    CaptureListener parent;
    auto* dialog = new DialogAbout(&parent);
    // The buttons are checked as a sequence: Detect on and Start off at first, the reverse after a
    // successful detection, Stop on while capturing, then Send and Start on once the capture has
    // ended.
    EXPECT_TRUE(dialog->DetectButton()->isEnabled());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    dialog->DetectButton()->click();
    EXPECT_FALSE(dialog->DetectButton()->isEnabled());
    ASSERT_TRUE(dialog->StartButton()->isEnabled());
    dialog->StartButton()->click();
    ASSERT_TRUE(dialog->StopButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(parent.states, QList<bool>{true}, kWaitMs);
    // The anchors make the pattern cover the whole name: the fixed prefix, a group of four digits
    // and two of two digits, a dash, three more groups of two digits, and the .cap ending.
    EXPECT_TRUE(QFileInfo(dialog->CaptureFileName())
                    .fileName()
                    .contains(QRegularExpression(QStringLiteral(
                        "^kn4-4_3_8_7-\\d{4}_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d\\d\\.cap$"))))
        << dialog->CaptureFileName().toStdString();
    EXPECT_EQ(dialog->CaptureFilePath(), DataDirectory() + QLatin1Char('/') + dialog->CaptureFileName());

    // Traffic to the service while the capture runs.
    // libpcap hands packets over in batches: requests go on until the counter shows that later
    // packets have arrived, so the first request's are certainly in the file.
    int requests = 0;
    // Two limits end the loop: 30 counted packets, or 40 requests if the counter lags. A label
    // that holds no number reads as 0 and keeps the loop going.
    while (dialog->CountLabel()->text().toInt() < 30 && requests < 40) {
        ASSERT_GE(orv->JoinQueue(QStringLiteral("captured-%1").arg(requests), nullptr), 0);
        ++requests;
        // With "captured-0" sent, requests is 1 and two queries are expected, the warm-up and this
        // one.
        ASSERT_EQ(fake.queries(requests + 1).size(), requests + 1);
        // qWait runs the event loop, which the dialog needs to repaint and to handle queued
        // updates; a plain sleep would block both.
        QTest::qWait(50);
    }
    // If the loop stopped at 40 requests, the counter still gets this long to reach 30 before the
    // test fails.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->CountLabel()->text().toInt() >= 30, kWaitMs);
    dialog->StopButton()->click();
    // The inner parentheses are needed: the preprocessor does not group by braces, so the comma
    // between true and false would otherwise split the macro argument.
    QTRY_COMPARE_WITH_TIMEOUT(parent.states, (QList<bool>{true, false}), kWaitMs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->SendButton()->isEnabled());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());

    // Wireshark's readers agree with the counter and see the service's requests.
    const QString path = dialog->CaptureFilePath();
    // -c asks for the packet count and -M for raw numbers, so a large count is not abbreviated and
    // can be compared with the label digit by digit.
    const QString info = RunTool(QStringLiteral("capinfos"), {QStringLiteral("-c"), QStringLiteral("-M"), path});
    ASSERT_FALSE(info.isEmpty());
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Number of packets:\\s*(\\d+)")).match(info);
    ASSERT_TRUE(count.hasMatch()) << info.toStdString();
    EXPECT_EQ(count.captured(1), dialog->CountLabel()->text());
    // -d has tshark decode the fake's port as HTTP, as the port is known only at run time; -Y then
    // keeps just the requests. Finding "captured-0" shows that the first request of the loop is in
    // the file.
    const QString packets = RunTool(QStringLiteral("tshark"),
                                {QStringLiteral("-r"), path, QStringLiteral("-d"),
                                 QStringLiteral("tcp.port==%1,http").arg(fake.port()), QStringLiteral("-Y"),
                                 QStringLiteral("http.request")});
    EXPECT_TRUE(packets.contains(QStringLiteral("captured-0"))) << packets.toStdString();

    // Sent to support: the fake stores exactly the file's bytes.
    const QByteArray bytes = ReadAll(path);
    // The spy is attached before the click, so even an upload that ended at once would be
    // recorded.
    QSignalSpy ended(&dialog->Transfer(), &ZbProgressBar::SignalFileComplete);
    dialog->SendButton()->click();
    EXPECT_FALSE(dialog->SendButton()->isEnabled());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWaitMs);
    EXPECT_TRUE(ended.first().at(0).toBool());
    // After a successful upload a new capture can be started, while Send stays off for the file
    // just sent.
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->SendButton()->isEnabled());
    const QStringList uploads = QueriesFor(fake, QStringLiteral("file.uploadForSupport"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(QueryValue(uploads[0], QStringLiteral("fn")), dialog->CaptureFileName());
    EXPECT_EQ(QueryValue(uploads[0], QStringLiteral("n")), QStringLiteral("Packet Capture"));
    const QStringList stored = QDir(store.path()).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QByteArray atFake = ReadAll(store.filePath(stored.first()));
    // The sizes are compared on their own because a mismatch then prints two numbers; the
    // comparison of the contents prints no capture bytes.
    EXPECT_EQ(atFake.size(), bytes.size());
    EXPECT_TRUE(atFake == bytes);
    EXPECT_TRUE(QFile::exists(path));
    // Deleted here while its listener, the client and the reporter scope still exist.
    delete dialog;
}

TEST(PacketCapture, DetectShowsWhyNoCaptureCanBeOpened)
{
    ApiEnvironment env;
    telarix::test::LogCapture log;
    DialogAbout dialog(nullptr);
    // The replaced probe fails with a fixed text, so the outcome does not depend on the rights or
    // adapters of the machine.
    dialog.SetCaptureProbe([](QString* error) {
        *error = QStringLiteral("socket: Operation not permitted");
        return false;
    });
    dialog.DetectButton()->click();
    // A failed detection leaves Detect on for another try and Start off.
    EXPECT_TRUE(dialog.DetectButton()->isEnabled());
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("socket: Operation not permitted")), kWaitMs);
    EXPECT_TRUE(Logged(log, QStringLiteral("Get more details")));
}

TEST(PacketCapture, AFailedCaptureThreadReturnsToReadyWithItsMessage)
{
    ApiEnvironment env;
    telarix::test::LogCapture log;
    CaptureListener parent;
    auto* dialog = new DialogAbout(&parent);
    // This probe succeeds without touching an adapter. Start is never clicked, so the failure is
    // delivered to the dialog by the queued call alone.
    dialog->SetCaptureProbe([](QString*) { return true; });
    dialog->DetectButton()->click();
    ASSERT_TRUE(dialog->StartButton()->isEnabled());
    // What the capture thread reports when the adapter cannot be opened.
    QMetaObject::invokeMethod(dialog, "SlotPacketCaptureStop", Qt::QueuedConnection, Q_ARG(zbuint32, 0),
                              Q_ARG(zbuint32, 0), Q_ARG(QString, QStringLiteral("lo: You don't have permission")));
    // The queued call has not run yet at this point; it is delivered by the event loop that this
    // wait spins.
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("lo: You don't have permission")), kWaitMs);
    // The dialog is back where a successful detection left it: a new start needs no second
    // detection, and there is nothing to send.
    EXPECT_FALSE(dialog->DetectButton()->isEnabled());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->StopButton()->isEnabled());
    EXPECT_FALSE(dialog->SendButton()->isEnabled());
    // A lone false, with no true before it, because the test never clicked Start.
    EXPECT_EQ(parent.states, QList<bool>{false});
    delete dialog;
}

TEST(SupportDialog, SubmitSendsTheFormAndComesBackAfterEveryOutcome)
{
    ApiEnvironment env;
    // The replies are used in order: the first submission gets the empty document, the second the
    // error with status 500.
    FakeApi fake(QJsonObject{{QStringLiteral("supportRequest"),
                              QJsonArray{Body(QStringLiteral("<zorbeth></zorbeth>")),
                                         Body(QStringLiteral("<zorbeth><error>busy</error></zorbeth>"), 500)}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    telarix::test::LogCapture log;
    DialogSupport dialog(nullptr);
    // The ampersand, the line break and the plus sign would change or split a query if sent
    // unencoded, so the values read back below also check the encoding.
    dialog.SubjectField()->setText(QStringLiteral("Audio & video"));
    dialog.DetailsField()->setPlainText(QStringLiteral("line one\nline two"));
    dialog.EmailField()->setText(QStringLiteral("me+x@example.com"));

    dialog.SubmitButton()->click();
    // Waiting for the button to go off first matters: it is on before the request starts, so the
    // next wait alone could pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.SubmitButton()->isEnabled(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.SubmitButton()->isEnabled(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Thank You.  Your submission was successful.")), kWaitMs);
    const QStringList sent = QueriesFor(fake, QStringLiteral("supportRequest"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QueryValue(sent[0], QStringLiteral("t")), QStringLiteral("0"));
    EXPECT_EQ(QueryValue(sent[0], QStringLiteral("s")), QStringLiteral("Audio & video"));
    EXPECT_EQ(QueryValue(sent[0], QStringLiteral("d")), QStringLiteral("line one\nline two"));
    EXPECT_EQ(QueryValue(sent[0], QStringLiteral("e")), QStringLiteral("me+x@example.com"));

    // The service refuses: the error, and Submit again.
    dialog.SubmitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(Logged(log, QStringLiteral("Error submitting request.  Please try again")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.SubmitButton()->isEnabled(), kWaitMs);
    // A refused form keeps its text, so it can be submitted again as it stands.
    EXPECT_EQ(dialog.SubjectField()->text(), QStringLiteral("Audio & video"));

    // A request that cannot be framed (signed out) never gets a reply: Submit comes back at once.
    orv->SetLoginGuid(QString());
    dialog.SubmitButton()->click();
    // An enabled button proves little here, as it was enabled before the click. The wait rests on
    // the error count going from 1 to 2, while the fake still holds the two queries of the earlier
    // submissions.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.SubmitButton()->isEnabled() && QueriesFor(fake, QStringLiteral("supportRequest")).size() == 2
                                 && log.Messages().filter(QStringLiteral("Error submitting request")).size() == 2,
                             kWaitMs);
}

TEST(SupportDialog, AccountNamesAreShownAsText)
{
    ApiEnvironment env;
    auto orv = MakeOrv(QUrl(QStringLiteral("http://127.0.0.1:1")));
    DialogSupport support(nullptr);
    DialogAbout about(nullptr);
    CAccountInfo account;
    account.validated = true;
    account.eMail = QStringLiteral("host@example.com");
    account.skinLabel = QStringLiteral("<img src=x>Pro");
    // The account goes straight into both slots, so no service has to answer.
    support.SlotOrvAccountInfo(account);
    about.SlotOrvAccountInfo(account);
    // QLabel's default format detects markup by itself and could render the tag in the skin label
    // instead of showing it.
    for (QLabel* label : {support.AccountLabel(), about.AccountLabel(), support.VersionLabel(), about.VersionLabel()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The label holds the unescaped text; in a plain-text label, escaped markup would show up as
    // entities.
    EXPECT_EQ(support.AccountLabel()->text(), account.ToString());
    EXPECT_TRUE(support.AccountLabel()->text().contains(QStringLiteral("<img src=x>")));
    EXPECT_EQ(support.EmailField()->text(), QStringLiteral("host@example.com"));
}

#include "test_packetcapture.moc"
