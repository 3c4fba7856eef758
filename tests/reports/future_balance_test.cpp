// The future-balance data: step kinds and boundaries, the opening balance, planned occurrences
// per step with their texts, the merge of series, and the balance change of each type.
#include "logic/plan_test_support.h"

#include "logic/rules/period_methods.h"
#include "reports/diagram_report_item_logic.h"
#include "store/currency.h"
#include "store/text_lookup.h"

#include <gtest/gtest.h>

#include <set>

namespace ledrix::testing {
namespace {

using Logic = DiagramReportItemLogic;

// Adds a report logic over the store of PlanTest, so a test can change the wallet or the plans and
// then read the series.
class FutureBalanceTest : public PlanTest {
protected:
    void SetUp() override {
        PlanTest::SetUp();
        reports = std::make_shared<Logic>(store);
    }
    // Starts from an ordinary expense and swaps only its type. The number is first turned into the
    // type's primary key, because the lookup goes by key.
    std::shared_ptr<Transaction> typed(std::int32_t type, double sum, platform::Date date) {
        auto t = expense(sum, date);
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(type)));
        return t;
    }
    std::shared_ptr<Balance> addCard(double sum) {
        auto card = std::make_shared<Balance>();
        card->setName("Card");
        card->setBalanceType(Balance::kCreditCard);
        EXPECT_TRUE(store->getLogicForType<Balance>()->addObject(card));
        card->setSum(sum);
        return card;
    }
    // Fills a single series in place. The item has to be set before the call, since the fill is
    // given its account in no other way.
    std::shared_ptr<FutureBalanceReportItem> walletSeries(platform::Date begin,
                                                          platform::Date end) {
        auto series = std::make_shared<FutureBalanceReportItem>();
        series->item = wallet;
        reports->fillDataFutureBalanceItem(series, begin, end);
        return series;
    }
    std::shared_ptr<Logic> reports;
};

// Both limits are checked from either side: 60 days still give day steps and 61 give weeks, 217
// still give weeks and 218 give months. An empty period counts as day steps.
TEST(FutureBalanceSteps, StepKindFollowsTheLengthOfThePeriod) {
    const platform::Date begin(1357016400); // 2013-01-01 00:00 New York
    struct Case {
        double days;
        int kind;
    } cases[] = {{0, Logic::kDayStep},    {60, Logic::kDayStep},    {61, Logic::kWeekStep},
                 {217, Logic::kWeekStep}, {218, Logic::kMonthStep}, {3650, Logic::kMonthStep}};
    for (const Case& row : cases) {
        EXPECT_EQ(Logic::stepKind(begin, begin.addingTimeInterval(row.days * 86400)), row.kind)
            << row.days;
    }
}

// 15 January to 10 September is 238 days, beyond the 217 that weeks cover, so the steps are
// months. Nine points are expected: the start itself, then the first of each month from February
// to September.
TEST_F(FutureBalanceTest, MonthStepsStartOnTheFirstAndTheLastEndsAtTheEnd) {
    auto series = walletSeries(local(2013, 1, 15), local(2013, 9, 10));
    ASSERT_TRUE(series->valueArray);
    std::vector<std::string> starts;
    for (const auto& point : *series->valueArray) {
        starts.push_back(
            std::to_string(static_cast<long long>(point->date->timeIntervalSince1970())));
    }
    std::vector<std::string> expected{
        std::to_string(static_cast<long long>(local(2013, 1, 15).timeIntervalSince1970()))};
    for (int month = 2; month <= 9; ++month) {
        expected.push_back(
            std::to_string(static_cast<long long>(local(2013, month, 1).timeIntervalSince1970())));
    }
    EXPECT_EQ(starts, expected);
    // The last step is cut at the end passed in and does not run on to 30 September. The first
    // closes one second before the second begins.
    EXPECT_EQ(*series->valueArray->back()->endDate, local(2013, 9, 10));
    EXPECT_EQ(*series->valueArray->front()->endDate, local(2013, 2, 1).addingTimeInterval(-1));
}

