// The program itself in scripted runs: `ledrix --headless --documents DIR --script FILE`, with the
// scripts of tests/shell/scripts, as a user would run it. Each run is a process of its own on a
// documents folder of the test's own.
#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include "shell/scripted_program_test.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

class ScriptedRunTest : public test::ScriptedProgramTest {};

TEST_F(ScriptedRunTest, AFirstStartOpensTheDefaultProfileOnItsFiveTabs) {
    EXPECT_EQ(run("first_start.txt"), 0) << output;
    EXPECT_NE(output.find("[selected]"), std::string::npos);
    EXPECT_TRUE(fs::exists(booksPath()));
}

TEST_F(ScriptedRunTest, TheBillsTabFoldsItsCalendarFiltersAndOpensTheForms) {
    EXPECT_EQ(run("bills_tab.txt"), 0) << output;
}

// The dumps of a run, one per `dump` step: each is the text from a "Window" line to the next.
std::vector<std::string> dumpsOf(const std::string& output) {
    std::vector<std::string> dumps;
    for (std::size_t at = output.find("Window ("); at != std::string::npos;) {
        const std::size_t next = output.find("\nWindow (", at + 1);
        dumps.push_back(output.substr(at, next == std::string::npos ? next : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return dumps;
}

// The bottoms (in the window) of the tables of a dump, and the top of its tab bar (0 when there is
// none).
struct TableBottoms {
    std::vector<double> tables;
    double tabBarTop = 0;
};

TableBottoms tableBottomsOf(const std::string& dump) {
    TableBottoms found;
    std::vector<double> tops; // the window y of each open level's origin
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::size_t open = line.find(" (");
        if (indent == std::string::npos || open == std::string::npos)
            continue;
        const std::size_t level = indent / 2;
        double x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(line.c_str() + open, " (%lf,%lf,%lf,%lf)", &x, &y, &width, &height) != 4)
            continue;
        tops.resize(level);
        const double top = (level > 0 ? tops[level - 1] : 0) + y;
        tops.push_back(top);
        const std::string name = line.substr(indent, open - indent);
        if (name == "TabBar")
            found.tabBarTop = top;
        else if (name.ends_with("TableView"))
            found.tables.push_back(top + height);
    }
    return found;
}

// Every tab ends its tables above the tab bar, in the accounts tab's edit mode too, so the last
// row can be scrolled fully into view: the last add row, dragged up, opens a new account's
// editor. No label of those screens is cut.
TEST_F(ScriptedRunTest, TheTabsKeepTheirRowsAboveTheTabBar) {
    ASSERT_EQ(run("tabs_above_the_tab_bar.txt"), 0) << output;
    const auto dumps = dumpsOf(output);
    ASSERT_EQ(dumps.size(), 8u) << output;
    int tables = 0;
    for (std::size_t i = 0; i + 1 < dumps.size(); ++i) {
        const auto bottoms = tableBottomsOf(dumps[i]);
        ASSERT_GT(bottoms.tabBarTop, 0) << dumps[i];
        for (const double bottom : bottoms.tables) {
            EXPECT_LE(bottom, bottoms.tabBarTop) << dumps[i];
            ++tables;
        }
        EXPECT_EQ(dumps[i].find("truncated"), std::string::npos) << dumps[i];
    }
    EXPECT_GE(tables, 5);
    // The accounts dragged to their end: the assets' add row shows whole above the tab bar.
    EXPECT_NE(dumps[6].find("[offset="), std::string::npos) << dumps[6];
    // The editor of a new asset: a name, and no bank connection (cash accounts have one).
    EXPECT_EQ(tableBottomsOf(dumps[7]).tabBarTop, 0) << dumps[7];
    EXPECT_EQ(dumps[7].find(localizedString("DirectConnectBankTitle")), std::string::npos)
        << dumps[7];
}

TEST_F(ScriptedRunTest, AccountsTransactionsSumsRegisterAndReconciliationOnTheMainRoad) {
    ASSERT_EQ(run("accounts_main_road.txt"), 0) << output;
    // The register's header: everything cleared, then everything but the transfer of 50.
    const std::string cleared = localizedString("IsClearedCellTitle") + ": ";
    const auto first = output.find(cleared + "$737.50");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find(cleared + "$787.50", first), std::string::npos) << output;
}

TEST_F(ScriptedRunTest, TheReportsTabShowsTheReportsChosenFromItsList) {
    EXPECT_EQ(run("reports_tab.txt"), 0) << output;
    EXPECT_NE(output.find("ReportsBarButton"), std::string::npos);
}

