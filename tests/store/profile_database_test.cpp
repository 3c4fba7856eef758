// Opening a profile's books: a new file, the refusals that leave a file untouched, the repair of
// a damaged file, and a migration that fails.
#include "store/default_categories.h"
#include "store/profile_database.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ledrix {
namespace {

using testing::executeScript;
using testing::FileProvider;
using testing::queryRows;
using testing::readFileBytes;
using testing::TemporaryFolder;

// Stands in for the user interface and writes each call into one list, so a test can compare both
// which calls were made and their order. The two flags decide what the integrity test and the
// repair report; neither looks at the file.
class RecordingHost : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override {
        events.push_back("alert: " + message);
    }
    void showWaitWindow(int kind) override { events.push_back("wait " + std::to_string(kind)); }
    void hideWaitWindow() override { events.push_back("hide wait"); }
    void forgetLastProfile() override { events.push_back("forget profile"); }
    bool testIntegrity(const std::string&) override {
        events.push_back("integrity test");
        return intact;
    }
    bool repairDatabase(const std::string&) override {
        events.push_back("repair");
        return repairs;
    }
    // By default the file passes its integrity test, and a repair, if asked for, fails. Tests that
    // need another course set the flags before opening.
    bool intact = true;
    bool repairs = false;
    std::vector<std::string> events;
};

class ProfileDatabaseTest : public ::testing::Test {
protected:
    // Nothing is opened here: each test decides what lies at the path before its first open.
    void SetUp() override {
        host = std::make_shared<RecordingHost>();
        setStoreHost(host);
        provider = std::make_shared<FileProvider>(path());
    }
    // The host is set globally, so it is taken out again to keep this test's recorder from serving
    // the next one.
    void TearDown() override { setStoreHost(nullptr); }
    std::string path() const { return folder.path("database.sql"); }
    // Builds the entry that showErrorAlert records for the text of this key, so expectations name
    // keys and not wording.
    std::string alert(const char* key) { return "alert: " + localizedString(key); }

    // Declared before the provider, and so destroyed after it: members go in reverse order.
    TemporaryFolder folder;
    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<FileProvider> provider;
};

TEST_F(ProfileDatabaseTest, MissingFileBecomesACurrentDatabase) {
    ProfileOpenResult result = openProfileDatabase(*provider);
    ASSERT_TRUE(result.systemInfo);
    EXPECT_TRUE(result.created);
    EXPECT_EQ(result.systemInfo->versionNumber, 54);
    EXPECT_EQ(testing::tableNames(*provider).size(), 21u);
    EXPECT_FALSE(queryRows(*provider, "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                      "name = 'transactions_date'")
                     .empty());
    // A file that was just created is not put through the integrity test; opening an existing one
    // records "integrity test", as the damaged file test shows.
    EXPECT_TRUE(host->events.empty());
}

TEST_F(ProfileDatabaseTest, RefusedFilesAreNeitherTestedNorRepairedNorChanged) {
    struct Case {
        const char* name;
        int version;
        ProfileOpenFailure failure;
        const char* messageKey;
    };
    // The current version is 54, so 55 is the nearest one that must be refused.
    const Case cases[] = {
        {"newer", 55, ProfileOpenFailure::TooNew, "NewDatabaseVersionMessage"},
        {"far newer", 1000, ProfileOpenFailure::TooNew, "NewDatabaseVersionMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one host, so the entries of the case before are dropped first.
        host->events.clear();
        host->intact = false; // would be "repaired" if the check came too late
        // The previous case left its file here, and creating the table a second time would fail.
        // On the first pass there is no file, and remove simply returns false.
        std::filesystem::remove(path());
        // The service table is all this file holds, so the refusal has to come from the version
        // number and not from the other tables.
        executeScript(path(), "CREATE TABLE `service` (`versionNumber` INTEGER);"
                              "INSERT INTO `service` VALUES (" +
                                  std::to_string(c.version) + ");");
        const std::string before = readFileBytes(path());
        ProfileOpenResult result = openProfileDatabase(*provider);
        EXPECT_FALSE(result.systemInfo);
        EXPECT_EQ(result.failure, c.failure);
        // The list has no "integrity test" although the host would report damage: the version is
        // judged first. The profile is forgotten before the alert is shown.
        EXPECT_EQ(host->events, (std::vector<std::string>{"forget profile", alert(c.messageKey)}));
        EXPECT_FALSE(provider->isOpen());
        EXPECT_EQ(readFileBytes(path()), before);
    }
}

TEST_F(ProfileDatabaseTest, NoTemplateOrAnEmptyFileFailsBeforeTheIntegrityTest) {
    setProfileTemplatePath(folder.path("no-template.sql"));
    ProfileOpenResult result = openProfileDatabase(*provider);
    // The template path is global, so it is reset right after the one open that needs it; the
    // second open below runs without the override.
    setProfileTemplatePath({});
    EXPECT_EQ(result.failure, ProfileOpenFailure::CannotCreate);
    EXPECT_FALSE(std::filesystem::exists(path()));
    // No "forget profile" here, unlike the empty file below.
    EXPECT_EQ(host->events, std::vector<std::string>{alert("ErrorWorkDatabaseMessage")});

    host->events.clear();
    host->intact = false; // would be "repaired" from the template if it got that far
    { std::ofstream empty(path()); }
    // The stream above closes at the end of its block and leaves a file of zero bytes. Because the
    // file exists, the result is EmptyFile and no new database is made in its place.
    result = openProfileDatabase(*provider);
    EXPECT_EQ(result.failure, ProfileOpenFailure::EmptyFile);
    EXPECT_EQ(std::filesystem::file_size(path()), 0u);
    // Books cut to nothing are damaged books: the user is told to restore a backup.
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"forget profile", alert("CantRepearedDatabaseMessage")}));
    EXPECT_FALSE(provider->isOpen());
}

