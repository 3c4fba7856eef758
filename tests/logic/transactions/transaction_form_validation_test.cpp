// The checks of the transaction form before a save: the rules in their order, each refusal with
// its exact text and alert shape, and a refused save that stores nothing.
#include "logic/transaction_form_test_support.h"

namespace ledrix::testing {
namespace {

class TransactionFormValidationTest : public TransactionFormTest {};

// The category a case passes to the check. Leaf and Expense give the same category, Groceries; the
// two names only tell which of its properties the case is about.
enum class Pick { None, Leaf, Parent, Income, Expense };

// One call of the check. An account flag that is false passes a null account, and `withClass` does
// the same for the class. A refusal names the alert's shape and the key of its text; both are null
// when the values must be accepted.
struct ValidationCase {
    const char* name;
    std::int32_t type;
    bool withClass;
    bool cash, second, asset, liability;
    Pick category;
    const char* shape; // nullptr when accepted
    const char* key;
};

TEST_F(TransactionFormValidationTest, RulesRefuseWithTheFirstFailingText) {
    auto cash = addAccount("Wallet", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    auto house = addAccount("House", Balance::kAsset);
    auto loan = addAccount("Loan", Balance::kLiability);
    auto food = addCategory("Food", Categories::kFlowExpense);
    // Giving Food a sub-category turns it into the parent that the cases use; Groceries and Salary
    // remain without children.
    auto groceries = addCategory("Groceries", Categories::kFlowExpense, food);
    auto salary = addCategory("Salary", Categories::kFlowIncome);

    // Several cases break two rules at once to fix their order: the class is asked for before the
    // accounts, a purchase names the asset and a loan the loan account before the paying account,
    // and a transfer names its first account before the second. An opening balance passes with
    // nothing filled in, and a transfer passes even with a parent category.
    const ValidationCase cases[] = {
        {"ExpenseWithoutClass", 0, false, true, false, false, false, Pick::None, "error",
         "ClassTypeErrorMessage"},
        {"ClassIsCheckedBeforeAccounts", 1, false, false, false, false, false, Pick::None, "error",
         "ClassTypeErrorMessage"},
        {"OpeningBalanceWithoutClassOrAccount", 7, false, false, false, false, false, Pick::None,
         nullptr, nullptr},
        {"AdjustmentWithIncomeCategory", 8, true, true, false, false, false, Pick::Income, "alert",
         "ErrorValidationTransactionTypeAndCategory"},
        {"IncomeWithoutAccount", 1, true, false, false, false, false, Pick::None, "error",
         "TransactionErrorCashFlowText"},
        {"TransferWithoutSecondAccount", 2, true, true, false, false, false, Pick::None, "error",
         "TransactionErrorSecondCashFlowText"},
        {"TransferWithoutAnyAccount", 2, true, false, false, false, false, Pick::None, "error",
         "TransactionErrorCashFlowText"},
        {"PurchaseWithoutAssetOrAccountNamesTheAsset", 3, true, false, false, false, false,
         Pick::None, "error", "TransactionErrorAssetsText"},
        {"SaleWithoutAccount", 4, true, false, false, true, false, Pick::None, "error",
         "TransactionErrorCashFlowText"},
        {"LoanWithoutLoanAccountOrAccountNamesTheLoan", 5, true, false, false, false, false,
         Pick::None, "error", "TransactionErrorLiabilitiesText"},
        {"LoanPaymentWithoutAccount", 6, true, false, false, false, true, Pick::None, "error",
         "TransactionErrorCashFlowText"},
        {"ExpenseWithParentCategory", 0, true, true, false, false, false, Pick::Parent, "alert",
         "ParentCategoryUseError"},
        {"IncomeWithExpenseCategory", 1, true, true, false, false, false, Pick::Expense, "alert",
         "ErrorValidationTransactionTypeAndCategory"},
        {"ExpenseWithIncomeCategory", 0, true, true, false, false, false, Pick::Income, "alert",
         "ErrorValidationTransactionTypeAndCategory"},
        {"LoanPaymentWithIncomeCategory", 6, true, true, false, false, true, Pick::Income, "alert",
         "ErrorValidationTransactionTypeAndCategory"},
        {"SaleIsAnIncomeType", 4, true, true, false, true, false, Pick::Income, nullptr, nullptr},
        {"TransferWithAnyCategory", 2, true, true, true, false, false, Pick::Parent, nullptr,
         nullptr},
        {"ExpenseWithLeafCategory", 0, true, true, false, false, false, Pick::Leaf, nullptr,
         nullptr},
        {"PurchaseComplete", 3, true, true, false, true, false, Pick::Expense, nullptr, nullptr},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Categories> category;
        switch (c.category) {
        case Pick::None:
            break;
        case Pick::Leaf:
        case Pick::Expense:
            category = groceries;
            break;
        case Pick::Parent:
            category = food;
            break;
        case Pick::Income:
            category = salary;
            break;
        }
        // Alerts pile up over the cases, so each one is measured against the count before its
        // call: none more when accepted, exactly one more when refused.
        const std::size_t before = alerts->shown().size();
        const bool accepted = logic->checkDataBeforeSaving(
            c.withClass ? personal : nullptr, type(c.type), category, c.cash ? cash : nullptr,
            c.second ? card : nullptr, c.asset ? house : nullptr, c.liability ? loan : nullptr);
        const auto shown = alerts->shown();
        if (!c.shape) {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(shown.size(), before);
            continue;
        }
        EXPECT_FALSE(accepted);
        // This has to stop the test on a mismatch, since reading the last alert of an empty list
        // would be undefined.
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().shape, c.shape);
        EXPECT_EQ(shown.back().text, localizedString(c.key));
        // If a key without a text is returned as it stands, the comparison above would hold with
        // the bare key on both sides. This one makes sure that a real text was found.
        EXPECT_NE(shown.back().text, c.key) << "no English text for the key";
    }
}

TEST_F(TransactionFormValidationTest, CategoryIsReadAgainBeforeTheCheck) {
    auto cash = addAccount("Wallet", Balance::kCash);
    auto car = addCategory("Car", Categories::kFlowExpense);
    // The rows are changed below by plain SQL, which leaves this object as it is. A check that
    // trusted the object would see a childless expense category and accept it both times.
    ASSERT_FALSE(car->hasSubcategories()); // the form's picture of the tree

    // Another device gives the category a sub-category and turns it into an income category.
    execute("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
            "VALUES ('FUEL', 'Fuel', 2, '" +
            car->primaryKey() + "')");
    EXPECT_FALSE(
        logic->checkDataBeforeSaving(personal, type(0), car, cash, nullptr, nullptr, nullptr));
    EXPECT_EQ(alerts->shown().back().text, localizedString("ParentCategoryUseError"));

    // Fuel goes first, so that Car is childless again and the parent rule cannot be the one that
    // refuses. What remains is the flow type, now 1 for income, against an expense.
    execute("DELETE FROM `category` WHERE `primaryKey`='FUEL'");
    execute("UPDATE `category` SET `flowType`=1 WHERE `primaryKey`='" + car->primaryKey() + "'");
    EXPECT_FALSE(
        logic->checkDataBeforeSaving(personal, type(0), car, cash, nullptr, nullptr, nullptr));
    EXPECT_EQ(alerts->shown().back().text,
              localizedString("ErrorValidationTransactionTypeAndCategory"));
}

TEST_F(TransactionFormValidationTest, RefusedSaveStoresNothingAndQueuesNothing) {
    auto cash = addAccount("Wallet", Balance::kCash);
    auto values = form(0, 50);
    values.cashFlow = cash;
    // Everything but the class is filled in, so the missing class is the only ground for refusing.
    values.classType = nullptr;
    auto working = std::make_shared<Transaction>();
    const std::size_t changes = cloud->sent.size();

    // A refusal is known at once and returned as false, unlike a failed write, which comes to
    // light only after the save was queued.
    EXPECT_FALSE(logic->saveTransaction(working, working, values, false));
    // The queues are still run, so that a save queued by mistake would get its chance to leave a
    // row, a posting or a notice for the checks below.
    runUntilIdle();
    EXPECT_EQ(transactionCount(), "0");
    EXPECT_EQ(cash->sum(), 0);
    EXPECT_EQ(cloud->sent.size(), changes);
    EXPECT_EQ(notices->full + notices->lite, 0);
    EXPECT_EQ(alerts->shown(), (std::vector<RecordedFormAlert>{
                                   {"error", localizedString("ClassTypeErrorMessage"), true}}));
}

} // namespace
} // namespace ledrix::testing
