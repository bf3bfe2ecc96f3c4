#pragma once

// Passwords in the system keyring (Secret Service through QtKeychain), one entry per
// (service, key) where the service is the settings store's application name ("Telarix" or
// "Telarix-<profile>"), so every account profile keeps its own secrets.
//
// The keyring is asked on a thread of its own ("keyring"), one operation at a time in the order
// the operations were started, because QtKeychain's jobs are not meant to be started from
// several threads and because a later write of a key must win over an earlier one. The store
// keeps a cache of what the keyring holds (or will hold once the queued operations have ended),
// filled by a read of the password keys when a settings store opens (SecretStorePreload).
// Writes and removals update the cache and return at once; their outcome reaches a callback.
//
// A keyring that is there is waited for as long as it takes: one that is loading, swapped out or
// showing its own prompt (to unlock it, or to make a first keyring) answers when it answers.
// Nothing here ever has the GUI thread wait for it: a read of a key the cache does not know yet
// answers Pending there, and SecretStoreWhenSettled says when the answers are in. Other threads
// wait for the answer on a condition variable. A keyring that has not answered after a while is
// logged once as slow ("Gui: Keyring: still waiting for an answer"), and nothing else changes.
//
// Only these end the use of the keyring until the next SecretStoreReset, and fail every
// operation still queued:
// - no keyring service: no session bus, or no Secret Service on it (neither running nor
//   startable), or a keyring that answers with errors: passwords go to the 0600 settings file
//   (the log says so once);
// - the person refused: they cancelled the keyring's prompt, or it stays locked. Passwords are
//   then kept in memory for this run only (the log says so once). A read whose unlock prompt was
//   dismissed counts as a refusal, never as "nothing stored"; so does a write whose prompt to make
//   a first keyring was dismissed, never as a busy or missing keyring.
//
// All functions may be called from any thread except the keyring thread itself, and need a
// QCoreApplication; without one the keyring counts as unavailable.

#include "foundation/zbtypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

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
    Absent,   // no keyring service on this desktop
    Refused,  // the person refused: the keyring's prompt was cancelled, or it stays locked
    Busy,     // the keyring is there but gave no answer this time (a call that timed out): ask again
    Failed,   // the keyring answered with an error
    Lost,     // the session bus went away before the keyring answered (the desktop session is
              // ending): what it holds is unknown, and nothing more is asked of it
};

struct SecretAnswer {
    SecretStatus status = SecretStatus::Failed;
    QString value; // the secret of a successful read
    QString error; // what failed, for the log; never holds a secret
};

using SecretDone = std::function<void(const SecretAnswer&)>;

// What the store asks of a keyring. Each operation is started on the keyring thread, one at a
// time, and must call `done` exactly once, from any thread, during the call or later; the store
// waits for it as long as it takes. An operation answered Busy is started again (a few times at
// most; then it counts as Failed), so a back end answers Busy only once the keyring can be
// asked again.
class SecretBackend
{
public:
    virtual ~SecretBackend() = default;
    virtual void Read(const QString& service, const QString& key, SecretDone done) = 0;
    virtual void Write(const QString& service, const QString& key, const QString& value, SecretDone done) = 0;
    virtual void Remove(const QString& service, const QString& key, SecretDone done) = 0;
    // Whether a keyring the person refused (left locked at its prompt) is unlocked now, by
    // another program. Asked on the keyring thread, and answered there; it may block briefly.
    virtual bool Unlocked() { return false; }
};

// Replaces the keyring back end for the operations started from now on; null restores the system
// keyring. For tests.
void SecretStoreSetBackend(std::shared_ptr<SecretBackend> backend);

// ---- operations ---------------------------------------------------------------------------------

enum class SecretLookup {
    Found,       // the keyring holds a value
    NotFound,    // the keyring answered and holds nothing under that key
    Pending,     // the keyring has not answered yet (GUI thread only: other threads wait)
    Unavailable, // no keyring is used: none answers, or the person refused it
};

// Where a written or removed secret ended up.
enum class SecretOutcome {
    Done,      // the keyring took the operation
    NoKeyring, // no keyring took it: the caller keeps the value in the settings file
    Refused,   // the person refused the keyring: the caller keeps the value for this run only
    NotTaken,  // the end of a run stopped waiting for a late keyring: the value is not kept
               // anywhere new (the box that would name the settings file can no longer be shown)
};

