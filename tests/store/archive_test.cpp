// Keyed archives of records and change records, the archive file, and the checks that received
// archives and keys pass.
#include "store/record_keys.h"
#include "store/stored_date.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store_test_support.h"
#include "test_payee.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ledrix {
namespace {

using testing::TemporaryFolder;
using testing::TestPayee;

const platform::ArchiveClassAllowList kAllowed = {"Sync", "Payee"};

class ArchiveTest : public ::testing::Test {
protected:
    // An archive stores class names, so a name must be tied to a type before it can be decoded.
    // The second list gives the names of the base classes that go with "Payee".
    void SetUp() override {
        registerSyncArchiveClass();
        platform::registerArchiveClass<TestPayee>(
            "Payee", {"BaseGuideObject", "BaseSyncObject", "BaseObject"});
    }
    TemporaryFolder folder;
};

TEST_F(ArchiveTest, ReferenceRecordRoundTripKeepsItsKeysButNotItsPicture) {
    auto payee = std::make_shared<TestPayee>();
    payee->setName("Corner shop");
    payee->setImageName("105");
    payee->setIsDeleted(true);
    payee->email = "shop@example.org";
    auto bytes = platform::KeyedArchiver::archivedData(payee, platform::PropertyListFormat::Binary);
    auto decoded =
        platform::KeyedUnarchiver::unarchivedObject(bytes, kAllowed).recordAs<TestPayee>();
    ASSERT_TRUE(decoded);
    // Proves that decoding built a new record, so the equal fields below come from the archive and
    // not from the same object.
    EXPECT_NE(decoded, payee);
    EXPECT_EQ(decoded->primaryKey(), payee->primaryKey());
    EXPECT_EQ(decoded->name(), "Corner shop");
    EXPECT_EQ(decoded->imageName(), "105");
    EXPECT_TRUE(decoded->isDeleted());
    EXPECT_EQ(decoded->email, "shop@example.org");
    EXPECT_FALSE(decoded->imageData().has_value());
}

TEST_F(ArchiveTest, CopyHasTheClassAndKeyButIsANewRecord) {
    auto payee = std::make_shared<TestPayee>();
    payee->setName("Shop");
    auto copy = std::dynamic_pointer_cast<TestPayee>(payee->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, payee);
    EXPECT_EQ(copy->primaryKey(), payee->primaryKey());
    EXPECT_EQ(copy->name(), ""); // the base copies the key only
    copy->setName("Changed");
    EXPECT_EQ(payee->name(), "Shop");
}

// Writes an archive of class "Sync" whose fields are whatever a test wants, as a damaged or
// hostile peer could.
class ForgedSync : public platform::Codable {
public:
    // Has to be set before the object is archived, since calling an empty std::function throws.
    std::function<void(platform::Coder&)> write;
    std::string archiveClassName() const override { return "Sync"; }
    void encodeWithCoder(platform::Coder& coder) const override { write(coder); }
    // Left empty because reading the archive builds a Sync, found by its archive name, and not
    // this class.
    void initWithCoder(platform::Coder&) override {}
};

// A received icon picture arrives in the "image" key that is never written.
class PayeeWithPicture : public TestPayee {
public:
    using TestPayee::TestPayee;
    // Writes the usual keys first and then adds the picture. The archive name is inherited, so the
    // reader builds a plain TestPayee from it, and the four bytes are what the size check after
    // the round trip counts.
    void encodeWithCoder(platform::Coder& coder) const override {
        TestPayee::encodeWithCoder(coder);
        coder.encodeObject(platform::PropertyListData{0x89, 'P', 'N', 'G'}, "image");
    }
};

TEST_F(ArchiveTest, ChangeFileRoundTripKeepsFullDateAndAttachedRecord) {
    auto payee = std::make_shared<PayeeWithPicture>();
    payee->setName("Shop");
    payee->setImageName("some-custom-icon");
    auto change = std::make_shared<Sync>();
    change->itemId = payee->primaryKey();
    change->tableName = "payee";
    change->syncCount = 3;
    change->versionDatabase = 54;
    // The fraction tells cutting off from rounding: 100.7 has to come back as 100 from
    // timeInterval, while rounding would give 101. The stored date itself keeps the fraction.
    change->systemDate = platform::Date(100.7);
    change->action = SyncAction::Edited;
    change->object = payee;

    std::string path = folder.path("a/b/c/change.plist"); // folders made on the way
    ASSERT_TRUE(SyncLogic::writeObject(change, path));
    auto read = SyncLogic::readObject(path, kAllowed).recordAs<Sync>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->itemId, change->itemId);
    EXPECT_EQ(read->tableName, "payee");
    EXPECT_EQ(read->syncCount, 3);
    EXPECT_EQ(read->versionDatabase, 54);
    EXPECT_EQ(read->action, SyncAction::Edited);
    ASSERT_TRUE(read->systemDate);
    // Kept to well below a second (the archive counts from 2001), read back as 100 everywhere.
    EXPECT_NEAR(read->systemDate->timeIntervalSince1970(), 100.7, 1e-6);
    EXPECT_EQ(timeInterval(read->systemDate), 100.0);
    auto attached = std::dynamic_pointer_cast<TestPayee>(read->object);
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->name(), "Shop");
    ASSERT_TRUE(attached->imageData().has_value()); // shown before the name is resolved
    EXPECT_EQ(attached->imageData()->size(), 4u);
}

