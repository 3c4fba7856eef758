// The window host under a real X server: the test starts Xvfb itself on a display the server
// chooses, shows a sample screen in the SDL window, takes the X server's own picture of the
// screen (xwd, converted to PNG) and compares it with the headless host's screenshot of the same
// window. It is skipped when Xvfb, xwd or convert is missing.
#include "uikit_screen_fixture.h"

#include "platform/foundation/file_manager.h"
#include "platform/graphics/image.h"
#include "platform/host/window_host.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/toolbar.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ledrix::test {
namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders = path;
    std::size_t start = 0;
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

// An X server of the test's own, stopped when the test ends.
class VirtualDisplay {
public:
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    // The server picks a free display and writes its number to the pipe (-displayfd), so tests
    // running side by side never race for one.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd,          "-screen",
                                              "0",    "640x960x24", "-nolisten", "tcp"};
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
        close(fds[1]);
        if (spawned != 0) {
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
        if (number.empty())
            return false;
        display_ = ":" + number;
        return true;
    }

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// Counts the pixels of `actual` (the root window's top-left) that differ from `expected`.
int differingPixels(const platform::Image& expected, const platform::Image& actual) {
    int differing = 0;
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

class HostWindowTest : public ScreenTest {};

TEST_F(HostWindowTest, XServerShowsWhatTheHeadlessScreenshotShows) {
    if (!onPath("Xvfb") || !onPath("xwd") || !onPath("convert"))
        GTEST_SKIP() << "Xvfb, xwd or convert is not installed";
    VirtualDisplay display;
    if (!display.start())
        GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", display.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    // A sample screen: a navigation bar, a text and a toolbar of system items.
    auto root = std::make_shared<platform::ViewController>();
    root->setTitle("Accounts");
    root->view()->setBackgroundColor(platform::Color::rgba255(236, 226, 200));
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 40, 280, 30});
    label->setText("Balance 1,234.56");
    root->view()->addSubview(label);
    root->setToolbarItems(
        {std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Rewind),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Play),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
         std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Trash)});
    auto nav = std::make_shared<platform::NavigationController>(root);
    nav->navigationBar()->setBarStyle(platform::BarStyle::Black);
    nav->setToolbarHidden(false);
    host->window().setBackgroundColor(platform::Color::blackColor());
    show(nav);
    host->finishAnimations();
    auto expected = host->screenshot();
    ASSERT_NE(expected, nullptr);

    platform::WindowHost windowHost;
    std::string error;
    ASSERT_TRUE(windowHost.open(&error, platform::Point{0, 0})) << error;
    const std::string folder = platform::FileManager::temporaryDirectory();
    const std::string dumpFile = folder + "/root.xwd";
    const std::string pictureFile = folder + "/root.png";
    std::shared_ptr<platform::Image> shown;
    int differing = -1;
    // The server shows the window a moment after it is mapped; look a few times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        windowHost.processEvents(0.05);
        windowHost.renderFrame();
        ASSERT_EQ(runProgram(
                      {"xwd", "-root", "-silent", "-display", display.display(), "-out", dumpFile}),
                  0);
        ASSERT_EQ(runProgram({"convert", "xwd:" + dumpFile, "png:" + pictureFile}), 0);
        shown = platform::Image::imageWithContentsOfFile(pictureFile);
        ASSERT_NE(shown, nullptr);
        differing = differingPixels(*expected, *shown);
        if (differing == 0)
            break;
    }
    EXPECT_EQ(shown->pixelWidth(), 640);
    EXPECT_EQ(shown->pixelHeight(), 960);
    EXPECT_EQ(differing, 0) << "pixels of the X server's picture differ from the headless one";
    // The picture is the screen, not an empty one: the screen's paper colour under the text.
    const platform::Color paper = shown->pixelColor(20, (20 + 44 + 10) * 2);
    EXPECT_NEAR(paper.red * 255, 236, 2);
    EXPECT_NEAR(paper.blue * 255, 200, 2);
    platform::Application::sharedApplication().resetForTesting();
}

} // namespace
} // namespace ledrix::test
