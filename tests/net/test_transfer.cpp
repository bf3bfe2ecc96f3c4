// File transfers over HTTP against tests/fixtures/fakeservice.py: multipart uploads checked by
// Python's own multipart parser, downloads into files with their SHA-256, what a failed,
// cancelled or truncated download leaves behind, progress reports and transfer time stamps.

#include "test_netsupport.h"

#include "foundation/utils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTcpServer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

using namespace nettest;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

// Stands for the caller's data that a transfer carries through to its reply. A zero time means not
// stamped yet; the last test relies on that to tell an untouched start from a set one.
struct TransferRecord
{
    qint64 startTime = 0;
    qint64 endTime = 0;
    int tag = 0;
};

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, which is why the
// unnamed namespace closes before it and opens again after it. It lets the record travel inside a
// QVariant.
Q_DECLARE_METATYPE(TransferRecord)

namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated. Each byte is the
// low eight bits of one generated number, so zeros, line ends and bytes above 127 can all occur.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    // Skips the fill, since the loop below sets each byte before anyone reads it.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

// Gives back the path even if the file could not be opened; such a failure then shows in the test
// as a failed upload or a wrong hash. An existing file is replaced.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    // The QFile closes as it goes out of scope here, which flushes the bytes before the caller
    // hands the path to an upload.
    return path;
}

