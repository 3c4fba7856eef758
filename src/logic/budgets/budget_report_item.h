// The dated points of the period charts. DateReportItem is one point: its period, its amount,
// its colours and the bubble title the line charts show. BudgetReportItem is one step of the
// cash-flow report standing on it: the step's planned and actual income and outflow (running
// totals since the period start in the running series, per step in the per-step series), the
// planned and actual net sums, the running balance as its value and where the histogram drew its
// bars.
//
//   for (const BudgetReportItem& step : series) {
//       chart.addBar(*step.date, step.factIncomeSum(), step.factOutcomeSum());
//       chart.addPoint(*step.date, step.value());     // the running balance
//   }
#pragma once

#include "platform/foundation/date.h"
#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"

#include <optional>
#include <string>

namespace ledrix {

// One dated point of the period charts.
class DateReportItem {
public:
    virtual ~DateReportItem() = default;

    // Made on first read from "FactTitle" and the value in the currency symbol (the default
    // currency's when none), then kept, also after the value changes.
    const std::string& titleString();
    void setTitleString(std::string title) { titleString_ = std::move(title); }

    virtual double value() const { return value_; }
    virtual void setValue(double value) { value_ = value; }

    virtual platform::Color color() const { return color_; }
    virtual void setColor(const platform::Color& color) { color_ = color; }
    virtual platform::Color lightColor() const { return lightColor_; }
    virtual void setLightColor(const platform::Color& color) { lightColor_ = color; }

    // Start and end of the period or day the point stands for.
    std::optional<platform::Date> date;
    std::optional<platform::Date> endDate;
    // The point lies before today (charts draw past and future parts apart).
    bool isPast = false;
    // The symbol of the title; none: the default currency's.
    std::optional<std::string> currencySimbol;

private:
    double value_ = 0;
    std::optional<std::string> titleString_;
    platform::Color color_;
    platform::Color lightColor_;
};

// One step of the cash-flow report.
struct BudgetReportItem : public DateReportItem {
    // The report red of the shared look, the colour of the running balance's line.
    static platform::Color reportRedColor() { return platform::Color::rgba(0.69, 0.07, 0.047); }

    double planIncomeSum() const { return planIncomeSum_; }
    double planOutcomeSum() const { return planOutcomeSum_; }
    double factIncomeSum() const { return factIncomeSum_; }
    double factOutcomeSum() const { return factOutcomeSum_; }
    // Each sum setter sets its net sum anew: planned (actual) income less outflow.
    void setPlanIncomeSum(double sum);
    void setPlanOutcomeSum(double sum);
    void setFactIncomeSum(double sum);
    void setFactOutcomeSum(double sum);

    // The net sums; a value set directly holds until the next change of either of their sums.
    double planSum() const { return planSum_; }
    double factSum() const { return factSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    void setFactSum(double sum) { factSum_ = sum; }

    // The value set (the running balance), else actual income less outflow.
    double value() const override {
        return hasValue_ ? DateReportItem::value() : factIncomeSum_ - factOutcomeSum_;
    }
    void setValue(double value) override;
    bool hasValue() const { return hasValue_; }

    // The dates, the title and the sums, for debugging (the title is made if need be).
    std::string description();

    // Where the cash-flow histogram last drew each bar of the step.
    platform::Rect planIncomeRect;
    platform::Rect factIncomeRect;
    platform::Rect planOutcomeRect;
    platform::Rect factOutcomeRect;
    platform::Rect planRect;
    platform::Rect factRect;

private:
    double planIncomeSum_ = 0;
    double planOutcomeSum_ = 0;
    double factIncomeSum_ = 0;
    double factOutcomeSum_ = 0;
    double planSum_ = 0;
    double factSum_ = 0;
    bool hasValue_ = false;
};

} // namespace ledrix
