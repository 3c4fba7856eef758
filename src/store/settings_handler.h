// The settings store: what the user last chose and what the system remembers between runs, kept
// per profile in "SettingsData.plist" in the profile folder (a property-list dictionary rewritten
// whole after every change), per device in the user defaults, and in the profiles database's
// service row. The profile data store makes one SettingsHandler when it opens a profile and
// registers it; everything else reaches it through defaultBaseSettingHandler().
//
//   auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
//   if (settings) settings->setBudgetIncomeSorting(3);      // writes the file, posts
//   UpdateSettings bool reminders = BaseSettingsHandler::useLocalNotification();   // device-wide
//
// Design notes (invariants):
//  1. Every read of the dictionary, and every change together with the file write that follows
//     it, happens under the handler's one lock, so two writers never interleave. "UpdateSettings"
//     is posted after the lock is released, on the thread that made the change.
//  2. The dictionary is the truth: a write that fails is logged and leaves the changed values in
//     memory; the next write carries them (the whole dictionary is written every time). A setter
//     that stores the value already held writes nothing and posts nothing, unless values are
//     still unsaved.
//  3. A settings file that cannot be read is never deleted: it is kept beside as
//     "SettingsData.plist.damaged" (replacing an older one) before a fresh file is written.
//  4. Records are stored as their primary keys and resolved through the finance logic
//     (SettingsLookup) at every read, so a deleted record reads as none.
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ViewController;
}

namespace ledrix {

class AccountDataProvider;
class BaseObject;
class BaseProvider;
class Periodicity;
class TransactionType;

using platform::Date;

class BaseSettingsHandler : public std::enable_shared_from_this<BaseSettingsHandler> {
public:
    using Record = std::shared_ptr<BaseObject>;
    using Records = std::vector<Record>;

    static constexpr const char* kSettingsFileName = "SettingsData.plist";
    static constexpr const char* kUpdateSettingsNotification = "UpdateSettings";
    // The built-in expense type, the answer of transactionType() when nothing usable is stored.
    static constexpr const char* kExpenseTransactionTypeKey =
        "CEAFD00D-D319-4311-B405-A58CC28848D6";
    // The rate service the currency logic asks, unless the device setting says otherwise.
    static constexpr const char* kDefaultCurrencyRateServiceAddress = "https://www.ledrix.com";

    // Loads the file at `path`; records are resolved in `provider`'s books (the open profile's
    // when empty).
    explicit BaseSettingsHandler(std::string path, std::weak_ptr<BaseProvider> provider = {});
    // Writes what a deferred batch left unwritten.
    virtual ~BaseSettingsHandler();
    BaseSettingsHandler(const BaseSettingsHandler&) = delete;
    BaseSettingsHandler& operator=(const BaseSettingsHandler&) = delete;

    // The open profile's handler; none while no profile is open.
    static std::shared_ptr<BaseSettingsHandler> defaultBaseSettingHandler();
    // The profile data store registers the handler it owns (an empty pointer when it closes).
    static void setDefaultBaseSettingHandler(std::weak_ptr<BaseSettingsHandler> handler);
    // Posts "UpdateSettings" with no object, on the calling thread.
    static void sendNotification();

    std::string path() const;
    void setPath(std::string path);
    platform::PropertyListDictionary dictionary() const;
    void setDictionary(platform::PropertyListDictionary dictionary);
    // Why loading found the file unreadable; empty when it was read or absent.
    std::string loadError() const;

    // Writes the whole dictionary atomically; posts "UpdateSettings" when `notify` and the write
    // succeeded. False when the file could not be written (the values stay in memory).
    bool saveData(bool notify);

    // Holds back the file writes of the setters until the outermost batch on the handler ends,
    // then writes the file once if anything changed and posts "UpdateSettings" once if any of
    // the changes would have. A save that records several last choices costs one write.
    // A deferred batch leaves the write to a worker a moment later, so that the changes of many
    // batches in a row (a save after a save) share one write; its notice is still posted when it
    // ends, as the values in memory are the settings. flushPendingWrite, closing the books and the
    // handler's end write it at once.
    class WriteBatch {
    public:
        enum class Write { Now, Deferred };
        explicit WriteBatch(BaseSettingsHandler& handler, Write write = Write::Now);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        BaseSettingsHandler& handler_;
    };
    // The delay of a deferred write, in seconds.
    static constexpr double kDeferredWriteDelay = 1.0;
    // Writes the changes a deferred batch left in memory, if any; true when nothing is left
    // unwritten.
    bool flushPendingWrite();
    // Whether a deferred write is waiting.
    bool hasPendingWrite() const;

