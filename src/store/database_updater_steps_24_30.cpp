// Migration steps 24 to 30: the budget lines of `income` and `outcome` become plan lines per
// category with repeat rules and their open scheduled amounts become planned transactions
// (24), `transaction` becomes `transactions` and six tables lose their obsolete columns (25),
// OFX details move into `ofx` (26), transactions link to plans (27), and the categories are
// restructured so that only sub-categories and childless top-level categories carry data and
// each serves one side (28, 29). Step 30 adds `versionName` to the service row.
//
// Dates are date texts here; a date text that cannot be read is kept as it is (step 39 later
// turns it into 0) and its row stays.
#include "store/database_updater.h"

#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/migration_lookup.h"
#include "store/migration_sql.h"
#include "store/periodicity.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

using migration::StepSql;
using migration::StepStatement;

namespace {

using platform::CalendarUnit;
using platform::Date;

// A plan line made from the plan periods of a budget line.
struct PlanLine {
    std::string primaryKey;
    double amount = 0;
    Date begin;
    // Empty means the line runs on without an end; it is then stored as an empty `endDate`.
    std::optional<Date> end;
    int periodicityType = 0;
    // Nonzero makes `count` take effect: without it planPeriodEnd treats the line as spanning a
    // single unit.
    int isCustom = 0;
    int count = 1;
};

// A plan period of a budget line as stored.
struct PlanPeriod {
    std::string primaryKey;
    double sum = 0;
    // Both dates are raw texts here and pass through readDate before any arithmetic.
    std::string beginDate;
    std::string endDate;
};

// A row of `income` or `outcome`, the two tables that step 24 dissolves. Its plan periods point to
// it through `parentPrimaryKey`, while the plan lines made from them point to its category.
struct BudgetLine {
    std::string primaryKey;
    std::string currencyKey;
    // The old numbering: 3 stands for every two weeks here and is translated by convertPlanPeriod
    // before it reaches a rule row.
    int periodicityType = 0;
    std::string categoryPrimaryKey;
    std::string classTypePrimaryKey;
    // When set, the last plan line made from this budget loses its end date.
    bool autoContinue = false;
};

// An unreadable text yields Date(0), so the period arithmetic has a date to work with.
Date readDate(const std::string& text) {
    return migrationLookup()->dateWithString(text).value_or(Date(0));
}

// The last day of the plan period that begins at the date (a custom rule of n units spans n).
Date planPeriodEnd(const PlanLine& line, Date begin) {
    auto lookup = migrationLookup();
    CalendarUnit unit = Periodicity::convertPeriodicityType(line.periodicityType);
    // Advances count - 1 times, because the final unit is covered by endPeriodDateFor. A weekly
    // rule with count 2 that begins on Monday the 1st moves once to the 8th and ends on the 14th.
    // A rule that is not custom skips the loop.
    for (int step = 1; line.isCustom && step < line.count; ++step) {
        begin = lookup->nextPeriodDate(begin, unit);
    }
    return lookup->endPeriodDateFor(begin, unit);
}

// Turns one stored period into a plan line under the new rules. A repeating budget gets a line
// that covers its first period only, which the caller then stretches or cuts; a budget without
// repetition gets a derived unit and a divided amount. Both paths set `end`.
PlanLine convertPlanPeriod(const PlanPeriod& period, const BudgetLine& budget) {
    auto lookup = migrationLookup();
    PlanLine line;
    line.primaryKey = period.primaryKey;
    line.amount = period.sum;
    line.begin = readDate(period.beginDate);
    line.periodicityType = budget.periodicityType;
    if (line.periodicityType == 3) {
        // Every two weeks.
        line.periodicityType = Periodicity::kWeekly;
        // The flag and the count belong together: planPeriodEnd steps over the second week only
        // when `isCustom` is set.
        line.isCustom = 1;
        line.count = 2;
    } else if (line.periodicityType == Periodicity::kDaily) {
        line.periodicityType = Periodicity::kWeekly;
        // A daily amount is restated per week, so 10 a day becomes 70 a week.
        line.amount *= 7;
    }
    if (line.periodicityType != Periodicity::kNone) {
        CalendarUnit unit = Periodicity::convertPeriodicityType(line.periodicityType);
        // The begin is moved back to the start of its unit before the end is computed, so that the
        // line covers whole periods even if the stored date lies inside one.
        line.begin = lookup->beginPeriodDate(line.begin, unit);
        line.end = planPeriodEnd(line, line.begin);
        return line;
    }
    // A range without repetition spreads its amount over the periods it touches.
    Date end = lookup->previousPeriodDate(readDate(period.endDate), CalendarUnit::day);
    // The stored end date counts as the day after the range, which is why `end` was moved back by
    // one day before measuring.
    int days = lookup->unitsBetween(line.begin, end, CalendarUnit::day);
    // The length picks the unit: a difference of up to 29 days gives weeks, 30 to 365 gives months
    // and anything longer gives years.
    CalendarUnit unit = days <= 29    ? CalendarUnit::week
                        : days <= 365 ? CalendarUnit::month
                                      : CalendarUnit::year;
    line.periodicityType = unit == CalendarUnit::week    ? Periodicity::kWeekly
                           : unit == CalendarUnit::month ? Periodicity::kMonthly
                                                         : Periodicity::kYearly;
    line.begin = lookup->beginPeriodDate(line.begin, unit);
    // Rounds the end up to the last day of the unit that contains it, matching the begin, so the
    // count below deals with whole units.
    end = lookup->endPeriodDateFor(lookup->beginPeriodDate(end, unit), unit);
    line.end = end;
    // The end is the last day of a unit, so the difference falls one short and 1 is added. Four
    // weeks from the 1st to the 28th are 27 days apart: 27 / 7 = 3, plus 1 is 4. January 1 to
    // March 31 is 2 full months, plus 1 is 3.
    int periods = unit == CalendarUnit::week
                      ? lookup->unitsBetween(line.begin, end, CalendarUnit::day) / 7 + 1
                      : lookup->unitsBetween(line.begin, end, unit) + 1;
    // An amount of 400 over 4 weeks becomes 100 a week. A count of zero or less leaves the amount
    // undivided.
    line.amount /= periods > 0 ? periods : 1;
    return line;
}

} // namespace

