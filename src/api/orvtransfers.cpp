// Moving a file's contents to and from the service's file server.

#include "api/orv.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "net/progressupdate.h"

#include <QFileInfo>

namespace {

quint16 PortFromText(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok && value <= 65535 ? quint16(value) : quint16(0);
}

// The part of a path after its last directory separator.
QString FileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

// A handle from the service becomes the path of a request to the file server: it must be an
// absolute path of one line without blanks, or it could smuggle a header or another request.
bool IsUsableHandle(const QString& handle)
{
    if (!handle.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : handle) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

void Orv::UpdateFileServer(const QString& response)
{
    const QString dns = GetElementText(QStringLiteral("fsDns"), response, m_fileServerDns);
    const QString ip = GetElementText(QStringLiteral("fsIp"), response, m_fileServerIp);
    const quint16 port
        = PortFromText(GetElementText(QStringLiteral("fsPort"), response, QString::number(m_fileServerPort)));
    if (dns != m_fileServerDns)
        SettingsSetText(QStringLiteral("custom_fileserver_dns"), dns);
    if (ip != m_fileServerIp)
        SettingsSetText(QStringLiteral("custom_fileserver_ip"), ip);
    if (port != m_fileServerPort)
        SettingsSetValue(QStringLiteral("custom_fileserver_port"), int(port));
    m_fileServerDns = dns;
    m_fileServerIp = ip;
    m_fileServerPort = port;
}

HRESULT Orv::UploadFile(const QString& name, const QString& description, const QStringList& meetingIds,
                        const QString& localPath, IProgressUpdate* progress)
{
    const QString fileName = FileNameOf(localPath);
    const QFileInfo info(localPath);
    const qint64 size = info.exists() ? info.size() : 0;
    if (size <= 0) {
        if (progress)
            progress->ProgressDone(-1);
        ShowErrorDialog(tr("Invalid or empty file cannot be uploaded: '%1'").arg(fileName), nullptr, true);
        return S_OK;
    }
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

void Orv::FailUpload(CProgressInfo record, const QString& reason)
{
    if (!reason.isEmpty())
        LogMessage(QStringLiteral("Orv: Upload of '%1' failed: %2").arg(record.localPath, reason), LogMinimum);
    if (record.deleteWhenDone) {
        QFile::remove(record.localPath);
        record.deleteWhenDone = false;
    }
    // The progress window waits for the end of the transfer it showed starting.
    if (record.progress)
        record.progress->ProgressDone(1);
    record.success = false;
    Q_EMIT SignalOrvUploadFile(false, record);
}

void Orv::HandleUploadAnnounce(const Screening& screening, const QString& response, const QVariant& data)
{
    CProgressInfo record = CProgressInfo::FromVariant(data);
    if (!screening.success) {
        FailUpload(record, screening.errorText);
        return;
    }
    UpdateFileServer(response);
    record.handle = GetElementText(QStringLiteral("handle"), response, QString());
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
    if (FAILED(connection->UploadFile(CmdUploadBody, record.handle, record.localPath, record.progress, nullptr,
                                      QVariant::fromValue(record)))) {
        ZbConnection::Release(connection);
        FailUpload(record, QStringLiteral("the body could not be started"));
    }
}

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

void Orv::HandleDownloadKey(const Screening& screening, const QString& response, QObject* requester,
                            const QVariant& data)
{
    const CProgressInfo record = CProgressInfo::FromVariant(data);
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
    if (key.isEmpty()) {
        fail();
        return;
    }
    ZbConnection* connection = nullptr;
    if (FAILED(CreateFileConnection(&connection))) {
        fail();
        return;
    }
    m_requesters[connection] = QPointer<QObject>(requester);
    const QString path = QStringLiteral("/file/") + UrlEncode(handle) + QLatin1Char('?') + UrlEncode(key)
        + QStringLiteral("&id=") + UrlEncode(id);
    if (FAILED(connection->DownloadToFile(path, CmdDownload, record.localPath, record.progress, requester,
                                          QVariant::fromValue(record)))) {
        m_requesters.erase(connection);
        ZbConnection::Release(connection);
        fail();
    }
}

HRESULT Orv::DownloadToFile(const QString& path, int cmd, const QString& localPath, IProgressUpdate* progress,
                            QObject* callback, const QVariant& data)
{
    ZbConnection* connection = nullptr;
    const HRESULT created = CreateWebConnection(&connection);
    if (FAILED(created))
        return created;
    m_requesters[connection] = QPointer<QObject>(callback);
    return connection->DownloadToFile(m_webServerUrl.path(QUrl::FullyEncoded) + path, cmd, localPath, progress,
                                      callback, data);
}
