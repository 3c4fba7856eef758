// The merge engine on received records: what it refuses, how transactions find their twins and
// wait for what they refer to, plan lines, currencies and the sync indicator.
#include "sync/books_on_two_devices.h"

#include "exchange/import/import_services.h"
#include "exchange/import/import_transaction_log.h"
#include "exchange/import/ofx_balance.h"
#include "logic/accounts/direct_connect_hand_off.h"

#include "logic/import/ofx_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/currency_logic.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/ofx.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/record_keys.h"
#include "sync/merge_engine.h"
#include "sync/sync_indicator.h"

#include "platform/foundation/file_manager.h"

#include "logic/import/ofx_logic.h"
#include "store/ofx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ledrix::testing {
namespace {

// Fixture for merges between the two devices. Its helpers make plans, occurrences and change
// records on one device and merge changes on the tablet, and it counts how often the sync
// indicator is raised and lowered during a test.
class MergeEngineTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Both handlers capture this fixture, so they must not outlive it; TearDown takes them out
        // again.
        setSyncIndicatorHandlers({[this] { ++raised; }, [this] { ++lowered; }});
    }
    void TearDown() override {
        // Taken out before the comparison and before the base class tears down, so a later raise
        // cannot reach the counters of a fixture that is going away.
        setSyncIndicatorHandlers({});
        EXPECT_EQ(raised, lowered) << "every raise of the sync indicator is lowered";
        ExchangeTest::TearDown();
    }
    // The journal row of a record on `from`, with the record attached as it would travel.
    std::shared_ptr<Sync> travelling(Device& from, const std::shared_ptr<BaseSyncObject>& record) {
        // The record is attached as it is, not copied. A test that needs the separate object
        // another device would decode replaces it with a copy; otherwise both devices would share
        // one object and an edit on the phone would show on the tablet without a merge.
        auto change = from.journal->getSync(record->primaryKey());
        // This expectation does not stop the test: a missing journal row is reported and null is
        // returned, so a caller that goes on to use the change may assert on it first.
        EXPECT_TRUE(change);
        if (change)
            change->object = record;
        return change;
    }
    // Adds a planned transaction of 30 on the given account. The call of use is not undone, so a
    // caller must call it again before it works on the other device.
    std::shared_ptr<Transaction> plan(Device& device, const std::string& accountKey, double date) {
        use(device);
        auto t = std::make_shared<Transaction>();
        auto types = device.store->getLogicForType<TransactionType>();
        t->setTransactionType(
            types->transactionType(*TransactionType::primaryKeyForIndentifier(0)));
        t->setSum(30);
        t->setDate(platform::Date(date));
        t->setTransactionClassType(Transaction::kPlanned);
        t->setCashFlow(device.store->getLogicForType<Balance>()->account(accountKey));
        EXPECT_TRUE(device.store->getLogicForType<Transaction>()->addObject(t));
        return t;
    }
    // Registers a transaction that fulfils a plan on one date. It has the same type, sum and
    // account as the helper above gives the plan, and what ties it to the plan is the plan's key
    // together with the plan date.
    std::shared_ptr<Transaction> occurrence(Device& device, const Transaction& planned,
                                            double planDate) {
        use(device);
        auto t = std::make_shared<Transaction>();
        auto types = device.store->getLogicForType<TransactionType>();
        t->setTransactionType(
            types->transactionType(*TransactionType::primaryKeyForIndentifier(0)));
        t->setSum(30);
        t->setDate(platform::Date(planDate));
        t->setPlanPrimaryKey(planned.primaryKey());
        t->setPlanDate(platform::Date(planDate));
        // The account is looked up again by its key in this device's store, so the plan passed in
        // may be an object of the other device, as when the tablet registers an occurrence of the
        // phone's plan.
        t->setCashFlow(
            device.store->getLogicForType<Balance>()->account(planned.cashFlow()->primaryKey()));
        EXPECT_TRUE(
            device.store->getLogicForType<Transaction>()->addWithRegisteredObject(t, false));
        return t;
    }
    // Gives one line for each transaction, sorted by key. Two devices with the same rows thus give
    // equal texts whatever the order in which the rows were merged, and a failed comparison shows
    // which row differs.
    std::string transactionRows(Device& device) {
        std::string text;
        for (const auto& row :
             rows(device, "SELECT primaryKey, planPrimaryKey, transactionClassType, isDeleted "
                          "FROM transactions WHERE " kNotOpening " ORDER BY primaryKey"))
            text += row[0] + " " + row[1] + " " + row[2] + " " + row[3] + "\n";
        return text;
    }
    // How received changes are merged: one by one, or many in one savepoint (as the cloud's
    // parse and the exchange merge them) that commits or rolls back.
    enum class Mode { OneByOne, Batch, BatchRolledBack };
    // Tests walk the modes in this order. The rolled-back batch comes last, so the values it must
    // leave in place are those of a merge that was committed just before it.
    static constexpr Mode kModes[] = {Mode::OneByOne, Mode::Batch, Mode::BatchRolledBack};
    static const char* modeName(Mode mode) {
        return mode == Mode::OneByOne ? "alone"
               : mode == Mode::Batch  ? "in a batch"
                                      : "rolled back";
    }
    // Merges the changes on the tablet as `mode` says; each one must be applied.
    void mergeOnTablet(const std::vector<std::shared_ptr<Sync>>& changes, Mode mode) {
        // Merging needs the tablet in use, and it stays so afterwards; a loop that goes on with
        // the phone calls use again.
        use(tablet());
        SyncMergeLogic merge(tablet().journal);
        auto mergeAll = [&] {
            for (const auto& change : changes)
                EXPECT_TRUE(merge.syncObject(change, nullptr, false)) << change->tableName;
        };
        if (mode == Mode::OneByOne) {
            mergeAll();
        } else {
            const bool commit = mode == Mode::Batch;
            // The value returned by the block decides between commit and rollback, and
            // performInSavepoint must hand that value back. Each single merge has to succeed in
            // both batch modes; what differs is the fate of the savepoint as a whole.
            EXPECT_EQ(tablet().store->performInSavepoint([&] {
                mergeAll();
                return commit;
            }),
                      commit);
        }
        // Local objects may take the merged values in work that waits on the main queue. Without
        // this run a caller could compare them while they still show the old values.
        runUntilIdle();
    }
    // A new fixture object is made for each test, so both counters start at zero without a reset
    // in SetUp.
    int raised = 0;
    int lowered = 0;
};

