/*
 * Applies change records received from another device to one profile's books, one record per
 * syncObject call. syncObject refuses ill-formed records, settles the currency they carry and then
 * routes them: transactions and attached plan lines have merges of their own, the remainder goes
 * through generalMerge, which hands categories on to syncCategory. The journal given at
 * construction supplies the local dates that a change must beat and also leads to the store, which
 * is asked for again along the way because the profile can close meanwhile. An incoming
 * transaction is first bound to local accounts by checkCompletePartTransaction and then searched
 * for a twin by getExistTransaction, which relies on those bindings.
 */
#include "sync/merge_engine.h"

#include "exchange/import/import_transaction_log.h"
#include "exchange/import/ofx_balance.h"
#include "logic/accounts/balance_logic.h"
#include "logic/import/ofx_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/debug_log.h"
#include "store/ofx.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/record_keys.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"
#include "sync/sync_indicator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ledrix {

namespace {

// Both values are compared with a transaction's typeIdentifier(), so they have to equal the
// identifiers stored in the books. Type 7 selects the opening-balance twin search and the date
// rule in syncTransaction, type 8 the twin search by adjustment key.
constexpr std::int32_t kOpeningBalanceType = 7;
constexpr std::int32_t kBalanceAdjustmentType = 8;

} // namespace

SyncMergeLogic::SyncMergeLogic(std::shared_ptr<SyncLogic> journal) : journal_(std::move(journal)) {}

// Asked anew by each step instead of being kept in a member: a null answer is how a merge learns
// that the profile has closed.
std::shared_ptr<BaseProvider> SyncMergeLogic::store() const {
    return journal_ ? journal_->provider() : nullptr;
}

void SyncMergeLogic::setKnownJournalRow(const std::string& itemId,
                                        const std::shared_ptr<Sync>& row) {
    // A null row is kept as 0 seconds, which differs from an empty knownJournalRow_: the first
    // says that the item has no journal row, the second that nothing is known and the journal has
    // to be read.
    knownJournalRow_ = KnownJournalRow{itemId, row ? storedSeconds(row->systemDate) : 0};
}

// The exchange empties the remembered row whichever item is asked for. If the caller announced
// item A and the first look is for its twin B, the row of A is dropped and B is read from the
// journal; a later look at A reads the journal too.
std::int64_t SyncMergeLogic::journalSeconds(const std::string& itemId) {
    // The row the caller read holds only for the merge's first look, before anything is written.
    if (auto known = std::exchange(knownJournalRow_, std::nullopt);
        known && known->itemId == itemId)
        return known->seconds;
    if (!journal_)
        return 0;
    auto row = journal_->getSync(itemId);
    return row ? storedSeconds(row->systemDate) : 0;
}

// With local second 100, a change of second 101 wins and one of 99 loses; one of 100 wins only
// after setTakeEqualSeconds(true).
bool SyncMergeLogic::wins(std::int64_t receivedSeconds, std::int64_t localSeconds) const {
    return receivedSeconds > localSeconds || (takeEqualSeconds_ && receivedSeconds == localSeconds);
}

// Works for the two record classes that name an account through balancePrimaryKey(). Other records
// leave the key empty and end at the check below, so callers may pass whatever they merged,
// including null.
void SyncMergeLogic::refreshAccountStatus(const std::shared_ptr<BaseObject>& record) {
    std::string accountKey;
    if (auto balance = std::dynamic_pointer_cast<OfxBalance>(record))
        accountKey = balance->balancePrimaryKey();
    else if (auto log = std::dynamic_pointer_cast<ImportTransactionLog>(record))
        accountKey = log->balancePrimaryKey();
    auto books = store();
    if (accountKey.empty() || !books)
        return;
    if (auto account = books->getLogicForType<Balance>()->account(accountKey))
        account->refreshStatus();
}

