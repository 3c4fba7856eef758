/*
 * Keeps the reminders of planned bills in step between the `localNotification` table and the
 * application's schedule. A full rebuild drops both, walks the coming occurrences in date order,
 * and writes and schedules new reminders; the lighter path keeps the rows, works out their badge
 * numbers again and reschedules them. Badge numbers are not stored, so they are derived from the
 * overdue count and the order of due times in both paths, and the two numberings must agree. The
 * transaction hooks do not rebuild at once but set flags on TransactionLogic; the delete hook also
 * removes and cancels the transaction's own reminders.
 */
#include "budget/local_notification_logic.h"

#include "logic/rules/array_methods.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/settings_handler.h"
#include "store/statement.h"
#include "store/stored_date.h"
#include "store/transaction.h"

#include "platform/uikit/application.h"

#include <algorithm>
#include <cmath>

namespace ledrix {
namespace {

using platform::Date;

// Rounds down to the whole seconds the table holds: 12.9 gives 12, and -0.5 gives -1 where a plain
// cast would give 0. Writing, looking up and pairing all use this function, because they compare
// fire times for equality.
std::int64_t reminderSeconds(Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

void logWriteFailure(BaseProvider& store, bool deleting) {
    const std::string message = store.lastErrorMessage();
    debugLog(deleting ? "Error: failed to delete from database with message '" + message + "'."
                      : "Error: failed to update the database with message '" + message + "'.");
}

} // namespace

// The table -------------------------------------------------------------------------------------

bool LocalNotificationLogic::insertRow(const LocalNotification& reminder) {
    // Writes the row without calling perform(), so that a rebuild can insert many rows and call it
    // once at the end. addObject is the variant for a single record.
    auto store = provider();
    if (!store)
        return false;
    Statement statement = store->prepareStatement(
        "INSERT INTO `localNotification` (`primaryKey`,`transactionPrimaryKey` ,`fireDate`,"
        "`repeatInterval`, `alertBody` ) VALUES (?,?, ?, ?,?)");
    sqliteBindString(statement, 1, reminder.primaryKey());
    sqliteBindString(statement, 2, reminder.transactionPrimaryKey());
    sqliteBindInt64(statement, 3, reminder.planDate() ? reminderSeconds(*reminder.planDate()) : 0);
    sqliteBindInt64(statement, 4, reminder.repeatInterval());
    // A badge-only reminder has the title "", and this empty text is what marks its row as
    // badge-only when it is read back.
    sqliteBindString(statement, 5, reminder.title());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        logWriteFailure(*store, false);
        return false;
    }
    return true;
}

// A null record or one of another type fails the cast and returns false before anything is
// written.
bool LocalNotificationLogic::addObject(const Record& record) {
    auto reminder = std::dynamic_pointer_cast<LocalNotification>(record);
    if (!reminder || !insertRow(*reminder))
        return false;
    perform();
    return true;
}

// Rewrites each stored column except the key. An UPDATE that matches no row also ends in
// SQLITE_DONE, so true means that the statement ran, not that a row was found.
bool LocalNotificationLogic::editObject(const Record& record) {
    auto reminder = std::dynamic_pointer_cast<LocalNotification>(record);
    auto store = provider();
    if (!reminder || !store)
        return false;
    Statement statement = store->prepareStatement(
        "UPDATE `localNotification` SET `transactionPrimaryKey`=?,`fireDate`=?, "
        "`repeatInterval`=?, `alertBody`=? WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, reminder->transactionPrimaryKey());
    sqliteBindInt64(statement, 2,
                    reminder->planDate() ? reminderSeconds(*reminder->planDate()) : 0);
    sqliteBindInt64(statement, 3, reminder->repeatInterval());
    sqliteBindString(statement, 4, reminder->title());
    sqliteBindString(statement, 5, reminder->primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        logWriteFailure(*store, false);
        return false;
    }
    perform();
    return true;
}

// Removes the row only. A notification already scheduled under this key stays until cancel() is
// called, as deleteObjectByTransaction does after its deletes.
bool LocalNotificationLogic::deleteObject(const Record& record) {
    auto store = provider();
    if (!record || !store)
        return false;
    Statement statement =
        store->prepareStatement("DELETE FROM `localNotification` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, record->primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        logWriteFailure(*store, true);
        return false;
    }
    return true;
}

bool LocalNotificationLogic::deleteAll() {
    auto store = provider();
    if (!store)
        return false;
    Statement statement = store->prepareStatement("DELETE FROM `localNotification`");
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        logWriteFailure(*store, true);
        return false;
    }
    return true;
}

// The statement must stand on a row. Columns are read by position, so `SELECT *` depends on the
// table's order: primaryKey, transactionPrimaryKey, fireDate, repeatInterval, alertBody. The badge
// number has no column and must be set before the reminder is scheduled.
BaseLogic::Record LocalNotificationLogic::getObjectWithStatement(const Statement& statement) {
    if (!statement)
        return nullptr;
    auto reminder = std::make_shared<LocalNotification>(sqliteColumnString(statement, 0));
    reminder->setTransactionPrimaryKey(sqliteColumnString(statement, 1));
    reminder->setPlanDate(Date(static_cast<double>(sqliteColumnInt64(statement, 2))));
    // Limited to 0..65535 before the cast, so a negative value cannot wrap into a huge unsigned
    // one: -5 becomes 0 and 70000 becomes 65535.
    reminder->setRepeatInterval(static_cast<unsigned>(std::max<std::int64_t>(
        0, std::min<std::int64_t>(sqliteColumnInt64(statement, 3), 0xFFFF))));
    const std::string body = sqliteColumnString(statement, 4);
    reminder->setTitle(body.empty() ? std::nullopt : std::optional<std::string>(body));
    return reminder;
}

BaseLogic::Record LocalNotificationLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT * FROM `localNotification` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, primaryKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return getObjectWithStatement(statement);
}

