// The statement helpers of the migration steps. Every step of DatabaseUpdater runs inside one
// savepoint; these helpers turn any failed prepare, bind or step into a MigrationFailure, which
// rolls the step back whole and stops the chain.
//
//   migration::StepSql sql(provider);
//   sql.run("UPDATE `cashFlow` SET `sum` = ? WHERE `primaryKey` = ?", {sum, key});
//   migration::StepStatement insert(provider, "INSERT INTO `periodicity` VALUES (?, ?, ?, ?)");
//   for (...) insert.run({key, 0, 0, 1});   // prepared once, run per row
//
// Table rebuilds (rebuildTable) move the old table aside, create the new shape, copy the rows by
// naming the kept columns and drop the old table only after the copy succeeded.
#pragma once

#include "store/base_provider.h"
#include "store/statement.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class DatabaseUpdater;

namespace migration {

// A statement of a step failed; the step is rolled back.
class MigrationFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in transaction types by their fixed keys.
inline constexpr std::string_view kExpenseType = "CEAFD00D-D319-4311-B405-A58CC28848D6";
inline constexpr std::string_view kIncomeType = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
inline constexpr std::string_view kTransferType = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";
inline constexpr std::string_view kAssetPurchaseType = "18FA1777-6B4C-497D-83FE-8AA32E54D470";
inline constexpr std::string_view kAssetSaleType = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";
inline constexpr std::string_view kLoanReceivedType = "09867C96-F234-4B34-8A3B-E907F087D318";
inline constexpr std::string_view kLoanPaymentType = "34B65126-F1C7-4093-B3A3-704AB4130CFC";
inline constexpr std::string_view kOpeningBalanceType = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
inline constexpr std::string_view kAdjustmentType = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value);
std::string quoted(std::string_view identifier);

// One-off statements of a step: every failure throws MigrationFailure.
class StepSql {
public:
    explicit StepSql(BaseProvider& provider) : provider_(provider) {}

    void run(std::string_view sql, std::initializer_list<SqlValue> values = {});

    template <typename RowHandler>
    void forEachRow(std::string_view sql, std::initializer_list<SqlValue> values,
                    RowHandler handler) {
        Statement statement = prepare(sql);
        bind(statement, values, sql);
        for (;;) {
            int result = provider_.sqlite3Step(statement);
            if (result == SQLITE_DONE) {
                return;
            }
            if (result != SQLITE_ROW) {
                fail(sql);
            }
            handler(statement);
        }
    }

    // The rows as texts (NULL as the empty text), `columns` columns each.
    std::vector<std::vector<std::string>> rows(std::string_view sql,
                                               std::initializer_list<SqlValue> values, int columns);
    bool exists(std::string_view sql, std::initializer_list<SqlValue> values);
    // The first column of the first row as a number; `otherwise` when there is no row.
    double number(std::string_view sql, std::initializer_list<SqlValue> values,
                  double otherwise = 0);

    [[noreturn]] void fail(std::string_view sql);

private:
    Statement prepare(std::string_view sql);
    void bind(Statement& statement, std::initializer_list<SqlValue> values, std::string_view sql);

    BaseProvider& provider_;
};

// A statement prepared once and run for many rows (inserts and updates inside loops).
class StepStatement {
public:
    StepStatement(BaseProvider& provider, std::string sql);
    void run(std::initializer_list<SqlValue> values);
    // Runs a query and hands each row to the handler.
    template <typename RowHandler>
    void query(std::initializer_list<SqlValue> values, RowHandler handler) {
        reset(values);
        for (;;) {
            int result = provider_.sqlite3Step(statement_);
            if (result == SQLITE_DONE) {
                return;
            }
            if (result != SQLITE_ROW) {
                StepSql(provider_).fail(sql_);
            }
            handler(statement_);
        }
    }

private:
    void reset(std::initializer_list<SqlValue> values);

    BaseProvider& provider_;
    std::string sql_;
    Statement statement_;
};

// One column of a rebuilt table: the target column and the expression that fills it from the
// old table; `fallback` stands in when the old table lacks `sourceColumn`.
struct ColumnCopy {
    std::string_view target;
    std::string expression;
    std::string_view sourceColumn;
    std::string fallback;
};

ColumnCopy plain(std::string_view column, std::string_view fallback = "NULL");
// Numbers and texts of NULL are carried as 0 and ''.
ColumnCopy numberOrZero(std::string_view column);
ColumnCopy textOrEmpty(std::string_view column);
// A stored date text turned into seconds; an empty, NULL or unreadable text gives 0.
ColumnCopy convertedDate(std::string_view column);
// A column filled from another column of the old table.
ColumnCopy renamed(std::string_view target, std::string_view source, std::string_view fallback);

// The legacy `transactions` table as steps 25 to 39 rebuild it (dates still texts): its columns
// up to `payeePrimaryKey`, and the three after the OFX details that step 26 moves out; as column
// copies and as column declarations (`count` declared as `countType`).
std::vector<ColumnCopy> legacyTransactionHead();
std::vector<ColumnCopy> legacyTransactionTail();
std::string legacyTransactionHeadSql(std::string_view countType);
inline constexpr std::string_view kLegacyTransactionTailSql =
    "`transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0, "
    "`periodicityPrimaryKey` TEXT DEFAULT ''";

// Rebuilds the legacy `assets` or `liabilities` table in the shape steps 25 to 36 keep, `count`
// declared as `countType`; a liabilities table copies its credit limit from `limitColumn`.
void rebuildLegacyAccountTable(BaseProvider& provider, DatabaseUpdater& updater,
                               std::string_view table, std::string_view countType,
                               std::string_view limitColumn = "limitSum");

// The column names of a table in their physical order.
std::vector<std::string> columnsOfTable(BaseProvider& provider, std::string_view table);

// Moves `table` aside as `temporary`, creates it anew with `createStatement`, copies the rows of
// the old table that satisfy `condition` and drops the old table. A table that does not exist is
// just created. The old table is dropped only after its copy succeeded.
void rebuildTable(BaseProvider& provider, DatabaseUpdater& updater, std::string_view table,
                  std::string_view temporary, std::string_view createStatement,
                  const std::vector<ColumnCopy>& columns, std::string_view condition);

} // namespace migration
} // namespace ledrix
