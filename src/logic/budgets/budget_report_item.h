// BudgetReportItem: one step of the cash-flow report: the step's dates, the actual income and
// outflow (running totals since the period start in the running series, per step in the
// per-step series), the planned income and outflow of the step, and the running balance.
//
//   for (const BudgetReportItem& step : series) {
//       chart.addBar(step.date, step.factIncomeSum, step.factOutcomeSum);
//       chart.addPoint(step.date, step.value());     // the running balance
//   }
#pragma once

#include "platform/foundation/date.h"
#include "platform/graphics/color.h"

#include <optional>

namespace ledrix {

struct BudgetReportItem {
    // The report red of the shared look, the colour of the running balance's line.
    static platform::Color reportRedColor() { return platform::Color::rgba(0.69, 0.07, 0.047); }

    platform::Date date;    // first second of the step
    platform::Date endDate; // last second of the step
    double factIncomeSum = 0;
    double factOutcomeSum = 0;
    double planIncomeSum = 0;
    double planOutcomeSum = 0;
    platform::Color color;

    // The value set, else income minus outflow.
    double value() const { return value_ ? *value_ : factIncomeSum - factOutcomeSum; }
    void setValue(double value) { value_ = value; }
    bool hasValue() const { return value_.has_value(); }

private:
    std::optional<double> value_;
};

} // namespace ledrix
