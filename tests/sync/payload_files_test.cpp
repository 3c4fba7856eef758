// The files of a device-to-device exchange: which names are accepted, how table files are cut
// into parts and joined, and how a backup is cut and joined back.
#include "sync/two_devices_fixture.h"

#include "exchange/backup/backup_file_info.h"
#include "logic/reference/payee_logic.h"
#include "store/payee.h"
#include "sync/received_file_names.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

#include <set>

namespace ledrix::testing {
namespace {

// Checks the file layer of an exchange without any session or message, by looking at what lies in
// the folders. In the two-device tests the phone's payload writes into its send folder, carryFiles
// takes the files over to the tablet, and the tablet's payload merges or joins what it finds in
// its receive folder. Other tests hand bytes straight to receiveFile to try refused, missing or
// repeated files. The tests call use() for a device before its payload archives, merges or joins,
// so a new step for the other side needs that switch first.
struct NameCase {
    const char* name;
    bool accepted;
};

TEST(ReceivedFileNames, OnlyTheThreeFormsPass) {
    // The refused rows mostly miss an accepted form by one detail. A table index may be 999999 but
    // not 1000000 and takes no sign or leading zero. A backup number has exactly ten digits, so
    // nine and eleven both fail.
    const NameCase cases[] = {
        {"payee_0.plist", true},
        {"transactions_12.plist", true},
        {"transactions_3_0.plist", true},
        {"ofxBalance_999999_999999.plist", true},
        {"Home 2026-12-14.back.0000000002", true},
        {"Maison d\xC3\xA9t\xC3\xA9.back.0000000000", true},
        {"../x.plist", false},
        {"payee_0.plist/", false},
        {"payee_-1.plist", false},
        {"payee_+1.plist", false},
        {"payee_01.plist", false},
        {"payee_1000000.plist", false},
        {"foo_0.plist", false},
        {"payee_0.plist.back", false},
        {"payee_0_.plist", false},
        {"payee_.plist", false},
        {"a/b.back.0000000000", false},
        {"a\\b.back.0000000000", false},
        {".hidden.back.0000000000", false},
        {"...back.0000000000", false},
        {"home.back.000000001", false},
        {"home.back.00000000001", false},
        {"home\n.back.0000000000", false},
        {".back.0000000000", false},
        {"", false},
    };
    for (const NameCase& row : cases)
        EXPECT_EQ(isAcceptableReceivedFileName(row.name), row.accepted) << row.name;
    // Ten thousand digits fit no integer type; the name has to be refused by a plain false, as a
    // wrapped value or a thrown exception would fail the test.
    EXPECT_FALSE(isAcceptableReceivedFileName("payee_" + std::string(10000, '1') + ".plist"));
    // Both names are made of the same harmless letter, so length alone decides: 200 bytes is the
    // last accepted length.
    EXPECT_TRUE(isAcceptableBackupBaseName(std::string(200, 'a')));
    EXPECT_FALSE(isAcceptableBackupBaseName(std::string(201, 'a')));
}

class PayloadFilesTest : public TwoDevicesTest {
protected:
    // Sizes come in the order of sendFolderNames, so a test can compare both lists position by
    // position. A size that cannot be read counts as 0, which is why the tests check the names
    // first.
    std::vector<std::uint64_t> partSizes(Device& device) {
        std::vector<std::uint64_t> sizes;
        for (const auto& name : sendFolderNames(device))
            sizes.push_back(platform::FileManager::defaultManager()
                                .fileSizeAtPath(platform::appendingPathComponent(
                                    device.payload->sendPath(), name))
                                .value_or(0));
        return sizes;
    }
    // Being a set, it folds the parts of one file together: payee_0_0.plist and payee_0_1.plist
    // both give 0. Names that do not parse, or that belong to another table, are skipped.
    std::set<std::int32_t> fileIndexes(Device& device, const std::string& table) {
        std::set<std::int32_t> indexes;
        for (const auto& name : sendFolderNames(device))
            if (auto parsed = parseTableFileName(name); parsed && parsed->tableName == table)
                indexes.insert(parsed->fileIndex);
        return indexes;
    }
    // Adds payees named prefix0, prefix1, ...; one savepoint around the adds keeps the tests
    // fast, and each still journals its own row.
    bool addPayees(Device& device, const std::string& prefix, int count) {
        auto payees = device.store->getLogicForType<Payee>();
        return device.store->performInSavepoint([&] {
            for (int i = 0; i < count; ++i) {
                auto payee = std::make_shared<Payee>();
                payee->setName(prefix + std::to_string(i));
                // The first failed add ends the loop and hands false to the savepoint call, whose
                // result the tests assert.
                if (!payees->addObject(payee))
                    return false;
            }
            return true;
        });
    }
    // Each name ends with a semicolon, so an empty string means that no file was listed; a folder
    // that cannot be read gives the same.
    std::string receivedFolderListing(Device& device) {
        std::string text;
        for (const auto& name : platform::FileManager::defaultManager()
                                    .contentsOfDirectoryAtPath(device.payload->receivePath())
                                    .value_or(std::vector<std::string>{}))
            text += name + ";";
        return text;
    }
};

TEST_F(PayloadFilesTest, AHundredRecordsMakeOneFileAndOneMoreMakesTwo) {
    use(phone());
    auto payees = phone().store->getLogicForType<Payee>();
    ASSERT_TRUE(addPayees(phone(), "P", 100));
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    // The XML archive of 100 payees is larger than one part: the files are told by their index.
    EXPECT_EQ(fileIndexes(phone(), "payee"), (std::set<std::int32_t>{0}));
    // No planItem was added here, and a table with nothing to send must produce no file at all,
    // not an empty one with index 0.
    EXPECT_EQ(fileIndexes(phone(), "planItem"), (std::set<std::int32_t>{}));

    auto payee = std::make_shared<Payee>();
    payee->setName("P100");
    ASSERT_TRUE(payees->addObject(payee));
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    // The 101 payees fill index 0 with 100 and leave one for index 1. The second archive therefore
    // counts the earlier payees again; the new one alone would have needed only index 0.
    EXPECT_EQ(fileIndexes(phone(), "payee"), (std::set<std::int32_t>{0, 1}));
}

TEST_F(PayloadFilesTest, TheMergeJoinsPartsAsItReadsThemAndLeavesNoneBehind) {
    use(phone());
    ASSERT_TRUE(addPayees(phone(), "Part payee ", 100));
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    std::size_t parts = 0;
    for (const auto& name : sendFolderNames(phone()))
        if (auto parsed = parseTableFileName(name); parsed && parsed->partIndex)
            ++parts;
    // With fewer than two parts the merge below would have nothing to join, so the test stops here
    // instead of passing without testing it.
    ASSERT_GT(parts, 1u);

    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE name LIKE 'Part payee %'"), "100");
    // Parts are removed once merged; the joined file is never written.
    EXPECT_EQ(receivedFolderListing(tablet()), "");
}

TEST_F(PayloadFilesTest, AMergeOfMoreFilesThanOneCommitHoldsAppliesEveryFile) {
    // Eleven files of payees: the merge commits them in more than one group.
    use(phone());
    ASSERT_TRUE(addPayees(phone(), "Grouped payee ", 1001));
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    // 1001 payees make ten full files of 100, indexes 0 to 9, and an eleventh with the last one.
    ASSERT_EQ(fileIndexes(phone(), "payee").size(), 11u);

    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE name LIKE 'Grouped payee %'"),
              "1001");
    // Merged rows must be journaled on the receiver too. The count equals 1001 only if the sync
    // rows match the payees in number: a missing row lowers it and a second row for one payee
    // raises it.
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM sync WHERE tableName='payee' AND itemId IN "
                               "(SELECT primaryKey FROM payee WHERE name LIKE 'Grouped payee %')"),
              "1001");
}

