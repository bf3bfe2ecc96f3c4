// The reacting half of CIax: library events on the GUI thread, the call-state machine, tones
// and the voice formats of a call's speed class.

#include "voip/ciax.h"

#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/settings.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The array size bounds the scan, so a field filled to its last byte with no terminating zero is
// still read only within the array.
QString Latin(const char* text, size_t size)
{
    return QString::fromLatin1(text, qsizetype(strnlen(text, size)));
}

// Same bound as Latin, for the call's names, which may hold characters beyond Latin-1.
QString Utf8(const char* text, size_t size)
{
    return QString::fromUtf8(text, qsizetype(strnlen(text, size)));
}

// One speed class: the line logged when it is chosen, the single format this side prefers, and the
// mask of formats it will accept. The preferred bit is part of the mask in each row.
struct SpeedFormats
{
    const char* line;
    int preferred;
    int allowed;
};

// The ESpeed value is the row index, so the order of rows matters, and SlotVoipSetNetSpeed tests
// the index against a literal 3 that must follow the row count. Each row accepts more than the one
// before: Speex alone, then GSM or Speex, then all four.
const SpeedFormats kSpeedFormats[] = {
    {"VoIP: Using Audio Codec: Speex", IAXC_FORMAT_SPEEX, IAXC_FORMAT_SPEEX},
    {"VoIP: Using Audio Codec: GSM", IAXC_FORMAT_GSM, IAXC_FORMAT_GSM | IAXC_FORMAT_SPEEX},
    {"VoIP: Using Audio Codec: aLaw", IAXC_FORMAT_ALAW, CIax::kAllFormats},
};

// The level of a library level in decibels, as the meters show it (0 loud .. 98 quiet); the
// double-precision round trip keeps the engine's historical values (27 shows as 26).
int LevelOf(float db)
{
    // An input of -10.7 becomes 10 and then 9 before the round trip. The division and
    // multiplication must not be simplified away: where the product lands just under a whole
    // number, the cast below drops one more step.
    const double level = double(int(std::trunc(-double(db))) - 1) / 99.0 * 99.0;
    return int(level);
}

} // namespace

// Qt hands events numbered from QEvent::User (1000) upwards to this method. The casts rely on the
// number alone, so no other event class posted to the engine may use 1001 to 1004. Qt deletes the
// event after delivery, so the handlers must copy whatever they want to keep.
void CIax::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case CIaxEvent::LibraryEvent:
        OnLibraryEvent(static_cast<CIaxEvent*>(event)->m_event);
        break;
    case CIaxEvent::InfoLog:
    case CIaxEvent::ErrorLog:
    case CIaxEvent::DebugLog:
        OnLibraryLogText(*static_cast<CIaxEvent*>(event));
        break;
    default:
        break;
    }
}

void CIax::OnLibraryLogText(const CIaxEvent& event)
{
    // Library text is dropped here, on the GUI thread, while library logging is off.
    if (!m_libraryLogging)
        return;
    QString text = event.m_text;
    // The emptiness test is needed because an empty search text matches at every position, which
    // would put the placeholder between all the characters. Matching ignores case, so a copy of
    // the password in other capitals is replaced too.
    if (!m_password.isEmpty())
        text.replace(m_password, QStringLiteral("<password>"), Qt::CaseInsensitive);
    LogMessage(QStringLiteral("VoIP: '%1'").arg(text), LogAll);
}

