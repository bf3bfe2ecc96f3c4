// The installer: replaces the files a checked package's manifest names, and nothing else, in the
// install folder, with a way back to the old files until every new one is in place.

#include "tools/updaterpackage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

namespace updater_package {

namespace {

constexpr char kFailureNoteName[] = "install-failed.txt";
constexpr qint64 kMaxNoteBytes = 4096;
constexpr char kJournalName[] = "install-journal";
constexpr char kJournalMagic[] = "telarix-install-journal 1";
constexpr char kLockName[] = "install-lock";
// A journal holds a few lines per file of a package's manifest.
constexpr qint64 kMaxJournalBytes = 16 << 20;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

bool ProcessRunning(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // A client that has ended but was not yet collected by its parent is gone for us.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    const qsizetype close = text.lastIndexOf(')');
    if (close >= 0 && close + 2 < text.size())
        return text.at(close + 2) != 'Z';
    // No state to read: its parent collected it after the signal above found it (or there is
    // no /proc). Asked again, the signal tells.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A new folder of this user alone (mode 0700) with a fresh name under `parent`.
QString MakePrivateFolder(const QString& parent, const QString& stem)
{
    QByteArray name = Native(QDir(parent).filePath(stem + QStringLiteral("-XXXXXX")));
    return ::mkdtemp(name.data()) ? QFile::decodeName(name) : QString();
}

// A name in `folder` that nothing uses yet, for an entry that is then renamed into place.
QString FreshName(const QString& folder, const QString& stem)
{
    return QDir(folder).filePath(QStringLiteral(".%1.new-%2")
                                     .arg(stem)
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies the regular file `from` to the new file `to` (made here, never followed through a
// link) with the permission bits `mode`. A failure leaves errno as the call that failed set it
// (a full disk is told as such).
bool CopyRegularFile(const QString& from, const QString& to, mode_t mode)
{
    const int in = ::open(Native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(Native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int failure = out >= 0 ? 0 : errno;
    std::vector<char> buffer(256 * 1024);
    while (failure == 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failure = errno;
        if (got <= 0)
            break;
        if (!WriteAll(out, buffer.data(), got))
            failure = errno != 0 ? errno : EIO;
    }
    if (failure == 0 && (::fchmod(out, mode) != 0 || ::fsync(out) != 0))
        failure = errno;
    // A full disk may be told only now, by the close of a file system that writes late.
    if (out >= 0 && ::close(out) != 0 && failure == 0)
        failure = errno;
    ::close(in);
    if (failure != 0 && out >= 0)
        ::unlink(Native(to).constData());
    errno = failure;
    return failure == 0;
}

// Makes `to` a copy of the entry `from`: the same link, or a regular file with the same
// permission bits (none of set-user-ID and the like, none writable by others).
bool CopyEntry(const QString& from, const QString& to)
{
    struct stat st {};
    if (::lstat(Native(from).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        QByteArray link(4096, '\0');
        const ssize_t length = ::readlink(Native(from).constData(), link.data(), size_t(link.size()));
        if (length <= 0 || length >= link.size())
            return false;
        link.truncate(length);
        return ::symlink(link.constData(), Native(to).constData()) == 0;
    }
    if (S_ISREG(st.st_mode))
        return CopyRegularFile(from, to, st.st_mode & 0755);
    return false;
}

// The fresh name beside `destination` that PutInPlace makes its copy under.
QString FreshNameBeside(const QString& destination)
{
    const QFileInfo info(destination);
    return FreshName(info.absolutePath(), info.fileName());
}

// Puts a copy of `source` at `destination` in one step: made beside it (under `temporary`, a
// fresh name in the destination's folder), then renamed over it, so the destination is at every
// moment the old or the new entry.
bool PutInPlace(const QString& source, const QString& destination, const QString& temporary)
{
    if (!CopyEntry(source, temporary))
        return false;
    if (::rename(Native(temporary).constData(), Native(destination).constData()) != 0) {
        const int failure = errno;
        ::unlink(Native(temporary).constData());
        errno = failure;
        return false;
    }
    return true;
}

bool PutInPlace(const QString& source, const QString& destination)
{
    return PutInPlace(source, destination, FreshNameBeside(destination));
}

#if TELARIX_TEST_HOOKS
// Tests hold the installer at a point (TELARIX_TEST_INSTALL_PAUSE_AT: a step's number, as
// StepDone counts them, "locked" once it holds its lock, or "noting" before it leaves the note of
// a failure) until the FIFO named by TELARIX_TEST_INSTALL_RESUME is opened for writing, to see
// what a client started meanwhile does. Only in test builds (CMake option TELARIX_TEST_HOOKS).
void PausePoint(const QByteArray& point)
{
    static const QByteArray pauseAt = qgetenv("TELARIX_TEST_INSTALL_PAUSE_AT");
    if (pauseAt.isEmpty() || pauseAt != point)
        return;
    fprintf(stderr, "telarix: paused at install step %s\n", point.constData());
    const QByteArray resume = qgetenv("TELARIX_TEST_INSTALL_RESUME");
    int fd = -1;
    do
        fd = ::open(resume.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        ::close(fd);
}

// Tests end the installer at its N-th step (TELARIX_TEST_INSTALL_KILL_AT=N) as a kill would
// there, to see that the next start finds a whole install, old or new.
void StepDone()
{
    static const int killAt = qEnvironmentVariableIntValue("TELARIX_TEST_INSTALL_KILL_AT");
    static int steps = 0;
    ++steps;
    if (steps == killAt) {
        fprintf(stderr, "telarix: stopped at install step %d\n", steps);
        ::raise(SIGKILL);
    }
    PausePoint(QByteArray::number(steps));
}
#else
void PausePoint(const char*) {}
void StepDone() {}
#endif

QByteArray Encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString Decoded(const QByteArray& word)
{
    return QUrl::fromPercentEncoding(word);
}

// The installation's journal, beside the package: what it is about to change, written to disk
// before each change, so that a process killed half-way leaves the means to finish the
// installation or to put the old files back (RecoverInterruptedInstall).
//
// Lines: the header ("telarix-install-journal 1", "pid", "prefix", "staging", "rollback"), then
//   folder <path>                                   a folder the installation made
//   file <n> <existed 0|1> <temporary> <relative>   file n is about to be replaced; the old
//                                                   entry's copy is rollback/<n>, and for a
//                                                   file that is new rollback/<n>.new is made
//   complete                                        every file is in place
// Paths are percent-encoded. Earlier versions told by "pid" whether the installer still ran;
// InstallLock tells it now, and the line stays for them.
class Journal
{
public:
    ~Journal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Begin(const QString& folder, const QString& prefix, const QString& staging, const QString& rollback)
    {
        m_path = QDir(folder).filePath(QString::fromLatin1(kJournalName));
        m_fd = ::open(Native(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        m_created = m_fd >= 0;
        return m_created
            && Add(QByteArray(kJournalMagic) + "\npid " + QByteArray::number(qint64(::getpid())) + "\nprefix "
                   + Encoded(prefix) + "\nstaging " + Encoded(staging) + "\nrollback " + Encoded(rollback));
    }

    // Appends one line and waits until it is on disk.
    bool Add(const QByteArray& line)
    {
        const QByteArray bytes = line + '\n';
        return m_fd >= 0 && WriteAll(m_fd, bytes.constData(), bytes.size()) && ::fdatasync(m_fd) == 0;
    }

    // The installation ended either way, and nothing is left to finish or undo.
    void Remove()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // Only our own: a journal found there belongs to another installer.
        if (m_created)
            ::unlink(Native(m_path).constData());
        m_created = false;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_created = false;
};

// The lock an installer holds, from before it looks at an earlier journal until it ends, on a
// file beside its journal: the kernel lets it go when the process ends, however it ends, so a
// journal whose lock can be taken has no installer behind it (a process id could have been
// given to any other process since, after a reboot above all).
class InstallLock
{
public:
    explicit InstallLock(const QString& folder)
        : m_path(Native(QDir(folder).filePath(QString::fromLatin1(kLockName))))
    {
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    ~InstallLock() { Release(); }

    // The file goes with the lock: the download folder is left as it would be without it.
    void Release()
    {
        if (m_fd < 0)
            return;
        if (IsOurs(m_fd))
            ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }

    // Takes the lock unless another process holds it; never waits.
    bool TryTake()
    {
        m_heldElsewhere = false;
        // A holder that ends removes the file: a lock taken on the removed file is taken again on
        // the one now under that name.
        for (int attempt = 0; m_fd < 0 && attempt < 3; ++attempt) {
            const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                m_heldElsewhere = errno == EWOULDBLOCK;
                ::close(fd);
                return false;
            }
            if (IsOurs(fd))
                m_fd = fd;
            else
                ::close(fd);
        }
        return m_fd >= 0;
    }

    // Takes the lock, waiting for another holder until `deadline`.
    bool Take(const QDeadlineTimer& deadline)
    {
        while (!TryTake()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    bool Held() const { return m_fd >= 0; }
    // The last TryTake found the lock held by another process.
    bool HeldElsewhere() const { return m_heldElsewhere; }

private:
    bool IsOurs(int fd) const
    {
        struct stat held {};
        struct stat named {};
        return ::fstat(fd, &held) == 0 && ::lstat(m_path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino;
    }

    QByteArray m_path;
    int m_fd = -1;
    bool m_heldElsewhere = false;
};

// Whether every folder between the prefix and `relative` that exists is a real folder: a
// link there (a user's, or one an earlier package left) would take the write elsewhere.
bool FoldersOnTheWayAreReal(const QString& prefix, const QString& relative)
{
    QString path = prefix;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// Whether `name` is one FreshName gives a copy of `stem` on its way into place.
bool IsFreshNameOf(const QByteArray& name, const QByteArray& stem)
{
    const QByteArray start = '.' + stem + ".new-";
    if (name.size() != start.size() + 16 || !name.startsWith(start))
        return false;
    for (qsizetype i = start.size(); i < name.size(); ++i)
        if (!((name.at(i) >= '0' && name.at(i) <= '9') || (name.at(i) >= 'a' && name.at(i) <= 'f')))
            return false;
    return true;
}

// Removes what an installation or a recovery that was cut short left beside the file `relative`
// of the install folder `prefix`: its copies on their way into place (FreshName), which no
// journal may name any more. Only entries of exactly that name, no folder, and only in a folder
// reached without a link.
void RemoveStrayTemporaries(const QString& prefix, const QString& relative)
{
    if (!IsCleanRelativePath(relative) || !FoldersOnTheWayAreReal(prefix, relative))
        return;
    const QFileInfo file(prefix + QLatin1Char('/') + relative);
    const int folder = ::open(Native(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return;
    }
    const QByteArray stem = Native(file.fileName());
    QList<QByteArray> strays;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        struct stat st {};
        if (IsFreshNameOf(name, stem) && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISDIR(st.st_mode))
            strays << name;
    }
    for (const QByteArray& name : strays)
        ::unlinkat(folder, name.constData(), 0);
    ::closedir(entries);
}

// Makes what was made in `folder` stay there after a power cut as well.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// One file the installation has changed, and how to undo it.
struct Change {
    QString destination;
    bool existed = false;
    QString saved; // the old entry's copy in the roll-back folder
};

class Replacement
{
public:
    Replacement(QString prefix, QString staging, QString rollback, Journal* journal)
        : m_prefix(std::move(prefix))
        , m_staging(std::move(staging))
        , m_rollback(std::move(rollback))
        , m_journal(journal)
    {
    }

    // Replaces (or adds) the file `relative`; false after a failure, which is then undone
    // together with every earlier change.
    bool Replace(const QString& relative, QString* error)
    {
        const QString destination = m_prefix + QLatin1Char('/') + relative;
        // mkdir follows a link on the way: look before making folders, and again after.
        if (!FoldersOnTheWayAreReal(m_prefix, relative) || !MakeFolders(relative)
            || !FoldersOnTheWayAreReal(m_prefix, relative)) {
            *error = Text::tr("Upgrade failed. A folder for %1 cannot be made.").arg(relative);
            RollBack();
            return false;
        }
        RemoveStrayTemporaries(m_prefix, relative);
        Change change;
        change.destination = destination;
        const qsizetype index = qsizetype(m_changes.size());
        const QString saved = QDir(m_rollback).filePath(QString::number(index));
        struct stat st {};
        if (::lstat(Native(destination).constData(), &st) == 0) {
            change.existed = true;
            change.saved = saved;
            // Made under another name first: rollback/<n> is always a whole copy.
            if (!PutInPlace(destination, saved, FreshNameBeside(saved))) {
                *error = IsNoRoom(errno) ? NoRoomText(QFileInfo(m_rollback).absolutePath())
                                         : Text::tr("Upgrade failed. %1 cannot be replaced.").arg(relative);
                RollBack();
                return false;
            }
            SyncFolder(m_rollback);
            StepDone();
        } else if (errno != ENOENT || !MarkNew(saved + QStringLiteral(".new"))) {
            *error = Text::tr("Upgrade failed. %1 cannot be replaced.").arg(relative);
            RollBack();
            return false;
        }
        // The old entry's copy (or the mark of a new file) is whole before the journal names it:
        // from here on a process killed at any point can be undone, and a journal that lost its
        // last lines on disk is told by an entry there for a file it does not name.
        const QString temporary = FreshNameBeside(destination);
        if (!m_journal->Add("file " + QByteArray::number(qint64(index)) + (change.existed ? " 1 " : " 0 ")
                            + Encoded(temporary) + ' ' + Encoded(relative))) {
            *error = Text::tr("Upgrade failed. Please try again.");
            RollBack();
            return false;
        }
        StepDone();
        if (!PutInPlace(m_staging + QLatin1Char('/') + relative, destination, temporary)) {
            *error = IsNoRoom(errno) ? NoRoomText(QFileInfo(destination).absolutePath())
                                     : Text::tr("Upgrade failed. %1 cannot be replaced.").arg(relative);
            RollBack();
            return false;
        }
        m_changes.push_back(change);
        StepDone();
        return true;
    }

private:
    bool MarkNew(const QString& mark)
    {
        const int fd = ::open(Native(mark).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        SyncFolder(m_rollback);
        return true;
    }

    bool MakeFolders(const QString& relative)
    {
        QString path = m_prefix;
        const QStringList parts = relative.split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            path += QLatin1Char('/') + parts.at(i);
            if (::mkdir(Native(path).constData(), 0755) == 0) {
                m_madeFolders.push_back(path);
                if (!m_journal->Add("folder " + Encoded(path)))
                    return false;
            } else if (errno != EEXIST)
                return false;
        }
        return true;
    }

    void RollBack()
    {
        for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
            if (change->existed)
                PutInPlace(change->saved, change->destination);
            else
                ::unlink(Native(change->destination).constData());
        }
        m_changes.clear();
        for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
            ::rmdir(Native(*folder).constData());
        m_madeFolders.clear();
    }

    QString m_prefix;
    QString m_staging;
    QString m_rollback;
    Journal* m_journal;
    std::vector<Change> m_changes;
    std::vector<QString> m_madeFolders;
};

// The program to start, inside the prefix: a clean relative path whose real location (links
// followed) lies in the prefix. Empty when there is none or it leads elsewhere.
QString ProgramInside(const QString& prefix, const QString& launch)
{
    if (!IsCleanRelativePath(launch))
        return QString();
    const QString program = QDir(prefix).filePath(launch);
    const QString real = QFileInfo(program).canonicalFilePath();
    const QString root = QFileInfo(prefix).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return program;
}

// Leaves `text` for the next start of the client in the download folder `folder`, with the
// folder's installer lock held (taken here when `lock` does not hold it yet): no start then
// removes the folder while the note is on its way. A folder removed before the installer took
// the lock is made again for it.
void WriteFailureNote(const QString& folder, const QString& text, InstallLock& lock, int waitSeconds)
{
    if (!lock.Held()) {
        if (::mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST)
            return;
        if (!IsPrivateFolder(folder) || !lock.Take(QDeadlineTimer(qint64(waitSeconds) * 1000)))
            return;
    }
    if (!IsPrivateFolder(folder))
        return;
    const QByteArray path = Native(QDir(folder).filePath(QString::fromLatin1(kFailureNoteName)));
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray bytes = text.toUtf8().left(kMaxNoteBytes);
    WriteAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

enum InstallResult { Installed = 0, NotInstalled = 1, NotStarted = 2 };

QString RecoverWithLockHeld(const QString& folder);

// Install, with `lock` the download folder's installer lock (taken here).
int InstallWithLock(const InstallRequest& request, InstallLock& lock, QString* error, int waitSeconds)
{
    auto fail = [error](const QString& text, int result = NotInstalled) {
        if (error)
            *error = text;
        return result;
    };
    // Everything is checked again here: this process trusts nothing it was not shown to be.
    const QString packageFolder = QFileInfo(request.package).absolutePath();
    struct stat st {};
    if (::lstat(Native(request.package).constData(), &st) != 0 && errno == ENOENT)
        return fail(Text::tr("Upgrade failed. The update package was removed before it was installed. Please try again."));
    if (!IsPrivateFolder(packageFolder))
        return fail(Text::tr("Upgrade failed. The update package does not lie in a private folder."));
    // Held until the installation ends, and taken before the old client has ended: a start of the
    // client from then on leaves the folder, its package and its copies to this installer, and no
    // other installer takes the journal and the copies of this one for those of one that was
    // killed.
    if (!lock.Take(QDeadlineTimer(qint64(waitSeconds) * 1000)))
        return fail(Text::tr("Upgrade failed. An earlier installation has not ended."));
    PausePoint("locked");
    // Quit and wait: the old client must not run from files that are being replaced.
    QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
    while (ProcessRunning(request.waitPid) && !deadline.hasExpired())
        QThread::msleep(100);
    if (ProcessRunning(request.waitPid))
        return fail(Text::tr("Upgrade failed. The client is still running."));

    // An installer killed before this one left its journal: its work is finished or undone
    // before this one starts on the same folders.
    const QString recovered = RecoverWithLockHeld(packageFolder);
    if (!recovered.isEmpty())
        fprintf(stderr, "telarix: %s\n", qPrintable(recovered));
    if (HasInstallJournal(packageFolder))
        return fail(recovered.isEmpty() ? Text::tr("Upgrade failed. An earlier installation has not ended.")
                                        : Text::tr("Upgrade failed. %1").arg(recovered));
    // Mapped, not read: the bytes unpacked below are the ones checked here, from a file in a
    // folder of this user alone.
    const PackageFile package(request.package);
    Manifest manifest;
    const QString refused = CheckPackage(package, request.size, request.publicKey, request.ownVersion, &manifest);
    if (!refused.isEmpty())
        return fail(refused);
    const QString prefix = QFileInfo(request.prefix).absoluteFilePath();
    if (!IsReplaceablePrefix(prefix, ::geteuid()))
        return fail(Text::tr("Upgrade failed. The install folder cannot be updated from here."));
    if (!request.launch.isEmpty() && !manifest.files.contains(request.launch))
        return fail(Text::tr("Upgrade failed. The update package does not hold the program."));
    for (const QString& file : manifest.files)
        if (!FoldersOnTheWayAreReal(prefix, file))
            return fail(Text::tr("Upgrade failed. In the install folder, a link or a file stands where a folder belongs: %1")
                            .arg(file));

    // Unpacked and kept back in folders of this user alone, beside the package.
    const QString staging = MakePrivateFolder(packageFolder, QStringLiteral("unpacked"));
    const QString rollback = MakePrivateFolder(packageFolder, QStringLiteral("previous"));
    const auto cleanUp = [&] {
        if (!staging.isEmpty())
            QDir(staging).removeRecursively();
        if (!rollback.isEmpty())
            QDir(rollback).removeRecursively();
    };
    if (staging.isEmpty() || rollback.isEmpty()) {
        cleanUp();
        return fail(Text::tr("Upgrade failed. Please try again."));
    }
    const QString unpacked = UnpackArchive(package.Archive(), staging);
    if (!unpacked.isEmpty()) {
        cleanUp();
        return fail(unpacked);
    }
    for (const QString& file : manifest.files) {
        struct stat st {};
        if (::lstat(Native(staging + QLatin1Char('/') + file).constData(), &st) != 0
            || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            cleanUp();
            return fail(Text::tr("The update package cannot be unpacked."));
        }
    }

    Journal journal;
    if (!journal.Begin(packageFolder, prefix, staging, rollback)) {
        journal.Remove();
        cleanUp();
        return fail(Text::tr("Upgrade failed. Please try again."));
    }
    StepDone();
    Replacement replacement(prefix, staging, rollback, &journal);
    for (const QString& file : manifest.files) {
        QString why;
        if (!replacement.Replace(file, &why)) {
            journal.Remove();
            cleanUp();
            return fail(why);
        }
    }
    // Every new file is in place: from here on the installation is finished, not undone. The
    // journal goes last, so that a clean-up cut short is finished from it; one that could not
    // record the end goes first, as it would undo this installation once the copies are gone.
    const bool marked = journal.Add("complete");
    StepDone();
    if (!marked)
        journal.Remove();
    QDir(staging).removeRecursively();
    StepDone();
    QDir(rollback).removeRecursively();
    StepDone();
    QFile::remove(request.package);
    // An earlier installation's note that no start has shown yet (the client then running was
    // started while that installer worked) would tell the new version of a failure now past.
    ::unlink(Native(QDir(packageFolder).filePath(QString::fromLatin1(kFailureNoteName))).constData());
    journal.Remove();
    StepDone();
    // The new version's first start tidies the download folder, and finds it free.
    lock.Release();
    if (!request.launch.isEmpty()) {
        const QString program = ProgramInside(prefix, request.launch);
        if (program.isEmpty() || !QProcess::startDetached(program, {}, prefix))
            return fail(Text::tr("The update was installed, but the new version did not start."), NotStarted);
    }
    return Installed;
}

} // namespace

int Install(const InstallRequest& request, QString* error, int waitSeconds)
{
    InstallLock lock(QFileInfo(request.package).absolutePath());
    return InstallWithLock(request, lock, error, waitSeconds);
}

int RunInstallerMode(const InstallRequest& request, int waitSeconds)
{
    const QString folder = QFileInfo(request.package).absolutePath();
    QString error;
    int result = Installed;
    {
        InstallLock lock(folder);
        result = InstallWithLock(request, lock, &error, waitSeconds);
        if (result == Installed)
            return 0;
        fprintf(stderr, "telarix: %s\n", qPrintable(error));
        PausePoint("noting");
        WriteFailureNote(folder, error, lock, waitSeconds);
    }
    // The old program is still in place: the user gets it back, and it shows the note (the lock
    // is gone, so its start takes it).
    if (result == NotInstalled && !ProcessRunning(request.waitPid)) {
        const QString prefix = QFileInfo(request.prefix).absoluteFilePath();
        const QString program = ProgramInside(prefix, request.launch);
        qint64 pid = 0;
        if (!program.isEmpty() && QProcess::startDetached(program, {}, prefix, &pid))
            fprintf(stderr, "telarix: started the installed version again (process %lld)\n", pid);
    }
    return 1;
}

bool HasInstallJournal(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty()
        && ::lstat(Native(QDir(folder).filePath(QString::fromLatin1(kJournalName))).constData(), &st) == 0;
}

namespace {

// Whether the journal's text is the start of its header and no more. The header is written in
// one piece before anything else: an installer ended before that write left an empty journal,
// having touched nothing; any other such text was damaged on disk.
bool OnlyAHeaderBegun(const QByteArray& text)
{
    static const char* const kKeys[] = {"pid ", "prefix ", "staging ", "rollback "};
    // The last part is the line not ended (empty when the text ends with one).
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() > 6 || (lines.size() == 6 && !lines.last().isEmpty()))
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const QByteArray expected = i == 0 ? QByteArray(kJournalMagic) : QByteArray(kKeys[i - 1]);
        const bool ended = i + 1 < lines.size();
        const bool fits = i == 0 ? (ended ? line == expected : expected.startsWith(line))
                                 : (line.startsWith(expected) || (!ended && expected.startsWith(line)));
        if (!fits)
            return false;
    }
    return true;
}

// The folders of copies an installer makes in `folder` (see Install).
QStringList CopyFolders(const QString& folder)
{
    QStringList found;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        if ((name.startsWith(QLatin1String("unpacked-")) || name.startsWith(QLatin1String("previous-")))
            && IsPrivateFolder(path))
            found << path;
    }
    return found;
}

// Whether a roll-back folder of an installer in `folder` holds anything: the copy of an old file,
// or the mark of a new one, is made there before the journal names the file, so an installer
// ended before it wrote its first line made none.
bool AnyRollBackEntry(const QString& folder)
{
    for (const QString& copies : CopyFolders(folder))
        if (QFileInfo(copies).fileName().startsWith(QLatin1String("previous-"))
            && !QDir(copies).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return true;
    return false;
}

// The bytes of the regular file `path` (no link followed), up to `limit`; false when it cannot
// be read or is longer.
bool ReadRegularFile(const QString& path, qint64 limit, QByteArray* bytes)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
    if (ok) {
        bytes->resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ok = got == bytes->size();
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Whether the entries `a` and `b` are alike: links to the same target, or regular files of the
// same bytes.
bool SameEntry(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::lstat(Native(a).constData(), &sa) != 0 || ::lstat(Native(b).constData(), &sb) != 0)
        return false;
    if (S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode))
        return QFile::symLinkTarget(a) == QFile::symLinkTarget(b);
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(256 * 1024);
        if (chunk.isEmpty() || chunk != fb.read(chunk.size()))
            return false;
    }
    return fb.atEnd();
}

// Whether the installation changed files that its journal, which names `named` (relative to
// `prefix`), no longer names: the journal lost its last lines on disk. The installer works in its
// manifest's order, and before the line of its n-th file it makes rollback/<n> (the old entry's
// copy) or rollback/<n>.new (the file is new); only after the line does it put the file in
// place. So an entry there for a file after the n named ones tells it, and one for the n-th file
// does when that file was put in place all the same: a new one that is there, or one that is
// the unpacked file and no longer its copy.
bool LinesWereLost(const QString& prefix, const QString& staging, const QString& rollback, const QStringList& named)
{
    const qsizetype n = named.size();
    bool copied = false;
    bool marked = false;
    const QStringList entries =
        QDir(rollback).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const bool mark = name.endsWith(QLatin1String(".new"));
        const QString number = mark ? name.chopped(4) : name;
        bool ok = false;
        const qint64 index = number.toLongLong(&ok);
        // Others are copies on their way in (FreshName).
        if (!ok || index < 0 || number != QString::number(index))
            continue;
        if (index > n)
            return true;
        if (index == n)
            (mark ? marked : copied) = true;
    }
    if (!copied && !marked)
        return false;
    QByteArray text;
    // A manifest names a few hundred files at most; a package's archive is checked with a limit
    // of 1 MiB for it.
    if (!ReadRegularFile(QDir(staging).filePath(QString::fromLatin1(kManifestName)), 1 << 20, &text))
        return true;
    const QStringList order = ManifestFiles(text);
    if ((copied && marked) || order.size() <= n || order.mid(0, n) != named)
        return true;
    const QString destination = prefix + QLatin1Char('/') + order.at(n);
    struct stat st {};
    if (marked)
        return ::lstat(Native(destination).constData(), &st) == 0;
    // Compared with the unpacked file too: an earlier installer's copy cut short by a kill is not
    // the file it copies, and was not put in place either.
    return !SameEntry(QDir(rollback).filePath(QString::number(n)), destination)
        && SameEntry(QDir(staging).filePath(order.at(n)), destination);
}

enum class Doubt { Unreadable, Incomplete };

// A journal that cannot be acted on must not hold back every later update, and what it may
// still be needed for (the copies of the replaced files) must not be lost: both are moved to a
// new private folder beside `folder`, which the user is told of.
QString SetAside(const QString& folder, const QString& journalPath, Doubt doubt = Doubt::Unreadable)
{
    const QFileInfo info(folder);
    const QString kept = MakePrivateFolder(info.absolutePath(), info.fileName() + QStringLiteral("-interrupted"));
    if (kept.isEmpty()
        || ::rename(Native(journalPath).constData(), Native(QDir(kept).filePath(QString::fromLatin1(kJournalName))).constData())
            != 0) {
        if (!kept.isEmpty())
            ::rmdir(Native(kept).constData());
        return Text::tr("The journal of an interrupted update cannot be read, and no update can be installed until it is "
                  "removed: %1")
            .arg(journalPath);
    }
    for (const QString& copies : CopyFolders(folder))
        ::rename(Native(copies).constData(), Native(QDir(kept).filePath(QFileInfo(copies).fileName())).constData());
    if (doubt == Doubt::Incomplete)
        return Text::tr("An update was interrupted, and its journal does not name every change it made: some of the "
                  "program's files may be new and some old. The next update goes ahead and replaces them. The "
                  "copies the update made are kept in %1; remove that folder once the program works.")
            .arg(kept);
    return Text::tr("An update was interrupted, and its journal cannot be read: some of the program's files may be new and "
              "some old. The next update goes ahead and replaces them. The copies the update made are kept in %1; "
              "remove that folder once the program works.")
        .arg(kept);
}

// RecoverInterruptedInstall for a caller that holds the folder's installer lock.
QString RecoverWithLockHeld(const QString& folder)
{
    if (!IsPrivateFolder(folder) || !HasInstallJournal(folder))
        return QString();
    const QString journalPath = QDir(folder).filePath(QString::fromLatin1(kJournalName));
    QByteArray text;
    if (!ReadRegularFile(journalPath, kMaxJournalBytes, &text))
        return SetAside(folder, journalPath);
    struct File {
        bool existed = false;
        QString saved;
        QString temporary;
        QString relative;
        QString destination;
    };
    QString prefix;
    QString staging;
    QString rollback;
    std::vector<QString> folders;
    std::vector<File> files;
    bool complete = false;
    bool usable = text.startsWith(QByteArray(kJournalMagic) + '\n');
    // Only a line that ends was written whole; a last line without its end is dropped.
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    // Named only: the clean-up of a finished installation may have removed them already.
    const auto inside = [&folder](const QString& path, const char* stem) {
        const QFileInfo info(path);
        return !path.isEmpty() && info.absolutePath() == folder && info.fileName().startsWith(QLatin1String(stem));
    };
    for (qsizetype i = 1; usable && i < lines.size(); ++i) {
        const QList<QByteArray> words = lines.at(i).split(' ');
        const QByteArray& key = words.first();
        if (key == "pid" && words.size() == 2) {
            // Read by earlier versions only.
        } else if (key == "prefix" && words.size() == 2) {
            prefix = Decoded(words.at(1));
        } else if (key == "staging" && words.size() == 2) {
            staging = Decoded(words.at(1));
        } else if (key == "rollback" && words.size() == 2) {
            rollback = Decoded(words.at(1));
        } else if (key == "folder" && words.size() == 2) {
            folders.push_back(Decoded(words.at(1)));
        } else if (key == "file" && words.size() == 5) {
            File file;
            file.existed = words.at(2) == "1";
            file.saved = QDir(rollback).filePath(QString::fromLatin1(words.at(1)));
            file.temporary = Decoded(words.at(3));
            file.relative = Decoded(words.at(4));
            file.destination = prefix + QLatin1Char('/') + file.relative;
            // Only names inside the install folder, and copies beside them, are touched.
            usable = IsCleanRelativePath(file.relative) && words.at(1).toLongLong() == qint64(files.size())
                && QFileInfo(file.temporary).absolutePath() == QFileInfo(file.destination).absolutePath()
                && QFileInfo(file.temporary).fileName().startsWith(QLatin1Char('.'));
            files.push_back(file);
        } else if (key == "complete" && words.size() == 1) {
            complete = true;
        } else {
            usable = false;
        }
    }
    for (const QString& made : folders)
        usable = usable && made.startsWith(prefix + QLatin1Char('/'));
    usable = usable && !prefix.isEmpty() && inside(staging, "unpacked") && inside(rollback, "previous");
    if (!usable) {
        // Damaged or not, such a journal says nothing was changed only as long as no copy says
        // otherwise.
        if (OnlyAHeaderBegun(text) && !AnyRollBackEntry(folder)) {
            for (const QString& copies : CopyFolders(folder))
                QDir(copies).removeRecursively();
            ::unlink(Native(journalPath).constData());
            return Text::tr("An update was interrupted before it changed any file; the installed version is as it was.");
        }
        return SetAside(folder, journalPath, OnlyAHeaderBegun(text) ? Doubt::Incomplete : Doubt::Unreadable);
    }

    QString result;
    if (complete) {
        result = Text::tr("An interrupted update was completed.");
    } else {
        // Without the old entry's copy the change cannot be undone, now or later.
        for (const File& file : files) {
            struct stat st {};
            if (file.existed && (!IsPrivateFolder(rollback) || ::lstat(Native(file.saved).constData(), &st) != 0))
                return SetAside(folder, journalPath);
        }
        // Undoing only what the journal names would leave the rest new, and call it put back.
        QStringList named;
        for (const File& file : files)
            named << file.relative;
        if (LinesWereLost(prefix, staging, rollback, named))
            return SetAside(folder, journalPath, Doubt::Incomplete);
        // Undone newest first, as a failure in the installer itself would be.
        for (auto file = files.rbegin(); file != files.rend(); ++file) {
            ::unlink(Native(file->temporary).constData());
            if (file->existed) {
                if (!PutInPlace(file->saved, file->destination))
                    return Text::tr("An interrupted update cannot be undone: %1 cannot be put back.").arg(file->destination);
            } else {
                ::unlink(Native(file->destination).constData());
            }
        }
        // Before the folders the installation made go: nothing else may be left in them.
        for (const File& file : files)
            RemoveStrayTemporaries(prefix, file.relative);
        for (auto made = folders.rbegin(); made != folders.rend(); ++made)
            ::rmdir(Native(*made).constData());
        result = Text::tr("The update was interrupted; the previous version was put back.");
    }
    // Besides the journal's own copies on their way in, those of a recovery cut short.
    for (const File& file : files) {
        ::unlink(Native(file.temporary).constData());
        RemoveStrayTemporaries(prefix, file.relative);
    }
    // The journal goes last: whatever of this is cut short is done again from it.
    if (IsPrivateFolder(staging))
        QDir(staging).removeRecursively();
    if (IsPrivateFolder(rollback))
        QDir(rollback).removeRecursively();
    ::unlink(Native(journalPath).constData());
    return result;
}

QString TakeFailureNoteWithLockHeld(const QString& folder)
{
    if (!IsPrivateFolder(folder))
        return QString();
    const QByteArray path = Native(QDir(folder).filePath(QString::fromLatin1(kFailureNoteName)));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QByteArray bytes(kMaxNoteBytes, '\0');
    const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    ::unlink(path.constData());
    if (got <= 0)
        return QString();
    bytes.truncate(got);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

bool UnlessAnInstallerRuns(const QString& folder, const std::function<void()>& change)
{
    // No installer works in a folder that is not private (Install refuses it), and none is made
    // there for this.
    if (!IsPrivateFolder(folder)) {
        change();
        return true;
    }
    InstallLock lock(folder);
    if (!lock.TryTake() && lock.HeldElsewhere())
        return false;
    change();
    return true;
}

QString RecoverInterruptedInstall(const QString& folder)
{
    if (!IsPrivateFolder(folder) || !HasInstallJournal(folder))
        return QString();
    QString result;
    UnlessAnInstallerRuns(folder, [&] { result = RecoverWithLockHeld(folder); });
    return result;
}

bool RemoveDownloadFolder(const QString& folder)
{
    return UnlessAnInstallerRuns(folder, [&folder] {
        // An installation's journal names copies of the program's files there: until it is
        // recovered, they are kept.
        if (!IsPrivateFolder(folder) || HasInstallJournal(folder))
            return;
        const QDir dir(folder);
        // A failed installation's note waits there for the start that shows it.
        if (!QFileInfo::exists(dir.filePath(QString::fromLatin1(kFailureNoteName)))) {
            QDir(folder).removeRecursively();
            return;
        }
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (name == QLatin1String(kFailureNoteName) || name == QLatin1String(kLockName))
                continue;
            const QString path = dir.filePath(name);
            struct stat st {};
            if (::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                QDir(path).removeRecursively();
            else
                ::unlink(Native(path).constData());
        }
    });
}

QString TakeInstallFailureNote(const QString& folder)
{
    QString note;
    UnlessAnInstallerRuns(folder, [&] { note = TakeFailureNoteWithLockHeld(folder); });
    return note;
}

} // namespace updater_package
