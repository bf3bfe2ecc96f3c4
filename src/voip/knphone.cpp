/*
 * Carries the GUI's phone requests to a replaceable VoIP engine and the engine's reports back, and
 * keeps the call and account state that has to outlive one engine. ReInitializeVoIP builds and
 * wires the engine; before it has run, direct calls answer with kEFail, zero, empty or cached
 * values, and request signals have no engine to receive them. Account reports fill the login
 * fields, which ApplyAccount hands to the engine. A ringing report clears m_outgoingCall, which
 * opens Accept; dialing, hanging up or a disconnect sets it again and closes Accept.
 */
#include "voip/knphone.h"

#include "api/orv.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "net/zbsocket.h"
#include "voip/ciax.h"

#include <QHostAddress>

namespace {

// Not owned: the pointer is set from outside and cleared by the destructor of the phone it names.
knphone* g_phone = nullptr;
// The account's voipEnabled as the account reports last said it (process-wide).
bool g_voipEnabledSeen = false;

// Connecting and disconnecting share one argument list, so whatever WireEngine connects it can
// also remove. Qt::QueuedConnection makes the receiver run on a later turn of its event loop, even
// when both objects live in the same thread.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
void Wire(bool on, Sender* sender, Signal signal, Receiver* receiver, Slot slot)
{
    if (on)
        QObject::connect(sender, signal, receiver, slot, Qt::QueuedConnection);
    else
        QObject::disconnect(sender, signal, receiver, slot);
}

} // namespace

// Creates no engine; ReInitializeVoIP does that. Without an API client the phone still works, but
// it gets no account reports.
knphone::knphone(IVoiceChannelState* state) : m_orv(Orv::Instance()), m_state(state)
{
    if (m_orv) {
        m_account = m_orv->GetAccount();
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &knphone::SlotOrvAccountInfo, Qt::QueuedConnection);
    }
    // The three options are separate bits of one mask: all on gives 1 | 2 | 8 = 11, the first
    // alone gives 1. They are read only here, so a changed preference does not alter the mask of
    // an existing phone. Dial and SetPreferredSpeed send it along.
    if (SettingsGetBool(QStringLiteral("pref_audioDenoize"), true, false))
        m_filterBits |= 1;
    if (SettingsGetBool(QStringLiteral("pref_audioAgc"), false, false))
        m_filterBits |= 2;
    if (SettingsGetBool(QStringLiteral("pref_audioAagc"), false, false))
        m_filterBits |= 8;
}

knphone::~knphone()
{
    // Unwiring first keeps signals that the engine emits during its own destruction from being
    // queued to this object.
    if (m_engine) {
        WireEngine(false);
        delete m_engine;
        m_engine = nullptr;
    }
    // A phone that is no longer the registered one must not clear its successor's registration.
    if (g_phone == this)
        g_phone = nullptr;
}

knphone* knphone::Instance()
{
    return g_phone;
}

// Replaces the pointer without deleting the previous phone; its creator still owns it.
void knphone::SetInstance(knphone* phone)
{
    g_phone = phone;
}

// The pointer is kept as well as passed on, because ReInitializeVoIP gives it to the next engine.
// Null is allowed: the methods here test m_state before calling it.
void knphone::SetChannelState(IVoiceChannelState* state)
{
    m_state = state;
    if (m_engine)
        m_engine->SetChannelState(state);
}

