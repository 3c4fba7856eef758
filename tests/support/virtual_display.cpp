/*
 * Runs an X server as a child process, takes pictures of its screen through outside programs and
 * counts the differences between two pictures. Starting the server yields a display number, read
 * from a pipe; taking a picture needs that number, so it comes after a successful start. The
 * process-wide display wraps this in a single attempt and points the environment at the result.
 */
#include "support/virtual_display.h"

#include "platform/graphics/color.h"
#include "platform/graphics/image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

// Handed to the spawned programs so that they inherit the variables of the tests.
extern char** environ;

namespace ledrix::test {

bool programOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders = path;
    std::size_t start = 0;
    // With PATH "/usr/bin:/bin" the colon is at 8, so the second folder starts at 9 and ends at
    // the length, 13; start then becomes 14 and the loop stops.
    while (start <= folders.size()) {
        auto end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which outlive the call. The list must hold at
    // least the program, as argv[0] is what gets looked up.
    for (auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool canShowOnVirtualDisplay() {
    return programOnPath("Xvfb") && programOnPath("xwd") && programOnPath("convert");
}

VirtualDisplay::~VirtualDisplay() {
    // kill with pid 0 would signal the tests' own process group, hence the check. The wait
    // afterwards reaps the server, so no zombie stays behind.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// The server picks a free display and writes its number to the pipe (-displayfd), so tests
// running side by side never race for one. Without -noreset the server restarts whenever its
// last client leaves, and a window opened at that moment finds no display.
bool VirtualDisplay::start() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> arguments = {"Xvfb",       "-displayfd", fd,    "-screen", "0",
                                          "640x960x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end. With ours closed, a server that dies early
    // shows as end of file in the read below instead of a ten-second wait.
    close(fds[1]);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn, and the destructor would signal it.
        pid_ = 0;
        close(fds[0]);
        return false;
    }
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    // Waiting for an outside server to come up takes real time; it is bounded.
    while (poll(&waiting, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // pid_ stays set here, so the destructor still stops a server that gave no number.
    if (number.empty())
        return false;
    display_ = ":" + number;
    return true;
}

std::shared_ptr<platform::Image>
VirtualDisplay::picture(const std::string& pathWithoutExtension) const {
    const std::string dumpFile = pathWithoutExtension + ".xwd";
    const std::string pictureFile = pathWithoutExtension + ".png";
    // runProgram returns after the program has ended, so convert starts on a finished dump, and
    // not at all when xwd failed.
    if (runProgram({"xwd", "-root", "-silent", "-display", display_, "-out", dumpFile}) != 0 ||
        runProgram({"convert", "xwd:" + dumpFile, "png:" + pictureFile}) != 0)
        return nullptr;
    return platform::Image::imageWithContentsOfFile(pictureFile);
}

VirtualDisplay* processVirtualDisplay() {
    static std::unique_ptr<VirtualDisplay> display;
    static bool tried = false;
    if (tried)
        return display.get();
    // Set before the attempt, so a failure is remembered too and later calls return null without
    // trying again.
    tried = true;
    if (!canShowOnVirtualDisplay())
        return nullptr;
    display = std::make_unique<VirtualDisplay>();
    if (!display->start()) {
        display.reset();
        return nullptr;
    }
    setenv("DISPLAY", display->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return display.get();
}

int differingPixels(const platform::Image& expected, const platform::Image& actual) {
    int differing = 0;
    // The size of the expected picture sets the range, so the actual one has to cover it. A
    // channel at 0.50 against 0.51 passes, against 0.53 the pixel counts once, however many
    // channels differ.
    for (int y = 0; y < expected.pixelHeight(); y += 2) {
        for (int x = 0; x < expected.pixelWidth(); x += 2) {
            const platform::Color a = expected.pixelColor(x, y);
            const platform::Color b = actual.pixelColor(x, y);
            if (std::fabs(a.red - b.red) > 0.02 || std::fabs(a.green - b.green) > 0.02 ||
                std::fabs(a.blue - b.blue) > 0.02)
                ++differing;
        }
    }
    return differing;
}

} // namespace ledrix::test
