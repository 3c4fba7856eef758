// The profile data store: a new profile from the template to its filled defaults and its first
// refresh, the refusals of files that cannot be opened, the one-off repair counter, the notes file
// of the previous version, custom icons, reopening a replaced file and the repair at run time.
#include "logic/reference/currency_logic.h"
#include "logic/reference/data_store_logic.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/profile_database.h"
#include "store/profile_services.h"
#include "store/report_provider.h"
#include "store/text_lookup.h"
#include "support/data_store_fixture.h"
#include "support/http_test_server.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using test::kProfileKey;

// The host reports an alert as this prefix and the localized message, so expectations name the
// message key and hold in whatever language the tests run.
std::string alert(const char* key) {
    return "alert: " + localizedString(key);
}

// Works on the file through a connection of its own, not through the store, so a test can prepare
// a template or change books that are closed. A failed ASSERT in here ends only this helper; the
// calling test goes on.
void runSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // sqlite3_exec runs all statements in the text one after another and stops at the first error.
    // The templates depend on this, as they pass a table and several triggers in one string.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    // The message is allocated by SQLite and belongs to the caller. It stays null on success,
    // which sqlite3_free accepts.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Missing parent folders are made first, which the case "sub/notes.txt" needs. An existing file is
// cut to the new contents, and the temporary stream closes at the end of its statement, so the
// file is complete when the call returns.
void writeFile(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Adds helpers over the profile's database file to the shared fixture. documentsPath is made
// public because the prepare lambdas of a case table reach the test through a plain reference,
// from which a protected member could not be called.
class DataStoreOpenTest : public test::DataStoreTest {
public:
    using DataStoreTest::documentsPath;

    std::string databasePath() const { return profileFolder() + "/database.sql"; }

    // A copy of the template whose fill-relevant tables note every insert in `fillLog`, so the
    // order of the fill can be read back.
    std::string loggingTemplate() {
        const std::string path = documentsPath("logging-template.sql");
        // copy_file throws when the target exists, so this helper can run once per documents
        // folder.
        fs::copy_file(profileTemplatePath(), path);
        std::string sql = "CREATE TABLE fillLog (tableName TEXT);";
        for (const char* table :
             {"transactionType", "classType", "category", "currency", "balance"}) {
            // An SQLite trigger fires for each row, so three new rows leave three lines in
            // fillLog. Table and triggers are part of the copied file and therefore still work in
            // the profile made from it.
            sql += std::string("CREATE TRIGGER log_") + table + " AFTER INSERT ON `" + table +
                   "` BEGIN INSERT INTO fillLog VALUES ('" + table + "'); END;";
        }
        runSql(path, sql);
        return path;
    }
};

TEST_F(DataStoreOpenTest, NewProfileIsCopiedFilledInOrderAndRefreshedInOrder) {
    // Must come before the open, because the open is what copies the template into the profile
    // folder.
    setProfileTemplatePath(loggingTemplate());
    // Replaces the refresh steps by ones that note their name and queue. The argument is the
    // outcome of the one-off repairs: true lets them succeed, false lets them fail, and no value
    // stands for repairs that are not there.
    recordRefreshSteps(true);

    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    EXPECT_TRUE(fs::is_directory(profileFolder()));
    EXPECT_TRUE(fs::is_regular_file(databasePath()));
    // The mask drops everything but the read, write and execute bits, so the comparison is exact:
    // the owner may read and write, and group and others get nothing.
    EXPECT_EQ(fs::status(databasePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The fill runs once, each table's rows together, in the fixed order.
    EXPECT_EQ(query("SELECT tableName FROM fillLog GROUP BY tableName ORDER BY MIN(rowid)"),
              (std::vector<std::vector<std::string>>{
                  {"transactionType"}, {"classType"}, {"category"}, {"currency"}, {"balance"}}));
    EXPECT_EQ(single("SELECT COUNT(*) FROM transactionType"), "9");
    EXPECT_EQ(single("SELECT COUNT(*) FROM classType"), "2");
    EXPECT_EQ(single("SELECT key FROM currency WHERE isDefault = 1"), "USD");
    // The service row of the template, with this program's version.
    EXPECT_EQ(query("SELECT versionNumber, versionNumberNotRelativeiCloud, versionName FROM "
                    "service"),
              (std::vector<std::vector<std::string>>{
                  {"54", "1", platform::Bundle::mainBundle().buildVersion()}}));
    ASSERT_TRUE(store->defaultCurrency());
    EXPECT_EQ(store->defaultCurrency()->primaryKey(), "USD");
    EXPECT_TRUE(store->defaultClassType());
    // A successful open also publishes the store as the current one and its settings handler as
    // the default one. Code that asks for either globally gets the same objects.
    EXPECT_EQ(openDataStore(), store);
    EXPECT_EQ(BaseSettingsHandler::defaultBaseSettingHandler(), store->settingsHandler());
    // takeEvents hands over the events so far and empties the list, so later checks see only what
    // came after.
    EXPECT_EQ(host->takeEvents(), std::vector<std::string>{"integrity test"});

    store->updateDataAfterBackgroundOrStartApplication();
    // The cloud starts at once; the main-queue work waits for the current work to end (the
    // load queue's work may already be running on its own thread).
    std::vector<std::string> atOnce = takeSteps();
    EXPECT_EQ(std::count(atOnce.begin(), atOnce.end(), "main: cloud"), 1);
    // The rates step is queued on the main queue, which does not run until runUntilIdle below, so
    // it cannot have been noted yet.
    EXPECT_EQ(std::count(atOnce.begin(), atOnce.end(), "main: rates"), 0);
    runUntilIdle();
    // The main-queue work, the load-queue work and the background work each keep their order.
    const std::string load = store->qLoadData()->label() + ": ";
    // Only the order within one queue is fixed; steps of different queues may interleave
    // differently on each run. Sorting them by queue keeps the test from depending on that.
    std::map<std::string, std::vector<std::string>> byQueue;
    // The cloud step has been checked above. The rest of the early list must stay, since
    // load-queue steps may already be in it.
    atOnce.erase(std::remove(atOnce.begin(), atOnce.end(), "main: cloud"), atOnce.end());
    const std::vector<std::string> later = takeSteps();
    // Appending the later steps behind the early ones keeps the order in time for a queue whose
    // work was split between the two lists.
    atOnce.insert(atOnce.end(), later.begin(), later.end());
    for (const std::string& step : atOnce) {
        // The key is the text up to and including the first colon and space. For "main: rates" the
        // separator is found at 4, so the first 6 characters, "main: ", become the key.
        byQueue[step.substr(0, step.find(": ") + 2)].push_back(step);
    }
    EXPECT_EQ(byQueue["main: "], std::vector<std::string>{"main: rates"});
    EXPECT_EQ(byQueue["background: "], std::vector<std::string>{"background: app loads = 1"});
    // The full list is compared, so a step that is added, dropped or moved on the load queue fails
    // here. Both repairs come before the automatic, overdue and statistics steps.
    EXPECT_EQ(byQueue[load],
              (std::vector<std::string>{load + "bank list", load + "reminders",
                                        load + "summer-time repair", load + "reconciliation repair",
                                        load + "automatic", load + "overdue", load + "statistics",
                                        load + "unknown currencies", load + "statement scan"}));
    // The lookups above create their three keys even if nothing was recorded, so this check
    // catches the opposite case: a step that ran on some fourth queue.
    EXPECT_EQ(byQueue.size(), 3u);
    // A new profile starts at 1 and each repair that succeeds moves the counter by one, so two
    // repairs give 3.
    EXPECT_EQ(single("SELECT versionNumberNotRelativeiCloud FROM service"), "3");
    EXPECT_EQ(store->settingsHandler()->lastUpdateBankInfoAppVersion(),
              platform::Bundle::mainBundle().buildVersion());

    // The next refresh neither repairs again nor refreshes the bank list of the same version.
    store->updateDataAfterBackgroundOrStartApplication();
    runUntilIdle();
    // The steps of the first refresh were taken above, so this loop sees only those of the second.
    for (const std::string& step : takeSteps()) {
        EXPECT_EQ(step.find("repair"), std::string::npos) << step;
        EXPECT_EQ(step.find("bank list"), std::string::npos) << step;
        EXPECT_EQ(step.find("app loads"), std::string::npos) << step;
    }
}

// No recording steps are put in place here, so the counter has to move from 1 to 3 through the
// repairs the fixture leaves installed.
TEST_F(DataStoreOpenTest, FinanceLogicRunsBothOneOffRepairsOfANewProfileOnce) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    ASSERT_EQ(single("SELECT versionNumberNotRelativeiCloud FROM service"), "1");
    store->updateDataAfterBackgroundOrStartApplication();
    runUntilIdle();
    EXPECT_EQ(single("SELECT versionNumberNotRelativeiCloud FROM service"), "3");
    // The copy in memory has to follow the row in the file, otherwise a later write of the system
    // info would put the old counter back.
    EXPECT_EQ(store->systemInfo()->versionNumberNotRelativeiCloud, 3);
}

TEST_F(DataStoreOpenTest, OpenMakesAnEmptyReportContextOverTheCurrentMonth) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    auto context = store->reportProvider();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->classType());
    EXPECT_FALSE(context->cashFlow());
    EXPECT_FALSE(context->componentPrimaryKey());
    const double now = platform::Date::now().timeIntervalSince1970();
    EXPECT_LE(context->beginDate().timeIntervalSince1970(), now);
    // The added day of 86400 seconds allows for an end date that names the start of its day. With
    // an end of the 31st at 00:00 and a current time of the 31st at 15:00, the sum is the 1st at
    // 00:00, which is still later.
    EXPECT_GT(context->endDate().timeIntervalSince1970() + 86400, now);
    EXPECT_EQ(context->beginViewDate().timeIntervalSince1970(),
              context->beginDate().timeIntervalSince1970());
    // Each open starts afresh.
    context->setComponentPrimaryKey("chosen");
    store->closeDatabase();
    auto again = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->reportProvider()->componentPrimaryKey());
}

