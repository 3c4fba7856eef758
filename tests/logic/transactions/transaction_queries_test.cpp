// The read-only transaction queries: the bounds of each query, account registers (batches,
// transfers found twice), the filtered lists with their conditions bound as values, keyset paging
// and the streaming to a reader, the class-type and report lists, and plan occurrence existence.
#include "logic/transaction_query_fixture.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/payee.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace ledrix::testing {
namespace {

using Keys = std::vector<std::string>;
using KeySet = std::set<std::string>;

// Adds one helper to the shared query fixture: a filter for posted rows, which later tests narrow
// or widen. Most tests insert rows whose keys describe them and then compare the keys that a query
// returns, so a failure names the row that was wrongly listed or missed.
class TransactionQueriesTest : public TransactionQueryTest {
protected:
    // Posted means registered or imported. The end is given as the start of the last day, and the
    // filtered query extends it to the end of that day, so passing the same day twice selects that
    // whole day.
    TransactionFilter posted(double from, double to) {
        TransactionFilter filter;
        filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
        filter.from = platform::Date(from);
        filter.to = platform::Date(to);
        return filter;
    }
};

TEST_F(TransactionQueriesTest, EachQueryKeepsItsOwnBounds) {
    const double from = kQueryDay;
    // All four queries include the begin but treat the end differently. The report stops before
    // the given end date itself. The register goes on through the last day but leaves out its
    // final second, 86399 seconds in. The class type list and the filtered list include that
    // second and stop at the next midnight.
    const double to = kQueryDay + 2 * 86400; // the start of the period's last day
    auto wallet = account("wallet");
    struct Case {
        const char* key;
        double date;
        bool inRegister, inClassTypeList, inFilteredList, inReport;
    };
    const Case cases[] = {
        {"second before begin", from - 1, false, false, false, false},
        {"at begin", from, true, true, true, true},
        {"second before the end date", to - 1, true, true, true, true},
        {"at the end date", to, true, true, true, false},
        {"second before the last second", to + 86398, true, true, true, false},
        {"last second of the end day", to + 86399, false, true, true, false},
        {"next day", to + 86400, false, false, false, false},
    };
    // The case's name is also the row's key, so one table both creates the rows and states which
    // query must return them.
    for (const Case& c : cases)
        insert({.key = c.key, .date = c.date, .cashFlow = wallet->primaryKey()});

    const auto reg = keySet(
        logic->getTransactionArrayByBalance(wallet, platform::Date(from), platform::Date(to)));
    const auto classList = keySet(logic->getTransactionArrayOfType(
        Transaction::kRegistered, platform::Date(from), platform::Date(to)));
    const auto filtered = keySet(logic->getTransactionArrayOfTypes(posted(from, to)));
    const auto report =
        keySet(logic->getTransactionArrayForReport(platform::Date(from), platform::Date(to)));
    // Each row is checked against all four lists, so a bound changed in one query shows up as a
    // single mismatch that names the query and the edge.
    for (const Case& c : cases) {
        EXPECT_EQ(reg.count(c.key) == 1, c.inRegister) << "register: " << c.key;
        EXPECT_EQ(classList.count(c.key) == 1, c.inClassTypeList) << "class list: " << c.key;
        EXPECT_EQ(filtered.count(c.key) == 1, c.inFilteredList) << "filtered: " << c.key;
        EXPECT_EQ(report.count(c.key) == 1, c.inReport) << "report: " << c.key;
    }
}

TEST_F(TransactionQueriesTest, RegisterListsPostedRowsOfItsAccountsOnceNewestFirst) {
    auto wallet = account("wallet");
    auto card = account("card");
    auto house = account("house");
    auto loan = account("loan");
    auto other = account("other");
    const double d = kQueryDay;
    insert({.key = "paid", .date = d + 10, .cashFlow = wallet->primaryKey()});
    // Both accounts of this transfer are in the requested list, so the row matches twice and must
    // still appear once.
    insert({.key = "transfer",
            .date = d + 20,
            .type = 2,
            .cashFlow = card->primaryKey(),
            .secondCashFlow = wallet->primaryKey()});
    insert({.key = "purchase", .date = d + 30, .type = 3, .assets = house->primaryKey()});
    insert({.key = "repaid", .date = d + 30, .type = 6, .liabilities = loan->primaryKey()});
    insert({.key = "imported", .date = d + 40, .classType = 3, .cashFlow = wallet->primaryKey()});
    // An account register does list the opening balance, although the filtered and report lists
    // leave system rows out by default.
    insert({.key = "opening", .date = d, .type = 7, .cashFlow = wallet->primaryKey()});
    // This row and the three after it belong to the wallet and lie in the period. Only their class
    // type or the deleted flag keeps them out of the register.
    insert({.key = "planned", .date = d, .classType = 1, .cashFlow = wallet->primaryKey()});
    insert({.key = "automatic", .date = d, .classType = 2, .cashFlow = wallet->primaryKey()});
    insert({.key = "template", .date = d, .classType = 4, .cashFlow = wallet->primaryKey()});
    insert({.key = "deleted", .date = d, .cashFlow = wallet->primaryKey(), .isDeleted = true});
    insert({.key = "elsewhere", .date = d, .cashFlow = other->primaryKey()});

    // Begin and end are the same moment, yet rows up to 40 seconds later are expected, because the
    // end covers the rest of its day.
    const platform::Date from(d), to(d);
    auto list = logic->getTransactionArrayByBalanceArray({wallet, card, house, loan}, from, to);
    // Newest first; "purchase" and "repaid" share a date and come by key.
    EXPECT_EQ(keys(list), (Keys{"imported", "purchase", "repaid", "transfer", "paid", "opening"}));
    // The card is only the paying side of the transfer, while the wallet is its second account. A
    // register finds the row from either side.
    EXPECT_EQ(keys(logic->getTransactionArrayByBalance(card, from, to)), (Keys{"transfer"}));
    // An empty account list gives an empty register, not the rows of every account.
    EXPECT_TRUE(logic->getTransactionArrayByBalanceArray({}, from, to).empty());
}

TEST_F(TransactionQueriesTest, RegisterOfManyAccountsFindsATransferAcrossBatchesOnce) {
    // With 247 accounts to a statement, the first covers accounts 0 to 246 and the second 247 to
    // 299. The transfer is therefore found once by each, and the duplicate can be removed only
    // when the results are merged.
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 300; ++i)
        accounts.push_back(account("a" + std::to_string(i)));
    // Accounts 0 and 299 fall into different statements of 247 accounts.
    insert({.key = "across",
            .type = 2,
            .cashFlow = accounts[0]->primaryKey(),
            .secondCashFlow = accounts[299]->primaryKey()});
    // This row comes from the second statement and is expected first. The merged result must be
    // sorted as a whole; joining the batches one after another would put it behind the transfer.
    insert({.key = "last batch", .date = kQueryDay + 5, .cashFlow = accounts[280]->primaryKey()});
    auto list = logic->getTransactionArrayByBalanceArray(accounts, platform::Date(kQueryDay),
                                                         platform::Date(kQueryDay));
    EXPECT_EQ(keys(list), (Keys{"last batch", "across"}));
}

