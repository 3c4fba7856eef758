// Storing accounts: add, edit, delete and restore with their change records, the soft delete and
// restore of each account's opening-balance and adjustment transactions, the display order, the
// links to categories and between asset-side and liability-side accounts, the last import batch
// whose category choices pass on to like rows.
//
// Every change runs in one savepoint (the row, the links, the system transactions and all their
// change records); the lists, observers, delegate and cloud hear of it after the commit. When a
// step fails the savepoint is rolled back, the in-memory fields this operation changed are put
// back, and the caller gets false.
#include "logic/accounts/balance_logic.h"

#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>

namespace ledrix {
namespace {

// These two keys are compared with `transactionTypePrimaryKey`. checkForUse leaves out rows with
// either key, so they do not count as use of an account, and changeSystemTransactions selects
// exactly rows with one of them, so they follow the account's deleted flag. Both queries need the
// same pair.
constexpr const char* kOpeningBalanceKey = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
constexpr const char* kBalanceAdjustmentKey = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

// Without a settings handler the answer is false, so deleted accounts then count as hidden, both
// when links are loaded and when they are written back.
bool showDeletedRecords() {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    return settings && settings->showDeletedRecords();
}

// The sort is stable, so accounts that share an index number keep the order in which they were
// read.
void sortByIndex(BalanceLogic::Accounts& accounts) {
    std::stable_sort(accounts.begin(), accounts.end(), [](const auto& a, const auto& b) {
        return a->indexNumber() < b->indexNumber();
    });
}

// Copies what getObjectFromDatabase reads of a row (every column but the key and the sum) from
// `row` into the shared account; main queue only.
void takeRowValues(Balance& account, const Balance& row) {
    // This list has to keep step with getObjectFromDatabase: a column read there but not copied
    // here would keep its old value in the shared account after a reload.
    account.setDescription(row.description());
    account.setIsDeleted(row.isDeleted());
    account.setCurrency(row.currency());
    account.setIndexNumber(row.indexNumber());
    account.setBalanceType(row.balanceType());
    account.setLimit(row.limit());
    account.setName(row.name());
    account.setImageName(row.imageName());
    account.setUseReconcile(row.useReconcile());
    account.setUseDirectConnect(row.useDirectConnect());
    account.ofx() = row.ofx();
}

} // namespace

BalanceLogic::~BalanceLogic() {
    // An asset and its liability name each other, and an account and its categories' default
    // account may too: dropping the in-memory links lets the records go with the store.
    for (auto* loaded : {&linksLoaded_, &categoriesLoaded_}) {
        // The maps hold weak pointers, so accounts that are already gone are skipped. A live
        // account loses all three lists whichever map names it, because the two kinds of links are
        // marked separately and an account may stand in one map alone.
        for (auto& [address, weak] : *loaded) {
            if (auto account = weak.lock()) {
                account->setLinksArray({});
                account->setIncomeCategoryArray({});
                account->setOutcomeCategoryArray({});
            }
        }
    }
}

// Loading -----------------------------------------------------------------------------------------

BaseLogic::Record BalanceLogic::makeObjectWithStatement(const Statement& statement) {
    // The first column of the row must be the primary key. The account is returned before its sum
    // is known: calcSum only queues the recount, and the result is stored in this same object
    // later.
    auto account = std::make_shared<Balance>(sqliteColumnString(statement, 0));
    getObjectFromDatabase(*account, statement);
    calcSum(account);
    return account;
}

// Refreshes an account that others already hold, without replacing the object. If the row no
// longer exists, the account keeps its present values and no recount is queued.
void BalanceLogic::reloadObject(const Record& record) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    auto store = provider();
    if (!account || !store)
        return;
    Statement statement = store->prepareStatement("SELECT * FROM `balance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, account->primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return;
    // The screens' object is written on the main queue only: the row goes into a fresh one.
    auto row = std::make_shared<Balance>(account->primaryKey());
    getObjectFromDatabase(*row, statement);
    statement.finalize();
    onMainQueue([account, row] { takeRowValues(*account, *row); });
    account->calculateSum = true;
    calcSum(account);
}

// With the links forgotten as well, the next local edit of an account that is still held reads its
// links from the tables again instead of trusting lists loaded before the clear.
void BalanceLogic::clearArrays() {
    BaseSyncLogic::clearArrays();
    forgetLinksInMemory();
}

// An account is in use when at least one transaction that is not one of the two system kinds names
// it in any of the four account columns. The query does not look at `isDeleted`, so a purchase
// that was only marked deleted still counts, while an account with nothing but its opening balance
// is unused. deleteObject relies on this to choose between removing the row and marking it.
bool BalanceLogic::checkForUse(const Record& record) {
    auto store = provider();
    if (!store || !record)
        return false;
    const bool keyGiven = !record->primaryKey().empty();
    Statement statement = store->prepareStatement(
        "SELECT `primaryKey` FROM `transactions` WHERE (" +
        keyedLookup("`liabilitiesPrimaryKey`", "=?1", keyGiven) + " OR " +
        keyedLookup("`assetsPrimaryKey`", "=?1", keyGiven) + " OR `cashFlowPrimaryKey`=?1 OR " +
        keyedLookup("`secondCashFlowPrimaryKey`", "=?1", keyGiven) +
        ") AND `transactionTypePrimaryKey`<>?2 AND `transactionTypePrimaryKey`<>?3 LIMIT 1");
    sqliteBindString(statement, 1, record->primaryKey());
    sqliteBindString(statement, 2, kOpeningBalanceKey);
    sqliteBindString(statement, 3, kBalanceAdjustmentKey);
    return store->sqlite3Step(statement) == SQLITE_ROW;
}

// Links in memory -----------------------------------------------------------------------------

bool BalanceLogic::linksInMemory(const Balance& account, bool categories) const {
    // An account that was never marked, has died or whose address now belongs to another object
    // gives false, which makes editObject load the links before it writes them.
    std::lock_guard lock(stateMutex_);
    const auto& loaded = categories ? categoriesLoaded_ : linksLoaded_;
    auto found = loaded.find(&account);
    // The address alone could be a new object's: the weak pointer must still name this one.
    return found != loaded.end() && found->second.lock().get() == &account;
}

void BalanceLogic::markLinksInMemory(const std::shared_ptr<Balance>& account, bool categories) {
    std::lock_guard lock(stateMutex_);
    auto& loaded = categories ? categoriesLoaded_ : linksLoaded_;
    // Entries of dead accounts are dropped on each mark, so the map does not grow with every
    // account ever loaded. The map keeps no account alive, and a stale entry under a reused
    // address is overwritten by the assignment below.
    std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
    loaded[account.get()] = account;
}

void BalanceLogic::forgetLinksInMemory() {
    // Emptying the lists and dropping the marks belong together, under one hold of the lock. An
    // account left marked with empty lists would pass for loaded, and its next local edit would
    // write those empty lists and so delete its stored links.
    std::lock_guard lock(stateMutex_);
    for (auto* loaded : {&linksLoaded_, &categoriesLoaded_}) {
        for (auto& [address, weak] : *loaded) {
            if (auto account = weak.lock()) {
                account->setLinksArray({});
                account->setIncomeCategoryArray({});
                account->setOutcomeCategoryArray({});
            }
        }
        loaded->clear();
    }
}

// Reads the links from the account's own side of the table: an asset gets its liabilities, any
// other account its assets. The list in memory is replaced, so unsaved changes to it are lost. An
// account without links is marked as well, because an empty list that was loaded differs from one
// never read.
void BalanceLogic::loadLinksArray(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return;
    Statement statement = store->prepareStatement(
        account->isAsset()
            ? "SELECT `liabilitiesPrimaryKey` FROM `assetsLiabilities` WHERE `assetsPrimaryKey`=?"
            : "SELECT `assetsPrimaryKey` FROM `assetsLiabilities` WHERE `liabilitiesPrimaryKey`=?");
    sqliteBindString(statement, 1, account->primaryKey());
    // The keys are collected and the statement finished first, so the account lookups below do not
    // run while this read is still open.
    std::vector<std::string> keys;
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        keys.push_back(sqliteColumnString(statement, 0));
    statement.finalize();
    const bool withDeleted = showDeletedRecords();
    Accounts links;
    for (const std::string& key : keys) {
        auto other = this->account(key);
        if (other && (!other->isDeleted() || withDeleted))
            links.push_back(std::move(other));
    }
    sortByIndex(links);
    account->setLinksArray(std::move(links));
    markLinksInMemory(account, false);
}

// Removes every link on the account's own side, including links to hidden deleted accounts that
// editLinksArray would keep. An account without links also gives true, since a delete that matches
// no row still ends in SQLITE_DONE.
bool BalanceLogic::deleteLinksArray(const Balance& account) {
    auto store = provider();
    if (!store)
        return false;
    Statement statement = store->prepareStatement(
        account.isAsset() ? "DELETE FROM `assetsLiabilities` WHERE `assetsPrimaryKey`=?"
                          : "DELETE FROM `assetsLiabilities` WHERE `liabilitiesPrimaryKey`=?");
    sqliteBindString(statement, 1, account.primaryKey());
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

// Replaces the stored links with the account's list by clearing and inserting again, so the list
// must be loaded beforehand. For example, an asset is stored with loans A and B, B is deleted and
// hidden, and the list holds A and C: the clear removes A and leaves B, the inserts add A and C,
// and the table ends with A, B and C.
bool BalanceLogic::editLinksArray(const Balance& account) {
    auto store = provider();
    if (!store)
        return false;
    const bool asset = account.isAsset();
    // While deleted accounts are hidden, links to them were never shown, so they cannot have
    // been removed: a retired loan stays linked to its asset through any edit of the asset.
    const bool keepHidden = !showDeletedRecords();
    return store->performInSavepoint([&] {
        Statement clear = store->prepareStatement(
            std::string(asset ? "DELETE FROM `assetsLiabilities` WHERE `assetsPrimaryKey`=?"
                              : "DELETE FROM `assetsLiabilities` WHERE `liabilitiesPrimaryKey`=?") +
            (!keepHidden ? ""
             : asset     ? " AND `liabilitiesPrimaryKey` NOT IN (SELECT `primaryKey` FROM "
                           "`balance` WHERE `isDeleted`=1)"
                         : " AND `assetsPrimaryKey` NOT IN (SELECT `primaryKey` FROM `balance` "
                           "WHERE `isDeleted`=1)"));
        sqliteBindString(clear, 1, account.primaryKey());
        if (store->sqlite3Step(clear) != SQLITE_DONE)
            return false;
        for (const auto& other : account.linksArray()) {
            if (!other)
                continue;
            // The NOT EXISTS test keeps each pair single: an account listed twice, or one whose
            // hidden link survived the clear, adds no second row.
            Statement insert = store->prepareStatement(
                asset ? "INSERT INTO `assetsLiabilities` (`assetsPrimaryKey`, "
                        "`liabilitiesPrimaryKey`) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM "
                        "`assetsLiabilities` WHERE `assetsPrimaryKey`=?1 AND "
                        "`liabilitiesPrimaryKey`=?2)"
                      : "INSERT INTO `assetsLiabilities` (`liabilitiesPrimaryKey`, "
                        "`assetsPrimaryKey`) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM "
                        "`assetsLiabilities` WHERE `liabilitiesPrimaryKey`=?1 AND "
                        "`assetsPrimaryKey`=?2)");
            sqliteBindString(insert, 1, account.primaryKey());
            sqliteBindString(insert, 2, other->primaryKey());
            if (store->sqlite3Step(insert) != SQLITE_DONE)
                return false;
        }
        return true;
    });
}

// Replaces both category lists with what the tables hold and marks them as loaded, so a later
// local edit writes these lists back without reading them again.
void BalanceLogic::loadCategoryLinks(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return;
    auto categories = store->getLogicForType<Categories>();
    account->setIncomeCategoryArray(
        categories->getIncomeCategoryArrayForBalance(account->primaryKey()));
    account->setOutcomeCategoryArray(
        categories->getOutcomeCategoryArrayForBalance(account->primaryKey()));
    markLinksInMemory(account, true);
}

// The income links are written first, and a failure there skips the outcome links. No savepoint is
// opened here; addObject and editObject call this through writeLinks inside theirs, which undoes a
// half-written pair.
bool BalanceLogic::editCategoryLinks(const Balance& account) {
    auto store = provider();
    if (!store)
        return false;
    auto categories = store->getLogicForType<Categories>();
    return categories->editIncomeCategoryArrayForBalance(account.primaryKey(),
                                                         account.incomeCategoryArray()) &&
           categories->editOutcomeCategoryArrayForBalance(account.primaryKey(),
                                                          account.outcomeCategoryArray());
}

bool BalanceLogic::writeLinks(const Balance& account) {
    return editCategoryLinks(account) && editLinksArray(account);
}

// Changes -------------------------------------------------------------------------------------

bool BalanceLogic::addObject(const Record& record, const SyncWriteOptions& options) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    auto store = provider();
    if (!account || !store)
        return false;
    // The row is stored before its links, and a failure in either makes the savepoint fail, so no
    // account is left without the links it was added with. The links are taken from the lists in
    // memory as they stand; nothing is loaded for a new account.
    const bool stored = store->performInSavepoint(
        [&] { return BaseSyncLogic::addObject(record, options) && writeLinks(*account); });
    if (!stored)
        return false;
    // What was just written is what the tables hold.
    markLinksInMemory(account, false);
    markLinksInMemory(account, true);
    // The callback holds a shared pointer to the logic, so the logic is still there when the
    // commit comes.
    store->performAfterCommit([self = std::static_pointer_cast<BalanceLogic>(shared_from_this())] {
        self->sendDelegate();
    });
    return true;
}

// Stores the row, its links and the state of its system transactions as one change. The account's
// `isDeleted` flag steers it: deleteObject and restoreObject set the flag and then call this.
// Callers that set fields beforehand must put them back themselves when the result is false, as
// only the links list is restored here.
bool BalanceLogic::editObject(const Record& record, const SyncWriteOptions& options,
                              bool sendDelegate) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    auto store = provider();
    if (!account || !store)
        return false;
    // Reads the stored flag, so it comes before the update.
    const bool switchOffReconcile = needOffRecincile(*account);
    // A received record carries its links; a local edit writes back what the tables hold unless
    // somebody loaded (and possibly changed) them.
    if (!options.incoming) {
        // Each kind of link is checked by itself, so loading a missing kind does not overwrite
        // changes made to the other in memory.
        if (!linksInMemory(*account, false))
            loadLinksArray(account);
        if (!linksInMemory(*account, true))
            loadCategoryLinks(account);
    }
    // Kept for the failure path below, since a deleted account has its list emptied before the
    // savepoint runs.
    const Accounts linksBefore = account->linksArray();
    const bool deleted = account->isDeleted();
    // writeLinks runs for deleted accounts too. With the list still filled it would insert again
    // the links that deleteLinksArray has just removed.
    if (deleted)
        account->setLinksArray({});
    const bool stored = store->performInSavepoint([&] {
        if (!BaseSyncLogic::editObject(record, options))
            return false;
        // A deleted account loses its asset and liability links and has its system transactions
        // marked deleted; a live one gets back those that were marked. For an ordinary edit of a
        // live account the restore usually finds no rows and changes nothing. Category links are
        // kept in both cases, as writeLinks stores them again.
        if (deleted ? !(deleteLinksArray(*account) && deleteSystemTransactions(account, options))
                    : !restoreSystemTransactions(account, options))
            return false;
        return writeLinks(*account);
    });
    if (!stored) {
        account->setLinksArray(linksBefore);
        return false;
    }
    markLinksInMemory(account, false);
    markLinksInMemory(account, true);
    auto self = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    if (sendDelegate)
        store->performAfterCommit([self] { self->sendDelegate(); });
    // Clearing the open rows waits for the commit because it edits transactions and recounts
    // accounts on its own, and must not happen if the switch itself is rolled back.
    if (switchOffReconcile)
        store->performAfterCommit([self, account] { self->offReconcilation(account); });
    return true;
}

