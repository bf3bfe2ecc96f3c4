/*
 * Lets a test steer the main window's phone through plain public fields and read back the window's
 * actions as text lines. Commands append to one list in call order, while queries answer from the
 * fields or with fixed values and leave no entry.
 */
#pragma once

// A phone for the main-window tests, standing in for the phone controller.

#include "app/phoneport.h"

#include <QString>
#include <QStringList>

// The phone as the main window uses it: records what it is asked and refuses calls while no
// VoIP server address is set, as the phone controller does.
class FakePhone : public PhonePort
{
public:
    // Non-empty by default, so calls go through; a test clears it to get refusals.
    QString serverAddress = QStringLiteral("voip.example");
    bool muted = true;
    bool incoming = false;
    int duration = -1;
    // Mute changes and registration add nothing here, so check muted itself for the microphone.
    QStringList calls;

    HRESULT PlaceCall(const QString&, const QString& number, const QString&, ESpeed, bool) override
    {
        if (serverAddress.isEmpty()) {
            calls << QStringLiteral("Refused(%1)").arg(number);
            return E_FAIL;
        }
        calls << QStringLiteral("Dial(%1)").arg(number);
        return S_OK;
    }
    // Set by the test alone: neither placing, accepting nor hanging up a call changes it.
    bool connected = false;
    bool IsCallConnected(int) override { return connected; }
    bool IsIncomingCall() override { return incoming; }
    void SendTone(int call, int tone) override { calls << QStringLiteral("Tone(%1,%2)").arg(call).arg(tone); }
    void SendBusy(int call) override { calls << QStringLiteral("Busy(%1)").arg(call); }
    void Transfer(int call, const QString& number) override
    {
        calls << QStringLiteral("Transfer(%1,%2)").arg(call).arg(number);
    }
    QStringList GetMicDevices() override { return {QStringLiteral("Headset Mic"), QStringLiteral("Built-in Mic")}; }
    QStringList GetSpeakerDevices() override { return {QStringLiteral("Headset")}; }
    bool Accept(int call, const QString& url) override
    {
        // Only the presence of a url is kept: call 2 without one gives "Accept(2,-)".
        calls << QStringLiteral("Accept(%1,%2)").arg(call).arg(url.isEmpty() ? QStringLiteral("-") : QStringLiteral("url"));
        return true;
    }
    void HangUp(int call) override { calls << QStringLiteral("HangUp(%1)").arg(call); }
    QString GetRemoteNumber() override { return QString(); }
    bool IsMicMuted() override { return muted; }
    HRESULT SetMicMute(bool mute) override
    {
        // S_FALSE still counts as success under SUCCEEDED, so only a comparison with S_OK detects
        // a real change.
        if (mute == muted)
            return S_FALSE;
        muted = mute;
        return S_OK;
    }
    HRESULT GetCallDuration(int, int* seconds) override
    {
        *seconds = duration;
        return S_OK;
    }
    HRESULT SetRegister(bool, bool) override { return S_OK; }
    HRESULT PlaySound(const QString& resource, bool, bool, int) override
    {
        // Keeps what follows the last slash, so "a/b/ring.wav" becomes "Sound(ring.wav)".
        calls << QStringLiteral("Sound(%1)").arg(resource.section(QLatin1Char('/'), -1));
        return S_OK;
    }
};
