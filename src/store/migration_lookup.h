// MigrationLookup: what the migration steps of old profile databases ask of the finance logic:
// the date texts those databases stored, period arithmetic for plan lines and repeat rules, the
// banker's rounding of amounts and the currency text of a reminder. The store library sits below
// the logic, so the logic registers its implementation at start-up (installLogicMigrationLookup
// in logic/reference/migration_lookup_logic.h, done by installLogicSettingsLookup). Until then a
// plain stand-in answers: UTC date texts, dates left where they are, rounding to cents.
//
//   auto lookup = migrationLookup();
//   std::optional<Date> date = lookup->dateWithString("2013-05-01 10:00:00 +0300");
#pragma once

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class MigrationLookup {
public:
    using Date = platform::Date;
    using CalendarUnit = platform::CalendarUnit;
    virtual ~MigrationLookup() = default;

    // The date text of old databases ("yyyy-MM-dd HH:mm:ss ZZ") and its reading back.
    virtual std::string dateDescription(Date date);
    virtual std::optional<Date> dateWithString(std::string_view text);

    // Midnight of today; the first and last day of the current month.
    virtual Date today() { return Date::now(); }
    virtual Date defaultMonthBeginDate() { return Date::now(); }
    virtual Date defaultMonthEndDate() { return Date::now(); }

    // Period boundaries and steps, as the logic's period rules reckon them.
    virtual Date beginPeriodDate(Date date, CalendarUnit) { return date; }
    virtual Date endPeriodDateFor(Date date, CalendarUnit) { return date; }
    virtual Date nextPeriodDate(Date date, CalendarUnit) { return date; }
    virtual Date previousPeriodDate(Date date, CalendarUnit) { return date; }
    // One unit on keeping the time of day, not clamped (31 January + 1 month = 3 March).
    virtual Date nextDate(Date date, CalendarUnit) { return date; }
    // n months on keeping the time of day, clamped to the month's last day.
    virtual Date monthsLater(Date date, int) { return date; }
    // Whole calendar units from the first date to the second.
    virtual int unitsBetween(Date, Date, CalendarUnit) { return 0; }
    // The fire date of a reminder of a transaction on the date, for the lead-time choice.
    virtual Date reminderDate(Date date, int) { return date; }

    virtual double bankingRounding(double value);
    // An amount as currency text with at most 2 fraction digits and the code's symbol.
    virtual std::string currencyText(double amount, std::string_view currencyCode);
};

void setMigrationLookup(std::shared_ptr<MigrationLookup> lookup);
// The registered lookup (never null).
std::shared_ptr<MigrationLookup> migrationLookup();

} // namespace ledrix
