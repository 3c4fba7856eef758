/*
 * Formats amounts, percentages, dates and period titles. Each thread has one number formatter and
 * one date formatter that its calls reuse, so the helpers set up the formatter before every use,
 * and the public methods mostly just choose a style for them. Period titles combine locale-styled
 * dates with month names from the string table. The title of a range without a given kind is found
 * by testing for a single day, a whole month and a whole year, in that order, before falling back
 * to two dates.
 */
#include "logic/rules/formatters.h"

#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/number_formatter.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text.h"

#include <array>
#include <cmath>
#include <string_view>

namespace ledrix {

namespace {

using platform::DateFormatter;
using platform::DateFormatterStyle;
using platform::NumberFormatter;
using platform::NumberFormatterStyle;

// The year title is taken 20 days before the end date, so that a week-based year ("YYYY") of the
// last days of December never names the next year.
constexpr double kYearTitleShift = 1728000;

// The order matters: monthTitle picks a name by month number minus 1. shortMonthArray appends
// "Short" to the same keys, so each entry needs two texts in the string table.
constexpr std::array<std::string_view, 12> kMonthKeys = {
    "JanuaryTitle",   "FebruaryTitle", "MarchTitle",    "AprilTitle",
    "MayTitle",       "JuneTitle",     "JulyTitle",     "AugustTitle",
    "SeptemberTitle", "OctoberTitle",  "NovemberTitle", "DecemberTitle",
};

// One formatter of each kind per thread: every call configures all it uses, so no call depends
// on what another left behind and threads never share one.
NumberFormatter& numberFormatter() {
    thread_local NumberFormatter formatter;
    return formatter;
}

DateFormatter& dateFormatter() {
    thread_local DateFormatter formatter;
    return formatter;
}

// Shares the thread's formatter with formatWithPattern. The pattern is emptied first so that one
// left by an earlier call plays no part beside the styles.
std::string formatWithStyles(Date date, DateFormatterStyle dateStyle,
                             DateFormatterStyle timeStyle) {
    DateFormatter& formatter = dateFormatter();
    formatter.setDateFormat("");
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.stringFromDate(date);
}

// The counterpart of formatWithStyles: both styles are switched off before the pattern is set, so
// the pattern alone shapes the text.
std::string formatWithPattern(Date date, std::string_view pattern) {
    DateFormatter& formatter = dateFormatter();
    formatter.setDateStyle(DateFormatterStyle::noStyle);
    formatter.setTimeStyle(DateFormatterStyle::noStyle);
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(date);
}

// Expects a date late in its year. December 31, 2013 moves to December 11 and gives 2013, although
// its week may already count to 2014; January 10, 2014 would move to December 21 and also give
// 2013.
std::string yearTitle(Date endDate) {
    return formatWithPattern(endDate.addingTimeInterval(-kYearTitleShift), "YYYY");
}

struct MonthAndYear {
    int month;
    int year;
};

MonthAndYear monthAndYearOf(Date date) {
    const platform::DateComponents c = platform::Calendar::currentCalendar().components(
        CalendarUnit::year | CalendarUnit::month, date);
    return {c.month.value_or(1), c.year.value_or(1)};
}

// names must hold twelve entries, January first; at() throws for a shorter list instead of reading
// past its end.
std::string monthTitle(const std::vector<std::string>& names, Date date, bool withYear) {
    const MonthAndYear m = monthAndYearOf(date);
    std::string title = names.at(static_cast<std::size_t>(m.month - 1));
    if (withYear) {
        title += " " + std::to_string(m.year);
    }
    return title;
}

// Measures in the system font at kSystemFontSize, so a title that fits here fits a label only in
// that font and size. The font is created once and shared by all threads.
double textWidth(std::string_view text) {
    static const platform::Font font =
        platform::Font::systemFontOfSize(Formatters::kSystemFontSize);
    return platform::sizeWithFont(text, font).width;
}

// Compares whole seconds, so 10.2 equals 10.9 but not 11.0. floor, unlike truncation, also keeps
// -0.5 and 0.5 apart, on either side of 1970.
bool sameSecond(Date a, Date b) {
    return std::floor(a.timeIntervalSince1970()) == std::floor(b.timeIntervalSince1970());
}

std::string range(Date beginDate, Date endDate, DateFormatterStyle style) {
    return formatWithStyles(beginDate, style, DateFormatterStyle::noStyle) + " - " +
           formatWithStyles(endDate, style, DateFormatterStyle::noStyle);
}

std::string currencyText(double value, const std::optional<std::string>& currencySymbol,
                         bool shortForm) {
    NumberFormatter& formatter = numberFormatter();
    formatter.setNumberStyle(NumberFormatterStyle::currencyStyle);
    // A missing symbol is set as an empty one, which keeps the symbol of an earlier call on this
    // thread out of the text.
    formatter.setCurrencySymbol(currencySymbol.value_or(std::string()));
    formatter.setMaximumFractionDigits(2);
    if (shortForm) {
        formatter.setMinimumFractionDigits(0);
    }
    // Finer than the last digit kept, so the value is rounded once, on its shortest decimal
    // form, and never twice (0.13499 shows 0.13, not 0.14).
    formatter.setRoundingIncrement(0.0001);
    formatter.setRoundingMode(platform::RoundingMode::halfEven);
    return formatter.stringFromNumber(value);
}

} // namespace

const Formatters& Formatters::shared() {
    // Created on first use; C++ guarantees that simultaneous first calls build it only once.
    static const Formatters formatters;
    return formatters;
}

std::string
Formatters::currencyRoundingString(double value,
                                   const std::optional<std::string>& currencySymbol) const {
    return currencyText(value, currencySymbol, false);
}

std::string
Formatters::currencyRoundingShortString(double value,
                                        const std::optional<std::string>& currencySymbol) const {
    return currencyText(value, currencySymbol, true);
}

std::string
Formatters::bankingRoundingString(double value,
                                  const std::optional<std::string>& currencySymbol) const {
    return currencyText(RoundingMethods::bankingRounding(value), currencySymbol, false);
}

std::string Formatters::percentString(double value) const {
    NumberFormatter& formatter = numberFormatter();
    formatter.setNumberStyle(NumberFormatterStyle::percentStyle);
    formatter.setMaximumFractionDigits(2);
    // Clears the increment of 0.0001 that currencyText leaves on this thread's formatter.
    formatter.setRoundingIncrement(0);
    formatter.setRoundingMode(platform::RoundingMode::halfEven);
    return formatter.stringFromNumber(value);
}

std::string Formatters::shortDateTimeString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::shortStyle, DateFormatterStyle::shortStyle);
}

