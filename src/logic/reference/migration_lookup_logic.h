// The finance logic's side of the migration steps of old profile databases: their date texts,
// the period rules, banker's rounding and the currency text of a reminder. Installed together
// with the settings lookup (installLogicSettingsLookup), before the first profile opens.
#pragma once

#include "store/migration_lookup.h"

namespace ledrix {

class LogicMigrationLookup : public MigrationLookup {
public:
    std::string dateDescription(Date date) override;
    std::optional<Date> dateWithString(std::string_view text) override;
    Date today() override;
    Date defaultMonthBeginDate() override;
    Date defaultMonthEndDate() override;
    Date beginPeriodDate(Date date, CalendarUnit unit) override;
    Date endPeriodDateFor(Date date, CalendarUnit unit) override;
    Date nextPeriodDate(Date date, CalendarUnit unit) override;
    Date previousPeriodDate(Date date, CalendarUnit unit) override;
    Date nextDate(Date date, CalendarUnit unit) override;
    Date monthsLater(Date date, int months) override;
    int unitsBetween(Date from, Date to, CalendarUnit unit) override;
    Date reminderDate(Date date, int notifiedSettings) override;
    double bankingRounding(double value) override;
    std::string currencyText(double amount, std::string_view currencyCode) override;
};

void installLogicMigrationLookup();

} // namespace ledrix
