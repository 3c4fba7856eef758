/*
 * Finds a named program in a list of folders, runs it with an argument vector and gathers its
 * output, error text and exit status within one time limit. The folders come from the override if
 * one is set, otherwise from PATH, and are read afresh for each lookup. A run passes through
 * lookup, pipes, spawn, reading and waiting, and a failure at any of these ends it with the reason
 * in the result's error text. A child that outlasts the limit is handed to a detached thread, so
 * the caller gets its answer without waiting further.
 */
#include "platform/services/helper_program.h"

#include "platform/foundation/path.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Guards searchPathOverride, which is read and replaced only under this lock.
std::mutex searchPathMutex;
std::optional<std::vector<std::string>> searchPathOverride;

// Returns a copy, so the caller walks the folders without holding the lock. An override holding an
// empty list finds nothing, whereas no override at all means PATH.
std::vector<std::string> searchFolders() {
    {
        std::lock_guard lock(searchPathMutex);
        if (searchPathOverride)
            return *searchPathOverride;
    }
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    std::string text = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        // Empty entries are dropped: "/a::/b" gives "/a" and "/b". A PATH that is set but empty
        // gives no folders, while an unset one gets the default list above.
        if (end > start)
            folders.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// Closes a descriptor once, whatever path the code takes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    // Setting fd to -1 makes a second call harmless, so the write ends can be closed early and the
    // destructor still run. A copy would close the same descriptor twice, so pass this type by
    // reference.
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Collects the exit status of a child nobody waits for any more, since it would otherwise stay a
// zombie once it ends. The status itself is dropped.
void reapLater(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

void setHelperSearchPath(std::optional<std::vector<std::string>> folders) {
    std::lock_guard lock(searchPathMutex);
    searchPathOverride = std::move(folders);
}

std::optional<std::string> findHelperProgram(const std::string& program) {
    // A slash would let the name lead out of the search folders, so only bare names are looked up.
    if (program.empty() || program.find('/') != std::string::npos)
        return std::nullopt;
    for (const auto& folder : searchFolders()) {
        std::string candidate = appendingPathComponent(folder, program);
        struct stat info {};
        // Folders usually carry the execute bit too, so access alone would accept one; stat
        // follows links, so a link to a program counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> checkHelperFileName(const std::string& name) {
    if (auto refusal = checkExternalName(name))
        return refusal;
    if (name.front() == '-')
        return "the name '" + name + "' starts with '-'";
    return std::nullopt;
}

HelperRun runHelperProgram(const std::string& program, const std::vector<std::string>& arguments,
                           double waitSeconds) {
    HelperRun run;
    auto path = findHelperProgram(program);
    if (!path) {
        run.error = program + " is not installed (not found on PATH)";
        return run;
    }

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these descriptors out of the started program; the dup2 actions below
    // give it copies without that flag, as its standard streams.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        run.error = "cannot start " + program + ": " + std::strerror(errno);
        return run;
    }
    Descriptor outRead{outPipe[0]}, outWrite{outPipe[1]};
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        run.error = "cannot start " + program + ": " + std::strerror(errno);
        return run;
    }
    Descriptor errRead{errPipe[0]}, errWrite{errPipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);

    std::vector<char*> argv;
    // The program sees its bare name as argument zero, while the spawn uses the full path found.
    // The pointers borrow from program and arguments, which outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    int spawnError = posix_spawn(&child, path->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code instead of setting errno.
    if (spawnError != 0) {
        run.error = "cannot start " + *path + ": " + std::strerror(spawnError);
        return run;
    }
    run.started = true;
    // The parent must drop its own write ends, or the reads below would never meet the end of the
    // streams.
    outWrite.reset();
    errWrite.reset();

    // Read both streams until they close or the wait runs out.
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline =
        SteadyClock::now() + std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000));
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            break;
        // Both streams are watched together, because a child blocked on one full pipe would never
        // close the other. poll skips a descriptor of -1 and leaves its revents at 0, so a closed
        // stream is passed over below.
        pollfd fds[2] = {{outOpen ? outRead.fd : -1, POLLIN, 0},
                         {errOpen ? errRead.fd : -1, POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data makes read return
            // 0, which marks the stream closed.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0)
                (i == 0 ? run.output : run.errorOutput).append(buffer, std::size_t(count));
            else if (count == 0 || errno != EINTR)
                (i == 0 ? outOpen : errOpen) = false;
        }
    }

    // The streams are closed (or the wait is over): collect the exit status, waiting no longer
    // than the deadline.
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            run.finished = true;
            if (WIFEXITED(status)) {
                run.exitStatus = WEXITSTATUS(status);
                if (run.exitStatus != 0)
                    run.error = program + " ended with status " + std::to_string(run.exitStatus);
            } else {
                run.error = program + " was stopped by signal " + std::to_string(WTERMSIG(status));
            }
            return run;
        }
        if (done < 0 && errno != EINTR) {
            run.error = "cannot wait for " + program + ": " + std::strerror(errno);
            return run;
        }
        // Tested after waitpid, so a child that has already ended is still reported as finished
        // when reading used up the whole wait.
        if (SteadyClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.error = program + " is still running";
    reapLater(child);
    return run;
}

} // namespace platform
