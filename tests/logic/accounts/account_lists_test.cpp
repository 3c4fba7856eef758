// Accounts by kind in display order: the live, deleted and full lists, the settings switch for
// deleted accounts, a new account put on top of its kind, moved rows stored one by one, and the
// counts of the statistics.
#include "logic/account_test_support.h"

#include "store/settings_lookup.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

class AccountListsTest : public AccountsTest {};

TEST_F(AccountListsTest, KindListsAreSortedViewsThatFollowKindAndDeletedMark) {
    auto cash2 = addAccount("Cash two", Balance::kCash, 2);
    auto cash0 = addAccount("Cash zero", Balance::kCash, 0);
    auto card = addAccount("Card", Balance::kCreditCard, 0);
    auto house = addAccount("House", Balance::kAsset, 0);
    auto cash1 = addAccount("Cash one", Balance::kCash, 1);
    // A profile read from its file sees the same lists as the one that wrote them.
    accounts->clearArrays();
    store->removeObjectForKey(cash1->primaryKey());

    EXPECT_EQ(names(accounts->arrayCashAssets()),
              (std::vector<std::string>{"Cash zero", "Cash one", "Cash two"}));
    EXPECT_EQ(names(accounts->arrayCashLiabilities()), std::vector<std::string>{"Card"});
    EXPECT_EQ(names(accounts->arrayAssets()), std::vector<std::string>{"House"});
    EXPECT_TRUE(accounts->arrayLiabilities().empty());

    // Soft-deleted: out of the live list, into the deleted one; the full list holds both.
    store->info.syncCount = 1;
    ASSERT_TRUE(accounts->deleteObject(cash0, SyncWriteOptions{}));
    ASSERT_TRUE(cash0->isDeleted());
    EXPECT_EQ(names(accounts->arrayCashAssets()),
              (std::vector<std::string>{"Cash one", "Cash two"}));
    EXPECT_EQ(names(accounts->arrayDeletedCashAssets()), std::vector<std::string>{"Cash zero"});
    EXPECT_EQ(names(accounts->arrayAllCashAssets()),
              (std::vector<std::string>{"Cash one", "Cash two", "Cash zero"}));

    // A changed kind moves the account to the other kind's list.
    house->setBalanceType(Balance::kLiability);
    ASSERT_TRUE(accounts->editObject(house));
    EXPECT_TRUE(accounts->arrayAssets().empty());
    EXPECT_EQ(names(accounts->arrayLiabilities()), std::vector<std::string>{"House"});

    // The settings store's list of paying accounts: cash accounts, then credit cards.
    auto paying = settingsLookup()->cashAccounts(store);
    ASSERT_EQ(paying.size(), 3u);
    EXPECT_EQ(paying[2], card);
    (void)cash2;
}

TEST_F(AccountListsTest, KindGettersTakeOnlyTheFourKindsAndHonourTheDeletedSwitch) {
    addAccount("Live", Balance::kCash, 0);
    auto gone = addAccount("Gone", Balance::kCash, 1);
    gone->setIsDeleted(true);
    ASSERT_TRUE(accounts->editObject(gone));

    struct Case {
        const char* name;
        bool showDeletedSetting;
        bool isList;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"picker, switch off", false, false, {"Live"}},
        {"picker, switch on", true, false, {"Live", "Gone"}},
        {"list, switch off", false, true, {"Live"}},
        {"list, switch on", true, true, {"Live"}},
    };
    for (const Case& c : cases) {
        settings->setShowDeletedRecords(c.showDeletedSetting);
        auto list = accounts->getArrayByBalanceTypeIsList(Balance::kCash, c.isList);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(names(*list), c.expected) << c.name;
    }
    EXPECT_EQ(names(*accounts->getArrayByBalanceTypeShowDeletedRecords(Balance::kCash, true)),
              (std::vector<std::string>{"Live", "Gone"}));
    EXPECT_EQ(names(*accounts->getArrayByBalanceTypeForRestore(Balance::kCash)),
              std::vector<std::string>{"Gone"});
    for (std::int32_t kind : {-1, 4}) {
        EXPECT_FALSE(accounts->getArrayByBalanceTypeShowDeletedRecords(kind, true)) << kind;
        EXPECT_FALSE(accounts->getArrayByBalanceTypeForRestore(kind)) << kind;
    }
}

