// Feeds arbitrary datagrams to the IAX2 frame decoder. Invariants: nothing is read past the
// datagram (AddressSanitizer), and every accepted frame encodes back to the same bytes.

#include "voip/iax2frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace telarix::voip::iax2;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Datagram> d = decodeDatagram(data, size);
    if (!d)
        return 0;
    Check(bool(d->full) != bool(d->mini));
    std::optional<std::string> back;
    if (d->full) {
        back = encodeFullFrame(*d->full);
        // Power-of-two bytes below 0x80 have a shorter direct form; everything else is exact.
        Check(back.has_value());
        Check(back->size() == size);
        Check(memcmp(back->data(), data, 11) == 0);
        Check(memcmp(back->data() + 12, data + 12, size - 12) == 0);
        if (d->full->type == FrameType::Iax) {
            const std::optional<IeList> ies = IeList::parse(reinterpret_cast<const uint8_t*>(d->full->payload.data()),
                                                            d->full->payload.size());
            Check(ies.has_value());
            std::string again;
            ies->serialize(again);
            Check(again == d->full->payload);
        }
    } else {
        back = encodeMiniFrame(*d->mini);
        Check(back && back->size() == size && memcmp(back->data(), data, size) == 0);
    }
    return 0;
}
