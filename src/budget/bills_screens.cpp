/*
 * Replaces only the bills factory in the shell's screens; attachLogic follows make_shared because
 * it needs the object's shared ownership.
 */
#include "budget/bills_screens.h"

#include "budget/bills_view_controller.h"

#include "shell/shell_screens.h"

namespace ledrix {

void registerBillsScreens() {
    ShellScreens screens = shellScreens();
    screens.bills = [] {
        auto screen = std::make_shared<BillsViewController>();
        screen->attachLogic();
        return screen;
    };
    setShellScreens(std::move(screens));
}

} // namespace ledrix
