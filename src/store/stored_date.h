// The stored form of a date: whole seconds since 1970-01-01 00:00:00 UTC, the fraction cut off
// downwards (12:00:00.7 is stored as 12:00:00, 0.5 s before 1970 as -1), and 0 for no date.
// Every date column of a profile database holds this form and every date bound to a statement
// goes through timeInterval (bound as a 64-bit integer, so dates after 2038 survive).
//
//   sqliteBindInt64(statement, 5, static_cast<std::int64_t>(timeInterval(transaction.date)));
//   transaction.date = dateWithTimeInterval(sqliteColumnDouble(statement, 4));
#pragma once

#include "platform/foundation/date.h"

#include <cstdint>
#include <optional>

namespace ledrix {

// The stored value of a date; 0 for no date.
double timeInterval(const std::optional<platform::Date>& date);
// The date of a stored value; no date for 0.
std::optional<platform::Date> dateWithTimeInterval(double storedValue);
// The stored value as the 64-bit integer statements bind; 0 for no date.
std::int64_t storedSeconds(const std::optional<platform::Date>& date);

} // namespace ledrix
