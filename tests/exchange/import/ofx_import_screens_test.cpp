// The screens of the statement import that edit one entry: the imported entry editor, its kind
// list, the duplicate-information balloon and the row of the chosen duplicate, on a parsed
// statement of the profile's checking account.
#include "exchange/import/ofx_duplcate_info_view_controller.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_transaction_repeted_cell.h"
#include "exchange/import/ofx_transaction_type_list_view_controller.h"
#include "exchange/import/ofx_transaction_view_controller.h"

#include "transactions/transaction_form_test_support.h"

#include "budget/transaction_list_view_controller.h"
#include "lists/payee_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/balloon_tip_view.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"

#include "logic/import/ofx_transaction.h"
#include "logic/reference/currency_logic.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/rounding_methods.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/payee.h"

#include "platform/foundation/path.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include "exchange/import/statement_text.h"

#include <fstream>

namespace ledrix::test {
namespace {

// Drives the screens that edit one statement entry through their table methods, simulated taps and
// scripts, then checks both what the screen shows and what the entry holds. A test books any
// stored transactions first, then parse writes, reads and assigns a statement to the checking
// account, and openEditor pushes an editor on one of the parser's rows. The tap and pick helpers
// continue from whatever controller is on top of the navigation stack, so each one settles the
// queue before it returns. The root controller serves as the delegate and keeps what a closing
// screen hands back. Texts typed in the editor and the chosen duplicate reach the entry when the
// editor is left, so those checks follow backButtonClick.
class OfxImportScreensTest : public TransactionScreensTest {
protected:
    void SetUp() override {
        TransactionScreensTest::SetUp();
        checking = addAccount("Checking", Balance::kCash);
        savings = addAccount("Savings", Balance::kCash);
    }
    void TearDown() override {
        // The parser and the accounts go before the base class tears down, so the fixture holds
        // none of them once the books they came from are closed.
        parser.reset();
        checking.reset();
        savings.reset();
        TransactionScreensTest::TearDown();
    }
    // Parses the statement for the checking account.
    void parse(const std::vector<StatementLine>& lines, const std::string& balance = "0") {
        // The file name is fixed, so a second parse in one test would overwrite the first
        // statement.
        const std::string path =
            platform::appendingPathComponent(BaseProvider::documentsPath(), "statement.ofx");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the parser opens the same path.
        std::ofstream(path, std::ios::binary) << bankStatementText(lines, balance);
        parser = std::make_shared<OfxFileParser>(path);
        parser->setFileName("statement.ofx");
        // ASSERT_TRUE leaves only this helper, which must return void for it; the test that called
        // it carries on after the failure.
        ASSERT_TRUE(parser->parse()) << parser->parseError();
        // The duplicate candidates are in place by the time this helper returns, so transactions
        // meant to be found as duplicates must be stored before it is called.
        parser->setBalance(checking);
        settle();
    }
    // The index counts in the parser's list, which follows the order of the lines given to parse
    // in these tests; at() is checked, so a wrong index fails at once.
    std::shared_ptr<OfxTransaction> row(std::size_t index) {
        return parser->transactions().at(index);
    }
    std::shared_ptr<OfxTransactionViewController>
    openEditor(const std::shared_ptr<OfxTransaction>& entry) {
        auto editor = std::make_shared<OfxTransactionViewController>(entry, checking);
        // The parser and the delegate are set before the push, so the editor has both by the time
        // it goes on the stack.
        editor->setParser(parser);
        editor->setDelegate(root);
        push(editor);
        return editor;
    }
    void tap(OfxTransactionViewController& editor, OfxTransactionViewController::Row row) {
        // The position is looked up on every tap because the editor's rows depend on the entry's
        // kind: secondCashFlow, for instance, appears once the entry is a transfer. A row not
        // shown now has no path, and the failure prints its enum number.
        const auto path = editor.indexPathOfRow(row);
        ASSERT_TRUE(path) << static_cast<int>(row);
        editor.tableViewDidSelectRowAtIndexPath(*editor.tableView(), *path);
        settle();
    }
    // Picks the kind in the kind list the editor opened.
    void pickType(OfxTransactionViewController& editor, int identifier) {
        tap(editor, OfxTransactionViewController::Row::type);
        auto list = std::dynamic_pointer_cast<OfxTransactionTypeListViewController>(
            navigation->topViewController());
        ASSERT_TRUE(list);
        // The kind is searched by identifier because its position depends on the direction: kind 5
        // is row 3 of the incoming list, kind 3 is row 2 of the outgoing one. The index in
        // itemsArray is also the row in section 0.
        for (std::size_t i = 0; i < list->itemsArray().size(); ++i)
            if (list->itemsArray()[i]->identifier() == identifier) {
                list->tableViewDidSelectRowAtIndexPath(*list->tableView(),
                                                       {0, static_cast<int>(i)});
                settle();
                return;
            }
        // Reached when the entry's direction does not offer the kind, such as kind 3 for an
        // incoming entry.
        FAIL() << "kind not offered: " << identifier;
    }
    void pickAccount(OfxTransactionViewController& editor, OfxTransactionViewController::Row row,
                     const std::shared_ptr<Balance>& account) {
        tap(editor, row);
        auto picker = std::dynamic_pointer_cast<SelectBalanceListViewController>(
            navigation->topViewController());
        ASSERT_TRUE(picker);
        // The accounts are spread over sections, so each section is walked row by row. The match
        // compares pointers: the caller has to pass the very object the picker lists, not a copy
        // read separately from the store.
        for (int section = 0; section < static_cast<int>(picker->sectionKinds().size()); ++section)
            for (int r = 0;
                 r < picker->tableViewNumberOfRowsInSection(*picker->tableView(), section); ++r)
                if (picker->balanceAtIndexPath({section, r}) == account) {
                    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {section, r});
                    settle();
                    return;
                }
        FAIL() << "not listed: " << account->name();
    }
    std::shared_ptr<Currency> foreignCurrency(double rate) {
        const auto currencies = store->getLogicForType<Currency>();
        const auto own = checking->currency();
        // Picks a currency that differs from the checking account's: USD if that account is in
        // EUR, otherwise EUR, also when it has no currency. The result is null if the store lacks
        // the currency, which callers assert before using it.
        auto other = currencies->currency(own && own->key() == "EUR" ? "USD" : "EUR");
        if (other)
            other->setRate(rate);
        return other;
    }

