// The bills lists: every overdue planned occurrence up to now, the upcoming occurrences of the
// bills period and the posted transactions of that period, kept by the transaction logic as
// caches for the bills tab, the side panel, the reminders and the application badge. The lists
// are filled on first request and then kept current by the cache upkeep
// (transaction_cache_upkeep.cpp) instead of being read again after every change.
//
//   transactions->setBillsPeriod(monthStart, monthEnd);     // drops the lists when it changed
//   auto unpaid = transactions->arrayAllOverdue();          // also sets the badge
//   auto coming = transactions->arrayPlannedTransactionOfPeriod();
//
// Design notes (invariants):
//  1. The six lists and the four period dates are guarded by getTransactionLock, one lock per
//     store. Whoever takes it holds the store's write lock first (BillsLock), so filling a list
//     may read the store while a savepoint on another thread that files a transaction waits for
//     the same pair in the same order: the two never deadlock.
//  2. A list is absent until first asked for and is dropped when the period changes or the
//     logic clears its lists; filing never creates a list.
//  3. Occurrences are unsaved objects; one occurrence is known by its plan key and its date
//     (whole seconds), since each expansion gives it a new key.
//  4. The overdue counter is the badge number; a recount that finds another set of overdue
//     occurrences (not only another number of them) replaces the list and the badge.
//  5. Bills rows ask whether their occurrence is overdue on every layout pass. The answer comes
//     from an index of the overdue list by (plan key, date), rebuilt only after the lists may
//     have changed, and each occurrence asks for at most one recount until a rebuilt index
//     differs from the one it asked against: rows never scan the list, and a recount that does
//     not list an occurrence does not start another.
#include "logic/reference/periodicity_logic.h"
#include "logic/rules/array_methods.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/periodicity.h"
#include "store/stored_date.h"

#include "platform/foundation/queue.h"
#include "platform/uikit/application.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace ledrix {
namespace {

using platform::Date;
using Transactions = TransactionLogic::Transactions;

std::int64_t seconds(Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

Transactions sortedCopy(const std::optional<Transactions>& list, bool ascending) {
    return list ? sortedByDate(*list, ascending) : Transactions{};
}

// Occurrences are told apart by their plan and date; posted rows by their key.
std::set<std::pair<std::string, std::int64_t>> occurrenceKeys(const Transactions& list) {
    std::set<std::pair<std::string, std::int64_t>> keys;
    for (const auto& t : list)
        keys.emplace(t->hasPlanTransaction() ? *t->planPrimaryKey() : t->primaryKey(),
                     static_cast<std::int64_t>(timeInterval(t->date())));
    return keys;
}

} // namespace

TransactionLogic::BillsLock::BillsLock(TransactionLogic& logic, bool readsOverdueIndexOnly)
    : logic_(logic), readsOverdueIndexOnly_(readsOverdueIndexOnly) {
    store_ = logic.provider();
    if (store_)
        write_ = store_->lockForWriting();
    bills_ = std::unique_lock(logic.getTransactionLock);
}

TransactionLogic::BillsLock::~BillsLock() {
    if (readsOverdueIndexOnly_ || !logic_.overdueIndex_)
        return;
    logic_.requestedAgainstIndex_ = std::move(logic_.overdueIndex_);
    logic_.overdueIndex_.reset();
}

bool TransactionLogic::isInBillsPeriod(const Transaction& t) const {
    if (!bills_.beginBills || !bills_.endBills || !t.date())
        return false;
    return PeriodMethods::beetwenBeginDate(*t.date(), *bills_.beginBills,
                                           Date(bills_.endBills->timeIntervalSince1970() + 86399));
}

// Queries -----------------------------------------------------------------------------------------

std::string TransactionLogic::sqlForPlanOrOverdueTransactions(bool onlyOverdue, bool onlyAuto) {
    const char* classes = onlyOverdue ? "`transactionClassType` = 1"
                          : onlyAuto  ? "`transactionClassType` = 2"
                                     : "(`transactionClassType` = 1 OR `transactionClassType` = 2)";
    // The first condition is that of the partial index of planned and automatic rows.
    return std::string("SELECT * FROM `transactions` WHERE `transactionClassType` IN (1, 2) AND ") +
           classes + "  AND `date`<=?";
}

Transactions TransactionLogic::arrayPlanOrOverdueTransaction(std::optional<Date> from, Date to,
                                                             bool onlyOverdue) {
    Transactions result;
    auto store = provider();
    if (!store)
        return result;
    const std::int64_t now = seconds(Date::now());
    // In a period wholly in the past only automatic plans have occurrences that are not overdue.
    const bool onlyAuto = (!from || seconds(*from) < now) && seconds(to) < now;
    Transactions plans;
    {
        Statement statement =
            store->prepareStatement(sqlForPlanOrOverdueTransactions(onlyOverdue, onlyAuto));
        sqliteBindInt64(statement, 1, seconds(to));
        auto rules = store->getLogicForType<Periodicity>();
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            const std::string ruleKey = sqliteColumnString(statement, 22);
            if (ruleKey.empty() || !rules->periodicity(ruleKey))
                continue;
            if (auto plan =
                    std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement)))
                plans.push_back(std::move(plan));
        }
    }
    for (const auto& plan : plans) {
        Transactions occurrences = arrayChildPlanTransaction(*plan, from, to, onlyOverdue);
        result.insert(result.end(), occurrences.begin(), occurrences.end());
    }
    return result;
}

