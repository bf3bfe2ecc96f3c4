#include "foundation/secretstore.h"

#include "foundation/log.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Password keys other than the proxy list's entries.
const char* const kFixedSecretKeys[] = {
    "pref_acctPassword", "pref_voipPassword",  "custom_voipPassword", "custom_sessionPassword",
    "mem_proxyPassword", "proxyPasswordHttp", "proxyPasswordHttps",
};

// Yes: a keyring answers. No: none is used, passwords go to the file. Refused: the person
// refused it, passwords stay in memory. Late: the end of a run stopped waiting for a keyring
// that is there; what is left stays in memory, and the file is not written behind the user's back.
enum class Availability { Unknown, Yes, No, Refused, Late };
enum class Operation { Read, Write, Remove };

struct Job {
    quint64 id = 0;
    Operation op = Operation::Read;
    QString service;
    QString key;
    QString value;
    SecretStoreCallback callback;
    // Times the keyring answered Busy to this job.
    int busyAnswers = 0;
};

// A job that has ended and the outcome its callback gets.
struct Ended {
    SecretStoreCallback callback;
    SecretOutcome outcome = SecretOutcome::NoKeyring;
};

// Someone to tell once no read waits any more (SecretStoreWhenSettled).
struct Waiter {
    QPointer<QObject> context;
    std::function<void()> callback;
};

// Guards every variable of this block. Never held while a back end runs, a callback runs or a
// line is logged.
QMutex g_stateLock;
// Woken whenever a job ends, its callbacks have run, or the availability changes.
QWaitCondition g_changed;
Availability g_availability = Availability::Unknown;
bool g_unavailableLogged = false;
bool g_refusedLogged = false;
// Whether the running job was logged as slow; each answer lets the next stall be logged again.
bool g_slowLogged = false;
// Whether the running job has gone unanswered for the stall notice's time; each answer ends it.
bool g_stalled = false;
// Whether the stall handler was called for the present stall.
bool g_stallTold = false;
std::function<void()> g_stallHandler;
// (service, key) -> the secret, or nullopt when the keyring holds (or will hold) nothing.
QHash<QString, std::optional<QString>> g_cache;
// Cache keys with a read queued or running.
QSet<QString> g_readsQueued;
// Cache keys whose read ended without an answer: the keyring was refused, went away or was not
// waited for any longer. What they hold is unknown, not absent.
QSet<QString> g_readsUnanswered;
std::deque<Job> g_queue;
std::optional<Job> g_running;
// Threads between ending a job and the end of its callbacks.
int g_callbacksRunning = 0;
bool g_pumpPosted = false;
quint64 g_nextJobId = 0;
std::shared_ptr<SecretBackend> g_backend;
std::vector<Waiter> g_waiters;
bool g_dispatchPosted = false;
// Those to tell once a refused keyring is unlocked after all (SecretStoreWhenUnlocked); they
// join g_waiters then.
std::vector<Waiter> g_unlockWaiters;
// Whether the keyring thread watches the keyring for an unlock.
bool g_unlockWatched = false;

std::atomic<int> g_slowNoticeMs{2000};
std::atomic<int> g_stallNoticeMs{10000};

// A job the keyring answers Busy this often in a row has failed: a keyring that is merely slow
// answers Busy once per stall, after it can be reached again.
constexpr int kMaxBusyAnswers = 3;

// The keyring thread and the object whose thread affinity runs the jobs there. Created on first
// use, stopped when the application object is destroyed, never restarted: QtKeychain keeps a
// process-wide job queue that belongs to the thread that first used it. Lock order: g_stateLock
// may be held while taking g_threadLock, never the other way round.
QMutex g_threadLock;
QThread* g_thread = nullptr;
QObject* g_worker = nullptr;
bool g_threadStopped = false;

// How long the end of the application waits for the keyring to take queued writes and removals.
// The windows are gone by then; a keyring that has not taken them in this time is not waited for
// any longer, and those passwords are not kept: no box could tell that the file holds them.
constexpr int kExitFlushMs = 15000;

// How long the end of a run waits for a keyring that had stalled already, with a password waiting
// for it, when the person was told so: long enough for one that is just taking its time to take
// it, short enough that the program does not linger unseen after its windows are gone.
constexpr int kStalledFlushMs = 2000;

