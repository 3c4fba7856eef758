// Cache upkeep: the base logic hands every transaction it adds, edits, reads, reloads or removes
// to checkContainsObject and checkRemoveObject, and the plan operations hand over whole plans;
// these file the object into the bills lists (bills_lists.cpp) or take it out, so the lists stay
// current without being read again. The same file applies a transaction change received from
// another device.
//
//   transactions->checkContainsObject(paid);          // its occurrence leaves the overdue list
//   transactions->checkAddChildTransaction(plan);     // the plan's occurrences go in
//   transactions->writeSyncObject(received, local, change, journal, false);
//
// Design notes (invariants):
//  1. Filing happens under BillsLock (see bills_lists.cpp) and only touches lists that exist.
//  2. A posted row settles the occurrence of its plan on its date: filing it takes that
//     occurrence out of the overdue and planned lists.
//  3. One occurrence is listed once: a member of the same plan on the same second (or the same
//     key) stands for it.
//  4. Applying a received change checks everything it needs (the store, the cloud link for a
//     changed key) before it unposts anything, so a change that cannot be applied leaves the
//     sums as they were.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/array_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/debug_log.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store/transaction_type.h"

#include "platform/foundation/date.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace ledrix {
namespace {

using platform::Date;
using Transactions = TransactionLogic::Transactions;

std::int64_t stored(const std::optional<Date>& date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::floor(Date::now().timeIntervalSince1970()));
}

bool isSystemType(const Transaction& t) {
    const std::int32_t type = t.typeIdentifier();
    return type == 7 || type == 8;
}

// The plan key an object stands for: its plan's, or its own when it is a plan.
bool belongsTo(const Transaction& member, const Transaction& t) {
    if (!member.hasPlanTransaction())
        return false;
    return (t.hasPlanTransaction() && *member.planPrimaryKey() == *t.planPrimaryKey()) ||
           *member.planPrimaryKey() == t.primaryKey();
}

void addIfNeed(std::optional<Transactions>& list, const std::shared_ptr<Transaction>& t) {
    if (!list)
        return;
    if (std::find(list->begin(), list->end(), t) != list->end())
        return;
    std::erase_if(*list, [&](const auto& m) { return m->primaryKey() == t->primaryKey(); });
    list->push_back(t);
}

void removeIfNeed(std::optional<Transactions>& list, const std::shared_ptr<Transaction>& t) {
    if (list)
        std::erase(*list, t);
}

void removeEqualObject(const Transaction& t, std::optional<Transactions>& list) {
    if (list)
        std::erase_if(*list, [&](const auto& m) { return m->primaryKey() == t.primaryKey(); });
}

// The occurrence a posted row R settles leaves the list (and R itself, and any posted member).
void removeRegisteredObjectFromPlan(const std::shared_ptr<Transaction>& r,
                                    std::optional<Transactions>& list) {
    if (!list)
        return;
    const std::int64_t at = stored(r->date());
    std::erase_if(*list, [&](const auto& m) {
        return m == r || m->isRegistered() || (belongsTo(*m, *r) && stored(m->date()) == at);
    });
}

// Every occurrence of P's plan (or of P, when P is a plan) leaves the list, and P itself.
void removeChildPlanObjectFromPlan(const std::shared_ptr<Transaction>& p,
                                   std::optional<Transactions>& list) {
    if (!list)
        return;
    std::erase_if(*list, [&](const auto& m) { return m == p || belongsTo(*m, *p); });
}

} // namespace

// Filing ------------------------------------------------------------------------------------------

bool TransactionLogic::isPlannedTransactionExists(const Transaction& t, const Transactions& array) {
    const std::int64_t at = stored(t.date());
    for (const auto& member : array) {
        if (!member)
            continue;
        if (onePlan(*member, t))
            return true;
        // Two expansions of one plan give the same occurrence different keys.
        if (member->hasPlanTransaction() && t.hasPlanTransaction() &&
            *member->planPrimaryKey() == *t.planPrimaryKey() && stored(member->date()) == at &&
            !member->isRegistered())
            return true;
    }
    BillsLock lock(*this);
    if (!bills_.registeredOfPeriod)
        return false;
    for (const auto& member : *bills_.registeredOfPeriod) {
        if (!member->hasPlanTransaction())
            continue;
        const bool samePlan =
            (t.hasPlanTransaction() && *member->planPrimaryKey() == *t.planPrimaryKey()) ||
            *member->planPrimaryKey() == t.primaryKey();
        if (samePlan && stored(member->planDate()) == at)
            return true;
    }
    return false;
}

