#pragma once

// Orv: the client of the service's web API.
//
// One process-wide object knows the service's endpoints, holds the signed-in account and the
// state every request carries, frames each command as a path on the command endpoint
// ("/Control?cmdseq=N&command=..." and the common parameters, then the command's own) and sends
// it on a new ZbConnection with the account's credentials in the two credential headers. Every
// reply, and every failure to get one, comes back to SlotConnectionResponse, which screens it
// (messages for the user, time-out, the service's "error" element, an HTTP failure status) and
// hands it to the handling of its command id. The handling delivers the typed result by one
// emission of the command's reply signal, connected for that emission only to the requester's
// slot of the same name with "Slot" in place of "Signal". Objects that connect a reply signal
// for their lifetime receive every emission, also of requests sent without a requester.
//
// Requesters are held through QPointer: one destroyed before its reply arrives is skipped.
//
// Threads: everything runs on the GUI thread, where the connections live; nothing is locked.

#include "api/orvrecords.h"
#include "api/replyelements.h"
#include "foundation/zbtypes.h"
#include "net/zbconnection.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <unordered_map>

Q_DECLARE_INTERFACE(IConnectionNotify, "telarix.IConnectionNotify")

class Orv : public QObject, public IConnectionNotify
{
    Q_OBJECT
    Q_INTERFACES(IConnectionNotify)

public:
    // The result of a session lookup: the error code of the reply screening.
    enum EOrvRsp : qint32 {
        OrvRspSuccess = 0,
        OrvRspNoReply = -1,
        OrvRspErrorText = 99,
        OrvRspVoiceOnly = 100,
        OrvRspNotLoggedIn = 101,
        OrvRspLoggedInElsewhere = 102,
        OrvRspLoggedInHere = 103,
        OrvRspInvalidAccount = 403,
        OrvRspDataServerError = 410,
        OrvRspInvalidOtp = 411,
        OrvRspTooManySessions = 413,
        OrvRspInvalidDataSession = 414,
        OrvRspFileNotFound = 415,
        OrvRspParameterError = 416,
        OrvRspOutsideSchedule = 417,
    };
    Q_ENUM(EOrvRsp)

    // Command ids: they travel with a request and select the handling of its reply.
    enum Command : int {
        CmdNone = 0,
        CmdValidateLogin = 1,
        CmdSetMyInfo = 4,
        CmdFour11 = 5,
        CmdModuleDetails = 6,
        CmdNearestServer = 7,
        CmdEmailInvite = 8,
        CmdSessionGuid = 10,
        CmdJoinQueue = 24,
        CmdLeaveQueue = 25,
        CmdLast = 46,
    };

    // The error code the service's "not logged in" becomes.
    static constexpr int kNotLoggedIn = 421;
    // How often one sign-in follows the service to another address.
    static constexpr int kMaxAddressMoves = 2;

    Orv();
    ~Orv() override;

    // The one instance while it exists, else null.
    static Orv* Instance();

    // ---- Endpoints and state
    int SetWebServerUrl(const QUrl& url);
    int GetWebServerUrl(QString& out) const;
    QUrl WebServerUrl() const { return m_webServerUrl; }
    int SetInSession(bool inSession);
    int SetLoginKey(int key);
    int SetLoginGuid(const QString& guid);
    QString GetLoginGuid() const { return m_loginGuid; }
    bool HasAccount() const;
    int GetCredentials(QString& eMail, QString& password) const;
    int SetDataServer(const CServer& server);
    CServer GetDataServer() const { return m_dataServer; }
    // The host names of the service that may name another web-service address for a sign-in
    // over plain HTTP; replaced by the nearest-server reply.
    QStringList GetServerIps() const { return m_serverIps; }
    void SetServerIps(const QStringList& hosts);
    void SetClosestServers(const CServerList& servers) { m_closestServers = servers; }
    const CServerList& GetClosestServers() const { return m_closestServers; }
    const CAccountInfo& GetAccount() const { return m_account; }
    const CActiveSession& GetActiveSession() const { return m_activeSession; }

    HRESULT CreateWebConnection(ZbConnection** out);
    HRESULT CreateFileConnection(ZbConnection** out);

    // ---- Framing and sending
    HRESULT BuildRequest(QString& path, const QString& command);
    HRESULT BuildRequestWithEMail(QString& path, const QString& eMail, const QString& command, const QString& params);
    HRESULT BuildAccountRequest(QString& path, const QString& command, const QString& params);
    HRESULT SendCommand(const QString& path, int cmd, QObject* callback, const QVariant& data);
    HRESULT SendRequest(const QString& path, const QString& eMail, const QString& password, int cmd,
                        QObject* callback, const QVariant& data);

    // ---- Reply elements (see api/replyelements.h)
    static QString GetElementText(const QString& name, const QString& text, const QString& fallback);
    static int GetElementInt(const QString& name, const QString& text, int fallback);
    static bool GetElementBool(const QString& name, const QString& text, bool fallback);
    static QString GetElementRaw(const QString& name, const QString& text, const QString& fallback);
    static QString PopElement(const QString& name, QString& rest);
    static QString UrlEncode(const QString& value);

