// Migration steps 31 to 39: the move from the legacy account tables (`cashFlow`, `assets`,
// `liabilities`) to `balance`. Step 31 makes every stored account sum agree with its
// transactions, steps 32 to 36 prepare synchronisation and reminders, step 37 builds `balance` and
// the first reminder rows, step 38 moves monthly plan dates to month ends, and step 39 adds the
// missing adjustments of cash and card accounts and turns the transaction dates into seconds.
//
// Dates are still date texts here ("2013-05-01 10:00:00 +0300"); the steps read and write them
// through the migration lookup. Every statement that fails throws, and the runner rolls the step
// back whole.
#include "store/database_updater.h"

#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/default_categories.h"
#include "store/migration_lookup.h"
#include "store/migration_sql.h"
#include "store/profile_schema.h"
#include "store/text_lookup.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ledrix {

using migration::kAdjustmentType;
using migration::kAssetPurchaseType;
using migration::kAssetSaleType;
using migration::kExpenseType;
using migration::kIncomeType;
using migration::kLoanPaymentType;
using migration::kLoanReceivedType;
using migration::kOpeningBalanceType;
using migration::kTransferType;
using migration::StepSql;
using migration::StepStatement;

namespace {

// A type key as an SQL literal (the keys are fixed, never outside input).
std::string typeLiteral(std::string_view key) {
    // Built by appending: GCC 12 warns wrongly about `"'" + text` at -O3.
    std::string literal("'");
    literal.append(key).append("'");
    return literal;
}

// Both literals carry their own quotes, so they go straight into SQL text. Code that compares them
// with a key read from a row has to add the quotes first, as repairQuantitativeCounts31 does with
// typeKey.
const std::string kOpen = typeLiteral(kOpeningBalanceType);
const std::string kAdjust = typeLiteral(kAdjustmentType);

// "registered": booked (class 0) or imported (class 3).
constexpr std::string_view kRegistered = "transactionClassType IN (0, 3)";

// The date text `seconds` from the date text `text`, or from now when it cannot be read.
std::string shiftedDateText(const std::string& text, double seconds) {
    auto lookup = migrationLookup();
    std::optional<platform::Date> date = lookup->dateWithString(text);
    platform::Date base = date ? *date : platform::Date::now();
    // The shift is dropped when the text cannot be read: the result is then the present moment
    // itself, not a moment 10 seconds before or after it.
    return lookup->dateDescription(base.addingTimeInterval(date ? seconds : 0));
}

std::string nowText() {
    return migrationLookup()->dateDescription(platform::Date::now());
}

// Whether two amounts differ by a cent or more; the tolerance keeps 200.01 - 200 (0.00999...
// in binary) a cent.
bool differsByACent(double stored, double computed) {
    return std::fabs(stored - computed) >= 0.01 - 1e-9;
}

// Sums per account of one query answering (account key, amount).
std::map<std::string, double> sumsByAccount(StepSql& sql, const std::string& query) {
    // The queries passed in give one row per transaction, without grouping, so the adding up
    // happens here. An account without matching rows has no entry in the map, and valueOr0 reads
    // that as 0.
    std::map<std::string, double> sums;
    sql.forEachRow(query, {}, [&](Statement& row) {
        sums[sqliteColumnString(row, 0)] += sqliteColumnDouble(row, 1);
    });
    return sums;
}

double valueOr0(const std::map<std::string, double>& sums, const std::string& key) {
    // A lookup with find leaves the map as it is, where operator[] would need a map that is not
    // const and would add an entry for each key asked about.
    auto found = sums.find(key);
    return found == sums.end() ? 0 : found->second;
}

} // namespace

// Writes two rows: a repeat rule of type 0 with count 1, and a transaction of class 0 that points
// to it. Both get freshly generated keys. The transaction's key is returned so that a caller can
// change the row afterwards, as step 39 does to mark its adjustments.
std::string DatabaseUpdater::addRegisteredTransaction(std::string_view typeKey,
                                                      std::string_view accountColumn,
                                                      const std::string& accountKey, double sum,
                                                      const std::string& dateText,
                                                      int isQuantitative, double count) {
    // The two statements are prepared together on the first call and kept in members, so later
    // calls only bind new values. Testing one pointer is enough because both are set in this
    // block.
    if (!ruleInsert_) {
        ruleInsert_ = std::make_unique<StepStatement>(
            provider_, "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                       "`count`) VALUES(?, 0, 0, 1)");
        // The eleven placeholders are bound by position in the run call below, so a column added
        // here must be added there in the same place. Columns the insert does not name, such as
        // `isBalanceChange` or `principal`, take the defaults of the table.
        systemTransactionInsert_ = std::make_unique<StepStatement>(
            provider_,
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
            "`classTypePrimaryKey`, `isQuantitative`, `ofxId`, `payeePrimaryKey`, "
            "`transactionClassType`, `periodicityPrimaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, '', "
            "?, ?, 0, '', '', ?, '', '', 0, ?)");
    }
    std::string primaryKey = BaseObject::generateNewPrimaryKey();
    std::string periodicityKey = BaseObject::generateNewPrimaryKey();
    ruleInsert_->run({periodicityKey});
    // Adjustments carry a localized description. Opening balances are written with an empty one.
    std::string description =
        typeKey == kAdjustmentType ? localizedString("AutoBalanceAdjasment") : std::string();
    // Gives the account key to the one column named by accountColumn and an empty text to the
    // other two. The name must match one of the three exactly; with another name the transaction
    // would belong to no account.
    auto accountIf = [&](std::string_view column) {
        return accountColumn == column ? accountKey : std::string();
    };
    systemTransactionInsert_->run({primaryKey, sum, count, description, dateText, typeKey,
                                   accountIf("cashFlowPrimaryKey"), accountIf("assetsPrimaryKey"),
                                   accountIf("liabilitiesPrimaryKey"), isQuantitative,
                                   periodicityKey});
    return primaryKey;
}

