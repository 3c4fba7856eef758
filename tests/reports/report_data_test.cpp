// The data of the report kinds on a small book: plan against actual by category, payee and class,
// assets and liabilities under the account filter, and the report filter conditions run against
// the book's own table.
#include "logic/budget_test_support.h"

#include "logic/accounts/balance_logic.h"
#include "reports/diagram_report_item_logic.h"
#include "store/payee.h"
#include "store/statement.h"
#include "store/text_lookup.h"
#include "ui/ui_configuration.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ledrix::testing {
namespace {

using Logic = DiagramReportItemLogic;

// "name plan/fact [children]" of a tree, figures rounded to whole units.
std::string treeText(const ReportItem& item) {
    // %g prints up to six significant digits and drops trailing zeros, so 300.0 reads "300", while
    // a sum of a million or more would turn to exponent form. The figures in these tests stay
    // below that, which lets the expected strings spell them as plain numbers.
    char figures[64];
    // The plan reports build DiagramReportItem nodes, printed as a pair such as "2000/1900". Nodes
    // of another type have one figure, so the assets tree reads "5400". The expected strings
    // therefore also pin which node type a report returns.
    if (const auto* node = dynamic_cast<const DiagramReportItem*>(&item)) {
        std::snprintf(figures, sizeof figures, "%g/%g", node->planValue, node->factValue);
    } else {
        std::snprintf(figures, sizeof figures, "%g", item.value);
    }
    std::string text = item.name + " " + figures;
    if (!item.items.empty()) {
        text += " [";
        for (std::size_t i = 0; i < item.items.size(); ++i) {
            // Children are written depth first in the order they are stored, so comparing the text
            // also checks how the report sorts siblings, not just their sums.
            text += (i ? ", " : "") + treeText(*item.items[i]);
        }
        text += "]";
    }
    return text;
}

// Fixture with two accounts, a small category tree in which Rent lies under Home, and May 2013 as
// the report period. The helpers write through the store's own logic classes, so the reports under
// test read what a real save leaves behind.
class ReportDataTest : public BudgetTest {
protected:
    // The base set-up has to come first, because the report logic is built on the store that the
    // base class provides and the accounts and categories are added through its helpers.
    void SetUp() override {
        BudgetTest::SetUp();
        reports = std::make_shared<Logic>(store);
        wallet = addAccount("Wallet", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard);
        food = addCategory("Food", Categories::kFlowExpense);
        home = addCategory("Home", Categories::kFlowExpense);
        rent = addCategory("Rent", Categories::kFlowExpense, home);
        salary = addCategory("Salary", Categories::kFlowIncome);
        from = local(2013, 5, 1);
        to = local(2013, 5, 31);
    }
    // EXPECT_TRUE is used here because the ASSERT macros return without a value and so compile
    // only in functions returning void. A failed save is thus reported, but the record is still
    // handed back.
    std::shared_ptr<Payee> payee(const std::string& name) {
        auto record = std::make_shared<Payee>();
        record->setName(name);
        EXPECT_TRUE(store->getLogicForType<Payee>()->addObject(record));
        return record;
    }
    // Finds the first class that is not a default one. With only default classes in the store it
    // returns null, so the caller asserts the result before using it.
    std::shared_ptr<ClassType> businessClass() {
        auto classes = store->getLogicForType<ClassType>();
        for (const auto& each : classes->getArray()) {
            auto classType = std::static_pointer_cast<ClassType>(each);
            if (!classes->isDefault(*classType)) {
                return classType;
            }
        }
        return nullptr;
    }
    // A monthly line from `begin`, without end unless given.
    void plan(const std::shared_ptr<Categories>& category, double sum, platform::Date begin,
              const std::shared_ptr<Payee>& payee = nullptr,
              const std::shared_ptr<ClassType>& classType = nullptr,
              std::optional<platform::Date> end = std::nullopt) {
        // The direction of the line is taken from the category's flow, so a test can't save an
        // income line under an expense category by mistake. The ASSERT below leaves only this
        // helper when saving fails; the calling test runs on.
        auto line = std::make_shared<PlanItem>();
        line->setIsIncome(category->flowType() == Categories::kFlowIncome);
        ASSERT_TRUE(plans->savePlanItem(line, category, sum, classType, payee, store->currency,
                                        begin, end, *rule(Periodicity::kMonthly)));
    }
    // The balance the account's record holds (as a recount leaves it). An account no one held
    // is read anew by the lookup and queued for its recount, so that recount runs first or it
    // would overwrite the sum.
    void setBalanceSum(const std::string& key, double sum) {
        auto account = store->getLogicForType<Balance>()->account(key);
        ASSERT_TRUE(account);
        runUntilIdle();
        account->setSum(sum);
        // Holding the pointer keeps this object, with the sum just set, alive for the report. If
        // it were released, the next lookup would read the account anew instead of finding this
        // object.
        held.push_back(account);
    }
    // Keys of the rows of `transactions` that meet the condition, in key order.
    std::vector<std::string> matching(const ReportCondition& condition, bool onlyRegister) {
        std::string sql = "SELECT `primaryKey` FROM `transactions` WHERE `isDeleted`=0";
        // A register-only condition comes without a leading AND and may hold ORs, so it is joined
        // here in parentheses; otherwise an OR could let deleted rows through. The other form
        // brings its own leading " AND ", or is empty, and can be appended as it is.
        sql += onlyRegister ? " AND (" + condition.text + ")" : condition.text;
        Statement statement = store->prepareUncachedStatement(sql + " ORDER BY `primaryKey`");
        // The values are bound to the prepared statement and never become part of the SQL text. A
        // count that doesn't fit the placeholders, or an order that differs from theirs, would
        // show up here or in the rows returned.
        EXPECT_EQ(condition.values.bindTo(statement), SQLITE_OK);
        std::vector<std::string> keys;
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            keys.push_back(sqliteColumnString(statement, 0));
        }
        return keys;
    }

