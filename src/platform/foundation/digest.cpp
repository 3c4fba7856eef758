/*
 * Computes message digests step by step over OpenSSL's EVP interface and writes bytes as
 * hexadecimal text. A Digest is started by its constructor, fed by update calls and closed by
 * finish, which restarts it with the same algorithm. The one-shot functions run that cycle once,
 * and the file version feeds it one chunk of at most 64 KiB at a time.
 */
#include "platform/foundation/digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kFileChunkSize = 64 * 1024;

const EVP_MD* algorithmFor(Digest::Algorithm algorithm) {
    switch (algorithm) {
    case Digest::Algorithm::MD5:
        return EVP_md5();
    case Digest::Algorithm::SHA1:
        return EVP_sha1();
    case Digest::Algorithm::SHA256:
        break;
    }
    return EVP_sha256();
}

} // namespace

struct Digest::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Digest::Digest(Algorithm algorithm) : context_(std::make_unique<Context>()), algorithm_(algorithm) {
    // The null test comes before the init call uses the context. When this throws, ~Digest does
    // not run, but the finished context_ member still frees what it holds.
    if (!context_->context ||
        EVP_DigestInit_ex(context_->context, algorithmFor(algorithm), nullptr) != 1)
        throw std::runtime_error("cannot start a digest");
}

// Defined here because unique_ptr needs the complete Context to delete it, and the header only
// declares that type.
Digest::~Digest() = default;

void Digest::update(std::span<const std::uint8_t> data) {
    if (!data.empty())
        EVP_DigestUpdate(context_->context, data.data(), data.size());
}

void Digest::update(std::string_view text) {
    if (!text.empty())
        EVP_DigestUpdate(context_->context, text.data(), text.size());
}

Bytes Digest::finish() {
    // The buffer starts at the largest EVP digest size and is then cut to the length reported, 16
    // bytes for MD5.
    Bytes result(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    EVP_DigestFinal_ex(context_->context, result.data(), &size);
    result.resize(size);
    EVP_DigestInit_ex(context_->context, algorithmFor(algorithm_), nullptr);
    return result;
}

Bytes md5(std::span<const std::uint8_t> data) {
    Digest digest(Digest::Algorithm::MD5);
    digest.update(data);
    return digest.finish();
}

Bytes sha1(std::span<const std::uint8_t> data) {
    Digest digest(Digest::Algorithm::SHA1);
    digest.update(data);
    return digest.finish();
}

std::optional<Bytes> digestOfFile(Digest::Algorithm algorithm, const std::string& path,
                                  std::string* error) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (error)
            *error = "cannot read '" + path + "' for its digest: " + std::strerror(errno);
        return std::nullopt;
    }
    Digest digest(algorithm);
    Bytes chunk(kFileChunkSize);
    for (;;) {
        ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = "cannot read '" + path + "' for its digest: " + std::strerror(errno);
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // A read may return less than a full chunk, so only the bytes it delivered are hashed.
        digest.update(std::span(chunk.data(), static_cast<std::size_t>(got)));
    }
    ::close(descriptor);
    return digest.finish();
}

std::string hexString(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half goes first: 0x3F becomes "3" and then "f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace platform