// The order of the parts matters. Part 1 finds the budget line of a scheduled amount through the
// old `parentPrimaryKey` of its plan item, and part 2 replaces those plan items with rows that
// point to categories. The budget tables are dropped last because both parts read them.
void DatabaseUpdater::updateDatabaseFromVersion24() {
    StepSql sql(provider_);
    auto lookup = migrationLookup();
    // Both tables must exist. Once part 3 has dropped them, another run of this step skips the
    // conversion and finds no budget table to drop.
    const bool hasBudgetLines = existTable("income") && existTable("outcome");

    // Part 1: open scheduled amounts become planned or automatic transactions.
    if (hasBudgetLines && existTable("planDetailItem")) {
        // Each transaction made below gets a rule row of its own: no repetition, not custom, count
        // 1.
        StepStatement rule(provider_, "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, "
                                      "`isCustom`, `count`) VALUES(?, 0, 0, 1)");
        StepStatement insert(provider_,
                             "INSERT INTO `transaction` (`primaryKey`, `sum`, `date`, "
                             "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                             "`categoryPrimaryKey`, `classTypePrimaryKey`, "
                             "`transactionClassType`, `periodicityPrimaryKey`, `description`) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')");
        for (const auto& [table, type] :
             {std::pair<std::string, std::string_view>{"income", migration::kIncomeType},
              {"outcome", migration::kExpenseType}}) {
            // The cash flow is the one of the plan item, else the default of the category, else
            // empty. The joins are inner, so a scheduled amount whose plan item, budget line or
            // category is gone produces no transaction.
            for (const auto& row : sql.rows(
                     "SELECT d.sum, d.date, coalesce(nullif(p.cashFlowPrimaryKey, ''), "
                     "c.defaultCashFlowPrimaryKey, ''), b.categoryPrimaryKey, "
                     "b.classTypePrimaryKey, p.autoTransaction FROM planDetailItem d, planItem "
                     "p, " +
                         table +
                         " b, category c WHERE d.transactionCompleted = 0 AND p.primaryKey = "
                         "d.planItemPrimaryKey AND b.primaryKey = p.parentPrimaryKey AND "
                         "c.primaryKey = b.categoryPrimaryKey ORDER BY d.rowid",
                     {}, 6)) {
                // This key ties the transaction to the rule row inserted right after it.
                std::string periodicityKey = BaseObject::generateNewPrimaryKey();
                auto date = lookup->dateWithString(row[1]);
                // An empty sum is read as 0, since std::stod throws on an empty text. A readable
                // date is rewritten in the common format and an unreadable one is stored
                // unchanged. The class type is 2 when `autoTransaction` is set and 1 when it is
                // empty or "0".
                insert.run({BaseObject::generateNewPrimaryKey(),
                            std::stod(row[0].empty() ? "0" : row[0]),
                            date ? lookup->dateDescription(*date) : row[1], type, row[2], row[3],
                            row[4], row[5] != "" && row[5] != "0" ? 2 : 1, periodicityKey});
                rule.run({periodicityKey});
            }
        }
        // Clears completed amounts as well as converted ones; step 25 then drops the table.
        sql.run("DELETE FROM `planDetailItem`");
    }

    // Part 2: budget lines become plan lines of their categories.
    if (hasBudgetLines) {
        // The merge below compares each period with the line built last, so it relies on this
        // order by begin date.
        StepStatement periodsOf(provider_, "SELECT primaryKey, sum, beginDate, endDate FROM "
                                           "planItem WHERE parentPrimaryKey = ? ORDER BY "
                                           "beginDate");
        StepStatement removePeriods(provider_, "DELETE FROM planItem WHERE parentPrimaryKey = ?");
        StepStatement insertLine(
            provider_, "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                       "endDate, periodicityPrimaryKey, isIncome, currencyKey, "
                       "classTypePrimaryKey, payeePrimaryKey) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "'')");
        StepStatement insertRule(provider_, "INSERT INTO `periodicity` (`primaryKey`, "
                                            "`periodicityType`, `isCustom`, `count`) VALUES(?, ?, "
                                            "?, ?)");
        StepStatement categoryCurrency(provider_,
                                       "UPDATE category SET currencyKey = ? WHERE primaryKey = ?");
        // The table a budget line comes from survives only as the `isIncome` flag of its plan
        // lines, 1 for `income` and 0 for `outcome`.
        for (const auto& [table, isIncome] :
             {std::pair<std::string, int>{"income", 1}, {"outcome", 0}}) {
            std::vector<BudgetLine> budgets;
            // The budget lines are collected first, so this read is finished before the loop
            // changes `planItem` and `category`.
            sql.forEachRow("SELECT primaryKey, currencyKey, periodicityType, categoryPrimaryKey, "
                           "classTypePrimaryKey, autoContinue FROM " +
                               table + " ORDER BY rowid",
                           {}, [&](Statement& row) {
                               budgets.push_back(
                                   {sqliteColumnString(row, 0), sqliteColumnString(row, 1),
                                    sqliteColumnInt(row, 2), sqliteColumnString(row, 3),
                                    sqliteColumnString(row, 4), sqliteColumnInt(row, 5) != 0});
                           });
            for (const BudgetLine& budget : budgets) {
                std::vector<PlanPeriod> periods;
                periodsOf.query({budget.primaryKey}, [&](Statement& row) {
                    periods.push_back({sqliteColumnString(row, 0), sqliteColumnDouble(row, 1),
                                       sqliteColumnString(row, 2), sqliteColumnString(row, 3)});
                });
                std::vector<PlanLine> lines;
                // Folds consecutive periods of equal amount into one line and starts a new line
                // where the amount changes. Weekly sums of 100, 100 and 150 give two lines: one of
                // 100 over the first two weeks and one of 150 from the third week on.
                for (const PlanPeriod& period : periods) {
                    if (lines.empty()) {
                        lines.push_back(convertPlanPeriod(period, budget));
                        continue;
                    }
                    PlanLine& last = lines.back();
                    // Every line has an end at this point, because convertPlanPeriod sets it and
                    // it is cleared only after this loop; the fallback merely satisfies the
                    // optional.
                    Date lastEnd = last.end.value_or(last.begin);
                    // The same amount adds one period to the last line. The day after its end
                    // begins that period: a weekly line ending on the 7th is extended from the 8th
                    // to the 14th, a two-week line ending on the 14th from the 15th to the 28th.
                    if (last.amount == period.sum) {
                        last.end =
                            planPeriodEnd(last, lookup->nextPeriodDate(lastEnd, CalendarUnit::day));
                        continue;
                    }
                    // Daily budgets have become whole weeks, so a day that begins before the end
                    // of the last line already belongs to its week. It is skipped, and the week
                    // keeps seven times the amount of the day that opened it.
                    if (budget.periodicityType == Periodicity::kDaily &&
                        readDate(period.beginDate) < lastEnd) {
                        continue;
                    }
                    PlanLine line = convertPlanPeriod(period, budget);
                    // Compares again after conversion, because the stored sum may be in another
                    // unit. A daily sum of 10 differs from a last amount of 70 above but equals it
                    // here as 70, so the line just takes over the later end.
                    if (line.amount == last.amount) {
                        last.end = line.end;
                        continue;
                    }
                    // The previous line is closed on the day before the new one begins, so the two
                    // neither overlap nor leave a gap.
                    last.end = lookup->previousPeriodDate(line.begin, CalendarUnit::day);
                    lines.push_back(line);
                }
                // Only the last line can stay open, as the earlier ones end where their successor
                // begins.
                if (!lines.empty() && budget.autoContinue) {
                    lines.back().end.reset();
                }
                // The old periods must go before the inserts: each line reuses the primary key of
                // the period that opened it, and two rows would otherwise carry one key.
                removePeriods.run({budget.primaryKey});
                for (const PlanLine& line : lines) {
                    // Every line gets its own rule row, linked by this key, even when several
                    // lines of a budget repeat in the same way.
                    std::string ruleKey = BaseObject::generateNewPrimaryKey();
                    insertLine.run({line.primaryKey, budget.categoryPrimaryKey, line.amount,
                                    lookup->dateDescription(line.begin),
                                    line.end ? lookup->dateDescription(*line.end) : std::string(),
                                    ruleKey, isIncome, budget.currencyKey,
                                    budget.classTypePrimaryKey});
                    insertRule.run({ruleKey, line.periodicityType, line.isCustom, line.count});
                }
                // Runs for a budget without periods too. If several budget lines share a category,
                // the last one handled sets its currency, and `outcome` is handled after `income`.
                categoryCurrency.run({budget.currencyKey, budget.categoryPrimaryKey});
            }
        }
    }

    // Part 3.
    sql.run("DELETE FROM planItem WHERE parentPrimaryKey NOT IN (SELECT primaryKey FROM "
            "category)");
    for (std::string_view table : {"income", "outcome"}) {
        if (existTable(table)) {
            sql.run("DROP TABLE " + migration::quoted(table));
        }
    }
}

