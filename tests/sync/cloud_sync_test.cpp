// The cloud change-file sync: two devices over one shared folder converge; first-run mode; the
// names of change files; received files that are not what they say; pushes cut short; a folder
// that goes away.
#include "sync/cloud_devices_fixture.h"

#include "logic/accounts/balance_logic.h"
#include "logic/import/ofx_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/ofx.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/transaction.h"
#include "sync/cloud_change_names.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_shared.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <set>

namespace ledrix::testing {
namespace {

constexpr double kPushInterval = 60;

class CloudSyncTest : public CloudDevicesTest {
protected:
    CloudDevice& phone() { return device(0); }
    CloudDevice& tablet() { return device(1); }
    void twoDevices() {
        addDevice("phone");
        addDevice("tablet");
        ASSERT_TRUE(start(phone()));
        ASSERT_TRUE(start(tablet()));
    }
    void twoPushIntervals() { advance(2 * kPushInterval); }
    std::string payeeName(CloudDevice& device, const std::string& key) {
        return scalar(device, "SELECT name FROM payee WHERE primaryKey='" + key + "'");
    }
    void renamePayee(CloudDevice& device, const std::string& key, const std::string& name) {
        use(device);
        auto payees = device.store->getLogicForType<Payee>();
        auto payee = std::dynamic_pointer_cast<Payee>(payees->getObject(key));
        ASSERT_TRUE(payee);
        payee->setName(name);
        ASSERT_TRUE(payees->editObject(payee));
    }
    std::string changeFile(const std::string& key) {
        return platform::appendingPathComponent(containerProfileFolder(),
                                                CloudChangeFileName::forKey(key));
    }
    // The action of the change the folder holds of an item (0: none readable).
    int folderAction(const std::string& key) {
        platform::ArchiveClassAllowList allowed = referenceArchiveClassAllowList();
        allowed.insert("Sync");
        auto change = SyncLogic::readObject(changeFile(key), allowed).recordAs<Sync>();
        return change ? change->action : 0;
    }
    // The name of the payee whose change the folder holds.
    std::string folderPayeeName(const std::string& key) {
        platform::ArchiveClassAllowList allowed = referenceArchiveClassAllowList();
        allowed.insert("Sync");
        auto change = SyncLogic::readObject(changeFile(key), allowed).recordAs<Sync>();
        auto payee = change ? std::dynamic_pointer_cast<Payee>(change->object) : nullptr;
        return payee ? payee->name() : "<none>";
    }
    static void setFileDate(const std::string& path, double secondsSince1970) {
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSince1970);
        times[0].tv_usec = times[1].tv_usec = 0;
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    // Every byte of the folder, to look for a secret in it.
    static std::string everyByteUnder(const std::string& path) {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                if (auto bytes = platform::FileManager::defaultManager().contentsAtPath(
                        entry.path().string()))
                    all.append(bytes->begin(), bytes->end());
        return all;
    }
};

TEST(CloudChangeFileName, KeysBecomeNamesOnlyThroughTheEncoding) {
    const std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";
    const std::string ofxKey = "ACCT-1#../../etc/passwd#" + uuid;
    const std::string longKey = "ACCT#" + std::string(295, 'x');
    struct Case {
        const char* name;
        std::string key;
        bool readable; // the name gives the key back
    };
    const Case cases[] = {
        {"a UUID keeps its name", uuid, true},
        {"a bank key with separators and dots", ofxKey, true},
        {"a key of 300 characters", longKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = CloudChangeFileName::forKey(c.key);
        EXPECT_LE(name.size(), CloudChangeFileName::kMaximumReadableNameLength);
        EXPECT_LE(1 + name.size() + platform::kPartialFileMarker.size() + 36, 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        EXPECT_TRUE(name.ends_with(".data"));
        EXPECT_TRUE(CloudChangeFileName::nameMatchesKey(name, c.key));
        bool isDigest = false;
        auto key = CloudChangeFileName::keyOf(name, &isDigest);
        EXPECT_EQ(key.has_value(), c.readable);
        EXPECT_EQ(isDigest, !c.readable);
        if (key) {
            EXPECT_EQ(*key, c.key);
        }
    }
    EXPECT_EQ(CloudChangeFileName::forKey(uuid), uuid + ".data");
    EXPECT_EQ(CloudChangeFileName::forKey(longKey).front(), '~');
    for (const char* foreign : {"notes.txt", ".data", "~abc.data", "_zz.data", "a b.data"})
        EXPECT_FALSE(CloudChangeFileName::keyOf(foreign)) << foreign;
}

TEST_F(CloudSyncTest, ChangesOfEachDeviceReachTheOtherWithinTwoPushIntervals) {
    twoDevices();
    auto grocer = addPayee(phone(), "Grocer");
    auto wallet = addAccount(tablet(), "Wallet");
    twoPushIntervals();
    EXPECT_EQ(payeeName(tablet(), grocer->primaryKey()), "Grocer");
    EXPECT_EQ(
        scalar(phone(), "SELECT name FROM balance WHERE primaryKey='" + wallet->primaryKey() + "'"),
        "Wallet");

    // Conflicting edits: the later one wins on both devices.
    renamePayee(phone(), grocer->primaryKey(), "Grocer (phone)");
    advance(5);
    renamePayee(tablet(), grocer->primaryKey(), "Grocer (tablet)");
    twoPushIntervals();
    EXPECT_EQ(payeeName(phone(), grocer->primaryKey()), "Grocer (tablet)");
    EXPECT_EQ(payeeName(tablet(), grocer->primaryKey()), "Grocer (tablet)");

    // The same second: the change the folder held first wins on both devices; the tablet,
    // whose push found it there, takes it in place of its own.
    renamePayee(phone(), grocer->primaryKey(), "Same second (phone)");
    runUntilIdle();
    renamePayee(tablet(), grocer->primaryKey(), "Same second (tablet)");
    runUntilIdle();
    EXPECT_EQ(payeeName(tablet(), grocer->primaryKey()), "Same second (phone)");
    twoPushIntervals();
    EXPECT_EQ(payeeName(phone(), grocer->primaryKey()), "Same second (phone)");
    EXPECT_EQ(payeeName(tablet(), grocer->primaryKey()), "Same second (phone)");
    // A second change within that second on the device whose push is in the folder replaces
    // its own push: a device never loses its own later change to its earlier one.
    renamePayee(phone(), grocer->primaryKey(), "Same second again (phone)");
    runUntilIdle();
    EXPECT_EQ(payeeName(phone(), grocer->primaryKey()), "Same second again (phone)");
    EXPECT_EQ(folderPayeeName(grocer->primaryKey()), "Same second again (phone)");
    renamePayee(tablet(), grocer->primaryKey(), "Settled");
    advance(1);
    twoPushIntervals();

    // A plan line made on one device and deleted on the other.
    use(phone());
    auto food = phone().store->getLogicForType<Categories>()->arrayOutcomeCategory().front();
    auto plans = phone().store->getLogicForType<PlanItem>();
    auto line = std::make_shared<PlanItem>();
    ASSERT_TRUE(plans->savePlanItem(line, food, 200, nullptr, nullptr, phone().store->currency,
                                    platform::Date::now(), std::nullopt, Periodicity()));
    twoPushIntervals();
    const std::string lineCount =
        "SELECT count(*) FROM planItem WHERE primaryKey='" + line->primaryKey() + "'";
    ASSERT_EQ(scalar(tablet(), lineCount), "1");
    use(tablet());
    auto tabletPlans = tablet().store->getLogicForType<PlanItem>();
    ASSERT_TRUE(tabletPlans->deleteObject(tabletPlans->planItem(line->primaryKey())));
    twoPushIntervals();
    EXPECT_EQ(scalar(phone(), lineCount), "0");

    // The default currency changed on one device.
    for (CloudDevice* device : {&phone(), &tablet()})
        addCurrency(*device, "EUR");
    use(phone());
    auto currencies = phone().store->getLogicForType<Currency>();
    ASSERT_TRUE(currencies->editDefaultCurrency(currencies->currency("EUR")));
    twoPushIntervals();
    EXPECT_EQ(scalar(tablet(), "SELECT key FROM currency WHERE isDefault = 1"), "EUR");

    EXPECT_EQ(books(phone()), books(tablet()));

    // A bank password never reaches the folder.
    use(phone());
    auto account = phone().store->getLogicForType<Balance>()->account(wallet->primaryKey());
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->setOfxPassword(std::string("Pa55-Bank-Secret")));
    account->ofx().user = "someone";
    ASSERT_TRUE(phone().store->getLogicForType<Balance>()->editObject(account));
    twoPushIntervals();
    secrets.push_back("Pa55-Bank-Secret");
    EXPECT_NE(everyByteUnder(cloudFolder).find("someone"), std::string::npos)
        << "the account travelled";
}

TEST_F(CloudSyncTest, ARestartSendsOnlyWhatWasNotSentAndNeverPutsAnOlderChangeBack) {
    addDevice("phone");
    addDevice("tablet");
    for (CloudDevice* device : {&phone(), &tablet()}) {
        device->profile->setAllDataSendToiCloud(false); // as the cloud switch leaves it
        ASSERT_TRUE(start(*device));
        // Stored as soon as the unsent changes were archived, though the query runs later.
        EXPECT_EQ(device->storedAllSent, std::optional<bool>(true));
    }
    auto account = addAccount(phone(), "Wallet");
    auto transaction = book(phone(), 12, account->primaryKey());
    twoPushIntervals();
    const std::string action =
        "SELECT action FROM sync WHERE itemId='" + transaction->primaryKey() + "'";
    ASSERT_EQ(scalar(tablet(), action), "1");

    // The transaction is deleted on the phone while the tablet is closed; the tablet then starts
    // with its whole journal to send (as after the cloud switch went off and on).
    tablet().cloud->stopiCloud();
    advance(5);
    use(phone());
    auto transactions = phone().store->getLogicForType<Transaction>();
    ASSERT_TRUE(transactions->deleteObject(transactions->transaction(transaction->primaryKey())));
    runUntilIdle();
    ASSERT_EQ(scalar(phone(), action), "3");
    tablet().profile->setAllDataSendToiCloud(false);
    tablet().profile->setDateLastSendiCloud(std::nullopt);
    ASSERT_TRUE(start(tablet()));
    twoPushIntervals();
    EXPECT_EQ(folderAction(transaction->primaryKey()), 3)
        << "the older change went up over the newer";
    EXPECT_EQ(scalar(tablet(), action), "3");
    EXPECT_EQ(books(tablet()), books(phone()));
    EXPECT_EQ(filesIn(tablet().stagingFolder()), std::vector<std::string>{});

    // Marked all sent, the next start sends nothing: no file of the folder changes.
    tablet().cloud->stopiCloud();
    std::map<std::string, std::filesystem::file_time_type> dates;
    for (const auto& name : filesIn(containerProfileFolder()))
        dates[name] = std::filesystem::last_write_time(containerProfileFolder() + "/" + name);
    advance(5);
    ASSERT_TRUE(start(tablet()));
    twoPushIntervals();
    for (const auto& [name, date] : dates)
        EXPECT_EQ(std::filesystem::last_write_time(containerProfileFolder() + "/" + name), date)
            << name;
}

TEST_F(CloudSyncTest, AStagedChangeIsNotReplacedByAnOlderOneOfTheFirstRunFolder) {
    twoDevices();
    auto payee = addPayee(phone(), "Grocer");
    twoPushIntervals();
    // The folder cannot be reached: the tablet's rename stays staged.
    tablet().container->setForcedUnavailableForTesting(true);
    const auto older = tablet().journal->getSync(payee->primaryKey());
    advance(5);
    renamePayee(tablet(), payee->primaryKey(), "Renamed");
    runUntilIdle();
    ASSERT_EQ(filesIn(tablet().stagingFolder()).size(), 1u);
    // An older change of the payee waits in the first-run folder (an archive before a
    // replacement, say) and is applied.
    use(tablet());
    auto olderPayee = std::make_shared<Payee>();
    olderPayee->setPrimaryKey(payee->primaryKey());
    olderPayee->setName("Grocer");
    older->object = olderPayee;
    tablet().cloud->sendToLocal(older);
    tablet().cloud->writeToBaseFromFirstRun();
    runUntilIdle();
    tablet().container->setForcedUnavailableForTesting(false);
    twoPushIntervals();
    EXPECT_EQ(folderPayeeName(payee->primaryKey()), "Renamed");
    EXPECT_EQ(payeeName(phone(), payee->primaryKey()), "Renamed");
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "Renamed");
}

TEST_F(CloudSyncTest, ClocksAheadOfTheFolderStillMeetAfterOnePushAndOnePoll) {
    // The devices' clocks run an hour ahead of the folder's file dates.
    platform::Clock::useVirtualClock(platform::Date(double(::time(nullptr)) + 3600));
    twoDevices();
    auto payee = addPayee(phone(), "Grocer");
    advance(platform::CloudContainer::kScanInterval);
    ASSERT_EQ(payeeName(tablet(), payee->primaryKey()), "Grocer");
    // A conflicting change: the later one, five seconds later, wins on both whichever device
    // makes it.
    auto conflict = [&](CloudDevice& first, CloudDevice& later, const std::string& name) {
        renamePayee(first, payee->primaryKey(), "Older");
        runUntilIdle();
        advance(5);
        renamePayee(later, payee->primaryKey(), name);
        runUntilIdle();
        advance(platform::CloudContainer::kScanInterval);
        EXPECT_EQ(payeeName(phone(), payee->primaryKey()), name);
        EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), name);
    };
    conflict(phone(), tablet(), "Tablet");
    conflict(tablet(), phone(), "Phone");
}

