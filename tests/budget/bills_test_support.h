// Fixture of the bills screens' tests: the transaction screens' fixture (headless application,
// opened profile, navigation stack) with a cash account "Wallet" and helpers that store posted
// transactions and plans and make the unsaved occurrences of a plan. The virtual clock stands at
// Wednesday 2013-01-16 10:00 in New York.
#pragma once

#include "transactions/transaction_form_test_support.h"

#include "store/periodicity.h"

namespace ledrix::test {

class BillsScreensTest : public TransactionScreensTest {
protected:
    void SetUp() override {
        TransactionScreensTest::SetUp();
        wallet = addAccount("Wallet", Balance::kCash);
    }
    void TearDown() override {
        wallet.reset();
        TransactionScreensTest::TearDown();
    }

    static platform::Date at(double secondsFromNow) {
        return platform::Date(platform::Date::now().timeIntervalSince1970() + secondsFromNow);
    }
    // An unsaved transaction of the kind from the wallet.
    std::shared_ptr<Transaction> make(std::int32_t identifier, double sum, platform::Date date,
                                      std::int32_t classType = Transaction::kRegistered) {
        auto t = newTransaction(identifier);
        t->setSum(sum);
        t->setDate(date);
        t->setCashFlow(wallet);
        t->setTransactionClassType(classType);
        if (identifier == 2)
            t->setSecondCashFlow(wallet);
        return t;
    }
    // A stored and posted transaction.
    std::shared_ptr<Transaction> post(std::int32_t identifier, double sum, platform::Date date,
                                      const std::string& description = {}) {
        auto t = make(identifier, sum, date);
        t->setDescription(description);
        EXPECT_TRUE(transactions->addWithRegisteredObject(t, false));
        return t;
    }
    // A stored plan (planned or automatic) repeating by the rule type from `start`.
    std::shared_ptr<Transaction> addPlan(std::int32_t classType, platform::Date start,
                                         std::int32_t ruleType = Periodicity::kMonthly,
                                         double sum = 10, std::int32_t identifier = 0) {
        auto plan = make(identifier, sum, start, classType);
        plan->setDescription("Rent");
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(ruleType);
        rule->setCount(1);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan));
        return plan;
    }
    static std::shared_ptr<Transaction> occurrence(const std::shared_ptr<Transaction>& plan,
                                                   platform::Date date) {
        return TransactionLogic::childTransaction(*plan, date);
    }

    std::shared_ptr<Balance> wallet;
};

} // namespace ledrix::test
