#include "foundation/settings.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/secretstore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the three variables below and every call on the store object made by this file.
QMutex g_lock;
QSettings* g_store = nullptr;
QString g_application = QString::fromLatin1(kSettingsDefaultApplication);
QString g_path;

// Keyring operations of this run that have not ended, per store file and password key: the
// latest operation's number and the value the key has meanwhile (invalid: absent). Reads of such
// a key answer that value; when an operation ends it acts only if no later call changed the key.
struct PendingSecret {
    quint64 seq = 0;
    QVariant value;
};
QHash<QString, PendingSecret> g_pendingSecrets;
quint64 g_nextSecretSeq = 0;

// Passwords of this run that the person would not let the keyring keep, per store file and
// password key, in their file form. Never written anywhere; they end with the process.
QHash<QString, QVariant> g_memorySecrets;

// Password keys whose keyring entry is still to be deleted: a removal the keyring has not
// confirmed yet. Kept in the store itself, so a removal made while the keyring cannot be reached
// still wins over the old entry when the keyring answers at a later start.
const QString kKeyringRemovalsKey = QStringLiteral("_keyringRemovals");

// Proxy list entries whose passwords are read from the keyring when a store opens; later entries
// are read when asked for.
constexpr int kMaxPreloadedProxyEntries = 64;

// How long closing the store waits for the keyring to take queued writes and removals (the end
// of a run: the windows are gone). What it has not taken by then is not kept: no box could say
// that the file holds it.
constexpr int kCloseFlushMs = 15000;

constexpr int kMaxProfileNameLength = 100;
// Longest alias of a stored account profile that may name a file: "Telarix-", the alias,
// ".conf" and QSaveFile's temporary suffix must stay within NAME_MAX (255 bytes).
constexpr int kMaxStoredAliasBytes = 200;

QString ConfigRoot()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.config");
    return root;
}

QString StorePath(const QString& application)
{
    return ConfigRoot() + QLatin1Char('/') + QLatin1String(kSettingsOrganization) + QLatin1Char('/')
        + application + QStringLiteral(".conf");
}