// Deletes in one of two ways. An account that is unused in a profile that has never synchronised
// is removed from the table; otherwise its row stays and is marked deleted through editObject,
// which also journals the change.
bool BalanceLogic::deleteObject(const Record& record, const SyncWriteOptions& options) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    auto store = provider();
    if (!account || !store)
        return false;
    auto transactions = store->getLogicForType<Transaction>();
    auto self = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    const auto info = store->systemInfo();
    // A missing system record counts as never synchronised. With a `syncCount` of 0 an unused
    // account is removed; from 1 on it is only marked.
    const bool neverSynchronised = !info || info->syncCount < 1;
    if (neverSynchronised && !checkForUse(record)) {
        const bool removed = store->performInSavepoint([&] {
            // The base delete sees the same use and counter and removes the row.
            return deleteSystemTransactions(account, options) &&
                   BaseSyncLogic::deleteObject(record, options);
        });
        if (!removed)
            return false;
        // The password and the lists in memory go only after the commit, so a failed delete leaves
        // the account complete. `options.perform` is copied into the callback because `options` is
        // just a reference to the caller's object.
        store->performAfterCommit([self, transactions, account, perform = options.perform] {
            if (perform)
                transactions->perform();
            self->sendDelegate();
            account->deleteOfxPassword();
            account->setLinksArray({});
            account->setIncomeCategoryArray({});
            account->setOutcomeCategoryArray({});
        });
        return true;
    }
    // The earlier flag is remembered rather than assumed false, so a failed attempt on an account
    // that was already deleted leaves it deleted.
    const bool wasDeleted = account->isDeleted();
    account->setIsDeleted(true);
    if (!editObject(record, options, true)) {
        account->setIsDeleted(wasDeleted);
        return false;
    }
    store->performAfterCommit([transactions] { transactions->perform(); });
    return true;
}

