// QuickTransactionViewController: quick entry of a paid expense. It opens straight onto the
// category grid, then shows category, account and sum with the number keyboard up; Save stores a
// registered expense dated now with the profile's default class. Backing out of the first grid
// closes quick entry; Cancel stores nothing and leaves no attachment file behind.
//
//   auto quick = std::make_shared<QuickTransactionViewController>();
//   quick->setDelegate(billsTab);          // gets the saved transaction
//   auto navigation = std::make_shared<platform::NavigationController>(quick);
//   billsTab->presentModalViewController(navigation, true);
//
// The account comes from the category (its default account, else the last used one) and can be
// changed on a wheel that slides up from the bottom, or in the account picker when there is no
// account to offer. The sum is stored rounded to cents by the banker's rule, as the form does.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/cash_flow_picker.h"

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace platform {
struct Notification;
}

namespace ledrix {

class AttachmentSession;
class Balance;
class Categories;
class CategoryLogic;
class Transaction;
class TransactionLogic;
class TransactionAttachments;
class UICalculatorEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;

class QuickTransactionViewController : public UIBaseTableViewController,
                                       public UIBaseViewControllerDelegate,
                                       public UICashFlowPickerDelegate {
public:
    static constexpr double kWheelHeight = 200;

    QuickTransactionViewController();
    ~QuickTransactionViewController() override;

    const std::shared_ptr<Transaction>& item() const { return item_; }
    const std::shared_ptr<UIImageTableViewCell>& categoryCell() const { return categoryCell_; }
    const std::shared_ptr<UIImageTableViewCell>& cashFlowCell() const { return cashFlowCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<UICashFlowPicker>& cashFlowPicker() const { return cashFlowPicker_; }
    const std::shared_ptr<TransactionAttachments>& attachments() const { return attachments_; }
    // Whether the account wheel is up.
    bool isCashFlowPickerShown();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // The keyboard is about to come up: the selected row is deselected and the wheel slides down.
    void keyboardWillShow(const platform::Notification& notification);
    void saveButtonClick();
    void cancelButtonClick();
    // The category logic changed: the category row shows the fresh name.
    void updateCategory();
    void showCashFlowPicker();
    void hideCashFlowPicker();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void cashFlowSelected(const std::shared_ptr<Balance>& account) override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                     const platform::IndexPath& path) override;
    std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                    int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table,
                                                            int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    std::shared_ptr<QuickTransactionViewController> self();
    void categorySelected(const std::shared_ptr<Categories>& category);
    void setCashFlowValue(std::shared_ptr<Balance> account);
    void showCategory();
    void close();
    // The kind of the optional section at `section` (description, images or voice), if any.
    int optionalSectionKind(int section) const;

    std::shared_ptr<Transaction> item_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<CategoryLogic> categoryLogic_;
    std::shared_ptr<UICashFlowPicker> cashFlowPicker_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UIImageTableViewCell> cashFlowCell_;
    std::shared_ptr<UIImageTableViewCell> categoryCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<platform::View> menuFooterView_;
    std::shared_ptr<TransactionAttachments> attachments_;
    bool panelClick_ = false;
    bool firstLaunch_ = true;
    bool categoryDidSelected_ = false;
};

} // namespace ledrix
