// The categorisation of new statement rows (SIC code, memo key words, payee text, then counts and
// recency of earlier imports) and the learning of key words from imported rows.
#include "exchange/import/import_services.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"

#include "logic/books_test_support.h"
#include "logic/import/key_word.h"
#include "logic/import/ofx_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/category_logic.h"
#include "store/categories.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Runs the category search and the key word learning against a test store filled by hand. A test
// first plants history with earlierImport(), which saves a statement entry and books a transaction
// that points to it, then builds a new row with row(). The row goes to findCategory(), read
// through found(), or to addKeyWord(), whose effect is read back with keyWordCategory(). The steps
// inside a test build on each other, because later calls count the imports and key words that
// earlier ones left in the store.
constexpr double kJanuaryFirst = 1704067200; // 2024-01-01 00:00 UTC
constexpr double kOneDay = 86400;

class OfxCategorisationTest : public BooksTest {
protected:
    // The base class goes first, since the accounts, categories and logic objects below are made
    // through its store.
    void SetUp() override {
        BooksTest::SetUp();
        registerImportServices();
        account = addAccount("Checking", Balance::kCash);
        files = store->getLogicForType<OfxFile>();
        keyWords = store->getLogicForType<KeyWord>();
        food = addCategory("Food", Categories::kFlowExpense);
        travel = addCategory("Travel", Categories::kFlowExpense);
        fuel = addCategory("Fuel", Categories::kFlowExpense);
        salary = addCategory("Salary", Categories::kFlowIncome);
    }
    void TearDown() override {
        // Reset while the base fixture is still up, the reverse of the order in SetUp.
        setDirectConnectServices(nullptr);
        BooksTest::TearDown();
    }
    // A failed add is reported with EXPECT because gtest's ASSERT macros return without a value
    // and so need a void function.
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flow) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flow);
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(category));
        return category;
    }
    // An earlier import of the category with its statement entry.
    void earlierImport(const std::shared_ptr<Categories>& category, const std::string& sic,
                       const std::string& payee, const std::string& memo, double date) {
        // The counter is raised before use, so keys run ACC#E1#A, ACC#E2#A and so on, and two
        // imports in one test never share a key.
        auto entry = std::make_shared<Ofx>("ACC#E" + std::to_string(++imports) + "#A");
        entry->setSIC(sic);
        entry->setPAYEE(payee);
        entry->setMEMO(memo);
        entry->setDate(platform::Date(date));
        ASSERT_TRUE(store->getLogicForType<Ofx>()->addObject(entry));
        // A null category counts as an expense, which lets a test book an import without any
        // category.
        const bool income = category && category->isIncome();
        book(income ? 1 : 0, 10, date, [&](Transaction& t) {
            t.setCashFlow(account);
            t.setCategory(category);
            // The category sits on the transaction, while SIC, payee and memo sit on the entry.
            // This key joins the two; without it the evidence would lead to no category.
            t.setOfxId(entry->primaryKey());
            t.setTransactionClassType(Transaction::kImported);
        });
    }
    // A new statement row.
    OfxTransaction row(const std::string& sic, const std::string& payee, const std::string& memo,
                       bool income = false) {
        OfxTransaction r;
        // The direction is written twice, as the transaction's type and as the isIncome flag
        // below, both from the same parameter so that they can't disagree.
        r.transaction->setTransactionType(
            store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(income ? 1
                                                                                             : 0));
        r.isIncome = income;
        r.ofx->setSIC(sic);
        r.ofx->setPAYEE(payee);
        r.ofx->setMEMO(memo);
        return r;
    }
    std::string found(const OfxTransaction& r) {
        auto category = files->findCategory(r);
        return category ? category->name() : "none";
    }
    // Keeps apart two cases that both give no category: the word was never learned or was dropped,
    // and the word exists but points to nothing.
    std::string keyWordCategory(const std::string& word) {
        auto keyWord = keyWords->keyWord(word);
        if (!keyWord)
            return "no key word";
        return keyWord->category() ? keyWord->category()->name() : "empty category";
    }

    // gtest builds a new fixture object for each test, so the numbering starts again at 1.
    int imports = 0;
    std::shared_ptr<Balance> account;
    std::shared_ptr<OfxFileLogic> files;
    std::shared_ptr<KeyWordLogic> keyWords;
    std::shared_ptr<Categories> food, travel, fuel, salary;
};

