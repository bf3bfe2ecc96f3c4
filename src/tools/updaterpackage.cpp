#include "tools/updaterpackage.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
    }
    return QString();
}

Check Verify(const QString& path, qint64 expectedSize, const QString& publicKey, QByteArray* archive)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Check::Unreadable;
    if (expectedSize > 0 && file.size() != expectedSize)
        return Check::WrongSize;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return Check::Unreadable;
    if (bytes.size() < kSignatureBytes + kMarkerBytes || !bytes.endsWith(QByteArray(kMarker, kMarkerBytes)))
        return Check::NoSignature;
    const qsizetype archiveBytes = bytes.size() - kSignatureBytes - kMarkerBytes;
    const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
    if (key.size() != 32)
        return Check::BadKey;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()), 32);
    if (!pkey)
        return Check::BadKey;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(bytes.constData() + archiveBytes),
                            kSignatureBytes, reinterpret_cast<const unsigned char*>(bytes.constData()),
                            size_t(archiveBytes))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    if (!ok)
        return Check::BadSignature;
    if (archive)
        *archive = bytes.left(archiveBytes);
    return Check::Valid;
}

QString DownloadFolderPath(const QString& parent)
{
    return parent.isEmpty() ? QString() : QDir(parent).filePath(QStringLiteral("telarix-update-%1").arg(getuid()));
}

bool IsPrivateFolder(const QString& folder)
{
    // Someone else's folder, or a link planted under that name, must not receive the package.
    struct stat st {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

QString PrivateDownloadFolder(const QString& parent)
{
    const QString folder = DownloadFolderPath(parent);
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(parent);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return folder;
    return errno == EEXIST && IsPrivateFolder(folder) ? folder : QString();
}

bool CreateExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsUserWritablePrefix(const QString& prefix)
{
    const QFileInfo info(prefix);
    if (prefix.isEmpty() || !info.isDir())
        return false;
    const QByteArray self = QFile::encodeName(info.absoluteFilePath());
    const QByteArray parent = QFile::encodeName(info.absoluteDir().absolutePath());
    return ::access(self.constData(), W_OK) == 0 && ::access(parent.constData(), W_OK) == 0;
}

QStringList InstallArguments(const InstallRequest& request)
{
    return {QStringLiteral("-") + QLatin1String(kInstallOption), request.package, request.prefix,
            QString::number(request.waitPid), request.launch, request.publicKey, QString::number(request.size)};
}

bool ParseInstallArguments(const QStringList& arguments, InstallRequest& request)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-") + QLatin1String(kInstallOption));
    if (at < 0 || arguments.size() < at + 7)
        return false;
    bool pidOk = false;
    bool sizeOk = false;
    request.package = arguments.at(at + 1);
    request.prefix = arguments.at(at + 2);
    request.waitPid = arguments.at(at + 3).toLongLong(&pidOk);
    request.launch = arguments.at(at + 4);
    request.publicKey = arguments.at(at + 5);
    request.size = arguments.at(at + 6).toLongLong(&sizeOk);
    return pidOk && sizeOk && !request.package.isEmpty() && !request.prefix.isEmpty();
}

namespace {

bool ProcessRunning(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString Sibling(const QString& prefix, const QString& tag)
{
    const QFileInfo info(prefix);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3")
                                           .arg(info.fileName(), tag)
                                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

} // namespace

int Install(const InstallRequest& request, QString* error, int waitSeconds)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return 1;
    };
    // Quit and wait: the old client must not run from a tree that is being replaced.
    QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
    while (ProcessRunning(request.waitPid) && !deadline.hasExpired())
        QThread::msleep(100);
    if (ProcessRunning(request.waitPid))
        return fail(QStringLiteral("Upgrade failed. The client is still running."));

    // The package is checked again here: this process trusts nothing it was not shown to be.
    QByteArray archive;
    const Check check = Verify(request.package, request.size, request.publicKey, &archive);
    if (check != Check::Valid)
        return fail(CheckText(check));
    const QString prefix = QFileInfo(request.prefix).absoluteFilePath();
    if (!IsUserWritablePrefix(prefix))
        return fail(QStringLiteral("Upgrade failed. The install folder cannot be replaced."));
    const QString launch = QDir::cleanPath(request.launch);
    if (!launch.isEmpty() && (QDir::isAbsolutePath(launch) || launch == QStringLiteral("..")
                              || launch.startsWith(QStringLiteral("../"))))
        return fail(QStringLiteral("Upgrade failed. The program to start lies outside the install folder."));

    const QString staging = Sibling(prefix, QStringLiteral("new"));
    if (!QDir().mkdir(staging))
        return fail(QStringLiteral("Upgrade failed. Please try again."));
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), QStringLiteral("-"), QStringLiteral("--no-same-owner"),
                                      QStringLiteral("--no-same-permissions"), QStringLiteral("-C"), staging});
    const bool unpacked = tar.waitForStarted(30000) && tar.write(archive) == archive.size()
        && (tar.closeWriteChannel(), tar.waitForFinished(300000)) && tar.exitStatus() == QProcess::NormalExit
        && tar.exitCode() == 0;
    if (!unpacked) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("Upgrade failed. Please try again."));
    }
    // Swap by renames on the same file system: the old tree stays whole until the new one is
    // in place, and is put back when the second rename fails.
    const QString old = Sibling(prefix, QStringLiteral("old"));
    if (!QDir().rename(prefix, old)) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("Upgrade failed. Please try again."));
    }
    if (!QDir().rename(staging, prefix)) {
        QDir().rename(old, prefix);
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("Upgrade failed. Please try again."));
    }
    QDir(old).removeRecursively();
    QFile::remove(request.package);
    if (!launch.isEmpty()) {
        const QString program = QDir(prefix).filePath(launch);
        if (!QProcess::startDetached(program, {}, prefix))
            return fail(QStringLiteral("The update was installed, but the new version did not start."));
    }
    return 0;
}

} // namespace updater_package
