// BalanceLogic: the logic object of the accounts of one profile (table `balance` and the side
// tables `assetsLiabilities`, `balanceIncomeCategory` and `balanceOutcomeCategory`). It turns
// account rows into the shared Balance objects of the store's identity map, answers them by kind
// in display order, stores adds, edits, deletes and restores with their change records together
// with the account's links and its opening-balance and adjustment transactions, proposes accounts
// for new and imported transactions, and saves the account form.
//
//   auto accounts = provider->getLogicForType<Balance>();
//   auto wallet = accounts->account(key);            // the one object of that account
//   for (const auto& card : accounts->arrayCashLiabilities()) ...
//   accounts->saveObject(wallet, form);              // false: nothing was stored
//
// Design notes (invariants):
//  1. The row's `sum` is written by every add and edit but never read back: an account's sum is
//     always recounted from its transactions, so a row read leaves calculateSum off.
//  2. An empty or unknown currency code reads as the store's default currency.
//  3. An account referred to by a transaction other than its own opening balance and adjustments
//     is soft-deleted, never removed; so is any account once the profile has synchronised.
//  4. The kind lists are views of the base lists (live and soft-deleted), each answered as a new
//     array sorted by indexNumber; they cannot disagree with the base lists.
//  5. An add, edit, delete or restore writes the row, the links, the system transactions and the
//     change records in one savepoint; the lists, the observers, the delegate and the cloud hear
//     of it only after the commit, and a failed write answers false and is followed by nothing.
//  6. An account's sum and cleared sum change only under its lock (account_sum_lock.h); the
//     recount queue's own notes are in account_recount_queue.cpp.
//  7. The links and category lists of an account read from a row are not in memory until asked
//     for; a local edit reads them from the tables before writing them back, so an edit that never
//     looked at them cannot wipe them. Retiring a sold asset or a repaid loan writes the row's
//     deleted mark alone (storeRetiredMark) and touches neither links nor system transactions.
//  8. While deleted records are hidden, a links write keeps the rows that name a soft-deleted
//     account: the user never saw them, so an edit cannot have meant to remove them.
#pragma once

#include "logic/accounts/balance_logic_delegate.h"
#include "store/balance.h"
#include "store/base_sync_logic.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class OperationQueue;
}

namespace ledrix {

class Categories;
class Currency;
struct PostingAccount;
class Transaction;

// What the account form save reads of a bank description.
struct AccountFormBankInfo {
    std::string bankName, fiId, fiOrg, fiUrl, fiBrokerId, ofxAppId, ofxAppVersion, ofxUser,
        ofxPassword;
};
// What the account form save reads of a bank account description.
struct AccountFormOfxAccount {
    std::int32_t serviceType = 0;
    std::string accountId;
    std::int32_t accountType = 0;
    std::string bankId, brokerId, description;
};
// The values of the account form.
struct AccountFormValues {
    std::string name, imageName, description;
    std::shared_ptr<Currency> currency;
    double sum = 0;
    double limit = 0;
    bool isNewItem = false;
    std::vector<std::shared_ptr<Categories>> incomeCategoryArray, outcomeCategoryArray;
    bool useReconcile = false;
    bool useDirectConnect = false;
    AccountFormBankInfo ofxBankInfo;
    AccountFormOfxAccount ofxAccount;
    std::optional<platform::Date> ofxUpdateFromDate;
};

class BalanceLogic : public BaseSyncLogic {
public:
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    // The default account of a new database and its opening balance: fixed keys, the same in
    // every profile.
    static constexpr const char* kDefaultAccountKey = "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
    static constexpr const char* kDefaultOpeningBalanceKey = "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC";

    using BaseSyncLogic::BaseSyncLogic;
    ~BalanceLogic() override;
    // Cancels the recount, status and download queues and waits for the recount and the status
    // computation that run (a download is only cancelled: it may wait on the network).
    void stopBackgroundWork() override;
    std::string syncTableName() const override { return "balance"; }

