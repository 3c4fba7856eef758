// Account rows: every column read back into the shared account object, the currency by code with
// the default for an unknown one, and the sum never read from the row; a re-read on a worker
// changes the shared object only on the main queue.
#include "logic/accounts/balance_logic.h"
#include "logic/reference_test_support.h"

#include "platform/foundation/operation_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ledrix::testing {
namespace {

class AccountStorageTest : public ReferenceTest {};

TEST_F(AccountStorageTest, RowRoundTripLeavesTheSumToTheRecount) {
    auto accounts = store->getLogicForType<Balance>();
    auto euro = addCurrency("EUR", 0.8, false);
    auto account = std::make_shared<Balance>();
    account->setName("Savings");
    account->setDescription("joint");
    account->setBalanceType(Balance::kCreditCard);
    account->setCurrency(euro);
    account->setLimit(1500);
    account->setSum(321);
    account->setIndexNumber(3);
    account->setUseReconcile(true);
    account->setUseDirectConnect(true);
    account->ofx().bankId = "BANK";
    account->ofx().accountType = 2;
    account->ofx().lastUpdateDate = platform::Date(1367409780);
    ASSERT_TRUE(accounts->addObject(account));
    EXPECT_EQ(scalar("SELECT `sum` FROM `balance`"), "321.0");

    store->removeObjectForKey(account->primaryKey());
    auto read = accounts->account(account->primaryKey());
    ASSERT_TRUE(read);
    EXPECT_NE(read, account);
    EXPECT_EQ(read->name(), "Savings");
    EXPECT_EQ(read->description(), "joint");
    EXPECT_EQ(read->balanceType(), Balance::kCreditCard);
    EXPECT_EQ(read->currency(), euro);
    EXPECT_EQ(read->limit(), 1500);
    // The read starts a recount in the background: the sum comes from the transactions (none
    // here), never from the row.
    runUntilIdle();
    EXPECT_TRUE(read->calculateSum);
    EXPECT_EQ(read->sum(), 0);
    EXPECT_EQ(read->indexNumber(), 3);
    EXPECT_TRUE(read->useReconcile());
    EXPECT_TRUE(read->useDirectConnect());
    EXPECT_EQ(read->ofx().bankId, "BANK");
    EXPECT_EQ(read->ofx().accountType, 2);
    EXPECT_EQ(read->ofx().lastUpdateDate, platform::Date(1367409780));
    EXPECT_EQ(read->ofx().updateFromDate, std::nullopt);

    execute("UPDATE `balance` SET `currencyKey`='XXX'");
    store->removeObjectForKey(account->primaryKey());
    EXPECT_EQ(accounts->account(account->primaryKey())->currency(), store->currency);
}

TEST_F(AccountStorageTest, AReReadOnAWorkerChangesTheSharedAccountOnlyOnTheMainQueue) {
    // The cloud merge re-reads an account on its own thread while the register draws it: the
    // screens' object must never be seen half-written, and it ends showing its row.
    auto accounts = store->getLogicForType<Balance>();
    auto account = std::make_shared<Balance>();
    const std::string before = "Household account before the merge";
    const std::string after = "Household account as the other device named it";
    account->setName(before);
    account->setDescription(before);
    ASSERT_TRUE(accounts->addObject(account));
    const std::string key = account->primaryKey();
    execute("UPDATE `balance` SET `name`='" + after + "', `description`='" + after + "'");

    std::atomic<bool> done{false};
    std::thread merge([&] {
        for (int i = 0; i < 20000; ++i)
            accounts->reloadObject(account);
        done = true;
    });
    int badTexts = 0;
    int badKeys = 0;
    while (!done) {
        const std::string name = account->name();
        const std::string description = account->description();
        badTexts +=
            (name != before && name != after) + (description != before && description != after);
        badKeys += account->primaryKey() != key;
    }
    merge.join();
    EXPECT_EQ(badTexts, 0);
    EXPECT_EQ(badKeys, 0);
    EXPECT_EQ(account->name(), before) << "nothing written off the main queue";
    runUntilIdle();
    EXPECT_EQ(account->name(), after);
    EXPECT_EQ(account->description(), after);
    EXPECT_EQ(accounts->account(key), account);
}

TEST_F(AccountStorageTest, TheStoreStopsAndDrainsTheRecountsBeforeItGoes) {
    // A recount asks for the store on its own queue; the store, as it goes, stops that queue and
    // waits for it, so no recount is left to ask while the store clears the logic's reference.
    auto accounts = store->getLogicForType<Balance>();
    std::vector<std::shared_ptr<Balance>> added;
    for (int index = 0; index < 20; ++index) {
        auto account = std::make_shared<Balance>();
        account->setName("Account " + std::to_string(index));
        ASSERT_TRUE(accounts->addObject(account));
        added.push_back(account);
    }
    runUntilIdle();
    // The queue is held by an operation that ends when it is cancelled (or released below), so
    // the recounts are still waiting when the store goes.
    std::atomic<bool> release{false};
    auto queue = accounts->getSumQueue();
    queue->addOperation([&](platform::Operation& operation) {
        while (!operation.isCancelled() && !release)
            std::this_thread::yield();
    });
    for (const auto& account : added)
        accounts->calcSum(account);

    setOpenDataStore({});
    store->closeDatabase();
    std::weak_ptr<BaseProvider> gone = store;
    store.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(queue->operationCount(), 0u) << "every queued recount was stopped with the store";
    EXPECT_EQ(accounts->provider(), nullptr);
    release = true;
    queue->waitUntilAllOperationsAreFinished();
}

} // namespace
} // namespace ledrix::testing
