// The rows of the budget tab. BudgetItemView is the figure block of one category over the tab's
// period: icon, name, actual ("fact") and planned amount and a progress bar that turns red once
// an expense category spends more than planned. BudgetSectionHeaderView heads a section with the
// block of a top category and, when it has sub-categories, an arrow that opens and closes them;
// BudgetItemTableViewCell is the row of one sub-category, set in by 40 points.
//
//   auto row = std::make_shared<BudgetSectionHeaderView>(platform::Rect{0, 0, 306, 70});
//   row->setItem(food);
//   row->setBudgetItem(food->budgetInfoFrom(begin, end));
//   row->setDelegate(screen);    // told of the arrow and of taps on a row without sub-categories
#pragma once

#include "ui/base_table_view.h"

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

class BudgetInfo;
class Categories;
class UICustomProgressView;
class UIImageButton;

class BudgetItemView : public platform::Control {
public:
    explicit BudgetItemView(const platform::Rect& frame = {});

    const std::shared_ptr<Categories>& item() const { return item_; }
    void setItem(std::shared_ptr<Categories> category);
    const std::shared_ptr<BudgetInfo>& budgetItem() const { return budgetItem_; }
    void setBudgetItem(std::shared_ptr<BudgetInfo> line);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& planSumLabel() const { return planSumLabel_; }
    const std::shared_ptr<platform::Label>& factSumLabel() const { return factSumLabel_; }
    const std::shared_ptr<UICustomProgressView>& progressView() const { return progressView_; }

    void layoutSubviews() override;
    std::string className() const override { return "BudgetItemView"; }

private:
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> planSumLabel_;
    std::shared_ptr<platform::Label> factSumLabel_;
    std::shared_ptr<UICustomProgressView> progressView_;
    std::shared_ptr<Categories> item_;
    std::shared_ptr<BudgetInfo> budgetItem_;
    bool layingOut_ = false;
};

class BudgetSectionHeaderView;

class BudgetSectionHeaderViewDelegate {
public:
    virtual ~BudgetSectionHeaderViewDelegate() = default;
    // The row has already changed its open state.
    virtual void toggleBudgetSectionHeaderView(BudgetSectionHeaderView& /*row*/) {}
    // A tap on the figures of a category without sub-categories.
    virtual void budgetSectionHeaderViewAccessoryButtonClick(BudgetSectionHeaderView& /*row*/) {}
};

class BudgetSectionHeaderView : public platform::View {
public:
    explicit BudgetSectionHeaderView(const platform::Rect& frame);

    std::shared_ptr<BudgetSectionHeaderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BudgetSectionHeaderViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool isClosed() const { return isClosed_; }
    // Shows the arrow of the state at once.
    void setIsClosed(bool closed);
    const std::shared_ptr<Categories>& item() const;
    void setItem(std::shared_ptr<Categories> category);
    const std::shared_ptr<BudgetInfo>& budgetItem() const;
    // Hides the arrow when the line has no sub-categories.
    void setBudgetItem(std::shared_ptr<BudgetInfo> line);
    bool hasSubItems() const;

    // Flips the open state with the arrow's fade and tells the delegate.
    void toggleButtonClick();
    // A tap on the figures: the delegate's accessory call for a row without sub-categories,
    // otherwise the same as the arrow.
    void accessoryButtonClick();

    const std::shared_ptr<BudgetItemView>& itemView() const { return itemView_; }
    const std::shared_ptr<platform::Button>& toggleButton() const { return toggleButton_; }
    // The arrow's picture in the normal state ("budgetSectionButtonDownN.png" while closed).
    std::string toggleImageName() const;

    void layoutSubviews() override;
    std::string className() const override { return "BudgetSectionHeaderView"; }

private:
    void setToggleImages();

    std::weak_ptr<BudgetSectionHeaderViewDelegate> delegate_;
    bool isClosed_ = true;
    std::shared_ptr<BudgetItemView> itemView_;
    std::shared_ptr<platform::Button> toggleButton_;
    std::shared_ptr<platform::ImageView> backgroundImage_;
    std::shared_ptr<platform::ImageView> toggleButtonBackground_;
};

class BudgetItemTableViewCell : public UIBaseTableViewCell {
public:
    explicit BudgetItemTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<Categories>& category() const;
    void setCategory(std::shared_ptr<Categories> category);
    const std::shared_ptr<BudgetInfo>& budgetItem() const;
    void setBudgetItem(std::shared_ptr<BudgetInfo> line);
    const std::shared_ptr<BudgetItemView>& itemView() const { return itemView_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<BudgetItemView> itemView_;
    std::shared_ptr<platform::ImageView> backgroundImage_;
    std::shared_ptr<platform::ImageView> selectedBackgroundImage_;
};

} // namespace ledrix
