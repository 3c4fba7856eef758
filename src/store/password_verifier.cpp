/*
 * Makes, checks and stores salted PBKDF2 digests of passwords. A new verifier gets a random salt,
 * and a typed password is checked by deriving a digest again with the stored salt and iteration
 * count. The archive, property list and text readers only pick the three parts out of their form;
 * all of them end in checked(), which applies the limits. A malformed stored form gives none,
 * while a failing OpenSSL call throws.
 */
#include "store/password_verifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>

namespace ledrix {

namespace {

// Ends with the separator, so that removing the prefix leaves the text starting at the iteration
// count.
constexpr std::string_view kTextPrefix = "pbkdf2-sha256$";
// Bounds the salt of a stored verifier; a new one has kSaltLength bytes.
constexpr std::size_t kMaximumSaltLength = 1024;

// The casts of the salt length and the iteration count fit an int because make() and checked()
// bound what reaches this point: at most 1024 bytes and 10,000,000 iterations.
platform::Bytes derive(std::string_view password, const platform::Bytes& salt,
                       std::int64_t iterations) {
    platform::Bytes hash(PasswordVerifier::kHashLength);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(hash.size()), hash.data()) != 1) {
        throw std::runtime_error("cannot make a password verifier: PBKDF2 failed");
    }
    return hash;
}

platform::Bytes sha256(std::string_view text) {
    // Sized for the largest digest OpenSSL makes, then cut to the 32 bytes SHA-256 writes.
    platform::Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("cannot compare passwords: SHA-256 failed");
    }
    digest.resize(length);
    return digest;
}

std::string hex(const platform::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half of the byte goes first: 0xAF gives 10 and 15, so "af".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// Takes two digits per byte, in either case. An empty text gives an empty array, which is not an
// error here but is refused by checked().
std::optional<platform::Bytes> fromHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    platform::Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t byte = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        // The end has to be tested as well as the error: for "4g" the parse succeeds with 4 but
        // stops after one character.
        if (error != std::errc() || end != text.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(byte);
    }
    return bytes;
}

} // namespace

// The one gate for verifiers that come from storage. The salt may have any length from 1 to 1024
// bytes, so a verifier whose salt is not kSaltLength long still loads, but the hash must be
// exactly kHashLength.
std::optional<PasswordVerifier>
PasswordVerifier::checked(std::int64_t iterations, platform::Bytes salt, platform::Bytes hash) {
    if (iterations < kMinimumIterations || iterations > kMaximumIterations || salt.empty() ||
        salt.size() > kMaximumSaltLength || hash.size() != kHashLength) {
        return std::nullopt;
    }
    return PasswordVerifier(iterations, std::move(salt), std::move(hash));
}

PasswordVerifier PasswordVerifier::make(std::string_view password, std::int64_t iterations) {
    // The same limits as in checked(), so a verifier made here can be read back from its stored
    // forms. Here a count out of range is the caller's error and throws std::invalid_argument.
    if (iterations < kMinimumIterations || iterations > kMaximumIterations) {
        throw std::invalid_argument("cannot make a password verifier: iteration count out of "
                                    "range");
    }
    // With a fresh salt, two verifiers of the same password differ, so operator== cannot tell
    // whether two passwords are the same; matches() has to be asked with the typed text.
    platform::Bytes salt(kSaltLength);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("cannot make a password verifier: no random salt");
    }
    platform::Bytes hash = derive(password, salt, iterations);
    return PasswordVerifier(iterations, std::move(salt), std::move(hash));
}

// Each call costs a full derivation at the stored iteration count, and it throws when that
// derivation fails instead of answering false.
bool PasswordVerifier::matches(std::string_view typed) const {
    platform::Bytes candidate = derive(typed, salt_, iterations_);
    // CRYPTO_memcmp reads the given length from both buffers, so the sizes must agree first.
    return candidate.size() == hash_.size() &&
           CRYPTO_memcmp(candidate.data(), hash_.data(), hash_.size()) == 0;
}

// The three keys are the ones fromArchiveObject looks for; renaming one makes archives already
// written unreadable.
platform::ArchiveDictionary PasswordVerifier::archiveDictionary() const {
    return {{"iterations", platform::ArchiveObject(iterations_)},
            {"salt", platform::ArchiveObject(salt_)},
            {"hash", platform::ArchiveObject(hash_)}};
}

