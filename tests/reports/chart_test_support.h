// Fixture of the chart tests: the headless application with an opened profile (whose default
// currency the charts write), a helper to put a view into the window, and the fixed data set of a
// small household book drawn in the screenshots.
#pragma once

#include "reports/report_items.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"
#include "ui/ui_test_support.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

class ChartTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(openProfile());
    }

    // Puts `view` into the window on a plain background and runs the queues (which draws it).
    void place(const std::shared_ptr<platform::View>& view) {
        host->window().setBackgroundColor(platform::Color::rgba255(247, 238, 207));
        host->window().addSubview(view);
        host->runUntilIdle();
    }

    // The view drawn alone into a bitmap at scale 2.
    static std::shared_ptr<platform::Image> drawAlone(platform::View& view) {
        auto context = platform::GraphicsContext::makeBitmap(view.bounds().size, 2);
        view.drawRect(*context, view.bounds());
        return context->makeImage();
    }

    static platform::Color pixel(const platform::Image& image, double x, double y) {
        return image.pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2));
    }
};

// The expense side of a month of a small household book, plan against actual, by category.
inline std::vector<std::shared_ptr<DiagramReportItem>> householdExpenses() {
    struct Row {
        const char* name;
        double plan;
        double fact;
    };
    static const Row rows[] = {{"Rent", 1200, 1200},   {"Food", 450, 512.37},
                               {"Car", 300, 244.1},    {"Utilities", 180, 201.55},
                               {"Leisure", 150, 96.4}, {"Health", 80, 35},
                               {"Gifts", 60, 12.5},    {"Books", 40, 7.99},
                               {"Phone", 45, 45},      {"Laundry", 10, 4.2}};
    std::vector<std::shared_ptr<DiagramReportItem>> items;
    for (const Row& row : rows) {
        auto item = DiagramReportItem::make(row.name, UIConfiguration::reportItemColorAtIndex(
                                                          static_cast<long long>(items.size())));
        item->planValue = row.plan;
        item->factValue = row.fact;
        items.push_back(item);
    }
    return items;
}

// The two roots of the plan-against-actual report of that month.
inline std::vector<std::shared_ptr<DiagramReportItem>> householdPlanActual() {
    auto income = DiagramReportItem::make("Income", UIConfiguration::reportItemColorAtIndex(0));
    income->isIncome = true;
    income->planValue = 3200;
    income->factValue = 3412.8;
    auto salary = DiagramReportItem::make("Salary", UIConfiguration::reportItemColorAtIndex(0));
    salary->isIncome = true;
    salary->planValue = 3200;
    salary->factValue = 3412.8;
    income->items.push_back(salary);
    auto expenses = DiagramReportItem::make("Expenses", UIConfiguration::reportItemColorAtIndex(1));
    for (const auto& item : householdExpenses()) {
        expenses->planValue += item->planValue;
        expenses->factValue += item->factValue;
        expenses->items.push_back(item);
    }
    return {income, expenses};
}

// Assets and liabilities of the same book.
inline std::vector<std::shared_ptr<ReportItem>> householdAssetsLiabilities() {
    auto assets = ReportItem::make("Assets", 18250.4, UIConfiguration::reportItemColorAtIndex(2));
    assets->items.push_back(
        ReportItem::make("Checking", 3250.4, UIConfiguration::reportItemColorAtIndex(0)));
    assets->items.push_back(
        ReportItem::make("Savings", 15000, UIConfiguration::reportItemColorAtIndex(1)));
    auto liabilities =
        ReportItem::make("Liabilities", 6400.75, UIConfiguration::reportItemColorAtIndex(5));
    liabilities->items.push_back(
        ReportItem::make("Card", 400.75, UIConfiguration::reportItemColorAtIndex(0)));
    liabilities->items.push_back(
        ReportItem::make("Car loan", 6000, UIConfiguration::reportItemColorAtIndex(1)));
    return {assets, liabilities};
}

} // namespace ledrix::test