// Fractions of a second do not count: 10.2 and 10.9 are the same second, so neither is earlier
// than the other.
bool SyncMergeLogic::firstObjectEarlySecond(const std::optional<platform::Date>& first,
                                            const std::optional<platform::Date>& second) {
    return storedSeconds(first) < storedSeconds(second);
}

// The names have to agree with those accepted by SyncLogic::classByTableName, since
// checkReceivedChange admits a table by that list and syncObject then drops the change without a
// message if this returns null.
std::shared_ptr<BaseSyncLogic> SyncMergeLogic::logicForTableName(BaseProvider& store,
                                                                 std::string_view tableName) {
    if (tableName == "payee")
        return store.getLogicForType<Payee>();
    if (tableName == "classType")
        return store.getLogicForType<ClassType>();
    if (tableName == "category")
        return store.getLogicForType<Categories>();
    if (tableName == "balance")
        return store.getLogicForType<Balance>();
    if (tableName == "planItem")
        return store.getLogicForType<PlanItem>();
    if (tableName == "transactions")
        return store.getLogicForType<Transaction>();
    if (tableName == "ofx")
        return store.getLogicForType<Ofx>();
    if (tableName == "importedTransactionLog")
        return store.getLogicForType<ImportTransactionLog>();
    if (tableName == "ofxBalance")
        return store.getLogicForType<OfxBalance>();
    return nullptr;
}

// Returns the text for the log, or nullopt to go on. It has to run before the merges, which use
// the item key for lookups and cast the attached object according to its class.
std::optional<std::string> SyncMergeLogic::checkReceivedChange(Sync& change) {
    auto className = SyncLogic::classByTableName(change.tableName);
    if (!className)
        return "the table '" + change.tableName + "' is not synchronised";
    if (!isAcceptableRecordKey(change.itemId))
        return "its item key is empty, too long or holds control characters";
    // The range test relies on Added being the lowest action and Deleted the highest; a new action
    // outside these two would be refused here.
    if (change.action < SyncAction::Added || change.action > SyncAction::Deleted)
        return "its action " + std::to_string(change.action) + " is unknown";
    // A change without a record passes, as a deletion needs just the item key. Additions and edits
    // without one are turned down later, by the merge they reach.
    if (!change.object)
        return std::nullopt;
    if (change.object->className() != *className)
        return "it carries a " + change.object->className() + " under the table '" +
               change.tableName + "'";
    // Filled in before the comparison below, so a record without a key passes and is stored under
    // the item key, while one with a different key is refused.
    if (change.object->primaryKey().empty())
        change.object->setPrimaryKey(change.itemId);
    if (change.object->primaryKey() != change.itemId)
        return "it carries the record '" + change.object->primaryKey() + "'";
    return std::nullopt;
}

bool SyncMergeLogic::syncObject(const std::shared_ptr<Sync>& change,
                                SetAsideList* arrayForPartlyObject, bool sendiCloud) {
    // The destructor clears the remembered journal row on every return below, so a row announced
    // for this change cannot be taken for the journal state of the next one.
    struct ForgetKnownRow {
        std::optional<KnownJournalRow>& row;
        ~ForgetKnownRow() { row.reset(); }
    } forget{knownJournalRow_};
    auto books = store();
    if (!books || !change)
        return false;
    if (auto refusal = checkReceivedChange(*change)) {
        debugLog("Refused received change '" + change->itemId + "': " + *refusal);
        return false;
    }
    auto logic = logicForTableName(*books, change->tableName);
    if (!logic)
        return false;
    // Looked up under the received key only. A transaction made on both devices has different
    // keys, so its local counterpart is not found here but by the twin search in syncTransaction.
    std::shared_ptr<BaseObject> local = logic->getObject(change->itemId);

    // Runs before any date is compared, so an unknown currency is added to the books even when the
    // change itself then loses or is set aside.
    if (auto category = std::dynamic_pointer_cast<Categories>(change->object)) {
        checkCurrency(*category);
        for (const auto& child : category->categoryArray())
            if (child)
                checkCurrency(*child);
        if (auto parent = category->parentCategory())
            checkCurrency(*parent);
    } else if (auto line = std::dynamic_pointer_cast<PlanItem>(change->object)) {
        checkCurrency(*line);
    } else if (auto account = std::dynamic_pointer_cast<Balance>(change->object)) {
        checkCurrency(*account);
    }

    // The table name is tested as well because a deletion may carry no record. A plan line is
    // recognised by its record alone, so a plan line deletion without one goes to generalMerge and
    // is subject to the date check there.
    if (std::dynamic_pointer_cast<Transaction>(change->object) ||
        change->tableName == "transactions")
        return syncTransaction(change, std::dynamic_pointer_cast<Transaction>(local), sendiCloud,
                               arrayForPartlyObject);
    if (std::dynamic_pointer_cast<PlanItem>(change->object))
        return syncPlanItem(change, sendiCloud, arrayForPartlyObject);
    return generalMerge(change, logic, local, sendiCloud);
}

