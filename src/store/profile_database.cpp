#include "store/profile_database.h"

#include "store/base_provider.h"
#include "store/profile_schema.h"
#include "store/store_host.h"
#include "store/text_lookup.h"

#include <filesystem>

namespace ledrix {

namespace {

ProfileOpenResult refuse(ProfileOpenFailure failure, const char* messageKey) {
    auto host = storeHost();
    host->forgetLastProfile();
    host->showErrorAlert(localizedString(messageKey));
    ProfileOpenResult result;
    result.failure = failure;
    return result;
}

ProfileOpenResult createNewDatabase(BaseProvider& provider, const std::string& path) {
    ProfileOpenResult result;
    if (!provider.initializeDatabase() || !createProfileSchema(provider) ||
        !createFixedIndexes(provider)) {
        provider.closeDatabase();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        result.failure = ProfileOpenFailure::CannotCreate;
        storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
        return result;
    }
    result.created = true;
    DatabaseUpdater updater(provider);
    result.systemInfo = updater.getSystemInfo();
    return result;
}

} // namespace

ProfileOpenResult openProfileDatabase(BaseProvider& provider) {
    const std::string path = provider.databasePath();
    std::error_code error;
    if (!path.empty() && !std::filesystem::exists(path, error) && !error) {
        return createNewDatabase(provider, path);
    }

    StoredVersion stored = DatabaseUpdater::probeStoredVersion(path);
    if (stored.verdict == VersionVerdict::TooNew) {
        return refuse(ProfileOpenFailure::TooNew, "NewDatabaseVersionMessage");
    }
    if (stored.verdict == VersionVerdict::TooOld) {
        return refuse(ProfileOpenFailure::TooOld, "OldDatabaseVersionMessage");
    }

    auto host = storeHost();
    if (!host->testIntegrity(path)) {
        host->showWaitWindow(kRepairWaitWindowKind);
        bool repaired = host->repairDatabase(path);
        host->hideWaitWindow();
        if (!repaired) {
            return refuse(ProfileOpenFailure::RepairFailed, "CantRepearedDatabaseMessage");
        }
    }

    ProfileOpenResult result;
    if (!provider.initializeExistingDatabase()) {
        result.failure = ProfileOpenFailure::CannotOpen;
        host->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
        return result;
    }
    DatabaseUpdater updater(provider);
    result.migration = updater.checkDatabaseVersion();
    switch (result.migration.verdict) {
    case VersionVerdict::TooNew:
        provider.closeDatabase();
        return refuse(ProfileOpenFailure::TooNew, "NewDatabaseVersionMessage");
    case VersionVerdict::TooOld:
        provider.closeDatabase();
        return refuse(ProfileOpenFailure::TooOld, "OldDatabaseVersionMessage");
    default:
        break;
    }
    if (!result.migration.succeeded) {
        result.failure = result.migration.systemInfo || result.migration.failedStep != 0
                             ? ProfileOpenFailure::MigrationFailed
                             : ProfileOpenFailure::NoServiceRow;
        provider.showDatabaseErrorAlertOnce();
        provider.closeDatabase();
        return result;
    }
    // Indexes only speed things up: a failure to make one does not fail the open.
    createFixedIndexes(provider);
    result.systemInfo = result.migration.systemInfo;
    return result;
}

} // namespace ledrix
