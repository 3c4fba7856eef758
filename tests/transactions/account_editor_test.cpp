/*
 * Drives the account editor the way a user would and checks what reaches the stored account, its
 * transactions and the screen stack. Each test saves an account or makes an empty one, opens its
 * editor with openAccount, sets values in the cells, and then saves, cancels, deletes or restores.
 * A call to settle() follows before results are read, so that pending work has run by then.
 * Results come from the account object, the transaction logic, or the controller left on top of
 * tabStack.
 */
#include "accounts_test_support.h"

#include "lists/currency_table_view_cell.h"

#include "ui/amount_cells.h"
#include "ui/check_button.h"
#include "ui/edit_cells.h"

#include "logic/reference/currency_logic.h"
#include "store/currency.h"

#include "platform/uikit/text_field.h"

namespace ledrix {
namespace {

class AccountEditorTest : public test::AccountsScreensTest {
protected:
    // Collects the account's transactions of type 8, the kind the editor adds when a balance is
    // changed by hand. The range runs from the epoch to one day past now, so an entry dated at or
    // just after the moment of saving is still found.
    std::vector<std::shared_ptr<Transaction>> adjustmentsOf(const std::shared_ptr<Balance>& a) {
        std::vector<std::shared_ptr<Transaction>> found;
        const auto end = platform::Date(platform::Date::now().timeIntervalSince1970() + 86400);
        for (const auto& t : transactions->getTransactionArrayByBalance(a, platform::Date(0), end))
            if (t->typeIdentifier() == 8)
                found.push_back(t);
        return found;
    }
};

// The adjustment is the new balance minus the old one: 980 - 1000 = -20, which brings the
// account's sum to 980. Checking the count as well catches a save that writes the difference
// twice. The card half raises only the limit, from 500 to 800, and this must reach the account
// without an adjustment.
TEST_F(AccountEditorTest, ChangingTheBalanceAddsOneAdjustmentAndTheLimitNone) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto editor = openAccount(wallet, true);
    test::writeScreenshotIfAsked(*host, "account_editor_cash");
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 1000);
    editor->sumCell()->setValue(980);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(tabStack->topViewController(), tab) << "saved and closed";
    const auto adjustments = adjustmentsOf(wallet);
    ASSERT_EQ(adjustments.size(), 1u);
    EXPECT_DOUBLE_EQ(adjustments[0]->sum(), -20);
    EXPECT_DOUBLE_EQ(sumOf(wallet), 980);

    auto card = saveAccount("Visa", Balance::kCreditCard, 100, 500);
    editor = openAccount(card, true);
    EXPECT_DOUBLE_EQ(editor->limitCell()->value(), 500);
    editor->limitCell()->setValue(800);
    editor->saveButtonClick();
    settle();
    EXPECT_TRUE(adjustmentsOf(card).empty()) << "a changed limit adds nothing";
    EXPECT_DOUBLE_EQ(card->limit(), 800);
}

// A new credit card keeps both figures in its one opening transaction: the typed balance of 100
// goes into sum and the limit of 500 into secondSum.
TEST_F(AccountEditorTest, ANewCardStoresItsOpeningBalanceWithTheLimit) {
    auto card = std::make_shared<Balance>();
    card->setBalanceType(Balance::kCreditCard);
    auto editor = openAccount(card, true, true);
    // Row order is compared through iterator positions, so both searches have to run on this same
    // copy of the list.
    const auto rows = editor->editorRows();
    const auto limit = std::find(rows.begin(), rows.end(), BalanceViewController::EditorRow::Limit);
    const auto balance =
        std::find(rows.begin(), rows.end(), BalanceViewController::EditorRow::Balance);
    ASSERT_NE(limit, rows.end());
    EXPECT_LT(limit, balance) << "the limit row stands above the balance row";
    EXPECT_FALSE(editor->deleteButton()) << "nothing to delete yet";
    editor->imageAndNameCell()->setTextString("Visa");
    editor->sumCell()->setValue(100);
    editor->limitCell()->setValue(500);
    test::writeScreenshotIfAsked(*host, "account_editor_new_card");
    editor->saveButtonClick();
    settle();
    const auto opening = transactions->openingTransaction(*card);
    ASSERT_TRUE(opening);
    EXPECT_DOUBLE_EQ(opening->sum(), 100);
    EXPECT_DOUBLE_EQ(opening->secondSum(), 500);
    EXPECT_EQ(card->name(), "Visa");
}

// A refused save must lose nothing: the editor stays on top and the typed 5 is still in its cell.
// The alerts are compared as a whole list, so a second alert fails the test just as a different
// text does.
TEST_F(AccountEditorTest, AnEmptyNameIsRefusedAndTheEditorStays) {
    auto account = std::make_shared<Balance>();
    auto editor = openAccount(account, true, true);
    editor->sumCell()->setValue(5);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(tabStack->topViewController(), editor);
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 5);
    EXPECT_EQ(alerts(), std::vector<std::string>{localizedString("ErrorEmptyGuideItem")});
}

