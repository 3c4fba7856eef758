/*
 * Creates, changes and reads back database files and plain files for tests. The functions share
 * nothing but the path: each call opens the file itself, so a database is set up first, changed by
 * script next and queried last, and a later step sees what an earlier one left on disk.
 */
#include "exchange/exchange_test_support.h"

#include "store/profile_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

namespace ledrix::exchangetest {

void makeCurrentDatabase(const std::string& path) {
    auto provider = std::make_shared<FileProvider>(path);
    // A failed ASSERT leaves this function only; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(provider->initializeDatabase());
    ASSERT_TRUE(createProfileSchema(*provider));
    provider->closeDatabase();
}

void executeScript(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is SQLite's own allocation, so it is printed before it is freed.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::vector<std::vector<std::string>> rows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> result;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    // A statement that failed to prepare is null, which skips the loop and returns no rows.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

std::string single(const std::string& path, const std::string& sql) {
    auto result = rows(path, sql);
    return result.empty() || result[0].empty() ? "<none>" : result[0][0];
}

std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace ledrix::exchangetest