// The 105 days lie between the limits of 61 and 217, so the steps are weeks. Weekdays count from
// Sunday as 1, which makes Wednesday 4.
TEST_F(FutureBalanceTest, WeekStepsKeepTheWeekdayOfTheStart) {
    auto series = walletSeries(local(2013, 1, 16), local(2013, 5, 1)); // a Wednesday
    ASSERT_GT(series->valueArray->size(), 10u);
    for (const auto& point : *series->valueArray) {
        auto weekday = platform::Calendar::currentCalendar()
                           .components(platform::CalendarUnit::weekday, *point->date)
                           .weekday;
        EXPECT_EQ(weekday.value_or(0), 4); // Wednesday
    }
}

// A period this short gives day steps, so index i is day i + 1 of February. The wallet stays at
// 500 up to the 4th, falls by 10 + 20 to 470 on the 5th and by 5 to 465 on the 7th. The next
// monthly occurrences fall in March.
TEST_F(FutureBalanceTest, StepsCollectTheirPlannedOccurrences) {
    wallet->setSum(500);
    addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2013, 2, 5, 9), 1, std::nullopt,
            10);
    addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2013, 2, 5, 9), 1, std::nullopt,
            20);
    addPlan(Transaction::kPlanned, Periodicity::kMonthly, local(2013, 2, 7, 9), 1, std::nullopt, 5);
    auto series = walletSeries(local(2013, 2, 1), local(2013, 2, 28));
    ASSERT_EQ(series->valueArray->size(), 28u);
    const auto& points = *series->valueArray;
    EXPECT_DOUBLE_EQ(points[3].get()->value(), 500);
    EXPECT_DOUBLE_EQ(points[4]->value(), 470);
    EXPECT_DOUBLE_EQ(points[4]->expenseValue, 30);
    // Two occurrences on one day share the general text, while the single one on the 7th must have
    // a different one. Without income the income text stays unset.
    EXPECT_EQ(points[4]->expenseString, localizedString("ReportItemOutcome"));
    EXPECT_FALSE(points[4]->incomeString);
    EXPECT_DOUBLE_EQ(points[6]->expenseValue, 5);
    ASSERT_TRUE(points[6]->expenseString);
    EXPECT_NE(*points[6]->expenseString, localizedString("ReportItemOutcome"));
    EXPECT_DOUBLE_EQ(points[27]->value(), 465);
    EXPECT_EQ(points[27]->titleString().rfind("Wallet: ", 0), 0u);
    EXPECT_EQ(points[4]->color(), series->color);

    // Occurrences before the period start the series lower.
    auto later = walletSeries(local(2013, 3, 1), local(2013, 3, 3));
    EXPECT_DOUBLE_EQ(later->valueArray->front()->value(), 465);
}

// Index 0 is 14 January, so 1 is the 15th and 2 the 16th. The card's sum of 100 is a debt and
// opens its series at -100.
TEST_F(FutureBalanceTest, DayStepsMarkThePastAndCardsStartFromTheirDebt) {
    auto card = addCard(100);
    auto all = reports->dataFutureBalance(local(2013, 1, 14), local(2013, 1, 20));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->item, wallet);
    EXPECT_EQ(all[1]->item, card);
    ASSERT_TRUE(all[1]->isChecked && all[1]->valueArray);
    EXPECT_DOUBLE_EQ(all[1]->valueArray->front()->value(), -100);
    const auto& days = *all[0]->valueArray;
    ASSERT_EQ(days.size(), 7u);
    EXPECT_TRUE(days[1]->isPast);  // yesterday (the clock stands at 16 January)
    EXPECT_FALSE(days[2]->isPast); // today
    EXPECT_EQ(Logic::dataOnlyCheckedFutureBalance(all).size(), 2u);
}

