// The date questions of a repeat rule: the next occurrence after a date, the latest occurrence up
// to a limit with the number of whole periods before it, and the first occurrence on or after a
// date. Planned and automatic transactions, reminders and budget plan lines ask them.
//
//   PeriodicityDates rule(*transaction->periodicity());   // or (type, count, endDate)
//   int periods = 0;
//   Date latest = rule.nearestDate(start, limit, periods);   // start 31 Jan, limit 15 May: 30 Apr
//   Date next = rule.nearestDateAfterDate(start, limit);     // 31 May
//
// Design notes, the invariants every look-up keeps:
// 1. The k-th occurrence of a rule that starts on S is S plus k x count units in one calendar
//    addition, month and year steps clamped to the last day of a shorter month: monthly from
//    31 January gives 28 February, 31 March, 30 April, 31 May. Occurrences are always counted
//    from the start, never stepped from an already clamped occurrence, so every look-up names the
//    same dates and no occurrence is missed or met twice.
// 2. nearestDate answers the latest occurrence on or before its limit (compared in whole stored
//    seconds) and its index; the occurrence after it lies past the limit. This holds across
//    daylight-saving days, where a count of days taken from elapsed seconds is one off.
// 3. A count of 0 or less is taken as 1, and a type without a calendar unit (0, the retired 3 and
//    any unknown value) does not repeat: every question is answered with the date it was given.
//    No question divides by the count or loops without end.
#pragma once

#include "logic/rules/period_methods.h"
#include "store/periodicity.h"

#include <cstdint>
#include <optional>

namespace ledrix {

class PeriodicityDates {
public:
    // Repeat types as rules store them.
    static constexpr int kNone = Periodicity::kNone;
    static constexpr int kDaily = Periodicity::kDaily;
    static constexpr int kWeekly = Periodicity::kWeekly;
    static constexpr int kRetired = Periodicity::kRetired;
    static constexpr int kMonthly = Periodicity::kMonthly;
    static constexpr int kYearly = Periodicity::kYearly;

    explicit PeriodicityDates(const Periodicity& rule);
    // The same questions for a rule given by its fields (budget plan lines keep their own).
    PeriodicityDates(int periodicityType, int count, std::optional<Date> endDate);

    // The date moved to the midnight `count` units on, one unit at a time, not clamped.
    Date nextPeriodDate(Date date) const;
    // The date moved `count` units on keeping the time, one unit at a time, not clamped.
    Date nextDate(Date date) const;
    // The n-th occurrence of a rule that starts on the date: n x count units, clamped.
    Date nextDate(Date date, int n) const;
    // The n-th occurrence as books written before counted it: n units `count` times in a row,
    // each step clamping on its own (every 2 months from 31 January: 28 March, not 31 March).
    // Only for recognising plan rows stored under that count; occurrences are nextDate(date, n).
    Date steppedNextDate(Date date, int n) const;
    // The midnight `count` units back, one unit at a time, not clamped.
    Date prevDate(Date date) const;
    // The date moved back n units `count` times, months clamped.
    Date prevDate(Date date, int n) const;

    // The latest occurrence on or before the limit (or the end date when that is earlier), and
    // in `periods` the number of whole periods from the start to it. A start after the limit is
    // its own answer with 0 periods; a rule that does not repeat answers the start and leaves
    // `periods` as it was.
    Date nearestDate(Date start, Date limit, int& periods) const;
    Date nearestDate(Date start, Date limit) const;
    // The same with the present moment as the limit.
    Date nearestDate(Date start) const;
    Date nearestDate(Date start, int& periods) const;
    // The first occurrence on or after the date. When the end date lies before the date, this is
    // the occurrence after the last one before the end date; callers compare it with the end.
    Date nearestDateAfterDate(Date start, Date date) const;

private:
    Date occurrence(Date start, std::int64_t index) const;
    bool stepsByDays() const;
    int daysIn(int units) const;

    CalendarUnit unit_;
    int count_;
    std::optional<Date> endDate_;
};

} // namespace ledrix
