// The rule that views live on the main thread, checked in test builds. Every view method that
// reads or changes the view tree calls assertMainThread(); a call from another thread is reported
// as a programming error (a failure of the running test) at the place it happened, instead of
// showing up later as a race. In the program the check costs nothing.
#pragma once

namespace platform {

#if defined(LEDRIX_TEST_BUILD)
void assertMainThreadFailed(const char* operation);
bool isMainThreadForViews();
inline void assertMainThread(const char* operation) {
    if (!isMainThreadForViews())
        assertMainThreadFailed(operation);
}
#else
inline void assertMainThread(const char*) {}
#endif

} // namespace platform
