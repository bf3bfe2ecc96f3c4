// The command line and the bundle's start file.

#include "app/apptranslations.h"
#include "app/knapp.h"
#include "app/zbstate.h"

#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"
#include "tools/updaterpackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool IsAccountStored()
{
    return !SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty()
           && !SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString()).isEmpty();
}

bool IsTrueText(const QString &value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// "dataip|..." and "dataguid|...": the rest of the word forces (or, empty, clears) a setting.
void ForceSetting(const QString &word, const QString &key, const QString &forcing, const QString &clearing)
{
    const QString value = word.mid(word.indexOf(QLatin1Char('|')) + 1).trimmed();
    ZbState::ShowMessage(value.isEmpty() ? clearing : forcing.arg(value));
    SettingsSetText(key, value);
}

// The start file's web-service address. A start file kept in the bundle is read at every
// start, so an "http://" address there must not undo, for the same host, the https address
// stored since: the account's password travels with every request to it.
QString StartFileWebAddress(const QString &address)
{
    const QString stored = SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false);
    if (stored.isEmpty())
        return address;
    const QUrl storedUrl = NormalizeUrl(stored);
    const QUrl url = NormalizeUrl(address);
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && storedUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && url.host().compare(storedUrl.host(), Qt::CaseInsensitive) == 0) {
        LogMessage(QStringLiteral("App: the start file's address %1 does not replace %2").arg(address, stored),
                   LogMinimum);
        return stored;
    }
    return address;
}

} // namespace

bool ImportStartFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool keep = Pref::GetBool(QStringLiteral("file__keep"), true);
    const QString accountServer = Pref::GetText(QStringLiteral("pref_acctServer"), true);
    const bool accountStored = IsAccountStored();

    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        const int nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        const QString text = QString::fromUtf8(line);
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // The store trims the whole key; the effects below go by the key's name alone.
        const QString rawKey = text.left(equals);
        const QString key = rawKey.trimmed();
        const QString value = text.mid(equals + 1).trimmed();
        SettingsSetValue(QStringLiteral("file_") + rawKey, value);

        if (key == QLatin1String("_skin")) {
            if (!accountStored && Skin::Instance())
                Skin::Instance()->SetSkin(value);
        } else if (key == QLatin1String("_orv")) {
            SettingsSetValue(QStringLiteral("custom_webserver_url"),
                             StartFileWebAddress(accountStored && !accountServer.isEmpty() ? accountServer : value));
        } else if (key == QLatin1String("_keep")) {
            keep = IsTrueText(value);
        } else if (key == QLatin1String("_preview")) {
            SettingsSetValue(QStringLiteral("pref_miscUpdateLevel"), IsTrueText(value) ? 2 : 1);
        }
    }
    file.close();
    // In a read-only installation the file stays, and is imported again at every start.
    if (!keep && !file.remove())
        LogMessage(QStringLiteral("App: cannot remove the start file %1: %2").arg(path, file.errorString()), LogMore);
    return true;
}

namespace {

// Always false: the process ends after the installation, with 0 when it succeeded. A failure
// is reported on stderr and to the old program, which is started again.
bool RunInstaller(const QStringList &arguments)
{
    updater_package::InstallRequest request;
    if (!updater_package::ParseInstallArguments(arguments, request)) {
        fprintf(stderr, "telarix: unusable installer arguments\n");
        ZbState::SetStopExitCode(1);
        return false;
    }
    // The old program has this long to end. A test build lets a test give it longer: a
    // sanitizer build ends slowly on a busy machine, and the test is not about how fast a
    // process ends.
    int waitSeconds = updater_package::kInstallerWaitSeconds;
#if TELARIX_TEST_HOOKS
    bool ok = false;
    const int testWait = qEnvironmentVariableIntValue("TELARIX_INSTALLER_WAIT_SECONDS", &ok);
    if (ok && testWait > 0)
        waitSeconds = testWait;
#endif
    // The notes of a failure are the user's to read, in the language the program speaks: the
    // translator needs an application object, which installer mode otherwise never makes.
    static int argc = 1;
    static char name[] = "telarix";
    static char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    AppTranslations translations(knApp::TranslationsDir());
    translations.Load(QString());
    QCoreApplication::installTranslator(&translations.ProgramTranslator());
    ZbState::SetStopExitCode(updater_package::RunInstallerMode(request, waitSeconds));
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    return false;
}

} // namespace