// Step 31, part 9: the opening balance or adjustment that makes each stored amount agree with
// its transactions.
void DatabaseUpdater::repairAccountSums31() {
    // For each account the method compares the stored amount with opening balance + inflows -
    // outflows + adjustments. An account without an opening balance gets one that closes the gap,
    // and one that has an opening balance gets an adjustment instead. The stored amount itself is
    // not changed. Cash, asset and liability accounts share one loop driven by the rules table;
    // credit cards follow separately because their transactions count with the opposite sign.
    StepSql sql(provider_);
    const std::string registered(kRegistered);
    // Builds a query in the form sumsByAccount expects, an account key and an amount, limited to
    // registered transactions of the given types. The text in extra is appended to the WHERE
    // clause, so it has to begin with " AND".
    auto typed = [&](std::string_view column, std::string_view amount,
                     std::initializer_list<std::string_view> types, std::string_view extra = "") {
        std::string list;
        for (std::string_view type : types) {
            list += (list.empty() ? "" : ", ") + typeLiteral(type);
        }
        return "SELECT `" + std::string(column) + "`, " + std::string(amount) +
               " FROM `transactions` WHERE " + registered + " AND transactionTypePrimaryKey IN (" +
               list + ")" + std::string(extra);
    };
    // Maps each account key to the smallest date text among its registered transactions. min()
    // compares texts here, which follows time because the texts begin with year, month and day.
    // The types argument is a further condition that begins with " AND", or empty for transactions
    // of every type.
    auto earliestOf = [&](std::string_view column, std::string_view types) {
        std::map<std::string, std::string> dates;
        sql.forEachRow("SELECT `" + std::string(column) +
                           "`, min(`date`) FROM `transactions` WHERE " + registered +
                           std::string(types) + " GROUP BY `" + std::string(column) + "`",
                       {}, [&](Statement& row) {
                           dates[sqliteColumnString(row, 0)] = sqliteColumnString(row, 1);
                       });
        return dates;
    };

    // One rule describes one kind of account: where its stored amounts are, which transaction
    // column names it, and the queries whose amounts raise or lower it. Opening balances and
    // adjustments are not part of the flows, since the loop reads them separately for every rule.
    struct AccountRule {
        std::string accountsQuery; // key, stored amount
        std::string column;        // the account column of its transactions
        std::vector<std::string> inflows, outflows;
    };
    // A transfer leaves its source account with `sum` and reaches its target with `secondSum`, so
    // the two ends may hold different amounts. Loan payments lower a liability by principal and
    // extra payment; interest is left out because it does not reduce the debt. Accounts counted in
    // units are excluded here and handled by repairQuantitativeCounts31, and liabilities of kind 1
    // are covered by the card part below.
    const AccountRule rules[] = {
        {"SELECT primaryKey, sum FROM cashFlow WHERE balanceType IN (0, 1)",
         "cashFlowPrimaryKey",
         {typed("cashFlowPrimaryKey", "sum", {kIncomeType, kAssetSaleType, kLoanReceivedType}),
          typed("secondCashFlowPrimaryKey", "secondSum", {kTransferType})},
         {typed("cashFlowPrimaryKey", "sum",
                {kExpenseType, kTransferType, kAssetPurchaseType, kLoanPaymentType})}},
        {"SELECT primaryKey, sum FROM assets WHERE balanceType = 1 AND isQuantitative <> 1",
         "assetsPrimaryKey",
         {typed("assetsPrimaryKey", "sum", {kAssetPurchaseType}, " AND isBalanceChange = 1")},
         {typed("assetsPrimaryKey", "secondSum", {kAssetSaleType})}},
        {"SELECT primaryKey, sum FROM liabilities WHERE balanceType <> 1 AND isQuantitative <> 1",
         "liabilitiesPrimaryKey",
         {typed("liabilitiesPrimaryKey", "sum", {kLoanReceivedType}, " AND isBalanceChange = 1")},
         {typed("liabilitiesPrimaryKey", "principal + extraPayment", {kLoanPaymentType})}},
    };
    for (const AccountRule& rule : rules) {
        // Net movement per account, inflows minus outflows. For a cash account with 300 of income,
        // 50 received by transfer and 230 of expenses it is 300 + 50 - 230 = 120.
        std::map<std::string, double> flow;
        for (const std::string& query : rule.inflows) {
            for (const auto& [key, value] : sumsByAccount(sql, query)) {
                flow[key] += value;
            }
        }
        for (const std::string& query : rule.outflows) {
            for (const auto& [key, value] : sumsByAccount(sql, query)) {
                flow[key] -= value;
            }
        }
        auto openings = sumsByAccount(sql, typed(rule.column, "sum", {kOpeningBalanceType}));
        auto adjustments = sumsByAccount(sql, typed(rule.column, "sum", {kAdjustmentType}));
        auto firstOpening = earliestOf(rule.column, " AND transactionTypePrimaryKey = " + kOpen);
        auto firstAny = earliestOf(rule.column, "");
        for (const auto& account : sql.rows(rule.accountsQuery, {}, 2)) {
            const std::string& key = account[0];
            // std::stod throws on an empty text, so an empty amount is read as 0.
            double stored = std::stod(account[1].empty() ? "0" : account[1]);
            double movement = valueOr0(flow, key) + valueOr0(adjustments, key);
            // The opening balance is what remains of the stored amount once every movement is
            // taken off. With 500 stored and a movement of 120 it becomes 380. It is written even
            // when the result is 0, so after this loop each account of the rule has an opening
            // balance.
            if (!firstOpening.count(key)) {
                auto first = firstAny.find(key);
                // The date is ten seconds before the first transaction found through the account's
                // own column, or now for an account without any. Incoming transfers name the
                // account in the second column and are not looked at here; part 11 of the step
                // moves the opening balance back if one of them is earlier.
                std::string date =
                    first == firstAny.end() ? nowText() : shiftedDateText(first->second, -10);
                addRegisteredTransaction(kOpeningBalanceType, rule.column, key,
                                         migrationLookup()->bankingRounding(stored - movement),
                                         date);
                continue;
            }
            // An opening balance that exists keeps its amount, and the gap goes into an adjustment
            // ten seconds after it. With an opening of 300, a movement of 120 and 500 stored, the
            // computed amount is 420 and the adjustment is 80. A gap below a cent is left alone,
            // as it comes from adding binary fractions.
            double computed = valueOr0(openings, key) + movement;
            if (differsByACent(stored, computed)) {
                addRegisteredTransaction(kAdjustmentType, rule.column, key,
                                         migrationLookup()->bankingRounding(stored - computed),
                                         shiftedDateText(firstOpening[key], 10));
            }
        }
    }

    // Credit cards: the opening balance becomes the debt, adjustments are made anew from the
    // liability's stored debt.
    sql.run("UPDATE `transactions` SET `sum` = coalesce((SELECT l.limitSum FROM liabilities l "
            "WHERE l.balanceType = 1 AND l.cashFlowPrimaryKey = transactions.cashFlowPrimaryKey), "
            "0) - `sum`, `secondSum` = coalesce((SELECT l.limitSum FROM liabilities l WHERE "
            "l.balanceType = 1 AND l.cashFlowPrimaryKey = transactions.cashFlowPrimaryKey), 0) "
            "WHERE transactionTypePrimaryKey = " +
            kOpen +
            " AND cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow WHERE "
            "balanceType = 2)");
    // The old card adjustments have to go because part 8 does not turn them into changes and the
    // debt computed below does not count them. If they stayed, they would stand beside the new
    // adjustment that covers the whole gap.
    sql.run("DELETE FROM `transactions` WHERE transactionTypePrimaryKey = " + kAdjust +
            " AND cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow WHERE balanceType = 2)");
    // For a card the signs are the reverse of a cash account: spending, outgoing transfers and
    // payments made from it raise the debt, while income and incoming transfers lower it.
    std::map<std::string, double> debt;
    auto add = [&](const std::string& query, double sign) {
        for (const auto& [key, value] : sumsByAccount(sql, query)) {
            debt[key] += sign * value;
        }
    };
    add(typed("cashFlowPrimaryKey", "sum",
              {kTransferType, kLoanPaymentType, kAssetPurchaseType, kExpenseType}),
        1);
    add(typed("secondCashFlowPrimaryKey", "secondSum", {kTransferType}), -1);
    add(typed("cashFlowPrimaryKey", "sum", {kIncomeType, kLoanReceivedType, kAssetSaleType}), -1);
    // This must be read after the update above, which turned each opening from the free amount
    // into the debt. With a limit of 1000 and an opening of 800 free, `sum` is now 200 and
    // `secondSum` holds the limit of 1000.
    auto openings = sumsByAccount(sql, typed("cashFlowPrimaryKey", "sum", {kOpeningBalanceType}));
    auto firstOpening =
        earliestOf("cashFlowPrimaryKey", " AND transactionTypePrimaryKey = " + kOpen);
    auto firstAny = earliestOf("cashFlowPrimaryKey", "");
    // The stored debt is the `sum` of the linked liability; the card's own `sum` stands in when no
    // liability is linked. The order matters, since part 2 set the `sum` of a linked card to the
    // free amount, limit minus debt. The third column is the key of the liability, empty without a
    // link.
    for (const auto& card :
         sql.rows("SELECT c.primaryKey, coalesce((SELECT l.sum FROM liabilities l WHERE "
                  "l.balanceType = 1 AND l.cashFlowPrimaryKey = c.primaryKey), c.sum), "
                  "coalesce((SELECT l.primaryKey FROM liabilities l WHERE l.balanceType = 1 AND "
                  "l.cashFlowPrimaryKey = c.primaryKey), '') FROM cashFlow c WHERE "
                  "c.balanceType = 2",
                  {}, 3)) {
        const std::string& key = card[0];
        double stored = std::stod(card[1].empty() ? "0" : card[1]);
        // Loans can also be booked on the card as a liability, through `liabilitiesPrimaryKey`. A
        // loan received adds to the debt when it is marked as a balance change, and a payment
        // takes off its principal and extra payment. A card without a linked liability has no such
        // rows to look for, so this part stays 0.
        double loans = 0;
        if (!card[2].empty()) {
            loans = sql.number("SELECT coalesce(sum(CASE WHEN transactionTypePrimaryKey = " +
                                   typeLiteral(kLoanReceivedType) +
                                   " AND isBalanceChange = 1 THEN sum WHEN "
                                   "transactionTypePrimaryKey = " +
                                   typeLiteral(kLoanPaymentType) +
                                   " THEN -(principal + extraPayment) ELSE 0 END), 0) FROM "
                                   "transactions WHERE " +
                                   registered + " AND liabilitiesPrimaryKey = ?",
                               {card[2]});
        }
        // No adjustments are added here, unlike in the loop for the other accounts, because those
        // of the cards were deleted above.
        double movement = valueOr0(debt, key) + loans;
        if (!firstOpening.count(key)) {
            auto first = firstAny.find(key);
            std::string date =
                first == firstAny.end() ? nowText() : shiftedDateText(first->second, -10);
            addRegisteredTransaction(kOpeningBalanceType, "cashFlowPrimaryKey", key,
                                     migrationLookup()->bankingRounding(stored - movement), date);
            continue;
        }
        // With an opening debt of 200, movements of 150 and 400 stored, the computed debt is 350
        // and the adjustment is 50. It raises the debt, where the same positive amount on a cash
        // account would raise the money held.
        double computed = valueOr0(openings, key) + movement;
        if (differsByACent(stored, computed)) {
            addRegisteredTransaction(kAdjustmentType, "cashFlowPrimaryKey", key,
                                     migrationLookup()->bankingRounding(stored - computed),
                                     shiftedDateText(firstOpening[key], 10));
        }
    }
}