// Brings the tables to fixed column lists by rebuilding each through a temporary table. The rename
// comes first because the later rebuild addresses the table as `transactions`.
void DatabaseUpdater::updateDatabaseFromVersion25() {
    using namespace migration;
    StepSql sql(provider_);
    // Checking both names lets the step run again after the rename without failing.
    if (existTable("transaction") && !existTable("transactions")) {
        sql.run("ALTER TABLE `transaction` RENAME TO `transactions`");
    }
    for (std::string_view table : {"assetsType", "cashFlowType", "categoryType", "incomeType",
                                   "liabilitiesType", "outcomeType", "planDetailItem"}) {
        if (existTable(table)) {
            sql.run("DROP TABLE " + quoted(table));
        }
    }
    // The condition "1" holds for every row, so no service row is filtered out.
    rebuildTable(provider_, *this, "service", "__temp__service",
                 "CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT DEFAULT "
                 "'')",
                 {plain("versionNumber"), textOrEmpty("currencyUpdate")}, "1");
    rebuildLegacyAccountTable(provider_, *this, "assets", "INTEGER");
    // The new key column is NOT NULL, so rows without a key are left behind by the last argument.
    // `sum` is NOT NULL as well and therefore gets a number in place of a null.
    rebuildTable(provider_, *this, "cashFlow", "__temp__cashFlow",
                 "CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT "
                 "NULL DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, "
                 "`currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, `balanceType` "
                 "INTEGER DEFAULT 0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '', "
                 "`ofxAccountId` TEXT DEFAULT '', `ofxBankId` TEXT DEFAULT '')",
                 {plain("primaryKey"), numberOrZero("sum"), plain("description"), plain("date"),
                  plain("isDeleted", "0"), plain("currencyKey", "''"), plain("indexNumber", "0"),
                  plain("balanceType", "0"), plain("name", "''"), plain("imageName", "''"),
                  plain("ofxAccountId", "''"), plain("ofxBankId", "''")},
                 "`primaryKey` IS NOT NULL");
    rebuildLegacyAccountTable(provider_, *this, "liabilities", "INTEGER", "limit");
    // The OFX details stay in their columns until step 26 moves them.
    std::vector<ColumnCopy> transactionColumns = legacyTransactionHead();
    // The five columns go between head and tail, in the same order as in the CREATE statement
    // below.
    for (std::string_view column : {"ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"}) {
        transactionColumns.push_back(plain(column, "''"));
    }
    for (ColumnCopy& column : legacyTransactionTail()) {
        transactionColumns.push_back(std::move(column));
    }
    rebuildTable(provider_, *this, "transactions", "__temp__transactions",
                 "CREATE TABLE `transactions` (" + legacyTransactionHeadSql("INTEGER") +
                     ", `ofxSIC` TEXT DEFAULT '', `ofxTRNTYPE` TEXT DEFAULT '', `ofxPAYEEID` TEXT "
                     "DEFAULT '', `ofxNAME` TEXT DEFAULT '', `ofxMEMO` TEXT DEFAULT '', " +
                     std::string(kLegacyTransactionTailSql) + ")",
                 transactionColumns, "`primaryKey` IS NOT NULL");
    // The parent and both dates become NOT NULL, so nulls in them are copied as empty texts; an
    // empty `endDate` is what step 24 writes for a line without an end.
    rebuildTable(provider_, *this, "planItem", "__temp__planItem",
                 "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                 "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
                 "`beginDate` TEXT NOT NULL DEFAULT '', `endDate` TEXT NOT NULL DEFAULT '', "
                 "`periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1, "
                 "`currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
                 "`payeePrimaryKey` TEXT DEFAULT '')",
                 {plain("primaryKey"), textOrEmpty("parentPrimaryKey"), numberOrZero("sum"),
                  textOrEmpty("beginDate"), textOrEmpty("endDate"),
                  plain("periodicityPrimaryKey", "''"), plain("isIncome", "1"),
                  plain("currencyKey", "''"), plain("classTypePrimaryKey", "''"),
                  plain("payeePrimaryKey", "''")},
                 "`primaryKey` IS NOT NULL");
}

