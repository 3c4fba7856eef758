#include "store/profile_database.h"

#include "store/base_provider.h"
#include "store/database_recovery.h"
#include "store/debug_log.h"
#include "store/profile_schema.h"
#include "store/store_host.h"
#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"

#include <filesystem>
#include <mutex>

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
    std::string error;
    if (!copyProfileTemplate(path, &error) || !provider.initializeExistingDatabase()) {
        provider.closeDatabase();
        result.failure = ProfileOpenFailure::CannotCreate;
        storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
        return result;
    }
    createFixedIndexes(provider);
    result.created = true;
    DatabaseUpdater updater(provider);
    result.systemInfo = updater.getSystemInfo();
    if (!result.systemInfo) {
        provider.closeDatabase();
        result.failure = ProfileOpenFailure::NoServiceRow;
        storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
    }
    return result;
}

std::mutex templateMutex;
std::string& templateOverride() {
    static std::string path;
    return path;
}

} // namespace

ProfileOpenResult openProfileDatabase(BaseProvider& provider) {
    const std::string path = provider.databasePath();
    std::error_code error;
    if (!path.empty() && !std::filesystem::exists(path, error) && !error) {
        return createNewDatabase(provider, path);
    }

    // SQLite reads a file of zero bytes as an empty database; it is a damaged profile, not a new
    // one, and neither the repair (which would fill it from the template) nor the open touch it.
    // The user hears what a damaged file that cannot be repaired gets: restore a backup.
    if (!path.empty() && std::filesystem::is_regular_file(path, error) &&
        std::filesystem::file_size(path, error) == 0 && !error) {
        return refuse(ProfileOpenFailure::EmptyFile, "CantRepearedDatabaseMessage");
    }

    // A write cut short by a crash left a hot journal: rolled back here, before anything reads
    // the file read-only, the books are whole again. Had it stayed, every read-only reader (the
    // version probe, the integrity test) would take the file for a damaged one.
    recoverInterruptedWrite(path);

    StoredVersion stored = DatabaseUpdater::probeStoredVersion(path);
    if (stored.verdict == VersionVerdict::TooNew) {
        return refuse(ProfileOpenFailure::TooNew, "NewDatabaseVersionMessage");
    }

    // The quick test keeps the first frame near: the whole test (the indexes against their
    // tables), several times slower on large books, runs once the books are open
    // (DatabaseProvider::startFullIntegrityTest).
    auto host = storeHost();
    bool fullTestDue = true;
    if (!host->quickTestIntegrity(path)) {
        fullTestDue = false;
        host->showWaitWindow(kRepairWaitWindowKind);
        std::uint64_t lostRows = 0;
        bool repaired = host->repairDatabaseCountingLostRows(path, lostRows);
        host->hideWaitWindow();
        if (!repaired) {
            return refuse(ProfileOpenFailure::RepairFailed, "CantRepearedDatabaseMessage");
        }
        if (lostRows > 0)
            host->showErrorAlert(repairLossMessage(lostRows));
    }

    ProfileOpenResult result;
    result.fullIntegrityTestDue = fullTestDue;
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

std::string repairLossMessage(std::uint64_t lostRows) {
    return localizedCountedString("RepairLostRowsMessage", static_cast<std::int64_t>(lostRows));
}

std::string profileTemplatePath() {
    {
        std::lock_guard lock(templateMutex);
        if (!templateOverride().empty())
            return templateOverride();
    }
    return platform::Bundle::mainBundle().pathForResource("database", "sql").value_or("");
}

void setProfileTemplatePath(std::string path) {
    std::lock_guard lock(templateMutex);
    templateOverride() = std::move(path);
}

bool copyProfileTemplate(const std::string& path, std::string* error) {
    auto& files = platform::FileManager::defaultManager();
    const std::string source = profileTemplatePath();
    std::string reason;
    std::optional<platform::Bytes> contents;
    if (source.empty()) {
        reason = "the template database \"database.sql\" is missing";
    } else {
        contents = files.contentsAtPath(source, &reason);
    }
    if (contents && files.writeAtomically(path, *contents, &reason)) {
        return true;
    }
    debugLog("Failed to create writable database file with message '" + reason + "'.");
    if (error)
        *error = reason;
    return false;
}

} // namespace ledrix