bool SyncMergeLogic::generalMerge(const std::shared_ptr<Sync>& change,
                                  const std::shared_ptr<BaseSyncLogic>& logic,
                                  const std::shared_ptr<BaseObject>& local, bool sendiCloud) {
    auto books = store();
    if (!books)
        return false;
    // Stands before any write and before the indicator is raised, so a change that loses leaves no
    // trace.
    if (!wins(storedSeconds(change->systemDate), journalSeconds(change->itemId)))
        return false;
    if (change->tableName == "category")
        return syncCategory(change, false);

    SyncIndicatorRaise raised;
    SyncWriteOptions options = SyncWriteOptions::fromSync(change);
    options.sendICloud = sendiCloud;
    auto received = change->object;
    if (auto guide = std::dynamic_pointer_cast<BaseGuideObject>(received))
        journal_->checkExistImage(guide->imageData(), guide->imageName());

    // Set for accounts only. Their calls go through BalanceLogic itself, whose editObject takes a
    // third argument that the general interface lacks.
    auto balances = std::dynamic_pointer_cast<BalanceLogic>(logic);
    bool applied = true;
    if (change->action == SyncAction::Deleted) {
        if (local)
            applied = balances ? balances->deleteObject(local, options)
                               : logic->deleteObject(local, options);
    } else if (received) {
        // Whether the books hold the record decides between edit and add, not the action: an
        // Edited change for an unknown key is added, and an Added change for a known key is an
        // edit.
        if (local)
            applied = balances ? balances->editObject(received, options, false)
                               : logic->editObject(received, options);
        else
            applied = logic->addObject(received, options);
        // The add places the record once committed; only a logic that reads the row back into
        // the record has more to do.
        if (applied && !local && change->action == SyncAction::Added)
            logic->reloadAddedObject(received);
    } else {
        // Neither a deletion nor a record: there is nothing to write, and the caller gets false.
        applied = false;
    }
    // The local object stays the one the rest of the books hold: it reads the row just written
    // and takes its place in the identity map and the lists again. A deleted row is gone; a
    // soft-deleted one is still read back into the deleted list. The write above places the
    // record it wrote once committed, so this comes after that placement: at once for a write
    // that committed by itself, at the commit of the enclosing batch otherwise, and never when
    // that batch rolls back (the local object then keeps its place and its values).
    if (local && store()) {
        books->performAfterCommit(
            [logic, local, received, deleted = change->action == SyncAction::Deleted] {
                // The callback may run much later, at the commit of an enclosing batch, so the
                // store is asked for again. The captured shared pointers keep the logic and both
                // objects alive until then.
                auto provider = logic->provider();
                if (!provider)
                    return;
                // Takes the received object out of the lists first; otherwise the same record
                // would be listed twice once the local object returns.
                if (received)
                    logic->checkRemoveObject(received);
                const std::string& key = local->primaryKey();
                if (!deleted || logic->getObjectCash(key, false) != nullptr) {
                    provider->setObject(local, key);
                    logic->reloadObject(local);
                    // Placed again by its deletion mark, which the main queue writes (the reload's
                    // copy, queued before this): a worker never reads the local object's fields,
                    // and the screens never find it missing from the lists in between.
                    BaseLogic::onMainQueue([logic, local] {
                        logic->checkRemoveObject(local);
                        logic->checkContainsObject(local);
                    });
                } else {
                    logic->checkRemoveObject(local);
                    // The map entry is removed only if it is still the received object, so that
                    // another object mapped under this key in the meantime stays.
                    if (received && provider->getObject(key) == received)
                        provider->removeObjectForKey(key);
                }
            });
    }
    // The flag goes on the object that remains in use: the local one if the books held the
    // account, otherwise the received one just added.
    if (auto account = std::dynamic_pointer_cast<Balance>(local ? local : received)) {
        account->calculateSum = true;
        // A merge that sends on is followed by the cloud's own notices; one that does not tells
        // the accounts' screen here.
        if (balances && !sendiCloud)
            balances->sendDelegate();
    }
    // A deletion may come without a record, in which case the local one still tells which account
    // is concerned.
    if (applied)
        refreshAccountStatus(received ? received : local);
    return applied;
}

