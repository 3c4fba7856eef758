// The books are the user's alone: after start the documents folder is private even when it was
// made readable by others before, and whatever the umask, nothing the program writes below it
// (profiles database, profile folder and books, backups, a restore, a repair, a statement copied
// in) is readable by anyone else.
#include "exchange/backuper.h"
#include "exchange/data_store_startup.h"
#include "exchange/database_repair.h"
#include "exchange/ofx_file_logic.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "support/data_store_fixture.h"

#include "platform/foundation/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public test::DataStoreTest {
protected:
    void SetUp() override {
        previousMask_ = ::umask(022);
        DataStoreTest::SetUp();
    }
    void TearDown() override {
        DataStoreTest::TearDown();
        ::umask(previousMask_);
    }
    // Every path below the folder that group or others may read, write or enter.
    static std::vector<std::string> openToOthers(const std::string& folder) {
        std::vector<std::string> open;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            struct stat status {};
            if (::lstat(item.path().c_str(), &status) == 0 && (status.st_mode & 077) != 0)
                open.push_back(fs::relative(item.path(), folder).string());
        }
        return open;
    }

private:
    mode_t previousMask_ = 022;
};

TEST_F(PrivateFilesTest, NothingBelowTheDocumentsFolderIsOpenToOthers) {
    auto& files = platform::FileManager::defaultManager();
    const std::string documents = files.documentsDirectory();
    ASSERT_EQ(::chmod(documents.c_str(), 0755), 0);

    ASSERT_TRUE(files.prepareDocumentsDirectory());
    struct stat status {};
    ASSERT_EQ(::stat(documents.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    openProfilesStore();
    installProfileDataStoreServices();
    auto profile = profiles->accountLogic()->getProfile(test::kDefaultProfileKey);
    ASSERT_TRUE(profile);
    auto store = DatabaseProvider::open(test::kDefaultProfileKey);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->execute("INSERT INTO payee (primaryKey, name) VALUES ('p', 'Bakery')"));
    ASSERT_EQ(Backuper::createBackup(*profile, false), std::nullopt);
    ASSERT_TRUE(DatabaseRepair::repairDatabase(store->databasePath()));
    store->closeDatabase();
    ASSERT_TRUE(Backuper::restoreBackup(*Backuper::lastBackup()));
    // A statement handed over from elsewhere (as on the command line), readable by everyone
    // where it came from, is copied in for the user alone.
    const std::string outside = documents + "/../handed-over.ofx";
    { std::ofstream(outside) << "OFXHEADER:100\n"; }
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    const auto taken = OfxFileLogic::handleDocumentOpenURL(outside);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(fs::exists(documents + "/" + *taken));

    EXPECT_EQ(openToOthers(documents), std::vector<std::string>{});
    fs::remove(outside);
}

} // namespace
} // namespace ledrix
