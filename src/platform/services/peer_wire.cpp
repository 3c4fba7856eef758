/*
 * Turns peer announcements and hellos into bytes and back, and supplies the key agreement, pairing
 * code and encrypted framing that a connection needs. Parsers accept input only when every field
 * is in range and nothing is left over; otherwise they return nothing. The two peer keys and
 * instance ids form a transcript, from which the pairing code is derived and, together with the
 * X25519 secret, one key per direction. A sealer and an opener then number frames with counters
 * that are not transmitted, so frames must be opened in the order they were sealed. The frame
 * reader cuts the incoming byte stream back into bodies by their length prefix.
 */
#include "platform/services/peer_wire.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace platform {

namespace {

// Datagram: "LXPA", version, session id (length byte + ASCII), instance id, display name (length
// byte + UTF-8), TCP port (big-endian). Hello: "LXPH", version, kind, session id, instance id,
// display name, key. Nothing may follow the last field.
constexpr std::string_view kAnnouncementMagic = "LXPA";
constexpr std::string_view kHelloMagic = "LXPH";
// Both parsers demand exactly this value, so raising it stops this program from understanding
// peers that still send the old one.
constexpr std::uint8_t kPeerWireVersion = 1;

// Each label keeps one use of the hash or key derivation apart from the others, so equal input
// never gives equal output for two purposes. Both sides must hold the same bytes: changing a label
// changes the result on one side only.
constexpr std::string_view kCommitmentLabel = "ledrix peer key commitment v1";
constexpr std::string_view kTranscriptLabel = "ledrix peer transcript v1";
constexpr std::string_view kCodeLabel = "ledrix peer pairing code v1";
constexpr std::string_view kInitiatorKeyLabel = "ledrix peer initiator to responder v1";
constexpr std::string_view kResponderKeyLabel = "ledrix peer responder to initiator v1";

// This is the nonce length OpenSSL assumes for GCM by default, which is why runGcm sets no length
// of its own.
constexpr std::size_t kGcmNonceSize = 12;

// Well-formed UTF-8 without control characters: a name from the network goes on a screen.
bool isPrintableUtf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7f)
                return false;
            ++index;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // 0xc0 and 0xc1 could only start overlong two-byte forms, so the range begins at 0xc2 and
        // the overlong test below needs to cover just lengths 3 and 4.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (index + length > text.size())
            return false;
        for (std::size_t next = 1; next < length; ++next) {
            auto byte = static_cast<unsigned char>(text[index + next]);
            if ((byte & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) |
            // 0x29 gives 0xE9.
            codePoint = (codePoint << 6) | (byte & 0x3f);
        }
        bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        // Surrogates are UTF-16 halves and not characters. The last test below also refuses 0x80
        // to 0x9f, the control characters that take two bytes in UTF-8.
        bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        if (overlong || surrogate || codePoint > 0x10ffff ||
            (codePoint >= 0x80 && codePoint < 0xa0))
            return false;
        index += length;
    }
    return true;
}

