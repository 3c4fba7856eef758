/*
 * Drives the transaction form and the account picker in a headless application and checks each
 * result twice: on the screen and in the store. Most form tests make accounts, open a form over
 * the recording root, pick accounts through the real picker, set the sum and click a button, then
 * read stored() and sumOf(). The picker tests push the picker directly and call its table methods
 * by index path. Accounts are compared by pointer in many places, so the objects from addAccount()
 * must be the ones the screens list. Call settle() after an action and before the checks that
 * depend on it.
 */
#include "transaction_form_test_support.h"

#include "lists/attachment_menu.h"
#include "lists/category_list_view_controller.h"
#include "lists/category_view_controller.h"
#include "lists/converter_view_controller.h"
#include "lists/payee_list_view_controller.h"

#include "transactions/transaction_attachments.h"
#include "transactions/transaction_screens.h"

#include "ui/amount_cells.h"
#include "ui/custom_segmented_control.h"
#include "ui/edit_cells.h"
#include "ui/help_view.h"
#include "ui/list_cells.h"
#include "ui/section_header.h"

#include "logic/transactions/transaction_methods.h"
#include "store/periodicity.h"

#include "platform/foundation/notification_center.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_field.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using Row = TransactionEditViewController::Row;
using test::TransactionScreensTest;

// Adds nothing to the fixture; the empty subclass only gives the form tests a suite name of their
// own.
class TransactionFormTest : public TransactionScreensTest {};

// Walks the whole path of one expense: rows, category, account, sum, save, then the stored record
// and the account's new sum.
TEST_F(TransactionFormTest, AnExpenseSavedThroughTheFormIsStoredAndPosted) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    // Taken before the form opens so that the posting is checked as a difference: before - 12.5
    // after the save.
    const double before = sumOf(wallet);
    auto form = openForm(newTransaction(0));
    // An expense form has type, category and account in section 0 and starts section 1 with sum
    // and date. Other types lay the rows out differently, so code should find a row through
    // indexPathOfRow().
    EXPECT_THAT(std::vector<Row>({form->rowAt(0, 0), form->rowAt(0, 1), form->rowAt(0, 2)}),
                testing::ElementsAre(Row::type, Row::category, Row::account));
    EXPECT_EQ(form->rowAt(1, 0), Row::sum);
    EXPECT_EQ(form->rowAt(1, 1), Row::date);
    EXPECT_TRUE(showsKey("TransactionClassTypeRegistered"));

    tapRow(*form, Row::category);
    auto grid =
        std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->flowType(), Categories::kFlowExpense);
    // Reports the choice as the grid would to its delegate, the form. This call does not close the
    // grid, so the test pops it itself; the account picker, in contrast, closes on its own after a
    // choice.
    grid->notifyItemSelected(categoryNamed("CategoryOutcome_5"));
    navigation->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(form->category());
    EXPECT_EQ(*form->categoryCell()->textString(), localizedString("CategoryOutcome_5"));
    pickAccount(*form, Row::account, wallet);
    // The form holds the very object picked, so pointers can be compared here, while the stored
    // transaction below is matched by primary key.
    EXPECT_EQ(form->cashFlow(), wallet);
    EXPECT_EQ(*form->cashFlowCell()->textString(), "Wallet: $0.00");
    form->sumCell()->setValue(12.5);
    test::writeScreenshotIfAsked(*host, "transaction_form_expense");
    form->saveButtonClick();
    settle();

    // A depth of 1 means that only the root is left, so a successful save has closed the form.
    EXPECT_EQ(depth(), 1u);
    ASSERT_FALSE(root->items.empty()) << "the opener gets the saved date";
    EXPECT_EQ(std::any_cast<platform::Date>(root->items.back()), form->date());
    const auto saved = stored(Transaction::kRegistered);
    // Fatal on purpose, because saved[0] is read next and an empty list would make that access
    // invalid.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_DOUBLE_EQ(saved[0]->sum(), 12.5);
    EXPECT_EQ(saved[0]->cashFlow()->primaryKey(), wallet->primaryKey());
    EXPECT_DOUBLE_EQ(sumOf(wallet), before - 12.5);
    // The amount is kept and shown without a sign: 12.5 gives "$12.50", although the same expense
    // lowers the wallet by 12.5. The direction comes from the transaction type.
    EXPECT_EQ(TransactionMethods::sumString(*saved[0]), "$12.50");
}

