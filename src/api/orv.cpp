#include "api/orv.h"

#include "api/orvsetup.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/skin.h"

#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>

#include <utility>

namespace {

Orv* g_instance = nullptr;

// Query parameters whose values are secrets: one-time passwords, moderator and guest PINs,
// download keys and passwords.
const QStringList& SecretParameters()
{
    static const QStringList names{QStringLiteral("otp"), QStringLiteral("vp"), QStringLiteral("vg"),
                                   QStringLiteral("key"), QStringLiteral("password"), QStringLiteral("pw")};
    return names;
}

} // namespace

Orv::Orv()
{
    m_webServerUrl = OrvSetup::GetWebServerUrl();
    m_fileServerDns = OrvSetup::GetFileServerDns();
    m_fileServerIp = OrvSetup::GetFileServerIp();
    m_fileServerPort = quint16(OrvSetup::GetFileServerPort());
    m_testServerDns = OrvSetup::GetTestServerDns();
    m_testServerIp = OrvSetup::GetTestServerIp();
    m_testServerPort = quint16(OrvSetup::GetTestServerPort());

    qRegisterMetaType<CAccountInfo>("CAccountInfo");
    qRegisterMetaType<CActiveSession>("CActiveSession");
    qRegisterMetaType<CClientLoginInfo>("CClientLoginInfo");
    qRegisterMetaType<CCredentials>("CCredentials");
    qRegisterMetaType<CProgressInfo>("CProgressInfo");
    qRegisterMetaType<CServer>("CServer");
    qRegisterMetaType<CServerList>("CServerList");
    qRegisterMetaType<CServerMap>("CServerMap");
    qRegisterMetaType<CVoipQueue>("CVoipQueue");
    qRegisterMetaType<CVoipQueueList>("CVoipQueueList");
    qRegisterMetaType<EAccountType>("EAccountType");
    qRegisterMetaType<Orv::EOrvRsp>("EOrvRsp");
    qRegisterMetaType<CVoiceParticipant>("CVoiceParticipant");
    qRegisterMetaType<CVoiceParticipantList>("CVoiceParticipantList");
    qRegisterMetaType<CFour11>("CFour11");
    qRegisterMetaType<CArchive>("CArchive");
    qRegisterMetaType<CArchiveList>("CArchiveList");
    qRegisterMetaType<CPlannedSession>("CPlannedSession");
    qRegisterMetaType<CFileInfo>("CFileInfo");
    qRegisterMetaType<CRecordedSession>("CRecordedSession");
    qRegisterMetaType<CRecordedSessionVector>("CRecordedSessionVector");
    qRegisterMetaType<CPlannedSessionVector>("CPlannedSessionVector");

    // Every connection is made here, and a transfer's record travels as its data: the
    // connection stamps the record's start and end through this hook, since it cannot know the
    // record's type itself.
    ZbConnection::SetTransferTimeStamper([](QVariant& data, ZbConnection::TransferTime which, qint64 unixTime) {
        if (data.metaType() != QMetaType::fromType<CProgressInfo>())
            return;
        CProgressInfo record = data.value<CProgressInfo>();
        (which == ZbConnection::TransferTime::Start ? record.startTime : record.endTime) = unixTime;
        data = QVariant::fromValue(record);
    });

    OrvSetup::ReadAccount(m_account);
    m_serverIps = {QString::fromLatin1(OrvSetup::kBuiltInServerHost1), QString::fromLatin1(OrvSetup::kBuiltInServerHost2)};
    // Type 4 is the service's "answer by e-mail" request, the one a request can always carry.
    m_supportChoices.insert(4, tr("Please respond to me by email."));
    g_instance = this;
}

Orv::~Orv()
{
    // Replies still under way are never delivered: their connections go first. A running
    // connectivity test reports nothing any more.
    m_testConnection = nullptr;
    m_testRequester = nullptr;
    ZbConnection::CloseAllConnections();
    ZbConnection::DeleteReleasedConnections();
    if (g_instance == this)
        g_instance = nullptr;
}

Orv* Orv::Instance()
{
    return g_instance;
}

// ---------------------------------------------------------------------------------------------
// Endpoints and state

int Orv::SetWebServerUrl(const QUrl& url)
{
    if (url == m_webServerUrl)
        return S_FALSE;
    m_webServerUrl = url;
    m_commandSequence = 0;
    return S_OK;
}

