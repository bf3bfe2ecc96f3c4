#pragma once

// The archive inside an update package: a gzip-compressed tar of the files to install and a
// manifest that names them and the version they make.
//
// The manifest is the member "telarix.manifest" at the top of the archive, UTF-8 text, one
// entry a line:
//     version 4.3.9
//     file telarix
//     file lib/libsomething.so.1
// Empty lines and lines that begin with "#" are skipped; anything else is refused. Being inside
// the signed archive, the version cannot be changed without breaking the signature, so the
// service's version text never decides what is installed.
//
// Nothing is unpacked before every member was checked here: only regular files, folders and
// symbolic links whose target stays inside the archive's tree; no absolute or "../" names, no
// hard links, devices or sparse files, no member under a link, no name twice. The tar program
// is then fed exactly the checked bytes (already decompressed), so it cannot read the archive
// differently from this check.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace updater_package {

// The updater's texts, in its translation context.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(ZbUpdater)
};

// Whether a failed call's errno says the disk, or the user's share of it, is full.
bool IsNoRoom(int error);
// The reason told when a file could not be written into `folder` for want of room.
QString NoRoomText(const QString& folder);

inline constexpr char kManifestName[] = "telarix.manifest";

struct Manifest {
    QString version;
    // Paths relative to the install folder, cleaned ("a/b", never "./a", "a/../b" or "/a"),
    // in the manifest's order, each a regular file or a symbolic link in the archive.
    QStringList files;
};

// Checks every member of the gzip-compressed tar `archive` and reads its manifest. Empty on
// success; otherwise the reason, for the user.
QString CheckArchive(const QByteArray& archive, Manifest* manifest);

// The files an unpacked package's manifest text names, in its order (read as CheckArchive reads
// it, without the members to compare with); empty when it is not usable.
QStringList ManifestFiles(const QByteArray& text);

// Unpacks the checked `archive` into the existing folder `folder` with the system's tar (by its
// absolute path, with an empty environment). Empty on success; otherwise the reason (NoRoomText
// of the folder that holds `folder` when tar found no room).
QString UnpackArchive(const QByteArray& archive, const QString& folder);

// Whether `path` is a clean relative path: no empty, "." or ".." part, not absolute.
bool IsCleanRelativePath(const QString& path);

} // namespace updater_package