// Whether a received change is taken depends on its own date, never on the time of its file:
// that time is set by whatever carried the file and seen through the receiver's own clock. A
// makes two payees, C renames them later, and the renames reach the folder with a time before
// the date of A's changes; every device ends with C's names, restarted too.
TEST_F(CloudSyncTest, AnEditIsTakenWhateverTimeItsFileCarries) {
    enum class Delivery { SeenTenMinutesEarlier, CopiedThenRenamed };
    struct Mode {
        const char* name;
        double clocksAhead; // of the real time, for every device
        Delivery delivery;
        bool receiverJoinsLater; // B starts once A's changes are in the folder
    };
    const Mode modes[] = {
        {"the receiver's clock ten minutes behind", 0, Delivery::SeenTenMinutesEarlier, false},
        {"the writer's clock ahead, the file delivered again by a copy renamed into place", 600,
         Delivery::CopiedThenRenamed, false},
        {"the same to a device that joins after the first changes", 600,
         Delivery::CopiedThenRenamed, true},
    };
    int round = 0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const std::string suffix = "-" + std::to_string(++round);
        platform::Clock::useVirtualClock(
            platform::Date(double(::time(nullptr)) + mode.clocksAhead));
        const std::string cloud = folder.path("cloud" + suffix);
        std::filesystem::create_directories(cloud);
        auto fileOf = [&](const std::string& key) {
            return containerProfileFolder(cloud) + "/" + CloudChangeFileName::forKey(key);
        };
        CloudDevice& a = addDevice("a" + suffix, cloud);
        CloudDevice& c = addDevice("c" + suffix, cloud);
        CloudDevice* b = mode.receiverJoinsLater ? nullptr : &addDevice("b" + suffix, cloud);
        for (CloudDevice* device : {&a, &c, b}) {
            if (device) {
                ASSERT_TRUE(start(*device));
            }
        }
        const std::string rent = addPayee(a, "Rent 103")->primaryKey();
        const std::string power = addPayee(a, "Power 104")->primaryKey();
        twoPushIntervals();
        if (!b) {
            b = &addDevice("b" + suffix, cloud);
            ASSERT_TRUE(start(*b));
            advance(10);
        }
        ASSERT_EQ(payeeName(*b, rent), "Rent 103");
        ASSERT_EQ(payeeName(c, power), "Power 104");

        advance(30);
        renamePayee(c, rent, "Rent 133");
        renamePayee(c, power, "Power 144");
        runUntilIdle(); // pushed at once; the others look at the folder at their next scan
        for (const std::string& key : {rent, power}) {
            const std::string path = fileOf(key);
            struct stat status;
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            if (mode.delivery == Delivery::SeenTenMinutesEarlier) {
                setFileDate(path, double(status.st_mtim.tv_sec) - 600);
            } else {
                std::filesystem::copy_file(path, path + ".arriving");
                ASSERT_EQ(::rename((path + ".arriving").c_str(), path.c_str()), 0);
            }
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            // Against the fine clock: a file's time can run ahead of the coarse one ::time reads.
            const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
            ASSERT_LT(double(status.st_mtim.tv_sec), double(now) + 1)
                << "the file's time lies before the date of A's change";
        }
        twoPushIntervals();
        for (CloudDevice* device : {&a, b, &c}) {
            SCOPED_TRACE(device->name);
            EXPECT_EQ(payeeName(*device, rent), "Rent 133");
            EXPECT_EQ(payeeName(*device, power), "Power 144");
            EXPECT_EQ(books(*device), books(c));
        }
        b->cloud->stopiCloud();
        ASSERT_TRUE(start(*b));
        advance(10);
        EXPECT_EQ(payeeName(*b, rent), "Rent 133");
        for (CloudDevice* device : {&a, b, &c})
            device->cloud->stopiCloud();
        runUntilIdle();
    }
}

