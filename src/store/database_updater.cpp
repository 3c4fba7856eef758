/*
 * Brings the books of a profile from a stored version number up to the current one. The number in
 * the `service` row names the next step to run, so a file is up to date when it holds
 * currentVersion() + 1. checkDatabaseVersion reads it, makes a backup copy, runs the pending steps
 * through runStep and runStepBody in rising order, fits a one-time step in between 47 and 48, and
 * reads the service row back as proof. Each step and its new number are stored together, so a run
 * that stops halfway resumes at the step that failed. Steps report failure by throwing
 * MigrationFailure, which the runner turns into a rollback.
 */
#include "store/database_updater.h"

#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/default_categories.h"
#include "store/migration_lookup.h"
#include "store/migration_sql.h"
#include "store/profile_schema.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace ledrix {

using migration::ColumnCopy;
using migration::convertedDate;
using migration::MigrationFailure;
using migration::numberOrZero;
using migration::plain;
using migration::quoted;
using migration::rebuildTable;
using migration::replaceAll;
using migration::StepSql;
using migration::textOrEmpty;

namespace {

// The two old import keys differ only in one letter near the end, T against H. Neither letter is a
// hexadecimal digit, so these keys have to be compared as text and cannot be parsed as UUIDs.
// Steps 43 and 45 look rows up by them.
constexpr std::string_view kOldIncomeImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
constexpr std::string_view kOldOutcomeImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732H9";

// Pasted behind an existing WHERE term, hence the leading AND. The parentheses hold the three
// alternatives together: without them the OR would bind more loosely than the AND, and an UPDATE
// limited to one category would also reach transactions of every other category.
constexpr std::string_view kIncomeTypesCondition =
    "AND (transactionTypePrimaryKey = '24715B86-D04C-48E5-9D64-97C7281ECDF4' OR "
    "transactionTypePrimaryKey = '8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC' OR "
    "transactionTypePrimaryKey = '09867C96-F234-4B34-8A3B-E907F087D318')";
constexpr std::string_view kExpenseTypesCondition =
    "AND (transactionTypePrimaryKey = 'CEAFD00D-D319-4311-B405-A58CC28848D6' OR "
    "transactionTypePrimaryKey = '18FA1777-6B4C-497D-83FE-8AA32E54D470' OR "
    "transactionTypePrimaryKey = '34B65126-F1C7-4093-B3A3-704AB4130CFC')";

} // namespace

DatabaseUpdater::DatabaseUpdater(BaseProvider& provider) : provider_(provider) {}

DatabaseUpdater::~DatabaseUpdater() = default;

// The stored number is one past the last step that was carried out. With a currentVersion() of 53,
// a stored 54 is Current, 55 is TooNew, 1 to 53 need migration and 0 or less counts as no version.
// TooNew has to be kept apart because there are no steps that lead back.
VersionVerdict DatabaseUpdater::verdictForVersion(int version) {
    if (version <= 0) {
        return VersionVerdict::NoVersion;
    }
    if (version > currentVersion() + 1) {
        return VersionVerdict::TooNew;
    }
    return version == currentVersion() + 1 ? VersionVerdict::Current
                                           : VersionVerdict::NeedsMigration;
}

// Reads the version through a read-only connection of its own, without the provider, so a file can
// be judged before it is opened as the books. When the file cannot be opened or read, the result
// keeps the verdict it was constructed with, which is how the caller tells an unreadable file from
// one without a version.
StoredVersion DatabaseUpdater::probeStoredVersion(const std::string& path) {
    StoredVersion stored;
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands out a connection even when the open fails, and it has to be closed
        // all the same; closing a null one does nothing.
        sqlite3_close_v2(database);
        return stored;
    }
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(database, "SELECT versionNumber FROM `service`", -1, &statement,
                                nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        // A row gives the version and SQLITE_DONE means that the table is there but empty. Other
        // results, such as a busy or damaged file, leave the verdict untouched, because they say
        // nothing about the version.
        if (result == SQLITE_ROW) {
            stored.version = sqlite3_column_int(statement, 0);
            stored.verdict = verdictForVersion(stored.version);
        } else if (result == SQLITE_DONE) {
            stored.verdict = VersionVerdict::NoVersion;
        }
    } else if (sqlite3_errcode(database) == SQLITE_ERROR) {
        // "no such table": a database without a service row
        sqlite3_stmt* probe = nullptr;
        // SQLITE_ERROR alone does not prove that the file is a readable database. Reading
        // sqlite_master does: when that works, the file is sound enough to say that it merely has
        // no version.
        if (sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &probe,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(probe) == SQLITE_ROW) {
            stored.verdict = VersionVerdict::NoVersion;
        }
        sqlite3_finalize(probe);
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    return stored;
}

// Anything but a row gives 0, which verdictForVersion treats as no version, so a missing row and a
// failed read both keep the steps from running.
int DatabaseUpdater::version() {
    Statement statement = provider_.prepareStatement("SELECT versionNumber FROM `service`");
    if (provider_.sqlite3Step(statement) != SQLITE_ROW) {
        return 0;
    }
    return sqliteColumnInt(statement, 0);
}

// The statement has no WHERE because the service table is meant to hold one row. An UPDATE that
// matches no row still ends with SQLITE_DONE, so true means that the statement ran, not that a row
// was there to change. checkDatabaseVersion therefore reads the row again at the end.
bool DatabaseUpdater::setVersion(int version) {
    Statement statement = provider_.prepareStatement("UPDATE `service` SET versionNumber=?");
    sqliteBindInt(statement, 1, version);
    return provider_.sqlite3Step(statement) == SQLITE_DONE;
}

// Answers 0 both for a missing column and for a stored 0, and 0 is what makes checkDatabaseVersion
// run the one-time step. The column is tested first because older files do not have it and a
// SELECT naming it would not compile.
int DatabaseUpdater::versionNumberNotRelativeiCloud() {
    if (!existColumn("versionNumberNotRelativeiCloud", "service")) {
        return 0;
    }
    Statement statement =
        provider_.prepareStatement("SELECT versionNumberNotRelativeiCloud FROM `service`");
    if (provider_.sqlite3Step(statement) != SQLITE_ROW) {
        return 0;
    }
    return sqliteColumnInt(statement, 0);
}

