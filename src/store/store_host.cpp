/*
 * Holds the single process-wide host behind a mutex and hands out shared pointers to it, so a
 * replaced host lives until its last user lets go.
 */
#include "store/store_host.h"

#include <mutex>

namespace ledrix {

namespace {
std::mutex hostMutex;
std::shared_ptr<StoreHost>& registeredHost() {
    static std::shared_ptr<StoreHost> host = std::make_shared<StoreHost>();
    return host;
}
} // namespace

void setStoreHost(std::shared_ptr<StoreHost> host) {
    std::lock_guard lock(hostMutex);
    // Null puts the do-nothing host back, which keeps storeHost() from returning null.
    registeredHost() = host ? std::move(host) : std::make_shared<StoreHost>();
}

std::shared_ptr<StoreHost> storeHost() {
    std::lock_guard lock(hostMutex);
    return registeredHost();
}

} // namespace ledrix
