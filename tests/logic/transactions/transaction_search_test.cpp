// The free-text search: what a text finds (amounts, own texts, types, categories with their
// sub-categories, accounts, payees; "%" and "_" as plain characters), cancellation at any point,
// and the queue that lets only the latest search deliver to the delegate on the main thread.
#include "logic/transactions/transaction_search.h"
#include "logic/transaction_query_fixture.h"

#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ledrix::testing {
namespace {

using KeySet = std::set<std::string>;

// Keeps the deliveries apart, one list per call, so a test can count how many searches got through
// as well as look at what the last one found.
class RecordingDelegate : public TransactionLogicDelegate {
public:
    void searchCompleted(const std::vector<std::shared_ptr<Transaction>>& found) override {
        // The flag latches: after one delivery off the main thread it stays false whatever
        // follows. It starts true, so it says nothing until a delivery has been counted.
        onMainThread = onMainThread && platform::Queue::isMainThread();
        deliveries.push_back(found);
    }
    std::vector<std::vector<std::shared_ptr<Transaction>>> deliveries;
    bool onMainThread = true;
};

class TransactionSearchTest : public TransactionQueryTest {
protected:
    // Builds one row per way of being found, named by its key. The dates rise with every insert,
    // so no two rows share one and the newest-first order has a single right answer.
    void SetUp() override {
        TransactionQueryTest::SetUp();
        execute("INSERT INTO `category` (`primaryKey`, `name`, `description`, `parentPrimaryKey`) "
                "VALUES ('cat-food', 'Food', '', ''), ('cat-lunch', 'Lunch', '', 'cat-food'), "
                "('cat-rent', 'Rent', 'flat', '')");
        execute("INSERT INTO `payee` (`primaryKey`, `name`, `email`, `description`) "
                "VALUES ('payee-bob', 'Bob', 'bob12@example.com', '')");
        execute("INSERT INTO `balance` (`primaryKey`, `name`, `description`) "
                "VALUES ('acct-savings', 'Savings Vault', ''), ('acct-cash', 'Cash', '')");
        const double d = kQueryDay;
        insert({.key = "sum 12", .date = d + 1, .sum = 12});
        insert(
            {.key = "description 12", .date = d + 2, .description = "Invoice 12 paid", .sum = 5});
        insert({.key = "payee mail", .date = d + 3, .payee = "payee-bob", .sum = 1});
        // This row and the next have the matching sum of 12 but appear in no expected set: one is
        // of class type 1, the other is marked deleted.
        insert({.key = "planned 12", .date = d + 4, .classType = 1, .sum = 12});
        insert({.key = "deleted 12", .date = d + 5, .sum = 12, .isDeleted = true});
        insert({.key = "imported", .date = d + 6, .classType = 3, .description = "Coffee 12abc"});
        // The second sum of 12.5 is missing from the results for "12", which shows that amounts
        // are compared by value and not by their leading digits.
        insert({.key = "transfer", .date = d + 7, .type = 2, .secondSum = 12.5});
        insert({.key = "interest", .date = d + 8, .type = 6, .interest = 7});
        insert({.key = "food", .date = d + 9, .category = "cat-food"});
        insert({.key = "lunch", .date = d + 10, .category = "cat-lunch"});
        insert({.key = "account", .date = d + 11, .cashFlow = "acct-savings"});
        insert({.key = "asset", .date = d + 12, .type = 3, .assets = "acct-savings"});
        insert({.key = "percent", .date = d + 13, .description = "100% sure"});
        insert({.key = "underscore", .date = d + 14, .description = "a_b"});
        // Matches "food" through its category and again through its description, so a search that
        // joined the two results without merging them would list it twice.
        insert({.key = "food twice",
                .date = d + 15,
                .category = "cat-food",
                .description = "Food market"});
        insert({.key = "rent", .date = d + 16, .category = "cat-rent"});
    }
    // Runs the search to its end on the calling thread with a check that never cancels. A finished
    // search without hits still gives an engaged optional holding an empty list, as the "zebra"
    // case requires; an empty optional means cancelled.
    std::optional<TransactionLogic::Transactions> find(const std::string& text) {
        return logic->findTransactions(text, [] { return false; });
    }
};

TEST_F(TransactionSearchTest, TextFindsByAmountOwnTextsAndNamedRecords) {
    // Read from the table, so the case follows whatever name is stored for type 2.
    const std::string transferName =
        scalar("SELECT `name` FROM `transactionType` WHERE `identifier`=2");
    struct Case {
        const char* name;
        std::string text;
        KeySet expected;
    };
    const Case cases[] = {
        {"a number matches amounts, descriptions and payee e-mails",
         "12",
         {"sum 12", "description 12", "payee mail", "imported"}},
        {"the leading number of a text is an amount", "12abc", {"sum 12", "imported"}},
        {"second sum", "12.5", {"transfer"}},
        {"interest after white space", "  7 apples", {"interest"}},
        {"a category brings its sub-categories", "FOOD", {"food", "lunch", "food twice"}},
        {"a sub-category not its parent", "lunch", {"lunch"}},
        {"category description", "flat", {"rent"}},
        {"account in any account column", "vault", {"account", "asset"}},
        {"payee name", "bob", {"payee mail"}},
        {"transaction type name", transferName, {"transfer"}},
        {"percent is a plain character", "%", {"percent"}},
        {"underscore is a plain character", "_", {"underscore"}},
        {"nothing", "zebra", {}},
    };
    for (const Case& c : cases) {
        auto found = find(c.text);
        ASSERT_TRUE(found) << c.name;
        // The set comparison ignores order and hides repeats, so the length of the list is
        // compared as well to catch a row that came twice.
        const auto list = keys(*found);
        EXPECT_EQ(KeySet(list.begin(), list.end()), c.expected) << c.name;
        EXPECT_EQ(list.size(), c.expected.size()) << c.name << ": a row delivered twice";
        EXPECT_TRUE(std::is_sorted(found->begin(), found->end(), [](const auto& a, const auto& b) {
            return *a->date() > *b->date();
        })) << c.name;
    }
}

TEST_F(TransactionSearchTest, EmptyTextFindsEveryLivePostedRow) {
    // Of the 16 rows inserted, 14 come back; the planned and the deleted one stay out even when
    // there is no text to match.
    auto found = find("");
    ASSERT_TRUE(found);
    EXPECT_EQ(keySet(*found), (KeySet{"sum 12", "description 12", "payee mail", "imported",
                                      "transfer", "interest", "food", "lunch", "account", "asset",
                                      "percent", "underscore", "food twice", "rent"}));
}

TEST_F(TransactionSearchTest, AmountIsTheNumberTheTextStartsWith) {
    struct Case {
        const char* text;
        std::optional<double> amount;
    };
    // Parsing stops at the first character that cannot continue a decimal number: "12abc" gives 12
    // and "0x10" gives 0, while "1e2" is read with its exponent as 100. No leading number, or a
    // word such as "inf", gives no amount, which differs from an amount of 0.
    const Case cases[] = {{"12", 12},    {" 12.50 eur", 12.5}, {"-3", -3}, {"+4", 4},   {".5", 0.5},
                          {"12abc", 12}, {"abc12", {}},        {"", {}},   {"inf", {}}, {"nan", {}},
                          {".", {}},     {"1e2", 100},         {"0x10", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TransactionSearch::scanAmount(c.text), c.amount) << "'" << c.text << "'";
}

TEST_F(TransactionSearchTest, CancelledAtAnyCheckDeliversNothing) {
    int checks = 0;
    // A first run that is never stopped counts the checks, which sets the range of stopping points
    // tried below.
    ASSERT_TRUE(logic->findTransactions("", [&] {
        ++checks;
        return false;
    }));
    ASSERT_GT(checks, 14); // at least one per row read and per record looked up
    const auto everyKey = rows("SELECT `primaryKey` FROM `transactions`");
    for (int stopAt = 0; stopAt < checks; ++stopAt) {
        // Every run reads its records from the table, as the first did.
        for (const auto& row : everyKey)
            store->removeObjectForKey(row[0]);
        // The first stopAt checks answer false and the next one true. With stopAt 0 the first
        // check cancels and asked ends at 1; with 3 the fourth cancels and asked ends at 4. A
        // higher count would mean the search asked again after being told to stop.
        int asked = 0;
        EXPECT_FALSE(logic->findTransactions("", [&] { return asked++ >= stopAt; }))
            << "cancelled at check " << stopAt;
        EXPECT_EQ(asked, stopAt + 1) << "the search went on after check " << stopAt;
    }
}

TEST_F(TransactionSearchTest, OnlyTheLatestSearchDeliversOnTheMainThread) {
    auto delegate = std::make_shared<RecordingDelegate>();
    logic->setDelegate(delegate);
    // All three are requested before the queues are run. "f" and "fo" would both find the food
    // rows, so a delivery from either would show up in the count or in the keys.
    logic->searchTransactions("f");
    logic->searchTransactions("fo");
    logic->searchTransactions("lunch");
    runUntilIdle();
    ASSERT_EQ(delegate->deliveries.size(), 1u);
    EXPECT_EQ(keySet(delegate->deliveries[0]), (KeySet{"lunch"}));
    EXPECT_TRUE(delegate->onMainThread);

    logic->searchTransactions("lunch");
    logic->cancelSearch();
    // The count stays at the 1 left by the first half of the test, so a second delivery would be
    // noticed even with the same contents.
    runUntilIdle();
    EXPECT_EQ(delegate->deliveries.size(), 1u) << "a cancelled search delivered";
}

TEST_F(TransactionSearchTest, WithoutADelegateNothingIsDelivered) {
    // With no delegate set the search still has to run through without trouble; there is nothing
    // to compare afterwards.
    logic->searchTransactions("lunch");
    runUntilIdle();
    auto delegate = std::make_shared<RecordingDelegate>();
    logic->setDelegate(delegate);
    logic->searchTransactions("lunch");
    delegate.reset(); // held weakly: gone before the result arrives
    runUntilIdle();
    EXPECT_FALSE(logic->delegate());
}

} // namespace
} // namespace ledrix::testing
