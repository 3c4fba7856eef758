/*
 * Shows the state of one account's bank download in a balloon: the last update, a difference
 * between the bank's balance and the book's, or the error of a failed update. An integer of status
 * bits drives it: loadData asks the account for the bits and setStatusValue turns them into texts,
 * visible buttons, positions and finally the balloon's size. The buttons either change the account
 * through the bank balance logic or close the balloon and open the transactions on the second tab.
 * For a download the controller takes the balance logic's delegate place, remembers the previous
 * delegate and gives the place back when destroyed. Controllers must be owned by a shared_ptr,
 * since the callbacks are built from shared_from_this.
 */
#include "bank/balance_status_view_controller.h"

#include "exchange/import/ofx_balance.h"
#include "transactions/account_screen_services.h"
#include "transactions/balance_list_view_controller.h"
#include "transactions/balance_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/balloon_tip_view.h"
#include "ui/sync_button.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/services/analytics.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"

#include <algorithm>

namespace ledrix {
namespace {

constexpr double kStatusMargin = 10;
constexpr double kStatusButtonHeight = 32;
constexpr double kStatusSyncSize = 36;

// Null when there is no app delegate, so callers test the store before each use.
std::shared_ptr<DatabaseProvider> statusPopupStore() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// Climbs from the view's parent to the nearest enclosing balloon; null means the view is not shown
// in one, and then there is nothing to resize or dismiss.
std::shared_ptr<BalloonTipView> balloonHolding(const platform::View& view) {
    for (auto parent = view.superview(); parent; parent = parent->superview())
        if (auto balloon = std::dynamic_pointer_cast<BalloonTipView>(parent))
            return balloon;
    return nullptr;
}

double statusBottom(const platform::View& view) {
    return view.frame().origin.y + view.frame().size.height;
}

} // namespace

BalanceStatusViewController::BalanceStatusViewController() = default;

// The delegate place is given back first, while balanceLogic_ can still be locked. Both steps are
// skipped when the logic is already gone or clearLogic has dropped it.
BalanceStatusViewController::~BalanceStatusViewController() {
    restoreDelegate();
    if (const auto logic = balanceLogic_.lock())
        logic->removeTarget(this);
}

// May be called before the view is loaded: it only stores the account and its bits, and
// viewDidLoad draws them later through loadData. A null account leaves the earlier bits as they
// were.
void BalanceStatusViewController::setItem(std::shared_ptr<Balance> account) {
    item_ = std::move(account);
    if (!item_)
        return;
    const std::weak_ptr<BalanceStatusViewController> weakSelf =
        std::static_pointer_cast<BalanceStatusViewController>(shared_from_this());
    // The bits known now are returned at once; the completion delivers later ones and holds the
    // screen weakly, so a pending check does not keep a closed popup alive.
    status_ = item_->statusWithCompletion([weakSelf](std::int32_t bits) {
        if (const auto screen = weakSelf.lock())
            screen->status_ = bits;
    });
}

// All labels and buttons must exist before setShowSyncButton and loadData run at the end, because
// both use them without a null check.
void BalanceStatusViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto root = view();
    root->setFrame({0, 0, kWidth, 200});
    root->setBackgroundColor(platform::Color::clearColor());
    const std::weak_ptr<BalanceStatusViewController> weakSelf =
        std::static_pointer_cast<BalanceStatusViewController>(shared_from_this());
    const double width = kWidth - 2 * kStatusMargin;

    auto makeLabel = [&](platform::Rect frame, int lines) {
        auto label = std::make_shared<platform::Label>(frame);
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextColor(UIConfiguration::systemBraunColor());
        label->setFont(platform::Font::boldSystemFontOfSize(13));
        label->setNumberOfLines(lines);
        root->addSubview(label);
        return label;
    };
    // The top of this label also serves as the spacing of the whole popup, see gap(); moving the
    // label changes every distance and the reported height.
    lastUpdateLabel_ = makeLabel({kStatusMargin, kStatusMargin, width, 30}, 2);
    lastUpdateLabel_->setTextAlignment(platform::TextAlignment::Center);
    // The y of 0 here and in makeButton is a placeholder; layoutButtons sets the real one once it
    // is known which controls are visible.
    adjustmentLabel_ = makeLabel({kStatusMargin, 0, width, 36}, 2);
    // Shares its place with the last update label, so setStatusValue shows just one of the two.
    errorTextView_ = makeLabel({kStatusMargin, kStatusMargin, width, 90}, 0);
    errorTextView_->setFont(platform::Font::systemFontOfSize(13));

