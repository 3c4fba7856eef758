// The imported entry editor: changes one statement entry before it is imported (its kind,
// category, the other account of a transfer with both amounts, the asset or liability account,
// class, payee, check number, description, and the stored transaction it duplicates). Choices
// made through pickers go into the entry's transaction at once; typed amounts, the check number,
// a typed payee and the chosen duplicate are written when the back button leaves the screen,
// through OfxFileLogic::insertDataToTransaction. The import screen is told with the entry when
// something changed.
//
//   auto editor = std::make_shared<OfxTransactionViewController>(entry, account);
//   editor->setParser(parser);
//   editor->setDelegate(importScreen);
//   navigationController()->pushViewController(editor, true);
//
// Sections: 0 the kind with its category or other account and the asset or liability account;
// 1 the amounts and the date; 2 the "more" row, opened: class, payee, check number and
// description; 3, only for an entry with possible duplicates, the chosen duplicate.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/alert_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Label;
struct Notification;
} // namespace platform

namespace ledrix {

class Balance;
class Categories;
class MoreTableViewCell;
class OfxFileParser;
class OfxTransactionRepetedTableViewCell;
class PayeeTableViewCell;
class TransactionType;
class UICalculatorEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;
struct OfxTransaction;

class OfxTransactionViewController : public UIBaseTableViewController,
                                     public UIBaseViewControllerDelegate,
                                     public platform::AlertViewDelegate {
public:
    enum class Row {
        type,
        category,
        secondCashFlow,
        sum,
        secondSum,
        assets,
        liabilities,
        interest,
        principal,
        extraPayment,
        date,
        more,
        classType,
        payee,
        checkNumber,
        description,
        confirmation,
    };
    // The tags of the account pickers.
    static constexpr int kSecondCashFlowTag = 0;
    static constexpr int kAssetsTag = 2;
    static constexpr int kLiabilitiesTag = 3;

    OfxTransactionViewController(std::shared_ptr<OfxTransaction> item,
                                 std::shared_ptr<Balance> currentBalance);
    ~OfxTransactionViewController() override;

    const std::shared_ptr<OfxTransaction>& item() const { return item_; }
    const std::shared_ptr<Balance>& currentBalance() const { return currentBalance_; }
    // The reader of the file (not owned).
    std::shared_ptr<OfxFileParser> parser() const { return parser_.lock(); }
    void setParser(const std::shared_ptr<OfxFileParser>& parser) { parser_ = parser; }
    bool isChanged() const { return isChanged_; }
    // The kind identifier the kind row shows (0 without one).
    int typeIdentifier() const;

    // The rows of a section, and where a row stands now.
    std::vector<Row> rowsOfSection(int section) const;
    std::optional<platform::IndexPath> indexPathOfRow(Row row) const;

    const std::shared_ptr<UIImageTableViewCell>& transactionTypeCell() const {
        return transactionTypeCell_;
    }
    const std::shared_ptr<UIImageTableViewCell>& categoryCell() const { return categoryCell_; }
    const std::shared_ptr<UIImageTableViewCell>& secondCashFlowCell() const {
        return secondCashFlowCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& secondSumCell() const {
        return secondSumCell_;
    }
    const std::shared_ptr<UIImageTableViewCell>& assetsCell() const { return assetsCell_; }
    const std::shared_ptr<UIImageTableViewCell>& liabilitiesCell() const {
        return liabilitiesCell_;
    }
    const std::shared_ptr<UIImageTableViewCell>& classTypeCell() const { return classTypeCell_; }
    const std::shared_ptr<PayeeTableViewCell>& payeeCell() const { return payeeCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& checkNumberCell() const {
        return checkNumberCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<OfxTransactionRepetedTableViewCell>& confirmationTransactionCell() const {
        return confirmationTransactionCell_;
    }
    const std::shared_ptr<MoreTableViewCell>& moreCell() const { return moreCell_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);

    void selectTransactionType(const std::shared_ptr<TransactionType>& type);
    void selectSecondCashFlow(const std::shared_ptr<Balance>& account);
    void selectCategory(const std::shared_ptr<Categories>& category);
    void categoryClear();
    void clearButtonClick();
    void confirmationClear();
    void backButtonClick() override;

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    std::shared_ptr<OfxTransactionViewController> self();
    bool hasConfirmationSection() const;
    void fillRows();
    void showAccountRow(UIImageTableViewCell& cell, const std::shared_ptr<Balance>& account,
                        bool withCardLimit);
    void setAmountRowsEditable();
    void keepTypedAmount();
    void pushScreen(const std::shared_ptr<UIBaseViewController>& screen, int tag = 0);
    void toggleMore();
    void askBalanceChange(const std::string& messageKey);
    bool refuseForeignCurrency(const std::shared_ptr<Balance>& account,
                               const std::string& messageKey);

    std::shared_ptr<OfxTransaction> item_;
    std::shared_ptr<Balance> currentBalance_;
    std::weak_ptr<OfxFileParser> parser_;
    bool isChanged_ = false;
    bool moreOpen_ = false;
    // What the rows show (the items behind their texts).
    std::shared_ptr<TransactionType> shownType_;
    std::shared_ptr<Categories> shownCategory_;
    std::shared_ptr<Balance> shownSecondCashFlow_;
    std::shared_ptr<Balance> shownAssets_;
    std::shared_ptr<Balance> shownLiabilities_;
    std::shared_ptr<BaseObject> shownClassType_;

    std::shared_ptr<UIImageTableViewCell> transactionTypeCell_;
    std::shared_ptr<UIImageTableViewCell> categoryCell_;
    std::shared_ptr<UIImageTableViewCell> secondCashFlowCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> secondSumCell_;
    std::shared_ptr<UIImageTableViewCell> assetsCell_;
    std::shared_ptr<UIImageTableViewCell> liabilitiesCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> interestCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> principalCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> extraPaymentCell_;
    std::shared_ptr<UITextEditTableViewCell> dateCell_;
    std::shared_ptr<MoreTableViewCell> moreCell_;
    std::shared_ptr<UIImageTableViewCell> classTypeCell_;
    std::shared_ptr<PayeeTableViewCell> payeeCell_;
    std::shared_ptr<UITextEditTableViewCell> checkNumberCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<OfxTransactionRepetedTableViewCell> confirmationTransactionCell_;
    std::shared_ptr<platform::View> confirmationHeaderView_;
    std::shared_ptr<platform::AlertView> alert_;
};

} // namespace ledrix