// Step 31, part 9 for accounts counted in units: adjustments record how many units they added
// rather than the count they set, and every such account gets the opening count or the last count
// adjustment that makes its stored count agree with its trades.
void DatabaseUpdater::repairQuantitativeCounts31() {
    // Works on units, not money: it replays the trades of each account in date order, rewrites the
    // adjustments on the way, and compares the units left at the end with the stored count. The
    // stored count is taken as right and is not changed.
    StepSql sql(provider_);
    // The buy type adds units and the sell type removes them; for liabilities these are the loan
    // received and the loan payment. Buys count only when marked as a balance change, which the
    // trade query below checks.
    struct CountRule {
        std::string accountsQuery; // key, stored count, value of one unit
        std::string column;
        std::string_view buyType, sellType;
    };
    const CountRule rules[] = {
        {"SELECT primaryKey, count, sum FROM assets WHERE isQuantitative = 1", "assetsPrimaryKey",
         kAssetPurchaseType, kAssetSaleType},
        {"SELECT primaryKey, count, sum FROM liabilities WHERE isQuantitative = 1",
         "liabilitiesPrimaryKey", kLoanReceivedType, kLoanPaymentType},
    };
    StepStatement setCount(provider_, "UPDATE transactions SET count = ? WHERE primaryKey = ?");
    for (const CountRule& rule : rules) {
        for (const auto& account : sql.rows(rule.accountsQuery, {}, 3)) {
            const std::string& key = account[0];
            const double stored = std::stod(account[1].empty() ? "0" : account[1]);
            const double unitValue = std::stod(account[2].empty() ? "0" : account[2]);
            // The account's trades in date order: (key, type, count, date).
            auto trades = sql.rows(
                "SELECT primaryKey, transactionTypePrimaryKey, coalesce(count, 0), date FROM "
                "transactions WHERE " +
                    std::string(kRegistered) + " AND `" + rule.column +
                    "` = ? AND (transactionTypePrimaryKey IN (" + kOpen + ", " + kAdjust + ", " +
                    typeLiteral(rule.sellType) + ") OR (transactionTypePrimaryKey = " +
                    typeLiteral(rule.buyType) + " AND isBalanceChange = 1)) ORDER BY date, rowid",
                {key}, 4);
            // The units held after the trades replayed so far. An opening of 10, a purchase of 5,
            // an adjustment that set 12 and a sale of 2 take it through 10, 15, 12 and 10, and the
            // adjustment's count is rewritten from 12 to -3. Afterwards 10 + 5 - 3 - 2 gives the
            // same 10, so the rewritten counts can simply be added up. Trades must therefore come
            // in date order, with rowid deciding between equal dates.
            double running = 0;
            std::optional<std::string> openingDate;
            for (const auto& trade : trades) {
                const double count = std::stod(trade[2].empty() ? "0" : trade[2]);
                // kOpen and kAdjust include their SQL quotes, so the key read from the row is
                // quoted before it is compared with them. The sell type in the rule is a bare key
                // and is compared with trade[1] directly.
                const std::string typeKey = "'" + trade[1] + "'";
                if (typeKey == kOpen) {
                    running += count;
                    // The trades are in date order, so the first opening met is the earliest. Its
                    // date later places the closing adjustment.
                    if (!openingDate)
                        openingDate = trade[3];
                } else if (typeKey == kAdjust) {
                    // The count it set becomes the units it added to what the trades left.
                    const double added = count - running;
                    // The stored row is changed at once, while the replay goes on from the trades
                    // already read into memory.
                    setCount.run({added, trade[0]});
                    running = count;
                } else if (trade[1] == rule.sellType) {
                    running -= count;
                } else {
                    running += count;
                }
            }
            // Without an opening balance, the opening count is whatever the trades do not explain:
            // with 12 units stored and 10 left by the trades it is 2. Its `sum` is the value of
            // one unit, not a total; step 37 multiplies the two.
            if (!openingDate) {
                const std::string date =
                    trades.empty() ? nowText() : shiftedDateText(trades.front()[3], -10);
                addRegisteredTransaction(kOpeningBalanceType, rule.column, key, unitValue, date, 1,
                                         stored - running);
            } else if (std::fabs(stored - running) > 1e-9) {
                // The adjustment carries units alone, with an amount of 0. Counts can have
                // fractions far smaller than a cent, so the tolerance is 1e-9 and not the one of
                // differsByACent.
                addRegisteredTransaction(kAdjustmentType, rule.column, key, 0,
                                         shiftedDateText(*openingDate, 10), 1, stored - running);
            }
        }
    }
}