TEST_F(AccountEditorTest, TheRowsFollowTheKindOfAccount) {
    struct Case {
        const char* name;
        std::int32_t kind;
        bool reconcile;
        bool limit;
    };
    const Case cases[] = {{"cash", Balance::kCash, true, false},
                          {"card", Balance::kCreditCard, true, true},
                          {"asset", Balance::kAsset, false, false},
                          {"liability", Balance::kLiability, false, false}};
    for (const auto& c : cases) {
        auto account = std::make_shared<Balance>();
        account->setBalanceType(c.kind);
        auto editor = openAccount(account, true, true);
        EXPECT_EQ(editor->useReconcileButton() != nullptr, c.reconcile) << c.name;
        EXPECT_EQ(editor->indexPathOfRow(BalanceViewController::EditorRow::Limit).has_value(),
                  c.limit)
            << c.name;
        // The bank row depends on two conditions, direct connect being supported and the kind
        // being one that reconciles. The expected value is therefore computed, and where direct
        // connect is not supported no kind may show the row.
        const bool bankRow =
            editor->indexPathOfRow(BalanceViewController::EditorRow::DirectConnect).has_value();
        EXPECT_EQ(bankRow, editor->isDirectConnectSupported() && c.reconcile) << c.name;
        // Closes this editor before the next kind is opened, so the screens do not pile up on the
        // stack.
        tabStack->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(AccountEditorTest, CancelLeavesTheAccountInItsCurrency) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 10);
    const auto before = wallet->currency();
    ASSERT_TRUE(before);
    // Picks whichever of EUR and USD the wallet does not use, so the selection is a real change
    // whatever currency it started with. The variable euro holds USD when the wallet is in EUR.
    auto euro =
        store->getLogicForType<Currency>()->currency(before->key() == "EUR" ? "USD" : "EUR");
    ASSERT_TRUE(euro);
    auto editor = openAccount(wallet, true);
    editor->currencySelected(euro);
    EXPECT_EQ(editor->currencyCell()->currency(), euro);
    EXPECT_EQ(wallet->currency(), before) << "nothing changes before Save";
    editor->cancelButtonClick();
    settle();
    EXPECT_EQ(wallet->currency(), before);

    editor = openAccount(wallet, true);
    editor->currencySelected(euro);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(wallet->currency(), euro);
}

// A notice from the accounts logic refreshes the open editor, but a value that differs from the
// stored balance counts as typed and stays: here 750 against a stored 1000.
TEST_F(AccountEditorTest, AnAccountNoticeKeepsWhatTheUserTyped) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto editor = openAccount(wallet, true);
    editor->sumCell()->setValue(750);
    accounts->perform();
    settle();
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 750);

    // An untouched field follows the stored balance.
    editor->sumCell()->setValue(1000);
    // The field is back at the stored 1000, so it counts as untouched, and after this expense the
    // next notice moves it to 1000 - 100 = 900.
    post(0, 100, wallet);
    accounts->perform();
    settle();
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 900);
}

TEST_F(AccountEditorTest, DeleteReturnsToTheTabAndRestoreBringsTheAccountBack) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    post(0, 5, wallet); // in use: it is only marked deleted
    // The register is opened first and lies under the editor, so getting back to the tab means
    // that deleting has to take both screens off the stack.
    auto view = openAccount(wallet, false);
    auto editor = openAccount(wallet, true);
    ASSERT_TRUE(editor->deleteButton());
    // Answers the confirmation directly with button index 0, here the Delete choice, without
    // showing a sheet. The temporary sheet lives until the end of the full expression, so the
    // reference holds for the whole call.
    editor->actionSheetClickedButtonAtIndex(
        *std::make_shared<platform::ActionSheet>(
            std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(), "Cancel", "Delete"),
        0);
    settle();
    EXPECT_EQ(tabStack->topViewController(), tab);
    EXPECT_TRUE(wallet->isDeleted());

    // An account marked deleted can still be opened in the editor, where the same button now
    // carries the restore title.
    editor = openAccount(wallet, true);
    ASSERT_TRUE(editor->deleteButton());
    EXPECT_EQ(editor->deleteButton()->titleForState(platform::ControlStateNormal),
              localizedString("RestoreItemButtonTitle"));
    editor->restoreButtonClick();
    settle();
    EXPECT_FALSE(wallet->isDeleted());
    EXPECT_EQ(tabStack->topViewController(), tab);
}

} // namespace
} // namespace ledrix
