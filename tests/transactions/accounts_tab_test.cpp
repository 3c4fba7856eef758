/*
 * Drives the accounts tab by calling its controller directly and checks what it then shows: sums,
 * sections, edit mode, help and the download status. Accounts are saved to the store before the
 * tab opens, and its picker then chooses which groups appear, so section and row numbers depend on
 * the chosen view and on edit mode. Calls that change the screen are followed by settle() before
 * the result is read. The tests that replace the account screen services put a value back at their
 * end, because those services are shared beyond the single test. One test builds a table cell by
 * itself, without the tab.
 */
#include "accounts_test_support.h"

#include "transactions/account_screen_services.h"
#include "transactions/transaction_screens.h"

#include "ui/help_view.h"
#include "ui/sync_button.h"

#include "support/view_tree_check.h"

#include "platform/graphics/color.h"

namespace ledrix {
namespace {

class AccountsTabTest : public test::AccountsScreensTest {
protected:
    // The tab must be open and have a header for this kind, since the result of the lookup is used
    // unchecked.
    std::string headerText(std::int32_t kind) { return tab->headerOfKind(kind)->sumText(); }
    // Finds the section by kind because its number shifts when empty groups close up. Returns -1
    // if the group is not shown, which keeps it apart from a group shown with no rows.
    int rowsOfKind(std::int32_t kind) {
        const auto kinds = tab->sectionKinds();
        for (std::size_t section = 0; section < kinds.size(); ++section)
            if (kinds[section] == kind)
                return tab->tableViewNumberOfRowsInSection(*tab->tableView(),
                                                           static_cast<int>(section));
        return -1;
    }
};

TEST_F(AccountsTabTest, GroupSumsAndTotalsFollowTheAccountsInTheDefaultCurrency) {
    const auto start = accounts->arrayCashAssets();
    // Summed before the wallet is saved, so that its 1000 can be added to the expected texts once.
    double cashBefore = 0;
    for (const auto& account : start)
        cashBefore += sumOf(account);
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto card = saveAccount("Visa", Balance::kCreditCard, 100, 500);
    openTab();
    tab->picker()->rightButtonClick();
    settle();
    test::writeScreenshotIfAsked(*host, "accounts_tab_total");

    EXPECT_EQ(tab->sectionKinds(),
              (std::vector<std::int32_t>{Balance::kCash, Balance::kCreditCard}))
        << "empty groups close up";
    EXPECT_EQ(headerText(Balance::kCash), money(cashBefore + 1000, wallet));
    EXPECT_EQ(headerText(Balance::kCreditCard), money(100, card));
    // The three picker labels are assets, debts and net. With the wallet's 1000 and the card's
    // 100, the net is 900 over the cash that was there before.
    EXPECT_EQ(tab->picker()->leftValueLabel()->text(), money(cashBefore + 1000, wallet));
    EXPECT_EQ(tab->picker()->centerValueLabel()->text(), money(100, card));
    EXPECT_EQ(tab->picker()->rightValueLabel()->text(), money(cashBefore + 900, wallet));
    EXPECT_TRUE(tab->statusLabel()->isHidden());

    // The card row shows the balance owed, not the credit left.
    const auto kinds = tab->sectionKinds();
    // Section 1 is the card group in the total view, as the check of the section kinds has shown.
    // The row must read 100 and not the 400 still available under the limit.
    auto cell = std::dynamic_pointer_cast<BalanceTableViewCell>(
        tab->tableViewCellForRowAtIndexPath(*tab->tableView(), {1, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->currentBalance(), card);
    EXPECT_EQ(cell->sumLabel()->text(), money(100, card));

    // Assets view: cash and assets only.
    tab->picker()->leftButtonClick();
    settle();
    EXPECT_EQ(tab->sectionKinds(), (std::vector<std::int32_t>{Balance::kCash}));
    EXPECT_FALSE(tab->isEditMode());
}

TEST_F(AccountsTabTest, ABalanceNotComputedYetShowsADashAndTheStatusLine) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 1000);
    auto card = saveAccount("Visa", Balance::kCreditCard, 100, 500);
    openTab();
    // Marks the balance as unknown while the account stays in the list. The flag is set directly,
    // so the test itself asks the tab to refresh its headers and its indicator.
    wallet->calculateSum = false;
    tab->loadSectionHeaders();
    tab->showLoadIndicator();
    settle();
    test::writeScreenshotIfAsked(*host, "accounts_tab_calculating");
    // One unknown balance turns the sum of its group, the assets label and the net label into
    // dashes. The debts do not include the wallet, so the card's 100 stays readable.
    EXPECT_EQ(headerText(Balance::kCash), "-");
    EXPECT_EQ(headerText(Balance::kCreditCard), money(100, card));
    EXPECT_EQ(tab->picker()->leftValueLabel()->text(), "-");
    EXPECT_EQ(tab->picker()->centerValueLabel()->text(), money(100, card));
    EXPECT_EQ(tab->picker()->rightValueLabel()->text(), "-");
    EXPECT_FALSE(tab->statusLabel()->isHidden());
    EXPECT_EQ(tab->statusLabel()->text(), localizedString("WaitViewTypeCalculateBalanceString"));
    // The status line and the title take turns: while one shows, the other is hidden.
    EXPECT_TRUE(tab->titleLabel()->isHidden());
    auto cell = std::dynamic_pointer_cast<BalanceTableViewCell>(
        tab->tableViewCellForRowAtIndexPath(*tab->tableView(), {0, 0}));
    // A new account goes on top of its group.
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->currentBalance(), wallet);
    EXPECT_EQ(cell->sumLabel()->text(), "-");

