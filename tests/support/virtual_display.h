// A virtual X server (Xvfb) of a test's own, and the X server's own picture of its screen, so
// tests can compare what the window host shows on a real display with the headless host's
// screenshot of the same window. Tests skip when the programs are missing.
//
//   auto* display = ledrix::test::processVirtualDisplay();
//   if (!display) GTEST_SKIP() << "no X server (Xvfb, xwd and convert are needed)";
//   ... open the window host, render a frame ...
//   auto shown = display->picture(folder + "/screen");   // the root window as the server has it
//   EXPECT_EQ(ledrix::test::differingPixels(*expected, *shown), 0);
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix::test {

// Whether `program` is an executable file in a folder of PATH.
bool programOnPath(const std::string& program);

// Runs a program found on PATH with `arguments` (the first is the program) and waits for it;
// its exit status, or -1 when it could not run or did not exit.
int runProgram(const std::vector<std::string>& arguments);

// Xvfb, xwd and convert (ImageMagick) are all there.
bool canShowOnVirtualDisplay();

// An X server of the test's own, 640 × 960 at 24 bits, stopped when the object goes.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server on a display it chooses itself; false when it could not start within
    // ten seconds.
    bool start();
    // ":<number>", once started.
    const std::string& display() const { return display_; }

    // The whole screen as the server shows it, read with xwd and converted to PNG at
    // `pathWithoutExtension` + ".png"; nothing when either step fails.
    std::shared_ptr<platform::Image> picture(const std::string& pathWithoutExtension) const;

private:
    pid_t pid_ = 0;
    std::string display_;
};

// The process's one virtual display, started on the first call and kept until the process ends
// (the window host leaves SDL's video connected to it, so a later test must find the same one),
// with DISPLAY and SDL's video driver pointed at it; nothing when it cannot start.
VirtualDisplay* processVirtualDisplay();

// Counts the pixels of `actual` (from its top-left) whose colour differs from `expected` by more
// than 0.02 in a channel, looking at every second pixel of every second row.
int differingPixels(const platform::Image& expected, const platform::Image& actual);

} // namespace ledrix::test
