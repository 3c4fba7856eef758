// Planned and automatic transactions: a plan is one stored row with a repeat rule; its
// occurrences are unsaved copies made on demand for the bills lists and reports. This file
// expands a plan into due dates, drops the dates a stored row already settles, posts the due
// occurrences of automatic plans, and pays, skips or undoes single occurrences.
//
//   auto dates = transactions->onlyPlanDateArray(*rent, std::nullopt, now, true);  // unpaid
//   transactions->registerAutomaticTransaction(salary, true);   // posts what fell due
//   transactions->conductTransaction(occurrence);               // pays one occurrence
//
// Design notes (invariants):
//  1. The k-th due date is the plan's start (whole seconds) moved by k periods of its rule in one
//     calendar step (PeriodicityDates::nextDate). Books written before counted a custom month or
//     year rule by stepping one unit at a time; a row stored on the date that stepping gives for
//     index k settles occurrence k as well, so such books neither post twice nor show paid bills
//     as overdue.
//  2. A due date is settled by any stored row of the plan (paid, skipped or undone; deleted or
//     not) whose planDate lies within 21600 s of it. Each stored planDate settles one due date.
//  3. An expansion always ends: it stops at its limit, at the rule's end date, where the calendar
//     stops moving, and after kMaximumDueDates dates.
//  4. All automatic posting of a store happens under automaticPostingLock_, and the settled
//     dates are read inside it, so two runs (the refresh after start, a form save) never post
//     one due date twice. The lock is taken before the store's write lock, never after it.
//  5. A write that fails is followed by nothing that assumes it: no posting, no counter change.
#include "logic/accounts/balance_logic.h"
#include "logic/rules/periodicity_dates.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/periodicity.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ledrix {
namespace {

using platform::Date;

std::int64_t seconds(Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

std::int64_t nowSeconds() {
    return seconds(Date::now());
}

std::shared_ptr<Periodicity> oneOffRule() {
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kNone);
    rule->setCount(1);
    return rule;
}

bool repeats(const Periodicity* rule) {
    return rule && rule->periodicityType() != Periodicity::kNone &&
           Periodicity::convertPeriodicityType(rule->periodicityType()) !=
               Periodicity::kNoCalendarUnit;
}

std::optional<std::int64_t> endSeconds(const Transaction& plan) {
    if (plan.periodicity() && plan.periodicity()->endDate())
        return seconds(*plan.periodicity()->endDate());
    return std::nullopt;
}

// Lowers the counter by one, never below zero.
void decrement(std::atomic<std::int32_t>& counter) {
    std::int32_t value = counter.load();
    while (value > 0 && !counter.compare_exchange_weak(value, value - 1)) {
    }
}

} // namespace

// Due dates ---------------------------------------------------------------------------------------