TEST_F(AccountListsTest, NewAccountGoesOnTopAndTheOthersAreRenumberedInTheirOrder) {
    auto b = addAccount("B", Balance::kCash, 5);
    auto a = addAccount("A", Balance::kCash, 2);
    auto card = addAccount("Card", Balance::kCreditCard, 7);
    auto fresh = std::make_shared<Balance>();
    fresh->setName("Fresh");
    fresh->setIndexNumber(9);
    ASSERT_TRUE(accounts->editIndexOtherForAdd(fresh));
    ASSERT_TRUE(accounts->addObject(fresh));

    EXPECT_EQ(names(accounts->arrayCashAssets()), (std::vector<std::string>{"Fresh", "A", "B"}));
    EXPECT_EQ(rows("SELECT `name`, `indexNumber` FROM `balance` WHERE `balanceType`=0 "
                   "ORDER BY `indexNumber`"),
              (Rows{{"Fresh", "0"}, {"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(card->indexNumber(), 7); // other kinds keep theirs
    EXPECT_EQ(syncAction(a->primaryKey()), "2");

    // Moving a row stores each account's position with a change record and nothing else.
    b->setIndexNumber(0);
    ASSERT_TRUE(accounts->editIndex(b));
    EXPECT_EQ(
        scalar("SELECT `indexNumber` FROM `balance` WHERE `primaryKey`='" + b->primaryKey() + "'"),
        "0");
    EXPECT_EQ(syncAction(b->primaryKey()), "2");
    // An account without a row is refused, not journalled.
    auto unstored = std::make_shared<Balance>();
    EXPECT_FALSE(accounts->editIndex(unstored));
    EXPECT_EQ(syncAction(unstored->primaryKey()), "");
}

TEST_F(AccountListsTest, RenumberingThatFailsPutsEveryPositionBack) {
    auto a = addAccount("A", Balance::kCash, 0);
    auto b = addAccount("B", Balance::kCash, 1);
    execute("CREATE TRIGGER refuse BEFORE UPDATE OF `indexNumber` ON `balance` WHEN "
            "NEW.`name`='B' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto fresh = std::make_shared<Balance>();
    fresh->setIndexNumber(4);
    EXPECT_FALSE(accounts->editIndexOtherForAdd(fresh));
    EXPECT_EQ(fresh->indexNumber(), 4);
    EXPECT_EQ(a->indexNumber(), 0);
    EXPECT_EQ(b->indexNumber(), 1);
    EXPECT_EQ(rows("SELECT `indexNumber` FROM `balance` ORDER BY `name`"), (Rows{{"0"}, {"1"}}));
}

TEST_F(AccountListsTest, CountsByKindAndDeletedMark) {
    addAccount("Cash", Balance::kCash);
    auto bank = addAccount("Bank", Balance::kCash);
    bank->setUseDirectConnect(true);
    ASSERT_TRUE(accounts->editObject(bank));
    auto old = addAccount("Old", Balance::kCash);
    old->setIsDeleted(true);
    ASSERT_TRUE(accounts->editObject(old));
    addAccount("Loan", Balance::kLiability);

    EXPECT_EQ(accounts->balanceItemCountType(Balance::kCash, true), 2);
    EXPECT_EQ(accounts->balanceItemCountType(Balance::kCash, false), 3);
    EXPECT_EQ(accounts->getStatisticBalanceCount(Balance::kCash), 2);
    EXPECT_EQ(accounts->getStatisticDirectConnectBalanceCount(Balance::kCash), 1);
    EXPECT_EQ(accounts->getStatisticBalanceCount(Balance::kAsset), 0);
    EXPECT_EQ(accounts->reportsCount(), 4);
    EXPECT_TRUE(accounts->existObjectIsDeleted(true));
    ASSERT_TRUE(accounts->restoreObject(old));
    EXPECT_FALSE(accounts->existObjectIsDeleted(true));
}

} // namespace
} // namespace ledrix::testing
