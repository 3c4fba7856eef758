// Backups: the file name, the container written and read back, a round trip of a profile with
// attachments, the free-space rule, the list, the password rules of old and new backups, and
// crafted backups that must leave everything as it was.
#include "exchange/backup/backup_profile_services.h"
#include "exchange/backup/backuper.h"
#include "store/profile_services.h"
#include "store/staged_restore.h"

#include "exchange/backup/database_repair.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/user_account.h"

#include "exchange/exchange_test_support.h"
#include "support/data_store_fixture.h"
#include "support/platform_fixture.h"
#include "support/small_disk.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/property_list.h"

#include "platform/uikit/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using namespace exchangetest;

// The key does three jobs in the tests: it names the profile's hidden folder ("/." plus the key),
// it is the UserAccount's key, and it goes into the crafted info.plist. A restore target and the
// info in its container have to agree on it. The services test at the end of the file uses it too.
constexpr const char* kKey = "A1B2C3D4-0000-4000-8000-000000000001";

// Each test starts from the same small profile: books, two attachments and profile settings in the
// hidden folder, and the device settings beside that folder in the documents directory. Later
// assertions depend on these exact bytes and names, so a change here has to be followed through
// the tests.
class BackuperTest : public test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        documents = platform::FileManager::defaultManager().documentsDirectory();
        profileFolder = documents + "/." + kKey;
        fs::create_directories(profileFolder + "/Attachments/2013");
        makeCurrentDatabase(profileFolder + "/database.sql");
        // This one row is the marker for the books: after a restore the tests query the payee name
        // and expect "Bakery" back.
        executeScript(profileFolder + "/database.sql",
                      "INSERT INTO payee (primaryKey, name) VALUES ('p', 'Bakery');");
        // The length 14 is passed because the literal holds two NUL bytes after the eight
        // signature bytes; built from the pointer alone, the string would end at byte 8 and the
        // round trip would no longer cover binary data.
        writeFileBytes(profileFolder + "/Attachments/2013/receipt.png",
                       std::string("\x89PNG\r\n\x1a\n\0\0data", 14));
        // An attachment of no bytes covers the entry whose size line is 0, where the next entry's
        // name follows at once.
        writeFileBytes(profileFolder + "/Attachments/empty.txt", "");
        writeFileBytes(profileFolder + "/SettingsData.plist", "<plist>profile</plist>");
        writeFileBytes(documents + "/.settings.plist", "<plist>device</plist>");
        profile.setName("Home Budget 2013");
        profile.setEmail("home@example.org");
    }
    void TearDown() override {
        // The free-space function is static state of Backuper, and tests install lambdas that
        // capture their own locals by reference. It is put back here so that a later test can't
        // call one whose locals are gone.
        Backuper::setFreeSpaceFunction({});
        PlatformTest::TearDown();
    }

    // Returns the path of the single backup in the list. It uses EXPECT because ASSERT needs a
    // function returning void; with an empty list the failure is recorded and an empty path comes
    // back, so list[0] is never read out of range.
    std::string onlyBackup() {
        auto list = Backuper::getBackupFileInfoList();
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? std::string() : *list[0].filePath;
    }

    // Every file below a folder with its bytes, by path relative to it.
    static std::map<std::string, std::string> snapshot(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            // Files named database.sql are left out at whatever depth, so equal snapshots say
            // nothing about the books: callers compare those by bytes or by a query. Empty folders
            // don't show up either, as the map holds regular files alone.
            if (item.is_regular_file() && item.path().filename() != "database.sql")
                files[fs::relative(item.path(), folder).string()] =
                    readFileBytes(item.path().string());
        }
        return files;
    }

    std::string documents;
    std::string profileFolder;
    UserAccount profile{kKey};
};

// Builds the info entry for crafted containers. Its creation date lies 100 seconds before the test
// clock's start, so a crafted backup sorts behind those the tests create themselves, which the
// list test relies on.
std::string infoPlist(const std::string& key) {
    platform::PropertyListDictionary info;
    info.set("creationDate", platform::Date(test::kTestStartDate.timeIntervalSince1970() - 100));
    info.set("accountPrimaryKey", key);
    info.set("accountName", "Crafted");
    auto xml = platform::dataFromPropertyList(platform::PropertyListValue(std::move(info)),
                                              platform::PropertyListFormat::Xml);
    return std::string(xml.begin(), xml.end());
}

// Writes entries as name, newline, decimal size, newline, data, with nothing between one entry's
// data and the next name: {"a", "xyz"} becomes "a\n3\nxyz". Names are neither checked nor escaped,
// which lets the tests craft paths and repeated names that a restore has to refuse.
std::string container(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string bytes;
    for (const auto& [name, data] : entries)
        bytes += name + "\n" + std::to_string(data.size()) + "\n" + data;
    return bytes;
}

