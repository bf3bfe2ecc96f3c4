#pragma once

// Program-wide helpers: system tests and names, the busy cursor, the main display image, the
// data folder, opening links and files with the desktop, URL completion, deletion with log
// lines, durations, local addresses and a cache of sound samples from the resources.
//
// Threads: IsRunningAsAdmin, IsSslAvailable and TrustedAuthorities may be asked from any thread
// (their answers are computed once); the cursor, the display image, the data folder, OpenWithSystem and the sound
// cache belong to the GUI thread; the rest are pure functions.

#include <QList>
#include <QWidget>
#include <QPixmap>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

// Whether this system is one the program supports. The program needs nothing beyond what its
// Debian 12 build environment provides, so these are true on every system it runs on; they
// stay separate because start-up asks for the oldest supported release by name.
bool IsSupportedOs();
bool IsMacOS104OrLater();
bool IsMacOS106OrLater();
bool IsMacOS107OrLater();

// The running system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
QString OsName();
QString OsVersionText();

// Platform capabilities that do not exist here.
bool CanRestartAsAdministrator();
bool IsDirectSoundAvailable();

// out = true (answered once and cached); the result is 0 when out is true, 1 when false.
int IsRunningAsAdmin(bool& out);
// out = whether TLS is available (QSslSocket::supportsSsl, asked once per run); 0 when true.
int IsSslAvailable(bool& out);

// The certificate authorities a TLS client trusts: the system store, plus the certificates of
// caFile when it is not empty. Parsing the system store takes long enough to show in every
// connection, so it is read once per run, and caFile again only when it has changed.
// fileHadNone, when given, says that caFile was named but held no certificate.
QList<QSslCertificate> TrustedAuthorities(const QString& caFile, bool* fileHadNone = nullptr);

// Sets or clears a top-level window's stay-on-top hint. On a window that has its native window
// already the hint changes in place: setWindowFlag would destroy and recreate it, and the tool
// windows that name it as their transient owner would then point at a dead X window, which a
// window manager stacks under everything.
void SetStaysOnTopInPlace(QWidget* window, bool on);

// Brings a kept or re-run dialog to the user: re-parents it when a different parent is given,
// keeps it on top while it is application-modal, shows it, makes it the active window and gives
// the keyboard focus for `reason` to the control the window chose (a wizard's page does), else to
// the control it had last, else to its first field (FirstField).
void ShowAndActivateWindow(QWidget* window, QWidget* parent, Qt::FocusReason reason = Qt::OtherFocusReason);

// true: the application's override cursor becomes the wait cursor; false: restores it.
void SetBusyCursor(bool busy);
void ShowBusyCursor(bool busy);

// Grabs the primary output of the X11 screen into out. False, with out null and a log line,
// when no image could be taken (no X11 display: Wayland only, or no display at all).
bool GrabMainDisplay(QPixmap& out);

// The program's data folder, <Documents>/kn4, created when missing. The path is returned
// whether or not the creation succeeded.
QString DataDirectory();
QString DataDirectoryPath();

// The items joined with "; ".
QString JoinStrings(const QVector<QString>& items);

// A name from the service or a peer as a menu entry or button shows it: every "&" doubled, so
// that none is taken for the mark of a shortcut letter and left out ("Support & Help").
QString AsMenuText(QString text);

// An entry of a list in a menu, text from outside: the first nine take the digits of their
// places as Alt letters ("&1 Sales"), the text's own '&' shows as it is.
QString NumberedMenuText(int index, const QString& text);

// The longest beginning of `text` of at most `units` UTF-16 code units that ends between two
// characters as a reader sees them: never inside a surrogate pair, whose half would go out as
// "?", nor between a letter and the marks that combine with it.
QString LeftWholeCharacters(const QString& text, qsizetype units);

// Opens a link in the default browser or a local file in its default application. Accepted:
// http, https and mailto links, file: URLs and absolute local paths. Anything else (other
// schemes, relative names, texts that do not parse) is refused with a log line. The texts may
// come from other participants (chat links), so nothing is ever handed to a shell or a
// command line.
void OpenWithSystem(const QString& pathOrUrl);

// Completes an address of the service: "https://" when no host was recognised, scheme "https"
// when missing, port 443 for https and 80 otherwise when missing. A scheme written out, also
// "http", is kept: only what names no scheme is read as the secure one, since the service's
// requests carry the account's password.
QUrl NormalizeUrl(const QString& text);

QString Int64ToString(qint64 value);

// Makes `target` a copy of the regular file `source` whose permission bits are those of
// `source`, whatever a file of that name had before and whatever the umask: a copy of a file
// only its owner may read stays one only its owner may read. The copy is written under a
// temporary name in the target's folder that nobody else may open, and replaces `target` only
// once it is complete, so a failed copy leaves a previous `target` as it was and no temporary
// file behind. A link at `target` is replaced, never followed. False on any failure, with
// *error (when given) saying why.
bool CopyFileKeepingPermissions(const QString& source, const QString& target, QString* error = nullptr);

// Logs "Deleting File: <path>", adds owner-write to the file's permissions (a symbolic link is
// removed without touching its target) and removes it. 0 when removed, else 1.
int DeleteFile(const QString& path);

// 1 when the folder does not exist (nothing logged). Otherwise logs "Deleting Dir Contents:",
// deletes every non-hidden entry (subfolders depth first, symbolic links as links: never
// through them), logs "Deleting Dir:" and removes the folder; 0. A symbolic link given as the
// path is removed itself. Failures to remove are not reported.
int DeleteDirectory(const QString& path);

// The name of a participant who gave none, in the language shown. Others see it too: it is
// stored as the user's name once first used, and a stored name is never translated again (the
// user may have chosen it).
QString DefaultAlias();

// A count's text from tr() with %n whose English source names the counted thing as "voicemail(s)":
// where no translation answered, "(s)" becomes the English singular for 1 and the plural for any
// other count. A translation gives its own forms for the count and keeps no "(s)".
QString CountText(const QString& translated, int count);

// "< 1 sec", "59 secs", "1 mins 0 secs", "1 hours 2 mins 5 secs", "1 days 1 hours 1 mins 1 secs".
QString FormatDuration(int seconds);

// Every IPv4 address of the machine's interfaces except 127.0.0.1, in the system's order.
QStringList LocalIPv4Addresses();

// 16-bit samples of a resource (its bytes as native-endian samples; an odd last byte is
// ignored), scaled by volumePercent on the first load and clamped to the 16-bit range, then
// cached under the name: later calls return the cached samples whatever their volume.
// sampleCount receives the count. Null when the resource cannot be read (sampleCount
// unchanged). The cache owns the samples until ReleaseSoundSamples.
const qint16* LoadSoundSamples(const QString& resource, qint64& sampleCount, int volumePercent);
void ReleaseSoundSamples(const QString& resource);
