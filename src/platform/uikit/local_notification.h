// Local notifications: messages the program asks the system to show at a later time, with the
// number the application badge takes when one is shown. The program schedules them through the
// application object (Application::scheduleLocalNotification); the schedule keeps them, in
// fire-date order, in a property-list file beside the documents folder, so they outlive the
// program; the hosts show each one when it falls due (the window host as a desktop notification
// or an in-window banner, the headless host in its list of delivered notifications).
//
//   platform::LocalNotification reminder;
//   reminder.fireDate = platform::Date::now().addingTimeInterval(86400);
//   reminder.alertBody = "Rent: $900.00";
//   reminder.applicationIconBadgeNumber = 1;
//   reminder.identifier = record.primaryKey();            // what cancelling matches
//   platform::Application::sharedApplication().scheduleLocalNotification(reminder);
//
// Design notes (LocalNotificationSchedule):
//  1. A notification is known by its identifier: scheduling one whose identifier is already
//     scheduled replaces that one, and cancelling matches the identifier alone (never the other
//     fields, which the caller may have rebuilt differently). A notification scheduled without an
//     identifier gets a new one.
//  2. Only notifications with a fire date are kept; the list is ordered by fire date, equal dates
//     in the order they were scheduled.
//  3. Every operation takes the schedule's lock, so any thread may schedule, cancel and list.
//  4. The file is written after each change on the schedule's own serial queue, the writes of a
//     burst of changes coalescing into one; flush() writes at once (the application's end does).
//     The file is replaced atomically, so a reader finds the old list or the new one.
//  5. A notification that fell due while the program was not running is dropped when the file is
//     read, never shown late: the program sets the badge itself when it recalculates at start.
//  6. A file that cannot be read is moved aside (".damaged") and the schedule starts empty.
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Queue;

struct LocalNotification {
    std::optional<Date> fireDate;
    // The zone the fire date was chosen in (a zone name; empty for none). The fire date is an
    // instant either way.
    std::string timeZone;
    // No body: the notification only sets the badge when it falls due.
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> soundName;
    int applicationIconBadgeNumber = 0;
    // 0 for none, else a CalendarUnit value (16 day, 256 week, 8 month, 4 year): the notification
    // is scheduled again that much later each time it is shown.
    unsigned repeatInterval = 0;
    PropertyListDictionary userInfo;
    std::string identifier;

    bool operator==(const LocalNotification&) const = default;
};

class LocalNotificationSchedule : public std::enable_shared_from_this<LocalNotificationSchedule> {
public:
    // The schedule kept in the file at `path` (read now); an empty path keeps it in memory only.
    // Made with std::make_shared: the queued writes hold it weakly.
    explicit LocalNotificationSchedule(std::string path);
    ~LocalNotificationSchedule();
    LocalNotificationSchedule(const LocalNotificationSchedule&) = delete;
    LocalNotificationSchedule& operator=(const LocalNotificationSchedule&) = delete;

    const std::string& path() const { return path_; }
    // Why the file could not be read when the schedule started; empty when it could.
    std::string loadError() const;

    // Ignored without a fire date.
    void schedule(LocalNotification notification);
    // False when nothing with that identifier was scheduled.
    bool cancel(const std::string& identifier);
    void cancelAll();
    std::vector<LocalNotification> scheduled() const;
    std::optional<Date> nextFireDate() const;
    // Removes and answers every notification due at `now` (fire date not after it), in fire-date
    // order; a repeating one is scheduled again for its next date after `now`.
    std::vector<LocalNotification> takeDue(Date now);
    // Writes the file now when a change is not yet written; false when the write failed.
    bool flush();

private:
    void load();
    void changedLocked();
    bool writeSnapshot();

    const std::string path_;
    mutable std::mutex mutex_;
    std::vector<LocalNotification> list_;
    std::string loadError_;
    std::uint64_t changeCount_ = 0;
    std::uint64_t writtenCount_ = 0;
    bool writeQueued_ = false;
    std::mutex writeMutex_;
    std::shared_ptr<Queue> writeQueue_;
};

// Text for a notification service whose bodies take a small markup: '&', '<', '>', '"' and '\''
// as entities, so a body is shown as the text it is.
std::string escapedNotificationMarkup(const std::string& text);

} // namespace platform
