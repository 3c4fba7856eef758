/*
 * Holds one process-wide weak reference to the open store, guarded by a mutex. Registering does
 * not keep the store alive, so openDataStore() gives null once its owner has released it.
 */
#include "store/open_data_store.h"

#include "store/base_provider.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<OpenDataStore>& registeredStore() {
    static std::weak_ptr<OpenDataStore> store;
    return store;
}

} // namespace

void setOpenDataStore(std::weak_ptr<OpenDataStore> store) {
    std::lock_guard lock(storeMutex());
    registeredStore() = std::move(store);
}

std::shared_ptr<OpenDataStore> openDataStore() {
    std::lock_guard lock(storeMutex());
    return registeredStore().lock();
}

std::shared_ptr<OpenDataStore> dataStoreOf(const std::shared_ptr<BaseProvider>& provider) {
    if (OpenDataStore* own = provider ? provider->ownDataStore() : nullptr) {
        // Shares ownership with `provider` while pointing at its store interface, so the provider
        // lives as long as the result is held.
        return std::shared_ptr<OpenDataStore>(provider, own);
    }
    return openDataStore();
}

} // namespace ledrix