TEST_F(TransactionQueriesTest, RegistersOfAccountKinds) {
    auto cash = account("cash", true, Balance::kCash);
    auto card = account("card", true, Balance::kCreditCard);
    auto house = account("house", true, Balance::kAsset);
    auto loan = account("loan", true, Balance::kLiability);
    auto closed = account("closed", true, Balance::kCash);
    // The flag is changed on the object and then saved with editObject, so that the stored account
    // is marked as deleted too. Its transaction stays stored and undeleted, and must still be
    // missing from every list below.
    closed->setIsDeleted(true);
    ASSERT_TRUE(store->getLogicForType<Balance>()->editObject(closed));
    insert({.key = "cash", .date = kQueryDay + 1, .cashFlow = cash->primaryKey()});
    insert({.key = "card", .date = kQueryDay + 2, .cashFlow = card->primaryKey()});
    insert({.key = "house", .date = kQueryDay + 3, .type = 3, .assets = house->primaryKey()});
    insert({.key = "loan", .date = kQueryDay + 4, .type = 5, .liabilities = loan->primaryKey()});
    insert({.key = "closed", .date = kQueryDay + 5, .cashFlow = closed->primaryKey()});
    const platform::Date day(kQueryDay);
    struct Case {
        const char* name;
        TransactionLogic::Transactions list;
        Keys expected;
    };
    // The lists are read while this table is built, so the rows have to be inserted before it.
    // Held accounts are the cash and asset kinds, owed ones the credit card and liability kinds. A
    // kind that no account has gives an empty list.
    const Case cases[] = {
        {"cash", logic->getAllTransactionArrayByBalanceType(Balance::kCash, day, day), {"cash"}},
        {"liability",
         logic->getAllTransactionArrayByBalanceType(Balance::kLiability, day, day),
         {"loan"}},
        {"unknown kind", logic->getAllTransactionArrayByBalanceType(7, day, day), {}},
        {"all kinds",
         logic->getAllTransactionArrayForBalance(day, day),
         {"loan", "house", "card", "cash"}},
        {"held", logic->getAllAssets(day, day), {"house", "cash"}},
        {"owed", logic->getAllLiabilities(day, day), {"loan", "card"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(c.list), c.expected) << c.name;
}

TEST_F(TransactionQueriesTest, ClassTypeListsFilterByClassTypeClassAndSystemRows) {
    // The class is never stored. Its key is enough here, because the rows are selected by the
    // class key they hold.
    auto business = std::make_shared<ClassType>();
    business->setPrimaryKey("class-business");
    const double d = kQueryDay;
    insert({.key = "posted", .date = d + 1});
    insert({.key = "imported", .date = d + 2, .classType = 3, .classKey = "class-business"});
    insert({.key = "planned", .date = d + 3, .classType = 1, .classKey = "class-business"});
    // Types 7 and 8 are system rows. They appear only when asked for, even though their class type
    // is an ordinary registered one.
    insert({.key = "opening", .date = d + 4, .type = 7});
    insert({.key = "adjustment", .date = d + 5, .type = 8, .classKey = "class-business"});
    insert({.key = "deleted", .date = d + 6, .isDeleted = true});
    const platform::Date from(d), to(d);
    struct Case {
        const char* name;
        std::vector<std::int32_t> classTypes;
        bool showSystem;
        bool byClass;
        Keys expected;
    };
    // For this overload an empty list of class types means no restriction, so the planned row
    // appears as well. The overload that takes a filter object does the opposite and returns
    // nothing for an empty list.
    const Case cases[] = {
        {"registered", {0}, false, false, {"posted"}},
        {"registered with system rows", {0}, true, false, {"adjustment", "opening", "posted"}},
        {"posted and imported", {0, 3}, false, false, {"imported", "posted"}},
        {"no class type means all", {}, false, false, {"planned", "imported", "posted"}},
        {"of a class", {0, 1, 3}, false, true, {"planned", "imported"}},
        {"of a class with system rows",
         {0, 1, 3},
         true,
         true,
         {"adjustment", "planned", "imported"}},
    };
    // The class condition is added to the others instead of replacing them: the adjustment carries
    // the business class and is still listed only when system rows are shown.
    for (const Case& c : cases) {
        auto list =
            c.byClass
                ? logic->getTransactionArrayOfTypes(c.classTypes, from, to, c.showSystem, *business)
                : logic->getTransactionArrayOfTypes(c.classTypes, from, to, c.showSystem);
        EXPECT_EQ(keys(list), c.expected) << c.name;
    }
    EXPECT_EQ(keys(logic->getTransactionArrayOfType(1, from, to)), (Keys{"planned"}));
}

TEST_F(TransactionQueriesTest, FilteredListAppliesEachConditionAsABoundValue) {
    const double d = kQueryDay;
    // The accounts, categories and payees are plain keys with no records behind them, which is
    // enough for conditions that compare the stored key columns.
    insert({.key = "food", .date = d + 1, .cashFlow = "wallet", .category = "cat-food"});
    insert({.key = "rent",
            .date = d + 2,
            .cashFlow = "bank",
            .category = "cat-rent",
            .payee = "O'Brien",
            .isCleared = false});
    // Rows that do not set isCleared count as cleared, as the expected results of the two cleared
    // cases show.
    insert({.key = "salary", .date = d + 3, .type = 1, .cashFlow = "bank", .classKey = "work"});
    insert({.key = "transfer",
            .date = d + 4,
            .type = 2,
            .cashFlow = "bank",
            .secondCashFlow = "wallet"});
    insert(
        {.key = "imported", .date = d + 5, .classType = 3, .cashFlow = "card", .isCleared = false});
    insert({.key = "opening", .date = d + 6, .type = 7, .cashFlow = "wallet"});
    insert({.key = "planned", .date = d + 7, .classType = 1, .cashFlow = "wallet"});
    // The filter takes the types' primary keys, not their numbers, so the keys are derived here
    // once for the case that filters by type.
    const std::string expense = *TransactionType::primaryKeyForIndentifier(0);
    const std::string income = *TransactionType::primaryKeyForIndentifier(1);

    struct Case {
        const char* name;
        std::function<void(TransactionFilter&)> set;
        KeySet expected;
    };
    // Each case changes one part of the posted filter. The payee containing a quote and the
    // category that looks like SQL would alter or break the statement if they were pasted into its
    // text; bound as values, they are merely compared with the column.
    const Case cases[] = {
        {"no condition",
         [](TransactionFilter&) {},
         {"food", "rent", "salary", "transfer", "imported"}},
        {"system rows shown",
         [](TransactionFilter& f) { f.showSystemTransaction = true; },
         {"food", "rent", "salary", "transfer", "imported", "opening"}},
        {"registered only",
         [](TransactionFilter& f) { f.classTypes = {0}; },
         {"food", "rent", "salary", "transfer"}},
        {"plans", [](TransactionFilter& f) { f.classTypes = {1}; }, {"planned"}},
        {"types",
         [&](TransactionFilter& f) {
             f.transactionType = {expense, income};
         },
         {"food", "rent", "salary", "imported"}},
        {"class", [](TransactionFilter& f) { f.classType = {"work"}; }, {"salary"}},
        {"payee with a quote", [](TransactionFilter& f) { f.payee = {"O'Brien"}; }, {"rent"}},
        {"account as paying or second account",
         [](TransactionFilter& f) { f.cashFlow = {"wallet"}; },
         {"food", "transfer"}},
        {"two accounts",
         [](TransactionFilter& f) {
             // An account condition matches the paying or the second account, and several accounts
             // are alternatives: the wallet gives the food row and the transfer, and the card adds
             // the imported row.
             f.cashFlow = {"wallet", "card"};
         },
         {"food", "transfer", "imported"}},
        {"categories",
         [](TransactionFilter& f) {
             f.category = {"cat-food", "cat-rent"};
         },
         {"food", "rent"}},
        {"cleared only",
         [](TransactionFilter& f) { f.clearedTransaction = 1; },
         {"food", "salary", "transfer"}},
        {"filter 2 means uncleared",
         [](TransactionFilter& f) { f.clearedTransaction = 2; },
         {"rent", "imported"}},
        {"conditions combine",
         [](TransactionFilter& f) {
             // Different conditions must all hold. The bank alone has rent, salary and the
             // transfer; asking for cleared rows removes rent.
             f.cashFlow = {"bank"};
             f.clearedTransaction = 1;
         },
         {"salary", "transfer"}},
        {"text that would be SQL is only a key",
         [](TransactionFilter& f) { f.category = {"x') OR ('1'='1"}; },
         {}},
        {"no class type matches nothing", [](TransactionFilter& f) { f.classTypes.clear(); }, {}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh filter, so no condition carries over from the case
        // before.
        TransactionFilter filter = posted(d, d);
        c.set(filter);
        const auto list = logic->getTransactionArrayOfTypes(filter);
        EXPECT_EQ(keySet(list), c.expected) << c.name;
        // The strict comparison lets equal dates stand in any order and fails only if an older row
        // precedes a newer one.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return *a->date() > *b->date();
        })) << c.name;
        // The last argument turns the same filter into a counting statement. Its number must equal
        // the size of the list, which keeps the conditions of the two forms in step. If no row
        // comes back, the count is taken as 0.
        Statement count = logic->statementTransactionArrayOfTypes(filter, 0, std::nullopt, true);
        const std::int64_t counted =
            store->sqlite3Step(count) == SQLITE_ROW ? sqliteColumnInt64(count, 0) : 0;
        EXPECT_EQ(counted, static_cast<std::int64_t>(c.expected.size())) << c.name;
    }
}