// existingTransaction is the record held under the received key, or null; the twin search may
// replace a null by a record with another key. From then on, dates are compared against that
// record.
bool SyncMergeLogic::syncTransaction(const std::shared_ptr<Sync>& change,
                                     std::shared_ptr<Transaction> existingTransaction,
                                     bool sendiCloud, SetAsideList* arrayForPartlyObject) {
    auto books = store();
    if (!books || !change)
        return false;
    auto received = std::dynamic_pointer_cast<Transaction>(change->object);
    if (!received && change->action != SyncAction::Deleted)
        return false;
    bool foundTwin = false;
    if (received) {
        std::shared_ptr<Transaction> plan;
        // A null list marks the last pass and so permits checkCompletePartTransaction to create a
        // missing category.
        bool complete =
            checkCompletePartTransaction(*received, plan, arrayForPartlyObject == nullptr);
        // The order matters: the search needs the references bound by the check before it. It is
        // skipped when the key is already known here, and foundTwin then stays false.
        bool searched =
            complete && (existingTransaction ||
                         getExistTransaction(*received, existingTransaction, plan, &foundTwin));
        if (!complete || !searched) {
            if (arrayForPartlyObject)
                arrayForPartlyObject->push_back(change);
            return false;
        }
    }
    if (!store())
        return false;
    const std::int64_t receivedSeconds = storedSeconds(change->systemDate);
    // Without a local row the journal may still hold the item's deletion: an older change of it
    // does not bring it back.
    const std::int64_t localSeconds =
        journalSeconds(existingTransaction ? existingTransaction->primaryKey() : change->itemId);
    auto transactions = books->getLogicForType<Transaction>();
    // The first condition lets in a record unknown to both books and journal even when it has no
    // date: 0 against 0 would not win by itself.
    if ((!existingTransaction && localSeconds == 0) || wins(receivedSeconds, localSeconds)) {
        SyncIndicatorRaise raised;
        // Adjusted before the write so that the row gets the earlier date. With a local opening on
        // 1 March and a received one on 5 March, the received record is written with 1 March.
        if (received && existingTransaction &&
            existingTransaction->typeIdentifier() == kOpeningBalanceType &&
            firstObjectEarlySecond(existingTransaction->date(), received->date()))
            received->setDate(existingTransaction->date());
        // received is null for a deletion without a record and existingTransaction is null for a
        // new one; both cases are passed on as they are.
        return transactions->writeSyncObject(received, existingTransaction, change, journal_,
                                             sendiCloud);
    }
    // The local twin is newer, so the cloud's copy under the received key would remain as a second
    // record of the same transaction. On an equal second nothing is removed.
    if (foundTwin && receivedSeconds < localSeconds) {
        SyncIndicatorRaise raised;
        if (auto cloud = journal_->cloudLogic())
            cloud->removeFromiCloudByPrimaryKey(received->primaryKey());
    }
    return false;
}

