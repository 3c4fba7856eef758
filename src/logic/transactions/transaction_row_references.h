// The reference records named by the key columns of `transactions` rows (accounts, type,
// category, class, payee) as one read resolves them, and the row's column reads. A record read
// asks the logic objects for every key of every row; a read of read-only rows remembers each
// key's record for the rest of the read (the logic objects' lookups take a lock and a hash of the
// key each) and reads no repeat rules.
#pragma once

#include "logic/transactions/transaction_logic.h"
#include "store/connection_hold.h"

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

    // The row's columns as sqliteColumnString, sqliteColumnDouble, sqliteColumnInt and
    // sqliteColumnInt64 read them; an optional text is none for NULL. Under a hold each takes the
    // column's value from SQLite once (SQLite enters the connection's lock once per call) and
    // reads its text or number from that value, which the held lock keeps safe to convert.
    std::string text(const Statement& statement, int column) const;
    std::optional<std::string> optionalText(const Statement& statement, int column) const;
    double real(const Statement& statement, int column) const;
    std::int32_t integer(const Statement& statement, int column) const;
    std::int64_t integer64(const Statement& statement, int column) const;

private:
    // Stored key bytes (as the column holds them) to record; an unknown key to none. The keys of
    // a read are few (accounts, types, categories, classes, payees) and each row asks for several:
    // an open-addressed table over a cheap hash of the key's ends and middle.
    template <class Referenced> class Known {
    public:
        const std::shared_ptr<Referenced>* find(std::string_view key, std::uint64_t hash) const;
        const std::shared_ptr<Referenced>& add(std::string key, std::uint64_t hash,
                                               std::shared_ptr<Referenced> record);

    private:
        struct Entry {
            std::uint64_t hash;
            std::string key;
            std::shared_ptr<Referenced> record;
        };
        std::vector<Entry> entries_;
        // Index + 1 into entries_, 0 for a free slot; a power of two at most half full.
        std::vector<std::uint32_t> slots_;
    };
    template <class Referenced, class Lookup>
    std::shared_ptr<Referenced> resolve(Known<Referenced>& known, const Statement& statement,
                                        int column, const Lookup& lookup);
    // The column's stored text bytes (none for NULL), read as text() reads it.
    std::optional<std::string_view> storedText(const Statement& statement, int column) const;

    BaseProvider& store_;
    bool readOnlyRows_;
    ConnectionHold* hold_ = nullptr;
    Known<Balance> accounts_;
    Known<TransactionType> types_;
    Known<Categories> categories_;
    Known<ClassType> classTypes_;
    Known<Payee> payees_;
};

} // namespace ledrix
