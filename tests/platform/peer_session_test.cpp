// Nearby-peer sessions on loopback: discovery, pairing, messages both ways, and every way a
// session ends.
#include "platform/services/peer_session.h"

#include "platform/foundation/user_defaults.h"

#include "peer_test_support.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Sizes of the random messages reach 2^20 bytes (the cap); under the sanitizers, which check every
// byte copied, they reach 2^14 apart from the messages at the cap, so the suite stays quick.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kLargestSizeExponent = 14;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
// Clang tells of its sanitizers through __has_feature, GCC through the __SANITIZE_ macros. The
// test stands in a nested #if because a preprocessor without __has_feature could not read it in a
// joined condition.
constexpr double kLargestSizeExponent = 14;
#else
constexpr double kLargestSizeExponent = 20;
#endif
#else
constexpr double kLargestSizeExponent = 20;
#endif

using peer_test::pumpUntil;
using peer_test::RawConnection;
using peer_test::TestPeer;
using platform::Bytes;
using platform::PeerState;

// The helpers take two sessions forward in stages: introduce() makes them find each other,
// beginPairing() goes on to the code, and pair() on to the connection. The raw helpers replace one
// side with a plain socket, so a test can send what a real session would not.
class PeerSessionTest : public ledrix::test::PlatformTest {
protected:
    // Each announces to the other's discovery port; both find each other.
    static void introduce(TestPeer& first, TestPeer& second) {
        first.session->addAnnouncementTarget("127.0.0.1", second.session->discoveryPort());
        second.session->addAnnouncementTarget("127.0.0.1", first.session->discoveryPort());
        advance(1); // the next announcement
        // Waits for exactly one peer on each side, so the helper suits tests in which these two
        // are alone.
        ASSERT_TRUE(pumpUntil([&] {
            return first.session->peers().size() == 1 && second.session->peers().size() == 1;
        }));
    }

    // `first` connects to `second`; both reach the code.
    static void beginPairing(TestPeer& first, TestPeer& second) {
        introduce(first, second);
        // introduce() left one entry in the list, so the first is `second`.
        ASSERT_TRUE(first.session->connectToPeer(first.session->peers().at(0).peerID));
        ASSERT_TRUE(pumpUntil([&] { return first.pairing->code && second.pairing->code; }));
    }

    // Both acceptances are given before waiting, because neither side connects on its own
    // acceptance alone.
    static void pair(TestPeer& first, TestPeer& second) {
        beginPairing(first, second);
        first.session->acceptPairing();
        second.session->acceptPairing();
        ASSERT_TRUE(pumpUntil(
            [&] { return first.session->connectedPeer() && second.session->connectedPeer(); }));
    }

    // A hand-driven peer listening on loopback that announces itself to `to` under `id`: its
    // listening socket (accept bounded by the receive time-out), or none.
    static std::unique_ptr<RawConnection>
    announceRawListener(TestPeer& to, const platform::PeerInstanceId& id, const std::string& name) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which asks the system for a free one. getsockname() then writes the
        // chosen port back into the same structure, from where it goes into the announcement.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(fd);
            return nullptr;
        }
        // The wrapper holds a listening socket here, not a connection: the tests take its fd() for
        // accept() and wrap the accepted socket separately.
        auto listener = std::make_unique<RawConnection>(fd);
        // The announcement takes the port in host byte order, hence ntohs().
        auto datagram = platform::encodePeerAnnouncement(
            {"ZembraLedrixSync", id, name, ntohs(address.sin_port)});
        // The announcement is a single datagram from a throwaway socket. Nothing repeats it, so a
        // test should connect soon after the peer appears in the list.
        int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in discovery{};
        discovery.sin_family = AF_INET;
        discovery.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        discovery.sin_port = htons(to.session->discoveryPort());
        ::sendto(sender, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<sockaddr*>(&discovery), sizeof discovery);
        ::close(sender);
        return listener;
    }

    // A session paired with a hand-driven initiator; the raw side holds the keys.
    static std::unique_ptr<RawConnection> pairWithRawPeer(TestPeer& peer,
                                                          peer_test::RawKeys& keys) {
        // Failures use EXPECT with a null return, because the ASSERT macros work only in functions
        // that return void. Callers must check the pointer.
        auto connection = RawConnection::connectTo(peer.session->listeningPort());
        EXPECT_TRUE(connection);
        if (!connection)
            return nullptr;
        auto handshake = peer_test::rawInitiate(*connection, platform::makePeerInstanceId());
        EXPECT_TRUE(handshake);
        if (!handshake)
            return nullptr;
        // The caller gets the sealer and opener in their current state. Later frames must be
        // sealed with this same sealer and sent in the order of sealing, or the session ends.
        keys = std::move(*handshake);
        EXPECT_TRUE(pumpUntil([&] { return peer.pairing->code.has_value(); }));
        // The raw side worked out its code by itself, so equality shows that both ends agree on
        // the exchange.
        EXPECT_EQ(peer.pairing->code, keys.code);
        peer.session->acceptPairing();
        // A sealed frame of kind 1 carries the acceptance. The session connects once it has this
        // frame as well as its own acceptPairing().
        connection->write(*keys.sealer->seal(peer_test::sealedKind(1)));
        EXPECT_TRUE(pumpUntil([&] { return peer.session->connectedPeer().has_value(); }));
        // Takes the session's own acceptance off the stream, so that the next frame the caller
        // reads is a later one and the opener stays in step.
        auto theirAnswer = connection->readFrame();
        EXPECT_TRUE(theirAnswer && keys.opener->open(*theirAnswer) == peer_test::sealedKind(1));
        return connection;
    }
};

