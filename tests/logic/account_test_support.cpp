/*
 * Prepares a filled profile database for each account test and offers short ways to store accounts
 * and transactions and to read the raw rows back. Setup replaces registrations that are global to
 * the process, namely the default keychain, the settings lookup and the settings handler, and
 * teardown withdraws them before the base fixture goes. Writing goes through the store's logic
 * objects while reading queries the tables directly, so a test can compare objects in memory with
 * what was really stored.
 */
#include "logic/account_test_support.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/class_type.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

namespace ledrix::testing {

void AccountsTest::SetUp() {
    ReferenceTest::SetUp();
    keychain =
        std::make_shared<platform::Keychain>(std::make_shared<platform::MemoryKeychainStore>());
    platform::Keychain::setDefaultKeychain(keychain);
    installLogicSettingsLookup();
    settings = std::make_shared<SettingsHandler>(folder.path("SettingsData.plist"), store);
    BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
    // make() looks its transaction type up in the store, so the built-in types have to be there
    // before a test builds its first transaction.
    ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
    ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
    accounts = store->getLogicForType<Balance>();
    transactions = store->getLogicForType<Transaction>();
}

void AccountsTest::TearDown() {
    BaseSettingsHandler::setDefaultBaseSettingHandler({});
    setSettingsLookup(nullptr);
    platform::Keychain::setDefaultKeychain(nullptr);
    ReferenceTest::TearDown();
}

std::shared_ptr<Balance> AccountsTest::addAccount(const std::string& name, std::int32_t kind,
                                                  std::int32_t index) {
    auto account = std::make_shared<Balance>();
    account->setName(name);
    account->setBalanceType(kind);
    account->setIndexNumber(index);
    // A refused write marks the test as failed, but the account is still returned and the test
    // carries on.
    EXPECT_TRUE(accounts->addObject(account));
    return account;
}

std::shared_ptr<Transaction> AccountsTest::make(std::int32_t type, double sum, double date,
                                                const std::shared_ptr<Balance>& cashFlow) {
    auto t = Transaction::initClear();
    // The key is dereferenced at once, so the identifier must be one of the built-in types.
    t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
        *TransactionType::primaryKeyForIndentifier(type)));
    t->setSum(sum);
    t->setDate(platform::Date(date));
    t->setCashFlow(cashFlow);
    return t;
}

bool AccountsTest::save(const std::shared_ptr<Transaction>& t) {
    return transactions->addObject(t);
}

std::vector<std::string> AccountsTest::names(const BalanceLogic::Accounts& list) {
    std::vector<std::string> result;
    for (const auto& account : list)
        result.push_back(account->name());
    return result;
}

Rows AccountsTest::systemRows(const Balance& account) {
    // The two keys are those of types 7 and 8. Soft-deleted rows are included, and the type key
    // settles the order of rows with equal dates.
    return rows("SELECT `date`, `sum`, `isDeleted`, `transactionTypePrimaryKey`, `secondSum` "
                "FROM `transactions` WHERE `cashFlowPrimaryKey`='" +
                account.primaryKey() +
                "' AND `transactionTypePrimaryKey` IN "
                "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593','F9EA3B78-2BED-11DE-829A-8CA455D89593') "
                "ORDER BY `date`, `transactionTypePrimaryKey`");
}

std::string AccountsTest::syncAction(const std::string& key) {
    // group_concat over no rows gives NULL, which coalesce turns into an empty string. Several
    // records would be joined by commas, so a result of "1" also proves that there is just one.
    return scalar("SELECT coalesce(group_concat(`action`), '') FROM `sync` WHERE `itemId`='" + key +
                  "'");
}

} // namespace ledrix::testing
