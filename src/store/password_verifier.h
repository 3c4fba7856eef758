// PasswordVerifier: what stands for a profile password wherever the password itself may not go.
// The password lives only in the keychain; the profile record that travels to the user's other
// devices and the backups carry a verifier instead: a salted PBKDF2-HMAC-SHA256 digest from
// which the password cannot be read back, but against which a typed password can be checked.
//
//   PasswordVerifier verifier = PasswordVerifier::make(password);
//   coder.encodeObject(verifier.archiveDictionary(), "accountPasswordVerifier");
//   ...
//   if (received->matches(typedText)) open();
//
// Stored forms: a dictionary {"iterations": integer, "salt": data, "hash": data} in archives and
// property lists, and the text "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" where only a
// text fits (a keychain attribute). Readers refuse a verifier whose iteration count, salt or hash
// is out of range, so a crafted record can neither pass any password nor make a check run for
// minutes.
//
// Every comparison of a typed password with a stored one (clear text or verifier) runs in time
// that does not depend on where the two first differ.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/property_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class PasswordVerifier {
public:
    // The cost of a new verifier; raising it later keeps old verifiers readable.
    static constexpr std::int64_t kDefaultIterations = 600'000;
    static constexpr std::int64_t kMinimumIterations = 1'000;
    static constexpr std::int64_t kMaximumIterations = 10'000'000;
    static constexpr std::size_t kSaltLength = 16;
    static constexpr std::size_t kHashLength = 32;

    // A verifier of `password` with a fresh random salt. Throws std::runtime_error when the
    // system's random source or the digest fails.
    static PasswordVerifier make(std::string_view password,
                                 std::int64_t iterations = kDefaultIterations);

    // True when `typed` is the password this verifier was made from (constant-time compare).
    bool matches(std::string_view typed) const;

    std::int64_t iterations() const { return iterations_; }
    const platform::Bytes& salt() const { return salt_; }
    const platform::Bytes& hash() const { return hash_; }

    // Dictionary forms.
    platform::ArchiveDictionary archiveDictionary() const;
    platform::PropertyListDictionary propertyListDictionary() const;
    // The verifier of a received dictionary; none when it is malformed or out of range.
    static std::optional<PasswordVerifier> fromArchiveObject(const platform::ArchiveObject& object);
    static std::optional<PasswordVerifier>
    fromPropertyList(const platform::PropertyListValue& value);

    // Text form.
    std::string stringValue() const;
    static std::optional<PasswordVerifier> fromString(std::string_view text);

    bool operator==(const PasswordVerifier& other) const = default;

private:
    PasswordVerifier(std::int64_t iterations, platform::Bytes salt, platform::Bytes hash)
        : iterations_(iterations), salt_(std::move(salt)), hash_(std::move(hash)) {}
    static std::optional<PasswordVerifier> checked(std::int64_t iterations, platform::Bytes salt,
                                                   platform::Bytes hash);

    std::int64_t iterations_ = 0;
    platform::Bytes salt_;
    platform::Bytes hash_;
};

// Exact, case-sensitive comparison of two password texts whose duration does not depend on their
// contents.
bool passwordTextsEqual(std::string_view first, std::string_view second);

} // namespace ledrix
