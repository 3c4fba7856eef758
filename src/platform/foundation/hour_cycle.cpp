/*
 * Asks ICU for the short time pattern of the language and looks in it for the 24-hour letters, H
 * (0 to 23) or k (1 to 24); a formatter that exposes no pattern counts as 12-hour.
 */
#include "platform/foundation/hour_cycle.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>
#include <string>

namespace platform {

bool languageUsesTwentyFourHourClock(std::string_view language) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(
        icu::DateFormat::kShort, icu::Locale(std::string(language).c_str())));
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return false;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return pattern.indexOf(u'H') >= 0 || pattern.indexOf(u'k') >= 0;
}

} // namespace platform