TEST_F(PeerSessionTest, TwoSessionsFindEachOtherPairAndExchangeThousandMessagesInOrder) {
    TestPeer phone("Anna's phone");
    TestPeer tablet("Anna's tablet");
    introduce(phone, tablet);
    EXPECT_EQ(phone.session->peers().at(0).displayName, "Anna's tablet");
    EXPECT_EQ(phone.session->peers().at(0).peerID, tablet.session->peerID());
    EXPECT_EQ(tablet.session->peers().at(0).displayName, "Anna's phone");
    // Being found is reported as one state, with nothing before or after it.
    EXPECT_EQ(phone.states->states, std::vector{PeerState::Available});

    ASSERT_TRUE(phone.session->connectToPeer(tablet.session->peerID()));
    EXPECT_FALSE(phone.session->connectToPeer(tablet.session->peerID())); // one at a time
    ASSERT_TRUE(pumpUntil([&] { return phone.pairing->code && tablet.pairing->code; }));
    EXPECT_EQ(*phone.pairing->code, *tablet.pairing->code);
    EXPECT_EQ(phone.pairing->code->size(), 6u);
    EXPECT_EQ(phone.pairing->partnerName, "Anna's tablet");
    EXPECT_EQ(tablet.pairing->partnerName, "Anna's phone");

    // One acceptance is not enough.
    phone.session->acceptPairing();
    // Gives the single acceptance time to take effect, so that a connection made too early would
    // be seen by the next check.
    runUntilIdle();
    EXPECT_FALSE(phone.session->connectedPeer());
    std::string error;
    EXPECT_FALSE(phone.session->sendDataToPeer({1}, tablet.session->peerID(), &error));
    EXPECT_NE(error.find("not connected"), std::string::npos) << error;

    tablet.session->acceptPairing();
    // Waits for the reported state on both sides, since the checks below count reports as well as
    // asking the session.
    ASSERT_TRUE(pumpUntil([&] {
        return phone.states->count(PeerState::Connected) == 1 &&
               tablet.states->count(PeerState::Connected) == 1;
    }));
    EXPECT_EQ(phone.session->connectedPeer(), tablet.session->peerID());
    EXPECT_EQ(phone.pairing->paired, 1);

    // Sizes from empty to the cap, spread over every order of magnitude; the bytes are slices of
    // one random pool.
    std::mt19937 random(46);
    // Twice the cap leaves room for any slice: a start is at most the cap less one and a size at
    // most the cap, so the end is at most twice the cap less one.
    Bytes pool(2 * platform::kPeerMessageMaxSize);
    for (auto& byte : pool)
        byte = std::uint8_t(random());
    std::vector<Bytes> fromPhone, fromTablet;
    for (int index = 0; index < 1000; ++index) {
        for (auto* list : {&fromPhone, &fromTablet}) {
            std::uniform_real_distribution<> exponent(0, kLargestSizeExponent);
            // The exponent is drawn evenly, not the size, so small messages are as common as large
            // ones: 3.5 gives 11 bytes. The smallest draw gives 1 byte, so the empty message has
            // to be set by hand below.
            std::size_t size = std::size_t(std::exp2(exponent(random)));
            if (index == 0)
                size = 0;
            else if (index == 1 || index == 500)
                size = platform::kPeerMessageMaxSize;
            auto start = pool.begin() + std::ptrdiff_t(random() % platform::kPeerMessageMaxSize);
            list->emplace_back(start, start + std::ptrdiff_t(size));
        }
    }
    // Both directions are sent in turn without waiting for arrivals, so the sessions carry traffic
    // both ways at once and must keep the order in each.
    for (std::size_t index = 0; index < 1000; ++index) {
        ASSERT_TRUE(phone.session->sendDataToPeer(fromPhone[index], tablet.session->peerID()));
        ASSERT_TRUE(tablet.session->sendDataToPeer(fromTablet[index], phone.session->peerID()));
    }
    ASSERT_TRUE(
        pumpUntil([&] { return phone.received.size() == 1000 && tablet.received.size() == 1000; }));
    // Comparing the whole lists checks number, order and content together.
    EXPECT_TRUE(tablet.received == fromPhone);
    EXPECT_TRUE(phone.received == fromTablet);
    EXPECT_TRUE(phone.states->onMainThread && tablet.states->onMainThread);

    // One byte over the cap is refused at the call, with an error text, and the cap itself was
    // accepted above.
    Bytes tooLarge(platform::kPeerMessageMaxSize + 1);
    EXPECT_FALSE(phone.session->sendDataToPeer(tooLarge, tablet.session->peerID(), &error));
    EXPECT_NE(error.find("largest message"), std::string::npos) << error;
}

