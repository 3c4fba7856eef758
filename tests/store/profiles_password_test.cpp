// Profile passwords: the verifier that stands for a password outside the keychain, the
// constant-time text comparison, and the keychain item that holds one password per owner.
#include "store/password_verifier.h"
#include "store/vault_item_keeper.h"

#include "profiles_test_support.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using platform::PropertyListDictionary;
using platform::PropertyListValue;

// Each test derives several hashes, so they run at the lowest count the verifier names. A count of
// 1 lies below it and is refused further down.
constexpr std::int64_t kFastIterations = PasswordVerifier::kMinimumIterations;

TEST(ProfilesPasswordVerifier, MatchesExactlyTheTextItWasMadeFrom) {
    PasswordVerifier verifier = PasswordVerifier::make("Secret 1", kFastIterations);
    struct Case {
        const char* name;
        const char* typed;
        bool matches;
    };
    // Each wrong text departs from "Secret 1" in one way, so the name printed on failure tells
    // which rule broke: case folding, trimming of blanks, comparing only a prefix, or letting an
    // empty entry through.
    for (const Case& c :
         {Case{"same text", "Secret 1", true}, Case{"other letter case", "secret 1", false},
          Case{"trailing blank", "Secret 1 ", false}, Case{"prefix", "Secret", false},
          Case{"empty", "", false}}) {
        EXPECT_EQ(verifier.matches(c.typed), c.matches) << c.name;
    }
    // A fresh salt each time: two verifiers of one password differ but both match it.
    PasswordVerifier again = PasswordVerifier::make("Secret 1", kFastIterations);
    EXPECT_NE(again.salt(), verifier.salt());
    // Password and iteration count are the same for both verifiers, so the hashes can differ only
    // because the salt goes into them.
    EXPECT_NE(again.hash(), verifier.hash());
    EXPECT_TRUE(again.matches("Secret 1"));
}

TEST(ProfilesPasswordVerifier, SurvivesEveryStoredForm) {
    // Letters outside ASCII check that the text is turned into bytes the same way before and after
    // the verifier was stored.
    PasswordVerifier verifier = PasswordVerifier::make("pässwörd", kFastIterations);
    auto fromArchive =
        PasswordVerifier::fromArchiveObject(platform::ArchiveObject(verifier.archiveDictionary()));
    auto fromPropertyList =
        PasswordVerifier::fromPropertyList(PropertyListValue(verifier.propertyListDictionary()));
    auto fromText = PasswordVerifier::fromString(verifier.stringValue());
    // The loop holds pointers to the three optionals. `**read` goes through the pointer and then
    // the optional, so has_value() has to be asserted before it.
    for (const auto* read : {&fromArchive, &fromPropertyList, &fromText}) {
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(**read, verifier);
        EXPECT_TRUE((*read)->matches("pässwörd"));
    }
}

