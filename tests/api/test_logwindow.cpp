// The log window's uploads through LogWindowServices and Orv against the fake service: the
// progress window ends every upload, and its outcome is confirmed to the service once.

#include "api_testsupport.h"

#include "api/logwindowservices.h"
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "foundation/zbprogressbar.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

using namespace apitest;

namespace {

// The process-wide reporter of the progress windows, set for one test.
class ReporterScope
{
public:
    // Holds only a pointer, so the reporter has to be declared before the scope and so be
    // destroyed after it. The destructor sets null and not the former reporter, which means that
    // scopes must not be nested.
    explicit ReporterScope(IUploadOutcomeReporter* reporter) { ZbProgressBar::SetUploadReporter(reporter); }
    ~ReporterScope() { ZbProgressBar::SetUploadReporter(nullptr); }
};

class RecordingListener : public QObject
{
    Q_OBJECT

public:
    // One entry per answer, with the list copied so that it can be read after the slot has
    // returned.
    std::vector<std::pair<bool, CArchiveList>> lists;

public Q_SLOTS:
    void SlotOrvListMyFiles(bool bSuccess, const CArchiveList& rArchives) { lists.emplace_back(bSuccess, rArchives); }
};

// The closing ampersand makes the command match as a whole word, so a command whose name merely
// begins with the word is left out. In turn, a query needs a parameter after the command to be
// found. The order of arrival is kept.
QStringList QueriesFor(const FakeApi& fake, const QString& word)
{
    QStringList out;
    for (const QString& line : fake.queries())
        if (line.contains(QStringLiteral("command=") + word + QLatin1Char('&')))
            out << line;
    return out;
}

// Counts occurrences, not lines, so a line that holds the text twice counts twice.
int Count(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.count(text);
    return n;
}

TEST(LogWindowUpload, EachUploadIsConfirmedOnceAndEndsItsProgress)
{
    ApiEnvironment env;
    FakeApi fake({}, {}, {}, {QStringLiteral("--upload-status"), QStringLiteral("ok")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    LogWindowServices::Hooks hooks;
    // Replaces the machine's own details with a fixed line.
    hooks.systemInformation = [] { return QStringList{QStringLiteral("OS: Test")}; };
    LogWindowServices services(*orv, hooks);
    // Set after the services exist and before the window is used. At the end the window goes
    // first, then the reporter is cleared, and only then are the services destroyed.
    ReporterScope scope(&services);
    LogWindow window(nullptr, &services);
    ZbProgressBar* progress = window.ProgressWindow();
    QSignalSpy complete(progress, &ZbProgressBar::SignalFileComplete);
    LogMessage(QStringLiteral("a line for the support team"), LogMinimum);
    // The line has to show up in the window before the button is clicked, since an empty log isn't
    // uploaded.
    QTRY_VERIFY_WITH_TIMEOUT(window.LogText().contains(QStringLiteral("a line for the support team")), kWaitMs);

    // The log through the window's button, then a screen shot through the same services.
    window.DescriptionEdit()->setText(QStringLiteral("it froze"));
    window.UploadButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWaitMs);
    // The button is enabled again only when the upload has ended, which can be later than the
    // completion signal.
    QTRY_VERIFY_WITH_TIMEOUT(window.UploadButton()->isEnabled(), kWaitMs);
    EXPECT_TRUE(progress->IsCompleted());
    EXPECT_EQ(progress->Percent(), 100);

    QPixmap shot(32, 24);
    shot.fill(Qt::darkGreen);
    // This upload doesn't go through the window's button, so the test has to start the progress
    // window itself before handing it to the services.
    progress->StartTransfer(QStringLiteral("Uploading screen shot"), QString(), true);
    services.UploadScreenshotForSupport(QStringLiteral("screenshot.png"), QStringLiteral("ScreenShot"),
                                        QStringLiteral("the picture"), shot, progress);
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, kWaitMs);
    EXPECT_TRUE(progress->IsCompleted());

    QStringList remotes;
    for (const QList<QVariant>& arguments : complete) {
        // In the recorded signal, argument 0 tells success and argument 1 names the file at the
        // service. That name is compared with the confirmations below.
        EXPECT_TRUE(arguments.at(0).toBool());
        EXPECT_TRUE(arguments.at(3).toBool());
        remotes << arguments.at(1).toString();
    }
    // If both names were the same, the checks below couldn't tell which upload a confirmation
    // belongs to.
    EXPECT_NE(remotes[0], remotes[1]);
    // One confirmation per upload, each for its own file, each a success.
    EXPECT_EQ(fake.count(QStringLiteral("file.uploadForSupport")), 2);
    EXPECT_EQ(fake.count(QStringLiteral("file.uploadSuccess")), 2);
    const QStringList confirmations = QueriesFor(fake, QStringLiteral("file.uploadSuccess"));
    ASSERT_EQ(confirmations.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The confirmations must come in the order of the uploads, each with its own name. The
        // name is encoded because the query carries it in that form.
        EXPECT_TRUE(confirmations[i].endsWith(QStringLiteral("&l=0&h=") + Orv::UrlEncode(remotes[i])
                                              + QStringLiteral("&b=1")))
            << confirmations[i].toStdString();
    }
    // The service now lists both files as the window described them.
    RecordingListener listener;
    // A negative result would mean there is no answer to wait for, so the test stops here.
    ASSERT_GE(orv->ListAllMyFiles(&listener), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.lists.empty(); }, kWaitMs));
    const CArchiveList files = listener.lists[0].second;
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName, QStringLiteral("logs.txt"));
    EXPECT_EQ(files[0].description, QStringLiteral("it froze"));
    EXPECT_EQ(files[1].fileName, QStringLiteral("screenshot.png"));
    EXPECT_EQ(files[1].description, QStringLiteral("the picture"));
}

