// Fixture of the transaction query, search and import-matching tests: a version-54 profile with
// the built-in transaction types and classes, and rows written straight into `transactions` (and
// `ofx`) so that each case controls exactly the columns a query reads.
#pragma once

#include "logic/transactions/transaction_logic.h"
#include "logic/reference_test_support.h"
#include "store/balance.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ledrix::testing {

// A UTC midnight (2013-05-01).
inline constexpr double kQueryDay = 1367366400;

// One stored row of `transactions`; the defaults are a live, cleared, posted expense of 10.
struct TransactionRow {
    std::string key{};
    double date = kQueryDay;
    int classType = 0;
    int type = 0; // transaction type identifier
    std::string cashFlow{}, secondCashFlow{}, assets{}, liabilities{};
    std::string category{}, classKey{}, payee{};
    std::string description{};
    double sum = 10, secondSum = 0, interest = 0, principal = 0, extraPayment = 0;
    bool isDeleted = false;
    bool isCleared = true;
    std::string ofxId{}, planKey{}, checkNumber{};
    double planDate = 0;
};

class TransactionQueryTest : public ReferenceTest {
protected:
    void SetUp() override;

    void insert(const TransactionRow& row);
    // An `ofx` row with its SIC and payee texts.
    void insertOfx(const std::string& key, const std::string& sic, const std::string& payee);
    // `count` live posted expenses of the account, keys prefix0000.., one a minute from `date`.
    void insertMany(int count, const std::string& prefix, double date);
    // An account of a kind with the key "acct-<name>", written to `balance` only when `stored`.
    std::shared_ptr<Balance> account(const std::string& name, bool stored = false,
                                     std::int32_t balanceType = 0);

    static std::vector<std::string> keys(const TransactionLogic::Transactions& list);
    static std::set<std::string> keySet(const TransactionLogic::Transactions& list);

    std::shared_ptr<TransactionLogic> logic;
};

} // namespace ledrix::testing
