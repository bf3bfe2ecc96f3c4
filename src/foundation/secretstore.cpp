#include "foundation/secretstore.h"

#include "foundation/log.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Password keys other than the proxy list's entries.
const char* const kFixedSecretKeys[] = {
    "pref_acctPassword", "pref_voipPassword",  "custom_voipPassword", "custom_sessionPassword",
    "mem_proxyPassword", "proxyPasswordHttp", "proxyPasswordHttps",
};

enum class Availability { Unknown, Yes, No };
enum class Operation { Read, Write, Remove };

struct Job {
    quint64 id = 0;
    Operation op = Operation::Read;
    QString service;
    QString key;
    QString value;
    SecretStoreCallback callback;
};

// A job that has ended and the outcome its callback gets.
struct Ended {
    SecretStoreCallback callback;
    bool done = false;
};

// Guards every variable of this block. Never held while a back end runs, a callback runs or a
// line is logged.
QMutex g_stateLock;
// Woken whenever a job ends, its callbacks have run, or the availability changes.
QWaitCondition g_changed;
Availability g_availability = Availability::Unknown;
bool g_unavailableLogged = false;
// (service, key) -> the secret, or nullopt when the keyring holds (or will hold) nothing.
QHash<QString, std::optional<QString>> g_cache;
// Cache keys with a read queued or running.
QSet<QString> g_readsQueued;
std::deque<Job> g_queue;
std::optional<Job> g_running;
// Threads between ending a job and the end of its callbacks.
int g_callbacksRunning = 0;
bool g_pumpPosted = false;
quint64 g_nextJobId = 0;
std::shared_ptr<SecretBackend> g_backend;

std::atomic<int> g_timeoutMs{2000};

// The keyring thread and the object whose thread affinity runs the jobs there. Created on first
// use, stopped when the application object is destroyed, never restarted: QtKeychain keeps a
// process-wide job queue that belongs to the thread that first used it. Lock order: g_stateLock
// may be held while taking g_threadLock, never the other way round.
QMutex g_threadLock;
QThread* g_thread = nullptr;
QObject* g_worker = nullptr;
bool g_threadStopped = false;

// How long the end of the application waits for queued keyring operations.
constexpr int kExitFlushMs = 3000;

QString CacheKey(const QString& service, const QString& key)
{
    return service + QChar(0x1F) + key;
}

int TimeoutMs()
{
    return g_timeoutMs.load();
}

void StopKeyringThread()
{
    // What the keyring has not taken by now is kept in the settings file by the callbacks.
    SecretStoreFlush(kExitFlushMs);
    QMutexLocker locker(&g_threadLock);
    g_threadStopped = true;
    if (!g_thread)
        return;
    g_thread->quit();
    g_thread->wait(3000);
    // The thread object is kept, stopped, to the end of the process, which follows at once. A
    // thread stuck in a keyring call must not be deleted while it runs; and even after wait()
    // has returned, the thread's own exit still holds Qt's data for it, and lets it go only
    // after the process may have begun to end. Deleting the object here made that data look
    // leaked at exit on a loaded machine.
    g_worker = nullptr;
}

QObject* KeyringWorker()
{
    QMutexLocker locker(&g_threadLock);
    if (g_threadStopped || !QCoreApplication::instance())
        return nullptr;
    if (!g_thread) {
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("keyring"));
        g_worker = new QObject;
        g_worker->moveToThread(g_thread);
        QObject::connect(g_thread, &QThread::finished, g_worker, &QObject::deleteLater);
        g_thread->start();
        qAddPostRoutine(StopKeyringThread);
    }
    return g_worker;
}

// Before the application object exists the keyring thread cannot run yet; that says nothing
// about whether a keyring answers, so nothing is marked or logged then.
bool KeyringNotYetReachable()
{
    QMutexLocker locker(&g_threadLock);
    return !g_threadStopped && !QCoreApplication::instance();
}

bool OnKeyringThread()
{
    QMutexLocker locker(&g_threadLock);
    return g_thread && QThread::currentThread() == g_thread;
}

// ---- the system keyring ------------------------------------------------------------------------

