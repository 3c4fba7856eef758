// Look-ups by the columns that most rows leave empty (the second cash flow, assets and
// liabilities roles, the plan of an occurrence), whose indexes hold only the rows that name a key:
// each look-up of a key reads its index, and finds the rows it found with indexes over every row,
// whether the rows without a key store the empty text or NULL, and when the key looked up is
// itself empty.
#include "logic/books_test_support.h"
#include "logic/transactions/transaction_search.h"
#include "store/profile_schema.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace ledrix::testing {
namespace {

constexpr double kDay = 86400;
constexpr double kStart = 1356998400; // 2013-01-01 00:00 UTC

int collectTransactionReads(unsigned, void* context, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::string_view(sql).starts_with("SELECT") &&
        std::string_view(sql).find("FROM `transactions`") != std::string_view::npos)
        static_cast<std::vector<std::string>*>(context)->push_back(sql);
    return 0;
}

class KeyedLookupsTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        ASSERT_TRUE(createFixedIndexes(*store));
        cash = addAccount("Cash", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard);
        house = addAccount("House", Balance::kAsset);
        loan = addAccount("Loan", Balance::kLiability);
        // Of no plan, but with a plan date within the window of the plan reads below.
        book(
            0, 30, kStart,
            [&](Transaction& t) {
                t.setCashFlow(cash);
                t.setPlanDate(platform::Date(kStart + 4 * kDay));
            },
            false);
        book(
            2, 20, kStart + kDay,
            [&](Transaction& t) {
                t.setCashFlow(cash);
                t.setSecondCashFlow(card);
                t.setSecondSum(20);
            },
            false);
        book(
            3, 500, kStart + 2 * kDay,
            [&](Transaction& t) {
                t.setCashFlow(cash);
                t.setAssets(house);
                t.setIsBalanceChange(true);
            },
            false);
        bookLoan(cash, loan, 1000, kStart + 3 * kDay, false);
        // Occurrences of a plan "P" (its key is all a look-up by plan needs).
        for (int day : {4, 5})
            book(
                0, 5, kStart + day * kDay,
                [&](Transaction& t) {
                    t.setCashFlow(cash);
                    t.setPlanPrimaryKey(std::string("P"));
                    t.setPlanDate(platform::Date(kStart + day * kDay));
                },
                false);
        // Rows written by older versions and peers: NULL where the writer leaves the empty text.
        const std::string expense = *TransactionType::primaryKeyForIndentifier(0);
        execute("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `planPrimaryKey`, `planDate`) VALUES "
                "('N1', 7, " +
                std::to_string(kStart + 6 * kDay) + ", '" + expense + "', '" + cash->primaryKey() +
                "', NULL, NULL, NULL, NULL, " + std::to_string(kStart + 4 * kDay) + ")");
        // An account row whose key is empty, as only a damaged file holds one.
        execute("INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('', 'Keyless')");
    }

    // What each read finds, as text, and the SQL of the reads of `transactions` it made.
    struct Reads {
        std::vector<std::string> results;
        std::vector<std::string> statements;
    };
    Reads readAll() {
        Reads reads;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, collectTransactionReads,
                         &reads.statements);
        auto& out = reads.results;
        const platform::Date from(kStart - kDay), to(kStart + 10 * kDay);
        for (const auto& account : {cash, card, house, loan}) {
            out.push_back(std::to_string(balances->getSumForObject(*account, false)));
            out.push_back(std::to_string(balances->getSumForObjectBeforeTransaction(
                account, nullptr, platform::Date(kStart + 2 * kDay), false, false)));
            std::string keys;
            for (const auto& t : logic->getTransactionArrayByBalance(account, from, to))
                keys += t->primaryKey().substr(0, 2) + std::to_string(t->sum()) + ",";
            out.push_back(keys);
            out.push_back(balances->checkForUse(account) ? "used" : "unused");
            auto first = logic->firstTransactionDate(*account);
            out.push_back(first ? std::to_string(first->timeIntervalSince1970()) : "none");
        }
        for (const std::string& plan : {std::string("P"), std::string()}) {
            const platform::Date at(kStart + 4 * kDay);
            out.push_back(logic->isPlannedTransactionExists(plan, at) ? "planned" : "none");
            auto registered = logic->getRegisteredPlanObject(plan, at);
            out.push_back(registered ? std::to_string(registered->sum()) : "none");
            auto twin = logic->planTransactionsByPlanPrimaryKey(plan, at, Transaction::kRegistered);
            out.push_back(twin ? std::to_string(twin->sum()) : "none");
        }
        // An account whose key is empty: the rows without a key in a role are its rows.
        auto keyless = std::make_shared<Balance>();
        keyless->setPrimaryKey(std::string());
        keyless->setBalanceType(Balance::kAsset);
        out.push_back(std::to_string(balances->getSumForObject(*keyless, false)));
        std::string keys;
        for (const auto& t : logic->getTransactionArrayByBalance(keyless, from, to))
            keys += std::to_string(t->sum()) + ",";
        out.push_back(keys);
        // The search by account name, the account with the empty key among them.
        for (const char* name : {"Card", "House", "Loan", "Keyless"}) {
            auto found = TransactionSearch(store, name).findKeys([] { return false; });
            out.push_back(found ? std::to_string(found->size()) : "failed");
        }
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        return reads;
    }

    std::string planOf(const std::string& sql) {
        std::string steps;
        for (const auto& row : rows("EXPLAIN QUERY PLAN " + sql))
            steps += row.back() + "\n";
        return steps;
    }

    std::shared_ptr<Balance> cash, card, house, loan;
};