bool ZbState::ProcessCommandLine(const QStringList &arguments)
{
    const QFileInfo program(QString(arguments.value(0)).replace(QLatin1Char('\\'), QLatin1Char('/')));
    s_executablePath = program.absoluteFilePath();
    s_applicationDir = program.absolutePath() + QLatin1Char('/');
    s_executableName = program.fileName();

    // The updater's installer mode: this process only replaces the install tree and ends.
    if (arguments.contains(QStringLiteral("-") + QLatin1String(updater_package::kInstallOption)))
        return RunInstaller(arguments);

    // Every supported Linux runs this build: the old operating-system check has nothing to
    // refuse here.
    ImportStartFile(StartFilePath());

    bool goOn = false;
    bool stop = false;
    QString dial;
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) {
            if (HandleOption(argument.mid(1)))
                goOn = true;
            else
                stop = true;
        } else {
            dial = argument;
        }
    }
    if (stop && !goOn)
        return false;
    // A URL of the telarix: scheme on the command line was put there by the desktop's link
    // handler, not typed: it is a link, taken apart by ApplyPendingLink once the application
    // object exists and its questions can be asked.
    s_pendingLink.clear();
    s_dialStringFromLink = false;
    if (dial.startsWith(QLatin1String("telarix:"), Qt::CaseInsensitive)) {
        s_dialString.clear();
        s_pendingLink = dial;
        return true;
    }
    ParseDialString(dial, true, DialOrigin::Local);
    return true;
}

bool ZbState::HandleOption(const QString &word)
{
    const auto is = [&word](const char *name) { return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const auto begins = [&word](const char *name) { return word.startsWith(QLatin1String(name), Qt::CaseInsensitive); };

    if (is("open"))
        return true;
    if (is("upgrade")) {
        s_upgrade = true;
        return true;
    }
    if (is("installdriver")) {
        s_installDriver = true;
        return true;
    }
    if (is("runAsAdmin")) {
        s_runAsAdmin = true;
        s_runAsUser = false;
        return true;
    }
    if (is("runAsUser")) {
        s_runAsUser = true;
        s_runAsAdmin = false;
        return true;
    }
    if (is("version")) {
        ShowPlainMessage(VersionText());
        return false;
    }
    if (is("dump"))
        return false;
    // The preferences dialog's install and uninstall hooks do nothing on this platform.
    if (is("install") || is("uninstall"))
        return false;
    if (begins("testsvr") || begins("testserver")) {
        SettingsSetValue(QStringLiteral("custom_dataIp"), QString::fromLatin1(kTestDataServer));
        SettingsSetValue(QStringLiteral("custom_dataGuid"), QStringLiteral("2"));
        return false;
    }
    if (begins("dataip|")) {
        ForceSetting(word, QStringLiteral("custom_dataIp"), tr("Forcing all data calls to: %1"),
                     tr("Clearing forced data server"));
        return false;
    }
    if (begins("dataguid|")) {
        ForceSetting(word, QStringLiteral("custom_dataGuid"), tr("Forcing all data calls to session guid: %1"),
                     tr("Clearing forced data guid"));
        return false;
    }
    if (is("help")) {
        const QString help = tr("telarix:<number>|<options><br />\r\n"
                                "<br />\r\n"
                                "Where options are:<br />\r\n"
                                "%1")
                                 .arg(Options::HelpText());
        ShowPlainMessage(help);
        return false;
    }
    return false;
}
