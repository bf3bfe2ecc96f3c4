/*
 * Exercises cached shell scripts end to end: text is prepared into a file below a temporary data
 * folder, run with arguments, and its captured output compared. The fixture redirects
 * XDG_DATA_HOME before each test and puts it back afterwards, so script objects built within one
 * test share a cache while separate tests do not. Prepare comes before Execute, and Result is read
 * last. The final test swaps PATH instead, to control which programs a lookup can find.
 */
#include "foundation/scriptrunner.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using ZB::AppleScript;

// Points XDG_DATA_HOME at a temporary folder for one test.
class ScriptRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_app.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // qgetenv gives an empty array for an unset variable and for an empty one, so both end up
        // unset here.
        if (m_oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
    }

    // Two calls with the same name yield separate objects that share one cache file, which is how
    // the tests imitate a later use.
    AppleScript Make(const QString &name = QStringLiteral("echoargs"))
    {
        AppleScript script(QStringLiteral("kn4"), name);
        script.SetApplicationDir(m_app.path());
        return script;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_app;
    QByteArray m_oldData;
};

// Ends each argument with a bar, so the output shows where one argument stops and whether an empty
// one was passed.
const QString kEcho = QStringLiteral("printf '%s|' \"$@\"\n");

TEST_F(ScriptRunnerTest, FirstUseWritesTheScriptAndLaterUsesReuseIt)
{
    AppleScript first = Make();
    EXPECT_EQ(S_OK, first.Prepare(kEcho));
    EXPECT_TRUE(QFileInfo(first.CompiledPath()).isFile());
    EXPECT_EQ(m_data.filePath(QStringLiteral("kn4/echoargs.sh")), first.CompiledPath());
    EXPECT_FALSE(QFile::exists(m_data.filePath(QStringLiteral("kn4/echoargs.txt"))));

    // A second object with a different text keeps the cached script.
    AppleScript second = Make();
    // S_FALSE is still a success code; here it tells a reused cache from a freshly written script,
    // which gives S_OK.
    EXPECT_EQ(S_FALSE, second.Prepare(QStringLiteral("echo changed\n")));
    // Four arguments go in and two come out: the empty ones are dropped, and "a b" stays whole
    // instead of becoming "a|b|".
    ASSERT_EQ(S_OK, second.Execute({QString(), QStringLiteral("reset"), QString(), QStringLiteral("a b")}));
    EXPECT_EQ("reset|a b|", second.Result());
}

TEST_F(ScriptRunnerTest, AnApplicationNewerThanTheCacheWritesItAgain)
{
    AppleScript script = Make();
    ASSERT_EQ(S_OK, script.Prepare(kEcho));
    QFile cached(script.CompiledPath());
    ASSERT_TRUE(cached.open(QIODevice::ReadWrite));
    // m_app was created moments ago, so a script dated two days back is older than the application
    // folder.
    ASSERT_TRUE(cached.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    cached.close();
    AppleScript updated = Make();
    EXPECT_EQ(S_OK, updated.Prepare(QStringLiteral("echo new\n")));
    ASSERT_EQ(S_OK, updated.Execute({}));
    EXPECT_EQ("new\n", updated.Result());
}

TEST_F(ScriptRunnerTest, FailuresAreFailures)
{
    struct Case {
        const char *name;
        QString text;
        int prepare;
        int execute;
        int limitMs;
    };
    const QList<Case> cases = {
        {"syntax error", QStringLiteral("if then fi (\n"), E_FAIL, E_FAIL, AppleScript::kTimeLimitMs},
        {"non-zero exit", QStringLiteral("echo partial; exit 3\n"), S_OK, E_FAIL, AppleScript::kTimeLimitMs},
        {"over the time limit", QStringLiteral("exec sleep 600\n"), S_OK, E_FAIL, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own cache file; under one shared name the time limit case would
        // reuse the script of the non-zero exit case.
        AppleScript script = Make(QString::fromLatin1(c.name).replace(' ', '_'));
        EXPECT_EQ(c.prepare, script.Prepare(c.text));
        if (c.prepare < 0) {
            // The broken file is not kept: the next use writes it again.
            EXPECT_FALSE(QFile::exists(script.CompiledPath()));
            continue;
        }
        script.SetTimeLimit(c.limitMs);
        EXPECT_EQ(c.execute, script.Execute({}));
        // Output printed before the failure is dropped too: "partial" is echoed before exit 3, yet
        // the result is empty.
        EXPECT_TRUE(script.Result().isEmpty());
    }
}

TEST_F(ScriptRunnerTest, QuickScriptCarriesItsText)
{
    ZB::QuickScript script(QStringLiteral("kn4"), QStringLiteral("quick"), QStringLiteral("echo \"quick:$1\"\n"));
    // Starts non-empty so that the check below proves the call cleared it.
    QString handler = QStringLiteral("x");
    EXPECT_EQ(0, script.HandlerName(handler));
    EXPECT_TRUE(handler.isEmpty());
    ASSERT_EQ(S_OK, script.Prepare());
    // The argument must arrive as plain text; if a shell expanded it, the output would lose the
    // literal $(...) and a file would appear.
    ASSERT_EQ(S_OK, script.Execute({QStringLiteral("$(touch pwned)")}));
    EXPECT_EQ("quick:$(touch pwned)\n", script.Result());
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(ScriptRunnerTest, AudioControlPanelIsTheFirstProgramFound)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    auto makeProgram = [&](const QString &name) {
        QFile file(bin.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // A PATH search skips files without the execute bit.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    // With only the temporary folder on PATH, programs installed on the machine cannot affect the
    // outcome.
    qputenv("PATH", bin.path().toLocal8Bit());
    EXPECT_TRUE(ZB::AudioControlPanelCommand().isEmpty());
    makeProgram(QStringLiteral("gnome-control-center"));
    EXPECT_EQ((QStringList{bin.filePath(QStringLiteral("gnome-control-center")), QStringLiteral("sound")}),
              ZB::AudioControlPanelCommand());
    // gnome-control-center is still present, so this shows that pavucontrol is preferred when both
    // exist.
    makeProgram(QStringLiteral("pavucontrol"));
    EXPECT_EQ(QStringList{bin.filePath(QStringLiteral("pavucontrol"))}, ZB::AudioControlPanelCommand());
    qputenv("PATH", oldPath);
}

} // namespace
