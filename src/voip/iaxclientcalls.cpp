// IaxClient's call appearances: placing, answering, selecting, rejecting and hanging up calls,
// what the engine reports on each, and the text, URL and DTMF sent on the selected one.

#include "voip/iaxclientimpl.h"

#include <algorithm>
#include <cstring>

using namespace telarix::voip;

// Moves the call appearances, the slots of calls[], from free (state 0) through ringing and
// answered back to free. Engine events enter through incoming() and callEvent(), user requests
// through the IaxClient methods. The Impl methods here take no lock themselves; the public methods
// that change a call hold it around them. A slot's call ends in clearCall(), which destroys the
// engine session, so a hang-up or reject must be sent before it. The selection is an index that
// outlives the call in its slot, so senders check the state as well.
void IaxClient::Impl::clearCall(int i)
{
    Call& c = calls[size_t(i)];
    VOICE_LOG(&voiceLog, debug, "Removing call[%d] session 0x%08X, state 0x%08X", i, unsigned(c.session),
              unsigned(c.state));
    c.audio.encoder.reset();
    c.audio.decoder.reset();
    if (c.session)
        engine->destroySession(c.session);
    c.state = 0;
    c.format = 0;
    c.session = 0;
    // Drops the jitter buffer, last timestamp and link figures, so the next call in this slot
    // doesn't inherit them.
    resetVoice(c);
    // What the call was told of the device ends with it, though a sound (its hang-up) may keep
    // the device wanted: a return of the device after the call is no news to anyone.
    if (i == selected)
        endAudioForCall();
    // Told last, so the event follows the cleared state. The selection is left alone: if it was
    // this slot, the next call() reuses it.
    callStateEvent(i);
}

// Hangs up first, while c.session is still set, then frees the slot. A free slot only has its
// codecs dropped, which lets dumpAllCalls() run this over every index.
void IaxClient::Impl::dumpOneCall(int i)
{
    Call& c = calls[size_t(i)];
    if (c.state != 0) {
        VOICE_LOG(&voiceLog, debug, "call:%d", i);
        engine->hangup(c.session, "Dumped Call");
        message(IAXC_TEXT_TYPE_STATUS, "Hanging up call %d", i);
        clearCall(i);
    }
    c.audio.encoder.reset();
    c.audio.decoder.reset();
}

// Indexes calls[] unchecked, so callers validate i. Only RINGING is swapped for COMPLETE and the
// other bits stay; COMPLETE is what serviceAudio() waits for before it sends captured voice.
void IaxClient::Impl::answerCall(int i)
{
    Call& c = calls[size_t(i)];
    c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_COMPLETE;
    engine->answer(c.session);
    callStateEvent(i);
}

// Selecting is also how an incoming call gets answered. Returns 0, or -1 for an index past the
// end. While there are no slots even a deselection returns -1, because that test comes first.
int IaxClient::Impl::selectCall(int i)
{
    if (i >= maxCalls || calls.empty()) {
        message(IAXC_TEXT_TYPE_ERROR, "Error: tried to select out_of_range call %d", i);
        return -1;
    }
    if (i < 0) {
        if (validCall(selected))
            calls[size_t(selected)].state &= ~IAXC_CALL_STATE_SELECTED;
        // Any negative value means no selection and is kept as given; serviceAudio() then stops
        // the streams on its next pass.
        selected = i;
        return 0;
    }
    if (i != selected) {
        if (validCall(selected)) {
            // The call left behind keeps its session and is not hung up, but callEvent() drops its
            // voice from here on.
            calls[size_t(selected)].state &= ~IAXC_CALL_STATE_SELECTED;
            callStateEvent(selected);
        }
        selected = i;
        calls[size_t(i)].state |= IAXC_CALL_STATE_SELECTED;
    }
    const Call& c = calls[size_t(i)];
    // An outgoing call gets RINGING too, when the far end rings, so OUTGOING must be ruled out or
    // selecting our own call would answer it. A call already selected still reaches this test, so
    // selecting it again can answer it.
    if ((c.state & IAXC_CALL_STATE_RINGING) && !(c.state & IAXC_CALL_STATE_OUTGOING))
        answerCall(i);
    else
        callStateEvent(i);
    return 0;
}

