// Fixture of the account-sum tests: a profile with the built-in transaction types and classes,
// accounts added through the account logic and transactions stored (and posted, when asked)
// through the transaction logic, plus an observer that counts the notices of a logic.
#pragma once

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "logic/transactions/transaction_logic.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <atomic>
#include <functional>

namespace ledrix::testing {

// Counts full and light notices of the logic it is registered with, and delegate calls.
class NoticeCounter : public BalanceLogicDelegate {
public:
    void reload() { ++full; }
    void liteSelectorPerformLogic() { ++lite; }
    void balanceChange() override { ++balanceChanges; }
    int full = 0;
    int lite = 0;
    int balanceChanges = 0;
};

class BooksTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
        logic = store->getLogicForType<Transaction>();
        balances = store->getLogicForType<Balance>();
    }
    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind,
                                        std::shared_ptr<Currency> currency = nullptr,
                                        bool reconcile = false) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        if (currency)
            account->setCurrency(currency);
        account->setUseReconcile(reconcile);
        EXPECT_TRUE(balances->addObject(account));
        return account;
    }
    // A transaction of the type identifier, stored; posted to the sums unless `post` is false.
    std::shared_ptr<Transaction> book(std::int32_t type, double sum, double date,
                                      const std::function<void(Transaction&)>& fill,
                                      bool post = true) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(type)));
        t->setSum(sum);
        t->setDate(platform::Date(date));
        fill(*t);
        if (post)
            EXPECT_TRUE(logic->addWithRegisteredObject(t, false));
        else
            EXPECT_TRUE(logic->addObject(t));
        return t;
    }
    // A loan of `sum` received into `cash` (the loan's balance grows by it), stored; posted to
    // the sums unless `post` is false.
    std::shared_ptr<Transaction> bookLoan(const std::shared_ptr<Balance>& cash,
                                          const std::shared_ptr<Balance>& loan, double sum,
                                          double date, bool post = true) {
        return book(
            5, sum, date,
            [&](Transaction& t) {
                t.setCashFlow(cash);
                t.setLiabilities(loan);
                t.setIsBalanceChange(true);
            },
            post);
    }
    // Recounts the account on the queue and waits for the result.
    void recount(const std::shared_ptr<Balance>& account) {
        balances->calcSum(account);
        runUntilIdle();
    }

    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<BalanceLogic> balances;
};

} // namespace ledrix::testing