Transactions TransactionLogic::arrayRegisteredTransaction(Date from, Date to) {
    RecordArray<Transaction> result;
    auto store = provider();
    if (!store)
        return {};
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE (`transactionClassType`=0 OR "
        "`transactionClassType`=3) AND `date`>=? AND `date`<=? AND isDeleted=0 ORDER BY `date`");
    sqliteBindInt64(statement, 1, seconds(from));
    sqliteBindInt64(statement, 2, seconds(to) + 86399);
    Transactions rows;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        auto t = std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement));
        if (t && t->cashFlow())
            rows.push_back(std::move(t));
    }
    // One member per key (a row read twice is the same object through the identity map).
    std::set<std::string> seen;
    Transactions unique;
    for (auto& t : rows)
        if (seen.insert(t->primaryKey()).second)
            unique.push_back(std::move(t));
    return unique;
}

Transactions TransactionLogic::getOverdueTransactionArrayFrom(std::optional<Date> from, Date to) {
    return arrayPlanOrOverdueTransaction(from, to, true);
}

Transactions TransactionLogic::arrayPlannedTransaction(std::optional<Date> from, Date to) {
    return arrayPlanOrOverdueTransaction(from, to, false);
}

Transactions TransactionLogic::arrayFromArray(const Transactions& array, Date begin, Date end) {
    const Date first = std::min(begin, end);
    const Date limit(std::max(begin, end).timeIntervalSince1970() + 86399);
    Transactions result;
    for (const auto& t : array)
        if (t && t->date() && PeriodMethods::beetwenBeginDate(*t->date(), first, limit))
            result.push_back(t);
    return result;
}

// Cached lists ------------------------------------------------------------------------------------

Transactions TransactionLogic::arrayRegisteredTransactionOfPeriod() {
    BillsLock lock(*this);
    if (!bills_.registeredOfPeriod && bills_.beginBills && bills_.endBills)
        bills_.registeredOfPeriod =
            arrayRegisteredTransaction(*bills_.beginBills, *bills_.endBills);
    return sortedCopy(bills_.registeredOfPeriod, true);
}

Transactions TransactionLogic::arrayAllOverdue() {
    Transactions sorted;
    {
        BillsLock lock(*this);
        if (!bills_.allOverdue)
            bills_.allOverdue = arrayPlanOrOverdueTransaction(std::nullopt, Date::now(), true);
        sorted = sortedCopy(bills_.allOverdue, true);
    }
    overdueTransactionsCount = static_cast<std::int32_t>(sorted.size());
    updateIconBundgeNumber();
    reloadNotificationsIfNeed();
    return sorted;
}

Transactions TransactionLogic::arrayPlannedTransactionOfPeriod() {
    BillsLock lock(*this);
    if (!bills_.plannedOfPeriod && bills_.beginBills && bills_.endBills)
        bills_.plannedOfPeriod = arrayPlannedTransaction(*bills_.beginBills, *bills_.endBills);
    return sortedCopy(bills_.plannedOfPeriod, true);
}