TEST(ProfilesPasswordVerifier, RefusesMalformedOrCostlyVerifiers) {
    // A real verifier supplies salt and hash, so a case can spoil or leave out one entry while the
    // rest stay as make() produced them.
    PasswordVerifier good = PasswordVerifier::make("x", kFastIterations);
    platform::Bytes salt = good.salt();
    platform::Bytes hash = good.hash();
    struct Case {
        const char* name;
        PropertyListDictionary dictionary;
    };
    // A stored verifier carries its own iteration count, and that count sets how much work a later
    // match costs. That is why it is bounded above as well as below, with 1 and the maximum plus
    // one as the refused neighbours. An entry of the wrong type, such as the text "1000", is
    // refused and not converted.
    const Case cases[] = {
        {"no iterations", {{"salt", salt}, {"hash", hash}}},
        {"iterations as text", {{"iterations", "1000"}, {"salt", salt}, {"hash", hash}}},
        {"too few iterations", {{"iterations", 1}, {"salt", salt}, {"hash", hash}}},
        {"too many iterations",
         {{"iterations", PasswordVerifier::kMaximumIterations + 1},
          {"salt", salt},
          {"hash", hash}}},
        {"empty salt", {{"iterations", 1000}, {"salt", platform::Bytes{}}, {"hash", hash}}},
        {"short hash",
         {{"iterations", 1000},
          {"salt", salt},
          {"hash", platform::Bytes(hash.begin(), hash.end() - 1)}}},
        {"hash as text", {{"iterations", 1000}, {"salt", salt}, {"hash", "abc"}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PasswordVerifier::fromPropertyList(PropertyListValue(c.dictionary))) << c.name;
    }
    // Each text breaks the form at another place: nothing at all, only three of the four parts
    // between the dollar signs, another scheme name, a count that is no number, and a salt with
    // letters that are not hex digits.
    for (const char* text : {"", "pbkdf2-sha256$1000$00", "md5$1000$00$00",
                             "pbkdf2-sha256$x$0011$0011", "pbkdf2-sha256$1000$zz$0011"}) {
        EXPECT_FALSE(PasswordVerifier::fromString(text)) << text;
    }
}

TEST(ProfilesPasswordVerifier, TextComparisonIsExact) {
    struct Case {
        const char* first;
        const char* second;
        bool equal;
    };
    // "abc" and "abcd" agree over the whole shorter text, so the length has to count too. The pair
    // "" and "a" checks the same with nothing to compare, where a loop over the shorter text would
    // find no difference.
    for (const Case& c : {Case{"", "", true}, Case{"abc", "abc", true}, Case{"abc", "ABC", false},
                          Case{"abc", "abcd", false}, Case{"", "a", false}}) {
        EXPECT_EQ(passwordTextsEqual(c.first, c.second), c.equal) << c.first << " / " << c.second;
    }
}

class ProfilesVaultItemKeeper : public testing::ProfilesTest {
protected:
    // Returns the raw items of all services and owners, so a test can count entries that a lookup
    // by owner would not reveal. The callback copies the list, leaves it untouched and returns
    // false.
    std::vector<PropertyListDictionary> storedItems() {
        std::vector<PropertyListDictionary> items;
        keychainStore_->modifyItems([&](auto& all) {
            items = all;
            return false;
        });
        return items;
    }
};

TEST_F(ProfilesVaultItemKeeper, KeepsOnePasswordPerOwnerAndService) {
    VaultItemKeeper profile(kProfilePasswordService, std::nullopt, "A");
    // An owner without an item reads as empty text, and so does a failed load further down.
    // Callers need isStored() or loadStatus() to tell these apart.
    EXPECT_EQ(profile.password(), "");
    EXPECT_FALSE(profile.isStored());
    ASSERT_TRUE(profile.setPassword("first"));
    VaultItemKeeper bank(kBankPasswordService, std::nullopt, "A");
    ASSERT_TRUE(bank.setPassword("bank"));
    VaultItemKeeper other(kProfilePasswordService, std::nullopt, "B");
    ASSERT_TRUE(other.setPassword("second"));

    // New keepers are made for reading, because `profile`, `bank` and `other` could answer from
    // what they hold in memory.
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").password(), "first");
    EXPECT_EQ(VaultItemKeeper(kBankPasswordService, std::nullopt, "A").password(), "bank");
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "B").password(), "second");
    // Without an owner the first item of the service answers.
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, std::nullopt).password(),
              "first");

    ASSERT_TRUE(profile.setPassword("changed"));
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").password(), "changed");
    // Owner A under two services and owner B under one make three items. A fourth would mean that
    // "changed" was added beside "first" instead of replacing it.
    EXPECT_EQ(storedItems().size(), 3u);
}

