// Moving a file's contents to and from the service's file server.

#include "api/orv.h"
#include "api/orvsetup.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/progressupdate.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>

namespace {

// The part of a path after its last directory separator.
QString FileNameOf(const QString& path)
{
    // Either separator counts, whichever stands later: in "C:\a/b.txt" they are at 2 and 4, so
    // "b.txt" is left. A separator that does not occur gives -1, and max ignores it.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

// A handle from the service becomes the path of a request to the file server: it must be an
// absolute path of one line without blanks, or it could smuggle a header or another request.
bool IsUsableHandle(const QString& handle)
{
    // An empty handle ends here too, so a reply without one is refused like a malformed one.
    if (!handle.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : handle) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

// Takes over the file server's address from a reply. The current values are the fallbacks, so an
// element missing from the reply leaves its value as it is, and a setting is written only when its
// value has changed. Both reply handlers call this before CreateFileConnection.
void Orv::UpdateFileServer(const QString& response)
{
    const QString dns = GetElementText(QStringLiteral("fsDns"), response, m_fileServerDns);
    const QString ip = GetElementText(QStringLiteral("fsIp"), response, m_fileServerIp);
    const quint16 port
        = PortFromText(GetElementText(QStringLiteral("fsPort"), response, QString::number(m_fileServerPort)));
    if (dns != m_fileServerDns)
        OrvSetup::SetFileServerDns(dns);
    if (ip != m_fileServerIp)
        OrvSetup::SetFileServerIp(ip);
    if (port != m_fileServerPort)
        OrvSetup::SetFileServerPort(int(port));
    m_fileServerDns = dns;
    m_fileServerIp = ip;
    m_fileServerPort = port;
}

// First of two steps: announces the file by name and size. HandleUploadAnnounce then gets the
// reply with the handle and sends the body. The record travels with the command as its data, so
// the file at localPath and the progress object must still exist when the reply arrives.
HRESULT Orv::UploadFile(const QString& name, const QString& description, const QStringList& meetingIds,
                        const QString& localPath, IProgressUpdate* progress)
{
    const QString fileName = FileNameOf(localPath);
    const QFileInfo info(localPath);
    // A missing file gets size 0 and so shares the refusal of an empty one.
    const qint64 size = info.exists() ? info.size() : 0;
    if (size <= 0) {
        if (progress)
            progress->ProgressDone(-1);
        ShowErrorDialog(tr("Invalid or empty file cannot be uploaded: '%1'").arg(fileName), nullptr, true);
        // S_OK although nothing was sent: the progress has ended and the dialog has told the user,
        // so the caller has no failure left to report.
        return S_OK;
    }
    // The size is put into its own short literal before the parts are joined. Were arg() applied
    // to the whole text, a percent code such as %1F in an encoded name could be taken for the
    // marker %1. With an empty name the file name is sent in its place, while the record below
    // keeps the name as given.
    QString params = QStringLiteral("&n=") + UrlEncode(name.isEmpty() ? fileName : name) + QStringLiteral("&fn=")
        + UrlEncode(fileName) + QStringLiteral("&s=%1").arg(size) + QStringLiteral("&desc=") + UrlEncode(description);
    for (const QString& id : meetingIds)
        params += QStringLiteral("&mid=") + UrlEncode(id);
    CProgressInfo record;
    record.success = true;
    record.localPath = localPath;
    record.name = name;
    record.description = description;
    record.size = size;
    record.progress = progress;
    return SendAccountCommand(QStringLiteral("file.upload"), params, CmdUploadAnnounce, nullptr,
                              QVariant::fromValue(record));
}

// Common end of an upload whose body did not get under way: logs the reason, removes a temporary
// file, ends the progress and emits the signal. The record is a copy, so the changes made here
// reach the signal's receivers but not the caller's record. Pass progressEnded as true when the
// connection has already ended the progress, or it would be ended twice.
void Orv::FailUpload(CProgressInfo record, const QString& reason, bool progressEnded)
{
    if (!reason.isEmpty())
        LogMessage(QStringLiteral("Orv: Upload of '%1' failed: %2").arg(record.localPath, reason), LogMinimum);
    if (record.deleteWhenDone) {
        QFile::remove(record.localPath);
        // Cleared so that the record sent with the signal no longer asks for a file that is gone
        // to be deleted.
        record.deleteWhenDone = false;
    }
    // The progress window waits for the end of the transfer it showed starting.
    if (record.progress && !progressEnded) {
        // Given before ProgressDone, while the transfer is still open. Only the refusal text in
        // the record is shown here; the reason parameter goes to the log alone.
        if (!record.failure.isEmpty())
            record.progress->ProgressFailureReason(record.failure);
        record.progress->ProgressDone(1);
    }
    record.success = false;
    Q_EMIT SignalOrvUploadFile(false, record);
}

// Second step of an upload: checks the announcement's reply, then sends the body to the handle it
// names. Each early exit goes through FailUpload, so the progress and a temporary file are settled
// on every one of them. UploadForSupport announces with the same command and so takes this path
// too.
void Orv::HandleUploadAnnounce(const Screening& screening, const QString& response, const QVariant& data)
{
    CProgressInfo record = CProgressInfo::FromVariant(data);
    if (!screening.success) {
        record.failure = screening.Refusal();
        FailUpload(record, screening.errorText);
        return;
    }
    // Done only once the reply has passed the screening, so a refused one cannot change the stored
    // server.
    UpdateFileServer(response);
    record.handle = GetElementText(QStringLiteral("handle"), response, QString());
    // The handle is used as the request path as it stands, without encoding, so it has to be
    // checked before a connection is made for it.
    if (!IsUsableHandle(record.handle)) {
        FailUpload(record, QStringLiteral("the service named no usable place for it ('%1')")
                               .arg(RedactSecrets(record.handle)));
        return;
    }
    ZbConnection* connection = nullptr;
    if (FAILED(CreateFileConnection(&connection))) {
        FailUpload(record, QStringLiteral("no connection to the file server"));
        return;
    }
    // Set before the start, so that the limit already holds for the whole exchange.
    connection->SetReplyLimit(ReplyLimit(CmdUploadBody));
    if (FAILED(connection->UploadFile(CmdUploadBody, record.handle, record.localPath, record.progress, nullptr,
                                      QVariant::fromValue(record)))) {
        // Released, the connection delivers nothing more; it has ended the progress already.
        ZbConnection::Release(connection);
        FailUpload(record, QStringLiteral("the body could not be started"), true);
    }
}

// Reports the outcome of an upload to the service. The record's success is the outcome being
// reported, not that of this command; it comes back with the reply so that the handler knows which
// handle was meant.
HRESULT Orv::UploadFileSuccess(const QString& handle, bool success, QObject* callback)
{
    CProgressInfo record;
    record.success = success;
    record.handle = handle;
    return SendAccountCommand(QStringLiteral("file.uploadSuccess"),
                              QStringLiteral("&l=0&h=") + UrlEncode(handle) + QStringLiteral("&b=")
                                  + (success ? QStringLiteral("1") : QStringLiteral("0")),
                              CmdUploadSuccess, callback, QVariant::fromValue(record));
}

// First of two steps: asks for a key to the file. HandleDownloadKey then builds the real request
// from the reply, and the target path and progress object wait in the record until then.
HRESULT Orv::DownloadFile(quint64 fileId, const QString& handle, const QString& localPath, IProgressUpdate* progress,
                          QObject* callback)
{
    CProgressInfo record;
    record.localPath = localPath;
    record.progress = progress;
    return SendAccountCommand(QStringLiteral("file.getDownloadKey"),
                              QStringLiteral("&did=%1").arg(fileId) + QStringLiteral("&h=") + UrlEncode(handle),
                              CmdDownloadKey, callback, QVariant::fromValue(record));
}

// Second step of a download: turns the key reply into a request to the file server. A failure at
// any step here is delivered to the requester as SignalOrvDownloadFile with false.
void Orv::HandleDownloadKey(const Screening& screening, const QString& response, QObject* requester,
                            const QVariant& data)
{
    CProgressInfo record = CProgressInfo::FromVariant(data);
    record.failure = screening.Refusal();
    // Captures the record by reference, so the signal carries the refusal text stored above.
    auto fail = [&] {
        Deliver(requester, "SignalOrvDownloadFile(bool,CProgressInfo)",
                [&] { Q_EMIT SignalOrvDownloadFile(false, record); });
    };
    if (!screening.success) {
        fail();
        return;
    }
    UpdateFileServer(response);
    const QString id = GetElementText(QStringLiteral("did"), response, QString());
    const QString handle = GetElementText(QStringLiteral("h"), response, QString());
    const QString key = GetElementText(QStringLiteral("key"), response, QString());
    // Without a key no request is made, and no connection has to be given back.
    if (key.isEmpty()) {
        fail();
        return;
    }
    ZbConnection* connection = nullptr;
    if (FAILED(CreateFileConnection(&connection))) {
        fail();
        return;
    }
    // The QPointer becomes null when the requester is deleted during the transfer, so no dangling
    // pointer stays in the map. The entry is made before the start so that it is there for
    // whatever the connection reports.
    m_requesters[connection] = QPointer<QObject>(requester);
    // The key follows the question mark without a parameter name: handle h, key k and id 5 give
    // "/file/h?k&id=5".
    const QString path = QStringLiteral("/file/") + UrlEncode(handle) + QLatin1Char('?') + UrlEncode(key)
        + QStringLiteral("&id=") + UrlEncode(id);
    if (FAILED(connection->DownloadToFile(path, CmdDownload, record.localPath, record.progress, requester,
                                          QVariant::fromValue(record)))) {
        // Erased before the release, so the map never holds a connection that has been given back.
        m_requesters.erase(connection);
        ZbConnection::Release(connection);
        fail();
    }
}

// Downloads from the web server rather than the file server. The server URL's own path is put in
// front: "/base" and "/x?y" are requested as "/base/x?y". On failure the caller gets the HRESULT
// and the requester entry is taken back.
HRESULT Orv::DownloadToFile(const QString& path, int cmd, const QString& localPath, IProgressUpdate* progress,
                            QObject* callback, const QVariant& data)
{
    ZbConnection* connection = nullptr;
    const HRESULT created = CreateWebConnection(&connection);
    if (FAILED(created))
        return created;
    m_requesters[connection] = QPointer<QObject>(callback);
    const HRESULT started = connection->DownloadToFile(m_webServerUrl.path(QUrl::FullyEncoded) + path, cmd,
                                                       localPath, progress, callback, data);
    if (FAILED(started)) {
        // The result is the one report of a failed start.
        m_requesters.erase(connection);
        ZbConnection::Release(connection);
    }
    return started;
}

// ---------------------------------------------------------------------------------------------
// Speed test, module download, support uploads

namespace {

// A new temporary file that outlives its object; empty when none could be made.
QString NewTemporaryFile(const std::function<bool(QIODevice&)>& fill)
{
    QTemporaryFile file;
    // Without this the file would vanish with the object at the end of the function. From here on,
    // whoever receives the path has to delete the file.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString path = file.fileName();
    const bool written = fill(file);
    // Closing writes out what is still buffered, so the file is complete when its path is handed
    // on.
    file.close();
    if (!written) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace

// Uploads random bytes straight to the file server, without announcing them first. This function
// removes the sample on each failure up to the start of the upload; after that the record's
// deleteWhenDone asks for it.
HRESULT Orv::SpeedTest(qint64 byteCount, IProgressUpdate* progress, QObject* callback)
{
    LogMessage(QStringLiteral("Orv: Speed Test Uploading %1 bytes").arg(byteCount), LogMinimum);
    // The sample is generated piece by piece: a large test never needs its size in memory.
    const QString path = NewTemporaryFile([byteCount](QIODevice& out) {
        constexpr qint64 kPiece = 64 * 1024;
        // Left uninitialized because the first n bytes are filled before each write, and no more
        // than n are written.
        QByteArray piece(kPiece, Qt::Uninitialized);
        QRandomGenerator* generator = QRandomGenerator::global();
        for (qint64 left = std::max<qint64>(byteCount, 0); left > 0;) {
            // 150000 bytes go out as 65536, 65536 and 18928. A negative count is taken as 0 and
            // gives an empty file.
            const qint64 n = std::min(left, kPiece);
            for (qint64 i = 0; i < n; ++i)
                piece[qsizetype(i)] = char(generator->generate() & 0xff);
            // A short write, as on a full disk, counts as a failure, and NewTemporaryFile then
            // removes the partial file.
            if (out.write(piece.constData(), n) != n)
                return false;
            left -= n;
        }
        return true;
    });
    if (path.isEmpty())
        return E_FAIL;
    ZbConnection* connection = nullptr;
    const HRESULT created = CreateFileConnection(&connection);
    if (FAILED(created)) {
        QFile::remove(path);
        return created;
    }
    CProgressInfo record;
    record.success = true;
    record.localPath = path;
    record.handle = QStringLiteral("/speedtest");
    record.deleteWhenDone = true;
    connection->SetReplyLimit(ReplyLimit(CmdUploadBody));
    m_requesters[connection] = QPointer<QObject>(callback);
    const HRESULT started = connection->UploadFile(CmdUploadBody, record.handle, path, progress, callback,
                                                   QVariant::fromValue(record));
    if (FAILED(started)) {
        m_requesters.erase(connection);
        ZbConnection::Release(connection);
        QFile::remove(path);
        return started;
    }
    return S_OK;
}

// Builds the account request first and hands it to DownloadToFile; when the building fails, no
// connection exists yet and there is nothing to undo.
HRESULT Orv::DownloadModule(const QString& module, const QString& skin, const QString& localPath,
                            IProgressUpdate* progress, QObject* callback)
{
    QString path;
    const HRESULT built = BuildAccountRequest(path, QStringLiteral("getModule"), ModuleParameters(module, skin));
    if (FAILED(built))
        return built;
    CProgressInfo record;
    record.localPath = localPath;
    return DownloadToFile(path, CmdDownload, localPath, progress, callback, QVariant::fromValue(record));
}

// Common path of the three support uploads below. With temporary set, this function takes over the
// file: it is deleted on each early exit here, and otherwise the record carries the duty on.
HRESULT Orv::UploadForSupport(const QString& fileName, const QString& name, const QString& description,
                              const QString& localPath, bool temporary, IProgressUpdate* progress)
{
    const QFileInfo info(localPath);
    // An empty path is what NewTemporaryFile returns on failure, so that case ends in the same
    // refusal as an empty file.
    const qint64 size = !localPath.isEmpty() && info.exists() ? info.size() : 0;
    auto dropTemporary = [&] {
        if (temporary && !localPath.isEmpty())
            QFile::remove(localPath);
    };
    if (size <= 0) {
        dropTemporary();
        if (progress)
            progress->ProgressDone(-1);
        ShowErrorDialog(tr("Invalid or empty file cannot be uploaded: '%1'").arg(localPath), nullptr, true);
        return S_OK;
    }
    QString path;
    const HRESULT built = BuildAccountRequest(
        path, QStringLiteral("file.uploadForSupport"),
        QStringLiteral("&n=") + UrlEncode(name) + QStringLiteral("&fn=") + UrlEncode(fileName)
            + QStringLiteral("&s=%1").arg(size) + QStringLiteral("&desc=") + UrlEncode(description));
    if (FAILED(built)) {
        dropTemporary();
        return built;
    }
    CProgressInfo record;
    record.success = true;
    record.localPath = localPath;
    record.name = name;
    record.description = description;
    record.size = size;
    record.progress = progress;
    // Once the command is sent the file must stay, since HandleUploadAnnounce reads the body from
    // it later.
    record.deleteWhenDone = temporary;
    const HRESULT sent = SendCommand(path, CmdUploadAnnounce, nullptr, QVariant::fromValue(record));
    if (FAILED(sent))
        dropTemporary();
    return sent;
}

HRESULT Orv::UploadScreenshotForSupport(const QString& fileName, const QString& name, const QString& description,
                                        const QPixmap& image, IProgressUpdate* progress)
{
    QByteArray png;
    // A null image leaves png empty. The temporary file then has 0 bytes, and UploadForSupport
    // removes it and shows its dialog.
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QString path = NewTemporaryFile([&png](QIODevice& out) { return out.write(png) == png.size(); });
    return UploadForSupport(fileName, name, description, path, true, progress);
}

HRESULT Orv::UploadFileForSupport(const QString& fileName, const QString& name, const QString& description,
                                  const QString& localPath, IProgressUpdate* progress)
{
    // Not temporary: the file belongs to the user and stays after the upload.
    return UploadForSupport(fileName, name, description, localPath, false, progress);
}

HRESULT Orv::UploadLogForSupport(const QString& fileName, const QString& name, const QString& description,
                                 const QString& logText, IProgressUpdate* progress)
{
    // The size announced is that of the file, thus of the UTF-8 bytes and not of the characters:
    // "é" counts as 2.
    const QByteArray bytes = logText.toUtf8();
    const QString path = NewTemporaryFile([&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); });
    return UploadForSupport(fileName, name, description, path, true, progress);
}