TEST_F(CloudSyncTest, ATransactionWhoseAccountArrivesLaterIsAppliedOnceTheAccountIsThere) {
    twoDevices();
    auto account = addAccount(phone(), "Savings");
    runUntilIdle();
    // The account's file is held back (its device is slow to upload it).
    const std::string accountFile = changeFile(account->primaryKey());
    ASSERT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(accountFile));
    const std::string heldBack = folder.path("held-back.data");
    ASSERT_EQ(::rename(accountFile.c_str(), heldBack.c_str()), 0);
    auto transaction = book(phone(), 42, account->primaryKey());
    twoPushIntervals();
    const std::string count =
        "SELECT count(*) FROM transactions WHERE primaryKey='" + transaction->primaryKey() + "'";
    EXPECT_EQ(scalar(tablet(), count), "0");

    ASSERT_EQ(::rename(heldBack.c_str(), accountFile.c_str()), 0);
    twoPushIntervals();
    EXPECT_EQ(scalar(tablet(), count), "1");
    EXPECT_EQ(books(phone()), books(tablet()));
}

TEST_F(CloudSyncTest, AChangeReachesTheContainerAtOnceWhenNoPushRuns) {
    addDevice("phone");
    ASSERT_TRUE(start(phone()));
    auto payee = addPayee(phone(), "Grocer");
    runUntilIdle(); // no time passes: no timer fired
    EXPECT_TRUE(
        platform::FileManager::defaultManager().fileExistsAtPath(changeFile(payee->primaryKey())));
    EXPECT_EQ(filesIn(phone().stagingFolder()), std::vector<std::string>{});

    // A change whose record carries another key than its item key goes under the record's key.
    auto other = addPayee(phone(), "Other");
    auto change = phone().journal->getSync(other->primaryKey());
    ASSERT_TRUE(change);
    change->itemId = "0B0B0B0B-0000-4000-8000-000000000000";
    change->object = other;
    std::filesystem::remove(changeFile(other->primaryKey()));
    phone().cloud->sendToiCloud(change);
    runUntilIdle();
    EXPECT_TRUE(
        platform::FileManager::defaultManager().fileExistsAtPath(changeFile(other->primaryKey())));
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(
        changeFile("0B0B0B0B-0000-4000-8000-000000000000")));
}