// Without a session bus address and without the standard per-user bus socket there is no keyring
// to reach. Asking anyway would make D-Bus autolaunch a private bus (and with it a keyring
// daemon that nobody unlocks) for this process.
bool SessionBusExpected()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

class QtKeychainBackend final : public SecretBackend
{
public:
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        Start(new QKeychain::ReadPasswordJob(service), key, std::move(done));
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setTextData(value);
        Start(job, key, std::move(done));
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        Start(new QKeychain::DeletePasswordJob(service), key, std::move(done));
    }

private:
    static void Start(QKeychain::Job* job, const QString& key, SecretDone done)
    {
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        if (!SessionBusExpected()) {
            delete job;
            done({SecretStatus::Failed, QString(), QStringLiteral("no session bus")});
            return;
        }
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
            SecretAnswer answer;
            switch (finished->error()) {
            case QKeychain::NoError:
                answer.status = SecretStatus::Ok;
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                    answer.value = read->textData();
                break;
            case QKeychain::EntryNotFound:
                answer.status = SecretStatus::NotFound;
                break;
            default:
                answer.status = SecretStatus::Failed;
                answer.error = QStringLiteral("error %1").arg(int(finished->error()));
                break;
            }
            done(answer);
        });
        job->start();
    }
};

// ---- the queue ----------------------------------------------------------------------------------

void Pump();

// Lock held. Makes the keyring thread start the next job unless one runs. False when no keyring
// thread can run.
bool PostPumpLocked()
{
    QObject* worker = KeyringWorker();
    if (!worker)
        return false;
    if (!g_pumpPosted && !g_running && g_callbacksRunning == 0) {
        g_pumpPosted = true;
        QMetaObject::invokeMethod(worker, &Pump, Qt::QueuedConnection);
    }
    return true;
}

// Lock held. Queues a job; false (nothing queued) when no keyring thread can run.
bool EnqueueLocked(Job job)
{
    if (!KeyringWorker())
        return false;
    job.id = ++g_nextJobId;
    g_queue.push_back(std::move(job));
    return PostPumpLocked();
}

// Lock held. Marks the keyring unavailable and takes every job that has not ended, which then
// fails. True when the caller is to log that no keyring was found.
bool FailAllLocked(std::vector<Ended>* ended)
{
    if (g_running) {
        ended->push_back({std::move(g_running->callback), false});
        g_running.reset();
    }
    for (Job& job : g_queue)
        ended->push_back({std::move(job.callback), false});
    g_queue.clear();
    g_readsQueued.clear();
    g_cache.clear();
    const bool changed = g_availability != Availability::No;
    g_availability = Availability::No;
    g_changed.wakeAll();
    if (!changed || g_unavailableLogged)
        return false;
    g_unavailableLogged = true;
    return true;
}

void LogUnavailable(const QString& why)
{
    LogMessage(QStringLiteral("Gui: No keyring available; passwords are stored in the settings file"), LogMinimum);
    LogMessage(QStringLiteral("Gui: Keyring: %1").arg(why), LogMore);
}

// Runs the callbacks of ended jobs (lock not held), then lets the next job start.
void RunCallbacks(std::vector<Ended>& ended)
{
    for (Ended& e : ended) {
        if (e.callback)
            e.callback(e.done);
    }
    QMutexLocker locker(&g_stateLock);
    --g_callbacksRunning;
    g_changed.wakeAll();
    if (!g_queue.empty())
        PostPumpLocked();
}

// Ends the running job `id` with the back end's answer; ignored when that job has already ended
// (a late answer after the time-out).
void Finish(quint64 id, const SecretAnswer& answer)
{
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        if (!g_running || g_running->id != id)
            return;
        const Operation op = g_running->op;
        const bool ok = answer.status == SecretStatus::Ok
            || (answer.status == SecretStatus::NotFound && op != Operation::Write);
        if (ok) {
            Job job = std::move(*g_running);
            g_running.reset();
            if (g_availability == Availability::Unknown)
                g_availability = Availability::Yes;
            if (op == Operation::Read) {
                const QString cacheKey = CacheKey(job.service, job.key);
                g_readsQueued.remove(cacheKey);
                // A write or removal queued after the read decides what the key holds.
                if (!g_cache.contains(cacheKey) && g_availability == Availability::Yes)
                    g_cache.insert(cacheKey, answer.status == SecretStatus::Ok ? std::optional<QString>(answer.value)
                                                                               : std::nullopt);
            }
            ended.push_back({std::move(job.callback), true});
        } else {
            log = FailAllLocked(&ended);
        }
        ++g_callbacksRunning;
        g_changed.wakeAll();
    }
    if (log)
        LogUnavailable(answer.error.isEmpty() ? QStringLiteral("failed") : answer.error);
    RunCallbacks(ended);
}

