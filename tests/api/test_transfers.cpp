// Uploads through the announcement, the file server and the outcome report, and downloads
// through a key, against the fake service acting as web service and file server.

#include "api_testsupport.h"

#include "foundation/progressupdate.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <functional>

using namespace apitest;

namespace {

// Stands in for the progress window of one transfer and keeps what it was told, so a test can
// compare it afterwards. ProgressTotal is ignored, so total holds only what ProgressStart gave.
class Progress : public IProgressUpdate
{
public:
    void ProgressStart(qint64 total, const QString& from, const QString& to) override
    {
        started = true;
        this->total = total;
        this->to = to;
    }
    void ProgressTotal(qint64) override {}
    void ProgressDone(int result) override { done.push_back(result); }
    // The bytes are counted before the hook runs, so onAdd sees a sum that already includes the
    // current chunk. Each call answers true.
    bool ProgressAdd(qint64 bytes) override
    {
        added += bytes;
        if (onAdd)
            onAdd();
        return true;
    }
    void ProgressMessage(const QString& text) override { messages << text; }

    // Runs inside every ProgressAdd, while the transfer is under way.
    std::function<void()> onAdd;

    bool started = false;
    qint64 total = 0;
    qint64 added = 0;
    QString to;
    // Each call is kept, not just the last one, so a transfer that ends twice shows up as two
    // entries.
    std::vector<int> done;
    QStringList messages;
};

// Collects the answers Orv gives to the object passed as requester. Each slot appends, so a
// repeated report shows as a second entry instead of overwriting the first. Tests wait for a
// vector to become non-empty before they read entry 0.
class TransferRequester : public QObject
{
    Q_OBJECT

public:
    std::vector<std::pair<bool, CProgressInfo>> successes;
    std::vector<std::pair<bool, CProgressInfo>> downloads;
    std::vector<std::pair<bool, CArchiveList>> lists;

public Q_SLOTS:
    void SlotOrvUploadFileSuccess(bool bSuccess, const CProgressInfo& rProgressInfo)
    {
        successes.emplace_back(bSuccess, rProgressInfo);
    }
    void SlotOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo)
    {
        downloads.emplace_back(bSuccess, rProgressInfo);
    }
    void SlotOrvListMyFiles(bool bSuccess, const CArchiveList& rArchives) { lists.emplace_back(bSuccess, rArchives); }
};