std::vector<TransactionLogic::DueDate> TransactionLogic::dueDates(const Transaction& plan,
                                                                  std::optional<Date> from,
                                                                  std::optional<Date> to,
                                                                  bool onlyOverdue) const {
    std::vector<DueDate> result;
    if (!plan.date())
        return result;
    const std::int64_t now = nowSeconds();
    const std::int64_t limit = to ? seconds(*to) + 86399 : now;
    const Date start(static_cast<double>(seconds(*plan.date())));
    if (seconds(start) > limit)
        return result;
    const bool automatic = plan.transactionClassType() == Transaction::kAutomatic;
    auto keep = [&](std::int64_t candidate) {
        return onlyOverdue ? candidate < now : (candidate >= now || automatic);
    };

    if (!repeats(plan.periodicity().get())) {
        // One occurrence, the plan's own date; the rule's end date does not apply to it.
        if (from && seconds(start) < seconds(*from))
            return result;
        if (keep(seconds(start)))
            result.push_back({start, std::nullopt});
        return result;
    }

    const PeriodicityDates rule(*plan.periodicity());
    const std::optional<std::int64_t> end = endSeconds(plan);
    // Upcoming dates of a planned transaction begin at now: nothing earlier would be kept.
    std::optional<Date> first = from;
    if (!onlyOverdue && !automatic && (!first || seconds(*first) < now))
        first = Date(static_cast<double>(now));
    std::int64_t index = 0;
    if (first && !(onlyOverdue && !from)) {
        int periods = 0;
        const Date latest = rule.nearestDate(start, *first, periods);
        index = periods;
        if (seconds(latest) < seconds(*first))
            ++index;
    }

    std::optional<std::int64_t> previous;
    const bool steppedDiffers = plan.periodicity()->count() > 1 &&
                                (plan.periodicity()->periodicityType() == Periodicity::kMonthly ||
                                 plan.periodicity()->periodicityType() == Periodicity::kYearly);
    while (index < std::numeric_limits<int>::max() && result.size() < kMaximumDueDates) {
        const Date candidate(
            static_cast<double>(seconds(rule.nextDate(start, static_cast<int>(index)))));
        const std::int64_t at = seconds(candidate);
        if (at > limit || (end && at > *end) || (previous && at <= *previous))
            break;
        if (onlyOverdue && at >= now)
            break;
        if (keep(at)) {
            DueDate due{candidate, std::nullopt};
            if (steppedDiffers) {
                const Date older = rule.steppedNextDate(start, static_cast<int>(index));
                if (seconds(older) != at)
                    due.olderDate = Date(static_cast<double>(seconds(older)));
            }
            result.push_back(due);
        }
        previous = at;
        ++index;
    }
    return result;
}

std::vector<Date> TransactionLogic::datePossibleRegisteredTransactionByPlan(
    const Transaction& plan, std::optional<Date> from, std::optional<Date> to, bool onlyOverdue) {
    std::vector<Date> dates;
    for (const DueDate& due : dueDates(plan, from, to, onlyOverdue))
        dates.push_back(due.date);
    return dates;
}

std::vector<std::int64_t> TransactionLogic::storedPlanDates(const std::string& planKey,
                                                            const std::vector<DueDate>& dates,
                                                            bool onlyLive) {
    std::vector<std::int64_t> stored;
    auto store = provider();
    if (!store || planKey.empty())
        return stored;
    // One statement per batch reads the plan's dates over the span of the batch's windows (one
    // range of the plan index); the windows themselves are applied here. A statement of 990
    // OR-joined ranges answers the same but costs more to prepare than the whole look-up. The
    // plan index holds only rows with a plan, and its condition is named to use it.
    const char* sql = onlyLive
                          ? "SELECT `planDate` FROM `transactions` WHERE `planPrimaryKey`=? AND "
                            "`planPrimaryKey`<>'' AND `isDeleted`=0 AND `planDate` >= ? AND "
                            "`planDate` <= ?"
                          : "SELECT `planDate` FROM `transactions` WHERE `planPrimaryKey`=? AND "
                            "`planPrimaryKey`<>'' AND `planDate` >= ? AND `planDate` <= ?";
    for (std::size_t begin = 0; begin < dates.size(); begin += kSettledDateBatch) {
        const std::size_t end = std::min(dates.size(), begin + kSettledDateBatch);
        std::vector<std::int64_t> windows;
        for (std::size_t i = begin; i < end; ++i) {
            windows.push_back(seconds(dates[i].date));
            if (dates[i].olderDate)
                windows.push_back(seconds(*dates[i].olderDate));
        }
        std::sort(windows.begin(), windows.end());
        Statement statement = store->prepareStatement(sql);
        sqliteBindString(statement, 1, planKey);
        sqliteBindInt64(statement, 2, windows.front() - kPlanDateWindow);
        sqliteBindInt64(statement, 3, windows.back() + kPlanDateWindow);
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            const std::int64_t planDate = sqliteColumnInt64(statement, 0);
            auto nearest =
                std::lower_bound(windows.begin(), windows.end(), planDate - kPlanDateWindow);
            if (nearest != windows.end() && *nearest <= planDate + kPlanDateWindow)
                stored.push_back(planDate);
        }
    }
    return stored;
}

