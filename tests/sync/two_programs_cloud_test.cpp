// `ledrix --headless --script` programs, each with its own documents folder, sharing one cloud
// folder (--cloud). The first switches cloud sync on and makes a profile; the second switches it
// on, takes the first one's books in place of its own default profile's (after an automatic
// backup) and lists the new profile; a third, new device downloads both profiles whole; a change
// made on the first travels to the second as a change file; the second turns cloud sync off
// (keeping its profiles) and on again with its books intact. No password reaches the cloud folder.
//
// Three programs on one folder, two of them running at the same time: a live conflicting edit,
// an edit and a deletion made while another device is closed, and a third device joining later
// with books of its own; all three end with the same books and the newest change of each item.
#include "store/account_data_provider.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/transaction.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"
#include "sync/program_runs.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/services/file_coordinator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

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
        // The program may be writing: a read waits for its lock rather than reading nothing.
        sqlite3_busy_timeout(db, 10000);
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

// The rows of a query, one line each, the columns separated by "|".
std::string cloudProgramsRows(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A running program may hold the write lock: the read waits for it rather than reading
        // no rows.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const auto* value = sqlite3_column_text(statement, column);
                    text +=
                        std::string(value ? reinterpret_cast<const char*>(value) : "NULL") + "|";
                }
                text += "\n";
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

// Script steps of the three-program test. An expense of `amount` in the category the `category`
// steps choose, from the bills tab's "+"; the first time a device opens the category grid its
// help is answered.
std::string cloudProgramsExpense(const std::string& category, const std::string& amount) {
    return "tap 290,47\nwait 1\ntap 160,179\nwait 1\n" + category + "tap 200,294\ntype \"" +
           amount + "\"\nwait 0.5\ntap @SaveButtonTitle\nwait 1.5\n";
}
std::string cloudProgramsSubCategory(int parent, int child, bool firstTime = false) {
    const std::string key = "@CategoryOutcome_" + std::to_string(parent);
    return std::string(firstTime ? "waitfor @OkButtonTitle\ntap @OkButtonTitle\n" : "") + "tap " +
           key + "\nwait 1\ntap " + key + "_" + std::to_string(child) + "\nwait 1\n";
}
// From the wallet's register: the row of `row` opened, its amount typed anew, saved.
std::string cloudProgramsEdit(const std::string& row, const std::string& amount) {
    return "tap \"" + row +
           "\"\nwait 1.5\ntap 200,239\nwait 0.5\nkey Backspace\nkey Backspace\nkey Backspace\n"
           "key Backspace\nkey Backspace\ntype \"" +
           amount + "\"\nwait 0.5\ntap @SaveButtonTitle\nwait 1.5\n";
}
std::string cloudProgramsDelete(const std::string& row) {
    return "tap \"" + row +
           "\"\nwait 1.5\ndrag 160,400 160,100\nwait 1\ntap \"Delete\"\nwait 1\n"
           "tap @OkButtonTitle\nwait 1.5\n";
}
constexpr const char* kCloudProgramsRegister =
    "tap @BalancePageTitle\nwait 1\ntap \"Wallet\"\nwait 1.5\n";
constexpr const char* kCloudProgramsRegisterToBills =
    "tap \"Back\"\nwait 1\ntap @TransactionsPageTitle\nwait 1\n";
// The offer of a first start with a cloud folder: later, or at once.
constexpr const char* kCloudProgramsLater = "wait 1\ntap @KudovaLaterButtonTitle\nwait 1\n";
constexpr const char* kCloudProgramsUseTheCloud = "wait 1\ntap @UseiCloudTitle\nwait 10\n";
constexpr const char* kCloudProgramsSwitchOn =
    "tap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\ntap @UseiCloudLongTitle\nwait 10\n"
    "tap \"Close\"\nwait 1\n";

class TwoProgramsCloudTest : public DataStoreTest {
protected:
    std::string documents(const std::string& side) const {
        return folder.path(side + "/Documents");
    }
    std::string books(const std::string& side, const std::string& key = kDefaultProfileKey) const {
        return documents(side) + "/." + key + "/database.sql";
    }

