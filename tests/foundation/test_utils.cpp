#include "foundation/utils.h"
#include "foundation/logcapture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using telarix::test::LogCapture;

// Receives the links QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

TEST(Utils, SystemTestsAndNames)
{
    EXPECT_TRUE(IsSupportedOs());
    EXPECT_TRUE(IsMacOS104OrLater());
    EXPECT_TRUE(IsMacOS106OrLater());
    EXPECT_TRUE(IsMacOS107OrLater());
    EXPECT_FALSE(CanRestartAsAdministrator());
    EXPECT_FALSE(IsDirectSoundAvailable());
    EXPECT_EQ(OsName(), QSysInfo::prettyProductName());
    EXPECT_EQ(OsVersionText(), OsName());

    bool admin = false;
    EXPECT_EQ(IsRunningAsAdmin(admin), 0);
    EXPECT_TRUE(admin);
    bool ssl = !QSslSocket::supportsSsl();
    EXPECT_EQ(IsSslAvailable(ssl), QSslSocket::supportsSsl() ? 0 : 1);
    EXPECT_EQ(ssl, QSslSocket::supportsSsl());
}

TEST(Utils, FormatDuration)
{
    const std::pair<int, const char*> cases[] = {
        {-5, "< 1 sec"},
        {0, "< 1 sec"},
        {1, "1 secs"},
        {59, "59 secs"},
        {60, "1 mins 0 secs"},
        {3600, "1 hours 0 mins 0 secs"},
        {3725, "1 hours 2 mins 5 secs"},
        {86399, "23 hours 59 mins 59 secs"},
        {86400, "1 days 0 hours 0 mins 0 secs"},
        {90061, "1 days 1 hours 1 mins 1 secs"},
        {40 * 86400 + 5, "40 days 0 hours 0 mins 5 secs"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(Utils, NormalizeUrl)
{
    // A host without a scheme is the secure service; a scheme written out stays as written.
    const std::pair<const char*, const char*> cases[] = {
        {"example.com", "https://example.com:443"},
        {"example.com/path?q=1", "https://example.com:443/path?q=1"},
        {"https://secure.example.com", "https://secure.example.com:443"},
        {"HTTPS://secure.example.com/x", "https://secure.example.com:443/x"},
        {"http://example.com:8080/x", "http://example.com:8080/x"},
        {"http://example.com", "http://example.com:80"},
        {"example.com:8443", "https://example.com:8443"},
        {"ftp://files.example.com", "ftp://files.example.com:80"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeUrl(QString::fromLatin1(in)).toString(), QString::fromLatin1(out)) << in;
}

// A copy is readable by whoever may read the source and nobody else, whatever the umask and
// whatever stood at the target before; a failed copy leaves the old target and no temporary file.
TEST(Utils, CopyFileKeepsTheSourcesPermissions)
{
    struct Umask
    {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } umask022;
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    struct CopyCase
    {
        const char* name;
        int source;
        int oldTarget; // -1: no target yet; -2: a link to another file
        int copy;
    };
    const CopyCase cases[] = {
        {"new copy of a private file", 0600, -1, 0600},
        {"over a more open old copy", 0600, 0666, 0600},
        {"group-readable source", 0640, 0600, 0640},
        {"executable source", 0755, -1, 0755},
        {"set-user-ID is not handed on", 04755, -1, 0755},
        {"a link at the target is replaced", 0600, -2, 0600},
    };
    for (const CopyCase& c : cases) {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("work.zbd"));
        const QString target = dir.filePath(QStringLiteral("work.bak"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(WriteFile(source, "new content")) << c.name;
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), mode_t(c.source)), 0) << c.name;
        if (c.oldTarget >= 0) {
            ASSERT_TRUE(WriteFile(target, "old content")) << c.name;
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.oldTarget)), 0) << c.name;
        } else if (c.oldTarget == -2) {
            ASSERT_TRUE(WriteFile(elsewhere, "not ours to change")) << c.name;
            ASSERT_TRUE(QFile::link(elsewhere, target)) << c.name;
        }
        QString error;
        EXPECT_TRUE(CopyFileKeepingPermissions(source, target, &error)) << c.name << " " << error.toStdString();
        EXPECT_EQ(mode(target), c.copy) << c.name;
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(copy.readAll(), QByteArray("new content")) << c.name;
        if (c.oldTarget == -2) {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), QByteArray("not ours to change"));
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("work.bak.*")}, QDir::Files | QDir::Hidden).size(), 0)
            << c.name;
    }

    // A source that cannot be read, and a folder that cannot take the copy.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.bak"));
    ASSERT_TRUE(WriteFile(target, "old content"));
    QString error;
    EXPECT_FALSE(CopyFileKeepingPermissions(dir.filePath(QStringLiteral("missing.zbd")), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CopyFileKeepingPermissions(dir.path(), target)); // a folder is no file to copy
    EXPECT_FALSE(CopyFileKeepingPermissions(target, QStringLiteral("/proc/telarix-no-such-place/x.bak")));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Utils, SmallTextHelpers)
{
    EXPECT_EQ(JoinStrings({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), QStringLiteral("a; b; c"));
    EXPECT_EQ(JoinStrings({}), QString());
    EXPECT_EQ(Int64ToString(-42), QStringLiteral("-42"));
    EXPECT_EQ(Int64ToString(9007199254740993LL), QStringLiteral("9007199254740993"));
}

// A cut at a number of UTF-16 units ends between characters: a surrogate pair, a letter with its
// combining mark, a flag of two regional indicators goes whole or not at all.
TEST(Utils, LeftWholeCharactersCutsBetweenCharacters)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // 2 units
    const QString eAcute = QStringLiteral("e") + QChar(0x0301);   // 2 units
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB5\xF0\x9F\x87\xB1");
    const struct
    {
        QString text;
        qsizetype limit;
        QString kept;
    } rows[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        {QStringLiteral("a") + grin, 2, QStringLiteral("a")},
        {QStringLiteral("a") + grin, 3, QStringLiteral("a") + grin},
        {QStringLiteral("a") + eAcute, 2, QStringLiteral("a")},
        {QStringLiteral("a") + eAcute + QStringLiteral("b"), 3, QStringLiteral("a") + eAcute},
        {flag + flag, 6, flag},
        {grin, 1, QString()},
        {QString(), 5, QString()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(r.text).arg(r.limit).toStdString());
        EXPECT_EQ(LeftWholeCharacters(r.text, r.limit), r.kept);
    }
}