std::vector<TransactionLogic::DueDate>
TransactionLogic::unsettledDueDates(const Transaction& plan, const std::vector<DueDate>& dates) {
    if (dates.empty())
        return {};
    const std::vector<std::int64_t> stored = storedPlanDates(plan.primaryKey(), dates, false);
    if (stored.empty())
        return dates;
    // Due dates ascend, and so do the dates older books gave them, so each stored date finds its
    // first match by a binary search on either sequence.
    std::vector<std::int64_t> at(dates.size()), olderAt(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) {
        at[i] = seconds(dates[i].date);
        olderAt[i] = dates[i].olderDate ? seconds(*dates[i].olderDate) : at[i];
    }
    std::vector<bool> settled(dates.size(), false);
    auto firstMatch = [&](const std::vector<std::int64_t>& sequence, std::int64_t planDate) {
        auto i = static_cast<std::size_t>(
            std::lower_bound(sequence.begin(), sequence.end(), planDate - kPlanDateWindow) -
            sequence.begin());
        for (; i < sequence.size() && sequence[i] <= planDate + kPlanDateWindow; ++i)
            if (!settled[i])
                return i;
        return sequence.size();
    };
    for (std::int64_t planDate : stored) {
        const std::size_t match = std::min(firstMatch(at, planDate), firstMatch(olderAt, planDate));
        if (match == dates.size())
            continue;
        for (std::size_t i = 0; i < dates.size(); ++i)
            if (at[i] == at[match])
                settled[i] = true;
    }
    std::vector<DueDate> unsettled;
    for (std::size_t i = 0; i < dates.size(); ++i)
        if (!settled[i])
            unsettled.push_back(dates[i]);
    return unsettled;
}

std::vector<Date> TransactionLogic::onlyPlanDateArray(const Transaction& plan,
                                                      std::optional<Date> from,
                                                      std::optional<Date> to, bool onlyOverdue) {
    std::vector<Date> dates;
    for (const DueDate& due : unsettledDueDates(plan, dueDates(plan, from, to, onlyOverdue)))
        dates.push_back(due.date);
    return dates;
}

std::shared_ptr<Transaction> TransactionLogic::childTransaction(const Transaction& plan,
                                                                Date date) {
    auto occurrence = plan.copyTransaction();
    occurrence->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    occurrence->setPlanPrimaryKey(plan.primaryKey());
    occurrence->setDate(date);
    return occurrence;
}

TransactionLogic::Transactions TransactionLogic::arrayChildPlanTransaction(const Transaction& plan,
                                                                           std::optional<Date> from,
                                                                           std::optional<Date> to,
                                                                           bool onlyOverdue) {
    Transactions occurrences;
    for (Date date : onlyPlanDateArray(plan, from, to, onlyOverdue))
        occurrences.push_back(childTransaction(plan, date));
    std::stable_sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
        return timeInterval(a->date()) < timeInterval(b->date());
    });
    return occurrences;
}

// Automatic posting -------------------------------------------------------------------------------

bool TransactionLogic::postDueOccurrences(const std::shared_ptr<Transaction>& plan) {
    if (!plan || !plan->date() || seconds(*plan->date()) > nowSeconds())
        return false;
    const std::vector<Date> dates = onlyPlanDateArray(*plan, std::nullopt, Date::now(), true);
    const std::string note = localizedString("AutoTransactionDescription");
    for (Date due : dates) {
        auto row = plan->copyTransaction();
        row->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        row->setDate(due);
        row->setPlanDate(due);
        row->setPlanPrimaryKey(plan->primaryKey());
        row->setTransactionClassType(Transaction::kRegistered);
        row->setPeriodicity(oneOffRule());
        row->setDescription(plan->description().empty() ? note
                                                        : plan->description() + " \r" + note);
        auto journal = syncLogic();
        if (!provider() || !journal)
            return false;
        // The change carries the due date as its date, as if it had been made then.
        auto change = journal->newSync();
        change->tableName = SyncLogic::tableNameByObject(row.get());
        change->itemId = row->primaryKey();
        change->action = SyncAction::Added;
        change->systemDate = due;
        SyncWriteOptions options = SyncWriteOptions::fromSync(change);
        options.sendICloud = true;
        if (!addObject(row, options))
            return false;
        registerTransaction(row);
    }
    return !dates.empty();
}