    // Runs the program on `script` for one side; its exit status (-1: it did not end within five
    // minutes) and, in `output`, everything it wrote. The limit is longer than any wait of the
    // scripts, so that a wait that runs out is reported by the program itself, with its output.
    // `environment`, when given, is put before the command ("NAME=value ").
    int run(const std::string& side, const std::string& script,
            const std::string& environment = {}) {
        const std::string scriptPath = folder.path(side + "-script.txt");
        std::ofstream(scriptPath) << script;
        const std::string outputPath = folder.path(side + "-output.txt");
        const std::string clock = clockOffsets.contains(side)
                                      ? " --clock-offset " + std::to_string(clockOffsets.at(side))
                                      : std::string();
        const std::string command = environment + "timeout 300 '" + std::string(LEDRIX_PROGRAM) +
                                    "' --headless" + clock + " --documents '" + documents(side) +
                                    "' --cloud '" + cloudOf(side) + "' --script '" + scriptPath +
                                    "' > '" + outputPath + "' 2>&1";
        const int status = std::system(command.c_str());
        output = cloudProgramsRead(outputPath);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
            return -1;
        return WEXITSTATUS(status);
    }
    std::string cloud() const { return folder.path("cloud"); }
    // The cloud folder a side's program is given: its own copy where one is set.
    std::string cloudOf(const std::string& side) const {
        return sideClouds.contains(side) ? sideClouds.at(side) : cloud();
    }

    // Starts the program on `script` for one side without waiting for it (at most five minutes);
    // finish() waits and gives its exit status (-1: killed or not ended in time), its output in
    // `output`.
    pid_t start(const std::string& side, const std::string& script) {
        const std::string scriptPath = folder.path(side + "-script.txt");
        std::ofstream(scriptPath) << script;
        std::vector<std::string> command{
            "timeout",       "300",     LEDRIX_PROGRAM, "--headless", "--documents",
            documents(side), "--cloud", cloudOf(side),  "--script",   scriptPath};
        if (clockOffsets.contains(side))
            command.insert(command.end(),
                           {"--clock-offset", std::to_string(clockOffsets.at(side))});
        const pid_t child = startProgram(command, folder.path(side + "-output.txt"));
        if (child > 0)
            running.push_back(child);
        return child;
    }
    int finish(const std::string& side, pid_t child) {
        const int status = waitForProgram(child);
        std::erase(running, child);
        output = cloudProgramsRead(folder.path(side + "-output.txt"));
        return status == 124 ? -1 : status;
    }
    // The transactions of a side's books other than the opening balances.
    std::string transactions(const std::string& side) const {
        return cloudProgramsRows(
            books(side), "SELECT primaryKey, sum, isDeleted FROM transactions WHERE "
                         "transactionTypePrimaryKey != 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' "
                         "ORDER BY primaryKey");
    }
    // The change record the folder holds of an item.
    std::shared_ptr<Sync> folderChange(const std::string& key) const {
        platform::ArchiveClassAllowList allowed = referenceArchiveClassAllowList();
        allowed.insert("Sync");
        return SyncLogic::readObject(
                   cloud() + "/Ledrix/." + kDefaultProfileKey + "/" + key + ".data", allowed)
            .recordAs<Sync>();
    }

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

    // Gives the side's open profile the programs' password, as the profile's form stores it.
    void protectWithPassword(const std::string& side) {
        withProfiles(side, [](AccountDataProvider& store) {
            auto profile = store.lastAccount();
            ASSERT_TRUE(profile);
            profile->setPassword(kCloudProgramsPassword);
            ASSERT_TRUE(store.accountLogic()->editAccount(profile, false));
        });
    }
    // Script steps: the password typed at the login, and the cloud switched on from the profiles.
    const std::string login = std::string("tap 160,201\ntype \"") + kCloudProgramsPassword +
                              "\"\n" + "tap @LoginButtonTitle\nwait 1\n";
    const std::string toProfiles = "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                                   "tap @UseiCloudLongTitle\nwait 10\n";

