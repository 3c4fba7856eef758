// The totals header of the budget tab and its income/expense switch.
//
// BudgetTableViewHeader has two pages of its own size side by side, of which one is visible: the
// figures page (plan and actual of income and expense and their differences, in the default
// currency) and the bar page (one bar of actual against plan of the direction shown). A button at
// the edge of each page slides to the other. The switch lies over the income and expense columns
// of the figures page; its left half chooses the income list, its right half the expense list.
//
//   auto header = std::make_shared<BudgetTableViewHeader>(platform::Rect{7, 37, 306, 62});
//   header->segmentedControl()->setDelegate(screen);
//   header->setPlanOutcomeSum(300);
//   header->setFactOutcomeSum(320);
//   header->reloadData();        // expense fact in red, and on the bar page a full red bar
#pragma once

#include "platform/uikit/control.h"
#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class BudgetHeaderSegmentedControlDelegate {
public:
    virtual ~BudgetHeaderSegmentedControlDelegate() = default;
    virtual void segmentedControlValueChanged() = 0;
};

class BudgetHeaderSegmentedControl : public platform::Control {
public:
    explicit BudgetHeaderSegmentedControl(const platform::Rect& frame);

    int selectedIndex() const { return selectedIndex_; }
    // Redraws; tells nobody.
    void setSelectedIndex(int index);
    std::shared_ptr<BudgetHeaderSegmentedControlDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<BudgetHeaderSegmentedControlDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    // A touch in the left half selects index 0, anywhere else index 1; the delegate hears of a
    // change only.
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override {}
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override {}
    std::string className() const override { return "BudgetHeaderSegmentedControl"; }

private:
    int selectedIndex_ = 1;
    std::weak_ptr<BudgetHeaderSegmentedControlDelegate> delegate_;
};

class BudgetTableViewHeader : public platform::View {
public:
    explicit BudgetTableViewHeader(const platform::Rect& frame);

    double planIncomeSum() const { return planIncomeSum_; }
    void setPlanIncomeSum(double sum) { planIncomeSum_ = sum; }
    double factIncomeSum() const { return factIncomeSum_; }
    void setFactIncomeSum(double sum) { factIncomeSum_ = sum; }
    double planOutcomeSum() const { return planOutcomeSum_; }
    void setPlanOutcomeSum(double sum) { planOutcomeSum_ = sum; }
    double factOutcomeSum() const { return factOutcomeSum_; }
    void setFactOutcomeSum(double sum) { factOutcomeSum_ = sum; }
    bool isIncomeView() const { return isIncomeView_; }
    void setIsIncomeView(bool income) { isIncomeView_ = income; }
    const std::shared_ptr<BudgetHeaderSegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    // True while the figures page is shown.
    bool tableView() const { return tableView_; }

    // Texts, figures, colours and the bar from the four totals.
    void reloadData();
    // Slides to the other page.
    void toggleButtonClick();

    // The bar's share of the plan: actual / plan of the direction shown, 0 without plan.
    double barRatio() const;
    const std::shared_ptr<platform::View>& leftView() const { return leftView_; }
    const std::shared_ptr<platform::View>& rightView() const { return rightView_; }
    const std::shared_ptr<platform::ImageView>& bar() const { return bar_; }
    const std::shared_ptr<platform::ImageView>& barBackground() const { return barBackground_; }
    const std::shared_ptr<platform::Label>& barLabel() const { return barLabel_; }
    const std::string& barImageName() const { return barImageName_; }
    const std::shared_ptr<platform::Label>& planIncomeSumLabel() const {
        return planIncomeSumLabel_;
    }
    const std::shared_ptr<platform::Label>& factIncomeSumLabel() const {
        return factIncomeSumLabel_;
    }
    const std::shared_ptr<platform::Label>& planOutcomeSumLabel() const {
        return planOutcomeSumLabel_;
    }
    const std::shared_ptr<platform::Label>& factOutcomeSumLabel() const {
        return factOutcomeSumLabel_;
    }
    const std::shared_ptr<platform::Label>& planTotalSumLabel() const { return planTotalSumLabel_; }
    const std::shared_ptr<platform::Label>& factTotalSumLabel() const { return factTotalSumLabel_; }
    std::string className() const override { return "BudgetTableViewHeader"; }

private:
    std::shared_ptr<platform::Label> createLabelWithText(const std::string& text,
                                                         const platform::Rect& frame);
    void setRowTitles();
    void endScroll();

    std::shared_ptr<platform::View> leftView_;
    std::shared_ptr<platform::View> rightView_;
    std::shared_ptr<platform::Label> planLabel_;
    std::shared_ptr<platform::Label> factLabel_;
    std::shared_ptr<platform::Label> incomeLabel_;
    std::shared_ptr<platform::Label> outcomeLabel_;
    std::shared_ptr<platform::Label> totalLabel_;
    std::shared_ptr<platform::Label> planIncomeSumLabel_;
    std::shared_ptr<platform::Label> factIncomeSumLabel_;
    std::shared_ptr<platform::Label> planOutcomeSumLabel_;
    std::shared_ptr<platform::Label> factOutcomeSumLabel_;
    std::shared_ptr<platform::Label> planTotalSumLabel_;
    std::shared_ptr<platform::Label> factTotalSumLabel_;
    std::shared_ptr<platform::ImageView> barBackground_;
    std::shared_ptr<platform::ImageView> bar_;
    std::shared_ptr<platform::Label> barLabel_;
    std::string barImageName_;
    bool tableView_ = true;
    double planIncomeSum_ = 0;
    double factIncomeSum_ = 0;
    double planOutcomeSum_ = 0;
    double factOutcomeSum_ = 0;
    bool isIncomeView_ = true;
    std::shared_ptr<BudgetHeaderSegmentedControl> segmentedControl_;
};

} // namespace ledrix
