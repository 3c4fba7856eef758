/*
 * Holds the running program's shared objects for the rest of the code and runs the small state
 * machines around them. The wait window is shown and hidden together with the system idle timer,
 * and it needs createWaitView first, since showing does nothing without a view. The
 * synchronisation counter is changed atomically, and each change then queues a redraw on the main
 * queue. The analytics reporter lives in process-wide storage rather than in the delegate, so the
 * terminate handler can reach it without an instance.
 */
#include "ui/app_delegate.h"

#include "ui/custom_keyboard.h"
#include "ui/wait_view.h"

#include "store/account_data_provider.h"
#include "store/currency.h"
#include "store/database_provider.h"

#include "platform/foundation/queue.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

#include <exception>

namespace ledrix {

namespace {

// Guards analyticsSlot. Both are function-local statics, built on first use, so a reporter can be
// registered even during static initialisation.
std::mutex& analyticsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AnalyticsReporter>& analyticsSlot() {
    static std::shared_ptr<AnalyticsReporter> reporter;
    return reporter;
}

std::terminate_handler& previousTerminateHandler() {
    static std::terminate_handler handler = nullptr;
    return handler;
}

// With no exception in flight, as when std::terminate is called directly, nothing is reported and
// control goes straight to the earlier handler. An exception not derived from std::exception is
// reported as "unknown exception".
void uncaughtExceptionTerminate() {
    std::string description = "unknown exception";
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            description = error.what();
        } catch (...) {
        }
        ZembraLedrixAppDelegate::reportUncaughtException(description);
    }
    if (auto previous = previousTerminateHandler())
        previous();
    // A terminate handler must not return, so this ends the process when there is no earlier
    // handler or it came back.
    std::abort();
}

} // namespace

ZembraLedrixAppDelegate::ZembraLedrixAppDelegate() = default;
ZembraLedrixAppDelegate::~ZembraLedrixAppDelegate() = default;

std::shared_ptr<ZembraLedrixAppDelegate> ZembraLedrixAppDelegate::appDelegate() {
    return std::dynamic_pointer_cast<ZembraLedrixAppDelegate>(
        platform::Application::sharedApplication().delegate());
}

void ZembraLedrixAppDelegate::setDataProvider(std::shared_ptr<DatabaseProvider> provider) {
    dataProvider_ = std::move(provider);
}

std::optional<std::string> ZembraLedrixAppDelegate::defaultCurrencySymbol() const {
    if (!dataProvider_)
        return std::nullopt;
    auto currency = dataProvider_->defaultCurrency();
    if (!currency)
        return std::nullopt;
    return currency->symbol();
}

void ZembraLedrixAppDelegate::setAccountProvider(std::shared_ptr<AccountDataProvider> provider) {
    accountProvider_ = std::move(provider);
}

void ZembraLedrixAppDelegate::setTabBarController(
    std::shared_ptr<platform::TabBarController> controller) {
    tabBarController_ = std::move(controller);
}

void ZembraLedrixAppDelegate::setWindow(std::shared_ptr<platform::Window> window) {
    window_ = std::move(window);
}

void ZembraLedrixAppDelegate::setCustomKeyboard(std::shared_ptr<UICustomKeyboard> keyboard) {
    customKeyboard_ = std::move(keyboard);
}

void ZembraLedrixAppDelegate::createCustomKeyboard() {
    auto keyboard = std::make_shared<UICustomKeyboard>(platform::Point{0, 0});
    keyboard->setKeyboardLayout(UICustomKeyboard::kCalculatorLayout);
    customKeyboard_ = std::move(keyboard);
}

// If the selected tab shows A and A shows B, the result is B, or C when B in turn shows C. If B is
// a navigation controller, B is returned even when it shows C. Modals deeper than C are not looked
// at.
std::shared_ptr<platform::ViewController>
ZembraLedrixAppDelegate::controllerForPresentModal() const {
    if (!tabBarController_)
        return nullptr;
    auto selected = tabBarController_->selectedViewController();
    if (!selected)
        return nullptr;
    auto modal = selected->modalViewController();
    if (!modal)
        return selected;
    const bool isNavigation =
        std::dynamic_pointer_cast<platform::NavigationController>(modal) != nullptr;
    if (!isNavigation) {
        if (auto second = modal->modalViewController())
            return second;
    }
    return modal;
}

// The factory runs until it yields a picker, which is then kept; an empty result is not
// remembered, so the next call tries again.
std::shared_ptr<platform::ViewController> ZembraLedrixAppDelegate::imagePickerController() {
    if (!imagePickerController_ && imagePickerFactory_)
        imagePickerController_ = imagePickerFactory_();
    return imagePickerController_;
}

// --- Wait window --------------------------------------------------------------------------------

