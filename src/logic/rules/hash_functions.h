// Digests as lower-case hexadecimal text: MD5 and SHA-1 of a text's UTF-8 bytes, and MD5 of a
// file's content. Backups keep a profile's password as its MD5 text; the statement import keeps
// the MD5 of each file it has read, to know a file it has seen before.
//
//   std::string key = HashFunctions::md5(password);
//   if (std::optional<std::string> digest = HashFunctions::fileMD5(path)) ...
//
// An unreadable file has no digest. Older books stored the text "ERROR GETTING FILE MD5" for
// every file that could not be read, which made all such files look alike; storedFileDigest reads
// that text back as no digest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class HashFunctions {
public:
    // 32 hexadecimal digits.
    static std::string md5(std::string_view text);
    // 40 hexadecimal digits.
    static std::string sha1(std::string_view text);
    // The MD5 of the file's content (read in chunks), or no digest when it cannot be read.
    static std::optional<std::string> fileMD5(const std::string& path);

    // The text older books stored in place of the digest of an unreadable file.
    static constexpr std::string_view kUnreadableFileText = "ERROR GETTING FILE MD5";
    // A stored file digest as a digest: none for an empty text or the old unreadable-file text.
    static std::optional<std::string> storedFileDigest(std::string_view stored);
};

} // namespace ledrix
