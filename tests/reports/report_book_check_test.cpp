// An independent check of the report data on a generated book: under 20 random report filters,
// the actual totals of plan against actual (per side) equal an SQL aggregate written here from the
// rules of the report, and the group totals of assets and liabilities equal the balances the
// generator counted, converted into the default currency.
#include "book_generator.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference_test_support.h"
#include "reports/diagram_report_item_logic.h"
#include "store/profile_database.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/sync.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace ledrix::testing {
namespace {

// 6000 transactions over three years average about 167 a month, so even a period of one month has
// rows to sum before the other conditions narrow it.
bench::BookShape checkedShape() {
    bench::BookShape shape;
    shape.transactions = 6000;
    shape.years = 3;
    shape.accounts = 16;
    shape.categories = 30;
    shape.repeatRules = 6;
    shape.payees = 20;
    shape.attachmentEvery = 0;
    return shape;
}

// One random report filter.
struct RandomFilter {
    std::string name;
    // The end is the last day of the period, not the start of the next, so the query has to add
    // the rest of that day.
    platform::Date begin, end;
    // An empty list puts no restriction on its field.
    std::vector<std::string> accounts, categories, payees, types;
    // 0 accepts both states, 1 asks for cleared rows and 2 for uncleared ones.
    std::int64_t cleared = 0;
};

// The book is generated anew for each test and opened as a profile. The generator's own figures
// stay in the book member, and the reported balances are compared with them.
class ReportBookCheckTest : public ledrix::test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        registerReferenceArchiveClasses();
        registerSyncArchiveClass();
        book = bench::generateBook(folder.path("profile"), checkedShape());
        openBooksAsProfile(book.databasePath, book.profileFolder, book.defaultCurrencyKey,
                           folder.path("SettingsData.plist"), store, settings);
        // A fatal failure inside the helper ends only the helper, so it has to be checked here to
        // stop the set-up as well.
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override {
        closeOpenedBooks(store);
        PlatformTest::TearDown();
    }

    // About half of the calls give an empty list. Otherwise 1 to most keys are drawn and repeats
    // dropped, so three draws may leave two keys.
    template <class Pick>
    std::vector<std::string> some(const std::vector<std::string>& from, int most, Pick& random) {
        std::vector<std::string> chosen;
        if (from.empty() || random() % 2 == 0) {
            return chosen;
        }
        const int count = 1 + static_cast<int>(random() % most);
        for (int i = 0; i < count; ++i) {
            const std::string& key = from[random() % from.size()];
            if (std::find(chosen.begin(), chosen.end(), key) == chosen.end()) {
                chosen.push_back(key);
            }
        }
        return chosen;
    }

    RandomFilter randomFilter(int index, std::mt19937& random) {
        RandomFilter filter;
        filter.name = "filter " + std::to_string(index);
        // A month or a year inside the book.
        const double span = static_cast<double>(book.lastDate - book.firstDate);
        // The share of the span runs from 0 to 0.999, so the start stays before the book's last
        // date. Rounding down to the month may still put the beginning before its first.
        const double start = static_cast<double>(book.firstDate) + span * (random() % 1000) / 1000;
        filter.begin =
            PeriodMethods::beginPeriodDate(platform::Date(start), platform::CalendarUnit::month);
        const bool year = random() % 2 == 0;
        platform::Date next = filter.begin;
        // 32 days after the first of a month is in the next month whatever the length, and
        // rounding down gives its first day: 1 January leads to 2 February, then to 1 February.
        // Twelve rounds make a year.
        for (int i = 0; i < (year ? 12 : 1); ++i) {
            next = PeriodMethods::beginPeriodDate(
                platform::Date(next.timeIntervalSince1970() + 32 * 86400),
                platform::CalendarUnit::month);
        }
        // One second before the next period is still the last day, so a period followed by 1
        // February ends on 31 January.
        filter.end = PeriodMethods::calendarDate(platform::Date(next.timeIntervalSince1970() - 1));
        std::vector<std::string> cashAccounts, allAccounts;
        for (const auto& account : book.accounts) {
            allAccounts.push_back(account.primaryKey);
            if (account.kind <= 1) {
                cashAccounts.push_back(account.primaryKey);
            }
        }
        // The keys come either from kinds 0 and 1 alone, the cash and credit card groups, or from
        // all accounts.
        filter.accounts = some(random() % 2 ? cashAccounts : allAccounts, 3, random);
        filter.categories = some(book.categoryKeys, 6, random);
        filter.payees = some(book.payeeKeys, 4, random);
        std::vector<std::string> typeKeys;
        for (int identifier : {0, 1, 3, 4, 5, 6}) {
            typeKeys.push_back(*TransactionType::primaryKeyForIndentifier(identifier));
        }
        // One filter in three gets this far and some() leaves half of those empty, so about one in
        // six restricts the types.
        if (random() % 3 == 0) {
            filter.types = some(typeKeys, 3, random);
        }
        filter.cleared = static_cast<std::int64_t>(random() % 3);
        return filter;
    }