    auto makeButton = [&](const std::string& key, void (BalanceStatusViewController::*action)()) {
        auto button = UIConfiguration::buttonIPadWithFrame(
            {kStatusMargin, 0, width, kStatusButtonHeight}, localizedString(key));
        // The action holds the screen weakly: the view owns the button and the screen owns the
        // view, so a strong capture would be a cycle that never frees them.
        button->addAction(
            [weakSelf, action](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    ((*screen).*action)();
            },
            platform::ControlEventTouchUpInside);
        root->addSubview(button);
        return button;
    };
    showTransactionsButton_ =
        makeButton("ShowTransactionsButtonTitle", &BalanceStatusViewController::showTransactionTap);
    duplicateButton_ =
        makeButton("ShowDuplicatesButtonTitle", &BalanceStatusViewController::showDuplicateTap);
    createAdjustmentButton_ =
        makeButton("CreateAdjustmentTitle", &BalanceStatusViewController::createAdjustmetnTap);
    ignoreButton_ = makeButton("IgnoreButtonTitle", &BalanceStatusViewController::ignoreTap);

    syncButton_ = std::make_shared<UISyncButton>(
        platform::Rect{kWidth - kStatusMargin - kStatusSyncSize, kStatusMargin / 2, kStatusSyncSize,
                       kStatusSyncSize});
    // Its round ground keeps the light icon visible on the balloon's light content.
    syncButton_->setShowBackground(true);
    syncButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->syncAccountTap();
        },
        platform::ControlEventTouchUpInside);
    root->addSubview(syncButton_);

    if (const auto store = statusPopupStore()) {
        const auto logic = store->getLogicForType<Balance>();
        balanceLogic_ = logic;
        // Registers loadData to be called by the logic; the destructor removes this target again.
        if (logic)
            logic->addTarget(
                std::static_pointer_cast<BalanceStatusViewController>(shared_from_this()),
                &BalanceStatusViewController::loadData);
    }
    // Applies a choice made before the view existed, when setShowSyncButton could only store the
    // flag.
    setShowSyncButton(showSyncButton_);
    loadData();
}

void BalanceStatusViewController::viewWillAppear(bool animated) {
    UIBaseViewController::viewWillAppear(animated);
    loadData();
}

void BalanceStatusViewController::setShowSyncButton(bool show) {
    showSyncButton_ = show;
    if (!isViewLoaded())
        return;
    syncButton_->setHidden(!show);
    // The texts at the top end before the button.
    for (const auto& label : {lastUpdateLabel_, errorTextView_}) {
        // Without the sync button the texts are kWidth - 20 wide (a margin of 10 on each side);
        // with it they lose another 36 and are kWidth - 56 wide, which keeps them clear of the
        // icon.
        platform::Rect frame = label->frame();
        frame.size.width = kWidth - 2 * kStatusMargin - (show ? kStatusSyncSize : 0);
        label->setFrame(frame);
    }
}

std::string BalanceStatusViewController::lastUpdateTitle() const {
    if (item_ && item_->ofx().lastUpdateDate)
        return localizedString("AccountLastUpdateTitle") + ": " +
               Formatters::shared().shortDateTimeString(*item_->ofx().lastUpdateDate);
    return localizedString("NoUpdatesButtonTitle");
}

// Safe to repeat: it runs on load, on each appearance, after the buttons' changes and when the
// logic reports. The bits at hand are drawn at once, and bits that arrive later go through
// setStatusValue again.
void BalanceStatusViewController::loadData() {
    if (!isViewLoaded())
        return;
    // During a download or while a result text fades out, the label keeps its text; the end of the
    // fade puts the title back.
    if (syncCount_ == 0 && !fading_)
        lastUpdateLabel_->setText(lastUpdateTitle());
    // An account without direct connect loses the sync button. This comes before the status is
    // drawn because it widens the labels, and the height of the error text is measured from that
    // width. Nothing here turns the button on again.
    if (showSyncButton_ && item_ && !item_->useDirectConnect())
        setShowSyncButton(false);
    std::int32_t bits = status_;
    if (item_) {
        const std::weak_ptr<BalanceStatusViewController> weakSelf =
            std::static_pointer_cast<BalanceStatusViewController>(shared_from_this());
        bits = item_->statusWithCompletion([weakSelf](std::int32_t changed) {
            if (const auto screen = weakSelf.lock())
                screen->setStatusValue(changed);
        });
    }
    setStatusValue(bits);
}

