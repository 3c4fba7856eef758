// Storing transactions: the row round trip with its references and repeat rule, the identity
// map and reload, failed writes that are followed by nothing, the opening-balance rule, the end
// of an automatic series and the calls into the neighbouring subsystems.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "logic/transactions/transaction_logic.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/record_folder_listing.h"
#include "store/sync.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ledrix::testing {
namespace {

// Writes all calls into one list, as a short word and a key, so a test can compare which notices
// went out and also their order across the different kinds.
class RecordingNeighbours : public TransactionNeighbours {
public:
    void addObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        calls.push_back("add " + t->primaryKey());
    }
    void editObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        calls.push_back("edit " + t->primaryKey());
    }
    void deleteObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        calls.push_back("delete " + t->primaryKey());
    }
    void deleteOfxRecord(const std::string& ofxId) override { calls.push_back("ofx " + ofxId); }
    void deleteImportLogEntry(const std::string& key) override { calls.push_back("log " + key); }
    std::vector<std::string> calls;
};

// Gives each test a store with the type tables filled, two accounts without any transactions, and
// a recorder in place of the neighbouring subsystems.
class TransactionStorageTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        // The types have to be stored before any test calls make(), which looks its transaction
        // type up by key.
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
        neighbours = std::make_shared<RecordingNeighbours>();
        // The neighbours are set through a free function and not on the logic object, so TearDown
        // has to take them out again; otherwise the recorder would stay registered beyond its
        // test.
        setTransactionNeighbours(neighbours);
        logic = store->getLogicForType<Transaction>();
        wallet = addAccount("Wallet", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard);
    }
    void TearDown() override {
        setTransactionNeighbours(nullptr);
        ReferenceTest::TearDown();
    }

    // Stores the account through its own logic and returns the same object, which the tests then
    // compare by pointer with the accounts of transactions read back.
    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        EXPECT_TRUE(store->getLogicForType<Balance>()->addObject(account));
        return account;
    }
    // Builds a transaction without storing it, so a test can still change it before the save. The
    // type must be an identifier that has a key, because the optional returned for it is
    // dereferenced unchecked.
    std::shared_ptr<Transaction> make(std::int32_t type, double sum, double date,
                                      std::shared_ptr<Balance> cashFlow) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(type)));
        t->setSum(sum);
        t->setDate(platform::Date(date));
        t->setCashFlow(std::move(cashFlow));
        return t;
    }
    std::string openingOf(const Balance& account) {
        return scalar("SELECT `date` || '/' || `sum` FROM `transactions` WHERE "
                      "`transactionTypePrimaryKey`='F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' AND "
                      "`cashFlowPrimaryKey`='" +
                      account.primaryKey() + "'");
    }

    std::shared_ptr<RecordingNeighbours> neighbours;
    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<Balance> wallet, card;
};

