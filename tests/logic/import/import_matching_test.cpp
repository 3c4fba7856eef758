// Import matching: statement entries finding their transactions, earlier imports as import rows,
// the category suggestions from SIC codes and payees, the possible duplicates of statement rows
// (conditions passed as values), the start of an account's imported history and the counts.
#include "logic/reference/category_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/categories.h"
#include "store/transaction_type.h"
#include "logic/transaction_query_fixture.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

using KeySet = std::set<std::string>;
using Keys = std::vector<std::string>;

// These tests put transactions, statement entries and categories into a store and check which of
// them the import queries of `logic` give back. A transaction refers to its statement entry
// through `ofxId`, so a test can leave either side out to see how a query treats the gap. Each
// test starts from the categories and the two accounts made in the set-up and adds its own rows.
// Several case tables call the queries while the table is being built, so the rows have to be
// inserted before it. Rows that must not be found stand beside the expected ones and mostly differ
// from them in one property.
class ImportMatchingTest : public TransactionQueryTest {
protected:
    // The base set-up has to come first, because the insert and the account() calls below work on
    // what it prepares.
    void SetUp() override {
        TransactionQueryTest::SetUp();
        // The doubled quote is SQL escaping, so the stored key is cat-o'quote with one quote. The
        // key cat-gone, which later tests give to transactions, is left out here on purpose: it
        // stands for a category that no longer exists.
        execute("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES "
                "('cat-food', 'Food', 2), ('cat-fuel', 'Fuel', 2), ('cat-salary', 'Salary', 1), "
                "('cat-o''quote', 'Quoted', 2)");
        wallet = account("wallet");
        card = account("card");
    }
    // Order and repeats are kept, so a comparison with Keys checks both. A null category becomes a
    // visible text and fails the comparison instead of crashing the test.
    std::vector<std::string> categoryKeys(const std::vector<std::shared_ptr<Categories>>& list) {
        std::vector<std::string> result;
        for (const auto& c : list)
            result.push_back(c ? c->primaryKey() : "<null>");
        return result;
    }
    // An import row of the given side with its statement entry's texts.
    OfxTransaction importRow(int type, const std::string& sic, const std::string& payee) {
        // The row lives in memory only and is never inserted; it serves as the question put to the
        // suggestion queries. In the cases below type 0 asks for the expense side and type 1 for
        // the income side.
        OfxTransaction row;
        // The looked-up key is dereferenced unchecked, so `type` must be an identifier that has a
        // primary key.
        row.transaction->setTransactionType(
            store->getLogicForType<TransactionType>()->transactionType(
                *TransactionType::primaryKeyForIndentifier(type)));
        row.ofx->setSIC(sic);
        row.ofx->setPAYEE(payee);
        return row;
    }
    // Keeps the order of the query's result. Tests that care about order compare the list itself,
    // the others turn it into a KeySet first.
    static Keys transactionKeys(const TransactionLogic::OfxTransactions& rows) {
        Keys result;
        for (const auto& row : rows)
            result.push_back(row->transaction->primaryKey());
        return result;
    }
    std::shared_ptr<Balance> wallet, card;
};

