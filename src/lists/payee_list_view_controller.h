// The pick lists of payees, classes and transaction types: a form pushes one with itself as
// delegate, and a row tap hands the record back (std::shared_ptr<Payee>, <ClassType> or
// <TransactionType>) through baseViewControllerItemSelected with the list as sender, then the
// list closes. Each row's accessory button opens the record's editor; the payee and class lists
// add records with "+". The lists reload whenever their logic reports a change; deleted records
// are never offered.
//
//   auto payees = std::make_shared<PayeeListViewController>();
//   payees->setDelegate(form);
//   navigationController()->pushViewController(payees, true);
//
// The transaction-type list shows the seven types a user picks: expense, income and transfer,
// then a "more" row that opens to show the other four.
#pragma once

#include "ui/base_view_controller.h"

#include "store/base_logic.h"

#include <any>
#include <memory>
#include <string>

namespace ledrix {

class MoreTableViewCell;
class UIImageTableViewCell;

// The shared part of the payee and class lists: rows loaded on the table's load queue, one
// section of icon-and-name rows with accessory buttons, "+" for a new record.
class GuideListViewController : public UIBaseTableViewController {
public:
    using Records = BaseLogic::Records;

    const Records& itemsArray() const { return itemsArray_; }
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<BaseLogic>& logic() const { return logic_; }

    void viewDidLoad() override;
    // Loads the rows again (the logic's change notice).
    void loadItems();
    virtual void addButtonClick();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

    ~GuideListViewController() override;

protected:
    GuideListViewController(std::string titleKey, std::string cellIdentifier);
    void setLogic(std::shared_ptr<BaseLogic> logic) { logic_ = std::move(logic); }
    // The live records, in list order (load queue).
    virtual Records loadRecords() = 0;
    // The record as the receiver gets it.
    virtual std::any resultFor(const std::shared_ptr<BaseObject>& record) const = 0;
    // The editor of a record (none: a new one).
    virtual std::shared_ptr<UIBaseViewController>
    editorFor(const std::shared_ptr<BaseObject>& record) const = 0;
    void pickRecord(const std::shared_ptr<BaseObject>& record);
    void editRecord(const std::shared_ptr<BaseObject>& record);
    void installItems(Records items);

private:
    std::string cellIdentifier_;
    std::shared_ptr<BaseLogic> logic_;
    Records itemsArray_;
    std::shared_ptr<platform::Button> addButton_;
};

class PayeeListViewController : public GuideListViewController {
public:
    PayeeListViewController();

protected:
    Records loadRecords() override;
    std::any resultFor(const std::shared_ptr<BaseObject>& record) const override;
    std::shared_ptr<UIBaseViewController>
    editorFor(const std::shared_ptr<BaseObject>& record) const override;
};

class ClassTypeListViewController : public GuideListViewController {
public:
    ClassTypeListViewController();

protected:
    Records loadRecords() override;
    std::any resultFor(const std::shared_ptr<BaseObject>& record) const override;
    std::shared_ptr<UIBaseViewController>
    editorFor(const std::shared_ptr<BaseObject>& record) const override;
};

class TransactionTypeListViewController : public UIBaseTableViewController {
public:
    using Records = BaseLogic::Records;

    TransactionTypeListViewController();
    ~TransactionTypeListViewController() override;

    const Records& itemsArray() const { return itemsArray_; }
    const std::shared_ptr<MoreTableViewCell>& moreCell() const { return moreCell_; }

    void viewDidLoad() override;
    void loadItems();
    // The type a row shows; none for the "more" row.
    std::shared_ptr<BaseObject> recordAt(const platform::IndexPath& path) const;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    void toggleMore();

    std::shared_ptr<BaseLogic> logic_;
    Records itemsArray_;
    std::shared_ptr<MoreTableViewCell> moreCell_;
};

} // namespace ledrix
