// The profile's settings file: defaults and keys of every table, which setters announce
// "UpdateSettings", the legacy repeat rule, record references, text dates and the damaged file.
#include "store/settings_handler.h"

#include "logic/reference/settings_lookup_logic.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/period_methods.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property_list.h"
#include "store/base_object.h"
#include "store/periodicity.h"
#include "store/transaction_type.h"
#include "support/device_settings.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace ledrix {
namespace {

using platform::PropertyListValue;

// Records by kind and key, without a database; the date rules are the logic's own.
class FakeLookup : public LogicSettingsLookup {
public:
    // Tests fill these maps by hand, and a key left out stands for a record that no longer exists.
    // The handler then sees a null record, which is how the tests below imitate deleted accounts
    // and categories.
    std::map<std::string, Record> categories, accounts, classes, payees;
    std::map<std::string, std::shared_ptr<TransactionType>> types;
    // Handed back as it stands, in this order. It is separate from `accounts`, so a test that
    // wants a cash account to resolve by key as well must enter it in both places.
    std::vector<Record> cash;

    // Uses `find` and not `operator[]`: the maps are const here, and a lookup must not leave an
    // empty record behind under a missing key. A miss answers a null pointer.
    static Record find(const std::map<std::string, Record>& records, const std::string& key) {
        auto found = records.find(key);
        return found == records.end() ? nullptr : found->second;
    }
    Record category(const std::shared_ptr<BaseProvider>&, const std::string& key) override {
        return find(categories, key);
    }
    Record account(const std::shared_ptr<BaseProvider>&, const std::string& key) override {
        return find(accounts, key);
    }
    Record classType(const std::shared_ptr<BaseProvider>&, const std::string& key) override {
        return find(classes, key);
    }
    Record payee(const std::shared_ptr<BaseProvider>&, const std::string& key) override {
        return find(payees, key);
    }
    // Searches its own map directly because the values are `TransactionType` pointers, which the
    // shared helper for plain records does not take. A miss answers null as well, which lets a
    // test reach the handler's fallback type.
    std::shared_ptr<TransactionType> transactionType(const std::shared_ptr<BaseProvider>&,
                                                     const std::string& key) override {
        auto found = types.find(key);
        return found == types.end() ? nullptr : found->second;
    }
    std::vector<Record> cashAccounts(const std::shared_ptr<BaseProvider>&) override { return cash; }
};

// Runs each test against its own temporary folder with the fake lookup installed and a counter on
// the "UpdateSettings" notice. A test usually calls a setter, then checks three things apart from
// each other: the getter, the file read back from disk, and the number of notices.
class SettingsHandlerTest : public test::PlatformTest {
protected:
    // The base fixture is set up first and the lookup is installed before a test creates a
    // handler. The observer names no particular sender, so notices from every handler a test opens
    // end up in the same counter.
    void SetUp() override {
        PlatformTest::SetUp();
        lookup = std::make_shared<FakeLookup>();
        setSettingsLookup(lookup);
        token = platform::NotificationCenter::defaultCenter().addObserverForName(
            "UpdateSettings", nullptr, nullptr,
            [this](const platform::Notification&) { ++notices; });
    }
    // The observer's lambda holds `this`, so it has to be removed before the fixture goes away.
    // The lookup is reset because it was installed through a free function and would otherwise
    // stay in place for later tests.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        setSettingsLookup(nullptr);
        PlatformTest::TearDown();
    }
    std::string file() const { return folder.path("SettingsData.plist"); }
    // Each call builds a new handler on the same path, so calling it again shows what really
    // reached the file and not what an earlier handler has in memory. The handler is held by a
    // unique pointer, which matters for deferred batches: they write at once for such a handler.
    std::unique_ptr<SettingsHandler> open() { return std::make_unique<SettingsHandler>(file()); }
    // The dictionary as the file holds it.
    platform::PropertyListDictionary onDisk() const {
        // The result is dereferenced without a check, so call this only once the file exists and
        // its root is a dictionary. Tests that expect no file ask the file manager instead.
        auto value = platform::readPropertyListFile(file());
        return *value.asDictionary();
    }
    // A record with nothing but a key. Two calls with the same key give two different objects, so
    // tests that compare records by pointer keep the object in a variable, while tests that look
    // at the stored key can create one on the spot.
    static std::shared_ptr<BaseObject> record(const std::string& key) {
        return std::make_shared<BaseObject>(key);
    }

    // Day boundaries and the offset in text dates depend on the time zone. Fixing it keeps
    // expected texts such as "2013-01-16 00:00:00 -0500" the same on every machine.
    ScopedTimeZone zone{"America/New_York"};
    test::TemporaryFolder folder;
    std::shared_ptr<FakeLookup> lookup;
    platform::NotificationCenter::ObserverToken token{};
    // Counts every notice since the last reset. Tests set it back to 0 after their preparation
    // steps, so that only the calls under test are counted.
    int notices = 0;
};

