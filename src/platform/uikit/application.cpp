/*
 * Keeps the state of the one running program and passes its changes to the delegate, if one is
 * set. The moves between launch, active, background and the end check the present state first, so
 * a repeated call is dropped. Local notifications run in a loop: a change to the schedule queues a
 * re-arm on the main queue, the re-arm sets a one-shot timer for the next fire date, and the timer
 * delivers what is due and arms again. The schedule pointer is shared between threads under
 * scheduleMutex_, while the timer, presenter and delivered list have no lock and belong to the
 * main thread.
 */
#include "platform/uikit/application.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/window.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace platform {

Application& Application::sharedApplication() {
    // Never deleted, so a queued block or timer that calls in late, even while statics are being
    // destroyed, still finds a live object.
    static Application* application = new Application();
    return *application;
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) {
    statusBarStyle_ = style;
}

void Application::beginIgnoringInteractionEvents() {
    ++ignoringCount_;
}

void Application::endIgnoringInteractionEvents() {
    if (ignoringCount_ > 0)
        --ignoringCount_;
}

bool Application::canOpenURL(const std::string& url) const {
    const auto colon = url.find(':');
    // The colon must have text on both sides: "mailto:a" passes (colon at 6, size 8), while ":a"
    // and "http:" fail. An empty string has no colon, so url[0] below always exists.
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    return std::all_of(url.begin(), url.begin() + long(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url))
        return false;
    // Recorded before the opener runs, so a URL that is refused, or that finds no opener, is still
    // listed although the answer is false.
    opened_.push_back(url);
    return opener_ ? opener_(url) : false;
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

std::vector<Window*> Application::windows() const {
    return Window::allWindows();
}

std::string Application::deviceName() const {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "Ledrix";
    return name;
}

std::string Application::systemVersion() const {
    utsname info{};
    if (uname(&info) != 0)
        return "";
    return info.release;
}

void Application::launch() {
    if (launched_)
        return;
    // Set before the delegate is called, so a launch() from inside the callback returns at once.
    launched_ = true;
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this);
    becomeActive();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active)
        return;
    state_ = ApplicationState::Inactive;
    if (delegate_)
        delegate_->applicationWillResignActive(*this);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active)
        return;
    state_ = ApplicationState::Active;
    if (delegate_)
        delegate_->applicationDidBecomeActive(*this);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background)
        return;
    // Does nothing when already inactive, so the delegate hears will-resign-active only on a move
    // out of Active.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_)
        delegate_->applicationDidEnterBackground(*this);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background)
        return;
    state_ = ApplicationState::Inactive;
    if (delegate_)
        delegate_->applicationWillEnterForeground(*this);
    becomeActive();
}

bool Application::handOverURL(const std::string& url, const std::string& sourceApplication) {
    return delegate_ && delegate_->applicationOpenURL(*this, url, sourceApplication);
}

void Application::terminate() {
    if (terminated_)
        return;
    terminated_ = true;
    if (delegate_)
        delegate_->applicationWillTerminate(*this);
    // Comes after the delegate's callback, so notifications it schedules or cancels there are
    // written too.
    flushLocalNotifications();
}

// Local notifications ----------------------------------------------------------------------------

std::string Application::localNotificationSchedulePath() {
    const std::string documents = FileManager::defaultManager().documentsDirectory();
    return appendingPathComponent(deletingLastPathComponent(documents), "LocalNotifications.plist");
}

std::shared_ptr<LocalNotificationSchedule> Application::localNotificationSchedule() const {
    const std::string path = localNotificationSchedulePath();
    // Declared before the lock so that it is destroyed after it: the old schedule's destructor
    // writes a file, and that must not happen while the mutex is held.
    std::shared_ptr<LocalNotificationSchedule> previous;
    std::lock_guard lock(scheduleMutex_);
    if (!schedule_ || schedule_->path() != path) {
        previous = std::move(schedule_); // written by its destructor
        schedule_ = std::make_shared<LocalNotificationSchedule>(path);
    }
    return schedule_;
}

