// The statement file parser on a profile's books: the parse sequence (account choice, rows in
// date order, recognition and completion of rows already in the books, payees), the duplicate
// analysis and row selection, memo words, payee filling and the record of seen files.
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "logic/books_test_support.h"
#include "logic/reference/payee_logic.h"
#include "logic/rules/date_with_string.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "store/payee.h"
#include "store/store_host.h"
#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace ledrix::testing {
namespace {

// The result is dereferenced unchecked, so the text must be a valid OFX date such as 20240105 or
// 20240115120000. Expected dates go through the same date rules as the statement's own.
platform::Date local(const char* text) {
    return *DateWithString::parseOfxDate(std::string_view(text));
}

std::string fixture(const std::string& name) {
    return (std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "statements" / name).string();
}

// The fields are text and go into the statement exactly as given, which lets a test write a
// decimal comma, an empty date or an entity. The order allows a short form: date, amount and FITID
// in braces, the rest by default.
struct Entry {
    std::string date;
    std::string amount;
    std::string fitid;
    std::string name = "SHOP";
    std::string memo = "MEMO";
    std::string type = "DEBIT";
};

// An SGML statement of account "ACC-1" with the entries and, when given, an available balance.
std::string statementText(const std::vector<Entry>& entries,
                          std::optional<std::string> balance = std::nullopt,
                          const std::string& accountId = "ACC-1") {
    std::string text = "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS>"
                       "<STATUS><CODE>0<SEVERITY>INFO</STATUS></SONRS></SIGNONMSGSRSV1>"
                       "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>" +
                       accountId +
                       "</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131\n";
    // An empty field still writes its tag, so an entry without a date has a DTPOSTED with nothing
    // after it. Nothing is escaped either: a FITID of OLD&amp;1 stands in the file in just that
    // form.
    for (const Entry& e : entries)
        text += "<STMTTRN><TRNTYPE>" + e.type + "<DTPOSTED>" + e.date + "<TRNAMT>" + e.amount +
                "<FITID>" + e.fitid + "<NAME>" + e.name + "<MEMO>" + e.memo + "</STMTTRN>\n";
    text += "</BANKTRANLIST>";
    // Leaving the balance out and giving "0" are different cases. Without one there is no bank
    // figure to compare with; with "0" and rows that add up to something else the statement
    // disagrees, which is how the duplicate tests start the search.
    if (balance)
        text += "<AVAILBAL><BALAMT>" + *balance + "<DTASOF>20240131</AVAILBAL>";
    return text + "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

class RecordingAlerts : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    std::vector<std::string> alerts;
};

class OfxFileParserTest : public BooksTest {
protected:
    // The account gets the id that statementText writes by default, so parsed statements find it.
    // The change is saved through the balance logic because the parser looks accounts up in the
    // books, not in this object.
    void SetUp() override {
        BooksTest::SetUp();
        checking = addAccount("Checking", 0);
        checking->ofx().accountId = "ACC-1";
        ASSERT_TRUE(balances->editObject(checking));
        payees = store->getLogicForType<Payee>();
    }
    // Writes the statement into the documents folder and parses it.
    std::unique_ptr<OfxFileParser> parse(const std::string& text,
                                         const std::string& name = "statement.ofx") {
        // A second statement under the same name overwrites the first file, so tests that need
        // both pass different names. A failed parse is only reported, not fatal, because a
        // function with a return value cannot use the ASSERT macros.
        const std::string path = documents(name);
        std::ofstream(path, std::ios::binary) << text;
        auto parser = std::make_unique<OfxFileParser>(path);
        parser->setFileName(name);
        EXPECT_TRUE(parser->parse()) << parser->parseError();
        return parser;
    }
    static std::string documents(const std::string& name) {
        return platform::appendingPathComponent(BaseProvider::documentsPath(), name);
    }
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        EXPECT_TRUE(payees->addObject(payee));
        return payee;
    }
    static std::vector<std::string> fitids(OfxFileParser& parser) {
        std::vector<std::string> result;
        for (const auto& row : parser.transactions())
            result.push_back(row->ofx->FITID());
        return result;
    }
    // A row's key joins the statement's account id, the FITID and the primary key of the account
    // in the books with '#'. The last part is what makes the same entry a different one under
    // another account.
    std::string keyFor(const std::string& fitid) const {
        return "ACC-1#" + fitid + "#" + checking->primaryKey();
    }

    std::shared_ptr<Balance> checking;
    std::shared_ptr<PayeeLogic> payees;
};

