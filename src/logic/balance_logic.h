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
#pragma once

#include "store/balance.h"
#include "store/base_sync_logic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ledrix {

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

    // Filled in with the last import batch of the account register: gives the category of a
    // saved transaction to the batch's other rows.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& /*t*/) {
        return false;
    }

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool isReferenceLogic() const override { return true; }
};

} // namespace ledrix
