/*
 * Wraps a prepared SQLite statement in a move-only owner and gives typed ways to bind its
 * parameters and read its columns. A statement is bound, stepped and read while its connection
 * generation is current; after that, binds answer SQLITE_MISUSE and reads give empty or zero
 * values. When the owner lets go, the handle goes back to its cache slot or is finalized, under
 * the mutex of the shared connection state. Text read as std::string is made valid UTF-8, and
 * 32-bit reads are clamped.
 */
#include "store/statement.h"

#include "store/connection_state.h"

#include <limits>

namespace ledrix {

// Takes over the handle. The generation ties it to the connection it was prepared on, and a null
// cache slot means it is finalized after use instead of being kept.
Statement::Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt* stmt,
                     std::uint64_t generation, std::vector<sqlite3_stmt*>* cacheSlot)
    : state_(std::move(state)), stmt_(stmt), generation_(generation), cacheSlot_(cacheSlot) {}

Statement::Statement(Statement&& other) noexcept
    : state_(std::move(other.state_)), stmt_(other.stmt_), generation_(other.generation_),
      cacheSlot_(other.cacheSlot_) {
    // Leaves the source without a handle, so its destructor returns at once and the statement is
    // released only once.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far is released first, through its own state and slot, before those
        // members are overwritten.
        finalize();
        state_ = std::move(other.state_);
        stmt_ = other.stmt_;
        generation_ = other.generation_;
        cacheSlot_ = other.cacheSlot_;
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    finalize();
}

bool Statement::isUsable() const {
    return stmt_ != nullptr && state_ && state_->isCurrent(generation_);
}

void Statement::finalize() {
    if (stmt_ == nullptr) {
        return;
    }
    sqlite3_stmt* stmt = stmt_;
    // Cleared before the release, so a second call, such as the destructor after an explicit
    // finalize, does nothing.
    stmt_ = nullptr;
    if (!state_) {
        sqlite3_finalize(stmt);
        return;
    }
    std::lock_guard lock(state_->mutex);
    // A statement of a closed connection is finalized: SQLite keeps the closed connection alive
    // (as a zombie) until its last statement is gone, so this is always safe.
    if (cacheSlot_ != nullptr && state_->isCurrent(generation_) &&
        state_->cachedStatementCount < detail::ConnectionState::kCacheLimit) {
        // A statement left in the middle of its rows would keep its read transaction open while it
        // waits in the cache. Resetting does not clear the bound values.
        sqlite3_reset(stmt);
        // The next user finds no value of this one's (nor a pointer into its texts); a
        // statement without parameters has none to clear (SAVEPOINT, RELEASE: two per save).
        if (sqlite3_bind_parameter_count(stmt) > 0)
            sqlite3_clear_bindings(stmt);
        // The slot and the count change together under the lock; once the count reaches
        // kCacheLimit, further statements are finalized.
        cacheSlot_->push_back(stmt);
        ++state_->cachedStatementCount;
    } else {
        sqlite3_finalize(stmt);
    }
    state_.reset();
}

int sqliteBindString(Statement& statement, int index, std::string_view text) {
    // The length is passed along, so the view needs no terminating zero.
    return sqliteBindText(statement, index, text.data(), static_cast<int>(text.size()));
}

int sqliteBindText(Statement& statement, int index, const char* characters, int length) {
    if (!statement.isUsable()) {
        return SQLITE_MISUSE;
    }
    // A missing text binds as the empty text, never as NULL: most text columns are NOT NULL.
    if (characters == nullptr) {
        return sqlite3_bind_text(statement.handle(), index, "", 0, SQLITE_STATIC);
    }
    // SQLITE_TRANSIENT makes SQLite copy the characters before it returns, so the caller may free
    // or change them at once.
    return sqlite3_bind_text(statement.handle(), index, characters, length, SQLITE_TRANSIENT);
}

// Binds without a copy: the string must stay alive and unchanged until the parameter is bound
// again or cleared, or the statement is finalized. Meant for texts that outlive the statement's
// run.
int sqliteBindTextInPlace(Statement& statement, int index, const std::string& text) {
    if (!statement.isUsable()) {
        return SQLITE_MISUSE;
    }
    return sqlite3_bind_text(statement.handle(), index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
}

// Parameter indexes start at 1, as in SQLite; an unusable statement is answered without touching
// its handle.
int sqliteBindInt(Statement& statement, int index, std::int32_t value) {
    return statement.isUsable() ? sqlite3_bind_int(statement.handle(), index, value)
                                : SQLITE_MISUSE;
}

int sqliteBindInt64(Statement& statement, int index, std::int64_t value) {
    return statement.isUsable() ? sqlite3_bind_int64(statement.handle(), index, value)
                                : SQLITE_MISUSE;
}

int sqliteBindDouble(Statement& statement, int index, double value) {
    return statement.isUsable() ? sqlite3_bind_double(statement.handle(), index, value)
                                : SQLITE_MISUSE;
}

int sqliteBindNull(Statement& statement, int index) {
    return statement.isUsable() ? sqlite3_bind_null(statement.handle(), index) : SQLITE_MISUSE;
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t validSequenceLength(std::string_view bytes, std::size_t i) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // Bounds of the second byte, narrowed below for four lead bytes; later bytes take the full
    // range 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A smaller second byte would be an overlong form of a two-byte character.
        if (lead == 0xE0)
            low = 0xA0;
        // A larger second byte would encode a UTF-16 surrogate, so ED A0 80 is refused.
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // A smaller second byte would be an overlong form of a three-byte character.
        if (lead == 0xF0)
            low = 0x90;
        // A larger second byte would pass U+10FFFF, the last code point.
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; checking here keeps the reads below
    // inside the view.
    if (i + length > bytes.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Copies valid sequences and puts U+FFFD in place of each byte that starts none. Moving on by a
// single byte finds the next valid character again: 61 FF 62 becomes "a", U+FFFD, "b", and ED A0
// 80 becomes three replacements. The result can be up to three times as long as the input.
std::string lossyUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = validSequenceLength(bytes, i);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++i;
        } else {
            text.append(bytes.substr(i, length));
            i += length;
        }
    }
    return text;
}