// Checks the answers of a handler whose file does not exist, group by group according to the
// expected value. The expected values live in the getters' fallbacks and not in a stored
// dictionary, which is why the last lines can demand that no file appeared.
TEST_F(SettingsHandlerTest, NewProfileAnswersEveryDefaultAndWritesNoFile) {
    auto settings = open();
    // The expected dates come from the same functions the handler's defaults are measured against,
    // so the test does not depend on the month in which it runs.
    Date monthBegin = PeriodMethods::defaultMonthBeginDate();
    Date monthEnd = PeriodMethods::defaultMonthEndDate();

    EXPECT_EQ(settings->filtrPeriod(), 2);
    EXPECT_EQ(settings->transactionFiltrPeriod(), 2);
    EXPECT_EQ(settings->budgetFiltrPeriod(), 2);
    EXPECT_EQ(settings->balancePeriodType(), 2);
    EXPECT_EQ(settings->searchType(), 1);
    EXPECT_EQ(settings->budgetIncomeSorting(), 5);
    EXPECT_EQ(settings->budgetOutcomeSorting(), 5);
    for (auto number :
         {settings->reportsGroup(), settings->reportsClearedType(), settings->exportClearedType(),
          settings->qifAccountType(), settings->qifDateFormatType(), settings->exportType(),
          settings->countDirectConnectButtonTap()}) {
        EXPECT_EQ(number, 0);
    }
    EXPECT_TRUE(settings->showNotPlanBudget());
    EXPECT_TRUE(settings->showCategoryListHint());
    EXPECT_TRUE(settings->showEmailMessage());
    EXPECT_TRUE(settings->showCalendar());
    EXPECT_TRUE(settings->showPayCueCalendar());
    EXPECT_TRUE(settings->showBalanceAdjasment());
    EXPECT_TRUE(settings->createBackupBeforeSync());
    for (bool off :
         {settings->showDeletedRecords(), settings->showPlanTransactions(),
          settings->showNotificationCountMessage(), settings->showNotificationPeriodicityMessage(),
          settings->openMoreSectionInTransaction(), settings->needReviewAppear(),
          settings->futureBalanceShowMergedData(), settings->showiCloudVersionWarning(),
          settings->showiCloudLabelTitle()}) {
        EXPECT_FALSE(off);
    }
    for (Date begin : {settings->periodBeginDate(), settings->transactionPeriodBeginDate(),
                       settings->budgetPeriodBeginDate(), settings->reportsBeginDate(),
                       settings->exportBeginDate()}) {
        EXPECT_EQ(begin, monthBegin);
    }
    for (Date end :
         {settings->periodEndDate(), settings->transactionPeriodEndDate(),
          settings->budgetPeriodEndDate(), settings->reportsEndDate(), settings->exportEndDate()}) {
        EXPECT_EQ(end, monthEnd);
    }
    // Records, texts, dates and lists have no default to invent: with nothing stored they come
    // back as null or as an empty optional, and both convert to false here.
    EXPECT_FALSE(settings->outcomeCategory());
    EXPECT_FALSE(settings->outcomeCategoryPrimaryKey());
    EXPECT_FALSE(settings->balance());
    EXPECT_FALSE(settings->reportsCashFlow());
    EXPECT_FALSE(settings->reportsCategory());
    EXPECT_FALSE(settings->futureBalanceArray());
    EXPECT_FALSE(settings->exportPayee());
    EXPECT_FALSE(settings->lastVersionNumber());
    EXPECT_FALSE(settings->dateOfFirstAskForReview());
    EXPECT_FALSE(settings->lastDirectConnectDateForCashFlowPK("ACCOUNT"));

    // Reading must have no side effects. A getter that stored its default would create the file or
    // raise a notice, and would also freeze today's default into the profile.
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(file()));
    EXPECT_EQ(notices, 0);
}

// Each row: a setter, the key it must write, the value it must store, and whether it announces.
struct SetterCase {
    // Goes into the trace message, so a failing check tells which row of the table it belongs to.
    const char* name;
    std::function<void(SettingsHandler&)> set;
    const char* key;
    // Compared as a whole property list value, so the kind counts and not just the content. The
    // row that clears the review date expects an empty text where a set date would be stored as a
    // date.
    PropertyListValue stored;
    // Has to be listed row by row, since related setters differ: the budget period's begin date
    // announces while its end date stays quiet.
    bool notifies;
};