void TransactionLogic::fileLocked(const std::shared_ptr<Transaction>& t) {
    if (t->isDeleted()) {
        removeIfNeed(bills_.registeredOfPeriod, t);
        removeEqualObject(*t, bills_.registeredOfPeriod);
        if (t->isRegistered()) {
            removeRegisteredObjectFromPlan(t, bills_.allOverdue);
            removeRegisteredObjectFromPlan(t, bills_.plannedOfPeriod);
        } else {
            removeChildPlanObjectFromPlan(t, bills_.allOverdue);
            removeChildPlanObjectFromPlan(t, bills_.plannedOfPeriod);
        }
        return;
    }
    if (t->isRegistered()) {
        removeRegisteredObjectFromPlan(t, bills_.allOverdue);
        removeRegisteredObjectFromPlan(t, bills_.plannedOfPeriod);
        // By key: an uncached read of the same row may have been filed meanwhile.
        if (isInBillsPeriod(*t))
            addIfNeed(bills_.registeredOfPeriod, t);
        else
            removeEqualObject(*t, bills_.registeredOfPeriod);
        // Opening balances and adjustments are listed by the logic (when its list exists).
        if (isSystemType(*t))
            checkContainsIsDeletedObject(t);
        return;
    }
    removeEqualObject(*t, bills_.registeredOfPeriod);
    if (!t->hasPlanTransaction() || !t->date())
        return; // a plan is represented by its occurrences
    const bool pastPlanned =
        t->transactionClassType() == Transaction::kPlanned && stored(t->date()) < nowSeconds();
    if (pastPlanned) {
        if (bills_.allOverdue && !isPlannedTransactionExists(*t, *bills_.allOverdue))
            addIfNeed(bills_.allOverdue, t);
    } else {
        removeIfNeed(bills_.allOverdue, t);
    }
    if (!isInBillsPeriod(*t)) {
        // An occurrence edited out of the period leaves it.
        removeIfNeed(bills_.plannedOfPeriod, t);
        return;
    }
    if (pastPlanned) {
        removeIfNeed(bills_.plannedOfPeriod, t);
        return;
    }
    if (bills_.plannedOfPeriod && !isPlannedTransactionExists(*t, *bills_.plannedOfPeriod))
        addIfNeed(bills_.plannedOfPeriod, t);
}

void TransactionLogic::checkContainsObject(const Record& record) {
    auto t = std::dynamic_pointer_cast<Transaction>(record);
    if (!t)
        return;
    BillsLock lock(*this);
    fileLocked(t);
}

void TransactionLogic::removeLiteLocked(const std::shared_ptr<Transaction>& t) {
    try {
        BaseLogic::checkRemoveObject(t);
        removeRegisteredObjectFromPlan(t, bills_.allOverdue);
        removeRegisteredObjectFromPlan(t, bills_.plannedOfPeriod);
        removeChildPlanObjectFromPlan(t, bills_.allOverdue);
        removeChildPlanObjectFromPlan(t, bills_.plannedOfPeriod);
        removeIfNeed(bills_.registeredOfPeriod, t);
        removeEqualObject(*t, bills_.registeredOfPeriod);
    } catch (const std::exception& error) {
        debugLog(std::string("CRASH checkRemoveObjectLite ") + error.what());
    }
}

void TransactionLogic::checkRemoveObjectLite(const std::shared_ptr<Transaction>& t) {
    if (!t)
        return;
    BillsLock lock(*this);
    removeLiteLocked(t);
}

void TransactionLogic::removeOtherObjectWithEqualPrimaryKey(const std::shared_ptr<Transaction>& t) {
    if (!t)
        return;
    BillsLock lock(*this);
    const bool plan = t->transactionClassType() == Transaction::kPlanned ||
                      t->transactionClassType() == Transaction::kAutomatic;
    Transactions matches;
    for (const auto* list :
         {&bills_.plannedOfPeriod, &bills_.allOverdue, &bills_.registeredOfPeriod}) {
        if (!*list)
            continue;
        for (const auto& m : **list) {
            if (m->primaryKey() == t->primaryKey() ||
                (plan && !m->isRegistered() && m->planPrimaryKey() == t->primaryKey()))
                matches.push_back(m);
        }
    }
    for (const auto& m : matches)
        removeLiteLocked(m);
}

void TransactionLogic::checkRemoveObject(const Record& record) {
    auto t = std::dynamic_pointer_cast<Transaction>(record);
    if (!t) {
        BaseLogic::checkRemoveObject(record);
        return;
    }
    BillsLock lock(*this);
    removeLiteLocked(t);
    removeOtherObjectWithEqualPrimaryKey(t);
}

void TransactionLogic::checkAddChildTransaction(const std::shared_ptr<Transaction>& plan) {
    if (!plan)
        return;
    BillsLock lock(*this);
    try {
        if (!plan->isRegistered()) {
            Transactions occurrences;
            const bool period = bills_.beginBills && bills_.endBills;
            if (bills_.plannedOfPeriod && period) {
                auto upcoming =
                    arrayChildPlanTransaction(*plan, bills_.beginBills, bills_.endBills, false);
                occurrences.insert(occurrences.end(), upcoming.begin(), upcoming.end());
            }
            Transactions overdue;
            if (bills_.allOverdue)
                overdue = arrayChildPlanTransaction(*plan, std::nullopt, Date::now(), true);
            else if (period)
                overdue =
                    arrayChildPlanTransaction(*plan, bills_.beginBills, bills_.endBills, true);
            occurrences.insert(occurrences.end(), overdue.begin(), overdue.end());
            std::stable_sort(
                occurrences.begin(), occurrences.end(),
                [](const auto& a, const auto& b) { return stored(a->date()) < stored(b->date()); });
            // The upcoming and the overdue expansion may both give one date.
            occurrences.erase(std::unique(occurrences.begin(), occurrences.end(),
                                          [](const auto& a, const auto& b) {
                                              return stored(a->date()) == stored(b->date());
                                          }),
                              occurrences.end());
            for (const auto& occurrence : occurrences)
                fileLocked(occurrence);
        }
        fileLocked(plan);
    } catch (const std::exception& error) {
        debugLog(std::string("CRASH checkAddChildTransaction ") + error.what());
    }
}

