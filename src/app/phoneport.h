#pragma once

// What the main window needs of the phone controller: placing and ending phone calls, the call's
// direction and duration, the microphone, registration for incoming calls and short local sounds,
// and the phone's reports as signals. The main window holds one (not owned) and hands it to the
// session client too, which dials the voice leg of a data session through it.
//
// The phone controller of the voice library implements this through a small adapter created by
// main before the main window (kn4::SetPhone). Without a phone every phone operation of the
// window does nothing and a voice-only dial is reported as refused.
//
// Threads: GUI thread.

#include "foundation/zbtypes.h"
#include "session/sessiontypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

class PhonePort : public QObject, public ISessionPhone
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Places a phone call. S_OK when the call is on its way; E_FAIL when the phone refuses it (no
    // VoIP server address is configured): nothing else has happened then.
    virtual HRESULT PlaceCall(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
                              bool muteOnJoin) = 0;
    // The session client's road into the phone; a refusal is logged by the phone itself.
    void Dial(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
              bool muteOnJoin) override
    {
        (void)PlaceCall(callerId, number, server, speed, muteOnJoin);
    }
    // Ends that call (-1: every call).
    virtual void HangUp(int call) = 0;
    // The caller id of the current incoming call.
    virtual QString GetRemoteNumber() = 0;
    virtual bool IsMicMuted() = 0;
    // S_OK when the state changed, S_FALSE when it already was so.
    virtual HRESULT SetMicMute(bool mute) = 0;
    // Whole seconds of that call (-1: the longest); negative without a call.
    virtual HRESULT GetCallDuration(int call, int* seconds) = 0;
    // Registration at the VoIP server for incoming calls.
    virtual HRESULT SetRegister(bool enable, bool force) = 0;
    // Plays a short local sound (a raw resource name such as ":/Sounds/Resources/ping2.raw").
    virtual HRESULT PlaySound(const QString& resource, bool flag, bool onSpeaker, int volumePercent) = 0;

    // Incoming calls, tones and levels. A phone without them refuses or does nothing.
    // Answers that call, the data session of `dataUrl` announced to the caller; false when refused.
    virtual bool Accept(int call, const QString& dataUrl)
    {
        (void)call;
        (void)dataUrl;
        return false;
    }
    // Refuses a ringing call as busy.
    virtual void SendBusy(int call) { (void)call; }
    // A DTMF tone (the voice library's tone number: 4 + index of the key in "123A456B789C*0#D").
    virtual void SendTone(int call, int tone)
    {
        (void)call;
        (void)tone;
    }
    // Passes that call on to number.
    virtual void Transfer(int call, const QString& number)
    {
        (void)call;
        (void)number;
    }
    virtual bool IsOutgoingOnly() { return true; }
    virtual int GetMicGain() { return -1; }
    virtual int GetSpeakerGain() { return -1; }
    virtual void SetMicGain(int gain) { (void)gain; }
    virtual void SetSpeakerGain(int gain) { (void)gain; }
    // The device lists of the system report.
    virtual QStringList GetMicDevices() { return {}; }
    virtual QStringList GetSpeakerDevices() { return {}; }
    // Starts the voice engine again with the account's credentials.
    virtual void ReInitialize() {}

Q_SIGNALS:
    void SignalVoipConnected(int iCall, bool bOut, bool bEncrypted);
    void SignalVoipDisconnected(int iCall, bool bOut);
    void SignalVoipOutRinging(int iCall);
    void SignalVoipOutBlocked(int iCall);
    void SignalVoipSubsystemFailure();
    void SignalVoipAudioLost(bool bLost);
    void SignalVoipMail(int iNewMessages, int iOldMessages);
    void SignalVoipMicMuteChanged(bool bMute);
    void SignalVoipInRinging(int iCall, bool bRinging, QString strRemoteName, QString strRemoteCallerId,
                             QString strLocalName, QString strLocalContext);
    void SignalVoipRecvText(int iCall, QString strText);
    void SignalVoipRecvUrl(int iCall, QString strUrl);
    void SignalVoipMicGainChanged(int iGain);
    void SignalVoipSpeakerGainChanged(int iGain);
    // The voice library's levels (98 silence, smaller numbers louder).
    void SignalVoipMicLevelChanged(int iVolume);
    void SignalVoipSpeakerLevelChanged(int iVolume);
    // A dial the phone refused before it started (no voice server address).
    void SignalVoipDialRefused(QString strReason);
};
