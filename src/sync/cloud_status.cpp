/*
 * Keeps the flags in one atomic word and posts the registered redraw to the main queue. The word
 * changes before the redraw is posted, so the redraw finds the new flags or later ones.
 */
#include "sync/cloud_status.h"

#include "platform/foundation/queue.h"

#include <atomic>
#include <mutex>

namespace ledrix {

namespace {

std::atomic<std::uint32_t> cloudStatusFlags{0};
std::mutex cloudStatusRedrawMutex;

std::function<void()>& cloudStatusRedraw() {
    static std::function<void()> redraw;
    return redraw;
}

void redrawCloudStatus() {
    std::function<void()> redraw;
    {
        // The function is copied under the lock, since another thread may be replacing it.
        std::lock_guard lock(cloudStatusRedrawMutex);
        redraw = cloudStatusRedraw();
    }
    if (redraw)
        platform::Queue::main().async(std::move(redraw));
}

} // namespace

std::uint32_t statusiCloudSync() {
    return cloudStatusFlags.load();
}

void setStatusiCloudSync(std::uint32_t flags) {
    cloudStatusFlags.store(flags);
    redrawCloudStatus();
}

void increaseStatusiCloudSync(std::uint32_t flag) {
    // `fetch_or` returns the earlier bits: with 8 set, adding 8 redraws nothing, while adding 12
    // does.
    if ((cloudStatusFlags.fetch_or(flag) & flag) != flag)
        redrawCloudStatus();
}

void decreaseStatusiCloudSync(std::uint32_t flag) {
    if ((cloudStatusFlags.fetch_and(~flag) & flag) != 0)
        redrawCloudStatus();
}

void setCloudStatusRedraw(std::function<void()> redraw) {
    std::lock_guard lock(cloudStatusRedrawMutex);
    cloudStatusRedraw() = std::move(redraw);
}

} // namespace ledrix
