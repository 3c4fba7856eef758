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

#include <filesystem>
#include <fstream>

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
    EXPECT_TRUE(alertShown("ProfilesDatabaseUnreadableMessage") ||
                alertShown("ErrorWorkDatabaseMessage"));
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

// Ways a keychain on disk stops reading; each must keep the protected profile locked.
struct KeychainDamage {
    const char* name;
    std::function<void(const std::string& data, const std::string& key)> damage;
};

TEST_F(ProfilesDamage, UnreadableKeychainKeepsAProtectedProfileLockedWithAnAlert) {
    const KeychainDamage cases[] = {
        {"damaged keychain file",
         [](const std::string& data, const std::string&) {
             std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(30);
             file.put('\x7f');
         }},
        {"missing key file", [](const std::string&, const std::string& key) { fs::remove(key); }},
        {"key file of the wrong size",
         [](const std::string&, const std::string& key) { fs::resize_file(key, 16); }},
        {"key file others can read",
         [](const std::string&, const std::string& key) { ::chmod(key.c_str(), 0644); }},
    };
    int number = 0;
    for (const KeychainDamage& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = documentsPath("keychain-" + std::to_string(++number));
        fs::create_directories(folder);
        const std::string data = folder + "/Keychain.data";
        const std::string key = folder + "/Keychain.key";
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::FileKeychainStore>(data, key)));
        fs::remove(databasePath());
        writeProfilesDatabase(databasePath(), 15, {{kRealProfile, "Home", true}});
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

} // namespace
} // namespace ledrix
