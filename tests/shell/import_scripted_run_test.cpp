// The statement import in a scripted run of the program: `ledrix --headless --documents DIR
// --script statement_import.txt -- statement.ofx` opens the handed-over statement, imports its
// entries and shows them on the account's screen; the run stores them in the default profile's
// books.
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"
#include "support/view_tree_check.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

// A statement of three entries dated today (the account screen shows the current month).
std::string importRunStatement() {
    // The clock is read once, so the statement's range, its three entries and its balance all
    // carry the same day even if midnight passes while the text is being built.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Eight digits and the terminating null take 9 of the 16 bytes, for example 20240305.
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    std::string text = "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS>"
                       "<STATUS><CODE>0<SEVERITY>INFO</STATUS></SONRS></SIGNONMSGSRSV1>"
                       "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>ACC-9"
                       "</BANKACCTFROM><BANKTRANLIST><DTSTART>" +
                       std::string(day) + "<DTEND>" + day + "\n";
    // Each row holds the amount, the FITID and one text used for both name and memo. The FITIDs
    // differ from one another so that no entry can pass for a repeat of another.
    const char* entries[][3] = {
        {"-12.50", "A", "COFFEE"}, {"-40", "B", "GROCERY"}, {"1500", "C", "SALARY"}};
    for (const auto& entry : entries)
        text += std::string("<STMTTRN><TRNTYPE>OTHER<DTPOSTED>") + day + "<TRNAMT>" + entry[0] +
                "<FITID>" + entry[1] + "<NAME>" + entry[2] + "<MEMO>" + entry[2] + "</STMTTRN>\n";
    return text + "</BANKTRANLIST><AVAILBAL><BALAMT>900<DTASOF>" + day +
           "</AVAILBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

TEST(ImportScriptedRun, AHandedOverStatementIsImportedAndShownOnItsAccount) {
    test::TemporaryFolder folder;
    const std::string documents = folder.path("Documents");
    const std::string statement = folder.path("statement.ofx");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(statement, std::ios::binary) << importRunStatement();
    const std::string outputPath = folder.path("output.txt");
    // A run that hangs is ended by timeout after 120 seconds and then gives a non-zero status. The
    // single quotes keep paths with spaces whole, and 2>&1 stands after the redirection so that
    // error messages land in the same file.
    const std::string command =
        "timeout 120 '" + std::string(LEDRIX_PROGRAM) + "' --headless --documents '" + documents +
        "' --script '" + std::string(LEDRIX_SHELL_SCRIPTS_DIR) +
        "/statement_import.txt' --check-views -- '" + statement + "' > '" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(outputPath);
    std::stringstream output;
    output << in.rdbuf();
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asserted first. Both
    // print the program's output on failure.
    ASSERT_TRUE(WIFEXITED(status)) << output.str();
    ASSERT_EQ(WEXITSTATUS(status), 0) << output.str();
    EXPECT_EQ(test::viewCheckFindings(output.str()), std::vector<std::string>{});
    sqlite3* books = nullptr;
    const std::string booksPath = documents + "/." + test::kDefaultProfileKey + "/database.sql";
    // sqlite3_open creates an empty database when the file is missing, so a run that stored
    // nothing shows up at the prepare below, where the table is not found.
    ASSERT_EQ(sqlite3_open(booksPath.c_str(), &books), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    // The condition leaves out rows with an empty ofxId and also those where it is NULL, since a
    // comparison with NULL is not true. What remains must be the statement's three entries.
    ASSERT_EQ(sqlite3_prepare_v2(books, "SELECT COUNT(*) FROM `transactions` WHERE `ofxId` != ''",
                                 -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 3);
    // The statement is finalized first because sqlite3_close refuses with SQLITE_BUSY while one is
    // still open.
    sqlite3_finalize(count);
    sqlite3_close(books);
}

} // namespace
} // namespace ledrix
