// The cash-flow series over a real profile database: the step rules (day, week, month, an
// unknown kind, the 61-day choice), which rows count as income and outflow, the filters, the
// start balance in the asked currency, the per-step series and its plan, a long filter, and every
// step's sums against one statement per step summing in SQL.
#include "logic/budget_test_support.h"

#include "logic/accounts/balance_logic.h"
#include "logic/budgets/cash_flow_series.h"
#include "logic/plans/plan_item_periods.h"
#include "store/currency.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace ledrix::testing {
namespace {

// Renders each step as text, e.g. "01-15..01-21 23:59:59", so a whole series compares with one
// EXPECT_EQ and a mismatch prints readable dates. The time shown is that of the end; the start
// appears as month and day alone.
std::vector<std::string> stepTexts(const std::vector<BudgetReportItem>& series) {
    std::vector<std::string> texts;
    for (const auto& step : series) {
        auto end = platform::Calendar::currentCalendar().components(
            platform::CalendarUnit::hour | platform::CalendarUnit::minute |
                platform::CalendarUnit::second,
            *step.endDate);
        char time[16];
        std::snprintf(time, sizeof time, " %02d:%02d:%02d", end.hour.value_or(0),
                      end.minute.value_or(0), end.second.value_or(0));
        texts.push_back(monthDay(*step.date) + ".." + monthDay(*step.endDate) + time);
    }
    return texts;
}

// GoogleTest builds a new fixture for each test, so rows, accounts and categories added by one
// test are not in the series of the next, and the expected sums can be absolute numbers.
class CashFlowTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        // The rate is euros per unit of the store's own currency: 100 in the wallet reads as 100 *
        // 0.8 = 80 when a filter asks for euro.
        euro = addCurrency("EUR", 0.8, false);
        // One account of each kind the sums tell apart: both cash accounts and the credit card
        // take part in income and outflow, while the asset and the liability matter as the far
        // side of a transfer or as an account whose opening balance must not count.
        wallet = addAccount("Wallet", Balance::kCash);
        bank = addAccount("Bank", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard);
        house = addAccount("House", Balance::kAsset);
        loan = addAccount("Loan", Balance::kLiability);
    }
    // Sets nothing but the currency, so rows of every account, category and payee pass. Tests take
    // this as a base and narrow their own copy.
    CashFlowFilter everything() const {
        CashFlowFilter filter;
        filter.currency = store->currency;
        return filter;
    }
    // Daily sums, one element per day. The inner call returns running totals, where each step
    // holds everything since `from`; the outer call turns them into the amounts of each step. Both
    // need the same `from` and `to`. Element 0 is the day of `from`.
    std::vector<BudgetReportItem> days(platform::Date from, platform::Date to,
                                       const CashFlowFilter& filter) {
        return categories->getArrayForCashFlowGraphFromAccumulativeFromArray(
            categories->getArrayForCashFlowGraphFrom(from, to, filter, CashFlowFilter::kDay), from,
            to);
    }
    // The filter lists account objects while the fixture keeps keys, so a test that filters by
    // account goes through this lookup.
    std::shared_ptr<Balance> account(const std::string& key) {
        return store->getLogicForType<Balance>()->account(key);
    }

    std::shared_ptr<Currency> euro;
    std::string wallet, bank, card, house, loan;
};

