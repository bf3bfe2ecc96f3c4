// The updater's installer: hostile packages (links out of the folder, "../" and absolute names,
// hard links, devices, a second stream after the archive, an older version) are refused before
// anything is unpacked; only the files a package's manifest names are replaced, the user's and
// other programs' files beside them stay; a failure half-way puts every old file back; root
// never updates a system folder; the installer mode of the real program exits with 0 when it
// installed and starts the old program again after a failure; one killed at any step leaves the
// next start a whole install, old or new; no journal it leaves holds back a later update, and one
// damaged on disk is never taken for less than it did; a start of the client while an installer
// works leaves its folder to it, and a failure is told at the next start; copies left on their
// way into place go with the next installation or recovery.

#include "tools/tools_testsupport.h"
#include "tools/updater_testsupport.h"

#include "tools/updater.h"
#include "tools/updaterpackage.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace updatertest;
namespace pkg = updater_package;

namespace {

constexpr int kWaitMs = 60000;
const QString kOwnVersion = QStringLiteral("4.3.8.7");

QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// An install folder shared with the user's own file and another program's bin folder, the
// old program in it, and a private folder for the package.
struct Installation {
    QTemporaryDir root;
    QString prefix;
    QString downloads;
    QString outside;

    Installation()
    {
        prefix = root.filePath(QStringLiteral("install"));
        downloads = root.filePath(QStringLiteral("downloads"));
        outside = root.filePath(QStringLiteral("outside"));
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        QDir().mkpath(outside);
        ::mkdir(QFile::encodeName(downloads).constData(), 0700);
        WriteFile(prefix + QStringLiteral("/telarix"),
                  "#!/bin/sh\necho old build > \"$(dirname \"$0\")/../ran.txt\"\n", true);
        WriteFile(prefix + QStringLiteral("/VERSION"), "4.3.8.7\n");
        WriteFile(prefix + QStringLiteral("/my-notes.txt"), "mine\n");
        WriteFile(prefix + QStringLiteral("/bin/other-tool"), "#!/bin/sh\n", true);
    }

    QString package() const { return downloads + QStringLiteral("/telarix-update.pkg"); }

    pkg::InstallRequest Request(const QByteArray& bytes, const QString& launch = QStringLiteral("telarix")) const
    {
        WriteFile(package(), bytes);
        pkg::InstallRequest request;
        request.package = package();
        request.prefix = prefix;
        request.launch = launch;
        request.size = bytes.size();
        request.ownVersion = kOwnVersion;
        return request;
    }

    // The install folder as it was made, untouched.
    void ExpectUnchanged() const
    {
        EXPECT_EQ(Entries(prefix), (QStringList{QStringLiteral("VERSION"), QStringLiteral("bin"),
                                                QStringLiteral("my-notes.txt"), QStringLiteral("telarix")}));
        EXPECT_EQ(ReadFile(prefix + QStringLiteral("/VERSION")), QByteArray("4.3.8.7\n"));
        EXPECT_TRUE(ReadFile(prefix + QStringLiteral("/telarix")).contains("old build"));
        EXPECT_EQ(Entries(prefix + QStringLiteral("/bin")), QStringList{QStringLiteral("other-tool")});
        EXPECT_TRUE(Entries(outside).isEmpty());
    }
};

// The old install, whole.
bool IsOld(const Installation& installation)
{
    return Entries(installation.prefix)
               == QStringList({QStringLiteral("VERSION"), QStringLiteral("bin"), QStringLiteral("my-notes.txt"),
                               QStringLiteral("telarix")})
        && ReadFile(installation.prefix + QStringLiteral("/VERSION")) == "4.3.8.7\n"
        && ReadFile(installation.prefix + QStringLiteral("/telarix")).contains("old build");
}

// The new install of KilledBuild, whole.
bool IsNew(const Installation& installation)
{
    return Entries(installation.prefix)
               == QStringList({QStringLiteral("VERSION"), QStringLiteral("bin"), QStringLiteral("lib"),
                               QStringLiteral("my-notes.txt"), QStringLiteral("telarix")})
        && ReadFile(installation.prefix + QStringLiteral("/VERSION")) == "9.9.9\n"
        && ReadFile(installation.prefix + QStringLiteral("/telarix")).contains("new build")
        && Entries(installation.prefix + QStringLiteral("/lib")) == QStringList{QStringLiteral("libx.so.1")};
}

// The package the kill tests install: over the old install's two files, and one new in a new
// folder.
QByteArray KilledBuild(const Signer& signer)
{
    return signer.NewBuild(
        QStringLiteral("9.9.9"), {FileMember(QStringLiteral("lib/libx.so.1"), QStringLiteral("library\n"))});
}

// The request for `bytes` put in the client's download folder under `cache`.
pkg::InstallRequest DownloadedRequest(const Installation& installation, const Signer& signer, const QString& cache,
                                      const QByteArray& bytes, const QString& launch = QStringLiteral("telarix"))
{
    pkg::InstallRequest request = installation.Request(bytes, launch);
    request.package = pkg::PrivateDownloadFolder(cache) + QStringLiteral("/telarix-update.pkg");
    WriteFile(request.package, bytes);
    request.publicKey = signer.publicKey();
    return request;
}

// Runs the real program's installer mode, ended at its `step`-th step as a kill would (see
// TELARIX_TEST_INSTALL_KILL_AT); true when it got past its last step and ended with 0.
bool RunInstallerKilledAt(const pkg::InstallRequest& request, int step)
{
    QProcess installer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QTemporaryDir config;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("TELARIX_TEST_INSTALL_KILL_AT"), QString::number(step));
    installer.setProcessEnvironment(environment);
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(QStringLiteral(TELARIX_PROGRAM_PATH), pkg::InstallArguments(request));
    EXPECT_TRUE(installer.waitForFinished(kWaitMs));
    return installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0;
}