// Each blank turns into its own underscore, so "A  B" gives "A__B" and not "A_B", and a slash
// turns into a hyphen so that the name stays a single path component. The stem is followed by 14
// digits of date and time; the last check pins them for the start of the test clock.
TEST(BackupFileNameTest, NamesFollowTheProfile) {
    struct Case {
        const char* label;
        const char* profileName;
        const char* expectedStem;
    } cases[] = {
        {"blanks", "Home Budget 2013", "Home_Budget_2013"},
        {"double blank", "A  B", "A__B"},
        {"slash", "Rent/Flat", "Rent-Flat"},
        {"one word", "Solo", "Solo"},
    };
    for (const Case& c : cases) {
        std::string name = Backuper::backupFileName(c.profileName, test::kTestStartDate);
        // The stem goes into the pattern unescaped, so a new case must not expect characters that
        // have a meaning in a regular expression.
        EXPECT_TRUE(
            std::regex_match(name, std::regex(std::string(c.expectedStem) + "_[0-9]{14}\\.back")))
            << c.label << ": " << name;
    }
    EXPECT_EQ(Backuper::backupFileName("X", test::kTestStartDate), "X_20130116100000.back");
}

// Takes one backup through its whole life: write it, look at the raw container, read its info,
// change the profile, restore, and compare with the state before the changes.
TEST_F(BackuperTest, RoundTripRestoresTheProfileAsItWasBackedUp) {
    profile.setPassword("secret");
    ASSERT_EQ(Backuper::createBackup(profile, true), std::nullopt);
    const std::string file = onlyBackup();
    const auto before = snapshot(profileFolder);

    const std::string bytes = readFileBytes(file);
    // rfind with position 0 can match at the start alone, so this is a prefix test: the info has
    // to be the first entry of the container.
    EXPECT_EQ(bytes.rfind("info.plist\n", 0), 0u);
    // The 21 is the byte length of the device settings from SetUp: 7 for the opening tag, 6 for
    // "device" and 8 for the closing tag. Changing that text means changing the number here.
    EXPECT_NE(bytes.find("\n.settings.plist\n21\n<plist>device</plist>"), std::string::npos);
    EXPECT_NE(bytes.find("/." + std::string(kKey) + "/Attachments/empty.txt\n0\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);

    auto info = Backuper::checkFileForBackup(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->accountPrimaryKey, kKey);
    EXPECT_EQ(info->accountName, "Home Budget 2013");
    EXPECT_EQ(info->accountEmail, "home@example.org");
    EXPECT_EQ(info->creationDate, test::kTestStartDate);
    EXPECT_TRUE(info->autoCreated);
    // A new backup carries neither the old digest nor the clear password, and yet hasPassword and
    // correctInputPassword must work from what was read back. Together with the search for
    // "secret" above, this keeps the password itself out of the file.
    EXPECT_FALSE(info->accountHashPassword);
    EXPECT_FALSE(info->accountPassword);
    EXPECT_TRUE(info->hasPassword());
    EXPECT_TRUE(info->correctInputPassword("secret"));
    EXPECT_FALSE(info->correctInputPassword("Secret"));
    EXPECT_EQ(info->fileSize, bytes.size());

    // Changes after the backup are undone by the restore; the books come back with their rows.
    writeFileBytes(profileFolder + "/added-later.txt", "new");
    fs::remove(profileFolder + "/Attachments/2013/receipt.png");
    executeScript(profileFolder + "/database.sql", "DELETE FROM payee;");
    writeFileBytes(documents + "/.settings.plist", "changed");

    // Equal snapshots mean the restore replaces the folder instead of merging into it:
    // added-later.txt has to vanish and receipt.png has to return. The books are checked by their
    // row, since the snapshot skips them.
    ASSERT_TRUE(Backuper::restoreBackup(*info));
    EXPECT_EQ(snapshot(profileFolder), before);
    EXPECT_EQ(single(profileFolder + "/database.sql", "SELECT name FROM payee"), "Bakery");
    EXPECT_EQ(readFileBytes(documents + "/.settings.plist"), "<plist>device</plist>");
    // The iterator throws when the folder doesn't exist, so this loop also requires that the temp
    // folder is still there after a restore, without a staging folder in it.
    for (const auto& item : fs::directory_iterator(Backuper::tempPath()))
        EXPECT_NE(item.path().filename().string().rfind("restore-", 0), 0u) << "staging left";
}

// Pins the exact edge of the rule: for a folder of 1000 bytes, 1999 free bytes are refused and
// 2000 are enough.
TEST_F(BackuperTest, FreeSpaceMustBeTwiceTheProfileFolder) {
    const std::uint64_t size = Backuper::calculateDirectorySize(profileFolder);
    // Not just a sanity check: with a size of 0 the unsigned 2 * size - 1 below would wrap to the
    // largest value, and the backup expected to fail would find plenty of room.
    ASSERT_GT(size, 0u);
    // The screen stays on while a backup is written, and goes back to its timer on failure too.
    auto& app = platform::Application::sharedApplication();
    bool screenKeptOn = false;
    // The function runs inside createBackup, which makes it the place to see the idle timer's
    // state while a backup is under way; after the call returns, the state has already gone back.
    Backuper::setFreeSpaceFunction([&](const std::string&) {
        screenKeptOn = app.isIdleTimerDisabled();
        return 2 * size - 1;
    });
    auto failure = Backuper::createBackup(profile, false);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(screenKeptOn);
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_EQ(failure->name, localizedString("BackupNoFreeSpaceExceptionName"));
    EXPECT_TRUE(Backuper::getBackupFileInfoList().empty());

    Backuper::setFreeSpaceFunction([&](const std::string&) { return 2 * size; });
    EXPECT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    EXPECT_EQ(Backuper::getBackupFileInfoList().size(), 1u);
}

TEST_F(BackuperTest, ListShowsBackupsNewestFirstAndLeavesOtherFilesAlone) {
    for (const char* name : {"Older", "Middle", "Newest"}) {
        profile.setName(name);
        ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
        // Moving the test clock by a second gives each backup its own creation date. Without it
        // the three would share one date and the expected order would have nothing to rest on.
        advance(1);
    }
    // notes.back follows the container layout but doesn't start with an info.plist entry,
    // empty.back has no bytes, and cut.bak stops inside the first name. upper.BACK has the same
    // good content as old.bak but an upper-case extension, so "Crafted" must appear once in the
    // list, not twice.
    writeFileBytes(documents + "/notes.back", "shopping list\n3\nabc");
    writeFileBytes(documents + "/empty.back", "");
    writeFileBytes(documents + "/cut.bak", "info.pl");
    writeFileBytes(documents + "/upper.BACK", container({{"info.plist", infoPlist(kKey)}}));
    writeFileBytes(documents + "/old.bak", container({{"info.plist", infoPlist(kKey)}}));

    auto list = Backuper::getBackupFileInfoList();
    std::vector<std::string> names;
    for (const auto& info : list)
        names.push_back(info.accountName.value_or("?"));
    EXPECT_EQ(names, (std::vector<std::string>{"Newest", "Middle", "Older", "Crafted"}));
    EXPECT_EQ(Backuper::lastBackup()->accountName, "Newest");
    // Listing has no side effects on what it skips: the files it doesn't recognise have to remain
    // on the disk.
    for (const char* kept : {"notes.back", "empty.back", "cut.bak", "upper.BACK"})
        EXPECT_TRUE(fs::exists(documents + "/" + kept)) << kept;
}

// The test clock isn't moved between the three calls, so all of them ask for the same file name.
// The second and third take the suffixes _2 and _3 before the extension instead of overwriting the
// first.
TEST_F(BackuperTest, BackupsWithinTheSameSecondKeepEachOther) {
    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    ASSERT_EQ(Backuper::createBackup(profile, true), std::nullopt);
    ASSERT_EQ(Backuper::createBackup(profile, true), std::nullopt);
    const auto list = Backuper::getBackupFileInfoList();
    ASSERT_EQ(list.size(), 3u);
    std::set<std::string> names;
    for (const auto& info : list)
        names.insert(info.fileName.value_or(""));
    const std::string first = Backuper::backupFileName(profile.name(), platform::Date::now());
    const std::string stem = first.substr(0, first.size() - std::string(".back").size());
    EXPECT_EQ(names, (std::set<std::string>{first, stem + "_2.back", stem + "_3.back"}));
    // The first backup alone was made with false, so exactly one entry that isn't automatic shows
    // that each file kept its own flag and content.
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const auto& info) { return !info.autoCreated; }),
        1);
}