QString CacheKey(const QString& service, const QString& key)
{
    return service + QChar(0x1F) + key;
}

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool FailAllLocked(Availability to, std::vector<Ended>* ended);
void RunCallbacks(std::vector<Ended>& ended);
void WatchForUnlockLocked();

void StopKeyringThread()
{
    // What the keyring has not taken by now is kept in the settings file by the callbacks.
    SecretStoreFlush(kExitFlushMs);
    {
        // Reads still waiting for the keyring end unanswered: nothing is left to answer them.
        std::vector<Ended> ended;
        QMutexLocker locker(&g_stateLock);
        if (g_running || !g_queue.empty()) {
            FailAllLocked(Availability::Late, &ended);
            ++g_callbacksRunning;
            locker.unlock();
            RunCallbacks(ended);
        }
    }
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

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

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

enum class SecretService { There, NotThere, NoBus };

// Whether the session bus has a Secret Service, running or startable on demand; NoBus when no
// bus answers the question (never reached, or gone). Asks the bus itself, which answers at once
// whatever the keyring is doing. Keyring thread.
SecretService SecretServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return SecretService::NoBus;
    const QDBusReply<bool> running = daemon->isServiceRegistered(kSecretsName);
    if (!running.isValid())
        return SecretService::NoBus;
    if (running.value())
        return SecretService::There;
    const QDBusReply<QStringList> startable = daemon->call(QStringLiteral("ListActivatableNames"));
    if (!startable.isValid())
        return SecretService::NoBus;
    return startable.value().contains(kSecretsName) ? SecretService::There : SecretService::NotThere;
}

const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
// Long enough for a loaded keyring; these questions never show a prompt, so a keyring that can
// answer at all answers them at once.
constexpr int kKeyringQuestionMs = 10000;

