/*
 * Exercises the screen that edits opening balances and balance adjustments, the transactions kept
 * for an account beside its ordinary entries. A test gets such a transaction from the logic or
 * adds one with addAdjustment(), pushes the screen on the navigation stack and acts through its
 * cells and buttons. A depth() of 1 afterwards means that the screen has closed and the root is on
 * top again. The account's sum then shows whether the edit, deletion or cancel reached the books.
 */
#include "transaction_form_test_support.h"

#include "transactions/system_transaction_view_controller.h"
#include "transactions/transaction_attachments.h"

#include "ui/amount_cells.h"
#include "ui/edit_cells.h"

#include "logic/rules/rounding_methods.h"

#include "platform/uikit/text_field.h"

namespace ledrix {
namespace {

class SystemTransactionTest : public test::TransactionScreensTest {
protected:
    std::shared_ptr<SystemTransactionViewController> openScreen(std::shared_ptr<Transaction> t) {
        auto screen = std::make_shared<SystemTransactionViewController>(std::move(t));
        push(screen);
        return screen;
    }
    // Adds the adjustment straight through the logic, without a form. EXPECT_TRUE is used because
    // ASSERT_TRUE needs a function returning void, so a failed add is reported and the object is
    // returned all the same.
    std::shared_ptr<Transaction> addAdjustment(const std::shared_ptr<Balance>& account,
                                               double sum) {
        auto adjustment = Transaction::initClear();
        adjustment->setTransactionType(types->transactionTypeBalanceAdjasment());
        adjustment->setCashFlow(account);
        adjustment->setDate(platform::Date::now());
        adjustment->setSum(sum);
        EXPECT_TRUE(transactions->addObject(adjustment));
        settle();
        return adjustment;
    }
};

TEST_F(SystemTransactionTest, ChangingAnOpeningBalanceMovesTheAccountByTheDifference) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto expense = openForm(newTransaction(0));
    pickAccount(*expense, TransactionEditViewController::Row::account, wallet);
    expense->sumCell()->setValue(20);
    expense->saveButtonClick();
    settle();
    // The expense alone accounts for -20, so the opening balance counts as 0 before the edit.
    ASSERT_DOUBLE_EQ(sumOf(wallet), -20);

    auto opening = transactions->openingTransaction(*wallet);
    ASSERT_TRUE(opening);
    // Starts from an uncleared state, so the cleared flag checked at the end can only come from
    // the save.
    opening->setIsCleared(false);
    auto screen = openScreen(opening);
    EXPECT_FALSE(screen->deleteButton()) << "an opening balance cannot be deleted";
    EXPECT_EQ(screen->titleText(), opening->transactionType()->name());
    EXPECT_EQ(*screen->cashFlowCell()->textString(),
              "Wallet: " + RoundingMethods::bankingRoundingString(-20, wallet->currencySymbol()));
    screen->sumCell()->setValue(150);
    test::writeScreenshotIfAsked(*host, "system_transaction_opening");
    screen->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    // The opening balance goes from 0 to 150, a difference of 150, and -20 + 150 = 130. The
    // expense must stay counted.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 130);
    // Fetched again from the logic, so the check doesn't lean on the object the test already
    // holds.
    const auto stored = transactions->openingTransaction(*wallet);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->sum(), 150);
    EXPECT_TRUE(stored->isCleared()) << "saved system transactions are cleared";
}

TEST_F(SystemTransactionTest, ABalanceAdjustmentCanBeDeleted) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto adjustment = addAdjustment(wallet, 40);
    ASSERT_DOUBLE_EQ(sumOf(wallet), 40);
    auto screen = openScreen(adjustment);
    ASSERT_TRUE(screen->deleteButton());
    test::writeScreenshotIfAsked(*host, "system_transaction_adjustment");
    screen->deleteButtonClick();
    settle();
    ASSERT_TRUE(screen->deleteSheet());
    // Cancelling the sheet comes first: the screen must stay, and its sheet is used again for the
    // destructive button.
    screen->actionSheetClickedButtonAtIndex(*screen->deleteSheet(),
                                            screen->deleteSheet()->cancelButtonIndex());
    settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->actionSheetClickedButtonAtIndex(*screen->deleteSheet(),
                                            screen->deleteSheet()->destructiveButtonIndex());
    settle();
    EXPECT_EQ(depth(), 1u);
    // Removing the adjustment takes its 40 back out of the sum.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);
}

TEST_F(SystemTransactionTest, CancelKeepsTheStoredValues) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto adjustment = addAdjustment(wallet, 40);
    auto screen = openScreen(adjustment);
    // Focus in the amount cell brings up the keyboard, for which the table needs a bottom inset.
    ASSERT_TRUE(screen->sumCell()->becomeFirstResponder());
    settle();
    EXPECT_GT(screen->tableView()->contentInset().bottom, 0) << "room for the keyboard";
    screen->sumCell()->setValue(99);
    screen->cancelButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    // 99 was typed but never saved; had it been written, the sum would be 99.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 40);
}

TEST_F(SystemTransactionTest, APhotoIsSavedWithAnAdjustment) {
    preparePhotoLibrary(1);
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto adjustment = addAdjustment(wallet, 40);
    auto screen = openScreen(adjustment);
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 3);
    screen->attachments()->attachmentMenuItemClicked(*screen->attachments()->menu(),
                                                     AttachmentMenu::kAlbumItem);
    settle();
    pickPhoto(*navigation, 0);
    // The first photo adds a section of its own to the three shown before.
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 4);
    test::writeScreenshotIfAsked(*host, "system_transaction_photo");
    screen->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    // Images are loaded on request, so the array has to be filled before it is counted.
    adjustment->loadImageArray();
    EXPECT_EQ(adjustment->imageArray().size(), 1u);
    // Saving with the amount untouched must not post it twice, which would give 80.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 40);
}

} // namespace
} // namespace ledrix
