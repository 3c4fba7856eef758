/*
 * Lists the transaction kinds that suit one money direction and reports the one tapped. The
 * direction fixes the identifiers, loadItems turns them into stored records, and the table methods
 * index that array by row. A tap either notifies the delegate and pops the screen or, with no
 * delegate, opens the kind's editor, which the accessory button opens in both cases.
 */
#include "exchange/import/ofx_transaction_type_list_view_controller.h"

#include "lists/icon_images.h"
#include "lists/payee_view_controller.h"

#include "ui/edit_cells.h"

#include "logic/reference/transaction_type_logic.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

OfxTransactionTypeListViewController::OfxTransactionTypeListViewController(bool isIncome)
    : UIBaseTableViewController(1, 0), isIncome_(isIncome) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("TransactionTypeName"));
}

// The order of the numbers is the order of the rows. Kind 2, the transfer, appears in both lists
// because money can move either way.
std::array<std::int32_t, 4>
OfxTransactionTypeListViewController::typeIdentifiersForDirection(bool isIncome) {
    if (isIncome)
        return {1, 2, 4, 5};
    return {0, 2, 3, 6};
}

void OfxTransactionTypeListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    loadItems();
}

void OfxTransactionTypeListViewController::loadItems() {
    // Emptying the array first lets the method run again without doubling rows. Identifiers with
    // no stored record are skipped, so the list can be shorter than four, and it stays empty
    // without a provider or logic.
    itemsArray_.clear();
    const auto provider = guideDataProvider();
    const auto logic = provider ? provider->getLogicForType<TransactionType>() : nullptr;
    if (logic)
        for (const std::int32_t identifier : typeIdentifiersForDirection(isIncome_))
            if (auto type = logic->getTransactionTypeByIdentifier(identifier))
                itemsArray_.push_back(std::move(type));
    if (tableView())
        tableView()->reloadData();
}

std::shared_ptr<platform::TableViewCell>
OfxTransactionTypeListViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<UIImageTableViewCell>(
        table.dequeueReusableCellWithIdentifier("ClassTypeCell"));
    if (!cell) {
        cell = std::make_shared<UIImageTableViewCell>("ClassTypeCell");
        cell->setClearButtonHidden(true);
    }
    cell->setAccessoryButtonShow(true);
    // The row is checked against the array, which may hold fewer records than there are
    // identifiers.
    if (path.row >= 0 && path.row < static_cast<int>(itemsArray_.size())) {
        const auto& type = itemsArray_[static_cast<std::size_t>(path.row)];
        cell->setImageValue(iconImageForName(type->imageName()));
        cell->setTextString(type->name());
    }
    customizeCell(*cell, path);
    return cell;
}

void OfxTransactionTypeListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(itemsArray_.size()))
        return;
    // A copy of the pointer keeps the record alive even if the delegate's reaction reloads the
    // array.
    const auto type = itemsArray_[static_cast<std::size_t>(path.row)];
    if (!delegate()) {
        openEditor(type);
        return;
    }
    // Holds the screen until the method returns, since the delegate or the pop may drop the last
    // other reference to it.
    const auto keep = sharedFromThis();
    notifyItemSelected(type);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void OfxTransactionTypeListViewController::accessoryButtonClick(
    platform::Button&, std::optional<platform::IndexPath> path) {
    if (!path || path->row < 0 || path->row >= static_cast<int>(itemsArray_.size()))
        return;
    openEditor(itemsArray_[static_cast<std::size_t>(path->row)]);
}

void OfxTransactionTypeListViewController::openEditor(
    const std::shared_ptr<TransactionType>& type) {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<TransactionTypeViewController>(type), true);
}

} // namespace ledrix