TEST_F(OfxFileParserTest, ParseReadsRowsInDateOrderForTheStatementsAccount) {
    // A second account leaves more than one to choose from, so finding the right one has to come
    // from the account id.
    addAccount("Other", 0);
    std::ofstream(documents("march.ofx"), std::ios::binary)
        << std::ifstream(fixture("sgml_without_closing_tags.ofx"), std::ios::binary).rdbuf();
    // The fixture's account id.
    checking->ofx().accountId = "123456789";
    ASSERT_TRUE(balances->editObject(checking));
    OfxFileParser parser(documents("march.ofx"));
    parser.setFileName("march.ofx");
    ASSERT_TRUE(parser.parse()) << parser.parseError();

    EXPECT_TRUE(parser.imported());
    ASSERT_TRUE(parser.balance());
    EXPECT_EQ(parser.balance()->primaryKey(), checking->primaryKey());
    EXPECT_EQ(parser.accountId(), "123456789");
    EXPECT_EQ(parser.getdateStart(), local("20240101"));
    EXPECT_EQ(parser.getdateEnd(), local("20240131"));
    // The three rows give 1500 - 45.10 - 12.50 = 1442.40, the same as the bank's figure. The check
    // of sumAfterImport near the end relies on this agreement.
    EXPECT_DOUBLE_EQ(parser.availableBalanceSum(), 1442.40);
    EXPECT_EQ(parser.availableBalanceKind(), OfxBalanceKind::available);
    // The FITIDs are out of sequence on purpose of the data: rows are ordered by date, not by id.
    EXPECT_EQ(fitids(parser), (std::vector<std::string>{"FIT-0002", "FIT-0001", "FIT-0003"}));

    const auto& rows = parser.transactions();
    const OfxTransaction& salary = *rows[0];
    EXPECT_TRUE(salary.isIncome);
    // The sum is held without a sign. The direction is in isIncome and in the type of the
    // transaction, 1 for income and 0 for an expense.
    EXPECT_DOUBLE_EQ(salary.sum, 1500);
    EXPECT_EQ(salary.transaction->typeIdentifier(), 1);
    EXPECT_EQ(salary.transaction->transactionClassType(), Transaction::kImported);
    EXPECT_EQ(salary.transaction->description(), "SALARY JANUARY");
    EXPECT_EQ(salary.ofxKey(), "123456789#FIT-0002#" + checking->primaryKey());
    // The entry alone holds its key until the import stores the transaction with it.
    EXPECT_EQ(salary.transaction->ofxId(), "");
    EXPECT_EQ(salary.transaction->cashFlow(), checking);
    ASSERT_TRUE(salary.transaction->payee());
    EXPECT_EQ(salary.transaction->payee()->name(), "ACME PAYROLL");

    const OfxTransaction& grocer = *rows[1];
    EXPECT_FALSE(grocer.isIncome);
    EXPECT_DOUBLE_EQ(grocer.sum, 45.10);
    EXPECT_EQ(grocer.transaction->typeIdentifier(), 0);
    EXPECT_EQ(grocer.transaction->date(), local("20240115120000"));
    // "SHOP 12.50" on an entry of 12.50: the amount is dropped, and with it the new payee.
    const OfxTransaction& shop = *rows[2];
    EXPECT_FALSE(shop.transaction->payee());
    EXPECT_EQ(shop.ofx->PAYEE(), "SHOP");

    // A fresh parse selects nothing; selecting is left to selectAll or to the user.
    for (const auto& row : rows) {
        EXPECT_FALSE(row->isImported);
        EXPECT_FALSE(row->isSelected);
        EXPECT_FALSE(row->isRepeated);
    }
    // The statement agrees with the bank's balance: no duplicate search.
    EXPECT_DOUBLE_EQ(parser.sumAfterImport(), 1442.40);
    EXPECT_FALSE(parser.needShowWarningDuplicate());
    // Parsing works with a temporary copy beside the statement, and that copy has to be gone when
    // parse returns.
    EXPECT_FALSE(std::filesystem::exists(parser.tmpFilePath()));
}

TEST_F(OfxFileParserTest, RowsAlreadyInTheBooksAreRecognisedAndCompleted) {
    // The stored transaction differs from the statement in date, sum and direction (1 January, 40,
    // income). Only the key F1 ties it to the entry, so a match proves that the key alone is
    // enough.
    auto stored = book(1, 40, local("20240101").timeIntervalSince1970(), [&](Transaction& t) {
        t.setCashFlow(checking);
        t.setOfxId(keyFor("F1"));
        t.setTransactionClassType(Transaction::kImported);
    });
    // The amount with a decimal comma, -45,10, is read as 45.10 going out.
    auto parser = parse(statementText({{"20240105", "-45,10", "F1"}, {"20240106", "-2", "F2"}}));
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 2u);
    const OfxTransaction& known = *rows[0];
    EXPECT_TRUE(known.isImported);
    EXPECT_EQ(known.transaction->primaryKey(), stored->primaryKey());
    // The row works on its own copy of the stored transaction: it has the same primary key but
    // takes the sum, date and direction of the statement.
    EXPECT_DOUBLE_EQ(known.transaction->sum(), 45.10);
    EXPECT_EQ(known.transaction->date(), local("20240105"));
    // The row goes out, so the income it was booked as becomes an expense.
    EXPECT_EQ(known.transaction->typeIdentifier(), 0);
    // The books' own object is untouched until the import saves the row.
    EXPECT_DOUBLE_EQ(stored->sum(), 40);
    EXPECT_EQ(stored->typeIdentifier(), 1);
    EXPECT_FALSE(rows[1]->isImported);
    // Only the new row counts towards the account.
    EXPECT_DOUBLE_EQ(parser->sumAfterImport(), -2);
}