    std::shared_ptr<Balance> checking, savings;
    std::shared_ptr<OfxFileParser> parser;
};

// Kind 2 is offered in both directions, the other kinds in one only. Each pass has to end with
// root on top, because the second list is pushed from there.
TEST_F(OfxImportScreensTest, TheKindListOffersTheKindsOfTheEntrysDirection) {
    for (const bool incoming : {true, false}) {
        auto list = std::make_shared<OfxTransactionTypeListViewController>(incoming);
        list->setDelegate(root);
        push(list);
        std::vector<int> shown;
        for (const auto& type : list->itemsArray())
            shown.push_back(type->identifier());
        EXPECT_EQ(shown,
                  incoming ? (std::vector<int>{1, 2, 4, 5}) : (std::vector<int>{0, 2, 3, 6}));
        // Index 2 holds kind 4 for incoming entries and kind 3 for outgoing ones, so the name
        // looked for differs in each pass.
        EXPECT_TRUE(showsText(list->itemsArray()[2]->name()));
        writeScreenshotIfAsked(*host, incoming ? "ofx_kinds_incoming" : "ofx_kinds_outgoing");

        // The accessory button opens the kind's editor; a tap hands the kind back and closes.
        auto row = std::dynamic_pointer_cast<UIBaseTableViewCell>(
            list->tableView()->cellForRowAtIndexPath({0, 1}));
        ASSERT_TRUE(row && row->accessoryButton());
        ASSERT_TRUE(host->tap(*row->accessoryButton()));
        settle();
        EXPECT_TRUE(std::dynamic_pointer_cast<TransactionTypeViewController>(
            navigation->topViewController()));
        // Closes the kind's editor so that the list is on top again for the row tap below.
        navigation->popViewControllerAnimated(false);
        settle();
        // Row 3 is the last of the four kinds: 5 when incoming, 6 when outgoing.
        list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 3});
        settle();
        EXPECT_EQ(root->last<std::shared_ptr<TransactionType>>()->identifier(), incoming ? 5 : 6);
        EXPECT_EQ(navigation->topViewController(), root);
    }
}

