/*
 * Drives the IAX client library from the GUI side: starting and stopping it, registering, placing
 * and ending calls, and controlling devices, levels and ports. Reports from the library come in
 * through static callbacks, are wrapped in CIaxEvent objects and are posted to the engine object,
 * so they are handled in its event loop. Calls live in m_calls under m_callLock, and call number 0
 * is the one appearance used. Initialize must have set m_libraryInitialised before the audio
 * setters work, and m_ready before a hang-up does anything. A dial or a transfer of a ringing call
 * is finished by a timer, and hanging up cancels both.
 */
#include "voip/ciax.h"

#include "foundation/log.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace {

// The engine the library's callbacks post to. Set by the constructor, cleared by the
// destructor after the library's thread has stopped; read by PostEvent under the same lock.
QMutex g_engineLock;
CIax* g_engine = nullptr;
// Set while a start runs, so the operations the start calls do not start it again (GUI thread).
bool g_startInProgress = false;
// Read when StartLibrary calls iaxc_initialize, so a change made while the library runs takes
// effect at the next start.
int g_audioType = CIax::kAudioInternalPa;

// This and the two functions below are handed to the library by SetDebugLog. They touch no engine
// state and only post an event, because the library may call them from its own thread.
void LogError(const char* line)
{
    CIax::PostEvent(new CIaxEvent(CIaxEvent::ErrorLog, line));
}

void LogInfo(const char* line)
{
    CIax::PostEvent(new CIaxEvent(CIaxEvent::InfoLog, line));
}

void LogDebug(const char* line)
{
    CIax::PostEvent(new CIaxEvent(CIaxEvent::DebugLog, line));
}

} // namespace

// ---- CIaxEvent

CIaxEvent::CIaxEvent(int type, const iaxc_event& record) : QEvent(QEvent::Type(type)), m_event(record)
{
    // The copy outlives the callback it came from, so it must not keep a link into the library's
    // own chain of events.
    m_event.next = nullptr;
}

// The text is converted into a QString here because the event is handled later, when the caller's
// buffer may be gone. A null pointer gives an empty text.
CIaxEvent::CIaxEvent(int type, const char* text)
    : QEvent(QEvent::Type(type)), m_text(text ? QString::fromUtf8(text) : QString())
{
}

CIaxEvent::~CIaxEvent() = default;

// ---- CIax: life cycle

CIax::CIax()
{
    {
        QMutexLocker locker(&g_engineLock);
        g_engine = this;
    }
    // Queued on purpose: DumpCall emits this signal while SlotVoipHangUp holds m_callLock and
    // walks m_calls. The slot takes the same lock and removes the record, so it has to wait for
    // the event loop.
    connect(this, &CIax::SignalDeferDisconnect, this, &CIax::SlotDeferDisconnect, Qt::QueuedConnection);
    m_toneTimer.setSingleShot(true);
    // The lambda reads m_toneArgs when the timer fires, so it gets the arguments of the latest
    // tone and not those present at connection time.
    connect(&m_toneTimer, &QTimer::timeout, this, [this] { SlotVoipToneTimeout(m_toneArgs); });
    m_fastBusyTimer.setSingleShot(true);
    m_fastBusyTimer.setInterval(kFastBusyMs);
    connect(&m_fastBusyTimer, &QTimer::timeout, this, &CIax::SlotVoipFastBusyStop);
    // The library needs the hang-up that precedes a dial to settle before the one call
    // appearance is used again.
    m_dialTimer.setSingleShot(true);
    m_dialTimer.setInterval(500);
    connect(&m_dialTimer, &QTimer::timeout, this, &CIax::PlaceDial);
    // Gives the answer sent by SlotVoipTransfer 50 ms to go out before TransferAnswered sends the
    // transfer.
    m_transferTimer.setSingleShot(true);
    m_transferTimer.setInterval(50);
    connect(&m_transferTimer, &QTimer::timeout, this, &CIax::TransferAnswered);
}

// Shutdown comes first, so the library's thread has ended before g_engine is cleared. The
// disconnects that Shutdown queues are not delivered to an object being destroyed, so the records
// still in m_calls are deleted here.
CIax::~CIax()
{
    Shutdown();
    {
        QMutexLocker locker(&g_engineLock);
        // A newer engine may have taken over the pointer in its constructor, and it must keep
        // receiving events.
        if (g_engine == this)
            g_engine = nullptr;
    }
    QMutexLocker locker(&m_callLock);
    qDeleteAll(m_calls);
    m_calls.clear();
}

