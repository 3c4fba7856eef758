// Category budget figures: the plan and the actual ("fact") of categories per period for the
// budget tab, the plan-against-actual report and the budget line detail, and the suggested
// amount the budget line editor opens with.
//
//   auto expenses = categories->getBudgetArrayForPeriodFrom(may1, may31, false, true);
//   auto line = expenses.front()->budgetInfoFrom(may1, may31);
//   line->planSum; line->factSum; line->progressValue();       // 300, 120, 0.4
//
// Rules every figure keeps:
// - The plan of a window is the plan lines sharing a day with it, each prorated by days
//   (PlanItemPeriods::sumForPeriodFrom), in the line's currency.
// - The fact counts live transactions of class type 0 (registered) or 3 (imported) dated from
//   the window's first day to the last second of its last day, of the direction's three types
//   (income 1, 4, 5; expense 0, 3, 6). Transfers, opening balances, adjustments, and planned,
//   automatic and template rows never count. A leaf's fact is one aggregate statement; the
//   figures of a whole list (the budget tab) read the window's plan lines once and sum the facts
//   of every category in one grouped statement. The plan-against-actual report sums its facts
//   in SQL too, grouped by category and, when asked, by payee or class: no row is loaded as a
//   record. Without a filter it reads the window's rows in one statement (both directions at
//   once when the report shows both) and adds them up itself, in SQL's order, which spares SQL
//   sorting every row into its group.
// - Amounts convert from currency A to B as amount x rate(B) / rate(A), rates being units per
//   unit of the default currency. Sums stay doubles throughout.
//
// The files of the figures: budget_figures.cpp (the sums of the plan-line logic and BudgetLogic),
// budget_tab_figures.cpp (the budget tab's lists) and budget_report_figures.cpp (the
// plan-against-actual report). This header holds what they share.
#pragma once

#include <string>
#include <vector>

namespace ledrix {

class Categories;

namespace budget_figures {

// Seconds from a day's start to its last second: a window's facts run to the last second of its
// last day.
inline constexpr double kLastSecondOfDay = 86399;

bool isIncomeCategory(const Categories& category);
// The transaction types whose rows count in a direction's fact: income 1, 4, 5; expense 0, 3, 6.
std::vector<std::string> typeKeys(bool isIncome);

} // namespace budget_figures
} // namespace ledrix
