// The transaction form's save: the checks of the form's choices on the main thread, and the
// background save that decides between editing the stored row, adding a new one, splitting a
// repeating series and moving the end of one, then stores, posts and files the result.
//
// Design notes (invariants):
//  1. A refused check has shown exactly one alert and changed nothing.
//  2. The saves of one store run one at a time, in the order the forms handed them over, on the
//     store's form-save queue; a later save sees every row and sum an earlier one left.
//  3. The writes of one save (the saved row, the old row retired or removed, a series' new end,
//     an opening balance made or moved) run in one savepoint, and take none of their own: all are
//     kept or none is, so any one that fails fails the save. When one fails, every in-memory
//     change the save made is put back (the old posting, the fields of stored objects, rule values), the
//     form's attachments stay where they were, and the database-error alert is shown on the
//     main queue.
//  4. Attachments are moved in and removed only once the row they belong to was written, before
//     the commit, so the change record sent after the commit carries them.
//  5. Nothing after a failed write assumes it happened: no posting, remembered choices, bills
//     cache filing, notification, last-import propagation or automatic posting.
//  6. The series a planned or automatic save works on is the plan of the saved occurrence, or
//     the saved transaction itself when it belongs to no plan (a series or one-off plan edited
//     from its own row), so such an edit is never dropped nor stored twice.
#include "logic/transactions/transaction_form_save.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/attachment_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/form_alerts.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/debug_log.h"
#include "store/disk_space.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/queue.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

void TransactionFormSave::rollBack() {
    while (!undo_.empty()) {
        auto undo = std::move(undo_.back());
        undo_.pop_back();
        undo();
    }
}

namespace {

// Two amounts closer than this are the same amount.
constexpr double kSameAmount = 1.0 / (1 << 23);

bool isPlanClass(std::int32_t classType) {
    return classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
}

bool repeats(const Transaction& t) {
    return t.periodicity() && t.periodicity()->periodicityType() != Periodicity::kNone;
}

std::string keyOf(const std::shared_ptr<Balance>& account) {
    return account ? account->primaryKey() : std::string();
}

SyncWriteOptions formWrite(bool sendICloud) {
    SyncWriteOptions options = SyncWriteOptions::withoutPerform();
    options.sendICloud = sendICloud;
    return options;
}

// Puts the rule's values back should the save be rolled back.
void rememberRule(TransactionFormSave& save, const std::shared_ptr<Periodicity>& rule) {
    if (!rule)
        return;
    save.onRollback([rule, type = rule->periodicityType(), custom = rule->isCustom(),
                     count = rule->count(), endDate = rule->endDate()] {
        rule->setPeriodicityType(type);
        rule->setIsCustom(custom);
        rule->setCount(count);
        rule->setEndDate(endDate);
    });
}

// A stored transaction about to be changed in memory: read back from its row on rollback.
void rememberStored(TransactionLogic& logic, TransactionFormSave& save,
                    const std::shared_ptr<Transaction>& t) {
    rememberRule(save, t->periodicity());
    save.onRollback([&logic, t] { logic.reloadTransaction(*t); });
}

bool storeAndPost(TransactionLogic& logic, TransactionFormSave& save, bool editing) {
    const auto t = save.transaction;
    const bool stored = editing ? logic.editObject(t, formWrite(save.sendICloud))
                                : logic.addObject(t, formWrite(save.sendICloud));
    if (!stored)
        return false;
    const bool post =
        editing ? t->isRegistered() : t->transactionClassType() == Transaction::kRegistered;
    if (post) {
        logic.registerTransaction(t);
        save.onRollback([&logic, t] { logic.unregisterTransaction(t); });
    }
    return true;
}

void saveFormAttachments(const std::shared_ptr<Transaction>& t,
                         const TransactionFormValues& values) {
    AttachmentLogic::deleteAttachmentsAtObject(t, values.deleteArray);
    if (values.imageArray.empty() && values.soundArray.empty())
        return;
    const AttachmentSession none{std::string()};
    AttachmentLogic::addAttachmentsAtObject(t, values.imageArray, values.soundArray,
                                            values.attachmentSession ? *values.attachmentSession
                                                                     : none);
}

// The database-error alert, once per store like every other of its kind; a full disk is said in
// its own words at every failed save, since the user can mend it and save again.
void showDatabaseError(const std::shared_ptr<BaseProvider>& store, bool diskFull = false) {
    if (diskFull) {
        platform::Queue::main().async(
            [] { formAlerts()->showErrorAlertWihMessage(diskFullMessage()); });
        return;
    }
    if (store && !store->claimDatabaseErrorAlert())
        return;
    platform::Queue::main().async([] {
        formAlerts()->showErrorAlertWihMessage(localizedString("ErrorWorkDatabaseMessage"));
    });
}

} // namespace

