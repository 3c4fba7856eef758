// The budget tab: plan against actual per category of one direction (income or expense) for the
// period chosen on the period bar, under a totals header with the switch between the two lists.
// A category row with sub-categories opens and closes them; a tap on a category opens its budget
// detail, or, in edit mode, the budget line editor. An "Add" row in edit mode starts a new line.
//
// Design notes:
//  1. The lists are computed by the category logic on the table's load queue and installed whole
//     on the main queue (ListInstaller); the data source reads only installed lists.
//  2. A reload requested while the tab is not shown (another tab selected or a screen pushed on
//     top) only sets needLoad; the next appearance loads.
//  3. The open category rows are remembered by category key for the screen's life, so they stay
//     open across reloads and period changes.
//  4. The screen writes nothing: plan lines are changed in the editor, which it opens.
#pragma once

#include "budget/budget_section_header_view.h"
#include "budget/budget_table_header.h"

#include "ui/base_view_controller.h"
#include "ui/list_installer.h"
#include "ui/period_screens.h"
#include "ui/period_view.h"

#include "store/categories.h"

#include "platform/foundation/date.h"
#include "platform/uikit/table_view.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class Button;
}

namespace ledrix {

class BalanceLogic;
class CategoryLogic;
class CurrencyLogic;
class PlanItem;
class PlanItemLogic;
class TransactionLogic;
class UIBaseTableView;
class UICustomSectionHeader;

class BudgetListViewController : public UIBaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public UIPeriodViewDelegate,
                                 public UISelectPeriodTypeDelegate,
                                 public BudgetHeaderSegmentedControlDelegate,
                                 public BudgetSectionHeaderViewDelegate,
                                 public UIBaseViewControllerDelegate,
                                 public PeriodSettingsOwner {
public:
    using Rows = std::vector<std::shared_ptr<BudgetSectionHeaderView>>;

    BudgetListViewController();
    ~BudgetListViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void setLocalizedText();

    // Change notices of the observed logic objects.
    void reload();
    void currencyUpdate();
    // Both lists dropped, the totals zero, the load indicator shown.
    void clearArrays();
    // Queues a load of both lists for the period bar's period.
    void loadArrays();
    void reloadTableHeader();

    void editButtonClick();
    void addButtonClick();
    void periodButtonClick();

    // The list shown: income while the switch is at index 0.
    bool showsIncome() const;
    const std::optional<Rows>& incomeArray() const { return incomeArray_; }
    const std::optional<Rows>& outcomeArray() const { return outcomeArray_; }
    const Rows* shownArray() const;
    const std::vector<std::string>& openItemsArray() const { return openItemsArray_; }
    bool needLoad() const { return needLoad_; }
    bool isEditingList() const;
    // The plan line the editor or the detail gets for a category: see the .cpp.
    std::shared_ptr<PlanItem> planItemToEdit(const std::shared_ptr<Categories>& category,
                                             const std::shared_ptr<BudgetInfo>& line);
    platform::Date beginDate() const;
    platform::Date endDate() const;

    const std::shared_ptr<UIPeriodView>& periodView() const { return periodView_; }
    const std::shared_ptr<BudgetTableViewHeader>& tableHeader() const { return tableHeader_; }
    const std::shared_ptr<UIBaseTableView>& table() const { return table_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<UICustomSectionHeader>& sectionHeader1() const { return sectionHeader1_; }
    const std::shared_ptr<UICustomSectionHeader>& sectionHeader2() const { return sectionHeader2_; }
    // The category row of a section of the table, or none (the "Add" section).
    std::shared_ptr<BudgetSectionHeaderView> rowOfSection(int section) const;

    // Table
    // ----------------------------------------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView& table) override;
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
    platform::TableViewCellEditingStyle
    tableViewEditingStyleForRowAtIndexPath(platform::TableView& table,
                                           const platform::IndexPath& path) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;

    // Delegates ----------------------------------------------------------------------------------
    void periodValueChange() override;
    void didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                         std::optional<platform::Date> endDate) override;
    void segmentedControlValueChanged() override;
    void toggleBudgetSectionHeaderView(BudgetSectionHeaderView& row) override;
    void budgetSectionHeaderViewAccessoryButtonClick(BudgetSectionHeaderView& row) override;
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any&) override {}
    PeriodOwnerKind periodOwnerKind() const override { return PeriodOwnerKind::budgetList; }

private:
    using LoadedLists = std::pair<Categories::CategoryList, Categories::CategoryList>;

    bool isShownOnTop() const;
    void installArrays(LoadedLists lists, platform::Date begin, platform::Date end);
    Rows makeRows(const Categories::CategoryList& categories, platform::Date begin,
                  platform::Date end);
    int sectionOfRow(const BudgetSectionHeaderView& row) const;
    void openCategory(const std::shared_ptr<Categories>& category,
                      const std::shared_ptr<BudgetInfo>& line);

    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::weak_ptr<PlanItemLogic> planItemLogic_;
    std::weak_ptr<CurrencyLogic> currencyLogic_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::weak_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<UIPeriodView> periodView_;
    std::shared_ptr<BudgetTableViewHeader> tableHeader_;
    std::optional<Rows> incomeArray_;
    std::optional<Rows> outcomeArray_;
    std::shared_ptr<UIBaseTableView> table_;
    bool needLoad_ = false;
    std::shared_ptr<UICustomSectionHeader> sectionHeader1_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader2_;
    std::shared_ptr<platform::Button> editButton_;
    std::vector<std::string> openItemsArray_;
    std::optional<platform::Date> customBeginDate_;
    std::optional<platform::Date> customEndDate_;
    std::unique_ptr<ListInstaller<LoadedLists>> installer_;
};

} // namespace ledrix
