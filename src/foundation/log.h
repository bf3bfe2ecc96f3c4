#pragma once

// The program log, producing side.
//
// Every component writes its diagnostic lines through LogMessage(text, level). Accepted lines
// are formatted as "hh:mm:ss text", preceded by "hh:mm:ss Date: yyyy-MM-dd" whenever the date
// differs from the last date line, and travel to the log window as one queued signal per line.
// There is no file and no console output: a line logged while no log window is open is dropped.
//
// Threads: LogMessage, SetLogLevel, GetLogLevel and RefreshLogWindowSoon may be called from any
// thread, also during and after shut-down. The ProgramLog object lives for the whole process
// and is never deleted, so a late call from a worker thread never reaches a destroyed window:
// it only posts an event to this object's receivers, or drops the line once the log is closed.

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

// Levels of LogMessage. A line is kept when detailed debugging was on when the log window was
// created, or when its level is at most the configured level (pref_miscLogLevel, 0 to 3).
enum LogLevel : int {
    LogMinimum = 0,
    LogMore = 1,
    LogMost = 2,
    LogAll = 3,
    // Qt's own warnings, routed here by the application's Qt message handler; since the
    // configured level never exceeds 3 these are kept only with detailed debugging.
    LogQt = 99,
};

// Writes one line to the program log (see above). Never blocks on the log window.
void LogMessage(const QString& message, int level);

// The configured level; the preferences dialog sets it each time it applies its settings.
void SetLogLevel(int level);
int GetLogLevel();

// Asks the log window to rebuild its header 10 ms from now (SignalRefreshInfo on the GUI
// thread). Any thread.
void RefreshLogWindowSoon();

// The log's shared state and the signal the log window listens to.
//
// The log window (one per run, created by the main window) calls Open() from its constructor,
// connects SignalAddMessage to its line slot with Qt::QueuedConnection and SignalRefreshInfo
// to its refresh slot, and calls Close() first thing in its destructor.
class ProgramLog : public QObject
{
    Q_OBJECT

public:
    // The one instance, created on first use and never deleted; it belongs to the thread of
    // the application object. Any thread.
    static ProgramLog* Instance();

    // Starts accepting lines: reads custom_debug (detailed debugging, default false) and
    // pref_miscLogLevel (default 0) from the settings store without writing defaults back.
    // The last date is kept, so a reopened log does not repeat today's date line. GUI thread.
    void Open();
    // The same with the two values given instead of read from the store.
    void Open(bool detailedDebugging, int level);

    // Stops accepting lines. When Close() returns no thread is emitting SignalAddMessage any
    // more and every later LogMessage is dropped, so the window may then be deleted.
    void Close();

    bool IsOpen() const;
    bool IsDetailedDebugging() const;
    int Level() const;
    void SetLevel(int level);

    // The filter and formatting of one line; emits SignalAddMessage once or twice (date line
    // first). Runs in the caller's thread; dropped while the log is closed.
    void AddLog(const QString& message, int level);

    // Current local time "hh:mm:ss" and date "yyyy-MM-dd".
    static QString TimeStamp();
    static QString DateStamp();

    // The date of the last date line written ("" before the first accepted line).
    QString LastDate() const;
    // Makes the next accepted line start with a date line again, as at the start of a run.
    // For tests, which share one log across many runs of the window.
    void ForgetLastDate();

Q_SIGNALS:
    // One formatted line for the log window. Emitted in the logging thread; receivers must
    // connect with Qt::QueuedConnection, so lines arrive on their thread in the order in which
    // they were emitted.
    void SignalAddMessage(QString strMessage);

    // Emitted on the GUI thread 10 ms after RefreshLogWindowSoon.
    void SignalRefreshInfo();

private:
    ProgramLog();

    // Guards m_lastDate and makes the date check and the emission of a line one step, so a
    // date line always precedes the lines of its date and each date is written once, whatever
    // the number of logging threads. Held only while formatting and posting, never while a
    // slot runs. A standard mutex so that thread checkers can follow it.
    mutable std::mutex m_lineLock;
    QString m_lastDate;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_detailedDebugging{false};
    std::atomic<int> m_level{0};
};