TEST_F(ArchiveTest, FilesThatAreMissingForeignOrWithoutDataReadAsNothing) {
    auto payee = std::make_shared<TestPayee>();
    std::string wrongRoot = folder.path("root.plist");
    // A well-formed archive of an allowed class, but made without SyncLogic::writeObject. It reads
    // as nil, so a valid keyed archive alone is not enough for readObject.
    auto bytes = platform::KeyedArchiver::archivedData(payee, platform::PropertyListFormat::Binary);
    ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(wrongRoot, bytes));
    EXPECT_TRUE(SyncLogic::readObject(wrongRoot, kAllowed).isNil());
    EXPECT_TRUE(SyncLogic::readObject(folder.path("missing.plist"), kAllowed).isNil());
    std::string garbage = folder.path("garbage.plist");
    // The bytes begin with the signature of a binary property list, "bplist00", and break off
    // after three more. A check of the signature alone would let them through, so this reaches the
    // parsing behind it.
    ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(
        garbage, platform::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}));
    EXPECT_TRUE(SyncLogic::readObject(garbage, kAllowed).isNil());
    // A class left off the allow-list is never built.
    ASSERT_TRUE(SyncLogic::writeObject(payee, folder.path("payee.plist")));
    EXPECT_TRUE(SyncLogic::readObject(folder.path("payee.plist"), {"Sync"}).isNil());
}

