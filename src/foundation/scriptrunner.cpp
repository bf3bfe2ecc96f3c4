/*
 * Keeps shell scripts as files in the user's data folder and runs them with /bin/sh, either
 * waiting for the result or detached. Prepare has to come first, because it sets the path that
 * Execute and ExecuteDetached pass to the shell. It writes and checks the script only when the
 * cached copy is absent or older than the application folder. QuickScript carries its own text
 * into that same path. The last two functions stand apart: they find and start a desktop sound
 * settings program.
 */
#include "foundation/scriptrunner.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace ZB {

namespace {

const QString kShell = QStringLiteral("/bin/sh");

// When the file was last written. The cached script is only ever replaced whole, and an update
// replaces files in the application folder, which changes the folder's time.
QDateTime CreatedAt(const QFileInfo &info)
{
    return info.lastModified();
}

// Runs program with arguments and waits; false for a time-out, a crash or a non-zero exit.
bool RunAndWait(const QStringList &arguments, int limitMs, QByteArray *output)
{
    QProcess process;
    process.start(kShell, arguments);
    // Also false when the shell could not be started. After a time-out the process is killed and
    // waited for, so that the QProcess object is not destroyed while its child still runs.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

AppleScript::AppleScript(const QString &folder, const QString &name)
    : m_folder(folder)
    , m_name(name)
    , m_applicationDir(QCoreApplication::applicationDirPath())
{
}

AppleScript::~AppleScript() = default;

int AppleScript::HandlerName(QString &out)
{
    out = QStringLiteral("run");
    return 1;
}

QString AppleScript::FolderPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + m_folder;
}

int AppleScript::Prepare(const QString &text)
{
    int hr = IsAvailable();
    // Returning here leaves both paths as they were and touches no file.
    if (hr < 0)
        return hr;
    const QString folder = FolderPath();
    QDir().mkpath(folder);
    m_sourcePath = folder + QLatin1Char('/') + QStringLiteral("%1.txt").arg(m_name);
    m_compiledPath = folder + QLatin1Char('/') + QStringLiteral("%1.sh").arg(m_name);
    const QFileInfo compiled(m_compiledPath);
    // A script written at 10:00 is made again if the folder changed at 12:00, and kept if it
    // changed at 09:00 or at the same moment. The text is not compared, so a different text alone
    // does not replace a cached script.
    if (!compiled.exists() || CreatedAt(compiled) < CreatedAt(QFileInfo(m_applicationDir))) {
        hr = Compile(text);
        // A script that failed its check would be newer than the folder, and the next Prepare
        // would accept it as a good cached copy.
        if (FAILED(hr))
            QFile::remove(m_compiledPath);
    }
    QFile::remove(m_sourcePath);
    return hr;
}

int AppleScript::Compile(const QString &text)
{
    QFile::remove(m_sourcePath);
    QFile::remove(m_compiledPath);
    // The target appears only on commit, so a failed write leaves no half-written script behind.
    QSaveFile file(m_compiledPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        LogMessage(QStringLiteral("Gui: cannot write the script %1").arg(m_compiledPath), LogMinimum);
        return E_FAIL;
    }
    QFile::setPermissions(m_compiledPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The shell's syntax check stands in for a compile step.
    if (!RunAndWait({QStringLiteral("-n"), m_compiledPath}, m_timeLimitMs, nullptr)) {
        LogMessage(QStringLiteral("Gui: the script %1 does not pass the syntax check").arg(m_name), LogMinimum);
        return E_FAIL;
    }
    return S_OK;
}

QStringList AppleScript::Arguments(const QStringList &args) const
{
    // The script path goes first: the shell reads that file, and what follows becomes $1, $2 and
    // so on.
    QStringList arguments{m_compiledPath};
    for (const QString &arg : args) {
        // Dropped arguments close the gap: "a", "", "b" reach the script as $1 = a and $2 = b.
        if (!arg.isEmpty())
            arguments << arg;
    }
    return arguments;
}

int AppleScript::Execute(const QStringList &args)
{
    // Cleared before the run, so that a failed one does not leave the previous output in place.
    m_result.clear();
    QByteArray output;
    const bool ok = RunAndWait(Arguments(args), m_timeLimitMs, &output);
    if (!ok) {
        LogMessage(QStringLiteral("Gui: the script %1 failed or did not finish").arg(m_name), LogMore);
        return E_FAIL;
    }
    m_result = QString::fromLatin1(output);
    return S_OK;
}

int AppleScript::ExecuteDetached(const QStringList &args)
{
    // Nothing waits here: the time limit does not apply, and m_result keeps what the last Execute
    // left.
    QProcess::startDetached(kShell, Arguments(args));
    return S_OK;
}

QuickScript::QuickScript(const QString &folder, const QString &name, const QString &text)
    : AppleScript(folder, name)
    , m_text(text)
{
}

int QuickScript::HandlerName(QString &out)
{
    out.clear();
    return 0;
}

int QuickScript::Prepare()
{
    return AppleScript::Prepare(m_text);
}

// The first program found wins, pavucontrol before the GNOME settings. The list holds the
// program's path and then its arguments, and is empty when neither is installed.
QStringList AudioControlPanelCommand()
{
    const QString pavucontrol = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    if (!pavucontrol.isEmpty())
        return {pavucontrol};
    const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnome.isEmpty())
        return {gnome, QStringLiteral("sound")};
    return {};
}

void ShowAudioControlPanel()
{
    const QStringList command = AudioControlPanelCommand();
    // The empty test must stay first, since first() may not be called on an empty list. A program
    // that was found but did not start leads to the same message.
    if (command.isEmpty() || !QProcess::startDetached(command.first(), command.mid(1))) {
        ShowErrorDialog(QCoreApplication::translate(
            "ZB", "No sound settings program was found. Install pavucontrol or use your desktop's sound settings."));
        return;
    }
}

} // namespace ZB
