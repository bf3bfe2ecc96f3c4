/*
 * Small helpers for the rest of the program, with little in common but their small size: platform
 * answers, cursor and window handling, menu and duration texts, links, file copying and deletion,
 * and sound samples. Most calls stand alone. State that outlives a call sits in function-local
 * statics: the TLS answer, the certificate lists behind their own mutex, and the map of sound
 * samples, whose buffers are lent out as raw pointers until released. The deletion helpers work
 * together, DeleteDirectory calling itself for subfolders and DeleteFile for everything else, and
 * failures mostly end in a log line plus a plain return value.
 */
#include "foundation/utils.h"

#include "foundation/accessibility.h"
#include "foundation/log.h"
#include "platform/x11screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QImage>
#include <QWindow>
#include <QMutex>
#include <QSslConfiguration>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A sound resource larger than this is refused rather than read: the program's own tones
// are a few hundred kilobytes, so anything near this is not one of them.
constexpr qint64 kMaxSoundResourceBytes = 64 * 1024 * 1024;

// Samples cached by resource name. GUI thread only; std::map keeps each vector's buffer in
// place while other names come and go, so returned pointers stay valid until released.
std::map<QString, std::vector<qint16>>& SoundCache()
{
    static std::map<QString, std::vector<qint16>> cache;
    return cache;
}

} // namespace

bool IsSupportedOs()
{
    return true;
}

bool IsMacOS104OrLater()
{
    return IsSupportedOs();
}

bool IsMacOS106OrLater()
{
    return IsSupportedOs();
}

bool IsMacOS107OrLater()
{
    return IsSupportedOs();
}

QString OsName()
{
    const QString name = QSysInfo::prettyProductName().trimmed();
    return name.isEmpty() ? QStringLiteral("Linux Unknown") : name;
}

QString OsVersionText()
{
    return OsName() + QString();
}

bool CanRestartAsAdministrator()
{
    return false;
}

bool IsDirectSoundAvailable()
{
    return false;
}

int IsRunningAsAdmin(bool& out)
{
    static const bool answer = true;
    out = answer;
    return out ? 0 : 1;
}

int IsSslAvailable(bool& out)
{
    // Loading the TLS backend is slow; its answer cannot change during a run.
    static const bool answer = QSslSocket::supportsSsl();
    // The static's initialisation is thread-safe in C++, so of several first callers one asks Qt
    // and the others wait for its answer.
    out = answer;
    return out ? 0 : 1;
}

QList<QSslCertificate> TrustedAuthorities(const QString& caFile, bool* fileHadNone)
{
    static QMutex mutex;
    static QList<QSslCertificate> system;
    static bool systemRead = false;
    static QString file;
    static QDateTime fileTime;
    static qint64 fileSize = -1;
    static QList<QSslCertificate> fileCerts;

    // Held until the return, also while certificates are parsed: a second thread arriving during
    // the first read waits for that result instead of parsing the store again. The statics above
    // must not be touched without it.
    QMutexLocker lock(&mutex);
    if (!systemRead) {
        system = QSslConfiguration::systemCaCertificates();
        systemRead = true;
    }
    if (fileHadNone)
        *fileHadNone = false;
    // Leaving here keeps the cached file's name and stamp, so calls without a file do not force
    // the next call with one to parse it again.
    if (caFile.isEmpty())
        return system;
    const QFileInfo info(caFile);
    const QDateTime time = info.lastModified();
    // -1 tells a missing file from an existing empty one, whose size is 0. A file that disappears
    // therefore changes the stamp, and its old certificates are dropped.
    const qint64 size = info.exists() ? info.size() : -1;
    // The first named file always differs from the null name the cache starts with. A file that
    // yields no certificate is remembered too, so it is not parsed again until its stamp changes.
    if (caFile != file || time != fileTime || size != fileSize) {
        fileCerts = QSslCertificate::fromPath(caFile);
        file = caFile;
        fileTime = time;
        fileSize = size;
    }
    if (fileHadNone)
        *fileHadNone = fileCerts.isEmpty();
    return system + fileCerts;
}