int Orv::GetWebServerUrl(QString& out) const
{
    out = OrvSetup::WebServerAddressText(m_webServerUrl);
    return S_OK;
}

void Orv::SlotSslAvailable(bool bSslAvailable)
{
    m_sslAvailable = bSslAvailable;
}

void Orv::SlotSslEnabled(bool bSslEnabled)
{
    m_sslEnabled = bSslEnabled;
}

int Orv::SetInSession(bool inSession)
{
    if (m_inSession == inSession)
        return S_FALSE;
    m_inSession = inSession;
    return S_OK;
}

int Orv::SetLoginKey(int key)
{
    m_loginKey = key;
    return S_OK;
}

int Orv::SetLoginGuid(const QString& guid)
{
    m_loginGuid = guid;
    return S_OK;
}

bool Orv::HasAccount() const
{
    return !m_account.username.isEmpty();
}

int Orv::GetCredentials(QString& eMail, QString& password) const
{
    eMail = m_account.username;
    password = m_account.password;
    if (eMail.isEmpty())
        eMail = m_account.eMail;
    if (eMail.isEmpty())
        password.clear();
    return S_OK;
}

int Orv::SetDataServer(const CServer& server)
{
    if (server == m_dataServer)
        return S_FALSE;
    const QString name = server.name.trimmed();
    LogMessage(QStringLiteral("Orv: Using data server: ") + (name.isEmpty() ? QStringLiteral("default") : name), LogMore);
    m_dataServer = server;
    RefreshLogWindowSoon();
    return S_OK;
}

void Orv::SetServerIps(const QStringList& hosts)
{
    m_serverIps = hosts;
}

HRESULT Orv::CreateWebConnection(ZbConnection** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const QString scheme = m_webServerUrl.scheme();
    const QString host = m_webServerUrl.host();
    const quint16 port = quint16(m_webServerUrl.port(80));
    ZbConnection* connection = nullptr;
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // Requests carry the account's password: an address that asks for TLS gets TLS, also
        // while a packet capture runs (the capture then holds only ciphertext). Without TLS
        // support nothing is sent rather than sent in clear.
        if (!m_sslAvailable) {
            LogMessage(QStringLiteral("Orv: No TLS support for '%1'; nothing is sent").arg(host), LogMinimum);
            return E_FAIL;
        }
        connection = ZbConnection::Create(this, host, port, true, false, nullptr, 0);
    } else if (scheme.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0) {
        // A raw link carries no HTTP: a command sent over it would wait for a reply forever.
        LogMessage(QStringLiteral("Orv: The web-service address '%1' names a raw TCP link, which cannot carry "
                                  "commands")
                       .arg(m_webServerUrl.toDisplayString()),
                   LogMinimum);
        return E_FAIL;
    } else {
        connection = ZbConnection::Create(this, host, port, false, false, nullptr, 0);
    }
    if (!connection)
        return E_FAIL;
    *out = connection;
    return S_OK;
}

qint64 Orv::ReplyLimit(int cmd)
{
    // What a reply of the command can need: the lists (sessions, files, recordings, servers,
    // participants, a login's queues) run to a few MB for the largest accounts; every other
    // reply is a handful of elements. A server that sends more is refused there, before the
    // reply costs memory or the time to read it as text.
    switch (cmd) {
    case CmdValidateLogin:
    case CmdNearestServer:
    case CmdVoiceParticipants:
    case CmdGetSessions:
    case CmdGet:
    case CmdFileVisibleTo:
    case CmdFileHiddenFrom:
    case CmdListMyFiles:
    case CmdFileDelete:
    case CmdFileArchive:
    case CmdGetVideos:
    case CmdGetRecordings:
        return kListReplyBytes;
    default:
        return kCommandReplyBytes;
    }
}

