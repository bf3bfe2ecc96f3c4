// A language chosen in the menu during a session: the conversation stays in the chat view, and
// the languages the menu offers bring Qt's own texts (the standard buttons) from the system's
// Qt translations (Debian's qt6-translations-l10n, installed by scripts/setup.sh).

#include "mainwindow_fakes.h"

#include "app/apptranslations.h"
#include "foundation/zbtextbrowser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class Language : public MainWindowOverLibrary
{
};

TEST_F(Language, ChoosingALanguageKeepsTheConversation)
{
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    w.Form().browserChat->append(QStringLiteral("Ada: the slides are up"));
    w.Form().browserChat->append(QStringLiteral("Grace: thanks"));
    w.SlotActionLangPolish();
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Ada: the slides are up")));
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Grace: thanks")));
    w.SlotActionLangEnglish();
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Grace: thanks")));
}

TEST_F(Language, TheMenusLanguagesTranslateTheStandardButtons)
{
    struct Case {
        const char* language;
        const char* cancel;
    };
    // Polish and Portuguese are the menu's languages; English is the texts as written.
    const Case cases[] = {{"pl", "Anuluj"}, {"pt", "Cancelar"}, {"en", "Cancel"}};
    QTemporaryDir programFolder; // the program ships no translations of Qt's texts itself
    ASSERT_TRUE(programFolder.isValid());
    AppTranslations translations(programFolder.path() + QLatin1Char('/'));
    QCoreApplication::installTranslator(&translations.QtTranslator());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

} // namespace
