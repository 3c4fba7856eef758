// The nearby-peer wire: announcements and hellos parsed strictly, the key exchange, the pairing
// code, sealed frames and the frame reader.
#include "platform/services/peer_wire.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::Bytes;

// Each call makes a new instance id, so a test must compare against the object it encoded and not
// against a second sample.
platform::PeerAnnouncement sampleAnnouncement() {
    platform::PeerAnnouncement announcement;
    announcement.sessionId = "ZembraLedrixSync";
    announcement.instanceId = platform::makePeerInstanceId();
    // The curly apostrophe takes three bytes in UTF-8, so these 12 characters fill 14 bytes. The
    // offsets in the refusal test depend on that length and on the 16 bytes of the session id.
    announcement.displayName = "Anna’s phone";
    announcement.tcpPort = 40123;
    return announcement;
}

TEST(PeerWireTest, AnnouncementRoundTripsAndLongNamesAreCutAtACharacter) {
    auto announcement = sampleAnnouncement();
    auto datagram = platform::encodePeerAnnouncement(announcement);
    auto parsed = platform::parsePeerAnnouncement(datagram);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->sessionId, announcement.sessionId);
    EXPECT_EQ(parsed->instanceId, announcement.instanceId);
    EXPECT_EQ(parsed->displayName, announcement.displayName);
    EXPECT_EQ(parsed->tcpPort, 40123);

    std::string longName;
    for (int index = 0; index < 100; ++index)
        longName += "é"; // two bytes each
    // The one-byte "x" shifts the two-byte characters, so an even cut would split one. 1 + 59 × 2
    // = 119 bytes are kept; stopping at byte 120 would leave half of the sixtieth character.
    announcement.displayName = "x" + longName;
    parsed = platform::parsePeerAnnouncement(platform::encodePeerAnnouncement(announcement));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->displayName, "x" + longName.substr(0, 118));
    // Even with an overlong name, the encoded datagram has to stay within the size the parser
    // accepts.
    EXPECT_LE(platform::encodePeerAnnouncement(announcement).size(),
              platform::kPeerDatagramMaxSize);
}

TEST(PeerWireTest, AnnouncementsNotExactlyOfTheFormAreRefused) {
    const Bytes good = platform::encodePeerAnnouncement(sampleAnnouncement());
    // Offsets: magic 0-3, version 4, session id length 5, session id 6-21, instance id 22-37,
    // name length 38, name 39-52, port 53-54.
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Each row spoils one thing in a 55-byte datagram. A session id of 200 bytes would run to
    // offset 205 and a name of 60 bytes to offset 98, both past the last byte at 54. Offset 40 is
    // the second byte of the name, and 0xc0 can never start a valid UTF-8 sequence.
    const Row rows[] = {
        {"empty", [](Bytes& bytes) { bytes.clear(); }},
        {"wrong magic", [](Bytes& bytes) { bytes[0] = 'X'; }},
        {"other version", [](Bytes& bytes) { bytes[4] = 2; }},
        {"cut in the port", [](Bytes& bytes) { bytes.pop_back(); }},
        {"a byte after the port", [](Bytes& bytes) { bytes.push_back(0); }},
        {"port zero", [](Bytes& bytes) { bytes[53] = bytes[54] = 0; }},
        {"session id longer than the datagram", [](Bytes& bytes) { bytes[5] = 200; }},
        {"empty session id", [](Bytes& bytes) { bytes[5] = 0; }},
        {"space in the session id", [](Bytes& bytes) { bytes[8] = ' '; }},
        {"control character in the name", [](Bytes& bytes) { bytes[40] = '\n'; }},
        {"invalid UTF-8 in the name", [](Bytes& bytes) { bytes[40] = 0xff; }},
        {"overlong UTF-8 in the name", [](Bytes& bytes) { bytes[40] = 0xc0; }},
        {"name length past the end", [](Bytes& bytes) { bytes[38] = 60; }},
        {"over 512 bytes", [](Bytes& bytes) { bytes.resize(513, 0); }},
    };
    // The undamaged bytes must parse, or every row below would pass for the wrong reason.
    ASSERT_TRUE(platform::parsePeerAnnouncement(good));
    for (const auto& row : rows) {
        Bytes damaged = good;
        row.damage(damaged);
        EXPECT_FALSE(platform::parsePeerAnnouncement(damaged)) << row.name;
    }
}

