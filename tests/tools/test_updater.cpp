// The updater: version comparison, the package check (size and Ed25519 signature under a key
// made for the test), and the whole road from the service's announcement through the update
// dialog and the download to the program's installer mode replacing a temporary install tree
// and starting the new build; truncated and tampered packages are refused.

#include "api/api_testsupport.h"

#include "tools/updater.h"
#include "tools/updaterdialog.h"
#include "tools/updaterpackage.h"

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace apitest;
namespace pkg = updater_package;

namespace {

QByteArray Run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(kWaitMs))
        return QByteArray();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(kWaitMs);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A key pair of the test's own and packages signed with it.
class Signer
{
public:
    Signer()
    {
        m_key = m_dir.filePath(QStringLiteral("key.pem"));
        Run(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                        QStringLiteral("ed25519"), QStringLiteral("-out"), m_key});
        const QByteArray der = Run(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), m_key,
                                                               QStringLiteral("-pubout"), QStringLiteral("-outform"),
                                                               QStringLiteral("DER")});
        if (der.size() >= 32)
            m_public = QString::fromLatin1(der.right(32).toBase64());
    }
    QString publicKey() const { return m_public; }

    // The package of the tree under `tree`: the tar.gz, its signature and the marker.
    QByteArray Package(const QString& tree) const
    {
        const QByteArray archive = Run(QStringLiteral("tar"), {QStringLiteral("-czf"), QStringLiteral("-"),
                                                              QStringLiteral("-C"), tree, QStringLiteral(".")});
        const QString archivePath = m_dir.filePath(QStringLiteral("archive.tgz"));
        if (archive.isEmpty() || !WriteFile(archivePath, archive))
            return QByteArray();
        const QByteArray signature =
            Run(QStringLiteral("openssl"), {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                                            QStringLiteral("-inkey"), m_key, QStringLiteral("-in"), archivePath});
        if (signature.size() != pkg::kSignatureBytes)
            return QByteArray();
        return archive + signature + QByteArray(pkg::kMarker, pkg::kMarkerBytes);
    }

private:
    QTemporaryDir m_dir;
    QString m_key;
    QString m_public;
};

// A tree holding the stand-in new build: a script that notes that it ran, beside the prefix.
QString MakeNewBuild(const QString& root)
{
    const QString tree = root + QStringLiteral("/newbuild");
    QDir().mkpath(tree);
    WriteFile(tree + QStringLiteral("/VERSION"), "9.9.9\n");
    WriteFile(tree + QStringLiteral("/telarix"),
              "#!/bin/sh\necho \"new build $(cat \"$(dirname \"$0\")/VERSION\")\" > \"$(dirname \"$0\")/../ran.txt\"\n",
              true);
    return tree;
}

} // namespace

