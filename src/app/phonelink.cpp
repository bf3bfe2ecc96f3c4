// The program's telephone: knphone behind the window's, the session's and the preferences'
// interfaces.

#include "app/phonelink.h"

#include "foundation/zbstateengine.h"
#include "setup/setup.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "voip/ciax.h"
#include "voip/iaxclient.h"
#include "voip/knphone.h"

// VoiceChannelState passes the phone's channel changes on to the state engine. The engine may be
// null: changes are then dropped and IsConnected answers false, so the phone itself needs no such
// check.
void VoiceChannelState::SetConnecting(int channel)
{
    if (m_engine)
        m_engine->SetConnecting(channel, false);
}

void VoiceChannelState::SetConnection(int channel, bool connected, bool outgoing, bool encrypted)
{
    if (m_engine)
        m_engine->SetConnection(QString(), QString(), channel, connected, outgoing, encrypted);
}

bool VoiceChannelState::IsConnected(int channel)
{
    return m_engine && m_engine->IsConnected(channel);
}

// Forwards the phone's signals one to one as the port's own, so listeners need to know only
// PhonePort. The dial refusal is the exception, because PlaceCall must also learn of it.
KnPhonePort::KnPhonePort(knphone* phone, QObject* parent) : PhonePort(parent), m_phone(phone)
{
    // knphone's reports arrive on later turns already (the engine's signals are queued), so the
    // window hears them directly.
    connect(phone, &knphone::SignalVoipConnected, this, &PhonePort::SignalVoipConnected);
    connect(phone, &knphone::SignalVoipDisconnected, this, &PhonePort::SignalVoipDisconnected);
    connect(phone, &knphone::SignalVoipOutRinging, this, &PhonePort::SignalVoipOutRinging);
    connect(phone, &knphone::SignalVoipOutBlocked, this, &PhonePort::SignalVoipOutBlocked);
    connect(phone, &knphone::SignalVoipSubsystemFailure, this, &PhonePort::SignalVoipSubsystemFailure);
    connect(phone, &knphone::SignalVoipAudioLost, this, &PhonePort::SignalVoipAudioLost);
    connect(phone, &knphone::SignalVoipMail, this, &PhonePort::SignalVoipMail);
    connect(phone, &knphone::SignalVoipMicMuteChanged, this, &PhonePort::SignalVoipMicMuteChanged);
    connect(phone, &knphone::SignalVoipInRinging, this, &PhonePort::SignalVoipInRinging);
    connect(phone, &knphone::SignalVoipRecvText, this, &PhonePort::SignalVoipRecvText);
    connect(phone, &knphone::SignalVoipRecvUrl, this, &PhonePort::SignalVoipRecvUrl);
    connect(phone, &knphone::SignalVoipMicGainChanged, this, &PhonePort::SignalVoipMicGainChanged);
    connect(phone, &knphone::SignalVoipSpeakerGainChanged, this, &PhonePort::SignalVoipSpeakerGainChanged);
    connect(phone, &knphone::SignalVoipMicLevelChanged, this, &PhonePort::SignalVoipMicLevelChanged);
    connect(phone, &knphone::SignalVoipSpeakerLevelChanged, this, &PhonePort::SignalVoipSpeakerLevelChanged);
    // The flag is set before the signal is passed on. This relies on a direct call within one
    // thread: if the signal were queued, PlaceCall would read the flag too early and report a
    // refused call as placed.
    connect(phone, &knphone::SignalVoipDialRefused, this, [this](const QString& reason) {
        m_dialRefused = true;
        Q_EMIT SignalVoipDialRefused(reason);
    });
}

// Dial's outcome is learned through m_dialRefused. The flag is cleared first, since an earlier
// refusal would otherwise fail this call; a refusal during Dial sets it through the connection
// made in the constructor, and the result is E_FAIL.
HRESULT KnPhonePort::PlaceCall(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
                               bool muteOnJoin)
{
    // knphone announces a refusal at once, from inside Dial.
    m_dialRefused = false;
    m_phone->Dial(callerId, number, server, speed, muteOnJoin);
    // S_OK means only that no refusal came during Dial, not that the call is connected; that is
    // reported later by signal.
    return m_dialRefused ? E_FAIL : S_OK;
}

