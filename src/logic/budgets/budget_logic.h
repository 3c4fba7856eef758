// BudgetLogic: budget sums over lists the caller already holds (plan lines, transactions), and
// the plan line the budget line editor opens with. Stateless; the sums are those of the plan-line
// logic, offered here for callers that hold no logic object.
//
//   double planned = BudgetLogic::planSumForPeriodArray(lines, may1, may31, *euro);
//   double spent = BudgetLogic::factSumForPeriodArray(transactions, may1, may31, *euro);
#pragma once

#include "logic/plans/plan_item_logic.h"

#include "platform/foundation/date.h"

#include <memory>
#include <vector>

namespace ledrix {

class BaseModelObject;
class Categories;
class Currency;
class PlanItem;

class BudgetLogic {
public:
    // The lines' prorated plans over [from, to], each converted into `currency`.
    static double planSumForPeriodArray(const PlanItemLogic::PlanItems& lines, platform::Date from,
                                        platform::Date to, const Currency& currency);
    // The amounts of the transactions dated from `from` to the last second of the day `to`, each
    // converted from its account's currency into `currency`.
    static double
    factSumForPeriodArray(const std::vector<std::shared_ptr<BaseModelObject>>& transactions,
                          platform::Date from, platform::Date to, const Currency& currency);
    // The open profile's suggestion for the category's period at `beginDate` (the end date is not
    // used); none while no profile is open.
    static std::shared_ptr<PlanItem> planItemForEdit(Categories& category, platform::Date beginDate,
                                                     platform::Date endDate);
};

} // namespace ledrix