    // The last balance arrives: sums show and the status line fades out.
    accounts->recountNow(*wallet);
    tab->balanceChange();
    tab->dataChanged();
    settle();
    EXPECT_NE(headerText(Balance::kCash), "-");
    EXPECT_TRUE(tab->statusLabel()->isHidden());
    EXPECT_FALSE(tab->titleLabel()->isHidden());
}

TEST_F(AccountsTabTest, AnEmptyViewTurnsEditModeOnByItselfUntilTheNextChoice) {
    openTab();
    // The case needs a view with nothing in it. With any card or liability in the store, the
    // centre choice would not turn edit mode on by itself.
    ASSERT_TRUE(accounts->arrayCashLiabilities().empty());
    tab->picker()->centerButtonClick();
    settle();
    EXPECT_TRUE(tab->isEditMode());
    // A separate flag tells edit mode started by the tab from edit mode started by the user; the
    // two end differently, as the rest of the test shows.
    EXPECT_TRUE(tab->automaticEdit());
    EXPECT_EQ(tab->sectionKinds(),
              (std::vector<std::int32_t>{Balance::kCreditCard, Balance::kLiability}));
    EXPECT_EQ(rowsOfKind(Balance::kCreditCard), 1) << "one add row per group";
    test::writeScreenshotIfAsked(*host, "accounts_tab_automatic_edit");
    tab->picker()->centerButtonClick();
    settle();
    EXPECT_FALSE(tab->isEditMode()) << "the next choice, the same one included, ends it";

    // Edit mode the user turned on stays on.
    tab->editDoneButtonClick();
    settle();
    tab->picker()->centerButtonClick();
    tab->picker()->rightButtonClick();
    settle();
    EXPECT_TRUE(tab->isEditMode());
}

// In edit mode row 0 of a section is the add row, so accounts start at row 1. The two live assets
// are in rows 1 and 2 and the deleted one is in row 3.
TEST_F(AccountsTabTest, EditModeListsDeletedAccountsLastAndMovesKeepConsecutivePositions) {
    auto first = saveAccount("First", Balance::kAsset, 10);
    auto second = saveAccount("Second", Balance::kAsset, 20);
    auto third = saveAccount("Third", Balance::kAsset, 30);
    post(0, 5, third); // in use: deleting it only marks it deleted
    ASSERT_TRUE(accounts->deleteObject(third));
    settle();
    openTab();
    // The left view shows cash and then assets, which is why the asset section is number 1 below.
    tab->picker()->leftButtonClick();
    tab->editDoneButtonClick();
    settle();
    ASSERT_TRUE(tab->isEditMode());
    const auto& assets = tab->lists()[Balance::kAsset];
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets.back(), third) << "soft-deleted accounts come after the live ones";
    const int section = 1;
    auto& table = *tab->tableView();
    EXPECT_FALSE(tab->tableViewCanEditRowAtIndexPath(table, {section, 3}));
    EXPECT_EQ(tab->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
                  table, {section, 1}, {section, 3}),
              (platform::IndexPath{section, 1}))
        << "no row lands on a deleted account's place";
    EXPECT_EQ(tab->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
                  table, {section, 2}, {section, 0}),
              (platform::IndexPath{section, 1}))
        << "the top of a section is below its add row";
    // A proposal in another section is refused by returning the row's own place, so an account
    // cannot be dragged into a group of another kind.
    EXPECT_EQ(tab->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
                  table, {section, 2}, {0, 1}),
              (platform::IndexPath{section, 2}));

    // The two accounts are noted by place before the move, so the check does not depend on the
    // order in which saving put them.
    const auto top = tab->balanceAtIndexPath({section, 1});
    const auto below = tab->balanceAtIndexPath({section, 2});
    tab->tableViewMoveRowAtIndexPathToIndexPath(table, {section, 2}, {section, 1});
    // Positions count from 0 and leave the add row out: the account moved to row 1 gets 0, the one
    // it pushed down gets 1, and the deleted one keeps 2 at the end.
    EXPECT_EQ(below->indexNumber(), 0);
    EXPECT_EQ(top->indexNumber(), 1);
    EXPECT_EQ(third->indexNumber(), 2);
    auto veiled = std::dynamic_pointer_cast<BalanceTableViewCell>(
        tab->tableViewCellForRowAtIndexPath(table, {section, 3}));
    ASSERT_TRUE(veiled);
    // The grey veil is what sets a deleted account's row apart from the live ones.
    EXPECT_FALSE(veiled->grayView()->isHidden());
    test::writeScreenshotIfAsked(*host, "accounts_tab_edit");
    (void)first;
    (void)second;

    // Leaving edit mode hides the deleted account again.
    tab->editDoneButtonClick();
    settle();
    // The list is fetched afresh here, because leaving edit mode rebuilds what the tab shows.
    EXPECT_EQ(tab->lists()[Balance::kAsset].size(), 2u);
}