// The parts build on each other. Links (1) must exist before amounts are copied across them (2).
// Fields are cleared and rounded (3 to 6), and extra openings removed and adjustments turned into
// changes (7 and 8), before part 9 adds the transactions up, because it reads exactly those
// fields. Parts 10 and 11 come last since they also work on the rows part 9 has written.
void DatabaseUpdater::updateDatabaseFromVersion31() {
    StepSql sql(provider_);
    // 1. Links by name.
    sql.run("UPDATE liabilities SET cashFlowPrimaryKey = (SELECT c.primaryKey FROM cashFlow c "
            "WHERE c.balanceType = 2 AND c.name = liabilities.name LIMIT 1) WHERE balanceType = 1 "
            "AND (cashFlowPrimaryKey IS NULL OR cashFlowPrimaryKey = '') AND EXISTS (SELECT 1 "
            "FROM cashFlow c WHERE c.balanceType = 2 AND c.name = liabilities.name)");
    // An asset of kind 0 is linked to a cash account of kind 1 with the same name. Links that are
    // already set stay, and the EXISTS condition keeps assets without a match from being set to
    // NULL. When several cash accounts share the name, LIMIT 1 takes one of them.
    sql.run("UPDATE assets SET cashFlowPrimaryKey = (SELECT c.primaryKey FROM cashFlow c WHERE "
            "c.balanceType = 1 AND c.name = assets.name LIMIT 1) WHERE balanceType = 0 AND "
            "(cashFlowPrimaryKey IS NULL OR cashFlowPrimaryKey = '') AND EXISTS (SELECT 1 FROM "
            "cashFlow c WHERE c.balanceType = 1 AND c.name = assets.name)");
    // 2. The cash side takes over from its linked account.
    sql.run("UPDATE cashFlow SET (name, imageName, sum) = (SELECT a.name, a.imageName, a.sum "
            "FROM assets a WHERE a.balanceType = 0 AND a.cashFlowPrimaryKey = cashFlow.primaryKey "
            "LIMIT 1) WHERE primaryKey IN (SELECT cashFlowPrimaryKey FROM assets WHERE "
            "balanceType = 0)");
    // The cash side of a card holds the amount still free, not the debt: a limit of 1000 with a
    // debt of 300 gives 700. The WHERE clause restricts the update to linked accounts, as the
    // others would get NULL from the subquery.
    sql.run("UPDATE cashFlow SET (name, imageName, sum) = (SELECT l.name, l.imageName, "
            "l.limitSum - l.sum FROM liabilities l WHERE l.balanceType = 1 AND "
            "l.cashFlowPrimaryKey = cashFlow.primaryKey LIMIT 1) WHERE primaryKey IN (SELECT "
            "cashFlowPrimaryKey FROM liabilities WHERE balanceType = 1)");
    // 3. Fields a type does not use are cleared.
    const std::string quantitativeAsset = "EXISTS (SELECT 1 FROM assets a WHERE a.primaryKey = "
                                          "transactions.assetsPrimaryKey AND a.isQuantitative = 1)";
    // Like the asset condition above, this refers to the outer `transactions` row, so it can be
    // used only inside a statement on that table.
    const std::string quantitativeLiability =
        "EXISTS (SELECT 1 FROM liabilities l WHERE l.primaryKey = "
        "transactions.liabilitiesPrimaryKey AND l.isQuantitative = 1)";
    // Returns a complete WHERE clause with its leading space, so a statement that uses it must
    // append further conditions with AND.
    auto ofTypes = [](std::initializer_list<std::string_view> types) {
        std::string list;
        for (std::string_view type : types) {
            list += (list.empty() ? "" : ", ") + typeLiteral(type);
        }
        return " WHERE transactionTypePrimaryKey IN (" + list + ")";
    };
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', interest = 0, principal = 0, extraPayment = 0, "
            "secondSum = 0" +
            ofTypes({kExpenseType, kIncomeType}));
    // Transfers keep `secondSum` and the second account, since these hold the amount that arrives
    // and where it goes. Part 9 reads both.
    sql.run("UPDATE transactions SET categoryPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', interest = 0, principal = 0, extraPayment = 0" +
            ofTypes({kTransferType}));
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', liabilitiesPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0, secondSum = CASE WHEN " +
            quantitativeAsset + " THEN secondSum ELSE 0 END" +
            ofTypes({kAssetPurchaseType, kAssetSaleType}));
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0, secondSum = CASE WHEN " +
            quantitativeLiability + " THEN secondSum ELSE 0 END" + ofTypes({kLoanReceivedType}));
    // A loan payment keeps one of two sets of fields. On a liability counted in units `secondSum`
    // stays and the split into interest, principal and extra payment is cleared; on another
    // liability the split stays and `secondSum` is cleared. Part 9 takes the debt reduction from
    // principal and extra payment, so the split must survive there.
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "secondSum = CASE WHEN " +
            quantitativeLiability + " THEN secondSum ELSE 0 END, interest = CASE WHEN " +
            quantitativeLiability + " THEN 0 ELSE interest END, principal = CASE WHEN " +
            quantitativeLiability + " THEN 0 ELSE principal END, extraPayment = CASE WHEN " +
            quantitativeLiability + " THEN 0 ELSE extraPayment END" + ofTypes({kLoanPaymentType}));
    // 4. The system types carry no icon.
    sql.run("UPDATE transactionType SET imageName = '' WHERE primaryKey IN (" + kOpen + ", " +
            kAdjust + ")");
    // 5. Banker's rounding, row by row.
    sql.run("UPDATE assets SET sum = ledrixBankingRound(sum) WHERE isQuantitative <> 1");
    // For an account counted in units `sum` is the value of one unit. It stays unrounded because
    // step 37 multiplies it by the count, and a rounding error would grow with the number of
    // units.
    sql.run("UPDATE liabilities SET sum = ledrixBankingRound(sum), limitSum = "
            "ledrixBankingRound(limitSum) WHERE isQuantitative <> 1");
    sql.run("UPDATE cashFlow SET sum = ledrixBankingRound(sum)");
    sql.run("UPDATE planItem SET sum = ledrixBankingRound(sum)");
    // `secondSum` keeps its full precision for trades on accounts counted in units and is rounded
    // everywhere else. Rounding happens before part 9, so the gaps found there are measured
    // between rounded amounts.
    sql.run("UPDATE transactions SET sum = ledrixBankingRound(sum), interest = "
            "ledrixBankingRound(interest), principal = ledrixBankingRound(principal), "
            "extraPayment = ledrixBankingRound(extraPayment), secondSum = CASE WHEN "
            "(transactionTypePrimaryKey IN (" +
            typeLiteral(kAssetPurchaseType) + ", " + typeLiteral(kAssetSaleType) + ") AND " +
            quantitativeAsset + ") OR (transactionTypePrimaryKey IN (" +
            typeLiteral(kLoanReceivedType) + ", " + typeLiteral(kLoanPaymentType) + ") AND " +
            quantitativeLiability + ") THEN secondSum ELSE ledrixBankingRound(secondSum) END");
    // 6. Opening balances and adjustments keep only their account.
    const std::string system = "transactionTypePrimaryKey IN (" + kOpen + ", " + kAdjust + ")";
    // Shared by the three updates below, one for each kind of account. `count` is deliberately
    // absent from the list, as repairQuantitativeCounts31 still needs it for openings and
    // adjustments in units.
    const std::string clearOthers =
        "categoryPrimaryKey = '', classTypePrimaryKey = '', interest = 0, principal = 0, "
        "extraPayment = 0, ofxId = '', payeePrimaryKey = '', planPrimaryKey = '', planDate = '', "
        "isQuantitative = 0";
    // The cash account has precedence: a row that names one loses its asset and liability keys
    // here, so the two updates after this one pass it by. Running them in another order would let
    // an asset key win over the cash account.
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', " +
            clearOthers + " WHERE " + system +
            " AND cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow)");
    // Assets of kind 0 are left out because they are represented by a linked cash account, which
    // the first update covers. The next update leaves out liabilities of kind 1 for the same
    // reason.
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', cashFlowPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', " +
            clearOthers + " WHERE " + system +
            " AND assetsPrimaryKey IN (SELECT primaryKey FROM assets WHERE balanceType <> 0)");
    sql.run("UPDATE transactions SET secondCashFlowPrimaryKey = '', cashFlowPrimaryKey = '', "
            "assetsPrimaryKey = '', " +
            clearOthers + " WHERE " + system +
            " AND liabilitiesPrimaryKey IN (SELECT primaryKey FROM liabilities WHERE balanceType "
            "<> 1)");
    // 7. One opening balance per account, the earliest.
    for (const auto& [column, accounts] : {
             // The first pair spells out its type so that the compiler can deduce the element type
             // of the list; the other two can then be bare braces.
             std::pair<std::string, std::string>{"cashFlowPrimaryKey", "SELECT primaryKey FROM "
                                                                       "cashFlow"},
             {"assetsPrimaryKey", "SELECT primaryKey FROM assets WHERE balanceType <> 0"},
             {"liabilitiesPrimaryKey", "SELECT primaryKey FROM liabilities WHERE balanceType <> 1"},
         }) {
        // Ordering by key after the date makes the choice definite when two openings have the same
        // date, so one of them survives and not both.
        sql.run("DELETE FROM transactions WHERE transactionTypePrimaryKey = " + kOpen + " AND " +
                column + " IN (" + accounts +
                ") AND primaryKey <> (SELECT t.primaryKey FROM transactions t WHERE "
                "t.transactionTypePrimaryKey = " +
                kOpen + " AND t." + column + " = transactions." + column +
                " ORDER BY t.date, t.primaryKey LIMIT 1)");
    }
    // Removes the openings that hang on an asset of kind 0 or a liability of kind 1 without naming
    // an existing cash account. The balance of such an account is kept on its cash side, so its
    // opening belongs there.
    sql.run("DELETE FROM transactions WHERE transactionTypePrimaryKey = " + kOpen +
            " AND coalesce(cashFlowPrimaryKey, '') NOT IN (SELECT primaryKey FROM cashFlow) AND "
            "(assetsPrimaryKey IN (SELECT primaryKey FROM assets WHERE balanceType = 0) OR "
            "liabilitiesPrimaryKey IN (SELECT primaryKey FROM liabilities WHERE balanceType = "
            "1))");
    // 8. Adjustments are registered and record the change they made.
    sql.run("UPDATE transactions SET transactionClassType = 0 WHERE transactionTypePrimaryKey = " +
            kAdjust);
    // An adjustment held the amount before in `sum` and the amount after in `secondSum`; it now
    // holds the difference, so 100 and 130 become 30. Both assignments read the old values of the
    // row, so clearing `secondSum` in the same statement does no harm. Card adjustments are passed
    // over because part 9 deletes them and makes new ones.
    sql.run("UPDATE transactions SET sum = secondSum - sum, secondSum = 0 WHERE "
            "transactionTypePrimaryKey = " +
            kAdjust +
            " AND (cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow WHERE balanceType <> "
            "2) OR assetsPrimaryKey IN (SELECT primaryKey FROM assets) OR liabilitiesPrimaryKey "
            "IN (SELECT primaryKey FROM liabilities WHERE balanceType <> 1))");
    // 9. Opening balances and adjustments that explain each stored amount.
    repairAccountSums31();
    // Covers the assets and liabilities counted in units, which the call before leaves out. Part
    // 10 must wait for this call, because an adjustment with an amount of 0 may still carry a
    // count.
    repairQuantitativeCounts31();
    // 10. Adjustments that change nothing go.
    sql.run("DELETE FROM transactions WHERE transactionTypePrimaryKey = " + kAdjust +
            " AND coalesce(sum, 0) = 0 AND coalesce(secondSum, 0) = 0 AND coalesce(count, 0) = 0");
    // 11. An opening balance comes before the other transactions of its account.
    StepStatement move(provider_, "UPDATE transactions SET date = ? WHERE primaryKey = ?");
    // The rows are read completely before the loop starts, so the dates moved inside it do not
    // influence the query. Its third column is the earliest date among the other transactions of
    // the opening's account, incoming transfers included.
    for (const auto& row :
         sql.rows("SELECT o.primaryKey, o.date, (SELECT min(t.date) FROM transactions t WHERE "
                  "t.primaryKey <> o.primaryKey AND t.date IS NOT NULL AND t.date <> '' AND "
                  "(t.cashFlowPrimaryKey = a.k OR t.secondCashFlowPrimaryKey = a.k OR "
                  "t.assetsPrimaryKey = a.k OR t.liabilitiesPrimaryKey = a.k OR "
                  "t.cashFlowPrimaryKey = a.side)) FROM transactions o JOIN (SELECT primaryKey "
                  "AS id, coalesce(nullif(cashFlowPrimaryKey, ''), nullif(assetsPrimaryKey, ''), "
                  "liabilitiesPrimaryKey) AS k, coalesce((SELECT x.cashFlowPrimaryKey FROM assets "
                  "x WHERE x.primaryKey = assetsPrimaryKey), (SELECT y.cashFlowPrimaryKey FROM "
                  "liabilities y WHERE y.primaryKey = liabilitiesPrimaryKey), '') AS side FROM "
                  "transactions) a ON a.id = o.primaryKey WHERE o.transactionTypePrimaryKey = " +
                      kOpen,
                  {}, 3)) {
        auto lookup = migrationLookup();
        auto opening = lookup->dateWithString(row[1]);
        auto first = lookup->dateWithString(row[2]);
        // The texts are compared as real dates here, which takes their time offsets into account.
        // An opening at 10:00:00 with a first transaction at 09:00:00 moves to 08:59:00. Nothing
        // is moved when one of the two dates is missing or unreadable.
        if (opening && first && *opening > *first) {
            move.run({shiftedDateText(row[2], -60), row[0]});
        }
    }
    // 12.
    addColumnIfMissing("service", "DesktopVersion", "INTEGER DEFAULT 1");
}

