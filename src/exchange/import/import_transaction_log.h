// ImportTransactionLog: the import log (table `importedTransactionLog`), one row per transaction a
// statement import put into the books, with the account it went into and the moment of the
// import. All rows of one import share that moment, which the account keeps as its last statement
// date (Balance::ofx().lastUpdateDate); so the log answers which transactions came with an
// account's last import, and which of them may duplicate transactions already in the books.
//
//   auto log = provider->getLogicForType<ImportTransactionLog>();
//   auto lastImport = log->lastImportedTransactionsArray(*account);
//   if (log->hasLastImportedTransactionsDuplicatesForCashFlow(*account)) ...
//
// Design notes:
//  1. The log is synchronised: every add, edit and delete writes its change record in the same
//     savepoint (BaseSyncLogic); a change received from another device applies through the
//     five-argument forms (SyncWriteOptions::fromSync, editObjectFromSync).
//  2. Rows are read by column position in the table's order; dates are whole seconds since
//     1970, 0 for none.
//  3. Candidates for duplicates of t on account k: live transactions of kinds 0 to 6 on k (as
//     first account with t's amount, or as second account with t's amount as second amount),
//     dated from the start of t's day - 14 to the start of t's day + 14 inclusive, other than t,
//     and not brought by the same import as t. Opening balances and adjustments never count.
#pragma once

#include "store/base_object.h"
#include "store/base_sync_logic.h"
#include "store/statement.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class ImportTransactionLogLogic;
class Transaction;

class ImportTransactionLog : public BaseSyncObject {
public:
    using Logic = ImportTransactionLogLogic;

    ImportTransactionLog() = default;
    explicit ImportTransactionLog(std::string primaryKey) : BaseSyncObject(std::move(primaryKey)) {}
    std::string className() const override { return "ImportTransactionLog"; }
    // The base keys, then "balancePrimaryKey", "transactionPrimaryKey" and "importedDate".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    const std::string& transactionPrimaryKey() const { return transactionPrimaryKey_; }
    void setTransactionPrimaryKey(std::string key) { transactionPrimaryKey_ = std::move(key); }
    const std::string& balancePrimaryKey() const { return balancePrimaryKey_; }
    void setBalancePrimaryKey(std::string key) { balancePrimaryKey_ = std::move(key); }
    const std::optional<platform::Date>& importedDate() const { return importedDate_; }
    void setImportedDate(std::optional<platform::Date> date) { importedDate_ = date; }

private:
    std::string transactionPrimaryKey_;
    std::string balancePrimaryKey_;
    std::optional<platform::Date> importedDate_;
};

class ImportTransactionLogLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    std::string syncTableName() const override { return "importedTransactionLog"; }

    std::shared_ptr<ImportTransactionLog> importLog(const std::string& primaryKey);
    // The log row of a transaction (the first when there are several), read anew; none.
    std::shared_ptr<ImportTransactionLog>
    getObjectByTransactionPrimaryKey(const std::string& transactionPrimaryKey);
    // Re-reads the row into the object when the row exists.
    void reloadObject(const Record& record) override;
    void reloadAddedObject(const Record& record) override { reloadObject(record); }
    // Removes the log row of a deleted transaction, journalled; true when there was none.
    bool deleteImportLogEntry(const std::string& transactionPrimaryKey);

    // The transactions of the account's last import (log rows of the account with its last
    // statement date, the account as first or second account), newest first, then by row order
    // newest first; each with its payee text from its statement entry in ofx().payeeId.
    Transactions lastImportedTransactionsArray(const Balance& account);
    // The duplicate query of one transaction on an account (see the notes); the caller steps it.
    Statement statementDuplicatesForTransactionPK(const Transaction& transaction,
                                                  const std::string& cashFlowPK);
    bool hasDuplicatesForTransactionPK(const Transaction& transaction,
                                       const std::string& cashFlowPK);
    Transactions getDuplicatesForTransactionPK(const Transaction& transaction,
                                               const std::string& cashFlowPK);
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const Balance& account);
    // Each transaction of the last import that has duplicates, followed by them; every object
    // once, at its first place.
    Transactions duplicateTransactionArray(const Balance& account);

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    // The lists are the rows of the table: a batch import that logs thousands of rows loads no
    // list after its commit.
    bool listsMirrorTable() const override { return true; }
};

} // namespace ledrix