// Draws the bits: 0x08 is a failed update, 0x02 a difference between the balances, 0x10 allows the
// duplicates button. Failure wins over the rest: 0x0A first shows the adjustment controls and then
// hides them with everything but the error. 0x12 shows the duplicates button, while 0x10 alone
// does not.
void BalanceStatusViewController::setStatusValue(std::int32_t status) {
    status_ = status;
    if (!isViewLoaded())
        return;
    const bool updated = item_ && item_->ofx().lastUpdateDate.has_value();
    const bool differs = (status & 0x02) != 0;
    const bool failed = (status & 0x08) != 0;
    showTransactionsButton_->setHidden(!updated);
    adjustmentLabel_->setHidden(!differs);
    createAdjustmentButton_->setHidden(!differs);
    ignoreButton_->setHidden(!differs);
    if (failed) {
        const std::string error =
            item_ && item_->updateError ? item_->updateError->localizedDescription : std::string();
        errorTextView_->setText(error);
        platform::Rect frame = errorTextView_->frame();
        // The label grows with the wrapped error, but is at least 30 high even for an empty text.
        frame.size.height =
            std::max(30.0, errorTextView_->sizeThatFits({frame.size.width, 1000}).height);
        errorTextView_->setFrame(frame);
        errorTextView_->setHidden(false);
        for (const auto& hidden : std::initializer_list<std::shared_ptr<platform::View>>{
                 showTransactionsButton_, lastUpdateLabel_, duplicateButton_, adjustmentLabel_,
                 createAdjustmentButton_, ignoreButton_})
            hidden->setHidden(true);
    } else {
        errorTextView_->setHidden(true);
        lastUpdateLabel_->setHidden(false);
        if (differs && item_) {
            // Stays 0 in the text when the store, its logic or a bank row for this account is not
            // found.
            double bank = 0;
            if (const auto store = statusPopupStore())
                if (const auto balances = store->getLogicForType<OfxBalance>())
                    if (const auto row =
                            balances->getObjectByBalancePrimaryKey(item_->primaryKey()))
                        bank = row->ofxBalance();
            const std::optional<std::string> symbol = item_->currencySymbol();
            adjustmentLabel_->setText(localizedString("LoadedBalanceTitle") + ": " +
                                      RoundingMethods::bankingRoundingString(bank, symbol) + "\n" +
                                      localizedString("CurrentBalalnceTitle") + ": " +
                                      RoundingMethods::bankingRoundingString(item_->sum(), symbol));
        }
        duplicateButton_->setHidden(!(differs && (status & 0x10) != 0));
    }
    // The positions must be set before the size is asked for, since contentSizeForViewInPopover
    // reads the frames laid out here.
    layoutButtons();
    const platform::Size size = contentSizeForViewInPopover();
    setContentSizeForViewInPopover(size);
    platform::Rect frame = view()->frame();
    frame.size = size;
    view()->setFrame(frame);
    // On the first load the view may not be in a balloon yet; the size set above on the controller
    // and its view then stands alone.
    if (const auto balloon = balloonHolding(*view())) {
        balloon->setContentSize(size);
        balloon->calcFrame();
        balloon->setNeedsDisplay();
    }
}

// The label's own top margin, 10 as created, reused between all rows.
double BalanceStatusViewController::gap() const {
    return lastUpdateLabel_ ? lastUpdateLabel_->frame().origin.y : kStatusMargin;
}

// Stacks the visible controls from the top. With every row shown and the frames as created, the
// update label ends at 40, the transactions button takes 50 to 82, the adjustment text 92 to 128,
// and the three buttons start at 138, 180 and 222. A hidden button takes no room, so the ones
// below move up.
void BalanceStatusViewController::layoutButtons() {
    if (!item_)
        return;
    const double space = gap();
    double y = statusBottom(*lastUpdateLabel_) + space;
    if (!showTransactionsButton_->isHidden()) {
        platform::Rect frame = showTransactionsButton_->frame();
        frame.origin.y = y;
        showTransactionsButton_->setFrame(frame);
        y = statusBottom(*showTransactionsButton_) + space;
    }
    platform::Rect adjustment = adjustmentLabel_->frame();
    adjustment.origin.y = y;
    adjustmentLabel_->setFrame(adjustment);
    // The ignore button is shown and hidden together with the adjustment button, so when it is
    // hidden there is nothing further to place.
    if (ignoreButton_->isHidden())
        return;
    y = statusBottom(*adjustmentLabel_) + space;
    for (const auto& button : {duplicateButton_, createAdjustmentButton_, ignoreButton_}) {
        if (button->isHidden())
            continue;
        platform::Rect frame = button->frame();
        frame.origin.y = y;
        button->setFrame(frame);
        y = statusBottom(*button) + space;
    }
}

