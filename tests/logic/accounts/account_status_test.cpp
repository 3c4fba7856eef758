// Account status bits and the Direct Connect hand-off: the bits against the bank's balance and
// the last import, silence for an unchanged status, when bank download is offered, finding the
// account of a statement, and the downloads (a failure keeping its error and log, the network
// check, passwords asked for, and only the last of several downloads reporting).
#include "logic/accounts/direct_connect_hand_off.h"
#include "logic/books_test_support.h"
#include "store/text_lookup.h"
#include "support/device_settings.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/reachability.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace ledrix::testing {
namespace {

// Runs the account logic against a fake bank and checks the status bits, statement lookup and
// download reports that come out. The fixture installs the fake as the Direct Connect service and
// one recording delegate. Tests script the bank's balance records, duplicates and download
// outcomes by account primary key and then call the balance logic. Much of that work is queued, so
// they call runUntilIdle before reading what the bank, the delegate and the account recorded. The
// same bank and delegate serve a whole test, so counters and lists are reset between steps where
// an earlier step would blur the result.
class FakeBank : public DirectConnectServices {
public:
    std::optional<OfxBalanceRecord> getObjectByBalancePrimaryKey(const std::string& key) override {
        std::lock_guard lock(mutex);
        auto found = records.find(key);
        // A key without a record gives an empty optional. Otherwise the record is copied while the
        // lock is held, so the caller never holds a reference into the map.
        return found == records.end() ? std::nullopt : std::optional(found->second);
    }
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const Balance& account) override {
        std::lock_guard lock(mutex);
        return duplicates.contains(account.primaryKey());
    }
    DirectConnectDownload
    loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& account) override {
        std::lock_guard lock(mutex);
        downloaded.push_back(account->primaryKey());
        // An account without a scripted outcome gets a default result, which operator[] also
        // inserts. The download tests use this for an account whose bank has no new rows and
        // reports no error.
        return outcomes[account->primaryKey()];
    }
    void handleError(const DirectConnectError& error) override {
        std::lock_guard lock(mutex);
        handled.push_back(error);
    }
    void requestPasswords(const std::vector<std::shared_ptr<Balance>>& accounts) override {
        // Each request replaces the previous list, while alerts, handled errors and downloads
        // accumulate until a test clears them.
        askedFor = accounts;
    }
    void showAlertWithMessage(const std::string& message) override { alerts.push_back(message); }

    std::mutex mutex;
    std::map<std::string, OfxBalanceRecord> records;
    std::set<std::string> duplicates;
    std::map<std::string, DirectConnectDownload> outcomes;
    std::vector<std::string> downloaded;
    std::vector<DirectConnectError> handled;
    std::vector<std::shared_ptr<Balance>> askedFor;
    std::vector<std::string> alerts;
};

// Because it extends NoticeCounter, one object receives both the delegate calls and the observers'
// reload notices. Texts and accounts go to separate lists, so a test can tell which of the two
// ways a download ended.
class DownloadDelegate : public NoticeCounter {
public:
    void directConnectSyncBegin() override { ++begun; }
    void directConnectSyncCompleteAndShowText(const std::string& text) override {
        texts.push_back(text);
    }
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override {
        items.push_back(account);
    }
    int begun = 0;
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<Balance>> items;
};

class AccountStatusTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        bank = std::make_shared<FakeBank>();
        setDirectConnectServices(bank);
        delegate = std::make_shared<DownloadDelegate>();
        // The delegate is registered twice, once as the logic's delegate and once as an observer.
        // That is why tests can check its reload count next to its texts and items.
        balances->setDelegate(delegate);
        balances->addTarget(delegate, &NoticeCounter::reload);
    }
    void TearDown() override {
        // Both hooks are installed through free functions rather than held by the fixture, so they
        // are emptied here before the base class takes the books down. The status source is
        // cleared even though one test alone registers it.
        setDirectConnectServices({});
        setBalanceStatusSource({});
        BooksTest::TearDown();
    }
    // Stores the account first and sets its password afterwards. An empty password is accepted too
    // and gives a connected account that a download has to ask about. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<Balance> connected(const std::string& name, const std::string& password) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setUseDirectConnect(true);
        EXPECT_TRUE(balances->addObject(account));
        EXPECT_TRUE(account->setOfxPassword(password));
        return account;
    }
    // The status the status queue computes, or none when it reported nothing.
    std::optional<std::int32_t> statusOf(const std::shared_ptr<Balance>& account,
                                         std::int32_t oldStatus = -1) {
        std::optional<std::int32_t> result;
        // The callback writes to a local by reference, so the queue must be drained before this
        // function returns. If the callback is never called, the optional stays empty, which is
        // how silence is told from a status of 0. The default old status of -1 matches none of the
        // expected values, so the result is reported.
        balances->calcStatus(account, oldStatus, [&](std::int32_t value) { result = value; });
        runUntilIdle();
        return result;
    }

    std::shared_ptr<FakeBank> bank;
    std::shared_ptr<DownloadDelegate> delegate;
};

TEST_F(AccountStatusTest, StatusBitsFollowTheBankAndTheLastImport) {
    struct Case {
        const char* name;
        bool directConnect;
        bool failed;
        bool fromFile;
        double sum;
        std::optional<double> bankBalance; // with a balance date
        bool ignoreDuplicate;
        bool duplicates;
        bool counted;
        std::int32_t expected;
    };
    // The expected values are sums of bits: 0x01 for an import date, 0x02 for a sum that differs
    // from the bank's, 0x04 for a connected account, 0x08 in place of 0x04 after a failed
    // download, and 0x10 for duplicates. A connected account at 90 against 100 with duplicates
    // gives 0x10 + 0x04 + 0x02 = 0x16. Without the connection the same figures give just 0x02.
    const Case cases[] = {
        {"connected", true, false, false, 100, 100, false, false, true, 0x04},
        {"connected, last download failed", true, true, false, 100, 100, false, false, true, 0x08},
        {"from a file, sums agree", false, false, true, 100, 100, false, false, true, 0x01},
        {"from a file, off by 0.01", false, false, true, 100.01, 100, false, false, true, 0x03},
        {"from a file, off by 1e-8", false, false, true, 100 + 1e-8, 100, false, false, true, 0x01},
        {"connected, off, duplicates", true, false, false, 90, 100, false, true, true, 0x16},
        {"connected, off, duplicates ignored", true, false, false, 90, 100, true, true, true, 0x06},
        {"no bank link, off", false, false, false, 90, 100, false, true, true, 0x02},
        {"connected, off, recount not finished", true, false, false, 90, 100, false, true, false,
         0x04},
        {"connected, no bank balance on record", true, false, false, 90, std::nullopt, false, true,
         true, 0x04},
    };
    for (const Case& c : cases) {
        auto account = addAccount(c.name, Balance::kCash);
        account->setUseDirectConnect(c.directConnect);
        if (c.failed)
            account->updateError = DirectConnectError("timeout");
        if (c.fromFile)
            account->ofx().lastUpdateDate = platform::Date(1357000000);
        // The sums are set directly, so the cases need no transactions. A difference of 0.01 must
        // count as off and one of 1e-8 must not, which leaves room for rounding in the doubles.
        balances->setSums(*account, c.sum, c.sum);
        // False stands for a recount that has not finished. The sum cannot be compared yet, so 90
        // against 100 with duplicates gives plain 0x04 instead of 0x16.
        account->calculateSum = c.counted;
        OfxBalanceRecord record;
        record.ofxBalance = c.bankBalance.value_or(0);
        // The date is what makes the bank balance count. In the case without one the record holds
        // 0 and the sum is 90, yet the difference bit must stay off.
        if (c.bankBalance)
            record.ofxBalanceDate = platform::Date(1357000000);
        record.ignoreDuplicate = c.ignoreDuplicate;
        bank->records[account->primaryKey()] = record;
        if (c.duplicates)
            bank->duplicates.insert(account->primaryKey());
        EXPECT_EQ(statusOf(account), c.expected) << c.name;
    }
}

