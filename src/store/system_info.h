// SystemInfo: the single service row of a profile database, as the migration runner reads it and
// the data store and the reminder logic write it back (DatabaseUpdater::updateSystemInfo).
#pragma once

#include "platform/foundation/date.h"

#include <cstdint>
#include <optional>

namespace ledrix {

struct SystemInfo {
    std::int32_t versionNumber = 0;               // data version, 54 when current
    std::optional<platform::Date> currencyUpdate; // last currency-rate update
    std::int32_t syncCount = 0;                   // synchronisation counter
    bool autoUpdateCurrency = false;
    std::int32_t versionNumberNotRelativeiCloud = 0; // stage of the one-off data repairs
    bool showLocalNotifications = true;
    std::int32_t notifiedSettings = 0; // reminder lead time choice 0 to 3
};

} // namespace ledrix