// Runs two saves in a row on the same wallet: income takes it from 0 to 200, then a transfer of 50
// leaves 150 there and puts 50 into savings.
TEST_F(TransactionFormTest, AnIncomeRaisesAndATransferMovesBothSums) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto savings = addAccount("Savings", Balance::kCash);

    auto income = openForm(newTransaction(1));
    pickAccount(*income, Row::account, wallet);
    income->sumCell()->setValue(200);
    income->saveButtonClick();
    settle();
    EXPECT_DOUBLE_EQ(sumOf(wallet), 200);

    auto transfer = openForm(newTransaction(2));
    // A transfer has no category row: the account moves up to row 1 and the second account takes
    // row 2. In section 1 the second sum stands where an expense has its date.
    EXPECT_EQ(transfer->rowAt(0, 1), Row::account);
    EXPECT_EQ(transfer->rowAt(0, 2), Row::secondAccount);
    EXPECT_EQ(transfer->rowAt(1, 1), Row::secondSum);
    pickAccount(*transfer, Row::account, wallet);
    transfer->sumCell()->setValue(50);
    // The sum is already 50 when the second account is chosen, and no end of typing is announced
    // in this test. The second sum must still read 50 once the picker has closed.
    pickAccount(*transfer, Row::secondAccount, savings);
    EXPECT_DOUBLE_EQ(transfer->secondSumCell()->value(), 50) << "the second sum follows the sum";
    test::writeScreenshotIfAsked(*host, "transaction_form_transfer");
    transfer->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_DOUBLE_EQ(sumOf(wallet), 150);
    EXPECT_DOUBLE_EQ(sumOf(savings), 50);
}

// Covers the other order: both accounts are chosen first and the sum is typed last. The first end
// of typing copies 80 into the second sum; the next one, with 90, finds 80 there and leaves it.
TEST_F(TransactionFormTest, TypingTheSumOfANewTransferFillsTheSecondSumOnce) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto savings = addAccount("Savings", Balance::kCash);
    auto transfer = openForm(newTransaction(2));
    pickAccount(*transfer, Row::account, wallet);
    pickAccount(*transfer, Row::secondAccount, savings);
    // setValue() does not count as typing, so the end of editing is announced by hand. The sum
    // cell's text field goes along as the sender, which marks the sum as the amount just typed.
    const auto endTyping = [&] {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            platform::TextFieldTextDidEndEditingNotification,
            transfer->sumCell()->textField().get());
    };
    transfer->sumCell()->setValue(80);
    endTyping();
    EXPECT_DOUBLE_EQ(transfer->secondSumCell()->value(), 80);
    // The two sums may now differ, 90 against 80, which lets a user keep a second amount that was
    // entered on its own.
    transfer->sumCell()->setValue(90);
    endTyping();
    EXPECT_DOUBLE_EQ(transfer->secondSumCell()->value(), 80) << "a second sum is left alone";
}

// The type is a transfer because its form has the second sum row, the field that takes the focus
// here. The bottom inset must grow above 0 while that field is active and return to exactly 0
// afterwards, or the table would keep an empty strip.
TEST_F(TransactionFormTest, TheTableMakesRoomForTheKeyboardWhileAnAmountIsTyped) {
    auto form = openForm(newTransaction(2));
    ASSERT_TRUE(form->secondSumCell()->becomeFirstResponder());
    settle();
    EXPECT_GT(form->tableView()->contentInset().bottom, 0);
    form->secondSumCell()->resignFirstResponder();
    settle();
    EXPECT_EQ(form->tableView()->contentInset().bottom, 0);
}