TEST(UpdaterVersions, ComparesOnlyTheFieldsBothHave)
{
    struct Case {
        const char* query;
        const char* own;
        int expected;
    };
    const Case cases[] = {
        {"4.3.8.7", "4.3.8", 0}, {"4.3.8.7.1", "4.3.8.7", 0}, {"4.3.10", "4.3.9", 1}, {"4.3.9", "4.3.10", -1},
        {"", "4.3.8", 0},        {"5", "4.9.9", 1},           {"4.3b5", "4.3.4", 1}, {"4.3.8", "4.3.8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " vs " + c.own);
        EXPECT_EQ(ZbUpdater::CompareVersionTexts(QString::fromLatin1(c.query), QString::fromLatin1(c.own)), c.expected);
    }
}

TEST(UpdaterPackage, OnlyAWholePackageSignedWithTheTrustedKeyVerifies)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    Signer stranger;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    QTemporaryDir dir;
    const QByteArray package = signer.Package(MakeNewBuild(dir.path()));
    ASSERT_FALSE(package.isEmpty());
    QByteArray tampered = package;
    tampered[10] = char(tampered[10] ^ 0x01);

    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 expectedSize;
        QString key;
        pkg::Check result;
    };
    const Case cases[] = {
        {"valid", package, package.size(), signer.publicKey(), pkg::Check::Valid},
        {"size unknown", package, 0, signer.publicKey(), pkg::Check::Valid},
        {"truncated", package.left(package.size() - 100), package.size(), signer.publicKey(), pkg::Check::WrongSize},
        {"over-long", package + "x", package.size(), signer.publicKey(), pkg::Check::WrongSize},
        {"tampered", tampered, package.size(), signer.publicKey(), pkg::Check::BadSignature},
        {"other key", package, package.size(), stranger.publicKey(), pkg::Check::BadSignature},
        {"built-in key", package, package.size(), pkg::BuiltInTrustedKey(), pkg::Check::BadSignature},
        {"unsigned", package.left(package.size() - 72), package.size() - 72, signer.publicKey(),
         pkg::Check::NoSignature},
        {"bad key", package, package.size(), QStringLiteral("AAAA"), pkg::Check::BadKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("p.pkg"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        EXPECT_EQ(pkg::Verify(path, c.expectedSize, c.key), c.result);
    }
    EXPECT_EQ(pkg::Verify(dir.filePath(QStringLiteral("missing")), 0, signer.publicKey()), pkg::Check::Unreadable);
}

TEST(UpdaterPackage, TheDownloadFolderIsPrivateAndOnlyOurs)
{
    QTemporaryDir dir;
    const QString folder = pkg::PrivateDownloadFolder(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Reused while private; refused once others may enter, or when the name is a link.
    EXPECT_EQ(pkg::PrivateDownloadFolder(dir.path()), folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(pkg::PrivateDownloadFolder(dir.path()).isEmpty());
    QDir(folder).removeRecursively();
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder));
    EXPECT_TRUE(pkg::PrivateDownloadFolder(dir.path()).isEmpty());
}

namespace {

// The fake service announcing version 9.9.9 of `announcedSize` bytes and serving `served` as
// the module.
class ModuleService
{
public:
    ModuleService(qint64 announcedSize, const QByteArray& served)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("log"));
        QDir(m_dir.path()).mkpath(QStringLiteral("replies"));
        WriteFile(m_dir.filePath(QStringLiteral("replies/getModuleDetails.xml")),
                  QStringLiteral("<zorbeth><filename>telarix-9.9.9.pkg</filename><version>9.9.9</version>"
                                 "<last-modified>x</last-modified><size>%1</size></zorbeth>")
                      .arg(announcedSize)
                      .toUtf8());
        WriteFile(m_dir.filePath(QStringLiteral("replies/getModule.xml")), served);
        m_fixture = std::make_unique<telarix::test::PythonFixture>(
            QStringLiteral("fakeservice.py"),
            QStringList{QStringLiteral("--log-dir"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("--replies"),
                        m_dir.filePath(QStringLiteral("replies"))});
        m_started = m_fixture->start(kWaitMs);
    }
    bool started() const { return m_started; }
    QUrl url() const { return NormalizeUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_fixture->port())); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<telarix::test::PythonFixture> m_fixture;
    bool m_started = false;
};

struct UpdaterRun {
    QTemporaryDir root;
    QString prefix;
    QString cache;
    QStringList installerArguments;
    int quits = 0;

    UpdaterRun()
    {
        prefix = root.filePath(QStringLiteral("install"));
        cache = root.filePath(QStringLiteral("cache"));
        QDir().mkpath(prefix);
        WriteFile(prefix + QStringLiteral("/VERSION"), "4.3.8.7\n");
        WriteFile(prefix + QStringLiteral("/old-only.txt"), "old\n");
    }

    // An updater that installs into this run's prefix and downloads under its cache.
    std::unique_ptr<ZbUpdater> make(Orv* orv)
    {
        auto updater = std::make_unique<ZbUpdater>(orv, hooks());
        updater->SetInstallLocation(prefix, QStringLiteral("telarix"));
        updater->SetDownloadParent(cache);
        return updater;
    }