TEST_F(OfxFileParserTest, AnotherAccountRekeysTheRows) {
    auto savings = addAccount("Savings", 0);
    auto stored = book(0, 3, local("20240105").timeIntervalSince1970(), [&](Transaction& t) {
        t.setCashFlow(checking);
        t.setOfxId(keyFor("F1"));
    });
    auto parser = parse(statementText({{"20240105", "-3", "F1"}}));
    auto row = parser->transactions().at(0);
    ASSERT_TRUE(row->isImported);
    // Changing the account rebuilds every key, because the account's primary key is part of it.
    // Under Savings the key is not in the books, so the row becomes new and gets a transaction of
    // its own; otherwise an import would overwrite the one stored under Checking.
    parser->setBalance(savings);
    EXPECT_FALSE(row->isImported);
    EXPECT_EQ(row->ofxKey(), "ACC-1#F1#" + savings->primaryKey());
    EXPECT_NE(row->transaction->primaryKey(), stored->primaryKey());
    EXPECT_EQ(row->transaction->cashFlow(), savings);
    // Going back makes the old key again and the stored transaction is found once more, so the
    // change of account loses nothing.
    parser->setBalance(checking);
    EXPECT_TRUE(row->isImported);
}

TEST_F(OfxFileParserTest, RepeatedUndatedAndUnimportableEntries) {
    const std::string longId(600, 'X');
    auto parser = parse(statementText({{"20240102", "-1", "DUP"},
                                       {"20240103", "-2", "DUP"},
                                       {"", "-3", "NODATE"},
                                       {"20240104", "-4", ""},
                                       {"20240105", "-5", ""}}));
    // Five entries go in and four rows come out. The one without a date makes no row but is
    // counted, so the number left out can be told to the user.
    EXPECT_EQ(parser->entriesWithoutDate(), 1);
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 4u);
    // The repeated FITID is repeated; the two entries without one each have a key of their own.
    EXPECT_EQ(std::vector<bool>({rows[0]->isRepeated, rows[1]->isRepeated, rows[2]->isRepeated,
                                 rows[3]->isRepeated}),
              std::vector<bool>({false, true, false, false}));
    // An empty FITID is not treated as an id that repeats, or the second of these entries would be
    // marked as a duplicate and left out of the import.
    EXPECT_NE(rows[2]->ofxKey(), rows[3]->ofxKey());
    EXPECT_EQ(rows[2]->ofx->FITID(), "");
    // A repeated row is passed over, since its key is already held by the row before it.
    parser->selectAll();
    EXPECT_EQ(std::vector<bool>({rows[0]->isSelected, rows[1]->isSelected, rows[2]->isSelected,
                                 rows[3]->isSelected}),
              std::vector<bool>({true, false, true, true}));

    // The account id of 600 characters becomes part of the key. The row stays in the list with a
    // reason why it cannot be imported, and selectAll leaves it alone.
    auto refused = parse(statementText({{"20240102", "-1", "F"}}, std::nullopt, longId), "b.ofx");
    ASSERT_EQ(refused->transactions().size(), 1u);
    EXPECT_FALSE(refused->transactions()[0]->notImportableReason().empty());
    refused->selectAll();
    EXPECT_FALSE(refused->transactions()[0]->isSelected);
}