TEST_F(DataStoreOpenTest, ProfileCreationMakesTheBooksWithoutOpeningThem) {
    installDataStoreProfileServices();
    // This path makes and fills the file but publishes no store, so openDataStore stays empty
    // after it.
    EXPECT_TRUE(profileServices()->createProfileDatabase(kProfileKey));
    EXPECT_EQ(single("SELECT COUNT(*) FROM transactionType"), "9");
    EXPECT_FALSE(openDataStore());
    EXPECT_FALSE(profileServices()->createProfileDatabase("../escape"));
    // Goes past the profile services to the provider itself, which must refuse the same key on its
    // own and answer with an empty path.
    auto stray = std::make_shared<DatabaseProvider>("../escape");
    EXPECT_FALSE(stray->createDatabaseIfNeedAndUpdate());
    EXPECT_EQ(stray->databasePath(), "");
    EXPECT_FALSE(fs::exists(documentsPath("../escape")));
    // A relative name is looked up in the working directory, so this shows that a profile without
    // a folder did not leave its settings file there.
    EXPECT_FALSE(fs::exists("SettingsData.plist"));
}

TEST_F(DataStoreOpenTest, FilesThatCannotBeOpenedFailWithoutRepairOrLeftovers) {
    struct Case {
        const char* name;
        std::function<void(DataStoreOpenTest&)> prepare;
        bool fileAfterwards; // the file is still there (untouched) after the failed open
        const char* messageKey;
    };
    const Case cases[] = {
        {"the template is missing",
         [](DataStoreOpenTest& test) {
             setProfileTemplatePath(test.documentsPath("no-such-template.sql"));
         },
         false, "ErrorWorkDatabaseMessage"},
        // Books cut to nothing are damaged books: restore a backup.
        {"the file has zero bytes",
         [](DataStoreOpenTest& test) { writeFile(test.databasePath(), ""); }, true,
         "CantRepearedDatabaseMessage"},
        {"the fill fails half-way",
         [](DataStoreOpenTest& test) {
             const std::string path = test.loggingTemplate();
             // ABORT undoes the failing insert and reports an error. The fill reaches currency
             // after transactionType, classType and category, so the copy already holds rows when
             // it stops and has to be thrown away.
             runSql(path, "CREATE TRIGGER refuse AFTER INSERT ON `currency` BEGIN SELECT "
                          "RAISE(ABORT, 'full disk'); END;");
             setProfileTemplatePath(path);
         },
         false, "ErrorWorkDatabaseMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without books, so the open takes the path for a new profile unless
        // prepare puts a file there.
        fs::remove_all(profileFolder());
        // Goes back to the usual template before prepare runs. Without it the third case would try
        // to copy the missing template that the first case had set.
        setProfileTemplatePath({});
        host->takeEvents();
        c.prepare(*this);

        EXPECT_FALSE(DatabaseProvider::open(kProfileKey));
        EXPECT_FALSE(openDataStore());
        std::vector<std::string> events = host->takeEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), "repair"), 0);
        // The alert has to be the last event, so nothing such as a reload follows a refused open.
        EXPECT_EQ(events.back(), alert(c.messageKey));
        if (c.fileAfterwards) {
            EXPECT_EQ(fs::file_size(databasePath()), 0u);
            // An empty file is refused before the integrity test, which is not asked about it at
            // all.
            EXPECT_EQ(std::count(events.begin(), events.end(), "integrity test"), 0);
        } else {
            EXPECT_FALSE(fs::exists(databasePath()));
        }
        // No half-made copy beside it either.
        int databaseFiles = 0;
        // The iterator throws if the folder is not there, so the profile folder has to exist even
        // after a failed open.
        for (const auto& entry : fs::directory_iterator(profileFolder())) {
            // rfind with position 0 matches only at the start of the name, so
            // "database.sql-journal" counts as well as "database.sql".
            databaseFiles += entry.path().filename().string().rfind("database.sql", 0) == 0;
        }
        EXPECT_EQ(databaseFiles, c.fileAfterwards ? 1 : 0);
    }
}