// Counts alert and badge-only rows alike. Without a store or after a failed query the answer is 0,
// which callers cannot tell from an empty table.
int LocalNotificationLogic::balanceNotifications() {
    auto store = provider();
    if (!store)
        return 0;
    Statement statement =
        store->prepareStatement("SELECT count(*) as count FROM localNotification");
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt(statement, 0);
}

// Takes the first row of the descending order, so the result is the latest fire time stored; an
// empty table gives nullopt.
std::optional<Date> LocalNotificationLogic::lastNotificationDate() {
    auto store = provider();
    if (!store)
        return std::nullopt;
    Statement statement =
        store->prepareStatement("SELECT fireDate FROM localNotification ORDER BY fireDate DESC");
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    return Date(static_cast<double>(sqliteColumnInt64(statement, 0)));
}

LocalNotificationLogic::Reminders
LocalNotificationLogic::getObjectsByTransaction(const std::string& transactionPrimaryKey) {
    // Rows are filed under the key chosen by reminderTransactionKey, so a plan's key finds the
    // reminders of all its stored occurrences, while the key of an occurrence that has a plan
    // finds none.
    Reminders found;
    auto store = provider();
    if (!store)
        return found;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `localNotification` WHERE `transactionPrimaryKey`=?");
    sqliteBindString(statement, 1, transactionPrimaryKey);
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        if (auto reminder =
                std::dynamic_pointer_cast<LocalNotification>(getObjectWithStatement(statement)))
            found.push_back(std::move(reminder));
    return found;
}