// Clearing the flag is enough to bring the system transactions back, because editObject restores
// them for any account that is not deleted. The links that the delete removed are not looked up
// again here.
bool BalanceLogic::restoreObject(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!account || !store)
        return false;
    const bool wasDeleted = account->isDeleted();
    account->setIsDeleted(false);
    if (!editObject(account)) {
        account->setIsDeleted(wasDeleted);
        return false;
    }
    auto transactions = store->getLogicForType<Transaction>();
    store->performAfterCommit([transactions] { transactions->perform(); });
    return true;
}

// Writes the flag column alone. Unlike deleteObject it does not go through editObject, so links
// and system transactions stay as they are and this function adds no change record. The object in
// memory is touched only after the commit, so there is nothing to put back on failure.
bool BalanceLogic::storeRetiredMark(const std::shared_ptr<Balance>& account, bool retired) {
    auto store = provider();
    if (!account || !store)
        return false;
    auto self = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    return store->performInSavepoint([&] {
        Statement statement =
            store->prepareStatement("UPDATE `balance` SET `isDeleted`=? WHERE `primaryKey`=?");
        sqliteBindInt(statement, 1, retired ? 1 : 0);
        sqliteBindString(statement, 2, account->primaryKey());
        // An update that matches no row also ends in SQLITE_DONE, so the count of changed rows is
        // what reveals an unknown key.
        if (store->sqlite3Step(statement) != SQLITE_DONE || store->changes() != 1)
            return false;
        store->performAfterCommit([self, account, retired] {
            onMainQueue([self, account, retired] {
                account->setIsDeleted(retired);
                self->placeIfLoaded(account);
            });
        });
        return true;
    });
}