TEST_F(AccountsTabTest, AddRowsAndRowsOpenTheAccountScreen) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 50);
    openTab();
    const auto kinds = tab->sectionKinds();
    ASSERT_FALSE(kinds.empty());
    // The new wallet is on top of the cash group, and outside edit mode there is no add row above
    // it.
    ASSERT_EQ(tab->balanceAtIndexPath({0, 0}), wallet);
    tab->tableViewDidSelectRowAtIndexPath(*tab->tableView(), {0, 0});
    settle();
    auto screen = std::dynamic_pointer_cast<BalanceViewController>(tabStack->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->item(), wallet);
    EXPECT_FALSE(screen->isEditing());
    tabStack->popViewControllerAnimated(false);
    settle();

    tab->editDoneButtonClick();
    settle();
    // The same index path now means the add row, so it opens an editor for a new account of the
    // section's kind and not the wallet.
    tab->tableViewDidSelectRowAtIndexPath(*tab->tableView(), {0, 0});
    settle();
    screen = std::dynamic_pointer_cast<BalanceViewController>(tabStack->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isEditing());
    EXPECT_TRUE(screen->isNew());
    EXPECT_EQ(screen->item()->balanceType(), Balance::kCash);
    tabStack->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(tab->isEditMode()) << "leaving by opening an account keeps edit mode";
}

// The tab in edit mode and a new expense's form show their labels whole and clear of every
// button and field: the form's date keeps off its ">" (the long date of a two-figure day), the
// titles off Cancel and Save.
TEST_F(AccountsTabTest, LabelsShowWholeAndClearOfControls) {
    saveAccount("Savings account", Balance::kCash, 1200);
    saveAccount("Visa card", Balance::kCreditCard, 100, 500);
    openTab();
    tab->editDoneButtonClick();
    settle();
    // The check returns its findings as texts. Comparing with an empty list, and not just its
    // size, prints them when the test fails.
    EXPECT_EQ(test::viewTreeFaults(host->window()), std::vector<std::string>{});

    // The expense is built by hand to give it a fixed date, so the width of the date label does
    // not change with the day the test runs.
    auto expense = Transaction::initClear();
    expense->setTransactionType(type(0));
    expense->setDate(platform::Date(1797811200)); // December 30, in the afternoon
    auto form = std::make_shared<TransactionEditViewController>(expense, false);
    tabStack->pushViewController(form, false);
    settle();
    EXPECT_EQ(test::viewTreeFaults(host->window()), std::vector<std::string>{});
}

TEST_F(AccountsTabTest, HelpOfAGroupShowsItsText) {
    openTab();
    tab->editDoneButtonClick();
    settle();
    // Help is looked up in edit mode, where the header's button has to be visible before it can be
    // tapped.
    const auto& help = tab->headerOfKind(Balance::kCash)->helpButton();
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->isHidden());
    EXPECT_TRUE(host->tap(*help));
    settle();
    // Whether the help view has a superview tells if it is on the screen. Leaving edit mode must
    // take it off again.
    ASSERT_TRUE(tab->helpView()->superview());
    EXPECT_EQ(tab->helpView()->text(), localizedString("BalanceSectionHelp_1"));
    tab->editDoneButtonClick();
    settle();
    EXPECT_FALSE(tab->helpView()->superview());
}