// The two lists run in parallel: sizes[i] belongs to files[i], and the sizes add up to bytes, as
// in 8192 + 8192 + 3616 = 20000.
struct CutCase {
    const char* name;
    std::size_t bytes;
    std::vector<std::string> files;
    std::vector<std::uint64_t> sizes;
};

TEST_F(PayloadFilesTest, ArchivesOf8192BytesOrMoreAreCutIntoParts) {
    // At 8191 the file keeps its plain name; at 8192 it gets a part number even though there is
    // only one part. No empty part follows that full one, unlike a backup of the same size.
    const CutCase cases[] = {
        {"just under", 8191, {"payee_0.plist"}, {8191}},
        {"exactly", 8192, {"payee_0_0.plist"}, {8192}},
        {"three parts",
         20000,
         {"payee_0_0.plist", "payee_0_1.plist", "payee_0_2.plist"},
         {8192, 8192, 3616}},
    };
    use(phone());
    for (const CutCase& row : cases) {
        // Emptied for each row, so that the listing compared below holds this row's files alone.
        BluetoothSyncLogic::clearPath(phone().payload->sendPath());
        platform::PropertyListData bytes(row.bytes);
        // The cast keeps the low eight bits, so i = 37 gives 259 and is stored as 3. Neighbouring
        // bytes differ, which lets a byte lost at a cut show up.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_TRUE(phone().payload->writeData(bytes, "payee", 0)) << row.name;
        EXPECT_EQ(sendFolderNames(phone()), row.files) << row.name;
        EXPECT_EQ(partSizes(phone()), row.sizes) << row.name;

        // The receiver joins the parts back into the same bytes.
        BluetoothSyncLogic::clearPath(tablet().payload->receivePath());
        ASSERT_TRUE(carryFiles(phone(), tablet())) << row.name;
        use(tablet());
        // Calls the join by itself because these bytes are no archive that a merge could decode.
        // Here the joined file is written to the receive folder, and its parts are gone
        // afterwards.
        EXPECT_TRUE(tablet().payload->concatenationUnarchiveFile()) << row.name;
        EXPECT_EQ(receivedFolderListing(tablet()), "payee_0.plist;") << row.name;
        EXPECT_EQ(
            platform::FileManager::defaultManager().contentsAtPath(
                platform::appendingPathComponent(tablet().payload->receivePath(), "payee_0.plist")),
            bytes)
            << row.name;
        use(phone());
    }
}