    // Period kinds 0 day, 1 week, 2 month, 3 year to calendar units; 2147483647 for any other.
    static std::uint32_t convertFiltrType(std::int64_t kind);
    int periodLenght(Date beginDate, Date endDate) const;
    int periodLenght() const;

    // Last choices of the transaction form ----------------------------------------------------
    Record outcomeCategory() const;
    void setOutcomeCategory(const Record& category);
    std::optional<std::string> outcomeCategoryPrimaryKey() const;
    void setOutcomeCategoryPrimaryKey(const std::optional<std::string>& key);
    Record incomeCategory() const;
    void setIncomeCategory(const Record& category);
    std::optional<std::string> incomeCategoryPrimaryKey() const;
    void setIncomeCategoryPrimaryKey(const std::optional<std::string>& key);
    Record paidAssetsCategory() const;
    void setPaidAssetsCategory(const Record& category);
    Record saleAssetsCategory() const;
    void setSaleAssetsCategory(const Record& category);
    Record paidLiabilitiesCategory() const;
    void setPaidLiabilitiesCategory(const Record& category);
    Record saleLiabilitiesCategory() const;
    void setSaleLiabilitiesCategory(const Record& category);
    // The settings key of the last category of a transaction-type identifier (0, 1, 3 to 6);
    // none for the types without one.
    static std::optional<std::string_view> categoryKeyForTypeIdentifier(std::int32_t identifier);
    Record balance() const;
    void setBalance(const Record& account);
    std::shared_ptr<TransactionType> transactionType() const;
    // Stores the key only for a TransactionType with a primary key; ignores anything else.
    void setTransactionType(const Record& type);
    // The last choices of one save, as setTransactionType(type), the category setter whose key is
    // `categorySetting` (a key of categoryKeyForTypeIdentifier; empty: none is kept) and, unless
    // `account` is none, setBalance(account) leave them inside one deferred WriteBatch, under one
    // hold of the lock: an entry that already holds its value is not touched, and a save whose
    // choices are all held already (nothing left unsaved) queues no write.
    void setLastChoices(const Record& type, std::string_view categorySetting,
                        const Record& category, const Record& account);
    std::shared_ptr<Periodicity> periodicityType() const;
    void setPeriodicityType(const Periodicity& rule);

    // Period filters ---------------------------------------------------------------------------
    std::int64_t filtrPeriod() const;
    void setFiltrPeriod(std::int64_t kind);
    Date periodBeginDate() const;
    void setPeriodBeginDate(std::optional<Date> date);
    Date periodEndDate() const;
    void setPeriodEndDate(std::optional<Date> date);
    std::int64_t balancePeriodType() const;
    // Writes and notifies only when the kind differs from the stored one (absent counts as 0).
    void setBalancePeriodType(std::int64_t kind);
    std::int64_t searchType() const;
    void setSearchType(std::int64_t type);
    // The base's transaction period dates pass through calendarDate and notify.
    virtual Date transactionPeriodBeginDate() const;
    virtual void setTransactionPeriodBeginDate(std::optional<Date> date);
    virtual Date transactionPeriodEndDate() const;
    virtual void setTransactionPeriodEndDate(std::optional<Date> date);
    virtual std::int64_t transactionFiltrPeriod() const;
    virtual void setTransactionFiltrPeriod(std::int64_t kind);

