// Fixture of the budget screens' tests: the transaction screens' fixture (an opened profile, a
// navigation stack, accounts on request) with plan lines saved through the plan-line logic and
// expenses and incomes posted straight through the transaction logic.
#pragma once

#include "transactions/transaction_form_test_support.h"

#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "store/currency.h"
#include "store/periodicity.h"
#include "store/plan_item.h"

namespace ledrix::test {

class BudgetScreensTest : public TransactionScreensTest {
protected:
    void SetUp() override {
        TransactionScreensTest::SetUp();
        categories = store->getLogicForType<Categories>();
        plans = store->getLogicForType<PlanItem>();
        wallet = addAccount("Wallet", Balance::kCash);
    }
    void TearDown() override {
        wallet.reset();
        plans.reset();
        categories.reset();
        TransactionScreensTest::TearDown();
    }
    // A top category of the direction without sub-categories, and one with them.
    std::shared_ptr<Categories> leafCategory(std::int32_t flowType, int skip = 0) {
        for (const auto& category : flowType == Categories::kFlowIncome
                                        ? categories->arrayIncomeCategory()
                                        : categories->arrayOutcomeCategory())
            if (!category->hasSubcategories() && skip-- == 0)
                return category;
        return nullptr;
    }
    std::shared_ptr<Categories> parentCategory(std::int32_t flowType) {
        for (const auto& category : flowType == Categories::kFlowIncome
                                        ? categories->arrayIncomeCategory()
                                        : categories->arrayOutcomeCategory())
            if (category->hasSubcategories())
                return category;
        return nullptr;
    }
    // A plan line of `sum` per unit of `type` from the period holding `from`, open-ended.
    std::shared_ptr<PlanItem> saveLine(const std::shared_ptr<Categories>& category, double sum,
                                       std::int32_t type = Periodicity::kMonthly,
                                       platform::Date from = platform::Date::now()) {
        auto line = plans->planItemForCategory(*category, from);
        EXPECT_TRUE(line);
        if (!line)
            return nullptr;
        line->periodicity()->setPeriodicityType(type);
        line->periodicity()->setCount(1);
        line->periodicity()->setIsCustom(false);
        const auto begin = PlanItemPeriods(*line).getBeginPeriodDateFor(from);
        EXPECT_TRUE(plans->savePlanItem(line, category, sum, nullptr, nullptr,
                                        store->defaultCurrency(), begin, std::nullopt,
                                        *line->periodicity()));
        settle();
        return line;
    }
    // A registered expense (type 0) or income (type 1) of the wallet.
    std::shared_ptr<Transaction> post(const std::shared_ptr<Categories>& category, double sum,
                                      platform::Date date = platform::Date::now()) {
        auto t = newTransaction(category->isIncome() ? 1 : 0);
        t->setCashFlow(wallet);
        t->setCategory(category);
        t->setSum(sum);
        t->setDate(date);
        EXPECT_TRUE(transactions->addObject(t));
        settle();
        return t;
    }

    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<PlanItemLogic> plans;
    std::shared_ptr<Balance> wallet;
};

} // namespace ledrix::test
