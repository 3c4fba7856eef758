/*
 * Builds and takes down the profile that the budget tests run on, and gives them short ways to
 * fill it and read it back. Categories and plan lines pass through their logics, so the rules of a
 * real save apply, while accounts and transactions are inserted as plain rows. SetUp also installs
 * process-wide state, namely the store host, the settings lookup and the default settings handler,
 * and TearDown has to clear it before the base fixture ends. Plan lines can be read back as short
 * texts, which lets a test compare a whole list at once.
 */
#include "logic/budget_test_support.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ledrix::testing {

void BudgetTest::SetUp() {
    ReferenceTest::SetUp();
    // The recorder is kept in a member as well as installed as the host, so a test can read the
    // alerts raised while it ran.
    host = std::make_shared<AlertRecorder>();
    setStoreHost(host);
    ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
    ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
    categories = store->getLogicForType<Categories>();
    plans = store->getLogicForType<PlanItem>();
    installLogicSettingsLookup();
    // The handler is given the store, so it is built after the base SetUp has made one, and it
    // becomes the default only once it is complete.
    settings = std::make_shared<BaseSettingsHandler>(folder.path("SettingsData.plist"), store);
    BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
}

// Undoes SetUp in reverse: the handler, the lookup and the host are cleared while the store they
// work with still exists, and nothing of them is left for the next test.
void BudgetTest::TearDown() {
    BaseSettingsHandler::setDefaultBaseSettingHandler({});
    setSettingsLookup(nullptr);
    setStoreHost(nullptr);
    ReferenceTest::TearDown();
}

std::shared_ptr<Categories> BudgetTest::addCategory(const std::string& name, std::int32_t flowType,
                                                    const std::shared_ptr<Categories>& parent,
                                                    const std::shared_ptr<Currency>& currency) {
    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setFlowType(flowType);
    category->setParentCategory(parent);
    category->setCurrency(currency);
    EXPECT_EQ(categories->saveCategory(category, false), CategoryLogic::kSaved) << name;
    // The category is looked up again by its key, so callers hold the record the logic gives out
    // and not merely the one filled here. Tests rely on this when they compare pointers or read
    // figures from the category after a list was computed.
    return categories->category(category->primaryKey());
}

std::string BudgetTest::addAccount(const std::string& name, std::int32_t kind,
                                   const std::string& currency) {
    std::string key = BaseObject::generateNewPrimaryKey();
    // Only these four columns are written; the rest keep the defaults of the table. The values
    // must be bound in the order of the column list.
    Statement insert = store->prepareUncachedStatement(
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`) "
        "VALUES (?, ?, ?, ?)");
    sqliteBindValues(insert, {key, name, kind, currency});
    EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE);
    return key;
}

std::string BudgetTest::addTransaction(const Row& row) {
    std::string key = BaseObject::generateNewPrimaryKey();
    Statement insert = store->prepareUncachedStatement(
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionTypePrimaryKey`, "
        "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
        "`transactionClassType`, `isCleared`, `isDeleted`, `classTypePrimaryKey`, "
        "`payeePrimaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The thirteen values follow the column list one by one, so a new column needs its place in
    // both. The date is cut to whole seconds, the flags become 1 or 0, and a type identifier
    // without a key is stored as an empty text.
    sqliteBindValues(insert,
                     {key, row.sum, static_cast<std::int64_t>(timeInterval(row.date)),
                      TransactionType::primaryKeyForIndentifier(row.type).value_or(""), row.account,
                      row.secondAccount, row.secondSum, row.category, row.classType,
                      row.cleared ? 1 : 0, row.deleted ? 1 : 0, row.classKey, row.payeeKey});
    EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE) << store->lastErrorMessage();
    return key;
}

std::string BudgetTest::addTransaction(std::int32_t type, double sum, platform::Date date,
                                       const std::string& account, const std::string& category,
                                       const std::function<void(Row&)>& more) {
    Row row;
    row.type = type;
    row.sum = sum;
    row.date = date;
    row.account = account;
    row.category = category;
    // The callback runs after the named arguments are set, so it may replace them as well as fill
    // the other fields. An empty function is skipped.
    if (more) {
        more(row);
    }
    return addTransaction(row);
}

std::shared_ptr<Periodicity> BudgetTest::rule(std::int32_t type, int count) const {
    auto made = std::make_shared<Periodicity>();
    made->setPeriodicityType(type);
    made->setCount(count);
    // A count above one makes the rule custom: monthly with a count of 3 is a custom three-month
    // rule, while a count of 1 stays the plain monthly one. The rule is only built here, not
    // stored.
    made->setIsCustom(count > 1);
    return made;
}

bool BudgetTest::save(const std::shared_ptr<Categories>& category, const LineSpec& spec,
                      const SyncWriteOptions& options) {
    auto line = std::make_shared<PlanItem>();
    // The line is made anew for each call and is always in the store's default currency, whatever
    // currency the category has.
    return plans->savePlanItem(line, category, spec.sum, nullptr, nullptr, store->currency,
                               spec.begin, spec.end, *rule(spec.type, spec.count), options);
}

std::string monthDay(platform::Date date) {
    auto c = platform::Calendar::currentCalendar().components(
        platform::CalendarUnit::month | platform::CalendarUnit::day, date);
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d", c.month.value_or(0), c.day.value_or(0));
    return text;
}

std::vector<std::string> BudgetTest::lines(const std::string& categoryKey, bool isIncome) {
    std::vector<std::string> described;
    Statement statement = store->prepareUncachedStatement(
        "SELECT `sum`, `beginDate`, `endDate` FROM `planItem` WHERE `parentPrimaryKey`=? AND "
        "`isIncome`=? ORDER BY `beginDate`");
    sqliteBindValues(statement, {categoryKey, isIncome ? 1 : 0});
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        char sum[32];
        // Six significant digits are kept, so 300 reads "300" but 1234567 would read
        // "1.23457e+06"; expected texts should use short sums.
        std::snprintf(sum, sizeof sum, "%g", sqliteColumnDouble(statement, 0));
        auto end = dateWithTimeInterval(sqliteColumnDouble(statement, 2));
        // A line needs a begin date, because it is dereferenced without a check, while a missing
        // end becomes "open". A line of 300 from 1 January without end reads "300 01-01..open".
        described.push_back(std::string(sum) + " " +
                            monthDay(*dateWithTimeInterval(sqliteColumnDouble(statement, 1))) +
                            ".." + (end ? monthDay(*end) : std::string("open")));
    }
    return described;
}

} // namespace ledrix::testing
