/*
 * Works out the repeat periods of a budget plan line and how much of its sum falls into a date
 * range. A range sum goes through plansWithin, which rules lines out cheaply, then periodsWithin,
 * which walks the periods across the range, then sumOverPeriods, which adds whole sums and day
 * shares. PlanSumsOverRange follows the same path but keeps the walks, so that lines with the same
 * rule and begin date share them. The nearest-date and validity methods count steps of days or
 * months from the line's begin date instead.
 */
#include "logic/plans/plan_item_periods.h"

#include "logic/rules/formatters.h"
#include "logic/rules/periodicity_dates.h"
#include "store/currency.h"
#include "store/periodicity.h"
#include "store/text_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ledrix {
namespace {

// Whole multiples of the step at or above n (n may be negative).
std::int64_t ceilDiv(std::int64_t n, std::int64_t step) {
    std::int64_t quotient = n / step;
    // Integer division truncates toward zero, which already rounds a negative n up: -10 by 7 gives
    // -1, while 10 by 7 gives 1 and needs one more.
    return (n % step != 0 && n > 0) ? quotient + 1 : quotient;
}

} // namespace

// A line without a rule gets kNone and a count of 1, so both step sizes are 0 and the methods take
// their no-step branches.
PlanItemPeriods::PlanItemPeriods(const PlanItem& line)
    : line_(line),
      type_(line.periodicity() ? line.periodicity()->periodicityType() : Periodicity::kNone),
      custom_(line.periodicity() && line.periodicity()->isCustom()),
      count_(line.periodicity() ? std::max(1, line.periodicity()->count()) : 1),
      unit_(Periodicity::convertPeriodicityType(type_)) {}

// At most one of stepDays and stepMonths is positive, so callers test one and then the other; both
// are 0 for a type that does not repeat. The count applies here whether or not the rule is custom.
int PlanItemPeriods::stepDays() const {
    if (type_ == Periodicity::kDaily) {
        return count_;
    }
    return type_ == Periodicity::kWeekly ? count_ * 7 : 0;
}

int PlanItemPeriods::stepMonths() const {
    if (type_ == Periodicity::kMonthly) {
        return count_;
    }
    return type_ == Periodicity::kYearly ? count_ * 12 : 0;
}

// For a custom rule the date's unit is the last of the count: with three months, a date in May
// steps back twice and gives the start of March. The line's own begin date plays no part.
Date PlanItemPeriods::getBeginPeriodDateFor(Date date) const {
    if (unit_ == kNoCalendarUnit) {
        return date;
    }
    if (custom_ && count_ > 1) {
        for (int step = 1; step < count_; ++step) {
            date = PeriodMethods::previuosPeriodDate(date, unit_);
        }
    }
    return PeriodMethods::beginPeriodDate(date, unit_);
}

// The mirror of getBeginPeriodDateFor: the date's unit is the first of the count, so three custom
// months from 1 March end with May. None means the rule has no calendar unit, which stops the walk
// in periodsWithin.
std::optional<Date> PlanItemPeriods::getEndPeriondDateFor(Date date) const {
    if (unit_ == kNoCalendarUnit) {
        return std::nullopt;
    }
    if (custom_ && count_ > 1) {
        for (int step = 1; step < count_; ++step) {
            date = PeriodMethods::nextPeriodDate(date, unit_);
        }
    }
    return PeriodMethods::endPeriodDateFor(date, unit_);
}

// Moves by one calendar unit whatever the count is.
Date PlanItemPeriods::getNextBeginPeriondDateFor(Date date) const {
    return unit_ == kNoCalendarUnit ? date : PeriodMethods::nextPeriodDate(date, unit_);
}

Date PlanItemPeriods::getPreviuosBeginPeriondDateFor(Date date) const {
    return unit_ == kNoCalendarUnit ? date : PeriodMethods::previuosPeriodDate(date, unit_);
}

