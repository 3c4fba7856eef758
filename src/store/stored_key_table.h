// Stored key bytes to a value, for reads whose many rows name few distinct keys (accounts,
// types, categories): an open-addressed table over a cheap hash of the key's ends and middle,
// which compares whole keys, byte for byte.
//
//   StoredKeyTable<std::uint32_t> numbers;
//   const std::uint64_t hash = storedKeyHash(bytes);
//   if (const std::uint32_t* found = numbers.find(bytes, hash)) ...
//   else numbers.add(std::string(bytes), hash, next);
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

// A hash of a stored key from three 8-byte words (its start, middle and end) and its length: the
// keys are mostly 36-character identifiers whose first and last groups differ. Keys that agree in
// those words only share a chain; the table compares whole keys.
inline std::uint64_t storedKeyHash(std::string_view key) {
    std::uint64_t first = 0, middle = 0, last = 0;
    const std::size_t length = key.size();
    if (length >= 8) {
        std::memcpy(&first, key.data(), 8);
        std::memcpy(&middle, key.data() + length / 2 - 4, 8);
        std::memcpy(&last, key.data() + length - 8, 8);
    } else {
        for (const char character : key)
            first = (first << 8) | static_cast<unsigned char>(character);
    }
    std::uint64_t hash = (first ^ (length * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    hash ^= (middle + 0x94D049BB133111EBull) * 0x9E3779B97F4A7C15ull;
    hash ^= std::rotl(last * 0xFF51AFD7ED558CCDull, 29);
    return hash ^ (hash >> 31);
}

template <class Value> class StoredKeyTable {
public:
    // The key's value; none for a key not added. `hash` is storedKeyHash of the key.
    const Value* find(std::string_view key, std::uint64_t hash) const {
        if (slots_.empty())
            return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
            const Entry& entry = entries_[slots_[slot] - 1];
            if (entry.hash == hash && entry.key == key)
                return &entry.value;
        }
        return nullptr;
    }
    const Value* find(std::string_view key) const { return find(key, storedKeyHash(key)); }

    // Adds a key not added yet, with its value.
    const Value& add(std::string key, std::uint64_t hash, Value value) {
        entries_.push_back(Entry{hash, std::move(key), std::move(value)});
        if (entries_.size() * 2 > slots_.size()) {
            slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0);
            for (std::size_t i = 0; i < entries_.size(); ++i)
                place(entries_[i].hash, i);
        } else {
            place(hash, entries_.size() - 1);
        }
        return entries_.back().value;
    }
    const Value& add(std::string_view key, Value value) {
        return add(std::string(key), storedKeyHash(key), std::move(value));
    }

private:
    struct Entry {
        std::uint64_t hash;
        std::string key;
        Value value;
    };

    void place(std::uint64_t hash, std::size_t index) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(index + 1);
    }

    std::vector<Entry> entries_;
    // Index + 1 into entries_, 0 for a free slot; a power of two at most half full.
    std::vector<std::uint32_t> slots_;
};

} // namespace ledrix
