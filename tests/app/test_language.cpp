// A language chosen in the menu during a session: the conversation stays in the chat view, the
// languages the menu offers bring Qt's own texts (the standard buttons) from the system's Qt
// translations (Debian's qt6-translations-l10n, installed by scripts/setup.sh), and the program's
// own texts from the translations the build made beside the program.

#include "mainwindow_fakes.h"

#include "app/apptranslations.h"
#include "app/dialoginfo.h"
#include "app/zbsystemtray.h"
#include "foundation/zbtextbrowser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

using telarix::test::BuiltTranslations;

// A text the program asked the translator for.
struct AskedText
{
    QString context, source, disambiguation;
    bool operator==(const AskedText&) const = default;
};

size_t qHash(const AskedText& text, size_t seed = 0)
{
    return qHashMulti(seed, text.context, text.source, text.disambiguation);
}

// Installed last, so asked first: notes every text the program asks the translator for and
// answers none of them, so that the real translators still answer.
class RecordingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(n);
        if (context && sourceText) {
            QMutexLocker locker(&m_lock);
            m_asked.insert({QString::fromUtf8(context), QString::fromUtf8(sourceText),
                            QString::fromUtf8(disambiguation ? disambiguation : "")});
        }
        return QString();
    }
    bool isEmpty() const override { return false; }

    QList<AskedText> Asked() const
    {
        QMutexLocker locker(&m_lock);
        return QList<AskedText>(m_asked.begin(), m_asked.end());
    }

private:
    mutable QMutex m_lock;
    mutable QSet<AskedText> m_asked;
};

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

TEST_F(Language, TheMenuTurnsTheWindowAndItsDialogsToEachLanguage)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
        const char* languageMenu;
        const char* phoneDock;
        const char* callInformation;
        const char* trayQuit;
        const char* chatCopy;
    };
    const Case cases[] = {
        {&Ui::kn4Class::actionLangPolish, "pl", "Wybierz język", "Wybierz numer", "Informacje o połączeniu", "&Zakończ",
         "&Kopiuj"},
        {&Ui::kn4Class::actionLangPortuguese, "pt", "Selecionar o idioma", "Marcar número", "Informações da chamada",
         "&Sair", "&Copiar"},
        {&Ui::kn4Class::actionLangEnglish, "en", "Select Language", "Dial Number", "Call Information", "&Quit",
         "&Copy"},
    };
    ASSERT_TRUE(QFileInfo::exists(BuiltTranslations() + QStringLiteral("lang_pl.qm"))) << qPrintable(BuiltTranslations());
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    // Made in English, before any language was chosen, as are the tray's menu and the chat's.
    DialogInfo* info = w.CallInfoDialog();
    ASSERT_EQ(info->windowTitle(), QStringLiteral("Call Information"));
    ZbSystemTray* tray = ZbSystemTray::Instance();
    ASSERT_TRUE(tray);
    const auto trayTexts = [tray] {
        QStringList texts;
        for (const QAction* action : tray->findChildren<QAction*>())
            texts << action->text();
        return texts;
    };

    AppTranslations translations(BuiltTranslations());
    QCoreApplication::installTranslator(&translations.QtTranslator());
    QCoreApplication::installTranslator(&translations.ProgramTranslator());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The program's application object loads the files for the entry (see the program's
        // own test); here the test does, and the entry re-translates the window.
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        EXPECT_EQ(w.Form().menuSelect_Language->title().toStdString(), c.languageMenu);
        EXPECT_EQ(w.Form().dockPhone->toolTip().toStdString(), c.phoneDock);
        EXPECT_EQ(info->windowTitle().toStdString(), c.callInformation);
        // Each language keeps its own name in the menu, whatever the language shown.
        EXPECT_EQ(w.Form().actionLangPolish->text().toStdString(), "język polski");
        EXPECT_EQ(w.Form().actionLangPortuguese->text().toStdString(), "Português");
        EXPECT_TRUE((w.Form().*c.entry)->isChecked());
        // These follow the language change Qt announces.
        QTRY_VERIFY(trayTexts().contains(QString::fromUtf8(c.trayQuit)));
        QTRY_COMPARE(w.Form().browserChat->CopyAction()->text(), QString::fromUtf8(c.chatCopy));
    }
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

TEST_F(Language, EveryTextTheWindowAsksForHasATranslationInEachLanguage)
{
    // The phone's keys show their letters as written.
    const QSet<QString> asWritten = {"2 abc", "3 def", "4 ghi", "5 jkl", "6 mno", "7 pqrs", "8 tuv", "9 wxyz"};
    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    (void)w.CallInfoDialog();
    w.Form().actionLangPolish->trigger();
    QCoreApplication::removeTranslator(&recorder);

    const QList<AskedText> asked = recorder.Asked();
    ASSERT_GT(asked.size(), 100);
    for (const char* language : {"pl", "pt"}) {
        AppTranslations translations(BuiltTranslations());
        ASSERT_TRUE(translations.Load(QString::fromLatin1(language)));
        QStringList missing;
        for (const AskedText& text : asked) {
            if (asWritten.contains(text.source) || !text.source.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
                continue;
            const QByteArray context = text.context.toUtf8(), source = text.source.toUtf8(),
                             disambiguation = text.disambiguation.toUtf8();
            const char* comment = disambiguation.isEmpty() ? nullptr : disambiguation.constData();
            // Qt's own texts come from Qt's translations, and only Qt's own context names start
            // with a Q and a capital (the program's "QObject" and "QGuiApplication" aside).
            const bool qts = !translations.QtTranslator().translate(context.constData(), source.constData(), comment).isEmpty()
                || (QRegularExpression(QStringLiteral("^Q[A-Z]")).match(text.context).hasMatch()
                    && text.context != QLatin1String("QObject") && text.context != QLatin1String("QGuiApplication"));
            if (!qts && translations.ProgramTranslator().translate(context.constData(), source.constData(), comment).isEmpty())
                missing << text.context + QStringLiteral(": ") + text.source;
        }
        AppTranslations::ResetForTest();
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << language << ":\n" << qPrintable(missing.join(QLatin1Char('\n')));
    }
}

} // namespace
