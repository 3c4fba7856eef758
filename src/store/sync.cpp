#include "store/sync.h"

#include "store/stored_date.h"

#include <cstdio>

namespace ledrix {

Sync::Sync() : systemDate(platform::Date::now()) {}

std::string Sync::description() const {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%f",
                  systemDate ? systemDate->timeIntervalSince1970() : 0.0);
    return "Sync " + itemId + " " + tableName + " " + seconds + " " +
           (object ? object->className() + " " + object->primaryKey() : std::string("(none)")) +
           " " + std::to_string(action);
}

} // namespace ledrix
