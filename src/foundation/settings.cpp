#include "foundation/settings.h"

#include "foundation/log.h"
#include "foundation/secretstore.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the three variables below and every call on the store object made by this file.
QMutex g_lock;
QSettings* g_store = nullptr;
QString g_application = QString::fromLatin1(kSettingsDefaultApplication);
QString g_path;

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

// Password keys whose file form is scrambled; the keyring holds their plain text.
bool IsScrambledSecret(const QString& key)
{
    return IsSecretSettingsKey(key) && key != QLatin1String("custom_voipPassword");
}

QString FileFormToSecret(const QString& key, const QString& fileText)
{
    return IsScrambledSecret(key) ? DecodeScrambledText(fileText) : fileText.trimmed();
}

QString SecretToFileForm(const QString& key, const QString& secret)
{
    return IsScrambledSecret(key) ? EncodeScrambledText(secret) : secret;
}

// Lock held by the caller.
HRESULT SetValueLocked(const QString& key, const QVariant& value)
{
    if (!g_store || key.isEmpty())
        return E_FAIL;
    g_store->setValue(key, value);
    g_store->sync();
    return S_OK;
}

HRESULT RemoveLocked(const QString& key)
{
    if (!g_store || key.isEmpty())
        return E_FAIL;
    g_store->remove(key);
    g_store->sync();
    return S_OK;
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
        g_store->sync();
        delete g_store;
        g_store = nullptr;
    }
    g_store = new QSettings(path, QSettings::IniFormat);
    g_path = path;
    return g_store ? S_OK : E_FAIL;
}

HRESULT SettingsInit()
{
    SecretStoreReset();
    QString application;
    {
        QMutexLocker locker(&g_lock);
        application = g_application;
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

int SettingsClose()
{
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return 1;
    g_store->sync();
    delete g_store;
    g_store = nullptr;
    return 0;
}

HRESULT SettingsSync()
{
    QMutexLocker locker(&g_lock);
    if (!g_store)
        return E_FAIL;
    g_store->sync();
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

HRESULT SettingsSetValue(const QString& key, const QVariant& value)
{
    const QString k = Trimmed(key);
    if (!IsSecretSettingsKey(k)) {
        QMutexLocker locker(&g_lock);
        return SetValueLocked(k, value);
    }

    QString service;
    {
        QMutexLocker locker(&g_lock);
        if (!g_store)
            return E_FAIL;
        service = g_application;
    }
    const QString secret = FileFormToSecret(k, value.toString());
    if (secret.isEmpty()) {
        SecretStoreRemove(service, k);
    } else if (SecretStoreWrite(service, k, secret) == S_OK) {
        QMutexLocker locker(&g_lock);
        if (!g_store)
            return E_FAIL;
        return RemoveLocked(k);
    }
    QMutexLocker locker(&g_lock);
    return SetValueLocked(k, value);
}

QVariant SettingsGetValue(const QString& key, const QVariant& def, bool writeDefault)
{
    const QString k = Trimmed(key);
    if (IsSecretSettingsKey(k)) {
        QString service;
        QVariant inFile;
        {
            QMutexLocker locker(&g_lock);
            if (!g_store)
                return def;
            service = g_application;
            inFile = g_store->value(k);
        }
        const QString fileText = inFile.isValid() ? inFile.toString().trimmed() : QString();
        if (!fileText.isEmpty()) {
            // A value in the file is newer than the keyring's (every keyring write removes the
            // file's value): move it into the keyring when one answers.
            const QString secret = FileFormToSecret(k, fileText);
            if (!secret.isEmpty() && SecretStoreWrite(service, k, secret) == S_OK) {
                QMutexLocker locker(&g_lock);
                if (g_store && g_application == service)
                    RemoveLocked(k);
            }
            return inFile;
        }
        QString secret;
        if (SecretStoreRead(service, k, &secret) == SecretLookup::Found)
            return QVariant(SecretToFileForm(k, secret));
    }

    QMutexLocker locker(&g_lock);
    if (!g_store || k.isEmpty())
        return def;
    QVariant value = g_store->value(k, def);
    if (writeDefault && value == def) {
        g_store->setValue(k, value);
        g_store->sync();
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
    QString service;
    {
        QMutexLocker locker(&g_lock);
        const HRESULT hr = RemoveLocked(k);
        if (FAILED(hr) || !IsSecretSettingsKey(k))
            return hr;
        service = g_application;
    }
    SecretStoreRemove(service, k);
    return S_OK;
}

HRESULT SettingsSetText(const QString& key, const QString& text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty())
        return SettingsSetValue(Trimmed(key), t);
    return SettingsRemove(Trimmed(key));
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