    std::shared_ptr<Balance> account(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Balance>(getObject(primaryKey));
    }
    // Copies the row the statement stands on into the account (every column but the sum).
    void getObjectFromDatabase(Balance& account, const Statement& statement);
    // Reads the account's row into a fresh account whose values the object takes on the main
    // queue, and recounts it; the lists are not touched.
    void reloadObject(const Record& record) override;
    void reloadAddedObject(const Record& record) override { reloadObject(record); }
    // Forgets the loaded lists and which accounts have their links in memory.
    void clearArrays() override;
    // No link rows other than the opening balance and adjustments of the account refer to it.
    bool checkForUse(const Record& record) override;

    // Lists (account_lists.cpp) ------------------------------------------------------------------
    // The live accounts of one kind, the soft-deleted ones, and both (live first); each sorted by
    // indexNumber.
    Accounts arrayCashAssets() { return kindList(Balance::kCash, KindList::Live); }
    Accounts arrayCashLiabilities() { return kindList(Balance::kCreditCard, KindList::Live); }
    Accounts arrayAssets() { return kindList(Balance::kAsset, KindList::Live); }
    Accounts arrayLiabilities() { return kindList(Balance::kLiability, KindList::Live); }
    Accounts arrayDeletedCashAssets() { return kindList(Balance::kCash, KindList::Deleted); }
    Accounts arrayDeletedCashLiabilities() {
        return kindList(Balance::kCreditCard, KindList::Deleted);
    }
    Accounts arrayDeletedAssets() { return kindList(Balance::kAsset, KindList::Deleted); }
    Accounts arrayDeletedLiabilities() { return kindList(Balance::kLiability, KindList::Deleted); }
    Accounts arrayAllCashAssets() { return kindList(Balance::kCash, KindList::All); }
    Accounts arrayAllCashLiabilities() { return kindList(Balance::kCreditCard, KindList::All); }
    Accounts arrayAllAssets() { return kindList(Balance::kAsset, KindList::All); }
    Accounts arrayAllLiabilities() { return kindList(Balance::kLiability, KindList::All); }
    // Kind 0 to 3: the live list, or the full one when `showDeletedRecords`; none for others.
    std::optional<Accounts> getArrayByBalanceTypeShowDeletedRecords(std::int32_t kind,
                                                                    bool showDeletedRecords);
    std::optional<Accounts> getArrayByBalanceTypeForRestore(std::int32_t kind);
    // Deleted accounts only for a picker (isList false) while the settings show deleted records.
    std::optional<Accounts> getArrayByBalanceTypeIsList(std::int32_t kind, bool isList);

    // Changes (account_storage.cpp) ----------------------------------------------------------
    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // Row, category links, asset-liability links and change record; then the lists, the
    // observers (options.perform) and always the delegate.
    bool addObject(const Record& record, const SyncWriteOptions& options) override;
    // Row and links; a soft-deleted account drops its links and soft-deletes its system
    // transactions, a live one restores them. The delegate is told when `sendDelegate`.
    bool editObject(const Record& record, const SyncWriteOptions& options, bool sendDelegate);
    bool editObject(const Record& record, const SyncWriteOptions& options) override {
        return editObject(record, options, true);
    }
    // Removes the row of an account nobody uses in a never-synchronised profile, else marks it
    // deleted (see the design notes); the system transactions are soft-deleted either way.
    bool deleteObject(const Record& record, const SyncWriteOptions& options) override;
    // Soft-deletes or restores the account's opening balances and adjustments, each with its own
    // change record (action 2) written with the given send flag.
    bool deleteSystemTransactions(const std::shared_ptr<Balance>& account,
                                  const SyncWriteOptions& options);
    bool restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                   const SyncWriteOptions& options);
    // Clears the deleted mark and stores the account; its system transactions come back.
    bool restoreObject(const std::shared_ptr<Balance>& account);
    // Retires a sold asset or a repaid loan (or brings it back): the row's deleted mark alone, with
    // no change record. Postings call it on any queue: the shared account takes the mark on the
    // main queue once the write is committed, and keeps its own when the write or its batch fails.
    bool storeRetiredMark(const std::shared_ptr<Balance>& account, bool retired);
    // Stores the account's display position (change record, no notice).
    bool editIndex(const std::shared_ptr<Balance>& account);
    // Puts a new account on top of its kind: it gets 0, the others 1, 2, 3... in their order.
    bool editIndexOtherForAdd(const std::shared_ptr<Balance>& account);