TEST_F(OfxImportScreensTest, ExpenseToTransferProposesTheOtherAccountAndBackClearsIt) {
    parse({{"20240110", "-25", "A", "RENT"}});
    auto entry = row(0);
    ASSERT_FALSE(entry->isIncome);
    auto editor = openEditor(entry);
    EXPECT_EQ(editor->rowsOfSection(0).size(), 2u);
    // Three sections, since no stored transaction resembles this entry; with duplicate candidates
    // the editor has a fourth.
    EXPECT_EQ(editor->numberOfSectionsInTableView(*editor->tableView()), 3);

    // As a person would: the kind row opens the kind list, which closes on a choice.
    ASSERT_EQ(runScript("tap \"" + type(0)->name() + "\"\nwait 1\nexpect \"" + type(6)->name() +
                        "\"\ntap \"" + type(2)->name() + "\"\nwait 1\n"),
              "");
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(entry->transaction->typeIdentifier(), 2);
    EXPECT_EQ(editor->rowsOfSection(0), (std::vector<OfxTransactionViewController::Row>{
                                            OfxTransactionViewController::Row::type,
                                            OfxTransactionViewController::Row::secondCashFlow}));
    EXPECT_EQ(editor->rowsOfSection(1).size(), 3u);
    ASSERT_TRUE(entry->transaction->secondCashFlow());
    const auto other = entry->transaction->secondCashFlow();
    EXPECT_NE(other, checking);
    // The cell shows the proposed account's balance in the books, still 0.00: the 25 of this entry
    // is not booked while it is being edited.
    EXPECT_EQ(editor->secondCashFlowCell()->textString().value_or(""),
              other->name() + " (" + other->currencySymbol() + "0.00)");
    // The statement's -25 is held as an unsigned 25 and copied to the receiving side. For an
    // outgoing transfer the first amount is the bank's and stays locked; the amount received may
    // be changed.
    EXPECT_DOUBLE_EQ(editor->secondSumCell()->value(), 25);
    EXPECT_TRUE(editor->secondSumCell()->textField()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->sumCell()->textField()->isUserInteractionEnabled());
    writeScreenshotIfAsked(*host, "ofx_editor_transfer");

    ASSERT_EQ(runScript("tap \"" + type(2)->name() + "\"\nwait 1\ntap \"" + type(0)->name() +
                        "\"\nwait 1\n"),
              "");
    EXPECT_EQ(entry->transaction->typeIdentifier(), 0);
    // The other account and its amount have to go with the kind, or the plain expense would keep
    // the second side of a transfer.
    EXPECT_FALSE(entry->transaction->secondCashFlow());
    EXPECT_DOUBLE_EQ(entry->transaction->secondSum(), 0);
    EXPECT_EQ(entry->transaction->cashFlow(), checking);
    EXPECT_EQ(editor->rowsOfSection(1).size(), 2u);

    // Leaving reports the changed entry.
    editor->backButtonClick();
    settle();
    EXPECT_EQ(root->last<std::shared_ptr<OfxTransaction>>(), entry);
    EXPECT_EQ(navigation->topViewController(), root);
}

