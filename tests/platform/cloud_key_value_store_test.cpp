/*
 * Exercises a key-value store kept as a file in a folder that several devices share. Each test
 * makes one or more stores, every one over its own container on the same path, so a store stands
 * for a device and the file is all they have in common. A value set in one store reaches the file
 * through synchronize() or a periodic scan, and other stores pick it up by their own
 * synchronize(), by a scan or when newly made. Recorders collect the change notices, and advance()
 * and runUntilIdle() drive the scans and deliveries, so a test must call them before it looks at
 * what was heard.
 */
#include "platform/services/ubiquitous_key_value_store.h"

#include "cloud_fixture.h"
#include "platform/foundation/file_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

using namespace platform;
using ledrix::test::CloudTest;
using ledrix::test::NoticeRecorder;

namespace {

using Store = UbiquitousKeyValueStore;

// Gathers the keys of all server changes into one set, so a key reported by several notices counts
// once. The pointer form of any_cast gives null for a payload of another type, which is skipped
// instead of throwing.
std::set<std::string> changedKeysOf(const std::vector<Notification>& notices) {
    std::set<std::string> keys;
    for (const auto& notice : notices) {
        const auto* change = std::any_cast<Store::Change>(&notice.userInfo);
        if (!change || change->reason != Store::ChangeReason::ServerChange)
            continue;
        keys.insert(change->changedKeys.begin(), change->changedKeys.end());
    }
    return keys;
}

// Adds the path of the store's file to the cloud fixture, so that a test can overwrite the file
// behind the store's back.
class KeyValueStoreTest : public CloudTest {
protected:
    std::string storeFile() const {
        return inCloud(std::string(CloudContainer::kPrivateFolderName) + "/" + Store::kFileName);
    }
};

// Each device writes 1,000 times, each write synchronised at once, over 25 keys of its own
// (a store holds tens of keys, not thousands). The folder lies in memory where the machine has
// one, so the test measures the merging and not the disk's flushes.
TEST_F(KeyValueStoreTest, TwoDevicesWritingDifferentKeysAtOnceKeepEveryKeyAndHearTheOthers) {
    // Declared before the stores and recorders, since locals are destroyed in reverse order: the
    // recorders unregister first, then the stores go, and the folder is removed last.
    ledrix::test::MemoryFolder memory;
    const std::string shared = memory.path().empty() ? cloud : memory.path();
    auto first = Store::make(CloudContainer::make(shared));
    auto second = Store::make(CloudContainer::make(shared));
    NoticeRecorder firstHears(Store::kDidChangeExternallyNotification, first.get());
    NoticeRecorder secondHears(Store::kDidChangeExternallyNotification, second.get());
    constexpr int kWrites = 1000;
    constexpr int kKeys = 25;
    auto writeKeys = [](Store& store, const std::string& prefix, int* failures) {
        for (int i = 0; i < kWrites; ++i) {
            // The value comes first and the key second. Write 978 goes to key 978 % 25 = 3.
            store.setObject(i, prefix + std::to_string(i % kKeys));
            if (!store.synchronize())
                ++*failures;
        }
    };
    // Each thread has its own counter, read only after join(), so neither needs to be atomic.
    int firstFailures = 0, secondFailures = 0;
    // std::thread copies its arguments, and a copy could not bind to the Store& parameter, hence
    // std::ref.
    std::thread firstDevice(writeKeys, std::ref(*first), "first.", &firstFailures);
    std::thread secondDevice(writeKeys, std::ref(*second), "second.", &secondFailures);
    firstDevice.join();
    secondDevice.join();
    EXPECT_EQ(firstFailures, 0);
    EXPECT_EQ(secondFailures, 0);
    // One device may finish while the other is still writing, so each reads the file once more to
    // get the other's last values.
    ASSERT_TRUE(first->synchronize());
    ASSERT_TRUE(second->synchronize());
    runUntilIdle();

    for (auto* store : {first.get(), second.get()}) {
        EXPECT_EQ(store->dictionaryRepresentation().size(), 2u * kKeys);
        for (int key = 0; key < kKeys; ++key) {
            // The last round of writes covers 975 to 999, so key 0 ends at 975 and key 24 at 999.
            const int last = kWrites - kKeys + key;
            EXPECT_EQ(store->longLongForKey("first." + std::to_string(key)), last);
            EXPECT_EQ(store->longLongForKey("second." + std::to_string(key)), last);
        }
    }
    auto heardByFirst = changedKeysOf(firstHears.take());
    auto heardBySecond = changedKeysOf(secondHears.take());
    // The size is checked as well because all_of is true for an empty set. Together the two checks
    // show that a device hears of all the other's keys and none of its own.
    EXPECT_EQ(heardByFirst.size(), std::size_t(kKeys)) << "every key of the other device";
    EXPECT_TRUE(std::all_of(heardByFirst.begin(), heardByFirst.end(),
                            [](const std::string& key) { return key.starts_with("second."); }));
    EXPECT_EQ(heardBySecond.size(), std::size_t(kKeys));
    EXPECT_TRUE(std::all_of(heardBySecond.begin(), heardBySecond.end(),
                            [](const std::string& key) { return key.starts_with("first."); }));
    EXPECT_TRUE(firstHears.allOnMainThread());
    EXPECT_TRUE(secondHears.allOnMainThread());
}

TEST_F(KeyValueStoreTest, ValuesOfEveryKindReachTheOtherDevice) {
    auto writer = Store::make(CloudContainer::make(cloud));
    const PropertyListDictionary rating{{"canReview", 1},
                                        {"dateOfLastReviewFailure", Date(1358348400)}};
    const PropertyListArray list{"EUR", 2, 2.5};
    ASSERT_TRUE(writer->setObject("text", "string"));
    ASSERT_TRUE(writer->setObject(42, "integer"));
    ASSERT_TRUE(writer->setObject(0.25, "real"));
    ASSERT_TRUE(writer->setObject(true, "boolean"));
    ASSERT_TRUE(writer->setObject(Date(1358348400), "date"));
    ASSERT_TRUE(writer->setObject(PropertyListData{0, 1, 255}, "data"));
    ASSERT_TRUE(writer->setObject(list, "array"));
    ASSERT_TRUE(writer->setObject(rating, "device"));
    ASSERT_TRUE(writer->synchronize());

    // Made after the write and never synchronised, so its values can only come from what it loads
    // from the file by itself.
    auto reader = Store::make(CloudContainer::make(cloud));
    EXPECT_EQ(reader->stringForKey("string"), "text");
    EXPECT_EQ(reader->longLongForKey("integer"), 42);
    EXPECT_EQ(reader->doubleForKey("real"), 0.25);
    EXPECT_TRUE(reader->boolForKey("boolean"));
    EXPECT_EQ(reader->dateForKey("date"), Date(1358348400));
    EXPECT_EQ(reader->dataForKey("data"), (PropertyListData{0, 1, 255}));
    EXPECT_EQ(reader->arrayForKey("array"), list);
    EXPECT_EQ(reader->dictionaryForKey("device"), rating);
    // Asking for a key as the wrong type gives no value, just as an absent key does.
    EXPECT_FALSE(reader->dictionaryForKey("string")) << "a text is no dictionary";
    EXPECT_FALSE(reader->objectForKey("absent"));
}

TEST_F(KeyValueStoreTest, TheScanReportsKeysChangedAndRemovedByAnotherDevice) {
    auto watcher = Store::make(CloudContainer::make(cloud));
    auto other = Store::make(CloudContainer::make(cloud));
    NoticeRecorder heard(Store::kDidChangeExternallyNotification, watcher.get());
    other->setObject("EUR", "Currency");
    other->setObject(1, "dropped");
    ASSERT_TRUE(other->synchronize());

    // The watcher never calls synchronize() in this test; its scan alone must notice the new file.
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(changedKeysOf(heard.take()), (std::set<std::string>{"Currency", "dropped"}));
    EXPECT_EQ(watcher->stringForKey("Currency"), "EUR");

    // Not synchronised on purpose. Two intervals follow because the watcher's scan may run before
    // the other device's scan has written the removal.
    other->removeObjectForKey("dropped");
    advance(CloudContainer::kScanInterval); // the other device's scan writes its change
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(changedKeysOf(heard.take()), (std::set<std::string>{"dropped"}));
    EXPECT_FALSE(watcher->objectForKey("dropped"));

    advance(10 * CloudContainer::kScanInterval);
    EXPECT_TRUE(heard.take().empty()) << "an unchanged file is not reported again";
}

TEST_F(KeyValueStoreTest, AKeyChangedHereWinsOverTheFileUntilItIsWritten) {
    auto here = Store::make(CloudContainer::make(cloud));
    auto there = Store::make(CloudContainer::make(cloud));
    NoticeRecorder heard(Store::kDidChangeExternallyNotification, here.get());
    there->setObject("from there", "shared");
    ASSERT_TRUE(there->synchronize());
    // Set before this store has taken in the other's value, so the file and the unwritten change
    // now disagree on one key. The merge must keep the local value and post no server change for
    // it.
    here->setObject("from here", "shared");
    ASSERT_TRUE(here->synchronize());
    runUntilIdle();
    EXPECT_EQ(here->stringForKey("shared"), "from here");
    EXPECT_TRUE(changedKeysOf(heard.take()).empty());
    ASSERT_TRUE(there->synchronize());
    EXPECT_EQ(there->stringForKey("shared"), "from here") << "the later write wins";
}

TEST_F(KeyValueStoreTest, AWriterKilledBeforeTheRenameLeavesTheOldFile) {
    auto writer = Store::make(CloudContainer::make(cloud));
    writer->setObject("old", "value");
    ASSERT_TRUE(writer->synchronize());

    // Affects one write only: the next synchronize() fails, and the one after it succeeds without
    // any reset.
    writer->interruptNextWriteBeforeRenameForTesting();
    writer->setObject("new", "value");
    EXPECT_FALSE(writer->synchronize());
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(
        inCloud(CloudContainer::kPrivateFolderName));
    ASSERT_TRUE(names);
    EXPECT_TRUE(std::any_of(names->begin(), names->end(), [](const std::string& name) {
        return name.starts_with(".KeyValueStore.plist.");
    })) << "the dead writer's temporary file is there";
    // Read through a fresh store, because the writer's own answer would not prove what the file
    // holds.
    EXPECT_EQ(Store::make(CloudContainer::make(cloud))->stringForKey("value"), "old");

    ASSERT_TRUE(writer->synchronize()) << "the change stayed marked";
    EXPECT_EQ(Store::make(CloudContainer::make(cloud))->stringForKey("value"), "new");
    names = FileManager::defaultManager().contentsOfDirectoryAtPath(
        inCloud(CloudContainer::kPrivateFolderName));
    EXPECT_FALSE(std::any_of(names->begin(), names->end(), [](const std::string& name) {
        return name.starts_with(".KeyValueStore.plist.");
    })) << "the next writer removes it";
}

TEST_F(KeyValueStoreTest, ADamagedFileIsKeptAsideAndReplaced) {
    auto store = Store::make(CloudContainer::make(cloud));
    store->setObject("kept", "mine");
    ASSERT_TRUE(store->synchronize());
    writeFile(storeFile(), "bplist00 this is no property list");

    // Succeeds although the file is unreadable: the damaged bytes move to another name, and the
    // file is written again from the values the store still holds.
    EXPECT_TRUE(store->synchronize());
    EXPECT_NE(store->damagedFileReport().find("is damaged"), std::string::npos);
    auto aside = FileManager::defaultManager().contentsAtPath(
        inCloud(std::string(CloudContainer::kPrivateFolderName) + "/KeyValueStore.damaged.plist"));
    ASSERT_TRUE(aside);
    EXPECT_EQ(stringView(*aside), "bplist00 this is no property list");
    EXPECT_EQ(store->stringForKey("mine"), "kept");
    EXPECT_EQ(Store::make(CloudContainer::make(cloud))->stringForKey("mine"), "kept");

    // Damages the file a second time. The newcomer has no values of its own to restore, so it
    // starts empty, and the new copy gets the suffix -2 because the first name is already taken.
    writeFile(storeFile(), "<plist>");
    auto newcomer = Store::make(CloudContainer::make(cloud));
    EXPECT_TRUE(newcomer->dictionaryRepresentation().empty());
    EXPECT_NE(newcomer->damagedFileReport().find("KeyValueStore.damaged-2.plist"),
              std::string::npos);
}

TEST_F(KeyValueStoreTest, AValueNoFileCanHoldIsRefused) {
    auto store = Store::make(CloudContainer::make(cloud));
    std::string error;
    // The refusal comes from setObject() itself, not from a later synchronize(). The error names
    // the key, and the value is not kept.
    EXPECT_FALSE(store->setObject(Date(4102444800), "date", &error)); // 2100
    EXPECT_NE(error.find("'date'"), std::string::npos) << error;
    EXPECT_FALSE(store->objectForKey("date"));
}

TEST_F(KeyValueStoreTest, WithoutItsFolderTheStoreAnswersItsLastValuesAndWritesFail) {
    auto container = CloudContainer::make(cloud);
    auto store = Store::make(container);
    store->setObject("EUR", "Currency");
    ASSERT_TRUE(store->synchronize());
    // Lies beside the cloud folder in the same temporary folder, so a plain rename can take the
    // folder away and bring it back.
    const std::string moved = folder.path("moved");
    ASSERT_EQ(::rename(cloud.c_str(), moved.c_str()), 0);

    EXPECT_EQ(store->stringForKey("Currency"), "EUR");
    store->setObject("USD", "Currency");
    EXPECT_FALSE(store->synchronize());
    EXPECT_NE(store->lastError().find("cannot be reached"), std::string::npos)
        << store->lastError();
    // A scan that finds no folder must neither drop the unwritten change nor bring back the old
    // value.
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(store->stringForKey("Currency"), "USD");

    ASSERT_EQ(::rename(moved.c_str(), cloud.c_str()), 0);
    advance(CloudContainer::kScanInterval); // the scan writes the kept change
    EXPECT_EQ(Store::make(CloudContainer::make(cloud))->stringForKey("Currency"), "USD");
    // A successful write clears the error left by the failed one.
    EXPECT_EQ(store->lastError(), "");
}

TEST_F(KeyValueStoreTest, WithoutAFolderSetNothingIsWritten) {
    // Without a folder the store still works in memory: the value can be read back, while
    // synchronize() fails and says why.
    auto store = Store::make(CloudContainer::make(std::nullopt));
    store->setObject(1, "key");
    EXPECT_FALSE(store->synchronize());
    EXPECT_NE(store->lastError().find("no cloud folder is set"), std::string::npos);
    EXPECT_EQ(store->longLongForKey("key"), 1);
}

} // namespace