TEST_F(DataStoreOpenTest, RepairCounterMovesOnlyPastRepairsThatRan) {
    struct Case {
        const char* name;
        // No value means that no repairs are there to run, false that they run and fail, true that
        // they succeed. In the first two cases the counter must stay, so that a later refresh
        // tries again.
        std::optional<bool> repairsRun;
        int startCounter;
        const char* endCounter;
    };
    // From 1 both repairs run and the counter goes through 2 to 3; from 2 only the second runs.
    // From 0 neither runs, although they would succeed, because the counter has not yet reached
    // the first repair.
    const Case cases[] = {
        {"repairs not built yet", std::nullopt, 1, "1"},
        {"repairs fail", false, 1, "1"},
        {"both run from 1", true, 1, "3"},
        {"only the second from 2", true, 2, "3"},
        {"migration step not yet run", true, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profileFolder());
        auto store = DatabaseProvider::open(kProfileKey);
        ASSERT_TRUE(store);
        // This is a copy. The change takes effect only after setSystemInfo puts it into the store
        // and updateSystemInfo writes it to the service row.
        SystemInfo info = *store->systemInfo();
        info.versionNumberNotRelativeiCloud = c.startCounter;
        store->setSystemInfo(info);
        ASSERT_TRUE(store->updateSystemInfo());
        recordRefreshSteps(c.repairsRun);
        store->updateDataAfterBackgroundOrStartApplication();
        runUntilIdle();
        EXPECT_EQ(single("SELECT versionNumberNotRelativeiCloud FROM service"), c.endCounter);
        // File and memory are compared separately, since a counter moved in only one of them would
        // repeat or skip a repair later.
        EXPECT_EQ(std::to_string(store->systemInfo()->versionNumberNotRelativeiCloud),
                  c.endCounter);
        takeSteps();
        store->closeDatabase();
        // Clears the current store, so the next case does not start with the closed one.
        setOpenDataStore({});
    }
}

