// The transactions of one budget category and flow in a period chosen on the period bar, each
// row with its pay (conduct) or roll-back button and "+" for a new transaction of the category;
// or, in duplicates mode, the stored transactions that may duplicate one entry of a statement
// being imported, of which the user picks one.
//
//   auto list = std::make_shared<TransactionListViewController>();
//   list->setCategory(food);
//   list->setIsIncome(false);
//   list->setPeriod(UIPeriodView::kMonth, march1, march31);
//   navigationController()->pushViewController(list, true);
//
// Design notes:
//  1. The list is computed on the table's load queue and replaces `array` whole on the main
//     queue; a load whose period is no longer the bar's does not replace it.
//  2. While a pay or roll-back is in progress the screen does not observe the transaction logic,
//     so the operation's own change notice does not reload the list in the middle of it.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/period_screens.h"
#include "ui/period_view.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <vector>

namespace ledrix {

class Categories;
class PayCueCheckButton;
class Transaction;
class TransactionLogic;
struct OfxTransaction;

// The statement reader of an import as the duplicates list uses it: it recomputes the possible
// duplicates of its entries. The statement import makes its reader answer it.
class ConfirmationTransactionsSource {
public:
    virtual ~ConfirmationTransactionsSource() = default;
    virtual void reloadConfirmationTransactionsArray() = 0;
};

class TransactionListViewController : public UIBaseTableViewController,
                                      public UIPeriodViewDelegate,
                                      public UISelectPeriodTypeDelegate,
                                      public UIBaseViewControllerDelegate,
                                      public PeriodSettingsOwner {
public:
    // Category mode, on the budget's period kind.
    TransactionListViewController();
    // Duplicates mode for an import entry and its statement reader.
    TransactionListViewController(std::shared_ptr<OfxTransaction> ofxTransaction,
                                  std::shared_ptr<ConfirmationTransactionsSource> ofxParser);
    ~TransactionListViewController() override;

    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> category) { category_ = std::move(category); }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }
    // Selects the period (kind, begin, end) on the period bar.
    void setPeriod(int kind, std::optional<platform::Date> beginDate,
                   std::optional<platform::Date> endDate);
    bool forOfx() const { return forOfx_; }
    // The transactions shown in category mode.
    const std::vector<std::shared_ptr<Transaction>>& array() const { return array_; }
    // The import entries shown in duplicates mode.
    const std::vector<std::shared_ptr<OfxTransaction>>& ofxArray() const { return ofxArray_; }
    const std::shared_ptr<UIPeriodView>& periodView() const { return periodView_; }
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    int countRemoveTransactionTarget() const { return countRemoveTransactionTarget_; }
    // The transaction a row shows.
    std::shared_ptr<Transaction> transactionAt(int row) const;

    void viewDidLoad() override;
    void updateLogic();
    void loadArrays();
    void addButtonClick();
    void periodButtonClick();
    void checkButtonClick(PayCueCheckButton& sender);
    // The date "+" gives a new transaction in the period shown (see the .cpp).
    platform::Date newTransactionDate() const;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(forOfx_ ? ofxArray_.size() : array_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 65;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

    void periodValueChange() override;
    void didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                         std::optional<platform::Date> endDate) override;
    void baseViewControllerItemSelected(UIBaseViewController&, const std::any&) override {}
    PeriodOwnerKind periodOwnerKind() const override { return PeriodOwnerKind::transactionList; }

private:
    void observeTransactions();
    void reloadList();
    void openTransaction(const std::shared_ptr<Transaction>& transaction);
    std::shared_ptr<TransactionListViewController> self();

    std::shared_ptr<Categories> category_;
    bool isIncome_ = false;
    std::vector<std::shared_ptr<Transaction>> array_;
    std::vector<std::shared_ptr<OfxTransaction>> ofxArray_;
    std::shared_ptr<UIPeriodView> periodView_;
    bool forOfx_ = false;
    std::shared_ptr<OfxTransaction> ofxTransaction_;
    std::shared_ptr<ConfirmationTransactionsSource> ofxParser_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    int countRemoveTransactionTarget_ = 0;
    std::shared_ptr<platform::Button> addButton_;
};

} // namespace ledrix