TEST_F(ArchiveTest, ReceivedChangeRecordsWithBadValuesAreRefused) {
    auto validPayee = std::make_shared<TestPayee>("K1");
    struct Case {
        const char* name;
        std::function<void(platform::Coder&)> write;
    };
    // One character over the longest accepted key; the key test below shows 512 accepted and 513
    // refused.
    const std::string longKey(513, 'A');
    // Cases about later fields first write the good item key "K1", so the refusal can be put down
    // to the field under test. The attached record has to carry the key of the change: "K2" with a
    // payee of key "K1" is refused, and so is a payee whose key is empty.
    const Case cases[] = {
        {"item key missing", [](platform::Coder& c) { c.encodeInt32(1, "action"); }},
        {"item key empty", [](platform::Coder& c) { c.encodeObject("", "itemId"); }},
        {"item key of 513 characters",
         [&](platform::Coder& c) { c.encodeObject(longKey, "itemId"); }},
        {"item key with a line feed", [](platform::Coder& c) { c.encodeObject("K\n1", "itemId"); }},
        {"item key given as a number", [](platform::Coder& c) { c.encodeObject(7, "itemId"); }},
        {"counter given as a text",
         [](platform::Coder& c) {
             c.encodeObject("K1", "itemId");
             c.encodeObject("three", "syncCount");
         }},
        {"date that is not finite",
         [](platform::Coder& c) {
             c.encodeObject("K1", "itemId");
             c.encodeObject(platform::Date(std::numeric_limits<double>::infinity()), "systemDate");
         }},
        {"attached record of another item",
         [&](platform::Coder& c) {
             c.encodeObject("K2", "itemId");
             c.encodeObject(validPayee, "object");
         }},
        {"attached record without key",
         [&](platform::Coder& c) {
             c.encodeObject("K1", "itemId");
             c.encodeObject(std::make_shared<TestPayee>(""), "object");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto forged = std::make_shared<ForgedSync>();
        forged->write = c.write;
        std::string path = folder.path("forged.plist");
        // Each round overwrites the same file. Asserting the write makes sure that the read below
        // meets this case's record and not the one before it.
        ASSERT_TRUE(SyncLogic::writeObject(forged, path));
        EXPECT_TRUE(SyncLogic::readObject(path, kAllowed).isNil());
    }
    // The same shape with good values is accepted.
    auto forged = std::make_shared<ForgedSync>();
    forged->write = [&](platform::Coder& c) {
        c.encodeObject("K1", "itemId");
        c.encodeObject(validPayee, "object");
        c.encodeInt32(9, "action"); // an unknown action is kept as it came
    };
    ASSERT_TRUE(SyncLogic::writeObject(forged, folder.path("good.plist")));
    auto read = SyncLogic::readObject(folder.path("good.plist"), kAllowed).recordAs<Sync>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->action, 9);
    // A date that is left out is no error, unlike one that is not finite: the record is accepted
    // and the field stays empty.
    EXPECT_FALSE(read->systemDate.has_value());
}

// Builds the expected name for the long key: 65 times "61" is 130 hex digits for 65 letters "a".
// With zero times the result is empty.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST(RecordKeysTest, KeysAreCheckedAndEncodedIntoFileNamesReversibly) {
    struct Case {
        const char* name;
        std::string key;
        bool acceptable;
        bool pathSafe;
        std::string fileName;
    };
    // A path-safe key is its own file name. Other keys become an underscore and two lower-case hex
    // digits for each UTF-8 byte: ".." gives "_2e2e", and the "é" of "Café" takes two bytes,
    // "c3a9". Being acceptable and being path safe are separate questions: the bank's key with its
    // slash is a good key but has to be encoded, and so do 65 plain letters, while the 36
    // characters of a UUID pass unchanged.
    const Case cases[] = {
        {"run-time UUID", "1B4E28BA-2FA1-41D2-883F-0016D3CCA427", true, true,
         "1B4E28BA-2FA1-41D2-883F-0016D3CCA427"},
        {"built-in lower-case key", "8472230c-8a69-4732-9509-e4d82c4f00e0", true, true,
         "8472230c-8a69-4732-9509-e4d82c4f00e0"},
        {"ISO code", "EUR", true, true, "EUR"},
        {"bank's OFX key", "12-34#F/1#A", true, false, "_31322d333423462f312341"},
        {"parent folder", "..", true, false, "_2e2e"},
        {"non-ASCII letters", "Café", true, false, "_436166c3a9"},
        {"empty", "", false, false, "_"},
        {"control character", std::string("a\x01", 2), false, false, "_6101"},
        {"65 characters", std::string(65, 'a'), true, false, "_" + repeated("61", 65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAcceptableRecordKey(c.key), c.acceptable);
        EXPECT_EQ(isPathSafeKey(c.key), c.pathSafe);
        std::string name = fileNameForKey(c.key);
        EXPECT_EQ(name, c.fileName);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_TRUE(isPathSafeKey(name) || name.front() == '_');
        // The empty key encodes to a bare underscore, which the reverse step refuses, so it is
        // left out of the round trip.
        if (!c.key.empty()) {
            EXPECT_EQ(keyForFileName(name), c.key);
        }
    }
    EXPECT_FALSE(isAcceptableRecordKey(std::string(513, 'x')));
    EXPECT_TRUE(isAcceptableRecordKey(std::string(512, 'x')));
    // The byte FF cannot occur in UTF-8, so the text is refused although its length is fine.
    EXPECT_FALSE(isAcceptableRecordKey("bad \xFF utf-8"));
    // Names that the encoding never makes stand for no key.
    for (const char* name : {"_", "_4", "_zz", "_41", "_2E2E", "a.b", "x/y"}) {
        // "_" holds no bytes, "_4" half a byte and "_zz" no hex digits. "_41" would be "A", which
        // is path safe and stands for itself, and "_2E2E" uses capital digits. Refusing these
        // keeps one name for one key; "a.b" and "x/y" hold characters that would have been
        // encoded.
        EXPECT_EQ(keyForFileName(name), std::nullopt) << name;
    }
}

} // namespace
} // namespace ledrix