TEST_F(DataStoreOpenTest, PreviousVersionNotesAreRemovedOnlyByAPlainName) {
    struct Case {
        const char* name;
        const char* stored;
        const char* notesFile; // relative to the profile folder
        bool removed;
    };
    // The stored version name plus ".txt" gives the file to remove, so a name with a path in it
    // could point elsewhere: "../victim" leads to a file beside the profile folder. The last case
    // gives "...txt", which lies inside the folder but is still refused, because the name itself
    // consists of dots.
    const Case cases[] = {
        {"previous version", "0.0.9", "0.0.9.txt", true},
        {"parent folder", "../victim", "../victim.txt", false},
        {"separator", "sub/notes", "sub/notes.txt", false},
        {"blank", "0 9", "0 9.txt", false},
        {"dots only", "..", "...txt", false},
    };
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string notes = profileFolder() + "/" + c.notesFile;
        writeFile(notes, "notes");
        // Plays the part of an older program that left its version name in the service row.
        ASSERT_TRUE(store->updateVersionName(c.stored));
        // True means that the version changed. A refused notes name does not stop the update, so
        // the current version is stored in every case.
        EXPECT_TRUE(store->checkVersion());
        EXPECT_EQ(fs::exists(notes), !c.removed);
        EXPECT_EQ(store->getVersionName(), platform::Bundle::mainBundle().buildVersion());
    }
    // The same version: nothing to do.
    writeFile(profileFolder() + "/" + platform::Bundle::mainBundle().buildVersion() + ".txt", "");
    // The file has just the name that a removal would build from the stored version, so its
    // survival shows that the equal versions ended the check early.
    EXPECT_FALSE(store->checkVersion());
    EXPECT_TRUE(
        fs::exists(profileFolder() + "/" + platform::Bundle::mainBundle().buildVersion() + ".txt"));
}

