/*
 * Maps table rows to the accounts of one group and back. In edit mode row 0 is an extra row for
 * adding an account, so account rows shift down by one; the functions that take no editMode flag
 * assume that layout. The table asks which rows can be edited and where a drag may land, then
 * moveAccountInGroup applies the move and renumbers the group.
 */
#include "transactions/account_groups.h"

#include "ui/base_table_view.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "store/text_lookup.h"

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace ledrix {

int rowsOfAccountGroup(const AccountGroup& group, bool editMode) {
    return static_cast<int>(group.size()) + (editMode ? 1 : 0);
}

std::shared_ptr<Balance> accountOfGroupRow(const AccountGroup& group, int row, bool editMode) {
    // With three accounts in edit mode, row 3 gives index 2, the last account. Row 0 gives -1,
    // which the range check turns into null.
    const int index = editMode ? row - 1 : row;
    if (index < 0 || index >= static_cast<int>(group.size()))
        return nullptr;
    return group[static_cast<std::size_t>(index)];
}

bool canEditAccountGroupRow(const AccountGroup& group, int row, bool editMode) {
    if (!editMode)
        return false;
    if (row == 0)
        return true;
    // Null covers rows outside the group; deleted accounts can't be edited either.
    const auto account = accountOfGroupRow(group, row, editMode);
    return account && !account->isDeleted();
}

platform::TableViewCellEditingStyle editingStyleOfAccountGroupRow(int row) {
    return row == 0 ? platform::TableViewCellEditingStyle::None
                    : platform::TableViewCellEditingStyle::Delete;
}

// Keeps a drag inside its own section and below the add row: another section sends the row back to
// its start, and row 0 becomes row 1.
platform::IndexPath accountGroupMoveTarget(const platform::IndexPath& from,
                                           const platform::IndexPath& proposed) {
    if (proposed.section != from.section)
        return from;
    if (proposed.row == 0)
        return {from.section, 1};
    return proposed;
}

bool moveAccountInGroup(AccountGroup& group, int fromRow, int toRow, BalanceLogic* logic) {
    const int source = fromRow - 1;
    const int target = toRow - 1;
    if (source < 0 || target < 0 || source >= static_cast<int>(group.size()) ||
        target >= static_cast<int>(group.size()))
        return false;
    auto moved = group[static_cast<std::size_t>(source)];
    // target is the position after removal. Moving row 1 to row 3 in A, B, C gives source 0 and
    // target 2: erasing leaves B, C, and inserting at 2 gives B, C, A.
    group.erase(group.begin() + source);
    group.insert(group.begin() + target, moved);
    // Every account is renumbered from 0, since a move shifts its neighbours too. With a null
    // logic the new numbers are set on the objects but not passed on.
    for (std::size_t index = 0; index < group.size(); ++index) {
        group[index]->setIndexNumber(static_cast<std::int32_t>(index));
        if (logic)
            logic->editIndex(group[index]);
    }
    return true;
}

std::shared_ptr<UIBaseTableViewCell> makeAccountGroupAddRow(std::function<void()> add,
                                                            const void* owner) {
    auto row = std::make_shared<UIBaseTableViewCell>("BalanceAddCell");
    row->setBackgroundView(std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("balanceCellBackground.png")));
    row->setShowLine(false);
    auto title = std::make_shared<platform::Label>(platform::Rect{45, 17, 200, 30});
    title->setText(localizedString("AddButtonTitle"));
    title->setFont(UIConfiguration::systemFont());
    title->setTextColor(UIConfiguration::systemWhiteColor());
    title->setBackgroundColor(platform::Color::clearColor());
    row->contentView()->addSubview(title);
    auto button = UIConfiguration::addButtonWithFrame({5, 17, 30, 30}, false);
    // add must hold a callable, because the tap invokes it unchecked.
    button->addAction([add = std::move(add)](platform::Control&) { add(); },
                      platform::ControlEventTouchUpInside, owner);
    row->contentView()->addSubview(button);
    return row;
}

} // namespace ledrix
