// The reference records named by the key columns of `transactions` rows (accounts, type,
// category, class, payee) as one read resolves them. A record read asks the logic objects for
// every key of every row; a read of read-only rows remembers each key's record for the rest of
// the read (the logic objects' lookups take a lock and a hash of the key each) and reads no
// repeat rules.
#pragma once

#include "logic/transactions/transaction_logic.h"
#include "store/connection_hold.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    // Stored key bytes (as the column holds them) to record; an unknown key to none.
    template <class Referenced>
    using Known =
        std::unordered_map<std::string, std::shared_ptr<Referenced>, KeyHash, std::equal_to<>>;
    template <class Referenced, class Lookup>
    std::shared_ptr<Referenced> resolve(Known<Referenced>& known, const Statement& statement,
                                        int column, const Lookup& lookup);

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