void SetBusyCursor(bool busy)
{
    // Qt keeps override cursors on a stack, so each true needs its own false: after two calls with
    // true, one with false still leaves the wait cursor showing.
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

void ShowAndActivateWindow(QWidget* window, QWidget* parent, Qt::FocusReason reason)
{
    // The flags are passed along because setParent with a parent alone would clear the window
    // flags and embed the window in its parent as a child widget.
    if (parent && parent != window->parentWidget())
        window->setParent(parent, window->windowFlags());
    // Both setParent and setWindowFlags hide a window that is showing, so these steps have to come
    // before show().
    if (window->windowModality() == Qt::ApplicationModal)
        window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->show();
    window->activateWindow();
    // A window that holds the focus itself passes no key to any of its controls.
    QWidget* focus = window->focusWidget();
    if (!focus || focus == window)
        focus = FirstField(window);
    (focus ? focus : window)->setFocus(reason);
}


void SetStaysOnTopInPlace(QWidget* window, bool on)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // internalWinId only reports a native window, whereas winId() would create one just by being
    // asked.
    QWindow* handle = window->windowHandle();
    // With no native window yet there is nothing to destroy, so the ordinary setter will do and
    // the hint takes effect when the window is created.
    if (!handle || !window->internalWinId()) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // overrideWindowFlags changes only the widget's own record, and the native window learns of it
    // through setFlags. Both are needed: without the first, the comparison at the top of this
    // function would go by the old state on the next call.
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void ShowBusyCursor(bool busy)
{
    SetBusyCursor(busy);
}

bool GrabMainDisplay(QPixmap& out)
{
    // Cleared first so that the caller's earlier picture cannot pass for a new one; on each path
    // that returns false, out is null.
    out = QPixmap();
    try {
        QImage image;
        QString error;
        if (platform::GrabPrimaryScreen(&image, &error))
            out = QPixmap::fromImage(image);
        if (out.isNull()) {
            LogMessage(QStringLiteral("Gui: GrabMainDisplay: no screen image: %1").arg(error), LogMinimum);
            return false;
        }
        return true;
    } catch (...) {
        out = QPixmap();
        return false;
    }
}

QString DataDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = documents + QDir::separator() + QStringLiteral("kn4");
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString DataDirectoryPath()
{
    return DataDirectory();
}

QString AsMenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString NumberedMenuText(int index, const QString& text)
{
    if (index < 0 || index >= 9)
        return AsMenuText(text);
    // The number is filled in before the text, so a "%1" or "%2" within the text is left as it
    // stands. Index 2 with "R&D" gives "&3 R&&D".
    return QStringLiteral("&%1 %2").arg(index + 1).arg(AsMenuText(text));
}

QString LeftWholeCharacters(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    // toNextBoundary gives -1 past the end, which stops the loop. For "e", a combining accent and
    // "x", the boundaries are 2 and 3: a limit of 2 keeps the accented letter, a limit of 1 gives
    // an empty text rather than a bare "e".
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0 && next <= units; next = characters.toNextBoundary())
        end = next;
    return text.left(end);
}

QString JoinStrings(const QVector<QString>& items)
{
    return QStringList(items.begin(), items.end()).join(QStringLiteral("; "));
}

void OpenWithSystem(const QString& pathOrUrl)
{
    const QString text = pathOrUrl.trimmed();
    QUrl url;
    // fromLocalFile takes the path literally, so "#", "?" and "%" in a file name stay part of it.
    // The URL parser would read them as a fragment, a query or an escape.
    if (text.startsWith(QLatin1Char('/')))
        url = QUrl::fromLocalFile(text);
    else
        url = QUrl(text, QUrl::TolerantMode);

    const QString scheme = url.scheme().toLower();
    // Refusal is the starting point: a scheme not named below, or a text with no scheme such as a
    // relative name, never sets this to true.
    bool allowed = false;
    if (url.isValid() && !text.isEmpty()) {
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            allowed = !url.host().isEmpty();
        else if (scheme == QLatin1String("mailto"))
            allowed = !url.path().isEmpty();
        else if (scheme == QLatin1String("file"))
            // A host would make the desktop reach out to a network share.
            allowed = url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"))
                      && !url.toLocalFile().isEmpty();
    }
    // Credentials in a link never reach the log, which is uploaded to support.
    const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo) : text.left(200);
    if (!allowed) {
        LogMessage(QStringLiteral("Gui: Refused to open \"%1\": not a web, mail or local file link").arg(shown),
                   LogMinimum);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        LogMessage(QStringLiteral("Gui: The desktop could not open \"%1\"").arg(shown), LogMinimum);
}

