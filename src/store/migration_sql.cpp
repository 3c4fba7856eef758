/*
 * Runs the SQL of migration steps and rebuilds old tables in a new shape. StepSql runs a statement
 * once, StepStatement keeps one prepared for repeated runs, and both turn an SQLite error into a
 * thrown MigrationFailure, so a step needs no result checks. For a rebuild, a list of ColumnCopy
 * entries says how each new column is filled; rebuildTable compares it with the columns the old
 * table really has and builds one INSERT from it.
 */
#include "store/migration_sql.h"

#include "store/database_updater.h"
#include "store/debug_log.h"

#include <algorithm>

namespace ledrix::migration {

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    std::size_t position = 0;
    while ((position = text.find(placeholder, position)) != std::string::npos) {
        text.replace(position, placeholder.size(), value);
        // Continues behind the inserted value, so a value that contains the placeholder is not
        // replaced again. The placeholder must not be empty: it would match at every position and
        // the loop would not end.
        position += value.size();
    }
    return text;
}

// Puts the name between backticks as it is, so it must not contain a backtick itself.
std::string quoted(std::string_view identifier) {
    return "`" + std::string(identifier) + "`";
}

void StepSql::run(std::string_view sql, std::initializer_list<SqlValue> values) {
    Statement statement = prepare(sql);
    bind(statement, values, sql);
    int result = provider_.sqlite3Step(statement);
    // A row is accepted as success too, so a statement that returns rows may be run here; it is
    // stepped once and the row is ignored.
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        fail(sql);
    }
}

std::vector<std::vector<std::string>>
StepSql::rows(std::string_view sql, std::initializer_list<SqlValue> values, int columns) {
    std::vector<std::vector<std::string>> result;
    // The texts are copied out row by row, so the result stays usable after the statement is gone.
    forEachRow(sql, values, [&](Statement& statement) {
        std::vector<std::string> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            row.push_back(sqliteColumnString(statement, column));
        }
        result.push_back(std::move(row));
    });
    return result;
}

// Only the presence of a row counts, not what is in it: a SELECT count(*) would give true even for
// a count of 0, so pass a query that returns no row when nothing matches.
bool StepSql::exists(std::string_view sql, std::initializer_list<SqlValue> values) {
    bool found = false;
    forEachRow(sql, values, [&](Statement&) { found = true; });
    return found;
}

// Takes column 0 of the first row and ignores later rows; the otherwise value is returned only
// when the query gives no row.
double StepSql::number(std::string_view sql, std::initializer_list<SqlValue> values,
                       double otherwise) {
    double value = otherwise;
    bool first = true;
    forEachRow(sql, values, [&](Statement& statement) {
        if (first) {
            value = sqliteColumnDouble(statement, 0);
            first = false;
        }
    });
    return value;
}

void StepSql::fail(std::string_view sql) {
    // Fetched before anything else runs, as a later call on the same connection could replace
    // SQLite's message. The function always ends in the throw, which is why the callers go on
    // without a check.
    std::string message = provider_.lastErrorMessage();
    debugLog("Error: failed to update the database with message '" + message + "'. " +
             std::string(sql));
    throw MigrationFailure(message.empty() ? "the statement could not run" : message);
}

Statement StepSql::prepare(std::string_view sql) {
    Statement statement = provider_.prepareUncachedStatement(sql);
    if (!statement) {
        fail(sql);
    }
    return statement;
}

// The sql text serves only the error report here.
void StepSql::bind(Statement& statement, std::initializer_list<SqlValue> values,
                   std::string_view sql) {
    if (sqliteBindValues(statement, values) != SQLITE_OK) {
        fail(sql);
    }
}

// The statement is prepared from sql_, because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so sql_ must stay declared before statement_.
StepStatement::StepStatement(BaseProvider& provider, std::string sql)
    : provider_(provider), sql_(std::move(sql)),
      statement_(provider.prepareUncachedStatement(sql_)) {
    if (!statement_) {
        StepSql(provider_).fail(sql_);
    }
}