void CIax::OnLibraryEvent(const iaxc_event& e)
{
    // Only the text and URL cases fill this; it is logged once after the switch. The other cases
    // write their own lines or none.
    QString logText;
    switch (e.type) {
    case IAXC_EVENT_TEXT: {
        const char* prefix = "Unknown: ";
        switch (e.ev.text.type) {
        case 1:
        case 2:
            prefix = "Status: ";
            break;
        case 3:
            prefix = "Error: ";
            break;
        case 4:
            prefix = "Fatal-Error: ";
            break;
        case 5:
            prefix = "Iax: ";
            break;
        case 6:
            prefix = "Hangup-Cause: ";
            break;
        default:
            break;
        }
        const QString message = Latin(e.ev.text.message, sizeof e.ev.text.message);
        logText = QStringLiteral("*** %1").arg(QLatin1String(prefix) + message);
        // Only a text frame is the other side's; the rest are the library's own reports on the
        // call ("Call 0 accepted, ..."), which the log line above keeps.
        if (e.ev.text.type == IAXC_TEXT_TYPE_IAX)
            Q_EMIT SignalVoipRecvText(e.ev.text.callNo, message);
        break;
    }
    case IAXC_EVENT_LEVELS: {
        // Levels are compared as whole meter steps, so a stream of reports that round to the same
        // step emits nothing. The new level is stored before the signal, so a slot that leads back
        // here does not see the old one.
        const int input = LevelOf(e.ev.levels.input);
        if (input != m_mic.lastLevel) {
            m_mic.lastLevel = input;
            Q_EMIT SignalVoipMicLevelChanged(input);
        }
        const int output = LevelOf(e.ev.levels.output);
        if (output != m_speaker.lastLevel) {
            m_speaker.lastLevel = output;
            Q_EMIT SignalVoipSpeakerLevelChanged(output);
        }
        break;
    }
    case IAXC_EVENT_STATE:
        OnCallStateEvent(e.ev.call);
        break;
    case IAXC_EVENT_AUDIO_STATE:
        LogMessage(e.ev.audio.lost ? QStringLiteral("VoIP: the sound device stopped; opening it again until it works")
                                   : QStringLiteral("VoIP: the sound device works again"),
                   LogMinimum);
        Q_EMIT SignalVoipAudioLost(e.ev.audio.lost != 0);
        break;
    case IAXC_EVENT_AUDIO_DEVICES:
        LogMessage(QStringLiteral("VoIP: sound devices appeared"), LogMinimum);
        RescanDevices(true);
        break;
    case IAXC_EVENT_NETSTAT:
        LogNetStats(e.ev.netstats.callNo, e.ev.netstats);
        break;
    case IAXC_EVENT_URL: {
        const char* prefix = "URL-Unknown: ";
        switch (e.ev.url.type) {
        case 1:
            prefix = "URL-Received: ";
            break;
        case 2:
            prefix = "URL-Load-Complete: ";
            break;
        case 3:
            prefix = "URL-Link-Request: ";
            break;
        case 4:
            prefix = "URL-Link-Reject: ";
            break;
        case 5:
            prefix = "URL-Unlink: ";
            break;
        default:
            break;
        }
        const QString url = Latin(e.ev.url.url, sizeof e.ev.url.url);
        logText = QStringLiteral("*** %1").arg(QLatin1String(prefix) + url);
        Q_EMIT SignalVoipRecvUrl(e.ev.url.callNo, url);
        break;
    }
    case IAXC_EVENT_REGISTRATION: {
        // Two counts share one number: 0x0203 is emitted as 2 and 3. The test for -1 has to come
        // first, since masking -1 would report 255 and 255 messages.
        const int count = e.ev.reg.msgcount;
        if (count == -1)
            LogMessage(QStringLiteral("VoIP: Invalid VoiceMail Count"), LogMinimum);
        else
            Q_EMIT SignalVoipMail((count >> 8) & 0xff, count & 0xff);
        // Registration is renewed again and again, so a reply is logged only when it differs from
        // the last one. The mail signal above is not filtered this way and goes out with each
        // report that has a count.
        const int reply = e.ev.reg.reply;
        if (reply != m_lastRegistrationReply) {
            m_lastRegistrationReply = reply;
            if (reply == IAXC_REGISTRATION_REPLY_ACK)
                LogMessage(QStringLiteral("VoIP: Registration Accepted"), LogMinimum);
            else if (reply == IAXC_REGISTRATION_REPLY_REJ)
                LogMessage(QStringLiteral("VoIP: Registration Rejected"), LogMinimum);
            else if (reply == IAXC_REGISTRATION_REPLY_TIMEOUT)
                LogMessage(QStringLiteral("VoIP: Registration Timeout"), LogMinimum);
        }
        break;
    }
    case 8:
    case 9:
        ScheduleDeviceUpdate();
        break;
    // Accepted without action, so that they do not reach the unknown-message line below.
    case 10:
    case 11:
        break;
    default:
        LogMessage(QStringLiteral("VoIP: Unknown Message: %1").arg(e.type), LogMore);
        break;
    }
    if (!logText.isEmpty())
        LogMessage(logText, LogMore);
}

