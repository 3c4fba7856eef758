/*
 * Checks UserDefaults through its public calls: how stored values convert, how registered values
 * back up the set ones, what reaches the property list file, how unreadable files are handled, the
 * shared standard instance, and use from several threads. Tests that look at persistence work on a
 * path inside a TemporaryFolder and let one object go out of scope before a second one, or a plain
 * reader, opens the same file. The test of the standard instance changes process-wide state, the
 * documents folder and the language list, so its order of resets matters.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/locale.h"
#include "support/device_settings.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace platform;
using ledrix::test::TemporaryFolder;

TEST(UserDefaults, TypedGettersConvertAsThePlatformDoes) {
    struct Case {
        const char* name;
        PropertyListValue stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // Text is read as a number from its start: " 7 days" skips the space, takes 7 and stops at the
    // next one. Fractions are cut towards zero, so "-3.5" gives -3, not -4. The truth of a text is
    // judged separately: "YES" is true yet counts as 0, while "000" is false although it isn't
    // empty.
    const Case cases[] = {
        {"text YES", "YES", true, 0, 0, "YES"},
        {"text NO", "NO", false, 0, 0, "NO"},
        {"text true", "true", true, 0, 0, "true"},
        {"text with a number first", " 7 days", true, 7, 7, " 7 days"},
        {"negative text", "-3.5", true, -3, -3.5, "-3.5"},
        {"text zero", "000", false, 0, 0, "000"},
        {"integer", 3, true, 3, 3, "3"},
        {"integer zero", 0, false, 0, 0, "0"},
        {"real", 2.75, true, 2, 2.75, "2.75"},
        {"boolean", true, true, 1, 1, "1"},
        {"data", PropertyListData{1}, false, 0, 0, std::nullopt},
    };
    UserDefaults defaults("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value comes first and the key second. Each pass replaces the previous value under
        // the same key, so after the loop the last case, the data, is still stored.
        defaults.setObject(c.stored, "value");
        EXPECT_EQ(defaults.boolForKey("value"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("value"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("value"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("value"), c.asString);
    }
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_EQ(defaults.integerForKey("absent"), 0);
    EXPECT_FALSE(defaults.objectForKey("absent"));
    // Depends on the data case being last in the table; a case added after it changes what this
    // line tests.
    EXPECT_FALSE(defaults.arrayForKey("value")) << "data is no array";
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsSetAndAreNeverStored) {
    TemporaryFolder folder;
    std::string path = folder.path("Preferences.plist");
    {
        UserDefaults defaults(path);
        defaults.registerDefaults({{"autoUpdateCurrency", "YES"},
                                   {"showLocalNotifications", "YES"},
                                   {"notifiedSettings", 3},
                                   {"useiCloud", "NO"}});
        EXPECT_TRUE(defaults.boolForKey("autoUpdateCurrency"));
        EXPECT_FALSE(defaults.boolForKey("useiCloud"));
        EXPECT_EQ(defaults.integerForKey("notifiedSettings"), 3);

        // Zero and false are set on purpose: a lookup that took them for "nothing set" would fall
        // back to the registered 3 and "YES".
        defaults.setInteger(0, "notifiedSettings");
        defaults.setBool(false, "showLocalNotifications");
        EXPECT_EQ(defaults.integerForKey("notifiedSettings"), 0);
        EXPECT_FALSE(defaults.boolForKey("showLocalNotifications"));
        // Removing drops only the set value, so the registered one shows through again: 3, then 0,
        // then 3.
        defaults.removeObjectForKey("notifiedSettings");
        EXPECT_EQ(defaults.integerForKey("notifiedSettings"), 3);
        ASSERT_TRUE(defaults.synchronize());
    }
    PropertyListValue stored = readPropertyListFile(path);
    // Compares the whole dictionary, so a registered value or the removed key left in the file
    // would fail here too.
    EXPECT_EQ(stored, PropertyListValue(PropertyListDictionary{{"showLocalNotifications", false}}));
}

TEST(UserDefaults, ValuesOfEveryKindSurviveARestartAndPendingChangesAreWrittenAtTheEnd) {
    TemporaryFolder folder;
    std::string path = folder.path("Library/Preferences.plist"); // the folder is made on demand
    Date lastLoad(1358348400);
    {
        UserDefaults defaults(path);
        defaults.setObject("pt_BR", "localizedBundle");
        defaults.setInteger(12, "countOfAppLoads");
        defaults.setDouble(0.25, "ratio");
        defaults.setObject(lastLoad, "dateOfLastAppLoads");
        defaults.setObject(PropertyListData{9, 8}, "blob");
        defaults.setObject(PropertyListDictionary{{"a", PropertyListArray{1, "b"}}}, "nested");
        ASSERT_TRUE(defaults.synchronize());
        defaults.setObject("2.1", "lastWhatsNewAppVersion"); // not synchronised
    }
    // Starts with nothing in memory, so every value below must come from the file, including the
    // one set after the last synchronize().
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.loadError(), "");
    EXPECT_EQ(defaults.stringForKey("localizedBundle"), "pt_BR");
    EXPECT_EQ(defaults.integerForKey("countOfAppLoads"), 12);
    // 0.25 is exact in binary, so comparing without a tolerance is sound.
    EXPECT_EQ(defaults.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(defaults.dateForKey("dateOfLastAppLoads"), lastLoad);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(defaults.dataForKey("blob"), (PropertyListData{9, 8}));
    EXPECT_EQ(defaults.dictionaryForKey("nested"),
              (PropertyListDictionary{{"a", PropertyListArray{1, "b"}}}));
    EXPECT_EQ(defaults.stringForKey("lastWhatsNewAppVersion"), "2.1");
}

TEST(UserDefaults, ADamagedFileIsMovedAsideAndAFailedWriteIsReported) {
    TemporaryFolder folder;
    std::string path = folder.path("Preferences.plist");
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before the object below opens it.
    std::ofstream(path) << "<plist><dict><key>useiCloud</key>";
    {
        UserDefaults defaults(path);
        EXPECT_NE(defaults.loadError(), "");
        // The key stands in the text before the break, yet nothing of a half-read file is taken
        // over.
        EXPECT_FALSE(defaults.objectForKey("useiCloud"));
        defaults.setBool(true, "useiCloud");
        EXPECT_TRUE(defaults.synchronize());
    }
    std::ifstream aside(path + ".damaged");
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "<plist><dict><key>useiCloud</key>") << "the damaged file is kept";
    EXPECT_TRUE(UserDefaults(path).boolForKey("useiCloud"));

    // A plain file stands where a folder would be needed, so the write must fail whatever rights
    // the test runs with.
    std::ofstream(folder.path("file")) << "x";
    UserDefaults blocked(folder.path("file/Preferences.plist"));
    blocked.setBool(true, "useiCloud");
    EXPECT_FALSE(blocked.synchronize());
    EXPECT_NE(blocked.lastError(), "");
    EXPECT_TRUE(blocked.boolForKey("useiCloud")) << "the change stays in memory";

    // A value no file can hold is refused at once and does not block later writes.
    UserDefaults defaults(path);
    EXPECT_THROW(defaults.setObject(Date::distantFuture(), "dateOfLastAppLoads"),
                 PropertyListError);
    // The throw comes before anything is stored; otherwise the unwritable date would make the
    // synchronize() below fail as well.
    EXPECT_FALSE(defaults.objectForKey("dateOfLastAppLoads"));
    defaults.setInteger(4, "countOfAppLoads");
    EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaults, ProgramDefaultsLiveBesideTheDocumentsFolderAndCarryTheLanguages) {
    TemporaryFolder folder;
    auto& files = FileManager::defaultManager();
    std::string previousDocuments = files.documentsDirectory();
    ScopedPreferredLanguages device({"pt-PT", "en"});
    files.setDocumentsDirectory(folder.path("Documents"));
    // Drops an instance an earlier test may have made, so that the next request builds one from
    // the folder just set.
    UserDefaults::resetStandardUserDefaults();

    EXPECT_EQ(UserDefaults::standardUserDefaultsPath(), folder.path("Preferences.plist"));
    auto defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->preferredLanguages(), (std::vector<std::string>{"pt-PT", "en"}));
    defaults->setPreferredLanguages({"pt_BR", "pt"});
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"),
              (std::vector<std::string>{"pt_BR", "pt"}));
    // Setting the list has two effects: it is stored under "AppleLanguages" and becomes Locale's
    // current list.
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"pt_BR", "pt"}));
    UserDefaults::resetStandardUserDefaults(); // writes the file

    // Overwrites Locale's list so that the check below passes only if making the new instance
    // applies the stored one.
    Locale::setPreferredLanguages({"en"});
    auto reloaded = UserDefaults::standardUserDefaults();
    EXPECT_NE(reloaded, defaults);
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"pt_BR", "pt"}))
        << "a stored list is the process's list from the start";
    // Reset once more before the folder is put back, so later tests don't receive the instance
    // tied to the temporary folder.
    UserDefaults::resetStandardUserDefaults();
    files.setDocumentsDirectory(previousDocuments);
}

TEST(UserDefaults, ManyThreadsReadAndWriteSafely) {
    UserDefaults defaults("");
    std::vector<std::thread> threads;
    // Each thread counts under its own key because reading and then setting are two calls: on a
    // common counter, increments could be lost even if each call is locked. The key "shared"
    // supplies the contention. The lambda copies t since the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&defaults, t] {
            std::string key = "counter" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                defaults.setInteger(defaults.integerForKey(key) + 1, key);
                defaults.boolForKey("shared");
                defaults.setBool(i % 2 == 0, "shared");
            }
        });
    // Joining comes before the counters are read, and destroying a thread that is still joinable
    // would end the program.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(defaults.integerForKey("counter" + std::to_string(t)), 500);
}

namespace {

TEST(UserDefaults, EachDamagedFileIsKeptUnderANumberOfItsOwn) {
    ledrix::test::TemporaryFolder folder;
    const std::string path = folder.path("Preferences.plist");
    for (const char* damage : {"first damage", "second damage", "third damage"}) {
        // Writes the file afresh on each pass, as the object of the pass before moved its
        // predecessor aside.
        std::ofstream(path) << damage;
        platform::UserDefaults defaults(path);
        EXPECT_NE(defaults.loadError(), "");
    }
    auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The first copy has no number and the next ones count from 2, so no earlier copy is
    // overwritten.
    EXPECT_EQ(read(path + ".damaged"), "first damage");
    EXPECT_EQ(read(path + ".damaged.2"), "second damage");
    EXPECT_EQ(read(path + ".damaged.3"), "third damage");
}

} // namespace
