/*
 * Vets the compressed tar inside an update package and later hands its bytes to the system's tar
 * program. Inflate drives both halves: it streams decompressed pieces into a sink, which is the
 * TarWalker during the check and tar's standard input during unpacking. The walker records members
 * and the manifest's text as the stream passes, and CheckArchive then judges the names, links and
 * manifest together, once the whole list is known. UnpackArchive does no checking of its own, so
 * CheckArchive must have accepted the same bytes first. Failures travel as translated texts, with
 * an empty string meaning success.
 */
#include "tools/updatertar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <zlib.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace updater_package {

namespace {

// Bounds on what a package may make us read: a client build unpacks to a few hundred MiB.
constexpr qint64 kMaxUnpackedBytes = qint64(4) << 30;
constexpr int kMaxMembers = 100000;
// The manifest is collected whole in memory, so it needs a far tighter bound than ordinary
// members, whose bodies are skipped.
constexpr qint64 kMaxManifestBytes = 1 << 20;
// Long names and extended header records are buffered whole too, and this limits each such body to
// 64 KiB.
constexpr qint64 kMaxExtendedHeaderBytes = 64 << 10;
constexpr int kBlock = 512;

QString Damaged()
{
    return Text::tr("The update package is damaged.");
}

using Sink = std::function<bool(const char*, qsizetype)>;

// Decompresses the one gzip stream of `gz` piece by piece into `sink`. Empty on success. A
// second stream or anything else after the first is refused: gzip would go on reading it while
// zlib stops, and the check must see what tar sees.
QString Inflate(const QByteArray& gz, const Sink& sink)
{
    z_stream zs {};
    // Adding 16 to the window bits makes zlib expect a gzip header and verify the gzip trailer's
    // checksum and length.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return Damaged();
    // Pieces of up to 256 KiB reach the sink, cut without regard to tar's 512-byte blocks, so a
    // sink must cope with a header split over two calls.
    std::vector<char> out(256 * 1024);
    const char* next = gz.constData();
    qint64 left = gz.size();
    qint64 total = 0;
    QString error;
    bool ended = false;
    while (error.isEmpty() && !ended) {
        if (zs.avail_in == 0 && left > 0) {
            // zlib counts its input in a uInt, so a longer archive is handed over in pieces of at
            // most 1 GiB.
            const uInt piece = uInt(qMin<qint64>(left, 1 << 30));
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            zs.avail_in = piece;
            next += piece;
            left -= piece;
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        const int result = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(out.size() - zs.avail_out);
        total += produced;
        // Z_BUF_ERROR means that no progress was possible in this call and is not fatal, so it is
        // tolerated while input remains. With no input left it means the stream was cut short.
        if (result == Z_STREAM_END)
            ended = true;
        else if (result != Z_OK && !(result == Z_BUF_ERROR && (zs.avail_in > 0 || left > 0)))
            error = Damaged();
        else if (produced == 0 && zs.avail_in == 0 && left == 0)
            error = Damaged(); // the stream stops before its end
        // Tested before the sink is called, so the piece that crosses the limit is never passed
        // on.
        if (error.isEmpty() && total > kMaxUnpackedBytes)
            error = Text::tr("The update package unpacks to more than it may.");
        // The dash is a mere non-empty marker that ends the loop and is not meant for the user.
        // CheckArchive shows the walker's own reason instead, and UnpackArchive just tests for a
        // non-empty text.
        if (error.isEmpty() && produced > 0 && !sink(out.data(), produced))
            error = QStringLiteral("-"); // the sink has its own reason
    }
    if (error.isEmpty() && (zs.avail_in > 0 || left > 0))
        error = Damaged();
    // The loop has no early return, so zlib's state is released here after success and failure
    // alike.
    inflateEnd(&zs);
    return error;
}

// The type is tar's own letter: '0' for a regular file, '5' for a folder, '2' for a symbolic link.
// The target is filled in for links alone, as written in the archive.
struct Member {
    QString name; // cleaned; empty for the top folder
    char type = '0';
    QString target;
};

// Reads a tar stream header by header, keeping the members' names, types and link targets and
// the manifest's text. Only the ustar and GNU forms are read, with GNU long names and POSIX
// extended headers for a path, a link target or a size.
class TarWalker
{
public:
    // Takes the stream in pieces of any length and keeps its position in the fields between calls.
    // Each turn of the loop uses up bytes for a header or a body. False means m_error holds the
    // reason and the caller should stop.
    bool Feed(const char* data, qsizetype size)
    {
        while (size > 0 && m_error.isEmpty()) {
            // One zero block is enough to end the archive here. From then on just zero padding is
            // accepted, so no further member can hide behind the end mark.
            if (m_state == State::End) {
                for (qsizetype i = 0; i < size; ++i)
                    if (data[i] != 0)
                        return Fail(Text::tr("The update package holds data after the end of its archive."));
                return true;
            }
            if (m_state == State::Header) {
                const qsizetype take = qMin<qsizetype>(kBlock - m_block.size(), size);
                m_block.append(data, take);
                data += take;
                size -= take;
                if (m_block.size() == kBlock) {
                    // The copy keeps the bytes alive for Header while m_block is already empty for
                    // the next one.
                    const QByteArray block = m_block;
                    m_block.clear();
                    if (!Header(block.constData()))
                        return false;
                }
                continue;
            }
            // A body is consumed together with its padding, but only real data is collected. For a
            // 700-byte manifest m_bodyLeft starts at 1024 and m_dataLeft at 700, so the last 324
            // bytes are dropped.
            const qsizetype take = qsizetype(qMin<qint64>(m_bodyLeft, size));
            const qint64 keep = qMin<qint64>(m_dataLeft, take);
            if (m_collect && keep > 0)
                m_body.append(data, qsizetype(keep));
            m_dataLeft -= keep;
            m_bodyLeft -= take;
            data += take;
            size -= take;
            if (m_bodyLeft == 0 && !BodyDone())
                return false;
        }
        return m_error.isEmpty();
    }

    // Call once the stream has ended. Without an end block the archive was cut off, perhaps inside
    // a member, even if the gzip stream around it was complete.
    bool Finish()
    {
        if (m_error.isEmpty() && m_state != State::End)
            Fail(Damaged());
        return m_error.isEmpty();
    }

    QString Error() const { return m_error; }
    const std::vector<Member>& Members() const { return m_members; }
    bool HasManifest() const { return m_manifestSeen; }
    QByteArray ManifestText() const { return m_manifest; }

private:
    enum class State { Header, Body, End };

    // Keeps the first reason, the one nearest the cause, and returns false so that callers can
    // write "return Fail(...)".
    bool Fail(const QString& reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }

    static QByteArray Field(const char* block, int offset, int length)
    {
        const char* start = block + offset;
        int n = 0;
        // A field that fills its whole width has no closing NUL, so the length must bound the
        // search.
        while (n < length && start[n] != 0)
            ++n;
        return QByteArray(start, n);
    }

    // An octal number field: optional leading spaces, digits, then a space or NUL.
    static bool Octal(const char* block, int offset, int length, qint64* value)
    {
        const char* field = block + offset;
        int i = 0;
        while (i < length && field[i] == ' ')
            ++i;
        qint64 result = 0;
        int digits = 0;
        for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
            // Checked before multiplying: with result at most 2^56 the next value is at most 2^59
            // + 7, which fits a qint64.
            if (result > (qint64(1) << 56))
                return false;
            result = result * 8 + (field[i] - '0');
        }
        for (; i < length; ++i)
            if (field[i] != ' ' && field[i] != 0)
                return false;
        *value = result;
        // A blank field has no digits and is refused rather than read as 0.
        return digits > 0;
    }

    // Handles one full 512-byte header. A long-name or extended header merely stores values for
    // the member after it; a real member takes up those values, is checked and recorded, and then
    // StartBody sets how many bytes Feed passes over.
    bool Header(const char* block)
    {
        bool zero = true;
        for (int i = 0; i < kBlock && zero; ++i)
            zero = block[i] == 0;
        if (zero) {
            // A long name or extended header must be followed by the member it describes, so the
            // archive may not end here.
            if (m_pending)
                return Fail(Damaged());
            m_state = State::End;
            return true;
        }
        // The sum of the header's bytes, its own field counted as spaces; tar accepts the
        // signed and the unsigned sum, and skips a header that matches neither.
        qint64 stored = 0;
        if (!Octal(block, 148, 8, &stored))
            return Fail(Damaged());
        qint64 unsignedSum = 0;
        qint64 signedSum = 0;
        for (int i = 0; i < kBlock; ++i) {
            const bool inSum = i >= 148 && i < 156;
            unsignedSum += inSum ? ' ' : static_cast<unsigned char>(block[i]);
            // The two sums differ when a byte is 0x80 or above: 0xE9 adds 233 to the unsigned sum
            // but -23 to the signed one.
            signedSum += inSum ? ' ' : static_cast<signed char>(block[i]);
        }
        if (stored != unsignedSum && stored != signedSum)
            return Fail(Damaged());
        // The literal is split because "\000" in one piece would be read as a single octal escape,
        // not as a NUL and two zero digits.
        const bool posix = memcmp(block + 257, "ustar\0" "00", 8) == 0;
        const bool gnu = memcmp(block + 257, "ustar  \0", 8) == 0;
        if (!posix && !gnu)
            return Fail(Text::tr("The update package's archive has an unknown format."));
        qint64 size = 0;
        // The high bit marks GNU's binary size form, meant for sizes that octal digits cannot
        // hold. Eleven octal digits already reach 8 GiB, beyond kMaxUnpackedBytes.
        if (static_cast<unsigned char>(block[124]) & 0x80)
            return Fail(Text::tr("The update package holds a file that is too large."));
        if (!Octal(block, 124, 12, &size))
            return Fail(Damaged());
        const char type = block[156];
        // Remembered for BodyDone, which runs when the header block is gone.
        m_bodyType = type;
        m_collect = false;
        m_body.clear();

        switch (type) {
        case 'L':
        case 'K':
        case 'x':
            if (size > kMaxExtendedHeaderBytes)
                return Fail(Damaged());
            // Several of these may come in a row, such as a long name and then a long link target,
            // before the member that uses them.
            m_pending = true;
            return StartBody(size, true);
        case '0':
        case '\0':
        case '5':
        case '2':
            break;
        case '1':
            return Fail(Text::tr("The update package holds a hard link."));
        // Global extended headers ('g') end up here too, so no setting can apply to all later
        // members unseen.
        default:
            return Fail(Text::tr("The update package holds a member that is not a file, a folder or a link."));
        }

        QByteArray rawName = Field(block, 0, 100);
        // Just the POSIX form keeps a name prefix at this offset; GNU headers use these bytes for
        // other things. Prefix "lib/x" and name "a.so" give "lib/x/a.so".
        if (posix) {
            const QByteArray prefix = Field(block, 345, 155);
            if (!prefix.isEmpty())
                rawName = prefix + '/' + rawName;
        }
        // An extended header's path wins over a GNU long name, which wins over the header's own
        // field. Link targets follow the same order below.
        QString name = m_hasPaxPath ? m_paxPath : m_hasLongName ? m_longName : QString::fromUtf8(rawName);
        QString target = QString::fromUtf8(Field(block, 157, 100));
        if (m_hasPaxLink)
            target = m_paxLink;
        else if (m_hasLongLink)
            target = m_longLink;
        // Must come before StartBody, since this size decides where the next header is looked for.
        if (m_paxSize >= 0)
            size = m_paxSize;
        // The stored values belong to this one member. The strings stay behind, but with their
        // flags cleared they are not read again.
        m_pending = m_hasPaxPath = m_hasPaxLink = m_hasLongName = m_hasLongLink = false;
        m_paxSize = -1;

        // Counted before the member is stored, so the list never grows past the limit.
        if (++m_count > kMaxMembers)
            return Fail(Text::tr("The update package holds too many files."));
        Member member;
        member.type = type == '\0' ? '0' : type;
        if (!CleanName(name, member.type == '5', &member.name))
            return Fail(Text::tr("The update package holds a file with a name outside its folder: %1").arg(name));
        if (member.type != '0' && size != 0)
            return Fail(Damaged());
        if (member.type == '2')
            member.target = target;
        // Compared after cleaning, so "./telarix.manifest" counts as well, while a link of that
        // name does not. A second manifest would overwrite the first text, but CheckArchive
        // refuses the repeated name before it reads any.
        const bool manifest = member.type == '0' && member.name == QLatin1String(kManifestName);
        if (manifest) {
            if (size > kMaxManifestBytes)
                return Fail(Text::tr("The update package's manifest is too large."));
            m_manifestSeen = true;
        }
        m_members.push_back(member);
        return StartBody(size, manifest);
    }

    // Sets up the skipping of a body, rounded up to whole blocks: 700 bytes take 1024, and 512
    // stay 512.
    bool StartBody(qint64 size, bool collect)
    {
        m_collect = collect;
        m_dataLeft = size;
        m_bodyLeft = (size + kBlock - 1) / kBlock * kBlock;
        // Feed calls BodyDone after consuming body bytes, and an empty body has none, so it is
        // finished here.
        if (m_bodyLeft == 0)
            return BodyDone();
        m_state = State::Body;
        return true;
    }

    // Ends a body and files what was collected by m_bodyType. The state returns to Header first,
    // because the next block is a header whatever this body held.
    bool BodyDone()
    {
        m_state = State::Header;
        if (!m_collect)
            return true;
        m_collect = false;
        switch (m_bodyType) {
        case 'L':
        case 'K': {
            QByteArray text = m_body;
            // GNU writers end the long name with a NUL, which must not become part of the path.
            const qsizetype nul = text.indexOf('\0');
            if (nul >= 0)
                text.truncate(nul);
            (m_bodyType == 'L' ? m_longName : m_longLink) = QString::fromUtf8(text);
            (m_bodyType == 'L' ? m_hasLongName : m_hasLongLink) = true;
            return true;
        }
        case 'x':
            return ExtendedHeader(m_body);
        // Among plain members only the manifest is collected, so no other file's contents arrive
        // here.
        default:
            m_manifest = m_body;
            return true;
        }
    }

    // POSIX extended header records: "<length> <key>=<value>\n". Keys that would make tar
    // write something other than what is checked here (sparse maps, extended attributes, a
    // different character set for names) are refused; times and owners do not matter.
    bool ExtendedHeader(const QByteArray& records)
    {
        static const QSet<QByteArray> kIgnored = {"mtime", "atime", "ctime", "uid", "gid", "uname", "gname", "comment"};
        qsizetype at = 0;
        while (at < records.size()) {
            const qsizetype space = records.indexOf(' ', at);
            if (space < 0)
                return Fail(Damaged());
            bool ok = false;
            const qint64 length = records.mid(at, space - at).toLongLong(&ok);
            if (!ok || length <= space - at + 1 || at + length > records.size() || records.at(at + length - 1) != '\n')
                return Fail(Damaged());
            // The length counts its own digits, the space and the newline. In "12 path=a/b\n" the
            // space is at 2, so the record is the 12 - 2 - 2 = 8 characters "path=a/b".
            const QByteArray record = records.mid(space + 1, at + length - space - 2);
            at += length;
            const qsizetype equals = record.indexOf('=');
            if (equals <= 0)
                return Fail(Damaged());
            const QByteArray key = record.left(equals);
            const QByteArray value = record.mid(equals + 1);
            if (key == "path") {
                m_paxPath = QString::fromUtf8(value);
                m_hasPaxPath = true;
            } else if (key == "linkpath") {
                m_paxLink = QString::fromUtf8(value);
                m_hasPaxLink = true;
            } else if (key == "size") {
                m_paxSize = value.toLongLong(&ok);
                if (!ok || m_paxSize < 0)
                    return Fail(Damaged());
            } else if (!kIgnored.contains(key)) {
                return Fail(Text::tr("The update package's archive has an unknown format."));
            }
        }
        return true;
    }

    // The member's name without "./" in front (and a folder's "/" behind); false when it is
    // absolute, climbs with "..", or is not clean. The top folder itself becomes "".
    static bool CleanName(QString name, bool folder, QString* out)
    {
        // Slashes are dropped for folders only. A regular file called "lib/" keeps an empty last
        // part and is refused by IsCleanRelativePath.
        if (folder)
            while (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        while (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        if (name == QLatin1String(".") || name.isEmpty()) {
            *out = QString();
            // An empty name stands for the top folder, so a file or link may not have it.
            return folder;
        }
        *out = name;
        return IsCleanRelativePath(name);
    }

    State m_state = State::Header;
    QString m_error;
    QByteArray m_block;
    // Bytes up to the next header, padding included; m_dataLeft below counts the real data among
    // them.
    qint64 m_bodyLeft = 0;
    qint64 m_dataLeft = 0;
    bool m_collect = false;
    char m_bodyType = 0;
    QByteArray m_body;
    // Set while a long name or extended header waits for its member.
    bool m_pending = false;
    bool m_hasLongName = false;
    bool m_hasLongLink = false;
    bool m_hasPaxPath = false;
    bool m_hasPaxLink = false;
    QString m_longName;
    QString m_longLink;
    QString m_paxPath;
    QString m_paxLink;
    // -1 means that no extended header gave a size, since 0 is a valid one.
    qint64 m_paxSize = -1;
    int m_count = 0;
    std::vector<Member> m_members;
    bool m_manifestSeen = false;
    QByteArray m_manifest;
};

// Where a link's target leads, followed part by part from the link's folder; false when it
// leaves the tree or passes through another link (whose own target would change the way).
bool LinkStaysInside(const Member& link, const QHash<QString, char>& types)
{
    if (link.target.isEmpty() || link.target.startsWith(QLatin1Char('/')))
        return false;
    // Targets are relative to the link's own folder. For the link "lib/a/x" the walk starts at
    // lib/a, so "../b" gives lib/b and passes, while "../../../b" runs out of folders at the third
    // ".." and fails.
    QStringList path = link.name.split(QLatin1Char('/'));
    path.removeLast();
    const QStringList parts = link.target.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (path.isEmpty())
                return false;
            path.removeLast();
            continue;
        }
        path.append(part);
        // The last part may itself be a link, because CheckArchive tests that link on its own. A
        // link in the middle would make a following ".." lead somewhere other than this walk
        // assumes.
        if (i + 1 < parts.size() && types.value(path.join(QLatin1Char('/'))) == '2')
            return false;
    }
    return true;
}

// `types` (the archive's members by name) is left out for a manifest already unpacked.
QString ReadManifest(const QByteArray& text, const QHash<QString, char>* types, Manifest* manifest)
{
    // Filled locally and copied out at the very end, so the caller's manifest is untouched after a
    // failure.
    Manifest result;
    QSet<QString> seen;
    bool versionSeen = false;
    const QString bad = Text::tr("The update package's manifest is not usable.");
    for (const QByteArray& rawLine : text.split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("version "))) {
            const QString version = line.mid(8).trimmed();
            static const QRegularExpression digit(QStringLiteral("[0-9]"));
            // A second version line would leave it open which one counts, and a text without
            // digits holds no number to compare.
            if (versionSeen || !version.contains(digit))
                return bad;
            versionSeen = true;
            result.version = version;
        } else if (line.startsWith(QLatin1String("file "))) {
            QString path = line.mid(5);
            // Member names lost their "./" in CleanName, so it goes here too or the lookup would
            // miss them.
            while (path.startsWith(QLatin1String("./")))
                path.remove(0, 2);
            if (!IsCleanRelativePath(path) || path == QLatin1String(kManifestName) || seen.contains(path))
                return bad;
            // An absent name yields 0 and is refused below, as is a folder. Without the member
            // list every clean path passes as a file.
            const char type = types ? types->value(path, 0) : '0';
            if (type != '0' && type != '2')
                return Text::tr("The update package's manifest names a file it does not hold: %1").arg(path);
            seen.insert(path);
            result.files.append(path);
        } else {
            return bad;
        }
    }
    if (!versionSeen || result.files.isEmpty())
        return bad;
    *manifest = result;
    return QString();
}

} // namespace