// Must agree with layoutButtons: a control added there needs its height added here, or the balloon
// cuts it off. The cases follow the same precedence as setStatusValue, failure before difference.
platform::Size BalanceStatusViewController::contentSizeForViewInPopover() const {
    if (!isViewLoaded())
        return {kWidth, 100};
    const double space = gap();
    double height = 0;
    if (!item_) {
        height = statusBottom(*ignoreButton_) + space;
    } else if (status_ & 0x08) {
        height = statusBottom(*errorTextView_) + errorTextView_->frame().origin.y;
    } else if (status_ & 0x02) {
        // Three gaps: above the adjustment button, between the two buttons and below the last.
        // With the text ending at 128 this is 128 + 30 + 32 + 32 = 222; the duplicates button adds
        // 10 + 32 for 264, which is the ignore button's bottom at 254 plus one gap.
        height = statusBottom(*adjustmentLabel_) + 3 * space +
                 createAdjustmentButton_->frame().size.height + ignoreButton_->frame().size.height;
        if (status_ & 0x10)
            height += space + duplicateButton_->frame().size.height;
    } else if (!showTransactionsButton_->isHidden()) {
        height = statusBottom(*showTransactionsButton_) + space;
    } else {
        height = statusBottom(*lastUpdateLabel_) + space;
    }
    return {kWidth, height};
}

// Does nothing outside a balloon or without an account. The type is handed unchanged to the
// account screen's setContentType; the buttons pass 0, 1 or 2.
void BalanceStatusViewController::showTransactionsWithType(int type) {
    const auto balloon = isViewLoaded() ? balloonHolding(*view()) : nullptr;
    if (!balloon || !item_)
        return;
    balloon->dismissModal();
    const auto account = item_;
    // The navigation waits for a later turn of the main queue, after the dismissal. The block
    // captures the account and not this controller, which may be gone by then.
    platform::Queue::main().async([account, type] {
        const auto app = ZembraLedrixAppDelegate::appDelegate();
        const auto tabs = app ? app->tabBarController() : nullptr;
        if (!tabs || tabs->viewControllers().size() < 2)
            return;
        const auto navigation =
            std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[1]);
        if (!navigation)
            return;
        const auto top = navigation->topViewController();
        // An account screen already on top is switched to the type instead of pushing a second
        // one. From the account list a new screen is pushed; with any other screen on top the
        // navigation is left alone.
        if (const auto screen = std::dynamic_pointer_cast<BalanceViewController>(top)) {
            screen->setContentType(type);
            return;
        }
        if (!std::dynamic_pointer_cast<BalanceListViewController>(top))
            return;
        auto screen = std::make_shared<BalanceViewController>(account, false);
        screen->setSectionType(account->balanceType() != 0 ? 1 : 0);
        screen->setContentType(type);
        navigation->pushViewController(screen, true);
    });
}

void BalanceStatusViewController::showTransactionTap() {
    showTransactionsWithType(1);
}

void BalanceStatusViewController::showDuplicateTap() {
    showTransactionsWithType(2);
}

// The popup is refreshed before it is dismissed, so showTransactionsWithType has to come last.
void BalanceStatusViewController::createAdjustmetnTap() {
    if (const auto store = statusPopupStore())
        if (const auto balances = store->getLogicForType<OfxBalance>())
            balances->createAdjustmentForBalance(item_);
    loadData();
    showTransactionsWithType(0);
}

void BalanceStatusViewController::ignoreTap() {
    if (const auto store = statusPopupStore())
        if (const auto balances = store->getLogicForType<OfxBalance>())
            balances->ignoreAdjustmentForBalance(item_);
    loadData();
    showTransactionsWithType(0);
}

