// Storing accounts: links and change records written with the row, removal against soft delete,
// the opening balance and adjustments going and coming back with their account, retiring by
// posting left alone, links that survive an edit which never loaded them, failed writes followed
// by nothing, the last import batch and the delegate.
#include "logic/account_test_support.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/payee_logic.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Receives the balance notifications of the account logic and remembers how many came and whether
// they all arrived on the main thread.
class CountingDelegate : public BalanceLogicDelegate {
public:
    void balanceChange() override {
        ++calls;
        // Once a call has come from another thread the flag stays false, so a later correct call
        // cannot hide it.
        onMainThread = onMainThread && platform::Queue::isMainThread();
    }
    int calls = 0;
    bool onMainThread = true;
};

// Needs no base class: it is registered with addTarget through a pointer to its member function, a
// separate route from the delegate.
class CountingObserver {
public:
    void reload() { ++reloads; }
    int reloads = 0;
};

class AccountChangesTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        delegate = std::make_shared<CountingDelegate>();
        accounts->setDelegate(delegate);
    }
    // The flow type is 0 for the income category and 1 for the outcome categories used in these
    // tests.
    std::shared_ptr<Categories> category(const std::string& name, std::int32_t flowType) {
        auto c = std::make_shared<Categories>();
        c->setName(name);
        c->setFlowType(flowType);
        c->setCategoryArray(Categories::CategoryList{});
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(c));
        return c;
    }
    // A new account with an opening balance and an adjustment, both stored.
    std::shared_ptr<Balance> accountWithSystemRows(const std::string& name, std::int32_t kind) {
        auto account = addAccount(name, kind);
        // The dates 1000 and 2000 fix the order in which systemRows returns the two: opening
        // balance first, adjustment second.
        EXPECT_TRUE(save(make(7, 100, 1000, account)));
        EXPECT_TRUE(save(make(8, -20, 2000, account)));
        return account;
    }
    // Gives each link as "asset>liability;" using the current names, so a rename shows up here
    // too. The inner joins leave out a link when either account row is missing, so an empty result
    // alone does not prove that the link table is empty.
    std::string linkRows() {
        std::string text;
        for (const auto& row : rows("SELECT a.`name`, l.`name` FROM `assetsLiabilities` "
                                    "JOIN `balance` a ON a.`primaryKey`=`assetsPrimaryKey` "
                                    "JOIN `balance` l ON l.`primaryKey`=`liabilitiesPrimaryKey` "
                                    "ORDER BY 1, 2"))
            text += row[0] + ">" + row[1] + ";";
        return text;
    }
    std::string deletedFlag(const Balance& account) {
        return scalar("SELECT `isDeleted` FROM `balance` WHERE `primaryKey`='" +
                      account.primaryKey() + "'");
    }

    // The test owns the delegate, since the logic does not retain it.
    std::shared_ptr<CountingDelegate> delegate;
};

TEST_F(AccountChangesTest, AddWritesRowLinksCategoriesAndChangeRecordThenTellsEveryone) {
    auto observer = std::make_shared<CountingObserver>();
    accounts->addTarget(observer, &CountingObserver::reload);
    auto salary = category("Salary", 0);
    auto house = addAccount("House", Balance::kAsset);
    auto mortgage = std::make_shared<Balance>();
    mortgage->setName("Mortgage");
    mortgage->setBalanceType(Balance::kLiability);
    mortgage->setLinksArray({house});
    mortgage->setIncomeCategoryArray({salary});
    // The counters are read only now because storing the category and the house may already have
    // raised them. The checks below compare against these values and not against zero.
    const std::size_t sentBefore = cloud->sent.size();
    const int reloadsBefore = observer->reloads;
    const int callsBefore = delegate->calls;
    ASSERT_TRUE(accounts->addObject(mortgage));
    runUntilIdle();

    EXPECT_EQ(linkRows(), "House>Mortgage;");
    EXPECT_EQ(scalar("SELECT `categoryPrimaryKey` FROM `balanceIncomeCategory` WHERE "
                     "`balanceItemPrimaryKey`='" +
                     mortgage->primaryKey() + "'"),
              salary->primaryKey());
    // In the journal 1 marks an added record, 2 an edited or soft-deleted one and 3 a removed one.
    EXPECT_EQ(syncAction(mortgage->primaryKey()), "1");
    // One message goes out for the whole save, although it wrote an account row, a link row and a
    // category row.
    EXPECT_EQ(cloud->sent.size(), sentBefore + 1);
    EXPECT_EQ(observer->reloads, reloadsBefore + 1);
    EXPECT_EQ(delegate->calls, callsBefore + 1);
    // Shared pointers compare by address, so the logic must return the very object that was stored
    // and not an equal copy.
    EXPECT_EQ(accounts->account(mortgage->primaryKey()), mortgage);

    // The other side reads the link back, each side from its own column.
    accounts->loadLinksArray(house);
    ASSERT_EQ(house->linksArray().size(), 1u);
    EXPECT_EQ(house->linksArray()[0], mortgage);
    accounts->loadCategoryLinks(house);
    // The income category was given to the mortgage; being linked to it does not pass the category
    // on to the house.
    EXPECT_TRUE(house->incomeCategoryArray().empty());
}