bool isSessionIdText(std::string_view text) {
    if (text.empty() || text.size() > kPeerSessionIdMaxSize)
        return false;
    // Allows 0x21 to 0x7e, so no spaces. Bytes from 0x80 up fail whether char is signed or not: as
    // negative values they miss the lower bound, as positive ones the upper.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// Cuts `name` to at most kPeerDisplayNameMaxSize bytes without splitting a character.
std::string_view fittedDisplayName(std::string_view name) {
    if (name.size() <= kPeerDisplayNameMaxSize)
        return name;
    std::size_t end = kPeerDisplayNameMaxSize;
    // name[end] is the first byte to be dropped. While it is a continuation byte the cut lies
    // inside a character, so the cut moves back to that character's lead byte, which is dropped
    // too.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
        --end;
    return name.substr(0, end);
}

// Appends fields in call order with no names or padding; the matching parser must read them in the
// same order.
class WireWriter {
public:
    void text(std::string_view value) { bytes_.insert(bytes_.end(), value.begin(), value.end()); }
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void shortText(std::string_view value) {
        // The length has to fit in one byte, since a larger one would be truncated and the reader
        // would lose its place. writeIdentity cuts both texts before passing them here.
        byte(static_cast<std::uint8_t>(value.size()));
        text(value);
    }
    template <std::size_t N> void fixed(const std::array<std::uint8_t, N>& value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void port(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value & 0xff));
    }
    // Moves the buffer out, so this is the last call on a writer.
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads fields from a view it does not own, so the bytes must outlive it. offset_ advances only
// after a length check and thus never passes the end, which keeps left() from wrapping. A failed
// shortText() may already have consumed its length byte, so a parse has to stop at the first
// failure.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool literal(std::string_view expected) {
        if (left() < expected.size() ||
            std::memcmp(bytes_.data() + offset_, expected.data(), expected.size()) != 0)
            return false;
        offset_ += expected.size();
        return true;
    }
    std::optional<std::uint8_t> byte() {
        if (left() < 1)
            return std::nullopt;
        return bytes_[offset_++];
    }
    std::optional<std::string> shortText() {
        auto size = byte();
        if (!size || left() < *size)
            return std::nullopt;
        std::string value(reinterpret_cast<const char*>(bytes_.data() + offset_), *size);
        offset_ += *size;
        return value;
    }
    template <std::size_t N> bool fixed(std::array<std::uint8_t, N>& value) {
        if (left() < N)
            return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), N, value.begin());
        offset_ += N;
        return true;
    }
    std::optional<std::uint16_t> port() {
        if (left() < 2)
            return std::nullopt;
        // High byte first: 0xBA 0xC4 reads as 47812.
        auto value = static_cast<std::uint16_t>((bytes_[offset_] << 8) | bytes_[offset_ + 1]);
        offset_ += 2;
        return value;
    }
    bool atEnd() const { return left() == 0; }

private:
    std::size_t left() const { return bytes_.size() - offset_; }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The fields both forms share: session id, instance id, display name.
void writeIdentity(WireWriter& writer, std::string_view sessionId, const PeerInstanceId& instanceId,
                   std::string_view displayName) {
    // Overlong text is shortened here because readIdentity refuses it. A session id with a space
    // or an empty one is still written, and the receiver then rejects the whole message.
    writer.shortText(sessionId.substr(0, kPeerSessionIdMaxSize));
    writer.fixed(instanceId);
    writer.shortText(fittedDisplayName(displayName));
}

// The two strings are assigned only once everything has passed, but instanceId may be filled even
// when this returns false, so callers drop the whole result on failure.
bool readIdentity(WireReader& reader, std::string& sessionId, PeerInstanceId& instanceId,
                  std::string& displayName) {
    auto session = reader.shortText();
    if (!session || !isSessionIdText(*session) || !reader.fixed(instanceId))
        return false;
    auto name = reader.shortText();
    if (!name || name->size() > kPeerDisplayNameMaxSize || !isPrintableUtf8(*name))
        return false;
    sessionId = std::move(*session);
    displayName = std::move(*name);
    return true;
}

// Hashes the parts as if they were joined, without separators. Callers must therefore keep the
// boundaries unambiguous, as they do with fixed labels followed by fields of fixed size.
std::array<std::uint8_t, 32> sha256(std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::array<std::uint8_t, 32> digest{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned size = 0;
    // After a failure `ok` short-circuits the remaining calls, yet the context is still freed,
    // which OpenSSL allows for null. The other OpenSSL functions here follow the same pattern.
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    for (auto part : parts)
        ok = ok && EVP_DigestUpdate(context, part.data(), part.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(context, digest.data(), &size) == 1;
    EVP_MD_CTX_free(context);
    if (!ok || size != digest.size())
        throw std::runtime_error("cannot compute a SHA-256 digest");
    return digest;
}

std::span<const std::uint8_t> labelBytes(std::string_view label) {
    return {reinterpret_cast<const std::uint8_t*>(label.data()), label.size()};
}

PeerSymmetricKey hkdfSha256(std::span<const std::uint8_t> secret,
                            std::span<const std::uint8_t> salt, std::string_view info) {
    PeerSymmetricKey key{};
    // In and out: the room available going in, the bytes written coming out, which must fill the
    // key exactly.
    std::size_t size = key.size();
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    bool ok =
        context && EVP_PKEY_derive_init(context) == 1 &&
        EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) == 1 &&
        EVP_PKEY_CTX_set1_hkdf_salt(context, salt.data(), static_cast<int>(salt.size())) == 1 &&
        EVP_PKEY_CTX_set1_hkdf_key(context, secret.data(), static_cast<int>(secret.size())) == 1 &&
        EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(info.data()),
                                    static_cast<int>(info.size())) == 1 &&
        EVP_PKEY_derive(context, key.data(), &size) == 1 && size == key.size();
    EVP_PKEY_CTX_free(context);
    if (!ok)
        throw std::runtime_error("cannot derive the session keys");
    return key;
}