// Hashes the file through the device, without loading it whole. A file that can't be opened gives
// an empty array, which never equals a 32-byte digest, so a missing download fails the comparison
// with a readable source.
QByteArray Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Follows one file round the whole circle: announcement, body, outcome report, listing, key and
// download. Each step takes its input from the step before, such as the handle from the upload
// record and the id from the listing, so the order can't change.
TEST(Transfers, UploadThenDownloadIsByteIdentical)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    QTemporaryDir dir;
    // The blank in the name is deliberate: it must arrive as %20 in the announcement and come back
    // as a blank in the listing.
    const QString source = dir.filePath(QStringLiteral("report one.bin"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The array may start uninitialized because fillRange overwrites all of it: 307200 bytes
        // are 76800 values of four bytes with no remainder. The fixed seed gives the same content
        // on every run.
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }

    std::vector<std::pair<bool, CProgressInfo>> bodies;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo& record) { bodies.emplace_back(ok, record); });
    Progress upload;
    // The empty name makes the announcement fall back to the file's own name, so n and fn are
    // equal below, while the record's name stays empty.
    ASSERT_GE(orv->UploadFile(QString(), QStringLiteral("a & b"), {QStringLiteral("42")}, source, &upload), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bodies.empty(); }, kWaitMs));
    ASSERT_TRUE(bodies[0].first);
    const CProgressInfo uploaded = bodies[0].second;
    EXPECT_TRUE(uploaded.name.isEmpty());
    EXPECT_EQ(uploaded.size, QFileInfo(source).size());
    EXPECT_TRUE(upload.started);
    EXPECT_EQ(upload.added, QFileInfo(source).size());
    EXPECT_TRUE(uploaded.handle.startsWith(QStringLiteral("/upload/")));
    const QStringList announced = fake.queries(1);
    // QString::arg replaces only the lowest-numbered marker, here %1, so %20 and %26 survive as
    // text. A second arg call on this string would take %20 for a marker and spoil it. The
    // ampersand of the description has to arrive as %26, or it would end the desc value.
    EXPECT_TRUE(announced.first().endsWith(QStringLiteral("&n=report%20one.bin&fn=report%20one.bin&s=%1"
                                                          "&desc=a%20%26%20b&mid=42")
                                               .arg(QFileInfo(source).size())))
        << announced.first().toStdString();

    TransferRequester requester;
    // The outcome report is a separate request that the test makes itself, with the handle from
    // the upload record. Its answer arrives in SlotOrvUploadFileSuccess, not through
    // SignalOrvUploadFile.
    ASSERT_GE(orv->UploadFileSuccess(uploaded.handle, true, &requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.successes.empty(); }, kWaitMs));
    EXPECT_TRUE(requester.successes[0].first);
    EXPECT_EQ(requester.successes[0].second.handle, uploaded.handle);

    ASSERT_GE(orv->ListAllMyFiles(&requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.lists.empty(); }, kWaitMs));
    ASSERT_EQ(requester.lists[0].second.size(), 1);
    // This entry supplies both the id and the handle that the download needs, so the size check
    // before it has to stop the test if the list is empty.
    const CArchive listed = requester.lists[0].second[0];
    EXPECT_EQ(listed.fileName, QStringLiteral("report one.bin"));

    Progress download;
    const QString target = dir.filePath(QStringLiteral("back.bin"));
    ASSERT_GE(orv->DownloadFile(listed.id, listed.handle, target, &download, &requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.downloads.empty(); }, kWaitMs));
    ASSERT_TRUE(requester.downloads[0].first);
    EXPECT_EQ(requester.downloads[0].second.localPath, target);
    EXPECT_EQ(Sha256(target), Sha256(source));
    EXPECT_GT(download.added, 0);
}

// Whatever is wrong with the reply to the announcement, the upload must end before any body is
// sent: the signal says false, ProgressDone comes once with a positive code and ProgressStart
// never comes.
TEST(Transfers, EveryFailedAnnouncementReachesTheProgressReceiver)
{
    struct Case
    {
        const char* name;
        QJsonObject reply;
    };
    // A usable handle starts with a slash and holds no blank or line break. The reference &#10; is
    // decoded by the XML parser into a line feed, so that handle becomes two lines, "/up" and
    // "Host: x", although the raw reply shows only one.
    const std::vector<Case> cases = {
        {"error", Body(QStringLiteral("<zorbeth><error>410 no room</error></zorbeth>"))},
        {"http failure", Body(QStringLiteral("down"), 503)},
        {"relative handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>upload/x</handle></zorbeth>"))},
        {"blank in handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>/up load</handle></zorbeth>"))},
        {"line break in handle",
         Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>/up&#10;Host: x</handle></zorbeth>"))},
        {"no handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp></zorbeth>"))},
    };
    // The replies stand in the order of the cases and the loop below finishes one upload before it
    // starts the next, so case i meets reply i.
    QJsonArray replies;
    for (const Case& c : cases)
        replies.append(c.reply);
    ApiEnvironment env;
    FakeApi fake(QJsonObject{{QStringLiteral("file.upload"), replies}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents");
    }
    // Shared by all cases and never cleared, which is why the wait for case i asks for more than i
    // entries.
    std::vector<bool> outcomes;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo&) { outcomes.push_back(ok); });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Orv works with a pointer to this object, so the iteration must not end before the
        // outcome has arrived.
        Progress progress;
        ASSERT_GE(orv->UploadFile(QStringLiteral("n"), QString(), {}, source, &progress), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() > i; }, kWaitMs));
        EXPECT_FALSE(outcomes[i]);
        ASSERT_EQ(progress.done.size(), 1u);
        // A failure after the request was sent gives a positive code. Uploads that fail on the
        // spot, as in the test of empty support uploads, give -1.
        EXPECT_GT(progress.done[0], 0);
        EXPECT_FALSE(progress.started);
    }
}

