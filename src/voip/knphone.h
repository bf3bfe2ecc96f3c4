#pragma once

// knphone: the program's telephone. It owns the one VoIP engine (a CIax), creates it again on
// request, keeps the account's VoIP credentials and the preferred call quality, remembers the
// direction, encryption and remote number of the current call, reports the voice channel to
// the connection state, and relays: requests leave as SignalVoip* signals connected queued to
// the engine's SlotVoip* slots; the engine's signals come back queued, three of them through
// slots here that first update this object's state.
//
// Threads: GUI thread only. Requests reach the engine on later turns of the event loop, in the
// order they were made; queries are direct calls.

#include "api/orvrecords.h"
#include "voip/voipengine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class Orv;

// The service's voice server when the preferences dialog has not registered its own default.
inline constexpr char kDefaultVoipServerAddress[] = "voip.telarix.example";

class knphone : public QObject
{
    Q_OBJECT
public:
    // Takes the account the API client holds now and follows its account reports. `state` is
    // the program's connection state (not owned; may be null and set later).
    explicit knphone(IVoiceChannelState* state = nullptr);
    // Unwires and deletes the engine.
    ~knphone() override;

    // The process-wide phone controller, set by whoever creates it (null when none).
    static knphone* Instance();
    static void SetInstance(knphone* phone);

    void SetChannelState(IVoiceChannelState* state);
    voip* Engine() const { return m_engine; }

    int ReInitializeVoIP(bool withAccount);
    // Dials; when no voice server address is configured it logs "VoIP: Invalid Server
    // Address", emits SignalVoipDialRefused and does nothing else.
    void Dial(const QString& callerId, const QString& number, const QString& server, ESpeed speed, bool muteMe);
    void HangUp(int call);
    bool Accept(int call, const QString& dataUrl);
    void Ignore(int call);
    void Reject(int call);
    void Transfer(int call, const QString& number);
    void SendBusy(int call);
    void SendTone(int call, ETone tone);
    void SetPreferredSpeed(ESpeed speed);
    int PreferredSpeed() const { return m_preferredSpeed; }
    void SetSourcePort(int port);
    int SetMicMute(bool mute);
    bool IsMicMuted() const { return m_micMuted; }
    int SetMicGain(int gain);
    int SetSpeakerGain(int gain);
    int GetMicGain();
    int GetSpeakerGain();
    int SetOutputLatency(int ms);
    int SetRegister(bool enable, bool force);
    void SetOutgoingOnly(bool outgoingOnly);
    bool IsOutgoingOnly() const { return m_outgoingOnly; }
    bool IsCallConnected(int call);
    int GetCallDuration(int call, int* seconds);
    bool IsIncomingCall() const { return !m_outgoingCall; }
    QString GetRemoteNumber() const { return m_remoteNumber; }
    int PlaySound(const QString& resource, bool flag, bool onSpeaker, int volumePercent, int* soundId);
    int StopSound(int soundId);
    int SetVoipDebug(bool on);
    int RequestVoipRestart();
    int RescanDevices(bool reselect);
    int GetDeviceNames(QString& mic, QString& speaker, QString& ringer);
    int SetDeviceNames(const QString& mic, const QString& speaker, const QString& ringer);
    int SelectDevices(const QString& mic, const QString& speaker, const QString& ringer);
    QStringList GetMicDevices();
    QStringList GetSpeakerDevices();
    QStringList GetRingerDevices();
    QString GetMicName();
    QString GetSpeakerName();
    int GetMicListIndex();
    int GetSpeakerListIndex();
    int GetMicDeviceCount();
    int GetSpeakerDeviceCount();
    int SelectMicByListIndex(int position);
    int SelectSpeakerByListIndex(int position);
    int FilterBits() const { return m_filterBits; }
    bool IsRegistered() const { return m_registered; }