// Four zero bytes, then the counter in big-endian order: counter 258 (0x0102) ends in 01 02. GCM
// must never see the same nonce twice under one key, so a counter value may seal only one frame.
std::array<std::uint8_t, kGcmNonceSize> nonceFor(std::uint64_t counter) {
    std::array<std::uint8_t, kGcmNonceSize> nonce{};
    for (int index = 0; index < 8; ++index)
        nonce[kGcmNonceSize - 1 - static_cast<std::size_t>(index)] =
            static_cast<std::uint8_t>(counter >> (8 * index));
    return nonce;
}

std::array<std::uint8_t, 4> lengthPrefix(std::size_t size) {
    return {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

// AES-256-GCM with the frame's length prefix as associated data. `open` is false for sealing.
// Every frame carries at least its kind byte: a body that is only a tag (or less) is refused
// before any decryption, and sealing refuses an empty message, so the buffers below are never
// empty.
std::optional<Bytes> runGcm(bool open, const PeerSymmetricKey& key, std::uint64_t counter,
                            std::span<const std::uint8_t> input,
                            const std::array<std::uint8_t, 4>& prefix) {
    if (input.size() <= (open ? kPeerTagSize : 0))
        return std::nullopt;
    std::size_t textSize = open ? input.size() - kPeerTagSize : input.size();
    auto nonce = nonceFor(counter);
    // Sealing appends the tag to the ciphertext, so the output grows by kPeerTagSize; opening
    // yields the text alone.
    Bytes output(textSize + (open ? 0 : kPeerTagSize));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalWritten = 0;
    bool ok = context != nullptr;
    ok = ok &&
         (open ? EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data())
               : EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(),
                                    nonce.data())) == 1;
    auto update = open ? EVP_DecryptUpdate : EVP_EncryptUpdate;
    // A null output pointer tells OpenSSL that this is associated data, which must go in before
    // the text. A changed length prefix then makes the tag check fail.
    ok = ok &&
         update(context, nullptr, &written, prefix.data(), static_cast<int>(prefix.size())) == 1;
    if (textSize > 0)
        ok = ok && update(context, output.data(), &written, input.data(),
                          static_cast<int>(textSize)) == 1;
    if (open) {
        // The call takes a non-const pointer but only reads the tag. It has to be set before the
        // final step, which does the comparison; until that succeeds the decrypted bytes in
        // `output` are unverified and must not be returned.
        auto* tag = const_cast<std::uint8_t*>(input.data() + textSize);
        ok = ok &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, int(kPeerTagSize), tag) == 1 &&
             EVP_DecryptFinal_ex(context, output.data() + written, &finalWritten) == 1;
    } else {
        // The tag exists only after the final step, so it is fetched last, into the space kept
        // behind the ciphertext.
        ok = ok && EVP_EncryptFinal_ex(context, output.data() + written, &finalWritten) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, int(kPeerTagSize),
                                 output.data() + textSize) == 1;
    }
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    return output;
}

} // namespace

PeerInstanceId makePeerInstanceId() {
    PeerInstanceId id{};
    // Throws when the random generator fails, since a zeroed id would be shared by every session
    // it happened to.
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1)
        throw std::runtime_error("cannot draw a random peer instance id");
    return id;
}

