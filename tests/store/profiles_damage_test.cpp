// Profiles against damaged files: a profiles database that cannot be read is an error, never an
// empty list over which a default profile (with the real one's key and keychain item) is made;
// and a keychain that cannot be read keeps a protected profile locked, with the reason shown,
// instead of reading its password as empty.
#include "store/account_data_provider.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "store/vault_item_keeper.h"

#include "profiles_test_support.h"

#include "platform/foundation/keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using testing::writeProfilesDatabase;

const std::string kRealProfile = UserAccountSyncLogic::defaultAccountPrimaryKey();

class ProfilesDamage : public testing::ProfilesTest {
protected:
    std::string keychainPassword(const std::string& key) {
        return VaultItemKeeper(kProfilePasswordService, std::nullopt, key).password();
    }
    struct KeychainFiles {
        std::string data;
        std::string key;
    };
    // The start of one case of a table: a keychain in files of its own ("Keychain.data" and
    // "Keychain.key" in a new folder), the default one from now on, and a profile list holding
    // only the real profile, marked as protected.
    KeychainFiles startCase(int number) {
        const std::string folder = documentsPath("keychain-" + std::to_string(number));
        fs::create_directories(folder);
        KeychainFiles files{folder + "/Keychain.data", folder + "/Keychain.key"};
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::FileKeychainStore>(files.data, files.key)));
        fs::remove(databasePath());
        writeProfilesDatabase(databasePath(), 15, {{kRealProfile, "Home", true}});
        return files;
    }
    bool alertShown(const std::string& key) {
        const std::string text = localizedString(key);
        const std::string head = text.substr(0, text.find('%'));
        for (const std::string& alert : host_->shownAlerts()) {
            if (alert.rfind(head, 0) == 0)
                return true;
        }
        return false;
    }
};

TEST_F(ProfilesDamage, TruncatedProfilesDatabaseMakesNoDefaultProfileOverTheRealOne) {
    // The real profile has the default key (the first profile of every installation does) and
    // a password; enough profiles that the list spans several pages.
    std::vector<testing::LegacyProfile> rows{{kRealProfile, "Home", true}};
    for (int i = 0; i < 60; ++i) {
        char key[37];
        std::snprintf(key, sizeof key, "%08d-1111-1111-1111-111111111111", i);
        rows.push_back({key, std::string(300, 'n') + std::to_string(i)});
    }
    writeProfilesDatabase(databasePath(), 15, rows);
    ASSERT_TRUE(VaultItemKeeper(kProfilePasswordService, std::nullopt, kRealProfile)
                    .setPassword("real secret"));
    const auto size = fs::file_size(databasePath());
    ASSERT_GT(size, 3u * 4096);
    fs::resize_file(databasePath(), 4096 * 2);

    auto store = AccountDataProvider::create();

    EXPECT_EQ(keychainPassword(kRealProfile), "real secret");
    EXPECT_EQ(host_->shownAlerts().size(), 1u) << "told once";
    EXPECT_TRUE(alertShown("ProfilesDatabaseUnreadableMessage"));
    EXPECT_TRUE(store->profileListUnreadable());
    EXPECT_TRUE(store->accountLogic()->arrayObject().empty());
    EXPECT_EQ(fs::file_size(databasePath()), 4096u * 2) << "nothing was written into the file";
}

TEST_F(ProfilesDamage, RefusedRowLeavesTheKeychainItemOfTheSameKeyAlone) {
    writeProfilesDatabase(databasePath(), 15, {{kRealProfile, "Home", true}});
    ASSERT_TRUE(VaultItemKeeper(kProfilePasswordService, std::nullopt, kRealProfile)
                    .setPassword("real secret"));
    auto store = AccountDataProvider::create();
    auto standIn = std::make_shared<UserAccount>(kRealProfile);
    standIn->setName("User");
    standIn->setPassword("");

    EXPECT_FALSE(store->accountLogic()->addAccount(standIn, true)) << "the key is taken";

    EXPECT_EQ(keychainPassword(kRealProfile), "real secret");
    EXPECT_TRUE(services_->recordedCalls().empty()) << "no books made for a refused profile";
}

