// The budget lists of the category logic's current period: set with setBudgetPeriod, computed on
// first request and kept until anything they are made of changes. The category logic observes the
// transaction, plan-line and account logic of its own store (any notice drops the lists) and the
// currency logic (a notice drops the cached actual currencies too).
//
//   categories->setBudgetPeriod(firstOfMonth, lastOfMonth);
//   auto rows = categories->arrayExpenseBudgetOfPeriod();   // cached until the next notice
#include "logic/reference/category_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/plan_item.h"
#include "store/transaction.h"

namespace ledrix {

void CategoryLogic::logicDidLoad() {
    auto store = provider();
    if (!store) {
        return;
    }
    auto self = std::static_pointer_cast<CategoryLogic>(shared_from_this());
    std::shared_ptr<BaseLogic> transactions = store->getLogicForType<Transaction>();
    std::shared_ptr<BaseLogic> planLines = store->getLogicForType<PlanItem>();
    std::shared_ptr<BaseLogic> accounts = store->getLogicForType<Balance>();
    std::shared_ptr<BaseLogic> currencies = store->getLogicForType<Currency>();
    for (const auto& observed : {transactions, planLines, accounts}) {
        if (observed) {
            observed->addTarget(self, &CategoryLogic::clearPeriodArray);
        }
    }
    if (currencies) {
        currencies->addTarget(self, &CategoryLogic::currencyUpdate);
    }
    std::lock_guard lock(budgetMutex_);
    observedLogics_ = {transactions, planLines, accounts, currencies};
}

void CategoryLogic::clearLogic() {
    std::vector<std::weak_ptr<BaseLogic>> observed;
    {
        std::lock_guard lock(budgetMutex_);
        observed.swap(observedLogics_);
    }
    for (const auto& held : observed) {
        if (auto logic = held.lock()) {
            logic->removeTarget(this);
        }
    }
}

void CategoryLogic::setBudgetPeriod(platform::Date beginDate, platform::Date endDate) {
    {
        std::lock_guard lock(budgetMutex_);
        if (beginBudgetDate_ == beginDate && endBudgetDate_ == endDate) {
            return;
        }
        beginBudgetDate_ = beginDate;
        endBudgetDate_ = endDate;
    }
    clearPeriodArray();
}

std::optional<platform::Date> CategoryLogic::beginBudgetDate() const {
    std::lock_guard lock(budgetMutex_);
    return beginBudgetDate_;
}

std::optional<platform::Date> CategoryLogic::endBudgetDate() const {
    std::lock_guard lock(budgetMutex_);
    return endBudgetDate_;
}

std::optional<CategoryLogic::CategoryList> CategoryLogic::arrayIncomeBudgetOfPeriod() {
    return budgetOfPeriod(incomeBudgetOfPeriod_, true);
}

std::optional<CategoryLogic::CategoryList> CategoryLogic::arrayExpenseBudgetOfPeriod() {
    return budgetOfPeriod(expenseBudgetOfPeriod_, false);
}

// The budget lists of the current period are computed once and kept until the period or the
// figures change; the computation runs outside the lock, as it reads other logic objects.
std::optional<CategoryLogic::CategoryList>
CategoryLogic::budgetOfPeriod(std::optional<CategoryList>& cache, bool income) {
    std::unique_lock lock(budgetMutex_);
    if (cache) {
        return cache;
    }
    if (!beginBudgetDate_ || !endBudgetDate_) {
        return std::nullopt;
    }
    auto begin = *beginBudgetDate_;
    auto end = *endBudgetDate_;
    const std::uint64_t generation = budgetGeneration_;
    // The tab shows both directions: when neither is kept, both are read at once.
    std::optional<CategoryList>& other = income ? expenseBudgetOfPeriod_ : incomeBudgetOfPeriod_;
    const bool both = !other;
    lock.unlock();
    CategoryList list;
    CategoryList otherList;
    if (both) {
        auto lists = getBudgetArraysOfBothDirectionsForPeriods({{begin, end}}, true);
        if (!lists.incomes.empty() && !lists.expenses.empty()) {
            list = std::move((income ? lists.incomes : lists.expenses).front());
            otherList = std::move((income ? lists.expenses : lists.incomes).front());
        }
    } else {
        list = getBudgetArrayForPeriodFrom(begin, end, income, true);
    }
    lock.lock();
    // A change noticed while the lists were computed may have been missed by them: they are
    // answered but not kept.
    if (generation == budgetGeneration_) {
        cache = list;
        if (both && !other) {
            other = std::move(otherList);
        }
    }
    return list;
}

void CategoryLogic::clearPeriodArray() {
    std::lock_guard lock(budgetMutex_);
    ++budgetGeneration_;
    incomeBudgetOfPeriod_.reset();
    expenseBudgetOfPeriod_.reset();
}

void CategoryLogic::currencyUpdate() {
    for (const Record& record : arrayAllObject()) {
        if (auto category = std::dynamic_pointer_cast<Categories>(record)) {
            category->clearActualCurrency();
            for (const auto& child : category->categoryArray()) {
                child->clearActualCurrency();
            }
        }
    }
    {
        std::lock_guard lock(budgetMutex_);
        for (const auto* cached : {&incomeBudgetOfPeriod_, &expenseBudgetOfPeriod_}) {
            if (*cached) {
                for (const auto& category : **cached) {
                    category->clearActualCurrency();
                }
            }
        }
    }
    clearPeriodArray();
}

std::shared_ptr<ClassType> CategoryLogic::getBudgetClassType(const std::string& categoryKey,
                                                             bool forIncome) {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    // The per-category budget tables of the oldest books; a data-version 54 book has neither.
    const char* table = forIncome ? "income" : "outcome";
    Statement exists = store->prepareUncachedStatement(
        "SELECT `name` FROM `sqlite_master` WHERE `type` = 'table' AND `name` = ?");
    sqliteBindString(exists, 1, table);
    if (store->sqlite3Step(exists) != SQLITE_ROW) {
        return nullptr;
    }
    Statement statement = store->prepareUncachedStatement(
        forIncome ? "SELECT * FROM `income` WHERE `categoryPrimaryKey`=?"
                  : "SELECT * FROM `outcome` WHERE `categoryPrimaryKey`=?");
    sqliteBindString(statement, 1, categoryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW ||
        sqlite3_column_count(statement.handle()) <= kBudgetClassTypeColumn) {
        return nullptr;
    }
    const std::string classKey = sqliteColumnString(statement, kBudgetClassTypeColumn);
    if (classKey.empty()) {
        return nullptr;
    }
    return store->getLogicForType<ClassType>()->classType(classKey);
}

} // namespace ledrix
