// The options of the `ledrix` program:
//   ledrix [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]     the window on the desktop
//   ledrix --headless [--documents DIR] [--cloud DIR|off] [--hardware-keyboard] [--script FILE]
//          [--screenshot OUT.png]
// A script or a screenshot needs the headless host; each option is given at most once.
// --hardware-keyboard runs as a phone with a keyboard attached: no key panel and no input view
// comes up, and typed keys go straight to the field (amount rows then take typed text).
// --cloud points the device's cloud folder at DIR (kept in the device settings for later runs);
// --cloud off forgets it.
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
    std::optional<std::string> cloud; // a folder, or "off"
    bool headless = false;
    bool hardwareKeyboard = false;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    bool help = false;
    std::string error; // empty when the options are good
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string commandLineUsage();

} // namespace platform