// Deletes rows of class 1 or 2 that have a rule of type 0, a time of exactly 00:00:00 and a date
// not later than today. The EXISTS condition keeps rows whose rule is missing, and rows with
// another rule type stay because they still produce occurrences. Dates are compared as texts, so
// the bound is written with dateDescription to have the same form.
void DatabaseUpdater::updateDatabaseFromVersion32() {
    auto lookup = migrationLookup();
    StepSql(provider_).run(
        "delete FROM `transactions` WHERE (`transactionClassType`=1 OR `transactionClassType`=2) "
        "AND `date`<=? and exists(select * from periodicity where "
        "transactions.periodicityPrimarykey =periodicity.primaryKey and "
        "periodicity.periodicityType "
        "= 0) and transactions.date like '%00:00:00%'",
        {lookup->dateDescription(lookup->today())});
}

void DatabaseUpdater::updateDatabaseFromVersion33() {
    using namespace migration;
    // The additions ask first whether the column or table exists, so a database that already has
    // some of them gets only the rest.
    addColumnIfMissing("service", "syncCount", "INTEGER DEFAULT 0");
    createTableIfMissing("deviceSync");
    if (!existTable("deletedElements")) {
        StepSql(provider_).run("CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT "
                               "NULL, `tableName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, "
                               "`systemDate` DOUBLE DEFAULT 0)");
    }
    if (!existTable("sync")) {
        StepSql(provider_).run("CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, "
                               "`tableName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, "
                               "`systemDate` DOUBLE DEFAULT 0)");
    }
    for (std::string_view table : {"payee", "classType", "category"}) {
        addColumnIfMissing(table, "isDeleted", "INTEGER DEFAULT 0");
    }
    // `count` becomes REAL; every other column is carried as it is.
    rebuildLegacyAccountTable(provider_, *this, "liabilities", "REAL");
    rebuildLegacyAccountTable(provider_, *this, "assets", "REAL");
    // The copy list follows the order of the columns in the CREATE TABLE text below: head, tail,
    // then the two plan columns. A column added to one has to be added to the other.
    std::vector<ColumnCopy> columns = legacyTransactionHead();
    for (ColumnCopy& column : legacyTransactionTail()) {
        columns.push_back(std::move(column));
    }
    columns.push_back(plain("planPrimaryKey", "''"));
    columns.push_back(plain("planDate", "''"));
    rebuildTable(provider_, *this, "transactions", "__temp__transactions",
                 "CREATE TABLE `transactions` (" + legacyTransactionHeadSql("REAL") + ", " +
                     std::string(kLegacyTransactionTailSql) +
                     ", `planPrimaryKey` TEXT DEFAULT '', `planDate` TEXT DEFAULT '')",
                 columns, "`primaryKey` IS NOT NULL");
}

void DatabaseUpdater::updateDatabaseFromVersion34() {
    // Step 31 adds the same column, so this call matters for a database that reaches step 34
    // without it. The update that follows needs the column to exist.
    addColumnIfMissing("service", "DesktopVersion", "INTEGER DEFAULT 1");
    StepSql(provider_).run("UPDATE service set DesktopVersion=2");
}

