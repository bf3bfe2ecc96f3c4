#pragma once

// What the preferences dialog needs of the parts built above or beside it: the phone
// controller, the session client, the main window and the upload speed test. The application
// hands the real objects in (Setup::SetPhone, SetSession, SetWindow, SetSpeedTest); without
// them the dialog runs without a phone, without a session, without a main window and without
// speed measurements.
//
// GUI thread.

#include <QString>
#include <QStringList>

class QObject;

// The phone controller's operations the dialog calls. Operations beyond the first four have
// do-nothing defaults, so a double implements only what its test looks at.
class ISetupPhone
{
public:
    virtual ~ISetupPhone() = default;
    // The voice engine's UDP source port: 0 a random port, -1 the default IAX2 port (4569), any
    // other value that port.
    virtual void SetSourcePort(int port) = 0;
    // The voice library's own logging.
    virtual void SetVoipDebug(bool on) = 0;
    // The call quality class that selects the codecs: 0 slow, 1 medium, 2 fast.
    virtual void SetPreferredSpeed(int speed) = 0;
    // Whether that call (-1: any) is connected.
    virtual bool IsCallConnected(int line) = 0;

    // Re-creates and initialises the voice engine.
    virtual void ReInitializeVoIP() {}
    // The device names the engine offers, in its order.
    virtual QStringList GetMicDevices() { return {}; }
    virtual QStringList GetSpeakerDevices() { return {}; }
    virtual QStringList GetRingerDevices() { return {}; }
    // The names the controller keeps, and new ones; SelectDevices then switches the engine to
    // the devices whose names match exactly or approximately.
    virtual void GetDeviceNames(QString& mic, QString& speaker, QString& ringer)
    {
        mic.clear();
        speaker.clear();
        ringer.clear();
    }
    virtual void SetDeviceNames(const QString&, const QString&, const QString&) {}
    virtual void SelectDevices() {}
    // Outgoing calls only (no registration for incoming calls).
    virtual void SetOutgoingOnly(bool) {}
    virtual void SetRegister(bool /*on*/, bool /*force*/) {}
    // Restart the engine when it is next used, and enumerate the devices again.
    virtual void RequestVoipRestart() {}
    virtual void RescanDevices(bool) {}
    virtual void SetOutputLatency(int) {}
    // The object that emits SignalVoipDevicesChanged(QString,QString,QString) (the devices the
    // engine now uses) and SignalVoipDeviceListsChanged() (the lists changed); null when the
    // controller reports neither.
    virtual QObject* Notifier() { return nullptr; }
};

// The session client's state that decides whether an upload may run now.
struct SetupSessionState
{
    bool hasData = false;        // the current session has a data part
    bool dataConnecting = false; // its data connection is being made
    bool dataConnected = false;  // its data session is connected
    bool hasVoice = false;       // the current session has a voice part
    bool voiceStarted = false;   // its voice call has been started
};

class ISetupSession
{
public:
    virtual ~ISetupSession() = default;
    virtual SetupSessionState SessionState() = 0;
    // The capture options, pushed when the dialog's settings are applied.
    virtual void SetUseQep(bool) {}
    virtual void SetUseJp2k(bool) {}
    virtual void SetUseDriver(bool) {}
    virtual void SetScaled(bool) {}
};

// The main window's side: its validate action and speakerphone action, whether this process is
// the first running instance, and its updater.
class ISetupWindow
{
public:
    virtual ~ISetupWindow() = default;
    virtual void SetValidateActionEnabled(bool) {}
    virtual bool IsSpeakerPhoneChecked() { return false; }
    // Shows or hides the speakerphone action after the devices changed.
    virtual void UpdateSpeakerPhoneAction() {}
    virtual bool IsFirstInstance() { return true; }
    // Whether an update the service requires is pending; the first question starts a check.
    virtual bool CheckRequiredUpdate() { return false; }
    // Asks the service for a newer version (prompting the user when told so).
    virtual void CheckForUpdateNow(bool /*prompt*/) {}
};

// The upload speed test: measures from `address` (skipped when it already measured from there,
// unless forced) and reports the result to Setup::SlotUploadSpeed, queued.
class ISetupSpeedTest
{
public:
    virtual ~ISetupSpeedTest() = default;
    virtual void RunSpeedTest(const QString& address, bool force) = 0;
};