TEST_F(OfxFileParserTest, RowsAroundThePartsOfTheEntriesKeepTheirOrderAndRepeatMarks) {
    // The parse lets the statement's entries go part by part as it makes their rows. Every entry
    // has the same date, so the rows stay in file order. The first entry of each part repeats the
    // entry before it, the last entry the first, and every third entry one of the same or an
    // earlier part: a third of the keys are looked up among many.
    constexpr std::size_t kPart = OfxStatementEntries::kPartEntries;
    // The counts end one entry short of a full part, exactly at its end, one entry into the second
    // part and one entry into the third.
    for (const std::size_t count : {kPart - 1, kPart, kPart + 1, 2 * kPart + 1}) {
        SCOPED_TRACE(count);
        std::vector<Entry> entries;
        std::vector<std::string> expectedFitids;
        std::vector<double> expectedSums;
        std::vector<bool> expectedRepeats;
        std::set<std::string> seen;
        // Index i / 2 is always smaller than i here, so the id it refers to is already in the
        // list. For i = 2 that is entry 1, T1; for i = 5 it is entry 2, which itself took T1, so
        // T1 occurs a third time.
        for (std::size_t i = 0; i < count; ++i) {
            std::string fitid = "T" + std::to_string(i);
            if (i > 0 && i % kPart == 0)
                fitid = expectedFitids[i - 1];
            else if (i % 3 == 2)
                fitid = expectedFitids[i / 2];
            // Checked last so that it wins over the two rules above. With kPart + 1 entries the
            // last one is also the first of a part, and it repeats T0.
            if (i + 1 == count)
                fitid = expectedFitids[0];
            // Every entry has its own amount, -1, -2, -3 and so on. The sums therefore show a row
            // out of place even where the FITIDs are equal.
            entries.push_back({"20240110", "-" + std::to_string(i + 1), fitid});
            expectedFitids.push_back(fitid);
            expectedSums.push_back(static_cast<double>(i + 1)); // a row's sum is the size
            // insert reports false for an id that is already in the set, which is exactly when the
            // row must carry the repeat mark. The first holder of an id stays unmarked.
            expectedRepeats.push_back(!seen.insert(fitid).second);
        }
        auto parser = parse(statementText(entries), "parts-" + std::to_string(count) + ".ofx");
        std::vector<double> sums;
        std::vector<bool> repeats;
        for (const auto& row : parser->transactions()) {
            sums.push_back(row->transaction.sum());
            repeats.push_back(row->isRepeated);
        }
        EXPECT_EQ(fitids(*parser), expectedFitids);
        EXPECT_EQ(sums, expectedSums);
        EXPECT_EQ(repeats, expectedRepeats);
    }
}

TEST_F(OfxFileParserTest, KeysOfEntriesWithoutAFitidAreTheirOwnInEveryReading) {
    // The first two entries are equal in every field, the third differs only in the memo and the
    // fourth only in the time of day. Equal entries still need different keys, or two real
    // purchases would become one.
    const std::vector<Entry> entries = {{"20240104120000", "-4", "", "CAFE", "LATTE"},
                                        {"20240104120000", "-4", "", "CAFE", "LATTE"},
                                        {"20240104120000", "-4", "", "CAFE", "TEA"},
                                        {"20240104", "-4", "", "CAFE", "LATTE"}};
    const auto keysOf = [](OfxFileParser& parser) {
        std::vector<std::string> keys;
        for (const auto& row : parser.transactions())
            keys.push_back(row->ofxKey());
        return keys;
    };
    auto parser = parse(statementText(entries));
    const std::vector<std::string> keys = keysOf(*parser);
    ASSERT_EQ(keys.size(), 4u);
    // A set drops equal strings, so a size of 4 means that no two keys are the same.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 4u);
    for (const std::string& key : keys)
        EXPECT_EQ(key.rfind("ACC-1#~", 0), 0u) << key;
    // The same file read in another zone gives the same keys.
    {
        // The local moment of an entry differs between zones, so a key built from it would change
        // and a second import would book the rows again. The other file name shows that the name
        // is no part of the key either.
        ScopedTimeZone tokyo("Asia/Tokyo");
        EXPECT_EQ(keysOf(*parse(statementText(entries), "again.ofx")), keys);
    }
}

TEST_F(OfxFileParserTest, AFitidWithAnEntityIsDecodedAndAnEarlierKeyStillFound) {
    // An earlier version stored the entry under the FITID as written.
    auto stored = book(0, 7, local("20240105").timeIntervalSince1970(), [&](Transaction& t) {
        t.setCashFlow(checking);
        t.setOfxId(keyFor("OLD&amp;1"));
    });
    // The first entry is looked up under the decoded id and under the id as written. The second
    // has no stored counterpart and so uses the decoded form.
    auto parser =
        parse(statementText({{"20240105", "-7", "OLD&amp;1"}, {"20240106", "-8", "NEW&amp;2"}}));
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->isImported);
    // A row found under the older key keeps that key. With the decoded one it would no longer
    // match the transaction it was found by.
    EXPECT_EQ(rows[0]->ofxKey(), keyFor("OLD&amp;1"));
    EXPECT_EQ(rows[0]->transaction->primaryKey(), stored->primaryKey());
    EXPECT_FALSE(rows[1]->isImported);
    EXPECT_EQ(rows[1]->ofx->FITID(), "NEW&2");
    EXPECT_EQ(rows[1]->ofxKey(), keyFor("NEW&2"));
}