// Whether the keyring holds an entry of `service` and `key` in a locked collection: a read whose
// unlock prompt was dismissed ends like one that found nothing, and only this tells the two
// apart. The search shows locked entries without unlocking them. Keyring thread.
bool LockedEntryExists(const QString& service, const QString& key)
{
    using Attributes = QMap<QString, QString>;
    static const bool registered = (qDBusRegisterMetaType<Attributes>(), true);
    Q_UNUSED(registered);
    Attributes attributes;
    attributes.insert(QStringLiteral("server"), service);
    attributes.insert(QStringLiteral("user"), key);
    QDBusMessage search =
        QDBusMessage::createMethodCall(kSecretsName, kSecretsPath, kServiceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search, QDBus::Block, kKeyringQuestionMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return false;
    return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

// Whether the keyring has no usable default collection: none was made (the prompt that chooses
// its password was dismissed) or it stays locked (its unlock prompt was dismissed). Both mean
// the person said no; a write then ends with a bare error. Nullopt when the keyring does not
// say. Keyring thread.
std::optional<bool> DefaultCollectionRefused()
{
    QDBusMessage alias =
        QDBusMessage::createMethodCall(kSecretsName, kSecretsPath, kServiceInterface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = QDBusConnection::sessionBus().call(alias, QDBus::Block, kKeyringQuestionMs);
    if (!collection.isValid())
        return std::nullopt;
    if (collection.value().path() == QLatin1String("/"))
        return true;
    QDBusMessage get = QDBusMessage::createMethodCall(kSecretsName, collection.value().path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> locked = QDBusConnection::sessionBus().call(get, QDBus::Block, kKeyringQuestionMs);
    if (!locked.isValid())
        return std::nullopt;
    return locked.value().variant().toBool();
}

// An error text that says a D-Bus call got no answer in time: the keyring was held up, whatever
// state its collections are in.
bool IsNoAnswer(const QString& text)
{
    for (const char* mark : {"NoReply", "Timeout", "timed out", "did not receive a reply"}) {
        if (text.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Answers Busy once the Secret Service answers on the bus again, however long that takes: a
// keyring held up for longer than a D-Bus call may wait (swapped out, stopped, still starting)
// is asked again only when it can answer. An error that was no missed answer, from a keyring
// whose default collection is missing or locked, followed a dismissed prompt: that answers
// Refused, so the prompt is not shown again and again. Keyring thread.
void AnswerBusyWhenReachable(const QString& error, const QString& detail, SecretDone done)
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
                                                             QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    // The largest time-out D-Bus has is its "no time-out".
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(ping, std::numeric_limits<int>::max());
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, error, detail, done] {
        watcher->deleteLater();
        if (!IsNoAnswer(detail) && DefaultCollectionRefused().value_or(false)) {
            done({SecretStatus::Refused, QString(), error + QStringLiteral(", the keyring's prompt was dismissed")});
            return;
        }
        done({SecretStatus::Busy, QString(), error});
    });
}

class QtKeychainBackend final : public SecretBackend
{
public:
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        Start(new QKeychain::ReadPasswordJob(service), service, key, std::move(done));
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setTextData(value);
        Start(job, service, key, std::move(done));
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        Start(new QKeychain::DeletePasswordJob(service), service, key, std::move(done));
    }
    bool Unlocked() override
    {
        // Blocking, on the keyring thread: the keyring answers these at once when it answers at all.
        return !DefaultCollectionRefused().value_or(true);
    }

private:
    static void Start(QKeychain::Job* job, const QString& service, const QString& key, SecretDone done)
    {
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        if (!SessionBusExpected()) {
            delete job;
            done({SecretStatus::Absent, QString(), QStringLiteral("no session bus")});
            return;
        }
        // A bus that answered when the job started and is gone when it fails was lost with the
        // desktop session, which is no sign that the keyring holds nothing.
        const bool busWasUp = QDBusConnection::sessionBus().isConnected();
        QObject::connect(job, &QKeychain::Job::finished, job, [done, service, key, busWasUp](QKeychain::Job* finished) {
            SecretAnswer answer;
            const QString error = QStringLiteral("error %1").arg(int(finished->error()));
            switch (finished->error()) {
            case QKeychain::NoError:
                answer.status = SecretStatus::Ok;
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                    answer.value = read->textData();
                break;
            case QKeychain::EntryNotFound:
                // A read whose unlock prompt was dismissed finds nothing too; the entry is still
                // there, and must not be taken for a password never stored.
                if (qobject_cast<QKeychain::ReadPasswordJob*>(finished) && LockedEntryExists(service, key)) {
                    answer = {SecretStatus::Refused, QString(), error + QStringLiteral(", the keyring stays locked")};
                    break;
                }
                answer.status = SecretStatus::NotFound;
                break;
            case QKeychain::AccessDeniedByUser:
            case QKeychain::AccessDenied:
                // The unlock prompt was cancelled (the keyring stays locked): the person said no.
                answer = {SecretStatus::Refused, QString(), error};
                break;
            case QKeychain::NoBackendAvailable:
            case QKeychain::NotImplemented:
                answer = {SecretStatus::Absent, QString(), error};
                break;
            case QKeychain::OtherError:
                // Among other errors this is a D-Bus call that the keyring did not answer in time,
                // which says nothing about whether it is there; the bus does.
                switch (SecretServiceOnBus()) {
                case SecretService::There:
                    AnswerBusyWhenReachable(error, finished->errorString(), done);
                    return;
                case SecretService::NotThere:
                    answer = {SecretStatus::Absent, QString(), error + QStringLiteral(", no Secret Service on the bus")};
                    break;
                case SecretService::NoBus:
                    answer = busWasUp ? SecretAnswer{SecretStatus::Lost, QString(), error}
                                      : SecretAnswer{SecretStatus::Absent, QString(), error + QStringLiteral(", no session bus")};
                    break;
                }
                break;
            default:
                answer = {SecretStatus::Failed, QString(), error};
                break;
            }
            done(answer);
        });
        job->start();
    }
};

// ---- the queue ----------------------------------------------------------------------------------

void Pump();
void DispatchSettled();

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

// Lock held. Once no read waits, has the GUI thread tell those waiting for that.
void PostDispatchLocked()
{
    if (g_waiters.empty() || !g_readsQueued.isEmpty() || g_dispatchPosted)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    g_dispatchPosted = true;
    QMetaObject::invokeMethod(app, &DispatchSettled, Qt::QueuedConnection);
}

// GUI thread.
void DispatchSettled()
{
    std::vector<Waiter> waiters;
    {
        QMutexLocker locker(&g_stateLock);
        g_dispatchPosted = false;
        // Reads queued since the dispatch was posted post it again when they are answered.
        if (!g_readsQueued.isEmpty())
            return;
        waiters.swap(g_waiters);
    }
    for (Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.callback();
    }
}

// ---- a refused keyring unlocked later ---------------------------------------------------------

// A keyring left locked at its prompt may be unlocked later by another program (the desktop's
// keyring manager, or another application's prompt answered). The Secret Service says so with
// signals: CollectionChanged on the service, ItemChanged on the collection, PropertiesChanged for
// its Locked property. Any of them makes the store look again; then the reads the refusal left
// unanswered are asked again. Lives on the keyring thread.
class UnlockWatch : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void Changed()
    {
        // One look for a burst of signals (an unlock changes every item).
        if (m_lookPosted)
            return;
        m_lookPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_lookPosted = false;
            Look();
        });
    }

private:
    void Look();
    bool m_lookPosted = false;
};

