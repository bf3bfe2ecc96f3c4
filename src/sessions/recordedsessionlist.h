#pragma once

// What the recordings side shares: the owner interface of a recordings table, the status
// values, the label a recording is shown by, and the session services the recorder dialog uses.
// GUI thread only.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "foundation/zbtypes.h"

#include <QString>
#include <QtPlugin>

#include <limits>

namespace recordings {

// 0 done or request sent; 1 nothing done (declined, nothing changed); kFailed not possible now.
constexpr int kDone = 0;
constexpr int kNothingDone = 1;
constexpr HRESULT kFailed = static_cast<HRESULT>(0x80004005u);

// "\"description\" (key)", the name standing in for an empty description.
QString RecordingLabel(const CRecordedSession& record);

// A text naming things from the service, made safe for a widget that would take markup in it
// as formatting. Message boxes show plain text: they take the text as it is.
QString PlainMessage(const QString& text);

// The 8-digit key in a typed text: the first run matching the service's key pattern, empty when
// there is none or it is not 8 characters long.
QString MatchRecordingKey(const QString& text);

// The longest duration, in seconds, that the player's slider and the duration texts hold (both
// count in int); the player and the service may send any 64-bit number.
constexpr qint64 kMaxShownDuration = std::numeric_limits<int>::max();
// A duration as the lists and the player show and sort it: negative (unknown) stays -1, longer
// than kMaxShownDuration becomes kMaxShownDuration.
qint64 ShownDuration(qint64 seconds);

// The number of a client command "recorder:duration:<n>"; false for any other command.
bool ParseDurationCommand(const QString& command, qint64& seconds);
// Whether callGuid is the player's or the recorder's call (compared as ids, without braces or
// case; an empty or null id matches nothing).
bool IsPlayerOrRecorderCall(const QString& callGuid, const QString& playerCallGuid, const QString& recorderCallGuid);
// As ParseDurationCommand, and only from the session's player or recorder participant (call ids
// compared without braces or case; an empty id matches nothing).
bool AcceptDurationCommand(const QString& callGuid, const QString& command, const QString& playerCallGuid,
                           const QString& recorderCallGuid, qint64& seconds);

} // namespace recordings

// An owner of a recordings table: renames and deletes a recording (status values above).
class IRecordedSessionList
{
public:
    virtual int EditRecording(const CRecordedSession& rSession) = 0;
    virtual int DeleteRecording(const CRecordedSession& rSession) = 0;

protected:
    ~IRecordedSessionList() = default;
};
Q_DECLARE_INTERFACE(IRecordedSessionList, "telarix.IRecordedSessionList")

// The call the recorder dialog follows and the player commands it sends. The application gives
// the session client, the phone and the main window behind it; tests give a double.
class IRecorderSession
{
public:
    virtual ~IRecorderSession() = default;

    // A data session is connected, or a phone call is.
    virtual bool InCall() const = 0;
    virtual CActiveSession ActiveSession() const = 0;
    // The access code of the current session.
    virtual QString AccessCode() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool IsModerator() const = 0;

    // Recorder commands to the session's player; each returns the session client's status.
    virtual HRESULT PlayRecording(bool fromStart) = 0;
    virtual HRESULT PausePlayback(bool pause) = 0;
    virtual HRESULT PlayFast(bool fast) = 0;
    virtual HRESULT StepPlayback(bool forward) = 0;
    virtual HRESULT JumpTo(int seconds) = 0;
    virtual HRESULT RequestDuration() = 0;
    virtual HRESULT PlayChat(bool play) = 0;
    virtual HRESULT HangUpSession() = 0;

    // The main window's number field and its dial.
    virtual void SetSessionNumber(const QString& number) = 0;
    virtual void DialNumber(const QString& number, bool voice, bool data, bool remember) = 0;
};
