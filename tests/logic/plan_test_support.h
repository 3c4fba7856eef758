// Fixture of the plan and bills-list tests: a profile store with the transaction types, a cash
// account "Wallet", New York time (the virtual clock stands at Wednesday 2013-01-16 10:00 EST),
// and helpers that store plans and posted occurrences of them.
//
//   auto rent = addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2012, 12, 1, 9));
//   payOccurrence(rent, local(2013, 1, 1, 9));        // a posted row settling that date
#pragma once

// First: it names ::testing from inside namespace ledrix, before ledrix::testing exists.
#include "logic/zone_and_locale.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "store/periodicity.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ledrix::testing {

class PlanTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
        logic = store->getLogicForType<Transaction>();
        wallet = std::make_shared<Balance>();
        wallet->setName("Wallet");
        wallet->setBalanceType(Balance::kCash);
        ASSERT_TRUE(store->getLogicForType<Balance>()->addObject(wallet));
    }

    // An expense of `sum` from the wallet; not stored.
    std::shared_ptr<Transaction> expense(double sum, platform::Date date) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(0)));
        t->setSum(sum);
        t->setDate(date);
        t->setCashFlow(wallet);
        return t;
    }

    // A stored plan of the class type with the repeat rule.
    std::shared_ptr<Transaction> addPlan(std::int32_t classType, std::int32_t ruleType,
                                         platform::Date start, int count = 1,
                                         std::optional<platform::Date> endDate = std::nullopt,
                                         double sum = 10) {
        auto plan = expense(sum, start);
        plan->setTransactionClassType(classType);
        plan->setDescription("Rent");
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(ruleType);
        rule->setIsCustom(count != 1);
        rule->setCount(count);
        rule->setEndDate(endDate);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(logic->addObject(plan));
        return plan;
    }

    // A posted (or, when `deleted`, skipped) row of the plan settling `planDate`.
    std::shared_ptr<Transaction> payOccurrence(const std::shared_ptr<Transaction>& plan,
                                               platform::Date planDate,
                                               std::optional<platform::Date> date = std::nullopt,
                                               bool deleted = false) {
        auto row = expense(plan->sum(), date.value_or(planDate));
        row->setPlanPrimaryKey(plan->primaryKey());
        row->setPlanDate(planDate);
        row->periodicity()->setPeriodicityType(Periodicity::kNone);
        if (deleted) {
            row->setIsDeleted(true);
            EXPECT_TRUE(logic->addObject(row));
        } else {
            EXPECT_TRUE(logic->addWithRegisteredObject(row, false));
        }
        return row;
    }

    int count(const std::string& sql) { return std::stoi(scalar(sql)); }
    int rowsOfPlan(const std::shared_ptr<Transaction>& plan, const std::string& condition = "1") {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey`='" +
                     plan->primaryKey() + "' AND " + condition);
    }

    static std::vector<platform::Date> datesOf(const TransactionLogic::Transactions& list) {
        std::vector<platform::Date> dates;
        for (const auto& t : list)
            dates.push_back(*t->date());
        return dates;
    }

    ZoneAndLocale place{"America/New_York", "en_US"};
    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<Balance> wallet;
};

} // namespace ledrix::testing