TEST_F(KeyedLookupsTest, RowsWithoutAKeyAreLeftOutOfTheIndexesAndAnOlderProfileMovesOver) {
    // The writer stores the empty text (an expense and the opening balance); older writers NULL.
    EXPECT_EQ(scalar("SELECT count(*) FROM `transactions` WHERE `secondCashFlowPrimaryKey` = '' "
                     "AND `assetsPrimaryKey` = '' AND `liabilitiesPrimaryKey` = '' AND "
                     "`planPrimaryKey` = ''"),
              "2");
    for (const char* column : {"secondCashFlowPrimaryKey", "assetsPrimaryKey",
                               "liabilitiesPrimaryKey", "planPrimaryKey"}) {
        EXPECT_EQ(
            scalar(std::string("SELECT count(*) FROM `transactions` WHERE `") + column + "`<>''"),
            std::string(column)[0] == 'p' ? "2" : "1")
            << column;
    }
    for (const char* index : {"transactions_secondCashFlow_keyed", "transactions_assets_keyed",
                              "transactions_liabilities_keyed", "transactions_plan_keyed"})
        EXPECT_NE(scalar(std::string("SELECT sql FROM sqlite_master WHERE name='") + index + "'")
                      .find("<>''"),
                  std::string::npos)
            << index;
    // A profile with the indexes over every row gets the partial ones at its next open.
    for (const char* index : {"transactions_secondCashFlow_keyed", "transactions_assets_keyed",
                              "transactions_liabilities_keyed", "transactions_plan_keyed"})
        execute(std::string("DROP INDEX `") + index + "`");
    execute("CREATE INDEX `transactions_assets_date` ON `transactions` (`assetsPrimaryKey`, "
            "`date`)");
    execute("CREATE INDEX `transactions_plan` ON `transactions` (`planPrimaryKey`, `planDate`)");
    ASSERT_TRUE(createFixedIndexes(*store));
    EXPECT_EQ(scalar("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = "
                     "'index' AND tbl_name = 'transactions' AND (name LIKE '%assets%' OR name LIKE "
                     "'%plan%' OR name LIKE '%secondCashFlow%' OR name LIKE '%liabilities%') "
                     "ORDER BY name)"),
              "transactions_assets_keyed,transactions_liabilities_keyed,transactions_plan_keyed,"
              "transactions_secondCashFlow_keyed");
    EXPECT_EQ(scalar("SELECT count(*) FROM `transactions`"), "8"); // the rows stay as they are
}