// The details are copied into `ofx` before `transactions` is rebuilt, since the rebuild discards
// the columns that hold them.
void DatabaseUpdater::updateDatabaseFromVersion26() {
    using namespace migration;
    StepSql sql(provider_);
    if (!existTable("ofx")) {
        sql.run("CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT "
                "'', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', "
                "`onlineAccountId` TEXT NOT NULL DEFAULT '', `date` TEXT NOT NULL DEFAULT '')");
    }
    // The missing column marks a finished rebuild. Going on would fail, because the insert below
    // selects the columns that are gone.
    if (!existColumn("ofxSIC", "transactions")) {
        return; // the details moved already
    }
    // Of two transactions with one OFX id, the first keeps its details.
    sql.run("INSERT OR IGNORE INTO `ofx` (`FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, `MEMO`, "
            "`onlineAccountId`, `date`) SELECT `ofxId`, coalesce(`ofxSIC`, ''), "
            "coalesce(`ofxTRNTYPE`, ''), coalesce(`ofxPAYEEID`, ''), coalesce(`ofxNAME`, ''), "
            "coalesce(`ofxMEMO`, ''), '', '' FROM `transactions` WHERE coalesce(`ofxId`, '') <> "
            "'' ORDER BY rowid");
    // Head and tail without the five OFX columns between them: leaving those out of the list and
    // of the CREATE statement is what removes them.
    std::vector<ColumnCopy> columns = legacyTransactionHead();
    for (ColumnCopy& column : legacyTransactionTail()) {
        columns.push_back(std::move(column));
    }
    rebuildTable(provider_, *this, "transactions", "__temp__transactions",
                 "CREATE TABLE `transactions` (" + legacyTransactionHeadSql("INTEGER") + ", " +
                     std::string(kLegacyTransactionTailSql) + ")",
                 columns, "`primaryKey` IS NOT NULL");
}

