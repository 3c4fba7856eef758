// The figures of a generated 10,000-transaction book stay the same however they are counted:
// every account's sum and cleared sum counted in one pass against each account's own count, the
// budget figures of whole windows (one read for all categories) against the per-category
// statements, and the plan-against-actual facts summed in SQL against the same rows loaded as
// records and added up one by one. Equal within 1e-9 relative; the book is fixed by its seed.
// The unfiltered plan-against-actual facts, added up row by row, equal the grouped statement's
// to the last bit.
#include "book_generator.h"
#include "logic/generated_book_suite.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference_test_support.h"
#include "logic/rules/bound_parameters.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "store/budget_info.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/profile_database.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace ledrix::testing {
namespace {

constexpr double kRelative = 1e-9;

::testing::AssertionResult sameFigure(double actual, double expected) {
    const double tolerance = kRelative * std::max(1.0, std::fabs(expected));
    if (std::fabs(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected;
}

bench::BookShape tenThousandRows() {
    bench::BookShape shape;
    shape.transactions = 10'000;
    shape.years = 3;
    shape.accounts = 16;
    shape.categories = 30;
    shape.repeatRules = 10;
    shape.payees = 40;
    shape.attachmentEvery = 0;
    return shape;
}

class BookFiguresTest : public GeneratedBookSuite<&tenThousandRows> {
protected:
    void SetUp() override {
        GeneratedBookSuite::SetUp();
        registerReferenceArchiveClasses();
        openBooksAsProfile(book().databasePath, book().profileFolder, book().defaultCurrencyKey,
                           settingsFolder.path("SettingsData.plist"), store, settings);
        ASSERT_FALSE(HasFatalFailure());
        categories = store->getLogicForType<Categories>();
    }
    void TearDown() override {
        runUntilIdle();
        closeOpenedBooks(store);
        GeneratedBookSuite::TearDown();
    }

    // Whole months near the book's end and its start, the last year and the whole book.
    std::vector<std::pair<platform::Date, platform::Date>> windows() const {
        auto monthOf = [](double seconds) {
            const platform::Date begin = PeriodMethods::beginPeriodDate(
                platform::Date(seconds), platform::CalendarUnit::month);
            const platform::Date next =
                PeriodMethods::nextPeriodDate(begin, platform::CalendarUnit::month);
            return std::make_pair(begin, platform::Date(next.timeIntervalSince1970() - 86400));
        };
        const double last = static_cast<double>(book().lastDate);
        const double first = static_cast<double>(book().firstDate);
        return {monthOf(last - 40 * 86400.0),
                monthOf(first + 200 * 86400.0),
                {platform::Date(last - 365 * 86400.0), platform::Date(last)},
                {platform::Date(first), platform::Date(last)}};
    }

    ledrix::test::TemporaryFolder settingsFolder;
    std::shared_ptr<ReferenceDataStore> store;
    std::shared_ptr<BaseSettingsHandler> settings;
    std::shared_ptr<CategoryLogic> categories;
};

TEST_F(BookFiguresTest, TheRecountInOnePassEqualsEachAccountsOwnCount) {
    auto balances = store->getLogicForType<Balance>();
    // Reading the list queues every account's recount; they are counted as one batch.
    const auto listed = balances->arrayObject();
    runUntilIdle();
    ASSERT_EQ(listed.size(), book().accounts.size());
    std::vector<std::shared_ptr<Balance>> accounts;
    for (const bench::GeneratedAccount& generated : book().accounts)
        accounts.push_back(balances->account(generated.primaryKey));
    const auto counted = balances->countSumsInOnePass(accounts);
    ASSERT_EQ(counted.size(), accounts.size());
    for (std::size_t index = 0; index < accounts.size(); ++index) {
        const auto& account = accounts[index];
        ASSERT_TRUE(account);
        SCOPED_TRACE(account->name());
        const double own = balances->getSumForObject(*account, false);
        const double ownCleared = balances->getSumForObject(*account, true);
        EXPECT_TRUE(sameFigure(counted[index].sum, own));
        EXPECT_TRUE(sameFigure(counted[index].clearedSum, ownCleared));
        EXPECT_TRUE(sameFigure(account->sum(), own));
        EXPECT_TRUE(sameFigure(account->clearedSum, account->useReconcile() ? ownCleared : own));
        EXPECT_TRUE(account->calculateSum);
        EXPECT_FALSE(account->calculatingSum);
        // And the generator's own running sums, counted while it wrote the rows.
        EXPECT_NEAR(own, book().accounts[index].sum,
                    1e-6 * std::max(1.0, std::fabs(book().accounts[index].sum)));
    }
}

TEST_F(BookFiguresTest, BudgetFiguresOfAWindowEqualThePerCategoryStatements) {
    int planned = 0;
    int spent = 0;
    for (const auto& [begin, end] : windows()) {
        for (bool isIncome : {false, true}) {
            SCOPED_TRACE(std::to_string(begin.timeIntervalSince1970()) +
                         (isIncome ? " in" : " out"));
            auto list = categories->getBudgetArrayForPeriodFrom(begin, end, isIncome, true);
            ASSERT_FALSE(list.empty());
            struct Figures {
                std::shared_ptr<Categories> category;
                double plan;
                double fact;
                std::size_t lines;
            };
            std::vector<Figures> batch;
            for (const auto& category : list) {
                std::vector<std::shared_ptr<Categories>> members{category};
                for (const auto& child : category->categoryArray())
                    members.push_back(child);
                for (const auto& member : members) {
                    auto line = member->budgetInfoFrom(begin, end);
                    batch.push_back({member, line->planSum, line->factSum, line->planItems.size()});
                }
            }
            // The same lines again, each through its own statements.
            for (const auto& category : list) {
                categories->fillPlan(*category, begin, end);
                categories->fillFact(*category, begin, end);
            }
            for (const Figures& figures : batch) {
                SCOPED_TRACE(figures.category->name());
                auto line = figures.category->budgetInfoFrom(begin, end);
                EXPECT_TRUE(sameFigure(figures.plan, line->planSum));
                EXPECT_TRUE(sameFigure(figures.fact, line->factSum));
                EXPECT_EQ(figures.lines, line->planItems.size());
                planned += figures.plan != 0;
                spent += figures.fact != 0;
            }
        }
    }
    EXPECT_GT(planned, 20);
    EXPECT_GT(spent, 20);
}

// The lists of many windows read at once (the book's months, and windows that overlap or come out
// of order) equal each window's own list to the last bit: the same categories in the same order
// with the same plan, fact and lines.
TEST_F(BookFiguresTest, BudgetListsOfManyWindowsEqualEachWindowsOwnList) {
    std::vector<std::pair<platform::Date, platform::Date>> months;
    platform::Date begin = PeriodMethods::beginPeriodDate(
        platform::Date(static_cast<double>(book().firstDate)), platform::CalendarUnit::month);
    while (begin.timeIntervalSince1970() <= static_cast<double>(book().lastDate)) {
        const platform::Date next =
            PeriodMethods::nextPeriodDate(begin, platform::CalendarUnit::month);
        months.emplace_back(begin, platform::Date(next.timeIntervalSince1970() - 86400));
        begin = next;
    }
    auto reversed = windows();
    std::reverse(reversed.begin(), reversed.end());
    struct Figures {
        std::string key;
        double plan;
        double fact;
        std::size_t lines;
        std::size_t subItems;
    };
    using Lists = std::vector<std::vector<Figures>>;
    auto figuresOf = [](const CategoryLogic::CategoryList& list, platform::Date from,
                        platform::Date to) {
        std::vector<Figures> figures;
        for (const auto& category : list) {
            std::vector<std::shared_ptr<Categories>> members{category};
            for (const auto& child : category->categoryArray())
                members.push_back(child);
            for (const auto& member : members) {
                auto line = member->budgetInfoFrom(from, to);
                figures.push_back({member->primaryKey(), line->planSum, line->factSum,
                                   line->planItems.size(), line->subItems.size()});
            }
        }
        return figures;
    };
    int spent = 0;
    for (const auto& windows : {months, reversed}) {
        for (bool isIncome : {false, true}) {
            SCOPED_TRACE(std::to_string(windows.size()) + (isIncome ? " windows in" : " out"));
            Lists together;
            const auto lists = categories->getBudgetArraysForPeriods(windows, isIncome, true);
            ASSERT_EQ(lists.size(), windows.size());
            for (std::size_t index = 0; index < windows.size(); ++index)
                together.push_back(
                    figuresOf(lists[index], windows[index].first, windows[index].second));
            for (std::size_t index = 0; index < windows.size(); ++index) {
                const auto& [from, to] = windows[index];
                const auto own = figuresOf(
                    categories->getBudgetArrayForPeriodFrom(from, to, isIncome, true), from, to);
                ASSERT_EQ(together[index].size(), own.size()) << "window " << index;
                for (std::size_t line = 0; line < own.size(); ++line) {
                    SCOPED_TRACE("window " + std::to_string(index) + " line " +
                                 std::to_string(line));
                    EXPECT_EQ(together[index][line].key, own[line].key);
                    EXPECT_EQ(together[index][line].plan, own[line].plan);
                    EXPECT_EQ(together[index][line].fact, own[line].fact);
                    EXPECT_EQ(together[index][line].lines, own[line].lines);
                    EXPECT_EQ(together[index][line].subItems, own[line].subItems);
                    spent += own[line].fact != 0;
                }
            }
        }
    }
    EXPECT_GT(months.size(), 30u);
    EXPECT_GT(spent, 200);
}

// The plan-against-actual facts of one side as the grouped statement sums them: SQL totals each
// group of category, record and paying account's currency (in the order its indexes read the
// rows), and each total, converted at its currency's rate, is added to its category and record
// in GROUP BY order; the group of the newest row comes first.
CategoryLogic::ReportFacts
factsOfTheGroupedStatement(BaseProvider& store, const std::string& defaultCurrencyKey,
                           platform::Date begin, platform::Date end, bool isIncome,
                           CategoryLogic::ReportFactGrouping grouping, int cleared) {
    using Grouping = CategoryLogic::ReportFactGrouping;
    auto typeKeys = [](std::initializer_list<int> identifiers) {
        std::vector<std::string> keys;
        for (int identifier : identifiers)
            keys.push_back(TransactionType::primaryKeyForIndentifier(identifier).value_or(""));
        return keys;
    };
    BoundParameters parameters;
    std::string sql =
        std::string("SELECT `t`.`categoryPrimaryKey`, ") +
        (grouping == Grouping::Payee       ? "`t`.`payeePrimaryKey`"
         : grouping == Grouping::ClassType ? "`t`.`classTypePrimaryKey`"
                                           : "''") +
        ", `b`.`currencyKey`, TOTAL(`t`.`sum`), MAX(`t`.`date`), MAX(`t`.`rowid`) FROM "
        "`transactions` AS `t` LEFT JOIN `balance` AS `b` ON "
        "`b`.`primaryKey`=`t`.`cashFlowPrimaryKey` WHERE `t`.`isDeleted`=0 AND `t`.`date`>=? AND "
        "`t`.`date`<=? AND `t`.`transactionClassType` IN (0, 3)";
    parameters.add(storedSeconds(begin));
    parameters.add(storedSeconds(end) + 86399);
    if (isIncome) {
        const auto incomeTypes = typeKeys({1, 4, 5});
        sql += " AND `t`.`transactionTypePrimaryKey` IN (" + parameters.placeholders(incomeTypes) +
               ")";
    }
    const auto leftOut = isIncome ? typeKeys({7, 8, 2}) : typeKeys({7, 8, 2, 1, 4, 5});
    sql += " AND `t`.`transactionTypePrimaryKey` NOT IN (" + parameters.placeholders(leftOut) + ")";
    if (cleared != 0) {
        sql += " AND `t`.`isCleared`=?";
        parameters.add(cleared == 1 ? 1 : 0);
    }
    Statement statement = store.prepareUncachedStatement(sql + " GROUP BY 1, 2, 3");
    parameters.bindTo(statement);
    auto currencies = store.getLogicForType<Currency>();
    struct Group {
        CategoryLogic::ReportFact fact;
        double newestDate = 0;
        std::int64_t newestRow = 0;
    };
    std::map<std::pair<std::string, std::string>, Group> groups;
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        Group& group = groups[{sqliteColumnString(statement, 0), sqliteColumnString(statement, 1)}];
        group.fact.categoryKey = sqliteColumnString(statement, 0);
        group.fact.recordKey = sqliteColumnString(statement, 1);
        const std::string currencyKey = sqliteColumnString(statement, 2);
        auto currency = currencyKey.empty() ? nullptr : currencies->currency(currencyKey);
        if (!currency)
            currency = currencies->currency(defaultCurrencyKey);
        group.fact.sum += sqliteColumnDouble(statement, 3) / currency->rate();
        group.newestDate = std::max(group.newestDate, sqliteColumnDouble(statement, 4));
        group.newestRow = std::max(group.newestRow, sqliteColumnInt64(statement, 5));
    }
    std::vector<const Group*> ordered;
    for (const auto& entry : groups)
        ordered.push_back(&entry.second);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) {
        return a->newestDate != b->newestDate ? a->newestDate > b->newestDate
                                              : a->newestRow > b->newestRow;
    });
    CategoryLogic::ReportFacts facts;
    for (const Group* group : ordered)
        facts.push_back(group->fact);
    return facts;
}

