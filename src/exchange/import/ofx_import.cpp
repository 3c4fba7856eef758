// The batch import: statement rows stored into one account as transactions of the books, with
// replacement of earlier imports and of chosen duplicates, the import log, the opening balance of
// a first import, the account's statement facts and the bank's balance (design notes in
// ofx_file_logic.h). Also the checks before an import and the other accounts of transfers.
#include "exchange/import/ofx_file_logic.h"

#include "exchange/import/import_transaction_log.h"
#include "exchange/import/ofx_balance.h"
#include "exchange/import/ofx_file_parser.h"

#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"
#include "logic/import/key_word.h"
#include "logic/import/ofx_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/payee_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/class_type.h"
#include "store/debug_log.h"
#include "store/page_cache_scope.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {
namespace {

constexpr std::int32_t kImportTransfer = 2;

bool isZeroAmount(double value) {
    return std::fabs(value) < OfxTransaction::kAmountTolerance;
}

// The database's reason for a failed write, when it still has one.
std::string databaseReason(BaseProvider& store) {
    const std::string message = store.lastErrorMessage();
    if (message.empty() || message == "not an error")
        return {};
    return ": " + message;
}

// The statement entry of a stored row, under its key: edited when its key is stored, else added.
// The entry of a statement row is given its key here; it held none while it was shown, and gives
// it back once its part commits.
bool storeEntry(OfxLogic& entries, const std::shared_ptr<Ofx>& entry, const std::string& key) {
    if (entry->primaryKey() != key)
        entry->setPrimaryKey(key);
    const bool known = entries.ofx(key) != nullptr;
    return known ? entries.editObject(entry, SyncWriteOptions::withoutPerform())
                 : entries.addObject(entry, SyncWriteOptions::withoutPerform());
}

// A row whose transaction is in the books keeps its key instead of the transaction; its
// candidates (stored transactions, or the duplicate it replaced) go with it. The key of the
// transaction's repeat rule, which the identity map holds too, is added to `ruleKeys`.
void letStoredTransactionGo(OfxTransaction& row, std::vector<std::string>& ruleKeys) {
    if (!row.transaction)
        return;
    row.takeBackMemo();
    if (const auto& rule = row.transaction->periodicity())
        ruleKeys.push_back(rule->primaryKey());
    row.setStoredTransactionKey(row.transaction->primaryKey());
    row.transaction.reset();
    row.forgetDuplicates();
}

} // namespace

struct OfxFileLogic::BatchState {
    std::shared_ptr<BaseProvider> store;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<OfxLogic> entries;
    std::shared_ptr<PayeeLogic> payees;
    // The accounts whose sums the batch moved, by key.
    std::unordered_map<std::string, std::shared_ptr<Balance>> touched;
    // The transactions the batch stored (new or replaced): out of the identity map on failure.
    std::vector<std::string> storedKeys;
    std::map<std::string, CategoryMemos> words;
    std::unordered_map<std::string, std::shared_ptr<KeyWord>> keyWords;
    // The stored payee of each payee name met so far (a payee is looked up, and added when
    // missing, once per batch).
    std::unordered_map<std::string, std::shared_ptr<Payee>> payeesByName;
    // The first stored payee by name of each name as LIKE matches it (ASCII letters in any case),
    // read once per batch and kept in step with the payees the batch adds: a lookup per new name
    // that scanned the whole payee table made an import of many names grow with their square.
    struct StoredPayee {
        std::string name;
        std::string key;
    };
    std::unordered_map<std::string, StoredPayee> payeesByFoldedName;
    bool payeesRead = false;
    // The key of the transaction in the books that the last row stands for (empty: none).
    std::string bookKey;
    int added = 0;
    int replaced = 0;