// Splitting keeps empty parts, so "a//b" and "a/" are refused along with "../a" and "/a". Purely a
// test of the text; the disk is not consulted.
bool IsCleanRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// Runs from the stream to the whole: decompress and walk, then repeated names, then parents and
// links, and the manifest last, so `manifest` is written only when everything before it passed.
QString CheckArchive(const QByteArray& archive, Manifest* manifest)
{
    TarWalker walker;
    QString error = Inflate(archive, [&walker](const char* data, qsizetype size) { return walker.Feed(data, size); });
    // The walker's reason comes first, since Inflate returns a bare marker when the sink stopped
    // it.
    if (!error.isEmpty())
        return walker.Error().isEmpty() ? error : walker.Error();
    if (!walker.Finish())
        return walker.Error();

    // The map must be complete before the next loop, because a member may stand in the archive
    // ahead of the folder or link it depends on.
    QHash<QString, char> types;
    for (const Member& member : walker.Members()) {
        // With a repeated name the later member would replace the earlier one on unpacking, and
        // the type recorded here might not be the one on disk.
        if (types.contains(member.name))
            return Text::tr("The update package holds a name twice: %1").arg(member.name);
        types.insert(member.name, member.type);
    }
    for (const Member& member : walker.Members()) {
        // Nothing may be unpacked through a link or under a file: only folders lead on.
        QString above = member.name;
        qsizetype slash;
        // Visits every folder above the member: for "a/b/c" first "a/b", then "a".
        while ((slash = above.lastIndexOf(QLatin1Char('/'))) > 0) {
            above.truncate(slash);
            // A parent the archive does not list counts as a folder, since tar creates missing
            // ones itself.
            const char type = types.value(above, '5');
            if (type != '5')
                return Text::tr("The update package holds a file under a link: %1").arg(member.name);
        }
        if (member.type == '2' && !LinkStaysInside(member, types))
            return Text::tr("The update package holds a link that leads outside its folder: %1").arg(member.name);
    }
    if (!walker.HasManifest())
        return Text::tr("The update package has no manifest.");
    return ReadManifest(walker.ManifestText(), &types, manifest);
}