// Compares the bounds of the steps, not their sums. Each step ends at 23:59:59 of its last day, so
// the next one begins a second later, and `to` given as midnight still covers the whole of that
// day.
TEST_F(CashFlowTest, StepsByDayWeekAndMonthAndAnUnknownKindStepsByMonth) {
    struct Case {
        const char* name;
        platform::Date from;
        platform::Date to;
        std::int32_t kind;
        std::vector<std::string> steps;
    };
    // Weeks are counted from `from`, not from a calendar weekday: 15 January 2013 is a Tuesday,
    // the next step starts on the 22nd, and because that is not after the 25th it runs its full
    // seven days to the 28th. Months instead follow the calendar, so the first and last are
    // shortened to the period.
    const Case cases[] = {
        {"days",
         local(2013, 1, 30),
         local(2013, 2, 1),
         CashFlowFilter::kDay,
         {"01-30..01-30 23:59:59", "01-31..01-31 23:59:59", "02-01..02-01 23:59:59"}},
        {"weeks reach past the end",
         local(2013, 1, 15),
         local(2013, 1, 25),
         CashFlowFilter::kWeek,
         {"01-15..01-21 23:59:59", "01-22..01-28 23:59:59"}},
        {"months are cut at both ends",
         local(2013, 1, 15),
         local(2013, 3, 10),
         CashFlowFilter::kMonth,
         {"01-15..01-31 23:59:59", "02-01..02-28 23:59:59", "03-01..03-10 23:59:59"}},
        {"an unknown kind steps by month",
         local(2013, 1, 15),
         local(2013, 3, 10),
         7,
         {"01-15..01-31 23:59:59", "02-01..02-28 23:59:59", "03-01..03-10 23:59:59"}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(stepTexts(categories->getArrayForCashFlowGraphFrom(row.from, row.to, everything(),
                                                                     row.kind)),
                  row.steps)
            << row.name;
    }
}

// No kind is passed here, so the series picks the step from the length of the period. The limit
// itself belongs to months: exactly 61 days give April, May and the single day of June, 3 steps;
// one second less ends on 31 May and gives 61 days.
TEST_F(CashFlowTest, SixtyOneDaysOrMoreStepByMonthAndShorterPeriodsByDay) {
    platform::Date from = local(2013, 4, 1);
    platform::Date to = from.addingTimeInterval(5270400); // 61 days later: 1 June
    EXPECT_EQ(categories->getArrayForCashFlowGraphFrom(from, to, everything()).size(), 3u);
    EXPECT_EQ(
        categories->getArrayForCashFlowGraphFrom(from, to.addingTimeInterval(-1), everything())
            .size(),
        61u);
}

// Each case gets a day of its own in May, so its position in the table is also its position in the
// series, and one failing case cannot disturb the sums of another. The table can grow to 31 cases
// before it runs out of days.
TEST_F(CashFlowTest, RowsCountAsIncomeOrOutflowByTypeAndAccountKind) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::string account;
        std::string second;
        std::function<void(Row&)> more;
        double income;
        double outflow;
    };
    // A transfer has two amounts, 100 leaving and 90 arriving, which shows the side each figure
    // came from. A transfer to an asset keeps the outflow and loses the income. Types 7 and 8 are
    // sorted by the kind of account: income on cash, outflow on a credit card, nothing on a
    // liability.
    const Case cases[] = {
        {"income", 1, wallet, "", {}, 100, 0},
        {"asset sale and loan received", 4, wallet, "", {}, 100, 0},
        {"expense", 0, wallet, "", {}, 0, 100},
        {"loan payment", 6, card, "", {}, 0, 100},
        {"transfer between cash accounts", 2, wallet, bank, {}, 90, 100},
        {"transfer to a credit card", 2, wallet, card, {}, 90, 100},
        {"transfer to an asset", 2, wallet, house, {}, 0, 100},
        {"opening balance of cash", 7, wallet, "", {}, 100, 0},
        {"adjustment of a credit card", 8, card, "", {}, 0, 100},
        {"opening balance of a liability", 7, loan, "", {}, 0, 0},
        {"planned", 0, wallet, "", [](Row& row) { row.classType = Transaction::kPlanned; }, 0, 0},
        {"imported", 0, wallet, "", [](Row& row) { row.classType = Transaction::kImported; }, 0,
         100},
        {"soft-deleted", 1, wallet, "", [](Row& row) { row.deleted = true; }, 0, 0},
    };
    int day = 1;
    for (const Case& row : cases) {
        // Days are counted from 1 here and from 0 when the series is read below: the first case is
        // written on 1 May and found in series[0]. Noon keeps the row well inside its step.
        platform::Date date = local(2013, 5, day++, 12);
        addTransaction(row.type, 100, date, row.account, std::string(), [&](Row& made) {
            made.secondAccount = row.second;
            // A row without a second account keeps 0 as its second amount. This runs before the
            // case's own change, so that change has the last word.
            made.secondSum = row.second.empty() ? 0 : 90;
            if (row.more) {
                row.more(made);
            }
        });
    }
    auto series = days(local(2013, 5, 1), local(2013, 5, 31), everything());
    ASSERT_EQ(series.size(), 31u);
    day = 0;
    for (const Case& row : cases) {
        EXPECT_DOUBLE_EQ(series[day].factIncomeSum(), row.income) << row.name;
        EXPECT_DOUBLE_EQ(series[day].factOutcomeSum(), row.outflow) << row.name;
        ++day;
    }
}