std::shared_ptr<platform::Queue> TransactionLogic::qFormSave() {
    std::lock_guard lock(formSaveQueueMutex_);
    if (!formSaveQueue_)
        formSaveQueue_ = platform::Queue::makeSerial("com.zembraworks.ledrix.formsave",
                                                     platform::Queue::Priority::Background);
    return formSaveQueue_;
}

// Checks -----------------------------------------------------------------------------------------

bool TransactionLogic::checkDataBeforeSaving(const std::shared_ptr<ClassType>& classType,
                                             const std::shared_ptr<TransactionType>& type,
                                             const std::shared_ptr<Categories>& category,
                                             const std::shared_ptr<Balance>& cashFlow,
                                             const std::shared_ptr<Balance>& secondCashFlow,
                                             const std::shared_ptr<Balance>& assets,
                                             const std::shared_ptr<Balance>& liabilities) {
    auto refuse = [](const char* key) {
        formAlerts()->showErrorAlertWihMessage(localizedString(key));
        return false;
    };
    // A form without a type is taken as an expense, the first type.
    const std::int32_t identifier = type ? type->identifier() : 0;
    if (identifier >= 0 && identifier <= 6 && !classType)
        return refuse("ClassTypeErrorMessage");

    constexpr const char* kCash = "TransactionErrorCashFlowText";
    constexpr const char* kSecond = "TransactionErrorSecondCashFlowText";
    constexpr const char* kAssets = "TransactionErrorAssetsText";
    constexpr const char* kLiabilities = "TransactionErrorLiabilitiesText";
    struct Required {
        const std::shared_ptr<Balance>* account;
        const char* message;
    };
    std::vector<Required> required;
    switch (identifier) {
    case 0:
    case 1:
        required = {{&cashFlow, kCash}};
        break;
    case 2:
        required = {{&cashFlow, kCash}, {&secondCashFlow, kSecond}};
        break;
    case 3:
    case 4:
        required = {{&assets, kAssets}, {&cashFlow, kCash}};
        break;
    case 5:
    case 6:
        required = {{&liabilities, kLiabilities}, {&cashFlow, kCash}};
        break;
    default:
        break;
    }
    for (const Required& need : required)
        if (!*need.account)
            return refuse(need.message);

    if (identifier == 2 || !category)
        return true;
    auto store = provider();
    if (!store)
        return true;
    auto categories = store->getLogicForType<Categories>();
    // Read again: another device or screen may have given the category sub-categories since the
    // form picked it.
    categories->reloadObject(*category);
    auto refuseWithAlert = [](const char* key) {
        formAlerts()->showAlertWithMessage(localizedString(key));
        return false;
    };
    for (const auto& child : categories->arrayChildCategory(*category))
        if (child && !child->isDeleted())
            return refuseWithAlert("ParentCategoryUseError");
    const bool incomeType = type && type->isIncome();
    if ((incomeType && category->flowType() == Categories::kFlowExpense) ||
        (!incomeType && category->flowType() == Categories::kFlowIncome))
        return refuseWithAlert("ErrorValidationTransactionTypeAndCategory");
    return true;
}

bool TransactionLogic::checkIsDataChangedTransaction(const Transaction& t,
                                                     const TransactionFormValues& v) {
    auto differ = [](const auto& first, const auto& second) {
        return !BaseObject::isEqual(first.get(), second.get());
    };
    if (t.sum() != v.sum || t.date() != v.date)
        return true;
    const std::int32_t storedType = t.periodicity() ? t.periodicity()->periodicityType() : 0;
    const std::int32_t formType = v.periodicity ? v.periodicity->periodicityType() : 0;
    const std::int32_t storedCount = t.periodicity() ? t.periodicity()->count() : 1;
    const std::int32_t formCount = v.periodicity ? v.periodicity->count() : 1;
    if (storedType != formType || storedCount != formCount)
        return true;
    if (differ(t.classType(), v.classType) || differ(t.payee(), v.payee) ||
        t.description() != v.description || differ(t.cashFlow(), v.cashFlow))
        return true;
    const std::int32_t type = t.typeIdentifier();
    if (type == 2) {
        if (differ(t.secondCashFlow(), v.secondCashFlow) || t.secondSum() != v.secondSum)
            return true;
    } else if (differ(t.category(), v.category)) {
        return true;
    }
    if ((type == 3 || type == 4) && differ(t.assets(), v.assets))
        return true;
    if ((type == 5 || type == 6) && differ(t.liabilities(), v.liabilities))
        return true;
    if (type == 6 && (t.interest() != v.interest || t.extraPayment() != v.extraPayment ||
                      t.principal() != v.principal))
        return true;
    return t.isCleared() != v.isCleared || t.checkNumber() != v.checkNumber;
}

