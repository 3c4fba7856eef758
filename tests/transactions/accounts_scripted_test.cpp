// The accounts as a person uses them: scripted taps and typing on the accounts tab, its editor
// and the account screen, checked by string keys and by amounts in the formats the screens use.
#include "accounts_test_support.h"

#include "ui/section_header.h"

namespace ledrix {
namespace {

// Adds nothing to the shared fixture; it gives the scripted tests a name of their own.
class AccountsScriptedTest : public test::AccountsScreensTest {};

TEST_F(AccountsScriptedTest, AddingACashAccountAndACardShowsTheirSumsAndRegisters) {
    openTab();
    // The edit button is a picture.
    ASSERT_TRUE(host->tap(*tab->actionButton()));
    settle();
    // A script that ran through returns an empty text, so a comparison with "" shows the returned
    // text when a step fails.
    ASSERT_EQ(runScript("tap @AddButtonTitle\n"
                        "tap @GuideNameTitle\n"
                        "type \"Cash box\"\n"
                        "tap @BalancePageTitle\n"
                        "type \"1000\"\n"
                        "tap @SaveButtonTitle\n"
                        "wait 1\n"),
              "");
    settle();
    // The kind is passed by a direct call, so the script that follows starts in the card's editor
    // without tapping an add row.
    tab->addAccountOfKind(Balance::kCreditCard);
    settle();
    ASSERT_EQ(runScript("tap @GuideNameTitle\n"
                        "type \"Visa\"\n"
                        "tap @CreditCardLimitCellTitle\n"
                        "type \"500\"\n"
                        "tap @CreditCardSumCellTitle\n"
                        "type \"100\"\n"
                        "tap @SaveButtonTitle\n"
                        "wait 1\n"),
              "");
    settle();
    // The same button that turned edit mode on turns it off. The tab has to be out of it before
    // the tap on the Visa row, which is meant to open the account.
    ASSERT_TRUE(host->tap(*tab->actionButton()));
    settle();
    ASSERT_FALSE(tab->isEditMode());
    ASSERT_EQ(runScript("tap @BalanceTotalTitle\nwait 1\n"), "");
    settle();
    test::writeScreenshotIfAsked(*host, "accounts_scripted_tab");

    std::shared_ptr<Balance> cash, card;
    // The accounts were made by typing, so the test holds no objects for them and finds them by
    // name. A name that was not saved leaves a null pointer, which the ASSERTs catch.
    for (const auto& account : accounts->arrayCashAssets())
        if (account->name() == "Cash box")
            cash = account;
    for (const auto& account : accounts->arrayCashLiabilities())
        if (account->name() == "Visa")
            card = account;
    ASSERT_TRUE(cash);
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->limit(), 500);
    // This sum is taken after the new account exists, so the account has to be left out by hand.
    double otherCash = 0;
    for (const auto& account : accounts->arrayCashAssets())
        if (account != cash)
            otherCash += sumOf(account);
    EXPECT_EQ(tab->headerOfKind(Balance::kCash)->sumText(), money(otherCash + 1000, cash));
    EXPECT_EQ(tab->headerOfKind(Balance::kCreditCard)->sumText(), money(100, card));
    // Both texts must be visible on the total view: the 100 owed, and the net sum, 1000 less 100
    // over the other cash.
    EXPECT_EQ(runScript("expect \"" + money(100, card) + "\"\nexpect \"" +
                        money(otherCash + 900, cash) + "\"\n"),
              "");

    // The card's screen: its debt and the opening balance in the register.
    ASSERT_EQ(runScript("tap \"Visa\"\nwait 1\nexpect @CreditCardSumCellTitle\n"
                        "expect @AvailableBalanceCellTitle\n"),
              "");
    settle();
    test::writeScreenshotIfAsked(*host, "accounts_scripted_card");
    auto screen = std::dynamic_pointer_cast<BalanceViewController>(tabStack->topViewController());
    ASSERT_TRUE(screen);
    // The only entry is the opening one, type 7, with the limit of 500 as its second sum.
    ASSERT_EQ(screen->transactionArray().size(), 1u);
    EXPECT_EQ(screen->transactionArray()[0]->typeIdentifier(), 7);
    EXPECT_DOUBLE_EQ(screen->transactionArray()[0]->secondSum(), 500);
    // The available balance is the limit less the debt, 500 - 100 = 400.
    EXPECT_EQ(runScript("expect \"" + money(400, card) + "\"\ntap @BackButtonTitle\nwait 1\n"), "");
}

} // namespace
} // namespace ledrix
