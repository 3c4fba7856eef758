// The two small views of the account lists.
//
// BalanceTableViewCell is the row of one account: its icon, its name with the note, its balance
// (or, for a credit card when the owner asks, the credit still available) in the account's own
// currency, a light veil over a soft-deleted account and, when the owner wants it, a bank-status
// button: an information badge, or a warning when the balance differs from the bank's or the
// last download failed.
//
//   auto cell = std::make_shared<BalanceTableViewCell>("BalanceTableViewCell");
//   cell->setNeedShowOfxButton(true);
//   cell->addStatusButtonTarget([weak](BalanceTableViewCell& tapped) { ... popup ... });
//   cell->setObject(account);
//
// BalanceSegmentedControl is the three-segment control over the accounts tab: assets,
// liabilities and the net balance, each with its amount in the default currency ("-" until the
// owner marks it known); a tap on any segment, the selected one included, tells the delegate.
#pragma once

#include "ui/base_table_view.h"

#include "platform/graphics/color.h"
#include "platform/uikit/view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class Balance;
class UIImageButton;

// The amounts the account rows and headers colour red: dark red RGB (150, 0, 0).
platform::Color balanceNegativeColor();

class BalanceTableViewCell : public UIBaseTableViewCell {
public:
    using StatusAction = std::function<void(BalanceTableViewCell&)>;

    explicit BalanceTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<Balance>& currentBalance() const { return currentBalance_; }
    const std::string& primaryKey() const { return primaryKey_; }
    // Shows the account (nothing: an empty row).
    void setObject(std::shared_ptr<Balance> account);
    void setSum(double sum, const std::string& symbol);
    void setTitle(const std::string& title);

    bool showAvailableBalance() const { return showAvailableBalance_; }
    void setShowAvailableBalance(bool show) { showAvailableBalance_ = show; }
    bool needShowOfxButton() const { return needShowOfxButton_; }
    void setNeedShowOfxButton(bool show) { needShowOfxButton_ = show; }
    bool showOfxWarning() const { return showOfxWarning_; }
    void setShowOfxWarning(bool show) { showOfxWarning_ = show; }

    void addStatusButtonTarget(StatusAction action) { actionOfx_ = std::move(action); }
    void ofxButtonTap();
    // The information button's frame in the content view.
    platform::Rect rectOfxButton() const;
    void checkStatus();
    void setStatusValue(std::int32_t status);

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }
    const std::shared_ptr<platform::View>& grayView() const { return grayView_; }
    const std::shared_ptr<platform::Button>& ofxInfoButton() const { return ofxInfoButton_; }
    const std::shared_ptr<platform::Button>& ofxWarningButton() const { return ofxWarningButton_; }
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }

    void layoutSubviews() override;
    std::string className() const override { return "BalanceTableViewCell"; }

private:
    std::shared_ptr<Balance> currentBalance_;
    std::string primaryKey_;
    bool showAvailableBalance_ = false;
    bool needShowOfxButton_ = false;
    bool showOfxWarning_ = false;
    std::shared_ptr<platform::ImageView> backgroundImage_;
    std::shared_ptr<platform::ImageView> selectedBackgroundImage_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
    std::shared_ptr<platform::View> grayView_;
    std::shared_ptr<platform::Button> ofxInfoButton_;
    std::shared_ptr<platform::Button> ofxWarningButton_;
    StatusAction actionOfx_;
    bool laidOutOnce_ = false;
};

class BalanceSegmentedControl;

class BalanceSegmentedControlDelegate {
public:
    virtual ~BalanceSegmentedControlDelegate() = default;
    virtual void segmentedControlSelectedIndex(BalanceSegmentedControl& control, int index) = 0;
};

class BalanceSegmentedControl : public platform::View {
public:
    explicit BalanceSegmentedControl(const platform::Rect& frame);

    int selectedIndex() const { return selectedIndex_; }
    std::shared_ptr<BalanceSegmentedControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BalanceSegmentedControlDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setLocalizedText();

    // Set the flag before the amount: an amount whose flag is off shows "-".
    void setCalculateLeftValue(bool known) { calculateLeftValue_ = known; }
    void setCalculateCenterValue(bool known) { calculateCenterValue_ = known; }
    void setCalculateRightValue(bool known) { calculateRightValue_ = known; }
    void setLeftValue(double value);
    void setCenterValue(double value);
    void setRightValue(double value);

    void leftButtonClick() { selectSegment(0); }
    void centerButtonClick() { selectSegment(1); }
    void rightButtonClick() { selectSegment(2); }

    const std::shared_ptr<platform::Label>& leftValueLabel() const { return valueLabels_[0]; }
    const std::shared_ptr<platform::Label>& centerValueLabel() const { return valueLabels_[1]; }
    const std::shared_ptr<platform::Label>& rightValueLabel() const { return valueLabels_[2]; }
    const std::shared_ptr<platform::Button>& segmentButton(int index) const {
        return buttons_[static_cast<std::size_t>(index)];
    }
    const std::string& backgroundImageName() const { return backgroundImageName_; }

    void layoutSubviews() override;
    std::string className() const override { return "BalanceSegmentedControl"; }

private:
    void selectSegment(int index);
    void setValue(int segment, bool known, double value);

    int selectedIndex_ = 0;
    std::weak_ptr<BalanceSegmentedControlDelegate> delegate_;
    std::shared_ptr<platform::ImageView> backgroundView_;
    std::shared_ptr<platform::ImageView> ropeView_;
    std::string backgroundImageName_;
    std::array<std::shared_ptr<platform::Button>, 3> buttons_;
    std::array<std::shared_ptr<platform::Label>, 3> titleLabels_;
    std::array<std::shared_ptr<platform::Label>, 3> valueLabels_;
    bool calculateLeftValue_ = false;
    bool calculateCenterValue_ = false;
    bool calculateRightValue_ = false;
};

} // namespace ledrix