// Turns the library's set of state bits into one ECallState and hands it to SlotVoipSetCallState,
// which does the work of the transition. Several bits can be set at once, so the order of the
// tests decides: the failure bits first, then ringing, then active with complete, then active
// alone. With none of these set the call has ended, and the record's last state tells how.
void CIax::OnCallStateEvent(const iaxc_ev_call_state& call)
{
    const int callNo = call.callNo;
    const int bits = call.state;
    CIaxCall* record = nullptr;
    if (FindCall(callNo, &record) < 0 && CreateCall(callNo, &record) < 0) {
        LogMessage(QStringLiteral("VoIP: Can NOT find call: %1").arg(callNo), LogMore);
        return;
    }
    // A record made here takes the call's direction from the event, so an incoming call is
    // never reported as an outgoing one.
    if (record->state < 0)
        record->outgoing = (bits & IAXC_CALL_STATE_OUTGOING) != 0;
    // Refreshed with each event and before the state is applied, because the InRinging step sends
    // these four texts out with its signal.
    record->remoteName = Utf8(call.remote_name, sizeof call.remote_name);
    record->remoteCallerId = Utf8(call.remote, sizeof call.remote);
    record->localName = Utf8(call.local, sizeof call.local);
    record->localContext = Utf8(call.local_context, sizeof call.local_context);

    const bool outgoing = bits & IAXC_CALL_STATE_OUTGOING;
    const bool active = bits & IAXC_CALL_STATE_ACTIVE;
    const bool complete = bits & IAXC_CALL_STATE_COMPLETE;
    // Logs when the state is chosen, not when it changes: a repeated event writes its line again
    // even though ApplyCallState then finds nothing to do.
    auto choose = [](const char* line, ECallState state) {
        LogMessage(QString::fromLatin1(line), LogMinimum);
        return state;
    };
    ECallState next;
    if (bits & IAXC_CALL_STATE_NORESPONSE) {
        next = choose("VoIP: Failed Call - Firewall is blocking UDP?", OutNoResponse);
    } else if (bits & IAXC_CALL_STATE_TIMEOUT) {
        next = choose("VoIP: Failed Call - Remote stopped responding?", OutTimeOut);
    } else if (bits & IAXC_CALL_STATE_BUSY) {
        next = choose("VoIP: Line Busy", OutFailed);
    } else if (bits & IAXC_CALL_STATE_RINGING) {
        next = outgoing ? choose("VoIP: OutGoing Call Ringing", OutRinging)
                        : choose("VoIP: InComing Call Ringing", InRinging);
    } else if (active && complete) {
        // Both directions open the speaker on connecting, but only an incoming call opens the
        // microphone. An outgoing call keeps the microphone setting it has, as a dial carries its
        // own mute choice (bMuteMe).
        SlotVoipSetSpeakerMute(false);
        if (outgoing) {
            next = choose("VoIP: OutGoing Call Connected", OutConnected);
        } else {
            SlotVoipSetMicMute(false);
            next = choose("VoIP: InComing Call Connected", InConnected);
        }
        // The codec line of the speed class names only the one this side prefers; the other
        // side chooses, and this is the one the call uses.
        if (call.format != 0)
            LogMessage(QStringLiteral("VoIP: Audio Codec in Use: %1").arg(FormatNames(call.format)), LogMinimum);
    } else if (active) {
        if (outgoing) {
            next = choose("VoIP: OutGoing Call In Progress", OutConnecting);
        } else {
            SlotVoipSetMicMute(false);
            next = choose("VoIP: InComing Call In Progress", InConnecting);
        }
    } else {
        // Within the second of connecting or the next one, an end counts as a failure; unless
        // this side hung up, which ends a connected call whenever it does.
        const bool immediate = quint64(CallClockSeconds() - record->connected) <= 1;
        // The end event no longer says how far the call had come, so this and the switch below go
        // by the state applied last.
        const bool connected = record->state == InConnected || record->state == OutConnected;
        if (connected && record->hungUpHere) {
            SlotVoipSetCallState(callNo, choose(record->outgoing ? "VoIP: OutGoing Call was Hung Up"
                                                                 : "VoIP: InComing Call was Hung Up",
                                                LocalHangup));
            return;
        }
        // For a call connected at second 100, an end at second 101 is a failure and one at 102 a
        // hang-up. The calls that never connected do not use that test: they fail whatever the
        // time.
        switch (record->state) {
        case InConnected:
            next = immediate ? choose("VoIP: Failed InComing Call (Immediate Disconnect)", InFailed)
                             : choose("VoIP: InComing Call was Disconnected - Disconnect All", InRemoteHangup);
            break;
        case OutConnected:
            next = immediate ? choose("VoIP: Failed OutGoing Call (Immediate Disconnect)", OutFailed)
                             : choose("VoIP: OutGoing Call was Disconnected - Disconnect All", LocalHangup);
            break;
        case OutRinging:
        case OutConnecting:
            next = choose("VoIP: Failed OutGoing Call", OutFailed);
            break;
        case InRinging:
        case InConnecting:
            next = choose("VoIP: Failed InComing Call", InFailed);
            break;
        default:
            // A call that has not got as far as connecting or ringing, or has already ended, gets
            // no transition, tone or signal from an end event.
            return;
        }
    }
    SlotVoipSetCallState(callNo, next);
}

