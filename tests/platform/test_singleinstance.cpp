#include "platform/singleinstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <future>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::SingleInstance;

const QString kId = QStringLiteral("Telarix Client");

// Runs fn on a thread of its own while this thread's event loop keeps turning, so that a
// blocking sender and a listener in this process can meet.
template <typename Fn>
auto RunBeside(Fn fn) -> decltype(fn())
{
    auto future = std::async(std::launch::async, fn);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.get();
}

TEST(SingleInstance, FirstListensSecondHandsOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(kId, dir.path());
    EXPECT_FALSE(first.isRunning());
    EXPECT_TRUE(first.isPrimary());
    EXPECT_FALSE(first.isRunning()); // asking again changes nothing
    // The running instance never sends to itself.
    EXPECT_FALSE(first.sendMessage(QStringLiteral("qxel"), 1000));
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    const QStringList texts = {QStringLiteral("telarix:123456:v"), QStringLiteral("qxel"),
                               QStringLiteral("telarix:\u00e9\u4e2d"), QString()};
    for (const QString &text : texts) {
        const bool delivered = RunBeside([&] {
            SingleInstance second(kId, dir.path());
            const bool running = second.isRunning();
            return running && second.sendMessage(text, 30000);
        });
        EXPECT_TRUE(delivered) << qPrintable(text);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), texts.size(), 30000);
    ASSERT_EQ(texts.size(), received.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], received[i][0].toString());
}

TEST(SingleInstance, NamesCarryTheIdAndTheUser)
{
    QTemporaryDir dir;
    SingleInstance a(kId, dir.path());
    SingleInstance b(QStringLiteral("Other App"), dir.path());
    EXPECT_TRUE(a.serverName().startsWith(dir.path() + QStringLiteral("/Telarix_Client-")));
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_NE(a.lockFilePath(), b.lockFilePath());
    // Another id is another program: both run as first instances.
    EXPECT_FALSE(a.isRunning());
    EXPECT_FALSE(b.isRunning());
}

// A folder deep enough (a long home folder) that the socket's path passes the 107 bytes a local
// socket may have: the first still listens, a second start still hands over, and the socket is
// where serverName() says.
TEST(SingleInstance, ASocketPathPastTheLimitStillHandsOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.path() + QStringLiteral("/") + QString(60, QLatin1Char('h')) + QStringLiteral("/")
        + QString(60, QLatin1Char('c'));
    ASSERT_TRUE(SingleInstance::MakePrivateFolder(deep));
    SingleInstance first(kId, deep);
    ASSERT_GT(QFile::encodeName(first.serverName()).size(), 107);
    EXPECT_FALSE(first.isRunning());
    EXPECT_TRUE(first.isPrimary());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(first.serverName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    EXPECT_EQ(RunBeside([&] { return SingleInstance(kId, deep).handOver(QStringLiteral("telarix:123456789"), 30000); }),
              SingleInstance::HandOver::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
    EXPECT_EQ(received[0][0].toString(), QStringLiteral("telarix:123456789"));
}

TEST(SingleInstance, NobodyListeningMeansNotDelivered)
{
    QTemporaryDir dir;
    SingleInstance alone(kId, dir.path());
    EXPECT_FALSE(alone.sendMessage(QStringLiteral("qxel"), 5000));
    EXPECT_FALSE(alone.isRunning());
}

TEST(SingleInstance, LockAndSocketOfADeadProcessAreTakenOver)
{
    QTemporaryDir dir;
    SingleInstance probe(kId, dir.path());
    // A process that has ended leaves its lock file (pid, name, host) and its socket file.
    QProcess dead;
    dead.start(QStringLiteral("true"), {});
    ASSERT_TRUE(dead.waitForStarted(30000));
    const qint64 pid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished(30000));
    QFile lock(probe.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\ntelarix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile socketFile(probe.serverName());
    ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
    socketFile.close();

    EXPECT_FALSE(probe.sendMessage(QStringLiteral("qxel"), 5000));
    EXPECT_FALSE(probe.isRunning());
    ASSERT_TRUE(probe.isPrimary());
    QSignalSpy received(&probe, &SingleInstance::messageReceived);
    EXPECT_TRUE(RunBeside([&] {
        SingleInstance later(kId, dir.path());
        return later.isRunning() && later.sendMessage(QStringLiteral("telarix:1"), 30000);
    }));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
}

TEST(SingleInstance, ListenerThatNeverAnswersIsNotDelivered)
{
    QTemporaryDir dir;
    SingleInstance sender(kId, dir.path());
    // Something listens under the name but never acknowledges.
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(sender.serverName()));
    EXPECT_FALSE(RunBeside([&] { return SingleInstance(kId, dir.path()).sendMessage(QStringLiteral("qxel"), 500); }));
}

TEST(SingleInstance, OversizedOrTruncatedAnnouncementsAreDropped)
{
    QTemporaryDir dir;
    SingleInstance first(kId, dir.path());
    ASSERT_FALSE(first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    EXPECT_FALSE(first.sendMessage(QString(SingleInstance::kMaxMessageBytes + 1, QLatin1Char('1')), 1000));

    // A raw client announcing more than the limit is cut off without an answer.
    const QByteArray answer = RunBeside([&] {
        QLocalSocket raw;
        raw.connectToServer(first.serverName());
        if (!raw.waitForConnected(30000))
            return QByteArray("no connection");
        QByteArray header(4, '\0');
        qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), header.data());
        raw.write(header + QByteArray(100, 'x'));
        raw.waitForBytesWritten(30000);
        raw.waitForDisconnected(30000);
        return raw.readAll();
    });
    EXPECT_TRUE(answer.isEmpty()) << answer.constData();

    // A message at the limit still arrives.
    const QString big(SingleInstance::kMaxMessageBytes, QLatin1Char('7'));
    EXPECT_TRUE(RunBeside([&] { return SingleInstance(kId, dir.path()).sendMessage(big, 30000); }));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
    ASSERT_EQ(1, received.size());
    EXPECT_EQ(big, received[0][0].toString());
}

} // namespace