QUrl NormalizeUrl(const QString& text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (url.host().isEmpty())
        url = QUrl(QStringLiteral("https://") + text, QUrl::TolerantMode);
    // Reached without a scheme by a text such as "//host/path", which names a host and so skipped
    // the prefix above.
    if (url.scheme().isEmpty())
        url.setScheme(QStringLiteral("https"));
    if (url.port() == -1)
        url.setPort(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return url;
}

QString Int64ToString(qint64 value)
{
    return QString::number(value);
}

bool CopyFileKeepingPermissions(const QString& source, const QString& target, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    // Asked of the open handle, not the path, so type and permissions belong to the very file
    // whose bytes are copied, even if the name is given to another file meanwhile.
    struct stat sourceStat {};
    if (::fstat(in.handle(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return fail(QStringLiteral("not a regular file"));

    // QTemporaryFile makes its file 0600 from the start; QSaveFile would make a new one 0666
    // less the umask and could only narrow it after another user had opened it.
    const QFileInfo targetInfo(target);
    // The temporary file shares the target's folder because rename() works only within one file
    // system.
    QTemporaryFile out(targetInfo.absolutePath() + QLatin1Char('/') + targetInfo.fileName()
                       + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return fail(out.errorString());
    // Copies in pieces of 64 KiB. An empty piece before the end means a read error, and a short
    // write counts as failure. An empty source skips the loop and gives an empty copy.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return fail(out.errorString().isEmpty() ? in.errorString() : out.errorString());
    }
    // The set-user-ID and similar bits are not the source's to hand on to a copy.
    if (!out.flush() || ::fchmod(out.handle(), sourceStat.st_mode & 0777) != 0 || ::fsync(out.handle()) != 0)
        return fail(out.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : out.errorString());
    // rename() replaces the target in one step, a link there included, which QFile::rename
    // would refuse to do.
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so nothing is left to clean up. Up to this
    // point auto-removal must stay on, as it is what deletes the unfinished copy on each early
    // return.
    out.setAutoRemove(false);
    return true;
}

int DeleteFile(const QString& path)
{
    LogMessage(QStringLiteral("Deleting File: %1").arg(path), LogMinimum);
    const QFileInfo info(path);
    // Permissions of a link are those of its target, which may lie outside anything being
    // deleted; unlinking needs no rights on the link itself.
    if (!info.isSymLink() && info.exists())
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    return QFile::remove(path) ? 0 : 1;
}

int DeleteDirectory(const QString& path)
{
    // QDir("") means the working folder; an empty name must never empty it.
    if (path.trimmed().isEmpty())
        return 1;
    const QFileInfo self(path);
    // This has to precede the listing below, since QDir follows a link and would list the target's
    // contents. A link that is broken or leads to a file counts as no folder and gives 1.
    if (self.isSymLink()) {
        // Deleting "the folder" must not reach through the link into another tree.
        if (!QDir(path).exists())
            return 1;
        LogMessage(QStringLiteral("Deleting Dir: %1").arg(path), LogMinimum);
        QFile::remove(path);
        return 0;
    }
    QDir dir(path);
    if (!dir.exists())
        return 1;
    LogMessage(QStringLiteral("Deleting Dir Contents: %1").arg(path), LogMinimum);
    // System also lists broken links, which would otherwise keep the folder from going.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The list was complete before the first deletion, so removing entries does not disturb the
    // walk. isDir() follows links, hence the second test: a link to a folder goes to DeleteFile,
    // which unlinks it.
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            DeleteDirectory(entry.filePath());
        else
            DeleteFile(entry.filePath());
    }
    LogMessage(QStringLiteral("Deleting Dir: %1").arg(path), LogMinimum);
    // rmdir takes only an empty folder, so a folder with anything left in it stays.
    QDir().rmdir(path);
    return 0;
}

QString DefaultAlias()
{
    return QCoreApplication::translate("Zb", "Guest", "the name of a participant who gave none");
}

QString CountText(const QString& translated, int count)
{
    QString text = translated;
    return text.replace(QLatin1String("(s)"), count == 1 ? QString() : QStringLiteral("s"));
}

// Builds the text from the seconds outwards, each larger unit wrapping what is there so far as its
// %1. 93784 seconds are 1563 minutes or 26 hours in total, leaving 4 seconds, 3 minutes and 2
// hours beside 1 day: "1 days 2 hours 3 mins 4 secs". The tests use the totals, not the
// remainders, so 3600 keeps its zeros: "1 hours 0 mins 0 secs".
QString FormatDuration(int seconds)
{
    if (seconds < 1)
        return QCoreApplication::translate("Zb", "< 1 sec");
    // Each unit takes its count's form in the language; the rest of the duration follows it.
    const int minutes = seconds / 60;
    const int hours = minutes / 60;
    const int secondsLeft = seconds - minutes * 60;
    const int minutesLeft = minutes - hours * 60;
    const int hoursLeft = hours - hours / 24 * 24;
    QString text = QCoreApplication::translate("Zb", "%n secs", "a duration", secondsLeft);
    if (minutes > 0)
        text = QCoreApplication::translate("Zb", "%n mins %1", "a duration; %1 the seconds", minutesLeft).arg(text);
    if (hours > 0)
        text = QCoreApplication::translate("Zb", "%n hours %1", "a duration; %1 the minutes", hoursLeft).arg(text);
    const int days = hours / 24;
    if (days > 0)
        text = QCoreApplication::translate("Zb", "%n days %1", "a duration; %1 the hours", days).arg(text);
    return text;
}

QStringList LocalIPv4Addresses()
{
    QStringList result;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = address.toString();
        if (text == QLatin1String("127.0.0.1"))
            continue;
        result.append(text);
    }
    return result;
}

const qint16* LoadSoundSamples(const QString& resource, qint64& sampleCount, int volumePercent)
{
    auto& cache = SoundCache();
    const auto cached = cache.find(resource);
    // An empty entry does not count as cached, so a resource that gave no samples is read again on
    // the next call.
    if (cached != cache.end() && !cached->second.empty()) {
        sampleCount = static_cast<qint64>(cached->second.size());
        return cached->second.data();
    }

    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        LogMessage(QStringLiteral("Audio: Sound %1 could not be read: %2").arg(resource, file.errorString()),
                   LogMinimum);
        return nullptr;
    }
    std::vector<qint16> samples;
    const qint64 size = file.size();
    if (size > kMaxSoundResourceBytes) {
        LogMessage(QStringLiteral("Audio: Sound %1 is too large (%2 bytes)").arg(resource).arg(size), LogMinimum);
    } else {
        // Whole samples only: 5 bytes make 2 samples and 4 bytes are read. If fewer arrive than
        // asked for, the samples stay empty rather than partial.
        const qint64 count = size / 2;
        const QByteArray bytes = file.read(count * 2);
        if (bytes.size() == count * 2) {
            samples.resize(static_cast<size_t>(count));
            if (count > 0)
                std::memcpy(samples.data(), bytes.constData(), static_cast<size_t>(count) * 2);
        }
    }
    file.close();

    if (volumePercent != 100) {
        // Fractions are cut towards zero, so 3 and -3 at 50 % become 1 and -1. At 150 %, 30000
        // would be 45000 and is held at 32767.
        for (qint16& sample : samples) {
            // Louder than 100 % would wrap around in 16 bits and turn peaks into clicks.
            const double scaled = std::trunc(sample * volumePercent / 100.0);
            sample = static_cast<qint16>(std::clamp(scaled, -32768.0, 32767.0));
        }
    }

    // Reached only when the name has no entry or an empty one, so no samples already lent out are
    // replaced. After an oversized or short read the count is 0, and callers must go by it rather
    // than by the pointer.
    std::vector<qint16>& entry = cache[resource];
    entry = std::move(samples);
    sampleCount = static_cast<qint64>(entry.size());
    return entry.data();
}

void ReleaseSoundSamples(const QString& resource)
{
    // Frees the buffer, so pointers obtained for this name must no longer be in use. The next load
    // reads the resource afresh and may apply another volume.
    SoundCache().erase(resource);
}