    std::shared_ptr<Logic> reports;
    std::vector<std::shared_ptr<Balance>> held;
    // Primary keys of the accounts, not the objects. Tests that need the record look it up by key
    // at that moment.
    std::string wallet, card;
    std::shared_ptr<Categories> food, home, rent, salary;
    platform::Date from, to;
};

// Facts are counted when they fall inside May and are not transfers. The expected trees show that
// both roots sum their children and that a parent category takes over the figures of its child.
TEST_F(ReportDataTest, PlanAgainstActualByCategoryTotalsSidesAndLeavesTransfersOut) {
    // The lines start in January and repeat monthly without end, so May holds one occurrence of
    // each: Food counts 300, not the 1500 of the five months since the start.
    plan(food, 300, local(2013, 1, 1));
    plan(rent, 700, local(2013, 1, 1));
    plan(salary, 2000, local(2013, 1, 1));
    addTransaction(0, 120, local(2013, 5, 10), wallet, food->primaryKey());
    addTransaction(0, 650, local(2013, 5, 12), wallet, rent->primaryKey());
    addTransaction(1, 1900, local(2013, 5, 15), wallet, salary->primaryKey());
    // The transfer carries the Food category on purpose. If transfers were counted, Food would
    // read 620 instead of 120 and the whole side 1270 instead of 770.
    addTransaction(2, 500, local(2013, 5, 16), wallet, food->primaryKey(), [&](Row& row) {
        row.secondAccount = card;
        row.secondSum = 500;
    });
    addTransaction(0, 99, local(2013, 6, 1), wallet, food->primaryKey()); // after the period

    auto roots = reports->dataPlanActual(from, to, 0);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(treeText(*roots[0]),
              localizedString("IncomeTitle") + " 2000/1900 [Salary 2000/1900]");
    // The plan is 700 + 300 = 1000 and the fact 650 + 120 = 770. Home has no line or transaction
    // of its own, so its 700/650 comes wholly from Rent, and it stands before Food because its
    // figures are larger.
    EXPECT_EQ(treeText(*roots[1]), localizedString("OutcomeTitle") +
                                       " 1000/770 [Home 700/650 [Rent 700/650], Food 300/120]");
    // The roots have fixed keys, while the nodes below them carry the key of their category. That
    // is how a node can be traced back to its record.
    EXPECT_EQ(roots[0]->primaryKey(), Logic::kIncomeRootKey);
    EXPECT_EQ(roots[1]->primaryKey(), Logic::kOutcomeRootKey);
    EXPECT_EQ(roots[1]->items[1]->primaryKey(), food->primaryKey());
    EXPECT_TRUE(roots[0]->isIncome);
    EXPECT_FALSE(std::static_pointer_cast<DiagramReportItem>(roots[1]->items[0])->isIncome);
}