TEST_F(OfxCategorisationTest, EvidenceInItsOrder) {
    earlierImport(food, "5411", "MARKET", "WEEKLY SHOP", kJanuaryFirst);
    earlierImport(travel, "", "AIRLINE", "FLIGHT TICKET", kJanuaryFirst + kOneDay);
    // Put into the store directly, so this test doesn't depend on how key words are learned.
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("TICKET", travel)));
    ASSERT_TRUE(keyWords->addObject(std::make_shared<KeyWord>("BONUS", food)));

    struct Case {
        const char* name;
        OfxTransaction row;
        const char* category;
    };
    // The first row carries all three kinds of evidence: its SIC leads to Food, its payee and key
    // word to Travel. Each following expense row drops the stronger evidence, so the next kind has
    // to decide.
    const std::vector<Case> cases = {
        {"the SIC wins over key words", row("5411", "AIRLINE", "TICKET"), "Food"},
        {"key words without SIC", row("", "", "TICKET OFFICE"), "Travel"},
        {"payee without SIC or key words", row("", "AIRLINE", "NOTHING KNOWN"), "Travel"},
        {"unknown payee stays without category", row("", "NEWCOMER", "NOTHING KNOWN"), "none"},
        {"an expense key word is ignored for income", row("", "", "BONUS", true), "none"},
        {"an expense SIC is ignored for income", row("5411", "", "", true), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.row), c.category);
    }
}

TEST_F(OfxCategorisationTest, TieBreaksOfSeveralSicCandidates) {
    // Five earlier imports with the SIC, all Food: only Food can win.
    for (int i = 0; i < 5; ++i)
        earlierImport(food, "5812", "", "", kJanuaryFirst + i * kOneDay);
    EXPECT_EQ(found(row("5812", "", "")), "Food");

    // 3 Travel against 5 Fuel imports in all: the count decides, whatever the dates.
    earlierImport(travel, "4000", "", "", kJanuaryFirst + 50 * kOneDay);
    // Without a SIC these two add to Travel's total but don't make it a candidate for 4000; the
    // import above does that. Travel now has 1 + 2 = 3.
    earlierImport(travel, "", "", "", kJanuaryFirst + 51 * kOneDay);
    earlierImport(travel, "", "", "", kJanuaryFirst + 52 * kOneDay);
    // Fuel's import with the SIC is from day 1 and Travel's from day 50, so a choice by date would
    // give Travel. Fuel's total becomes 1 + 4 = 5.
    earlierImport(fuel, "4000", "", "", kJanuaryFirst + 1 * kOneDay);
    for (int i = 0; i < 4; ++i)
        earlierImport(fuel, "", "", "", kJanuaryFirst + (2 + i) * kOneDay);
    EXPECT_EQ(found(row("4000", "", "")), "Fuel");

    // Equal counts (6 and 6): the category of the newer import with the SIC wins.
    earlierImport(fuel, "", "", "", kJanuaryFirst + 6 * kOneDay);
    // Travel goes from 3 to 6, level with Fuel's 5 + 1.
    for (int i = 0; i < 3; ++i)
        earlierImport(travel, "", "", "", kJanuaryFirst + (53 + i) * kOneDay);
    EXPECT_EQ(found(row("4000", "", "")), "Travel");
}

