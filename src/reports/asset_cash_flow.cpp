// The asset cash flow: for each asset account, its value, its debt (the balances of the linked
// liabilities) and equity, and the money that moved through the account in the report period by
// way of its linked liabilities and its linked income and expense categories.
//
// Signs are kept as the breakdown has always shown them: an outflow through a liability lowers
// the line's sum, an outflow through a sub-category of an expense category raises its line's sum,
// and one through a top-level expense category lowers it. The account's cash flow falls in all
// three cases.
#include "reports/diagram_report_item_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/open_data_store.h"
#include "store/profile_schema.h"
#include "store/report_provider.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

namespace {

// Values compared with typeIdentifier() when an account's flows are added up. Each of the three
// flows names the kinds it leaves out, so a kind without a constant here is not left out by its
// type.
constexpr std::int32_t kAssetExpense = 0;
constexpr std::int32_t kAssetIncome = 1;
constexpr std::int32_t kAssetLoanReceived = 5;
constexpr std::int32_t kAssetLoanPayment = 6;

// The account's name, with its description in parentheses when it has one.
std::string assetItemName(const Balance& account) {
    if (account.description().empty()) {
        return account.name();
    }
    return account.name() + " (" + account.description() + ")";
}

// Passes without a context class, with a class of empty key, or with the context class's key.
bool passesAssetClassTest(const std::shared_ptr<ClassType>& contextClass, const Transaction& t) {
    // Without a class to compare, even a transaction that has no class counts. Once the context
    // class has a key, a transaction without a class fails the test.
    if (!contextClass || contextClass->primaryKey().empty()) {
        return true;
    }
    return t.classType() && t.classType()->primaryKey() == contextClass->primaryKey();
}

// Sets the name and key only, and the caller adds the amounts. The key matters: the duplicate
// checks find a line by it, so a line made without it could be added twice for one category.
std::shared_ptr<AssetIncomeOutcomeReportItem> assetLine(Categories& category) {
    auto line = std::make_shared<AssetIncomeOutcomeReportItem>();
    line->name = category.fullName();
    line->categoryPrimaryKey = category.primaryKey();
    return line;
}

} // namespace

// Linear search that returns the first line with the key, or null. The cash flow uses it as a
// duplicate test, because a category can be reached both through its own link and through its
// parent's.
std::shared_ptr<AssetIncomeOutcomeReportItem>
DiagramReportItemLogic::getAsetsIncomeOutcomeReportItemAtPrimaryKey(const std::string& key,
                                                                    const AssetLines& lines) {
    for (const auto& line : lines) {
        if (line && line->categoryPrimaryKey == key) {
            return line;
        }
    }
    return nullptr;
}

DiagramReportItemLogic::Transactions
DiagramReportItemLogic::getTransactionArrayByCategoryPrimaryKeyForReportAssets(
    const std::string& key) {
    return reportTransactionsWithKey("`categoryPrimaryKey`", key);
}

DiagramReportItemLogic::Transactions
DiagramReportItemLogic::getTransactionArrayByLiabilitesPrimaryKeyForReport(const std::string& key) {
    return reportTransactionsWithKey("`liabilitiesPrimaryKey`", key);
}

// The column name is pasted into the SQL text, so it must be a fixed, already quoted name as both
// callers pass; the key is bound as a value. The result is empty when the store or the settings
// are missing, or when the statement can't be prepared or bound, which callers see as no
// transactions.
DiagramReportItemLogic::Transactions
DiagramReportItemLogic::reportTransactionsWithKey(const char* column, const std::string& key) {
    Transactions result;
    auto store = provider();
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!store || !settings) {
        return result;
    }
    // The whole report filter, registered and imported rows only, system transactions left out.
    TransactionFilterKeys keys = transactionFilterKeys(reportFilterKeys(), true, true);
    keys.withoutSystemTransactions = true;
    // One condition object supplies both the SQL tests and their values, so the placeholders and
    // the bound values come from the same filter.
    const TransactionCondition condition(keys);
    BoundParameters values;
    std::string sql = "SELECT * FROM `transactions` WHERE `isDeleted`=0 AND ";
    sql += keyedLookup(column, "=?", !key.empty());
    sql += " AND `date`>=? AND `date`<?" + condition.andTests();
    // Values are added in the order of their placeholders: key, begin, end, then the filter's own.
    // A new test in the SQL needs its value added at the matching place here.
    values.add(key);
    values.add(storedSeconds(settings->reportsBeginDate()));
    // The upper bound is exclusive and one day past the stored end date. With an end of 1000000, a
    // row at 1086399 is in and one at 1086400 is out.
    values.add(storedSeconds(settings->reportsEndDate()) + 86400);
    values.append(condition.values());
    Statement statement = store->prepareStatement(sql);
    if (!statement || values.bindTo(statement) != SQLITE_OK) {
        return result;
    }
    auto transactions = store->getLogicForType<Transaction>();
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // Objects that are null or of another type are dropped, so callers can dereference every
        // element of the result without a check.
        if (auto t = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatement(statement))) {
            result.push_back(std::move(t));
        }
    }
    // Newest first, with equal dates left in the order they were read. The order shows in the
    // output: a liability's line takes its name from the first counted transaction that has a
    // category.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return timeInterval(a->date()) > timeInterval(b->date());
    });
    return result;
}

