// The profile record: what travels through the cloud (a verifier, never the password), records
// of the older form with the password in clear, the password rules of a profile, the download
// mode's memory and the profile folder of a key.
#include "store/user_account.h"

#include "profiles_test_support.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// The unarchiver accepts this one class name. OlderProfileRecord passes as well, because it
// archives itself under the same name.
const platform::ArchiveClassAllowList kUserAccountAllowed = {"UserAccount"};

platform::PropertyListData archived(const std::shared_ptr<platform::Codable>& record) {
    return platform::KeyedArchiver::archivedData(platform::ArchiveObject(record),
                                                 platform::PropertyListFormat::Binary);
}

// Works only after registerUserAccountArchiveClass(), which the fixture's SetUp calls. A malformed
// verifier makes it throw platform::ArchiveError instead of returning null.
std::shared_ptr<UserAccount> unarchived(const platform::PropertyListData& bytes) {
    return platform::KeyedUnarchiver::unarchivedObject(bytes, kUserAccountAllowed).recordAs<UserAccount>();
}

// Searches the raw archive. A binary property list keeps ASCII text as plain bytes, so ASCII keys
// and values can be found this way; other text is stored as UTF-16 and would be missed.
bool contains(const platform::PropertyListData& bytes, std::string_view text) {
    return platform::stringView(bytes).find(text) != std::string_view::npos;
}

// A profile record as older programs wrote it: the password in clear, and optionally no
// "enableResetPassword".
class OlderProfileRecord : public platform::Codable {
public:
    // Borrowing the name makes the archive decode into a real UserAccount, so the reading code
    // under test meets the older layout.
    std::string archiveClassName() const override { return "UserAccount"; }
    void encodeWithCoder(platform::Coder& coder) const override {
        coder.encodeObject(std::string("AAAAAAAA-0000-0000-0000-000000000001"), "primaryKey");
        coder.encodeObject(std::string("Home"), "name");
        coder.encodeInt32(2, "action");
        coder.encodeObject(password, "password");
        // An unset optional leaves its key out of the archive altogether. That differs from
        // writing 0, and the reader has to cope with both.
        if (enableResetPassword) {
            coder.encodeInt32(*enableResetPassword, "enableResetPassword");
        }
        if (verifier) {
            coder.encodeObject(*verifier, "accountPasswordVerifier");
        }
    }
    // Empty because these records are only written; reading the archive builds a UserAccount.
    void initWithCoder(platform::Coder&) override {}

    std::string password;
    std::optional<std::int32_t> enableResetPassword;
    // Holds an arbitrary archive object, so a test can also store something that is not a
    // dictionary.
    std::optional<platform::ArchiveObject> verifier;
};

class ProfilesRecord : public testing::ProfilesTest {};

TEST_F(ProfilesRecord, NewRecordCarriesAVerifierAndNeverThePassword) {
    auto profile = std::make_shared<UserAccount>("AAAAAAAA-0000-0000-0000-000000000001");
    profile->setName("Home");
    profile->setPassword("Tr0ub4dor&3");
    profile->setAction(UserAccountAction::Edited);
    profile->setEnableResetPassword(false);
    profile->setDateLastChangeAccount(platform::Date(1358000000.0));
    profile->setDateDownloadFile(platform::Date(1357000000.0));

    platform::PropertyListData bytes = archived(profile);
    EXPECT_FALSE(contains(bytes, "Tr0ub4dor&3"));
    // The search minds letter case. "accountPasswordVerifier" and "enableResetPassword" have a
    // capital P and do not match, so a hit could only come from a separate lower-case "password".
    EXPECT_FALSE(contains(bytes, "password")); // no key named "password" either
    EXPECT_TRUE(contains(bytes, "accountPasswordVerifier"));

    auto received = unarchived(bytes);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->primaryKey(), profile->primaryKey());
    EXPECT_EQ(received->name(), "Home");
    EXPECT_EQ(received->action(), UserAccountAction::Edited);
    EXPECT_EQ(received->dateLastChangeAccount(), profile->dateLastChangeAccount());
    EXPECT_EQ(received->dateDownloadFile(), profile->dateDownloadFile());
    EXPECT_FALSE(received->enableResetPassword());
    // None of these three was set on the sender above. They pin the state in which a received
    // record starts.
    EXPECT_TRUE(received->loading());
    EXPECT_TRUE(received->allDataSendToiCloud());
    EXPECT_FALSE(received->allFilesDownload());
    // The received record has no clear text, so an empty password() does not mean "no password".
    // hasPassword() and accountPasswordEqual() have to work from the verifier.
    EXPECT_EQ(received->password(), "");
    EXPECT_TRUE(received->hasPassword());
    EXPECT_TRUE(received->accountPasswordEqual("Tr0ub4dor&3"));
    EXPECT_FALSE(received->accountPasswordEqual("tr0ub4dor&3"));
    EXPECT_FALSE(received->accountPasswordEqual(""));

    // Passed on again (another device sends it on): the same verifier goes out.
    auto passedOn = unarchived(archived(received));
    // Comparing whole verifiers matters here: one made anew would carry another salt and fail,
    // even for the same password.
    ASSERT_TRUE(passedOn && passedOn->passwordVerifier());
    EXPECT_EQ(*passedOn->passwordVerifier(), *received->passwordVerifier());
}

TEST_F(ProfilesRecord, ProfileWithoutPasswordSendsNoVerifier) {
    auto profile = std::make_shared<UserAccount>();
    auto received = unarchived(archived(profile));
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->hasPassword());
    // With no verifier in the record, the empty entry is the one that matches. The reset flag of a
    // new profile is true, whereas an older record without that key reads as false in the next
    // test.
    EXPECT_TRUE(received->accountPasswordEqual(""));
    EXPECT_TRUE(received->enableResetPassword());
}