TEST_F(MergeEngineTest, RefusesRecordsThatDoNotMatchTheirChangeRecord) {
    auto payee = addPayee(phone(), "Grocer");
    auto change = travelling(phone(), payee);
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    // The books and the number of journal rows are kept as one text. The same expression after the
    // loop must give the same text, which shows that a refused change leaves neither a record nor
    // a journal row behind.
    const std::string before = books(tablet()) + scalar(tablet(), "SELECT count(*) FROM sync");

    struct Case {
        const char* name;
        std::function<void(Sync&)> craft;
    } cases[] = {
        {"a payee under table balance", [](Sync& c) { c.tableName = "balance"; }},
        {"an unknown table", [](Sync& c) { c.tableName = "account"; }},
        {"a key that differs from the item key",
         [](Sync& c) { c.itemId = "11111111-2222-3333-4444-555555555555"; }},
        {"an item key with a control character", [](Sync& c) { c.itemId += "\n"; }},
        {"an unknown action", [](Sync& c) { c.action = 9; }},
    };
    for (auto& row : cases) {
        // A fresh copy for each row keeps the alterations from adding up: each case differs from
        // the valid change in one field, so its refusal can be put down to that field.
        auto crafted = std::make_shared<Sync>(*change);
        row.craft(*crafted);
        EXPECT_FALSE(merge.syncObject(crafted, nullptr, false)) << row.name;
        // The result reads the other way round from syncObject: a true value means that there is a
        // reason to refuse the change, a false one that it may pass.
        EXPECT_TRUE(SyncMergeLogic::checkReceivedChange(*crafted)) << row.name;
    }
    EXPECT_EQ(books(tablet()) + scalar(tablet(), "SELECT count(*) FROM sync"), before);

    // A record without a key takes the item key.
    auto keyless = std::make_shared<Sync>(*change);
    keyless->object = std::make_shared<Payee>(std::string());
    keyless->object->setName("Grocer");
    // The check also completes the record: it writes the item key into a payee whose own key is
    // empty. The key can therefore be compared only after this call.
    EXPECT_FALSE(SyncMergeLogic::checkReceivedChange(*keyless));
    EXPECT_EQ(keyless->object->primaryKey(), payee->primaryKey());
}

TEST_F(MergeEngineTest, OccurrenceInAnEarlierFileThanItsPlanIsApplied) {
    auto wallet = addAccount(phone(), "Wallet");
    // Shared before the plan is made, so the tablet knows the wallet but neither the plan nor its
    // occurrence. Both have to come from the two archives below.
    shareBooks();
    advance(60);
    auto planned =
        plan(phone(), wallet->primaryKey(), platform::Date::now().timeIntervalSince1970());
    auto paid = occurrence(phone(), *planned, planned->date()->timeIntervalSince1970());

    // transactions_0 holds the occurrence, transactions_1 its plan.
    use(phone());
    // Files left in the send or receive folder by the sharing above could bring the plan in early,
    // so both folders are emptied before the hand-made archives travel.
    BluetoothSyncLogic::clearPath(phone().payload->sendPath());
    std::vector<std::shared_ptr<Sync>> first{travelling(phone(), paid)};
    std::vector<std::shared_ptr<Sync>> second{travelling(phone(), planned)};
    ASSERT_TRUE(phone().payload->writeArchive(first, "transactions", 0));
    ASSERT_TRUE(phone().payload->writeArchive(second, "transactions", 1));
    BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(transactionRows(tablet()), transactionRows(phone()));
    // Two empty lists would also compare equal; finding the key shows that the occurrence really
    // arrived.
    EXPECT_NE(transactionRows(tablet()).find(paid->primaryKey()), std::string::npos);
}

TEST_F(MergeEngineTest, OccurrenceRegisteredOnBothDevicesEndsUnderTheReceivedKey) {
    auto wallet = addAccount(phone(), "Wallet");
    advance(60);
    auto planned =
        plan(phone(), wallet->primaryKey(), platform::Date::now().timeIntervalSince1970());
    // Shared after the plan is made, so both devices hold it and each can register the same due
    // date on its own, under a key of its own.
    shareBooks();
    const double due = planned->date()->timeIntervalSince1970();
    advance(10);
    // The plan dates of the twins differ by 3 * 3600 = 10800 seconds. The match must therefore not
    // ask for equal times, or the tablet would end up with two occurrences.
    auto onTablet = occurrence(tablet(), *planned, due + 3 * 3600);
    // The clock moves on between the two registrations, which makes the phone's the later one.
    advance(10);
    auto onPhone = occurrence(phone(), *planned, due);
    ASSERT_NE(onPhone->primaryKey(), onTablet->primaryKey());

    EXPECT_TRUE(exchange(phone(), tablet()));
    // group_concat joins the keys of all rows of the plan with commas. If both twins survived, the
    // text would hold two keys and differ from the phone's single key, so this one comparison
    // checks the number of rows as well as the key.
    EXPECT_EQ(scalar(tablet(), "SELECT group_concat(primaryKey) FROM transactions WHERE "
                               "planPrimaryKey='" +
                                   planned->primaryKey() + "'"),
              onPhone->primaryKey());
    EXPECT_EQ(transactionRows(tablet()), transactionRows(phone()));
}

TEST_F(MergeEngineTest, OpeningBalanceReceivedWithALaterDateKeepsTheEarlierDate) {
    auto wallet = addAccount(phone(), "Wallet");
    book(phone(), 10, wallet->primaryKey()); // the account's first transaction makes its opening
    shareBooks();
    use(tablet());
    auto transactions = tablet().store->getLogicForType<Transaction>();
    auto localOpening = transactions->openingTransaction(
        *tablet().store->getLogicForType<Balance>()->account(wallet->primaryKey()));
    ASSERT_TRUE(localOpening);
    // Read as the column's own text, so that it can be compared with the row after the exchange
    // without converting a date.
    const std::string localDate =
        scalar(tablet(), "SELECT date FROM transactions WHERE primaryKey='" +
                             localOpening->primaryKey() + "'");
    // One day is 86400 seconds. The phone's edit is thus the newer change and also carries the
    // later opening date, which separates the two questions: the change is accepted, yet its date
    // is not taken over.
    advance(86400);
    use(phone());
    auto opening = phone().store->getLogicForType<Transaction>()->openingTransaction(*wallet);
    ASSERT_TRUE(opening);
    opening->setSum(250);
    opening->setDate(platform::Date::now());
    ASSERT_TRUE(phone().store->getLogicForType<Transaction>()->editObject(opening));

    EXPECT_TRUE(exchange(phone(), tablet()));
    auto stored = rows(tablet(), "SELECT primaryKey, sum, date FROM transactions WHERE "
                                 "transactionTypePrimaryKey = "
                                 "'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'");
    // One row means that the received opening takes the place of the local one and does not stand
    // beside it. Key and sum are then the phone's, and the date is the one the tablet had before.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], opening->primaryKey());
    EXPECT_EQ(stored[0][1], "250.0");
    EXPECT_EQ(stored[0][2], localDate);
}