bool DatabaseUpdater::setVersionNumberNotRelativeiCloud(int value) {
    Statement statement =
        provider_.prepareStatement("UPDATE `service` SET versionNumberNotRelativeiCloud = ?");
    sqliteBindInt(statement, 1, value);
    return provider_.sqlite3Step(statement) == SQLITE_DONE;
}

// Needs the columns that the one-time step and step 53 add, so within a migration it can be called
// only after the last step. The column numbers below follow the order of the SELECT list; a column
// put in the middle of the list shifts those after it.
std::optional<SystemInfo> DatabaseUpdater::getSystemInfo() {
    Statement statement = provider_.prepareStatement(
        "SELECT versionNumber, currencyUpdate, syncCount, autoUpdateCurrency, "
        "versionNumberNotRelativeiCloud, showLocalNotifications, notifiedSettings FROM `service`");
    if (provider_.sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    SystemInfo info;
    info.versionNumber = sqliteColumnInt(statement, 0);
    info.currencyUpdate = dateWithTimeInterval(sqliteColumnDouble(statement, 1));
    info.syncCount = sqliteColumnInt(statement, 2);
    info.autoUpdateCurrency = sqliteColumnInt(statement, 3) != 0;
    info.versionNumberNotRelativeiCloud = sqliteColumnInt(statement, 4);
    info.showLocalNotifications = sqliteColumnInt(statement, 5) != 0;
    info.notifiedSettings = sqliteColumnInt(statement, 6);
    return info;
}

// Overwrites all seven fields, both version numbers included, so the caller has to pass a complete
// record that was read from the row; a half-filled one would set the version back and make steps
// run again. The values are bound in the order of the question marks, and the currency date loses
// its fraction of a second in the cast.
bool DatabaseUpdater::updateSystemInfo(const SystemInfo& info) {
    Statement statement = provider_.prepareStatement(
        "UPDATE `service` SET versionNumber=?, currencyUpdate=?, syncCount = ?, "
        "autoUpdateCurrency=?, versionNumberNotRelativeiCloud = ?, showLocalNotifications=?, "
        "notifiedSettings=?");
    sqliteBindValues(statement,
                     {info.versionNumber,
                      static_cast<std::int64_t>(timeInterval(info.currencyUpdate)), info.syncCount,
                      info.autoUpdateCurrency ? 1 : 0, info.versionNumberNotRelativeiCloud,
                      info.showLocalNotifications ? 1 : 0, info.notifiedSettings});
    return provider_.sqlite3Step(statement) == SQLITE_DONE;
}

// Compiling the statement is the whole test: SQLite resolves the table name while preparing, and
// the statement is never stepped. An empty table therefore counts as existing.
bool DatabaseUpdater::existTable(std::string_view table) {
    Statement statement =
        provider_.prepareUncachedStatement("SELECT * FROM " + quoted(table) + " LIMIT 1");
    return static_cast<bool>(statement);
}

bool DatabaseUpdater::existColumn(std::string_view column, std::string_view table) {
    // Quoted with backticks, an unknown name is an error rather than a string literal.
    Statement statement = provider_.prepareUncachedStatement("SELECT " + quoted(column) + " FROM " +
                                                             quoted(table) + " LIMIT 1");
    return static_cast<bool>(statement);
}

// Builds an SQL expression that turns a text date into seconds since 1970. It reads two forms: 25
// characters, as in "2012-03-04 10:20:30 +0200", and 28, as in "2012-03-04 10:20:30 GMT+0200",
// where characters 21 to 23 are cut out so that the sign lands on position 21 in both. A text of
// another length gives NULL. The column is pasted in unquoted and several times, so the caller has
// to pass a valid SQL name.
std::string DatabaseUpdater::queryConvertDateToDouble(std::string_view column, bool allowNull) {
    std::string c(column);
    std::string normalised = "(case length(" + c + ") when 25 then substr(" + c +
                             ",1, 25) when 28 then substr(" + c + ",1, 20)||substr(" + c +
                             ",24, 5) end)";
    // After the cut, characters 22 and 23 are the hours of the zone and 24 and 25 its minutes:
    // "+0200" gives 2*3600 + 0 = 7200 seconds, "+0530" gives 5*3600 + 30*60 = 19800.
    std::string offset =
        "(substr(" + normalised + ", 22,2)*3600 + substr(" + normalised + ", 24,2)*60)";
    std::string seconds = "strftime('%s', substr(" + c + ", 1,19))";
    // strftime reads the clock time as if it were UTC, so a zone ahead of UTC is subtracted and
    // one behind it is added. For example, 10:20:30 +0200 becomes 08:20:30 UTC, and 10:20:30 -0200
    // becomes 12:20:30 UTC.
    std::string expression = "(case substr(" + normalised + ", 21,1) when '+' then (" + seconds +
                             " - " + offset + ") when '-' then (" + seconds + "+" + offset +
                             ") end)";
    if (!allowNull) {
        return expression;
    }
    // Here only an empty or NULL date becomes 0. A non-empty text in neither of the two forms
    // still gives NULL, so a NOT NULL target column needs a fallback around this expression.
    return "(case when (" + c + "='' OR " + c + " IS NULL) then 0 else " + expression + " end)";
}

// Points the references to category `from` at `to`: transactions, child categories, plan items,
// both balance tables and key words. With moveCategory the category row itself takes the new key,
// which has to be free; without it the old row stays behind with nothing pointing to it, and the
// caller has to delete it, as step 43 does. A new table that stores category keys needs its own
// UPDATE here.
void DatabaseUpdater::replaceCategory(std::string_view from, std::string_view to,
                                      bool moveCategory) {
    StepSql sql(provider_);
    sql.run("UPDATE `transactions` SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ?",
            {to, from});
    sql.run("UPDATE `category` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
            {to, from});
    if (moveCategory) {
        sql.run("UPDATE `category` SET `primaryKey` = ? WHERE `primaryKey` = ?", {to, from});
    }
    sql.run("UPDATE `planItem` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
            {to, from});
    sql.run("UPDATE `balanceIncomeCategory` SET `categoryPrimaryKey` = ? WHERE "
            "`categoryPrimaryKey` = ?",
            {to, from});
    sql.run("UPDATE `balanceOutcomeCategory` SET `categoryPrimaryKey` = ? WHERE "
            "`categoryPrimaryKey` = ?",
            {to, from});
    sql.run("UPDATE `keyWords` SET `categoryId` = ? WHERE `categoryId` = ?", {to, from});
    if (moveCategory) {
        // The moved category's own change record wins over a stale row under the new key, which
        // would otherwise stop the step on the journal's key.
        sql.run("UPDATE OR REPLACE `sync` SET `itemId` = ? WHERE `itemId` = ?", {to, from});
    }
}

// Rows already in the table take the default from the declaration. SQLite refuses to add a NOT
// NULL column without a default other than NULL, so such a declaration has to bring one. The check
// lets a step run on a file that already has the column, where the ALTER would otherwise fail.
void DatabaseUpdater::addColumnIfMissing(std::string_view table, std::string_view column,
                                         std::string_view declaration) {
    if (existColumn(column, table)) {
        return;
    }
    StepSql(provider_).run("ALTER TABLE " + quoted(table) + " ADD COLUMN " + quoted(column) + " " +
                           std::string(declaration));
}

// A table that exists is kept as it is, even when its columns differ from createStatementForTable;
// changing the layout of an existing table takes addColumnIfMissing or rebuildTable.
void DatabaseUpdater::createTableIfMissing(std::string_view table) {
    if (existTable(table)) {
        return;
    }
    StepSql(provider_).run(createStatementForTable(table));
}

// Does not look whether the key is taken, so the caller checks first. Columns not named here, such
// as `hidden`, take their table defaults, and step 43 sets `hidden` afterwards. The default cash
// flow and the description are stored as empty text rather than NULL.
void DatabaseUpdater::addCategory(std::string_view primaryKey, std::string_view name,
                                  std::string_view imageName, int flowType,
                                  std::string_view parentPrimaryKey) {
    StepSql(provider_).run("INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                           "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?)",
                           {primaryKey, name, imageName, flowType, "", parentPrimaryKey, ""});
}

