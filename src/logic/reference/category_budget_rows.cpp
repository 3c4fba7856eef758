// The rows of the budget lists as the category logic makes them: the uncategorised row, the order
// of the rows by their figures, the sub-categories gathered under their parents, and a
// category's planned sum over a period.
#include "logic/reference/category_logic.h"

#include "logic/plans/plan_item_periods.h"
#include "store/text_lookup.h"

#include <algorithm>

namespace ledrix {

std::shared_ptr<Categories> CategoryLogic::unCategorizedCategory(std::int32_t flowType) {
    bool expense = flowType == Categories::kFlowExpense;
    auto category = std::make_shared<Categories>(std::string());
    category->setFlowType(flowType);
    category->setName(localizedString(expense ? "TransactionType_0" : "TransactionType_1"));
    category->setImageName(expense ? "134" : "135");
    return category;
}

CategoryLogic::CategoryList CategoryLogic::sortCategoryArray(const CategoryList& list,
                                                             platform::Date beginDate,
                                                             platform::Date endDate) {
    struct Keyed {
        std::shared_ptr<Categories> category;
        double fact;
        double plan;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (const auto& category : list) {
        auto line = category->budgetInfoFrom(beginDate, endDate);
        // Both sums in the default currency, with the line's rate looked up once.
        const double rate = line->defaultCurrencyRate();
        keyed.push_back({category, line->factSum / rate, line->planSum / rate});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& first, const Keyed& second) {
        if (first.fact != second.fact) {
            return first.fact > second.fact;
        }
        return first.plan > second.plan;
    });
    CategoryList sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& item : keyed) {
        sorted.push_back(item.category);
    }
    return sorted;
}

CategoryLogic::CategoryList CategoryLogic::arrayCategoryWithoutSubCategoryWithArray(
    const CategoryList& list, platform::Date beginDate, platform::Date endDate, bool onlyPlan) {
    CategoryList result;
    // A parent listed earlier on its own still has the sub-lines of an earlier call: they are
    // reset once per call, when its first sub-category is met.
    std::vector<const Categories*> gathered;
    for (const auto& category : list) {
        auto parent = category->hasParent() ? category->parentCategory() : nullptr;
        if (!parent) {
            if (std::find(result.begin(), result.end(), category) == result.end()) {
                result.push_back(category);
            }
            continue;
        }
        auto line = parent->budgetInfoFrom(beginDate, endDate);
        auto& subLines = onlyPlan ? line->subItemsOnlyPlan : line->subItems;
        if (std::find(result.begin(), result.end(), parent) == result.end()) {
            result.push_back(parent);
        }
        if (std::find(gathered.begin(), gathered.end(), parent.get()) == gathered.end()) {
            gathered.push_back(parent.get());
            subLines.clear();
        }
        if (std::find(subLines.begin(), subLines.end(), category) == subLines.end()) {
            subLines.push_back(category);
        }
    }
    return result;
}

double CategoryLogic::planSumForPeriodFrom(Categories& category, platform::Date beginDate,
                                           platform::Date endDate) {
    double total = 0;
    for (const auto& plan : category.budgetInfoFrom(beginDate, endDate)->planItems) {
        if (plan) {
            total += PlanItemPeriods(*plan).sumForPeriodFrom(beginDate, endDate);
        }
    }
    return total;
}

} // namespace ledrix
