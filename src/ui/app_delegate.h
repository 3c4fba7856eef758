// ZembraLedrixAppDelegate: the application delegate and the program's service locator. Every
// part of the system reaches the running program's shared objects through it: the open
// profile's data store, the profiles store, the tab bar, the window, the shared wait window, the
// shared number keyboard, the one image picker, the screen to present modal screens on, and the
// counter behind the synchronisation indicator. They are plain accessors on the one delegate;
// there is no registry.
//
//   if (auto app = ZembraLedrixAppDelegate::appDelegate()) {
//       app->showWaitWindowWithType(kWaitViewTypeCreateBackup);
//       ...
//       app->hideWaitWindow();
//   }
//
// The launch (making the window, the wait view and the keyboard, opening a profile) belongs to
// the application shell, whose delegate derives from this class.
//
// Design notes:
//  1. The wait window has two independent states: shown or hidden, and hiding enabled or
//     disabled. While hiding is disabled, hideWaitWindow does nothing.
//  2. The synchronisation counter never goes below 0; each change is one atomic step and may
//     come from any thread; the indicator is redrawn on the main queue.
//  3. Everything else runs on the main thread.
#pragma once

#include "platform/foundation/date.h"
#include "platform/graphics/geometry.h"
#include "platform/uikit/application.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class TabBarController;
class View;
class ViewController;
class Window;
} // namespace platform

namespace ledrix {

class AccountDataProvider;
class DatabaseProvider;
class UICustomKeyboard;
class WaitView;

// The screen that draws the synchronisation indicator.
class ShowiCloudIndicatorDelegate {
public:
    virtual ~ShowiCloudIndicatorDelegate() = default;
    virtual void reloadSyncIndicator() = 0;
};

// The usage-analytics client as the locator uses it: errors, named events. The platform's
// analytics service registers its client at start-up; until then reports go nowhere.
class AnalyticsReporter {
public:
    virtual ~AnalyticsReporter() = default;
    virtual void logError(const std::string& identifier, const std::string& message,
                          const std::string& exceptionDescription) = 0;
    virtual void logEvent(const std::string& name) = 0;
};

class ZembraLedrixAppDelegate : public platform::ApplicationDelegate,
                                public std::enable_shared_from_this<ZembraLedrixAppDelegate> {
public:
    // Makes the system image picker on first use.
    using ImagePickerFactory = std::function<std::shared_ptr<platform::ViewController>()>;

    ZembraLedrixAppDelegate();
    ~ZembraLedrixAppDelegate() override;

    // The shared application's delegate, or nothing when it is not one of these.
    static std::shared_ptr<ZembraLedrixAppDelegate> appDelegate();

    // --- Shared objects --------------------------------------------------------------------------
    const std::shared_ptr<DatabaseProvider>& dataProvider() const { return dataProvider_; }
    void setDataProvider(std::shared_ptr<DatabaseProvider> provider);
    // The symbol of the open profile's default currency; nothing without an open profile or a
    // default currency.
    std::optional<std::string> defaultCurrencySymbol() const;
    const std::shared_ptr<AccountDataProvider>& accountProvider() const { return accountProvider_; }
    void setAccountProvider(std::shared_ptr<AccountDataProvider> provider);
    const std::shared_ptr<platform::TabBarController>& tabBarController() const {
        return tabBarController_;
    }
    void setTabBarController(std::shared_ptr<platform::TabBarController> controller);
    const std::shared_ptr<platform::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::Window> window);
    // The one shared number keyboard, borrowed by every amount cell while it is edited.
    const std::shared_ptr<UICustomKeyboard>& customKeyboard() const { return customKeyboard_; }
    void setCustomKeyboard(std::shared_ptr<UICustomKeyboard> keyboard);
    // Makes the shared keyboard as the launch does: at (0, 0), in the calculator layout.
    void createCustomKeyboard();
    std::shared_ptr<platform::ViewController> authViewController() const {
        return authViewController_.lock();
    }
    void setAuthViewController(std::weak_ptr<platform::ViewController> controller) {
        authViewController_ = std::move(controller);
    }
    const std::optional<platform::Date>& activeDate() const { return activeDate_; }
    void setActiveDate(std::optional<platform::Date> date) { activeDate_ = date; }
    const std::optional<platform::Date>& backgroundDate() const { return backgroundDate_; }
    void setBackgroundDate(std::optional<platform::Date> date) { backgroundDate_ = date; }

    // The screen a modal screen (an alert's mail composer) is presented on: the selected tab,
    // or the modal screen it shows, or that modal's own modal unless the first one is a
    // navigation stack.
    std::shared_ptr<platform::ViewController> controllerForPresentModal() const;

    // --- Image picker ----------------------------------------------------------------------------
    // One picker for the whole run; callers set its source and delegate before presenting it.
    // Empty while no picker factory is registered.
    std::shared_ptr<platform::ViewController> imagePickerController();
    void setImagePickerFactory(ImagePickerFactory factory) {
        imagePickerFactory_ = std::move(factory);
    }

    // --- Wait window ---------------------------------------------------------------------------
    // Made once, at launch, over the window's bounds.
    void createWaitView(const platform::Rect& bounds);
    const std::shared_ptr<WaitView>& waitView() const { return waitView_; }
    void showWaitWindowWithType(int type);
    void hideWaitWindow();
    void disableHideWaitWindow() { hideWaitWindowEnabled_ = false; }
    void enableHideWaitWindow() { hideWaitWindowEnabled_ = true; }
    bool isHideWaitWindowEnabled() const { return hideWaitWindowEnabled_; }
    bool isWaitWindowShown() const;

    // --- Synchronisation indicator (any thread) -----------------------------------------------
    void showSyncIndicator();
    void hideSyncIndicator();
    void refreshSyncIndicator();
    void clearSyncIndicator();
    std::int32_t indicatorShowSyncRun() const { return indicatorShowSyncRun_.load(); }
    void setICloudIndicatorDelegate(std::weak_ptr<ShowiCloudIndicatorDelegate> delegate);
    std::shared_ptr<ShowiCloudIndicatorDelegate> iCloudIndicatorDelegate() const;

    // --- Usage analytics and the last-chance exception hook -------------------------------------
    static void setAnalyticsReporter(std::shared_ptr<AnalyticsReporter> reporter);
    static std::shared_ptr<AnalyticsReporter> analyticsReporter();
    // Reports an exception that no one caught as the error "Uncaught" with the message "Crash!";
    // the process still ends as it would have.
    static void installUncaughtExceptionHandler();
    static void reportUncaughtException(const std::string& description);

private:
    void redrawSyncIndicator();

    std::shared_ptr<DatabaseProvider> dataProvider_;
    std::shared_ptr<AccountDataProvider> accountProvider_;
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<UICustomKeyboard> customKeyboard_;
    std::weak_ptr<platform::ViewController> authViewController_;
    std::optional<platform::Date> activeDate_;
    std::optional<platform::Date> backgroundDate_;
    std::shared_ptr<WaitView> waitView_;
    bool hideWaitWindowEnabled_ = true;
    ImagePickerFactory imagePickerFactory_;
    std::shared_ptr<platform::ViewController> imagePickerController_;
    std::atomic<std::int32_t> indicatorShowSyncRun_{0};
    mutable std::mutex indicatorMutex_;
    std::weak_ptr<ShowiCloudIndicatorDelegate> iCloudIndicatorDelegate_;
};

} // namespace ledrix
