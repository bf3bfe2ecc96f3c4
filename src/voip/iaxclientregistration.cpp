// IaxClient's registrations: registering and unregistering users, the replies, the periodic
// refresh, and the resolver thread that looks host names up outside the library lock.

#include "voip/iaxclientimpl.h"

using namespace telarix::voip;

// Expects the library lock to be held, since it guards r. Only the id and a copy of the host go
// into the queue, so the registration may be removed while its lookup is still waiting.
void IaxClient::Impl::requestResolve(Registration& r)
{
    // One lookup per registration at a time: a slow resolver would otherwise gather another entry
    // for the same host with each refresh.
    if (r.resolving)
        return;
    r.resolving = true;
    std::lock_guard<std::mutex> guard(resolverMutex);
    resolverQueue.emplace_back(r.id, r.host);
    // The thread starts with the first request. Testing and starting it under resolverMutex keeps
    // two callers from both starting one.
    if (!resolver.joinable())
        resolver = std::thread([this] { resolveLoop(); });
    resolverWake.notify_one();
}

void IaxClient::Impl::resolveLoop()
{
    std::unique_lock<std::mutex> guard(resolverMutex);
    while (true) {
        resolverWake.wait(guard, [this] { return resolverStop || !resolverQueue.empty(); });
        if (resolverStop)
            return;
        // Copied, not referenced: the entry is destroyed by the pop, and the lookup then runs with
        // the queue unlocked.
        const auto [id, host] = resolverQueue.front();
        resolverQueue.pop_front();
        // Released before the lookup and before lock(). requestResolve takes resolverMutex while
        // the library lock is held, so taking the two in the opposite order here could deadlock.
        guard.unlock();
        const std::optional<iax2::Address> address = resolve(host);
        lock();
        // Searched by id, because the list may have changed during the lookup. If the registration
        // is gone, nothing matches and the address is dropped.
        for (Registration& r : registrations) {
            if (r.id != id)
                continue;
            r.resolving = false;
            // A failed lookup keeps the last address that worked.
            if (address)
                r.address = address;
        }
        unlock();
        guard.lock();
    }
}

// Call it without the library lock: the thread may need that lock to store its last result, and
// the join would then wait forever. A lookup in progress is waited for; requests still queued are
// dropped.
void IaxClient::Impl::stopResolver()
{
    {
        std::lock_guard<std::mutex> guard(resolverMutex);
        resolverStop = true;
        resolverWake.notify_all();
    }
    if (resolver.joinable())
        resolver.join();
}

// On a rejection r is erased from the list, so the caller must not use r, or an iterator to it,
// afterwards.
void IaxClient::Impl::registrationEvent(Registration& r, const iax2::Event& e)
{
    iaxc_event ev {};
    ev.type = IAXC_EVENT_REGISTRATION;
    ev.ev.reg.id = r.id;
    // The reply is the event's own number: 18 accepted, 30 rejected, 6 timed out, ...
    ev.ev.reg.reply = eventNumber(e.type);
    ev.ev.reg.msgcount = e.messageCount;
    post(ev);
    // A session serves for one request and its reply; the next refresh opens a new one.
    if (r.session) {
        VOICE_LOG(&voiceLog, debug, "Removing session");
        engine->destroySession(r.session);
        r.session = 0;
    }
    if (ev.ev.reg.reply == IAXC_REGISTRATION_REPLY_REJ)
        removeRegistration(r.id);
}

int IaxClient::Impl::removeRegistration(int id)
{
    VOICE_LOG(&voiceLog, debug, "Removing registration with id %d (iaxc_remove_registration_by_id)", id);
    for (auto it = registrations.begin(); it != registrations.end(); ++it) {
        if (it->id != id)
            continue;
        if (it->session) {
            engine->destroySession(it->session);
        } else if (engine && it->address) {
            // With no request in progress, a short-lived session sends a last registration with a
            // refresh time of 0. Without a known address there is nowhere to send it, and the
            // entry is just erased.
            const int s = engine->newSession();
            if (s) {
                engine->registerUser(s, *it->address, it->user, it->password, 0);
                engine->destroySession(s);
            }
        }
        registrations.erase(it);
        return 1;
    }
    return 0;
}

void IaxClient::Impl::refreshRegistrations()
{
    if (!engine)
        return;
    const int64_t now = nowUs();
    for (Registration& r : registrations) {
        // 64-bit microseconds on a monotonic clock: no wrap after 71 minutes, no jump with
        // the wall clock.
        if (now - r.lastRequestUs <= r.refreshUs)
            continue;
        VOICE_LOG(&voiceLog, debug, "refreshing registration %s@%s", r.user.c_str(), r.host.c_str());
        if (r.session)
            engine->destroySession(r.session);
        // Cleared at once, so that the early return below leaves no number of a destroyed session
        // behind.
        r.session = 0;
        // Without an address yet, only the lookup is tried again.
        if (r.address) {
            r.session = engine->newSession();
            if (!r.session) {
                message(IAXC_TEXT_TYPE_ERROR, "Can't make new registration session");
                // lastRequestUs is still the old one, so this registration is due again at the
                // next pass.
                return;
            }
            engine->registerUser(r.session, *r.address, r.user, r.password, kRefreshRegistrationS);
        }
        r.lastRequestUs = now;
        // The result serves the next refresh; this one has already used the stored address.
        requestResolve(r);
    }
}

int IaxClient::registerUser(const char* user, const char* password, const char* host)
{
    if (d->initCount == 0)
        return -1;
    const std::string hostText = std::string(host ? host : "").substr(0, kTextSize - 1);
    // Resolved before taking the lock, so a slow resolver holds up only this caller. On failure
    // the registration is kept without an address: the refresh after 60 s queues a lookup, and the
    // one after 120 s can send the first request.
    const std::optional<iax2::Address> address = d->resolve(hostText);
    d->lock();
    int result = -1;
    const int session = d->engine->newSession();
    if (!session) {
        d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new registration session");
    } else {
        Impl::Registration r;
        r.session = session;
        r.lastRequestUs = d->nowUs();
        r.host = hostText;
        r.user = std::string(user ? user : "").substr(0, kTextSize - 1);
        r.password = std::string(password ? password : "").substr(0, kTextSize - 1);
        r.address = address;
        if (address)
            d->engine->registerUser(session, *address, r.user, r.password, kFirstRegistrationRefreshS);
        // Incremented first, so ids start at 1, and a failed attempt uses none up.
        r.id = ++d->lastRegistrationId;
        result = r.id;
        d->registrations.push_front(std::move(r));
    }
    d->unlock();
    return result;
}

int IaxClient::unregisterUser(int id)
{
    if (d->initCount == 0)
        return 0;
    d->lock();
    const int result = d->removeRegistration(id);
    d->unlock();
    return result;
}
