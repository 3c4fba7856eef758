// Fixture of the budget tests: a profile database with the built-in types and classes, a few
// accounts in their currencies, categories made through the category form's save, plan lines
// saved through the plan-line logic, and transactions written straight into their table (the
// figures read rows, so the posting engine is not needed to make them).
#pragma once

// Before the test namespace is declared: its helpers name ::testing unqualified.
#include "logic/zone_and_locale.h"

#include "logic/reference_test_support.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/plans/plan_item_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/store_host.h"
#include "store/transaction.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix::testing {

class AlertRecorder : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    std::vector<std::string> alerts;
};

struct LineSpec {
    double sum = 100;
    platform::Date begin;
    std::optional<platform::Date> end;
    std::int32_t type = Periodicity::kMonthly;
    int count = 1;
};

class BudgetTest : public ReferenceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flowType,
                                            const std::shared_ptr<Categories>& parent = nullptr,
                                            const std::shared_ptr<Currency>& currency = nullptr);
    // An account row of a kind (Balance::kCash ...) in a currency (the default when empty).
    std::string addAccount(const std::string& name, std::int32_t kind,
                           const std::string& currency = "USD");
    struct Row {
        std::int32_t type = 0; // type identifier
        double sum = 0;
        platform::Date date;
        std::string account;
        std::string category;
        std::int32_t classType = 0;
        std::string secondAccount;
        double secondSum = 0;
        bool cleared = true;
        bool deleted = false;
        std::string classKey;
        std::string payeeKey;
    };
    std::string addTransaction(const Row& row);
    // A registered, cleared row of a type; `more` sets the other fields.
    std::string addTransaction(std::int32_t type, double sum, platform::Date date,
                               const std::string& account, const std::string& category,
                               const std::function<void(Row&)>& more = {});

    std::shared_ptr<Periodicity> rule(std::int32_t type, int count = 1) const;
    // Saves a new line through the editor's save; false when refused.
    bool save(const std::shared_ptr<Categories>& category, const LineSpec& spec,
              const SyncWriteOptions& options = {});
    // The stored lines of a category key in one direction as "sum MM-dd..MM-dd" ("..open").
    std::vector<std::string> lines(const std::string& categoryKey, bool isIncome = false);

    ZoneAndLocale place{"America/New_York", "en_US"};
    std::shared_ptr<AlertRecorder> host;
    // The open profile's settings (report filter, last repeat rule), resolving records here.
    std::shared_ptr<BaseSettingsHandler> settings;
    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<PlanItemLogic> plans;
};

// "MM-dd" of a date in the device zone.
std::string monthDay(platform::Date date);

} // namespace ledrix::testing
