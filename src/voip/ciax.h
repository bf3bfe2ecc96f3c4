#pragma once

// CIax: the IAX2 implementation of the VoIP engine, on the voice client library's iaxc_
// functions. One call appearance: the only call number is 0. ciax.cpp holds the life cycle,
// account, registration, call control, call table and audio controls; ciaxevents.cpp the
// library events, the call-state machine, tones and the choice of voice formats.
//
// Threads: every operation runs on the GUI thread. The library's threads reach the engine only
// through iaxc_callback and the log callbacks, which wrap each report in a CIaxEvent and post
// it through the process-wide engine pointer (read and cleared under one mutex).

#include "voip/iaxclient.h"
#include "voip/voipengine.h"

#include <QEvent>
#include <QMap>
#include <QMutex>
#include <QTimer>
#include <QVariant>

#include <chrono>

// One library report carried to the GUI thread.
class CIaxEvent : public QEvent
{
public:
    enum Type : int { LibraryEvent = 1001, InfoLog = 1002, ErrorLog = 1003, DebugLog = 1004 };

    CIaxEvent(int type, const iaxc_event& record);
    CIaxEvent(int type, const char* text);
    ~CIaxEvent() override;

    iaxc_event m_event {};
    QString m_text;
};

// Seconds on a monotonic clock: the call's times measure its length, and a wall clock set
// back or forward by NTP would make a 20 s call hours long or hide its duration.
inline qint64 CallClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct CIaxCall
{
    int callNo = 0;
    // On CallClockSeconds.
    qint64 created = 0;
    qint64 connected = 0;
    qint64 ended = 0;
    int state = -1;
    bool outgoing = true;
    bool encrypted = false;
    // This side hung the call up (CIax::DumpCall): its end is a local hang-up whichever side
    // placed it, never the other side's or a failure.
    bool hungUpHere = false;
    QString remoteName;
    QString remoteCallerId;
    QString localName;
    QString localContext;
};

class CIax : public voip
{
    Q_OBJECT
public:
    // The library's PortAudio driver; the silent file driver is 2 (IAXC_AUDIO_FILE).
    static constexpr int kAudioInternalPa = 1;
    // All of GSM, u-law, A-law and Speex.
    static constexpr int kAllFormats = IAXC_FORMAT_GSM | IAXC_FORMAT_ULAW | IAXC_FORMAT_ALAW | IAXC_FORMAT_SPEEX;
    // How long a failed call's fast busy sounds.
    static constexpr int kFastBusyMs = 5000;
    // The shared account a dial goes out with when the account has no VoIP user of its own:
    // the defaults of the settings custom_voipUser and custom_voipPassword (the password read
    // through the keyring like every other), so a deployment can put in its own pair.
    static constexpr char kSharedDialUser[] = "telarixguest001";
    static constexpr char kSharedDialPassword[] = "Kq7Rw2Zt9Vm4Xs8";

    CIax();
    // Shuts the library down (its thread stops first), then clears the process-wide pointer,
    // so no library thread posts to a destroyed engine, and frees the call records.
    ~CIax() override;

    // The audio driver type the next start hands to iaxc_initialize (the device driver unless
    // changed; tests and machines without sound hardware use the silent file driver).
    static void SetLibraryAudioType(int type);
    static int LibraryAudioType();

    int Initialize() override;
    int Shutdown() override;
    int SetDebugLog(bool on) override;
    int SetAccount(bool outgoingOnly, const QString& user, const QString& password, const QString& displayName,
                   const QString& callerId, const QString& localAddress, const QString& serverAddress) override;
    int RescanDevices(bool reselect) override;
    int ApplyAudioDevices(bool force) override;
    int GetMicMute(bool* out) override;
    int GetMicGain(int* out) override;
    int SetInputLatency(int ms) override;
    int GetInputLatency(int* ms) override;
    int GetSpeakerMute(bool* out) override;
    int GetSpeakerGain(int* out) override;
    int SetOutputLatency(int ms) override;
    int GetOutputLatency(int* ms) override;
    int GetRingerGain(int* out) override;
    int PlayTone(int call, ETone tone, bool pcSpeaker, bool repeat, int everyMs) override;
    int StopTone(int call) override;
    int RequestRestart() override;
    bool IsCallConnected(int call) override;
    int GetCallDuration(int call, int* seconds) override;
    int SetRegister(bool on) override;
    int GetRegister(bool* registered) override;
    int GetNetSpeed() override { return kENotImpl; }
    int GetSourcePort(int* out) override;
    int GetCallState(int call, int* state) override;
    int GetCallStatistics(int call, int* framesSent, int* framesReceived, int* milliseconds) override;
    virtual int GetCallSeconds(const CIaxCall* record, int* seconds);