    // Keeps only the digits; ten digits (also eleven with a leading 1) become "(123) 456-7890".
    static QString FormatPhoneNumber(const QString& number);

Q_SIGNALS:
    void SignalVoipSubsystemFailure();
    void SignalVoipAudioLost(bool bLost);
    void SignalVoipSetNetSpeed(int iCall, ESpeed eSpeed, int iFilter, bool bOutGoing);
    void SignalVoipSetSourcePort(int iPort);
    void SignalVoipLogout();
    void SignalVoipSetDevices(int iMic, int iSpeaker, int iRinger);
    void SignalVoipDeviceListsChanged();
    void SignalVoipDevicesChanged(QString strMic, QString strSpeaker, QString strRinger);
    void SignalVoipDial(QString strCallerId, QString strNumber, QString strVoipIP, int iFilter, ESpeed eSpeed,
                        bool bMuteMe);
    void SignalVoipHangUp(int iCall);
    void SignalVoipAccept(int iCall, ESpeed eSpeed, QString strDataUrl);
    void SignalVoipIgnore(int iCall);
    void SignalVoipReject(int iCall);
    void SignalVoipTransfer(int iCall, QString strNumber);
    void SignalVoipInBusy(int iCall);
    void SignalVoipMail(int iNewMessages, int iOldMessages);
    void SignalVoipConnected(int iCall, bool bOut, bool bEncrypted);
    void SignalVoipDisconnected(int iCall, bool bOut);
    void SignalVoipOutRinging(int iCall);
    void SignalVoipOutBlocked(int iCall);
    void SignalVoipInRinging(int iCall, bool bRinging, QString strRemoteName, QString strRemoteCallerId,
                             QString strLocalName, QString strLocalContext);
    void SignalVoipSendTone(int iCall, ETone eTone);
    void SignalVoipSendUrl(int iCall, QString strURL);
    void SignalVoipRecvUrl(int iCall, QString strUrl);
    void SignalVoipSendText(int iCall, QString strText);
    void SignalVoipRecvText(int iCall, QString strText);
    void SignalVoipSetMicMute(bool bMute);
    void SignalVoipMicMuteChanged(bool bMute);
    void SignalVoipSetMicGain(int iGain);
    void SignalVoipMicGainChanged(int iGain);
    void SignalVoipMicLevelChanged(int iVolume);
    void SignalVoipSetSpeakerMute(bool bMute);
    void SignalVoipSpeakerMuteChanged(bool bMute);
    void SignalVoipSetSpeakerGain(int iGain);
    void SignalVoipSpeakerGainChanged(int iGain);
    void SignalVoipSpeakerLevelChanged(int iVolume);
    // A dial refused before it reached the engine (no voice server address): the window
    // releases its dial controls and tells the user.
    void SignalVoipDialRefused(QString strReason);

public Q_SLOTS:
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);
    void SlotVoipConnected(int iCall, bool bOut, bool bEncrypted);
    void SlotVoipDisconnected(int iCall, bool bOut);
    void SlotVoipInRinging(int iCall, bool bRinging, QString strRemoteName, QString strRemoteCallerId,
                           QString strLocalName, QString strLocalContext);

private:
    // Makes (connect true) or removes the 34 queued connections between this and the engine.
    void WireEngine(bool connect);
    void ApplyAccount();
    QString LocalAddressText() const;

    QPointer<Orv> m_orv;
    CAccountInfo m_account;
    voip* m_engine = nullptr;
    IVoiceChannelState* m_state = nullptr;
    int m_preferredSpeed = -1;
    int m_filterBits = 0;
    int m_micGain = 0;
    int m_speakerGain = 0;
    bool m_micMuted = true;
    bool m_outgoingOnly = true;
    QString m_remoteNumber;
    bool m_outgoingCall = true;
    bool m_encrypted = false;
    QString m_voipUser;
    QString m_voipPassword;
    QString m_voipCallerId;
    QString m_voipDisplayName;
    QString m_serverAddress;
    bool m_registered = false;
};