// Two filters, two effects: a category filter also ties the row's side to the flow of the
// category, and an account filter keeps just the leg of a transfer that touches the listed
// account.
TEST_F(CashFlowTest, FiltersOfCategoryAndAccountKeepTheirSide) {
    auto salary = addCategory("Salary", Categories::kFlowIncome);
    addTransaction(1, 1000, local(2013, 5, 1, 9), wallet, salary->primaryKey());
    addTransaction(0, 40, local(2013, 5, 1, 10), wallet, salary->primaryKey());
    addTransaction(1, 5, local(2013, 5, 1, 11), wallet, std::string());
    addTransaction(2, 100, local(2013, 5, 2, 9), wallet, std::string(),
                   [&](Row& row) { row.secondAccount = bank, row.secondSum = 100; });
    addTransaction(2, 30, local(2013, 5, 3, 9), bank, std::string(),
                   [&](Row& row) { row.secondAccount = wallet, row.secondSum = 30; });

    CashFlowFilter byCategory = everything();
    byCategory.categories = std::vector<std::shared_ptr<Categories>>{salary};
    // With empty categories refused, the 5 without a category drops out and the day shows 1000;
    // once they are allowed it shows 1000 + 5 = 1005.
    byCategory.allowEmptyCategory = false;
    auto series = days(local(2013, 5, 1), local(2013, 5, 3), byCategory);
    EXPECT_DOUBLE_EQ(series[0].factIncomeSum(), 1000);
    EXPECT_DOUBLE_EQ(series[0].factOutcomeSum(), 0) << "an expense filed under income is left out";
    byCategory.allowEmptyCategory = true;
    EXPECT_DOUBLE_EQ(days(local(2013, 5, 1), local(2013, 5, 3), byCategory)[0].factIncomeSum(),
                     1005);

    CashFlowFilter byAccount = everything();
    // Both transfers run between two cash accounts, so without the filter each would count as
    // income and outflow at once. With the wallet listed, the 100 leaving it is outflow alone and
    // the 30 arriving is income alone.
    byAccount.accounts = std::vector<std::shared_ptr<Balance>>{account(wallet)};
    series = days(local(2013, 5, 1), local(2013, 5, 3), byAccount);
    EXPECT_DOUBLE_EQ(series[1].factIncomeSum(), 0) << "out of the listed account";
    EXPECT_DOUBLE_EQ(series[1].factOutcomeSum(), 100);
    EXPECT_DOUBLE_EQ(series[2].factIncomeSum(), 30) << "into the listed account";
    EXPECT_DOUBLE_EQ(series[2].factOutcomeSum(), 0);
}