TEST_F(MergeEngineTest, UnknownCurrencyIsAddedNotDefault) {
    use(phone());
    auto currencies = phone().store->getLogicForType<Currency>();
    auto euro = std::make_shared<Currency>();
    euro->setKey("EUR");
    euro->setName("Euro");
    euro->setRate(0.8);
    euro->setIsDefault(true); // whatever the sender says, the receiver's default stays
    ASSERT_TRUE(currencies->addObject(euro));
    auto account = std::make_shared<Balance>();
    account->setName("Paris");
    account->setCurrency(currencies->currency("EUR"));
    ASSERT_TRUE(phone().store->getLogicForType<Balance>()->addObject(account));

    EXPECT_TRUE(exchange(phone(), tablet()));
    // Both marks are checked, because a wrong merge could set a second default as well as move the
    // only one: EUR arrives without the mark its sender gave it, and USD keeps its own.
    EXPECT_EQ(scalar(tablet(), "SELECT isDefault FROM currency WHERE key='EUR'"), "0");
    EXPECT_EQ(scalar(tablet(), "SELECT isDefault FROM currency WHERE key='USD'"), "1");
    // The account must still name EUR. Falling back to the receiver's default currency would turn
    // the same figures into another amount.
    EXPECT_EQ(scalar(tablet(), "SELECT currencyKey FROM balance WHERE primaryKey='" +
                                   account->primaryKey() + "'"),
              "EUR");
}

// Plan lines do not follow the rule that the account and transaction tests show, where a change
// that is not newer than the journal is refused. Here the received line is applied whatever the
// local journal says.
TEST_F(MergeEngineTest, PlanLineIsAppliedAlthoughTheLocalJournalIsNewerAndDeletionsTravel) {
    auto food = addCategory(phone(), "Food");
    shareBooks();
    use(phone());
    auto plans = phone().store->getLogicForType<PlanItem>();
    auto rule = std::make_shared<Periodicity>();
    auto line = std::make_shared<PlanItem>();
    const platform::Date begin = platform::Date::now();
    ASSERT_TRUE(plans->savePlanItem(line, food, 200, nullptr, nullptr, phone().store->currency,
                                    begin, std::nullopt, *rule));
    ASSERT_TRUE(exchange(phone(), tablet()));
    ASSERT_EQ(
        scalar(tablet(), "SELECT sum FROM planItem WHERE primaryKey='" + line->primaryKey() + "'"),
        "200.0");
    // Fetched before the tablet edits the line, so this change keeps a date that is older than the
    // tablet's journal row.
    auto sent = travelling(phone(), line);

    // The tablet changes the line later; the phone's older line is still applied.
    advance(60);
    use(tablet());
    auto tabletPlans = tablet().store->getLogicForType<PlanItem>();
    auto there = tabletPlans->planItem(line->primaryKey());
    ASSERT_TRUE(there);
    auto tabletFood = tablet().store->getLogicForType<Categories>()->category(food->primaryKey());
    // The stored sum goes from 200 to 300 here, and the merge below must bring it back to 200. Had
    // the older change been refused, the row would still show 300.
    ASSERT_TRUE(tabletPlans->savePlanItem(there, tabletFood, 300, nullptr, nullptr,
                                          tablet().store->currency, begin, std::nullopt,
                                          *there->periodicity()));
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(sent, nullptr, false));
    EXPECT_EQ(
        scalar(tablet(), "SELECT sum FROM planItem WHERE primaryKey='" + line->primaryKey() + "'"),
        "200.0");

    // A deleted line travels as a change record without a record.
    advance(60);
    use(phone());
    ASSERT_TRUE(plans->deleteObject(line));
    EXPECT_TRUE(exchange(phone(), tablet()));
    // The query does not look at a deletion mark, so 0 means that the row itself is gone; a line
    // that was merely marked would still count as 1.
    EXPECT_EQ(scalar(tablet(),
                     "SELECT count(*) FROM planItem WHERE primaryKey='" + line->primaryKey() + "'"),
              "0");
}

TEST_F(MergeEngineTest, ReceivedPayeeDeletionIsJournalledWithItsOwnDate) {
    auto payee = addPayee(phone(), "Grocer");
    shareBooks();
    advance(30);
    // The deletion is built by hand and carries no record. Key, table, action and date are all
    // that the merge gets.
    auto change = std::make_shared<Sync>();
    change->itemId = payee->primaryKey();
    change->tableName = "payee";
    change->action = SyncAction::Deleted;
    // The clock moved 30 seconds after the sharing and the date lies 10 before now, so the
    // deletion falls about 20 seconds after the sharing. It is newer than what the tablet knows,
    // yet differs from the time of the merge.
    change->systemDate = platform::Date(platform::Date::now().timeIntervalSince1970() - 10);
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE isDeleted = 0 AND primaryKey='" +
                                   payee->primaryKey() + "'"),
              "0");
    // The expected text starts with 3, the stored number of the deletion. Its date must be the one
    // set above; a journal row stamped with the time of the merge would be 10 seconds later and
    // fail.
    EXPECT_EQ(
        scalar(tablet(), "SELECT action || ' ' || systemDate FROM sync WHERE itemId='" +
                             payee->primaryKey() + "'"),
        "3 " + std::to_string(static_cast<long long>(change->systemDate->timeIntervalSince1970())) +
            ".0");
}