TEST_F(OfxFileParserTest, AnEmptyAccountIdNamesNoAccount) {
    auto plain = addAccount("Plain", 0);
    // An account without a statement id holds an empty string. Plain comparison would hand this
    // account to each statement with an empty id, so the lookup must answer null for it.
    ASSERT_TRUE(plain->ofx().accountId.empty());
    EXPECT_EQ(balances->getCashFlowByOfxAccountId(""), nullptr);
    EXPECT_EQ(balances->getCashFlowByOfxAccountId("ACC-1"), checking);
    // The statement's account is then chosen as for an unknown account id: here the account of
    // the latest import.
    book(0, 1, local("20240101").timeIntervalSince1970(), [&](Transaction& t) {
        t.setCashFlow(checking);
        t.setOfxId(keyFor("EARLIER"));
        t.setTransactionClassType(Transaction::kImported);
    });
    auto parser = parse(statementText({{"20240105", "-7", "F1"}}, std::nullopt, ""));
    EXPECT_EQ(parser->accountId(), "");
    // Checking is chosen because of its imported transaction, although Plain has the id that
    // equals the statement's empty one.
    EXPECT_EQ(parser->balance(), checking);
}

TEST_F(OfxFileParserTest, BalanceAfterImportIsTheAccountsBalanceWithTheNewRows) {
    book(0, 100, local("20240101").timeIntervalSince1970(),
         [&](Transaction& t) { t.setCashFlow(checking); });
    auto parser = parse(statementText({{"20240105", "-25", "F1"}}, "500"));
    // sumAfterImport covers the new rows only, -25. balanceAfterImport adds what the books hold,
    // -100 - 25 = -125. The 500 in the statement changes neither figure.
    EXPECT_DOUBLE_EQ(parser->sumAfterImport(), -25);
    EXPECT_DOUBLE_EQ(parser->balanceAfterImport(), -125);

    // A card's, in the statement's sign: without an available balance as a ledger balance,
    // negative for a debt; with one, the credit still available under the limit.
    auto card = addAccount("Card", Balance::kCreditCard);
    card->ofx().accountId = "CARD-1";
    // The limit is needed for the second card statement, where the credit left is 1000 - 100 - 25
    // = 875. The first has no available balance, so the debt is shown as -100 - 25 = -125.
    card->setLimit(1000);
    ASSERT_TRUE(balances->editObject(card));
    book(0, 100, local("20240101").timeIntervalSince1970(),
         [&](Transaction& t) { t.setCashFlow(card); });
    auto owed = parse(statementText({{"20240105", "-25", "C1"}}, std::nullopt, "CARD-1"), "c.ofx");
    ASSERT_EQ(owed->balance(), card);
    EXPECT_DOUBLE_EQ(owed->balanceAfterImport(), -125);
    // Parsing stores nothing, so the same entry C1 is still new here and the debt in the books is
    // still 100.
    auto available = parse(statementText({{"20240105", "-25", "C1"}}, "875", "CARD-1"), "d.ofx");
    EXPECT_DOUBLE_EQ(available->balanceAfterImport(), 875);
}

TEST_F(OfxFileParserTest, FilesThatCannotBeReadFailWithAReason) {
    OfxFileParser missing(documents("missing.ofx"));
    EXPECT_FALSE(missing.parse());
    // The two kinds of failure differ in this flag: it stays false for a file that cannot be
    // opened and is true for one that was opened but whose contents were refused.
    EXPECT_FALSE(missing.imported());
    EXPECT_NE(missing.parseError().find("cannot open"), std::string::npos);

    for (const char* name : {"investment_statement.ofx", "period_after_entries.ofx"}) {
        std::filesystem::copy_file(fixture(name), documents(name));
        OfxFileParser parser(documents(name));
        parser.setFileName(name);
        // A copy left by an older version goes too.
        std::ofstream(parser.tmpFilePath()) << "old";
        EXPECT_FALSE(parser.parse()) << name;
        EXPECT_TRUE(parser.imported());
        // The message contains the name given by setFileName, so the user can tell which statement
        // was refused.
        EXPECT_NE(parser.parseError().find(name), std::string::npos) << parser.parseError();
        // A refused statement leaves no rows at all, not even those read before the error, so none
        // of it can be imported by accident.
        EXPECT_TRUE(parser.transactions().empty());
        EXPECT_FALSE(std::filesystem::exists(parser.tmpFilePath()));
    }
}