void CIax::SetLibraryAudioType(int type)
{
    g_audioType = type;
}

int CIax::LibraryAudioType()
{
    return g_audioType;
}

// Takes ownership of the event: Qt deletes it after delivery, and it is deleted here when no
// engine exists. Posting happens under g_engineLock, so the destructor cannot clear the pointer
// and go on to destroy the receiver in the middle of a post.
void CIax::PostEvent(CIaxEvent* event)
{
    QMutexLocker locker(&g_engineLock);
    if (!g_engine) {
        delete event;
        return;
    }
    QCoreApplication::postEvent(g_engine, event);
}

// Receives the library's event by value and passes a copy on, so no call state is touched on the
// calling thread.
int CIax::iaxc_callback(iaxc_event e)
{
    PostEvent(new CIaxEvent(CIaxEvent::LibraryEvent, e));
    return 1;
}

// Starts the engine if it is not ready, and carries out a restart asked for through
// RequestRestart. A failed start is remembered in m_startFailed, after which each call returns
// kSFalse without another attempt. Callers that need a working engine must therefore test m_ready
// as well as the result, as SlotVoipDial does.
int CIax::Initialize()
{
    if (g_startInProgress || m_startFailed)
        return kSFalse;
    g_startInProgress = true;
    int result = kSFalse;
    if (m_ready && m_restartRequested) {
        m_restartRequested = false;
        // Clears m_ready, which makes the block below start the library again. The current call
        // and the registration are lost on the way.
        Shutdown();
    }
    if (!m_ready) {
        result = StartLibrary();
        if (result < 0)
            m_startFailed = true;
    }
    g_startInProgress = false;
    return result;
}

int CIax::StartLibrary()
{
    int result = InitializeBase();
    if (result < 0)
        return result;
    if (!m_libraryInitialised && !m_libraryRunning) {
        // The port has to be chosen before iaxc_initialize. The setter ignores an unchanged value,
        // so a stored 4569 is passed as -1, which differs and still reaches the library as its
        // default port 0. From then on GetSourcePort answers -1.
        SlotVoipSetSourcePort(m_sourcePort == 4569 ? -1 : m_sourcePort);
        if (iaxc_initialize(g_audioType, 1) != 0) {
            LogMessage(QStringLiteral("VoIP: Failed to Initialize"), LogMinimum);
            result = kEFail;
        } else {
            // Set before the calls that follow, because the mute setters return kEFail while
            // m_libraryInitialised is false.
            m_libraryInitialised = true;
            m_libraryRunning = true;
            RescanDevices(true);
            if (iaxc_start_processing_thread() == -1) {
                LogMessage(QStringLiteral("VoIP: Failed to Start Processing Thread"), LogMinimum);
                result = kEFail;
            } else {
                iaxc_set_event_callback(&CIax::iaxc_callback);
                // The microphone starts muted. SlotVoipAccept opens it, and SlotVoipDial sets it
                // as its caller asks.
                SlotVoipSetMicMute(true);
                SlotVoipSetSpeakerMute(false);
                SetFormats(0, kAllFormats, kAllFormats, false);
                // With false the list is read again but SelectDevices is not called, so the three
                // selections copied below as defaults are not changed by that step.
                RescanDevices(false);
                m_mic.defaultIndex = m_mic.selectedIndex;
                m_speaker.defaultIndex = m_speaker.selectedIndex;
                m_ringer.defaultIndex = m_ringer.selectedIndex;
                SlotVoipHangUp(-1);
                result = kSOk;
            }
        }
    }
    m_ready = m_libraryInitialised && m_libraryRunning;
    return result < 0 ? result : kSOk;
}

// Stops the library and returns the engine to its state before the start. A second call finds
// m_ready false and returns kSFalse, so the destructor may call it after an explicit shutdown.
int CIax::Shutdown()
{
    if (!m_ready)
        return kSFalse;
    m_dialTimer.stop();
    m_transferTimer.stop();
    // Unregistering and hanging up must precede the clearing of the flags: SlotVoipHangUp returns
    // at once without m_ready, and SetRegister would forget its ids without calling
    // iaxc_unregister if m_libraryRunning were false.
    SetRegister(false);
    SlotVoipHangUp(-1);
    StopTone(0);
    m_fastBusyTimer.stop();
    // The hang-up and unregistration frames leave as they are made; nothing to wait for.
    iaxc_stop_processing_thread();
    // The callbacks are removed only after the processing thread has been stopped and before the
    // library itself is shut down.
    iaxc_set_event_callback(nullptr);
    iaxc_set_log_callbacks(nullptr, nullptr, nullptr);
    iaxc_shutdown();
    m_libraryInitialised = false;
    m_libraryRunning = false;
    m_ready = false;
    m_registered = false;
    m_lastRegistrationReply = -1;
    ShutdownBase();
    return kSOk;
}