TEST_F(TransactionStorageTest, RowRoundTripWithReferencesAndRule) {
    auto payee = std::make_shared<Payee>();
    payee->setName("Shop");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
    // The fields get values that differ from one another, such as 120.5, 20.5, 90 and 10, so two
    // columns swapped on writing or reading would not go unnoticed.
    auto t = make(6, 120.5, 1367409780, wallet);
    t->setLiabilities(card);
    t->setPayee(payee);
    t->setInterest(20.5);
    t->setPrincipal(90);
    t->setExtraPayment(10);
    t->setCount(2.5);
    t->setIsCleared(false);
    t->setCheckNumber("12");
    t->setDescription("it's \"quoted\"");
    t->setPlanPrimaryKey("PLAN");
    t->setPlanDate(platform::Date(1367409000));
    // A new transaction already owns a repeat rule, so it can be changed before the first save;
    // adding the transaction stores the rule with it.
    t->periodicity()->setPeriodicityType(Periodicity::kMonthly);
    ASSERT_TRUE(logic->addObject(t));

    EXPECT_EQ(
        scalar("SELECT `count` FROM `transactions` WHERE `primaryKey`='" + t->primaryKey() + "'"),
        "2.0"); // stored whole, toward zero
    // A mapped record is answered as it is; a fresh read comes from the row and stays unmapped.
    EXPECT_EQ(logic->getObjectFromBase(t->primaryKey()), t);
    store->removeObjectForKey(t->primaryKey());
    auto read = logic->getObjectFromBase(t->primaryKey());
    ASSERT_TRUE(read);
    EXPECT_NE(read, t);
    EXPECT_FALSE(store->getObject(t->primaryKey()));
    EXPECT_EQ(read->sum(), 120.5);
    EXPECT_EQ(read->date(), platform::Date(1367409780));
    EXPECT_EQ(read->typeIdentifier(), 6);
    EXPECT_EQ(read->cashFlow(), wallet); // the shared account object
    EXPECT_EQ(read->liabilities(), card);
    EXPECT_EQ(read->payee(), payee);
    EXPECT_EQ(read->interest(), 20.5);
    EXPECT_FALSE(read->isCleared());
    EXPECT_EQ(read->checkNumber(), "12");
    EXPECT_EQ(read->description(), "it's \"quoted\"");
    EXPECT_EQ(read->planPrimaryKey(), "PLAN");
    EXPECT_EQ(read->planDate(), platform::Date(1367409000));
    ASSERT_TRUE(read->periodicity());
    // The rule is compared by key and content, not by pointer as the accounts and the payee are.
    EXPECT_EQ(read->periodicity()->primaryKey(), t->periodicity()->primaryKey());
    EXPECT_EQ(read->periodicity()->periodicityType(), Periodicity::kMonthly);
    EXPECT_EQ(read->classType(), store->classType);
    // The save also leaves a row in the change journal, where an add is recorded as action 1; a
    // delete ends as 3 in a later test.
    EXPECT_EQ(scalar("SELECT `action` FROM `sync` WHERE `itemId`='" + t->primaryKey() + "'"), "1");
}