// Adds stored transactions on the Checking account to the parser fixture. The type passed to
// stored is 0 for an expense and 1 for income, and the sum has no sign.
class OfxDuplicateAnalysisTest : public OfxFileParserTest {
protected:
    std::shared_ptr<Transaction> stored(std::int32_t type, double sum, const char* date,
                                        const std::string& description = "") {
        return book(type, sum, local(date).timeIntervalSince1970(), [&](Transaction& t) {
            t.setCashFlow(checking);
            t.setDescription(description);
        });
    }
    // Candidates are compared by primary key because the rows may hold other objects than the ones
    // the test stored.
    static std::vector<std::string> keys(const OfxFileParser::Rows& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows)
            result.push_back(row->transaction->primaryKey());
        return result;
    }
};

TEST_F(OfxDuplicateAnalysisTest, CandidatesInsideTheWindowsOnly) {
    // The window reaches 14 whole days to either side of the row's date. For A on 15 January that
    // runs to the end of 29 January, so 23:59:59 on that day is still inside.
    auto inside = stored(0, 10, "20240102");        // 13 days before
    auto lastDay = stored(0, 10, "20240129235959"); // the 14th day after, at its end
    auto later = stored(0, 10, "20240131");         // 16 days after A, 6 after B
    // This one and the next fall on A's own day and fail for one reason each: the first goes in
    // while the entry goes out, the second is 10.5 instead of 10.
    auto otherSide = stored(1, 10, "20240115");     // an income
    auto otherSum = stored(0, 10.5, "20240115");
    (void)otherSide;
    (void)otherSum;
    // The entries add up to -20 and the bank says 0. This disagreement is what starts the search.
    auto parser = parse(statementText({{"20240115", "-10", "A"}, {"20240125", "-10", "B"}}, "0"));
    ASSERT_TRUE(parser->needShowWarningDuplicate());
    const auto& rows = parser->transactions();
    EXPECT_EQ(keys(rows[0]->confirmationTransactions()),
              (std::vector<std::string>{inside->primaryKey(), lastDay->primaryKey()}));
    // The 31st is found through B's window but is not offered to A.
    EXPECT_EQ(keys(rows[1]->confirmationTransactions()),
              (std::vector<std::string>{lastDay->primaryKey(), later->primaryKey()}));
}

TEST_F(OfxDuplicateAnalysisTest, AgreeingStatementSearchesNothing) {
    stored(0, 10, "20240115");
    // The only row adds up to -10, the same as the available balance. The stored expense would
    // match in date and sum, but no search takes place and the row gets no candidates.
    auto parser = parse(statementText({{"20240115", "-10", "A"}}, "-10"));
    EXPECT_FALSE(parser->needShowWarningDuplicate());
    EXPECT_TRUE(parser->transactions()[0]->confirmationTransactions().empty());
}

TEST_F(OfxDuplicateAnalysisTest, ExactDuplicateIsTheOnlyCandidate) {
    // Five days before the row and with the same sum, this would be a candidate on its own. It
    // drops out only because an exact match exists.
    auto possible = stored(0, 10, "20240110");
    // Exact means the same day and sum and also a description equal to the entry's memo, LUNCH.
    auto exact = stored(0, 10, "20240115", "LUNCH");
    auto parser =
        parse(statementText({{"20240115", "-10", "A", "SHOP", "LUNCH"}}, std::string("0")));
    auto row = parser->transactions()[0];
    ASSERT_TRUE(row->correctDuplicate());
    EXPECT_EQ(row->correctDuplicate()->transaction->primaryKey(), exact->primaryKey());
    EXPECT_EQ(keys(row->confirmationTransactions()),
              (std::vector<std::string>{exact->primaryKey()}));
    (void)possible;
}

