#pragma once

// Tells the main window whether this computer has a usable IPv4 network: a default route with
// an IPv4 gateway ("the router").
//
// The monitor runs on a thread of its own. It reads the router once, reports, and then watches
// the routing table for changes (platform::NetlinkRouteMonitor), reporting again after each
// change. A report is emitted the first time whatever it says, afterwards only when the
// availability changed. The hidden setting custom_netMonitor (default true) switches the watch
// off: the thread then ends at once without any report.
//
// The availability rule: a router that is an IPv4 address means available; a default route
// without an IPv4 gateway, or no default route at all, means unavailable; a routing table that
// cannot be read counts as available (a monitor that cannot look must not cut the user off).
//
// Threads: the constructor, Start, Stop and the destructor run on the GUI thread; the checks and
// the reports run on the monitor thread, and the signal reaches the receiver through the queued
// connection the constructor makes. The main window owns the object; AddRef and Release count
// nothing.

#include "foundation/zbtypes.h"
#include "platform/netlinkmonitor.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

class NetMonitor : public QThread
{
    Q_OBJECT

public:
    // With a receiver, connects SignalInternetAvailable queued to its
    // SlotInternetAvailable(bool).
    explicit NetMonitor(QObject* receiver, QObject* parent = nullptr);
    // Stops the thread and waits for it to end.
    ~NetMonitor() override;

    // E_FAIL while the thread runs; else starts it and returns 0.
    HRESULT Start();
    // 1 when the thread is not running; else ends the watch (or the fallback wait) and returns 0.
    HRESULT Stop();

    int AddRef() { return 1; }
    int Release() { return 0; }

    // Reads the router once and reports: 0 available (an IPv4 router), 1 unavailable, E_FAIL
    // when the table could not be read (reported as available). Monitor thread.
    HRESULT CheckRouter();
    // The first report, then one report per change until Stop. E_FAIL when the watch could not
    // be set up (after the first report). Monitor thread.
    HRESULT WatchRouter();
    // Emits when it is the first report or the value changed. Always 1.
    HRESULT ReportInternetAvailable(bool available);

    // The rule above, for one reading.
    static bool IsAvailable(const platform::DefaultRouteReading& reading);

Q_SIGNALS:
    void SignalInternetAvailable(bool bInternetAvailable);

protected:
    void run() override;

private:
    platform::NetlinkRouteMonitor m_watcher;
    // Touched by the monitor thread only.
    bool m_firstReport = true;
    bool m_lastAvailability = false;
    // Guards m_stopRequested, on which the fallback state waits.
    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    bool m_stopRequested = false;
};
