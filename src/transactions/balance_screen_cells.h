// The two cells of the account screen's register.
//
// BalanceInfoTableViewCell is the header above the register: the account's icon, its name (with
// the description in parentheses, wrapped when long), its balance (a credit card's debt), its
// cleared balance when the account reconciles, a card's available credit, and the bank-status
// buttons. Its height follows what it shows (cellHeight).
//
// BalanceTransactionTableViewCell is one register row: the entry's icon, title and description,
// its amount as the account sees it (red when money leaves the account, green when it comes in),
// its date, the running balance after it and the reconciliation check box. After a statement
// import the icon becomes a category button that picks the entry's category.
//
//   auto row =
//   std::make_shared<BalanceTransactionTableViewCell>("BalanceTransactionTableViewCell");
//   row->setItem(transaction, account, /*enableCategoryTap=*/false);
#pragma once

#include "ui/base_table_view.h"

#include "platform/foundation/date_formatter.h"
#include "platform/graphics/color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class Balance;
class Transaction;
class UICheckButton;
class UIImageButton;

// The register's colours: green RGB (0, 123, 0) and slate blue RGB (50, 79, 133).
platform::Color registerGreenColor();
platform::Color registerSlateBlueColor();

class BalanceInfoTableViewCell : public UIBaseTableViewCell {
public:
    using StatusAction = std::function<void(BalanceInfoTableViewCell&)>;

    explicit BalanceInfoTableViewCell(std::string reuseIdentifier);

    std::shared_ptr<Balance> account() const;
    void setItem(std::shared_ptr<BaseObject> item) override;
    void setSum(double sum, const std::string& symbol);
    void setDept(double sum, const std::string& symbol);
    void setClearedSum(double sum, const std::string& symbol);
    void setLimit(double sum, const std::string& symbol);
    void checkStatus();
    void setStatusValue(std::int32_t status);
    void addStatusButtonTarget(StatusAction action) { actionOfx_ = std::move(action); }
    void ofxButtonTap();
    platform::Rect rectOfxButton() const;
    // The height the cell needs at `width`.
    double cellHeight(double width) const;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }
    const std::shared_ptr<platform::Label>& clearedSumLabel() const { return clearedSumLabel_; }
    const std::shared_ptr<platform::Label>& avalibleLabel() const { return avalibleLabel_; }
    const std::shared_ptr<platform::Button>& ofxInfoButton() const { return ofxInfoButton_; }
    const std::shared_ptr<platform::Button>& ofxWarningButton() const { return ofxWarningButton_; }

    void layoutSubviews() override;
    std::string className() const override { return "BalanceInfoTableViewCell"; }

private:
    void setLine(platform::Label& label, const char* key, double sum, const std::string& symbol,
                 bool redWhenNegative);

    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
    std::shared_ptr<platform::Label> clearedSumLabel_;
    std::shared_ptr<platform::Label> avalibleLabel_;
    std::shared_ptr<platform::Button> ofxInfoButton_;
    std::shared_ptr<platform::Button> ofxWarningButton_;
    StatusAction actionOfx_;
};

class BalanceTransactionTableViewCell : public UIBaseTableViewCell {
public:
    using CategoryAction = std::function<void(BalanceTransactionTableViewCell&)>;

    explicit BalanceTransactionTableViewCell(std::string reuseIdentifier);

    std::shared_ptr<Transaction> transaction() const;
    using UIBaseTableViewCell::setItem;
    // `runningBalance`: the account's balance after the row, as the register's load counted it
    // (none: "-").
    void setItem(std::shared_ptr<Transaction> transaction, std::shared_ptr<Balance> account,
                 bool enableCategoryTap, std::optional<double> runningBalance = std::nullopt);
    void setTitleTransaction();
    void addCategoryTarget(CategoryAction action) { selectorCategory_ = std::move(action); }
    void categoryTap();

    const std::shared_ptr<UICheckButton>& isClearButton() const { return isClearButton_; }
    const std::shared_ptr<Balance>& currentBalance() const { return currentBalance_; }
    void setCurrentBalance(std::shared_ptr<Balance> account) {
        currentBalance_ = std::move(account);
    }
    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<platform::Label>& sumLabel() const { return sumLabel_; }
    const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
    const std::shared_ptr<platform::Label>& sumBalanceLabel() const { return sumBalanceLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "BalanceTransactionTableViewCell"; }

private:
    bool categoryTapEnabled_ = false;
    std::shared_ptr<Balance> currentBalance_;
    std::shared_ptr<platform::ImageView> fon_;
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> basisView_;
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> descriptionLabel_;
    std::shared_ptr<platform::Label> sumLabel_;
    std::shared_ptr<platform::Label> dateLabel_;
    std::shared_ptr<platform::Label> balanceLabel_;
    std::shared_ptr<platform::Label> sumBalanceLabel_;
    std::shared_ptr<UICheckButton> isClearButton_;
    platform::DateFormatter dateFormatter_;
    CategoryAction selectorCategory_;
};

} // namespace ledrix
