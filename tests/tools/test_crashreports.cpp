// The crash-report chain of the packet-capture dialog against the fake web service: archives
// found in the data folder are uploaded one at a time in name order and deleted after their
// upload succeeded, the log follows them; a failed upload keeps its archive and ends the chain;
// a question answered by Enter or Escape keeps every archive and sends nothing.

#include "tools/aboutdialog.h"
#include "tools_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/logwindow.h"

#include <QSignalSpy>
#include <QTcpServer>

using namespace apitest;
using namespace toolstest;

namespace {

// A file name with its exact content, so that what the fake stored can be compared byte for byte.
struct Archive
{
    QString name;
    QByteArray bytes;
};

QStringList FileNames(const QString& folder)
{
    // The order ignores case, so expected lists must be written that way too; subfolders are left
    // out.
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

// The table pins the rule from both sides: the name must begin with kn4 and end with .zip, each in
// any letter case. KN4.zip passes with nothing between the two, while a prefix further in or
// another ending after .zip fails.
TEST(CrashArchiveNames, OnlyKn4ZipsCount)
{
    const struct
    {
        const char* name;
        bool crash;
    } cases[] = {
        {"kn4-crash.ZIP", true},          {"Kn4.report.zip", true},
        {"KN4.zip", true},                {"crash-KN4.zip", false},
        {"kn4-4_3_8_7-2011_10_11-14_05_09.cap", false},
        {"KN4-crash.zip.txt", false},     {"kn3-crash.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCrashArchiveName(QString::fromLatin1(c.name)), c.crash) << c.name;
}

TEST(CrashReports, UploadsInNameOrderDeletesEachAndTheLogFollows)
{
    ApiEnvironment env;
    QTemporaryDir store;
    // The store folder is declared before the fake, so it is removed only after the fake is gone.
    FakeApi fake({}, {}, {},
                 {QStringLiteral("--upload-status"), QStringLiteral("ok"), QStringLiteral("--store-dir"), store.path()});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    LogWindowServices services(*orv);
    ReporterScope scope(&services);
    LogWindow logWindow(nullptr, &services);
    // Watches the log window's own transfer, which is separate from the dialog's archive uploads.
    QSignalSpy logComplete(logWindow.ProgressWindow(), &ZbProgressBar::SignalFileComplete);
    LogMessage(QStringLiteral("the line before the crash"), LogMinimum);
    QTRY_VERIFY_WITH_TIMEOUT(logWindow.LogText().contains(QStringLiteral("the line before the crash")), kWaitMs);

    const QString folder = DataDirectory();
    // Listed out of order and in mixed case on purpose: ignoring case gives a, b, c, since '-'
    // sorts before '.', whereas a case-sensitive sort would give KN4-b, Kn4.c, kn4-a. The sizes
    // are 3000, 10 and 70000 bytes.
    const std::vector<Archive> archives{{QStringLiteral("KN4-b.zip"), QByteArray(3000, 'b')},
                                        {QStringLiteral("kn4-a.ZIP"), QByteArray("PK\x03\x04 first", 10)},
                                        {QStringLiteral("Kn4.c.zip"), QByteArray(70000, '\x7f')}};
    for (const Archive& a : archives)
        WriteFile(folder + QLatin1Char('/') + a.name, a.bytes);
    // This file and the capture below fail the name rule, so they must still be in the folder at
    // the end.
    WriteFile(folder + QStringLiteral("/crash-KN4.zip"), "not a crash archive");
    WriteFile(folder + QStringLiteral("/kn4-4_3_8_7-2011_10_11-14_05_09.cap"), "a capture");

    DialogAbout dialog(nullptr);
    QSignalSpy complete(&dialog, &DialogAbout::SignalCrashSendComplete);
    // The main window's part: the log follows the uploaded archives.
    QObject::connect(&dialog, &DialogAbout::SignalCrashSendComplete, &logWindow, &LogWindow::UploadCrashLogs);
    // The answer has to be queued before the check asks its question; with none queued the box
    // falls back to its default, which uploads nothing.
    PushDialogTestAnswer(QMessageBox::Save);
    dialog.CheckForCrashReports();
    EXPECT_EQ(complete.size(), 0); // the scan runs from the event loop
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWaitMs);

    // The signal carries the paths of the uploaded archives; only their file names are compared.
    const QStringList sent = complete.first().at(0).toStringList();
    const QStringList expectedOrder{QStringLiteral("kn4-a.ZIP"), QStringLiteral("KN4-b.zip"), QStringLiteral("Kn4.c.zip")};
    // Fatal on a mismatch, because the loop below indexes the list up to 2.
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo(sent[i]).fileName(), expectedOrder[i]);
    EXPECT_EQ(FileNames(folder), (QStringList{QStringLiteral("crash-KN4.zip"),
                                               QStringLiteral("kn4-4_3_8_7-2011_10_11-14_05_09.cap")}));

    // At the fake: three support uploads in that order, stored byte for byte, then the log
    // named after the first archive.
    QTRY_COMPARE_WITH_TIMEOUT(logComplete.size(), 1, kWaitMs);
    // Four announcements are expected, three archives and then the log. The log upload starts only
    // from the completion signal, hence the wait for its own end above.
    const QStringList uploads = QueriesFor(fake, QStringLiteral("file.uploadForSupport"));
    ASSERT_EQ(uploads.size(), 4);
    // The fake stores each upload under its handle, numbered in arrival order.
    const QStringList stored = QDir(store.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(stored.size(), 4);
    // Index i names the same upload in the queries, the expected order and the stored files; the
    // log, at index 3, is checked separately.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QueryValue(uploads[i], QStringLiteral("fn")), expectedOrder[i]);
        EXPECT_EQ(QueryValue(uploads[i], QStringLiteral("n")), QStringLiteral("Crash Report"));
        EXPECT_EQ(QueryValue(uploads[i], QStringLiteral("desc")), QStringLiteral("Zip containing crash details"));
        // The archives were written in another order than they are sent, so the content is looked
        // up by name. Each expected name is in the list, so the iterator can be dereferenced.
        const auto it = std::find_if(archives.begin(), archives.end(),
                                     [&](const Archive& a) { return a.name == expectedOrder[i]; });
        EXPECT_EQ(ReadAll(store.filePath(stored[i])), it->bytes) << i;
    }
    // The log takes the first uploaded archive's name with a new extension: kn4-a.ZIP gives
    // kn4-a.txt.
    EXPECT_EQ(QueryValue(uploads[3], QStringLiteral("fn")), QStringLiteral("kn4-a.txt"));
    EXPECT_TRUE(QueryValue(uploads[3], QStringLiteral("desc")).startsWith(QStringLiteral("Logs to accompany crash")));
    EXPECT_EQ(fake.count(QStringLiteral("file.uploadSuccess")), 4);

    // A second check in the run asks nothing and finds nothing to do.
    WriteFile(folder + QStringLiteral("/KN4-late.zip"), "late");
    // No second answer is queued. A new question would get the default and leave the file in
    // place, so its upload and removal show that the first Save still holds.
    dialog.CheckForCrashReports();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, kWaitMs);
    // The list covers this check alone; the three earlier archives are not repeated.
    EXPECT_EQ(complete.last().at(0).toStringList().size(), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/KN4-late.zip")));
}

TEST(CrashReports, AFailedUploadKeepsItsArchiveAndEndsTheChain)
{
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The probe closes at the
        // end of this block, so a connection to that port is then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    ApiEnvironment env;
    // The first announcement names a file server where nobody listens.
    FakeApi fake(QJsonObject{{QStringLiteral("file.uploadForSupport"),
                              QJsonArray{Body(QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1"
                                                             "</fsPort><handle>/upload/lost</handle></zorbeth>")
                                                  .arg(closedPort))}}},
                 {}, {}, {QStringLiteral("--upload-status"), QStringLiteral("ok")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    LogWindowServices services(*orv);
    ReporterScope scope(&services);

    const QString folder = DataDirectory();
    WriteFile(folder + QStringLiteral("/KN4-1.zip"), "first archive");
    WriteFile(folder + QStringLiteral("/KN4-2.zip"), "second archive");
    DialogAbout dialog(nullptr);
    QSignalSpy complete(&dialog, &DialogAbout::SignalCrashSendComplete);
    // Counts finished transfers, whatever their outcome; the first argument of the signal tells
    // success from failure.
    QSignalSpy ended(&dialog.Transfer(), &ZbProgressBar::SignalFileComplete);
    PushDialogTestAnswer(QMessageBox::Save);
    dialog.CheckForCrashReports();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWaitMs);
    // Exactly one transfer ended although two archives were waiting, so KN4-2.zip was never tried.
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended.first().at(0).toBool());
    // The completion signal comes after a failure too, with an empty list, so a listener must not
    // assume that a first entry exists.
    EXPECT_TRUE(complete.first().at(0).toStringList().isEmpty());
    EXPECT_EQ(FileNames(folder), (QStringList{QStringLiteral("KN4-1.zip"), QStringLiteral("KN4-2.zip")}));
    // Going on to the second archive would have raised this count to 2.
    EXPECT_EQ(QueriesFor(fake, QStringLiteral("file.uploadForSupport")).size(), 1);

    // The rest of the run leaves the archives alone.
    dialog.CheckForCrashReports();
    // This check also signals completion, yet the announcement count stays at 1: after a failure
    // the earlier Save no longer starts uploads.
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, kWaitMs);
    EXPECT_EQ(FileNames(folder).size(), 2);
    EXPECT_EQ(QueriesFor(fake, QStringLiteral("file.uploadForSupport")).size(), 1);
}

