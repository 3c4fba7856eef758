#include "store/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ledrix {

void debugLog(std::string_view message) {
    static const bool enabled = std::getenv("LEDRIX_DEBUG_LOG") != nullptr;
    if (!enabled) {
        return;
    }
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "ledrix: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace ledrix