TEST(Transfers, DownloadWithoutKeyFailsWithoutTheFileServer)
{
    ApiEnvironment env;
    // The reply names the file but has no key element. The download must fail there, before
    // ProgressStart and without creating the target.
    FakeApi fake(QJsonObject{{QStringLiteral("file.getDownloadKey"),
                              QJsonArray{Body(QStringLiteral("<zorbeth><did>1</did><h>f1</h></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    TransferRequester requester;
    QTemporaryDir dir;
    Progress progress;
    ASSERT_GE(orv->DownloadFile(1, QStringLiteral("f1"), dir.filePath(QStringLiteral("x")), &progress, &requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.downloads.empty(); }, kWaitMs));
    EXPECT_FALSE(requester.downloads[0].first);
    EXPECT_FALSE(progress.started);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

// A private temporary folder for the code under test while it lives, so its temporary files
// can be counted.
class PrivateTemp
{
public:
    // Both members are initialized before the body changes TMPDIR, so the private folder itself is
    // made in the usual temporary folder and m_old holds the value from before.
    PrivateTemp()
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    // The variable is restored first; only after this body does m_dir delete its folder, so TMPDIR
    // never names a folder that is gone. An empty old value counts as not set and removes the
    // variable.
    ~PrivateTemp()
    {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    // Hidden files count too, so a leftover with a leading dot is found. Subfolders are not
    // listed.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST(Transfers, SupportUploadsSendTheirBytesAndLeaveNoTemporaryFile)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    QTemporaryDir dir;
    // The captured file lies outside the private temporary folder made below, so the final check
    // for leftovers doesn't count it.
    const QString capture = dir.filePath(QStringLiteral("capture.pcap"));
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'c'));
    }
    // Has to exist before the first upload call, because the code under test picks the place of
    // its temporary files while TMPDIR points here.
    PrivateTemp temp;
    std::vector<std::pair<bool, CProgressInfo>> bodies;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo& record) { bodies.emplace_back(ok, record); });

    QPixmap shot(40, 30);
    shot.fill(Qt::darkCyan);
    // The three uploads run at the same time and may finish in any order, so each has its own
    // progress object and the test waits for three results before it looks at one.
    Progress p1, p2, p3;
    ASSERT_GE(orv->UploadScreenshotForSupport(QStringLiteral("screenshot.png"), QStringLiteral("ScreenShot"),
                                              QStringLiteral("it broke"), shot, &p1),
              0);
    ASSERT_GE(orv->UploadFileForSupport(QStringLiteral("capture.pcap"), QStringLiteral("Packet Capture"), QString(),
                                        capture, &p2),
              0);
    // The text has 15 characters but 16 bytes, since the accented letter takes two in UTF-8. Both
    // the announced size and the bytes counted must be 16.
    ASSERT_GE(orv->UploadLogForSupport(QStringLiteral("log.txt"), QStringLiteral("LogWindow"), QString(),
                                       QStringLiteral("line one\nline \u00e9"), &p3),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() >= 3; }, kWaitMs));
    for (const auto& body : bodies) {
        EXPECT_TRUE(body.first) << body.second.localPath.toStdString();
        // The flag is already cleared in the record the signal carries, for the temporary files as
        // well: a receiver has nothing left to delete.
        EXPECT_FALSE(body.second.deleteWhenDone);
    }
    EXPECT_EQ(p3.added, QStringLiteral("line one\nline \u00e9").toUtf8().size());
    EXPECT_EQ(p2.added, 5000);
    EXPECT_GT(p1.added, 0);
    // The user's own file stays; the screenshot's and the log's temporary files are gone.
    EXPECT_TRUE(QFile::exists(capture));
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();

    const QStringList queries = fake.queries(3);
    ASSERT_EQ(queries.size(), 3);
    QStringList tails;
    // Only the part from the name onwards is compared; what stands before it is left out of the
    // expected texts.
    for (const QString& q : queries)
        tails << q.mid(q.indexOf(QStringLiteral("&n=")));
    // The announcements have no fixed order, so they are sorted; the expected list is written in
    // sorted order: LogWindow, Packet Capture, ScreenShot.
    tails.sort();
    // The size of the encoded screenshot isn't known here, so the bytes its progress counted serve
    // as the expected value. As above, a single arg call leaves the %20 markers alone.
    const QStringList expected{
        QStringLiteral("&n=LogWindow&fn=log.txt&s=%1&desc=").arg(QStringLiteral("line one\nline \u00e9").toUtf8().size()),
        QStringLiteral("&n=Packet%20Capture&fn=capture.pcap&s=5000&desc="),
        QStringLiteral("&n=ScreenShot&fn=screenshot.png&s=%1&desc=it%20broke").arg(p1.added),
    };
    EXPECT_EQ(tails, expected);
}

