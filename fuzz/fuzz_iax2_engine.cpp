// Feeds arbitrary datagrams to the IAX2 session layer with a call placed and a registration
// under way, then moves its clock. Invariants: nothing is read outside a datagram, no
// session state is used after it is gone (AddressSanitizer), every event names a session the
// engine made, and repeats stop once the engine gives up.

#include "voip/iax2engine.h"

#include <cstdint>
#include <cstdlib>
#include <set>

using namespace telarix::voip::iax2;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct NullTransport : Transport
{
    size_t sent = 0;
    void send(const Address&, const std::string&) override { ++sent; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int64_t now = 0;
    NullTransport transport;
    Engine engine(transport, [&now] { return now; });
    const Address peer{0x7f000001, kDefaultPort};
    const int call = engine.newSession();
    Check(engine.call(call, "1", "n", "u:p@127.0.0.1/100", 4, 4));
    const int reg = engine.newSession();
    Check(engine.registerUser(reg, "127.0.0.1", "u", "p", 60));
    std::set<int> sessions{call, reg};

    // Datagrams: one length byte, then that many bytes (cut at the end of the input).
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        ++at;
        engine.receive(peer, data + at, length);
        at += length;
        now += 7;
        while (std::optional<Event> e = engine.nextEvent()) {
            if (e->type == EventType::Incoming) {
                sessions.insert(e->session);
                // As the voice library does: ring on a free appearance, or busy and let go
                // (which sends what an unanswered caller's session held back).
                engine.accept(e->session, 4);
                if (e->session % 2) {
                    engine.busy(e->session);
                    engine.destroySession(e->session);
                } else {
                    engine.ring(e->session);
                }
            }
            Check(sessions.count(e->session) == 1);
            if (e->type == EventType::Accept)
                engine.sendText(e->session, "hi");
        }
    }
    engine.destroySession(reg);
    // Every repeat ends: the engine gives up within its bounded number of tries.
    for (int i = 0; i < 200 && engine.nextDeadline(); ++i) {
        now = std::max(now, *engine.nextDeadline());
        engine.poll();
        while (engine.nextEvent()) {
        }
    }
    Check(!engine.nextDeadline());
    return 0;
}
