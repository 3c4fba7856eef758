// MD5, SHA-1 and SHA-256 digests of data and of files (read in chunks, so a large statement file is
// never held whole), on OpenSSL's EVP interface. The system uses them as content keys (the record
// of statement files already seen is keyed by the MD5 of each file), never for security.
//
//   platform::Digest md5(platform::Digest::Algorithm::MD5);
//   md5.update(piece); md5.update(nextPiece);
//   std::string key = platform::hexString(md5.finish());
//
//   auto fileKey = platform::digestOfFile(Digest::Algorithm::MD5, path, &error);
#pragma once

#include "platform/foundation/bytes.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

class Digest {
public:
    enum class Algorithm { MD5, SHA1, SHA256 };

    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::span<const std::uint8_t> data);
    void update(std::string_view text);
    // The digest of everything given so far (16 bytes for MD5, 20 for SHA-1, 32 for
    // SHA-256); the object is
    // ready for new data afterwards.
    Bytes finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    Algorithm algorithm_;
};

Bytes md5(std::span<const std::uint8_t> data);
Bytes sha1(std::span<const std::uint8_t> data);
std::optional<Bytes> digestOfFile(Digest::Algorithm algorithm, const std::string& path,
                                  std::string* error = nullptr);

// Two lower-case hexadecimal digits per byte, as digests are usually written.
std::string hexString(std::span<const std::uint8_t> bytes);

} // namespace platform