// A received deletion goes through the kind's own delete: the deleted default class hands its
// place to another one, as a deletion made here does.
TEST_F(MergeEngineTest, AReceivedDeletionOfTheDefaultClassLeavesAnotherOneTheDefault) {
    shareBooks();
    advance(30);
    const std::string defaultClass = "SELECT primaryKey FROM classType WHERE isDefault = 1 AND "
                                     "isDeleted = 0";
    const std::string deletedKey = scalar(tablet(), defaultClass);
    ASSERT_NE(deletedKey, "<none>");
    auto change = std::make_shared<Sync>();
    change->itemId = deletedKey;
    change->tableName = "classType";
    change->action = SyncAction::Deleted;
    change->systemDate = platform::Date::now();
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    const std::string nowDefault = scalar(tablet(), defaultClass);
    // Two checks are needed: the first fails when the deletion leaves no default at all, the
    // second when the deleted class still holds the place.
    EXPECT_NE(nowDefault, "<none>");
    EXPECT_NE(nowDefault, deletedKey);
}

TEST_F(MergeEngineTest, AnOlderChangeOfATransactionDeletedHereDoesNotBringItBack) {
    auto wallet = addAccount(phone(), "Wallet");
    auto rent = book(phone(), 12, wallet->primaryKey());
    shareBooks();
    // The phone's addition is fetched now and used twice below, first with its own date from
    // before the tablet's deletion and then with a later one.
    auto added = travelling(phone(), rent);
    ASSERT_TRUE(added);
    advance(60);
    use(tablet());
    auto transactions = tablet().store->getLogicForType<Transaction>();
    ASSERT_TRUE(transactions->deleteObject(transactions->transaction(rent->primaryKey())));
    const std::string journalled =
        "SELECT action FROM sync WHERE itemId='" + rent->primaryKey() + "'";
    // Rows are counted without regard to a deletion mark, so the 0 expected below says that
    // deleting a transaction removes its row. The journal row is then what remembers the deletion.
    const std::string kept =
        "SELECT count(*) FROM transactions WHERE primaryKey='" + rent->primaryKey() + "'";

    SyncMergeLogic merge(tablet().journal);
    // The addition is at least 60 seconds older than the deletion in the tablet's journal. It must
    // be refused, with the row still absent and the journal still at 3; otherwise a late file
    // would revive what the user deleted.
    EXPECT_FALSE(merge.syncObject(added, nullptr, false));
    EXPECT_EQ(scalar(tablet(), kept), "0");
    EXPECT_EQ(scalar(tablet(), journalled), "3");
    // A change made after the deletion is the newer one and wins.
    added->systemDate = platform::Date::now().addingTimeInterval(30);
    // Nothing but the date has changed since the refusal, so the date alone decides. The row is
    // made again from the attached record and the journal goes from 3 to 1.
    EXPECT_TRUE(merge.syncObject(added, nullptr, false));
    EXPECT_EQ(scalar(tablet(), kept), "1");
    EXPECT_EQ(scalar(tablet(), journalled), "1");
}

TEST_F(MergeEngineTest, ReceivedStatementEntryChangesReachTheirTable) {
    // The statement import's synchronised tables travel like the books' own.
    use(phone());
    auto entry = std::make_shared<Ofx>(BaseObject::generateNewPrimaryKey());
    entry->setFITID("20130501-1");
    entry->setPAYEE("Grocer");
    ASSERT_TRUE(phone().store->getLogicForType<Ofx>()->addObject(entry));
    shareBooks();
    advance(30);
    auto change = std::make_shared<Sync>();
    change->itemId = entry->primaryKey();
    change->tableName = "ofx";
    change->action = SyncAction::Deleted;
    change->systemDate = platform::Date::now();
    use(tablet());
    // The entry must have reached the tablet first. Without this check the 0 at the end could also
    // come from an entry that never arrived.
    ASSERT_EQ(
        scalar(tablet(), "SELECT count(*) FROM ofx WHERE primaryKey='" + entry->primaryKey() + "'"),
        "1");
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    EXPECT_EQ(
        scalar(tablet(), "SELECT count(*) FROM ofx WHERE primaryKey='" + entry->primaryKey() + "'"),
        "0");
}

// Counts the calls of balanceChange, so that a test can tell a merge that notifies from one that
// changes nothing.
class CountingDelegate : public BalanceLogicDelegate {
public:
    void balanceChange() override { ++changes; }
    int changes = 0;
};

TEST_F(MergeEngineTest, ReceivedAccountEditKeepsTheLocalObjectAndTellsTheDelegate) {
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    use(tablet());
    auto balances = tablet().store->getLogicForType<Balance>();
    auto there = balances->account(wallet->primaryKey());
    ASSERT_TRUE(there);
    auto delegate = std::make_shared<CountingDelegate>();
    // Set after the books were shared, so the count starts with the edit and leaves out what the
    // first exchange did.
    balances->setDelegate(delegate);

    advance(10);
    use(phone());
    wallet->setName("Purse");
    ASSERT_TRUE(phone().store->getLogicForType<Balance>()->editObject(wallet));
    auto change = travelling(phone(), wallet);
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    runUntilIdle();
    // This compares pointers: the store must still give out the object that was there before the
    // merge, with the received name copied into it. Whoever holds that object would otherwise go
    // on showing the old name.
    EXPECT_EQ(balances->account(wallet->primaryKey()), there);
    EXPECT_EQ(there->name(), "Purse");
    EXPECT_TRUE(there->calculateSum);
    // At least one call is asked for, not exactly one, so the test does not depend on how many
    // notifications a single merge makes.
    EXPECT_GE(delegate->changes, 1);
    // The same change again is not newer than the journal: nothing more happens.
    const int before = delegate->changes;
    EXPECT_FALSE(merge.syncObject(change, nullptr, false));
    runUntilIdle();
    EXPECT_EQ(delegate->changes, before);
}