TEST_F(DataStoreOpenTest, CustomIconsAreNamedByKeysAndBuiltInIconsByNumbers) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    // One alpha byte for each pixel of the 2 by 2 image, all fully opaque.
    const std::vector<std::uint8_t> pixels(4, 255);
    auto picture = platform::Image::imageWithAlphaBytes(2, 2, pixels);
    ASSERT_TRUE(picture);
    const std::string first = store->addGuideImage(*picture);
    // The same picture added twice must give two icons, each with a name of its own.
    const std::string second = store->addGuideImage(*picture);
    ASSERT_TRUE(DatabaseProvider::isCustomGuideImageName(first));
    auto names = store->getGuideImageNameArray();
    // The names come back sorted. Which of the two new keys is smaller is not known beforehand,
    // hence min and max.
    EXPECT_EQ(names, (std::vector<std::string>{std::min(first, second), std::max(first, second)}));
    EXPECT_TRUE(store->getImageByName(first));

    struct Case {
        const char* name;
        std::string iconName;
    };
    // The files named by the refused icons really exist, one in the profile folder and one a level
    // above. Otherwise the deletes below would find nothing and prove nothing.
    writeFile(profileFolder() + "/victim.png", "x");
    writeFile(documentsPath("victim.png"), "x");
    const Case refused[] = {{"empty", ""},
                            {"parent folder", "../victim"},
                            {"two parents", "../../victim"},
                            {"not a key", "victim-and-more-than-five"},
                            {"short non-number", "ab"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store->getImageByName(c.iconName));
        store->deleteGuideImage(c.iconName);
    }
    EXPECT_TRUE(fs::exists(profileFolder() + "/victim.png"));
    EXPECT_TRUE(fs::exists(documentsPath("victim.png")));
    // This function takes a file name with its extension and answers a refused one with an empty
    // path.
    EXPECT_EQ(store->getFullGuideImagePath("../victim.png"), "");

    store->deleteGuideImage(first);
    EXPECT_EQ(store->getGuideImageNameArray(), std::vector<std::string>{second});
    EXPECT_FALSE(store->getImageByName(first));
    // The limit for built-in icons lies between these two: five digits are accepted, six are not.
    EXPECT_TRUE(DatabaseProvider::isBuiltInGuideImageName("12345"));
    EXPECT_FALSE(DatabaseProvider::isBuiltInGuideImageName("123456"));
}

TEST_F(DataStoreOpenTest, ReopenReadsTheReplacedFileAndTellsEveryCachedLogic) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    // Taken before the file is replaced and used again afterwards, because the point is that an
    // object already handed out shows the new data.
    auto currencies = store->getLogicForType<Currency>();
    ASSERT_TRUE(currencies->currency("USD"));
    struct Screen {
        int notices = 0;
        void performLogic() { ++notices; }
    };
    // Runs the work still waiting from the open before the screen is registered, so its notices
    // are not counted.
    runUntilIdle();
    auto screen = std::make_shared<Screen>();
    currencies->addTarget(screen, &Screen::performLogic);

    store->closeDatabase();
    // The store has to be closed here: the change stands for a file replaced from outside, and an
    // open store could still hold the old contents.
    runSql(databasePath(), "UPDATE currency SET name = 'Replaced dollar' WHERE key = 'USD'");
    ASSERT_TRUE(store->reopenDatabase());
    runUntilIdle();
    EXPECT_EQ(currencies->currency("USD")->name(), "Replaced dollar");
    // One reopen gives one notice, not one for each thing that was read again.
    EXPECT_EQ(screen->notices, 1);
}

