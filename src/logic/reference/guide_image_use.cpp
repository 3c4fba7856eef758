/*
 * Looks an icon name up in one table after another and stops at the first row that carries it.
 */
#include "logic/reference/guide_image_use.h"

#include "store/base_provider.h"

namespace ledrix {

bool checkGuideImageForUse(BaseProvider& provider, const std::string& imageName) {
    if (imageName.empty()) {
        return false;
    }
    // A further table with an `imageName` column needs its own query here, or its icons will count
    // as unused. LIMIT 1 ends each search at the first hit.
    static constexpr const char* kQueries[] = {
        "SELECT 1 FROM `balance` WHERE `imageName`=? LIMIT 1",
        "SELECT 1 FROM `category` WHERE `imageName`=? LIMIT 1",
        "SELECT 1 FROM `payee` WHERE `imageName`=? LIMIT 1",
        "SELECT 1 FROM `classType` WHERE `imageName`=? LIMIT 1",
        "SELECT 1 FROM `transactionType` WHERE `imageName`=? LIMIT 1",
    };
    for (const char* sql : kQueries) {
        Statement statement = provider.prepareStatement(sql);
        sqliteBindString(statement, 1, imageName);
        if (provider.sqlite3Step(statement) == SQLITE_ROW) {
            return true;
        }
    }
    return false;
}

} // namespace ledrix
