// The account proposed for a new or imported transaction: the remembered account, the newest
// posted one, any paying account; the category's default account; the account of the last
// import; the other side of an imported transfer; an account named in a statement memo.
#include "logic/account_test_support.h"

#include "logic/reference/category_logic.h"
#include "store/categories.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

class AccountProposalsTest : public AccountsTest {
protected:
    // Books 10 from the account at the given date. The date decides which posting is newest, and
    // classType tells entries by hand from imported ones.
    std::shared_ptr<Transaction> booked(std::int32_t type, double date,
                                        const std::shared_ptr<Balance>& from,
                                        std::int32_t classType = Transaction::kRegistered) {
        auto t = make(type, 10, date, from);
        t->setTransactionClassType(classType);
        EXPECT_TRUE(save(t));
        return t;
    }
    // Type 2 is a transfer: from is its source and the second cash flow its target, so the same
    // pair can be asked for from either side.
    std::shared_ptr<Transaction> transfer(double date, const std::shared_ptr<Balance>& from,
                                          const std::shared_ptr<Balance>& to,
                                          std::int32_t classType) {
        auto t = make(2, 10, date, from);
        t->setSecondCashFlow(to);
        t->setTransactionClassType(classType);
        EXPECT_TRUE(save(t));
        return t;
    }
    // Sets the mark and stores the account, without touching its transactions here, so the
    // proposals have to pass over those of a deleted account. ASSERT ends only this helper, not
    // the calling test.
    void softDelete(const std::shared_ptr<Balance>& account) {
        account->setIsDeleted(true);
        ASSERT_TRUE(accounts->editObject(account));
    }
};

TEST_F(AccountProposalsTest, LastObjectFallsBackFromRememberedToNewestPostedToAnyToNone) {
    EXPECT_FALSE(accounts->getLastObject());
    auto remembered = addAccount("Remembered", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    auto house = addAccount("House", Balance::kAsset);
    booked(0, 3000, card);
    booked(7, 9000, remembered);                         // an opening balance is no use
    booked(0, 8000, house);                              // not a paying account
    booked(0, 7000, remembered, Transaction::kImported); // not entered by hand
    settings->setBalance(remembered);
    EXPECT_EQ(accounts->getLastObject(), remembered);

    softDelete(remembered);
    // Only the posting at 3000 counts: the newer ones belong to the deleted account or to an
    // asset.
    EXPECT_EQ(accounts->getLastObject(), card);
    softDelete(card);
    auto spare = addAccount("Spare", Balance::kCash);
    // Spare has no transactions, so it is found by the last step, any live paying account.
    EXPECT_EQ(accounts->getLastObject(), spare);
    softDelete(spare);
    // House is still live but is not a paying account, so nothing is proposed.
    EXPECT_FALSE(accounts->getLastObject());
}

TEST_F(AccountProposalsTest, AnyObjectExceptOneAnswersTheOneWhenItIsTheOnlyPayingAccount) {
    EXPECT_FALSE(accounts->getAnyObjectExeptObjct(nullptr));
    auto wallet = addAccount("Wallet", Balance::kCash);
    addAccount("House", Balance::kAsset);
    // The excluded account comes back when no other paying one exists, so a caller must be ready
    // to get the one it passed in. House does not count as another.
    EXPECT_EQ(accounts->getAnyObjectExeptObjct(wallet), wallet);
    auto card = addAccount("Card", Balance::kCreditCard);
    EXPECT_EQ(accounts->getAnyObjectExeptObjct(wallet), card);
    EXPECT_EQ(accounts->getAnyObject(), wallet);
}

TEST_F(AccountProposalsTest, CategoryDefaultAccountUnlessDeletedOrNoCategory) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto bank = addAccount("Bank", Balance::kCash);
    // The remembered account is what a deleted category default falls back to.
    settings->setBalance(wallet);
    auto food = std::make_shared<Categories>();
    food->setName("Food");
    food->setFlowType(1);
    food->setCategoryArray(Categories::CategoryList{});
    food->setDefaultCashFlow(bank);
    ASSERT_TRUE(store->getLogicForType<Categories>()->addObject(food));

    EXPECT_EQ(accounts->substituteObjectForCategory(food), bank);
    EXPECT_EQ(accounts->getObjectForCategory(food), bank);
    // Without a category the two differ: substituteObjectForCategory goes on to the remembered
    // account, getObjectForCategory gives none.
    EXPECT_EQ(accounts->substituteObjectForCategory(nullptr), wallet);
    EXPECT_FALSE(accounts->getObjectForCategory(nullptr));
    softDelete(bank);
    EXPECT_EQ(accounts->getObjectForCategory(food), wallet);
}

TEST_F(AccountProposalsTest, LastImportObjectIsThePayingAccountOfTheNewestImport) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    EXPECT_FALSE(accounts->getLastImportObject());
    booked(0, 9000, wallet); // entered by hand
    booked(0, 1000, card, Transaction::kImported);
    booked(0, 2000, wallet, Transaction::kImported);
    // 2000 is newer than 1000; the entry by hand at 9000 is not an import.
    EXPECT_EQ(accounts->getLastImportObject(), wallet);
    softDelete(wallet);
    EXPECT_EQ(accounts->getLastImportObject(), card);
}

// The flag picks the side: true asks for the source of transfers into the account, false for the
// target of those out of it.
TEST_F(AccountProposalsTest, LastTransferPrefersAnOlderImportedOneOverANewerOneByHand) {
    auto checking = addAccount("Checking", Balance::kCash);
    auto savings = addAccount("Savings", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    EXPECT_FALSE(accounts->getLastTransferObjectWithObject(nullptr, true));
    EXPECT_FALSE(accounts->getLastTransferObjectWithObject(checking, true));

    transfer(1000, savings, checking, Transaction::kImported);
    transfer(5000, card, checking, Transaction::kRegistered);
    transfer(2000, checking, card, Transaction::kRegistered);
    // Into Checking: the source of the imported transfer in, though the one by hand is newer.
    EXPECT_EQ(accounts->getLastTransferObjectWithObject(checking, true), savings);
    // Out of Checking: only one by hand exists, so its target.
    EXPECT_EQ(accounts->getLastTransferObjectWithObject(checking, false), card);
    softDelete(savings);
    // With Savings deleted its imported transfer no longer counts, and the one by hand at 5000
    // gives Card.
    EXPECT_EQ(accounts->getLastTransferObjectWithObject(checking, true), card);
}

TEST_F(AccountProposalsTest, MemoWordsMatchWholeNamesOfOtherLiveAccounts) {
    auto checking = addAccount("Checking", Balance::kCash);
    auto savings = addAccount("Savings", Balance::kCash);
    auto gone = addAccount("Holiday", Balance::kCash);
    softDelete(gone);
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::shared_ptr<Balance> expected;
    };
    // A word has to equal the whole name apart from case, so Sav does not find Savings. A word
    // with no match is passed over and the next is tried, as with TRANSFER and with O'Brien, whose
    // quote must not break the search.
    const Case cases[] = {
        {"other account, any case", {"TRANSFER", "sAvInGs"}, savings},
        {"the importing account itself", {"Checking"}, nullptr},
        {"deleted account", {"Holiday"}, nullptr},
        {"part of a name", {"Sav"}, nullptr},
        {"quote in a word", {"O'Brien", "savings"}, savings},
        {"no words: the first other account", {}, savings},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accounts->searchBalanceLikeMEMO(c.words, checking), c.expected) << c.name;
}

} // namespace
} // namespace ledrix::testing