    // Links (account_storage.cpp) ------------------------------------------------------------
    void loadLinksArray(const std::shared_ptr<Balance>& account);
    bool editLinksArray(const Balance& account);
    bool deleteLinksArray(const Balance& account);
    void loadCategoryLinks(const std::shared_ptr<Balance>& account);
    bool editCategoryLinks(const Balance& account);

    // Counts (account_lists.cpp) -----------------------------------------------------------------
    bool existObjectIsDeleted(bool isDeleted);
    int balanceItemCountType(std::int32_t kind, bool isList);
    int getStatisticBalanceCount(std::int32_t kind);
    int getStatisticDirectConnectBalanceCount(std::int32_t kind);

    // Last import batch (account_storage.cpp) ------------------------------------------------
    std::vector<std::shared_ptr<Transaction>> lastImportedArray() const;
    void setLastImportedArray(std::vector<std::shared_ptr<Transaction>> batch);
    bool showLastImportedMode() const;
    void setShowLastImportedMode(bool on);
    // Passes the category of a just-stored row of the batch on to its like rows that have none.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& transaction);

    // Proposals (account_proposals.cpp) ----------------------------------------------------------
    std::shared_ptr<Balance> getLastObject();
    std::shared_ptr<Balance> getAnyObject();
    std::shared_ptr<Balance> getAnyObjectExeptObjct(const std::shared_ptr<Balance>& account);
    std::shared_ptr<Balance> substituteObjectForCategory(const std::shared_ptr<Categories>& c);
    std::shared_ptr<Balance> getObjectForCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Balance> getLastImportObject();
    std::shared_ptr<Balance>
    getLastTransferObjectWithObject(const std::shared_ptr<Balance>& account, bool income);
    std::shared_ptr<Balance> searchBalanceLikeMEMO(const std::vector<std::string>& words,
                                                   const std::shared_ptr<Balance>& account);

    // Account form (account_form_save.cpp) -------------------------------------------------------
    // Stores what the user entered; false (nothing stored, the account as it was) for no account,
    // an empty name (after an alert) or a failed write.
    bool saveObject(const std::shared_ptr<Balance>& account, const AccountFormValues& form);
    bool addOpenBalanceTransaction(const std::shared_ptr<Balance>& account);
    bool addBalanceAdjustmentTransactionIfNeed(const std::shared_ptr<Balance>& account,
                                               double oldSum, double oldLimit);
    // The default account of a new database with its opening balance, both journalled as made
    // one second after 1970.
    bool fillNewDatabase();

