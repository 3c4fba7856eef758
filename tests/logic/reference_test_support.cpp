/*
 * Builds a real profile database for the tests, publishes it as the open store and takes it down
 * again. The fixture's SetUp and TearDown do this for a new database in the test's folder;
 * openBooksAsProfile and closeOpenedBooks are the matching pair for an existing file, with
 * settings on top. The SQL helpers read and change the tables directly, so that tests can check
 * what the logic objects really stored. The open store, cloud factory, settings lookup and default
 * settings are shared by the whole process, so each set-up needs its tear-down.
 */
#include "logic/reference_test_support.h"

#include "logic/reference/currency_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "store/profile_database.h"
#include "store/profile_schema.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/settings_lookup.h"

#include <gtest/gtest.h>

namespace ledrix::testing {

void ReferenceTest::SetUp() {
    PlatformTest::SetUp();
    registerReferenceArchiveClasses();
    registerSyncArchiveClass();
    cloud = std::make_shared<RecordingCloud>();
    // The lambda holds its own reference to the recorder instead of the fixture, so the factory
    // stays usable until TearDown replaces it.
    SyncLogic::setCloudLogicFactory([cloud = cloud](SyncLogic&) { return cloud; });
    store = std::make_shared<ReferenceDataStore>(folder.path("books.sql"), folder.path("profile"));
    ASSERT_TRUE(store->initializeDatabase());
    ASSERT_TRUE(createProfileSchema(*store));
    setOpenDataStore(store);
    // Comes last because it needs the currency table and the store's logic objects.
    store->currency = addCurrency("USD", 1.0, true);
}

void ReferenceTest::TearDown() {
    setOpenDataStore({});
    SyncLogic::setCloudLogicFactory({});
    // The store is missing if set-up stopped before creating it, since the framework calls
    // TearDown after a failed SetUp too.
    if (store)
        store->closeDatabase();
    PlatformTest::TearDown();
}

// Returns every value as text, so numbers are compared as "1", and a null column becomes the text
// "NULL".
Rows queryRows(BaseProvider& store, const std::string& sql) {
    Rows result;
    Statement statement = store.prepareUncachedStatement(sql);
    EXPECT_TRUE(statement) << sql << ": " << store.lastErrorMessage();
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        int columns = sqlite3_column_count(statement.handle());
        for (int column = 0; column < columns; ++column) {
            row.push_back(sqliteColumnIsNull(statement, column)
                              ? "NULL"
                              : sqliteColumnString(statement, column));
        }
        result.push_back(std::move(row));
    }
    return result;
}

Rows ReferenceTest::rows(const std::string& sql) {
    return queryRows(*store, sql);
}

std::string ReferenceTest::scalar(const std::string& sql) {
    Rows found = rows(sql);
    return found.empty() || found[0].empty() ? std::string("<none>") : found[0][0];
}

// A failure ends only this helper; the calling test is marked as failed but goes on.
void ReferenceTest::execute(const std::string& sql) {
    ASSERT_TRUE(store->execute(sql)) << sql << ": " << store->lastErrorMessage();
}

// Makes a change through a separate connection while the store is closed, as another program
// would, then reopens the store on the existing file.
void ReferenceTest::executeWhileClosed(const std::string& sql) {
    store->closeDatabase();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store->databasePath().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(other);
    ASSERT_TRUE(store->initializeExistingDatabase());
}

// The code also serves as name and, except for USD, as symbol. The currency returned comes from
// the logic object, not from the values passed in.
std::shared_ptr<Currency> ReferenceTest::addCurrency(const std::string& code, double rate,
                                                     bool isDefault) {
    Statement insert = store->prepareUncachedStatement(
        "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`) "
        "VALUES (?, ?, ?, ?, ?)");
    sqliteBindValues(insert, {code, code, code == "USD" ? "$" : code, rate, isDefault ? 1 : 0});
    EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE);
    insert.finalize();
    return store->getLogicForType<Currency>()->currency(code);
}

// Results go out through reference parameters because the fatal checks need a void function. The
// store is published before the database is opened, and the currency key must exist in the books.
void openBooksAsProfile(const std::string& databasePath, const std::string& profileFolder,
                        const std::string& currencyKey, const std::string& settingsPath,
                        std::shared_ptr<ReferenceDataStore>& store,
                        std::shared_ptr<BaseSettingsHandler>& settings) {
    store = std::make_shared<ReferenceDataStore>(databasePath, profileFolder);
    setOpenDataStore(store);
    ASSERT_TRUE(openProfileDatabase(*store).systemInfo);
    store->currency = store->getLogicForType<Currency>()->currency(currencyKey);
    ASSERT_TRUE(store->currency);
    installLogicSettingsLookup();
    settings = std::make_shared<BaseSettingsHandler>(settingsPath, store);
    BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
}

// Undoes the steps in reverse and accepts a null store.
void closeOpenedBooks(const std::shared_ptr<ReferenceDataStore>& store) {
    BaseSettingsHandler::setDefaultBaseSettingHandler({});
    setSettingsLookup(nullptr);
    setOpenDataStore({});
    if (store)
        store->closeDatabase();
}

} // namespace ledrix::testing