// Copies the open database to a file beside it, so version 41 of "database.sql" goes to
// "database.sql.v41.backup". A leftover copy of the same version is removed first.
// result.backupPath is set only after a complete copy, so a path found there never names a partial
// file.
bool DatabaseUpdater::makeBackupCopy(int version, MigrationResult& result) {
    std::string path = provider_.databasePath();
    if (path.empty()) {
        return false;
    }
    std::string backupPath = path + ".v" + std::to_string(version) + ".backup";
    std::error_code ignored;
    std::filesystem::remove(backupPath, ignored);
    // A copy of the books, as private as they are.
    platform::FileManager::createPrivateFile(backupPath);
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(backupPath.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        result.errorMessage = copy ? sqlite3_errmsg(copy) : "cannot create the copy";
        sqlite3_close_v2(copy);
        return false;
    }
    bool copied = false;
    {
        // The lock is held for the whole copy, so no other writer of this provider changes pages
        // while they are being copied. The backup interface reads through the live connection and
        // thus takes the content as SQLite sees it, which a plain file copy would not guarantee.
        auto lock = provider_.lockForWriting();
        sqlite3* source = provider_.database();
        sqlite3_backup* backup =
            source ? sqlite3_backup_init(copy, "main", source, "main") : nullptr;
        if (backup != nullptr) {
            // The -1 copies all pages in one call. sqlite3_backup_finish has to run even after a
            // failed step, because it releases the backup object; that is why it stands on the
            // left of the && and is not skipped when `copied` is already false.
            copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
        }
        if (!copied) {
            // The backup interface leaves its errors on the destination connection, so the message
            // has to be read from `copy` before that connection is closed.
            result.errorMessage = sqlite3_errmsg(copy);
        }
    }
    sqlite3_close_v2(copy);
    if (!copied) {
        std::filesystem::remove(backupPath, ignored);
        return false;
    }
    result.backupPath = backupPath;
    return true;
}

namespace {

// ledrixBankingRound(x): the amounts of old databases are rounded row by row by the logic's rule.
void bankingRoundFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    // NULL has to stay NULL, because sqlite3_value_double would read it as 0 and turn an absent
    // amount into a real one.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context,
                          migrationLookup()->bankingRounding(sqlite3_value_double(arguments[0])));
}

} // namespace

// SQL functions belong to one connection and are not stored in the file, so this has to run on the
// provider's open connection before the first step; a statement naming an unknown function does
// not compile.
void DatabaseUpdater::registerStepFunctions() {
    auto lock = provider_.lockForWriting();
    if (sqlite3* database = provider_.database()) {
        sqlite3_create_function_v2(database, "ledrixBankingRound", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   bankingRoundFunction, nullptr, nullptr, nullptr);
    }
}

// Runs whatever the file still needs and reports how far it got. A file at 50 gets the backup, the
// one-time step if that is still due, and then steps 50 up to currentVersion(). A file that is up
// to date can still need the one-time step, which has its own counter. On failure
// result.failedStep names the step, the steps before it stay stored, and the backup stays on disk
// with its path in the result.
MigrationResult DatabaseUpdater::checkDatabaseVersion() {
    MigrationResult result;
    int stored = version();
    result.verdict = verdictForVersion(stored);
    if (result.verdict == VersionVerdict::TooNew) {
        return result;
    }
    bool needsSteps = result.verdict == VersionVerdict::NeedsMigration;
    // A file without a version has no service row to migrate: nothing runs on it.
    bool needsOneTimeStep =
        result.verdict != VersionVerdict::NoVersion && versionNumberNotRelativeiCloud() == 0;
    if (needsSteps && !makeBackupCopy(stored, result)) {
        result.failedStep = stored; // no copy, no migration
        return result;
    }

    // `next` carries over from this loop to the second one. A file at 41 runs 41 to 47 here and
    // goes on with 48 below; a file at 50 skips this loop and starts below at 50.
    int next = stored;
    if (needsSteps) {
        registerStepFunctions();
        for (; next <= 47; ++next) {
            if (!runStep(next, result)) {
                return result;
            }
        }
    }
    // Comes after step 47 because step 41 builds the service table anew without
    // versionNumberNotRelativeiCloud; a column added earlier would be lost there. The step and its
    // counter share a savepoint, so the counter is never raised without the step. It makes no
    // backup and leaves versionNumber alone.
    if (needsOneTimeStep) {
        bool done = provider_.performInSavepoint([&] {
            try {
                updateDatabaseWithouChangeStructure0();
            } catch (const MigrationFailure& failure) {
                result.errorMessage = failure.what();
                return false;
            }
            return setVersionNumberNotRelativeiCloud(1);
        });
        if (!done) {
            result.failedStep = kOneTimeStep;
            return result;
        }
    }
    if (needsSteps) {
        for (; next <= currentVersion(); ++next) {
            if (!runStep(next, result)) {
                return result;
            }
        }
    }

    // Success is judged by what the file now holds, not by the loops having ended: the row must be
    // readable with all its columns and carry currentVersion() + 1. Only then is the backup
    // deleted. A file without a version has run no step and does not pass this test.
    result.systemInfo = getSystemInfo();
    result.succeeded =
        result.systemInfo.has_value() && result.systemInfo->versionNumber == currentVersion() + 1;
    if (result.succeeded && !result.backupPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(result.backupPath, ignored);
        result.backupPath.clear();
    }
    return result;
}

