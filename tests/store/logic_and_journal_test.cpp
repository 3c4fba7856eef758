// The logic base and the change journal: lazy lists, one object per key, observers on the main
// queue, and the change record written with every add, edit and delete in the same savepoint.
#include "store/base_logic.h"
#include "store/open_data_store.h"
#include "store/profile_schema.h"
#include "store/record_keys.h"
#include "store/stored_date.h"
#include "store/sync_logic.h"
#include "store_test_support.h"
#include "support/platform_fixture.h"
#include "test_payee.h"

#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

namespace ledrix {
namespace {

using testing::queryRows;
using testing::TemporaryFolder;
using testing::TestPayee;
using testing::TestPayeeLogic;
using testing::TestProfileProvider;
using Rows = std::vector<std::vector<std::string>>;

// Records every change record the cloud part is handed.
class RecordingCloud : public CloudSyncLogicInterface {
public:
    // Keeps the pointer it is handed, not a copy, so tests that read sent later see the change
    // record as it stands at that moment.
    void sendToiCloud(std::shared_ptr<Sync> change) override { sent.push_back(change); }
    std::vector<std::shared_ptr<Sync>> sent;
};

// An observer that counts how often it is told. Its result flags start in the passing state, so
// one wrong call is enough to show.
class Screen {
public:
    void reloadData() {
        ++reloads;
        // Sticky: one call off the main thread turns the flag false for good, and later calls on
        // the main thread cannot hide it.
        onMainThread = onMainThread && platform::Queue::isMainThread();
    }
    int reloads = 0;
    bool onMainThread = true;
};

// An observer that also has a light reload and a clear method. Screen has neither, so registering
// both kinds shows what a logic does with an observer that lacks the light form.
class LiteScreen : public Screen {
public:
    void liteSelectorPerformLogic() { ++liteReloads; }
    void clearLogic() { cleared = true; }
    int liteReloads = 0;
    bool cleared = false;
};

// A payee logic whose lists mirror its table, with a hook that runs once the load has read the
// table (a change committed by another thread at that moment).
class MirroredPayeeLogic;
// A model type of its own, so that asking the store for its logic makes a MirroredPayeeLogic
// instead of returning the fixture's payee logic.
class MirroredPayee : public TestPayee {
public:
    using Logic = MirroredPayeeLogic;
    using TestPayee::TestPayee;
};
class MirroredPayeeLogic : public TestPayeeLogic {
public:
    using TestPayeeLogic::TestPayeeLogic;
    // Runs once at most per assignment: the load empties it before calling it.
    std::function<void()> afterTableRead;
    // Opens the protected removal to the tests. It takes a record out of the map and the lists,
    // and leaves the table row to the caller.
    void removeFromIdentityMapAndListsForTest(const Record& record) {
        removeFromIdentityMapAndLists(record);
    }

protected:
    bool listsMirrorTable() const override { return true; }
    Records fillArrayFromDatabase() override {
        // The table is read before the hook runs, so rows the hook commits are missing from
        // records. That gap is what the test needs: the load has to place such records by some
        // other means than its own read.
        Records records = TestPayeeLogic::fillArrayFromDatabase();
        if (auto hook = std::exchange(afterTableRead, nullptr))
            hook();
        return records;
    }
};

double timeIntervalSince1970Now() {
    return platform::Date::now().timeIntervalSince1970();
}

// Gives each test a fresh store in a temporary folder, with the profile schema, a payee logic, and
// a journal whose cloud part records what it is sent.
class LogicTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        cloud = std::make_shared<RecordingCloud>();
        // Set before the store is asked for its journal, because the factory is called while the
        // journal is being made. The lambda holds its own shared pointer to the recorder.
        SyncLogic::setCloudLogicFactory([cloud = cloud](SyncLogic&) { return cloud; });
        provider = std::make_shared<TestProfileProvider>(folder.path("database.sql"));
        ASSERT_TRUE(provider->initializeDatabase());
        ASSERT_TRUE(createProfileSchema(*provider));
        payees = provider->getLogicForType<TestPayee>();
        journal = provider->getLogicForType<Sync>();
    }
    void TearDown() override {
        // The factory is static and would outlive this test. Clearing it releases the recorder it
        // holds, and also drops any factory a test body installed with references to its own
        // locals.
        SyncLogic::setCloudLogicFactory({});
        PlatformTest::TearDown();
    }

    std::shared_ptr<TestPayee> newPayee(const std::string& name) {
        auto payee = std::make_shared<TestPayee>();
        payee->setName(name);
        return payee;
    }
    // Rows come back as text. Sorting by date and then by item keeps the result fixed even when
    // several rows carry the same second.
    Rows journalRows() {
        return queryRows(*provider, "SELECT itemId, tableName, action, systemDate, syncCount "
                                    "FROM sync ORDER BY systemDate, itemId");
    }
    // Gives the text under which a floored date comes back from the journal: 1500000000.9 becomes
    // "1500000000.0". The cast cuts towards zero, which equals flooring for the positive dates
    // used here.
    std::string seconds(double value) {
        return std::to_string(static_cast<long long>(value)) + ".0";
    }

    // Declared first and so destroyed last: the fixture's references to the store and its logics
    // are released before the folder goes.
    TemporaryFolder folder;
    std::shared_ptr<RecordingCloud> cloud;
    std::shared_ptr<TestProfileProvider> provider;
    std::shared_ptr<TestPayeeLogic> payees;
    std::shared_ptr<SyncLogic> journal;
};

