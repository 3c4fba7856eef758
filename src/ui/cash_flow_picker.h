// UICashFlowPicker: a picker wheel of the accounts a transaction can be paid from, the live cash
// accounts and then the live credit cards, each row a drawn UICashFlowPickerItem (icon, name,
// available amount, description). The screen sets itself as the custom delegate and hears the
// user's choice through cashFlowSelected.
//
//   auto wheel = UICashFlowPicker::make({0, 200, 320, 216});
//   wheel->setCustomDelegate(screen);
//   wheel->loadData();
//   wheel->setSelectedCashFlow(transaction->cashFlow());
//
// Rows are 44 points high and as wide as the picker less 20. A card shows the credit still
// available (limit - sum), any other account its sum, with the account's currency symbol.
#pragma once

#include "platform/uikit/picker_view.h"
#include "platform/uikit/view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class Balance;
class UIImageButton;

class UICashFlowPickerDelegate {
public:
    virtual ~UICashFlowPickerDelegate() = default;
    virtual void cashFlowSelected(const std::shared_ptr<Balance>& account) = 0;
};

class UICashFlowPickerItem : public platform::View {
public:
    explicit UICashFlowPickerItem(const platform::Rect& frame = {});

    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    void setCashFlow(std::shared_ptr<Balance> account) { cashFlow_ = std::move(account); }
    void loadCashFlow(const std::shared_ptr<Balance>& account);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "UICashFlowPickerItem"; }

private:
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> descriptionLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
};

class UICashFlowPicker : public platform::PickerView,
                         public platform::PickerViewDataSource,
                         public platform::PickerViewDelegate {
public:
    static constexpr double kRowHeight = 44;

    // The picker as its own row source and delegate, the selection bar shown, no rows.
    static std::shared_ptr<UICashFlowPicker> make(const platform::Rect& frame);
    explicit UICashFlowPicker(const platform::Rect& frame);

    // Reads the live cash accounts and cards of the open profile; the rows are rebuilt on the
    // main queue.
    void loadData();
    void updateInterface(const std::vector<std::shared_ptr<Balance>>& cashAssets,
                         const std::vector<std::shared_ptr<Balance>>& cashLiabilities);
    std::shared_ptr<Balance> getFirstCashFlow() const;
    std::shared_ptr<Balance> getSelectedCashFlow() const;
    // Selects the row of the account with the same key; without one the selection stays.
    void setSelectedCashFlow(const std::shared_ptr<Balance>& account);

    std::shared_ptr<UICashFlowPickerDelegate> customDelegate() const {
        return customDelegate_.lock();
    }
    void setCustomDelegate(std::weak_ptr<UICashFlowPickerDelegate> delegate) {
        customDelegate_ = std::move(delegate);
    }
    const std::vector<std::shared_ptr<UICashFlowPickerItem>>& pickerViews() const {
        return pickerViews_;
    }

    int numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(platform::PickerView&, int component) override;
    std::optional<double> pickerViewWidthForComponent(platform::PickerView&, int) override;
    std::optional<double> pickerViewRowHeightForComponent(platform::PickerView&, int) override {
        return kRowHeight;
    }
    std::optional<std::string> pickerViewTitleForRowForComponent(platform::PickerView&, int row,
                                                                 int component) override;
    std::shared_ptr<platform::View>
    pickerViewViewForRowForComponentReusingView(platform::PickerView&, int row, int component,
                                                std::shared_ptr<platform::View> reusing) override;
    void pickerViewDidSelectRowInComponent(platform::PickerView&, int row, int component) override;

    std::string className() const override { return "UICashFlowPicker"; }

private:
    std::vector<std::shared_ptr<UICashFlowPickerItem>> pickerViews_;
    std::weak_ptr<UICashFlowPickerDelegate> customDelegate_;
};

} // namespace ledrix
