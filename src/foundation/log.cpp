#include "foundation/log.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>

namespace {

// Delay of RefreshLogWindowSoon: lets the change that asked for it settle before the header
// is rebuilt from the system information.
constexpr int kRefreshDelayMs = 10;

// Set once by the first Instance(); LogMessage only reads it, so a line logged before the log
// exists creates nothing on whatever thread it comes from.
std::atomic<ProgramLog*> g_instance{nullptr};

} // namespace

ProgramLog::ProgramLog() = default;

ProgramLog* ProgramLog::Instance()
{
    // Deliberately never deleted: worker threads may still log while the process shuts
    // down, after every window is gone.
    static ProgramLog* const instance = [] {
        auto* log = new ProgramLog;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (log->thread() != app->thread())
                log->moveToThread(app->thread());
        }
        g_instance.store(log);
        return log;
    }();
    return instance;
}

void ProgramLog::Open()
{
    Open(SettingsGetBool(QStringLiteral("custom_debug"), false, false),
         SettingsGetInt(QStringLiteral("pref_miscLogLevel"), 0, false));
}

void ProgramLog::Open(bool detailedDebugging, int level)
{
    const std::lock_guard<std::mutex> locker(m_lineLock);
    m_detailedDebugging.store(detailedDebugging);
    m_level.store(level);
    m_open.store(true);
}

void ProgramLog::Close()
{
    // Taking the line lock waits for a thread that is between its check and its emission, so
    // nothing is posted to the window once this returns.
    const std::lock_guard<std::mutex> locker(m_lineLock);
    m_open.store(false);
}

bool ProgramLog::IsOpen() const
{
    return m_open.load();
}

bool ProgramLog::IsDetailedDebugging() const
{
    return m_detailedDebugging.load();
}

int ProgramLog::Level() const
{
    return m_level.load();
}

void ProgramLog::SetLevel(int level)
{
    m_level.store(level);
}

QString ProgramLog::TimeStamp()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QString ProgramLog::DateStamp()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString ProgramLog::LastDate() const
{
    const std::lock_guard<std::mutex> locker(m_lineLock);
    return m_lastDate;
}

void ProgramLog::ForgetLastDate()
{
    const std::lock_guard<std::mutex> locker(m_lineLock);
    m_lastDate.clear();
}

void ProgramLog::AddLog(const QString& message, int level)
{
    if (!m_open.load())
        return;
    if (!m_detailedDebugging.load() && level > m_level.load())
        return;

    const std::lock_guard<std::mutex> locker(m_lineLock);
    if (!m_open.load())
        return;
    // The clock is read under the lock: a thread that read it earlier cannot post an older
    // date after a newer one and so write a date line twice.
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = now.time().toString(QStringLiteral("hh:mm:ss"));
    if (date != m_lastDate) {
        m_lastDate = date;
        Q_EMIT SignalAddMessage(QStringLiteral("%1 Date: %2").arg(time, date));
    }
    Q_EMIT SignalAddMessage(QStringLiteral("%1 %2").arg(time, message));
}

void LogMessage(const QString& message, int level)
{
    ProgramLog* log = g_instance.load();
    if (!log || !log->IsOpen())
        return;
    log->AddLog(message, level);
}

void SetLogLevel(int level)
{
    ProgramLog::Instance()->SetLevel(level);
}

int GetLogLevel()
{
    return ProgramLog::Instance()->Level();
}

void RefreshLogWindowSoon()
{
    ProgramLog* log = ProgramLog::Instance();
    // The timer must start on the log object's thread, which has an event loop; a caller on
    // a worker thread hands the start over through the event queue.
    QMetaObject::invokeMethod(
        log,
        [log] {
            QTimer::singleShot(kRefreshDelayMs, log, [log] { Q_EMIT log->SignalRefreshInfo(); });
        },
        Qt::AutoConnection);
}
