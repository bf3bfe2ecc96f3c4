// The updater: version comparison, the package check (size and Ed25519 signature under a key
// made for the test), and the whole road from the service's announcement through the update
// dialog and the download to the program's installer mode updating a temporary install folder
// and starting the new build; truncated and tampered packages are refused.

#include "net/test_netsupport.h"
#include "support/freeport.h"
#include "tools/tools_testsupport.h"
#include "tools/updater_testsupport.h"

#include "tools/updater.h"
#include "tools/updaterdialog.h"
#include "tools/updaterpackage.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

using namespace apitest;
using namespace updatertest;
namespace pkg = updater_package;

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
    const QByteArray package = signer.NewBuild(QStringLiteral("9.9.9"));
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

struct UpdaterRun {
    QTemporaryDir root;
    QString prefix;
    QString cache;
    QStringList installerArguments;
    int quits = 0;

    UpdaterRun()
    {
        // The program's folder is shared: a file of the user's and a bin folder of other
        // programs lie beside the program's own files.
        prefix = root.filePath(QStringLiteral("install"));
        cache = root.filePath(QStringLiteral("cache"));
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        WriteFile(prefix + QStringLiteral("/VERSION"), "4.3.8.7\n");
        WriteFile(prefix + QStringLiteral("/my-notes.txt"), "mine\n");
        WriteFile(prefix + QStringLiteral("/bin/other-tool"), "#!/bin/sh\n", true);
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
        // As QCoreApplication::quit does under Qt 6: every window is closed first.
        h.quit = [this] {
            ++quits;
            QApplication::closeAllWindows();
        };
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
    const QByteArray package = signer.NewBuild(
        QStringLiteral("9.9.9"), {FileMember(QStringLiteral("bin/telarix-helper"), QStringLiteral("helper\n"))});
    ASSERT_FALSE(package.isEmpty());
    ModuleService service(QStringLiteral("9.9.9"), package.size(), package);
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

    // Quitting closes the dialog too; that is no cancel: the package stays for the installer.
    QSignalSpy cancelled(dialog, &updater::SignalUpdateCancelled);
    dialog->StartButton()->click();
    EXPECT_EQ(run.quits, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(run.installerArguments.value(2), run.prefix);
    const QString ran = run.root.filePath(QStringLiteral("ran.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
    EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("new build 9.9.9"));
    EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/VERSION")), QByteArray("9.9.9\n"));
    EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/bin/telarix-helper")), QByteArray("helper\n"));
    // Only the package's files changed: the user's file and the other program stay.
    EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/my-notes.txt")), QByteArray("mine\n"));
    EXPECT_EQ(ReadFile(run.prefix + QStringLiteral("/bin/other-tool")), QByteArray("#!/bin/sh\n"));
    QStringList inside = QDir(run.prefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    inside.sort();
    EXPECT_EQ(inside, (QStringList{QStringLiteral("VERSION"), QStringLiteral("bin"), QStringLiteral("my-notes.txt"),
                                   QStringLiteral("telarix")}));
    // Nothing is left beside the prefix but what was there and what the new build wrote; the
    // package and the unpacked files are gone from the private folder.
    QStringList beside = QDir(run.root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.sort();
    EXPECT_EQ(beside, (QStringList{QStringLiteral("cache"), QStringLiteral("install"), QStringLiteral("ran.txt")}));
    EXPECT_TRUE(QDir(QFileInfo(zb.DownloadTarget()).absolutePath())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(errors.count(), 0);
}

TEST(UpdaterEndToEnd, TruncatedOverLongAndTamperedPackagesAreRefused)
{
    Signer signer;
    const QByteArray package = signer.NewBuild(QStringLiteral("9.9.9"));
    ASSERT_FALSE(package.isEmpty());
    QByteArray tampered = package;
    tampered[package.size() / 2] = char(tampered[package.size() / 2] ^ 0x40);
    // A download of the wrong size ends as the service's reply ends: the failure line at level
    // 3 and the end reported to the dialog, which finds it incomplete (below 100 %). One cut
    // off by this client for running past the announced size, or one that does not verify, is
    // an error, and so is a download from a server whose certificate is refused, told with the
    // refusal and its reason.
    // A refusal names what it found as it is: a member's name that reads like markup too.
    const QByteArray markup = signer.Package(QJsonObject{
        {QStringLiteral("version"), QStringLiteral("9.9.9")},
        {QStringLiteral("members"),
         QJsonArray{NewBuildMembers(QStringLiteral("9.9.9")).at(0), NewBuildMembers(QStringLiteral("9.9.9")).at(1),
                    FileMember(QStringLiteral("../<b>x</b>.txt"), QStringLiteral("x"))}},
        {QStringLiteral("files"), QJsonArray{QStringLiteral("telarix"), QStringLiteral("VERSION")}}});
    ASSERT_FALSE(markup.isEmpty());
    nettest::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    const nettest::FakeService::Options rogueOptions = nettest::UntrustedOptions(certificates);
    struct Case {
        const char* name;
        QByteArray served;
        bool shortEnd;
        const char* shown = nullptr;
        // The download is asked of a server with a certificate nobody vouches for.
        bool untrusted = false;
    };
    const Case cases[] = {{"truncated", package.left(package.size() - 200), true},
                          {"over-long", package + QByteArray(4096, 'x'), false},
                          {"tampered", tampered, false},
                          {"markup in a refused name", markup, false,
                           "a name outside its folder: ../<b>x</b>.txt\nThe update was not installed."},
                          {"refused certificate", package, false,
                           "Gui: Error Dialog: Download failed.\nPlease try again.\n"
                           "The certificate of localhost was refused: it is not trusted.",
                           true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiEnvironment env;
        telarix::test::LogCapture log;
        UpdaterRun run;
        ModuleService service(QStringLiteral("9.9.9"), c.shown ? c.served.size() : package.size(), c.served);
        ASSERT_TRUE(service.started());
        SettingsSetText(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
        auto orv = MakeOrv(service.url());
        auto made = run.make(orv.get());
        ZbUpdater& zb = *made;
        QSignalSpy ready(&zb, &ZbUpdater::SignalReadyToInstall);
        QSignalSpy errors(&zb, &ZbUpdater::SignalError);
        QSignalSpy announced(&zb, &ZbUpdater::SignalNewUpdate);
        QSignalSpy cancelled(zb.Dialog(), &updater::SignalUpdateCancelled);
        zb.CheckForUpdateNow(true);
        ASSERT_TRUE(announced.wait(kWaitMs));
        std::unique_ptr<nettest::FakeService> rogue;
        if (c.untrusted) {
            rogue = std::make_unique<nettest::FakeService>(rogueOptions);
            ASSERT_TRUE(rogue->started()) << rogue->error().toStdString();
            orv->SetWebServerUrl(NormalizeUrl(QStringLiteral("https://localhost:%1").arg(rogue->port())));
        }
        zb.Dialog()->StartButton()->click();
        ASSERT_TRUE(cancelled.wait(kWaitMs));
        EXPECT_EQ(ready.count(), c.shortEnd ? 1 : 0);
        EXPECT_EQ(errors.count(), c.shortEnd ? 0 : 1);
        EXPECT_EQ(toolstest::Logged(log, QStringLiteral("Updater: FAILED Downloaded only %1 of %2 bytes")
                                             .arg(package.size() - 200)
                                             .arg(package.size())),
                  c.shortEnd);
        if (c.shown) {
            EXPECT_NE(toolstest::Logged(log, QStringLiteral("Gui: Test Dialog: The update package holds")), c.untrusted);
            EXPECT_TRUE(toolstest::Logged(log, QString::fromUtf8(c.shown)));
            EXPECT_FALSE(toolstest::Logged(log, QStringLiteral("&lt;")));
        }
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

TEST(UpdaterEndToEnd, AnAnnouncementWithoutAUsableSizeDownloadsNothing)
{
    // Only the announced size stops a download: without one, or with one no update of this
    // program comes near, nothing is fetched, whether the user asked or the check ran alone.
    Signer signer;
    const QByteArray package = signer.NewBuild(QStringLiteral("9.9.9"));
    ASSERT_FALSE(package.isEmpty());
    struct Case {
        const char* name;
        qint64 announced;
    };
    const Case cases[] = {{"zero", 0}, {"none", -1}, {"negative", -5}, {"above the ceiling", pkg::kMaxPackageBytes + 1}};
    for (const Case& c : cases) {
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (asked ? ", asked" : ", unasked"));
            ApiEnvironment env;
            telarix::test::LogCapture log;
            UpdaterRun run;
            ModuleService service(QStringLiteral("9.9.9"), c.announced, package);
            ASSERT_TRUE(service.started());
            SettingsSetText(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
            auto orv = MakeOrv(service.url());
            auto made = run.make(orv.get());
            ZbUpdater& zb = *made;
            QSignalSpy announced(&zb, &ZbUpdater::SignalNewUpdate);
            zb.CheckForUpdateNow(asked);
            const QString refusal = QStringLiteral("Updater: REFUSED the announced update");
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return announced.count() > 0 || toolstest::Logged(log, refusal); }, kWaitMs));
            EXPECT_EQ(announced.count(), 0);
            EXPECT_TRUE(zb.DownloadTarget().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(pkg::DownloadFolderPath(run.cache)));
            // The user who asked is told; the check that ran alone only logs it.
            EXPECT_EQ(toolstest::Logged(log, QStringLiteral("is announced without a usable size")), asked);
            EXPECT_FALSE(zb.Dialog()->isVisible());
        }
    }
}

// The largest single allocation while `run` runs (AddressSanitizer builds only; -1 otherwise).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELARIX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TELARIX_TEST_ASAN 1
#endif
#ifdef TELARIX_TEST_ASAN
#include <sanitizer/allocator_interface.h>
namespace {
std::atomic<bool> g_watchAllocations {false};
std::atomic<size_t> g_largestAllocation {0};
void WatchMalloc(const volatile void*, size_t size)
{
    if (g_watchAllocations.load(std::memory_order_relaxed)) {
        size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
}
void WatchFree(const volatile void*) {}
} // namespace
#endif

static qint64 LargestAllocationDuring(const std::function<void()>& run)
{
#ifdef TELARIX_TEST_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(WatchMalloc, WatchFree) != 0;
    if (!installed)
        return -1;
    g_largestAllocation = 0;
    g_watchAllocations = true;
    run();
    g_watchAllocations = false;
    return qint64(g_largestAllocation.load());
#else
    run();
    return -1;
#endif
}

TEST(UpdaterPackage, ACheckReadsThePackageFromTheFileWithoutACopyInMemory)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    // Some 4 MiB of package: a member of hex text that gzip halves at best.
    QByteArray noise;
    noise.reserve(8 << 20);
    quint64 state = 0x9e3779b97f4a7c15ull;
    while (noise.size() < (8 << 20)) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        noise += QByteArray::number(state, 16);
    }
    const QByteArray package = signer.NewBuild(
        QStringLiteral("9.9.9"), {FileMember(QStringLiteral("data.bin"), QString::fromLatin1(noise))});
    ASSERT_GT(package.size(), 3 << 20);
    noise.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pkg"));
    ASSERT_TRUE(WriteFile(path, package));
    QString refused = QStringLiteral("not run");
    const qint64 largest = LargestAllocationDuring(
        [&] { refused = pkg::CheckPackage(path, package.size(), signer.publicKey(), QStringLiteral("4.3.8.7")); });
    EXPECT_EQ(refused, QString());
    if (largest < 0)
        GTEST_SKIP() << "allocations are watched in AddressSanitizer builds only";
    // The inflater's and the tar reader's buffers; never the package.
    EXPECT_LT(largest, 1 << 20);
}

TEST(UpdaterChecks, ASkippedPeriodicCheckWaitsForTheNextReplyToBeArmedAgain)
{
    // A check skipped during a session or call schedules none; the next module-details reply
    // (the check after the next sign-in) arms the timer again.
    ApiEnvironment env;
    ZbUpdater::Hooks hooks;
    hooks.busy = [] { return true; };
    ZbUpdater updater(nullptr, hooks);
    updater.CreateCheckTimer();
    ASSERT_TRUE(updater.CheckTimer());
    EXPECT_FALSE(updater.CheckTimer()->isActive());
    EXPECT_EQ(updater.CheckForUpdate(), E_FAIL);
    EXPECT_FALSE(updater.CheckTimer()->isActive());
    updater.SlotOrvModuleInfo(false, CFileInfo());
    EXPECT_TRUE(updater.CheckTimer()->isActive());
}

// A check that got no reply: the user who asked is told of a refused certificate with its
// reason; other failures, and a check nobody asked for, stay quiet, but the refusal is logged.
TEST(UpdaterChecks, ACheckMeetingARefusedCertificateTellsTheUserWhoAsked)
{
    ApiEnvironment env;
    nettest::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    const nettest::FakeService::Options rogueOptions = nettest::UntrustedOptions(certificates);
    nettest::FakeService rogue(rogueOptions);
    ASSERT_TRUE(rogue.started()) << rogue.error().toStdString();
    const QString rogueUrl = QStringLiteral("https://localhost:%1").arg(rogue.port());
    const QString refusal = QStringLiteral("The certificate of localhost was refused: it is not trusted.");
    struct Case {
        const char* name;
        QString service;
        bool asked;
        QString shown; // the box, when there is one
    };
    const Case cases[] = {
        {"nothing listens, asked", QStringLiteral("http://127.0.0.1:%1").arg(telarix::test::FreeListenPort()), true,
         QString()},
        {"refused certificate, asked", rogueUrl, true,
         QStringLiteral("Gui: Error Dialog: Could not check for a new version of KN4.\n\n") + refusal},
        {"refused certificate, periodic", rogueUrl, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        telarix::test::LogCapture log(LogMinimum);
        auto orv = MakeOrv(NormalizeUrl(c.service));
        ZbUpdater::Hooks hooks;
        hooks.version = [] { return QStringLiteral("4.3.8.7"); };
        ZbUpdater updater(orv.get(), hooks);
        updater.CreateCheckTimer();
        EXPECT_EQ(updater.CheckForUpdateNow(c.asked), 0);
        // The reply, a failed one included, arms the periodic check again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updater.CheckTimer()->isActive(); }, kWaitMs));
        const QStringList boxes
            = log.Messages().filter(QRegularExpression(QStringLiteral("^Gui: (Error|Info) Dialog: ")));
        EXPECT_EQ(boxes, c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        if (c.service == rogueUrl)
            EXPECT_EQ(log.Messages().filter(QStringLiteral("Orv: Certificate Refused Sending")).size(), 1);
    }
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

TEST(UpdaterChecks, WhatsNewIsShownOnceAfterAnUpdateAndThenRemoved)
{
    ApiEnvironment env;
    QTemporaryDir appDir;
    const QString whatsNew = appDir.filePath(QStringLiteral("tl-whatsnew.txt"));
    ASSERT_TRUE(WriteFile(whatsNew, QByteArray("New things\0rest", 15)));
    auto orv = MakeOrv(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ZbUpdater::Hooks hooks;
    hooks.version = [] { return QStringLiteral("4.3.8.7"); };
    ZbUpdater updater(orv.get(), hooks);
    updater.SetApplicationDir(appDir.path());
    // First start after a fresh installation: nothing shown, the file stays for the next.
    {
        telarix::test::LogCapture log;
        updater.ShowWhatsNew();
        EXPECT_TRUE(toolstest::Logged(log, QStringLiteral("Updater: KN4 version 4.3.8.7 (guest)")));
        EXPECT_FALSE(toolstest::Logged(log, QStringLiteral("New things")));
    }
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("mem_wasRunBefore"), false, false));
    EXPECT_TRUE(QFile::exists(whatsNew));
    // The next start shows it (up to the zero byte) and removes it; the one after shows nothing.
    {
        telarix::test::LogCapture log;
        updater.ShowWhatsNew();
        EXPECT_TRUE(toolstest::Logged(log, QStringLiteral("New things")));
        EXPECT_FALSE(toolstest::Logged(log, QStringLiteral("rest")));
    }
    EXPECT_FALSE(QFile::exists(whatsNew));
    {
        telarix::test::LogCapture log;
        updater.ShowWhatsNew();
        EXPECT_FALSE(toolstest::Logged(log, QStringLiteral("New things")));
    }
    // A host account's start is logged without the guest mark.
    SettingsSetValue(QStringLiteral("file__host"), true);
    orv->LoadAccountFromSettings();
    telarix::test::LogCapture log;
    updater.ShowWhatsNew();
    EXPECT_TRUE(toolstest::Logged(log, QStringLiteral("Updater: KN4 version 4.3.8.7")));
    EXPECT_FALSE(toolstest::Logged(log, QStringLiteral("(guest)")));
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

TEST(UpdaterEndToEnd, ADownloadWhileAnUpdateIsBeingInstalledLeavesTheInstallersPackageAlone)
{
    // A client started while an installer works (which holds the lock of the download folder)
    // finds a newer version and the user starts its download: the package there, of the same
    // name, is the installer's.
    ApiEnvironment env;
    telarix::test::LogCapture log;
    Signer signer;
    UpdaterRun run;
    const QByteArray package = signer.NewBuild(QStringLiteral("9.9.9"));
    ASSERT_FALSE(package.isEmpty());
    ModuleService service(QStringLiteral("9.9.9"), package.size(), package);
    ASSERT_TRUE(service.started());
    SettingsSetText(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
    auto orv = MakeOrv(service.url());
    const QString folder = pkg::PrivateDownloadFolder(run.cache);
    ASSERT_FALSE(folder.isEmpty());
    const QString installing = folder + QStringLiteral("/telarix-update.pkg");
    ASSERT_TRUE(WriteFile(installing, "being installed\n"));
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/install-lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    auto made = run.make(orv.get());
    ZbUpdater& zb = *made;
    QSignalSpy errors(&zb, &ZbUpdater::SignalError);
    QSignalSpy announced(&zb, &ZbUpdater::SignalNewUpdate);
    zb.CheckForUpdateNow(true);
    ASSERT_TRUE(announced.wait(kWaitMs));
    zb.Dialog()->StartButton()->click();
    ASSERT_TRUE(errors.count() > 0 || errors.wait(kWaitMs));
    EXPECT_TRUE(errors.first().first().toString().contains(QStringLiteral("An update is being installed")))
        << qPrintable(errors.first().first().toString());
    EXPECT_EQ(ReadFile(installing), QByteArray("being installed\n"));
    EXPECT_TRUE(toolstest::Logged(log, QStringLiteral("is left to its installer")));
    ::close(lock);
}

TEST(UpdaterEndToEnd, AnInstallThisUserCannotReplaceOpensTheDownloadPage)
{
    ApiEnvironment env;
    ModuleService service(QStringLiteral("9.9.9"), 1000, QByteArray(1000, 'x'));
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
