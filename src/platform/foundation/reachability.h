// Whether the network is up: some interface other than loopback is up and has an address. The
// system asks before it starts a download or a sync and tells the user when there is no network.
// Tests set the answer.
//
//   if (!platform::Reachability::isNetworkReachable()) return showNoConnection();
#pragma once

#include <optional>

namespace platform {

class Reachability {
public:
    static bool isNetworkReachable();
    // A fixed answer (tests), or nothing to look at the interfaces again.
    static void setOverride(std::optional<bool> reachable);
};

} // namespace platform