// The archive of a joining device writes each change under its record's lock while encoding a
// category reads its sub-categories through the books; a save holds the books' write lock when its
// change goes out under the same record's lock. Both at once, many times, must never wait for each
// other: a hang stops the suite here rather than blocking it.
TEST_F(CloudSyncTest, ArchivingAndSavingTheSameRecordAtOnceNeverWaitForEachOther) {
    addDevice("phone");
    ASSERT_TRUE(start(phone()));
    use(phone());
    auto categories = phone().store->getLogicForType<Categories>();
    auto travel = std::make_shared<Categories>();
    travel->setName("Travel");
    ASSERT_TRUE(categories->addObject(travel));
    runUntilIdle();
    const std::string key = travel->primaryKey();
    constexpr int kRounds = 200;

    // The account-sync queue archiving the books: each change carries a category read afresh, so
    // every encoding asks the books for its sub-categories.
    auto archive = std::async(std::launch::async, [&] {
        for (int round = 0; round < kRounds; ++round) {
            auto fresh = std::make_shared<Categories>();
            fresh->setPrimaryKey(key);
            fresh->setName("Travel");
            auto change = std::make_shared<Sync>();
            change->itemId = key;
            change->tableName = "category";
            change->action = SyncAction::Edited;
            change->systemDate = platform::Date::now();
            change->object = fresh;
            phone().cloud->sendToLocal(change);
        }
    });
    // The user saving: the books' write lock is held around the save, as a transaction's posting
    // holds it around its row, so the change goes out with the lock held.
    auto save = std::async(std::launch::async, [&] {
        auto store = phone().store;
        for (int round = 0; round < kRounds; ++round) {
            auto writing = store->lockForWriting();
            categories->editObject(travel);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (auto* work : {&archive, &save})
        if (work->wait_until(deadline) != std::future_status::ready) {
            // The two hold each other's lock: nothing can end the test cleanly.
            std::fprintf(stderr, "the archive and the save wait for each other's lock\n");
            std::abort();
        }
    archive.get();
    save.get();
    runUntilIdle();
    EXPECT_TRUE(
        platform::FileManager::defaultManager().fileExistsAtPath(platform::appendingPathComponent(
            phone().firstRunFolder(), CloudChangeFileName::forKey(key))));
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(changeFile(key)));
}

TEST_F(CloudSyncTest, ASmallProfileIsArchivedWholeIntoTheFirstRunFolder) {
    struct Case {
        const char* name;
        int transactions;
        bool archived;
    };
    const Case cases[] = {{"99 transactions", 99, true}, {"100 transactions", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudDevice& device = addDevice(c.name == std::string("99 transactions") ? "small" : "big");
        device.cloudSwitch = false; // the books were made before the cloud was used
        auto account = addAccount(device, "Wallet");
        auto transactions = device.store->getLogicForType<Transaction>();
        while (transactions->getStatisticRegisteredTransactionsCount(std::nullopt, std::nullopt) <
               c.transactions)
            book(device, 1, account->primaryKey());
        device.cloudSwitch = true;
        device.profile->setTypeDownloadDatabase(0);
        ASSERT_TRUE(start(device));
        ASSERT_EQ(filesIn(device.firstRunFolder()), std::vector<std::string>{});
        device.cloud->archiveLocalIfSmallData();
        runUntilIdle();
        const auto archived = filesIn(device.firstRunFolder());
        if (!c.archived) {
            EXPECT_EQ(archived, std::vector<std::string>{});
            EXPECT_TRUE(device.profile->allDataSendToiCloud());
            continue;
        }
        EXPECT_NE(std::find(archived.begin(), archived.end(),
                            CloudChangeFileName::forKey(account->primaryKey())),
                  archived.end());
        EXPECT_GE(archived.size(), std::size_t(c.transactions) + 1); // and the account
        EXPECT_TRUE(device.profile->allDataSendToiCloud());
        EXPECT_FALSE(device.profile->dateLastSendiCloud());
    }
}

TEST_F(CloudSyncTest, TheDefaultCurrencyFollowsTheKeyValueEntryOnlyToACurrencyItHas) {
    twoDevices();
    addCurrency(tablet(), "EUR");
    auto elsewhere =
        platform::UbiquitousKeyValueStore::make(platform::CloudContainer::make(cloudFolder));
    auto publish = [&](const std::string& code) {
        auto entries = elsewhere->dictionaryForKey(kCloudProfileKey)
                           .value_or(platform::PropertyListDictionary{});
        entries.set("Currency", code);
        ASSERT_TRUE(elsewhere->setObject(entries, kCloudProfileKey));
        ASSERT_TRUE(elsewhere->synchronize());
        advance(10);
    };
    const std::string defaultCode = "SELECT key FROM currency WHERE isDefault = 1";
    publish("XYZ");
    EXPECT_EQ(scalar(tablet(), defaultCode), "USD");
    publish("EUR");
    EXPECT_EQ(scalar(tablet(), defaultCode), "EUR");
    EXPECT_EQ(scalar(phone(), defaultCode), "USD") << "the phone has no such currency";
}

TEST_F(CloudSyncTest, FirstRunModeWritesLocallyAndAppliesTheFolderAfterTheReplacement) {
    addDevice("phone");
    // The account was made before the cloud was switched on: only its transaction takes it
    // into the first-run folder.
    phone().cloudSwitch = false;
    auto account = addAccount(phone(), "Wallet");
    phone().cloudSwitch = true;
    phone().profile->setTypeDownloadDatabase(0);
    ASSERT_TRUE(start(phone()));
    ASSERT_EQ(filesIn(phone().firstRunFolder()), std::vector<std::string>{});
    auto transaction = book(phone(), 12, account->primaryKey());
    auto payee = addPayee(phone(), "Grocer");
    advance(2 * kPushInterval);
    // Nothing pushed; the transaction brought its account along.
    EXPECT_EQ(filesIn(containerProfileFolder()), std::vector<std::string>{});
    const auto firstRun = filesIn(phone().firstRunFolder());
    for (const auto& key : {account->primaryKey(), transaction->primaryKey(), payee->primaryKey()})
        EXPECT_NE(std::find(firstRun.begin(), firstRun.end(), CloudChangeFileName::forKey(key)),
                  firstRun.end())
            << key;

    // The books are replaced by the cloud's copy (here: empty books of another device), the
    // profile is in step, and the first-run folder is applied, staged and removed.
    ASSERT_TRUE(phone().cloud->isRunning());
    phone().cloud->stopiCloud();
    auto& replacement = addDevice("replacement");
    std::filesystem::remove_all(replacement.documents + "/.firstRunPath");
    std::filesystem::create_directories(replacement.documents);
    std::filesystem::copy(phone().documents + "/.firstRunPath",
                          replacement.documents + "/.firstRunPath",
                          std::filesystem::copy_options::recursive);
    use(replacement);
    replacement.cloud->writeToBaseFromFirstRun();
    runUntilIdle();
    EXPECT_EQ(payeeName(replacement, payee->primaryKey()), "Grocer");
    EXPECT_EQ(scalar(replacement, "SELECT count(*) FROM transactions WHERE primaryKey='" +
                                      transaction->primaryKey() + "'"),
              "1");
    EXPECT_EQ(filesIn(replacement.firstRunFolder()), std::vector<std::string>{});
    ASSERT_TRUE(start(replacement));
    twoPushIntervals();
    EXPECT_EQ(filesIn(replacement.stagingFolder()), std::vector<std::string>{});
    const auto pushed = filesIn(containerProfileFolder());
    for (const auto& key : {account->primaryKey(), transaction->primaryKey(), payee->primaryKey()})
        EXPECT_NE(std::find(pushed.begin(), pushed.end(), CloudChangeFileName::forKey(key)),
                  pushed.end())
            << key;
}

TEST_F(CloudSyncTest, AFileDatedBeforeTheJournalIsReadAndNewerVersionsWarnOnce) {
    twoDevices();
    auto payee = addPayee(phone(), "Grocer");
    twoPushIntervals();
    ASSERT_EQ(payeeName(tablet(), payee->primaryKey()), "Grocer");

    // A file holding a newer change, whose time is not later than the journal row, is read
    // and its change taken.
    tablet().cloud->stopiCloud();
    renamePayee(phone(), payee->primaryKey(), "Renamed");
    runUntilIdle();
    const auto journalDate = tablet().journal->getSync(payee->primaryKey())->systemDate;
    setFileDate(changeFile(payee->primaryKey()), journalDate->timeIntervalSince1970());
    ASSERT_TRUE(start(tablet()));
    advance(10);
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "Renamed");

    // Files of a newer data version are not applied; the warning shows once per activation.
    auto settings = std::make_shared<BaseSettingsHandler>(folder.path("settings.plist"));
    BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
    phone().store->info.versionNumber = 55;
    addPayee(phone(), "From the future");
    addPayee(phone(), "Also from the future");
    twoPushIntervals();
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE name LIKE '%future'"), "0");
    EXPECT_EQ(tablet().versionWarnings, 1);
    settings->setShowiCloudVersionWarning(false); // back in the foreground
    addPayee(phone(), "Once more from the future");
    twoPushIntervals();
    EXPECT_EQ(tablet().versionWarnings, 2);
    BaseSettingsHandler::setDefaultBaseSettingHandler({});
}

// The received files of one parse are merged in batches; a record whose write fails half-way
// (its row written, its journal row refused) leaves nothing of itself, and the others of its
// batch stay merged.
TEST_F(CloudSyncTest, ARecordThatFailsInABatchLeavesNothingAndTheOthersStayMerged) {
    twoDevices();
    tablet().cloud->stopiCloud();
    auto first = addPayee(phone(), "First");
    auto refused = addPayee(phone(), "Refused");
    auto last = addPayee(phone(), "Last");
    twoPushIntervals();
    ASSERT_TRUE(tablet().store->execute(
        "CREATE TRIGGER refuseJournal BEFORE INSERT ON `sync` WHEN NEW.itemId='" +
        refused->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_TRUE(start(tablet()));
    advance(10);
    for (const auto& merged : {first, last}) {
        EXPECT_EQ(payeeName(tablet(), merged->primaryKey()), merged->name());
        EXPECT_TRUE(tablet().journal->getSync(merged->primaryKey()));
    }
    EXPECT_EQ(payeeName(tablet(), refused->primaryKey()), "<none>");
    EXPECT_FALSE(tablet().journal->getSync(refused->primaryKey()));
    EXPECT_FALSE(tablet().store->getObject(refused->primaryKey()));

    // Its next change is merged once the journal takes it.
    ASSERT_TRUE(tablet().store->execute("DROP TRIGGER refuseJournal"));
    advance(2);
    renamePayee(phone(), refused->primaryKey(), "Refused no more");
    twoPushIntervals();
    EXPECT_EQ(payeeName(tablet(), refused->primaryKey()), "Refused no more");
}

// The files of a batch are merged together; when the write of one of them fails, the batch is
// merged again file by file, so that the failed files take nothing else with them: every other
// file of the batch is merged in that same parse, listed, and remembered as read, and the failed
// ones are not, so that the next start reads them again.
TEST_F(CloudSyncTest, FilesWhoseWritesFailLeaveTheRestOfTheirBatchMergedInTheSameParse) {
    twoDevices();
    tablet().cloud->stopiCloud();
    std::vector<std::shared_ptr<Payee>> payees;
    for (int number = 0; number < 40; ++number)
        payees.push_back(addPayee(phone(), "Payee " + std::to_string(number)));
    twoPushIntervals();
    const std::set<std::size_t> refused = {5, 30};
    std::string refusedKeys;
    for (std::size_t index : refused)
        refusedKeys += (refusedKeys.empty() ? "'" : ",'") + payees[index]->primaryKey() + "'";
    ASSERT_TRUE(tablet().store->execute(
        "CREATE TRIGGER refusePayee BEFORE INSERT ON `payee` WHEN NEW.primaryKey IN (" +
        refusedKeys + ") BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_TRUE(start(tablet()));
    advance(10);
    auto listed = tablet().store->getLogicForType<Payee>()->arrayObject();
    for (std::size_t index = 0; index < payees.size(); ++index) {
        const auto& payee = payees[index];
        SCOPED_TRACE(payee->name());
        const bool merged = refused.count(index) == 0;
        EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), merged ? payee->name() : "<none>");
        EXPECT_EQ(tablet().journal->getSync(payee->primaryKey()) != nullptr, merged);
        EXPECT_EQ(std::any_of(listed.begin(), listed.end(),
                              [&](const auto& record) {
                                  return record->primaryKey() == payee->primaryKey();
                              }),
                  merged);
        EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM cloudChangeFileRead WHERE name='" +
                                       CloudChangeFileName::forKey(payee->primaryKey()) + "'"),
                  merged ? "1" : "0");
    }
}

// A parse that takes in many files tells the screens once per commit: not once or twice per
// record, each a main-queue item (a first download of 100,000 files would queue 200,000).
TEST_F(CloudSyncTest, AParseOfManyFilesTellsTheMainQueueOncePerCommit) {
    twoDevices();
    tablet().cloud->stopiCloud();
    constexpr int kPayees = 150;
    for (int number = 0; number < kPayees; ++number)
        addPayee(phone(), "Payee " + std::to_string(number));
    twoPushIntervals();
    const std::uint64_t before = platform::Queue::mainQueuePostCount();
    ASSERT_TRUE(start(tablet()));
    advance(10);
    EXPECT_EQ(scalar(tablet(), "SELECT count(*) FROM payee WHERE name LIKE 'Payee %'"),
              std::to_string(kPayees));
    EXPECT_LT(platform::Queue::mainQueuePostCount() - before, std::uint64_t(kPayees / 5));
}

TEST_F(CloudSyncTest, KeysThatAreNotFileNamesRoundTripAndCraftedFilesAreSkipped) {
    twoDevices();
    auto account = addAccount(phone(), "Checking");
    twoPushIntervals();
    // Statement lines (keys "ACCT#FITID#account") and records under such keys travel under the
    // encoded names and come back out as the same keys.
    const std::vector<std::string> fitIds = {"2013/01/../x", std::string(280, '7')};
    use(phone());
    auto ofxLogic = phone().store->getLogicForType<Ofx>();
    std::vector<std::string> keys;
    for (const auto& fitId : fitIds) {
        const std::string key = "ACCT-1#" + fitId + "#" + account->primaryKey();
        keys.push_back(key);
        auto line = std::make_shared<Ofx>();
        line->setPrimaryKey(key);
        ASSERT_TRUE(ofxLogic->addObject(line));
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(key + "-payee");
        payee->setName("Payee of " + fitId.substr(0, 10));
        ASSERT_TRUE(phone().store->getLogicForType<Payee>()->addObject(payee));
    }
    twoPushIntervals();
    for (const auto& key : keys) {
        SCOPED_TRACE(key.size());
        auto allowed = referenceArchiveClassAllowList();
        allowed.insert("Sync");
        auto change = SyncLogic::readObject(changeFile(key), allowed).recordAs<Sync>();
        ASSERT_TRUE(change);
        EXPECT_EQ(change->itemId, key);
        EXPECT_EQ(payeeName(tablet(), key + "-payee"), payeeName(phone(), key + "-payee"));
        EXPECT_NE(payeeName(tablet(), key + "-payee"), "<none>");
    }
    EXPECT_EQ(CloudChangeFileName::forKey(keys[1] + "-payee").front(), '~');

    // A payee's change put under another item's name is skipped and left in place.
    auto payee = addPayee(phone(), "Honest");
    runUntilIdle();
    const std::string victim = "0A0A0A0A-0000-4000-8000-000000000000";
    const std::string crafted = changeFile(victim);
    std::filesystem::copy_file(changeFile(payee->primaryKey()), crafted);
    std::filesystem::remove(changeFile(payee->primaryKey()));
    twoPushIntervals();
    EXPECT_FALSE(tablet().journal->getSync(victim));
    EXPECT_FALSE(tablet().journal->getSync(payee->primaryKey()));
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(crafted));
}

TEST_F(CloudSyncTest, ACopyOfTheFolderDuringAPushHoldsTheOldChangeOrTheNew) {
    twoDevices();
    auto payee = addPayee(phone(), "Old name");
    twoPushIntervals();
    // The next push stops after its partial file was written; the folder is copied then.
    platform::interruptNextPartialWriteBeforeRenameForTesting();
    renamePayee(phone(), payee->primaryKey(), "New name");
    runUntilIdle();
    const std::string copy = folder.path("copy");
    std::filesystem::copy(cloudFolder, copy, std::filesystem::copy_options::recursive);
    ASSERT_EQ(filesIn(phone().stagingFolder()).size(), 1u) << "the change stays staged";

    auto& third = addDevice("third", copy);
    ASSERT_TRUE(start(third));
    advance(10);
    EXPECT_EQ(payeeName(third, payee->primaryKey()), "Old name");

    // The staged change goes out with the next push.
    twoPushIntervals();
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "New name");
    EXPECT_EQ(filesIn(phone().stagingFolder()), std::vector<std::string>{});
}