TEST_F(PeerSessionTest, DisconnectEndsBothSidesAtOnceAndIsReportedOnce) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    pair(phone, tablet);
    // This message is on its way when the phone disconnects. Whether or not it reaches the phone's
    // socket, it must not be delivered afterwards.
    ASSERT_TRUE(tablet.session->sendDataToPeer({1, 2, 3}, phone.session->peerID()));
    phone.session->disconnectFromAllPeers();
    // The local side is disconnected as soon as the call returns, with no pumping. The tablet has
    // to learn of it from the network, hence the wait.
    EXPECT_FALSE(phone.session->connectedPeer());
    ASSERT_TRUE(pumpUntil([&] { return tablet.states->count(PeerState::Disconnected) == 1; }));
    runUntilIdle();
    EXPECT_EQ(phone.states->count(PeerState::Disconnected), 1);
    EXPECT_TRUE(phone.received.empty()); // nothing after the local end
    // Disconnecting again with no peer does nothing: the count stays at one.
    phone.session->disconnectFromAllPeers();
    runUntilIdle();
    EXPECT_EQ(phone.states->count(PeerState::Disconnected), 1);
    EXPECT_EQ(tablet.pairing->ended, 0); // an end after the pairing is a disconnection
}

TEST_F(PeerSessionTest, DeclineOnEitherSideCancelsBothAndExchangesNothing) {
    for (bool connectorDeclines : {true, false}) {
        SCOPED_TRACE(connectorDeclines ? "the connecting side declines" : "the other declines");
        TestPeer phone("Phone");
        TestPeer tablet("Tablet");
        beginPairing(phone, tablet);
        auto& decider = connectorDeclines ? phone : tablet;
        auto& other = connectorDeclines ? tablet : phone;
        // The other side accepts first, so the decline must also win over an acceptance already
        // given.
        other.session->acceptPairing();
        decider.session->declinePairing();
        // The wait is satisfied by any count above zero. The exact count of one is checked at the
        // end, after the queue has run dry.
        ASSERT_TRUE(pumpUntil([&] { return phone.pairing->ended && tablet.pairing->ended; }));
        // The flag is set on both sides, also on the one that declined.
        EXPECT_TRUE(phone.pairing->declined && tablet.pairing->declined);
        EXPECT_EQ(phone.pairing->paired + tablet.pairing->paired, 0);
        EXPECT_TRUE(phone.states->count(PeerState::Connected) == 0 &&
                    tablet.states->count(PeerState::Connected) == 0);
        // Having accepted gives no right to send: without the partner's acceptance the session
        // refuses.
        EXPECT_FALSE(other.session->sendDataToPeer({1}, decider.session->peerID()));
        runUntilIdle();
        EXPECT_EQ(phone.pairing->ended, 1);
        EXPECT_EQ(tablet.pairing->ended, 1);
    }
}

