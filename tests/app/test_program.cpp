// The telarix program as a process: exit codes, the hand-over to a running instance, the
// desktop's link handler and the order of shut-down.

#include "program_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

using namespace programtest;

// The box does not depend on how the flag is written: the second list spells it in capitals and
// adds a dial string, and the start must still end at the box instead of running or dialling.
TEST(Program, VersionShowsItsBoxAndStopsStartUp)
{
    Desktop desktop;
    for (const QStringList &args : {QStringList{"-version"}, QStringList{"-VERSION", "123456"}}) {
        Program program(desktop, args);
        program.Start();
        ASSERT_TRUE(program.Finish());
        // A process's exit status keeps only the low eight bits of the code, so -1 arrives as 255.
        EXPECT_EQ(255, program.ExitCode()); // -1
        // The box is checked through its log line on the error output, which carries its text and,
        // after the arrow, the answer it got. The version and the platform vary, so the pattern
        // fixes only their shape.
        EXPECT_TRUE(program.Errors().contains(QRegularExpression(QStringLiteral("Gui: Test Dialog: KN[0-9.]+ on .* -> Ok"))))
            << qPrintable(program.Errors());
        ExpectCleanShutdown(program.Errors());
    }
}

// Unlike -version alone, the pair with -open must not end the start: after the box the program
// goes on to its normal run and has to be terminated.
TEST(Program, VersionWithOpenShowsTheBoxAndRuns)
{
    // The box needs an application object of its own before the real one exists.
    Desktop desktop;
    Program program(desktop, {"-version", "-open"});
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    // No wait is needed here: the box belongs to the time before the real application object, so
    // its line precedes "App: running".
    EXPECT_TRUE(program.Errors().contains(QRegularExpression(QStringLiteral("Gui: Test Dialog: KN[0-9.]+ on .* -> Ok"))));
    TerminateAndExpectCleanExit(program);
}

