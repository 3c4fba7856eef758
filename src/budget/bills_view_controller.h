// BillsViewController: the bills tab, the first screen a user sees. It lists the bills of the
// month the calendar shows (or of the days picked in it): every overdue planned occurrence, the
// planned and automatic occurrences due, and the paid (posted and imported) transactions, with a
// count and net total per group. Two modes, switched by the fold button under the calendar and
// kept in the profile's settings:
//  - calendar mode: the month calendar is open and the table is one flat list of the filter
//    chosen last, named by a small label under the calendar;
//  - list mode: the calendar is folded, the four-segment filter and a search bar head the table,
//    and the groups are sections under coloured headers that carry the totals.
// The check button of a row pays an occurrence or takes a payment back; "+" opens the
// transaction form (on the picked day), the quick-entry button the quick entry, a row its form.
//
// Design notes (invariants):
//  1. The lists live in one immutable snapshot (BillsLists) that only the main thread reads and
//     replaces, whole. Database work runs on the table's serial load queue and hands its result
//     back to the main queue, which installs it only while the calendar still shows the window
//     the load was made for; a load overtaken by a page turn is dropped and the load indicator
//     stays up for the newer one.
//  2. Restricting the month lists to a span, the section totals and the calendar marks work on
//     the lists in memory only.
//  3. While pay or undo actions are in flight (paymentsInFlight > 0) the screen is off the
//     transaction logic's observer list and its rows ask for no overdue recount; it registers
//     again when the last one has finished.
//  4. Touches are blocked by one flag while a search runs, released when the latest search
//     delivers or the search ends; never counted.
#pragma once

#include "budget/bills_calendar_view.h"
#include "budget/pay_cue_period_view.h"

#include "ui/base_table_view.h"
#include "ui/base_view_controller.h"

#include "logic/transactions/transaction_logic.h"

#include "platform/uikit/search_bar.h"
#include "platform/uikit/search_display_controller.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class CategoryLogic;
class PayCueCheckButton;
class PayCueSectionHeader;

