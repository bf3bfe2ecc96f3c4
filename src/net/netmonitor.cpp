/*
 * Runs a thread that turns routing table readings into a yes-or-no network signal. After a first
 * reading, WatchRouter blocks until the table changes, reads it again through CheckRouter and lets
 * ReportInternetAvailable drop repeats. If watching fails, the thread reports available and sleeps
 * until Stop. The thread can thus block in two places, so Stop signals both the watcher and the
 * condition variable, and Start clears both stop requests before a new run.
 */
#include "net/netmonitor.h"

#include "foundation/settings.h"

#include <QAbstractSocket>
#include <QHostAddress>

NetMonitor::NetMonitor(QObject* receiver, QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("QThread: NetMonitor"));
    if (receiver)
        connect(this, SIGNAL(SignalInternetAvailable(bool)), receiver, SLOT(SlotInternetAvailable(bool)),
                Qt::QueuedConnection);
}

NetMonitor::~NetMonitor()
{
    Stop();
    // Joins before the watcher, mutex and condition variable are destroyed, since run() may use
    // them until it returns.
    wait();
}

HRESULT NetMonitor::Start()
{
    if (isRunning())
        return E_FAIL;
    {
        std::lock_guard<std::mutex> locker(m_stopLock);
        m_stopRequested = false;
    }
    m_watcher.ResetStop();
    start(QThread::InheritPriority);
    return S_OK;
}

HRESULT NetMonitor::Stop()
{
    if (!isRunning())
        return S_FALSE;
    {
        // Setting the flag under the lock keeps the wake-up from falling between the waiter's test
        // and its sleep.
        std::lock_guard<std::mutex> locker(m_stopLock);
        m_stopRequested = true;
    }
    m_stopChanged.notify_all();
    m_watcher.RequestStop();
    return S_OK;
}

bool NetMonitor::IsAvailable(const platform::DefaultRouteReading& reading)
{
    switch (reading.state) {
    case platform::DefaultRouteReading::State::Unreadable:
        return true;
    case platform::DefaultRouteReading::State::NoDefaultRoute:
        return false;
    case platform::DefaultRouteReading::State::Gateway:
        break;
    }
    // A default route straight onto a link (PPP, a tunnel) has no gateway and reaches out all
    // the same.
    if (reading.router.isEmpty())
        return true;
    // An IPv6 gateway, or text that is no address, has another protocol value and counts as
    // unavailable.
    const QHostAddress router(reading.router);
    return router.protocol() == QAbstractSocket::IPv4Protocol;
}

HRESULT NetMonitor::CheckRouter()
{
    const platform::DefaultRouteReading reading = platform::NetlinkRouteMonitor::ReadDefaultRouter();
    const bool available = IsAvailable(reading);
    ReportInternetAvailable(available);
    if (reading.state == platform::DefaultRouteReading::State::Unreadable)
        return E_FAIL;
    return available ? S_OK : S_FALSE;
}

HRESULT NetMonitor::WatchRouter()
{
    // Subscribe before the first reading, so a change between the two is not lost.
    const bool open = m_watcher.Open();
    CheckRouter();
    if (!open)
        return E_FAIL;
    HRESULT result = S_OK;
    for (;;) {
        const platform::NetlinkRouteMonitor::WaitResult waited = m_watcher.WaitForChange();
        if (waited == platform::NetlinkRouteMonitor::WaitResult::Stopped)
            break;
        if (waited == platform::NetlinkRouteMonitor::WaitResult::Failed) {
            result = E_FAIL;
            break;
        }
        CheckRouter();
    }
    m_watcher.Close();
    return result;
}

HRESULT NetMonitor::ReportInternetAvailable(bool available)
{
    // Start does not reset these two, so a restarted thread stays silent while the availability
    // equals the last one reported.
    if (m_firstReport || available != m_lastAvailability) {
        m_firstReport = false;
        m_lastAvailability = available;
        Q_EMIT SignalInternetAvailable(available);
    }
    return S_FALSE;
}

void NetMonitor::run()
{
    const bool watch = SettingsGetBool(QStringLiteral("custom_netMonitor"), true, false);
    QThread::setTerminationEnabled(false);
    if (!watch)
        return;
    // Also reached when a later wait fails. The report can overturn an unavailable one made just
    // before.
    if (FAILED(WatchRouter())) {
        ReportInternetAvailable(true);
        std::unique_lock<std::mutex> locker(m_stopLock);
        m_stopChanged.wait(locker, [this] { return m_stopRequested; });
    }
}
