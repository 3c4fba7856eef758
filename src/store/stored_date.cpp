/*
 * Converts between optional dates and whole stored seconds, with 0 meaning no date in both
 * directions.
 */
#include "store/stored_date.h"

#include <cmath>

namespace ledrix {

double timeInterval(const std::optional<platform::Date>& date) {
    if (!date) {
        return 0;
    }
    double seconds = date->timeIntervalSince1970();
    return std::isfinite(seconds) ? std::floor(seconds) : 0;
}

std::optional<platform::Date> dateWithTimeInterval(double storedValue) {
    if (storedValue == 0.0 || !std::isfinite(storedValue)) {
        return std::nullopt;
    }
    // Floors on reading too, so a stored fraction is dropped downwards: 12.7 gives 12 and -0.5
    // gives -1.
    return platform::Date(std::floor(storedValue));
}

std::int64_t storedSeconds(const std::optional<platform::Date>& date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

} // namespace ledrix