TEST_F(TransactionFormTest, TheAmountRowsButtonsAndTheAttachmentMenuShowWholeAndTakeTaps) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    // The attachment menu lies inside the table as the form opens, and a tap reaches it.
    const auto& menu = form->attachments()->menu();
    // The geometry below is only meaningful for a menu that is in a window, so the test stops here
    // otherwise.
    ASSERT_TRUE(menu && menu->window());
    const auto table = form->tableView();
    // Converting to a null view gives window coordinates, as in UIKit. The menu and the table are
    // compared in that one space, since their own bounds have unrelated origins.
    const platform::Rect menuFrame = menu->convertRectToView(menu->bounds(), nullptr);
    EXPECT_TRUE(table->convertRectToView(table->bounds(), nullptr).contains(menuFrame));
    // Being inside the table is not enough, as another view could cover the menu. The hit test at
    // its centre may return a child of the menu, hence the check for a descendant and not for
    // equality.
    const auto hit = host->window().hitTest(menuFrame.center(), nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(menu.get()));

    // While an amount is typed, its clear button and the converter button lie side by side (typed
    // on an attached keyboard, so that no key panel covers the row).
    host->setHardwareKeyboard(true);
    auto sum = form->sumCell();
    // A real tap gives the field the focus, so the text typed below goes to the sum.
    ASSERT_TRUE(host->tap(*sum->textField()));
    settle();
    platform::Keyboard::shared().typeText("12");
    settle();
    std::shared_ptr<platform::View> clear;
    // The clear button is a private subview of the text field and can only be found by its class
    // name. A hidden one is passed over, because the button has to be visible while "12" is in the
    // field.
    for (const auto& view : sum->textField()->subviews())
        if (view->className() == "ClearButton" && !view->isHidden())
            clear = view;
    ASSERT_TRUE(clear);
    const auto converter = sum->accessoryButton();
    ASSERT_TRUE(converter);
    // Both frames are in window coordinates again. Overlapping buttons would let one take the taps
    // meant for the other.
    EXPECT_FALSE(clear->convertRectToView(clear->bounds(), nullptr)
                     .intersects(converter->convertRectToView(converter->bounds(), nullptr)));
    // Takes the value from the typed 12 back to 0, which shows that the tap reached the clear
    // button and not the converter beside it.
    ASSERT_TRUE(host->tap(*clear));
    EXPECT_EQ(sum->value(), 0);
    ASSERT_TRUE(host->tap(*converter));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<CurrencyConverterViewController>(
        navigation->topViewController()));
    host->setHardwareKeyboard(false);
}

// Each refusal shows the text of the first failed check and keeps the form open.
struct RefusalCase {
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    // Identifier of the transaction type: in these cases 0 is an expense, 2 a transfer and 6 a
    // loan payment.
    std::int32_t type;
    // False removes the class type from the transaction before the form opens.
    bool withClass;
    bool withAccount;
    bool withSecondAccount;
    // Localization key of the alert's text. The test translates it at run time, so the table does
    // not depend on the language.
    const char* expectedKey;
};

// WithParamInterface adds the parameter to a fixture that is already a googletest fixture;
// TestWithParam would bring in testing::Test a second time.
class TransactionFormRefusalTest : public TransactionScreensTest,
                                   public testing::WithParamInterface<RefusalCase> {};

// Each case leaves out one requirement and fills in the others, so the alert can be traced to that
// one check.
TEST_P(TransactionFormRefusalTest, SaveIsRefusedAndTheFormStaysOpen) {
    const auto& c = GetParam();
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto card = addAccount("Visa", Balance::kCreditCard, 500);
    auto transaction = newTransaction(c.type);
    if (!c.withClass)
        transaction->setClassType(nullptr);
    auto form = openForm(transaction);
    if (c.withAccount)
        pickAccount(*form, Row::account, wallet);
    if (c.withSecondAccount)
        pickAccount(*form, Row::secondAccount, card);
    // A sum above zero in every case keeps the amount from being the reason for the refusal.
    form->sumCell()->setValue(10);
    // Called for its side effect: it empties the event list, so the check after the save sees only
    // what the save raised.
    alerts();
    form->saveButtonClick();
    settle();
    // ElementsAre with one entry also demands that there is just one alert; a second failed check
    // must not add its own text.
    EXPECT_THAT(alerts(), testing::ElementsAre(localizedString(c.expectedKey)));
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
}

