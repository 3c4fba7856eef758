// The status bits of an account, shown as badges by the account lists: Direct Connect on (0x04)
// or failing (0x08), a sum that disagrees with the balance the bank reported (0x02), duplicates
// in the last import (0x10, always with 0x02), data imported from a file (0x01). Computed on the
// status queue and handed back on the main queue only when they changed.
#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"
#include "logic/accounts/balance_logic_queues.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "store/base_provider.h"
#include "store/open_data_store.h"

#include "platform/foundation/queue.h"

#include <cmath>
#include <mutex>

namespace ledrix {
namespace {

std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DirectConnectServices>& registeredServices() {
    static std::shared_ptr<DirectConnectServices> services;
    return services;
}

std::shared_ptr<BalanceLogic> openAccountLogic() {
    auto store = openDataStore();
    auto provider = store ? store->dataProvider() : nullptr;
    return provider ? provider->getLogicForType<Balance>() : nullptr;
}

// Balance::status asks the account logic of the open store.
class AccountStatusSource : public BalanceStatusSource {
public:
    void calcStatus(const std::shared_ptr<Balance>& account, std::int32_t oldStatus,
                    std::function<void(std::int32_t)> completion) override {
        if (auto logic = openAccountLogic())
            logic->calcStatus(account, oldStatus, std::move(completion));
    }
    std::optional<double> bankBalance(const Balance& account) override {
        auto record = directConnectServices()->getObjectByBalancePrimaryKey(account.primaryKey());
        if (!record || !record->ofxBalanceDate)
            return std::nullopt;
        return record->ofxBalance;
    }
};

} // namespace

void setDirectConnectServices(std::shared_ptr<DirectConnectServices> services) {
    std::lock_guard lock(servicesMutex());
    registeredServices() = std::move(services);
}

std::shared_ptr<DirectConnectServices> directConnectServices() {
    std::lock_guard lock(servicesMutex());
    if (!registeredServices())
        registeredServices() = std::make_shared<DirectConnectServices>();
    return registeredServices();
}

void registerAccountStatusSource() {
    setBalanceStatusSource(std::make_shared<AccountStatusSource>());
}

void BalanceLogic::calcStatus(const std::shared_ptr<Balance>& account, std::int32_t oldStatus,
                              std::function<void(std::int32_t)> completion) {
    if (!account)
        return;
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    // The account's own fields are read here, on the queue that refills them from a re-read row;
    // the job reads only its sums, under their lock.
    const std::int32_t smallStatus = account->smallStatus();
    const bool useDirectConnect = account->useDirectConnect();
    const bool hasStatement = account->ofx().lastUpdateDate.has_value();
    queues()->statusQueue->addOperation([weak, account, oldStatus, completion, smallStatus,
                                         useDirectConnect,
                                         hasStatement](platform::Operation& operation) {
        if (operation.isCancelled() || weak.expired())
            return;
        auto services = directConnectServices();
        std::int32_t status = smallStatus;
        double sum = 0;
        bool counted = false;
        {
            std::lock_guard lock(accountSumLock(account->primaryKey()));
            sum = account->sum();
            counted = account->calculateSum;
        }
        auto record = services->getObjectByBalancePrimaryKey(account->primaryKey());
        if (record && record->ofxBalanceDate && counted &&
            std::fabs(sum - record->ofxBalance) >= Balance::kSumTolerance) {
            if ((!useDirectConnect && !hasStatement) || record->ignoreDuplicate)
                status |= 0x02;
            else
                status |= services->hasLastImportedTransactionsDuplicatesForCashFlow(*account)
                              ? 0x12
                              : 0x02;
        }
        if (hasStatement && !useDirectConnect)
            status |= 0x01;
        if (status == oldStatus)
            return;
        platform::Queue::main().async([weak, status, completion] {
            if (completion)
                completion(status);
            if (auto self = std::static_pointer_cast<BalanceLogic>(weak.lock()))
                self->sendDelegate();
        });
    });
}

} // namespace ledrix
