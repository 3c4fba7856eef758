/*
 * Answers the questions that database migrations ask by passing them to the rules for dates,
 * periods and rounding, so that migrated rows follow the same rules as the callers of those
 * methods. Most methods only forward; the date text, the month step, the unit difference and the
 * currency text adapt their input or result on the way. The class adds no fields of its own, and
 * installLogicMigrationLookup registers one shared object of it.
 */
#include "logic/reference/migration_lookup_logic.h"

#include "logic/rules/date_with_string.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/number_formatter.h"

namespace ledrix {

std::string LogicMigrationLookup::dateDescription(Date date) {
    return DateWithString::description(date);
}

// Old databases also hold the 28-character form with a zone name before the offset
// ("2013-05-01 10:00:00 GMT+0300"); the name is dropped, the offset decides.
std::optional<Date> LogicMigrationLookup::dateWithString(std::string_view text) {
    if (text.size() == 28 && (text[23] == '+' || text[23] == '-')) {
        // The first 20 characters run up to and including the space after the seconds, 20 to 22
        // are the zone name, and 23 to 27 the signed offset. The example above becomes "2013-05-01
        // 10:00:00 +0300".
        std::string shortForm = std::string(text.substr(0, 20)) + std::string(text.substr(23, 5));
        return DateWithString::dateWithString(shortForm);
    }
    return DateWithString::dateWithString(text);
}

Date LogicMigrationLookup::today() {
    return PeriodMethods::today();
}

Date LogicMigrationLookup::defaultMonthBeginDate() {
    return PeriodMethods::defaultMonthBeginDate();
}

Date LogicMigrationLookup::defaultMonthEndDate() {
    return PeriodMethods::defaultMonthEndDate();
}

Date LogicMigrationLookup::beginPeriodDate(Date date, CalendarUnit unit) {
    return PeriodMethods::beginPeriodDate(date, unit);
}

Date LogicMigrationLookup::endPeriodDateFor(Date date, CalendarUnit unit) {
    return PeriodMethods::endPeriodDateFor(date, unit);
}

Date LogicMigrationLookup::nextPeriodDate(Date date, CalendarUnit unit) {
    return PeriodMethods::nextPeriodDate(date, unit);
}

Date LogicMigrationLookup::previousPeriodDate(Date date, CalendarUnit unit) {
    return PeriodMethods::previuosPeriodDate(date, unit);
}

Date LogicMigrationLookup::nextDate(Date date, CalendarUnit unit) {
    return PeriodMethods::nextDate(date, unit);
}

Date LogicMigrationLookup::monthsLater(Date date, int months) {
    // Zero months gives back the very same date without going through the period rules.
    return months == 0 ? date : PeriodMethods::nextDate(date, CalendarUnit::month, months);
}

int LogicMigrationLookup::unitsBetween(Date from, Date to, CalendarUnit unit) {
    // The calendar is asked for a single unit, and the switch reads the matching field. Any unit
    // other than year and month is read from the day field, and a field without a value counts as
    // 0.
    auto difference =
        platform::Calendar::currentCalendar().componentsFromDateToDate(unit, from, to);
    switch (unit) {
    case CalendarUnit::year:
        return difference.year.value_or(0);
    case CalendarUnit::month:
        return difference.month.value_or(0);
    default:
        return difference.day.value_or(0);
    }
}

Date LogicMigrationLookup::reminderDate(Date date, int notifiedSettings) {
    return PeriodMethods::dateByAddingSettingsDays(date, notifiedSettings);
}

double LogicMigrationLookup::bankingRounding(double value) {
    return RoundingMethods::bankingRounding(value);
}

std::string LogicMigrationLookup::currencyText(double amount, std::string_view currencyCode) {
    // A new formatter for each call keeps the currency code and the digit limit from carrying over
    // to another text. The limit means at most two decimals, whichever currency code is given.
    platform::NumberFormatter formatter(platform::NumberFormatterStyle::currencyStyle);
    formatter.setCurrencyCode(std::string(currencyCode));
    formatter.setMaximumFractionDigits(2);
    return formatter.stringFromNumber(amount);
}

void installLogicMigrationLookup() {
    setMigrationLookup(std::make_shared<LogicMigrationLookup>());
}

} // namespace ledrix