// Reads the running series directly, since value() is the balance reached at each step. The
// opening balances lie a month before the period and so must come in through the start balance,
// not through the sums of a step.
TEST_F(CashFlowTest, RunningBalanceStartsAtTheAccountsBalanceInTheAskedCurrency) {
    addTransaction(7, 100, local(2013, 4, 1), wallet, std::string());
    std::string euroCash = addAccount("Euro cash", Balance::kCash, "EUR");
    addTransaction(7, 40, local(2013, 4, 1), euroCash, std::string());
    addTransaction(0, 10, local(2013, 5, 2), wallet, std::string());

    CashFlowFilter inEuro = everything();
    inEuro.currency = euro;
    auto series = categories->getArrayForCashFlowGraphFrom(local(2013, 5, 1), local(2013, 5, 3),
                                                           inEuro, CashFlowFilter::kDay);
    ASSERT_EQ(series.size(), 3u);
    // Each account is converted from its own currency: the wallet's 100 becomes 80 and the euro
    // account's 40 stays 40, giving 120. The expense of 10 then counts as 8 and leaves 112 at the
    // last step.
    EXPECT_DOUBLE_EQ(series[0].value(), 100 * 0.8 + 40);
    EXPECT_DOUBLE_EQ(series[1].factOutcomeSum(), 8);
    EXPECT_DOUBLE_EQ(series[2].value(), 100 * 0.8 + 40 - 8);
    EXPECT_EQ(series[2].color(), BudgetReportItem::reportRedColor());

    // June has no rows, so any value other than 0 would have to come from the start balance, which
    // the accounts still hold.
    inEuro.forBudget = true;
    series = categories->getArrayForCashFlowGraphFrom(local(2013, 6, 1), local(2013, 6, 2), inEuro,
                                                      CashFlowFilter::kDay);
    EXPECT_DOUBLE_EQ(series[0].value(), 0) << "a budget's series starts at 0";
    EXPECT_DOUBLE_EQ(series[1].value(), 0);
}

// Follows the series through both stages: the running totals first, then the amounts per step,
// where the plan is checked as well.
TEST_F(CashFlowTest, PerStepSeriesSplitsTheRunningSumsAndProratesThePlan) {
    auto food = addCategory("Food", Categories::kFlowExpense);
    auto salary = addCategory("Salary", Categories::kFlowIncome);
    // An open-ended line of 310 from the start of January gives 310 / 31 = 10 for each day of May.
    // The salary line below ends on 31 March and must add nothing to May.
    ASSERT_TRUE(save(food, {310, local(2013, 1, 1), std::nullopt}));
    ASSERT_TRUE(save(salary, {900, local(2013, 1, 1), local(2013, 3, 31)}));
    addTransaction(1, 50, local(2013, 5, 2), wallet, salary->primaryKey());
    addTransaction(0, 20, local(2013, 5, 2), wallet, food->primaryKey());
    addTransaction(0, 7, local(2013, 5, 5), wallet, food->primaryKey());

    platform::Date from = local(2013, 5, 1);
    platform::Date to = local(2013, 5, 31);
    auto running =
        categories->getArrayForCashFlowGraphFrom(from, to, everything(), CashFlowFilter::kDay);
    auto steps = categories->getArrayForCashFlowGraphFromAccumulativeFromArray(running, from, to);
    ASSERT_EQ(steps.size(), 31u);
    // Adding the steps up again must give the last running total, here 50 of income and 20 + 7 =
    // 27 of outflow. A row lost or counted twice by the split would show in this sum.
    double income = 0;
    double outflow = 0;
    for (const auto& step : steps) {
        income += step.factIncomeSum();
        outflow += step.factOutcomeSum();
        EXPECT_DOUBLE_EQ(step.planOutcomeSum(), 10) << "the open food line, one day of 31";
        EXPECT_DOUBLE_EQ(step.planIncomeSum(), 0) << "the salary line ended before the period";
    }
    EXPECT_DOUBLE_EQ(income, running.back().factIncomeSum());
    EXPECT_DOUBLE_EQ(outflow, running.back().factOutcomeSum());
    // 5 May holds its own 7, not the 27 accumulated by then.
    EXPECT_DOUBLE_EQ(steps[4].factOutcomeSum(), 7);
}