// Needs m_engine to be set. Call it with true once per engine: Qt does not merge repeated
// connections, so a second call would deliver each signal twice. A new engine signal or request
// belongs in this list, which covers both connecting and removing it.
void knphone::WireEngine(bool on)
{
    voip* e = m_engine;
    // Engine to controller, signal to signal.
    Wire(on, e, &voip::SignalVoipDevicesChanged, this, &knphone::SignalVoipDevicesChanged);
    Wire(on, e, &voip::SignalVoipDeviceListsChanged, this, &knphone::SignalVoipDeviceListsChanged);
    Wire(on, e, &voip::SignalVoipSubsystemFailure, this, &knphone::SignalVoipSubsystemFailure);
    Wire(on, e, &voip::SignalVoipAudioLost, this, &knphone::SignalVoipAudioLost);
    Wire(on, e, &voip::SignalVoipOutBlocked, this, &knphone::SignalVoipOutBlocked);
    Wire(on, e, &voip::SignalVoipMail, this, &knphone::SignalVoipMail);
    Wire(on, e, &voip::SignalVoipOutRinging, this, &knphone::SignalVoipOutRinging);
    Wire(on, e, &voip::SignalVoipRecvText, this, &knphone::SignalVoipRecvText);
    Wire(on, e, &voip::SignalVoipRecvUrl, this, &knphone::SignalVoipRecvUrl);
    Wire(on, e, &voip::SignalVoipMicMuteChanged, this, &knphone::SignalVoipMicMuteChanged);
    Wire(on, e, &voip::SignalVoipMicGainChanged, this, &knphone::SignalVoipMicGainChanged);
    Wire(on, e, &voip::SignalVoipMicLevelChanged, this, &knphone::SignalVoipMicLevelChanged);
    Wire(on, e, &voip::SignalVoipSpeakerMuteChanged, this, &knphone::SignalVoipSpeakerMuteChanged);
    Wire(on, e, &voip::SignalVoipSpeakerGainChanged, this, &knphone::SignalVoipSpeakerGainChanged);
    Wire(on, e, &voip::SignalVoipSpeakerLevelChanged, this, &knphone::SignalVoipSpeakerLevelChanged);
    // Engine to the controller's slots.
    Wire(on, e, &voip::SignalVoipConnected, this, &knphone::SlotVoipConnected);
    Wire(on, e, &voip::SignalVoipDisconnected, this, &knphone::SlotVoipDisconnected);
    Wire(on, e, &voip::SignalVoipInRinging, this, &knphone::SlotVoipInRinging);
    // Requests to the engine.
    Wire(on, this, &knphone::SignalVoipSetMicMute, e, &voip::SlotVoipSetMicMute);
    Wire(on, this, &knphone::SignalVoipSetSpeakerMute, e, &voip::SlotVoipSetSpeakerMute);
    Wire(on, this, &knphone::SignalVoipSetSpeakerGain, e, &voip::SlotVoipSetSpeakerGain);
    Wire(on, this, &knphone::SignalVoipSetMicGain, e, &voip::SlotVoipSetMicGain);
    Wire(on, this, &knphone::SignalVoipSetSourcePort, e, &voip::SlotVoipSetSourcePort);
    Wire(on, this, &knphone::SignalVoipSetNetSpeed, e, &voip::SlotVoipSetNetSpeed);
    Wire(on, this, &knphone::SignalVoipDial, e, &voip::SlotVoipDial);
    Wire(on, this, &knphone::SignalVoipHangUp, e, &voip::SlotVoipHangUp);
    Wire(on, this, &knphone::SignalVoipAccept, e, &voip::SlotVoipAccept);
    Wire(on, this, &knphone::SignalVoipIgnore, e, &voip::SlotVoipIgnore);
    Wire(on, this, &knphone::SignalVoipReject, e, &voip::SlotVoipReject);
    Wire(on, this, &knphone::SignalVoipTransfer, e, &voip::SlotVoipTransfer);
    Wire(on, this, &knphone::SignalVoipInBusy, e, &voip::SlotVoipInBusy);
    Wire(on, this, &knphone::SignalVoipSetDevices, e, &voip::SlotVoipSetDevices);
    Wire(on, this, &knphone::SignalVoipSendTone, e, &voip::SlotVoipSendTone);
    Wire(on, this, &knphone::SignalVoipSendUrl, e, &voip::SlotVoipSendUrl);
    Wire(on, this, &knphone::SignalVoipSendText, e, &voip::SlotVoipSendText);
}

// Gives an empty string when the local address cannot be found; ApplyAccount passes that on to the
// engine unchanged.
QString knphone::LocalAddressText() const
{
    QHostAddress address;
    if (ZbSocket::GetLocalAddress(address) < 0)
        return QString();
    return address.toString();
}

// Without an engine this does nothing, and nothing is lost: the login fields stay in the members
// until ReInitializeVoIP(true) or the next account report applies them. The server address is read
// again on each call, so a changed preference reaches the engine here.
void knphone::ApplyAccount()
{
    if (!m_engine)
        return;
    m_serverAddress = VoipPref(QStringLiteral("pref_voipServerAddress"), QString::fromLatin1(kDefaultVoipServerAddress))
                          .toString();
    m_engine->SetAccount(m_outgoingOnly, m_voipUser, m_voipPassword, m_voipDisplayName, m_voipCallerId,
                         LocalAddressText(), m_serverAddress);
}

