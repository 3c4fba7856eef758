// DatabaseUpdater: the migration runner of a profile database. Each time the data store opens a
// database it runs the chain that brings the file from its stored data version to 54, one step
// at a time, and takes back the service row as a SystemInfo. It also owns the service-row reads
// and writes, the probes for tables and columns, and the SQL expression that turns the date texts
// of old databases into seconds.
//
//   StoredVersion stored = DatabaseUpdater::probeStoredVersion(path);   // before anything else
//   if (stored.verdict == VersionVerdict::TooNew) refuse();
//   ...open...
//   DatabaseUpdater updater(provider);
//   MigrationResult result = updater.checkDatabaseVersion();
//
// Design notes (invariants):
//  1. A file whose version is above 54 is refused before anything touches it: probeStoredVersion
//     reads it through a read-only connection of its own, and checkDatabaseVersion checks again
//     before it writes. Every version from 1 to 53 migrates.
//  2. Before the first step the file is copied beside itself (".v<version>.backup"); the copy is
//     removed when the chain succeeded and kept when a step failed.
//  3. Each step runs in one savepoint together with the write of its new version; a failing
//     statement rolls the whole step back, stops the chain and leaves the stored version as it
//     was. No table is dropped before its copy succeeded.
//  4. Every ADD COLUMN, CREATE TABLE and table rebuild probes first and skips what exists, so a
//     file migrated halfway by an older program still ends with one copy of each column.
//  5. Rows are never lost for a NULL in a numeric column (kept with 0) or a date text that cannot
//     be converted (0).
//  6. Steps write rows only: nothing outside the file (reminders, settings) changes inside a
//     step, because a step that fails is rolled back whole. Step 37 writes reminder rows; the
//     reminder reload after every open schedules them.
//
// Steps 1 to 23 live in database_updater_steps_1_23.cpp, 24 to 30 in
// database_updater_steps_24_30.cpp, 31 to 39 in database_updater_steps_31_39.cpp.
#pragma once

#include "store/system_info.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class BaseProvider;
namespace migration {
class StepStatement;
}

enum class VersionVerdict {
    Current,        // 54: nothing to migrate
    NeedsMigration, // 1 to 53
    TooNew,         // above 54: written by a newer program
    NoVersion,      // no service row (or version 0 and below)
    Unreadable,     // not a database, or SQLite could not read it
};

struct StoredVersion {
    VersionVerdict verdict = VersionVerdict::Unreadable;
    int version = 0;
};

inline constexpr int kOneTimeStep = -1;

struct MigrationResult {
    bool succeeded = false;
    VersionVerdict verdict = VersionVerdict::Unreadable;
    std::optional<SystemInfo> systemInfo;
    int failedStep = 0;       // the step that failed (kOneTimeStep for the one-time step)
    std::string backupPath;   // the copy kept after a failed step
    std::string errorMessage; // SQLite's message of the failing statement
};

class DatabaseUpdater {
public:
    explicit DatabaseUpdater(BaseProvider& provider);
    ~DatabaseUpdater();

    // 53, the number of the last step; a database is current at currentVersion() + 1.
    static constexpr int currentVersion() { return 53; }
    static VersionVerdict verdictForVersion(int version);

    // Reads service.versionNumber through a read-only connection of its own; the file is left
    // byte for byte as it was.
    static StoredVersion probeStoredVersion(const std::string& path);

    // Runs the chain and answers the service row.
    MigrationResult checkDatabaseVersion();

    int version();
    bool setVersion(int version);
    int versionNumberNotRelativeiCloud();
    bool setVersionNumberNotRelativeiCloud(int value);
    std::optional<SystemInfo> getSystemInfo();
    bool updateSystemInfo(const SystemInfo& info);

    // Probes; table and column names must come from the fixed lists of the steps.
    bool existTable(std::string_view table);
    bool existColumn(std::string_view column, std::string_view table);

    // The SQL expression that turns the date text in `column` ("2013-05-01 10:00:00 +0300" or
    // "2013-05-01 10:00:00 GMT+0300") into seconds since 1970; with allowNull an empty or NULL
    // text gives 0. Other texts give NULL.
    static std::string queryConvertDateToDouble(std::string_view column, bool allowNull);