// Carries out one step and raises the stored version in the same savepoint, so the file never
// holds the changes of a step without its number or the other way round. After step 44 the row
// says 45.
bool DatabaseUpdater::runStep(int step, MigrationResult& result) {
    // The savepoint sits inside a transaction of its own, so a failed step is rolled back
    // without a commit: the file stays byte for byte as it was, its change counter included.
    auto lock = provider_.lockForWriting();
    // BEGIN fails when a transaction is already open. The step then lives only in its savepoint,
    // and COMMIT or ROLLBACK is left to whoever opened that transaction.
    const bool outermost = provider_.execute("BEGIN");
    bool done = provider_.performInSavepoint([&] {
        try {
            // The exception is caught inside the callback and turned into false, which is the
            // answer that makes performInSavepoint undo the step.
            runStepBody(step);
        } catch (const MigrationFailure& failure) {
            result.errorMessage = failure.what();
            ruleInsert_.reset();
            systemTransactionInsert_.reset();
            return false;
        }
        // The two insert statements that steps may keep between rows are released on both ways
        // out, before the savepoint and the transaction end, so none of them is still open at the
        // COMMIT or reaches into the next step.
        ruleInsert_.reset();
        systemTransactionInsert_.reset();
        if (!setVersion(step + 1)) {
            result.errorMessage = provider_.lastErrorMessage();
            return false;
        }
        return true;
    });
    if (outermost) {
        // A COMMIT can fail too, for instance while another connection is reading the file, and
        // then the step counts as failed. The message is taken before the ROLLBACK, which would
        // replace it with its own outcome.
        if (done && !provider_.execute("COMMIT")) {
            result.errorMessage = provider_.lastErrorMessage();
            done = false;
        }
        if (!done) {
            provider_.execute("ROLLBACK");
        }
    }
    if (done) {
        // What a step changes outside the file follows only once the step is stored.
        saveDefaultCategories();
    } else {
        defaultCategoriesChanged_ = false;
        defaultCategoriesRead_ = false;
    }
    if (!done) {
        result.failedStep = step;
        debugLog("Error: migration step " + std::to_string(step) +
                 " failed: " + result.errorMessage);
    }
    return done;
}

void DatabaseUpdater::runStepBody(int step) {
    // A step without work still needs its case: it returns normally, and runStep then raises the
    // version past it. Leaving it out would end in the exception at the bottom and stop older
    // files at that number for good.
    switch (step) {
    case 1:
        return updateDatabaseFromVersion1();
    case 2:
        return updateDatabaseFromVersion2();
    case 3:
        return updateDatabaseFromVersion3();
    case 4:
        return updateDatabaseFromVersion4();
    case 5:
        return updateDatabaseFromVersion5();
    case 6:
        return updateDatabaseFromVersion6();
    case 7:
        return updateDatabaseFromVersion7();
    case 8:
        return updateDatabaseFromVersion8();
    case 9:
        return updateDatabaseFromVersion9();
    case 10:
        return updateDatabaseFromVersion10();
    case 11:
        return updateDatabaseFromVersion11();
    case 12:
        return updateDatabaseFromVersion12();
    case 13:
        return updateDatabaseFromVersion13();
    case 14:
    case 22:
        return; // steps 14 and 22 change nothing
    case 15:
        return updateDatabaseFromVersion15();
    case 16:
        return updateDatabaseFromVersion16();
    case 17:
        return updateDatabaseFromVersion17();
    case 18:
        return updateDatabaseFromVersion18();
    case 19:
        return updateDatabaseFromVersion19();
    case 20:
        return updateDatabaseFromVersion20();
    case 21:
        return updateDatabaseFromVersion21();
    case 23:
        return updateDatabaseFromVersion23();
    case 24:
        return updateDatabaseFromVersion24();
    case 25:
        return updateDatabaseFromVersion25();
    case 26:
        return updateDatabaseFromVersion26();
    case 27:
        return updateDatabaseFromVersion27();
    case 28:
        return updateDatabaseFromVersion28();
    case 29:
        return updateDatabaseFromVersion29();
    case 30:
        return updateDatabaseFromVersion30();
    case 31:
        return updateDatabaseFromVersion31();
    case 32:
        return updateDatabaseFromVersion32();
    case 33:
        return updateDatabaseFromVersion33();
    case 34:
        return updateDatabaseFromVersion34();
    case 35:
        return updateDatabaseFromVersion35();
    case 36:
        return updateDatabaseFromVersion36();
    case 37:
        return updateDatabaseFromVersion37();
    case 38:
        return updateDatabaseFromVersion38();
    case 39:
        return updateDatabaseFromVersion39();
    case 40:
        return; // there is no step 40: the runner only writes 41
    case 41:
        return updateDatabaseFromVersion41();
    case 42:
        return updateDatabaseFromVersion42();
    case 43:
        return updateDatabaseFromVersion43();
    case 44:
        return updateDatabaseFromVersion44();
    case 45:
        return updateDatabaseFromVersion45();
    case 46:
        return updateDatabaseFromVersion46();
    case 47:
        return updateDatabaseFromVersion47();
    case 48:
        return updateDatabaseFromVersion48();
    case 49:
        return updateDatabaseFromVersion49();
    case 50:
        return updateDatabaseFromVersion50();
    case 51:
        return updateDatabaseFromVersion51();
    case 52:
        return updateDatabaseFromVersion52();
    case 53:
        return updateDatabaseFromVersion53();
    // Reached when currentVersion() is raised without adding a case here. The exception makes
    // runStep roll back, so the version does not move past a step that was never written.
    default:
        throw MigrationFailure("no migration step " + std::to_string(step));
    }
}