// When a setter is added or its notice changes, a row here records the decision. The reports and
// export dates are absent because they are stored as text and have a test of their own further
// down.
TEST_F(SettingsHandlerTest, SettersWriteTheirKeysAndAnnounceAsListed) {
    // Every value here is new to an empty dictionary, so each setter has something to write. Even
    // the list kind 0 is written, because for that key an absent entry differs from a stored 0;
    // the balance kind treats the two alike and is tested separately.
    const std::vector<SetterCase> cases = {
        {"transaction kind", [](auto& s) { s.setTransactionFiltrPeriod(3); },
         "TransactionFiltrPeriod", 3, false},
        {"budget kind", [](auto& s) { s.setBudgetFiltrPeriod(1); }, "BudgetFiltrPeriod", 1, false},
        {"budget begin", [](auto& s) { s.setBudgetPeriodBeginDate(Date(1356998400)); },
         "BudgetPeriodBeginDate", Date(1356998400), true},
        {"budget end", [](auto& s) { s.setBudgetPeriodEndDate(Date(1359590400)); },
         "BudgetPeriodEndDate", Date(1359590400), false},
        {"list kind", [](auto& s) { s.setFiltrPeriod(0); }, "FiltrPeriod", 0, true},
        {"period begin", [](auto& s) { s.setPeriodBeginDate(Date(1356998400)); }, "PeriodBeginDate",
         Date(1356998400), true},
        {"search", [](auto& s) { s.setSearchType(2); }, "SearchType", 2, true},
        {"reports group", [](auto& s) { s.setReportsGroup(4); }, "ReportsGroup", 4, true},
        {"reports cleared", [](auto& s) { s.setReportsClearedType(1); }, "ReportsClearedType", 1,
         true},
        {"merged data", [](auto& s) { s.setFutureBalanceShowMergedData(true); },
         "FutureBalanceShowMergedData", true, false},
        {"export cleared", [](auto& s) { s.setExportClearedType(2); }, "ExportClearedType", 2,
         true},
        {"qif account", [](auto& s) { s.setQifAccountType(1); }, "QifAccountType", 1, false},
        {"qif date", [](auto& s) { s.setQifDateFormatType(1); }, "QIFDateFormatType", 1, false},
        {"export type", [](auto& s) { s.setExportType(2); }, "ExportType", 2, true},
        {"deleted records", [](auto& s) { s.setShowDeletedRecords(true); }, "ShowDeletedRecords",
         true, false},
        {"balance adjustment", [](auto& s) { s.setShowBalanceAdjasment(false); },
         "ShowBalanceAdjasment", false, true},
        {"plan transactions", [](auto& s) { s.setShowPlanTransactions(true); },
         "ShowPlanTransactions", true, true},
        {"email message", [](auto& s) { s.setShowEmailMessage(false); }, "ShowEmailMessage", false,
         true},
        {"calendar", [](auto& s) { s.setShowCalendar(false); }, "ShowCalendar", false, false},
        {"bills calendar", [](auto& s) { s.setShowPayCueCalendar(false); }, "ShowPayCueCalendar",
         false, false},
        {"more section", [](auto& s) { s.setOpenMoreSectionInTransaction(true); },
         "OpenMoreSectionInTransaction", true, false},
        {"direct connect taps", [](auto& s) { s.setCountDirectConnectButtonTap(7); },
         "CountDirectConnectButtonTap", 7, false},
        {"income sorting", [](auto& s) { s.setBudgetIncomeSorting(1); }, "BudgetIncomeSorting", 1,
         true},
        {"outcome sorting", [](auto& s) { s.setBudgetOutcomeSorting(2); }, "BudgetOutcomeSorting",
         2, true},
        {"version", [](auto& s) { s.setLastVersionNumber("3.1"); }, "LastVersionNumber", "3.1",
         false},
        {"bank list version", [](auto& s) { s.setLastUpdateBankInfoAppVersion("3.0"); },
         "LastUpdateBankInfoAppVersion", "3.0", false},
        {"statistics date", [](auto& s) { s.setDateSendStatoraStatistics(Date(1356998400)); },
         "DateSendStatoraStatistics", Date(1356998400), false},
        {"direct connect date",
         [](auto& s) { s.setLastDirectConnectDateForCashFlowPK(Date(1356998400), "ACC-1"); },
         "lastDirectConnectDateForCashFlowPKACC-1", Date(1356998400), false},
        {"review cleared", [](auto& s) { s.setDateOfFirstAskForReview(std::nullopt); },
         "dateOfFirstAskForReview", "", false},
        {"review flag", [](auto& s) { s.setNeedReviewAppear(true); }, "needReviewAppear", true,
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts without a file. Otherwise a key written by an earlier row would still be
        // there and could hide a setter that writes nothing.
        platform::FileManager::defaultManager().removeItemAtPath(file());
        auto settings = open();
        notices = 0;
        row.set(*settings);
        auto stored = onDisk();
        // An assertion and not an expectation, because the next line dereferences the entry. It
        // ends the whole test, so rows after a missing key are not run.
        ASSERT_TRUE(stored.find(row.key));
        EXPECT_EQ(*stored.find(row.key), row.stored);
        // An exact count, so a setter that announces twice fails just like one that forgets to
        // announce.
        EXPECT_EQ(notices, row.notifies ? 1 : 0);
    }
}

TEST_F(SettingsHandlerTest, ValuesSurviveReopeningInBothFileForms) {
    {
        // The inner scope ends this handler before the file is opened again, so the values checked
        // below can come only from disk.
        auto settings = open();
        settings->setBudgetIncomeSorting(2);
        settings->setShowCategoryListHint(false);
        // 1356998400 is midnight UTC on 1 January 2013, still 19:00 on 31 December in New York.
        // The expected value below is the very same moment, so a cut to the local day would be
        // noticed.
        settings->setTransactionPeriodBeginDate(Date(1356998400));
        settings->setReportsBeginDate(Date(1357066800));
    }
    auto reopened = open();
    EXPECT_EQ(reopened->budgetIncomeSorting(), 2);
    EXPECT_FALSE(reopened->showCategoryListHint());
    EXPECT_EQ(reopened->transactionPeriodBeginDate(), Date(1356998400));
    // The reports date loses its time of day on the way. 1357066800 is 14:00 in New York on 1
    // January 2013, and what comes back is the start of that day, 1357016400.
    EXPECT_EQ(reopened->reportsBeginDate(), PeriodMethods::calendarDate(Date(1357066800)));

    // An XML file (as another build may have written it) reads the same.
    platform::writePropertyListFile(file(), PropertyListValue(reopened->dictionary()),
                                    platform::PropertyListFormat::Xml);
    EXPECT_EQ(open()->budgetIncomeSorting(), 2);
}

// Covers what opening does with a file it cannot read: the old bytes are moved aside, the error is
// reported through `loadError`, and a usable new file takes its place.
TEST_F(SettingsHandlerTest, DamagedFileIsKeptAsideAndAFreshOneHoldsOnlyTheHint) {
    {
        // An earlier damaged copy is already in the way. The check on the kept contents below
        // shows that the newer damage replaces it.
        std::ofstream damaged(file() + ".damaged");
        damaged << "older damage";
    }
    {
        // The braces close the stream, so the text is flushed to the file before the handler reads
        // it.
        std::ofstream garbage(file());
        garbage << "this is not a property list";
    }
    auto settings = open();
    EXPECT_FALSE(settings->loadError().empty());
    // Differs from a new profile, where the hint defaults to true. After damage a stored false
    // overrides that default, while the sorting on the next line still answers its ordinary
    // default of 5.
    EXPECT_FALSE(settings->showCategoryListHint());
    EXPECT_EQ(settings->budgetIncomeSorting(), 5);
    auto fresh = onDisk();
    // Just one entry is expected: the other settings answer from their defaults and must not be
    // copied into the replacement file.
    EXPECT_EQ(fresh.size(), 1u);
    EXPECT_EQ(*fresh.find("ShowCategoryListHint"), PropertyListValue(false));

    auto kept = platform::FileManager::defaultManager().contentsAtPath(file() + ".damaged");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "this is not a property list");

    // A property list that is not a dictionary is damaged too.
    platform::writePropertyListFile(file(), PropertyListValue(platform::PropertyListArray{}),
                                    platform::PropertyListFormat::Xml);
    EXPECT_FALSE(open()->loadError().empty());
}

// Follows one value through a write that fails and a later one that succeeds. Memory is the
// authority in between: the getter already answers the new value, and the handler remembers that
// the file is behind.
TEST_F(SettingsHandlerTest, FailedWriteKeepsValuesAndTheNextWriteCarriesThem) {
    // The parent folder is never created, so there is nowhere to put the file and writing fails on
    // every platform without touching permissions.
    std::string blocked = folder.path("missing-folder/SettingsData.plist");
    SettingsHandler settings(blocked);
    settings.setBudgetIncomeSorting(3);
    EXPECT_EQ(settings.budgetIncomeSorting(), 3);
    EXPECT_EQ(notices, 0) << "a failed write announces nothing";
    EXPECT_FALSE(settings.saveData(true));

    // Points the same handler, with its values still in memory, at a path that can be written.
    // Setting 3 again would normally be skipped as unchanged; it is written here because the
    // earlier failure left it unsaved.
    settings.setPath(file());
    settings.setBudgetIncomeSorting(3);
    EXPECT_EQ(*onDisk().find("BudgetIncomeSorting"), PropertyListValue(3))
        << "the same value again still writes what the failed write left unsaved";
    settings.setBudgetOutcomeSorting(4);
    EXPECT_EQ(*onDisk().find("BudgetOutcomeSorting"), PropertyListValue(4));
    EXPECT_TRUE(settings.saveData(false));
}

