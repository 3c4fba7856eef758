// Feeds arbitrary bytes, as a received stream, to the nearby-peer frame reader and opens each
// frame with a fixed test key: nothing may crash, no frame may be over the cap, and a forged frame
// must never open. The stream is cut where the first byte says, so frames split across reads.
#include "platform/services/peer_wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    platform::PeerSymmetricKey key{};
    key.fill(0x5a);
    platform::PeerFrameOpener opener(key);
    platform::PeerFrameReader reader(platform::kPeerSealedFrameMaxSize);
    std::size_t piece = std::size_t(data[0]) + 1;
    platform::Bytes frame;
    for (std::size_t offset = 1; offset < size; offset += piece) {
        reader.append({data + offset, std::min(piece, size - offset)});
        while (true) {
            auto status = reader.next(frame);
            if (status != platform::PeerFrameReader::Status::Frame)
                break;
            if (frame.size() > platform::kPeerSealedFrameMaxSize)
                std::abort();
            // Without the key the fuzzer cannot forge a tag: an opened frame is a fault.
            if (opener.open(frame))
                std::abort();
        }
    }
    return 0;
}