// Rebuilds the tables whose dates were stored as text or whose columns allowed NULL, gives user
// categories the built-in keys, and merges the deletion list into `sync`. Rows without a primary
// key are left behind by the IS NOT NULL conditions, because the new key columns would reject
// them.
void DatabaseUpdater::updateDatabaseFromVersion41() {
    StepSql sql(provider_);

    // The layout is written out instead of taken from createStatementForTable, which for `ofx`
    // already has the separate `primaryKey` that step 51 brings in. With that layout here, step 51
    // would find the column and return without filling it from `FITID`. Layouts written out in old
    // steps have to stay as they are.
    rebuildTable(provider_, *this, "ofx", "__temp__ofx",
                 "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, "
                 "`SIC` TEXT NOT NULL DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', "
                 "`PAYEEID` TEXT NOT NULL DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '', "
                 "`MEMO` TEXT NOT NULL DEFAULT '', `date` DOUBLE NOT NULL DEFAULT 0)",
                 {plain("FITID"), textOrEmpty("SIC"), textOrEmpty("TRTYPE"), textOrEmpty("PAYEEID"),
                  textOrEmpty("PAYEE"), textOrEmpty("MEMO"), convertedDate("date")},
                 "`FITID` IS NOT NULL");

    rebuildTable(provider_, *this, "periodicity", "__temp__periodicity",
                 createStatementForTable("periodicity"),
                 {plain("primaryKey"), numberOrZero("periodicityType"), numberOrZero("isCustom"),
                  numberOrZero("count"), convertedDate("endDate")},
                 "`primaryKey` IS NOT NULL");

    // Step 42 sorts plan items by `isIncome`, so the column has to be there after this rebuild
    // even when the old table lacked it.
    rebuildTable(
        provider_, *this, "planItem", "__temp__planItem", createStatementForTable("planItem"),
        {plain("primaryKey"), textOrEmpty("parentPrimaryKey"), numberOrZero("sum"),
         convertedDate("beginDate"), convertedDate("endDate"), plain("periodicityPrimaryKey", "''"),
         plain("isIncome", "1"), plain("currencyKey", "''"), plain("classTypePrimaryKey", "''"),
         plain("payeePrimaryKey", "''")},
        "`primaryKey` IS NOT NULL");

    // Any other old column of the service row (DesktopVersion) is dropped.
    rebuildTable(provider_, *this, "service", "__temp__service",
                 "CREATE TABLE `service` (`versionNumber` INTEGER, "
                 "`currencyUpdate` DOUBLE DEFAULT 0, `versionName` TEXT DEFAULT '', "
                 "`syncCount` INTEGER DEFAULT 0, `showLocalNotifications` INTEGER DEFAULT 1, "
                 "`notifiedSettings` INTEGER DEFAULT 0, `autoUpdateCurrency` INTEGER DEFAULT 0)",
                 {plain("versionNumber"), convertedDate("currencyUpdate"),
                  plain("versionName", "''"), plain("syncCount", "0"),
                  plain("showLocalNotifications", "1"), plain("notifiedSettings", "0"),
                  plain("autoUpdateCurrency", "0")},
                 "1");

    rebuildTable(provider_, *this, "localNotification", "__temp__localNotification",
                 createStatementForTable("localNotification"),
                 {plain("primaryKey"), plain("transactionPrimaryKey", "''"),
                  convertedDate("fireDate"), plain("repeatInterval", "0"),
                  plain("alertBody", "''")},
                 "`primaryKey` IS NOT NULL");

    // Unlike the tables above, the dates here are copied as numbers and not converted from text.
    // The layout is that of this step: `isCleared` and `checkNumber` are absent because step 48
    // adds them.
    rebuildTable(provider_, *this, "transactions", "__temp__transactions",
                 "CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                 "`sum` REAL NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, "
                 "`description` TEXT, `date` DOUBLE NOT NULL DEFAULT 0, "
                 "`transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, "
                 "`secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, "
                 "`liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0, "
                 "`categoryPrimaryKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
                 "`indexNumber` INTEGER DEFAULT 0, `interest` REAL NOT NULL DEFAULT 0.0, "
                 "`principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` REAL NOT NULL DEFAULT 0.0, "
                 "`isQuantitative` INTEGER DEFAULT 1, `ofxId` TEXT DEFAULT '', "
                 "`payeePrimaryKey` TEXT DEFAULT '', `transactionClassType` INTEGER DEFAULT 0, "
                 "`isBalanceChange` INTEGER DEFAULT 0, `periodicityPrimaryKey` TEXT DEFAULT '', "
                 "`planPrimaryKey` TEXT DEFAULT '', `planDate` DOUBLE NOT NULL DEFAULT 0, "
                 "`isDeleted` INTEGER DEFAULT 0, `balanceAdjasmentPK` TEXT DEFAULT '')",
                 {plain("primaryKey"),
                  numberOrZero("sum"),
                  numberOrZero("count"),
                  plain("description"),
                  numberOrZero("date"),
                  plain("transactionTypePrimaryKey"),
                  plain("cashFlowPrimaryKey"),
                  plain("secondCashFlowPrimaryKey"),
                  plain("assetsPrimaryKey"),
                  plain("liabilitiesPrimaryKey"),
                  plain("secondSum", "0"),
                  plain("categoryPrimaryKey", "''"),
                  plain("classTypePrimaryKey", "''"),
                  plain("indexNumber", "0"),
                  numberOrZero("interest"),
                  numberOrZero("principal"),
                  numberOrZero("extraPayment"),
                  plain("isQuantitative", "1"),
                  plain("ofxId", "''"),
                  plain("payeePrimaryKey", "''"),
                  plain("transactionClassType", "0"),
                  plain("isBalanceChange", "0"),
                  plain("periodicityPrimaryKey", "''"),
                  plain("planPrimaryKey", "''"),
                  numberOrZero("planDate"),
                  plain("isDeleted", "0"),
                  plain("balanceAdjasmentPK", "''")},
                 "`primaryKey` IS NOT NULL");

    // User categories take the keys of matching built-in categories: same name, same place, and
    // the built-in key still free. A child matches only once its parent holds the built-in key.
    for (const DefaultCategory& category : defaultCategories()) {
        std::string name = localizedString(category.nameKey);
        std::vector<std::vector<std::string>> found;
        // A top-level category may hold either '' or NULL as its parent. An equals sign never
        // matches NULL, so top-level categories need a query of their own.
        if (category.parentPrimaryKey.empty()) {
            found = sql.rows("SELECT `primaryKey` FROM `category` WHERE `name` = ? AND "
                             "(`parentPrimaryKey` = '' OR `parentPrimaryKey` IS NULL) AND NOT "
                             "EXISTS (SELECT 1 FROM `category` WHERE `primaryKey` = ?) LIMIT 1",
                             {name, category.primaryKey}, 1);
        } else {
            // The built-in list has to name a parent before its children. When a user's parent
            // category takes the built-in key, replaceCategory also rewrites the parent key of its
            // children, and only then can this query find them.
            found = sql.rows("SELECT `primaryKey` FROM `category` WHERE `name` = ? AND "
                             "`parentPrimaryKey` = ? AND NOT EXISTS (SELECT 1 FROM `category` "
                             "WHERE `primaryKey` = ?) LIMIT 1",
                             {name, category.parentPrimaryKey, category.primaryKey}, 1);
        }
        if (!found.empty()) {
            // The row can be moved rather than merged because NOT EXISTS has just shown that the
            // built-in key is free. If several categories match, the first one found takes the key
            // and the others keep theirs.
            replaceCategory(found.front().front(), category.primaryKey, true);
        }
    }

    bool hadDeletedElements = existTable("deletedElements");
    // Both values given for `action` are 2, so each kept row is marked 2 whatever it held before.
    // Action 3 is used below for the entries that come from `deletedElements`.
    rebuildTable(provider_, *this, "sync", "__temp__sync",
                 "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, "
                 "`tableName` TEXT DEFAULT '', `action` INTEGER DEFAULT 2, "
                 "`systemDate` DOUBLE DEFAULT 0)",
                 {plain("itemId"),
                  plain("tableName", "''"),
                  {"action", "2", "itemId", "2"},
                  numberOrZero("systemDate")},
                 "`itemId` IS NOT NULL");
    if (hadDeletedElements) {
        // The SELECT fills the columns of `sync` by position, so it depends on the column order of
        // the table created above. An item that already has a row in `sync` keeps that row,
        // because `itemId` is the primary key and a second one would stop the step.
        sql.run("INSERT INTO `sync` SELECT `itemId`, `tableName`, 3, `systemDate` FROM "
                "`deletedElements` WHERE NOT EXISTS (select * from sync where "
                "deletedElements.itemId = sync.itemId) AND `itemId` IS NOT NULL");
        sql.run("DROP TABLE `deletedElements`");
    }

    // Has to be in place before step 42, whose category copies read and write this column.
    addColumnIfMissing("category", "checkForGeneralCategoryPK", "TEXT DEFAULT ''");
}

