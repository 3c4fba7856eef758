#include "support/decimal_comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace ledrix::test {

namespace {

constexpr const char* kLocaleName = "de_DE.UTF-8";

// Compiles the locale into a folder of our own once per machine and points the C library at it.
bool compileLocale(std::string& problem) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "ledrix-test-locales";
    const std::filesystem::path target = folder / kLocaleName;
    std::error_code error;
    if (!std::filesystem::exists(target / "LC_NUMERIC", error)) {
        // Test programs run in parallel: each compiles into its own folder and moves it into
        // place, so no program ever reads a half-written locale.
        const std::filesystem::path own =
            folder / ("building-" + std::to_string(getpid()) + "-" + kLocaleName);
        std::filesystem::create_directories(folder, error);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + own.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        std::filesystem::rename(own, target, error);
        std::filesystem::remove_all(own, error);
        if (status != 0 && !std::filesystem::exists(target / "LC_NUMERIC", error)) {
            problem = "cannot compile the de_DE.UTF-8 locale with localedef";
            return false;
        }
    }
    setenv("LOCPATH", folder.c_str(), 1);
    return true;
}

} // namespace

DecimalCommaLocale::DecimalCommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    if (std::setlocale(LC_ALL, kLocaleName) == nullptr) {
        if (!compileLocale(problem_) || std::setlocale(LC_ALL, kLocaleName) == nullptr) {
            if (problem_.empty()) {
                problem_ = "the C library does not accept the locale de_DE.UTF-8";
            }
            return;
        }
    }
    active_ = std::localeconv()->decimal_point == std::string(",");
    if (!active_) {
        problem_ = "de_DE.UTF-8 does not use a decimal comma";
    }
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
}

} // namespace ledrix::test