std::string Formatters::shortDateString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::shortStyle, DateFormatterStyle::noStyle);
}

std::string Formatters::mediumDateTimeString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::mediumStyle, DateFormatterStyle::mediumStyle);
}

std::string Formatters::mediumDateNoTimeString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::mediumStyle, DateFormatterStyle::noStyle);
}

std::string Formatters::longDateShortTimeString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::longStyle, DateFormatterStyle::shortStyle);
}

std::string Formatters::longDateNoTimeString(Date date) const {
    return formatWithStyles(date, DateFormatterStyle::longStyle, DateFormatterStyle::noStyle);
}

std::string Formatters::dateWithFormat(Date date, std::string_view pattern) const {
    return formatWithPattern(date, pattern);
}

std::string Formatters::dayString(Date date) const {
    return formatWithPattern(date, "dd");
}

std::string Formatters::stringFromBeginDate(Date beginDate, Date endDate, int filtrPeriod,
                                            double width) const {
    return stringFromBeginDate(beginDate, endDate, filtrPeriod, width, false);
}

std::string Formatters::stringFromBeginDate(Date beginDate, Date endDate, int filtrPeriod,
                                            double width, bool withoutFilterPeiodString) const {
    // The year and the day are titled from endDate, the month from beginDate. The width counts
    // only for the remaining kinds, and withoutFilterPeiodString only for the month.
    switch (filtrPeriod) {
    case kFiltrYear:
        return yearTitle(endDate);
    case kFiltrMonth:
        return monthTitle(monthsArray(), beginDate, !withoutFilterPeiodString);
    case kFiltrDay:
        return formatWithStyles(endDate, DateFormatterStyle::fullStyle,
                                DateFormatterStyle::noStyle);
    default:
        // The limit is exclusive: a width of 300 still gets the short style, 320 the medium one.
        // The finished text is not measured.
        return range(beginDate, endDate,
                     width > 300 ? DateFormatterStyle::mediumStyle
                                 : DateFormatterStyle::shortStyle);
    }
}