TEST_F(TransactionStorageTest, MappedRecordIsAnsweredUntilReloaded) {
    auto t = make(0, 10, 1000, wallet);
    ASSERT_TRUE(logic->addObject(t));
    // The statement goes past the logic, so the object in memory knows nothing of it. It changes
    // the sum and blanks the rule's key, to try both effects with one reload.
    execute("UPDATE `transactions` SET `sum`=99, `periodicityPrimaryKey`='' WHERE `primaryKey`='" +
            t->primaryKey() + "'");
    EXPECT_EQ(logic->transaction(t->primaryKey()), t);
    EXPECT_EQ(t->sum(), 10);
    // Reloading fills the existing object from its row, so everyone who holds the pointer sees the
    // new sum.
    logic->reloadObject(t);
    EXPECT_EQ(t->sum(), 99);
    // A row without a rule reads with one that does not repeat, stored with the next save.
    ASSERT_TRUE(t->periodicity());
    EXPECT_EQ(t->periodicity()->periodicityType(), Periodicity::kNone);
    ASSERT_TRUE(logic->editObject(t));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey`='" +
                     t->periodicity()->primaryKey() + "'"),
              "1");
}

TEST_F(TransactionStorageTest, AFolderListingAnswersRecordsWithoutAFolderAndOnlyThose) {
    auto& files = platform::FileManager::defaultManager();
    // Writes the file straight to the disk without telling the record, so a sound list that was
    // read earlier stays as it was until a reload.
    const auto addNote = [&](Transaction& t) {
        ASSERT_TRUE(files.createDirectoryAtPath(t.soundsFolder(), true));
        ASSERT_TRUE(files.writeAtomically(
            platform::appendingPathComponent(t.soundsFolder(), "2013-05-01 12-00-00.caf"),
            platform::Bytes{1, 2, 3}));
    };
    auto gainsNote = make(0, 10, 1000, wallet);
    auto losesNote = make(0, 20, 2000, wallet);
    ASSERT_TRUE(logic->addObject(gainsNote));
    ASSERT_TRUE(logic->addObject(losesNote));
    {
        // No record has a folder yet.
        const RecordFolderListing none;
        EXPECT_FALSE(none.mayHaveFolder(gainsNote->primaryKey()));
    }
    // Lists held from before the files changed: one without its new note, one with a note whose
    // whole record folder has gone since.
    EXPECT_TRUE(gainsNote->soundArray().empty());
    addNote(*gainsNote);
    addNote(*losesNote);
    ASSERT_EQ(losesNote->soundArray().size(), 1u);
    // The sounds folder lies inside the record's own folder. Removing the parent takes the whole
    // record folder away, which is what the listing goes by.
    ASSERT_TRUE(
        files.removeItemAtPath(platform::deletingLastPathComponent(losesNote->soundsFolder())));
    // Raises the stored sums to 11 and 21 behind the records in memory. The checks further down
    // use them to prove that the reload really read the rows, even where the listing spared it the
    // disk.
    execute("UPDATE `transactions` SET `sum`=`sum`+1");

    auto notedLater = make(0, 30, 3000, wallet);
    ASSERT_TRUE(logic->addObject(notedLater));

    {
        // The listing makes itself the current one for as long as it lives, and reloads within
        // this block take their answer about folders from it. The block's end matters: the last
        // reload below must happen without a listing.
        const RecordFolderListing folders;
        EXPECT_EQ(RecordFolderListing::current(), &folders);
        EXPECT_TRUE(folders.mayHaveFolder(gainsNote->primaryKey()));
        EXPECT_FALSE(folders.mayHaveFolder(losesNote->primaryKey()));
        // Made after the listing: unseen, which shows that the disk is not asked.
        addNote(*notedLater);
        // Three cases at once: a folder the listing knows, one that went before it was made, and
        // one that came after it.
        for (const auto& t : {gainsNote, losesNote, notedLater})
            logic->reloadObject(t);
        EXPECT_TRUE(notedLater->soundArray().empty());
    }
    EXPECT_EQ(RecordFolderListing::current(), nullptr);
    EXPECT_EQ(gainsNote->sum(), 11);
    EXPECT_EQ(losesNote->sum(), 21);
    EXPECT_EQ(gainsNote->soundArray().size(), 1u);
    EXPECT_TRUE(losesNote->soundArray().empty());
    EXPECT_TRUE(losesNote->imageArray().empty());
    // With no listing current, the reload looks at the disk again and finds the note that it
    // missed before.
    logic->reloadObject(notedLater);
    EXPECT_EQ(notedLater->soundArray().size(), 1u);
}

TEST_F(TransactionStorageTest, FailedWritesAreFollowedByNothing) {
    auto t = make(0, 10, 1000, wallet);
    ASSERT_TRUE(logic->addObject(t));
    // The successful add has already reported to the neighbours and the journal, so the calls are
    // cleared and the journal rows counted here; what follows is measured against this state.
    neighbours->calls.clear();
    const std::string syncRows = scalar("SELECT COUNT(*) FROM `sync`");

    // Adding the same key again fails at the row: no change record, no reminder notice.
    auto duplicate = make(0, 20, 500, card);
    duplicate->setPrimaryKey(t->primaryKey());
    EXPECT_FALSE(logic->addObject(duplicate));
    // Editing a transaction that has no row fails as well.
    auto missing = make(0, 20, 500, card);
    EXPECT_FALSE(logic->editObject(missing));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `sync`"), syncRows);
    EXPECT_TRUE(neighbours->calls.empty());
    // Nor did the failed writes create an opening balance for the card.
    EXPECT_EQ(openingOf(*card), "<none>");
    // The key still leads to the first record, so the failed add did not put the duplicate in its
    // place in the identity map.
    EXPECT_EQ(logic->transaction(t->primaryKey()), t);
}

TEST_F(TransactionStorageTest, TheCloudGetsChangesWithTheValuesWrittenOnlyWhileItsSwitchIsOn) {
    // Picks out the changes of one transaction, since a save can send others too, such as that of
    // the opening balance it creates.
    auto sentFor = [&](const Transaction& t) {
        std::vector<std::shared_ptr<Sync>> sent;
        for (const auto& change : cloud->sent)
            if (change->itemId == t.primaryKey())
                sent.push_back(change);
        return sent;
    };
    // Gives -1 when the change carries no transaction, a value that none of the sums used here can
    // be confused with.
    auto sentSum = [](const Sync& change) {
        auto record = std::dynamic_pointer_cast<Transaction>(change.object);
        return record ? record->sum() : -1.0;
    };

    // Switched off: the change is journalled and nothing is handed over.
    cloud->switchOn = false;
    auto t = make(0, 10, 1000, wallet);
    ASSERT_TRUE(logic->addObject(t));
    EXPECT_TRUE(sentFor(*t).empty());
    EXPECT_EQ(scalar("SELECT `action` FROM `sync` WHERE `itemId`='" + t->primaryKey() + "'"), "1");

    // Switched on later: the next change goes with a copy of what was written, which later
    // changes of the record in memory leave alone.
    cloud->switchOn = true;
    t->setSum(30);
    ASSERT_TRUE(logic->editObject(t));
    ASSERT_EQ(sentFor(*t).size(), 1u);
    EXPECT_NE(sentFor(*t)[0]->object, t);
    EXPECT_EQ(sentFor(*t)[0]->action, SyncAction::Edited);
    // Changed after the save and not stored. The change already sent must still say 30, which it
    // could not if it shared the record.
    t->setSum(31);
    EXPECT_EQ(sentSum(*sentFor(*t)[0]), 30);

    // Switched on between the write and the commit: the change still goes, with the values
    // written.
    cloud->switchOn = false;
    auto second = make(0, 40, 2000, wallet);
    // The savepoint keeps the commit back until the function returns, which leaves room to turn
    // the switch on after the row was written. The decision to send therefore has to be taken at
    // the commit, and the values must have been kept from the write.
    ASSERT_TRUE(store->performInSavepoint([&] {
        if (!logic->addObject(second))
            return false;
        cloud->switchOn = true;
        return true;
    }));
    ASSERT_EQ(sentFor(*second).size(), 1u);
    EXPECT_NE(sentFor(*second)[0]->object, second);
    EXPECT_EQ(sentSum(*sentFor(*second)[0]), 40);
    EXPECT_EQ(sentFor(*second)[0]->action, SyncAction::Added);
}

TEST_F(TransactionStorageTest, FirstTransactionCreatesAZeroOpeningBalance) {
    auto expense = make(0, 50, 2000, wallet);
    // The opening balance is created as a side effect of this save, with the expense's own date of
    // 2000 and a sum of 0.
    ASSERT_TRUE(logic->addObject(expense));
    EXPECT_EQ(openingOf(*wallet), "2000.0/0.0");
    auto opening = logic->openingTransaction(*wallet);
    ASSERT_TRUE(opening);
    auto change = store->getLogicForType<Sync>();
    EXPECT_EQ(scalar("SELECT `action` FROM `sync` WHERE `itemId`='" + opening->primaryKey() + "'"),
              "1");
    EXPECT_EQ(scalar("SELECT CAST(`systemDate` AS INTEGER) FROM `sync` WHERE `itemId`='" +
                     opening->primaryKey() + "'"),
              "1");

    // An earlier expense moves it to one second before the account's first transaction.
    ASSERT_TRUE(logic->addObject(make(0, 5, 1500, wallet)));
    EXPECT_EQ(openingOf(*wallet), "1499.0/0.0");
    // A later one leaves it alone, and no second opening balance is made.
    ASSERT_TRUE(logic->addObject(make(1, 5, 9000, wallet)));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` WHERE "
                     "`transactionTypePrimaryKey`='F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'"),
              "1");
}