// Splits a category that was used for both directions. A copy with the given flowType takes over
// the matching transactions and plan items, while the original keeps the rest. When the category
// has a parent, the parent and its other children are copied as well, so the copy sits in a family
// like the one it came from; those extra copies receive no transactions or plan items.
void DatabaseUpdater::createCategoryWithFlowType(int flowType,
                                                 std::string_view transactionCondition,
                                                 std::string_view planCondition,
                                                 const std::string& primaryKey,
                                                 const std::string& parentPrimaryKey) {
    StepSql sql(provider_);
    constexpr std::string_view kSelectColumns =
        "SELECT `name`,`imageName`,`defaultCashFlowPrimaryKey`, `description`, `hidden`, "
        "`currencyKey`, isDeleted, checkForGeneralCategoryPK FROM category ";
    // The keys are made before any row is written, because the copied category has to name its new
    // parent before that parent is inserted. An empty parent key stays empty and makes the copy a
    // top-level category.
    std::string newKey = BaseObject::generateNewPrimaryKey();
    std::string newParentKey =
        parentPrimaryKey.empty() ? std::string() : BaseObject::generateNewPrimaryKey();

    // Rows are read whole before the inserts, so the copies never show up in the reads.
    struct CategoryRow {
        std::string name, imageName, defaultCashFlow, description, currencyKey, generalMark;
        int hidden = 0, isDeleted = 0;
    };
    auto readRows = [&](std::string_view query, std::initializer_list<SqlValue> values) {
        std::vector<CategoryRow> rows;
        sql.forEachRow(query, values, [&](Statement& row) {
            // The struct lists its texts first and its numbers last, so the column numbers run 0,
            // 1, 2, 3, 5, 7 and then 4, 6. A change to the SELECT list or to the struct has to be
            // carried over here.
            rows.push_back({sqliteColumnString(row, 0), sqliteColumnString(row, 1),
                            sqliteColumnString(row, 2), sqliteColumnString(row, 3),
                            sqliteColumnString(row, 5), sqliteColumnString(row, 7),
                            sqliteColumnInt(row, 4), sqliteColumnInt(row, 6)});
        });
        return rows;
    };
    auto insertRow = [&](const CategoryRow& row, const std::string& key,
                         const std::string& parent) {
        // flowType comes from the argument and not from the copied row; it is the one property,
        // besides the keys, in which the copy differs from its source.
        sql.run("INSERT INTO category (primaryKey, `name`, `imageName`, "
                "`defaultCashFlowPrimaryKey`, parentPrimaryKey, `description`, `hidden`, "
                "`currencyKey`, isDeleted, flowType, checkForGeneralCategoryPK) VALUES (?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?)",
                {key, row.name, row.imageName, row.defaultCashFlow, parent, row.description,
                 row.hidden, row.currencyKey, row.isDeleted, flowType, row.generalMark});
    };

    for (const CategoryRow& row :
         readRows(std::string(kSelectColumns) + "WHERE primaryKey = ? ", {primaryKey})) {
        insertRow(row, newKey, newParentKey);
    }
    sql.run("UPDATE transactions SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ? " +
                std::string(transactionCondition),
            {newKey, primaryKey});
    sql.run("UPDATE planItem SET parentPrimaryKey = ? WHERE parentPrimaryKey = ? " +
                std::string(planCondition),
            {newKey, primaryKey});
    if (parentPrimaryKey.empty()) {
        return;
    }
    for (const CategoryRow& row :
         readRows(std::string(kSelectColumns) + "WHERE primaryKey = ? ", {parentPrimaryKey})) {
        // The copied parent is placed at the top level whatever its own parent was, so a copied
        // family is never deeper than two levels.
        insertRow(row, newParentKey, "");
    }
    // The split category itself is left out because its copy was already inserted under newKey;
    // including it would give the new family the same category twice.
    for (const CategoryRow& row :
         readRows(std::string(kSelectColumns) + "WHERE  primaryKey <> ? AND parentPrimaryKey = ? ",
                  {primaryKey, parentPrimaryKey})) {
        insertRow(row, BaseObject::generateNewPrimaryKey(), newParentKey);
    }
}

