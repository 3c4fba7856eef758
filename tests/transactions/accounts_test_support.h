// Fixture of the accounts tab and account screen tests: the transaction screens' fixture with the
// accounts tab as the root of a navigation stack of its own, accounts saved as the account form
// saves them, and transactions posted through the logic.
#pragma once

#include "transaction_form_test_support.h"

#include "transactions/balance_list_view_controller.h"
#include "transactions/balance_screen_cells.h"
#include "transactions/balance_view_controller.h"

#include "ui/section_header.h"

#include "logic/rules/rounding_methods.h"

#include "platform/uikit/label.h"

namespace ledrix::test {

class AccountsScreensTest : public TransactionScreensTest {
protected:
    void TearDown() override {
        tabStack.reset();
        tab.reset();
        TransactionScreensTest::TearDown();
    }

    // The accounts tab in the window.
    std::shared_ptr<BalanceListViewController> openTab() {
        tab = std::make_shared<BalanceListViewController>();
        tabStack = std::make_shared<platform::NavigationController>(tab);
        show(tabStack);
        settle();
        return tab;
    }
    // An account stored as the account form stores it (opening balance and position).
    std::shared_ptr<Balance> saveAccount(const std::string& name, std::int32_t kind, double sum,
                                         double limit = 0) {
        auto account = std::make_shared<Balance>();
        account->setBalanceType(kind);
        AccountFormValues form;
        form.name = name;
        form.sum = sum;
        form.limit = limit;
        form.isNewItem = true;
        form.currency = account->currency();
        EXPECT_TRUE(accounts->saveObject(account, form));
        settle();
        return account;
    }
    std::shared_ptr<Transaction> post(std::int32_t identifier, double sum,
                                      const std::shared_ptr<Balance>& from,
                                      const std::shared_ptr<Balance>& to = nullptr,
                                      std::optional<platform::Date> date = std::nullopt) {
        auto t = Transaction::initClear();
        t->setTransactionType(type(identifier));
        t->setSum(sum);
        t->setSecondSum(sum);
        t->setDate(date ? *date : platform::Date::now());
        t->setCashFlow(from);
        if (identifier == 2)
            t->setSecondCashFlow(to);
        EXPECT_TRUE(transactions->addObject(t));
        // The form save posts the amounts; a bare add leaves the sums to a recount.
        for (const auto& account : {from, to})
            if (account)
                accounts->calcSum(account);
        settle();
        return t;
    }
    static std::string money(double amount, const std::shared_ptr<Balance>& account) {
        return RoundingMethods::bankingRoundingString(amount, account->currencySymbol());
    }
    // An account screen pushed on the tab's stack.
    std::shared_ptr<BalanceViewController> openAccount(const std::shared_ptr<Balance>& account,
                                                       bool editing, bool isNew = false) {
        if (!tab)
            openTab();
        auto screen = std::make_shared<BalanceViewController>(account, editing);
        screen->setIsNew(isNew);
        tabStack->pushViewController(screen, false);
        settle();
        return screen;
    }
    std::shared_ptr<BalanceTransactionTableViewCell> registerRow(BalanceViewController& screen,
                                                                 int row) {
        return std::dynamic_pointer_cast<BalanceTransactionTableViewCell>(
            screen.tableViewCellForRowAtIndexPath(*screen.tableView(), {1, row}));
    }

    std::shared_ptr<BalanceListViewController> tab;
    std::shared_ptr<platform::NavigationController> tabStack;
};

} // namespace ledrix::test