void KeyringUnlocked();

// Keyring thread. Whether the refused keyring is unlocked now; if so, it is used again.
void UnlockWatchLook()
{
    std::shared_ptr<SecretBackend> backend;
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Refused)
            return;
        backend = g_backend;
    }
    if (!backend) {
        static const auto keychain = std::make_shared<QtKeychainBackend>();
        backend = keychain;
    }
    if (backend->Unlocked())
        KeyringUnlocked();
}

void UnlockWatch::Look()
{
    UnlockWatchLook();
}

// Keyring thread. Connects the watch once.
void StartUnlockWatch()
{
    static UnlockWatch* watch = nullptr;
    if (watch)
        return;
    watch = new UnlockWatch;
    QObject::connect(QThread::currentThread(), &QThread::finished, watch, &QObject::deleteLater);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const char* slot = SLOT(Changed());
    bus.connect(kSecretsName, QString(), kServiceInterface, QStringLiteral("CollectionChanged"), watch, slot);
    bus.connect(kSecretsName, QString(), kServiceInterface, QStringLiteral("CollectionCreated"), watch, slot);
    bus.connect(kSecretsName, QString(), QStringLiteral("org.freedesktop.Secret.Collection"),
                QStringLiteral("ItemChanged"), watch, slot);
    bus.connect(kSecretsName, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), watch, slot);
    // An unlock between the refusal and these connections sent its signals to no one.
    watch->Changed();
}

// Lock held. Has the keyring thread watch for an unlock, once per process.
void WatchForUnlockLocked()
{
    if (g_unlockWatched || !SessionBusExpected())
        return;
    // A test's keyring double has no bus to watch.
    if (g_backend)
        return;
    QObject* worker = KeyringWorker();
    if (!worker)
        return;
    g_unlockWatched = true;
    QMetaObject::invokeMethod(worker, &StartUnlockWatch, Qt::QueuedConnection);
}

// The keyring the person refused is unlocked now: it is used again, and what it withheld is
// read again. Any thread but the keyring thread's own waits.
void KeyringUnlocked()
{
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Refused)
            return;
        g_availability = Availability::Unknown;
        g_refusedLogged = false;
        const QSet<QString> withheld = std::exchange(g_readsUnanswered, {});
        for (const QString& cacheKey : withheld) {
            const qsizetype split = cacheKey.indexOf(QChar(0x1F));
            if (split < 0 || g_readsQueued.contains(cacheKey))
                continue;
            if (EnqueueLocked({0, Operation::Read, cacheKey.left(split), cacheKey.mid(split + 1), QString(), {}}))
                g_readsQueued.insert(cacheKey);
        }
        for (Waiter& waiter : g_unlockWaiters)
            g_waiters.push_back(std::move(waiter));
        g_unlockWaiters.clear();
        PostDispatchLocked();
        g_changed.wakeAll();
    }
    LogMessage(QStringLiteral("Gui: Keyring: unlocked; its passwords are read again"), LogMinimum);
}

// Lock held. Stops using the keyring (`to` is No or Refused) and takes every job that has not
// ended, which ends with the matching outcome. True when the caller is to log the change.
bool FailAllLocked(Availability to, std::vector<Ended>* ended)
{
    const SecretOutcome outcome = to == Availability::Refused ? SecretOutcome::Refused
        : to == Availability::Late                         ? SecretOutcome::NotTaken
                                                           : SecretOutcome::NoKeyring;
    // A keyring that answers no read at all is none, and what the file lacks is not stored; one
    // that was refused, not waited for any longer, or waited for while it stalled (it is there)
    // and then failed leaves its reads unknown.
    const bool unknown = to != Availability::No || g_slowLogged;
    if (g_running) {
        if (unknown && g_running->op == Operation::Read)
            g_readsUnanswered.insert(CacheKey(g_running->service, g_running->key));
        ended->push_back({std::move(g_running->callback), outcome});
        g_running.reset();
    }
    for (Job& job : g_queue) {
        if (unknown && job.op == Operation::Read)
            g_readsUnanswered.insert(CacheKey(job.service, job.key));
        ended->push_back({std::move(job.callback), outcome});
    }
    g_queue.clear();
    g_readsQueued.clear();
    g_cache.clear();
    const bool changed = g_availability != to;
    g_availability = to;
    g_changed.wakeAll();
    PostDispatchLocked();
    if (to == Availability::Refused)
        WatchForUnlockLocked();
    if (to == Availability::Late)
        return false;
    bool& logged = to == Availability::Refused ? g_refusedLogged : g_unavailableLogged;
    if (!changed || logged)
        return false;
    logged = true;
    return true;
}