TEST_F(LogicTest, StoreHandsOutOneLogicPerModelClass) {
    EXPECT_EQ(provider->getLogicForType<TestPayee>(), payees);
    EXPECT_EQ(provider->getLogicForType<Sync>(), journal);
    EXPECT_EQ(journal->cloudLogic(), cloud);
    // Asked by its type as well, the class's logic is the same one.
    EXPECT_EQ(provider->logicForType(typeid(TestPayee), {}), payees);
    // Another store has logics of its own, asked in any order.
    auto other = std::make_shared<TestProfileProvider>(folder.path("other.sql"));
    ASSERT_TRUE(other->initializeDatabase());
    auto otherPayees = other->getLogicForType<TestPayee>();
    ASSERT_TRUE(otherPayees);
    EXPECT_NE(otherPayees, payees);
    // The logic points back at the store it was asked from, so its reads and writes go to that
    // store's database and not to the fixture's.
    EXPECT_EQ(otherPayees->provider(), other);
    EXPECT_EQ(other->getLogicForType<TestPayee>(), otherPayees);
    EXPECT_EQ(provider->getLogicForType<TestPayee>(), payees);
}

// A store that is a profile's data store as well, as the program's is.
class ProfileDataProvider : public TestProfileProvider, public OpenDataStore {
public:
    using TestProfileProvider::TestProfileProvider;
    // Fixed answers that fill the interface. The test below depends on which object it gets back,
    // not on these values.
    std::string accountPath() const override { return "/nonexistent"; }
    std::string accountPrimaryKey() const override { return "PROFILE"; }
    // Uses shared_from_this, so the returned pointer shares the existing ownership. The object
    // must already be held by a shared_ptr when this is called.
    std::shared_ptr<BaseProvider> dataProvider() override { return shared_from_this(); }
    std::shared_ptr<Currency> defaultCurrency() override { return nullptr; }
    std::shared_ptr<ClassType> defaultClassType() override { return nullptr; }
    void setDefaultClassType(std::shared_ptr<ClassType>) override {}
};

TEST_F(LogicTest, AStoreIsItsOwnDataStoreElseTheOpenOneIs) {
    auto profile = std::make_shared<ProfileDataProvider>(folder.path("profile.sql"));
    for (int ask = 0; ask < 2; ++ask) { // the second answer is the kept one
        // The class has two bases, so the OpenDataStore part can lie at another address than the
        // provider part. Both sides are therefore compared as OpenDataStore pointers.
        EXPECT_EQ(dataStoreOf(profile).get(), static_cast<OpenDataStore*>(profile.get()));
        EXPECT_EQ(dataStoreOf(provider), nullptr);
    }
    setOpenDataStore(std::static_pointer_cast<ProfileDataProvider>(profile));
    // The same provider answered null just before. A store that is no data store itself must
    // follow the open one as it changes, so a kept "none" may not stick.
    EXPECT_EQ(dataStoreOf(provider).get(), static_cast<OpenDataStore*>(profile.get()));
    EXPECT_EQ(dataStoreOf(nullptr).get(), static_cast<OpenDataStore*>(profile.get()));
    // The answer shares the store's ownership.
    std::weak_ptr<BaseProvider> gone = profile;
    auto held = dataStoreOf(profile);
    // Unsets the open store before the test lets go of profile, so that held is the one reference
    // the test still has. It also keeps the setting from reaching later tests.
    setOpenDataStore({});
    profile.reset();
    EXPECT_FALSE(gone.expired());
    held.reset();
    EXPECT_TRUE(gone.expired());
}

TEST_F(LogicTest, LogicMadeByTheStoreMayAskTheStoreForAnotherLogic) {
    // A cloud part that looks up another logic while the journal is being made.
    std::shared_ptr<BaseLogic> seenWhileMaking;
    // The fixture's journal already exists, so this factory runs first for the second store's
    // journal below. It captures locals by reference, which holds because that journal is made
    // inside this test and TearDown clears the factory.
    SyncLogic::setCloudLogicFactory([&](SyncLogic& journal) {
        seenWhileMaking = journal.provider()->getLogicForType<TestPayee>();
        return cloud;
    });
    auto other = std::make_shared<TestProfileProvider>(folder.path("other.sql"));
    ASSERT_TRUE(other->initializeDatabase());
    // Making the journal calls the factory, which asks the same store for the payee logic before
    // this call has returned. A store that held a non-recursive lock while making a logic would
    // hang here.
    auto otherJournal = other->getLogicForType<Sync>();
    ASSERT_TRUE(otherJournal);
    // The logic made during the nested request must be the one the store keeps, not a second one
    // made later.
    EXPECT_EQ(seenWhileMaking, other->getLogicForType<TestPayee>());
}

TEST_F(LogicTest, ListsLoadOnceLazilyAndAgainAfterClearing) {
    // Written with plain SQL, past the logic, so the rows can reach the lists through a load and
    // in no other way.
    ASSERT_TRUE(provider->execute("INSERT INTO payee (primaryKey, name, isDeleted) VALUES "
                                  "('live', 'Shop', 0), ('gone', 'Old shop', 1)"));
    EXPECT_EQ(payees->loads, 0);
    // The deleted list is asked first on purpose: one load must fill both lists, whichever is
    // asked for first, so the counter stays at 1 after the second call.
    auto deleted = payees->arrayDeletedObject();
    auto live = payees->arrayObject();
    EXPECT_EQ(payees->loads, 1);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(live[0]->primaryKey(), "live");
    EXPECT_EQ(payees->arrayAllObject().size(), 2u);
    EXPECT_EQ(payees->reportsCount(), 2);
    EXPECT_EQ(payees->getObject("live"), live[0]); // the identity map's object

    // Empties the lists and forces a second read of the table, but the records already known by
    // key are used again: the reload yields the same object as before, not an equal copy.
    payees->clearArrays();
    payees->arrayObject();
    EXPECT_EQ(payees->loads, 2);
    EXPECT_EQ(payees->arrayObject()[0], live[0]); // still one object per key
}