int CIax::SlotVoipSetCallState(int iCall, voip::ECallState eState)
{
    CIaxCall* record = nullptr;
    const int result = FindCall(iCall, &record);
    // An unknown call number is an error here; unlike OnCallStateEvent, this method makes no
    // record for it.
    if (result < 0)
        return result;
    return ApplyCallState(record, eState);
}

// Stores the new state, then carries out its effects: log line, times, tone and signals, and for a
// final state the removal of the record. The return value is that of the tone call, so a negative
// result can mean only that the tone failed; the state has changed and the signals have gone out
// all the same.
int CIax::ApplyCallState(CIaxCall* record, voip::ECallState state)
{
    if (!record)
        return kEFail;
    // The library may report a state more than once. Without this test a repeat would restart the
    // ring, set the connect time anew and emit the signals twice.
    if (record->state == int(state))
        return kSFalse;
    // Set before any effect, so a slot that asks for the same state again during a signal is
    // stopped by the test above.
    record->state = int(state);
    // Values outside the range are stored but have no effects. A state added above InFailed would
    // be skipped here until this bound moves.
    if (int(state) < 0 || int(state) > InFailed)
        return kSOk;
    const int call = record->callNo;
    const qint64 now = CallClockSeconds();
    int result = kSOk;
    bool destroy = false;
    // Only marks the record; DestroyCall waits until after the switch. The signals read the record
    // for their arguments, and a slot that asks about the call while handling one can still find
    // it.
    auto ended = [&] {
        record->ended = now;
        destroy = true;
    };
    switch (state) {
    case OutNew:
    case InNew:
        LogMessage(state == OutNew ? QStringLiteral("VoIP: Call Out New") : QStringLiteral("VoIP: Call In New"),
                   LogMinimum);
        // Times are cleared as well as set, so nothing of an earlier use of the record enters the
        // new call's length.
        record->outgoing = state == OutNew;
        record->created = now;
        record->connected = 0;
        record->ended = 0;
        if (state == OutNew)
            result = StopTone(call);
        break;
    case OutRinging:
        LogMessage(QStringLiteral("VoIP: Call Out Ringing"), LogMinimum);
        // Without repeat, the tone timer calls StopTone after one length of the recording. Further
        // ringing reports do not start it again, as the state is then unchanged.
        result = PlayTone(call, telarix::voip::eToneRingBack, false, false, 0);
        Q_EMIT SignalVoipOutRinging(call);
        break;
    case OutConnecting:
        LogMessage(QStringLiteral("VoIP: Call Out Connecting"), LogMinimum);
        break;
    case OutConnected:
        LogMessage(QStringLiteral("VoIP: Call Out Connected"), LogMinimum);
        // Set before the signal, so a slot that reads the call's duration starts from this moment.
        record->connected = now;
        result = StopTone(call);
        Q_EMIT SignalVoipConnected(call, record->outgoing, record->encrypted);
        break;
    case LocalHangup:
        // The state also ends an outgoing call the other side hung up.
        LogMessage(record->hungUpHere || !record->outgoing ? QStringLiteral("VoIP: Call Local Hangup")
                                                           : QStringLiteral("VoIP: Call Out Remote Hangup"),
                   LogMinimum);
        ended();
        result = StopTone(call);
        Q_EMIT SignalVoipDisconnected(call, record->outgoing);
        break;
    case OutFailed:
    case OutTimeOut:
        LogMessage(state == OutFailed ? QStringLiteral("VoIP: Call Out Failed") : QStringLiteral("VoIP: Call Out TimeOut"),
                   LogMinimum);
        ended();
        // Repeats with no gap until m_fastBusyTimer ends it through SlotVoipFastBusyStop. The tone
        // outlives the call: the record is destroyed below while it still sounds, which works
        // because the tone timer keeps its own arguments.
        result = PlayTone(call, telarix::voip::eToneFastBusy, false, true, 0);
        m_fastBusyTimer.start();
        Q_EMIT SignalVoipDisconnected(call, record->outgoing);
        break;
    case OutNoResponse:
        LogMessage(QStringLiteral("VoIP: Call Out No Response"), LogMinimum);
        ended();
        result = StopTone(call);
        // The more specific signal goes first; the disconnect that follows is the same one the
        // other endings send.
        Q_EMIT SignalVoipOutBlocked(call);
        Q_EMIT SignalVoipDisconnected(call, record->outgoing);
        break;
    case InRinging: {
        LogMessage(QStringLiteral("VoIP: Call In Ringing"), LogMinimum);
        // A missing channel state counts as not connected, so the ring plays. When the session is
        // connected only the tone is left out; the ringing signal below is still sent.
        const bool sessionConnected = m_channelState && m_channelState->IsConnected(2);
        if (!sessionConnected) {
            const bool pcSpeaker = VoipPref(QStringLiteral("pref_voiceRingPcSpeaker"), false).toBool();
            result = PlayTone(call, telarix::voip::eToneRing, pcSpeaker, true, 0);
        }
        // Holds back the call's audio until it is answered. The InConnected step lifts it again,
        // so the two must stay paired; InConnecting does not lift it.
        if (m_ready)
            iaxc_quelch(call, 0);
        Q_EMIT SignalVoipInRinging(call, true, record->remoteName, record->remoteCallerId, record->localName,
                                   record->localContext);
        break;
    }
    case InConnecting:
        LogMessage(QStringLiteral("VoIP: Call In Connecting"), LogMinimum);
        break;
    case InConnected:
        LogMessage(QStringLiteral("VoIP: Call In Connected"), LogMinimum);
        record->connected = now;
        result = StopTone(call);
        if (m_ready)
            iaxc_unquelch(call);
        Q_EMIT SignalVoipConnected(call, record->outgoing, record->encrypted);
        break;
    case InRemoteHangup:
    case InFailed:
        LogMessage(state == InRemoteHangup ? QStringLiteral("VoIP: Call In Remote Hangup")
                                           : QStringLiteral("VoIP: Call In Failed"),
                   LogMinimum);
        // Both incoming endings differ only in their log line. A failed incoming call gets no fast
        // busy, unlike a failed outgoing one.
        ended();
        result = StopTone(call);
        Q_EMIT SignalVoipDisconnected(call, record->outgoing);
        break;
    }
    if (destroy)
        DestroyCall(call);
    return result;
}

