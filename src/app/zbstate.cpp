/*
 * Keeps the start-up state of the run in static members and offers the operations that read,
 * change and show it. Paths are stored once and get the requested separators on the way out, while
 * the alias and e-mail pass through Orv, when there is one, before they are saved as preferences.
 * Order matters around the application object: ShowMessage can make a short-lived one for itself,
 * but a pending link has to wait for the real one because its questions need a box.
 */
#include "app/zbstate.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "foundation/zbmac.h"
#include "net/zbconnection.h"

#include <QApplication>
#include <QDir>

#include <memory>

#ifndef TELARIX_PROGRAM_VERSION
#define TELARIX_PROGRAM_VERSION "0"
#endif

QString ZbState::s_executablePath;
QString ZbState::s_applicationDir;
QString ZbState::s_executableName;
QString ZbState::s_dialString;
QString ZbState::s_pendingLink;
QString ZbState::s_userAlias;
// Atomic because IsRunning may be called from any thread while ExitApplication clears the flag.
std::atomic<bool> ZbState::s_running{true};
bool ZbState::s_firstInstance = true;
bool ZbState::s_runAsAdmin = false;
bool ZbState::s_runAsUser = false;
bool ZbState::s_upgrade = false;
int ZbState::s_stopExitCode = -1;
bool ZbState::s_installDriver = false;
std::function<QString()> ZbState::s_versionText;
bool ZbState::s_dialStringFromLink = false;