TEST_F(SettingsHandlerTest, UnchangedValuesWriteNothingAndABatchWritesOnce) {
    // Deleting the file serves as a probe throughout this test. The handler keeps working from
    // memory, so the file coming back means that a write took place.
    auto& files = platform::FileManager::defaultManager();
    auto settings = open();
    settings->setSearchType(2);
    // Brings the handler to a known state first. The calls repeated below then carry values it
    // already holds, and the second account is a new object with the same key, so the key is what
    // decides whether something changed.
    settings->setBalance(record("ACC-1"));
    notices = 0;

    // The values already held, and the removal of an absent key: no write and no notice.
    files.removeItemAtPath(file());
    settings->setSearchType(2);
    settings->setBalance(record("ACC-1"));
    settings->setOutcomeCategoryPrimaryKey(std::nullopt);
    EXPECT_FALSE(files.fileExistsAtPath(file()));
    EXPECT_EQ(notices, 0);

    {
        BaseSettingsHandler::WriteBatch batch(*settings);
        settings->setSearchType(3);
        settings->setBalance(record("ACC-2"));
        {
            // The end of an inner batch neither writes nor announces while an outer one is open,
            // so code that batches its own setters can be called from inside another batch.
            BaseSettingsHandler::WriteBatch inner(*settings);
            settings->setQifAccountType(1);
        }
        EXPECT_FALSE(files.fileExistsAtPath(file())) << "held until the outermost batch ends";
        EXPECT_EQ(notices, 0);
    }
    auto stored = onDisk();
    EXPECT_EQ(*stored.find("SearchType"), PropertyListValue(3));
    EXPECT_EQ(*stored.find("CashFlowPrimaryKey"), PropertyListValue("ACC-2"));
    EXPECT_EQ(*stored.find("QifAccountType"), PropertyListValue(1));
    EXPECT_EQ(notices, 1) << "one notice for the batch, as one of its setters announces";

    // A batch of quiet setters announces nothing; a batch that changes nothing writes nothing.
    notices = 0;
    {
        BaseSettingsHandler::WriteBatch batch(*settings);
        // Moves from 1 to 2, so there is a real change to write. The setter is one of the quiet
        // ones, which is why the file is updated and the counter still stays at 0.
        settings->setQifAccountType(2);
    }
    EXPECT_EQ(*onDisk().find("QifAccountType"), PropertyListValue(2));
    EXPECT_EQ(notices, 0);
    files.removeItemAtPath(file());
    {
        BaseSettingsHandler::WriteBatch batch(*settings);
        // Both values equal what the earlier batch stored, so leaving this one finds nothing to
        // save. The announcing setter is silent too: a notice depends on a change and not on the
        // call.
        settings->setSearchType(3);
        settings->setBalance(record("ACC-2"));
    }
    EXPECT_FALSE(files.fileExistsAtPath(file()));
    EXPECT_EQ(notices, 0);
}