// Plan and fact are grouped by different rules. Each transaction counts under its own payee,
// whereas the whole plan of a category goes to one payee, even when its lines name two.
TEST_F(ReportDataTest, ThePlanOfACategoryGoesToThePayeeOfItsFirstPlanLine) {
    auto grocer = payee("Grocer");
    auto market = payee("Market");
    // The two lines meet in the middle of the report period: the first ends on 14 May and the
    // second begins on the 15th, so both have a share in the May plan of Food.
    plan(food, 300, local(2013, 1, 1), grocer, nullptr, local(2013, 5, 14));
    plan(food, 400, local(2013, 5, 15), market);
    addTransaction(0, 120, local(2013, 5, 10), wallet, food->primaryKey(),
                   [&](Row& row) { row.payeeKey = market->primaryKey(); });
    addTransaction(0, 7, local(2013, 5, 11), wallet, food->primaryKey());
    addTransaction(0, 40, local(2013, 5, 12), wallet, rent->primaryKey(),
                   [&](Row& row) { row.payeeKey = market->primaryKey(); });

    // Saving makes a category's lines alike; lines written elsewhere (an older book, another
    // device) can still name different payees.
    Statement earlier = store->prepareUncachedStatement(
        "UPDATE `planItem` SET `payeePrimaryKey`=? WHERE `sum`=300");
    // The sum 300 singles out the earlier line. It goes back to Grocer while the line of 400 keeps
    // Market, which gives one category with two payees.
    sqliteBindValues(earlier, {grocer->primaryKey()});
    ASSERT_EQ(store->sqlite3Step(earlier), SQLITE_DONE);
    // The UPDATE went past the objects already in memory. Without clearing them the report could
    // still see the old payee on the line.
    store->clearIdentityMap();
    auto roots = reports->dataPlanActual(from, to, 1);
    // The expected plan is asked from the category itself instead of being written as a number,
    // since it depends on how two lines share one month. The check that it is above zero keeps the
    // comparison from passing on an empty plan.
    const double foodPlan =
        categories->category(food->primaryKey())->reportBudgetInfoFrom(from, to)->planSum;
    ASSERT_GT(foodPlan, 0);
    char plan[32];
    std::snprintf(plan, sizeof plan, "%g", foodPlan);
    // Market has 120 from Food and 40 from Rent, together 160; the transaction without a payee
    // adds 7, which makes 167. Market's plan stays 0 although the line of 400 names it, because
    // all of Food's plan sits under Grocer. The groups stand in falling order of fact: 160, 7, 0.
    EXPECT_EQ(treeText(*roots[1]),
              localizedString("OutcomeTitle") + " " + plan + "/167 [Market 0/160 [Food 0/120, " +
                  "Home 0/40 [Rent 0/40]], " + localizedString("NotPayee") + " 0/7 [Food 0/7], " +
                  "Grocer " + plan + "/0 [Food " + plan + "/0]]");
    EXPECT_EQ(roots[1]->items[0]->primaryKey(), market->primaryKey());
    EXPECT_EQ(treeText(*roots[0]), localizedString("IncomeTitle") + " 0/0");
}

