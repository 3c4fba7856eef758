// Scoped device settings for tests: the device's time zone, locale and preferred languages as a
// test needs them, put back when the scope ends.
//
//   ScopedTimeZone zone("Europe/Berlin");
//   ScopedLocale locale("de_DE");
#pragma once

#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The old zone is saved before the new one is set. Nested scopes unwind in reverse order, so each
// puts back what it found.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(std::string_view name)
        : previous_(platform::TimeZone::defaultTimeZone()) {
        auto zone = platform::TimeZone::named(name);
        // Throws before the default has changed. The destructor does not run after a throwing
        // constructor, and there is nothing to put back.
        if (!zone)
            throw std::invalid_argument("unknown time zone '" + std::string(name) + "'");
        platform::TimeZone::setDefaultTimeZone(*zone);
    }
    ~ScopedTimeZone() { platform::TimeZone::setDefaultTimeZone(previous_); }
    // A copy would restore the old zone a second time, perhaps in the middle of a later scope.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    platform::TimeZone previous_;
};

class ScopedLocale {
public:
    explicit ScopedLocale(std::string_view identifier)
        : previous_(platform::Locale::currentLocale()) {
        // Unlike the time zone, the identifier is not checked here.
        platform::Locale::setCurrentLocale(platform::Locale(identifier));
    }
    ~ScopedLocale() { platform::Locale::setCurrentLocale(previous_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    platform::Locale previous_;
};

class ScopedPreferredLanguages {
public:
    explicit ScopedPreferredLanguages(std::vector<std::string> languages)
        : previous_(platform::Locale::preferredLanguages()) {
        // Replaces the whole list rather than adding to it; the previous list, order included,
        // comes back at the end of the scope.
        platform::Locale::setPreferredLanguages(std::move(languages));
    }
    ~ScopedPreferredLanguages() { platform::Locale::setPreferredLanguages(previous_); }
    ScopedPreferredLanguages(const ScopedPreferredLanguages&) = delete;
    ScopedPreferredLanguages& operator=(const ScopedPreferredLanguages&) = delete;

private:
    std::vector<std::string> previous_;
};