// A missing file reads as empty, just like an empty one. The tests compare with content that is
// not empty, so a missing target still fails them.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Sha256(const QByteArray& bytes)
{
    // toHex gives lower-case digits, the form the tests compare with the hashes the service
    // reports as text.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs one transfer and keeps all it reports. Use a new one for each transfer: both methods wait
// for the first reply and return the front of the list, so a second call on the same object would
// get the first call's reply. The connection is handed pointers to the two recorders, so the
// object has to outlive the transfer.
struct Transfer
{
    ReplyRecorder recorder;
    ProgressRecorder progress;
    // Starts as a failure, so a test that expects S_OK sees a value the call itself returned.
    HRESULT given = E_FAIL;

    Reply Upload(quint16 port, const QString& path, const QString& localFile, const QVariant& data = QVariant())
    {
        ZbConnection* connection = ZbConnection::Create(&recorder, kLocal, port, false, false, nullptr, QVariant());
        given = connection->UploadFile(ZbConnection::kCmdUpload, path, localFile, &progress, nullptr, data);
        // A refused call is waited for too, because a file that cannot be opened still produces a
        // reply. If none comes in time, a default Reply goes back and the caller's checks fail on
        // it.
        return WaitForReplies(recorder, 1) ? recorder.replies.front() : Reply();
    }
    Reply Download(quint16 port, const QString& path, const QString& localFile, const QVariant& data = QVariant())
    {
        ZbConnection* connection = ZbConnection::Create(&recorder, kLocal, port, false, false, nullptr, QVariant());
        given = connection->DownloadToFile(path, ZbConnection::kCmdDownload, localFile, &progress, nullptr, data);
        return WaitForReplies(recorder, 1) ? recorder.replies.front() : Reply();
    }
};

// Files in the folder besides the named ones (a temporary file left behind shows up here).
QStringList OtherFiles(const QTemporaryDir& dir, const QStringList& known)
{
    QStringList others;
    // Hidden is needed because entryList leaves out names that begin with a dot, and a temporary
    // file may have such a name. Subfolders are not listed.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        if (!known.contains(name))
            others << name;
    return others;
}

TEST(HttpTransfer, MegabyteUploadIsOneMultipartPartWithTheFilesBytes)
{
    NetTestEnvironment env;
    // A fixed version makes the User-Agent line predictable, so the whole request head can be
    // compared byte for byte below.
    ZbConnection::SetVersionProvider([] { return QStringLiteral("9.8.7.6"); });
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QByteArray content = RandomBytes(1000000, 7);
    const QString file = WriteFile(dir, QStringLiteral("report data.bin"), content);

    Transfer transfer;
    // The spaces around the path are deliberate: the request line and the progress start below
    // both show it trimmed to /upload/h1.
    const Reply reply = transfer.Upload(service.port(), QStringLiteral(" /upload/h1 "), file);
    EXPECT_EQ(S_OK, transfer.given);
    ASSERT_EQ(200, reply.returnCode);
    EXPECT_EQ(QStringLiteral("<zorbeth><status>stored</status><size>1000000</size><sha256>%1</sha256></zorbeth>")
                  .arg(Sha256(content)),
              reply.response);

    // Six fixed characters, twelve hex digits and six fixed characters again make 24. The boundary
    // is captured from the head and put back into the expected text, so the comparison holds for
    // whichever boundary was used.
    static const QRegularExpression boundary(QStringLiteral("boundary=(__--__[0-9a-f]{12}__--__)\r\n"));
    // Requests are counted from 1, here and in requestSummary.
    const QByteArray head = service.requestHead(1);
    const QString boundaryText = boundary.match(QString::fromLatin1(head)).captured(1);
    ASSERT_FALSE(boundaryText.isEmpty()) << head.constData();
    // The length is the 1000000 bytes of the file plus 171 bytes of multipart framing, the same
    // 171 that the empty file's upload consists of.
    EXPECT_EQ(QByteArray("POST /upload/h1 HTTP/1.0\r\nAccept: */*\r\nContent-Length: 1000171\r\n"
                         "Content-Type: multipart/form-data; boundary=")
                  + boundaryText.toLatin1()
                  + "\r\nConnection: Close\r\nHost: 127.0.0.1\r\nUser-Agent: KN4 (9.8.7.6, " + OsVersionText().toUtf8()
                  + ")\r\n\r\n",
              head);
    const QJsonObject summary = service.requestSummary(1);
    EXPECT_EQ(1000171, summary.value("body_size").toInt());
    EXPECT_TRUE(summary.value("defects").toArray().isEmpty());
    const QJsonArray parts = summary.value("parts").toArray();
    ASSERT_EQ(1, parts.size());
    const QJsonObject part = parts.at(0).toObject();
    EXPECT_EQ(QStringLiteral("FILE1"), part.value("name").toString());
    // The part has a fixed file name; the local name "report data.bin" does not go out. With that
    // and a boundary of constant length, the framing stays at 171 bytes whatever the file is
    // called.
    EXPECT_EQ(QStringLiteral("upload.bin"), part.value("filename").toString());
    EXPECT_EQ(QStringLiteral("application/octet-stream"), part.value("content_type").toString());
    EXPECT_EQ(1000000, part.value("size").toInt());
    EXPECT_EQ(Sha256(content), part.value("sha256").toString());

    ASSERT_EQ(1u, transfer.progress.starts.size());
    EXPECT_EQ(1000000, transfer.progress.starts[0].total);
    EXPECT_EQ(file, transfer.progress.starts[0].from);
    EXPECT_EQ(QStringLiteral("/upload/h1"), transfer.progress.starts[0].to);
    // Progress counts the file's bytes alone: 1000000, not the 1000171 of the body, so the sum of
    // the steps meets the total announced at the start.
    EXPECT_EQ(1000000, transfer.progress.added);
    EXPECT_EQ(std::vector<QString>{reply.response}, transfer.progress.messages);
    // A successful transfer ends with its message and no ProgressDone; the failure tests below
    // expect a single 1 there.
    EXPECT_TRUE(transfer.progress.done.empty());
}

// Uploads frame the file with the service's usual boundary; a file that holds it gets another,
// drawn for it, so no file ends its part early.
TEST(HttpTransfer, UsualBoundaryUnlessTheFileHoldsIt)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QByteArray usual = "__--__7d7fab2e00de__--__";
    struct Case
    {
        const char* name;
        QByteArray content;
        bool usualBoundary;
    };
    // "holds it" has a complete closing delimiter after 3000 bytes, so with the usual boundary a
    // parser would end the part there and lose the rest of its 6032 bytes. "ends with it" lacks
    // the line break and dashes that make a delimiter, yet it has to get another boundary as well:
    // the bytes occurring anywhere are enough.
    const Case cases[] = {
        {"plain", RandomBytes(6000, 7), true},
        {"empty", QByteArray(), true},
        {"holds it", RandomBytes(3000, 8) + "\r\n--" + usual + "--\r\n" + RandomBytes(3000, 9), false},
        {"ends with it", RandomBytes(100, 10) + usual, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Raised before use, so that the first case asks for request 1 of the service.
        ++n;
        const QString file = WriteFile(dir, QString::fromLatin1(c.name), c.content);
        Transfer transfer;
        ASSERT_EQ(200, transfer.Upload(service.port(), QStringLiteral("/upload/b%1").arg(n), file).returnCode) << c.name;
        // Takes what follows "boundary=" and cuts it at the carriage return that ends the header
        // line.
        const QByteArray boundary = QString::fromLatin1(service.requestHead(n))
                                        .section(QStringLiteral("boundary="), 1)
                                        .section(QLatin1Char('\r'), 0, 0)
                                        .toLatin1();
        EXPECT_EQ(24, boundary.size()) << c.name;
        EXPECT_EQ(c.usualBoundary, boundary == usual) << c.name << " " << boundary.toStdString();
        EXPECT_FALSE(c.content.contains(boundary)) << c.name;
        const QJsonObject part = service.requestSummary(n).value("parts").toArray().at(0).toObject();
        EXPECT_EQ(c.content.size(), part.value("size").toInt()) << c.name;
        EXPECT_EQ(Sha256(c.content), part.value("sha256").toString()) << c.name;
    }
}

// A file may hold any bytes, the usual multipart boundary among them (a packet capture holds
// other uploads): each such upload draws its own, so no file ends its part early.
TEST(HttpTransfer, FileHoldingAnotherUploadsBoundaryUploadsWhole)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    // The file comes to 8032 bytes: 4000 random ones, 32 for the delimiter with its dashes and
    // line ends, and 4000 more. A part cut at the delimiter would report a size of 4000.
    QByteArray content = RandomBytes(4000, 3);
    content += "\r\n--__--__7d7fab2e00de__--__--\r\n";
    content += RandomBytes(4000, 4);
    const QString file = WriteFile(dir, QStringLiteral("capture.pcap"), content);
    QStringList boundaries;
    for (int i = 1; i <= 2; ++i) {
        Transfer transfer;
        const Reply reply = transfer.Upload(service.port(), QStringLiteral("/upload/c%1").arg(i), file);
        ASSERT_EQ(200, reply.returnCode);
        const QJsonObject part = service.requestSummary(i).value("parts").toArray().at(0).toObject();
        EXPECT_EQ(content.size(), part.value("size").toInt());
        EXPECT_EQ(Sha256(content), part.value("sha256").toString());
        boundaries << QString::fromLatin1(service.requestHead(i)).section(QStringLiteral("boundary="), 1).section(QLatin1Char('\r'), 0, 0);
    }
    // The same file sent twice has to get two different boundaries, so the replacement is drawn
    // for each upload and is not a second constant.
    EXPECT_NE(boundaries.at(0), boundaries.at(1));
}

