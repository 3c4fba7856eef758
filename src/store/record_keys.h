// The checks every record key passes before it is trusted, and the one reversible way a key
// becomes part of a file name.
//
// Keys arrive from outside (archives in a cloud folder or from a peer device, imported files),
// and the keys of `ofx` rows carry whatever a bank put in them ("ACCTID#FITID#accountKey"), so:
//   - isAcceptableRecordKey: a received record's key is a non-empty text of at most 512
//     characters without control characters;
//   - isPathSafeKey: only letters, digits and dashes, at most 64 characters (UUIDs, the built-in
//     lower-case keys, the import keys, ISO codes); a key must have this form before it becomes
//     part of a path;
//   - fileNameForKey: a path-safe key as it is, any other key as "_" followed by the hexadecimal
//     of its UTF-8 bytes (the underscore keeps the two forms apart); keyForFileName reverses it.
//
//   std::string name = fileNameForKey(transaction->primaryKey()) + ".png";
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

inline constexpr std::size_t kMaximumRecordKeyLength = 512;
inline constexpr std::size_t kMaximumPathSafeKeyLength = 64;

bool isAcceptableRecordKey(std::string_view key);
bool isPathSafeKey(std::string_view key);
std::string fileNameForKey(std::string_view key);
// The key a file name stands for; none for a name that neither form produces.
std::optional<std::string> keyForFileName(std::string_view fileName);

} // namespace ledrix