// Returns what Initialize returned, and a failure there does not undo anything: the new engine
// stays in place, wired, and still gets its debug setting and, if asked for, the account. With
// withAccount false it has no login until the next ApplyAccount.
int knphone::ReInitializeVoIP(bool withAccount)
{
    // The old engine is removed completely before the new one is made, so two engines never exist
    // side by side in this object.
    if (m_engine) {
        WireEngine(false);
        delete m_engine;
        m_engine = nullptr;
    }
    // pref_voipStack names the engine; there is one, whatever it says.
    VoipPref(QStringLiteral("pref_voipStack"), QStringLiteral("iax"));
    m_engine = new CIax;
    // The channel state and the connections come before Initialize, so that signals emitted during
    // start-up are queued to this object rather than lost.
    m_engine->SetChannelState(m_state);
    WireEngine(true);
    const int result = m_engine->Initialize();
    m_engine->SetDebugLog(VoipPref(QStringLiteral("custom_debug"), false).toBool());
    if (withAccount)
        ApplyAccount();
    return result;
}

// Stores the whole login before calling ApplyAccount, so the engine never gets a mix of old and
// new values. Registration is not touched here; SetRegister looks at m_account.voipEnabled when it
// is next called.
void knphone::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    m_account = rAccountInfo;
    m_voipUser = rAccountInfo.voipUser;
    m_voipPassword = rAccountInfo.voipPassword;
    m_voipCallerId = rAccountInfo.voipCallerid;
    m_voipDisplayName = rAccountInfo.alias;
    if (rAccountInfo.voipEnabled != g_voipEnabledSeen) {
        // Phone integration of the desktop: nothing to switch on this platform.
        g_voipEnabledSeen = rAccountInfo.voipEnabled;
    }
    ApplyAccount();
}

// Returns kSFalse when the wanted state is unchanged and force is false. Force sends the same
// state again, which matters after ReInitializeVoIP, since that leaves m_registered as it was.
int knphone::SetRegister(bool enable, bool force)
{
    // Registration needs all three conditions. m_outgoingOnly starts as true, so SetRegister(true,
    // false) on a fresh phone works out false, equals m_registered and returns kSFalse until
    // SetOutgoingOnly(false) is called.
    const bool effective = enable && !m_outgoingOnly && m_account.voipEnabled;
    if (!force && effective == m_registered)
        return voip::kSFalse;
    m_registered = effective;
    return m_engine ? m_engine->SetRegister(effective) : voip::kEFail;
}

// Settles the call quality, checks that a server is configured, then marks the call as outgoing
// before the request leaves.
void knphone::Dial(const QString& callerId, const QString& number, const QString& server, ESpeed eSpeed, bool muteMe)
{
    // The preferred quality replaces a value outside 0 to 2 and caps a valid one. With a
    // preference of 1, a request for 2 becomes 1, 0 stays 0 and 7 becomes 1. A preference of -1
    // means none is set and caps nothing.
    int speed = int(eSpeed);
    if (speed < 0 || speed > 2)
        speed = m_preferredSpeed;
    if (m_preferredSpeed != -1 && m_preferredSpeed < speed)
        speed = m_preferredSpeed;
    // The address is only checked here and is not part of the dial signal; the engine receives it
    // through ApplyAccount.
    m_serverAddress = VoipPref(QStringLiteral("pref_voipServerAddress"), QString::fromLatin1(kDefaultVoipServerAddress))
                          .toString();
    if (m_serverAddress.isEmpty()) {
        // Returning before m_outgoingCall and the channel state change means that a refused dial
        // leaves a call that is ringing at that moment answerable.
        LogMessage(QStringLiteral("VoIP: Invalid Server Address"), LogMinimum);
        Q_EMIT SignalVoipDialRefused(tr("No VoIP server address is configured."));
        return;
    }
    m_outgoingCall = true;
    if (m_state)
        m_state->SetConnecting(0);
    Q_EMIT SignalVoipDial(callerId, number, server, m_filterBits, ESpeed(speed), muteMe);
    // Queued after the dial request, so the engine sees the dial first. SetMicMute emits only on a
    // change: m_micMuted starts as true, so a first dial with muteMe false does send an unmute.
    SetMicMute(muteMe);
}