// Takes the first free slot, agrees on one codec and leaves the call ringing until it is answered
// or selected. The slot is written only after a codec is found, so the refusals above that point
// leave it free. Each path either stores the session in a slot or destroys it.
void IaxClient::Impl::incoming(const iax2::Event& e)
{
    int i = 0;
    while (i < maxCalls && calls[size_t(i)].state != 0)
        ++i;
    if (i >= maxCalls) {
        message(IAXC_TEXT_TYPE_STATUS, "Incoming Call, but no appearances");
        engine->accept(e.session, preferredFormat & e.capability);
        engine->busy(e.session);
        // Nothing will claim the session: once the busy is acknowledged its call number is free.
        engine->destroySession(e.session);
        return;
    }
    // The caller's own format wins if we allow it, then our preferred one if the caller can do it,
    // then the best common one. With allowed 12, preferred 4, caller's format 2 and capability 10:
    // 12 & 2 = 0, 4 & 10 = 0, and 12 & 10 = 8 goes to the list, which picks 8.
    int f = allowedFormats & e.format;
    if (!f)
        f = preferredFormat & e.capability;
    if (!f) {
        const int c = allowedFormats & e.capability;
        // The order of this list is the ranking, not the size of the numbers. Stopping at the
        // first match leaves exactly one format bit in f.
        for (int bit : {4, 8, 64, 16, 32, 2, 1024, 512, 128, 256, 1}) {
            if (c & bit) {
                f = bit;
                break;
            }
        }
    }
    if (!f) {
        engine->reject(e.session, "Could not negotiate common codec");
        engine->destroySession(e.session);
        return;
    }
    Call& c = calls[size_t(i)];
    c.format = f;
    copyText(c.local, e.calledNumber.empty() ? "unknown" : e.calledNumber);
    copyText(c.localContext, e.calledContext);
    copyText(c.remote, e.callingNumber.empty() ? "unknown" : e.callingNumber);
    copyText(c.remoteName, e.callingName.empty() ? "unknown" : e.callingName);
    message(IAXC_TEXT_TYPE_STATUS, "Call from '%s'", c.remote);
    c.audio.encoder.reset();
    c.audio.decoder.reset();
    resetVoice(c);
    c.session = e.session;
    // A nonzero state is what claims the slot; until here another search would still find it free.
    c.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING;
    engine->accept(e.session, f);
    engine->ring(e.session);
    callStateEvent(i);
    message(IAXC_TEXT_TYPE_STATUS, "Incoming call on line %d", i);
}

// Turns the engine's HTML frame into a URL event for the client. A URL longer than kTextSize is
// left out, but the event is still posted, with the empty url of the zeroed struct.
void IaxClient::Impl::urlEvent(int i, const iax2::Event& e)
{
    iaxc_event ev {};
    ev.type = IAXC_EVENT_URL;
    ev.ev.url.callNo = i;
    switch (iax2::HtmlCommand(e.subclass)) {
    case iax2::HtmlCommand::Url:
        ev.ev.url.type = IAXC_URL_URL;
        if (e.data.size() > size_t(kTextSize))
            VOICE_LOG(&voiceLog, info, "ERROR: URL too long %d > %d", int(e.data.size()), kTextSize);
        else
            copyText(ev.ev.url.url, e.data);
        break;
    case iax2::HtmlCommand::LoadComplete: ev.ev.url.type = IAXC_URL_LDCOMPLETE; break;
    case iax2::HtmlCommand::LinkUrl:
        ev.ev.url.type = IAXC_URL_LINKURL;
        if (e.data.size() <= size_t(kTextSize))
            copyText(ev.ev.url.url, e.data);
        break;
    case iax2::HtmlCommand::LinkReject: ev.ev.url.type = IAXC_URL_LINKREJECT; break;
    case iax2::HtmlCommand::Unlink: ev.ev.url.type = IAXC_URL_UNLINK; break;
    default:
        VOICE_LOG(&voiceLog, info, "Unknown URL event %d", int(e.subclass));
        break;
    }
    post(ev);
}