// An incoming transfer has its sides reversed: the statement's account receives, so it becomes the
// second account, and the first one is the account the money came from.
TEST_F(OfxImportScreensTest, AnIncomingTransferFromAnotherCurrencyConvertsTheAmountSent) {
    auto euro = foreignCurrency(0.5);
    ASSERT_TRUE(euro);
    auto euroAccount = addAccount("Euro cash", Balance::kCash);
    euroAccount->setCurrency(euro);
    // The account's new currency is saved before the statement is parsed, so the picker and the
    // editor both work with it.
    ASSERT_TRUE(accounts->editObject(euroAccount));
    settle();
    parse({{"20240110", "40", "A"}});
    auto entry = row(0);
    ASSERT_TRUE(entry->isIncome);
    auto editor = openEditor(entry);
    pickType(*editor, 2);
    EXPECT_EQ(entry->transaction->secondCashFlow(), checking);
    pickAccount(*editor, OfxTransactionViewController::Row::secondCashFlow, euroAccount);
    EXPECT_EQ(entry->transaction->cashFlow(), euroAccount);
    EXPECT_DOUBLE_EQ(editor->secondSumCell()->value(), 40) << "the statement's amount stays";
    // The amount received is divided by the checking account's rate and multiplied by the euro
    // account's: with a checking rate of 1, 40 / 1 * 0.5 gives 20 sent.
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 40 / checking->currency()->rate() * 0.5);
    EXPECT_DOUBLE_EQ(entry->transaction->sum(), editor->sumCell()->value());
    EXPECT_TRUE(entry->editCash);
    // The opposite of an outgoing transfer: here the first amount is the converted one and may be
    // corrected, while the second is the bank's.
    EXPECT_TRUE(editor->sumCell()->textField()->isUserInteractionEnabled());

    // A typed amount sent survives a visit to a picker.
    editor->sumCell()->setValue(21);
    tap(*editor, OfxTransactionViewController::Row::secondCashFlow);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 21);
    EXPECT_DOUBLE_EQ(editor->secondSumCell()->value(), 40);

    // Back to income: the statement's account takes the entry again.
    pickType(*editor, 1);
    EXPECT_EQ(entry->transaction->cashFlow(), checking);
    EXPECT_FALSE(entry->transaction->secondCashFlow());
}

// The house is refused because its currency differs from the checking account's; the loan passes
// that check and leads on to the question about its balance.
TEST_F(OfxImportScreensTest, AssetAndLiabilityAccountsAreCheckedAndTheBalanceQuestionAsked) {
    auto euro = foreignCurrency(0.8);
    ASSERT_TRUE(euro);
    auto house = addAccount("House", Balance::kAsset);
    house->setCurrency(euro);
    ASSERT_TRUE(accounts->editObject(house));
    auto loan = addAccount("Loan", Balance::kLiability);
    parse({{"20240110", "-300", "A"}, {"20240112", "500", "B"}});

    auto purchase = openEditor(row(0));
    pickType(*purchase, 3);
    pickAccount(*purchase, OfxTransactionViewController::Row::assets, house);
    EXPECT_TRUE(showsKey("TransactionErrorAssetsCurrencyText"));
    // A refused account must stop there: no balance question, and neither the entry nor the cell
    // keeps the house.
    EXPECT_FALSE(showsKey("ChangeBalanceMessageAssets"));
    EXPECT_FALSE(row(0)->transaction->assets());
    EXPECT_FALSE(purchase->assetsCell()->textString());
    // The alert is dismissed and the first editor left before the second entry's editor is pushed.
    ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
    settle();
    purchase->backButtonClick();
    settle();

    auto received = openEditor(row(1));
    pickType(*received, 5);
    pickAccount(*received, OfxTransactionViewController::Row::liabilities, loan);
    EXPECT_TRUE(showsKey("ChangeBalanceMessageLiabilities"));
    writeScreenshotIfAsked(*host, "ofx_editor_loan_question");
    ASSERT_TRUE(tapFrontmostKey("YesButtonTitle"));
    settle();
    EXPECT_TRUE(row(1)->transaction->isBalanceChange());
    EXPECT_EQ(row(1)->transaction->liabilities(), loan);
    // The whole 500 received counts as principal, with nothing split off as interest.
    EXPECT_DOUBLE_EQ(row(1)->transaction->principal(), row(1)->transaction->sum());
}

