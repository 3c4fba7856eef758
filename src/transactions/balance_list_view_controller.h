// BalanceListViewController: the accounts tab. It lists the profile's accounts grouped by kind
// (cash, credit card, asset, liability) under headers with the group's total, and over them the
// totals control with the assets, the liabilities and the net balance in the default currency;
// the control also chooses the groups shown (0 cash and assets, 1 cards and liabilities, 2 all).
//
//   ShellScreens screens = shellScreens();
//   screens.balanceList = [] { return std::make_shared<BalanceListViewController>(); };
//
// Edit mode (the top-right button, or by itself when the chosen view has no account) lists
// every group of the view, each led by an add row, with the soft-deleted accounts after the live
// ones; accounts are added, opened in the editor, deleted and reordered there. A one-line status
// over the title says that balances are still being computed, or how a bank download went.
//
// Loads: the four lists load on the table's load queue through a ListInstaller, so a burst of
// notices (one per computed balance) costs one load; the screen registers with each logic once.
#pragma once

#include "transactions/balance_table_view_cell.h"

#include "ui/base_view_controller.h"

#include "logic/accounts/balance_logic_delegate.h"

#include "platform/uikit/alert_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class Balance;
class BalanceLogic;
class CurrencyLogic;
class TransactionLogic;
class UICustomSectionHeader;
class UIHelpView;
class UISyncButton;
template <class List> class ListInstaller;

class BalanceListViewController : public UIBaseTableViewController,
                                  public BalanceLogicDelegate,
                                  public BalanceSegmentedControlDelegate,
                                  public platform::AlertViewDelegate {
public:
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    // The lists of kinds 0 (cash), 1 (credit card), 2 (asset), 3 (liability).
    using KindLists = std::array<Accounts, 4>;

    BalanceListViewController();
    ~BalanceListViewController() override;

    // The kinds a view lists, in section order.
    static std::vector<std::int32_t> kindsOfView(int selectedIndex);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void setLocalizedText();

    void dataChanged();
    void loadArrays();
    void loadSectionHeaders();
    void reloadTableView();
    void showLoadIndicator();
    void showStatusDownload();

    void editDoneButtonClick();
    void editButtonClick();
    void doneButtonClick();
    bool isEditMode() const { return editMode_; }
    bool automaticEdit() const { return automaticEdit_; }
    // A new account of the kind, in the editor.
    void addAccountOfKind(std::int32_t kind);

    void showHelp(const std::string& text);
    void closeHelp();
    void updateButtonClick();
    void ofxInfoButtonClick(BalanceTableViewCell& cell);
    // The answer to the Direct Connect offer.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    // BalanceLogicDelegate
    void balanceChange() override;
    void directConnectSyncBegin() override;
    void directConnectSyncCompleteAndShowText(const std::string& text) override;
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override;
    // BalanceSegmentedControlDelegate
    void segmentedControlSelectedIndex(BalanceSegmentedControl& control, int index) override;

    // What the screen shows.
    const std::shared_ptr<BalanceSegmentedControl>& picker() const { return picker_; }
    const std::shared_ptr<UICustomSectionHeader>& headerOfKind(std::int32_t kind) const {
        return headers_[static_cast<std::size_t>(kind)];
    }
    const std::shared_ptr<platform::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<UISyncButton>& updateButton() const { return updateButton_; }
    const std::shared_ptr<platform::Button>& actionButton() const { return actionButton_; }
    const std::shared_ptr<UIHelpView>& helpView() const { return helpView_; }
    const KindLists& lists() const { return lists_; }
    // The kinds of the sections shown now.
    std::vector<std::int32_t> sectionKinds() const;
    std::shared_ptr<Balance> balanceAtIndexPath(const platform::IndexPath& path) const;
    int loadsInstalled() const { return loadsInstalled_; }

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
    bool tableViewCanEditRowAtIndexPath(platform::TableView& table,
                                        const platform::IndexPath& path) override;
    bool tableViewCanMoveRowAtIndexPath(platform::TableView& table,
                                        const platform::IndexPath& path) override;
    platform::TableViewCellEditingStyle
    tableViewEditingStyleForRowAtIndexPath(platform::TableView& table,
                                           const platform::IndexPath& path) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override;
    platform::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        platform::TableView& table, const platform::IndexPath& from,
        const platform::IndexPath& proposed) override;
    void tableViewMoveRowAtIndexPathToIndexPath(platform::TableView& table,
                                                const platform::IndexPath& from,
                                                const platform::IndexPath& to) override;

private:
    // Places the table below the totals control, down to the bottom of the view as it is now
    // (the view is resized to the room above the tab bar after it loaded).
    void layoutTableView();
    std::shared_ptr<BalanceListViewController> self();
    void installArrays(KindLists lists);
    void finishBalanceRecalculation();
    void setEditMode(bool on);
    void showActionButtonImage();
    bool allHeadersCalculated() const;
    void fadeOutStatus(double duration);
    // This screen is the top of its stack in the selected tab (or stands alone).
    bool isFrontScreen() const;
    const Accounts& sourceArray(int section) const;
    void pushAccountScreen(std::shared_ptr<Balance> account, bool editing, bool isNew,
                           int contentType);

    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<CurrencyLogic> currencyLogic_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    KindLists lists_;
    std::array<std::shared_ptr<UICustomSectionHeader>, 4> headers_;
    std::shared_ptr<BalanceSegmentedControl> picker_;
    std::shared_ptr<UIHelpView> helpView_;
    std::shared_ptr<platform::Button> actionButton_;
    std::shared_ptr<UISyncButton> updateButton_;
    std::shared_ptr<platform::Label> statusLabel_;
    // The key of the status line's text, written again after a language change.
    std::string statusKey_;
    std::unique_ptr<ListInstaller<KindLists>> installer_;
    bool edit_ = false;
    bool changed_ = false;
    bool automaticEdit_ = false;
    bool editMode_ = false;
    bool observing_ = false;
    int loadsInstalled_ = 0;
};

} // namespace ledrix
