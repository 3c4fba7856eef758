// Design notes of the nearby-peer session.
//
// Choices
//  - Discovery: UDP datagrams on port 47812 (kPeerDiscoveryPort), sent every second while the
//    session is available and not paired, to the broadcast address of each interface that is up,
//    to 127.255.255.255 (other programs on this machine) and to any target given by address
//    (addAnnouncementTarget, for networks that drop broadcasts). Layout, all big-endian:
//      "LXPA" | version 1 | session id (length byte, 1-64 printable ASCII bytes)
//      | instance id (16 random bytes) | display name (length byte, 0-120 bytes of UTF-8 without
//      control characters) | TCP port (2 bytes, not 0)
//    and nothing after; anything else, or over 512 bytes, is dropped. A peer not heard for 4 s
//    leaves the list.
//  - Handshake: three clear frames, each at most 512 bytes: the initiator's hello carries
//    SHA-256 of its X25519 public key (a commitment), the responder's hello its public key, then
//    the initiator reveals its key. Committing first means a relay must fix the key it shows one
//    side before it learns the other side's, so it cannot search for a key pair whose two codes
//    agree: with six digits it matches by chance one time in a million.
//  - Keys: HKDF-SHA256 over the X25519 secret, salted with SHA-256 of the transcript (both
//    instance ids, both public keys), one AES-256-GCM key per direction.
//  - Pairing code: six decimal digits, the first 8 bytes of SHA-256 of a label and the transcript,
//    as a number modulo 1,000,000, zero-padded.
//  - Sealed frames: 4-byte length, then ciphertext and tag; the length is authenticated too; the
//    nonce is the count of frames sent in that direction. The plaintext starts with a kind byte:
//    1 accept, 2 decline (the pairing decisions, one byte each), 3 a message (up to 1 MiB).
//  - Idle time-out: 120 s by default (PeerSessionSettings::idleTimeout), counted from the start of
//    a connection attempt and from each message sent or received, on platform::Clock.
//  - A peer given by address: addAnnouncementTarget(host, port) only adds a place to announce to;
//    the connection then runs as for any peer found by broadcast.
//  - Settings: the device settings "PeerDiscoveryPort" and "PeerDiscoveryTargets" (texts
//    "host:port") choose the discovery port and extra announcement targets; the command line's
//    --peer-port and --peer-targets choose them for one run. Two programs on one machine then
//    pair on 127.0.0.1 with two ports, each announcing to the other's:
//      ledrix --peer-port 47901 --peer-targets 127.0.0.1:47902
//      ledrix --peer-port 47902 --peer-targets 127.0.0.1:47901
//
// Invariants
//  1. The session's state (the peer list, the phase, the timers, the delegates) is touched on
//     the main thread only; the sockets, the handshake and the ciphers on the link thread only.
//     They meet in the link's command list (under its mutex) and in events the link posts to the
//     main queue, which deliver them in the order the link saw them.
//  2. The link engages at most one connection: its own connect, or an incoming connection whose
//     handshake reached the pairing. Incoming connections still in their handshake wait beside
//     each other (at most kWaitingHandshakesMax; past it the oldest goes) and engage nothing, so a
//     stranger that connects and says nothing never blocks the user's own connect or a real
//     partner's connection. A connection that arrives while one is engaged is closed unread; a
//     connect asked for while one is engaged ends at once as "busy"; a waiting handshake that
//     finishes while one is engaged is closed. The main thread hears only of the engaged one.
//  3. No message frame is accepted before both sides accepted the pairing; the link reports
//     Paired only after it sent its own acceptance and read the other's.
//  4. A frame that fails to open (changed, replayed, reordered, cut), a length over the cap,
//     a hello that is not exactly of the form, or a closed socket ends the connection; nothing
//     of that frame is delivered.
//  5. Each connection ends once: the main thread reports "disconnected" (after "connected") or
//     the end of the pairing (before it) exactly once, and events of a connection that is no
//     longer the current one are dropped. A local end (disconnect, decline, idle time-out)
//     leaves the phase at once, so no message arrives after it.
//  6. Peers come and go (available, unavailable) only while no connection is being made or held,
//     so a driver that treats "unavailable" as the end of its session never sees it for others.
//  7. Every step before the pairing (the TCP connect, each hello of the handshake) ends within
//     PeerSessionSettings::handshakeStepTimeout (10 s) on platform::Clock, or the connection
//     goes; the link looks at the clock every 250 ms while a handshake is under way.
//
// States of the main thread's phase (function of each transition in brackets):
//
//            connectToPeer              PairingBegan                Paired
//   Idle ------------------> Connecting ------------> Pairing ----------------> Connected
//    ^  \___________________ incoming connection ___/   |                        |
//    |                                                  |                        |
//    +--- Ended / disconnectFromAllPeers / declinePairing / idle time-out -------+
//         (endCurrent: pairing delegate told before Connected, delegate told
//          "disconnected" after it)
//
// The link's connection steps: connecting (initiator) -> awaiting hello -> (responder) awaiting
// reveal -> pairing -> open; any fault jumps to closed (endConnection).
#include "platform/services/peer_session.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/peer_wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace platform {

namespace peer_detail {

constexpr std::uint8_t kSealedAccept = 1;
constexpr std::uint8_t kSealedDecline = 2;
constexpr std::uint8_t kSealedMessage = 3;
constexpr std::size_t kReadChunkSize = 256 * 1024;
// Incoming connections still in their handshake, held side by side (invariant 7).
constexpr std::size_t kWaitingHandshakesMax = 8;

std::atomic<std::uint64_t> peerConnectionCounter{0};

class PeerLink;
// The links alive, for stopAllLinks.
std::mutex liveLinksMutex;
std::vector<PeerLink*> liveLinks;

std::uint64_t nextPeerConnectionId() {
    return ++peerConnectionCounter;
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;
};

std::optional<SocketAddress> numericAddress(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    SocketAddress address;
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.size = found->ai_addrlen;
    ::freeaddrinfo(found);
    return address;
}

std::string hostText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                    sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                    sizeof text);
    return text;
}