// Takes the due time of the occurrence, not the fire time. For an alert it is shifted by the
// current lead time just as notificationByTransaction does, so an alert stored with a different
// fire time under an earlier setting is not found.
LocalNotificationLogic::Reminder
LocalNotificationLogic::getObjectsByTransactionPK(const std::string& transactionPrimaryKey,
                                                  Date planDate, bool showAlert) {
    auto store = provider();
    if (!store)
        return nullptr;
    if (showAlert)
        planDate = PeriodMethods::dateByAddingSettingsDays(planDate, notifiedSettings());
    Statement statement = store->prepareStatement(
        "SELECT * FROM `localNotification` WHERE `transactionPrimaryKey`=? AND fireDate = ?");
    sqliteBindString(statement, 1, transactionPrimaryKey);
    sqliteBindInt64(statement, 2, reminderSeconds(planDate));
    // If several rows match, the last one stepped is returned; the query sets no order among them.
    Reminder last;
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        last = std::dynamic_pointer_cast<LocalNotification>(getObjectWithStatement(statement));
    return last;
}

LocalNotificationLogic::Reminders LocalNotificationLogic::allNotificationsByFireDate() {
    Reminders rows;
    auto store = provider();
    if (!store)
        return rows;
    Statement statement =
        store->prepareStatement("SELECT * FROM `localNotification` ORDER BY fireDate ASC");
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        if (auto reminder =
                std::dynamic_pointer_cast<LocalNotification>(getObjectWithStatement(statement)))
            rows.push_back(std::move(reminder));
    return rows;
}

// Settings --------------------------------------------------------------------------------------

void LocalNotificationLogic::removeAllNotifications() {
    // Clears the application's schedule and leaves the table alone; deleteAll does the reverse.
    platform::Application::sharedApplication().cancelAllLocalNotifications();
}

bool LocalNotificationLogic::showNotifications() {
    return BaseSettingsHandler::useLocalNotification() && LocalNotification::avalibleNotification();
}

// The stored setting is limited to -1..1000 before it is narrowed to int, so 5000 is used as 1000.
// Fire times and pairing should take the setting from here, or they would disagree for values
// outside the range.
int LocalNotificationLogic::notifiedSettings() {
    return static_cast<int>(
        std::clamp<std::int64_t>(BaseSettingsHandler::notificationSettings(), -1, 1000));
}

bool LocalNotificationLogic::needIconNotification() {
    return needIconNotification(notifiedSettings());
}

// Copies the switch and the lead time into the system info record of the database. The early
// return when both already match spares a write at each rebuild.
void LocalNotificationLogic::updateNotifications() {
    auto store = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!store)
        return;
    std::optional<SystemInfo> info = store->systemInfo();
    if (!info)
        return;
    const bool on = BaseSettingsHandler::useLocalNotification();
    const auto setting = static_cast<std::int32_t>(notifiedSettings());
    if (info->showLocalNotifications == on && info->notifiedSettings == setting)
        return;
    info->showLocalNotifications = on;
    info->notifiedSettings = setting;
    store->setSystemInfo(*info);
    if (!store->updateSystemInfo())
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
}

// Scheduling ------------------------------------------------------------------------------------

std::shared_ptr<TransactionLogic> LocalNotificationLogic::transactions() {
    auto store = provider();
    return store ? store->getLogicForType<Transaction>() : nullptr;
}

// The occurrences of one plan share the plan's key, which lets all their reminders be found and
// deleted together. An occurrence with no plan key, or an empty one, stands under its own.
std::string LocalNotificationLogic::reminderTransactionKey(const Transaction& occurrence) {
    const auto& plan = occurrence.planPrimaryKey();
    return plan && !plan->empty() ? *plan : occurrence.primaryKey();
}

// Only builds the reminder; storing and scheduling are left to the caller. Gives null for a
// registered transaction and for one without periodicity or date. An alert fires at the shifted
// time and has a text, a badge-only reminder fires at the due time and has none.
LocalNotificationLogic::Reminder
LocalNotificationLogic::notificationByTransaction(const std::shared_ptr<Transaction>& occurrence,
                                                  int badgeNumber, bool showAlert, int setting) {
    if (!occurrence || occurrence->isRegistered() || !occurrence->periodicity() ||
        !occurrence->date() || !LocalNotification::avalibleNotification())
        return nullptr;
    auto reminder = std::make_shared<LocalNotification>();
    reminder->setTransactionPrimaryKey(reminderTransactionKey(*occurrence));
    if (showAlert) {
        reminder->setPlanDate(
            PeriodMethods::dateByAddingSettingsDays(*occurrence->date(), setting));
        reminder->setTitle(LocalNotification::message(occurrence));
    } else {
        reminder->setPlanDate(*occurrence->date());
    }
    reminder->setRepeatInterval(LocalNotification::repeatIntervalFor(*occurrence));
    reminder->setBadgeNumber(badgeNumber);
    return reminder;
}