// The next start of the client with its download folder under `cache`; what it logged.
QStringList StartClient(const QString& cache)
{
    telarix::test::LogCapture log;
    QTemporaryDir appDir;
    ZbUpdater::Hooks hooks;
    hooks.version = [] { return QStringLiteral("4.3.8.7"); };
    {
        ZbUpdater updater(nullptr, hooks);
        updater.SetDownloadParent(cache);
        updater.SetApplicationDir(appDir.path());
        updater.ShowWhatsNew();
    }
    return log.Messages();
}

bool AnyContains(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// Every entry under `folder` with its size, as "relative/path size".
QStringList Tree(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        found << QDir(folder).relativeFilePath(it.filePath()) + QLatin1Char(' ')
                + (info.isDir() && !info.isSymLink() ? QStringLiteral("folder") : QString::number(info.size()));
    }
    found.sort();
    return found;
}

// The real program's installer mode, held at `point` (see TELARIX_TEST_INSTALL_PAUSE_AT) until
// Resume: what a start of the client meets while an installation is under way.
class PausedInstaller
{
public:
    PausedInstaller(const pkg::InstallRequest& request, const QString& point)
        : m_point(point.toLatin1())
    {
        m_resume = m_dir.filePath(QStringLiteral("resume"));
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_resume).constData(), 0600), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        environment.insert(QStringLiteral("TELARIX_TEST_INSTALL_PAUSE_AT"), point);
        environment.insert(QStringLiteral("TELARIX_TEST_INSTALL_RESUME"), m_resume);
        m_installer.setProcessEnvironment(environment);
        m_installer.start(QStringLiteral(TELARIX_PROGRAM_PATH), pkg::InstallArguments(request));
    }
    ~PausedInstaller()
    {
        if (m_installer.state() != QProcess::NotRunning) {
            m_installer.kill();
            m_installer.waitForFinished(kWaitMs);
        }
    }

    // Whether it came to its point and waits there.
    bool WaitPaused()
    {
        const QByteArray paused = "telarix: paused at install step " + m_point + '\n';
        const bool seen = QTest::qWaitFor(
            [&] {
                m_errors += m_installer.readAllStandardError();
                return m_errors.contains(paused) || m_installer.state() == QProcess::NotRunning;
            },
            kWaitMs);
        return seen && m_errors.contains(paused) && m_installer.state() == QProcess::Running;
    }

    // Lets it go on; its exit code once it has ended (-1000 when it did not end by itself).
    int Resume()
    {
        // It waits in opening the FIFO for reading, so this does not wait.
        const int fd = ::open(QFile::encodeName(m_resume).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            ::close(fd);
        const bool ended = m_installer.waitForFinished(kWaitMs);
        m_errors += m_installer.readAllStandardError();
        return ended && m_installer.exitStatus() == QProcess::NormalExit ? m_installer.exitCode() : -1000;
    }

    QString Errors() const { return QString::fromUtf8(m_errors); }

private:
    QTemporaryDir m_dir;
    QString m_resume;
    QByteArray m_point;
    QProcess m_installer;
    QByteArray m_errors;
};

} // namespace

