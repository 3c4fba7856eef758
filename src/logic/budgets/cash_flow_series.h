// The filter of the cash-flow series: which transactions the income, transfer and outflow sums
// of each step count, the currency of the sums and where the running balance starts. The series
// themselves are operations of CategoryLogic (cash_flow_series.cpp):
//
//   CashFlowFilter filter;
//   filter.accounts = {wallet, card};
//   filter.currency = euro;
//   auto running = categories->getArrayForCashFlowGraphFrom(jan1, dec31, filter);
//   auto steps = categories->getArrayForCashFlowGraphFromAccumulativeFromArray(running, jan1,
//                                                                              dec31);
#pragma once

#include "logic/budgets/budget_report_item.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ledrix {

class Balance;
class Categories;
class ClassType;
class Currency;
class Payee;
class TransactionType;

struct CashFlowFilter {
    // Step kinds of the series.
    static constexpr std::int32_t kDay = 0;
    static constexpr std::int32_t kWeek = 1;
    static constexpr std::int32_t kMonth = 2;

    // A list that is none or empty does not filter. A listed category with a direction counts
    // only the transaction types of its direction.
    std::optional<std::vector<std::shared_ptr<Categories>>> categories;
    // Transactions without a category are counted.
    bool allowEmptyCategory = true;
    std::optional<std::vector<std::shared_ptr<Payee>>> payees;
    std::optional<std::vector<std::shared_ptr<ClassType>>> classTypes;
    // Also the accounts of the start balance.
    std::optional<std::vector<std::shared_ptr<Balance>>> accounts;
    std::optional<std::vector<std::shared_ptr<TransactionType>>> transactionTypes;
    // The currency of every sum and of the start balance; none: the default currency.
    std::shared_ptr<Currency> currency;
    // 0 every row, 1 only cleared rows, any other value only rows not cleared.
    std::int32_t clearedTransaction = 0;
    // The running balance starts at 0 instead of the accounts' balance.
    bool forBudget = false;
};

} // namespace ledrix
