// Fixture of the account logic tests: a profile database with the built-in transaction types and
// classes, a settings file registered as the open profile's, a keychain in memory, and helpers
// that store accounts and transactions and read what the tables hold.
#pragma once

#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/reference_test_support.h"
#include "store/settings_handler.h"
#include "store/transaction.h"

#include "platform/foundation/keychain.h"

#include <memory>
#include <string>

namespace ledrix::testing {

class AccountsTest : public ReferenceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An account stored through the account logic with the given kind and display position.
    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind,
                                        std::int32_t index = 0);
    // A transaction of a type identifier (not stored).
    std::shared_ptr<Transaction> make(std::int32_t type, double sum, double date,
                                      const std::shared_ptr<Balance>& cashFlow);
    // Stored without posting; false when the store refused.
    bool save(const std::shared_ptr<Transaction>& t);
    // The key (or the name) of each account, in order.
    static std::vector<std::string> names(const BalanceLogic::Accounts& accounts);
    // "date/sum/isDeleted" of each system transaction (type 7 or 8) of the account, oldest first.
    Rows systemRows(const Balance& account);
    // The actions of the change records of a key ("" when it has none).
    std::string syncAction(const std::string& key);

    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<platform::Keychain> keychain;
};

} // namespace ledrix::testing