bool BalanceLogic::deleteSystemTransactions(const std::shared_ptr<Balance>& account,
                                            const SyncWriteOptions& options) {
    return changeSystemTransactions(account, true, options);
}

bool BalanceLogic::restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                             const SyncWriteOptions& options) {
    return changeSystemTransactions(account, false, options);
}

// Sets the deleted flag of the account's opening-balance and adjustment rows to `deleted`. It runs
// in a savepoint of its own, inside the one of the calling edit or delete, and its result decides
// whether the outer change goes on.
bool BalanceLogic::changeSystemTransactions(const std::shared_ptr<Balance>& account, bool deleted,
                                            const SyncWriteOptions& options) {
    auto store = provider();
    if (!store || !account)
        return false;
    auto transactions = store->getLogicForType<Transaction>();
    const bool keyGiven = !account->primaryKey().empty();
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE (" +
        keyedLookup("`liabilitiesPrimaryKey`", "=?1", keyGiven) + " OR " +
        keyedLookup("`assetsPrimaryKey`", "=?1", keyGiven) +
        " OR `cashFlowPrimaryKey`=?1) AND (`transactionTypePrimaryKey`=?2 OR "
        "`transactionTypePrimaryKey`=?3) AND `isDeleted`=?4");
    sqliteBindString(statement, 1, account->primaryKey());
    sqliteBindString(statement, 2, kOpeningBalanceKey);
    sqliteBindString(statement, 3, kBalanceAdjustmentKey);
    // Selects the rows that still have the opposite flag: deleting looks for 0, restoring for 1. A
    // repeated call therefore finds nothing and journals nothing.
    sqliteBindInt(statement, 4, deleted ? 0 : 1);
    // All rows are gathered before the first edit, so the table is not changed while the query is
    // still stepping through it.
    std::vector<std::shared_ptr<Transaction>> found;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto t = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatementCash(statement, false)))
            found.push_back(std::move(t));
    }
    statement.finalize();

    // Each transaction journals a change of its own: a received account record is the account's,
    // and the other device sends the transactions' own changes beside it.
    SyncWriteOptions own = SyncWriteOptions::withoutPerform();
    // An explicit choice by the caller wins. Without one, a local change is sent and a received
    // one is not, so a record that came from another device does not cause its transactions to be
    // sent back.
    own.sendICloud = options.sendICloud.value_or(options.incoming == nullptr);
    std::vector<std::shared_ptr<Transaction>> changed;
    const bool stored = store->performInSavepoint([&] {
        for (const auto& t : found) {
            t->setIsDeleted(deleted);
            // Noted before the store is tried, so the transaction whose edit fails is also put
            // back below.
            changed.push_back(t);
            if (!transactions->editObject(t, own))
                return false;
            if (deleted)
                store->performAfterCommit(
                    [transactions, t] { transactions->checkRemoveObject(t); });
        }
        return true;
    });
    if (!stored) {
        // The query took only rows whose flag was the opposite of `deleted`, so negating it gives
        // each row its former value without saving it.
        for (const auto& t : changed)
            t->setIsDeleted(!deleted);
    }
    return stored;
}