void LogUnavailable(const QString& why)
{
    LogMessage(QStringLiteral("Gui: No keyring available; passwords are stored in the settings file"), LogMinimum);
    LogMessage(QStringLiteral("Gui: Keyring: %1").arg(why), LogMore);
}

void LogRefused(const QString& why)
{
    LogMessage(QStringLiteral("Gui: Keyring: access refused; passwords are kept for this run only"), LogMinimum);
    LogMessage(QStringLiteral("Gui: Keyring: %1").arg(why), LogMore);
}

// Runs the callbacks of ended jobs (lock not held), then lets the next job start.
void RunCallbacks(std::vector<Ended>& ended)
{
    for (Ended& e : ended) {
        if (e.callback)
            e.callback(e.outcome);
    }
    QMutexLocker locker(&g_stateLock);
    --g_callbacksRunning;
    g_changed.wakeAll();
    if (!g_queue.empty())
        PostPumpLocked();
}

// Ends the running job `id` with the back end's answer; ignored when that job has already ended
// (its answer comes after the store stopped waiting for it).
void Finish(quint64 id, const SecretAnswer& answer)
{
    std::vector<Ended> ended;
    enum class Log { None, Busy, Unavailable, Refused, Lost } log = Log::None;
    {
        QMutexLocker locker(&g_stateLock);
        if (!g_running || g_running->id != id)
            return;
        const Operation op = g_running->op;
        SecretStatus status = answer.status;
        if (status == SecretStatus::NotFound && op == Operation::Write)
            status = SecretStatus::Failed;
        if (status == SecretStatus::Busy && g_running->busyAnswers + 1 >= kMaxBusyAnswers)
            status = SecretStatus::Failed;
        switch (status) {
        case SecretStatus::Ok:
        case SecretStatus::NotFound: {
            Job job = std::move(*g_running);
            g_running.reset();
            g_slowLogged = false;
            g_stalled = false;
            g_stallTold = false;
            if (g_availability == Availability::Unknown)
                g_availability = Availability::Yes;
            if (op == Operation::Read) {
                const QString cacheKey = CacheKey(job.service, job.key);
                g_readsQueued.remove(cacheKey);
                // A write or removal queued after the read decides what the key holds.
                if (!g_cache.contains(cacheKey) && g_availability == Availability::Yes)
                    g_cache.insert(cacheKey, status == SecretStatus::Ok ? std::optional<QString>(answer.value)
                                                                       : std::nullopt);
                PostDispatchLocked();
            }
            ended.push_back({std::move(job.callback), SecretOutcome::Done});
            break;
        }
        case SecretStatus::Busy: {
            // Asked again first, before anything queued after it.
            Job job = std::move(*g_running);
            g_running.reset();
            ++job.busyAnswers;
            g_queue.push_front(std::move(job));
            log = Log::Busy;
            break;
        }
        case SecretStatus::Refused:
            log = FailAllLocked(Availability::Refused, &ended) ? Log::Refused : Log::None;
            break;
        case SecretStatus::Absent:
        case SecretStatus::Failed:
            log = FailAllLocked(Availability::No, &ended) ? Log::Unavailable : Log::None;
            break;
        case SecretStatus::Lost:
            // As at the end of a run: reads unanswered stay unknown, and nothing typed from now
            // on goes into the settings file in place of the keyring.
            log = g_availability == Availability::Late ? Log::None : Log::Lost;
            FailAllLocked(Availability::Late, &ended);
            break;
        }
        ++g_callbacksRunning;
        g_changed.wakeAll();
    }
    const QString why = answer.error.isEmpty() ? QStringLiteral("failed") : answer.error;
    switch (log) {
    case Log::Busy:
        LogMessage(QStringLiteral("Gui: Keyring: no answer (%1); asking again").arg(why), LogMore);
        break;
    case Log::Unavailable:
        LogUnavailable(why);
        break;
    case Log::Refused:
        LogRefused(why);
        break;
    case Log::Lost:
        LogMessage(QStringLiteral("Gui: Keyring: the session bus went away (%1); passwords are kept for this run only")
                       .arg(why),
                   LogMinimum);
        break;
    case Log::None:
        break;
    }
    RunCallbacks(ended);
}