// Uses a bare cell and an account that is never saved, so the sum and both calculated flags are
// set by hand. Without calculateSum the cell would show a dash in place of the amount.
TEST(BalanceTableViewCellTest, AmountsColoursAndStatusButtons) {
    auto card = std::make_shared<Balance>("CARD");
    card->setBalanceType(Balance::kCreditCard);
    card->setLimit(500);
    card->setSum(620);
    card->calculateSum = true;
    card->calculateStatus = true;
    BalanceTableViewCell::StatusAction none;
    auto cell = std::make_shared<BalanceTableViewCell>("BalanceTableViewCell");
    cell->setFrame({0, 0, 306, 70});
    cell->setShowAvailableBalance(true);
    cell->setObject(card);
    // With the available balance on, the cell shows limit less debt: 500 - 620 = -120, in the
    // negative colour. With it off, the same account shows 620 owed in another colour.
    EXPECT_EQ(cell->sumLabel()->text(),
              RoundingMethods::bankingRoundingString(-120, card->currencySymbol()));
    EXPECT_EQ(cell->sumLabel()->textColor(), balanceNegativeColor());
    cell->setShowAvailableBalance(false);
    // The account is set again after each change, so the cell fills its labels from the new state.
    cell->setObject(card);
    EXPECT_EQ(cell->sumLabel()->text(),
              RoundingMethods::bankingRoundingString(620, card->currencySymbol()));
    EXPECT_NE(cell->sumLabel()->textColor(), balanceNegativeColor());

    // The colour has to follow the rounded amount. Going by the raw sign, a displayed zero would
    // come out in the negative colour.
    card->setSum(-0.004);
    card->calculateSum = true;
    cell->setObject(card);
    EXPECT_NE(cell->sumLabel()->textColor(), balanceNegativeColor()) << "-0.004 rounds to 0";
    card->calculateSum = false;
    cell->setObject(card);
    EXPECT_EQ(cell->sumLabel()->text(), "-");

    // One status value and the button visibility it must lead to. The name is printed on failure,
    // since the loop would not otherwise tell which case broke.
    struct Case {
        const char* name;
        std::int32_t bits;
        bool needButton;
        bool info;
        bool warning;
    };
    // 0x04 alone shows the info button. A further bit, 0x08 in 0x0C or 0x02 in 0x06, replaces it
    // with the warning, so the two are not shown together. Zero shows neither, and needButton
    // false hides even the connected state.
    const Case cases[] = {
        {"connected", 0x04, true, true, false},    {"failed download", 0x0C, true, false, true},
        {"bank differs", 0x06, true, false, true}, {"nothing", 0, true, false, false},
        {"not wanted", 0x04, false, false, false},
    };
    for (const auto& c : cases) {
        cell->setNeedShowOfxButton(c.needButton);
        cell->setStatusValue(c.bits);
        EXPECT_EQ(!cell->ofxInfoButton()->isHidden(), c.info) << c.name;
        EXPECT_EQ(!cell->ofxWarningButton()->isHidden(), c.warning) << c.name;
    }
    // The forced warning outranks both reasons for hiding it: the buttons are not wanted and the
    // status is 0.
    cell->setShowOfxWarning(true);
    cell->setNeedShowOfxButton(false);
    cell->setStatusValue(0);
    EXPECT_FALSE(cell->ofxWarningButton()->isHidden()) << "forced on";
    EXPECT_TRUE(cell->ofxInfoButton()->isHidden());
    (void)none;
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

TEST_F(AccountsTabTest, TheUpdateButtonOffersTheBankSetUpWhenNoAccountIsConnected) {
    std::vector<bool> withChangeCash;
    // A copy of the current services is changed in one entry, so the other entries keep working
    // while the test runs.
    auto services = accountScreenServices();
    services.directConnectSettings = [&withChangeCash](std::shared_ptr<Balance> account,
                                                       const AccountDirectConnectSetup& setup,
                                                       bool changeCash) {
        // The set-up is offered for no account in particular, so the account has to be null and
        // the set-up blank.
        EXPECT_FALSE(account);
        EXPECT_FALSE(setup.useDirectConnect);
        withChangeCash.push_back(changeCash);
        return std::make_shared<UIBaseViewController>(UIBaseViewController::WithBackground{});
    };
    setAccountScreenServices(services);
    openTab();
    // The offer depends on no account being connected; otherwise the click would have something to
    // update.
    ASSERT_FALSE(accounts->existUseDirectConnect());
    tab->updateButtonClick();
    settle();
    EXPECT_TRUE(showsKey("DirectConnectOfferMessage"));
    // Nothing is being downloaded while the offer is open, so the button must not be left
    // spinning.
    EXPECT_FALSE(tab->updateButton()->isAnimating());
    ASSERT_TRUE(tapFrontmostKey("SetupTitle"));
    settle();
    // Comparing the whole vector checks two things at once: the settings were opened exactly once,
    // and with changeCash on.
    EXPECT_EQ(withChangeCash, std::vector<bool>{true});
    EXPECT_TRUE(tab->modalViewController());
    // The replaced entry refers to a local vector of this test, so it must not stay in the shared
    // services after the test returns.
    setAccountScreenServices({});
}

TEST_F(AccountsTabTest, TheAccountPickerEditsAccountsInTheAccountEditor) {
    registerTransactionScreens();
    auto picker = std::make_shared<SelectBalanceListViewController>(
        SelectBalanceListViewController::kAllAccounts);
    // The picker is pushed on the fixture's own stack and not on the tab's, so the editor is
    // looked for on top of navigation.
    push(picker);
    picker->editButtonClick();
    settle();
    picker->addAccountOfKind(Balance::kAsset);
    settle();
    auto editor = std::dynamic_pointer_cast<BalanceViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->item()->balanceType(), Balance::kAsset);
}