TEST_F(ProfilesVaultItemKeeper, NoneOrAnUnchangedPasswordIsNotWritten) {
    VaultItemKeeper item(kProfilePasswordService, std::nullopt, "A");
    ASSERT_TRUE(item.setPassword("same"));
    keychainStore_->failing = true; // any write would now fail
    // Success while the store is failing shows that no write was tried. Text equal to the held
    // password needs none, and std::nullopt means "leave it as it is", not "clear it".
    EXPECT_TRUE(item.setPassword("same"));
    EXPECT_TRUE(item.setPassword(std::nullopt));
    EXPECT_FALSE(item.setPassword("different"));
    // After a refused write the keeper must go on reporting the old password, or it would disagree
    // with the keychain.
    EXPECT_EQ(item.password(), "same");
    keychainStore_->failing = false;
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").password(), "same");
}

TEST_F(ProfilesVaultItemKeeper, AddOfAnExistingItemBecomesAnUpdate) {
    // An item with the same identity that the generic attribute does not find (written by an
    // older program without it).
    ASSERT_EQ(keychain_->secItemAdd({{platform::kSecClass, platform::kSecClassGenericPassword},
                                     {platform::kSecAttrService, kProfilePasswordService},
                                     {platform::kSecAttrAccount, "A"},
                                     {platform::kSecValueData, platform::bytesFromString("old")}}),
              platform::errSecSuccess);
    VaultItemKeeper item(kProfilePasswordService, std::nullopt, "A");
    EXPECT_FALSE(item.isStored());
    // The keeper found nothing, so it starts with an add. Service and account are already taken by
    // the old item, so the password has to go in as an update; the count of one below proves that
    // no second item appeared.
    ASSERT_TRUE(item.setPassword("new"));
    ASSERT_EQ(storedItems().size(), 1u);
    // A fresh keeper could not find this item before, so the update must also have written the
    // attribute that the lookup goes by.
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").password(), "new");
}

TEST_F(ProfilesVaultItemKeeper, AnUnreadableKeychainIsNeverWrittenOver) {
    VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").setPassword("kept");
    keychainStore_->failing = true;
    // A keeper loads when it is constructed. This one is built while the store fails and keeps
    // that result after the store works again.
    VaultItemKeeper item(kProfilePasswordService, std::nullopt, "A");
    keychainStore_->failing = false;
    // Were the failure reported as "not found", the keeper would take the owner for a new one and
    // write over "kept". The store accepts writes again by now, so the refusal below comes from
    // the remembered load status.
    EXPECT_NE(item.loadStatus(), platform::errSecItemNotFound);
    EXPECT_EQ(item.password(), "");
    EXPECT_FALSE(item.setPassword("other"));
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, "A").password(), "kept");
}

TEST_F(ProfilesVaultItemKeeper, DeletesTheBankPasswordsOfOneProfileBySuffix) {
    const std::string profile = "11111111-1111-1111-1111-111111111111";
    const std::string otherProfile = "22222222-2222-2222-2222-222222222222";
    VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC1-" + profile).setPassword("a");
    VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC2-" + profile).setPassword("b");
    VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC1-" + otherProfile).setPassword("c");
    VaultItemKeeper(kProfilePasswordService, std::nullopt, profile).setPassword("p");

    // The dash belongs to the suffix, since bank owners are built as account, dash, profile key.
    // ACC1 and ACC2 of the first profile end with it; the other profile's ACC1 does not, and the
    // profile's own password sits under another service.
    ASSERT_TRUE(VaultItemKeeper::deleteItemsWithOwnerSuffix(kBankPasswordService, "-" + profile));
    EXPECT_FALSE(VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC1-" + profile).isStored());
    EXPECT_FALSE(VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC2-" + profile).isStored());
    EXPECT_EQ(
        VaultItemKeeper(kBankPasswordService, std::nullopt, "ACC1-" + otherProfile).password(),
        "c");
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, profile).password(), "p");
    // Every owner ends with the empty text, so an empty suffix would select all bank passwords. It
    // is refused, which leaves the two items "c" and "p".
    EXPECT_FALSE(VaultItemKeeper::deleteItemsWithOwnerSuffix(kBankPasswordService, ""));
    EXPECT_EQ(storedItems().size(), 2u);
}

} // namespace
} // namespace ledrix
