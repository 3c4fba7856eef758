#include "store/database_recovery.h"

#include "store/debug_log.h"

#include <sqlite3.h>

#include <filesystem>

namespace ledrix {

bool recoverInterruptedWrite(const std::string& path) {
    std::error_code error;
    if (path.empty() ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return false;
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &database,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    bool readable = false;
    if (result == SQLITE_OK) {
        // Another process of the program may hold the file for a moment.
        sqlite3_busy_timeout(database, 2000);
        sqlite3_stmt* statement = nullptr;
        // The first read takes the shared lock, finds a hot journal and plays it back.
        result = sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &statement,
                                    nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        readable = result == SQLITE_ROW;
        sqlite3_finalize(statement);
    }
    if (!readable) {
        debugLog("Could not recover database '" + path +
                 "': " + (database ? sqlite3_errmsg(database) : sqlite3_errstr(result)));
    }
    sqlite3_close_v2(database);
    return readable;
}

bool hasRollbackJournal(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path + "-journal", error));
}

} // namespace ledrix