// The running job `id` has not been answered for a while: said once, for the log.
void NoteSlow(quint64 id)
{
    {
        QMutexLocker locker(&g_stateLock);
        if (!g_running || g_running->id != id || g_slowLogged)
            return;
        g_slowLogged = true;
    }
    LogMessage(QStringLiteral("Gui: Keyring: still waiting for an answer"), LogMinimum);
}

// Lock held. Whether a password write has not ended yet.
bool WritePendingLocked()
{
    if (g_running && g_running->op == Operation::Write)
        return true;
    for (const Job& job : g_queue) {
        if (job.op == Operation::Write)
            return true;
    }
    return false;
}

// Lock held. Once per stall, while a password write waits behind it, has the keyring thread call
// the stall handler (never from here: the caller may hold a lock the handler takes).
void TellStallLocked()
{
    if (!g_stalled || g_stallTold || !g_stallHandler || !WritePendingLocked())
        return;
    QObject* worker = KeyringWorker();
    if (!worker)
        return;
    g_stallTold = true;
    QMetaObject::invokeMethod(
        worker,
        [] {
            std::function<void()> handler;
            {
                QMutexLocker locker(&g_stateLock);
                handler = g_stallHandler;
            }
            if (handler)
                handler();
        },
        Qt::QueuedConnection);
}

// The running job `id` has not been answered for the stall notice's time.
void NoteStalled(quint64 id)
{
    QMutexLocker locker(&g_stateLock);
    if (!g_running || g_running->id != id)
        return;
    g_stalled = true;
    TellStallLocked();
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
        // The value stays for as long as the job may have to be started again.
        g_running = Job{job.id, job.op, job.service, job.key, job.value, std::move(job.callback), job.busyAnswers};
        backend = g_backend;
    }
    if (!backend) {
        static const auto keychain = std::make_shared<QtKeychainBackend>();
        backend = keychain;
    }
    const quint64 id = job.id;
    // Runs on this thread; the job goes on waiting whatever it says.
    QTimer::singleShot(g_slowNoticeMs.load(), [id] { NoteSlow(id); });
    QTimer::singleShot(g_stallNoticeMs.load(), [id] { NoteStalled(id); });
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

// Lock held. Whether a write or removal has not ended yet, or callbacks still run.
bool ChangesPendingLocked()
{
    if (g_callbacksRunning > 0 || (g_running && g_running->op != Operation::Read))
        return true;
    for (const Job& job : g_queue) {
        if (job.op != Operation::Read)
            return true;
    }
    return false;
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
    const bool gui = OnGuiThread();
    const QString cacheKey = CacheKey(service, key);
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        for (;;) {
            if (g_availability == Availability::No || g_availability == Availability::Refused
                || g_availability == Availability::Late)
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
                    log = FailAllLocked(Availability::No, &ended);
                    ++g_callbacksRunning;
                    break;
                }
                g_readsQueued.insert(cacheKey);
            }
            if (gui)
                return SecretLookup::Pending;
            g_changed.wait(&g_stateLock);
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
    if (g_availability == Availability::No || g_availability == Availability::Refused
        || g_availability == Availability::Late)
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

bool SecretStoreReadPending(const QString& service, const QString& key)
{
    QMutexLocker locker(&g_stateLock);
    return g_readsQueued.contains(CacheKey(service, key));
}

bool SecretStoreReadsPending()
{
    QMutexLocker locker(&g_stateLock);
    return !g_readsQueued.isEmpty();
}

void SecretStoreWhenSettled(QObject* context, std::function<void()> callback)
{
    if (!context || !callback)
        return;
    QMutexLocker locker(&g_stateLock);
    g_waiters.push_back({QPointer<QObject>(context), std::move(callback)});
    PostDispatchLocked();
}