// Only sets a flag. The restart happens in the next Initialize that finds the engine ready, so a
// running call is not cut off here.
int CIax::RequestRestart()
{
    if (m_restartRequested)
        return kSFalse;
    m_restartRequested = true;
    return kSOk;
}

// Installs or removes the three log callbacks together. Shutdown removes them too.
int CIax::SetDebugLog(bool on)
{
    const int result = SetDebugLogFlag(on);
    if (on)
        iaxc_set_log_callbacks(&LogError, &LogInfo, &LogDebug);
    else
        iaxc_set_log_callbacks(nullptr, nullptr, nullptr);
    return result;
}

int CIax::SetAccount(bool outgoingOnly, const QString& user, const QString& password, const QString& displayName,
                     const QString& callerId, const QString& localAddress, const QString& serverAddress)
{
    const int stored = StoreAccount(outgoingOnly, user, password, displayName, callerId, localAddress, serverAddress);
    // Any result other than kSOk ends the call here, before the engine is started or the caller id
    // is set.
    if (stored != kSOk)
        return stored;
    const int result = EnsureInitialized();
    if (result >= 0)
        iaxc_set_callerid(m_displayName.toUtf8().constData(), m_callerId.toUtf8().constData());
    return result;
}

// Sends or withdraws the registration. m_registered records that a registration was requested, not
// that the server accepted it. With an outgoing-only account or an empty user nothing is sent and
// the flag stays false, so a later call with true goes through all the steps again.
int CIax::SetRegister(bool on)
{
    if (on == m_registered)
        return kSFalse;
    int result = EnsureInitialized();
    if (result < 0)
        return result;
    if (on) {
        iaxc_set_callerid(m_displayName.toUtf8().constData(), m_callerId.toUtf8().constData());
        m_userRegisteredWith = m_user;
        if (!m_outgoingOnly && !m_user.isEmpty()) {
            LogMessage(QStringLiteral("VoIP: Registering for incoming calls as '%1' at '%2'").arg(m_user, m_serverAddress),
                       LogMinimum);
            const QByteArray user = m_user.toUtf8();
            const QByteArray password = m_password.toUtf8();
            m_registrationId = iaxc_register(user.constData(), password.constData(), m_serverAddress.toUtf8().constData());
            // An optional second server from the settings gets the same user and password. Its id
            // is kept apart so that both registrations can be withdrawn.
            const QString test = SettingsGetText(QStringLiteral("custom_voipTestServerAddress"), QString(), false);
            if (!test.isEmpty())
                m_testRegistrationId = iaxc_register(user.constData(), password.constData(), test.toUtf8().constData());
            m_registered = true;
        }
    } else {
        // An id of -1 means there is no registration. Each id is reset even when the library is
        // not running, so an old id cannot be used against a later start.
        for (int* id : {&m_registrationId, &m_testRegistrationId}) {
            if (*id != -1) {
                if (m_libraryRunning)
                    iaxc_unregister(*id);
                *id = -1;
                result = kSOk;
            }
        }
        m_registered = false;
    }
    return result;
}

int CIax::GetRegister(bool* registered)
{
    if (registered)
        *registered = m_registered;
    return m_registered ? kSOk : kSFalse;
}

// ---- Calls