// Writing the values -----------------------------------------------------------------------------

void TransactionLogic::insertDataBeforeSaving(Transaction& t, const TransactionFormValues& v) {
    t.setTransactionType(v.transactionType);
    t.setCategory(v.category);
    t.setCashFlow(v.cashFlow);
    t.setSecondCashFlow(v.secondCashFlow);
    t.setAssets(v.assets);
    t.setLiabilities(v.liabilities);
    t.setTransactionClassType(v.transactionClassType);
    t.setSum(RoundingMethods::bankingRounding(v.sum));
    t.setSecondSum(RoundingMethods::bankingRounding(v.secondSum));
    t.setInterest(RoundingMethods::bankingRounding(v.interest));
    t.setPrincipal(RoundingMethods::bankingRounding(v.principal));
    t.setExtraPayment(RoundingMethods::bankingRounding(v.extraPayment));
    // A loan payment is its parts, each rounded first (the second rounding only drops the
    // binary noise of the addition).
    if (t.typeIdentifier() == 6)
        t.setSum(RoundingMethods::bankingRounding(t.interest() + t.principal() + t.extraPayment()));
    t.setDate(v.date);
    if (!t.periodicity())
        t.setPeriodicity(std::make_shared<Periodicity>());
    if (v.periodicity) {
        t.periodicity()->setPeriodicityType(v.periodicity->periodicityType());
        t.periodicity()->setIsCustom(v.periodicity->isCustom());
        t.periodicity()->setCount(v.periodicity->count());
        t.periodicity()->setEndDate(v.periodicity->endDate());
    }
    t.setPayee(v.payee);
    t.setDescription(v.description);
    t.setClassType(v.classType);
    t.setIsBalanceChange(v.isBalanceChange);
    t.setIsCleared(v.isCleared);
    t.setCheckNumber(v.checkNumber);
}

void TransactionLogic::clearDataBeforeSavingTransaction(Transaction& t) {
    struct Unused {
        bool secondAccount, category, asset, liability, loanParts, secondSum;
    };
    // By type identifier 0 to 8; other identifiers keep everything.
    static constexpr Unused kUnusedByType[] = {
        {true, false, true, true, true, true},    // 0 expense
        {true, false, true, true, true, true},    // 1 income
        {false, true, true, true, true, false},   // 2 transfer
        {true, false, false, true, true, true},   // 3 asset purchase
        {true, false, false, true, true, true},   // 4 asset sale
        {true, false, true, false, true, true},   // 5 loan received
        {true, false, true, false, false, true},  // 6 loan payment
        {false, true, false, false, true, false}, // 7 opening balance
        {false, true, false, false, true, false}, // 8 balance adjustment
    };
    const std::int32_t type = t.typeIdentifier();
    if (type >= 0 && type <= 8) {
        const Unused& unused = kUnusedByType[type];
        if (unused.secondAccount)
            t.setSecondCashFlow(nullptr);
        if (unused.category)
            t.setCategory(nullptr);
        if (unused.asset)
            t.setAssets(nullptr);
        if (unused.liability)
            t.setLiabilities(nullptr);
        if (unused.loanParts) {
            t.setInterest(0);
            t.setPrincipal(0);
            t.setExtraPayment(0);
        }
        if (unused.secondSum)
            t.setSecondSum(0);
    }
    const bool reconciles = (t.cashFlow() && t.cashFlow()->useReconcile()) ||
                            (t.secondCashFlow() && t.secondCashFlow()->useReconcile());
    if (!reconciles)
        t.setIsCleared(true);
}

bool TransactionLogic::registerTransactionAndSaveSettigns(const std::shared_ptr<Transaction>& t,
                                                          bool editing, bool sendICloud) {
    if (!t)
        return false;
    auto store = provider();
    if (!store)
        return false;
    TransactionFormSave save;
    save.transaction = t;
    save.sendICloud = sendICloud;
    // As the form's save: the row, its change record, the opening balance it may move and the
    // posting's reads in one transaction, which also spares each read a lock of its own; a
    // failed write fails the whole save (design note 3).
    if (!store->performWithoutNestedSavepoints(
            [&] { return storeAndPost(*this, save, editing); })) {
        save.rollBack();
        return false;
    }
    saveTransactionSettings(t);
    return true;
}