// The grouping by class doesn't drop a plan line that names none: Food's 300 appears under the
// placeholder title. The payee given to that line has no influence here.
TEST_F(ReportDataTest, APlanLineWithoutAClassCountsUnderTheClassPlaceholder) {
    auto business = businessClass();
    ASSERT_TRUE(business);
    plan(food, 300, local(2013, 1, 1), payee("Grocer"));
    plan(rent, 700, local(2013, 1, 1), nullptr, business);
    addTransaction(0, 650, local(2013, 5, 12), wallet, rent->primaryKey(),
                   [&](Row& row) { row.classKey = business->primaryKey(); });

    auto roots = reports->dataPlanActual(from, to, 2);
    // The total plan of 1000 is 700 under the business class and 300 under the placeholder. The
    // only fact, 650, carries the business class, so the placeholder group shows 300/0.
    EXPECT_EQ(treeText(*roots[1]), localizedString("OutcomeTitle") + " 1000/650 [" +
                                       business->name() +
                                       " 700/650 [Home 700/650 [Rent 700/650]], " +
                                       localizedString("NotClassType") + " 300/0 [Food 300/0]]");
}

// The known groupings are 0 for category, 1 for payee and 2 for class. For another value the
// caller still gets both roots, so code that indexes them keeps working.
TEST_F(ReportDataTest, AnUnknownGroupingGivesTwoEmptyRootsAndTheSettingDecidesTheGrouping) {
    plan(food, 300, local(2013, 1, 1));
    auto roots = reports->dataPlanActual(from, to, 3);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(roots[0]->items.empty());
    EXPECT_TRUE(roots[1]->items.empty());
    // A plan of 300 exists in this period, so the zero shows that an unknown grouping also leaves
    // the root's total unfilled, not only its children.
    EXPECT_EQ(roots[1]->planValue, 0);

    settings->setReportsGroup(0);
    // The overload without a grouping argument takes it from the settings. With 0 set, the expense
    // root has one child, Food.
    EXPECT_EQ(reports->dataPlanActual(from, to)[1]->items.size(), 1u);
    EXPECT_EQ(reports->needReviewAppear(), 0);
}

TEST_F(ReportDataTest, CategoryNodesCarryTheirLinesInTheGivenCurrencyEmptyOnesOnlyWhenAsked) {
    plan(food, 300, local(2013, 1, 1));
    plan(salary, 2000, local(2013, 1, 1));
    addTransaction(0, 120, local(2013, 5, 10), wallet, food->primaryKey());
    const auto euro = addCurrency("EUR", 0.5, false);
    // Home stands in the middle and has neither plan nor fact. When it is left out, Salary moves
    // to index 1 of the result but keeps the colour of index 2, its place in this list.
    const std::vector<std::shared_ptr<Categories>> list{food, home, salary};
    const auto text = [](const Logic::Nodes& nodes) {
        std::string joined;
        for (const auto& node : nodes)
            joined += (joined.empty() ? "" : ", ") + treeText(*node);
        return joined;
    };

    // The rate of 0.5 halves the figures on the way into the nodes: Food's 300/120 becomes 150/60
    // and Salary's 2000/0 becomes 1000/0. The flag false leaves Home out.
    const auto nodes = reports->arrayDiagramItemByCategoryArray(list, false, from, to, euro);
    EXPECT_EQ(text(nodes), "Food 150/60, Salary 1000/0");
    ASSERT_EQ(nodes.size(), 2u);
    // Colours by place in the given list, not in the result.
    EXPECT_EQ(nodes[1]->color, UIConfiguration::reportItemColorAtIndex(2));
    EXPECT_EQ(nodes[0]->primaryKey(), food->primaryKey());
    EXPECT_EQ(nodes[0]->imageName, food->imageName());
    EXPECT_FALSE(nodes[0]->isIncome);
    EXPECT_TRUE(nodes[1]->isIncome);

    // A category without plan or fact (Home) comes with the flag; no currency keeps the default
    // one.
    EXPECT_EQ(text(reports->arrayDiagramItemByCategoryArray(list, true, from, to, nullptr)),
              "Food 300/120, Salary 2000/0, Home 0/0");
}

