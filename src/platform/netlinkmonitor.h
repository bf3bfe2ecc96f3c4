#pragma once

// The IPv4 default route of this machine, read and watched through a netlink route socket.
//
// Reading dumps the main routing table (RTM_GETROUTE) on a socket of its own and picks the
// IPv4 default route with the lowest metric; its gateway is "the router". Watching keeps a
// second netlink socket subscribed to IPv4 route changes (RTMGRP_IPV4_ROUTE) and blocks in
// poll() on it together with an eventfd, so another thread can end the wait at once.
//
// Netlink sockets belong to the network namespace of the thread that opens them: Open() and
// ReadDefaultRouter() see the namespace of their calling thread.
//
// Threads: one thread (the monitor's) calls Open, Close, ReadDefaultRouter and WaitForChange;
// RequestStop may be called from any thread at any time; ResetStop only while no thread waits.

#include <QString>

#include <atomic>

namespace platform {

struct DefaultRouteReading
{
    enum class State {
        Gateway,        // a default route exists; router holds its gateway ("" for a device route)
        NoDefaultRoute, // the table was read and holds no IPv4 default route
        Unreadable,     // the table could not be read
    };
    State state = State::Unreadable;
    QString router;
};

class NetlinkRouteMonitor
{
public:
    // Creates the stop event; the netlink socket is opened by Open().
    NetlinkRouteMonitor();
    ~NetlinkRouteMonitor();
    NetlinkRouteMonitor(const NetlinkRouteMonitor &) = delete;
    NetlinkRouteMonitor &operator=(const NetlinkRouteMonitor &) = delete;

    // Opens the change socket subscribed to IPv4 route changes. False (with errno kept) when the
    // stop event or the socket could not be made.
    bool Open();
    void Close();

    // One reading of the default route (see the header comment). Never blocks for long: the
    // dump's answer is awaited for at most a second.
    static DefaultRouteReading ReadDefaultRouter();

    enum class WaitResult {
        Changed, // one or more route messages arrived (all of them were consumed)
        Stopped, // RequestStop was called (also before the wait began)
        Failed,  // not open, or poll/recv failed
    };
    // Blocks until the routing table changes or a stop is requested.
    WaitResult WaitForChange();

    // Ends the current and every later wait until ResetStop. Any thread.
    void RequestStop();
    void ResetStop();
    bool StopRequested() const { return m_stopRequested.load(); }

private:
    int m_eventFd = -1;
    int m_socket = -1;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace platform