// The relay answers the phone as the tablet and calls the tablet as a separate peer, so there are
// two key exchanges and two codes. A user who compares the two screens sees that they differ.
TEST_F(PeerSessionTest, RelayRunningItsOwnKeyExchangeWithEachSideShowsDifferentCodes) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    // The relay listens on loopback and announces itself to the phone as a peer.
    auto relayId = platform::makePeerInstanceId();
    auto listener = announceRawListener(phone, relayId, "Tablet");
    ASSERT_TRUE(listener);
    ASSERT_TRUE(pumpUntil([&] { return phone.session->peers().size() == 1; }));
    ASSERT_TRUE(phone.session->connectToPeer(platform::peerInstanceIdText(relayId)));

    int fromPhone = ::accept(listener->fd(), nullptr, nullptr);
    ASSERT_GE(fromPhone, 0);
    RawConnection phoneSide(fromPhone);
    auto withPhone = peer_test::rawRespond(phoneSide, relayId);
    ASSERT_TRUE(withPhone);
    auto tabletSide = RawConnection::connectTo(tablet.session->listeningPort());
    ASSERT_TRUE(tabletSide);
    // The same id is used towards both sides, so the codes below differ although the relay names
    // itself alike to each.
    auto withTablet = peer_test::rawInitiate(*tabletSide, relayId);
    ASSERT_TRUE(withTablet);

    ASSERT_TRUE(pumpUntil([&] { return phone.pairing->code && tablet.pairing->code; }));
    // Each side agrees with the relay on a code, so both handshakes were completed properly. The
    // difference between the two codes is the sole sign of the relay.
    EXPECT_EQ(phone.pairing->code, withPhone->code);
    EXPECT_EQ(tablet.pairing->code, withTablet->code);
    EXPECT_NE(*phone.pairing->code, *tablet.pairing->code);
}