TEST_F(MergeEngineTest, ReceivedPayeesAreListedOnceAndOnlyWhenTheirBatchCommits) {
    // Merged one by one, or many in one savepoint as the cloud's parse and the exchange merge
    // them: once committed the lists hold each record once, the one the identity map holds; a
    // batch rolled back leaves nothing of its records in memory either.
    auto grocer = addPayee(phone(), "Grocer");
    auto baker = addPayee(phone(), "Baker");
    shareBooks();
    use(tablet());
    auto payees = tablet().store->getLogicForType<Payee>();
    // The expected length is carried along through the modes: each committed round adds its
    // butcher, two in all, and the rolled-back round adds none.
    std::size_t listed = payees->arrayObject().size();

    for (const Mode mode : kModes) {
        const std::string name = modeName(mode);
        SCOPED_TRACE(name);
        advance(10);
        use(phone());
        grocer->setName("Grocer " + name);
        ASSERT_TRUE(phone().store->getLogicForType<Payee>()->editObject(grocer));
        // Each round sends an edit of a payee the tablet holds and a payee it lacks, so both an
        // update in place and a new entry pass through the same batch.
        auto butcher = addPayee(phone(), "Butcher " + name);
        std::vector<std::shared_ptr<Sync>> changes = {travelling(phone(), grocer),
                                                      travelling(phone(), butcher)};
        // The records as another device's files decode them: objects of their own.
        for (auto& change : changes)
            change->object =
                std::make_shared<Payee>(*std::dynamic_pointer_cast<Payee>(change->object));
        mergeOnTablet(changes, mode);
        const bool kept = mode != Mode::BatchRolledBack;
        auto butcherThere = payees->payee(butcher->primaryKey());
        // A new record is kept as the very object that came with the change, which is why pointers
        // are compared. After a rollback the lookup must give null, although the record had been
        // merged inside the savepoint.
        EXPECT_EQ(butcherThere, kept ? changes[1]->object : nullptr);
        // Reading the map with a key it lacks gives 0, so the checks after the loop catch a payee
        // missing from the list as well as one listed twice.
        std::map<std::string, int> times;
        for (const auto& payee : payees->arrayObject()) {
            ++times[payee->primaryKey()];
            EXPECT_EQ(payee, tablet().store->getObject(payee->primaryKey())) << payee->primaryKey();
        }
        EXPECT_EQ(times[grocer->primaryKey()], 1);
        EXPECT_EQ(times[baker->primaryKey()], 1);
        EXPECT_EQ(times[butcher->primaryKey()], kept ? 1 : 0);
        listed += kept ? 1 : 0;
        EXPECT_EQ(payees->arrayObject().size(), listed);
    }
}

TEST_F(MergeEngineTest, ARecordMergedOffTheMainQueueIsPlacedInItsListByTheMainQueue) {
    // The cloud's parse merges on a worker while the main queue copies each merged row into the
    // local object: the worker never reads the local object's fields (its deletion mark) to place
    // it in the lists, the main queue does once the row's values are in it.
    auto grocer = addPayee(phone(), "Grocer");
    shareBooks();
    use(tablet());
    auto payees = tablet().store->getLogicForType<Payee>();
    auto local = payees->payee(grocer->primaryKey());
    ASSERT_TRUE(local);
    ASSERT_FALSE(payees->arrayObject().empty());
    std::vector<std::shared_ptr<Sync>> changes;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        // One second per round gives the 40 changes rising dates. The merge refuses a change that
        // is not newer than the journal, so edits with equal dates would not all be applied.
        advance(1);
        use(phone());
        grocer->setName("Grocer " + std::to_string(round));
        ASSERT_TRUE(phone().store->getLogicForType<Payee>()->editObject(grocer));
        auto change = travelling(phone(), grocer);
        // A copy is needed, because grocer is renamed in the next round; a shared object would
        // make all the changes carry the last name.
        change->object = std::make_shared<Payee>(*grocer);
        changes.push_back(change);
    }
    use(tablet());
    // Written by the worker and read by the main thread, hence atomic.
    std::atomic<bool> merged{false};
    std::thread parse([&] {
        SyncMergeLogic merge(tablet().journal);
        for (const auto& change : changes)
            EXPECT_TRUE(merge.syncObject(change, nullptr, false));
        merged = true;
    });
    // The main queue is run while the worker is still merging, so rows are copied into the local
    // object during the merges and not just after them.
    while (!merged)
        runUntilIdle();
    parse.join();
    // The flag can be raised after the queue's last pass in the loop, with work still waiting. One
    // more run after the join brings in the rest, the last name among it.
    runUntilIdle();
    EXPECT_EQ(payees->payee(grocer->primaryKey()), local);
    // The rounds count from 0, so the last of 40 leaves the name "Grocer 39".
    EXPECT_EQ(local->name(), "Grocer " + std::to_string(kRounds - 1));
    int listed = 0;
    for (const auto& payee : payees->arrayObject())
        listed += payee->primaryKey() == grocer->primaryKey() ? 1 : 0;
    // Forty merges of one payee must leave a single entry in the list; placing it anew on each
    // merge without a look at what is there would give more.
    EXPECT_EQ(listed, 1);
}

// A kind of record that goes through the general merge, with one field of its own as text.
struct EditedKind {
    // Serves twice: it selects the logic through logicForTableName and is the table named in the
    // query for the row.
    const char* table;
    const char* column; // the field as its row holds it
    std::function<std::shared_ptr<BaseSyncObject>()> make;
    // The record as another device's files decode it: an object of its own.
    std::function<std::shared_ptr<BaseSyncObject>(const BaseSyncObject&)> decoded;
    // The value is passed as text for all kinds, so that one loop can edit names, amounts and keys
    // alike.
    std::function<void(BaseSyncObject&, const std::string&)> set;
    // Reads the field from the object in memory, while column reads it from the row. The test
    // expects the same text from both.
    std::function<std::string(const BaseSyncObject&)> shown;
};

// Wraps functions written for T into ones that take the common base. The static casts are right
// only for a record that really is a T, so the functions of one kind must not be given a record of
// another.
template <class T, class Set, class Shown>
EditedKind editedKind(const char* table, const char* column, Set set, Shown shown) {
    // The inner functions hold set and shown by value, so the result stays usable after this call
    // has returned.
    return {table,
            column,
            [] { return std::make_shared<T>(); },
            [](const BaseSyncObject& record) {
                return std::make_shared<T>(static_cast<const T&>(record));
            },
            [set](BaseSyncObject& record, const std::string& value) {
                set(static_cast<T&>(record), value);
            },
            [shown](const BaseSyncObject& record) { return shown(static_cast<const T&>(record)); }};
}

