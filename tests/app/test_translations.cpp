/*
 * Checks how the program picks, loads and stores its language, and where Qt's own texts and the
 * layout direction come from. Most tests give AppTranslations a temporary folder, and those that
 * need a translation there write a small .ts file and let lrelease compile it to .qm. The current
 * language is static and outlives each AppTranslations object, so the fixture resets it around
 * every test, and the loops over languages reset it again for each round. The two tests that rest
 * on Qt's installed files skip themselves where those are absent.
 */
#include "app_testsupport.h"

#include "app/apptranslations.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using telarix::test::BuiltTranslations;

// A translation file with one text of the context "ZbState", made by Qt's own tool.
bool MakeQm(const QString &folder, const QString &name, const QString &translated)
{
    // Source and result share one base name: "lang_pl" gives lang_pl.ts and lang_pl.qm, and the
    // second is what Load("pl") finds.
    const QString ts = folder + QLatin1Char('/') + name + QStringLiteral(".ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The translated text goes into the XML as it is, so it must not hold characters such as & or
    // <.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                              "<TS version=\"2.1\"><context><name>ZbState</name><message>"
                              "<source>Clearing forced data server</source><translation>%1</translation>"
                              "</message></context></TS>\n")
                   .arg(translated)
                   .toUtf8());
    // Closing flushes the buffered text to disk; lrelease is another process and would otherwise
    // read an incomplete file.
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral("/usr/lib/qt6/bin/lrelease"),
                   {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), folder + QLatin1Char('/') + name + QStringLiteral(".qm")});
    // The exit code counts only once the process has ended. If the tool is missing or takes longer
    // than 60 seconds, waitForFinished gives false and the caller's ASSERT stops the test.
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0;
}

// A translation file that tells the direction of its language as Qt's files do.
bool MakeDirectionQm(const QString &folder, const QString &name, const QString &direction)
{
    const QString ts = folder + QLatin1Char('/') + name + QStringLiteral(".ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Qt looks this text up by context, source and comment together. The comment must therefore
    // match Qt's wording exactly once the XML reader has turned &apos; into a plain quote.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                              "<TS version=\"2.1\"><context><name>QGuiApplication</name><message>"
                              "<source>QT_LAYOUT_DIRECTION</source><comment>Translate this string to the string "
                              "&apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left "
                              "languages (such as Hebrew and Arabic) to get proper widget layout.</comment>"
                              "<translation>%1</translation></message></context></TS>\n")
                   .arg(direction)
                   .toUtf8());
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral("/usr/lib/qt6/bin/lrelease"),
                   {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), folder + QLatin1Char('/') + name + QStringLiteral(".qm")});
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0;
}

class Translations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings must be open before a test stores or loads a language, because the choice
        // is kept under "pref_translation".
        ASSERT_EQ(0, SettingsInit());
        AppTranslations::ResetForTest();
        ASSERT_TRUE(m_folder.isValid());
        // AppTranslations gets the folder with a closing slash, while the two file makers take it
        // without one and add their own.
        m_dir = m_folder.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        SettingsClose();
        AppTranslations::ResetForTest();
    }
    // Asks the program's translator directly, so a test can look at the loaded text without
    // installing the translator in the application.
    QString Translate(AppTranslations &t) const
    {
        return t.ProgramTranslator().translate("ZbState", "Clearing forced data server");
    }

    // Members are built before SetUp and destroyed after TearDown, so this one is in place for the
    // whole time the settings are open.
    telarix::test::TempConfigHome m_config;
    QTemporaryDir m_folder;
    QString m_dir;
};

TEST_F(Translations, StoredEnglishLoadsNothing)
{
    // An English file is there to be found, so the empty translator below shows that it was passed
    // over, not that it was missing.
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_en"), QStringLiteral("english file")));
    SettingsSetValue(QStringLiteral("pref_translation"), QStringLiteral("en"));
    AppTranslations translations(m_dir);
    // An empty argument leaves the choice to the stored preference, here "en".
    EXPECT_TRUE(translations.Load(QString()));
    EXPECT_EQ("en", AppTranslations::CurrentLanguage());
    EXPECT_TRUE(translations.ProgramTranslator().isEmpty());
}