bool KnPhonePort::IsCallConnected(int call)
{
    return m_phone->IsCallConnected(call);
}

bool KnPhonePort::IsIncomingCall()
{
    return m_phone->IsIncomingCall();
}

void KnPhonePort::HangUp(int call)
{
    m_phone->HangUp(call);
}

QString KnPhonePort::GetRemoteNumber()
{
    return m_phone->GetRemoteNumber();
}

bool KnPhonePort::IsMicMuted()
{
    return m_phone->IsMicMuted();
}

HRESULT KnPhonePort::SetMicMute(bool mute)
{
    // Anything but kSOk becomes S_FALSE, which the SUCCEEDED macro still counts as success, so a
    // caller that needs to know must compare with S_OK.
    return m_phone->SetMicMute(mute) == voip::kSOk ? S_OK : S_FALSE;
}

HRESULT KnPhonePort::GetCallDuration(int call, int* seconds)
{
    // The pointer goes to the phone unchecked, and callers should use the seconds only after S_OK.
    return m_phone->GetCallDuration(call, seconds) == voip::kSOk ? S_OK : E_FAIL;
}

HRESULT KnPhonePort::SetRegister(bool enable, bool force)
{
    const int result = m_phone->SetRegister(enable, force);
    // Three outcomes are kept apart: kSOk becomes S_OK, kSFalse becomes S_FALSE, and any other
    // value becomes E_FAIL.
    return result == voip::kSOk ? S_OK : result == voip::kSFalse ? S_FALSE : E_FAIL;
}

HRESULT KnPhonePort::PlaySound(const QString& resource, bool flag, bool onSpeaker, int volumePercent)
{
    // The phone hands back an id for the sound, which is dropped here; the caller learns only
    // whether the call succeeded.
    int id = 0;
    return m_phone->PlaySound(resource, flag, onSpeaker, volumePercent, &id) == voip::kSOk ? S_OK : E_FAIL;
}

bool KnPhonePort::Accept(int call, const QString& dataUrl)
{
    return m_phone->Accept(call, dataUrl);
}

void KnPhonePort::SendBusy(int call)
{
    m_phone->SendBusy(call);
}

void KnPhonePort::SendTone(int call, int tone)
{
    // The number is cast without a range check, so the caller must pass a value that ETone
    // defines.
    m_phone->SendTone(call, ETone(tone));
}

void KnPhonePort::Transfer(int call, const QString& number)
{
    m_phone->Transfer(call, number);
}

bool KnPhonePort::IsOutgoingOnly()
{
    return m_phone->IsOutgoingOnly();
}

int KnPhonePort::GetMicGain()
{
    return m_phone->GetMicGain();
}

int KnPhonePort::GetSpeakerGain()
{
    return m_phone->GetSpeakerGain();
}

void KnPhonePort::SetMicGain(int gain)
{
    m_phone->SetMicGain(gain);
}

void KnPhonePort::SetSpeakerGain(int gain)
{
    m_phone->SetSpeakerGain(gain);
}

QStringList KnPhonePort::GetMicDevices()
{
    return m_phone->GetMicDevices();
}

QStringList KnPhonePort::GetSpeakerDevices()
{
    return m_phone->GetSpeakerDevices();
}

void KnPhonePort::ReInitialize()
{
    m_phone->ReInitializeVoIP(true);
}

// SetupPhone gives the preferences the same knphone that KnPhonePort gives the window. Its methods
// forward directly and keep no copy of a setting, so both sides work on one state.
void SetupPhone::SetSourcePort(int port)
{
    m_phone->SetSourcePort(port);
}

void SetupPhone::SetVoipDebug(bool on)
{
    m_phone->SetVoipDebug(on);
}

void SetupPhone::SetPreferredSpeed(int speed)
{
    // A plain cast, as for the tones: the number must already be a valid ESpeed value.
    m_phone->SetPreferredSpeed(ESpeed(speed));
}

bool SetupPhone::IsCallConnected(int line)
{
    return m_phone->IsCallConnected(line);
}

