#include "sync/cloud_change_names.h"

#include "store/record_keys.h"

#include "platform/foundation/digest.h"

namespace ledrix {

namespace {

constexpr char kDigestMark = '~';

std::string digestNameOfKey(std::string_view itemKey) {
    platform::Digest digest(platform::Digest::Algorithm::SHA256);
    digest.update(itemKey);
    return kDigestMark + platform::hexString(digest.finish());
}

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string CloudChangeFileName::forKey(std::string_view itemKey) {
    std::string name = fileNameForKey(itemKey);
    if (name.size() + kExtension.size() > kMaximumReadableNameLength)
        name = digestNameOfKey(itemKey);
    return name.append(kExtension);
}

std::optional<std::string> CloudChangeFileName::keyOf(std::string_view fileName, bool* isDigest) {
    if (isDigest)
        *isDigest = false;
    if (fileName.size() <= kExtension.size() || !fileName.ends_with(kExtension))
        return std::nullopt;
    const std::string_view stem = fileName.substr(0, fileName.size() - kExtension.size());
    if (stem.front() == kDigestMark) {
        if (isDigest && stem.size() == 65 && isLowerHex(stem.substr(1)))
            *isDigest = true;
        return std::nullopt;
    }
    // The common form, a path-safe key as its own name, read without making the name again.
    if (isPathSafeKey(stem) && fileName.size() <= kMaximumReadableNameLength)
        return std::string(stem);
    auto key = keyForFileName(stem);
    // A name is only ever written in its one form: a long key's readable form is not accepted.
    if (!key || forKey(*key) != fileName)
        return std::nullopt;
    return key;
}

bool CloudChangeFileName::nameMatchesKey(std::string_view fileName, std::string_view itemKey) {
    if (itemKey.empty())
        return false;
    // The common form, a path-safe key as its own name, compared without making the name.
    if (isPathSafeKey(itemKey) && itemKey.size() + kExtension.size() <= kMaximumReadableNameLength)
        return fileName.size() == itemKey.size() + kExtension.size() &&
               fileName.starts_with(itemKey) && fileName.ends_with(kExtension);
    return forKey(itemKey) == fileName;
}

} // namespace ledrix