    // Report filters ---------------------------------------------------------------------------
    std::optional<Records> reportsCashFlow() const;
    // Stores the keys, then the same accounts as futureBalanceArray (one notice).
    void setReportsCashFlow(const Records& accounts);
    std::optional<Records> reportsTransactionType() const;
    void setReportsTransactionType(const Records& types);
    std::optional<Records> reportsCategory() const;
    void setReportsCategory(const Records& categories);
    std::optional<Records> reportsClassType() const;
    void setReportsClassType(const Records& classes);
    std::optional<Records> reportsPayee() const;
    void setReportsPayee(const Records& payees);
    std::int64_t reportsGroup() const;
    void setReportsGroup(std::int64_t group);
    Date reportsBeginDate() const;
    void setReportsBeginDate(std::optional<Date> date);
    Date reportsEndDate() const;
    void setReportsEndDate(std::optional<Date> date);
    std::int64_t reportsClearedType() const;
    void setReportsClearedType(std::int64_t type);
    bool futureBalanceShowMergedData() const;
    void setFutureBalanceShowMergedData(bool value);
    std::optional<Records> futureBalanceArray() const;
    void setFutureBalanceArray(const Records& accounts);
    void futureBalanceArrayAddItem(const Record& account);
    void futureBalanceArrayRemoveItem(const Record& account);

    // Export filters ---------------------------------------------------------------------------
    Date exportBeginDate() const;
    void setExportBeginDate(std::optional<Date> date);
    Date exportEndDate() const;
    void setExportEndDate(std::optional<Date> date);
    std::optional<Records> exportCashFlow() const;
    void setExportCashFlow(const Records& accounts);
    std::optional<Records> exportTransactionType() const;
    void setExportTransactionType(const Records& types);
    std::optional<Records> exportCategory() const;
    void setExportCategory(const Records& categories);
    std::optional<Records> exportClassType() const;
    void setExportClassType(const Records& classes);
    std::optional<Records> exportPayee() const;
    void setExportPayee(const Records& payees);
    std::int64_t exportClearedType() const;
    void setExportClearedType(std::int64_t type);
    std::int64_t qifAccountType() const;
    void setQifAccountType(std::int64_t type);
    std::int64_t qifDateFormatType() const;
    void setQifDateFormatType(std::int64_t type);
    std::int64_t exportType() const;
    void setExportType(std::int64_t type);

    // Switches and counters --------------------------------------------------------------------
    bool showDeletedRecords() const;
    void setShowDeletedRecords(bool value);
    bool showNotPlanBudget() const;
    void setShowNotPlanBudget(bool value);
    // Always true; the stored value is kept but not consulted.
    bool showBalanceAdjasment() const { return true; }
    void setShowBalanceAdjasment(bool value);
    bool showPlanTransactions() const;
    void setShowPlanTransactions(bool value);
    bool showCategoryListHint() const;
    void setShowCategoryListHint(bool value);
    bool showEmailMessage() const;
    void setShowEmailMessage(bool value);
    bool showNotificationCountMessage() const;
    void setShowNotificationCountMessage(bool value);
    bool showNotificationPeriodicityMessage() const;
    void setShowNotificationPeriodicityMessage(bool value);
    bool openMoreSectionInTransaction() const;
    void setOpenMoreSectionInTransaction(bool value);
    std::int64_t countDirectConnectButtonTap() const;
    void setCountDirectConnectButtonTap(std::int64_t count);
    std::int64_t budgetIncomeSorting() const;
    void setBudgetIncomeSorting(std::int64_t sorting);
    std::int64_t budgetOutcomeSorting() const;
    void setBudgetOutcomeSorting(std::int64_t sorting);
    // A device-to-device synchronisation always takes a backup first.
    bool createBackupBeforeSync() const { return true; }

    // Service values ---------------------------------------------------------------------------
    std::optional<std::string> lastVersionNumber() const;
    void setLastVersionNumber(const std::string& version);
    std::optional<std::string> lastUpdateBankInfoAppVersion() const;
    void setLastUpdateBankInfoAppVersion(const std::string& version);
    std::optional<Date> dateSendStatoraStatistics() const;
    void setDateSendStatoraStatistics(std::optional<Date> date);
    static std::string lastDirectConnectKey(std::string_view accountPrimaryKey);
    std::optional<Date>
    lastDirectConnectDateForCashFlowPK(std::string_view accountPrimaryKey) const;
    void setLastDirectConnectDateForCashFlowPK(std::optional<Date> date,
                                               std::string_view accountPrimaryKey);
    // None unless the entry is a date; none clears it (stored as the empty text).
    std::optional<Date> dateOfFirstAskForReview() const;
    void setDateOfFirstAskForReview(std::optional<Date> date);
    bool needReviewAppear() const;
    void setNeedReviewAppear(bool value);