TEST_F(AccountChangesTest, DeleteRemovesOnlyUnusedAccountsOfNeverSynchronisedProfiles) {
    struct Case {
        const char* name;
        bool inUse;
        std::int32_t syncCount;
        bool removed;
    };
    // A row is really removed only when both conditions hold: no use and a sync count of zero. The
    // opening balance and the adjustment do not count as use, since the first case has both and is
    // still removed.
    const Case cases[] = {
        {"unused, never synchronised", false, 0, true},
        {"unused, synchronised", false, 2, false},
        {"in use, never synchronised", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->info.syncCount = c.syncCount;
        // Earlier rounds leave accounts in the same database, so each round adds the case name to
        // keep its own apart.
        auto wallet = accountWithSystemRows(std::string("Wallet ") + c.name, Balance::kCash);
        auto loan = addAccount(std::string("Loan ") + c.name, Balance::kLiability);
        wallet->setLinksArray({loan});
        ASSERT_TRUE(accounts->editObject(wallet));
        if (c.inUse) {
            // An ordinary transaction is what puts the account in use. Its type is not one of the
            // two that systemRows reads, so the expected rows below are the same in all three
            // cases.
            ASSERT_TRUE(save(make(0, 5, 3000, wallet)));
        }
        const int callsBefore = delegate->calls;

        ASSERT_TRUE(accounts->deleteObject(wallet));
        // Either way its opening balance and adjustment are soft-deleted, each journalled.
        EXPECT_EQ(systemRows(*wallet),
                  (Rows{{"1000.0", "100.0", "1",
                         "F3A0E5DC-2BED-11DE-A1C2-"
                         "7DA455D89593",
                         "0.0"},
                        {"2000.0", "-20.0", "1", "F9EA3B78-2BED-11DE-829A-8CA455D89593", "0.0"}}));
        // The list in memory must agree with the table: the wallet's system transactions may no
        // longer appear in it, while its ordinary one may.
        for (const auto& record : transactions->arrayAllObject()) {
            auto t = std::dynamic_pointer_cast<Transaction>(record);
            EXPECT_FALSE(t->cashFlow() == wallet &&
                         t->transactionType()->isSystemTransactionType());
        }
        EXPECT_EQ(delegate->calls, callsBefore + 1);
        if (c.removed) {
            EXPECT_EQ(deletedFlag(*wallet), "<none>");
            // A single "3" shows that the records from adding and editing the wallet were not kept
            // beside the removal.
            EXPECT_EQ(syncAction(wallet->primaryKey()), "3");
            EXPECT_FALSE(store->getObject(wallet->primaryKey()));
            continue;
        }
        EXPECT_TRUE(wallet->isDeleted());
        EXPECT_EQ(deletedFlag(*wallet), "1");
        EXPECT_EQ(syncAction(wallet->primaryKey()), "2");
        // A user-deleted account gives up its links for good.
        EXPECT_TRUE(wallet->linksArray().empty());
        // The link table is counted directly because linkRows would also skip a link that merely
        // lacks one of its accounts.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM `assetsLiabilities` WHERE `assetsPrimaryKey`='" +
                         wallet->primaryKey() + "'"),
                  "0");

        ASSERT_TRUE(accounts->restoreObject(wallet));
        EXPECT_FALSE(wallet->isDeleted());
        EXPECT_EQ(deletedFlag(*wallet), "0");
        // Restoring the account clears the flag of its opening balance and adjustment as well, in
        // the table and not only in memory.
        for (const auto& row : systemRows(*wallet))
            EXPECT_EQ(row[2], "0");
        // The wallets of earlier rounds count here too: each was either removed outright or
        // restored.
        EXPECT_EQ(names(accounts->arrayDeletedCashAssets()), std::vector<std::string>{});
    }
}