void DatabaseUpdater::updateDatabaseFromVersion35() {
    StepSql sql(provider_);
    constexpr std::string_view kOldIncomeImport = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
    constexpr std::string_view kOldOutcomeImport = "2FD6A423-60C8-4B21-BE55-1EDE5AF732H9";
    // The test goes by key and not by name, so a category the user has renamed is still found and
    // is not added a second time.
    auto exists = [&](std::string_view key) {
        return sql.exists("SELECT 1 FROM `category` WHERE `primaryKey` = ?", {key});
    };
    if (!exists(kOldIncomeImport)) {
        addCategory(kOldIncomeImport, localizedString(kIncomeImportCategoryNameKey), "", 1, "");
    }
    // The income category above is added with type 1 and this one with type 2; apart from key and
    // name the two calls are alike.
    if (!exists(kOldOutcomeImport)) {
        addCategory(kOldOutcomeImport, localizedString(kOutcomeImportCategoryNameKey), "", 2, "");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion36() {
    // The empty default means a rule without an end: the reminder query of step 37 accepts a rule
    // whose `endDate` is empty or still ahead.
    addColumnIfMissing("periodicity", "endDate", "TEXT NOT NULL DEFAULT ''");
}

// The old account tables are first reshaped in place, then copied into `balance`, and dropped
// last. Transactions have to be pointed to the remaining account keys before the drop, because the
// links between accounts and cash sides are lost with those tables. The reminders come at the end
// since they take account names from `balance` and need the columns added in part 4.
void DatabaseUpdater::updateDatabaseFromVersion37() {
    using namespace migration;
    StepSql sql(provider_);
    // 1. OFX details lose their account column.
    if (existTable("ofxFile")) {
        sql.run("DROP TABLE `ofxFile`");
    }
    // A table without `onlineAccountId` already has the new form and is left as it is.
    if (!existTable("ofx") || existColumn("onlineAccountId", "ofx")) {
        rebuildTable(provider_, *this, "ofx", "oXHFcGcd04oXHFcGcd04_ofx",
                     "CREATE  TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL , `SIC` TEXT  NOT "
                     "NULL DEFAULT '', `TRTYPE` TEXT  NOT NULL DEFAULT '' , `PAYEEID` TEXT  NOT "
                     "NULL DEFAULT '', `PAYEE` TEXT  NOT NULL DEFAULT '', `MEMO` TEXT  NOT NULL "
                     "DEFAULT '', `date` TEXT  NOT NULL DEFAULT '')",
                     {plain("FITID"), textOrEmpty("SIC"), textOrEmpty("TRTYPE"),
                      textOrEmpty("PAYEEID"), textOrEmpty("PAYEE"), textOrEmpty("MEMO"),
                      textOrEmpty("date")},
                     "`FITID` IS NOT NULL");
    }
    // The move needs all three old tables. If one is missing, part 2 is skipped and `balance` is
    // created without rows.
    const bool legacy = existTable("assets") && existTable("liabilities") && existTable("cashFlow");
    // An existing `balance` means the accounts were moved before. Part 2 must not run twice, as it
    // multiplies amounts by their counts.
    if (legacy && !existTable("balance")) {
        // 2.1 Cash accounts become assets of kind 0 with themselves as their cash side.
        sql.run("INSERT INTO assets (primaryKey, sum, count, description, date, isDeleted, "
                "currencyKey, isQuantitative, indexNumber, balanceType, cashFlowPrimaryKey, name, "
                "imageName) SELECT primaryKey, coalesce(sum, 0), 1, description, date, isDeleted, "
                "currencyKey, 0, (SELECT coalesce(max(indexNumber), -1) FROM assets WHERE "
                "balanceType = 0) + row_number() OVER (ORDER BY indexNumber, primaryKey), 0, "
                "primaryKey, name, imageName FROM cashFlow WHERE balanceType = 0 AND primaryKey "
                "NOT IN (SELECT primaryKey FROM assets)");
        // 2.2 Transactions follow the accounts off their cash sides.
        for (const auto& [table, kind, sideKind] :
             {std::tuple<std::string, int, int>{"assets", 0, 1}, {"liabilities", 1, 2}}) {
            // Finds the account whose cash side a transaction names. If asset A of kind 0 is
            // linked to cash account C of kind 1, a transaction on C moves to A; liabilities of
            // kind 1 and cash accounts of kind 2 go the same way. Cash accounts of kind 0 need no
            // update because part 2.1 copied them under their own keys. %C stands for the
            // transaction column and is filled in below.
            std::string link = "(SELECT x.primaryKey FROM " + table +
                               " x WHERE x.balanceType = " + std::to_string(kind) +
                               " AND x.cashFlowPrimaryKey = transactions.%C AND "
                               "x.cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow WHERE "
                               "balanceType = " +
                               std::to_string(sideKind) + ") LIMIT 1)";
            // Both columns are treated, so the receiving end of a transfer follows its account
            // too. The condition on NULL leaves a transaction unchanged when its account has no
            // such link.
            for (std::string column : {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey"}) {
                std::string account = replaceAll(link, "%C", column);
                sql.run("UPDATE transactions SET " + column + " = " + account + " WHERE " +
                        account + " IS NOT NULL");
            }
        }
        // 2.3 Plain liabilities are all kind 0.
        sql.run("UPDATE liabilities SET indexNumber = (SELECT coalesce(max(indexNumber), -1) FROM "
                "liabilities WHERE balanceType = 0) + (SELECT count(*) FROM liabilities l WHERE "
                "l.balanceType = 2 AND (l.indexNumber < liabilities.indexNumber OR "
                "(l.indexNumber = liabilities.indexNumber AND l.primaryKey <= "
                "liabilities.primaryKey))) WHERE balanceType = 2");
        // The kind changes only after the numbering above, which recognises the rows to number by
        // their kind 2 and takes the highest index from those of kind 0.
        sql.run("UPDATE liabilities SET balanceType = 0 WHERE balanceType = 2");
        // 2.4 and 2.5 Accounts counted in units become plain values.
        for (const auto& [table, column, inflow, outflow] :
             {std::tuple<std::string, std::string, std::string_view, std::string_view>{
                  "assets", "assetsPrimaryKey", kAssetPurchaseType, kAssetSaleType},
              {"liabilities", "liabilitiesPrimaryKey", kLoanReceivedType, kLoanPaymentType}}) {
            // `isQuantitative` on the account is not cleared by the statements below, so this
            // condition selects the same transactions throughout the block.
            const std::string quantitative =
                column + " IN (SELECT primaryKey FROM " + table + " WHERE isQuantitative = 1)";
            std::vector<std::vector<std::string>> accounts =
                sql.rows("SELECT primaryKey FROM " + table + " WHERE isQuantitative = 1", {}, 1);
            // The unit value and the count are written into the description before they are
            // merged, since `balance` has no count column. All assignments read the old row: a
            // value of 12.5 and a count of 4 appear in the text while `sum` becomes 50.
            sql.run("UPDATE " + table +
                        " SET description=(coalesce(description, '') || ' '||?||': '|| sum||' "
                        "'||?||': '||count), sum=sum*count WHERE isQuantitative=1",
                    {localizedString("ValueCellTitle"), localizedString("CountCellTitle")});
            // Openings held the value of one unit and a number of units; they now hold the total,
            // as the account does. This has to come before the comparison below, which works in
            // money.
            sql.run("UPDATE transactions SET sum = sum * count WHERE transactionTypePrimaryKey IN "
                    "(" +
                    kOpen + ", " + kAdjust + ") AND " + quantitative);
            sql.run("UPDATE transactions SET secondSum = 0 WHERE " + quantitative);
            // Payments on liabilities in units had their split cleared in step 31. The whole
            // payment now counts as principal, which is the field that lowers the debt of a plain
            // liability.
            if (table == "liabilities") {
                sql.run(
                    "UPDATE transactions SET principal = sum WHERE transactionTypePrimaryKey = " +
                    typeLiteral(kLoanPaymentType) + " AND " + quantitative);
            }
            // The adjustments described changes in units. They are replaced by at most one
            // adjustment in money for each account, worked out in the loop below.
            sql.run("DELETE FROM transactions WHERE transactionTypePrimaryKey = " + kAdjust +
                    " AND " + quantitative);
            for (const auto& account : accounts) {
                const std::string& key = account[0];
                double stored =
                    sql.number("SELECT sum FROM " + table + " WHERE primaryKey = ?", {key});
                auto opening = sql.rows("SELECT sum, date FROM transactions WHERE " + column +
                                            " = ? AND transactionTypePrimaryKey = " + kOpen +
                                            " ORDER BY date DESC LIMIT 1",
                                        {key}, 2);
                // The opening plus the registered inflows minus the outflows, without adjustments,
                // as these were just deleted. If 4 units were opened at 10 each and are now worth
                // 12.5 each, the computed amount is 40, the stored one is 50, and an adjustment of
                // 10 follows one second after the opening.
                double computed =
                    (opening.empty() ? 0 : std::stod(opening[0][0].empty() ? "0" : opening[0][0])) +
                    sql.number("SELECT coalesce(sum(CASE WHEN transactionTypePrimaryKey = ? AND "
                               "isBalanceChange = 1 THEN sum WHEN transactionTypePrimaryKey = ? "
                               "THEN -sum ELSE 0 END), 0) FROM transactions WHERE " +
                                   std::string(kRegistered) + " AND " + column + " = ?",
                               {inflow, outflow, key});
                if (differsByACent(stored, computed)) {
                    addRegisteredTransaction(
                        kAdjustmentType, column, key,
                        migrationLookup()->bankingRounding(stored - computed),
                        opening.empty() ? nowText() : shiftedDateText(opening[0][1], 1), 1, 0);
                }
            }
        }
        // 2.6 Opening balances and adjustments name their account in the account column.
        sql.run("UPDATE transactions SET cashFlowPrimaryKey = assetsPrimaryKey, assetsPrimaryKey "
                "= '' WHERE transactionTypePrimaryKey IN (" +
                kOpen + ", " + kAdjust + ") AND coalesce(assetsPrimaryKey, '') <> ''");
        // From here on `cashFlowPrimaryKey` names the account of an opening or adjustment whatever
        // its kind, and step 39 looks for opening dates there. This must follow parts 2.4 and 2.5,
        // which find these rows through the asset and liability columns.
        sql.run("UPDATE transactions SET cashFlowPrimaryKey = liabilitiesPrimaryKey, "
                "liabilitiesPrimaryKey = '' WHERE transactionTypePrimaryKey IN (" +
                kOpen + ", " + kAdjust + ") AND coalesce(liabilitiesPrimaryKey, '') <> ''");
    }
    // 3. `balance` takes the accounts with their kinds and limits.
    if (!existTable("balance")) {
        sql.run("CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT "
                "NULL DEFAULT 0, `description` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` "
                "TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT "
                "0, `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` "
                "TEXT DEFAULT '')");
        // `legacy` was determined before any table was dropped, so it still tells whether there
        // are accounts to copy.
        if (legacy) {
            // The kinds are renumbered so that one column tells all accounts apart: assets of kind
            // 0 stay 0, liabilities of kind 1 stay 1, assets of kind 1 become 2, and liabilities
            // of kind 0, which now include the former kind 2, become 3. The limit is taken from
            // liabilities; assets get 0. `cashFlow` is not read because its plain accounts were
            // copied into `assets` and its other rows are cash sides.
            const char* const fills[] = {
                "INSERT INTO balance (primaryKey, sum, description, isDeleted, currencyKey, "
                "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, "
                "coalesce(sum, 0), description, isDeleted, currencyKey, indexNumber, 0, 0, name, "
                "imageName FROM assets WHERE balanceType = 0",
                "INSERT INTO balance (primaryKey, sum, description, isDeleted, currencyKey, "
                "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, "
                "coalesce(sum, 0), description, isDeleted, currencyKey, indexNumber, 1, "
                "coalesce(limitSum, 0), name, imageName FROM liabilities WHERE balanceType = 1",
                "INSERT INTO balance (primaryKey, sum, description, isDeleted, currencyKey, "
                "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, "
                "coalesce(sum, 0), description, isDeleted, currencyKey, indexNumber, 2, 0, name, "
                "imageName FROM assets WHERE balanceType = 1",
                "INSERT INTO balance (primaryKey, sum, description, isDeleted, currencyKey, "
                "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, "
                "coalesce(sum, 0), description, isDeleted, currencyKey, indexNumber, 3, "
                "coalesce(limitSum, 0), name, imageName FROM liabilities WHERE balanceType = 0",
            };
            for (const char* fill : fills) {
                sql.run(fill);
            }
        }
    }
    for (std::string_view table : {"cashFlow", "assets", "liabilities"}) {
        if (existTable(table)) {
            sql.run("DROP TABLE " + quoted(table));
        }
    }
    // 4.
    addColumnIfMissing("transactions", "isDeleted", "INTEGER DEFAULT 0");
    if (!existTable("localNotification")) {
        sql.run("CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL, "
                "`repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '')");
    }
    // Does nothing for a table created just above; it is for a `localNotification` that existed
    // without this column.
    addColumnIfMissing("localNotification", "alertBody", "TEXT DEFAULT ''");
    addColumnIfMissing("service", "showLocalNotifications", "INTEGER DEFAULT 1");
    // addFirstReminders37 reads this column, so it has to be added before the call below.
    addColumnIfMissing("service", "notifiedSettings", "INTEGER DEFAULT 0");
    // 5.
    addFirstReminders37();
}

// Step 37, part 5: the reminder rows of the planned transactions that have their repeat rule, at
// most 64. Nothing is scheduled here: the reminder reload after the open schedules what the rows
// hold.
void DatabaseUpdater::addFirstReminders37() {
    constexpr int kMaximumReminders = 64;
    StepSql sql(provider_);
    auto lookup = migrationLookup();
    const platform::Date now = platform::Date::now();
    // The reminder setting from `service`, or 0 when there is no row. It is passed to reminderDate
    // both for the limit and for each transaction, so the two are measured in the same way.
    const int lead = static_cast<int>(sql.number("SELECT notifiedSettings FROM service", {}, 0));
    // The limit is written as a date text because the query compares it with the texts in
    // `transactions`. Single transactions must be later than it; repeating ones pass whatever
    // their date, since their next occurrence is worked out in the loop.
    const std::string limit = lookup->dateDescription(lookup->reminderDate(now, lead));
    StepStatement insert(provider_,
                         "INSERT INTO `localNotification` (`primaryKey`,`transactionPrimaryKey`,"
                         "`fireDate`,`repeatInterval`,`alertBody`) VALUES (?,?,?,?,?)");
    int written = 0;
    sql.forEachRow(
        "SELECT t.primaryKey, t.date, t.sum, coalesce(p.periodicityType, 0), "
        "coalesce(t.periodicityPrimaryKey, ''), t.transactionTypePrimaryKey, "
        "coalesce(ty.name, ''), coalesce(a.name, ''), coalesce(b.name, ''), "
        "coalesce(c.name, ''), coalesce(pc.name, ''), coalesce(c.description, ''), "
        "coalesce(a.currencyKey, ''), ty.primaryKey IS NULL FROM transactions t JOIN "
        "periodicity p ON p.primaryKey = t.periodicityPrimaryKey LEFT JOIN transactionType ty "
        "ON ty.primaryKey = t.transactionTypePrimaryKey LEFT JOIN balance a ON a.primaryKey = "
        "t.cashFlowPrimaryKey LEFT JOIN balance b ON b.primaryKey = "
        "t.secondCashFlowPrimaryKey LEFT JOIN category c ON c.primaryKey = "
        "t.categoryPrimaryKey LEFT JOIN category pc ON pc.primaryKey = c.parentPrimaryKey "
        "WHERE t.transactionClassType = 1 AND coalesce(p.count, 1) < 2 AND "
        "(coalesce(p.endDate, '') = '' OR p.endDate > ?) AND (t.date > ? OR "
        "coalesce(p.periodicityType, 0) > 0)",
        {lookup->dateDescription(now), limit}, [&](Statement& row) {
            // The callback cannot end the query, so rows after the limit are read and ignored.
            // Rows that give no reminder do not count towards the 64.
            if (written >= kMaximumReminders) {
                return;
            }
            std::string key = sqliteColumnString(row, 4);
            if (key.empty()) {
                return;
            }
            int type = sqliteColumnInt(row, 3);
            std::optional<platform::CalendarUnit> interval;
            int intervalCode = 0;
            // Types 1, 2, 4 and 5 repeat by day, week, month and year. Any other type leaves the
            // interval unset and the code 0, so it is treated like a single date: one reminder if
            // the time is still ahead, otherwise none.
            switch (type) {
            case 1:
                interval = platform::CalendarUnit::day;
                break;
            case 2:
                interval = platform::CalendarUnit::week;
                break;
            case 4:
                interval = platform::CalendarUnit::month;
                break;
            case 5:
                interval = platform::CalendarUnit::year;
                break;
            default:
                break;
            }
            if (interval) {
                // The number of the enum value is stored in the database, so renumbering
                // CalendarUnit would change the meaning of rows already written.
                intervalCode = static_cast<int>(*interval);
            }
            std::string typeKey = sqliteColumnString(row, 5);
            std::string subject;
            // A transfer shows both accounts, as in "Wallet > Savings", and a trade or loan shows
            // its account. Other types show the category with its parent and description, as in
            // "Food: Lunch (at work)". Openings and adjustments have no subject.
            if (typeKey == kTransferType) {
                subject = sqliteColumnString(row, 7) + " > " + sqliteColumnString(row, 8);
            } else if (typeKey == kAssetPurchaseType || typeKey == kAssetSaleType ||
                       typeKey == kLoanReceivedType || typeKey == kLoanPaymentType) {
                subject = sqliteColumnString(row, 7);
            } else if (typeKey != kOpeningBalanceType && typeKey != kAdjustmentType) {
                subject = sqliteColumnString(row, 9);
                if (!sqliteColumnString(row, 10).empty()) {
                    subject = sqliteColumnString(row, 10) + ": " + subject;
                }
                if (!sqliteColumnString(row, 11).empty()) {
                    subject += " (" + sqliteColumnString(row, 11) + ")";
                }
            }
            std::string body =
                subject + " (" + sqliteColumnString(row, 6) + "): " +
                lookup->currencyText(sqliteColumnDouble(row, 2), sqliteColumnString(row, 12));
            auto date = lookup->dateWithString(sqliteColumnString(row, 1));
            // Without a readable date there is no time to remind at, so the transaction is passed
            // over and the step goes on.
            if (!date) {
                return;
            }
            platform::Date fire = lookup->reminderDate(*date, lead);
            // A reminder in the past is useless for a single date, while a repeating one moves to
            // its next time. A daily reminder due three days ago at 09:00, with the time now
            // 10:00, takes four steps and lands on tomorrow at 09:00, because today's 09:00 has
            // passed as well.
            if (fire < now) {
                if (!interval) {
                    return;
                }
                // Each pass moves the date on by one unit, so the walk ends.
                for (int guard = 0; fire < now && guard < 100000; ++guard) {
                    fire = lookup->nextDate(fire, *interval);
                }
            }
            insert.run({BaseObject::generateNewPrimaryKey(), sqliteColumnString(row, 0),
                        lookup->dateDescription(fire), intervalCode, body});
            // Counts the rows actually inserted, which is what the limit at the top of the
            // callback tests.
            ++written;
        });
}

void DatabaseUpdater::updateDatabaseFromVersion38() {
    addColumnIfMissing("service", "autoUpdateCurrency", "INTEGER DEFAULT 0");
    moveMonthlyPlanDates38();
    StepSql sql(provider_);
    // Sync entries of the three old tables now refer to `balance`, where step 37 put the accounts
    // under the same keys. They also take the current sync count, or 0 if `service` has no row.
    sql.run("UPDATE sync SET syncCount=?, tableName='balance' WHERE tableName='cashFlow' OR "
            "tableName='liabilities' or tableName ='assets'",
            {static_cast<int>(sql.number("SELECT syncCount FROM service", {}, 0))});
}

// Step 38, part 2: occurrences of monthly plans were stored at dates stepped month by month
// from the previous one (31 January, 3 March, 3 April); they move to the plan's own day, clamped
// at each month's end (31 January, 28 February, 31 March).
void DatabaseUpdater::moveMonthlyPlanDates38() {
    StepSql sql(provider_);
    auto lookup = migrationLookup();
    // Gives the last stored occurrence of a plan, which bounds the walk below. SQLite sorts NULL
    // below every text, so in this descending order a NULL comes first only when none of the
    // plan's rows has a date.
    StepStatement latest(provider_, "SELECT planDate FROM transactions WHERE planPrimaryKey=? "
                                    "ORDER BY planDate DESC LIMIT 1");
    StepStatement update(provider_, "UPDATE transactions SET planDate=? WHERE planPrimaryKey=? "
                                    "AND planDate=?");
    for (const auto& plan :
         sql.rows("SELECT t.primaryKey, t.date FROM transactions t JOIN periodicity p ON "
                  "p.primaryKey = t.periodicityPrimaryKey WHERE t.transactionClassType IN (1, 2) "
                  "AND p.periodicityType = 4",
                  {}, 2)) {
        auto start = lookup->dateWithString(plan[1]);
        if (!start) {
            continue;
        }
        // Three cases follow from the query: a NULL date skips the plan, a readable text becomes
        // the limit, and an unreadable text or no row at all leaves the limit at the present
        // moment.
        std::optional<std::string> limitText;
        bool skip = false;
        latest.query({plan[0]}, [&](Statement& row) {
            if (sqliteColumnIsNull(row, 0)) {
                skip = true;
            } else {
                limitText = sqliteColumnString(row, 0);
            }
        });
        if (skip) {
            continue;
        }
        platform::Date limit = platform::Date::now();
        if (limitText) {
            if (auto read = lookup->dateWithString(*limitText)) {
                limit = *read;
            }
        }
        // Two walks run side by side. The old one repeats how the dates were stored, each step
        // starting from the date before; the new one counts the months from the plan's start, so a
        // short month does not affect the ones after it.
        platform::Date old = *start;
        for (int month = 0; old <= limit && month < 100000; ++month) {
            // For a plan that starts on 31 January, month 1 gives 28 February in place of the
            // stored 3 March, and month 2 gives 31 March in place of 3 April. Month 0 is the start
            // itself and needs no update.
            std::string newText = lookup->dateDescription(lookup->monthsLater(*start, month));
            std::string oldText = lookup->dateDescription(old);
            if (newText != oldText) {
                // A row is found by its exact text, so the old walk must reproduce the stored date
                // to the second. Occurrences with any other date keep it.
                update.run({newText, plan[0], oldText});
            }
            old = lookup->nextDate(old, platform::CalendarUnit::month);
        }
    }
}

// Step 39, part 2: the adjustment that makes each cash and card account's stored amount agree
// with its transactions.
void DatabaseUpdater::addMissingAdjustments39() {
    // The amounts are added up inside one query over `balance`, and the loop then writes an
    // adjustment for each account whose stored amount differs. Unlike step 31, openings and
    // adjustments are part of the computed amount here, and no opening is created when one is
    // missing.
    StepSql sql(provider_);
    auto lookup = migrationLookup();
    // In addition to being registered, a transaction must not be marked as deleted; a missing mark
    // counts as not deleted.
    const std::string live = std::string(kRegistered) + " AND coalesce(isDeleted, 0) = 0";
    auto list = [](std::initializer_list<std::string_view> types) {
        std::string text;
        for (std::string_view type : types) {
            text += (text.empty() ? "" : ", ") + typeLiteral(type);
        }
        return "(" + text + ")";
    };
    // Per account: its own rows (cashFlowPrimaryKey), incoming transfers
    // (secondCashFlowPrimaryKey) and loans on it as a liability.
    const std::string cashRule =
        "coalesce((SELECT sum(CASE WHEN transactionTypePrimaryKey IN " +
        list({kAssetSaleType, kLoanReceivedType, kAdjustmentType, kOpeningBalanceType,
              kIncomeType}) +
        " THEN sum WHEN transactionTypePrimaryKey IN " +
        list({kTransferType, kExpenseType, kAssetPurchaseType, kLoanPaymentType}) +
        " THEN -sum ELSE 0 END) FROM transactions WHERE " + live +
        " AND cashFlowPrimaryKey = b.primaryKey), 0) + coalesce((SELECT sum(secondSum) FROM "
        "transactions WHERE " +
        live + " AND transactionTypePrimaryKey = " + typeLiteral(kTransferType) +
        " AND secondCashFlowPrimaryKey = b.primaryKey), 0)";
    // The result is a debt, so the signs of the cash rule are reversed except for openings and
    // adjustments, which are stored as debt. An opening of 200, expenses of 50 and an incoming
    // transfer of 100 give 150. Loans booked on the card as a liability are added last, again
    // without interest.
    const std::string cardRule =
        "coalesce((SELECT sum(CASE WHEN transactionTypePrimaryKey IN " +
        list({kTransferType, kLoanPaymentType, kAssetPurchaseType, kAdjustmentType,
              kOpeningBalanceType, kExpenseType}) +
        " THEN sum WHEN transactionTypePrimaryKey IN " +
        list({kIncomeType, kLoanReceivedType, kAssetSaleType}) +
        " THEN -sum ELSE 0 END) FROM transactions WHERE " + live +
        " AND cashFlowPrimaryKey = b.primaryKey), 0) - coalesce((SELECT sum(secondSum) FROM "
        "transactions WHERE " +
        live + " AND transactionTypePrimaryKey = " + typeLiteral(kTransferType) +
        " AND secondCashFlowPrimaryKey = b.primaryKey), 0) + coalesce((SELECT sum(CASE WHEN "
        "transactionTypePrimaryKey = " +
        typeLiteral(kLoanReceivedType) +
        " AND isBalanceChange = 1 THEN sum WHEN transactionTypePrimaryKey = " +
        typeLiteral(kLoanPaymentType) +
        " THEN -(principal + extraPayment) ELSE 0 END) FROM transactions WHERE " + live +
        " AND liabilitiesPrimaryKey = b.primaryKey), 0)";
    // Kind 0 uses the cash rule and kind 1 the card rule; kinds 2 and 3 are not selected and stay
    // as they are. The last column is the date of the earliest opening, which places the
    // adjustment.
    const auto accounts = sql.rows(
        "SELECT b.primaryKey, b.sum, CASE b.balanceType WHEN 0 THEN " + cashRule + " ELSE " +
            cardRule +
            " END, (SELECT date FROM transactions WHERE cashFlowPrimaryKey = b.primaryKey AND "
            "transactionTypePrimaryKey = " +
            kOpen + " ORDER BY date LIMIT 1) FROM balance b WHERE b.balanceType IN (0, 1)",
        {}, 4);
    // Preparing this statement needs the `balanceAdjasmentPK` column, so the step adds it before
    // it calls this method.
    StepStatement adjustmentMark(provider_, "UPDATE transactions SET balanceAdjasmentPK = ?, "
                                            "isDeleted = 0 WHERE primaryKey = ?");
    for (const auto& account : accounts) {
        // Both sides are rounded in the same way before the exact comparison below; without that,
        // tiny binary remainders from the SQL sums would count as differences.
        double stored = lookup->bankingRounding(std::stod(account[1].empty() ? "0" : account[1]));
        double computed = lookup->bankingRounding(std::stod(account[2].empty() ? "0" : account[2]));
        if (stored == computed) {
            continue;
        }
        // One second after the opening keeps the adjustment behind it in date order. An account
        // without an opening is adjusted at the present moment.
        std::string date = account[3].empty() ? nowText() : shiftedDateText(account[3], 1);
        std::string key =
            addRegisteredTransaction(kAdjustmentType, "cashFlowPrimaryKey", account[0],
                                     lookup->bankingRounding(stored - computed), date, 1, 1);
        // The mark is formed from the account key and the step number alone, so it does not depend
        // on the newly generated key of the transaction that carries it.
        adjustmentMark.run({account[0] + "39", key});
    }
}

// The order is fixed: the column comes first because the adjustments are marked in it, and the
// dates are converted last because addMissingAdjustments39 reads and writes date texts. After this
// step the date columns hold seconds, so the text helpers of this migration no longer fit them.
void DatabaseUpdater::updateDatabaseFromVersion39() {
    addColumnIfMissing("transactions", "balanceAdjasmentPK", "TEXT DEFAULT ''");
    if (existTable("deletedElements")) {
        addColumnIfMissing("deletedElements", "itemBalanceAdjasmentID", "TEXT DEFAULT ''");
    }
    addMissingAdjustments39();
    // A date text that cannot be read becomes 0 and its transaction stays; an empty plan date
    // stays empty.
    std::string date = "coalesce(" + queryConvertDateToDouble("`date`", false) + ", 0)";
    // Plan dates need a case of their own because many transactions belong to no plan. Turning an
    // empty value into 0 would make it look like a real date, while a text that is present but
    // unreadable does become 0.
    std::string planDate = "(case when (planDate='' OR planDate IS NULL) then planDate else "
                           "coalesce(" +
                           queryConvertDateToDouble("`planDate`", false) + ", 0) end)";
    // Both columns are converted in one statement without a condition, so deleted and planned
    // transactions are included and no row is left with a date text.
    StepSql(provider_).run("UPDATE `transactions` SET `date`=(" + date + "), `planDate`=(" +
                           planDate + ")");
}

} // namespace ledrix
