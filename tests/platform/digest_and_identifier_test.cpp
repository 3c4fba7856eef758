// UUIDs, MD5 and SHA-1 digests of data and files, and base64.
#include "platform/foundation/base64.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/uuid.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>

namespace {

using platform::Bytes;
using platform::bytesFromString;
using platform::Digest;

// Checks identifiers, digests and base64 text against fixed patterns, known values and the reverse
// conversion. Two identifier tests draw 1000 each, match every one against a regular expression
// and collect it in a set, so a repeat shows as a set that is too small. The digest table runs
// through the in-memory functions and through a file in a temporary folder, and a single Digest
// object is then fed in pieces.
TEST(Uuid, UpperCaseRandomAndUnique) {
    // The literal 4 is the version digit; 8, 9, A or B is the variant, whose top two bits are
    // binary 10. regex_match needs the whole string to fit, so extra characters fail too.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = platform::newUuidString();
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// Record keys: the wall clock's milliseconds in the first 12 digits, then version 7 and random
// bits; a key made in a later millisecond sorts after every key made before it.
TEST(Uuid, TimeOrderedKeysCarryTheClockAndSortInOrder) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-7[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const auto wallMilliseconds = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    const auto keyMilliseconds = [](const std::string& key) {
        // Joins the 8 digits before the first hyphen, which is at index 8, to the 4 after it:
        // "0188A2F4-1C00-7..." becomes 0x0188A2F41C00, a 48-bit count.
        return std::stoull(key.substr(0, 8) + key.substr(9, 4), nullptr, 16);
    };
    std::set<std::string> seen;
    std::string previous;
    for (int i = 0; i < 1000; ++i) {
        // The clock is read on both sides of the call, so the key's time must lie between the two
        // readings, ends included.
        const std::uint64_t before = wallMilliseconds();
        const std::string key = platform::newTimeOrderedUuidString();
        const std::uint64_t after = wallMilliseconds();
        ASSERT_TRUE(std::regex_match(key, form)) << key;
        ASSERT_GE(keyMilliseconds(key), before) << key;
        ASSERT_LE(keyMilliseconds(key), after) << key;
        // Within one millisecond the order is the random bits'.
        if (!previous.empty() && keyMilliseconds(key) > keyMilliseconds(previous)) {
            // Comparing text is enough here: the fields have a fixed width, and in ASCII the
            // digits come before the upper-case letters, so string order is numeric order.
            EXPECT_GT(key, previous);
        }
        seen.insert(key);
        previous = key;
    }
    EXPECT_EQ(seen.size(), 1000u);
    // Waits until the clock has left the last key's millisecond; a key made within it could sort
    // either way.
    while (wallMilliseconds() <= keyMilliseconds(previous)) {
    }
    EXPECT_GT(platform::newTimeOrderedUuidString(), previous);
    // The random bits differ between keys of one millisecond (74 of them: none repeats).
    const std::string first = platform::newTimeOrderedUuidString();
    // Index 14 is the version digit, after 12 time digits and 2 hyphens. Whole keys could differ
    // by their time alone.
    EXPECT_NE(first.substr(14), platform::newTimeOrderedUuidString().substr(14));
}

// Identifiers are drawn from a block of random bytes; a forked child must not reuse its parent's.
TEST(Uuid, ForkedChildMakesOtherIdentifiers) {
    platform::newUuidString(); // the parent holds a block
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers through the pipe and leaves with _exit, which skips the exit handlers and
    // buffered output it inherited. A failed expectation here would be recorded only in the
    // child's copy of the test state.
    if (child == 0) {
        const std::string uuid = platform::newUuidString();
        const bool written =
            ::write(pipeEnds[1], uuid.data(), uuid.size()) == static_cast<ssize_t>(uuid.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    // One identifier is 32 digits and 4 hyphens. The parent has closed its own write end by now,
    // so a child that dies without writing gives a read of 0 instead of a wait without end.
    std::string fromChild(36, '\0');
    const ssize_t read = ::read(pipeEnds[0], fromChild.data(), fromChild.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(read, 36);
    EXPECT_NE(fromChild, platform::newUuidString());
}

TEST(Digest, KnownValuesOfDataAndOfFilesReadInChunks) {
    struct Case {
        const char* name;
        std::string data;
        const char* md5;
        const char* sha1;
        const char* sha256;
    };
    const Case cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72",
         "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"a million a's, many chunks", std::string(1000000, 'a'),
         "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    ledrix::test::TemporaryFolder folder;
    auto& files = platform::FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = bytesFromString(c.data);
        EXPECT_EQ(platform::hexString(platform::md5(data)), c.md5);
        EXPECT_EQ(platform::hexString(platform::sha1(data)), c.sha1);
        ASSERT_TRUE(files.writeAtomically(folder.path("statement.ofx"), data));
        EXPECT_EQ(platform::hexString(*platform::digestOfFile(Digest::Algorithm::MD5,
                                                              folder.path("statement.ofx"))),
                  c.md5);
        EXPECT_EQ(platform::hexString(*platform::digestOfFile(Digest::Algorithm::SHA1,
                                                              folder.path("statement.ofx"))),
                  c.sha1);
        // SHA-256 is checked through the file alone; the in-memory checks above cover MD5 and
        // SHA-1.
        EXPECT_EQ(platform::hexString(*platform::digestOfFile(Digest::Algorithm::SHA256,
                                                              folder.path("statement.ofx"))),
                  c.sha256);
    }
    std::string error;
    EXPECT_FALSE(platform::digestOfFile(Digest::Algorithm::MD5, folder.path("none"), &error));
    EXPECT_NE(error.find("none"), std::string::npos);
}

TEST(Digest, PiecesGiveTheDigestOfTheWholeAndFinishStartsAgain) {
    Digest digest(Digest::Algorithm::MD5);
    digest.update(std::string_view("a"));
    digest.update(bytesFromString("bc"));
    EXPECT_EQ(platform::hexString(digest.finish()), "900150983cd24fb0d6963f7d28e17f72");
    // If finish kept the earlier input, this second round would not give the digest of "abc"
    // again.
    digest.update(std::string_view("abc"));
    EXPECT_EQ(platform::hexString(digest.finish()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Base64, RoundTripsAndRefusesDamagedText) {
    struct Case {
        const char* name;
        std::string data;
        const char* text;
    };
    // Padding follows the length modulo 3: "f" is 01100110, split into 011001 (Z) and 10 filled up
    // to 100000 (g), then two signs of padding. The last case has an explicit length because its
    // final byte is zero.
    const Case cases[] = {
        {"empty", "", ""},
        {"one byte", "f", "Zg=="},
        {"two bytes", "fo", "Zm8="},
        {"three", "foo", "Zm9v"},
        {"six", "foobar", "Zm9vYmFy"},
        {"high bytes", std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = bytesFromString(c.data);
        EXPECT_EQ(platform::base64Encode(data), c.text);
        EXPECT_EQ(platform::base64Decode(c.text), data);
    }
    EXPECT_EQ(platform::base64Decode("Zm9v\nYmFy\r\n"), bytesFromString("foobar"));

    // In order: padding left out, a character outside the alphabet, a single digit whose 6 bits
    // cannot make a byte, text after complete padding, a digit between padding, and padding at the
    // front.
    const char* damaged[] = {"Zm9", "Zm9v!", "Z===", "Zg==Zm9v", "Zg=a", "=Zm9"};
    for (const char* text : damaged)
        EXPECT_FALSE(platform::base64Decode(text)) << text;
}

} // namespace