bool TransactionLogic::registerAutomaticTransaction(const std::shared_ptr<Transaction>& plan,
                                                    bool perform) {
    bool due = false;
    {
        std::lock_guard lock(automaticPostingLock_);
        due = postDueOccurrences(plan);
    }
    if (due && perform) {
        this->perform();
        if (auto store = provider())
            store->getLogicForType<Balance>()->perform();
    }
    return due;
}

void TransactionLogic::registerAutomaticTransactionsInBackground() {
    runRegisterAuto = true;
    Transactions plans;
    if (auto store = provider()) {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `transactionClassType` IN (1, 2) AND "
            "`transactionClassType`=2 AND `date`<=? AND `isDeleted`=0 ORDER BY `date` DESC");
        sqliteBindInt64(statement, 1, nowSeconds());
        // Fresh objects: a plan being edited on screen is not touched by the run.
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            if (auto plan =
                    std::dynamic_pointer_cast<Transaction>(makeObjectWithStatement(statement)))
                plans.push_back(std::move(plan));
    }
    bool posted = false;
    for (const auto& plan : plans) {
        if (!provider())
            break;
        std::lock_guard lock(automaticPostingLock_);
        posted = postDueOccurrences(plan) || posted;
    }
    if (posted) {
        perform();
        if (auto store = provider())
            store->getLogicForType<Balance>()->perform();
    }
    runRegisterAuto = false;
}

void TransactionLogic::registerAutomaticTransactions() {
    if (runRegisterAuto.load())
        return;
    registerAutomaticTransactionsInBackground();
}

// Paying and undoing ------------------------------------------------------------------------------

std::shared_ptr<Transaction>
TransactionLogic::prepareConductTransaction(const std::shared_ptr<Transaction>& t) {
    if (!t || !t->hasPlanTransaction())
        return t;
    if (t->transactionClassType() == Transaction::kPlanned && t->date() &&
        seconds(*t->date()) < nowSeconds())
        decrement(overdueTransactionsCount);
    t->setPlanDate(t->date());
    t->setPeriodicity(oneOffRule());
    t->setTransactionClassType(Transaction::kRegistered);
    return t;
}

std::shared_ptr<Transaction>
TransactionLogic::conductTransactionAfterPrepare(const std::shared_ptr<Transaction>& t) {
    if (!t || !t->hasPlanTransaction())
        return t;
    if (addWithRegisteredObject(t, true))
        reloadNotificationsIfNeed();
    return t;
}

std::shared_ptr<Transaction>
TransactionLogic::conductTransaction(const std::shared_ptr<Transaction>& t) {
    return conductTransactionAfterPrepare(prepareConductTransaction(t));
}

std::shared_ptr<Transaction>
TransactionLogic::prepareRollbackTransaction(const std::shared_ptr<Transaction>& t) {
    if (t && t->hasPlanTransaction())
        t->setTransactionClassType(Transaction::kPlanned);
    return t;
}