void ZembraLedrixAppDelegate::createWaitView(const platform::Rect& bounds) {
    waitView_ = std::make_shared<WaitView>(bounds);
}

void ZembraLedrixAppDelegate::showWaitWindowWithType(int type) {
    if (!waitView_)
        return;
    // Falls back to the key window while no window has been set.
    auto window = window_ ? window_ : platform::Window::keyWindow();
    platform::Application::sharedApplication().setIdleTimerDisabled(true);
    waitView_->setActivityIndicator(true);
    waitView_->setType(type);
    if (window) {
        // A repeated show only changes the type and raises the view above subviews added since.
        if (waitView_->superviewPointer() != window.get())
            window->addSubview(waitView_);
        window->bringSubviewToFront(waitView_.get());
    }
}

void ZembraLedrixAppDelegate::hideWaitWindow() {
    // A refused hide is not remembered: enabling hiding later leaves the window up until
    // hideWaitWindow is called again. The idle timer also stays disabled meanwhile.
    if (!hideWaitWindowEnabled_ || !waitView_)
        return;
    waitView_->removeFromSuperview();
    waitView_->setActivityIndicator(false);
    // Shows are not counted, so one hide undoes any number of them.
    platform::Application::sharedApplication().setIdleTimerDisabled(false);
}

bool ZembraLedrixAppDelegate::isWaitWindowShown() const {
    return waitView_ && waitView_->superviewPointer() != nullptr;
}

// --- Synchronisation indicator
// --------------------------------------------------------------------

void ZembraLedrixAppDelegate::showSyncIndicator() {
    indicatorShowSyncRun_.fetch_add(1);
    redrawSyncIndicator();
}

void ZembraLedrixAppDelegate::hideSyncIndicator() {
    std::int32_t current = indicatorShowSyncRun_.load();
    // A failed exchange reloads current, so the new value is worked out afresh from what another
    // thread stored: 2 becomes 1, and 0 stays 0. A plain fetch_sub could take an unmatched hide to
    // -1.
    while (!indicatorShowSyncRun_.compare_exchange_weak(current, current > 0 ? current - 1 : 0)) {
    }
    redrawSyncIndicator();
}

void ZembraLedrixAppDelegate::refreshSyncIndicator() {
    redrawSyncIndicator();
}

void ZembraLedrixAppDelegate::clearSyncIndicator() {
    indicatorShowSyncRun_.store(0);
    redrawSyncIndicator();
}

void ZembraLedrixAppDelegate::setICloudIndicatorDelegate(
    std::weak_ptr<ShowiCloudIndicatorDelegate> delegate) {
    std::lock_guard lock(indicatorMutex_);
    iCloudIndicatorDelegate_ = std::move(delegate);
}

std::shared_ptr<ShowiCloudIndicatorDelegate>
ZembraLedrixAppDelegate::iCloudIndicatorDelegate() const {
    // The strong pointer returned keeps the delegate alive after the lock is released.
    std::lock_guard lock(indicatorMutex_);
    return iCloudIndicatorDelegate_.lock();
}

void ZembraLedrixAppDelegate::redrawSyncIndicator() {
    // The queued block holds no ownership, so a pending redraw neither prolongs this object's life
    // nor touches it once destroyed. The object must be owned by a shared_ptr; otherwise the weak
    // pointer is empty and no redraw happens.
    std::weak_ptr<ZembraLedrixAppDelegate> weakSelf = weak_from_this();
    platform::Queue::main().async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->iCloudIndicatorDelegate())
            delegate->reloadSyncIndicator();
    });
}

// --- Analytics
// ------------------------------------------------------------------------------------

void ZembraLedrixAppDelegate::setAnalyticsReporter(std::shared_ptr<AnalyticsReporter> reporter) {
    std::lock_guard lock(analyticsMutex());
    analyticsSlot() = std::move(reporter);
}

std::shared_ptr<AnalyticsReporter> ZembraLedrixAppDelegate::analyticsReporter() {
    // Returns a copy, so callers use the reporter outside the lock and a concurrent replacement
    // cannot destroy it under them.
    std::lock_guard lock(analyticsMutex());
    return analyticsSlot();
}

void ZembraLedrixAppDelegate::installUncaughtExceptionHandler() {
    std::terminate_handler previous = std::set_terminate(uncaughtExceptionTerminate);
    // On a second install the previous handler is this one; storing it would make the handler call
    // itself without end.
    if (previous != uncaughtExceptionTerminate)
        previousTerminateHandler() = previous;
}

void ZembraLedrixAppDelegate::reportUncaughtException(const std::string& description) {
    if (auto reporter = analyticsReporter())
        reporter->logError("Uncaught", "Crash!", description);
}

} // namespace ledrix