TEST_F(AccountStatusTest, OnlyAChangedStatusReachesTheAccountAndTheDelegate) {
    registerAccountStatusSource();
    auto account = connected("Checking", "secret");
    delegate->balanceChanges = 0;
    // A connected account without a failure computes to 0x04, the same as the old status passed
    // in, so the callback must not run and the delegate must hear nothing.
    EXPECT_EQ(statusOf(account, 0x04), std::nullopt);
    EXPECT_EQ(delegate->balanceChanges, 0);

    // Through the account: the cached bits at once, the computed ones stored when they change.
    account->ofx().lastUpdateDate = platform::Date(1357000000);
    // With an import date and the connection switched off, the bits become 0x01, as for the file
    // case in the table above. That change must be stored in the account and announced once.
    account->setUseDirectConnect(false);
    account->refreshStatus();
    runUntilIdle();
    EXPECT_EQ(account->status, 0x01);
    EXPECT_EQ(delegate->balanceChanges, 1);
}

TEST_F(AccountStatusTest, DirectConnectIsOfferedInTheUnitedStatesAndCanadaOrOnceInUse) {
    {
        ScopedLocale locale("en_US");
        EXPECT_TRUE(balances->isDirectConnectSupported());
    }
    {
        ScopedLocale locale("fr_CA");
        EXPECT_TRUE(balances->isDirectConnectSupported());
    }
    // This locale stays in force to the end of the test, unlike the two scoped in braces above.
    // Support found further down can therefore come only from the stored account, not from the
    // region.
    ScopedLocale locale("de_DE");
    EXPECT_FALSE(balances->isDirectConnectSupported());
    auto account = connected("Girokonto", "");
    account->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(account));
    EXPECT_TRUE(balances->isDirectConnectSupported()); // a deleted row counts too
    // These two queries skip deleted accounts. A connection used in the past keeps the feature on
    // offer but does not count as a connection in use.
    EXPECT_FALSE(balances->existUseDirectConnect());
    EXPECT_TRUE(balances->getArrayDirectConnect().empty());
}

TEST_F(AccountStatusTest, FindingTheAccountOfAStatement) {
    auto quoted = connected("Quoted", "");
    // The id holds both kinds of quote and SQL text, so the lookup succeeds only if the whole id
    // is compared as a plain value. The part before the double quote must find nothing.
    quoted->ofx().accountId = "12'34\" OR 1=1 --";
    quoted->ofx().bankId = "BANK-A";
    quoted->ofx().fiId = "FI";
    quoted->ofx().fiUrl = "https://bank.example/ofx";
    ASSERT_TRUE(balances->editObject(quoted));
    auto other = connected("Other", "");
    other->ofx().accountId = "5678";
    other->ofx().bankId = "BANK-B";
    ASSERT_TRUE(balances->editObject(other));
    addAccount("Plain", Balance::kCash);

    EXPECT_EQ(balances->getCashFlowByOfxAccountId("12'34\" OR 1=1 --"), quoted);
    // The bank id is an optional second condition. Without it the account id alone decides, and
    // with it both must match, so BANK-B finds nothing although an account with that bank exists.
    EXPECT_EQ(balances->getCashFlowByOfxAccountId("12'34\" OR 1=1 --", "BANK-A"), quoted);
    EXPECT_EQ(balances->getCashFlowByOfxAccountId("12'34\" OR 1=1 --", "BANK-B"), nullptr);
    EXPECT_EQ(balances->getCashFlowByOfxAccountId("12'34"), nullptr);
    EXPECT_EQ(balances->getArrayDirectConnect().size(), 2u);
    EXPECT_TRUE(balances->existUseDirectConnect());

    // This lookup goes by institution id, address and account id. The bank id is left unset here
    // and the account is still found, while changing the address alone is enough to lose it.
    BalanceLogic::OfxConnection connection;
    connection.fiId = "FI";
    connection.fiUrl = "https://bank.example/ofx";
    connection.accountId = quoted->ofx().accountId;
    EXPECT_EQ(balances->cashFlowWithOfxAccount(connection), quoted);
    connection.fiUrl = "https://other.example/ofx";
    EXPECT_EQ(balances->cashFlowWithOfxAccount(connection), nullptr);
}