TEST_F(LogicTest, ListsMirroringTheTableLoadOnlyWhenAListIsAsked) {
    auto mirrored = provider->getLogicForType<MirroredPayee>();
    ASSERT_TRUE(provider->execute(
        "INSERT INTO payee (primaryKey, name, isDeleted) VALUES ('stored', 'Shop', 0)"));
    auto added = std::make_shared<MirroredPayee>();
    added->setName("Bakery");
    ASSERT_TRUE(mirrored->addObject(added));
    auto read = mirrored->getObject("stored");
    ASSERT_TRUE(read);
    EXPECT_EQ(mirrored->loads, 0); // neither the add nor the read loaded the table
    // Asking for the full list does not start a load in this logic. It is still empty here
    // although two records are known, and the first load is counted after arrayObject below.
    EXPECT_TRUE(mirrored->arrayAllObject().empty());

    auto live = mirrored->arrayObject();
    EXPECT_EQ(mirrored->loads, 1);
    ASSERT_EQ(live.size(), 2u);
    // The load reads rows for both keys but must resolve them to the objects already in the
    // identity map. Otherwise an edit through one pointer would not show in the list.
    EXPECT_NE(std::find(live.begin(), live.end(), added), live.end()); // the mapped objects
    EXPECT_NE(std::find(live.begin(), live.end(), read), live.end());

    // Added after the load: placed at once. Added while a load was reading the table: placed by
    // that load when it ends, though its row came too late for the read. Removed during a load:
    // not brought back.
    auto later = std::make_shared<MirroredPayee>();
    ASSERT_TRUE(mirrored->addObject(later));
    EXPECT_EQ(mirrored->arrayObject().size(), 3u);
    mirrored->clearArrays();
    auto racing = std::make_shared<MirroredPayee>();
    auto vanishing = std::make_shared<MirroredPayee>();
    // Runs on the loading thread between the table read and the end of the load, standing in for
    // another thread. Both records are added too late for the read, and one of them is gone again
    // before the load ends.
    mirrored->afterTableRead = [&] {
        ASSERT_TRUE(mirrored->addObject(racing));
        ASSERT_TRUE(mirrored->addObject(vanishing));
        // Deletes the row with plain SQL and then takes the record out of the map and lists, so
        // the load is left with neither a row nor a mapped object to place.
        ASSERT_TRUE(provider->execute("DELETE FROM payee WHERE primaryKey='" +
                                      vanishing->primaryKey() + "'"));
        mirrored->removeFromIdentityMapAndListsForTest(vanishing);
    };
    live = mirrored->arrayObject();
    EXPECT_EQ(mirrored->loads, 2);
    // Four records: the stored one, the one added before the first load, the one added after it,
    // and racing. The vanished record must not be counted.
    EXPECT_EQ(live.size(), 4u);
    EXPECT_NE(std::find(live.begin(), live.end(), racing), live.end());
    EXPECT_EQ(std::find(live.begin(), live.end(), vanishing), live.end());
}

TEST_F(LogicTest, LogicWithoutTableKeepsMapAndListsOnly) {
    auto plain = std::make_shared<BaseLogic>(provider);
    auto record = std::make_shared<BaseObject>();
    ASSERT_TRUE(plain->addObject(record));
    // The record is found through the store, not the logic, which shows that the identity map is
    // shared at store level even for a logic without a table.
    EXPECT_EQ(provider->getObject(record->primaryKey()), record);
    EXPECT_EQ(plain->arrayObject(), (BaseLogic::Records{record}));
    auto sameKey = std::make_shared<BaseObject>(record->primaryKey());
    plain->checkContainsObject(sameKey); // one record per key: the newer one replaces it
    EXPECT_EQ(plain->arrayObject(), (BaseLogic::Records{sameKey}));
    ASSERT_TRUE(plain->deleteObject(sameKey));
    EXPECT_EQ(provider->getObject(record->primaryKey()), nullptr);
    EXPECT_TRUE(plain->arrayObject().empty());
    EXPECT_FALSE(plain->addObject(nullptr));
    // Duplicates are judged by object and not by key: record and sameKey have the same key and
    // both stay, while the second mention of record goes. The first mention keeps its position.
    EXPECT_EQ(BaseLogic::removeDublicateObjectFromArray({record, sameKey, record}),
              (BaseLogic::Records{record, sameKey}));
}

