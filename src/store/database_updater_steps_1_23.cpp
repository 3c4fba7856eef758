// Migration steps 1 to 23 of the legacy data model of data version 1: accounts in `cashFlow`,
// `assets` and `liabilities` with their type tables, budget lines in `income` and `outcome`,
// every transaction in `transaction`. Over these steps the model gains currencies, category
// groups, plan periods, categories with a default tree, classes, the two system transaction
// types, account links, OFX fields, payees, import keywords and repeat rules; steps 24 to 30
// then turn the budget lines into plan lines and drop the legacy tables.
//
// Every added column and table is probed first, so a file that an old program upgraded part of
// the way still migrates; inserts of fixed rows skip rows that are there.
#include "store/database_updater.h"

#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/migration_lookup.h"
#include "store/migration_sql.h"
#include "store/text_lookup.h"

#include "platform/foundation/locale.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ledrix {

using migration::StepSql;
using migration::StepStatement;

namespace {

// A category of the default tree that step 9 writes: name key, image, and whether it is a child
// of the top-level category before it.
struct LegacyCategory {
    // Key handed to localizedString when step 9 runs. The category row stores the resulting text,
    // not the key, so a category keeps the language in use at the time of the migration.
    const char* nameKey;
    const char* imageName;
    // True attaches the entry to the nearest earlier entry with false. The position in the array
    // therefore carries the tree: moving an entry can move a child under another parent.
    bool child;
};

// Income categories, all top-level.
constexpr LegacyCategory kLegacyIncomeCategories[] = {
    {"CategoryIncome_1", "112", false}, {"CategoryIncome_2", "104", false},
    {"CategoryIncome_3", "101", false}, {"CategoryIncome_4", "111", false},
    {"CategoryIncome_5", "113", false}, {"CategoryIncome_6", "124", false},
    {"CategoryIncome_7", "102", false}, {"CategoryIncome_8", "135", false},
};

// Expense categories, each top-level category followed by its children. The third child of
// "CategoryOutcome_12" is named by the key of the second child of "CategoryOutcome_11", as the
// old program named it.
constexpr LegacyCategory kLegacyExpenseCategories[] = {
    {"CategoryOutcome_1", "107", false},   {"CategoryOutcome_1_1", "107", true},
    {"CategoryOutcome_1_2", "107", true},  {"CategoryOutcome_1_3", "107", true},
    {"CategoryOutcome_1_4", "107", true},  {"CategoryOutcome_1_5", "107", true},
    {"CategoryOutcome_2", "128", false},   {"CategoryOutcome_2_1", "119", true},
    {"CategoryOutcome_2_2", "115", true},  {"CategoryOutcome_2_3", "128", true},
    {"CategoryOutcome_3", "129", false},   {"CategoryOutcome_3_1", "129", true},
    {"CategoryOutcome_3_2", "107", true},  {"CategoryOutcome_3_3", "102", true},
    {"CategoryOutcome_3_4", "127", true},  {"CategoryOutcome_4", "130", false},
    {"CategoryOutcome_4_1", "140", true},  {"CategoryOutcome_4_2", "131", true},
    {"CategoryOutcome_4_3", "130", true},  {"CategoryOutcome_4_4", "130", true},
    {"CategoryOutcome_5", "127", false},   {"CategoryOutcome_6", "125", false},
    {"CategoryOutcome_6_1", "126", true},  {"CategoryOutcome_6_2", "125", true},
    {"CategoryOutcome_7", "106", false},   {"CategoryOutcome_7_1", "107", true},
    {"CategoryOutcome_7_2", "102", true},  {"CategoryOutcome_7_3", "106", true},
    {"CategoryOutcome_7_4", "106", true},  {"CategoryOutcome_8", "109", false},
    {"CategoryOutcome_8_1", "132", true},  {"CategoryOutcome_8_2", "119", true},
    {"CategoryOutcome_8_3", "109", true},  {"CategoryOutcome_9", "116", false},
    {"CategoryOutcome_9_1", "121", true},  {"CategoryOutcome_9_2", "119", true},
    {"CategoryOutcome_9_3", "120", true},  {"CategoryOutcome_9_4", "115", true},
    {"CategoryOutcome_9_5", "118", true},  {"CategoryOutcome_9_6", "123", true},
    {"CategoryOutcome_9_7", "114", true},  {"CategoryOutcome_9_8", "117", true},
    {"CategoryOutcome_9_9", "122", true},  {"CategoryOutcome_9_10", "116", true},
    {"CategoryOutcome_10", "102", false},  {"CategoryOutcome_10_1", "102", true},
    {"CategoryOutcome_10_2", "102", true}, {"CategoryOutcome_10_3", "102", true},
    {"CategoryOutcome_11", "124", false},  {"CategoryOutcome_11_1", "124", true},
    {"CategoryOutcome_11_2", "124", true}, {"CategoryOutcome_12", "139", false},
    {"CategoryOutcome_12_1", "139", true}, {"CategoryOutcome_12_2", "110", true},
    {"CategoryOutcome_11_2", "139", true}, {"CategoryOutcome_13", "134", false},
};

// A row of `categoryType`. The primary key is fixed here instead of generated, so step 6 can
// insert with OR IGNORE and then refer to the same key whether the row was new or already there.
struct CategoryGroup {
    const char* primaryKey;
    const char* nameKey;
    const char* imageName;
};

// The order is part of the data: GroupAssignment::group is an index into this array, so inserting
// or reordering entries here sends budget lines to the wrong group unless the indexes below change
// too.
constexpr CategoryGroup kCategoryGroups[] = {
    {"FB80A2E6-F8C2-11DD-A81A-F1E755D89593", "CategotyItem_1", "128"},
    {"49F5AFBA-F8C4-11DD-81DE-89F055D89593", "CategotyItem_2", "116"},
    {"507BC48C-F8C4-11DD-8475-A8F055D89593", "CategotyItem_3", "109"},
    {"5679F8D6-F8C4-11DD-982D-C9F055D89593", "CategotyItem_4", "126"},
    {"5C77ED2E-F8C4-11DD-9AF0-EEF055D89593", "CategotyItem_5", "107"},
    {"6519E5A4-F8C4-11DD-9BBF-1AF155D89593", "CategotyItem_6", "112"},
    {"6DC55166-F8C4-11DD-8895-4DF155D89593", "CategotyItem_7", "102"},
    {"72CD0910-F8C4-11DD-9854-58F155D89593", "CategotyItem_8", "130"},
    {"7967542E-F8C4-11DD-B5BE-7DF155D89593", "CategotyItem_9", "106"},
};

// Budget lines of the built-in legacy types and the group each goes into (by index above).
struct GroupAssignment {
    // Either "income" or "outcome". Step 6 derives the legacy type column from this name and
    // treats everything but "income" as "outcome".
    const char* table;
    // Zero-based index into kCategoryGroups: 5 means the sixth entry, the one named by
    // "CategotyItem_6". Nothing checks the range, so it has to stay within 0 to 8.
    int group;
    std::vector<const char*> legacyTypes;
};

// The vector member rules out a constexpr array like the tables above, so the list is built on the
// first call and kept for the life of the program. The same table and group may appear in more
// than one entry without harm, because step 6 handles the entries one by one.
const std::vector<GroupAssignment>& groupAssignments() {
    static const std::vector<GroupAssignment> assignments = {
        {"income",
         5,
         {"5B3D7D74-D833-4ED3-A1B8-B54658DE424D", "34CD7F23-04F1-499B-9485-CF6B1CD1D863",
          "2958F3FA-13C5-4D1A-939C-6C03EFDCB46D", "6ADE4B0B-289B-41E7-970F-837FA5934AA1"}},
        {"income", 6, {"A0057259-8A64-41BA-827B-E041E5CC1129"}},
        {"outcome",
         4,
         {"143244F1-27AB-448A-9720-4A105F3DE48F", "E45D8EB2-4C9C-4FF7-8F48-D2B7156186AD",
          "F638E929-6059-46AA-B8E2-AF77E5FB843E", "0DB1FD5B-0FC8-44C7-AEF3-FE21AE8FF6BC",
          "0E041CC5-11CE-45D8-AB5A-D8F9D7E24D16"}},
        {"outcome",
         7,
         {"FB308160-C00A-4FA7-9538-F41F488B395C", "247C4346-861F-4174-9D42-0EB00889D73E",
          "6D686815-A01B-4D1B-B60E-7896BE620D8B"}},
        {"outcome", 6, {"69C97976-F699-4722-B5A3-DA408DDC51E7"}},
        {"outcome",
         1,
         {"45CA2DEA-75B2-47EC-972D-93A1B45353BD", "08AB89E9-91A0-43F3-90AE-9D62B62473F2",
          "F649A86B-405B-4553-B4E3-9BC504A780C5", "3244E9F9-5949-42A8-B314-9729C6D0DD66",
          "72993465-FC17-431D-9FD8-317B9FE269D8", "7A59C43A-7CDF-452B-A5E0-FE8D548B2BB3",
          "DEB121A7-1D66-4AC1-874D-008221951452", "E8225A8C-C3A3-4BFA-9D59-5C912880FC04",
          "C577174D-0D28-4E9A-8973-07E558C61B45", "89FCE6D4-F02B-4F05-BBB1-BE3C11558AF2"}},
        {"outcome",
         3,
         {"D1AA830A-96AB-4303-9D13-50C02C7FCC9E", "8A01657A-8F1C-40BD-B283-DC4FB19D30A6"}},
        {"outcome",
         2,
         {"D2F8B90D-DBFF-4ADD-9526-520200523C43", "125494C3-5787-4A6B-9D43-F683E7A516A1"}},
        {"outcome",
         0,
         {"5AAF77B0-C5BC-406D-894E-54FD8F51B78A", "60AA3EB6-19CD-429F-9BB8-5707517DA1B3"}},
        {"outcome",
         8,
         {"AB4AD264-ADD6-4ACE-A641-AE047A17CD13", "4C99CF96-4E90-4A25-B6D8-98416F20FCE2",
          "208423BA-2E18-45AE-9665-ECF572333429", "2F420423-E6A1-42DD-B8C1-99A9CCE0863B"}},
    };
    return assignments;
}

// "(SELECT `key` FROM `currency` WHERE `isDefault` = 1)" when the table exists.
constexpr const char* kDefaultCurrency = "(SELECT `key` FROM `currency` WHERE `isDefault`=1)";

// Numbers the rows of `table` matching `condition` by date, newest first, from 0.
std::string numberByDateDescending(std::string_view table, std::string_view condition) {
    // The condition is pasted in twice on purpose. Inside, it decides which rows take up a
    // position; outside, it limits the update to those rows, since the others would find no
    // position and get NULL. row_number() starts at 1, hence the minus 1. Rows dated January,
    // March and February get 2, 0 and 1; rows with equal dates are numbered in stored order. The
    // condition is raw SQL and must be a fixed text.
    std::string t = migration::quoted(table);
    return "UPDATE " + t +
           " SET `indexNumber` = (SELECT n.position FROM (SELECT `primaryKey` AS k, row_number() "
           "OVER (ORDER BY `date` DESC, rowid) - 1 AS position FROM " +
           t + " WHERE " + std::string(condition) + ") n WHERE n.k = " + t +
           ".`primaryKey`) WHERE " + std::string(condition);
}

} // namespace

