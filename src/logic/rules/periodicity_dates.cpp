#include "logic/rules/periodicity_dates.h"

#include "store/stored_date.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ledrix {

namespace {

double wholeStoredSeconds(Date date) {
    return std::floor(date.timeIntervalSince1970());
}

int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

bool withinCalendar(Date date) {
    return Date::distantPast() <= date && date <= Date::distantFuture();
}

// Applies a step `times` times, as rules that move by their count one unit at a time do. Once a
// step leaves the range of dates or stops moving in its direction (calendars fold years before
// year 1 back into it), further steps cannot change anything useful, so even the largest count
// ends quickly.
template <typename Step> Date applyRepeatedly(Date date, int times, bool forward, Step step) {
    for (int i = 0; i < times; ++i) {
        const Date next = step(date);
        const bool moved = forward ? next > date : next < date;
        if (!moved || !withinCalendar(next)) {
            return moved ? next : date;
        }
        date = next;
    }
    return date;
}

} // namespace

static_assert(Periodicity::kNoCalendarUnit == kNoCalendarUnit);

PeriodicityDates::PeriodicityDates(const Periodicity& rule)
    : PeriodicityDates(rule.periodicityType(), rule.count(), rule.endDate()) {}

PeriodicityDates::PeriodicityDates(int periodicityType, int count, std::optional<Date> endDate)
    : unit_(Periodicity::convertPeriodicityType(periodicityType)), count_(std::max(count, 1)),
      endDate_(endDate) {}

// Steps by days and weeks are exact calendar-day additions, so `count` of them is one addition of
// `count` times as many; months and years are stepped one at a time, as the rule always has.
bool PeriodicityDates::stepsByDays() const {
    return unit_ == CalendarUnit::day || unit_ == CalendarUnit::week;
}

Date PeriodicityDates::nextPeriodDate(Date date) const {
    if (stepsByDays()) {
        return PeriodMethods::dateByAddingDays(date, daysIn(count_));
    }
    return applyRepeatedly(date, count_, true,
                           [this](Date d) { return PeriodMethods::nextPeriodDate(d, unit_); });
}

Date PeriodicityDates::nextDate(Date date) const {
    if (stepsByDays()) {
        return PeriodMethods::dateByAddingDaysWithSec(date, daysIn(count_));
    }
    return applyRepeatedly(date, count_, true,
                           [this](Date d) { return PeriodMethods::nextDate(d, unit_); });
}

Date PeriodicityDates::nextDate(Date date, int n) const {
    return occurrence(date, n);
}

Date PeriodicityDates::steppedNextDate(Date date, int n) const {
    if (stepsByDays()) {
        return occurrence(date, n);
    }
    return applyRepeatedly(date, count_, n >= 0, [this, n](Date d) {
        return PeriodMethods::intelectualNextDate(d, unit_, n);
    });
}

Date PeriodicityDates::prevDate(Date date) const {
    if (stepsByDays()) {
        return PeriodMethods::dateByAddingDays(date, -daysIn(count_));
    }
    return applyRepeatedly(date, count_, false,
                           [this](Date d) { return PeriodMethods::previuosPeriodDate(d, unit_); });
}

Date PeriodicityDates::prevDate(Date date, int n) const {
    if (stepsByDays()) {
        return PeriodMethods::dateByAddingDaysWithSec(
            date, clampToInt(-std::int64_t{daysIn(count_)} * n));
    }
    return applyRepeatedly(date, count_, n < 0,
                           [this, n](Date d) { return PeriodMethods::prevDate(d, unit_, n); });
}

int PeriodicityDates::daysIn(int units) const {
    return clampToInt(std::int64_t{units} * (unit_ == CalendarUnit::week ? 7 : 1));
}

Date PeriodicityDates::occurrence(Date start, std::int64_t index) const {
    return PeriodMethods::intelectualNextDate(start, unit_, clampToInt(index * count_));
}

Date PeriodicityDates::nearestDate(Date start, Date limit, int& periods) const {
    if (endDate_ && wholeStoredSeconds(*endDate_) < wholeStoredSeconds(limit)) {
        limit = *endDate_;
    }
    if (wholeStoredSeconds(start) > wholeStoredSeconds(limit)) {
        periods = 0;
        return start;
    }

    // A first estimate of the index from elapsed days or calendar months; it can be one off (a
    // day of 23 or 25 hours, a clamped month end, a later day of the month), so it is then
    // moved to the latest occurrence that does not pass the limit. Months are told from the two
    // dates' year and month alone: the calendar's own month difference walks month by month,
    // and budget figures ask this for every plan line and window.
    std::int64_t index = 0;
    switch (unit_) {
    case CalendarUnit::day:
        index = PeriodMethods::daysCountBetweenDate(start, limit) / count_;
        break;
    case CalendarUnit::week:
        index = PeriodMethods::daysCountBetweenDate(start, limit) / (7 * std::int64_t{count_});
        break;
    case CalendarUnit::month:
        index = (PeriodMethods::calendarMonthsCountBetweenDate(start, limit) - 1) / count_;
        break;
    case CalendarUnit::year:
        index = (PeriodMethods::calendarMonthsCountBetweenDate(start, limit) - 1) /
                (12 * std::int64_t{count_});
        break;
    default:
        return start;
    }

    const double last = wholeStoredSeconds(limit);
    while (index > 0 && wholeStoredSeconds(occurrence(start, index)) > last) {
        --index;
    }
    Date latest = occurrence(start, index);
    while (index < std::numeric_limits<int>::max()) {
        const Date following = occurrence(start, index + 1);
        // An occurrence that does not move past the one before lies outside the calendar.
        if (wholeStoredSeconds(following) > last || following <= latest) {
            break;
        }
        ++index;
        latest = following;
    }
    periods = clampToInt(index);
    return latest;
}

Date PeriodicityDates::nearestDate(Date start, Date limit) const {
    int periods = 0;
    return nearestDate(start, limit, periods);
}

Date PeriodicityDates::nearestDate(Date start) const {
    return nearestDate(start, Date::now());
}

Date PeriodicityDates::nearestDate(Date start, int& periods) const {
    return nearestDate(start, Date::now(), periods);
}

Date PeriodicityDates::nearestDateAfterDate(Date start, Date date) const {
    int periods = 0;
    const Date latest = nearestDate(start, date, periods);
    if (wholeStoredSeconds(latest) < wholeStoredSeconds(date)) {
        return occurrence(start, std::int64_t{periods} + 1);
    }
    return latest;
}

} // namespace ledrix