TEST_F(OfxImportScreensTest, CategoryClassPayeeAndTextsAreWrittenWhenLeaving) {
    parse({{"20240110", "-12", "A", "LUNCH"}, {"20240111", "-7", "B", "LUNCH"}});
    auto first = row(0);
    auto second = row(1);
    // Both categories are cleared first, so that the one found on the second entry can only come
    // from the choice made in the editor.
    first->transaction->setCategory(nullptr);
    second->transaction->setCategory(nullptr);
    auto editor = openEditor(first);
    const auto food = store->getLogicForType<Categories>()->arrayOutcomeCategory().front();
    // The choice is handed over directly, without opening the category list. It is written to the
    // entry at once and to the other entry with the text LUNCH, unlike the texts below, which wait
    // until the editor is left.
    editor->selectCategory(food);
    EXPECT_EQ(first->transaction->category(), food);
    EXPECT_EQ(second->transaction->category(), food) << "the same payee text takes it too";
    EXPECT_TRUE(editor->isChanged());

    // The check number row is hidden until the "more" row is tapped.
    tap(*editor, OfxTransactionViewController::Row::more);
    ASSERT_TRUE(editor->indexPathOfRow(OfxTransactionViewController::Row::checkNumber));
    editor->checkNumberCell()->textField()->setText("1042");
    editor->payeeCell()->setPayeeName("Corner shop");
    editor->descriptionCell()->textField()->setText("Lunch with the team");
    writeScreenshotIfAsked(*host, "ofx_editor_more");
    editor->backButtonClick();
    settle();
    EXPECT_EQ(first->transaction->checkNumber(), "1042");
    // The description is the user's now; the entry keeps the bank's memo.
    EXPECT_EQ(first->transaction->description(), "Lunch with the team");
    // The typed description replaces only the transaction's own. Unlike the category, it does not
    // spread to the second entry with the same text.
    EXPECT_EQ(first->memo(), "LUNCH");
    EXPECT_EQ(first->ofx->MEMO(), "LUNCH");
    EXPECT_EQ(second->memo(), "LUNCH");
    EXPECT_EQ(second->transaction->description(), "LUNCH");
    ASSERT_TRUE(first->transaction->payee());
    EXPECT_EQ(first->transaction->payee()->name(), "Corner shop");
    EXPECT_EQ(root->last<std::shared_ptr<OfxTransaction>>(), first);
}

// The stored expense of 10 on the 12th and the statement's -10 on the 13th are one day apart with
// the same amount, which is enough for the duplicate warning.
TEST_F(OfxImportScreensTest, TheDuplicatePopupShowsBothBalancesAndTurnsTheStampsOn) {
    auto stored = newTransaction(0);
    stored->setCashFlow(checking);
    stored->setSum(10);
    stored->setDate(*DateWithString::parseOfxDate(std::string_view("20240112")));
    ASSERT_TRUE(transactions->addWithRegisteredObject(stored, false));
    settle();
    parse({{"20240113", "-10", "A"}}, "1234.5");
    ASSERT_TRUE(parser->needShowWarningDuplicate());
    // The stamps start off, so the check after the button tap proves that the button turned them
    // on.
    EXPECT_FALSE(parser->showDuplicateWarning());

    auto info = std::make_shared<OfxDuplcateInfoViewController>();
    info->setFileParser(parser);
    info->setDelegate(root);
    auto balloon = std::make_shared<BalloonTipView>(info);
    balloon->presentModalAtPoint({160, 200}, *root->view(), false);
    settle();
    const std::string symbol = checking->currencySymbol();
    const std::string text = info->balanceLabel()->text();
    EXPECT_NE(text.find(localizedString("LoadedBalanceTitle")), std::string::npos) << text;
    EXPECT_NE(text.find(localizedString("BalanceAfterImported")), std::string::npos) << text;
    EXPECT_NE(text.find(symbol + "1,234.50"), std::string::npos) << text;
    // After the import: the account's balance with the new row, not the row's change alone.
    const double after = accounts->getSumForObject(*checking, false) - 10;
    ASSERT_NE(after, -10);
    EXPECT_NE(text.find(localizedString("BalanceAfterImported") + ": " +
                        RoundingMethods::bankingRoundingString(after, symbol)),
              std::string::npos)
        << text;
    EXPECT_EQ(info->contentSizeForViewInPopover().width, OfxDuplcateInfoViewController::kWidth);
    writeScreenshotIfAsked(*host, "ofx_duplicate_popup");

    ASSERT_TRUE(tapFrontmostKey("ShowDuplicatesButtonTitle"));
    settle();
    EXPECT_TRUE(parser->showDuplicateWarning());
    EXPECT_FALSE(balloon->superview()) << "the balloon closed";
    // The delegate hears of the choice exactly once.
    EXPECT_EQ(root->items.size(), 1u);
}