void StepStatement::reset(std::initializer_list<SqlValue> values) {
    // SQLite refuses to bind to a statement that was stepped and not reset, so the reset comes
    // first. It keeps the old bindings, hence the separate clearing: a parameter given no value
    // this time is then NULL and not the value of the previous run.
    sqlite3_reset(statement_.handle());
    sqlite3_clear_bindings(statement_.handle());
    if (sqliteBindValues(statement_, values) != SQLITE_OK) {
        StepSql(provider_).fail(sql_);
    }
}

void StepStatement::run(std::initializer_list<SqlValue> values) {
    reset(values);
    int result = provider_.sqlite3Step(statement_);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        StepSql(provider_).fail(sql_);
    }
}

// The fields of a ColumnCopy are the new column, the SQL that reads it, the old column that SQL
// needs, and the SQL used when the old table lacks that column. A fallback is SQL text, so an
// empty string is written as two single quotes.
ColumnCopy plain(std::string_view column, std::string_view fallback) {
    return {column, quoted(column), column, std::string(fallback)};
}

// A column default applies only when an INSERT leaves the column out. A NULL copied from the old
// table would break a NOT NULL column, so it is turned into 0 here.
ColumnCopy numberOrZero(std::string_view column) {
    return {column, "coalesce(" + quoted(column) + ", 0)", column, "0"};
}

ColumnCopy textOrEmpty(std::string_view column) {
    return {column, "coalesce(" + quoted(column) + ", '')", column, "''"};
}

// A NULL from the conversion and a missing old column both end as 0.
ColumnCopy convertedDate(std::string_view column) {
    return {column,
            "coalesce(" + DatabaseUpdater::queryConvertDateToDouble(quoted(column), true) + ", 0)",
            column, "0"};
}

// The old table is searched for the source name, not for the target, so the fallback is used when
// the source column is missing.
ColumnCopy renamed(std::string_view target, std::string_view source, std::string_view fallback) {
    return {target, quoted(source), source, std::string(fallback)};
}

// Each target here must be a column of legacyTransactionHeadSql, or the INSERT cannot be prepared.
// The fallbacks repeat the defaults declared there, such as 1 for isQuantitative, so change both
// together.
std::vector<ColumnCopy> legacyTransactionHead() {
    return {plain("primaryKey"),
            numberOrZero("sum"),
            numberOrZero("count"),
            plain("description"),
            plain("date"),
            plain("transactionTypePrimaryKey"),
            plain("cashFlowPrimaryKey"),
            plain("secondCashFlowPrimaryKey"),
            plain("assetsPrimaryKey"),
            plain("liabilitiesPrimaryKey"),
            numberOrZero("secondSum"),
            plain("categoryPrimaryKey", "''"),
            plain("classTypePrimaryKey", "''"),
            plain("indexNumber", "0"),
            numberOrZero("interest"),
            numberOrZero("principal"),
            numberOrZero("extraPayment"),
            plain("isQuantitative", "1"),
            plain("ofxId", "''"),
            plain("payeePrimaryKey", "''")};
}

// These columns are not declared by legacyTransactionHeadSql; a create statement used with them
// has to declare them itself.
std::vector<ColumnCopy> legacyTransactionTail() {
    return {plain("transactionClassType", "0"), plain("isBalanceChange", "0"),
            plain("periodicityPrimaryKey", "''")};
}

// Gives only the column definitions, without brackets or a trailing comma, so the caller can add
// further columns. The countType text goes in as the SQL type of the count column.
std::string legacyTransactionHeadSql(std::string_view countType) {
    return "`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0, `count` " +
           std::string(countType) +
           " NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `transactionTypePrimaryKey` "
           "TEXT, `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` "
           "TEXT, `liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` "
           "TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER "
           "DEFAULT 0, `interest` REAL NOT NULL DEFAULT 0.0, `principal` REAL NOT NULL DEFAULT "
           "0.0, `extraPayment` REAL NOT NULL DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1, "
           "`ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT ''";
}

