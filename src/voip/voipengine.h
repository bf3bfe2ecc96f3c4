#pragma once

// The abstract VoIP engine `voip`: every operation, signal and slot a voice engine offers the
// rest of the program, and the part of an engine that does not depend on the voice protocol:
// the audio device table and the choice of microphone, speaker and ringer by name, the
// program's short sound effects (handed to the engine's sound owner), the ringer switch, the account
// texts with their hidden overrides, and ownership of the ringer thread. CIax is the only
// implementation.
//
// Threads: the engine object lives on the GUI thread and is never moved. The phone controller
// reaches its slots through queued connections; library threads never call it but post events
// to it (see ciax.h). The ringer thread runs its own event loop from each initialisation to
// the next shutdown.

#include "voip/ringer.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <vector>

// Call quality class: a lower value asks for less bandwidth. The application declares the
// type opaquely (app's signal types); its values live here.
enum ESpeed : int {
    eSpeedLow = 0,
    eSpeedMedium = 1,
    eSpeedHigh = 2,
};

using ETone = telarix::voip::ETone;

// What the engine and the phone controller need of the program's connection state: whether
// the voice (0) or data (1) channel is connecting or connected, and whether any is (2). The
// state engine of the application implements it; without one nothing is recorded and no
// channel counts as connected. GUI thread.
class IVoiceChannelState
{
public:
    virtual ~IVoiceChannelState() = default;
    virtual void SetConnecting(int channel) = 0;
    virtual void SetConnection(int channel, bool connected, bool outgoing, bool encrypted) = 0;
    virtual bool IsConnected(int channel) = 0;
};

// One row of the device table, in the voice library's order; its position is its index.
struct AudioDeviceEntry
{
    QString name;
    QString name2; // always the name again
    int capabilities = 0; // bit 1 input, bit 2 output
    int deviceId = 0;
};

// The state of one role: microphone, speaker or ringer.
struct AudioRoleState
{
    QString selectedName;
    QString preferredName;
    int selectedIndex = -1;
    int appliedIndex = -1; // the index last handed to the library successfully
    int defaultIndex = -1;
    bool muted = true;
    int gain = 50;
    int lastLevel = -1;
};

class voip : public QObject
{
    Q_OBJECT
public:
    enum ECallState : int {
        OutNew = 0,
        OutRinging = 1,
        OutConnecting = 2,
        OutConnected = 3,
        LocalHangup = 4,
        OutFailed = 5,
        OutTimeOut = 6,
        OutNoResponse = 7,
        InNew = 8,
        InRinging = 9,
        InConnecting = 10,
        InConnected = 11,
        InRemoteHangup = 12,
        InFailed = 13,
    };
    Q_ENUM(ECallState)

    static constexpr int kSOk = 0;
    static constexpr int kSFalse = 1;
    static constexpr int kENotImpl = int(0x80004001);
    static constexpr int kEFail = int(0x80004005);

    enum Capability : int { CapInput = 1, CapOutput = 2 };

    voip();
    // Runs ShutdownBase; the ringer thread object deletes its ringer.
    ~voip() override;

    // The connection state asked and told by the engine; not owned, may be null.
    void SetChannelState(IVoiceChannelState* state) { m_channelState = state; }
    IVoiceChannelState* ChannelState() const { return m_channelState; }

    // ---- Virtual operations (engine: CIax)
    virtual int Initialize() = 0;
    virtual int Shutdown() = 0;
    virtual int SetDebugLog(bool on) = 0;
    virtual int SetAccount(bool outgoingOnly, const QString& user, const QString& password, const QString& displayName,
                           const QString& callerId, const QString& localAddress, const QString& serverAddress) = 0;
    virtual int RescanDevices(bool reselect) = 0;
    virtual int ApplyAudioDevices(bool force) = 0;
    virtual int GetMicMute(bool* out) = 0;
    virtual int GetMicGain(int* out) = 0;
    virtual int SetInputLatency(int ms) = 0;
    virtual int GetInputLatency(int* ms) = 0;
    virtual int GetSpeakerMute(bool* out) = 0;
    virtual int GetSpeakerGain(int* out) = 0;
    virtual int SetOutputLatency(int ms) = 0;
    virtual int GetOutputLatency(int* ms) = 0;
    virtual int SetRingerOn(bool on);
    virtual int GetRingerOn(bool* on);
    virtual int GetRingerGain(int* out) = 0;
    // Plays a sound resource (8000 Hz mono 16-bit samples) on the speaker's (onSpeaker) or the
    // ringer's output, replacing the effect playing; out, when given, becomes 0. Returns at
    // once: the engine's device thread plays it (see PlayEffect). E_FAIL when the resource
    // cannot be read or the engine has no sound device owner running.
    virtual int PlaySoundFile(const QString& resource, int volumePercent, bool onSpeaker, int* out);
    virtual int StopSoundFile();
    virtual int PlayTone(int call, ETone tone, bool pcSpeaker, bool repeat, int everyMs) = 0;
    virtual int StopTone(int call) = 0;
    virtual int RequestRestart() = 0;
    virtual bool IsCallConnected(int call) = 0;
    virtual int GetCallDuration(int call, int* seconds) = 0;
    virtual int SetRegister(bool on) = 0;
    virtual int GetRegister(bool* registered) = 0;
    virtual int GetNetSpeed() = 0;
    virtual int GetSourcePort(int* out) = 0;
    virtual int GetCallState(int call, int* state) = 0;
    virtual int GetCallStatistics(int call, int* framesSent, int* framesReceived, int* milliseconds) = 0;
    virtual int EnsureInitialized();

