/*
 * Checks how the current edition is chosen and what follows from it: its table row, its brand name
 * and its role names. A Skin takes its first edition from the settings when it is built, and
 * SetSkin then changes it and signals only real changes. The static functions read the settings
 * without needing a Skin object. The fixture opens and closes the settings around each test, so
 * keys written by one test are set up again by any other that needs them.
 */
#include "foundation/skin.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsInit(), S_OK); }
    void TearDown() override { SettingsClose(); }
    // Built with the fixture before SetUp and destroyed after TearDown, so it outlasts the opened
    // settings at both ends.
    telarix::test::TempConfigHome m_home;
};

// Packs the ten flags into one text in the order of the array below, so a mismatch shows all of
// them at once. For "rvk" the text 0011011001 means no host and no guest, but auto share links,
// text chat, add session and whiteboard. Reordering the array means rewriting the expected texts.
QString Flags(const SkinEntry& e)
{
    const bool f[] = {e.bHost,       e.bGuest, e.bAutoShareLinks, e.bTextChat, e.bFlag4,
                      e.bAddSession, e.bFlag6, e.bFlag7,          e.bInvite,   e.bWhiteboard};
    QString s;
    for (bool b : f)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

TEST_F(SkinTest, TableRows)
{
    Skin skin;
    struct Row
    {
        const char* key;
        const char* brand;
        const char* host;
        const char* flags;
    };
    const Row rows[] = {
        {"kn", "KN4", kSkinWebHostOwn, "1101111110"},
        {"rvk", "RVK", kSkinWebHostRvk, "0011011001"},
        {"quilo", "Quillon", kSkinWebHostQuillon, "1101111100"},
    };
    for (const Row& r : rows) {
        skin.SetSkin(QString::fromLatin1(r.key));
        SCOPED_TRACE(r.key);
        EXPECT_EQ(skin.CurrentKey(), QString::fromLatin1(r.key));
        // The product stays the same for the three editions; only the brand and the web host tell
        // them apart by name.
        EXPECT_EQ(skin.Current().product, QStringLiteral("KN4"));
        EXPECT_EQ(skin.Current().brand, QString::fromLatin1(r.brand));
        EXPECT_EQ(skin.Current().webHost, QString::fromLatin1(r.host));
        EXPECT_EQ(Flags(skin.Current()), QString::fromLatin1(r.flags));
    }
    // The empty key is reachable only through BrandName.
    EXPECT_EQ(skin.BrandName(QString()), QStringLiteral("KN4"));
}

TEST_F(SkinTest, ConstructionSelectsTheCurrentEditionAndSetSkinRules)
{
    EXPECT_EQ(Skin::Instance(), nullptr);
    {
        Skin skin;
        EXPECT_EQ(Skin::Instance(), &skin);
        EXPECT_TRUE(skin.IsSelected());
        EXPECT_EQ(skin.CurrentKey(), QStringLiteral("kn"));

        // Attached after construction, so the edition chosen by the constructor is not counted.
        QSignalSpy spy(&skin, &Skin::SignalNewSkin);
        struct Step
        {
            const char* name;
            const char* key;
            bool signalled;
        };
        // Each step starts from the edition the previous one left, so the order matters. "unknown"
        // falls back to "kn": silent while "kn" is already current, but signalled when it comes
        // after "rvk". "  RvK " shows that spaces around the name and its case are dropped before
        // the lookup.
        const Step steps[] = {
            {"kn", "kn", false},       {"", "kn", false},         {"unknown", "kn", false},
            {"  RvK ", "rvk", true},   {"rvk", "rvk", false},     {"unknown", "kn", true},
            {"QUILO", "quilo", true},  {"", "kn", true},
        };
        for (const Step& s : steps) {
            spy.clear();
            skin.SetSkin(QString::fromLatin1(s.name));
            EXPECT_EQ(skin.CurrentKey(), QString::fromLatin1(s.key)) << s.name;
            EXPECT_EQ(spy.count(), s.signalled ? 1 : 0) << s.name;
        }
    }
    EXPECT_EQ(Skin::Instance(), nullptr);
}

TEST_F(SkinTest, BrandNameIsExactLookup)
{
    Skin skin;
    EXPECT_EQ(skin.BrandName(QStringLiteral("quilo")), QStringLiteral("Quillon"));
    EXPECT_EQ(skin.BrandName(QStringLiteral("rvk")), QStringLiteral("RVK"));
    // Unlike SetSkin, BrandName neither trims nor folds case, and it returns a name it does not
    // find unchanged instead of falling back to "kn".
    EXPECT_EQ(skin.BrandName(QStringLiteral("Quilo")), QStringLiteral("Quilo"));
    EXPECT_EQ(skin.BrandName(QStringLiteral(" quilo")), QStringLiteral(" quilo"));
    EXPECT_EQ(skin.BrandName(QStringLiteral("other")), QStringLiteral("other"));
}

TEST_F(SkinTest, CurrentSkinNameFollowsTheAccountElseModIni)
{
    const QString user = QStringLiteral("pref_acctUsername");
    EXPECT_EQ(Skin::CurrentSkinName(), QStringLiteral("kn"));

    SettingsSetValue(QStringLiteral("file__skin"), QStringLiteral("rvk"));
    EXPECT_EQ(Skin::CurrentSkinName(), QStringLiteral("rvk"));
    {
        Skin skin;
        EXPECT_EQ(skin.CurrentKey(), QStringLiteral("rvk"));
    }

    // With an account but no account edition, mod.ini's edition does not count.
    SettingsSetScrambledText(user, QStringLiteral("alice"));
    EXPECT_EQ(Skin::CurrentSkinName(), QStringLiteral("kn"));
    SettingsSetValue(QStringLiteral("pref_acctSkin"), QStringLiteral("quilo"));
    EXPECT_EQ(Skin::CurrentSkinName(), QStringLiteral("quilo"));
    SettingsSetValue(QStringLiteral("pref_acctSkin"), QString());
    EXPECT_EQ(Skin::AccountSkinName(), QStringLiteral("kn"));

    SettingsSetScrambledText(user, QString());
    SettingsSetValue(QStringLiteral("file__skin"), QString());
    EXPECT_EQ(Skin::FileSkinName(), QStringLiteral("kn"));
    // Reading never writes a default back.
    SettingsRemove(QStringLiteral("file__skin"));
    Skin::CurrentSkinName();
    // The default passed here is an invalid QVariant, so an invalid result means the key is
    // absent, not merely stored as empty.
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("file__skin"), QVariant(), false).isValid());
}

TEST_F(SkinTest, RoleNames)
{
    EXPECT_FALSE(Skin::IsHostEdition());
    EXPECT_EQ(Skin::EditionRoleName(), QStringLiteral("Guest"));
    EXPECT_EQ(Skin::AccountRoleName(), QStringLiteral("Guest"));
    SettingsSetValue(QStringLiteral("file__host"), true);
    SettingsSetValue(QStringLiteral("pref_acctHost"), true);
    EXPECT_TRUE(Skin::IsHostEdition());
    EXPECT_EQ(Skin::EditionRoleName(), QStringLiteral("Host"));
    EXPECT_EQ(Skin::AccountRoleName(), QStringLiteral("Host"));
}

} // namespace