TEST_F(TransactionStorageTest, TransferBeforeTheReceivingOpeningBalanceMovesIt) {
    ASSERT_TRUE(logic->addObject(make(0, 1, 5000, card))); // card's opening balance at 5000
    // A transfer touches two accounts, and the rule is applied to both. The card's opening balance
    // moves from 5000 to 3000 - 1 = 2999, and the wallet, which had no transactions, gets its own,
    // which makes the two counted below.
    auto transfer = make(2, 30, 3000, wallet);
    transfer->setSecondCashFlow(card);
    transfer->setSecondSum(30);
    ASSERT_TRUE(logic->addObject(transfer));
    EXPECT_EQ(openingOf(*card), "2999.0/0.0");

    // Storing an opening balance never moves or creates another one.
    auto opening = logic->openingTransaction(*card);
    opening->setDate(platform::Date(100));
    opening->setSum(40);
    ASSERT_TRUE(logic->editObject(opening));
    EXPECT_EQ(openingOf(*card), "100.0/40.0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` WHERE "
                     "`transactionTypePrimaryKey`='F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'"),
              "2");
    // An opening balance dated after the first transaction is brought back before it.
    execute("UPDATE `transactions` SET `date`=9999 WHERE `primaryKey`='" + opening->primaryKey() +
            "'");
    logic->reloadObject(opening);
    // The card's earliest other transaction is the transfer at 3000, so the opening balance
    // returns to 2999. Its sum of 40 is left alone: the rule moves the date only.
    logic->checkDateOpeningTransaction(*card);
    EXPECT_EQ(openingOf(*card), "2999.0/40.0");
}

