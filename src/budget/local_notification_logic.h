// LocalNotificationLogic: the bill reminders of the open profile. It keeps the table
// `localNotification` (one row per scheduled reminder) in step with the application's schedule
// of local notifications, and computes the reminders of the planned and automatic transactions
// due in the next three calendar months with the badge number each one sets.
//
//   auto reminders = store->getLogicForType<LocalNotification>();
//   reminders->recalculateNotifications();         // on the transaction logic's reminder queue
//
// Nothing in the interface calls it: the transaction logic calls the three hooks when a
// transaction is added, edited or deleted (they only flag work or drop a deleted transaction's
// reminders), and runs the full recalculation or the badge renumbering on its serial reminder
// queue when its flags ask for it (TransactionLogic::reloadNotificationsIfNeed).
//
// Design notes (invariants):
//  1. The table holds exactly the reminders scheduled by the last full recalculation, less those
//     of transactions deleted since; the badge number is never stored, it is given anew whenever
//     reminders are scheduled.
//  2. A reminder is filed under the key of the transaction whose row the user keeps: the plan's
//     key for an occurrence of a plan (occurrences are made afresh, with new keys, each time they
//     are listed), the transaction's own key otherwise. So deleting a plan finds its reminders.
//  3. The platform's notification carries the reminder's primary key as its identifier; cancelling
//     matches that identifier alone.
//  4. A recalculation schedules at most 64 notifications, testing the cap before each occurrence,
//     so the two of one occurrence are never split and the total may reach 65.
//  5. Badge numbers count up from the overdue count in the order of the occurrences' due dates:
//     the k-th planned occurrence's badge-only reminder carries overdue + k, its alert one less;
//     an automatic occurrence (posted when due, never overdue) carries the count reached so far
//     and does not advance it; with the lead time "at the due time" (setting 4) a planned
//     occurrence's alert carries overdue + k itself.
//  6. The renumbering after a delete at the cap gives the stored rows the numbers a full
//     recalculation would give: it groups each badge-only row with the alert of the same
//     transaction that fired the lead time before it, orders these occurrences by due date (an
//     alert without a badge-only row stands for an occurrence due the lead time after it), and
//     numbers them as in note 5; an alert without badge-only row is automatic unless its
//     transaction is a planned one (setting 4).
//  7. The hooks run on the thread of the transaction change (as the transaction logic calls
//     them) and touch the table only to delete a deleted transaction's rows; the recalculation
//     and the renumbering run only on the reminder queue. The table writes of a recalculation
//     run in one savepoint; the notifications are handed to the platform after it.
//  8. The settings ("showLocalNotifications", "notifiedSettings") are read from the device
//     defaults once per recalculation or renumbering, so one walk uses one lead time; the
//     profile's service row keeps a copy (updateNotifications).
#pragma once

#include "budget/local_notification.h"

#include "store/base_logic.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Transaction;
class TransactionLogic;

class LocalNotificationLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    using Reminder = std::shared_ptr<LocalNotification>;
    using Reminders = std::vector<Reminder>;

    static constexpr int kNotificationCap = 64;
    static constexpr int kMonthsAhead = 3;
    static constexpr int kAtDueTimeSetting = 4;

    // The table ----------------------------------------------------------------------------
    // Insert, update and delete by key; a failed write is logged and answers false. An insert
    // notifies the observers.
    bool addObject(const Record& record) override;
    bool editObject(const Record& record) override;
    bool deleteObject(const Record& record) override;
    bool deleteAll();
    Record getObject(const std::string& primaryKey) override;
    Record getObjectWithStatement(const Statement& statement) override;
    void reloadObject(const Record&) override {}
    int balanceNotifications();
    std::optional<platform::Date> lastNotificationDate();
    // The rows of one transaction key.
    Reminders getObjectsByTransaction(const std::string& transactionPrimaryKey);
    // The row of the key at the fire time (whole seconds); with `showAlert` the time is first
    // moved back by the lead time, so a badge-only reminder's time finds its alert.
    Reminder getObjectsByTransactionPK(const std::string& transactionPrimaryKey,
                                       platform::Date planDate, bool showAlert);
    // Every row by fire time.
    Reminders allNotificationsByFireDate();

    // Settings ------------------------------------------------------------------------------
    static void removeAllNotifications();
    // "showLocalNotifications" is on.
    static bool showNotifications();
    // "notifiedSettings": 0 to 3 a lead of 7, 5, 3 or 1 days, 4 at the due time.
    static int notifiedSettings();
    // Badge-only reminders are wanted: any setting but 4.
    static bool needIconNotification();
    static bool needIconNotification(int setting) { return setting != kAtDueTimeSetting; }
    // Copies both settings into the profile's service row when they differ from it.
    void updateNotifications();

    // Scheduling ----------------------------------------------------------------------------
    // The reminder of one occurrence (an alert the lead time before it, cut to the minute, or a
    // badge-only reminder at its due time); none for a registered transaction or one without a
    // repeat rule.
    Reminder notificationByTransaction(const std::shared_ptr<Transaction>& occurrence,
                                       int badgeNumber, bool showAlert, int setting);
    Reminder notificationByTransaction(const std::shared_ptr<Transaction>& occurrence,
                                       int badgeNumber, bool showAlert) {
        return notificationByTransaction(occurrence, badgeNumber, showAlert, notifiedSettings());
    }
    // Cancels and deletes every reminder, then (reminders on) schedules those of the occurrences
    // of the next three months and sets the badge to the overdue count.
    void recalculateNotifications();
    // Schedules the stored reminders again with new badge numbers (note 6).
    void updateLocalNotificationsBundgeNumber();

    // Hooks of the transaction logic -------------------------------------------------------
    void addObjectByTransaction(const std::shared_ptr<Transaction>& transaction);
    void editObjectByTransaction(const std::shared_ptr<Transaction>& transaction);
    void deleteObjectByTransaction(const std::shared_ptr<Transaction>& transaction);

    // The key an occurrence's reminders are filed under (note 2).
    static std::string reminderTransactionKey(const Transaction& occurrence);

    // The numbering of note 6, apart from the table: the stored rows by fire time, whether each
    // one's transaction is automatic, the overdue count and the setting; a badge per row.
    struct StoredReminder {
        std::string transactionPrimaryKey;
        platform::Date fireDate;
        bool onlyIcon = false;
        bool automatic = false;
    };
    static std::vector<int> renumberedBadges(const std::vector<StoredReminder>& rows,
                                             int overdueCount, int setting);

private:
    std::shared_ptr<TransactionLogic> transactions();
    bool insertRow(const LocalNotification& reminder);
};

} // namespace ledrix