TEST_F(AccountStatusTest, LastTransactionDateSkipsOpeningBalancesAndAdjustments) {
    auto cash = addAccount("Cash", Balance::kCash);
    auto card = addAccount("Card", Balance::kCreditCard);
    EXPECT_EQ(balances->getDateLastTransactions(*cash), std::nullopt);
    book(0, 10, 1357000000, [&](Transaction& t) { t.setCashFlow(cash); });
    // The card is the first account of this row and cash the second, so the row counts for both of
    // them. It is the card's only row and gives its date.
    book(2, 10, 1357100000, [&](Transaction& t) {
        t.setCashFlow(card);
        t.setSecondCashFlow(cash);
    });
    book(
        0, 10, 1357200000,
        [&](Transaction& t) {
            t.setCashFlow(cash);
            t.setTransactionClassType(Transaction::kPlanned);
        },
        false);
    book(8, 10, 1357300000, [&](Transaction& t) { t.setCashFlow(cash); });
    book(
        0, 10, 1357400000,
        [&](Transaction& t) {
            t.setCashFlow(cash);
            t.setIsDeleted(true);
        },
        false);
    // The rows dated 1357300000 (type 8) and 1357400000 (deleted) are newer but do not count. The
    // planned row at 1357200000 does, so it wins over the ones at 1357000000 and 1357100000.
    EXPECT_EQ(balances->getDateLastTransactions(*cash), platform::Date(1357200000));
    EXPECT_EQ(balances->getDateLastTransactions(*card), platform::Date(1357100000));
}

TEST_F(AccountStatusTest, AFailedDownloadKeepsItsErrorAndACopyOfTheLogForKeyedAccounts) {
    auto& files = platform::FileManager::defaultManager();
    const std::string log = BaseProvider::getOfxLogFilePath(false);
    ASSERT_TRUE(files.writeAtomically(log, platform::Bytes{'l', 'o', 'g'}));
    struct Case {
        const char* name;
        std::string key;
        bool copied;
    };
    const Case cases[] = {
        {"an account key of the key form", BaseObject::generateNewPrimaryKey(), true},
        {"a key that could leave the folder", "../../escape", false},
    };
    for (const Case& c : cases) {
        // The account is built directly so that the test can choose its primary key, which becomes
        // part of the log copy's file name.
        auto account = std::make_shared<Balance>(c.key);
        account->setUseDirectConnect(true);
        account->setCurrency(store->currency);
        ASSERT_TRUE(balances->addObject(account)) << c.name;
        book(
            1, 40, 1357000000, [&](Transaction& t) { t.setCashFlow(account); }, false);
        DirectConnectError failure("OFX server error (2000): general error");
        failure.domain = "OFX_From_Server";
        failure.code = 2000;
        failure.userInfo["reportData"] = "report";
        bank->outcomes[c.key].error = failure;
        // Cleared for each case so that the count of one handled error below belongs to this
        // download.
        bank->handled.clear();

        EXPECT_EQ(balances->downloadOfxTransactionsForCashFlow(account), 0) << c.name;
        ASSERT_TRUE(account->updateError) << c.name;
        EXPECT_EQ(account->updateError->code, 2000) << c.name;
        EXPECT_EQ(account->updateError->userInfo.at("reportData"), "report") << c.name;
        ASSERT_EQ(bank->handled.size(), 1u) << c.name;
        // The fake keeps a copy of the error as it was handed over. Equal details, including
        // logPath when a copy was made, mean the log was copied before the error was handled.
        EXPECT_EQ(bank->handled[0].userInfo, account->updateError->userInfo) << c.name;
        EXPECT_EQ(account->smallStatus(), 8) << c.name;
        EXPECT_DOUBLE_EQ(account->sum(), 40) << c.name; // recounted all the same
        const auto logPath = account->updateError->userInfo.find("logPath");
        if (c.copied) {
            ASSERT_NE(logPath, account->updateError->userInfo.end()) << c.name;
            EXPECT_EQ(logPath->second, BaseProvider::documentsPath() + "/.OfxLog" + c.key + ".txt");
            EXPECT_EQ(files.contentsAtPath(logPath->second), (platform::Bytes{'l', 'o', 'g'}));
        } else {
            // The second key would give the name ".OfxLog../../escape.txt", which contains path
            // separators. No copy is made and no logPath is set, but the rest of the error is kept
            // as usual.
            EXPECT_EQ(logPath, account->updateError->userInfo.end()) << c.name;
        }
    }
    auto names = files.contentsOfDirectoryAtPath(BaseProvider::documentsPath());
    ASSERT_TRUE(names);
    for (const std::string& name : *names)
        EXPECT_EQ(name.find("escape"), std::string::npos) << name;

    // The next download starts without the old error.
    auto account = balances->account(cases[0].key);
    bank->outcomes[cases[0].key] = DirectConnectDownload{2, std::nullopt, {}};
    EXPECT_EQ(balances->downloadOfxTransactionsForCashFlow(account), 2);
    EXPECT_FALSE(account->updateError);
}