TEST_F(AccountChangesTest, RetiringASoldAssetLeavesLinksAndSystemTransactionsAlone) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto house = accountWithSystemRows("House", Balance::kAsset);
    auto mortgage = addAccount("Mortgage", Balance::kLiability);
    house->setLinksArray({mortgage});
    ASSERT_TRUE(accounts->editObject(house));
    // Read after the edit that stored the link, so any difference later can come only from the
    // sale.
    const std::string changesBefore = syncAction(house->primaryKey());

    auto sale = make(4, 1200, 5000, cash);
    sale->setAssets(house);
    // Unlike save(), this posts the transaction, and it is the posting that retires the sold
    // house.
    ASSERT_TRUE(transactions->addWithRegisteredObject(sale, false));
    ASSERT_TRUE(house->isDeleted());
    EXPECT_EQ(deletedFlag(*house), "1");
    // The query ignores the deleted flag, so the link is visible here although the house is
    // retired.
    EXPECT_EQ(linkRows(), "House>Mortgage;");
    for (const auto& row : systemRows(*house))
        EXPECT_EQ(row[2], "0");
    // Retiring writes no change record for the house, in contrast to a deletion through
    // deleteObject.
    EXPECT_EQ(syncAction(house->primaryKey()), changesBefore);
    EXPECT_EQ(names(accounts->arrayDeletedAssets()), std::vector<std::string>{"House"});

    // Edits of the other side keep the link to the retired asset, which the user cannot see
    // while deleted records are hidden; once they are shown it is there.
    accounts->loadLinksArray(mortgage);
    // An empty array here means hidden, not absent: the link row is still in the table.
    EXPECT_TRUE(mortgage->linksArray().empty());
    mortgage->setName("Mortgage 2");
    ASSERT_TRUE(accounts->editObject(mortgage));
    // The new name proves that the edit was written, and the remaining link that an array which
    // left out a hidden account was not taken as a request to unlink it.
    EXPECT_EQ(linkRows(), "House>Mortgage 2;");
    settings->setShowDeletedRecords(true);
    accounts->loadLinksArray(mortgage);
    ASSERT_EQ(mortgage->linksArray().size(), 1u);
    EXPECT_EQ(mortgage->linksArray()[0], house);
    // The link is now loaded and visible, so emptying the array is a real removal and the next
    // edit must carry it out.
    mortgage->setLinksArray({});
    ASSERT_TRUE(accounts->editObject(mortgage));
    EXPECT_EQ(linkRows(), "");
}