TEST_F(TransactionQueriesTest, PagesNeitherRepeatNorMissRowsWhenRowsChangeBetweenReads) {
    // Rows of equal dates are where an offset or a date-only key goes wrong.
    for (int i = 0; i < 7; ++i)
        insert({.key = "same" + std::to_string(i), .date = kQueryDay + 100});
    // Dates between whole seconds, where a page key rounded to the second would read a row twice.
    insert({.key = "fraction a", .date = kQueryDay + 150.25});
    // The second page of four ends exactly between the two fractions. If the position 150.25 were
    // rounded down to 150, the next page would start with "fraction a" again.
    insert({.key = "fraction b", .date = kQueryDay + 150.75});
    // Together with the seven equal dates and the two fractions this makes 17 rows. The generated
    // keys run from later00000 to later00007, and both the update below and the final loop rely on
    // that form.
    insertMany(8, "later", kQueryDay + 200);
    // A row with a repeat rule of its own: a page maps its rows' rules as it reads them.
    execute("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
            "`endDate`) VALUES ('weekly rule', 2, 0, 1, 0)");
    execute("UPDATE `transactions` SET `periodicityPrimaryKey`='weekly rule' WHERE "
            "`primaryKey`='later00003'");
    TransactionFilter filter = posted(kQueryDay, kQueryDay);
    // Collects the keys of all pages. An insert that reports an existing key means that a row was
    // delivered twice.
    KeySet read;
    std::shared_ptr<Transaction> withRule;
    // Unset for the first page, which starts at the beginning of the period. After that it is the
    // key of the last row read, made of a date and a row id. The row id is needed because the
    // first page ends in the middle of the rows that share a date.
    std::optional<TransactionPageKey> after;
    int pages = 0;
    // There is no advance count of the pages: reading goes on until a page comes back empty.
    for (;;) {
        TransactionPage page = logic->getTransactionArrayOfTypes(filter, 4, after);
        if (page.transactions.empty())
            break;
        EXPECT_LE(page.transactions.size(), 4u);
        for (const auto& key : keys(page.transactions))
            EXPECT_TRUE(read.insert(key).second) << "repeated " << key;
        for (const auto& t : page.transactions)
            if (t->primaryKey() == "later00003")
                withRule = t;
        after = page.last;
        // Pages run from old to new, so by now the seven equal dates and the first fraction have
        // been read. Both new rows and the deleted one lie behind that position and must not
        // affect the pages still to come.
        if (++pages == 2) {
            // A new row before the position and one of the same date: an offset would now read
            // a row twice.
            insert({.key = "inserted earlier", .date = kQueryDay + 1});
            insert({.key = "same date behind", .date = kQueryDay + 100});
            execute("UPDATE `transactions` SET `isDeleted`=1 WHERE `primaryKey`='same0'");
        }
    }
    // Pages of 4, 4, 4, 4 and 1 rows make five; the empty page that ends the loop is not counted.
    EXPECT_EQ(pages, 5);
    // Exactly the 17 original rows: the deleted one was read before its deletion, and neither of
    // the two inserted later is picked up.
    EXPECT_EQ(read.size(), 17u);
    ASSERT_TRUE(withRule && withRule->periodicity());
    // The rule must be the stored weekly one, found through the key set by the update above, and
    // not a default rule made for the transaction.
    EXPECT_EQ(withRule->periodicity()->primaryKey(), "weekly rule");
    EXPECT_EQ(withRule->periodicity()->periodicityType(), 2);
    EXPECT_EQ(read.count("inserted earlier"), 0u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read.count("later0000" + std::to_string(i)), 1u) << i;
}