// The last two cases both lack the second account but expect different texts: a transfer asks for
// a second account, a loan payment for a liability.
INSTANTIATE_TEST_SUITE_P(
    Checks, TransactionFormRefusalTest,
    testing::Values(RefusalCase{"NoClass", 0, false, true, false, "ClassTypeErrorMessage"},
                    RefusalCase{"TransferWithoutSecondAccount", 2, true, true, false,
                                "TransactionErrorSecondCashFlowText"},
                    RefusalCase{"LoanPaymentWithoutLiability", 6, true, true, false,
                                "TransactionErrorLiabilitiesText"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Follows one expense through its life, with the wallet at -30 after saving, -45 after editing and
// 0 after deleting.
TEST_F(TransactionFormTest, EditingAndDeletingAStoredExpense) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(30);
    form->saveButtonClick();
    settle();
    auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_DOUBLE_EQ(sumOf(wallet), -30);

    auto editor = openForm(saved[0], true);
    EXPECT_FALSE(editor->segmentedControl()) << "an editing form has no kind control";
    ASSERT_TRUE(editor->deleteButton());
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 30);
    EXPECT_EQ(editor->cashFlow()->primaryKey(), wallet->primaryKey());
    test::writeScreenshotIfAsked(*host, "transaction_form_edit");
    editor->sumCell()->setValue(45);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    // The edit replaces the old posting: -45, where adding a second posting to the first would
    // give -75.
    EXPECT_DOUBLE_EQ(sumOf(wallet), -45);
    // The single item is the date handed back by the first save; the edit has added none.
    EXPECT_EQ(root->items.size(), 1u) << "only a new transaction reports its date";

    // Read again after the edit. One record, not two, shows that the editor changed the stored
    // transaction in place of adding another.
    saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    auto deleting = openForm(saved[0], true);
    deleting->deleteButtonClick();
    settle();
    // Deleting asks first: the button only raises an alert, and the record goes once the alert is
    // answered.
    ASSERT_TRUE(deleting->alert());
    EXPECT_EQ(deleting->alert()->numberOfButtons(), 2);
    // Index 1 is the confirming one of the two buttons. The test answers through the alert's
    // delegate method instead of a tap.
    deleting->alertViewClickedButtonAtIndex(*deleting->alert(), 1);
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);
}

// The form is filled as far as a valid expense before it is cancelled, so nothing but the cancel
// keeps it from being stored.
TEST_F(TransactionFormTest, CancelStoresNothing) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(99);
    form->cancelButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
    // The picked account went to the form, which is the picker's delegate there, and no date was
    // reported, so the root has recorded nothing.
    EXPECT_TRUE(root->items.empty());
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);
}

// Switches a new expense to the planned kind and saves it without touching the period, which
// checks the monthly default as well.
TEST_F(TransactionFormTest, ThePlannedSegmentSavesAMonthlyPlan) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    // The repeat row belongs to the planned kind, so a new form has no index path for it until the
    // segment changes.
    EXPECT_FALSE(form->indexPathOfRow(Row::repeat));
    // Setting the index moves only the control; the next call hands the change to the form, as a
    // touch would.
    form->segmentedControl()->setSelectedIndex(1);
    form->segmentedControlChanged(1);
    settle();
    ASSERT_TRUE(form->indexPathOfRow(Row::repeat));
    EXPECT_EQ(form->periodicity()->periodicityType(), Periodicity::kMonthly);
    EXPECT_TRUE(showsKey("PeriodicityItem_4"));
    EXPECT_TRUE(showsKey("TransactionClassTypePlanned"));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(70);
    test::writeScreenshotIfAsked(*host, "transaction_form_planned");
    form->saveButtonClick();
    settle();
    const auto plans = stored(Transaction::kPlanned);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]->periodicity()->periodicityType(), Periodicity::kMonthly);
    // Plans are kept under their own class type and do not count in the account: a plan of 70
    // leaves the wallet at 0.
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0) << "a plan posts nothing";
}