    // ---- Non-virtual operations of the base
    int InitializeBase();
    int ShutdownBase();
    int StoreAccount(bool outgoingOnly, const QString& user, const QString& password, const QString& displayName,
                     const QString& callerId, const QString& localAddress, const QString& serverAddress);
    int SetDebugLogFlag(bool on);
    int SetMicDevice(const QString& name, int index);
    int SetSpeakerDevice(const QString& name, int index);
    int SetRingerDevice(const QString& name, int index);
    int GetMicIndex() const { return m_mic.selectedIndex; }
    int GetSpeakerIndex() const { return m_speaker.selectedIndex; }
    int GetRingerIndex() const { return m_ringer.selectedIndex; }
    QString GetMicName() const { return m_mic.selectedName; }
    QString GetSpeakerName() const { return m_speaker.selectedName; }
    QString GetRingerName() const { return m_ringer.selectedName; }
    int FindDevice(int capabilities, const QString& name, bool approximate, QString& found);
    int FirstDevice(int capabilities, QString& found);
    int SelectMicByName(const QString& name, bool approximate);
    int SelectSpeakerByName(const QString& name, bool approximate);
    int SelectRingerByName(const QString& name, bool approximate);
    bool SelectDevices(const QString& mic, const QString& speaker, const QString& ringer, bool approximate);
    QStringList DeviceNames(int capabilities);
    QStringList GetMicDeviceNames() { return DeviceNames(CapInput); }
    QStringList GetSpeakerDeviceNames() { return DeviceNames(CapOutput); }
    QStringList GetRingerDeviceNames() { return DeviceNames(CapOutput); }
    int GetMicDeviceCount() { return int(GetMicDeviceNames().size()); }
    int GetSpeakerDeviceCount() { return int(GetSpeakerDeviceNames().size()); }
    int GetMicListIndex();
    int GetSpeakerListIndex();
    int SelectMicByListIndex(int position);
    int SelectSpeakerByListIndex(int position);
    int SetPreferredDeviceNames(const QString& mic, const QString& speaker, const QString& ringer);
    int GetPreferredDeviceNames(QString& mic, QString& speaker, QString& ringer) const;
    int EnsureDeviceTable();
    int RefreshAudioDeviceInfo(bool refresh);
    void ScheduleDeviceUpdate();
    static int GetSampleRate() { return 8000; }

    bool IsInitialized() const { return m_initialized; }
    // The account texts as stored (after the hidden overrides).
    QString AccountUser() const { return m_user; }
    QString AccountServer() const { return m_serverAddress; }
    bool IsOutgoingOnly() const { return m_outgoingOnly; }

public Q_SLOTS:
    virtual int SlotVoipSetMicMute(bool bMute) = 0;
    virtual int SlotVoipSetMicGain(int iGain) = 0;
    virtual int SlotVoipSetSpeakerMute(bool bMute) = 0;
    virtual int SlotVoipSetSpeakerGain(int iGain) = 0;
    virtual int SlotVoipSetRingerGain(int iGain) = 0;
    virtual int SlotVoipSetNetSpeed(int iCall, ESpeed eSpeed, int iFilter, bool bOutGoing) = 0;
    virtual int SlotVoipSetSourcePort(int iSourcePort) = 0;
    virtual int SlotVoipSetCallState(int iCall, voip::ECallState eState) = 0;
    virtual int SlotVoipInBusy(int iCall) = 0;
    virtual int SlotVoipAccept(int iCall, ESpeed eSpeed, QString strDataUrl) = 0;
    virtual int SlotVoipIgnore(int iCall) = 0;
    virtual int SlotVoipReject(int iCall) = 0;
    virtual int SlotVoipTransfer(int iCall, QString strNumber) = 0;
    virtual int SlotVoipDial(QString strCallerId, QString strNumber, QString strVoipIP, int iFilter, ESpeed eSpeed,
                             bool bMuteMe) = 0;
    virtual int SlotVoipHangUp(int iCall) = 0;
    virtual int SlotVoipSendTone(int iCall, ETone eTone) = 0;
    virtual int SlotVoipSendText(int iCall, QString strText) = 0;
    virtual int SlotVoipSendUrl(int iCall, QString strUrl) = 0;

