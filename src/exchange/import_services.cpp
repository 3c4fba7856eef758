/*
 * Connects the import's own tables to the rest of the program through hooks that other parts call.
 * registerImportServices installs everything: the archive classes, the direct-connect services, a
 * link in the chain of transaction neighbours, and callbacks in the data store's and the account
 * screen's service sets. Apart from the first-load callback, which is handed its store, these
 * entry points ask for the open store at the moment of the call and keep no pointer to it. With no
 * store open they answer with nothing, false or an empty list.
 */
#include "exchange/import_services.h"

#include "exchange/import_transaction_log.h"
#include "exchange/ofx_balance.h"
#include "exchange/ofx_file_logic.h"

#include "transactions/account_screen_services.h"

#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"

#include "platform/foundation/keyed_archive.h"

namespace ledrix {
namespace {

// Null when no data store is open, so callers test the result before they use it. Asking anew on
// each call means a hook registered once follows whichever store is open later.
std::shared_ptr<BaseProvider> openImportStore() {
    auto open = openDataStore();
    return open ? open->dataProvider() : nullptr;
}

// Deletes the import-log row of a deleted transaction, then hands every call on.
class ImportNeighbours : public TransactionNeighbours {
public:
    explicit ImportNeighbours(std::shared_ptr<TransactionNeighbours> next)
        : next_(std::move(next)) {}

    void addObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (next_)
            next_->addObjectByTransaction(t);
    }
    void editObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (next_)
            next_->editObjectByTransaction(t);
    }
    void deleteObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (next_)
            next_->deleteObjectByTransaction(t);
    }
    void deleteOfxRecord(const std::string& ofxId) override {
        if (next_)
            next_->deleteOfxRecord(ofxId);
    }
    // The own row goes first, then the call travels on. Without an open store the row is left
    // alone, but the next neighbour still hears of the deletion.
    void deleteImportLogEntry(const std::string& transactionPrimaryKey) override {
        if (auto store = openImportStore())
            store->getLogicForType<ImportTransactionLog>()->deleteImportLogEntry(
                transactionPrimaryKey);
        if (next_)
            next_->deleteImportLogEntry(transactionPrimaryKey);
    }
    void recalculateNotifications() override {
        if (next_)
            next_->recalculateNotifications();
    }
    void updateLocalNotificationsBundgeNumber() override {
        if (next_)
            next_->updateLocalNotificationsBundgeNumber();
    }

    // Lets registerImportServices take this link out of the chain and keep what stood behind it;
    // may be null.
    const std::shared_ptr<TransactionNeighbours>& next() const { return next_; }

private:
    std::shared_ptr<TransactionNeighbours> next_;
};

} // namespace

// The three values are copied into a plain record, so the caller never holds the stored row. No
// open store and no row for the account give the same empty answer.
std::optional<OfxBalanceRecord>
ImportDirectConnectServices::getObjectByBalancePrimaryKey(const std::string& accountPrimaryKey) {
    auto store = openImportStore();
    if (!store)
        return std::nullopt;
    auto row =
        store->getLogicForType<OfxBalance>()->getObjectByBalancePrimaryKey(accountPrimaryKey);
    if (!row)
        return std::nullopt;
    return OfxBalanceRecord{row->ofxBalance(), row->ofxBalanceDate(), row->ignoreDuplicate()};
}

bool ImportDirectConnectServices::hasLastImportedTransactionsDuplicatesForCashFlow(
    const Balance& account) {
    auto store = openImportStore();
    return store && store->getLogicForType<ImportTransactionLog>()
                        ->hasLastImportedTransactionsDuplicatesForCashFlow(account);
}

void registerImportServices() {
    platform::registerArchiveClass<ImportTransactionLog>("ImportTransactionLog",
                                                         {"BaseSyncObject", "BaseObject"});
    platform::registerArchiveClass<OfxBalance>("OfxBalance", {"BaseSyncObject", "BaseObject"});
    setDirectConnectServices(std::make_shared<ImportDirectConnectServices>());

    // The neighbour sits in front of whatever was registered, replacing an earlier copy of
    // itself wherever it is in the chain's head.
    auto current = transactionNeighbours();
    // With a chain A, the first registration gives Import(A). A second one unwraps that to A and
    // builds Import(A) again. Without the unwrapping it would be Import(Import(A)), and each
    // deletion would go to the log twice.
    if (auto installed = std::dynamic_pointer_cast<ImportNeighbours>(current))
        current = installed->next();
    setTransactionNeighbours(std::make_shared<ImportNeighbours>(std::move(current)));

    // The set is read, changed in one member and written back, so hooks that others have
    // registered in it survive. The account screen's set below is handled the same way.
    DataStoreServices services = dataStoreServices();
    // Works on the store it is given, not on openImportStore().
    services.firstLoadOfOfxFiles = [](DatabaseProvider& store) {
        store.getLogicForType<OfxFile>()->firstLoadOfOfxFiles();
    };
    setDataStoreServices(std::move(services));

    // The account screen's last-import and duplicates registers.
    AccountScreenServices screens = accountScreenServices();
    // A null account is answered with an empty list, like a missing store, so the screen needs no
    // check of its own.
    screens.lastImportedTransactions = [](const std::shared_ptr<Balance>& account) {
        auto store = openImportStore();
        return store && account
                   ? store->getLogicForType<ImportTransactionLog>()->lastImportedTransactionsArray(
                         *account)
                   : ImportTransactionLogLogic::Transactions{};
    };
    screens.duplicateTransactions = [](const std::shared_ptr<Balance>& account) {
        auto store = openImportStore();
        return store && account
                   ? store->getLogicForType<ImportTransactionLog>()->duplicateTransactionArray(
                         *account)
                   : ImportTransactionLogLogic::Transactions{};
    };
    setAccountScreenServices(std::move(screens));
}

} // namespace ledrix