// False means that a reference is missing or the store is gone. References bound before a missing
// one stay bound, which does no harm on the retry: it looks up the same keys again.
bool SyncMergeLogic::checkCompletePartTransaction(Transaction& received,
                                                  std::shared_ptr<Transaction>& existPlanObject,
                                                  bool lastIteration) {
    auto books = store();
    if (!books)
        return false;
    if (const auto copy = received.category()) {
        auto categories = books->getLogicForType<Categories>();
        auto local = categories->category(copy->primaryKey());
        if (!local) {
            if (!lastIteration)
                return false;
            // Journalled with date 0: any real change of the category wins over this copy.
            auto origin = journal_->newSync();
            origin->itemId = copy->primaryKey();
            origin->tableName = "category";
            origin->action = SyncAction::Edited;
            origin->systemDate = std::nullopt;
            origin->object = copy;
            SyncWriteOptions options = SyncWriteOptions::fromSync(origin);
            // The category is a stand-by copy for this device, so it is not sent on to the cloud.
            options.sendICloud = false;
            // On success the copy itself is now in the books, so the transaction already refers to
            // the right object and needs no new binding.
            if (!categories->addObject(copy, options))
                return false;
        } else if (local != copy) {
            // The identity test above keeps clearCategory away from the object that the books
            // hold; here only the received copy is cleared.
            copy->clearCategory();
            received.setCategory(local);
        }
    }
    auto balances = books->getLogicForType<Balance>();
    // Getter and setter pairs let one loop treat the four account references alike. A fifth
    // reference needs an entry in the table, or it would stay bound to a received copy.
    struct AccountSlot {
        const std::shared_ptr<Balance>& (Transaction::*get)() const;
        void (Transaction::*set)(std::shared_ptr<Balance>);
    };
    constexpr AccountSlot slots[] = {
        {&Transaction::cashFlow, &Transaction::setCashFlow},
        {&Transaction::secondCashFlow, &Transaction::setSecondCashFlow},
        {&Transaction::assets, &Transaction::setAssets},
        {&Transaction::liabilities, &Transaction::setLiabilities},
    };
    for (const AccountSlot& slot : slots) {
        const auto& copy = (received.*slot.get)();
        if (!copy)
            continue;
        auto local = balances->account(copy->primaryKey());
        // Unlike a category, an account is not created on the last pass either, so the transaction
        // is then dropped.
        if (!local)
            return false;
        (received.*slot.set)(local);
    }
    if (received.hasPlanTransaction()) {
        existPlanObject = books->getLogicForType<Transaction>()->transaction(
            received.planPrimaryKey().value_or(""));
        // A registered transaction may go on without its plan; existPlanObject is then null, and
        // getExistTransaction treats that like a registered plan.
        if (!existPlanObject && received.transactionClassType() != Transaction::kRegistered)
            return false;
    }
    return store() != nullptr;
}