// Keys, categories and attachments ----------------------------------------------------------------

void TransactionLogic::replaceTransaction(const std::string& oldKey, const std::string& newKey) {
    auto store = provider();
    if (!store || oldKey.empty() || newKey.empty() || oldKey == newKey)
        return;
    auto readRows = [&](const char* sql, const std::string& key) {
        Transactions rows;
        Statement statement = store->prepareStatement(sql);
        sqliteBindString(statement, 1, key);
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            if (auto t = std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement)))
                rows.push_back(std::move(t));
        return rows;
    };
    // The old key is not empty: the plan index's condition is named to use it.
    const char* byPlan =
        "SELECT * FROM `transactions` WHERE `planPrimaryKey`=? AND `planPrimaryKey`<>''";
    const char* byKey = "SELECT * FROM `transactions` WHERE `primaryKey`=?";
    // The loaded objects of the rows that change, so they can follow their rows.
    const Transactions children = readRows(byPlan, oldKey);
    const bool replaced = store->performInSavepoint([&] {
        for (const char* sql :
             {"UPDATE `transactions` SET `planPrimaryKey`=? WHERE `planPrimaryKey`=? AND "
              "`planPrimaryKey`<>''",
              "UPDATE `transactions` SET `primaryKey`=? WHERE `primaryKey`=?"}) {
            Statement statement = store->prepareStatement(sql);
            sqliteBindString(statement, 1, newKey);
            sqliteBindString(statement, 2, oldKey);
            if (store->sqlite3Step(statement) != SQLITE_DONE) {
                debugLog("Error: failed to replase transaction with message '" +
                         store->lastErrorMessage() + "'.");
                return false;
            }
        }
        return true;
    });
    if (!replaced)
        return;
    for (const auto& child : children)
        child->setPlanPrimaryKey(newKey);
    if (auto mapped = std::dynamic_pointer_cast<Transaction>(store->getObject(oldKey))) {
        store->removeObjectForKey(oldKey);
        mapped->setPrimaryKey(newKey);
        if (!store->getObject(newKey))
            store->setObject(mapped, newKey);
    }
    readRows(byPlan, oldKey);
    readRows(byPlan, newKey);
    readRows(byKey, oldKey);
    readRows(byKey, newKey);
}

void TransactionLogic::reloadCategory(const std::shared_ptr<Categories>& category) {
    auto store = provider();
    if (!store || !category)
        return;
    // The rows of the category and of its family (its parent's children, or its own) are read
    // here into fresh objects; the listed transactions' categories take them on the main queue,
    // which owns them.
    auto categories = store->getLogicForType<Categories>();
    auto row = categories->readRow(category->primaryKey());
    if (!row)
        return;
    std::map<std::string, std::shared_ptr<Categories>> rows{{row->primaryKey(), row}};
    auto family = row->hasParent() ? categories->readRow(*row->parentCategoryPrimaryKey()) : row;
    if (family)
        for (const auto& child : family->categoryArray())
            if (child && !rows.contains(child->primaryKey()))
                if (auto childRow = categories->readRow(child->primaryKey()))
                    rows.emplace(child->primaryKey(), std::move(childRow));
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    onMainQueue([self, rows = std::move(rows)] {
        Transactions members;
        {
            BillsLock lock(*self);
            for (const auto* list : {&self->bills_.plannedOfPeriod, &self->bills_.allOverdue,
                                     &self->bills_.registeredOfPeriod})
                if (*list)
                    members.insert(members.end(), (*list)->begin(), (*list)->end());
        }
        for (const auto& member : members) {
            const auto& own = member->category();
            if (!own)
                continue;
            auto found = rows.find(own->primaryKey());
            if (found != rows.end())
                CategoryLogic::takeRowValues(*own, *found->second);
        }
    });
}

void TransactionLogic::reloadObjectData(const std::string& primaryKey) {
    std::shared_ptr<Transaction> found;
    {
        BillsLock lock(*this);
        for (const auto* list :
             {&bills_.plannedOfPeriod, &bills_.allOverdue, &bills_.registeredOfPeriod}) {
            if (!*list || found)
                continue;
            for (const auto& m : **list)
                if (m->primaryKey() == primaryKey) {
                    found = m;
                    break;
                }
        }
    }
    if (found) {
        found->loadImageArray();
        found->loadSoundArray();
    }
}

} // namespace ledrix