// Rebuilds everything from the transactions. The settings are read once at the start, so all the
// reminders of a run share one lead time.
void LocalNotificationLogic::recalculateNotifications() {
    if (!LocalNotification::avalibleNotification())
        return;
    auto store = provider();
    auto transactionLogic = transactions();
    if (!store || !transactionLogic)
        return;
    updateNotifications();
    const bool on = showNotifications();
    const int setting = notifiedSettings();
    const bool needIcon = needIconNotification(setting);
    // Must come before the new reminders are scheduled. They get new keys, so they would not
    // replace the old ones but stand beside them. It also runs when notifications are switched
    // off, which empties the schedule.
    removeAllNotifications();

    const Date now = Date::now();
    TransactionLogic::Transactions occurrences;
    if (on) {
        // If the end of the window cannot be computed, it shrinks to the present moment.
        const Date end = PeriodMethods::dateByAddingMonths(now, kMonthsAhead).value_or(now);
        occurrences = sortedByDate(transactionLogic->arrayPlannedTransaction(now, end), true);
    }
    const int overdue = transactionLogic->getOverdueTransactionArrayCount();
    Reminders scheduled;
    store->performInSavepoint([&] {
        // The old rows go even when notifications are off, so that table and schedule are both
        // left empty.
        deleteAll();
        if (!on)
            return true;
        int counter = overdue + 1;
        for (const auto& occurrence : occurrences) {
            // Tested once per occurrence, so the alert and the badge-only reminder of one bill are
            // not separated by the cap; the total can therefore end one above it.
            if (static_cast<int>(scheduled.size()) >= kNotificationCap)
                break;
            // The counter is the badge once the next planned bill is overdue. With 2 overdue it
            // starts at 3. If badge-only reminders are used, a planned bill's alert shows 2, its
            // badge-only reminder 3, and the counter moves to 4; an automatic one after it shows 3
            // and leaves the counter at 4. Without badge-only reminders the planned alert itself
            // shows 3.
            const bool automatic = occurrence->transactionClassType() == Transaction::kAutomatic;
            const bool planned = occurrence->transactionClassType() == Transaction::kPlanned;
            const int alertBadge = automatic || needIcon ? counter - 1 : counter;
            auto alert = notificationByTransaction(occurrence, alertBadge, true, setting);
            if (!alert)
                continue;
            // An alert whose time has passed (due sooner than the lead time) is left out.
            if (alert->plannedNofification()) {
                insertRow(*alert); // a failed write is logged; the reminder still goes out
                scheduled.push_back(alert);
            }
            if (needIcon && planned) {
                if (auto badge = notificationByTransaction(occurrence, counter, false, setting)) {
                    insertRow(*badge);
                    scheduled.push_back(badge);
                }
            }
            // Counts a planned bill even when its alert was left out as past, because it will
            // still be overdue by the time later reminders fire.
            if (planned)
                ++counter;
        }
        return true;
    });
    // Runs after the savepoint, so the table work is finished before the platform is called.
    for (const auto& reminder : scheduled)
        reminder->schedule();
    if (!on)
        return; // the badge stays as it is
    // One call for the whole batch, in place of the one per row that addObject would make.
    if (!scheduled.empty())
        perform();
    transactionLogic->updateIconBundgeNumber();
}