// Finds the period start on or after the date, which is first pulled back to the line's end. With
// a 14-day step from 1 March, 20 March is 19 days on, rounds up to two steps and gives 29 March.
Date PlanItemPeriods::nearestBeginDate(Date date) const {
    Date begin = line_.beginDate().value_or(date);
    if (line_.endDate() && *line_.endDate() < date) {
        date = *line_.endDate();
    }
    if (int step = stepDays(); step > 0) {
        std::int64_t days = PeriodMethods::daysCountBetweenDate(begin, date);
        return PeriodMethods::dateByAddingDaysWithSec(begin,
                                                      static_cast<int>(step * ceilDiv(days, step)));
    }
    if (int step = stepMonths(); step > 0) {
        std::int64_t months = PeriodMethods::monthsCountBetweenDate(begin, date);
        Date found =
            PeriodMethods::dateByAddingMonths(begin, static_cast<int>(step * ceilDiv(months, step)))
                .value_or(begin);
        // The count of whole months leaves out the month begun, which would answer a start
        // before the date (1 March for 10 March): the next start is the first on or after it.
        if (found < PeriodMethods::calendarDate(date)) {
            // With a three-month step from 1 January, 10 April counts three months and finds 1
            // April, so one more step gives 1 July.
            found = PeriodMethods::dateByAddingMonths(
                        begin, static_cast<int>(step * (ceilDiv(months, step) + 1)))
                        .value_or(found);
        }
        return found;
    }
    return begin;
}

Date PlanItemPeriods::nearestEndDate(Date date) const {
    Date begin = line_.beginDate().value_or(date);
    if (unit_ == kNoCalendarUnit) {
        return date;
    }
    Date firstEnd = PeriodMethods::endPeriodDateFor(begin, unit_);
    for (int step = 1; step < count_; ++step) {
        firstEnd = PeriodMethods::nextPeriodDate(firstEnd, unit_);
    }
    Date limit = line_.endDate() && *line_.endDate() < date ? *line_.endDate() : date;
    // Not even the first period is complete by the limit, so the date asked for is returned as it
    // came, not cut to the line's end.
    if (firstEnd > limit) {
        return date;
    }
    if (int step = stepDays(); step > 0) {
        int days = PeriodMethods::daysCountBetweenDate(firstEnd, limit);
        // Dropping the remainder gives the last period end not after the limit: first end 14
        // March, limit 5 April and step 14 make 22 - 8 = 14 days, so 28 March.
        return PeriodMethods::dateByAddingDaysWithSec(firstEnd, days - days % step);
    }
    if (int step = stepMonths(); step > 0) {
        int months = PeriodMethods::monthsCountBetweenDate(firstEnd, limit);
        return PeriodMethods::dateByAddingMonths(firstEnd, months - months % step)
            .value_or(firstEnd);
    }
    return firstEnd;
}

bool PlanItemPeriods::validPeriod() const {
    if (!line_.endDate()) {
        return true;
    }
    Date begin = line_.beginDate().value_or(*line_.endDate());
    // The end date is inclusive, so the length is measured to the day after: 1 January to 31 March
    // counts as three months, which fits a count of 1 or 3 but not 2.
    Date after = line_.endDate()->addingTimeInterval(86400);
    int step = 0;
    int n = 0;
    if (stepDays() > 0) {
        step = stepDays();
        n = PeriodMethods::daysCountBetweenDate(begin, after);
    } else if (stepMonths() > 0) {
        step = stepMonths();
        n = PeriodMethods::monthsCountBetweenDate(begin, after);
    }
    if (step == 0 || n < 1 || n % step != 0) {
        return false;
    }
    return begin < *line_.endDate();
}

// True only means that the line may plan something in the range. It must come before
// periodsWithin, which reads the begin date without checking it.
bool PlanItemPeriods::plansWithin(Date from, Date to) const {
    if (!line_.beginDate() || unit_ == kNoCalendarUnit) {
        return false;
    }
    if (*line_.beginDate() > to) {
        return false;
    }
    // A line whose last period (the one holding its end date) is over before the range plans
    // nothing there; told apart without calendar arithmetic, which the figures of long
    // periods would otherwise run for every line and step.
    if (line_.endDate()) {
        // An upper bound on the period length; a shorter one would drop lines whose last period
        // still reaches into the range.
        double longestPeriodDays = static_cast<double>(count_) *
                                   (stepDays() > 0 ? (type_ == Periodicity::kDaily ? 1 : 7)
                                                   : (type_ == Periodicity::kMonthly ? 31 : 366));
        if (line_.endDate()->addingTimeInterval((longestPeriodDays + 2) * 86400) < from) {
            return false;
        }
    }
    return true;
}

