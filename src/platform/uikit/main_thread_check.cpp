/*
 * Asks Queue whether the caller is on the main thread and reports a failed check by operation
 * name, in test builds alone.
 */
#include "platform/uikit/main_thread_check.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/queue.h"

#include <string>

namespace platform {

#if defined(LEDRIX_TEST_BUILD)
bool isMainThreadForViews() {
    return Queue::isMainThread();
}

void assertMainThreadFailed(const char* operation) {
    reportProgrammingError(std::string("view method ") + operation + " called off the main thread");
}
#endif

} // namespace platform