// Builds one item per account in two passes. The liabilities come first, and their flow is copied
// to cashFlowDebt before the categories add to the same cashFlow. For example, 300 paid through a
// liability, 500 of income and 120 of expense give cashFlowDebt -300, cashFlowEquity 380 and
// cashFlow 80.
std::vector<std::shared_ptr<AssetsReportItem>> DiagramReportItemLogic::dataAssetCashFlow() {
    std::vector<std::shared_ptr<AssetsReportItem>> result;
    auto store = provider();
    if (!store) {
        return result;
    }
    // Stays null when there is no data store or report provider, and then transactions of every
    // class count.
    std::shared_ptr<ClassType> contextClass;
    if (auto dataStore = dataStoreOf(store)) {
        if (auto context = dataStore->reportProvider()) {
            contextClass = context->classType();
        }
    }
    auto passes = [&](const Transaction& t) { return passesAssetClassTest(contextClass, t); };

    auto balances = store->getLogicForType<Balance>();
    auto accounts = balances->getArrayByBalanceTypeIsList(Balance::kAsset, true);
    // A null list is replaced by an empty one, so the loop is simply skipped. The conditional
    // makes a temporary list that lives until the loop ends.
    for (const auto& account : accounts ? *accounts : BalanceLogic::Accounts{}) {
        if (!account) {
            continue;
        }
        auto item = std::make_shared<AssetsReportItem>();
        DetailAssetsReportItem& detail = *item->detail;
        item->setName(assetItemName(*account));
        item->currentValue = account->defaultCurrencySum();
        detail.currentValue = item->currentValue;

        // Debt: what flowed out through the linked liabilities.
        balances->loadLinksArray(account);
        for (const auto& liability : account->linksArray()) {
            if (!liability) {
                continue;
            }
            // Added before the transactions are looked at, so a liability with no movement in the
            // period still counts as debt.
            detail.currentValueDebt += liability->defaultCurrencySum();
            const auto transactions =
                getTransactionArrayByLiabilitesPrimaryKeyForReport(liability->primaryKey());
            if (transactions.empty()) {
                continue;
            }
            auto line = std::make_shared<AssetIncomeOutcomeReportItem>();
            bool passed = false;
            for (const auto& t : transactions) {
                // Loans received are skipped before `passed` is set, so a liability with nothing
                // else in the period gets no line.
                if (!passes(*t) || t->typeIdentifier() == kAssetLoanReceived) {
                    continue;
                }
                passed = true;
                item->cashFlow -= t->defaultCurrencySum();
                line->sum -= t->defaultCurrencySum();
                // Only the first counted transaction with a category names the line, since the
                // name is no longer empty afterwards. Without such a transaction the liability's
                // own name is used.
                if (t->category() && line->name.empty()) {
                    line->name = t->category()->fullName() + " (" + liability->name() + ")";
                }
            }
            if (line->name.empty()) {
                line->name = liability->name();
            }
            if (passed) {
                detail.outcomeArray.push_back(line);
            }
        }
        // Equity never goes below zero: a value of 1000 with debts of 700 and 500 gives -200,
        // stored as 0, while currentValueDebt keeps the full 1200.
        const double equity = item->currentValue - detail.currentValueDebt;
        detail.currentValueEquity = equity > 0 ? equity : 0;
        // Must stay between the two passes: here cashFlow holds the liabilities' part alone, and
        // the category steps below change it further.
        detail.cashFlowDebt = item->cashFlow;

        // Equity: what flowed through the linked categories. A sub-category always has its line;
        // a top-level category only when one of its transactions counted.
        balances->loadCategoryLinks(account);
        // Adds one transaction to the account, to its equity part and to the line together, so the
        // three stay in step. Returns whether the transaction counted, which decides if a
        // top-level category's line is kept.
        auto addIncome = [&](AssetIncomeOutcomeReportItem& line, const Transaction& t) {
            if (!passes(t) || t.typeIdentifier() == kAssetExpense) {
                return false;
            }
            item->cashFlow += t.defaultCurrencySum();
            detail.cashFlowEquity += t.defaultCurrencySum();
            line.sum += t.defaultCurrencySum();
            return true;
        };
        for (const auto& category : account->incomeCategoryArray()) {
            if (!category) {
                continue;
            }
            // Linking a top-level category also brings in its sub-categories, each with a line of
            // its own. They are handled before the category's own transactions, and one that
            // already has a line is skipped so its amounts aren't added twice.
            if (!category->hasParent()) {
                for (const auto& sub : category->categoryArray()) {
                    if (!sub || getAsetsIncomeOutcomeReportItemAtPrimaryKey(sub->primaryKey(),
                                                                            detail.incomeArray)) {
                        continue;
                    }
                    auto line = assetLine(*sub);
                    for (const auto& t : getTransactionArrayByCategoryPrimaryKeyForReportAssets(
                             sub->primaryKey())) {
                        addIncome(*line, *t);
                    }
                    detail.incomeArray.push_back(line);
                }
            }
            const auto transactions =
                getTransactionArrayByCategoryPrimaryKeyForReportAssets(category->primaryKey());
            if (transactions.empty() || getAsetsIncomeOutcomeReportItemAtPrimaryKey(
                                            category->primaryKey(), detail.incomeArray)) {
                continue;
            }
            auto line = assetLine(*category);
            bool passed = false;
            for (const auto& t : transactions) {
                // The call stands to the left of `||` on purpose: the other way round, it would be
                // skipped after the first counted transaction and the rest would be missing from
                // the sums.
                passed = addIncome(*line, *t) || passed;
            }
            if (passed) {
                detail.incomeArray.push_back(line);
            }
        }

        // Shared by the sub-category and top-level steps below, so both leave out the same kinds.
        // It only tests; each step changes the sums itself because the sign of the line differs.
        auto countsAsOutflow = [&](const Transaction& t) {
            return passes(t) && t.typeIdentifier() != kAssetIncome &&
                   t.typeIdentifier() != kAssetLoanPayment;
        };
        for (const auto& category : account->outcomeCategoryArray()) {
            if (!category) {
                continue;
            }
            if (!category->hasParent()) {
                for (const auto& sub : category->categoryArray()) {
                    if (!sub) {
                        continue;
                    }
                    const auto transactions =
                        getTransactionArrayByCategoryPrimaryKeyForReportAssets(sub->primaryKey());
                    // The check and the sums go together: a sub-category that already has a line
                    // must change neither cashFlow nor cashFlowEquity again.
                    if (getAsetsIncomeOutcomeReportItemAtPrimaryKey(sub->primaryKey(),
                                                                    detail.outcomeArray)) {
                        continue;
                    }
                    auto line = assetLine(*sub);
                    for (const auto& t : transactions) {
                        if (countsAsOutflow(*t)) {
                            item->cashFlow -= t->defaultCurrencySum();
                            detail.cashFlowEquity -= t->defaultCurrencySum();
                            // An expense of 120 here makes the line +120 while the account's cash
                            // flow and its equity part both fall by 120.
                            line->sum += t->defaultCurrencySum();
                        }
                    }
                    detail.outcomeArray.push_back(line);
                }
            }
            const auto transactions =
                getTransactionArrayByCategoryPrimaryKeyForReportAssets(category->primaryKey());
            if (transactions.empty() || getAsetsIncomeOutcomeReportItemAtPrimaryKey(
                                            category->primaryKey(), detail.outcomeArray)) {
                continue;
            }
            auto line = assetLine(*category);
            bool passed = false;
            for (const auto& t : transactions) {
                if (countsAsOutflow(*t)) {
                    passed = true;
                    item->cashFlow -= t->defaultCurrencySum();
                    detail.cashFlowEquity -= t->defaultCurrencySum();
                    // The same expense of 120 booked on the linked category itself makes the line
                    // -120, so lines in outcomeArray can't be added up without regard to where
                    // they came from.
                    line->sum -= t->defaultCurrencySum();
                }
            }
            if (passed) {
                detail.outcomeArray.push_back(line);
            }
        }
        // Reached for every non-null account, so one without links or movement is still listed,
        // with its current value.
        result.push_back(item);
    }
    // By the whole-number part of the cash flow, largest first; equal parts keep account order.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        // Cash flows of 10.9 and 10.2 tie at 10, and 0.5 ties with -0.5 because both truncate to
        // zero.
        return std::trunc(a->cashFlow) > std::trunc(b->cashFlow);
    });
    return result;
}

} // namespace ledrix