// The fields are set by hand, as older backups would fill them. A stored digest decides before a
// clear password does: in "digest wins" the password "other" is refused although it is the stored
// one. A comparison of the clear password respects case, and without a password anything typed is
// accepted.
TEST(BackupFileInfoTest, PasswordRulesOfOlderBackups) {
    const std::string emptyDigest = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string pwDigest = "b0d37e2f4fd3d6ac1d8e2fd6a1a3f4e2"; // not the digest of "pw"
    struct Case {
        const char* label;
        std::optional<std::string> digest;
        std::optional<std::string> password;
        bool hasPassword;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {"no password", emptyDigest, std::nullopt, false, "anything", nullptr},
        {"nothing stored", std::nullopt, std::nullopt, false, "", nullptr},
        {"clear password", std::nullopt, "pw", true, "pw", "PW"},
        {"digest wins", "8fe4c11451281c094a6578e6ddbf5eed" /* MD5 of "pw" */, "other", true, "pw",
         "other"},
        {"foreign digest", pwDigest, std::nullopt, true, nullptr, "pw"},
    };
    for (const Case& c : cases) {
        BackupFileInfo info;
        info.accountHashPassword = c.digest;
        info.accountPassword = c.password;
        EXPECT_EQ(info.hasPassword(), c.hasPassword) << c.label;
        // A null in the table means the case has nothing to say on that side: no input can be
        // named that the foreign digest accepts, and none is refused when there is no password.
        if (c.accepted) {
            EXPECT_TRUE(info.correctInputPassword(c.accepted)) << c.label;
        }
        if (c.refused) {
            EXPECT_FALSE(info.correctInputPassword(c.refused)) << c.label;
        }
    }
}