TEST_F(PayloadFilesTest, BackupOfExactly8192BytesEndsWithAnEmptyPartAndJoinsBack) {
    use(phone());
    auto& files = platform::FileManager::defaultManager();
    platform::PropertyListData bytes(8192);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const std::string path = folder.path("Home 2026.back");
    ASSERT_TRUE(files.writeAtomically(path, bytes));
    BackupFileInfo backup;
    // The bytes are read from filePath, while fileName supplies the part names, to which a
    // ten-digit number is added.
    backup.filePath = path;
    backup.fileName = "Home 2026.back";
    ASSERT_TRUE(phone().payload->splitBackup(backup));
    EXPECT_EQ(sendFolderNames(phone()),
              (std::vector<std::string>{"Home 2026.back.0000000000", "Home 2026.back.0000000001"}));
    EXPECT_EQ(partSizes(phone()), (std::vector<std::uint64_t>{8192, 0}));

    // An existing backup of the same name in the documents folder stays untouched.
    const std::string documents = BaseProvider::documentsPath();
    files.createDirectoryAtPath(documents, true);
    const std::string existing = platform::appendingPathComponent(documents, "Home 2026.back");
    ASSERT_TRUE(files.writeAtomically(existing, platform::PropertyListData{'o', 'l', 'd'}));

    ASSERT_TRUE(carryFiles(phone(), tablet()));
    use(tablet());
    tablet().payload->joinBackup(); // the bytes are no real backup: no info comes back
    // As the plain name is taken, the join puts a number before the extension.
    const std::string joined = platform::appendingPathComponent(documents, "Home 2026 1.back");
    // Asserted rather than expected, because the digest of this file is dereferenced next.
    ASSERT_TRUE(files.fileExistsAtPath(joined));
    EXPECT_EQ(
        platform::hexString(*platform::digestOfFile(platform::Digest::Algorithm::SHA1, joined)),
        platform::hexString(*platform::digestOfFile(platform::Digest::Algorithm::SHA1, path)));
    EXPECT_EQ(files.contentsAtPath(existing), (platform::PropertyListData{'o', 'l', 'd'}));
    EXPECT_EQ(receivedFolderListing(tablet()), "");
}

TEST_F(PayloadFilesTest, BackupThatCannotBeOpenedWritesNoParts) {
    use(phone());
    BackupFileInfo backup;
    backup.filePath = folder.path("missing.back");
    backup.fileName = "missing.back";
    EXPECT_FALSE(phone().payload->splitBackup(backup));
    EXPECT_EQ(sendFolderNames(phone()), std::vector<std::string>{});
    // Padding to ten digits gives the only width the name check accepts and makes the order by
    // name match the order by number.
    EXPECT_EQ(BluetoothSyncLogic::rightName("Home.back", 12), "Home.back.0000000012");
}