// The same facts, to the last bit and in the same order.
void expectTheSameFacts(const CategoryLogic::ReportFacts& actual,
                        const CategoryLogic::ReportFacts& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index) {
        SCOPED_TRACE(expected[index].categoryKey + " / " + expected[index].recordKey);
        EXPECT_EQ(actual[index].categoryKey, expected[index].categoryKey);
        EXPECT_EQ(actual[index].recordKey, expected[index].recordKey);
        EXPECT_EQ(actual[index].sum, expected[index].sum);
    }
}

TEST_F(BookFiguresTest, UnfilteredPlanAgainstActualFactsEqualTheGroupedStatementToTheBit) {
    using Grouping = CategoryLogic::ReportFactGrouping;
    auto compareEverySide = [&](const std::vector<std::pair<platform::Date, platform::Date>>& spans,
                                std::initializer_list<int> clearedTypes) {
        for (const auto& [begin, end] : spans) {
            for (int cleared : clearedTypes) {
                settings->setReportsClearedType(cleared);
                for (Grouping grouping :
                     {Grouping::Category, Grouping::Payee, Grouping::ClassType}) {
                    // Each direction read alone, and both read in one pass.
                    const auto both =
                        categories->reportFactSumsOfBothDirections(begin, end, grouping);
                    for (bool isIncome : {false, true}) {
                        SCOPED_TRACE(std::to_string(begin.timeIntervalSince1970()) + " cleared " +
                                     std::to_string(cleared) + (isIncome ? " in" : " out") +
                                     " grouping " + std::to_string(static_cast<int>(grouping)));
                        const auto expected =
                            factsOfTheGroupedStatement(*store, book().defaultCurrencyKey, begin,
                                                       end, isIncome, grouping, cleared);
                        expectTheSameFacts(
                            categories->reportFactSums(begin, end, isIncome, grouping), expected);
                        expectTheSameFacts(isIncome ? both.income : both.expense, expected);
                    }
                }
            }
        }
        settings->setReportsClearedType(0);
    };
    compareEverySide(windows(), {0, 1, 2});

    // Keys that read as the same text but are different values to SQL (NULL, the empty text, a
    // blob; also an account's key), accounts without a row or without a currency, rows without a
    // type: each SQL group keeps its own total and its place in the GROUP BY order.
    const std::string category = book().categoryKeys.back();
    const std::string account = book().accounts.front().primaryKey;
    const std::string payee = book().payeeKeys.front();
    const std::string expense = *TransactionType::primaryKeyForIndentifier(0);
    const std::string income = *TransactionType::primaryKeyForIndentifier(1);
    const std::int64_t day = (book().firstDate + book().lastDate) / 2;
    store->performInSavepoint([&] {
        EXPECT_TRUE(store->execute("INSERT INTO `balance` (`primaryKey`, `currencyKey`) VALUES "
                                   "('odd-no-currency', NULL), ('odd-empty-currency', '')"));
        // SQL of the category, payee, paying account and type: ?1 to ?4 are an existing
        // category, payee and account and the row's type key.
        struct OddRow {
            const char* category;
            const char* payee;
            const char* account;
            const char* type;
            std::string typeKey;
        };
        // A blob of the key of an account in a currency other than the default one: no account.
        EXPECT_NE(book().accounts[2].rate, 1.0);
        const std::string foreignAccountAsBlob =
            "CAST('" + book().accounts[2].primaryKey + "' AS BLOB)";
        const OddRow rows[] = {
            {"NULL", "?2", "?3", "?4", expense},
            {"''", "NULL", "?3", "?4", expense},
            {"CAST(?1 AS BLOB)", "CAST(?2 AS BLOB)", "?3", "?4", expense},
            {"?1", "''", "'odd-missing-account'", "?4", expense},
            {"?1", "?2", "'odd-no-currency'", "?4", income},
            {"?1", "?2", "'odd-empty-currency'", "?4", income},
            {"?1", "?2", "NULL", "?4", expense},
            {"?1", "?2", foreignAccountAsBlob.c_str(), "?4", income},
            {"?1", "?2", "?3", "NULL", expense},
            {"?1", "?2", "?3", "CAST(?4 AS BLOB)", expense},
            {"NULL", "NULL", "'odd-empty-currency'", "?4", income},
        };
        int number = 0;
        for (const OddRow& row : rows) {
            for (int copy = 0; copy < 3; ++copy) {
                Statement insert = store->prepareUncachedStatement(
                    std::string("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                                "`categoryPrimaryKey`, `payeePrimaryKey`, `cashFlowPrimaryKey`, "
                                "`transactionTypePrimaryKey`, `transactionClassType`) VALUES "
                                "(?5, ?6, ?7, ") +
                    row.category + ", " + row.payee + ", " + row.account + ", " + row.type +
                    ", 0)");
                ++number;
                EXPECT_EQ(sqliteBindValues(insert, {category, payee, account, row.typeKey,
                                                    "odd-" + std::to_string(number),
                                                    0.1 * number + 1e-7 / number,
                                                    day + 86400 * (number % 7)}),
                          SQLITE_OK);
                EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE) << store->lastErrorMessage();
            }
        }
        // Income rows of two types in one group, whose total depends on the order they are
        // added in: SQL reads income by type, then date.
        const double mixed[] = {0.99, 0.86, 0.12, 0.33};
        for (int index = 0; index < 4; ++index) {
            Statement insert = store->prepareUncachedStatement(
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `categoryPrimaryKey`, "
                "`cashFlowPrimaryKey`, `transactionTypePrimaryKey`, `transactionClassType`) "
                "VALUES (?, ?, ?, 'odd-mixed-income', ?, ?, 0)");
            EXPECT_EQ(sqliteBindValues(
                          insert,
                          {"odd-mixed-" + std::to_string(index), mixed[index], day + 86400 * index,
                           account, *TransactionType::primaryKeyForIndentifier(index % 2 ? 5 : 1)}),
                      SQLITE_OK);
            EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE) << store->lastErrorMessage();
        }
        compareEverySide({{platform::Date(static_cast<double>(book().firstDate)),
                           platform::Date(static_cast<double>(book().lastDate))}},
                         {0});
        return false; // the book stays as generated for the other tests
    });
}