TEST_F(AccountChangesTest, EditOfAnAccountWhoseLinksWereNeverLoadedKeepsThem) {
    auto food = category("Food", 1);
    auto house = addAccount("House", Balance::kAsset);
    auto mortgage = std::make_shared<Balance>();
    mortgage->setName("Mortgage");
    mortgage->setBalanceType(Balance::kLiability);
    mortgage->setLinksArray({house});
    mortgage->setOutcomeCategoryArray({food});
    ASSERT_TRUE(accounts->addObject(mortgage));
    const std::string mortgageKey = mortgage->primaryKey();
    // As after opening the profile again: the objects are read from their rows.
    accounts->clearArrays();
    // The store's registered objects have to go as well as the logic's arrays. Otherwise account()
    // below could return the old object, whose links are already set, and the test would prove
    // nothing.
    store->removeObjectForKey(house->primaryKey());
    store->removeObjectForKey(mortgageKey);
    mortgage.reset();
    auto read = accounts->account(mortgageKey);
    ASSERT_TRUE(read);
    // The precondition of the test: the array is empty only because nothing has loaded it, while
    // the table still holds the link.
    ASSERT_TRUE(read->linksArray().empty());

    read->setName("Mortgage 2");
    ASSERT_TRUE(accounts->editObject(read));
    EXPECT_EQ(linkRows(), "House>Mortgage 2;");
    // Category links follow the same rule as account links: saving an object that never loaded
    // them leaves the row alone.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `balanceOutcomeCategory`"), "1");
    // Renumbering for a new account edits every other account of the kind the same way.
    auto fresh = std::make_shared<Balance>();
    fresh->setBalanceType(Balance::kLiability);
    // The new account itself is not stored here; only the existing liability is saved again, still
    // without its links loaded by the test.
    ASSERT_TRUE(accounts->editIndexOtherForAdd(fresh));
    EXPECT_EQ(linkRows(), "House>Mortgage 2;");
    // A change of the links made after loading them is what gets stored.
    accounts->loadLinksArray(read);
    ASSERT_EQ(read->linksArray().size(), 1u);
    // The array is as empty as it was before the first edit, yet this time the link must go,
    // because it had been loaded beforehand.
    read->setLinksArray({});
    ASSERT_TRUE(accounts->editObject(read));
    EXPECT_EQ(linkRows(), "");
}

TEST_F(AccountChangesTest, ReceivedChangeBringsItsLinksAndJournalsItsSystemRowsApart) {
    auto wallet = accountWithSystemRows("Wallet", Balance::kCash);
    auto loan = addAccount("Loan", Balance::kLiability);
    // Builds what another device would send: a separate object under the wallet's key, together
    // with the change record that came with it. The wallet held by the test is not touched, so the
    // results are read from the tables by key.
    auto received = [&](bool deleted, double date) {
        auto copy = std::make_shared<Balance>(wallet->primaryKey());
        copy->setName("Wallet (phone)");
        copy->setCurrency(store->currency);
        copy->setIsDeleted(deleted);
        copy->setLinksArray({loan});
        auto change = store->getLogicForType<Sync>()->newSync();
        change->tableName = "balance";
        change->itemId = wallet->primaryKey();
        // The action is Edited in both calls. A deletion travels as a change of the record's
        // deleted flag.
        change->action = SyncAction::Edited;
        change->systemDate = platform::Date(date);
        return std::pair{copy, SyncWriteOptions::fromSync(change)};
    };
    // The record's links are stored as they came, not read back from the tables.
    auto [live, liveOptions] = received(false, 5000);
    ASSERT_TRUE(accounts->editObject(live, liveOptions));
    EXPECT_EQ(linkRows(), "Wallet (phone)>Loan;");
    // The stored date is the 5000 of the received record, so the journal took that record over and
    // did not write one with a local date.
    EXPECT_EQ(
        scalar("SELECT `systemDate` FROM `sync` WHERE `itemId`='" + wallet->primaryKey() + "'"),
        "5000.0");

    // Deleted on the other device: the account's journal row is the received one; each system
    // transaction gets a change record of its own, not the account's.
    auto [gone, goneOptions] = received(true, 6000);
    ASSERT_TRUE(accounts->editObject(gone, goneOptions));
    EXPECT_EQ(deletedFlag(*wallet), "1");
    // The copy still carried the loan in its links, but a deleted account keeps none, so the array
    // is not stored this time.
    EXPECT_EQ(linkRows(), "");
    // Joining on the item's own key finds the records that belong to the transactions themselves.
    // Two rows mean one edit record each for the opening balance and the adjustment.
    EXPECT_EQ(rows("SELECT s.`tableName`, s.`action` FROM `sync` s JOIN `transactions` t ON "
                   "t.`primaryKey`=s.`itemId` WHERE t.`cashFlowPrimaryKey`='" +
                   wallet->primaryKey() + "' AND t.`isDeleted`=1"),
              (Rows{{"transactions", "2"}, {"transactions", "2"}}));
    // The second received record has taken the place of the first: the date has moved from 5000 to
    // 6000.
    EXPECT_EQ(
        scalar("SELECT `systemDate` FROM `sync` WHERE `itemId`='" + wallet->primaryKey() + "'"),
        "6000.0");
}