std::uint16_t boundPort(int socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

void closeSocket(int& socket) {
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

// A socket of `type` bound to host:port, non-blocking and closed on exec; -1 on failure.
int boundSocket(int type, const std::string& host, std::uint16_t port, bool broadcast) {
    auto address = numericAddress(host, port);
    if (!address)
        return -1;
    int fd = ::socket(address->storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (broadcast)
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address->storage), address->size) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The broadcast addresses of the IPv4 interfaces that are up, loopback left out.
std::vector<SocketAddress> interfaceBroadcastAddresses(std::uint16_t port) {
    std::vector<SocketAddress> addresses;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return addresses;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK) ||
            !(entry->ifa_flags & IFF_BROADCAST) || !entry->ifa_broadaddr)
            continue;
        SocketAddress address;
        auto& target = reinterpret_cast<sockaddr_in&>(address.storage);
        target = *reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
        target.sin_port = htons(port);
        address.size = sizeof(sockaddr_in);
        addresses.push_back(address);
    }
    ::freeifaddrs(interfaces);
    return addresses;
}

// ---- What the main thread asks of the link, and what the link tells it ----

struct AdoptSockets {
    int discoverySocket;
    int listeningSocket;
};
struct CloseSockets {};
struct Announce {
    Bytes datagram;
    std::vector<SocketAddress> targets;
    bool broadcast;
    std::uint16_t broadcastPort;
};
struct Connect {
    std::uint64_t connection;
    SocketAddress address;
    PeerInstanceId expectedPeer;
};
struct Decide {
    std::uint64_t connection;
    bool accept;
};
struct Send {
    std::uint64_t connection;
    Bytes data;
};
struct Drop {
    std::uint64_t connection;
};
struct Stop {};
using LinkCommand =
    std::variant<AdoptSockets, CloseSockets, Announce, Connect, Decide, Send, Drop, Stop>;

struct LinkEvent {
    enum class Kind { Heard, PairingBegan, Paired, Message, Ended };
    explicit LinkEvent(Kind eventKind, std::uint64_t eventConnection = 0)
        : kind(eventKind), connection(eventConnection) {}
    Kind kind;
    std::uint64_t connection;
    PeerAnnouncement announcement{}; // Heard
    std::string host;                // Heard: where the datagram came from
    std::string peerID;              // PairingBegan
    std::string displayName;         // PairingBegan
    std::string code;                // PairingBegan
    Bytes data;                      // Message
    bool declined = false;           // Ended
    std::string reason;              // Ended
};

// ---- The link thread ----

class PeerLink {
public:
    using EventSink = std::function<void(LinkEvent)>;

    PeerLink(std::string sessionID, PeerInstanceId instanceId, std::string displayName,
             TimeInterval handshakeStepTimeout, EventSink sink)
        : sessionID_(std::move(sessionID)), instanceId_(instanceId),
          displayName_(std::move(displayName)), handshakeStepTimeout_(handshakeStepTimeout),
          sink_(std::move(sink)) {
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0)
            throw std::runtime_error("cannot create the peer session's wake-up event");
        thread_ = std::thread([this] { run(); });
        std::lock_guard lock(liveLinksMutex);
        liveLinks.push_back(this);
    }

    ~PeerLink() {
        {
            std::lock_guard lock(liveLinksMutex);
            std::erase(liveLinks, this);
        }
        stop();
        ::close(wakeFd_);
    }

    // Ends the thread and waits for it; once only (the main thread's, as every command is).
    void stop() {
        if (!thread_.joinable())
            return;
        post(Stop{});
        thread_.join();
    }

    void post(LinkCommand command) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(command));
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }

private:
    enum class Step { Connecting, AwaitingHello, AwaitingReveal, Pairing, Open };

    struct Connection {
        std::uint64_t id = 0;
        int fd = -1;
        bool initiator = false;
        Step step = Step::AwaitingHello;
        // When the current step before the pairing must have ended (invariant 7).
        std::optional<Date> stepDeadline;
        PeerInstanceId expectedPeer{};
        PeerKeyPair keys;
        PeerHello theirHello{}; // the first hello of the other side
        PeerFrameReader reader{kPeerHandshakeFrameMaxSize};
        std::optional<PeerFrameSealer> sealer;
        std::optional<PeerFrameOpener> opener;
        std::deque<Bytes> outbox;
        std::size_t outboxOffset = 0;
        bool localAccepted = false;
        bool remoteAccepted = false;
        bool closeWhenFlushed = false;
        bool closed = false;
    };

    void run() {
        while (true) {
            std::deque<LinkCommand> commands;
            {
                std::lock_guard lock(mutex_);
                commands.swap(commands_);
            }
            for (auto& command : commands)
                if (!handle(command)) {
                    for (auto& connection : connections_)
                        endConnection(*connection, false, "the session ended", false);
                    connections_.clear();
                    closeSocket(discoveryFd_);
                    closeSocket(listenFd_);
                    return;
                }
            waitAndWork();
        }
    }

    // How often a connection in its handshake looks at the clock. The clock may be the tests'
    // virtual one, which moves without waking this thread.
    static constexpr int kDeadlinePollMilliseconds = 250;

    void waitAndWork() {
        std::vector<pollfd> fds;
        fds.reserve(3 + connections_.size());
        fds.push_back({wakeFd_, POLLIN, 0});
        int discoveryIndex = -1, listenIndex = -1;
        if (discoveryFd_ >= 0) {
            discoveryIndex = int(fds.size());
            fds.push_back({discoveryFd_, POLLIN, 0});
        }
        if (listenFd_ >= 0) {
            listenIndex = int(fds.size());
            fds.push_back({listenFd_, POLLIN, 0});
        }
        const std::size_t firstConnection = fds.size();
        bool anyDeadline = false;
        std::vector<std::uint64_t> polled;
        for (const auto& connection : connections_) {
            short events = POLLIN;
            if (connection->step == Step::Connecting || !connection->outbox.empty())
                events = short(events | POLLOUT);
            fds.push_back({connection->fd, events, 0});
            polled.push_back(connection->id);
            anyDeadline = anyDeadline || connection->stepDeadline.has_value();
        }
        if (::poll(fds.data(), fds.size(), anyDeadline ? kDeadlinePollMilliseconds : -1) < 0)
            return;
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] auto read = ::read(wakeFd_, &value, sizeof value);
        }
        if (discoveryIndex >= 0 && fds[std::size_t(discoveryIndex)].revents)
            receiveDatagrams();
        for (std::size_t index = 0; index < polled.size(); ++index) {
            Connection* connection = find(polled[index]);
            if (connection && fds[firstConnection + index].revents)
                workConnection(*connection, fds[firstConnection + index].revents);
        }
        if (listenIndex >= 0 && fds[std::size_t(listenIndex)].revents)
            acceptConnections();
        expireHandshakes();
        removeClosed();
    }

    // False for Stop.
    bool handle(LinkCommand& command) {
        if (std::holds_alternative<Stop>(command))
            return false;
        if (auto* adopt = std::get_if<AdoptSockets>(&command)) {
            closeSocket(discoveryFd_);
            closeSocket(listenFd_);
            discoveryFd_ = adopt->discoverySocket;
            listenFd_ = adopt->listeningSocket;
        } else if (std::holds_alternative<CloseSockets>(command)) {
            closeSocket(discoveryFd_);
            closeSocket(listenFd_);
        } else if (auto* announce = std::get_if<Announce>(&command)) {
            sendAnnouncement(*announce);
        } else if (auto* connect = std::get_if<Connect>(&command)) {
            startConnection(*connect);
        } else if (auto* decide = std::get_if<Decide>(&command)) {
            if (auto* connection = engagedWithId(decide->connection))
                decidePairing(*connection, decide->accept);
        } else if (auto* send = std::get_if<Send>(&command)) {
            auto* connection = engagedWithId(send->connection);
            if (connection && connection->step == Step::Open)
                queueSealed(*connection, kSealedMessage, send->data);
        } else if (auto* drop = std::get_if<Drop>(&command)) {
            if (auto* connection = engagedWithId(drop->connection))
                endConnection(*connection, false, "disconnected on this device", false);
        }
        removeClosed();
        return true;
    }

    Connection* find(std::uint64_t id) const {
        for (const auto& connection : connections_)
            if (connection->id == id && !connection->closed)
                return connection.get();
        return nullptr;
    }

    // The one connection the main thread knows of: an own connect, or an incoming connection
    // whose handshake reached the pairing (invariant 2).
    Connection* engaged() const { return engagedId_ ? find(engagedId_) : nullptr; }

    Connection* engagedWithId(std::uint64_t id) const {
        return id != 0 && id == engagedId_ ? find(id) : nullptr;
    }

    void removeClosed() {
        std::erase_if(connections_, [](const auto& connection) { return connection->closed; });
    }

    void post(LinkEvent event) { sink_(std::move(event)); }

    // ---- Discovery ----

    void sendAnnouncement(const Announce& announce) {
        if (discoveryFd_ < 0)
            return;
        std::vector<SocketAddress> targets = announce.targets;
        if (announce.broadcast) {
            auto broadcasts = interfaceBroadcastAddresses(announce.broadcastPort);
            targets.insert(targets.end(), broadcasts.begin(), broadcasts.end());
            if (auto loopback = numericAddress("127.255.255.255", announce.broadcastPort))
                targets.push_back(*loopback);
        }
        for (const auto& target : targets)
            ::sendto(discoveryFd_, announce.datagram.data(), announce.datagram.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&target.storage), target.size);
    }

    void receiveDatagrams() {
        // A bounded number per wake-up, so a flood cannot keep the connection from being served.
        for (int round = 0; round < 64; ++round) {
            std::uint8_t buffer[kPeerDatagramMaxSize + 1];
            sockaddr_storage source{};
            socklen_t sourceSize = sizeof source;
            ssize_t size = ::recvfrom(discoveryFd_, buffer, sizeof buffer, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&source), &sourceSize);
            if (size < 0)
                return;
            if (std::size_t(size) > kPeerDatagramMaxSize)
                continue;
            auto announcement = parsePeerAnnouncement({buffer, std::size_t(size)});
            if (!announcement || announcement->sessionId != sessionID_ ||
                announcement->instanceId == instanceId_)
                continue;
            LinkEvent event{LinkEvent::Kind::Heard};
            event.announcement = std::move(*announcement);
            event.host = hostText(source);
            post(std::move(event));
        }
    }

    // ---- Making connections ----

    void startStep(Connection& connection, Step step) {
        connection.step = step;
        if (step == Step::Pairing || step == Step::Open)
            connection.stepDeadline.reset();
        else
            connection.stepDeadline = Clock::now().addingTimeInterval(handshakeStepTimeout_);
    }

    // Invariant 7: a connection that has not finished its step in time goes, whoever opened it.
    void expireHandshakes() {
        const Date now = Clock::now();
        for (auto& connection : connections_) {
            if (connection->closed || !connection->stepDeadline ||
                now.timeIntervalSinceDate(*connection->stepDeadline) < 0)
                continue;
            fail(*connection, connection->step == Step::Connecting
                                  ? "the other device did not answer the connection"
                                  : "the other device did not answer the handshake in time");
        }
    }

    std::size_t handshakesWaiting() const {
        return std::size_t(std::count_if(connections_.begin(), connections_.end(), [&](auto& c) {
            return !c->closed && c->id != engagedId_;
        }));
    }

    void acceptConnections() {
        while (true) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (engaged()) { // one pairing or connection at a time
                ::close(fd);
                continue;
            }
            // Strangers that connect and say nothing wait beside each other, so none of them
            // holds the door; past the cap the one waiting longest makes room.
            if (handshakesWaiting() >= kWaitingHandshakesMax) {
                for (auto& connection : connections_)
                    if (!connection->closed && connection->id != engagedId_) {
                        endConnection(*connection, false, "too many connections at once", false);
                        break;
                    }
                removeClosed();
            }
            auto connection = std::make_unique<Connection>();
            connection->id = nextPeerConnectionId();
            connection->fd = fd;
            connection->initiator = false;
            startStep(*connection, Step::AwaitingHello);
            connections_.push_back(std::move(connection));
        }
    }

    void startConnection(const Connect& connect) {
        if (engaged()) {
            LinkEvent event{LinkEvent::Kind::Ended, connect.connection};
            event.reason = "another pairing is under way";
            post(std::move(event));
            return;
        }
        int fd = ::socket(connect.address.storage.ss_family,
                          SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        auto owned = std::make_unique<Connection>();
        owned->id = connect.connection;
        owned->fd = fd;
        owned->initiator = true;
        owned->expectedPeer = connect.expectedPeer;
        startStep(*owned, Step::Connecting);
        Connection& connection = *owned;
        connections_.push_back(std::move(owned));
        engagedId_ = connection.id;
        if (fd < 0 || (::connect(fd, reinterpret_cast<const sockaddr*>(&connect.address.storage),
                                 connect.address.size) != 0 &&
                       errno != EINPROGRESS))
            endConnection(connection, false, std::string("cannot connect: ") + std::strerror(errno),
                          true);
    }

    // ---- The connection ----

    void workConnection(Connection& connection, short revents) {
        if (connection.step == Step::Connecting) {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP)))
                return;
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0)
                return endConnection(connection, false,
                                     std::string("cannot connect: ") + std::strerror(error), true);
            startStep(connection, Step::AwaitingHello);
            queueHello(connection, PeerHello::Kind::Commitment,
                       peerKeyCommitment(connection.keys.publicKey()));
        }
        if (revents & (POLLIN | POLLHUP | POLLERR))
            readConnection(connection);
        if (!connection.closed && !connection.outbox.empty())
            flushConnection(connection);
    }

    void readConnection(Connection& connection) {
        std::size_t total = 0;
        while (!connection.closed && total < 4 * kReadChunkSize) {
            std::uint8_t buffer[16 * 1024];
            ssize_t size = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (size == 0)
                return endConnection(connection, connection.step == Step::Pairing,
                                     connection.step == Step::Pairing
                                         ? "the other device cancelled the pairing"
                                         : "the other device closed the connection",
                                     true);
            if (size < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                if (errno == EINTR)
                    continue;
                return endConnection(connection, connection.step == Step::Pairing,
                                     std::string("the connection broke: ") + std::strerror(errno),
                                     true);
            }
            total += std::size_t(size);
            connection.reader.append({buffer, std::size_t(size)});
            readFrames(connection);
        }
    }

    void readFrames(Connection& connection) {
        Bytes frame;
        while (!connection.closed && !connection.closeWhenFlushed) {
            auto status = connection.reader.next(frame);
            if (status == PeerFrameReader::Status::NeedMore)
                return;
            if (status == PeerFrameReader::Status::TooLong)
                return fail(connection, "a frame longer than the largest allowed");
            if (connection.step == Step::Pairing || connection.step == Step::Open)
                openFrame(connection, frame);
            else
                readHello(connection, frame);
        }
    }

    void readHello(Connection& connection, const Bytes& frame) {
        auto hello = parsePeerHello(frame);
        if (!hello || hello->sessionId != sessionID_ || hello->instanceId == instanceId_)
            return fail(connection, "the other side is not a session of this program");
        if (connection.initiator) {
            if (hello->kind != PeerHello::Kind::PublicKey ||
                hello->instanceId != connection.expectedPeer)
                return fail(connection, "the other side answered out of turn");
            connection.theirHello = *hello;
            queueHello(connection, PeerHello::Kind::Reveal, connection.keys.publicKey());
            return beginPairing(connection, {instanceId_, hello->instanceId,
                                             connection.keys.publicKey(), hello->key});
        }
        if (connection.step == Step::AwaitingHello) {
            if (hello->kind != PeerHello::Kind::Commitment)
                return fail(connection, "the other side answered out of turn");
            connection.theirHello = *hello;
            startStep(connection, Step::AwaitingReveal);
            return queueHello(connection, PeerHello::Kind::PublicKey, connection.keys.publicKey());
        }
        if (hello->kind != PeerHello::Kind::Reveal ||
            hello->instanceId != connection.theirHello.instanceId ||
            peerKeyCommitment(hello->key) != connection.theirHello.key)
            return fail(connection, "the other side's key does not match its commitment");
        beginPairing(connection,
                     {hello->instanceId, instanceId_, hello->key, connection.keys.publicKey()});
    }

    void beginPairing(Connection& connection, const PeerTranscript& transcript) {
        if (!connection.initiator) {
            // An incoming handshake that finished while another pairing is under way.
            if (engaged())
                return fail(connection, "another pairing is under way");
            engagedId_ = connection.id;
        }
        const PeerKey& theirKey =
            connection.initiator ? transcript.responderKey : transcript.initiatorKey;
        auto secret = connection.keys.sharedSecret(theirKey);
        if (!secret)
            return fail(connection, "the other side's key is unusable");
        auto keys = derivePeerSessionKeys(*secret, transcript);
        connection.sealer.emplace(connection.initiator ? keys.initiatorToResponder
                                                       : keys.responderToInitiator);
        connection.opener.emplace(connection.initiator ? keys.responderToInitiator
                                                       : keys.initiatorToResponder);
        connection.reader.setMaxFrameSize(kPeerSealedFrameMaxSize);
        startStep(connection, Step::Pairing);
        LinkEvent event{LinkEvent::Kind::PairingBegan, connection.id};
        event.peerID = peerInstanceIdText(connection.theirHello.instanceId);
        event.displayName = connection.theirHello.displayName;
        event.code = peerPairingCode(transcript);
        post(std::move(event));
    }

    void openFrame(Connection& connection, const Bytes& frame) {
        auto plain = connection.opener->open(frame);
        if (!plain || plain->empty())
            return fail(connection, "a frame was damaged, replayed or out of order");
        std::uint8_t kind = (*plain)[0];
        bool decision = kind == kSealedAccept || kind == kSealedDecline;
        if (connection.step == Step::Pairing) {
            if (!decision || plain->size() != 1 || connection.remoteAccepted)
                return fail(connection, "the other side sent data before the pairing was accepted");
            if (kind == kSealedDecline)
                return endConnection(connection, true, "the other device declined the pairing",
                                     true);
            connection.remoteAccepted = true;
            return openIfBothAccepted(connection);
        }
        if (kind != kSealedMessage)
            return fail(connection, "the other side repeated its pairing answer");
        LinkEvent event{LinkEvent::Kind::Message, connection.id};
        plain->erase(plain->begin());
        event.data = std::move(*plain);
        post(std::move(event));
    }

    void decidePairing(Connection& connection, bool accept) {
        if (connection.step != Step::Pairing || connection.localAccepted)
            return;
        if (!accept) {
            // The other side learns of it from the decline, or from the closed socket.
            queueSealed(connection, kSealedDecline, {});
            connection.closeWhenFlushed = true;
            return;
        }
        connection.localAccepted = true;
        queueSealed(connection, kSealedAccept, {});
        openIfBothAccepted(connection);
    }

    void openIfBothAccepted(Connection& connection) {
        if (!connection.localAccepted || !connection.remoteAccepted)
            return;
        startStep(connection, Step::Open);
        post(LinkEvent{LinkEvent::Kind::Paired, connection.id});
    }

    void queueHello(Connection& connection, PeerHello::Kind kind, const PeerKey& key) {
        PeerHello hello{kind, sessionID_, instanceId_, displayName_, key};
        connection.outbox.push_back(framePeerBody(encodePeerHello(hello)));
    }

    void queueSealed(Connection& connection, std::uint8_t kind,
                     std::span<const std::uint8_t> payload) {
        Bytes plain;
        plain.reserve(payload.size() + 1);
        plain.push_back(kind);
        plain.insert(plain.end(), payload.begin(), payload.end());
        auto frame = connection.sealer->seal(plain);
        if (!frame)
            return fail(connection, "a message could not be sealed");
        connection.outbox.push_back(std::move(*frame));
    }

    void flushConnection(Connection& connection) {
        while (!connection.outbox.empty()) {
            const Bytes& front = connection.outbox.front();
            ssize_t sent = ::send(connection.fd, front.data() + connection.outboxOffset,
                                  front.size() - connection.outboxOffset, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                if (errno == EINTR)
                    continue;
                return endConnection(connection, connection.step == Step::Pairing,
                                     std::string("the connection broke: ") + std::strerror(errno),
                                     true);
            }
            connection.outboxOffset += std::size_t(sent);
            if (connection.outboxOffset == front.size()) {
                connection.outbox.pop_front();
                connection.outboxOffset = 0;
            }
        }
        if (connection.closeWhenFlushed)
            endConnection(connection, true, "the pairing was declined on this device", true);
    }

    void fail(Connection& connection, const std::string& reason) {
        endConnection(connection, connection.step == Step::Pairing, reason, true);
    }

    // Closes the connection; `report` tells the main thread (it already knows of a local end).
    // Only the engaged connection is reported: the main thread never heard of the others.
    void endConnection(Connection& connection, bool declined, const std::string& reason,
                       bool report) {
        if (connection.closed)
            return;
        connection.closed = true;
        if (connection.fd >= 0) {
            // Read what is left first: closing with unread bytes resets the connection, and the
            // other side could lose a decline still on its way to it.
            ::shutdown(connection.fd, SHUT_WR);
            std::uint8_t buffer[4096];
            for (int round = 0; round < 16 && ::recv(connection.fd, buffer, sizeof buffer, 0) > 0;
                 ++round) {
            }
            ::close(connection.fd);
            connection.fd = -1;
        }
        const bool wasEngaged = connection.id == engagedId_;
        if (wasEngaged)
            engagedId_ = 0;
        if (!report || !wasEngaged)
            return;
        LinkEvent event{LinkEvent::Kind::Ended, connection.id};
        event.declined = declined;
        event.reason = reason;
        post(std::move(event));
    }

    // Fixed at creation, read by the link thread only.
    const std::string sessionID_;
    const PeerInstanceId instanceId_;
    const std::string displayName_;
    const TimeInterval handshakeStepTimeout_;
    const EventSink sink_;

    std::mutex mutex_;
    std::deque<LinkCommand> commands_; // under mutex_
    int wakeFd_ = -1;
    std::thread thread_;

    // The link thread's own.
    int discoveryFd_ = -1;
    int listenFd_ = -1;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::uint64_t engagedId_ = 0;
};

} // namespace peer_detail