// Any table other than liabilities gets balanceType 1 and no limitSum, and limitColumn is then
// unused. For liabilities balanceType is 2, and limitSum is filled from the old column named by
// limitColumn, or with 0 when that is missing or NULL.
void rebuildLegacyAccountTable(BaseProvider& provider, DatabaseUpdater& updater,
                               std::string_view table, std::string_view countType,
                               std::string_view limitColumn) {
    const bool liabilities = table == "liabilities";
    std::vector<ColumnCopy> columns = {
        plain("primaryKey"),
        numberOrZero("sum"),
        numberOrZero("count"),
        plain("description"),
        plain("date"),
        plain("isDeleted", "0"),
        plain("currencyKey", "''"),
        plain("isQuantitative", "1"),
        plain("indexNumber", "0"),
        plain("balanceType", liabilities ? "2" : "1"),
        plain("cashFlowPrimaryKey"),
    };
    std::string limit;
    if (liabilities) {
        columns.push_back(
            {"limitSum", "coalesce(" + quoted(limitColumn) + ", 0)", limitColumn, "0"});
        limit = ", `limitSum` REAL NOT NULL DEFAULT 0.0";
    }
    columns.push_back(plain("name", "''"));
    columns.push_back(plain("imageName", "''"));
    // SQLite lets a TEXT primary key hold NULL unless it is declared NOT NULL. The new table
    // declares it so, and one such row would make the whole INSERT fail; the condition leaves
    // those rows out.
    rebuildTable(provider, updater, table, "__temp__" + std::string(table),
                 "CREATE TABLE " + quoted(table) +
                     " (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0, "
                     "`count` " +
                     std::string(countType) +
                     " NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER "
                     "DEFAULT 0, `currencyKey` TEXT DEFAULT '', `isQuantitative` INTEGER DEFAULT "
                     "1, `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT " +
                     std::string(liabilities ? "2" : "1") + ", `cashFlowPrimaryKey` TEXT" + limit +
                     ", `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '')",
                 columns, "`primaryKey` IS NOT NULL");
}

std::vector<std::string> columnsOfTable(BaseProvider& provider, std::string_view table) {
    std::vector<std::string> columns;
    // Column 1 of a table_info row is the column's name. A table that does not exist gives no rows
    // and so an empty list.
    StepSql(provider).forEachRow(
        "PRAGMA table_info(" + quoted(table) + ")", {},
        [&](Statement& statement) { columns.push_back(sqliteColumnString(statement, 1)); });
    return columns;
}

// Opens no transaction itself: when a statement throws, undoing the ones before it is up to the
// caller. The condition follows WHERE and is applied to the old table, so it must not be empty and
// may name only columns that table has.
void rebuildTable(BaseProvider& provider, DatabaseUpdater& updater, std::string_view table,
                  std::string_view temporary, std::string_view createStatement,
                  const std::vector<ColumnCopy>& columns, std::string_view condition) {
    StepSql sql(provider);
    if (!updater.existTable(table)) {
        sql.run(createStatement);
        return;
    }
    // The old table has to give up its name before the new one can be created, so no table called
    // temporary may exist yet.
    sql.run("ALTER TABLE " + quoted(table) + " RENAME TO " + quoted(temporary));
    sql.run(createStatement);
    std::vector<std::string> sourceColumns = columnsOfTable(provider, temporary);
    auto hasSource = [&](std::string_view column) {
        return std::find(sourceColumns.begin(), sourceColumns.end(), column) != sourceColumns.end();
    };
    std::string targetList, selectList;
    for (const ColumnCopy& column : columns) {
        if (!targetList.empty()) {
            targetList += ", ";
            selectList += ", ";
        }
        targetList += quoted(column.target);
        // With an old table that has sum but no payeePrimaryKey, numberOrZero("sum") adds
        // coalesce(`sum`, 0) and the payee entry adds its fallback ''. Naming a missing column
        // would make the statement fail.
        selectList += hasSource(column.sourceColumn) ? column.expression : column.fallback;
    }
    sql.run("INSERT INTO " + quoted(table) + " (" + targetList + ") SELECT " + selectList +
            " FROM " + quoted(temporary) + " WHERE " + std::string(condition));
    // Only after the copy, as this removes the old rows for good. Indexes and triggers of the old
    // table followed it through the rename and go with it; the new table has just what
    // createStatement made.
    sql.run("DROP TABLE " + quoted(temporary));
}

} // namespace ledrix::migration
