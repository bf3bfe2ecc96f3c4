#pragma once

// Passwords in the system keyring (Secret Service through QtKeychain), one entry per
// (service, key) where the service is the settings store's application name ("Telarix" or
// "Telarix-<profile>"), so every account profile keeps its own secrets.
//
// The keyring is asked on a thread of its own ("keyring"), one operation at a time in the order
// the operations were started, because QtKeychain's jobs are not meant to be started from
// several threads and because a later write of a key must win over an earlier one. Callers never
// run an event loop for it: the store keeps a cache of what the keyring holds (or will hold once
// the queued operations have ended), filled by a read of the password keys when a settings
// store opens (SecretStorePreload). Writes and removals update the cache and return at once; their
// outcome reaches a callback. Only a read of a key the cache does not know yet waits, on a
// condition variable (no events are processed meanwhile), until the keyring answers or the time
// limit passes.
//
// The first failure to reach a keyring (no session bus, no Secret Service, an error, no answer
// within the time-out) marks the keyring unavailable until the next SecretStoreReset and logs so
// once; every operation still queued then fails, and from then on every call answers at once so
// the settings store keeps its scrambled form in its 0600 file instead.
//
// All functions may be called from any thread except the keyring thread itself, and need a
// QCoreApplication; without one the keyring counts as unavailable.

#include "foundation/zbtypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The settings keys that hold passwords: "pref_acctPassword", "pref_voipPassword",
// "custom_voipPassword", "custom_sessionPassword", "mem_proxyPassword", and "proxyPassword"
// followed by a proxy list position or by "Http" or "Https", and "profilePassword" followed by an
// account profile's 32 lower-case hexadecimal digits. The settings functions send these keys to
// the keyring.
bool IsSecretSettingsKey(const QString& key);

// Every key IsSecretSettingsKey marks in a store whose proxy list has `proxyEntries` entries.
QStringList SecretSettingsKeys(int proxyEntries);

// ---- keyring back end --------------------------------------------------------------------------

enum class SecretStatus {
    Ok,       // done; a read found a value
    NotFound, // a read or removal found no entry under the key
    Failed,   // no keyring answered, or it answered with an error
};

struct SecretAnswer {
    SecretStatus status = SecretStatus::Failed;
    QString value; // the secret of a successful read
    QString error; // what failed, for the log; never holds a secret
};

using SecretDone = std::function<void(const SecretAnswer&)>;

// What the store asks of a keyring. Each operation is started on the keyring thread, one at a
// time, and must call `done` exactly once, from any thread, during the call or later. An
// operation that has not answered within the time-out counts as failed and its late answer is
// ignored.
class SecretBackend
{
public:
    virtual ~SecretBackend() = default;
    virtual void Read(const QString& service, const QString& key, SecretDone done) = 0;
    virtual void Write(const QString& service, const QString& key, const QString& value, SecretDone done) = 0;
    virtual void Remove(const QString& service, const QString& key, SecretDone done) = 0;
};

// Replaces the keyring back end for the operations started from now on; null restores the system
// keyring. For tests.
void SecretStoreSetBackend(std::shared_ptr<SecretBackend> backend);

// ---- operations ---------------------------------------------------------------------------------

enum class SecretLookup {
    Found,       // the keyring holds a value
    NotFound,    // the keyring answered and holds nothing under that key
    Unavailable, // no keyring answered
};

// Called once per written or removed key, on whichever thread ended the operation (the keyring
// thread, or a thread in SecretStoreFlush), with no lock of this store held: true when the
// keyring took the operation, false when it did not (the caller keeps the value elsewhere).
using SecretStoreCallback = std::function<void(bool done)>;

// Reads a secret; *value is set only when Found. Answers from the cache; a key the cache does not
// know is read from the keyring, and the caller waits (without processing events) for at most
// twice the time-out; a wait that ends without an answer gives Unavailable for this call only.
SecretLookup SecretStoreRead(const QString& service, const QString& key, QString* value);

// Starts reading the keys the cache does not know yet, so that later reads find them.
void SecretStorePreload(const QString& service, const QStringList& keys);

// Queues a write: 0, after which reads of the key answer `value` and `callback` (may be empty)
// runs once with the outcome; E_FAIL when no keyring is available (nothing queued, no callback).
HRESULT SecretStoreWrite(const QString& service, const QString& key, const QString& value,
                         SecretStoreCallback callback = {});

// Queues a removal: 0, after which reads of the key answer NotFound and `callback` (may be empty)
// runs once with the outcome; S_FALSE when no keyring is available (nothing queued, no callback).
HRESULT SecretStoreRemove(const QString& service, const QString& key, SecretStoreCallback callback = {});

// Waits (without processing events) for at most `milliseconds` until every queued operation has
// ended and its callback has run. True when all were done in time. Otherwise what is left fails
// (callbacks with false, on the calling thread), the keyring counts as unavailable, and the
// result is false.
bool SecretStoreFlush(int milliseconds);

// True when a keyring answers. When that is not known yet, waits like SecretStoreRead for the
// first answer.
bool SecretStoreAvailable();

// Forgets the cached secrets and whether a keyring answers, so the next call asks again. Queued
// operations stay queued. SettingsInit calls it.
void SecretStoreReset();

// The time one keyring operation may take, in milliseconds (2000 unless changed).
void SecretStoreSetTimeout(int milliseconds);
