// String tables in both encodings, the bundle's resource lookup and the language fallback.
#include "platform/foundation/bundle.h"
#include "platform/foundation/string_table.h"

#include "platform/foundation/bytes.h"

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using platform::StringTable;

// The build must define the macro as a string literal. Paths below add their own leading slash.
const std::string kData = LEDRIX_TEST_DATA_DIR;

// Folder order matters: the generated folder is searched before the other, and the resource test
// relies on that for tools.svg. Each caller gets its own bundle, so a language set in one test
// does not leak into the next.
Bundle testBundle() {
    return Bundle({kData + "/generated_resources", kData + "/bundle"});
}

TEST(StringTable, ReadsEveryFormOfEntry) {
    auto table = StringTable::load(kData + "/bundle/strings/en.lproj/Localizable.strings");
    ASSERT_TRUE(table);
    struct Case {
        const char* key;
        const char* text;
    };
    // The texts are what remains after unescaping. The Quote row, for instance, is Say "hi"\now: a
    // real backslash followed by the letter n, not a line break.
    const Case cases[] = {
        {"TransactionsPageTitle", "Accounts"},
        {"Quote", "Say \"hi\"\\now"},
        {"Lines", "one\ntwo\tthree"},
        {"UnquotedKey", "UnquotedValue"},
        {"Euro", "\u20ac 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Stops the test on a missing key, because the next line dereferences the pointer.
        ASSERT_NE(table->find(c.key), nullptr);
        EXPECT_EQ(*table->find(c.key), c.text);
    }
    // An unknown key gives a null pointer, so callers can tell it from an entry with empty text.
    EXPECT_EQ(table->find("Missing"), nullptr);
    // One more than the cases above, so an entry that is lost or made up elsewhere in the file
    // still shows.
    EXPECT_EQ(table->size(), 6u);
}

TEST(StringTable, ReadsUtf16InBothByteOrders) {
    // No encoding is passed in: the loader has to work out UTF-16 and its byte order from the file
    // itself.
    auto german = StringTable::load(kData + "/bundle/strings/de.lproj/Localizable.strings");
    ASSERT_TRUE(german);
    EXPECT_EQ(*german->find("Quote"), "Sag \"Grüß Gott\"");
    EXPECT_EQ(*german->find("Emoji"), "💶"); // a surrogate pair in the file
    auto portuguese = StringTable::load(kData + "/bundle/strings/pt-BR.lproj/Localizable.strings");
    ASSERT_TRUE(portuguese);
    EXPECT_EQ(*portuguese->find("TransactionsPageTitle"), "Contas");
    EXPECT_EQ(*portuguese->find("Euro"), "💶 €"); // an escaped surrogate pair
}

TEST(StringTable, DamagedTablesAreRefusedWithTheLine) {
    struct Case {
        const char* name;
        std::string contents;
        const char* error;
    };
    const Case cases[] = {
        {"missing semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ';'"},
        {"open text", "\"a\" = \"b;\n", "line 2: text not closed by '\"'"},
        {"open comment", "/* note\n\n", "line 1: comment not closed"},
        {"missing equals", "\n\"a\" \"b\";", "line 2: expected '='"},
        {"bad escape", "\"a\" = \"\\U12G4\";", "line 1: \\U needs four hexadecimal digits"},
        {"odd UTF-16", std::string("\xff\xfe\x41", 3), "UTF-16 text of odd length"},
        {"lone surrogate", std::string("\xff\xfe\x00\xd8\x41\x00", 6),
         "broken UTF-16 surrogate pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(StringTable::parse(platform::bytesFromString(c.contents), &error));
        EXPECT_EQ(error, c.error);
    }
    // A table with only a comment is valid and has no entries, which differs from the empty result
    // of a refused one.
    auto empty = StringTable::parse(platform::bytesFromString("// nothing\n"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

TEST(Bundle, LooksTextsUpInTheChosenLanguageThenEnglishThenTheKey) {
    Bundle bundle = testBundle();
    EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"de", "en", "pt-BR"}));
    EXPECT_EQ(bundle.language(), "en");
    EXPECT_EQ(bundle.localizedString("TransactionsPageTitle"), "Accounts");
    bundle.setLanguage("de");
    struct Case {
        const char* key;
        const char* table;
        const char* language;
        const char* text;
    };
    // The language argument goes before the bundle's own choice. With an unknown language such as
    // xx the lookup falls back to English, giving "Accounts", although German is chosen at this
    // point.
    const Case cases[] = {
        {"TransactionsPageTitle", "Localizable", "de", "Konten"},
        {"OnlyInEnglish", "Localizable", "de", "English only"},
        {"NoSuchKey", "Localizable", "de", "NoSuchKey"},
        {"WhatsNew", "WhatsNew", "de", "Faster reports."},
        {"WhatsNew", "NoSuchTable", "de", "WhatsNew"},
        {"TransactionsPageTitle", "Localizable", "pt-BR", "Contas"},
        {"TransactionsPageTitle", "Localizable", "xx", "Accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "/" + c.table + "/" + c.key);
        EXPECT_EQ(bundle.localizedString(c.key, c.table, c.language), c.text);
    }
    // Naming a language in a single lookup leaves the chosen one as it was.
    EXPECT_EQ(bundle.localizedString("TransactionsPageTitle"), "Konten");
}

TEST(Bundle, FindsResourcesByNameTypeAndLanguage) {
    Bundle bundle = testBundle();
    // The generated folder comes first.
    EXPECT_EQ(bundle.pathForResource("tools", "svg"), kData + "/generated_resources/tools.svg");
    // A match in a language folder is returned with that folder in its path.
    EXPECT_EQ(bundle.pathForResource("flag", "svg", "de"),
              kData + "/bundle/strings/de.lproj/flag.svg");
    // Unlike texts, a resource found only in German is not offered to another language.
    EXPECT_FALSE(bundle.pathForResource("flag", "svg", "en"));
    EXPECT_FALSE(bundle.pathForResource("flag", "svg")); // chosen language is English
    bundle.setLanguage("de");
    EXPECT_TRUE(bundle.pathForResource("flag", "svg"));
    EXPECT_FALSE(bundle.pathForResource("tools", "png"));
    EXPECT_FALSE(bundle.pathForResource("missing", ""));
}

TEST(Bundle, MainBundleKnowsTheProgram) {
    Bundle& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.programName(), "ledrix");
    EXPECT_EQ(bundle.displayName(), "Ledrix");
    EXPECT_FALSE(bundle.shortVersion().empty());
    EXPECT_EQ(bundle.buildVersion(), bundle.shortVersion());
}

} // namespace
