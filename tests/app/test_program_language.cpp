// The real program in the languages its menu offers: the translations the build made beside it,
// and that install with it, turn the main window and its boxes to the language chosen, and the
// layout takes the direction of the texts shown, not that of the locale (English texts in a
// Hebrew locale stay left to right). The program's log in the message-box test mode shows what it put on the screen: the
// action buttons of the main window, the join prompt's title and the boxes' texts.

#include "program_support.h"

#include "foundation/settings.h"
#include "support/testsupport.h"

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

// The crash-report question after a sign-in names its buttons as they are shown, in each
// language: the Polish text named "Zapisz" (Save), which sends the reports, while the buttons read
// Qt's "Zachowaj" (Keep), "Zignoruj" and "Odrzuć". The button that sends says so.
TEST(ProgramLanguage, TheCrashReportQuestionNamesTheButtonsItShows)
{
    struct Case {
        const char* language;
        const char* send;  // the button that uploads the reports
        const char* found; // the one report, counted in the language's form
    };
    const Case cases[] = {{"pl", "Wyślij", "1 raport o awarii programu KN4."},
                          {"pt", "Enviar", "1 relatório de falha do KN4"},
                          {"en", "Send", "1 KN4 Crash Report found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Desktop desktop;
        telarix::test::PythonFixture service(QStringLiteral("fakeservice.py"),
                                             {QStringLiteral("--replies"), telarix::test::fixturePath(QStringLiteral("api"))});
        ASSERT_TRUE(service.start()) << qPrintable(service.errorString());
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(service.port());
        WriteServiceSettings(desktop, QUrl(url));
        {
            // A signed-in account: the start validates it and lists its sessions, then asks.
            QSettings ini(desktop.Config() + QStringLiteral("/Zorbeth/Telarix.conf"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("pref_acctUsername"), EncodeScrambledText(QStringLiteral("ada@example.org")));
            ini.setValue(QStringLiteral("pref_acctPassword"), EncodeScrambledText(QStringLiteral("s3cret pass")));
            ini.setValue(QStringLiteral("pref_acctServer"), url);
            ini.sync();
        }
        ChooseLanguage(desktop, QString::fromLatin1(c.language));
        const QString reports = desktop.Home() + QStringLiteral("/Documents/kn4");
        ASSERT_TRUE(QDir().mkpath(reports));
        {
            QFile archive(reports + QStringLiteral("/KN4-1.zip"));
            ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
            archive.write("crash report");
        }
        Program program(desktop, {});
        program.Start();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Box Buttons: "))) << qPrintable(program.Errors());
        const QRegularExpressionMatch asked =
            QRegularExpression(QStringLiteral("Gui: Box Buttons: ((?:\"[^\"]*\" ?)+) for: ([^\n]*\n[^\n]*)"))
                .match(program.Errors());
        ASSERT_TRUE(asked.hasMatch()) << qPrintable(program.Errors());
        QStringList buttons;
        for (const QRegularExpressionMatch& b : QRegularExpression(QStringLiteral("\"([^\"]*)\"")).globalMatch(asked.captured(1)))
            buttons << b.captured(1);
        const QString text = asked.captured(2);
        EXPECT_EQ(buttons.size(), 3) << qPrintable(buttons.join(QLatin1Char('|')));
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.send))) << qPrintable(buttons.join(QLatin1Char('|')));
        // Every name the text quotes is a button's.
        int named = 0;
        for (const QRegularExpressionMatch& quoted :
             QRegularExpression(QStringLiteral("['\"„“«]([^'\"„“”«»]+)['\"”»]")).globalMatch(text)) {
            ++named;
            EXPECT_TRUE(buttons.contains(quoted.captured(1))) << qPrintable(quoted.captured(1)) << " in " << qPrintable(text);
        }
        EXPECT_EQ(named, 2) << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.found))) << qPrintable(text);
        // Nothing was sent or deleted: Ignore (the default) keeps the report.
        EXPECT_TRUE(program.WaitFor(text.section(QLatin1Char('\n'), 1) + QStringLiteral(" -> Ignore"))) << qPrintable(program.Errors());
        EXPECT_TRUE(QFileInfo::exists(reports + QStringLiteral("/KN4-1.zip")));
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
