// Helpers of the nearby-peer tests: sessions that use loopback only, recorders of what a session
// reports, a wait for the link threads' events, and a hand-driven peer that speaks the wire
// protocol itself so tests can send what a real session never would.
#pragma once

#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/peer_session.h"
#include "platform/services/peer_wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace peer_test {

using platform::Bytes;

// Everything on 127.0.0.1, ports chosen by the system, no broadcast.
inline platform::PeerSessionSettings loopbackSettings() {
    platform::PeerSessionSettings settings;
    settings.discoveryAddress = "127.0.0.1";
    settings.discoveryPort = 0;
    settings.broadcast = false;
    settings.listenAddress = "127.0.0.1";
    return settings;
}

// Runs the main queue until `done` holds. The sessions' link threads work in real time, so
// between rounds this waits (at most 30 s in all, for the sanitizer builds) for the next item they
// hand to the main queue; it never moves the virtual clock.
inline bool pumpUntil(const std::function<bool()>& done) {
    // The wait state, used by this thread and by whichever thread hands an item to the main queue.
    // `pending` is read and written only under `mutex`.
    struct Signal {
        std::mutex mutex;
        std::condition_variable woken;
        bool pending = false;
    };
    // The handler holds its own share, so a wake-up still running on a link thread when this
    // function returns touches live memory and not a dead stack frame.
    auto signal = std::make_shared<Signal>();
    auto& loop = platform::RunLoop::main();
    // Installed before the first round, so an item that arrives between draining the queue and
    // waiting is already noted in `pending`. Do not nest calls from `done`: the inner one ends by
    // clearing the handler the outer wait depends on.
    loop.setWakeUpHandler([signal] {
        std::lock_guard lock(signal->mutex);
        signal->pending = true;
        signal->woken.notify_all();
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool reached = false;
    while (true) {
        // Drains before testing, so delegate callbacks queued so far have run on this thread and
        // `done` can read the recorders without a lock.
        loop.runUntilIdle();
        if (done()) {
            reached = true;
            break;
        }
        // The lock ends with this round. Held across runUntilIdle, it would block any thread whose
        // wake-up handler wants the same mutex.
        std::unique_lock lock(signal->mutex);
        // The predicate ignores spurious wake-ups and returns at once when a signal came first.
        // False means the deadline passed with nothing pending, and `reached` stays false.
        if (!signal->woken.wait_until(lock, deadline, [&] { return signal->pending; }))
            break;
        signal->pending = false;
    }
    // Later items must not signal a wait that is over.
    loop.setWakeUpHandler(nullptr);
    return reached;
}

// Counters add up over the whole test, while code, partner and end details hold the latest call's
// values. Nothing is reset when a pairing ends, so the code can still be read afterwards.
struct PairingRecord : platform::PeerPairingDelegate {
    int peerChanges = 0;
    // Empty until a pairing begins.
    std::optional<std::string> code;
    std::string partnerName;
    std::string partnerID;
    int paired = 0;
    int ended = 0;
    // Also false before any pairing has ended, so check `ended` first.
    bool declined = false;
    std::string endReason;

    void sessionPeersDidChange(platform::PeerSession&) override { ++peerChanges; }
    void sessionDidBeginPairing(platform::PeerSession&, const std::string& peerID,
                                const std::string& displayName,
                                const std::string& pairingCode) override {
        partnerID = peerID;
        partnerName = displayName;
        code = pairingCode;
    }
    void sessionDidPair(platform::PeerSession&, const std::string&) override { ++paired; }
    void sessionPairingDidEnd(platform::PeerSession&, const std::string&, bool wasDeclined,
                              const std::string& reason) override {
        ++ended;
        declined = wasDeclined;
        endReason = reason;
    }
};

// Keeps every reported state in order of arrival. The peer's id is dropped, so with several peers
// their states are mixed in one list.
struct StateRecord : platform::PeerSessionDelegate {
    std::vector<platform::PeerState> states;
    // Once false it stays false, so one callback off the main thread is enough to show. It is also
    // true when no callback came at all.
    bool onMainThread = true;

    void sessionPeerDidChangeState(platform::PeerSession&, const std::string&,
                                   platform::PeerState state) override {
        onMainThread = onMainThread && platform::Queue::isMainThread();
        states.push_back(state);
    }
    int count(platform::PeerState state) const {
        return int(std::count(states.begin(), states.end(), state));
    }
};

// A session on loopback with its recorders and the messages it received.
struct TestPeer {
    std::shared_ptr<platform::PeerSession> session;
    std::shared_ptr<PairingRecord> pairing = std::make_shared<PairingRecord>();
    std::shared_ptr<StateRecord> states = std::make_shared<StateRecord>();
    // In order of arrival, without the sender.
    std::vector<Bytes> received;

    explicit TestPeer(const std::string& name,
                      platform::PeerSessionSettings settings = loopbackSettings()) {
        session = platform::PeerSession::make("ZembraLedrixSync", name, settings);
        // The recorders and the handler go in before setAvailable, so nothing the session reports
        // once available can slip past them.
        session->setPairingDelegate(pairing);
        session->setDelegate(states);
        // Captures `this`, so a TestPeer must stay at its address while its session can still
        // deliver messages.
        session->setDataReceiveHandler(
            [this](const Bytes& data, const std::string&) { received.push_back(data); });
        session->setAvailable(true);
    }
};

// Blocking socket I/O with a 5 s limit on each wait, for the hand-driven peers.
class RawConnection {
public:
    // Takes ownership of `fd`. When a limit runs out, recv or send fails, so callers see a silent
    // peer the same way as a closed connection.
    explicit RawConnection(int fd) : fd_(fd) {
        timeval limit{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~RawConnection() { close(); }
    // Two owners would both close the descriptor, and the second close could hit an unrelated one
    // that has since been given the same number.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Takes the port in host byte order and returns null when no connection is made. The
    // descriptor is closed by hand in that case because no RawConnection owns it yet.
    static std::unique_ptr<RawConnection> connectTo(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<RawConnection>(fd);
    }

    bool write(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // send may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL
            // turns a write to a closed connection into a false result instead of a SIGPIPE that
            // would end the test process.
            ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += std::size_t(sent);
        }
        return true;
    }
    // The body of the next length-prefixed frame.
    std::optional<Bytes> readFrame() {
        Bytes frame;
        while (true) {
            // Asks the reader before the socket: one recv can bring several frames, and waiting
            // for more bytes while a whole frame is buffered would run into the time limit.
            auto status = reader_.next(frame);
            if (status == platform::PeerFrameReader::Status::Frame)
                return frame;
            if (status == platform::PeerFrameReader::Status::TooLong)
                return std::nullopt;
            std::uint8_t buffer[4096];
            // Zero means the other side closed, a negative size an error or the time limit.
            ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
            if (size <= 0)
                return std::nullopt;
            reader_.append({buffer, std::size_t(size)});
        }
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second close, such as the destructor's after an explicit one, do nothing.
        fd_ = -1;
    }
    // Lends the descriptor; the connection still closes it.
    int fd() const { return fd_; }

private:
    int fd_;
    platform::PeerFrameReader reader_{platform::kPeerSealedFrameMaxSize};
};

// The keys and ids a hand-driven peer ends its handshake with.
struct RawKeys {
    // The sealer is for frames this side sends and the opener for those it receives. Both are
    // optional because they can be built only from derived keys.
    std::optional<platform::PeerFrameSealer> sealer;
    std::optional<platform::PeerFrameOpener> opener;
    std::string code;
};

// `key` carries the commitment in a Commitment hello and the public key in the other kinds. The
// session id is the one TestPeer uses, so both belong to the same session.
inline platform::PeerHello rawHello(platform::PeerHello::Kind kind,
                                    const platform::PeerInstanceId& id,
                                    const platform::PeerKey& key) {
    return {kind, "ZembraLedrixSync", id, "Relay", key};
}

// The keys of one side once the handshake's transcript is known.
inline std::optional<RawKeys> rawKeys(const platform::PeerKeyPair& keys,
                                      const platform::PeerTranscript& transcript, bool initiator) {
    // Combines the own private key with the other side's public key, so the side chosen here must
    // be the opposite one.
    auto secret = keys.sharedSecret(initiator ? transcript.responderKey : transcript.initiatorKey);
    if (!secret)
        return std::nullopt;
    auto derived = platform::derivePeerSessionKeys(*secret, transcript);
    RawKeys result;
    // The two directions cross over: what one side seals with initiatorToResponder, the other
    // opens with the same key.
    result.sealer.emplace(initiator ? derived.initiatorToResponder : derived.responderToInitiator);
    result.opener.emplace(initiator ? derived.responderToInitiator : derived.initiatorToResponder);
    result.code = platform::peerPairingCode(transcript);
    return result;
}

// Runs the initiator's half of the handshake over `connection`.
inline std::optional<RawKeys> rawInitiate(RawConnection& connection,
                                          const platform::PeerInstanceId& ownId) {
    using Kind = platform::PeerHello::Kind;
    platform::PeerKeyPair keys;
    // The commitment goes first, which fixes the initiator's key before it has seen the
    // responder's. The key itself follows only in the Reveal.
    if (!connection.write(platform::framePeerBody(platform::encodePeerHello(
            rawHello(Kind::Commitment, ownId, platform::peerKeyCommitment(keys.publicKey()))))))
        return std::nullopt;
    auto answer = connection.readFrame();
    auto hello = answer ? platform::parsePeerHello(*answer) : std::nullopt;
    if (!hello || hello->kind != Kind::PublicKey)
        return std::nullopt;
    if (!connection.write(platform::framePeerBody(
            platform::encodePeerHello(rawHello(Kind::Reveal, ownId, keys.publicKey())))))
        return std::nullopt;
    // Ids and keys are listed initiator first on both sides. Another order would derive keys that
    // do not match the other side's.
    return rawKeys(keys, {ownId, hello->instanceId, keys.publicKey(), hello->key}, true);
}

// Runs the responder's half of the handshake over `connection`.
inline std::optional<RawKeys> rawRespond(RawConnection& connection,
                                         const platform::PeerInstanceId& ownId) {
    using Kind = platform::PeerHello::Kind;
    platform::PeerKeyPair keys;
    auto first = connection.readFrame();
    auto commitment = first ? platform::parsePeerHello(*first) : std::nullopt;
    if (!commitment || commitment->kind != Kind::Commitment)
        return std::nullopt;
    if (!connection.write(platform::framePeerBody(
            platform::encodePeerHello(rawHello(Kind::PublicKey, ownId, keys.publicKey())))))
        return std::nullopt;
    auto second = connection.readFrame();
    auto reveal = second ? platform::parsePeerHello(*second) : std::nullopt;
    // The revealed key must be the one committed to; otherwise the initiator could have chosen it
    // after seeing the responder's key.
    if (!reveal || reveal->kind != Kind::Reveal ||
        platform::peerKeyCommitment(reveal->key) != commitment->key)
        return std::nullopt;
    return rawKeys(keys, {reveal->instanceId, ownId, reveal->key, keys.publicKey()}, false);
}

// Builds the plaintext of a sealed frame, the kind byte and then the payload: kind 3 with payload
// 9, 9 gives 3, 9, 9. It still has to go through a sealer.
inline Bytes sealedKind(std::uint8_t kind, const Bytes& payload = {}) {
    Bytes plain{kind};
    plain.insert(plain.end(), payload.begin(), payload.end());
    return plain;
}

} // namespace peer_test