    static std::string foldedName(const std::string& name) {
        std::string folded = name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    void notePayee(const std::string& name, const std::string& key) {
        auto [found, added] =
            payeesByFoldedName.try_emplace(foldedName(name), StoredPayee{name, key});
        // Of names that match alike, the first by name (as ORDER BY `name` compares them).
        if (!added && name < found->second.name)
            found->second = {name, key};
    }
    // The payee searchPayee(name, false) finds: the first stored payee by name whose name is
    // LIKE `name`; none for an empty name or no match.
    std::shared_ptr<Payee> storedPayee(const std::string& name) {
        if (name.empty())
            return nullptr;
        if (!payeesRead) {
            Statement statement =
                store->prepareStatement("SELECT `name`, `primaryKey` FROM `payee` WHERE `name` "
                                        "IS NOT NULL ORDER BY `name`");
            while (store->sqlite3Step(statement) == SQLITE_ROW)
                notePayee(sqliteColumnString(statement, 0), sqliteColumnString(statement, 1));
            payeesRead = true;
        }
        auto found = payeesByFoldedName.find(foldedName(name));
        if (found == payeesByFoldedName.end())
            return nullptr;
        if (auto mapped = payees->payee(found->second.key))
            return mapped;
        return payees->searchPayee(name, false);
    }

    void touch(const std::shared_ptr<Transaction>& t) {
        if (!t)
            return;
        for (const auto& account :
             {t->cashFlow(), t->secondCashFlow(), t->assets(), t->liabilities()})
            if (account)
                touched.emplace(account->primaryKey(), account);
    }
};

std::optional<std::string> OfxFileLogic::missingAccountMessage(const OfxTransaction& row) {
    if (!row.isSelected || !row.transaction)
        return std::nullopt;
    // The fields, without making the transaction.
    const RowTransaction& t = row.transaction;
    switch (t.typeIdentifier()) {
    case 3:
    case 4:
        if (!t.assets())
            return std::string("OfxNoAssetsError");
        break;
    case 5:
    case 6:
        if (!t.liabilities())
            return std::string("OfxNoLiabilitiesError");
        break;
    case kImportTransfer:
        if (!t.secondCashFlow())
            return std::string("OfxNoSecondCashFlowTitle");
        break;
    default:
        break;
    }
    if (!t.cashFlow())
        return std::string("OfxNoCashFlowTitleCell");
    return std::nullopt;
}

bool OfxFileLogic::checkOfxTransactionBeforeImport(const OfxTransaction& row) {
    const auto message = missingAccountMessage(row);
    if (!message)
        return true;
    storeHost()->showErrorAlert(localizedString(*message));
    return false;
}

std::optional<double> OfxFileLogic::bankBalanceForAccount(const Balance& account, double ofxBalance,
                                                          OfxBalanceKind kind) {
    if (kind == OfxBalanceKind::none)
        return std::nullopt;
    if (account.balanceType() != Balance::kCreditCard)
        return ofxBalance;
    // A card's sum is what is owed: the limit less the available credit, or the ledger
    // balance, which OFX gives negative for a debt.
    if (kind == OfxBalanceKind::available) {
        if (isZeroAmount(account.limit()))
            return std::nullopt;
        return account.limit() - ofxBalance;
    }
    return -ofxBalance;
}

OfxFileLogic::RowOutcome OfxFileLogic::importOfxTransaction(OfxTransaction& row, bool replace,
                                                            BatchState& batch) {
    batch.bookKey.clear();
    if (!row.transaction || !row.ofx)
        return RowOutcome::stopped;
    const std::string ofxKey = row.ofxKey();
    if (row.isRepeated || !row.isSelected || (row.isImported && !replace) ||
        !row.transaction.cashFlow()) {
        // A row the batch does not store still stands for its transaction when that is in
        // the books (its log row then gets the new import date).
        if (row.isImported && !row.isRepeated)
            if (auto stored = batch.transactions->getTransactionByOfxId(ofxKey))
                batch.bookKey = stored->primaryKey();
        return RowOutcome::stopped;
    }
    // The row's transaction is made here if it was not yet (RowTransaction).
    const std::shared_ptr<Transaction> t = row.transaction.shared();
    // The entry is stored with its own memo, whatever the description becomes.
    row.takeBackMemo();

    t->setSum(RoundingMethods::bankingRounding(t->sum()));
    t->setSecondSum(RoundingMethods::bankingRounding(t->secondSum()));
    t->setInterest(RoundingMethods::bankingRounding(t->interest()));
    t->setPrincipal(RoundingMethods::bankingRounding(t->principal()));
    t->setExtraPayment(RoundingMethods::bankingRounding(t->extraPayment()));

    if (const auto payee = t->payee()) {
        auto& known = batch.payeesByName[payee->name()];
        if (known) {
            t->setPayee(known);
        } else if (auto found = batch.storedPayee(payee->name())) {
            t->setPayee(found);
            if (!batch.payees->existPayee(*found) &&
                !batch.payees->addObject(found, SyncWriteOptions::withoutPerform()))
                return RowOutcome::failed;
            known = found;
        } else if (!batch.payees->addObject(payee, SyncWriteOptions::withoutPerform())) {
            return RowOutcome::failed;
        } else {
            batch.notePayee(payee->name(), payee->primaryKey());
            known = payee;
        }
    }
    TransactionLogic::clearDataBeforeSavingTransaction(*t);
    // A statement row's transaction gets its rule, one that does not repeat, as it is stored.
    if (!t->periodicity()) {
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::kNone);
        t->setPeriodicity(std::move(rule));
    }
    t->setTransactionClassType(Transaction::kImported);
    t->setOfxId(ofxKey);