TEST_F(ImportMatchingTest, StatementEntriesFindTheirTransactions) {
    insert({.key = "in wallet", .cashFlow = wallet->primaryKey(), .ofxId = "entry-1"});
    insert({.key = "deleted",
            .cashFlow = wallet->primaryKey(),
            .isDeleted = true,
            .ofxId = "entry-2"});
    // Its entry key and account are as good as those of the first row; type 8 alone keeps it from
    // being found.
    insert({.key = "adjustment", .type = 8, .cashFlow = wallet->primaryKey(), .ofxId = "entry-3"});
    insert({.key = "typed by hand", .cashFlow = wallet->primaryKey()});
    struct Case {
        const char* name;
        std::string ofxId;
        std::string accountKey;
        const char* found; // by key alone, "" for none
        bool existsForAccount;
    };
    // The second case separates the two kinds of lookup: entry-1 belongs to a wallet row, so the
    // key alone finds it, while the same key asked for the card gives nothing.
    const Case cases[] = {
        {"imported into the account", "entry-1", wallet->primaryKey(), "in wallet", true},
        {"imported into another account", "entry-1", card->primaryKey(), "in wallet", false},
        {"soft-deleted still counts", "entry-2", wallet->primaryKey(), "deleted", true},
        {"system rows never", "entry-3", wallet->primaryKey(), "", false},
        {"unknown entry", "entry-9", wallet->primaryKey(), "", false},
        {"the empty key is no entry", "", wallet->primaryKey(), "", false},
    };
    for (const Case& c : cases) {
        // The lookup by key alone ignores `accountKey`. A miss is turned into an empty text so
        // that it can be compared with `found` without touching a null pointer.
        auto byKey = logic->getTransactionByOfxId(c.ofxId);
        EXPECT_EQ(byKey ? byKey->primaryKey() : "", c.found) << c.name;
        EXPECT_EQ(logic->existTransactionByOfxId(c.ofxId, c.accountKey), c.existsForAccount)
            << c.name;
        // The overload with an account must agree with existTransactionByOfxId for the same
        // arguments, so both are held against one expected value.
        auto forAccount = logic->getTransactionByOfxId(c.ofxId, c.accountKey);
        EXPECT_EQ(forAccount != nullptr, c.existsForAccount) << c.name;
    }
    // A shown imported transaction without an entry key has no stored counterpart by entry.
    auto shown = std::make_shared<Transaction>();
    shown->setTransactionClassType(Transaction::kImported);
    EXPECT_FALSE(logic->existTransactionByTransaction(shown));
}

TEST_F(ImportMatchingTest, EarlierImportsComeBackAsImportRowsOfTheirSide) {
    insertOfx("e-expense", "5411", "Shop");
    insertOfx("e-income", "", "Employer");
    // The transfer gets a stored entry, so its absence from both sides below comes from its type
    // and not from a missing entry.
    insertOfx("e-transfer", "", "");
    insertOfx("e-old", "", "");
    insert({.key = "expense", .date = kQueryDay + 2, .category = "cat-food", .ofxId = "e-expense"});
    // Type 4 counts as income here: this row is the whole result when the income side is asked
    // for.
    insert({.key = "asset sale", .date = kQueryDay, .type = 4, .ofxId = "e-income"});
    insert({.key = "transfer", .type = 2, .ofxId = "e-transfer"});
    // Same date and category as the row "older", but no entry e-missing is stored. A transaction
    // whose entry is gone does not come back as an import row.
    insert(
        {.key = "entry gone", .date = kQueryDay + 1, .category = "cat-food", .ofxId = "e-missing"});
    insert({.key = "older", .date = kQueryDay + 1, .category = "cat-food", .ofxId = "e-old"});
    insert({.key = "typed", .category = "cat-food"});

    // The newest row comes first: "expense" is dated two days-units past kQueryDay as written, +2,
    // and "older" +1.
    auto expenses = logic->getOfxTransactionsArray(false);
    EXPECT_EQ(transactionKeys(expenses), (Keys{"expense", "older"}));
    // Stops the test here if nothing was found, since the next line reads the first element.
    ASSERT_FALSE(expenses.empty());
    EXPECT_EQ(expenses[0]->ofx->SIC(), "5411");
    EXPECT_EQ(transactionKeys(logic->getOfxTransactionsArray(true)), (Keys{"asset sale"}));
    EXPECT_EQ(transactionKeys(logic->getOfxTransactionsArrayByCategory("cat-food")),
              (Keys{"expense", "older"}));
}