// An empty log, a null pixmap and a missing file each make the call return 0, yet its progress
// hears -1.
TEST(Transfers, EmptySupportUploadsSendNothingAndLeaveNoTemporaryFile)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    PrivateTemp temp;
    Progress p1, p2, p3;
    EXPECT_EQ(orv->UploadLogForSupport(QStringLiteral("log.txt"), QStringLiteral("LogWindow"), QString(), QString(), &p1),
              0);
    EXPECT_EQ(orv->UploadScreenshotForSupport(QStringLiteral("s.png"), QStringLiteral("ScreenShot"), QString(),
                                              QPixmap(), &p2),
              0);
    EXPECT_EQ(orv->UploadFileForSupport(QStringLiteral("x"), QStringLiteral("x"), QString(),
                                        QStringLiteral("/nonexistent/x"), &p3),
              0);
    // Nothing waits before these checks, so ProgressDone must have been called before the upload
    // call returned.
    EXPECT_EQ(p1.done, std::vector<int>{-1});
    EXPECT_EQ(p2.done, std::vector<int>{-1});
    EXPECT_EQ(p3.done, std::vector<int>{-1});
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
    // Without a login identifier nothing is framed, and the log's temporary file goes too.
    orv->SetLoginGuid(QString());
    // The log has text this time, so the call gets past the check for empty content and fails only
    // for want of the login identifier. The result is negative, unlike the 0 for empty content.
    EXPECT_LT(orv->UploadLogForSupport(QStringLiteral("log.txt"), QStringLiteral("LogWindow"), QString(),
                                       QStringLiteral("text"), &p1),
              0);
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
    // A marker command: when it arrives first, nothing went before it.
    orv->SetLoginGuid(kLoginGuid);
    ASSERT_GE(orv->JoinQueue(QStringLiteral("marker"), nullptr), 0);
    const QStringList lines = fake.queries(1);
    // One line that is the marker proves that none of the calls above sent an announcement, which
    // an empty list after a fixed wait could not prove as firmly.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("command=asterisk.joinQ")));
}

// Hears the end of the body itself through SlotOrvUploadFile, where TransferRequester hears the
// outcome report.
class SpeedRequester : public QObject
{
    Q_OBJECT

public:
    std::vector<std::pair<bool, CProgressInfo>> results;

public Q_SLOTS:
    void SlotOrvUploadFile(bool bSuccess, const CProgressInfo& rProgressInfo)
    {
        results.emplace_back(bSuccess, rProgressInfo);
    }
};

