#pragma once

// Passwords in the system keyring (Secret Service through QtKeychain), one entry per
// (service, key) where the service is the settings store's application name ("Telarix" or
// "Telarix-<profile>"), so every account profile keeps its own secrets.
//
// The keyring is asked on a thread of its own, because QtKeychain's jobs are not meant to be
// started from several threads. A caller waits for the answer in a local event loop (user input
// excluded) bounded by a time-out, so the GUI thread keeps processing events; answers are
// cached, so only the first read of a key waits. The first failure to reach a keyring (no
// session bus, no Secret Service, a time-out) marks the keyring unavailable for the rest of the
// run and logs so once; from then on every call answers at once and the settings store keeps
// its scrambled form in its 0600 file instead.
//
// All functions may be called from any thread except the keyring thread itself, and need a
// QCoreApplication; without one the keyring counts as unavailable.

#include "foundation/zbtypes.h"

#include <QString>

// The settings keys that hold passwords: "pref_acctPassword", "pref_voipPassword",
// "custom_voipPassword", "mem_proxyPassword" and "proxyPassword" followed by a list index.
// The settings functions send these keys to the keyring.
bool IsSecretSettingsKey(const QString& key);

enum class SecretLookup {
    Found,       // the keyring holds a value
    NotFound,    // the keyring answered and holds nothing under that key
    Unavailable, // no keyring answered
};

// Reads a secret; *value is set only when Found.
SecretLookup SecretStoreRead(const QString& service, const QString& key, QString* value);

// Stores a secret: 0, or E_FAIL when no keyring took it (the caller keeps it elsewhere).
HRESULT SecretStoreWrite(const QString& service, const QString& key, const QString& value);

// Removes a secret: 0 when the keyring holds nothing under the key afterwards, S_FALSE when no
// keyring is available, E_FAIL when the keyring refused.
HRESULT SecretStoreRemove(const QString& service, const QString& key);

// True when a keyring answers (asks it once when that is not known yet).
bool SecretStoreAvailable();

// Forgets the cached secrets and whether a keyring answers, so the next call asks again.
// SettingsInit calls it.
void SecretStoreReset();

// The time a caller waits for the keyring, in milliseconds (2000 unless changed).
void SecretStoreSetTimeout(int milliseconds);
