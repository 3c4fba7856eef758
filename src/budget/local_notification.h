// LocalNotification: one bill reminder, the row of the table `localNotification` that stands for
// a notification scheduled with the platform. An alert reminder carries the text
// "<title>: <amount>" and fires the lead time before the occurrence is due; a badge-only reminder
// has no text and fires at the due time, when the occurrence becomes overdue and the badge goes
// up. LocalNotificationLogic makes, stores and schedules them.
//
//   auto reminder = std::make_shared<LocalNotification>();
//   reminder->setTransactionPrimaryKey(plan->primaryKey());
//   reminder->setPlanDate(due);
//   reminder->setBadgeNumber(overdue + 1);
//   reminder->schedule();                 // handed to the application's schedule
//
// The wrapped platform notification is known by the record's primary key (its identifier, and
// "primaryKey" in its user info), so cancelling a reminder rebuilt from its row finds the
// scheduled one whatever its badge number was.
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"
#include "platform/uikit/local_notification.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class LocalNotificationLogic;
class Transaction;

class LocalNotification : public BaseObject {
public:
    using Logic = LocalNotificationLogic;

    // A new reminder with a new key, no transaction, in the device's time zone.
    LocalNotification();
    // The reminder of a stored row.
    explicit LocalNotification(std::string primaryKey);
    std::string className() const override { return "LocalNotification"; }

    const std::shared_ptr<platform::LocalNotification>& notification() const {
        return notification_;
    }
    const std::string& transactionPrimaryKey() const { return transactionPrimaryKey_; }
    void setTransactionPrimaryKey(std::string key);

    // Views onto the wrapped notification.
    std::string title() const { return notification_->alertBody.value_or(""); }
    void setTitle(std::optional<std::string> title) { notification_->alertBody = std::move(title); }
    std::optional<platform::Date> planDate() const { return notification_->fireDate; }
    void setPlanDate(std::optional<platform::Date> date) { notification_->fireDate = date; }
    unsigned repeatInterval() const { return notification_->repeatInterval; }
    void setRepeatInterval(unsigned interval) { notification_->repeatInterval = interval; }
    int badgeNumber() const { return notification_->applicationIconBadgeNumber; }
    void setBadgeNumber(int number) { notification_->applicationIconBadgeNumber = number; }

    // No text: the reminder only raises the badge.
    bool isOnlyIcon() const { return title().empty(); }
    // The fire time lies in the future.
    bool plannedNofification() const;

    // Hands the notification to the application's schedule (only with a fire date); cancels it
    // there by the record's key.
    void schedule() const;
    void cancel() const;

    // Reminders are always available on this system.
    static bool avalibleNotification() { return true; }
    // No reminder repeats: each occurrence has its own.
    static unsigned repeatIntervalFor(const Transaction&) { return 0; }
    // "<title>: <amount>", the amount in the currency of the transaction's account (the
    // profile's default currency without one); "" for none.
    static std::string message(const std::shared_ptr<Transaction>& transaction);

private:
    void updateUserInfo();

    std::shared_ptr<platform::LocalNotification> notification_;
    std::string transactionPrimaryKey_;
};

} // namespace ledrix