// Rows added up in one group keep the order of the date, also when SQL hands them over in
// another order (here by row, the date index being gone): a total that depends on the order
// comes out the same, and every other fact with it.
TEST_F(BookFiguresTest, PlanAgainstActualFactsAddRowsByDateWhateverOrderTheyComeIn) {
    using Grouping = CategoryLogic::ReportFactGrouping;
    const std::string account = book().accounts.front().primaryKey;
    const std::string expense = *TransactionType::primaryKeyForIndentifier(0);
    const std::int64_t day = (book().firstDate + book().lastDate) / 2;
    const platform::Date begin(static_cast<double>(book().firstDate));
    const platform::Date end(static_cast<double>(book().lastDate));
    store->performInSavepoint([&] {
        // Written in the order first, third, second day: 1e16 + 1 - 1e16 is 0 by date, and
        // 1e16 - 1e16 + 1 is 1 by row.
        const std::pair<std::int64_t, double> rows[] = {{0, 1e16}, {2, -1e16}, {1, 1.0}};
        int number = 0;
        for (const auto& [days, sum] : rows) {
            Statement insert = store->prepareUncachedStatement(
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `categoryPrimaryKey`, "
                "`cashFlowPrimaryKey`, `transactionTypePrimaryKey`, `transactionClassType`) "
                "VALUES (?, ?, ?, 'odd-order', ?, ?, 0)");
            EXPECT_EQ(sqliteBindValues(insert, {"odd-order-" + std::to_string(++number), sum,
                                                day + 86400 * days, account, expense}),
                      SQLITE_OK);
            EXPECT_EQ(store->sqlite3Step(insert), SQLITE_DONE) << store->lastErrorMessage();
        }
        auto oddTotal = [](const CategoryLogic::ReportFacts& facts) {
            for (const auto& fact : facts) {
                if (fact.categoryKey == "odd-order")
                    return fact.sum;
            }
            return -1.0;
        };
        std::vector<CategoryLogic::ReportFactsOfBothDirections> byIndex;
        for (Grouping grouping : {Grouping::Category, Grouping::Payee, Grouping::ClassType}) {
            byIndex.push_back(categories->reportFactSumsOfBothDirections(begin, end, grouping));
            EXPECT_EQ(oddTotal(byIndex.back().expense), 0.0);
        }
        EXPECT_TRUE(store->execute("DROP INDEX `transactions_date`"));
        std::size_t index = 0;
        for (Grouping grouping : {Grouping::Category, Grouping::Payee, Grouping::ClassType}) {
            SCOPED_TRACE(static_cast<int>(grouping));
            const auto byRow = categories->reportFactSumsOfBothDirections(begin, end, grouping);
            EXPECT_EQ(oddTotal(byRow.expense), 0.0);
            expectTheSameFacts(byRow.income, byIndex[index].income);
            expectTheSameFacts(byRow.expense, byIndex[index].expense);
            expectTheSameFacts(categories->reportFactSums(begin, end, false, grouping),
                               byIndex[index].expense);
            ++index;
        }
        // The fold function takes rows of the report's own read only.
        Statement outside = store->prepareUncachedStatement(
            "SELECT ledrixReportFold(`categoryPrimaryKey`) FROM `transactions` LIMIT 1");
        EXPECT_NE(store->sqlite3Step(outside), SQLITE_ROW);
        return false; // the book stays as generated for the other tests
    });
}