// A step's income, transfers in and outflow summed by one statement over its rows in SQL, as the
// series summed them before it read the rows of all its steps at once.
struct StepTotals {
    // Income and transfers in stay apart because they are totalled separately and added
    // afterwards. With doubles, adding in another order can change the last bit, which the caller
    // compares.
    double income = 0;
    double transfersIn = 0;
    double outflow = 0;
};
// The reference calculation for one step, both bounds included. Of the filter it reads the cleared
// flag and the currency; the listed account comes as a separate key, empty for none. Other filter
// fields have no effect here, so a new case that uses one needs a matching condition in the SQL.
StepTotals stepTotalsInSql(BaseProvider& store, const CashFlowFilter& filter,
                           const std::string& account, std::int64_t begin, std::int64_t end) {
    // Yields NULL when the asked currency has no row. The products then become NULL too, TOTAL
    // skips them, and the sums are 0.0.
    const std::string rate = "(SELECT `rate` FROM `currency` WHERE `key`=:code)";
    // With a listed account the WHERE clause below lets a transfer in through either side, so each
    // leg has to check its own account again. Otherwise a transfer out of the wallet would also
    // count as money arriving.
    const std::string listedIn =
        account.empty() ? "" : " AND t.`secondCashFlowPrimaryKey`=:account";
    const std::string listedOut = account.empty() ? "" : " AND t.`cashFlowPrimaryKey`=:account";
    // Amounts are converted as sum * asked rate / account rate, in that order. An account whose
    // currency has no row falls back to rate 1, and a rate of 0 makes SQLite's division NULL, so
    // that row is skipped. The LEFT JOIN keeps rows with an unknown account, and the IS NOT NULL
    // tests then leave them out of income and outflow. TOTAL gives 0.0, not NULL, when nothing
    // matches.
    std::string sql =
        "SELECT TOTAL(CASE WHEN b.`primaryKey` IS NOT NULL AND (t.`transactionTypePrimaryKey` IN "
        "(:t1, :t4, :t5) OR (t.`transactionTypePrimaryKey` IN (:t7, :t8) AND b.`balanceType`=0)) "
        "THEN t.`sum` * " +
        rate +
        " / COALESCE(c.`rate`, :rate) END), "
        "TOTAL(CASE WHEN t.`transactionTypePrimaryKey`=:t2" +
        listedIn + " THEN (SELECT t.`secondSum` * " + rate +
        " / COALESCE(sc.`rate`, :rate) FROM `balance` s "
        "LEFT JOIN `currency` sc ON sc.`key` = s.`currencyKey` WHERE s.`primaryKey` = "
        "t.`secondCashFlowPrimaryKey` AND s.`balanceType` IN (0, 1)) END), "
        "TOTAL(CASE WHEN b.`primaryKey` IS NOT NULL AND (t.`transactionTypePrimaryKey` IN (:t0, "
        ":t3, :t6) OR (t.`transactionTypePrimaryKey` IN (:t7, :t8) AND b.`balanceType`=1) OR "
        "(t.`transactionTypePrimaryKey`=:t2" +
        listedOut + ")) THEN t.`sum` * " + rate +
        " / COALESCE(c.`rate`, :rate) END) FROM `transactions` t LEFT JOIN `balance` b ON "
        "b.`primaryKey` = t.`cashFlowPrimaryKey` LEFT JOIN `currency` c ON c.`key` = "
        "b.`currencyKey` WHERE t.`isDeleted`=0 AND t.`transactionClassType` IN (0, 3)";
    if (filter.clearedTransaction == 1) {
        sql += " AND t.`isCleared`=1";
    }
    if (!account.empty()) {
        sql += " AND (t.`cashFlowPrimaryKey` IN (:account) OR t.`secondCashFlowPrimaryKey` IN "
               "(:account))";
    }
    sql += " AND t.`date`>=:begin AND t.`date`<=:end";
    Statement statement = store.prepareUncachedStatement(sql);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(statement) << store.lastErrorMessage();
    // A named parameter has one index however often it occurs, so one call fills all its uses. The
    // index is 0 for a name absent from the SQL, as :account is when no account is listed. The
    // deduced type of `value` picks the bind call, so text must arrive as std::string and the rate
    // as a double.
    auto bind = [&](const char* name, auto value) {
        const int index = sqlite3_bind_parameter_index(statement.handle(), name);
        if constexpr (std::is_same_v<decltype(value), std::string>) {
            sqliteBindString(statement, index, value);
        } else if constexpr (std::is_same_v<decltype(value), double>) {
            sqliteBindDouble(statement, index, value);
        } else {
            sqliteBindInt64(statement, index, value);
        }
    };
    // Rows store the key of their transaction type, not its number, so each number used in the SQL
    // is translated here.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        bind((":t" + std::to_string(type)).c_str(),
             TransactionType::primaryKeyForIndentifier(type).value_or(""));
    }
    bind(":code", filter.currency ? filter.currency->key() : std::string());
    bind(":rate", 1.0);
    bind(":account", account);
    bind(":begin", begin);
    bind(":end", end);
    StepTotals totals;
    // An aggregate without GROUP BY returns one row even over no transactions. If the step fails
    // instead, the totals stay 0.
    if (store.sqlite3Step(statement) == SQLITE_ROW) {
        totals = {sqliteColumnDouble(statement, 0), sqliteColumnDouble(statement, 1),
                  sqliteColumnDouble(statement, 2)};
    }
    return totals;
}

