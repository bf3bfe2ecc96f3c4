#pragma once

// The program's telephone as the rest of the program sees it: the phone controller of the voice
// library (knphone) behind the main window's PhonePort, the preferences dialog's ISetupPhone
// and the connection state engine as the phone's IVoiceChannelState. main creates one before the
// main window and deletes it after the window is gone.
//
// Threads: GUI thread.

#include "app/phoneport.h"
#include "setup/setupservices.h"
#include "voip/voipengine.h"

#include <memory>

class knphone;
class ZbStateEngine;

// The connection state engine as the phone reports its calls to it.
class VoiceChannelState : public IVoiceChannelState
{
public:
    explicit VoiceChannelState(ZbStateEngine* engine) : m_engine(engine) {}
    void SetConnecting(int channel) override;
    void SetConnection(int channel, bool connected, bool outgoing, bool encrypted) override;
    bool IsConnected(int channel) override;

private:
    ZbStateEngine* m_engine;
};

// PhonePort over knphone.
class KnPhonePort : public PhonePort
{
    Q_OBJECT
public:
    explicit KnPhonePort(knphone* phone, QObject* parent = nullptr);

    knphone* Controller() const { return m_phone; }

    HRESULT PlaceCall(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
                      bool muteOnJoin) override;
    bool IsCallConnected(int call) override;
    bool IsIncomingCall() override;
    void HangUp(int call) override;
    QString GetRemoteNumber() override;
    bool IsMicMuted() override;
    HRESULT SetMicMute(bool mute) override;
    HRESULT GetCallDuration(int call, int* seconds) override;
    HRESULT SetRegister(bool enable, bool force) override;
    HRESULT PlaySound(const QString& resource, bool flag, bool onSpeaker, int volumePercent) override;
    bool Accept(int call, const QString& dataUrl) override;
    void SendBusy(int call) override;
    void SendTone(int call, int tone) override;
    void Transfer(int call, const QString& number) override;
    bool IsOutgoingOnly() override;
    int GetMicGain() override;
    int GetSpeakerGain() override;
    void SetMicGain(int gain) override;
    void SetSpeakerGain(int gain) override;
    QStringList GetMicDevices() override;
    QStringList GetSpeakerDevices() override;
    void ReInitialize() override;

private:
    knphone* m_phone;
    bool m_dialRefused = false;
};

// ISetupPhone over knphone: the dialog's speed class is the phone's ESpeed.
class SetupPhone : public ISetupPhone
{
public:
    explicit SetupPhone(knphone* phone) : m_phone(phone) {}
    void SetSourcePort(int port) override;
    void SetVoipDebug(bool on) override;
    void SetPreferredSpeed(int speed) override;
    bool IsCallConnected(int line) override;
    void ReInitializeVoIP() override;
    QStringList GetMicDevices() override;
    QStringList GetSpeakerDevices() override;
    QStringList GetRingerDevices() override;
    void GetDeviceNames(QString& mic, QString& speaker, QString& ringer) override;
    void SetDeviceNames(const QString& mic, const QString& speaker, const QString& ringer) override;
    void SelectDevices() override;
    void SetOutgoingOnly(bool outgoingOnly) override;
    void SetRegister(bool on, bool force) override;
    void RequestVoipRestart() override;
    void RescanDevices(bool reselect) override;
    void SetOutputLatency(int ms) override;
    QObject* Notifier() override;

private:
    knphone* m_phone;
};

// The whole telephone of one run: creates knphone over the state engine, makes it the
// process-wide phone controller, starts its engine and hands it to the preferences dialog.
// Deleting it takes all of that back.
class PhoneLink
{
public:
    explicit PhoneLink(ZbStateEngine* engine);
    ~PhoneLink();
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    knphone* Controller() const { return m_phone.get(); }
    KnPhonePort* Port() const { return m_port.get(); }
    // Logs the UDP port the voice library listens on (the start-up set-up may start the engine
    // again, so main logs it once that is done).
    void LogPort() const;

private:
    std::unique_ptr<VoiceChannelState> m_state;
    std::unique_ptr<knphone> m_phone;
    std::unique_ptr<KnPhonePort> m_port;
    std::unique_ptr<SetupPhone> m_setup;
};