    void SlotVoipUpdateDevices();
    // Device indexes of the three roles; a negative index takes the role's default device
    // (index 0 is a device like any other).
    void SlotVoipSetDevices(int iMic, int iSpeaker, int iRinger);

Q_SIGNALS:
    void SignalVoipSubsystemFailure();
    // The sound device stopped by itself during use (true: the voice engine opens it again as
    // soon as it can), or works again (false).
    void SignalVoipAudioLost(bool bLost);
    void SignalVoipDeviceListsChanged();
    void SignalVoipDevicesChanged(QString strInput, QString strOutput, QString strRinger);
    void SignalRingThreadStart();
    // The first argument carries the old messages and the second the new ones.
    void SignalVoipMail(int iNewMessages, int iOldMessages);
    void SignalVoipConnected(int iCall, bool bOutGoing, bool bEncrypted);
    void SignalVoipOutBlocked(int iCall);
    void SignalVoipDisconnected(int iCall, bool bOutGoing);
    void SignalVoipOutRinging(int iCall);
    void SignalVoipInRinging(int iCall, bool bRinging, QString strRemoteName, QString strRemoteCallerId,
                             QString strLocalName, QString strLocalContext);
    void SignalVoipRecvText(int iCall, QString strText);
    void SignalVoipRecvUrl(int iCall, QString strUrl);
    void SignalVoipMicMuteChanged(bool bMute);
    void SignalVoipMicGainChanged(int iGain);
    void SignalVoipMicLevelChanged(int iLevel);
    void SignalVoipSpeakerMuteChanged(bool bMute);
    void SignalVoipSpeakerGainChanged(int iGain);
    void SignalVoipSpeakerLevelChanged(int iLevel);
    void SignalVoipRingerMuteChanged(bool bMute);
    void SignalVoipRingerGainChanged(int iGain);
    void SignalVoipRingerLevelChanged(int iLevel);

protected:
    int SelectRoleByName(int role, const QString& name, bool approximate);
    int SetRoleDevice(AudioRoleState& role, const QString& name, int index);
    void EmitDevicesChanged();
    // Replaces the table (the device-table lock is taken inside).
    void ReplaceDeviceTable(std::vector<AudioDeviceEntry> rows, int input, int output, int ring);
    int DeviceCount();

    telarix::voip::CRingerThread m_ringerThread;
    bool m_initialized = false;
    bool m_libraryLogging = false;
    bool m_outgoingOnly = false;
    bool m_registered = false;
    // Guards m_devices only; never held while a rescan runs or a signal is emitted.
    QMutex m_deviceLock;
    std::vector<AudioDeviceEntry> m_devices;
    AudioRoleState m_mic;
    AudioRoleState m_speaker;
    AudioRoleState m_ringer;
    bool m_ringerOn = false;
    bool m_tonePlaying = false;
    int m_currentSpeed = -1;
    QString m_userRegisteredWith;
    QString m_user;
    QString m_password;
    QString m_displayName;
    QString m_callerId;
    QString m_localAddress;
    QString m_serverAddress;
    bool m_directSound = true;
    int m_sourcePort = -99;
    IVoiceChannelState* m_channelState = nullptr;

    // Hands an effect's samples (copied before it returns) to the owner of the sound devices,
    // which plays them on its own thread; the sound's id, or -1 when none runs. GUI thread;
    // never waits for a device.
    virtual int PlayEffect(const qint16* samples, qint64 count, bool ring)
    {
        Q_UNUSED(samples);
        Q_UNUSED(count);
        Q_UNUSED(ring);
        return -1;
    }
    virtual void StopEffect(int id) { Q_UNUSED(id); }

private:
    // The effect playing (-1: none).
    int m_effectId = -1;
};

// Reads a preference: the registered preference's committed value, or the settings store's
// value with `def` when no preferences dialog registered the key. GUI thread.
QVariant VoipPref(const QString& key, const QVariant& def, bool committed = true);
