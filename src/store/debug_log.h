// The store's debug log: failure texts of SQL statements and other quiet errors ("Error: failed
// to update the database with message '...'."). Release builds discard them; setting the
// environment variable LEDRIX_DEBUG_LOG prints them on standard error, which helps when a test or
// a migration misbehaves.
//
//   debugLog("Error: failed to update the database with message '" + message + "'.");
#pragma once

#include <string_view>

namespace ledrix {

void debugLog(std::string_view message);

} // namespace ledrix