TEST(Transfers, SpeedTestSendsTheSampleAndDeletesIt)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // Hands Orv a ready closest-servers reply instead of asking for one. With the DNS name empty,
    // the address element and the fake's port decide where the sample goes.
    orv->SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
                                QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1</fsPort>"
                                               "</zorbeth>")
                                    .arg(fake.port()),
                                Orv::CmdNearestServer, nullptr, QVariant());
    PrivateTemp temp;
    // The size 0 must still give a full, successful transfer. The other, 204803 bytes, is no whole
    // number of kilobytes, so a sample rounded to 1024 would show in the bytes counted.
    for (const qint64 size : {qint64(0), qint64(200 * 1024 + 3)}) {
        SCOPED_TRACE(size);
        SpeedRequester requester;
        Progress progress;
        ASSERT_EQ(orv->SpeedTest(size, &progress, &requester), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.results.empty(); }, kWaitMs));
        EXPECT_TRUE(requester.results[0].first);
        EXPECT_EQ(requester.results[0].second.handle, QStringLiteral("/speedtest"));
        EXPECT_FALSE(QFile::exists(requester.results[0].second.localPath));
        EXPECT_EQ(progress.added, size);
    }
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
}

// The fixture's seeded bytes: block i is SHA-256 of "<seed>:<i>", the blocks joined and cut.
QByteArray SeededBytes(qint64 size, const QString& seed)
{
    QByteArray out;
    // Each block is 32 bytes. A size of 307205 takes 9601 blocks, 307232 bytes, of which the last
    // 27 are cut; a size of 0 takes none. The rule must stay the same as the fixture's, or the
    // comparison fails for a correct download.
    for (qint64 i = 0; out.size() < size; ++i)
        out += QCryptographicHash::hash((seed + QStringLiteral(":%1").arg(i)).toUtf8(), QCryptographicHash::Sha256);
    return out.left(size);
}

// A missing file and an empty one both give an empty array. Callers compare with content that
// isn't empty, so either counts as a difference.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or replaces its content; the folder must exist. A short write counts as
// failure.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lists hidden files as well, so a partial download left beside the target under another name is
// noticed.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// Points Orv's file server at the given port on the loopback address, as a closest-servers
// reply does.
void SetFileServer(Orv& orv, quint16 port)
{
    // Must run before the transfer that is to use the port; the tests call it right after they
    // make their Orv.
    orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
                               QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1</fsPort>"
                                              "</zorbeth>")
                                   .arg(port),
                               Orv::CmdNearestServer, nullptr, QVariant());
}

TEST(Transfers, ModuleDownloadReplacesTheTargetOnlyWithTheWholeModule)
{
    // Five bytes more than a round 300 KB, so the last chunk is a partial one whatever even chunk
    // size is used.
    const qint64 size = 300 * 1024 + 5;
    ApiEnvironment env;
    FakeApi fake(QJsonObject{{QStringLiteral("getModule"),
                              QJsonArray{QJsonObject{{QStringLiteral("blob"), size},
                                                     {QStringLiteral("seed"), QStringLiteral("module")}}}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("client-update.bin"));
    const QByteArray previous("the previous module");
    ASSERT_TRUE(WriteAll(target, previous));

    Progress progress;
    int addsWhileOld = 0;
    int addsWithTargetChanged = 0;
    // Reads the target in the middle of the transfer, which a check after the end can't do. The
    // conditional picks one of the two counters and the increment applies to it, so each chunk is
    // counted exactly once as before or after the change.
    progress.onAdd = [&] { ++(ReadAll(target) == previous ? addsWhileOld : addsWithTargetChanged); };
    TransferRequester requester;
    ASSERT_GE(orv->DownloadModule(QStringLiteral("client"), QStringLiteral("standard"), target, &progress, &requester),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.downloads.empty(); }, kWaitMs));

    ASSERT_EQ(requester.downloads.size(), 1u);
    EXPECT_TRUE(requester.downloads[0].first);
    const CProgressInfo& record = requester.downloads[0].second;
    EXPECT_EQ(record.localPath, target);
    EXPECT_GT(record.startTime, 0);
    EXPECT_GE(record.endTime, record.startTime);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print some 300 KB of bytes twice.
    EXPECT_TRUE(ReadAll(target) == SeededBytes(size, QStringLiteral("module")));
    // Every chunk was counted while the target still held the previous module.
    EXPECT_GT(addsWhileOld, 0);
    EXPECT_EQ(addsWithTargetChanged, 0);
    EXPECT_TRUE(progress.started);
    EXPECT_EQ(progress.total, size);
    EXPECT_EQ(progress.added, size);
    // A successful download ends with this message alone. ProgressDone is not called, while a
    // failed one gets both an error text and a code.
    EXPECT_EQ(progress.messages, QStringList{QStringLiteral("<status>ok</status>")});
    EXPECT_TRUE(progress.done.empty());
    // Whatever the data was collected in before the swap must be gone, hidden files included.
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("client-update.bin")});
    const QStringList queries = fake.queries(1);
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries[0].contains(QStringLiteral("command=getModule&")));
    EXPECT_TRUE(queries[0].endsWith(QStringLiteral("&module=client&skin=standard&host=0&preview=0")))
        << queries[0].toStdString();
}