// Places, replacements and removals in any order keep the list a plain list would be: order of
// first placement, a newer record of a key in the older one's place, a removed record gone and
// one placed again at the end; a record whose key changed after it was placed is still removed.
TEST_F(LogicTest, ListsFollowAnyOrderOfPlacesAndRemovals) {
    auto plain = std::make_shared<BaseLogic>(provider);
    BaseLogic::Records model;
    // The reference behaviour, kept simple with a linear search: replace in place when the key is
    // present, otherwise append.
    auto modelPlace = [&](const BaseLogic::Record& record) {
        auto same = std::find_if(model.begin(), model.end(), [&](const auto& other) {
            return other->primaryKey() == record->primaryKey();
        });
        if (same != model.end())
            *same = record;
        else
            model.push_back(record);
    };
    // A fixed seed makes each run repeat the same steps, so the step number in a failure message
    // is enough to reproduce it.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat with short periods, so
        // they are shifted away before the remainder is taken. The bound must not be zero, which
        // is why callers check for an empty model first.
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        // With 200 keys over 3000 steps the same keys come up again and again, so replacing a
        // record is as well covered as appending one.
        const std::string key = "key-" + std::to_string(next(200));
        if (next(3) == 0 && !model.empty()) {
            auto record = model[next(static_cast<std::uint32_t>(model.size()))];
            plain->checkRemoveObject(record);
            std::erase(model, record);
        } else {
            auto record = std::make_shared<BaseObject>(key);
            plain->checkContainsObject(record);
            modelPlace(record);
        }
        // The list is read only now and then. Many places and removals pile up between two reads,
        // so a logic that delays its tidying is tested with a backlog.
        if (step % 500 == 0) {
            ASSERT_EQ(plain->arrayObject(), model) << "after step " << step;
        }
    }
    EXPECT_EQ(plain->arrayObject(), model);

    ASSERT_FALSE(model.empty());
    auto renamed = model.front();
    // The key is changed behind the logic's back. A removal that searched by the current key alone
    // would miss the record, since it was placed under the old one.
    renamed->setPrimaryKey("renamed-after-placing");
    plain->checkRemoveObject(renamed);
    std::erase(model, renamed);
    EXPECT_EQ(plain->arrayObject(), model);
    for (const auto& record : BaseLogic::Records(model)) {
        plain->checkRemoveObject(record);
    }
    EXPECT_TRUE(plain->arrayObject().empty());

    // Many removals without a read between them, and removals of records never placed that
    // share a placed record's key (those change nothing).
    model.clear();
    for (int number = 0; number < 300; ++number) {
        auto record = std::make_shared<BaseObject>("many-" + std::to_string(number));
        plain->checkContainsObject(record);
        model.push_back(record);
    }
    for (std::size_t index = 0; index < model.size(); ++index) {
        // Same key but another object. Removal must match the object itself, or this call would
        // drop the placed record.
        plain->checkRemoveObject(std::make_shared<BaseObject>(model[index]->primaryKey()));
        // Keeps every fourth record: of the indexes 0 to 299, those like 3, 7 and 299 stay, which
        // leaves 75 of 300.
        if (index % 4 != 3) {
            plain->checkRemoveObject(model[index]);
        }
    }
    // Erases from the back so that the indexes still to be visited keep their meaning. The
    // decrement inside the condition lets the unsigned index reach 0 without wrapping in the body.
    for (std::size_t index = model.size(); index-- > 0;) {
        if (index % 4 != 3) {
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    EXPECT_EQ(plain->arrayObject(), model);
    // The first "many-0" was removed, so its key is free and the new record goes to the end. The
    // record at the front, "many-3", is still in the list, so placing it again must not move it.
    auto again = std::make_shared<BaseObject>("many-0");
    plain->checkContainsObject(again);
    plain->checkContainsObject(model.front());
    model.push_back(again);
    EXPECT_EQ(plain->arrayObject(), model);
}

// Lists of thousands of records, through many places, replacements, removals (so that holes are
// closed along the way) and keys changed after placing, stay the list a plain list would be. A
// record is found by the key it was placed under, and only while it still has that key; a record
// whose key changed is placed again as a record of its new key (beside its old place, or in the
// place of the record holding that key); a removal takes a record's first place.
TEST_F(LogicTest, LargeListsKeepOrderAndLookupsThroughGrowthRemovalsAndChangedKeys) {
    auto plain = std::make_shared<BaseLogic>(provider);
    // The reference list stores the key from the moment of placing beside the record, because the
    // record's own key can change afterwards.
    struct Placed {
        BaseLogic::Record record;
        std::string key; // the key it had when placed
    };
    std::vector<Placed> model;
    auto modelPlace = [&](const BaseLogic::Record& record) {
        const std::string& key = record->primaryKey();
        auto same = std::find_if(model.begin(), model.end(), [&](const Placed& placed) {
            // Both conditions are needed. Say a record placed as key-5 is renamed to key-9: a new
            // key-5 record must be appended, not put in its place, and placing the renamed record
            // again adds a second entry for it under key-9.
            return placed.key == key && placed.record->primaryKey() == key;
        });
        if (same != model.end())
            same->record = record;
        else
            model.push_back({record, key});
    };
    // Searches by object and erases the first hit only, so a record that sits in the list twice
    // after a key change needs two removals.
    auto modelRemove = [&](const BaseLogic::Record& record) {
        auto first = std::find_if(model.begin(), model.end(),
                                  [&](const Placed& placed) { return placed.record == record; });
        if (first != model.end())
            model.erase(first);
    };
    auto modelRecords = [&] {
        BaseLogic::Records records;
        for (const auto& placed : model)
            records.push_back(placed.record);
        return records;
    };
    std::uint32_t seed = 987654321;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    auto anyKey = [&] { return "key-" + std::to_string(next(4000)); };
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t choice = next(100);
        // Growth first, then as many removals as places.
        const bool growing = step < 6000;
        // After the growth phase the draw of 0 to 99 splits into 50 places, 42 removals, 3
        // removals of a stranger, 3 key changes and 2 repeated places. During growth the places
        // take 85 and the removals shrink to 7.
        if (choice < (growing ? 85u : 50u)) {
            auto record = std::make_shared<BaseObject>(anyKey());
            plain->checkContainsObject(record);
            modelPlace(record);
        } else if (model.empty()) {
            // The branches below pick a random entry, and a bound of zero would divide by zero.
            continue;
        } else if (choice < 92) {
            auto record = model[next(static_cast<std::uint32_t>(model.size()))].record;
            plain->checkRemoveObject(record);
            modelRemove(record);
        } else if (choice < 95) {
            // A record never placed, of a placed record's key: nothing changes.
            plain->checkRemoveObject(std::make_shared<BaseObject>(
                model[next(static_cast<std::uint32_t>(model.size()))].record->primaryKey()));
        } else if (choice < 98) {
            auto record = model[next(static_cast<std::uint32_t>(model.size()))].record;
            // Changes the key without telling the logic. Half of the new keys come from the common
            // range and may collide with a record in the list, while the others contain the step
            // number and are new.
            record->setPrimaryKey(next(2) == 0 ? anyKey() : "renamed-" + std::to_string(step));
        } else {
            auto record = model[next(static_cast<std::uint32_t>(model.size()))].record;
            plain->checkContainsObject(record);
            modelPlace(record);
        }
        if (step % 1000 == 999) {
            ASSERT_EQ(plain->arrayObject(), modelRecords()) << "after step " << step;
            ASSERT_EQ(plain->arrayAllObject(), modelRecords()) << "after step " << step;
        }
    }
    // Guards the test itself: if the mix of steps kept the list small, the checks above would
    // prove little about large lists.
    EXPECT_GT(model.size(), 1000u);
    // Goes over a snapshot, since modelRemove shrinks the model meanwhile. A record placed twice
    // appears twice in it, so each of its places gets its own removal and both lists must end
    // empty.
    for (const auto& record : modelRecords()) {
        plain->checkRemoveObject(record);
        modelRemove(record);
    }
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(plain->arrayObject().empty());
    EXPECT_TRUE(plain->arrayAllObject().empty());
}

