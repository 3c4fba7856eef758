// BaseBudgetObject: the older budget row with plan and fact figures of one category, kept for
// the two fields of its type that a category declares. It derives from the amount record base;
// its description is its category's.
#pragma once

#include "store/base_model_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class Categories;
class ClassType;
class Payee;
class PlanItem;

class BaseBudgetObject : public BaseModelObject {
public:
    BaseBudgetObject() = default;
    std::string className() const override { return "BaseBudgetObject"; }

    std::vector<std::shared_ptr<PlanItem>> planItems;
    std::vector<std::shared_ptr<BaseModelObject>> factItems;
    double planSum = 0;
    double planDefaultCurrencySum = 0;
    double factSum = 0;
    double factDefaultCurrencySum = 0;
    std::shared_ptr<Categories> category;
    std::shared_ptr<ClassType> classType;
    bool autoContinue = false;
    std::int32_t planItemsCount = 0;
    std::vector<std::shared_ptr<BaseBudgetObject>> subItems;
    std::shared_ptr<BaseBudgetObject> hiddenItem;
    std::shared_ptr<Payee> payee;

    // The category's description ("" without a category); setting it sets the category's.
    std::string budgetDescription() const;
    void setBudgetDescription(std::string text);
    // The category's full name.
    std::string categoryName() const;
    std::vector<std::shared_ptr<PlanItem>> getPlanItemsForPeriodFrom(platform::Date,
                                                                     platform::Date) const {
        return {};
    }
    std::vector<std::shared_ptr<BaseModelObject>> getFactItemsForPeriodFrom(platform::Date,
                                                                            platform::Date) const {
        return {};
    }
    void addFactItem(const std::shared_ptr<BaseModelObject>&) {}
    void removeFactItem(const std::shared_ptr<BaseModelObject>&) {}
};

} // namespace ledrix
