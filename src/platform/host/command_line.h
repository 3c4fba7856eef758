// The options of the `ledrix` program:
//   ledrix [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]     the window on the desktop
//   ledrix --headless [--documents DIR] [--cloud DIR|off] [--hardware-keyboard] [--script FILE]
//          [--check-views] [--screenshot OUT.png] [--trust-authority CA.pem]
//          [--clock-offset SECONDS]
//   and either of them [--peer-port PORT] [--peer-targets HOST:PORT[,HOST:PORT...]] [FILE...]
// FILEs are statement files handed to the program as if dropped on its window; after "--" every
// argument is a file, also one that starts with "-".
// A script or a screenshot needs the headless host; each option is given at most once.
// --hardware-keyboard runs as a phone with a keyboard attached: no key panel and no input view
// comes up, and typed keys go straight to the field (amount rows then take typed text).
// --cloud points the device's cloud folder at DIR (kept in the device settings for later runs);
// --cloud off forgets it. --peer-port and --peer-targets choose, for this run only, the UDP port
// on which nearby devices are discovered and extra numeric addresses to announce to, so two
// programs on one machine find each other on 127.0.0.1. --trust-authority (headless only) trusts
// one more certificate authority for HTTPS in this run, so scripted runs reach a test server of
// their own; it never turns verification off. --check-views checks every screen the script
// shows after each of its steps (platform/host/view_tree_check.h) and prints each fault found once,
// as "view check: FILE:LINE: fault", among what the script prints. --clock-offset (headless only)
// starts the program's clock that many seconds (a whole number, "-600" for behind) away from the
// real time, as on a device whose clock is wrong; scripts of several programs use it to give each
// its own device's clock.
//
//   auto options = platform::parseCommandLine({argv + 1, argv + argc});
//   if (!options.error.empty()) { std::cerr << options.error << '\n'; return 2; }
#pragma once

#include "platform/services/peer_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CommandLine {
    std::optional<std::string> documents;
    std::optional<std::string> cloud; // a folder, or "off"
    bool headless = false;
    bool hardwareKeyboard = false;
    bool checkViews = false;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    std::optional<std::string> trustAuthority; // a PEM file
    long long clockOffset = 0;                 // seconds
    std::optional<std::uint16_t> peerPort;
    std::optional<std::vector<PeerAddress>> peerTargets;
    std::vector<std::string> files; // statement files to hand over, in the order given
    bool help = false;
    std::string error; // empty when the options are good
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string commandLineUsage();

} // namespace platform
