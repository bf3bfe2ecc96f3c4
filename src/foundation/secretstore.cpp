#include "foundation/secretstore.h"

#include "foundation/log.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {

enum class Availability { Unknown, Yes, No };

// Guards every variable of this block. Never held while waiting for the keyring.
QMutex g_stateLock;
Availability g_availability = Availability::Unknown;
bool g_unavailableLogged = false;
// (service, key) -> the secret, or nullopt when the keyring is known to hold nothing.
QHash<QString, std::optional<QString>> g_cache;

std::atomic<int> g_timeoutMs{2000};

// The keyring thread and the object whose thread affinity runs the jobs there. Created on first
// use, stopped when the application object is destroyed, never restarted: QtKeychain keeps a
// process-wide job queue that belongs to the thread that first used it.
QMutex g_threadLock;
QThread* g_thread = nullptr;
QObject* g_worker = nullptr;
bool g_threadStopped = false;

QString CacheKey(const QString& service, const QString& key)
{
    return service + QChar(0x1F) + key;
}

void StopKeyringThread()
{
    QMutexLocker locker(&g_threadLock);
    g_threadStopped = true;
    if (!g_thread)
        return;
    g_thread->quit();
    if (g_thread->wait(3000)) {
        delete g_thread;
    }
    // A thread stuck in a keyring call is left to the end of the process rather than deleted
    // while it runs.
    g_thread = nullptr;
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

enum class Operation { Read, Write, Remove };

// One request's answer, shared by the waiting caller and the keyring thread.
struct Reply {
    QMutex lock; // guards every field
    QObject* waiter = nullptr; // lives in the caller's thread while it waits
    QEventLoop* loop = nullptr;
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

void Complete(const std::shared_ptr<Reply>& reply, QKeychain::Error error, const QString& text)
{
    QMutexLocker locker(&reply->lock);
    reply->done = true;
    reply->error = error;
    reply->text = text;
    // Posting to the waiter is safe while the lock is held: the caller clears the pointer
    // under the same lock before it deletes the object.
    if (reply->waiter) {
        QEventLoop* loop = reply->loop;
        QMetaObject::invokeMethod(reply->waiter, [loop] { loop->quit(); }, Qt::QueuedConnection);
    }
}

void StartJob(Operation op, const QString& service, const QString& key, const QString& value,
              const std::shared_ptr<Reply>& reply)
{
    QKeychain::Job* job = nullptr;
    switch (op) {
    case Operation::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case Operation::Write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(value);
        job = write;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply, op](QKeychain::Job* done) {
        QString text;
        if (op == Operation::Read && done->error() == QKeychain::NoError)
            text = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
        Complete(reply, done->error(), text);
    });
    job->start();
}

// Runs one keyring operation on the keyring thread and waits for it in a local event loop.
// nullopt on a time-out or when no keyring thread can run.
std::optional<QKeychain::Error> RunJob(Operation op, const QString& service, const QString& key,
                                       const QString& value, QString* text)
{
    QObject* worker = KeyringWorker();
    if (!worker || QThread::currentThread() == worker->thread())
        return std::nullopt;

    auto reply = std::make_shared<Reply>();
    QEventLoop loop;
    QObject waiter;
    {
        QMutexLocker locker(&reply->lock);
        reply->waiter = &waiter;
        reply->loop = &loop;
    }
    QMetaObject::invokeMethod(
        worker, [op, service, key, value, reply] { StartJob(op, service, key, value, reply); },
        Qt::QueuedConnection);

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(g_timeoutMs.load());
    bool finished = false;
    {
        QMutexLocker locker(&reply->lock);
        finished = reply->done;
    }
    // User input stays queued meanwhile, so no click can re-enter the caller's code.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    QMutexLocker locker(&reply->lock);
    reply->waiter = nullptr;
    reply->loop = nullptr;
    if (!reply->done)
        return std::nullopt;
    if (text)
        *text = reply->text;
    return reply->error;
}

void MarkUnavailable(const QString& why)
{
    bool log = false;
    {
        QMutexLocker locker(&g_stateLock);
        g_availability = Availability::No;
        g_cache.clear();
        if (!g_unavailableLogged) {
            g_unavailableLogged = true;
            log = true;
        }
    }
    if (log) {
        LogMessage(QStringLiteral("Gui: No keyring available; passwords are stored in the settings file"),
                   LogMinimum);
        LogMessage(QStringLiteral("Gui: Keyring: %1").arg(why), LogMore);
    }
}

void MarkAvailable()
{
    QMutexLocker locker(&g_stateLock);
    if (g_availability == Availability::Unknown)
        g_availability = Availability::Yes;
}

QString Describe(const std::optional<QKeychain::Error>& error)
{
    if (!error)
        return QStringLiteral("no answer within %1 ms").arg(g_timeoutMs.load());
    return QStringLiteral("error %1").arg(int(*error));
}

} // namespace