// Checks the grouping of accounts by kind, the order by size at each level, and what becomes of a
// root when the filter leaves it no account.
TEST_F(ReportDataTest, AssetsAndLiabilitiesFollowTheAccountFilter) {
    const std::string house = addAccount("House", Balance::kAsset);
    const std::string loan = addAccount("Loan", Balance::kLiability);
    const std::string purse = addAccount("Purse", Balance::kCash);
    // Lets queued recounts finish first, so that none of them runs over the sums set below.
    runUntilIdle();
    setBalanceSum(wallet, 100);
    setBalanceSum(purse, 300);
    setBalanceSum(house, 5000);
    setBalanceSum(card, 200);
    setBalanceSum(loan, 1000);

    auto all = reports->dataAssetsLiabilities();
    ASSERT_EQ(all.size(), 2u);
    // Cash is 300 + 100 = 400, and with the house of 5000 the assets come to 5400. Groups and
    // accounts both stand from the largest down, so Purse precedes Wallet although it was added
    // later.
    EXPECT_EQ(treeText(*all[0]),
              localizedString("AssetsTitle") + " 5400 [" +
                  localizedString("BalanceCategoryOtherAssets") + " 5000 [House 5000], " +
                  localizedString("BalanceCategoryCashFlow") + " 400 [Purse 300, Wallet 100]]");
    EXPECT_EQ(all[0]->primaryKey(), Logic::kAssetsRootKey);
    EXPECT_EQ(all[0]->items[1]->primaryKey(), Logic::kCashFlowGroupKey);
    // The same order by size puts the loan of 1000 before the card of 200, although the card was
    // created first.
    EXPECT_EQ(all[1]->items[0]->primaryKey(), Logic::kOtherLiabilitiesGroupKey);
    EXPECT_EQ(all[1]->items[1]->primaryKey(), Logic::kCreditCardGroupKey);

    settings->setReportsCashFlow({store->getLogicForType<Balance>()->account(card)});
    setBalanceSum(card, 200); // reading the filter's records reloads them
    auto one = reports->dataAssetsLiabilities();
    // With only the card in the filter, the assets root is missing altogether, not present and
    // empty. Callers therefore have to go by a root's key and can't rely on its index.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(treeText(*one[0]), localizedString("LiabilitiesTitle") + " 200 [" +
                                     localizedString("BalanceCategoryCreditCard") +
                                     " 200 [Card 200]]");
    EXPECT_EQ(one[0]->primaryKey(), Logic::kLiabilitiesRootKey);
    EXPECT_EQ(one[0]->items[0]->items[0]->primaryKey(), card);
}

// Shows the two behaviours on no data side by side: the assets report returns an empty list, the
// plan report still returns both roots with 0/0.
TEST_F(ReportDataTest, EmptyBooksGiveNoAssetsAndEmptyPlanRoots) {
    // The set-up has already added two accounts, so the table is emptied by SQL to get a book
    // without any.
    Statement drop = store->prepareUncachedStatement("DELETE FROM `balance`");
    ASSERT_EQ(store->sqlite3Step(drop), SQLITE_DONE);
    EXPECT_TRUE(reports->dataAssetsLiabilities().empty());
    auto roots = reports->dataPlanActual(from, to, 0);
    EXPECT_EQ(treeText(*roots[0]) + " | " + treeText(*roots[1]),
              localizedString("IncomeTitle") + " 0/0 | " + localizedString("OutcomeTitle") +
                  " 0/0");
}