TEST(HttpTransfer, EmptyFileUploadsAsFramingOnly)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    Transfer transfer;
    const Reply reply = transfer.Upload(service.port(), QStringLiteral("/upload/empty"), WriteFile(dir, "e", {}));
    EXPECT_EQ(200, reply.returnCode);
    const QJsonObject summary = service.requestSummary(1);
    // With no content the body is the framing alone, 1000171 - 1000000 = 171 bytes. The part still
    // has to be there, with size 0.
    EXPECT_EQ(171, summary.value("body_size").toInt());
    ASSERT_EQ(1, summary.value("parts").toArray().size());
    EXPECT_EQ(0, summary.value("parts").toArray().at(0).toObject().value("size").toInt());
}

TEST(HttpTransfer, UploadOpensItsSourceForReadingOnly)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QByteArray content = RandomBytes(5000, 3);
    const QString file = WriteFile(dir, QStringLiteral("readonly.bin"), content);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // inotify tells how the file was opened, also for root, whom permissions do not stop.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set after the file was written and its permissions changed, so the close in
    // WriteFile is not among the events. IN_CLOSE_WRITE comes for a file that was open for writing
    // even if nothing was written to it.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

    Transfer transfer;
    const Reply reply = transfer.Upload(service.port(), QStringLiteral("/upload/ro"), file);
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_EQ(Sha256(content), service.requestSummary(1).value("parts").toArray().at(0).toObject().value("sha256").toString());

    // The kernel fills this with inotify_event records that are read in place, so the buffer needs
    // their alignment.
    alignas(inotify_event) char buffer[4096];
    bool closedAfterWriting = false;
    bool closedAfterReading = false;
    // The descriptor does not block: with no event queued, read returns -1, the loop is skipped
    // and the check on closedAfterReading fails. The upload therefore has to have closed its
    // source by the time its reply arrives.
    const ssize_t length = ::read(watch, buffer, sizeof(buffer));
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        closedAfterWriting |= (event->mask & IN_CLOSE_WRITE) != 0;
        closedAfterReading |= (event->mask & IN_CLOSE_NOWRITE) != 0;
        // Records vary in length: a header followed by len bytes of name. Stepping by the header
        // alone would land inside a name whenever there is one.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    ::close(watch);
    // Without this check the next one would also pass if no event had been seen at all.
    EXPECT_TRUE(closedAfterReading);
    EXPECT_FALSE(closedAfterWriting);
}

