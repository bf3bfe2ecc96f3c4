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
// version; after a failure it starts the old one again and leaves it a note to show. A journal
// of each change lets the next start (or installer) finish or undo an installation that was
// killed half-way.

#include "tools/updatertar.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace updater_package {

inline constexpr int kSignatureBytes = 64;
inline constexpr char kMarker[] = "TLXSIG1\n";
inline constexpr int kMarkerBytes = 8;

// The largest package the client accepts, announced or on disk. A package carries this program
// and the few libraries of its own (Qt and the rest come from the system's packages): some tens
// of MiB compressed. 256 MiB leaves that several times over, and bounds what a check that runs
// unasked may write into the user's cache folder.
inline constexpr qint64 kMaxPackageBytes = qint64(256) << 20;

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
    TooLarge,
};
QString CheckText(Check check);

// A package file opened for checking, mapped read-only: its bytes are read from the file as
// they are used and never copied into memory of ours, so a check needs little memory however
// large the file is. Ed25519 as OpenSSL offers it signs a message in one piece (no update
// steps), so the signature is verified over the mapping rather than over pieces read in turn.
class PackageFile
{
public:
    explicit PackageFile(const QString& path);
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    bool IsOpen() const { return m_size >= 0; }
    qint64 Size() const { return m_size; }
    // The archive before the signature, as bytes that refer to the mapping (valid while this
    // object lives); empty when the file is too short to hold a signature.
    QByteArray Archive() const;

    // Checks the size (when expectedSize is above 0, and never above kMaxPackageBytes) and the
    // signature under `publicKey` (raw 32 bytes, base64).
    Check Verify(qint64 expectedSize, const QString& publicKey) const;

private:
    const char* m_data = nullptr;
    qint64 m_size = -1;
};

// PackageFile(path).Verify(expectedSize, publicKey).
Check Verify(const QString& path, qint64 expectedSize, const QString& publicKey);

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
// reason, for the user. `manifest` (when given) receives what was checked.
QString CheckPackage(const PackageFile& package, qint64 expectedSize, const QString& publicKey,
                     const QString& ownVersion, Manifest* manifest = nullptr);
QString CheckPackage(const QString& path, qint64 expectedSize, const QString& publicKey, const QString& ownVersion,
                     Manifest* manifest = nullptr);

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
// package, written before the installer lets its lock go) and the old program started again,
// unless it still runs. The process's exit code: 0 when installed.
int RunInstallerMode(const InstallRequest& request, int waitSeconds = kInstallerWaitSeconds);

// An installer holds a lock on its download folder `folder` for its whole run, from before the
// old client has ended. A client removes or rewrites files there only through this: `change`
// runs with that lock held, so that no installer starts there meanwhile, unless another process
// holds it: then an installer is at work, the folder and all in it are its own, and false is
// returned without running `change`. Never waits. Without a private folder there, `change` runs
// (no installer works in any other).
bool UnlessAnInstallerRuns(const QString& folder, const std::function<void()>& change);

// Empties the download folder `folder` (of this user alone) and removes it, keeping what an
// installation still needs: the copies its journal names until it is recovered, and a failed
// installation's note until a start has shown it. False when an installer is at work there, which
// is then left alone.
bool RemoveDownloadFolder(const QString& folder);

// The note a failed installation left in the download folder `folder`, removed as it is read;
// empty when there is none, or while an installer is at work there.
QString TakeInstallFailureNote(const QString& folder);

// An installer keeps a journal in the download folder while it changes the install folder (the
// copies of the old files and the unpacked new ones lie beside it), and holds a lock there for
// its whole run. When one was killed before it ended, this finishes its work (every new file was
// in place) or puts every old file back and removes what it added, then removes the copies and
// the journal. A journal that cannot be acted on is moved, with the copies, to a new folder
// beside `folder`, so that later updates go ahead. Empty when there was nothing to do (or the
// installer still runs); otherwise what was done, for the user.
QString RecoverInterruptedInstall(const QString& folder);
// Whether a journal is there (an installer runs, or one was killed and is not yet recovered):
// the folder's copies must stay.
bool HasInstallJournal(const QString& folder);

} // namespace updater_package
