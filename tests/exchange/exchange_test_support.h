// Helpers of the exchange tests: a store over a given file, SQL run on a connection of its own,
// and whole files read back.
#pragma once

#include "store/base_provider.h"
#include "support/temporary_folder.h"

#include <string>
#include <vector>

namespace ledrix::exchangetest {

using TemporaryFolder = ledrix::test::TemporaryFolder;

class FileProvider : public BaseProvider {
public:
    explicit FileProvider(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

// A current, empty profile database at `path`.
void makeCurrentDatabase(const std::string& path);
// Runs SQL (several statements allowed); fails the test on error.
void executeScript(const std::string& path, const std::string& sql);
// The rows of a query as texts (NULL as "NULL").
std::vector<std::vector<std::string>> rows(const std::string& path, const std::string& sql);
// The first value of the first row, "<none>" without one.
std::string single(const std::string& path, const std::string& sql);
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

} // namespace ledrix::exchangetest