// Returns the direction to its idle value at once, without waiting for the engine, so an Accept
// that comes after the hang-up is refused.
void knphone::HangUp(int call)
{
    m_outgoingCall = true;
    m_remoteNumber.clear();
    Q_EMIT SignalVoipHangUp(call);
}

// Returns false when no incoming call is waiting, judged by m_outgoingCall alone; the call number
// is not compared. True means that the request was sent, not that the call is connected.
bool knphone::Accept(int call, const QString& dataUrl)
{
    if (m_outgoingCall)
        return false;
    LogMessage(QStringLiteral("VoIP: Call Answered"), LogMinimum);
    Q_EMIT SignalVoipAccept(call, ESpeed(m_preferredSpeed), dataUrl);
    return true;
}

// Unlike Reject, this leaves the direction and the remote number alone, so the same call can still
// be accepted afterwards.
void knphone::Ignore(int call)
{
    LogMessage(QStringLiteral("VoIP: Call Ignored"), LogMinimum);
    Q_EMIT SignalVoipIgnore(call);
}

// The engine receives the rejection first and the hang-up second. HangUp also clears the remote
// number and closes Accept.
void knphone::Reject(int call)
{
    LogMessage(QStringLiteral("VoIP: Call Rejected"), LogMinimum);
    Q_EMIT SignalVoipReject(call);
    HangUp(call);
}

void knphone::Transfer(int call, const QString& number)
{
    LogMessage(QStringLiteral("VoIP: Call Transfered to '%1'").arg(number), LogMinimum);
    Q_EMIT SignalVoipTransfer(call, number);
}

void knphone::SendBusy(int call)
{
    Q_EMIT SignalVoipInBusy(call);
}

void knphone::SendTone(int call, ETone tone)
{
    Q_EMIT SignalVoipSendTone(call, tone);
}

// Sets the quality that Dial uses as its cap and Accept sends. The signal names call 0, whichever
// call is active, and an unchanged value causes neither a log line nor a signal.
void knphone::SetPreferredSpeed(ESpeed speed)
{
    if (int(speed) == m_preferredSpeed)
        return;
    LogMessage(QStringLiteral("VoIP: Preferred Quality: %1").arg(int(speed)), LogMinimum);
    m_preferredSpeed = int(speed);
    Q_EMIT SignalVoipSetNetSpeed(0, speed, m_filterBits, m_outgoingOnly);
}

void knphone::SetSourcePort(int port)
{
    Q_EMIT SignalVoipSetSourcePort(port);
}

// Compares with the last requested state, since the engine's mute reports are relayed without
// updating m_micMuted. kSFalse means that nothing was sent.
int knphone::SetMicMute(bool mute)
{
    if (mute == m_micMuted)
        return voip::kSFalse;
    m_micMuted = mute;
    Q_EMIT SignalVoipSetMicMute(mute);
    return voip::kSOk;
}

// The range of the gain is not checked here. The comparison uses the cached value, which
// GetMicGain refreshes from the engine.
int knphone::SetMicGain(int gain)
{
    if (gain == m_micGain)
        return voip::kSFalse;
    m_micGain = gain;
    Q_EMIT SignalVoipSetMicGain(gain);
    return voip::kSOk;
}

int knphone::SetSpeakerGain(int gain)
{
    if (gain == m_speakerGain)
        return voip::kSFalse;
    m_speakerGain = gain;
    Q_EMIT SignalVoipSetSpeakerGain(gain);
    return voip::kSOk;
}

// Refreshes the cache from the engine; without one it returns the last known gain, 0 at first.
int knphone::GetMicGain()
{
    if (m_engine)
        m_engine->GetMicGain(&m_micGain);
    return m_micGain;
}

int knphone::GetSpeakerGain()
{
    if (m_engine)
        m_engine->GetSpeakerGain(&m_speakerGain);
    return m_speakerGain;
}

int knphone::SetOutputLatency(int ms)
{
    return m_engine ? m_engine->SetOutputLatency(ms) : voip::kEFail;
}

// Only stores the flag. It takes effect at the next ApplyAccount, SetRegister or
// SetPreferredSpeed.
void knphone::SetOutgoingOnly(bool outgoingOnly)
{
    m_outgoingOnly = outgoingOnly;
}

