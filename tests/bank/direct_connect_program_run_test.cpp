// Direct Connect set up in the program itself: `ledrix --headless --script` from the accounts tab
// against a bank server of the test's own on 127.0.0.1, whose authority the run is told with
// --trust-authority. The script adds the bank, connects an account to it, finds the bank's
// accounts, saves, downloads from the accounts tab and opens the account's status popup.
#include "ofx_test_server.h"
#include "support/http_test_server.h"
#include "support/temporary_folder.h"
#include "support/view_tree_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;

// The script types this password, and the test's last check searches the run's files for it, so it
// has to be a string that no other file there holds by chance.
constexpr const char* kProgramRunPassword = "Prog-Run-7Kq";

// The program beside the test suites' folder of this build.
fs::path builtProgram() {
    // `/proc/self/exe` links to the running test binary. Dropping the file name and then its
    // folder leads to the program: /build/tests/suite gives /build/ledrix. When the link can't be
    // read the path is empty, `fs::exists` is false for it and the test is skipped.
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    return code ? fs::path() : self.parent_path().parent_path() / "ledrix";
}

// `run` keeps the script, the documents folder and the captured output in one temporary folder,
// and `filesHolding` searches that same folder afterwards, so it tells something about a run only
// when called after it.
class DirectConnectProgramRunTest : public ::testing::Test {
protected:
    // Returns the program's exit status, or -1 when the time ran out or the shell did not exit
    // normally. `output` is filled before the status is judged, so a failing assertion can still
    // print what the program wrote. `options` enters the command as it stands, so the caller
    // quotes the paths in it.
    int run(const std::string& script, const std::string& options) {
        const std::string scriptPath = folder.path("script.txt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before the program is started to read it.
        std::ofstream(scriptPath) << script;
        fs::create_directories(folder.path("Documents"));
        const std::string command = "timeout 120 '" + builtProgram().string() +
                                    "' --headless --documents '" + folder.path("Documents") +
                                    "' --script '" + scriptPath + "' --check-views " + options +
                                    " > '" + folder.path("output.txt") + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(folder.path("output.txt"));
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        EXPECT_EQ(test::viewCheckFindings(output), std::vector<std::string>{});
        // `std::system` gives a wait status, which has to be unpacked before it is compared. 124
        // is the exit status of `timeout` when its limit of 120 seconds has passed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
            return -1;
        return WEXITSTATUS(status);
    }
    // Returns the path of each file holding `text`, one per line, so a failed comparison with the
    // empty string names the files. The calls taking `code` report errors there instead of
    // throwing, and a failed step of the walk ends it.
    std::string filesHolding(const std::string& text) const {
        std::string found;
        std::error_code code;
        for (fs::recursive_directory_iterator it(folder.path(""), code), end; !code && it != end;
             it.increment(code)) {
            // The script has to hold the password to type it, so it alone is left out. The
            // captured output is searched too, which means the program may not print the password
            // either.
            if (!it->is_regular_file(code) || it->path().filename() == "script.txt")
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find(text) != std::string::npos)
                found += it->path().string() + "\n";
        }
        return found;
    }

    test::TemporaryFolder folder;
    std::string output;
};

