/*
 * Feeds option strings to the static Options class and checks the state of each letter, the named
 * getters built on those states, and the text that is kept. Options::Set also writes to the
 * settings store when the string holds a d, so the fixture opens the store before a test, then
 * empties the options and closes the store after it. The help text test touches neither and runs
 * without the fixture.
 */
#include "foundation/options.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsInit(), S_OK); }
    void TearDown() override
    {
        Options::Set(QString());
        SettingsClose();
    }
    // Constructed before SetUp and destroyed after TearDown, so the store is opened and closed
    // while this object exists.
    telarix::test::TempConfigHome m_home;
};

struct LetterCase
{
    const char* options;
    // Expected states of v, r, s, c, n, m, d.
    int v, r, s, c, n, m, d;
};

TEST_F(OptionsTest, LetterStates)
{
    const LetterCase cases[] = {
        {"", -1, -1, -1, -1, -1, -1, -1},
        {"v-", 0, -1, -1, -1, -1, -1, -1},
        {"V-", 0, -1, -1, -1, -1, -1, -1},  // upper case counts as lower case
        {"v+", 1, -1, -1, -1, -1, -1, -1},
        {"v", 1, -1, -1, -1, -1, -1, -1},
        {"rscnmd", -1, 1, 1, 1, 1, 1, 1},
        {"d-d", -1, -1, -1, -1, -1, -1, 0}, // the minus form wins over a bare letter
        {"dd+d-", -1, -1, -1, -1, -1, -1, 0},
        {"d+", -1, -1, -1, -1, -1, -1, 1},
        {"s-m+", -1, -1, 0, -1, -1, 1, -1},
        {" r ", -1, 1, -1, -1, -1, -1, -1},
        // Any occurrence of the character counts, also inside another word.
        {"wordsmith", -1, 1, 1, -1, -1, 1, 1},
        {"v-", 0, -1, -1, -1, -1, -1, -1},
    };
    for (const LetterCase& c : cases) {
        Options::Set(QString::fromLatin1(c.options));
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Options::VoiceState(), c.v);
        EXPECT_EQ(Options::State('r'), c.r);
        EXPECT_EQ(Options::State('s'), c.s);
        EXPECT_EQ(Options::State('c'), c.c);
        EXPECT_EQ(Options::State('n'), c.n);
        EXPECT_EQ(Options::State('m'), c.m);
        EXPECT_EQ(Options::State('d'), c.d);
        // The named getters are true for state 1 alone, so absent and switched off look the same
        // here: "s-m+" gives AutoAccept false, MinimizeOnStart true and Reconnect false.
        EXPECT_EQ(Options::Reconnect(), c.r == 1);
        EXPECT_EQ(Options::AutoAccept(), c.s == 1);
        EXPECT_EQ(Options::CopyLinkOnConnect(), c.c == 1);
        EXPECT_EQ(Options::GuestLink(), c.n == 1);
        EXPECT_EQ(Options::MinimizeOnStart(), c.m == 1);
        EXPECT_EQ(Options::AutoShare(), c.d == 1);
        EXPECT_EQ(Options::IsOn('v'), c.v == 1);
    }
}

TEST_F(OptionsTest, TextIsKeptLowerCasedAndUntrimmed)
{
    Options::Set(QStringLiteral(" V-R "));
    EXPECT_EQ(Options::Text(), QStringLiteral(" v-r "));
    EXPECT_EQ(Options::State('x'), -1);
    EXPECT_FALSE(Options::IsOn('x'));
}

TEST_F(OptionsTest, DesktopLetterIsStoredAsAutoSharePreference)
{
    const QString key = QStringLiteral("pref_autoShare");
    struct Case
    {
        const char* options;
        int stored; // -1: key absent
    };
    // Each row starts from an empty store for the key.
    const Case cases[] = {
        {"vr", -1}, {"d", 1}, {"d+", 1}, {"D", 1}, {"d-", 0}, {"d-d", 0}, {"xd", 1},
    };
    for (const Case& c : cases) {
        SettingsRemove(key);
        Options::Set(QString::fromLatin1(c.options));
        const QVariant v = SettingsGetValue(key, QVariant(), false);
        // An invalid QVariant separates a missing key from a stored false; toBool would give false
        // for both.
        if (c.stored < 0)
            EXPECT_FALSE(v.isValid()) << c.options;
        else
            EXPECT_EQ(v.toBool(), c.stored == 1) << c.options;
    }
    // Without a d the stored preference stays as it was.
    SettingsSetValue(key, true);
    Options::Set(QStringLiteral("v-"));
    EXPECT_TRUE(SettingsGetBool(key, false, false));
}

TEST(Options, HelpText)
{
    EXPECT_EQ(Options::HelpText(),
              QStringLiteral("  v-\tVoice disabled for this call<br />\r\n"
                             "  s\tAuto-accept Support, remote-control and presentation requests<br />\r\n"
                             "  m\tMinimize KN4 on startup<br />\r\n"
                             "  d/d+\tAuto-share Desktop if you are the host (keeps setting)<br />\r\n"
                             "  d-\tDo not auto-share Desktop (keeps setting)<br />\r\n"
                             "  r\tReconnect on disconnect even if good disconnect"));
}

} // namespace
