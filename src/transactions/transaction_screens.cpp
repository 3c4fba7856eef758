/*
 * Hooks the account screens into the registries of other screens as factory functions, so that
 * each screen is built only when one of these functions is called.
 */
#include "transactions/transaction_screens.h"

#include "transactions/balance_list_view_controller.h"
#include "transactions/balance_view_controller.h"
#include "transactions/select_balance_list_view_controller.h"

#include "lists/category_view_controller.h"

#include "shell/shell_screens.h"

namespace ledrix {

void registerTransactionScreens() {
    // The current set is fetched, one entry replaced and the whole set stored again, so entries
    // registered earlier survive. The shell screens below are handled the same way.
    auto pickers = categoryEditorPickers();
    pickers.accountPicker = [] {
        return std::make_shared<SelectBalanceListViewController>(
            SelectBalanceListViewController::kCashAccounts);
    };
    setCategoryEditorPickers(std::move(pickers));

    auto screens = shellScreens();
    screens.balanceList = [] { return std::make_shared<BalanceListViewController>(); };
    setShellScreens(std::move(screens));

    setAccountEditorMaker([](std::shared_ptr<Balance> account, bool isNew) {
        auto editor = std::make_shared<BalanceViewController>(std::move(account), true);
        editor->setIsNew(isNew);
        return editor;
    });
}

} // namespace ledrix
