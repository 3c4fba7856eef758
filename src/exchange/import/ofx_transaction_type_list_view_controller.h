// The kind list of the imported entry editor: the four transaction kinds that fit an entry's
// direction (outgoing: expense, transfer, asset purchase, loan payment; incoming: income,
// transfer, asset sale, loan received). A tap hands the kind to the delegate and closes the list;
// without a delegate, and from a row's accessory button, the kind's editor opens.
//
//   auto kinds = std::make_shared<OfxTransactionTypeListViewController>(entry->isIncome);
//   kinds->setDelegate(editor);
//   navigationController()->pushViewController(kinds, true);
#pragma once

#include "ui/base_view_controller.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ledrix {

class TransactionType;

class OfxTransactionTypeListViewController : public UIBaseTableViewController {
public:
    explicit OfxTransactionTypeListViewController(bool isIncome);

    // The identifiers of the kinds offered for a direction, in the order shown.
    static std::array<std::int32_t, 4> typeIdentifiersForDirection(bool isIncome);

    bool isIncome() const { return isIncome_; }
    const std::vector<std::shared_ptr<TransactionType>>& itemsArray() const { return itemsArray_; }

    void viewDidLoad() override;
    void loadItems();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(itemsArray_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

private:
    void openEditor(const std::shared_ptr<TransactionType>& type);

    bool isIncome_ = false;
    std::vector<std::shared_ptr<TransactionType>> itemsArray_;
};

} // namespace ledrix