    ZbUpdater::Hooks hooks()
    {
        ZbUpdater::Hooks h;
        h.version = [] { return QStringLiteral("4.3.8.7"); };
        h.confirmExit = [] { return true; };
        h.quit = [this] { ++quits; };
        h.startInstaller = [this](const QStringList& arguments) {
            installerArguments = arguments;
            // Nothing to wait for: this test process stands in for the old client and stays.
            QStringList adjusted = arguments;
            adjusted[3] = QStringLiteral("0");
            return QProcess::startDetached(QStringLiteral(TELARIX_PROGRAM_PATH), adjusted);
        };
        return h;
    }
};

} // namespace

TEST(UpdaterEndToEnd, ASignedPackageIsInstalledAndTheNewBuildRuns)
{
    ApiEnvironment env;
    Signer signer;
    UpdaterRun run;
    const QByteArray package = signer.Package(MakeNewBuild(run.root.path()));
    ASSERT_FALSE(package.isEmpty());
    ModuleService service(package.size(), package);
    ASSERT_TRUE(service.started());
    SettingsSetText(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
    auto orv = MakeOrv(service.url());

    auto made = run.make(orv.get());
    ZbUpdater& zb = *made;
    QSignalSpy ready(&zb, &ZbUpdater::SignalReadyToInstall);
    QSignalSpy errors(&zb, &ZbUpdater::SignalError);
    QSignalSpy announced(&zb, &ZbUpdater::SignalNewUpdate);

    // The user's check announces the update and waits for "Start Download".
    EXPECT_EQ(zb.CheckForUpdateNow(true), 0);
    ASSERT_TRUE(announced.wait(kWaitMs));
    ::updater* dialog = zb.Dialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->CancelButton()->isEnabled());
    dialog->StartButton()->click();
    ASSERT_TRUE(ready.wait(kWaitMs)) << errors.count();
    EXPECT_EQ(dialog->StartButton()->text(), QStringLiteral("&Start Install"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("100% Downloaded"));
    // The package lies in a private folder of this user.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(zb.DownloadTarget()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    dialog->StartButton()->click();
    EXPECT_EQ(run.quits, 1);
    EXPECT_EQ(run.installerArguments.value(2), run.prefix);
    const QString ran = run.root.filePath(QStringLiteral("ran.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
    EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("new build 9.9.9"));
    EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/VERSION")), QByteArray("9.9.9\n"));
    EXPECT_FALSE(QFile::exists(run.prefix + QStringLiteral("/old-only.txt")));
    // Nothing is left beside the prefix but the tree itself and what the new build wrote.
    QStringList beside = QDir(run.root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.sort();
    EXPECT_EQ(beside, (QStringList{QStringLiteral("cache"), QStringLiteral("install"), QStringLiteral("newbuild"),
                                   QStringLiteral("ran.txt")}));
    EXPECT_EQ(errors.count(), 0);
}

TEST(UpdaterEndToEnd, TruncatedOverLongAndTamperedPackagesAreRefused)
{
    Signer signer;
    QTemporaryDir build;
    const QByteArray package = signer.Package(MakeNewBuild(build.path()));
    ASSERT_FALSE(package.isEmpty());
    QByteArray tampered = package;
    tampered[package.size() / 2] = char(tampered[package.size() / 2] ^ 0x40);
    struct Case {
        const char* name;
        QByteArray served;
    };
    const Case cases[] = {{"truncated", package.left(package.size() - 200)},
                          {"over-long", package + QByteArray(4096, 'x')},
                          {"tampered", tampered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiEnvironment env;
        UpdaterRun run;
        ModuleService service(package.size(), c.served);
        ASSERT_TRUE(service.started());
        SettingsSetText(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
        auto orv = MakeOrv(service.url());
        auto made = run.make(orv.get());
        ZbUpdater& zb = *made;
        QSignalSpy ready(&zb, &ZbUpdater::SignalReadyToInstall);
        QSignalSpy errors(&zb, &ZbUpdater::SignalError);
        QSignalSpy announced(&zb, &ZbUpdater::SignalNewUpdate);
        zb.CheckForUpdateNow(true);
        ASSERT_TRUE(announced.wait(kWaitMs));
        zb.Dialog()->StartButton()->click();
        ASSERT_TRUE(errors.wait(kWaitMs));
        EXPECT_EQ(ready.count(), 0);
        EXPECT_FALSE(zb.Dialog()->isVisible());
        // The refused download is gone from where it went, and installing is not offered.
        ASSERT_FALSE(zb.DownloadTarget().isEmpty());
        EXPECT_FALSE(QFile::exists(zb.DownloadTarget()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(zb.DownloadTarget()).absolutePath()));
        zb.SlotInstallStarted();
        EXPECT_TRUE(run.installerArguments.isEmpty());
        EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/VERSION")), QByteArray("4.3.8.7\n"));
    }
}

TEST(UpdaterChecks, ASkippedPeriodicCheckReArmsItsTimer)
{
    ApiEnvironment env;
    ZbUpdater::Hooks hooks;
    hooks.busy = [] { return true; };
    ZbUpdater updater(nullptr, hooks);
    updater.CreateCheckTimer();
    ASSERT_TRUE(updater.CheckTimer());
    EXPECT_FALSE(updater.CheckTimer()->isActive());
    EXPECT_EQ(updater.CheckForUpdate(), E_FAIL);
    EXPECT_TRUE(updater.CheckTimer()->isActive());
}

TEST(UpdaterChecks, AMinimumAboveOurVersionRequiresTheUpdate)
{
    ApiEnvironment env;
    ZbUpdater::Hooks hooks;
    hooks.version = [] { return QStringLiteral("4.3.8.7"); };
    ZbUpdater updater(nullptr, hooks);
    updater.SetVersionLimits(QStringLiteral("4.3.9"), QStringLiteral("5"));
    EXPECT_TRUE(updater.IsUpdateRequired());
    updater.SetVersionLimits(QStringLiteral("4.3.8"), QStringLiteral("5"));
    EXPECT_FALSE(updater.IsUpdateRequired());
}

TEST(UpdaterChecks, WhatsNewIsShownOncePerVersionAndTheFileStays)
{
    ApiEnvironment env;
    QTemporaryDir appDir;
    ASSERT_TRUE(WriteFile(appDir.filePath(QStringLiteral("tl-whatsnew.txt")), QByteArray("New things\0rest", 15)));
    QString version = QStringLiteral("4.3.8.7");
    ZbUpdater::Hooks hooks;
    hooks.version = [&version] { return version; };
    ZbUpdater updater(nullptr, hooks);
    updater.SetApplicationDir(appDir.path());
    const QString key = QStringLiteral("mem_whatsNewShownVersion");
    // First start after a fresh installation: nothing shown.
    updater.ShowWhatsNew();
    EXPECT_TRUE(SettingsGetText(key, QString(), false).isEmpty());
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("mem_wasRunBefore"), false, false));
    // Second start: shown and remembered for this version; the file stays (the folder may be
    // read-only).
    updater.ShowWhatsNew();
    EXPECT_EQ(SettingsGetText(key, QString(), false), version);
    EXPECT_TRUE(QFile::exists(appDir.filePath(QStringLiteral("tl-whatsnew.txt"))));
    // A new version shows it again.
    version = QStringLiteral("4.3.9");
    updater.ShowWhatsNew();
    EXPECT_EQ(SettingsGetText(key, QString(), false), version);
}

TEST(UpdateDialog, ProgressFiguresAndTheEndOfADownload)
{
    ApiEnvironment env;
    ZbUpdater owner(nullptr, ZbUpdater::Hooks());
    updater* dialog = owner.Dialog();
    QSignalSpy started(dialog, &updater::SignalUpdateStarted);
    QSignalSpy cancelled(dialog, &updater::SignalUpdateCancelled);

    // A user-requested announcement waits for the click.
    dialog->SlotNewUpdate(false);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->CancelButton()->isEnabled());
    EXPECT_EQ(started.count(), 0);
    // An automatic one starts at once; a second one during the download starts nothing more.
    dialog->SlotNewUpdate(true);
    EXPECT_EQ(started.count(), 1);
    dialog->SlotNewUpdate(true);
    EXPECT_EQ(started.count(), 1);

    // A total of 0 keeps the figure at 0 %: the end is an incomplete download.
    dialog->SlotProgress(500, 0);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("0% Downloaded"));
    dialog->SlotReadyToInstall();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(cancelled.count(), 1);

    // Past the total the figure passes 100 and the end is accepted.
    dialog->SlotNewUpdate(true);
    dialog->SlotProgress(1100, 1000);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("110% Downloaded"));
    dialog->SlotReadyToInstall();
    EXPECT_EQ(dialog->StartButton()->text(), QStringLiteral("&Start Install"));
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    // Closing by the title bar is a cancel.
    dialog->close();
    EXPECT_EQ(cancelled.count(), 2);
}