// Order ---------------------------------------------------------------------------------------

bool BalanceLogic::editIndex(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return false;
    // The index and its change record are stored together: if the record cannot be written, the
    // new index is rolled back too. No other column is written, so other unsaved fields of the
    // account stay out of the row.
    return store->performInSavepoint([&] {
        Statement statement =
            store->prepareStatement("UPDATE `balance` SET `indexNumber`=? WHERE `primaryKey`=?");
        sqliteBindInt(statement, 1, account->indexNumber());
        sqliteBindString(statement, 2, account->primaryKey());
        if (store->sqlite3Step(statement) != SQLITE_DONE || store->changes() != 1)
            return false;
        return editSyncForObject(account, SyncAction::Edited, nullptr, true);
    });
}

// Makes room at the top of the account's type: the account takes index 0 and the others are
// numbered from 1 in the order of their list. Others at 0, 1 and 5 become 1, 2 and 3, which also
// closes gaps. The account's own 0 is set in memory only; its row is not written here.
bool BalanceLogic::editIndexOtherForAdd(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return false;
    Accounts others =
        getArrayByBalanceTypeIsList(account->balanceType(), false).value_or(Accounts{});
    // The account may already be in the list, and numbering it with the others would overwrite its
    // 0.
    std::erase(others, account);
    std::vector<std::int32_t> before;
    for (const auto& other : others)
        before.push_back(other->indexNumber());
    const std::int32_t ownBefore = account->indexNumber();
    account->setIndexNumber(0);
    const bool stored = store->performInSavepoint([&] {
        std::int32_t index = 1;
        for (const auto& other : others) {
            other->setIndexNumber(index++);
            // Each row is stored without its own perform, so a long list does not set off one for
            // every account.
            if (!editObject(other, SyncWriteOptions::withoutPerform(), true))
                return false;
        }
        return true;
    });
    if (!stored) {
        // The savepoint restores the rows but not the objects. `before` was filled in the order of
        // `others`, so the same position gives each account its old index, including accounts the
        // loop never reached.
        account->setIndexNumber(ownBefore);
        for (std::size_t i = 0; i < others.size(); ++i)
            others[i]->setIndexNumber(before[i]);
    }
    return stored;
}

