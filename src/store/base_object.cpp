#include "store/base_object.h"

#include <array>
#include <cstdint>
#include <random>

namespace ledrix {

BaseObject::BaseObject() : primaryKey_(generateNewPrimaryKey()) {}

BaseObject::BaseObject(std::string primaryKey) : primaryKey_(std::move(primaryKey)) {}

std::string BaseObject::generateNewPrimaryKey() {
    // Version 4 UUID from a per-thread generator seeded by the system's random source.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    std::uint64_t high = generator(), low = generator();
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(high >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(low >> (8 * i));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool BaseObject::isEqual(const BaseObject* first, const BaseObject* second) {
    if (first == nullptr || second == nullptr) {
        return first == second;
    }
    return first->primaryKey() == second->primaryKey();
}

} // namespace ledrix