namespace {

bool isAscii(const unsigned char* characters, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (characters[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

// The text of a column's or a value's characters: none gives the empty text, bytes that are not
// UTF-8 are replaced.
std::string textOfCharacters(const unsigned char* characters, int byteCount) {
    if (characters == nullptr) {
        return {};
    }
    auto length = static_cast<std::size_t>(byteCount);
    std::string_view bytes(reinterpret_cast<const char*>(characters), length);
    // ASCII is already valid UTF-8, so the common case is copied whole without decoding.
    if (isAscii(characters, length)) {
        return std::string(bytes);
    }
    return lossyUtf8(bytes);
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
std::int32_t saturatedInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string sqliteColumnString(const Statement& statement, int column) {
    if (!statement.isUsable()) {
        return {};
    }
    // The characters first: the byte count is of the text they were converted to.
    const unsigned char* characters = sqlite3_column_text(statement.handle(), column);
    return textOfCharacters(characters, sqlite3_column_bytes(statement.handle(), column));
}

// The view points into SQLite's own memory, without a copy or a UTF-8 check. It holds only until
// the statement is stepped, reset or finalized, or the column is converted to another type. NULL
// gives no value, while an empty text gives an empty view.
std::optional<std::string_view> sqliteColumnText(const Statement& statement, int column) {
    if (!statement.isUsable()) {
        return std::nullopt;
    }
    const unsigned char* characters = sqlite3_column_text(statement.handle(), column);
    if (characters == nullptr) {
        return std::nullopt;
    }
    auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement.handle(), column));
    return std::string_view(reinterpret_cast<const char*>(characters), length);
}

std::int32_t sqliteColumnInt(const Statement& statement, int column) {
    // Read as 64 bits first, because SQLite's 32-bit read would keep only the lower half of a
    // large value.
    return saturatedInt32(sqliteColumnInt64(statement, column));
}

std::int64_t sqliteColumnInt64(const Statement& statement, int column) {
    return statement.isUsable() ? sqlite3_column_int64(statement.handle(), column) : 0;
}

double sqliteColumnDouble(const Statement& statement, int column) {
    return statement.isUsable() ? sqlite3_column_double(statement.handle(), column) : 0.0;
}

// Ask this before reading the column as another type: once SQLite has converted a value, the type
// it reports is undefined.
bool sqliteColumnIsNull(const Statement& statement, int column) {
    return !statement.isUsable() || sqlite3_column_type(statement.handle(), column) == SQLITE_NULL;
}

std::string sqliteValueString(sqlite3_value* value) {
    // The text is fetched before its byte count, since the conversion to UTF-8 can change the
    // length.
    const unsigned char* characters = sqlite3_value_text(value);
    return textOfCharacters(characters, sqlite3_value_bytes(value));
}

std::int32_t sqliteValueInt(sqlite3_value* value) {
    return saturatedInt32(sqlite3_value_int64(value));
}

// Binds the values in order from parameter 1, so {7, "x"} fills parameters 1 and 2. The first
// failure ends the run and is returned; values bound before it stay bound. Texts are copied, so
// temporaries in the list may go after the call.
int sqliteBindValues(Statement& statement, std::initializer_list<SqlValue> values) {
    int index = 1;
    for (const SqlValue& value : values) {
        int result = SQLITE_OK;
        switch (value.kind()) {
        case SqlValue::Kind::Null:
            result = sqliteBindNull(statement, index);
            break;
        case SqlValue::Kind::Integer:
            result = sqliteBindInt64(statement, index, value.integer());
            break;
        case SqlValue::Kind::Real:
            result = sqliteBindDouble(statement, index, value.real());
            break;
        case SqlValue::Kind::Text:
            result = sqliteBindString(statement, index, value.text());
            break;
        }
        if (result != SQLITE_OK) {
            return result;
        }
        ++index;
    }
    return SQLITE_OK;
}

// Releases the statement ahead of its destructor, for instance to return it to the cache early;
// calling it again is harmless.
void sqliteFinalize(Statement& statement) {
    statement.finalize();
}

} // namespace ledrix