    // In-memory flags (never stored) -----------------------------------------------------------
    bool showiCloudVersionWarning() const;
    void setShowiCloudVersionWarning(bool value);
    bool showiCloudLabelTitle() const;
    void setShowiCloudLabelTitle(bool value);

    // Device settings (user defaults) ----------------------------------------------------------
    // The defaults the launch registers: autoUpdateCurrency, showLocalNotifications,
    // notifiedSettings, useiCloud.
    static void registerDeviceDefaults();
    static std::string useiCloudKey() { return "useiCloud"; }
    static bool useiCloudFromUserDefaults();
    static void setUseiCloudFromUserDefaults(bool value);
    static bool useLocalNotification();
    static void setUseLocalNotification(bool value);
    // 0 to 3 for 7, 5, 3 and 1 days before; 3 when absent.
    static std::int64_t notificationSettings();
    static void setNotificationSettings(std::int64_t value);
    static std::optional<std::string> lastWhatsNewAppVersion();
    static void setLastWhatsNewAppVersion(const std::string& version);
    // The scheme and host of the currency-rate service ("currencyRateServiceAddress").
    static std::string currencyRateServiceAddress();
    static void setCurrencyRateServiceAddress(const std::string& address);

    // Days of use and the rating prompt ----------------------------------------------------------
    // The count of days of use ("countOfAppLoads", 0 when absent). The setter writes the user
    // defaults and sets the last counted day to now, or clears it for 0.
    static std::int64_t countOfAppLoads();
    static void setCountOfAppLoads(std::int64_t count);
    // The last counted day; none unless a date is stored. A date also becomes the profile's
    // rating reference date.
    static std::optional<Date> dateOfLastAppLoads();
    static void setDateOfLastAppLoads(std::optional<Date> date);
    // Counts today when it is a new calendar day and the open profile holds more than 4
    // transactions; on the third counted day brings up the promotion once (when the network is
    // reachable; otherwise the count waits at 3 for the next refresh). Runs on any queue.
    static void incCountOfAppLoads();
    // The open profile's rating reference date (user default under the profile's key).
    static void setRateAppearForProfile(std::optional<Date> date);
    static std::optional<Date> getRateAppearForProfile();
    // The newest rating request or rating over all devices in the cloud key-value store.
    static std::optional<Date> lastDateOfAllReviewDates();
    // A request forced by another device's request at least a week ago; true once per device.
    bool mustReviewAppearing();
    // Whether the rating popup is shown now for a budget line that `qualifies`.
    bool needReviewAppearNow(bool qualifies);
    // The user went to rate: this device asks no more.
    void setRated();
    // Forgets every rating record of this device and the profile's first request.
    void clearDictionaryOfReviewiniCloud();
    // The cloud key-value keys of a device's rating record.
    static constexpr const char* kCanReviewKey = "canReview";
    static constexpr const char* kDateOfLastReviewFailureKey = "dateOfLastReviewFailure";

    // Feedback service (device settings, empty by default; never logged) ------------------------
    static std::string feedoraURL();
    static std::string feedoraCurrentDeviceKey();
    static std::string feedoraCurrentDeviceSecret();
    static std::string feedoraiPhoneKey();
    static std::string feedoraiPadKey();
    static std::string feedoraiPhoneSecret();
    static std::string feedoraiPadSecret();
    static std::string feedoraMacLink();
    // The contact form prefilled for help with translations; false when the service is not set
    // up or could not be opened.
    static bool contactImproveLocalization(platform::ViewController* screen);
    // The service's main page (forum and contact) from the about screen.
    static bool feedoraShowFromAbout(platform::ViewController* screen);

    // The profiles database's service row ------------------------------------------------------
    // The application delegate registers the profiles store at start-up.
    static void setAccountProvider(std::weak_ptr<AccountDataProvider> provider);
    // The registered profiles store; none before start-up registered it.
    static std::shared_ptr<AccountDataProvider> profilesStore();
    // The row's switch (true, the row's default, while no profiles store is registered).
    static bool autoUpdateCurrency();
    // Writes the user default, then the row.
    static void setAutoUpdateCurrency(bool value);
    // The switch cloud synchronisation obeys.
    static bool useiCloud();
    // Writes the row, then the user default.
    static void setUseiCloud(bool value);

protected:
    // Writes without posting anything; false when the write failed.
    bool saveDataQuiet();