TEST_F(DirectConnectProgramRunTest, AnAccountIsConnectedFromTheAccountsTabAndDownloaded) {
    if (!fs::exists(builtProgram()))
        GTEST_SKIP() << "the program is not built beside the tests";
    // The request's body decides the answer: one with ACCTINFORQ gets the list of accounts, and
    // the rest get the statement.
    HttpTestServer server(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request& asked) {
        if (asked.body.find("ACCTINFORQ") != std::string::npos)
            return HttpTestServer::Reply{200, test::ofxAccountInfoAnswerSgml()};
        return HttpTestServer::Reply{200, test::ofxBankStatementAnswerXml()};
    });
    std::string address = server.url("/ofx");
    address = address.substr(address.find("://") + 3); // the editor adds the scheme
    const std::string shots = std::getenv("LEDRIX_UI_SCREENSHOTS")
                                  ? std::string(std::getenv("LEDRIX_UI_SCREENSHOTS")) + "/"
                                  : folder.path("");
    // The bank has to be saved in the editor before the search can offer it by name, and user name
    // and password have to be typed before the account row is tapped, since that tap asks the
    // bank. Answers from the server are awaited with `waitfor`, up to 30 seconds, rather than with
    // a fixed pause. The taps given as numbers depend on the layout of the screen.
    const std::string script = "wait 2\n"
                               "tap @BalancePageTitle\n"
                               "wait 1\n"
                               "tap 28,45\n"
                               "wait 1\n"
                               "tap @SetupTitle\n"
                               "wait 1\n"
                               "tap @CashFlowCellName\n"
                               "wait 1\n"
                               "tap \"Wallet\"\n"
                               "wait 1\n"
                               "tap @BankCellTitle\n"
                               "wait 2\n"
                               "tap @AddBankTitle\n"
                               "wait 1\n"
                               "tap @BankCellTitle\n"
                               "type \"Harbor Run Bank\"\n"
                               "tap @FIIDCellTitle\n"
                               "type \"4321\"\n"
                               "tap @FIOrgCellTitle\n"
                               "type \"Harbor\"\n"
                               "tap @FIUrlCellTitle\n"
                               "type \"" +
                               address +
                               "\"\n"
                               "key Return\n"
                               "tap @SaveButtonTitle\n"
                               "wait 1\n"
                               "screenshot \"" +
                               shots +
                               "dc_run_bank_search.png\"\n"
                               "tap \"Harbor Run Bank\"\n"
                               "wait 1\n"
                               "tap @UserCellTitle\n"
                               "type \"run.user\"\n"
                               "tap @PasswordCellTitle\n"
                               "type \"" +
                               kProgramRunPassword +
                               "\"\n"
                               "key Return\n"
                               "tap @AccountCellTitle\n"
                               "waitfor \"Everyday Checking (XXXXXX4-00)\" 30\n"
                               "screenshot \"" +
                               shots +
                               "dc_run_bank_accounts.png\"\n"
                               "tap \"Everyday Checking (XXXXXX4-00)\"\n"
                               "wait 1\n"
                               "screenshot \"" +
                               shots +
                               "dc_run_settings.png\"\n"
                               "tap @SaveButtonTitle\n"
                               "wait 2\n"
                               "tap 28,45\n"
                               "wait 3\n"
                               // the account's status button, on its row of the tab
                               "tap 297,157\n"
                               "wait 1\n"
                               "screenshot \"" +
                               shots +
                               "dc_run_status_popup.png\"\n"
                               "tap @ShowTransactionsButtonTitle\n"
                               "waitfor \"Corner Grocer\" 30\n"
                               "screenshot \"" +
                               shots + "dc_run_last_import.png\"\n";
    ASSERT_EQ(run(script, "--trust-authority '" + server.authorityPath() + "'"), 0) << output;
    // Discovery, then the statements (the first download after Save, and the tab's).
    const auto asked = server.requests();
    // Only the first and the last request are looked at, so further downloads in between do not
    // disturb the checks.
    ASSERT_GE(asked.size(), 2u) << output;
    EXPECT_NE(asked.front().body.find("ACCTINFORQ"), std::string::npos);
    EXPECT_NE(asked.back().body.find("STMTRQ"), std::string::npos);
    // The list showed this account masked as XXXXXX4-00, but the request has to carry the full
    // number.
    EXPECT_EQ(test::ofxRequestValue(asked.back().body, "ACCTID"), "0016144-00");
    EXPECT_EQ(test::ofxRequestValue(asked.back().body, "USERID"), "run.user");
    EXPECT_EQ(filesHolding(kProgramRunPassword), "");
}

} // namespace
} // namespace ledrix