TEST(Program, StartFileBesideTheProgramFolderIsImported)
{
    // <prefix>/bin/telarix reads <prefix>/Resources/mod.ini.
    Desktop desktop;
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("Resources")));
    // The program is started through a symbolic link in the temporary prefix. The start file is
    // found there only if the program takes its folder from the path it was started by, not from
    // the link's target.
    ASSERT_TRUE(QFile::link(QStringLiteral(TELARIX_PROGRAM_PATH), prefix.path() + QStringLiteral("/bin/telarix")));
    QFile ini(prefix.path() + QStringLiteral("/Resources/mod.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The first two keys are stored under other names, _skin as file__skin and _orv as
    // custom_webserver_url. The third line has no equals sign and must leave no trace in the
    // store.
    ini.write("_skin=rvk\n_orv=https://bundle.example\nbroken line\n");
    // Closing writes out the buffered text, which has to be on the disk before the program starts.
    ini.close();

    QProcess program;
    program.setProcessEnvironment(desktop.Environment());
    // With -dump the program ends by itself, so the test waits for the end instead of sending a
    // signal; the expected exit code is again -1, seen as 255.
    program.start(prefix.path() + QStringLiteral("/bin/telarix"), {QStringLiteral("-dump")});
    ASSERT_TRUE(program.waitForFinished(kLongWaitMs));
    EXPECT_EQ(255, program.exitCode()) << program.readAllStandardError().constData();
    // The import consumes the start file, so a later start does not find it and apply its values
    // again.
    EXPECT_FALSE(ini.exists());

    QByteArray out;
    // The store is read by a separate script once the program has ended, so the checks below see
    // what reached the file, printed as quoted key and value pairs.
    ASSERT_EQ(0, telarix::test::runPython(QStringLiteral("settings_ini.py"),
                                          {QStringLiteral("dump"), desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf")},
                                          &out));
    EXPECT_TRUE(out.contains("\"file__skin\": \"rvk\"")) << out.constData();
    EXPECT_TRUE(out.contains("\"custom_webserver_url\": \"https://bundle.example\"")) << out.constData();
    EXPECT_FALSE(out.contains("broken")) << out.constData();
}

// A later start hands its dial string over and ends. A link that needs the user's yes asks
// once the application object exists, then hands over what was allowed: what the user said Yes
// to, and without it (Enter, Escape: No) the number alone.
TEST(Program, LaterStartHandsItsDialStringOverAndEnds)
{
    Desktop desktop;
    // The test itself plays the running instance. That isRunning() is false shows no other one was
    // there before it, so the programs started below find this object and their messages reach the
    // spy.
    auto running = desktop.Instance();
    ASSERT_FALSE(running->isRunning());
    QSignalSpy received(running.get(), &platform::SingleInstance::messageReceived);

    struct Case
    {
        QStringList arguments;
        QString expected;
        QString question; // a text of the question asked, if any
        bool yes = true;  // the user's answer
    };
    const QList<Case> cases = {
        {{"telarix://123456|v"}, "telarix:123456:v"},
        {{}, "qxel"},
        {{"-open", "10.0.0.5"}, "telarix:167772165"},
        {{"telarix:5|d"}, "telarix:5:d", "shared automatically"},
        {{"telarix:6|d+"}, "telarix:6:d+", "shared automatically"},
        {{"telarix:7|d-"}, "telarix:7:d-", "shared automatically"},
        {{"TELARIX:123:vd"}, "telarix:123:vd", "shared automatically"},
        {{"telarix:8|s"}, "telarix:8:s", "remote-control"},
        {{"telarix:9|m"}, "telarix:9:m", "minimised"},
        {{"telarix:5|d"}, "telarix:5", "shared automatically", false},
        {{"telarix:8|s"}, "telarix:8", "remote-control", false},
        // Over 64 KiB: cut to the desktop's 255 bytes, then handed over like any link.
        {{"telarix:1|" + QString(70000, QLatin1Char('v'))}, "telarix:1:" + QString(245, QLatin1Char('v'))},
    };
    for (const Case &c : cases) {
        Program later(desktop, c.arguments);
        QProcessEnvironment env = desktop.Environment();
        // The yes field defaults to true, so the answer is also set for the rows that ask nothing,
        // where it goes unused. Only the two rows with false leave it out and so get the box's
        // default, No.
        if (c.yes)
            env.insert(QStringLiteral("TELARIX_DIALOG_ANSWERS"), QStringLiteral("A link asks -> Yes"));
        later.SetEnvironment(env);
        later.Start();
        ASSERT_TRUE(later.Finish()) << qPrintable(c.arguments.join(' ').left(40));
        // A completed hand-over counts as success, also when the user said No and only the number
        // was passed on.
        EXPECT_EQ(0, later.ExitCode()) << qPrintable(later.Errors());
        if (!c.question.isEmpty())
            EXPECT_TRUE(later.Errors().contains(QStringLiteral("Gui: Test Dialog: A link asks")) && later.Errors().contains(c.question))
                << qPrintable(later.Errors());
        // The message comes from another process and is delivered by this process's event loop, so
        // it can still be on its way when the later start has already ended.
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kLongWaitMs);
        ASSERT_FALSE(received.isEmpty());
        // Taking the entry out leaves the spy empty for the next row, whose wait would otherwise
        // end at once on this old message.
        EXPECT_EQ(c.expected, received.takeFirst().value(0).toString());
        ExpectCleanShutdown(later.Errors());
    }
}

// The running instance holds the default profile only. Once the user agrees to switch, the later
// start must neither hand over nor end, but run beside it as an instance of its own.
TEST(Program, AProfileLinkAsksThenRunsUnderThatProfile)
{
    Desktop desktop;
    // The name given is the profile's, because the program is to run under that profile and not
    // under the default one.
    desktop.PointServiceAtThisMachine(QStringLiteral("Telarix-bob"));
    auto running = desktop.Instance();
    ASSERT_FALSE(running->isRunning());
    Program later(desktop, {"telarix:user-bob"});
    QProcessEnvironment env = desktop.Environment();
    env.insert(QStringLiteral("TELARIX_DIALOG_ANSWERS"), QStringLiteral("A link asks to switch -> Yes"));
    later.SetEnvironment(env);
    later.Start();
    ASSERT_TRUE(later.WaitFor(QStringLiteral("App: running"))) << qPrintable(later.Errors());
    EXPECT_TRUE(later.Errors().contains(QStringLiteral("switch to the account profile \"bob\""))) << qPrintable(later.Errors());
    TerminateAndExpectCleanExit(later);
}

// A failed hand-over must be visible to the caller: the later start ends with exit code 1 and a
// line in its log, where a successful one ends with 0.
TEST(Program, ARefusedHandOverEndsTheLaterStartWithAnError)
{
    Desktop desktop;
    auto running = desktop.Instance();
    ASSERT_FALSE(running->isRunning());
    QSignalSpy received(running.get(), &platform::SingleInstance::messageReceived);
    // A typed dial string longer than a hand-over may be: the running instance drops it.
    Program later(desktop, {QString(70000, QLatin1Char('1'))});
    later.Start();
    ASSERT_TRUE(later.Finish());
    EXPECT_EQ(1, later.ExitCode()) << qPrintable(later.Errors());
    EXPECT_TRUE(later.Errors().contains(QStringLiteral("did not take the hand-over"))) << qPrintable(later.Errors());
    // Nor may it fall back to running as a second instance when the first one refuses its message.
    EXPECT_FALSE(later.Errors().contains(QStringLiteral("App: running")));
    EXPECT_TRUE(received.isEmpty());
    ExpectCleanShutdown(later.Errors());
}

// Three later starts meet the same running instance. One restarted by the program sends nothing
// and runs; one without a dial string, with the setting off, sends its message and runs all the
// same; one with a dial string hands it over and ends.
TEST(Program, RestartedOrAdditionalInstancesKeepRunningUntilTerminated)
{
    Desktop desktop;
    auto running = desktop.Instance();
    ASSERT_FALSE(running->isRunning());
    QSignalSpy received(running.get(), &platform::SingleInstance::messageReceived);

    // Restarted by the program itself: nothing is sent, it runs as a first instance.
    {
        Program restarted(desktop, {"-runAsUser", "123"});
        restarted.Start();
        ASSERT_TRUE(restarted.WaitFor(QStringLiteral("App: running"))) << qPrintable(restarted.Errors());
        TerminateAndExpectCleanExit(restarted);
    }
    EXPECT_TRUE(received.isEmpty());

    // custom_singleInstanceRunning false: without a dial string a later start stays beside.
    {
        // The block matters: the settings object writes its file at the latest when it is
        // destroyed, and the next program must find the value there when it starts.
        QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("custom_singleInstanceRunning"), false);
    }
    {
        Program beside(desktop, {});
        beside.Start();
        ASSERT_TRUE(beside.WaitFor(QStringLiteral("App: running"))) << qPrintable(beside.Errors());
        // Staying beside the first instance does not keep the later start quiet: "qxel" is still
        // sent, exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kLongWaitMs);
        ASSERT_EQ(1, received.size());
        EXPECT_EQ("qxel", received.takeFirst().value(0).toString());
        TerminateAndExpectCleanExit(beside);
    }
    // ... but with a dial string it ends all the same.
    {
        Program later(desktop, {"777"});
        later.Start();
        ASSERT_TRUE(later.Finish());
        EXPECT_EQ(0, later.ExitCode());
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kLongWaitMs);
        ASSERT_EQ(1, received.size());
        EXPECT_EQ("telarix:777", received.takeFirst().value(0).toString());
    }
}

