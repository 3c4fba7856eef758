/*
 * Splits, builds, shifts and measures dates with an ICU calendar. That calendar is working
 * storage: an operation first sets its time or clears its fields, so even const methods change it
 * and mutex_ must cover the whole sequence. startOfDayForDate, rangeOfUnit and the overflow branch
 * of dateByAddingComponents are built from other public methods that lock for themselves, so they
 * call them without holding the mutex. Failure shows in the result, as empty components, no date,
 * the unchanged date or an interval of length zero.
 */
#include "platform/foundation/calendar.h"

#include <unicode/calendar.h>

#include <cmath>

namespace platform {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

// Beyond these years ICU's arithmetic stops being meaningful; components past them are refused.
constexpr int kLargestYear = 1000000;

// ICU counts milliseconds since 1970 where Date counts seconds.
UDate toUDate(Date date) {
    return date.timeIntervalSince1970() * kMillisecondsPerSecond;
}

Date fromUDate(UDate date) {
    return Date(date / kMillisecondsPerSecond);
}

// ICU computes fields from a date with conversions that a NaN or an infinity would make
// undefined; such dates split into nothing and move nowhere.
bool usable(Date date) {
    return std::isfinite(date.timeIntervalSince1970());
}

bool fits(const std::optional<int>& value, long limit) {
    // An absent value fits. Widening before std::abs lets the smallest int be negated where long
    // has 64 bits.
    return !value || std::abs(static_cast<long>(*value)) <= limit;
}

// Sum of an optional and an optional offset, in long to avoid overflow before the range check.
long plus(const std::optional<int>& value, const std::optional<int>& offset) {
    return static_cast<long>(value.value_or(0)) + offset.value_or(0);
}

} // namespace

Calendar Calendar::currentCalendar() {
    return Calendar(TimeZone::defaultTimeZone(), Locale::currentLocale());
}

Calendar::Calendar(TimeZone zone, const Locale& locale) : zone_(std::move(zone)) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(zone_.icuTimeZone(), locale.icuLocale(), status));
    if (U_FAILURE(status) || !calendar_) {
        // ICU functions return at once when handed a failed status, so it must be reset before the
        // second attempt.
        status = U_ZERO_ERROR;
        calendar_.reset(
            icu::Calendar::createInstance(zone_.icuTimeZone(), icu::Locale::getUS(), status));
    }
    // Lenient mode is what lets out-of-range fields carry, such as month 13 into the next January.
    // The overflow addition and rangeOfUnit depend on it.
    calendar_->setLenient(true);
}

Calendar::Calendar(State state)
    : zone_(std::move(state.zone)), calendar_(std::move(state.calendar)) {}

// Takes the zone and the calendar under one lock so that they match. The clone gives the copy its
// own working storage, and the new object has its own mutex.
Calendar::State Calendar::copyState() const {
    std::lock_guard lock(mutex_);
    return {zone_, std::unique_ptr<icu::Calendar>(calendar_->clone())};
}

Calendar::Calendar(const Calendar& other) : Calendar(other.copyState()) {}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this == &other)
        return *this;
    // The other calendar's lock is released before this one's is taken. Holding both could
    // deadlock when two threads assign a pair of calendars to each other.
    State copy = other.copyState();
    std::lock_guard lock(mutex_);
    zone_ = std::move(copy.zone);
    calendar_ = std::move(copy.calendar);
    return *this;
}

TimeZone Calendar::timeZone() const {
    std::lock_guard lock(mutex_);
    return zone_;
}

Calendar::~Calendar() = default;

// Changes both under one lock, so timeZone() reports the zone the calculations use.
void Calendar::setTimeZone(const TimeZone& zone) {
    std::lock_guard lock(mutex_);
    zone_ = zone;
    calendar_->setTimeZone(zone.icuTimeZone());
}

int Calendar::firstWeekday() const {
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    return calendar_->getFirstDayOfWeek(status);
}

// Weekdays run from 1 for Sunday to 7 for Saturday, as in ICU; a number outside that range leaves
// the setting as it was.
void Calendar::setFirstWeekday(int weekday) {
    if (weekday < 1 || weekday > 7)
        return;
    std::lock_guard lock(mutex_);
    calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(weekday));
}