// The report output sheet of the all-transactions report. Stub `lpstat` and `xdg-email` that
// fail come first on the path, so no real printer or mail program is ever reached.
class ReportOutputRunTest : public ScriptedRunTest {
protected:
    void SetUp() override {
        ScriptedRunTest::SetUp();
        fs::create_directories(folder.path("bin"));
        for (const char* name : {"lpstat", "xdg-email"}) {
            std::ofstream(folder.path(std::string("bin/") + name)) << "#!/bin/sh\nexit 1\n";
            fs::permissions(folder.path(std::string("bin/") + name), fs::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (folder.path("bin") + ":" + savedPath_).c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", folder.path("Saved").c_str(), 1);
        fs::create_directories(folder.path("Saved"));
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        ScriptedRunTest::TearDown();
    }
    std::string profilePdf() const {
        return documents() + "/." + test::kDefaultProfileKey + "/LedrixExport.pdf";
    }
    std::string savedPath_;
};

TEST_F(ReportOutputRunTest, FileSharingPutsTheReportIntoTheDocumentsFolder) {
    ASSERT_EQ(run("report_output_share.txt"), 0) << output;
    EXPECT_TRUE(fs::exists(documents() + "/LedrixExport.pdf"));
    EXPECT_FALSE(fs::exists(profilePdf()));
}

TEST_F(ReportOutputRunTest, EmailSendsTheReportIntoTheOutbox) {
    ASSERT_EQ(run("report_output_mail.txt"), 0) << output;
    bool attached = false;
    for (const auto& item : fs::recursive_directory_iterator(folder.path("Outbox")))
        attached = attached || item.path().filename() == "LedrixExport.pdf";
    EXPECT_TRUE(attached) << output;
    EXPECT_FALSE(fs::exists(profilePdf()));
}

TEST_F(ReportOutputRunTest, PrintWithoutAPrinterSavesTheReportAndSaysWhere) {
    ASSERT_EQ(run("report_output_print.txt"), 0) << output;
    EXPECT_TRUE(fs::exists(folder.path("Saved/LedrixExport.pdf"))) << output;
    EXPECT_NE(output.find(folder.path("Saved/LedrixExport.pdf")), std::string::npos);
    EXPECT_FALSE(fs::exists(profilePdf()));
}

TEST_F(ScriptedRunTest, AProtectedProfileTakesAStatementFileWhileItsLoginIsUp) {
    protectDefaultProfile("secret");
    const std::string statement = folder.path("May statement.ofx");
    std::ofstream(statement) << "OFXHEADER:100\n";
    EXPECT_EQ(run("protected_profile.txt", {statement}), 0) << output;
    // The user's own file stays where it was.
    EXPECT_TRUE(fs::exists(statement));
}

TEST_F(ScriptedRunTest, APasswordTypedByTapsOnTheKeyPanelIsAskedAtTheNextStart) {
    ASSERT_EQ(run("profile_password_by_taps.txt"), 0) << output;
    ASSERT_EQ(run("login_by_taps.txt"), 0) << output;
    // The wrong-password alert lies above the keyboard (its top at 264 in the window).
    const auto alert = output.find("UICustomAlertView (");
    ASSERT_NE(alert, std::string::npos) << output;
    double x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + alert, "UICustomAlertView (%lf,%lf,%lf,%lf)", &x, &y,
                          &width, &height),
              4);
    EXPECT_LE(y + height, 264);
    EXPECT_NE(output.find("Keyboard (0,264,320,216)"), std::string::npos) << output;
}

TEST_F(ScriptedRunTest, AProtectedProfileSavesWithThePasswordTypedByTapsIntoTheAlert) {
    ASSERT_EQ(run("profile_password_by_taps.txt"), 0) << output;
    ASSERT_EQ(run("protected_profile_save_by_taps.txt"), 0) << output;
    // The new name is in the profiles store the next start reads.
    withLastProfile([](AccountDataProvider&, const std::shared_ptr<UserAccount>& profile) {
        EXPECT_EQ(profile->name(), "User Two");
    });
}