QStringList ManifestFiles(const QByteArray& text)
{
    Manifest manifest;
    // Any fault in the text gives an empty list, never a partial one.
    return ReadManifest(text, nullptr, &manifest).isEmpty() ? manifest.files : QStringList();
}

namespace {

// Less room than this left on a disk after a failed write counts as a full disk.
constexpr qulonglong kFullDiskBytes = 1024 * 1024;

} // namespace

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString NoRoomText(const QString& folder)
{
    return Text::tr("Upgrade failed. There is no room left in %1: the disk, or your share of it, is full.")
        .arg(QDir::toNativeSeparators(folder));
}

// Decompresses the archive a second time, straight into tar's standard input. After a failure,
// whatever tar had already written stays in `folder`, so the caller must not use its contents.
QString UnpackArchive(const QByteArray& archive, const QString& folder)
{
    const QString failed = Text::tr("The update package cannot be unpacked.");
    QString tar;
    // Fixed places instead of a PATH search, so the user's PATH has no say in which program runs.
    for (const char* candidate : {"/usr/bin/tar", "/bin/tar"}) {
        const QFileInfo info(QString::fromLatin1(candidate));
        if (info.isFile() && info.isExecutable()) {
            tar = info.absoluteFilePath();
            break;
        }
    }
    if (tar.isEmpty())
        return failed;
    // No TAR_OPTIONS or other settings of the caller reach tar; the folder keeps its own mode.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // The C locale keeps tar's error messages in English, which the text comparisons at the end
    // rely on.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    // tar reads plain, uncompressed data from its standard input, hence "-f -" and no
    // decompression option.
    process.start(tar, {QStringLiteral("-x"), QStringLiteral("-f"), QStringLiteral("-"), QStringLiteral("-C"), folder,
                        QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions"),
                        QStringLiteral("--no-overwrite-dir")});
    if (!process.waitForStarted(30000))
        return failed;
    const QString error = Inflate(archive, [&process](const char* data, qsizetype size) {
        if (process.write(data, size) != size)
            return false;
        // QProcess queues writes in memory without limit. Waiting while more than 4 MiB is queued
        // keeps a large archive from piling up there, and a failed wait stops Inflate.
        while (process.bytesToWrite() > (4 << 20))
            if (!process.waitForBytesWritten(60000))
                return false;
        return true;
    });
    // Gives tar its end of input once the queued bytes are written. Without it tar could go on
    // waiting for more until the time limit below.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(300000);
    if (!finished)
        process.kill();
    // Every one of these must hold: a clean exit of tar does not count if Inflate stopped early.
    if (!error.isEmpty() || !finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // tar speaks the C locale here, but a short write it tells only as "Wrote only N of M
        // bytes": a folder whose disk is (all but) full when tar gave up had no room.
        const QByteArray said = process.readAllStandardError();
        struct statvfs disk {};
        // Widened before multiplying, so that block count times block size is computed in 64 bits
        // on any platform.
        const bool full = ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
            && (qulonglong(disk.f_bavail) * disk.f_frsize < kFullDiskBytes || disk.f_favail == 0);
        // A used-up quota need not show in the disk's free space, so tar's own message is searched
        // as well.
        if (full || said.contains("No space left on device") || said.contains("Disk quota exceeded"))
            return NoRoomText(QFileInfo(folder).absolutePath());
        return failed;
    }
    return QString();
}

} // namespace updater_package
