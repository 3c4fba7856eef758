// Start-up registration of the budget screens: the budget tab is the shell's third tab.
//
// The shell sits beside this folder, not below it, so the registration is compiled where it is
// called (the program's start-up), which links both.
#pragma once

#include "budget/budget_list_view_controller.h"

#include "shell/shell_screens.h"

#include <memory>

namespace ledrix {

inline void registerBudgetScreens() {
    auto screens = shellScreens();
    screens.budgetList = [] { return std::make_shared<BudgetListViewController>(); };
    setShellScreens(std::move(screens));
}

} // namespace ledrix