TEST_F(AccountChangesTest, FailedWritesAreFollowedByNothing) {
    auto observer = std::make_shared<CountingObserver>();
    accounts->addTarget(observer, &CountingObserver::reload);
    auto house = addAccount("House", Balance::kAsset);
    // Notifications still queued from adding the house must arrive before the counters are read,
    // or they would later look like the result of the failed write.
    runUntilIdle();
    const std::size_t sentBefore = cloud->sent.size();
    const int reloadsBefore = observer->reloads;
    const int callsBefore = delegate->calls;

    // The link row is refused after the account's own row went in: all of it is rolled back.
    execute("CREATE TRIGGER refuse_link BEFORE INSERT ON `assetsLiabilities` BEGIN "
            "SELECT RAISE(ABORT, 'disk full'); END");
    auto loan = std::make_shared<Balance>();
    loan->setName("Loan");
    loan->setBalanceType(Balance::kLiability);
    loan->setLinksArray({house});
    // In SQLite, ABORT undoes only the statement that failed. The account row inserted before it
    // disappears only if the whole save runs in one transaction that is rolled back.
    EXPECT_FALSE(accounts->addObject(loan));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `balance` WHERE `name`='Loan'"), "0");
    EXPECT_EQ(syncAction(loan->primaryKey()), "");
    // The failure must leave no trace in memory either: neither the store's objects nor the list
    // of liabilities may know the loan.
    EXPECT_FALSE(store->getObject(loan->primaryKey()));
    EXPECT_TRUE(accounts->arrayLiabilities().empty());
    runUntilIdle();
    EXPECT_EQ(cloud->sent.size(), sentBefore);
    EXPECT_EQ(observer->reloads, reloadsBefore);
    EXPECT_EQ(delegate->calls, callsBefore);

    // Soft delete whose system transaction cannot be written: the account stays live.
    auto wallet = accountWithSystemRows("Wallet", Balance::kCash);
    // A sync count above zero forces the soft delete. With zero, this unused wallet would be
    // removed outright and the case would not be reached.
    store->info.syncCount = 1;
    runUntilIdle();
    // Fresh counts are needed because storing the wallet has raised the earlier ones.
    const std::size_t sentAfterWallet = cloud->sent.size();
    const int reloadsAfterWallet = observer->reloads;
    const int callsAfterWallet = delegate->calls;
    // Only updates are refused, so the wallet's two transactions could be inserted beforehand, and
    // the attempt to flag them as deleted is what fails.
    execute("CREATE TRIGGER refuse_transaction BEFORE UPDATE ON `transactions` BEGIN "
            "SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(accounts->deleteObject(wallet));
    runUntilIdle();
    EXPECT_FALSE(wallet->isDeleted());
    EXPECT_EQ(deletedFlag(*wallet), "0");
    for (const auto& row : systemRows(*wallet))
        EXPECT_EQ(row[2], "0");
    // The transactions held in memory must not keep a deleted flag that the table never received.
    for (const auto& t : transactions->arrayObject())
        EXPECT_FALSE(std::dynamic_pointer_cast<Transaction>(t)->isDeleted());
    // The only record is the one from adding the wallet; the failed deletion has left none.
    EXPECT_EQ(syncAction(wallet->primaryKey()), "1");
    EXPECT_EQ(names(accounts->arrayCashAssets()), std::vector<std::string>{"Wallet"});
    EXPECT_EQ(cloud->sent.size(), sentAfterWallet);
    EXPECT_EQ(observer->reloads, reloadsAfterWallet);
    EXPECT_EQ(delegate->calls, callsAfterWallet);
}

TEST_F(AccountChangesTest, CategoryOfOneImportedRowPassesToItsLikeRows) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto food = category("Food", 1);
    auto shop = std::make_shared<Payee>();
    shop->setName("Shop");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(shop));
    // Stores an imported transaction in the wallet with the same sum and date each time. The rows
    // therefore differ only in type, payee, description and the payee identifier given by the
    // bank.
    auto imported = [&](std::int32_t type, const std::shared_ptr<Payee>& payee,
                        const std::string& description, const std::string& bankPayee) {
        auto t = make(type, 10, 1000, wallet);
        t->setTransactionClassType(Transaction::kImported);
        t->setPayee(payee);
        t->setDescription(description);
        t->ofx().payeeId = bankPayee;
        EXPECT_TRUE(save(t));
        return t;
    };
    auto chosen = imported(0, shop, "", "");
    auto samePayee = imported(0, shop, "", "");
    auto incomeSide = imported(1, shop, "", "");
    auto transfer = imported(2, shop, "", "");
    auto noPayeeNoText = imported(0, nullptr, "", ""); // alike on nothing
    auto sameBankPayee = imported(0, nullptr, "", "B-17");
    auto otherBankPayee = imported(0, nullptr, "", "B-18");
    // Set after saving so that the chosen row resembles two others in different ways: samePayee
    // through the payee and sameBankPayee through the bank's identifier.
    chosen->ofx().payeeId = "B-17";
    const std::vector<std::shared_ptr<Transaction>> batch = {
        chosen, samePayee, incomeSide, transfer, noPayeeNoText, sameBankPayee, otherBankPayee};

    // Nothing happens with the mode off or for a transfer; the mode is off afterwards.
    accounts->setLastImportedArray(batch);
    chosen->setCategory(food);
    EXPECT_FALSE(accounts->checkTransactionIfContainsLastImported(chosen));
    // The mode lasts for one check. Even the refused transfer switches it off, which is why it is
    // set again before the call that should succeed.
    accounts->setShowLastImportedMode(true);
    transfer->setCategory(food);
    EXPECT_FALSE(accounts->checkTransactionIfContainsLastImported(transfer));
    EXPECT_FALSE(accounts->showLastImportedMode());
    // The category was set only to try the transfer. It has to be cleared, since the transfer must
    // be without one in the final check.
    transfer->setCategory(nullptr);

    accounts->setShowLastImportedMode(true);
    EXPECT_TRUE(accounts->checkTransactionIfContainsLastImported(chosen));
    EXPECT_FALSE(accounts->showLastImportedMode());
    EXPECT_EQ(samePayee->category(), food);
    EXPECT_EQ(sameBankPayee->category(), food);
    // Each row fails for its own reason: incomeSide shares the payee but has another type,
    // transfer is a transfer, noPayeeNoText has nothing to compare by, and otherBankPayee carries
    // B-18 instead of B-17.
    for (const auto& untouched : {incomeSide, transfer, noPayeeNoText, otherBankPayee})
        EXPECT_FALSE(untouched->category());
    // The two rows are samePayee and sameBankPayee. The chosen transaction got its category only
    // in memory, and this call does not store it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` WHERE `categoryPrimaryKey`='" +
                     food->primaryKey() + "'"),
              "2");
    // The like row was saved as a proper edit: its record now reads 2 in place of the 1 from when
    // it was added.
    EXPECT_EQ(syncAction(samePayee->primaryKey()), "2");
}

TEST_F(AccountChangesTest, DelegateIsToldOnTheMainThreadOnly) {
    const int before = delegate->calls;
    // The task holds its own shared pointer to the logic, so the object stays alive until the task
    // has run on the other queue.
    platform::Queue::global().async([logic = accounts] { logic->sendDelegate(); });
    runUntilIdle();
    EXPECT_EQ(delegate->calls, before + 1);
    EXPECT_TRUE(delegate->onMainThread);
    // Not retained: a screen that went away is not called.
    delegate.reset();
    // The counter went away with the delegate, so there is nothing left to compare; the test
    // passes if this call simply returns.
    accounts->sendDelegate();
}

} // namespace
} // namespace ledrix::testing
