// The export screen and its filter in scripted runs of the program (`ledrix --headless --documents
// DIR --script FILE`, scripts in tests/shell/scripts): every format through file sharing, e-mail
// and the printer, the filter's pickers storing under the export keys only, and the QIF date form
// and account type used by the next QIF export. Stand-in desktop programs come first on the path:
// a mail program that refuses (the message stays in the outbox) and, where a test asks, CUPS.
#include "shell/scripted_program_test.h"
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"

#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/property_list.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

class ExportRunTest : public test::ScriptedProgramTest {
protected:
    void SetUp() override {
        ScriptedProgramTest::SetUp();
        fs::create_directories(folder.path("bin"));
        writeProgram("xdg-email", "exit 1");
        writeProgram("lpstat", "exit 1");
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (folder.path("bin") + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        ScriptedProgramTest::TearDown();
    }
    void writeProgram(const std::string& name, const std::string& body) {
        const std::string path = folder.path("bin/" + name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string profileFolder() const { return documents() + "/." + test::kDefaultProfileKey; }
    std::string settingsPath() const {
        return profileFolder() + "/" + BaseSettingsHandler::kSettingsFileName;
    }

    void sql(const std::string& statements) {
        sqlite3* books = nullptr;
        ASSERT_EQ(sqlite3_open((profileFolder() + "/database.sql").c_str(), &books), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(books, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(books);
    }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The files under `folder` (recursively) whose names end in `extension`.
    static std::vector<fs::path> filesEndingIn(const std::string& folder,
                                               const std::string& extension) {
        std::vector<fs::path> found;
        std::error_code error;
        if (!fs::exists(folder, error))
            return found;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.is_regular_file() && item.path().string().ends_with(extension))
                found.push_back(item.path());
        return found;
    }
    // The profile's settings file; empty while the program has not written one.
    platform::PropertyListDictionary settingsFile() const {
        if (!fs::exists(settingsPath()))
            return {};
        const auto file = platform::readPropertyListFile(settingsPath());
        return file.asDictionary() ? *file.asDictionary() : platform::PropertyListDictionary();
    }
    // The report filter's entries of the settings file, written out as one XML property list.
    std::string reportEntries() const {
        platform::PropertyListDictionary reports;
        for (const auto& [key, value] : settingsFile())
            if (key.starts_with("Reports"))
                reports.set(key, value);
        const auto bytes =
            platform::dataFromPropertyList(reports, platform::PropertyListFormat::Xml);
        return std::string(bytes.begin(), bytes.end());
    }
    // The date lines of a QIF text.
    static std::vector<std::string> qifDateLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("D"))
                lines.push_back(line);
        return lines;
    }

    std::string savedPath_;
};

TEST_F(ExportRunTest, FileSharingPutsEachFormatIntoTheDocumentsFolder) {
    ASSERT_EQ(run("export_file_sharing.txt"), 0) << output;
    EXPECT_EQ(filesEndingIn(documents(), ".qif").size(), 1u);
    EXPECT_EQ(filesEndingIn(documents(), ".csv").size(), 1u);
    EXPECT_TRUE(fs::exists(documents() + "/LedrixExport.pdf"));
    EXPECT_FALSE(fs::exists(profileFolder() + "/LedrixExport.pdf"));
    EXPECT_TRUE(filesEndingIn(folder.path("Outbox"), ".eml").empty());
}

TEST_F(ExportRunTest, EmailSendsEachFormatIntoTheOutbox) {
    ASSERT_EQ(run("export_mail.txt"), 0) << output;
    EXPECT_EQ(filesEndingIn(folder.path("Outbox"), ".eml").size(), 3u);
    for (const char* extension : {".qif", ".csv", ".pdf"})
        EXPECT_EQ(filesEndingIn(folder.path("Outbox"), extension).size(), 1u) << extension;
    // The mailed report is not left in the profile folder.
    EXPECT_FALSE(fs::exists(profileFolder() + "/LedrixExport.pdf"));
}

TEST_F(ExportRunTest, PrintHandsTheReportToThePrinter) {
    writeProgram("lpstat", "echo 'office accepting requests'");
    writeProgram("lp", "printf '%s\\n' \"$@\" > '" + folder.path("lp.args") +
                           "'\necho 'request id is office-1'");
    ASSERT_EQ(run("export_print.txt"), 0) << output;
    const std::string arguments = fileText(folder.path("lp.args"));
    EXPECT_NE(arguments.find("LedrixExport\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(profileFolder() + "/LedrixExport.pdf"), std::string::npos)
        << arguments;
    // The print dialog's end removes the report; nothing went into the documents folder.
    EXPECT_FALSE(fs::exists(profileFolder() + "/LedrixExport.pdf"));
    EXPECT_FALSE(fs::exists(documents() + "/LedrixExport.pdf"));
}

TEST_F(ExportRunTest, TheFilterStoresEveryChoiceUnderTheExportKeysOnly) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('P-GROCER', 'Grocer');");
    // A report filter of its own, which the export filter must leave as it is.
    auto file = settingsFile();
    file.set("ReportsPayee", platform::PropertyListArray{"P-GROCER"});
    file.set("ReportsClearedType", 2);
    file.set("ReportsGroup", 1);
    platform::writePropertyListFile(settingsPath(), file, platform::PropertyListFormat::Xml);
    const std::string reportsBefore = reportEntries();

    ASSERT_EQ(run("export_filter.txt"), 0) << output;
    const auto settings = settingsFile();
    for (const char* key : {"ExportClassType", "ExportCashFlow", "ExportPayee",
                            "ExportTransactionType", "ExportCategory"}) {
        const auto* value = settings.find(key);
        ASSERT_TRUE(value && value->asArray()) << key;
        EXPECT_EQ(value->asArray()->size(), 1u) << key;
    }
    EXPECT_EQ(*settings.find("ExportPayee")->asArray()->front().asString(), "P-GROCER");
    ASSERT_TRUE(settings.find("ExportClearedType"));
    EXPECT_EQ(*settings.find("ExportClearedType")->asInteger(), 1);
    // The first date went a year back; the last stays at the end of this month.
    const BaseSettingsHandler stored(settingsPath());
    const double days =
        stored.exportEndDate().timeIntervalSinceDate(stored.exportBeginDate()) / 86400;
    EXPECT_GT(days, 360);
    EXPECT_LT(days, 400);
    EXPECT_EQ(reportEntries(), reportsBefore);
    // The export screen's first row showed another period after the filter.
    std::vector<std::string> summaries;
    const std::string opening = "\"" + localizedString("ReportFiltrTitle") + " (";
    for (auto at = output.find(opening); at != std::string::npos; at = output.find(opening, at + 1))
        summaries.push_back(output.substr(at, output.find('\n', at) - at));
    ASSERT_EQ(summaries.size(), 2u) << output;
    EXPECT_NE(summaries[0], summaries[1]);
}

TEST_F(ExportRunTest, TheNextQifExportUsesTheChosenDateFormAndAccountType) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    // An expense of 12.50 now, inside the export period a new profile starts with.
    sql("INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('B-QIF', 'Card');"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionTypePrimaryKey`, "
        "`cashFlowPrimaryKey`) VALUES ('T1', 12.5, " +
        std::to_string(static_cast<long long>(std::time(nullptr))) + ", '" +
        BaseSettingsHandler::kExpenseTransactionTypeKey + "', 'B-QIF');");
    ASSERT_EQ(run("export_qif_date_form.txt"), 0) << output;

    const auto mailed = filesEndingIn(folder.path("Outbox"), ".qif");
    const auto saved = filesEndingIn(documents(), ".qif");
    ASSERT_EQ(mailed.size(), 1u);
    // The mailed file stays in the documents folder too; the saved one replaces it when both
    // were written within the same minute.
    ASSERT_FALSE(saved.empty());
    const auto newest = *std::max_element(
        saved.begin(), saved.end(), [](const fs::path& one, const fs::path& other) {
            return fs::last_write_time(one) < fs::last_write_time(other);
        });
    const std::string before = fileText(mailed[0].string());
    const std::string after = fileText(newest.string());
    // Two accounts (the new profile's wallet with its opening balance, and the card): a block
    // each, typed by the setting.
    auto blocksOfType = [](const std::string& text, const std::string& type) {
        const std::string block = "\nT" + type + "\n^\n!Type:" + type + "\n";
        std::size_t count = 0;
        for (auto at = text.find(block); at != std::string::npos; at = text.find(block, at + 1))
            ++count;
        return count;
    };
    EXPECT_TRUE(before.starts_with("!Account\n")) << before;
    EXPECT_EQ(blocksOfType(before, "Cash"), 2u) << before;
    EXPECT_EQ(blocksOfType(after, "CCard"), 2u) << after;
    const auto beforeDates = qifDateLines(before);
    const auto afterDates = qifDateLines(after);
    // The expense and the account's opening balance, both of today.
    ASSERT_EQ(beforeDates.size(), 2u) << before;
    ASSERT_EQ(afterDates.size(), 2u) << after;
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_TRUE(std::regex_match(beforeDates[row], std::regex(R"(D\d{1,2}/\d{2}/\d{4})")))
            << beforeDates[row];
        EXPECT_NE(afterDates[row], beforeDates[row]) << "the regional short date";
    }
    const auto settings = settingsFile();
    EXPECT_EQ(*settings.find("QIFDateFormatType")->asInteger(), 1);
    EXPECT_EQ(*settings.find("QifAccountType")->asInteger(), 2);
}

} // namespace
} // namespace ledrix