// A peer that misbehaves after pairing: each row sends something a session never sends.
TEST_F(PeerSessionTest, DamagedOrOutOfOrderFramesEndTheSessionOnceWithoutDeliveringThem) {
    struct Row {
        const char* name;
        // Gets the open connection, its keys and the good frame that was sent just before, which
        // the replay row sends again.
        std::function<void(RawConnection&, peer_test::RawKeys&, const Bytes& sentFrame)> misbehave;
    };
    const Row rows[] = {
        {"a flipped bit",
         [](RawConnection& connection, peer_test::RawKeys& keys, const Bytes&) {
             // Frames of kind 3 carry a message. The first four bytes of a frame are its length,
             // so the bit changed at index 7 lies behind it: the session reads a whole frame and
             // fails on opening it.
             auto frame = *keys.sealer->seal(peer_test::sealedKind(3, {9, 9, 9}));
             frame[7] ^= 0x10;
             connection.write(frame);
         }},
        {"a replayed frame", [](RawConnection& connection, peer_test::RawKeys&,
                                const Bytes& sentFrame) { connection.write(sentFrame); }},
        {"a frame out of order",
         [](RawConnection& connection, peer_test::RawKeys& keys, const Bytes&) {
             // Sealing moves the sealer on even though this frame is never sent. The next one is
             // intact but comes one place too early for the receiver.
             [[maybe_unused]] auto skipped = *keys.sealer->seal(peer_test::sealedKind(3, {8}));
             auto later = *keys.sealer->seal(peer_test::sealedKind(3, {9}));
             connection.write(later);
         }},
        {"a length over the cap",
         [](RawConnection& connection, peer_test::RawKeys&, const Bytes&) {
             // The length is written with its highest byte first and is one over the cap. Just two
             // bytes follow, so the session has to refuse on the length alone and not wait for a
             // body.
             std::uint32_t length = platform::kPeerSealedFrameMaxSize + 1;
             connection.write({std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                               std::uint8_t(length >> 8), std::uint8_t(length), 0, 0});
         }},
        {"a close in the middle of a frame",
         [](RawConnection& connection, peer_test::RawKeys& keys, const Bytes&) {
             // Half a frame arrives and then the connection closes. The part received must not be
             // delivered as a message.
             auto frame = *keys.sealer->seal(peer_test::sealedKind(3, Bytes(1000, 7)));
             frame.resize(frame.size() / 2);
             connection.write(frame);
             connection.close();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestPeer tablet("Tablet");
        peer_test::RawKeys keys;
        auto connection = pairWithRawPeer(tablet, keys);
        ASSERT_TRUE(connection);
        auto good = *keys.sealer->seal(peer_test::sealedKind(3, {1, 2, 3}));
        // A good frame goes first, so the row proves that the session was working and that a
        // message received before the damage is kept.
        connection->write(good);
        row.misbehave(*connection, keys, good);
        ASSERT_TRUE(pumpUntil([&] { return tablet.states->count(PeerState::Disconnected) > 0; }));
        // Lets any further reports come in, since the wait above is content with one or more.
        runUntilIdle();
        EXPECT_EQ(tablet.states->count(PeerState::Disconnected), 1);
        EXPECT_EQ(tablet.received, std::vector<Bytes>{Bytes({1, 2, 3})});
        EXPECT_FALSE(tablet.session->connectedPeer());
    }
}

TEST_F(PeerSessionTest, GarbageBeforeTheHandshakeEndsTheAttemptAndTheSessionStaysUsable) {
    TestPeer tablet("Tablet");
    // The first is a complete frame of three bytes whose body is no hello. The second reads as a
    // length of 4294967295. In the third, "GET " is taken as a length too, 1195725856, far over
    // the cap.
    for (const Bytes& garbage : {Bytes{0, 0, 0, 3, 'a', 'b', 'c'}, Bytes{0xff, 0xff, 0xff, 0xff},
                                 platform::bytesFromString("GET / HTTP/1.0\r\n\r\n")}) {
        auto connection = RawConnection::connectTo(tablet.session->listeningPort());
        ASSERT_TRUE(connection);
        connection->write(garbage);
        EXPECT_FALSE(connection->readFrame()); // closed without an answer
    }
    runUntilIdle();
    // Attempts that never got through a handshake leave no trace for the user: no code and no
    // change of state.
    EXPECT_FALSE(tablet.pairing->code);
    EXPECT_TRUE(tablet.states->states.empty());

    peer_test::RawKeys keys; // a proper peer still pairs afterwards
    EXPECT_TRUE(pairWithRawPeer(tablet, keys));
}

// Strangers that connect to both sessions and say nothing: the user's own connect still goes
// out, and the partner's connection is still taken.
TEST_F(PeerSessionTest, StrangersHoldingThePortsBlockNoPairing) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    // Holds the connections open until the test ends, so they are still there during the pairing.
    std::vector<std::unique_ptr<RawConnection>> strangers;
    for (auto* peer : {&tablet, &tablet, &phone}) {
        strangers.push_back(RawConnection::connectTo(peer->session->listeningPort()));
        ASSERT_TRUE(strangers.back());
    }
    pair(phone, tablet);
    ASSERT_TRUE(phone.session->sendDataToPeer({7}, tablet.session->peerID()));
    ASSERT_TRUE(pumpUntil([&] { return tablet.received.size() == 1; }));
    // The silent connections must not be reported as pairings that ended.
    EXPECT_EQ(phone.pairing->ended + tablet.pairing->ended, 0);
}

// Each step before the pairing has its deadline: a connection that stops answering goes, on
// either side of the handshake, and the session stays usable.
TEST_F(PeerSessionTest, EveryStepBeforeThePairingEndsWithinItsDeadline) {
    using Kind = platform::PeerHello::Kind;
    // Taken from the default settings, so the waits below follow if the deadline is changed.
    const double step = platform::PeerSessionSettings{}.handshakeStepTimeout;
    {
        SCOPED_TRACE("a stranger that never says hello");
        TestPeer tablet("Tablet");
        auto stranger = RawConnection::connectTo(tablet.session->listeningPort());
        ASSERT_TRUE(stranger);
        // One second before the deadline. The next wait is as long again, so together they pass 2
        // * step - 2 seconds, which the connection survives because the answered hello starts a
        // new count.
        advance(step - 1);
        // Still open: its hello is answered, and the next step counts anew.
        platform::PeerKeyPair keys;
        auto id = platform::makePeerInstanceId();
        // This hello carries a commitment to the public key, not the key. The key would follow in
        // a reveal, which this stranger never sends.
        ASSERT_TRUE(
            stranger->write(platform::framePeerBody(platform::encodePeerHello(peer_test::rawHello(
                Kind::Commitment, id, platform::peerKeyCommitment(keys.publicKey()))))));
        auto answer = stranger->readFrame();
        ASSERT_TRUE(answer);
        advance(step - 1);
        runUntilIdle();
        // No code can be shown before the reveal, since it is still waiting for the other key.
        EXPECT_FALSE(tablet.pairing->code);
        // No reveal: the connection goes once that step's time is up.
        advance(1.5);
        // An empty result here means that the session closed the connection.
        EXPECT_FALSE(stranger->readFrame());
        peer_test::RawKeys paired;
        EXPECT_TRUE(pairWithRawPeer(tablet, paired));
    }
    {
        SCOPED_TRACE("a peer that takes the connection and never answers");
        TestPeer phone("Phone");
        auto silentId = platform::makePeerInstanceId();
        auto listener = announceRawListener(phone, silentId, "Silent");
        ASSERT_TRUE(listener);
        ASSERT_TRUE(pumpUntil([&] { return phone.session->peers().size() == 1; }));
        ASSERT_TRUE(phone.session->connectToPeer(platform::peerInstanceIdText(silentId)));
        int taken = ::accept(listener->fd(), nullptr, nullptr);
        ASSERT_GE(taken, 0);
        RawConnection silent(taken);
        ASSERT_TRUE(silent.readFrame()); // the phone's commitment; no answer follows
        advance(step - 1);
        runUntilIdle();
        EXPECT_EQ(phone.pairing->ended, 0);
        advance(1.5);
        // Unlike the stranger's attempt, this one was started by the phone's user, so its end is
        // reported, with a reason that says the answer did not come in time.
        ASSERT_TRUE(pumpUntil([&] { return phone.pairing->ended == 1; }));
        EXPECT_NE(phone.pairing->endReason.find("in time"), std::string::npos)
            << phone.pairing->endReason;
        EXPECT_FALSE(silent.readFrame());
    }
}

TEST_F(PeerSessionTest, IdleTimeOutEndsQuietSessionsAndWaitsWhileSuspended) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    pair(phone, tablet);
    // The idle limit is 120 seconds, so one second is left.
    advance(119);
    EXPECT_TRUE(phone.session->connectedPeer());

    // Both sides are suspended because each counts for itself, and either one running out would
    // end the session for both.
    phone.session->suspendIdleTimeout();
    tablet.session->suspendIdleTimeout();
    // Five times the limit passes without effect while the count is suspended.
    advance(600);
    EXPECT_TRUE(phone.session->connectedPeer() && tablet.session->connectedPeer());
    EXPECT_TRUE(phone.states->count(PeerState::Disconnected) == 0);

    phone.session->resumeIdleTimeout(); // counts anew from here
    advance(119);
    EXPECT_TRUE(phone.session->connectedPeer());
    // Reaches 119 + 1 = 120 seconds since the resume. The 600 seconds of suspension do not count,
    // or the session would have ended before this.
    advance(1);
    EXPECT_FALSE(phone.session->connectedPeer());
    EXPECT_EQ(phone.states->count(PeerState::Disconnected), 1);
    // The other side, still suspended, learns of it from the closed connection.
    ASSERT_TRUE(pumpUntil([&] { return tablet.states->count(PeerState::Disconnected) == 1; }));
}