TEST_F(MergeEngineTest, AReceivedEditKeepsTheLocalObjectShowingItsRowOnceCommitted) {
    // A received edit of a record the books hold, merged one by one or in a batch as the cloud's
    // parse and the exchange merge them: once committed the identity map and the lists hold the
    // object the books held before, and it shows the received values as its row does; a batch
    // rolled back leaves that object in its place with its values.
    const auto setName = [](auto& record, const std::string& value) { record.setName(value); };
    // Generic, like setName above, so one pair of functions serves the three kinds that have a
    // name: payees, classes and accounts.
    const auto name = [](const auto& record) { return record.name(); };
    const EditedKind kinds[] = {
        editedKind<Payee>("payee", "name", setName, name),
        editedKind<ClassType>("classType", "name", setName, name),
        editedKind<Balance>("balance", "name", setName, name),
        editedKind<Ofx>(
            "ofx", "PAYEE", [](Ofx& entry, const std::string& value) { entry.setPAYEE(value); },
            [](const Ofx& entry) { return entry.PAYEE(); }),
        editedKind<OfxBalance>(
            "ofxBalance", "CAST(ofxBalance AS INTEGER)",
            [](OfxBalance& bank, const std::string& value) {
                bank.setOfxBalance(std::stod(value));
            },
            [](const OfxBalance& bank) {
                // The amount goes through an integer to give "200" and not "200.000000". The cast
                // in the column does the same for the row, so that object, row and expected value
                // can be compared as equal texts.
                return std::to_string(static_cast<long long>(bank.ofxBalance()));
            }),
        editedKind<ImportTransactionLog>(
            "importedTransactionLog", "transactionPrimaryKey",
            [](ImportTransactionLog& log, const std::string& value) {
                log.setTransactionPrimaryKey(value);
            },
            [](const ImportTransactionLog& log) { return log.transactionPrimaryKey(); }),
    };
    auto logicOf = [](Device& device, const EditedKind& kind) {
        return SyncMergeLogic::logicForTableName(*device.store, kind.table);
    };
    // Each record made on the phone and received by the tablet, whose books then hold it.
    std::vector<std::shared_ptr<BaseSyncObject>> onPhone;
    // The tablet's own objects from before the edits. Holding them here keeps them alive, so a
    // pointer that compares equal later cannot belong to a new object that was given the same
    // address.
    std::vector<BaseLogic::Record> held;
    for (const EditedKind& kind : kinds) {
        use(phone());
        onPhone.push_back(kind.make());
        kind.set(*onPhone.back(), "100");
        ASSERT_TRUE(logicOf(phone(), kind)->addObject(onPhone.back())) << kind.table;
        auto added = travelling(phone(), onPhone.back());
        ASSERT_TRUE(added) << kind.table;
        // Replaced by a copy, so that the tablet does not take over the phone's own object; the
        // next edit on the phone would then change it without any merge.
        added->object = kind.decoded(*onPhone.back());
        use(tablet());
        ASSERT_TRUE(SyncMergeLogic(tablet().journal).syncObject(added, nullptr, false))
            << kind.table;
        auto logic = logicOf(tablet(), kind);
        // The result is not used. Asking for the list now makes the later merges deal with a list
        // that has already been requested, as it is when a screen shows it.
        logic->arrayObject();
        held.push_back(logic->getObject(added->itemId));
        ASSERT_TRUE(held.back()) << kind.table;
    }

    // The value the tablet should show. It starts at 100 and becomes 200 after the merges one by
    // one and 300 after the batch; the last mode sends 400 and rolls back, so 300 stays.
    std::string there = "100";
    int step = 1;
    for (const Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        const std::string value = std::to_string(100 * ++step);
        advance(10);
        use(phone());
        std::vector<std::shared_ptr<Sync>> changes;
        // The edits of all six kinds go into one list, so a batch commits or rolls them back
        // together and one savepoint has to restore the objects of each kind.
        for (std::size_t index = 0; index < std::size(kinds); ++index) {
            kinds[index].set(*onPhone[index], value);
            ASSERT_TRUE(logicOf(phone(), kinds[index])->editObject(onPhone[index]));
            changes.push_back(travelling(phone(), onPhone[index]));
            changes.back()->object = kinds[index].decoded(*onPhone[index]);
        }
        mergeOnTablet(changes, mode);
        if (mode != Mode::BatchRolledBack)
            there = value;
        for (std::size_t index = 0; index < std::size(kinds); ++index) {
            const EditedKind& kind = kinds[index];
            SCOPED_TRACE(kind.table);
            const std::string& key = held[index]->primaryKey();
            // The map and the list are checked apart, since a merge could update one and leave the
            // other with a different object of the same key.
            EXPECT_TRUE(tablet().store->getObject(key) == held[index]) << "the mapped object";
            int listed = 0;
            for (const auto& record : logicOf(tablet(), kind)->arrayObject())
                if (record->primaryKey() == key) {
                    ++listed;
                    EXPECT_TRUE(record == held[index]) << "the listed object";
                }
            EXPECT_EQ(listed, 1);
            // Object and row are held against the same text. This fails both when the row was
            // written but the object kept its old value and when a rollback restored the row but
            // not the object.
            EXPECT_EQ(kind.shown(static_cast<const BaseSyncObject&>(*held[index])), there);
            EXPECT_EQ(scalar(tablet(), std::string("SELECT ") + kind.column + " FROM " +
                                           kind.table + " WHERE primaryKey='" + key + "'"),
                      there);
        }
    }
}