// Uses EXPECT_EQ on doubles on purpose: the series must add the same amounts in the same order as
// the statement, and a tolerance would hide a changed order.
TEST_F(CashFlowTest, EveryStepSumsToTheLastBitWhatOneStatementPerStepSums) {
    std::string pound = addAccount("Pound cash", Balance::kCash, "GBP");
    addCurrency("GBP", 0.79, false);
    // Covers the two odd rates: no currency row exists for "XXX", so its amounts count at rate 1,
    // while the "ZER" rate of 0 takes that account's amounts out of the sums.
    std::string unknown = addAccount("Unknown currency", Balance::kCash, "XXX");
    std::string zero = addAccount("Rate zero", Balance::kCreditCard, "ZER");
    addCurrency("ZER", 0, false);
    std::string euroCard = addAccount("Euro card", Balance::kCreditCard, "EUR");
    // Most of these have no exact binary form, so their sums depend on the order of addition.
    const double amounts[] = {0.1, 0.2, 0.3, 19.99, 1234.56, 0.07, 7.7, 100.01};
    const std::string accounts[] = {wallet, bank, card, pound, unknown, zero, euroCard, loan};
    int made = 0;
    // Cycles through the eight amounts and scales each new round: call number 9, counted from 0,
    // gives 0.2 * (1 + 1) = 0.4. `made` also steers the second account and the cleared flag below,
    // so an added or removed call shifts the data that follows.
    auto amount = [&] {
        const int number = made++;
        return amounts[number % 8] * (1 + number / 8);
    };
    // Writes 3 days * 9 types * 8 accounts = 216 rows inside one savepoint.
    store->performInSavepoint([&] {
        for (int day = 1; day <= 3; ++day) {
            for (int type = 0; type <= 8; ++type) {
                for (const std::string& paying : accounts) {
                    addTransaction(type, amount(), local(2013, 5, day, 9 + type), paying, "",
                                   [&](Row& row) {
                                       if (type == 2) {
                                           // `made` has already moved on for the paying amount.
                                           // The first transfer draws number 16, so `made` is 17
                                           // and the second account is accounts[(17 + 1) % 8], the
                                           // card. Its second amount raises `made` to 18, and as
                                           // 18 % 3 is 0 the row stays uncleared.
                                           row.secondAccount = accounts[(made + day) % 8];
                                           row.secondSum = amount();
                                       }
                                       row.cleared = made % 3 != 0;
                                   });
                }
            }
        }
        return true;
    });
    // The sums of the listed wallet mix rows found by its two indexes: a transfer to itself at
    // 11:00 is read first, before the 9:00 and 10:00 transfers into it.
    addTransaction(2, 0.2, local(2013, 5, 2, 9), bank, "",
                   [&](Row& row) { row.secondAccount = wallet, row.secondSum = 0.2; });
    addTransaction(2, 0.1, local(2013, 5, 2, 10), bank, "",
                   [&](Row& row) { row.secondAccount = wallet, row.secondSum = 0.1; });
    // The order matters with these amounts: added plainly as doubles, 0.3 + 0.2 + 0.1 gives 0.6,
    // but 0.2 + 0.1 + 0.3 gives 0.6000000000000001.
    addTransaction(2, 0.3, local(2013, 5, 2, 11), wallet, "",
                   [&](Row& row) { row.secondAccount = wallet, row.secondSum = 0.3; });
    // A row between two steps, at the last second plus a half: in neither.
    std::string late = addTransaction(1, 50, local(2013, 5, 1, 23, 59, 59), wallet, "");
    // A transfer without its second amount, and a row naming no stored account.
    std::string noSecond = addTransaction(2, 5, local(2013, 5, 2, 8), wallet, "",
                                          [&](Row& row) { row.secondAccount = bank; });
    // Its account joins to nothing, so the 3 must not appear in any step.
    addTransaction(1, 3, local(2013, 5, 2, 8), "no such account", "");
    // The half second puts the row between steps for daily steps alone. With monthly steps the
    // same moment lies inside May and the 50 counts.
    ASSERT_TRUE(store->execute("UPDATE `transactions` SET `date`=`date`+0.5 WHERE `primaryKey`='" +
                               late + "'"));
    // A NULL second amount makes the arriving side NULL, which TOTAL skips: 5 leaves the wallet
    // and nothing arrives.
    ASSERT_TRUE(store->execute("UPDATE `transactions` SET `secondSum`=NULL WHERE `primaryKey`='" +
                               noSecond + "'"));

    // A currency object that is not stored, so looking up its rate finds no row.
    auto nowhere = std::make_shared<Currency>();
    nowhere->setKey("NON");
    struct Case {
        const char* name;
        std::string account;
        std::int32_t cleared;
        std::shared_ptr<Currency> currency;
    };
    const Case cases[] = {
        {"every row", "", 0, store->currency},
        {"the wallet's rows", wallet, 0, store->currency},
        {"cleared rows", "", 1, store->currency},
        {"in euro", "", 0, euro},
        {"in a currency without a row", "", 0, nowhere},
    };
    for (const Case& row : cases) {
        CashFlowFilter filter = everything();
        filter.forBudget = true;
        filter.clearedTransaction = row.cleared;
        filter.currency = row.currency;
        if (!row.account.empty()) {
            filter.accounts = std::vector<std::shared_ptr<Balance>>{account(row.account)};
        }
        // From 1 May to 3 June this makes 34 daily steps, or 2 monthly ones of which the second is
        // cut to three days.
        for (std::int32_t kind : {CashFlowFilter::kDay, CashFlowFilter::kMonth}) {
            auto series = categories->getArrayForCashFlowGraphFrom(local(2013, 5, 1),
                                                                   local(2013, 6, 3), filter, kind);
            // The series holds running totals, so the totals of the single steps are accumulated
            // here before comparing.
            double income = 0;
            double outflow = 0;
            for (const auto& step : series) {
                StepTotals totals =
                    stepTotalsInSql(*store, filter, row.account, storedSeconds(step.date),
                                    storedSeconds(step.endDate));
                // Income and transfers in are added to each other first and then to the running
                // total; splitting this into two additions could change the last bit.
                income += totals.income + totals.transfersIn;
                outflow += totals.outflow;
                EXPECT_EQ(step.factIncomeSum(), income) << row.name << " " << monthDay(*step.date);
                EXPECT_EQ(step.factOutcomeSum(), outflow)
                    << row.name << " " << monthDay(*step.date);
            }
            // Keeps the comparison from passing on empty sums: the first step must have income in
            // every case except the currency without a rate, where it must be 0.
            EXPECT_EQ(series.front().factIncomeSum() == 0, row.currency == nowhere) << row.name;
        }
    }
}

