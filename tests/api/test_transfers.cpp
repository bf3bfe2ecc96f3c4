// Uploads through the announcement, the file server and the outcome report, and downloads
// through a key, against the fake service acting as web service and file server.

#include "api_testsupport.h"

#include "foundation/progressupdate.h"

#include <QCryptographicHash>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryFile>

using namespace apitest;

namespace {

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
    bool ProgressAdd(qint64 bytes) override
    {
        added += bytes;
        return true;
    }
    void ProgressMessage(const QString& text) override { messages << text; }

    bool started = false;
    qint64 total = 0;
    qint64 added = 0;
    QString to;
    std::vector<int> done;
    QStringList messages;
};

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

QByteArray Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

TEST(Transfers, UploadThenDownloadIsByteIdentical)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("report one.bin"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }

    std::vector<std::pair<bool, CProgressInfo>> bodies;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo& record) { bodies.emplace_back(ok, record); });
    Progress upload;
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
    EXPECT_TRUE(announced.first().endsWith(QStringLiteral("&n=report%20one.bin&fn=report%20one.bin&s=%1"
                                                          "&desc=a%20%26%20b&mid=42")
                                               .arg(QFileInfo(source).size())))
        << announced.first().toStdString();

    TransferRequester requester;
    ASSERT_GE(orv->UploadFileSuccess(uploaded.handle, true, &requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.successes.empty(); }, kWaitMs));
    EXPECT_TRUE(requester.successes[0].first);
    EXPECT_EQ(requester.successes[0].second.handle, uploaded.handle);

    ASSERT_GE(orv->ListAllMyFiles(&requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requester.lists.empty(); }, kWaitMs));
    ASSERT_EQ(requester.lists[0].second.size(), 1);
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

TEST(Transfers, EveryFailedAnnouncementReachesTheProgressReceiver)
{
    struct Case
    {
        const char* name;
        QJsonObject reply;
    };
    const std::vector<Case> cases = {
        {"error", Body(QStringLiteral("<zorbeth><error>410 no room</error></zorbeth>"))},
        {"http failure", Body(QStringLiteral("down"), 503)},
        {"relative handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>upload/x</handle></zorbeth>"))},
        {"blank in handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>/up load</handle></zorbeth>"))},
        {"line break in handle",
         Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp><handle>/up&#10;Host: x</handle></zorbeth>"))},
        {"no handle", Body(QStringLiteral("<zorbeth><fsIp>127.0.0.1</fsIp></zorbeth>"))},
    };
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
    std::vector<bool> outcomes;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo&) { outcomes.push_back(ok); });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Progress progress;
        ASSERT_GE(orv->UploadFile(QStringLiteral("n"), QString(), {}, source, &progress), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() > i; }, kWaitMs));
        EXPECT_FALSE(outcomes[i]);
        ASSERT_EQ(progress.done.size(), 1u);
        EXPECT_GT(progress.done[0], 0);
        EXPECT_FALSE(progress.started);
    }
}

TEST(Transfers, DownloadWithoutKeyFailsWithoutTheFileServer)
{
    ApiEnvironment env;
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
    PrivateTemp()
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    ~PrivateTemp()
    {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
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
    const QString capture = dir.filePath(QStringLiteral("capture.pcap"));
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'c'));
    }
    PrivateTemp temp;
    std::vector<std::pair<bool, CProgressInfo>> bodies;
    QObject::connect(orv.get(), &Orv::SignalOrvUploadFile, orv.get(),
                     [&](bool ok, const CProgressInfo& record) { bodies.emplace_back(ok, record); });

    QPixmap shot(40, 30);
    shot.fill(Qt::darkCyan);
    Progress p1, p2, p3;
    ASSERT_GE(orv->UploadScreenshotForSupport(QStringLiteral("screenshot.png"), QStringLiteral("ScreenShot"),
                                              QStringLiteral("it broke"), shot, &p1),
              0);
    ASSERT_GE(orv->UploadFileForSupport(QStringLiteral("capture.pcap"), QStringLiteral("Packet Capture"), QString(),
                                        capture, &p2),
              0);
    ASSERT_GE(orv->UploadLogForSupport(QStringLiteral("log.txt"), QStringLiteral("LogWindow"), QString(),
                                       QStringLiteral("line one\nline \u00e9"), &p3),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() >= 3; }, kWaitMs));
    for (const auto& body : bodies) {
        EXPECT_TRUE(body.first) << body.second.localPath.toStdString();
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
    for (const QString& q : queries)
        tails << q.mid(q.indexOf(QStringLiteral("&n=")));
    tails.sort();
    const QStringList expected{
        QStringLiteral("&n=LogWindow&fn=log.txt&s=%1&desc=").arg(QStringLiteral("line one\nline \u00e9").toUtf8().size()),
        QStringLiteral("&n=Packet%20Capture&fn=capture.pcap&s=5000&desc="),
        QStringLiteral("&n=ScreenShot&fn=screenshot.png&s=%1&desc=it%20broke").arg(p1.added),
    };
    EXPECT_EQ(tails, expected);
}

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
    EXPECT_EQ(p1.done, std::vector<int>{-1});
    EXPECT_EQ(p2.done, std::vector<int>{-1});
    EXPECT_EQ(p3.done, std::vector<int>{-1});
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
    // Without a login identifier nothing is framed, and the log's temporary file goes too.
    orv->SetLoginGuid(QString());
    EXPECT_LT(orv->UploadLogForSupport(QStringLiteral("log.txt"), QStringLiteral("LogWindow"), QString(),
                                       QStringLiteral("text"), &p1),
              0);
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(QLatin1Char(' ')).toStdString();
    // A marker command: when it arrives first, nothing went before it.
    orv->SetLoginGuid(kLoginGuid);
    ASSERT_GE(orv->JoinQueue(QStringLiteral("marker"), nullptr), 0);
    const QStringList lines = fake.queries(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("command=asterisk.joinQ")));
}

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
    orv->SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
                                QStringLiteral("<zorbeth><fsDns></fsDns><fsIp>127.0.0.1</fsIp><fsPort>%1</fsPort>"
                                               "</zorbeth>")
                                    .arg(fake.port()),
                                Orv::CmdNearestServer, nullptr, QVariant());
    PrivateTemp temp;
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

} // namespace

#include "test_transfers.moc"