TEST_F(ProfileDatabaseTest, DamagedFileIsRepairedBehindTheWaitWindowOrRefused) {
    // This file is sound; the damage exists only in the host's answers. That is why the open
    // succeeds once the repair merely reports success.
    ASSERT_TRUE(openProfileDatabase(*provider).systemInfo);
    provider->closeDatabase();
    host->events.clear();
    host->intact = false;
    host->repairs = true;
    EXPECT_TRUE(openProfileDatabase(*provider).systemInfo);
    // The wait window closes as soon as the repair returns, whatever its outcome. In the failing
    // case below it is gone before the alert appears.
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"integrity test", "wait 17", "repair", "hide wait"}));
    provider->closeDatabase();

    host->events.clear();
    // The intact flag is still false from above, so this open asks for a repair again and now gets
    // a failure.
    host->repairs = false;
    ProfileOpenResult result = openProfileDatabase(*provider);
    EXPECT_EQ(result.failure, ProfileOpenFailure::RepairFailed);
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"integrity test", "wait 17", "repair", "hide wait",
                                        "forget profile", alert("CantRepearedDatabaseMessage")}));
    EXPECT_FALSE(provider->isOpen());
}

TEST_F(ProfileDatabaseTest, FailedMigrationFailsTheOpenWithTheDatabaseErrorAlert) {
    ASSERT_TRUE(openProfileDatabase(*provider).systemInfo);
    // Version 51 with the old OFX table, and a stray table of an older program's half-run in
    // the way of step 51's rename.
    ASSERT_TRUE(provider->execute("UPDATE service SET versionNumber = 51"));
    ASSERT_TRUE(provider->execute("DROP TABLE ofx"));
    ASSERT_TRUE(provider->execute("CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` "
                                  "TEXT, `TRTYPE` TEXT, `PAYEEID` TEXT, `PAYEE` TEXT, `MEMO` "
                                  "TEXT, `date` DOUBLE)"));
    ASSERT_TRUE(provider->execute("CREATE TABLE `__temp__ofx__51` (`x` TEXT)"));
    // Closed so that the next open starts from the file and meets the lowered version number.
    provider->closeDatabase();
    host->events.clear();

    ProfileOpenResult result = openProfileDatabase(*provider);
    EXPECT_FALSE(result.systemInfo);
    EXPECT_EQ(result.failure, ProfileOpenFailure::MigrationFailed);
    EXPECT_EQ(result.migration.failedStep, 51);
    // The integrity test passes with the host's default answer, so the failure comes from the
    // migration alone. Unlike a refused or unrepaired file, this one does not make the host forget
    // the profile.
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"integrity test", alert("ErrorWorkDatabaseMessage")}));
    // The copy carries the version it was taken at in its name, and it is still there after the
    // failed step.
    EXPECT_TRUE(std::filesystem::exists(path() + ".v51.backup"));
    EXPECT_FALSE(provider->isOpen());
}

// A lookup without a text returns the key itself, so a result that differs from its key proves
// that a text exists. The last check confirms that fallback with an unknown key; without it the
// loop would prove nothing.
TEST(TextLookupTest, EveryKeyTheStoreLooksUpHasAnEnglishText) {
    std::vector<std::string> keys = {"ErrorWorkDatabaseMessage",
                                     "NewDatabaseVersionMessage",
                                     "CantRepearedDatabaseMessage",
                                     "RepearedDatabaseWaitMessage",
                                     std::string(kIncomeImportCategoryNameKey),
                                     std::string(kOutcomeImportCategoryNameKey)};
    // Category keys come from the list itself, so a category added there is checked without a
    // change here.
    for (const DefaultCategory& category : defaultCategories()) {
        keys.emplace_back(category.nameKey);
    }
    for (const std::string& key : keys) {
        EXPECT_NE(localizedString(key), key);
    }
    EXPECT_EQ(localizedString("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
}

} // namespace
} // namespace ledrix