namespace {

// Takes the path by value because replace edits in place; the stored member keeps its own
// separators.
QString WithSeparators(QString path, bool forwardSlashes)
{
    return forwardSlashes ? path.replace(QLatin1Char('\\'), QLatin1Char('/'))
                          : path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

QStringList ZbState::ArgumentList(int argc, const char *const *argv)
{
    QStringList list;
    for (int i = 0; i < argc && argv[i]; ++i) {
        // Trimmed before the tests, so an argument of blanks counts as empty and a blank before
        // "-psn_" does not hide it.
        const QString argument = QString::fromLocal8Bit(argv[i]).trimmed();
        if (argument.isEmpty() || argument.startsWith(QLatin1String("-psn_")))
            continue;
        list.append(argument);
    }
    return list;
}

void ZbState::ExitApplication(const QString &)
{
    // Cleared first, because exit only asks the event loop to end: code that still runs until then
    // already sees the flag down.
    s_running = false;
    // The HTTP connections drop every socket event from now on.
    ZbConnection::SetApplicationRunning(false);
    QCoreApplication::exit(0);
}

bool ZbState::IsRunning()
{
    return s_running;
}

bool ZbState::IsFirstInstance()
{
    return s_firstInstance;
}

bool ZbState::SetFirstInstance(bool first)
{
    // The alias is read at this moment, so one set later does not change the stored flag until the
    // next call.
    s_firstInstance = first || !s_userAlias.isEmpty();
    return s_firstInstance;
}

QString ZbState::ExecutablePath(bool forwardSlashes)
{
    return WithSeparators(s_executablePath, forwardSlashes);
}

QString ZbState::ApplicationDir(bool forwardSlashes)
{
    return WithSeparators(s_applicationDir, forwardSlashes);
}

QString ZbState::ExecutableName()
{
    return s_executableName;
}

QString ZbState::BaseDir(bool forwardSlashes)
{
    QString dir = s_applicationDir;
    // The first match counts, in lower case only: "/tmp/qxel12/bin" becomes "/tmp/". Without a
    // match the whole folder is returned.
    const int at = dir.indexOf(QLatin1String("qxel"));
    if (at >= 0)
        dir.truncate(at);
    return WithSeparators(dir, forwardSlashes);
}

QString ZbState::StartFilePath()
{
    QString dir = s_applicationDir;
    // A trailing slash would be taken for the last separator below, and the path would stay in the
    // application folder: "/opt/app/bin/" has to become "/opt/app/bin" before it is cut to
    // "/opt/app".
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const int slash = dir.lastIndexOf(QLatin1Char('/'));
    // lastIndexOf gives -1 when there is no slash; qMax makes that 0, so the folder becomes empty
    // and the result is "/Resources/mod.ini".
    dir.truncate(qMax(slash, 0));
    return dir + QStringLiteral("/Resources/") + QStringLiteral("mod.ini");
}

QString ZbState::DialString()
{
    return s_dialString;
}

QString ZbState::HandOverText()
{
    // A dial string "123456789" with the option text "s" gives "123456789:s". Without a dial
    // string the options are left out.
    QString text = s_dialString;
    if (text.isEmpty())
        return QStringLiteral("qxel");
    const QString options = Options::Text();
    if (!options.isEmpty())
        text += QLatin1Char(':') + options;
    return text;
}

QString ZbState::UserAlias()
{
    return s_userAlias;
}

void ZbState::SetUserAlias(const QString &alias)
{
    Orv *orv = Orv::Instance();
    // What SetAlias returns is kept, not what was passed in, so the member and the saved
    // preference hold the same text.
    s_userAlias = orv ? orv->SetAlias(alias.trimmed()) : alias.trimmed();
    Pref::SetValue(QStringLiteral("pref_acctAlias"), s_userAlias, true, -1, true);
}

void ZbState::SetAccountEMail(const QString &address)
{
    Orv *orv = Orv::Instance();
    const QString stored = orv ? orv->SetEMail(address.trimmed()) : address.trimmed();
    Pref::SetValue(QStringLiteral("pref_acctEMail"), stored, true, -1, true);
}

bool ZbState::ShowMessage(const QString &text)
{
    // Before the application object exists a box needs one of its own; only one may exist at
    // a time, so it is made only then and gone before main makes the real one.
    std::unique_ptr<QApplication> temporary;
    if (!QCoreApplication::instance()) {
        // Static because QApplication keeps references to argc and argv for as long as it lives,
        // and writable because it may edit them.
        static int argc = 1;
        static char name[] = "telarix";
        static char *argv[] = {name, nullptr};
        temporary = std::make_unique<QApplication>(argc, argv);
    }
    ShowInfoMessage(text, nullptr, true);
    return false;
}

void ZbState::ShowPlainMessage(const QString &text)
{
    QString plain = text;
    // Only a break directly followed by "\r\n" is replaced; a "<br />" elsewhere stays in the
    // text.
    plain.replace(QLatin1String("<br />\r\n"), QLatin1String("\r\n"));
    plain.replace(QLatin1String("<br/>\r\n"), QLatin1String("\r\n"));
    ShowMessage(plain);
}

QString ZbState::VersionText()
{
    // An empty function counts as no provider, so setting nullptr brings the built-in text back.
    if (s_versionText)
        return s_versionText();
    return QStringLiteral("KN%1 on %2").arg(QStringLiteral(TELARIX_PROGRAM_VERSION), OsVersionText());
}

void ZbState::SetVersionTextProvider(std::function<QString()> provider)
{
    s_versionText = std::move(provider);
}

bool ZbState::ConfirmLink(const QString &question)
{
    // A link is text from a web page or another process: what it asks for lasts beyond this
    // call only when the user says so. Before the application object exists no box can be
    // made; start-up keeps a command-line link until then, so this only guards.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        LogMessage(QStringLiteral("App: a link's question came before the application; refused"), LogMinimum);
        return false;
    }
    return AskYesNo(question, EnterAnswers::No, nullptr, true);
}

bool ZbState::ApplyPendingLink()
{
    if (s_pendingLink.isEmpty())
        return false;
    // Copied and cleared before parsing: the questions run while the link is being taken apart,
    // and a second call in that time must find nothing pending.
    const QString link = s_pendingLink;
    s_pendingLink.clear();
    s_dialStringFromLink = true;
    ZbMac::Instance().DialFromUrl(link.toUtf8());
    // An empty string gets no prefix, because HandOverText takes an empty dial string to mean that
    // there is none.
    if (!s_dialString.isEmpty())
        s_dialString.prepend(QStringLiteral("telarix:"));
    return true;
}

// A new static member has to be reset here too, or one test's value reaches the next. Preferences
// already written by the setters are left as they are.
void ZbState::ResetForTest()
{
    s_executablePath.clear();
    s_applicationDir.clear();
    s_executableName.clear();
    s_dialString.clear();
    s_pendingLink.clear();
    s_userAlias.clear();
    s_dialStringFromLink = false;
    s_running = true;
    s_firstInstance = true;
    s_runAsAdmin = false;
    s_runAsUser = false;
    s_upgrade = false;
    s_installDriver = false;
    s_stopExitCode = -1;
    s_versionText = nullptr;
}
