/*
 * Passes a budget row's texts through to its category; without a category, reads give empty text
 * and a new description is dropped.
 */
#include "store/base_budget_object.h"

#include "store/categories.h"

namespace ledrix {

std::string BaseBudgetObject::budgetDescription() const {
    return category ? category->description() : std::string();
}

void BaseBudgetObject::setBudgetDescription(std::string text) {
    if (category) {
        category->setDescription(std::move(text));
    }
}

std::string BaseBudgetObject::categoryName() const {
    return category ? category->fullName() : std::string();
}

} // namespace ledrix