namespace {

// Queues a write or removal.
SecretQueued QueueChange(Operation op, const QString& service, const QString& key, const QString& value,
                         SecretStoreCallback callback)
{
    std::vector<Ended> ended;
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability == Availability::No)
            return SecretQueued::NoKeyring;
        if (g_availability == Availability::Refused || g_availability == Availability::Late)
            return SecretQueued::Refused;
        const QString cacheKey = CacheKey(service, key);
        if (EnqueueLocked({0, op, service, key, value, std::move(callback)})) {
            g_cache.insert(cacheKey, op == Operation::Write ? std::optional<QString>(value) : std::nullopt);
            // A keyring stalled already: the person hears now that this password waits for it.
            TellStallLocked();
            return SecretQueued::Queued;
        }
        if (KeyringNotYetReachable())
            return SecretQueued::NoKeyring;
        log = FailAllLocked(Availability::No, &ended);
        ++g_callbacksRunning;
    }
    if (log)
        LogUnavailable(QStringLiteral("no keyring thread"));
    RunCallbacks(ended);
    return SecretQueued::NoKeyring;
}

} // namespace

SecretQueued SecretStoreWrite(const QString& service, const QString& key, const QString& value,
                              SecretStoreCallback callback)
{
    return QueueChange(Operation::Write, service, key, value, std::move(callback));
}

SecretQueued SecretStoreRemove(const QString& service, const QString& key, SecretStoreCallback callback)
{
    return QueueChange(Operation::Remove, service, key, QString(), std::move(callback));
}

bool SecretStoreFlush(int milliseconds)
{
    std::vector<Ended> ended;
    int left = 0;
    {
        QMutexLocker locker(&g_stateLock);
        if (g_stallTold)
            milliseconds = qMin(milliseconds, kStalledFlushMs);
        const QDeadlineTimer deadline(qMax(0, milliseconds));
        // The keyring thread cannot wait for itself.
        const bool canWait = !OnKeyringThread();
        while (ChangesPendingLocked()) {
            if (!canWait || !g_changed.wait(&g_stateLock, deadline))
                break;
        }
        if (!ChangesPendingLocked())
            return true;
        left = int(g_queue.size()) + (g_running ? 1 : 0);
        // Said below instead of the notice of a missing keyring: this one is there, but late.
        FailAllLocked(Availability::Late, &ended);
        ++g_callbacksRunning;
    }
    LogMessage(QStringLiteral("Gui: Keyring: no answer within %1 ms; %2 operation(s) not waited for, their "
                              "passwords are not kept")
                   .arg(milliseconds)
                   .arg(left),
               LogMinimum);
    RunCallbacks(ended);
    return false;
}

bool SecretStoreAvailable()
{
    if (OnKeyringThread())
        return false;
    const bool gui = OnGuiThread();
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
                    log = FailAllLocked(Availability::No, &ended);
                    ++g_callbacksRunning;
                    break;
                }
                g_readsQueued.insert(CacheKey(service, key));
            }
            if (gui)
                return false;
            g_changed.wait(&g_stateLock);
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
    g_refusedLogged = false;
    g_slowLogged = false;
    // A new start tells a stall that goes on anew.
    g_stallTold = false;
    g_cache.clear();
    g_readsUnanswered.clear();
    g_changed.wakeAll();
}

void SecretStoreWhenUnlocked(QObject* context, std::function<void()> callback)
{
    if (!context || !callback)
        return;
    QMutexLocker locker(&g_stateLock);
    g_unlockWaiters.push_back({QPointer<QObject>(context), std::move(callback)});
}

void SecretStoreCheckUnlocked()
{
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Refused)
            return;
    }
    if (QObject* worker = KeyringWorker())
        QMetaObject::invokeMethod(worker, &UnlockWatchLook, Qt::QueuedConnection);
}

void SecretStoreSetStallHandler(std::function<void()> handler)
{
    QMutexLocker locker(&g_stateLock);
    g_stallHandler = std::move(handler);
}

void SecretStoreSetStallNotice(int milliseconds)
{
    g_stallNoticeMs.store(qMax(1, milliseconds));
}

void SecretStoreSetSlowNotice(int milliseconds)
{
    g_slowNoticeMs.store(qMax(1, milliseconds));
}

bool SecretStoreWithheld(const QString& service, const QString& key)
{
    QMutexLocker locker(&g_stateLock);
    return g_availability == Availability::Refused || g_readsUnanswered.contains(CacheKey(service, key));
}

#include "secretstore.moc"
