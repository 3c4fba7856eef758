// DatabaseProvider: the data store of one profile's books, "database.sql" in the profile's hidden
// folder (documents + "." + profile key). Opening it puts the file in place from the template,
// backs the profile up after a program update, tests, repairs and migrates the file, fills a new
// database with its defaults, and registers the store as the open data store together with its
// settings. The application shell opens one per profile and runs the refresh after every open
// and every return to the foreground.
//
//   auto store = DatabaseProvider::open(profile->primaryKey());   // none: the user was told
//   if (store) store->updateDataAfterBackgroundOrStartApplication();
//
// Design notes (invariants):
//  1. At most one profile store is registered as open (setOpenDataStore); a store that failed to
//     open is never registered and its connection is closed.
//  2. A new database is either filled completely (types, classes, categories, currencies, the
//     default account, in one savepoint) or removed again, so the next open starts afresh; a
//     missing template fails the open and leaves no file.
//  3. The in-memory service row (systemInfo) is read and written under its own lock and written
//     back only through the migration runner's writer; a one-off repair raises its counter only
//     after the repair reported that it ran.
//  4. Names that become paths are checked first: the previous version's "<name>.txt" is removed
//     only for a plain file name, and custom icons are named by keys of the record-key form
//     (built-in icons are numbers of up to five digits).
//  5. The refresh only queues work: the main-queue part (rates, first-run and what's-new screens,
//     day count) and the load-queue part (database work) each run in their fixed order.
//  6. Only a profile whose books were never opened on this device gets new books from the
//     template (the first start's, one being added). When the books of a profile that had them
//     here are missing, open first finishes a restore that was killed between its renames
//     (StagedRestore); books still missing are reported ("ProfileBooksMissingMessage") and the
//     open fails with nothing made.
#pragma once

#include "store/base_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/system_info.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix {

class ClassType;
class Currency;

class DatabaseProvider : public BaseProvider, public OpenDataStore {
public:
    static constexpr const char* kDatabaseFileName = "database.sql";
    static constexpr const char* kGuideImagesFolder = "CustomGuideImages";

    // Opens the profile's books on the main thread and registers the store and its settings as
    // the open ones; none when the open failed (the user has been told why).
    static std::shared_ptr<DatabaseProvider> open(const std::string& accountPrimaryKey);
    // Only creates, migrates and fills the profile's database (a profile being added); answers
    // the store whatever the outcome, closed, and registers nothing.
    static std::shared_ptr<DatabaseProvider> createDatabase(const std::string& accountPrimaryKey,
                                                            bool* usable = nullptr);

    explicit DatabaseProvider(std::string accountPrimaryKey);
    ~DatabaseProvider() override;

    // The open sequence; true when the store is usable.
    bool createDatabaseIfNeedAndUpdate();
    enum class DatabaseCopy { Existed, Copied, Failed };
    // Puts the template in place when the database file is missing.
    DatabaseCopy createEditableCopyOfDatabaseIfNeeded();
    // True when the program's version differs from the one stored in the database (which is then
    // updated and the previous version's notes file removed).
    bool checkVersion();
    std::optional<std::string> getVersionName();
    bool updateVersionName(const std::string& versionName);
    // Opens the file again after the cloud part replaced it; every list is reloaded on next use.
    bool reopenDatabase();
    // Writes systemInfo back into the service row; false when it was not written.
    bool updateSystemInfo();
    void setSystemInfo(const SystemInfo& info);
    // The repair of a damaged file at run time (after SQLite reported it): closes the books and
    // repairs on the next pass of the main run loop. Nothing while the books are closed.
    void repearedDatabase() override;
    void endRepairDatabase();
    // The whole integrity test of the open books on a background queue; damage found leads to
    // the repair above. The open runs only the quick test, so the first frame does not wait.
    void startFullIntegrityTest();

    // Refresh after start and return to the foreground (main thread): queues the main-queue and
    // the load-queue work and starts the cloud.
    void updateDataAfterBackgroundOrStartApplication();
    void updateCurrency();
    void currencyRatesUpdateDidDidFinish();
    void currencyRatesUpdateDidFailWithError(const std::string& error);
    void showWhatsNewIfNeed();
    void startiCloud();
    void sendStatoraStatisticsDataIfNeed();

    // Paths.
    std::string accountPath() const override;
    std::string databasePath() const override;
    static std::string databaseFileName() { return kDatabaseFileName; }
    std::string localArchivePath() const;
    std::string getObjectsDataPath() const;
    std::string getGuideImagesPath() const;
    // The custom-icon folder joined with a plain file name; empty for a name with a separator or
    // a "." or ".." name.
    std::string getFullGuideImagePath(const std::string& fileName) const override;
    static std::string mainOfxPreferensePath();

    // Custom icons.
    std::vector<std::string> getGuideImageNameArray() const;
    // Stores the picture under a new key (written atomically); empty when it was not written.
    std::string addGuideImage(const platform::Image& picture);
    void deleteGuideImage(const std::string& name);
    bool checkGuideImageForUse(const std::string& /*name*/) const { return false; }
    std::shared_ptr<platform::Image> getImageByName(const std::string& name) const;
    static bool isCustomGuideImageName(const std::string& name);
    static bool isBuiltInGuideImageName(const std::string& name);

    // Fields.
    std::string accountPrimaryKey() const override { return accountPrimaryKey_; }
    std::shared_ptr<BaseProvider> dataProvider() override { return shared_from_this(); }
    std::optional<SystemInfo> systemInfo() const override;
    std::shared_ptr<SettingsHandler> settingsHandler() const;
    std::shared_ptr<Currency> defaultCurrency() override;
    void setDefaultCurrency(std::shared_ptr<Currency> currency) override;
    std::shared_ptr<ClassType> defaultClassType() override;
    void setDefaultClassType(std::shared_ptr<ClassType> classType) override;
    bool setCurrencyUpdate(double secondsSince1970) override;
    std::shared_ptr<ReportProvider> reportProvider() const override;
    bool isBeginTransaction() const { return false; }
    bool isCommitTransaction() const { return false; }
    bool dontClose() const { return dontClose_; }
    void setDontClose(bool value) { dontClose_ = value; }

private:
    bool openAndMigrate();
    void makeSettingsHandler();
    void backupAfterUpdateIfNeeded();
    bool fillNewDatabase();
    void removeNewDatabase();
    void runMainQueueRefresh();
    void runLoadQueueRefresh();

    const std::string accountPrimaryKey_;
    mutable std::mutex fieldsMutex_;
    std::optional<SystemInfo> systemInfo_;
    std::shared_ptr<SettingsHandler> settingsHandler_;
    std::shared_ptr<Currency> defaultCurrency_;
    std::shared_ptr<ClassType> defaultClassType_;
    std::shared_ptr<ReportProvider> reportProvider_;
    bool dontClose_ = false;
};

// Registers the data store's side of the profiles store's services: a new profile's database is
// created by DatabaseProvider::createDatabase. Call at start-up after the services are
// registered.
void installDataStoreProfileServices();

} // namespace ledrix