TEST_F(ProfilesRecord, OlderRecordsAreStillRead) {
    struct Case {
        const char* name;
        std::string password;
        std::optional<std::int32_t> enableResetPassword;
        bool hasPassword;
        bool resetAllowed;
    };
    // After the name come the stored password and flag, then the expected hasPassword() and
    // enableResetPassword(). A missing flag and a stored 0 both read as "not allowed", and an
    // empty clear password counts as none.
    const Case cases[] = {
        {"password and reset allowed", "pw", 1, true, true},
        {"without reset flag", "pw", std::nullopt, true, false},
        {"empty password", "", 0, false, false},
    };
    for (const Case& c : cases) {
        auto record = std::make_shared<OlderProfileRecord>();
        record->password = c.password;
        record->enableResetPassword = c.enableResetPassword;
        auto received = unarchived(archived(record));
        ASSERT_TRUE(received) << c.name;
        EXPECT_EQ(received->password(), c.password) << c.name;
        EXPECT_EQ(received->hasPassword(), c.hasPassword) << c.name;
        EXPECT_EQ(received->enableResetPassword(), c.resetAllowed) << c.name;
        EXPECT_TRUE(received->accountPasswordEqual(c.password)) << c.name;
    }
}

TEST_F(ProfilesRecord, MalformedVerifierIsRefusedNotReadAsNoPassword) {
    auto record = std::make_shared<OlderProfileRecord>();
    // Types and lengths are in order here, and the iteration count of 1 is what is too low.
    // Dropping such a verifier silently would turn the profile into one without a password, which
    // opens with an empty entry, so reading has to throw.
    record->verifier = platform::ArchiveObject(
        platform::ArchiveDictionary{{"iterations", platform::ArchiveObject(1)},
                                    {"salt", platform::ArchiveObject(platform::Bytes(16, 1))},
                                    {"hash", platform::ArchiveObject(platform::Bytes(32, 2))}});
    EXPECT_THROW(unarchived(archived(record)), platform::ArchiveError);
    record->verifier = platform::ArchiveObject("not a dictionary");
    EXPECT_THROW(unarchived(archived(record)), platform::ArchiveError);
}

TEST_F(ProfilesRecord, PasswordRules) {
    struct Case {
        const char* name;
        std::string password;
        std::string typed;
        bool equal;
    };
    // A profile without a password accepts the empty entry and nothing else. One with a password
    // refuses the empty entry, so leaving the field blank never passes for it.
    const Case cases[] = {
        {"no password, empty field", "", "", true},
        {"no password, something typed", "", "x", false},
        {"exact", "Abc", "Abc", true},
        {"other case", "Abc", "abc", false},
        {"empty field", "Abc", "", false},
    };
    for (const Case& c : cases) {
        UserAccount profile;
        profile.setPassword(c.password);
        EXPECT_EQ(profile.accountPasswordEqual(c.typed), c.equal) << c.name;
        EXPECT_EQ(profile.hasPassword(), !c.password.empty()) << c.name;
    }
    // The digests of older backups.
    EXPECT_TRUE(
        UserAccount::accountHashPasswordEqualInputString("d47674ac2c7e54972b55dccb0338e717", ""));
    EXPECT_TRUE(UserAccount::accountHashPasswordEqualInputString("9098b617171e5464c43a69093fed6963",
                                                                 "abc"));
    // The digest accepted for "abc" just above must refuse "ABC": letter case counts for the older
    // digests too.
    EXPECT_FALSE(UserAccount::accountHashPasswordEqualInputString(
        "9098b617171e5464c43a69093fed6963", "ABC"));
}

TEST_F(ProfilesRecord, LeavingModeTwoIsRemembered) {
    struct Case {
        const char* name;
        std::int32_t from;
        std::int32_t to;
        std::int32_t previous;
    };
    // The numbers are the mode set first, the mode set next and the expected memory. Going from 2
    // to 0 remembers 2. Going from 1 to 0 leaves another mode, 2 to 2 leaves nothing and 0 to 2
    // enters the mode, so in these three the memory stays 0.
    for (const Case& c : {Case{"2 to 0", 2, 0, 2}, Case{"1 to 0", 1, 0, 0}, Case{"2 to 2", 2, 2, 0},
                          Case{"0 to 2", 0, 2, 0}}) {
        UserAccount profile;
        profile.setTypeDownloadDatabase(c.from);
        profile.setTypeDownloadDatabase(c.to);
        EXPECT_EQ(profile.typeDownloadDatabase(), c.to) << c.name;
        EXPECT_EQ(profile.previousMainTypeDownloadDatabase(), c.previous) << c.name;
    }
}

TEST_F(ProfilesRecord, OnlyKeysOfTheKeyFormBecomeFolders) {
    UserAccount profile("AAAAAAAA-0000-0000-0000-000000000001");
    EXPECT_EQ(profile.accountPath(), documentsPath(".AAAAAAAA-0000-0000-0000-000000000001"));
    // The folder name is the key with a dot in front, which makes some of these keys matter:
    // "./victim" would become "../victim", a folder beside Documents, and "" would become ".",
    // Documents itself. Such keys give no path at all, so callers must check the optional before
    // using it.
    for (const char* key : {"../victim", "./victim", "a/b", "", "..", "A B"}) {
        EXPECT_FALSE(UserAccount(key).accountPath()) << key;
    }
}

} // namespace
} // namespace ledrix