TEST_F(PeerSessionTest, TrafficKeepsTheSessionAlive) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    pair(phone, tablet);
    // Three rounds of 100 seconds make 300, well past the limit of 120, but no single gap reaches
    // it. The test sends nothing from the tablet, whose session must stay open all the same.
    for (int round = 0; round < 3; ++round) {
        advance(100);
        ASSERT_TRUE(phone.session->sendDataToPeer({1}, tablet.session->peerID()));
        ASSERT_TRUE(pumpUntil([&] { return tablet.received.size() == std::size_t(round + 1); }));
    }
    EXPECT_TRUE(phone.session->connectedPeer() && tablet.session->connectedPeer());
}

TEST_F(PeerSessionTest, WithoutDiscoveryTheListStaysEmptyAndSaysSo) {
    auto settings = peer_test::loopbackSettings();
    settings.discoveryEnabled = false;
    TestPeer phone("Phone", settings);
    TestPeer tablet("Tablet");
    // Without discovery the phone reports port 0, so the tablet's announcements have nowhere to
    // arrive.
    tablet.session->addAnnouncementTarget("127.0.0.1", phone.session->discoveryPort());
    advance(10);
    runUntilIdle();
    EXPECT_FALSE(phone.session->isDiscoveryUsable());
    EXPECT_TRUE(phone.session->peers().empty());
    EXPECT_EQ(phone.session->discoveryPort(), 0);
    // The tablet is running, but its id is not in the phone's list, and a session connects to
    // listed peers.
    EXPECT_FALSE(phone.session->connectToPeer(tablet.session->peerID()));
}

