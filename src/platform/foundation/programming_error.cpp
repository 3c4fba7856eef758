/*
 * Keeps one process-wide handler under a mutex and passes each reported breach to it, or to stderr
 * when none is set.
 */
#include "platform/foundation/programming_error.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex handlerMutex;
ProgrammingErrorHandler installedHandler;

} // namespace

void reportProgrammingError(const std::string& message) {
    // Copied under the lock and called outside it, so a handler may itself report or swap handlers
    // without deadlock.
    ProgrammingErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = installedHandler;
    }
    if (handler) {
        handler(message);
        return;
    }
    std::fprintf(stderr, "ledrix: programming error: %s\n", message.c_str());
#ifdef LEDRIX_TEST_BUILD
    std::abort();
#endif
}

ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(installedHandler, handler);
    return handler;
}

} // namespace platform