// Placeholders are matched by position, so the values have to be collected in the same order in
// which the parts of the text are written. The texts pin that order and the sizes check that no
// value is missing or extra.
TEST_F(ReportDataTest, FilterConditionTextsAndValuesFollowTheTestOrder) {
    ReportFilterKeys none;
    auto empty = Logic::conditionStringTransactionForReport(none, true, false);
    // No filter gives an empty text, which can be appended to a finished WHERE clause without
    // changing it.
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.values.size(), 0u);

    ReportFilterKeys uncleared;
    uncleared.clearedTransaction = 2;
    auto cleared = Logic::conditionStringTransactionForReport(uncleared, true, false);
    EXPECT_EQ(cleared.text, " AND `isCleared`=?");
    EXPECT_EQ(cleared.values.size(), 1u);

    ReportFilterKeys accounts;
    accounts.cashFlows = {"A", "B"};
    // Each account is tested as the main and as the second account of a row, so it takes two
    // values. Two for the class types, four for the accounts and one for the excluded category
    // make seven.
    auto twice = Logic::conditionStringTransactionForReport(accounts, false, true);
    EXPECT_EQ(twice.text,
              "(`transactionClassType`=? OR `transactionClassType`=?) AND (`cashFlowPrimaryKey`=? "
              "OR (`secondCashFlowPrimaryKey`=? AND `secondCashFlowPrimaryKey`<>'') OR "
              "`cashFlowPrimaryKey`=? OR (`secondCashFlowPrimaryKey`=? AND "
              "`secondCashFlowPrimaryKey`<>'')) AND `categoryPrimaryKey`<>?");
    EXPECT_EQ(twice.values.size(), 7u);

    ReportFilterKeys all;
    all.transactionTypes = {"T"};
    all.classTypes = {"C"};
    all.payees = {"P1", "P2"};
    all.clearedTransaction = 1;
    all.cashFlows = {"A"};
    all.categories = {"K"};
    auto full = Logic::conditionStringTransactionForReport(all, true, false);
    EXPECT_EQ(full.text, " AND (`transactionTypePrimaryKey`=?) AND (`classTypePrimaryKey`=?) AND "
                         "(`payeePrimaryKey`=? OR `payeePrimaryKey`=?) AND `isCleared`=? AND "
                         "(`cashFlowPrimaryKey`=? OR (`secondCashFlowPrimaryKey`=? AND "
                         "`secondCashFlowPrimaryKey`<>'')) AND "
                         "(`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?)");
    // One type, one class, two payees, one cleared state, two for the single account and two for
    // the category make nine. With the first flag true the category filter binds one key more than
    // it was given, hence two placeholders for "K".
    EXPECT_EQ(full.values.size(), 9u);
}