TEST_F(TransactionFormTest, ChoosingAnIncomeTypeReplacesAnExpenseCategory) {
    auto form = openForm(newTransaction(0));
    tapRow(*form, Row::category);
    navigation->topViewController()->view();
    std::dynamic_pointer_cast<UIBaseViewController>(navigation->topViewController())
        ->notifyItemSelected(categoryNamed("CategoryOutcome_5"));
    navigation->popViewControllerAnimated(false);
    settle();
    // The form must really hold an expense category at this point, otherwise the check after the
    // type change would prove nothing.
    ASSERT_TRUE(form->category());
    tapRow(*form, Row::type);
    auto list = std::dynamic_pointer_cast<TransactionTypeListViewController>(
        navigation->topViewController());
    ASSERT_TRUE(list);
    // Type 1 is income. As with the category grid, the list is told of the choice and then popped
    // by hand.
    list->notifyItemSelected(type(1));
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(form->typeIdentifier(), 1);
    // The expense category goes; the last income category (none yet) takes its place.
    EXPECT_TRUE(!form->category() || form->category()->flowType() == Categories::kFlowIncome);

    tapRow(*form, Row::category);
    auto grid =
        std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController());
    ASSERT_TRUE(grid);
    // The grid takes its flow from the form's current type, so the same row that offered expense
    // categories now offers income ones.
    EXPECT_EQ(grid->flowType(), Categories::kFlowIncome);
}

TEST_F(TransactionFormTest, TheMoreRowRemembersItsState) {
    auto form = openForm(newTransaction(0));
    // The starting state is read, not assumed, because it is remembered between forms. If the row
    // starts closed, the tap opens it, the payee row gets an index path, and the next form must
    // start open.
    const bool open = form->moreCell()->open();
    tapRow(*form, Row::more);
    EXPECT_EQ(form->moreCell()->open(), !open);
    EXPECT_EQ(form->indexPathOfRow(Row::payee).has_value(), !open);
    // The state is remembered even though the form is cancelled; it is not part of the
    // transaction.
    form->cancelButtonClick();
    settle();
    auto next = openForm(newTransaction(0));
    EXPECT_EQ(next->moreCell()->open(), !open);
}

// --- Account picker
// -------------------------------------------------------------------------------

class AccountPickerTest : public TransactionScreensTest {};

// Checks which kinds each mode lists, in section order, and how the text of a sum depends on the
// mode.
TEST_F(AccountPickerTest, ModesListTheirKindsAndACardShowsCreditLeftOrOwed) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto card = addAccount("Visa", Balance::kCreditCard, 500);
    auto house = addAccount("House", Balance::kAsset);
    addAccount("Mortgage", Balance::kLiability);
    // Set after addAccount(), which has already recounted the card. With a limit of 500 and a sum
    // of 100, mode 0 shows what is left, 500 - 100 = 400, and mode 2 shows the 100 owed.
    card->setSum(100);

    auto picker = std::make_shared<SelectBalanceListViewController>(
        SelectBalanceListViewController::kCashAccounts);
    picker->setDelegate(root);
    push(picker);
    EXPECT_THAT(picker->sectionKinds(), testing::ElementsAre(Balance::kCash, Balance::kCreditCard));
    EXPECT_EQ(SelectBalanceListViewController::shownSumText(*card, 0), "$400.00");
    EXPECT_EQ(SelectBalanceListViewController::shownSumText(*card, 2), "$100.00");
    EXPECT_TRUE(showsText("$400.00"));
    test::writeScreenshotIfAsked(*host, "account_picker_mode0");

    // An account outside the store is enough here, since the texts are built from the object
    // alone. While calculateSum is false a dash takes the place of the amount, in the picker and
    // in the form alike.
    Balance pending;
    pending.setName("Pending");
    pending.calculateSum = false;
    EXPECT_EQ(SelectBalanceListViewController::shownSumText(pending, 0), "-");
    EXPECT_EQ(TransactionEditViewController::accountText(pending, false), "Pending: -");

    // Outside edit mode a tap on an account hands it to the delegate and closes the picker.
    ASSERT_TRUE(host->tapText("Wallet"));
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(root->last<std::shared_ptr<Balance>>(), wallet);

    // Mode 7 stands for a value with no kinds of its own: the picker opens with no sections and
    // does not fail.
    const struct {
        int mode;
        std::vector<std::int32_t> kinds;
    } cases[] = {{1, {Balance::kAsset}},
                 {2, {Balance::kCreditCard, Balance::kLiability}},
                 {3, {Balance::kCash, Balance::kCreditCard, Balance::kAsset, Balance::kLiability}},
                 {7, {}}};
    for (const auto& c : cases) {
        auto other = std::make_shared<SelectBalanceListViewController>(c.mode);
        push(other);
        EXPECT_EQ(other->sectionKinds(), c.kinds) << c.mode;
        navigation->popViewControllerAnimated(false);
        settle();
    }
    (void)house;
}

