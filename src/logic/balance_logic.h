// BalanceLogic: the logic object of the accounts of one profile (table `balance`). It turns
// account rows into the shared Balance objects of the store's identity map and stores adds,
// edits and deletes with their change records.
//
//   auto accounts = provider->getLogicForType<Balance>();
//   auto wallet = accounts->account(key);            // the one object of that account
//
// Design notes (invariants):
//  1. The row's `sum` is written by every add and edit but never read back: an account's sum is
//     always recounted from its transactions, so a row read leaves calculateSum off.
//  2. An empty or unknown currency code reads as the store's default currency.
//  3. An account referred to by a transaction is soft-deleted, never removed (reference rule).
//  4. An account's sum and cleared sum change only under its lock (account_sum_lock.h); the
//     recount queue's own notes are in account_recount_queue.cpp.
#pragma once

#include "logic/balance_logic_delegate.h"
#include "store/balance.h"
#include "store/base_sync_logic.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class OperationQueue;
}

namespace ledrix {

class Currency;
class Transaction;

class BalanceLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "balance"; }

    std::shared_ptr<Balance> account(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Balance>(getObject(primaryKey));
    }
    // Copies the row the statement stands on into the account (every column but the sum).
    void getObjectFromDatabase(Balance& account, const Statement& statement);
    bool checkForUse(const Record& record) override;

    // The account's sum (or cleared sum) counted from its posted transactions by the posting
    // rules, so a recount always equals what posting moved (account_sums.cpp). A transaction
    // key given in `excluding` is counted as if it were not stored.
    double getSumForObject(const Balance& account, bool cleared, const std::string& excluding = {});
    // The stored date of the asset's newest sale, if it was ever sold.
    std::optional<std::int64_t> latestSaleDate(const Balance& asset,
                                               const std::string& excluding = {});
    // The default account of a new database with its opening balance, both journalled as made
    // one second after 1970.
    bool fillNewDatabase();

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
    // Running balances of a register: `balance` and `calculateBalance` of each row. The ordered
    // form takes the rows newest first and works at once; the other queues one computation per
    // row on the recount queue.
    void setBalanceForTransactionsInArray(const std::vector<std::shared_ptr<Transaction>>& rows,
                                          const std::shared_ptr<Balance>& account);
    void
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
    // The first live account with the bank's account id (and bank id, when one is given).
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
    std::vector<std::shared_ptr<Balance>> liveAccountsOfKind(std::int32_t kind);
    void runRecount(const std::shared_ptr<Balance>& account);
    std::shared_ptr<platform::OperationQueue> getSumQueue();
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
    std::function<void(const Balance&)> recountReadHook_;
};

} // namespace ledrix
