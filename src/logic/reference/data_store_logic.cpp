/*
 * Hands the profile store the functions through which it reaches the finance logics, and carries a
 * currency download from its start to its answer. installDataStoreLogic registers the functions;
 * each one later fetches the logic it needs from the store it is given, so nothing here is tied to
 * one profile. For a download, start registers a delegate in runningDelegates and asks the
 * currency logic for rates; either answer is passed on to the store and then release takes the
 * delegate out again. The map of running delegates is shared between stores and guarded by
 * delegatesMutex.
 */
#include "logic/reference/data_store_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"

#include "store/balance.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/transaction.h"

#include <map>
#include <mutex>

namespace ledrix {

namespace {

// The store stands as the currency logic's delegate while a download it started runs; the
// delegate is let go at either answer, which marks the download as ended for the next refresh.
class StoreCurrencyDelegate : public CurrencyLogicDelegate {
public:
    StoreCurrencyDelegate(std::weak_ptr<CurrencyLogic> currencies,
                          std::weak_ptr<BaseProvider> store)
        : currencies_(std::move(currencies)), store_(std::move(store)) {}

    void currencyRatesUpdateDidDidFinish() override {
        // The weak pointer is to the base provider, so the cast is needed to reach the store's own
        // answer methods. If the store is gone the answer is dropped, but release still runs.
        if (auto store = std::dynamic_pointer_cast<DatabaseProvider>(store_.lock()))
            store->currencyRatesUpdateDidDidFinish();
        release();
    }
    void currencyRatesUpdateDidFailWithError(const std::string& error) override {
        if (auto store = std::dynamic_pointer_cast<DatabaseProvider>(store_.lock()))
            store->currencyRatesUpdateDidFailWithError(error);
        release();
    }

    static void start(DatabaseProvider& store);

private:
    void release();

    std::weak_ptr<CurrencyLogic> currencies_;
    std::weak_ptr<BaseProvider> store_;
};

// The delegates of running downloads; the currency logic holds its delegate weakly.
std::mutex delegatesMutex;
std::map<const CurrencyLogic*, std::shared_ptr<StoreCurrencyDelegate>>& runningDelegates() {
    static std::map<const CurrencyLogic*, std::shared_ptr<StoreCurrencyDelegate>> delegates;
    return delegates;
}

void StoreCurrencyDelegate::start(DatabaseProvider& store) {
    auto currencies = store.getLogicForType<Currency>();
    if (currencies->hasDelegate())
        return;
    auto delegate = std::make_shared<StoreCurrencyDelegate>(currencies, store.weak_from_this());
    {
        // Once start returns, this map holds the only lasting strong reference to the delegate, so
        // the entry is made before the logic can answer. The lock ends with the block: an answer
        // arriving inside updateCurrencyRatesIfNeed would call release, which takes the same
        // non-recursive mutex.
        std::lock_guard lock(delegatesMutex);
        runningDelegates()[currencies.get()] = delegate;
    }
    currencies->setDelegate(delegate);
    currencies->updateCurrencyRatesIfNeed();
}

// May destroy this object on return, so both answer methods call it last. `keep` takes the map's
// reference before the entry is erased, and being declared first it is let go only after the lock
// is released and the members are no longer used. The comparison with `this` leaves alone an entry
// that a later start has put under the same logic.
void StoreCurrencyDelegate::release() {
    std::shared_ptr<StoreCurrencyDelegate> keep;
    if (auto currencies = currencies_.lock()) {
        currencies->setDelegate({});
        std::lock_guard lock(delegatesMutex);
        auto found = runningDelegates().find(currencies.get());
        if (found != runningDelegates().end() && found->second.get() == this) {
            keep = std::move(found->second);
            runningDelegates().erase(found);
        }
    }
}

} // namespace

bool fillNewProfileDatabase(DatabaseProvider& store) {
    if (!store.getLogicForType<TransactionType>()->fillNewDatabase())
        return false;
    if (!store.getLogicForType<ClassType>()->fillNewDatabase())
        return false;
    if (!store.getLogicForType<Categories>()->fillNewDatabase())
        return false;
    auto currencies = store.getLogicForType<Currency>();
    if (!currencies->fillNewDatabase())
        return false;
    // Set before the balance step below, so that whatever runs there already finds the default
    // currency in the store.
    store.setDefaultCurrency(currencies->getDefaultCurrency());
    return store.getLogicForType<Balance>()->fillNewDatabase();
}

void installDataStoreLogic() {
    // Starts from the services already registered and replaces only the steps named below. A fresh
    // DataStoreServices would wipe out steps that others have filled in, such as the reminders'
    // one.
    DataStoreServices services = dataStoreServices();
    services.fillNewDatabase = fillNewProfileDatabase;
    services.createLogics = [](DatabaseProvider& store) {
        store.getLogicForType<Currency>();
        store.getLogicForType<TransactionType>();
    };
    services.getDefaultCurrency = [](DatabaseProvider& store) {
        return store.getLogicForType<Currency>()->getDefaultCurrency();
    };
    services.getDefaultClassType = [](DatabaseProvider& store) {
        return store.getLogicForType<ClassType>()->getDefaultClassType();
    };
    services.updateCurrencyRatesIfNeed = StoreCurrencyDelegate::start;
    services.removeDuplicateTransactionSummerTime = [](DatabaseProvider& store) {
        store.getLogicForType<Transaction>()->removeDuplicateTransactionSummerTime();
        // It stops early only when the books closed under it.
        return store.isOpen();
    };
    services.registerAutomaticTransactions = [](DatabaseProvider& store) {
        store.getLogicForType<Transaction>()->registerAutomaticTransactions();
    };
    services.recalculateOverdueTransactionArray = [](DatabaseProvider& store) {
        store.getLogicForType<Transaction>()->recalculateOverdueTransactionArray();
    };
    services.offReconcilationForAllBalanceNotUseReconcilation = [](DatabaseProvider& store) {
        store.getLogicForType<Balance>()->offReconcilationForAllBalanceNotUseReconcilation();
        // It stops early only when the books closed under it.
        return store.isOpen();
    };
    services.checkUnknownCurrency = [](DatabaseProvider& store) {
        store.getLogicForType<Currency>()->checkUnknownCurrency();
    };
    setDataStoreServices(std::move(services));
}

} // namespace ledrix