TEST_F(TransactionQueriesTest, StreamingDeliversOneCallOrPagesOfAThousandThenAnEmptyLastPage) {
    struct Case {
        const char* name;
        int rows;
        std::vector<std::pair<std::size_t, bool>> calls; // (page size, last)
    };
    // Below a thousand rows there is a single call, already marked as last. From a thousand on, no
    // page with rows is marked; a separate empty call ends the stream. So 2500 rows arrive as
    // 1000, 1000 and 500, and a reader must rely on the flag, because a short page is not the sign
    // of the end.
    const Case cases[] = {
        {"empty", 0, {{0, true}}},
        {"999 rows", 999, {{999, true}}},
        {"1000 rows", 1000, {{1000, false}, {0, true}}},
        {"2500 rows", 2500, {{1000, false}, {1000, false}, {500, false}, {0, true}}},
    };
    for (const Case& c : cases) {
        // Clears the rows of the case before, whose generated keys would otherwise collide with
        // the new ones and whose number would add to the count.
        execute("DELETE FROM `transactions`");
        if (c.rows > 0)
            insertMany(c.rows, "row", kQueryDay);
        std::vector<std::pair<std::size_t, bool>> calls;
        KeySet seen;
        // The calls are checked directly after this statement, so the reader has to be called
        // before the function returns. The callback captures local variables by reference, which
        // also depends on that.
        logic->transactionArrayOfTypes(posted(kQueryDay, kQueryDay + 86400),
                                       [&](const TransactionLogic::Transactions& page, bool last) {
                                           calls.emplace_back(page.size(), last);
                                           for (const auto& key : keys(page))
                                               seen.insert(key);
                                       });
        EXPECT_EQ(calls, c.calls) << c.name;
        // The set drops repeated keys, so its size equals the number of rows only if each row was
        // delivered and none was replaced by a duplicate.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.rows)) << c.name;
    }
}