std::shared_ptr<Transaction>
TransactionLogic::rollbackTransactionAfterPrepare(const std::shared_ptr<Transaction>& t) {
    auto store = provider();
    if (!store || !t || !t->hasPlanTransaction())
        return t;
    const std::optional<Date> due = t->planDate();
    const std::string rowKey = t->primaryKey();
    if (!reloadTransaction(*t) || !t->hasPlanTransaction())
        return t;
    auto plan = getObjectFromBase(*t->planPrimaryKey());
    if (!plan)
        return t;

    const bool wasPosted = t->isRegistered() && !t->isDeleted();
    if (wasPosted)
        unregisterTransaction(t);
    SyncWriteOptions options = SyncWriteOptions::withoutPerform();
    options.sendICloud = true;
    const bool planned = plan->transactionClassType() == Transaction::kPlanned;
    bool stored = false;
    if (planned) {
        stored = deleteObject(t, options);
    } else {
        // The row stays, deleted, so that its date stays settled and is never posted again.
        t->setIsDeleted(true);
        stored = editObject(t, options);
        if (!stored)
            t->setIsDeleted(false);
    }
    if (!stored) {
        if (wasPosted)
            registerTransaction(t); // the row is as it was, and so is its posting
        return t;
    }
    // From here on the object is an occurrence again, no longer the stored row.
    if (store->getObject(rowKey) == t)
        store->removeObjectForKey(rowKey);
    // Out of the logic's own lists only: the bills lists already let the row go when it was
    // stored, and the plan's other occurrences stay listed.
    BaseLogic::checkRemoveObject(t);

    t->setPrimaryKey(plan->primaryKey());
    reloadTransaction(*t);
    const std::optional<std::int64_t> end = endSeconds(*plan);
    const std::int64_t dueAt = due ? seconds(*due) : 0;
    if (planned && (!end || *end >= dueAt)) {
        t->setPlanPrimaryKey(plan->primaryKey());
    } else {
        // The series will not list this date again: it becomes a planned transaction of its own.
        t->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        t->setIsDeleted(false);
        t->setPeriodicity(oneOffRule());
        t->setTransactionClassType(Transaction::kPlanned);
        t->setPlanPrimaryKey(rowKey);
        t->setDate(due);
        if (!addObject(t, options))
            return t;
        // The stored object must not be the one that turns into the occurrence below.
        if (store->getObject(t->primaryKey()) == t)
            store->removeObjectForKey(t->primaryKey());
        BaseLogic::checkRemoveObject(t);
        t->setPlanPrimaryKey(t->primaryKey());
    }
    t->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    t->setDate(due);
    if (planned)
        checkAddChildTransaction(plan);
    else
        checkContainsObject(t);
    if (due && dueAt < nowSeconds())
        ++overdueTransactionsCount;
    reloadNotificationsIfNeed();
    perform();
    return t;
}

std::shared_ptr<Transaction>
TransactionLogic::rollbackTransaction(const std::shared_ptr<Transaction>& t) {
    return rollbackTransactionAfterPrepare(prepareRollbackTransaction(t));
}

bool TransactionLogic::paidTransaction(std::shared_ptr<Transaction>& working,
                                       std::shared_ptr<Transaction>& old) {
    if (!working || !old)
        return false;
    auto& w = *working;
    const auto& o = *old;
    const bool workingPosted = w.transactionClassType() == Transaction::kRegistered;
    const bool oldPosted = o.transactionClassType() == Transaction::kRegistered;
    if (!workingPosted && oldPosted) {
        w.setPrimaryKey(o.primaryKey());
        reloadTransaction(w);
        return true;
    }
    if (!workingPosted) {
        w.setPlanPrimaryKey(o.planPrimaryKey());
        w.setPrimaryKey(BaseObject::generateNewPrimaryKey());
        w.setPeriodicity(oneOffRule());
        w.setTransactionClassType(Transaction::kRegistered);
        return false;
    }
    if (!w.hasPlanTransaction())
        return o.transactionClassType() == w.transactionClassType();

    // Undoing a payment in the form: the working transaction becomes an occurrence again.
    const std::string rowKey = w.primaryKey();
    w.setPrimaryKey(*w.planPrimaryKey());
    reloadTransaction(w);
    const std::int32_t planClass = w.transactionClassType();
    const std::optional<std::int64_t> end = endSeconds(w);
    w.setPlanPrimaryKey(w.primaryKey());
    w.setPrimaryKey(BaseObject::generateNewPrimaryKey());
    w.setDate(oldPosted ? o.planDate() : o.date());
    if (o.transactionClassType() == Transaction::kPlanned ||
        o.transactionClassType() == Transaction::kAutomatic) {
        w.setPrimaryKey(o.planPrimaryKey().value_or(""));
        reloadTransaction(w);
        w.setPrimaryKey(o.primaryKey());
        w.setPlanPrimaryKey(o.planPrimaryKey());
        w.setPlanDate(o.planDate());
        w.setDate(o.date());
        return true;
    }
    if (planClass != Transaction::kAutomatic &&
        (!end || *end >= seconds(w.date().value_or(Date(0)))))
        return w.transactionClassType() == o.transactionClassType();
    w.setPrimaryKey(BaseObject::generateNewPrimaryKey());
    w.setTransactionClassType(Transaction::kPlanned);
    w.setPeriodicity(oneOffRule());
    w.setPlanPrimaryKey(rowKey);
    return false;
}