int CIax::SlotVoipDial(QString strCallerId, QString strNumber, QString strVoipIP, int iFilter, ESpeed eSpeed,
                       bool bMuteMe)
{
    const int result = EnsureInitialized();
    // After a failed start the engine stays down without saying so again.
    if (result < 0 || !m_ready) {
        // The phone already counts this call as being set up, and without a running engine
        // nothing would ever end it: the user is told, and the call ends here.
        LogMessage(QStringLiteral("VoIP: Call to '%1' Failed: the voice engine is not running").arg(strNumber),
                   LogMinimum);
        Q_EMIT SignalVoipSubsystemFailure();
        Q_EMIT SignalVoipDisconnected(0, true);
        return kEFail;
    }
    // The microphone is set before the call is placed, so bMuteMe already holds when the other
    // side answers.
    SlotVoipSetMicMute(bMuteMe);
    SlotVoipSetSpeakerMute(false);
    // Must come before m_pendingDial is filled and the timer started, because hanging up clears
    // the one and stops the other.
    SlotVoipHangUp(-1);
    SlotVoipSetNetSpeed(0, eSpeed, iFilter, true);
    m_displayName = VoipPref(QStringLiteral("pref_acctAlias"), QString()).toString();
    const QString name = strCallerId.isEmpty() ? m_displayName : strCallerId;
    iaxc_set_callerid(name.toUtf8().constData(), m_callerId.toUtf8().constData());
    const QString server = strVoipIP.isEmpty() ? m_serverAddress : strVoipIP;
    // Without an account user (custom_voipUser would have replaced it) the call goes out with
    // the shared account of the settings. The password never reaches the log.
    QString user = m_user;
    QString password = m_password;
    if (user.isEmpty()) {
        user = SettingsGetText(QStringLiteral("custom_voipUser"), QString::fromLatin1(kSharedDialUser), false);
        password = SettingsGetText(QStringLiteral("custom_voipPassword"), QString::fromLatin1(kSharedDialPassword), false);
    }
    // All four parts go through a single arg call, which replaces the markers in one pass. With
    // chained calls, a password containing "%3" would have that text replaced by the next value.
    m_pendingDial = QStringLiteral("%1:%2@%3/%4").arg(user, password, server, strNumber);
    m_pendingDialLog = QStringLiteral("%1@%2/%3").arg(user, server, strNumber);
    m_dialTimer.start();
    return result;
}

// Runs when the dial timer fires, 500 ms after SlotVoipDial. It does nothing if the library has
// stopped or a hang-up has emptied m_pendingDial in the meantime.
void CIax::PlaceDial()
{
    if (m_pendingDial.isEmpty() || !m_libraryRunning)
        return;
    // The bytes are copied out first, since the pending string is cleared before the call is made.
    const QByteArray dial = m_pendingDial.toUtf8();
    m_pendingDial.clear();
    LogMessage(QStringLiteral("VoIP: Dialing '%1'").arg(m_pendingDialLog), LogMore);
    LogCodecs();
    iaxc_call(dial.constData());
}

// Answers appearance 0 whatever number is passed. Formats and network speed are set before the
// answer goes out.
int CIax::SlotVoipAccept(int, ESpeed eSpeed, QString strDataUrl)
{
    StopTone(0);
    SlotVoipSetNetSpeed(0, eSpeed, -1, false);
    SetFormats(0, kAllFormats, kAllFormats, false);
    LogCodecs();
    const int result = EnsureInitialized();
    if (result >= 0) {
        iaxc_select_call(0);
        SetRingerOn(false);
        iaxc_answer_call(0);
    }
    SlotVoipSetMicMute(false);
    SlotVoipSetSpeakerMute(false);
    // The false tells listeners that the ringing is over; the remaining fields are empty because
    // they describe no new caller.
    Q_EMIT SignalVoipInRinging(0, false, QString(), QString(), QString(), QString());
    if (!strDataUrl.isEmpty())
        SlotVoipSendText(0, strDataUrl);
    return result;
}

int CIax::SlotVoipReject(int)
{
    StopTone(0);
    SetFormats(0, kAllFormats, kAllFormats, false);
    LogCodecs();
    const int result = EnsureInitialized();
    if (result < 0)
        return result;
    iaxc_reject_call_number(0);
    return kSOk;
}

int CIax::SlotVoipInBusy(int iCall)
{
    const int result = EnsureInitialized();
    if (result < 0)
        return result;
    StopTone(iCall);
    SetFormats(iCall, kAllFormats, kAllFormats, false);
    iaxc_send_busy_on_incoming_call(iCall);
    return result;
}

// Silences the tone on this side only. Nothing is sent to the library, so the caller is neither
// rejected nor answered.
int CIax::SlotVoipIgnore(int)
{
    StopTone(0);
    return kSOk;
}