// ---- Tones

int CIax::PlayTone(int call, ETone tone, bool pcSpeaker, bool repeat, int everyMs)
{
    // Serves two ends: it silences the tone and timer before this one, so the engine has one tone
    // at a time, and it fails when the library is not running, which keeps the calls below from
    // being reached.
    if (StopTone(call) < 0)
        return kEFail;
    const telarix::voip::SoundRecord* record = m_ringerThread.GetTone(tone);
    if (!record)
        return kEFail;
    // 4000 samples at a rate of 8000 a second give 500 ms. The product is formed in 64 bits so
    // that a long recording cannot overflow it.
    const int durationMs = int(qint64(record->samples.size()) * 1000 / GetSampleRate());
    iaxc_sound sound {};
    sound.data = const_cast<short*>(record->samples.data());
    sound.len = long(record->samples.size());
    // Zero tells the library not to free the samples, which belong to the ringer's tone record.
    sound.malloced = 0;
    sound.repeat = record->repeat;
    if (m_ringerThread.IsDtmf(tone)) {
        // A key is both heard here and sent to the other side. The sending comes before the check,
        // so the key goes out even when the local sound fails and kEFail is returned. With repeat
        // on, each round sends the key again.
        m_playingSoundId = iaxc_play_sound(&sound, 0);
        iaxc_send_dtmf(m_ringerThread.GetDtmfKey(tone));
        if (m_playingSoundId == -1)
            return kEFail;
    } else {
        // Only the ring goes to the ring device (second argument 1); the other tones use the
        // normal output.
        SetRingerOn(tone == telarix::voip::eToneRing);
        m_playingSoundId = iaxc_play_sound(&sound, tone == telarix::voip::eToneRing ? 1 : 0);
        if (m_playingSoundId == -1)
            return kEFail;
    }
    m_tonePlaying = true;
    if (pcSpeaker)
        Q_EMIT SignalRingThreadStart();
    // SlotVoipToneTimeout reads these by position, so the order here and the indexes there must
    // change together.
    m_toneArgs = {call, int(tone), pcSpeaker, repeat, everyMs};
    // For a 500 ms recording and everyMs of 200, a repeating tone starts again after 700 ms, while
    // a single one is stopped after 500 ms.
    m_toneTimer.start(repeat ? durationMs + everyMs : durationMs);
    return kSOk;
}

