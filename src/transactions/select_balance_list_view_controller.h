// SelectBalanceListViewController: the account picker. It lists the live accounts of the kinds its
// mode allows, grouped by kind under a header with the group's total in the default currency, and
// hands the tapped account (std::shared_ptr<Balance>) back through baseViewControllerItemSelected,
// then pops itself. Leaving by the back button hands nothing back.
//
//   auto picker = std::make_shared<SelectBalanceListViewController>(
//       SelectBalanceListViewController::kCashAccounts);
//   picker->setDelegate(form);
//   picker->setTag(kSecondAccountTag);     // tells several account rows of one opener apart
//   navigationController()->pushViewController(picker, true);
//
// Modes: 0 cash accounts and credit cards, 1 assets, 2 credit cards and liabilities, 3 all four
// kinds; anything else lists nothing. A credit card shows the credit left (limit - balance), in
// mode 2 the balance owed. An account whose balance is not computed yet shows "-", and so does
// its group's total. The lists load on the table's load queue; every change notice of the
// account logic (one per computed balance) asks for a load, and requests merge, so at most one
// load waits behind the running one.
//
// Edit mode (the top bar's Edit, or by itself after the first load when the mode has no account
// at all) lists every group of the mode, each led by an add row, with the soft-deleted accounts
// too; accounts can be opened, deleted and reordered there. The account screen that adds or
// opens an account belongs to the accounts tab, which registers its maker with
// setAccountEditorMaker; until then the add rows and account rows open nothing.
#pragma once

#include "ui/base_view_controller.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class BalanceLogic;
class UICustomSectionHeader;
class UIHelpView;
template <class List> class ListInstaller;

// Makes the account screen for an account in edit mode (`isNew` for one the add row made).
using AccountEditorMaker =
    std::function<std::shared_ptr<UIBaseViewController>(std::shared_ptr<Balance>, bool isNew)>;
void setAccountEditorMaker(AccountEditorMaker maker);
AccountEditorMaker accountEditorMaker();

class SelectBalanceListViewController : public UIBaseTableViewController {
public:
    enum BalanceType : int { kCashAccounts = 0, kAssets = 1, kLiabilities = 2, kAllAccounts = 3 };
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    // The lists of kinds 0 (cash), 1 (credit card), 2 (asset), 3 (liability).
    using KindLists = std::array<Accounts, 4>;

    explicit SelectBalanceListViewController(int balanceType);
    ~SelectBalanceListViewController() override;

    int balanceType() const { return balanceType_; }
    // The kinds the mode shows, in section order.
    static std::vector<std::int32_t> kindsOfBalanceType(int balanceType);
    // The amount a row shows: the credit left for a card outside mode 2, else the balance.
    static double shownSum(const Balance& account, int balanceType);
    // The text of that amount with the account's currency symbol, "-" while not computed.
    static std::string shownSumText(const Balance& account, int balanceType);

    // The kinds of the sections shown now (empty groups close up).
    const std::vector<std::int32_t>& sectionKinds() const { return sectionKinds_; }
    std::shared_ptr<Balance> balanceAtIndexPath(const platform::IndexPath& path) const;
    const std::shared_ptr<UICustomSectionHeader>& headerOfKind(std::int32_t kind) const {
        return headers_[static_cast<std::size_t>(kind)];
    }
    int loadsInstalled() const { return loadsInstalled_; }
    bool isEditMode() const { return editMode_; }
    // The small indicator in the top bar, without text: it spins while a shown group's total
    // waits for a balance still being computed.
    const std::shared_ptr<LoadIndicatorView>& smallIndicator() const { return smallIndicator_; }
    // With rows and an incomplete total the small indicator spins; with no rows the table's
    // own indicator shows.
    void showLoadIndicator();

    void viewDidLoad() override;
    void editButtonClick();
    void doneButtonClick();
    void setEditing(bool editing, bool animated) override;
    // The help overlay of a group (its header's help button, shown in edit mode).
    void showHelpView(const std::string& text);
    void closeHelp();
    const std::shared_ptr<UIHelpView>& helpView() const { return helpView_; }
    // A new account of the kind, on the account screen.
    void addAccountOfKind(std::int32_t kind);
    // The account logic changed or computed a balance: load again.
    void loadArraysTarget();
    void loadArrays();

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
    void showHelpButtons(bool show);
    void pushAccountEditor(std::shared_ptr<Balance> account, bool isNew);
    void installArrays(KindLists lists);

    int balanceType_;
    std::shared_ptr<BalanceLogic> logic_;
    KindLists lists_;
    std::vector<std::int32_t> sectionKinds_;
    std::array<std::shared_ptr<UICustomSectionHeader>, 4> headers_;
    std::unique_ptr<ListInstaller<KindLists>> installer_;
    int loadsInstalled_ = 0;
    std::shared_ptr<UIHelpView> helpView_;
    std::shared_ptr<LoadIndicatorView> smallIndicator_;
    bool editMode_ = false;
    bool firstRun_ = true;
};

} // namespace ledrix
