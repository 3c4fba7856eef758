// The four groups the account lists show (cash, credit cards, assets, liabilities): the string
// keys of each group's header title and of its help text, and the rows of one group's section.
//
// In edit mode a group's first row is its Add row and the accounts follow it; otherwise the rows
// are the accounts. Accounts move only within their group and never above the Add row; a move
// numbers the group's accounts again in their new order and stores each.
#pragma once

#include "store/balance.h"

#include "platform/uikit/index_path.h"
#include "platform/uikit/table_view_cell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ledrix {

class UIBaseTableViewCell;

inline const char* accountGroupTitleKey(std::int32_t kind) {
    switch (kind) {
    case Balance::kCash:
        return "BalanceCategoryCashFlow";
    case Balance::kCreditCard:
        return "BalanceCategoryCreditCard";
    case Balance::kAsset:
        return "BalanceCategoryOtherTotalAssets";
    default:
        return "BalanceCategoryOtherLiabilities";
    }
}

inline const char* accountGroupHelpKey(std::int32_t kind) {
    switch (kind) {
    case Balance::kCash:
        return "BalanceSectionHelp_1";
    case Balance::kCreditCard:
        return "BalanceSectionHelp_5";
    case Balance::kAsset:
        return "BalanceSectionHelp_3";
    default:
        return "BalanceSectionHelp_4";
    }
}

class BalanceLogic;

using AccountGroup = std::vector<std::shared_ptr<Balance>>;

int rowsOfAccountGroup(const AccountGroup& group, bool editMode);
// The account of a row, or null for the Add row and rows past the end.
std::shared_ptr<Balance> accountOfGroupRow(const AccountGroup& group, int row, bool editMode);
// The Add row and every account not deleted can be edited (and so, but the Add row, moved).
bool canEditAccountGroupRow(const AccountGroup& group, int row, bool editMode);
platform::TableViewCellEditingStyle editingStyleOfAccountGroupRow(int row);
// Where a row dragged from `from` lands when dropped at `proposed`.
platform::IndexPath accountGroupMoveTarget(const platform::IndexPath& from,
                                           const platform::IndexPath& proposed);
// Moves the account of row `fromRow` to row `toRow` (rows of edit mode); false when either row is
// not an account row.
bool moveAccountInGroup(AccountGroup& group, int fromRow, int toRow, BalanceLogic* logic);
// The Add row: "Add" beside a "+" whose tap calls `add`; `owner` is the screen the tap's action
// belongs to.
std::shared_ptr<UIBaseTableViewCell> makeAccountGroupAddRow(std::function<void()> add,
                                                            const void* owner);

} // namespace ledrix
