// The budget tab in a scripted run of the program: `ledrix --headless --documents DIR --script
// budget_tab.txt` adds an expense line from the tab's "Add" row and opens the category's detail
// and transactions, as a user would. The run stores the line in the default profile's books.
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"
#include "support/view_tree_check.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

TEST(BudgetScriptedRun, AnExpenseLineAddedOnTheTabOpensInItsDetail) {
    test::TemporaryFolder folder;
    const std::string documents = folder.path("Documents");
    const std::string outputPath = folder.path("output.txt");
    const std::string command = "timeout 120 '" + std::string(LEDRIX_PROGRAM) +
                                "' --headless --documents '" + documents + "' --script '" +
                                std::string(LEDRIX_SHELL_SCRIPTS_DIR) +
                                "/budget_tab.txt' --check-views > '" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(outputPath);
    std::stringstream output;
    output << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << output.str();
    ASSERT_EQ(WEXITSTATUS(status), 0) << output.str();
    EXPECT_EQ(test::viewCheckFindings(output.str()), std::vector<std::string>{});
    // The line the run saved is in the books.
    sqlite3* books = nullptr;
    const std::string booksPath = documents + "/." + test::kDefaultProfileKey + "/database.sql";
    ASSERT_EQ(sqlite3_open(booksPath.c_str(), &books), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(books, "SELECT COUNT(*) FROM `planItem`", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close(books);
}

} // namespace
} // namespace ledrix
