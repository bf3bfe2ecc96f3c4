#pragma once

// The process-wide settings store: one QSettings INI file under
// $XDG_CONFIG_HOME/Zorbeth/<application>.conf, wrapped by free functions.
//
// Every function trims its key, writes through at once (a sync after each write and removal)
// and may be called from any thread: a mutex inside serialises the calls, because QSettings
// itself is only reentrant. Callers of SettingsObject() bypass that lock and must confine
// themselves to the GUI thread.
//
// Password keys (see IsSecretSettingsKey in foundation/secretstore.h) are kept in the system
// keyring instead of the file whenever a keyring answers; otherwise the file, which is created
// with mode 0600 in a 0700 folder, holds their scrambled form (the hidden custom_ keys keep the
// plain text they are written by hand in), and the user is told so once. When the person refuses
// the keyring (cancels its prompt), passwords are kept in memory for the run only, never in the
// file, and the user is told so once. No call has the GUI thread wait for the keyring:
// - opening a store starts reading its password keys from the keyring into a cache. A read of a
//   password key the keyring has not answered yet gives the default on the GUI thread at once
//   (SettingsSecretPending says so, SettingsWhenSecretsKnown says when the answers are in);
//   another thread waits for the answer on a condition variable;
// - writes and removals of password keys answer at once and reach the keyring in call order;
//   until the keyring has taken one, reads of the key answer the new value. A write that no
//   keyring takes is kept in the file instead. SettingsClose waits (bounded) for them; what a
//   keyring that is there but late has not taken by then is not kept (no box could say so then).
// - a value in the file, also an empty one, wins over the keyring's entry: an empty value is a
//   cleared password, and a removal leaves the key's name in "_keyringRemovals" until the keyring
//   has deleted its entry, so a password cleared or removed while no keyring answered does not
//   come back from the keyring later.

#include "foundation/zbtypes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class QSettings;

// Organisation folder and default application name of the store.
inline constexpr char kSettingsOrganization[] = "Zorbeth";
inline constexpr char kSettingsDefaultApplication[] = "Telarix";

// The byte every scrambled value is XORed with. It is part of the stored format: changing it
// makes every scrambled value already stored unreadable (tests/fixtures/settings_ini.py
// carries the same number).
inline constexpr quint8 kSettingsScrambleByte = 0x5A;

// Opens the store under the current application name ("Telarix" until a profile is chosen)
// and checks that it keeps a value. 0, or E_FAIL when no store could be opened.
HRESULT SettingsInit();

// Replaces the open store by the one of `application` (trimmed). The name must be a stored
// account profile's store ("Telarix-" and the alias) or consist of [A-Za-z0-9 _.-] without a
// leading dot; any other name is refused with a log line, the open store stays, and the result
// is E_FAIL. Otherwise 0, or E_FAIL when no store object exists afterwards.
HRESULT SettingsOpen(const QString& application);

// Waits (at most 15 s) for queued keyring writes and removals, then deletes the store object.
// What a late keyring did not take in that time is not written to the file. 0 after closing, 1 when no store was open.
int SettingsClose();

HRESULT SettingsSync();

// From this call on, a store file that cannot be written (once per file and run) and a password
// kept in the file or for the run only (once each per run) are told to the user in a box, those
// found earlier included: the first writes of a run come before the program can show one. Until
// then they are only logged. GUI thread, application object made.
void SettingsTellFailures();

// Whether the password key's stored value is still to come from the keyring: it reads as its
// default until then. False for other keys, and for a password key whose value is known (in the
// file, changed in this run, or answered by the keyring).
bool SettingsSecretPending(const QString& key);
// Whether the password key's stored value is withheld for this run: the person refused the
// keyring (dismissed its unlock prompt), or the keyring went away before it answered, so it reads
// as its default though the keyring may hold a value. False for other keys and for a value known in this run (typed, or in the file). An
// empty value written over a pending or withheld password changes nothing stored.
bool SettingsSecretWithheld(const QString& key);
// Whether any password read still waits for the keyring.
bool SettingsSecretsPending();
// Runs `callback` on the GUI thread once no password read waits for the keyring, from the event
// loop (also when none waits now); nothing runs when `context` (an object of the GUI thread) is
// gone by then. GUI thread.
void SettingsWhenSecretsKnown(QObject* context, std::function<void()> callback);

