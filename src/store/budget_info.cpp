/*
 * Converts, clears and prints the figures of one budget line. Both converted sums go through
 * defaultCurrencyRate(), which asks the category for its actual currency on each call, so nothing
 * converted is stored here. The clearing methods differ in how much they drop, and clear() builds
 * on clearValueAndSubItems().
 */
#include "store/budget_info.h"

#include "store/categories.h"
#include "store/currency.h"

#include <cstdio>

namespace ledrix {
namespace {

// A line whose category has gone, its weak link having lapsed, gets 1.0 too, which leaves its sums
// as they are.
double rateOf(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return 1.0;
    }
    auto currency = category->actualCurrency();
    return currency ? currency->rate() : 1.0;
}

} // namespace

double BudgetInfo::planDefaultCurrencySum() const {
    return planSum / defaultCurrencyRate();
}

double BudgetInfo::factDefaultCurrencySum() const {
    return factSum / defaultCurrencyRate();
}

double BudgetInfo::defaultCurrencyRate() const {
    return rateOf(category());
}

float BudgetInfo::progressValue() const {
    // Fact 150 against plan 100 gives 1.5, not capped at 1. A negative plan is treated like a zero
    // one.
    if (planSum > 0) {
        return static_cast<float>(factSum / planSum);
    }
    return factSum > 0 ? 2.0F : 0.0F;
}

void BudgetInfo::clear() {
    beginDate.reset();
    endDate.reset();
    clearValueAndSubItems();
}

void BudgetInfo::clearValueAndSubItems() {
    planItems.clear();
    factItems.clear();
    subItems.clear();
    subItemsOnlyPlan.clear();
    planSum = 0;
    factSum = 0;
}

void BudgetInfo::clearPlan() {
    planSum = 0;
    planItems.clear();
}

void BudgetInfo::clearFact() {
    factSum = 0;
    factItems.clear();
}

std::string BudgetInfo::description() const {
    auto dateText = [](const std::optional<platform::Date>& date) {
        return date ? std::to_string(static_cast<long long>(date->timeIntervalSince1970()))
                    : std::string("(null)");
    };
    // snprintf stops at the buffer's size, so very large sums are cut short in the text.
    char sums[128];
    std::snprintf(sums, sizeof sums, " planSum %f factSum %f", planSum, factSum);
    return "beginDate " + dateText(beginDate) + " endDate " + dateText(endDate) + sums +
           " planItems " + std::to_string(planItems.size()) + " factItems " +
           std::to_string(factItems.size()) + " ";
}

} // namespace ledrix