    int SetFormats(int call, int preferred, int allowed, bool outgoing);
    static QString FormatNames(int bits);
    void LogCodecs();
    void LogNetStats(int call, const iaxc_ev_netstats& stats);
    int ApplyCallState(CIaxCall* record, voip::ECallState state);
    int FindCall(int call, CIaxCall** out);
    int CreateCall(int call, CIaxCall** out);
    int DestroyCall(int call);

    bool IsReady() const { return m_ready; }
    bool IsToneTimerActive() const { return m_toneTimer.isActive(); }
    int FilterBits() const { return m_filterBits; }
    int PreferredFormats() const { return m_preferredFormats; }
    int AllowedFormats() const { return m_allowedFormats; }
    int CurrentSpeed() const { return m_currentSpeed; }
    bool IsDialPending() const { return m_dialTimer.isActive(); }

    // Posts a library report to the current engine; deletes it when there is none. Any thread.
    static void PostEvent(CIaxEvent* event);
    // The library's event callback. Library threads.
    static int iaxc_callback(iaxc_event e);

public Q_SLOTS:
    int SlotVoipSetMicMute(bool bMute) override;
    int SlotVoipSetMicGain(int iGain) override;
    int SlotVoipSetSpeakerMute(bool bMute) override;
    int SlotVoipSetSpeakerGain(int iGain) override;
    int SlotVoipSetRingerGain(int iGain) override;
    int SlotVoipSetNetSpeed(int iCall, ESpeed eSpeed, int iFilter, bool bOutGoing) override;
    int SlotVoipSetSourcePort(int iSourcePort) override;
    int SlotVoipSetCallState(int iCall, voip::ECallState eState) override;
    int SlotVoipInBusy(int iCall) override;
    int SlotVoipAccept(int iCall, ESpeed eSpeed, QString strDataUrl) override;
    int SlotVoipIgnore(int iCall) override;
    int SlotVoipReject(int iCall) override;
    int SlotVoipTransfer(int iCall, QString strNumber) override;
    int SlotVoipDial(QString strCallerId, QString strNumber, QString strVoipIP, int iFilter, ESpeed eSpeed,
                     bool bMuteMe) override;
    int SlotVoipHangUp(int iCall) override;
    int SlotVoipSendTone(int iCall, ETone eTone) override;
    int SlotVoipSendText(int iCall, QString strText) override;
    int SlotVoipSendUrl(int iCall, QString strUrl) override;

Q_SIGNALS:
    void SignalDeferDisconnect(int iCall, bool bOut);

private Q_SLOTS:
    void SlotVoipToneTimeout(QList<QVariant> rArgs);
    void SlotVoipFastBusyStop();
    void SlotDeferDisconnect(int iCall, bool bOut);

protected:
    // Effects go to the voice library's sound table: its device thread owns every device.
    int PlayEffect(const qint16* samples, qint64 count, bool ring) override;
    void StopEffect(int id) override;

    void customEvent(QEvent* event) override;
    void OnLibraryEvent(const iaxc_event& e);
    void OnLibraryLogText(const CIaxEvent& event);
    void OnCallStateEvent(const iaxc_ev_call_state& call);

private:
    int StartLibrary();
    int DumpCall(CIaxCall* record);
    void PlaceDial();
    void TransferAnswered();

    bool m_ready = false;
    bool m_startFailed = false;
    bool m_libraryInitialised = false;
    bool m_libraryRunning = false;
    bool m_restartRequested = false;
    // Guards m_calls. Never held while another operation that takes it runs or a signal is
    // emitted.
    QMutex m_callLock;
    QMap<int, CIaxCall*> m_calls;
    int m_filterBits = 0;
    int m_preferredFormats = 0;
    int m_allowedFormats = 0;
    int m_lastRegistrationReply = -1;
    int m_playingSoundId = -1;
    int m_registrationId = -1;
    int m_testRegistrationId = -1;

    // The engine's tone period: restarted by every tone, stopped by StopTone and with the
    // engine, so a period never outlives its engine or restarts an older tone over a newer one.
    QTimer m_toneTimer;
    QList<QVariant> m_toneArgs;
    QTimer m_fastBusyTimer;
    // The dial waits for the hang-up before it to reach the library; a later hang-up or dial
    // request cancels or replaces it, so requests keep their order.
    QTimer m_dialTimer;
    QString m_pendingDial;
    QString m_pendingDialLog;
    // A ringing call being transferred: the transfer follows the answer 50 ms later.
    QTimer m_transferTimer;
    QString m_pendingTransfer;
};