// The plan-against-actual facts as the report would count them from loaded rows: the filtered
// list of the window, transfers left out, each row's default-currency sum added to its category
// (the uncategorized one under "") and its payee or class.
std::map<std::pair<std::string, std::string>, double>
factsFromLoadedRows(BaseProvider& store, BaseSettingsHandler& settings, platform::Date begin,
                    platform::Date end, bool isIncome, CategoryLogic::ReportFactGrouping grouping) {
    auto keysOf = [](const std::optional<BaseSettingsHandler::Records>& records) {
        return records ? primaryKeysOf(*records) : std::vector<std::string>{};
    };
    TransactionFilter filter;
    filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
    filter.from = begin;
    filter.to = end;
    filter.classType = keysOf(settings.reportsClassType());
    filter.transactionType = keysOf(settings.reportsTransactionType());
    filter.payee = keysOf(settings.reportsPayee());
    filter.cashFlow = keysOf(settings.reportsCashFlow());
    filter.category = keysOf(settings.reportsCategory());
    filter.clearedTransaction = static_cast<std::int32_t>(settings.reportsClearedType());
    std::map<std::pair<std::string, std::string>, double> facts;
    for (const auto& t : store.getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter)) {
        if (t->typeIdentifier() == 2 || t->isIncome() != isIncome)
            continue;
        std::string record;
        if (grouping == CategoryLogic::ReportFactGrouping::Payee && t->payee())
            record = t->payee()->primaryKey();
        if (grouping == CategoryLogic::ReportFactGrouping::ClassType && t->classType())
            record = t->classType()->primaryKey();
        facts[{t->category() ? t->category()->primaryKey() : "", record}] +=
            t->defaultCurrencySum();
    }
    return facts;
}

