// Applying a transaction change received from another device (the merge of synchronisation
// calls it once per change record of table `transactions`): the local copy's posting is taken
// back, the local rows take the other device's key when the two differ, the received
// transaction is posted and stored with the received change record, and the bills lists,
// categories and accounts are brought up to date.
//
//   transactions->writeSyncObject(received, local, change, journal, /*sendICloud*/ false);
//
// Everything the change needs is checked before any sum moves: the store, the local row and,
// for a changed key, the cloud link. A write that fails afterwards puts the postings back as
// they were, so an aborted change never loses or doubles an amount.
//
// The local object the screens hold is never written here (this runs on the merge's thread):
// the unposting and the delete work on a fresh object read from its row, and once the change is
// committed the local object takes its place in the identity map again and the row's values on
// the main queue. A batch rolled back leaves it as it was, its deletion mark included.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

namespace ledrix {
namespace {

bool isSystemType(const Transaction& t) {
    const std::int32_t type = t.typeIdentifier();
    return type == 7 || type == 8;
}

// Whether the transaction's stored state moves account sums.
bool movesSums(const Transaction& t) {
    return t.isRegistered() && (!t.isDeleted() || isSystemType(t));
}

} // namespace

bool TransactionLogic::writeSyncObject(const std::shared_ptr<Transaction>& received,
                                       const std::shared_ptr<Transaction>& localCopy,
                                       const std::shared_ptr<Sync>& change,
                                       const std::shared_ptr<SyncLogic>& journal, bool sendICloud) {
    auto store = provider();
    if (!store || !change)
        return false;
    const std::int32_t action = change->action;
    const bool post = received && action != SyncAction::Deleted && movesSums(*received);

    // `held` is the object the books hand out; `local` its row, read fresh. A local copy without
    // a row has nothing to unpost or replace.
    std::shared_ptr<Transaction> held = localCopy;
    std::shared_ptr<Transaction> local = held ? readRow(held->primaryKey()) : nullptr;
    if (!local)
        held.reset();
    const bool keyChanges = received && local && received->primaryKey() != local->primaryKey();
    std::shared_ptr<CloudSyncLogicInterface> cloud;
    if (keyChanges) {
        cloud = journal ? journal->cloudLogic() : nullptr;
        if (!cloud)
            return false;
    }

    // Unpost the local copy.
    std::shared_ptr<Transaction> unposted;
    if (local) {
        // The local attachments make way for the received ones.
        local->loadImageArray();
        local->loadSoundArray();
        local->clearImageAndSoundArray();
        if (movesSums(*local)) {
            // The delegate hears of it only when no posting of the received copy follows.
            unregisterTransaction(local, !(received && post));
            unposted = local;
        }
        if (keyChanges) {
            cloud->removeFromiCloudByPrimaryKey(local->primaryKey());
            replaceTransaction(local->primaryKey(), received->primaryKey());
            checkRemoveObject(held);
            held.reset();
            local = received;
        }
    }
    if (!provider())
        return false;

    // Post the received transaction and store its attachments.
    if (received) {
        if (post)
            registerTransaction(received);
        writeAttachment(received);
    }
    if (local && !held)
        checkRemoveObject(local);
    if (!provider())
        return false;

    // Store the change with the received change record.
    SyncWriteOptions options = SyncWriteOptions::fromSync(change);
    options.sendICloud = sendICloud;
    bool stored = true;
    if (action == SyncAction::Deleted) {
        if (local)
            stored = deleteObject(local, options);
    } else if ((action == SyncAction::Added || action == SyncAction::Edited) && received) {
        if (local) {
            stored = editObject(received, options);
        } else {
            stored = addObject(received, options);
        }
    }
    if (!stored) {
        if (received && post)
            unregisterTransaction(received);
        if (unposted)
            registerTransaction(unposted);
        return false;
    }
    if (held)
        store->performAfterCommit(
            [self = std::static_pointer_cast<TransactionLogic>(shared_from_this()), held,
             received] { self->restoreHeldObject(held, received); });
    if (sendICloud || !received)
        return true;

    // Bring the lists up to date.
    if (!provider())
        return false;
    checkRemoveObject(received);
    if (received->hasPlanTransaction()) {
        if (auto plan = transaction(*received->planPrimaryKey())) {
            reloadObject(plan);
            if (!plan->isDeleted()) {
                checkRemoveObject(plan);
                checkAddChildTransaction(plan);
            }
        }
    }
    if (!received->isDeleted() && action != SyncAction::Deleted) {
        auto filed = held ? held : received;
        if (received->isRegistered())
            checkContainsObject(filed);
        else
            checkAddChildTransaction(filed);
    }

    // Categories and accounts.
    if (!provider())
        return true;
    if (const auto& category = received->category()) {
        auto categories = store->getLogicForType<Categories>();
        store->performAfterCommit([categories, category] {
            if (auto row = categories->readRow(category->primaryKey()))
                onMainQueue([category, row] { CategoryLogic::takeRowValues(*category, *row); });
        });
        categories->checkForGeneralCategory(category);
    }
    auto balances = store->getLogicForType<Balance>();
    for (const auto& account : {received->cashFlow(), received->secondCashFlow(),
                                received->assets(), received->liabilities()})
        if (account)
            balances->reloadObject(account);
    return true;
}

void TransactionLogic::restoreHeldObject(const std::shared_ptr<Transaction>& held,
                                         const std::shared_ptr<Transaction>& received) {
    auto store = provider();
    if (!store)
        return;
    const std::string key = held->primaryKey();
    if (received && received != held)
        checkRemoveObject(received);
    auto row = readRow(key);
    if (!row) {
        // Deleted: the delete took the key out of the map; the lists let the object go, and the
        // screens that still hold it see it marked.
        if (store->getObject(key) == received && received)
            store->removeObjectForKey(key);
        checkRemoveObject(held);
        onMainQueue([held] { held->setIsDeleted(true); });
        return;
    }
    store->setObject(held, key);
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    onMainQueue([self, held, row] {
        takeRowValues(*held, *row);
        self->placeIfLoaded(held);
    });
}

} // namespace ledrix
