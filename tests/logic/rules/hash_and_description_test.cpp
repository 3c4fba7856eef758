/*
 * Checks two groups of text helpers: digests of strings and files, and the clean-up and shortening
 * of descriptions for display. A file's digest must equal that of the same bytes held in memory,
 * and where there is none the result is empty rather than an error text. The width test measures
 * with the same font it passes in, so it holds whatever the font's actual letter widths are.
 */
#include "logic/rules/description_methods.h"
#include "logic/rules/hash_functions.h"

#include "support/temporary_folder.h"

#include "platform/graphics/text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ledrix {
namespace {

TEST(Digests, AreTheStandardOnesOfTheUtf8Bytes) {
    EXPECT_EQ(HashFunctions::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(HashFunctions::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The é counts as its two UTF-8 bytes C3 A9; the single Latin-1 byte E9 would give another
    // digest.
    EXPECT_EQ(HashFunctions::md5("caf\xC3\xA9"), "07117fe4a1ebd544965dc19573183da2");
    EXPECT_EQ(HashFunctions::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(HashFunctions::sha1("caf\xC3\xA9"), "f424452a9673918c6f09b0cdd35b20be8e6ae7d7");
}

TEST(Digests, UnreadableFilesHaveNoDigest) {
    test::TemporaryFolder folder;
    const std::string empty = folder.path("empty.ofx");
    // An empty file can be read, so it has the digest of zero bytes, unlike a missing file or a
    // folder.
    std::ofstream(empty).close();
    EXPECT_EQ(HashFunctions::fileMD5(empty), "d41d8cd98f00b204e9800998ecf8427e");
    const std::string statement = folder.path("statement.ofx");
    // The temporary stream is destroyed at the end of this statement, which writes out its buffer
    // before the file is read back.
    std::ofstream(statement) << std::string(10000, 'x');
    EXPECT_EQ(HashFunctions::fileMD5(statement), HashFunctions::md5(std::string(10000, 'x')));

    EXPECT_EQ(HashFunctions::fileMD5(folder.path("missing.ofx")), std::nullopt);
    EXPECT_EQ(HashFunctions::fileMD5(folder.path()), std::nullopt) << "a folder is no file";
    EXPECT_EQ(HashFunctions::storedFileDigest("ERROR GETTING FILE MD5"), std::nullopt);
    EXPECT_EQ(HashFunctions::storedFileDigest(""), std::nullopt);
    EXPECT_EQ(HashFunctions::storedFileDigest("d41d8cd98f00b204e9800998ecf8427e"),
              "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(DescriptionTexts, ColumnTextsAndOneLineForms) {
    EXPECT_EQ(DescriptionMethods::stringWithUTF8String1(nullptr), "");
    EXPECT_EQ(DescriptionMethods::stringWithUTF8String1("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // C3 starts a two-byte character that never comes; the broken byte turns into U+FFFD, the
    // replacement character, and the text before it stays.
    EXPECT_EQ(DescriptionMethods::stringWithUTF8String1("a\xC3"), "a\xEF\xBF\xBD");

    // Each control character or line separator becomes one space of its own, so CR LF leaves two.
    // Accented letters and emoji pass through unchanged.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"line\nbreak\ttab", "line break tab"},
        {"cr\r\nlf", "cr  lf"},
        {"bell\x07", "bell "},
        {"next\xC2\x85line", "next line"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep par "},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescriptionMethods::shortStringForString(c.text), c.expected) << c.text;
    }
}

TEST(DescriptionTexts, NameWithDescriptionFitsTheWidth) {
    const platform::Font font = platform::Font::systemFontOfSize(14);
    const auto width = [&font](std::string_view text) {
        return platform::sizeWithFont(text, font).width;
    };
    const std::string whole = "Rent (March\nand April)";
    const double wholeWidth = width("Rent (March and April)");

    EXPECT_EQ(DescriptionMethods::stringWithDescription("Rent", "", font, 300), "Rent");
    EXPECT_EQ(DescriptionMethods::stringWithDescription("Rent", "March\nand April", font, 300),
              "Rent (March and April)");
    EXPECT_EQ(DescriptionMethods::stringWithDescription("Rent", "March", font, width("Rent")),
              "Rent");

    // From one point too narrow for the whole text down to just enough for two letters of the
    // description.
    for (double available : {wholeWidth - 1, wholeWidth - 20, width("Rent (Ma...)") + 0.5}) {
        const std::string cut =
            DescriptionMethods::stringWithDescription("Rent", "March\nand April", font, available);
        // With fewer than four characters, size() - 4 would wrap around and substr would throw.
        ASSERT_GE(cut.size(), 4u);
        EXPECT_EQ(cut.substr(cut.size() - 4), "...)") << available;
        EXPECT_EQ(cut.rfind("Rent (", 0), 0u);
        EXPECT_LE(width(cut), available + 0.001) << cut;
        // The part of the description shown is the longest that fits the room left beside the
        // name and the " (...)".
        const double room = available - width("Rent") - width(" (...)");
        // "Rent (" takes 6 characters and "...)" takes 4: for "Rent (Ma...)", 12 long, this cuts
        // out the 2 characters "Ma". One character more must then be wider than the room.
        const std::string shown = cut.substr(6, cut.size() - 10);
        EXPECT_LE(width(shown), room) << cut;
        EXPECT_GT(width(std::string("March and April").substr(0, shown.size() + 1)), room) << cut;
    }
    // Five points beside the name cannot hold any of the description, so the name stands alone,
    // without empty brackets.
    EXPECT_EQ(DescriptionMethods::stringWithDescription("Rent", "March", font, width("Rent") + 5),
              "Rent");
}

} // namespace
} // namespace ledrix