// Called once per written or removed key, on whichever thread ended the operation (the keyring
// thread, or a thread in SecretStoreFlush), with no lock of this store held.
using SecretStoreCallback = std::function<void(SecretOutcome outcome)>;

// Reads a secret; *value is set only when Found. Answers from the cache; a key the cache does not
// know is read from the keyring: the GUI thread gets Pending at once, any other thread waits for
// the answer (without processing events).
SecretLookup SecretStoreRead(const QString& service, const QString& key, QString* value);

// Starts reading the keys the cache does not know yet, so that later reads find them.
void SecretStorePreload(const QString& service, const QStringList& keys);

// Whether a read of the key is queued or under way (the keyring has not answered it yet).
bool SecretStoreReadPending(const QString& service, const QString& key);
// Whether any read is.
bool SecretStoreReadsPending();
// Whether the keyring's answer for the key is withheld in this run: the person refused the
// keyring (dismissed its prompt, or it stays locked), or the key's read ended unanswered (the
// keyring went away or was not waited for any longer). What it holds is unknown, not absent.
bool SecretStoreWithheld(const QString& service, const QString& key);

// Runs `callback` on the GUI thread, once no read waits for the keyring any more (each read
// answered, or the keyring no longer used); later, from the event loop, also when none waits
// now. Nothing runs when `context`, an object of the GUI thread, is gone by then. GUI thread.
void SecretStoreWhenSettled(QObject* context, std::function<void()> callback);

// How a write or removal was taken.
enum class SecretQueued {
    Queued,    // the callback (may be empty) runs once with the outcome; reads of the key answer
               // the new value (or NotFound after a removal) meanwhile
    NoKeyring, // no keyring is used: nothing queued, no callback
    Refused,   // the person refused the keyring: nothing queued, no callback
};

SecretQueued SecretStoreWrite(const QString& service, const QString& key, const QString& value,
                              SecretStoreCallback callback = {});
SecretQueued SecretStoreRemove(const QString& service, const QString& key, SecretStoreCallback callback = {});

// Waits (without processing events) for at most `milliseconds` (at most 2 s once the stall
// handler has run for the present stall) until every queued write and removal has ended and its callback has run; reads are not waited for. True when all were done
// in time. Otherwise everything left ends with NotTaken (callbacks on the calling thread), the
// keyring is not used any more (later writes answer Refused), the log says so, and the result is
// false. For the end of a run: the keyring is there but late, and a password it never took is
// not written to the settings file at a moment no box can tell the user so.
bool SecretStoreFlush(int milliseconds);

// Runs `callback` on the GUI thread once, after a keyring the person refused is unlocked after
// all (another program unlocked it) and the reads it withheld are answered again; nothing runs
// when `context`, an object of the GUI thread, is gone by then. The store notices an unlock from
// the keyring's own signals, or when SecretStoreCheckUnlocked asks. GUI thread.
void SecretStoreWhenUnlocked(QObject* context, std::function<void()> callback);
// Has the keyring thread look whether a refused keyring is unlocked now (the person acts, as by
// opening the preferences); nothing when it was not refused. Returns at once; any thread.
void SecretStoreCheckUnlocked();

// Runs `handler` once per stall of the keyring while a password write waits for it: the
// operation the keyring is asked has gone unanswered for the stall notice's time (10 s unless
// changed), and a write waits behind it or is it; or a write is queued while the keyring is
// stalled so. Such a keyring (stopped, swapped out, or its prompt left open) may never take the
// password. An answer ends the stall. From then on, SecretStoreFlush waits at most 2 s: the person
// has been told. The handler runs on the keyring thread, with no lock of this store held; empty
// sets none. The settings store sets it.
void SecretStoreSetStallHandler(std::function<void()> handler);

// True when a keyring answers. When that is not known yet, another thread waits for the first
// answer; the GUI thread starts the question and gets false at once.
bool SecretStoreAvailable();

// Forgets the cached secrets and whether a keyring answers or was refused, so the next call asks
// again. Queued operations stay queued. SettingsInit calls it.
void SecretStoreReset();

// After how many milliseconds without an answer the keyring is logged as slow (2000 unless
// changed). For tests.
void SecretStoreSetSlowNotice(int milliseconds);

// After how many milliseconds without an answer the keyring counts as stalled for the stall
// handler (10000 unless changed). For tests.
void SecretStoreSetStallNotice(int milliseconds);