// A save asks for the opening balance's date of its accounts, which the logic keeps between
// saves: whatever writes the rows after it was read (the logic, a merge's or an import's own
// statements, a trigger, a rolled-back savepoint, another connection while the books were
// closed), the date it answers is the one the rows hold.
TEST_F(TransactionStorageTest, TheOpeningDatesAnsweredAreTheStoredOnesWhateverWroteTheRows) {
    const std::string openingKey = TransactionType::kOpeningBalanceKey;
    // The reference answer, read anew from the rows at every call. An account can be named in any
    // of three columns, and where several opening balances exist the earliest counts.
    auto stored = [&](const Balance& account) -> std::optional<double> {
        const Rows found = rows("SELECT `date` FROM `transactions` WHERE (`cashFlowPrimaryKey`='" +
                                account.primaryKey() + "' OR `assetsPrimaryKey`='" +
                                account.primaryKey() + "' OR `liabilitiesPrimaryKey`='" +
                                account.primaryKey() + "') AND `transactionTypePrimaryKey`='" +
                                openingKey + "' ORDER BY `date` LIMIT 1");
        if (found.empty())
            return std::nullopt;
        return std::stod(found[0][0]);
    };
    auto answered = [&](const Balance& account) -> std::optional<double> {
        const auto date = logic->openingTransactionDate(account);
        if (!date)
            return std::nullopt;
        return date->timeIntervalSince1970();
    };
    // Checks both accounts after every step, not just the one the step was aimed at, since a write
    // for one may change the date of the other.
    auto expectStored = [&](const char* after) {
        for (const auto& account : {wallet, card}) {
            EXPECT_EQ(answered(*account), stored(*account))
                << account->name() << " after " << after;
        }
    };
    auto keyWhere = [](const std::string& condition) {
        return "`primaryKey`=(SELECT `primaryKey` FROM `transactions` WHERE " + condition + ")";
    };
    // The inner query is run with each statement that uses this text, so it picks whichever
    // opening balance of the wallet is the earliest at that moment, not one fixed row.
    const std::string walletOpening =
        keyWhere("`transactionTypePrimaryKey`='" + openingKey + "' AND `cashFlowPrimaryKey`='" +
                 wallet->primaryKey() + "' ORDER BY `date` LIMIT 1");
    // Declared outside the steps because one step stores it and two later ones change and delete
    // its row.
    std::shared_ptr<Transaction> ordinary;

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The steps build on one another: each starts from the rows the one before it left, so they
    // cannot be reordered or dropped singly without checking those that follow.
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        {"a first expense, which makes the opening balance",
         [&] { ASSERT_TRUE(logic->addObject(make(0, 50, 2000, wallet))); }},
        {"a later expense", [&] {
             ordinary = make(0, 60, 3000, wallet);
             ASSERT_TRUE(logic->addObject(ordinary));
         }},
        {"an opening balance stored through the logic",
         [&] { ASSERT_TRUE(logic->addObject(make(7, 0, 1800, wallet))); }},
        {"an edit of the opening balance",
         [&] {
             auto opening = logic->openingTransaction(*wallet);
             ASSERT_TRUE(opening);
             opening->setDate(platform::Date(1000));
             ASSERT_TRUE(logic->editObject(opening));
         }},
        {"an update of its date by a statement",
         [&] { execute("UPDATE `transactions` SET `date`=500 WHERE " + walletOpening); }},
        {"its move to another account",
         [&] {
             // One statement changes two answers: the wallet loses its earliest opening balance
             // and the card, which had none, gains one at 500.
             execute("UPDATE `transactions` SET `cashFlowPrimaryKey`='" + card->primaryKey() +
                     "' WHERE " + walletOpening);
         }},
        {"an opening balance inserted by a statement",
         [&] {
             // Names the wallet in the liabilities column, so an answer that looked at the
             // cash-flow column alone would miss this row.
             execute("INSERT INTO `transactions` (`primaryKey`, `date`, "
                     "`transactionTypePrimaryKey`, `liabilitiesPrimaryKey`) VALUES ('RECEIVED', "
                     "700, '" + openingKey + "', '" + wallet->primaryKey() + "')");
         }},
        {"an ordinary row turned into an opening balance",
         [&] {
             // No row is added and no opening balance is touched beforehand; the change of type
             // alone makes the row count, and its date of 10 puts it ahead of the one at 700.
             execute("UPDATE `transactions` SET `transactionTypePrimaryKey`='" + openingKey +
                     "', `date`=10 WHERE `primaryKey`='" + ordinary->primaryKey() + "'");
         }},
        {"its delete", [&] {
             execute("DELETE FROM `transactions` WHERE `primaryKey`='" + ordinary->primaryKey() +
                     "'");
         }},
        {"an expense whose insert a trigger follows with a move of the opening balance",
         [&] {
             // The expense is saved for the card, but the trigger moves the wallet's opening
             // balance to 3. Dropping the kept date of just the saved account would leave the
             // wallet's wrong. The condition on 77 keeps the trigger out of later inserts.
             execute("CREATE TEMP TRIGGER `moveOpening` AFTER INSERT ON `transactions` WHEN "
                     "NEW.`sum`=77 BEGIN UPDATE `transactions` SET `date`=3 WHERE "
                     "`primaryKey`='RECEIVED'; END");
             ASSERT_TRUE(logic->addObject(make(0, 77, 4000, card)));
         }},
        {"a savepoint rolled back after its update was read",
         [&] {
             EXPECT_FALSE(store->performInSavepoint([&] {
                 execute("UPDATE `transactions` SET `date`=1 WHERE `primaryKey`='RECEIVED'");
                 // Reading inside the savepoint is the point of the step: it lets the logic keep
                 // the date 1, which the rollback then makes untrue, as the row goes back to 3.
                 EXPECT_EQ(answered(*wallet), 1.0);
                 return false;
             }));
         }},
        {"a save rolled back after its opening balance was read",
         [&] {
             // The expense at 2 lies before the opening balance at 3, so the save moves that to 1.
             // The rollback must undo the kept date together with the rows.
             auto early = make(0, 5, 2, wallet);
             EXPECT_FALSE(store->performInSavepoint([&] {
                 EXPECT_TRUE(logic->addObject(early));
                 EXPECT_EQ(answered(*wallet), 1.0);
                 return false;
             }));
         }},
        {"a change by another connection while the books were closed",
         [&] {
             executeWhileClosed(
                 "UPDATE `transactions` SET `date`=600 WHERE `primaryKey`='RECEIVED'");
         }},
    };
    for (const Step& step : steps) {
        // Without this reading the logic might have no date kept, and a step that failed to
        // refresh it would pass unnoticed.
        expectStored("reading before"); // keeps what it read
        step.run();
        expectStored(step.what);
    }
    // A fixed number at the end guards against both helpers agreeing on a wrong or missing date.
    EXPECT_EQ(answered(*wallet), 600.0);
}

