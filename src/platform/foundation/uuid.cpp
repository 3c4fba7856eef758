#include "platform/foundation/uuid.h"

#include <openssl/rand.h>

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

// Random bytes drawn from the generator a block at a time: a batch of thousands of new records
// otherwise spends most of its time in the generator's own checks on every call.
struct RandomBlock {
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t used = bytes.size();

    void take(std::uint8_t* out, std::size_t count) {
        if (used + count > bytes.size()) {
            if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
                throw std::runtime_error("cannot make a UUID: the random generator failed");
            used = 0;
        }
        std::memcpy(out, bytes.data() + used, count);
        // Bytes handed out are not kept.
        std::memset(bytes.data() + used, 0, count);
        used += count;
    }
};

thread_local RandomBlock randomBlock;

// A child process must not hand out the bytes its parent still holds.
void forgetBlockInChild() {
    randomBlock.used = randomBlock.bytes.size();
}

// The text form of 16 bytes: upper-case hexadecimal in groups of 8-4-4-4-12.
std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Made at its full length and filled in place: a key is made for every new record.
    std::string text(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::array<std::uint8_t, 16> randomBytes() {
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, forgetBlockInChild); });
    std::array<std::uint8_t, 16> bytes;
    randomBlock.take(bytes.data(), bytes.size());
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return bytes;
}

} // namespace

std::string newUuidString() {
    std::array<std::uint8_t, 16> bytes = randomBytes();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    return uuidText(bytes);
}

std::string newTimeOrderedUuidString() {
    std::array<std::uint8_t, 16> bytes = randomBytes();
    // The wall clock, not the program's clock: tests move that one, and a key's time only orders
    // the keys of one device; the random bits keep keys of all devices apart.
    const auto milliseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(milliseconds >> (8 * (5 - i)));
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x70); // version 7
    return uuidText(bytes);
}

} // namespace platform
