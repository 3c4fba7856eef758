#include "store/settings_lookup.h"

#include <charconv>
#include <cmath>
#include <mutex>

namespace ledrix {

namespace {

std::mutex& lookupMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SettingsLookup>& registeredLookup() {
    static std::shared_ptr<SettingsLookup> lookup;
    return lookup;
}

} // namespace

// Without the logic's date text the stand-in keeps the stored seconds, so a value written before
// the logic registers still reads back.
std::string SettingsLookup::dateDescription(platform::Date date) {
    char buffer[32];
    // Gives the shortest text that reads back to the same double, at most 24 characters, so the
    // buffer suffices.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, date.timeIntervalSince1970());
    return std::string(buffer, result.ptr);
}

std::optional<platform::Date> SettingsLookup::dateWithString(std::string_view text) {
    double seconds = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be one number: "12.5x" is refused, and so are "inf" and "nan", which
    // from_chars accepts.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return platform::Date(seconds);
}

int SettingsLookup::periodLength(platform::Date begin, platform::Date end) {
    // Counts whole 24-hour spans plus one: 36 hours give floor(1.5) + 1 = 2, equal dates give 1.
    return static_cast<int>(std::floor(end.timeIntervalSinceDate(begin) / 86400.0)) + 1;
}

void setSettingsLookup(std::shared_ptr<SettingsLookup> lookup) {
    std::lock_guard lock(lookupMutex());
    registeredLookup() = std::move(lookup);
}

std::shared_ptr<SettingsLookup> settingsLookup() {
    std::lock_guard lock(lookupMutex());
    if (!registeredLookup()) {
        registeredLookup() = std::make_shared<SettingsLookup>();
    }
    return registeredLookup();
}

} // namespace ledrix