// Deciding what the save does ---------------------------------------------------------------------

bool TransactionLogic::checkEditingValue(TransactionFormSave& save) {
    if (!save.isEditing)
        return false;
    if (!save.oldItem)
        save.oldItem = save.transaction;
    const auto& working = save.transaction;
    const auto old = save.oldItem;
    if (old->isRegistered()) {
        unregisterTransaction(old, false); // the save posts again and tells the delegate then
        save.onRollback([this, old] { registerTransaction(old); });
    }
    const std::int32_t workingClass = working->transactionClassType();
    const std::int32_t oldClass = old->transactionClassType();

    if (isPlanClass(workingClass) && oldClass == Transaction::kRegistered) {
        std::shared_ptr<Transaction> plan;
        if (old->hasPlanTransaction()) {
            plan = transaction(*old->planPrimaryKey());
            if (plan)
                reloadTransaction(*plan);
        }
        if (!plan || plan->transactionClassType() != Transaction::kPlanned) {
            // The paid date stays settled: the old row is kept, marked deleted.
            rememberStored(*this, save, old);
            old->setIsDeleted(true);
            if (!editObject(old, formWrite(save.sendICloud)))
                save.writeFailed = true;
            return false;
        }
        if (!deleteObject(old, formWrite(save.sendICloud))) {
            save.writeFailed = true;
            return false;
        }
        if (!plan->hasPlanTransaction())
            checkAddChildTransaction(plan);
        return working->hasPlanTransaction() && transaction(*working->planPrimaryKey());
    }
    if (workingClass == Transaction::kRegistered && oldClass != Transaction::kRegistered) {
        if (working->hasPlanTransaction()) {
            working->setPlanDate(working->date());
            return false;
        }
        return true;
    }
    save.transaction = old;
    return true;
}

int TransactionLogic::needCloseAfterCheckTransaction(TransactionFormSave& save, bool dataChange,
                                                     std::optional<platform::Date> date) {
    auto& working = save.transaction;
    if (!save.isEditing || !working || !isPlanClass(working->transactionClassType()))
        return 0;
    if (!dataChange)
        return 2;
    const auto plan =
        working->hasPlanTransaction() ? transaction(*working->planPrimaryKey()) : working;
    if (repeats(*working) || (save.oldItem && repeats(*save.oldItem))) {
        std::optional<platform::Date> earlier = working->date();
        if (!earlier || (date && *date < *earlier))
            earlier = date;
        const platform::Date cut = earlier ? earlier->addingTimeInterval(-1)
                                           : platform::Date::now().addingTimeInterval(-1);
        if (plan)
            working = plan;
        if (!working->periodicity())
            working->setPeriodicity(std::make_shared<Periodicity>());
        rememberRule(save, working->periodicity());
        working->periodicity()->setEndDate(cut);
        if (!editObject(working, formWrite(save.sendICloud))) {
            save.writeFailed = true;
            return 0;
        }
        save.endedSeries.push_back(working);
        working = Transaction::initClear();
        return 1;
    }
    if (plan) {
        working = plan;
    } else {
        // The occurrence's plan is gone: its values become a transaction of their own.
        save.isEditing = false;
    }
    return 0;
}

// The save ----------------------------------------------------------------------------------------

