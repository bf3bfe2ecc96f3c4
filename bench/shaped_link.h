#pragma once

// A shaped link: a TCP relay on loopback that paces what it passes on, both ways, to a rate and
// a one-way delay, with a bottleneck queue of its own. Each connection made to Port() gets one to
// the target port. Data leaves the queue no faster than the rate and no sooner than the delay
// after it came in; while the queue holds the delay's worth of bytes and 64 KiB more (a
// bottleneck router's buffer), the relay reads nothing more from that side, so the sender meets
// the link's back-pressure as it would on a slow line. Small socket buffers on the relay's side
// keep the system from hiding a larger queue. Used by bench_e2e --link, for both sides alike.

#include "e2e_receiver.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

class ShapedLink
{
public:
    ShapedLink(int targetPort, int kbitPerSecond, int delayMs)
        : m_target(targetPort), m_bytesPerSecond(qint64(kbitPerSecond) * 1000 / 8), m_delayNs(qint64(delayMs) * 1000000)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || listen(m_listen, 8) != 0
            || getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The queue a bottleneck router keeps: the delay's worth of bytes and 64 KiB more.
        m_queueLimit = m_bytesPerSecond * m_delayNs / 1000000000LL + 65536;
        if (pipe2(m_stop, O_CLOEXEC) == 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~ShapedLink()
    {
        if (m_thread.joinable()) {
            const char c = 0;
            (void)!write(m_stop[1], &c, 1);
            m_thread.join();
        }
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            if (fd >= 0)
                close(fd);
    }
    int Port() const { return m_port; }

private:
    struct Chunk
    {
        qint64 due = 0;
        std::string bytes;
    };
    // One direction of one connection: read from `from`, queued, written to `to`.
    struct Direction
    {
        int from = -1, to = -1;
        std::deque<Chunk> queue;
        qint64 queued = 0;
        qint64 lineFreeAt = 0; // when the rate lets the next byte leave
        bool ended = false;    // `from` closed; `to` is shut for writing once the queue is empty
        bool shut = false;
    };
    struct Pair
    {
        Direction up, down;
        bool dead = false;
    };

    static void SmallBuffers(int fd)
    {
        const int size = 32 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }

    void Accept()
    {
        const int in = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (in < 0)
            return;
        const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_target));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (out < 0 || ::connect(out, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            close(in);
            if (out >= 0)
                close(out);
            return;
        }
        SmallBuffers(in);
        SmallBuffers(out);
        fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
        fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
        auto pair = std::make_unique<Pair>();
        pair->up.from = in;
        pair->up.to = out;
        pair->down.from = out;
        pair->down.to = in;
        m_pairs.push_back(std::move(pair));
    }

    // Reads what the queue has room for; false when the connection failed.
    bool Read(Direction &d)
    {
        char buffer[1500]; // a packet's worth: the pacing is as fine as a line's
        while (!d.ended && d.queued < m_queueLimit) {
            const ssize_t n = read(d.from, buffer, sizeof(buffer));
            if (n == 0) {
                d.ended = true;
            } else if (n < 0) {
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            } else {
                const qint64 now = NowNs();
                d.lineFreeAt = std::max(d.lineFreeAt, now) + qint64(n) * 1000000000LL / m_bytesPerSecond;
                d.queue.push_back({d.lineFreeAt + m_delayNs, std::string(buffer, size_t(n))});
                d.queued += n;
            }
        }
        return true;
    }

    // Writes what is due; false when the connection failed.
    bool Write(Direction &d, qint64 now)
    {
        while (!d.queue.empty() && d.queue.front().due <= now) {
            Chunk &c = d.queue.front();
            // A side that closed fails the write rather than raising SIGPIPE in the bench.
            const ssize_t n = send(d.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            d.queued -= n;
            c.bytes.erase(0, size_t(n));
            if (c.bytes.empty())
                d.queue.pop_front();
        }
        if (d.ended && d.queue.empty() && !d.shut) {
            shutdown(d.to, SHUT_WR);
            d.shut = true;
        }
        return true;
    }

    void Run()
    {
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            qint64 next = -1;
            const qint64 now = NowNs();
            for (const auto &p : m_pairs)
                for (const Direction *d : {&p->up, &p->down}) {
                    // A closed side would report its hang-up to every poll: it is left out.
                    if (!d->ended)
                        fds.push_back({d->from, short(d->queued < m_queueLimit ? POLLIN : 0), 0});
                    if (!d->queue.empty()) {
                        if (d->queue.front().due <= now)
                            fds.push_back({d->to, POLLOUT, 0});
                        else if (next < 0 || d->queue.front().due < next)
                            next = d->queue.front().due;
                    }
                }
            const int timeoutMs = next < 0 ? 1000 : int(std::clamp<qint64>((next - now + 999999) / 1000000, 0, 1000));
            if (poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno != EINTR)
                return;
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN)
                Accept();
            const qint64 at = NowNs();
            for (auto &p : m_pairs) {
                if (!Read(p->up) || !Read(p->down) || !Write(p->up, at) || !Write(p->down, at))
                    p->dead = true;
                if (p->up.shut && p->down.shut)
                    p->dead = true;
            }
            for (auto it = m_pairs.begin(); it != m_pairs.end();) {
                if ((*it)->dead) {
                    close((*it)->up.from);
                    close((*it)->down.from);
                    it = m_pairs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto &p : m_pairs) {
            close(p->up.from);
            close(p->down.from);
        }
        m_pairs.clear();
    }

    const int m_target;
    const qint64 m_bytesPerSecond, m_delayNs;
    qint64 m_queueLimit = 0;
    int m_listen = -1, m_port = 0;
    int m_stop[2] = {-1, -1};
    std::vector<std::unique_ptr<Pair>> m_pairs;
    std::thread m_thread;
};

} // namespace e2e