void Application::scheduleLocalNotification(const LocalNotification& notification) {
    localNotificationSchedule()->schedule(notification);
    localNotificationsChanged();
}

void Application::cancelLocalNotification(const LocalNotification& notification) {
    if (localNotificationSchedule()->cancel(notification.identifier))
        localNotificationsChanged();
}

void Application::cancelAllLocalNotifications() {
    localNotificationSchedule()->cancelAll();
    localNotificationsChanged();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
    return localNotificationSchedule()->scheduled();
}

void Application::flushLocalNotifications() {
    // The pointer is copied under the lock and the file written outside it. When no schedule was
    // ever loaded there is nothing to write, and none is created.
    std::shared_ptr<LocalNotificationSchedule> schedule;
    {
        std::lock_guard lock(scheduleMutex_);
        schedule = schedule_;
    }
    if (schedule)
        schedule->flush();
}

void Application::localNotificationsChanged() {
    // Timers belong to the main thread; one pending re-arm serves a burst of changes.
    if (armPending_.exchange(true))
        return;
    Queue::main().async([] { sharedApplication().armLocalNotificationTimer(); });
}

void Application::armLocalNotificationTimer() {
    // Cleared before the schedule is read: a change arriving from now on queues another re-arm.
    // Cleared at the end, it could swallow a change made after nextFireDate() was taken.
    armPending_ = false;
    if (deliveryTimer_)
        deliveryTimer_->invalidate();
    deliveryTimer_.reset();
    const auto next = localNotificationSchedule()->nextFireDate();
    if (!next)
        return;
    // A date already past gives a negative wait, say -5 seconds, which becomes 0 so the timer
    // fires as soon as it can.
    const double wait = std::max(0.0, next->timeIntervalSinceDate(Date::now()));
    deliveryTimer_ = Timer::scheduledTimer(
        wait, false, [](Timer&) { sharedApplication().deliverDueLocalNotifications(); });
}

std::vector<LocalNotification> Application::deliverDueLocalNotifications() {
    auto due = localNotificationSchedule()->takeDue(Date::now());
    for (const auto& shown : due) {
        // Each notification overwrites the badge before the delegate hears of it: badges 2 and
        // then 5 show the delegate 2, then 5, and leave 5.
        badgeNumber_ = shown.applicationIconBadgeNumber;
        if (delegate_)
            delegate_->applicationDidReceiveLocalNotification(*this, shown);
        if (presenter_)
            presenter_(shown);
        delivered_.push_back(shown);
    }
    // The timer does not repeat, so without this the later notifications would have no timer.
    armLocalNotificationTimer();
    return due;
}

void Application::resetLocalNotificationsForTesting() {
    std::shared_ptr<LocalNotificationSchedule> previous;
    {
        std::lock_guard lock(scheduleMutex_);
        previous = std::move(schedule_);
    }
    if (previous) {
        previous->cancelAll();
        previous->flush();
    }
    // Must come before the file is removed: the destructor writes the file and could bring it
    // back.
    previous.reset();
    FileManager::defaultManager().removeItemAtPath(localNotificationSchedulePath());
    if (deliveryTimer_)
        deliveryTimer_->invalidate();
    deliveryTimer_.reset();
    armPending_ = false;
    presenter_ = {};
    delivered_.clear();
}

// Leaves the notification schedule, timer, presenter and delivered list alone;
// resetLocalNotificationsForTesting() clears those.
void Application::resetForTesting() {
    delegate_.reset();
    badgeNumber_ = 0;
    statusBarStyle_ = StatusBarStyle::Default;
    networkActivity_ = false;
    idleTimerDisabled_ = false;
    ignoringCount_ = 0;
    opener_ = {};
    opened_.clear();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    terminated_ = false;
}

} // namespace platform