// Sizes are cut down, not rounded: 1048575 bytes are just under 1024 KB and show as 1,023 KB, and
// one byte more moves to 1 MB. The blanks around the expected text keep " 1 KB " from matching the
// end of a longer number.
TEST(BackupFileInfoTest, DetailLineShowsSizeInItsUnit) {
    struct Case {
        std::uint64_t size;
        const char* shown;
    } cases[] = {
        {1023, " 1,023 B "}, {1024, " 1 KB "}, {1048575, " 1,023 KB "}, {1048576, " 1 MB "}};
    for (const Case& c : cases) {
        BackupFileInfo info;
        info.creationDate = test::kTestStartDate;
        info.fileSize = c.size;
        EXPECT_NE(info.detailString().find(c.shown), std::string::npos)
            << c.size << ": " << info.detailString();
    }
    BackupFileInfo automatic;
    automatic.autoCreated = true;
    const std::string line = automatic.detailString();
    const std::string mark = " (" + localizedString("AutoBackupLabel") + ")";
    // The mark has to be the last thing on the line. The subtraction is unsigned, so a line
    // shorter than the mark would wrap to a huge position and substr would throw, which also fails
    // the test.
    EXPECT_EQ(line.substr(line.size() - mark.size()), mark);
}

TEST_F(BackuperTest, CraftedBackupsChangeNothing) {
    const std::string key = kKey;
    const std::string info = infoPlist(key);
    // Each case breaks one rule, so that no other check can refuse it first. "climbs out deeper"
    // steps from a to the profile folder, to documents and then above it; a file written there
    // would be outside the snapshot, so for that case the return value carries the test. The
    // truncated cases promise 100 bytes and deliver 5, or end before the size line's newline.
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"parent component", container({{"info.plist", info}, {"/." + key + "/../evil", "x"}})},
        {"climbs out deeper",
         container({{"info.plist", info}, {"/." + key + "/a/../../../evil", "x"}})},
        {"foreign profile", container({{"info.plist", info}, {"/.OTHER-KEY/evil", "x"}})},
        {"outside documents", container({{"info.plist", info}, {"/evil", "x"}})},
        {"empty component", container({{"info.plist", info}, {"/." + key + "//evil", "x"}})},
        {"dot component", container({{"info.plist", info}, {"/." + key + "/./evil", "x"}})},
        {"same file twice",
         container(
             {{"info.plist", info}, {"/." + key + "/evil", "x"}, {"/." + key + "/evil", "y"}})},
        {"truncated data", container({{"info.plist", info}, {"/." + key + "/evil", "x"}}) + "/." +
                               key + "/SettingsData.plist\n100\nshort"},
        {"truncated size line", container({{"info.plist", info}}) + "/." + key + "/evil\n12"},
        {"info of another key", container({{"info.plist", infoPlist("B0000000-0000-4000-8000-"
                                                                    "000000000002")},
                                           {"/." + key + "/evil", "x"}})},
    };
    const auto before = snapshot(documents);
    const std::string books = readFileBytes(profileFolder + "/database.sql");
    for (const Case& c : cases) {
        const std::string file = documents + "/crafted.back";
        writeFileBytes(file, c.bytes);
        // The target is filled by hand and doesn't pass through checkFileForBackup, so
        // restoreBackup itself has to refuse the file.
        BackupFileInfo target;
        target.filePath = file;
        target.accountPrimaryKey = key;
        EXPECT_FALSE(Backuper::restoreBackup(target)) << c.label;
        // The crafted file lies in the documents folder, and the snapshot to compare with was
        // taken before it was written, so it has to go before the comparison.
        fs::remove(file);
        EXPECT_EQ(snapshot(documents), before) << c.label;
        EXPECT_EQ(readFileBytes(profileFolder + "/database.sql"), books) << c.label;
    }
    // Here the key is what must be refused. "/." followed by "../x" gives "/.../x", so the entry
    // does lie under the folder this key names, and the info carries the same key; those two
    // checks would both let it pass.
    BackupFileInfo unsafeKey;
    unsafeKey.filePath = documents + "/crafted.back";
    unsafeKey.accountPrimaryKey = "../x";
    writeFileBytes(documents + "/crafted.back",
                   container({{"info.plist", infoPlist("../x")}, {"/.../x/evil", "x"}}));
    EXPECT_FALSE(Backuper::restoreBackup(unsafeKey));
}