TEST_F(TransactionQueriesTest, ReportListTakesEveryClassTypeButNoSystemRowsNewestFirst) {
    const double d = kQueryDay;
    insert({.key = "posted", .date = d + 1});
    insert({.key = "planned", .date = d + 2, .classType = 1});
    insert({.key = "template", .date = d + 3, .classType = 4});
    insert({.key = "adjustment", .date = d + 4, .type = 8});
    insert({.key = "deleted", .date = d + 5, .isDeleted = true});
    // The report end is an exact moment and is not extended to the end of its day, so it is set a
    // few seconds after the last row. With the begin passed twice, as in other tests, nothing
    // would be listed.
    EXPECT_EQ(keys(logic->getTransactionArrayForReport(platform::Date(d), platform::Date(d + 10))),
              (Keys{"template", "planned", "posted"}));
}

// Every stored field of a transaction, the references by key.
std::string storedFieldsOf(const Transaction& t) {
    // A missing reference is written as a dash, so a record that was not found differs from one
    // with a key, and a null pointer is never followed.
    const auto key = [](const auto& record) { return record ? record->primaryKey() : "-"; };
    const auto date = [](const std::optional<platform::Date>& d) {
        return d ? std::to_string(d->timeIntervalSince1970()) : std::string("none");
    };
    std::ostringstream text;
    // Seventeen significant digits are enough to tell any two different doubles apart, so a sum
    // that changed in its last bit still shows up in the comparison.
    text.precision(17);
    text << t.primaryKey() << '|' << t.sum() << '|' << t.count() << '|' << t.description() << '|'
         << date(t.date()) << '|' << key(t.transactionType()) << '|' << key(t.cashFlow()) << '|'
         << key(t.secondCashFlow()) << '|' << key(t.assets()) << '|' << key(t.liabilities()) << '|'
         << t.secondSum() << '|' << key(t.category()) << '|' << key(t.classType()) << '|'
         << t.indexNumber() << '|' << t.interest() << '|' << t.principal() << '|'
         << t.extraPayment() << '|' << t.isQuantitative() << '|' << t.ofxId() << '|'
         << key(t.payee()) << '|' << t.transactionClassType() << '|' << t.isBalanceChange() << '|'
         << t.planPrimaryKey().value_or("none") << '|' << date(t.planDate()) << '|' << t.isDeleted()
         << '|' << t.balanceAdjasmentPK() << '|' << t.isCleared() << '|' << t.checkNumber();
    return text.str();
}