platform::PropertyListDictionary PasswordVerifier::propertyListDictionary() const {
    return {{"iterations", iterations_}, {"salt", salt_}, {"hash", hash_}};
}

std::optional<PasswordVerifier>
PasswordVerifier::fromArchiveObject(const platform::ArchiveObject& object) {
    const platform::ArchiveDictionary* dictionary = object.asDictionary();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    // A pointer stays null when its key is absent or its value has another type, so both cases are
    // refused by one test below. Other keys are ignored.
    const std::int64_t* iterations = nullptr;
    const platform::PropertyListData* salt = nullptr;
    const platform::PropertyListData* hash = nullptr;
    for (const auto& [key, value] : *dictionary) {
        if (key == "iterations") {
            iterations = value.asInteger();
        } else if (key == "salt") {
            salt = value.asData();
        } else if (key == "hash") {
            hash = value.asData();
        }
    }
    if (iterations == nullptr || salt == nullptr || hash == nullptr) {
        return std::nullopt;
    }
    return checked(*iterations, *salt, *hash);
}

std::optional<PasswordVerifier>
PasswordVerifier::fromPropertyList(const platform::PropertyListValue& value) {
    const platform::PropertyListDictionary* dictionary = value.asDictionary();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    const platform::PropertyListValue* iterations = dictionary->find("iterations");
    const platform::PropertyListValue* salt = dictionary->find("salt");
    const platform::PropertyListValue* hash = dictionary->find("hash");
    // Each lookup is tested before its type is asked for, since an absent key gives a null
    // pointer.
    if (!iterations || !iterations->asInteger() || !salt || !salt->asData() || !hash ||
        !hash->asData()) {
        return std::nullopt;
    }
    return checked(*iterations->asInteger(), *salt->asData(), *hash->asData());
}

// A new verifier at the default cost takes 118 characters: 14 of prefix, 6 of count, 32 of salt,
// 64 of hash and two separators.
std::string PasswordVerifier::stringValue() const {
    return std::string(kTextPrefix) + std::to_string(iterations_) + "$" + hex(salt_) + "$" +
           hex(hash_);
}

std::optional<PasswordVerifier> PasswordVerifier::fromString(std::string_view text) {
    if (!text.starts_with(kTextPrefix)) {
        return std::nullopt;
    }
    text.remove_prefix(kTextPrefix.size());
    std::size_t firstSeparator = text.find('$');
    if (firstSeparator == std::string_view::npos) {
        return std::nullopt;
    }
    // In "1000$0a0b$..." the separators are at 4 and 9, so the salt is the 4 characters from 5 on.
    // A third separator would fall into the hash part, where fromHex refuses it.
    std::size_t secondSeparator = text.find('$', firstSeparator + 1);
    if (secondSeparator == std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t iterations = 0;
    std::string_view count = text.substr(0, firstSeparator);
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // The whole field must be a number: "600x" parses as 600 but leaves a character over. A
    // negative count passes here and is refused by checked().
    if (error != std::errc() || end != count.data() + count.size()) {
        return std::nullopt;
    }
    auto salt = fromHex(text.substr(firstSeparator + 1, secondSeparator - firstSeparator - 1));
    auto hash = fromHex(text.substr(secondSeparator + 1));
    if (!salt || !hash) {
        return std::nullopt;
    }
    return checked(iterations, std::move(*salt), std::move(*hash));
}

bool passwordTextsEqual(std::string_view first, std::string_view second) {
    // Digests of equal length are compared, so neither the length nor the first difference of
    // the texts shows in the time taken.
    platform::Bytes firstDigest = sha256(first);
    platform::Bytes secondDigest = sha256(second);
    bool digestsEqual =
        CRYPTO_memcmp(firstDigest.data(), secondDigest.data(), firstDigest.size()) == 0;
    // Reached with matching digests only for equal texts, short of a SHA-256 collision, which the
    // sizes may still tell apart.
    return digestsEqual && first.size() == second.size();
}

} // namespace ledrix
