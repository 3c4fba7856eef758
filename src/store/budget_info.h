// BudgetInfo: one computed line of the budget screen and of the plan-against-actual report: the
// plan and the actual figures ("fact") of one category over one period, with the plan lines and
// transactions behind them and the category's sub-lines. Never stored; each category caches its
// lines by period (Categories::budgetInfoFrom) and the plan-line logic fills them.
//
//   auto line = food->budgetInfoFrom(january1, january31);
//   float bar = line->progressValue();     // fact / plan, 2 when only fact exists
#pragma once

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class BaseModelObject;
class Categories;
class PlanItem;

class BudgetInfo {
public:
    BudgetInfo() { clear(); }

    // The category owns its lines through its caches; a line never keeps its category alive.
    std::shared_ptr<Categories> category() const { return category_.lock(); }
    void setCategory(const std::shared_ptr<Categories>& category) { category_ = category; }

    std::optional<platform::Date> beginDate;
    std::optional<platform::Date> endDate;
    std::vector<std::shared_ptr<PlanItem>> planItems;
    std::vector<std::shared_ptr<BaseModelObject>> factItems;
    double planSum = 0;
    double factSum = 0;
    std::vector<std::shared_ptr<Categories>> subItems;
    std::vector<std::shared_ptr<Categories>> subItemsOnlyPlan;

    // The sums in the default currency: divided by the rate of the category's actual currency.
    double planDefaultCurrencySum() const;
    double factDefaultCurrencySum() const;
    // What both sums are divided by: the rate of the category's actual currency (1 without one).
    double defaultCurrencyRate() const;
    // fact / plan when there is a plan; else 2 when there is fact, 0 when not.
    float progressValue() const;

    // No dates, empty lists, zero sums; the category stays.
    void clear();
    // Empty lists and zero sums; the category and the dates stay.
    void clearValueAndSubItems();
    void clearPlan();
    void clearFact();
    std::string description() const;

private:
    std::weak_ptr<Categories> category_;
};

} // namespace ledrix