    // The settings take records, so each key is looked up first. All seven settings are written
    // each time, the empty lists too, so nothing of the previous filter remains.
    void apply(const RandomFilter& filter) {
        auto balances = store->getLogicForType<Balance>();
        auto categories = store->getLogicForType<Categories>();
        auto payees = store->getLogicForType<Payee>();
        auto types = store->getLogicForType<TransactionType>();
        BaseSettingsHandler::Records accounts, chosenCategories, chosenPayees, chosenTypes;
        for (const auto& key : filter.accounts) {
            accounts.push_back(balances->account(key));
        }
        for (const auto& key : filter.categories) {
            chosenCategories.push_back(categories->category(key));
        }
        for (const auto& key : filter.payees) {
            chosenPayees.push_back(payees->payee(key));
        }
        for (const auto& key : filter.types) {
            chosenTypes.push_back(types->getObject(key));
        }
        settings->setReportsCashFlow(accounts);
        settings->setReportsCategory(chosenCategories);
        settings->setReportsPayee(chosenPayees);
        settings->setReportsTransactionType(chosenTypes);
        settings->setReportsClearedType(filter.cleared);
        settings->setReportsBeginDate(filter.begin);
        settings->setReportsEndDate(filter.end);
    }

    // The actual total of one side, straight from the table: registered and imported rows of the
    // period and the filter, of the side's types (transfers and system rows on neither side), each
    // amount divided by the rate of its account's currency.
    double sqlActual(const RandomFilter& filter, bool income) {
        // TOTAL gives 0.0 and not NULL when no row matches. A row whose account or currency is not
        // found has no rate in c and is divided by the default currency's rate from d.
        std::string sql =
            "SELECT TOTAL(t.`sum` / COALESCE(c.`rate`, d.`rate`)) FROM `transactions` t "
            "LEFT JOIN `balance` b ON b.`primaryKey`=t.`cashFlowPrimaryKey` "
            "LEFT JOIN `currency` c ON c.`key`=b.`currencyKey` "
            "JOIN `currency` d ON d.`key`=?1 "
            "WHERE t.`isDeleted`=0 AND t.`transactionClassType` IN (0, 3) "
            "AND t.`date`>=?2 AND t.`date`<=?3 AND t.`transactionTypePrimaryKey` IN (SELECT ";
        // The first three values must be the default currency's key, the beginning and the end, in
        // that order, to meet ?1 to ?3. The 86399 seconds carry the end to the last second of its
        // day.
        BoundParameters values;
        values.add(book.defaultCurrencyKey);
        values.add(storedSeconds(filter.begin));
        values.add(storedSeconds(filter.end) + 86399);
        // The side's type keys, written as a subquery over a fixed list.
        std::vector<std::string> sideKeys;
        for (int identifier : income ? std::vector<int>{1, 4, 5} : std::vector<int>{0, 3, 6}) {
            sideKeys.push_back(*TransactionType::primaryKeyForIndentifier(identifier));
        }
        // Three keys give "? UNION SELECT ? UNION SELECT ?", which continues the "IN (SELECT" that
        // closes the text above.
        std::string marks;
        for (std::size_t i = 0; i < sideKeys.size(); ++i) {
            marks += i ? " UNION SELECT ?" : "?";
        }
        sql += marks + ")";
        for (const auto& key : sideKeys) {
            values.add(key);
        }
        // An empty list adds no condition. The marks after ?3 are bound by position, so conditions
        // and values must be added in the same order.
        auto inList = [&](const char* column, const std::vector<std::string>& keys) {
            if (keys.empty()) {
                return;
            }
            sql += std::string(" AND ") + column + " IN (" + values.placeholders(keys) + ")";
        };
        inList("t.`transactionTypePrimaryKey`", filter.types);
        inList("t.`payeePrimaryKey`", filter.payees);
        inList("t.`categoryPrimaryKey`", filter.categories);
        // A row passes if either of its accounts was chosen, so the keys are needed twice. Its
        // amount is still divided by the rate of the first account's currency.
        if (!filter.accounts.empty()) {
            sql += " AND (t.`cashFlowPrimaryKey` IN (" + values.placeholders(filter.accounts) + ")";
            sql += " OR t.`secondCashFlowPrimaryKey` IN (" + values.placeholders(filter.accounts) +
                   "))";
        }
        if (filter.cleared != 0) {
            sql += " AND t.`isCleared`=?";
            values.add(std::int64_t{filter.cleared == 1 ? 1 : 0});
        }
        // Numbered parameters 1 to 3 come first; the rest follow them in order.
        Statement statement = store->prepareUncachedStatement(sql);
        EXPECT_TRUE(statement) << store->lastErrorMessage();
        EXPECT_EQ(values.bindTo(statement), SQLITE_OK);
        // An aggregate without GROUP BY returns one row even when nothing matches, so any other
        // result is an error.
        EXPECT_EQ(store->sqlite3Step(statement), SQLITE_ROW);
        return sqliteColumnDouble(statement, 0);
    }

