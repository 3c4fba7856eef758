/*
 * Tests the transaction form beyond the plain entry: plans and their occurrences, templates, loan
 * payments and asset purchases. Plans are saved through the form by savePlan(), and
 * nextOccurrence() derives from a plan the dated child that is then opened for editing. Paying
 * such a child posts a transaction of its own, while the plan stays stored until all of it is
 * deleted. The checks compare the stored records of each class with the wallet's sum, which plans
 * and templates must leave untouched.
 */
#include "transaction_form_test_support.h"

#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/edit_cells.h"

#include "logic/reference/currency_logic.h"
#include "store/currency.h"
#include "store/periodicity.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using Row = TransactionEditViewController::Row;

// Keeps event names in the order they arrive, so a test can compare the whole sequence; errors are
// dropped.
struct RecordingAnalytics : AnalyticsReporter {
    void logError(const std::string&, const std::string&, const std::string&) override {}
    void logEvent(const std::string& name) override { events.push_back(name); }
    std::vector<std::string> events;
};

class TransactionFormPlansTest : public test::TransactionScreensTest {
protected:
    // The reporter is set through a static call and would outlast the test, so it is taken out
    // before the screens are torn down.
    void TearDown() override {
        ZembraLedrixAppDelegate::setAnalyticsReporter(nullptr);
        test::TransactionScreensTest::TearDown();
    }
    // A monthly planned expense of 70 from the wallet, saved through the form.
    std::shared_ptr<Transaction> savePlan(const std::shared_ptr<Balance>& wallet) {
        // The form is switched to planned before account and amount are filled in, so the values
        // go into the planned form.
        auto form = openForm(newTransaction(0));
        form->segmentedControlChanged(1);
        settle();
        pickAccount(*form, Row::account, wallet);
        form->sumCell()->setValue(70);
        form->saveButtonClick();
        settle();
        const auto plans = stored(Transaction::kPlanned);
        // Exactly one plan may be stored at this point, so the helper suits one call per test.
        // With none stored it returns null, which callers must check.
        EXPECT_EQ(plans.size(), 1u);
        return plans.empty() ? nullptr : plans[0];
    }
    // The plan's next occurrence, as the bills tab lists it.
    std::shared_ptr<Transaction> nextOccurrence(const std::shared_ptr<Transaction>& plan) {
        // A plan without a further date gives no value here; the helper then records a failure and
        // returns null instead of reading an empty optional.
        const auto date = transactions->nearestPlanChildDateFor(*plan);
        EXPECT_TRUE(date);
        return date ? TransactionLogic::childTransaction(*plan, *date) : nullptr;
    }
};