TEST(HttpTransfer, CancelledUploadGivesMinusOne)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    Transfer transfer;
    // Refuses to go on at the first report. Exactly one recorded add below shows that no further
    // report follows the refusal.
    transfer.progress.keepGoing = [](qint64) { return false; };
    const Reply reply = transfer.Upload(service.port(), QStringLiteral("/upload/c"),
                                        WriteFile(dir, "c", RandomBytes(4 * 1024 * 1024, 9)));
    EXPECT_EQ(-1, reply.returnCode);
    EXPECT_EQ(1u, transfer.progress.adds.size());
}

TEST(HttpTransfer, DownloadRoundTripKeepsEveryByte)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QByteArray content = RandomBytes(777777, 11);
    Transfer up;
    // This upload is what puts the content behind /file/rt, so it has to succeed before the
    // download starts, and on the same service.
    ASSERT_EQ(200, up.Upload(service.port(), QStringLiteral("/upload/rt"), WriteFile(dir, "source", content)).returnCode);

    const QString target = dir.filePath(QStringLiteral("copy.bin"));
    Transfer down;
    const Reply reply = down.Download(service.port(), QStringLiteral("/file/rt"), target);
    EXPECT_EQ(S_OK, down.given);
    EXPECT_EQ(200, reply.returnCode);
    // For a download the body goes to the file, and the reply's text is this short status instead.
    EXPECT_EQ(QStringLiteral("<status>ok</status>"), reply.response);
    EXPECT_EQ(Sha256(content), Sha256(ReadFile(target)));
    EXPECT_EQ(std::vector<qint64>{777777}, down.progress.totals);
    ASSERT_EQ(1u, down.progress.starts.size());
    EXPECT_EQ(777777, down.progress.starts[0].total);
    // "from" is the local file and "to" the path on the server, as for an upload, although the
    // bytes travel the other way.
    EXPECT_EQ(target, down.progress.starts[0].from);
    EXPECT_EQ(QStringLiteral("/file/rt"), down.progress.starts[0].to);
    EXPECT_EQ(777777, down.progress.added);
    EXPECT_EQ(std::vector<QString>{QStringLiteral("<status>ok</status>")}, down.progress.messages);
    // Besides the uploaded source and the finished copy nothing may remain, so a temporary file
    // has to be gone by now.
    EXPECT_TRUE(OtherFiles(dir, {"source", "copy.bin"}).isEmpty());
}

