/*
 * Answers from one atomic number while tests have fixed it, and otherwise walks the system's
 * interface list afresh on each query, so no result is cached.
 */
#include "platform/foundation/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>

namespace platform {

namespace {

// -1: look at the interfaces; 0 or 1: the fixed answer.
std::atomic<int> overridden{-1};

bool hasUsableInterface() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool usable = false;
    for (ifaddrs* entry = interfaces; entry && !usable; entry = entry->ifa_next) {
        // The system may list an interface with a null address, so this test must come before the
        // family is read.
        if (!entry->ifa_addr)
            continue;
        int family = entry->ifa_addr->sa_family;
        unsigned flags = entry->ifa_flags;
        usable = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) &&
                 (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    // The list is ours to free once getifaddrs() succeeds, so the loop ends through its condition
    // and not by a return from inside.
    freeifaddrs(interfaces);
    return usable;
}

} // namespace

bool Reachability::isNetworkReachable() {
    int fixed = overridden.load(std::memory_order_acquire);
    return fixed >= 0 ? fixed == 1 : hasUsableInterface();
}

void Reachability::setOverride(std::optional<bool> reachable) {
    overridden.store(reachable ? (*reachable ? 1 : 0) : -1, std::memory_order_release);
}

} // namespace platform