// Blind transfer of appearance 0. A connected call is transferred at once, and a ringing one is
// answered and then finished by TransferAnswered. In other states nothing is sent, though the
// result is still kSOk.
int CIax::SlotVoipTransfer(int, QString strNumber)
{
    int result = EnsureInitialized();
    if (result < 0)
        return result;
    CIaxCall* record = nullptr;
    result = FindCall(0, &record);
    if (result < 0)
        return result;
    switch (record->state) {
    case OutConnected:
    case InConnected:
        SetFormats(0, kAllFormats, kAllFormats, false);
        LogCodecs();
        iaxc_blind_transfer_call(0, strNumber.toUtf8().constData());
        record->connected = 0;
        break;
    case InRinging:
        // The call is answered first; the transfer follows once the answer is out.
        StopTone(0);
        iaxc_answer_call(0);
        m_pendingTransfer = strNumber;
        m_transferTimer.start();
        break;
    default:
        break;
    }
    return kSOk;
}

void CIax::TransferAnswered()
{
    CIaxCall* record = nullptr;
    // Looked up again because the call may have ended during the 50 ms wait.
    if (FindCall(0, &record) < 0 || !m_libraryRunning)
        return;
    SetFormats(0, kAllFormats, kAllFormats, false);
    LogCodecs();
    iaxc_blind_transfer_call(0, m_pendingTransfer.toUtf8().constData());
    record->connected = 0;
}

// Ends every call in the table, whatever number is passed, and returns kEFail when the engine is
// not ready. The records stay in m_calls for now; SlotDeferDisconnect removes them later from the
// event loop.
int CIax::SlotVoipHangUp(int)
{
    if (!m_ready)
        return kEFail;
    // A dial or transfer still waiting is part of what is hung up.
    m_dialTimer.stop();
    m_pendingDial.clear();
    m_transferTimer.stop();
    int result = kSFalse;
    QMutexLocker locker(&m_callLock);
    iaxc_dump_all_calls();
    for (CIaxCall* record : std::as_const(m_calls))
        result = DumpCall(record);
    return result;
}

// Called with m_callLock held. The record is marked and its end announced, but it is not deleted,
// because the caller is still iterating over m_calls.
int CIax::DumpCall(CIaxCall* record)
{
    if (!record || !m_libraryRunning)
        return kEFail;
    record->hungUpHere = true;
    iaxc_dump_call();
    Q_EMIT SignalDeferDisconnect(record->callNo, record->outgoing);
    return kSFalse;
}

void CIax::SlotDeferDisconnect(int iCall, bool bOut)
{
    // The listeners hear of the ended call while its record still exists (they may read it),
    // then the record goes. The library's own report of the ended call usually arrives first
    // and has already ended the record and told them: a call is reported ended once.
    const CIaxCall* ended = nullptr;
    {
        // The lock covers only the lookup. It is released before the signal below, so listeners
        // can call methods that take m_callLock themselves.
        QMutexLocker locker(&m_callLock);
        ended = m_calls.value(iCall, nullptr);
    }
    if (!ended)
        return;
    Q_EMIT SignalVoipDisconnected(iCall, bOut);
    // A listener that placed a new call meanwhile keeps it: only the ended record goes.
    bool same = false;
    {
        QMutexLocker locker(&m_callLock);
        // The pointer is only compared, never dereferenced, because a listener may have caused the
        // old record to be deleted.
        same = m_calls.value(iCall, nullptr) == ended;
    }
    if (same)
        DestroyCall(iCall);
}

// Plays a tone only while a call is connected. A number of 0 or less accepts any connected call.
int CIax::SlotVoipSendTone(int iCall, ETone eTone)
{
    if (!IsCallConnected(iCall))
        return kEFail;
    return PlayTone(iCall, eTone, false, false, 0);
}

int CIax::SlotVoipSendText(int, QString strText)
{
    if (!m_libraryRunning)
        return kEFail;
    iaxc_send_text(strText.toUtf8().constData());
    return kSOk;
}

int CIax::SlotVoipSendUrl(int, QString strUrl)
{
    if (!m_libraryRunning)
        return kEFail;
    iaxc_send_url(strUrl.toUtf8().constData(), 0);
    return kSOk;
}

// ---- Call table and queries

int CIax::FindCall(int call, CIaxCall** out)
{
    *out = nullptr;
    if (call != 0)
        return kEFail;
    QMutexLocker locker(&m_callLock);
    CIaxCall* record = m_calls.value(0, nullptr);
    if (!record)
        return kEFail;
    *out = record;
    return kSOk;
}

