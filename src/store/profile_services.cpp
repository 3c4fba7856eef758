/*
 * Keeps one shared services object behind a mutex; when none is registered, or null was, the next
 * read creates the default and keeps it until replaced.
 */
#include "store/profile_services.h"

#include <mutex>

namespace ledrix {

namespace {
std::mutex servicesMutex;
std::shared_ptr<ProfileServices> registeredServices;
} // namespace

void setProfileServices(std::shared_ptr<ProfileServices> services) {
    std::lock_guard lock(servicesMutex);
    registeredServices = std::move(services);
}

std::shared_ptr<ProfileServices> profileServices() {
    std::lock_guard lock(servicesMutex);
    if (!registeredServices) {
        registeredServices = std::make_shared<ProfileServices>();
    }
    return registeredServices;
}

} // namespace ledrix
