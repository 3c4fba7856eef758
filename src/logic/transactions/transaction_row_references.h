// The reference records named by the key columns of `transactions` rows (accounts, type,
// category, class, payee) as one read resolves them, and the row's column reads (from the
// statement, or from the values SQLite hands over inside the step). A record read asks the logic
// objects for every key of every row; a read of read-only rows remembers each key's record for
// the rest of the read (the logic objects' lookups take a lock and a hash of the key each) and
// reads no repeat rules.
#pragma once

#include "logic/transactions/transaction_logic.h"
#include "store/connection_hold.h"
#include "store/stored_key_table.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class Payee;

class TransactionLogic::RowReferences {
public:
    RowReferences(BaseProvider& store, bool readOnlyRows);

    std::shared_ptr<Balance> account(const Statement& statement, int column);
    std::shared_ptr<TransactionType> transactionType(const Statement& statement, int column);
    std::shared_ptr<Categories> category(const Statement& statement, int column);
    std::shared_ptr<ClassType> classType(const Statement& statement, int column);
    std::shared_ptr<Payee> payee(const Statement& statement, int column);
    // Whether rows get their repeat rules (records do, read-only rows do not).
    bool readsRules() const { return !readOnlyRows_; }
    BaseProvider& store() const { return store_; }
    // The hold the row is read under, released while a key not yet known is looked up.
    void setHold(ConnectionHold* hold) { hold_ = hold; }

    // The fill of a row from the values SQLite hands to the row function inside the step (the
    // columns of SELECT *, in order): false when a key the row names was not known yet, which
    // cannot be looked up inside the step; such a row is made again after the step from copies
    // of its values with fillFromValues.
    bool fillInStep(TransactionLogic& logic, Transaction& row, sqlite3_value** values,
                    const Statement& statement);
    void fillFromValues(TransactionLogic& logic, Transaction& row, sqlite3_value** values,
                        const Statement& statement);

    // The row's columns as sqliteColumnString, sqliteColumnDouble, sqliteColumnInt and
    // sqliteColumnInt64 read them; an optional text is none for NULL. Under a hold each takes the
    // column's value from SQLite once (SQLite enters the connection's lock once per call) and
    // reads its text or number from that value, which the held lock keeps safe to convert; a
    // fill from values reads them from those values.
    std::string text(const Statement& statement, int column) const;
    std::optional<std::string> optionalText(const Statement& statement, int column) const;
    double real(const Statement& statement, int column) const;
    std::int32_t integer(const Statement& statement, int column) const;
    std::int64_t integer64(const Statement& statement, int column) const;

private:
    // Stored key bytes (as the column holds them) to record; an unknown key to none. The keys of
    // a read are few (accounts, types, categories, classes, payees) and each row asks for several.
    template <class Referenced> using Known = StoredKeyTable<std::shared_ptr<Referenced>>;
    template <class Referenced, class Lookup>
    std::shared_ptr<Referenced> resolve(Known<Referenced>& known, const Statement& statement,
                                        int column, const Lookup& lookup);
    // The column's stored text bytes (none for NULL), read as text() reads it.
    std::optional<std::string_view> storedText(const Statement& statement, int column) const;
    // Whether the columns are read as values (under a hold or from values), and the column's
    // value then (none when the statement is no longer usable).
    bool readsValues() const { return values_ != nullptr || hold_ != nullptr; }
    sqlite3_value* valueOf(const Statement& statement, int column) const;

    BaseProvider& store_;
    bool readOnlyRows_;
    ConnectionHold* hold_ = nullptr;
    // The values of the row being filled from values; inStep_ while inside the step, where a key
    // not known yet is only noted in missedKey_.
    sqlite3_value** values_ = nullptr;
    bool inStep_ = false;
    bool missedKey_ = false;
    Known<Balance> accounts_;
    Known<TransactionType> types_;
    Known<Categories> categories_;
    Known<ClassType> classTypes_;
    Known<Payee> payees_;
};

} // namespace ledrix