class BillsViewController : public UIBaseViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public UIBillsCalendarViewDelegate,
                            public PayCuePeriodViewDelegate,
                            public platform::SearchBarDelegate,
                            public platform::SearchDisplayDelegate,
                            public TransactionLogicDelegate,
                            public UIBaseViewControllerDelegate {
public:
    using Transactions = TransactionLogic::Transactions;

    // The lists of the screen, replaced whole (see the notes).
    struct BillsLists {
        // The month lists of the calendar window, ascending by date.
        Transactions calendarOverdue, calendarPlanned, calendarRegistered;
        // The shown lists: overdue and due soon ascending, paid newest first.
        Transactions overdue, planned, registered;
        // Calendar mode only: the flat list of the filter.
        Transactions all;
    };
    // A group's header text parts.
    struct SectionTotal {
        int count = 0;
        double income = 0;
        double expense = 0;
    };

    BillsViewController();
    ~BillsViewController() override;
    // Registers the screen with its logics (needs the shared pointer).
    void attachLogic();

    // Lifecycle -------------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void refreshGui();
    void setLocalizedText();

    // Loading ---------------------------------------------------------------------------------
    void changed();
    void dataChanged();
    void loadData();
    void loadArrays();
    void reloadSectionHeaders();
    void loadCells();
    void reloadCells();
    void clearData();
    void clearLogic();
    bool isChanged() const { return changed_; }

    // The header text "%@ (%d): %@" of a group; the net is income minus expense, rounded once.
    static std::string stringWithTitle(const std::string& title, const SectionTotal& total,
                                       const std::optional<std::string>& currencySymbol);
    // Totals of a shown list by the group's test (sectionType 0 paid, 1 due soon, 2 overdue).
    static SectionTotal sectionTotal(const Transactions& list, int sectionType, platform::Date now);
    // The items of an ascending list dated from `begin` to the last second of `end`'s day,
    // newest first.
    static Transactions getTransactionsFrom(platform::Date begin, platform::Date end,
                                            const Transactions& list);
    // Whether an ascending list holds an item in the span other than an opening balance or a
    // balance adjustment.
    static bool isContainedTransactionFrom(platform::Date begin, platform::Date end,
                                           const Transactions& list);

    // Controls --------------------------------------------------------------------------------
    void segmentedControlValueChanged();
    void calendarFoldingButtonClick();
    void periodValueChange() override;
    void clearCalendarPeriod() override;
    void calendarViewSelectedCellsChanged(UIBillsCalendarView& calendar) override;
    void calendarViewPeriodChanged(UIBillsCalendarView& calendar) override;

    // Actions ---------------------------------------------------------------------------------
    void checkButtonClick(PayCueCheckButton& button);
    void addButtonClick();
    void quickTransactionButtonClick();
    void showTransactionWindowController(const std::shared_ptr<Transaction>& item);
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    // The date "+" gives a new transaction now.
    platform::Date newTransactionDate() const;

    // Table -----------------------------------------------------------------------------------
    std::shared_ptr<Transaction> getItem(const platform::IndexPath& path) const;
    // The list a section of the bills table shows, with its section type; none for no section.
    struct SectionContent {
        const Transactions* list = nullptr;
        int sectionType = -1;
    };
    SectionContent sectionContent(int section) const;
    int numberOfSectionsInTableView(platform::TableView& table) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 65;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    platform::TableViewCellEditingStyle
    tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                           const platform::IndexPath&) override {
        return platform::TableViewCellEditingStyle::None;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

    // Search ----------------------------------------------------------------------------------
    void createSearchBar();
    void deleteSearchBar();
    void startSearch(const std::string& text);
    void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
    void searchDisplayControllerWillBeginSearch(platform::SearchDisplayController&) override;
    void searchDisplayControllerWillEndSearch(platform::SearchDisplayController&) override;
    bool searchDisplayControllerShouldReloadTableForSearchString(platform::SearchDisplayController&,
                                                                 const std::string&) override {
        return false;
    }
    void searchDisplayControllerDidShowSearchResultsTableView(platform::SearchDisplayController&,
                                                              platform::TableView&) override;
    void searchDisplayControllerWillHideSearchResultsTableView(platform::SearchDisplayController&,
                                                               platform::TableView&) override;
    void searchCompleted(const Transactions& found) override;
    bool isSearchActive() const;
    bool touchesBlockedBySearch() const { return touchesBlocked_; }

    // State, for the shell and tests ------------------------------------------------------------
    const std::shared_ptr<const BillsLists>& lists() const { return lists_; }
    const Transactions& searchResultArray() const { return searchResultArray_; }
    bool calendarShow() const;
    int filter() const;
    int paymentsInFlight() const { return countRemoveTransactionTarget_; }
    const std::shared_ptr<UIBillsCalendarView>& calendarView() const { return calendarView_; }
    const std::shared_ptr<PayCuePeriodView>& periodView() const { return periodView_; }
    const std::shared_ptr<PayCueSegmentedControll>& segmentedControl() const {
        return segmentedControl_;
    }
    const std::shared_ptr<UIBaseTableView>& table() const { return table_; }
    const std::shared_ptr<platform::Label>& filterLabel() const { return filterLabel_; }
    const std::shared_ptr<platform::Button>& calendarFoldingButton() const {
        return calendarFoldingButton_;
    }
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<platform::Button>& quickTransactionButton() const {
        return quickTransactionButton_;
    }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<platform::SearchDisplayController>& searchController() const {
        return searchController_;
    }
    const std::shared_ptr<platform::ImageView>& notFoundView() const { return notFoundView_; }
    const std::shared_ptr<PayCueSectionHeader>& overdueSectionHeader() const {
        return overdueSectionHeader_;
    }
    const std::shared_ptr<PayCueSectionHeader>& plannedSectionHeader() const {
        return plannedSectionHeader_;
    }
    const std::shared_ptr<PayCueSectionHeader>& registeredSectionHeader() const {
        return registeredSectionHeader_;
    }
    const std::shared_ptr<TransactionLogic>& transactionLogic() const { return transactionLogic_; }

private:
    std::shared_ptr<BillsViewController> self();
    double tableTop() const;
    void installLists(BillsLists lists);
    // Moves an item between the lists after a pay or undo (prepared P, final Q).
    void replaceTransactionFromArray(const std::shared_ptr<Transaction>& prepared,
                                     const std::shared_ptr<Transaction>& final);
    void finishPayment(const std::shared_ptr<Transaction>& prepared,
                       const std::shared_ptr<Transaction>& final, std::weak_ptr<platform::Button>);
    void releaseSearchTouches();
    void showNotFoundViewIfNeed(platform::TableView* resultsTable);
    void logEvent(const std::string& name);
    std::optional<std::string> defaultCurrencySymbol() const;

    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<CategoryLogic> categoryLogic_;
    std::shared_ptr<UIBillsCalendarView> calendarView_;
    std::shared_ptr<PayCuePeriodView> periodView_;
    std::shared_ptr<PayCueSegmentedControll> segmentedControl_;
    std::shared_ptr<UIBaseTableView> table_;
    std::shared_ptr<PayCueSectionHeader> overdueSectionHeader_;
    std::shared_ptr<PayCueSectionHeader> plannedSectionHeader_;
    std::shared_ptr<PayCueSectionHeader> registeredSectionHeader_;
    std::shared_ptr<platform::ImageView> calendarBottomView_;
    std::shared_ptr<platform::Button> calendarFoldingButton_;
    std::shared_ptr<platform::Button> addButton_;
    std::shared_ptr<platform::Button> quickTransactionButton_;
    std::shared_ptr<platform::Label> filterLabel_;
    std::shared_ptr<platform::SearchBar> searchBar_;
    std::shared_ptr<platform::SearchDisplayController> searchController_;
    std::shared_ptr<platform::ImageView> notFoundView_;
    std::shared_ptr<platform::Label> notFoundLabel_;
    std::shared_ptr<const BillsLists> lists_;
    Transactions searchResultArray_;
    bool changed_ = false;
    int countRemoveTransactionTarget_ = 0;
    bool searchActive_ = false;
    // A search of the text now in the bar has delivered its results: only then may the overlay
    // say that nothing was found.
    bool searchDelivered_ = false;
    bool touchesBlocked_ = false;
};

} // namespace ledrix