TEST_F(ScriptedRunTest, AnAmountTypedWithGroupingIsKeptAndADayTapMovesTheDateOnByOne) {
    // The date the form shows after the tap: tomorrow (read before and after the run, so that a
    // run over midnight cannot fail it).
    auto tomorrowText = [] {
        std::time_t now = std::time(nullptr) + 24 * 60 * 60;
        std::tm day{};
        localtime_r(&now, &day);
        char text[64];
        std::strftime(text, sizeof text, "%A, %B ", &day);
        return std::string(text) + std::to_string(day.tm_mday) + ", " +
               std::to_string(day.tm_year + 1900);
    };
    {
        // On a month's last day the day wheel has no row under its selection.
        const std::time_t now = std::time(nullptr);
        const std::time_t next = now + 24 * 60 * 60;
        std::tm today{}, tomorrow{};
        localtime_r(&now, &today);
        localtime_r(&next, &tomorrow);
        if (today.tm_mon != tomorrow.tm_mon)
            GTEST_SKIP() << "today is the last day of its month";
    }
    const std::string before = tomorrowText();
    ASSERT_EQ(run("amount_and_date_by_keys_and_taps.txt"), 0) << output;
    const std::string after = tomorrowText();
    EXPECT_TRUE(output.find(before) != std::string::npos || output.find(after) != std::string::npos)
        << before << "\n"
        << output;
}

TEST_F(ScriptedRunTest, TheRoundButtonOfAPresetBankOpensItsDetails) {
    EXPECT_EQ(run("bank_details_by_button.txt"), 0) << output;
}

TEST_F(ScriptedRunTest, AForgottenPasswordIsResetByNamingAnExpenseOfToday) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    {
        // An expense of 12.50 in "Travel Card", now: the run's date editor starts on today.
        sqlite3* books = nullptr;
        ASSERT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        const std::string sql =
            "INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('B-CARD', 'Travel Card');"
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`) VALUES ('T1', 12.5, " +
            std::to_string(static_cast<long long>(std::time(nullptr))) + ", '" +
            *TransactionType::primaryKeyForIndentifier(0) + "', 'B-CARD');";
        EXPECT_EQ(sqlite3_exec(books, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(books);
    }
    protectDefaultProfile("secret");
    EXPECT_EQ(run("password_recovery.txt", {}, "--hardware-keyboard"), 0) << output;
    // The profile stays without password: the next start opens it at once.
    EXPECT_EQ(run("first_start.txt"), 0) << output;
}

TEST_F(ScriptedRunTest, AnUnreadableListOfProfilesIsToldAndRebuiltFromTheProfileFolders) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    const std::string list = documents() + "/.accounts.sql";
    {
        std::fstream file(list, std::ios::in | std::ios::out | std::ios::binary);
        file << std::string(100, 'x');
    }
    const auto unreadableSize = fs::file_size(list);
    EXPECT_EQ(run("profiles_unreadable.txt"), 0) << output;
    ASSERT_TRUE(fs::exists(list + ".damaged")) << "the unreadable file is kept aside";
    EXPECT_EQ(fs::file_size(list + ".damaged"), unreadableSize);
    // The rebuilt list is the one the next start reads.
    EXPECT_EQ(run("first_start.txt"), 0) << output;
}

TEST_F(ScriptedRunTest, ADeletedKeychainLeavesAProtectedProfileLocked) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    protectDefaultProfile("secret");
    ASSERT_TRUE(fs::remove(folder.path("Keychain.data")));
    EXPECT_EQ(run("keychain_missing.txt"), 0) << output;
    // The password typed again is in the keychain: the next start asks for it as before.
    EXPECT_EQ(run("protected_profile.txt"), 0) << output;
}

TEST_F(ScriptedRunTest, AProtectedProfileWithAnUnreadableKeychainOpensWithItsPassword) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    protectDefaultProfile("secret");
    {
        // The key is random: a byte set to a fixed value may already have it, so it is turned.
        std::fstream key(folder.path("Keychain.key"),
                         std::ios::in | std::ios::out | std::ios::binary);
        key.seekg(5);
        const char byte = static_cast<char>(key.get());
        key.seekp(5);
        key.put(static_cast<char>(byte ^ 0x55));
    }
    EXPECT_EQ(run("keychain_damaged.txt"), 0) << output;
    EXPECT_TRUE(fs::exists(folder.path("Keychain.key.damaged")));
    EXPECT_TRUE(fs::exists(folder.path("Keychain.data.damaged")));
    // The new keychain holds the password: the next start asks for it as before, and says
    // nothing more of the keychain.
    EXPECT_EQ(run("protected_profile.txt"), 0) << output;
}

TEST_F(ScriptedRunTest, BooksThatCannotBeOpenedEndOnTheLoginScreenWithTheError) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    std::ofstream(booksPath(), std::ios::trunc) << "these books are not a database any more";
    EXPECT_EQ(run("broken_books.txt"), 0) << output;
}

} // namespace
} // namespace ledrix
