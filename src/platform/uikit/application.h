// The application object: the one running program as the screens see it. It holds the
// application delegate (the program's own object that the hosts tell about launch, the moves to
// and from the background, handed-over files and the end), the badge number, the status bar
// style, the network activity indicator, the idle timer, a count of begun "ignore touches"
// requests, and the way out to other programs (open URL). It also answers what device this is.
//
//   auto& app = platform::Application::sharedApplication();
//   app.setDelegate(std::make_shared<ShellDelegate>());
//   app.launch();                                   // the host does this
//   app.setApplicationIconBadgeNumber(3);
//   app.beginIgnoringInteractionEvents();           // during an animation of one's own
//   app.endIgnoringInteractionEvents();
//
// Local notifications (local_notification.h) may be scheduled, cancelled and listed from any
// thread; the application keeps them in the schedule file beside the documents folder and, on
// the main thread, delivers each one when it falls due: the badge takes its number, the
// delegate hears of it, and the host's presenter shows it.
//
//   app.scheduleLocalNotification(reminder);        // from the reminder queue
//   app.cancelLocalNotification(reminder);          // matched by reminder.identifier
//
// Opening a URL goes to the opener the host installs: the window host hands it to the desktop's
// opener; the headless host only records it (openedURLs), so tests and scripted runs can check it.
#pragma once

#include "platform/uikit/local_notification.h"
#include "platform/uikit/responder.h"

#include <atomic>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Application;
class Timer;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunching(Application& /*application*/) { return true; }
    virtual void applicationWillResignActive(Application& /*application*/) {}
    virtual void applicationDidEnterBackground(Application& /*application*/) {}
    virtual void applicationWillEnterForeground(Application& /*application*/) {}
    virtual void applicationDidBecomeActive(Application& /*application*/) {}
    // A file or address handed over by another program.
    virtual bool applicationOpenURL(Application& /*application*/, const std::string& /*url*/,
                                    const std::string& /*sourceApplication*/) {
        return false;
    }
    virtual void applicationWillTerminate(Application& /*application*/) {}
    // A local notification fell due while the program runs (main thread).
    virtual void applicationDidReceiveLocalNotification(Application& /*application*/,
                                                        const LocalNotification& /*shown*/) {}
};

enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };

enum class ApplicationState { Active, Inactive, Background };

class Application : public Responder {
public:
    static Application& sharedApplication();

    // The application owns its delegate.
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    int applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int number) { badgeNumber_ = number; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    // Counted: touches are ignored until every begin has had its end. An end without a begin is
    // ignored.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoringCount_ > 0; }

    // Hands `url` to the host's opener; false when there is none or it refused.
    bool openURL(const std::string& url);
    // Whether `url` has a scheme an opener can take (a scheme, a colon, more).
    bool canOpenURL(const std::string& url) const;
    using URLOpener = std::function<bool(const std::string& url)>;
    void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }
    // Every URL handed out so far (what the headless host shows).
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // --- Local notifications ---------------------------------------------------------------
    // Any thread. Scheduling replaces a notification of the same identifier; cancelling matches
    // the identifier alone; the list is in fire-date order.
    void scheduleLocalNotification(const LocalNotification& notification);
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    // Main thread: takes every notification due now out of the schedule, sets the badge from the
    // last of them, tells the delegate, hands each to the presenter and records it; answers them.
    // The application calls it itself when the next one falls due (a run-loop timer).
    std::vector<LocalNotification> deliverDueLocalNotifications();
    using LocalNotificationPresenter = std::function<void(const LocalNotification&)>;
    void setLocalNotificationPresenter(LocalNotificationPresenter presenter) {
        presenter_ = std::move(presenter);
    }
    // Every notification delivered so far (what the headless host lists); main thread.
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return delivered_; }
    // Writes the schedule file now (the application's end does it).
    void flushLocalNotifications();
    // The schedule of the current documents folder, read from its file on first use.
    std::shared_ptr<LocalNotificationSchedule> localNotificationSchedule() const;
    // "LocalNotifications.plist" beside the documents folder.
    static std::string localNotificationSchedulePath();
    // Forgets the schedule, its file and the delivered list (tests).
    void resetLocalNotificationsForTesting();

    std::shared_ptr<Window> keyWindow() const;
    std::vector<Window*> windows() const;
    ApplicationState applicationState() const { return state_; }

    // --- The device --------------------------------------------------------------------------
    // The computer's name, the kind of device the screens were made for, and the system.
    std::string deviceName() const;
    std::string deviceModel() const { return "Phone"; }
    std::string systemName() const { return "Linux"; }
    std::string systemVersion() const;

    // --- Driven by the hosts -----------------------------------------------------------------
    // did-finish-launching, then did-become-active.
    void launch();
    // will-resign-active (when active), then did-enter-background.
    void enterBackground();
    // will-enter-foreground (from the background), then did-become-active.
    void enterForeground();
    // Focus moves: will-resign-active or did-become-active alone.
    void resignActive();
    void becomeActive();
    // A file or address handed over from outside; false when the delegate did not take it.
    bool handOverURL(const std::string& url, const std::string& sourceApplication);
    void terminate();
    bool isTerminated() const { return terminated_; }

    // Back to the state at start (no delegate, nothing counted, nothing recorded).
    void resetForTesting();

private:
    Application() = default;

    std::shared_ptr<ApplicationDelegate> delegate_;
    int badgeNumber_ = 0;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool networkActivity_ = false;
    bool idleTimerDisabled_ = false;
    int ignoringCount_ = 0;
    URLOpener opener_;
    std::vector<std::string> opened_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;

    void armLocalNotificationTimer();
    void localNotificationsChanged();
    mutable std::mutex scheduleMutex_;
    mutable std::shared_ptr<LocalNotificationSchedule> schedule_;
    std::atomic<bool> armPending_{false};
    std::shared_ptr<Timer> deliveryTimer_;
    LocalNotificationPresenter presenter_;
    std::vector<LocalNotification> delivered_;
};

} // namespace platform