    auto stored = batch.transactions->getTransactionByOfxId(ofxKey);
    if (row.isImported && !stored) {
        row.isImported = false;
    } else if (!row.isImported && stored) {
        row.isImported = true;
        t->setPrimaryKey(stored->primaryKey());
    }
    if (row.isImported && !replace) {
        batch.bookKey = stored->primaryKey();
        return RowOutcome::stopped;
    }

    if (row.isImported) {
        // The stored row's posting is taken back and the row's transaction stored over it.
        batch.touch(stored);
        batch.touch(t);
        if (!batch.transactions->editWithRegisteredObject(t, true, false))
            return RowOutcome::failed;
        batch.storedKeys.push_back(t->primaryKey());
        if (!storeEntry(*batch.entries, row.ofx, ofxKey))
            return RowOutcome::failed;
        addKeyWord(row);
        ++batch.replaced;
    } else {
        addKeyWord(row);
        batch.touch(t);
        if (!batch.transactions->addWithRegisteredObject(t, false))
            return RowOutcome::failed;
        batch.storedKeys.push_back(t->primaryKey());
        // The chosen duplicate goes only once its replacement is stored.
        if (row.confirmationObject() && row.confirmationObject()->transaction) {
            const auto& duplicate = row.confirmationObject()->transaction;
            batch.touch(duplicate);
            if (!batch.transactions->deleteWithUnregisteredObject(duplicate, false))
                return RowOutcome::failed;
        }
        if (!storeEntry(*batch.entries, row.ofx, ofxKey))
            return RowOutcome::failed;
        ++batch.added;
    }
    row.isImported = true;
    batch.bookKey = t->primaryKey();
    return RowOutcome::stored;
}