HRESULT Orv::CreateFileConnection(ZbConnection** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const QString host = m_fileServerDns.isEmpty() ? m_fileServerIp : m_fileServerDns;
    ZbConnection* connection = ZbConnection::Create(this, host, m_fileServerPort, false, false, nullptr, 0);
    if (!connection)
        return E_FAIL;
    *out = connection;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Framing and sending

HRESULT Orv::BuildRequest(QString& path, const QString& command)
{
    if (m_loginGuid.isEmpty())
        return E_FAIL;
    const qint64 sequence = m_commandSequence;
    m_commandSequence = qint64(quint64(m_commandSequence) + 1);
    QString out = QStringLiteral("/Control?cmdseq=%1&command=%2").arg(sequence).arg(UrlEncode(command));
    const QString skin = Skin::CurrentSkinName();
    if (!skin.isEmpty())
        out += QStringLiteral("&skin=") + UrlEncode(skin);
    const QString version = OrvSetup::GetVersion();
    if (!version.isEmpty())
        out += QStringLiteral("&version=") + UrlEncode(version);
    if (m_inSession && !m_activeSession.pin.isEmpty())
        out += QStringLiteral("&curac=") + UrlEncode(m_activeSession.pin);
    out += QStringLiteral("&locationkey=") + UrlEncode(m_loginGuid);
    HRESULT result = S_FALSE;
    if (!m_dataServer.name.isEmpty()) {
        out += QStringLiteral("&server=") + UrlEncode(m_dataServer.name);
        result = S_OK;
    }
    path = out;
    return result;
}

HRESULT Orv::BuildRequestWithEMail(QString& path, const QString& eMail, const QString& command, const QString& params)
{
    const HRESULT result = BuildRequest(path, command);
    if (FAILED(result))
        return result;
    if (!eMail.isEmpty())
        path += QStringLiteral("&eMail=") + UrlEncode(eMail);
    if (!params.isEmpty())
        path += params;
    return result;
}

HRESULT Orv::BuildAccountRequest(QString& path, const QString& command, const QString& params)
{
    const QString eMail = m_account.username.isEmpty() ? m_account.eMail : m_account.username;
    return BuildRequestWithEMail(path, eMail, command, params);
}

HRESULT Orv::SendCommand(const QString& path, int cmd, QObject* callback, const QVariant& data)
{
    QString eMail;
    QString password;
    GetCredentials(eMail, password);
    return SendRequest(path, eMail, password, cmd, callback, data);
}

HRESULT Orv::SendRequest(const QString& path, const QString& eMail, const QString& password, int cmd,
                         QObject* callback, const QVariant& data)
{
    ZbConnection* connection = nullptr;
    if (FAILED(CreateWebConnection(&connection))) {
        if (m_webServerUrl.scheme().compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0)
            return E_FAIL;
        // The request cannot go anywhere, but its requester still hears of it, as of a
        // connection that never came up.
        const QString socketInfo = QStringLiteral("tcp://%1:443%2%3")
                                       .arg(m_webServerUrl.host(), m_webServerUrl.path(QUrl::FullyEncoded), path);
        QPointer<QObject> requester(callback);
        QMetaObject::invokeMethod(
            this,
            [this, socketInfo, cmd, requester, data] {
                SlotConnectionResponse(nullptr, socketInfo, -1, QString(), cmd, requester.data(), data);
            },
            Qt::QueuedConnection);
        return S_FALSE;
    }
    connection->SetCredentials(eMail, password);
    connection->SetReplyLimit(ReplyLimit(cmd));
    m_requesters[connection] = QPointer<QObject>(callback);
    return connection->SendRequest(m_webServerUrl.path(QUrl::FullyEncoded) + path, cmd, callback, data);
}

// ---------------------------------------------------------------------------------------------
// Reply elements

QString Orv::GetElementText(const QString& name, const QString& text, const QString& fallback)
{
    return api::ElementText(name, text, fallback);
}

int Orv::GetElementInt(const QString& name, const QString& text, int fallback)
{
    return api::ElementInt(name, text, fallback);
}

bool Orv::GetElementBool(const QString& name, const QString& text, bool fallback)
{
    return api::ElementBool(name, text, fallback);
}

QString Orv::GetElementRaw(const QString& name, const QString& text, const QString& fallback)
{
    return api::ElementRaw(name, text, fallback);
}

QString Orv::PopElement(const QString& name, QString& rest)
{
    return api::PopElement(name, rest);
}

QString Orv::UrlEncode(const QString& value)
{
    return api::UrlEncode(value);
}

QString Orv::RedactSecrets(const QString& text, const QStringList& secrets)
{
    QString out = text;
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        out.replace(UrlEncode(secret), QStringLiteral("***"));
        out.replace(secret, QStringLiteral("***"));
    }
    // Walk the query: named secret parameters and bare values (download keys) lose their value.
    const qsizetype query = out.indexOf(QLatin1Char('?'));
    if (query < 0)
        return out;
    const QString head = out.left(query + 1);
    QStringList items = out.mid(query + 1).split(QLatin1Char('&'));
    for (QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (!item.isEmpty())
                item = QStringLiteral("***");
            continue;
        }
        const QString name = item.left(equals);
        if (SecretParameters().contains(name, Qt::CaseInsensitive))
            item = name + QStringLiteral("=***");
    }
    return head + items.join(QLatin1Char('&'));
}