// Last import batch ---------------------------------------------------------------------------

std::vector<std::shared_ptr<Transaction>> BalanceLogic::lastImportedArray() const {
    // Returns a copy of the list, so a caller can walk it without holding the lock while another
    // batch is set. The transactions themselves are shared, not copied.
    std::lock_guard lock(stateMutex_);
    return lastImportedArray_;
}

void BalanceLogic::setLastImportedArray(std::vector<std::shared_ptr<Transaction>> batch) {
    std::lock_guard lock(stateMutex_);
    lastImportedArray_ = std::move(batch);
}

bool BalanceLogic::showLastImportedMode() const {
    std::lock_guard lock(stateMutex_);
    return showLastImportedMode_;
}

void BalanceLogic::setShowLastImportedMode(bool on) {
    std::lock_guard lock(stateMutex_);
    showLastImportedMode_ = on;
}

namespace {

// A row without a type counts as not income.
bool isIncomeType(const Transaction& t) {
    return t.transactionType() && t.transactionType()->isIncome();
}

// Like rows of one statement: the same payee, else the same description when neither has a
// payee, else the same payee text of the bank.
bool isLikeRow(const Transaction& row, const Transaction& chosen) {
    // When both rows have a payee, the names alone decide, and differing names are not rescued by
    // an equal bank text. When just one has a payee, descriptions are not compared and only the
    // bank's payee text can match.
    if (row.payee() && chosen.payee())
        return row.payee()->name() == chosen.payee()->name();
    if (!row.payee() && !chosen.payee() && !row.description().empty() &&
        row.description() == chosen.description())
        return true;
    // Rows without a bank payee text are not alike on that ground alone.
    return !row.ofx().payeeId.empty() && row.ofx().payeeId == chosen.ofx().payeeId;
}

} // namespace