TEST_F(CloudSyncTest, AFolderThatGoesAwayLosesNoChange) {
    twoDevices();
    const std::string moved = folder.path("cloud-away");
    ASSERT_EQ(::rename(cloudFolder.c_str(), moved.c_str()), 0);
    auto payee = addPayee(phone(), "Made offline");
    twoPushIntervals();
    EXPECT_EQ(filesIn(phone().stagingFolder()).size(), 1u);
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "<none>");

    ASSERT_EQ(::rename(moved.c_str(), cloudFolder.c_str()), 0);
    twoPushIntervals();
    twoPushIntervals();
    EXPECT_EQ(filesIn(phone().stagingFolder()), std::vector<std::string>{});
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "Made offline");
}

TEST_F(CloudSyncTest, AReadOnlyFolderLosesNoChange) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write into any folder";
    twoDevices();
    ASSERT_EQ(::chmod(cloudFolder.c_str(), 0500), 0);
    auto second = addPayee(phone(), "Made read-only");
    twoPushIntervals();
    EXPECT_EQ(filesIn(phone().stagingFolder()).size(), 1u);
    ASSERT_EQ(::chmod(cloudFolder.c_str(), 0700), 0);
    twoPushIntervals();
    twoPushIntervals();
    EXPECT_EQ(payeeName(tablet(), second->primaryKey()), "Made read-only");
}