TEST_F(OfxCategorisationTest, KeyWordsAreLearnedAndDroppedWhenAmbiguous) {
    earlierImport(fuel, "", "", "SHELL STATION 12", kJanuaryFirst);
    // STATION also stands in the earlier Fuel memo, CITY in no earlier one, so just STATION is
    // learned.
    auto fuelRow = row("", "", "CITY STATION");
    fuelRow.transaction->setCategory(fuel);
    files->addKeyWord(fuelRow);
    EXPECT_EQ(keyWordCategory("STATION"), "Fuel");
    EXPECT_EQ(keyWordCategory("CITY"), "no key word");

    earlierImport(travel, "", "", "BUS STATION", kJanuaryFirst + kOneDay);
    auto travelRow = row("", "", "STATION PASS");
    travelRow.transaction->setCategory(travel);
    // STATION still points to Fuel here, while this row and the BUS STATION import say Travel. The
    // conflict removes the key word instead of moving it to Travel.
    files->addKeyWord(travelRow);
    EXPECT_EQ(keyWordCategory("STATION"), "no key word"); // it pointed to two categories

    // Learned again, for whichever category meets the condition next.
    files->addKeyWord(travelRow);
    // The same row as before, but no key word stands in the way now, so the shared word is learned
    // afresh.
    EXPECT_EQ(keyWordCategory("STATION"), "Travel");

    // Rows without a category learn under the empty key, which finds no category.
    earlierImport(nullptr, "", "", "MISC THING", kJanuaryFirst + 2 * kOneDay);
    // MISC is shared with the MISC THING import, and neither side has a category.
    files->addKeyWord(row("", "", "MISC"));
    EXPECT_EQ(keyWordCategory("MISC"), "empty category");
    EXPECT_EQ(found(row("", "", "MISC")), "none");
}

// A replaced row does not learn from its own earlier memo.
TEST_F(OfxCategorisationTest, ReplacedRowLeavesItsOwnMemoOut) {
    auto entry = std::make_shared<Ofx>("ACC#OWN#A");
    entry->setMEMO("ALPHA BETA");
    ASSERT_TRUE(store->getLogicForType<Ofx>()->addObject(entry));
    // Booked by hand because the test needs the entry itself later, which earlierImport() doesn't
    // return.
    book(0, 10, kJanuaryFirst, [&](Transaction& t) {
        t.setCashFlow(account);
        t.setCategory(food);
        t.setOfxId(entry->primaryKey());
        t.setTransactionClassType(Transaction::kImported);
    });
    auto replaced = row("", "", "ALPHA BETA");
    // The row now holds the very entry that is in the store. Both of its words occur in a stored
    // memo, but that memo is its own, so it must not count as an earlier one.
    replaced.ofx = entry;
    replaced.transaction->setCategory(food);
    files->addKeyWord(replaced);
    EXPECT_EQ(keyWordCategory("ALPHA"), "no key word");
    EXPECT_EQ(keyWordCategory("BETA"), "no key word");
}

TEST_F(OfxCategorisationTest, PickedCategoryFillsLikeRowsOfTheStatement) {
    // Row A is the one picked; B matches it, C differs in direction, D gets a category of its own
    // below, and E has another payee.
    auto parserRows = std::vector<std::shared_ptr<OfxTransaction>>{
        std::make_shared<OfxTransaction>(row("", "GROCER", "A")),
        std::make_shared<OfxTransaction>(row("", "GROCER", "B")),
        std::make_shared<OfxTransaction>(row("", "GROCER", "C", true)),
        std::make_shared<OfxTransaction>(row("", "GROCER", "D")),
        std::make_shared<OfxTransaction>(row("", "OTHER", "E"))};
    parserRows[3]->transaction->setCategory(travel);
    parserRows[0]->transaction->setCategory(food);
    // The parser holds its rows; this test reaches them through a parser of no file.
    OfxFileParser parser("unused.ofx");
    // The pointers are copied, not the rows, so the checks below see what the call changes through
    // the parser.
    parser.transactions() = parserRows;
    OfxFileLogic::changeTransactionCategory(*parserRows[0], parser);
    EXPECT_EQ(parserRows[1]->transaction->category(), food);
    EXPECT_FALSE(parserRows[2]->transaction->category()); // the other direction
    // Same payee and direction as the picked row, but a category that is already set is not
    // overwritten.
    EXPECT_EQ(parserRows[3]->transaction->category(), travel);
    EXPECT_FALSE(parserRows[4]->transaction->category());
}

} // namespace
} // namespace ledrix::testing