TEST_F(AccountsTabTest, ADownloadForOneAccountOpensItsLastImport) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 10);
    openTab();
    // The download is only announced: the test calls the begin and complete notices itself, and no
    // bank is contacted.
    tab->directConnectSyncBegin();
    settle();
    EXPECT_TRUE(tab->updateButton()->isAnimating());
    EXPECT_EQ(tab->statusLabel()->text(), localizedString("DirectConnectShortDownloadMessage"));
    // Completion with an account opens that account's screen with its filter on, where a plain tap
    // on the row would show the whole register.
    tab->directConnectSyncCompleteAndShowItem(wallet);
    settle();
    auto screen = std::dynamic_pointer_cast<BalanceViewController>(tabStack->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->contentType(), 1);
    EXPECT_TRUE(screen->periodView()->showFilter());
    EXPECT_TRUE(screen->transactionArray().empty()) << "the import log is not built yet";
    // Clearing the header status drops the filter, and the single entry that returns is the
    // wallet's opening balance of 10.
    screen->clearHeaderStatus();
    settle();
    EXPECT_FALSE(screen->periodView()->showFilter());
    EXPECT_EQ(screen->transactionArray().size(), 1u);
}

TEST_F(AccountsTabTest, TheStatusPopupOfTheListNeverOffersTheDownload) {
    auto wallet = saveAccount("Wallet 2", Balance::kCash, 10);
    // The wallet is marked as connected so that the popup has a download it could offer; the list
    // must still pass false.
    wallet->setUseDirectConnect(true);
    // Kept whole so that it can be put back as it was, whatever the other entries hold.
    const AccountScreenServices saved = accountScreenServices();
    AccountScreenServices services = saved;
    std::vector<bool> offered;
    // Records the flag and returns no controller, so the test checks the request without a popup
    // being built.
    services.balanceStatus = [&offered](std::shared_ptr<Balance>, bool showSyncButton) {
        offered.push_back(showSyncButton);
        return std::shared_ptr<platform::ViewController>();
    };
    setAccountScreenServices(services);
    openTab();
    std::shared_ptr<BalanceTableViewCell> row;
    // The wallet's row is found by its account, so the test does not rest on where new accounts
    // are placed.
    for (int index = 0; index < tab->tableViewNumberOfRowsInSection(*tab->tableView(), 0);
         ++index) {
        auto cell = std::dynamic_pointer_cast<BalanceTableViewCell>(
            tab->tableViewCellForRowAtIndexPath(*tab->tableView(), {0, index}));
        if (cell && cell->currentBalance() == wallet)
            row = cell;
    }
    ASSERT_TRUE(row);
    tab->ofxInfoButtonClick(*row);
    // Restored before the check, because the replaced entry refers to the local vector.
    setAccountScreenServices(saved);
    EXPECT_EQ(offered, std::vector<bool>{false});
}

} // namespace
} // namespace ledrix
