// Books on two devices: accounts, categories, payees and transactions made through the logic
// objects of one side, and the books of a side as comparable text.
#pragma once

#include "sync/two_devices_fixture.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

namespace ledrix::testing {

// Each device makes the opening balance of an account it learns of by itself, journalled at 1 s;
// the two are twins that a real change of either brings under one key. Compared apart.
#define kNotOpening "transactionTypePrimaryKey != 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593'"

class ExchangeTest : public TwoDevicesTest {
protected:
    std::shared_ptr<Payee> addPayee(Device& device, const std::string& name) {
        use(device);
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        EXPECT_TRUE(device.store->getLogicForType<Payee>()->addObject(payee));
        return payee;
    }
    std::shared_ptr<Balance> addAccount(Device& device, const std::string& name) {
        use(device);
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(Balance::kCash);
        EXPECT_TRUE(device.store->getLogicForType<Balance>()->addObject(account));
        return account;
    }
    std::shared_ptr<Categories> addCategory(Device& device, const std::string& name,
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        use(device);
        auto category = std::make_shared<Categories>();
        category->setName(name);
        if (parent)
            category->setParentCategory(parent);
        EXPECT_TRUE(device.store->getLogicForType<Categories>()->addObject(category));
        return category;
    }
    std::shared_ptr<Transaction> book(Device& device, double sum, const std::string& accountKey,
                                      const std::string& categoryKey = "") {
        use(device);
        auto t = std::make_shared<Transaction>();
        auto types = device.store->getLogicForType<TransactionType>();
        t->setTransactionType(
            types->transactionType(*TransactionType::primaryKeyForIndentifier(0)));
        t->setSum(sum);
        t->setDate(platform::Date::now());
        t->setCashFlow(device.store->getLogicForType<Balance>()->account(accountKey));
        if (!categoryKey.empty())
            t->setCategory(device.store->getLogicForType<Categories>()->category(categoryKey));
        EXPECT_TRUE(
            device.store->getLogicForType<Transaction>()->addWithRegisteredObject(t, false));
        return t;
    }
    // The same books on both sides: what the phone holds travels to the tablet first.
    void shareBooks() { ASSERT_TRUE(exchange(phone(), tablet())); }

    std::string books(Device& device) {
        std::string text;
        for (const char* sql :
             {"SELECT primaryKey, name, isDeleted FROM payee ORDER BY primaryKey",
              "SELECT primaryKey, name, parentPrimaryKey, isDeleted FROM category ORDER BY "
              "primaryKey",
              "SELECT primaryKey, name, isDeleted FROM balance ORDER BY primaryKey",
              "SELECT primaryKey, sum, cashFlowPrimaryKey, categoryPrimaryKey, isDeleted FROM "
              "transactions WHERE " kNotOpening " ORDER BY primaryKey"})
            for (const auto& row : rows(device, sql)) {
                for (const auto& value : row)
                    text += value + "|";
                text += "\n";
            }
        return text;
    }
};

} // namespace ledrix::testing