TEST_F(TransactionQueriesTest, ReadOnlyRowsHoldWhatRecordsReadFromOddStoredValues) {
    // More accounts and payees than a first table of known keys holds; account keys shorter than
    // eight bytes, payee and category keys longer.
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 40; ++i)
        accounts.push_back(account(std::to_string(i), true));
    std::vector<std::shared_ptr<Payee>> payees;
    for (int i = 0; i < 24; ++i) {
        payees.push_back(std::make_shared<Payee>());
        payees.back()->setName("payee " + std::to_string(i));
        ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(payees.back()));
    }
    auto category = std::make_shared<Categories>();
    category->setName("food");
    category->setCategoryArray(Categories::CategoryList{});
    ASSERT_TRUE(store->getLogicForType<Categories>()->addObject(category));
    // Dates repeat every seven rows, so many rows share one and their order has to be settled in
    // the same way by both kinds of read. Every third row is a transfer with a second account, and
    // the categories and long descriptions alternate so that filled and unfilled columns are
    // mixed.
    for (int i = 0; i < 120; ++i)
        insert({.key = "row" + std::to_string(i),
                .date = kQueryDay + 60.0 * (i % 7),
                .type = i % 3 == 0 ? 2 : 0,
                .cashFlow = accounts[static_cast<std::size_t>(i) % accounts.size()]->primaryKey(),
                .secondCashFlow = i % 3 == 0 ? accounts[(i + 1) % 40]->primaryKey() : "",
                .category = i % 2 == 0 ? category->primaryKey() : "",
                .payee = payees[static_cast<std::size_t>(i) % payees.size()]->primaryKey(),
                .description = i % 4 == 0 ? "a description longer than a short text" : "",
                .sum = 0.1 * i});
    struct Odd {
        const char* key;
        const char* assignments; // SQL of the stored values
    };
    // SQLite lets a column hold a value of another type than the declared one, so numbers, texts,
    // NULL and raw bytes can all turn up in these columns. The expected values are checked by name
    // at the end of the test.
    const Odd odd[] = {
        {"not UTF-8", "`description`='caf' || X'C3A9' || ' ' || X'FF', "
                      "`cashFlowPrimaryKey`='acct-' || X'FF', `payeePrimaryKey`='p'"},
        {"numbers in text columns", "`description`=42, `checkNumber`=7.5, "
                                    "`categoryPrimaryKey`=123, `ofxId`=-1"},
        {"NULL texts", "`planPrimaryKey`=NULL, `ofxId`=NULL, `description`=NULL, "
                       "`payeePrimaryKey`=NULL, `balanceAdjasmentPK`=NULL"},
        {"a plan key, texts in number columns", "`planPrimaryKey`='plan', `sum`='12.5', "
                                                "`planDate`='1367366400', `isCleared`='0'"},
        {"indexes beyond 32 bits", "`indexNumber`=5000000000, `count`=3"},
        {"indexes below 32 bits", "`indexNumber`=-5000000000, `isQuantitative`=0"},
        {"keys naming no record", "`assetsPrimaryKey`='gone', `liabilitiesPrimaryKey`='"
                                  "0123456789ABCDEF0123456789ABCDEF0123'"},
    };
    for (const Odd& o : odd) {
        // The row is inserted normally first and then changed by SQL, because the insert helper
        // takes typed values and cannot write these.
        insert({.key = o.key, .date = kQueryDay + 30});
        execute(std::string("UPDATE `transactions` SET ") + o.assignments +
                " WHERE `primaryKey`='" + o.key + "'");
    }

    // The date range alone reads rows in date order; a list of payees reads them by payee and
    // sorts. The connection is opened again once: the rows are read the same way on the new one.
    TransactionFilter byPayee = posted(kQueryDay, kQueryDay);
    // The first two payees each belong to five of the 120 rows, since payees repeat every 24 rows.
    // The last key belongs to the row with broken bytes, so 11 rows are expected.
    byPayee.payee = {payees[0]->primaryKey(), payees[5]->primaryKey(), "p"};
    const std::pair<std::string, TransactionFilter> filters[] = {
        {"date range", posted(kQueryDay, kQueryDay)},
        {"payees", byPayee},
        {"date range after reopening", posted(kQueryDay, kQueryDay)},
    };
    TransactionLogic::Transactions rows;
    for (const auto& [name, filter] : filters) {
        SCOPED_TRACE(name);
        // Closing and opening replaces the database connection, so whatever the row read had set
        // up on the old one must be set up again for this pass.
        if (name == "date range after reopening") {
            store->closeDatabase();
            ASSERT_TRUE(store->initializeExistingDatabase());
        }
        // A page size of 0 reads all the rows at once. The same filter is then read as full
        // records, which serve as the reference for each row.
        const TransactionPage rowPage = logic->getTransactionRowsOfTypes(filter, 0, std::nullopt);
        const TransactionPage recordPage =
            logic->getTransactionArrayOfTypes(filter, 0, std::nullopt);
        ASSERT_TRUE(rowPage.last && recordPage.last);
        // The page keys must agree as well, so that reading can continue from either kind of page
        // at the same place.
        EXPECT_EQ(rowPage.last->date, recordPage.last->date);
        EXPECT_EQ(rowPage.last->rowId, recordPage.last->rowId);
        // Overwritten in every pass, so the checks after the loop look at the rows read through
        // the reopened connection.
        rows = rowPage.transactions;
        const auto& records = recordPage.transactions;
        ASSERT_EQ(rows.size(), records.size());
        // The date range holds the 120 regular rows and the 7 odd ones, 127 in all. A fixed number
        // also catches the case where both reads lose the same row.
        ASSERT_EQ(rows.size(), name == "payees" ? 11u : 120u + std::size(odd));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(records[i]->primaryKey());
            EXPECT_EQ(storedFieldsOf(*rows[i]), storedFieldsOf(*records[i]));
            // These compare pointers: both reads must refer to the very same account, payee,
            // category and class type objects, not to equal copies. Where a key names no record,
            // both must be null.
            EXPECT_EQ(rows[i]->cashFlow(), records[i]->cashFlow());
            EXPECT_EQ(rows[i]->secondCashFlow(), records[i]->secondCashFlow());
            EXPECT_EQ(rows[i]->category(), records[i]->category());
            EXPECT_EQ(rows[i]->payee(), records[i]->payee());
            EXPECT_EQ(rows[i]->classType(), records[i]->classType());
        }
    }
    // The odd values as a record reads them.
    const auto row = [&](const std::string& key) {
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const auto& t) { return t->primaryKey() == key; });
        return found == rows.end() ? nullptr : *found;
    };
    ASSERT_TRUE(row("not UTF-8") && row("numbers in text columns") && row("NULL texts"));
    // The bytes C3 A9 are valid UTF-8 and stay as they are. FF can never occur in UTF-8, so it is
    // replaced by U+FFFD, whose encoding is EF BF BD.
    EXPECT_EQ(row("not UTF-8")->description(), "caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_FALSE(row("not UTF-8")->cashFlow());
    EXPECT_EQ(row("numbers in text columns")->description(), "42");
    EXPECT_EQ(row("numbers in text columns")->checkNumber(), "7.5");
    // NULL in the plan key column is read as no value at all, which is different from a key that
    // is present but empty.
    EXPECT_EQ(row("NULL texts")->planPrimaryKey(), std::nullopt);
    EXPECT_EQ(row("not UTF-8")->planPrimaryKey(), std::optional<std::string>(""));
    // Values outside the 32-bit range are limited to its nearest end and do not wrap: 5000000000
    // becomes 2147483647 and -5000000000 becomes -2147483648. The latter is written as a
    // subtraction because 2147483648 does not fit into an int literal.
    EXPECT_EQ(row("indexes beyond 32 bits")->indexNumber(), 2147483647);
    EXPECT_EQ(row("indexes below 32 bits")->indexNumber(), -2147483647 - 1);
    // Outside a read of rows the store's row function fails instead of making anything.
    std::string call = "SELECT ledrixTransactionRow(0";
    // Adds 29 arguments to the first, 30 in all.
    for (int i = 1; i < 30; ++i)
        call += ", 0";
    Statement misuse = store->prepareUncachedStatement(call + ")");
    // Preparing has to succeed, so the function is known on this connection and accepts the call.
    // The error must come from running it.
    ASSERT_TRUE(misuse);
    EXPECT_EQ(store->sqlite3Step(misuse), SQLITE_ERROR);
}

