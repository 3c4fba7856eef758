/*
 * Wraps one platform notification together with the keys that tie it to a database row and to a
 * transaction, and composes the alert text. Both constructors and the transaction key setter go
 * through updateUserInfo, so the identifier and user info follow the record. Scheduling hands over
 * a copy with the key filled in once more, and cancelling needs nothing but that key.
 */
#include "budget/local_notification.h"

#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/transaction.h"

#include "platform/foundation/time_zone.h"
#include "platform/uikit/application.h"

namespace ledrix {

LocalNotification::LocalNotification()
    : notification_(std::make_shared<platform::LocalNotification>()) {
    notification_->timeZone = platform::TimeZone::defaultTimeZone().name();
    updateUserInfo();
}

LocalNotification::LocalNotification(std::string primaryKey)
    : BaseObject(std::move(primaryKey)),
      notification_(std::make_shared<platform::LocalNotification>()) {
    notification_->timeZone = platform::TimeZone::defaultTimeZone().name();
    updateUserInfo();
}

void LocalNotification::setTransactionPrimaryKey(std::string key) {
    transactionPrimaryKey_ = std::move(key);
    updateUserInfo();
}

// Rebuilds the user info from nothing, so an entry put there by other code is lost at the next
// change of the transaction key.
void LocalNotification::updateUserInfo() {
    notification_->identifier = primaryKey();
    notification_->userInfo.clear();
    notification_->userInfo.set("primaryKey", primaryKey());
    notification_->userInfo.set("transactionPrimaryKey", transactionPrimaryKey_);
}

// False without a fire date, and also when the fire time is exactly now.
bool LocalNotification::plannedNofification() const {
    return planDate() && planDate()->timeIntervalSinceNow() > 0;
}

void LocalNotification::schedule() const {
    if (!notification_->fireDate)
        return;
    // The key may have been set after the record was made (rows read back).
    platform::LocalNotification scheduled = *notification_;
    scheduled.identifier = primaryKey();
    scheduled.userInfo.set("primaryKey", primaryKey());
    platform::Application::sharedApplication().scheduleLocalNotification(scheduled);
}

void LocalNotification::cancel() const {
    platform::LocalNotification cancelled;
    cancelled.identifier = primaryKey();
    platform::Application::sharedApplication().cancelLocalNotification(cancelled);
}

// The account's currency comes first. The default currency is looked up only when the transaction
// has no account or the account no currency; if that fails too, the symbol stays unset.
std::string LocalNotification::message(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction)
        return "";
    std::optional<std::string> symbol;
    if (transaction->cashFlow() && transaction->cashFlow()->currency()) {
        symbol = transaction->cashFlow()->currency()->symbol();
    } else if (auto store = openDataStore()) {
        if (auto currency = store->defaultCurrency())
            symbol = currency->symbol();
    }
    return transaction->titleStringWithDescription() + ": " +
           RoundingMethods::bankingRoundingString(transaction->sum(), symbol);
}

} // namespace ledrix