// Module downloads from the web service and file downloads from the file server whose reply
// stops short of its length or names no usable one.
TEST(Transfers, BrokenDownloadReportsOnceAndKeepsThePreviousFile)
{
    // Builds one reply step. A null length leaves the announced length out and a negative cut
    // leaves the cut out. A negative length is passed on, since only null means absent: blob(1000,
    // -1000, -1) sends 1000 bytes announced as -1000.
    auto blob = [](qint64 size, const QJsonValue& length, qint64 cut) {
        QJsonObject step{{QStringLiteral("blob"), size}, {QStringLiteral("seed"), QStringLiteral("x")}};
        if (!length.isNull())
            step.insert(QStringLiteral("length"), length);
        if (cut >= 0)
            step.insert(QStringLiteral("cut"), cut);
        return step;
    };
    struct Case
    {
        const char* name;
        bool module; // else a file from the file server, through a download key
        QJsonObject reply;
    };
    const std::vector<Case> cases = {
        {"module closed after part of the body", true, blob(200000, QJsonValue(), 70000)},
        {"module shorter than its length", true, blob(100000, 150000, -1)},
        {"module with a length that is no number", true, blob(1000, QStringLiteral("1000x"), -1)},
        {"file closed after part of the body", false, blob(200000, QJsonValue(), 70000)},
        {"file shorter than its length", false, blob(100000, 150000, -1)},
        {"file with a negative length", false, blob(1000, -1000, -1)},
    };
    QJsonArray modules;
    QJsonArray keys;
    QJsonObject routes;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].module) {
            modules.append(cases[i].reply);
        } else {
            // One arg call fills all the %1 markers, so case 3 gets id 3, handle f3 and key k3.
            // Module replies are matched by their order, file replies by the path /file/f3, so
            // both kinds can share one list of cases.
            keys.append(Body(QStringLiteral("<zorbeth><did>%1</did><h>f%1</h><key>k%1</key></zorbeth>").arg(i)));
            routes.insert(QStringLiteral("/file/f%1").arg(i), QJsonArray{cases[i].reply});
        }
    }
    ApiEnvironment env;
    FakeApi fake(QJsonObject{{QStringLiteral("getModule"), modules}, {QStringLiteral("file.getDownloadKey"), keys}}, {},
                 routes);
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    SetFileServer(*orv, fake.port());

    // Kept outside the loop so that a second answer to an earlier case would still reach a live
    // object and be counted at the end. Through the pointers the objects also keep their addresses
    // while the vectors grow.
    std::vector<std::unique_ptr<TransferRequester>> requesters;
    std::vector<std::unique_ptr<Progress>> progresses;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A new folder for each case, so that the listing at the end shows only what this download
        // left.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.bin"));
        const QByteArray previous("what was there before");
        ASSERT_TRUE(WriteAll(target, previous));
        requesters.push_back(std::make_unique<TransferRequester>());
        progresses.push_back(std::make_unique<Progress>());
        TransferRequester& requester = *requesters.back();
        Progress& progress = *progresses.back();
        if (cases[i].module)
            ASSERT_GE(orv->DownloadModule(QStringLiteral("client"), QStringLiteral("standard"), target, &progress,
                                          &requester),
                      0);
        else
            ASSERT_GE(orv->DownloadFile(i, QStringLiteral("f%1").arg(i), target, &progress, &requester), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.downloads.empty(); }, kWaitMs));
        EXPECT_FALSE(requester.downloads[0].first);
        EXPECT_EQ(requester.downloads[0].second.localPath, target);
        // The end text, and the failure itself, once: a transfer that stops short must not
        // leave its window waiting for the rest.
        EXPECT_EQ(progress.messages, QStringList{QStringLiteral("<error>error</error>")});
        // The failure code comes once, and in addition to the error text.
        EXPECT_EQ(progress.done, std::vector<int>{1});
        EXPECT_TRUE(ReadAll(target) == previous);
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("kept.bin")});
    }
    // Later cases gave earlier requesters time for a second answer, had there been one.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(requesters[i]->downloads.size(), 1u);
        EXPECT_EQ(progresses[i]->messages.size(), 1);
        EXPECT_EQ(progresses[i]->done.size(), 1u);
    }
}