TEST(HttpTransfer, DownloadWithoutLengthEndsWhenTheServerCloses)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("blob"));
    Transfer down;
    const Reply reply = down.Download(service.port(), QStringLiteral("/blob/300000?nolength"), target);
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_EQ(QStringLiteral("<status>ok</status>"), reply.response);
    const QByteArray bytes = ReadFile(target);
    // Stops the test on a wrong size, so that the loop below does not index past the end.
    ASSERT_EQ(300000, bytes.size());
    // Byte i of the blob is i modulo 256. The step samples 61 places; being odd, it moves through
    // changing values (4999 expects 135, 9998 expects 14), so shifted or missing blocks show up.
    for (qsizetype i = 0; i < bytes.size(); i += 4999)
        ASSERT_EQ(char(i % 256), bytes[i]) << i;
    // Without a Content-Length there is no total to announce, whereas the round trip above gets
    // exactly one.
    EXPECT_TRUE(down.progress.totals.empty());
}

struct FailedDownloadRow
{
    const char* name;
    QString path;
    // The server's own status where a complete answer came, or -1 where the transfer broke off or
    // was stopped.
    int returnCode;
    // Cancel once this many bytes have arrived (0: never).
    qint64 cancelAfter;
    // What the progress sink hears through ProgressDone: a failure once, and nothing for a stop
    // it asked for itself.
    std::vector<int> done;
};

