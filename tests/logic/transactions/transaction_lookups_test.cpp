// Look-ups of stored transactions: plan occurrences within six hours of their plan date, the
// stored counterpart of a shown transaction, the proposals for a new transaction and the
// skipping of one occurrence.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "store/categories.h"
#include "store/periodicity.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// This is 2013-05-01 00:00:00 UTC. Tests add seconds to it, so kDay + 14 * 3600 is 14:00 on that
// day and kDay + 86400 is the next midnight.
constexpr double kDay = 1367366400; // a midnight, UTC

// Each test starts from a store with the default transaction types and class types filled in and
// one stored account, the wallet. Helpers that only build a transaction leave it in memory; a test
// decides what is stored by calling addObject, and that difference is what several look-ups here
// are about.
class TransactionLookupsTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
        logic = store->getLogicForType<Transaction>();
        wallet = std::make_shared<Balance>();
        wallet->setName("Wallet");
        ASSERT_TRUE(store->getLogicForType<Balance>()->addObject(wallet));
    }
    // The key derived from the identifier is dereferenced without a check, so the identifier must
    // be one that has a key.
    std::shared_ptr<TransactionType> type(std::int32_t identifier) {
        return store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(identifier));
    }
    // Builds an unsaved transaction of sum 10 paid from the wallet. Callers override the fields
    // that matter to them before or after storing it.
    std::shared_ptr<Transaction> make(std::int32_t identifier, double date) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(type(identifier));
        t->setSum(10);
        t->setDate(platform::Date(date));
        t->setCashFlow(wallet);
        return t;
    }
    // Uses one moment for both the date and the plan date, and links to the plan by key alone, so
    // the plan itself need not be stored. EXPECT is used because the ASSERT macros cannot return
    // from a function that has a result.
    std::shared_ptr<Transaction> storedOccurrence(const std::shared_ptr<Transaction>& plan,
                                                  double planDate, std::int32_t classType) {
        auto occurrence = make(0, planDate);
        occurrence->setPlanPrimaryKey(plan->primaryKey());
        occurrence->setPlanDate(platform::Date(planDate));
        occurrence->setTransactionClassType(classType);
        EXPECT_TRUE(logic->addObject(occurrence));
        return occurrence;
    }
    std::shared_ptr<Categories> category(const std::string& name, std::int32_t flowType) {
        auto c = std::make_shared<Categories>();
        c->setName(name);
        c->setFlowType(flowType);
        c->setCategoryArray(Categories::CategoryList{});
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(c));
        return c;
    }

    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<Balance> wallet;
};

TEST_F(TransactionLookupsTest, OccurrenceIsFoundWithinSixHoursOfItsPlanDate) {
    auto plan = make(0, kDay);
    plan->setTransactionClassType(Transaction::kPlanned);
    ASSERT_TRUE(logic->addObject(plan));
    // The occurrence is planned for 14:00, so the accepted window runs from 08:00 to 20:00 with
    // the upper edge included. Hour 9 is found and hour 7 is not; hour 20 is the edge itself, and
    // 1 / 3600.0 of an hour puts the last case one second past it.
    auto paid = storedOccurrence(plan, kDay + 14 * 3600, Transaction::kRegistered);
    struct Case {
        const char* name;
        double hour;
        bool found;
    };
    for (const Case& c : {Case{"five hours before", 9, true}, Case{"seven hours before", 7, false},
                          Case{"exactly six hours after", 20, true},
                          Case{"six hours and a second after", 20 + 1 / 3600.0, false}}) {
        const platform::Date date(kDay + c.hour * 3600);
        auto registered = logic->getRegisteredPlanObject(plan->primaryKey(), date);
        auto byClass = logic->planTransactionsByPlanPrimaryKey(plan->primaryKey(), date, 0);
        EXPECT_EQ(registered != nullptr, c.found) << c.name;
        EXPECT_EQ(byClass != nullptr, c.found) << c.name;
        if (registered) {
            EXPECT_EQ(registered->primaryKey(), paid->primaryKey()) << c.name;
        }
    }
    // The plan and the exact plan date both match here. Only the class type differs from the
    // stored occurrence, so that argument alone must rule it out.
    EXPECT_FALSE(logic->planTransactionsByPlanPrimaryKey(plan->primaryKey(),
                                                         platform::Date(kDay + 14 * 3600), 1));
}

