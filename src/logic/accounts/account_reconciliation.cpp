// Reconciliation: an account that reconciles keeps a cleared sum counted over its cleared rows
// only. Switching reconciliation off marks every open row of the account cleared (each with its
// change record), so the cleared sum equals the sum again; ticking a row in the reconciliation
// screen stores the flag and recounts the accounts it touches.
#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/profile_schema.h"
#include "store/transaction.h"

#include <set>

namespace ledrix {
namespace {

std::vector<std::shared_ptr<Balance>> accountsOf(const Transaction& t) {
    std::vector<std::shared_ptr<Balance>> accounts;
    for (const auto& account : {t.cashFlow(), t.assets(), t.liabilities(), t.secondCashFlow()})
        if (account)
            accounts.push_back(account);
    return accounts;
}

} // namespace

bool BalanceLogic::needOffRecincile(const Balance& account) {
    if (account.useReconcile())
        return false;
    auto store = provider();
    if (!store)
        return false;
    Statement statement =
        store->prepareStatement("SELECT `useReconcile` FROM `balance` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, account.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return true;
    return sqliteColumnInt(statement, 0) != 0;
}

bool BalanceLogic::offReconcilation(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return false;
    auto transactions = store->getLogicForType<Transaction>();
    std::vector<std::shared_ptr<Transaction>> open;
    {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `isCleared`=0 AND `isDeleted`=0 AND "
            "(`cashFlowPrimaryKey`=?1 OR " +
            keyedLookup("`secondCashFlowPrimaryKey`", "=?1", !account->primaryKey().empty()) + ")");
        sqliteBindString(statement, 1, account->primaryKey());
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            if (auto t = std::dynamic_pointer_cast<Transaction>(
                    transactions->getObjectWithStatementCash(statement, false)))
                open.push_back(t);
    }
    SyncWriteOptions options = SyncWriteOptions::withoutPerform();
    options.sendICloud = true;
    std::set<std::shared_ptr<Balance>> touched;
    bool stored = true;
    for (const auto& t : open) {
        if (!provider()) {
            stored = false;
            break;
        }
        t->setIsCleared(true);
        if (!transactions->editObject(t, options)) {
            t->setIsCleared(false); // the row keeps its flag
            stored = false;
            break;
        }
        for (const auto& other : accountsOf(*t))
            touched.insert(other);
    }
    // A row that also names a reconciling account (the other side of a transfer) moves that
    // account's cleared sum, so every account touched is counted again.
    for (const auto& other : touched)
        calcSum(other);
    if (!touched.empty())
        transactions->perform();
    return stored;
}

void BalanceLogic::offReconcilationForAllBalanceNotUseReconcilation() {
    auto store = provider();
    if (!store)
        return;
    std::vector<std::string> keys;
    {
        Statement statement =
            store->prepareStatement("SELECT `primaryKey` FROM `balance` WHERE `useReconcile`=0");
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            keys.push_back(sqliteColumnString(statement, 0));
    }
    for (const std::string& key : keys) {
        if (!provider())
            return;
        if (auto account = std::dynamic_pointer_cast<Balance>(getObjectCash(key, false)))
            offReconcilation(account);
    }
}

bool TransactionLogic::saveChangeCleared(const std::shared_ptr<Transaction>& transaction) {
    auto store = provider();
    if (!store || !transaction)
        return false;
    SyncWriteOptions options = SyncWriteOptions::withoutPerform();
    options.sendICloud = true;
    if (!editObject(transaction, options))
        return false;
    auto balances = store->getLogicForType<Balance>();
    for (const auto& account : accountsOf(*transaction))
        balances->calcSum(account);
    perform();
    return true;
}

} // namespace ledrix