bool IsSecretSettingsKey(const QString& key)
{
    static const QRegularExpression proxyEntry(QStringLiteral("^proxyPassword[0-9]+$"));
    const QString k = key.trimmed();
    return k == QLatin1String("pref_acctPassword") || k == QLatin1String("pref_voipPassword")
        || k == QLatin1String("custom_voipPassword") || k == QLatin1String("mem_proxyPassword")
        || proxyEntry.match(k).hasMatch();
}

SecretLookup SecretStoreRead(const QString& service, const QString& key, QString* value)
{
    const QString cacheKey = CacheKey(service, key);
    {
        QMutexLocker locker(&g_stateLock);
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
    }

    QString text;
    const auto error = RunJob(Operation::Read, service, key, QString(), &text);
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        MarkAvailable();
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Yes)
            return SecretLookup::Unavailable;
        if (*error == QKeychain::EntryNotFound) {
            g_cache.insert(cacheKey, std::nullopt);
            return SecretLookup::NotFound;
        }
        g_cache.insert(cacheKey, text);
        if (value)
            *value = text;
        return SecretLookup::Found;
    }
    MarkUnavailable(Describe(error));
    return SecretLookup::Unavailable;
}

HRESULT SecretStoreWrite(const QString& service, const QString& key, const QString& value)
{
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability == Availability::No)
            return E_FAIL;
    }
    const auto error = RunJob(Operation::Write, service, key, value, nullptr);
    if (error == QKeychain::NoError) {
        MarkAvailable();
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Yes)
            return E_FAIL;
        g_cache.insert(CacheKey(service, key), value);
        return S_OK;
    }
    MarkUnavailable(Describe(error));
    return E_FAIL;
}

HRESULT SecretStoreRemove(const QString& service, const QString& key)
{
    const QString cacheKey = CacheKey(service, key);
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability == Availability::No)
            return S_FALSE;
        const auto it = g_cache.constFind(cacheKey);
        if (it != g_cache.constEnd() && !it->has_value())
            return S_OK;
    }
    const auto error = RunJob(Operation::Remove, service, key, QString(), nullptr);
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        MarkAvailable();
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Yes)
            return S_FALSE;
        g_cache.insert(cacheKey, std::nullopt);
        return S_OK;
    }
    if (!error) {
        MarkUnavailable(Describe(error));
        return S_FALSE;
    }
    // The keyring answered but kept the entry (or reported that nothing was deleted): forget
    // the cached value so the next read asks again.
    {
        QMutexLocker locker(&g_stateLock);
        g_cache.remove(cacheKey);
    }
    LogMessage(QStringLiteral("Gui: Keyring: removing %1 failed: %2").arg(key, Describe(error)),
               LogMinimum);
    return E_FAIL;
}

bool SecretStoreAvailable()
{
    {
        QMutexLocker locker(&g_stateLock);
        if (g_availability != Availability::Unknown)
            return g_availability == Availability::Yes;
    }
    QString ignored;
    SecretStoreRead(QStringLiteral("Telarix"), QStringLiteral("keyring-check"), &ignored);
    QMutexLocker locker(&g_stateLock);
    return g_availability == Availability::Yes;
}

void SecretStoreReset()
{
    QMutexLocker locker(&g_stateLock);
    g_availability = Availability::Unknown;
    g_unavailableLogged = false;
    g_cache.clear();
}

void SecretStoreSetTimeout(int milliseconds)
{
    g_timeoutMs.store(qMax(1, milliseconds));
}