// The screenshot's temporary file lives while its body is sent and is gone once the body's
// reply has arrived, whatever the file server answered.
TEST(Transfers, ScreenshotUploadDeletesItsTemporaryFileWhenTheReplyArrives)
{
    struct Case
    {
        const char* name;
        QString handle;
        bool success;
    };
    const std::vector<Case> cases = {
        {"stored", QStringLiteral("/upload/shot"), true},
        {"refused by the file server", QStringLiteral("/upload/refused"), false},
    };
    QJsonArray announcements;
    // The reply names no file server, so the body goes to the one given to SetFileServer.
    for (const Case& c : cases)
        announcements.append(Body(QStringLiteral("<zorbeth><handle>%1</handle></zorbeth>").arg(c.handle)));
    ApiEnvironment env;
    // Only the handle of the second case has a route of its own, which answers with a bare status
    // 500; the first gets the fake's usual answer to an upload.
    FakeApi fake(QJsonObject{{QStringLiteral("file.uploadForSupport"), announcements}}, {},
                 QJsonObject{{QStringLiteral("/upload/refused"),
                              QJsonArray{QJsonObject{{QStringLiteral("send"),
                                                      QStringLiteral("HTTP/1.0 500 Broken\r\nContent-Length: 0\r\n\r\n")}}}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    SetFileServer(*orv, fake.port());
    QPixmap shot(64, 48);
    shot.fill(Qt::darkMagenta);
    // The same picture is encoded here to know the size and the hash expected of the upload. This
    // relies on both encodings giving the same bytes.
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(shot.save(&buffer, "PNG"));
    }
    std::vector<std::pair<bool, CProgressInfo>> bodies;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo& record) { bodies.emplace_back(ok, record); });

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        PrivateTemp temp;
        Progress progress;
        QStringList duringBody;
        // Keeps the first listing that isn't empty. By the time the test can look after the wait,
        // the file is already deleted, so it has to be seen from within the transfer.
        progress.onAdd = [&] {
            if (duringBody.isEmpty())
                duringBody = temp.files();
        };
        ASSERT_GE(orv->UploadScreenshotForSupport(QStringLiteral("screenshot.png"), QStringLiteral("ScreenShot"),
                                                  QStringLiteral("what I saw"), shot, &progress),
                  0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() > i; }, kWaitMs));
        // A reference into the vector, valid until the next upload appends to it, which happens
        // only in the next iteration.
        const CProgressInfo& record = bodies[i].second;
        EXPECT_EQ(bodies[i].first, cases[i].success);
        EXPECT_EQ(record.handle, cases[i].handle);
        EXPECT_EQ(record.size, png.size());
        EXPECT_EQ(duringBody.size(), 1) << duringBody.join(QLatin1Char(' ')).toStdString() << " / "
                                        << record.localPath.toStdString();
        EXPECT_GT(record.startTime, 0);
        EXPECT_GE(record.endTime, record.startTime);
        // value(0) gives an empty string for an empty list, so if no file was seen the test
        // reports a mismatch instead of stopping on a bad index.
        EXPECT_EQ(QFileInfo(record.localPath).fileName(), duringBody.value(0));
        EXPECT_FALSE(record.deleteWhenDone);
        EXPECT_FALSE(QFile::exists(record.localPath));
        EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
        // Holds for the refused upload too: the bytes are counted as they are sent, before the
        // server's verdict is known.
        EXPECT_EQ(progress.added, png.size());
        ASSERT_EQ(progress.messages.size(), 1);
        // On success the file server's own answer is passed on as the message, with the hash of
        // what it received. On failure a fixed text takes its place.
        if (cases[i].success)
            EXPECT_TRUE(progress.messages[0].contains(QStringLiteral("<sha256>%1</sha256>")
                                                          .arg(QString::fromLatin1(
                                                              QCryptographicHash::hash(png, QCryptographicHash::Sha256)
                                                                  .toHex()))))
                << progress.messages[0].toStdString();
        else
            EXPECT_EQ(progress.messages[0], QStringLiteral("<error>error</error>"));
    }
}