// One account without a computed sum is enough to keep its group's total open and the indicator
// spinning.
TEST_F(AccountPickerTest, TheTopBarIndicatorSpinsUntilEveryGroupTotalIsComputed) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    wallet->calculateSum = false; // its recount has not stored a sum yet
    auto picker = std::make_shared<SelectBalanceListViewController>(
        SelectBalanceListViewController::kCashAccounts);
    picker->setDelegate(root);
    push(picker);
    ASSERT_TRUE(picker->smallIndicator());
    EXPECT_TRUE(picker->smallIndicator()->activityIndicator()->isAnimating());
    EXPECT_FALSE(picker->headerOfKind(Balance::kCash)->allCalculate());
    test::writeScreenshotIfAsked(*host, "account_picker_computing");

    wallet->calculateSum = true;
    // Setting the flag tells the picker nothing, so the test asks for the reload that refreshes
    // the header and stops the indicator.
    picker->loadArraysTarget();
    settle();
    EXPECT_TRUE(picker->headerOfKind(Balance::kCash)->allCalculate());
    EXPECT_FALSE(picker->smallIndicator()->activityIndicator()->isAnimating());
}

// With no asset stored there is nothing to pick, so the picker starts in edit mode and offers to
// add one. The test then adds an account, opens it, uses the help, leaves edit mode and picks it.
TEST_F(AccountPickerTest, WithoutFittingAccountsItStartsInEditModeWithAddRows) {
    std::vector<std::pair<std::shared_ptr<Balance>, bool>> opened;
    // Records what the picker wants to edit and returns an empty pointer, so no editor comes up.
    // It refers to a local vector and is therefore removed at the end of the test.
    setAccountEditorMaker([&opened](std::shared_ptr<Balance> account, bool isNew) {
        opened.emplace_back(std::move(account), isNew);
        return std::shared_ptr<UIBaseViewController>();
    });
    auto picker =
        std::make_shared<SelectBalanceListViewController>(SelectBalanceListViewController::kAssets);
    picker->setDelegate(root);
    push(picker);
    EXPECT_TRUE(picker->isEditMode());
    EXPECT_THAT(picker->sectionKinds(), testing::ElementsAre(Balance::kAsset));
    // The single row is the add row. In edit mode it takes row 0 of the section and pushes the
    // accounts down by one.
    EXPECT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 1);
    EXPECT_TRUE(showsKey("AddButtonTitle"));
    test::writeScreenshotIfAsked(*host, "account_picker_edit_mode");
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 0});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].second);
    // The new account already has the kind of the section whose add row was tapped.
    EXPECT_EQ(opened[0].first->balanceType(), Balance::kAsset);

    // No reload is requested here: the open picker has to notice the stored account itself and
    // show it at row 1, below the add row.
    auto house = addAccount("House", Balance::kAsset);
    settle();
    ASSERT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 2);
    EXPECT_EQ(picker->balanceAtIndexPath({0, 1}), house);
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].first, house) << "an account opens on its screen in edit mode";
    EXPECT_TRUE(root->items.empty());

    ASSERT_TRUE(picker->headerOfKind(Balance::kAsset)->helpButton());
    EXPECT_FALSE(picker->headerOfKind(Balance::kAsset)->helpButton()->isHidden());
    ASSERT_TRUE(host->tap(*picker->headerOfKind(Balance::kAsset)->helpButton()));
    settle();
    ASSERT_TRUE(picker->helpView());
    EXPECT_TRUE(showsKey("BalanceSectionHelp_3"));
    test::writeScreenshotIfAsked(*host, "account_picker_help");
    // One click does two things: it closes the help and leaves edit mode, which also hides the
    // help button.
    picker->doneButtonClick();
    settle();
    EXPECT_FALSE(picker->helpView()->superview()) << "Done closes the help";
    EXPECT_TRUE(picker->headerOfKind(Balance::kAsset)->helpButton()->isHidden());
    EXPECT_FALSE(picker->isEditMode());
    // The add row is gone outside edit mode, so the house is at row 0 now, and selecting it picks
    // the account where edit mode opened it.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 0});
    settle();
    EXPECT_EQ(root->last<std::shared_ptr<Balance>>(), house);
    setAccountEditorMaker({});
}

