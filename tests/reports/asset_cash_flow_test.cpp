// The asset cash flow on a small book: an asset with two linked liabilities and linked income and
// expense categories (each with a sub-category), its lines, signs and totals; the report period's
// bounds; the report context's class; the final order; and the report context the data store
// makes at open.
#include "logic/budget_test_support.h"

#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "reports/diagram_report_item_logic.h"
#include "store/report_provider.h"
#include "store/statement.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ledrix::testing {
namespace {

using Logic = DiagramReportItemLogic;

// "name sum" of each line.
std::string linesText(const DetailAssetsReportItem::Lines& lines) {
    // Joins the lines in the order the report returns them, so one string comparison checks names,
    // signs and order together. `%g` drops trailing zeros: 300.0 becomes "300" and -100.0 becomes
    // "-100".
    std::string text;
    for (const auto& line : lines) {
        char sum[32];
        std::snprintf(sum, sizeof sum, "%g", line->sum);
        text += (text.empty() ? "" : ", ") + line->name + " " + sum;
    }
    return text;
}

class AssetCashFlowTest : public BudgetTest {
protected:
    // The base set-up has to run first, because `store` and `settings`, used right below, come
    // from it. The tests rely on House being the one asset account here; the wallet is where the
    // helpers and tests book their rows.
    void SetUp() override {
        BudgetTest::SetUp();
        reports = std::make_shared<Logic>(store);
        house = addAccount("House", Balance::kAsset);
        loan = addAccount("Loan", Balance::kLiability);
        carLoan = addAccount("Car loan", Balance::kLiability);
        wallet = addAccount("Wallet", Balance::kCash);
        rents = addCategory("Rents", Categories::kFlowIncome);
        // The last argument makes Garage a sub-category of Rents, which is why its line reads
        // "Rents: Garage". Repairs is placed under Upkeep the same way.
        garage = addCategory("Garage", Categories::kFlowIncome, rents);
        upkeep = addCategory("Upkeep", Categories::kFlowExpense);
        repairs = addCategory("Repairs", Categories::kFlowExpense, upkeep);
        interest = addCategory("Interest", Categories::kFlowExpense);
        // The asset cash flow takes its period from these settings. The end is given as the start
        // of 31 May, yet rows later on that day still count, as the row at 23:00 in the worked
        // case shows.
        settings->setReportsBeginDate(local(2013, 5, 1));
        settings->setReportsEndDate(local(2013, 5, 31));
    }
    // Adds one row to a two-column link table: the account's key first, then the key of the
    // liability or category. The table name is joined into the SQL because SQLite cannot bind an
    // identifier; the keys are bound as values.
    void link(const char* table, const std::string& first, const std::string& second) {
        Statement insert = store->prepareUncachedStatement(std::string("INSERT INTO `") + table +
                                                           "` VALUES (?, ?)");
        sqliteBindValues(insert, {first, second});
        // A failed `ASSERT_EQ` leaves this helper but not the test that called it, so the caller
        // runs on with the failure recorded.
        ASSERT_EQ(store->sqlite3Step(insert), SQLITE_DONE);
    }
    // An opening balance row, and the account's sum as the books' own recount gives it (which may
    // run at any moment once the account is loaded).
    void openingBalance(const std::string& key, double sum) {
        // The row is dated 1 January, before the May period, so it sets the balance without adding
        // to the period's cash flow.
        addTransaction(7, sum, local(2013, 1, 1), key, std::string());
        auto balances = store->getLogicForType<Balance>();
        auto account = balances->account(key);
        ASSERT_TRUE(account);
        account->setSum(balances->getSumForObject(*account, false));
        // Holding the pointer keeps this account object, with the sum just set, alive until the
        // fixture is destroyed.
        held.push_back(account);
    }
    // A registered row of a type in May 2013 whose liability account is given.
    std::string addLiabilityRow(std::int32_t type, double sum, platform::Date date,
                                const std::string& liability, const std::string& category = {}) {
        // The row is first inserted without a liability and then updated by its key, because the
        // insert call here is given no liability.
        const std::string key = addTransaction(type, sum, date, wallet, category);
        Statement update = store->prepareUncachedStatement(
            "UPDATE `transactions` SET `liabilitiesPrimaryKey`=? WHERE `primaryKey`=?");
        sqliteBindValues(update, {liability, key});
        // `EXPECT_EQ` is needed here: the `ASSERT` macros return without a value, which does not
        // compile in a function returning a string.
        EXPECT_EQ(store->sqlite3Step(update), SQLITE_DONE);
        return key;
    }
    // The asset of the worked case: debt through two liabilities, flows through both sides.
    void bookOfTheWorkedCase() {
        // Sets up rows that count beside rows that must not. For Rents, the 300 at 23:00 on 31 May
        // counts, while the expense of 7 and the income on 1 June do not. For Upkeep, 20 and 50
        // count, while the income of 8 and the expense at 23:00 on 30 April do not. Of the
        // liability rows, the type 6 row of 100 gives a line and the two type 5 rows give none.
        link("assetsLiabilities", house, loan);
        link("assetsLiabilities", house, carLoan);
        link("balanceIncomeCategory", house, rents->primaryKey());
        link("balanceOutcomeCategory", house, upkeep->primaryKey());
        addLiabilityRow(6, 100, local(2013, 5, 10), loan, interest->primaryKey());
        addLiabilityRow(5, 500, local(2013, 5, 11), loan);
        addLiabilityRow(5, 300, local(2013, 5, 12), carLoan);
        addTransaction(1, 300, local(2013, 5, 31, 23), wallet, rents->primaryKey());
        addTransaction(0, 7, local(2013, 5, 5), wallet, rents->primaryKey());
        addTransaction(1, 999, local(2013, 6, 1), wallet, rents->primaryKey());
        addTransaction(0, 20, local(2013, 5, 6), wallet, repairs->primaryKey());
        addTransaction(0, 50, local(2013, 5, 7), wallet, upkeep->primaryKey());
        addTransaction(1, 8, local(2013, 5, 8), wallet, upkeep->primaryKey());
        addTransaction(0, 60, local(2013, 4, 30, 23), wallet, upkeep->primaryKey());
        openingBalance(house, 1000);
        openingBalance(loan, 1200);
        openingBalance(carLoan, 300);
    }