// Applies one engine event to the call in slot i. State bits are changed before callStateEvent(),
// so that listeners are told of the new state. The reference c stays usable after clearCall(),
// which empties the slot without removing it.
void IaxClient::Impl::callEvent(int i, const iax2::Event& e)
{
    Call& c = calls[size_t(i)];
    using T = iax2::EventType;
    switch (e.type) {
    case T::Accept:
        // The format the far end settled on. While it is 0, serviceAudio() sends no voice, even
        // for an answered call.
        c.format = e.format;
        message(IAXC_TEXT_TYPE_STATUS, "Call %d accepted, state 0x%08X", i, unsigned(c.state));
        break;
    case T::Hangup:
        message(IAXC_TEXT_TYPE_STATUS, "Call disconnected by remote, state 0x%08X", unsigned(c.state));
        clearCall(i);
        break;
    case T::Reject:
        message(IAXC_TEXT_TYPE_STATUS, "Call rejected by remote, state 0x%08X", unsigned(c.state));
        clearCall(i);
        break;
    case T::Voice:
        if (i == selected) {
            queueVoice(c, e);
        } else {
            VOICE_LOG(&voiceLog, debug, "Wrong call, dropping");
        }
        // Voice before the answer ends the ringing without setting COMPLETE, so we hear the far
        // end but don't send yet. It applies to unselected calls too, though their voice was
        // dropped above.
        if (c.state & IAXC_CALL_STATE_RINGING) {
            c.state &= ~IAXC_CALL_STATE_RINGING;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d progress, state 0x%08X", i, unsigned(c.state));
        }
        break;
    case T::Timeout:
        c.state &= ~IAXC_CALL_STATE_RINGING;
        // The reason is told while the slot still holds it: NORESPONSE if nothing ever came from
        // the far end, TIMEOUT if it went quiet later. The hang-up needs the session, so
        // clearCall() comes last.
        c.state |= e.neverReceived ? IAXC_CALL_STATE_NORESPONSE : IAXC_CALL_STATE_TIMEOUT;
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Call %d timed out, state 0x%08X", i, unsigned(c.state));
        engine->hangup(c.session, "Call timed out");
        c.state &= ~(IAXC_CALL_STATE_TIMEOUT | IAXC_CALL_STATE_NORESPONSE);
        clearCall(i);
        break;
    case T::Ringing:
        c.state |= IAXC_CALL_STATE_RINGING;
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Call %d ringing, state 0x%08X", i, unsigned(c.state));
        break;
    case T::Pong: {
        message(IAXC_TEXT_TYPE_STATUS, "Call %d pong, state 0x%08X", i, unsigned(c.state));
        iaxc_event ev {};
        ev.type = IAXC_EVENT_NETSTAT;
        ev.ev.netstats.callNo = i;
        c.roundTripMs = int(e.roundTripMs);
        // A pong without a report keeps the remote figures of the last one that had it. A packet
        // count of 0 is raised to 1, the value resetVoice() starts with.
        if (e.remoteReport) {
            const iax2::LinkReport& r = *e.remoteReport;
            c.remoteStats = iaxc_netstat{r.jitter, r.lossPercent, r.lossCount, std::max(r.packets, 1), r.delay,
                                         r.dropped, r.outOfOrder};
        }
        ev.ev.netstats.rtt = c.roundTripMs;
        ev.ev.netstats.local = localStats(c);
        ev.ev.netstats.remote = c.remoteStats;
        post(ev);
        break;
    }
    case T::Busy:
        // Only the state changes: slot and session stay taken until a hang-up, reject or timeout
        // event, or the user, clears them.
        c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_BUSY;
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Call %d busy, state 0x%08X", i, unsigned(c.state));
        break;
    case T::Answer:
        // For the selected call this opens the outgoing voice path in serviceAudio(), which needs
        // COMPLETE and a format.
        c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_COMPLETE;
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Call %d answered, state 0x%08X", i, unsigned(c.state));
        break;
    case T::Url:
        message(IAXC_TEXT_TYPE_STATUS, "Call %d url, state 0x%08X", i, unsigned(c.state));
        urlEvent(i, e);
        break;
    case T::Transfer:
        // Added to the bits already set; the slot is not freed here.
        c.state |= IAXC_CALL_STATE_TRANSFER;
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Call %d transfer released, state 0x%08X", i, unsigned(c.state));
        break;
    case T::Text: {
        message(IAXC_TEXT_TYPE_STATUS, "Call %d text, state 0x%08X", i, unsigned(c.state));
        iaxc_event ev {};
        ev.type = IAXC_EVENT_TEXT;
        ev.ev.text.type = IAXC_TEXT_TYPE_IAX;
        ev.ev.text.callNo = i;
        copyText(ev.ev.text.message, e.text);
        post(ev);
        break;
    }
    default:
        message(IAXC_TEXT_TYPE_STATUS, "Unknown event: %d for call %d, state 0x%08X", eventNumber(e.type), i,
                unsigned(c.state));
        break;
    }
}