TEST_F(KeyedLookupsTest, LookUpsOfAKeyReadThePartialIndexes) {
    const Reads reads = readAll();
    auto planOfFirst = [&](const std::string& start, const std::string& containing) {
        for (const std::string& sql : reads.statements)
            if (sql.starts_with(start) && sql.find(containing) != std::string::npos &&
                sql.find("<>''") != std::string::npos)
                return planOf(sql);
        ADD_FAILURE() << "no read " << start << " ... " << containing;
        return std::string();
    };
    // The recount, and a start balance before a date: each role through its own index.
    const std::string recount = planOfFirst("SELECT `transactionTypePrimaryKey`, `sum`", "`date`");
    const std::string before =
        planOfFirst("SELECT `transactionTypePrimaryKey`, `sum`", "`date`<?3");
    for (const char* index : {"transactions_cashFlow_date", "transactions_secondCashFlow_keyed",
                              "transactions_assets_keyed", "transactions_liabilities_keyed"}) {
        EXPECT_NE(recount.find(index), std::string::npos) << recount;
        EXPECT_NE(before.find(index), std::string::npos) << before;
    }
    EXPECT_NE(before.find("assetsPrimaryKey=? AND date<?"), std::string::npos) << before;
    // The register of an account over a window.
    const std::string reg = planOfFirst("SELECT * FROM `transactions`", " IN (");
    for (const char* index : {"transactions_secondCashFlow_keyed", "transactions_assets_keyed",
                              "transactions_liabilities_keyed"})
        EXPECT_NE(reg.find(index), std::string::npos) << reg;
    // The plan reads.
    for (const std::string& start : {std::string("SELECT 1 FROM"), std::string("SELECT * FROM")}) {
        const std::string plan = planOfFirst(start, "`planPrimaryKey`=?");
        EXPECT_NE(plan.find("transactions_plan_keyed (planPrimaryKey=? AND planDate>? AND "
                            "planDate<?)"),
                  std::string::npos)
            << plan;
    }
    // No read of these columns goes through every row.
    for (const std::string& sql : reads.statements) {
        if (sql.find("<>''") == std::string::npos)
            continue;
        const std::string plan = planOf(sql);
        EXPECT_EQ(plan.find("SCAN transactions"), std::string::npos) << sql << "\n" << plan;
    }
}

TEST_F(KeyedLookupsTest, LookUpsFindWhatTheyFoundWithIndexesOverEveryRow) {
    const Reads partial = readAll();
    // The same reads with the indexes over every row that the partial ones replace.
    for (const char* index : {"transactions_secondCashFlow_keyed", "transactions_assets_keyed",
                              "transactions_liabilities_keyed", "transactions_plan_keyed"})
        execute(std::string("DROP INDEX `") + index + "`");
    for (const char* column :
         {"secondCashFlowPrimaryKey", "assetsPrimaryKey", "liabilitiesPrimaryKey"})
        execute(std::string("CREATE INDEX `full_") + column + "` ON `transactions` (`" + column +
                "`, `date`)");
    execute("CREATE INDEX `full_plan` ON `transactions` (`planPrimaryKey`, `planDate`)");
    const Reads full = readAll();
    EXPECT_EQ(partial.results, full.results);
    // And what they find: the cash account holds every row (its opening balance of 0 too), the
    // card, the house and the loan their one row each, the plan its two occurrences; a plan or
    // an account with the empty key the rows that leave it empty with the empty text, not those
    // that leave it NULL.
    const std::vector<std::string>& r = partial.results;
    ASSERT_EQ(r.size(), 32u);
    auto money = [](double value) { return std::to_string(value); };
    EXPECT_EQ(r[0], money(-30.0 - 20 - 500 + 1000 - 5 - 5 - 7)); // cash recount
    EXPECT_EQ(r[1], money(-30.0 - 20));                          // cash before day 2
    EXPECT_EQ(std::count(r[2].begin(), r[2].end(), ','), 8);     // cash register
    EXPECT_EQ(r[5], money(-20.0));                               // card recount
    EXPECT_EQ(r[7], "01" + money(20.0) + ",");                   // card register
    EXPECT_EQ(r[10], money(500.0));                              // house recount
    EXPECT_EQ(r[11], money(0.0));                                // nothing before day 2
    EXPECT_EQ(r[15], money(1000.0));                             // loan recount
    for (std::size_t account = 0; account < 4; ++account)
        EXPECT_EQ(r[account * 5 + 3], "used") << account;
    EXPECT_EQ(r[14], std::to_string(kStart + 2 * kDay)); // the house's first row
    EXPECT_EQ(r[19], std::to_string(kStart + 3 * kDay)); // the loan's
    EXPECT_EQ(r[20], "planned");
    EXPECT_EQ(r[21], money(5.0));
    EXPECT_EQ(r[22], money(5.0));
    EXPECT_EQ(r[23], "planned");
    EXPECT_EQ(r[24], money(30.0));
    EXPECT_EQ(r[25], money(30.0));
    // Every row but the one with NULL roles leaves a role empty.
    EXPECT_EQ(std::count(r[27].begin(), r[27].end(), ','), 7);
    EXPECT_EQ(r[27].find(money(7.0)), std::string::npos);
    // The search finds the transfer to the card, the purchase of the house, the loan, and for
    // the account without a key every live row that leaves a role empty with the empty text.
    EXPECT_EQ(std::vector<std::string>(r.begin() + 28, r.end()),
              (std::vector<std::string>{"1", "1", "1", "7"}));
}

} // namespace
} // namespace ledrix::testing
