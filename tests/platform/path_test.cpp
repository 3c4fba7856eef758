// Path helpers and the check of names that come from outside.
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

namespace {

// Runs every row through the four path helpers, so each path is cut at the last slash and at the
// last dot. A new edge case needs just one more row.
TEST(Path, ComponentsAndExtensions) {
    struct Case {
        const char* name;
        const char* path;
        const char* last;
        const char* parent;
        const char* extension;
        const char* withoutExtension;
    };
    // A dot that starts a name does not begin an extension: ".accounts" has none, while
    // ".accounts.sql" has "sql". With two dots the last one counts. A bare name has an empty
    // parent, but the root is its own parent.
    const Case cases[] = {
        {"file in folder", "/docs/.A1/database.sql", "database.sql", "/docs/.A1", "sql",
         "/docs/.A1/database"},
        {"trailing slash", "/docs/folder/", "folder", "/docs", "", "/docs/folder"},
        {"hidden file", "/docs/.accounts", ".accounts", "/docs", "", "/docs/.accounts"},
        {"hidden with extension", "/docs/.accounts.sql", ".accounts.sql", "/docs", "sql",
         "/docs/.accounts"},
        {"two dots", "Home_2013.01.back", "Home_2013.01.back", "", "back", "Home_2013.01"},
        {"dot in folder only", "/a.b/c", "c", "/a.b", "", "/a.b/c"},
        {"root", "/", "/", "/", "", "/"},
        {"top level", "/x.txt", "x.txt", "/", "txt", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::lastPathComponent(c.path), c.last);
        EXPECT_EQ(platform::deletingLastPathComponent(c.path), c.parent);
        EXPECT_EQ(platform::pathExtension(c.path), c.extension);
        EXPECT_EQ(platform::deletingPathExtension(c.path), c.withoutExtension);
    }
    // Both sides bring a slash, yet the result holds one. An empty base adds none, so "x" stays
    // relative.
    EXPECT_EQ(platform::appendingPathComponent("/docs/", "/x"), "/docs/x");
    EXPECT_EQ(platform::appendingPathComponent("", "x"), "x");
    EXPECT_EQ(platform::appendingPathExtension("/docs/export", "csv"), "/docs/export.csv");
}

TEST(Path, NamesFromOutsideAreCheckedBeforeTheyBecomePaths) {
    // The form needs eight digits after an underscore, so "Home_20130105.back" fits and
    // "Home.back" does not.
    const std::regex backupName(R"([^/]+_\d{8}(_\d{6})?\.(back|bak))");
    struct Case {
        const char* name;
        std::string input;
        bool withForm;
        bool accepted;
    };
    // The explicit length 3 keeps the zero byte in "a\0b"; without it the input would end after
    // "a".
    const Case cases[] = {
        {"plain", "photo_1.jpg", false, true},
        {"hidden profile folder", ".A1B2C3", false, true},
        {"empty", "", false, false},
        {"slash", "a/b", false, false},
        {"absolute", "/etc/passwd", false, false},
        {"backslash", "..\\x", false, false},
        {"parent", "..", false, false},
        {"dot", ".", false, false},
        {"dots inside", "a..b", false, false},
        {"nul", std::string("a\0b", 3), false, false},
        {"expected form", "Home_20130105.back", true, true},
        {"other form", "Home.back", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pattern asks for no particular form. An empty result means the name is accepted.
        auto problem = platform::checkExternalName(c.input, c.withForm ? &backupName : nullptr);
        EXPECT_EQ(!problem.has_value(), c.accepted) << problem.value_or("");
    }

    auto good = platform::childPath("/docs", "Home_20130105.back", &backupName);
    ASSERT_TRUE(good);
    EXPECT_EQ(good.path, "/docs/Home_20130105.back");
    // "../x" breaks two rules, and the separator is the one reported. The path stays empty on
    // refusal.
    auto bad = platform::childPath("/docs", "../x");
    EXPECT_FALSE(bad);
    EXPECT_TRUE(bad.path.empty());
    EXPECT_EQ(bad.error(), "refused name '../x': the name contains a path separator");
}

} // namespace