TEST_F(DataStoreOpenTest, OpenRunsTheQuickTestAndTheWholeTestAfterwardRepairsWhatItFinds) {
    // The books exist: a new profile's are made from the template and not tested.
    {
        auto created = DatabaseProvider::open(kProfileKey);
        ASSERT_TRUE(created);
        created->closeDatabase();
    }
    // Overrides the two integrity tests and inherits the rest, so the repair events are still
    // recorded in the usual way.
    struct TestingHost : test::RecordingDataStoreHost {
        bool quickTestIntegrity(const std::string&) override {
            record("quick test");
            // The quick test finds nothing in any case, so the open succeeds and the outcome
            // depends on the whole test alone.
            return true;
        }
        IntegrityVerdict testIntegrityOfOpenBooks(const std::string&) override {
            record("whole test");
            return verdict;
        }
        IntegrityVerdict verdict = IntegrityVerdict::Intact;
    };
    auto testing = std::make_shared<TestingHost>();
    setStoreHost(testing);
    // Damaged comes last because it ends in a repair, while the two others leave the books as they
    // were for the next round.
    for (const auto verdict :
         {StoreHost::IntegrityVerdict::Intact, StoreHost::IntegrityVerdict::Unknown,
          StoreHost::IntegrityVerdict::Damaged}) {
        SCOPED_TRACE(static_cast<int>(verdict));
        testing->verdict = verdict;
        auto store = DatabaseProvider::open(kProfileKey);
        ASSERT_TRUE(store);
        // The open waits for the quick test only; the whole test comes after the open.
        EXPECT_EQ(testing->takeEvents(), std::vector<std::string>{"quick test"});
        runUntilIdle();
        // Unknown is treated like Intact: a test that could not reach a verdict must not start a
        // repair.
        if (verdict != StoreHost::IntegrityVerdict::Damaged) {
            EXPECT_EQ(testing->takeEvents(), std::vector<std::string>{"whole test"});
            EXPECT_TRUE(store->isOpen());
            store->closeDatabase();
        } else {
            EXPECT_EQ(testing->takeEvents(),
                      (std::vector<std::string>{"whole test", "wait 17", "repair", "reload",
                                                "hide wait"}));
            // The repair leaves this store closed, and the reload event tells the host to load the
            // data afresh.
            EXPECT_FALSE(store->isOpen());
        }
    }
    // Puts back the fixture's own host, which this test had replaced.
    setStoreHost(host);
}

TEST_F(DataStoreOpenTest, DamageReportedTwiceIsRepairedOnce) {
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    host->takeEvents();
    store->repearedDatabase();
    // The second report comes before the queues have run, so it meets a repair that is requested
    // but not finished.
    store->repearedDatabase();
    runUntilIdle();
    EXPECT_EQ(host->takeEvents(),
              (std::vector<std::string>{"wait 17", "repair", "reload", "hide wait"}));

    // From here on the host reports that the repair failed. The user then gets the alert and the
    // profile is forgotten, but the reload and the end of the wait screen still follow.
    host->repairs = false;
    // The first repair left the store closed, so it has to be opened again before damage can be
    // reported once more.
    ASSERT_TRUE(store->initializeDatabase());
    store->repearedDatabase();
    runUntilIdle();
    EXPECT_EQ(host->takeEvents(),
              (std::vector<std::string>{"wait 17", "repair", alert("CantRepearedDatabaseMessage"),
                                        "forget profile", "reload", "hide wait"}));
}