TEST_F(ImportMatchingTest, LastCategoryOfEarlierImportsDecidesBetweenTwo) {
    insertOfx("e-1", "5411", "Shop");
    insertOfx("e-2", "5411", "Shop");
    insertOfx("e-3", "5541", "Station");
    insert({.key = "older food", .date = kQueryDay, .category = "cat-food", .ofxId = "e-1"});
    // Shares its SIC code and payee with "older food" and is the newer of the two, but its
    // category has no row in the category table.
    insert({.key = "newest, category gone",
            .date = kQueryDay + 9,
            .category = "cat-gone",
            .ofxId = "e-2"});
    insert({.key = "fuel", .date = kQueryDay + 5, .category = "cat-fuel", .ofxId = "e-3"});
    // Has the latest date of all but no statement entry, so it is not one of the earlier imports.
    insert({.key = "typed fuel", .date = kQueryDay + 20, .category = "cat-fuel"});
    struct Case {
        const char* name;
        std::shared_ptr<Categories> found;
        const char* expected;
    };
    // The first and fifth cases differ in how they treat a missing category. By SIC code the
    // newest match, at +9, names cat-gone, and the answer is none rather than a step back to
    // cat-food. Over any import the same row is passed over and cat-food from the older row is the
    // answer.
    const Case cases[] = {
        {"by SIC: the newest row's category is gone",
         logic->getLastCategoryByOfxTransactionsSIC("cat-food", "cat-gone", "5411"), ""},
        {"by SIC: only the other category",
         logic->getLastCategoryByOfxTransactionsSIC("cat-food", "cat-fuel", "5411"), "cat-food"},
        {"by payee",
         logic->getLastCategoryByOfxTransactionsPAYEE("cat-food", "cat-fuel", "Station"),
         "cat-fuel"},
        {"by payee: none matches",
         logic->getLastCategoryByOfxTransactionsPAYEE("cat-food", "cat-fuel", "Nobody"), ""},
        {"any import skips a gone category",
         logic->getLastCategoryByOfxTransactions("cat-food", "cat-gone"), "cat-food"},
        {"any import: the newest imported, not the newest typed",
         logic->getLastCategoryByOfxTransactions("cat-food", "cat-fuel"), "cat-fuel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found ? c.found->primaryKey() : "", c.expected) << c.name;
    // Two rows have cat-fuel, but the typed one has no entry and is not counted.
    EXPECT_EQ(logic->ofxTransactionsArrayCountByCategory("cat-fuel"), 1);
    EXPECT_EQ(logic->ofxTransactionsArrayCountByCategory("cat-food"), 1);
}

TEST_F(ImportMatchingTest, CategorySuggestionsFollowSicAndPayeeOnTheRowsSide) {
    // All five entries carry the same SIC code and payee, so the differences between the results
    // come from the side and category of the transactions alone.
    insertOfx("e-1", "5411", "Shop");
    insertOfx("e-2", "5411", "Shop");
    insertOfx("e-3", "5411", "Shop");
    insertOfx("e-4", "5411", "Shop");
    insertOfx("e-5", "5411", "Shop");
    insert({.key = "food 1", .category = "cat-food", .ofxId = "e-1"});
    insert({.key = "food 2", .category = "cat-food", .ofxId = "e-2"});
    insert({.key = "salary", .type = 1, .category = "cat-salary", .ofxId = "e-3"});
    insert({.key = "quoted", .category = "cat-o'quote", .ofxId = "e-4"});
    insert({.key = "gone", .category = "cat-gone", .ofxId = "e-5"});
    auto food = store->getLogicForType<Categories>()->category("cat-food");
    auto quoted = store->getLogicForType<Categories>()->category("cat-o'quote");
    // Both categories are handed to the queries as filters below, so the test cannot go on without
    // them.
    ASSERT_TRUE(food && quoted);
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Categories>> found;
        Keys expected;
    };
    // Of the four expense rows, the one with cat-gone yields no category. By SIC code the other
    // three give cat-food twice and the quoted key once; by payee the repeat is dropped. On the
    // income side the only match is cat-salary, so narrowing to `food` leaves nothing.
    const Case cases[] = {
        {"SIC lists a category per earlier import",
         logic->getCategoryArrayByOfxTransactionSIC(importRow(0, "5411", "")),
         {"cat-food", "cat-food", "cat-o'quote"}},
        {"SIC on the income side",
         logic->getCategoryArrayByOfxTransactionSIC(importRow(1, "5411", "")),
         {"cat-salary"}},
        {"no SIC", logic->getCategoryArrayByOfxTransactionSIC(importRow(0, "", "Shop")), {}},
        {"payee lists each category once",
         logic->getCategoryArrayByOfxTransactionPAYEE(importRow(0, "", "Shop"), {}),
         {"cat-food", "cat-o'quote"}},
        {"payee narrowed to given categories, a quote in a key",
         logic->getCategoryArrayByOfxTransactionPAYEE(importRow(0, "", "Shop"), {quoted}),
         {"cat-o'quote"}},
        {"payee on the income side",
         logic->getCategoryArrayByOfxTransactionPAYEE(importRow(1, "", "Shop"), {food}),
         {}},
        {"no payee",
         logic->getCategoryArrayByOfxTransactionPAYEE(importRow(0, "5411", ""), {}),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(categoryKeys(c.found), c.expected) << c.name;
}

TEST_F(ImportMatchingTest, PossibleDuplicatesMeetASumAndADateWindow) {
    const double d = kQueryDay;
    const std::string w = wallet->primaryKey();
    insert({.key = "exact", .date = d, .cashFlow = w, .sum = 12.3456789});
    // The window reaches 14 days of 86400 seconds, that is 1209600 seconds, to each side of `d`.
    // This row and the next lie exactly on its ends and must be found; the one after them is a
    // single second too late.
    insert({.key = "window start", .date = d - 14 * 86400, .cashFlow = w, .sum = 20});
    insert({.key = "window end", .date = d + 14 * 86400, .cashFlow = w, .sum = 20});
    insert({.key = "outside window", .date = d + 14 * 86400 + 1, .cashFlow = w, .sum = 20});
    // The wallet appears only as the second account of this row, which is enough for it to be a
    // candidate.
    insert({.key = "as second account",
            .date = d,
            .type = 2,
            .cashFlow = card->primaryKey(),
            .secondCashFlow = w,
            .sum = 30});
    insert({.key = "plan row", .date = d, .classType = 1, .cashFlow = w, .sum = 30});
    insert({.key = "other account", .date = d, .cashFlow = card->primaryKey(), .sum = 12.3456789});
    insert({.key = "deleted", .date = d, .cashFlow = w, .sum = 30, .isDeleted = true});
    // Differs from the sum of "exact" by only 0.0000001, so a comparison with a tolerance or after
    // rounding would wrongly bring it in.
    insert({.key = "rounded sum", .date = d, .cashFlow = w, .sum = 12.345679});
    // Every condition uses the same dates, so the cases vary in the sum alone.
    const auto window = [&](double sum) {
        return DuplicateCondition{sum, platform::Date(d - 14 * 86400),
                                  platform::Date(d + 14 * 86400)};
    };
    struct Case {
        const char* name;
        std::vector<DuplicateCondition> conditions;
        KeySet expected;
    };
    const Case cases[] = {
        {"no conditions", {}, {}},
        {"the exact sum, not a rounded one", {window(12.3456789)}, {"exact"}},
        {"both ends of the window", {window(20)}, {"window start", "window end"}},
        {"second account and every class type", {window(30)}, {"as second account", "plan row"}},
        {"a row met by two conditions once",
         {window(30), window(30)},
         {"as second account", "plan row"}},
    };
    for (const Case& c : cases) {
        auto rows = logic->getConfirmationTransactionsArrayForConditions(c.conditions, *wallet);
        const Keys found = transactionKeys(rows);
        // Compared as a set, since the order of the candidates is not part of what is tested.
        EXPECT_EQ(KeySet(found.begin(), found.end()), c.expected) << c.name;
        // The set hides repeats, so the size is checked too: if window(30) given twice returned
        // its two rows twice, the set would still match but the size would be 4.
        EXPECT_EQ(found.size(), c.expected.size()) << c.name;
        // A candidate still has an entry object, but with no SIC code, and its own `sum` is 0
        // although the transaction was matched by a sum such as 20.
        for (const auto& row : rows)
            EXPECT_TRUE(row->ofx && row->ofx->SIC().empty() && row->sum == 0) << c.name;
    }

    // A statement of 500 rows, most matching nothing, still finds its two candidates.
    std::vector<DuplicateCondition> many;
    // These conditions ask for the sums 1000 to 1499, which none of the inserted rows has.
    for (int i = 0; i < 500; ++i)
        many.push_back(window(1000 + i));
    // The one condition that matches comes last, as number 501, so a query that handled only the
    // first part of a long list would miss it.
    many.push_back(window(20));
    EXPECT_EQ(logic->getConfirmationTransactionsArrayForConditions(many, *wallet).size(), 2u);
}

TEST_F(ImportMatchingTest, CheckNumberAndTheStartOfImportedHistory) {
    const std::string w = wallet->primaryKey();
    insert({.key = "check", .cashFlow = w, .sum = 45.5, .checkNumber = "1001"});
    insert({.key = "deleted check",
            .cashFlow = w,
            .sum = 45.5,
            .isDeleted = true,
            .checkNumber = "1002"});
    // This row and "typed" are dated before the imported ones but are no imports, so neither may
    // become the start of the history.
    insert({.key = "planned", .date = kQueryDay - 86400, .classType = 1, .cashFlow = w});
    insert({.key = "downloaded", .date = kQueryDay + 86400, .classType = 3, .cashFlow = w});
    insert({.key = "imported", .date = kQueryDay, .cashFlow = w, .ofxId = "e-1"});
    insert({.key = "typed", .date = kQueryDay - 2 * 86400, .cashFlow = w});

    // Number, sum and account must all fit. Each of the three misses below changes one thing: the
    // sum, a deleted row, the account.
    auto found = logic->getTransactionByCheckNumber("1001", 45.5, *wallet);
    EXPECT_EQ(found ? found->primaryKey() : "", "check");
    EXPECT_FALSE(logic->getTransactionByCheckNumber("1001", 45.0, *wallet));
    EXPECT_FALSE(logic->getTransactionByCheckNumber("1002", 45.5, *wallet));
    EXPECT_FALSE(logic->getTransactionByCheckNumber("1001", 45.5, *card));

    // The result is the earliest import date, despite the method's name: "imported" at kQueryDay
    // wins over "downloaded" a day later. A row counts through its entry key as well as through
    // class type 3.
    EXPECT_EQ(logic->getLastDateDCTransactionForCashFlow(*wallet), platform::Date(kQueryDay));
    EXPECT_FALSE(logic->getLastDateDCTransactionForCashFlow(*card));
}

TEST_F(ImportMatchingTest, CountsOfTheUsageStatistics) {
    const std::string w = wallet->primaryKey();
    const double d = kQueryDay;
    insert({.key = "posted", .date = d, .cashFlow = w});
    insert({.key = "posted later", .date = d + 86400, .liabilities = w});
    insert({.key = "posted deleted", .date = d, .cashFlow = w, .isDeleted = true});
    insert({.key = "opening", .date = d, .type = 7, .cashFlow = w});
    insert({.key = "imported", .date = d, .classType = 3, .cashFlow = w});
    // One second after `d`, so it is inside a period that ends at d + 1 and outside one that ends
    // at `d`.
    insert({.key = "imported deleted",
            .date = d + 1,
            .classType = 3,
            .cashFlow = w,
            .isDeleted = true});
    insert(
        {.key = "imported elsewhere", .date = d, .classType = 3, .cashFlow = card->primaryKey()});
    insert({.key = "planned", .date = d, .classType = 1, .secondCashFlow = w});
    insert({.key = "ended occurrence", .date = d, .classType = 1, .isDeleted = true});
    insert({.key = "automatic", .date = d, .classType = 2});
    // Both ends are the same moment, so this period takes in only rows dated exactly `d`.
    const platform::Date from(d), to(d);
    struct Case {
        const char* name;
        int count;
        int expected;
    };
    // The first count is 6 because the three deleted rows and "opening", of type 7, drop out of
    // the ten. The registered count falls from 4 to 3 once the period applies, as "posted later"
    // is a day past its end. The imported count of 3 spans both accounts and includes the deleted
    // row at d + 1.
    const Case cases[] = {
        {"live rows of user types", logic->getTransactionsCount(), 6},
        {"registered, every date", logic->getStatisticRegisteredTransactionsCount({}, {}), 4},
        {"registered in the period, end not extended",
         logic->getStatisticRegisteredTransactionsCount(from, to), 3},
        {"imported in the period, deleted too",
         logic->getStatisticImportedTransactionsCount(from, platform::Date(d + 1)), 3},
        {"planned, deleted too", logic->getStatisticPlannedTransactionsCount(), 2},
        {"automatic", logic->getStatisticAutomaticTransactionsCount(), 1},
        {"of an account", logic->transactionsCountForBalance(*wallet), 4},
        {"imported into an account", logic->transactionsImportedCountForBalance(*wallet, from, to),
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, c.expected) << c.name;
}

} // namespace
} // namespace ledrix::testing
