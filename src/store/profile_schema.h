// The profile database at data version 54: its 21 tables with their columns in the physical order
// every `SELECT *` reader relies on, the single service row of a new database, and the fixed list
// of indexes the store creates at every open for speed (no table or column changes).
//
//   createProfileSchema(provider);   // an empty file becomes a version-54 database
//   createFixedIndexes(provider);    // after migration, at every open
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ledrix {

class BaseProvider;

inline constexpr int kProfileDataVersion = 54;

struct TableDefinition {
    std::string_view name;
    std::string_view createStatement;
};

// The 21 tables of a version-54 database, in the order they are created.
std::span<const TableDefinition> profileTables();
// The CREATE TABLE statement of one table, or empty for a name not in the list.
std::string_view createStatementForTable(std::string_view table);

// Creates every table and the service row (version 54, one-off repair counter 1) in one
// savepoint. False, with nothing created, when any statement fails.
bool createProfileSchema(BaseProvider& provider);

// CREATE INDEX IF NOT EXISTS for the fixed list of indexes (dropping the older ones they
// replace); false when one fails.
bool createFixedIndexes(BaseProvider& provider);

// A look-up of a key in one of the columns of `transactions` that most rows leave empty (the
// second cash flow, assets and liabilities roles, the plan of an occurrence; empty is the empty
// text or NULL). Their indexes hold only the rows that name a key, and SQLite reads such an index
// only for a query whose WHERE states the index's condition, so the look-up states it:
//   keyedLookup("`assets`", "=?1")  ->  "(`assets`=?1 AND `assets`<>'')"
// `column` as the query names it (with the table's name or alias where it gives one), `test` the
// comparison that follows it ("=?", " IN (?,?)"). A look-up of the empty key finds the rows
// without one, which the condition would leave out: with `keyGiven` false (a key looked up is
// empty) the test comes alone.
std::string keyedLookup(std::string_view column, std::string_view test, bool keyGiven = true);
// The same for a test of several keys (" IN (?,?)"): with the condition unless one of them is
// empty.
std::string keyedLookup(std::string_view column, std::string_view test,
                        std::span<const std::string> keys);

} // namespace ledrix
