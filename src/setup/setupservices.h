#pragma once

// What the preferences dialog needs of the parts built above or beside it: the phone
// controller, the session client's state and the upload speed test. The application hands the
// real objects in (Setup::SetPhone, SetSession, SetSpeedTest); without them the dialog runs
// without a phone, without a session and without speed measurements.
//
// GUI thread.

#include <QString>

// The phone controller's operations the dialog calls.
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
};

// The upload speed test: measures from `address` (skipped when it already measured from there,
// unless forced) and reports the result to Setup::SlotUploadSpeed, queued.
class ISetupSpeedTest
{
public:
    virtual ~ISetupSpeedTest() = default;
    virtual void RunSpeedTest(const QString& address, bool force) = 0;
};