// ---------------------------------------------------------------------------------------------
// Reply dispatch

Orv::Screening Orv::ScreenReply(const ZbConnection* connection, const QString& socketInfo, int returnCode,
                                const QString& response, int& cmd)
{
    Screening result;
    // Whatever came back from a proxy that turned the request away is the proxy's page, not a
    // reply of the service: the service was never reached.
    const QString proxyRefusal = connection ? connection->GetProxyRefusal() : QString();
    if (!proxyRefusal.isEmpty()) {
        QString line = QStringLiteral("Orv: Proxy Refused Sending '%1': %2")
                           .arg(RedactSecrets(socketInfo, {m_account.password}), proxyRefusal);
        const QString route = connection->GetRouteText();
        if (!route.isEmpty())
            line += QStringLiteral("\n\tvia: ") + route;
        LogMessage(line, LogMinimum);
        result.errorCode = -1;
        result.errorText = proxyRefusal;
        result.proxyRefused = true;
        result.success = false;
        return result;
    }
    // A failed reply holds nothing to read (the connection hands on no text for it): it is
    // screened out before its text is searched.
    if (returnCode <= 0) {
        const QString refusal = connection ? connection->GetCertificateRefusal() : QString();
        // A download that found no room on the disk says where: trying again will not mend it.
        const QString saveFailure = connection && refusal.isEmpty() ? connection->GetSaveFailure() : QString();
        QString line = !refusal.isEmpty()
            ? QStringLiteral("Orv: Certificate Refused Sending '%1': %2")
                  .arg(RedactSecrets(socketInfo, {m_account.password}), refusal)
            : !saveFailure.isEmpty()
            ? QStringLiteral("Orv: Not Saved '%1': %2").arg(RedactSecrets(socketInfo, {m_account.password}), saveFailure)
            : QStringLiteral("Orv: Timeout Sending '%1'").arg(RedactSecrets(socketInfo, {m_account.password}));
        const QString route = connection ? connection->GetRouteText() : QString();
        if (!route.isEmpty())
            line += QStringLiteral("\n\tvia: ") + route;
        LogMessage(line, LogMinimum);
        result.errorCode = -1;
        result.errorText = refusal.isEmpty() ? saveFailure : refusal;
        result.certificateRefused = !refusal.isEmpty();
        result.saveFailed = !saveFailure.isEmpty();
        result.success = false;
        return result;
    }

    const QString once = GetElementText(QStringLiteral("iNbOuNdMsgOnce"), response, QString());
    const QString always = GetElementText(QStringLiteral("iNbOuNdMsgAlways"), response, QString());
    // The service's own messages: every reply may carry one, so each kind shows one box at a time
    // and none runs a loop of its own inside the reply's handling.
    if (!once.isEmpty())
        OpenNetworkBox(QStringLiteral("service-message-once"), QMessageBox::Critical, once, nullptr);
    if (!always.isEmpty())
        OpenNetworkBox(QStringLiteral("service-message"), QMessageBox::Critical, always, nullptr);

    QString error = GetElementText(QStringLiteral("error"), response, QString());
    if (!error.isEmpty()) {
        bool coded = false;
        if (error.indexOf(QLatin1Char(' ')) == 3) {
            bool ok = false;
            const int code = error.left(3).toInt(&ok, 10);
            if (ok && code != 0 && error.at(0).isDigit()) {
                result.errorCode = code;
                error = error.mid(4).trimmed();
                coded = true;
            }
        }
        if (error == QLatin1String("not logged in")) {
            LogMessage(QStringLiteral("Orv: Error '%1'").arg(kNotLoggedIn), LogMinimum);
            result.errorCode = kNotLoggedIn;
            cmd = CmdValidateLogin;
        } else if (!coded) {
            LogMessage(QStringLiteral("Orv: Error '%1'").arg(error), LogMinimum);
            result.errorCode = OrvRspErrorText;
        }
        result.errorText = error;
    } else if (returnCode < 200 || returnCode > 299) {
        // A failure page (a proxy's, a server error) is not a reply of the service.
        result.errorText = QStringLiteral("HTTP status %1").arg(returnCode);
        LogMessage(QStringLiteral("Orv: Error '%1'").arg(result.errorText), LogMinimum);
        result.errorCode = OrvRspErrorText;
    }
    result.success = result.errorCode == 0;
    return result;
}