// Starts the next queued job. Keyring thread.
void Pump()
{
    Job job;
    std::shared_ptr<SecretBackend> backend;
    {
        QMutexLocker locker(&g_stateLock);
        g_pumpPosted = false;
        if (g_running || g_queue.empty() || g_callbacksRunning > 0)
            return;
        job = std::move(g_queue.front());
        g_queue.pop_front();
        g_running = Job{job.id, job.op, job.service, job.key, QString(), std::move(job.callback)};
        backend = g_backend;
    }
    if (!backend) {
        static const auto keychain = std::make_shared<QtKeychainBackend>();
        backend = keychain;
    }
    const quint64 id = job.id;
    const int timeout = TimeoutMs();
    // Runs on this thread; it ends the job only if the job is still running then.
    QTimer::singleShot(timeout, [id, timeout] {
        Finish(id, {SecretStatus::Failed, QString(), QStringLiteral("no answer within %1 ms").arg(timeout)});
    });
    SecretDone done = [id](const SecretAnswer& answer) { Finish(id, answer); };
    switch (job.op) {
    case Operation::Read:
        backend->Read(job.service, job.key, std::move(done));
        break;
    case Operation::Write:
        backend->Write(job.service, job.key, job.value, std::move(done));
        break;
    case Operation::Remove:
        backend->Remove(job.service, job.key, std::move(done));
        break;
    }
}

// Lock held. Waits for a change until `deadline`; false when the deadline passed.
bool WaitLocked(const QDeadlineTimer& deadline)
{
    return g_changed.wait(&g_stateLock, deadline);
}

} // namespace

bool IsSecretSettingsKey(const QString& key)
{
    static const QRegularExpression proxyEntry(QStringLiteral("^proxyPassword([0-9]+|Http|Https)$"));
    static const QRegularExpression profileEntry(QStringLiteral("^profilePassword[0-9a-f]{32}$"));
    const QString k = key.trimmed();
    for (const char* fixed : kFixedSecretKeys) {
        if (k == QLatin1String(fixed))
            return true;
    }
    return proxyEntry.match(k).hasMatch() || profileEntry.match(k).hasMatch();
}

QStringList SecretSettingsKeys(int proxyEntries)
{
    QStringList keys;
    for (const char* fixed : kFixedSecretKeys)
        keys.append(QString::fromLatin1(fixed));
    for (int i = 0; i < proxyEntries; ++i)
        keys.append(QStringLiteral("proxyPassword%1").arg(i));
    return keys;
}

void SecretStoreSetBackend(std::shared_ptr<SecretBackend> backend)
{
    QMutexLocker locker(&g_stateLock);
    g_backend = std::move(backend);
}

SecretLookup SecretStoreRead(const QString& service, const QString& key, QString* value)
{
    if (OnKeyringThread())
        return SecretLookup::Unavailable;
    const QString cacheKey = CacheKey(service, key);
    const QDeadlineTimer deadline(2 * qint64(TimeoutMs()));
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        for (;;) {
            if (g_availability == Availability::No)
                return SecretLookup::Unavailable;
            const auto it = g_cache.constFind(cacheKey);
            if (it != g_cache.constEnd()) {
                if (!it->has_value())
                    return SecretLookup::NotFound;
                if (value)
                    *value = **it;
                return SecretLookup::Found;
            }
            if (!g_readsQueued.contains(cacheKey)) {
                if (!EnqueueLocked({0, Operation::Read, service, key, QString(), {}})) {
                    if (KeyringNotYetReachable())
                        return SecretLookup::Unavailable;
                    log = FailAllLocked(&ended);
                    ++g_callbacksRunning;
                    break;
                }
                g_readsQueued.insert(cacheKey);
            }
            if (!WaitLocked(deadline))
                return SecretLookup::Unavailable;
        }
    }
    if (log)
        LogUnavailable(QStringLiteral("no keyring thread"));
    RunCallbacks(ended);
    return SecretLookup::Unavailable;
}

