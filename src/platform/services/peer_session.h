// A session with one nearby device: discovery on the local network, a pairing step the two users
// confirm by comparing a six-digit code, then whole messages both ways over an encrypted TCP
// connection.
//
// Every session announces itself while it is available and lists the others of the same session
// id that it hears (peers()). Connecting to one of them, or being connected to, starts a pairing:
// both sides are told the other's name and the code, and each user accepts or declines. Only
// when both accepted is the peer reported connected; from then on sendDataToPeer() delivers each
// message whole, in order, to the other side's data receive handler. Everything a caller sees
// arrives on the main queue; the sockets are worked on a thread of the session's own.
//
//   auto session = platform::PeerSession::make("ZembraLedrixSync", deviceName);
//   session->setDelegate(driver);              // peer state changes
//   session->setPairingDelegate(picker);       // peers found, the code to confirm
//   session->setDataReceiveHandler([](const platform::Bytes& data, const std::string& peer) {});
//   session->setAvailable(true);
//   ...
//   session->connectToPeer(peerID);            // the user tapped a peer
//   session->acceptPairing();                  // the user saw the same code on both screens
//   session->sendDataToPeer(archive, peerID);
//   session->disconnectFromAllPeers();
//
// The design notes (invariants, states) are at the top of peer_session.cpp.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PeerSession;

enum class PeerState { Available, Unavailable, Connected, Disconnected };

struct NearbyPeer {
    std::string peerID;
    std::string displayName;
};

// A place to announce to, given by address: a numeric IPv4 or IPv6 host and a UDP port.
struct PeerAddress {
    std::string host;
    std::uint16_t port = 0;

    // "192.168.1.20:47812" or "[::1]:47812": a numeric host (no name lookup) and a port from 1 to
    // 65535; nothing for any other text.
    static std::optional<PeerAddress> parse(std::string_view text);
    bool operator==(const PeerAddress&) const = default;
};

// Where a session looks for others and how long it waits. standard() gives the program's
// settings; a default-made one lets the system choose the discovery port, which tests use with
// loopback addresses and explicit announcement targets.
struct PeerSessionSettings {
    // No discovery at all: the session neither announces nor listens for announcements.
    bool discoveryEnabled = true;
    // The UDP port announcements go to and are received on; 0 lets the system choose (then only
    // explicit announcement targets can reach this session).
    std::uint16_t discoveryPort = 0;
    std::string discoveryAddress = "0.0.0.0"; // where announcements are received
    // Announce to the broadcast address of every network interface that is up, and to
    // 127.255.255.255 so two programs on one machine find each other.
    bool broadcast = true;
    // Where TCP connections are taken; the port is always chosen by the system and announced.
    std::string listenAddress = "0.0.0.0";
    TimeInterval announceInterval = 1;
    // A peer not heard for this long leaves the list.
    TimeInterval peerLifetime = 4;
    // A session with no traffic for this long ends (pairing included).
    TimeInterval idleTimeout = 120;
    // Each step of a connection before the pairing (the connect, each hello of the handshake)
    // must end within this; a connection that says nothing goes.
    TimeInterval handshakeStepTimeout = 10;
    // Extra places to announce to, for networks that drop broadcasts and for two programs on one
    // machine that use different discovery ports.
    std::vector<PeerAddress> announcementTargets;

    // The program's settings: broadcast, a 120 s idle time-out, and the discovery port and
    // announcement targets of this run's command line, else of the device settings
    // (kDiscoveryPortSettingKey, kDiscoveryTargetsSettingKey), else kPeerDiscoveryPort and none.
    // Stored values that do not read as a port or as "host:port" are left out.
    static PeerSessionSettings standard();

    // The device settings read by standard(): a number, and an array of "host:port" texts.
    static constexpr const char* kDiscoveryPortSettingKey = "PeerDiscoveryPort";
    static constexpr const char* kDiscoveryTargetsSettingKey = "PeerDiscoveryTargets";

    // What this run's command line chose (--peer-port, --peer-targets); they win over the device
    // settings for sessions made from now on and are not stored. Nothing clears a choice.
    static void setRunChoices(std::optional<std::uint16_t> discoveryPort,
                              std::optional<std::vector<PeerAddress>> announcementTargets);
};