// The store holds secrets when no keyring answers, so its folder is private (0700) and the
// file is created 0600 before QSettings first writes it; QSettings saves through QSaveFile,
// which keeps the mode of the file it replaces.
void PrepareStoreFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString root = QFileInfo(folder).absolutePath();
    if (!QFileInfo::exists(root))
        QDir().mkpath(root);
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0700) != 0) {
        struct stat info {};
        if (::lstat(folderName.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && (info.st_mode & 07777) != 0700)
            ::chmod(folderName.constData(), 0700);
    }
    const QByteArray fileName = QFile::encodeName(path);
    const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

QString Trimmed(const QString& key)
{
    return key.trimmed();
}

// Password keys whose file form is scrambled; the keyring holds their plain text. The hidden
// custom_ overrides are written by hand and read as plain text.
bool IsScrambledSecret(const QString& key)
{
    return IsSecretSettingsKey(key) && !key.startsWith(QLatin1String("custom_"));
}

QString FileFormToSecret(const QString& key, const QString& fileText)
{
    return IsScrambledSecret(key) ? DecodeScrambledText(fileText) : fileText.trimmed();
}

QString SecretToFileForm(const QString& key, const QString& secret)
{
    return IsScrambledSecret(key) ? EncodeScrambledText(secret) : secret;
}

// What the user is still to be told in a box, once the program can show one (guarded by g_lock):
// a store file that cannot be written (each file once per run), and where passwords are kept
// when the keyring does not keep them (each case once per run). Found before the program can
// show a box, they wait until SettingsTellFailures.
struct Notice {
    QString kind;
    QMessageBox::Icon icon = QMessageBox::Warning;
    // Translated when told: the first notices come before the translations are loaded.
    std::function<QString()> text;
};
QStringList g_unwritableLogged;
QList<Notice> g_noticesWaiting;
bool g_tellFailures = false;
bool g_toldSecretInFile = false;
bool g_toldSecretInMemory = false;
bool g_toldSecretWaits = false;

// GUI thread. Opens the box for every notice still waiting; the lock is let go first, because
// opening a box may read or write settings.
void TellWaitingNotices()
{
    QList<Notice> notices;
    {
        QMutexLocker locker(&g_lock);
        if (!g_tellFailures)
            return;
        notices.swap(g_noticesWaiting);
    }
    for (const Notice& notice : notices)
        OpenNetworkBox(notice.kind, notice.icon, notice.text(), nullptr);
}

// Lock held. Asks the GUI thread to tell the waiting notices, when boxes may be shown. The
// caller may be any thread (keyring answers write from theirs).
void QueueTellNoticesLocked()
{
    if (!g_tellFailures || g_noticesWaiting.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return;
    QMetaObject::invokeMethod(app, &TellWaitingNotices, Qt::QueuedConnection);
}

void AddNoticeLocked(const QString& kind, QMessageBox::Icon icon, std::function<QString()> text)
{
    g_noticesWaiting.append({kind, icon, std::move(text)});
    QueueTellNoticesLocked();
}

// Lock held. A password has just been written to the settings file because no keyring keeps it.
void NoteSecretInFileLocked(const QString& path)
{
    if (g_toldSecretInFile)
        return;
    g_toldSecretInFile = true;
    LogMessage(QStringLiteral("Gui: Settings: a password is kept in %1").arg(path), LogMinimum);
    AddNoticeLocked(QStringLiteral("keyring-file"), QMessageBox::Information, [path] {
        return QCoreApplication::translate("Settings",
                                           "No keyring is available on this desktop, so your password is kept in the "
                                           "settings file, which only you can read:\n%1")
            .arg(QDir::toNativeSeparators(path));
    });
}

// Lock held. A password is kept in memory only, because the person refused the keyring.
void NoteSecretInMemoryLocked()
{
    if (g_toldSecretInMemory)
        return;
    g_toldSecretInMemory = true;
    LogMessage(QStringLiteral("Gui: Settings: a password is kept for this run only"), LogMinimum);
    AddNoticeLocked(QStringLiteral("keyring-refused"), QMessageBox::Information, [] {
        return QCoreApplication::translate("Settings",
                                           "Access to the keyring was refused, so your password is not saved: Telarix "
                                           "keeps it only until it ends, and you will need to enter it again next "
                                           "time.");
    });
}

// A password waits for a keyring that has stopped answering (SecretStoreSetStallHandler): the
// person hears it while the program can still say so, because at its end the password is not
// kept anywhere if the keyring has not taken it by then. Keyring thread.
void NoteSecretWaitsForKeyring()
{
    QMutexLocker locker(&g_lock);
    if (g_toldSecretWaits)
        return;
    g_toldSecretWaits = true;
    LogMessage(QStringLiteral("Gui: Settings: the keyring does not answer; a password waits for it and is kept for this "
                              "run only until it does"),
               LogMinimum);
    AddNoticeLocked(QStringLiteral("keyring-late"), QMessageBox::Warning, [] {
        return QCoreApplication::translate("Settings",
                                           "The keyring has not taken your password: it does not answer. Telarix keeps "
                                           "the password while it runs; if the keyring still has not taken it when "
                                           "Telarix ends, the password is not saved, and you will need to enter it "
                                           "again next time.");
    });
}

// Lock held. Writes the store's changes to its file and, the first time a store's file cannot
// be written, says so: everything changed in this run would otherwise be lost at exit without a
// word. The first write of a run comes before the application object exists, so the box may
// have to wait until the program can show one.
void SyncStoreLocked(QSettings& store)
{
    store.sync();
    if (store.status() != QSettings::AccessError)
        return;
    const QString path = store.fileName();
    if (g_unwritableLogged.contains(path))
        return;
    g_unwritableLogged.append(path);
    LogMessage(QStringLiteral("Gui: Settings: %1 cannot be written; changed settings will not be kept").arg(path),
               LogMinimum);
    AddNoticeLocked(QStringLiteral("settings-unwritable:") + path, QMessageBox::Warning, [path] {
        return QCoreApplication::translate("Settings",
                                           "Your settings cannot be saved, because this file cannot be written:\n%1\n\n"
                                           "Settings you change now are lost when the program ends.")
            .arg(QDir::toNativeSeparators(path));
    });
}

// Lock held by the caller.
HRESULT SetValueLocked(const QString& key, const QVariant& value)
{
    if (!g_store || key.isEmpty())
        return E_FAIL;
    g_store->setValue(key, value);
    SyncStoreLocked(*g_store);
    return S_OK;
}

HRESULT RemoveLocked(const QString& key)
{
    if (!g_store || key.isEmpty())
        return E_FAIL;
    g_store->remove(key);
    SyncStoreLocked(*g_store);
    return S_OK;
}

// ---- password keys ----------------------------------------------------------------------------

QString PendingKey(const QString& path, const QString& key)
{
    return path + QChar(0x1F) + key;
}

QStringList KeyringRemovals(const QSettings& store)
{
    return store.value(kKeyringRemovalsKey).toStringList();
}

void SetKeyringRemovals(QSettings& store, const QStringList& keys)
{
    if (keys.isEmpty())
        store.remove(kKeyringRemovalsKey);
    else
        store.setValue(kKeyringRemovalsKey, keys);
}

void AddKeyringRemoval(QSettings& store, const QString& key)
{
    QStringList keys = KeyringRemovals(store);
    if (!keys.contains(key)) {
        keys.append(key);
        SetKeyringRemovals(store, keys);
    }
}

void DropKeyringRemoval(QSettings& store, const QString& key)
{
    QStringList keys = KeyringRemovals(store);
    if (keys.removeAll(key) > 0)
        SetKeyringRemovals(store, keys);
}

// Lock held. Runs `change` on the store kept in `path` and syncs it: the open store when it lives
// there, otherwise the file itself (a keyring answer may arrive after the store was reopened under
// another profile or closed). A file that no longer exists is left alone.
template <class Change>
void ChangeStoreFileLocked(const QString& path, Change&& change)
{
    if (g_store && g_path == path) {
        change(*g_store);
        SyncStoreLocked(*g_store);
        return;
    }
    if (!QFileInfo::exists(path))
        return;
    QSettings file(path, QSettings::IniFormat);
    change(file);
    SyncStoreLocked(file);
}

// Lock held. Records a keyring operation on `key` of the open store as the key's latest, with the
// value the key has until it ends; the number that identifies it.
quint64 BeginPendingLocked(const QString& key, const QVariant& meanwhile)
{
    const quint64 seq = ++g_nextSecretSeq;
    g_pendingSecrets.insert(PendingKey(g_path, key), {seq, meanwhile});
    return seq;
}

// Lock held. Whether `seq` is still the latest operation on the key; if so it is no longer pending.
bool EndPendingLocked(const QString& path, const QString& key, quint64 seq)
{
    const auto it = g_pendingSecrets.find(PendingKey(path, key));
    if (it == g_pendingSecrets.end() || it->seq != seq)
        return false;
    g_pendingSecrets.erase(it);
    return true;
}

// Lock held. The file now decides the key's value: earlier keyring operations on it change nothing
// when they end.
void ForgetPendingLocked(const QString& key)
{
    g_pendingSecrets.remove(PendingKey(g_path, key));
}

// Lock held. `fileValue` (the file form of a password) is kept for this run only, because the
// person refused the keyring.
void KeepInMemoryLocked(const QString& path, const QString& key, const QVariant& fileValue)
{
    g_memorySecrets.insert(PendingKey(path, key), fileValue);
    NoteSecretInMemoryLocked();
}

// How a keyring write was taken.
enum class KeyringWrite { Queued, NoKeyring, Refused };

// Lock held, store open. Queues the keyring write of `secret` under `key`. Once the keyring has
// it, the file's value and removal mark go. If no keyring takes it, `fileValue` (the file form)
// is stored in the file; if the person refuses the keyring, it is kept for this run only.
// `inFile`: the file holds `fileValue` already, and keeps it unless the keyring takes it.
KeyringWrite StartKeyringWriteLocked(const QString& key, const QString& secret, const QVariant& fileValue,
                                     bool inFile = false)
{
    const QString path = g_path;
    const quint64 seq = BeginPendingLocked(key, fileValue);
    auto done = [path, key, seq, fileValue, inFile](SecretOutcome outcome) {
        QMutexLocker locker(&g_lock);
        if (!EndPendingLocked(path, key, seq))
            return;
        switch (outcome) {
        case SecretOutcome::Done:
            g_memorySecrets.remove(PendingKey(path, key));
            ChangeStoreFileLocked(path, [&](QSettings& store) {
                store.remove(key);
                DropKeyringRemoval(store, key);
            });
            break;
        case SecretOutcome::NoKeyring:
            if (inFile)
                break;
            ChangeStoreFileLocked(path, [&](QSettings& store) { store.setValue(key, fileValue); });
            NoteSecretInFileLocked(path);
            break;
        case SecretOutcome::Refused:
            if (!inFile)
                KeepInMemoryLocked(path, key, fileValue);
            break;
        case SecretOutcome::NotTaken:
            // The keyring was not waited for any longer (the end of the run, or its bus went):
            // no box can say any more that the file would hold it; it serves the rest of the run.
            if (!inFile)
                g_memorySecrets.insert(PendingKey(path, key), fileValue);
            break;
        }
    };
    switch (SecretStoreWrite(g_application, key, secret, done)) {
    case SecretQueued::Queued:
        return KeyringWrite::Queued;
    case SecretQueued::NoKeyring:
        ForgetPendingLocked(key);
        return KeyringWrite::NoKeyring;
    case SecretQueued::Refused:
        ForgetPendingLocked(key);
        return KeyringWrite::Refused;
    }
    return KeyringWrite::NoKeyring;
}

// Lock held, store open. Queues the deletion of the keyring entry of `key`, which meanwhile reads
// as `meanwhile`; once the keyring has deleted it, the key's removal mark goes. False when no
// keyring is used (nothing queued).
bool StartKeyringRemoveLocked(const QString& key, const QVariant& meanwhile)
{
    const QString path = g_path;
    g_memorySecrets.remove(PendingKey(path, key));
    const quint64 seq = BeginPendingLocked(key, meanwhile);
    auto done = [path, key, seq](SecretOutcome outcome) {
        QMutexLocker locker(&g_lock);
        if (EndPendingLocked(path, key, seq) && outcome == SecretOutcome::Done)
            ChangeStoreFileLocked(path, [&](QSettings& store) { DropKeyringRemoval(store, key); });
    };
    if (SecretStoreRemove(g_application, key, done) == SecretQueued::Queued)
        return true;
    ForgetPendingLocked(key);
    return false;
}

// Lock held, store just opened. Brings the keyring in line with the file and reads the password
// keys the file does not hold into the keyring cache, so that later reads need not wait:
// - a key with a removal mark, or with an empty value in the file (cleared), has its keyring
//   entry deleted: the file's state is newer;
// - a key with a value in the file is left to its first read, which moves the value on;
// - every other password key is read.
// Keys with an operation of this run still pending are left to it.
void SyncKeyringWithStoreLocked()
{
    const int proxyEntries = qBound(0, g_store->value(QStringLiteral("proxy_count")).toInt(), kMaxPreloadedProxyEntries);
    const QStringList removals = KeyringRemovals(*g_store);
    QStringList keys = SecretSettingsKeys(proxyEntries);
    for (const QString& key : removals) {
        if (IsSecretSettingsKey(key) && !keys.contains(key))
            keys.append(key);
    }
    QStringList toRead;
    for (const QString& key : keys) {
        if (g_pendingSecrets.contains(PendingKey(g_path, key)))
            continue;
        const QVariant inFile = g_store->value(key);
        if (removals.contains(key) || (inFile.isValid() && inFile.toString().trimmed().isEmpty()))
            StartKeyringRemoveLocked(key, inFile);
        else if (!inFile.isValid())
            toRead.append(key);
    }
    SecretStorePreload(g_application, toRead);
}

bool IsSafeName(const QString& name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength || name.at(0) == QLatin1Char('.'))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == ' ' || u == '_' || u == '.' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QStringList StoredProfileAliases()
{
    QVariant list;
    const QString defaultApp = QString::fromLatin1(kSettingsDefaultApplication);
    {
        QMutexLocker locker(&g_lock);
        if (g_store && g_application == defaultApp)
            list = g_store->value(QStringLiteral("_accountProfiles"));
    }
    if (!list.isValid()) {
        const QString path = StorePath(defaultApp);
        if (QFileInfo::exists(path))
            list = QSettings(path, QSettings::IniFormat).value(QStringLiteral("_accountProfiles"));
    }
    QStringList aliases;
    const QVariantList entries = list.toList();
    for (const QVariant& entry : entries) {
        const QString alias = entry.toMap().value(QStringLiteral("alias")).toString().trimmed();
        if (!alias.isEmpty())
            aliases.append(alias);
    }
    return aliases;
}

bool IsAllowedApplicationName(const QString& application)
{
    if (IsSafeName(application, kMaxProfileNameLength + 8))
        return true;
    const QString prefix = QString::fromLatin1(kSettingsDefaultApplication) + QLatin1Char('-');
    return application.startsWith(prefix) && SettingsIsProfileAllowed(application.mid(prefix.size()));
}

} // namespace

bool IsSafeProfileName(const QString& profile)
{
    return IsSafeName(profile, kMaxProfileNameLength);
}

bool SettingsIsProfileAllowed(const QString& profile)
{
    if (IsSafeProfileName(profile))
        return true;
    // A stored alias is the user's own choice and may hold any letters, but it still names a
    // single file inside the settings folder.
    if (profile.isEmpty() || profile.contains(QLatin1Char('/')) || profile.contains(QLatin1Char('\\'))
        || profile.contains(QChar(0)) || profile.toUtf8().size() > kMaxStoredAliasBytes)
        return false;
    return StoredProfileAliases().contains(profile);
}

HRESULT SettingsOpen(const QString& application)
{
    const QString name = application.trimmed();
    if (!IsAllowedApplicationName(name)) {
        // The name may come from a web link; it is shown shortened and never used.
        LogMessage(QStringLiteral("Gui: Settings: refused store name \"%1\"").arg(name.left(64)), LogMinimum);
        return E_FAIL;
    }
    const QString path = StorePath(name);
    PrepareStoreFile(path);

    QMutexLocker locker(&g_lock);
    g_application = name;
    if (g_store) {
        SyncStoreLocked(*g_store);
        delete g_store;
        g_store = nullptr;
    }
    g_store = new QSettings(path, QSettings::IniFormat);
    g_path = path;
    SyncKeyringWithStoreLocked();
    return S_OK;
}

HRESULT SettingsInit()
{
    SecretStoreReset();
    SecretStoreSetStallHandler(NoteSecretWaitsForKeyring);
    QString application;
    {
        QMutexLocker locker(&g_lock);
        application = g_application;
        // A start: what the keyring did or did not keep is told anew.
        g_memorySecrets.clear();
        g_toldSecretInFile = false;
        g_toldSecretInMemory = false;
        g_toldSecretWaits = false;
        g_noticesWaiting.erase(std::remove_if(g_noticesWaiting.begin(), g_noticesWaiting.end(),
                                              [](const Notice& notice) {
                                                  return notice.kind.startsWith(QLatin1String("keyring-"));
                                              }),
                               g_noticesWaiting.end());
    }
    const HRESULT hr = SettingsOpen(application);
    if (FAILED(hr))
        return hr;
    const QString testKey = QStringLiteral("test");
    SettingsSetValue(testKey, true);
    if (SettingsGetBool(testKey, false, false)) {
        SettingsRemove(testKey);
        return S_OK;
    }
    // Here the native store and the INI store are the same file, so the second attempt only
    // helps when the first failure was passing; the test value stays where it was written.
    LogMessage(QStringLiteral("Gui: Settings: %1 does not keep values").arg(SettingsFilePath()), LogMinimum);
    return SettingsOpen(application);
}

void SettingsTellFailures()
{
    QMutexLocker locker(&g_lock);
    g_tellFailures = true;
    QueueTellNoticesLocked();
}

// Lock held, store open. Whether this run has the key's value: written in this run, kept in
// memory, or in the file; otherwise only the keyring can tell it.
static bool SecretKnownLocked(const QString& key)
{
    const QString pendingKey = PendingKey(g_path, key);
    return g_pendingSecrets.contains(pendingKey) || g_memorySecrets.contains(pendingKey) || g_store->contains(key);
}

// The keyring service to ask about a secret key whose value this run does not have, or an empty
// text when the run has it (or the key is no secret).
static QString ServiceForUnknownSecret(const QString& k)
{
    QMutexLocker locker(&g_lock);
    if (!g_store || !IsSecretSettingsKey(k) || SecretKnownLocked(k))
        return QString();
    return g_application;
}

bool SettingsSecretPending(const QString& key)
{
    const QString k = Trimmed(key);
    const QString service = ServiceForUnknownSecret(k);
    return !service.isEmpty() && SecretStoreReadPending(service, k);
}

bool SettingsSecretWithheld(const QString& key)
{
    const QString k = Trimmed(key);
    const QString service = ServiceForUnknownSecret(k);
    return !service.isEmpty() && SecretStoreWithheld(service, k);
}

bool SettingsSecretsPending()
{
    return SecretStoreReadsPending();
}

void SettingsWhenSecretsKnown(QObject* context, std::function<void()> callback)
{
    SecretStoreWhenSettled(context, std::move(callback));
}

void SettingsWhenKeyringUnlocked(QObject* context, std::function<void()> callback)
{
    SecretStoreWhenUnlocked(context, std::move(callback));
}

void SettingsCheckKeyringUnlocked()
{
    SecretStoreCheckUnlocked();
}

int SettingsClose()
{
    // Keyring writes still queued end first; their callbacks, which need the lock, keep out of
    // the file what the keyring does not take in time.
    SecretStoreFlush(kCloseFlushMs);
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return 1;
    SyncStoreLocked(*g_store);
    delete g_store;
    g_store = nullptr;
    return 0;
}

HRESULT SettingsSync()
{
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return E_FAIL;
    SyncStoreLocked(*g_store);
    return S_OK;
}

QSettings* SettingsObject()
{
    QMutexLocker locker(&g_lock);
    return g_store;
}

QString SettingsApplicationName()
{
    QMutexLocker locker(&g_lock);
    return g_application;
}

QString SettingsFilePath()
{
    QMutexLocker locker(&g_lock);
    return g_path;
}

namespace {

// Lock held, store open. Whether this run knows nothing of the key's value: no value of this run
// or in the file, and the keyring has not answered for it yet or its answers are withheld.
bool SecretUnknownLocked(const QString& key)
{
    if (SecretKnownLocked(key))
        return false;
    return SecretStoreReadPending(g_application, key) || SecretStoreWithheld(g_application, key);
}

// A password key's new value: the keyring takes it when one is used, the file when none is, and
// memory when the person refused the keyring. An empty value stays in the file, where it wins
// over any keyring entry, and the entry is deleted; but an empty value written over a value this
// run does not know (the keyring is late or refused) is only the stand-in read back, and changes
// nothing: the entry is the user's until they clear or remove it themselves.
HRESULT SetSecretValue(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return E_FAIL;
    const QString secret = FileFormToSecret(key, value.toString());
    if (secret.isEmpty() && SecretUnknownLocked(key)) {
        LogMessage(QStringLiteral("Gui: Settings: %1 is not known yet; an empty value leaves it").arg(key), LogMore);
        return S_OK;
    }
    if (secret.isEmpty()) {
        const HRESULT hr = SetValueLocked(key, value);
        StartKeyringRemoveLocked(key, value);
        return hr;
    }
    switch (StartKeyringWriteLocked(key, secret, value)) {
    case KeyringWrite::Queued:
        return S_OK;
    case KeyringWrite::Refused:
        KeepInMemoryLocked(g_path, key, value);
        return S_OK;
    case KeyringWrite::NoKeyring:
        break;
    }
    g_memorySecrets.remove(PendingKey(g_path, key));
    const HRESULT hr = SetValueLocked(key, value);
    NoteSecretInFileLocked(g_path);
    return hr;
}

// A password key's value: a keyring operation of this run that has not ended decides; else a
// value kept in memory for this run; else a value in the file, which is newer than the keyring's
// (every write the keyring takes removes it from the file), and which moves into the keyring
// when one answers; else the keyring's. While the keyring has not answered yet the GUI thread
// gets `def`, and nothing is written back then: the keyring may well hold a value.
QVariant GetSecretValue(const QString& key, const QVariant& def, bool writeDefault)
{
    QVariant value;
    bool askKeyring = false;
    QString service;
    {
        QMutexLocker locker(&g_lock);
        if (!g_store)
            return def;
        const auto pending = g_pendingSecrets.constFind(PendingKey(g_path, key));
        const auto kept = g_memorySecrets.constFind(PendingKey(g_path, key));
        if (pending != g_pendingSecrets.constEnd()) {
            value = pending->value;
        } else if (kept != g_memorySecrets.constEnd()) {
            value = *kept;
        } else {
            value = g_store->value(key);
            if (value.isValid()) {
                const QString secret = FileFormToSecret(key, value.toString());
                if (!secret.isEmpty())
                    StartKeyringWriteLocked(key, secret, value, true);
            } else {
                askKeyring = true;
                service = g_application;
            }
        }
    }
    // Outside the lock: the read may wait for the keyring (off the GUI thread), whose callbacks
    // take the lock.
    if (askKeyring) {
        QString secret;
        switch (SecretStoreRead(service, key, &secret)) {
        case SecretLookup::Found:
            value = QVariant(SecretToFileForm(key, secret));
            break;
        case SecretLookup::Pending:
            return def;
        case SecretLookup::NotFound:
        case SecretLookup::Unavailable:
            break;
        }
    }
    if (!value.isValid())
        value = def;
    if (writeDefault && value == def)
        SetSecretValue(key, value);
    return value;
}

} // namespace

HRESULT SettingsSetValue(const QString& key, const QVariant& value)
{
    const QString k = Trimmed(key);
    if (IsSecretSettingsKey(k))
        return SetSecretValue(k, value);
    QMutexLocker locker(&g_lock);
    return SetValueLocked(k, value);
}

HRESULT SettingsSetValues(const QList<QPair<QString, QVariant>>& values)
{
    HRESULT result = S_OK;
    QList<QPair<QString, QVariant>> plain;
    for (const auto& [key, value] : values) {
        const QString k = Trimmed(key);
        if (IsSecretSettingsKey(k)) {
            if (FAILED(SetSecretValue(k, value)))
                result = E_FAIL;
        } else if (!k.isEmpty()) {
            plain.append({k, value});
        }
    }
    if (plain.isEmpty())
        return result;
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return E_FAIL;
    for (const auto& [key, value] : plain)
        g_store->setValue(key, value);
    SyncStoreLocked(*g_store);
    return result;
}

QVariant SettingsGetValue(const QString& key, const QVariant& def, bool writeDefault)
{
    const QString k = Trimmed(key);
    if (IsSecretSettingsKey(k))
        return GetSecretValue(k, def, writeDefault);

    QMutexLocker locker(&g_lock);
    if (!g_store || k.isEmpty())
        return def;
    QVariant value = g_store->value(k, def);
    if (writeDefault && value == def) {
        g_store->setValue(k, value);
        SyncStoreLocked(*g_store);
    }
    return value;
}

bool SettingsGetBool(const QString& key, bool def, bool writeDefault)
{
    return SettingsGetValue(key, QVariant(def), writeDefault).toBool();
}

int SettingsGetInt(const QString& key, int def, bool writeDefault)
{
    return SettingsGetValue(key, QVariant(def), writeDefault).toInt();
}

QString SettingsGetText(const QString& key, const QString& def, bool writeDefault)
{
    return SettingsGetValue(key, QVariant(def.trimmed()), writeDefault).toString().trimmed();
}

HRESULT SettingsRemove(const QString& key)
{
    const QString k = Trimmed(key);
    QMutexLocker locker(&g_lock);
    if (!IsSecretSettingsKey(k))
        return RemoveLocked(k);
    if (!g_store)
        return E_FAIL;
    // As an empty value: a password this run does not know (the keyring is late or refused) is
    // only a stand-in here, and the entry stays the user's until they clear it themselves.
    if (SecretUnknownLocked(k)) {
        LogMessage(QStringLiteral("Gui: Settings: %1 is not known yet; its removal leaves it").arg(k), LogMore);
        return S_OK;
    }
    // The mark is in the file before the keyring is asked, so the old entry cannot come back
    // whatever happens to the request.
    g_memorySecrets.remove(PendingKey(g_path, k));
    g_store->remove(k);
    AddKeyringRemoval(*g_store, k);
    SyncStoreLocked(*g_store);
    StartKeyringRemoveLocked(k, QVariant());
    return S_OK;
}

HRESULT SettingsSetText(const QString& key, const QString& text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty())
        return SettingsSetValue(Trimmed(key), t);
    return SettingsRemove(Trimmed(key));
}