    // A test that stops early ends the programs it started (timeout passes the signal on).
    void TearDown() override {
        for (pid_t child : running) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
        DataStoreTest::TearDown();
    }

    TemporaryFolder folder;
    std::string output;
    std::vector<pid_t> running;
    // A side's own cloud folder, and its clock's offset from the real time in seconds (the
    // program's --clock-offset).
    std::map<std::string, std::string> sideClouds;
    std::map<std::string, long long> clockOffsets;
};

// A sync tool between devices' copies of one cloud folder, as the user's own would be: every half
// second, a file whose bytes changed in one copy since it last carried that file is delivered to
// the others by copying it into a staging folder and renaming it into place, so that it arrives
// stamped with the time of its arrival, not of its writing. Locks and the temporaries of writes
// in progress stay where they are. Of two copies changed at once, the one written last wins.
class CopyThenRenameSyncTool {
public:
    CopyThenRenameSyncTool(std::vector<std::string> copies, std::string staging)
        : copies_(std::move(copies)), staging_(std::move(staging)) {
        std::filesystem::create_directories(staging_);
        for (const auto& copy : copies_)
            std::filesystem::create_directories(copy);
        worker_ = std::thread([this] {
            while (!stop_) {
                pass();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    ~CopyThenRenameSyncTool() {
        stop_ = true;
        worker_.join();
    }
    // Carries what changed now (also called once more before the copies are compared).
    void pass() {
        std::lock_guard lock(mutex_);
        namespace fs = std::filesystem;
        struct Version {
            std::string copy;
            std::string bytes;
            fs::file_time_type written;
        };
        std::map<std::string, Version> changed; // by path inside the folder
        for (const auto& copy : copies_) {
            std::error_code error;
            for (fs::recursive_directory_iterator entry(copy, error), end; !error && entry != end;
                 entry.increment(error)) {
                const std::string name = entry->path().filename().string();
                if (!entry->is_regular_file(error) || name.ends_with(".lock") ||
                    platform::isPartialFileName(name))
                    continue;
                const std::string relative = fs::relative(entry->path(), copy, error).string();
                std::string bytes = cloudProgramsRead(entry->path().string());
                if (error || carried_[relative] == bytes)
                    continue;
                const auto written = entry->last_write_time(error);
                auto& newest = changed[relative];
                if (newest.copy.empty() || written > newest.written)
                    newest = {copy, std::move(bytes), written};
            }
        }
        for (auto& [relative, version] : changed) {
            carried_[relative] = version.bytes;
            for (const auto& copy : copies_) {
                if (copy == version.copy)
                    continue;
                const fs::path target = fs::path(copy) / relative;
                const fs::path staged =
                    fs::path(staging_) / ("carried-" + std::to_string(++count_));
                std::ofstream(staged, std::ios::binary) << version.bytes;
                std::error_code error;
                fs::create_directories(target.parent_path(), error);
                fs::rename(staged, target, error);
            }
        }
    }

private:
    const std::vector<std::string> copies_;
    const std::string staging_;
    std::mutex mutex_;
    std::map<std::string, std::string> carried_;
    unsigned long count_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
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
    // ... and an account only they have.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE balance SET name = 'Holiday Fund' WHERE name = 'Wallet'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    protectWithPassword("a");

    // A switches cloud sync on and makes "Travel" (the add button of the profile list).
    ASSERT_EQ(run("a", login + toProfiles +
                           "tap \"User\"\nwait 1\ntap 283,45\nwait 1\ntap \"Name\"\n"
                           "type \"Travel\"\ntap \"Save\"\nwait 10\nexpect \"Travel\"\n"),
              0)
        << output;
    // B switches it on: its default profile meets A's record and takes A's books, and with them
    // A's password, which is asked before any of them is shown; then they are, and "Travel"
    // appears in its list.
    ASSERT_EQ(run("b", toProfiles + "expect @LoginButtonTitle\ndump\n" + login +
                           "wait 2\ntap \"Close\"\nwait 1\ntap @BalancePageTitle\nwait 1\n"
                           "expect \"Holiday Fund\"\ntap \"More\"\nwait 1\ntap \"Profiles\"\n"
                           "wait 1\ntap \"User\"\nwait 2\nexpect \"Travel\"\n"),
              0)
        << output;
    // The dump, the script's only output, is of the screen before the password.
    EXPECT_NE(output.find("Log in"), std::string::npos) << output;
    EXPECT_EQ(output.find("Holiday Fund"), std::string::npos) << output;
    EXPECT_EQ(output.find("Wallet"), std::string::npos) << output;
    EXPECT_EQ(cloudProgramsPayees(books("b")), "Grocer\n");
    // C, a new device, downloads both profiles whole (and asks for the password of A's).
    ASSERT_EQ(run("c", "wait 1\n"), 0) << output;
    ASSERT_EQ(
        run("c", toProfiles + "wait 10\n" + login + "tap \"User\"\nwait 2\nexpect \"Travel\"\n"), 0)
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

// A device taking the books of a profile protected elsewhere, killed at each moment of the
// take-over: the next start has the password and the cloud's books, or neither, never the
// password in front of the device's own books; with the password, the cloud's books open (with
// the device's own changes kept).
TEST_F(TwoProgramsCloudTest, ATakeOverKilledAnywhereTakesThePasswordAndTheBooksTogether) {
    if (::access(LEDRIX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    std::filesystem::create_directories(cloud());
    // A: books with an account of their own (a copy of the wallet under a key of its own: the
    // default books' rows have the same keys on every device, and the joining device's own
    // changes of them are kept), a password, the cloud on.
    ASSERT_EQ(run("a", "wait 1\n"), 0) << output;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(books("a").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TABLE fund AS SELECT * FROM balance WHERE name = 'Wallet'; "
                           "UPDATE fund SET primaryKey = 'F00D0000-0000-4000-8000-00000000000A', "
                           "name = 'Holiday Fund'; INSERT INTO balance SELECT * FROM fund",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    protectWithPassword("a");
    ASSERT_EQ(run("a", login + toProfiles + "tap \"Close\"\nwait 1\n"), 0) << output;

    const std::string accounts =
        "SELECT name FROM balance WHERE name IN ('Holiday Fund', 'Wallet') ORDER BY name";
    for (const char* point : {"cloud-books-archived", "cloud-books-marked",
                              "cloud-books-password-taken", "cloud-books-swapped"}) {
        SCOPED_TRACE(point);
        const std::string side = std::string("b-") + point;
        ASSERT_EQ(run(side, "wait 1\n"), 0) << output;
        // Killed at that moment of the take-over (the script would go on for minutes).
        EXPECT_NE(
            run(side, toProfiles + "wait 300\n", std::string("LEDRIX_TEST_KILL_AT=") + point + " "),
            0)
            << output;
        // The next start, the password not given: the login and the cloud's books, or the
        // device's own books and no password. (A take-over that this start begins anew, with
        // the books open, is stopped before it takes anything: what is seen is what the start
        // found.)
        run(side, "wait 3\ndump\n", "LEDRIX_TEST_KILL_AT=cloud-books-archived ");
        bool protectedNow = false;
        withProfiles(side, [&](AccountDataProvider& store) {
            auto profile = store.lastAccount();
            ASSERT_TRUE(profile);
            protectedNow = profile->hasPassword();
        });
        EXPECT_EQ(output.find("Holiday Fund"), std::string::npos) << output;
        EXPECT_EQ(cloudProgramsRows(books(side), accounts),
                  protectedNow ? "Holiday Fund|\nWallet|\n" : "Wallet|\n")
            << output;
        const std::string takeOver =
            documents(side) + "/." + kDefaultProfileKey + "/CloudBooksTakeOver.plist";
        // The password given (at once, or once the take-over ran again), the cloud's books show.
        ASSERT_EQ(
            run(side, (protectedNow ? login : "wait 10\nwaitfor @LoginButtonTitle 60\n" + login) +
                          "wait 2\ntap @BalancePageTitle\nwait 1\nexpect \"Holiday Fund\"\n"
                          "dump\n"),
            0)
            << output;
        EXPECT_EQ(cloudProgramsRows(books(side), accounts), "Holiday Fund|\nWallet|\n");
        EXPECT_FALSE(std::filesystem::exists(takeOver));
    }
}

// Three programs, each on its own copy of the cloud folder, which a sync tool keeps the same by
// copying and renaming (CopyThenRenameSyncTool: files arrive stamped with their arrival); A's
// clock ten minutes ahead and B's ten minutes behind (--clock-offset), C's right. A makes three
// expenses; B and C join; C changes two of them, B the third (each after it saw A's) and adds one;
// all three end with the same books and those changes. LEDRIX_CLOUD_CLOCK_ROUNDS=20 runs it twenty
// times over (15 minutes on a busy machine, 24 to 65 s a round: a check before a release, not
// for every build).
TEST_F(TwoProgramsCloudTest, ThreeClocksAndACopyingSyncToolEndWithTheSameBooks) {
    if (::access(LEDRIX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    const char* asked = std::getenv("LEDRIX_CLOUD_CLOCK_ROUNDS");
    const int rounds = asked ? std::max(1, std::atoi(asked)) : 1;
    const std::string wait = "wait 1\n";
    const std::string reg = kCloudProgramsRegister;
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const auto started = std::chrono::steady_clock::now();
        const std::string r = std::to_string(round);
        const std::string a = "a" + r, b = "b" + r, c = "c" + r;
        std::vector<std::string> copies;
        for (const auto& side : {a, b, c}) {
            sideClouds[side] = folder.path("cloud-" + side);
            copies.push_back(sideClouds[side]);
        }
        clockOffsets[a] = 600;
        clockOffsets[b] = -600;
        CopyThenRenameSyncTool tool(copies, folder.path("staging-" + r));

        ASSERT_EQ(run(a, kCloudProgramsLater +
                             cloudProgramsExpense(cloudProgramsSubCategory(1, 1, true), "11") +
                             cloudProgramsExpense(cloudProgramsSubCategory(2, 1), "12") +
                             cloudProgramsExpense(cloudProgramsSubCategory(3, 1), "13") +
                             kCloudProgramsSwitchOn),
                  0)
            << output;
        // A's changes bear its clock's dates, ten minutes ahead.
        const auto now = [] { return static_cast<long long>(std::time(nullptr)); };
        const std::string newest = "SELECT CAST(MAX(systemDate) AS INTEGER) FROM sync";
        EXPECT_GT(std::atoll(cloudProgramsRows(books(a), newest).c_str()), now() + 300);
        // B and C join once A's books reached their copies.
        const std::string record = "/Ledrix/.accounts/" + std::string(kDefaultProfileKey) + ".data";
        for (int tries = 0; tries < 100 && !(std::filesystem::exists(sideClouds[b] + record) &&
                                             std::filesystem::exists(sideClouds[c] + record));
             ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string joined = std::string(kCloudProgramsUseTheCloud) + reg +
                                   "waitfor \"$13.00\" 60\nexpect \"$12.00\"\n"
                                   "expect \"$11.00\"\n";
        ASSERT_EQ(run(b, joined), 0) << output;
        ASSERT_EQ(run(c, joined), 0) << output;
        // C changes the rent and the electricity, B the groceries.
        ASSERT_EQ(run(c, wait + reg + cloudProgramsEdit("Home: Rent", "32") +
                             cloudProgramsEdit("Utilities: Electricity", "33") + "wait 5\n"),
                  0)
            << output;
        ASSERT_EQ(run(b, wait + reg + cloudProgramsEdit("Food & Dining: Groceries", "21") +
                             kCloudProgramsRegisterToBills +
                             cloudProgramsExpense(cloudProgramsSubCategory(4, 1, true), "14") +
                             "wait 5\n"),
                  0)
            << output;
        // B's new expense bears its clock's date, ten minutes behind (its edit is stamped after
        // the change it edited).
        const std::string fuel = "SELECT CAST(s.systemDate AS INTEGER) FROM sync s JOIN "
                                 "transactions t ON t.primaryKey = s.itemId WHERE t.sum = 14";
        EXPECT_LT(std::atoll(cloudProgramsRows(books(b), fuel).c_str()), now() - 300);
        // All three, running together, end with every change.
        const std::string allChanges = wait + reg +
                                       "waitfor \"$32.00\" 120\nwaitfor \"$33.00\" 120\n"
                                       "waitfor \"$21.00\" 120\nwaitfor \"$14.00\" 120\nwait 10\n";
        const pid_t runA = start(a, allChanges);
        const pid_t runB = start(b, allChanges);
        const pid_t runC = start(c, allChanges);
        EXPECT_EQ(finish(a, runA), 0) << output;
        EXPECT_EQ(finish(b, runB), 0) << output;
        EXPECT_EQ(finish(c, runC), 0) << output;
        const std::string sums = "SELECT sum FROM transactions WHERE sum != 0 ORDER BY sum";
        for (const auto& side : {a, b, c}) {
            SCOPED_TRACE(side);
            EXPECT_EQ(transactions(side), transactions(a));
            EXPECT_EQ(cloudProgramsRows(books(side), sums), "14.0|\n21.0|\n32.0|\n33.0|\n");
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (HasFailure())
            break;
    }
    std::string times;
    for (double each : seconds)
        times += (times.empty() ? "" : " ") + std::to_string(static_cast<int>(each));
    RecordProperty("seconds", times);
}

// B shows its register while A, started beside it, sends a category renamed and a transaction of
// that register given another amount and payee: the open register shows the received values
// without being opened again, the category's new name in the title of a row that did not change
// (the row holds the category object the books held before).
TEST_F(TwoProgramsCloudTest, ReceivedEditsShowOnTheOpenScreensOfTheReceiver) {
    if (::access(LEDRIX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    std::filesystem::create_directories(cloud());
    // A: expenses of 11 in groceries and 12 in rent and a payee, then the cloud on; B joins with
    // A's books.
    ASSERT_EQ(run("a", kCloudProgramsLater +
                           cloudProgramsExpense(cloudProgramsSubCategory(1, 1, true), "11") +
                           cloudProgramsExpense(cloudProgramsSubCategory(2, 1), "12")),
              0)
        << output;
    const std::string payee = "C10D0000-0000-4000-8000-0000000000BA";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(books("a").c_str(), &db), SQLITE_OK);
        const std::string baker =
            "INSERT INTO payee (primaryKey, name) VALUES ('" + payee + "', 'Baker')";
        EXPECT_EQ(sqlite3_exec(db, baker.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(run("a", std::string("wait 1\n") + kCloudProgramsSwitchOn), 0) << output;
    ASSERT_EQ(run("b", std::string(kCloudProgramsUseTheCloud) + kCloudProgramsRegister +
                           "waitfor \"$12.00\" 60\nexpect \"$11.00\"\n"),
              0)
        << output;
    auto keyOf = [&](const std::string& sql) {
        const std::string row = cloudProgramsRows(books("a"), sql);
        return row.substr(0, row.find('|'));
    };
    const std::string food =
        keyOf("SELECT primaryKey FROM category WHERE name = 'Food & Dining' AND "
              "(parentPrimaryKey IS NULL OR parentPrimaryKey = '')");
    const std::string expense = keyOf("SELECT primaryKey FROM transactions WHERE sum = 12");
    ASSERT_FALSE(food.empty());
    ASSERT_FALSE(expense.empty());

    // B opens the register and says so with a screenshot.
    const std::string ready = folder.path("b-ready.png");
    const pid_t b = start("b", std::string("wait 1\n") + kCloudProgramsRegister +
                                   "expect \"Food & Dining: Groceries\"\nscreenshot \"" + ready +
                                   "\"\nwaitfor \"Fresh Food: Groceries\" 240\n"
                                   "waitfor \"$27.00\" 60\nexpect \"Baker\"\ndump\n");
    auto stopped = [&] {
        return cloudProgramsRead(folder.path("b-output.txt")).find("b-script.txt:") !=
               std::string::npos;
    };
    for (int tries = 0; tries < 1200 && !std::filesystem::exists(ready) && !stopped(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(ready)) << cloudProgramsRead(folder.path("b-output.txt"));

    // A's edits, made while it is closed, with their journal rows; its changes are not all sent,
    // so its next start sends them, though it quits at once (before its first timed push).
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(books("a").c_str(), &db), SQLITE_OK);
        const std::string when = std::to_string(static_cast<long long>(std::time(nullptr)) + 60);
        const std::string edits =
            "UPDATE category SET name = 'Fresh Food' WHERE primaryKey = '" + food +
            "'; UPDATE transactions SET sum = 27, payeePrimaryKey = '" + payee +
            "' WHERE primaryKey = '" + expense +
            "'; INSERT OR REPLACE INTO sync (itemId, tableName, action, systemDate) VALUES ('" +
            food + "', 'category', 2, " + when + "), ('" + expense + "', 'transactions', 2, " +
            when + ")";
        EXPECT_EQ(sqlite3_exec(db, edits.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(sqlite3_open((documents("a") + "/.accounts.sql").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE account SET allDataSendToiCloud = 0", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const pid_t a = start("a", "wait 1\n");
    ASSERT_EQ(finish("b", b), 0) << output;
    const std::string shown = output;
    EXPECT_EQ(finish("a", a), 0) << output;
    // The dump, the script's only output, is of the register opened before the edits.
    EXPECT_NE(shown.find("Fresh Food: Groceries"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Food & Dining"), std::string::npos) << shown;
    EXPECT_NE(shown.find("$27.00"), std::string::npos) << shown;
    EXPECT_NE(shown.find("$11.00"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("$12.00"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Baker"), std::string::npos) << shown;
}

// Each program's clock starts at the real time and moves on with the scripts' waits, so the
// programs' clocks differ, as devices' clocks do.
TEST_F(TwoProgramsCloudTest, ThreeProgramsEndWithTheSameBooksAndTheNewestChanges) {
    if (::access(LEDRIX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    std::filesystem::create_directories(cloud());
    const auto started = std::chrono::steady_clock::now();
    const std::string wait = "wait 1\n";
    const std::string reg = kCloudProgramsRegister;
    // A, its clock a minute ahead of the real time, keeps three expenses and switches cloud
    // sync on.
    ASSERT_EQ(run("a", "wait 60\n" + std::string(kCloudProgramsLater) +
                           cloudProgramsExpense(cloudProgramsSubCategory(1, 1, true), "11") +
                           cloudProgramsExpense(cloudProgramsSubCategory(2, 1), "12") +
                           cloudProgramsExpense(cloudProgramsSubCategory(3, 1), "13") +
                           kCloudProgramsSwitchOn),
              0)
        << output;
    auto keyOf = [&](const char* sum) {
        std::string key = cloudProgramsRows(
            books("a"), std::string("SELECT primaryKey FROM transactions WHERE sum = ") + sum);
        return key.substr(0, key.find('|'));
    };
    const std::string rent = keyOf("12"), electricity = keyOf("13");
    ASSERT_FALSE(rent.empty());
    ASSERT_FALSE(electricity.empty());

    // A, started again, makes the electricity 21 at once (its change is stamped after the
    // electricity's first, made by its clock a minute ahead); B joins while A runs, adds a fuel
    // expense and makes the electricity 31, later by its clock (moved on a minute and a half)
    // than A's 21, whether or not it has received it. A, which made its change before it could see
    // B's, takes B's (its push finds the newer one in the folder, or its poll brings it) and adds a
    // doctor's bill, which B waits for. B starts once A's change is in A's books: A never edits on
    // top of B's 31, which would make A's change the newer one.
    const pid_t a = start("a", wait + reg + cloudProgramsEdit("Utilities: Electricity", "21") +
                                   "waitfor \"Transportation: Fuel\" 120\n"
                                   "waitfor \"$31.00\" 60\n" +
                                   kCloudProgramsRegisterToBills +
                                   cloudProgramsExpense(cloudProgramsSubCategory(6, 1), "15") +
                                   reg + "expect \"$31.00\"\n");
    const std::string electricityChange =
        "SELECT action FROM sync WHERE itemId = '" + electricity + "'";
    // A slow machine (a sanitizer's build on two busy cores) may take minutes; a script that
    // stopped ends the wait at once.
    const auto aStopped = [&] {
        return cloudProgramsRead(folder.path("a-output.txt")).find("a-script.txt:") !=
               std::string::npos;
    };
    for (int tries = 0;
         tries < 2400 && cloudProgramsRows(books("a"), electricityChange) != "2|\n" && !aStopped();
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(cloudProgramsRows(books("a"), electricityChange), "2|\n")
        << cloudProgramsRead(folder.path("a-output.txt"));
    const pid_t b =
        start("b", kCloudProgramsUseTheCloud + reg + "expect \"Utilities: Electricity\"\n" +
                       kCloudProgramsRegisterToBills +
                       cloudProgramsExpense(cloudProgramsSubCategory(4, 1, true), "14") + reg +
                       "wait 90\n" + cloudProgramsEdit("Utilities: Electricity", "31") +
                       "waitfor \"Health: Doctor\" 120\nexpect \"$31.00\"\n");
    ASSERT_EQ(finish("a", a), 0) << output;
    ASSERT_EQ(finish("b", b), 0) << output;

    // B deletes the rent and makes the groceries 23 while A is closed, its clock behind the
    // dates A's first run gave them: its changes are the newer all the same; A, started again,
    // takes both and sends nothing older over them, not even when its push timer has run.
    ASSERT_EQ(run("b", wait + reg + "drag 160,400 160,100\nwait 1\n" +
                           cloudProgramsDelete("Home: Rent") + "drag 160,400 160,100\nwait 1\n" +
                           cloudProgramsEdit("Food & Dining: Groceries", "23")),
              0)
        << output;
    ASSERT_EQ(run("a", wait + reg + "waitfor \"$23.00\" 60\nwait 61\n"), 0) << output;

    // C joins later with an expense of its own: it keeps it and gets everything else.
    ASSERT_EQ(run("c", kCloudProgramsLater +
                           cloudProgramsExpense(std::string("waitfor @OkButtonTitle\ntap "
                                                            "@OkButtonTitle\ntap "
                                                            "@CategoryOutcome_5\nwait 1\n"),
                                                "77") +
                           kCloudProgramsSwitchOn + "wait 10\n" + reg +
                           "expect \"$77.00\"\nexpect \"$31.00\"\nexpect \"$23.00\"\n"
                           "expect \"Transportation: Fuel\"\nexpect \"Health: Doctor\"\n"),
              0)
        << output;
    // A and B, running together, receive C's expense.
    const pid_t a2 = start("a", wait + reg + "waitfor \"Education\" 60\n");
    const pid_t b2 = start("b", wait + reg + "waitfor \"Education\" 60\n");
    ASSERT_EQ(finish("a", a2), 0) << output;
    ASSERT_EQ(finish("b", b2), 0) << output;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("seconds", std::to_string(seconds));

    // The same books everywhere: the rent gone, the newest edits, C's own expense.
    const std::string sums = "SELECT sum FROM transactions WHERE sum != 0 ORDER BY sum";
    for (const char* side : {"a", "b", "c"}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(transactions(side), transactions("a"));
        EXPECT_EQ(cloudProgramsRows(books(side), sums), "14.0|\n15.0|\n23.0|\n31.0|\n77.0|\n");
        EXPECT_EQ(
            cloudProgramsRows(books(side), "SELECT action FROM sync WHERE itemId = '" + rent + "'"),
            "3|\n");
        // Each device stored that everything was sent.
        EXPECT_EQ(cloudProgramsRows(documents(side) + "/.accounts.sql",
                                    "SELECT allDataSendToiCloud FROM account"),
                  "1.0|\n");
    }
    // The folder holds the newest change of each: the deletion and B's 31.
    auto deletion = folderChange(rent);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->action, SyncAction::Deleted);
    auto edit = folderChange(electricity);
    ASSERT_TRUE(edit);
    auto transaction = std::dynamic_pointer_cast<Transaction>(edit->object);
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->sum(), 31);
}

} // namespace
} // namespace ledrix::test