TEST_F(LogicTest, SoftDeletedReferenceRecordMovesBetweenLists) {
    auto payee = newPayee("Shop");
    ASSERT_TRUE(payees->addObject(payee));
    payee->setIsDeleted(true);
    // Setting the flag does not move the record by itself. Placing it again makes the logic look
    // at the flag, take the record out of one list and put it in the other.
    payees->checkContainsObject(payee);
    EXPECT_TRUE(payees->arrayObject().empty());
    EXPECT_EQ(payees->arrayDeletedObject(), (BaseLogic::Records{payee}));
    payee->setIsDeleted(false);
    payees->checkContainsObject(payee);
    EXPECT_EQ(payees->arrayObject(), (BaseLogic::Records{payee}));
    EXPECT_TRUE(payees->arrayDeletedObject().empty());
}

TEST_F(LogicTest, ConcurrentLoadsOfTheSameRowsGiveOneObjectPerKey) {
    ASSERT_TRUE(provider->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO payee (primaryKey, name) SELECT 'key-' || i, 'Payee ' || i FROM n"));
    constexpr int kThreads = 6;
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends to its own element without a lock.
    std::vector<BaseLogic::Records> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable goes on changing while
        // the threads run.
        threads.emplace_back([&, t] {
            for (int i = 1; i <= 300; ++i) {
                seen[t].push_back(payees->getObject("key-" + std::to_string(i)));
            }
            auto listed = payees->arrayObject();
            EXPECT_EQ(listed.size(), 300u);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // Compares shared pointers, so equality means the threads were given the very same objects
        // and not merely equal records.
        EXPECT_EQ(seen[t], seen[0]);
    }
    for (const auto& record : payees->arrayObject()) {
        EXPECT_EQ(payees->getObject(record->primaryKey()), record);
    }
}

TEST_F(LogicTest, ObserversAreToldOnTheMainQueueOnlyAndHeldWeakly) {
    auto screen = std::make_shared<Screen>();
    auto lite = std::make_shared<LiteScreen>();
    auto gone = std::make_shared<Screen>();
    payees->addTarget(screen, &Screen::reloadData);
    payees->addTarget(screen, &Screen::reloadData); // twice: told twice
    payees->addTarget(lite, &LiteScreen::reloadData);
    payees->addTarget(gone, &Screen::reloadData);
    // Drops the last strong reference. The registration must neither keep the screen alive nor
    // call it later.
    gone.reset();

    std::thread background([&] { payees->perform(); });
    background.join();
    // The background call has returned, yet nothing was told: the notice waits in the main queue
    // until runUntilIdle drains it.
    EXPECT_EQ(screen->reloads, 0); // not on the background thread
    runUntilIdle();
    EXPECT_EQ(screen->reloads, 2);
    EXPECT_TRUE(screen->onMainThread);
    EXPECT_EQ(lite->reloads, 1);

    // On the main thread the call tells observers before it returns. The lite screen gets its
    // light form, while the plain one falls back to reloadData for both registrations, going from
    // 2 to 4.
    payees->litePerform();
    EXPECT_EQ(lite->liteReloads, 1);
    EXPECT_EQ(screen->reloads, 4);

    // One call removes both registrations of this screen. The count of 1 that follows is the lite
    // screen, so the expired observer is not counted either.
    payees->removeTarget(screen.get());
    payees->perform();
    EXPECT_EQ(screen->reloads, 4);
    EXPECT_EQ(payees->observerCount(), 1u);
}

// A writer of many rows on a worker tells the screens once: its notices wait for the end of the
// outermost batch and go to the main queue as one item, each observer told once per kind.
TEST_F(LogicTest, ANoticeBatchTellsEachObserverOnceThroughOneMainQueueItem) {
    auto screen = std::make_shared<Screen>();
    auto lite = std::make_shared<LiteScreen>();
    payees->addTarget(screen, &Screen::reloadData);
    payees->addTarget(lite, &LiteScreen::reloadData);
    runUntilIdle();

    // The post counter is not reset between tests, so the checks below compare against its value
    // at this point.
    const std::uint64_t postsBefore = platform::Queue::mainQueuePostCount();
    std::thread background([&] {
        NoticeBatch notices;
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(payees->addObject(newPayee("payee " + std::to_string(i))));
            payees->perform();
            // Ends with each turn of the loop while the outer batch is still open. Closing an
            // inner batch must send nothing, which the unchanged post count after the loop
            // confirms.
            NoticeBatch inner;
            payees->litePerform();
        }
        EXPECT_EQ(platform::Queue::mainQueuePostCount(), postsBefore) << "held until the end";
    });
    background.join();
    // The outer batch closed when the lambda returned, and fifty rounds of adds and notices became
    // a single post.
    EXPECT_EQ(platform::Queue::mainQueuePostCount(), postsBefore + 1);
    EXPECT_EQ(screen->reloads, 0);
    runUntilIdle();
    EXPECT_TRUE(screen->onMainThread);
    EXPECT_EQ(screen->reloads, 2) << "told once in full and once lightly (it has no light form)";
    EXPECT_EQ(lite->reloads, 1);
    EXPECT_EQ(lite->liteReloads, 1);

    // Without a batch, and on the main thread inside one, nothing is held.
    std::thread unbatched([&] {
        payees->perform();
        payees->perform();
    });
    unbatched.join();
    // Each unbatched call from a worker posts an item of its own, so two calls bring the total
    // from 1 to 3.
    EXPECT_EQ(platform::Queue::mainQueuePostCount(), postsBefore + 3);
    {
        NoticeBatch notices;
        payees->perform();
        // The two unbatched notices are still queued here, so the count goes from 1 to 2 through
        // the direct call alone. Draining the queue later adds the other two, which makes 4.
        EXPECT_EQ(lite->reloads, 2) << "told at once on the main thread";
    }
    EXPECT_EQ(platform::Queue::mainQueuePostCount(), postsBefore + 3);
    runUntilIdle();
    EXPECT_EQ(lite->reloads, 4);
}

TEST_F(LogicTest, ClosingTheStoreDetachesItsLogics) {
    auto lite = std::make_shared<LiteScreen>();
    payees->addTarget(lite, &LiteScreen::reloadData);
    // The fixture holds the store's last strong reference, so this destroys it. The logic lives on
    // through payees, and must then tell nobody, report no provider and refuse writes.
    provider.reset();
    EXPECT_TRUE(lite->cleared);
    payees->perform();
    runUntilIdle();
    EXPECT_EQ(lite->reloads, 0);
    EXPECT_EQ(payees->provider(), nullptr);
    EXPECT_FALSE(payees->addObject(newPayee("after")));
}

TEST_F(LogicTest, AddEditDeleteLeaveOneJournalRowWithTheLatestActionAndDate) {
    auto screen = std::make_shared<Screen>();
    payees->addTarget(screen, &Screen::reloadData);
    // The stored date is floored: a start of 1000.0 gives an add at 1000.7, stored as 1000.0. The
    // expected values hold as long as the start plus 0.7 stays within the same second.
    const double start = timeIntervalSince1970Now();
    advance(0.7); // dates are floored to the second
    auto payee = newPayee("Shop");
    ASSERT_TRUE(payees->addObject(payee));
    EXPECT_EQ(journalRows(), (Rows{{payee->primaryKey(), "payee", "1", seconds(start), "0"}}));
    advance(60);
    payee->setName("Corner shop");
    ASSERT_TRUE(payees->editObject(payee));
    advance(60);
    ASSERT_TRUE(payees->deleteObject(payee));
    // Still one row for the item: action 3 has replaced the add and the edit, and the date is that
    // of the last step, 120 seconds after the first.
    EXPECT_EQ(journalRows(),
              (Rows{{payee->primaryKey(), "payee", "3", seconds(start + 120), "0"}}));
    EXPECT_TRUE(queryRows(*provider, "SELECT * FROM payee").empty());
    EXPECT_EQ(payees->getObject(payee->primaryKey()), nullptr);
    EXPECT_TRUE(payees->arrayObject().empty());
    EXPECT_EQ(screen->reloads, 3);
    // The journal keeps the latest state, but the cloud part receives each step as a change of its
    // own, in the order they were made.
    ASSERT_EQ(cloud->sent.size(), 3u);
    EXPECT_EQ(cloud->sent[2]->action, SyncAction::Deleted);
    EXPECT_EQ(cloud->sent[2]->object, payee);

    // Added again under the same key: the item's row takes the add, keeping its table name
    // (here one written by an older version), and the change sent says so too.
    ASSERT_TRUE(provider->execute("UPDATE sync SET tableName='oldPayee'"));
    advance(60);
    ASSERT_TRUE(payees->addObject(payee));
    EXPECT_EQ(journalRows(),
              (Rows{{payee->primaryKey(), "oldPayee", "1", seconds(start + 180), "0"}}));
    ASSERT_EQ(cloud->sent.size(), 4u);
    EXPECT_EQ(cloud->sent[3]->action, SyncAction::Added);
    EXPECT_EQ(cloud->sent[3]->tableName, "oldPayee");
}

TEST_F(LogicTest, ALocalChangeIsStampedAfterTheChangeTheItemHolds) {
    // The item's last change came from a device whose clock is ahead of this one (or fell in
    // the same second): what is done here on top of it is the newer change all the same.
    const auto now = static_cast<std::int64_t>(timeIntervalSince1970Now());
    // The clock stands still here. With the received change 30 s ahead, the edit is stamped now+31
    // and the deletion now+32. At 0 they are now+1 and now+2. At 30 s behind, the edit gets now
    // itself and the deletion now+1.
    for (const std::int64_t ahead : {30, 0, -30}) {
        SCOPED_TRACE(ahead);
        auto payee = newPayee("Shop");
        ASSERT_TRUE(payees->addObject(payee));
        auto received = std::make_shared<TestPayee>(payee->primaryKey());
        received->setName("Renamed elsewhere");
        auto change = std::make_shared<Sync>();
        change->itemId = payee->primaryKey();
        change->tableName = "payee";
        change->action = SyncAction::Edited;
        change->systemDate = platform::Date(static_cast<double>(now + ahead));
        change->object = received;
        ASSERT_TRUE(payees->editObjectFromSync(change));
        // A local change takes the current second, unless the item's journal row holds that second
        // or a later one; then it takes the row's second plus one.
        const std::int64_t first = std::max(now, now + ahead + 1);
        received->setName("Renamed here");
        ASSERT_TRUE(payees->editObject(received));
        EXPECT_EQ(ledrix::storedSeconds(journal->getSync(payee->primaryKey())->systemDate), first);
        ASSERT_TRUE(payees->deleteObject(received));
        auto deletion = journal->getSync(payee->primaryKey());
        EXPECT_EQ(deletion->action, SyncAction::Deleted);
        EXPECT_EQ(ledrix::storedSeconds(deletion->systemDate), std::max(now, first + 1));
        // The change sent out must carry the same stamp as the journal row, or another device
        // would order the deletion differently from this one.
        EXPECT_EQ(ledrix::storedSeconds(cloud->sent.back()->systemDate),
                  ledrix::storedSeconds(deletion->systemDate));
    }
}

TEST_F(LogicTest, RolledBackSavepointLeavesNoRowNoJournalAndTellsNobody) {
    auto screen = std::make_shared<Screen>();
    payees->addTarget(screen, &Screen::reloadData);
    auto payee = newPayee("Shop");
    EXPECT_FALSE(provider->performInSavepoint([&] {
        // The add succeeds on its own terms. Its effects outside the database have to wait for the
        // outer savepoint, which is then rolled back by returning false.
        EXPECT_TRUE(payees->addObject(payee));
        return false;
    }));
    // Drains the main queue first, so a notice or a sent change that was merely delayed would
    // still be caught below.
    runUntilIdle();
    EXPECT_TRUE(queryRows(*provider, "SELECT * FROM payee").empty());
    EXPECT_TRUE(journalRows().empty());
    EXPECT_EQ(screen->reloads, 0);
    EXPECT_TRUE(cloud->sent.empty());
    EXPECT_EQ(payees->getObject(payee->primaryKey()), nullptr);
    EXPECT_TRUE(payees->arrayObject().empty());
}

TEST_F(LogicTest, FailedWritesReportFailureAndAreFollowedByNothing) {
    auto screen = std::make_shared<Screen>();
    payees->addTarget(screen, &Screen::reloadData);
    auto payee = newPayee("Shop");
    ASSERT_TRUE(payees->addObject(payee));
    // Clears what the successful add left behind, so the zero counts below speak for the failed
    // writes alone.
    screen->reloads = 0;
    cloud->sent.clear();
    Rows journalBefore = journalRows();

    // A second object under a stored key: the insert fails, and the object must not push the
    // stored one out of the identity map, as checked at the end.
    auto duplicate = std::make_shared<TestPayee>(payee->primaryKey());
    EXPECT_FALSE(payees->addObject(duplicate));
    auto missing = newPayee("Never stored");
    EXPECT_FALSE(payees->editObject(missing));
    EXPECT_FALSE(payees->deleteObject(missing)); // the rule deletes rows: nothing to delete

    runUntilIdle();
    EXPECT_EQ(journalRows(), journalBefore);
    EXPECT_EQ(screen->reloads, 0);
    EXPECT_TRUE(cloud->sent.empty());
    EXPECT_EQ(payees->getObject(payee->primaryKey()), payee);
    EXPECT_EQ(payees->getObject(missing->primaryKey()), nullptr);
}

TEST_F(LogicTest, ReceivedChangeIsJournalledWithTheLocalCounterAndNotSentBack) {
    // The local counter that must appear in the journal row. The received change carries 42, so
    // the two cannot be mixed up unnoticed.
    provider->info.syncCount = 5;
    auto payee = newPayee("Shop");
    ASSERT_TRUE(payees->addObject(payee));
    cloud->sent.clear();

    auto received = std::make_shared<TestPayee>(payee->primaryKey());
    received->setName("Renamed elsewhere");
    auto change = std::make_shared<Sync>();
    change->itemId = payee->primaryKey();
    change->tableName = "payee";
    change->action = SyncAction::Edited;
    change->systemDate = platform::Date(1500000000.9);
    change->syncCount = 42;
    change->object = received;
    ASSERT_TRUE(payees->editObjectFromSync(change));

    // The received date is kept, floored to the second, even though it replaces the row written by
    // the local add. The action becomes 2 and the counter is the local 5.
    EXPECT_EQ(journalRows(), (Rows{{payee->primaryKey(), "payee", "2", "1500000000.0", "5"}}));
    EXPECT_EQ(queryRows(*provider, "SELECT name FROM payee"), (Rows{{"Renamed elsewhere"}}));
    // The received object takes over the key in the identity map and the list, so pointers to the
    // earlier payee no longer refer to the current record.
    EXPECT_EQ(payees->getObject(payee->primaryKey()), received);
    EXPECT_EQ(payees->arrayObject(), (BaseLogic::Records{received}));
    runUntilIdle();
    EXPECT_TRUE(cloud->sent.empty());
}

TEST_F(LogicTest, DeletingAReferenceRecordFollowsTheReferenceRule) {
    // One way a delete can go. When the row is kept with its deleted flag set, the journal records
    // an edit, 2, because the record still exists; a removed row is journalled as a deletion, 3.
    struct Case {
        const char* name;
        int syncCount;
        bool used;
        Rows payeeRows; // isDeleted of the row left, none when removed
        std::string action;
    };
    const Case cases[] = {
        {"unused, never synchronised: row removed", 0, false, Rows{}, "3"},
        {"synchronised profile: soft-deleted", 1, false, Rows{{"1"}}, "2"},
        {"still used: soft-deleted", 0, true, Rows{{"1"}}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->info.syncCount = c.syncCount;
        auto payee = newPayee("Shop");
        ASSERT_TRUE(payees->addObject(payee));
        if (c.used) {
            // A transaction row that names the payee, written directly so that it adds nothing to
            // the journal. This reference alone turns the removal into a soft delete.
            Statement use = provider->prepareStatement(
                "INSERT INTO transactions (primaryKey, payeePrimaryKey) VALUES (?, ?)");
            sqliteBindValues(use, {BaseObject::generateNewPrimaryKey(), payee->primaryKey()});
            ASSERT_EQ(provider->sqlite3Step(use), SQLITE_DONE);
        }
        ASSERT_TRUE(payees->deleteObject(payee));
        Statement row =
            provider->prepareStatement("SELECT isDeleted FROM payee WHERE primaryKey = ?");
        sqliteBindString(row, 1, payee->primaryKey());
        Rows left;
        while (provider->sqlite3Step(row) == SQLITE_ROW) {
            left.push_back({sqliteColumnString(row, 0)});
        }
        EXPECT_EQ(left, c.payeeRows);
        EXPECT_EQ(journal->getSync(payee->primaryKey())->action, std::stoi(c.action));
    }
}

TEST_F(LogicTest, JournalBulkFillDatesAndLookups) {
    // A built-in record journalled at 1 s, and two records without rows yet.
    auto builtin = journal->newSync();
    builtin->itemId = "builtin";
    builtin->tableName = "category";
    builtin->action = SyncAction::Added;
    builtin->systemDate = platform::Date(1.0);
    ASSERT_TRUE(journal->addSync(*builtin));
    ASSERT_TRUE(provider->execute("INSERT INTO payee (primaryKey, name) VALUES ('p1', 'A')"));
    ASSERT_TRUE(provider->execute("INSERT INTO category (primaryKey, name) VALUES ('c1', 'B')"));
    EXPECT_FALSE(journal->earlySystemDate().has_value()); // placeholder rows do not count

    // The journal already has a row here, so the records without one are entered with the
    // placeholder date of 1 s. An empty journal gets the current time instead, as the next test
    // shows.
    ASSERT_TRUE(journal->fillDatabaseSync());
    ASSERT_TRUE(journal->fillDatabaseSync()); // nothing more the second time
    EXPECT_EQ(journalRows(), (Rows{{"builtin", "category", "1", "1.0", "0"},
                                   {"c1", "category", "1", "1.0", "0"},
                                   {"p1", "payee", "1", "1.0", "0"}}));

    auto payee = newPayee("Shop");
    ASSERT_TRUE(payees->addObject(payee));
    ASSERT_TRUE(journal->earlySystemDate().has_value());
    EXPECT_EQ(journal->earlySystemDate()->timeIntervalSince1970(),
              std::floor(timeIntervalSince1970Now()));
    auto all = journal->fillArrayEditObject(std::nullopt);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back()->itemId, payee->primaryKey()); // oldest first
    // The limit of 10 s drops the three rows dated 1 s and leaves the payee just added.
    auto recent = journal->fillArrayEditObject(platform::Date(10));
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0]->itemId, payee->primaryKey());
}

