// `ledrix --headless --script` programs, each with its own documents folder, sharing one cloud
// folder (--cloud). The first switches cloud sync on and makes a profile; the second switches it
// on, takes the first one's books in place of its own default profile's (after an automatic
// backup) and lists the new profile; a third, new device downloads both profiles whole; a change
// made on the first travels to the second as a change file; the second turns cloud sync off
// (keeping its profiles) and on again with its books intact. No password reaches the cloud folder.
#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix::test {
namespace {

constexpr const char* kCloudProgramsPassword = "Tw0-Pr0grams-Secret";

std::string cloudProgramsRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string cloudProgramsPayees(const std::string& database) {
    sqlite3* db = nullptr;
    std::string names;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM payee ORDER BY name", -1, &statement,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                names +=
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                    "\n";
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

class TwoProgramsCloudTest : public DataStoreTest {
protected:
    std::string documents(const std::string& side) const {
        return folder.path(side + "/Documents");
    }
    std::string books(const std::string& side, const std::string& key = kDefaultProfileKey) const {
        return documents(side) + "/." + key + "/database.sql";
    }

    // Runs the program on `script` for one side; its exit status (-1: it did not end within two
    // minutes) and, in `output`, everything it wrote.
    int run(const std::string& side, const std::string& script) {
        const std::string scriptPath = folder.path(side + "-script.txt");
        std::ofstream(scriptPath) << script;
        const std::string outputPath = folder.path(side + "-output.txt");
        const std::string command = "timeout 120 '" + std::string(LEDRIX_PROGRAM) +
                                    "' --headless --documents '" + documents(side) + "' --cloud '" +
                                    cloud() + "' --script '" + scriptPath + "' > '" + outputPath +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        output = cloudProgramsRead(outputPath);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
            return -1;
        return WEXITSTATUS(status);
    }
    std::string cloud() const { return folder.path("cloud"); }

    // Works on one side's profiles store in this process, as the program will find it.
    template <class Work> void withProfiles(const std::string& side, Work work) {
        auto& files = platform::FileManager::defaultManager();
        const std::string testDocuments = files.documentsDirectory();
        files.setDocumentsDirectory(documents(side));
        platform::Keychain::setDefaultKeychain(nullptr);
        {
            auto store = AccountDataProvider::create();
            work(*store);
            store->closeDatabase();
        }
        BaseSettingsHandler::setAccountProvider({});
        platform::Keychain::setDefaultKeychain(nullptr);
        files.setDocumentsDirectory(testDocuments);
    }

    TemporaryFolder folder;
    std::string output;
};

TEST_F(TwoProgramsCloudTest, AProfileMadeInOneProgramAppearsInTheOther) {
    if (::access(LEDRIX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    std::filesystem::create_directories(cloud());
    const auto started = std::chrono::steady_clock::now();
    // First starts: each program makes its default profile.
    ASSERT_EQ(run("a", "wait 1\n"), 0) << output;
    ASSERT_EQ(run("b", "wait 1\n"), 0) << output;
    // A's books hold a payee of their own, and A's profile a password.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(books("a").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO payee (primaryKey, name) VALUES "
                           "('C10D0000-0000-4000-8000-00000000000A', 'Grocer')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    withProfiles("a", [](AccountDataProvider& store) {
        auto profile = store.lastAccount();
        ASSERT_TRUE(profile);
        profile->setPassword(kCloudProgramsPassword);
        ASSERT_TRUE(store.accountLogic()->editAccount(profile, false));
    });

    const std::string toProfiles = "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                                   "tap @UseiCloudLongTitle\nwait 10\n";
    const std::string login = std::string("tap 160,201\ntype \"") + kCloudProgramsPassword +
                              "\"\n" + "tap @LoginButtonTitle\nwait 1\n";
    // A switches cloud sync on and makes "Travel" (the add button of the profile list).
    ASSERT_EQ(run("a", login + toProfiles +
                           "tap \"User\"\nwait 1\ntap 283,45\nwait 1\ntap \"Name\"\n"
                           "type \"Travel\"\ntap \"Save\"\nwait 10\nexpect \"Travel\"\n"),
              0)
        << output;
    // B switches it on: its default profile meets A's record and takes A's books; "Travel"
    // appears in its list.
    ASSERT_EQ(run("b", toProfiles + "wait 10\ntap \"User\"\nwait 2\nexpect \"Travel\"\n"), 0)
        << output;
    EXPECT_EQ(cloudProgramsPayees(books("b")), "Grocer\n");
    // C, a new device, downloads both profiles whole.
    ASSERT_EQ(run("c", "wait 1\n"), 0) << output;
    ASSERT_EQ(run("c", toProfiles + "wait 10\ntap \"User\"\nwait 2\nexpect \"Travel\"\n"), 0)
        << output;
    EXPECT_EQ(cloudProgramsPayees(books("c")), "Grocer\n");
    // A change made on A (a payee with its journal row, not yet sent) travels as a change file
    // to B while both run in step with the cloud.
    ASSERT_EQ(sqlite3_open(books("a").c_str(), &db), SQLITE_OK);
    const std::string change =
        "INSERT INTO payee (primaryKey, name) VALUES ('C10D0000-0000-4000-8000-00000000000B', "
        "'Baker'); INSERT INTO sync (itemId, tableName, action, systemDate) VALUES "
        "('C10D0000-0000-4000-8000-00000000000B', 'payee', 1, " +
        std::to_string(static_cast<long long>(std::time(nullptr)) + 600) + ")";
    EXPECT_EQ(sqlite3_exec(db, change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    withProfiles("a", [](AccountDataProvider& store) {
        auto profile = store.lastAccount();
        ASSERT_TRUE(profile);
        profile->setAllDataSendToiCloud(false);
        ASSERT_TRUE(store.accountLogic()->editAccountFromiCloud(profile));
    });
    ASSERT_EQ(run("a", login + "wait 70\n"), 0) << output;
    ASSERT_EQ(run("b", login + "wait 30\n"), 0) << output;
    EXPECT_EQ(cloudProgramsPayees(books("b")), "Baker\nGrocer\n");

    // B turns cloud sync off keeping its profiles, and on again: the books stay.
    ASSERT_EQ(run("b", login + "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                               "tap 280,165\nwait 2\ntap \"Keep them on this Phone\"\nwait 2\n"
                               "tap 280,165\nwait 10\ntap \"User\"\nwait 2\nexpect \"Travel\"\n"),
              0)
        << output;
    EXPECT_EQ(cloudProgramsPayees(books("b")), "Baker\nGrocer\n");
    RecordProperty(
        "seconds",
        std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));

    std::string travelKey;
    withProfiles("b", [&](AccountDataProvider& store) {
        auto logic = store.accountLogic();
        for (const auto& profile : logic->arrayObject()) {
            // The open profile is in step; after the switch went off and on again, the other
            // one has its cloud books waiting for its next open (1) or in place already (2).
            if (profile->primaryKey() == kDefaultProfileKey)
                EXPECT_EQ(profile->typeDownloadDatabase(), 2);
            else
                EXPECT_TRUE(profile->typeDownloadDatabase() == 1 ||
                            profile->typeDownloadDatabase() == 2)
                    << profile->typeDownloadDatabase();
            if (profile->name() == "Travel")
                travelKey = profile->primaryKey();
        }
        // The same password check as on A, though the password never travelled.
        auto user = logic->getProfile(kDefaultProfileKey);
        ASSERT_TRUE(user);
        EXPECT_TRUE(user->accountPasswordEqual(kCloudProgramsPassword));
        EXPECT_FALSE(user->accountPasswordEqual("wrong"));
    });
    ASSERT_FALSE(travelKey.empty());
    EXPECT_TRUE(std::filesystem::exists(books("b", travelKey)));
    // B's own books were backed up before they were replaced.
    bool backedUp = false;
    for (const auto& entry : std::filesystem::directory_iterator(documents("b")))
        backedUp = backedUp || entry.path().extension() == ".back";
    EXPECT_TRUE(backedUp);
    // No byte of the password in the cloud folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cloud())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(cloudProgramsRead(entry.path().string()).find(kCloudProgramsPassword),
                      std::string::npos)
                << entry.path();
        }
    }
}

} // namespace
} // namespace ledrix::test
