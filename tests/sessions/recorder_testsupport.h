/*
 * Stands in for a live session so that recorder code can be driven without one. The state queries
 * hand back public fields, which a test sets beforehand. Playback, chat, duration and hang-up
 * calls become text entries in one list, and dialling calls go to another, each in call order, so
 * a test compares whole sequences of strings. A small helper supplies a validated host account.
 */
#pragma once

// Shared pieces of the recordings tests: a session double that logs the recorder commands, and
// a recorder dialog talking to the fake web service.

#include "api/api_testsupport.h"
#include "sessions/recorddialog.h"
#include "sessions/recordedsessionlist.h"

#include <QStringList>

namespace rectest {

using apitest::kWaitMs;

class FakeSession : public IRecorderSession
{
public:
    bool inCall = true;
    CActiveSession active;
    QString accessCode = QStringLiteral("55512345");
    bool host = true;
    bool moderator = false;
    QStringList commands;
    QStringList dials;
    // Returned by every logged command; the entry is appended first, so a failing code set here
    // still leaves the attempt in the list.
    HRESULT commandResult = 0;

    bool InCall() const override { return inCall; }
    CActiveSession ActiveSession() const override { return active; }
    QString AccessCode() const override { return accessCode; }
    bool IsHost() const override { return host; }
    bool IsModerator() const override { return moderator; }
    HRESULT PlayRecording(bool b) override { return Log(b ? "recorder:playfromstart" : "recorder:stop"); }
    HRESULT PausePlayback(bool b) override { return Log(b ? "recorder:pause" : "recorder:unpause"); }
    HRESULT PlayFast(bool b) override { return Log(b ? "recorder:playfast" : "recorder:playnormal"); }
    HRESULT StepPlayback(bool b) override { return Log(b ? "recorder:jumpforward" : "recorder:jumpback"); }
    HRESULT JumpTo(int s) override { return Log("recorder:jumpto:" + QString::number(s)); }
    HRESULT RequestDuration() override { return Log("recorder:getduration"); }
    HRESULT PlayChat(bool b) override { return Log(QStringLiteral("recorder:playchat:") + (b ? "1" : "0")); }
    HRESULT HangUpSession() override { return Log("hangup"); }
    void SetSessionNumber(const QString& n) override { dials << "number " + n; }
    void DialNumber(const QString& n, bool voice, bool data, bool remember) override
    {
        // The flags print as 1 or 0: number 123 with voice and data but not remember gives "dial
        // 123 1 1 0".
        dials << QStringLiteral("dial %1 %2 %3 %4").arg(n).arg(voice).arg(data).arg(remember);
    }

private:
    HRESULT Log(const QString& c)
    {
        commands << c;
        return commandResult;
    }
};

inline CAccountInfo HostAccount()
{
    CAccountInfo account;
    account.validated = true;
    account.host = true;
    return account;
}

} // namespace rectest