int CIax::CreateCall(int call, CIaxCall** out)
{
    *out = nullptr;
    if (call != 0)
        return kEFail;
    QMutexLocker locker(&m_callLock);
    if (m_calls.contains(call))
        return kEFail;
    auto* record = new CIaxCall;
    record->callNo = call;
    m_calls.insert(call, record);
    *out = record;
    return kSOk;
}

int CIax::DestroyCall(int call)
{
    QMutexLocker locker(&m_callLock);
    CIaxCall* record = m_calls.take(call);
    if (!record)
        return kEFail;
    delete record;
    return kSOk;
}

bool CIax::IsCallConnected(int call)
{
    auto connected = [](const CIaxCall* r) { return r->state == OutConnected || r->state == InConnected; };
    QMutexLocker locker(&m_callLock);
    if (call <= 0) {
        for (const CIaxCall* record : std::as_const(m_calls)) {
            if (connected(record))
                return true;
        }
        return false;
    }
    const CIaxCall* record = m_calls.value(call, nullptr);
    return record && connected(record);
}

int CIax::GetCallSeconds(const CIaxCall* record, int* seconds)
{
    *seconds = -1;
    if (!record || (record->state != OutConnected && record->state != InConnected))
        return kEFail;
    *seconds = int(CallClockSeconds() - record->connected);
    return kSOk;
}

int CIax::GetCallDuration(int call, int* seconds)
{
    *seconds = -1;
    QMutexLocker locker(&m_callLock);
    if (call <= 0) {
        int result = kEFail;
        for (const CIaxCall* record : std::as_const(m_calls)) {
            int s = -1;
            result = GetCallSeconds(record, &s);
            if (result >= 0)
                *seconds = qMax(*seconds, s);
        }
        return result;
    }
    const CIaxCall* record = m_calls.value(call, nullptr);
    return record ? GetCallSeconds(record, seconds) : kEFail;
}

int CIax::GetCallState(int call, int* state)
{
    *state = -1;
    CIaxCall* record = nullptr;
    const int result = FindCall(call, &record);
    if (result < 0)
        return result;
    *state = record->state;
    return kSOk;
}

int CIax::GetCallStatistics(int call, int* framesSent, int* framesReceived, int* milliseconds)
{
    *framesSent = 0;
    *framesReceived = 0;
    *milliseconds = -1;
    const int result = EnsureInitialized();
    if (result < 0)
        return result;
    iaxc_session_stats stats {};
    stats.size = sizeof stats;
    if (iaxc_get_netstats(call, &stats) != 0)
        return kEFail;
    *framesSent = stats.framesSent;
    *framesReceived = stats.framesReceived;
    *milliseconds = stats.msSincePlaced;
    return kSOk;
}

// ---- Devices and audio controls

int CIax::RescanDevices(bool reselect)
{
    int result = EnsureInitialized();
    if (result < 0)
        return result;
    RefreshAudioDeviceInfo(reselect);
    iaxc_audio_device* devices = nullptr;
    int count = 0, input = -1, output = -1, ring = -1;
    const int got = iaxc_audio_devices_get(&devices, &count, &input, &output, &ring);
    std::vector<AudioDeviceEntry> rows;
    if (got >= 0 && devices && count > 0) {
        rows.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            AudioDeviceEntry row;
            row.name = devices[i].name ? QString::fromUtf8(devices[i].name) : QStringLiteral("Device%1").arg(devices[i].devID);
            row.name2 = row.name;
            row.capabilities = int(devices[i].capabilities);
            row.deviceId = devices[i].devID;
            rows.push_back(row);
        }
        result = kSOk;
    }
    const bool built = !rows.empty();
    ReplaceDeviceTable(std::move(rows), input, output, ring);
    Q_EMIT SignalVoipDeviceListsChanged();
    if (reselect && built)
        SelectDevices(m_mic.preferredName, m_speaker.preferredName, m_ringer.preferredName, true);
    return result;
}

int CIax::ApplyAudioDevices(bool force)
{
    const int result = EnsureInitialized();
    if (result < 0)
        return result;
    // No device yet (none found at the start): the library uses the first that appears, and
    // its list comes back here (IAXC_EVENT_AUDIO_DEVICES).
    if (DeviceCount() == 0)
        return kSFalse;
    const int output = m_ringerOn ? m_ringer.selectedIndex : m_speaker.selectedIndex;
    const int input = m_mic.selectedIndex;
    if (!force && output == m_speaker.appliedIndex && input == m_mic.appliedIndex)
        return kSFalse;
    if (iaxc_audio_devices_set(input, output, output) < 0) {
        // Not recorded as applied, so the next request tries again.
        Q_EMIT SignalVoipSubsystemFailure();
        return kEFail;
    }
    m_speaker.appliedIndex = output;
    m_mic.appliedIndex = input;
    return kSOk;
}