// Told of the connected peer's states (Connected, Disconnected) and, while no peer is connected,
// of peers that come and go (Available, Unavailable).
class PeerSessionDelegate {
public:
    virtual ~PeerSessionDelegate() = default;
    virtual void sessionPeerDidChangeState(PeerSession& session, const std::string& peerID,
                                           PeerState state) = 0;
};

// The picker's side of a session: the list of peers and the pairing step.
class PeerPairingDelegate {
public:
    virtual ~PeerPairingDelegate() = default;
    virtual void sessionPeersDidChange(PeerSession&) {}
    // A connection is up and both sides derived `code`; the user is to accept or decline.
    virtual void sessionDidBeginPairing(PeerSession&, const std::string& /*peerID*/,
                                        const std::string& /*displayName*/,
                                        const std::string& /*code*/) {}
    // Both users accepted: the peer is connected.
    virtual void sessionDidPair(PeerSession&, const std::string& /*peerID*/) {}
    // The pairing ended without a connection. `declined`: a user declined or cancelled on one
    // side, or the other side went away after the code was shown; otherwise the connection could
    // not be made or broke during the handshake (`reason` says how).
    virtual void sessionPairingDidEnd(PeerSession&, const std::string& /*peerID*/,
                                      bool /*declined*/, const std::string& /*reason*/) {}
};

class PeerSession : public std::enable_shared_from_this<PeerSession> {
public:
    using DataReceiveHandler = std::function<void(const Bytes& data, const std::string& peerID)>;

    static std::shared_ptr<PeerSession>
    make(std::string sessionID, std::string displayName,
         PeerSessionSettings settings = PeerSessionSettings::standard());
    ~PeerSession();
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    // Ends the sockets' threads of every session still alive, their connections closed as by
    // the session's end; for the program as it quits, before the libraries those threads use
    // (the ciphers) are torn down at exit. A session used afterwards neither sends nor hears.
    static void stopAllLinks();

    const std::string& sessionID() const;
    const std::string& displayName() const;
    // This session's own id as the others see it.
    const std::string& peerID() const;
    std::optional<std::string> displayNameForPeer(const std::string& peerID) const;

    void setDelegate(std::weak_ptr<PeerSessionDelegate> delegate);
    void setPairingDelegate(std::weak_ptr<PeerPairingDelegate> delegate);
    void setDataReceiveHandler(DataReceiveHandler handler);

    // Available: announcing, listening for announcements and taking connections.
    bool isAvailable() const;
    void setAvailable(bool available);

    // The peers heard recently, by display name.
    std::vector<NearbyPeer> peers() const;
    // False when discovery is off or found nothing it could use (no socket, no network interface
    // and no explicit target); the list then stays empty.
    bool isDiscoveryUsable() const;
    // An extra place to announce to, for networks that drop broadcasts: the host (a numeric
    // address) runs a session whose discovery port is `port`.
    void addAnnouncementTarget(const std::string& host, std::uint16_t port);
    std::uint16_t discoveryPort() const;
    std::uint16_t listeningPort() const;

    // Connects to a peer of the list and starts the pairing; false when the peer is unknown or a
    // pairing or connection is already under way.
    bool connectToPeer(const std::string& peerID);
    void acceptPairing();
    void declinePairing();
    std::optional<std::string> pairingCode() const;

    // Queues `data` for the connected peer, reliably and in order. False when `peerID` is not the
    // connected peer or the data is over the largest message (1 MiB); `error` then says why.
    bool sendDataToPeer(const Bytes& data, const std::string& peerID, std::string* error = nullptr);
    // The connected peer, if any.
    std::optional<std::string> connectedPeer() const;
    // Ends the pairing or connection at once, on both sides.
    void disconnectFromAllPeers();

    // The idle time-out is held while suspended (a question waits for the user) and starts over
    // on resume.
    void suspendIdleTimeout();
    void resumeIdleTimeout();

    // Internal: made through make().
    struct State;
    explicit PeerSession(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

} // namespace platform
