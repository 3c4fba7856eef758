/*
 * Carries a repeat rule through a keyed archive and turns its stored type number into a calendar
 * unit, a period-bar kind, a localized title or a short description. One title lookup serves both
 * text forms, and parsing a title works by comparing it with the title of each repeating type.
 * Type numbers are stored unchecked, so every conversion has its own answer for a number it does
 * not know.
 */
#include "store/periodicity.h"

#include "store/text_lookup.h"

#include "platform/foundation/keyed_archive.h"

#include <cmath>

namespace ledrix {

namespace {

// The title key of a type that has a title of its own.
std::optional<std::string_view> titleKey(std::int32_t type) {
    switch (type) {
    case Periodicity::kNone:
        return "PeriodicityItem_1";
    case Periodicity::kDaily:
        return "PeriodicityItem_2";
    case Periodicity::kWeekly:
        return "PeriodicityItem_3";
    case Periodicity::kMonthly:
        return "PeriodicityItem_4";
    case Periodicity::kYearly:
        return "PeriodicityItem_5";
    // Reached by type 3 and unknown numbers, but not by kNone, which has a title. The key number
    // is one above the type only up to weekly: type 2 gives PeriodicityItem_3, while type 4 gives
    // PeriodicityItem_4.
    default:
        return std::nullopt;
    }
}

} // namespace

Periodicity::Periodicity() = default;

Periodicity::Periodicity(std::string primaryKey) : BaseObject(std::move(primaryKey)) {}

void Periodicity::encodeWithCoder(platform::Coder& coder) const {
    BaseObject::encodeWithCoder(coder);
    coder.encodeInt32(periodicityType_, "periodicityType");
    coder.encodeBool(isCustom_, "isCustom");
    coder.encodeInt32(count_, "count");
    coder.encodeObject(endDate_, "endDate");
}

void Periodicity::initWithCoder(platform::Coder& coder) {
    BaseObject::initWithCoder(coder);
    setPeriodicityType(coder.decodeInt32ForKey("periodicityType"));
    setIsCustom(coder.decodeBoolForKey("isCustom"));
    setCount(coder.decodeInt32ForKey("count"));
    std::optional<platform::Date> endDate = coder.decodeDateForKey("endDate");
    // A missing end date is accepted as no end. Only a date that is present but infinite or NaN is
    // rejected, and by then the type, flag and count are already set.
    if (endDate && !std::isfinite(endDate->timeIntervalSince1970())) {
        throw platform::ArchiveError("cannot decode the repeat rule '" + primaryKey() +
                                     "': its end date is not finite");
    }
    setEndDate(endDate);
}

void Periodicity::registerArchiveClass() {
    platform::registerArchiveClass<Periodicity>("Periodicity", {"BaseObject"});
}

platform::CalendarUnit Periodicity::convertPeriodicityType(std::int32_t type) {
    switch (type) {
    case kDaily:
        return platform::CalendarUnit::day;
    case kWeekly:
        return platform::CalendarUnit::week;
    case kMonthly:
        return platform::CalendarUnit::month;
    case kYearly:
        return platform::CalendarUnit::year;
    default:
        return kNoCalendarUnit;
    }
}

int Periodicity::convertPeriodicityTypeToFiltr() const {
    // Tested before the type, so a custom weekly rule gives 4 (custom), not 1 (week).
    if (isCustom_) {
        return kFiltrCustom;
    }
    switch (periodicityType_) {
    case kDaily:
        return kFiltrDay;
    case kWeekly:
        return kFiltrWeek;
    case kMonthly:
        return kFiltrMonth;
    case kYearly:
        return kFiltrYear;
    default:
        return kFiltrCustom;
    }
}

std::string Periodicity::convertPeriodicityTypeToString(std::int32_t type) {
    return localizedString(titleKey(type).value_or("PeriodicityItem_1"));
}

std::int32_t Periodicity::convertStringToPeriodicityType(std::string_view text) {
    // The text must equal a whole localized title, so a title taken from another language can come
    // back as kNone.
    for (std::int32_t type : {kDaily, kWeekly, kMonthly, kYearly}) {
        if (convertPeriodicityTypeToString(type) == text) {
            return type;
        }
    }
    return kNone;
}

std::string Periodicity::description() const {
    const std::optional<std::string_view> key = titleKey(periodicityType_);
    const std::string title = key ? localizedString(*key) : std::string();
    if (isCustom_) {
        return std::to_string(count_) + " x " + title;
    }
    return title;
}

} // namespace ledrix