TEST_F(Translations, ALanguageIsStoredLoadedAndSwitched)
{
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_pl"), QStringLiteral("polski")));
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_pt"), QStringLiteral("portugues")));
    AppTranslations translations(m_dir);
    // Installed while still empty: each later Load changes what this same object answers, so it
    // need not be installed again.
    QCoreApplication::installTranslator(&translations.ProgramTranslator());

    EXPECT_TRUE(translations.Load(QStringLiteral("pl")));
    EXPECT_EQ("pl", AppTranslations::CurrentLanguage());
    EXPECT_EQ("pl", SettingsGetText(QStringLiteral("pref_translation"), QString(), false));
    EXPECT_EQ("polski", QCoreApplication::translate("ZbState", "Clearing forced data server"));
    // The same language again: nothing to do.
    EXPECT_TRUE(translations.Load(QStringLiteral("pl")));

    // A region falls back to its language's file.
    EXPECT_TRUE(translations.Load(QStringLiteral("pt_BR")));
    // The folder holds lang_pt but no lang_pt_BR, so this text can only come from the file of the
    // bare language.
    EXPECT_EQ("portugues", Translate(translations));

    // No file: the program's texts stay as written, and the answer says so.
    EXPECT_FALSE(translations.Load(QStringLiteral("new")));
    // The requested code becomes current even though Load failed. The lookup after it must give
    // the source text, which also shows that the Portuguese texts were dropped.
    EXPECT_EQ("new", AppTranslations::CurrentLanguage());
    EXPECT_EQ("Clearing forced data server", QCoreApplication::translate("ZbState", "Clearing forced data server"));
    // The application outlives this local object, so the translator is taken out before it goes.
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
}

TEST_F(Translations, QtsOwnTextsComeFromQtWhenTheFolderHasNone)
{
    AppTranslations translations(m_dir);
    // The answer is not checked, since the folder has no German file for the program; only Qt's
    // translator matters here.
    translations.Load(QStringLiteral("de"));
    if (!QFile::exists(QStringLiteral("/usr/share/qt6/translations/qt_de.qm")))
        GTEST_SKIP() << "Qt's German translations are not installed";
    EXPECT_FALSE(translations.QtTranslator().isEmpty());
}

// Qt 6's widget texts are in "qtbase_*" files: Portuguese, whichever region, takes Brazil's,
// the only one there is, rather than the old "qt_pt_PT" file that lacks them.
TEST_F(Translations, QtsOwnTextsComeInTheChosenPortugueseAndPolish)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(qtFolder + QStringLiteral("/qtbase_pt_BR.qm")) || !QFile::exists(qtFolder + QStringLiteral("/qtbase_pl.qm")))
        GTEST_SKIP() << "Qt's Portuguese and Polish translations are not installed";
    // A null second value means that the test asks only for some translation of "Float", not for a
    // certain word.
    const std::pair<const char *, const char *> cases[] = {
        {"pt_PT", "Flutuante"}, {"pt_BR", "Flutuante"}, {"pt", "Flutuante"}, {"pl_PL", nullptr}, {"pl", nullptr}};
    for (const auto &[language, floating] : cases) {
        SCOPED_TRACE(language);
        // Clears the static language so that no round starts from the one before it.
        AppTranslations::ResetForTest();
        AppTranslations translations(m_dir);
        translations.Load(QString::fromLatin1(language));
        const QString shown = translations.QtTranslator().translate("QDockWidget", "Float");
        EXPECT_FALSE(shown.isEmpty());
        if (floating)
            EXPECT_EQ(shown, QString::fromUtf8(floating));
    }
}

TEST_F(Translations, TheLayoutTakesTheDirectionOfTheProgramsTexts)
{
    ASSERT_TRUE(MakeDirectionQm(m_folder.path(), QStringLiteral("lang_he"), QStringLiteral("RTL")));
    struct Case {
        QString folder;
        const char *language;
        Qt::LayoutDirection expected;
    };
    const Case cases[] = {
        // A right-to-left translation of the program lays its texts out right to left.
        {m_dir, "he", Qt::RightToLeft},
        // The program has no translation for the locale: its texts stay English, read left to
        // right, though Qt's own Hebrew translation says right to left.
        {BuiltTranslations(), "he_IL", Qt::LeftToRight},
        {BuiltTranslations(), "pl", Qt::LeftToRight},
        {BuiltTranslations(), "pt", Qt::LeftToRight},
        {BuiltTranslations(), "en", Qt::LeftToRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        AppTranslations::ResetForTest();
        AppTranslations translations(c.folder);
        // Load answers for the program's own texts only: "he_IL" gives false even when Qt's Hebrew
        // file was found.
        const bool programs = translations.Load(QString::fromLatin1(c.language));
        EXPECT_EQ(translations.LayoutDirection(), c.expected);
        if (QLatin1String(c.language) == QLatin1String("he_IL")) {
            EXPECT_FALSE(programs);
            // Qt's Hebrew file may not be installed. Where it is, it says RTL while the layout
            // stayed left to right, so the direction did not come from it.
            if (!translations.QtTranslator().isEmpty())
                EXPECT_EQ(translations.QtTranslator().translate("QGuiApplication", "QT_LAYOUT_DIRECTION",
                                                                "Translate this string to the string 'LTR' in "
                                                                "left-to-right languages or to 'RTL' in right-to-left "
                                                                "languages (such as Hebrew and Arabic) to get proper "
                                                                "widget layout."),
                          QStringLiteral("RTL"));
        } else if (QLatin1String(c.language) != QLatin1String("en")) {
            EXPECT_TRUE(programs);
        }
    }
}

} // namespace