TEST_F(MergeEngineTest, AReceivedCategoryOrTransactionEditKeepsTheLocalObjectShowingItsRow) {
    // Categories and transactions have merges of their own; the objects the screens hold stay
    // the mapped ones and show the received values once committed, and a rolled-back batch
    // leaves them as they were, a received deletion's mark included.
    auto wallet = addAccount(phone(), "Wallet");
    auto food = addCategory(phone(), "Food");
    auto lunch = book(phone(), 10, wallet->primaryKey(), food->primaryKey());
    shareBooks();
    use(tablet());
    auto categories = tablet().store->getLogicForType<Categories>();
    auto transactions = tablet().store->getLogicForType<Transaction>();
    // Requests the category list before the edits arrive, so the listed object can be compared
    // afterwards with the one taken on the next line.
    categories->arrayObject();
    auto category = categories->category(food->primaryKey());
    auto transaction = transactions->transaction(lunch->primaryKey());
    ASSERT_TRUE(category && transaction);

    // One text follows both the category's name and the transaction's description: "Edit 2" after
    // the merges one by one, "Edit 3" after the batch. "Edit 4" is rolled back, so "Edit 3"
    // remains.
    std::string there = "Food";
    int step = 1;
    for (const Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        const std::string value = "Edit " + std::to_string(++step);
        advance(10);
        use(phone());
        food->setName(value);
        ASSERT_TRUE(phone().store->getLogicForType<Categories>()->editObject(food));
        lunch->setDescription(value);
        ASSERT_TRUE(phone().store->getLogicForType<Transaction>()->editObject(lunch));
        std::vector<std::shared_ptr<Sync>> changes = {travelling(phone(), food),
                                                      travelling(phone(), lunch)};
        // Copies stand in for decoded records here too. If the phone's own objects were sent, the
        // tablet could show their new texts without having copied anything.
        changes[0]->object = std::make_shared<Categories>(*food);
        changes[1]->object = lunch->copyTransaction();
        mergeOnTablet(changes, mode);
        if (mode != Mode::BatchRolledBack)
            there = value;
        EXPECT_TRUE(tablet().store->getObject(food->primaryKey()) == category);
        EXPECT_TRUE(tablet().store->getObject(lunch->primaryKey()) == transaction);
        EXPECT_EQ(category->name(), there);
        EXPECT_EQ(transaction->description(), there);
        EXPECT_EQ(scalar(tablet(),
                         "SELECT name FROM category WHERE primaryKey='" + food->primaryKey() + "'"),
                  there);
        int listed = 0;
        for (const auto& record : categories->arrayObject())
            if (record->primaryKey() == food->primaryKey()) {
                ++listed;
                EXPECT_TRUE(record == category) << "the listed category";
            }
        EXPECT_EQ(listed, 1);
    }

    // A received deletion in a batch that rolls back leaves the mark as it was.
    advance(10);
    use(phone());
    ASSERT_TRUE(phone().store->getLogicForType<Transaction>()->deleteObject(lunch));
    auto deletion = travelling(phone(), lunch);
    // This deletion still carries its record, unlike the one for the category below, which travels
    // without; the two forms are both merged.
    deletion->object = lunch->copyTransaction();
    mergeOnTablet({deletion}, Mode::BatchRolledBack);
    EXPECT_FALSE(transaction->isDeleted());
    EXPECT_TRUE(tablet().store->getObject(lunch->primaryKey()) == transaction);

    // So does a received deletion of the category; committed, it marks the local object.
    advance(10);
    use(phone());
    // The category is not deleted on the phone. Its journal row is fetched and turned into a
    // deletion by hand, with a new date and no record.
    auto categoryDeletion = phone().journal->getSync(food->primaryKey());
    ASSERT_TRUE(categoryDeletion);
    categoryDeletion->action = SyncAction::Deleted;
    categoryDeletion->systemDate = platform::Date::now();
    categoryDeletion->object.reset();
    mergeOnTablet({categoryDeletion}, Mode::BatchRolledBack);
    EXPECT_FALSE(category->isDeleted());
    EXPECT_TRUE(tablet().store->getObject(food->primaryKey()) == category);
    // The same change is merged a second time, and mergeOnTablet requires that it is applied
    // again. The rolled-back run must therefore leave nothing that would make the deletion count
    // as already known.
    mergeOnTablet({categoryDeletion}, Mode::Batch);
    EXPECT_TRUE(category->isDeleted());
    // A committed deletion marks the category but does not take the object out of the identity
    // map, so whoever holds it can see the mark.
    EXPECT_TRUE(tablet().store->getObject(food->primaryKey()) == category);
}

TEST_F(MergeEngineTest, TheCategoryMergeOnAWorkerChangesTheSharedCategoriesOnlyOnTheMainQueue) {
    // The cloud merges a received category on its own thread while the category grid draws the
    // category and its child: their objects are never written there, and they show their rows
    // once the main queue ran.
    const std::string before = "Groceries and household shopping of the month";
    // The three texts are longer than what common standard libraries keep inside a std::string, so
    // their characters lie on the heap. A write during a read is then likely to show as a broken
    // text.
    const std::string after = "Groceries, household shopping and the weekly market";
    const std::string child = "Lunch at work and snacks on the way home";
    auto food = addCategory(phone(), before);
    auto lunch = addCategory(phone(), child, food);
    shareBooks();
    use(tablet());
    auto categories = tablet().store->getLogicForType<Categories>();
    categories->arrayObject();
    auto category = categories->category(food->primaryKey());
    auto subcategory = categories->category(lunch->primaryKey());
    ASSERT_TRUE(category && subcategory);
    ASSERT_EQ(category->name(), before);

    advance(10);
    use(phone());
    food->setName(after);
    ASSERT_TRUE(phone().store->getLogicForType<Categories>()->editObject(food));
    auto change = travelling(phone(), food);
    auto received = std::make_shared<Categories>(*food);
    // The received parent brings a copy of its child along, so the merge handles the child as
    // well. That is why the subcategory is watched together with its parent.
    received->setCategoryArray(Categories::CategoryList{std::make_shared<Categories>(*lunch)});
    change->object = received;
    use(tablet());

    std::atomic<bool> done{false};
    std::thread merge([&] {
        SyncMergeLogic engine(tablet().journal);
        // Repeated so that merging and reading overlap for long enough. The result is not looked
        // at, because the point here is which thread writes to the shared objects.
        for (int i = 0; i < 2000; ++i)
            engine.syncCategory(change, false);
        done = true;
    });
    int badTexts = 0;
    // This loop reads the shared objects but does not run the main queue, so work the merge posts
    // has to wait. The new name is let through here and ruled out by the check after the join.
    while (!done) {
        try {
            const std::string name = category->name();
            const std::string childName = subcategory->name();
            // Each comparison counts as 0 or 1, so a pass adds up to 2: one for the parent, one
            // for the child.
            badTexts += (name != before && name != after) + (childName != child);
        } catch (const std::exception&) {
            ++badTexts; // a text copied while it was freed
        }
    }
    merge.join();
    EXPECT_EQ(badTexts, 0);
    EXPECT_EQ(category->name(), before) << "nothing written off the main queue";
    // The waiting work runs now for the first time since the worker started. The check above has
    // to stand before this call, as afterwards the new name is expected.
    runUntilIdle();
    EXPECT_EQ(category->name(), after);
    EXPECT_EQ(subcategory->name(), child);
    EXPECT_TRUE(tablet().store->getObject(food->primaryKey()) == category);
    EXPECT_TRUE(tablet().store->getObject(lunch->primaryKey()) == subcategory);
}