// An unreadable profiles database tells its own message (not the generic one of a failed
// write), and the list rebuilt from the profile folders finds every profile that has books.
TEST_F(ProfilesDamage, UnreadableProfilesDatabaseIsRebuiltFromTheProfileFolders) {
    const std::string described = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const std::string unnamed = "A1B2C3D4-0000-4000-8000-000000000001";
    writeProfilesDatabase(databasePath(), 15,
                          {{kRealProfile, "Home", true}, {described, "Work"}, {unnamed, "Club"}});
    ASSERT_TRUE(VaultItemKeeper(kProfilePasswordService, std::nullopt, described)
                    .setPassword("work secret"));
    for (const std::string& key : {kRealProfile, described, unnamed})
        writeFile("." + key + "/database.sql", "books of " + key);
    writeFile(".0FA1B2C3-0000-4000-8000-00000000000A/SettingsData.plist"); // no books
    writeFile(".Temp/restore-x/profile/database.sql");                     // no profile key
    // The books changed last are those of the unnamed profile.
    fs::last_write_time(documentsPath("." + unnamed + "/database.sql"),
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    std::string unreadable(4096, 'x');
    {
        std::ofstream out(databasePath(), std::ios::binary | std::ios::trunc);
        out << unreadable;
    }
    AccountDataProvider::setProfileFolderDescriber(
        [&](const std::string& key) -> std::optional<ProfileFolderDescription> {
            if (key != described)
                return std::nullopt;
            return ProfileFolderDescription{"Work", "work@example.org", std::nullopt};
        });

    auto store = AccountDataProvider::create();
    EXPECT_EQ(host_->shownAlerts(),
              std::vector<std::string>{localizedString("ProfilesDatabaseUnreadableMessage")});
    EXPECT_EQ(readFile(".accounts.sql"), unreadable) << "nothing written into it";
    EXPECT_TRUE(store->accountLogic()->arrayObject().empty());

    EXPECT_EQ(store->rebuildProfileList(), 3);
    AccountDataProvider::setProfileFolderDescriber({});

    EXPECT_EQ(readFile(".accounts.sql.damaged"), unreadable) << "kept aside";
    EXPECT_FALSE(store->profileListUnreadable());
    std::map<std::string, std::string> names;
    for (const auto& profile : store->accountLogic()->arrayObject())
        names[profile->primaryKey()] = profile->name();
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {kRealProfile, "User"}, {described, "Work"}, {unnamed, "Profile 1"}}));
    auto work = store->accountLogic()->getProfile(described);
    EXPECT_EQ(work->email(), "work@example.org");
    EXPECT_TRUE(work->hasPassword()) << "the keychain still holds its password";
    EXPECT_TRUE(work->accountPasswordEqual("work secret"));
    ASSERT_TRUE(store->lastAccount());
    EXPECT_EQ(store->lastAccount()->primaryKey(), unnamed);
    EXPECT_TRUE(services_->recordedCalls().empty()) << "no new books made";
    EXPECT_EQ(store->booksOnDevice(unnamed), true) << "books found are never made anew";

    // A second rebuild keeps the first copy too.
    EXPECT_EQ(store->rebuildProfileList(), 3);
    EXPECT_TRUE(exists(".accounts.sql.damaged"));
    EXPECT_TRUE(exists(".accounts.sql.damaged-2"));
}