TEST(UpdaterPackage, TheInstallerRefusesAndLeavesTheTreeAlone)
{
    Signer signer;
    QTemporaryDir root;
    const QByteArray package = signer.Package(MakeNewBuild(root.path()));
    ASSERT_FALSE(package.isEmpty());
    const QString packagePath = root.filePath(QStringLiteral("p.pkg"));
    ASSERT_TRUE(WriteFile(packagePath, package));
    const QString prefix = root.filePath(QStringLiteral("install"));
    QDir().mkpath(prefix);
    ASSERT_TRUE(WriteFile(prefix + QStringLiteral("/VERSION"), "old\n"));

    struct Case {
        const char* name;
        qint64 waitPid;
        const char* launch;
        QString key;
    };
    const Case cases[] = {
        // This test process stands in for an old client that does not end.
        {"old client still running", qint64(::getpid()), "telarix", signer.publicKey()},
        {"program outside the tree", 0, "../telarix", signer.publicKey()},
        {"untrusted key", 0, "telarix", pkg::BuiltInTrustedKey()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pkg::InstallRequest request;
        request.package = packagePath;
        request.prefix = prefix;
        request.waitPid = c.waitPid;
        request.launch = QString::fromLatin1(c.launch);
        request.publicKey = c.key;
        request.size = package.size();
        // The argument list carries the request unchanged.
        pkg::InstallRequest parsed;
        ASSERT_TRUE(pkg::ParseInstallArguments(QStringList{QStringLiteral("telarix")} + pkg::InstallArguments(request),
                                               parsed));
        EXPECT_EQ(parsed.package, request.package);
        EXPECT_EQ(parsed.waitPid, request.waitPid);
        QString error;
        EXPECT_NE(pkg::Install(parsed, &error, 1), 0);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadFile(prefix + QStringLiteral("/VERSION")), QByteArray("old\n"));
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }
}