// A backup beyond what a profile ever holds, or one the disk has no room for, is refused before
// anything is written, with words that say why.
TEST_F(BackuperTest, BackupsBeyondTheLimitsOrTheFreeSpaceAreRefusedBeforeWriting) {
    auto alerts = std::make_shared<test::RecordingDataStoreHost>();
    setStoreHost(alerts);
    const std::string key = kKey;
    std::vector<std::pair<std::string, std::string>> many{{"info.plist", infoPlist(key)}};
    // With the info entry this makes 20,001 entries of one byte or little more, so the count is
    // what exceeds the limit, not the amount of data.
    for (int i = 0; i < 20000; ++i)
        many.push_back({"/." + key + "/Attachments/" + std::to_string(i) + ".png", "x"});
    // 200,000 opening and as many closing brackets plus 1,048,576 blanks make 1,448,576 bytes. The
    // text is both large and deeply nested, so it has to be refused by its size before a parser
    // descends into it.
    const std::string deepSettings =
        std::string(200000, '[') + std::string(200000, ']') + std::string(1u << 20, ' ');
    // This container is well formed and tiny; it is refused solely because its case reports 1000
    // free bytes.
    const std::string small =
        container({{"info.plist", infoPlist(key)}, {"/." + key + "/database.sql", "books"}});
    struct Case {
        const char* label;
        std::string bytes;
        std::optional<std::uint64_t> freeSpace;
        std::string alert;
    } cases[] = {
        {"20,000 entries", container(many), std::nullopt,
         localizedString("BackupBeyondLimitsMessage")},
        {"a settings file of megabytes",
         container({{"info.plist", infoPlist(key)}, {".settings.plist", deepSettings}}),
         std::nullopt, localizedString("BackupBeyondLimitsMessage")},
        {"no room on the disk", small, 1000, "The disk is full: this needs 4"},
    };
    const auto before = snapshot(documents);
    const std::string books = readFileBytes(profileFolder + "/database.sql");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The lambda holds the loop's case by reference, so it must be taken out again before the
        // next round, as is done right after the restore.
        if (c.freeSpace)
            Backuper::setFreeSpaceFunction([&](const std::string&) { return *c.freeSpace; });
        const std::string file = documents + "/crafted.back";
        writeFileBytes(file, c.bytes);
        BackupFileInfo target;
        target.filePath = file;
        target.accountPrimaryKey = key;
        EXPECT_FALSE(Backuper::restoreBackup(target));
        fs::remove(file);
        Backuper::setFreeSpaceFunction({});
        const auto events = alerts->takeEvents();
        // One refusal must give one alert, not a general one on top of the specific one. The
        // assertion also guards events[0] below.
        ASSERT_EQ(events.size(), 1u);
        // The expected alert is compared as a prefix, so the disk case doesn't fix the whole
        // amount of room named in the message.
        EXPECT_EQ(events[0].rfind("alert: " + c.alert, 0), 0u) << events[0];
        EXPECT_EQ(snapshot(documents), before);
        EXPECT_EQ(readFileBytes(profileFolder + "/database.sql"), books);
        EXPECT_FALSE(fs::exists(documents + "/.Temp") && !fs::is_empty(documents + "/.Temp"))
            << "nothing staged";
    }
    setStoreHost(nullptr);
}

