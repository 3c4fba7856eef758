/*
 * Keeps one pair of show and hide handlers behind a mutex and calls them on request; without
 * handlers the calls do nothing.
 */
#include "sync/sync_indicator.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex indicatorMutex;
SyncIndicatorHandlers& registeredIndicator() {
    static SyncIndicatorHandlers handlers;
    return handlers;
}

} // namespace

void setSyncIndicatorHandlers(SyncIndicatorHandlers handlers) {
    std::lock_guard lock(indicatorMutex);
    registeredIndicator() = std::move(handlers);
}

void showSyncIndicator() {
    std::function<void()> show;
    {
        std::lock_guard lock(indicatorMutex);
        // Copied under the lock and called after it, so a handler may itself replace the handlers
        // without a deadlock.
        show = registeredIndicator().show;
    }
    if (show)
        show();
}

void hideSyncIndicator() {
    std::function<void()> hide;
    {
        std::lock_guard lock(indicatorMutex);
        hide = registeredIndicator().hide;
    }
    if (hide)
        hide();
}

} // namespace ledrix
