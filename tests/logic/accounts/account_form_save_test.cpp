// The account form save: rounding, the opening balance and its place before the account's first
// transaction, adjustments for a changed sum, the new account on top of its kind, refusals and
// failed writes that store nothing, reconciliation and Direct Connect fields, and the default
// account of a new database.
#include "logic/account_test_support.h"

#include "logic/accounts/balance_logic_delegate.h"
#include "store/store_host.h"
#include "store/transaction_type.h"
#include "store/vault_item_keeper.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

class RecordingHost : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    std::vector<std::string> alerts;
};

constexpr double kNow = 1358348400.0; // the virtual clock's start
constexpr double kDay = 86400;

class AccountFormSaveTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        host = std::make_shared<RecordingHost>();
        setStoreHost(host);
    }
    void TearDown() override {
        setStoreHost(nullptr);
        AccountsTest::TearDown();
    }
    // Limit, reconciliation and Direct Connect keep the defaults of AccountFormValues until a test
    // sets them. With isNew the save writes an opening balance; without it a changed sum becomes
    // an adjustment. The kind is not a form field here, so tests set it on the account.
    AccountFormValues form(const std::string& name, double sum, bool isNew) {
        AccountFormValues values;
        values.name = name;
        values.imageName = "7";
        values.currency = store->currency;
        values.sum = sum;
        values.isNewItem = isNew;
        return values;
    }
    // Lets the queued work finish before returning, so callers see the settled state. A refusal is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value; the
    // account comes back even then.
    std::shared_ptr<Balance> saveNew(const std::string& name, std::int32_t kind, double sum,
                                     double limit = 0) {
        auto account = std::make_shared<Balance>();
        account->setBalanceType(kind);
        auto values = form(name, sum, true);
        values.limit = limit;
        EXPECT_TRUE(accounts->saveObject(account, values));
        runUntilIdle();
        return account;
    }
    // Saves the account's present values with another sum and limit.
    bool saveEdited(const std::shared_ptr<Balance>& account, double sum, double limit) {
        // Only the name is taken from the account; image and currency are the ones form() puts in.
        auto values = form(account->name(), sum, false);
        values.limit = limit;
        bool saved = accounts->saveObject(account, values);
        runUntilIdle();
        return saved;
    }
    // Reads the stored row instead of the object, so a value set in memory but never written shows
    // up as a difference. The result is text: a real column gives 40.0, an integer one 0.
    std::string field(const Balance& account, const std::string& column) {
        return scalar("SELECT `" + column + "` FROM `balance` WHERE `primaryKey`='" +
                      account.primaryKey() + "'");
    }

    std::shared_ptr<RecordingHost> host;
};

