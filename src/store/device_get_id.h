// DeviceGetId: this installation's device identifier, an upper-case UUID text made on first use
// and kept in the user defaults under "uniqueIdentifierKey". The rating record of each device in
// the cloud key-value store is filed under it, and the device-to-device synchronisation builds
// its partner ids from it.
//
//   std::string me = DeviceGetId::getDeviceId();     // the same text on every later call
//
// A removed or emptied defaults entry is replaced by a new identifier: the device then counts as
// a new device to its partners and in the cloud, which loses nothing.
#pragma once

#include <string>

namespace ledrix {

class DeviceGetId {
public:
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifierKey";

    // The installation's device identifier; made and stored on first use.
    static std::string getDeviceId();
    // The partner id of this device with the profile of that key.
    static std::string partnerId(const std::string& accountPrimaryKey);
};

} // namespace ledrix