bool knphone::IsCallConnected(int call)
{
    return m_engine && m_engine->IsCallConnected(call);
}

// Without an engine the duration is set to -1, so seconds must point to a valid int even then.
int knphone::GetCallDuration(int call, int* seconds)
{
    if (!m_engine) {
        *seconds = -1;
        return voip::kEFail;
    }
    return m_engine->GetCallDuration(call, seconds);
}

// The unnamed flag is ignored. When this returns early, soundId is not written.
int knphone::PlaySound(const QString& resource, bool, bool onSpeaker, int volumePercent, int* soundId)
{
    if (resource.isEmpty() || !m_engine)
        return voip::kEFail;
    return m_engine->PlaySoundFile(resource, volumePercent, onSpeaker, soundId);
}

// The sound number is ignored; the engine's stop call takes none.
int knphone::StopSound(int)
{
    return m_engine ? m_engine->StopSoundFile() : voip::kEFail;
}

int knphone::SetVoipDebug(bool on)
{
    return m_engine ? m_engine->SetDebugLog(on) : voip::kEFail;
}

int knphone::RequestVoipRestart()
{
    return m_engine ? m_engine->RequestRestart() : voip::kEFail;
}

int knphone::RescanDevices(bool reselect)
{
    return m_engine ? m_engine->RescanDevices(reselect) : voip::kEFail;
}

int knphone::GetDeviceNames(QString& mic, QString& speaker, QString& ringer)
{
    return m_engine ? m_engine->GetPreferredDeviceNames(mic, speaker, ringer) : voip::kEFail;
}

int knphone::SetDeviceNames(const QString& mic, const QString& speaker, const QString& ringer)
{
    return m_engine ? m_engine->SetPreferredDeviceNames(mic, speaker, ringer) : voip::kEFail;
}

// When the engine's own call returns true there is nothing to send and the result is kSFalse.
// Otherwise the chosen indexes are read back from the engine and sent to it as a queued request.
int knphone::SelectDevices(const QString& mic, const QString& speaker, const QString& ringer)
{
    if (!m_engine)
        return voip::kEFail;
    if (m_engine->SelectDevices(mic, speaker, ringer, false))
        return voip::kSFalse;
    Q_EMIT SignalVoipSetDevices(m_engine->GetMicIndex(), m_engine->GetSpeakerIndex(), m_engine->GetRingerIndex());
    return voip::kSOk;
}

QStringList knphone::GetMicDevices()
{
    return m_engine ? m_engine->GetMicDeviceNames() : QStringList();
}

QStringList knphone::GetSpeakerDevices()
{
    return m_engine ? m_engine->GetSpeakerDeviceNames() : QStringList();
}

QStringList knphone::GetRingerDevices()
{
    return m_engine ? m_engine->GetRingerDeviceNames() : QStringList();
}

QString knphone::GetMicName()
{
    return m_engine ? m_engine->GetMicName() : QString();
}

QString knphone::GetSpeakerName()
{
    return m_engine ? m_engine->GetSpeakerName() : QString();
}

// Without an engine this is 0, the same as a real position 0; a device count of 0 tells the two
// apart.
int knphone::GetMicListIndex()
{
    return m_engine ? m_engine->GetMicListIndex() : 0;
}

int knphone::GetSpeakerListIndex()
{
    return m_engine ? m_engine->GetSpeakerListIndex() : 0;
}

int knphone::GetMicDeviceCount()
{
    return m_engine ? m_engine->GetMicDeviceCount() : 0;
}

int knphone::GetSpeakerDeviceCount()
{
    return m_engine ? m_engine->GetSpeakerDeviceCount() : 0;
}

// Position counts within the list shown to the user, while the signal carries the engine's own
// device indexes, so these are read back after the selection. All three go out because the signal
// describes the complete set. Any result other than kSOk is returned without a signal.
int knphone::SelectMicByListIndex(int position)
{
    if (!m_engine)
        return voip::kEFail;
    const int result = m_engine->SelectMicByListIndex(position);
    if (result != voip::kSOk)
        return result;
    Q_EMIT SignalVoipSetDevices(m_engine->GetMicIndex(), m_engine->GetSpeakerIndex(), m_engine->GetRingerIndex());
    return voip::kSOk;
}