    // Members are destroyed in reverse order, so the folder goes last, after the store and
    // settings opened from it.
    ledrix::test::TemporaryFolder folder;
    bench::GeneratedBook book;
    std::shared_ptr<ReferenceDataStore> store;
    std::shared_ptr<BaseSettingsHandler> settings;
};

TEST_F(ReportBookCheckTest, TwentyRandomFiltersAgreeWithSqlAndTheGeneratedBalances) {
    auto reports = std::make_shared<DiagramReportItemLogic>(store);
    // The accounts' sums are counted in the background once the accounts are read.
    auto balances = store->getLogicForType<Balance>();
    for (std::int32_t kind = Balance::kCash; kind <= Balance::kLiability; ++kind) {
        balances->getArrayByBalanceTypeIsList(kind, true);
    }
    // Without this wait the assets could be compared before the accounts' sums are ready.
    runUntilIdle();
    // The fixed seed repeats the same sequence on each run. Adding or removing a draw in
    // randomFilter changes the filters that follow.
    std::mt19937 random(20130116);
    int nonEmpty = 0;
    for (int index = 0; index < 20; ++index) {
        const RandomFilter filter = randomFilter(index, random);
        SCOPED_TRACE(filter.name);
        apply(filter);

        auto roots = reports->dataPlanActual(filter.begin, filter.end, 0);
        ASSERT_EQ(roots.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            const double expected = sqlActual(filter, side == 0);
            // The tolerance is a millionth of the total, but at least 0.000001: a total of 50,000
            // may differ by 0.05.
            EXPECT_NEAR(roots[side]->factValue, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                << (side == 0 ? "income" : "expense");
            // Sides are counted, not filters, so the count can reach 40.
            nonEmpty += expected != 0;
        }

        // Assets and liabilities: every group's total is the sum of its accounts' balances.
        std::map<std::string, double> groups;
        // Only the account filter enters this expectation. The period and the category, payee,
        // type and cleared filters must leave the balances unchanged.
        for (const auto& account : book.accounts) {
            if (!filter.accounts.empty() &&
                std::find(filter.accounts.begin(), filter.accounts.end(), account.primaryKey) ==
                    filter.accounts.end()) {
                continue;
            }
            // The order must match account.kind, which indexes this array directly.
            static const char* kGroupKeys[] = {DiagramReportItemLogic::kCashFlowGroupKey,
                                               DiagramReportItemLogic::kCreditCardGroupKey,
                                               DiagramReportItemLogic::kOtherAssetsGroupKey,
                                               DiagramReportItemLogic::kOtherLiabilitiesGroupKey};
            // An account of 80 at a rate of 0.8 adds 100 to its group.
            groups[kGroupKeys[account.kind]] += account.sum / account.rate;
        }
        std::map<std::string, double> reported;
        for (const auto& root : reports->dataAssetsLiabilities()) {
            for (const auto& group : root->items) {
                reported[group->primaryKey()] = group->value;
            }
        }
        // Equal sizes rule out extra groups. A missing key would read as 0 below, which fails
        // against a total that is not close to zero.
        ASSERT_EQ(reported.size(), groups.size());
        for (const auto& [key, total] : groups) {
            EXPECT_NEAR(reported[key], total, 1e-6 * std::max(1.0, std::fabs(total))) << key;
        }
    }
    // The filters are not so narrow that every total is zero.
    EXPECT_GE(nonEmpty, 10);
}

} // namespace
} // namespace ledrix::testing
