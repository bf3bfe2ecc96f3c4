// The keyring worker and the settings cache under ThreadSanitizer: several threads read and write
// password and plain keys while a keyring double answers late from a thread of its own, the store
// is closed and reopened (which flushes and restarts the cache), and the keyring thread ends with
// the process.

#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "tsan_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A keyring that answers every operation on its own thread a little later, so the keyring
// worker's callbacks, the waiting readers and the writers meet.
class LateKeyring : public SecretBackend
{
public:
    LateKeyring() : m_thread([this] { Run(); }) {}
    ~LateKeyring() override
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        Queue([this, name = service + key, done = std::move(done)] {
            SecretAnswer answer;
            const auto it = m_values.find(name);
            answer.status = it == m_values.end() ? SecretStatus::NotFound : SecretStatus::Ok;
            if (it != m_values.end())
                answer.value = it->second;
            done(answer);
        });
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        Queue([this, name = service + key, value, done = std::move(done)] {
            m_values[name] = value;
            done(SecretAnswer{SecretStatus::Ok, {}, {}});
        });
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        Queue([this, name = service + key, done = std::move(done)] {
            const bool had = m_values.erase(name) > 0;
            done(SecretAnswer{had ? SecretStatus::Ok : SecretStatus::NotFound, {}, {}});
        });
    }

private:
    void Queue(std::function<void()> op)
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_ops.push_back(std::move(op));
        }
        m_wake.notify_all();
    }
    void Run()
    {
        std::unique_lock<std::mutex> locker(m_lock);
        for (;;) {
            m_wake.wait(locker, [this] { return m_stop || !m_ops.empty(); });
            if (m_ops.empty())
                return;
            std::function<void()> op = std::move(m_ops.front());
            m_ops.pop_front();
            locker.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            op(); // m_values is touched only here, on this thread
            locker.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_ops;
    bool m_stop = false;
    std::map<QString, QString> m_values;
    std::thread m_thread;
};

// One round: a store opened, threads hammering it for `seconds`, the store closed.
void HammerStore(const QString& application, double seconds)
{
    ASSERT_EQ(SettingsOpen(application), 0);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, seconds, &done] {
            const QString mine = QStringLiteral("plain%1").arg(t);
            int round = 0;
            for (telarix::tsan::Clock clock(seconds); !clock.Over(); ++round) {
                const QString value = QStringLiteral("v%1-%2").arg(t).arg(round);
                switch (round % 4) {
                case 0:
                    SettingsSetText(QStringLiteral("pref_voipPassword"), value);
                    break;
                case 1:
                    SettingsGetText(QStringLiteral("pref_voipPassword"), QString(), false);
                    SettingsGetText(QStringLiteral("pref_acctPassword"), QString(), false);
                    break;
                case 2:
                    SettingsSetValue(mine, round);
                    SettingsGetInt(mine, 0, false);
                    break;
                default:
                    if (t == 0)
                        SettingsRemove(QStringLiteral("pref_acctPassword"));
                    else
                        SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), value);
                    break;
                }
            }
            ++done;
        });
    }
    // The GUI thread keeps running its events meanwhile (callbacks land on any thread).
    telarix::tsan::SpinEvents([&] { return done.load() == 3; }, seconds + 60);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(SecretStoreFlush(30000));
    EXPECT_EQ(SettingsClose(), 0);
}

TEST(TsanKeyring, SettingsAndKeyringFromSeveralThreadsThroughCloseAndReopen)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    auto keyring = std::make_shared<LateKeyring>();
    SecretStoreSetBackend(keyring);
    ASSERT_EQ(SettingsInit(), 0);
    HammerStore(QStringLiteral("TsanOne"), 1.5);
    // Restart: the cache is forgotten and refilled from the keyring by a second store.
    SecretStoreReset();
    HammerStore(QStringLiteral("TsanTwo"), 1.5);
    HammerStore(QStringLiteral("TsanOne"), 0.5);
    SecretStoreSetBackend(nullptr);
    SecretStoreReset();
}

} // namespace