// Returns one badge per row, at the same index as in the input. Rows are first grouped into
// occurrences, then ordered by due time, then numbered by the rules of recalculateNotifications.
std::vector<int> LocalNotificationLogic::renumberedBadges(const std::vector<StoredReminder>& rows,
                                                          int overdueCount, int setting) {
    // Occurrences: a badge-only row with the alert that fired the lead time before it, or an
    // alert alone. Each is ordered by its due time.
    struct Occurrence {
        // Whole seconds, the unit in which fire times are compared. The two row members below are
        // indexes into the input, and at least one of them is set.
        std::int64_t due = 0;
        std::optional<std::size_t> badgeRow;
        std::optional<std::size_t> alertRow;
        bool automatic = false;
    };
    std::vector<Occurrence> occurrences;
    std::vector<bool> paired(rows.size(), false);
    // Badge-only rows go first and claim their alerts. What the second pass finds unclaimed is
    // then certain to be an alert standing alone.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].onlyIcon)
            continue;
        Occurrence o;
        o.due = reminderSeconds(rows[i].fireDate);
        o.badgeRow = i;
        const std::int64_t alertAt =
            reminderSeconds(PeriodMethods::dateByAddingSettingsDays(rows[i].fireDate, setting));
        for (std::size_t j = 0; j < rows.size(); ++j) {
            // An alert can be claimed once only, so two badge-only rows with the same key and time
            // cannot share it. The match needs the same transaction and the exact second.
            if (!paired[j] && !rows[j].onlyIcon &&
                rows[j].transactionPrimaryKey == rows[i].transactionPrimaryKey &&
                reminderSeconds(rows[j].fireDate) == alertAt) {
                o.alertRow = j;
                paired[j] = true;
                break;
            }
        }
        occurrences.push_back(o);
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].onlyIcon || paired[j])
            continue;
        Occurrence o;
        o.alertRow = j;
        o.automatic = rows[j].automatic;
        // A lone alert has only its fire time, so the shift is undone to get the due time; sorting
        // by fire time would mix two different scales.
        o.due = reminderSeconds(
            PeriodMethods::dateBySubtractionSettingsDays(rows[j].fireDate, setting));
        occurrences.push_back(o);
    }
    // Stable, so occurrences due in the same second keep the order in which they were collected:
    // those with a badge-only row before lone alerts.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.due < b.due; });

    std::vector<int> badges(rows.size(), 0);
    // With 2 overdue and badge-only reminders in use, the first pair gets 2 for the alert and 3
    // for the badge row. A following automatic alert gets 3, and the next pair gets 3 and 4.
    int counter = overdueCount + 1;
    for (const auto& o : occurrences) {
        if (o.badgeRow) {
            badges[*o.badgeRow] = counter;
            if (o.alertRow)
                badges[*o.alertRow] = counter - 1;
            ++counter;
        } else if (o.automatic) {
            badges[*o.alertRow] = counter - 1;
        } else if (!needIconNotification(setting)) {
            // Without badge-only reminders the alert carries the raised number itself, and the
            // counter then moves on for the next bill.
            badges[*o.alertRow] = counter++;
        } else {
            // A planned alert whose badge-only row is gone: it keeps the place it had.
            badges[*o.alertRow] = counter - 1;
        }
    }
    return badges;
}