// A save's last choices: the write waits a moment and carries the changes of the saves that came
// meanwhile; the notice is not held back; an explicit flush or the handler's end writes at once.
TEST_F(SettingsHandlerTest, DeferredBatchesShareOneLaterWrite) {
    using Write = BaseSettingsHandler::WriteBatch::Write;
    auto& files = platform::FileManager::defaultManager();
    // Held by a shared pointer on purpose. A queued write has to reach the handler later, and
    // without shared ownership the batch would write at its end, as the last part of this test
    // shows.
    auto settings = std::make_shared<SettingsHandler>(file());
    notices = 0;
    {
        BaseSettingsHandler::WriteBatch batch(*settings, Write::Deferred);
        settings->setBalance(record("ACC-1"));
    }
    {
        BaseSettingsHandler::WriteBatch batch(*settings, Write::Deferred);
        settings->setSearchType(3);
        settings->setBalance(record("ACC-2"));
    }
    EXPECT_FALSE(files.fileExistsAtPath(file())) << "nothing written yet";
    EXPECT_TRUE(settings->hasPendingWrite());
    // The first batch holds just the quiet account setter and adds no notice. The second contains
    // the search type, which announces, so the total is one even though nothing has been written.
    EXPECT_EQ(notices, 1) << "the setter that announces still does, at its batch's end";
    // The queued write lands by itself, a moment later.
    advance(BaseSettingsHandler::kDeferredWriteDelay / 2);
    // Half the delay has passed, so the queued write is not yet due. The full delay added next
    // takes the clock to one and a half delays, safely beyond the due time.
    runUntilIdle();
    EXPECT_FALSE(files.fileExistsAtPath(file()));
    advance(BaseSettingsHandler::kDeferredWriteDelay);
    runUntilIdle();
    // Polls in real time, since the write may still be finishing after the queue has gone idle.
    // The limit is 400 rounds of 10 ms, about 4 seconds, after which the assertion below fails
    // instead of the test hanging.
    for (int wait = 0; wait < 400 && settings->hasPendingWrite(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(settings->hasPendingWrite());
    EXPECT_EQ(*onDisk().find("CashFlowPrimaryKey"), PropertyListValue("ACC-2"));
    EXPECT_EQ(*onDisk().find("SearchType"), PropertyListValue(3));

    // Flushed on demand, and by the handler's end before the queued write runs.
    {
        BaseSettingsHandler::WriteBatch batch(*settings, Write::Deferred);
        settings->setSearchType(4);
    }
    // Writes without advancing the clock and reports success, so a caller that needs the file up
    // to date does not have to wait for the delay.
    EXPECT_TRUE(settings->flushPendingWrite());
    EXPECT_EQ(*onDisk().find("SearchType"), PropertyListValue(4));
    {
        BaseSettingsHandler::WriteBatch batch(*settings, Write::Deferred);
        settings->setSearchType(5);
    }
    // Drops the last owner while the write is still queued. The value 5 must be in the file right
    // afterwards, so the handler saves what is pending as it ends.
    settings.reset();
    EXPECT_EQ(*onDisk().find("SearchType"), PropertyListValue(5));

    // A handler no shared pointer holds cannot be reached later: it writes at the batch's end.
    auto owned = open();
    {
        BaseSettingsHandler::WriteBatch batch(*owned, Write::Deferred);
        owned->setSearchType(6);
    }
    EXPECT_EQ(*onDisk().find("SearchType"), PropertyListValue(6));
}

// A save's last choices in one call leave the dictionary, the file and the queued write exactly as
// the three setters in a deferred batch leave them, from every starting point; choices the file
// holds already cost no write at all.
TEST_F(SettingsHandlerTest, LastChoicesInOneCallAreTheSettersInADeferredBatch) {
    using Write = BaseSettingsHandler::WriteBatch::Write;
    using Setter = void (BaseSettingsHandler::*)(const BaseSettingsHandler::Record&);
    // Maps a stored key to the setter that writes it, so the reference run can pick the setter
    // from the same key that `setLastChoices` receives. `at` throws for a key not listed, so a new
    // category key used in a case needs an entry here.
    const std::map<std::string, Setter> categorySetters = {
        {"OutcomeCategoryPrimaryKey", &BaseSettingsHandler::setOutcomeCategory},
        {"IncomeCategoryPrimaryKey", &BaseSettingsHandler::setIncomeCategory},
        {"PaidAssetsCategoryPrimaryKey", &BaseSettingsHandler::setPaidAssetsCategory},
        {"SaleAssetsCategoryPrimaryKey", &BaseSettingsHandler::setSaleAssetsCategory},
        {"PaidLiabilitiesCategoryPrimaryKey", &BaseSettingsHandler::setPaidLiabilitiesCategory},
        {"SaleLiabilitiesCategoryPrimaryKey", &BaseSettingsHandler::setSaleLiabilitiesCategory},
    };
    // Real `TransactionType` objects are needed, because a plain record in that place is ignored
    // by the setter. One of the cases relies on exactly that.
    const BaseSettingsHandler::Record expense = std::make_shared<TransactionType>("TYPE-EXPENSE");
    const BaseSettingsHandler::Record income = std::make_shared<TransactionType>("TYPE-INCOME");
    // A starting dictionary in which every choice is already made. The unrelated search type comes
    // first, so the comparison also notices if another entry is lost or moved.
    const platform::PropertyListDictionary held = {
        {"SearchType", PropertyListValue(3)},
        {"TransactionType", PropertyListValue("TYPE-EXPENSE")},
        {"OutcomeCategoryPrimaryKey", PropertyListValue("CAT-FOOD")},
        {"CashFlowPrimaryKey", PropertyListValue("ACC-CASH")},
    };
    // One starting point and one set of choices, run once through the separate setters and once
    // through the single call. The flags at the end describe the surroundings and the expected
    // write, and default to the common case: saved values, no outer batch, one write.
    struct Case {
        const char* what;
        platform::PropertyListDictionary start;
        BaseSettingsHandler::Record type;
        std::string categorySetting; // empty: the type keeps no category
        BaseSettingsHandler::Record category, account;
        bool unsavedBefore = false;  // values in memory the file does not hold yet
        bool insideNowBatch = false; // the call runs inside a batch that writes at its end
        bool writes = true;          // a write is queued (or made by the enclosing batch)
    };
    // Missing category and missing account behave differently, and the cases pin both. A null
    // category removes the held key, while a null account leaves it alone; a record with an empty
    // key removes the held entry in either place.
    const std::vector<Case> cases = {
        {"a new file", {}, expense, "OutcomeCategoryPrimaryKey", record("CAT-FOOD"),
         record("ACC-CASH")},
        {"every choice held already", held, expense, "OutcomeCategoryPrimaryKey",
         record("CAT-FOOD"), record("ACC-CASH"), false, false, false},
        {"another category only", held, expense, "OutcomeCategoryPrimaryKey", record("CAT-RENT"),
         record("ACC-CASH")},
        {"another type and its own category kept beside", held, income,
         "IncomeCategoryPrimaryKey", record("CAT-SALARY"), record("ACC-CASH")},
        {"no category removes the held one", held, expense, "OutcomeCategoryPrimaryKey", nullptr,
         record("ACC-CASH")},
        {"a category without a key removes the held one", held, expense,
         "OutcomeCategoryPrimaryKey", record(""), record("ACC-CASH")},
        {"no account keeps the held one", held, expense, "OutcomeCategoryPrimaryKey",
         record("CAT-FOOD"), nullptr, false, false, false},
        {"an account without a key removes the held one", held, expense,
         "OutcomeCategoryPrimaryKey", record("CAT-FOOD"), record("")},
        {"a type that is no transaction type is ignored", held, record("NOT-A-TYPE"),
         "OutcomeCategoryPrimaryKey", record("CAT-FOOD"), record("ACC-CASH"), false, false,
         false},
        {"a transfer keeps no category", held, expense, "", record("CAT-RENT"),
         record("ACC-CARD")},
        {"a held key of another kind of value is replaced",
         {{"CashFlowPrimaryKey", PropertyListValue(7)}}, expense,
         "SaleLiabilitiesCategoryPrimaryKey", record("CAT-LOAN"), record("7")},
        {"held choices with values still unsaved", held, expense, "OutcomeCategoryPrimaryKey",
         record("CAT-FOOD"), record("ACC-CASH"), true},
        {"inside a batch that writes at its end", held, expense, "OutcomeCategoryPrimaryKey",
         record("CAT-RENT"), record("ACC-CARD"), false, true},
    };
    // Copies the entries into a vector in iteration order, so that `==` compares their order as
    // well as their contents.
    auto entries = [](const platform::PropertyListDictionary& dictionary) {
        return std::vector<platform::PropertyListDictionary::Entry>(dictionary.begin(),
                                                                    dictionary.end());
    };
    auto& files = platform::FileManager::defaultManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string setterFile = folder.path("setters.plist");
        const std::string oneCallFile = folder.path("one-call.plist");
        struct Outcome {
            std::vector<platform::PropertyListDictionary::Entry> entries;
            bool pending = false;
            bool touchedFile = false;
            std::vector<platform::PropertyListDictionary::Entry> onDisk;
        };
        // Prepares a handler, performs one way of saving and records what it left behind. Both
        // ways pass through the same steps, so a difference in the outcome can come only from
        // `save`.
        auto run = [&](const std::string& path, const std::function<void(SettingsHandler&)>& save) {
            files.removeItemAtPath(path);
            auto settings = std::make_shared<SettingsHandler>(path);
            settings->setDictionary(c.start);
            // Saves the starting values first, so nothing counts as unsaved when the choices are
            // made. Without it, a case that changes nothing would still write because of the
            // preparation.
            EXPECT_TRUE(settings->saveData(false));
            // Setting the path makes the values in memory count as unsaved, even when the path is
            // the same. The held choices then still cost a write in the case that asks for it.
            if (c.unsavedBefore)
                settings->setPath(path);
            files.removeItemAtPath(path); // a write shows as the file coming back
            {
                // An optional lets the outer batch exist just for the case that needs it. It ends
                // at the closing brace, so its write is done before the outcome is taken.
                std::optional<BaseSettingsHandler::WriteBatch> outer;
                if (c.insideNowBatch)
                    outer.emplace(*settings, Write::Now);
                save(*settings);
                if (c.insideNowBatch) {
                    EXPECT_FALSE(settings->hasPendingWrite()) << "nothing queued inside a batch";
                    EXPECT_FALSE(files.fileExistsAtPath(path)) << "held for the outer batch";
                }
            }
            // The pending state is read before the flush below, which would clear it.
            Outcome outcome{entries(settings->dictionary()), settings->hasPendingWrite(),
                            false, {}};
            EXPECT_TRUE(settings->flushPendingWrite());
            // Checked after the flush, so a queued write and one made by the outer batch both show
            // as a file. If nothing was due, the flush leaves the file missing.
            outcome.touchedFile = files.fileExistsAtPath(path);
            if (outcome.touchedFile)
                outcome.onDisk = entries(*platform::readPropertyListFile(path).asDictionary());
            return outcome;
        };
        // The reference result: the three setters in a deferred batch, as a caller would write
        // them by hand.
        const Outcome setters = run(setterFile, [&](SettingsHandler& settings) {
            BaseSettingsHandler::WriteBatch batch(settings, Write::Deferred);
            settings.setTransactionType(c.type);
            // An empty setting name means that the type keeps no category, so the category record
            // is not passed on at all and a held category key stays as it is.
            if (!c.categorySetting.empty())
                (settings.*categorySetters.at(c.categorySetting))(c.category);
            // Skips the setter for a null account, matching the single call, where no account
            // means that the held one is kept.
            if (c.account)
                settings.setBalance(c.account);
        });
        const Outcome oneCall = run(oneCallFile, [&](SettingsHandler& settings) {
            settings.setLastChoices(c.type, c.categorySetting, c.category, c.account);
        });
        EXPECT_EQ(oneCall.entries, setters.entries) << "the same entries in the same order";
        // With no write the deleted file stays missing and its recorded entries are empty, so this
        // comparison makes sense only when a file came back.
        if (oneCall.touchedFile) {
            EXPECT_EQ(oneCall.onDisk, oneCall.entries) << "the file holds what memory holds";
        }
        EXPECT_EQ(oneCall.pending, setters.pending);
        EXPECT_EQ(oneCall.touchedFile, setters.touchedFile);
        EXPECT_EQ(oneCall.touchedFile, c.writes);
        // Inside the outer batch the write belongs to that batch, so nothing is queued even though
        // a write happens. For example, that case has `writes` true and still expects `pending` to
        // be false.
        EXPECT_EQ(oneCall.pending, c.writes && !c.insideNowBatch);
    }
    // Checked once for the whole table, so neither way of saving, in none of the cases, may raise
    // a notice.
    EXPECT_EQ(notices, 0) << "the last choices are quiet";
}

TEST_F(SettingsHandlerTest, AnnouncementRulesOfPeriodsAndBalanceKind) {
    auto settings = open();
    // The period screens set kind, begin and end: one notice for a budget period change.
    settings->setBudgetFiltrPeriod(4);
    // Of the three budget setters the begin date alone announces. Code that changes a whole period
    // should keep setting it; a change to just the kind or the end date reaches no observer.
    settings->setBudgetPeriodBeginDate(Date(1356998400));
    settings->setBudgetPeriodEndDate(Date(1359590400));
    EXPECT_EQ(notices, 1);

    notices = 0;
    // For these dates a missing value means no change, so the stored begin date survives. The text
    // dates of the export behave otherwise and are overwritten with an empty text.
    settings->setBudgetPeriodBeginDate(std::nullopt);
    settings->setPeriodEndDate(std::nullopt);
    EXPECT_EQ(notices, 0) << "no date is ignored";
    EXPECT_EQ(settings->budgetPeriodBeginDate(), Date(1356998400));

    // An absent balance kind counts as 0: setting 0 writes nothing, yet the getter answers 2.
    platform::FileManager::defaultManager().removeItemAtPath(file());
    auto fresh = open();
    notices = 0;
    fresh->setBalancePeriodType(0);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExistsAtPath(file()));
    EXPECT_EQ(fresh->balancePeriodType(), 2);
    // The first call goes from nothing stored to 1, writes and announces. The second finds 1
    // already held and does neither, which leaves the count at one.
    fresh->setBalancePeriodType(1);
    fresh->setBalancePeriodType(1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(fresh->balancePeriodType(), 1);
}

// Covers both forms of the repeat rule: a single number found in old files, which is translated on
// reading, and the full rule, which is written and read back.
TEST_F(SettingsHandlerTest, RepeatRuleAndItsLegacyNumber) {
    struct Case {
        const char* name;
        // The number under "PeriodicityType" in an old file. No value means that the key is left
        // out altogether, which gives the monthly default and not the weekly rule of a stored 0.
        std::optional<std::int64_t> legacy;
        std::int32_t type;
        bool custom;
        std::int32_t count;
    };
    // The numbers are not simply units. 0 and 1 both give a plain weekly rule, and 3 becomes a
    // custom rule with a count of 2, that is, every two weeks.
    const Case cases[] = {
        {"nothing stored", std::nullopt, Periodicity::kMonthly, false, 1},
        {"old 0", 0, Periodicity::kWeekly, false, 1},
        {"old 1", 1, Periodicity::kWeekly, false, 1},
        {"old 3 is fortnightly", 3, Periodicity::kWeekly, true, 2},
        {"old 5 is its unit", 5, Periodicity::kYearly, false, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        platform::PropertyListDictionary stored;
        if (row.legacy) {
            stored.set("PeriodicityType", *row.legacy);
        }
        // Written directly to disk and not through a handler, because the handler's own setter
        // never produces this old key.
        platform::writePropertyListFile(file(), PropertyListValue(stored),
                                        platform::PropertyListFormat::Binary);
        auto rule = open()->periodicityType();
        EXPECT_EQ(rule->periodicityType(), row.type);
        EXPECT_EQ(rule->isCustom(), row.custom);
        EXPECT_EQ(rule->count(), row.count);
    }

    platform::FileManager::defaultManager().removeItemAtPath(file());
    auto settings = open();
    Periodicity everyThreeMonths;
    // Type, custom flag and count must survive together: losing the flag would turn every three
    // months into a plain monthly rule.
    everyThreeMonths.setPeriodicityType(Periodicity::kMonthly);
    everyThreeMonths.setIsCustom(true);
    everyThreeMonths.setCount(3);
    settings->setPeriodicityType(everyThreeMonths);
    auto back = open()->periodicityType();
    EXPECT_EQ(back->periodicityType(), Periodicity::kMonthly);
    EXPECT_TRUE(back->isCustom());
    EXPECT_EQ(back->count(), 3);

    Periodicity weeklyWithCount;
    weeklyWithCount.setPeriodicityType(Periodicity::kWeekly);
    weeklyWithCount.setCount(4); // not custom: the count is not kept
    settings->setPeriodicityType(weeklyWithCount);
    EXPECT_EQ(open()->periodicityType()->count(), 1);
    EXPECT_FALSE(onDisk().contains("PeriodicityType")) << "never written at the top level";
}

// The settings keep keys, not records, and each getter resolves the key anew through the lookup. A
// record that disappears later therefore changes the answer without a change in the file.
TEST_F(SettingsHandlerTest, ReferencesResolveThroughTheLogic) {
    auto food = record("CAT-FOOD");
    lookup->categories["CAT-FOOD"] = food;
    auto expense = std::make_shared<TransactionType>(
        std::string(BaseSettingsHandler::kExpenseTransactionTypeKey));
    auto income = std::make_shared<TransactionType>("INCOME-KEY");
    // The fallback type is itself found through the lookup, so it has to be entered here before
    // the checks with nothing stored or an unknown key can answer it.
    lookup->types[std::string(BaseSettingsHandler::kExpenseTransactionTypeKey)] = expense;
    lookup->types["INCOME-KEY"] = income;

    auto settings = open();
    settings->setOutcomeCategory(food);
    EXPECT_EQ(settings->outcomeCategory(), food);
    EXPECT_EQ(settings->outcomeCategoryPrimaryKey(), "CAT-FOOD");
    // Setting the key directly takes it without asking the lookup, so a key with no category can
    // be stored. The key getter would still answer it, while the record getter answers null.
    settings->setOutcomeCategoryPrimaryKey("CAT-GONE");
    EXPECT_FALSE(settings->outcomeCategory()) << "a key that matches no category";
    settings->setOutcomeCategory(nullptr);
    EXPECT_FALSE(onDisk().contains("OutcomeCategoryPrimaryKey"));
    settings->setSaleLiabilitiesCategory(food);
    EXPECT_EQ(settings->saleLiabilitiesCategory(), food);

    EXPECT_EQ(settings->transactionType(), expense) << "nothing stored";
    settings->setTransactionType(income);
    EXPECT_EQ(settings->transactionType(), income);
    settings->setTransactionType(food); // not a transaction type: ignored
    EXPECT_EQ(*onDisk().find("TransactionType"), PropertyListValue("INCOME-KEY"));
    // The stored key stays "INCOME-KEY"; only the lookup forgets it. The getter then falls back to
    // the expense type instead of answering null.
    lookup->types.erase("INCOME-KEY");
    EXPECT_EQ(settings->transactionType(), expense) << "a key that matches no type";

    EXPECT_EQ(BaseSettingsHandler::categoryKeyForTypeIdentifier(0), "OutcomeCategoryPrimaryKey");
    EXPECT_EQ(BaseSettingsHandler::categoryKeyForTypeIdentifier(6),
              "SaleLiabilitiesCategoryPrimaryKey");
    // Identifiers without a category setting answer no key, both inside the range, as 2 does, and
    // beyond it, as 7 does. A caller has to check before using the result.
    EXPECT_FALSE(BaseSettingsHandler::categoryKeyForTypeIdentifier(2));
    EXPECT_FALSE(BaseSettingsHandler::categoryKeyForTypeIdentifier(7));
}

TEST_F(SettingsHandlerTest, ReportListsSkipMissingRecordsAndMirrorTheFutureBalance) {
    auto cash = record("ACC-CASH"), card = record("ACC-CARD"), gone = record("ACC-GONE");
    // `gone` is left out of the lookup on purpose, so its key can be stored but not resolved.
    lookup->accounts = {{"ACC-CASH", cash}, {"ACC-CARD", card}};
    auto settings = open();

    settings->setReportsCashFlow({cash, gone, card});
    EXPECT_EQ(notices, 1);
    // Three keys are stored and two records come back in their original order. The missing one is
    // skipped on reading and stays in the file, so it would show up again if its account did.
    EXPECT_EQ(settings->reportsCashFlow(), (std::vector<std::shared_ptr<BaseObject>>{cash, card}));
    EXPECT_EQ(settings->futureBalanceArray(), settings->reportsCashFlow());
    EXPECT_EQ(onDisk().find("ReportsCashFlow")->asArray()->size(), 3u);

    // Type, category, class and payee lists answer an empty list when nothing is found;
    // account lists answer none.
    settings->setReportsCategory({record("CAT-GONE")});
    // First makes sure that there is a list at all, then that it is empty. The two answers mean
    // different things here, and the next line may not dereference a missing list.
    ASSERT_TRUE(settings->reportsCategory());
    EXPECT_TRUE(settings->reportsCategory()->empty());
    settings->setExportCashFlow({gone});
    EXPECT_FALSE(settings->exportCashFlow());
}

TEST_F(SettingsHandlerTest, FutureBalanceEditsStartFromTheCashAccounts) {
    auto cash = record("ACC-CASH"), card = record("ACC-CARD"), loan = record("ACC-LOAN");
    lookup->accounts = {{"ACC-CASH", cash}, {"ACC-CARD", card}, {"ACC-LOAN", loan}};
    lookup->cash = {cash, card};
    auto settings = open();

    // No list is stored yet, so the edit starts from the cash accounts: cash and card without cash
    // leaves card. Starting from an empty list would leave nothing.
    settings->futureBalanceArrayRemoveItem(cash);
    EXPECT_EQ(settings->futureBalanceArray(), (std::vector<std::shared_ptr<BaseObject>>{card}));
    settings->futureBalanceArrayAddItem(loan);
    // Adding does not look for duplicates, so the loan appears twice in the expected list. The
    // null account added next is ignored.
    settings->futureBalanceArrayAddItem(loan);
    settings->futureBalanceArrayAddItem(nullptr);
    EXPECT_EQ(settings->futureBalanceArray(),
              (std::vector<std::shared_ptr<BaseObject>>{card, loan, loan}));
}

TEST_F(SettingsHandlerTest, TextDatesReadBothFormsAndFallBackToTheMonth) {
    auto settings = open();
    Date noonUtc(1358337600); // 2013-01-16 12:00 UTC, 07:00 in New York
    // The setter cuts the moment to the local day and stores it as text: 07:00 in New York becomes
    // midnight of 16 January with the offset -0500.
    settings->setReportsBeginDate(noonUtc);
    auto stored = onDisk();
    // Confirms that the entry is text and not a date value before the next line dereferences it.
    ASSERT_TRUE(stored.find("ReportsBeginDate")->asString());
    const std::string text = *stored.find("ReportsBeginDate")->asString();
    EXPECT_EQ(text, DateWithString::description(PeriodMethods::calendarDate(noonUtc)));
    EXPECT_EQ(text, "2013-01-16 00:00:00 -0500");

    struct Case {
        const char* name;
        const char* text;
        Date expected;
    };
    // The UTC text names 07:00 in New York, so it gives the start of the same local day. Empty and
    // unreadable texts both fall back to the beginning of the month and not to an error.
    const Case cases[] = {
        {"written in UTC by older files", "2013-01-16 12:00:00 +0000",
         PeriodMethods::calendarDate(noonUtc)},
        {"empty text", "", PeriodMethods::defaultMonthBeginDate()},
        {"unreadable", "sixteenth of January", PeriodMethods::defaultMonthBeginDate()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Works on a copy of the dictionary and puts it back whole, which gets a raw text past the
        // setter that would have formatted it.
        auto dictionary = settings->dictionary();
        dictionary.set("ReportsBeginDate", row.text);
        settings->setDictionary(dictionary);
        EXPECT_EQ(settings->reportsBeginDate(), row.expected);
    }
    // Here no date is stored as an empty text, and the getter reads that as the default end of the
    // month.
    settings->setExportEndDate(std::nullopt);
    EXPECT_EQ(*onDisk().find("ExportEndDate"), PropertyListValue(""));
    EXPECT_EQ(settings->exportEndDate(), PeriodMethods::defaultMonthEndDate());
}

TEST_F(SettingsHandlerTest, ReviewDateAndDayCounts) {
    auto settings = open();
    settings->setDateOfFirstAskForReview(Date(1356998400));
    EXPECT_EQ(settings->dateOfFirstAskForReview(), Date(1356998400));
    settings->setDateOfFirstAskForReview(std::nullopt);
    EXPECT_FALSE(settings->dateOfFirstAskForReview()) << "the empty text is not a date";

    Date first(1356998400); // 2013-01-01 00:00 New York
    // Both end days count: two moments an hour apart on the same day make 1 day, and moments 30
    // days apart make 31. The budget period below follows the same rule, with 6 days between its
    // ends giving 7.
    EXPECT_EQ(settings->periodLenght(first, first.addingTimeInterval(3600)), 1);
    EXPECT_EQ(settings->periodLenght(first, first.addingTimeInterval(30 * 86400)), 31);
    settings->setBudgetPeriodBeginDate(first);
    settings->setBudgetPeriodEndDate(first.addingTimeInterval(6 * 86400));
    EXPECT_EQ(settings->budgetPeriodLenght(), 7);

    EXPECT_EQ(BaseSettingsHandler::convertFiltrType(0), 16u);
    EXPECT_EQ(BaseSettingsHandler::convertFiltrType(1), 256u);
    EXPECT_EQ(BaseSettingsHandler::convertFiltrType(2), 8u);
    EXPECT_EQ(BaseSettingsHandler::convertFiltrType(3), 4u);
    EXPECT_EQ(BaseSettingsHandler::convertFiltrType(4), 2147483647u);
}

// The base class and `SettingsHandler` treat the transaction period differently. The base cuts the
// date to its day and announces; the other keeps the exact moment and stays quiet, so code holding
// a base reference should not assume either behaviour.
TEST_F(SettingsHandlerTest, BaseTransactionPeriodPassesThroughTheDayAndAnnounces) {
    BaseSettingsHandler base(file());
    base.setTransactionPeriodBeginDate(Date(1358348400)); // 10:00 New York
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(base.transactionPeriodBeginDate(), PeriodMethods::calendarDate(Date(1358348400)));

    SettingsHandler handler(file());
    notices = 0;
    handler.setTransactionPeriodEndDate(Date(1358348400));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(handler.transactionPeriodEndDate(), Date(1358348400)) << "kept unchanged";
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// Stands outside the fixture, so there is no observer and no shared counter for the threads to
// touch. The setter used is one of the quiet ones.
TEST(SettingsHandlerThreads, WritersOnSeveralThreadsLoseNoValue) {
    test::TemporaryFolder folder;
    SettingsHandler settings(folder.path("SettingsData.plist"));
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        // Takes the thread number by value, because the loop variable changes while the threads
        // run. The handler is taken by reference and outlives them, as they are joined before it
        // goes out of scope.
        writers.emplace_back([&settings, thread] {
            for (int step = 0; step < 10; ++step) {
                // Each thread keeps to its own key, so the final value is known whatever the
                // interleaving: the last step stores 1356998400 + 9 = 1356998409.
                settings.setLastDirectConnectDateForCashFlowPK(Date(1356998400 + step),
                                                               "ACC-" + std::to_string(thread));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Reads the file with a second handler. A save that wrote an outdated dictionary over a newer
    // one would show here as a missing or older date, even if the first handler's memory were
    // correct.
    SettingsHandler reopened(folder.path("SettingsData.plist"));
    for (int thread = 0; thread < 4; ++thread) {
        EXPECT_EQ(reopened.lastDirectConnectDateForCashFlowPK("ACC-" + std::to_string(thread)),
                  Date(1356998409));
    }
}

} // namespace
} // namespace ledrix