// Existing transactions start with empty texts in both columns. Columns that are already there are
// left alone, so the step can be repeated.
void DatabaseUpdater::updateDatabaseFromVersion27() {
    addColumnIfMissing("transactions", "planPrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("transactions", "planDate", "TEXT DEFAULT ''");
}

// Loads the two default category keys into members that steps 28 and 29 share. It reads once only:
// step 29 changes the members in memory, and a second read before saveDefaultCategories would
// bring the old keys back.
void DatabaseUpdater::readDefaultCategories() {
    if (defaultCategoriesRead_) {
        return;
    }
    // Set before the lookup, so a provider without settings is not asked again; the keys then keep
    // their present values.
    defaultCategoriesRead_ = true;
    if (auto* store = dynamic_cast<DatabaseProvider*>(&provider_)) {
        if (auto settings = store->settingsHandler()) {
            defaultIncomeCategory_ = settings->incomeCategoryPrimaryKey().value_or("");
            defaultOutcomeCategory_ = settings->outcomeCategoryPrimaryKey().value_or("");
        }
    }
}

// Writes the keys back after step 29 has pointed them at copied categories. Both are written even
// if one changed, and without a change the settings stay untouched.
void DatabaseUpdater::saveDefaultCategories() {
    if (!defaultCategoriesChanged_) {
        return;
    }
    defaultCategoriesChanged_ = false;
    if (auto* store = dynamic_cast<DatabaseProvider*>(&provider_)) {
        if (auto settings = store->settingsHandler()) {
            settings->setIncomeCategoryPrimaryKey(defaultIncomeCategory_);
            settings->setOutcomeCategoryPrimaryKey(defaultOutcomeCategory_);
        }
    }
}

// Step 28: a top-level category with sub-categories that carries data itself moves under a new
// parent of its old name and becomes that parent's "General" sub-category.
void DatabaseUpdater::updateDatabaseFromVersion28() {
    StepSql sql(provider_);
    readDefaultCategories();
    StepStatement hasChildren(provider_, "SELECT 1 FROM category WHERE parentPrimaryKey = ? "
                                         "LIMIT 1");
    // The numbered parameter ?1 appears four times but is bound once.
    StepStatement carriesData(
        provider_, "SELECT 1 WHERE EXISTS (SELECT 1 FROM planItem WHERE parentPrimaryKey = ?1) "
                   "OR EXISTS (SELECT 1 FROM transactions WHERE categoryPrimaryKey = ?1) OR "
                   "EXISTS (SELECT 1 FROM balanceIncomeCategory WHERE categoryPrimaryKey = ?1) OR "
                   "EXISTS (SELECT 1 FROM balanceOutcomeCategory WHERE categoryPrimaryKey = ?1)");
    StepStatement moveChildren(provider_, "UPDATE category SET parentPrimaryKey = ? WHERE "
                                          "parentPrimaryKey = ?");
    StepStatement makeGeneral(provider_, "UPDATE category SET name = ?, parentPrimaryKey = ? "
                                         "WHERE primaryKey = ?");
    StepStatement insertParent(
        provider_, "INSERT INTO category (primaryKey, name, imageName, flowType, "
                   "defaultCashFlowPrimaryKey, parentPrimaryKey, description, hidden, "
                   "currencyKey) SELECT ?, name, coalesce(imageName, ''), flowType, "
                   "coalesce(defaultCashFlowPrimaryKey, ''), '', coalesce(description, ''), "
                   "hidden, coalesce(currencyKey, '') FROM category WHERE primaryKey = ?");
    // The localized text is stored as the category name, so the language in use during the
    // migration decides it.
    const std::string general = localizedString("GeneralCurrencyGroupTitle");
    // A null parent and an empty one both mean top level.
    for (const auto& top : sql.rows("SELECT primaryKey, name FROM category WHERE "
                                    "coalesce(parentPrimaryKey, '') = '' ORDER BY rowid",
                                    {}, 2)) {
        const std::string& key = top[0];
        bool children = false;
        hasChildren.query({key}, [&](Statement&) { children = true; });
        if (!children) {
            continue;
        }
        // Being a default category counts as carrying data, even when no plan, transaction or
        // account row refers to it.
        bool used = key == defaultIncomeCategory_ || key == defaultOutcomeCategory_;
        carriesData.query({key}, [&](Statement&) { used = true; });
        // A category that only groups others already has the wanted form and keeps its key.
        if (!used) {
            continue;
        }
        std::string parent = BaseObject::generateNewPrimaryKey();
        moveChildren.run({parent, key});
        // The new parent takes the old row's fields before the old row is renamed.
        insertParent.run({parent, key});
        // The old row keeps its primary key, so its plans, transactions, account rows and default
        // role stay attached without an update. Category A "Food" with child B becomes a new
        // parent P "Food" holding both B and A, and A now bears the general name.
        makeGeneral.run({general, parent, key});
    }
}

// Step 29: every category serves one side, income or expense; a category used on both sides is
// copied to each, under a parent of that side.
void DatabaseUpdater::updateDatabaseFromVersion29() {
    using migration::kAssetPurchaseType;
    using migration::kAssetSaleType;
    using migration::kExpenseType;
    using migration::kIncomeType;
    using migration::kLoanPaymentType;
    using migration::kLoanReceivedType;
    StepSql sql(provider_);
    readDefaultCategories();
    auto types = [](std::string_view a, std::string_view b, std::string_view c) {
        return "('" + std::string(a) + "', '" + std::string(b) + "', '" + std::string(c) + "')";
    };
    // What tells the two sides apart. `flowType` is the value given to the copies, `isIncome`
    // selects plan lines, `typeList` selects transactions, and `defaultCategory` points at the
    // updater's member so that repoint can change it in place.
    struct Side {
        int flowType;
        int isIncome;
        std::string typeList;
        std::string accountTable;
        std::string* defaultCategory;
    };
    // Index 0 is income and 1 is expense. Selling an asset or receiving a loan counts as income,
    // buying an asset or paying a loan as expense.
    Side sides[] = {
        {1, 1, types(kIncomeType, kAssetSaleType, kLoanReceivedType), "balanceIncomeCategory",
         &defaultIncomeCategory_},
        {2, 0, types(kExpenseType, kAssetPurchaseType, kLoanPaymentType), "balanceOutcomeCategory",
         &defaultOutcomeCategory_},
    };
    // Statements of the walk, prepared once: the use of a category on a side, the copy, the
    // moves of its uses and the reads of the tree.
    std::vector<std::unique_ptr<StepStatement>> usedOn, movePlans, moveTransactions, moveAccounts;
    // Pushes one statement per side in the order of `sides`, so the same index selects a side and
    // its statements.
    for (const Side& side : sides) {
        usedOn.push_back(std::make_unique<StepStatement>(
            provider_, "SELECT 1 WHERE EXISTS (SELECT 1 FROM planItem WHERE isIncome = ?1 AND "
                       "parentPrimaryKey = ?2) OR EXISTS (SELECT 1 FROM transactions WHERE "
                       "categoryPrimaryKey = ?2 AND transactionTypePrimaryKey IN " +
                           side.typeList + ")"));
        movePlans.push_back(std::make_unique<StepStatement>(
            provider_, "UPDATE planItem SET parentPrimaryKey = ? WHERE parentPrimaryKey = ? AND "
                       "isIncome = ?"));
        moveTransactions.push_back(std::make_unique<StepStatement>(
            provider_, "UPDATE transactions SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = "
                       "? AND transactionTypePrimaryKey IN " +
                           side.typeList));
        moveAccounts.push_back(std::make_unique<StepStatement>(
            provider_, "UPDATE " + side.accountTable +
                           " SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ?"));
    }
    // Only the key, the flow type and the parent are new; the rest is read from the source row,
    // which must therefore still exist when the copy is made.
    StepStatement insertCopy(
        provider_, "INSERT INTO category (primaryKey, name, imageName, flowType, "
                   "defaultCashFlowPrimaryKey, parentPrimaryKey, description, hidden, currencyKey) "
                   "SELECT ?, name, imageName, ?, defaultCashFlowPrimaryKey, ?, description, "
                   "hidden, currencyKey FROM category WHERE primaryKey = ?");
    StepStatement readFlow(provider_, "SELECT flowType FROM category WHERE primaryKey = ?");
    StepStatement readChildren(provider_, "SELECT primaryKey, flowType FROM category WHERE "
                                          "parentPrimaryKey = ? ORDER BY rowid");
    StepStatement remove(provider_, "DELETE FROM category WHERE primaryKey = ?");

    // The default category of a side counts as used there without a query.
    auto usedOnSide = [&](int index, const std::string& key) {
        if (*sides[index].defaultCategory == key) {
            return true;
        }
        bool used = false;
        usedOn[index]->query({sides[index].isIncome, key}, [&](Statement&) { used = true; });
        return used;
    };
    // A sub-category serves a side by its flow type, by flow type 0 or by actual use. One marked
    // as income (1) that also has an expense transaction is thus copied to both sides.
    auto serves = [&](int index, const std::string& key, int flowType) {
        return flowType == sides[index].flowType || flowType == 0 || usedOnSide(index, key);
    };
    auto copyCategory = [&](const std::string& from, const std::string& to, int flowType,
                            const std::string& parent) {
        insertCopy.run({to, flowType, parent, from});
    };
    // Moves the references of one side from the old key to the copy and leaves those of the other
    // side for its own copy. With `withUses` false only the account rows move.
    auto repoint = [&](int index, const std::string& from, const std::string& to, bool withUses) {
        const Side& side = sides[index];
        if (withUses) {
            movePlans[index]->run({to, from, side.isIncome});
            moveTransactions[index]->run({to, from});
            if (*side.defaultCategory == from) {
                *side.defaultCategory = to;
                // Tells saveDefaultCategories that the settings still hold the old key.
                defaultCategoriesChanged_ = true;
            }
        }
        moveAccounts[index]->run({to, from});
    };

    // The list is taken before the walk, so the top-level copies inserted during it are not walked
    // again.
    const auto tops = sql.rows("SELECT primaryKey FROM category WHERE coalesce(parentPrimaryKey, "
                               "'') = '' ORDER BY rowid",
                               {}, 1);
    for (const auto& top : tops) {
        const std::string& key = top[0];
        std::optional<int> topFlow;
        readFlow.query({key}, [&](Statement& row) { topFlow = sqliteColumnInt(row, 0); });
        if (!topFlow) {
            continue;
        }
        // Read completely before the loop adds and deletes category rows.
        std::vector<std::pair<std::string, int>> children;
        readChildren.query({key}, [&](Statement& row) {
            children.emplace_back(sqliteColumnString(row, 0), sqliteColumnInt(row, 1));
        });
        if (children.empty()) {
            bool copied = false;
            for (int index = 0; index < 2; ++index) {
                // Without sub-categories the uses decide, not the flow type (0 serves both).
                if (*topFlow != 0 && !usedOnSide(index, key)) {
                    continue;
                }
                std::string copy = BaseObject::generateNewPrimaryKey();
                copyCategory(key, copy, sides[index].flowType, "");
                repoint(index, key, copy, true);
                copied = true;
            }
            // A category of flow type 1 or 2 without any use gets no copy and stays as it is. One
            // of flow type 1 used only by expenses ends up as a single copy of flow type 2.
            if (copied) {
                remove.run({key});
            }
            continue;
        }
        // The new parent key of each side, created when the first child serving that side turns
        // up; an empty key means the side needs no parent. Children with flow types 1, 2 and 0 and
        // no other use give two children under each of two parents.
        std::string parents[2];
        for (const auto& [childKey, flow] : children) {
            bool copied = false;
            for (int index = 0; index < 2; ++index) {
                if (!serves(index, childKey, flow)) {
                    continue;
                }
                // Only the key is made here. The parent's row follows after the loop, so the
                // copied children refer to it before it exists.
                if (parents[index].empty()) {
                    parents[index] = BaseObject::generateNewPrimaryKey();
                }
                std::string copy = BaseObject::generateNewPrimaryKey();
                copyCategory(childKey, copy, sides[index].flowType, parents[index]);
                repoint(index, childKey, copy, true);
                copied = true;
            }
            // Deleted only after both sides had their turn, because each copy reads its fields
            // from this row.
            if (copied) {
                remove.run({childKey});
            }
        }
        bool replaced = false;
        for (int index = 0; index < 2; ++index) {
            if (parents[index].empty()) {
                continue;
            }
            copyCategory(key, parents[index], sides[index].flowType, "");
            // Plans, transactions and the default role need no move here: after step 28 a category
            // with sub-categories carries none of its own.
            repoint(index, key, parents[index], false);
            replaced = true;
        }
        // The old parent is the source of both new ones, so it goes last.
        if (replaced) {
            remove.run({key});
        }
    }
}

// Has to follow step 25, whose rebuild creates `service` with two columns only and would drop this
// one.
void DatabaseUpdater::updateDatabaseFromVersion30() {
    addColumnIfMissing("service", "versionName", "TEXT DEFAULT ''");
}

} // namespace ledrix
