// Helpers of the store's tests: a temporary folder removed after the test, a store over a file in
// it, and small readers that run SQL on the side through a connection of their own.
#pragma once

#include "store/base_provider.h"
#include "support/temporary_folder.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ledrix::testing {

using TemporaryFolder = ledrix::test::TemporaryFolder;

// A store whose database is a given file.
class FileProvider : public BaseProvider {
public:
    explicit FileProvider(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }
    int repairRequests = 0;

protected:
    void repearedDatabase() override { ++repairRequests; }

private:
    std::string path_;
};

// Runs SQL (several statements allowed) on a connection of its own; fails the test on error.
void executeScript(const std::string& path, const std::string& sql);
// The rows of a query as texts (NULL as "NULL"), read through the store.
std::vector<std::vector<std::string>> queryRows(BaseProvider& provider, const std::string& sql);
// The column names of a table in their physical order.
std::vector<std::string> tableColumns(BaseProvider& provider, const std::string& table);
std::vector<std::string> tableNames(BaseProvider& provider);
std::string readFileBytes(const std::string& path);
// The 21 tables of a current profile database with their columns in physical order, written out
// from the schema description independently of the code under test.
const std::vector<std::pair<std::string, std::vector<std::string>>>& expectedProfileTables();

} // namespace ledrix::testing