TEST_F(PeerSessionTest, SilentPeersLeaveTheListAndUnavailableSessionsStopAnnouncing) {
    TestPeer phone("Phone");
    TestPeer tablet("Tablet");
    introduce(phone, tablet);
    tablet.session->setAvailable(false);
    // The tablet's own list is emptied at once. The phone notices later, when no more
    // announcements have come, hence the five seconds.
    EXPECT_TRUE(tablet.session->peers().empty());
    advance(5);
    EXPECT_TRUE(phone.session->peers().empty());
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(phone.states->states, (std::vector{PeerState::Available, PeerState::Unavailable}));
}

// The program's settings: the discovery port and the announcement targets come from this run's
// command line, else from the device settings. Two sessions on two chosen ports, each announcing
// to the other's on 127.0.0.1, find each other and pair, as two programs on one machine do.
class PeerSettingsTest : public PeerSessionTest {
protected:
    // The run choices and the device settings outlive a single test. Left in place, they would
    // change what standard() returns in the next one, such as the test that expects the standard
    // port.
    void TearDown() override {
        platform::PeerSessionSettings::setRunChoices(std::nullopt, std::nullopt);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(platform::PeerSessionSettings::kDiscoveryPortSettingKey);
        defaults->removeObjectForKey(platform::PeerSessionSettings::kDiscoveryTargetsSettingKey);
        PeerSessionTest::TearDown();
    }

    // Two UDP ports free on this machine now (held together while asked, so they differ).
    static std::pair<std::uint16_t, std::uint16_t> twoFreePorts() {
        int first = ::socket(AF_INET, SOCK_DGRAM, 0);
        int second = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Binds to port 0 and reads back the port the system chose. If the bind fails the result
        // is 0, which the test checks for.
        auto bindAny = [](int fd) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            socklen_t size = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
            return ntohs(address.sin_port);
        };
        std::pair ports{bindAny(first), bindAny(second)};
        ::close(first);
        ::close(second);
        // Both sockets are closed by now, so the sessions can bind these ports themselves.
        return ports;
    }
};

// Depends on empty device settings and no run choices, which TearDown() sees to after the other
// tests of this fixture.
TEST_F(PeerSettingsTest, WithoutChoicesTheStandardPortIsUsedAndNoTarget) {
    const auto settings = platform::PeerSessionSettings::standard();
    EXPECT_EQ(settings.discoveryPort, platform::kPeerDiscoveryPort);
    EXPECT_TRUE(settings.announcementTargets.empty());
    EXPECT_TRUE(settings.broadcast);
}