void CIax::SlotVoipToneTimeout(QList<QVariant> rArgs)
{
    // The argument list is empty until a tone has started.
    if (rArgs.size() < 5)
        return;
    const int call = rArgs[0].toInt();
    // PlayTone sets the timer again, so each round leads to the next until StopTone clears
    // m_tonePlaying. A timeout handled after that only stops, and cannot bring the tone back.
    if (rArgs[3].toBool() && m_tonePlaying)
        PlayTone(call, ETone(rArgs[1].toInt()), rArgs[2].toBool(), true, rArgs[4].toInt());
    else
        StopTone(call);
}

void CIax::SlotVoipFastBusyStop()
{
    // The number has no effect, as StopTone ignores its argument: the tone belongs to the engine,
    // not to a call.
    StopTone(0);
}

int CIax::PlayEffect(const qint16* samples, qint64 count, bool ring)
{
    // An effect keeps out of m_playingSoundId and the tone timer, so it can sound beside a tone
    // and StopTone does not end it. The caller holds the returned id for StopEffect; -1 means
    // nothing was started.
    if (!m_ready || !m_libraryInitialised || !m_libraryRunning || !samples || count <= 0)
        return -1;
    iaxc_sound sound {};
    sound.data = const_cast<short*>(samples);
    sound.len = long(count);
    sound.malloced = 0;
    sound.repeat = 0;
    return iaxc_play_sound(&sound, ring ? 1 : 0);
}

void CIax::StopEffect(int id)
{
    if (m_ready && m_libraryInitialised && m_libraryRunning)
        iaxc_stop_sound(id);
}

int CIax::StopTone(int)
{
    // Returns before touching the timer or the flags. Callers get three answers: kEFail when the
    // library is not running, kSOk when a sound was stopped, kSFalse when there was none.
    if (!m_ready || !m_libraryInitialised || !m_libraryRunning)
        return kEFail;
    int result = kSFalse;
    if (m_playingSoundId != -1) {
        iaxc_stop_sound(m_playingSoundId);
        m_playingSoundId = -1;
        result = kSOk;
    }
    // Done even when no sound id was held, so a waiting repeat is cancelled in any case.
    m_toneTimer.stop();
    m_ringerThread.StopRinger();
    m_tonePlaying = false;
    return result;
}