TEST(UpdaterInstall, HostilePackagesAreRefusedBeforeAnythingIsUnpacked)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    const QJsonArray build = NewBuildMembers(QStringLiteral("9.9.9"));
    const auto with = [&build](QJsonArray more) {
        QJsonArray members = build;
        for (const QJsonValue& member : more)
            members.append(member);
        return members;
    };
    const auto package = [&signer](const QJsonArray& members, QJsonObject more = QJsonObject()) {
        if (!more.contains(QStringLiteral("version")))
            more.insert(QStringLiteral("version"), QStringLiteral("9.9.9"));
        more.insert(QStringLiteral("members"), members);
        return signer.Package(more);
    };
    // Short names for the table: members, and a package whose manifest names `files` only.
    const auto link = [](const char* name, const char* target) {
        return Member(QStringLiteral("symlink"), QString::fromLatin1(name), QString::fromLatin1(target));
    };
    const auto dir = [](const char* name) { return Member(QStringLiteral("dir"), QString::fromLatin1(name)); };
    const auto file = [](const char* name) { return FileMember(QString::fromLatin1(name), QStringLiteral("x")); };
    const auto naming = [](QStringList files) {
        return QJsonObject{{QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    };
    const QJsonObject buildOnly = naming({QStringLiteral("telarix"), QStringLiteral("VERSION")});
    const auto version = [](const QString& text) { return QJsonObject{{QStringLiteral("version"), text}}; };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
        qint64 waitPid = 0;
        bool sharedDownloadFolder = false;
    };
    const Case cases[] = {
        {"link to a system folder", package(with({link("bin", "/usr/bin")})), "link that leads outside"},
        {"link climbing out", package(with({dir("lib"), link("lib/up", "../../outside")})), "link that leads outside"},
        {"link through a link", package(with({dir("a/b"), link("a/b/top", "../.."), link("away", "a/b/top/..")})),
            "link that leads outside"},
        {"file under a link", package(with({dir("real"), link("lib", "real"), file("lib/x")})), "under a link"},
        {"name climbing out", package(with({file("../outside/evil")}), buildOnly), "outside its folder"},
        {"absolute name", package(with({file("/tmp/evil")}), buildOnly), "outside its folder"},
        {"hard link",
            package(with({Member(QStringLiteral("hardlink"), QStringLiteral("again"), QStringLiteral("telarix"))}),
                buildOnly),
            "hard link"},
        {"fifo", package(with({Member(QStringLiteral("fifo"), QStringLiteral("pipe"))}), buildOnly),
            "not a file, a folder or a link"},
        {"name twice", package(with({file("VERSION")}), buildOnly), "name twice"},
        {"a second stream after the archive",
            package(build, QJsonObject{{QStringLiteral("trailer"), QStringLiteral("junk")}}), "damaged"},
        {"no manifest", package(build, QJsonObject{{QStringLiteral("manifest"), false}}), "no manifest"},
        {"manifest names what is missing", package(build, naming({QStringLiteral("telarix"), QStringLiteral("gone")})),
            "does not hold: gone"},
        {"manifest names a folder",
            package(with({dir("lib")}), naming({QStringLiteral("telarix"), QStringLiteral("lib")})),
            "does not hold: lib"},
        {"manifest without version",
            package(build, QJsonObject{{QStringLiteral("manifest"), QStringLiteral("file telarix\n")}}),
            "manifest is not usable"},
        {"older version", package(NewBuildMembers(QStringLiteral("1.0")), version(QStringLiteral("1.0"))),
            "version 1.0, which is not newer"},
        {"same version", package(NewBuildMembers(kOwnVersion), version(kOwnVersion)), "not newer"},
        {"program missing", package(build, naming({QStringLiteral("VERSION")})), "does not hold the program"},
        // This test process stands in for an old client that does not end.
        {"old client still running", package(build), "still running", qint64(::getpid())},
        // Unpacking happens beside the package: only in a folder no one else may enter.
        {"package in a shared folder", package(build), "private folder", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        Installation installation;
        pkg::InstallRequest request = installation.Request(c.bytes);
        request.publicKey = signer.publicKey();
        request.waitPid = c.waitPid;
        if (c.sharedDownloadFolder)
            ::chmod(QFile::encodeName(installation.downloads).constData(), 0755);
        // The argument list carries the request unchanged.
        pkg::InstallRequest parsed;
        ASSERT_TRUE(pkg::ParseInstallArguments(QStringList{QStringLiteral("telarix")} + pkg::InstallArguments(request),
                                               parsed));
        EXPECT_EQ(parsed.ownVersion, kOwnVersion);
        QString error;
        EXPECT_NE(pkg::Install(parsed, &error, 1), 0);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << qPrintable(error);
        installation.ExpectUnchanged();
        // Nothing was unpacked anywhere: beside the package there is nothing.
        EXPECT_EQ(Entries(installation.downloads), QStringList{QStringLiteral("telarix-update.pkg")});
        EXPECT_EQ(Entries(installation.root.path()),
                  (QStringList{QStringLiteral("downloads"), QStringLiteral("install"), QStringLiteral("outside")}));
    }

    // Links that stay inside, folders and long names (POSIX extended headers) are fine.
    QJsonArray fine = with({Member(QStringLiteral("dir"), QStringLiteral("lib")),
        FileMember(QStringLiteral("lib/libx.so.1"), QStringLiteral("x")),
        Member(QStringLiteral("symlink"), QStringLiteral("lib/libx.so"), QStringLiteral("libx.so.1")),
        Member(QStringLiteral("symlink"), QStringLiteral("lib/self"), QStringLiteral("../telarix")),
        FileMember(QString(120, QLatin1Char('n')), QStringLiteral("long"))});
    for (const char* format : {"gnu", "pax"}) {
        SCOPED_TRACE(format);
        Installation installation;
        const QByteArray bytes = package(fine, QJsonObject{{QStringLiteral("format"), QString::fromLatin1(format)}});
        pkg::Manifest manifest;
        WriteFile(installation.package(), bytes);
        EXPECT_EQ(pkg::CheckPackage(
                      installation.package(), bytes.size(), signer.publicKey(), kOwnVersion, &manifest),
            QString());
        EXPECT_EQ(manifest.version, QStringLiteral("9.9.9"));
        EXPECT_EQ(manifest.files,
            (QStringList{QStringLiteral("telarix"), QStringLiteral("VERSION"), QStringLiteral("lib/libx.so.1"),
                QStringLiteral("lib/libx.so"), QStringLiteral("lib/self"), QString(120, QLatin1Char('n'))}));
    }
}

TEST(UpdaterInstall, OnlyTheManifestsFilesAreReplacedAndAFailureHalfWayPutsAllBack)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());

    // A package with a helper for the shared bin folder, a library folder with a link, and a
    // file it carries but does not name.
    {
        Installation installation;
        const QJsonArray members = [] {
            QJsonArray m = NewBuildMembers(QStringLiteral("9.9.9"));
            m.append(FileMember(QStringLiteral("bin/telarix-helper"), QStringLiteral("helper\n"), true));
            m.append(FileMember(QStringLiteral("lib/libx.so.1"), QStringLiteral("library\n")));
            m.append(Member(QStringLiteral("symlink"), QStringLiteral("lib/libx.so"), QStringLiteral("libx.so.1")));
            m.append(FileMember(QStringLiteral("not-named.txt"), QStringLiteral("x")));
            return m;
        }();
        const QByteArray bytes = signer.Package(QJsonObject{
            {QStringLiteral("version"), QStringLiteral("9.9.9")},
            {QStringLiteral("members"), members},
            {QStringLiteral("files"), QJsonArray{QStringLiteral("telarix"), QStringLiteral("VERSION"),
                                                 QStringLiteral("bin/telarix-helper"), QStringLiteral("lib/libx.so.1"),
                                                 QStringLiteral("lib/libx.so")}}});
        pkg::InstallRequest request = installation.Request(bytes);
        request.publicKey = signer.publicKey();
        QString error;
        ASSERT_EQ(pkg::Install(request, &error, 1), 0) << qPrintable(error);
        const QString ran = installation.root.filePath(QStringLiteral("ran.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
        EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("new build 9.9.9"));
        EXPECT_EQ(Entries(installation.prefix),
            (QStringList{QStringLiteral("VERSION"), QStringLiteral("bin"), QStringLiteral("lib"),
                QStringLiteral("my-notes.txt"), QStringLiteral("telarix")}));
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/my-notes.txt")), QByteArray("mine\n"));
        EXPECT_EQ(Entries(installation.prefix + QStringLiteral("/bin")),
                  (QStringList{QStringLiteral("other-tool"), QStringLiteral("telarix-helper")}));
        EXPECT_EQ(QFileInfo(installation.prefix + QStringLiteral("/lib/libx.so")).symLinkTarget(),
                  installation.prefix + QStringLiteral("/lib/libx.so.1"));
        // The package, the unpacked files and the copies of the old ones are gone.
        EXPECT_TRUE(Entries(installation.downloads).isEmpty());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(installation.prefix + QStringLiteral("/telarix")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
    }

    // The last file cannot be replaced (a folder of that name is in the way): the files
    // already replaced get their old contents back, and the new files and folders go again.
    {
        Installation installation;
        QDir().mkpath(installation.prefix + QStringLiteral("/zzz"));
        WriteFile(installation.prefix + QStringLiteral("/zzz/keep"), "keep\n");
        QJsonArray members = NewBuildMembers(QStringLiteral("9.9.9"));
        members.append(FileMember(QStringLiteral("bin/telarix-helper"), QStringLiteral("helper\n")));
        members.append(FileMember(QStringLiteral("share/telarix/data"), QStringLiteral("data\n")));
        members.append(FileMember(QStringLiteral("zzz"), QStringLiteral("file\n")));
        pkg::InstallRequest request = installation.Request(signer.Package(
            QJsonObject{{QStringLiteral("version"), QStringLiteral("9.9.9")}, {QStringLiteral("members"), members}}));
        request.publicKey = signer.publicKey();
        QString error;
        EXPECT_EQ(pkg::Install(request, &error, 1), 1);
        EXPECT_TRUE(error.contains(QStringLiteral("zzz"))) << qPrintable(error);
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/zzz/keep")), QByteArray("keep\n"));
        QDir(installation.prefix + QStringLiteral("/zzz")).removeRecursively();
        installation.ExpectUnchanged();
        EXPECT_EQ(Entries(installation.downloads), QStringList{QStringLiteral("telarix-update.pkg")});
    }

    // A folder on the way that is a link (here to a folder outside) is never written through.
    {
        Installation installation;
        ASSERT_TRUE(QFile::link(installation.outside, installation.prefix + QStringLiteral("/lib")));
        QJsonArray members = NewBuildMembers(QStringLiteral("9.9.9"));
        members.append(FileMember(QStringLiteral("lib/libx.so.1"), QStringLiteral("library\n")));
        pkg::InstallRequest request = installation.Request(signer.Package(
            QJsonObject{{QStringLiteral("version"), QStringLiteral("9.9.9")}, {QStringLiteral("members"), members}}));
        request.publicKey = signer.publicKey();
        QString error;
        EXPECT_EQ(pkg::Install(request, &error, 1), 1);
        EXPECT_TRUE(error.contains(QStringLiteral("a link or a file stands where a folder belongs")))
            << qPrintable(error);
        QFile::remove(installation.prefix + QStringLiteral("/lib"));
        installation.ExpectUnchanged();
    }
}

TEST(UpdaterInstall, RootNeverUpdatesASystemFolder)
{
    struct Case {
        const char* path;
        bool system;
    };
    const Case cases[] = {{"/", true}, {"/usr", true}, {"/usr/bin", true}, {"/usr/local/bin", true}, {"/bin", true},
        {"/opt/telarix", true}, {"/etc/x", true}, {"/usrlocal", false}, {"/binaries", false}, {"/home/ada/bin", false},
        {"/tmp/x", false}, {"/root/.local/bin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pkg::IsSystemFolder(QString::fromLatin1(c.path)), c.system);
    }
    QTemporaryDir own;
    EXPECT_TRUE(pkg::IsReplaceablePrefix(own.path(), 0));
    EXPECT_FALSE(pkg::IsReplaceablePrefix(QStringLiteral("/usr/bin"), 0));
    EXPECT_FALSE(pkg::IsReplaceablePrefix(QStringLiteral("/nonexistent"), ::getuid()));
}

TEST(UpdaterInstall, TheInstallerModeExitsWithZeroOnlyWhenItInstalledAndRestartsTheOldProgramOtherwise)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    // A "tar" first in PATH must not be the one that runs.
    QTemporaryDir fakeTools;
    const QString fakeRan = fakeTools.filePath(QStringLiteral("fake-tar-ran"));
    WriteFile(fakeTools.filePath(QStringLiteral("tar")),
              QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(fakeRan).toUtf8(), true);
    const auto runInstaller = [&fakeTools](const pkg::InstallRequest& request) {
        QProcess installer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir config;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(
            QStringLiteral("PATH"), fakeTools.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        installer.setProcessEnvironment(environment);
        installer.setProcessChannelMode(QProcess::ForwardedChannels);
        installer.start(QStringLiteral(TELARIX_PROGRAM_PATH), pkg::InstallArguments(request));
        if (!installer.waitForFinished(kWaitMs) || installer.exitStatus() != QProcess::NormalExit)
            return -1000;
        return installer.exitCode();
    };

    {
        Installation installation;
        pkg::InstallRequest request = installation.Request(signer.NewBuild(QStringLiteral("9.9.9")));
        request.publicKey = signer.publicKey();
        EXPECT_EQ(runInstaller(request), 0);
        const QString ran = installation.root.filePath(QStringLiteral("ran.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
        EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("new build 9.9.9"));
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/my-notes.txt")), QByteArray("mine\n"));
        EXPECT_FALSE(QFile::exists(fakeRan));
    }
    {
        // A folder is in the way of the package's last file.
        Installation installation;
        QDir().mkpath(installation.prefix + QStringLiteral("/zzz/inside"));
        pkg::InstallRequest request = installation.Request(
            signer.NewBuild(QStringLiteral("9.9.9"), {FileMember(QStringLiteral("zzz"), QStringLiteral("file\n"))}));
        request.publicKey = signer.publicKey();
        EXPECT_EQ(runInstaller(request), 1);
        // The old program runs again, and the next start finds the note.
        const QString ran = installation.root.filePath(QStringLiteral("ran.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
        EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("old build"));
        const QString note = pkg::TakeInstallFailureNote(installation.downloads);
        EXPECT_TRUE(note.contains(QStringLiteral("zzz"))) << qPrintable(note);
        EXPECT_TRUE(pkg::TakeInstallFailureNote(installation.downloads).isEmpty());
        QDir(installation.prefix + QStringLiteral("/zzz")).removeRecursively();
        installation.ExpectUnchanged();
    }
}

// The installer mode's note of a failure is read at the next start by the user, in the program's
// language: the one chosen in the settings, or else the desktop's.
TEST(UpdaterInstall, TheInstallersNoteOfAFailureIsInTheProgramsLanguage)
{
    telarix::test::TempConfigHome home;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    struct Row
    {
        const char* locale;  // LANG
        const char* chosen;  // pref_translation; empty: none chosen
        const char* note;
    };
    const Row rows[] = {
        {"pl_PL.UTF-8", "", "Aktualizacja nie powiodła się. Nie można zastąpić zzz."},
        {"C.UTF-8", "pt", "A atualização falhou. Não é possível substituir zzz."},
        {"C.UTF-8", "", "Upgrade failed. zzz cannot be replaced."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale + std::string(" ") + row.chosen);
        Installation installation;
        // A folder is in the way of the package's last file.
        QDir().mkpath(installation.prefix + QStringLiteral("/zzz/inside"));
        pkg::InstallRequest request = installation.Request(
            signer.NewBuild(QStringLiteral("9.9.9"), {FileMember(QStringLiteral("zzz"), QStringLiteral("file\n"))}));
        request.publicKey = signer.publicKey();
        QTemporaryDir config;
        if (*row.chosen) {
            QSettings ini(config.filePath(QStringLiteral("Zorbeth/Telarix.conf")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("pref_translation"), QString::fromLatin1(row.chosen));
        }
        QProcess installer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(row.locale));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        installer.setProcessEnvironment(environment);
        installer.start(QStringLiteral(TELARIX_PROGRAM_PATH), pkg::InstallArguments(request));
        ASSERT_TRUE(installer.waitForFinished(kWaitMs));
        EXPECT_EQ(installer.exitCode(), 1) << installer.readAllStandardError().constData();
        const QString note = pkg::TakeInstallFailureNote(installation.downloads);
        EXPECT_EQ(note, QString::fromUtf8(row.note));
        const QString ran = installation.root.filePath(QStringLiteral("ran.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
    }
}

// A disk without room for the installation is named: the note says which folder has none, whether
// the install folder (a file of the package does not fit) or the download folder (the package
// does not fit unpacked), and the old program stays whole. The full disks are small file systems
// in memory, mounted for the installer alone (a mount namespace of its own, which takes root).
TEST(UpdaterInstall, AFullDiskIsNamedWithTheFolderThatHasNoRoom)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "a file system of the test's own needs root and unshare";
    telarix::test::TempConfigHome home;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    // Text that does not fit in the small disk, though its package does: it compresses well.
    const QString big(1 << 20, QLatin1Char('x'));
    const QByteArray package =
        signer.NewBuild(QStringLiteral("9.9.9"), {FileMember(QStringLiteral("lib/libbig.so.1"), big)});
    ASSERT_FALSE(package.isEmpty());
    ASSERT_LT(package.size(), 64 * 1024);
    for (const bool downloadsFull : {false, true}) {
        SCOPED_TRACE(downloadsFull ? "the download folder" : "the install folder");
        Installation installation;
        QDir().mkpath(installation.prefix + QStringLiteral("/lib"));
        pkg::InstallRequest request = installation.Request(package);
        request.publicKey = signer.publicKey();
        const QString full = downloadsFull ? installation.downloads : installation.prefix + QStringLiteral("/lib");
        // The package goes into the download folder once that folder is the small disk.
        ASSERT_TRUE(QDir().mkpath(installation.root.filePath(QStringLiteral("kept"))));
        const QString kept = installation.root.filePath(QStringLiteral("kept/") + QFileInfo(request.package).fileName());
        ASSERT_TRUE(QFile::copy(request.package, kept));
        QProcess installer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir config;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.remove(QStringLiteral("LC_ALL"));
        installer.setProcessEnvironment(environment);
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=256k,mode=0700 telarix-test-full \"$1\" || exit 97\n"
            "[ \"$2\" = - ] || cp \"$2\" \"$1/\" || exit 98\n"
            "shift 2\nexec \"$@\"\n");
        installer.start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                    QStringLiteral("sh"), full, downloadsFull ? kept : QStringLiteral("-"),
                                    QStringLiteral(TELARIX_PROGRAM_PATH)}
                            + pkg::InstallArguments(request));
        ASSERT_TRUE(installer.waitForFinished(kWaitMs));
        const QString errors = QString::fromUtf8(installer.readAllStandardError());
        if (installer.exitCode() == 97)
            GTEST_SKIP() << "no mount namespace here: " << qPrintable(errors);
        EXPECT_EQ(installer.exitCode(), 1) << qPrintable(errors);
        const QString reason = QStringLiteral("Upgrade failed. There is no room left in %1: the disk, or your share of "
                                              "it, is full.")
                                   .arg(full);
        EXPECT_TRUE(errors.contains(QStringLiteral("telarix: ") + reason)) << qPrintable(errors);
        if (!downloadsFull)
            EXPECT_EQ(pkg::TakeInstallFailureNote(installation.downloads), reason);
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/VERSION")), QByteArray("4.3.8.7\n"));
        EXPECT_TRUE(ReadFile(installation.prefix + QStringLiteral("/telarix")).contains("old build"));
        EXPECT_FALSE(QFile::exists(installation.prefix + QStringLiteral("/lib/libbig.so.1")));
    }
}

TEST(UpdaterInstall, AnInstallerKilledAtAnyStepLeavesTheNextStartAWholeInstall)
{
    // The installer is killed at each of its steps in turn (a test switch of the program); the
    // next start of the client then finds the old install or the new one, never a mix, and
    // nothing of the installation's own in the install folder.
    apitest::ApiEnvironment env;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    const QByteArray bytes = KilledBuild(signer);
    ASSERT_FALSE(bytes.isEmpty());
    int mixed = 0;
    int oldResults = 0;
    int newResults = 0;
    bool ended = false;
    for (int step = 1; step <= 40 && !ended; ++step) {
        SCOPED_TRACE(step);
        Installation installation;
        const QString cache = installation.root.filePath(QStringLiteral("cache"));
        const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, bytes);
        const QString folder = QFileInfo(request.package).absolutePath();
        ended = RunInstallerKilledAt(request, step);
        if (!IsOld(installation) && !IsNew(installation))
            ++mixed;

        const QStringList log = StartClient(cache);
        const bool old = IsOld(installation);
        const bool fresh = IsNew(installation);
        EXPECT_TRUE(old || fresh) << qPrintable(Entries(installation.prefix).join(QLatin1Char(' ')));
        oldResults += old ? 1 : 0;
        newResults += fresh ? 1 : 0;
        if (old) {
            EXPECT_TRUE(AnyContains(log, QStringLiteral("the previous version was put back")));
        }
        EXPECT_FALSE(AnyContains(log, QStringLiteral("cannot be")));
        EXPECT_EQ(Entries(installation.prefix + QStringLiteral("/bin")), QStringList{QStringLiteral("other-tool")});
        // The copies and the journal are gone once the install is whole again.
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(Entries(installation.outside).isEmpty());
        EXPECT_EQ(Entries(cache), QStringList());
    }
    EXPECT_TRUE(ended);
    // Some kills left a mix the next start had to mend; both ends were reached.
    EXPECT_GT(mixed, 0);
    EXPECT_GT(oldResults, 0);
    EXPECT_GT(newResults, 0);
}

TEST(UpdaterInstall, NoJournalAnInstallerLeftHoldsBackTheNextUpdate)
{
    // Journals as a killed installer leaves them, some then spoilt as a cut write or a damaged
    // disk would: the next start says what it did, and a later update installs.
    apitest::ApiEnvironment env;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    const QByteArray bytes = KilledBuild(signer);
    ASSERT_FALSE(bytes.isEmpty());
    // Steps of KilledBuild's installation: 1 the journal begun, 6 the program replaced but not
    // VERSION, 7 VERSION replaced, 9 the new library in place, 10 every file in place and the end
    // recorded.
    enum class Tree { Old, New, Mixed };
    const auto copyFolders = [](const QString& folder) {
        QStringList found;
        for (const QString& name : Entries(folder))
            if (name.startsWith(QLatin1String("unpacked-")) || name.startsWith(QLatin1String("previous-")))
                found << QDir(folder).filePath(name);
        return found;
    };
    // The journal without its last line, as a write cut short on disk leaves it.
    const auto dropLastLine = [](const QString& journal) {
        QByteArray text = ReadFile(journal);
        text.chop(1);
        ASSERT_TRUE(QFile::resize(journal, text.lastIndexOf('\n') + 1));
    };
    struct Case {
        const char* name;
        int killAt;
        std::function<void(const QString& journal)> spoil;
        const char* told;
        Tree after;
        bool setAside = false;
    };
    const Case cases[] = {
        {"killed in the clean-up, the copies gone", 10,
            [&](const QString& journal) {
                ASSERT_TRUE(ReadFile(journal).endsWith("\ncomplete\n"));
                for (const QString& copies : copyFolders(QFileInfo(journal).absolutePath()))
                    QDir(copies).removeRecursively();
            },
            "An interrupted update was completed.", Tree::New},
        {"empty", 1, [](const QString& journal) { ASSERT_TRUE(QFile::resize(journal, 0)); },
            "before it changed any file", Tree::Old},
        {"header cut short", 1, [](const QString& journal) { ASSERT_TRUE(QFile::resize(journal, 40)); },
            "before it changed any file", Tree::Old},
        {"garbage", 6, [](const QString& journal) { ASSERT_TRUE(WriteFile(journal, QByteArray("\x7f\x01 no journal\nat all\n"))); },
            "journal cannot be read", Tree::Mixed, true},
        {"changes without their copies", 6,
            [&](const QString& journal) {
                for (const QString& copies : copyFolders(QFileInfo(journal).absolutePath()))
                    if (QFileInfo(copies).fileName().startsWith(QLatin1String("previous-")))
                        QDir(copies).removeRecursively();
            },
            "journal cannot be read", Tree::Mixed, true},
        // Journals that lost lines after the changes began: the copies (and marks of new files)
        // made before each line tell it, and nothing is claimed that is not so.
        {"emptied over a half-done install", 6, [](const QString& journal) { ASSERT_TRUE(QFile::resize(journal, 0)); },
            "does not name every change", Tree::Mixed, true},
        {"cut to two thirds", 7,
            [](const QString& journal) { ASSERT_TRUE(QFile::resize(journal, QFileInfo(journal).size() * 2 / 3)); },
            "does not name every change", Tree::Mixed, true},
        {"the replaced VERSION's line lost", 7, dropLastLine, "does not name every change", Tree::Mixed, true},
        {"the new library's line lost", 9, dropLastLine, "does not name every change", Tree::New, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        const QString cache = installation.root.filePath(QStringLiteral("cache"));
        const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, bytes);
        const QString journal = QFileInfo(request.package).absolutePath() + QStringLiteral("/install-journal");
        ASSERT_FALSE(RunInstallerKilledAt(request, c.killAt));
        ASSERT_TRUE(QFileInfo::exists(journal));
        c.spoil(journal);

        const QStringList log = StartClient(cache);
        EXPECT_TRUE(AnyContains(log, QString::fromLatin1(c.told)))
            << qPrintable(log.join(QLatin1Char('\n')));
        EXPECT_FALSE(AnyContains(log, QStringLiteral("Error Dialog")));
        if (c.after != Tree::Old) {
            EXPECT_FALSE(AnyContains(log, QStringLiteral("as it was")));
            EXPECT_FALSE(AnyContains(log, QStringLiteral("put back")));
        }
        EXPECT_EQ(IsOld(installation), c.after == Tree::Old);
        EXPECT_EQ(IsNew(installation), c.after == Tree::New);
        // What a journal that cannot be read may still be needed for is kept, and the user is
        // told where.
        const QStringList left = Entries(cache);
        if (c.setAside) {
            // Not fatal: the cases after this one are still tried.
            EXPECT_EQ(left.size(), 1) << qPrintable(left.join(QLatin1Char(' ')));
            const QString kept = QDir(cache).filePath(left.value(0));
            EXPECT_TRUE(left.value(0).startsWith(QFileInfo(journal).absoluteDir().dirName() + QStringLiteral("-interrupted-")));
            EXPECT_TRUE(!left.isEmpty() && AnyContains(log, kept));
            EXPECT_TRUE(Entries(kept).contains(QStringLiteral("install-journal")));
            EXPECT_FALSE(copyFolders(kept).isEmpty());
        } else {
            EXPECT_EQ(left, QStringList());
        }

        // The next update goes ahead and leaves the new version whole.
        const pkg::InstallRequest again = DownloadedRequest(installation, signer, cache, bytes, QString());
        QString error;
        EXPECT_EQ(pkg::Install(again, &error, 1), 0) << qPrintable(error);
        EXPECT_TRUE(IsNew(installation)) << qPrintable(Entries(installation.prefix).join(QLatin1Char(' ')));
    }
}

TEST(UpdaterInstall, OnlyARunningInstallersLockKeepsItsJournalFromTheNextStart)
{
    // A killed installer's process id may be any other process's by the next start (after a
    // reboot above all): here a live process that is no installer has it. While something
    // holds the installer's lock the journal is left alone; without the lock it is acted on.
    apitest::ApiEnvironment env;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    Installation installation;
    const QString cache = installation.root.filePath(QStringLiteral("cache"));
    const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, KilledBuild(signer));
    const QString folder = QFileInfo(request.package).absolutePath();
    const QString journal = folder + QStringLiteral("/install-journal");
    // Killed with the program replaced and VERSION not yet.
    ASSERT_FALSE(RunInstallerKilledAt(request, 6));
    ASSERT_FALSE(IsOld(installation) || IsNew(installation));
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted(kWaitMs));
    const QByteArray text = QString::fromLatin1(ReadFile(journal))
                                .replace(QRegularExpression(QStringLiteral("\npid [0-9]+\n")),
                                         QStringLiteral("\npid %1\n").arg(other.processId()))
                                .toLatin1();
    ASSERT_TRUE(text.contains("\npid " + QByteArray::number(other.processId()) + '\n'));
    ASSERT_TRUE(WriteFile(journal, text));

    {
        // As a running installer holds it.
        const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/install-lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        EXPECT_TRUE(pkg::RecoverInterruptedInstall(folder).isEmpty());
        EXPECT_EQ(ReadFile(journal), text);
        EXPECT_FALSE(IsOld(installation) || IsNew(installation));
        ::close(lock);
    }
    const QStringList log = StartClient(cache);
    EXPECT_TRUE(AnyContains(log, QStringLiteral("the previous version was put back")));
    EXPECT_TRUE(IsOld(installation));
    EXPECT_FALSE(QFileInfo::exists(folder));
    other.kill();
    other.waitForFinished(kWaitMs);
}