Transactions TransactionLogic::arrayRegisteredTransactionOfLeftPanelPeriod() {
    const Transactions posted = arrayRegisteredTransactionOfPeriod();
    BillsLock lock(*this);
    if (!bills_.registeredOfLeftPanel && bills_.beginLeftPanel && bills_.endLeftPanel)
        bills_.registeredOfLeftPanel =
            arrayFromArray(posted, *bills_.beginLeftPanel, *bills_.endLeftPanel);
    return sortedCopy(bills_.registeredOfLeftPanel, false);
}

Transactions TransactionLogic::arrayOverdueTransactionOfLeftPanelPeriod() {
    const Transactions overdue = arrayAllOverdue();
    BillsLock lock(*this);
    if (!bills_.overdueOfLeftPanel && bills_.beginLeftPanel && bills_.endLeftPanel)
        bills_.overdueOfLeftPanel =
            arrayFromArray(overdue, *bills_.beginLeftPanel, *bills_.endLeftPanel);
    return sortedCopy(bills_.overdueOfLeftPanel, true);
}

Transactions TransactionLogic::arrayPlannedTransactionOfLeftPanelPeriod() {
    const Transactions planned = arrayPlannedTransactionOfPeriod();
    BillsLock lock(*this);
    if (!bills_.plannedOfLeftPanel && bills_.beginLeftPanel && bills_.endLeftPanel)
        bills_.plannedOfLeftPanel =
            arrayFromArray(planned, *bills_.beginLeftPanel, *bills_.endLeftPanel);
    return sortedCopy(bills_.plannedOfLeftPanel, true);
}

// Periods -----------------------------------------------------------------------------------------

bool TransactionLogic::setBillsPeriod(Date begin, Date end) {
    BillsLock lock(*this);
    if (bills_.beginBills == begin && bills_.endBills == end)
        return false;
    bills_.beginBills = begin;
    bills_.endBills = end;
    bills_.allOverdue.reset();
    bills_.plannedOfPeriod.reset();
    bills_.registeredOfPeriod.reset();
    bills_.overdueOfLeftPanel.reset();
    bills_.plannedOfLeftPanel.reset();
    bills_.registeredOfLeftPanel.reset();
    return true;
}

std::optional<Date> TransactionLogic::beginBillsDate() {
    BillsLock lock(*this);
    return bills_.beginBills;
}

std::optional<Date> TransactionLogic::endBillsDate() {
    BillsLock lock(*this);
    return bills_.endBills;
}

void TransactionLogic::setLeftPanelPeriod(Date begin, Date end) {
    BillsLock lock(*this);
    bills_.beginLeftPanel = begin;
    bills_.endLeftPanel = end;
    bills_.overdueOfLeftPanel.reset();
    bills_.plannedOfLeftPanel.reset();
    bills_.registeredOfLeftPanel.reset();
    if (!bills_.beginBills && !bills_.endBills)
        setBillsPeriod(begin, end);
}

void TransactionLogic::clearArrays() {
    BaseSyncLogic::clearArrays();
    BillsLock lock(*this);
    bills_.allOverdue.reset();
    bills_.plannedOfPeriod.reset();
    bills_.registeredOfPeriod.reset();
    bills_.overdueOfLeftPanel.reset();
    bills_.plannedOfLeftPanel.reset();
    bills_.registeredOfLeftPanel.reset();
}

// Overdue upkeep ----------------------------------------------------------------------------------

void TransactionLogic::removeOverdueTransactions() {
    BillsLock lock(*this);
    const std::int64_t now = seconds(Date::now());
    for (auto* list : {&bills_.plannedOfPeriod, &bills_.plannedOfLeftPanel}) {
        if (!*list)
            continue;
        std::erase_if(**list, [now](const auto& t) { return timeInterval(t->date()) < now; });
    }
}