TEST_F(OfxDuplicateAnalysisTest, SelectionAndMatchesMoveBetweenRows) {
    auto first = stored(0, 10, "20240110");
    auto second = stored(0, 10, "20240111");
    // The third entry has a sum found nowhere in the books, so it is the row without candidates.
    // The total of -119 against a balance of 0 starts the search.
    auto parser = parse(statementText(
        {{"20240112", "-10", "A"}, {"20240113", "-10", "B"}, {"20240120", "-99", "C"}}, "0"));
    // This is a copy of the list, and a, b and c share its rows. They keep naming the same rows
    // when the parser later puts its own list in another order.
    auto rows = parser->transactions();
    auto a = rows[0], b = rows[1], c = rows[2];
    ASSERT_EQ(a->confirmationTransactions().size(), 2u);
    ASSERT_EQ(b->confirmationTransactions().size(), 2u);

    // Choosing a candidate for one row takes it from the others; choosing another gives it back.
    auto candidateFirst = a->confirmationTransactions()[0];
    auto candidateSecond = a->confirmationTransactions()[1];
    // A stored transaction can be the counterpart of one row only. Once A takes the first, B is
    // left with the second.
    parser->selectConfirmationTransaction(candidateFirst, a);
    EXPECT_EQ(a->confirmationObject(), candidateFirst);
    EXPECT_EQ(keys(b->confirmationTransactions()),
              (std::vector<std::string>{second->primaryKey()}));
    parser->selectConfirmationTransaction(candidateSecond, a);
    EXPECT_EQ(keys(b->confirmationTransactions()), (std::vector<std::string>{first->primaryKey()}));

    // Without the duplicate display every new row is selected; with it, rows with candidates
    // come first and are left out.
    parser->selectAll();
    EXPECT_TRUE(a->isSelected && b->isSelected && c->isSelected);
    // The marks are cleared by hand so that the result of the next selectAll is not mixed with
    // that of the one before.
    for (const auto& row : rows)
        row->isSelected = false;
    parser->setShowDuplicateWarning(true);
    EXPECT_EQ(parser->transactions().back(), c);
    parser->selectAll();
    EXPECT_FALSE(a->isSelected || b->isSelected);
    EXPECT_TRUE(c->isSelected);

    // Reloading keeps a chosen match that still qualifies and clears one that does not.
    parser->reloadConfirmationTransactionsArray();
    ASSERT_TRUE(a->confirmationObject());
    // Compared by primary key, because a reload may build new candidate objects for the same
    // stored transactions.
    EXPECT_EQ(a->confirmationObject()->transaction->primaryKey(), second->primaryKey());
    // A sum of 11 no longer equals the row's 10. The change is saved first, since the reload
    // searches the books, and then the match must go, or the import would join two different
    // amounts.
    second->setSum(11);
    ASSERT_TRUE(logic->editObject(second));
    parser->reloadConfirmationTransactionsArray();
    EXPECT_FALSE(a->confirmationObject());
}

TEST_F(OfxDuplicateAnalysisTest, NothingSelectedIsRefusedWithAnAlert) {
    auto alerts = std::make_shared<RecordingAlerts>();
    setStoreHost(alerts);
    auto parser = parse(statementText({{"20240115", "-10", "A"}}));
    // Nothing is selected after a parse, so the check fails and shows one alert. With a single row
    // selected it passes.
    EXPECT_FALSE(parser->checkSelectedTransaction());
    ASSERT_EQ(alerts->alerts.size(), 1u);
    parser->transactions()[0]->isSelected = true;
    EXPECT_TRUE(parser->checkSelectedTransaction());
    // The host is set for the whole process and would otherwise receive the alerts of later tests.
    setStoreHost(nullptr);
}

