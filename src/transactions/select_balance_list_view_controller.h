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
#pragma once

#include "ui/base_view_controller.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class BalanceLogic;
class UICustomSectionHeader;
template <class List> class ListInstaller;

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

    void viewDidLoad() override;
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

private:
    void installArrays(KindLists lists);

    int balanceType_;
    std::shared_ptr<BalanceLogic> logic_;
    KindLists lists_;
    std::vector<std::int32_t> sectionKinds_;
    std::array<std::shared_ptr<UICustomSectionHeader>, 4> headers_;
    std::unique_ptr<ListInstaller<KindLists>> installer_;
    int loadsInstalled_ = 0;
};

} // namespace ledrix
