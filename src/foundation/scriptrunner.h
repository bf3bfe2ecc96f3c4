#pragma once

// Small platform tasks done by shell scripts: a script is kept as a file in the user's data
// folder ($XDG_DATA_HOME, usually ~/.local/share, then the script's folder), written and
// syntax-checked only when the cached file is missing or older than the application folder
// (after an update), and run by /bin/sh with an argument list, never a command string. Runs
// wait at most 30 s (the time limit) or are detached.
//
// Results: 0 done, 1 the cached file was used, E_FAIL on failure. Unlike the scripts' callers
// of old, a script that exits with a non-zero status or crashes is a failure.
//
// Threads: the calling thread is blocked while a waited-for script runs (GUI thread callers
// accept that for these short tasks).

#include "foundation/zbtypes.h"

#include <QString>
#include <QStringList>

namespace ZB {

class AppleScript
{
public:
    static constexpr int kTimeLimitMs = 30000;

    AppleScript(const QString &folder, const QString &name);
    virtual ~AppleScript();

    // "run" and 1: the script is entered at its top.
    virtual int HandlerName(QString &out);

    // Scripts can always be run here: 1.
    int IsAvailable() const { return 1; }
    // Makes sure the cached script exists and is current: 0 written now, 1 cached one kept,
    // E_FAIL when it cannot be written or checked (the cached file is then deleted).
    int Prepare(const QString &text);
    // Writes text as the script (through a temporary file) and checks its syntax.
    int Compile(const QString &text);
    // Runs the script with every non-empty string of args and waits up to the time limit;
    // Result() holds its standard output. E_FAIL for a time-out or a failed run.
    int Execute(const QStringList &args);
    // Starts the script without waiting; always 0.
    int ExecuteDetached(const QStringList &args);

    QString Result() const { return m_result; }
    QString CompiledPath() const { return m_compiledPath; }
    QString FolderPath() const;

    // For tests: a shorter limit, and the folder whose age decides whether the cache is current.
    void SetTimeLimit(int ms) { m_timeLimitMs = ms; }
    void SetApplicationDir(const QString &dir) { m_applicationDir = dir; }

private:
    QStringList Arguments(const QStringList &args) const;

    QString m_folder;
    QString m_name;
    QString m_compiledPath;
    QString m_sourcePath;
    QString m_result;
    QString m_applicationDir;
    int m_timeLimitMs = kTimeLimitMs;
};

// A script that carries its own text.
class QuickScript : public AppleScript
{
public:
    QuickScript(const QString &folder, const QString &name, const QString &text);
    int HandlerName(QString &out) override;
    int Prepare();

private:
    QString m_text;
};

// The program and arguments that open the desktop's sound settings: the first of pavucontrol
// or "gnome-control-center sound" found on PATH; an empty list when neither is there.
QStringList AudioControlPanelCommand();
// Starts that program detached, or shows an error box when there is none.
void ShowAudioControlPanel();

} // namespace ZB