void BalanceStatusViewController::syncAccountTap() {
    if (!item_)
        return;
    syncButton_->startAnimation();
    // A count above zero stops loadData from overwriting the label until finishDownloads resets
    // it.
    ++syncCount_;
    platform::Analytics::shared().logEvent("Use Direct Connect From Balance Form");
    if (const auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setCountDirectConnectButtonTap(settings->countDirectConnectButtonTap() + 1);
    const auto logic = balanceLogic_.lock();
    if (!logic)
        return;
    const auto self = std::static_pointer_cast<BalanceStatusViewController>(shared_from_this());
    // Checked so that a second tap does not save this controller as its own predecessor, which
    // would lose the real one and make balanceChange call itself.
    if (logic->delegate() != self) {
        oldBalanceDelegate_ = logic->delegate();
        logic->setDelegate(self);
        isDelegate_ = true;
    }
    // Comes after the delegate change, so that this controller receives the reports of the
    // download.
    logic->downloadOfxTransactionsForItem(item_);
}

void BalanceStatusViewController::directConnectSyncBegin() {
    if (syncButton_)
        syncButton_->startAnimation();
}

void BalanceStatusViewController::finishDownloads() {
    if (syncButton_)
        syncButton_->stopAnimation();
    // The logic reports once its whole download queue is done (design note 1).
    syncCount_ = 0;
}

void BalanceStatusViewController::directConnectSyncCompleteAndShowItem(
    const std::shared_ptr<Balance>&) {
    // The count must be zero before loadData, or the title would not show the new update date. The
    // same order holds when a text is reported.
    finishDownloads();
    loadData();
    showTransactionTap();
}

// Shows the result text in place of the last update title, fades it out, and then brings the title
// back at full opacity.
void BalanceStatusViewController::directConnectSyncCompleteAndShowText(const std::string& text) {
    finishDownloads();
    loadData();
    if (!lastUpdateLabel_)
        return;
    lastUpdateLabel_->setText(text);
    const std::weak_ptr<BalanceStatusViewController> weakSelf =
        std::static_pointer_cast<BalanceStatusViewController>(shared_from_this());
    // Set before the block is queued, so a loadData that runs in between does not replace the
    // text.
    fading_ = true;
    platform::Queue::main().async([weakSelf, text] {
        const auto screen = weakSelf.lock();
        if (!screen)
            return;
        const auto label = screen->lastUpdateLabel_;
        label->setText(text);
        label->setAlpha(1);
        platform::View::animateWithDuration(
            kFadeSeconds, [label] { label->setAlpha(0); },
            [weakSelf](bool) {
                const auto done = weakSelf.lock();
                if (!done)
                    return;
                done->fading_ = false;
                done->lastUpdateLabel_->setAlpha(1);
                // If another download has started during the fade, its finish will refresh the
                // title, so the text is left alone here.
                if (done->syncCount_ == 0)
                    done->lastUpdateLabel_->setText(done->lastUpdateTitle());
            });
    });
}

// While this controller holds the delegate place the logic no longer reaches the previous
// delegate, so the change is passed on to it.
void BalanceStatusViewController::balanceChange() {
    loadData();
    if (const auto previous = oldBalanceDelegate_.lock())
        previous->balanceChange();
}

// Clearing the flag makes a second call harmless. The previous delegate may have died meanwhile,
// in which case a null delegate is set.
void BalanceStatusViewController::restoreDelegate() {
    if (!isDelegate_)
        return;
    isDelegate_ = false;
    const auto logic = balanceLogic_.lock();
    if (!logic)
        return;
    const auto current = logic->delegate();
    // Gives the place back only if it is empty or still ours, so a delegate set by someone else
    // later is not overwritten. Raw addresses are compared because shared_from_this cannot be used
    // in the destructor, which calls this.
    if (!current || current.get() == static_cast<BalanceLogicDelegate*>(this))
        logic->setDelegate(oldBalanceDelegate_.lock());
}

// Drops only the weak reference; the destructor then leaves the logic untouched.
void BalanceStatusViewController::clearLogic() {
    balanceLogic_.reset();
}

// --- registration --------------------------------------------------------------------------------

void registerBalanceStatusPopup() {
    // Starts from a copy of the current services and replaces one entry, so services registered by
    // others are kept.
    AccountScreenServices services = accountScreenServices();
    services.balanceStatus = [](std::shared_ptr<Balance> account,
                                bool showSyncButton) -> std::shared_ptr<platform::ViewController> {
        // Has to be made shared before setItem, which calls shared_from_this. Both setters run
        // before the view is loaded and only store their values for viewDidLoad.
        auto popup = std::make_shared<BalanceStatusViewController>();
        popup->setItem(std::move(account));
        popup->setShowSyncButton(showSyncButton);
        return popup;
    };
    setAccountScreenServices(std::move(services));
}

} // namespace ledrix
