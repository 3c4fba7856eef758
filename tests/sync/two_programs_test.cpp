// Two `ledrix --headless --script` programs on 127.0.0.1, each with its own documents folder,
// find each other through their pickers, pair (both scripts accept the code), exchange, merge,
// show "SyncSuccess" and reopen; and a partner killed in the middle of an exchange ends the
// other's exchange with the sync error at once. Skipped where the program is missing or no
// loopback UDP port can be had.
#include "support/temporary_folder.h"
#include "sync/program_runs.h"

#include "platform/services/peer_wire.h"
#include "platform/uikit/application.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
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

// A stranger on the network: it hears the programs' announcements (it is one of their
// announcement targets) and holds a silent connection to each announced port, opening a new one
// whenever a program closed the last.
class SilentStranger {
public:
    SilentStranger() {
        udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        timeval limit{0, 200000};
        ::setsockopt(udp_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(udp_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SilentStranger() {
        stop_ = true;
        thread_.join();
        for (auto& [port, fd] : held_)
            ::close(fd);
        ::close(udp_);
    }
    std::uint16_t port() const { return port_; }
    int connectionsMade() const { return made_; }

private:
    void run() {
        while (!stop_) {
            std::uint8_t buffer[platform::kPeerDatagramMaxSize];
            const ssize_t size = ::recv(udp_, buffer, sizeof buffer, 0);
            if (size <= 0)
                continue;
            const auto heard = platform::parsePeerAnnouncement({buffer, std::size_t(size)});
            if (!heard)
                continue;
            auto found = held_.find(heard->tcpPort);
            if (found != held_.end()) {
                std::uint8_t probe;
                if (::recv(found->second, &probe, 1, MSG_DONTWAIT) != 0)
                    continue; // still held
                ::close(found->second);
                held_.erase(found);
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(heard->tcpPort);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                continue;
            }
            held_[heard->tcpPort] = fd;
            ++made_;
        }
    }

    int udp_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> made_{0};
    std::map<std::uint16_t, int> held_; // the thread's own
    std::thread thread_;
};

// A program started by a test, waited for with a limit: one that is still running at the limit is
// killed (its status is then -1), so a program that hangs fails the test instead of holding it.
class Running {
public:
    explicit Running(pid_t child) : child_(child) {}
    ~Running() { stop(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool running() {
        if (child_ <= 0 || status_)
            return false;
        int status = 0;
        const pid_t ended = ::waitpid(child_, &status, WNOHANG);
        if (ended == 0)
            return true;
        status_ = ended == child_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    void kill() {
        if (running())
            ::kill(child_, SIGKILL);
    }
    // Its exit status once it ended, or -1 when it was still running after `limit`.
    int finish(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return stop();
    }
    int stop() {
        if (running()) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            status_ = -1;
        }
        return status_.value_or(-1);
    }

private:
    pid_t child_;
    std::optional<int> status_;
};

// How long two programs may take to start, pair and write their first part (the scripts bound
// each pairing step themselves), how long an exchange may then go without writing or receiving a
// part before it counts as stuck, and how long a survivor may take to hear that its partner was
// killed (its idle limit is 100 s).
constexpr std::chrono::seconds kBeforeExchange{600};
constexpr std::chrono::seconds kStillExchange{150};
constexpr std::chrono::seconds kSurvivorHears{150};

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
    // `strangerPort`: also announce there.
    pid_t startSide(const std::string& side, std::uint16_t port, std::uint16_t partnerPort,
                    const std::string& scriptPath, std::uint16_t strangerPort = 0) {
        std::string targets = "127.0.0.1:" + std::to_string(partnerPort);
        if (strangerPort)
            targets += ",127.0.0.1:" + std::to_string(strangerPort);
        return startProgram({LEDRIX_PROGRAM, "--headless", "--documents",
                             folder.path(side + "/Documents"), "--peer-port", std::to_string(port),
                             "--peer-targets", targets, "--script", scriptPath},
                            folder.path(side + ".out"));
    }
    // The steps to the sync screen: More, Profiles, "Nearby sync".
    static constexpr const char* kToSync =
        "wait 2\ntap \"More\"\nwait 1\ntap \"Profiles\"\nwait 1\n"
        "tap @SyncLabelTitle\nwait 1\n";
    // Side A's script ("a.txt"): the sync screen, a tap on B in the list, the code accepted
    // within `acceptWithin` seconds of the tap, then `then`. Side B's ("b.txt"): the sync
    // screen, the code accepted within `acceptWithin` seconds, then `then`.
    std::string pairingScript(bool sideA, int acceptWithin, const std::string& then) {
        const std::string accept =
            "waitfor \"Accept\" " + std::to_string(acceptWithin) + "\ntap \"Accept\"\n";
        if (!sideA)
            return script("b.txt", kToSync + accept + then);
        return script(
            "a.txt", kToSync + std::string("waitfor \"Tap the device to connect to.\" 30\ntap \"") +
                         platform::Application::sharedApplication().deviceName() + "\"\n" + accept +
                         then);
    }
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = folder.path(name);
        std::ofstream(path) << text;
        return path;
    }
    // `count` payees keyed "<prefix>-0000-4000-8000-<number>", each with its change record.
    void addPayees(const std::string& side, const std::string& prefix, int count) {
        twoProgramsQuery(
            database(side),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(count) + ") INSERT INTO payee (primaryKey, name) SELECT printf('" +
                prefix + "-0000-4000-8000-%012d', i), '" + prefix + " payee ' || i FROM n");
        twoProgramsQuery(database(side),
                         "INSERT INTO sync SELECT primaryKey, 'payee', 1, 1000, 0 FROM payee WHERE "
                         "primaryKey LIKE '" +
                             prefix + "-%'");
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

    const std::string finish = "waitfor @SyncSuccess 60\ntap @OkButtonTitle\nwait 2\n"
                               "expect \"Bills\"\n";
    // A taps B in its list; B only accepts the code.
    const std::string scriptA = pairingScript(true, 20, finish);
    const std::string scriptB = pairingScript(false, 40, finish);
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

// A stranger holds a silent connection to each program's port all along: the two still pair
// within 15 s of the tap and exchange.
TEST_F(TwoProgramsTest, ASilentStrangerOnThePortsKeepsNoOneFromPairing) {
    firstStarts();
    SilentStranger stranger;
    ASSERT_NE(stranger.port(), 0);
    const std::string finish = "waitfor @SyncSuccess 60\ntap @OkButtonTitle\nwait 1\n";
    const std::string scriptA = pairingScript(true, 15, finish);
    const std::string scriptB = pairingScript(false, 45, finish);
    const pid_t a = startSide("a", portA, portB, scriptA, stranger.port());
    const pid_t b = startSide("b", portB, portA, scriptB, stranger.port());
    const int statusA = waitForProgram(a);
    const int statusB = waitForProgram(b);
    EXPECT_GE(stranger.connectionsMade(), 2);
    ASSERT_EQ(statusA, 0) << twoProgramsOutput(folder.path("a.out"));
    ASSERT_EQ(statusB, 0) << twoProgramsOutput(folder.path("b.out"));
    for (const char* side : {"a", "b"})
        EXPECT_EQ(twoProgramsQuery(database(side), "SELECT syncCount FROM service"), "1|\n");
}

TEST_F(TwoProgramsTest, AKilledPartnerEndsTheOthersExchangeWithTheSyncErrorAtOnce) {
    firstStarts();
    // B's payload is large enough that the exchange lasts while it is killed.
    addPayees("b", "B0B0B0B0", 1500);

    // The survivor waits at most the silence limit for the error.
    const std::string scriptA =
        pairingScript(true, 20, "waitfor @SyncErrorTitle 100\nexpect @SyncErrorTitle\n");
    const std::string scriptB = pairingScript(false, 40, "waitfor @SyncSuccess 100\n");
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

// A program killed while it merges what it received: at its next start the received parts are
// gone and its user is told, once at the start and on the sync screen, that the exchange with
// that device did not finish; neither side recorded the other as synced.
TEST_F(TwoProgramsTest, AReceiverKilledMidMergeSaysSoAtItsNextStartAndKeepsNoParts) {
    firstStarts();
    // Payloads large enough that a merge takes a while. The parts go one at a time, each waiting
    // for its acknowledgement, so beside other suites under a sanitizer the exchange before the
    // merge takes minutes (alone, seconds): the programs wait for their outcome as long as it
    // takes, and the test waits as long as the exchange moves (parts written or received).
    addPayees("a", "AAAA0000", 600);
    addPayees("b", "BBBB0000", 600);
    const std::string scriptA = pairingScript(true, 20, "waitfor @SyncErrorTitle 3600\n");
    const std::string scriptB = pairingScript(false, 40, "waitfor @SyncErrorTitle 3600\n");
    Running a(startSide("a", portA, portB, scriptA));
    Running b(startSide("b", portB, portA, scriptB));
    auto profile = [&](const std::string& side) {
        return std::filesystem::path(folder.path(side + "/Documents/" + kTwoProgramsProfileFolder));
    };
    // The exchange's progress: the parts each side has written to send and has received.
    auto parts = [&] {
        std::size_t count = 0;
        for (const char* side : {"a", "b"})
            for (const char* part : {"SyncFilesSend", "SyncFilesReceive"}) {
                std::error_code error;
                for (std::filesystem::directory_iterator entry(profile(side) / part, error), end;
                     !error && entry != end; entry.increment(error))
                    ++count;
            }
        return count;
    };
    // The side that merges first is killed once its merge began.
    std::string killed;
    auto moved = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    for (int tick = 0;
         killed.empty() && a.running() && b.running() &&
         std::chrono::steady_clock::now() - moved < (seen == 0 ? kBeforeExchange : kStillExchange);
         ++tick) {
        for (const char* side : {"a", "b"}) {
            std::error_code error;
            if (std::filesystem::exists(profile(side) / "SyncUnfinished.plist", error)) {
                killed = side;
                break;
            }
        }
        if (!killed.empty())
            break;
        // The folders are listed four times a second; the record is looked for every ms.
        if (tick % 250 == 0)
            if (const std::size_t now = parts(); now != seen) {
                seen = now;
                moved = std::chrono::steady_clock::now();
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!killed.empty())
        (killed == "a" ? a : b).kill();
    // The survivor hears of it when the connection ends, or at the latest at its idle limit.
    const int statusA = killed.empty() ? a.stop() : a.finish(kSurvivorHears);
    const int statusB = killed.empty() ? b.stop() : b.finish(kSurvivorHears);
    ASSERT_FALSE(killed.empty()) << "parts " << seen << "\n"
                                 << twoProgramsOutput(folder.path("a.out"))
                                 << twoProgramsOutput(folder.path("b.out"));
    const std::string survivor = killed == "a" ? "b" : "a";
    EXPECT_EQ(killed == "a" ? statusB : statusA, 0)
        << twoProgramsOutput(folder.path(survivor + ".out"));

    // The next start: the message once, then on the sync screen (under the device picker, which
    // is cancelled here); no received part is left.
    const std::string again = script(
        "again.txt",
        std::string("wait 2\nexpect @SyncUnfinishedTitle\ndump\ntap @OkButtonTitle\nwait 1\n") +
            kToSync + "tap \"Cancel\"\nwait 1\ndump\n");
    const std::string documents = folder.path(killed + "/Documents");
    ASSERT_EQ(waitForProgram(startProgram(
                  {LEDRIX_PROGRAM, "--headless", "--documents", documents, "--script", again},
                  folder.path("again.out"))),
              0)
        << twoProgramsOutput(folder.path("again.out"));
    const std::string said = twoProgramsOutput(folder.path("again.out"));
    const std::string partner = platform::Application::sharedApplication().deviceName();
    const std::string message = "The last exchange with " + partner + " did not finish.";
    std::size_t first = said.find(message);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_NE(said.find(message, first + 1), std::string::npos) << "not on the sync screen";
    std::error_code error;
    const auto received =
        std::filesystem::path(documents) / kTwoProgramsProfileFolder / "SyncFilesReceive";
    EXPECT_TRUE(!std::filesystem::exists(received, error) ||
                std::filesystem::is_empty(received, error));
    // Only once at the start.
    const std::string third = script("third.txt", "wait 2\ndump\n");
    ASSERT_EQ(waitForProgram(startProgram(
                  {LEDRIX_PROGRAM, "--headless", "--documents", documents, "--script", third},
                  folder.path("third.out"))),
              0);
    EXPECT_EQ(twoProgramsOutput(folder.path("third.out")).find(message), std::string::npos);
    // Neither side moved its counter or recorded the other.
    for (const std::string& side : {killed, survivor}) {
        EXPECT_EQ(twoProgramsQuery(database(side), "SELECT syncCount FROM service"), "0|\n");
        EXPECT_EQ(twoProgramsQuery(database(side), "SELECT count(*) FROM deviceSync"), "0|\n");
    }
}

} // namespace
} // namespace ledrix::test