// Questions about occurrences ---------------------------------------------------------------------

std::optional<Date> TransactionLogic::nearestPlanChildDateFor(const Transaction& plan) {
    if (!plan.date())
        return std::nullopt;
    const Date start(static_cast<double>(seconds(*plan.date())));
    const std::int64_t now = nowSeconds();
    const std::optional<std::int64_t> end = endSeconds(plan);
    if (end && (*end < now || *end < seconds(start)))
        return std::nullopt;
    auto settled = [&](Date date) {
        return !storedPlanDates(plan.primaryKey(), {DueDate{date, std::nullopt}}, false).empty();
    };
    if (!repeats(plan.periodicity().get())) {
        if (settled(start) || seconds(start) < now)
            return std::nullopt;
        return start;
    }
    const PeriodicityDates rule(*plan.periodicity());
    int periods = 0;
    const Date latest = rule.nearestDate(start, Date(static_cast<double>(now)), periods);
    std::int64_t index = periods;
    if (seconds(latest) < now)
        ++index;
    std::optional<std::int64_t> previous;
    for (std::size_t step = 0; step < kMaximumDueDates && index < std::numeric_limits<int>::max();
         ++step, ++index) {
        const Date candidate(
            static_cast<double>(seconds(rule.nextDate(start, static_cast<int>(index)))));
        if ((end && seconds(candidate) > *end) || (previous && seconds(candidate) <= *previous))
            return std::nullopt;
        if (!settled(candidate))
            return candidate;
        previous = seconds(candidate);
    }
    return std::nullopt;
}

bool TransactionLogic::onePlan(const Transaction& first, const Transaction& other) {
    if (timeInterval(first.date()) != timeInterval(other.date()))
        return false;
    if (first.primaryKey() == other.primaryKey())
        return true;
    const bool related =
        (first.hasPlanTransaction() && *first.planPrimaryKey() == other.primaryKey()) ||
        (other.hasPlanTransaction() && first.primaryKey() == *other.planPrimaryKey());
    return related && first.transactionClassType() == other.transactionClassType();
}

// Deleting ----------------------------------------------------------------------------------------

void TransactionLogic::deleteAllPlanTransaction(const std::shared_ptr<Transaction>& occurrence) {
    if (!occurrence || !occurrence->hasPlanTransaction())
        return;
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    platform::Queue::main().async([self, key = *occurrence->planPrimaryKey()] {
        auto plan = self->transaction(key);
        if (!plan || plan->primaryKey() != key)
            return;
        if (plan->transactionClassType() == Transaction::kAutomatic) {
            if (!plan->periodicity())
                plan->setPeriodicity(oneOffRule());
            plan->periodicity()->setEndDate(Date::now());
        }
        self->deleteObject(plan);
    });
}

void TransactionLogic::deleteRegisteredTransaction(const std::shared_ptr<Transaction>& t) {
    if (!t)
        return;
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    platform::Queue::main().async([self, t] { self->deleteRegisteredTransactionDirect(t); });
}

bool TransactionLogic::deleteRegisteredTransactionDirect(const std::shared_ptr<Transaction>& t) {
    auto store = provider();
    if (!store || !t)
        return false;
    // Only a posted row moved the sums; a skipped occurrence never did.
    const bool wasPosted = t->isRegistered() && !t->isDeleted();
    if (wasPosted)
        unregisterTransaction(t);
    bool stored = false;
    if (t->hasPlanTransaction()) {
        const bool wasDeleted = t->isDeleted();
        t->setIsDeleted(true);
        stored = editObject(t);
        if (!stored)
            t->setIsDeleted(wasDeleted);
    } else {
        stored = deleteObject(t);
    }
    if (!stored) {
        if (wasPosted)
            registerTransaction(t);
        return false;
    }
    store->getLogicForType<Balance>()->perform();
    return true;
}

} // namespace ledrix