void TransactionLogic::recalculateOverdueTransactionsIfNeed(
    const std::shared_ptr<Transaction>& occurrence) {
    if (!occurrence || !occurrence->date() ||
        occurrence->transactionClassType() != Transaction::kPlanned ||
        seconds(*occurrence->date()) >= seconds(Date::now()))
        return;
    {
        // Rows ask on every layout pass: one look-up in the index, and one recount request per
        // occurrence until the lists change (so a recount that does not list it starts no loop).
        BillsLock lock(*this, true);
        const OccurrenceKey key(occurrence->planPrimaryKey().value_or(std::string()),
                                seconds(*occurrence->date()));
        if (bills_.allOverdue) {
            if (!overdueIndex_) {
                overdueIndex_.emplace();
                for (const auto& member : *bills_.allOverdue)
                    if (member && member->date())
                        overdueIndex_->emplace(member->planPrimaryKey().value_or(std::string()),
                                               seconds(*member->date()));
                // Requests made against another overdue list may be made again.
                if (requestedAgainstIndex_ != overdueIndex_)
                    recountRequested_.clear();
                requestedAgainstIndex_.reset();
            }
            if (overdueIndex_->contains(key))
                return;
        }
        if (!recountRequested_.insert(key).second)
            return;
    }
    ++overdueRecountRequests;
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    platform::Queue::global(platform::Queue::Priority::Background).async([weak] {
        if (auto self = std::static_pointer_cast<TransactionLogic>(weak.lock()))
            self->recalculateOverdueTransactionArray();
    });
}

void TransactionLogic::recalculateOverdueTransactionArray() {
    if (runRecalculateTransactions_.exchange(true))
        return;
    bool changed = false;
    std::int32_t count = 0;
    {
        BillsLock lock(*this);
        Transactions fresh = arrayPlanOrOverdueTransaction(std::nullopt, Date::now(), true);
        // Compared as sets of occurrences: the same number of other bills is a change too.
        if (!bills_.allOverdue || occurrenceKeys(fresh) != occurrenceKeys(*bills_.allOverdue)) {
            count = static_cast<std::int32_t>(fresh.size());
            bills_.allOverdue = std::move(fresh);
            bills_.overdueOfLeftPanel.reset();
            changed = true;
        }
    }
    if (changed) {
        removeOverdueTransactions();
        overdueTransactionsCount = count;
        updateIconBundgeNumber();
        perform();
    }
    reloadNotificationsIfNeed();
    runRecalculateTransactions_ = false;
}

std::int32_t TransactionLogic::calcCountOverdueTransactionArray() {
    std::int32_t count = 0;
    auto store = provider();
    if (!store)
        return count;
    Transactions plans;
    {
        Statement statement = store->prepareStatement(sqlForPlanOrOverdueTransactions(true, false));
        sqliteBindInt64(statement, 1, seconds(Date::now()));
        auto rules = store->getLogicForType<Periodicity>();
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            const std::string ruleKey = sqliteColumnString(statement, 22);
            if (ruleKey.empty() || !rules->periodicity(ruleKey))
                continue;
            if (auto plan =
                    std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement)))
                plans.push_back(std::move(plan));
        }
    }
    for (const auto& plan : plans)
        count += static_cast<std::int32_t>(
            onlyPlanDateArray(*plan, std::nullopt, Date::now(), true).size());
    overdueTransactionsCount = count;
    return count;
}

// Reminders and badge -----------------------------------------------------------------------------

std::shared_ptr<platform::Queue> TransactionLogic::reloadNotificationQueue() {
    std::call_once(reloadNotificationQueueOnce_, [this] {
        qReloadNotification_ = platform::Queue::makeSerial("com.zembraworks.ledrix");
    });
    return qReloadNotification_;
}

void TransactionLogic::reloadNotificationsIfNeed() {
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    reloadNotificationQueue()->async([weak] {
        auto self = std::static_pointer_cast<TransactionLogic>(weak.lock());
        if (!self)
            return;
        auto neighbours = transactionNeighbours();
        if (self->needReloadNotification.exchange(false)) {
            self->needReloadBundgeNumberNotification = false;
            neighbours->recalculateNotifications();
        }
        if (self->needReloadBundgeNumberNotification.exchange(false))
            neighbours->updateLocalNotificationsBundgeNumber();
    });
}

void TransactionLogic::updateIconBundgeNumber() {
    // The application object belongs to the main thread.
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    platform::Queue::main().async([weak] {
        if (auto self = std::static_pointer_cast<TransactionLogic>(weak.lock()))
            platform::Application::sharedApplication().setApplicationIconBadgeNumber(
                self->overdueTransactionsCount);
    });
}

} // namespace ledrix
