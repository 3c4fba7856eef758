// TransactionEditViewController: the form in which a user enters, edits, pays and deletes a
// transaction of types 0 to 6 (expense, income, transfer, asset purchase and sale, loan received
// and paid). The rows shown follow the type and the kind (registered, planned, automatic,
// imported, template); every pick list, editor and the account picker hands its result back
// through baseViewControllerItemSelected. Save collects the rows and hands them to the
// transaction logic, which checks them (showing its own alerts) and stores in the background.
//
//   auto form = std::make_shared<TransactionEditViewController>(transaction, /*isEditing=*/false);
//   form->setDelegate(billsTab);          // receives the saved transaction's date (platform::Date)
//   navigationController()->pushViewController(form, true);
//
// Opening a stored occurrence of a plan edits a copy of the stored plan, dated at the occurrence,
// under a new key that points to the plan. The working transaction (`item`) changes only in
// memory until the save; Cancel puts the opened one back and stores nothing.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/uikit/alert_view.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
struct Notification;
class View;
} // namespace platform

namespace ledrix {

class Balance;
class BalanceLogic;
class Categories;
class ClassType;
class ItemTableViewCell;
class MoreTableViewCell;
class Payee;
class Periodicity;
class Transaction;
class TransactionAttachments;
class TransactionLogic;
class TransactionType;
class UICalculatorEditTableViewCell;
class UICheckButton;
class UICustomSegmentedControl;
class UIImageTableViewCell;
class UISwitchTableViewCell;
class UITextEditTableViewCell;

class TransactionEditViewController : public UIBaseTableViewController,
                                      public UIBaseViewControllerDelegate,
                                      public platform::AlertViewDelegate {
public:
    // The rows of the form, told apart by what they show.
    enum class Row {
        type,
        category,
        account,
        secondAccount,
        asset,
        liability,
        repeat,
        sum,
        secondSum,
        interest,
        principal,
        extraPayment,
        date,
        cleared,
        paid,
        more,
        classType,
        payee,
        checkNumber,
        description,
        none
    };
    // Tags of the account pickers the form opens.
    enum AccountTag : int {
        kAccountTag = 0,
        kSecondAccountTag = 1,
        kAssetTag = 2,
        kLiabilityTag = 3
    };
    static constexpr int kBalanceChangeAlertTag = 0;
    static constexpr int kDeleteAlertTag = 1;

    TransactionEditViewController(std::shared_ptr<Transaction> transaction, bool isEditing);
    ~TransactionEditViewController() override;

    // --- Settings made by the opener before the view loads --------------------------------------
    bool onlyPaid() const { return onlyPaid_; }
    // The form enters a registered transaction only and offers no kind control.
    void setOnlyPaid(bool onlyPaid) { onlyPaid_ = onlyPaid; }
    void setDate(platform::Date date);

    // --- State
    // ------------------------------------------------------------------------------------
    const std::shared_ptr<Transaction>& item() const { return item_; }
    const std::shared_ptr<Transaction>& oldItem() const { return oldItem_; }
    bool isEditing() const { return isEditing_; }
    std::int32_t transactionClassType() const { return transactionClassType_; }
    bool isBalanceChange() const { return isBalanceChange_; }
    // The type identifier the rows follow (0 without a type).
    std::int32_t typeIdentifier() const;
    // What row `row` of `section` shows.
    Row rowAt(int section, int row) const;
    std::optional<platform::IndexPath> indexPathOfRow(Row row) const;

    // --- Values of the rows
    // -----------------------------------------------------------------------
    const std::shared_ptr<TransactionType>& transactionType() const { return type_; }
    const std::shared_ptr<Categories>& category() const { return category_; }
    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    const std::shared_ptr<Balance>& secondCashFlow() const { return secondCashFlow_; }
    const std::shared_ptr<Balance>& assets() const { return assets_; }
    const std::shared_ptr<Balance>& liabilities() const { return liabilities_; }
    const std::shared_ptr<ClassType>& classType() const { return classType_; }
    const std::shared_ptr<Payee>& payee() const { return payee_; }
    const std::shared_ptr<Periodicity>& periodicity() const { return periodicity_; }
    platform::Date date() const { return date_; }
    const std::string& descriptionText() const { return description_; }
    bool isCleared() const;

    // The account row's text: "name: balance", the balance "-" until it is computed; a credit card
    // shows the credit left except in the liability row.
    static std::string accountText(const Balance& account, bool liabilityRow);

    // --- Cells
    // ------------------------------------------------------------------------------------
    const std::shared_ptr<UIImageTableViewCell>& typeCell() const { return typeCell_; }
    const std::shared_ptr<UIImageTableViewCell>& categoryCell() const { return categoryCell_; }
    const std::shared_ptr<UIImageTableViewCell>& cashFlowCell() const { return cashFlowCell_; }
    const std::shared_ptr<UIImageTableViewCell>& secondCashFlowCell() const {
        return secondCashFlowCell_;
    }
    const std::shared_ptr<UIImageTableViewCell>& assetsCell() const { return assetsCell_; }
    const std::shared_ptr<UIImageTableViewCell>& liabilitiesCell() const {
        return liabilitiesCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& secondSumCell() const {
        return secondSumCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& interestCell() const {
        return interestCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& principalCell() const {
        return principalCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& extraPaymentCell() const {
        return extraPaymentCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& dateCell() const { return dateCell_; }
    const std::shared_ptr<ItemTableViewCell>& periodicityCell() const { return periodicityCell_; }
    const std::shared_ptr<MoreTableViewCell>& moreCell() const { return moreCell_; }
    const std::shared_ptr<UIImageTableViewCell>& classTypeCell() const { return classTypeCell_; }
    const std::shared_ptr<UIImageTableViewCell>& payeeCell() const { return payeeCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& checkNumberCell() const {
        return checkNumberCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<ItemTableViewCell>& clearedCell() const { return clearedCell_; }
    const std::shared_ptr<UISwitchTableViewCell>& paidCell() const { return paidCell_; }
    const std::shared_ptr<UICustomSegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    const std::shared_ptr<UICheckButton>& automaticCheck() const { return automaticCheck_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }

    // --- Actions
    // ----------------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void saveButtonClick();
    // The end of the background save: the form leaves once the transaction is stored.
    void saveFinished(bool stored);
    void cancelButtonClick();
    void deleteButtonClick();
    void paidButtonClick();
    void closeController();
    // A touch on a segment of the kind control.
    void segmentedControlChanged(int index);
    void automaticCheckClick();
    void categoryCellClearButtonClick();
    void payeeCellClearButtonClick();
    void periodicityCellClearButtonClick();
    void toggleMore();
    // Observed while the form is visible: the end of typing in an amount field.
    void textFieldTextDidEndEditing(const platform::Notification& notification);
    // Observed while the form is visible: the table makes room for the keyboard.
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);
    // The account logic changed: the account rows show current balances.
    void reloadBalanceFromLogic();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;
    const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                     const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table,
                                                            int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;
    // The form's photos and voice notes.
    const std::shared_ptr<TransactionAttachments>& attachments() const { return attachments_; }

private:
    bool hasAttachmentSections() const;
    bool isSoundSection(int section) const;
    void showAttachmentMenu();
    std::shared_ptr<TransactionEditViewController> self();
    std::vector<Row> rowsOfSection(int section) const;
    bool isTemplate() const;
    bool showsRepeat() const;
    void buildHeader();
    void buildFooter();
    // Filling the rows: from the item once, from the rows on every appearance.
    void insertValues(bool fromItem);
    void setTransactionTypeValue(const std::shared_ptr<TransactionType>& type);
    void setCategoryValue(std::shared_ptr<Categories> category, bool allowFill);
    void substituteAccount(std::shared_ptr<Balance> candidate);
    void setCashFlowValue(std::shared_ptr<Balance> account);
    void setSecondCashFlowValue(std::shared_ptr<Balance> account);
    void setAssetsValue(std::shared_ptr<Balance> account);
    void setLiabilitiesValue(std::shared_ptr<Balance> account);
    void setClassTypeValue(std::shared_ptr<ClassType> classType);
    void setPayeeValue(std::shared_ptr<Payee> payee);
    void setPeriodicityValue(const Periodicity* rule);
    void showPeriodicity();
    void setDateValue(platform::Date date);
    void setDescriptionValue(std::string text);
    void showAccountRow(UIImageTableViewCell& cell, const std::shared_ptr<Balance>& account,
                        bool liabilityRow);
    void showKindTitle();
    void resignAmounts();
    void pushScreen(const std::shared_ptr<UIBaseViewController>& screen);
    void pushAccountPicker(int balanceType, int tag);
    void askBalanceChange(const std::string& messageKey);
    void fillSecondSumOfTransfer();

    std::shared_ptr<Transaction> item_;
    std::shared_ptr<Transaction> oldItem_;
    bool isEditing_ = false;
    bool isBalanceChange_ = false;
    bool onlyPaid_ = false;
    std::int32_t transactionClassType_ = 0;
    bool selectCategory_ = false;
    bool selectBalance_ = false;
    bool moreOpen_ = true;
    bool saving_ = false;
    int kindSelection_ = 0;
    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<TransactionLogic> transactionLogic_;

    std::shared_ptr<TransactionType> type_;
    std::shared_ptr<Categories> category_;
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<Balance> secondCashFlow_;
    std::shared_ptr<Balance> assets_;
    std::shared_ptr<Balance> liabilities_;
    std::shared_ptr<ClassType> classType_;
    std::shared_ptr<Payee> payee_;
    std::shared_ptr<Periodicity> periodicity_;
    platform::Date date_;
    std::string description_;

    std::shared_ptr<UIImageTableViewCell> typeCell_;
    std::shared_ptr<UIImageTableViewCell> categoryCell_;
    std::shared_ptr<UIImageTableViewCell> cashFlowCell_;
    std::shared_ptr<UIImageTableViewCell> secondCashFlowCell_;
    std::shared_ptr<UIImageTableViewCell> assetsCell_;
    std::shared_ptr<UIImageTableViewCell> liabilitiesCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> secondSumCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> interestCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> principalCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> extraPaymentCell_;
    std::shared_ptr<UITextEditTableViewCell> dateCell_;
    std::shared_ptr<ItemTableViewCell> periodicityCell_;
    std::shared_ptr<MoreTableViewCell> moreCell_;
    std::shared_ptr<UIImageTableViewCell> classTypeCell_;
    std::shared_ptr<UIImageTableViewCell> payeeCell_;
    std::shared_ptr<UITextEditTableViewCell> checkNumberCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<ItemTableViewCell> clearedCell_;
    std::shared_ptr<UISwitchTableViewCell> paidCell_;
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<UICustomSegmentedControl> segmentedControl_;
    std::shared_ptr<UICheckButton> automaticCheck_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<TransactionAttachments> attachments_;
    class KindListener;
    std::shared_ptr<KindListener> kindListener_;
};

} // namespace ledrix