// Places a call in a free slot, selects it and starts the audio. Once a session exists, failure
// runs through clearCall(), so both session and slot are released.
void IaxClient::call(const char* dial)
{
    const std::string dialString = dial ? dial : "";
    const iax2::DialString parts = iax2::parseDialString(dialString);
    // The secret never reaches the log, however the dial string could be read.
    const size_t lastAt = dialString.rfind('@');
    // Also true when the parser found no secret but a ':' stands before the last '@'. In
    // "user:pw@host/100" the ':' is at 4 and the '@' at 7, so the string is withheld; "host/100"
    // has no '@' and is logged.
    const bool mayHoldSecret = !parts.secret.empty() || (lastAt != std::string::npos && dialString.find(':') < lastAt);
    VOICE_LOG(&d->voiceLog, debug, "iaxc_call(%s)  s_iSelectedCall:%d", mayHoldSecret ? "(with credentials)" : dialString.c_str(),
              d->selected);
    if (d->maxCalls <= 0 || d->calls.empty() || d->initCount == 0) {
        VOICE_LOG(&d->voiceLog, debug, "Not initialized!!!");
        return;
    }
    // Resolved before locking, so a slow lookup doesn't hold up the others who need the lock. A
    // failure is acted on only after the slot is set up.
    const std::optional<iax2::Address> to = d->resolve(parts.host);
    d->lock();
    int i = -1;
    // If the selected slot's call is over, that slot is reused, even when a lower one is free.
    // Otherwise the first free slot is taken: with 0 selected and active and 1 free, i becomes 1.
    if (d->selected < 0 || (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE)) {
        for (int k = 0; k < d->maxCalls; ++k) {
            if (d->calls[size_t(k)].state == 0) {
                i = k;
                break;
            }
        }
    } else {
        i = d->selected;
    }
    if (i < 0) {
        d->message(IAXC_TEXT_TYPE_STATUS, "No free call appearances");
    } else {
        VOICE_LOG(&d->voiceLog, debug, "Making new session...");
        const int session = d->engine->newSession();
        if (!session) {
            d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new session");
            i = -1;
        } else {
            VOICE_LOG(&d->voiceLog, debug, "New call:%d", i);
            Impl::Call& c = d->calls[size_t(i)];
            d->resetVoice(c);
            // Stored before the engine is asked to call, so that clearCall() can destroy the
            // session if that fails.
            c.session = session;
            c.audio.encoder.reset();
            c.audio.decoder.reset();
            copyText(c.remoteName, dialString);
            // The number: what follows the host, never a part of a secret holding a '/'.
            copyText(c.remote, parts.destination);
            copyText(c.local, c.callerIdName);
            copyText(c.localContext, "default");
            // OUTGOING keeps selectCall() from answering this call once it rings.
            c.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING;
            // The test of to comes first: *to may be read only when the host was resolved.
            if (!to || !d->engine->call(session, c.callerIdNumber, c.callerIdName, dialString, d->preferredFormat,
                                        d->allowedFormats, *to)) {
                d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new session");
                d->clearCall(i);
                i = -1;
            } else {
                // Also takes SELECTED from the call selected before and reports the state of the
                // new one.
                d->selectCall(i);
                VOICE_LOG(&d->voiceLog, debug, "starting audio to wake up thread for new call");
                d->startAudio();
            }
        }
    }
    d->unlock();
    VOICE_LOG(&d->voiceLog, debug, "returning call %d", i);
}

int IaxClient::selectCall(int callNo)
{
    d->lock();
    const int result = d->selectCall(callNo);
    d->unlock();
    return result;
}

int IaxClient::selectedCall() const
{
    return d->selected;
}

void IaxClient::answerCall(int callNo)
{
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    // Impl::answerCall() does no range check of its own.
    if (d->validCall(callNo))
        d->answerCall(callNo);
    d->unlock();
}

void IaxClient::rejectCallNumber(int callNo)
{
    if (d->initCount == 0)
        return;
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    // A slot without a session has nobody to refuse. The reject goes out first, because
    // clearCall() destroys the session it needs.
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        d->engine->reject(d->calls[size_t(callNo)].session, "Call rejected manually.");
        d->clearCall(callNo);
    }
    d->unlock();
}