int CIax::SlotVoipSetMicMute(bool bMute)
{
    if (!m_libraryInitialised)
        return kEFail;
    if (bMute != m_mic.muted) {
        m_mic.muted = bMute;
        Q_EMIT SignalVoipMicMuteChanged(bMute);
    }
    if (bMute) {
        // Every input frame counts as silence, so nothing is sent.
        iaxc_set_silence_threshold(0);
        if (m_mic.lastLevel != 0) {
            m_mic.lastLevel = 0;
            Q_EMIT SignalVoipMicLevelChanged(0);
        }
        return kSFalse;
    }
    iaxc_set_silence_threshold(-99);
    return kSOk;
}

int CIax::GetMicMute(bool* out)
{
    if (out)
        *out = false;
    return kENotImpl;
}

int CIax::GetSpeakerMute(bool* out)
{
    if (out)
        *out = false;
    return kENotImpl;
}

int CIax::SlotVoipSetSpeakerMute(bool bMute)
{
    if (!m_libraryInitialised)
        return kEFail;
    iaxc_set_audio_output(bMute ? 1 : 0);
    if (bMute != m_speaker.muted) {
        m_speaker.muted = bMute;
        Q_EMIT SignalVoipSpeakerMuteChanged(bMute);
    }
    return bMute ? kSFalse : kSOk;
}

int CIax::SlotVoipSetMicGain(int iGain)
{
    if (!m_libraryInitialised)
        return kEFail;
    if (iaxc_input_level_set(iGain * 65535.0 / 100) != 0)
        return kEFail;
    if (iGain != m_mic.gain) {
        m_mic.gain = iGain;
        Q_EMIT SignalVoipMicGainChanged(iGain);
    }
    return kSOk;
}

int CIax::SlotVoipSetSpeakerGain(int iGain)
{
    if (!m_libraryInitialised)
        return kEFail;
    if (iaxc_output_level_set(iGain * 65535.0 / 100) == 0 && iGain != m_speaker.gain) {
        m_speaker.gain = iGain;
        Q_EMIT SignalVoipSpeakerGainChanged(iGain);
    }
    return kSOk;
}

int CIax::GetMicGain(int* out)
{
    *out = 0;
    if (!m_libraryInitialised)
        return kEFail;
    *out = int(iaxc_input_level_get() * 100.0 / 65535.0);
    return kSOk;
}

int CIax::GetSpeakerGain(int* out)
{
    *out = 0;
    if (!m_libraryInitialised)
        return kEFail;
    *out = int(iaxc_output_level_get() * 100.0 / 65535.0);
    return kSOk;
}

int CIax::SetInputLatency(int ms)
{
    if (!m_libraryInitialised)
        return kEFail;
    iaxc_set_input_latency(ms);
    return kSOk;
}

int CIax::SetOutputLatency(int ms)
{
    if (!m_libraryInitialised)
        return kEFail;
    iaxc_set_output_latency(ms);
    return kSOk;
}

int CIax::GetInputLatency(int* ms)
{
    if (!m_libraryInitialised)
        return kEFail;
    *ms = iaxc_get_input_latency();
    return kSOk;
}

int CIax::GetOutputLatency(int* ms)
{
    if (!m_libraryInitialised)
        return kEFail;
    *ms = iaxc_get_output_latency();
    return kSOk;
}

int CIax::SlotVoipSetRingerGain(int)
{
    return kSOk;
}

int CIax::GetRingerGain(int* out)
{
    *out = 50;
    return kSOk;
}

int CIax::SlotVoipSetSourcePort(int iSourcePort)
{
    if (iSourcePort == m_sourcePort)
        return kSFalse;
    m_sourcePort = iSourcePort;
    // 4569 is the library's default IAX2 port (0); 0 asks for any free port (-1).
    int port = iSourcePort;
    if (iSourcePort == -1 || iSourcePort == 4569)
        port = 0;
    else if (iSourcePort == 0)
        port = -1;
    iaxc_set_preferred_source_udp_port(port);
    return kSOk;
}

int CIax::GetSourcePort(int* out)
{
    *out = m_sourcePort;
    return kSOk;
}