// Runs `callback` on the GUI thread once, after the keyring the person refused (left locked at
// its prompt) has been unlocked by another program and the passwords it withheld are read again:
// SettingsSecretWithheld no longer holds for them. Nothing runs when `context` (an object of the
// GUI thread) is gone by then. GUI thread.
void SettingsWhenKeyringUnlocked(QObject* context, std::function<void()> callback);
// Looks again, without waiting, whether that keyring is unlocked by now (the person acts, as by
// opening the preferences).
void SettingsCheckKeyringUnlocked();

// The open store object, null while closed. Its direct users call only value() and
// setValue(); such calls neither trim the key nor sync, and take no lock (GUI thread only).
// Only SettingsOpen and SettingsClose delete the object.
QSettings* SettingsObject();

// The application name the store was last opened under, and the file it lives in.
QString SettingsApplicationName();
QString SettingsFilePath();

HRESULT SettingsSetValue(const QString& key, const QVariant& value);
// Several values written at once: the file is rewritten (and synced to disk) once for all of
// them rather than once per key, so a caller saving a group of settings does not make the GUI
// thread wait for the disk again and again. Password keys go their own way, as with
// SettingsSetValue. S_OK when every write succeeded.
HRESULT SettingsSetValues(const QList<QPair<QString, QVariant>>& values);

// The stored value, or def when absent. With writeDefault, a value equal to def (also an
// absent key) is written back, so every default handed out becomes visible in the store.
// Without an open store: def.
QVariant SettingsGetValue(const QString& key, const QVariant& def, bool writeDefault);
bool SettingsGetBool(const QString& key, bool def, bool writeDefault);
int SettingsGetInt(const QString& key, int def, bool writeDefault);
QString SettingsGetText(const QString& key, const QString& def, bool writeDefault);

HRESULT SettingsRemove(const QString& key);

// Stores the trimmed text, or removes the key when the trimmed text is empty.
HRESULT SettingsSetText(const QString& key, const QString& text);

// A most-recent-first list of entries (dialled numbers, access codes) kept under `key`, through
// the store object (GUI thread only). Adding puts the entry first unless the list holds it in any
// case already (S_FALSE); with `clearWord` non-empty, that word empties the list (S_FALSE).
// Without an open store: an empty list, E_FAIL.
QStringList SettingsGetRecentList(const QString& key);
HRESULT SettingsAddToRecentList(const QString& key, const QString& entry, const QString& clearWord = QString());

// Scrambled values: trimmed UTF-8, every byte XORed with kSettingsScrambleByte, Base64 text
// (standard alphabet with padding). Blank texts give an empty text both ways. Decoding never
// fails: characters outside the Base64 alphabet are skipped and invalid UTF-8 becomes
// replacement characters.
QByteArray ScrambleBytes(const QByteArray& bytes);
QString EncodeScrambledText(const QString& text);
QString DecodeScrambledText(const QString& text);

// Stores EncodeScrambledText(text); an empty text stores an empty value (the key stays).
HRESULT SettingsSetScrambledText(const QString& key, const QString& text);
// The decoded stored value, or def as trimmed text when absent; never writes a default.
QString SettingsGetScrambledText(const QString& key, const QVariant& def);

// Profile names that may become part of a settings file name on their own merit:
// [A-Za-z0-9 _.-], 1 to 100 characters, no leading dot. Pure; safe for any input.
bool IsSafeProfileName(const QString& profile);

// Whether `profile` may name a store: a safe name, or the alias of one of the account
// profiles stored in the default store (without path separators or NUL).
bool SettingsIsProfileAllowed(const QString& profile);