TEST_F(OfxImportScreensTest, TheChosenDuplicateRowShowsClearsAndGivesTheCandidateBack) {
    const auto date = *DateWithString::parseOfxDate(std::string_view("20240110"));
    std::vector<std::shared_ptr<Transaction>> storedRows;
    for (int day = 0; day < 2; ++day) {
        auto t = newTransaction(0);
        t->setCashFlow(checking);
        t->setSum(10);
        // The two stored rows fall on the 10th and 11th, and the two statement rows on the 12th
        // and 13th. All four amounts are 10, so each statement row has both stored rows as
        // candidates.
        t->setDate(date.addingTimeInterval(86400.0 * day));
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false));
        storedRows.push_back(t);
    }
    settle();
    parse({{"20240112", "-10", "A"}, {"20240113", "-10", "B"}});
    auto a = row(0);
    auto b = row(1);
    ASSERT_EQ(a->confirmationTransactions().size(), 2u);

    auto editor = openEditor(a);
    EXPECT_EQ(editor->numberOfSectionsInTableView(*editor->tableView()), 4);
    // This is the first editor's cell, and the checks up to its closing read it. Once a second
    // editor is opened below, the cell is asked for again from that one.
    const auto& cell = editor->confirmationTransactionCell();
    EXPECT_EQ(cell->titleLabel()->text(), localizedString("TapToSelectTitle"));
    EXPECT_TRUE(cell->clearButton()->isHidden());
    // With nothing chosen the amount takes no width, and the prompt moves to the left edge with a
    // margin of 5.
    EXPECT_EQ(cell->sumLabel()->frame().size.width, 0);
    EXPECT_EQ(cell->titleLabel()->frame().origin.x, cell->backgroundView()->bounds().origin.x + 5);
    writeScreenshotIfAsked(*host, "ofx_editor_duplicate_empty");

    tap(*editor, OfxTransactionViewController::Row::confirmation);
    auto list =
        std::dynamic_pointer_cast<TransactionListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->ofxArray().size(), 2u);
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 0});
    settle();
    ASSERT_EQ(navigation->topViewController(), editor);
    ASSERT_TRUE(cell->ofxItem());
    // Which stored row comes first in the list is not assumed; the chosen one is read back from
    // the cell and compared later.
    const auto chosen = cell->ofxItem();
    EXPECT_FALSE(cell->clearButton()->isHidden());
    EXPECT_FALSE(cell->sumLabel()->text().empty());
    EXPECT_FALSE(cell->otherLabel()->text().empty());
    EXPECT_TRUE(cell->repetedImageButton()->image());
    // The label must be at least as wide as its text in its own font, or the amount would be cut
    // off.
    EXPECT_GE(cell->sumLabel()->frame().size.width,
              platform::sizeWithFont(cell->sumLabel()->text(), cell->sumLabel()->font()).width);
    EXPECT_EQ(cell->otherLabel()->frame().origin.y, cell->sumLabel()->frame().maxY());
    writeScreenshotIfAsked(*host, "ofx_editor_duplicate_chosen");

    // Leaving records the choice: the other row no longer offers the candidate.
    editor->backButtonClick();
    settle();
    EXPECT_EQ(a->confirmationObject(), chosen);
    // A stored transaction can be the duplicate of one entry only, so once a has taken it, b is
    // left with 2 - 1 = 1 candidate.
    EXPECT_EQ(b->confirmationTransactions().size(), 1u);

    // Clearing it gives the candidate back.
    editor = openEditor(a);
    ASSERT_EQ(editor->confirmationTransactionCell()->ofxItem(), chosen);
    // The tap goes through the host to the button itself rather than calling the cell's handler.
    // It empties the cell; the entry and the other row's candidates are checked after the editor
    // is left.
    host->tap(*editor->confirmationTransactionCell()->clearButton());
    settle();
    EXPECT_FALSE(editor->confirmationTransactionCell()->ofxItem());
    EXPECT_EQ(editor->confirmationTransactionCell()->titleLabel()->text(),
              localizedString("TapToSelectTitle"));
    editor->backButtonClick();
    settle();
    EXPECT_FALSE(a->confirmationObject());
    EXPECT_EQ(b->confirmationTransactions().size(), 2u);
}

} // namespace
} // namespace ledrix::test