TEST(SingleInstance, WithoutARuntimeFolderTheFilesGoToAPrivateFolder)
{
    QTemporaryDir tmp;
    QTemporaryDir cache;
    ASSERT_TRUE(tmp.isValid() && cache.isValid());
    // No runtime folder from the desktop; the temporary and cache folders are the test's.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"TMPDIR", oldTmp},
                                          std::pair{"XDG_CACHE_HOME", oldCache}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    // Qt's own fallback, <tmp>/runtime-<user>, is unusable (here a file stands in its way).
    QFile blocker(tmp.path() + QStringLiteral("/runtime-") + qEnvironmentVariable("USER", QStringLiteral("root")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString uid = QString::number(::geteuid());

    {
        SingleInstance first(kId);
        const QString folder = tmp.path() + QStringLiteral("/telarix-") + uid;
        EXPECT_EQ(folder + QStringLiteral("/"), first.lockFilePath().left(folder.size() + 1));
        struct stat info {};
        ASSERT_EQ(0, ::lstat(QFile::encodeName(folder).constData(), &info));
        EXPECT_EQ(0700u, info.st_mode & 0777u);
        EXPECT_EQ(::geteuid(), info.st_uid);
        // It is a real single instance there.
        EXPECT_FALSE(first.isRunning());
        EXPECT_TRUE(RunBeside([&] { return SingleInstance(kId).isRunning(); }));
    }

    // A link planted in its place is not followed: the home folder's cache is used instead.
    ASSERT_TRUE(QDir(tmp.path() + QStringLiteral("/telarix-") + uid).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.path() + QStringLiteral("/telarix-") + uid));
    SingleInstance second(kId);
    EXPECT_TRUE(second.lockFilePath().startsWith(cache.path() + QStringLiteral("/telarix-runtime/")))
        << qPrintable(second.lockFilePath());
    EXPECT_FALSE(second.isRunning());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// A fresh account: no runtime folder from the desktop and no cache folder in the home folder yet.
// Another user of the machine has planted something in the shared temporary folder where the
// fallbacks look first. The planted path is refused with a log line, the home folder gets a
// folder of this user alone (the cache folder made on the way), the hand-over works there, and
// nothing is made where the planted link leads.
TEST(SingleInstance, APlantedFallbackIsRefusedAndAPrivateFolderIsMadeInTheHomeFolder)
{
    const QString uid = QString::number(::geteuid());
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const QString qtRuntime = QStringLiteral("/runtime-") + QString::fromLocal8Bit(account->pw_name);
    enum class Plant { Link, OthersFolder, File };
    struct Row
    {
        const char* name;
        QString where; // under the temporary folder
        Plant plant;
    };
    // Qt's own fallback, <tmp>/runtime-<user>, is taken too (Qt refuses it and makes no other),
    // by a file where each row does not plant something else.
    const Row rows[] = {
        {"a link at telarix-<uid>", QStringLiteral("/telarix-") + uid, Plant::Link},
        {"another user's folder at telarix-<uid>", QStringLiteral("/telarix-") + uid, Plant::OthersFolder},
        {"a file at telarix-<uid>", QStringLiteral("/telarix-") + uid, Plant::File},
        {"another user's folder at runtime-<user>", qtRuntime, Plant::OthersFolder},
    };
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"TMPDIR", oldTmp},
                                          std::pair{"XDG_CACHE_HOME", oldCache}, std::pair{"HOME", oldHome}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.plant == Plant::OthersFolder && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can plant another user's folder\n", row.name);
            continue;
        }
        QTemporaryDir tmp;
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(tmp.isValid() && home.isValid() && elsewhere.isValid());
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        const QString planted = tmp.path() + row.where;
        const QByteArray plantedName = QFile::encodeName(planted);
        switch (row.plant) {
        case Plant::Link:
            ASSERT_TRUE(QFile::link(elsewhere.path(), planted));
            break;
        case Plant::OthersFolder:
            ASSERT_EQ(::mkdir(plantedName.constData(), 0777), 0);
            ASSERT_EQ(::chmod(plantedName.constData(), 0777), 0);
            ASSERT_EQ(::chown(plantedName.constData(), 65534, 65534), 0);
            break;
        case Plant::File: {
            QFile file(planted);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        }
        if (row.where == qtRuntime) {
            // Our own fallback in the temporary folder is planted too, as a link.
            ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.path() + QStringLiteral("/telarix-") + uid));
        } else {
            QFile file(tmp.path() + qtRuntime);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QStringList warnings;
        static QStringList *sink = nullptr;
        sink = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
        {
            SingleInstance first(kId);
            qInstallMessageHandler(previous);
            const QString folder = home.path() + QStringLiteral("/.cache/telarix-runtime");
            EXPECT_EQ(first.lockFilePath(), folder + QLatin1Char('/') + QFileInfo(first.lockFilePath()).fileName());
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777u, 0700u);
            EXPECT_EQ(info.st_uid, ::geteuid());
            const QString refusal = QStringLiteral("SingleInstance: %1 is a link, not a folder, or not this user's own")
                                        .arg(tmp.path() + QStringLiteral("/telarix-") + uid);
            EXPECT_EQ(warnings.filter(refusal).size(), 1) << qPrintable(warnings.join('\n'));
            // A real single instance: the second start hands over to the first.
            EXPECT_FALSE(first.isRunning());
            QSignalSpy received(&first, &SingleInstance::messageReceived);
            EXPECT_EQ(RunBeside([] { return SingleInstance(kId).handOver(QStringLiteral("telarix:123"), 20000); }),
                      SingleInstance::HandOver::Delivered);
            EXPECT_EQ(received.size(), 1);
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        if (row.plant == Plant::OthersFolder)
            ::rmdir(plantedName.constData());
    }
}

TEST(SingleInstance, AHandOverSaysWhetherNobodyRunsOrTheRunningOneRefused)
{
    QTemporaryDir dir;
    SingleInstance alone(kId, dir.path());
    EXPECT_EQ(SingleInstance::HandOver::NoInstance, alone.handOver(QStringLiteral("qxel"), 2000));
    // The running instance drops a text longer than a hand-over may be: refused, not "nobody".
    SingleInstance first(kId, dir.path());
    ASSERT_FALSE(first.isRunning());
    EXPECT_EQ(SingleInstance::HandOver::Refused, RunBeside([&] {
                  return SingleInstance(kId, dir.path()).handOver(QString(SingleInstance::kMaxMessageBytes + 1, QLatin1Char('1')), 5000);
              }));
    EXPECT_EQ(SingleInstance::HandOver::Delivered,
              RunBeside([&] { return SingleInstance(kId, dir.path()).handOver(QStringLiteral("qxel"), 30000); }));
}