OfxImportResult OfxFileLogic::importArray(Rows& rows, bool replace, platform::Date importDate,
                                          const std::shared_ptr<Balance>& account,
                                          const std::string& ofxAccountId,
                                          std::optional<platform::Date> ofxBalanceDate,
                                          double ofxBalance, OfxBalanceKind bankBalanceKind) {
    OfxImportResult result;
    auto store = provider();
    if (!store || !account) {
        result.error = "there is no open profile or no account to import into";
        return result;
    }
    std::lock_guard serialised(batchMutex_);
    // A larger page cache while the batches run. It is bounded: it is memory the import holds
    // beside the statement's rows. With 64 MiB a 100,000-entry import into a fresh profile peaked
    // about 50 MB higher and was not measurably faster (its thread's CPU time was 16 to 25 s with
    // either size on a loaded machine): each part's pages are written at its commit whatever the
    // cache holds. The rows' new keys are time-ordered and their dates follow the statement, so
    // the key B-trees and the date indexes take them at their ends, on pages already cached: the
    // raw inserts of 100,000 rows took the same time with 4 to 64 MiB. What stays random is
    // the bank's own FITID order (the `ofx` keys, their change records and `transactions_ofx`).
    PageCacheScope pageCache(*store, OfxFileLogic::kBatchPageCacheKiB);
    // The rows' writes tell the screens once, when the batch is over.
    NoticeBatch notices;

    BatchState batch;
    batch.store = store;
    batch.transactions = store->getLogicForType<Transaction>();
    batch.balances = store->getLogicForType<Balance>();
    batch.entries = store->getLogicForType<Ofx>();
    batch.payees = store->getLogicForType<Payee>();
    batch.touched.emplace(account->primaryKey(), account);
    auto importLog = store->getLogicForType<ImportTransactionLog>();
    auto bankBalances = store->getLogicForType<OfxBalance>();

    // What a failure gives back: the rows of the part that was being written.
    struct RowBefore {
        bool isImported;
        std::string transactionKey;
    };
    std::vector<RowBefore> rowsBefore;
    const Balance::OfxFields factsBefore = account->ofx();

    // Whether this import opens the account, decided before its first part: the account has no
    // transactions of its own, or only rows that statements of its own brought in while no import
    // into it has finished: the parts committed by a first import that failed, which this one
    // completes (its rows are found imported), so that it sets the opening balance as a clean
    // first import would have.
    const bool opensAccountFirst =
        batch.transactions->transactionsCountForBalance(*account) == 0 ||
        (!account->ofx().lastUpdateDate &&
         batch.transactions->transactionsNotImportedCountForBalance(*account) == 0);
    // The log row of each transaction in the books that has one (transaction key to log row key),
    // read once for the whole import.
    std::unordered_map<std::string, std::string> logKeys;
    bool logKeysRead = false;
    // The log rows the part being written added or changed.
    std::vector<std::string> partLogKeys;
    // The rows the part being written stored.
    std::vector<std::size_t> partStoredRows;
    std::string failure;
    batchWords_ = &batch.words;
    batchKeyWords_ = &batch.keyWords;
    bool committed = false;
    // The account's sum, statement facts and bank balance once every row is written; in the
    // last part's savepoint.
    auto finishImport = [&] {
        const double booksSum = batch.balances->getSumForObject(*account, false);
        const std::optional<double> bankSum =
            bankBalanceForAccount(*account, ofxBalance, bankBalanceKind);
        // The opening balance is the only write below that moves the account's sum.
        const bool opensAccount = opensAccountFirst && bankSum && !isZeroAmount(*bankSum) &&
                                  !isZeroAmount(*bankSum - booksSum);
        if (opensAccount) {
            auto opening = batch.transactions->openingTransaction(*account);
            // A rollback leaves the mapped opening with the sum it was given here.
            if (opening)
                batch.storedKeys.push_back(opening->primaryKey());
            if (!batch.transactions->updateOpenningTransactionForBalance(account,
                                                                         *bankSum - booksSum) &&
                opening) {
                failure = "the opening balance could not be stored" + databaseReason(*store);
                return false;
            }
        }

        auto& facts = account->ofx();
        if (auto firstImported = batch.transactions->getLastDateDCTransactionForCashFlow(*account))
            if (!facts.updateFromDate || *firstImported > *facts.updateFromDate)
                facts.updateFromDate = firstImported;
        if (facts.updateFromDate && *facts.updateFromDate > importDate)
            facts.updateFromDate = importDate;
        if (!account->useDirectConnect() && facts.serviceType == 0 && !ofxAccountId.empty() &&
            !batch.balances->getCashFlowByOfxAccountId(ofxAccountId)) {
            facts.accountId = ofxAccountId;
            facts.bankId.clear();
            facts.brokerId.clear();
        }
        facts.lastUpdateDate = importDate;

        const double sumAfter =
            opensAccount ? batch.balances->getSumForObject(*account, false) : booksSum;
        auto bankRow = bankBalances->getObjectByBalancePrimaryKey(account->primaryKey());
        const bool bankRowKnown = bankRow != nullptr;
        if (!bankRow)
            bankRow = std::make_shared<OfxBalance>();
        bankRow->setBalancePrimaryKey(account->primaryKey());
        bankRow->setOfxBalanceDate(bankSum ? ofxBalanceDate : std::nullopt);
        bankRow->setOfxBalance(bankSum.value_or(0));
        bankRow->setIgnoreDuplicate(false);
        // Books that agree with the bank need no warning.
        if (bankRow->ofxBalanceDate() && isZeroAmount(sumAfter - bankRow->ofxBalance()))
            bankRow->setOfxBalanceDate(std::nullopt);
        if (!(bankRowKnown ? bankBalances->editObject(bankRow)
                           : bankBalances->addObject(bankRow))) {
            failure = "the bank balance could not be stored" + databaseReason(*store);
            return false;
        }

        const double clearedAfter = account->useReconcile()
                                        ? batch.balances->getSumForObject(*account, true)
                                        : account->clearedSum.load();
        {
            std::lock_guard lock(accountSumLock(account->primaryKey()));
            account->setSum(sumAfter);
            account->clearedSum = clearedAfter;
        }
        if (!batch.balances->editObject(account, SyncWriteOptions::withoutPerform(), false)) {
            failure = "the account could not be stored" + databaseReason(*store);
            return false;
        }

        if (bankRow->ofxBalanceDate() && isZeroAmount(bankRow->ofxBalance()) &&
            !importLog->hasLastImportedTransactionsDuplicatesForCashFlow(*account)) {
            bankRow->setOfxBalanceDate(std::nullopt);
            if (!bankBalances->editObject(bankRow)) {
                failure = "the bank balance could not be stored" + databaseReason(*store);
                return false;
            }
        }
        return true;
    };
    // The rows are written in parts of rowsPerSavepoint_, each committed with its change records
    // before the next one starts; the account's facts and bank balance go with the last part.
    std::size_t partBegin = 0, partEnd = 0;
    int committedAdded = 0, committedReplaced = 0;
    try {
        do {
            partBegin = partEnd;
            partEnd = std::min(rows.size(), partBegin + rowsPerSavepoint_);
            const bool lastPart = partEnd == rows.size();
            rowsBefore.clear();
            for (std::size_t i = partBegin; i < partEnd; ++i)
                rowsBefore.push_back({rows[i] && rows[i]->isImported,
                                      rows[i] ? rows[i]->transaction.primaryKey() : std::string()});
            batch.storedKeys.clear();
            partLogKeys.clear();
            partStoredRows.clear();
            committed = store->performInSavepoint([&] {
                if (!logKeysRead) {
                    Statement statement =
                        store->prepareStatement("SELECT `transactionPrimaryKey`, `primaryKey` FROM "
                                                "`importedTransactionLog`");
                    while (store->sqlite3Step(statement) == SQLITE_ROW)
                        logKeys.emplace(sqliteColumnString(statement, 0),
                                        sqliteColumnString(statement, 1));
                    logKeysRead = true;
                }
                // Every write of the rows stands or falls with the part, so the writes take no
                // savepoint of their own (a failed one fails the part, which rolls back here).
                const bool rowsStored = store->performWithoutNestedSavepoints([&] {
                    for (std::size_t i = partBegin; i < partEnd; ++i) {
                        const auto& row = rows[i];
                        if (!row)
                            continue;
                        const int addedBefore = batch.added;
                        const RowOutcome outcome = importOfxTransaction(*row, replace, batch);
                        if (outcome == RowOutcome::stored)
                            partStoredRows.push_back(i);
                        if (outcome == RowOutcome::failed) {
                            failure = "the transaction of the statement entry '" +
                                      row->ofx->FITID() + "' could not be stored" +
                                      databaseReason(*store);
                            return false;
                        }
                        if (batch.bookKey.empty())
                            continue;
                        std::shared_ptr<ImportTransactionLog> logRow;
                        if (auto known = logKeys.find(batch.bookKey); known != logKeys.end()) {
                            logRow = std::dynamic_pointer_cast<ImportTransactionLog>(
                                store->getObject(known->second));
                            if (!logRow)
                                logRow = importLog->importLog(known->second);
                        }
                        const bool known = logRow != nullptr;
                        if (!known) {
                            logRow = std::make_shared<ImportTransactionLog>();
                            // A transaction stored by this row is new: no later row names it.
                            if (batch.added == addedBefore)
                                logKeys.emplace(batch.bookKey, logRow->primaryKey());
                        }
                        partLogKeys.push_back(logRow->primaryKey());
                        logRow->setTransactionPrimaryKey(batch.bookKey);
                        logRow->setBalancePrimaryKey(account->primaryKey());
                        logRow->setImportedDate(importDate);
                        if (!(known ? importLog->editObject(logRow)
                                    : importLog->addObject(logRow))) {
                            failure =
                                "the import log could not be written" + databaseReason(*store);
                            return false;
                        }
                    }
                    return true;
                });
                if (!rowsStored) {
                    if (failure.empty())
                        failure = "a write of the batch failed" + databaseReason(*store);
                    return false;
                }
                return !lastPart || finishImport();
            });
            if (committed) {
                committedAdded = batch.added;
                committedReplaced = batch.replaced;
                // No screen shows log rows one by one: the ones only the identity map holds go
                // once written, so the import's memory does not grow by one record per row.
                store->forgetUnheldObjects(partLogKeys);
                // The part's stored rows let their transactions go (design note 6), and the map
                // their repeat rules once the transactions went.
                std::vector<std::string> ruleKeys;
                std::vector<std::shared_ptr<BaseObject>> entries;
                for (const std::size_t i : partStoredRows) {
                    letStoredTransactionGo(*rows[i], ruleKeys);
                    entries.push_back(rows[i]->ofx);
                }
                store->forgetUnheldObjects(batch.storedKeys);
                store->forgetUnheldObjects(ruleKeys);
                // The statement entries the part stored stay with their rows only, and those
                // whose key the row makes from its parts give the key's text back.
                store->forgetObjectsHeldOnlyBy(entries, 1);
                for (std::size_t j = 0; j < entries.size(); ++j)
                    if (entries[j].use_count() == 2) // this list and the row: no one else
                        rows[partStoredRows[j]]->forgetEntryKeyMadeFromParts();
                batch.storedKeys.clear();
            }
        } while (committed && partEnd < rows.size());
    } catch (const std::exception& error) {
        failure = std::string("the import stopped: ") + error.what();
        committed = false;
    }
    batchWords_ = nullptr;
    batchKeyWords_ = nullptr;

    if (!committed) {
        // Read before the undo below runs statements of its own.
        const std::string reason = databaseReason(*store);
        result.diskFull = store->lastErrorIsDiskFull();
        for (const std::string& key : batch.storedKeys)
            store->removeObjectForKey(key);
        // The parts committed before stay in the books: their rows keep their marks, and importing
        // the file again stores the rest. The part that failed left nothing.
        for (std::size_t i = 0; i < rowsBefore.size(); ++i) {
            const auto& row = rows[partBegin + i];
            if (!row)
                continue;
            row->isImported = rowsBefore[i].isImported;
            // A transaction made in the part that failed may have taken a stored one's key: it
            // gets a new one, as it would have had if it had been made before.
            if (row->transaction.isMade())
                row->transaction->setPrimaryKey(rowsBefore[i].transactionKey.empty()
                                                    ? BaseObject::generateNewPrimaryKey()
                                                    : rowsBefore[i].transactionKey);
        }
        account->ofx() = factsBefore;
        for (const auto& [key, touched] : batch.touched) {
            (void)key;
            batch.balances->recountNow(*touched);
        }
        // A refused commit leaves no failure of the work: SQLite's reason says why.
        result.error = failure.empty() ? "the statement could not be imported" + reason
                                       : "cannot import the statement: " + failure;
        result.added = committedAdded;
        result.replaced = committedReplaced;
        debugLog(result.error);
        return result;
    }
    account->refreshStatus();
    result.ok = true;
    result.added = batch.added;
    result.replaced = batch.replaced;
    return result;
}

