// Updating the real program from the fake service, on the test's X server with a window
// manager: the program runs from a temporary install folder that it shares with a file of the
// user's and another program's bin folder; the service requires a newer version, so the
// download starts by itself, and the test presses "Start Install" as a user would. A good
// package is installed and its program started, and nothing else in the folder changes; an
// older version, a package with a link out of the folder, and an installation that fails half
// way each leave the old program working, with a message.

#include "program_support.h"
#include "tools/updater_testsupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace programtest;
using namespace updatertest;

const QString kNewVersion = QStringLiteral("99.0");

// The install folder: the built program (a hard link, so that the program finds itself there),
// its VERSION, the user's notes and a shared bin folder with another program.
class Installed
{
public:
    Installed()
    {
        m_prefix = m_root.filePath(QStringLiteral("install"));
        QDir().mkpath(m_prefix + QStringLiteral("/bin"));
        const QString program = m_prefix + QStringLiteral("/telarix");
        if (::link(TELARIX_PROGRAM_PATH, QFile::encodeName(program).constData()) != 0)
            QFile::copy(QStringLiteral(TELARIX_PROGRAM_PATH), program);
        WriteFile(m_prefix + QStringLiteral("/VERSION"), "4.3.8.7\n");
        WriteFile(m_prefix + QStringLiteral("/my-notes.txt"), "mine\n");
        WriteFile(m_prefix + QStringLiteral("/bin/other-tool"), "#!/bin/sh\n", true);
    }
    QString Prefix() const { return m_prefix; }
    QString Root() const { return m_root.path(); }
    QString Program() const { return m_prefix + QStringLiteral("/telarix"); }

    void ExpectForeignFilesKept() const
    {
        EXPECT_EQ(ReadFile(m_prefix + QStringLiteral("/my-notes.txt")), QByteArray("mine\n"));
        EXPECT_EQ(ReadFile(m_prefix + QStringLiteral("/bin/other-tool")), QByteArray("#!/bin/sh\n"));
    }

    // The old program is in place, whole.
    void ExpectOldProgram() const
    {
        ExpectForeignFilesKept();
        EXPECT_EQ(ReadFile(m_prefix + QStringLiteral("/VERSION")), QByteArray("4.3.8.7\n"));
        EXPECT_EQ(QFileInfo(Program()).size(), QFileInfo(QStringLiteral(TELARIX_PROGRAM_PATH)).size());
        EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("ran.txt"))));
    }

private:
    QTemporaryDir m_root;
    QString m_prefix;
};

class X11ProgramUpdate : public WindowManagerSuite
{
protected:
    // Serves `package` as version 99.0, which the service also requires, and starts the
    // installed program with the "upgrade" option; its standard error, and that of every
    // process it starts, goes to one file.
    void Start(const QByteArray& package)
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool (scripts/setup.sh)";
        ASSERT_FALSE(package.isEmpty());
        service = std::make_unique<ModuleService>(kNewVersion, package.size(), package, kNewVersion);
        ASSERT_TRUE(service->started());
        WriteServiceSettings(desktop, service->url());
        {
            QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("pref_updateTrustedKey"), signer.publicKey());
        }
        env = desktop.Environment(true);
        // The installer waits this long for the old program, not the user's ten seconds: under
        // load a sanitizer build takes longer to end, and this is no test of that.
        env.insert(QStringLiteral("TELARIX_INSTALLER_WAIT_SECONDS"), QString::number(kLongWaitMs / 1000));
        m_errors = installed->Root() + QStringLiteral("/stderr.txt");
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(m_errors);
        program.start(installed->Program(), {QStringLiteral("-upgrade")});
        ASSERT_TRUE(program.waitForStarted(kLongWaitMs));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kLongWaitMs);
        }
        if (m_restarted > 0)
            StopRestarted();
    }

    QString Errors() const { return QString::fromUtf8(ReadFile(m_errors)); }

    bool WaitFor(const QString& text)
    {
        return QTest::qWaitFor([&] { return Errors().contains(text); }, kLongWaitMs);
    }

    // Presses "Start Install" (Alt+S) in the update dialog once the download is ready.
    void StartInstall()
    {
        ASSERT_TRUE(WaitFor(QStringLiteral("Updater: Ready to Install Update"))) << qPrintable(Errors());
        const QString window = FindVisibleWindow(QStringLiteral("^100% Downloaded$"), env);
        ASSERT_FALSE(window.isEmpty()) << qPrintable(Errors());
        ASSERT_TRUE(FocusWindow(window, env)) << qPrintable(Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("alt+s")}, env);
        ASSERT_TRUE(WaitFor(QStringLiteral("Updater: Starting the installer"))) << qPrintable(Errors());
    }

    // The old program quits for the installer, cleanly.
    void ExpectQuit()
    {
        QSignalSpy finished(&program, &QProcess::finished);
        ASSERT_TRUE(program.state() == QProcess::NotRunning || finished.wait(kLongWaitMs)) << qPrintable(Errors());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(Errors());
    }

    // The old program goes on after a refusal, and still ends cleanly.
    void ExpectStillRunningThenTerminate()
    {
        EXPECT_EQ(program.state(), QProcess::Running) << qPrintable(Errors());
        ::kill(pid_t(program.processId()), SIGTERM);
        QSignalSpy finished(&program, &QProcess::finished);
        ASSERT_TRUE(program.state() == QProcess::NotRunning || finished.wait(kLongWaitMs)) << qPrintable(Errors());
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(Errors());
        ExpectCleanShutdown(Errors());
    }

    // The process the installer started again, as it reported it.
    qint64 Restarted()
    {
        static const QRegularExpression line(
            QStringLiteral("started the installed version again \\(process ([0-9]+)\\)"));
        const QRegularExpressionMatch match = line.match(Errors());
        m_restarted = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        return m_restarted;
    }

    // Ends that process by its id and waits until it is gone (or only a zombie).
    void StopRestarted()
    {
        const pid_t pid = pid_t(m_restarted);
        m_restarted = 0;
        // The restarted program is no child of the test: once it has ended, init collects it and
        // its id may soon be another process's (another test's X server, say), never signalled.
        const auto ours = [pid] {
            return ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("telarix");
        };
        if (!ours())
            return;
        ::kill(pid, SIGTERM);
        const auto gone = [pid] {
            const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
            const qsizetype close = stat.lastIndexOf(')');
            return stat.isEmpty() || (close >= 0 && stat.mid(close + 2, 1) == "Z");
        };
        if (!QTest::qWaitFor(gone, kLongWaitMs) && ours())
            ::kill(pid, SIGKILL);
    }

    Desktop desktop;
    std::unique_ptr<Installed> installed = std::make_unique<Installed>();
    Signer signer;
    std::unique_ptr<ModuleService> service;
    QProcessEnvironment env;
    QProcess program;