TEST(UpdaterEndToEnd, AnInstallThisUserCannotReplaceOpensTheDownloadPage)
{
    ApiEnvironment env;
    ModuleService service(1000, QByteArray(1000, 'x'));
    ASSERT_TRUE(service.started());
    auto orv = MakeOrv(service.url());
    QStringList pages;
    ZbUpdater::Hooks hooks;
    hooks.version = [] { return QStringLiteral("4.3.8.7"); };
    hooks.openPage = [&pages](const QString& page) { pages << page; };
    hooks.downloadPage = [] { return QStringLiteral("https://example.test/download"); };
    ZbUpdater updater(orv.get(), hooks);
    // Not a folder this user can replace (a system install).
    updater.SetInstallLocation(QStringLiteral("/nonexistent/telarix"), QStringLiteral("telarix"));
    QSignalSpy announced(&updater, &ZbUpdater::SignalNewUpdate);
    updater.CreateCheckTimer();
    updater.CheckForUpdateNow(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.isEmpty(); }, kWaitMs));
    EXPECT_EQ(pages, QStringList{QStringLiteral("https://example.test/download")});
    EXPECT_EQ(announced.count(), 0);
    EXPECT_FALSE(updater.Dialog()->isVisible());
    // The reply re-armed the periodic check.
    EXPECT_TRUE(updater.CheckTimer()->isActive());
}
