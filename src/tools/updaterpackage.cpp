/*
 * Decides whether a downloaded update package may replace the running version, and prepares the
 * folder, file and command line that the install step needs. A package is laid out as archive,
 * then signature, then marker, and the signature covers only the archive bytes. CheckPackage
 * carries the decision: the file is mapped once, its signature is verified, the manifest is read
 * from that same mapping, and its version must be newer than the current one. The remaining
 * functions check file system ownership and permissions, and pass an install request between
 * processes as an argument list.
 */
#include "tools/updaterpackage.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater_package {

namespace {
const QString kKeySetting = QStringLiteral("pref_updateTrustedKey");
}

QString BuiltInTrustedKey()
{
    return QStringLiteral("xeY17q9nDpa3zuQMaUHtYc8iFvgn5B9DL4p/FjkyiMA=");
}

QString TrustedKey()
{
    const QString configured = SettingsGetText(kKeySetting, QString(), false).trimmed();
    // A setting that is missing or holds only whitespace falls back to the built-in key.
    return configured.isEmpty() ? BuiltInTrustedKey() : configured;
}

QString CheckText(Check check)
{
    switch (check) {
    case Check::Valid:
        return QCoreApplication::translate("ZbUpdater", "The update package is valid.");
    case Check::Unreadable:
        return QCoreApplication::translate("ZbUpdater", "The update package cannot be read.");
    case Check::WrongSize:
        return QCoreApplication::translate("ZbUpdater", "The update package does not have the announced size.");
    case Check::NoSignature:
        return QCoreApplication::translate("ZbUpdater", "The update package is not signed.");
    case Check::BadKey:
        return QCoreApplication::translate("ZbUpdater", "The trusted update key is unusable.");
    case Check::BadSignature:
        return QCoreApplication::translate("ZbUpdater", "The signature of the update package does not verify.");
    case Check::TooLarge:
        return QCoreApplication::translate("ZbUpdater", "The update package is larger than an update can be.");
    }
    return QString();
}

PackageFile::PackageFile(const QString& path)
{
    // When opening fails, the members keep their initial values and the destructor has nothing to
    // unmap.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // mmap rejects a length of zero, so an empty file only gets its size recorded.
        if (st.st_size == 0) {
            m_size = 0;
        } else if (st.st_size > kMaxPackageBytes) {
            // Not mapped: the size alone refuses it.
            m_size = st.st_size;
        } else {
            // The mapping outlives the descriptor, which is why the descriptor can be closed at
            // the end of the constructor.
            void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                m_data = static_cast<const char*>(mapped);
                m_size = st.st_size;
            }
        }
    }
    ::close(fd);
}

PackageFile::~PackageFile()
{
    if (m_data)
        ::munmap(const_cast<char*>(m_data), size_t(m_size));
}

QByteArray PackageFile::Archive() const
{
    if (!m_data || m_size < kSignatureBytes + kMarkerBytes)
        return QByteArray();
    // fromRawData does not copy: the returned array points into the mapping and must not be used
    // after this PackageFile is destroyed.
    return QByteArray::fromRawData(m_data, qsizetype(m_size - kSignatureBytes - kMarkerBytes));
}

// The checks run from cheap to costly, and their order matters: an oversized file has a size but
// no mapping, so it must be turned away before the marker is read through m_data.
Check PackageFile::Verify(qint64 expectedSize, const QString& publicKey) const
{
    if (!IsOpen())
        return Check::Unreadable;
    // A zero or negative expectedSize means that no size was announced, and the comparison is
    // skipped.
    if (expectedSize > 0 && m_size != expectedSize)
        return Check::WrongSize;
    if (m_size > kMaxPackageBytes)
        return Check::TooLarge;
    // The length test comes first so that the marker offset cannot fall before the start of the
    // data.
    if (m_size < kSignatureBytes + kMarkerBytes
        || memcmp(m_data + m_size - kMarkerBytes, kMarker, size_t(kMarkerBytes)) != 0)
        return Check::NoSignature;
    const qint64 archiveBytes = m_size - kSignatureBytes - kMarkerBytes;
    const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
    // A raw Ed25519 public key is exactly 32 bytes.
    if (key.size() != 32)
        return Check::BadKey;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()), 32);
    if (!pkey)
        return Check::BadKey;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so the digest argument stays null and the message is verified in
    // one call. Only a return of 1 is success; 0 and negative values, like a failed context
    // allocation, end as BadSignature.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(m_data + archiveBytes), kSignatureBytes,
                            reinterpret_cast<const unsigned char*>(m_data), size_t(archiveBytes))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok ? Check::Valid : Check::BadSignature;
}

Check Verify(const QString& path, qint64 expectedSize, const QString& publicKey)
{
    return PackageFile(path).Verify(expectedSize, publicKey);
}

QString DownloadFolderPath(const QString& parent)
{
    // The user id in the name keeps users who share a parent apart: uid 1000 gets
    // telarix-update-1000.
    return parent.isEmpty() ? QString() : QDir(parent).filePath(QStringLiteral("telarix-update-%1").arg(getuid()));
}