TEST(PeerWireTest, HelloRoundTripsAndRefusesOtherKindsAndTrailingBytes) {
    platform::PeerHello hello{platform::PeerHello::Kind::Reveal,
                              "ZembraLedrixSync",
                              platform::makePeerInstanceId(),
                              "Tablet",
                              {}};
    // A byte other than the default, so the comparison of keys below notices a key that was not
    // carried over.
    hello.key[0] = 7;
    auto body = platform::encodePeerHello(hello);
    auto parsed = platform::parsePeerHello(body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, platform::PeerHello::Kind::Reveal);
    EXPECT_EQ(parsed->instanceId, hello.instanceId);
    EXPECT_EQ(parsed->key, hello.key);

    // One byte more or one byte less is refused, so a hello has to fill its body exactly.
    Bytes longer = body;
    longer.push_back(0);
    EXPECT_FALSE(platform::parsePeerHello(longer));
    Bytes shorter(body.begin(), body.end() - 1);
    EXPECT_FALSE(platform::parsePeerHello(shorter));
    Bytes otherKind = body;
    // Offset 5 holds the kind, and 4 is none of the known ones.
    otherKind[5] = 4;
    EXPECT_FALSE(platform::parsePeerHello(otherKind));
    // The two message forms must not be mistaken for each other, even though both carry a session
    // id, an instance id and a name.
    EXPECT_FALSE(platform::parsePeerHello(platform::encodePeerAnnouncement(sampleAnnouncement())));
}

TEST(PeerWireTest, BothSidesDeriveTheSameKeysAndCode) {
    platform::PeerKeyPair initiator, responder;
    // Initiator before responder, for the ids and for the keys.
    platform::PeerTranscript transcript{platform::makePeerInstanceId(),
                                        platform::makePeerInstanceId(), initiator.publicKey(),
                                        responder.publicKey()};
    auto initiatorSecret = initiator.sharedSecret(responder.publicKey());
    auto responderSecret = responder.sharedSecret(initiator.publicKey());
    ASSERT_TRUE(initiatorSecret && responderSecret);
    EXPECT_EQ(*initiatorSecret, *responderSecret);
    auto keys = platform::derivePeerSessionKeys(*initiatorSecret, transcript);
    // With one key per direction, a frame sent back to its sender does not open there.
    EXPECT_NE(keys.initiatorToResponder, keys.responderToInitiator);

    auto code = platform::peerPairingCode(transcript);
    // The code is text and not a number, so one like 004217 has to keep its leading zeros.
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(platform::peerPairingCode(transcript), code);
    // The secret stays the same and only the transcript changes, which shows that the keys depend
    // on the transcript too.
    auto swapped = transcript;
    std::swap(swapped.initiatorKey, swapped.responderKey);
    EXPECT_NE(platform::derivePeerSessionKeys(*initiatorSecret, swapped).initiatorToResponder,
              keys.initiatorToResponder);

    // A public key of small order would give everyone the same secret.
    EXPECT_FALSE(initiator.sharedSecret(platform::PeerKey{}));
    EXPECT_NE(platform::peerKeyCommitment(initiator.publicKey()),
              platform::peerKeyCommitment(responder.publicKey()));
}

