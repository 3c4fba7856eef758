/*
 * Answers the settings store's questions with the finance logic's own records and date rules. Each
 * record lookup gets the caller's provider, asks it for the logic object of the wanted type and
 * passes the key on; without a provider the answer is null or an empty list. The date methods need
 * no provider and forward to the period and date-text helpers. The class adds no fields, so the
 * one instance registered at start-up can answer for whichever provider is passed in.
 */
#include "logic/reference/settings_lookup_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/migration_lookup_logic.h"
#include "logic/rules/date_with_string.h"
#include "logic/reference/payee_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/reference/transaction_type_logic.h"
#include "platform/foundation/calendar.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/payee.h"

namespace ledrix {

SettingsLookup::Record LogicSettingsLookup::category(const std::shared_ptr<BaseProvider>& provider,
                                                     const std::string& primaryKey) {
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType<Categories>()->category(primaryKey);
}

// The account logic's record of the key, soft-deleted accounts included.
SettingsLookup::Record LogicSettingsLookup::account(const std::shared_ptr<BaseProvider>& provider,
                                                    const std::string& primaryKey) {
    // An empty key is answered here, before the account logic is asked for anything.
    if (!provider || primaryKey.empty()) {
        return nullptr;
    }
    return provider->getLogicForType<Balance>()->getObject(primaryKey);
}

// The account logic's live cash accounts followed by its live credit-card accounts, each in
// display order.
std::vector<SettingsLookup::Record>
LogicSettingsLookup::cashAccounts(const std::shared_ptr<BaseProvider>& provider) {
    std::vector<Record> accounts;
    if (!provider) {
        return accounts;
    }
    auto balances = provider->getLogicForType<Balance>();
    // The braces hold both lists by value while the loop runs, and their order puts cash accounts
    // before credit cards in the result.
    for (const auto& list : {balances->arrayCashAssets(), balances->arrayCashLiabilities()}) {
        accounts.insert(accounts.end(), list.begin(), list.end());
    }
    return accounts;
}

// Goes through the typed accessor, so a record of another kind mapped under the key comes back as
// null instead of as a wrong type.
std::shared_ptr<TransactionType>
LogicSettingsLookup::transactionType(const std::shared_ptr<BaseProvider>& provider,
                                     const std::string& primaryKey) {
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType<TransactionType>()->transactionType(primaryKey);
}

SettingsLookup::Record LogicSettingsLookup::classType(const std::shared_ptr<BaseProvider>& provider,
                                                      const std::string& primaryKey) {
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType<ClassType>()->getObject(primaryKey);
}

SettingsLookup::Record LogicSettingsLookup::payee(const std::shared_ptr<BaseProvider>& provider,
                                                  const std::string& primaryKey) {
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType<Payee>()->getObject(primaryKey);
}

platform::Date LogicSettingsLookup::defaultMonthBeginDate() {
    return PeriodMethods::defaultMonthBeginDate();
}

platform::Date LogicSettingsLookup::defaultMonthEndDate() {
    return PeriodMethods::defaultMonthEndDate();
}

platform::Date LogicSettingsLookup::calendarDate(platform::Date date) {
    return PeriodMethods::calendarDate(date);
}

std::string LogicSettingsLookup::dateDescription(platform::Date date) {
    return DateWithString::description(date);
}

// Also reads what the stand-in wrote before the logic was installed (the stored seconds).
std::optional<platform::Date> LogicSettingsLookup::dateWithString(std::string_view text) {
    // The date-text rules are tried first, so their reading wins for a text that both parsers
    // would accept.
    if (auto date = DateWithString::dateWithString(text)) {
        return date;
    }
    // The qualified name calls the base class's parser; an unqualified call would enter this
    // override again without end.
    return SettingsLookup::dateWithString(text);
}

// Counts both the first and the last day: 1 March to 31 March differ by 30 days, which gives 31,
// and a period that begins and ends on the same day gives 1. A missing day component counts as 0.
int LogicSettingsLookup::periodLength(platform::Date begin, platform::Date end) {
    auto difference = platform::Calendar::currentCalendar().componentsFromDateToDate(
        platform::CalendarUnit::day, begin, end);
    return difference.day.value_or(0) + 1;
}

void installLogicSettingsLookup() {
    setSettingsLookup(std::make_shared<LogicSettingsLookup>());
    // The migration steps of old profile databases reckon dates by the same rules.
    installLogicMigrationLookup();
}

} // namespace ledrix