TEST_F(PeerSettingsTest, TwoSessionsOnChosenPortsFindEachOtherThroughTheirTargetsAndPair) {
    const auto [phonePort, tabletPort] = twoFreePorts();
    ASSERT_NE(phonePort, 0);
    ASSERT_NE(tabletPort, 0);
    const std::string phoneTarget = "127.0.0.1:" + std::to_string(phonePort);
    const std::string tabletTarget = "127.0.0.1:" + std::to_string(tabletPort);

    // The phone's from the device settings; an unreadable target is left out.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setInteger(phonePort, platform::PeerSessionSettings::kDiscoveryPortSettingKey);
    // The second target has a host name where a numeric address is needed, so one target of the
    // two remains in the settings read below.
    defaults->setObject(platform::PropertyListArray{tabletTarget, "tablet.local:47812"},
                        platform::PeerSessionSettings::kDiscoveryTargetsSettingKey);
    // Must be read before setRunChoices() is called, because from then on the command line's
    // values would win for the phone too.
    auto phoneSettings = platform::PeerSessionSettings::standard();
    EXPECT_EQ(phoneSettings.discoveryPort, phonePort);
    EXPECT_EQ(phoneSettings.announcementTargets,
              (std::vector{platform::PeerAddress{"127.0.0.1", tabletPort}}));

    // The tablet's from the command line, which wins over the device settings.
    platform::PeerSessionSettings::setRunChoices(
        tabletPort, std::vector{platform::PeerAddress{"127.0.0.1", phonePort}});
    auto tabletSettings = platform::PeerSessionSettings::standard();
    // The device settings still hold the phone's port at this point, so getting the tablet's port
    // shows which source comes first.
    EXPECT_EQ(tabletSettings.discoveryPort, tabletPort);

    // No broadcast, so only the targets can carry the announcements.
    phoneSettings.broadcast = tabletSettings.broadcast = false;
    TestPeer phone("Phone", phoneSettings);
    TestPeer tablet("Tablet", tabletSettings);
    // The sessions must listen on exactly the chosen ports; on any other, the partner's
    // announcements would miss them.
    EXPECT_EQ(phone.session->discoveryPort(), phonePort);
    EXPECT_EQ(tablet.session->discoveryPort(), tabletPort);
    EXPECT_TRUE(phone.session->isDiscoveryUsable());
    advance(1);
    ASSERT_TRUE(pumpUntil(
        [&] { return phone.session->peers().size() == 1 && tablet.session->peers().size() == 1; }));
    EXPECT_EQ(phone.session->peers().at(0).displayName, "Tablet");

    ASSERT_TRUE(phone.session->connectToPeer(tablet.session->peerID()));
    ASSERT_TRUE(pumpUntil([&] { return phone.pairing->code && tablet.pairing->code; }));
    EXPECT_EQ(*phone.pairing->code, *tablet.pairing->code);
    phone.session->acceptPairing();
    tablet.session->acceptPairing();
    ASSERT_TRUE(pumpUntil(
        [&] { return phone.session->connectedPeer() && tablet.session->connectedPeer(); }));
    ASSERT_TRUE(phone.session->sendDataToPeer({4, 6}, tablet.session->peerID()));
    ASSERT_TRUE(pumpUntil([&] { return tablet.received.size() == 1; }));
    EXPECT_EQ(tablet.received.at(0), (Bytes{4, 6}));
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores.
struct PeerAddressCase {
    const char* name;
    std::string text;
    // Holds no value where the text must be refused.
    std::optional<platform::PeerAddress> expected;
};

// Needs no fixture state, as parse() is called on the text alone.
class PeerAddressTest : public ::testing::TestWithParam<PeerAddressCase> {};

// Compares the optionals as a whole, so a row checks acceptance, host and port in one step. An
// accepted IPv6 host comes back without its brackets: "[::1]:47812" gives "::1".
TEST_P(PeerAddressTest, ReadsNumericHostsAndPortsOnly) {
    EXPECT_EQ(platform::PeerAddress::parse(GetParam().text), GetParam().expected);
}

// Ports 1 and 65535 are the accepted ends of the range, with 0 and 65536 refused beside them.
// "+80" and "80x" show that a port is digits from end to end. An IPv6 host needs brackets, since
// in "::1:47812" the last colon could belong to the address.
INSTANTIATE_TEST_SUITE_P(
    Texts, PeerAddressTest,
    ::testing::Values(
        PeerAddressCase{"Loopback", "127.0.0.1:47812", platform::PeerAddress{"127.0.0.1", 47812}},
        PeerAddressCase{"LocalNetwork", "192.168.1.20:1", platform::PeerAddress{"192.168.1.20", 1}},
        PeerAddressCase{"HighestPort", "10.0.0.1:65535", platform::PeerAddress{"10.0.0.1", 65535}},
        PeerAddressCase{"BracketedIPv6", "[::1]:47812", platform::PeerAddress{"::1", 47812}},
        PeerAddressCase{"HostName", "tablet.local:47812", std::nullopt},
        PeerAddressCase{"NoPort", "127.0.0.1", std::nullopt},
        PeerAddressCase{"EmptyPort", "127.0.0.1:", std::nullopt},
        PeerAddressCase{"PortZero", "127.0.0.1:0", std::nullopt},
        PeerAddressCase{"PortTooHigh", "127.0.0.1:65536", std::nullopt},
        PeerAddressCase{"SignedPort", "127.0.0.1:+80", std::nullopt},
        PeerAddressCase{"PortWithText", "127.0.0.1:80x", std::nullopt},
        PeerAddressCase{"IPv6WithoutBrackets", "::1:47812", std::nullopt},
        PeerAddressCase{"BracketWithoutColon", "[::1]47812", std::nullopt},
        PeerAddressCase{"NoHost", ":47812", std::nullopt},
        PeerAddressCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
