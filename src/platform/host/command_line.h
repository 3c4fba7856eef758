// The options of the `ledrix` program:
//   ledrix [--documents DIR]                        the window on the desktop
//   ledrix --headless [--documents DIR] [--script FILE] [--screenshot OUT.png]
// A script or a screenshot needs the headless host; each option is given at most once.
//
//   auto options = platform::parseCommandLine({argv + 1, argv + argc});
//   if (!options.error.empty()) { std::cerr << options.error << '\n'; return 2; }
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CommandLine {
    std::optional<std::string> documents;
    bool headless = false;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    bool help = false;
    std::string error; // empty when the options are good
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string commandLineUsage();

} // namespace platform