// Each save puts its account at index 0 of its own kind and moves the others of that kind down, so
// the final order is the reverse of the saving order. The credit card leaves the cash accounts
// where they are.
TEST_F(AccountFormSaveTest, NewAccountIsRoundedOpenedAndPutOnTopOfItsKind) {
    auto a = saveNew("A", Balance::kCash, 0);
    auto b = saveNew("B", Balance::kCash, 0); // B on top, then A
    struct Case {
        const char* name;
        std::int32_t kind;
        double sum, limit;
        const char* storedSum;
        // Second sum of the opening transaction, which carries the limit of a credit card and
        // stays 0.0 for cash.
        const char* openingSecondSum;
    };
    // 12.125 and 12.375 are exact in binary, so both are true ties: 12.125 goes to the even 12.12
    // and 12.375 to the even 12.38. A value such as 12.345 would not test the tie rule, as its
    // double is not exactly halfway.
    const Case cases[] = {
        {"half rounds to even, down", Balance::kCash, 12.125, 0, "12.12", "0.0"},
        {"half rounds to even, up", Balance::kCash, 12.375, 0, "12.38", "0.0"},
        {"credit card keeps its limit", Balance::kCreditCard, 40, 1000, "40.0", "1000.0"},
        {"cash ignores a limit", Balance::kCash, 5, 300, "5.0", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = saveNew(c.name, c.kind, c.sum, c.limit);
        EXPECT_EQ(field(*account, "sum"), c.storedSum);
        // Comparing the whole list also proves that the save made exactly one system transaction.
        EXPECT_EQ(systemRows(*account),
                  (Rows{{"1358348400.0", c.storedSum, "0", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593",
                         c.openingSecondSum}}));
        EXPECT_EQ(account->indexNumber(), 0);
        EXPECT_DOUBLE_EQ(accounts->getSumForObject(*account, false), account->sum());
        EXPECT_EQ(syncAction(account->primaryKey()), "1");
    }
    EXPECT_EQ(names(accounts->arrayCashAssets()),
              (std::vector<std::string>{"cash ignores a limit", "half rounds to even, up",
                                        "half rounds to even, down", "B", "A"}));
    // The same order read from the table, which fails if the renumbering only reached the lists in
    // memory.
    EXPECT_EQ(rows("SELECT `name` FROM `balance` WHERE `balanceType`=0 ORDER BY `indexNumber`"),
              (Rows{{"cash ignores a limit"},
                    {"half rounds to even, up"},
                    {"half rounds to even, down"},
                    {"B"},
                    {"A"}}));
    (void)a;
    (void)b;
}

// The cases build on each other: each starts from the sum and limit the one before it stored. The
// sum goes from 100 to 80 and back, so the adjustments are 80 - 100 = -20 and 100 - 80 = 20.
TEST_F(AccountFormSaveTest, ChangedSumAddsOneAdjustmentAndTheRecountAgrees) {
    auto card = saveNew("Card", Balance::kCreditCard, 100, 500);
    struct Case {
        const char* name;
        double sum, limit;
        std::vector<std::string> newAdjustments;
    };
    // 80.001 rounds to 80.00, equal to the stored sum, so there is nothing to adjust. 100.005 is
    // stored as 100.00, which makes the last adjustment 20.0 and not 20.005.
    const Case cases[] = {
        {"sum 100 to 80", 80, 500, {"-20.0"}},
        {"only the limit", 80, 900, {}},
        {"nothing changed", 80, 900, {}},
        {"a change below a cent is none", 80.001, 900, {}},
        {"sum back up, rounded", 100.005, 900, {"20.0"}},
    };
    // Picks the adjustments by their type key in column 3 and takes their sums from column 1; the
    // opening balance has another key and is left out.
    auto adjustments = [&] {
        std::vector<std::string> sums;
        for (const auto& row : systemRows(*card))
            if (row[3] == "F9EA3B78-2BED-11DE-829A-8CA455D89593")
                sums.push_back(row[1]);
        return sums;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = adjustments();
        ASSERT_TRUE(saveEdited(card, c.sum, c.limit));
        auto after = adjustments();
        // Drops the adjustments that were there before the save, which relies on systemRows
        // listing older ones first. In the last case -20.0 and 20.0 without the leading entry
        // leave 20.0.
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(after, c.newAdjustments);
        EXPECT_DOUBLE_EQ(card->sum(), accounts->getSumForObject(*card, false));
    }
    EXPECT_EQ(field(*card, "limitSum"), "900.0");
}

TEST_F(AccountFormSaveTest, OpeningBalanceMovesBeforeAnEarlierFirstTransaction) {
    auto wallet = saveNew("Wallet", Balance::kCash, 50);
    ASSERT_TRUE(save(make(0, 5, kNow + kDay, wallet))); // later: stays
    EXPECT_EQ(systemRows(*wallet)[0][0], "1358348400.0");
    ASSERT_TRUE(save(make(0, 5, kNow - 10 * kDay, wallet))); // earlier: one second before it
    // kNow - 10 * 86400 is 1357484400, and one second less is 1357484399.
    EXPECT_EQ(systemRows(*wallet)[0][0], "1357484399.0");
    // Still one row: the opening was moved, not joined by a second one.
    EXPECT_EQ(systemRows(*wallet).size(), 1u);

    // An account that arrived without one gets a zero opening balance at its first transaction,
    // journalled as made one second after 1970 so that any real change wins the merge.
    auto received = addAccount("Received", Balance::kCash);
    ASSERT_TRUE(save(make(0, 5, kNow - kDay, received)));
    auto opening = transactions->openingTransaction(*received);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->sum(), 0);
    // A newly created opening takes the transaction's own date, unlike a moved one, which goes one
    // second before it.
    EXPECT_EQ(opening->date(), platform::Date(kNow - kDay));
    EXPECT_EQ(
        scalar("SELECT `systemDate` FROM `sync` WHERE `itemId`='" + opening->primaryKey() + "'"),
        "1.0");
}

// A missing account is refused silently, an empty name with an alert. The alert list is checked
// between the two calls because the host only ever adds to it.
TEST_F(AccountFormSaveTest, RefusedSavesStoreNothing) {
    auto account = std::make_shared<Balance>();
    EXPECT_FALSE(accounts->saveObject(nullptr, form("Wallet", 10, true)));
    EXPECT_TRUE(host->alerts.empty());
    EXPECT_FALSE(accounts->saveObject(account, form("", 10, true)));
    EXPECT_EQ(host->alerts, std::vector<std::string>{"Please enter a name."});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `balance`"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `transactions`"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `sync`"), "0");
}