TEST_F(TransactionLookupsTest, StoredCounterpartOfAShownTransaction) {
    auto stored = make(0, kDay);
    ASSERT_TRUE(logic->addObject(stored));
    EXPECT_EQ(logic->existTransactionByTransaction(stored)->primaryKey(), stored->primaryKey());

    // A registered occurrence not stored under its own key: the plan's class type decides which
    // class the stored counterpart has.
    auto automatic = make(0, kDay);
    automatic->setTransactionClassType(Transaction::kAutomatic);
    ASSERT_TRUE(logic->addObject(automatic));
    auto posted = storedOccurrence(automatic, kDay + 86400, Transaction::kRegistered);
    auto shown = make(0, kDay + 86400);
    // This transaction is never added, so its own key finds nothing. The plan key and plan date
    // are what tie it to the posted occurrence.
    shown->setPlanPrimaryKey(automatic->primaryKey());
    shown->setPlanDate(platform::Date(kDay + 86400));
    EXPECT_EQ(logic->existTransactionByTransaction(shown), posted);

    // The plan passed in is a temporary that is never stored, so no plan can be found to decide
    // the class type. The stored occurrence of the planned class must still be found.
    auto orphanPlanned = storedOccurrence(make(0, kDay), kDay + 3 * 86400, Transaction::kPlanned);
    auto shownOrphan = make(0, kDay + 3 * 86400);
    shownOrphan->setPlanPrimaryKey(orphanPlanned->planPrimaryKey());
    shownOrphan->setPlanDate(orphanPlanned->planDate());
    EXPECT_EQ(logic->existTransactionByTransaction(shownOrphan), orphanPlanned);

    // An upcoming occurrence is rebuilt from the plan's current values with its own key and dates.
    automatic->setSum(77);
    auto upcoming = make(0, kDay + 5 * 86400);
    upcoming->setTransactionClassType(Transaction::kAutomatic);
    upcoming->setPlanPrimaryKey(automatic->primaryKey());
    upcoming->setPlanDate(platform::Date(kDay + 5 * 86400));
    auto rebuilt = logic->existTransactionByTransaction(upcoming);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->primaryKey(), upcoming->primaryKey());
    // The upcoming transaction itself holds 10 from make. The 77 was set on the plan object
    // without saving it through the logic, so the rebuilt copy takes its sum from that live plan
    // object.
    EXPECT_EQ(rebuilt->sum(), 77);
    EXPECT_EQ(rebuilt->date(), upcoming->date());

    // An opening balance shown under another key finds the account's stored one.
    auto shownOpening = make(7, 0);
    // The wallet set by make is the link: the look-up goes from the shown transaction's paying
    // account to that account's opening transaction.
    EXPECT_EQ(logic->existTransactionByTransaction(shownOpening),
              logic->openingTransaction(*wallet));
    // An unsaved income transaction without a plan key has neither a stored row nor a plan to be
    // matched through, so the result is null.
    EXPECT_FALSE(logic->existTransactionByTransaction(make(1, kDay)));
}

