// The names of cloud change files. A change file is named after the item key of its record, and
// item keys come from outside (an `ofx` key holds whatever a bank put in its FITID: "/", "..",
// some 320 characters), so a key becomes a name only through the store's one reversible
// encoding, fileNameForKey, and a name that would be too long becomes a digest:
//
//   key "A1B2-..."                  -> "A1B2-....data"          (a path-safe key keeps its name)
//   key "ACCT#../x#A1"              -> "_4143...data"           (hexadecimal of the key)
//   key of 300 characters           -> "~<SHA-256 hex of the key>.data"
//
// The same names serve the container, the staging folder and the first-run folder. Reading a
// name back answers the key for the first two forms; the digest form says only which key the
// file must hold, so such a file is always read and its record's key checked against its name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

struct CloudChangeFileName {
    // The longest name of the readable forms; longer ones become the digest form. The temporary
    // of an atomic write (".<name>.partial-<uuid>") then still fits the file system's 255 bytes.
    static constexpr std::size_t kMaximumReadableNameLength = 200;
    static constexpr std::string_view kExtension = ".data";

    // The change-file name (with extension) of an item key.
    static std::string forKey(std::string_view itemKey);
    // What a file name says of its key: the key itself, or (digest form) none with `isDigest`.
    // None without `isDigest` for a name that no key produces.
    static std::optional<std::string> keyOf(std::string_view fileName, bool* isDigest = nullptr);
    // Whether `fileName` is the name of `itemKey` (any form).
    static bool nameMatchesKey(std::string_view fileName, std::string_view itemKey);
};

} // namespace ledrix