TEST_F(AccountStatusTest, ADownloadsOwnLogBecomesTheAccountsLatestLogAndGoes) {
    auto& files = platform::FileManager::defaultManager();
    auto account = std::make_shared<Balance>(BaseObject::generateNewPrimaryKey());
    account->setUseDirectConnect(true);
    account->setCurrency(store->currency);
    ASSERT_TRUE(balances->addObject(account));
    // Two failures in a row for one account: the second copy must replace the first under the same
    // name.
    for (const char* text : {"first", "second"}) {
        const std::string own = BaseProvider::getOfxLogFilePathForRequest();
        ASSERT_TRUE(files.writeAtomically(own, platform::bytesFromString(text)));
        DirectConnectError failure("HTTP error 500");
        failure.domain = "OFX_From_Server";
        failure.userInfo["reportData"] = "report";
        failure.userInfo["logPath"] = own;
        bank->outcomes[account->primaryKey()] = DirectConnectDownload{0, failure, own};
        balances->downloadOfxTransactionsForCashFlow(account);
        ASSERT_TRUE(account->updateError);
        // The error came in with the request's own path. The account's error must point to its
        // copy instead, because the request's file is removed.
        const std::string copy = account->updateError->userInfo.at("logPath");
        EXPECT_EQ(copy,
                  BaseProvider::documentsPath() + "/.OfxLog" + account->primaryKey() + ".txt");
        EXPECT_EQ(files.contentsAtPath(copy), platform::bytesFromString(text)); // the latest only
        EXPECT_FALSE(files.fileExistsAtPath(own));
    }
    // A successful download removes its own log too.
    const std::string own = BaseProvider::getOfxLogFilePathForRequest();
    ASSERT_TRUE(files.writeAtomically(own, platform::bytesFromString("ok")));
    bank->outcomes[account->primaryKey()] = DirectConnectDownload{1, std::nullopt, own};
    EXPECT_EQ(balances->downloadOfxTransactionsForCashFlow(account), 1);
    EXPECT_FALSE(files.fileExistsAtPath(own));

    // What a stopped program left is cleared at the next start; the accounts' logs stay.
    const std::string stale = BaseProvider::getOfxLogFilePathForRequest();
    ASSERT_TRUE(files.writeAtomically(stale, platform::bytesFromString("x")));
    ASSERT_TRUE(files.writeAtomically(BaseProvider::getOfxLogFilePath(false),
                                      platform::bytesFromString("x")));
    BaseProvider::removeStaleOfxLogs();
    EXPECT_FALSE(files.fileExistsAtPath(stale));
    EXPECT_FALSE(files.fileExistsAtPath(BaseProvider::getOfxLogFilePath(false)));
    // This copy was left by the second failure. It outlives both the successful download and the
    // cleanup.
    EXPECT_TRUE(files.fileExistsAtPath(BaseProvider::documentsPath() + "/.OfxLog" +
                                       account->primaryKey() + ".txt"));
}