TEST(CrashReports, DiscardDeletesEveryArchiveWithOneQuestion)
{
    ApiEnvironment env;
    const QString folder = DataDirectory();
    // Three spellings of prefix and extension, so the deletion is tested with the same disregard
    // for case as the upload.
    for (const char* name : {"KN4-1.zip", "kn4-2.zip", "KN4-3.Zip"})
        WriteFile(folder + QLatin1Char('/') + QString::fromLatin1(name), "x");
    WriteFile(folder + QStringLiteral("/notes.zip"), "kept");
    DialogAbout dialog(nullptr);
    QSignalSpy complete(&dialog, &DialogAbout::SignalCrashSendComplete);
    // Must exist before the check runs, since the question is counted from the lines captured
    // here.
    telarix::test::LogCapture log;
    PushDialogTestAnswer(QMessageBox::Discard);
    dialog.CheckForCrashReports();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWaitMs);
    EXPECT_TRUE(complete.first().at(0).toStringList().isEmpty());
    EXPECT_EQ(FileNames(folder), QStringList{QStringLiteral("notes.zip")});
    int questions = 0;
    // Each line adds 1 only if it holds both texts. Three archives with a total of 1 mean that the
    // question is put once for the whole set, not once per file.
    for (const QString& line : log.Messages())
        questions += line.contains(QStringLiteral("Crash Reports found on your system"))
            && line.contains(QStringLiteral("Test Dialog"));
    EXPECT_EQ(questions, 1);
}