void Orv::Deliver(QObject* requester, const char* signature, const std::function<void()>& fire)
{
    QMetaObject::Connection connection;
    if (requester) {
        const QByteArray signalSignature = QMetaObject::normalizedSignature(signature);
        const QByteArray slotSignature = QByteArray("Slot") + signalSignature.mid(int(qstrlen("Signal")));
        const QMetaObject* mine = metaObject();
        const QMetaObject* theirs = requester->metaObject();
        const int signalIndex = mine->indexOfSignal(signalSignature.constData());
        const int slotIndex = theirs->indexOfMethod(slotSignature.constData());
        if (signalIndex >= 0 && slotIndex >= 0)
            connection = QObject::connect(this, mine->method(signalIndex), requester, theirs->method(slotIndex),
                                          Qt::AutoConnection);
    }
    fire();
    if (connection)
        QObject::disconnect(connection);
}

void Orv::SlotConnectionResponse(const ZbConnection* pConnection, QString strSocketInfo, int iReturnCode,
                                 QString strResponse, int iCmd, QObject* pCallBack, QVariant vData)
{
    // The requester as it is now: one destroyed while its request was under way is skipped.
    QObject* requester = pCallBack;
    const auto known = m_requesters.find(pConnection);
    if (known != m_requesters.end()) {
        requester = known->second.data();
        m_requesters.erase(known);
    }

    int cmd = iCmd;
    const Screening screening = ScreenReply(pConnection, strSocketInfo, iReturnCode, strResponse, cmd);
    // A reply that ended at the proxy is one that never reached the service.
    const int returnCode = screening.proxyRefused ? -1 : iReturnCode;
    // A requester's slot may wait in a box of its own while another reply is handled.
    const QString outerErrorText = std::exchange(m_replyErrorText, screening.errorText);
    switch (cmd) {
    case CmdValidateLogin:
        HandleValidateLogin(pConnection, screening, returnCode, strResponse, requester, vData);
        break;
    case CmdSetMyInfo:
        HandleSetMyInfo(screening, requester);
        break;
    case CmdNearestServer:
        HandleClosestServers(pConnection, screening, strResponse, vData);
        break;
    case CmdModuleDetails:
        HandleModuleInfo(screening, strResponse, requester, vData);
        break;
    case CmdUploadAnnounce:
        HandleUploadAnnounce(screening, strResponse, vData);
        break;
    case CmdUploadBody: {
        CProgressInfo record = CProgressInfo::FromVariant(vData);
        record.failure = screening.Refusal();
        if (record.deleteWhenDone) {
            QFile::remove(record.localPath);
            record.deleteWhenDone = false;
        }
        Deliver(requester, "SignalOrvUploadFile(bool,CProgressInfo)",
                [&] { Q_EMIT SignalOrvUploadFile(screening.success, record); });
        break;
    }
    case CmdUploadSuccess: {
        const CProgressInfo record = CProgressInfo::FromVariant(vData);
        Deliver(requester, "SignalOrvUploadFileSuccess(bool,CProgressInfo)",
                [&] { Q_EMIT SignalOrvUploadFileSuccess(screening.success, record); });
        break;
    }
    case CmdDownloadKey:
        HandleDownloadKey(screening, strResponse, requester, vData);
        break;
    case CmdDownload: {
        CProgressInfo record = CProgressInfo::FromVariant(vData);
        record.failure = screening.Refusal();
        Deliver(requester, "SignalOrvDownloadFile(bool,CProgressInfo)",
                [&] { Q_EMIT SignalOrvDownloadFile(screening.success, record); });
        break;
    }
    case CmdSessionGuid:
        HandleSessionGuid(screening, returnCode, strResponse, requester, vData);
        break;
    default:
        if (HandleCommandReply(cmd, screening, strResponse, requester, vData))
            break;
        // Ids without a reply signal: the reply ends with the screening.
        break;
    }
    m_replyErrorText = outerErrorText;
}

// ---------------------------------------------------------------------------------------------
// Raw connections

// The connectivity test is the only raw link of the client (see orvservers.cpp).