void SecretStorePreload(const QString& service, const QStringList& keys)
{
    QMutexLocker locker(&g_stateLock);
    if (g_availability == Availability::No)
        return;
    for (const QString& key : keys) {
        const QString cacheKey = CacheKey(service, key);
        if (g_cache.contains(cacheKey) || g_readsQueued.contains(cacheKey))
            continue;
        if (!EnqueueLocked({0, Operation::Read, service, key, QString(), {}}))
            return;
        g_readsQueued.insert(cacheKey);
    }
}

namespace {

// Queues a write or removal; false when no keyring is available.
bool QueueChange(Operation op, const QString& service, const QString& key, const QString& value,
                 SecretStoreCallback callback)
{
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability == Availability::No)
            return false;
        const QString cacheKey = CacheKey(service, key);
        if (EnqueueLocked({0, op, service, key, value, std::move(callback)})) {
            g_cache.insert(cacheKey, op == Operation::Write ? std::optional<QString>(value) : std::nullopt);
            return true;
        }
        if (KeyringNotYetReachable())
            return false;
        log = FailAllLocked(&ended);
        ++g_callbacksRunning;
    }
    if (log)
        LogUnavailable(QStringLiteral("no keyring thread"));
    RunCallbacks(ended);
    return false;
}

} // namespace

HRESULT SecretStoreWrite(const QString& service, const QString& key, const QString& value,
                         SecretStoreCallback callback)
{
    return QueueChange(Operation::Write, service, key, value, std::move(callback)) ? S_OK : E_FAIL;
}

HRESULT SecretStoreRemove(const QString& service, const QString& key, SecretStoreCallback callback)
{
    return QueueChange(Operation::Remove, service, key, QString(), std::move(callback)) ? S_OK : S_FALSE;
}

bool SecretStoreFlush(int milliseconds)
{
    const QDeadlineTimer deadline(qMax(0, milliseconds));
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        // The keyring thread cannot wait for itself.
        const bool canWait = !OnKeyringThread();
        while (g_running || !g_queue.empty() || g_callbacksRunning > 0) {
            if (!canWait || !WaitLocked(deadline))
                break;
        }
        if (!g_running && g_queue.empty())
            return true;
        log = FailAllLocked(&ended);
        ++g_callbacksRunning;
    }
    if (log)
        LogUnavailable(QStringLiteral("no answer within %1 ms while flushing").arg(milliseconds));
    RunCallbacks(ended);
    return false;
}

bool SecretStoreAvailable()
{
    if (OnKeyringThread())
        return false;
    const QDeadlineTimer deadline(2 * qint64(TimeoutMs()));
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        for (;;) {
            if (g_availability != Availability::Unknown)
                return g_availability == Availability::Yes;
            if (!g_running && g_queue.empty()) {
                // Nothing is asking the keyring: ask it something harmless.
                const QString service = QStringLiteral("Telarix");
                const QString key = QStringLiteral("keyring-check");
                if (!EnqueueLocked({0, Operation::Read, service, key, QString(), {}})) {
                    if (KeyringNotYetReachable())
                        return false;
                    log = FailAllLocked(&ended);
                    ++g_callbacksRunning;
                    break;
                }
                g_readsQueued.insert(CacheKey(service, key));
            }
            if (!WaitLocked(deadline))
                return false;
        }
    }
    if (log)
        LogUnavailable(QStringLiteral("no keyring thread"));
    RunCallbacks(ended);
    return false;
}

void SecretStoreReset()
{
    QMutexLocker locker(&g_stateLock);
    g_availability = Availability::Unknown;
    g_unavailableLogged = false;
    g_cache.clear();
    g_changed.wakeAll();
}

void SecretStoreSetTimeout(int milliseconds)
{
    g_timeoutMs.store(qMax(1, milliseconds));
}
