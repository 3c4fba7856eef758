// SettingsLookup: what the settings store asks of the finance logic. The settings file keeps
// records as primary keys and dates by the logic's date rules; the store library sits below the
// logic, so the logic registers its implementation at start-up (installLogicSettingsLookup in
// logic/settings_lookup_logic.h). Until then a lookup that finds no record stands in, and the
// dates fall back to the stored value or the present moment.
//
//   if (auto category = settingsLookup()->category(provider, key)) ...
#pragma once

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class BaseObject;
class BaseProvider;
class TransactionType;

class SettingsLookup {
public:
    using Record = std::shared_ptr<BaseObject>;
    virtual ~SettingsLookup() = default;

    // Records by primary key, loaded when not yet in memory; none when no record has the key.
    virtual Record category(const std::shared_ptr<BaseProvider>&, const std::string&) {
        return nullptr;
    }
    // Also a soft-deleted account.
    virtual Record account(const std::shared_ptr<BaseProvider>&, const std::string&) {
        return nullptr;
    }
    virtual std::shared_ptr<TransactionType> transactionType(const std::shared_ptr<BaseProvider>&,
                                                             const std::string&) {
        return nullptr;
    }
    virtual Record classType(const std::shared_ptr<BaseProvider>&, const std::string&) {
        return nullptr;
    }
    virtual Record payee(const std::shared_ptr<BaseProvider>&, const std::string&) {
        return nullptr;
    }
    // The cash accounts followed by the credit-card accounts.
    virtual std::vector<Record> cashAccounts(const std::shared_ptr<BaseProvider>&) { return {}; }

    // Date rules.
    virtual platform::Date defaultMonthBeginDate() { return platform::Date::now(); }
    virtual platform::Date defaultMonthEndDate() { return platform::Date::now(); }
    virtual platform::Date calendarDate(platform::Date date) { return date; }
    // The date text of the system ("yyyy-MM-dd HH:mm:ss ZZ") and its reading back.
    virtual std::string dateDescription(platform::Date date);
    virtual std::optional<platform::Date> dateWithString(std::string_view text);
    // Calendar days from the first date to the second, plus one.
    virtual int periodLength(platform::Date begin, platform::Date end);
};

void setSettingsLookup(std::shared_ptr<SettingsLookup> lookup);
// The registered lookup (never null).
std::shared_ptr<SettingsLookup> settingsLookup();

} // namespace ledrix