PlanItemPeriods::RangePeriods PlanItemPeriods::periodsWithin(Date from, Date to,
                                                             std::optional<Date> stopAfter) const {
    RangePeriods periods;
    Date begin = *line_.beginDate();
    PeriodicityDates rule(type_, count_, std::nullopt);
    Date periodBegin = begin > from ? begin : rule.nearestDate(begin, from);
    std::optional<Date> periodEnd = getEndPeriondDateFor(periodBegin);
    if (!periodEnd || periodBegin > to) {
        return periods;
    }
    // Each pass moves on by at least one day, so the walk ends.
    do {
        // Periods come in ascending order, so nothing after this one can begin in time either.
        if (stopAfter && periodBegin > *stopAfter) {
            break;
        }
        RangePeriod& period = periods.emplace_back();
        period.begin = periodBegin;
        if (periodBegin >= from && *periodEnd <= to) {
            // A whole period inside the range plans the line's whole sum; no day count needed.
            period.whole = true;
        } else if (*periodEnd >= from) {
            period.partial = true;
            Date overlapBegin = std::max(from, periodBegin);
            Date overlapEnd = std::min(to, *periodEnd);
            // Both end days count, hence the added 1: a range from 10 March to 31 March overlaps
            // 22 of March's 31 days.
            period.periodDays = PeriodMethods::daysCountBetweenDate(periodBegin, *periodEnd) + 1;
            period.overlapDays = PeriodMethods::daysCountBetweenDate(overlapBegin, overlapEnd) + 1;
        }
        periodBegin = PeriodMethods::dateByAddingDays(*periodEnd, 1);
        periodEnd = getEndPeriondDateFor(periodBegin);
    } while (periodEnd && periodBegin <= to);
    return periods;
}

// A period that begins by the line's end date counts in full even if the line ends inside it. A
// partial one gives its day share: 22 days of a 31-day period with a sum of 310 add 220.
double PlanItemPeriods::sumOverPeriods(const RangePeriods& periods) const {
    double total = 0;
    for (const RangePeriod& period : periods) {
        if (line_.endDate() && period.begin > *line_.endDate()) {
            break;
        }
        if (period.whole) {
            total += line_.sum();
        } else if (period.partial) {
            total += period.overlapDays * (line_.sum() / period.periodDays);
        }
    }
    return total;
}

double PlanItemPeriods::sumForPeriodFrom(Date from, Date to) const {
    if (!plansWithin(from, to)) {
        return 0;
    }
    return sumOverPeriods(periodsWithin(from, to, line_.endDate()));
}

double PlanSumsOverRange::sumOf(const PlanItem& line) {
    const PlanItemPeriods periods(line);
    if (!periods.plansWithin(from_, to_)) {
        return 0;
    }
    // A NaN begin date does not equal even itself and cannot serve as a key, so such a line is
    // summed without the kept walks.
    if (!std::isfinite(line.beginDate()->timeIntervalSince1970())) {
        return periods.sumForPeriodFrom(from_, to_);
    }
    // Walked to the end of the range, so that lines with other end dates can share the walk.
    auto [walk, added] = walks_.try_emplace({periods.type_, periods.custom_, periods.count_,
                                             line.beginDate()->timeIntervalSince1970()});
    if (added) {
        walk->second = periods.periodsWithin(from_, to_, std::nullopt);
    }
    return periods.sumOverPeriods(walk->second);
}

double PlanItemPeriods::defaultCurrencySumForPeriodFrom(Date from, Date to) const {
    double rate = line_.currency() ? line_.currency()->rate() : 1.0;
    return sumForPeriodFrom(from, to) / rate;
}

std::string PlanItemPeriods::description() const {
    const Formatters& formatters = Formatters::shared();
    std::string rule = line_.periodicity() ? line_.periodicity()->description() : std::string();
    std::string begin =
        line_.beginDate() ? formatters.mediumDateNoTimeString(*line_.beginDate()) : std::string();
    std::string end = line_.endDate() ? formatters.mediumDateNoTimeString(*line_.endDate())
                                      : localizedString("EmptyTitle");
    return rule + " (" + begin + " - " + end + ")";
}

} // namespace ledrix
