// The period questions of a budget plan line: where its periods begin and end, whether it covers
// whole periods, and how much it plans for any range of dates (prorated by days).
//
//   PlanItemPeriods periods(*line);                     // monthly 300 from 1 January
//   periods.sumForPeriodFrom(january11, january20);     // 300 x 10 / 31
//
// A period is counted in whole days, both ends included; a range that covers a whole period adds
// the line's full sum. The line's end date stops the walk at the first period that begins after
// it, without cutting the last period short. Rules without a calendar unit (none, the retired
// type) plan nothing and have no periods.
#pragma once

#include "logic/rules/period_methods.h"
#include "store/plan_item.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ledrix {

class PlanItemPeriods {
public:
    explicit PlanItemPeriods(const PlanItem& line);

    // The first day of the period holding the date (a custom rule of n units spans n units
    // ending with the date's own unit).
    Date getBeginPeriodDateFor(Date date) const;
    // The last day of the period that begins at the date; none for a rule without a unit.
    std::optional<Date> getEndPeriondDateFor(Date date) const;
    Date getNextBeginPeriondDateFor(Date date) const;
    Date getPreviuosBeginPeriondDateFor(Date date) const;
    // The first period start on or after the date (or the end date when that is earlier).
    Date nearestBeginDate(Date date) const;
    // The last period end on or before the date (or the end date when that is earlier).
    Date nearestEndDate(Date date) const;
    // Whether the line covers whole periods.
    bool validPeriod() const;

    // What the line plans from `from` to `to`, in its own currency and in the default one.
    double sumForPeriodFrom(Date from, Date to) const;
    double defaultCurrencySumForPeriodFrom(Date from, Date to) const;

    // "<rule> (<begin> - <end>)" with medium dates; "EmptyTitle" stands for no end date.
    std::string description() const;

    // One period of a line's walk over a range: its first day and, for a period the range
    // covers only in part, its days and the days it shares with the range (both ends counted).
    struct RangePeriod {
        Date begin;
        bool whole = false;
        bool partial = false;
        int periodDays = 0;
        int overlapDays = 0;
    };
    using RangePeriods = std::vector<RangePeriod>;

private:
    friend class PlanSumsOverRange;

    int stepDays() const;
    int stepMonths() const;
    // Whether the line can plan anything from `from` to `to` (told without calendar steps).
    bool plansWithin(Date from, Date to) const;
    // The periods of the line's rule that share a day with the range, walked from the line's
    // start; the walk ends after the first period that begins after `stopAfter`, when given.
    RangePeriods periodsWithin(Date from, Date to, std::optional<Date> stopAfter) const;
    // The line's share of the periods up to its end date.
    double sumOverPeriods(const RangePeriods& periods) const;

    const PlanItem& line_;
    int type_;
    bool custom_;
    int count_;
    CalendarUnit unit_;
};

// What many lines plan over one range: the periods are walked once for each rule and start
// date the lines share (the plan lines of a budget window mostly share both), and each line's
// share is added up as PlanItemPeriods::sumForPeriodFrom adds it, with the same result.
//
//   PlanSumsOverRange sums(may1, may31);
//   for (const auto& line : lines) total += sums.sumOf(*line);
class PlanSumsOverRange {
public:
    PlanSumsOverRange(Date from, Date to) : from_(from), to_(to) {}
    double sumOf(const PlanItem& line);

private:
    Date from_;
    Date to_;
    // By repeat type, custom flag, count and start date.
    std::map<std::tuple<int, bool, int, double>, PlanItemPeriods::RangePeriods> walks_;
};

} // namespace ledrix
