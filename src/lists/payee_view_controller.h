// The editors of payees, classes and transaction types, opened from their lists (the accessory
// button, or "+" for a new payee or class). The payee and class editors change the name and
// icon (a payee also its e-mail and description) and delete or restore the record; the
// transaction-type editor changes only the icon.
//
// Each editor works on a copy of the record and writes the copy's values into the record the
// logic keeps only when the save is accepted, so a refused save never shows an unsaved name in
// other lists and Cancel just leaves. Saved records reach the lists through the logic's change
// notice; the editors hand nothing back to their opener.
//
//   navigationController()->pushViewController(std::make_shared<PayeeViewController>(payee), true);
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/action_sheet.h"

#include <any>
#include <memory>

namespace platform {
class Button;
}

namespace ledrix {

class ClassType;
class ClassTypeLogic;
class Payee;
class PayeeLogic;
class TransactionType;
class TransactionTypeLogic;
class UIImageAndTextEditTableViewCell;
class UITextEditTableViewCell;

class PayeeViewController : public UIBaseTableViewController,
                            public UIBaseViewControllerDelegate,
                            public platform::ActionSheetDelegate {
public:
    // An existing payee, or none for a new one.
    explicit PayeeViewController(std::shared_ptr<Payee> payee);

    // The copy being edited.
    const std::shared_ptr<Payee>& item() const { return item_; }
    bool canDelete() const { return canDelete_; }
    const std::shared_ptr<UIImageAndTextEditTableViewCell>& itemCell() const { return itemCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& emailCell() const { return emailCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<platform::Button>& footerButton() const { return footerButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return section == 0 ? 1 : 2;
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override {
        return path.section == 0 ? 60 : 45;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<PayeeViewController> self();
    void leave();

    std::shared_ptr<Payee> stored_;
    std::shared_ptr<Payee> item_;
    std::shared_ptr<UIImageAndTextEditTableViewCell> itemCell_;
    std::shared_ptr<UITextEditTableViewCell> emailCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<PayeeLogic> logic_;
    std::shared_ptr<platform::Button> footerButton_;
    std::shared_ptr<platform::ActionSheet> deleteSheet_;
    bool canDelete_;
    bool first_ = true;
};

class ClassTypeViewController : public UIBaseTableViewController,
                                public UIBaseViewControllerDelegate,
                                public platform::ActionSheetDelegate {
public:
    explicit ClassTypeViewController(std::shared_ptr<ClassType> classType);

    const std::shared_ptr<ClassType>& item() const { return item_; }
    bool canDelete() const { return canDelete_; }
    const std::shared_ptr<UIImageAndTextEditTableViewCell>& itemCell() const { return itemCell_; }
    const std::shared_ptr<platform::Button>& footerButton() const { return footerButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 60;
    }

private:
    std::shared_ptr<ClassTypeViewController> self();
    void leave();

    std::shared_ptr<ClassType> stored_;
    std::shared_ptr<ClassType> item_;
    std::shared_ptr<UIImageAndTextEditTableViewCell> itemCell_;
    std::shared_ptr<ClassTypeLogic> logic_;
    std::shared_ptr<platform::Button> footerButton_;
    std::shared_ptr<platform::ActionSheet> deleteSheet_;
    bool canDelete_;
};

class TransactionTypeViewController : public UIBaseTableViewController,
                                      public UIBaseViewControllerDelegate {
public:
    explicit TransactionTypeViewController(std::shared_ptr<TransactionType> type);

    // The icon chosen so far.
    const std::string& imageName() const { return imageName_; }
    const std::shared_ptr<UIImageAndTextEditTableViewCell>& itemCell() const { return itemCell_; }

    void viewDidLoad() override;
    void saveButtonClick();
    void cancelButtonClick();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 60;
    }

private:
    std::shared_ptr<TransactionTypeViewController> self();
    void leave();

    std::shared_ptr<TransactionType> stored_;
    std::string imageName_;
    std::shared_ptr<UIImageAndTextEditTableViewCell> itemCell_;
    std::shared_ptr<TransactionTypeLogic> logic_;
};

} // namespace ledrix
