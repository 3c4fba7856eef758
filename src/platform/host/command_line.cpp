#include "platform/host/command_line.h"

namespace platform {

std::string commandLineUsage() {
    return "usage: ledrix [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]\n"
           "       ledrix --headless [--documents DIR] [--cloud DIR|off] [--hardware-keyboard]\n"
           "                         [--script FILE] [--screenshot OUT.png]\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    auto fail = [&result](std::string message) {
        result.error = "ledrix: " + std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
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
        std::optional<std::string>* slot = nullptr;
        if (option == "--documents")
            slot = &result.documents;
        else if (option == "--cloud")
            slot = &result.cloud;
        else if (option == "--script")
            slot = &result.script;
        else if (option == "--screenshot")
            slot = &result.screenshot;
        else
            return fail("unknown option '" + option + "'");
        if (*slot)
            return fail("the option " + option + " is given twice");
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return fail("the option " + option + " needs a value");
        *slot = arguments[++i];
    }
    if ((result.script || result.screenshot) && !result.headless)
        return fail("--script and --screenshot run on the headless host: add --headless");
    return result;
}

} // namespace platform
