/*
 * Checks the list helpers: free functions that look up, copy or sort a vector, and RecordArray, a
 * locked list holding one record per primary key. Where records come back, the tests turn them
 * into their keys, so that one comparison covers both content and order. Item carries a key and
 * Plain only a date, which tries the date sort with and without a tie-breaker. The first
 * RecordArray test is one running sequence: each step starts from the list the step before left.
 */
#include "logic/rules/array_methods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace ledrix {
namespace {

using platform::Date;

struct Item : BaseObject {
    Item(std::string key, double seconds, std::string name = "", int index = 0)
        : BaseObject(std::move(key)), when(seconds), title(std::move(name)), order(index) {}
    Date date() const { return when; }
    const std::string& name() const { return title; }
    int indexNumber() const { return order; }
    Date when;
    std::string title;
    int order;
};

// An element that is no record: sorted by date alone.
struct Plain {
    Date when;
    int tag;
    Date date() const { return when; }
};

// An empty pointer becomes the text "null", so a stray one shows as a failed comparison instead of
// a crash.
std::vector<std::string> keys(const std::vector<std::shared_ptr<Item>>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item ? item->primaryKey() : "null");
    }
    return result;
}

using Keys = std::vector<std::string>;

// An index one past the end, 5 in a list of five, gives the element type's empty value, "" for
// texts and null for records, so callers must test the value and not wait for an exception.
TEST(ArrayHelpers, LookUpsNeverFail) {
    const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(arrayObjectAtIndex(five, 4), "e");
    EXPECT_EQ(arrayObjectAtIndex(five, 5), "");
    EXPECT_EQ(arrayIndexOfObject(five, std::string("c")), 2u);
    // The "not found" index is 2^31 - 1, a positive number, so a check for a negative result would
    // miss it.
    EXPECT_EQ(arrayIndexOfObject(five, std::string("z")), 2147483647u);

    const auto a = std::make_shared<Item>("A", 1);
    const auto twinOfA = std::make_shared<Item>("A", 1);
    const std::vector<std::shared_ptr<Item>> items = {a};
    EXPECT_EQ(arrayObjectAtIndex(items, 1), nullptr);
    EXPECT_EQ(arrayIndexOfObject(items, twinOfA), kNotFound) << "records compare by identity";
}

TEST(ArrayHelpers, CopiesLeaveTheOriginalAlone) {
    const auto a = std::make_shared<Item>("A", 1);
    const auto b = std::make_shared<Item>("B", 2);
    // The record a stands in the list twice, which shows that removeObject takes out the first one
    // alone: A, B, A becomes B, A.
    const std::vector<std::shared_ptr<Item>> items = {a, b, a};
    EXPECT_EQ(keys(addArrayObject(items, b)), (Keys{"A", "B", "A", "B"}));
    EXPECT_EQ(keys(addArrayObject(items, std::shared_ptr<Item>())), (Keys{"A", "B", "A"}));
    EXPECT_EQ(keys(addArrayObjectsFromArray(items, {b})), (Keys{"A", "B", "A", "B"}));
    EXPECT_EQ(keys(removeObject(items, a)), (Keys{"B", "A"}));
    EXPECT_EQ(keys(removeObject(items, std::make_shared<Item>("B", 2))), (Keys{"A", "B", "A"}));
    EXPECT_EQ(keys(items), (Keys{"A", "B", "A"}));
}

