// Fuzzes the check of an update package's archive, which reads a gzip stream, the tar headers
// inside (GNU long names, POSIX extended headers) and the manifest. The input is checked once
// as the compressed archive and once compressed here, so that mutations reach the tar reader
// instead of only breaking the gzip layer. Whatever passes must be a usable manifest.

#include "tools/updatertar.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Gzip(const QByteArray& raw)
{
    z_stream zs {};
    if (deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(qsizetype(deflateBound(&zs, uLong(raw.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int result = deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return result == Z_STREAM_END ? out : QByteArray();
}

void Check(const QByteArray& archive)
{
    updater_package::Manifest manifest;
    if (!updater_package::CheckArchive(archive, &manifest).isEmpty())
        return;
    if (manifest.version.isEmpty() || manifest.files.isEmpty())
        abort();
    for (const QString& file : manifest.files)
        if (!updater_package::IsCleanRelativePath(file))
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(bytes);
    Check(Gzip(bytes));
    return 0;
}