    // The account's sum (or cleared sum) counted from its posted transactions by the posting
    // rules, so a recount always equals what posting moved (account_sums.cpp). A transaction
    // key given in `excluding` is counted as if it were not stored.
    double getSumForObject(const Balance& account, bool cleared, const std::string& excluding = {});
    // The sum and cleared sum of each account given, counted like getSumForObject but for all of
    // them in one pass over the counted rows (the recount of many accounts at once).
    struct CountedSums {
        double sum = 0;
        double clearedSum = 0;
        // The account's stored choice, read with the rows: the cleared sum counts only with it.
        bool useReconcile = false;
    };
    std::vector<CountedSums>
    countSumsInOnePass(const std::vector<std::shared_ptr<Balance>>& accounts);
    // What a count or a posting takes of an account besides its key: kind, rate, reconciliation
    // and retired mark, from the account's stored row (account_sums.cpp), so a worker never reads
    // the fields the main queue rewrites when the row is re-read.
    PostingAccount countingTerms(BaseProvider& store, const Balance& account);
    // The stored date of the asset's newest sale, if it was ever sold.
    std::optional<std::int64_t> latestSaleDate(const Balance& asset,
                                               const std::string& excluding = {});
    // Sums and reconciliation (account_sums.cpp, account_recount_queue.cpp,
    // account_reconciliation.cpp) -------------------------------------------------------------
    // Queues a recount of the account's sums on the recount queue; the observers get the lighter
    // notice once the queue is empty.
    void calcSum(const std::shared_ptr<Balance>& account);
    // Recounts the sums at once on the calling thread and stores them.
    void recountNow(Balance& account);
    // Sets the sums under the account's lock; without reconciliation the cleared sum is the sum.
    void setSums(Balance& account, double sum, double clearedSum);
    // The sum over the rows before a transaction or a date: with a transaction, the rows of
    // earlier dates, and with `includeTransactions` also those of its date stored up to and
    // including it; with only a date, the rows of earlier dates. 0 without account, or without
    // both transaction and date.
    double getSumForObjectBeforeTransaction(const std::shared_ptr<Balance>& account,
                                            const std::shared_ptr<Transaction>& transaction,
                                            std::optional<platform::Date> date, bool cleared,
                                            bool includeTransactions);
    double getSumForObjectBeforeTransaction(const std::shared_ptr<Balance>& account,
                                            const std::shared_ptr<Transaction>& transaction,
                                            bool cleared = false);
    // Default-currency totals of the live accounts of a kind (now, and before a transaction).
    double getSumByBalanceType(std::int32_t kind);
    double getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                   std::int32_t kind);
    // Net holdings before the date in `currency` (none: the default currency): the asset side
    // added, the liability side subtracted, each account's sum converted at current rates. With
    // no accounts given, the live cash accounts and credit cards.
    double getSumForDate(platform::Date date,
                         const std::optional<std::vector<std::shared_ptr<Balance>>>& cashflowArray,
                         const std::shared_ptr<Currency>& currency = nullptr);
    // Running balances of a register, by transaction key: the balance of the account after each
    // row. A table is made per load of a register and installed with its rows on the main
    // queue; the shared transactions are never written by the loader, so two loads (two
    // registers showing one transfer, or a reload overtaking another) never mix.
    using RunningBalances = std::unordered_map<std::string, double>;
    // The ordered form takes the rows newest first and counts on from the sum before the oldest;
    // the other counts each row on its own.
    RunningBalances
    setBalanceForTransactionsInArray(const std::vector<std::shared_ptr<Transaction>>& rows,
                                     const std::shared_ptr<Balance>& account);
    RunningBalances
    setBalanceForTransactionsInNotOrderArray(const std::vector<std::shared_ptr<Transaction>>& rows,
                                             const std::shared_ptr<Balance>& account);
    // Whether an edit of the account switches its reconciliation off (asked before the update).
    bool needOffRecincile(const Balance& account);
    // Marks every open transaction of the account cleared, each with its change record; false
    // when a row could not be stored (the rows before it stay stored).
    bool offReconcilation(const std::shared_ptr<Balance>& account);
    void offReconcilationForAllBalanceNotUseReconcilation();
    // Runs between reading the rows of a background recount and storing its result; for tests
    // that make a posting land in that window.
    void setRecountReadHookForTesting(std::function<void(const Balance&)> hook);
    // The queue the recounts run on, one at a time.
    std::shared_ptr<platform::OperationQueue> getSumQueue();

    // Status and Direct Connect (account_status.cpp, account_direct_connect.cpp) -----------------
    // Computes the status bits on the status queue; back on the main queue, when they differ
    // from `oldStatus`, hands them to the completion and tells the delegate.
    void calcStatus(const std::shared_ptr<Balance>& account, std::int32_t oldStatus,
                    std::function<void(std::int32_t)> completion);
    // Whether bank download is offered: in the United States and Canada, or once any account
    // row has it on.
    bool isDirectConnectSupported();
    static bool isDirectConnectSupportedCountry();
    // The live accounts with Direct Connect on, in table order; whether there is one.
    std::vector<std::shared_ptr<Balance>> getArrayDirectConnect();
    bool existUseDirectConnect();
    // A bank connection as the bank download names it.
    struct OfxConnection {
        std::string fiId, fiOrganization, fiUrl, user, accountId;
        std::int32_t serviceType = 0;
    };
    std::shared_ptr<Balance> cashFlowWithOfxAccount(const OfxConnection& connection);
    // The first live account with the bank's account id (and bank id, when one is given); none
    // for an empty account id.
    std::shared_ptr<Balance> getCashFlowByOfxAccountId(const std::string& accountId,
                                                       const std::string& bankId = {});
    // The date of the account's newest transaction other than opening balances and adjustments.
    std::optional<platform::Date> getDateLastTransactions(const Balance& account);
    // Starts downloads: of the account, or with none of every connected account (asking for the
    // passwords that are missing). Without network only the alert and the delegate's text.
    void downloadOfxTransactionsForItem(const std::shared_ptr<Balance>& account);
    // One download on the calling thread (the download queue): imports, keeps a failure with its
    // log, recounts the account; the number of imported transactions.
    int downloadOfxTransactionsForCashFlow(const std::shared_ptr<Balance>& account);
    // The first download after the account form switched Direct Connect on.
    void downloadFirstOfxTransactionsForCashFlow(const std::shared_ptr<Balance>& account);

    // Notices -----------------------------------------------------------------------------------
    std::shared_ptr<BalanceLogicDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<BalanceLogicDelegate>& delegate);
    // Tells the delegate that account data or sums changed: at once on the main thread, else
    // later through the main queue.
    void sendDelegate();

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool isReferenceLogic() const override { return true; }