TEST_F(MergeEngineTest, AReceivedBankBalanceOrImportLogMakesItsAccountComputeItsStatus) {
    registerImportServices();
    registerAccountStatusSource();
    auto wallet = addAccount(phone(), "Wallet");
    shareBooks();
    use(tablet());
    auto account = tablet().store->getLogicForType<Balance>()->account(wallet->primaryKey());
    ASSERT_TRUE(account);
    account->calculateSum = true;
    // The first status is asked for by hand to get a starting point. The test does not ask again,
    // so the later changes of the warning must come from the merges themselves.
    account->statusWithCompletion({});
    runUntilIdle();
    ASSERT_EQ(account->status & 0x02, 0) << "nothing to warn of yet";

    // The phone imported a statement whose bank balance differs from the books.
    advance(10);
    use(phone());
    auto bank = std::make_shared<OfxBalance>(BaseObject::generateNewPrimaryKey());
    bank->setBalancePrimaryKey(wallet->primaryKey());
    bank->setOfxBalance(500);
    bank->setOfxBalanceDate(platform::Date::now());
    ASSERT_TRUE(phone().store->getLogicForType<OfxBalance>()->addObject(bank));
    auto change = travelling(phone(), bank);
    use(tablet());
    SyncMergeLogic merge(tablet().journal);
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    runUntilIdle();
    // The mask picks out the one bit that stands for the warning, so other bits of the status do
    // not matter here.
    EXPECT_NE(account->status & 0x02, 0) << "the mismatch shows without another import";

    // An import-log record of the account computes it again too (the bank balance was booked
    // meanwhile, so the warning goes).
    advance(10);
    use(tablet());
    // The statement goes straight to the table and not through the logic of the bank balance, and
    // no merge takes place. The computing expected below can thus be put down to the import log
    // that arrives next.
    Statement booked =
        tablet().store->prepareUncachedStatement("UPDATE ofxBalance SET ofxBalanceDate = 0");
    ASSERT_EQ(tablet().store->sqlite3Step(booked), SQLITE_DONE);
    booked.finalize();
    use(phone());
    auto log = std::make_shared<ImportTransactionLog>(BaseObject::generateNewPrimaryKey());
    log->setBalancePrimaryKey(wallet->primaryKey());
    ASSERT_TRUE(phone().store->getLogicForType<ImportTransactionLog>()->addObject(log));
    change = travelling(phone(), log);
    use(tablet());
    EXPECT_TRUE(merge.syncObject(change, nullptr, false));
    runUntilIdle();
    EXPECT_EQ(account->status & 0x02, 0);
    // The services and the status source were registered outside the fixture, so they are taken
    // out here and do not reach the tests that run later in the same process.
    setDirectConnectServices(nullptr);
    setBalanceStatusSource(nullptr);
}

TEST_F(MergeEngineTest, LeanOperations) {
    // Dates are compared by their whole seconds: 10.9 counts as 10 and is earlier than 11, while
    // 10.2 and 10.9 both count as 10 and neither is earlier. A missing first date counts as
    // earlier than a given one.
    EXPECT_TRUE(SyncMergeLogic::firstObjectEarlySecond(platform::Date(10.9), platform::Date(11.0)));
    EXPECT_FALSE(
        SyncMergeLogic::firstObjectEarlySecond(platform::Date(10.2), platform::Date(10.9)));
    EXPECT_TRUE(SyncMergeLogic::firstObjectEarlySecond(std::nullopt, platform::Date(1)));
    auto payee = addPayee(phone(), "Grocer");
    auto change = travelling(phone(), payee);
    std::string text = SyncMergeLogic::descriptionSyncObject(*change);
    // Searching backwards from position 0 can match only at the start, so the result 0 means that
    // the text begins with the key and the kind.
    EXPECT_EQ(text.rfind(payee->primaryKey() + " Payee ", 0), 0u) << text;
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

// A payee as another device archives it, with the picture of its custom icon.
class PayeeWithIcon : public Payee {
public:
    // Archived under the name of the base class, so the receiver decodes an ordinary payee and
    // meets the picture as one more key of it.
    std::string archiveClassName() const override { return "Payee"; }
    void encodeWithCoder(platform::Coder& coder) const override {
        Payee::encodeWithCoder(coder);
        coder.encodeObject(platform::PropertyListData{0x89, 'P', 'N', 'G'}, "image");
    }
};

TEST_F(MergeEngineTest, ReceivedIconNameNeverLeavesTheIconFolder) {
    use(phone());
    std::vector<std::shared_ptr<Sync>> batch;
    // Taken as paths, both names would climb two folders up. They have 15 and 10 characters, so
    // that one is treated as a custom icon and the other as a built-in one.
    for (const char* icon : {"../../evil-icon", "../../evil"}) {
        auto payee = std::make_shared<PayeeWithIcon>();
        payee->setName(icon);
        payee->setImageName(icon);
        // The payee is not added to the phone's books. A change made by newSync and filled by hand
        // puts the icon name into the archive just as it stands here.
        auto change = phone().journal->newSync();
        change->itemId = payee->primaryKey();
        change->tableName = "payee";
        change->action = SyncAction::Added;
        change->object = payee;
        batch.push_back(change);
    }
    BluetoothSyncLogic::clearPath(phone().payload->sendPath());
    ASSERT_TRUE(phone().payload->writeArchive(batch, "payee", 0));
    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    // Both payees are merged: an icon name of this form is no reason to refuse the record, it only
    // affects where the picture may be written.
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE name LIKE '../../evil%'"), "2");

    auto& files = platform::FileManager::defaultManager();
    // The long name is stored under its reversible file name inside the icon folder; the short
    // one counts as a built-in icon and writes nothing.
    EXPECT_EQ(files.contentsOfDirectoryAtPath(tablet().store->iconFolder()),
              (std::vector<std::string>{fileNameForKey("../../evil-icon") + ".png"}));
    // The comparison above sees the icon folder alone, so the places that the unchanged names
    // could lead to are looked at one by one, from the test's own folder down to the tablet's
    // profile.
    for (const std::string& outside :
         {folder.path("evil-icon.png"), folder.path("evil.png"),
          folder.path("tablet/evil-icon.png"), folder.path("tablet/profile/evil-icon.png")})
        EXPECT_FALSE(files.fileExistsAtPath(outside)) << outside;
}

} // namespace
} // namespace ledrix::testing
