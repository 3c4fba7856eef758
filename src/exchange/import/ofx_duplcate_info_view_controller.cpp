/*
 * Shows two balances computed by the statement reader and turns a tap into a change of that
 * reader's state. The view is built in two steps: loadView makes and places the label and the
 * button, then viewDidLoad gives them their look, action and text. The parser is shared with
 * whoever set it, so the flag raised by a tap is seen by its other holders. setFileParser does not
 * refresh the label, so it has to be called before the view is loaded.
 */
#include "exchange/import/ofx_duplcate_info_view_controller.h"

#include "exchange/import/ofx_file_parser.h"

#include "ui/balloon_tip_view.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace ledrix {

OfxDuplcateInfoViewController::OfxDuplcateInfoViewController() {
    setShowTitle(false);
}

std::string OfxDuplcateInfoViewController::balanceText(const OfxFileParser& parser) {
    // A parser without an account gives no symbol, and both amounts are then formatted without
    // one.
    const std::optional<std::string> symbol =
        parser.balance() ? std::optional(parser.balance()->currencySymbol()) : std::nullopt;
    const auto amount = [&](double value) {
        return RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(value),
                                                      symbol);
    };
    return localizedString("LoadedBalanceTitle") + ": " + amount(parser.availableBalanceSum()) +
           "\n" + localizedString("BalanceAfterImported") + ": " +
           amount(parser.balanceAfterImport());
}

void OfxDuplcateInfoViewController::loadView() {
    auto root = std::make_shared<platform::View>(platform::Rect{0, 0, kWidth, kHeight});
    root->setBackgroundColor(platform::Color::clearColor());
    balanceLabel_ = std::make_shared<platform::Label>(platform::Rect{10, 6, kWidth - 20, 52});
    balanceLabel_->setBackgroundColor(platform::Color::clearColor());
    balanceLabel_->setNumberOfLines(0);
    balanceLabel_->setFont(platform::Font::boldSystemFontOfSize(14));
    balanceLabel_->setTextColor(UIConfiguration::modalDarkBraunColor());
    root->addSubview(balanceLabel_);
    // The button spans y from 112 - 46 = 66 to 102, which leaves 10 points below it and 8 points
    // under the label, whose lower edge is at 6 + 52 = 58.
    showTransactionButton_ =
        std::make_shared<platform::Button>(platform::Rect{10, kHeight - 46, kWidth - 20, 36});
    root->addSubview(showTransactionButton_);
    setView(root);
}

void OfxDuplcateInfoViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto image = platform::Image::imageNamed("buttoniPhone.png");
    const auto stretched =
        image ? image->resizableImage({8, 8, 8, 8}, platform::Image::ResizingMode::Stretch)
              : nullptr;
    showTransactionButton_->setBackgroundImage(stretched, platform::ControlStateNormal);
    showTransactionButton_->setBackgroundImage(stretched, platform::ControlStateHighlighted);
    showTransactionButton_->setTitle(localizedString("ShowDuplicatesButtonTitle"),
                                     platform::ControlStateNormal);
    showTransactionButton_->setTitleColor(UIConfiguration::systemWhiteColor(),
                                          platform::ControlStateNormal);
    showTransactionButton_->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
    // The controller owns the button and the button keeps the action, so a strong pointer here
    // would close a cycle and neither would be freed.
    const std::weak_ptr<OfxDuplcateInfoViewController> weakSelf =
        std::static_pointer_cast<OfxDuplcateInfoViewController>(sharedFromThis());
    showTransactionButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->showDuplicateTap();
        },
        platform::ControlEventTouchUpInside, this);
    balanceLabel_->setText(fileParser_ ? balanceText(*fileParser_) : std::string());
}

void OfxDuplcateInfoViewController::viewDidUnload() {
    balanceLabel_.reset();
    showTransactionButton_.reset();
    UIBaseViewController::viewDidUnload();
}

// Asks for the size without forcing the view to load; before loading it answers with the same 260
// by 112 that loadView uses.
platform::Size OfxDuplcateInfoViewController::contentSizeForViewInPopover() const {
    if (const auto& root = viewIfLoaded())
        return root->frame().size;
    return {kWidth, kHeight};
}

void OfxDuplcateInfoViewController::showDuplicateTap() {
    // Dismissing the balloon may drop the last outside reference to this controller, and the
    // delegate still has to be told afterwards.
    const auto keep = sharedFromThis();
    if (fileParser_)
        fileParser_->setShowDuplicateWarning(true);
    // Climbs from the view through its superviews and closes only the nearest balloon; outside a
    // balloon the loop simply ends.
    for (auto holder = view() ? view()->superview() : nullptr; holder; holder = holder->superview())
        if (const auto balloon = std::dynamic_pointer_cast<BalloonTipView>(holder)) {
            balloon->dismissModal();
            break;
        }
    notifyItemSelected(std::any());
}

} // namespace ledrix
