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

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "api/replyelements.h"
#include "foundation/zbtypes.h"
#include "net/zbconnection.h"

#include <QDate>
#include <QHash>
#include <QPixmap>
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
        // Never sent by the service: no reply came because its certificate was refused.
        OrvRspCertificateRefused = -2,
        // Never sent by the service: the web proxy turned the request away (or the user
        // must give it credentials first); the reason names the proxy.
        OrvRspProxyRefused = -3,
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
        CmdVoiceParticipants = 11,
        CmdAddModerator = 12,
        CmdRemoveModerator = 13,
        CmdMute = 14,
        CmdMuteAll = 15,
        CmdZap = 16,
        CmdLock = 17,
        CmdUnLock = 18,
        CmdEndSession = 19,
        CmdGetSessions = 20,
        CmdUpdateSession = 21,
        CmdAddSession = 22,
        CmdRemoveSession = 23,
        CmdJoinQueue = 24,
        CmdLeaveQueue = 25,
        CmdGet = 26,
        CmdDownloadKey = 27,
        CmdDownload = 28,
        CmdUploadAnnounce = 29,
        CmdUploadBody = 30,
        CmdUploadSuccess = 31,
        CmdFileVisibleTo = 32,
        CmdFileHiddenFrom = 33,
        CmdListMyFiles = 34,
        CmdFileDelete = 35,
        CmdFileArchive = 36,
        CmdFileEditInfo = 37,
        CmdGetVideos = 38,
        CmdGetRecordings = 39,
        CmdStartRecording = 40,
        CmdStopRecording = 41,
        CmdDeleteRecording = 42,
        CmdUpdateRecording = 43,
        CmdUpdateRecordingDurations = 44,
        CmdPlayRecordingIntoSession = 45,
        CmdSupportRequest = 46,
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

    // The most bytes a reply to the command may hold: kListReplyBytes for the commands that
    // answer with lists, kCommandReplyBytes for the others.
    static constexpr qint64 kCommandReplyBytes = qint64(1) * 1024 * 1024;
    static constexpr qint64 kListReplyBytes = qint64(16) * 1024 * 1024;
    static qint64 ReplyLimit(int cmd);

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
    // A port as the service writes it: anything but a number from 0 to 65535 gives 0.
    static quint16 PortFromText(const QString& text);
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

    // ---- Servers and modules
    HRESULT GetClosestServers(const QString& server, const QString& context);
    const QString& GetNatIp() const { return m_natAddress; }
    HRESULT GetModuleInfo(const QString& module, const QString& skin, QObject* callback);
    // Where the minimum and recommended client versions of the service's replies go (the
    // updater); none by default.
    void SetVersionLimitsReceiver(std::function<void(const QString&, const QString&)> receiver)
    {
        m_versionLimits = std::move(receiver);
    }
    // The connectivity test: a raw link to the test server on which a marker must come back.
    HRESULT TestNetwork(const QString& context, QObject* requester);
    HRESULT CreateTestConnection(const QString& context, ZbConnection** out);
    // The test link always goes to port 443 (whatever port the service names for the test
    // server); tests that cannot listen there point it elsewhere.
    void SetTestLinkPort(quint16 port) { m_testLinkPort = port; }
    bool GetNetworkTestResult() const { return m_networkTestResult; }
    QString GetTestServerDns() const { return m_testServerDns; }
    QString GetTestServerIp() const { return m_testServerIp; }
    quint16 GetTestServerPort() const { return m_testServerPort; }
    QString GetFileServerDns() const { return m_fileServerDns; }
    QString GetFileServerIp() const { return m_fileServerIp; }
    quint16 GetFileServerPort() const { return m_fileServerPort; }

    // While a reply is handed to its requester: the service's error text in it, empty when it
    // carries none or no reply came; empty at any other time. A requester's reply slot tells the
    // user why a command failed with it.
    QString ReplyErrorText() const { return m_replyErrorText; }

    // ---- Moderation and the voice bridge
    // The session client, read for the current access code and session identifier; null
    // leaves both empty.
    void SetCurrentSession(ICurrentSession* session) { m_currentSession = session; }
    HRESULT AddModerator(const QString& clientGuid, const QString& session, QObject* callback);
    HRESULT RemoveModerator(const QString& clientGuid, const QString& session, QObject* callback);
    HRESULT Mute(const QString& session, const QString& clientGuid, bool bMute, QObject* callback);
    HRESULT MuteAll(const QString& session, bool bMute, bool bAlsoModerators, const QStringList& exclude,
                    QObject* callback);
    HRESULT Zap(const QString& clientGuid, QObject* callback);
    HRESULT Lock(QObject* callback);
    HRESULT UnLock(QObject* callback);
    HRESULT EndSession(QObject* callback);
    HRESULT JoinQueue(const QString& queue, QObject* callback);
    HRESULT LeaveQueue(const QString& queue, QObject* callback);
    HRESULT GetVoiceParticipants(const QString& pin, QObject* callback);

    // ---- Caller lookup, invitations and support requests
    HRESULT Four11Lookup(const QString& number, bool quick, const QVariant& lookupKey, QObject* callback);
    HRESULT SendEmailInvite(const QString& accessCode, const QString& addresses, bool ask, bool conf, bool support,
                            QObject* callback);
    HRESULT SupportRequest(int type, const QString& eMail, const QString& subject, const QString& details);
    QHash<int, QString> GetSupportOptions() const;
    // The account's recordings and settings pages of the service's web site, in the browser.
    int OpenMyRecordingsPage();
    int OpenAccountPage();
    // The code of the interface language (the application's), and what opens a page (the
    // system's opener); tests and the application replace them.
    void SetLanguageProvider(std::function<QString()> provider) { m_language = std::move(provider); }
    void SetPageOpener(std::function<void(const QString&)> opener) { m_pageOpener = std::move(opener); }

    // ---- Meetings
    HRESULT GetSessions(QObject* callback);
    HRESULT UpdateSession(const CPlannedSession& session, QObject* callback);
    HRESULT AddSession(const CPlannedSession& session, QObject* callback);
    HRESULT RemoveSession(const CPlannedSession& session, QObject* callback);
    static void ParsePlannedSessions(const QString& response, CPlannedSessionVector& list);

    // ---- Recordings and videos
    HRESULT GetVideos(QObject* callback);
    HRESULT GetRecordings(QObject* callback);
    HRESULT StartRecording(const CRecordedSession& session, QObject* callback);
    HRESULT StopRecording(const CRecordedSession& session, QObject* callback);
    HRESULT DeleteRecording(const CRecordedSession& session, QObject* callback);
    HRESULT UpdateRecording(const CRecordedSession& session, QObject* callback);
    HRESULT UpdateRecordingDurations(bool all, QObject* callback);
    HRESULT PlayRecordingIntoSession(const QString& accessCode, const QString& key, QObject* callback);
    static void ParseRecordings(const QString& reply, CRecordedSessionVector& list);

    // ---- File uploads and downloads
    HRESULT UploadFile(const QString& name, const QString& description, const QStringList& meetingIds,
                       const QString& localPath, IProgressUpdate* progress);
    HRESULT UploadFileSuccess(const QString& handle, bool success, QObject* callback);
    HRESULT DownloadFile(quint64 fileId, const QString& handle, const QString& localPath, IProgressUpdate* progress,
                         QObject* callback);
    HRESULT DownloadToFile(const QString& path, int cmd, const QString& localPath, IProgressUpdate* progress,
                           QObject* callback, const QVariant& data);
    // Sends `byteCount` generated bytes to the file server.
    HRESULT SpeedTest(qint64 byteCount, IProgressUpdate* progress, QObject* callback);
    HRESULT DownloadModule(const QString& module, const QString& skin, const QString& localPath,
                           IProgressUpdate* progress, QObject* callback);
    // Support uploads: announced with their own command, then sent like any upload.
    HRESULT UploadScreenshotForSupport(const QString& fileName, const QString& name, const QString& description,
                                       const QPixmap& image, IProgressUpdate* progress);
    HRESULT UploadFileForSupport(const QString& fileName, const QString& name, const QString& description,
                                 const QString& localPath, IProgressUpdate* progress);
    HRESULT UploadLogForSupport(const QString& fileName, const QString& name, const QString& description,
                                const QString& logText, IProgressUpdate* progress);

    // ---- Files on the service
    HRESULT ListAllMyFiles(QObject* callback);
    HRESULT ListMyFiles(int type, int archiveFilter, const QDate& from, const QDate& to, QObject* callback);
    HRESULT FileVisibleTo(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                          const QStringList& meetingIds, QObject* callback);
    HRESULT FileHiddenFrom(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                           const QStringList& meetingIds, QObject* callback);
    HRESULT FileArchive(int type, int archiveFilter, const QDate& from, const QDate& to, bool archive,
                        const QStringList& fileIds, QObject* callback);
    HRESULT FileDelete(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                       QObject* callback);
    HRESULT FileEditInfo(quint64 fileId, const QString& handle, const QString& name, const QString& description,
                         QObject* callback);
    static void ParseArchiveList(const QString& response, CArchiveList& list);
    static void ParseVoiceParticipants(const QString& response, CVoiceParticipantList& list);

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
    // strRefusal: why the service's certificate was refused, when that is why no reply came
    // (iServerResponseCode -1); empty otherwise.
    void SignalOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, const CAccountInfo& rAccountInfo,
                                  const QString& strData, const QString& strRefusal);
    void SignalOrvSessionGuid(Orv::EOrvRsp eResponse, const QString& strReason, const CActiveSession& rSession);
    // strRefusal as for SignalOrvValidateAccount; strError then names it too.
    void SignalOrvGetClosestServers(bool bSuccess, const CServerList& servers, const QString& strContext,
                                    const QString& strError, const QString& strRefusal);
    void SignalOrvModuleInfo(bool bSuccess, const CFileInfo& rFileInfo);
    void SignalOrvTestNetwork(bool bSuccess, const QString& strErrorMessage, const QString& strContext, bool& bRetry);
    void SignalOrvModeratorStatus(bool bSuccess, const QString& strClientGuid, bool bModerator);
    void SignalOrvMute(bool bSuccess, bool bMute);
    void SignalOrvMuteAll(bool bSuccess, bool bMuteAll);
    void SignalOrvZap(bool bSuccess, const QString& strClientGuid);
    void SignalOrvLock(bool bSuccess, const QString& strAccessCode);
    void SignalOrvUnLock(bool bSuccess, const QString& strAccessCode);
    void SignalOrvEndSession(bool bSuccess, const QString& strAccessCode);
    void SignalOrvVoiceParticipants(bool bSuccess, const CVoiceParticipantList& rVoiceParticipantList);
    void SignalOrvFour11(bool bSuccess, const QString& strLookupKey, const CFour11& rFour11);
    void SignalOrvSendEmailInvite(bool bSuccess);
    void SignalOrvSupportRequest(bool bSuccess, const QString& strResponse);
    void SignalOrvGet(bool bSuccess, const QString& strResponse);
    void SignalOrvGetSessions(bool bSuccess, const CPlannedSessionVector& rSessions);
    void SignalOrvUpdateSession(bool bSuccess, const CPlannedSession& rSession);
    void SignalOrvAddSession(bool bSuccess, const CPlannedSession& rSession);
    void SignalOrvRemoveSession(bool bSuccess, const CPlannedSession& rSession);
    void SignalOrvGetVideos(bool bSuccess, const CRecordedSessionVector& rRecordings);
    void SignalOrvGetRecordings(bool bSuccess, const CRecordedSessionVector& rRecordings);
    void SignalOrvStartRecording(bool bSuccess, const CRecordedSession& rSession);
    void SignalOrvStopRecording(bool bSuccess, const CRecordedSession& rSession);
    void SignalOrvDeleteRecording(bool bSuccess, const CRecordedSession& rSession);
    void SignalOrvUpdateRecording(bool bSuccess, const CRecordedSession& rSession);
    void SignalOrvUpdateRecordingDurations(bool bSuccess, bool bAll);
    void SignalOrvPlayRecordingIntoSession(bool bSuccess, const QString& strSession, const QString& strKey);
    void SignalOrvUploadFile(bool bSuccess, const CProgressInfo& rProgressInfo);
    void SignalOrvUploadFileSuccess(bool bSuccess, const CProgressInfo& rProgressInfo);
    void SignalOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo);
    void SignalOrvFileVisibleTo(bool bSuccess, const CArchiveList& rArchives);
    void SignalOrvFileHiddenFrom(bool bSuccess, const CArchiveList& rArchives);
    void SignalOrvListMyFiles(bool bSuccess, const CArchiveList& rArchives);
    void SignalOrvFileDelete(bool bSuccess, const CArchiveList& rArchives);
    void SignalOrvFileArchive(bool bSuccess, const CArchiveList& rArchives);
    void SignalOrvFileEditInfo(bool bSuccess, const CArchive& rArchive);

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
        // The reply failed because the server's certificate was refused (errorCode stays -1,
        // errorText says why).
        bool certificateRefused = false;
        // The request ended at the web proxy (errorCode -1, errorText names the proxy and says
        // why): whatever status came back is the proxy's, not the service's.
        bool proxyRefused = false;
        // A download that could not be saved for want of room (errorCode -1, errorText names
        // the folder).
        bool saveFailed = false;

        // What the user is told about the failure besides the failure itself: the refusal.
        QString Refusal() const { return certificateRefused || proxyRefused || saveFailed ? errorText : QString(); }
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
    // Handles the reply ids of moderation, lookups, invitations, support and files; false for
    // any other id.
    void HandleClosestServers(const ZbConnection* connection, const Screening& screening, const QString& response,
                              const QVariant& data);
    void HandleModuleInfo(const Screening& screening, const QString& response, QObject* requester,
                          const QVariant& data);
    // Takes the file server's endpoint from a transfer reply and keeps it in the settings.
    void UpdateFileServer(const QString& response);
    void HandleUploadAnnounce(const Screening& screening, const QString& response, const QVariant& data);
    void HandleDownloadKey(const Screening& screening, const QString& response, QObject* requester,
                           const QVariant& data);
    // Ends an upload that failed before its body went out: ends the progress with 1 (unless the
    // connection ended it already) and emits the failure.
    void FailUpload(CProgressInfo record, const QString& reason, bool progressEnded = false);
    HRESULT UploadForSupport(const QString& fileName, const QString& name, const QString& description,
                             const QString& localPath, bool temporary, IProgressUpdate* progress);
    QString ModuleParameters(const QString& module, const QString& skin) const;
    bool HandleCommandReply(int cmd, const Screening& screening, const QString& response, QObject* requester,
                            const QVariant& data);
    // Frames `command` with `params` for the account and sends it.
    HRESULT SendAccountCommand(const QString& command, const QString& params, int cmd, QObject* callback,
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
    quint16 m_testLinkPort = 443;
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
    QString m_replyErrorText;
    QString m_recommendedVersion;
    bool m_inSession = false;
    bool m_networkTestResult = false;
    ZbConnection* m_testConnection = nullptr;
    QPointer<QObject> m_testRequester;
    // What came back on the test link so far (the marker may arrive in pieces).
    QByteArray m_testReceived;
    // Ends the test of `connection` with the result as it stands.
    void FinishNetworkTest(ZbConnection* connection, const QVariant& data);
    bool m_sslAvailable = true;
    bool m_sslEnabled = true;
    QStringList m_serverIps;
    qint64 m_commandSequence = 0;
    QString m_lastMyInfo;
    std::function<void(const QString&, const QString&)> m_versionLimits;
    std::function<QString()> m_language;
    std::function<void(const QString&)> m_pageOpener;
    int OpenServicePage(const QString& page);
    ICurrentSession* m_currentSession = nullptr;
    // The requester of each request under way, by its connection.
    std::unordered_map<const ZbConnection*, QPointer<QObject>> m_requesters;
};