    // Typed reads and writes of one entry; each write saves the file (notifying when asked).
    std::int64_t integerValue(std::string_view key, std::int64_t fallback) const;
    bool boolValue(std::string_view key, bool fallback) const;
    std::optional<platform::PropertyListValue> value(std::string_view key) const;
    void setValue(std::string key, platform::PropertyListValue value, bool notify);
    void removeValue(std::string_view key, bool notify);
    // A property-list date entry; `fallback` when absent or not a date.
    Date dateValue(std::string_view key, Date fallback) const;
    void setDateValue(std::string key, std::optional<Date> date, bool notify);
    Date textDateValue(std::string_view key, Date fallback) const;
    void setTextDateValue(std::string key, std::optional<Date> date, bool notify);
    Record categoryForKey(std::string_view key) const;
    void setRecordKey(std::string key, const Record& record, bool notify);
    enum class RecordKind { Category, Account, TransactionType, ClassType, Payee };
    Record findRecord(RecordKind kind, const std::string& primaryKey) const;
    // The records of a stored key list, in stored order, keys that match none skipped. None when
    // the entry is absent; when nothing is found, an empty list or none as `emptyWhenNoneFound`.
    std::optional<Records> recordsForKey(std::string_view key, RecordKind kind,
                                         bool emptyWhenNoneFound) const;
    void setRecordKeys(std::string key, const Records& records, bool notify);
    std::shared_ptr<BaseProvider> provider() const;

private:
    void load();
    bool writeLocked(std::string* error);
    // Writes under the held lock and logs a failure.
    bool saveLocked();
    // After a change under the held lock: writes now, or leaves it to the open batch. True when
    // written and `notify` asks for the notice.
    bool commitLocked(bool notify);
    // Queues the worker's write that a deferred batch leaves (writePending_ was set for it).
    void queueDeferredWrite();

    mutable std::recursive_mutex mutex_;
    std::string path_;
    platform::PropertyListDictionary dictionary_;
    std::weak_ptr<BaseProvider> provider_;
    std::string loadError_;
    // Values in memory the file does not hold yet (a failed write, a new path or dictionary).
    bool unsaved_ = false;
    int batchDepth_ = 0;
    bool batchNotify_ = false;
    // A deferred batch ended with changes unwritten: a worker's write is queued.
    bool writePending_ = false;
    // The outermost open batch defers its write.
    bool batchDeferred_ = false;
    bool showiCloudVersionWarning_ = false;
    bool showiCloudLabelTitle_ = false;
};

// The only class ever made: the transaction and budget period accessors and two calendar switches.
class SettingsHandler : public BaseSettingsHandler {
public:
    using BaseSettingsHandler::BaseSettingsHandler;

    bool saveDataQuiet() { return BaseSettingsHandler::saveDataQuiet(); }

    std::int64_t transactionFiltrPeriod() const override;
    void setTransactionFiltrPeriod(std::int64_t kind) override;
    // The stored date unchanged; the current month's first day when absent.
    Date transactionPeriodBeginDate() const override;
    // Stores the date unchanged, quietly; none is ignored.
    void setTransactionPeriodBeginDate(std::optional<Date> date) override;
    Date transactionPeriodEndDate() const override;
    void setTransactionPeriodEndDate(std::optional<Date> date) override;
    std::int64_t budgetFiltrPeriod() const;
    void setBudgetFiltrPeriod(std::int64_t kind);
    Date budgetPeriodBeginDate() const;
    // Posts "UpdateSettings"; the end date's setter does not (the period screens set the kind,
    // the begin and then the end date, so a change is announced once).
    void setBudgetPeriodBeginDate(std::optional<Date> date);
    Date budgetPeriodEndDate() const;
    void setBudgetPeriodEndDate(std::optional<Date> date);
    int transactionPeriodLenght() const;
    int budgetPeriodLenght() const;
    bool showCalendar() const;
    void setShowCalendar(bool value);
    bool showPayCueCalendar() const;
    void setShowPayCueCalendar(bool value);
};

} // namespace ledrix