// Merges types that share a name. For each type table the query picks one survivor per repeated
// name, the references to the others are moved to it, and the others are deleted. With A "Cash" at
// rowid 1, C "Bank" at 2 and B "Cash" at 3, the query answers A alone: references to B become A, B
// goes, and C is untouched. Types with a NULL name never compare equal and stay as they are.
void DatabaseUpdater::updateDatabaseFromVersion1() {
    StepSql sql(provider_);
    struct TypeTable {
        // A type table and the columns elsewhere that hold its keys. A column left out of this
        // list would keep pointing at a deleted type after the merge, so a new reference has to be
        // added here as well.
        const char* table;
        std::vector<std::pair<const char*, const char*>> references; // table, column
    };
    const TypeTable tables[] = {
        {"cashFlowType", {{"cashFlow", "cashFlowTypePrimaryKey"}}},
        {"liabilitiesType",
         {{"liabilities", "liabilitiesTypePrimaryKey"},
          {"transaction", "liabilitiesTypePrimaryKey"}}},
        {"assetsType",
         {{"assets", "assetsTypePrimaryKey"}, {"transaction", "assetsTypePrimaryKey"}}},
        {"incomeType", {{"income", "incomeTypePrimaryKey"}}},
        {"outcomeType", {{"outcome", "outcomeTypePrimaryKey"}}},
    };
    for (const TypeTable& type : tables) {
        // A file without this type table has no names to compare and nothing to redirect, and the
        // queries below would fail on it.
        if (!existTable(type.table)) {
            continue;
        }
        const std::string table = migration::quoted(type.table);
        // The first of each set of same-named types, in stored order, keeps the references.
        for (const auto& row : sql.rows("SELECT `primaryKey`, `name` FROM " + table +
                                            " t WHERE NOT EXISTS (SELECT "
                                            "1 FROM " +
                                            table +
                                            " e WHERE e.`name` = t.`name` AND e.rowid < t.rowid) "
                                            "AND EXISTS (SELECT 1 FROM " +
                                            table +
                                            " d WHERE d.`name` = t.`name` AND "
                                            "d.rowid > t.rowid) ORDER BY rowid",
                                        {}, 2)) {
            for (const auto& [referring, column] : type.references) {
                // Probed because the update names the column directly; a missing one would be an
                // SQL error, and that would stop the whole step.
                if (!existColumn(column, referring)) {
                    continue;
                }
                // Has to run before the delete below: the subquery finds the duplicates by reading
                // their names from the type table, and once those rows are gone it would match
                // nothing. ?1 is the surviving key and ?2 the shared name, so references already
                // on the survivor are not rewritten.
                sql.run("UPDATE " + migration::quoted(referring) + " SET `" + column +
                            "` = ?1 WHERE `" + column + "` IN (SELECT `primaryKey` FROM " + table +
                            " WHERE `primaryKey` <> ?1 AND `name` = ?2)",
                        {row[0], row[1]});
            }
            // Removes the duplicates now that the listed columns have left them. The survivor is
            // spared by its key, so one row of the name remains.
            sql.run("DELETE FROM " + table + " WHERE `primaryKey` <> ? AND `name` = ?",
                    {row[0], row[1]});
        }
    }
}