// The searches run from the plan occurrence down to the statement entry, each one only if those
// before found nothing. True says that the store is still there, not that a twin exists; without a
// twin both output arguments keep their values.
bool SyncMergeLogic::getExistTransaction(const Transaction& received,
                                         std::shared_ptr<Transaction>& existTransaction,
                                         const std::shared_ptr<Transaction>& existPlanObject,
                                         bool* foundTwin) {
    auto books = store();
    if (!books)
        return false;
    auto transactions = books->getLogicForType<Transaction>();
    std::shared_ptr<Transaction> twin;
    if (received.hasPlanTransaction() && received.planDate()) {
        // The class searched for is the counterpart of the plan's: with a missing or registered
        // plan the twin is looked for among planned transactions, otherwise among registered ones.
        const bool planMissingOrRegistered =
            !existPlanObject || existPlanObject->transactionClassType() == Transaction::kRegistered;
        twin = transactions->planTransactionsByPlanPrimaryKey(
            *received.planPrimaryKey(), *received.planDate(),
            planMissingOrRegistered ? Transaction::kPlanned : Transaction::kRegistered);
    }
    // The account key is part of the search, so an equal adjustment key on another account does
    // not match. cashFlow() is already the local account here, bound by
    // checkCompletePartTransaction; the opening search below depends on that too.
    if (!twin && received.typeIdentifier() == kBalanceAdjustmentType &&
        !received.balanceAdjasmentPK().empty() && received.cashFlow())
        twin = transactions->getObjectByBalanceAdjasmentPK(received.balanceAdjasmentPK(),
                                                           received.cashFlow()->primaryKey());
    if (!twin && received.typeIdentifier() == kOpeningBalanceType && received.cashFlow())
        twin = transactions->openingTransaction(*received.cashFlow());
    // The entry id must not be empty, since imported transactions without one would have nothing
    // to tell them apart.
    if (!twin && received.transactionClassType() == Transaction::kImported &&
        !received.ofxId().empty())
        twin = transactions->getTransactionByOfxId(received.ofxId());
    if (twin) {
        existTransaction = twin;
        if (foundTwin)
            *foundTwin = twin->primaryKey() != received.primaryKey();
    }
    return store() != nullptr;
}

bool SyncMergeLogic::syncPlanItem(const std::shared_ptr<Sync>& change, bool sendiCloud,
                                  SetAsideList* arrayForPartlyObject) {
    auto books = store();
    if (!books || !change)
        return false;
    auto line = std::dynamic_pointer_cast<PlanItem>(change->object);
    if (!line && change->action != SyncAction::Deleted)
        return false;
    std::shared_ptr<Categories> category;
    // A line with an empty parent key goes on with a null category. One that names an unknown
    // category waits in the list, and on the last pass it is dropped, as no category is created
    // here.
    if (line && !line->parentPrimaryKey().empty()) {
        category = books->getLogicForType<Categories>()->category(line->parentPrimaryKey());
        if (!category) {
            if (arrayForPartlyObject)
                arrayForPartlyObject->push_back(change);
            return false;
        }
    }
    auto plans = books->getLogicForType<PlanItem>();
    auto local = plans->planItem(change->itemId);
    SyncIndicatorRaise raised;
    SyncWriteOptions options = SyncWriteOptions::fromSync(change);
    options.sendICloud = sendiCloud;
    // A failure is logged and turned into false, so one bad line does not end the caller's loop
    // over the remaining changes.
    try {
        if (change->action == SyncAction::Deleted) {
            if (local)
                return plans->deleteObject(local, options);
            // Only the journal learns of the deletion, so that an older edit loses against it.
            change->syncCount = books->systemInfo() ? books->systemInfo()->syncCount : 0;
            // The item may have been journalled before, so its row is edited if there is one and
            // added otherwise. The result is false because no plan line changed.
            if (journal_->getSync(change->itemId))
                journal_->editSync(*change);
            else
                journal_->addSync(*change);
            return false;
        }
        // Both values are dereferenced in the save below. line itself is not null here: a change
        // without one got this far only as a deletion, and those have returned.
        if (!line->periodicity() || !line->beginDate())
            return false;
        auto currency = line->currency();
        auto classType = line->classType();
        auto payee = line->payee();
        // Class type, payee and currency are exchanged for the objects of the books where these
        // know the key; an unknown one is passed on as received.
        if (classType)
            if (auto mapped =
                    books->getLogicForType<ClassType>()->getObject(classType->primaryKey()))
                classType = std::dynamic_pointer_cast<ClassType>(mapped);
        if (payee)
            if (auto mapped = books->getLogicForType<Payee>()->getObject(payee->primaryKey()))
                payee = std::dynamic_pointer_cast<Payee>(mapped);
        if (currency)
            if (auto mapped = books->getLogicForType<Currency>()->currency(currency->key()))
                currency = mapped;
        // A line already held here is saved in place with the received values, so other holders of
        // that object keep it.
        return plans->savePlanItem(local ? local : line, category, line->sum(), classType, payee,
                                   currency, *line->beginDate(), line->endDate(),
                                   *line->periodicity(), options);
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH syncPlanItem:sendiCloud:arrayForPartlyObject: ") +
                 failure.what());
        return false;
    }
}