bool IsPrivateFolder(const QString& folder)
{
    // Someone else's folder, or a link planted under that name, must not receive the package.
    struct stat st {};
    // lstat does not follow links, so a symlink fails the directory test. Any group or other
    // permission bit also fails: 0700 passes, while 0750 leaves 050 under the mask.
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

QString PrivateDownloadFolder(const QString& parent)
{
    const QString folder = DownloadFolderPath(parent);
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(parent);
    // mkdir creates the folder or fails in one step, so success proves it is new and ours. An
    // existing folder is accepted only after IsPrivateFolder has approved it.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return folder;
    return errno == EEXIST && IsPrivateFolder(folder) ? folder : QString();
}

bool CreateExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // After the unlink, O_EXCL makes the open fail if anything exists at the path again, so
    // success means a new, empty file that only its owner can access.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Returns 1, 0 or -1 as query is newer than, equal to or older than own. Fields compare as
// numbers, so 1.10 against 1.9 gives 1.
int CompareVersionTexts(const QString& query, const QString& own)
{
    if (query.isEmpty())
        return 0;
    static const QRegularExpression separator(QStringLiteral("[^0-9]"));
    // The added dot ends the last field like the others, so each field is found by searching for a
    // separator.
    QString q = query + QLatin1Char('.');
    QString o = own + QLatin1Char('.');
    while (!q.isEmpty() && !o.isEmpty()) {
        const qsizetype qs = q.indexOf(separator);
        const qsizetype os = o.indexOf(separator);
        // The digits before the separator; an empty or non-numeric field counts as 0.
        const qint64 qv = q.left(qs).toLongLong();
        const qint64 ov = o.left(os).toLongLong();
        if (qv != ov)
            return qv > ov ? 1 : -1;
        if (qs < 0 || os < 0)
            break;
        q.remove(0, qs + 1);
        o.remove(0, os + 1);
    }
    return 0;
}

// An empty result means the package is accepted; otherwise the text is the reason for refusal. The
// manifest is written only on acceptance and may be null.
QString CheckPackage(const PackageFile& package, qint64 expectedSize, const QString& publicKey,
                     const QString& ownVersion, Manifest* manifest)
{
    const Check check = package.Verify(expectedSize, publicKey);
    if (check != Check::Valid)
        return CheckText(check);
    Manifest read;
    const QString refused = CheckArchive(package.Archive(), &read);
    if (!refused.isEmpty())
        return refused;
    // Equal and older versions are both refused, as is an empty version, which compares as 0.
    if (CompareVersionTexts(read.version, ownVersion) != 1)
        return QCoreApplication::translate("ZbUpdater", "The update package holds version %1, which is not newer than "
                                                        "this version (%2).")
            .arg(read.version, ownVersion);
    if (manifest)
        *manifest = read;
    return QString();
}

QString CheckPackage(const QString& path, qint64 expectedSize, const QString& publicKey, const QString& ownVersion,
                     Manifest* manifest)
{
    // The temporary PackageFile lives until the call returns, so the mapping stays valid
    // throughout.
    return CheckPackage(PackageFile(path), expectedSize, publicKey, ownVersion, manifest);
}

bool IsSystemFolder(const QString& path)
{
    static const char* const kSystemFolders[] = {"/bin", "/boot", "/dev",  "/etc", "/lib",  "/lib32", "/lib64",
                                                 "/libx32", "/opt", "/proc", "/run", "/sbin", "/snap", "/srv",
                                                 "/sys", "/usr", "/var"};
    if (path.isEmpty() || path == QLatin1String("/"))
        return true;
    for (const char* folder : kSystemFolders) {
        const QLatin1String root(folder);
        // Requiring a slash after the root makes /usr/local match but not /usrdata. A path that
        // starts with the root without equalling it is longer, so the index is in range.
        if (path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

bool IsReplaceablePrefix(const QString& prefix, uint uid)
{
    const QFileInfo info(prefix);
    if (prefix.isEmpty() || !info.isDir())
        return false;
    // Writable is always true for root: a system folder is the system's packages' to replace.
    if (uid == 0 && IsSystemFolder(info.canonicalFilePath()))
        return false;
    // access tests the real user of this process; the uid argument only decides whether the system
    // folder rule applies.
    return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) == 0;
}

QStringList InstallArguments(const InstallRequest& request)
{
    // ParseInstallArguments reads these values by position, so the order must change in both
    // places together.
    return {QStringLiteral("-") + QLatin1String(kInstallOption), request.package, request.prefix,
            QString::number(request.waitPid), request.launch, request.publicKey, QString::number(request.size),
            request.ownVersion};
}

bool ParseInstallArguments(const QStringList& arguments, InstallRequest& request)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-") + QLatin1String(kInstallOption));
    // The option and its seven values take eight entries: found at index 1, the list needs at
    // least nine.
    if (at < 0 || arguments.size() < at + 8)
        return false;
    bool pidOk = false;
    bool sizeOk = false;
    request.package = arguments.at(at + 1);
    request.prefix = arguments.at(at + 2);
    request.waitPid = arguments.at(at + 3).toLongLong(&pidOk);
    request.launch = arguments.at(at + 4);
    request.publicKey = arguments.at(at + 5);
    request.size = arguments.at(at + 6).toLongLong(&sizeOk);
    request.ownVersion = arguments.at(at + 7);
    // The request is already overwritten here, so callers may use it only when this returns true.
    // An empty launch or publicKey is allowed.
    return pidOk && sizeOk && !request.package.isEmpty() && !request.prefix.isEmpty() && !request.ownVersion.isEmpty();
}

} // namespace updater_package