void DatabaseUpdater::updateDatabaseFromVersion2() {
    // SQLite gives existing rows the declared default when a column is added, so the service row
    // reads 1 here without an UPDATE.
    addColumnIfMissing("service", "showInformation", "INTEGER DEFAULT 1");
}

void DatabaseUpdater::updateDatabaseFromVersion3() {
    addColumnIfMissing("service", "currencyUpdate", "TEXT DEFAULT ''");
}

// Step 4: a currency per currency code of the available locales. The current locale's currency
// is the default even when another locale named it first, so a migrated book always has one.
void DatabaseUpdater::updateDatabaseFromVersion4() {
    // Two passes fill the table: first the available locales, then the current locale if its code
    // was not among them. The default flag is set last, when the row it belongs to is sure to
    // exist.
    StepSql sql(provider_);
    if (!existTable("currency")) {
        sql.run("CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL "
                "DEFAULT '', `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT "
                "1.0000, `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL "
                "DEFAULT 0, `isGeneral` INTEGER NOT NULL DEFAULT 0)");
    }
    // OR IGNORE leaves a currency that is already stored with its own name, symbol and rate. New
    // rows start with rate 1.0 and neither default nor favorite.
    StepStatement insert(provider_, "INSERT OR IGNORE INTO `currency` (`key`, `name`, `symbol`, "
                                    "`rate`, `isDefault`, `isFavorite`, `isGeneral`) VALUES (?, "
                                    "?, ?, 1.0, 0, 0, ?)");
    auto addCurrency = [&](const platform::Locale& locale, const std::string& code) {
        // A result equal to the code is taken to mean that there is no localized name. Such a
        // currency is stored with an empty name and `isGeneral` 0, while a named one gets
        // `isGeneral` 1.
        std::string name = localizedString(code);
        bool known = name != code;
        insert.run({code, known ? name : std::string(), locale.currencySymbol(), known ? 1 : 0});
    };
    // Several locales can share a currency, and the first one listed supplies the symbol. If two
    // locales both answer USD, insert fails for the second and it is skipped, as is a locale
    // without a currency code.
    std::set<std::string> seen;
    for (const std::string& identifier : platform::Locale::availableLocaleIdentifiers()) {
        platform::Locale locale(identifier);
        std::string code = locale.currencyCode();
        if (code.empty() || !seen.insert(code).second) {
            continue;
        }
        addCurrency(locale, code);
    }
    platform::Locale current = platform::Locale::currentLocale();
    std::string code = current.currencyCode();
    // An empty code must not reach the final UPDATE: it would match no key and so clear
    // `isDefault` on every row.
    if (code.empty()) {
        return;
    }
    if (!seen.count(code)) {
        addCurrency(current, code);
    }
    // The comparison yields 1 for the matching key and 0 for the rest, so one statement sets the
    // new default and clears an earlier one. With EUR as the code, EUR gets 1 and a previously
    // flagged USD gets 0. Favorites are only added: the default becomes one, and the other rows
    // keep their value.
    sql.run("UPDATE `currency` SET `isDefault` = (`key` = ?1), `isFavorite` = CASE WHEN `key` = "
            "?1 THEN 1 ELSE `isFavorite` END",
            {code});
}