// Runs the same query with 1 payee and with 321. The additional payees are not stored, so they
// must leave the result unchanged.
TEST_F(CashFlowTest, ALongFilterGivesTheSameSeries) {
    auto grocer = std::make_shared<Payee>();
    grocer->setName("Grocer");
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(grocer));
    addTransaction(0, 20, local(2013, 5, 2), wallet, std::string(),
                   [&](Row& row) { row.payeeKey = grocer->primaryKey(); });
    // The control row: it has no payee, and a filter that got lost would raise the day's outflow
    // from 20 to 119.
    addTransaction(0, 99, local(2013, 5, 2), wallet, std::string());
    CashFlowFilter filter = everything();
    filter.payees = std::vector<std::shared_ptr<Payee>>{grocer};
    auto shortForm = categories->getArrayForCashFlowGraphFrom(local(2013, 5, 1), local(2013, 5, 3),
                                                              filter, CashFlowFilter::kDay);
    for (int index = 0; index < 320; ++index) {
        filter.payees->push_back(std::make_shared<Payee>());
    }
    auto longForm = categories->getArrayForCashFlowGraphFrom(local(2013, 5, 1), local(2013, 5, 3),
                                                             filter, CashFlowFilter::kDay);
    ASSERT_EQ(longForm.size(), 3u);
    EXPECT_DOUBLE_EQ(shortForm[1].factOutcomeSum(), 20);
    EXPECT_DOUBLE_EQ(longForm[1].factOutcomeSum(), 20);
    EXPECT_DOUBLE_EQ(longForm[2].value(), shortForm[2].value());
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