TEST_F(BookFiguresTest, PlanAgainstActualFactsEqualTheLoadedRowsUnderFilters) {
    auto balances = store->getLogicForType<Balance>();
    auto payees = store->getLogicForType<Payee>();
    const auto accounts = balances->arrayObject();
    const auto payeeList = payees->arrayObject();
    ASSERT_GE(accounts.size(), 4u);
    ASSERT_GE(payeeList.size(), 4u);
    struct Filter {
        const char* name;
        std::function<void()> apply;
    };
    const Filter filters[] = {
        {"no filter", [] {}},
        {"two accounts, cleared rows",
         [&] {
             settings->setReportsCashFlow({accounts[0], accounts[2]});
             settings->setReportsClearedType(1);
         }},
        {"three payees, uncleared rows",
         [&] {
             settings->setReportsPayee({payeeList[0], payeeList[1], payeeList[3]});
             settings->setReportsClearedType(2);
         }},
    };
    using Grouping = CategoryLogic::ReportFactGrouping;
    const auto [begin, end] = windows()[2];
    int nonZero = 0;
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        filter.apply();
        for (bool isIncome : {false, true}) {
            for (Grouping grouping : {Grouping::Category, Grouping::Payee, Grouping::ClassType}) {
                auto expected =
                    factsFromLoadedRows(*store, *settings, begin, end, isIncome, grouping);
                std::map<std::pair<std::string, std::string>, double> summed;
                for (const auto& fact : categories->reportFactSums(begin, end, isIncome, grouping))
                    summed[{fact.categoryKey, fact.recordKey}] += fact.sum;
                ASSERT_EQ(summed.size(), expected.size());
                for (const auto& [key, sum] : expected) {
                    SCOPED_TRACE(key.first + " / " + key.second);
                    EXPECT_TRUE(sameFigure(summed[key], sum));
                    nonZero += sum != 0;
                }
                if (grouping != Grouping::Category)
                    continue;
                // The report rows carry the same facts on the leaf lines.
                for (const auto& category :
                     categories->getReportBudgetArrayForPeriod(begin, end, isIncome)) {
                    auto line = category->reportBudgetInfoFrom(begin, end);
                    // The uncategorized line stands for the rows without a known category.
                    const std::string key = categories->category(category->primaryKey())
                                                ? category->primaryKey()
                                                : std::string();
                    if (!line->subItems.empty())
                        EXPECT_EQ(line->factSum, 0); // a parent shows its sub-lines
                    else
                        EXPECT_TRUE(sameFigure(line->factSum, expected[{key, ""}]));
                    for (const auto& sub : line->subItems)
                        EXPECT_TRUE(sameFigure(sub->reportBudgetInfoFrom(begin, end)->factSum,
                                               expected[{sub->primaryKey(), ""}]));
                }
            }
        }
    }
    EXPECT_GT(nonZero, 50);
}

} // namespace
} // namespace ledrix::testing