TEST(LogWindowUpload, FailedUploadEndsOnceWithOneFailureReport)
{
    // The system picks a free port, and the probe is closed at the end of the block. The number is
    // kept, and a later connection to it finds nobody listening.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // What sets a case apart. NotSignedIn takes away the login and Unreachable changes the file
    // server's port, while Announcement and ErrorStatus differ only in the canned answers of the
    // fake service.
    enum class Road { EmptyLog, Announcement, Unreachable, ErrorStatus, NotSignedIn };
    struct Case
    {
        const char* name;
        Road road;
        // Left empty where the upload must fail before anything is announced to the service.
        QJsonObject announcement;
        int confirmations; // "file.uploadSuccess" with b=0
        int dialogs;       // "Upload Failed" boxes
    };
    // The order matters. The empty log has to come first, because lines logged for later cases
    // stay in the window, and the canned announcements are handed out in the order of this table.
    const std::vector<Case> cases = {
        // Nothing logged yet: the empty text is refused before anything is sent.
        {"empty log", Road::EmptyLog, QJsonObject(), 0, 0},
        {"announcement refused", Road::Announcement,
         Body(QStringLiteral("<zorbeth><error>507 no room</error></zorbeth>")), 0, 1},
        {"file server unreachable", Road::Unreachable,
         Body(QStringLiteral("<zorbeth><handle>/upload/lost</handle></zorbeth>")), 1, 1},
        // The file server answers the body with an error status: the upload failed, and says so.
        {"file server error status", Road::ErrorStatus,
         Body(QStringLiteral("<zorbeth><handle>/upload/broken</handle></zorbeth>")), 1, 1},
        {"not signed in", Road::NotSignedIn, QJsonObject(), 0, 1},
    };
    // Cases that never announce are skipped. An entry for them would stay unused and shift the
    // answers of the cases behind them.
    QJsonArray announcements;
    for (const Case& c : cases)
        if (!c.announcement.isEmpty())
            announcements.append(c.announcement);
    ApiEnvironment env;
    // The first argument queues the answers to the announcements. The later object makes the file
    // server answer the body sent to /upload/broken with status 500.
    FakeApi fake(QJsonObject{{QStringLiteral("file.uploadForSupport"), announcements}}, {},
                 QJsonObject{{QStringLiteral("/upload/broken"),
                              QJsonArray{QJsonObject{{QStringLiteral("send"),
                                                      QStringLiteral("HTTP/1.0 500 Broken\r\nContent-Length: 0\r\n\r\n")}}}}},
                 {QStringLiteral("--upload-status"), QStringLiteral("ok")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    LogWindowServices services(*orv);
    ReporterScope scope(&services);
    LogWindow window(nullptr, &services);
    ZbProgressBar* progress = window.ProgressWindow();
    QSignalSpy complete(progress, &ZbProgressBar::SignalFileComplete);

    // Running totals, because neither the fake service's counts nor the window's log are reset
    // between cases.
    int confirmations = 0;
    int dialogs = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Set in every round, so that no case depends on the login left by the one before.
        orv->SetLoginGuid(c.road == Road::NotSignedIn ? QString() : kLoginGuid);
        // The body goes to the fixture, or to a port where nobody listens.
        orv->SlotConnectionResponse(
            nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
            QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1</fsPort></zorbeth>")
                .arg(c.road == Road::Unreachable ? closedPort : fake.port()),
            Orv::CmdNearestServer, nullptr, QVariant());
        // The first case needs the log to be really empty. The others need a line in it, which is
        // logged once and found again in later rounds.
        if (c.road == Road::EmptyLog) {
            ASSERT_TRUE(window.LogText().isEmpty()) << window.LogText().toStdString();
        } else if (!window.LogText().contains(QStringLiteral("a line to upload"))) {
            LogMessage(QStringLiteral("a line to upload"), LogMinimum);
            QTRY_VERIFY_WITH_TIMEOUT(window.LogText().contains(QStringLiteral("a line to upload")), kWaitMs);
        }
        window.UploadButton()->click();
        // One more completion per case: after the third case the count must be exactly 3, so a
        // failure signalled twice is noticed.
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), int(i) + 1, kWaitMs);
        // Both buttons must be usable again after a failure, and the next round needs the upload
        // button.
        QTRY_VERIFY_WITH_TIMEOUT(window.UploadButton()->isEnabled() && window.ScreenshotButton()->isEnabled(),
                                 kWaitMs);
        EXPECT_FALSE(complete.last().at(0).toBool());
        EXPECT_TRUE(complete.last().at(3).toBool());
        EXPECT_FALSE(progress->IsCompleted());
        confirmations += c.confirmations;
        dialogs += c.dialogs;
        // The totals after the five cases are 0, 0, 1, 2 and 2. A failure is confirmed only if the
        // announcement had given the upload a handle.
        EXPECT_EQ(fake.count(QStringLiteral("file.uploadSuccess")), confirmations);
        // The boxes are counted by their lines in the window's own log, giving 0, 1, 2, 3 and 4
        // over the cases. Polled because a line may reach the window later than the signal.
        QTRY_COMPARE_WITH_TIMEOUT(Count(window.LogText().split(QStringLiteral("\r\n")),
                                        QStringLiteral("Gui: Error Dialog: Upload Failed")),
                                  dialogs, kWaitMs);
    }
    // Only the refused announcement reached the service besides the confirmations.
    EXPECT_EQ(fake.count(QStringLiteral("file.uploadForSupport")), 3);
    // Every confirmation reported the failure of its own upload.
    const QStringList sent = QueriesFor(fake, QStringLiteral("file.uploadSuccess"));
    ASSERT_EQ(sent.size(), 2);
    // The handle from each canned announcement comes back encoded, "/upload/lost" as
    // "%2Fupload%2Flost", which ties each failure to its upload.
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral("&h=%2Fupload%2Flost&b=0"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].endsWith(QStringLiteral("&h=%2Fupload%2Fbroken&b=0"))) << sent[1].toStdString();
    // Checked again at the end, so that a second completion arriving late from an earlier case is
    // caught as well.
    EXPECT_EQ(complete.size(), int(cases.size()));
}

} // namespace

#include "test_logwindow.moc"