TEST(HttpTransfer, FailedOrCancelledDownloadLeavesTheTargetUntouched)
{
    NetTestEnvironment env;
    // The first script promises 100000 bytes and closes after 13. The second gives a length of
    // twenty digits, more than a 64-bit integer can hold, so it cannot be taken as a size.
    FakeService service({QJsonObject{
        {"/truncated", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nonly a little"), Close()})},
        {"/badlength", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nxx"), Hold(120)})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    const std::vector<FailedDownloadRow> rows = {
        {"NotFound", "/file/missing", 404, 0, {1}},
        {"Truncated", "/truncated", -1, 0, {1}},
        {"UnparsableLength", "/badlength", -1, 0, {1}},
        {"CancelledAfter200", "/blob/4000000", -1, 100000, {}},
    };
    for (const FailedDownloadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that a file left by one failure is not counted against the
        // next.
        QTemporaryDir dir;
        // The target exists beforehand. A download that opened it directly for writing would empty
        // it before failing, and the comparison with "precious" below would catch that.
        const QString target = WriteFile(dir, QStringLiteral("keep.txt"), "precious");
        Transfer down;
        // Lets the transfer run while the total is below the limit: at 99999 bytes it goes on, at
        // 100000 or more it stops, well short of the blob's 4000000. Rows with 0 keep the
        // recorder's default.
        if (row.cancelAfter > 0)
            down.progress.keepGoing = [&](qint64 total) { return total < row.cancelAfter; };
        const Reply reply = down.Download(service.port(), row.path, target);
        EXPECT_EQ(row.returnCode, reply.returnCode);
        EXPECT_EQ(QStringLiteral("<error>error</error>"), reply.response);
        EXPECT_EQ(QByteArray("precious"), ReadFile(target));
        EXPECT_TRUE(OtherFiles(dir, {"keep.txt"}).isEmpty()) << OtherFiles(dir, {"keep.txt"}).join(',').toStdString();
        EXPECT_EQ(std::vector<QString>{QStringLiteral("<error>error</error>")}, down.progress.messages);
        EXPECT_EQ(row.done, down.progress.done);
    }
}

// Run by the next test only, inside a mount namespace of its own where TELARIX_TEST_FULL_DIR is a
// small file system: a download larger than it fails, saying which folder has no room.
TEST(HttpTransfer, DISABLED_DownloadIntoAFullDisk)
{
    const QString full = qEnvironmentVariable("TELARIX_TEST_FULL_DIR");
    // Stops here if someone runs the disabled tests directly: an empty path would make QDir mean
    // the current folder.
    ASSERT_FALSE(full.isEmpty());
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    const QString target = QDir(full).filePath(QStringLiteral("telarix-update.pkg"));
    Transfer down;
    // The 1000000 bytes cannot fit in the 256 KiB (262144 bytes) that the next test mounts, so
    // writing fails part of the way.
    const Reply reply = down.Download(service.port(), QStringLiteral("/blob/1000000"), target);
    EXPECT_EQ(S_OK, down.given);
    EXPECT_EQ(-1, reply.returnCode);
    EXPECT_EQ(std::vector<QString>{QStringLiteral("There is no room left in %1: the disk, or your share of it, is full.")
                                       .arg(full)},
              down.progress.reasons);
    EXPECT_EQ(std::vector<int>{1}, down.progress.done);
    // Lists folders and hidden names too, so neither the target nor a partial file may remain. "."
    // and ".." are left out because they would keep the list from being empty.
    EXPECT_TRUE(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A download that finds no room on the disk names the folder (the updater tells it with its
// "Download failed."). The full disk is a small file system in memory, mounted for a run of this
// test binary alone (a mount namespace of its own, which takes root).
TEST(HttpTransfer, ADownloadThatFindsNoRoomNamesTheFolder)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "a file system of the test's own needs root and unshare";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess run;
    // Setting a process environment replaces the inherited one, so the variable is added to a copy
    // of the system's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELARIX_TEST_FULL_DIR"), dir.path());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The "sh" after the script becomes $0 and the folder $1. Once it is mounted, shift drops it
    // and exec turns the shell into this test binary with its two flags, so the exit code is the
    // test run's own. Passing the folder as an argument spares quoting it inside the script. The
    // mount belongs to the new namespace and goes away with it.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("mount -t tmpfs -o size=256k telarix-test-full \"$1\" || exit 97\nshift\nexec \"$@\"\n"),
               QStringLiteral("sh"), dir.path(), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=HttpTransfer.DISABLED_DownloadIntoAFullDisk")});
    ASSERT_TRUE(run.waitForFinished(kWaitMs * 2));
    const QString output = QString::fromUtf8(run.readAll());
    // 97 is the script's mark for a failed mount. A gtest run ends with 0 or 1, so a failing test
    // is not mistaken for it.
    if (run.exitCode() == 97)
        GTEST_SKIP() << "no mount namespace here: " << qPrintable(output);
    EXPECT_EQ(0, run.exitCode()) << qPrintable(output);
    // A filter that matches no test also ends with exit code 0, so the output has to show that one
    // test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

TEST(HttpTransfer, UploadWithoutAnAnswerIsReportedAsFailed)
{
    // The server takes the body and goes away without a status: the sink hears of the failure.
    NetTestEnvironment env;
    FakeService service({QJsonObject{{"/gone", Steps({Close()})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    const QString source = WriteFile(dir, QStringLiteral("up.bin"), RandomBytes(300000, 7));
    Transfer up;
    const Reply reply = up.Upload(service.port(), QStringLiteral("/gone"), source);
    // An upload whose connection closes without a status gives 0, unlike the -1 of a cancelled
    // upload or an unopenable source.
    EXPECT_EQ(0, reply.returnCode);
    EXPECT_EQ(std::vector<int>{1}, up.progress.done);
}

TEST(HttpTransfer, UnopenableFilesFailLikeATimeOut)
{
    NetTestEnvironment env;
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;

    Transfer down;
    const Reply downReply = down.Download(service.port(), QStringLiteral("/file/x"),
                                          dir.filePath(QStringLiteral("no/such/folder/file")));
    // The call itself fails, because the folder does not exist, and a reply with -1 is delivered
    // all the same. Callers that wait for the reply are not left waiting.
    EXPECT_EQ(E_FAIL, down.given);
    EXPECT_EQ(-1, downReply.returnCode);
    EXPECT_EQ(QStringLiteral("<error>error</error>"), downReply.response);
    EXPECT_EQ(std::vector<int>{1}, down.progress.done);

    Transfer up;
    const Reply upReply = up.Upload(service.port(), QStringLiteral("/upload/x"), dir.filePath(QStringLiteral("absent")));
    EXPECT_EQ(E_FAIL, up.given);
    EXPECT_EQ(-1, upReply.returnCode);
    EXPECT_EQ(QStringLiteral("<error>error</error>"), upReply.response);
    // Neither the download nor the upload reached the service: a local file that cannot be opened
    // stops the transfer before a request is sent.
    EXPECT_EQ(0, service.requestCount());
}

TEST(HttpTransfer, WrongCommandOrEmptyNameGivesNothing)
{
    NetTestEnvironment env;
    ReplyRecorder recorder;
    ZbConnection* connection = ZbConnection::Create(&recorder, kLocal, 9, false, false, nullptr, {});
    // All three calls go to one connection, so a refused call has to leave it alive for the next
    // one.
    EXPECT_EQ(E_FAIL, connection->DownloadToFile(QStringLiteral("/f"), 27, QStringLiteral("/tmp/x"), nullptr, nullptr, {}));
    EXPECT_EQ(E_FAIL, connection->DownloadToFile(QStringLiteral("/f"), 28, QString(), nullptr, nullptr, {}));
    EXPECT_EQ(E_FAIL, connection->UploadFile(29, QStringLiteral("/f"), QStringLiteral("/tmp/x"), nullptr, nullptr, {}));
    ZbConnection::Release(connection);
}

TEST(HttpTransfer, TransferRecordIsStampedAtWriteAndAtDelivery)
{
    NetTestEnvironment env;
    ZbConnection::SetTransferTimeStamper([](QVariant& data, ZbConnection::TransferTime which, qint64 now) {
        // The stamper may be given a QVariant of another type or an empty one, as transfers
        // without data pass. Those are left as they are.
        if (data.metaType() != QMetaType::fromType<TransferRecord>())
            return;
        // value() returns a copy, so the stamped record has to be put back into the QVariant below
        // or the time would be lost.
        TransferRecord record = data.value<TransferRecord>();
        (which == ZbConnection::TransferTime::Start ? record.startTime : record.endTime) = now;
        data = QVariant::fromValue(record);
    });
    FakeService service;
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    QTemporaryDir dir;
    // Whole seconds, so start and end may well be equal to this value; the checks below therefore
    // allow equality.
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    Transfer failed;
    // A 404 is enough here: the request was written and a reply delivered, which are the two
    // moments that get stamped.
    const Reply reply = failed.Download(service.port(), QStringLiteral("/file/missing"), dir.filePath("t"),
                                        QVariant::fromValue(TransferRecord{0, 0, 5}));
    EXPECT_EQ(404, reply.returnCode);
    const TransferRecord stamped = reply.data.value<TransferRecord>();
    // The tag comes back unchanged, which shows that the reply carries the caller's own record and
    // not a new one.
    EXPECT_EQ(5, stamped.tag);
    EXPECT_GE(stamped.startTime, before);
    EXPECT_GE(stamped.endTime, stamped.startTime);
    EXPECT_LE(stamped.endTime, QDateTime::currentSecsSinceEpoch());

    // A connection that never came up wrote no request: only the end is stamped.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Has to be read before close(), after which serverPort() returns 0. Listening first and
    // closing again yields a port on which nothing answers.
    const quint16 port = closed.serverPort();
    closed.close();
    Transfer refused;
    const Reply none = refused.Download(port, QStringLiteral("/file/x"), dir.filePath("u"),
                                        QVariant::fromValue(TransferRecord{0, 0, 6}));
    EXPECT_EQ(-1, none.returnCode);
    EXPECT_EQ(0, none.data.value<TransferRecord>().startTime);
    EXPECT_GE(none.data.value<TransferRecord>().endTime, before);
}

} // namespace