// Depends on step 4, because the currency written to accounts and budget lines is read from the
// `currency` row flagged as default.
void DatabaseUpdater::updateDatabaseFromVersion5() {
    StepSql sql(provider_);
    for (std::string_view table : {"cashFlow", "income", "liabilities", "outcome", "assets"}) {
        addColumnIfMissing(table, "currencyKey", "TEXT DEFAULT ''");
    }
    addColumnIfMissing("transaction", "secondSum", "REAL DEFAULT 0");
    // Transactions of this one type start with both sums equal; the others keep the column default
    // of 0.
    sql.run("UPDATE `transaction` SET `secondSum` = `sum` WHERE `transactionTypePrimaryKey` = "
            "'544456D8-7DD7-4ED7-AB13-31FAB5A18E6E'");
    for (std::string_view table : {"assets", "cashFlow", "income", "liabilities", "outcome"}) {
        // Written to every row, not just to empty ones, since amounts had no currency of their own
        // before this step. The subquery gives NULL when no currency is flagged as default.
        sql.run("UPDATE " + migration::quoted(table) + " SET `currencyKey` = " + kDefaultCurrency);
    }
}

// Creates the groups first and then sorts the budget lines into them by legacy type. Lines whose
// type is in no assignment, such as types the user added, keep the column's default of an empty
// text.
void DatabaseUpdater::updateDatabaseFromVersion6() {
    StepSql sql(provider_);
    if (!existTable("categoryType")) {
        sql.run("CREATE TABLE `categoryType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT "
                "NOT NULL, `imageName` TEXT)");
    }
    addColumnIfMissing("income", "categoryTypePrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("outcome", "categoryTypePrimaryKey", "TEXT DEFAULT ''");
    // A group already stored under one of the fixed keys keeps its name and image, and the
    // assignments below still find it.
    StepStatement insert(provider_, "INSERT OR IGNORE INTO `categoryType` (`primaryKey`, `name`, "
                                    "`imageName`) VALUES (?, ?, ?)");
    for (const CategoryGroup& group : kCategoryGroups) {
        insert.run({group.primaryKey, localizedString(group.nameKey), group.imageName});
    }
    for (const GroupAssignment& assignment : groupAssignments()) {
        std::string table = assignment.table;
        std::string typeColumn =
            table == "income" ? "incomeTypePrimaryKey" : "outcomeTypePrimaryKey";
        // The number of types differs per assignment, so they are written into the statement
        // instead of being bound. Two types a and b give 'a', 'b'. This works without escaping
        // because the texts come from the fixed table above and contain no quotes; values from the
        // database must not be put in this way.
        std::string list;
        for (const char* type : assignment.legacyTypes) {
            list += (list.empty() ? "'" : ", '") + std::string(type) + "'";
        }
        sql.run("UPDATE `" + table + "` SET `categoryTypePrimaryKey` = ? WHERE `" + typeColumn +
                    "` IN (" + list + ")",
                {kCategoryGroups[assignment.group].primaryKey});
    }
}

// Gives budget lines a period and creates one plan item per line, carrying the line's key as its
// parent and the line's amount as its sum. The plan items are inserted under newly generated keys,
// so a second run would add a second set; the step relies on being run once per file.
void DatabaseUpdater::updateDatabaseFromVersion7() {
    StepSql sql(provider_);
    for (std::string_view table : {"income", "outcome"}) {
        addColumnIfMissing(table, "beginDate", "TEXT DEFAULT ''");
        addColumnIfMissing(table, "endDate", "TEXT DEFAULT ''");
        addColumnIfMissing(table, "periodicityType", "INTEGER DEFAULT 0");
    }
    if (!existTable("planItem")) {
        sql.run("CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
                "`beginDate` TEXT NOT NULL DEFAULT '', `endDate` TEXT NOT NULL DEFAULT '')");
    }
    if (!existTable("planDetailItem")) {
        sql.run("CREATE TABLE `planDetailItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                "`planItemPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
                "`date` TEXT NOT NULL DEFAULT '')");
    }
    auto lookup = migrationLookup();
    // Computed once, before the loops, so that budget lines and their plan items hold identical
    // date texts for the same default month.
    const std::string begin = lookup->dateDescription(lookup->defaultMonthBeginDate());
    const std::string end = lookup->dateDescription(lookup->defaultMonthEndDate());
    StepStatement insert(provider_, "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, "
                                    "`sum`, `beginDate`, `endDate`) VALUES (?, ?, ?, ?, ?)");
    for (std::string_view table : {"income", "outcome"}) {
        const std::string t = migration::quoted(table);
        // Sets the period of all lines, including those that had the columns before. Periodicity 0
        // goes together with the month dates written here.
        sql.run("UPDATE " + t + " SET `beginDate` = ?, `endDate` = ?, `periodicityType` = 0",
                {begin, end});
        // The planned amount is the budget line's second column.
        sql.forEachRow("SELECT * FROM " + t + " ORDER BY rowid", {}, [&](Statement& row) {
            // Reads by position: column 0 is the line's key and column 1 its planned amount. The
            // SELECT * is dependable here because SQLite appends added columns at the end, so the
            // columns of earlier steps do not shift the first two. A rebuild of these tables
            // before this step would have to keep that order.
            insert.run({BaseObject::generateNewPrimaryKey(), sqliteColumnString(row, 0),
                        sqliteColumnDouble(row, 1), begin, end});
        });
    }
}

void DatabaseUpdater::updateDatabaseFromVersion8() {
    // Rows that exist at this point get 0, the column default, so nothing already in the file
    // counts as created by the user.
    for (std::string_view table :
         {"cashFlow", "income", "outcome", "assets", "liabilities", "transaction"}) {
        addColumnIfMissing(table, "createdByUser", "INTEGER DEFAULT 0");
    }
}

// Builds the categories in two parts: first one for each budget line that transactions use, so
// that existing transactions keep a meaning, then the default tree. It also adds the classes.
// Categories and classes get generated keys and plain inserts, so running the step again would
// duplicate them.
void DatabaseUpdater::updateDatabaseFromVersion9() {
    StepSql sql(provider_);
    if (!existTable("category")) {
        sql.run("CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT "
                "NULL, `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` "
                "TEXT, `parentPrimaryKey` TEXT, `description` TEXT)");
    }
    // These columns have to exist before the loop below, which writes the new category key to both
    // the budget lines and the transactions.
    for (std::string_view table : {"income", "outcome", "transaction"}) {
        addColumnIfMissing(table, "categoryPrimaryKey", "TEXT DEFAULT ''");
    }
    // Serves the budget line categories as well as the default tree. The five parameters are key,
    // name, image, flow type and parent key; an empty parent key marks a top-level category.
    StepStatement insertCategory(
        provider_, "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                   "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) VALUES(?, ?, "
                   "?, ?, '', ?, '')");
    // Budget lines that transactions use become categories of their legacy type's name.
    for (const auto& [table, typeTable, typeColumn, lineColumn, flowType] :
         {std::tuple<std::string, std::string, std::string, std::string, int>{
              "outcome", "outcomeType", "outcomeTypePrimaryKey", "outcomePrimaryKey", 2},
          {"income", "incomeType", "incomeTypePrimaryKey", "incomePrimaryKey", 1}}) {
        // Takes the category key first and the budget line's key second, the same order as
        // setTransactions, which matches on the transaction's link to the line.
        StepStatement setLine(provider_, "UPDATE `" + table +
                                             "` SET `categoryPrimaryKey` = ? WHERE "
                                             "`primaryKey` = ?");
        StepStatement setTransactions(provider_, "UPDATE `transaction` SET `categoryPrimaryKey` "
                                                 "= ? WHERE `" +
                                                     lineColumn + "` = ?");
        // The join supplies the category name, so a line whose legacy type is missing yields no
        // category. Lines that no transaction refers to are left out as well, and their category
        // key stays as it was.
        for (const auto& line :
             sql.rows("SELECT b.primaryKey, t.name FROM `" + table + "` b JOIN `" + typeTable +
                          "` t ON t.primaryKey = b.`" + typeColumn +
                          "` WHERE b.primaryKey IN (SELECT `" + lineColumn +
                          "` FROM `transaction`) ORDER BY b.rowid",
                      {}, 2)) {
            // One key ties the three writes together: the category, its budget line and the line's
            // transactions. The name does not have to be unique, so two used lines of a type
            // called "Food" become two categories called "Food", each with its own transactions.
            std::string key = BaseObject::generateNewPrimaryKey();
            insertCategory.run({key, line[1], "", flowType, ""});
            setLine.run({key, line[0]});
            setTransactions.run({key, line[0]});
        }
    }
    if (!existTable("classType")) {
        sql.run("CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT "
                "NULL, `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0)");
    }
    for (std::string_view table : {"income", "outcome", "transaction"}) {
        addColumnIfMissing(table, "classTypePrimaryKey", "TEXT DEFAULT ''");
    }
    StepStatement addClass(provider_, "INSERT INTO `classType` (`primaryKey`, `name`, "
                                      "`imageName`, `isDefault`) VALUES (?, ?, ?, ?)");
    // The first class is the one flagged as default; the second is inserted with 0, which leaves
    // one default among the two.
    addClass.run(
        {BaseObject::generateNewPrimaryKey(), localizedString("ClassTypeItemPersonal"), "111", 1});
    addClass.run(
        {BaseObject::generateNewPrimaryKey(), localizedString("ClassTypeItemBusiness"), "112", 0});
    for (const LegacyCategory& category : kLegacyIncomeCategories) {
        insertCategory.run({BaseObject::generateNewPrimaryKey(), localizedString(category.nameKey),
                            category.imageName, 1, ""});
    }
    // Holds the key of the latest top-level category while the table is walked in order.
    // "CategoryOutcome_1" stores its new key here, its five children are inserted with that key as
    // parent, and "CategoryOutcome_2" then replaces it. The table has to begin with a top-level
    // entry, or the first children would get an empty parent.
    std::string parent;
    for (const LegacyCategory& category : kLegacyExpenseCategories) {
        std::string key = BaseObject::generateNewPrimaryKey();
        insertCategory.run({key, localizedString(category.nameKey), category.imageName, 2,
                            category.child ? parent : std::string()});
        // Updated after the insert, and for top-level entries alone, so siblings share a parent
        // and the tree never gets deeper than two levels.
        if (!category.child) {
            parent = key;
        }
    }
}

// Replaces stored positions with date order and makes room for a new periodicity value by moving
// the old 3 and 4 up by one.
void DatabaseUpdater::updateDatabaseFromVersion10() {
    StepSql sql(provider_);
    sql.run(numberByDateDescending("cashFlow", "1"));
    // Rows with another `registered` value neither get a number nor take up a position, so the
    // numbering of the rest has no gaps.
    sql.run(numberByDateDescending("transaction", "`registered` = 0"));
    for (std::string_view table : {"income", "outcome"}) {
        // Old year first, so no line moves twice.
        sql.run("UPDATE " + migration::quoted(table) +
                " SET `periodicityType` = 5 WHERE `periodicityType` = 4");
        // After both updates an old 4 is 5 and an old 3 is 4, and no line holds 3. In the opposite
        // order an old 3 would become 4 and then 5, and could no longer be told from an old 4.
        sql.run("UPDATE " + migration::quoted(table) +
                " SET `periodicityType` = 4 WHERE `periodicityType` = 3");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion11() {
    StepSql sql(provider_);
    // The key is used twice, as the value and in the check, hence the numbered parameters. A type
    // already stored under that key keeps its own name, image and identifier.
    StepStatement addType(provider_, "INSERT INTO `transactionType` (`primaryKey`, `name`, "
                                     "`imageName`, `identifier`) SELECT ?1, ?2, '111', ?3 WHERE "
                                     "NOT EXISTS (SELECT 1 FROM `transactionType` WHERE "
                                     "`primaryKey` = ?1)");
    addType.run({migration::kOpeningBalanceType, localizedString("TransactionType_7"), 7});
    addType.run({migration::kAdjustmentType, localizedString("TransactionType_8"), 8});
    // The link tables made in this step have no primary key or unique constraint, so the database
    // accepts the same pair twice; avoiding repeats is up to whoever inserts.
    if (!existTable("assetsLiabilities")) {
        sql.run("CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL, "
                "`liabilitiesPrimaryKey` TEXT NOT NULL)");
    }
    for (std::string_view table : {"balanceIncomeCategory", "balanceOutcomeCategory"}) {
        if (!existTable(table)) {
            sql.run("CREATE TABLE " + migration::quoted(table) +
                    " (`balanceItemPrimaryKey` TEXT NOT NULL, `categoryPrimaryKey` TEXT NOT NULL)");
        }
    }
    for (std::string_view column : {"interest", "principal", "extraPayment"}) {
        // SQLite accepts a NOT NULL column on an existing table only with a default that is not
        // NULL, so the 0.0 is required and also fills the rows already there.
        addColumnIfMissing("transaction", column, "REAL NOT NULL DEFAULT 0.0");
    }
    for (std::string_view table : {"assets", "liabilities", "transaction"}) {
        // Existing rows read 1 here, unlike most flags these steps add, which start at 0.
        addColumnIfMissing(table, "isQuantitative", "INTEGER DEFAULT 1");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion12() {
    StepSql sql(provider_);
    addColumnIfMissing("transaction", "isCashFlowBalance", "INTEGER DEFAULT 0");
    addColumnIfMissing("transaction", "isBalanceChange", "INTEGER DEFAULT 0");
    // The column comes first because the numbering writes to it. Assets and liabilities are
    // numbered separately, so both lists begin at 0.
    for (std::string_view table : {"assets", "liabilities"}) {
        addColumnIfMissing(table, "indexNumber", "INTEGER DEFAULT 0");
        sql.run(numberByDateDescending(table, "1"));
    }
    // The three defaults differ by table: 0 for `cashFlow`, 1 for `assets` and 2 for
    // `liabilities`. The default alone marks the existing rows, so the value still tells the
    // tables apart if their rows are ever read together.
    addColumnIfMissing("cashFlow", "balanceType", "INTEGER DEFAULT 0");
    addColumnIfMissing("assets", "balanceType", "INTEGER DEFAULT 1");
    addColumnIfMissing("liabilities", "balanceType", "INTEGER DEFAULT 2");
    // Declared without a default, so existing rows hold NULL here and not the empty text most
    // other link columns start with; a test for "no account" has to cover NULL.
    addColumnIfMissing("assets", "cashFlowPrimaryKey", "TEXT");
    addColumnIfMissing("liabilities", "cashFlowPrimaryKey", "TEXT");
    // LIMIT is an SQL keyword, so statements that name this column have to quote it.
    addColumnIfMissing("liabilities", "limit", "REAL NOT NULL DEFAULT 0.0");
}

// Copies the name and image from the type tables into the accounts, so that an account can be
// shown without a join to its type.
void DatabaseUpdater::updateDatabaseFromVersion13() {
    StepSql sql(provider_);
    for (const auto& [table, typeTable, typeColumn] :
         {std::tuple<std::string, std::string, std::string>{"cashFlow", "cashFlowType",
                                                            "cashFlowTypePrimaryKey"},
          {"assets", "assetsType", "assetsTypePrimaryKey"},
          {"liabilities", "liabilitiesType", "liabilitiesTypePrimaryKey"}}) {
        addColumnIfMissing(table, "name", "TEXT DEFAULT ''");
        addColumnIfMissing(table, "imageName", "TEXT DEFAULT ''");
        // Without the type table there is nothing to copy, and the two columns keep their stored
        // values or the empty default.
        if (!existTable(typeTable)) {
            continue;
        }
        // The WHERE EXISTS repeats the lookup to protect rows whose type is missing: for those the
        // subquery would return no row and set both columns to NULL. An account of type "Cash"
        // takes that type's name and image; an account whose type key matches nothing keeps what
        // it has.
        sql.run("UPDATE `" + table +
                "` SET (`name`, `imageName`) = (SELECT t.`name`, "
                "t.`imageName` FROM `" +
                typeTable + "` t WHERE t.`primaryKey` = `" + table + "`.`" + typeColumn +
                "`) WHERE EXISTS (SELECT 1 FROM `" + typeTable + "` t WHERE t.`primaryKey` = `" +
                table + "`.`" + typeColumn + "`)");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion15() {
    // Existing plan items start with automatic transactions off and a NULL account, and existing
    // plan details count as not completed.
    addColumnIfMissing("planItem", "autoTransaction", "INTEGER DEFAULT 0");
    addColumnIfMissing("planItem", "cashFlowPrimaryKey", "TEXT");
    addColumnIfMissing("planDetailItem", "transactionCompleted", "INTEGER DEFAULT 0");
}

void DatabaseUpdater::updateDatabaseFromVersion16() {
    if (!existTable("ofxFile")) {
        // The probe covers the table as a whole: one that exists is kept with its rows, and its
        // columns are not compared with this declaration.
        StepSql(provider_).run(
            "CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `fileName` TEXT NOT "
            "NULL DEFAULT '', `loadDate` TEXT NOT NULL DEFAULT '', `lastUseDate` TEXT NOT NULL "
            "DEFAULT '', `recordsCount` INTEGER DEFAULT 0, `importedRecordsCount` INTEGER DEFAULT "
            "0)");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion17() {
    // The account and bank identifiers start empty on existing accounts, as does the identifier on
    // existing transactions, so an empty text has to be read as "not known" and not as a match
    // between two rows.
    addColumnIfMissing("cashFlow", "ofxAccountId", "TEXT DEFAULT ''");
    addColumnIfMissing("cashFlow", "ofxBankId", "TEXT DEFAULT ''");
    addColumnIfMissing("transaction", "ofxId", "TEXT DEFAULT ''");
}

void DatabaseUpdater::updateDatabaseFromVersion18() {
    if (!existTable("payee")) {
        StepSql(provider_).run("CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                               "`name` TEXT NOT NULL, `imageName` TEXT, `email` TEXT, "
                               "`description` TEXT)");
    }
    // Existing transactions get an empty payee key, which refers to no row of the new table.
    addColumnIfMissing("transaction", "payeePrimaryKey", "TEXT DEFAULT ''");
}

void DatabaseUpdater::updateDatabaseFromVersion19() {
    // The names end up in the ALTER TABLE statement, which cannot take bound parameters for them,
    // so they come from this fixed list.
    for (std::string_view column : {"ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"}) {
        addColumnIfMissing("transaction", column, "TEXT DEFAULT ''");
    }
}

void DatabaseUpdater::updateDatabaseFromVersion20() {
    addColumnIfMissing("income", "autoContinue", "INTEGER DEFAULT 0");
    addColumnIfMissing("outcome", "autoContinue", "INTEGER DEFAULT 0");
}

void DatabaseUpdater::updateDatabaseFromVersion21() {
    if (!existTable("keyWords")) {
        // The word is the primary key, so it can belong to one category at a time; a plain insert
        // of a stored word fails. SQLite compares text by its bytes by default, so "Shop" and
        // "shop" are two different words.
        StepSql(provider_).run("CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, `keyWord` "
                               "TEXT NOT NULL PRIMARY KEY)");
    }
}

// Clears out old rows and tables, then adds the columns that let plan items carry their own
// account data, and ends by giving transactions their repeat rules. The rules come last because
// they need both the `periodicity` table and the link column made earlier in the step.
void DatabaseUpdater::updateDatabaseFromVersion23() {
    StepSql sql(provider_);
    sql.run("DELETE FROM `category` WHERE `primaryKey` = 'IIA0E5DC-2BED-11DE-A1C2-7DA455D89593' "
            "OR `primaryKey` = 'IEA0E5DC-2BED-11DE-A1C2-7DA455D89593'");
    for (std::string_view table : {"OnlineAccount", "FI"}) {
        // DROP TABLE on a table that does not exist is an error and would fail the whole step, so
        // files that never had these tables are checked first.
        if (existTable(table)) {
            sql.run("DROP TABLE " + migration::quoted(table));
        }
    }
    addColumnIfMissing("category", "hidden", "INTEGER DEFAULT 0");
    // The probe guards the UPDATE more than the column, since addColumnIfMissing probes by itself.
    // If the column is already there, its values may have been set since and must not be
    // overwritten. In a new column `registered` 0 becomes 4; any other value, NULL included,
    // becomes 0.
    if (!existColumn("transactionClassType", "transaction")) {
        addColumnIfMissing("transaction", "transactionClassType", "INTEGER DEFAULT 0");
        sql.run("UPDATE `transaction` SET `transactionClassType` = CASE WHEN `registered` = 0 "
                "THEN 4 ELSE 0 END");
    }
    if (!existTable("periodicity")) {
        sql.run("CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, "
                "`periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` "
                "INTEGER NOT NULL)");
    }
    // The empty default doubles as the mark for "no rule yet", which the query at the end of the
    // step looks for.
    addColumnIfMissing("transaction", "periodicityPrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("planItem", "periodicityPrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("planItem", "isIncome", "INTEGER DEFAULT 1");
    addColumnIfMissing("planItem", "currencyKey", "TEXT DEFAULT ''");
    addColumnIfMissing("planItem", "classTypePrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("planItem", "payeePrimaryKey", "TEXT DEFAULT ''");
    addColumnIfMissing("category", "currencyKey", "TEXT DEFAULT ''");
    // Categories had no currency before, so all of them take the default one, including those in
    // the tree from step 9.
    sql.run(std::string("UPDATE `category` SET `currencyKey` = ") + kDefaultCurrency);
    // Every transaction holds a repeat rule from here on: one that does not repeat for those
    // written before rules existed, so no later reader finds a transaction without its rule.
    StepStatement rule(provider_, "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, "
                                  "`isCustom`, `count`) VALUES (?, 0, 0, 1)");
    StepStatement link(provider_, "UPDATE `transaction` SET `periodicityPrimaryKey` = ? WHERE "
                                  "`primaryKey` = ?");
    // Picks up NULL as well as empty links. Transactions that already have a rule are passed over,
    // so of three transactions with one linked, two get a new rule and the third keeps its own.
    for (const auto& row : sql.rows("SELECT `primaryKey` FROM `transaction` WHERE "
                                    "coalesce(`periodicityPrimaryKey`, '') = '' ORDER BY rowid",
                                    {}, 1)) {
        // A fresh key per transaction means that rules are not shared: changing the repeat rule of
        // one transaction later leaves the others alone.
        std::string key = BaseObject::generateNewPrimaryKey();
        rule.run({key});
        link.run({key, row[0]});
    }
}

} // namespace ledrix