TEST_F(OfxFileParserTest, MemoWords) {
    // Words are split at blanks and line ends. A piece made only of digits and separators, such as
    // 4711, 15.01.24 or 12-34_5&#6, is dropped, since such numbers say nothing about what was
    // bought. An empty memo gives an empty list.
    const struct {
        const char* memo;
        std::vector<std::string> words;
    } cases[] = {
        {"PAYMENT 4711 GROCER 15.01.24", {"PAYMENT", "GROCER"}},
        {"CARD 0042", {"CARD"}},
        {"  A\r\nB  ", {"A", "B"}},
        {"REF 12-34_5&#6 20130115 X", {"REF", "X"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OfxFileParser::MEMOParse(c.memo), c.words) << c.memo;
}

TEST_F(OfxFileParserTest, PayeeFilling) {
    // The stored name is in mixed case while the texts below are in capitals, so finding it
    // requires a comparison that ignores case.
    auto known = addPayee("Corner Shop");
    addPayee("Zed");
    const OfxTransactionLoader::PayeeDirectory directory(*payees);
    // When an amount, a date or a masked number is cut from the text, only a stored payee is used:
    // SHOP and PAY stay without one, while CORNER SHOP 15.01.24 still finds its shop. The masked
    // number is cut with four digits after the plus signs but not with five. "%" and "_ed" must be
    // taken literally; as search patterns they would match every name and Zed.
    const struct {
        const char* text;
        double sum;
        const char* payee; // nullptr: no payee
        const char* newText;
        bool isNew;
    } cases[] = {
        {"CORNER SHOP", 3, "Corner Shop", "CORNER SHOP", false},
        {"SHOP 12.50", 12.5, nullptr, "SHOP", false},
        {"A  B", 1, "A B", "A B", true},
        {"CORNER SHOP 15.01.24", 1, "Corner Shop", "CORNER SHOP", false},
        {"PAY 123456++++++7890", 1, nullptr, "PAY", false},
        {"PAY 123456++++++78901", 1, "PAY 123456++++++78901", "PAY 123456++++++78901", true},
        {"%", 1, "%", "%", true},
        {"_ed", 1, "_ed", "_ed", true},
    };
    for (const auto& c : cases) {
        OfxTransaction row;
        row.ofx->setPAYEE(c.text);
        // The sum has to be set before the payee is filled, because a trailing amount is dropped
        // when it equals the row's own: 12.50 against 12.5.
        row.transaction->setSum(c.sum);
        OfxTransactionLoader::fillPayee(row, directory);
        EXPECT_EQ(row.ofx->PAYEE(), c.newText) << c.text;
        if (!c.payee) {
            EXPECT_FALSE(row.transaction->payee()) << c.text;
            continue;
        }
        ASSERT_TRUE(row.transaction->payee()) << c.text;
        EXPECT_EQ(row.transaction->payee()->name(), c.payee) << c.text;
        // A payee that is new must not be found in the books by its key, and a known one must be.
        // Filling a row creates the object but stores nothing.
        EXPECT_EQ(row.transaction->payee() != known && c.isNew,
                  !payees->payee(row.transaction->payee()->primaryKey()))
            << c.text;
    }
    // The text equals a stored name, yet the row gets no payee: a row already in the books keeps
    // what the user has there.
    OfxTransaction imported;
    imported.isImported = true;
    imported.ofx->setPAYEE("Corner Shop");
    OfxTransactionLoader::fillPayee(imported, directory);
    EXPECT_FALSE(imported.transaction->payee());
}

// The rows of one new payee text share one payee, unstored until the import: a large statement
// held a payee record per row.
TEST_F(OfxFileParserTest, RowsOfOneNewPayeeTextShareOneUnstoredPayee) {
    auto parser = parse(statementText({{"20240102", "-1", "A", "NEW SHOP"},
                                       {"20240103", "-2", "B", "NEW SHOP"},
                                       {"20240104", "-3", "C", "New Shop"}}));
    const auto& rows = parser->transactions();
    ASSERT_EQ(rows.size(), 3u);
    const auto first = rows[0]->transaction->payee();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "NEW SHOP");
    // The same object is expected here, not just an equal name. Otherwise the import could store
    // two payees for one text.
    EXPECT_EQ(rows[1]->transaction->payee(), first);
    ASSERT_TRUE(rows[2]->transaction->payee());
    EXPECT_EQ(rows[2]->transaction->payee()->name(), "New Shop");
    // Among new texts the spelling counts, so a difference in case gives a second payee. This is
    // stricter than the search among stored payees, which ignores case.
    EXPECT_NE(rows[2]->transaction->payee(), first);
    EXPECT_FALSE(payees->payee(first->primaryKey()));
}

TEST_F(OfxFileParserTest, RecordOfSeenFilesIsKeyedByContent) {
    auto parser = parse(statementText({{"20240115", "-10", "A"}}), "a.ofx");
    // The argument becomes the imported value of the entry. The copy is made afterwards and gets
    // no entry of its own; it is found because its contents, and so its digest, are the same.
    parser->createPreferenceOfOFXFile(true);
    std::filesystem::copy_file(documents("a.ofx"), documents("same.ofx"));

    for (const char* name : {"a.ofx", "same.ofx"}) {
        auto entry = OfxFileParser::getPreferenceForOFXFilePath(documents(name));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(*entry->find("fileName")->asString(), "a.ofx");
        EXPECT_EQ(*entry->find("accountId")->asString(), "ACC-1");
        // The account is recorded by its primary key, so the entry can be read without the account
        // object.
        EXPECT_EQ(*entry->find("balance")->asString(), checking->primaryKey());
        EXPECT_EQ(*entry->find("dateStart")->asDate(), local("20240101"));
        EXPECT_TRUE(*entry->find("imported")->asBoolean());
    }
    // A second file's entry joins the first's.
    auto other = parse(statementText({{"20240116", "-11", "B"}}), "b.ofx");
    // Without an account the entry has no balance key at all, rather than an empty one, and
    // readers have to expect that it may be absent.
    other->setBalance(nullptr);
    other->createPreferenceOfOFXFile(false);
    auto second = OfxFileParser::getPreferenceForOFXFilePath(documents("b.ofx"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->contains("balance"));
    // Writing the second entry must keep the first, since the entries for all files share one
    // record. A file that does not exist has no digest and therefore no entry.
    EXPECT_TRUE(OfxFileParser::getPreferenceForOFXFilePath(documents("a.ofx")));
    EXPECT_FALSE(OfxFileParser::getPreferenceForOFXFilePath(documents("missing.ofx")));

    // The name is built from a.ofx: a leading dot, the name without its extension, then .plist.
    // Deleting removes this file beside the statement.
    std::ofstream(documents(".a.plist")) << "old";
    parser->deletePreferenceFile();
    EXPECT_FALSE(std::filesystem::exists(documents(".a.plist")));
}

} // namespace
} // namespace ledrix::testing