TEST_F(LogicTest, EmptyJournalIsFilledWithTheCurrentTime) {
    ASSERT_TRUE(provider->execute("INSERT INTO payee (primaryKey, name) VALUES ('p1', 'A')"));
    // Moves the clock off a whole second, so the test would notice if the date were stored with
    // its fraction.
    advance(0.5);
    ASSERT_TRUE(journal->fillDatabaseSync());
    EXPECT_EQ(journalRows(),
              (Rows{{"p1", "payee", "1", seconds(std::floor(timeIntervalSince1970Now())), "0"}}));
}

TEST_F(LogicTest, ReceivedCustomIconIsStoredOnceUnderAnEncodedName) {
    provider->imageFolder = folder.path();
    const platform::PropertyListData png{0x89, 'P', 'N', 'G', 1};
    const std::string custom = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";

    // The key's length tells the two kinds apart: this one is taken for a built-in icon and
    // nothing is written, while the 36-character key below gets a file.
    journal->checkExistImage(png, "1234567890"); // 10 characters: a built-in icon
    journal->checkExistImage(std::nullopt, custom);
    EXPECT_FALSE(std::filesystem::exists(folder.path("1234567890.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.path(custom + ".png")));

    journal->checkExistImage(png, custom);
    EXPECT_EQ(testing::readFileBytes(folder.path(custom + ".png")).size(), png.size());
    // Two bytes against the five already stored: the unchanged size shows that the second image
    // was ignored.
    journal->checkExistImage(platform::PropertyListData{1, 2}, custom); // never overwritten
    EXPECT_EQ(testing::readFileBytes(folder.path(custom + ".png")).size(), png.size());

    // The key is long enough to count as a custom icon but contains path separators. Used as it
    // stands it would name a file two folders up; encoded, it stays a plain file name inside the
    // image folder.
    journal->checkExistImage(png, "../../outside-the-folder");
    EXPECT_TRUE(
        std::filesystem::exists(folder.path(fileNameForKey("../../outside-the-folder") + ".png")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("../../outside-the-folder.png")));
}

TEST(SyncLogicTables, TableNamesMapExactly) {
    // A model class that has no table in the journal's list. It must give an empty name and not
    // one made up from the class name.
    struct Other : BaseObject {
        std::string className() const override { return "Currency"; }
    } currency;
    TestPayee payee;
    EXPECT_EQ(SyncLogic::tableNameByObject(&payee), "payee");
    EXPECT_EQ(SyncLogic::tableNameByObject(&currency), "");
    EXPECT_EQ(SyncLogic::classByTableName("transactions"), "Transaction");
    // The lookup goes from table name to class name and respects case: "payee" is a table, "Payee"
    // is not, so there is no answer.
    EXPECT_EQ(SyncLogic::classByTableName("Payee"), std::nullopt);
    EXPECT_EQ(SyncLogic::classByTableName(""), std::nullopt);
    auto tables = SyncLogic::syncTableNameArray();
    // Compares the order as well as the names, so moving a table within the list fails here too.
    EXPECT_EQ(std::vector<std::string_view>(tables.begin(), tables.end()),
              (std::vector<std::string_view>{"payee", "classType", "category", "balance",
                                             "planItem", "transactions", "ofx",
                                             "importedTransactionLog", "ofxBalance"}));
}

} // namespace
} // namespace ledrix