// Must precede the write of the record, which takes along the currency object altered here.
void SyncMergeLogic::checkCurrency(BaseSyncObject& received) {
    auto books = store();
    if (!books || !books->isOpen())
        return;
    std::shared_ptr<Currency> currency;
    if (auto* category = dynamic_cast<Categories*>(&received))
        currency = category->ownCurrency();
    else if (auto* line = dynamic_cast<PlanItem*>(&received))
        currency = line->currency();
    else if (auto* account = dynamic_cast<Balance*>(&received))
        currency = account->currency();
    if (!currency || currency->key().empty())
        return;
    auto currencies = books->getLogicForType<Currency>();
    // The local values replace the received ones: if the partner sends a rate of 1.10 and the
    // books hold 1.08, the record goes on with 1.08.
    if (auto local = currencies->currency(currency->key())) {
        currency->setRate(local->rate());
        currency->setIsDefault(local->isDefault());
        return;
    }
    // Cleared before the add, so that the partner's default currency does not become a second
    // default in this profile.
    currency->setIsDefault(false);
    currencies->addObject(currency);
}

void SyncMergeLogic::replaceObjectProvider(const std::shared_ptr<BaseObject>& record) {
    auto books = store();
    if (!books || !record || record->primaryKey().empty())
        return;
    // The mapped object is refreshed from its row and the values in record are not copied, so the
    // row has to be written before this call.
    if (auto mapped = books->getObject(record->primaryKey())) {
        if (auto category = std::dynamic_pointer_cast<Categories>(mapped)) {
            books->getLogicForType<Categories>()->reloadObject(*category);
            return;
        }
        // A mapped object whose table has no logic here is left as it is.
        if (auto logic = logicForTableName(*books, SyncLogic::tableNameByObject(mapped.get())))
            logic->reloadObject(mapped);
        return;
    }
    books->setObject(record, record->primaryKey());
}

std::string SyncMergeLogic::descriptionSyncObject(const Sync& change) {
    std::string text = change.itemId + " " +
                       (change.object ? change.object->className() : std::string("(null)")) + " " +
                       std::to_string(storedSeconds(change.systemDate)) + " " +
                       std::to_string(change.action);
    if (auto account = std::dynamic_pointer_cast<Balance>(change.object)) {
        // A very large sum printed with %f can exceed 300 digits; snprintf then cuts the text to
        // 63 characters instead of writing past the buffer.
        char sum[64];
        std::snprintf(sum, sizeof sum, "%f", account->sum());
        text += " " + account->name() + " " + account->description() + " " + sum;
    } else if (auto category = std::dynamic_pointer_cast<Categories>(change.object)) {
        auto parent = category->parentCategory();
        text += "\n " + category->primaryKey() + " " + category->fullName() + " parent " +
                (parent ? parent->primaryKey() + " " + parent->fullName() : std::string("(null)"));
        // Children are listed only if they are loaded already, so that producing a debug text does
        // not ask the category for them.
        if (category->isCategoryArrayLoaded())
            for (const auto& child : category->categoryArray())
                if (child)
                    text += "\n " + child->primaryKey() + " " + child->fullName();
    } else if (auto transaction = std::dynamic_pointer_cast<Transaction>(change.object)) {
        text += "\n\n" + transaction->name() + "\n\n";
    }
    return text;
}

} // namespace ledrix
