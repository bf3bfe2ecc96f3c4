/*
 * Talks to the kernel's routing table over netlink in two independent ways. ReadDefaultRouter
 * sends a dump request on a short-lived socket and filters the answer through ConsiderRoute down
 * to one gateway. WaitForChange blocks on the long-lived socket from Open and reports only that
 * something changed, so the caller reads the route again to learn what. The stop flag and the
 * eventfd are set together by RequestStop and stay set until ResetStop, which has to come before
 * the next useful wait.
 */
#include "platform/netlinkmonitor.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// Netlink answers are read in pieces of this size; a route dump message is well below it.
constexpr size_t kReceiveBuffer = 32 * 1024;
// How long a dump may take before the table counts as unreadable.
constexpr int kDumpTimeoutMs = 1000;

// A groups value of 0 subscribes to nothing, which suits the dump socket. Leaving nl_pid at 0 lets
// the kernel pick a unique address, so several of these sockets can exist in one process.
int OpenRouteSocket(unsigned groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) < 0) {
        // close() may overwrite errno, and the caller is promised the one from bind().
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The monotonic clock keeps the dump's deadline unaffected by changes to the system time.
qint64 MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct DefaultRoute
{
    bool found = false;
    quint32 metric = std::numeric_limits<quint32>::max();
    QString gateway;
};

QString GatewayText(const void *address)
{
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, address, text, sizeof(text)) ? QString::fromLatin1(text) : QString();
}

// The gateway of the first next hop that names one in an RTA_MULTIPATH payload (a run of
// rtnexthop records, each followed by its own attributes); "" when none does.
QString FirstHopGateway(const void *data, size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    size_t offset = 0;
    while (length - offset >= sizeof(rtnexthop)) {
        rtnexthop hop;
        std::memcpy(&hop, bytes + offset, sizeof(hop));
        // A record shorter than its own header would not move the offset properly (a length of 0
        // would loop forever), and one longer than the rest would be read past the payload.
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > length - offset)
            break;
        // Bytes of attributes behind the 8-byte hop header: a hop of length 16 leaves 8, one
        // RTA_GATEWAY with a 4-byte header and a 4-byte IPv4 address.
        int left = int(hop.rtnh_len - RTNH_LENGTH(0));
        for (const auto *attr = reinterpret_cast<const rtattr *>(bytes + offset + RTNH_LENGTH(0)); RTA_OK(attr, left);
             attr = RTA_NEXT(attr, left)) {
            if (attr->rta_type == RTA_GATEWAY && RTA_PAYLOAD(attr) == sizeof(in_addr))
                return GatewayText(RTA_DATA(attr));
        }
        offset += RTNH_ALIGN(hop.rtnh_len);
    }
    return QString();
}

// Looks at one RTM_NEWROUTE message of the dump; keeps it when it is an IPv4 default route of
// the main table with a lower metric than the one kept so far.
void ConsiderRoute(const nlmsghdr *header, DefaultRoute &best)
{
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return;
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return;
    // The header's table field has only 8 bits; an RTA_TABLE attribute carries the full 32-bit id
    // and replaces it below, so the table is tested only after the loop.
    quint32 table = route->rtm_table;
    // A route without RTA_PRIORITY has metric 0, the most preferred value.
    quint32 metric = 0;
    QString gateway;
    int length = int(RTM_PAYLOAD(header));
    for (const rtattr *attr = RTM_RTA(route); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
        const size_t payload = RTA_PAYLOAD(attr);
        switch (attr->rta_type) {
        case RTA_TABLE:
            if (payload >= sizeof(quint32))
                std::memcpy(&table, RTA_DATA(attr), sizeof(quint32));
            break;
        case RTA_PRIORITY:
            if (payload >= sizeof(quint32))
                std::memcpy(&metric, RTA_DATA(attr), sizeof(quint32));
            break;
        case RTA_GATEWAY:
            if (payload == sizeof(in_addr))
                gateway = GatewayText(RTA_DATA(attr));
            break;
        case RTA_MULTIPATH:
            // Several next hops: the route is as good as its first hop with a gateway (or, when
            // none has one, a device route).
            if (gateway.isEmpty())
                gateway = FirstHopGateway(RTA_DATA(attr), payload);
            break;
        default:
            break;
        }
    }
    if (table != RT_TABLE_MAIN)
        return;
    // The strict comparison keeps the first of equals: with metrics 600, 100 and 100 in dump
    // order, the second route wins. The found flag lets even a route with the highest possible
    // metric be taken.
    if (!best.found || metric < best.metric) {
        best.found = true;
        best.metric = metric;
        best.gateway = gateway;
    }
}

} // namespace