// On a disk that is nearly full, a backup and a restore fail with the disk's cause in words (and
// the room they need), leave no partial file or staging copy, and the books stay as they were.
TEST_F(BackuperTest, AFullDiskIsSaidInWordsAndLeavesTheBooksAsTheyWere) {
    test::SmallDisk disk(12u << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    auto alerts = std::make_shared<test::RecordingDataStoreHost>();
    setStoreHost(alerts);
    const std::string small = disk.path("Documents");
    // The profile from SetUp is copied to the small disk and the documents directory is switched
    // to it. From here on the fixture's documents and profileFolder still name the old place, so
    // the test works with small and folder.
    fs::copy(documents, small, fs::copy_options::recursive);
    platform::FileManager::defaultManager().setDocumentsDirectory(small);
    const std::string folder = small + "/." + kKey;
    // One MiB of attachment makes sure that a backup can't fit into the 256 KiB left free later.
    // The first backup is made while there is still room, because the restores below need a good
    // one.
    writeFileBytes(folder + "/Attachments/scan.bin", std::string(1u << 20, 's'));
    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    const auto backup = Backuper::lastBackup();
    ASSERT_TRUE(backup);
    const auto books = snapshot(folder);
    const std::string database = readFileBytes(folder + "/database.sql");
    // Lists what is left in the scratch folder. With an error code the iterator of a folder that
    // doesn't exist is simply empty instead of throwing, so "never created" and "cleaned up" both
    // count as nothing left.
    const auto leftovers = [&] {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& item : fs::directory_iterator(small + "/.Temp", ignored))
            names.push_back(item.path().filename().string());
        return names;
    };

    disk.fillLeaving(256u << 10);
    // The backup's own rule (twice the folder free) would refuse it first: the write itself is
    // to meet the full disk here, as when the disk fills up while the backup is written.
    Backuper::setFreeSpaceFunction([](const std::string&) { return std::uint64_t(1) << 40; });
    const auto failure = Backuper::createBackup(profile, false);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->diskFull) << failure->name << ": " << failure->reason;
    EXPECT_EQ(failure->reason.rfind("The disk is full: this needs 1", 0), 0u) << failure->reason;
    // The count stays at the one good backup, so the failed attempt left no partial file that
    // would show up in the list.
    EXPECT_EQ(Backuper::getBackupFileInfoList().size(), 1u);
    EXPECT_TRUE(leftovers().empty());

    struct Case {
        const char* label;
        bool diskLies; // claims room it does not have, as when the disk fills meanwhile
    } cases[] = {{"refused before writing", false}, {"the disk fills while restoring", true}};
    // The first round uses the real free space and is refused up front; the second claims 1 TiB,
    // so the copy starts and runs into the full disk. Both must end alike: one alert, an empty
    // scratch folder and unchanged books.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.diskLies)
            Backuper::setFreeSpaceFunction(
                [](const std::string&) { return std::uint64_t(1) << 40; });
        else
            Backuper::setFreeSpaceFunction({});
        EXPECT_FALSE(Backuper::restoreBackup(*backup));
        const auto events = alerts->takeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind("alert: The disk is full: this needs ", 0), 0u) << events[0];
        EXPECT_TRUE(leftovers().empty());
        EXPECT_EQ(snapshot(folder), books);
        EXPECT_EQ(readFileBytes(folder + "/database.sql"), database);
    }
    disk.makeRoom();
    Backuper::setFreeSpaceFunction({});
    // The same backup restores once there is room, which shows that the two failures came from the
    // disk and not from the file.
    EXPECT_TRUE(Backuper::restoreBackup(*backup));
    setStoreHost(nullptr);
}

TEST_F(BackuperTest, ScratchFilesOfExportsDownloadsAndSyncStayOutOfTheBackup) {
    fs::create_directories(profileFolder + "/SyncFilesSend");
    fs::create_directories(profileFolder + "/SyncFilesReceive");
    const std::vector<std::string> scratch = {
        "LedrixExport.pdf",         "statement.ofx.tmp",         "demo.ofx",
        ".localiCloudDatabase.sql", "SyncFilesSend/change.sync", "SyncFilesReceive/change.sync"};
    // Each scratch file holds its own name behind "scratch-", so a hit in the raw container tells
    // which one slipped in. The search for the profile settings afterwards guards against passing
    // on a backup that holds nothing.
    for (const auto& name : scratch)
        writeFileBytes(profileFolder + "/" + name, "scratch-" + name);
    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    const std::string bytes = readFileBytes(onlyBackup());
    for (const auto& name : scratch)
        EXPECT_EQ(bytes.find("scratch-" + name), std::string::npos) << name;
    EXPECT_NE(bytes.find("<plist>profile</plist>"), std::string::npos);

    // The backup restores as any other.
    fs::remove(profileFolder + "/Attachments/2013/receipt.png");
    auto info = Backuper::checkFileForBackup(onlyBackup());
    ASSERT_TRUE(info);
    ASSERT_TRUE(Backuper::restoreBackup(*info));
    EXPECT_EQ(readFileBytes(profileFolder + "/SettingsData.plist"), "<plist>profile</plist>");
    EXPECT_TRUE(fs::exists(profileFolder + "/Attachments/2013/receipt.png"));
}

// Covers both directions: a link in the profile must not pull the bytes of its target into the
// backup, and a link in place of a file to restore must not lead the write to a place outside the
// documents.
TEST_F(BackuperTest, LinksAreNeitherBackedUpNorWrittenThrough) {
    test::TemporaryFolder outside;
    writeFileBytes(outside.path("secret.txt"), "outside");
    fs::create_symlink(outside.path("secret.txt"), profileFolder + "/linked.txt");
    ASSERT_EQ(Backuper::createBackup(profile, false), std::nullopt);
    const std::string file = onlyBackup();
    EXPECT_EQ(readFileBytes(file).find("outside"), std::string::npos);

    // A settings file that is a link is replaced, not written through.
    fs::remove(documents + "/.settings.plist");
    fs::create_symlink(outside.path("secret.txt"), documents + "/.settings.plist");
    auto info = Backuper::checkFileForBackup(file);
    ASSERT_TRUE(info);
    ASSERT_TRUE(Backuper::restoreBackup(*info));
    EXPECT_EQ(readFileBytes(outside.path("secret.txt")), "outside");
    // Both checks are needed: exists follows links and is also false for a dangling one, so it
    // can't tell on its own that the link itself is gone.
    EXPECT_FALSE(fs::is_symlink(profileFolder + "/linked.txt"));
    EXPECT_FALSE(fs::exists(profileFolder + "/linked.txt"));
}