// Without a session bus no keyring answers; the log says so once, not once per opening of the
// settings store during start-up.
TEST(Program, WithoutAKeyringTheLogSaysSoOnce)
{
    Desktop desktop;
    Program program(desktop, {});
    program.Start();
    const QString line = QStringLiteral("No keyring available");
    ASSERT_TRUE(program.WaitFor(line)) << qPrintable(program.Errors());
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Finish());
    // The log is taken only after the program has ended, so a repeated line from the run or the
    // shut-down would be counted too.
    const QString errors = program.Errors();
    EXPECT_EQ(1, errors.count(line)) << qPrintable(errors);
    ExpectCleanShutdown(errors);
}

// The store's first write fails before the application object exists; the user is told once the
// main window is there, once, however many later writes fail too.
TEST(Program, ASettingsFileThatCannotBeWrittenIsToldOnce)
{
    // The two cases block the store in different ways: with a regular file as the configuration
    // home no folder can be made below it, and with a read-only folder nothing can be created
    // inside it.
    struct Case {
        const char *name;
        bool configIsAFile;
    };
    for (const Case &c : {Case{"XDG_CONFIG_HOME a regular file", true}, Case{"read-only settings folder", false}}) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        Program program(desktop, {});
        QProcessEnvironment env = desktop.Environment();
        QString store;
        if (c.configIsAFile) {
            const QString blocker = desktop.Data() + QStringLiteral("/config-file");
            QFile file(blocker);
            // Opening for writing is enough to create the file; its content does not matter, only
            // that it is no folder.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), blocker);
            store = blocker + QStringLiteral("/Zorbeth/Telarix.conf");
        } else {
            // Read and execute let the program enter and list the folder, but creating the store
            // in it fails.
            ASSERT_TRUE(QFile::setPermissions(desktop.Config(), QFile::ReadOwner | QFile::ExeOwner));
            store = desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf");
            // Root writes into a read-only folder anyway: there the file case alone shows it.
            if (::geteuid() == 0) {
                // Write permission comes back before leaving this round, since nothing inside a
                // folder without it can be removed. The end of the loop does the same for the
                // normal path.
                QFile::setPermissions(desktop.Config(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                continue;
            }
        }
        // Without a readable store the program knows only the built-in service names: the look-up
        // guard still refuses them, but they are not this test's to report.
        env.remove(QStringLiteral("TELARIX_LOOKUP_RECORD"));
        program.SetEnvironment(env);
        program.Start();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
        const QString box = QStringLiteral("Gui: Test Dialog: Your settings cannot be saved, because this file "
                                           "cannot be written:\n%1")
                                .arg(store);
        // The box may come after "App: running", so it has a wait of its own.
        ASSERT_TRUE(program.WaitFor(box)) << qPrintable(program.Errors());
        TerminateAndExpectCleanExit(program);
        // Counting starts after the program has ended, so failed writes during the run and the
        // shut-down would show up as a second box or a second log line.
        const QString errors = program.Errors();
        EXPECT_EQ(1, errors.count(box)) << qPrintable(errors);
        EXPECT_EQ(1, errors.count(QStringLiteral("Gui: Settings: %1 cannot be written").arg(store))) << qPrintable(errors);
        if (!c.configIsAFile)
            QFile::setPermissions(desktop.Config(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A crash must not block later starts: the leftovers of a killed instance may not be taken for a
// living one, and the new start must itself be reachable.
TEST(Program, AfterTheFirstInstanceWasKilledANewStartTakesOver)
{
    Desktop desktop;
    Program first(desktop, {});
    first.Start();
    ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());
    auto probe = desktop.Instance();
    EXPECT_TRUE(probe->isRunning());
    // The first instance is shown to take messages before it is killed, so what follows is about a
    // working instance that vanished.
    EXPECT_TRUE(probe->sendMessage(QStringLiteral("telarix:1"), kLongWaitMs));
    EXPECT_TRUE(first.WaitFor(QStringLiteral("Main window: a dial string arrived from another start or a link")));

    // SIGKILL cannot be caught, so the program gets no chance to remove its files.
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.Finish());
    // The killed instance left its lock and socket files behind.
    EXPECT_TRUE(QFile::exists(probe->serverName()));

    // The dial string makes a mistake visible: a start that believed the old instance alive would
    // try to hand 555 over and end, and would never report that it runs.
    Program next(desktop, {"555"});
    next.Start();
    ASSERT_TRUE(next.WaitFor(QStringLiteral("App: running"))) << qPrintable(next.Errors());
    auto later = desktop.Instance();
    EXPECT_TRUE(later->isRunning());
    // This message asks for the window instead of dialling, so it leads to a different log line
    // than the dial string sent to the first instance.
    EXPECT_TRUE(later->sendMessage(QStringLiteral("qxel"), kLongWaitMs));
    EXPECT_TRUE(next.WaitFor(QStringLiteral("Main window: another start asked for the window")));
    TerminateAndExpectCleanExit(next);
}

// A run that ended while sharing left the desktop plain and the user's picture stored: the
// next start puts it back.
TEST(Program, StartUpRestoresADesktopPictureLeftPlain)
{
    Desktop desktop;
    QTemporaryDir fake;
    const QString state = fake.filePath(QStringLiteral("state.json"));
    QFile stateFile(state);
    ASSERT_TRUE(stateFile.open(QIODevice::WriteOnly));
    // This is the desktop as the earlier run left it: no picture and a black background. The inner
    // single quotes are part of the values, as gsettings prints strings.
    stateFile.write("{\"schemas\": {\"org.gnome.desktop.background\": {\"picture-options\": \"'none'\", "
                    "\"primary-color\": \"'#000000'\", \"picture-uri\": \"''\"}}}");
    stateFile.close();
    QDir().mkpath(fake.filePath(QStringLiteral("bin")));
    QFile wrapper(fake.filePath(QStringLiteral("bin/gsettings")));
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    // The wrapper passes its arguments on unchanged, and exec puts the script in the shell's
    // place, so the program gets the script's own exit status.
    wrapper.write("#!/bin/sh\nexec " TELARIX_PYTHON " '" + telarix::test::fixturePath(QStringLiteral("fake_gsettings.py")).toLocal8Bit()
                  + "' \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QDir().mkpath(desktop.Config() + QStringLiteral("/Zorbeth"));
        QSettings saved(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
        // The list is flat, each key followed by its value. Both values differ from those in the
        // state file, so the checks below can pass only after a restore.
        saved.setValue(QStringLiteral("SavedDesktopPicture"),
                       QStringList{QStringLiteral("picture-options"), QStringLiteral("'zoom'"), QStringLiteral("primary-color"),
                                   QStringLiteral("'#112233'")});
    }

    QProcessEnvironment env = desktop.Environment();
    // The folder with the wrapper comes first, so it hides a real gsettings; the rest of the path
    // stays for the other tools.
    env.insert(QStringLiteral("PATH"), fake.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("FAKE_GSETTINGS_STATE"), state);
    Program first(desktop, {});
    first.SetEnvironment(env);
    first.Start();
    ASSERT_TRUE(first.WaitFor(QStringLiteral("App: running"))) << qPrintable(first.Errors());
    // The file is read anew at each call. If it is caught half written, the parse fails and gives
    // an empty string, so the waits below simply try again.
    const auto value = [&state](const char *key) {
        QFile file(state);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll())
            .object()[QStringLiteral("schemas")]
            .toObject()[QStringLiteral("org.gnome.desktop.background")]
            .toObject()[QLatin1String(key)]
            .toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value("picture-options"), QStringLiteral("'zoom'"), kLongWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(value("primary-color"), QStringLiteral("'#112233'"), kLongWaitMs);
    TerminateAndExpectCleanExit(first);
    // The store is opened only after the program has ended. The saved picture must be gone from
    // it, or each later start would put it back over whatever the user has chosen since.
    QSettings after(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    EXPECT_FALSE(after.contains(QStringLiteral("SavedDesktopPicture")));
}

// The whole way of a link is covered: the script installs the desktop file in the test's own
// environment, xdg-open finds the handler through it, and the program started that way hands the
// number to the running instance.
TEST(Program, DesktopLinkReachesTheRunningInstance)
{
    Desktop desktop;
    const QProcessEnvironment env = desktop.Environment();
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(QStringLiteral("bash"), {telarix::test::sourceDir() + QStringLiteral("/scripts/install-desktop-file.sh"),
                                            QStringLiteral(TELARIX_PROGRAM_PATH)});
    ASSERT_TRUE(install.waitForFinished(kLongWaitMs));
    ASSERT_EQ(0, install.exitCode()) << install.readAllStandardError().constData();

    QProcess validate;
    // Both the file in the source tree and the installed one are checked, as the script may have
    // changed the latter.
    validate.start(QStringLiteral("desktop-file-validate"),
                   {telarix::test::sourceDir() + QStringLiteral("/data/telarix.desktop"),
                    desktop.Data() + QStringLiteral("/applications/telarix.desktop")});
    ASSERT_TRUE(validate.waitForFinished(kLongWaitMs));
    EXPECT_EQ(0, validate.exitCode()) << validate.readAllStandardOutput().constData();

    auto running = desktop.Instance();
    ASSERT_FALSE(running->isRunning());
    QSignalSpy received(running.get(), &platform::SingleInstance::messageReceived);

    QProcess open;
    // xdg-open asks the desktop's handler only when it sees a display; the program itself
    // runs offscreen and never connects to it.
    QProcessEnvironment openEnv = env;
    openEnv.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    open.setProcessEnvironment(openEnv);
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("telarix:123")});
    // Connecting after the start loses nothing, because the signal is delivered by the event loop,
    // which has not run since.
    QSignalSpy opened(&open, &QProcess::finished);
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kLongWaitMs);
    ASSERT_FALSE(received.isEmpty()) << open.readAllStandardError().constData();
    EXPECT_EQ("telarix:123", received[0][0].toString());
    // The process may have ended during the wait above. Its signal would not come again, so
    // waiting for it then would only run into the time limit.
    if (open.state() != QProcess::NotRunning)
        EXPECT_TRUE(opened.wait(kLongWaitMs));
    EXPECT_EQ(0, open.exitCode()) << open.readAllStandardError().constData();
}

} // namespace