TEST_F(TransactionFormPlansTest, ThePaidSwitchTurnsAnOccurrenceIntoAPostedTransaction) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto plan = savePlan(wallet);
    ASSERT_TRUE(plan);
    auto occurrence = nextOccurrence(plan);
    ASSERT_TRUE(occurrence);

    auto form = openForm(occurrence, true);
    // The edited item must not share the plan's key, or saving it would overwrite the plan;
    // planPrimaryKey() keeps the link between the two.
    EXPECT_NE(form->item()->primaryKey(), plan->primaryKey()) << "a copy under a new key";
    EXPECT_EQ(form->item()->planPrimaryKey(), plan->primaryKey());
    EXPECT_EQ(form->item()->date(), occurrence->date());
    ASSERT_TRUE(form->indexPathOfRow(Row::repeat));
    ASSERT_TRUE(form->indexPathOfRow(Row::paid));
    EXPECT_FALSE(form->paidCell()->on());
    test::writeScreenshotIfAsked(*host, "transaction_form_occurrence");

    auto analytics = std::make_shared<RecordingAnalytics>();
    ZembraLedrixAppDelegate::setAnalyticsReporter(analytics);
    // Setting the switch from code doesn't run its handler, so each change is a pair of calls. The
    // event list below, with one entry per pair, relies on this.
    form->paidCell()->setOn(true);
    form->paidButtonClick();
    settle();
    EXPECT_EQ(form->transactionClassType(), Transaction::kRegistered);
    // A posted transaction doesn't repeat and isn't in the store yet, so the repeat row goes and
    // the delete button is hidden.
    EXPECT_FALSE(form->indexPathOfRow(Row::repeat));
    ASSERT_TRUE(form->deleteButton());
    EXPECT_TRUE(form->deleteButton()->isHidden());

    // Switching back must restore the planned form in full, before the last switch leaves it paid
    // for the save.
    form->paidCell()->setOn(false);
    form->paidButtonClick();
    settle();
    EXPECT_EQ(form->transactionClassType(), Transaction::kPlanned);
    EXPECT_TRUE(form->indexPathOfRow(Row::repeat));
    EXPECT_FALSE(form->deleteButton()->isHidden());
    form->paidCell()->setOn(true);
    form->paidButtonClick();
    settle();
    EXPECT_THAT(analytics->events, testing::ElementsAre("ConductTransactionFromTransactionForm",
                                                        "RollbackTransactionFromTransactionForm",
                                                        "ConductTransactionFromTransactionForm"));
    form->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    // The occurrence is posted once with the plan's 70, although it was switched to paid twice.
    EXPECT_DOUBLE_EQ(sumOf(wallet), -70);
    EXPECT_EQ(stored(Transaction::kPlanned).size(), 1u) << "the plan goes on";
}

TEST_F(TransactionFormPlansTest, DeletingOneOccurrenceLeavesThePlan) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto plan = savePlan(wallet);
    ASSERT_TRUE(plan);
    auto occurrence = nextOccurrence(plan);
    ASSERT_TRUE(occurrence);
    // The date is copied now, because it is compared with the plan's next date after the
    // occurrence has been deleted.
    const auto date = *occurrence->date();

    auto form = openForm(occurrence, true);
    form->deleteButtonClick();
    settle();
    ASSERT_TRUE(form->alert());
    EXPECT_TRUE(showsKey("DeleteAllPlanButtonTitle"));
    EXPECT_TRUE(showsKey("DeleteCurrentPlanButtonTitle"));
    test::writeScreenshotIfAsked(*host, "transaction_form_delete_occurrence");
    // In this alert index 2 deletes the one occurrence and index 1, used further down, the whole
    // plan.
    form->alertViewClickedButtonAtIndex(*form->alert(), 2);
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(stored(Transaction::kPlanned).size(), 1u);
    const auto next = transactions->nearestPlanChildDateFor(*plan);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, date) << "only that date is skipped";

    // Taken from the plan again, so this is the occurrence after the skipped one.
    auto again = openForm(nextOccurrence(plan), true);
    again->deleteButtonClick();
    settle();
    again->alertViewClickedButtonAtIndex(*again->alert(), 1);
    settle();
    EXPECT_TRUE(stored(Transaction::kPlanned).empty()) << "delete all ends the plan";
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);
}

TEST_F(TransactionFormPlansTest, DeletingATemplateChangesNoAccountSum) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto transaction = newTransaction(0);
    // The class is set before the form opens, since the rows depend on it.
    transaction->setTransactionClassType(Transaction::kTemplate);
    auto form = openForm(transaction);
    EXPECT_EQ(form->rowAt(1, 1), Row::none) << "a template shows its amounts only";
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(25);
    form->saveButtonClick();
    settle();
    const auto templates = stored(Transaction::kTemplate);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);

    auto editor = openForm(templates[0], true);
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 25) << "a template reloads by its own key";
    editor->deleteButtonClick();
    settle();
    ASSERT_TRUE(editor->alert());
    // Cancel and delete: a template has no occurrences, so there is no choice between one and all,
    // and index 1 simply deletes.
    EXPECT_EQ(editor->alert()->numberOfButtons(), 2);
    editor->alertViewClickedButtonAtIndex(*editor->alert(), 1);
    settle();
    EXPECT_TRUE(stored(Transaction::kTemplate).empty());
    // Saving the template never took 25 from the wallet. Giving it back on deletion would leave 25
    // here instead of 0.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);
}