bool OfxFileLogic::reloadStoredRows(Rows& rows) {
    auto store = provider();
    if (!store)
        return false;
    auto transactions = store->getLogicForType<Transaction>();
    bool all = true;
    // One read transaction for every row, not one lock of the file per row.
    store->performInSavepoint([&] {
        for (const auto& row : rows) {
            if (!row || row->transaction || row->storedTransactionKey().empty())
                continue;
            if (auto stored = transactions->transaction(std::string(row->storedTransactionKey()))) {
                row->transaction = std::move(stored);
                row->setStoredTransactionKey({});
            } else {
                all = false;
            }
        }
        return true;
    });
    return all;
}

void OfxFileLogic::fillCashForTransfers(OfxFileParser& parser,
                                        const std::shared_ptr<Balance>& account, bool isFirst) {
    auto store = provider();
    if (!store)
        return;
    auto transactions = store->getLogicForType<Transaction>();
    // Every row asks the books whether it is imported: one read transaction for all of them,
    // not one lock of the file per row.
    store->performInSavepoint([&] {
        for (const auto& row : parser.transactions()) {
            if (!row || !row->transaction)
                continue;
            if (!row->isIncomingTransfer() && account)
                row->transaction.setCurrency(account->currency());
            row->setOfxCashFlow(account, *transactions);
        }
        if (!account)
            return true;
        std::shared_ptr<Balance> lastIncoming, lastOutgoing;
        for (const auto& row : parser.transactions()) {
            if (!row || !row->transaction || row->transaction.typeIdentifier() != kImportTransfer)
                continue;
            const bool hasOther = row->cashFlow() != nullptr;
            if ((!row->editCash || !hasOther) && (!row->isImported || !hasOther))
                fillCashFlowForTransfer(*row, account, lastIncoming, lastOutgoing);
            else if (!isFirst && row->isImported)
                row->recalculateSecondSumWith(*account, *row->cashFlow());
        }
        return true;
    });
}