QStringList SettingsGetRecentList(const QString& key)
{
    QSettings* store = SettingsObject();
    return store ? store->value(key).toStringList() : QStringList();
}

HRESULT SettingsAddToRecentList(const QString& key, const QString& entry, const QString& clearWord)
{
    QSettings* store = SettingsObject();
    if (!store)
        return E_FAIL;
    if (!clearWord.isEmpty() && entry == clearWord) {
        store->setValue(key, QStringList());
        return S_FALSE;
    }
    QStringList list = store->value(key).toStringList();
    if (list.contains(entry, Qt::CaseInsensitive))
        return S_FALSE;
    list.prepend(entry);
    store->setValue(key, list);
    return S_OK;
}

QByteArray ScrambleBytes(const QByteArray& bytes)
{
    QByteArray out(bytes);
    for (char& c : out)
        c = static_cast<char>(static_cast<quint8>(c) ^ kSettingsScrambleByte);
    return out;
}

QString EncodeScrambledText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    return QString::fromLatin1(ScrambleBytes(t.toUtf8()).toBase64()).trimmed();
}

QString DecodeScrambledText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    // Qt's lenient decoder skips characters outside the alphabet, as stored values written
    // by hand may contain them.
    const QByteArray bytes = ScrambleBytes(QByteArray::fromBase64(t.toUtf8()));
    return QString::fromUtf8(bytes).trimmed();
}

HRESULT SettingsSetScrambledText(const QString& key, const QString& text)
{
    return SettingsSetValue(Trimmed(key), QVariant(EncodeScrambledText(text.trimmed())));
}

QString SettingsGetScrambledText(const QString& key, const QVariant& def)
{
    const QString encoded = EncodeScrambledText(def.toString().trimmed());
    const QString stored = SettingsGetText(key, encoded, false);
    return DecodeScrambledText(stored).trimmed();
}
