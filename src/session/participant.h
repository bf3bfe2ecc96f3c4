#pragma once

// The participant record of the conference roster, the facts the data session hands in for a
// participant, and the interface through which list views reach the record of a row.
//
// Records are plain heap objects owned by the roster (ParticipantListDockWidget); a pointer
// handed out stays valid until that record's SignalParticipantLeave or the roster's next
// end-of-call reset. GUI thread only.

#include "api/orvcommandrecords.h"
#include "foundation/zbtypes.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// The kind of terminal behind a data-session participant, as the session library announces it.
using ETerminalType = zbint32;

constexpr ETerminalType eTerminalPseudo = 0;    // a chat target entered by the chat dock
constexpr ETerminalType eTerminalClient = 1;    // a conference client (also the own entry)
constexpr ETerminalType eTerminalEndpoint = 2;  // another endpoint kind; never entered
constexpr ETerminalType eTerminalPlayer = 3;    // a recording played into the session
constexpr ETerminalType eTerminalRecorder = 4;  // the recording terminal
constexpr ETerminalType eTerminalUnknown = 255; // no enter event has said

// The fixed GUIDs of the chat dock's pseudo participants; the first two never get a list row.
inline const QString kPublicChatGuid = QStringLiteral("{00000000-0000-0000-0001-000000000001}");
inline const QString kAllModeratorsGuid = QStringLiteral("{00000000-0000-0000-0001-000000000002}");
inline const QString kEarlyChatClientGuid = QStringLiteral("{00000000-0000-0000-0001-000000000003}");

// Call and client GUIDs travel as text. The roster keys and compares them in one form: the
// upper-case text with braces. Text in any form QUuid reads (braces or not, any letter case)
// becomes that form; text that is no GUID is only upper-cased, so it matches no GUID key.
QString NormalizeGuidText(const QString& text);
// The upper-case braced text of a GUID ("" for the null GUID).
QString GuidText(const QUuid& guid);
// A tool tip that shows text exactly as it is: Qt reads a tool tip that looks like markup as
// rich text, and names and caller details are other people's text.
QString PlainToolTip(const QString& text);

// The sixteen flags of a record; the index is also the position in a status string.
enum EParticipantFlag : int {
    eFlagOnVoice = 0,
    eFlagInData = 1,
    eFlagMuted = 2,
    eFlagPresenter = 3,
    eFlagModerator = 4,
    eFlagController = 5,
    eFlagHost = 6,
    eFlagHandRaised = 7,
    eFlagHandAccepted = 8,
    eFlagRemoteSupport = 9,
    eFlagCanPresent = 10,
    eFlagRecorder = 11,
    eFlagPlayer = 12,
    eFlagCanModerate = 13,
    eFlagCanControl = 14,
    eFlagSupportMark = 15,
    eFlagCount = 16,
};

// The derived kind of client; the labels are those of GetClientKindLabel.
enum EClientKind : qint32 {
    eClientKindUnknown = -1,
    eClientKindKn4 = 0,
    eClientKindJava = 1,
    eClientKindJavaDeveloper = 2,
    eClientKindKestrane = 3,
    eClientKindPhone = 4,
};

class CParticipant
{
public:
    CParticipant(bool local, const QString& name);
    CParticipant(bool local, const QString& name, const QString& displayName);

    // Sets flag index to value and keeps the record's own rules (a hand accepted is no longer
    // raised, rights that go take what depends on them, leaving the voice bridge mutes). S_OK
    // when the flag changed, S_FALSE when it already had the value, E_FAIL for an index
    // outside 0 to 15. What the rules clear is not counted as a change.
    HRESULT SetFlag(int index, bool value);
    bool Flag(int index) const;

    // Recomputes clientKind from inData, onVoice, channel and clientInfo3/4.
    void UpdateClientKind();

    // "caller-name:'%1' caller-id:'%2' channel:'%3' client-guid:'%4' muted:'%5'".
    QString VoiceDescription() const;

    bool local = false;
    qint32 clientKind = eClientKindUnknown;
    QString name;
    QString displayName;
    QUuid callGuid;
    QUuid clientGuid;
    ETerminalType terminalType = eTerminalUnknown;
    QString channel;
    QString callerId;
    QString chatColour = QStringLiteral("000000");
    QString chatHistory;

    bool onVoice = false;
    bool inData = false;
    bool muted = true;
    bool presenter = false;
    bool moderator = false;
    bool controller = false;
    bool host = false;
    bool handRaised = false;
    bool handAccepted = false;
    bool remoteSupport = false;
    bool canPresent = false;
    bool recorder = false;
    bool player = false;
    bool canModerate = false;
    bool canControl = false;
    bool supportMark = false;

    bool presenting = false;
    bool sharingDesktop = false;
    QDateTime joinTime = QDateTime::currentDateTime();
    QString clientInfo1;
    QString clientInfo2;
    QString clientInfo3;
    QString clientInfo4;
    CFour11 callerInfo;

private:
    bool& FlagRef(int index);
};

// What the data session tells about a participant when it enters.
struct CParticipantInfo
{
    QString name;
    ETerminalType terminalType = eTerminalUnknown;
    QUuid clientGuid;
    QUuid callGuid;

    // "'%1' client-guid:'%2' call-guid:'%3'" for the log.
    QString Description() const;
};

// A list of participants shown in a view: the roster and the hand-raise queue.
class IParticipantList
{
public:
    virtual ~IParticipantList() = default;
    // The number of rows of the implementer's list model; E_FAIL (and 0) without a model.
    virtual HRESULT GetCount(int* count) = 0;
    // The record shown in a row, found by the name in its column 1; null and E_FAIL when
    // there is no model or no such record.
    virtual HRESULT GetParticipant(int row, CParticipant** participant) = 0;
};

Q_DECLARE_INTERFACE(IParticipantList, "IParticipantList")