void SetupPhone::ReInitializeVoIP()
{
    m_phone->ReInitializeVoIP(true);
}

QStringList SetupPhone::GetMicDevices()
{
    return m_phone->GetMicDevices();
}

QStringList SetupPhone::GetSpeakerDevices()
{
    return m_phone->GetSpeakerDevices();
}

QStringList SetupPhone::GetRingerDevices()
{
    return m_phone->GetRingerDevices();
}

void SetupPhone::GetDeviceNames(QString& mic, QString& speaker, QString& ringer)
{
    m_phone->GetDeviceNames(mic, speaker, ringer);
}

void SetupPhone::SetDeviceNames(const QString& mic, const QString& speaker, const QString& ringer)
{
    m_phone->SetDeviceNames(mic, speaker, ringer);
}

// Selects again the devices whose names the phone itself reports. It takes no names from the
// caller, so a new choice has to reach the phone through SetDeviceNames first.
void SetupPhone::SelectDevices()
{
    QString mic, speaker, ringer;
    m_phone->GetDeviceNames(mic, speaker, ringer);
    m_phone->SelectDevices(mic, speaker, ringer);
}

void SetupPhone::SetOutgoingOnly(bool outgoingOnly)
{
    m_phone->SetOutgoingOnly(outgoingOnly);
}

void SetupPhone::SetRegister(bool on, bool force)
{
    // The phone's result is dropped here; KnPhonePort::SetRegister is the variant that reports it.
    m_phone->SetRegister(on, force);
}

void SetupPhone::RequestVoipRestart()
{
    m_phone->RequestVoipRestart();
}

void SetupPhone::RescanDevices(bool reselect)
{
    m_phone->RescanDevices(reselect);
}

void SetupPhone::SetOutputLatency(int ms)
{
    m_phone->SetOutputLatency(ms);
}

QObject* SetupPhone::Notifier()
{
    // The phone itself is returned, so listeners connect to its own signals. PhoneLink keeps
    // ownership: the caller must not delete it or use it after PhoneLink is gone.
    return m_phone;
}

// Each part takes a raw pointer to one built before it: the phone to the state, the port and the
// setup adapter to the phone. Members are initialised in the order of their declaration, so the
// class must declare them in this order. The engine is not owned and has to outlive this object.
PhoneLink::PhoneLink(ZbStateEngine* engine)
    : m_state(std::make_unique<VoiceChannelState>(engine)),
      m_phone(std::make_unique<knphone>(m_state.get())),
      m_port(std::make_unique<KnPhonePort>(m_phone.get())),
      m_setup(std::make_unique<SetupPhone>(m_phone.get()))
{
    // Registered before the voice start below, so that knphone::Instance() already answers while
    // it runs.
    knphone::SetInstance(m_phone.get());
    // A machine without sound devices (a test machine) runs the voice library on its silent
    // file driver.
    if (SettingsGetBool(QStringLiteral("custom_voipSilentAudio"), false, false))
        CIax::SetLibraryAudioType(IAXC_AUDIO_FILE);
    // Comes after the audio type is chosen, so that this first start already uses it.
    m_phone->ReInitializeVoIP(true);
    // Done last, so the preferences cannot reach the phone before its first start has been
    // attempted.
    Setup::SetPhone(m_setup.get());
}

void PhoneLink::LogPort() const
{
    // The port is read from the process-wide client at the moment of the call, so the line tells
    // the port bound by then.
    LogMessage(QStringLiteral("VoIP: listening on UDP port %1").arg(telarix::voip::IaxClient::process().boundPort()),
               LogMinimum);
}

// Takes the outside pointers away first, then destroys the port before the phone it points to. The
// phone goes while m_state still exists, because it was given that object and may report to it
// until its end.
PhoneLink::~PhoneLink()
{
    Setup::SetPhone(nullptr);
    // The registration is cleared only if it still names this phone, so another phone registered
    // since then stays in place.
    if (knphone::Instance() == m_phone.get())
        knphone::SetInstance(nullptr);
    m_port.reset();
    m_phone.reset();
}
