// The bytes a nearby-peer session puts on the network, and the cryptography behind them.
//
// - A discovery announcement (PeerAnnouncement) is one UDP datagram of at most 512 bytes that
//   tells the others on the local network "a program of session S, instance I, named N, takes
//   TCP connections on port P".
// - A handshake hello (PeerHello) is one of the three clear frames that open a TCP connection:
//   the initiator's commitment to its public key, the responder's public key, then the
//   initiator's public key itself (see peer_session.cpp for why in that order).
// - After the handshake every frame is sealed with AES-256-GCM under a key of its direction
//   (PeerFrameSealer / PeerFrameOpener), the nonce being a count of the frames sent that way.
//
// Every frame on the TCP connection is a 4-byte big-endian length and that many bytes;
// PeerFrameReader cuts a byte stream into such frames and refuses lengths over its cap.
//
//   PeerFrameReader reader(kPeerSealedFrameMaxSize);
//   reader.append(received);
//   Bytes frame;
//   while (reader.next(frame) == PeerFrameReader::Status::Frame)
//       if (auto plain = opener.open(frame)) use(*plain); else fail();
//
// Parsers here take bytes from anyone on the network: they check every length against what is
// left and return nothing for anything that is not exactly of the form.
#pragma once

#include "platform/foundation/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// The UDP port announcements go to and are listened for, unless the settings say otherwise.
inline constexpr std::uint16_t kPeerDiscoveryPort = 47812;
inline constexpr std::size_t kPeerDatagramMaxSize = 512;
inline constexpr std::size_t kPeerSessionIdMaxSize = 64;
inline constexpr std::size_t kPeerDisplayNameMaxSize = 120; // bytes of UTF-8
inline constexpr std::size_t kPeerInstanceIdSize = 16;
inline constexpr std::size_t kPeerKeySize = 32;
// The largest message a session delivers or sends.
inline constexpr std::size_t kPeerMessageMaxSize = 1024 * 1024;
inline constexpr std::size_t kPeerTagSize = 16;
// A clear handshake frame is never longer than an announcement.
inline constexpr std::size_t kPeerHandshakeFrameMaxSize = kPeerDatagramMaxSize;
// A sealed frame: one byte of kind, the message, the tag.
inline constexpr std::size_t kPeerSealedFrameMaxSize = 1 + kPeerMessageMaxSize + kPeerTagSize;

using PeerInstanceId = std::array<std::uint8_t, kPeerInstanceIdSize>;
using PeerKey = std::array<std::uint8_t, kPeerKeySize>;

// A fresh random instance id (one per session object, so two programs on one machine differ).
PeerInstanceId makePeerInstanceId();
std::string peerInstanceIdText(const PeerInstanceId& id); // 32 lower-case hex digits

struct PeerAnnouncement {
    std::string sessionId;
    PeerInstanceId instanceId{};
    std::string displayName;
    std::uint16_t tcpPort = 0;
};

// Longer names are cut at a character boundary to kPeerDisplayNameMaxSize bytes.
Bytes encodePeerAnnouncement(const PeerAnnouncement& announcement);
std::optional<PeerAnnouncement> parsePeerAnnouncement(std::span<const std::uint8_t> datagram);

struct PeerHello {
    enum class Kind : std::uint8_t { Commitment = 1, PublicKey = 2, Reveal = 3 };
    Kind kind = Kind::Commitment;
    std::string sessionId;
    PeerInstanceId instanceId{};
    std::string displayName;
    PeerKey key{}; // the commitment, or a public key
};

// The body of a clear handshake frame (without its length).
Bytes encodePeerHello(const PeerHello& hello);
std::optional<PeerHello> parsePeerHello(std::span<const std::uint8_t> body);

// Prefixes `body` with its 4-byte big-endian length.
Bytes framePeerBody(std::span<const std::uint8_t> body);

// An X25519 key pair on OpenSSL's EVP interface.
class PeerKeyPair {
public:
    PeerKeyPair(); // generates a fresh pair
    ~PeerKeyPair();
    PeerKeyPair(const PeerKeyPair&) = delete;
    PeerKeyPair& operator=(const PeerKeyPair&) = delete;

    const PeerKey& publicKey() const { return publicKey_; }
    // The shared secret with the holder of `theirs`; nothing for a key that gives the all-zero
    // secret (a point of small order), which would make the session keys public.
    std::optional<Bytes> sharedSecret(const PeerKey& theirs) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
    PeerKey publicKey_{};
};

// What the initiator sends before it has seen the responder's key.
PeerKey peerKeyCommitment(const PeerKey& publicKey);

// Who said what in the handshake; both sides build the same one.
struct PeerTranscript {
    PeerInstanceId initiatorId{};
    PeerInstanceId responderId{};
    PeerKey initiatorKey{};
    PeerKey responderKey{};

    Bytes bytes() const;
};

using PeerSymmetricKey = std::array<std::uint8_t, 32>;

struct PeerSessionKeys {
    PeerSymmetricKey initiatorToResponder{};
    PeerSymmetricKey responderToInitiator{};
};

// HKDF-SHA256 over the shared secret, salted with the transcript's hash.
PeerSessionKeys derivePeerSessionKeys(std::span<const std::uint8_t> sharedSecret,
                                      const PeerTranscript& transcript);

// Six decimal digits from a hash of the transcript: a relay that runs its own key exchange with
// each side yields two different transcripts, so the two screens show different codes.
std::string peerPairingCode(const PeerTranscript& transcript);

// Seals the frames of one direction. The nonce is the count of frames sealed before.
class PeerFrameSealer {
public:
    explicit PeerFrameSealer(const PeerSymmetricKey& key) : key_(key) {}
    // The whole frame, length included; nothing for an empty message (every frame carries its
    // kind byte) or once the count ran out.
    std::optional<Bytes> seal(std::span<const std::uint8_t> plaintext);

private:
    PeerSymmetricKey key_;
    std::uint64_t counter_ = 0;
};

// Opens the frames of one direction, in order: a frame replayed, left out, moved or changed
// fails, and a failed frame leaves the count where it was.
class PeerFrameOpener {
public:
    explicit PeerFrameOpener(const PeerSymmetricKey& key) : key_(key) {}
    // `body` is the frame after its length; one that holds no more than a tag is refused before
    // anything is decrypted.
    std::optional<Bytes> open(std::span<const std::uint8_t> body);

private:
    PeerSymmetricKey key_;
    std::uint64_t counter_ = 0;
};

// Cuts a byte stream into length-prefixed frames.
class PeerFrameReader {
public:
    enum class Status { NeedMore, Frame, TooLong };

    explicit PeerFrameReader(std::size_t maxFrameSize) : maxFrameSize_(maxFrameSize) {}

    void append(std::span<const std::uint8_t> data);
    // Frame: `frame` holds the next frame's body. TooLong: the next length is over the cap (the
    // stream cannot be read further).
    Status next(Bytes& frame);
    void setMaxFrameSize(std::size_t size) { maxFrameSize_ = size; }
    // Bytes received but not yet returned in a frame.
    std::size_t bufferedSize() const { return buffer_.size() - start_; }

private:
    std::size_t maxFrameSize_;
    Bytes buffer_;
    std::size_t start_ = 0;
};

} // namespace platform