// Checks the plan of a whole series against the sum of its lines, each prorated over the step on
// its own. All four categories are expenses, so the planned outflow carries everything.
TEST_F(CashFlowTest, PlanPerStepEqualsEachLinesProrationOfThatStep) {
    auto food = addCategory("Food", Categories::kFlowExpense);
    auto rent = addCategory("Rent", Categories::kFlowExpense);
    auto fuel = addCategory("Fuel", Categories::kFlowExpense);
    auto gym = addCategory("Gym", Categories::kFlowExpense);
    // The lines are out of line with the steps: food's weeks begin on a Wednesday while the weekly
    // steps begin on Monday 1 April, rent starts on a 31st that shorter months lack, fuel ends on
    // 14 May, and gym begins on 29 April.
    ASSERT_TRUE(save(food, {70, local(2013, 1, 2), std::nullopt, Periodicity::kWeekly}));
    ASSERT_TRUE(save(rent, {900, local(2013, 1, 31), std::nullopt, Periodicity::kMonthly}));
    ASSERT_TRUE(save(fuel, {120, local(2013, 1, 1), local(2013, 5, 14), Periodicity::kMonthly}));
    ASSERT_TRUE(save(gym, {30, local(2013, 4, 29), std::nullopt, Periodicity::kDaily, 3}));
    auto lines = categories->getPlanArrayFrom(local(2013, 4, 1), local(2013, 6, 30));
    // Fuel ends inside the period and still has to be among the lines; without it the expected
    // sums would miss its share up to 14 May.
    ASSERT_EQ(lines.size(), 4u);

    for (std::int32_t kind :
         {CashFlowFilter::kDay, CashFlowFilter::kWeek, CashFlowFilter::kMonth}) {
        platform::Date from = local(2013, 4, 1);
        platform::Date to = local(2013, 6, 30);
        auto running = categories->getArrayForCashFlowGraphFrom(from, to, everything(), kind);
        auto steps =
            categories->getArrayForCashFlowGraphFromAccumulativeFromArray(running, from, to);
        for (const auto& step : steps) {
            double expected = 0;
            for (const auto& line : lines) {
                // Each line is asked for the exact bounds of the step, so a step that cuts a
                // line's period takes its share of it.
                expected += PlanItemPeriods(*line).sumForPeriodFrom(*step.date, *step.endDate);
            }
            // A small tolerance is enough here, since the shares may be added in a different order
            // than in the series.
            EXPECT_NEAR(step.planOutcomeSum(), expected, 1e-9)
                << "kind " << kind << " step " << monthDay(*step.date);
        }
    }
}

} // namespace
} // namespace ledrix::testing
