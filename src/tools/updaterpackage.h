#pragma once

// The update package and its installation.
//
// A package is a gzip-compressed tar archive of the install tree followed by its detached
// Ed25519 signature and an eight-byte marker: [archive][64-byte signature]["TLXSIG1\n"]. The
// signature covers the archive bytes exactly. Nothing from a package is unpacked or run before
// the size announced by the service and the signature under the trusted key both check out.
//
// Installation runs in a separate process (the client's own executable in its installer mode):
// it waits for the old client to end, checks the package again, unpacks it into a fresh folder
// beside the install prefix, swaps that folder into place by renames (the old tree is kept
// until the swap succeeded) and starts the new version.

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

// Whether the prefix can be replaced by this user: the prefix and the folder holding it are
// writable.
bool IsUserWritablePrefix(const QString& prefix);

// The installer mode's argument list, and the option word that selects it.
inline constexpr char kInstallOption[] = "install-update";
struct InstallRequest {
    QString package;    // the verified package
    QString prefix;     // the install tree to replace
    qint64 waitPid = 0; // the old client; 0 when none to wait for
    QString launch;     // the program to start afterwards, relative to the prefix
    QString publicKey;  // the key the package must verify under
    qint64 size = 0;    // the announced size
};
QStringList InstallArguments(const InstallRequest& request);
bool ParseInstallArguments(const QStringList& arguments, InstallRequest& request);

// Runs the installation (blocking; the installer process does nothing else). 0 on success;
// `error` says what failed.
int Install(const InstallRequest& request, QString* error, int waitSeconds = 10);

} // namespace updater_package
