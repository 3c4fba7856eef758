// Applying transaction changes received from another device: a posted transaction under another
// key, a received deletion, a change of a planned transaction, and a change that cannot be
// applied (no cloud link for the changed key), which must leave the sums as they were.
#include "logic/plan_test_support.h"

#include "store/sync.h"
#include "store/sync_logic.h"

namespace ledrix::testing {
namespace {

using platform::Date;

class ReceivedChangesTest : public PlanTest {
protected:
    std::shared_ptr<Sync> change(const std::string& key, std::int32_t action) {
        auto sync = std::make_shared<Sync>();
        sync->itemId = key;
        sync->tableName = "transactions";
        sync->action = action;
        sync->systemDate = Date::now();
        return sync;
    }
    // The other device's copy of a transaction: same fields, its own key when given.
    std::shared_ptr<Transaction> receivedCopy(const Transaction& local, std::string key = {}) {
        auto copy = local.copyTransaction();
        if (!key.empty())
            copy->setPrimaryKey(key);
        return copy;
    }
    int rowsWithKey(const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey`='" + key + "'");
    }
};

TEST_F(ReceivedChangesTest, APostedTransactionUnderAnotherKeyIsPostedOnce) {
    auto mine = expense(25, local(2013, 1, 10, 12));
    ASSERT_TRUE(logic->addWithRegisteredObject(mine, false));
    const double posted = wallet->sum();
    const std::string localKey = mine->primaryKey();
    auto received = receivedCopy(*mine, "REMOTE-KEY");
    received->setSum(40);

    EXPECT_TRUE(logic->writeSyncObject(received, mine, change("REMOTE-KEY", SyncAction::Edited),
                                       store->getLogicForType<Sync>(), false));
    EXPECT_EQ(rowsWithKey(localKey), 0);
    EXPECT_EQ(rowsWithKey("REMOTE-KEY"), 1);
    EXPECT_EQ(scalar("SELECT `sum` FROM `transactions` WHERE `primaryKey`='REMOTE-KEY'"), "40.0");
    EXPECT_DOUBLE_EQ(wallet->sum(), posted + 25 - 40);
    EXPECT_EQ(cloud->removed, std::vector<std::string>{localKey});
    runUntilIdle();
}

TEST_F(ReceivedChangesTest, AReceivedDeletionUnpostsAndDeletes) {
    auto mine = expense(25, local(2013, 1, 10, 12));
    ASSERT_TRUE(logic->addWithRegisteredObject(mine, false));
    const double posted = wallet->sum();
    auto received = receivedCopy(*mine);
    EXPECT_TRUE(logic->writeSyncObject(received, mine,
                                       change(mine->primaryKey(), SyncAction::Deleted),
                                       store->getLogicForType<Sync>(), false));
    EXPECT_EQ(rowsWithKey(mine->primaryKey()), 0);
    EXPECT_DOUBLE_EQ(wallet->sum(), posted + 25);
    runUntilIdle();
}

TEST_F(ReceivedChangesTest, AChangedPlanPostsNothingAndRelistsItsOccurrences) {
    auto plan = addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 22, 10));
    ASSERT_TRUE(logic->setBillsPeriod(local(2013, 1, 1), local(2013, 1, 31)));
    ASSERT_EQ(logic->arrayPlannedTransactionOfPeriod().size(), 2u);
    const double before = wallet->sum();
    auto received = receivedCopy(*plan);
    received->setDate(local(2013, 1, 29, 10));
    EXPECT_TRUE(logic->writeSyncObject(received, plan,
                                       change(plan->primaryKey(), SyncAction::Edited),
                                       store->getLogicForType<Sync>(), false));
    EXPECT_DOUBLE_EQ(wallet->sum(), before);
    EXPECT_EQ(datesOf(logic->arrayPlannedTransactionOfPeriod()),
              std::vector<Date>({local(2013, 1, 29, 10)}));
    runUntilIdle();
}

TEST_F(ReceivedChangesTest, AChangeThatCannotBeAppliedMovesNoSum) {
    auto mine = expense(25, local(2013, 1, 10, 12));
    ASSERT_TRUE(logic->addWithRegisteredObject(mine, false));
    const double posted = wallet->sum();
    auto received = receivedCopy(*mine, "REMOTE-KEY");
    // No change journal, hence no cloud link to drop the old key's change file from.
    EXPECT_FALSE(logic->writeSyncObject(received, mine, change("REMOTE-KEY", SyncAction::Edited),
                                        nullptr, false));
    EXPECT_DOUBLE_EQ(wallet->sum(), posted);
    EXPECT_EQ(rowsWithKey(mine->primaryKey()), 1);
    EXPECT_EQ(rowsWithKey("REMOTE-KEY"), 0);
}

} // namespace
} // namespace ledrix::testing
