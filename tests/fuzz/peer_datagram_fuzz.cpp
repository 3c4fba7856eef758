// Feeds arbitrary bytes to the nearby-peer announcement and hello parsers: each must either
// refuse them or return fields that encode back to exactly the same bytes.
#include "platform/services/peer_wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto announcement = platform::parsePeerAnnouncement(bytes)) {
        if (size > platform::kPeerDatagramMaxSize)
            std::abort();
        auto again = platform::encodePeerAnnouncement(*announcement);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            std::abort();
    }
    if (auto hello = platform::parsePeerHello(bytes)) {
        auto again = platform::encodePeerHello(*hello);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            std::abort();
    }
    return 0;
}