DateComponents Calendar::components(CalendarUnit units, Date date) const {
    if (!usable(date))
        return {};
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    // Units not asked for stay empty. The status is shared, so after one failure the remaining
    // fields come back empty as well.
    auto field = [&](CalendarUnit unit, UCalendarDateFields icuField,
                     int offset = 0) -> std::optional<int> {
        if (!contains(units, unit))
            return std::nullopt;
        int value = calendar_->get(icuField, status) + offset;
        return U_SUCCESS(status) ? std::optional<int>(value) : std::nullopt;
    };
    DateComponents result;
    result.era = field(CalendarUnit::era, UCAL_ERA);
    result.year = field(CalendarUnit::year, UCAL_YEAR);
    // ICU counts months from 0, so January's 0 becomes 1; dateFromComponents subtracts the 1
    // again.
    result.month = field(CalendarUnit::month, UCAL_MONTH, 1);
    result.day = field(CalendarUnit::day, UCAL_DATE);
    result.hour = field(CalendarUnit::hour, UCAL_HOUR_OF_DAY);
    result.minute = field(CalendarUnit::minute, UCAL_MINUTE);
    result.second = field(CalendarUnit::second, UCAL_SECOND);
    result.week = field(CalendarUnit::week, UCAL_WEEK_OF_YEAR);
    result.weekday = field(CalendarUnit::weekday, UCAL_DAY_OF_WEEK);
    return result;
}

// Missing parts take the start of their range: the year 2024 alone gives 1 January 2024, 00:00:00.
// The week and weekday are not read.
std::optional<Date> Calendar::dateFromComponents(const DateComponents& parts) const {
    // ICU keeps its fields in 32 bits and multiplies them on the way: far-out values would
    // overflow inside it instead of carrying.
    if (!fits(parts.year, kLargestYear) || !fits(parts.month, 12L * kLargestYear) ||
        !fits(parts.day, 366L * kLargestYear) || !fits(parts.hour, 24L * 366 * kLargestYear) ||
        !fits(parts.minute, 60L * 24 * 366 * 1000) ||
        !fits(parts.second, 60L * 60 * 24 * 366 * 1000))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // Without this, fields left by the previous operation, such as its era, would leak into the
    // new date.
    calendar_->clear();
    if (parts.era)
        calendar_->set(UCAL_ERA, *parts.era);
    calendar_->set(UCAL_YEAR, parts.year.value_or(1));
    calendar_->set(UCAL_MONTH, parts.month.value_or(1) - 1);
    calendar_->set(UCAL_DATE, parts.day.value_or(1));
    calendar_->set(UCAL_HOUR_OF_DAY, parts.hour.value_or(0));
    calendar_->set(UCAL_MINUTE, parts.minute.value_or(0));
    calendar_->set(UCAL_SECOND, parts.second.value_or(0));
    calendar_->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    UDate result = calendar_->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(result);
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& parts, Date date,
                                                     MonthEnd monthEnd) const {
    if (!usable(date))
        return std::nullopt;
    if (!fits(parts.year, kLargestYear) || !fits(parts.month, 12L * kLargestYear) ||
        !fits(parts.week, 53L * kLargestYear) || !fits(parts.day, 366L * kLargestYear))
        return std::nullopt;
    // The modes differ when the target month is too short. One month after 31 January 2023 is 3
    // March here, as 31 February carries over, but 28 February with ICU's add below.
    if (monthEnd == MonthEnd::overflow) {
        // Rebuilding from shifted components lets a missing day carry into the next month.
        constexpr CalendarUnit wallClock =
            CalendarUnit::era | CalendarUnit::year | CalendarUnit::month | CalendarUnit::day |
            CalendarUnit::hour | CalendarUnit::minute | CalendarUnit::second;
        DateComponents now = components(wallClock, date);
        if (!now.year)
            return std::nullopt;
        // The components hold whole seconds, so the fraction is kept aside and added back at the
        // end. Using floor keeps it positive before 1970: -0.25 splits into -1 and 0.75.
        double fraction = date.timeIntervalSince1970() - std::floor(date.timeIntervalSince1970());
        DateComponents shifted = now;
        shifted.year = static_cast<int>(plus(now.year, parts.year));
        shifted.month = static_cast<int>(plus(now.month, parts.month));
        // The limits checked above keep these sums within int: days reach about 366,000,000 + 7 *
        // 53,000,000 = 737,000,000. dateFromComponents then applies its own limits to the shifted
        // values.
        shifted.day = static_cast<int>(plus(now.day, parts.day) + 7L * parts.week.value_or(0));
        std::optional<Date> rebuilt = dateFromComponents(shifted);
        if (!rebuilt)
            return std::nullopt;
        // Hours, minutes and seconds are added as elapsed time after the rebuild, so 24 hours are
        // 86,400 seconds even across a clock change, whereas one day keeps the wall-clock time.
        double seconds = 3600.0 * parts.hour.value_or(0) + 60.0 * parts.minute.value_or(0) +
                         parts.second.value_or(0);
        return rebuilt->addingTimeInterval(fraction + seconds);
    }
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    auto add = [&](UCalendarDateFields field, const std::optional<int>& amount) {
        if (amount && *amount != 0)
            calendar_->add(field, *amount, status);
    };
    // Largest unit first, as the order changes the result: 30 January 2023 plus a month and a day
    // goes to 28 February and then 1 March, while adding the day first would end on 28 February.
    add(UCAL_YEAR, parts.year);
    add(UCAL_MONTH, parts.month);
    add(UCAL_WEEK_OF_YEAR, parts.week);
    add(UCAL_DATE, parts.day);
    add(UCAL_HOUR, parts.hour);
    add(UCAL_MINUTE, parts.minute);
    add(UCAL_SECOND, parts.second);
    UDate result = calendar_->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(result);
}

