// The bank download in the program itself: `ledrix --headless --script` on a profile with an
// account connected to a bank server of the test's own on 127.0.0.1, whose authority the run is
// told with --trust-authority. The accounts tab's download button fetches the statement and the
// account's register shows the entries; the password stays in the keychain.
#include "store/vault_item_keeper.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include "shell/scripted_program_test.h"
#include "support/data_store_fixture.h"
#include "support/http_test_server.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;

constexpr const char* kRunAccountKey = "B0000000-0000-4000-8000-0000000000B1";
constexpr const char* kRunBankPassword = "Run-Pa55-Xq8";

// Both entries are posted today, so the register's current period shows them.
std::string downloadRunStatement() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    const std::string day(today);
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
           "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n"
           "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
           "<DTSERVER>20130116100000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\r\n"
           "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
           "<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>121000358<ACCTID>0016144-00"
           "<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n<BANKTRANLIST><DTSTART>" +
           day + "<DTEND>" + day + "\r\n<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" + day +
           "<TRNAMT>-42.10<FITID>R1"
           "<NAME>Corner Grocer<MEMO>Weekly shopping</STMTTRN>\r\n"
           "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>" +
           day +
           "<TRNAMT>1500.00<FITID>R2"
           "<NAME>Payroll<MEMO>January salary</STMTTRN>\r\n"
           "</BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>1457.90<DTASOF>" +
           day +
           "</LEDGERBAL>\r\n"
           "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n</OFX>\r\n";
}

class BankDownloadRunTest : public test::ScriptedProgramTest {
protected:
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3* books = nullptr;
        if (sqlite3_open(booksPath().c_str(), &books) != SQLITE_OK)
            return values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(books, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                values.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(books);
        return values;
    }
    // An account of the profile connected to the bank at the address, its password in the
    // keychain the program reads.
    void connectAccount(const std::string& address) {
        sqlite3* books = nullptr;
        ASSERT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        const std::string sql =
            std::string("INSERT INTO `balance` (`primaryKey`, `name`, `useDirectConnect`, "
                        "`ofxAccountId`, `ofxAccountType`, `ofxAppId`, `ofxAppVersion`, "
                        "`ofxBankId`, `ofxBankName`, `ofxFIId`, `ofxFIOrganization`, `ofxFIUrl`, "
                        "`ofxServiceType`, `ofxUser`) VALUES ('") +
            kRunAccountKey +
            "', 'Harbor Checking', 1, '0016144-00', 1, 'QWIN', '2200', '121000358', "
            "'Harbor Savings Bank', '4321', 'Harbor', '" +
            address + "', 1, 'jane');";
        EXPECT_EQ(sqlite3_exec(books, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(books);

        auto& files = platform::FileManager::defaultManager();
        const std::string testDocuments = files.documentsDirectory();
        files.setDocumentsDirectory(documents());
        platform::Keychain::setDefaultKeychain(nullptr);
        EXPECT_TRUE(VaultItemKeeper(kBankPasswordService, std::nullopt,
                                    std::string(kRunAccountKey) + "-" + test::kDefaultProfileKey)
                        .setPassword(std::string(kRunBankPassword)));
        platform::Keychain::setDefaultKeychain(nullptr);
        files.setDocumentsDirectory(testDocuments);
    }
    // The files of the run's folder that hold the text, one per line.
    std::string filesHolding(const std::string& text) const {
        std::string found;
        std::error_code code;
        for (fs::recursive_directory_iterator it(folder.path(""), code), end; !code && it != end;
             it.increment(code)) {
            if (!it->is_regular_file(code))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find(text) != std::string::npos)
                found += it->path().string() + "\n";
        }
        return found;
    }
};

TEST_F(BankDownloadRunTest, TheAccountsTabsDownloadButtonFillsTheRegisterFromTheBank) {
    HttpTestServer server(HttpTestServer::Scheme::Https, [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, downloadRunStatement()};
    });
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    connectAccount(server.url("/ofx"));
    // The download button belongs to the accounts tab; a build without that tab has none.
    ASSERT_EQ(run("accounts_tab.txt"), 0) << output;
    if (output.find("UISyncButton") == std::string::npos)
        GTEST_SKIP() << "the accounts tab of this build has no download button";
    EXPECT_EQ(run("bank_download.txt", {}, "--trust-authority '" + server.authorityPath() + "'"), 0)
        << output;
    EXPECT_EQ(server.requests().size(), 1u) << output;
    EXPECT_EQ(column("SELECT `ofxId` FROM `transactions` WHERE `ofxId`<>'' ORDER BY `ofxId`"),
              (std::vector<std::string>{std::string("0016144-00#R1#") + kRunAccountKey,
                                        std::string("0016144-00#R2#") + kRunAccountKey}));
    EXPECT_EQ(filesHolding(kRunBankPassword), "");
}

} // namespace
} // namespace ledrix
