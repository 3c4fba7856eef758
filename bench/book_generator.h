// The generator of large books: writes a profile folder whose database holds years of made-up but
// plausible books, row for row as the program itself stores them (a repeat-rule row and a change
// record beside every transaction, the same columns the transaction and account logics write),
// with the attachment files of some transactions in their record folders. The benchmarks open the
// result as they would open a user's profile; a small test keeps the generator honest by checking
// that the store's recount of every account equals the sums the generator counted while writing.
//
//   bench::BookShape shape;                           // 100,000 transactions over 10 years
//   bench::GeneratedBook book = bench::generateBook(folder, shape);
//   openProfile(book.databasePath);                   // ... and measure
//
// The same shape and seed always give the same file. Everything is written in one transaction
// with prepared statements, so a 100,000-row book takes a few seconds. Beside the transactions
// the book has monthly budget lines for its categories, so budget figures have plans to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct BookShape {
    // Rows of `transactions`: opening balances, repeat series, their occurrences and the rest.
    int transactions = 100'000;
    int years = 10;
    // Accounts of every kind: about 40% cash, 25% credit cards, the rest assets and liabilities.
    int accounts = 40;
    // Parents and children together; one in ten is a parent.
    int categories = 100;
    // Planned and automatic series, with their posted, skipped and overdue occurrences.
    int repeatRules = 50;
    int payees = 120;
    // One transaction in this many carries a photo (0: none).
    int attachmentEvery = 400;
    // The book's "today" (stored seconds): nothing is dated after it. 2026-11-16 12:00 UTC, so
    // its month has posted rows before it and planned occurrences after it.
    std::int64_t endDate = 1794830400;
    std::uint64_t seed = 20130116;
};

// What the generator knows about one account after writing: the sums a recount must find.
struct GeneratedAccount {
    std::string primaryKey;
    std::string name;
    std::int32_t kind = 0; // 0 cash, 1 credit card, 2 asset, 3 liability
    std::string currencyKey;
    double rate = 1;
    bool useReconcile = false;
    double sum = 0;        // every posted row
    double clearedSum = 0; // the posted rows marked cleared
};

struct GeneratedBook {
    std::string profileFolder;
    std::string databasePath; // "<profileFolder>/database.sql"
    std::vector<GeneratedAccount> accounts;
    std::vector<std::string> categoryKeys; // parents first
    std::vector<std::string> payeeKeys;
    std::vector<std::string> planKeys; // the planned and automatic series
    std::string defaultCurrencyKey;
    std::int64_t firstDate = 0;
    std::int64_t lastDate = 0;
    int transactionRows = 0;
    int ruleRows = 0;
    int changeRecords = 0;
    int attachments = 0;
    int budgetLines = 0; // two per child category
    int overdueOccurrences =
        0; // planned occurrences due before endDate and neither paid nor skipped
    // A word found in many descriptions, for searches.
    std::string commonWord;
};

// Writes a new profile database and its attachment files into `profileFolder` (made when
// missing; an older database there is replaced). Throws std::runtime_error when a write fails.
GeneratedBook generateBook(const std::string& profileFolder, const BookShape& shape = {});

} // namespace bench