TEST_F(AccountFormSaveTest, FailedWriteReportsFailureAndPutsTheFormFieldsBack) {
    auto older = saveNew("Older", Balance::kCash, 0);
    auto wallet = saveNew("Wallet", Balance::kCash, 100);
    // Only inserts into transactions are refused. Writes to balance still succeed by themselves,
    // so an account or index left behind would show that the save was not undone as a whole.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON `transactions` BEGIN "
            "SELECT RAISE(ABORT, 'disk full'); END");

    // New: the opening balance cannot be written, so neither the account nor the renumbering is.
    auto fresh = std::make_shared<Balance>();
    // A successful save would set 0 here, so 3 shows that the old value came back.
    fresh->setIndexNumber(3);
    EXPECT_FALSE(accounts->saveObject(fresh, form("Fresh", 10, true)));
    EXPECT_EQ(fresh->name(), "");
    EXPECT_EQ(fresh->indexNumber(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `balance` WHERE `name`='Fresh'"), "0");
    // Older went to 1 when Wallet was saved on top of it; a renumbering left in place would make
    // it 2.
    EXPECT_EQ(older->indexNumber(), 1);
    EXPECT_EQ(field(*older, "indexNumber"), "1");

    // Edit: the adjustment cannot be written, so the new name and sum are not stored either.
    auto values = form("Renamed", 80, false);
    EXPECT_FALSE(accounts->saveObject(wallet, values));
    runUntilIdle();
    EXPECT_EQ(wallet->name(), "Wallet");
    EXPECT_EQ(wallet->sum(), 100);
    EXPECT_EQ(field(*wallet, "name"), "Wallet");
    EXPECT_EQ(field(*wallet, "sum"), "100.0");
    // Just the opening balance of 100; the adjustment of 80 - 100 = -20 is not there.
    EXPECT_EQ(systemRows(*wallet).size(), 1u);
    EXPECT_EQ(syncAction(wallet->primaryKey()), "1");
    // The save can be made again once the disk has room.
    execute("DROP TRIGGER refuse");
    EXPECT_TRUE(accounts->saveObject(wallet, values));
    EXPECT_EQ(field(*wallet, "name"), "Renamed");
}

TEST_F(AccountFormSaveTest, ReconciliationAndDirectConnectFields) {
    struct Case {
        const char* name;
        std::int32_t kind;
        // Whether the switch reaches the table; assets and liabilities are saved without it even
        // when the form has it on.
        bool stored;
    };
    const Case cases[] = {{"cash", Balance::kCash, true},
                          {"credit card", Balance::kCreditCard, true},
                          {"asset", Balance::kAsset, false},
                          {"liability", Balance::kLiability, false}};
    for (const Case& c : cases) {
        auto account = std::make_shared<Balance>();
        account->setBalanceType(c.kind);
        auto values = form(c.name, 0, true);
        values.useReconcile = true;
        ASSERT_TRUE(accounts->saveObject(account, values)) << c.name;
        EXPECT_EQ(field(*account, "useReconcile"), c.stored ? "1" : "0") << c.name;
    }
    // The opening balance is cleared: a new reconciled account's cleared sum is its balance at
    // once, as its recount finds it.
    auto checking = std::make_shared<Balance>();
    checking->setBalanceType(Balance::kCash);
    auto opening = form("Checking", 1000, true);
    opening.useReconcile = true;
    ASSERT_TRUE(accounts->saveObject(checking, opening));
    EXPECT_DOUBLE_EQ(checking->clearedSum, 1000);
    EXPECT_DOUBLE_EQ(accounts->getSumForObject(*checking, true), 1000);

    // Saved first without Direct Connect, so that the next save is the one that switches it on.
    auto bank = saveNew("Bank", Balance::kCash, 0);
    auto values = form("Bank", 0, false);
    values.useDirectConnect = true;
    values.ofxBankInfo.bankName = "First Bank";
    values.ofxBankInfo.fiUrl = "https://ofx.bank.example";
    values.ofxBankInfo.ofxUser = "jo";
    values.ofxBankInfo.ofxPassword = "s3cret";
    values.ofxAccount.accountId = "12345";
    values.ofxAccount.accountType = 2;
    values.ofxUpdateFromDate = platform::Date(kNow - 30 * kDay);
    // Counts download starts and collects the finishing texts; a download that began but never
    // ended would leave fewer texts than starts.
    struct Downloads : BalanceLogicDelegate {
        int begun = 0;
        std::vector<std::string> texts;
        void balanceChange() override {}
        void directConnectSyncBegin() override { ++begun; }
        void directConnectSyncCompleteAndShowText(const std::string& text) override {
            texts.push_back(text);
        }
    };
    auto downloads = std::make_shared<Downloads>();
    accounts->setDelegate(downloads);
    ASSERT_TRUE(accounts->saveObject(bank, values));
    runUntilIdle();
    // Switching Direct Connect on starts the first download; saving again with it on does not.
    EXPECT_EQ(downloads->begun, 1);
    EXPECT_EQ(downloads->texts.size(), 1u);
    ASSERT_TRUE(accounts->saveObject(bank, values));
    runUntilIdle();
    EXPECT_EQ(downloads->begun, 1);
    EXPECT_EQ(field(*bank, "ofxBankName"), "First Bank");
    EXPECT_EQ(field(*bank, "ofxAccountId"), "12345");
    // 30 days before kNow: 1358348400 - 30 * 86400 = 1355756400.
    EXPECT_EQ(field(*bank, "ofxUpdateFromDate"), "1355756400.0");
    // Reads the password through a keeper of its own, by service and keychain key, which shows
    // that it is in the vault and not just held by the account object.
    EXPECT_EQ(VaultItemKeeper(kBankPasswordService, std::nullopt, bank->keychainKey()).password(),
              "s3cret");
    EXPECT_EQ(bank->ofxPassword(), "s3cret");

    values.useDirectConnect = false;
    // Clears all bank information in the form, password included. With Direct Connect off the save
    // leaves the stored bank name and user as they are, but the password is emptied.
    values.ofxBankInfo = {};
    ASSERT_TRUE(accounts->saveObject(bank, values));
    EXPECT_EQ(field(*bank, "useDirectConnect"), "0");
    EXPECT_EQ(field(*bank, "ofxBankName"), "First Bank"); // kept for switching back on
    EXPECT_EQ(field(*bank, "ofxUser"), "jo");
    EXPECT_EQ(bank->ofxPassword(), "");
    EXPECT_EQ(VaultItemKeeper(kBankPasswordService, std::nullopt, bank->keychainKey()).password(),
              "");
}

// Both keys are fixed and the change records are dated 1.0, so two new databases hold the same
// wallet and the same opening row, and neither counts as newer.
TEST_F(AccountFormSaveTest, NewDatabaseHoldsTheWalletWithItsOpeningBalanceFromTheEpoch) {
    ASSERT_TRUE(accounts->fillNewDatabase());
    runUntilIdle();
    EXPECT_EQ(rows("SELECT `primaryKey`, `name`, `balanceType`, `imageName`, `currencyKey`, "
                   "`isDeleted` FROM `balance`"),
              (Rows{{"BC6253CF-1B97-43CD-AACF-6CDC8AC708CC", "Wallet", "0", "111", "USD", "0"}}));
    EXPECT_EQ(rows("SELECT `primaryKey`, `cashFlowPrimaryKey`, `sum`, `secondSum`, "
                   "`transactionTypePrimaryKey` FROM `transactions`"),
              (Rows{{"CC6253CF-1B97-43CD-AACF-6CDC8AC708CC", "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC",
                     "0.0", "0.0", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593"}}));
    EXPECT_EQ(rows("SELECT `itemId`, `tableName`, `action`, `systemDate` FROM `sync` "
                   "ORDER BY `tableName`"),
              (Rows{{"BC6253CF-1B97-43CD-AACF-6CDC8AC708CC", "balance", "1", "1.0"},
                    {"CC6253CF-1B97-43CD-AACF-6CDC8AC708CC", "transactions", "1", "1.0"}}));
    EXPECT_EQ(cloud->sent.size(), 2u);

    // Any later change of the wallet is newer than the one every new database carries.
    auto wallet = accounts->account(BalanceLogic::kDefaultAccountKey);
    ASSERT_TRUE(wallet);
    EXPECT_EQ(names(accounts->arrayCashAssets()), std::vector<std::string>{"Wallet"});
    // The sum stays 0, so no adjustment is due; the save of the account itself has to bring the
    // new journal date.
    ASSERT_TRUE(saveEdited(wallet, 0, 0));
    EXPECT_EQ(
        scalar("SELECT `systemDate` > 1 FROM `sync` WHERE `itemId`='" + wallet->primaryKey() + "'"),
        "1");
}

} // namespace
} // namespace ledrix::testing