// The profiles database knows which profiles have a password: a keychain that lost the item
// (deleted, or replaced by an empty one) leaves the profile locked with the message of an
// unreadable keychain. The profile's own password, checked against the kept verifier, opens it
// and is stored in the keychain again.
TEST_F(ProfilesDamage, DeletedKeychainLeavesAProtectedProfileLocked) {
    struct Case {
        const char* name;
        std::function<void(AccountDataProvider&)> protect;
    };
    const Case cases[] = {
        {"password set through the profile logic",
         [](AccountDataProvider& store) {
             auto profile = store.accountLogic()->getProfile(kRealProfile);
             profile->setPassword("secret");
             ASSERT_TRUE(store.accountLogic()->editAccount(profile, false));
         }},
        {"password stored before the list kept verifiers",
         [](AccountDataProvider&) {
             ASSERT_TRUE(VaultItemKeeper(kProfilePasswordService, std::nullopt, kRealProfile)
                             .setPassword("secret"));
         }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = startCase(++number).data;
        {
            auto store = AccountDataProvider::create();
            c.protect(*store);
        }
        // One start with the keychain intact records what it knows of the password.
        AccountDataProvider::create();
        ASSERT_TRUE(fs::remove(data));
        host_->alerts.clear();

        auto store = AccountDataProvider::create();
        auto profile = store->lastAccount();
        ASSERT_TRUE(profile);
        EXPECT_TRUE(profile->hasPassword()) << "locked, not opened without a login";
        EXPECT_TRUE(profile->passwordUnreadable());
        for (const char* typed : {"", "wrong"})
            EXPECT_FALSE(store->checkPassword(typed, profile)) << typed;
        EXPECT_EQ(host_->shownAlerts().size(), 2u);
        // The list row keeps the verifier: a wrong password is told as one.
        EXPECT_TRUE(alertShown("ErrorLoginMessage"));

        EXPECT_TRUE(store->checkPassword("secret", profile));
        EXPECT_FALSE(profile->passwordUnreadable());
        EXPECT_EQ(keychainPassword(kRealProfile), "secret") << "stored in the keychain again";
    }
}

// Changes the byte at `offset` of the file. Keys, nonces and cipher text are random: a byte set
// to a fixed value may already have it, so it is turned instead.
void turnByte(const std::string& path, std::streamoff offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(offset);
    const char byte = static_cast<char>(file.get());
    file.seekp(offset);
    file.put(static_cast<char>(byte ^ 0x20));
}

// Ways a keychain on disk stops reading; each must keep the protected profile locked.
struct KeychainDamage {
    const char* name;
    std::function<void(const std::string& data, const std::string& key)> damage;
};

TEST_F(ProfilesDamage, UnreadableKeychainKeepsAProtectedProfileLockedWithAnAlert) {
    const KeychainDamage cases[] = {
        {"damaged keychain file",
         [](const std::string& data, const std::string&) { turnByte(data, 30); }},
        {"missing key file", [](const std::string&, const std::string& key) { fs::remove(key); }},
        {"key file of the wrong size",
         [](const std::string&, const std::string& key) { fs::resize_file(key, 16); }},
        {"key file others can read",
         [](const std::string&, const std::string& key) { ::chmod(key.c_str(), 0644); }},
    };
    int number = 0;
    for (const KeychainDamage& c : cases) {
        SCOPED_TRACE(c.name);
        const KeychainFiles files = startCase(++number);
        const std::string& data = files.data;
        const std::string& key = files.key;
        ASSERT_TRUE(VaultItemKeeper(kProfilePasswordService, std::nullopt, kRealProfile)
                        .setPassword("secret"));
        const std::string keyBytes = [&] {
            std::ifstream in(key, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        c.damage(data, key);
        host_->alerts.clear();

        auto store = AccountDataProvider::create();
        auto profile = store->accountLogic()->getProfile(kRealProfile);
        ASSERT_TRUE(profile);

        EXPECT_TRUE(profile->passwordUnreadable());
        EXPECT_TRUE(profile->hasPassword());
        for (const char* typed : {"", "secret", "anything"})
            EXPECT_FALSE(store->checkPassword(typed, profile)) << typed;
        EXPECT_TRUE(alertShown("KeychainUnreadableMessage"));
        // Editing the profile meanwhile writes nothing over the unread item.
        store->accountLogic()->editAccount(profile, false);

        // Once the keychain reads again, the real password opens the profile.
        if (std::string(c.name) == "damaged keychain file")
            continue; // its items are gone for good; the file stays for the user to recover
        {
            std::ofstream out(key, std::ios::binary | std::ios::trunc);
            out << keyBytes;
        }
        ::chmod(key.c_str(), 0600);
        EXPECT_TRUE(store->checkPassword("secret", profile));
        EXPECT_FALSE(profile->passwordUnreadable());
    }
}

// The same damages to a profile whose list row keeps its password's verifier (any profile that
// started once with its keychain intact): the right password opens it, a wrong one is refused,
// and the unreadable keychain is set aside for a new one. The banks' passwords it held are asked
// for again; the user hears that once.
TEST_F(ProfilesDamage, UnreadableKeychainGivesWayToTheRightPassword) {
    const KeychainDamage cases[] = {
        {"a changed byte in the key",
         [](const std::string&, const std::string& key) { turnByte(key, 5); }},
        {"a key cut short",
         [](const std::string&, const std::string& key) { fs::resize_file(key, 16); }},
        {"a key others can read",
         [](const std::string&, const std::string& key) { ::chmod(key.c_str(), 0644); }},
        {"a damaged keychain file",
         [](const std::string& data, const std::string&) { turnByte(data, 30); }},
    };
    const std::string bankItem = "BANK-ACCOUNT-" + kRealProfile;
    int number = 0;
    for (const KeychainDamage& c : cases) {
        SCOPED_TRACE(c.name);
        const KeychainFiles files = startCase(++number);
        const std::string& data = files.data;
        const std::string& key = files.key;
        {
            auto store = AccountDataProvider::create();
            auto profile = store->accountLogic()->getProfile(kRealProfile);
            profile->setPassword("secret");
            ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
            ASSERT_TRUE(VaultItemKeeper(kBankPasswordService, std::nullopt, bankItem)
                            .setPassword("bank secret"));
        }
        const std::string damagedBytes = [&] {
            c.damage(data, key);
            std::ifstream in(std::string(c.name) == "a damaged keychain file" ? data : key,
                             std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        host_->alerts.clear();

        auto store = AccountDataProvider::create();
        auto profile = store->accountLogic()->getProfile(kRealProfile);
        ASSERT_TRUE(profile);
        EXPECT_TRUE(profile->passwordUnreadable());
        for (const char* typed : {"", "wrong"})
            EXPECT_FALSE(store->checkPassword(typed, profile)) << typed;
        EXPECT_TRUE(alertShown("ErrorLoginMessage"));
        EXPECT_FALSE(alertShown("KeychainUnreadableMessage"));
        EXPECT_FALSE(fs::exists(data + ".damaged")) << "nothing set aside for a wrong password";
        host_->alerts.clear();

        EXPECT_TRUE(store->checkPassword("secret", profile));
        EXPECT_FALSE(profile->passwordUnreadable());
        ASSERT_EQ(host_->shownAlerts().size(), 1u);
        EXPECT_TRUE(alertShown("KeychainRenewedMessage"));
        EXPECT_EQ(keychainPassword(kRealProfile), "secret") << "kept in the new keychain";
        // The damaged files stay beside the new ones, the key readable by the user only.
        const std::string kept =
            std::string(c.name) == "a damaged keychain file" ? data + ".damaged" : key + ".damaged";
        std::ifstream in(kept, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damagedBytes);
        struct stat status {};
        ASSERT_EQ(::stat((key + ".damaged").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 077, 0u);
        ASSERT_EQ(::stat(key.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 077, 0u);
        // The bank's password went with the old keychain: it reads as missing, which has the
        // download ask for it, never as a failure.
        VaultItemKeeper bank(kBankPasswordService, std::nullopt, bankItem);
        EXPECT_EQ(bank.loadStatus(), platform::errSecItemNotFound);
        EXPECT_EQ(bank.password(), "");

        // The next start opens with the password and says nothing more.
        host_->alerts.clear();
        auto again = AccountDataProvider::create();
        auto reopened = again->accountLogic()->getProfile(kRealProfile);
        EXPECT_FALSE(reopened->passwordUnreadable());
        EXPECT_FALSE(again->checkPassword("wrong", reopened));
        EXPECT_TRUE(again->checkPassword("secret", reopened));
        EXPECT_FALSE(alertShown("KeychainRenewedMessage"));
    }
}

} // namespace
} // namespace ledrix
