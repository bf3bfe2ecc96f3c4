// The real program in the languages its menu offers: the translations the build made beside it,
// and that install with it, turn the main window and its boxes to the language chosen, and the
// layout takes the direction of the texts shown, not that of the locale (English texts in a
// Hebrew locale stay left to right). The program's log in the message-box test mode shows what it put on the screen: the
// action buttons of the main window, the join prompt's title and the boxes' texts.

#include "program_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using namespace programtest;

void ChooseLanguage(const Desktop& desktop, const QString& language)
{
    QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("pref_translation"), language);
    ini.sync();
}

// The build's program installed under prefix as `cmake --install` puts it; the installed program,
// or an empty text when the install failed.
QString Install(const QString& prefix)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        return QString();
    // <build>/src/app/telarix
    QDir build = QFileInfo(QStringLiteral(TELARIX_PROGRAM_PATH)).absoluteDir();
    build.cd(QStringLiteral("../.."));
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    install.start(cmake, {QStringLiteral("--install"), build.absolutePath(), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(kLongWaitMs) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return QString();
    return prefix + QStringLiteral("/bin/telarix");
}

TEST(ProgramLanguage, TheChosenLanguageShowsInTheMainWindowAndItsBoxes)
{
    struct Case {
        const char* language;
        bool installed;             // the program as installed, or as built
        const char* actionButton;   // "Network Settings", one of the main window's action buttons
        const char* joinPrompt;     // the title of the join prompt of a first start
        const char* networkTestBox; // the start-up network test's box, which fails here
    };
    const Case cases[] = {
        {"pl", true, "Ustawienia sieci", "Dołącz do sesji", "Nieudany wstępny test łączności z serwerem"},
        {"pt", false, "Definições de rede", "Participar numa sessão",
         "Falhou o teste inicial de conectividade com o servidor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Desktop desktop;
        ChooseLanguage(desktop, QString::fromLatin1(c.language));
        Program program(desktop, {});
        QTemporaryDir prefix;
        if (c.installed) {
            ASSERT_TRUE(prefix.isValid());
            const QString installed = Install(prefix.path());
            ASSERT_FALSE(installed.isEmpty()) << "cmake --install failed";
            for (const char* file : {"bin/telarix", "Translations/lang_pl.qm", "Translations/lang_pt.qm"})
                EXPECT_TRUE(QFileInfo::exists(prefix.filePath(QString::fromLatin1(file)))) << file;
            program.SetProgram(installed);
        }
        program.Start();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
        EXPECT_TRUE(program.WaitFor(QStringLiteral("Gui: Test Prompt: %1 -> ").arg(QString::fromUtf8(c.joinPrompt))))
            << qPrintable(program.Errors());
        EXPECT_TRUE(program.WaitFor(QStringLiteral("Gui: Test Dialog: %1").arg(QString::fromUtf8(c.networkTestBox))))
            << qPrintable(program.Errors());
        const QString errors = program.Errors();
        EXPECT_TRUE(errors.contains(QStringLiteral("App: language %1, translated texts").arg(QLatin1String(c.language))))
            << qPrintable(errors);
        EXPECT_TRUE(errors.contains(QRegularExpression(
            QStringLiteral("Gui: Action Buttons: [^\\n]*%1").arg(QRegularExpression::escape(QString::fromUtf8(c.actionButton))))))
            << qPrintable(errors);
        EXPECT_TRUE(errors.contains(QStringLiteral("App: running, laid out left to right"))) << qPrintable(errors);
        TerminateAndExpectCleanExit(program);
    }
}

TEST(ProgramLanguage, InAHebrewLocaleTheEnglishTextsAreLaidOutLeftToRight)
{
    // The program has no Hebrew translation; Qt's own (qt6-translations-l10n) says right to left.
    Desktop desktop;
    Program program(desktop, {});
    QProcessEnvironment env = desktop.Environment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("he_IL.UTF-8"));
    program.SetEnvironment(env);
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    const QString errors = program.Errors();
    EXPECT_TRUE(errors.contains(QStringLiteral("App: language he_IL, English texts"))) << qPrintable(errors);
    EXPECT_TRUE(errors.contains(QRegularExpression(QStringLiteral("Gui: Action Buttons: [^\\n]*Network Settings"))))
        << qPrintable(errors);
    EXPECT_TRUE(errors.contains(QStringLiteral("App: running, laid out left to right"))) << qPrintable(errors);
    TerminateAndExpectCleanExit(program);
}

} // namespace