TEST_F(DataStoreOpenTest, FirstRunAndUpdateScreensAndTheDayCount) {
    const std::string build = platform::Bundle::mainBundle().buildVersion();
    struct Case {
        const char* name;
        // No value removes the setting, while an empty text is stored as such. Both count as a
        // first run.
        std::optional<std::string> shownVersion; // lastWhatsNewAppVersion before the refresh
        bool cloudAvailable;
        bool cloudChosen;
        long long appLoads;
        std::vector<std::string> steps; // sorted
    };
    // A first run offers the cloud only if it is available and not yet chosen. An older version
    // shows the news and sets the loads to 1 on the main queue, not in the background. With the
    // current version a count of 4 goes on counting, while 0 means that counting is off.
    const std::vector<Case> cases = {
        {"first run, cloud offered",
         std::nullopt,
         true,
         false,
         0,
         {"background: app loads = 1", "main: first-run offer"}},
        {"first run, cloud already chosen", "", true, true, 0, {"background: app loads = 1"}},
        {"first run, no cloud", std::nullopt, false, false, 0, {"background: app loads = 1"}},
        {"after an update", "0.0.1", true, false, 0, {"main: app loads = 1", "main: what's new"}},
        {"same version, counting", build, true, false, 4, {"background: day count"}},
        {"same version, not counting", build, true, false, 0, {}},
    };
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    auto userDefaults = platform::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shownVersion)
            BaseSettingsHandler::setLastWhatsNewAppVersion(*c.shownVersion);
        else
            userDefaults->removeObjectForKey("lastWhatsNewAppVersion");
        BaseSettingsHandler::setUseiCloudFromUserDefaults(c.cloudChosen);
        recordRefreshSteps(std::nullopt);
        // Taken after recordRefreshSteps, so the copy holds the recording steps and only the four
        // entries below differ. The changes count only once setDataStoreServices has put the copy
        // back.
        DataStoreServices services = dataStoreServices();
        // Holds a reference to the case, which is valid because runUntilIdle finishes the queued
        // work before the loop moves on.
        services.iCloudAvalible = [&c] { return c.cloudAvailable; };
        services.showFirstRunAlert = [this] { recordStep("first-run offer"); };
        services.countOfAppLoads = [&c] { return c.appLoads; };
        services.incCountOfAppLoads = [this] { recordStep("day count"); };
        setDataStoreServices(services);

        store->updateDataAfterBackgroundOrStartApplication();
        runUntilIdle();
        std::vector<std::string> steps;
        for (const std::string& step : takeSteps()) {
            // Other steps, such as the cloud or the rates, also run in each refresh and are left
            // out here.
            for (const char* screen : {"first-run", "what's new", "app loads", "day count"}) {
                if (step.find(screen) != std::string::npos)
                    steps.push_back(step);
            }
        }
        // Main-queue and background steps have no fixed order between them, so both sides are
        // compared sorted.
        std::sort(steps.begin(), steps.end());
        EXPECT_EQ(steps, c.steps);
        // Whatever was shown, the current version is noted, so the next refresh is no longer a
        // first run or an update.
        EXPECT_EQ(BaseSettingsHandler::lastWhatsNewAppVersion(), build);
    }
}

TEST_F(DataStoreOpenTest, RateDownloadFollowsTheDeviceSwitchAndEndsItsDelegate) {
    installDataStoreLogic();
    // A local server answers in place of the rate service and counts the requests, which is how
    // the test knows whether a download took place.
    test::HttpTestServer server(test::HttpTestServer::Scheme::Http,
                                [](const test::HttpTestServer::Request&) {
                                    return test::HttpTestServer::Reply{.body = "EUR=0.75;"};
                                });
    BaseSettingsHandler::setCurrencyRateServiceAddress(server.url(""));
    openProfilesStore(); // keeps the profile's copy of the switch
    auto store = DatabaseProvider::open(kProfileKey);
    ASSERT_TRUE(store);
    auto currencies = store->getLogicForType<Currency>();

    auto userDefaults = platform::UserDefaults::standardUserDefaults();
    userDefaults->setBool(false, "autoUpdateCurrency");
    // With the switch off, no request may go out, but the call still copies the device's choice
    // into the profile.
    store->updateCurrency();
    runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(BaseSettingsHandler::autoUpdateCurrency()) << "the profile follows the device";

    userDefaults->setBool(true, "autoUpdateCurrency");
    store->updateCurrency();
    // The logic holds its delegate while a download runs, and this marks it as busy. The second
    // call finds it so and sends no request of its own, hence the single request below.
    EXPECT_TRUE(currencies->hasDelegate());
    store->updateCurrency(); // a return to the foreground while it runs
    runUntilIdle();
    EXPECT_EQ(server.requests().size(), 1u);
    // If the delegate stayed after the end, each later call would take the download for a running
    // one and the rates would no longer be updated.
    EXPECT_FALSE(currencies->hasDelegate()) << "the next refresh may start a download";
    // The times are compared exactly, so the clock must stand still between the end of the
    // download and this line.
    EXPECT_EQ(std::stod(single("SELECT currencyUpdate FROM service")),
              platform::Date::now().timeIntervalSince1970());
    EXPECT_EQ(store->systemInfo()->currencyUpdate, platform::Date::now());
}

} // namespace
} // namespace ledrix
