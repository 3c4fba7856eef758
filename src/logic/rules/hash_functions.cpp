/*
 * Turns a text or a file's content into hexadecimal digest text and filters digest text read back
 * from storage, with an empty optional standing for no digest.
 */
#include "logic/rules/hash_functions.h"

#include "platform/foundation/digest.h"

namespace ledrix {

std::string HashFunctions::md5(std::string_view text) {
    platform::Digest digest(platform::Digest::Algorithm::MD5);
    digest.update(text);
    return platform::hexString(digest.finish());
}

std::string HashFunctions::sha1(std::string_view text) {
    platform::Digest digest(platform::Digest::Algorithm::SHA1);
    digest.update(text);
    return platform::hexString(digest.finish());
}

std::optional<std::string> HashFunctions::fileMD5(const std::string& path) {
    const std::optional<platform::Bytes> digest =
        platform::digestOfFile(platform::Digest::Algorithm::MD5, path);
    if (!digest) {
        return std::nullopt;
    }
    return platform::hexString(*digest);
}

std::optional<std::string> HashFunctions::storedFileDigest(std::string_view stored) {
    // The match is exact; any other text is returned as it stands, with no test of its length or
    // digits.
    if (stored.empty() || stored == kUnreadableFileText) {
        return std::nullopt;
    }
    return std::string(stored);
}

} // namespace ledrix