// A change file that cannot be read now is not taken as handled: the flag shows, and a later
// parse merges it once it can be read, although the file itself did not change.
TEST_F(CloudSyncTest, AChangeFileThatCannotBeReadIsReadAgainLater) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads any file";
    twoDevices();
    tablet().cloud->stopiCloud();
    auto payee = addPayee(phone(), "Grocer");
    twoPushIntervals();
    const std::string file = changeFile(payee->primaryKey());
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    ASSERT_TRUE(start(tablet()));
    advance(10);
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "<none>");
    EXPECT_TRUE(statusiCloudSync() & kCloudStatusChangeFileReadFailed);

    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    addPayee(phone(), "Baker"); // any change of the folder brings a parse
    twoPushIntervals();
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "Grocer");
    EXPECT_FALSE(statusiCloudSync() & kCloudStatusChangeFileReadFailed);
}

// A change file is read before its merge, and its lock given back meanwhile. A merge that
// removes the item (a received transaction losing to a local twin) removes the file it read,
// never a newer one another device put there since.
TEST_F(CloudSyncTest, AMergeRemovesOnlyTheChangeFileItRead) {
    twoDevices();
    auto payee = addPayee(phone(), "Grocer");
    twoPushIntervals();
    const std::string file = changeFile(payee->primaryKey());
    struct stat status;
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    const MergingChangeFile read{file, ChangeFileIdentity::of(status)};

    renamePayee(phone(), payee->primaryKey(), "Renamed");
    twoPushIntervals();
    ASSERT_EQ(folderPayeeName(payee->primaryKey()), "Renamed");
    use(tablet());
    {
        MergingChangeFileScope merging(read);
        tablet().cloud->removeFromiCloudByPrimaryKey(payee->primaryKey());
    }
    EXPECT_EQ(folderPayeeName(payee->primaryKey()), "Renamed");

    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    const MergingChangeFile current{file, ChangeFileIdentity::of(status)};
    {
        MergingChangeFileScope merging(current);
        tablet().cloud->removeFromiCloudByPrimaryKey(payee->primaryKey());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CloudSyncTest, NotYetDownloadedFilesRaiseTheFlagAndTheOldQueryWaits) {
    twoDevices();
    tablet().cloud->stopiCloud();
    auto payee = addPayee(phone(), "Slow");
    runUntilIdle();
    tablet().container->markNotDownloadedForTesting(changeFile(payee->primaryKey()), 30);
    ASSERT_TRUE(start(tablet()));
    advance(5);
    EXPECT_NE(statusiCloudSync() & kCloudStatusChangeFilesDownloading, 0u);
    EXPECT_FALSE(tablet().cloud->hasOldQuery());
    EXPECT_TRUE(tablet().cloud->showSyncIndicatorNotAllDownload());
    advance(40);
    EXPECT_EQ(payeeName(tablet(), payee->primaryKey()), "Slow");
    EXPECT_EQ(statusiCloudSync() & kCloudStatusChangeFilesDownloading, 0u);
    EXPECT_TRUE(tablet().cloud->hasOldQuery());
    EXPECT_FALSE(tablet().cloud->showSyncIndicatorNotAllDownload());
}

} // namespace
} // namespace ledrix::testing
