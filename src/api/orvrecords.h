#pragma once

// Plain value records of the web-service client: the signed-in account and its voice queues,
// the login data carried with a login request, the session found behind an access code, the
// data-server locations and the record of one file transfer.
//
// All of them are copyable values (texts and lists implicitly shared) registered as metatypes
// by Orv's constructor, so that they travel in QVariant values and in queued signals. A new
// record holds the values written beside each member.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

class IProgressUpdate;

// The account type the session client reports with an active session. The service sends a
// small integer; the client carries it without interpreting it.
enum EAccountType : qint32 {
    AccountTypeUnknown = 0,
};

// One voice queue of the account (a "q" element of the login reply or of a presence event).
struct CVoipQueue
{
    QString i;  // queue identifier
    QString d;  // text shown for the queue
    QString n;
    QString vm;
    qint32 ac = 0;
    qint32 vc = 0;
    qint32 vco = 0;
    qint32 hc = 0;
    bool l = false; // the user belongs to the queue

    bool operator==(const CVoipQueue&) const = default;
};
using CVoipQueueList = QVector<CVoipQueue>;

// The signed-in user as the web service describes it.
struct CAccountInfo
{
    bool validated = false;
    QString id;
    QString mid;
    bool host = false;
    QString username;
    QString password;
    QString firstname;
    QString lastname;
    QString eMail;
    bool createAdhoc = false;
    bool st = false;
    bool ge = false;
    bool sal = false;
    QString company;
    QString title;
    QString phone;
    QString skin;
    QString skinLabel;
    bool voipMailbox = false;
    QString alias;
    QString fixedAlias;
    QString voipUser;
    QString voipPassword;
    QString voipCallerid;
    QString basic;
    QString toll;
    QString tollfree;
    qint32 queueCount = 0;
    bool voipEnabled = false;
    bool voipTelephone = false;
    bool voipToll = false;
    bool voipTollfree = false;
    qint32 s = 2;
    bool pr = false;
    bool l = false;
    bool pu = false;
    qint32 seats = 0;
    bool fm = false;
    qint32 OS_ID = 0;
    QString authurl;

    // "Not Validated" for an account not validated; otherwise its edition, role, seats, staff
    // flag, VoIP and queue count, as the about and preferences dialogs show them.
    QString ToString() const;

    bool operator==(const CAccountInfo&) const = default;
};

// The data of a login request; comes back unchanged with its reply.
struct CCredentials
{
    QString eMail;
    QString password;
    QString context;
    // How often this sign-in has already followed the service to another address; bounds the
    // moves a reply can ask for. Not part of what the requester sees.
    qint32 moves = 0;
};

// Registered for completeness of the record set; nothing fills or reads it.
struct CClientLoginInfo
{
    QString text1;
    QString text2;
    QString text3;
    qint32 number = 0;
    CVoipQueueList queues;
};

// The session found behind an access code.
struct CActiveSession
{
    QString pin;
    QString requestedPin;
    QString voippin;
    QString title;
    bool cid = false;
    bool ar = false;
    bool rec = false;
    QString app;
    QString voipip;
    QString ipdns;
    QString natip;
    QString ip;
    QString ip2;
    qint32 port = 0;
    QString guid;
    bool l = false;
    bool pr = false;
    bool pu = false;
    bool fm = false;
    qint32 s = 2;
    qint32 userType = 0;
    bool host = false;
    bool mod = false;
    QString clientGuid;
    QString alias;
    QString cvn;
    QString cvn2;
    QString cvg;
    QString vp;
    QString vf;
    bool v = false;
    bool moj = false;
    bool unmuteSelf = false;
    qint32 vt = 0;
    bool spareFlag = false;
    bool encryption = false;
    qint32 accountType = AccountTypeUnknown;
    bool adv = false;

    bool operator==(const CActiveSession&) const = default;
};

// One data-server location. Two servers are the same when all three members are equal.
struct CServer
{
    qint32 id = 0;           // "OS_ID"
    QString name;            // "OS_NAME"
    QString displayName;     // "OS_NAMESHOW"

    bool operator==(const CServer&) const = default;
};
using CServerList = QVector<CServer>;
using CServerMap = QMap<qint32, CServer>;

// One upload or download; travels as the data of the transfer's requests.
struct CProgressInfo
{
    bool success = true;
    QString localPath;
    QString handle;
    QString name;
    QString description;
    qint64 size = 0;
    IProgressUpdate* progress = nullptr; // not owned
    qint64 startTime = 0;
    qint64 endTime = 0;
    bool deleteWhenDone = false;
    // Why the transfer failed, in a sentence for the user (the server's certificate was
    // refused); empty when there is nothing to add to the failure itself.
    QString failure;

    // The record held by `data`, or a new record when it holds anything else.
    static CProgressInfo FromVariant(const QVariant& data);
};

Q_DECLARE_METATYPE(CVoipQueue)
Q_DECLARE_METATYPE(CAccountInfo)
Q_DECLARE_METATYPE(CCredentials)
Q_DECLARE_METATYPE(CClientLoginInfo)
Q_DECLARE_METATYPE(CActiveSession)
Q_DECLARE_METATYPE(CServer)
Q_DECLARE_METATYPE(CProgressInfo)