TEST(PeerWireTest, SealedFramesOpenOnlyOnceInOrderAndUnchanged) {
    platform::PeerSymmetricKey key{};
    key[0] = 1;
    platform::PeerFrameSealer sealer(key);
    // The sealing order matters: an opener expects the frames in the order in which the sealer
    // made them.
    auto first = *sealer.seal(platform::bytesFromString("first"));
    auto second = *sealer.seal(platform::bytesFromString("second"));
    // seal returns a whole frame, while open takes the body without the four-byte length prefix.
    // Each call makes a new copy, so the rows can change it freely.
    auto body = [](const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end()); };

    struct Row {
        const char* name;
        std::function<std::optional<Bytes>(platform::PeerFrameOpener&)> open;
    };
    const Row failures[] = {
        {"out of order", [&](auto& opener) { return opener.open(body(second)); }},
        {"flipped bit",
         [&](auto& opener) {
             auto changed = body(first);
             changed[2] ^= 1;
             return opener.open(changed);
         }},
        {"flipped tag bit",
         [&](auto& opener) {
             // The tag ends the frame, so the last byte belongs to it and not to the encrypted
             // text.
             auto changed = body(first);
             changed.back() ^= 0x80;
             return opener.open(changed);
         }},
        {"cut short",
         [&](auto& opener) {
             auto changed = body(first);
             changed.pop_back();
             return opener.open(changed);
         }},
        {"shorter than a tag", [&](auto& opener) { return opener.open(Bytes(15)); }},
        // A frame whose body is only the tag: refused before anything is decrypted (the cipher
        // would otherwise be handed an empty output buffer).
        {"only a tag", [&](auto& opener) { return opener.open(Bytes(platform::kPeerTagSize)); }},
        {"only the tag of a frame",
         [&](auto& opener) {
             auto tag = body(first);
             // Drops everything before the last kPeerTagSize bytes.
             tag.erase(tag.begin(), tag.end() - platform::kPeerTagSize);
             return opener.open(tag);
         }},
        {"other key",
         [&](auto&) {
             // Ignores the opener it is given, since this row needs one with a different key.
             platform::PeerSymmetricKey other{};
             platform::PeerFrameOpener stranger(other);
             return stranger.open(body(first));
         }},
    };
    for (const auto& row : failures) {
        // A new opener for each row, so every attempt starts at the first frame and no earlier
        // failure can influence it.
        platform::PeerFrameOpener opener(key);
        EXPECT_FALSE(row.open(opener)) << row.name;
    }

    // One opener for the whole sequence. The refused replay must not move it on, or the second
    // frame would no longer open.
    platform::PeerFrameOpener opener(key);
    EXPECT_EQ(opener.open(body(first)), platform::bytesFromString("first"));
    EXPECT_FALSE(opener.open(body(first))) << "replayed";
    EXPECT_EQ(opener.open(body(second)), platform::bytesFromString("second"));
    // The kind byte and a full message make kPeerMessageMaxSize + 1 bytes, so this is one byte too
    // many.
    EXPECT_FALSE(sealer.seal(Bytes(platform::kPeerMessageMaxSize + 2)));
    EXPECT_FALSE(sealer.seal(Bytes())) << "every frame carries at least its kind byte";
}

TEST(PeerWireTest, FrameReaderJoinsPiecesAndRefusesLengthsOverItsCap) {
    // The cap of 8 is exactly the length of the second body, which therefore still passes.
    platform::PeerFrameReader reader(8);
    Bytes stream = platform::framePeerBody(platform::bytesFromString("abc"));
    auto second = platform::framePeerBody(platform::bytesFromString("12345678"));
    stream.insert(stream.end(), second.begin(), second.end());
    Bytes frame;
    for (auto byte : stream) { // one byte at a time
        reader.append({&byte, 1});
        // Asks after each byte, so most calls find an unfinished prefix or body and must wait for
        // more without losing what is buffered.
        while (reader.next(frame) == platform::PeerFrameReader::Status::Frame)
            EXPECT_TRUE(frame == platform::bytesFromString("abc") ||
                        frame == platform::bytesFromString("12345678"));
    }
    // The last call found no frame and has to leave the earlier body in `frame`.
    EXPECT_EQ(frame, platform::bytesFromString("12345678"));
    EXPECT_EQ(reader.bufferedSize(), 0u);

    // Nine bytes against the cap of eight.
    reader.append(platform::framePeerBody(platform::bytesFromString("123456789")));
    EXPECT_EQ(reader.next(frame), platform::PeerFrameReader::Status::TooLong);
}

} // namespace