TEST_F(TransactionFormPlansTest, ALoanPaymentStoresTheSumOfItsParts) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto loan = addAccount("Car loan", Balance::kLiability);
    auto form = openForm(newTransaction(6));
    EXPECT_THAT(std::vector<Row>({form->rowAt(1, 0), form->rowAt(1, 1), form->rowAt(1, 2)}),
                testing::ElementsAre(Row::interest, Row::principal, Row::extraPayment));
    pickAccount(*form, Row::account, wallet);
    pickAccount(*form, Row::liability, loan);
    form->interestCell()->setValue(10);
    form->principalCell()->setValue(20);
    form->extraPaymentCell()->setValue(5);
    test::writeScreenshotIfAsked(*host, "transaction_form_loan_payment");
    form->saveButtonClick();
    settle();
    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    // Interest, principal and extra payment add up to 10 + 20 + 5 = 35, and the wallet pays that
    // total in one transaction.
    EXPECT_DOUBLE_EQ(saved[0]->sum(), 35);
    EXPECT_DOUBLE_EQ(sumOf(wallet), -35);
}

TEST_F(TransactionFormPlansTest, AnAssetInAnotherCurrencyIsRefusedAndZeroesTheSums) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto house = addAccount("House", Balance::kAsset);
    std::shared_ptr<Currency> other;
    // There is no break, so the last currency that differs from the wallet's is taken. If the
    // wallet has no currency, none matches and the assertion below stops the test.
    for (const auto& record : store->getLogicForType<Currency>()->arrayObject())
        if (auto currency = std::dynamic_pointer_cast<Currency>(record);
            currency && wallet->currency() &&
            currency->primaryKey() != wallet->currency()->primaryKey())
            other = currency;
    ASSERT_TRUE(other);
    house->setCurrency(other);

    auto form = openForm(newTransaction(3));
    pickAccount(*form, Row::account, wallet);
    // An amount is entered before the asset is picked, so the zeros at the end show that it was
    // cleared.
    form->sumCell()->setValue(100);
    // Empties the list of alerts, so that the match below sees just the one raised by picking the
    // house.
    alerts();
    pickAccount(*form, Row::asset, house);
    EXPECT_THAT(alerts(),
                testing::ElementsAre(localizedString("TransactionErrorAssetsCurrencyText")));
    EXPECT_FALSE(form->assets());
    EXPECT_DOUBLE_EQ(form->sumCell()->value(), 0);
    EXPECT_DOUBLE_EQ(form->secondSumCell()->value(), 0);
}

TEST_F(TransactionFormPlansTest, PickingTheAssetOfAPurchaseAsksWhetherItsBalanceChanges) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto house = addAccount("House", Balance::kAsset);
    auto form = openForm(newTransaction(3));
    EXPECT_EQ(form->rowAt(0, 3), Row::asset);
    pickAccount(*form, Row::account, wallet);
    pickAccount(*form, Row::asset, house);
    ASSERT_TRUE(form->alert());
    EXPECT_TRUE(showsKey("ChangeBalanceMessageAssets"));
    test::writeScreenshotIfAsked(*host, "transaction_form_balance_question");
    // Button 0 is the answer that lets the balance change; the flag is set at once and must then
    // survive the save.
    form->alertViewClickedButtonAtIndex(*form->alert(), 0);
    EXPECT_TRUE(form->isBalanceChange());
    form->sumCell()->setValue(300);
    form->saveButtonClick();
    settle();
    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0]->isBalanceChange());
    // Compared by key, as the stored transaction may hold a different object for the same asset.
    EXPECT_EQ(saved[0]->assets()->primaryKey(), house->primaryKey());
}

} // namespace
} // namespace ledrix