std::string peerInstanceIdText(const PeerInstanceId& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(id.size() * 2);
    for (auto byte : id) {
        // High half first, so 0x3c becomes "3c" and the text is twice as long as the id.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

Bytes encodePeerAnnouncement(const PeerAnnouncement& announcement) {
    WireWriter writer;
    writer.text(kAnnouncementMagic);
    writer.byte(kPeerWireVersion);
    writeIdentity(writer, announcement.sessionId, announcement.instanceId,
                  announcement.displayName);
    writer.port(announcement.tcpPort);
    return writer.take();
}

std::optional<PeerAnnouncement> parsePeerAnnouncement(std::span<const std::uint8_t> datagram) {
    if (datagram.size() > kPeerDatagramMaxSize)
        return std::nullopt;
    WireReader reader(datagram);
    PeerAnnouncement announcement;
    // An empty optional differs from every version, so this comparison also refuses a datagram
    // that ends before the version byte.
    if (!reader.literal(kAnnouncementMagic) || reader.byte() != kPeerWireVersion ||
        !readIdentity(reader, announcement.sessionId, announcement.instanceId,
                      announcement.displayName))
        return std::nullopt;
    auto port = reader.port();
    // Port 0 is refused because nobody can connect to it.
    if (!port || *port == 0 || !reader.atEnd())
        return std::nullopt;
    announcement.tcpPort = *port;
    return announcement;
}

Bytes encodePeerHello(const PeerHello& hello) {
    WireWriter writer;
    writer.text(kHelloMagic);
    writer.byte(kPeerWireVersion);
    writer.byte(static_cast<std::uint8_t>(hello.kind));
    writeIdentity(writer, hello.sessionId, hello.instanceId, hello.displayName);
    writer.fixed(hello.key);
    return writer.take();
}

std::optional<PeerHello> parsePeerHello(std::span<const std::uint8_t> body) {
    if (body.size() > kPeerHandshakeFrameMaxSize)
        return std::nullopt;
    WireReader reader(body);
    PeerHello hello;
    if (!reader.literal(kHelloMagic) || reader.byte() != kPeerWireVersion)
        return std::nullopt;
    auto kind = reader.byte();
    // Checked before the cast, so that hello.kind never holds a value outside 1 to 3.
    if (!kind || *kind < 1 || *kind > 3)
        return std::nullopt;
    hello.kind = static_cast<PeerHello::Kind>(*kind);
    if (!readIdentity(reader, hello.sessionId, hello.instanceId, hello.displayName) ||
        !reader.fixed(hello.key) || !reader.atEnd())
        return std::nullopt;
    return hello;
}

// The prefix counts the body alone, not its own four bytes, as PeerFrameReader expects. The body
// goes out unencrypted.
Bytes framePeerBody(std::span<const std::uint8_t> body) {
    auto prefix = lengthPrefix(body.size());
    Bytes frame(prefix.begin(), prefix.end());
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

struct PeerKeyPair::Key {
    EVP_PKEY* key = nullptr;
    // Freeing null does nothing, so a key pair whose generation failed is cleaned up the same way.
    ~Key() { EVP_PKEY_free(key); }
};

// If this throws, the already constructed key_ member still releases whatever was generated.
PeerKeyPair::PeerKeyPair() : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    std::size_t size = publicKey_.size();
    bool ok = context && EVP_PKEY_keygen_init(context) == 1 &&
              EVP_PKEY_keygen(context, &key_->key) == 1 &&
              EVP_PKEY_get_raw_public_key(key_->key, publicKey_.data(), &size) == 1 &&
              size == publicKey_.size();
    EVP_PKEY_CTX_free(context);
    if (!ok)
        throw std::runtime_error("cannot generate an X25519 key pair");
}

PeerKeyPair::~PeerKeyPair() = default;

// Returns nothing for a bad key from the other side, where the constructor throws, because here
// the input comes from the peer and failure is an ordinary outcome.
std::optional<Bytes> PeerKeyPair::sharedSecret(const PeerKey& theirs) const {
    EVP_PKEY* peerKey =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, theirs.data(), theirs.size());
    if (!peerKey)
        return std::nullopt;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_->key, nullptr);
    Bytes secret(32);
    std::size_t size = secret.size();
    bool ok = context && EVP_PKEY_derive_init(context) == 1 &&
              EVP_PKEY_derive_set_peer(context, peerKey) == 1 &&
              EVP_PKEY_derive(context, secret.data(), &size) == 1 && size == secret.size();
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(peerKey);
    // An all-zero result comes from a peer key of small order, which gives that same secret
    // whatever our private key is.
    if (!ok || std::all_of(secret.begin(), secret.end(), [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    return secret;
}

// The digest has the type of a key, so it fits the key field of a hello, and it can be recomputed
// and compared once the key itself is known.
PeerKey peerKeyCommitment(const PeerKey& publicKey) {
    return sha256({labelBytes(kCommitmentLabel), publicKey});
}

// The order is by role, not by "ours" and "theirs": both sides must fill the fields alike or their
// codes and keys will differ.
Bytes PeerTranscript::bytes() const {
    Bytes result(kTranscriptLabel.begin(), kTranscriptLabel.end());
    for (std::span<const std::uint8_t> part :
         {std::span<const std::uint8_t>(initiatorId), std::span<const std::uint8_t>(responderId),
          std::span<const std::uint8_t>(initiatorKey), std::span<const std::uint8_t>(responderKey)})
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

PeerSessionKeys derivePeerSessionKeys(std::span<const std::uint8_t> sharedSecret,
                                      const PeerTranscript& transcript) {
    // With the transcript as salt, sides that disagree on any id or key derive different keys and
    // cannot open each other's frames. Separate keys per direction let both directions use the
    // same counter values without repeating a nonce under one key.
    auto salt = sha256({transcript.bytes()});
    return {hkdfSha256(sharedSecret, salt, kInitiatorKeyLabel),
            hkdfSha256(sharedSecret, salt, kResponderKeyLabel)};
}

// Depends only on the transcript, not on the shared secret, and reduces the first eight digest
// bytes to six digits.
std::string peerPairingCode(const PeerTranscript& transcript) {
    auto digest = sha256({labelBytes(kCodeLabel), transcript.bytes()});
    std::uint64_t value = 0;
    for (int index = 0; index < 8; ++index)
        value = (value << 8) | digest[static_cast<std::size_t>(index)];
    std::string code = std::to_string(value % 1000000);
    // Restores leading zeros: 4217 becomes "004217".
    return std::string(6 - code.size(), '0') + code;
}

std::optional<Bytes> PeerFrameSealer::seal(std::span<const std::uint8_t> plaintext) {
    // Stopping at the largest counter prevents a wrap to zero, which would reuse nonces.
    if (counter_ == UINT64_MAX || plaintext.empty() ||
        plaintext.size() + kPeerTagSize > kPeerSealedFrameMaxSize)
        return std::nullopt;
    // The prefix covers the tag too: a 5-byte message is announced as 5 + kPeerTagSize. It must be
    // final before sealing because it is authenticated along with the text.
    auto prefix = lengthPrefix(plaintext.size() + kPeerTagSize);
    auto sealed = runGcm(false, key_, counter_, plaintext, prefix);
    if (!sealed)
        return std::nullopt;
    ++counter_;
    Bytes frame(prefix.begin(), prefix.end());
    frame.insert(frame.end(), sealed->begin(), sealed->end());
    return frame;
}

// Takes a body without its prefix, which is rebuilt from the body's size for the tag check. A
// repeated, missing or reordered frame meets the wrong counter and fails; the counter then stays
// put, so a failed body does not use up a number.
std::optional<Bytes> PeerFrameOpener::open(std::span<const std::uint8_t> body) {
    if (counter_ == UINT64_MAX || body.size() <= kPeerTagSize ||
        body.size() > kPeerSealedFrameMaxSize)
        return std::nullopt;
    auto plain = runGcm(true, key_, counter_, body, lengthPrefix(body.size()));
    if (plain)
        ++counter_;
    return plain;
}

void PeerFrameReader::append(std::span<const std::uint8_t> data) {
    // Drop what was already returned before the buffer grows, so it never holds more than one
    // frame and a read's worth of bytes.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // Waiting until at least half is consumed keeps the copying cheap: with 600 of 1000 bytes
        // returned, only 400 move.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data.begin(), data.end());
}

// One append may complete several frames, so call this until it stops returning Frame. NeedMore
// consumes nothing. TooLong consumes nothing either, so every later call reports it again and the
// stream cannot continue.
PeerFrameReader::Status PeerFrameReader::next(Bytes& frame) {
    std::size_t available = buffer_.size() - start_;
    if (available < 4)
        return Status::NeedMore;
    const std::uint8_t* head = buffer_.data() + start_;
    // Widened before shifting, so a high first byte cannot overflow an int. 00 00 01 05 gives 261.
    std::size_t length = (std::size_t(head[0]) << 24) | (std::size_t(head[1]) << 16) |
                         (std::size_t(head[2]) << 8) | std::size_t(head[3]);
    // Tested before waiting for the body; otherwise a prefix could ask for nearly 4 GiB to be
    // buffered.
    if (length > maxFrameSize_)
        return Status::TooLong;
    // Subtracting from `available`, known to be at least 4, avoids the overflow that 4 + length
    // could cause where size_t has 32 bits.
    if (available - 4 < length)
        return Status::NeedMore;
    frame.assign(head + 4, head + 4 + length);
    start_ += 4 + length;
    // With everything consumed the buffer can be emptied without moving any bytes.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return Status::Frame;
}

} // namespace platform