TEST_F(TransactionQueriesTest, PlanOccurrenceExistsWithinSixHoursEvenWhenDeleted) {
    // The stored plan date lies six hours before this moment, while the row's ordinary date is
    // this moment itself. A question one second later is answered with no, which shows that the
    // plan date is compared and not the date.
    const double due = kQueryDay + 12 * 3600;
    insert({.key = "paid", .date = due, .planKey = "plan", .planDate = due - 21600});
    insert({.key = "ended",
            .date = due,
            .isDeleted = true,
            .planKey = "plan",
            .planDate = due + 5 * 86400});
    struct Case {
        const char* name;
        std::string plan;
        double date;
        bool exists;
    };
    // Six hours is included on both sides of a plan date: the first case asks exactly that much
    // after it, the third exactly that much before. The deleted occurrence still counts as
    // existing, as a skipped occurrence is kept as a soft-deleted row. The last case has a
    // matching date, but the plan key differs.
    const Case cases[] = {
        {"six hours after the stored plan date", "plan", due, true},
        {"a second further", "plan", due + 1, false},
        {"a deleted occurrence", "plan", due + 5 * 86400 - 21600, true},
        {"another plan", "other", due, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic->isPlannedTransactionExists(c.plan, platform::Date(c.date)), c.exists)
            << c.name;
}

} // namespace
} // namespace ledrix::testing