// ---- The main thread's side ----

namespace {

struct PeerRunChoices {
    std::mutex mutex;
    std::optional<std::uint16_t> discoveryPort;
    std::optional<std::vector<PeerAddress>> announcementTargets;
};

PeerRunChoices& peerRunChoices() {
    static PeerRunChoices choices;
    return choices;
}

std::optional<std::uint16_t> parsePeerPort(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<PeerAddress> PeerAddress::parse(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const auto portNumber = parsePeerPort(port);
    std::string hostText(host);
    in6_addr scratch{};
    const bool numeric = ::inet_pton(AF_INET, hostText.c_str(), &scratch) == 1 ||
                         ::inet_pton(AF_INET6, hostText.c_str(), &scratch) == 1;
    if (!portNumber || !numeric)
        return std::nullopt;
    return PeerAddress{std::move(hostText), *portNumber};
}

PeerSessionSettings PeerSessionSettings::standard() {
    PeerSessionSettings settings;
    settings.discoveryPort = kPeerDiscoveryPort;
    auto defaults = UserDefaults::standardUserDefaults();
    if (auto stored = defaults->stringForKey(kDiscoveryPortSettingKey))
        settings.discoveryPort = parsePeerPort(*stored).value_or(kPeerDiscoveryPort);
    if (auto stored = defaults->stringArrayForKey(kDiscoveryTargetsSettingKey)) {
        for (const auto& text : *stored)
            if (auto address = PeerAddress::parse(text))
                settings.announcementTargets.push_back(std::move(*address));
    }
    auto& choices = peerRunChoices();
    std::lock_guard lock(choices.mutex);
    if (choices.discoveryPort)
        settings.discoveryPort = *choices.discoveryPort;
    if (choices.announcementTargets)
        settings.announcementTargets = *choices.announcementTargets;
    return settings;
}

void PeerSessionSettings::setRunChoices(
    std::optional<std::uint16_t> discoveryPort,
    std::optional<std::vector<PeerAddress>> announcementTargets) {
    auto& choices = peerRunChoices();
    std::lock_guard lock(choices.mutex);
    choices.discoveryPort = discoveryPort;
    choices.announcementTargets = std::move(announcementTargets);
}

struct PeerSession::State {
    enum class Phase { Idle, Connecting, Pairing, Connected };

    struct HeardPeer {
        std::string displayName;
        std::string host;
        std::uint16_t tcpPort = 0;
        PeerInstanceId instanceId{};
        Date lastHeard;
    };

    PeerSession* owner = nullptr;
    std::string sessionID;
    std::string displayName;
    PeerInstanceId instanceId{};
    std::string ownPeerID;
    PeerSessionSettings settings;

    std::weak_ptr<PeerSessionDelegate> delegate;
    std::weak_ptr<PeerPairingDelegate> pairingDelegate;
    DataReceiveHandler dataReceiveHandler;

    bool available = false;
    bool discoveryUsable = false;
    std::uint16_t discoveryPort = 0;
    std::uint16_t listeningPort = 0;
    std::vector<peer_detail::SocketAddress> announcementTargets;
    std::map<std::string, HeardPeer> heard;
    std::shared_ptr<Timer> announceTimer;

    Phase phase = Phase::Idle;
    std::uint64_t connection = 0;
    std::string partnerID;
    std::optional<std::string> code;

    std::shared_ptr<Timer> idleTimer;
    Date lastActivity;
    bool idleSuspended = false;

    std::unique_ptr<peer_detail::PeerLink> link;

    std::weak_ptr<PeerSession> weakOwner() const { return owner->weak_from_this(); }
    void start();
    void stop();
    void updateDiscoveryUsable();
    void announceTick();
    void reportPeerState(const std::string& peerID, PeerState state);
    void notifyPeersChanged();
    void touchIdleTimeout();
    void armIdleTimer(TimeInterval delay);
    void idleTimerFired();
    void endCurrent(bool declined, std::string reason);
    void handleLinkEvent(peer_detail::LinkEvent& event);
};

namespace {

void checkPeerSessionMainThread(const char* operation) {
    if (!Queue::isMainThread())
        reportProgrammingError(std::string("PeerSession::") + operation +
                               " called off the main thread");
}

} // namespace

PeerSession::PeerSession(std::unique_ptr<State> state) : state_(std::move(state)) {
    state_->owner = this;
}

std::shared_ptr<PeerSession> PeerSession::make(std::string sessionID, std::string displayName,
                                               PeerSessionSettings settings) {
    auto state = std::make_unique<State>();
    state->sessionID = sessionID.substr(0, kPeerSessionIdMaxSize);
    state->displayName = std::move(displayName);
    state->instanceId = makePeerInstanceId();
    state->ownPeerID = peerInstanceIdText(state->instanceId);
    state->settings = std::move(settings);
    for (const auto& target : state->settings.announcementTargets)
        if (auto address = peer_detail::numericAddress(target.host, target.port))
            state->announcementTargets.push_back(*address);
    auto session = std::make_shared<PeerSession>(std::move(state));
    std::weak_ptr<PeerSession> weakSession = session;
    // Runs on the link thread: it only hands the event to the main queue.
    auto sink = [weakSession](peer_detail::LinkEvent event) {
        Queue::main().async([weakSession, event = std::move(event)]() mutable {
            if (auto strongSession = weakSession.lock())
                strongSession->state_->handleLinkEvent(event);
        });
    };
    auto& created = *session->state_;
    created.link = std::make_unique<peer_detail::PeerLink>(
        created.sessionID, created.instanceId, created.displayName,
        created.settings.handshakeStepTimeout, std::move(sink));
    return session;
}

void PeerSession::stopAllLinks() {
    std::lock_guard lock(peer_detail::liveLinksMutex);
    for (auto* link : peer_detail::liveLinks)
        link->stop();
}

PeerSession::~PeerSession() {
    if (state_->announceTimer)
        state_->announceTimer->invalidate();
    if (state_->idleTimer)
        state_->idleTimer->invalidate();
    state_->link.reset(); // stops and joins the link thread, which closes the sockets
}

const std::string& PeerSession::sessionID() const {
    return state_->sessionID;
}
const std::string& PeerSession::displayName() const {
    return state_->displayName;
}
const std::string& PeerSession::peerID() const {
    return state_->ownPeerID;
}

std::optional<std::string> PeerSession::displayNameForPeer(const std::string& peerID) const {
    auto found = state_->heard.find(peerID);
    if (found != state_->heard.end())
        return found->second.displayName;
    return std::nullopt;
}

void PeerSession::setDelegate(std::weak_ptr<PeerSessionDelegate> delegate) {
    state_->delegate = std::move(delegate);
}
void PeerSession::setPairingDelegate(std::weak_ptr<PeerPairingDelegate> delegate) {
    state_->pairingDelegate = std::move(delegate);
}
void PeerSession::setDataReceiveHandler(DataReceiveHandler handler) {
    state_->dataReceiveHandler = std::move(handler);
}

bool PeerSession::isAvailable() const {
    return state_->available;
}

void PeerSession::setAvailable(bool available) {
    checkPeerSessionMainThread("setAvailable");
    if (available == state_->available)
        return;
    state_->available = available;
    if (available)
        state_->start();
    else
        state_->stop();
}

void PeerSession::State::start() {
    // Binding is quick and tells at once what can be used; the link thread does the rest.
    int discoverySocket = -1;
    if (settings.discoveryEnabled)
        discoverySocket = peer_detail::boundSocket(SOCK_DGRAM, settings.discoveryAddress,
                                                   settings.discoveryPort, settings.broadcast);
    int listeningSocket = peer_detail::boundSocket(SOCK_STREAM, settings.listenAddress, 0, false);
    discoveryPort = discoverySocket >= 0 ? peer_detail::boundPort(discoverySocket) : 0;
    listeningPort = listeningSocket >= 0 ? peer_detail::boundPort(listeningSocket) : 0;
    link->post(peer_detail::AdoptSockets{discoverySocket, listeningSocket});
    updateDiscoveryUsable();
    announceTimer =
        Timer::scheduledTimer(settings.announceInterval, true, [weakSession = weakOwner()](Timer&) {
            if (auto session = weakSession.lock())
                session->state_->announceTick();
        });
    announceTick();
}

void PeerSession::State::stop() {
    if (announceTimer)
        announceTimer->invalidate();
    announceTimer.reset();
    link->post(peer_detail::CloseSockets{});
    discoveryPort = listeningPort = 0;
    discoveryUsable = false;
    bool hadPeers = !heard.empty();
    heard.clear();
    if (hadPeers)
        notifyPeersChanged();
}

void PeerSession::State::updateDiscoveryUsable() {
    bool hasInterface = settings.broadcast &&
                        !peer_detail::interfaceBroadcastAddresses(settings.discoveryPort).empty();
    discoveryUsable =
        discoveryPort != 0 && listeningPort != 0 && (hasInterface || !announcementTargets.empty());
}

bool PeerSession::isDiscoveryUsable() const {
    return state_->discoveryUsable;
}

void PeerSession::addAnnouncementTarget(const std::string& host, std::uint16_t port) {
    checkPeerSessionMainThread("addAnnouncementTarget");
    auto address = peer_detail::numericAddress(host, port);
    if (!address)
        return;
    state_->announcementTargets.push_back(*address);
    if (state_->available)
        state_->updateDiscoveryUsable();
}

std::uint16_t PeerSession::discoveryPort() const {
    return state_->discoveryPort;
}
std::uint16_t PeerSession::listeningPort() const {
    return state_->listeningPort;
}

std::vector<NearbyPeer> PeerSession::peers() const {
    std::vector<NearbyPeer> list;
    for (const auto& [peerID, peer] : state_->heard)
        list.push_back({peerID, peer.displayName});
    std::stable_sort(list.begin(), list.end(), [](const NearbyPeer& a, const NearbyPeer& b) {
        return a.displayName < b.displayName;
    });
    return list;
}

void PeerSession::State::announceTick() {
    if (!available)
        return;
    // Forget the peers not heard for a while.
    Date now = Clock::now();
    std::vector<std::string> gone;
    for (const auto& [peerID, peer] : heard)
        if (now.timeIntervalSinceDate(peer.lastHeard) >= settings.peerLifetime)
            gone.push_back(peerID);
    for (const auto& peerID : gone)
        heard.erase(peerID);
    if (!gone.empty()) {
        for (const auto& peerID : gone)
            reportPeerState(peerID, PeerState::Unavailable);
        notifyPeersChanged();
    }
    // A session that is pairing or paired stops announcing: nobody else should try it.
    if (phase == Phase::Idle && discoveryPort != 0 && listeningPort != 0) {
        PeerAnnouncement announcement{sessionID, instanceId, displayName, listeningPort};
        link->post(peer_detail::Announce{encodePeerAnnouncement(announcement), announcementTargets,
                                         settings.broadcast, settings.discoveryPort});
    }
}

void PeerSession::State::reportPeerState(const std::string& peerID, PeerState state) {
    // Invariant 6: others come and go only while no connection is being made or held.
    if ((state == PeerState::Available || state == PeerState::Unavailable) && phase != Phase::Idle)
        return;
    if (auto strongDelegate = delegate.lock())
        strongDelegate->sessionPeerDidChangeState(*owner, peerID, state);
}

void PeerSession::State::notifyPeersChanged() {
    if (auto strongDelegate = pairingDelegate.lock())
        strongDelegate->sessionPeersDidChange(*owner);
}

bool PeerSession::connectToPeer(const std::string& peerID) {
    checkPeerSessionMainThread("connectToPeer");
    auto& state = *state_;
    auto found = state.heard.find(peerID);
    if (found == state.heard.end() || state.phase != State::Phase::Idle)
        return false;
    auto address = peer_detail::numericAddress(found->second.host, found->second.tcpPort);
    if (!address)
        return false;
    state.phase = State::Phase::Connecting;
    state.connection = peer_detail::nextPeerConnectionId();
    state.partnerID = peerID;
    state.code.reset();
    state.link->post(peer_detail::Connect{state.connection, *address, found->second.instanceId});
    state.touchIdleTimeout();
    return true;
}

void PeerSession::acceptPairing() {
    checkPeerSessionMainThread("acceptPairing");
    if (state_->phase == State::Phase::Pairing)
        state_->link->post(peer_detail::Decide{state_->connection, true});
}

void PeerSession::declinePairing() {
    checkPeerSessionMainThread("declinePairing");
    auto& state = *state_;
    if (state.phase != State::Phase::Pairing && state.phase != State::Phase::Connecting)
        return;
    if (state.phase == State::Phase::Pairing)
        state.link->post(peer_detail::Decide{state.connection, false});
    else
        state.link->post(peer_detail::Drop{state.connection});
    state.endCurrent(true, "the pairing was declined on this device");
}

std::optional<std::string> PeerSession::pairingCode() const {
    return state_->code;
}

bool PeerSession::sendDataToPeer(const Bytes& data, const std::string& peerID, std::string* error) {
    checkPeerSessionMainThread("sendDataToPeer");
    auto& state = *state_;
    auto refuse = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (state.phase != State::Phase::Connected || peerID != state.partnerID)
        return refuse("cannot send to peer '" + peerID + "': it is not connected");
    if (data.size() > kPeerMessageMaxSize)
        return refuse("cannot send " + std::to_string(data.size()) + " bytes to peer '" + peerID +
                      "': the largest message is " + std::to_string(kPeerMessageMaxSize) +
                      " bytes");
    state.link->post(peer_detail::Send{state.connection, data});
    state.touchIdleTimeout();
    return true;
}

std::optional<std::string> PeerSession::connectedPeer() const {
    if (state_->phase == State::Phase::Connected)
        return state_->partnerID;
    return std::nullopt;
}

void PeerSession::disconnectFromAllPeers() {
    checkPeerSessionMainThread("disconnectFromAllPeers");
    auto& state = *state_;
    if (state.phase == State::Phase::Idle)
        return;
    state.link->post(peer_detail::Drop{state.connection});
    state.endCurrent(true, "disconnected on this device");
}

void PeerSession::suspendIdleTimeout() {
    checkPeerSessionMainThread("suspendIdleTimeout");
    state_->idleSuspended = true;
}

void PeerSession::resumeIdleTimeout() {
    checkPeerSessionMainThread("resumeIdleTimeout");
    if (!state_->idleSuspended)
        return;
    state_->idleSuspended = false;
    if (state_->phase != State::Phase::Idle)
        state_->touchIdleTimeout();
}

void PeerSession::State::touchIdleTimeout() {
    lastActivity = Clock::now();
    if (idleTimer && idleTimer->isValid())
        return; // it looks at the last activity when it fires
    armIdleTimer(settings.idleTimeout);
}

void PeerSession::State::armIdleTimer(TimeInterval delay) {
    idleTimer = Timer::scheduledTimer(delay, false, [weakSession = weakOwner()](Timer&) {
        if (auto session = weakSession.lock())
            session->state_->idleTimerFired();
    });
}

void PeerSession::State::idleTimerFired() {
    if (phase == Phase::Idle || idleSuspended)
        return; // resumeIdleTimeout arms it again
    TimeInterval idle = Clock::now().timeIntervalSinceDate(lastActivity);
    if (idle < settings.idleTimeout)
        return armIdleTimer(settings.idleTimeout - idle);
    link->post(peer_detail::Drop{connection});
    endCurrent(phase == Phase::Pairing,
               "no traffic for " + std::to_string(static_cast<long>(idle)) + " seconds");
}

// Leaves the current phase at once (invariant 5) and tells the delegates through the main queue,
// so a delegate that starts anew from its callback never runs inside its own call into us.
void PeerSession::State::endCurrent(bool declined, std::string reason) {
    auto endedPhase = phase;
    auto partner = partnerID;
    phase = Phase::Idle;
    connection = 0;
    code.reset();
    if (idleTimer)
        idleTimer->invalidate();
    idleTimer.reset();
    idleSuspended = false;
    Queue::main().async(
        [weakSession = weakOwner(), endedPhase, partner, declined, reason = std::move(reason)] {
            auto session = weakSession.lock();
            if (!session)
                return;
            if (endedPhase == Phase::Connected)
                session->state_->reportPeerState(partner, PeerState::Disconnected);
            else if (auto strongDelegate = session->state_->pairingDelegate.lock())
                strongDelegate->sessionPairingDidEnd(*session, partner, declined, reason);
        });
}

void PeerSession::State::handleLinkEvent(peer_detail::LinkEvent& event) {
    switch (event.kind) {
    case peer_detail::LinkEvent::Kind::Heard: {
        if (!available)
            return;
        auto peerID = peerInstanceIdText(event.announcement.instanceId);
        auto [entry, isNew] = heard.try_emplace(peerID);
        auto& peer = entry->second;
        bool changed = isNew || peer.displayName != event.announcement.displayName;
        peer.displayName = event.announcement.displayName;
        peer.host = event.host;
        peer.tcpPort = event.announcement.tcpPort;
        peer.instanceId = event.announcement.instanceId;
        peer.lastHeard = Clock::now();
        if (isNew)
            reportPeerState(peerID, PeerState::Available);
        if (changed)
            notifyPeersChanged();
        return;
    }
    case peer_detail::LinkEvent::Kind::PairingBegan:
        // An incoming connection while idle, the answer to our own connect, or an incoming one
        // the link took while our connect was on its way (the link then ends ours as busy).
        if (phase == Phase::Pairing || phase == Phase::Connected) {
            link->post(peer_detail::Drop{event.connection});
            return;
        }
        phase = Phase::Pairing;
        connection = event.connection;
        partnerID = event.peerID;
        code = event.code;
        touchIdleTimeout();
        if (auto strongDelegate = pairingDelegate.lock())
            strongDelegate->sessionDidBeginPairing(*owner, event.peerID, event.displayName,
                                                   event.code);
        return;
    case peer_detail::LinkEvent::Kind::Paired:
        if (event.connection != connection || phase != Phase::Pairing)
            return;
        phase = Phase::Connected;
        touchIdleTimeout();
        if (auto strongDelegate = pairingDelegate.lock())
            strongDelegate->sessionDidPair(*owner, partnerID);
        reportPeerState(partnerID, PeerState::Connected);
        return;
    case peer_detail::LinkEvent::Kind::Message:
        if (event.connection != connection || phase != Phase::Connected)
            return;
        touchIdleTimeout();
        if (dataReceiveHandler)
            dataReceiveHandler(event.data, partnerID);
        return;
    case peer_detail::LinkEvent::Kind::Ended:
        if (event.connection != connection || phase == Phase::Idle)
            return;
        endCurrent(event.declined, event.reason);
        return;
    }
}

} // namespace platform
