/*
 * Turns the argument list into a CommandLine in two stages. A single pass sorts arguments into
 * files, flags and options with a value, keeping the clock offset and peer settings as raw text.
 * Once everything has been read, the combinations are checked and the raw texts converted, so
 * options may come in any order. The first problem ends parsing with a message in `error`, which
 * callers must look at before using the other fields.
 */
#include "platform/host/command_line.h"

namespace platform {

std::string commandLineUsage() {
    return "usage: ledrix [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]\n"
           "       ledrix --headless [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]\n"
           "                         [--script FILE [--check-views]] [--screenshot OUT.png]\n"
           "                         [--trust-authority CA.pem] [--clock-offset SECONDS]\n"
           "  and either of them [--peer-port PORT] [--peer-targets HOST:PORT[,HOST:PORT...]]\n"
           "                     [--] [STATEMENT-FILE...]\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    std::optional<std::string> peerPort;
    std::optional<std::string> peerTargets;
    std::optional<std::string> clockOffset;
    // Returns a copy of the result as filled so far, so fields set before the failure keep their
    // values beside the error.
    auto fail = [&result](std::string message) {
        result.error = "ledrix: " + std::move(message);
        return result;
    };
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // An empty argument before `--` is not taken as a file: it falls through to the
        // unknown-option error, as does a lone `-`. After `--` everything is a file, even an empty
        // string or a name starting with a dash.
        if (onlyFiles || (!option.empty() && option.front() != '-')) {
            result.files.push_back(option);
            continue;
        }
        if (option == "--") {
            onlyFiles = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a later mistake can set `error` as well as `help`.
            result.help = true;
            continue;
        }
        if (option == "--headless") {
            result.headless = true;
            continue;
        }
        if (option == "--hardware-keyboard") {
            result.hardwareKeyboard = true;
            continue;
        }
        if (option == "--check-views") {
            result.checkViews = true;
            continue;
        }
        std::optional<std::string>* slot = nullptr;
        if (option == "--documents")
            slot = &result.documents;
        else if (option == "--cloud")
            slot = &result.cloud;
        else if (option == "--script")
            slot = &result.script;
        else if (option == "--screenshot")
            slot = &result.screenshot;
        else if (option == "--trust-authority")
            slot = &result.trustAuthority;
        else if (option == "--clock-offset")
            slot = &clockOffset;
        else if (option == "--peer-port")
            slot = &peerPort;
        else if (option == "--peer-targets")
            slot = &peerTargets;
        else
            return fail("unknown option '" + option + "'");
        // Only options with a value are refused when repeated; a repeated flag just sets the same
        // bool again.
        if (*slot)
            return fail("the option " + option + " is given twice");
        // The next argument is taken whatever it starts with, which lets `--clock-offset -600`
        // work. It also means that `--script --headless` reads `--headless` as the script's name.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return fail("the option " + option + " needs a value");
        *slot = arguments[++i];
    }
    if ((result.script || result.screenshot) && !result.headless)
        return fail("--script and --screenshot run on the headless host: add --headless");
    // Needing a script is enough here, since the check above has already tied scripts to headless
    // runs.
    if (result.checkViews && !result.script)
        return fail("--check-views checks the screens of a script: add --script FILE");
    if (result.trustAuthority && !result.headless)
        return fail("--trust-authority is for headless runs: add --headless");
    if (clockOffset) {
        if (!result.headless)
            return fail("--clock-offset is for headless runs: add --headless");
        // A whole number of seconds, signed, within a century either way.
        const std::string& text = *clockOffset;
        // front() is valid because the loop refuses empty values. For `-600` this is 1, leaving
        // three digits to check; a sign alone leaves none and is refused.
        std::size_t digits = text.front() == '-' || text.front() == '+' ? 1 : 0;
        const bool whole = text.size() > digits && text.size() - digits <= 10 &&
                           text.find_first_not_of("0123456789", digits) == std::string::npos;
        // At most ten digits reach stoll, so the largest, 9999999999, fits a long long and stoll
        // cannot throw; the range test then narrows it to 36525 days of 86400 seconds.
        const long long seconds = whole ? std::stoll(text) : 0;
        if (!whole || seconds > 3'155'760'000LL || seconds < -3'155'760'000LL)
            return fail("--clock-offset needs a whole number of seconds, such as -600, not '" +
                        text + "'");
        result.clockOffset = seconds;
    }
    if (peerPort) {
        // Read as an address's port, so the two options accept the same numbers.
        auto address = PeerAddress::parse("127.0.0.1:" + *peerPort);
        if (!address)
            return fail("--peer-port needs a port from 1 to 65535, not '" + *peerPort + "'");
        result.peerPort = address->port;
    }
    if (peerTargets) {
        std::vector<PeerAddress> targets;
        std::size_t start = 0;
        // `<=` gives the piece after a trailing comma its turn. For `A,B`, start goes 0, 2, 4 and
        // stops past the size of 3; for `A,` it reaches 2, equal to the size, and an empty piece
        // is parsed too.
        while (start <= peerTargets->size()) {
            auto end = peerTargets->find(',', start);
            if (end == std::string::npos)
                end = peerTargets->size();
            const std::string text = peerTargets->substr(start, end - start);
            auto address = PeerAddress::parse(text);
            if (!address)
                return fail("--peer-targets: '" + text +
                            "' is not a numeric address and port (192.168.1.20:47812, "
                            "[::1]:47812)");
            targets.push_back(std::move(*address));
            start = end + 1;
        }
        result.peerTargets = std::move(targets);
    }
    return result;
}

} // namespace platform