// A requester that goes away when it hears of its download; counts what reaches it.
class VanishingRequester : public QObject
{
    Q_OBJECT

public:
    // Static because the object is gone after its first report; the count has to outlive it. It
    // also survives from one run to the next, so the test sets it to 0 first.
    static inline int reports = 0;

public Q_SLOTS:
    void SlotOrvDownloadFile(bool bSuccess, const CProgressInfo&)
    {
        EXPECT_FALSE(bSuccess);
        ++reports;
        // Must stay the last statement, since no member may be touched afterwards. The object has
        // to be made with new and have no other owner.
        delete this;
    }
};

// A transfer whose local file cannot be opened fails once: the connection's own failure is not
// delivered as well, so a requester that deletes itself on the first report is never called
// again, and the progress ends once.
TEST(Transfers, TransferThatFailsToStartIsReportedOnce)
{
    ApiEnvironment env;
    FakeApi fake(QJsonObject{
        {QStringLiteral("file.getDownloadKey"),
         QJsonArray{Body(QStringLiteral("<zorbeth><did>1</did><h>f1</h><key>k1</key></zorbeth>"))}},
        {QStringLiteral("file.upload"),
         QJsonArray{Body(QStringLiteral("<zorbeth><handle>/upload/x</handle></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    SetFileServer(*orv, fake.port());
    QTemporaryDir dir;

    VanishingRequester::reports = 0;
    Progress download;
    // The key arrives as usual, but the folder of the target doesn't exist, so the failure comes
    // only when the local file is opened. The requester isn't stored anywhere, because it deletes
    // itself.
    ASSERT_GE(orv->DownloadFile(1, QStringLiteral("f1"), dir.filePath(QStringLiteral("no/such/folder/x")), &download,
                                new VanishingRequester),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return VanishingRequester::reports > 0; }, kWaitMs));
    // Leaves time for a second report, which would come after the first and so escape the wait
    // above.
    QTest::qWait(300);
    EXPECT_EQ(VanishingRequester::reports, 1);
    EXPECT_LE(download.done.size(), 1u);

    // The file is there when the upload is announced and gone when its body would start.
    const QString source = dir.filePath(QStringLiteral("gone.txt"));
    ASSERT_TRUE(WriteAll(source, "contents"));
    std::vector<bool> outcomes;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo&) { outcomes.push_back(ok); });
    Progress upload;
    ASSERT_GE(orv->UploadFile(QStringLiteral("n"), QString(), {}, source, &upload), 0);
    // Nothing runs the event loop between the two calls, so the reply to the announcement can't
    // have been handled yet: the size was already read, but the body hasn't started.
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.empty(); }, kWaitMs));
    QTest::qWait(300);
    // Exactly one failed outcome, even after the extra wait, and below it exactly one
    // ProgressDone.
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(upload.done, std::vector<int>{1});
}

} // namespace

#include "test_transfers.moc"
