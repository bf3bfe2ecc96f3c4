#pragma once

// The update package and its installation.
//
// A package is a gzip-compressed tar archive of the files to install followed by its detached
// Ed25519 signature and an eight-byte marker: [archive][64-byte signature]["TLXSIG1\n"]. The
// signature covers the archive bytes exactly. The archive carries a manifest naming the files
// and the version they make (tools/updatertar.h). Nothing from a package is unpacked or run
// before the size announced by the service, the signature under the trusted key, every archive
// member and the manifest's version (newer than the running program) check out.
//
// Installation runs in a separate process (the client's own executable in its installer mode):
// it waits for the old client to end, checks the package again, unpacks it in a private folder
// of this user, replaces exactly the files the manifest names in the install folder (other
// files there, the user's or other programs', are never touched), keeps a copy of each file it
// replaces until all are in place, puts them all back when one fails, and starts the new
// version; after a failure it starts the old one again and leaves it a note to show.

#include "tools/updatertar.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace updater_package {

inline constexpr int kSignatureBytes = 64;
inline constexpr char kMarker[] = "TLXSIG1\n";
inline constexpr int kMarkerBytes = 8;

// The public key shipped with the client (raw 32 bytes, base64); the setting
// "pref_updateTrustedKey" replaces it.
QString BuiltInTrustedKey();
// The key in force: the setting when it holds one, else the built-in key.
QString TrustedKey();

enum class Check {
    Valid,
    Unreadable,
    WrongSize,
    NoSignature,
    BadKey,
    BadSignature,
};
QString CheckText(Check check);

// Checks the package file: its size (when expectedSize is above 0) and the signature under
// `publicKey` (raw 32 bytes, base64). On success `archive` (when given) receives the archive
// bytes.
Check Verify(const QString& path, qint64 expectedSize, const QString& publicKey, QByteArray* archive = nullptr);

// A private folder for downloads of this user: created with mode 0700, or reused only when it
// is a real folder (no link) owned by this user with no access for others. Empty on failure.
QString PrivateDownloadFolder(const QString& parent);
// Where that folder is (whether or not it exists), and whether a folder passes those checks.
QString DownloadFolderPath(const QString& parent);
bool IsPrivateFolder(const QString& folder);
// Creates `path` anew (exclusively, mode 0600) after removing a leftover of the same name.
bool CreateExclusive(const QString& path);

// Whether the version text `query` is newer (1), older (-1) or the same (0) as `own`: the
// numbers between non-digits are compared in turn, only as far as both texts have them, so
// 4.3.8 equals 4.3.8.7 and 4.3.10 is newer than 4.3.9; an empty query is never newer.
int CompareVersionTexts(const QString& query, const QString& own);

// Everything checked before anything is unpacked: Verify, then every archive member and the
// manifest, whose version must be newer than `ownVersion`. Empty on success; otherwise the
// reason, for the user. `archive` and `manifest` (when given) receive what was checked.
QString CheckPackage(const QString& path, qint64 expectedSize, const QString& publicKey, const QString& ownVersion,
                     QByteArray* archive = nullptr, Manifest* manifest = nullptr);

// A folder the operating system's packages own (/usr and below, /bin, /etc, /opt, ...):
// `path` must be absolute and free of links (canonical).
bool IsSystemFolder(const QString& path);
// Whether the install folder `prefix` may be updated by the user `uid`: a folder this user can
// write, and, for root, no system folder.
bool IsReplaceablePrefix(const QString& prefix, uint uid);

// The installer mode's argument list, and the option word that selects it.
inline constexpr char kInstallOption[] = "install-update";
struct InstallRequest {
    QString package;    // the verified package
    QString prefix;     // the install tree to replace
    qint64 waitPid = 0; // the old client; 0 when none to wait for
    QString launch;     // the program to start afterwards, relative to the prefix
    QString publicKey;  // the key the package must verify under
    qint64 size = 0;    // the announced size
    QString ownVersion; // the running client's version: the package must be newer
};
QStringList InstallArguments(const InstallRequest& request);
bool ParseInstallArguments(const QStringList& arguments, InstallRequest& request);

// How long the installer waits for the old client to end.
inline constexpr int kInstallerWaitSeconds = 10;

// Runs the installation (blocking; the installer process does nothing else). 0 on success;
// `error` says what failed. The install folder is as it was unless 0 is returned.
int Install(const InstallRequest& request, QString* error, int waitSeconds = kInstallerWaitSeconds);

// The installer mode: Install, and after a failure a note for the next start (beside the
// package) and the old program started again, unless it still runs. The process's exit code:
// 0 when installed.
int RunInstallerMode(const InstallRequest& request, int waitSeconds = kInstallerWaitSeconds);

// The note a failed installation left in the download folder `folder`, removed as it is read;
// empty when there is none.
QString TakeInstallFailureNote(const QString& folder);

} // namespace updater_package