// The start's clean-up of the scratch folder: a restore killed before its copy was complete goes
// as stale, one killed later is finished, and one that cannot be finished (the profile's folder
// was made again, with books, by a program that knew nothing of it) keeps both copies.
TEST_F(BackuperTest, RestoreScratchHoldingAProfileFolderIsNeverRemovedAsStale) {
    ASSERT_FALSE(Backuper::createBackup(profile, false));
    const std::string backup = onlyBackup();
    BackupFileInfo info;
    info.filePath = backup;
    info.accountPrimaryKey = kKey;
    const std::string scratch = documents + "/.Temp";
    // Sets back the write time of the entries directly in the scratch folder by 61 seconds; what
    // lies inside them keeps its time.
    const auto ageScratch = [&] {
        for (const auto& item : fs::directory_iterator(scratch))
            fs::last_write_time(item.path(),
                                fs::file_time_type::clock::now() - std::chrono::seconds(61));
    };
    const auto restoreFolders = [&] {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(scratch))
            if (item.path().filename().string().rfind("restore-", 0) == 0)
                names.insert(item.path().filename().string());
        return names;
    };

    fs::create_directories(scratch + "/restore-unfinished/profile");
    writeFileBytes(scratch + "/restore-unfinished/profile/database.sql", "half a copy");
    // Stops the restore after the old folder was moved away and before the new one took its place.
    // The profile folder is therefore gone at this point, and the staging folder holds the old
    // books under previous and the restored ones under profile.
    StagedRestore::interruptNextSwapBetweenRenamesForTesting();
    EXPECT_FALSE(Backuper::restoreBackup(info));
    ASSERT_FALSE(fs::exists(profileFolder));
    // Books in the profile's place block the second rename: finishing the restore now would
    // overwrite them, so the clean-up has to leave them and both copies alone.
    fs::create_directories(profileFolder);
    writeFileBytes(profileFolder + "/database.sql", "books made meanwhile");
    ageScratch();

    Backuper::removeStaleScratchFiles();

    const auto kept = restoreFolders();
    ASSERT_EQ(kept.size(), 1u) << "the unfinished copy went, the committed one stayed";
    EXPECT_TRUE(fs::exists(scratch + "/" + *kept.begin() + "/previous/database.sql"));
    EXPECT_TRUE(fs::exists(scratch + "/" + *kept.begin() + "/profile/database.sql"));
    EXPECT_EQ(readFileBytes(profileFolder + "/database.sql"), "books made meanwhile");

    // Once the folder made meanwhile is gone, the next start finishes the restore.
    fs::remove_all(profileFolder);
    Backuper::removeStaleScratchFiles();
    EXPECT_TRUE(restoreFolders().empty());
    EXPECT_EQ(single(profileFolder + "/database.sql", "SELECT name FROM payee"), "Bakery");
}