// The light path: no row is written and the keys stay, only the badge numbers are worked out again
// for the reminders already stored.
void LocalNotificationLogic::updateLocalNotificationsBundgeNumber() {
    if (!LocalNotification::avalibleNotification())
        return;
    // Comes before the check of the switch, so turning notifications off empties the schedule here
    // as well.
    removeAllNotifications();
    if (!showNotifications())
        return; // the rows stay; nothing is scheduled
    auto transactionLogic = transactions();
    if (!transactionLogic)
        return;
    const int setting = notifiedSettings();
    const Reminders rows = allNotificationsByFireDate();
    std::vector<StoredReminder> stored;
    stored.reserve(rows.size());
    for (const auto& row : rows) {
        StoredReminder s;
        s.transactionPrimaryKey = row->transactionPrimaryKey();
        s.fireDate = row->planDate().value_or(Date());
        s.onlyIcon = row->isOnlyIcon();
        // Only alerts need the lookup, since a badge-only row is written for planned bills alone.
        // If the transaction is no longer found, the alert counts as not automatic.
        if (!s.onlyIcon) {
            auto plan = transactionLogic->transaction(row->transactionPrimaryKey());
            s.automatic = plan && plan->transactionClassType() == Transaction::kAutomatic;
        }
        stored.push_back(std::move(s));
    }
    const std::vector<int> badges =
        renumberedBadges(stored, transactionLogic->getOverdueTransactionArrayCount(), setting);
    // The rows, their stored copies and the badges share one index, so none of them may be
    // filtered or sorted on its own before this loop.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->setBadgeNumber(badges[i]);
        rows[i]->schedule();
    }
}

// Hooks -----------------------------------------------------------------------------------------

void LocalNotificationLogic::addObjectByTransaction(const std::shared_ptr<Transaction>& t) {
    auto transactionLogic = transactions();
    if (!t || !transactionLogic || !LocalNotification::avalibleNotification())
        return;
    if (!t->isRegistered() && t->periodicity()) {
        // An empty table, or a bill dated before the last stored reminder, asks for a reload. If
        // the last one fires on 20 March, a bill of 10 March belongs among those stored; one of 25
        // March matters only while there is room under the cap.
        const auto last = lastNotificationDate();
        if (!last || (t->date() && *last > *t->date())) {
            transactionLogic->needReloadNotification = true;
        } else if (balanceNotifications() < kNotificationCap) {
            // Room is left: a bill falling due within the window gets its reminders at the next
            // reload, not only at the next start.
            const auto next = transactionLogic->nearestPlanChildDateFor(*t);
            const auto end = PeriodMethods::dateByAddingMonths(Date::now(), kMonthsAhead);
            if (next && end && *next <= *end)
                transactionLogic->needReloadNotification = true;
        }
    }
    // Registered transactions are not covered by the block above; one that carries a plan key asks
    // for a reload too.
    const auto& plan = t->planPrimaryKey();
    if (t->transactionClassType() == Transaction::kRegistered && plan && !plan->empty())
        transactionLogic->needReloadNotification = true;
}

void LocalNotificationLogic::editObjectByTransaction(const std::shared_ptr<Transaction>& t) {
    auto transactionLogic = transactions();
    if (!t || !transactionLogic || !LocalNotification::avalibleNotification())
        return;
    // The old and new values are not compared, so an edit of any unregistered transaction asks for
    // a reload, even if neither date nor sum changed.
    if (!t->isRegistered())
        transactionLogic->needReloadNotification = true;
}

void LocalNotificationLogic::deleteObjectByTransaction(const std::shared_ptr<Transaction>& t) {
    auto transactionLogic = transactions();
    if (!t || !transactionLogic || !LocalNotification::avalibleNotification())
        return;
    auto store = provider();
    if (!store)
        return;
    // Must be counted before the deletes. If a table exactly at the cap lost 3 rows first, it
    // would read as 3 below it and the other branch would be taken at the end.
    const int stored = balanceNotifications();
    const Reminders own = getObjectsByTransaction(t->primaryKey());
    if (!own.empty()) {
        // One commit for the rows of the transaction; each failed delete is logged.
        store->performInSavepoint([&] {
            for (const auto& reminder : own)
                deleteObject(reminder);
            return true;
        });
        // deleteObject leaves the schedule alone, so each reminder is cancelled here by its key,
        // whether or not its row could be deleted.
        for (const auto& reminder : own)
            reminder->cancel();
    }
    // Below the cap a reload is requested; with a full table only the badge numbers are marked as
    // out of date.
    if (stored < kNotificationCap)
        transactionLogic->needReloadNotification = true;
    else
        transactionLogic->needReloadBundgeNumberNotification = true;
}

} // namespace ledrix
