// DataStoreServices: what the profile data store asks of the layers built above it when it opens
// a profile, fills a new database and runs the refresh after start. The finance logic fills the
// new books and answers the defaults (installDataStoreLogic); the later subsystems fill in their
// own steps as they arrive: the bank list, the statement scan, the cloud, the statistics, the
// application shell's screens and the rating timing. A step nobody filled in is skipped, and a
// step that reports whether it ran (the one-off repairs, the bank list refresh) counts as not run.
//
//   DataStoreServices services = dataStoreServices();
//   services.checkUnknownCurrency = [](DatabaseProvider& store) { ... };
//   setDataStoreServices(std::move(services));
//
// The slots are set at start-up (and by tests); the store copies the set it uses, so a step runs
// on whatever queue the refresh puts it without any lock held.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ledrix {

class ClassType;
class Currency;
class DatabaseProvider;

struct DataStoreServices {
    using StoreStep = std::function<void(DatabaseProvider&)>;
    using StoreCheck = std::function<bool(DatabaseProvider&)>;

    // Finance logic ------------------------------------------------------------------------
    // Fills a new database with its defaults, in this order: transaction types, classes,
    // categories, currencies, the default currency, the default account. The store runs it
    // inside one savepoint; false rolls everything back.
    StoreCheck fillNewDatabase;
    // Makes the logic objects the open profile needs at once (currencies, transaction types).
    StoreStep createLogics;
    std::function<std::shared_ptr<Currency>(DatabaseProvider&)> getDefaultCurrency;
    std::function<std::shared_ptr<ClassType>(DatabaseProvider&)> getDefaultClassType;
    // Starts a rate download unless one is running (CurrencyLogic::updateCurrencyRatesIfNeed with
    // the store as its delegate until the download answers).
    StoreStep updateCurrencyRatesIfNeed;
    // TransactionLogic::setNeedReloadNotification: the reminders are scheduled anew.
    StoreStep setNeedReloadNotification;
    // The one-off repairs; true only when the repair ran to its end.
    StoreCheck removeDuplicateTransactionSummerTime;
    StoreCheck offReconcilationForAllBalanceNotUseReconcilation;
    // TransactionLogic::registerAutomaticTransactions and recalculateOverdueTransactionArray.
    StoreStep registerAutomaticTransactions;
    StoreStep recalculateOverdueTransactionArray;
    // CurrencyLogic::checkUnknownCurrency.
    StoreStep checkUnknownCurrency;

    // Later subsystems -----------------------------------------------------------------------
    // Bank directory: OfxBankInfoLogic::updateDatabase; true when the preset banks were
    // refreshed.
    StoreCheck updateBankInfoDatabase;
    // Statement import: OfxFileLogic::firstLoadOfOfxFiles.
    StoreStep firstLoadOfOfxFiles;
    // Cloud: startiCloudIfNeed of the profiles store's cloud logic; CloudSyncLogic::iCloudAvalible;
    // the replacement of the books by a downloaded database or restored backup waiting for this
    // profile (queued on the load queue at open); CloudSyncLogic::writeToBaseFromFirstRun after a
    // reopen; and the upload of a new custom icon (its path and the profile key).
    std::function<void()> startiCloudIfNeed;
    std::function<bool()> iCloudAvalible;
    StoreStep replaceDatabaseFromCloudIfNeed;
    StoreStep writeToBaseFromFirstRun;
    std::function<void(const std::string& path, const std::string& profileKey)> sendFile;
    // Application shell: the usage statistics, the first-run cloud offer and the what's-new
    // screen.
    StoreStep sendStatoraStatisticsDataIfNeed;
    std::function<void()> showFirstRunAlert;
    std::function<void()> showWhatsNewAlertIfNeed;
    // Rating timing: the count of days of use ("countOfAppLoads") and its daily step.
    std::function<long long()> countOfAppLoads;
    std::function<void(long long)> setCountOfAppLoads;
    std::function<void()> incCountOfAppLoads;
};

void setDataStoreServices(DataStoreServices services);
// A copy of the registered services (every slot empty until something is registered).
DataStoreServices dataStoreServices();

} // namespace ledrix
