#pragma once

// Records of the moderation, caller-lookup and file commands of the web service.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>

// One caller on the voice bridge.
struct CVoiceParticipant
{
    QString callerName;
    QString callerId;
    QString channel;
    QUuid clientGuid;
    bool muted = false;

    QString ToString() const
    {
        return QStringLiteral("caller-name:'%1' caller-id:'%2' channel:'%3' client-guid:'%4' muted:'%5'")
            .arg(callerName, callerId, channel, clientGuid.toString(QUuid::WithBraces),
                 muted ? QStringLiteral("true") : QStringLiteral("false"));
    }
};
using CVoiceParticipantList = QVector<CVoiceParticipant>;

// What the caller directory knows about one telephone number.
struct CFour11
{
    QString id;
    QString cnam;
    QString number;
    QString company;
    QString fname;
    QString lname;
    QString type;
    QString city;
    QString state;
    QString zip;
    QString country;
    QString show;
};

// One file the account keeps on the service.
struct CArchive
{
    quint64 id = 0;
    QString handle;
    quint64 ownerId = 0;
    quint64 guestId = 0;
    QString ownerName;
    QString ownerFullName;
    QString ownerUserName;
    QString name;
    QString fileName;
    qint64 size = 0;
    QString description;
    QString date;
    QStringList pins;

    // One line for a tool tip.
    QString ToString() const;
};
using CArchiveList = QVector<CArchive>;

// The session the user is in, as the session client knows it.
class ICurrentSession
{
public:
    virtual ~ICurrentSession() = default;
    virtual QString CurrentAccessCode() const = 0;
    virtual QString CurrentSessionId() const = 0;
};

Q_DECLARE_METATYPE(CVoiceParticipant)
Q_DECLARE_METATYPE(CVoiceParticipantList)
Q_DECLARE_METATYPE(CFour11)
Q_DECLARE_METATYPE(CArchive)
Q_DECLARE_METATYPE(CArchiveList)

// One planned session (meeting) of the account.
struct CPlannedSession
{
    bool pn = false;
    bool guestsSeeParticipants = false;
    bool guestsPrivateChat = false;
    bool guestsPublicChat = false;
    bool unmuteSelf = true;
    bool o = false;
    bool ce = false;
    bool cd = false;
    qint32 s = 2;
    bool voip = false;
    bool dialInAvailable = false;
    qint32 voiceType = 0;
    qint32 vi = 0;
    quint64 id = 0;
    QString name;
    QString accessCode;
    QString d;
    QString voiceOptions;
    QString moderatorPin;
    QString dialInNumber;
    QString moderatorCodeText;
    QString moderatorPinText;
    QString guestPin;
    QString dialInText;
    QString guestCodeText;

    // Voice services of `voiceType`.
    enum VoiceBits : qint32 {
        VoiceBasic = 1,
        VoiceVoip = 2,
        VoiceToll = 4,
        VoiceTollFree = 8,
        VoiceOwnService = 64,
    };

    // Derives the texts shown to the user from the voice type, the codes and the numbers of
    // the signed-in account; changes nothing that is sent to the service.
    void UpdateDialInInfo();
    void UpdateDialInInfo(const QString& basic, const QString& toll, const QString& tollfree);
};
using CPlannedSessionVector = QVector<CPlannedSession>;

Q_DECLARE_METATYPE(CPlannedSession)
Q_DECLARE_METATYPE(CPlannedSessionVector)

// One recording of the account, or one how-to video.
struct CRecordedSession
{
    QString name;
    QString description;
    QString u;
    QString pw;
    QString accessCode;
    QString key;
    QString created;
    qint64 duration = -1;
    bool au = false;
    bool hd = false;
    bool hv = false;
    bool o = false;
    bool mp = false;
};
using CRecordedSessionVector = QVector<CRecordedSession>;

Q_DECLARE_METATYPE(CRecordedSession)
Q_DECLARE_METATYPE(CRecordedSessionVector)

// The description of one downloadable module.
struct CFileInfo
{
    QString version;
    QString minVersion;
    QString recVersion;
    QString fileName;
    QString lastModified;
    qint64 size = 0;
    // Why the service's certificate was refused, when that is why the description is missing.
    QString failure;
};

Q_DECLARE_METATYPE(CFileInfo)
