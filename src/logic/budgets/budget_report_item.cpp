/*
 * Builds the lazily kept title of a dated point and keeps a budget step's net sums in line with
 * its income and outflow. The title is formatted from the virtual value(), so a budget step's
 * balance should be set before anything reads its title.
 */
#include "logic/budgets/budget_report_item.h"

#include "logic/rules/rounding_methods.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/text_lookup.h"

#include <charconv>

namespace ledrix {
namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1".
std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

std::string dateText(const std::optional<platform::Date>& date) {
    return date ? numberText(date->timeIntervalSince1970()) : std::string("none");
}

} // namespace

const std::string& DateReportItem::titleString() {
    if (!titleString_) {
        std::optional<std::string> symbol = currencySimbol;
        // With no store or default currency the symbol stays empty and is passed on so.
        if (!symbol) {
            auto store = openDataStore();
            auto currency = store ? store->defaultCurrency() : nullptr;
            if (currency)
                symbol = currency->symbol();
        }
        titleString_ = localizedString("FactTitle") + ": " +
                       RoundingMethods::bankingRoundingString(value(), symbol);
    }
    return *titleString_;
}

void BudgetReportItem::setPlanIncomeSum(double sum) {
    planIncomeSum_ = sum;
    planSum_ = planIncomeSum_ - planOutcomeSum_;
}

void BudgetReportItem::setPlanOutcomeSum(double sum) {
    planOutcomeSum_ = sum;
    // Income 500, then outflow 200, leaves 300; the setters may come in either order.
    planSum_ = planIncomeSum_ - planOutcomeSum_;
}

void BudgetReportItem::setFactIncomeSum(double sum) {
    factIncomeSum_ = sum;
    factSum_ = factIncomeSum_ - factOutcomeSum_;
}

void BudgetReportItem::setFactOutcomeSum(double sum) {
    factOutcomeSum_ = sum;
    factSum_ = factIncomeSum_ - factOutcomeSum_;
}

void BudgetReportItem::setValue(double value) {
    DateReportItem::setValue(value);
    // A flag, not a test for zero, so a balance set to 0 still counts.
    hasValue_ = true;
}

std::string BudgetReportItem::description() {
    return "BudgetReportItem " + dateText(date) + " - " + dateText(endDate) + " \"" +
           titleString() + "\" planSum " + numberText(planSum_) + " factSum " +
           numberText(factSum_) + " factIncomeSum " + numberText(factIncomeSum_) +
           " factOutcomeSum " + numberText(factOutcomeSum_);
}

} // namespace ledrix
