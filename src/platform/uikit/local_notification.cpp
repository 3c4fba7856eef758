/*
 * Keeps the pending notifications in memory, ordered by fire date, and mirrors them to a
 * property-list file. Construction loads the file; after that schedule(), cancel(), cancelAll()
 * and takeDue() alter the list under mutex_ and finish in changedLocked(), which counts the change
 * and queues one background write. writeSnapshot() copies the list under the same lock, writes the
 * file outside it and records which change count reached the disk. Where both locks are held,
 * writeMutex_ is taken before mutex_, and new code must keep that order.
 */
#include "platform/uikit/local_notification.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"

#include <algorithm>

namespace platform {
namespace {

constexpr const char* kNotificationsKey = "notifications";

// The keys here must match those notificationFromEntry() reads. Absent texts are left out instead
// of stored empty, so a notification without a body comes back without one and not with "".
PropertyListDictionary notificationEntry(const LocalNotification& n) {
    PropertyListDictionary entry;
    entry.set("identifier", n.identifier);
    // Seconds as a real number: the property-list date form holds only the years 1933 to 2069.
    entry.set("fireDate", n.fireDate ? n.fireDate->timeIntervalSince1970() : 0.0);
    entry.set("timeZone", n.timeZone);
    if (n.alertBody)
        entry.set("alertBody", *n.alertBody);
    if (n.alertAction)
        entry.set("alertAction", *n.alertAction);
    if (n.soundName)
        entry.set("soundName", *n.soundName);
    entry.set("applicationIconBadgeNumber", n.applicationIconBadgeNumber);
    entry.set("repeatInterval", static_cast<std::int64_t>(n.repeatInterval));
    entry.set("userInfo", n.userInfo);
    return entry;
}

std::optional<std::string> textEntry(const PropertyListDictionary& entry, std::string_view key) {
    const PropertyListValue* value = entry.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A missing key and a value of another type both give 0, which for the repeat interval means no
// repeat.
std::int64_t integerEntry(const PropertyListDictionary& entry, std::string_view key) {
    const PropertyListValue* value = entry.find(key);
    const std::int64_t* number = value ? value->asInteger() : nullptr;
    return number ? *number : 0;
}

// A stored entry back as a notification; none for an entry without identifier or fire date.
std::optional<LocalNotification> notificationFromEntry(const PropertyListValue& value) {
    const PropertyListDictionary* entry = value.asDictionary();
    if (!entry)
        return std::nullopt;
    const PropertyListValue* fire = entry->find("fireDate");
    const double* seconds = fire ? fire->asReal() : nullptr;
    auto identifier = textEntry(*entry, "identifier");
    // An empty identifier is refused because cancel() could never match it.
    if (!seconds || !identifier || identifier->empty())
        return std::nullopt;
    LocalNotification n;
    n.identifier = *identifier;
    n.fireDate = Date(*seconds);
    n.timeZone = textEntry(*entry, "timeZone").value_or("");
    n.alertBody = textEntry(*entry, "alertBody");
    n.alertAction = textEntry(*entry, "alertAction");
    n.soundName = textEntry(*entry, "soundName");
    // Clamped while still 64 bits wide, so the cast to int cannot change the value: a stored
    // 5,000,000 becomes 1,000,000.
    n.applicationIconBadgeNumber = static_cast<int>(std::clamp<std::int64_t>(
        integerEntry(*entry, "applicationIconBadgeNumber"), -1'000'000, 1'000'000));
    const std::int64_t repeat = integerEntry(*entry, "repeatInterval");
    // Values outside 1 to 65535 become 0 before the cast, so -1 or 70000 reads as no repeat
    // instead of wrapping into some other unit.
    n.repeatInterval = repeat > 0 && repeat <= 0xFFFF ? static_cast<unsigned>(repeat) : 0;
    if (const PropertyListValue* info = entry->find("userInfo"))
        if (const PropertyListDictionary* dictionary = info->asDictionary())
            n.userInfo = *dictionary;
    return n;
}

// The next date of a repeating notification after `now`; none for an interval we do not know.
std::optional<Date> nextRepeatDate(const LocalNotification& n, Date now) {
    DateComponents step;
    switch (static_cast<CalendarUnit>(n.repeatInterval)) {
    case CalendarUnit::day:
        step.day = 1;
        break;
    case CalendarUnit::week:
        step.week = 1;
        break;
    case CalendarUnit::month:
        step.month = 1;
        break;
    case CalendarUnit::year:
        step.year = 1;
        break;
    default:
        return std::nullopt;
    }
    // Steps are taken in the calendar, not in fixed seconds, because months and years differ in
    // length.
    const Calendar calendar = Calendar::currentCalendar();
    // A daily notification set for Monday 9:00 and looked at on Wednesday 10:00 steps through
    // Tuesday and Wednesday and stops at Thursday 9:00.
    std::optional<Date> next = n.fireDate;
    // Bounded: a repeat that fell due many times while nobody looked is shown once.
    for (int i = 0; next && *next <= now && i < 100000; ++i)
        next = calendar.dateByAddingComponents(step, *next);
    // A date still not after `now` when the bound is reached gives none; 100,000 daily steps cover
    // about 273 years.
    return next && *next > now ? next : std::nullopt;
}

// Keeps the list sorted, which nextFireDate() and takeDue() rely on when they look at the front
// alone. upper_bound lands after equal dates: into 10, 20, 20 a new 20 goes last. The notification
// must have a fire date, since it is dereferenced unchecked.
void insertOrdered(std::vector<LocalNotification>& list, LocalNotification n) {
    auto at = std::upper_bound(
        list.begin(), list.end(), *n.fireDate,
        [](const Date& date, const LocalNotification& other) { return date < *other.fireDate; });
    list.insert(at, std::move(n));
}

} // namespace

// Looks at each input character once, so the ampersand that begins an entity is not replaced
// again. The five characters are ASCII, so multi-byte UTF-8 text passes through unchanged.
std::string escapedNotificationMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

LocalNotificationSchedule::LocalNotificationSchedule(std::string path) : path_(std::move(path)) {
    load();
}

// By now a queued write can no longer lock its weak pointer and does nothing, so changes still
// unwritten are saved here.
LocalNotificationSchedule::~LocalNotificationSchedule() {
    flush();
}

std::string LocalNotificationSchedule::loadError() const {
    std::lock_guard lock(mutex_);
    return loadError_;
}

// Reads and parses into a local list first and takes the lock just to store the result. A missing
// file is not an error: the schedule starts empty and loadError_ stays empty.
void LocalNotificationSchedule::load() {
    auto& files = FileManager::defaultManager();
    if (path_.empty() || !files.fileExistsAtPath(path_))
        return;
    std::vector<LocalNotification> read;
    std::string error;
    try {
        PropertyListValue stored = readPropertyListFile(path_);
        const PropertyListDictionary* root = stored.asDictionary();
        const PropertyListValue* entries = root ? root->find(kNotificationsKey) : nullptr;
        const PropertyListArray* array = entries ? entries->asArray() : nullptr;
        if (!array) {
            error = "local notifications '" + path_ + "' do not hold a list of notifications";
        } else {
            const Date now = Date::now();
            for (const auto& entry : *array) {
                // An unusable entry is skipped by itself; the others are still kept.
                auto n = notificationFromEntry(entry);
                if (n && *n->fireDate > now) // design note 5
                    insertOrdered(read, std::move(*n));
            }
        }
    } catch (const PropertyListError& e) {
        error = e.what();
    }
    std::lock_guard lock(mutex_);
    if (error.empty()) {
        list_ = std::move(read);
        return;
    }
    loadError_ = error;
    // The file has to move away before the first write, which goes to the same path and would
    // replace it. An earlier file under the ".damaged" name is removed to free that name, so just
    // the latest one is kept.
    const std::string aside = path_ + ".damaged";
    if (files.fileExistsAtPath(aside))
        files.removeItemAtPath(aside);
    std::string moveError;
    if (!files.moveItemAtPath(path_, aside, &moveError))
        loadError_ += "; " + moveError;
}

void LocalNotificationSchedule::schedule(LocalNotification notification) {
    if (!notification.fireDate)
        return;
    // The identifier is filled in before the erase below compares against it.
    if (notification.identifier.empty())
        notification.identifier = newUuidString();
    std::lock_guard lock(mutex_);
    // Replacing is an erase and a fresh insert, not an update in place, because the new fire date
    // may belong elsewhere in the order.
    std::erase_if(
        list_, [&](const LocalNotification& n) { return n.identifier == notification.identifier; });
    insertOrdered(list_, std::move(notification));
    changedLocked();
}

bool LocalNotificationSchedule::cancel(const std::string& identifier) {
    if (identifier.empty())
        return false;
    std::lock_guard lock(mutex_);
    const auto removed = std::erase_if(
        list_, [&](const LocalNotification& n) { return n.identifier == identifier; });
    // Without a removal nothing is counted, so no write is queued.
    if (removed)
        changedLocked();
    return removed > 0;
}

void LocalNotificationSchedule::cancelAll() {
    std::lock_guard lock(mutex_);
    if (list_.empty())
        return;
    list_.clear();
    changedLocked();
}

std::vector<LocalNotification> LocalNotificationSchedule::scheduled() const {
    std::lock_guard lock(mutex_);
    return list_;
}

std::optional<Date> LocalNotificationSchedule::nextFireDate() const {
    std::lock_guard lock(mutex_);
    if (list_.empty())
        return std::nullopt;
    return list_.front().fireDate;
}

// Works in two passes: due notifications are moved off the front until one lies after `now`, then
// the repeating ones are put back. The answered notification keeps the date it fell due; the copy
// put back carries the next one.
std::vector<LocalNotification> LocalNotificationSchedule::takeDue(Date now) {
    std::lock_guard lock(mutex_);
    std::vector<LocalNotification> due;
    while (!list_.empty() && *list_.front().fireDate <= now) {
        due.push_back(std::move(list_.front()));
        list_.erase(list_.begin());
    }
    if (due.empty())
        return due;
    for (const auto& shown : due) {
        if (auto next = nextRepeatDate(shown, now)) {
            LocalNotification again = shown;
            again.fireDate = next;
            insertOrdered(list_, std::move(again));
        }
    }
    changedLocked();
    return due;
}

// The caller holds mutex_. Each change is counted, but a write is queued only when none is
// waiting, so ten quick changes may cost a single write.
void LocalNotificationSchedule::changedLocked() {
    ++changeCount_;
    if (path_.empty() || writeQueued_)
        return;
    writeQueued_ = true;
    if (!writeQueue_)
        writeQueue_ = Queue::makeSerial("platform.local-notifications");
    std::weak_ptr<LocalNotificationSchedule> weak = weak_from_this();
    // writeSnapshot() locks mutex_ itself, and std::mutex is not recursive, so calling it directly
    // from here would deadlock.
    writeQueue_->async([weak] {
        if (auto self = weak.lock())
            self->writeSnapshot();
    });
}

bool LocalNotificationSchedule::flush() {
    return writeSnapshot();
}

bool LocalNotificationSchedule::writeSnapshot() {
    // One writer at a time, so an older snapshot never lands after a newer one.
    std::lock_guard writing(writeMutex_);
    PropertyListArray entries;
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock that also guards the copy: a change made after this point queues
        // another write, and one made before it is in the copy.
        writeQueued_ = false;
        if (path_.empty() || changeCount_ == writtenCount_)
            return true;
        // Suppose change 7 is copied and change 8 arrives during the file write: writtenCount_
        // becomes 7, the counts still differ, and the next run writes 8. A failed write leaves
        // writtenCount_ behind in the same way.
        change = changeCount_;
        entries.reserve(list_.size());
        for (const auto& n : list_)
            entries.emplace_back(notificationEntry(n));
    }
    PropertyListDictionary root;
    root.set(kNotificationsKey, std::move(entries));
    // mutex_ is free during the disk write, so callers can schedule and list without waiting for
    // it.
    try {
        writePropertyListFile(path_, root, PropertyListFormat::Binary);
    } catch (const PropertyListError&) {
        return false; // the next change tries again
    }
    std::lock_guard lock(mutex_);
    writtenCount_ = std::max(writtenCount_, change);
    return true;
}

} // namespace platform