TEST_F(AccountPickerTest, EditModeReordersAndDeletesAccounts) {
    auto first = addAccount("First", Balance::kAsset);
    auto second = addAccount("Second", Balance::kAsset);
    auto picker =
        std::make_shared<SelectBalanceListViewController>(SelectBalanceListViewController::kAssets);
    push(picker);
    EXPECT_FALSE(picker->isEditMode());
    picker->editButtonClick();
    settle();
    // Three rows: the add row, First at row 1 and Second at row 2.
    ASSERT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 3);
    EXPECT_FALSE(picker->tableViewCanMoveRowAtIndexPath(*picker->tableView(), {0, 0}));
    // The table asks where a dragged row may land. A drop proposed at row 0 is sent to row 1, the
    // first place for an account.
    const auto target =
        picker->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
            *picker->tableView(), {0, 2}, {0, 0});
    EXPECT_EQ(target.row, 1) << "nothing goes above the add row";
    // An account's index number is its row less one for the add row: Second moves from row 2 to
    // row 1 and gets 0, First slides to row 2 and gets 1.
    picker->tableViewMoveRowAtIndexPathToIndexPath(*picker->tableView(), {0, 2}, {0, 1});
    EXPECT_EQ(second->indexNumber(), 0);
    EXPECT_EQ(first->indexNumber(), 1);

    // Row 2 holds First after the move above, so this deletes First.
    picker->tableViewCommitEditingStyleForRowAtIndexPath(
        *picker->tableView(), platform::TableViewCellEditingStyle::Delete, {0, 2});
    settle();
    // Starts at 1 to pass over the add row, and searches by pointer because the deleted account's
    // row is not fixed.
    for (int row = 1; row < picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0);
         ++row) {
        if (picker->balanceAtIndexPath({0, row}) == first) {
            EXPECT_FALSE(picker->tableViewCanEditRowAtIndexPath(*picker->tableView(), {0, row}))
                << "a deleted account is listed under a veil and cannot be edited";
        }
    }
    picker->doneButtonClick();
    settle();
    // Leaving edit mode drops both the add row and the deleted account, which leaves Second alone
    // at row 0.
    ASSERT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 1);
    EXPECT_EQ(picker->balanceAtIndexPath({0, 0}), second);
}

TEST_F(AccountPickerTest, ReloadsMergeAndTheCategoryEditorOpensThePicker) {
    addAccount("Wallet", Balance::kCash);
    auto picker = std::make_shared<SelectBalanceListViewController>(
        SelectBalanceListViewController::kAllAccounts);
    push(picker);
    const int loads = picker->loadsInstalled();
    // Five requests without settle() in between may be merged. At least one load must be installed
    // and at most five, since the exact number depends on timing.
    for (int i = 0; i < 5; ++i)
        picker->loadArraysTarget();
    settle();
    EXPECT_GT(picker->loadsInstalled(), loads);
    EXPECT_LE(picker->loadsInstalled() - loads, 5);
    navigation->popViewControllerAnimated(false);
    settle();

    // Fills in the category editor's account picker, which must be present before it is called
    // below. It builds a picker in the mode for cash and cards.
    registerTransactionScreens();
    ASSERT_TRUE(categoryEditorPickers().accountPicker);
    auto opened = std::dynamic_pointer_cast<SelectBalanceListViewController>(
        categoryEditorPickers().accountPicker());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->balanceType(), SelectBalanceListViewController::kCashAccounts);
}

} // namespace
} // namespace ledrix