TEST(ArrayHelpers, SortsByDateNameAndDisplayOrder) {
    const std::vector<std::shared_ptr<Item>> items = {
        std::make_shared<Item>("C", 20, "rent", 2), std::make_shared<Item>("B", 10, "Bank", 3),
        std::make_shared<Item>("D", 10, "cash", 1), std::make_shared<Item>("A", 20, "Z", 0)};
    EXPECT_EQ(keys(sortedByDate(items, true)), (Keys{"B", "D", "A", "C"}));
    EXPECT_EQ(keys(sortedByDate(items, false)), (Keys{"A", "C", "B", "D"}))
        << "equal dates put the smaller primary key first either way";
    // Capitals come before small letters: Z (0x5A) sorts before c (0x63), so the names run Bank,
    // Z, cash, rent.
    EXPECT_EQ(keys(sortedByName(items, true)), (Keys{"B", "A", "D", "C"}));
    EXPECT_EQ(keys(sortedByName(items, false)), (Keys{"C", "D", "A", "B"}));
    EXPECT_EQ(keys(sortedByIndex(items, true)), (Keys{"A", "D", "C", "B"}));
    EXPECT_EQ(keys(sortedByIndex(items, false)), (Keys{"B", "C", "D", "A"}));

    // Without a key, the two elements of date 5 must keep their given order, tags 1 then 3, even
    // when sorting downwards; reversing an ascending sort would give 3, 1, 2.
    const std::vector<std::shared_ptr<Plain>> plain = {std::make_shared<Plain>(Plain{Date(5), 1}),
                                                       std::make_shared<Plain>(Plain{Date(1), 2}),
                                                       std::make_shared<Plain>(Plain{Date(5), 3})};
    const auto sorted = sortedByDate(plain, false);
    EXPECT_EQ(sorted[0]->tag, 1);
    EXPECT_EQ(sorted[1]->tag, 3);
    EXPECT_EQ(sorted[2]->tag, 2);
}

TEST(ArrayHelpers, DropsEmptyInnerLists) {
    const std::vector<std::vector<int>> lists = {{1}, {}, {2, 3}, {}};
    EXPECT_EQ(arrayWithOutZeroArray(lists), (std::vector<std::vector<int>>{{1}, {2, 3}}));
}

TEST(RecordArrayHelpers, KeepsOneRecordPerPrimaryKey) {
    RecordArray<Item> list;
    const auto first = std::make_shared<Item>("K1", 1);
    const auto other = std::make_shared<Item>("K2", 2);
    list.addObjectIfNeed(first);
    list.addObjectIfNeed(other);
    // The same instance again changes nothing, not even its place, and null is dropped.
    list.addObjectIfNeed(first);
    list.addObjectIfNeed(nullptr);
    EXPECT_EQ(keys(list.snapshot()), (Keys{"K1", "K2"}));

    // A different instance with a known key replaces the old one and goes to the end, so K1 now
    // follows K2.
    const auto reloaded = std::make_shared<Item>("K1", 3);
    list.addObjectIfNeed(reloaded);
    EXPECT_EQ(keys(list.snapshot()), (Keys{"K2", "K1"}));
    EXPECT_EQ(list.objectByPrimaryKey("K1"), reloaded);
    EXPECT_TRUE(list.containsObjectByPrimaryKey("K2"));
    EXPECT_FALSE(list.containsObjectByPrimaryKey("K3"));
    EXPECT_EQ(list.objectByPrimaryKey("K3"), nullptr);

    EXPECT_FALSE(list.removeObjectByPrimaryKey("K3"));
    EXPECT_EQ(list.size(), 2u);
    list.addMutableArrayObject(std::make_shared<Item>("K2", 9));
    EXPECT_TRUE(list.removeObjectByPrimaryKey("K2"));
    EXPECT_EQ(keys(list.snapshot()), (Keys{"K1"}));
    list.removeObjectIfNeed(first);
    EXPECT_EQ(list.size(), 1u) << "another instance of the key is not this record";
    list.removeObjectIfNeed(reloaded);
    EXPECT_EQ(list.size(), 0u);
}

TEST(RecordArrayHelpers, CallsUnderTheListsOwnLockAndFromManyThreads) {
    RecordArray<Item> list;
    // Adding from inside the callback takes the lock a second time on the same thread; with a
    // plain mutex this would hang.
    list.withLock([&list](std::vector<std::shared_ptr<Item>>&) {
        list.addObjectIfNeed(std::make_shared<Item>("inside", 0)); // the lock is recursive
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 200; ++i) {
                // Each round makes a new instance, so threads that meet on one of the 50 keys
                // replace each other's records while removals go on.
                list.addObjectIfNeed(std::make_shared<Item>("K" + std::to_string(i % 50), t));
                list.containsObjectByPrimaryKey("K7");
                if (i % 7 == 0) {
                    list.removeObjectByPrimaryKey("K" + std::to_string(i % 50));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Which keys survive depends on how the threads interleave, so the check is limited to what
    // must hold in any order: no key twice.
    const auto records = list.snapshot();
    std::set<std::string> unique;
    for (const auto& record : records) {
        EXPECT_TRUE(unique.insert(record->primaryKey()).second) << record->primaryKey();
    }
}

} // namespace
} // namespace ledrix
