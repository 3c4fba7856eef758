/*
 * Routes the transaction logic's reminder hooks to the reminder logic of whichever profile is
 * open. A wrapper object answers those hooks and hands the two import-related ones to the
 * neighbour registered before it. Installation puts the wrapper in place and replaces one step of
 * the data store services, which marks the transaction logic for a notification reload.
 */
#include "budget/reminder_services.h"

#include "budget/local_notification.h"
#include "budget/local_notification_logic.h"

#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"

namespace ledrix {
namespace {

// The reminders belong to the profile that is open: its reminder logic answers every hook.
class ReminderNeighbours : public TransactionNeighbours {
public:
    explicit ReminderNeighbours(std::shared_ptr<TransactionNeighbours> next)
        : next_(std::move(next)) {}

    void addObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (auto logic = reminders())
            logic->addObjectByTransaction(t);
    }
    void editObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (auto logic = reminders())
            logic->editObjectByTransaction(t);
    }
    void deleteObjectByTransaction(const std::shared_ptr<Transaction>& t) override {
        if (auto logic = reminders())
            logic->deleteObjectByTransaction(t);
    }
    void recalculateNotifications() override {
        if (auto logic = reminders())
            logic->recalculateNotifications();
    }
    void updateLocalNotificationsBundgeNumber() override {
        if (auto logic = reminders())
            logic->updateLocalNotificationsBundgeNumber();
    }
    void deleteOfxRecord(const std::string& ofxId) override {
        if (next_)
            next_->deleteOfxRecord(ofxId);
    }
    void deleteImportLogEntry(const std::string& key) override {
        if (next_)
            next_->deleteImportLogEntry(key);
    }

    const std::shared_ptr<TransactionNeighbours>& next() const { return next_; }

private:
    // Looked up on each hook call and not stored, so a change of profile takes effect at once.
    // With no open store the result is null and the hook does nothing.
    static std::shared_ptr<LocalNotificationLogic> reminders() {
        auto open = openDataStore();
        auto store = open ? open->dataProvider() : nullptr;
        return store ? store->getLogicForType<LocalNotification>() : nullptr;
    }

    std::shared_ptr<TransactionNeighbours> next_;
};

} // namespace

void installReminderLogic() {
    BaseSettingsHandler::registerDeviceDefaults();
    auto current = transactionNeighbours();
    // Unwraps an earlier installation, so a repeated call wraps the original neighbour and does
    // not nest wrappers.
    if (auto installed = std::dynamic_pointer_cast<ReminderNeighbours>(current))
        current = installed->next();
    setTransactionNeighbours(std::make_shared<ReminderNeighbours>(std::move(current)));

    // Starts from the current services, so the other steps registered there are kept.
    DataStoreServices services = dataStoreServices();
    services.setNeedReloadNotification = [](DatabaseProvider& store) {
        store.getLogicForType<Transaction>()->needReloadNotification = true;
    };
    setDataStoreServices(std::move(services));
}

} // namespace ledrix
