/*
 * Gives the plain answers migration steps get until another lookup is registered, and keeps the
 * one process-wide slot for it. Date texts pass through UTC seconds in both directions; amounts
 * are rounded or written to two decimals. The slot is read and replaced under one mutex.
 */
#include "store/migration_lookup.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <mutex>

namespace ledrix {

namespace {

std::mutex& migrationLookupMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MigrationLookup>& registeredMigrationLookup() {
    static std::shared_ptr<MigrationLookup> lookup;
    return lookup;
}

} // namespace

std::string MigrationLookup::dateDescription(Date date) {
    // Floor rather than a bare cast, so that a time before 1970 falls into its own second: -0.5
    // becomes -1, which is 23:59:59, where a cast would give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return buffer;
}

std::optional<MigrationLookup::Date> MigrationLookup::dateWithString(std::string_view text) {
    if (text.size() != 25 || (text[20] != '+' && text[20] != '-')) {
        return std::nullopt;
    }
    // Gives -1 unless all the characters belong to the number, so "1x" is refused rather than read
    // as 1.
    auto number = [&](std::size_t from, std::size_t length) {
        int value = -1;
        auto result = std::from_chars(text.data() + from, text.data() + from + length, value);
        return result.ec == std::errc() && result.ptr == text.data() + from + length ? value : -1;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    int offsetHours = number(21, 2), offsetMinutes = number(23, 2);
    if (parts.tm_mon < 0 || parts.tm_mday < 0 || parts.tm_hour < 0 || parts.tm_min < 0 ||
        parts.tm_sec < 0 || offsetHours < 0 || offsetMinutes < 0) {
        return std::nullopt;
    }
    // The text holds local time, so its offset is subtracted to reach UTC: 10:00:00 +0300 has the
    // offset 10800 and gives 07:00:00.
    double offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[20] == '+' ? 1 : -1);
    return Date(static_cast<double>(timegm(&parts)) - offset);
}

double MigrationLookup::bankingRounding(double value) {
    // In the default rounding mode nearbyint sends a tie to the even neighbour: 0.125 becomes
    // 12.5, then 12, then 0.12, while 0.375 becomes 0.38.
    return std::nearbyint(value * 100.0) / 100.0;
}

std::string MigrationLookup::currencyText(double amount, std::string_view currencyCode) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    return std::string(currencyCode) + " " + std::string(buffer, result.ptr);
}

void setMigrationLookup(std::shared_ptr<MigrationLookup> lookup) {
    std::lock_guard lock(migrationLookupMutex());
    registeredMigrationLookup() = std::move(lookup);
}

std::shared_ptr<MigrationLookup> migrationLookup() {
    std::lock_guard lock(migrationLookupMutex());
    // Also covers a null passed to setMigrationLookup: the next call puts the plain lookup in its
    // place.
    if (!registeredMigrationLookup()) {
        registeredMigrationLookup() = std::make_shared<MigrationLookup>();
    }
    return registeredMigrationLookup();
}

} // namespace ledrix
