// The transactions of a category: its posted rows of the category's side merged with the
// unsettled occurrences of its plans in the period, newest first, each due date once.
#include "logic/plan_test_support.h"

#include "logic/reference/category_logic.h"
#include "store/categories.h"

namespace ledrix::testing {
namespace {

class TransactionCategoryListTest : public PlanTest {
protected:
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flowType) {
        auto c = std::make_shared<Categories>();
        c->setName(name);
        c->setFlowType(flowType);
        c->setCategoryArray(Categories::CategoryList{});
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(c));
        return c;
    }
    std::shared_ptr<Transaction> posted(double sum, platform::Date date,
                                        const std::shared_ptr<Categories>& category,
                                        std::int32_t type = 0) {
        auto t = expense(sum, date);
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(type)));
        t->setCategory(category);
        EXPECT_TRUE(logic->addObject(t));
        return t;
    }
};

TEST_F(TransactionCategoryListTest, PostedRowsAndPlanOccurrencesNewestFirst) {
    auto food = addCategory("Food", Categories::kFlowExpense);
    auto other = addCategory("Other", Categories::kFlowExpense);
    // Now is 2013-01-16 10:00.
    auto rent = addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2012, 11, 1, 9));
    rent->setCategory(food);
    ASSERT_TRUE(logic->editObject(rent));
    payOccurrence(rent, local(2012, 12, 1, 9));
    // An automatic plan that has not posted yet: its past dates are upcoming and overdue alike.
    auto fee = addPlan(Transaction::kAutomatic, Periodicity::kMonthly, local(2012, 12, 5, 9));
    fee->setCategory(food);
    ASSERT_TRUE(logic->editObject(fee));
    auto lunch = posted(5, local(2013, 1, 10, 12), food);
    posted(6, local(2012, 11, 30, 12), food);                    // before the period
    posted(7, local(2013, 1, 11, 12), other);                    // another category
    posted(8, local(2013, 1, 12, 12), food, 1);                  // the income side
    auto late = posted(9, local(2013, 2, 28, 23, 59, 59), food); // last second of the period

    auto list =
        logic->getTransactionArrayByCategory(*food, false, local(2012, 12, 1), local(2013, 2, 28));
    struct Expected {
        platform::Date date;
        std::string plan; // the plan of an occurrence, "" for a posted row
    };
    const std::vector<Expected> expected = {
        {local(2013, 2, 28, 23, 59, 59), ""},       {local(2013, 2, 5, 9), fee->primaryKey()},
        {local(2013, 2, 1, 9), rent->primaryKey()}, {local(2013, 1, 10, 12), ""},
        {local(2013, 1, 5, 9), fee->primaryKey()},  {local(2013, 1, 1, 9), rent->primaryKey()},
        {local(2012, 12, 5, 9), fee->primaryKey()},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(*list[i]->date(), expected[i].date) << i;
        EXPECT_EQ(list[i]->planPrimaryKey().value_or(""), expected[i].plan) << i;
        if (!expected[i].plan.empty()) {
            EXPECT_NE(list[i]->primaryKey(), expected[i].plan) << "an occurrence is no plan row";
            EXPECT_FALSE(logic->getObjectFromBase(list[i]->primaryKey())) << "stored: " << i;
        }
    }
    EXPECT_EQ(list[3], lunch);
    EXPECT_EQ(list[0], late);
}

} // namespace
} // namespace ledrix::testing