TEST_F(AccountStatusTest, StartingDownloadsReportsOnceTheLastQueuedIsDone) {
    auto checking = connected("Checking", "secret");
    auto savings = connected("Savings", "secret");
    auto noPassword = connected("Brokerage", "");
    const std::string noData = localizedString("DirectConnectNoUpdateDataMessage");

    // No network: the alert, the text, no download.
    platform::Reachability::setOverride(false);
    balances->downloadOfxTransactionsForItem(checking);
    runUntilIdle();
    // The override is static and would affect the downloads below, so it is lifted again, but only
    // after the queue has run without a network.
    platform::Reachability::setOverride(true);
    EXPECT_EQ(bank->alerts, std::vector<std::string>{localizedString("NoInternetConnection")});
    EXPECT_EQ(delegate->texts, std::vector<std::string>{noData});
    EXPECT_TRUE(bank->downloaded.empty());

    // One account: with new rows the delegate is shown the account, without the text.
    bank->outcomes[checking->primaryKey()].countImportedTransaction = 3;
    balances->downloadOfxTransactionsForItem(checking);
    balances->downloadOfxTransactionsForItem(savings);
    runUntilIdle();
    // Whether the first of these two downloads reports depends on whether it finished before the
    // second was queued. The result is not fixed, so it is discarded.
    delegate->texts.clear();
    delegate->items.clear();
    {
        // Both queued before either runs: only the last one reports.
        auto writing = store->lockForWriting();
        // The write lock keeps both downloads waiting and is released at the closing brace, before
        // the queue is drained. Savings is last and has no new rows, so its text is the one
        // report, and the 3 rows of the checking account go unmentioned.
        balances->downloadOfxTransactionsForItem(checking);
        balances->downloadOfxTransactionsForItem(savings);
    }
    runUntilIdle();
    EXPECT_EQ(delegate->texts, std::vector<std::string>{noData});
    EXPECT_TRUE(delegate->items.empty());
    balances->downloadOfxTransactionsForItem(checking);
    runUntilIdle();
    EXPECT_EQ(delegate->items, std::vector<std::shared_ptr<Balance>>{checking});

    // Every connected account: the one without a password is asked for; one account received
    // data, so the delegate is shown that account after the observers reloaded.
    delegate->full = 0;
    delegate->items.clear();
    bank->downloaded.clear();
    // A null account means all connected accounts. The one without a password is left out of the
    // downloads and passed to requestPasswords, and the other two still run.
    balances->downloadOfxTransactionsForItem(nullptr);
    runUntilIdle();
    EXPECT_EQ(bank->askedFor, std::vector<std::shared_ptr<Balance>>{noPassword});
    EXPECT_EQ(bank->downloaded,
              (std::vector<std::string>{checking->primaryKey(), savings->primaryKey()}));
    EXPECT_EQ(delegate->items, std::vector<std::shared_ptr<Balance>>{checking});
    EXPECT_EQ(delegate->full, 1);

    // Now two accounts receive rows, 3 and 1, so there is no single account to show and the
    // delegate gets the general text.
    bank->outcomes[savings->primaryKey()].countImportedTransaction = 1;
    delegate->texts.clear();
    balances->downloadOfxTransactionsForItem(nullptr);
    runUntilIdle();
    EXPECT_EQ(delegate->texts,
              std::vector<std::string>{localizedString("DirectConnectUpdateDataMessage")});
}

TEST_F(AccountStatusTest, FirstDownloadAfterSwitchingOnBeginsAtOnceAndReportsLater) {
    auto account = connected("Checking", "secret");
    bank->outcomes[account->primaryKey()].countImportedTransaction = 4;
    delegate->full = 0;
    balances->downloadFirstOfxTransactionsForCashFlow(account);
    // Checked before the queue runs: the begin call must arrive within the call itself, while the
    // reload and the text come later.
    EXPECT_EQ(delegate->begun, 1);
    runUntilIdle();
    EXPECT_EQ(delegate->full, 1);
    // The text is expected here although a single account received rows, a case in which
    // downloadOfxTransactionsForItem shows the account instead.
    EXPECT_EQ(delegate->texts,
              std::vector<std::string>{localizedString("DirectConnectUpdateDataMessage")});
}

} // namespace
} // namespace ledrix::testing
