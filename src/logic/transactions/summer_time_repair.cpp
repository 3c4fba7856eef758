// The one-off daylight-saving repair: a clock change could make automatic posting store one due
// date twice, an hour apart. The refresh after start runs this once per profile database (while
// its service row's repair counter is 1): for every due date that two or more live posted rows of
// a plan settle, the rows that merely copy the plan are deleted and one row is kept.
//
//   transactions->removeDuplicateTransactionSummerTime();
//
// Only live rows are looked at and only rows that were posted are unposted: a skipped or undone
// occurrence (a deleted row) never moved a sum and is never taken for a copy.
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ledrix {
namespace {

using platform::Date;

std::int64_t stored(const std::optional<Date>& date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

template <class T> std::string keyOf(const std::shared_ptr<T>& record) {
    return record ? record->primaryKey() : std::string();
}

bool sameAmount(double a, double b) {
    return std::fabs(a - b) < 1.0 / (1 << 23);
}

// Whether the posted row is an unchanged copy of its plan, as automatic posting stores it.
bool isCopyOfPlan(const Transaction& row, const Transaction& plan) {
    if (!sameAmount(row.sum(), plan.sum()) || !sameAmount(row.secondSum(), plan.secondSum()) ||
        !sameAmount(row.interest(), plan.interest()) ||
        !sameAmount(row.principal(), plan.principal()) ||
        !sameAmount(row.extraPayment(), plan.extraPayment()))
        return false;
    if (std::llabs(stored(row.date()) - stored(row.planDate())) > TransactionLogic::kPlanDateWindow)
        return false;
    if (keyOf(row.category()) != keyOf(plan.category()) ||
        keyOf(row.cashFlow()) != keyOf(plan.cashFlow()) ||
        keyOf(row.secondCashFlow()) != keyOf(plan.secondCashFlow()) ||
        keyOf(row.liabilities()) != keyOf(plan.liabilities()) ||
        keyOf(row.assets()) != keyOf(plan.assets()) || keyOf(row.payee()) != keyOf(plan.payee()))
        return false;
    return keyOf(row.classType()) == keyOf(plan.classType());
}

} // namespace

void TransactionLogic::removeDuplicateTransactionSummerTime() {
    auto store = provider();
    if (!store)
        return;
    Transactions plans;
    {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE (`transactionClassType` = 1 OR "
            "`transactionClassType` = 2)");
        while (store->sqlite3Step(statement) == SQLITE_ROW)
            if (auto plan =
                    std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement)))
                plans.push_back(std::move(plan));
    }
    const Date now = Date::now();
    bool deletedAny = false;
    for (const auto& plan : plans) {
        if (!provider())
            return;
        const std::vector<DueDate> dates = dueDates(*plan, std::nullopt, now, false);
        const std::vector<std::int64_t> planDates =
            storedPlanDates(plan->primaryKey(), dates, true);
        if (planDates.size() < 2)
            continue;
        for (const DueDate& due : dates) {
            std::vector<std::int64_t> windows{stored(due.date)};
            if (due.olderDate)
                windows.push_back(stored(due.olderDate));
            const auto settles = [&](std::int64_t planDate) {
                return std::any_of(windows.begin(), windows.end(), [&](std::int64_t at) {
                    return std::llabs(planDate - at) <= kPlanDateWindow;
                });
            };
            if (std::count_if(planDates.begin(), planDates.end(), settles) < 2)
                continue;

            Transactions rows;
            std::set<std::string> seen;
            for (std::int64_t at : windows) {
                Statement statement = store->prepareStatement(
                    "SELECT * FROM `transactions` WHERE " +
                    keyedLookup("`planPrimaryKey`", "=?", !plan->primaryKey().empty()) +
                    " AND (`planDate` >= ? AND `planDate` <=? ) AND `transactionClassType` = ? "
                    "AND `isDeleted`=0 order by `date`");
                sqliteBindString(statement, 1, plan->primaryKey());
                sqliteBindInt64(statement, 2, at - kPlanDateWindow);
                sqliteBindInt64(statement, 3, at + kPlanDateWindow);
                sqliteBindInt(statement, 4, Transaction::kRegistered);
                while (store->sqlite3Step(statement) == SQLITE_ROW) {
                    auto row =
                        std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement));
                    if (row && seen.insert(row->primaryKey()).second)
                        rows.push_back(std::move(row));
                }
            }
            if (rows.size() < 2)
                continue;
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return stored(a->date()) < stored(b->date());
            });
            Transactions copies;
            for (const auto& row : rows)
                if (isCopyOfPlan(*row, *plan))
                    copies.push_back(row);
            // All copies: the latest stays. Otherwise the rows the user changed stay.
            if (copies.size() == rows.size())
                copies.pop_back();
            SyncWriteOptions options = SyncWriteOptions::withoutPerform();
            options.sendICloud = true;
            for (const auto& row : copies) {
                if (row->isDeleted())
                    continue;
                unregisterTransaction(row);
                if (deleteObject(row, options))
                    deletedAny = true;
                else
                    registerTransaction(row); // the row stays, and so does its posting
            }
        }
    }
    if (deletedAny)
        perform();
}

} // namespace ledrix