    // ---- Session lookup
    HRESULT GetSessionGuid(const QString& pin, const QString& otp, QObject* callback);
    static int ToSessionResponse(EOrvRsp eResponse);

    // ---- Account
    HRESULT ValidateAccount(const QString& eMail, const QString& password, QObject* callback, const QString& context);
    int ClearAccount(const QString& data, QObject* callback);
    int ResetAccount();
    void LoadAccountFromSettings();
    int SaveAccountToSettings();
    QString SetAlias(const QString& name);
    QString SetEMail(const QString& eMail);
    HRESULT SetMyInfo(const QString& firstname, const QString& lastname, const QString& alias, const QString& company,
                      const QString& phone, const QString& title, qint64 us, bool pu, bool pr, bool l, int locationId,
                      bool fs, QObject* callback);
    void ParseVoiceQueues(const QString& response, CVoipQueueList& queues);
    void UpdateVoiceQueues(const QString& xml);

    // The request path as it may be logged: the values of one-time passwords, PINs, keys and
    // passwords (and a bare query value, which is a download key) replaced by "***".
    static QString RedactSecrets(const QString& text, const QStringList& secrets = QStringList());

    // IConnectionNotify (raw connections; the web service is never reached that way).
    void OnReadyRead(ZbConnection* connection, const QVariant& data) override;
    void OnConnected(ZbConnection* connection, const QVariant& data) override;
    void OnClosed(ZbConnection* connection, const QVariant& data) override;

Q_SIGNALS:
    void SignalOrvSetMyInfo(bool bSuccess);
    void SignalOrvVoiceQueues(const CAccountInfo& rAccountInfo, const CVoipQueueList& rQueueList);
    void SignalOrvAccountInfo(const CAccountInfo& rAccountInfo);
    void SignalOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, const CAccountInfo& rAccountInfo,
                                  const QString& strData);
    void SignalOrvSessionGuid(Orv::EOrvRsp eResponse, const QString& strReason, const CActiveSession& rSession);

public Q_SLOTS:
    void SlotSslAvailable(bool bSslAvailable);
    void SlotSslEnabled(bool bSslEnabled);
    void SlotConnectionResponse(const ZbConnection* pConnection, QString strSocketInfo, int iReturnCode,
                                QString strResponse, int iCmd, QObject* pCallBack, QVariant vData);

private:
    // The screening result of one reply.
    struct Screening
    {
        int errorCode = 0;
        QString errorText;
        bool success = true;
    };

    Screening ScreenReply(const ZbConnection* connection, const QString& socketInfo, int returnCode,
                          const QString& response, int& cmd);
    // Runs `fire` (one emission of the signal with the method signature `signature`, as moc
    // spells it) while that signal is connected to the requester's slot of the same name;
    // without a requester, or one without that slot, only lasting listeners hear it.
    void Deliver(QObject* requester, const char* signature, const std::function<void()>& fire);

    void HandleValidateLogin(const ZbConnection* connection, const Screening& screening, int returnCode,
                             const QString& response, QObject* requester, const QVariant& data);
    void HandleSetMyInfo(const Screening& screening, QObject* requester);
    void HandleSessionGuid(const Screening& screening, int returnCode, const QString& response, QObject* requester,
                           const QVariant& data);
    HRESULT SendLogin(const QString& eMail, const QString& password, QObject* callback, const QString& context,
                      int moves);
    // Whether a successful login reply naming `address` may move the client there.
    bool MayMoveTo(const QUrl& target, const ZbConnection* connection, const QString& authurl, int moves) const;
    // "scheme://host:port" of the connection a request went out on.
    QString ConnectionAddress(const ZbConnection* connection) const;

    QUrl m_webServerUrl;
    QString m_fileServerDns;
    QString m_fileServerIp;
    quint16 m_fileServerPort = 80;
    QString m_testServerDns;
    QString m_testServerIp;
    quint16 m_testServerPort = 443;
    QMap<int, QString> m_supportChoices;
    CServer m_dataServer;
    CServerList m_closestServers;
    CAccountInfo m_account;
    CVoipQueueList m_voipQueues;
    CActiveSession m_activeSession;
    int m_loginKey = 0;
    QString m_loginGuid;
    QString m_natAddress;
    QString m_minimumVersion;
    QString m_recommendedVersion;
    bool m_inSession = false;
    bool m_networkTestResult = false;
    ZbConnection* m_testConnection = nullptr;
    QObject* m_testRequester = nullptr;
    bool m_sslAvailable = true;
    bool m_sslEnabled = true;
    QStringList m_serverIps;
    qint64 m_commandSequence = 0;
    QString m_lastMyInfo;
    // The requester of each request under way, by its connection.
    std::unordered_map<const ZbConnection*, QPointer<QObject>> m_requesters;
};