Date Calendar::startOfDayForDate(Date date) const {
    // Leaving out the time units makes dateFromComponents fill them with zero. The era is included
    // so that a year before the common era is not rebuilt in the current one.
    DateComponents day = components(
        CalendarUnit::era | CalendarUnit::year | CalendarUnit::month | CalendarUnit::day, date);
    if (!day.year)
        return date;
    return dateFromComponents(day).value_or(date);
}

// Moves the date's components back to the first day of the unit, then builds the end from the same
// components plus one step. Units other than day, week, month and year give an empty interval at
// the date itself.
DateInterval Calendar::rangeOfUnit(CalendarUnit unit, Date date) const {
    DateComponents start = components(CalendarUnit::era | CalendarUnit::year | CalendarUnit::month |
                                          CalendarUnit::day | CalendarUnit::weekday,
                                      date);
    if (!start.year || !start.weekday)
        return {date, 0};
    DateComponents step;
    switch (unit) {
    case CalendarUnit::day:
        step.day = 1;
        break;
    case CalendarUnit::week:
        // Counts the days back to the first weekday. With weeks starting on Monday (2), a Sunday
        // (1) gives (1 - 2 + 7) % 7 = 6. Adding 7 keeps the remainder from going negative. The day
        // may drop to 0 or below, which carries into the previous month.
        start.day = *start.day - (*start.weekday - firstWeekday() + 7) % 7;
        step.day = 7;
        break;
    case CalendarUnit::month:
        start.day = 1;
        step.month = 1;
        break;
    case CalendarUnit::year:
        start.month = 1;
        start.day = 1;
        step.year = 1;
        break;
    default:
        return {date, 0};
    }
    start.weekday.reset();
    std::optional<Date> begin = dateFromComponents(start);
    if (!begin)
        return {date, 0};
    // The end comes from the calendar and not from a fixed number of seconds, so a day on which
    // the clocks change gets its real length of, say, 23 or 25 hours. For December, month 13
    // carries into January.
    DateComponents next = start;
    next.year = *next.year + step.year.value_or(0);
    next.month = *next.month + step.month.value_or(0);
    next.day = *next.day + step.day.value_or(0);
    std::optional<Date> end = dateFromComponents(next);
    if (!end)
        return {*begin, 0};
    return {*begin, end->timeIntervalSinceDate(*begin)};
}

// From 1 January 2024 to 15 March 2025, year, month and day give 1, 2 and 14, while day alone
// gives 439. The counts are negative when the second date is the earlier one.
DateComponents Calendar::componentsFromDateToDate(CalendarUnit units, Date from, Date to) const {
    if (!usable(from) || !usable(to))
        return {};
    std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(from), status);
    UDate target = toUDate(to);
    // fieldDifference advances the calendar by the whole units it counts, so taking the units
    // from the largest down leaves each smaller one the remainder.
    auto difference = [&](CalendarUnit unit, UCalendarDateFields field) -> std::optional<int> {
        if (!contains(units, unit))
            return std::nullopt;
        int count = calendar_->fieldDifference(target, field, status);
        return U_SUCCESS(status) ? std::optional<int>(count) : std::nullopt;
    };
    DateComponents result;
    // These calls must stay in this order, since each one moves the calendar that the next one
    // measures from.
    result.year = difference(CalendarUnit::year, UCAL_YEAR);
    result.month = difference(CalendarUnit::month, UCAL_MONTH);
    result.week = difference(CalendarUnit::week, UCAL_WEEK_OF_YEAR);
    result.day = difference(CalendarUnit::day, UCAL_DATE);
    result.hour = difference(CalendarUnit::hour, UCAL_HOUR_OF_DAY);
    result.minute = difference(CalendarUnit::minute, UCAL_MINUTE);
    result.second = difference(CalendarUnit::second, UCAL_SECOND);
    return result;
}

} // namespace platform