bool TransactionLogic::saveTransaction(const std::shared_ptr<Transaction>& transaction,
                                       const std::shared_ptr<Transaction>& oldItem,
                                       TransactionFormValues values, bool isEditing) {
    if (!transaction)
        return false;
    if (!checkDataBeforeSaving(values.classType, values.transactionType, values.category,
                               values.cashFlow, values.secondCashFlow, values.assets,
                               values.liabilities))
        return false;
    // The save works on its own copy of the repeat settings: the closed form's object is neither
    // read later nor given a new key.
    if (values.periodicity) {
        auto rule = std::make_shared<Periodicity>(values.periodicity->primaryKey());
        rule->setPeriodicityType(values.periodicity->periodicityType());
        rule->setIsCustom(values.periodicity->isCustom());
        rule->setCount(values.periodicity->count());
        rule->setEndDate(values.periodicity->endDate());
        values.periodicity = rule;
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    qFormSave()->async([self, transaction, oldItem, values = std::move(values), isEditing] {
        self->saveToBaseTransaction(transaction, oldItem, values, isEditing, true);
    });
    return true;
}

bool TransactionLogic::saveToBaseTransaction(const std::shared_ptr<Transaction>& transaction,
                                             const std::shared_ptr<Transaction>& oldItem,
                                             const TransactionFormValues& values, bool isEditing,
                                             bool sendICloud) {
    auto store = provider();
    if (!store || !transaction) {
        showDatabaseError(store);
        return false;
    }
    TransactionFormValues form = values;
    TransactionFormSave save;
    save.transaction = transaction;
    save.oldItem = oldItem;
    save.isEditing = isEditing;
    save.sendICloud = sendICloud;

    const double keptSum = transaction->sum();
    const double keptDate = timeInterval(transaction->date());
    const std::string keptCashFlow = keyOf(transaction->cashFlow());
    const auto original = transaction;
    std::shared_ptr<Transaction> movedEndOf; // a series whose end alone was moved

    const bool written = store->performWithoutNestedSavepoints([&] {
        save.isEditing = checkEditingValue(save);
        if (save.writeFailed)
            return false;
        const bool changed = checkIsDataChangedTransaction(*save.transaction, form);
        const int outcome = needCloseAfterCheckTransaction(save, changed, form.date);
        if (save.writeFailed)
            return false;
        if (outcome == 1) {
            if (form.periodicity)
                form.periodicity->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            save.isEditing = false;
        } else if (outcome == 2) {
            const auto& working = save.transaction;
            auto plan = working->hasPlanTransaction()
                            ? this->transaction(*working->planPrimaryKey())
                            : working;
            if (plan) {
                if (!plan->periodicity())
                    plan->setPeriodicity(std::make_shared<Periodicity>());
                rememberRule(save, plan->periodicity());
                plan->periodicity()->setEndDate(form.periodicity ? form.periodicity->endDate()
                                                                 : std::nullopt);
                if (!editObject(plan, formWrite(save.sendICloud)))
                    return false;
                movedEndOf = plan;
                return true;
            }
            save.isEditing = false;
        }
        const auto& working = save.transaction;
        if (save.isEditing)
            rememberStored(*this, save, working);
        else
            rememberRule(save, working->periodicity());
        insertDataBeforeSaving(*working, form);
        clearDataBeforeSavingTransaction(*working);
        if (!storeAndPost(*this, save, save.isEditing))
            return false;
        if (working->isRegistered())
            saveFormAttachments(working, form);
        return true;
    });
    if (!written) {
        const bool diskFull = store->lastErrorIsDiskFull();
        debugLog("cannot save the transaction: " + store->lastErrorMessage());
        save.rollBack();
        showDatabaseError(store, diskFull);
        return false;
    }

    // Bills caches: the object the form showed leaves them; a series that was ended is filed
    // again with its new end.
    checkRemoveChildTransaction(original);
    for (const auto& series : save.endedSeries) {
        checkRemoveChildTransaction(series);
        checkAddChildTransaction(series);
    }
    const auto saved = save.transaction;
    if (movedEndOf) {
        if (form.attachmentSession)
            AttachmentLogic::clearTempAttachmentDirectory(*form.attachmentSession);
        checkRemoveChildTransaction(movedEndOf);
    } else {
        saveTransactionSettings(saved);
        checkRemoveChildTransaction(saved);
        checkAddChildTransaction(saved);
    }
    std::shared_ptr<Transaction> plan;
    if (saved->hasPlanTransaction()) {
        plan = this->transaction(*saved->planPrimaryKey());
        if (plan && !plan->isRegistered())
            checkAddChildTransaction(plan);
    }

    const bool light = std::fabs(saved->sum() - keptSum) < kSameAmount &&
                       timeInterval(saved->date()) == keptDate &&
                       keyOf(saved->cashFlow()) == keptCashFlow && saved->isRegistered() &&
                       !saved->hasPlanTransaction();
    if (light)
        litePerform();
    else
        perform();

    store->getLogicForType<Balance>()->checkTransactionIfContainsLastImported(saved);

    // Due occurrences are posted for the series the saved transaction belongs to.
    const auto series = saved->hasPlanTransaction() ? plan : saved;
    if (series && series->transactionClassType() == Transaction::kAutomatic) {
        if (!platform::Queue::isMainThread()) {
            registerAutomaticTransaction(series, true);
        } else {
            auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
            platform::Queue::global(platform::Queue::Priority::Background).async([self, series] {
                self->registerAutomaticTransaction(series, true);
            });
        }
    }
    return true;
}

} // namespace ledrix
