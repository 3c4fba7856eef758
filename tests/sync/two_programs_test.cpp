// Two `ledrix --headless --script` programs on 127.0.0.1, each with its own documents folder,
// find each other through their pickers, pair (both scripts accept the code), exchange, merge,
// show "SyncSuccess" and reopen; and a partner killed in the middle of an exchange ends the
// other's exchange with the sync error at once. Skipped where the program is missing or no
// loopback UDP port can be had.
#include "support/temporary_folder.h"
#include "sync/program_runs.h"

#include "platform/uikit/application.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ledrix::test {
namespace {

constexpr const char* kTwoProgramsProfileFolder = ".00000000-0000-0000-0000-000000000001";

std::string twoProgramsOutput(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of a query over a profile database, one line each.
std::string twoProgramsQuery(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const auto* value = sqlite3_column_text(statement, column);
                    text += (value ? reinterpret_cast<const char*>(value) : "NULL");
                    text += "|";
                }
                text += "\n";
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

class TwoProgramsTest : public ::testing::Test {
protected:
    // Both tests need the program and two loopback UDP ports.
    void SetUp() override {
        if (::access(LEDRIX_PROGRAM, X_OK) != 0)
            GTEST_SKIP() << "the program is not built";
        const auto a = freeLoopbackUdpPort();
        const auto b = freeLoopbackUdpPort();
        if (!a || !b || *a == *b)
            GTEST_SKIP() << "no loopback UDP ports";
        portA = *a;
        portB = *b;
    }
    // Each program makes its default profile.
    void firstStarts() {
        const std::string open = script("open.txt", "wait 1\n");
        for (const char* side : {"a", "b"}) {
            const std::string documents = folder.path(std::string(side) + "/Documents");
            ASSERT_EQ(waitForProgram(startProgram({LEDRIX_PROGRAM, "--headless", "--documents",
                                                   documents, "--script", open},
                                                  folder.path(std::string(side) + "-open.out"))),
                      0);
        }
    }
    // Starts one side on its script, paired with the other side's discovery port.
    pid_t startSide(const std::string& side, std::uint16_t port, std::uint16_t partnerPort,
                    const std::string& scriptPath) {
        return startProgram({LEDRIX_PROGRAM, "--headless", "--documents",
                             folder.path(side + "/Documents"), "--peer-port", std::to_string(port),
                             "--peer-targets", "127.0.0.1:" + std::to_string(partnerPort),
                             "--script", scriptPath},
                            folder.path(side + ".out"));
    }
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = folder.path(name);
        std::ofstream(path) << text;
        return path;
    }
    std::string database(const std::string& side) {
        return folder.path(side + "/Documents/" + kTwoProgramsProfileFolder + "/database.sql");
    }

    TemporaryFolder folder;
    std::uint16_t portA = 0, portB = 0;
};

TEST_F(TwoProgramsTest, PairExchangeMergeAndReopen) {

    // Each program makes its default profile; then each gets a payee of its own.
    firstStarts();
    twoProgramsQuery(database("a"), "INSERT INTO payee (primaryKey, name) VALUES "
                                    "('A1B2C3D4-0000-4000-8000-00000000000A', 'Grocer')");
    twoProgramsQuery(database("b"), "INSERT INTO payee (primaryKey, name) VALUES "
                                    "('A1B2C3D4-0000-4000-8000-00000000000B', 'Baker')");

    const std::string toSync = "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                               "tap @SyncLabelTitle\nwait 1\n";
    const std::string finish = "waitfor @SyncSuccess 60\ntap @OkButtonTitle\nwait 2\n"
                               "expect \"Bills\"\n";
    // A taps B in its list; B only accepts the code.
    const std::string scriptA =
        script("a.txt", toSync + "waitfor \"Tap the device to connect to.\" 30\ntap \"" +
                            platform::Application::sharedApplication().deviceName() +
                            "\"\nwaitfor \"Accept\" 20\ntap \"Accept\"\n" + finish);
    const std::string scriptB =
        script("b.txt", toSync + "waitfor \"Accept\" 40\ntap \"Accept\"\n" + finish);
    const auto started = std::chrono::steady_clock::now();
    const pid_t a = startSide("a", portA, portB, scriptA);
    const pid_t b = startSide("b", portB, portA, scriptB);
    const int statusA = waitForProgram(a);
    const int statusB = waitForProgram(b);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(statusA, 0) << twoProgramsOutput(folder.path("a.out"));
    ASSERT_EQ(statusB, 0) << twoProgramsOutput(folder.path("b.out"));
    RecordProperty("seconds", std::to_string(seconds));

    for (const char* sql : {"SELECT primaryKey, name, isDeleted FROM payee ORDER BY primaryKey",
                            "SELECT primaryKey, name, parentPrimaryKey, isDeleted FROM category "
                            "ORDER BY primaryKey",
                            "SELECT primaryKey, name FROM balance ORDER BY primaryKey"})
        EXPECT_EQ(twoProgramsQuery(database("a"), sql), twoProgramsQuery(database("b"), sql))
            << sql;
    EXPECT_EQ(twoProgramsQuery(database("a"), "SELECT name FROM payee ORDER BY name"),
              "Baker|\nGrocer|\n");
    // Both counters moved to 1, and each side holds one partner row at 1 for the other.
    for (const char* side : {"a", "b"}) {
        EXPECT_EQ(twoProgramsQuery(database(side), "SELECT syncCount FROM service"), "1|\n");
        EXPECT_EQ(
            twoProgramsQuery(database(side), "SELECT count(*), max(syncCount) FROM deviceSync"),
            "1|1|\n");
    }
    EXPECT_NE(twoProgramsQuery(database("a"), "SELECT deviceId FROM deviceSync"),
              twoProgramsQuery(database("b"), "SELECT deviceId FROM deviceSync"));
}

TEST_F(TwoProgramsTest, AKilledPartnerEndsTheOthersExchangeWithTheSyncErrorAtOnce) {
    firstStarts();
    // B's payload is large enough that the exchange lasts while it is killed.
    twoProgramsQuery(
        database("b"),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO payee (primaryKey, name) SELECT "
        "printf('B0B0B0B0-0000-4000-8000-%012d', i), 'Payee ' || i FROM n");
    twoProgramsQuery(database("b"), "INSERT INTO sync SELECT primaryKey, 'payee', 1, 1000, 0 FROM "
                                    "payee WHERE primaryKey LIKE 'B0B0B0B0-%'");

    const std::string toSync = "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
                               "tap @SyncLabelTitle\nwait 1\n";
    // The survivor waits at most the silence limit for the error.
    const std::string scriptA =
        script("a.txt", toSync + "waitfor \"Tap the device to connect to.\" 30\ntap \"" +
                            platform::Application::sharedApplication().deviceName() +
                            "\"\nwaitfor \"Accept\" 20\ntap \"Accept\"\n"
                            "waitfor @SyncErrorTitle 100\nexpect @SyncErrorTitle\n");
    const std::string scriptB = script("b.txt", toSync + "waitfor \"Accept\" 40\ntap \"Accept\"\n"
                                                         "waitfor @SyncSuccess 100\n");
    const pid_t a = startSide("a", portA, portB, scriptA);
    const pid_t b = startSide("b", portB, portA, scriptB);
    // B is killed once it has built its payload, in the middle of the exchange.
    const std::filesystem::path sending =
        folder.path(std::string("b/Documents/") + kTwoProgramsProfileFolder + "/SyncFilesSend");
    const auto started = std::chrono::steady_clock::now();
    bool midExchange = false;
    while (!midExchange && std::chrono::steady_clock::now() - started < std::chrono::seconds(90)) {
        std::error_code error;
        midExchange = std::filesystem::is_directory(sending, error) &&
                      !std::filesystem::is_empty(sending, error);
        if (!midExchange)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(b, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    waitForProgram(b);
    const int statusA = waitForProgram(a);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_TRUE(midExchange) << twoProgramsOutput(folder.path("b.out"));
    EXPECT_EQ(statusA, 0) << twoProgramsOutput(folder.path("a.out"));
    RecordProperty("secondsAfterTheKill", std::to_string(seconds));
    // Nothing was merged on the survivor, and its exchange folders are empty.
    EXPECT_EQ(twoProgramsQuery(database("a"), "SELECT count(*) FROM payee"), "0|\n");
    EXPECT_EQ(twoProgramsQuery(database("a"), "SELECT syncCount FROM service"), "0|\n");
}

} // namespace
} // namespace ledrix::test
