// BalanceStatusViewController: the small popup of an account's bank status, shown in a balloon
// from the status button of the accounts list or the account screen. It shows when the account
// was last updated from its bank (or the last update's error), the bank's balance against the
// books' with the actions to book or ignore the difference, the possible duplicates of the last
// import, and, on the account screen of a connected account, a download button with its progress.
//
//   auto popup = std::make_shared<BalanceStatusViewController>();
//   popup->setItem(account);
//   popup->setShowSyncButton(account->useDirectConnect());
//   auto balloon = std::make_shared<BalloonTipView>(popup);
//   balloon->presentModalAtPoint(point, *view(), true);
//
// Design notes:
//  1. The account logic reports a download's end only when its download queue has become empty,
//     so one report ends every download started here: any completion sets the running count back
//     to 0 and the last-update line is never left frozen.
//  2. While a download started here runs, the popup stands in as the account logic's delegate;
//     the delegate before it is put back when the popup goes, and hears of account changes
//     meanwhile.
#pragma once

#include "logic/accounts/balance_logic_delegate.h"
#include "ui/base_view_controller.h"

#include "platform/graphics/geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Button;
class Label;
} // namespace platform

namespace ledrix {

class Balance;
class BalanceLogic;
class UISyncButton;

class BalanceStatusViewController : public UIBaseViewController, public BalanceLogicDelegate {
public:
    static constexpr double kWidth = 260;
    static constexpr double kFadeSeconds = 5;

    BalanceStatusViewController();
    ~BalanceStatusViewController() override;

    const std::shared_ptr<Balance>& item() const { return item_; }
    void setItem(std::shared_ptr<Balance> account);
    bool showSyncButton() const { return showSyncButton_; }
    void setShowSyncButton(bool show);
    std::int32_t status() const { return status_; }
    int syncCount() const { return syncCount_; }

    const std::shared_ptr<platform::Label>& lastUpdateLabel() const { return lastUpdateLabel_; }
    const std::shared_ptr<platform::Label>& adjustmentLabel() const { return adjustmentLabel_; }
    const std::shared_ptr<platform::Label>& errorTextView() const { return errorTextView_; }
    const std::shared_ptr<platform::Button>& showTransactionsButton() const {
        return showTransactionsButton_;
    }
    const std::shared_ptr<platform::Button>& createAdjustmentButton() const {
        return createAdjustmentButton_;
    }
    const std::shared_ptr<platform::Button>& ignoreButton() const { return ignoreButton_; }
    const std::shared_ptr<platform::Button>& duplicateButton() const { return duplicateButton_; }
    const std::shared_ptr<UISyncButton>& syncButton() const { return syncButton_; }

    void loadData();
    std::string lastUpdateTitle() const;
    void setStatusValue(std::int32_t status);
    platform::Size contentSizeForViewInPopover() const override;
    // Opens the register of kind 0 (all), 1 (last import) or 2 (possible duplicates) of the
    // account on the accounts tab, closing the balloon.
    void showTransactionsWithType(int type);

    void showTransactionTap();
    void showDuplicateTap();
    void createAdjustmetnTap();
    void ignoreTap();
    void syncAccountTap();
    void clearLogic();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void balanceChange() override;
    void directConnectSyncBegin() override;
    void directConnectSyncCompleteAndShowText(const std::string& text) override;
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override;

private:
    double gap() const;
    void layoutButtons();
    void restoreDelegate();
    void finishDownloads();

    std::shared_ptr<Balance> item_;
    bool showSyncButton_ = false;
    std::int32_t status_ = 0;
    int syncCount_ = 0;
    std::weak_ptr<BalanceLogic> balanceLogic_;
    std::weak_ptr<BalanceLogicDelegate> oldBalanceDelegate_;
    bool isDelegate_ = false;
    bool fading_ = false; // a finished download's text is fading out

    std::shared_ptr<platform::Label> lastUpdateLabel_;
    std::shared_ptr<platform::Label> adjustmentLabel_;
    std::shared_ptr<platform::Label> errorTextView_;
    std::shared_ptr<platform::Button> showTransactionsButton_;
    std::shared_ptr<platform::Button> createAdjustmentButton_;
    std::shared_ptr<platform::Button> ignoreButton_;
    std::shared_ptr<platform::Button> duplicateButton_;
    std::shared_ptr<UISyncButton> syncButton_;
};

// Installs the popup's maker in the account screen services.
void registerBalanceStatusPopup();

} // namespace ledrix