TEST_F(FutureBalanceTest, MergingSumsPointsAndNamesSeveralIncomes) {
    // Builds a series by hand with a balance of 100 at each point. A null text leaves incomeString
    // unset, so the merge sees a point without an income name.
    auto make = [](std::vector<std::pair<double, const char*>> incomes) {
        auto series = std::make_shared<FutureBalanceReportItem>();
        series->valueArray.emplace();
        for (auto [value, text] : incomes) {
            auto point = std::make_shared<FutureBalanceValueReportItem>();
            point->setValue(100);
            point->incomeValue = value;
            if (text) {
                point->incomeString = text;
            }
            point->balanceReportItem = series;
            series->valueArray->push_back(point);
        }
        return series;
    };
    // Points are paired by index. The first pair has two names, so the general title replaces them
    // and 10 + 5 gives 15. In the second pair only one point has a name, so "Gift" stays. Balances
    // are added too: 100 + 100 = 200.
    auto merged = Logic::dataMergeFutureBalance(
        {make({{10, "Salary"}, {0, nullptr}}), make({{5, "Bonus"}, {7, "Gift"}})});
    ASSERT_EQ(merged.size(), 1u);
    const auto& points = *merged[0]->valueArray;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->incomeString, localizedString("IncomeTitle"));
    EXPECT_DOUBLE_EQ(points[0]->incomeValue, 15);
    EXPECT_DOUBLE_EQ(points[0]->value(), 200);
    EXPECT_EQ(points[1]->incomeString, "Gift");
    EXPECT_EQ(points[1]->titleString().rfind(localizedString("FiltrTypeAllTitle") + ": ", 0), 0u);
    EXPECT_TRUE(Logic::dataMergeFutureBalance({}).empty());
}

// The change is asked for one transaction and one account at a time, so the loan and the transfer
// are each checked against both of their accounts.
TEST_F(FutureBalanceTest, BalanceChangeByType) {
    auto card = addCard(0);
    auto euro = addCurrency("EUR", 0.8, false);
    card->setCurrency(euro);
    const platform::Date day = local(2013, 2, 1);

    auto loan = typed(5, 100, day);
    loan->setLiabilities(card);
    loan->setIsBalanceChange(true);
    // The card's debt falls by the default-currency amount, whatever the card's currency.
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*loan, *card), -loan->defaultCurrencySum());
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*loan, *wallet), loan->defaultCurrencySum());
    loan->setIsBalanceChange(false);
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*loan, *card), 0);

    auto transfer = typed(2, 50, day);
    transfer->setSecondCashFlow(card);
    transfer->setSecondSum(40);
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*transfer, *wallet), -50);
    // The receiving side is expected as the converted second sum, not as the raw 40.
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*transfer, *card),
                     transfer->defaultCurrencySecondSum());
    // Of the same 30, type 1 adds to the wallet, type 3 takes from it and type 7 leaves it
    // unchanged.
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*typed(1, 30, day), *wallet), 30);
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*typed(3, 30, day), *wallet), -30);
    EXPECT_DOUBLE_EQ(Logic::localChangeBalance(*typed(7, 30, day), *wallet), 0);
}

// The period holds nine Wednesdays and nine Thursdays. The lower bound of 14 leaves room at the
// edges, yet shows that the check for repeats had occurrences to work on.
TEST_F(FutureBalanceTest, EachOccurrenceCountsOnce) {
    addPlan(Transaction::kAutomatic, Periodicity::kWeekly, local(2013, 1, 2, 9));
    addPlan(Transaction::kPlanned, Periodicity::kWeekly, local(2013, 1, 3, 9));
    auto occurrences =
        reports->arrayPlannedTransaction(*wallet, {}, local(2013, 1, 1), local(2013, 2, 28));
    std::set<std::pair<std::string, double>> seen;
    for (const auto& t : occurrences) {
        // The insert yields false for a pair already present, so one plan occurring twice at the
        // same moment fails. Two plans at the same moment pass, as their keys differ.
        EXPECT_TRUE(
            seen.insert({t->planPrimaryKey().value_or(""), t->date()->timeIntervalSince1970()})
                .second);
    }
    EXPECT_GE(occurrences.size(), 14u);
}

} // namespace
} // namespace ledrix::testing