TEST(UpdaterInstall, AStartDuringAnInstallLeavesItsFolderAloneAndAFailureIsToldAtTheNextStart)
{
    // The installer is held at a point of its work while the client starts (from the menu or a
    // link) and, still running, tidies its download folder again (as a cancelled download does);
    // then the installer goes on. Where a folder is in the way of the package's new library, the
    // installation fails half-way.
    apitest::ApiEnvironment env;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    const QByteArray bytes = KilledBuild(signer);
    ASSERT_FALSE(bytes.isEmpty());
    struct Case {
        const char* name;
        const char* point;
        bool fails;
    };
    const Case cases[] = {
        {"unpacking", "locked", false},
        {"half-way", "6", false},
        {"half-way, then failing", "6", true},
        {"leaving the note of its failure", "noting", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        const QString cache = installation.root.filePath(QStringLiteral("cache"));
        const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, bytes);
        const QString folder = QFileInfo(request.package).absolutePath();
        const QString blocker = installation.prefix + QStringLiteral("/lib/libx.so.1");
        if (c.fails)
            ASSERT_TRUE(QDir().mkpath(blocker));
        else
            // An earlier installation failed while a client ran that had started during it: its
            // note is still there, and no longer holds once this one is in place.
            ASSERT_TRUE(WriteFile(folder + QStringLiteral("/install-failed.txt"), "Upgrade failed. An earlier try.\n"));
        PausedInstaller installer(request, QString::fromLatin1(c.point));
        ASSERT_TRUE(installer.WaitPaused()) << qPrintable(installer.Errors());
        const QStringList before = Tree(folder);
        ASSERT_TRUE(before.contains(QStringLiteral("telarix-update.pkg %1").arg(bytes.size())))
            << qPrintable(before.join(QLatin1Char('\n')));

        {
            telarix::test::LogCapture log;
            QTemporaryDir appDir;
            ZbUpdater::Hooks hooks;
            hooks.version = [] { return QStringLiteral("4.3.8.7"); };
            ZbUpdater client(nullptr, hooks);
            client.SetDownloadParent(cache);
            client.SetApplicationDir(appDir.path());
            client.ShowWhatsNew();
            client.RemoveOldDownloads();
            // The package, the unpacked files, the copies and the journal are the installer's.
            EXPECT_EQ(Tree(folder), before);
            EXPECT_TRUE(AnyContains(log.Messages(), QStringLiteral("is left to its installer")))
                << qPrintable(log.Messages().join(QLatin1Char('\n')));
            EXPECT_FALSE(AnyContains(log.Messages(), QStringLiteral("Dialog")));

            EXPECT_EQ(installer.Resume(), c.fails ? 1 : 0) << qPrintable(installer.Errors());
            // The client started meanwhile goes on running, and tidies again.
            client.RemoveOldDownloads();
        }
        const QString ran = installation.root.filePath(QStringLiteral("ran.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kWaitMs));
        EXPECT_EQ(ReadFile(ran).trimmed(), c.fails ? QByteArray("old build") : QByteArray("new build 9.9.9"));

        const QStringList log = StartClient(cache);
        if (c.fails) {
            EXPECT_TRUE(AnyContains(log, QStringLiteral("Error Dialog: The update was not installed.")))
                << qPrintable(log.join(QLatin1Char('\n')));
            EXPECT_TRUE(AnyContains(log, QStringLiteral("Upgrade failed. lib/libx.so.1 cannot be replaced.")));
            ASSERT_TRUE(QDir(blocker).removeRecursively());
            ASSERT_TRUE(QDir().rmdir(installation.prefix + QStringLiteral("/lib")));
            EXPECT_TRUE(IsOld(installation)) << qPrintable(Entries(installation.prefix).join(QLatin1Char(' ')));
        } else {
            EXPECT_FALSE(AnyContains(log, QStringLiteral("Dialog"))) << qPrintable(log.join(QLatin1Char('\n')));
            EXPECT_TRUE(IsNew(installation)) << qPrintable(Entries(installation.prefix).join(QLatin1Char(' ')));
        }
        EXPECT_EQ(Entries(cache), QStringList());
    }

    // A start in the moment before the installer took its lock removed the folder and the
    // package in it: the installer fails, and leaves its note all the same.
    Installation installation;
    const QString cache = installation.root.filePath(QStringLiteral("cache"));
    const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, bytes);
    ASSERT_TRUE(QDir(QFileInfo(request.package).absolutePath()).removeRecursively());
    EXPECT_FALSE(RunInstallerKilledAt(request, 0));
    const QStringList log = StartClient(cache);
    EXPECT_TRUE(AnyContains(log, QStringLiteral("Error Dialog: The update was not installed.")))
        << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_TRUE(AnyContains(log, QStringLiteral("Upgrade failed. The update package was removed")));
    EXPECT_TRUE(IsOld(installation));
    EXPECT_EQ(Entries(cache), QStringList());
}

TEST(UpdaterInstall, CopiesLeftOnTheirWayIntoPlaceGoWithTheNextInstallOrRecovery)
{
    // An installer or a recovery killed while it copied a file beside its destination left the
    // copy under its hidden fresh name, which no journal may name. The next installation, and the
    // recovery of a journal, remove those beside the files they handle; names of other files,
    // other names and folders stay, and a link is removed, not followed.
    apitest::ApiEnvironment env;
    Signer signer;
    ASSERT_FALSE(signer.publicKey().isEmpty());
    const QByteArray bytes = KilledBuild(signer);
    ASSERT_FALSE(bytes.isEmpty());
    const QStringList strays = {QStringLiteral(".telarix.new-0123456789abcdef"), QStringLiteral(".VERSION.new-00000000000000ff")};
    const QStringList others = {QStringLiteral(".my-notes.txt.new-0123456789abcdef"),
        QStringLiteral(".telarix.new-0123"), QStringLiteral(".telarix.new-0123456789ABCDEF"),
        QStringLiteral("telarix.new-0123456789abcdef")};
    const auto plant = [&](const Installation& installation) {
        for (const QString& name : strays + others)
            ASSERT_TRUE(WriteFile(installation.prefix + QLatin1Char('/') + name, "stray\n"));
        ASSERT_TRUE(QDir().mkpath(installation.prefix + QStringLiteral("/.VERSION.new-aaaaaaaaaaaaaaaa")));
        ASSERT_TRUE(QDir().mkpath(installation.prefix + QStringLiteral("/lib")));
        ASSERT_TRUE(WriteFile(installation.outside + QStringLiteral("/target"), "outside\n"));
        ASSERT_TRUE(QFile::link(installation.outside + QStringLiteral("/target"),
                                installation.prefix + QStringLiteral("/lib/.libx.so.1.new-fedcba9876543210")));
    };
    const auto expectOnlyOthersLeft = [&](const Installation& installation) {
        QStringList expected = others + QStringList{QStringLiteral(".VERSION.new-aaaaaaaaaaaaaaaa")};
        for (const QString& name : Entries(installation.prefix))
            if (!name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1String("telarix.new-")))
                expected << name;
        expected.sort();
        EXPECT_EQ(Entries(installation.prefix), expected);
        EXPECT_FALSE(Entries(installation.prefix + QStringLiteral("/lib"))
                         .contains(QStringLiteral(".libx.so.1.new-fedcba9876543210")));
        EXPECT_EQ(ReadFile(installation.outside + QStringLiteral("/target")), QByteArray("outside\n"));
    };

    {
        SCOPED_TRACE("the next installation");
        Installation installation;
        plant(installation);
        pkg::InstallRequest request = installation.Request(bytes, QString());
        request.publicKey = signer.publicKey();
        QString error;
        ASSERT_EQ(pkg::Install(request, &error, 1), 0) << qPrintable(error);
        expectOnlyOthersLeft(installation);
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/VERSION")), QByteArray("9.9.9\n"));
    }
    {
        SCOPED_TRACE("the recovery at the next start");
        Installation installation;
        const QString cache = installation.root.filePath(QStringLiteral("cache"));
        const pkg::InstallRequest request = DownloadedRequest(installation, signer, cache, bytes);
        // Killed with the new library in place and the end not yet recorded.
        ASSERT_FALSE(RunInstallerKilledAt(request, 9));
        plant(installation);
        const QStringList log = StartClient(cache);
        EXPECT_TRUE(AnyContains(log, QStringLiteral("the previous version was put back")))
            << qPrintable(log.join(QLatin1Char('\n')));
        expectOnlyOthersLeft(installation);
        EXPECT_EQ(ReadFile(installation.prefix + QStringLiteral("/VERSION")), QByteArray("4.3.8.7\n"));
    }
}
