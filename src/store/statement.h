// A prepared statement of a store's connection and the functions that bind its parameters and
// read its columns. Every SQL of the system goes through these: a store prepares the statement
// (BaseProvider::prepareStatement), the caller binds, steps through the store
// (BaseProvider::sqlite3Step) and reads columns; the statement is finalized, or handed back to the
// store's statement cache, when the Statement object goes away or sqliteFinalize is called.
//
//   Statement statement = provider.prepareStatement("SELECT `name` FROM `payee` WHERE
//   `primaryKey`=?"); sqliteBindString(statement, 1, key); while (provider.sqlite3Step(statement)
//   == SQLITE_ROW) {
//       names.push_back(sqliteColumnString(statement, 0));
//   }
//
// A statement whose connection was closed (or never opened) is inert: binds answer SQLITE_MISUSE,
// readers answer their defaults and stepping answers SQLITE_ERROR, without touching SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

namespace detail {
struct ConnectionState;
}

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // True while the statement is prepared and its connection is the one it was prepared on.
    bool isUsable() const;
    explicit operator bool() const { return stmt_ != nullptr; }

    // The raw handle, for the rare caller that needs an SQLite function not wrapped here.
    sqlite3_stmt* handle() const { return stmt_; }

    // Finalizes the statement, or resets it and gives it back to the cache it came from.
    void finalize();

private:
    friend class BaseProvider;
    Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt* stmt,
              std::uint64_t generation, std::vector<sqlite3_stmt*>* cacheSlot);

    std::shared_ptr<detail::ConnectionState> state_;
    sqlite3_stmt* stmt_ = nullptr;
    std::uint64_t generation_ = 0;
    // The cache's entry for the statement's text, valid while the generation is current; none:
    // not cached, finalized when done.
    std::vector<sqlite3_stmt*>* cacheSlot_ = nullptr;
};

// Binders: 1-based parameter index; the result is SQLite's result code (SQLITE_MISUSE for an
// inert statement). Text is copied by SQLite.
int sqliteBindString(Statement& statement, int index, std::string_view text);
int sqliteBindText(Statement& statement, int index, const char* characters, int length);
int sqliteBindInt(Statement& statement, int index, std::int32_t value);
// Dates and counters that may pass 2^31 are bound as 64-bit integers.
int sqliteBindInt64(Statement& statement, int index, std::int64_t value);
int sqliteBindDouble(Statement& statement, int index, double value);
int sqliteBindNull(Statement& statement, int index);
// Binds the text where it lies, without SQLite's copy: for a record's own fields bound just before
// the step. The text must stay alive and unchanged until the statement has been stepped; a
// temporary is refused at compile time.
int sqliteBindTextInPlace(Statement& statement, int index, const std::string& text);
int sqliteBindTextInPlace(Statement& statement, int index, std::string&& text) = delete;

// Readers: 0-based column index; an inert statement gives the default.
// The column as text; NULL gives the empty text and bytes that are not UTF-8 are replaced by
// U+FFFD, so a damaged row still reads as a text.
std::string sqliteColumnString(const Statement& statement, int column);
// The column's raw characters; no value for NULL. Valid until the next step or finalize.
std::optional<std::string_view> sqliteColumnText(const Statement& statement, int column);
// The column as a 32-bit integer, saturated at the 32-bit limits instead of wrapping.
std::int32_t sqliteColumnInt(const Statement& statement, int column);
std::int64_t sqliteColumnInt64(const Statement& statement, int column);
double sqliteColumnDouble(const Statement& statement, int column);
bool sqliteColumnIsNull(const Statement& statement, int column);

// The same readers for a value, such as an argument of a row function inside the step.
std::string sqliteValueString(sqlite3_value* value);
std::int32_t sqliteValueInt(sqlite3_value* value);

// One parameter value for sqliteBindValues: text, integer, double or NULL.
class SqlValue {
public:
    enum class Kind { Null, Integer, Real, Text };
    SqlValue(std::nullptr_t) {}
    SqlValue(int value) : kind_(Kind::Integer), integer_(value) {}
    SqlValue(std::int64_t value) : kind_(Kind::Integer), integer_(value) {}
    SqlValue(double value) : kind_(Kind::Real), real_(value) {}
    SqlValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
    SqlValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
    SqlValue(const char* text) : kind_(Kind::Text), text_(text) {}

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double real() const { return real_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_ = Kind::Null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string_view text_;
};

// Binds the values to parameters 1, 2, ...; the first failing result code, or SQLITE_OK.
int sqliteBindValues(Statement& statement, std::initializer_list<SqlValue> values);

// Finalizes (or gives back to the cache) whether or not the connection is still open.
void sqliteFinalize(Statement& statement);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string lossyUtf8(std::string_view bytes);

} // namespace ledrix