// Finds categories whose flowType contradicts their use and splits them. Income transactions in a
// category of flowType 2 lead to a copy with flowType 1, and expense transactions in one of
// flowType 1 to a copy with flowType 2. The last two passes do the same for categories that only
// plan items contradict.
void DatabaseUpdater::updateDatabaseFromVersion42() {
    StepSql sql(provider_);
    const std::string transactionQuery =
        "SELECT primaryKey, parentPrimaryKey FROM category WHERE primaryKey IN (SELECT DISTINCT "
        "categoryPrimaryKey FROM transactions WHERE categoryPrimaryKey in (SELECT primaryKey "
        "FROM category where flowType = %d) %@)";
    const std::string planQuery =
        "SELECT primaryKey, parentPrimaryKey FROM category WHERE primaryKey IN (SELECT DISTINCT "
        "parentPrimaryKey FROM planItem WHERE parentPrimaryKey in (SELECT primaryKey FROM "
        "category where flowType = %d) %@)";
    auto query = [](const std::string& format, int flowType, std::string_view condition) {
        return replaceAll(replaceAll(format, "%d", std::to_string(flowType)), "%@", condition);
    };
    struct Run {
        std::string query;
        int flowType;
        std::string_view transactionCondition;
        std::string_view planCondition;
    };
    const Run passes[] = {
        {query(transactionQuery, 2, kIncomeTypesCondition), 1, kIncomeTypesCondition,
         "AND isIncome = 1"},
        {query(transactionQuery, 1, kExpenseTypesCondition), 2, kExpenseTypesCondition,
         "AND isIncome = 0"},
        {query(planQuery, 2, "AND isIncome = 1"), 1, kIncomeTypesCondition, "AND isIncome = 1"},
        {query(planQuery, 1, "AND isIncome = 0"), 2, kExpenseTypesCondition, "AND isIncome = 0"},
    };
    // The query texts are built beforehand but each runs when its pass begins, so a later pass
    // sees the earlier moves. If a category of flowType 2 holds income transactions and income
    // plan items, the first pass moves both and the third finds nothing left. rows() hands over
    // the whole list before the loop body inserts new categories.
    for (const Run& pass : passes) {
        for (const std::vector<std::string>& row : sql.rows(pass.query, {}, 2)) {
            createCategoryWithFlowType(pass.flowType, pass.transactionCondition, pass.planCondition,
                                       row[0], row[1]);
        }
    }
}

// Reduces the category tree to two levels by hanging the children of each middle category on that
// category's parent. With A over B over C over D, the middles are B and C. Taking B first moves C
// to A, and then D to A; taking C first moves D to B, and then C and D to A. The result is the
// same in either order, so the query needs no ORDER BY.
void DatabaseUpdater::flattenCategoryTree() {
    StepSql sql(provider_);
    auto middles = sql.rows("SELECT  primaryKey, parentPrimaryKey FROM category WHERE  "
                            "parentPrimaryKey <> '' AND primaryKey IN (SELECT parentPrimaryKey "
                            "FROM category WHERE parentPrimaryKey <> '')",
                            {}, 1);
    for (const std::vector<std::string>& middle : middles) {
        // The parent is read again: an earlier row may have moved this one up already.
        auto parent = sql.rows("SELECT parentPrimaryKey FROM category WHERE primaryKey = ? AND "
                               "parentPrimaryKey IS NOT NULL AND parentPrimaryKey <> ''",
                               {middle[0]}, 1);
        // A category without a parent has nothing to hand its children up to, and front() needs a
        // row.
        if (parent.empty()) {
            continue;
        }
        sql.run("UPDATE category SET parentPrimaryKey = ? WHERE parentPrimaryKey = ?",
                {parent.front().front(), middle[0]});
    }
}

// Replaces the two old import categories by the new ones. With only the old row present it is
// renamed to the new key; with both present the references move over and the old row is deleted;
// with neither, a new category is added. Income and outcome are decided separately.
void DatabaseUpdater::updateDatabaseFromVersion43() {
    StepSql sql(provider_);
    auto exists = [&](std::string_view key) {
        return sql.exists("SELECT * FROM  `category` WHERE `primaryKey` = ?", {key});
    };
    // All four answers are read before anything is written, since the inserts and moves below
    // change them. `!newIncome` and `!newOutcome` still have to mean that the new key was free at
    // the start.
    bool oldIncome = exists(kOldIncomeImportKey);
    bool newIncome = exists(kIncomeImportCategoryKey);
    bool oldOutcome = exists(kOldOutcomeImportKey);
    bool newOutcome = exists(kOutcomeImportCategoryKey);

    if (!oldIncome && !newIncome) {
        addCategory(kIncomeImportCategoryKey, localizedString(kIncomeImportCategoryNameKey), "", 1,
                    "");
    }
    if (!oldOutcome && !newOutcome) {
        addCategory(kOutcomeImportCategoryKey, localizedString(kOutcomeImportCategoryNameKey), "",
                    2, "");
    }
    sql.run("UPDATE `category` SET `hidden` = 1 WHERE `primaryKey` = ? OR `primaryKey` = ? OR "
            "`primaryKey` = ? OR `primaryKey` = ?",
            {kOldIncomeImportKey, kIncomeImportCategoryKey, kOldOutcomeImportKey,
             kOutcomeImportCategoryKey});
    if (oldIncome || oldOutcome) {
        sql.run("UPDATE `category` SET `hidden` = 1 WHERE `primaryKey` = ? OR `primaryKey` = ?",
                {kOldIncomeImportKey, kOldOutcomeImportKey});
        // When just one of the two old categories exists, the call for the other matches no rows
        // and changes nothing, so one shared condition is enough.
        replaceCategory(kOldIncomeImportKey, kIncomeImportCategoryKey, !newIncome);
        replaceCategory(kOldOutcomeImportKey, kOutcomeImportCategoryKey, !newOutcome);
        // Catches an old row only where the new key was already taken; a row that was moved no
        // longer carries the old key.
        sql.run("DELETE FROM `category` WHERE `primaryKey` = ? OR `primaryKey` = ?",
                {kOldIncomeImportKey, kOldOutcomeImportKey});
    }
    flattenCategoryTree();
    // From this step on, transactions of these two types carry no category, even if one was stored
    // before.
    sql.run("UPDATE transactions SET categoryPrimaryKey = '' WHERE transactionTypePrimaryKey = "
            "'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' OR transactionTypePrimaryKey = "
            "'F9EA3B78-2BED-11DE-829A-8CA455D89593' ");
}