// A restore killed before its commit leaves a whole copy of the books in its staging folder: the
// next start removes it at once, unless a live restore (of any process) still holds it.
TEST_F(BackuperTest, AnUncommittedStagingFolderGoesAtTheNextStartUnlessARestoreHoldsIt) {
    const std::string scratch = documents + "/.Temp";
    const std::string killed = scratch + "/restore-killed";
    const std::string running = scratch + "/restore-running";
    for (const auto& folder : {killed, running}) {
        fs::create_directories(folder + "/profile");
        writeFileBytes(folder + "/profile/database.sql", "a whole copy of the books");
    }
    // The running restore is another process's: the lock on its own open of the folder.
    const int otherProcess = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(otherProcess, 0);
    ASSERT_EQ(::flock(otherProcess, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(StagedRestore::isScratchFolderHeld(running));
    EXPECT_FALSE(StagedRestore::isScratchFolderHeld(killed));

    // The return value counts the folders removed. Their write times weren't set back here, so the
    // killed one goes although it is new, and the lock alone keeps the other.
    EXPECT_EQ(Backuper::removeStaleScratchFiles(), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running + "/profile/database.sql"));
    EXPECT_EQ(single(profileFolder + "/database.sql", "SELECT name FROM payee"), "Bakery");
    // Its lock went with the process: the next start removes it too.
    ::close(otherProcess);
    EXPECT_EQ(Backuper::removeStaleScratchFiles(), 1);
    EXPECT_FALSE(fs::exists(running));
}

TEST_F(BackuperTest, DamagedBooksAreRepairedInStagingOrTheRestoreFails) {
    const std::string key = kKey;
    const std::string goodBooks = readFileBytes(profileFolder + "/database.sql");
    // Keeps the plain messages in order, so the test can compare the whole list and notice a
    // second alert as well as a wrong one.
    struct RecordingHost : StoreHost {
        std::vector<std::string> alerts;
        void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    };
    auto previous = storeHost();
    auto host = std::make_shared<RecordingHost>();
    setStoreHost(host);

    // Unrepairable: the profile keeps its books and the user is told.
    writeFileBytes(documents + "/bad.back",
                   container({{"info.plist", infoPlist(key)},
                              {"/." + key + "/database.sql", std::string(4096, 'z')}}));
    BackupFileInfo bad;
    bad.filePath = documents + "/bad.back";
    bad.accountPrimaryKey = key;
    EXPECT_FALSE(Backuper::restoreBackup(bad));
    EXPECT_EQ(readFileBytes(profileFolder + "/database.sql"), goodBooks);
    EXPECT_EQ(host->alerts,
              std::vector<std::string>{localizedString("CantRepearedDatabaseMessage")});

    // Repairable (a damaged index page only): the rows come back.
    std::string books = goodBooks;
    executeScript(profileFolder + "/database.sql", "PRAGMA integrity_check;");
    const std::string copy = documents + "/copy.sql";
    writeFileBytes(copy, goodBooks);
    // 400 rows of 200 characters are about 80,000 bytes, so the index needs many pages. The damage
    // is done on a copy, so that the profile's own books stay whole until the restore.
    executeScript(copy, "CREATE TABLE filler (v TEXT); CREATE INDEX filler_v ON filler(v);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "400) INSERT INTO filler SELECT printf('%0200d', i) FROM n;");
    const int indexPage =
        std::stoi(single(copy, "SELECT rootpage FROM sqlite_master WHERE name = 'filler_v'"));
    books = readFileBytes(copy);
    // SQLite counts pages from 1, so page 5 starts at byte 16384. Skipping 8 bytes leaves the
    // start of the page header and spoils the cell pointers after it; the table's own pages are
    // untouched, so the rows can still be read. The sum holds for 4096-byte pages; with another
    // page size it would hit other data.
    books.replace(static_cast<std::size_t>(4096) * (indexPage - 1) + 8, 64, std::string(64, 'z'));
    fs::remove(copy);
    // The last entry uses the folder name without the leading dot. It has to be accepted for this
    // key and end up in the hidden folder, where the test reads it at the end.
    writeFileBytes(documents + "/fixable.back",
                   container({{"info.plist", infoPlist(key)},
                              {"/." + key + "/database.sql", books},
                              {"/" + key + "/old-layout.txt", "old"}}));
    BackupFileInfo fixable;
    fixable.filePath = documents + "/fixable.back";
    fixable.accountPrimaryKey = key;
    // Drops the alert of the failed restore, so that the comparison below sees what this restore
    // says and nothing else.
    host->alerts.clear();
    EXPECT_TRUE(Backuper::restoreBackup(fixable));
    // Never "ok" without a word: the user hears that the backup was repaired and lost nothing.
    EXPECT_EQ(host->alerts,
              std::vector<std::string>{localizedString("RestoredBackupRepairedMessage")});
    EXPECT_TRUE(DatabaseRepair::testIntegritye(profileFolder + "/database.sql"));
    EXPECT_EQ(single(profileFolder + "/database.sql", "SELECT name FROM payee"), "Bakery");
    EXPECT_EQ(single(profileFolder + "/database.sql", "SELECT count(*) FROM filler"), "400");
    EXPECT_EQ(readFileBytes(profileFolder + "/old-layout.txt"), "old");
    setStoreHost(previous);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// Goes through the installed services instead of calling Backuper, and reads the result from the
// disk because the call's outcome isn't looked at. The profile folder holds a note and no books,
// so a backup must not depend on a database being there. The former services are put back at the
// end, as they are shared by the whole test program.
TEST(BackupProfileServicesTest, AutomaticBackupRequestWritesABackup) {
    auto previous = profileServices();
    installBackupProfileServices();
    const std::string documents = platform::FileManager::defaultManager().documentsDirectory();
    auto profile = std::make_shared<UserAccount>(kKey);
    profile->setName("Auto");
    std::filesystem::create_directories(documents + "/." + kKey);
    writeFileBytes(documents + "/." + kKey + "/note.txt", "n");
    profileServices()->createBackup(profile, true);
    auto last = Backuper::lastBackup();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->autoCreated);
    EXPECT_EQ(last->accountName, "Auto");
    EXPECT_FALSE(profileServices()->iCloudAvalibleAndOn());
    setProfileServices(previous);
}

} // namespace
} // namespace ledrix
