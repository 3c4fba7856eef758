// The finance logic's side of the settings store: records by key through the logic objects, and
// the date rules of the period and date-text helpers. The application installs it at start-up
// (tests too), before the first profile opens.
//
//   installLogicSettingsLookup();
#pragma once

#include "store/settings_lookup.h"

namespace ledrix {

class LogicSettingsLookup : public SettingsLookup {
public:
    Record category(const std::shared_ptr<BaseProvider>& provider,
                    const std::string& primaryKey) override;
    Record account(const std::shared_ptr<BaseProvider>& provider,
                   const std::string& primaryKey) override;
    std::shared_ptr<TransactionType> transactionType(const std::shared_ptr<BaseProvider>& provider,
                                                     const std::string& primaryKey) override;
    Record classType(const std::shared_ptr<BaseProvider>& provider,
                     const std::string& primaryKey) override;
    Record payee(const std::shared_ptr<BaseProvider>& provider,
                 const std::string& primaryKey) override;
    std::vector<Record> cashAccounts(const std::shared_ptr<BaseProvider>& provider) override;

    platform::Date defaultMonthBeginDate() override;
    platform::Date defaultMonthEndDate() override;
    platform::Date calendarDate(platform::Date date) override;
    std::string dateDescription(platform::Date date) override;
    std::optional<platform::Date> dateWithString(std::string_view text) override;
    int periodLength(platform::Date begin, platform::Date end) override;
};

// Registers a LogicSettingsLookup for the settings store.
void installLogicSettingsLookup();

} // namespace ledrix