TEST(Utils, OpenWithSystemOpensOnlyWebMailAndLocalFileLinks)
{
    UrlRecorder recorder;
    const QStringList schemes{"http", "https", "mailto", "file", "ftp", "javascript", "smb", "x-custom"};
    for (const QString& s : schemes)
        QDesktopServices::setUrlHandler(s, &recorder, "open");
    LogCapture capture(LogMinimum);

    struct Case
    {
        const char* text;
        const char* opened; // null: refused
    };
    const Case cases[] = {
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"https://example.com", "https://example.com"},
        {"  HTTP://Example.com/a b  ", "http://example.com/a%20b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"/tmp/some file.txt", "file:///tmp/some%20file.txt"},
        {"file:///tmp/x.pdf", "file:///tmp/x.pdf"},
        {"file://server/share/x", nullptr},
        {"ftp://user:secret@example.com/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://server/share", nullptr},
        {"x-custom:run", nullptr},
        {"-oProxyCommand=touch /tmp/pwned", nullptr},
        {"relative/file.txt", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        recorder.opened.clear();
        capture.Clear();
        OpenWithSystem(QString::fromUtf8(c.text));
        if (c.opened) {
            ASSERT_EQ(recorder.opened.size(), 1) << c.text;
            EXPECT_EQ(recorder.opened.front().toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
        } else {
            EXPECT_TRUE(recorder.opened.isEmpty()) << c.text;
            const QStringList messages = capture.Messages();
            ASSERT_EQ(messages.size(), 1) << c.text;
            EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Gui: Refused to open"))) << c.text;
            EXPECT_FALSE(messages.front().contains(QStringLiteral("secret")));
        }
    }
    for (const QString& s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

TEST(Utils, DataDirectoryIsKn4InDocumentsAndIsCreated)
{
    telarix::test::TempConfigHome home;
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/kn4");
    ASSERT_TRUE(expected.startsWith(home.path()));
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(DataDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(DataDirectoryPath(), expected);
}

TEST(Utils, DeleteFileLogsFirstAndAddsOnlyOwnerWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readonly.txt"));
    ASSERT_TRUE(WriteFile(path, "x"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    LogCapture capture(LogMinimum);
    EXPECT_EQ(DeleteFile(path), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(DeleteFile(path), 1);
    EXPECT_EQ(capture.Messages(), QStringList({"Deleting File: " + path, "Deleting File: " + path}));

    // Deleting a link leaves its target's permissions alone.
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(WriteFile(target, "t"));
    const QFile::Permissions targetPerms = QFile::ReadOwner | QFile::ReadUser;
    QFile::setPermissions(target, targetPerms);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(DeleteFile(link), 0);
    EXPECT_TRUE(QFileInfo::exists(target));
    // The "user" bits describe the running user's rights, not the file's mode.
    const auto mode = [](QFile::Permissions p) { return p.toInt() & 0x7077; };
    EXPECT_EQ(mode(QFile::permissions(target)), mode(targetPerms));
}

// A failed removal leaves the entry with its read rights and no write right for others.
// (A folder stands in for an undeletable file: root may remove files from any folder.)
TEST(Utils, DeleteFileThatCannotBeRemovedIsNotMadeWorldWritable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not-a-file"));
    ASSERT_TRUE(QDir().mkpath(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(DeleteFile(path), 1);
    const QFile::Permissions after = QFile::permissions(path);
    EXPECT_TRUE(after.testFlag(QFile::ReadOwner));
    EXPECT_TRUE(after.testFlag(QFile::ReadOther));
    EXPECT_TRUE(after.testFlag(QFile::WriteOwner));
    EXPECT_FALSE(after.testFlag(QFile::WriteOther));
    EXPECT_FALSE(after.testFlag(QFile::WriteGroup));
}

TEST(Utils, DeleteDirectoryRemovesTheTreeDepthFirstWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/a/b/deep.txt"), "d"));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/keep.txt"), "k"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/a/linkdir")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), root + QStringLiteral("/broken")));

    LogCapture capture(LogMinimum);
    EXPECT_EQ(DeleteDirectory(root), 0);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    const QStringList m = capture.Messages();
    const auto at = [&m](const QString& s) { return m.indexOf(s); };
    ASSERT_GE(at("Deleting File: " + root + "/a/b/deep.txt"), 0) << m.join('\n').toStdString();
    EXPECT_EQ(at("Deleting Dir Contents: " + root), 0);
    EXPECT_LT(at("Deleting File: " + root + "/a/b/deep.txt"), at("Deleting Dir: " + root + "/a/b"));
    EXPECT_LT(at("Deleting Dir: " + root + "/a/b"), at("Deleting Dir: " + root + "/a"));
    EXPECT_EQ(at("Deleting Dir: " + root), m.size() - 1);
    EXPECT_GE(at("Deleting File: " + root + "/a/linkdir"), 0);
    EXPECT_EQ(at("Deleting Dir Contents: " + root + "/a/linkdir"), -1);
}

TEST(Utils, DeleteDirectoryEdgeCases)
{
    QTemporaryDir dir;
    LogCapture capture(LogMinimum);
    EXPECT_EQ(DeleteDirectory(dir.filePath(QStringLiteral("missing"))), 1);
    EXPECT_EQ(DeleteDirectory(QString()), 1);
    EXPECT_TRUE(capture.Messages().isEmpty());

    // A link given as the folder is removed itself; its target stays whole.
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(WriteFile(target + QStringLiteral("/f"), "f"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(DeleteDirectory(link), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/f")));

    // Hidden entries are not deleted, so the folder stays; that is not reported.
    ASSERT_TRUE(WriteFile(target + QStringLiteral("/.hidden"), "h"));
    EXPECT_EQ(DeleteDirectory(target), 0);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/f")));
}

TEST(Utils, SoundSamplesAreScaledOnceClampedAndCached)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.raw"));
    const qint16 raw[] = {1000, -1001, 20000, -20000};
    QByteArray bytes(reinterpret_cast<const char*>(raw), sizeof raw);
    bytes.append('\x7f'); // odd last byte: ignored
    ASSERT_TRUE(WriteFile(path, bytes));

    qint64 count = -1;
    const qint16* half = LoadSoundSamples(path, count, 50);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<qint16>(half, half + 4), (std::vector<qint16>{500, -500, 10000, -10000}));

    // Cached: a different volume does not apply again.
    qint64 again = 0;
    EXPECT_EQ(LoadSoundSamples(path, again, 200), half);
    EXPECT_EQ(again, 4);

    ReleaseSoundSamples(path);
    const qint16* loud = LoadSoundSamples(path, count, 200);
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(std::vector<qint16>(loud, loud + 4), (std::vector<qint16>{2000, -2002, 32767, -32768}));
    ReleaseSoundSamples(path);
    ReleaseSoundSamples(QStringLiteral("never loaded"));

    qint64 untouched = 77;
    EXPECT_EQ(LoadSoundSamples(dir.filePath(QStringLiteral("absent.raw")), untouched, 100), nullptr);
    EXPECT_EQ(untouched, 77);
}

TEST(Utils, TrustedAuthoritiesAddTheCaFileAndNoticeWhenItChanges)
{
    const QList<QSslCertificate> system = TrustedAuthorities(QString());
    if (system.size() < 2)
        GTEST_SKIP() << "the system certificate store has fewer than two authorities";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };

    bool none = true;
    write(system.at(0).toPem());
    EXPECT_EQ(TrustedAuthorities(path, &none).size(), system.size() + 1);
    EXPECT_FALSE(none);
    // A file rewritten in place (same name) is read again, not served from the cache.
    write(system.at(0).toPem() + system.at(1).toPem() + QByteArray("\n"));
    const QList<QSslCertificate> two = TrustedAuthorities(path, &none);
    ASSERT_EQ(two.size(), system.size() + 2);
    EXPECT_EQ(two.last(), system.at(1));
    write("not a certificate\n");
    EXPECT_EQ(TrustedAuthorities(path, &none).size(), system.size());
    EXPECT_TRUE(none);
    EXPECT_EQ(TrustedAuthorities(dir.filePath(QStringLiteral("missing.pem")), &none).size(), system.size());
    EXPECT_TRUE(none);
    // Without a file the store alone, and nothing to report.
    EXPECT_EQ(TrustedAuthorities(QString(), &none).size(), system.size());
    EXPECT_FALSE(none);
}

TEST(Utils, BusyCursorAndDisplayGrab)
{
    SetBusyCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ShowBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Without any X display the grab fails with one log line and an empty picture.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    LogCapture capture(LogMinimum);
    QPixmap pixmap(4, 4);
    EXPECT_FALSE(GrabMainDisplay(pixmap));
    EXPECT_TRUE(pixmap.isNull());
    EXPECT_EQ(capture.Messages().size(), 1);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

TEST(X11Utils, GrabMainDisplayTakesThePrimaryOutput)
{
    QPixmap pixmap;
    ASSERT_TRUE(GrabMainDisplay(pixmap));
    EXPECT_EQ(pixmap.size(), QSize(1440, 900));
}

TEST(Utils, LocalIPv4AddressesLeaveOutLoopback)
{
    for (const QString& a : LocalIPv4Addresses()) {
        QHostAddress address(a);
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol) << a.toStdString();
        EXPECT_NE(a, QStringLiteral("127.0.0.1"));
    }
}

} // namespace

#include "test_utils.moc"
