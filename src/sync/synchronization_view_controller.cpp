/*
 * Drives the sync screen in short delayed steps on the main queue. Loading builds the views, shows
 * a wait window and queues createSyncPicker; appearing queues startPicker through syncButtonTap,
 * the same path a tap on the search button takes. Both steps use the same delay, and loading comes
 * before appearing, so the picker normally exists when the first search starts. coveredByModal_
 * links disappearing to the next appearing, so a return from a modal screen neither ends the
 * session nor starts a second search.
 */
#include "sync/synchronization_view_controller.h"

#include "shell/shell_screens.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"
#include "sync/unfinished_exchange.h"
#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/text_view.h"

namespace ledrix {

SynchronizationViewController::SynchronizationViewController()
    : UIBaseViewController(WithBackground{}) {
    setTitleText(localizedString("SyncLabelTitle"));
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("SyncLabelTitle"), platform::Image::imageNamed("syncTab.png"), 0));
    setHidesBottomBarWhenPushed(true);
}

SynchronizationViewController::~SynchronizationViewController() = default;

void SynchronizationViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    // The button's action keeps a weak pointer because the screen owns the button; a strong one
    // would form a cycle and keep the screen alive. shared_from_this() needs an owning shared_ptr,
    // so this wiring can't move into the constructor.
    std::weak_ptr<SynchronizationViewController> weak =
        std::static_pointer_cast<SynchronizationViewController>(shared_from_this());
    searchButton_ =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SearchType"));
    searchButton_->addAction(
        [weak](platform::Control&) {
            if (auto screen = weak.lock())
                screen->syncButtonTap();
        },
        platform::ControlEventTouchUpInside);
    setRightButton(searchButton_);

    const platform::Rect bounds = view()->bounds();
    textView_ = std::make_shared<platform::TextView>(
        platform::Rect{10, 50, bounds.size.width - 20, bounds.size.height - 20});
    textView_->setEditable(false);
    textView_->setTextAlignment(platform::TextAlignment::Center);
    textView_->setFont(platform::Font::boldSystemFontOfSize(15));
    // An exchange cut short (its program was killed) is told here until one finishes.
    std::string help = localizedString("SyncHelpText");
    auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto store = app ? app->dataProvider() : nullptr;
    // Uses read, not checkAtOpen, so showing the notice here neither marks the record as told nor
    // removes it. Without a store or a record the plain help text stays; otherwise the notice goes
    // above it, separated by a blank line.
    if (const auto cut = store ? UnfinishedExchange::read(store->accountPath()) : std::nullopt)
        help = UnfinishedExchange::message(*cut) + "\n\n" + help;
    textView_->setText(help);
    textView_->setBackgroundColor(platform::Color::clearColor());
    textView_->setTextColor(UIConfiguration::systemWhiteColor());
    view()->addSubview(textView_);

    if (app)
        app->showWaitWindowWithType(kWaitViewTypeSync);
    afterDelay(&SynchronizationViewController::createSyncPicker);
}

// Runs once per load, queued by viewDidLoad. Without an app delegate the picker is still created,
// but with a null store.
void SynchronizationViewController::createSyncPicker() {
    if (auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent("BluetoothSyncRun");
    auto app = ZembraLedrixAppDelegate::appDelegate();
    auto store = app ? std::static_pointer_cast<BaseProvider>(app->dataProvider()) : nullptr;
    syncPicker_ = std::make_shared<SyncPicker>(
        store, std::static_pointer_cast<SynchronizationViewController>(shared_from_this()));
    if (app) {
        app->enableHideWaitWindow();
        app->hideWaitWindow();
    }
}

void SynchronizationViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    // Starting a search here would interfere with the one already running, so the flag is cleared
    // and the method returns. The next appearance without a modal screen in between searches
    // again.
    if (coveredByModal_) {
        // Back from the picker: the search (or the exchange it connected) goes on.
        coveredByModal_ = false;
        return;
    }
    syncButtonTap();
}

void SynchronizationViewController::viewDidDisappear(bool animated) {
    UIBaseViewController::viewDidDisappear(animated);
    // A presented controller means this screen is only covered, so the session must survive.
    // Otherwise the screen is leaving and its session is cleared; the picker may still be null if
    // that happens before createSyncPicker has run.
    if (presentedViewController()) {
        coveredByModal_ = true;
        return;
    }
    if (syncPicker_)
        syncPicker_->clearSession();
}

void SynchronizationViewController::syncButtonTap() {
    if (auto app = ZembraLedrixAppDelegate::appDelegate()) {
        app->disableHideWaitWindow();
        app->showWaitWindowWithType(kWaitViewTypeSync);
    }
    afterDelay(&SynchronizationViewController::startPicker);
}

// The wait window is taken down even when there is no picker, since syncButtonTap has already put
// it up. Hiding is enabled first because syncButtonTap disabled it.
void SynchronizationViewController::startPicker() {
    if (syncPicker_)
        syncPicker_->startPicker();
    if (auto app = ZembraLedrixAppDelegate::appDelegate()) {
        app->enableHideWaitWindow();
        app->hideWaitWindow();
    }
}

void SynchronizationViewController::closeButtonClick() {
    if (syncPicker_)
        syncPicker_->escapeViewController();
    if (presentingViewController())
        dismissModalViewControllerAnimated(true);
}

std::shared_ptr<platform::ViewController> SynchronizationViewController::syncPickerPresenter() {
    return std::static_pointer_cast<platform::ViewController>(shared_from_this());
}

// A screen on a navigation stack is popped; one presented modally without a stack is dismissed
// instead.
void SynchronizationViewController::syncPickerDidFinish() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else if (presentingViewController())
        dismissModalViewControllerAnimated(false);
}

void SynchronizationViewController::afterDelay(void (SynchronizationViewController::*step)()) {
    std::weak_ptr<SynchronizationViewController> weak =
        std::static_pointer_cast<SynchronizationViewController>(shared_from_this());
    // The step runs on the main queue after kStartDelay (0.1), which leaves the queue free to draw
    // the wait window first. If the screen is gone by then, lock() yields null and the step is
    // skipped.
    platform::Queue::main().after(kStartDelay, [weak, step] {
        if (auto screen = weak.lock())
            ((*screen).*step)();
    });
}

void registerSynchronizationScreen() {
    // Copies the current list, changes two entries and stores it back, so screens registered by
    // others are kept.
    ShellScreens screens = shellScreens();
    screens.synchronization = [] { return std::make_shared<SynchronizationViewController>(); };
    screens.afterProfileOpen = tellOfUnfinishedExchange;
    setShellScreens(std::move(screens));
}

} // namespace ledrix
