/*
 * Connects statement import to the rest of the program, by giving the shell its import screen and
 * by taking in files handed over from outside.
 */
#include "exchange/import/exchange_screens.h"

#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_main_view_controller.h"

#include "shell/shell_screens.h"
#include "ui/custom_alert_view.h"

#include "store/text_lookup.h"

#include "platform/foundation/path.h"

namespace ledrix {

void registerExchangeScreens() {
    // Changing a copy of the current set keeps the screens registered by others.
    auto screens = shellScreens();
    screens.ofxMain = [] { return std::make_shared<OfxMainViewController>(); };
    setShellScreens(std::move(screens));
}

std::optional<std::string> openHandedOverFile(const std::string& path) {
    auto name = OfxFileLogic::handleDocumentOpenURL(path);
    const std::string fileName = platform::lastPathComponent(path);
    // A statement file that could not be taken over also returns no name, but without this
    // message.
    if (!name && !OfxFileLogic::isStatementFileName(fileName)) {
        std::string message = localizedString("HandedOverFileNotStatementMessage");
        if (const auto mark = message.find("%@"); mark != std::string::npos)
            message.replace(mark, 2, fileName);
        UICustomAlertView::showAlertWithMessage(message);
    }
    return name;
}

} // namespace ledrix