    // The logic under test. It is not the same object as `store->reports`, the report context from
    // which the class filter is taken.
    std::shared_ptr<Logic> reports;
    // Accounts loaded by `openingBalance`, kept for the length of the test.
    std::vector<std::shared_ptr<Balance>> held;
    std::string house, loan, carLoan, wallet;
    std::shared_ptr<Categories> rents, garage, upkeep, repairs, interest;
};

TEST_F(AssetCashFlowTest, TheWorkedCaseGivesItsLinesSignsAndTotals) {
    bookOfTheWorkedCase();
    auto items = reports->dataAssetCashFlow();
    // This must stop the test on failure, since `items[0]` is read next.
    ASSERT_EQ(items.size(), 1u);
    const AssetsReportItem& asset = *items[0];
    const DetailAssetsReportItem& detail = *asset.detail;
    EXPECT_EQ(asset.name(), "House");
    EXPECT_EQ(detail.itemName, "House");
    EXPECT_DOUBLE_EQ(asset.currentValue, 1000);
    EXPECT_DOUBLE_EQ(detail.currentValue, 1000);
    // The car loan only lent money in the period: its balance is debt, it has no line.
    EXPECT_DOUBLE_EQ(detail.currentValueDebt, 1500);
    // The debt of 1200 + 300 = 1500 is greater than the asset's value of 1000, and equity is then
    // 0 rather than -500.
    EXPECT_DOUBLE_EQ(detail.currentValueEquity, 0);
    EXPECT_DOUBLE_EQ(detail.cashFlowDebt, -100);
    // Income 300 of the top-level category (the expense booked there does not count), the
    // sub-category listed with 0; outflows 20 and 50, the loan received left out.
    EXPECT_DOUBLE_EQ(detail.cashFlowEquity, 230);
    // The total is the equity flow plus the debt flow: 300 - 20 - 50 = 230, and 230 - 100 = 130.
    EXPECT_DOUBLE_EQ(asset.cashFlow, 130);
    EXPECT_EQ(linesText(detail.incomeArray), "Rents: Garage 0, Rents 300");
    // The sub-category's outflow raises its line, the top-level category's lowers its own.
    EXPECT_EQ(linesText(detail.outcomeArray),
              "Interest (Loan) -100, Upkeep: Repairs 20, Upkeep -50");
    EXPECT_EQ(detail.incomeArray[0]->categoryPrimaryKey, garage->primaryKey());
    // A liability's line has an empty category key, even though its row was booked under Interest.
    // A search by category key therefore finds category lines, as the next checks do with Upkeep
    // at index 2.
    EXPECT_EQ(detail.outcomeArray[0]->categoryPrimaryKey, "");
    EXPECT_EQ(Logic::getAsetsIncomeOutcomeReportItemAtPrimaryKey(upkeep->primaryKey(),
                                                                 detail.outcomeArray),
              detail.outcomeArray[2]);
    EXPECT_EQ(Logic::getAsetsIncomeOutcomeReportItemAtPrimaryKey("none", detail.outcomeArray),
              nullptr);
}

TEST_F(AssetCashFlowTest, EquityIsWhatTheDebtLeavesAndTheNameCarriesTheDescription) {
    link("assetsLiabilities", house, loan);
    execute("UPDATE `balance` SET `description`='by the lake' WHERE `name`='House'");
    openingBalance(house, 2000);
    openingBalance(loan, 1200);
    auto items = reports->dataAssetCashFlow();
    ASSERT_EQ(items.size(), 1u);
    // The description follows the name in parentheses. Without one, as in the worked case, the
    // name stands alone.
    EXPECT_EQ(items[0]->name(), "House (by the lake)");
    EXPECT_EQ(items[0]->detail->itemName, "House (by the lake)");
    // 2000 of value less 1200 of debt leaves 800.
    EXPECT_DOUBLE_EQ(items[0]->detail->currentValueEquity, 800);
    // A liability without transactions in the period gives debt and no line.
    EXPECT_TRUE(items[0]->detail->outcomeArray.empty());
    EXPECT_TRUE(items[0]->detail->incomeArray.empty());
}

TEST_F(AssetCashFlowTest, TheReportContextClassChoosesTheTransactions) {
    link("balanceIncomeCategory", house, rents->primaryKey());
    auto classes = store->getLogicForType<ClassType>();
    std::shared_ptr<ClassType> business;
    // The loop does not stop at the first match, so with several non-default classes the last one
    // is used. The cast is unchecked and relies on this logic's array holding `ClassType` objects.
    for (const auto& each : classes->getArray()) {
        auto classType = std::static_pointer_cast<ClassType>(each);
        if (!classes->isDefault(*classType)) {
            business = classType;
        }
    }
    ASSERT_TRUE(business);
    // The callback changes the row's class key, so 40 belongs to the business class. The 60 below
    // is added without that change and drops out when business is chosen.
    addTransaction(1, 40, local(2013, 5, 2), wallet, rents->primaryKey(),
                   [&](Row& row) { row.classKey = business->primaryKey(); });
    addTransaction(1, 60, local(2013, 5, 3), wallet, rents->primaryKey());

    struct Case {
        const char* name;
        std::shared_ptr<ClassType> classType;
        double cashFlow;
    };
    // A class whose key is empty must act like no class at all: both rows count, 40 + 60 = 100.
    auto emptyKey = std::make_shared<ClassType>();
    emptyKey->setPrimaryKey("");
    for (const Case& c : {Case{"no class", nullptr, 100}, Case{"class of empty key", emptyKey, 100},
                          Case{"business", business, 40}}) {
        // Each pass replaces the class left by the pass before, and the report is computed again
        // afterwards, so the cases do not affect each other.
        store->reports->setClassType(c.classType);
        auto items = reports->dataAssetCashFlow();
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(items[0]->cashFlow, c.cashFlow) << c.name;
    }
}

TEST_F(AssetCashFlowTest, TheFilterAndThePeriodBoundTheFetchedTransactions) {
    // The first and last moments tested both lie inside the period: 23:59 on 31 May and the start
    // of 1 May.
    const std::string last =
        addTransaction(1, 1, local(2013, 5, 31, 23, 59), wallet, rents->primaryKey());
    const std::string first = addTransaction(1, 2, local(2013, 5, 1), wallet, rents->primaryKey());
    addTransaction(1, 3, local(2013, 6, 1), wallet, rents->primaryKey());
    addTransaction(1, 4, local(2013, 5, 2), wallet, rents->primaryKey(),
                   [](Row& row) { row.classType = Transaction::kPlanned; });
    addTransaction(1, 5, local(2013, 5, 3), wallet, rents->primaryKey(),
                   [](Row& row) { row.deleted = true; });
    const std::string imported =
        addTransaction(1, 6, local(2013, 5, 4), wallet, rents->primaryKey(),
                       [](Row& row) { row.classType = Transaction::kImported; });
    auto keys = [](const Logic::Transactions& list) {
        std::vector<std::string> result;
        for (const auto& t : list) {
            result.push_back(t->primaryKey());
        }
        return result;
    };
    // The newest row comes first: 31 May, 4 May, 1 May. The rows were added in another order, so
    // insertion order would fail here. The June, planned and deleted rows are missing, while the
    // imported one stays.
    EXPECT_EQ(
        keys(reports->getTransactionArrayByCategoryPrimaryKeyForReportAssets(rents->primaryKey())),
        (std::vector<std::string>{last, imported, first}));

    // The report filter applies: uncleared rows only leaves none of these.
    settings->setReportsClearedType(2);
    EXPECT_TRUE(reports->getTransactionArrayByCategoryPrimaryKeyForReportAssets(rents->primaryKey())
                    .empty());
    // The filter is reset so that it cannot hide the liability row added below.
    settings->setReportsClearedType(0);
    // The quote in this key would end a string literal if the key were pasted into the SQL text.
    // Finding exactly the one row shows that the whole key is compared as a value.
    const std::string quoted = "K'; DROP TABLE transactions; --";
    const std::string odd = addLiabilityRow(6, 9, local(2013, 5, 9), quoted);
    EXPECT_EQ(keys(reports->getTransactionArrayByLiabilitesPrimaryKeyForReport(quoted)),
              std::vector<std::string>{odd});
}

TEST_F(AssetCashFlowTest, ItemsAreOrderedByTheWholePartOfTheirCashFlow) {
    // Display order: house, then the accounts added here.
    const std::string boat = addAccount("Boat", Balance::kAsset);
    const std::string shed = addAccount("Shed", Balance::kAsset);
    struct Case {
        const char* name;
        double house, boat, shed;
        const char* order;
    };
    // Fractions are cut toward zero before comparing, and ties keep the display order. 10.1 and
    // 10.9 both become 10, so House stays ahead of Boat although its flow is smaller. -0.5 and 0.4
    // both become 0; rounding down would turn -0.5 into -1 and put Boat first.
    const Case cases[] = {
        {"10.1 and 10.9 are equal", 10.1, 10.9, 30, "Shed House Boat"},
        {"-0.5 and 0.4 are equal", -0.5, 0.4, -2, "House Boat Shed"},
        {"largest first", 1, 5, 3, "Boat Shed House"},
    };
    // Gives an asset an income category of its own, so that an amount booked there reaches that
    // asset's cash flow alone.
    auto category = [&](const std::string& account, const char* name) {
        auto made = addCategory(name, Categories::kFlowIncome);
        link("balanceIncomeCategory", account, made->primaryKey());
        return made;
    };
    const auto houseIncome = category(house, "House income");
    const auto boatIncome = category(boat, "Boat income");
    const auto shedIncome = category(shed, "Shed income");
    for (const Case& c : cases) {
        // Clears the rows of the previous case, which would otherwise add to the new sums. The
        // categories and their links stay in use for all cases.
        execute("DELETE FROM `transactions`");
        // Negative flows are incomes of negative amounts.
        addTransaction(1, c.house, local(2013, 5, 2), wallet, houseIncome->primaryKey());
        addTransaction(1, c.boat, local(2013, 5, 2), wallet, boatIncome->primaryKey());
        addTransaction(1, c.shed, local(2013, 5, 2), wallet, shedIncome->primaryKey());
        std::string order;
        for (const auto& item : reports->dataAssetCashFlow()) {
            order += (order.empty() ? "" : " ") + item->name();
        }
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(AssetCashFlowTest, WithoutAssetsTheCashFlowIsEmpty) {
    // House is the fixture's one asset, so nothing is left to report and the result is an empty
    // list.
    execute("DELETE FROM `balance` WHERE `balanceType`=2");
    EXPECT_TRUE(reports->dataAssetCashFlow().empty());
}

TEST_F(AssetCashFlowTest, TheReportListReadsThePeriodOfTheReportContext) {
    const std::string inside = addTransaction(0, 1, local(2013, 5, 2), wallet, std::string());
    addTransaction(0, 2, local(2013, 5, 31), wallet, std::string());
    // This list reads its bounds from the context instead of the settings and takes the end as
    // given. The row dated exactly at the end, the start of 31 May, is left out, whereas the asset
    // cash flow counts that day in full.
    store->reports->setBeginDate(local(2013, 5, 1));
    store->reports->setEndDate(local(2013, 5, 31));
    auto list = store->getLogicForType<Transaction>()->getTransactionArrayForReport();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->primaryKey(), inside);
}

// The constructor's two dates fill both the period and the view period, and the filters start
// unset. No store is needed for this.
TEST(ReportProviderTest, TheContextStartsEmptyOverTheGivenPeriod) {
    ReportProvider context(platform::Date(100), platform::Date(200));
    EXPECT_EQ(context.classType(), nullptr);
    EXPECT_EQ(context.cashFlow(), nullptr);
    EXPECT_EQ(context.payee(), nullptr);
    EXPECT_EQ(context.transactionType(), nullptr);
    EXPECT_EQ(context.category(), nullptr);
    EXPECT_FALSE(context.componentPrimaryKey());
    EXPECT_EQ(context.beginDate().timeIntervalSince1970(), 100);
    EXPECT_EQ(context.beginViewDate().timeIntervalSince1970(), 100);
    EXPECT_EQ(context.endDate().timeIntervalSince1970(), 200);
    EXPECT_EQ(context.endViewDate().timeIntervalSince1970(), 200);
}

} // namespace
} // namespace ledrix::testing
