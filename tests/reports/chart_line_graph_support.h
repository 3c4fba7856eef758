// Series of the dated line charts for their tests: cash-flow steps and future-balance series over
// days or months from 1 January 2026.
#pragma once

#include "reports/report_items.h"

#include "logic/budgets/budget_report_item.h"
#include "ui/ui_configuration.h"

#include "platform/foundation/date.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

inline constexpr double kChartDay = 86400;
// 2026-01-01 00:00 in the time zone of the tests (New York).
inline const platform::Date kChartStart = platform::Date(1767243600);

// One cash-flow step per value, each `stepDays` long, with its running balance set.
inline std::vector<BudgetReportItem> cashFlowSteps(const std::vector<double>& balances,
                                                   double stepDays = 1) {
    std::vector<BudgetReportItem> steps;
    for (std::size_t i = 0; i < balances.size(); ++i) {
        BudgetReportItem step;
        step.date = kChartStart.addingTimeInterval(static_cast<double>(i) * stepDays * kChartDay);
        step.endDate = step.date->addingTimeInterval(stepDays * kChartDay - 1);
        step.setValue(balances[i]);
        steps.push_back(step);
    }
    return steps;
}

// A future-balance series: one point per value, 30-day steps, the first `pastCount` past; with
// an income and an expense text on the points that change.
inline std::shared_ptr<FutureBalanceReportItem>
futureBalanceSeries(const std::vector<double>& values, std::size_t pastCount, long long colour) {
    auto series = std::make_shared<FutureBalanceReportItem>();
    series->color = UIConfiguration::reportItemContrastColorAtIndex(colour);
    series->lightColor = series->color.withAlphaComponent(0.4);
    series->isChecked = true;
    std::vector<std::shared_ptr<FutureBalanceValueReportItem>> points;
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        point->date = kChartStart.addingTimeInterval(static_cast<double>(i) * 30 * kChartDay);
        point->endDate = point->date->addingTimeInterval(30 * kChartDay - 1);
        point->setValue(values[i]);
        point->isPast = i < pastCount;
        point->balanceReportItem = series;
        if (i > 0 && values[i] != values[i - 1]) {
            point->incomeString = "Income";
            point->incomeValue = values[i] > values[i - 1] ? values[i] - values[i - 1] : 0;
            point->expenseString = "Expenses";
            point->expenseValue = values[i] < values[i - 1] ? values[i - 1] - values[i] : 0;
        }
        points.push_back(point);
    }
    series->valueArray = points;
    return series;
}

} // namespace ledrix::test