// ---- Voice formats

int CIax::SlotVoipSetNetSpeed(int iCall, ESpeed eSpeed, int iFilter, bool bOutGoing)
{
    // A failed start skips the boost and filter settings, but the speed class is still recorded
    // below and the failure is what the caller gets back.
    int result = EnsureInitialized();
    if (result >= 0) {
        iaxc_mic_boost_set(VoipPref(QStringLiteral("pref_audioBoost"), 0, false).toInt());
        // -1 leaves the filters as they are. This part comes before the speed test, so new filters
        // take effect even when the formats are left alone.
        if (iFilter != -1) {
            // Comfort noise is always on.
            const int filters = iFilter | 16;
            // A request of 3 becomes 19; asking for 3 again gives the same 19 and the library is
            // not called.
            if (filters != m_filterBits) {
                iaxc_set_filters(filters);
                m_filterBits = filters;
            }
        }
        result = kSOk;
    }
    // An unchanged speed is skipped only while a call is connected; otherwise the formats are
    // handed to the library again.
    if (int(eSpeed) == m_currentSpeed && IsCallConnected(-1))
        return result;
    m_currentSpeed = int(eSpeed);
    // A speed outside the table is remembered, but the formats stay as they were.
    if (int(eSpeed) >= 0 && int(eSpeed) < 3) {
        const SpeedFormats& f = kSpeedFormats[int(eSpeed)];
        LogMessage(QString::fromLatin1(f.line), LogMinimum);
        SetFormats(iCall, f.preferred, f.allowed, bOutGoing);
    }
    return result;
}

int CIax::SetFormats(int, int preferred, int allowed, bool)
{
    // Formats apply to the whole engine, so call number and direction are ignored. The copies are
    // what LogCodecs and the accessors report.
    m_preferredFormats = preferred;
    m_allowedFormats = allowed;
    iaxc_set_formats(preferred, allowed);
    return kSOk;
}

QString CIax::FormatNames(int bits)
{
    // The position is the bit number, so the order is fixed: 514 is bits 1 and 9 and gives "GSM |
    // Speex". Bits 11 to 15 have no name and are passed over, and 0 gives an empty text.
    static const char* const names[] = {"G.723.1", "GSM", "uLaw", "aLaw", "G.726", "ADPCM",
                                        "SLinear", "LPC10", "G.729a", "Speex", "iLBC"};
    QStringList set;
    for (int i = 0; i < 16; ++i) {
        if ((bits & (1 << i)) && i < int(std::size(names)))
            set << QLatin1String(names[i]);
    }
    return set.join(QLatin1String(" | "));
}

void CIax::LogCodecs()
{
    // Shows what SetFormats stored last; before its first call both masks are 0 and the brackets
    // hold no names.
    LogMessage(QStringLiteral("VoIP: Audio Codec [Preferred: %1] [Allowed: %2]")
                   .arg(FormatNames(m_preferredFormats), FormatNames(m_allowedFormats)),
               LogMore);
}

void CIax::LogNetStats(int, const iaxc_ev_netstats& s)
{
    // Each arg call fills the lowest marker still open, so the values must stay in the order of
    // the markers.
    auto side = [](const char* label, const iaxc_netstat& n) {
        return QStringLiteral("%1packets:%2 dropped:%3 ooo:%4 jitter:%5 losscnt:%6 losspct:%7 delay=%8")
            .arg(QLatin1String(label))
            .arg(n.packets)
            .arg(n.dropped)
            .arg(n.ooo)
            .arg(n.jitter)
            .arg(n.losscnt)
            .arg(n.losspct)
            .arg(n.delay);
    };
    // Round-trip time and both directions go out as one entry of three lines, so other log lines
    // cannot come between them.
    LogMessage(QStringLiteral("rtt=%1").arg(s.rtt) + QLatin1Char('\n') + side("LOCAL:  ", s.local) + QLatin1Char('\n')
                   + side("REMOTE: ", s.remote),
               LogMore);
}