// Passes the category of a just-edited transaction on to like rows of the last import and tells
// whether any row was stored with it. If the batch holds rows 1, 2 and 3 from one payee, all
// expenses, and row 1 is given a category, row 2 without one takes it, while row 3 with its own
// keeps it.
bool BalanceLogic::checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& t) {
    auto store = provider();
    // Works on a copy of the batch, so the state lock is not held while rows are edited and
    // stored.
    const auto batch = lastImportedArray();
    bool changed = false;
    // A transfer or a system row has no like rows: its category says nothing about a payee.
    const bool applies =
        store && t && t->isRegistered() && showLastImportedMode() && !batch.empty() &&
        t->category() && t->transactionType() && t->typeIdentifier() != 2 &&
        !t->transactionType()->isSystemTransactionType() &&
        std::any_of(batch.begin(), batch.end(),
                    [&](const auto& row) { return row && row->primaryKey() == t->primaryKey(); });
    if (applies) {
        auto transactions = store->getLogicForType<Transaction>();
        for (const auto& row : batch) {
            // Rows that already have a category are skipped, so no earlier choice is overwritten.
            // Income and expense rows are kept apart even when the payee is the same, so a refund
            // does not take the category of a purchase.
            if (!row || row->primaryKey() == t->primaryKey() || row->category() ||
                !row->transactionType() || row->typeIdentifier() == 2 ||
                row->transactionType()->isSystemTransactionType() ||
                isIncomeType(*row) != isIncomeType(*t) || !isLikeRow(*row, *t))
                continue;
            // Rows that get this far had no category, which is why a failed store can put back
            // null. A failure affects that row alone; the loop goes on and rows already stored
            // keep the category.
            row->setCategory(t->category());
            if (transactions->editObject(row, SyncWriteOptions::withoutPerform()))
                changed = true;
            else
                row->setCategory(nullptr);
        }
        // One light notice covers all the rows, which were stored without a perform of their own.
        if (changed)
            transactions->litePerform();
    }
    // The mode ends with every call, also when the transaction was not in the batch or no row was
    // alike. It must be switched on again before another choice is passed on.
    setShowLastImportedMode(false);
    return changed;
}

} // namespace ledrix