    // Moves every reference of category key `from` to `to`; with `moveCategory` the category row
    // and its change record take the new key as well.
    void replaceCategory(std::string_view from, std::string_view to, bool moveCategory);

private:
    bool runStep(int step, MigrationResult& result);
    void runStepBody(int step);

    void updateDatabaseFromVersion1();
    void updateDatabaseFromVersion2();
    void updateDatabaseFromVersion3();
    void updateDatabaseFromVersion4();
    void updateDatabaseFromVersion5();
    void updateDatabaseFromVersion6();
    void updateDatabaseFromVersion7();
    void updateDatabaseFromVersion8();
    void updateDatabaseFromVersion9();
    void updateDatabaseFromVersion10();
    void updateDatabaseFromVersion11();
    void updateDatabaseFromVersion12();
    void updateDatabaseFromVersion13();
    void updateDatabaseFromVersion15();
    void updateDatabaseFromVersion16();
    void updateDatabaseFromVersion17();
    void updateDatabaseFromVersion18();
    void updateDatabaseFromVersion19();
    void updateDatabaseFromVersion20();
    void updateDatabaseFromVersion21();
    void updateDatabaseFromVersion23();
    void updateDatabaseFromVersion24();
    void updateDatabaseFromVersion25();
    void updateDatabaseFromVersion26();
    void updateDatabaseFromVersion27();
    void updateDatabaseFromVersion28();
    void updateDatabaseFromVersion29();
    void updateDatabaseFromVersion30();
    void updateDatabaseFromVersion31();
    void updateDatabaseFromVersion32();
    void updateDatabaseFromVersion33();
    void updateDatabaseFromVersion34();
    void updateDatabaseFromVersion35();
    void updateDatabaseFromVersion36();
    void updateDatabaseFromVersion37();
    void updateDatabaseFromVersion38();
    void updateDatabaseFromVersion39();
    void updateDatabaseFromVersion41();
    void updateDatabaseFromVersion42();
    void updateDatabaseFromVersion43();
    void updateDatabaseFromVersion44();
    void updateDatabaseFromVersion45();
    void updateDatabaseFromVersion46();
    void updateDatabaseFromVersion47();
    void updateDatabaseWithouChangeStructure0();
    void updateDatabaseFromVersion48();
    void updateDatabaseFromVersion49();
    void updateDatabaseFromVersion50();
    void updateDatabaseFromVersion51();
    void updateDatabaseFromVersion52();
    void updateDatabaseFromVersion53();

    void flattenCategoryTree();
    void createCategoryWithFlowType(int flowType, std::string_view transactionCondition,
                                    std::string_view planCondition, const std::string& primaryKey,
                                    const std::string& parentPrimaryKey);
    void addCategory(std::string_view primaryKey, std::string_view name, std::string_view imageName,
                     int flowType, std::string_view parentPrimaryKey);
    void addColumnIfMissing(std::string_view table, std::string_view column,
                            std::string_view declaration);
    void createTableIfMissing(std::string_view table);
    bool makeBackupCopy(int version, MigrationResult& result);
    // The SQL function ledrixBankingRound(x) of the steps, on the store's connection.
    void registerStepFunctions();

    // Helpers of steps 31 to 39.
    void repairAccountSums31();
    void repairQuantitativeCounts31();
    // Inserts a registered opening balance or adjustment with a repeat rule of its own on the
    // account in `accountColumn`; answers its key.
    std::string addRegisteredTransaction(std::string_view typeKey, std::string_view accountColumn,
                                         const std::string& accountKey, double sum,
                                         const std::string& dateText, int isQuantitative = 0,
                                         double count = 0);
    void addFirstReminders37();
    void moveMonthlyPlanDates38();
    void addMissingAdjustments39();

    // The default income and expense categories of the profile's settings, which steps 28 and
    // 29 read and step 29 moves; written to the settings only after that step committed.
    void readDefaultCategories();
    void saveDefaultCategories();

    BaseProvider& provider_;
    bool defaultCategoriesRead_ = false;
    bool defaultCategoriesChanged_ = false;
    std::string defaultIncomeCategory_;
    std::string defaultOutcomeCategory_;
    // The inserts of addRegisteredTransaction, prepared once per step.
    std::unique_ptr<migration::StepStatement> ruleInsert_;
    std::unique_ptr<migration::StepStatement> systemTransactionInsert_;
};

} // namespace ledrix
