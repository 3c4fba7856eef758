// The budget line editor: amount, repeat period with first and last period, currency, class and
// payee of the budget of one category. It works on a proposed line (a fresh, unsaved PlanItem
// made by PlanItemLogic::planItemForCategory) that the period screens change in place; Save hands
// it to PlanItemLogic::savePlanItem, which stores it as a new line and trims the category's older
// lines around it, so Cancel leaves the stored budget untouched. Delete removes every line of the
// category.
//
//   // edit mode, for a category of the budget tab
//   auto editor = std::make_shared<BudgetItemEditViewController>(
//       plans->planItemForCategory(*food, periodBegin), food);
//   // new-line mode: the category grid of the flow opens at once
//   auto fresh = std::make_shared<BudgetItemEditViewController>(Categories::kFlowIncome);
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/action_sheet.h"

#include <cstdint>
#include <memory>

namespace ledrix {

class Categories;
class CategoryLogic;
class ClassType;
class Currency;
class CurrencyTableViewCell;
class Payee;
class PlanItem;
class PlanItemLogic;
class TransactionLogic;
class CurrencyLogic;
class UICalculatorEditTableViewCell;
class UIImageTableViewCell;

class BudgetItemEditViewController : public UIBaseTableViewController,
                                     public UIBaseViewControllerDelegate,
                                     public platform::ActionSheetDelegate {
public:
    enum class Row { category, sum, period, currency, classType, payee };
    static constexpr int kDeleteSheetTag = 616;

    // Edit mode for a category and its proposed line.
    BudgetItemEditViewController(std::shared_ptr<PlanItem> planItem,
                                 std::shared_ptr<Categories> category);
    // New-line mode for a flow: 1 income, 2 expense.
    explicit BudgetItemEditViewController(std::int32_t flowType);
    ~BudgetItemEditViewController() override;

    const std::shared_ptr<Categories>& item() const { return item_; }
    const std::shared_ptr<PlanItem>& planItem() const { return planItem_; }
    bool isEditing() const { return isEditing_; }
    std::int32_t categoryFlowType() const { return categoryFlowType_; }
    Row rowAt(const platform::IndexPath& path) const;
    std::optional<platform::IndexPath> indexPathOfRow(Row row) const;

    const std::shared_ptr<UIImageTableViewCell>& categoryCell() const { return categoryCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UIBaseTableViewCell>& periodicityCell() const { return periodicityCell_; }
    const std::shared_ptr<CurrencyTableViewCell>& currencyCell() const { return currencyCell_; }
    const std::shared_ptr<UIImageTableViewCell>& classTypeCell() const { return classTypeCell_; }
    const std::shared_ptr<UIImageTableViewCell>& payeeCell() const { return payeeCell_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Shows the line text and re-fetches category, class and payee by key.
    void transactionsUpdated();

    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void categoryClearButtonClick();
    void payeeClearButtonClick();
    void backButtonClick() override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 46;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

private:
    void makeCells();
    void loadData();
    void pushCategoryGrid();
    void pushScreen(const std::shared_ptr<UIBaseViewController>& screen);
    void showCategory(const std::shared_ptr<Categories>& category);
    void setClassTypeValue(const std::shared_ptr<ClassType>& classType);
    void setPayeeValue(const std::shared_ptr<Payee>& payee);
    void popSelf();

    std::shared_ptr<Categories> item_;
    std::shared_ptr<PlanItem> planItem_;
    bool isEditing_ = false;
    bool firstLaunch_ = true;
    std::int32_t categoryFlowType_ = 2;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::weak_ptr<CurrencyLogic> currencyLogic_;
    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::weak_ptr<PlanItemLogic> planItemLogic_;
    std::shared_ptr<UIImageTableViewCell> categoryCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UIBaseTableViewCell> periodicityCell_;
    std::shared_ptr<CurrencyTableViewCell> currencyCell_;
    std::shared_ptr<UIImageTableViewCell> classTypeCell_;
    std::shared_ptr<UIImageTableViewCell> payeeCell_;
    std::shared_ptr<ClassType> classType_;
    std::shared_ptr<Payee> payee_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<platform::ActionSheet> deleteSheet_;
};

} // namespace ledrix