// Two counters share one name: `sync` gets a `syncCount` for each journal row, while the one in
// `service` belongs to the whole file and starts again from 0.
void DatabaseUpdater::updateDatabaseFromVersion44() {
    addColumnIfMissing("sync", "syncCount", "INTEGER DEFAULT 0");
    StepSql(provider_).run("UPDATE `service` SET `syncCount` =  0");
}

// Writes the import categories' names in the language now in use. This matters for a category that
// step 43 moved, because the move changes the key and keeps the old name. Both old and new keys
// are matched, and a key without a row is passed over.
void DatabaseUpdater::updateDatabaseFromVersion45() {
    StepSql sql(provider_);
    sql.run("UPDATE `category` SET `name` = ? WHERE  `primaryKey` = ? OR `primaryKey` = ?",
            {localizedString(kIncomeImportCategoryNameKey), kOldIncomeImportKey,
             kIncomeImportCategoryKey});
    sql.run("UPDATE `category` SET `name` = ? WHERE `primaryKey` = ? OR `primaryKey` = ?",
            {localizedString(kOutcomeImportCategoryNameKey), kOldOutcomeImportKey,
             kOutcomeImportCategoryKey});
}

// The same flattening as in step 43, for files that are already past that step or whose tree has
// grown a third level since. On a tree of two levels it finds no middle categories and changes
// nothing.
void DatabaseUpdater::updateDatabaseFromVersion46() {
    flattenCategoryTree();
}

// Either branch leaves an empty `deviceSync` table, so what was recorded about other devices is
// dropped.
void DatabaseUpdater::updateDatabaseFromVersion47() {
    if (existTable("deviceSync")) {
        StepSql(provider_).run("DELETE FROM `deviceSync`");
    } else {
        createTableIfMissing("deviceSync");
    }
}

// A newly added column gives the existing service row a 1 at once. The runner still writes 1
// afterwards, which matters when the column was there already with a 0: nothing is added then, and
// without that write the step would run at every open.
void DatabaseUpdater::updateDatabaseWithouChangeStructure0() {
    addColumnIfMissing("service", "versionNumberNotRelativeiCloud", "INTEGER DEFAULT 1");
}

void DatabaseUpdater::updateDatabaseFromVersion48() {
    // The default of 1 marks all transactions already in the file as cleared.
    addColumnIfMissing("transactions", "isCleared", "int NOT NULL DEFAULT 1");
    addColumnIfMissing("transactions", "checkNumber", "TEXT NOT NULL DEFAULT ''");
}

void DatabaseUpdater::updateDatabaseFromVersion49() {
    addColumnIfMissing("balance", "useReconcile", "int NOT NULL DEFAULT 0");
}

void DatabaseUpdater::updateDatabaseFromVersion50() {
    addColumnIfMissing("balance", "useDirectConnect", "int DEFAULT 0");
    addColumnIfMissing("balance", "ofxAccountId", "TEXT DEFAULT ''");
    addColumnIfMissing("balance", "ofxAccountType", "int DEFAULT 0");
    // Each column is tested on its own, so a `balance` table that already has some of them
    // receives just the others.
    for (std::string_view column :
         {"ofxAppId", "ofxAppVersion", "ofxBankId", "ofxBankName", "ofxBrokerId", "ofxDescription",
          "ofxFIBrokerId", "ofxFIId", "ofxFIOrganization", "ofxFIUrl"}) {
        addColumnIfMissing("balance", column, "TEXT DEFAULT ''");
    }
    addColumnIfMissing("balance", "ofxLastUpdateDate", "DOUBLE DEFAULT 0");
    addColumnIfMissing("balance", "ofxServiceType", "INT DEFAULT 0");
    addColumnIfMissing("balance", "ofxUpdateFromDate", "DOUBLE DEFAULT 0");
    addColumnIfMissing("balance", "ofxUser", "TEXT DEFAULT ''");
    createTableIfMissing("ofxBankInfo");
}

void DatabaseUpdater::updateDatabaseFromVersion51() {
    // Without this check a table that already has its own keys would be rebuilt with `FITID`
    // copied over them. An older row with FITID "A1" comes out of the rebuild with "A1" in both
    // `primaryKey` and `FITID`, which keeps the keys unique because `FITID` was the primary key
    // until now.
    if (existTable("ofx") && existColumn("primaryKey", "ofx")) {
        return; // the table has its own key already
    }
    rebuildTable(provider_, *this, "ofx", "__temp__ofx__51", createStatementForTable("ofx"),
                 {{"primaryKey", "`FITID`", "FITID", "NULL"},
                  plain("FITID"),
                  textOrEmpty("SIC"),
                  textOrEmpty("TRTYPE"),
                  textOrEmpty("PAYEEID"),
                  textOrEmpty("PAYEE"),
                  textOrEmpty("MEMO"),
                  numberOrZero("date")},
                 "`FITID` IS NOT NULL");
}

void DatabaseUpdater::updateDatabaseFromVersion52() {
    createTableIfMissing("ofxBalance");
    createTableIfMissing("importedTransactionLog");
}

// Step 41 already leaves this table and both columns behind, so this step changes only files that
// lack them. getSystemInfo names both columns, and without them the final check in
// checkDatabaseVersion would fail.
void DatabaseUpdater::updateDatabaseFromVersion53() {
    createTableIfMissing("localNotification");
    addColumnIfMissing("service", "showLocalNotifications", "INTEGER DEFAULT 1");
    addColumnIfMissing("service", "notifiedSettings", "INTEGER DEFAULT 0");
}

} // namespace ledrix
