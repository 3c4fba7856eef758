// The settings store against a real profile database: stored keys resolve through the logic
// objects (a new database's built-in types and categories, a payee added later).
#include "logic/reference/settings_lookup_logic.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "store/categories.h"
#include "store/payee.h"
#include "store/settings_handler.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Connects the settings to the logic objects for the length of a test. Types and categories are
// filled in because stored keys are resolved against their tables.
class SettingsLookupTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        installLogicSettingsLookup();
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<Categories>()->fillNewDatabase());
    }
    void TearDown() override {
        // The lookup is shared by the whole process and is removed before the base class closes
        // the store, so nothing can resolve a key through a closed database.
        setSettingsLookup(nullptr);
        ReferenceTest::TearDown();
    }
};

// Nothing has been chosen when the first type is read, so it shows the default, Expense. The later
// checks compare pointers: the settings must return the same objects that the logic holds, not
// freshly built equals.
TEST_F(SettingsLookupTest, StoredKeysResolveToTheBooksRecords) {
    SettingsHandler settings(folder.path("SettingsData.plist"), store);

    auto expense = settings.transactionType();
    ASSERT_TRUE(expense);
    EXPECT_EQ(expense->primaryKey(), BaseSettingsHandler::kExpenseTransactionTypeKey);
    EXPECT_EQ(expense->identifier(), 0);
    auto income = store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(1);
    settings.setTransactionType(income);
    EXPECT_EQ(settings.transactionType(), income);

    auto categories = store->getLogicForType<Categories>()->arrayObject();
    // Guards the calls to front(), which are undefined on an empty list.
    ASSERT_FALSE(categories.empty());
    settings.setOutcomeCategory(categories.front());
    EXPECT_EQ(settings.outcomeCategory(), categories.front());

    auto payee = std::make_shared<Payee>();
    payee->setName("Shop");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
    // The list is typed by the common base class, which is why the expected vector holds
    // BaseObject pointers although it contains a payee.
    settings.setReportsPayee({payee});
    EXPECT_EQ(settings.reportsPayee(), (std::vector<std::shared_ptr<BaseObject>>{payee}));
}

} // namespace
} // namespace ledrix::testing
