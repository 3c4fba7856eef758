// Fixture of the report filter screens' tests: the headless application with an opened profile,
// a navigation stack whose bottom screen records what pickers hand back and stands in for the
// reports tab, and helpers that add records.
#pragma once

#include "lists/guide_screens_test_support.h"

#include "reports/report_filter_view_controller.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "store/balance.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/settings_handler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ledrix::test {

// Stands in for the reports tab: the report list's delegate.
class ReportsTabStandIn : public ReportsListViewControllerDelegate {
public:
    void reportListSelectReports(int kind) override { kinds.push_back(kind); }
    void reportsFilterDidChanged() override { ++filterChanges; }
    std::vector<int> kinds;
    int filterChanges = 0;
};

class ReportFilterScreensTest : public GuideScreensTest {
protected:
    void SetUp() override {
        GuideScreensTest::SetUp();
        settings = store->settingsHandler();
        settings->setShowCategoryListHint(false);
    }
    void TearDown() override {
        settings.reset();
        GuideScreensTest::TearDown();
    }

    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        account->setImageName("105");
        EXPECT_TRUE(store->getLogicForType<Balance>()->addObject(account));
        return account;
    }
    std::shared_ptr<ClassType> addClass(const std::string& name, bool deleted = false) {
        auto added = std::make_shared<ClassType>();
        added->setName(name);
        added->setImageName("110");
        EXPECT_TRUE(store->getLogicForType<ClassType>()->addObject(added));
        if (deleted) {
            added->setIsDeleted(true);
            EXPECT_TRUE(store->getLogicForType<ClassType>()->editObject(added));
        }
        return added;
    }
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        payee->setImageName("112");
        EXPECT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
        return payee;
    }
    // The primary keys of a stored list, sorted (none: the key is missing).
    static std::optional<std::vector<std::string>>
    keysOf(const std::optional<BaseSettingsHandler::Records>& records) {
        if (!records)
            return std::nullopt;
        std::vector<std::string> keys;
        for (const auto& record : *records)
            keys.push_back(record->primaryKey());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Taps the row at `path` of a table screen.
    void tapRow(UIBaseTableViewController& screen, const platform::IndexPath& path) {
        auto& table = *screen.tableView();
        table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::None, false);
        settle();
        const auto rect = table.rectForRowAtIndexPath(path);
        host->tap(table.convertPointToView(rect.center(), nullptr));
        settle();
    }
    template <class Screen> std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }

    std::shared_ptr<SettingsHandler> settings;
};

} // namespace ledrix::test