TEST_F(PayloadFilesTest, IncompleteOrRepeatedBackupPartsAreNotJoined) {
    use(tablet());
    auto& files = platform::FileManager::defaultManager();
    const platform::PropertyListData part(8192, 1);
    const std::string documents = BaseProvider::documentsPath();
    auto documentsBefore = files.contentsOfDirectoryAtPath(documents);

    // A missing middle part.
    ASSERT_TRUE(tablet().payload->receiveFile("Home.back.0000000000", part));
    ASSERT_TRUE(
        tablet().payload->receiveFile("Home.back.0000000002", platform::PropertyListData{}));
    EXPECT_FALSE(tablet().payload->joinBackup());
    // A repeated part is refused when it arrives: nothing is written over the first.
    ASSERT_TRUE(tablet().payload->receiveFile("Home.back.0000000000", part));
    EXPECT_FALSE(
        tablet().payload->receiveFile("Home.back.0000000000", platform::PropertyListData(10, 2)));
    EXPECT_EQ(files.contentsAtPath(platform::appendingPathComponent(tablet().payload->receivePath(),
                                                                    "Home.back.0000000000")),
              part);
    // Parts of two backups.
    ASSERT_TRUE(tablet().payload->receiveFile("Other.back.0000000001", part));
    EXPECT_FALSE(tablet().payload->joinBackup());
    EXPECT_EQ(files.contentsOfDirectoryAtPath(documents), documentsBefore);
}

TEST_F(PayloadFilesTest, CraftedNamesAndSizesAreRefusedAndWriteNothing) {
    use(tablet());
    auto& files = platform::FileManager::defaultManager();
    const platform::PropertyListData small{'x'};
    for (const std::string& name :
         {std::string("../x.plist"), std::string("payee_0.plist/"), std::string("payee_-1.plist"),
          "payee_" + std::string(10000, '9') + ".plist", std::string("foo_0.plist"),
          std::string("a/b.back.0000000000"), std::string("../../evil.back.0000000000")})
        EXPECT_FALSE(tablet().payload->receiveFile(name, small)) << name;
    // The name is valid and the size is one byte over a full part, so only the size can cause the
    // refusal.
    EXPECT_FALSE(
        tablet().payload->receiveFile("payee_0_0.plist", platform::PropertyListData(8193)));
    // Absent bytes are refused, whereas an empty but present buffer is accepted for a backup part.
    EXPECT_FALSE(tablet().payload->receiveFile("payee_0.plist", std::nullopt));
    EXPECT_EQ(receivedFolderListing(tablet()), "");
    // The listing covers only the receive folder, so these look outside it for the file that
    // "../x.plist" names.
    EXPECT_FALSE(files.fileExistsAtPath(folder.path("tablet/x.plist")));
    EXPECT_FALSE(files.fileExistsAtPath(folder.path("tablet/profile/x.plist")));
}

TEST_F(PayloadFilesTest, PartsWithAGapAreNotJoinedAndTheMergeReportsIt) {
    use(tablet());
    ASSERT_TRUE(
        tablet().payload->receiveFile("payee_0_0.plist", platform::PropertyListData(8192, 'a')));
    ASSERT_TRUE(
        tablet().payload->receiveFile("payee_0_2.plist", platform::PropertyListData(5, 'a')));
    EXPECT_FALSE(tablet().payload->unarchiveReceiveData());
    // Unlike a failed backup join, a failed join of table parts leaves them in the receive folder.
    EXPECT_EQ(receivedFolderListing(tablet()), "payee_0_0.plist;payee_0_2.plist;");
}

TEST_F(PayloadFilesTest, AFileThatDoesNotDecodeFailsTheMergeButTheOthersAreMerged) {
    use(phone());
    auto payee = std::make_shared<Payee>();
    payee->setName("Grocer");
    ASSERT_TRUE(phone().store->getLogicForType<Payee>()->addObject(payee));
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    ASSERT_TRUE(carryFiles(phone(), tablet(), "payee_"));
    use(tablet());
    // Arrival checks the name and size but not the content, so these two bytes are accepted and
    // fail only in the merge.
    ASSERT_TRUE(
        tablet().payload->receiveFile("classType_0.plist", platform::PropertyListData{'<', 'x'}));
    EXPECT_FALSE(tablet().payload->unarchiveReceiveData());
    // The lookup uses the phone's primary key, which the payee keeps on the tablet. Finding it
    // shows that a false result does not mean that nothing was merged.
    EXPECT_EQ(
        scalar(tablet(), "SELECT name FROM payee WHERE primaryKey='" + payee->primaryKey() + "'"),
        "Grocer");
}

} // namespace
} // namespace ledrix::testing