TEST_F(TransactionLookupsTest, CategoryProposalSearchesTheLatestUsableOne) {
    auto gone = category("Gone", 2);
    auto food = category("Food", 2);
    auto salary = category("Salary", 1);
    auto older = make(0, kDay);
    older->setCategory(food);
    auto newer = make(0, kDay + 100);
    newer->setCategory(gone);
    auto wrongDirection = make(0, kDay + 200);
    wrongDirection->setCategory(salary);
    for (const auto& t : {older, newer, wrongDirection})
        ASSERT_TRUE(logic->addObject(t));
    // From latest to earliest the expense transactions now carry a category of the other flow
    // type, a deleted one and a usable one. The search must pass over the first two and go back to
    // the oldest, Food.
    gone->setIsDeleted(true);

    EXPECT_EQ(logic->getLastTransactionCategory(*type(0)), food);
    EXPECT_FALSE(logic->getLastTransactionCategory(*type(1))); // no income transaction
    EXPECT_FALSE(logic->getLastTransactionCategory(*type(3))); // nothing remembered: no search
}

TEST_F(TransactionLookupsTest, LatestAccountAndDateSkipSystemTypes) {
    auto other = std::make_shared<Balance>();
    ASSERT_TRUE(store->getLogicForType<Balance>()->addObject(other));
    ASSERT_TRUE(logic->addObject(make(0, kDay)));
    // The adjustment is later than the ordinary expense and uses another account. If system types
    // counted, the latest account would be the other one and the latest date kDay + 500.
    auto adjustment = make(8, kDay + 500);
    adjustment->setCashFlow(other);
    adjustment->setBalanceAdjasmentPK("2013-05-01 00:00:00 +0000");
    ASSERT_TRUE(logic->addObject(adjustment));
    EXPECT_EQ(logic->getLastTransactionCashFlow(), wallet);
    EXPECT_EQ(logic->getLastTransactionDate(), platform::Date(kDay));
    EXPECT_EQ(logic->getObjectByBalanceAdjasmentPK("2013-05-01 00:00:00 +0000", other->primaryKey())
                  ->primaryKey(),
              adjustment->primaryKey());
    // The same adjustment text with the wallet's key finds nothing, so text and account must both
    // match.
    EXPECT_FALSE(
        logic->getObjectByBalanceAdjasmentPK("2013-05-01 00:00:00 +0000", wallet->primaryKey()));
    // The probe is not stored, and its own date of kDay + 9 must not enter the result. Both limits
    // come from the one ordinary stored expense.
    auto probe = make(0, kDay + 9);
    EXPECT_EQ(logic->minDateByTransaction(*probe), platform::Date(kDay));
    EXPECT_EQ(logic->maxDateByTransaction(*probe), platform::Date(kDay));
}

TEST_F(TransactionLookupsTest, SkippedOccurrenceIsStoredSoftDeletedAndFoundAgain) {
    auto plan = make(0, kDay);
    plan->setTransactionClassType(Transaction::kPlanned);
    ASSERT_TRUE(logic->addObject(plan));
    auto occurrence = plan->copyTransaction();
    // The copy needs a key of its own, since it is to be stored as a row beside the plan.
    occurrence->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    occurrence->setPlanPrimaryKey(plan->primaryKey());
    occurrence->setDate(platform::Date(kDay + 7 * 86400));
    logic->deleteCurrentPlanTransaction(occurrence);
    // The deletion is queued rather than done at once: nothing is stored yet at this point, and
    // the row appears only after runUntilIdle has let the pending work finish.
    EXPECT_FALSE(logic->getRegisteredPlanObject(plan->primaryKey(), *occurrence->date()));
    runUntilIdle();
    auto skipped = logic->getRegisteredPlanObject(plan->primaryKey(), *occurrence->date());
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->isDeleted());
    // The occurrence was copied from a plan of the planned class, yet it is stored as registered.
    // Its plan date equals the occurrence's date, so a look-up by that date finds the skipped row.
    EXPECT_EQ(skipped->transactionClassType(), Transaction::kRegistered);
    EXPECT_EQ(skipped->planDate(), occurrence->date());
    // The stored row has a repeat rule record of its own instead of pointing at the plan's.
    EXPECT_NE(skipped->periodicity()->primaryKey(), plan->periodicity()->primaryKey());
}

} // namespace
} // namespace ledrix::testing