void OfxFileLogic::fillCashFlowForTransfer(OfxTransaction& row,
                                           const std::shared_ptr<Balance>& account,
                                           std::shared_ptr<Balance>& lastIncoming,
                                           std::shared_ptr<Balance>& lastOutgoing) {
    auto store = provider();
    if (!store || !account || !row.ofx)
        return;
    auto balances = store->getLogicForType<Balance>();
    const auto words = OfxFileParser::MEMOParse(clearMEMO(row.memo()));
    auto other = balances->searchBalanceLikeMEMO(words, account);
    if (!other) {
        auto& remembered = row.isIncome ? lastIncoming : lastOutgoing;
        if (!remembered)
            remembered = balances->getLastTransferObjectWithObject(account, row.isIncome);
        other = remembered;
    }
    if (!other)
        other = balances->getAnyObjectExeptObjct(account);
    if (!other)
        return;
    row.setCashFlow(other);
    row.recalculateSecondSumWith(*account, *other);
}

void OfxFileLogic::insertDataToTransaction(OfxTransaction& row, const OfxEntryEditorValues& values,
                                           OfxFileParser& parser) {
    std::shared_ptr<Transaction> t = row.transaction.shared();
    if (!t)
        return;
    // The description may change below: the entry keeps the memo as it came.
    row.takeBackMemo();
    t->setInterest(0);
    t->setPrincipal(0);
    t->setExtraPayment(0);
    t->setCount(0);
    t->setSecondSum(0);
    t->setAssets(nullptr);
    t->setLiabilities(nullptr);
    t->setSum(row.sum);
    switch (t->typeIdentifier()) {
    case kImportTransfer:
        t->setSecondSum(values.secondSum);
        t->setSum(values.sum);
        if (row.isIncome)
            t->setCashFlow(values.secondCashFlow);
        else
            t->setSecondCashFlow(values.secondCashFlow);
        t->setCategory(nullptr);
        break;
    case 3:
    case 4:
        t->setAssets(values.assets);
        break;
    case 5:
        t->setLiabilities(values.liabilities);
        break;
    case 6:
        t->setLiabilities(values.liabilities);
        t->setPrincipal(row.sum);
        break;
    default:
        break;
    }
    t->setDescription(values.description);
    t->setPayee(values.payee);
    t->setClassType(values.classType);
    t->setCheckNumber(values.checkNumber);
    for (const auto& candidate : parser.transactions())
        if (candidate.get() == &row) {
            parser.selectConfirmationTransaction(values.confirmationTransaction, candidate);
            break;
        }
}

