#pragma once

// What the tests of the voice client library over real UDP share: waiting for its events,
// and a sound card that feeds voice to it at the pace of a real one.

#include "voip/audiodriver.h"
#include "voip/iaxclient.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace telarix::voip::test {

constexpr auto kWait = std::chrono::seconds(60);

// Every event a library delivers, for the test thread to wait on.
class Recorder
{
public:
    int operator()(const iaxc_event& e)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(e);
        m_changed.notify_all();
        return 1;
    }

    // Waits for an event that `match` accepts, at or after index `from`; its index, or -1.
    int waitFor(const std::function<bool(const iaxc_event&)>& match, size_t from = 0,
                const std::function<void()>& nudge = {})
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (true) {
            for (size_t i = from; i < m_events.size(); ++i) {
                if (match(m_events[i]))
                    return int(i);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            if (nudge) {
                lock.unlock();
                nudge();
                lock.lock();
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(nudge ? 20 : 500));
        }
    }

    std::vector<iaxc_event> events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

    size_t size()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<iaxc_event> m_events;
};

inline std::function<bool(const iaxc_event&)> state(int callNo, std::function<bool(int)> test)
{
    return [callNo, test](const iaxc_event& e) {
        return e.type == IAXC_EVENT_STATE && e.ev.call.callNo == callNo && test(e.ev.call.state);
    };
}

inline std::function<bool(const iaxc_event&)> text(int kind, const std::string& prefix)
{
    return [kind, prefix](const iaxc_event& e) {
        return e.type == IAXC_EVENT_TEXT && e.ev.text.type == kind && std::string(e.ev.text.message).rfind(prefix, 0) == 0;
    };
}

// A peer run by a script of tests/fixtures (the scripted peer iax2_peer.py by default) that
// prints "PORT <n>" once it listens and then one line per thing it sees or does.
class Peer
{
public:
    explicit Peer(const QStringList& args, const QString& script = "iax2_peer.py")
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TELARIX_PYTHON), QStringList{QString(TELARIX_SOURCE_DIR) + "/tests/fixtures/" + script} + args);
        EXPECT_TRUE(m_process.waitForStarted(30000));
        const QString first = waitLine("PORT ");
        port = first.mid(5).toInt();
        EXPECT_GT(port, 0);
    }
    ~Peer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }

    // The first output line starting with `prefix` not yet returned; empty after the limit.
    QString waitLine(const QString& prefix, const QString& contains = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (true) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << line;
            }
            for (int i = m_taken; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix) && m_lines[i].contains(contains)) {
                    m_taken = i + 1;
                    return m_lines[i];
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "peer never said " << prefix.toStdString() << "; it said: "
                              << m_lines.join(" | ").toStdString() << m_process.readAllStandardError().toStdString();
                return {};
            }
            m_process.waitForReadyRead(200);
        }
    }

    // Lines already returned by waitLine(); rewinding to an earlier mark lets lines whose
    // order between two of the peer's outputs is not fixed be waited for in any order.
    int taken() const { return m_taken; }
    void rewind(int mark) { m_taken = mark; }

    // One line to the peer's standard input.
    void send(const QString& line)
    {
        m_process.write((line + "\n").toUtf8());
        m_process.waitForBytesWritten(30000);
    }

    QStringList lines()
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return m_lines;
    }

    int port = 0;

private:
    QProcess m_process;
    QStringList m_lines;
    int m_taken = 0;
};

// A sound card that hears a 400 Hz tone, captured at the pace of a real one (8000 samples a
// second), and counts what it is given to play. As a real card's callback does, it announces
// each 20 ms buffer (the library's thread sleeps until then).
class ToneDriver : public FileAudioDriver
{
public:
    ToneDriver()
        : m_clock([this] {
              std::unique_lock<std::mutex> lock(m_notifyMutex);
              while (!m_end.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_ending; })) {
                  if (m_notify)
                      m_notify(320);
              }
          })
    {
    }
    ~ToneDriver() override
    {
        {
            std::lock_guard<std::mutex> lock(m_notifyMutex);
            m_ending = true;
        }
        m_end.notify_all();
        m_clock.join();
    }
    void setInputNotify(std::function<void(size_t)> notify) override
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_notify = std::move(notify);
    }
    int input(int16_t* buffer, int& count) override
    {
        const double captured = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count() * 8000;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (double(m_phase + count) > captured) {
            count = 0;
            return 0;
        }
        for (int i = 0; i < count; ++i)
            buffer[i] = int16_t(8000 * std::sin(2 * M_PI * 400 * double(m_phase++) / 8000));
        m_changed.notify_all();
        return 0;
    }
    // Samples handed to the library so far.
    int64_t captured()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_phase;
    }
    // Waits until at least `samples` were handed over; false after the limit.
    bool waitCaptured(int64_t samples)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_phase >= samples; });
    }
    int played()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_played;
    }
    int output(const int16_t*, int count) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_played += count;
        m_changed.notify_all();
        return count;
    }
    // Waits until at least `samples` were played; false after the limit.
    bool waitPlayed(int samples)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_played >= samples; });
    }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    int64_t m_phase = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_played = 0;
    std::mutex m_notifyMutex; // guards m_notify and m_ending
    std::condition_variable m_end;
    std::function<void(size_t)> m_notify;
    bool m_ending = false;
    std::thread m_clock;
};

} // namespace telarix::voip::test