TEST_F(ReportDataTest, FilterConditionsSelectTheRowsOfTheBook) {
    // The key holds both kinds of quotes and a complete SQL command. It can match its row only as
    // a bound value; pasted into the text, it would end the string literal early. The row count at
    // the end of the test confirms that the table is untouched.
    const std::string quoted = "O'Brien\"; DROP TABLE transactions; --";
    const std::string other = addAccount("Other", Balance::kCash);
    const std::string shop = addTransaction(0, 10, local(2013, 5, 2), wallet, food->primaryKey(),
                                            [&](Row& row) { row.payeeKey = quoted; });
    // The wallet is only the second account of this transfer, so an account filter that looked at
    // the main account alone would miss the row. It is also the one uncleared row.
    const std::string moved =
        addTransaction(2, 20, local(2013, 5, 3), other, std::string(), [&](Row& row) {
            row.secondAccount = wallet;
            row.cleared = false;
        });
    // The only row that the register-only condition leaves out, which is how the two calls with an
    // empty filter further down differ.
    const std::string planned = addTransaction(0, 30, local(2013, 5, 4), other, food->primaryKey(),
                                               [](Row& row) { row.classType = 1; });
    // The query returns rows in key order, which need not be the order in which the test added
    // them, so the expected keys are sorted as well.
    auto sorted = [](std::vector<std::string> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    };

    ReportFilterKeys byPayee;
    byPayee.payees = {quoted};
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(byPayee, true, false), false),
              std::vector<std::string>{shop});

    ReportFilterKeys byAccount;
    byAccount.cashFlows = {wallet};
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(byAccount, true, false), false),
              sorted({shop, moved}));
    // With the first flag false the transfer drops out, although the wallet is its second account:
    // the condition then excludes a category key.
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(byAccount, false, false), false),
              std::vector<std::string>{shop});

    ReportFilterKeys uncleared;
    uncleared.clearedTransaction = 2;
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(uncleared, true, false), false),
              std::vector<std::string>{moved});

    ReportFilterKeys none;
    // Even with nothing filtered, the register-only form still restricts the class of the
    // transaction, so its text isn't empty and the planned row is missing from the result.
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(none, true, true), true),
              sorted({shop, moved}));
    EXPECT_EQ(matching(Logic::conditionStringTransactionForReport(none, true, false), false),
              sorted({shop, moved, planned}));
    EXPECT_EQ(scalar("SELECT count(*) FROM transactions"), "3");
}

// Both calls read the filter from the settings. The second variant omits just the account part and
// keeps the others, here the cleared state; one value for that state and two for the account give
// the three of the full condition.
TEST_F(ReportDataTest, SettingsConditionsLeaveOutTheAccountsWhenAsked) {
    auto account = store->getLogicForType<Balance>()->account(wallet);
    ASSERT_TRUE(account);
    settings->setReportsCashFlow({account});
    settings->setReportsClearedType(1);
    auto with = reports->conditionStringTransactionForReportOnlyRegister(false);
    auto without = reports->conditionStringTransactionForReportOnlyRegisterWithOutCash(false);
    EXPECT_EQ(with.text,
              " AND `isCleared`=? AND (`cashFlowPrimaryKey`=? OR (`secondCashFlowPrimaryKey`=? AND "
              "`secondCashFlowPrimaryKey`<>''))");
    EXPECT_EQ(with.values.size(), 3u);
    EXPECT_EQ(without.text, " AND `isCleared`=?");
}

// The list takes its period and accounts from the settings, not from arguments, so these have to
// be set before the call.
TEST_F(ReportDataTest, ReportTransactionsFollowTheFilterNewestFirst) {
    // Two requests for the logic of one type have to yield the same object, not a new one for each
    // caller.
    auto sameStore = store->getLogicForType<DiagramReportItem>();
    EXPECT_EQ(sameStore, store->getLogicForType<DiagramReportItem>());
    settings->setReportsBeginDate(from);
    settings->setReportsEndDate(to);
    const std::string older = addTransaction(0, 10, local(2013, 5, 2), wallet, food->primaryKey());
    // An hour before midnight on the last day. The end date is given as a day only, so this row
    // shows that the whole of 31 May belongs to the period.
    const std::string newer =
        addTransaction(0, 20, local(2013, 5, 31, 23), wallet, food->primaryKey());
    // This row and the two after it each fail one condition alone: another account, a day after
    // the end, and a planned transaction. If one check were lost, exactly one extra key would show
    // up.
    addTransaction(0, 30, local(2013, 5, 3), card, food->primaryKey());
    addTransaction(0, 40, local(2013, 6, 1), wallet, food->primaryKey());
    addTransaction(0, 50, local(2013, 5, 4), wallet, food->primaryKey(),
                   [](Row& row) { row.classType = Transaction::kPlanned; });
    settings->setReportsCashFlow({store->getLogicForType<Balance>()->account(wallet)});
    std::vector<std::string> keys;
    for (const auto& t : sameStore->dataTransactions()) {
        keys.push_back(t->primaryKey());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{newer, older}));
}

} // namespace
} // namespace ledrix::testing
