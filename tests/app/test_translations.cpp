#include "app/apptranslations.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A translation file with one text of the context "ZbState", made by Qt's own tool.
bool MakeQm(const QString &folder, const QString &name, const QString &translated)
{
    const QString ts = folder + QLatin1Char('/') + name + QStringLiteral(".ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                              "<TS version=\"2.1\"><context><name>ZbState</name><message>"
                              "<source>Clearing forced data server</source><translation>%1</translation>"
                              "</message></context></TS>\n")
                   .arg(translated)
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
        ASSERT_EQ(0, SettingsInit());
        AppTranslations::ResetForTest();
        ASSERT_TRUE(m_folder.isValid());
        m_dir = m_folder.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        SettingsClose();
        AppTranslations::ResetForTest();
    }
    QString Translate(AppTranslations &t) const
    {
        return t.ProgramTranslator().translate("ZbState", "Clearing forced data server");
    }

    telarix::test::TempConfigHome m_config;
    QTemporaryDir m_folder;
    QString m_dir;
};

TEST_F(Translations, StoredEnglishLoadsNothing)
{
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_en"), QStringLiteral("english file")));
    SettingsSetValue(QStringLiteral("pref_translation"), QStringLiteral("en"));
    AppTranslations translations(m_dir);
    EXPECT_TRUE(translations.Load(QString()));
    EXPECT_EQ("en", AppTranslations::CurrentLanguage());
    EXPECT_TRUE(translations.ProgramTranslator().isEmpty());
}

TEST_F(Translations, ALanguageIsStoredLoadedAndSwitched)
{
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_pl"), QStringLiteral("polski")));
    ASSERT_TRUE(MakeQm(m_folder.path(), QStringLiteral("lang_pt"), QStringLiteral("portugues")));
    AppTranslations translations(m_dir);
    QCoreApplication::installTranslator(&translations.ProgramTranslator());

    EXPECT_TRUE(translations.Load(QStringLiteral("pl")));
    EXPECT_EQ("pl", AppTranslations::CurrentLanguage());
    EXPECT_EQ("pl", SettingsGetText(QStringLiteral("pref_translation"), QString(), false));
    EXPECT_EQ("polski", QCoreApplication::translate("ZbState", "Clearing forced data server"));
    // The same language again: nothing to do.
    EXPECT_TRUE(translations.Load(QStringLiteral("pl")));

    // A region falls back to its language's file.
    EXPECT_TRUE(translations.Load(QStringLiteral("pt_BR")));
    EXPECT_EQ("portugues", Translate(translations));

    // No file: the program's texts stay as written, and the answer says so.
    EXPECT_FALSE(translations.Load(QStringLiteral("new")));
    EXPECT_EQ("new", AppTranslations::CurrentLanguage());
    EXPECT_EQ("Clearing forced data server", QCoreApplication::translate("ZbState", "Clearing forced data server"));
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
}

TEST_F(Translations, QtsOwnTextsComeFromQtWhenTheFolderHasNone)
{
    AppTranslations translations(m_dir);
    translations.Load(QStringLiteral("de"));
    if (!QFile::exists(QStringLiteral("/usr/share/qt6/translations/qt_de.qm")))
        GTEST_SKIP() << "Qt's German translations are not installed";
    EXPECT_FALSE(translations.QtTranslator().isEmpty());
}

} // namespace
