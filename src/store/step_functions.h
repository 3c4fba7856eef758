// Functions of our own that a read hands its rows to inside SQLite's step, so a row costs no step
// and no locked read per column. Each is registered once per connection (SQLITE_DIRECTONLY: no
// view, trigger or schema can call it) and finds the read it belongs to through the thread's
// current one, set for the read's lifetime by a StepReadScope:
//
//   thread_local MyRead* currentMyRead = nullptr;          // the function's own
//   if (hasStepFunction(store, {"ledrixMyRow", 3, makeMyRow, nullptr, nullptr})) {
//       MyRead read;
//       StepReadScope scope(currentMyRead, read);
//       ... step the statement that calls ledrixMyRow(...)
//   }
//
// The function must catch what it throws and report errors to SQLite; with no current read it
// reports an error (the function is called from outside its read).
//
// A read that also runs without the function (where it could not be registered) reads its rows
// once, as a template over the row: StatementRow reads a statement's columns after a step,
// ArgumentRow the function's arguments inside it, each value with the same conversions.
//
//   template <class Row> Entry entryOf(const Row& row) { return {row.text(0), row.real(1)}; }
#pragma once

#include "store/statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace ledrix {

class BaseProvider;

struct StepFunction {
    const char* name;
    int argumentCount; // -1: any
    void (*function)(sqlite3_context*, int, sqlite3_value**);
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
};

// Whether the store's open connection has the function (registered now if not yet).
bool hasStepFunction(BaseProvider& store, const StepFunction& function);

// Makes `read` the thread's current read of a step function until the scope ends (nests).
template <class Read> class StepReadScope {
public:
    StepReadScope(Read*& current, Read& read) : current_(current), previous_(current) {
        current_ = &read;
    }
    ~StepReadScope() { current_ = previous_; }
    StepReadScope(const StepReadScope&) = delete;
    StepReadScope& operator=(const StepReadScope&) = delete;

private:
    Read*& current_;
    Read* previous_;
};

// One row of a statement after a step: its columns.
class StatementRow {
public:
    explicit StatementRow(const Statement& statement)
        : statement_(statement), handle_(statement.handle()) {}
    int type(int column) const { return sqlite3_column_type(handle_, column); }
    const void* blob(int column) const { return sqlite3_column_blob(handle_, column); }
    int bytes(int column) const { return sqlite3_column_bytes(handle_, column); }
    double real(int column) const { return sqliteColumnDouble(statement_, column); }
    std::int64_t integer(int column) const { return sqliteColumnInt64(statement_, column); }
    std::int32_t integer32(int column) const { return sqliteColumnInt(statement_, column); }
    std::string text(int column) const { return sqliteColumnString(statement_, column); }

private:
    const Statement& statement_;
    sqlite3_stmt* handle_;
};

// The same row as the arguments of a function inside the step, in the order of the columns:
// read from the values themselves, without the connection's lock that each column read takes.
class ArgumentRow {
public:
    explicit ArgumentRow(sqlite3_value** values) : values_(values) {}
    int type(int column) const { return sqlite3_value_type(values_[column]); }
    const void* blob(int column) const { return sqlite3_value_blob(values_[column]); }
    int bytes(int column) const { return sqlite3_value_bytes(values_[column]); }
    double real(int column) const { return sqlite3_value_double(values_[column]); }
    std::int64_t integer(int column) const { return sqlite3_value_int64(values_[column]); }
    // Saturated at the 32-bit limits, as sqliteColumnInt reads a column.
    std::int32_t integer32(int column) const {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(integer(column), std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    }
    // As sqliteColumnString reads the column.
    std::string text(int column) const {
        const auto* characters = reinterpret_cast<const char*>(sqlite3_value_text(values_[column]));
        if (characters == nullptr) {
            return {};
        }
        const std::string_view bytes(
            characters, static_cast<std::size_t>(sqlite3_value_bytes(values_[column])));
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? std::string(bytes) : lossyUtf8(bytes);
    }

private:
    sqlite3_value** values_;
};

} // namespace ledrix