int knphone::SelectSpeakerByListIndex(int position)
{
    if (!m_engine)
        return voip::kEFail;
    const int result = m_engine->SelectSpeakerByListIndex(position);
    if (result != voip::kSOk)
        return result;
    Q_EMIT SignalVoipSetDevices(m_engine->GetMicIndex(), m_engine->GetSpeakerIndex(), m_engine->GetRingerIndex());
    return voip::kSOk;
}

// The direction and encryption are stored before the signal is passed on, so a listener that asks
// IsIncomingCall sees the new call.
void knphone::SlotVoipConnected(int iCall, bool bOut, bool bEncrypted)
{
    m_outgoingCall = bOut;
    m_encrypted = bEncrypted;
    if (m_state)
        m_state->SetConnection(0, true, bOut, bEncrypted);
    // Read at each connection, so a changed latency preference applies from the next call.
    SetOutputLatency(VoipPref(QStringLiteral("pref_audioOutlatency"), 300).toInt());
    Q_EMIT SignalVoipConnected(iCall, bOut, bEncrypted);
}

// The engine's direction flag is ignored in favour of the one recorded here.
void knphone::SlotVoipDisconnected(int iCall, bool)
{
    // Copied before the reset below. For an encrypted incoming call the channel state gets
    // outgoing false and encrypted true, and the signal carries false; read after the reset, both
    // would describe an unencrypted outgoing call.
    const bool outgoing = m_outgoingCall;
    const bool encrypted = m_encrypted;
    if (m_state)
        m_state->SetConnection(0, false, outgoing, encrypted);
    m_outgoingCall = true;
    m_encrypted = false;
    Q_EMIT SignalVoipDisconnected(iCall, outgoing);
}

// A report with bRinging false changes neither direction nor remote number; it only unmutes and is
// passed on.
void knphone::SlotVoipInRinging(int iCall, bool bRinging, QString strRemoteName, QString strRemoteCallerId,
                                QString strLocalName, QString strLocalContext)
{
    if (bRinging) {
        m_outgoingCall = false;
        if (m_state)
            m_state->SetConnecting(0);
        // Keeps the formatted number for GetRemoteNumber, while the signal below carries the
        // caller id as it came.
        m_remoteNumber = FormatPhoneNumber(strRemoteCallerId);
        // Parts that are empty are left out. With all four present the untranslated line reads:
        // VoIP: In Coming Call from 'Ann' [caller-id 5550102345] to 'Desk' [main].
        QString line = tr("VoIP: In Coming Call");
        if (!strRemoteName.isEmpty() || !strRemoteCallerId.isEmpty()) {
            line += QLatin1Char(' ') + tr("from");
            if (!strRemoteName.isEmpty())
                line += QStringLiteral(" '") + strRemoteName + QLatin1Char('\'');
            if (!strRemoteCallerId.isEmpty())
                line += QStringLiteral(" [") + tr("caller-id") + QLatin1Char(' ') + strRemoteCallerId + QLatin1Char(']');
        }
        if (!strLocalName.isEmpty() || !strLocalContext.isEmpty()) {
            line += QLatin1Char(' ') + tr("to");
            if (!strLocalName.isEmpty())
                line += QStringLiteral(" '") + strLocalName + QLatin1Char('\'');
            if (!strLocalContext.isEmpty())
                line += QStringLiteral(" [") + strLocalContext + QLatin1Char(']');
        }
        LogMessage(line, LogMinimum);
    }
    // Clears a mute left over from an earlier dial, so that it does not carry into the call about
    // to be answered.
    SetMicMute(false);
    Q_EMIT SignalVoipInRinging(iCall, bRinging, strRemoteName, strRemoteCallerId, strLocalName, strLocalContext);
}

// For example, +1 (555) 010-2345 gives the digits 15550102345, loses the leading 1 and becomes
// (555) 010-2345, while 555-0123 comes back as 5550123. Text without digits gives an empty string.
QString knphone::FormatPhoneNumber(const QString& number)
{
    QString digits;
    for (const QChar c : number) {
        if (c.isDigit())
            digits += c;
    }
    // Only eleven digits starting with 1 are shortened; other lengths, and eleven digits starting
    // otherwise, come back as bare digits.
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
        digits.remove(0, 1);
    if (digits.size() == 10)
        return QStringLiteral("(%1) %2-%3").arg(digits.mid(0, 3), digits.mid(3, 3), digits.mid(6, 4));
    return digits;
}
