// The balloon of the import screen's account row warning mark: the bank's balance from the
// statement and the account's balance after the import, and a button that turns on the display
// of possible duplicates (the rows with candidates are then listed first).
//
//   auto info = std::make_shared<OfxDuplcateInfoViewController>();
//   info->setFileParser(parser);
//   info->setDelegate(importScreen);        // told with no item after the button
//   auto balloon = std::make_shared<BalloonTipView>(info);
//   balloon->presentModalAtPoint(markCentre, *importScreen->view(), true);
#pragma once

#include "ui/base_view_controller.h"

#include <memory>
#include <string>

namespace platform {
class Button;
class Label;
} // namespace platform

namespace ledrix {

class OfxFileParser;

class OfxDuplcateInfoViewController : public UIBaseViewController {
public:
    static constexpr double kWidth = 260;
    static constexpr double kHeight = 112;

    OfxDuplcateInfoViewController();

    const std::shared_ptr<OfxFileParser>& fileParser() const { return fileParser_; }
    void setFileParser(std::shared_ptr<OfxFileParser> parser) { fileParser_ = std::move(parser); }

    // "LoadedBalanceTitle: <bank balance>\nBalanceAfterImported: <balance after import>", both in
    // the currency of the parser's account. The second is the account's balance with the rows not
    // yet in the books (OfxFileParser::balanceAfterImport), to compare with the bank's.
    static std::string balanceText(const OfxFileParser& parser);

    const std::shared_ptr<platform::Label>& balanceLabel() const { return balanceLabel_; }
    const std::shared_ptr<platform::Button>& showTransactionButton() const {
        return showTransactionButton_;
    }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    platform::Size contentSizeForViewInPopover() const override;
    void showDuplicateTap();

private:
    std::shared_ptr<OfxFileParser> fileParser_;
    std::shared_ptr<platform::Label> balanceLabel_;
    std::shared_ptr<platform::Button> showTransactionButton_;
};

} // namespace ledrix
