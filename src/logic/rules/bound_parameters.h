// BoundParameters: the values of a statement whose condition is built from lists (keys of the
// chosen categories, classes, accounts), collected while the SQL text is composed and bound in
// the same order afterwards. The SQL text only ever receives "?" placeholders; keys and codes
// never become part of it.
//
//   BoundParameters parameters;
//   std::string condition = "`categoryPrimaryKey` IN (" + parameters.placeholders(keys) + ")";
//   parameters.add(std::int64_t{begin});
//   Statement statement = store->prepareStatement(sql + condition);
//   parameters.bindTo(statement);
#pragma once

#include "store/statement.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ledrix {

class BoundParameters {
public:
    void add(std::int64_t value) { values_.emplace_back(value); }
    void add(int value) { values_.emplace_back(static_cast<std::int64_t>(value)); }
    void add(double value) { values_.emplace_back(value); }
    void add(std::string value) { values_.emplace_back(std::move(value)); }
    void add(const char* value) { values_.emplace_back(std::string(value)); }

    // Adds every text and answers "?, ?, ?" for them (the empty text for none). Two calls in one
    // expression may run in either order, so each list is added in a statement of its own.
    std::string placeholders(const std::vector<std::string>& texts) {
        std::string marks;
        for (const std::string& text : texts) {
            marks += marks.empty() ? "?" : ", ?";
            add(text);
        }
        return marks;
    }
    void append(const BoundParameters& other) {
        values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    }
    std::size_t size() const { return values_.size(); }

    // Binds the values to parameters first, first + 1, ...; the first failing result code, or
    // SQLITE_OK.
    int bindTo(Statement& statement, int first = 1) const {
        int index = first;
        for (const auto& value : values_) {
            int result = SQLITE_OK;
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                result = sqliteBindInt64(statement, index, *integer);
            } else if (const auto* real = std::get_if<double>(&value)) {
                result = sqliteBindDouble(statement, index, *real);
            } else {
                result = sqliteBindString(statement, index, std::get<std::string>(value));
            }
            if (result != SQLITE_OK) {
                return result;
            }
            ++index;
        }
        return SQLITE_OK;
    }

private:
    std::vector<std::variant<std::int64_t, double, std::string>> values_;
};

} // namespace ledrix