private:
    struct SumFilter;
    double foldSum(const Balance& account, bool cleared, const SumFilter& filter);
    // The rate of the stored account with `key` (1 when there is none).
    double storedRateOf(BaseProvider& store, const std::string& key);
    // The currency of a stored currency code: the record, else the store's default currency.
    std::shared_ptr<Currency> currencyWithCode(const std::string& code);
    std::vector<std::shared_ptr<Balance>> liveAccountsOfKind(std::int32_t kind);
    void runRecount(const std::shared_ptr<Balance>& account);
    // The counted sums of a queued account: taken from the last batch when it holds them, else
    // counted now for every account waiting for its recount, in one pass.
    CountedSums recountedSums(const std::shared_ptr<Balance>& account);
    void queueRecount(const std::shared_ptr<Balance>& account);
    Records fillArrayFromDatabase() override;
    // Queues one download; `report` gets the count on the main queue and whether it was the
    // last download queued.
    void queueDownload(const std::shared_ptr<Balance>& account,
                       std::function<void(int count, bool last)> report);
    void reportToDelegateWhenIdle(bool idle,
                                  const std::function<void(BalanceLogicDelegate&)>& call);

    // The logic's queues, made on first use; dropping them cancels what they still hold.
    struct Queues;
    std::once_flag queuesOnce_;
    std::shared_ptr<Queues> queues_;
    std::shared_ptr<Queues> queues();
    mutable std::mutex delegateMutex_;
    std::weak_ptr<BalanceLogicDelegate> delegate_;
    // The counting terms' columns of the stored account rows read so far, by account key, for
    // the store counted in `storedTermsWrites_` (countingTerms): dropped as a whole when that
    // store's count of account-row writes moves on, so a kept row is always the stored one.
    // Used only with that store's write lock held.
    struct StoredTerms {
        bool stored = false; // false: the account has no row
        std::int32_t kind = 0;
        std::string currencyKey;
        bool useReconcile = false;
        bool retired = false;
    };
    std::unordered_map<std::string, StoredTerms> storedTerms_;
    const BaseProvider* storedTermsStore_ = nullptr;
    std::uint64_t storedTermsWrites_ = 0;
    std::function<void(const Balance&)> recountReadHook_;

    enum class KindList { Live, Deleted, All };
    Accounts kindList(std::int32_t kind, KindList which);
    // The first live account of the key, or none (proposals skip unknown and deleted accounts).
    std::shared_ptr<Balance> liveAccount(const std::string& primaryKey);
    std::shared_ptr<Balance> firstAccountOfQuery(const std::string& sql,
                                                 const std::vector<std::string>& keys,
                                                 bool cashOnly);
    bool writeLinks(const Balance& account);
    bool changeSystemTransactions(const std::shared_ptr<Balance>& account, bool deleted,
                                  const SyncWriteOptions& options);
    // Whether the links (or category lists) of this very object are in memory.
    bool linksInMemory(const Balance& account, bool categories) const;
    void markLinksInMemory(const std::shared_ptr<Balance>& account, bool categories);
    void forgetLinksInMemory();

    mutable std::mutex stateMutex_;
    std::vector<std::shared_ptr<Transaction>> lastImportedArray_;
    bool showLastImportedMode_ = false;
    std::unordered_map<const Balance*, std::weak_ptr<Balance>> linksLoaded_, categoriesLoaded_;
};

} // namespace ledrix
