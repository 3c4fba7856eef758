// The books against kills: a child process (ledrix_crash_writer) opens a profile through the
// program's open path and adds transactions until it is killed at a random moment, 50 times
// with a fixed seed (fewer, at least 10, where a sanitizer build would take past 40 s). Every start
// of the child reopens the books a kill left behind; the profile is never refused or repaired, and
// the checks in between find every transaction the child reported as stored, with the account's sum
// equal to a recount of its rows.
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ledrix {
namespace {

using Clock = std::chrono::steady_clock;

// One run of the child: its output lines, how it ended, and whether the kill found it writing.
struct ChildRun {
    std::vector<std::string> lines;
    int status = 0;
    bool killed = false;
};

// Starts the child with `arguments`, its input from `inputPath` (or nothing), and kills it
// `killAfter` after it printed `killMark` (or after its start when the mark is empty); never kills
// when `killAfter` is negative. A child that runs past `limit` is killed and reported as such.
ChildRun runChild(const std::vector<std::string>& arguments, const std::string& inputPath,
                  const std::string& killMark, std::chrono::milliseconds killAfter,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
    ChildRun run;
    int output[2];
    if (::pipe(output) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        const int input = ::open(inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    const auto started = Clock::now();
    std::optional<Clock::time_point> killAt;
    if (killAfter.count() >= 0 && killMark.empty())
        killAt = started + killAfter;
    std::string pending;
    char buffer[4096];
    bool open = true;
    while (open) {
        const auto now = Clock::now();
        if ((killAt && now >= *killAt) || now - started > limit) {
            ::kill(child, SIGKILL);
            run.killed = true;
            killAt.reset();
            killAfter = std::chrono::milliseconds(-1);
        }
        int wait = 50;
        if (killAt)
            wait = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - now).count()));
        pollfd ready{output[0], POLLIN, 0};
        if (::poll(&ready, 1, std::min(wait, 50)) <= 0)
            continue;
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got <= 0) {
            open = false;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!killAt && killAfter.count() >= 0 && run.lines.back() == killMark)
                killAt = Clock::now() + killAfter;
        }
    }
    ::close(output[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(CrashKillTest, BooksSurviveFiftyKillsInTheMiddleOfWrites) {
    test::TemporaryFolder folder;
    const std::string documents = folder.path("Documents");
    const std::string reportedPath = folder.path("reported.txt");
    const std::string writer = LEDRIX_CRASH_WRITER;
    std::mt19937 random(20);
    std::uniform_int_distribution<int> afterWriting(0, 80);
    std::uniform_int_distribution<int> afterStart(0, 150);
    std::string reported;
    int transactions = 0;
    int killedWhileWriting = 0;
    const auto began = Clock::now();

    auto checkBooks = [&](int kill) {
        std::ofstream(reportedPath) << reported;
        ChildRun check = runChild({writer, documents, "check", std::to_string(kill)}, reportedPath,
                                  "", std::chrono::milliseconds(-1));
        ASSERT_TRUE(WIFEXITED(check.status) && WEXITSTATUS(check.status) == 0)
            << "after kill " << kill << ":\n"
            << joined(check.lines);
        ASSERT_FALSE(check.lines.empty());
        EXPECT_EQ(check.lines.back().rfind("ok ", 0), 0u) << joined(check.lines);
    };

    // 50 kills take about 20 s in an optimised build; a sanitizer build starts the child far
    // more slowly, so the run stops at its time budget once enough kills are done.
    const auto budget = std::chrono::seconds(40);
    constexpr int kMinimumKills = 10;
    int kills = 0;
    for (int kill = 1; kill <= 50; ++kill) {
        if (kill > kMinimumKills && Clock::now() - began > budget)
            break;
        kills = kill;
        SCOPED_TRACE("kill " + std::to_string(kill));
        // Most kills land while transactions are being written; every fifth at any moment of
        // the start, the open included.
        const bool anyMoment = kill % 5 == 0;
        ChildRun run = runChild(
            {writer, documents, "write", std::to_string(kill * 1000000L)}, "",
            anyMoment ? "" : "writing",
            std::chrono::milliseconds(anyMoment ? afterStart(random) : afterWriting(random)));
        for (const std::string& line : run.lines) {
            ASSERT_NE(line, "refused") << "the profile was refused after a kill";
            ASSERT_EQ(line.rfind("alert: ", 0), std::string::npos) << line;
            ASSERT_EQ(line.rfind("failed", 0), std::string::npos) << line;
            if (line.rfind("committed ", 0) == 0) {
                reported += line.substr(10) + "\n";
                ++transactions;
            }
        }
        ASSERT_TRUE(run.killed) << joined(run.lines);
        if (std::find(run.lines.begin(), run.lines.end(), "writing") != run.lines.end())
            ++killedWhileWriting;
        if (kill % 10 == 0)
            checkBooks(kill);
    }
    checkBooks(kills);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count() / 1e3;
    std::cout << kills << " kills (" << killedWhileWriting << " while writing), " << transactions
              << " transactions reported and found, " << seconds << " s\n";
    EXPECT_GE(killedWhileWriting, kills * 3 / 5);
    EXPECT_GT(transactions, 0);
}

} // namespace
} // namespace ledrix
