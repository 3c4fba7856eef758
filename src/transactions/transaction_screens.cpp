#include "transactions/transaction_screens.h"

#include "transactions/select_balance_list_view_controller.h"

#include "lists/category_view_controller.h"

namespace ledrix {

void registerTransactionScreens() {
    auto pickers = categoryEditorPickers();
    pickers.accountPicker = [] {
        return std::make_shared<SelectBalanceListViewController>(
            SelectBalanceListViewController::kCashAccounts);
    };
    setCategoryEditorPickers(std::move(pickers));
}

} // namespace ledrix
