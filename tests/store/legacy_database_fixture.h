// Profile databases as the programs of the first data versions left them: the legacy account
// tables (`cashFlow`, `assets`, `liabilities`), dates as texts, and the columns each migration
// step adds standing at the end of their tables. The tables are written from the legacy layout
// and the columns the steps name, independently of the code under test.
//
//   executeScript(path, legacySchema(31) + legacyBook31());
#pragma once

#include <string>

namespace ledrix::testing {

// The tables of a database at `version`: 24 and 26 to 40.
std::string legacySchema(int version);

// A book at version 31 (usable with the schemas 31 to 36 too: it writes only their common
// columns): a cash account that agrees with its transactions, one that does not, an asset with
// a cash side found by name, a plain and a quantitative asset, a credit card with its cash side,
// a plain liability, transfers, a template, planned and monthly plans, date texts of 25 and 28
// characters.
std::string legacyBook31(int version = 31);

// The legacy layout of data version 1 (the tables and columns the steps name, nothing more) with
// its seven transaction types and the service row.
std::string legacySchema1();
// A book at version 1: cash accounts and account types of the same name, an asset counted in
// units and one that is not, a liability, budget lines of income and expense (one of a built-in
// legacy type), transfers, an asset purchase, a loan, a template, date texts of 25 and 28
// characters. A version-1 book has no account kinds yet (they come with step 12), so its credit
// cards are those of the later fixtures.
std::string legacyBook1();

// The legacy layout of data version 10: the version-1 layout with what steps 2 to 9 add (the
// service columns, currencies, category groups, the budget lines' currency, group, plan period
// and category columns, plan lines, `createdByUser`, categories and classes).
std::string legacySchema10();
// A book at version 10: budget lines of every legacy period code (0 none, 1 day, 2 week, 3 month,
// 4 year) with their plan lines, cash accounts and templates numbered 0, and the default currency
// and classes.
std::string legacyBook10();

// A book at version 24: budget lines with plan periods (monthly income merging equal amounts,
// a daily expense line, one without category), scheduled amounts booked and not, a category
// used on both sides, a parent category carrying data, a card with its cash side, an OFX
// transaction and a template.
std::string legacyBook24();

// A book at version 39: `balance` holds the accounts, transactions still carry date texts.
std::string legacyBook39();

} // namespace ledrix::testing
