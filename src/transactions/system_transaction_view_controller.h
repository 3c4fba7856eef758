// SystemTransactionViewController: the screen of an account's opening balance (type 7) or of a
// balance adjustment (type 8). Type and account are shown but fixed; the amount, the date and the
// description can be changed; a balance adjustment can be deleted, an opening balance cannot.
// Save hands the values to the transaction logic like the transaction form does, and always
// stores the transaction as cleared.
//
//   auto screen = std::make_shared<SystemTransactionViewController>(openingBalance);
//   navigationController()->pushViewController(screen, true);
#pragma once

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/uikit/action_sheet.h"

#include <any>

namespace platform {
struct Notification;
}
#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class Balance;
class Transaction;
class TransactionAttachments;
class TransactionLogic;
class UICalculatorEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;

// One object acts as table controller, as delegate of the editors it pushes and as delegate of its
// delete confirmation. It has to be owned by a shared_ptr, because it registers itself with all of
// them through self().
class SystemTransactionViewController : public UIBaseTableViewController,
                                        public UIBaseViewControllerDelegate,
                                        public platform::ActionSheetDelegate {
public:
    // Lets the action sheet callback tell the delete confirmation from any other sheet.
    static constexpr int kDeleteSheetTag = 616;

    explicit SystemTransactionViewController(std::shared_ptr<Transaction> transaction);
    ~SystemTransactionViewController() override;

    const std::shared_ptr<Transaction>& item() const { return item_; }
    // The account as last looked up, or null if that lookup found none. It can therefore differ
    // from the account that item() returns.
    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    platform::Date date() const { return date_; }
    const std::string& descriptionText() const { return description_; }
    // This getter and the other cell getters return null until viewDidLoad has run.
    const std::shared_ptr<UIImageTableViewCell>& transactionTypeCell() const {
        return transactionTypeCell_;
    }
    const std::shared_ptr<UIImageTableViewCell>& cashFlowCell() const { return cashFlowCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& dateCell() const { return dateCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    // The footer's delete button (balance adjustments only).
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    // Null until deleteButtonClick has run for a balance adjustment.
    const std::shared_ptr<platform::ActionSheet>& deleteSheet() const { return deleteSheet_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Needs the cells made by viewDidLoad, so it must not be called earlier.
    void loadData();
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    // Observed while on screen: the table makes room for the keyboard.
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardDidHide(const platform::Notification& notification);

    // The type held in item depends on the sender: a Date from the date editor, a std::string from
    // the text editor and a double from the converter.
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

    // The screen's photos and voice notes.
    const std::shared_ptr<TransactionAttachments>& attachments() const { return attachments_; }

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
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    // The path is empty when the button belongs to no row; such a click is ignored.
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    std::shared_ptr<SystemTransactionViewController> self();
    // True for the section listing voice notes; its index is 3 or 4, depending on whether there
    // are photos.
    bool isSoundSection(int section) const;
    void showCashFlow();
    void setDateValue(platform::Date date);
    void leave();

    // Never null, as the constructor puts an empty transaction in place of a missing one.
    std::shared_ptr<Transaction> item_;
    // Set once in the constructor and possibly null, so test it before use.
    std::shared_ptr<TransactionLogic> transactionLogic_;
    // Serves the account row and the converter's output currency. Save takes the account from
    // item_ instead.
    std::shared_ptr<Balance> cashFlow_;
    // The date that Save sends. Change it through setDateValue, which also updates the row.
    platform::Date date_;
    // The text that Save sends. descriptionCell_ merely displays it and is not read back, so both
    // must be set together.
    std::string description_;
    // Null before viewDidLoad; the section and header methods allow for that.
    std::shared_ptr<TransactionAttachments> attachments_;
    std::shared_ptr<UIImageTableViewCell> transactionTypeCell_;
    std::shared_ptr<UIImageTableViewCell> cashFlowCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    // Carries the second sum from loadData to saveButtonClick.
    std::shared_ptr<UICalculatorEditTableViewCell> secondSumCell_;
    std::shared_ptr<UITextEditTableViewCell> dateCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<platform::Button> deleteButton_;
    // Replaced by a new sheet each time deletion is requested.
    std::shared_ptr<platform::ActionSheet> deleteSheet_;
};

} // namespace ledrix
