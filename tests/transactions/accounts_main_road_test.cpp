// The main road through the accounts: accounts made in the editor, transactions of every kind
// entered through the transaction form, their sums on the accounts tab and their running
// balances in the register, a reconciliation mark, a monthly plan with one occurrence paid, a
// photo and a voice note, and a deletion; each step as the screens show it.
#include "accounts_test_support.h"

#include "transactions/transaction_attachments.h"

#include "lists/attachment_menu.h"
#include "lists/voice_recorder_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/check_button.h"
#include "ui/edit_cells.h"

#include "platform/services/audio_device.h"
#include "platform/services/audio_session.h"
#include "platform/uikit/bar_button_item.h"

namespace ledrix {
namespace {

using Row = TransactionEditViewController::Row;

// The helpers drive the screens' own controls, so what the test checks has passed through the
// editors and not straight into the stores.
class AccountsMainRoadTest : public test::AccountsScreensTest {
protected:
    // The test puts generated devices into the audio session, which is one shared instance for the
    // whole process. Resetting it here keeps them from reaching later tests, also when an ASSERT
    // ends the test early.
    void TearDown() override {
        test::AccountsScreensTest::TearDown();
        platform::AudioSession::sharedInstance().resetForTesting();
    }
    // A new account made in the editor the accounts tab opens.
    std::shared_ptr<Balance> addInEditor(BalanceListViewController& list, std::int32_t kind,
                                         const std::string& name, double sum, double limit,
                                         bool reconcile) {
        list.addAccountOfKind(kind);
        settle();
        auto editor =
            std::dynamic_pointer_cast<BalanceViewController>(navigation->topViewController());
        // ASSERT macros work only in functions that return void, so a missing editor is recorded
        // with EXPECT and the helper returns null. The caller's ASSERT on the four accounts then
        // stops the test.
        EXPECT_TRUE(editor);
        if (!editor)
            return nullptr;
        editor->imageAndNameCell()->setTextString(name);
        editor->sumCell()->setValue(sum);
        // The limit goes in only if the editor has a Limit row for this kind. For other kinds the
        // argument is ignored, and the calls below pass 0.
        if (editor->indexPathOfRow(BalanceViewController::EditorRow::Limit))
            editor->limitCell()->setValue(limit);
        // An editor without the button is passed over silently here, so the test checks
        // useReconcile() on the account itself afterwards.
        if (reconcile && editor->useReconcileButton())
            editor->useReconcileButton()->click();
        // The item is fetched while the editor is still open. The test goes on using this same
        // object for sums and registers after the editor has closed.
        auto account = editor->item();
        editor->saveButtonClick();
        settle();
        return account;
    }
    // A form as the bills tab's "+" opens it, one second after the previous one.
    std::shared_ptr<TransactionEditViewController> newForm(std::int32_t identifier) {
        // The register is expected in exact reverse order of entry, so no two transactions should
        // share a moment.
        host->advance(1);
        return openForm(newTransaction(identifier));
    }
    void save(TransactionEditViewController& form) {
        form.saveButtonClick();
        settle();
    }
    // Builds the text of a titled sum as the screen shows it: the localized title, a colon, and
    // the amount in the account's currency.
    std::string line(const char* key, double amount, const std::shared_ptr<Balance>& account) {
        return localizedString(key) + ": " + money(amount, account);
    }
};

TEST_F(AccountsMainRoadTest, AccountsTransactionsSumsRegisterAndReconciliation) {
    preparePhotoLibrary(1);
    auto list = std::make_shared<BalanceListViewController>();
    push(list);
    // Cash accounts that exist before the test also count in the group's header. Their sum is
    // taken before Pocket is added, or Pocket would be counted twice in the expected texts.
    double otherCash = 0;
    for (const auto& account : accounts->arrayCashAssets())
        otherCash += sumOf(account);

    // Accounts.
    auto pocket = addInEditor(*list, Balance::kCash, "Pocket", 1000, 0, true);
    auto visa = addInEditor(*list, Balance::kCreditCard, "Visa", 100, 500, false);
    auto loan = addInEditor(*list, Balance::kLiability, "Car loan", 2000, 0, false);
    auto house = addInEditor(*list, Balance::kAsset, "House", 0, 0, false);
    ASSERT_TRUE(pocket && visa && loan && house);
    ASSERT_EQ(navigation->topViewController(), list);
    EXPECT_TRUE(pocket->useReconcile());
    // The card's opening transaction carries the limit as its second sum, here the 500 typed in
    // the editor and not the 100 owed.
    const auto opening = transactions->openingTransaction(*visa);
    ASSERT_TRUE(opening);
    EXPECT_DOUBLE_EQ(opening->secondSum(), 500);
    list->picker()->rightButtonClick();
    settle();
    EXPECT_EQ(list->headerOfKind(Balance::kCash)->sumText(), money(otherCash + 1000, pocket));
    EXPECT_EQ(list->headerOfKind(Balance::kCreditCard)->sumText(), money(100, visa));
    // The right-hand total is net: 1000 in Pocket less 100 owed on the card and 2000 on the loan,
    // on top of the other cash. House stands at 0 and changes nothing.
    EXPECT_EQ(list->picker()->rightValueLabel()->text(),
              money(otherCash + 1000 - 100 - 2000, pocket));

    // Transactions of every kind through the form.
    auto expense = newForm(0);
    pickAccount(*expense, Row::account, pocket);
    expense->sumCell()->setValue(12.5);
    // The album holds the one photo prepared at the start of the test, so index 0 is the only one
    // to pick.
    expense->attachments()->attachmentMenuItemClicked(*expense->attachments()->menu(),
                                                      AttachmentMenu::kAlbumItem);
    settle();
    pickPhoto(*navigation, 0);
    // The generated input has to be in the shared session before the sound item is chosen, since
    // the recorder opened by that item is to record from it.
    auto devices = std::make_shared<platform::GeneratedAudioDevices>();
    devices->setInput(platform::GeneratedAudioDevices::sine(440, 0.5));
    platform::AudioSession::sharedInstance().setDevices(devices);
    expense->attachments()->attachmentMenuItemClicked(*expense->attachments()->menu(),
                                                      AttachmentMenu::kSoundItem);
    settle();
    auto recorder = std::dynamic_pointer_cast<AudioAttachmentRecorderViewController>(
        navigation->topViewController());
    ASSERT_TRUE(recorder);
    // The host's clock moves on while the recorder is open, so the stop comes after some recording
    // time and not at the instant of the start.
    host->advance(0.8);
    recorder->stopItem()->performAction();
    settle();
    // Stopping must bring back the same form, otherwise the save below would not be acting on the
    // screen in front.
    ASSERT_EQ(navigation->topViewController(), expense);
    save(*expense);

    auto income = newForm(1);
    pickAccount(*income, Row::account, pocket);
    income->sumCell()->setValue(100);
    save(*income);

    auto transfer = newForm(2);
    pickAccount(*transfer, Row::account, pocket);
    transfer->sumCell()->setValue(50);
    pickAccount(*transfer, Row::secondAccount, visa);
    save(*transfer);

    // The payment has no single sum field to fill: interest 10 and principal 20 together take 30
    // from Pocket, which is the amount its register row shows.
    auto payment = newForm(6);
    pickAccount(*payment, Row::account, pocket);
    pickAccount(*payment, Row::liability, loan);
    payment->interestCell()->setValue(10);
    payment->principalCell()->setValue(20);
    save(*payment);

    auto purchase = newForm(3);
    pickAccount(*purchase, Row::account, pocket);
    pickAccount(*purchase, Row::asset, house);
    // Choosing the asset raises a question. The title of its first button is read from the alert
    // and tapped, so the test depends on the button's place and not on its wording. The sum is
    // entered only after the answer.
    ASSERT_TRUE(purchase->alert());
    const auto yes = purchase->alert()->buttonTitleAtIndex(0);
    ASSERT_TRUE(yes);
    ASSERT_TRUE(tapFrontmost(*yes));
    settle();
    EXPECT_TRUE(purchase->isBalanceChange());
    purchase->sumCell()->setValue(200);
    save(*purchase);
    ASSERT_EQ(navigation->topViewController(), list);

    // Sums on the tab.
    const double pocketSum = 1000 - 12.5 + 100 - 50 - 30 - 200;
    EXPECT_DOUBLE_EQ(sumOf(pocket), pocketSum);
    EXPECT_EQ(list->headerOfKind(Balance::kCash)->sumText(), money(otherCash + pocketSum, pocket));
    // For the other groups the header is held against the account's own balance, so these lines
    // check that the two agree and not a figure worked out by hand.
    EXPECT_EQ(list->headerOfKind(Balance::kCreditCard)->sumText(), money(sumOf(visa), visa));
    EXPECT_EQ(list->headerOfKind(Balance::kAsset)->sumText(), money(sumOf(house), house));
    EXPECT_EQ(list->headerOfKind(Balance::kLiability)->sumText(), money(sumOf(loan), loan));
    test::writeScreenshotIfAsked(*host, "main_road_tab");

    // The register, newest first, with running balances.
    auto screen = std::make_shared<BalanceViewController>(pocket, false);
    push(screen);
    test::writeScreenshotIfAsked(*host, "main_road_register");
    // Five transactions from the forms and the opening one, type 7. The loop below relies on this
    // count.
    ASSERT_EQ(screen->transactionArray().size(), 6u);
    struct Expected {
        std::int32_t type;
        double amount;
        double balance;
    };
    // Each balance is the one after its own transaction. Read from the bottom: 1000, then 987.5
    // after the expense, 1087.5 after the income, 1037.5 after the transfer, 1007.5 after the
    // payment and 807.5 after the purchase.
    const Expected rows[] = {{3, 200, pocketSum},        {6, 30, pocketSum + 200},
                             {2, 50, pocketSum + 230},   {1, 100, pocketSum + 280},
                             {0, 12.5, pocketSum + 180}, {7, 1000, 1000}};
    for (int row = 0; row < 6; ++row) {
        auto cell = registerRow(*screen, row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->transaction()->typeIdentifier(), rows[row].type) << row;
        EXPECT_EQ(cell->sumLabel()->text(), money(rows[row].amount, pocket)) << row;
        EXPECT_EQ(cell->sumBalanceLabel()->text(), money(rows[row].balance, pocket)) << row;
    }
    // Amounts in the register carry no sign, so the colour is what tells the expense in row 4 from
    // the income in row 3.
    EXPECT_EQ(registerRow(*screen, 4)->sumLabel()->textColor(), balanceNegativeColor());
    EXPECT_EQ(registerRow(*screen, 3)->sumLabel()->textColor(), registerGreenColor());

    // The expense carries its photo and voice note.
    auto stored = registerRow(*screen, 4)->transaction();
    stored->loadImageArray();
    stored->loadSoundArray();
    EXPECT_EQ(stored->imageArray().size(), 1u);
    EXPECT_EQ(stored->soundArray().size(), 1u);

    // Reconciliation: the income's mark flips and the header's cleared line follows.
    auto incomeRow = registerRow(*screen, 3);
    ASSERT_FALSE(incomeRow->isClearButton()->isHidden());
    const bool wasCleared = incomeRow->transaction()->isCleared();
    // The number of loads and the old mark are noted before the click. The mark has to change
    // while the load count stays the same, so the row and the header are updated without reading
    // the register again.
    const int loads = screen->registerLoads();
    incomeRow->isClearButton()->click();
    screen->isClearedButtonTap(*incomeRow->isClearButton());
    settle();
    EXPECT_NE(incomeRow->transaction()->isCleared(), wasCleared);
    EXPECT_EQ(screen->registerLoads(), loads);
    EXPECT_EQ(screen->infoCell()->clearedSumLabel()->text(),
              line("IsClearedCellTitle", accounts->getSumForObject(*pocket, true), pocket));

    // A monthly plan, one occurrence paid from the bills.
    navigation->popViewControllerAnimated(false);
    settle();
    auto planForm = newForm(0);
    // Segment 1 turns the new expense into a plan. Saving it must leave one planned transaction in
    // the store.
    planForm->segmentedControlChanged(1);
    settle();
    pickAccount(*planForm, Row::account, pocket);
    planForm->sumCell()->setValue(70);
    save(*planForm);
    const auto plans = transactions->getArrayOfType(Transaction::kPlanned);
    ASSERT_EQ(plans.size(), 1u);
    const auto due = transactions->nearestPlanChildDateFor(*plans[0]);
    ASSERT_TRUE(due);
    // The occurrence is a child made from the plan for its nearest due date, and the form opens on
    // that child and not on the plan.
    auto pay = openForm(TransactionLogic::childTransaction(*plans[0], *due), true);
    pay->paidCell()->setOn(true);
    pay->paidButtonClick();
    settle();
    save(*pay);
    // Only the paid occurrence takes its 70, giving 737.5. Had the plan itself counted as well,
    // the balance would be 667.5.
    EXPECT_DOUBLE_EQ(sumOf(pocket), pocketSum - 70);

    // Deleting the income through its form.
    auto incomeForm = openForm(incomeRow->transaction(), true);
    incomeForm->deleteButtonClick();
    settle();
    ASSERT_TRUE(incomeForm->alert());
    // The button at index 1 confirms the deletion; the balance changes only after this answer.
    incomeForm->alertViewClickedButtonAtIndex(*incomeForm->alert(), 1);
    settle();
    // Removing the income takes its 100 back out, leaving 637.5. The 170 in the header check is
    // this 100 and the paid 70.
    EXPECT_DOUBLE_EQ(sumOf(pocket), pocketSum - 70 - 100);
    EXPECT_EQ(list->headerOfKind(Balance::kCash)->sumText(),
              money(otherCash + pocketSum - 170, pocket));
}

} // namespace
} // namespace ledrix