bool OfxFileLogic::checkIsChangedDataToTransaction(const OfxTransaction& row,
                                                   const OfxEntryEditorValues& values) {
    const std::shared_ptr<Transaction> t = row.transaction.shared();
    if (!t)
        return true;
    // An absent account on either side counts as a difference.
    auto differs = [](const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
        return !a || !b || a->primaryKey() != b->primaryKey();
    };
    auto differsOptional = [](const auto& a, const auto& b) {
        if (!a || !b)
            return static_cast<bool>(a) != static_cast<bool>(b);
        return a->primaryKey() != b->primaryKey();
    };
    switch (t->typeIdentifier()) {
    case 3:
    case 4:
        if (differs(t->assets(), values.assets))
            return true;
        break;
    case 5:
    case 6:
        // Loans have no asset account to compare, so they always count as changed.
        if (differs(t->liabilities(), values.liabilities) || differs(t->assets(), values.assets))
            return true;
        break;
    case kImportTransfer: {
        const double own = row.isIncome ? t->sum() : t->secondSum();
        const double given = row.isIncome ? values.sum : values.secondSum;
        if (!isZeroAmount(RoundingMethods::bankingRounding(own) -
                          RoundingMethods::bankingRounding(given)) ||
            differs(row.cashFlow(), values.secondCashFlow))
            return true;
        break;
    }
    default:
        break;
    }
    if (t->description() != values.description)
        return true;
    if (differsOptional(t->payee(), values.payee) ||
        differsOptional(t->classType(), values.classType))
        return true;
    if (t->checkNumber() != values.checkNumber)
        return true;
    return row.confirmationObject() != values.confirmationTransaction;
}

std::string OfxFileLogic::clearMEMO(const std::string& memo) {
    std::string cleared = memo;
    for (char& c : cleared) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && (std::iscntrl(byte) || std::ispunct(byte)))
            c = ' ';
    }
    return cleared;
}

} // namespace ledrix
