// Fixture of the reference-list tests: a version-54 profile database in a temporary folder whose
// provider is also the open data store (profile folder, default currency and default class), the
// change records handed to the cloud, and small SQL readers.
#pragma once

#include "store/base_provider.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/report_provider.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::testing {

class ReferenceDataStore : public BaseProvider, public OpenDataStore {
public:
    ReferenceDataStore(std::string databasePath, std::string accountPath)
        : databasePath_(std::move(databasePath)), accountPath_(std::move(accountPath)) {}
    std::string databasePath() const override { return databasePath_; }
    std::optional<SystemInfo> systemInfo() const override { return info; }

    std::string accountPath() const override { return accountPath_; }
    std::string accountPrimaryKey() const override { return "PROFILE-KEY"; }
    std::shared_ptr<BaseProvider> dataProvider() override { return shared_from_this(); }
    std::shared_ptr<Currency> defaultCurrency() override { return currency; }
    std::shared_ptr<ClassType> defaultClassType() override { return classType; }
    void setDefaultClassType(std::shared_ptr<ClassType> value) override { classType = value; }
    void setDefaultCurrency(std::shared_ptr<Currency> value) override { currency = value; }
    bool setCurrencyUpdate(double seconds) override {
        info.currencyUpdate = platform::Date(seconds);
        return true;
    }

    std::shared_ptr<ReportProvider> reportProvider() const override { return reports; }

    SystemInfo info{54, std::nullopt, 0, false, 1, true, 0};
    std::shared_ptr<ReportProvider> reports = std::make_shared<ReportProvider>();
    std::shared_ptr<Currency> currency;
    std::shared_ptr<ClassType> classType;

private:
    std::string databasePath_;
    std::string accountPath_;
};

class RecordingCloud : public CloudSyncLogicInterface {
public:
    void sendToiCloud(std::shared_ptr<Sync> change) override {
        if (!keepsRecords && change) {
            // A copy without its record, as a cloud that wrote the change out holds none.
            auto copy = std::make_shared<Sync>(*change);
            copy->object.reset();
            change = std::move(copy);
        }
        sent.push_back(std::move(change));
    }
    // Whether the recorded changes keep their records (tests of what a batch leaves in memory
    // turn it off).
    bool keepsRecords = true;
    // The cloud's switch: while it is off, changes are not handed over with copies of records.
    bool takesChanges() const override { return switchOn; }
    bool switchOn = true;
    void removeFromiCloudByPrimaryKey(const std::string& key) override { removed.push_back(key); }
    std::vector<std::shared_ptr<Sync>> sent;
    std::vector<std::string> removed;
};

using Rows = std::vector<std::vector<std::string>>;

// The rows of a query on `store` as texts (NULL as "NULL").
Rows queryRows(BaseProvider& store, const std::string& sql);

class ReferenceTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The rows of a query as texts (NULL as "NULL").
    Rows rows(const std::string& sql);
    std::string scalar(const std::string& sql);
    void execute(const std::string& sql);
    // Closes the books, runs `sql` on them through a connection of its own (as another program
    // would) and opens them again.
    void executeWhileClosed(const std::string& sql);
    // A currency row, also made the store's default when `isDefault`.
    std::shared_ptr<Currency> addCurrency(const std::string& code, double rate, bool isDefault);

    ledrix::test::TemporaryFolder folder;
    std::shared_ptr<ReferenceDataStore> store;
    std::shared_ptr<RecordingCloud> cloud;
};

// Opens the books of a generated profile as the open profile's store in the currency of
// `currencyKey`, with a settings file at `settingsPath` and the logic's settings look-up, as the
// program opens a profile; closeOpenedBooks undoes all of it.
void openBooksAsProfile(const std::string& databasePath, const std::string& profileFolder,
                        const std::string& currencyKey, const std::string& settingsPath,
                        std::shared_ptr<ReferenceDataStore>& store,
                        std::shared_ptr<BaseSettingsHandler>& settings);
void closeOpenedBooks(const std::shared_ptr<ReferenceDataStore>& store);

} // namespace ledrix::testing
