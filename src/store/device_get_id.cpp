/*
 * Looks the identifier up in the user defaults and, when none is there, makes, stores and returns
 * a new one, all under one lock; a partner id is that identifier with the account key appended.
 */
#include "store/device_get_id.h"

#include "store/base_object.h"
#include "store/debug_log.h"

#include "platform/foundation/user_defaults.h"

#include <mutex>

namespace ledrix {

std::string DeviceGetId::getDeviceId() {
    // Two first calls at once on different threads must not make two identifiers.
    static std::mutex makingMutex;
    const std::lock_guard lock(makingMutex);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (auto stored = defaults->stringForKey(kUniqueIdentifierKey); stored && !stored->empty())
        return *stored;
    std::string made = BaseObject::generateNewPrimaryKey();
    defaults->setObject(platform::PropertyListValue(made), kUniqueIdentifierKey);
    // A failed write is only logged; the caller still gets the new identifier.
    if (!defaults->synchronize())
        debugLog("Error: cannot keep the device identifier: " + defaults->lastError());
    return made;
}

std::string DeviceGetId::partnerId(const std::string& accountPrimaryKey) {
    return getDeviceId() + accountPrimaryKey;
}

} // namespace ledrix
