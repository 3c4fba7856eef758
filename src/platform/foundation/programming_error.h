// Reports a breach of the platform's usage rules (a timer asked for on a worker thread, a
// synchronous call onto the queue one is running on, a test that waits on work that never ends).
// Such a breach is a bug in the caller, never a condition to handle at run time.
//
// Test builds (LEDRIX_TEST_BUILD) stop with the message unless a handler is installed (the test
// fixture installs one that fails the running test); other builds write the message to stderr and
// go on with the safest reading of the request.
//
//   if (!Queue::isMainThread())
//       reportProgrammingError("Timer::scheduledTimer called off the main thread");
#pragma once

#include <functional>
#include <string>

namespace platform {

using ProgrammingErrorHandler = std::function<void(const std::string& message)>;

void reportProgrammingError(const std::string& message);

// Installs `handler` and returns the one it replaces; an empty handler restores the default.
// The handler may be called from any thread.
ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler handler);

} // namespace platform
