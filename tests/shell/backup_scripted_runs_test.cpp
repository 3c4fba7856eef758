// Backups in scripted runs of the program (`ledrix --headless --documents DIR --script FILE`): a
// backup created from the profile screen's backup list and restored in a later run brings the
// books back as they were when it was made; with a protected profile every step asks the
// password, again after a wrong one, and the restored profile opens after its login.
#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include "shell/scripted_program_test.h"
#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

class BackupScriptedRunTest : public test::ScriptedProgramTest {
protected:
    void executeOnBooks(const std::string& sql) const {
        sqlite3* books = nullptr;
        ASSERT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(books, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(books);
        sqlite3_close(books);
    }
    int countOnBooks(const std::string& sql) const {
        sqlite3* books = nullptr;
        EXPECT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(books, sql.c_str(), -1, &statement, nullptr);
        const int count =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(books);
        return count;
    }
    std::vector<std::string> backupFiles() const {
        std::vector<std::string> files;
        for (const auto& item : fs::directory_iterator(documents()))
            if (item.path().extension() == ".back")
                files.push_back(item.path().string());
        return files;
    }
    // Whether the backup's description (its first entry, an XML property list) marks it as made
    // automatically.
    static bool isAutomatic(const std::string& path) {
        std::ifstream in(path);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        const auto key = head.find("<key>autoCreated</key>");
        return key != std::string::npos &&
               head.compare(head.find('<', key + 22), 7, "<true/>") == 0;
    }
};

TEST_F(BackupScriptedRunTest, ABackupMadeInTheListBringsTheBooksBackInALaterRun) {
    // The second start of new books makes an automatic backup; it is removed so that the list
    // holds only what the runs below make.
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    for (const auto& file : backupFiles())
        fs::remove(file);

    ASSERT_EQ(run("backup_create.txt"), 0) << output;
    const auto made = backupFiles();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(isAutomatic(made[0]));
    executeOnBooks("INSERT INTO payee (primaryKey, name) VALUES ('after-backup', 'After');");
    ASSERT_EQ(countOnBooks("SELECT COUNT(*) FROM payee WHERE name = 'After'"), 1);

    // The later run restores the one backup it lists, the one made above.
    ASSERT_EQ(run("backup_restore.txt"), 0) << output;
    EXPECT_EQ(countOnBooks("SELECT COUNT(*) FROM payee WHERE name = 'After'"), 0);
    EXPECT_TRUE(fs::exists(made[0])) << "a restore keeps its backup";
}

TEST_F(BackupScriptedRunTest, AProtectedProfileIsAskedItsPasswordToCreateRestoreAndDelete) {
    ASSERT_EQ(run("first_start.txt"), 0) << output;
    protectDefaultProfile("secret");
    ASSERT_EQ(run("backup_protected.txt"), 0) << output;
    // The automatic backup of the open stays; the one the run made, restored and deleted is gone.
    ASSERT_EQ(backupFiles().size(), 1u);
    EXPECT_TRUE(BackupScriptedRunTest::isAutomatic(backupFiles()[0]));
}

} // namespace
} // namespace ledrix