private:
    QString m_errors;
    qint64 m_restarted = 0;
};

TEST_F(X11ProgramUpdate, StartInstallInstallsTheNewVersionBesideTheUsersFilesAndStartsIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(signer.NewBuild(
        kNewVersion, {FileMember(QStringLiteral("bin/telarix-helper"), QStringLiteral("helper\n"), true)})));
    ASSERT_NO_FATAL_FAILURE(StartInstall());
    ASSERT_NO_FATAL_FAILURE(ExpectQuit());

    const QString ran = installed->Root() + QStringLiteral("/ran.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, kLongWaitMs)) << qPrintable(Errors());
    EXPECT_EQ(ReadFile(ran).trimmed(), QByteArray("new build 99.0"));
    EXPECT_EQ(ReadFile(installed->Prefix() + QStringLiteral("/VERSION")), QByteArray("99.0\n"));
    EXPECT_EQ(ReadFile(installed->Prefix() + QStringLiteral("/bin/telarix-helper")), QByteArray("helper\n"));
    installed->ExpectForeignFilesKept();
    QStringList inside = QDir(installed->Prefix()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    inside.sort();
    EXPECT_EQ(inside, (QStringList{QStringLiteral("VERSION"), QStringLiteral("bin"), QStringLiteral("my-notes.txt"),
                                   QStringLiteral("telarix")}));
    ExpectCleanShutdown(Errors());
}

// The service announces (and requires) 99.0, but the signed package says otherwise or holds a
// link out of the install folder: refused after the download, before the program quits.
TEST_F(X11ProgramUpdate, AnOlderVersionOrALinkOutOfTheFolderIsRefusedAndTheProgramGoesOn)
{
    struct Case {
        const char* name;
        QJsonObject package;
        const char* message;
    };
    QJsonArray linkOut = NewBuildMembers(kNewVersion);
    linkOut.removeFirst();
    linkOut.append(Member(QStringLiteral("symlink"), QStringLiteral("sys"), QStringLiteral("/usr/bin")));
    linkOut.append(Member(QStringLiteral("symlink"), QStringLiteral("telarix"), QStringLiteral("sys/true")));
    const Case cases[] = {
        {"older", QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0")},
                              {QStringLiteral("members"), NewBuildMembers(QStringLiteral("1.0"))}},
         "holds version 1.0, which is not newer than this version"},
        {"link out", QJsonObject{{QStringLiteral("version"), kNewVersion}, {QStringLiteral("members"), linkOut}},
         "holds a link that leads outside its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installed = std::make_unique<Installed>();
        ASSERT_NO_FATAL_FAILURE(Start(signer.Package(c.package)));
        EXPECT_TRUE(WaitFor(QStringLiteral("Gui: Error Dialog: ") + QLatin1String("The update package ")))
            << qPrintable(Errors());
        EXPECT_TRUE(Errors().contains(QLatin1String(c.message))) << qPrintable(Errors());
        EXPECT_FALSE(Errors().contains(QStringLiteral("Updater: Ready to Install Update"))) << qPrintable(Errors());
        installed->ExpectOldProgram();
        ASSERT_NO_FATAL_FAILURE(ExpectStillRunningThenTerminate());
    }
}

// The package is good, but its last file cannot be put in place (a folder of that name is in
// the way): the installer puts the replaced files back, starts the old program again, and that
// tells the user.
TEST_F(X11ProgramUpdate, AnInstallationThatFailsHalfWayBringsTheOldProgramBackWithAMessage)
{
    QDir().mkpath(installed->Prefix() + QStringLiteral("/zzz"));
    WriteFile(installed->Prefix() + QStringLiteral("/zzz/keep"), "keep\n");
    ASSERT_NO_FATAL_FAILURE(
        Start(signer.NewBuild(kNewVersion, {FileMember(QStringLiteral("zzz"), QStringLiteral("file\n"))})));
    ASSERT_NO_FATAL_FAILURE(StartInstall());
    ASSERT_NO_FATAL_FAILURE(ExpectQuit());

    ASSERT_TRUE(WaitFor(QStringLiteral("Gui: Error Dialog: The update was not installed."))) << qPrintable(Errors());
    EXPECT_TRUE(Errors().contains(QStringLiteral("zzz cannot be replaced"))) << qPrintable(Errors());
    EXPECT_GT(Restarted(), 0) << qPrintable(Errors());
    EXPECT_TRUE(WaitFor(QStringLiteral("App: running"))) << qPrintable(Errors());
    EXPECT_EQ(ReadFile(installed->Prefix() + QStringLiteral("/zzz/keep")), QByteArray("keep\n"));
    installed->ExpectOldProgram();
    StopRestarted();
}

} // namespace