// Only sends the busy signal; the slot keeps its state and session.
void IaxClient::sendBusyOnIncomingCall(int callNo)
{
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    if (d->validCall(callNo))
        d->engine->busy(d->calls[size_t(callNo)].session);
    d->unlock();
}

// 0 means the request was handed to the engine, not that the transfer took place; that shows later
// as a Transfer event. A null number is passed as an empty string.
int IaxClient::blindTransferCall(int callNo, const char* number)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        d->engine->transfer(d->calls[size_t(callNo)].session, number ? number : "");
        result = 0;
    }
    d->unlock();
    return result;
}

// Hangs up the selected call but leaves its slot selected.
void IaxClient::dumpCall()
{
    if (d->initCount == 0)
        return;
    VOICE_LOG(&d->voiceLog, debug, "call:%d", d->selected);
    d->lock();
    if (d->validCall(d->selected))
        d->dumpOneCall(d->selected);
    d->unlock();
}

void IaxClient::dumpAllCalls()
{
    VOICE_LOG(&d->voiceLog, debug, "called");
    if (d->initCount == 0)
        return;
    d->lock();
    for (int i = 0; i < d->maxCalls; ++i)
        d->dumpOneCall(i);
    d->unlock();
}

// Turns the engine's true or false into 0 or -1; a bad index or a slot without a session is -1 as
// well.
int IaxClient::quelch(int callNo, int musicOnHold)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session)
        result = d->engine->quelch(d->calls[size_t(callNo)].session, musicOnHold != 0) ? 0 : -1;
    d->unlock();
    return result;
}

int IaxClient::unquelch(int callNo)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session)
        result = d->engine->unquelch(d->calls[size_t(callNo)].session) ? 0 : -1;
    d->unlock();
    return result;
}

// Kept in each slot, where call() reads it and clearCall() leaves it, so it counts for calls
// placed later. With no slots yet, nothing is stored.
void IaxClient::setCallerId(const char* name, const char* number)
{
    d->lock();
    for (Impl::Call& c : d->calls) {
        copyText(c.callerIdName, name);
        copyText(c.callerIdNumber, number);
    }
    d->unlock();
}

// Used for calls negotiated from now on; running calls keep the format in their slot.
void IaxClient::setFormats(int preferred, int allowed)
{
    d->lock();
    d->preferredFormat = preferred;
    d->allowedFormats = allowed;
    d->unlock();
}

void IaxClient::sendText(const char* text)
{
    if (d->initCount == 0)
        return;
    d->lock();
    // A valid selection isn't enough: the slot stays selected after its call is cleared, and its
    // session is then 0. ACTIVE shows there is still a call to send on.
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendText(d->calls[size_t(d->selected)].session, text ? text : "");
    d->unlock();
}

void IaxClient::sendUrl(const char* url, int link)
{
    if (d->initCount == 0)
        return;
    d->lock();
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendUrl(d->calls[size_t(d->selected)].session, url ? url : "", link != 0);
    d->unlock();
}

void IaxClient::sendDtmf(char digit)
{
    if (d->initCount == 0)
        return;
    d->lock();
    // Same condition as in sendText(): digits go out only while the selected slot holds an active
    // call.
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendDtmf(d->calls[size_t(d->selected)].session, digit);
    d->unlock();
}

// size works both ways: the caller states the room it has, at least 16, and gets 16 back on
// success. On -1 the struct is untouched, also when the engine has no figures for the session.
int IaxClient::getNetstats(int callNo, iaxc_session_stats* stats)
{
    d->lock();
    int result = -1;
    if (stats && stats->size >= 16 && d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        if (const std::optional<iax2::SessionStats> s = d->engine->stats(d->calls[size_t(callNo)].session)) {
            stats->size = 16;
            stats->framesSent = int(s->framesSent);
            stats->framesReceived = int(s->framesReceived);
            stats->msSincePlaced = int(s->msSincePlaced);
            result = 0;
        }
    }
    d->unlock();
    return result;
}

// The local figures are read from the jitter buffer now, while the round trip and remote ones date
// from the last pong; the round trip is 0 until the first. Null pointers are skipped, so a caller
// can ask for just one.
int IaxClient::getLinkStats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        const Impl::Call& c = d->calls[size_t(callNo)];
        if (roundTripMs)
            *roundTripMs = c.roundTripMs;
        if (local)
            *local = d->localStats(c);
        if (remote)
            *remote = c.remoteStats;
        result = 0;
    }
    d->unlock();
    return result;
}