NetlinkRouteMonitor::NetlinkRouteMonitor()
{
    // On failure this stays -1, which makes Open return false and WaitForChange return Failed.
    m_eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

NetlinkRouteMonitor::~NetlinkRouteMonitor()
{
    Close();
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

bool NetlinkRouteMonitor::Open()
{
    Close();
    if (m_eventFd < 0)
        return false;
    m_socket = OpenRouteSocket(RTMGRP_IPV4_ROUTE);
    return m_socket >= 0;
}

void NetlinkRouteMonitor::Close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

DefaultRouteReading NetlinkRouteMonitor::ReadDefaultRouter()
{
    DefaultRouteReading reading;
    // A separate socket keeps the dump's answer from mixing with the change messages queued on
    // m_socket.
    const int fd = OpenRouteSocket(0);
    if (fd < 0)
        return reading;

    struct
    {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // NLM_F_DUMP asks for the whole table, so filtering by table, type and metric is left to
    // ConsiderRoute.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) < 0) {
        ::close(fd);
        return reading;
    }

    DefaultRoute best;
    // One buffer per thread keeps 32 KiB off the stack; the alignment is needed because message
    // headers are read in place.
    alignas(nlmsghdr) static thread_local char buffer[kReceiveBuffer];
    // One deadline covers the whole dump: if the first pieces took 300 ms, the next poll waits at
    // most 700. Interrupted calls go round the loop and recompute the rest, so they cannot extend
    // it.
    const qint64 deadline = MonotonicMs() + kDumpTimeoutMs;
    bool done = false;
    bool failed = false;
    while (!done && !failed) {
        const qint64 left = deadline - MonotonicMs();
        if (left <= 0) {
            failed = true;
            break;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out, a negative value that poll itself failed.
        if (ready <= 0) {
            failed = true;
            break;
        }
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            failed = true;
            break;
        }
        int length = int(received);
        for (const auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != request.header.nlmsg_seq)
                continue;
            // The dump can span several datagrams, and only NLMSG_DONE marks its end. The break
            // leaves just the inner loop; the flag ends the outer one.
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                failed = true;
                break;
            }
            if (header->nlmsg_type == RTM_NEWROUTE)
                ConsiderRoute(header, best);
        }
    }
    ::close(fd);
    // A route kept from a partial dump is discarded, as a better one may not have arrived yet; the
    // reading stays Unreadable, its initial state.
    if (failed)
        return reading;
    if (!best.found) {
        reading.state = DefaultRouteReading::State::NoDefaultRoute;
        return reading;
    }
    reading.state = DefaultRouteReading::State::Gateway;
    // Empty for a default route without a gateway, which still counts as State::Gateway.
    reading.router = best.gateway;
    return reading;
}

NetlinkRouteMonitor::WaitResult NetlinkRouteMonitor::WaitForChange()
{
    if (m_socket < 0 || m_eventFd < 0)
        return WaitResult::Failed;
    alignas(nlmsghdr) static thread_local char buffer[kReceiveBuffer];
    for (;;) {
        if (m_stopRequested.load())
            return WaitResult::Stopped;
        pollfd waiting[2] = {{m_eventFd, POLLIN, 0}, {m_socket, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // A stop wins over a change that arrived with it. The eventfd is not read here, so it
        // stays readable and ends later waits too.
        if (waiting[0].revents || m_stopRequested.load())
            return WaitResult::Stopped;
        if (waiting[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // An overrun (ENOBUFS) loses messages but not the fact that something changed.
            int error = 0;
            // Reading SO_ERROR also clears it, so an overrun is not reported again by the recv
            // below. A hang-up without a pending error leaves 0 here and counts as Failed.
            socklen_t size = sizeof(error);
            ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != ENOBUFS)
                return WaitResult::Failed;
        }
        // Consume everything queued so one burst of route messages is one change.
        bool any = false;
        for (;;) {
            // The content is not parsed and each read overwrites the last; MSG_DONTWAIT ends the
            // draining with EAGAIN once the queue is empty.
            const ssize_t received = ::recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (received > 0) {
                any = true;
                continue;
            }
            if (received < 0 && errno == EINTR)
                continue;
            // An overrun during draining is a change as well, since the lost messages were route
            // news.
            if (received < 0 && errno == ENOBUFS) {
                any = true;
                continue;
            }
            if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return WaitResult::Failed;
            break;
        }
        // If nothing was read after all, the loop goes back to poll rather than report a false
        // change.
        if (any)
            return WaitResult::Changed;
    }
}

void NetlinkRouteMonitor::RequestStop()
{
    // The flag alone stops a wait that has not begun, even without an eventfd; the write below
    // wakes a thread already blocked in poll.
    m_stopRequested.store(true);
    if (m_eventFd >= 0) {
        const quint64 one = 1;
        ssize_t written;
        do {
            written = ::write(m_eventFd, &one, sizeof(one));
        } while (written < 0 && errno == EINTR);
    }
}

void NetlinkRouteMonitor::ResetStop()
{
    m_stopRequested.store(false);
    if (m_eventFd >= 0) {
        quint64 value = 0;
        // One read takes the whole counter, so three stop requests are cleared at once. With none
        // pending the non-blocking read fails with EAGAIN and the loop ends.
        while (::read(m_eventFd, &value, sizeof(value)) < 0 && errno == EINTR) {
        }
    }
}

} // namespace platform