TEST_F(TransactionStorageTest, DeleteRemovesRowRuleAndTellsTheNeighbours) {
    auto imported = make(0, 10, 1000, wallet);
    imported->setTransactionClassType(Transaction::kImported);
    imported->setOfxId("OFX-1");
    ASSERT_TRUE(logic->addObject(imported));
    // The rule's key is noted before the delete, to look for its row afterwards.
    const std::string rule = imported->periodicity()->primaryKey();
    neighbours->calls.clear();
    ASSERT_TRUE(logic->deleteObject(imported));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey`='" +
                     imported->primaryKey() + "'"),
              "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey`='" + rule + "'"), "0");
    EXPECT_EQ(scalar("SELECT `action` FROM `sync` WHERE `itemId`='" + imported->primaryKey() + "'"),
              "3");
    // The order is part of the check: the import records go first, then the general notice. The
    // add was cleared from the list above, so these three are all that the delete may cause.
    const std::vector<std::string> expected = {"ofx OFX-1", "log " + imported->primaryKey(),
                                               "delete " + imported->primaryKey()};
    EXPECT_EQ(neighbours->calls, expected);
    EXPECT_FALSE(logic->transaction(imported->primaryKey()));
}

TEST_F(TransactionStorageTest, EndingAnAutomaticSeriesTakesBackLaterOccurrences) {
    auto plan = make(0, 10, 1000, wallet);
    plan->setTransactionClassType(Transaction::kAutomatic);
    ASSERT_TRUE(logic->addObject(plan));
    std::vector<std::shared_ptr<Transaction>> occurrences;
    // Three live occurrences are registered, which posts them to the wallet; the one planned for
    // 5000 is stored already marked as deleted and has no effect on its balance.
    for (double planDate : {2000.0, 3000.0, 4000.0, 5000.0}) {
        auto occurrence = make(0, 10, planDate, wallet);
        occurrence->setPlanPrimaryKey(plan->primaryKey());
        occurrence->setPlanDate(platform::Date(planDate));
        if (planDate == 5000.0) {
            occurrence->setIsDeleted(true); // skipped: stored, never posted
            ASSERT_TRUE(logic->addObject(occurrence));
        } else {
            ASSERT_TRUE(logic->addWithRegisteredObject(occurrence, false));
        }
        occurrences.push_back(occurrence);
    }
    // Taken after the three postings, so the final comparison shows just what ending the series
    // gives back.
    const double before = wallet->sum();
    // The end falls exactly on the second occurrence, which has to stay: a planned date equal to
    // the end still belongs to the series.
    plan->periodicity()->setEndDate(platform::Date(3000));
    ASSERT_TRUE(logic->editObject(plan));
    // Lets queued work finish before the rows and the balance are looked at.
    runUntilIdle();
    // Only the live occurrence planned after the end is taken back: unposted and kept as a
    // deleted row, so its date stays settled.
    auto deletedFlag = [&](const std::shared_ptr<Transaction>& t) {
        return scalar("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey`='" +
                      t->primaryKey() + "'");
    };
    EXPECT_EQ(deletedFlag(occurrences[0]), "0");
    EXPECT_EQ(deletedFlag(occurrences[1]), "0");
    EXPECT_EQ(deletedFlag(occurrences[2]), "1");
    EXPECT_EQ(deletedFlag(occurrences[3]), "1");
    // One expense of 10 comes back, that of 4000. Were the skipped occurrence at 5000 unposted as
    // well, the wallet would be up by 20.
    EXPECT_DOUBLE_EQ(wallet->sum(), before + 10);
}

} // namespace
} // namespace ledrix::testing