TEST(CrashReports, EnterOrEscapeKeepsEveryArchiveAndSendsNothing)
{
    ApiEnvironment env;
    // The fake would accept an upload, so a count of zero below comes from the answer and not from
    // a service that refuses.
    FakeApi fake({}, {}, {}, {QStringLiteral("--upload-status"), QStringLiteral("ok")});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    LogWindowServices services(*orv);
    ReporterScope scope(&services);
    const QString folder = DataDirectory();
    WriteFile(folder + QStringLiteral("/KN4-1.zip"), "first archive");
    WriteFile(folder + QStringLiteral("/KN4-2.zip"), "second archive");
    DialogAbout dialog(nullptr);
    QSignalSpy complete(&dialog, &DialogAbout::SignalCrashSendComplete);
    telarix::test::LogCapture log;
    // No answer given: the box's own default answers, as Enter would; Escape answers the same.
    dialog.CheckForCrashReports();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWaitMs);
    // Keeping the archives still ends in one completion signal, with nothing in its list.
    EXPECT_TRUE(complete.first().at(0).toStringList().isEmpty());
    EXPECT_EQ(FileNames(folder), (QStringList{QStringLiteral("KN4-1.zip"), QStringLiteral("KN4-2.zip")}));
    EXPECT_EQ(QueriesFor(fake, QStringLiteral("file.uploadForSupport")).size(), 0);
    int kept = 0;
    // The captured line ends with the answer that was taken, so this checks both that the question
    // was asked once and that its default is Ignore.
    for (const QString& line : log.Messages())
        kept += line.contains(QStringLiteral("Crash Reports found on your system")) && line.endsWith(QStringLiteral("-> Ignore"));
    EXPECT_EQ(kept, 1);
}
