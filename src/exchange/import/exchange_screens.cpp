#include "exchange/import/exchange_screens.h"

#include "exchange/import/ofx_main_view_controller.h"

#include "shell/shell_screens.h"

namespace ledrix {

void registerExchangeScreens() {
    auto screens = shellScreens();
    screens.ofxMain = [] { return std::make_shared<OfxMainViewController>(); };
    setShellScreens(std::move(screens));
}

} // namespace ledrix