// Each test returns as soon as it matches, so the order decides. The last fallback of each step is
// returned unmeasured and may be wider than the width.
std::string Formatters::stringFromBeginDate(std::optional<Date> beginDate,
                                            std::optional<Date> endDate, double width) const {
    if (!beginDate || !endDate) {
        return {};
    }
    const Date begin = *beginDate;
    const Date end = *endDate;

    // Only the calendar day counts here, so two times on one day give a single date instead of a
    // range.
    if (PeriodMethods::calendarDate(begin) == PeriodMethods::calendarDate(end)) {
        std::string full =
            formatWithStyles(end, DateFormatterStyle::fullStyle, DateFormatterStyle::noStyle);
        if (textWidth(full) <= width) {
            return full;
        }
        return formatWithStyles(end, DateFormatterStyle::shortStyle, DateFormatterStyle::noStyle);
    }

    // The range must start in the first second of a month. Its end may be the period end itself or
    // 86399 seconds later, one second short of a day, so an end date carrying 00:00:00 as its time
    // and one carrying 23:59:59 can both name the month.
    const Date monthEnd = PeriodMethods::endPeriodDateFor(begin, CalendarUnit::month);
    if (sameSecond(begin, PeriodMethods::beginPeriodDate(begin, CalendarUnit::month)) &&
        (sameSecond(end, monthEnd) || sameSecond(end, monthEnd.addingTimeInterval(86399)))) {
        std::string title = monthTitle(monthsArray(), begin, true);
        if (textWidth(title) <= width) {
            return title;
        }
        // Shortens in steps: a title such as "September 2013" gives way to the short name with the
        // year, then to the short name alone.
        title = monthTitle(shortMonthArray(), begin, true);
        if (textWidth(title) <= width) {
            return title;
        }
        return monthTitle(shortMonthArray(), begin, false);
    }

    // Both ends must match the year's limits to the second. The begin date's year sets those
    // limits, so a range of two full years does not match and is shown as two dates.
    if (sameSecond(begin, PeriodMethods::beginPeriodDate(begin, CalendarUnit::year)) &&
        sameSecond(end, PeriodMethods::endPeriodDateFor(begin, CalendarUnit::year))) {
        return yearTitle(end);
    }

    // Reached by every other range, such as ten days or two months. The limit for the medium style
    // is 250 here, not the 300 used for a given period kind.
    return range(begin, end,
                 width > 250 ? DateFormatterStyle::mediumStyle : DateFormatterStyle::shortStyle);
}

std::string Formatters::stringForFirstOrEndDate(std::optional<Date> date, bool isShort) const {
    if (!date) {
        return {};
    }
    if (isShort) {
        return shortDateString(*date);
    }
    // The day is dropped: March 1 and March 31 give the same label.
    return monthTitle(monthsArray(), *date, true);
}

// The names are looked up anew on each call and returned as a copy; a caller that needs several
// should keep the result.
std::vector<std::string> Formatters::monthsArray() {
    std::vector<std::string> names;
    names.reserve(kMonthKeys.size());
    for (std::string_view key : kMonthKeys) {
        names.push_back(localizedString(key));
    }
    return names;
}

std::vector<std::string> Formatters::shortMonthArray() const {
    std::vector<std::string> names;
    names.reserve(kMonthKeys.size());
    for (std::string_view key : kMonthKeys) {
        // "MarchTitle" becomes the key "MarchTitleShort".
        names.push_back(localizedString(std::string(key) + "Short"));
    }
    return names;
}

} // namespace ledrix
